// The decomposers: region and band layout, splitter choice, progress and its stop,
// bands filled whole or chunk by chunk when the grant is short, row and column (pair)
// writing; and the span splitter ClippedDraw.
#include "image/decomposers.h"

#include <algorithm>

#include "image/image_exceptions.h"
#include "image/tiled_image.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"

namespace Imgo {

// ---- ClippedDraw ----

ClippedDraw::ClippedDraw(RowProviderInterface* provider, RowSplitter* wrapped, bool reversed)
    : provider_(provider), wrapped_(wrapped), reversed_(reversed)
{
}

// Collects the spans of the row just fetched, in the order in which split() will meet them:
// clipped to the row, mirrored if the wrapped splitter reads backwards, then sorted. With no
// spans, haveSpan_ ends up false and split() writes nothing for this row.
void ClippedDraw::setSource(const void* row, int width)
{
    wrapped_->setSource(row, width);
    spans_.clear();
    next_ = 0;
    if (provider_->numSpans() >= 1) {
        int start = 0, count = 0;
        // A row holds at most one span per pixel: a provider that never says "no more"
        // is cut off there.
        for (int taken = 0; taken <= width && provider_->getNextSpan(start, count); ++taken) {
            const long long from = std::max(start, 0);
            // Added in 64 bits so that a huge count cannot wrap. A span starting at -3 with 10
            // pixels in a row of 5 becomes start 0, count 5.
            const long long to = std::min(static_cast<long long>(start) + count, static_cast<long long>(width));
            if (from < to)
                spans_.emplace_back(int(from), int(to - from));
        }
        if (reversed_)
            for (auto& span : spans_)
                span.first = width - span.first - span.second;
        // split() only moves forward through the list, and mirroring has turned the order round,
        // so the spans must be sorted here.
        std::sort(spans_.begin(), spans_.end());
    }
    nextSpan();
}

// Takes spans that setSource() already clipped, mirrored and sorted for this row. The provider is
// not asked again, since by now it has moved on to later rows.
void ClippedDraw::setSourceWithSpans(const void* row, int width, const std::vector<std::pair<int, int>>& spans)
{
    wrapped_->setSource(row, width);
    spans_ = spans;
    next_ = 0;
    nextSpan();
}

void ClippedDraw::nextSpan()
{
    haveSpan_ = next_ < spans_.size();
    if (haveSpan_) {
        start_ = spans_[next_].first;
        count_ = spans_[next_].second;
        ++next_;
    } else {
        start_ = count_ = 0;
    }
}

// Writes the parts of the spans that fall into the given pixels. Spans are used up on the way, so
// calls for one row must come with rising srcIndex. With a span of 20 pixels from 10 and a tile
// holding pixels 0 to 15, pixels 10 to 15 are written at dstIndex + 10, and start 16 with count 14
// is kept for the next call.
void ClippedDraw::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    const long long first = srcIndex;
    const long long last = first + count - 1;
    while (haveSpan_) {
        const long long spanFirst = start_;
        const long long spanLast = spanFirst + count_ - 1;
        if (spanLast < first) {
            // This span ends before the tile begins, so no later call for the row can need it.
            nextSpan();
            continue;
        }
        if (spanFirst > last)
            return;  // the span waits for a later tile or chunk
        const long long from = std::max(spanFirst, first);
        const long long to = std::min(spanLast, last);
        wrapped_->split(dst, dstIndex + int(from - first), int(from), int(to - from + 1));
        if (spanLast > last) {
            // The rest goes into the next tile or chunk.
            start_ = int(last + 1);
            count_ = int(spanLast - last);
            return;
        }
        nextSpan();
    }
}

// ---- shared part ----

