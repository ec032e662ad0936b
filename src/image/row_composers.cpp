// The tiled row composers: band layout of the region, registration with the job
// manager, band loads (whole or chunk by chunk), row and column stitching with the
// pair mode of the column composers, skipping rows; and newRowComposer.
#include "image/row_composers.h"

#include <algorithm>

#include "image/blitter/pixel_blitter.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"

namespace Imgo {

namespace {

BandLayout layoutOf(const TiledImage* image, const Size& size, const Offset& offset, bool alongRow)
{
    const int edge = image->tileSize().width;
    return alongRow ? BandLayout::of(edge, offset.x, size.width, offset.y, size.height)
                    : BandLayout::of(edge, offset.y, size.height, offset.x, size.width);
}

bool regionInside(const TiledImage* image, const Size& size, const Offset& offset)
{
    const Size& whole = image->size();
    return size.width > 0 && size.height > 0 && offset.x >= 0 && offset.y >= 0 &&
           static_cast<long long>(offset.x) + size.width <= whole.width &&
           static_cast<long long>(offset.y) + size.height <= whole.height;
}

}  // namespace

RowComposer::~RowComposer() = default;

// ---- shared part ----

TiledComposerBase::TiledComposerBase(TiledImage* image, const Size& size, const Offset& offset, int stitcherMode,
                                     bool alongRow, bool reversed)
    : image_(image),
      region_(offset.x, offset.y, offset.x + size.width - 1, offset.y + size.height - 1),
      rowLength_(alongRow ? size.width : size.height),
      rowsTotal_(alongRow ? size.height : size.width),
      current_(0),
      pageBytes_(image->bytesPerTile()),
      outputBytesPerRow_(DataModel::bytesPerRow(rowLength_, image->dataModel()->bitsPerPixel())),
      layout_(layoutOf(image, size, offset, alongRow)),
      currentBand_(0),
      within_(0),
      bytesPerTileRow_(image->bytesPerTileRow()),
      alongRow_(alongRow),
      reversed_(reversed),
      reader_(layout_.tilesPerBand)
{
    const int first = alongRow ? offset.y : offset.x;
    const int last = first + rowsTotal_ - 1;
    current_ = reversed ? last : first;
    currentBand_ = reversed ? layout_.firstBand + layout_.bands - 1 : layout_.firstBand;
    within_ = (reversed ? last : first) % layout_.edge;
    stitcher_ = RowStitcher::construct(image->dataModel()->bitsPerPixel(), stitcherMode);
    // Row stitchers read from the tile row the caller points at.
    if (alongRow && stitcher_ != nullptr)
        stitcher_->setStart(bytesPerTileRow_, 0);
}

TiledComposerBase::~TiledComposerBase()
{
    try {
        releaseBand();
    } catch (IMGOException* e) {
        delete e;
    }
    delete stitcher_;
}

const DataModel& TiledComposerBase::dataModel() const { return *image_->dataModel(); }

void TiledComposerBase::registerJob()
{
    if (jobManager() != nullptr)
        return;
    JobManager* manager = IMGOSession::instance()->jobManager();
    if (manager == nullptr)
        return;
    setJobManager(manager);
    manager->addJob(this);
}

Job::Grant* TiledComposerBase::reserveBand()
{
    releaseBand();
    reserved_ = true;
    return checkedGrant(reserveJobMemory());
}

void TiledComposerBase::loadBand(Job::Grant* grant)
{
    reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile, layout_.tilesPerBand);
    band_ = grant;
}

void TiledComposerBase::releaseBand()
{
    band_ = nullptr;
    if (!reserved_)
        return;
    reserved_ = false;
    releaseJobMemory();
}

void TiledComposerBase::stitchTiles(int first, int count, std::size_t byteOffset)
{
    // The grant is read now: a read served by read-ahead moved the band to another buffer.
    auto* buffer = static_cast<const unsigned char*>(grant().buffer);
    for (int k = 0; k < count; ++k) {
        const int t = first + k;
        stitcher_->stitch(buffer + std::size_t(k) * std::size_t(pageBytes_) + byteOffset, layout_.startIn(t),
                          layout_.countIn(t));
    }
}

void TiledComposerBase::stitchInChunks(Job::Grant* grant, std::size_t byteOffset)
{
    for (int i = 0; i < layout_.tilesPerBand;) {
        const int count = std::min(std::max(1, grant->pageCount), layout_.tilesPerBand - i);
        reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile + i, count);
        stitchTiles(i, count, byteOffset);
        i += count;
    }
}

// ---- rows ----

TiledRowComposerTopDown::TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset,
                                                 int mirror)
    : TiledRowComposerTopDown(image, size, offset, mirror, false)
{
}

TiledRowComposerTopDown::TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset,
                                                 int mirror, bool reversed)
    : TiledComposerBase(image, size, offset, mirror != 0 ? 1 : 0, true, reversed)
{
}

TiledRowComposerBottomUp::TiledRowComposerBottomUp(TiledImage* image, const Size& size, const Offset& offset,
                                                   int mirror)
    : TiledRowComposerTopDown(image, size, offset, mirror, true)
{
}

void TiledComposerBase::advance()
{
    if (!reversed_) {
        ++within_;
        ++current_;
        ++rowsDelivered_;
        if (within_ == layout_.edge) {
            releaseBand();
            ++currentBand_;
            within_ = 0;
        }
    } else {
        if (within_ == 0) {
            releaseBand();
            --currentBand_;
            within_ = layout_.edge;
        }
        --within_;
        --current_;
        ++rowsDelivered_;
    }
}

