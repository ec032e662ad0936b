// The tiled row composers: band layout of the region, registration with the job
// manager, band loads (whole or chunk by chunk), row and column stitching with the
// pair mode of the column composers, skipping rows; and newRowComposer.
#include "image/row_composers.h"

#include <algorithm>
#include <cstring>

#include "image/blitter/pixel_blitter.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"

namespace Imgo {

namespace {

BandLayout layoutOf(const TiledImage* image, const Size& size, const Offset& offset, bool alongRow)
{
    // One edge length serves both directions, so tiles are taken to be square. A band is a row of
    // tiles when rows are delivered and a column of tiles otherwise, which is why the two axes
    // change places.
    const int edge = image->tileSize().width;
    return alongRow ? BandLayout::of(edge, offset.x, size.width, offset.y, size.height)
                    : BandLayout::of(edge, offset.y, size.height, offset.x, size.width);
}

bool regionInside(const TiledImage* image, const Size& size, const Offset& offset)
{
    const Size& whole = image->size();
    // Empty regions are refused here, which lets the composers rely on at least one row and one
    // tile. The sums are made in 64 bits so that a large size cannot wrap round and pass.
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
    // Positions count from the image's edge, not the region's, so the place in a band is a plain
    // remainder. With an edge of 64, offset 100 and 50 rows, reading forward starts at row 100,
    // place 36; reversed it starts at row 149, place 21.
    const int first = alongRow ? offset.y : offset.x;
    const int last = first + rowsTotal_ - 1;
    current_ = reversed ? last : first;
    currentBand_ = reversed ? layout_.firstBand + layout_.bands - 1 : layout_.firstBand;
    within_ = (reversed ? last : first) % layout_.edge;
    // No stitcher may exist for the pixel size. The pointer is then null, and getNextRow returns
    // without writing or advancing.
    stitcher_ = RowStitcher::construct(image->dataModel()->bitsPerPixel(), stitcherMode);
    // Row stitchers read from the tile row the caller points at.
    if (alongRow && stitcher_ != nullptr)
        stitcher_->setStart(bytesPerTileRow_, 0);
}

// On return the band is either in memory, with band_ set, or in the spill, with band_ null;
// callers choose their source by that pointer. A band already prepared in either way is left as it
// is.
void TiledComposerBase::prepareBand()
{
    if (band_ != nullptr || bandSpilled())
        return;
    Job::Grant* grant = reserveBand();
    // A full load needs one page for each tile of the band. With fewer pages the tiles could not
    // be held together, and reloading them for every row would repeat the same reads.
    if (grant->pageCount < layout_.tilesPerBand) {
        // Memory is short: the band goes through the paging file once.
        spillBand(grant);
        // The rows come from the spill from now on, so the job memory is given back at once for
        // others to use.
        releaseBand();
    } else {
        loadBand(grant);
    }
}

// Tiles pass through the grant in groups of as many pages as it has, at least one: a band of 10
// tiles with 4 pages goes in groups of 4, 4 and 2. For column composers each tile is transposed on
// the way, so that a column can later be fetched like a row.
void TiledComposerBase::spillBand(Job::Grant* grant)
{
    const int n = layout_.tilesPerBand;
    const int edge = layout_.edge;
    const std::size_t segment = std::size_t(bytesPerTileRow_);
    // Only the rows (or columns) of the band inside the region are kept.
    const int bandStart = currentBand_ * edge;
    // lo and hi are places inside the band, both inclusive. With an edge of 64, the band starting
    // at 64 and a region of rows 100 to 149, lo is 36 and hi is 63, since 85 is cut to the last
    // row of the tile.
    const int regionFirst = alongRow_ ? region_.minY : region_.minX;
    const int regionLast = alongRow_ ? region_.maxY : region_.maxX;
    const int lo = std::max(regionFirst - bandStart, 0);
    const int hi = std::min(regionLast - bandStart, edge - 1);
    if (spillRow_.numBytes() < int(std::size_t(n) * segment))
        spillRow_.setSize(int(std::size_t(n) * segment));
    // The transposer and its buffer are made for the first spilled band of columns and kept for
    // the later ones; the destructor deletes the transposer.
    if (!alongRow_ && transposer_ == nullptr) {
        transposer_ = RowStitcher::construct(image_->dataModel()->bitsPerPixel(), 2);
        transposed_.setSize(int((segment + 64) * std::size_t(layout_.edge)));
    }
    auto* block = dynamic_cast<ColumnStitcher*>(transposer_);
    const int pixelBytes = DataModel::bitsPerPixel(image_->dataModel()->bitsPerPixel()) / 8;
    // The count includes the column set by setDestination, with up to kMaxBlock more going through
    // setBlock. A stitcher of another class has no block form and does one column a pass.
    const int blockColumns =
        block != nullptr ? std::min(ColumnStitcher::blockColumns(pixelBytes), ColumnStitcher::kMaxBlock + 1) : 1;
    // Transposed rows a cache line more than a tile row apart: a tile row apart they
    // would all fall in one cache set.
    const std::size_t padded = segment + 64;
    // One line per tile, one page per tile row: a tile's rows (or transposed columns)
    // go out in one request.
    spill_.start(n, edge, bytesPerTileRow_);
    spilledBand_ = currentBand_;
    spillLo_ = lo;
    spillHi_ = hi;
    // An empty range makes the next stitchFromSpill fetch its rows. A range left from another band
    // could match by number and return that band's pixels.
    cachedFirst_ = cachedCount_ = 0;
    for (int i = 0; i < n;) {
        const int count = std::min(std::max(1, grant->pageCount), n - i);
        reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile + i, count);
        // The buffer is looked up after the read, not before, because a read can move the grant to
        // another buffer.
        auto* buffer = static_cast<unsigned char*>(this->grant().buffer);
        for (int k = 0; k < count; ++k) {
            const unsigned char* page = buffer + std::size_t(k) * std::size_t(pageBytes_);
            int from = lo;
            if (!alongRow_) {
                // The tile's columns become the rows of a transposed tile.
                unsigned char* out = transposed_.data();
                for (int c = lo; c <= hi; c += blockColumns) {
                    transposer_->setStart(bytesPerTileRow_, c);
                    transposer_->setDestination(out + std::size_t(c) * padded, 0, edge);
                    // The last block shrinks to the columns left. With lo 0, hi 9 and blocks of 4,
                    // the pass at column 8 has one extra column, 9.
                    const int extra = std::min(blockColumns - 1, hi - c);
                    if (extra > 0)
                        block->setBlock(out + std::size_t(c + 1) * padded, std::ptrdiff_t(padded), extra, 1);
                    transposer_->stitch(page, 0, edge);
                }
                // Closed up to one run of pages.
                for (int c = lo; c <= hi; ++c)
                    std::memmove(out + std::size_t(c) * segment, out + std::size_t(c) * padded, segment);
                // The moves above run upward, and a target never lies beyond its source, so no
                // column is overwritten before it has been moved. The transposed tile now has the
                // layout of an ordinary one, and the write below serves both directions.
                page = out;
            } else if (k == 0) {
                // A write of a whole run from the grant's own buffer would be taken for the
                // band's write-behind: the first row goes from a buffer of its own.
                std::memcpy(spillRow_.data(), page + std::size_t(lo) * segment, segment);
                spill_.write(i + k, lo, 1, spillRow_.data());
                from = lo + 1;
            }
            spill_.write(i + k, from, hi - from + 1, page + std::size_t(from) * segment);
        }
        i += count;
    }
}

// Takes one row, or one transposed column, from the spilled band, refilling the batch when the row
// is not in it. The stitcher is a parameter because column composers need a row stitcher here in
// place of their usual one.
void TiledComposerBase::stitchFromSpill(RowStitcher* stitcher, int within)
{
    const int n = layout_.tilesPerBand;
    const std::size_t rowBytes = std::size_t(n) * std::size_t(bytesPerTileRow_);
    if (within < cachedFirst_ || within >= cachedFirst_ + cachedCount_) {
        // Rows come back several to a request, in the direction they are asked for,
        // into a buffer of about one page.
        const int batch = std::max(1, std::min(int{kMaxSpillBatch}, int(std::size_t(pageBytes_) / rowBytes)));
        // The batch extends in the direction of travel. Reversed at row 20 with a batch of 8 it
        // covers 13 to 20, so the next seven calls need no read. Forward at row 60 with the last
        // at 63 it shrinks to 4 rows.
        const int first = reversed_ ? std::max(spillLo_, within - batch + 1) : within;
        const int count = reversed_ ? within - first + 1 : std::min(batch, spillHi_ - within + 1);
        if (spillRows_.numBytes() < int(rowBytes * std::size_t(count)))
            spillRows_.setSize(int(rowBytes * std::size_t(count)));
        spill_.gather(first, count, 0, n, spillRows_.data());
        cachedFirst_ = first;
        cachedCount_ = count;
    }
    // Tile t's rows of the batch lie together: one request per tile.
    const std::size_t segment = std::size_t(bytesPerTileRow_);
    // The offset selects the row inside the first tile's part of the batch; tile t's copy of that
    // row lies t times the batch's row count further on.
    const unsigned char* row = spillRows_.data() + std::size_t(within - cachedFirst_) * segment;
    for (int t = 0; t < n; ++t)
        stitcher->stitch(row + std::size_t(t) * std::size_t(cachedCount_) * segment, layout_.startIn(t),
                         layout_.countIn(t));
}

// The answer is kept for the current band, so the tiles are looked at once and not for every row.
// One tile that is neither blank nor held by the temporary paging is enough to turn chunks off for
// the whole band.
bool TiledComposerBase::bandReadsInChunks()
{
    if (chunkBand_ == currentBand_)
        return chunked_;
    chunkBand_ = currentBand_;
    chunked_ = true;
    for (int t = 0; t < layout_.tilesPerBand && chunked_; ++t) {
        Tile* tile = image_->tileForRead(currentBand_, layout_.firstTile + t);
        chunked_ = tile->isBlank() || dynamic_cast<TemporaryPagingAndJobManager*>(tile->pagingSystem()) != nullptr;
        image_->releaseTileForRead(tile);
    }
    return chunked_;
}

// Serves a row without a job grant, reading just a run of rows from each tile. It shares the row
// buffer and the cached range with the spill, so a band must not be served by both; the caller
// checks for a loaded or spilled band first.
void TiledComposerBase::stitchFromChunk(int within)
{
    const int n = layout_.tilesPerBand;
    const std::size_t segment = std::size_t(bytesPerTileRow_);
    if (within < cachedFirst_ || within >= cachedFirst_ + cachedCount_) {
        const int bandStart = currentBand_ * layout_.edge;
        const int lo = std::max(region_.minY - bandStart, 0);
        const int hi = std::min(region_.maxY - bandStart, layout_.edge - 1);
        const long long rowBytes = (long long)n * bytesPerTileRow_;
        // As many rows as fit in kChunkBytes across the whole band, but at least one and at most a
        // tile's height. If a band row takes an eighth of kChunkBytes, the chunk is 8 rows on
        // tiles at least that high.
        const int batch = int(std::max(1LL, std::min((long long)layout_.edge, kChunkBytes / rowBytes)));
        const int first = reversed_ ? std::max(lo, within - batch + 1) : within;
        const int count = reversed_ ? within - first + 1 : std::min(batch, hi - within + 1);
        const std::size_t part = segment * std::size_t(count);
        if (spillRows_.numBytes() < int(part * std::size_t(n)))
            spillRows_.setSize(int(part * std::size_t(n)));
        // Tile t's rows of the chunk lie together, as in a spilled band.
        for (int t = 0; t < n; ++t) {
            unsigned char* out = spillRows_.data() + std::size_t(t) * part;
            Tile* tile = image_->tileForRead(currentBand_, layout_.firstTile + t);
            try {
                auto* paging = dynamic_cast<TemporaryPagingAndJobManager*>(tile->pagingSystem());
                // A blank tile has no stored pixels to fetch, so its part is filled with the clear
                // colour and nothing is added to the traffic count.
                if (tile->isBlank()) {
                    image_->fillWithClearColor(out, int(part));
                } else if (paging == nullptr) {
                    // Stored elsewhere since the band was looked at: the whole tile, once.
                    DataBuffer whole(pageBytes_);
                    tile->readTile(whole.data());
                    std::memcpy(out, whole.data() + std::size_t(first) * segment, part);
                    BandTraffic::bytesRead += (unsigned long long)pageBytes_;
                } else {
                    PageTableHandle table = tile->table();
                    PageHandle page = tile->page();
                    paging->readPageBytes(table, page, (long long)first * bytesPerTileRow_, int(part), out);
                    BandTraffic::bytesRead += part;
                }
            } catch (...) {
                // The tile is released on the failing path too, before the exception goes on;
                // otherwise it would stay held after the read was given up.
                image_->releaseTileForRead(tile);
                throw;
            }
            image_->releaseTileForRead(tile);
        }
        cachedFirst_ = first;
        cachedCount_ = count;
    }
    const unsigned char* row = spillRows_.data() + std::size_t(within - cachedFirst_) * segment;
    for (int t = 0; t < n; ++t)
        stitcher_->stitch(row + std::size_t(t) * std::size_t(cachedCount_) * segment, layout_.startIn(t),
                          layout_.countIn(t));
}

// Everything tied to the band number is dropped together: the grant, the chunk answer, the spill
// and the cached rows. Keeping one of them would let the next band find data or answers from this
// one.
void TiledComposerBase::leaveBand()
{
    releaseBand();
    chunkBand_ = -1;
    spill_.release();
    spilledBand_ = -1;
    cachedFirst_ = cachedCount_ = 0;
}

TiledComposerBase::~TiledComposerBase()
{
    // Releasing the memory can throw, and an exception must not leave a destructor. These
    // exceptions are heap pointers, so the handler deletes the one it swallows.
    try {
        releaseBand();
    } catch (IMGOException* e) {
        delete e;
    }
    delete stitcher_;
    delete transposer_;
}

const DataModel& TiledComposerBase::dataModel() const { return *image_->dataModel(); }

// Registration waits for the first row asked for or skipped, so a composer that is created and
// never used does not join the manager. Without a manager in the session nothing is set, and the
// next call tries again.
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
    // The flag is set before the request, so if the request or its check throws, the next
    // releaseBand still gives the reservation back.
    reserved_ = true;
    return checkedGrant(reserveJobMemory());
}