TiledImageDecomposer::TiledImageDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin,
                                           bool alongRow, bool reversed)
    : provider_(provider),
      image_(image),
      rowsTotal_(0),
      position_(0),
      pageBytes_(0),
      rowWidth_(0),
      bytesPerTileRow_(0),
      currentBand_(0),
      within_(0),
      reversed_(reversed),
      alongRow_(alongRow),
      reader_(1)
{
    // Returning early leaves rowsTotal_ at 0. The derived constructors test this before they make
    // a splitter, and run() then does nothing.
    if (provider == nullptr || image == nullptr || !image->isConstructed())
        return;
    const Size rows = provider->size();
    if (rows.width <= 0 || rows.height <= 0)
        return;
    // Provider rows run along image rows, or down image columns.
    const Size covered = alongRow ? rows : Size(rows.height, rows.width);
    const Size& whole = image->size();
    // The sums are made in 64 bits, so a large origin cannot wrap round and pass the bounds test.
    if (origin.x < 0 || origin.y < 0 || static_cast<long long>(origin.x) + covered.width > whole.width ||
        static_cast<long long>(origin.y) + covered.height > whole.height)
        throwImageException("TiledImageDecomposer: Region Out Of Bounds", ImageException::RegionOutOfBounds);
    region_ = BoundingBox(origin.x, origin.y, origin.x + covered.width - 1, origin.y + covered.height - 1);
    rowsTotal_ = rows.height;
    rowWidth_ = rows.width;
    pageBytes_ = image->bytesPerTile();
    bytesPerTileRow_ = image->bytesPerTileRow();
    const int edge = image->tileSize().width;
    // The first pair of numbers runs along a provider row, the second across the rows. A band is
    // thus one tile row when writing rows and one tile column when writing columns, which is why x
    // and y change places.
    layout_ = alongRow ? BandLayout::of(edge, origin.x, rows.width, origin.y, rows.height)
                       : BandLayout::of(edge, origin.y, rows.width, origin.x, rows.height);
    const int first = alongRow ? origin.y : origin.x;
    const int last = first + rows.height - 1;
    position_ = reversed ? last : first;
    currentBand_ = reversed ? layout_.firstBand + layout_.bands - 1 : layout_.firstBand;
    // The offset of the first row inside its band. With an edge of 256, an origin of 100 and 300
    // rows, a reversed run starts at 399 and so at 399 % 256 = 143, while a forward run starts at
    // 100.
    within_ = (reversed ? last : first) % edge;
    reader_ = TileBandReader(layout_.tilesPerBand);
    // A row buffer that holds the row however the provider counts its bytes.
    row_.setSize(std::max(provider->bytesPerRow(), DataModel::bytesPerRow(rows.width, image->dataModel()->bitsPerPixel())));
    // Roughly one callback per hundredth of the rows. The counter has to exceed the step, so 1000
    // rows give a step of 10 and a call at every 11th check.
    progressStep_ = rowsTotal_ > 100 ? rowsTotal_ / 100 : 1;

    JobManager* manager = IMGOSession::instance()->jobManager();
    // Joining comes last: an object that returned early or threw above has never been registered
    // with the manager.
    if (manager != nullptr) {
        setJobManager(manager);
        manager->addJob(this);
    }
}

TiledImageDecomposer::~TiledImageDecomposer()
{
    // An exception leaving a destructor would end the program, so a failure from releasing the
    // memory is dropped here; the handler owns the thrown object and deletes it.
    try {
        drop();
    } catch (IMGOException* e) {
        delete e;
    }
    delete splitter_;
    // With clipping there are two objects, the clipping splitter in splitter_ and the one it
    // wraps. The test keeps a single object from being deleted twice.
    if (wrapped_ != splitter_)
        delete wrapped_;
}

// Takes ownership of the splitter. When the provider gives spans, a clipping splitter is put in
// front of it, and it must know the reading direction so that the spans are mirrored along with
// the pixels.
void TiledImageDecomposer::useSplitter(RowSplitter* splitter, bool sourceReversed)
{
    if (splitter == nullptr)
        throwImageException("TiledImageDecomposer: no splitter for the data model", ImageException::NotSupported);
    sourceReversed_ = sourceReversed;
    if (provider_ != nullptr && rowsTotal_ > 0 && provider_->hasSpanInfo()) {
        wrapped_ = splitter;
        splitter_ = alongRow_ ? new ClippedDraw(provider_.get(), splitter, sourceReversed)
                              : new ClippedColumnDraw(provider_.get(), splitter, sourceReversed);
    } else {
        splitter_ = splitter;
    }
}

