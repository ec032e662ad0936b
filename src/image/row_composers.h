// Row composers: RowComposer, a row provider that can pass over rows, and the four
// tiled composers that deliver a region of a tiled image in any of the eight
// orientations, reading one band of tiles at a time into a job-manager grant.
#pragma once

#include <vector>

#include "image/data_buffer.h"
#include "image/orientation.h"
#include "image/row_provider.h"
#include "image/tile_bands.h"
#include "runtime/bounding_box.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/job_manager.h"

namespace Imgo {

class ColumnStitcher;
class ImageRep;
class PixelCopier;
class RowStitcher;
class TiledImage;

// Consumers that skip rows (the resamplers) find this by a run-time cast of their provider.
class IMGO_API RowComposer : public HeapOperators {
public:
    virtual ~RowComposer();
    // Advances by one output row without producing it.
    virtual void skipRow() = 0;
};

// What the four tiled composers share: the region, its band layout, the job's grant
// while a band is loaded, and registration with the session's job manager at the
// first row. A composer is used by one thread; the image must outlive it.
class IMGO_API TiledComposerBase : public RowComposer, public RowProviderInterface, public Job {
public:
    ~TiledComposerBase() override;

    int rowsRemaining() override { return rowsTotal_ - rowsDelivered_; }
    const DataModel& dataModel() const override;
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = rowLength_;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return outputBytesPerRow_; }
    bool isValid() const override { return image_ != nullptr && stitcher_ != nullptr; }

    int pageBytes() override { return pageBytes_; }
    std::pair<int, int> readAheadShape() override { return {layout_.bands, layout_.tilesPerBand}; }
    bool isReversed() override { return reversed_; }
    int position(int& current, int& total) override
    {
        current = current_;
        total = rowsTotal_;
        return total;
    }

    const BandLayout& layout() const { return layout_; }
    bool bandLoaded() const { return band_ != nullptr; }

protected:
    // alongRow: bands are tile rows (row orientations), else tile columns.
    TiledComposerBase(TiledImage* image, const Size& size, const Offset& offset, int stitcherMode, bool alongRow,
                      bool reversed);

    void registerJob();
    // Reserves memory for the current band; the grant stays reserved until releaseBand.
    Job::Grant* reserveBand();
    // Reads every tile of the current band into the grant and keeps it loaded.
    void loadBand(Job::Grant* grant);
    void releaseBand();
    // Steps to the next output row (or column), in the region's direction, leaving a
    // band once its last row has been delivered.
    void advance();
    // Stitches tiles [first, first + count) of the current band from the grant's
    // buffer, whose slot 0 holds tile `first`; byteOffset selects the tile row.
    void stitchTiles(int first, int count, std::size_t byteOffset);
    // Makes the current band's rows available: loads the band into the grant, or, when
    // the grant holds less than a band, reads it chunk by chunk once into the spill.
    void prepareBand();
    // Reads the band through a grant smaller than a band, storing the rows (or columns)
    // of the region in the spill; the grant is then released.
    void spillBand(Job::Grant* grant);
    // Stitches output row (or column) `within` of a spilled band through `stitcher`.
    void stitchFromSpill(RowStitcher* stitcher, int within);
    // Wide row bands (wideBands_): whether every tile of the current band is blank or in
    // the session's paging file, so that its rows can be read a chunk at a time.
    bool bandReadsInChunks();
    // Stitches output row `within` of the current band from the rows of every tile read
    // a chunk at a time (a buffer that stays in the caches, where a whole wide band
    // would not).
    void stitchFromChunk(int within);
    // Leaves the current band: grant and spill are given back.
    void leaveBand();
    bool bandSpilled() const { return spill_.active() && spilledBand_ == currentBand_; }

