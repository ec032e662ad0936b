// Decomposers: writing the rows of a provider into a region of a tiled image, as
// image rows (top down or bottom up, plain, mirrored, keyed or blended) or as image
// columns, one band of tiles at a time through job-manager grants; and the span
// splitters ClippedDraw and ClippedColumnDraw.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "image/blitter/pixel_blitter.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "image/tile_bands.h"
#include "runtime/bounding_box.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/job_manager.h"

namespace Imgo {

class ProgressCallbackInterface;
class TiledImage;

// Writes only the spans of the provider's current row through another splitter.
// Spans are taken in source pixels; for a splitter that reverses its source
// (mirrored rows, columns written bottom up) they are turned into the splitter's
// destination order. Spans are clamped to the row, so a provider cannot make the
// splitter write outside the pixels it was given.
class ClippedDraw : public RowSplitter {
public:
    // Neither the provider nor the splitter is owned.
    ClippedDraw(RowProviderInterface* provider, RowSplitter* wrapped, bool reversed);
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override { wrapped_->setLayout(stride, column); }
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

    // The spans of the current source row in destination order, and a source row given
    // with spans kept from earlier (rows written back from a spill).
    const std::vector<std::pair<int, int>>& spans() const { return spans_; }
    void setSourceWithSpans(const void* row, int width, const std::vector<std::pair<int, int>>& spans);

private:
    void nextSpan();

    int start_ = 0;  // the current span
    int count_ = 0;
    RowProviderInterface* provider_;
    RowSplitter* wrapped_;
    bool haveSpan_ = false;
    bool reversed_;
    std::vector<std::pair<int, int>> spans_;
    std::size_t next_ = 0;
};

// The same around a column splitter.
class ClippedColumnDraw final : public ClippedDraw {
public:
    using ClippedDraw::ClippedDraw;
};

// What every decomposer shares: the provider (owned), the region and its band layout,
// the splitter, the grant of the band being filled, progress through the session's
// callback and registration with the job manager from construction to destruction.
// The region must lie inside the image (callers clip); the image must outlive it.
class IMGO_API TiledImageDecomposer : public Job, public HeapOperators {
public:
    ~TiledImageDecomposer() override;
    int pageBytes() override { return pageBytes_; }
    std::pair<int, int> readAheadShape() override { return {layout_.bands, layout_.tilesPerBand}; }
    bool isReversed() override { return reversed_; }
    int position(int& current, int& total) override
    {
        current = position_;
        total = rowsTotal_;
        return total;
    }
    // Writes every row of the provider band by band (chunk by chunk when the grant
    // holds less than a band), then leaves the job manager, which reports a failed
    // write-behind here.
    void run();

    const BandLayout& layout() const { return layout_; }
    bool clipped() const { return wrapped_ != nullptr; }

protected:
    // alongRow: provider rows become image rows, else image columns.
    TiledImageDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin, bool alongRow,
                         bool reversed);
    // Takes the splitter (null: ImageException), wrapping it when the provider has spans.
    void useSplitter(RowSplitter* splitter, bool sourceReversed);

    bool moreRows() { return rowsFetched_ < rowsTotal_ && provider_->rowsRemaining() > 0; }
    // False when the callback asked to stop (the continue flag is then cleared).
    bool checkProgress();
    void fetch(DataBuffer& row);
    Job::Grant* hold();
    void drop();
    void readTiles(int first, int count);
    void storeTiles(int first, int count);
    // Splits the splitter's source into tiles [first, first + count) of the band, slot 0
    // holding tile first; byteOffset selects the tile row.
    void splitTiles(int first, int count, std::size_t byteOffset);
    void startRun();
    void finishRun();
    // One band from the grant, which holds the whole band.
    virtual void fillBand() = 0;
    // One band through a grant that holds only part of it: the band's provider rows go
    // to the spill once, then every chunk of tiles is read, written from the spilled
    // rows and stored, so each tile is read and stored once.
    void fillBandThroughSpill();
    bool bandsLeft() const
    {
        return continue_ && (reversed_ ? currentBand_ >= layout_.firstBand
                                       : currentBand_ < layout_.firstBand + layout_.bands);
    }

    std::unique_ptr<RowProviderInterface> provider_;  // first, so it goes last
    TiledImage* image_;
    BoundingBox region_;
    int rowsTotal_;
    int rowsFetched_ = 0;
    int position_;
    RowSplitter* splitter_ = nullptr;  // in use: the splitter or a clipped draw around it
    RowSplitter* wrapped_ = nullptr;   // the splitter a clipped draw wraps
    int pageBytes_;
    int rowWidth_;  // pixels of a provider row
    int bytesPerTileRow_;
    BandLayout layout_;
    int currentBand_;
    int within_;
    int progressStep_ = 1;
    int progressCounter_ = 0;
    ProgressCallbackInterface* progress_ = nullptr;
    bool reversed_;
    bool alongRow_;
    bool held_ = false;
    bool continue_ = true;
    bool sourceReversed_ = false;
    bool writesEveryPixel_ = false;  // a plain splitter: no key, no blend, no spans
    std::vector<char> unfilled_;
    Job::Grant* bandGrant_ = nullptr;
    TileBandReader reader_;
    DataBuffer row_;
    DataBuffer second_;
    BandSpill spill_;
    DataBuffer spillRow_;
    std::vector<int> spilled_;                                  // rows within the band, in fetch order
    std::vector<std::vector<std::pair<int, int>>> keptSpans_;  // per row within the band
};

// Provider rows become image rows, top to bottom; mirror 1 writes each right to left.
class IMGO_API TiledImageTopDownRowDecomposer : public TiledImageDecomposer {
public:
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin, int mirror,
                                   bool transparent, const ImagePixel* key);
    // Blends the provider's RGBA rows into an RGB image with a constant opacity.
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin, int mirror,
                                   int opacity, bool transparent, const ImagePixel* key);

protected:
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin, int mirror,
                                   bool transparent, const ImagePixel* key, bool reversed);
    void fillBand() override;
};

// Provider rows become image rows, bottom to top.
class IMGO_API TiledImageBottomUpRowDecomposer : public TiledImageTopDownRowDecomposer {
public:
    TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin,
                                    int mirror, bool transparent, const ImagePixel* key);
};

// Provider rows become image columns, left to right: first pixel at the region's top
// (mode 2) or bottom (mode 3). The region is the provider's height wide and its width
// high. Plain splitters of 8 bits and more write two columns per pass (pair mode).
class IMGO_API TiledImageLeftRightColumnDecomposer : public TiledImageDecomposer {
public:
    TiledImageLeftRightColumnDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin,
                                        int mode, bool transparent, const ImagePixel* key);
    bool pairMode() const { return pairMode_; }

protected:
    TiledImageLeftRightColumnDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin,
                                        int mode, bool transparent, const ImagePixel* key, bool reversed);
    void fillBand() override;
    bool canPair() const;

    ColumnSplitter* columnSplitter_ = nullptr;
    bool pairMode_ = false;
};

// Provider rows become image columns, right to left.
class IMGO_API TiledImageRightLeftColumnDecomposer : public TiledImageLeftRightColumnDecomposer {
public:
    TiledImageRightLeftColumnDecomposer(TiledImage* image, RowProviderInterface* provider, const Offset& origin,
                                        int mode, bool transparent, const ImagePixel* key);
};

}  // namespace Imgo