// Returns false once the callback asks to stop, and records that in continue_ so that finishRun()
// leaves out the final report. Without a callback no row is counted and the answer is true.
bool TiledImageDecomposer::checkProgress()
{
    if (progress_ == nullptr)
        return true;
    ++progressCounter_;
    position_ = rowsTotal_ - provider_->rowsRemaining();
    if (progressCounter_ > progressStep_) {
        if (!progress_->progress(position_, rowsTotal_)) {
            continue_ = false;
            return false;
        }
        progressCounter_ = 0;
    }
    return true;
}

// Grows the buffer to the size of row_, which the constructor made large enough for both the
// provider's and the image's count of row bytes. Bigger buffers, such as the spill row, stay as
// they are.
void TiledImageDecomposer::fetch(DataBuffer& row)
{
    if (row.numBytes() < row_.numBytes())
        row.setSize(row_.numBytes());
    provider_->getNextRow(row);
    ++rowsFetched_;
}

// Reserves memory on the first call and gives the same grant until drop(). held_ is set before the
// reservation, so drop() still releases it when checkedGrant() throws.
Job::Grant* TiledImageDecomposer::hold()
{
    if (!held_) {
        held_ = true;
        bandGrant_ = checkedGrant(reserveJobMemory());
    }
    return bandGrant_;
}

// May be called at any time, also twice. held_ is cleared before the release, so if that throws,
// the destructor does not release a second time.
void TiledImageDecomposer::drop()
{
    bandGrant_ = nullptr;
    if (!held_)
        return;
    held_ = false;
    releaseJobMemory();
}

void TiledImageDecomposer::readTiles(int first, int count)
{
    reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile + first, count);
}

void TiledImageDecomposer::storeTiles(int first, int count)
{
    const void* buffer = grant().buffer;
    BandTraffic::bytesWritten += (unsigned long long)count * unsigned(pageBytes_);
    if (alongRow_)
        image_->writeTileRow(currentBand_, layout_.firstTile + first, count, buffer);
    else
        image_->writeTileColumn(currentBand_, layout_.firstTile + first, count, buffer);
}

// The buffer holds only the current chunk, so pages count from 0 while layout positions count from
// the start of the band: with first 4, tile 5 lies in page 1. byteOffset picks the row inside each
// tile; columns pass 0 because setLayout() has already told the splitter the column.
void TiledImageDecomposer::splitTiles(int first, int count, std::size_t byteOffset)
{
    auto* buffer = static_cast<unsigned char*>(grant().buffer);
    for (int k = 0; k < count; ++k) {
        const int t = first + k;
        splitter_->split(buffer + std::size_t(k) * std::size_t(pageBytes_) + byteOffset, layout_.startIn(t),
                         layout_.pixelsBefore(t), layout_.countIn(t));
    }
}

void TiledImageDecomposer::startRun()
{
    IMGOSession* session = IMGOSession::instance();
    progress_ = session->hasProgressCallback() ? session->progressCallback() : nullptr;
    progressCounter_ = 0;
}

void TiledImageDecomposer::finishRun()
{
    drop();
    // Leaving the manager collects the last write-behind and reports its failure.
    if (JobManager* manager = jobManager())
        manager->removeJob(this);
    // Reports completion only if the callback did not stop the run; its answer no longer matters
    // here.
    if (continue_ && progress_ != nullptr)
        progress_->progress(rowsTotal_, rowsTotal_);
}