void TiledRowComposerTopDown::getNextRow(DataBuffer& row)
{
    if (stitcher_ == nullptr)
        return;
    registerJob();
    stitcher_->setDestination(row.data(), 0, rowLength_);
    if (rowsDelivered_ < rowsTotal_) {
        const std::size_t rowOffset = std::size_t(bytesPerTileRow_) * std::size_t(within_);
        bool chunked = false;
        if (band_ == nullptr) {
            Job::Grant* grant = reserveBand();
            if (grant->pageCount < layout_.tilesPerBand) {
                // Memory is short: this row reads every tile of its band again.
                stitchInChunks(grant, rowOffset);
                releaseBand();
                chunked = true;
            } else {
                loadBand(grant);
            }
        }
        if (!chunked)
            stitchTiles(0, layout_.tilesPerBand, rowOffset);
        advance();
    }
    if (rowsDelivered_ >= rowsTotal_)
        releaseBand();
}

void TiledRowComposerTopDown::skipRow()
{
    registerJob();
    if (rowsDelivered_ < rowsTotal_)
        advance();
    if (rowsDelivered_ >= rowsTotal_)
        releaseBand();
}

// ---- columns ----

TiledRowComposerLeftRight::TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset,
                                                     int mode)
    : TiledRowComposerLeftRight(image, size, offset, mode, false)
{
}

TiledRowComposerLeftRight::TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset,
                                                     int mode, bool reversed)
    : TiledComposerBase(image, size, offset, mode == 2 ? 2 : 3, false, reversed)
{
    columnStitcher_ = dynamic_cast<ColumnStitcher*>(stitcher_);
    if (columnStitcher_ != nullptr) {
        pairMode_ = true;
        secondary_.setSize(outputBytesPerRow_);
        copier_ = PixelCopier::construct(image->dataModel()->bitsPerPixel(), false, nullptr);
        pairMode_ = copier_ != nullptr;
    }
}

TiledRowComposerLeftRight::~TiledRowComposerLeftRight() { delete copier_; }

TiledRowComposerRightLeft::TiledRowComposerRightLeft(TiledImage* image, const Size& size, const Offset& offset,
                                                     int mode)
    : TiledRowComposerLeftRight(image, size, offset, mode, true)
{
}

bool TiledRowComposerLeftRight::canPair() const
{
    return reversed_ ? within_ > 1 : within_ < layout_.edge - 1;
}

void TiledRowComposerLeftRight::getNextRow(DataBuffer& row)
{
    if (stitcher_ == nullptr)
        return;
    registerJob();
    stitcher_->setDestination(row.data(), 0, rowLength_);
    if (rowsDelivered_ < rowsTotal_) {
        const int step = reversed_ ? -1 : 1;
        if (pairMode_ && prepared_ == current_) {
            // Composed with the previous column.
            copier_->copy(row.data(), 0, secondary_.data(), 0, rowLength_);
            prepared_ = -1;
            current_ += step;
            ++rowsDelivered_;
        } else {
            stitcher_->setStart(bytesPerTileRow_, within_);
            if (pairMode_ && canPair()) {
                columnStitcher_->setSecondary(secondary_.data(), step);
                within_ += step;
                prepared_ = current_ + step;
            }
            bool chunked = false;
            if (band_ == nullptr) {
                Job::Grant* grant = reserveBand();
                if (grant->pageCount < layout_.tilesPerBand) {
                    stitchInChunks(grant, 0);
                    releaseBand();
                    chunked = true;
                } else {
                    loadBand(grant);
                }
            }
            if (!chunked)
                stitchTiles(0, layout_.tilesPerBand, 0);
            advance();
        }
    }
    if (rowsDelivered_ >= rowsTotal_)
        releaseBand();
}

void TiledRowComposerLeftRight::skipRow()
{
    registerJob();
    if (rowsDelivered_ < rowsTotal_) {
        if (pairMode_ && prepared_ == current_) {
            prepared_ = -1;
            current_ += reversed_ ? -1 : 1;
            ++rowsDelivered_;
        } else {
            advance();
        }
    }
    if (rowsDelivered_ >= rowsTotal_)
        releaseBand();
}

// ---- factory ----

RowProviderInterface* newRowComposer(const ImageRep* image, const Size& size, const Offset& offset,
                                     Orientation orientation)
{
    auto* tiled = dynamic_cast<TiledImage*>(const_cast<ImageRep*>(image));
    if (tiled == nullptr || !tiled->isConstructed() || !regionInside(tiled, size, offset))
        return nullptr;
    switch (int(orientation)) {
    case RowsTopDown: return new TiledRowComposerTopDown(tiled, size, offset, 0);
    case RowsTopDownMirrored: return new TiledRowComposerTopDown(tiled, size, offset, 1);
    case RowsBottomUp: return new TiledRowComposerBottomUp(tiled, size, offset, 0);
    case RowsBottomUpMirrored: return new TiledRowComposerBottomUp(tiled, size, offset, 1);
    case ColumnsLeftRight: return new TiledRowComposerLeftRight(tiled, size, offset, 2);
    case ColumnsRightLeft: return new TiledRowComposerRightLeft(tiled, size, offset, 2);
    case ColumnsLeftRightBottomUp: return new TiledRowComposerLeftRight(tiled, size, offset, 3);
    case ColumnsRightLeftBottomUp: return new TiledRowComposerRightLeft(tiled, size, offset, 3);
    default: return nullptr;
    }
}

}  // namespace Imgo