    TiledImage* image_;
    BoundingBox region_;
    int rowLength_;
    int rowsTotal_;
    int rowsDelivered_ = 0;
    int current_;  // the image row (or column) of the next output row
    RowStitcher* stitcher_ = nullptr;
    int pageBytes_;
    int outputBytesPerRow_;
    BandLayout layout_;
    int currentBand_;
    int within_;  // row (or column) within the current band's tiles
    int bytesPerTileRow_;
    Job::Grant* band_ = nullptr;  // while a band is loaded
    bool reserved_ = false;
    bool alongRow_;
    bool reversed_;
    TileBandReader reader_;
    BandSpill spill_;
    int spilledBand_ = -1;
    DataBuffer spillRow_;  // one row of a spilled band, a whole tile row of every tile
    static constexpr int kMaxSpillBatch = 64;
    DataBuffer spillRows_;  // rows read back from the spill
    int spillLo_ = 0;       // rows (or columns) of the band in the spill
    int spillHi_ = -1;
    int cachedFirst_ = 0;  // the rows now in spillRows_
    int cachedCount_ = 0;
    bool wideBands_ = false;  // row bands of kWideBandBytes or more (two tiles of 1 MiB: full-height strips)
    int chunkBand_ = -1;      // the band bandReadsInChunks last looked at
    bool chunked_ = false;    // its answer
    static constexpr long long kWideBandBytes = 2LL << 20;
    static constexpr long long kChunkBytes = 1LL << 20;
    // Column composers: turns a tile's columns into rows before they are spilled.
    RowStitcher* transposer_ = nullptr;
    DataBuffer transposed_;
};

// Rows of the region, top to bottom (mirror 1: each row right to left).
class IMGO_API TiledRowComposerTopDown : public TiledComposerBase {
public:
    TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset, int mirror);
    void getNextRow(DataBuffer& row) override;
    void skipRow() override;
    Size size() override { return Size(rowLength_, rowsTotal_); }

protected:
    TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset, int mirror, bool reversed);
};

// Rows of the region, bottom to top.
class IMGO_API TiledRowComposerBottomUp : public TiledRowComposerTopDown {
public:
    TiledRowComposerBottomUp(TiledImage* image, const Size& size, const Offset& offset, int mirror);
};

// Columns of the region, left to right, each as one output row: top to bottom in
// mode 2, bottom to top in mode 3. Pixels of 8 bits and more compose a cache line of
// neighbouring columns per pass over a band (pair mode), keeping the others in a small
// transposed band until they are asked for.
class IMGO_API TiledRowComposerLeftRight : public TiledComposerBase {
public:
    TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset, int mode);
    ~TiledRowComposerLeftRight() override;
    void getNextRow(DataBuffer& row) override;
    void skipRow() override;
    Size size() override { return Size(rowLength_, rowsTotal_); }

    bool pairMode() const { return pairMode_; }

protected:
    TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset, int mode, bool reversed);
    bool canPair() const;

    PixelCopier* copier_ = nullptr;
    DataBuffer secondary_;  // the block: columns gathered with the current one
    ColumnStitcher* columnStitcher_ = nullptr;
    RowStitcher* spillStitcher_ = nullptr;  // a row stitcher over spilled columns
    int blockColumns_ = 1;  // columns gathered per pass over a band
    int prepared_ = -1;     // the image column waiting in the block's next row
    int preparedCount_ = 0;
    int preparedNext_ = 0;
    bool pairMode_ = false;
};

// Columns of the region, right to left.
class IMGO_API TiledRowComposerRightLeft : public TiledRowComposerLeftRight {
public:
    TiledRowComposerRightLeft(TiledImage* image, const Size& size, const Offset& offset, int mode);
};

// The composer of a tiled image's region in an orientation (the caller owns it);
// null for other bodies, an orientation outside 0 to 7 or a region not inside the image.
IMGO_API RowProviderInterface* newRowComposer(const ImageRep* image, const Size& size, const Offset& offset,
                                              Orientation orientation);

}  // namespace Imgo