// Used when the grant has fewer pages than the band has tiles. The provider hands out its rows
// once, but every chunk of tiles needs all rows of the band, so the rows are first written to the
// spill and then read back for each chunk.
void TiledImageDecomposer::fillBandThroughSpill()
{
    const int edge = layout_.edge;
    const int tiles = layout_.tilesPerBand;
    const int step = reversed_ ? -1 : 1;
    // A spilled row is the provider's row cut into pages of one tile row: pixel p lies
    // in page p / edge, so the pixels of a chunk of tiles are read back in place.
    const int segment = bytesPerTileRow_;
    // Rounds up: 1000 bytes in pages of 256 take (1000 + 255) / 256 = 4 pages. The buffer below is
    // sized to whole pages, since the spill copies whole pages and would otherwise run past its
    // end.
    const int segments = (row_.numBytes() + segment - 1) / segment;
    if (spillRow_.numBytes() < segments * segment)
        spillRow_.setSize(segments * segment);
    auto* clippedDraw = clipped() ? static_cast<ClippedDraw*>(splitter_) : nullptr;
    if (clippedDraw != nullptr && keptSpans_.size() < std::size_t(edge))
        keptSpans_.resize(std::size_t(edge));
    spill_.start(edge, segments, segment);
    spilled_.clear();
    while (moreRows() && within_ >= 0 && within_ < edge) {
        if (!checkProgress())
            break;
        fetch(spillRow_);
        if (clippedDraw != nullptr) {
            // Done only to collect the spans while the provider still stands on this row; nothing
            // is split yet.
            clippedDraw->setSource(spillRow_.data(), rowWidth_);
            keptSpans_[std::size_t(within_)] = clippedDraw->spans();
        }
        spill_.write(within_, 0, segments, spillRow_.data());
        // Lists the rows really stored. After a stop the loop below handles just these, and with
        // none it reads no tile at all.
        spilled_.push_back(within_);
        within_ += step;
    }
    // One-bit splitters work in whole words: their neighbouring pages come along.
    const int margin = image_->dataModel()->bitsPerPixel() == DataModelAttributes::Bits1 ? 1 : 0;
    for (int i = 0; i < tiles && !spilled_.empty();) {
        // Asked again for every chunk, because drop() at the end of the loop gave up the previous
        // grant and the next one may differ in size.
        const int count = std::min(hold()->pageCount, tiles - i);
        readTiles(i, count);
        // The chunk's source pixels, counted in destination order and then in the row.
        const int first = layout_.pixelsBefore(i);
        const int end = layout_.pixelsBefore(i + count - 1) + layout_.countIn(i + count - 1);
        // A mirrored row takes its first tiles from the end of the source. With 1000 pixels, an
        // edge of 256 and no margin, a chunk of destination pixels 0 to 511 needs source pixels
        // 488 to 999, hence pages 1 to 3 (s0 = 1, s1 = 4).
        const int from = sourceReversed_ ? rowWidth_ - end : first;
        const int to = sourceReversed_ ? rowWidth_ - first : end;
        const int s0 = std::max(from / edge - margin, 0);
        const int s1 = std::min((to + edge - 1) / edge + margin, segments);
        for (int within : spilled_) {
            unsigned char* row = spillRow_.data();
            // The pages go back to their own place in the row, so source positions stay valid.
            // Outside s0 to s1 the buffer holds leftovers of other rows, which this chunk must not
            // read.
            spill_.read(within, s0, s1 - s0, row + std::size_t(s0) * std::size_t(segment));
            if (clippedDraw != nullptr)
                clippedDraw->setSourceWithSpans(row, rowWidth_, keptSpans_[std::size_t(within)]);
            else
                splitter_->setSource(row, rowWidth_);
            if (alongRow_) {
                splitTiles(i, count, std::size_t(within) * std::size_t(bytesPerTileRow_));
            } else {
                // Comes after the source is set, as in the column fillBand(), and tells the
                // splitter which column of the tiles the row goes into.
                splitter_->setLayout(edge, within);
                splitTiles(i, count, 0);
            }
        }
        storeTiles(i, count);
        // The stored buffer may still be on its way to disk: the next chunk takes the
        // buffer of a new reservation.
        drop();
        i += count;
    }
    spill_.release();
}

