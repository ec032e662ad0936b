// Nearest-neighbour scaling: every output pixel copies one input pixel chosen by
// rounding; one-bit images shrink so that any set pixel of a window wins, which keeps
// thin lines. RowPixel does the horizontal work of a row for one pixel depth.
#pragma once

#include <memory>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "transform/resample_buffers.h"

namespace Imgo {

class PixelCopier;
class RowComposer;

class RowPixel {
public:
    virtual ~RowPixel();
    // Builds the table: the source pixel of every output pixel, or, when the output is at
    // least twice as wide (expanding), the run length of every source pixel.
    virtual void init(int inputWidth, int outputWidth);
    virtual void setRows(void const* source, void* destination);
    virtual void copyPixel(int sourceIndex, int destinationIndex) = 0;
    virtual void scaleRow() = 0;

    // Null for an index outside 0 to 5.
    static RowPixel* construct(DataModelAttributes::BitsPerPixel index);

    bool expanding() const { return expanding_; }
    int tableSize() const { return int(table_.size()); }
    const int* table() const { return table_.data(); }

protected:
    void buildRuns();

    int inputWidth_ = 0;
    int outputWidth_ = 0;
    bool expanding_ = false;
    TypedArray<int> table_;
    double ratio_ = 1.0;
    const unsigned char* source_ = nullptr;
    unsigned char* destination_ = nullptr;
};

// One-bit rows: shrinking samples each output pixel through a mask of its source pixel's
// neighbours (pairs, or triples below half width); expanding writes runs of set pixels.
class RowPixelOne : public RowPixel {
public:
    ~RowPixelOne() override;
    void init(int inputWidth, int outputWidth) override;
    // Also clears the output row, which the rows are ORed into.
    void setRows(void const* source, void* destination) override;
    void copyPixel(int sourceIndex, int destinationIndex) override;
    void scaleRow() override;

    // The mask of each source bit position; null when expanding.
    const unsigned char* masks() const { return masks_; }

    static const unsigned char kPairMasks[8];
    static const unsigned char kTripleMasks[8];

private:
    std::unique_ptr<PixelCopier> copier_;
    const unsigned char* masks_ = nullptr;
    bool usesCopier_ = false;
    // Output position of each source pixel's run (inputWidth + 1 entries) when expanding.
    TypedArray<int> runStart_;
};

// Byte-aligned pixels of `Bytes` bytes.
template <int Bytes>
class RowPixelBytes : public RowPixel {
public:
    void copyPixel(int sourceIndex, int destinationIndex) override;
    void scaleRow() override;
};

class RowPixelEight : public RowPixelBytes<1> {};
class RowPixelSixteen : public RowPixelBytes<2> {};
class RowPixelThirtyTwo : public RowPixelBytes<4> {};
class RowPixelSixtyFour : public RowPixelBytes<8> {};
class RowPixelOneTwentyEight : public RowPixelBytes<16> {};

class Scale : public ImageFilter {
public:
    // Takes the input over. An output side below 1 leaves the filter invalid.
    Scale(RowProviderInterface* input, Size const& output);
    ~Scale() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override { return outputHeight_ - outputRow_; }
    bool isValid() const override;

    // The input row output row j is taken from (the last one merged when merging).
    int sourceRow(int j) const;
    int mergeStep() const { return mergeStep_; }
    bool mergesRows() const { return mergesRows_; }
    const RowPixel* rowScaler() const { return rowScaler_.get(); }

private:
    struct RowMap {
        int inputHeight;
        int outputHeight;
        double ratio;
    };

    void readRow();
    void skipRow();
    void mergeRow(DataBuffer& out, int s);

    DataBuffer inputRow_;
    std::unique_ptr<RowPixel> rowScaler_;
    // The input when it can pass over rows without producing them.
    RowComposer* composer_ = nullptr;
    RowMap rowMap_ = {0, 0, 1.0};
    int lastRowRead_ = -1;
    int outputRow_ = 0;
    int outputHeight_ = 0;
    int mergeStep_ = 0;
    bool connected_ = false;
    bool scalesRows_ = false;
    bool mergesRows_ = false;
    bool emptyInput_ = false;
};

}  // namespace Imgo