void TiledComposerBase::loadBand(Job::Grant* grant)
{
    reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile, layout_.tilesPerBand);
    // The grant is recorded after the read has succeeded. If the read throws, band_ stays null and
    // the next prepareBand starts the band again instead of composing from half-filled pages.
    band_ = grant;
}

void TiledComposerBase::releaseBand()
{
    band_ = nullptr;
    if (!reserved_)
        return;
    // The flag is cleared before the call, so a release that throws is not repeated by the
    // destructor.
    reserved_ = false;
    releaseJobMemory();
}

// The byte offset picks the row for row composers: with 256 bytes to a tile row, row 3 starts at
// 768. Column composers pass 0, because their stitcher was already given the column through
// setStart.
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
    // A band of a single tile is excluded whatever its size. The product is made in 64 bits, since
    // many large tiles can exceed an int.
    wideBands_ = layout_.tilesPerBand > 1 && (long long)layout_.tilesPerBand * pageBytes_ >= kWideBandBytes;
}

TiledRowComposerBottomUp::TiledRowComposerBottomUp(TiledImage* image, const Size& size, const Offset& offset,
                                                   int mirror)
    : TiledRowComposerTopDown(image, size, offset, mirror, true)
{
}

// Moves to the next row and leaves the band when its edge is crossed. Forward with an edge of 64,
// place 63 becomes 64, then 0 in the next band; reversed, place 0 is set to 64 and lowered to 63
// in the band before. Leaving must come before currentBand_ changes hands, so that the old band's
// memory is free when the next is reserved.
void TiledComposerBase::advance()
{
    if (!reversed_) {
        ++within_;
        ++current_;
        ++rowsDelivered_;
        if (within_ == layout_.edge) {
            leaveBand();
            ++currentBand_;
            within_ = 0;
        }
    } else {
        if (within_ == 0) {
            leaveBand();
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
    // The destination is set once for the row; the tiles are then stitched in order without naming
    // one, so the stitcher carries the write position from tile to tile.
    stitcher_->setDestination(row.data(), 0, rowLength_);
    if (rowsDelivered_ < rowsTotal_) {
        // Chunks are considered only while the band is neither loaded nor spilled, so a band
        // prepared earlier continues from its own source. The tiles are examined last, as that is
        // the costly test.
        if (wideBands_ && band_ == nullptr && !bandSpilled() && bandReadsInChunks()) {
            stitchFromChunk(within_);
        } else {
            prepareBand();
            if (band_ != nullptr)
                stitchTiles(0, layout_.tilesPerBand, std::size_t(bytesPerTileRow_) * std::size_t(within_));
            else
                stitchFromSpill(stitcher_, within_);
        }
        advance();
    }
    // The band is given up with the last row and not held until the composer is deleted. Calls
    // past the end also arrive here and leave the caller's pixels unwritten.
    if (rowsDelivered_ >= rowsTotal_)
        leaveBand();
}

// Skipping moves the position without preparing a band, so a band whose rows are all skipped is
// never read.
void TiledRowComposerTopDown::skipRow()
{
    registerJob();
    if (rowsDelivered_ < rowsTotal_)
        advance();
    if (rowsDelivered_ >= rowsTotal_)
        leaveBand();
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
    // This is a second view of stitcher_, not another object: the base class deletes it, and this
    // class must not.
    columnStitcher_ = dynamic_cast<ColumnStitcher*>(stitcher_);
    const DataModelAttributes::BitsPerPixel bits = image->dataModel()->bitsPerPixel();
    if (columnStitcher_ != nullptr) {
        // blockColumns_ counts the column being delivered too, so the secondary buffer holds one
        // row fewer. It is limited to the tile edge because a pass cannot reach into the next
        // band.
        blockColumns_ = std::min({ColumnStitcher::blockColumns(DataModel::bitsPerPixel(bits) / 8),
                                  ColumnStitcher::kMaxBlock + 1, layout_.edge});
        copier_ = PixelCopier::construct(bits, false, nullptr);
        pairMode_ = copier_ != nullptr && blockColumns_ > 1;
        if (pairMode_)
            secondary_.setSize(outputBytesPerRow_ * (blockColumns_ - 1));
    }
    // Spilled columns were transposed and come back as rows, so they need a row stitcher: the
    // plain one for mode 2 and the mirrored one for mode 3, where columns run bottom to top.
    spillStitcher_ = RowStitcher::construct(bits, mode == 2 ? 0 : 1);
    if (spillStitcher_ != nullptr)
        spillStitcher_->setStart(bytesPerTileRow_, 0);
}

TiledRowComposerLeftRight::~TiledRowComposerLeftRight()
{
    delete copier_;
    delete spillStitcher_;
}

TiledRowComposerRightLeft::TiledRowComposerRightLeft(TiledImage* image, const Size& size, const Offset& offset,
                                                     int mode)
    : TiledRowComposerLeftRight(image, size, offset, mode, true)
{
}

bool TiledRowComposerLeftRight::canPair() const
{
    // A pass of several columns needs a neighbour in the same band in the direction of travel, and
    // at least one more column to deliver. With an edge of 64, place 63 fails forward and place 0
    // fails reversed.
    return pairMode_ && (reversed_ ? within_ > 0 : within_ < layout_.edge - 1) && rowsTotal_ - rowsDelivered_ > 1;
}

void TiledRowComposerLeftRight::getNextRow(DataBuffer& row)
{
    if (stitcher_ == nullptr)
        return;
    registerJob();
    if (rowsDelivered_ < rowsTotal_) {
        const int step = reversed_ ? -1 : 1;
        // Columns composed ahead are copied out without touching the band, which may already be
        // released. within_ is not moved here, because the pass that composed them moved it past
        // them.
        if (preparedCount_ > 0 && prepared_ == current_) {
            // Composed in the pass of an earlier column.
            const std::size_t offset = std::size_t(preparedNext_) * std::size_t(outputBytesPerRow_);
            copier_->copy(row.data(), 0, secondary_.data() + offset, 0, rowLength_);
            ++preparedNext_;
            --preparedCount_;
            prepared_ += step;
            current_ += step;
            ++rowsDelivered_;
        } else {
            preparedCount_ = 0;
            prepareBand();
            if (band_ != nullptr) {
                stitcher_->setDestination(row.data(), 0, rowLength_);
                stitcher_->setStart(bytesPerTileRow_, within_);
                if (canPair()) {
                    // The neighbouring columns of the tile, as far as the region goes.
                    const int room = reversed_ ? within_ : layout_.edge - 1 - within_;
                    // Takes the least of the block size, the columns left in the tile and the
                    // columns left in the region, so that the extra columns are ones that will be
                    // asked for.
                    const int extra = std::min({blockColumns_ - 1, room, rowsRemaining() - 1});
                    columnStitcher_->setBlock(secondary_.data(), outputBytesPerRow_, extra, step);
                    // With blocks of 4 from column 0, extra is 3 and within_ becomes 3, then 4 in
                    // advance(), while current_ becomes 1. The next three calls copy columns 1 to
                    // 3, after which current_ is 4 and agrees with within_ again.
                    within_ += step * extra;
                    prepared_ = current_ + step;
                    preparedCount_ = extra;
                    preparedNext_ = 0;
                }
                // One pass over the tiles fills the caller's row and the prepared columns
                // together. advance() may then leave the band, which does no harm to the prepared
                // columns, as they lie in secondary_.
                stitchTiles(0, layout_.tilesPerBand, 0);
            } else {
                spillStitcher_->setDestination(row.data(), 0, rowLength_);
                stitchFromSpill(spillStitcher_, within_);
            }
            advance();
        }
    }
    if (rowsDelivered_ >= rowsTotal_)
        leaveBand();
}

void TiledRowComposerLeftRight::skipRow()
{
    registerJob();
    if (rowsDelivered_ < rowsTotal_) {
        // A column composed ahead is dropped by moving the same counters as a delivery. advance()
        // would be wrong for it, since within_ has already passed this column and would be counted
        // twice.
        if (preparedCount_ > 0 && prepared_ == current_) {
            const int step = reversed_ ? -1 : 1;
            ++preparedNext_;
            --preparedCount_;
            prepared_ += step;
            current_ += step;
            ++rowsDelivered_;
        } else {
            advance();
        }
    }
    if (rowsDelivered_ >= rowsTotal_)
        leaveBand();
}

// ---- factory ----

RowProviderInterface* newRowComposer(const ImageRep* image, const Size& size, const Offset& offset,
                                     Orientation orientation)
{
    // The composers take a non-const image because reading acquires and releases its tiles. A null
    // pointer or a body of another kind fails the cast and gives null, as does a region not wholly
    // inside the image.
    auto* tiled = dynamic_cast<TiledImage*>(const_cast<ImageRep*>(image));
    if (tiled == nullptr || !tiled->isConstructed() || !regionInside(tiled, size, offset))
        return nullptr;
    switch (int(orientation)) {
    case RowsTopDown: return new TiledRowComposerTopDown(tiled, size, offset, 0);
    case RowsTopDownMirrored: return new TiledRowComposerTopDown(tiled, size, offset, 1);
    case RowsBottomUp: return new TiledRowComposerBottomUp(tiled, size, offset, 0);
    case RowsBottomUpMirrored: return new TiledRowComposerBottomUp(tiled, size, offset, 1);
    // The mode gives the direction within a column, 2 for top to bottom and 3 for bottom to top,
    // and the class gives the order of the columns. The caller owns the new composer.
    case ColumnsLeftRight: return new TiledRowComposerLeftRight(tiled, size, offset, 2);
    case ColumnsRightLeft: return new TiledRowComposerRightLeft(tiled, size, offset, 2);
    case ColumnsLeftRightBottomUp: return new TiledRowComposerLeftRight(tiled, size, offset, 3);
    case ColumnsRightLeftBottomUp: return new TiledRowComposerRightLeft(tiled, size, offset, 3);
    default: return nullptr;
    }
}

}  // namespace Imgo