// ---- rows ----

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider,
                                                               const Offset& origin, int mirror, bool transparent,
                                                               const ImagePixel* key)
    : TiledImageTopDownRowDecomposer(image, provider, origin, mirror, transparent, key, false)
{
}

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider,
                                                               const Offset& origin, int mirror, bool transparent,
                                                               const ImagePixel* key, bool reversed)
    : TiledImageDecomposer(image, provider, origin, true, reversed)
{
    if (rowsTotal_ > 0) {
        useSplitter(RowSplitter::construct(image->dataModel()->bitsPerPixel(), mirror != 0 ? 1 : 0, transparent, key),
                    mirror != 0);
        // Skipped colours and spans leave some pixels untouched, so only an opaque, unclipped
        // writer may later ask the reader to leave blank tiles unfilled.
        writesEveryPixel_ = !transparent && !clipped();
    }
}

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider,
                                                               const Offset& origin, int mirror, int opacity,
                                                               bool transparent, const ImagePixel* key)
    : TiledImageDecomposer(image, provider, origin, true, false)
{
    if (rowsTotal_ > 0) {
        // Blending works on 32-bit pixels alone; other storage sizes are refused before a splitter
        // is made.
        if (image->dataModel()->bitsPerPixel() != DataModelAttributes::Bits32)
            throwImageException("TiledImage:blend", ImageException::BlendNeedsRgb);
        useSplitter(RowSplitter::constructBlender(mirror, opacity, transparent, key), mirror != 0);
    }
}

TiledImageBottomUpRowDecomposer::TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* provider,
                                                                 const Offset& origin, int mirror, bool transparent,
                                                                 const ImagePixel* key)
    : TiledImageTopDownRowDecomposer(image, provider, origin, mirror, transparent, key, true)
{
}

// Works through the bands one at a time, each with its own reservation: tiles are read, rows are
// split into them and the tiles are stored. The provider is read strictly in order; for a reversed
// run only the bands and the offsets within them count down.
void TiledImageDecomposer::run()
{
    if (rowsTotal_ <= 0 || splitter_ == nullptr)
        return;
    startRun();
    while (bandsLeft() && moreRows()) {
        // The whole band is filled in memory if the grant has a page for each of its tiles;
        // otherwise the rows take the detour through the spill.
        if (hold()->pageCount >= layout_.tilesPerBand)
            fillBand();
        else
            fillBandThroughSpill();
        drop();
        // Only the first band can begin in the middle. Every later one is entered at its near
        // edge, 0 going forward or edge - 1 going back.
        within_ = reversed_ ? layout_.edge - 1 : 0;
        currentBand_ += reversed_ ? -1 : 1;
    }
    finishRun();
}

void TiledImageTopDownRowDecomposer::fillBand()
{
    const int tiles = layout_.tilesPerBand;
    const int edge = layout_.edge;
    // The band is read first, so pixels of its tiles outside the region keep their values.
    // Blank tiles that the rows will cover whole need no clear colour first.
    const int bandStart = currentBand_ * edge;
    // With an edge of 256, band 1 holds rows 256 to 511: a region of rows 100 to 600 covers it,
    // one that ends at 500 does not.
    const bool allRows = region_.minY <= bandStart && region_.maxY >= bandStart + edge - 1;
    std::vector<char>* unfilled = nullptr;
    if (writesEveryPixel_ && allRows) {
        unfilled_.assign(std::size_t(tiles), 0);
        // A tile is marked only if the region spans its full width too. A tile cut by the left or
        // right side of the region keeps pixels outside it and must be filled as usual.
        for (int t = 0; t < tiles; ++t)
            unfilled_[std::size_t(t)] = layout_.countIn(t) == edge ? 1 : 0;
        unfilled = &unfilled_;
    }
    reader_.read(*image_, *this, alongRow_, currentBand_, layout_.firstTile, tiles, unfilled);
    const int start = within_;
    int written = 0;
    while (moreRows() && within_ >= 0 && within_ < edge) {
        if (!checkProgress())
            break;
        fetch(row_);
        splitter_->setSource(row_.data(), rowWidth_);
        splitTiles(0, tiles, std::size_t(within_) * std::size_t(bytesPerTileRow_));
        within_ += reversed_ ? -1 : 1;
        ++written;
    }
    if (unfilled != nullptr && written < edge) {
        // Stopped early: the rows not written of the tiles left unfilled take the clear colour.
        const int first = reversed_ ? 0 : start + written;
        const int rows = edge - written;
        auto* buffer = static_cast<unsigned char*>(grant().buffer);
        for (int t = 0; t < tiles; ++t)
            if (unfilled_[std::size_t(t)] != 0)
                image_->fillWithClearColor(buffer + std::size_t(t) * std::size_t(pageBytes_) +
                                               std::size_t(first) * std::size_t(bytesPerTileRow_),
                                           rows * bytesPerTileRow_);
    }
    // If the run was stopped before the first row, the tiles are unchanged and are not written.
    if (written > 0)
        storeTiles(0, tiles);
}

// ---- columns ----

TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* provider,
                                                                         const Offset& origin, int mode,
                                                                         bool transparent, const ImagePixel* key)
    : TiledImageLeftRightColumnDecomposer(image, provider, origin, mode, transparent, key, false)
{
}

TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* provider,
                                                                         const Offset& origin, int mode,
                                                                         bool transparent, const ImagePixel* key,
                                                                         bool reversed)
    : TiledImageDecomposer(image, provider, origin, false, reversed)
{
    if (rowsTotal_ <= 0)
        return;
    // Mode 2 reads the provider row forwards; any other value is taken as 3, which reads it
    // backwards, so the spans are mirrored as well.
    const int splitterMode = mode == 2 ? 2 : 3;
    useSplitter(RowSplitter::construct(image->dataModel()->bitsPerPixel(), splitterMode, transparent, key),
                splitterMode == 3);
    // Pairs are written only if the splitter in use, which may be the clipping one, can take a
    // second column; otherwise columns go in one by one.
    columnSplitter_ = dynamic_cast<ColumnSplitter*>(splitter_);
    pairMode_ = columnSplitter_ != nullptr;
}

TiledImageRightLeftColumnDecomposer::TiledImageRightLeftColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* provider,
                                                                         const Offset& origin, int mode,
                                                                         bool transparent, const ImagePixel* key)
    : TiledImageLeftRightColumnDecomposer(image, provider, origin, mode, transparent, key, true)
{
}

// Tells whether the neighbouring column lies in the same band. With an edge of 256 a forward run
// can pair at 254 but not at 255, and a reversed run can pair at 1 but not at 0.
bool TiledImageLeftRightColumnDecomposer::canPair() const
{
    return reversed_ ? within_ > 0 : within_ + 1 < layout_.edge;
}

void TiledImageLeftRightColumnDecomposer::fillBand()
{
    const int tiles = layout_.tilesPerBand;
    const int step = reversed_ ? -1 : 1;
    readTiles(0, tiles);
    int written = 0;
    while (moreRows() && within_ >= 0 && within_ < layout_.edge) {
        if (!checkProgress())
            break;
        fetch(row_);
        splitter_->setSource(row_.data(), rowWidth_);
        splitter_->setLayout(layout_.edge, within_);
        // checkProgress() comes last because it counts a row and may stop the run, so it is asked
        // only when a second row will really be fetched. If it stops here, the column already
        // fetched is still written below, and then the loop ends.
        if (pairMode_ && canPair() && moreRows() && checkProgress()) {
            // The next provider row is the neighbouring column, written in the same pass.
            within_ += step;
            fetch(second_);
            // The splitter got the first column from setLayout() above; step tells it on which
            // side the second lies, +1 or -1. within_ now stands on the second column, so the
            // advance after the split passes both.
            columnSplitter_->setSecondary(second_.data(), step);
        }
        splitTiles(0, tiles, 0);
        within_ += step;
        // Counts passes, not columns: a pair adds one. It only has to show whether anything was
        // written.
        ++written;
        if (!continue_)
            break;
    }
    if (written > 0)
        storeTiles(0, tiles);
}

}  // namespace Imgo
