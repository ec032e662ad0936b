// Blitter engines for one-bit pixels (copiers, column copier, row and column splitters,
// stitchers) and OneBitScanner, which reads a one-bit row as runs of equal bits.
#pragma once

#include <cstddef>

#include "image/blitter/bit_runs.h"
#include "image/blitter/pixel_blitter.h"

class OneBitPixelCopier : public Imgo::PixelCopier {
public:
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    void fill(void* dst, int dstIndex, const void* value, int count) override;
};

// Zero bits are transparent: copy ORs the source into the destination.
class OneBitTransparentPixelCopier final : public OneBitPixelCopier {
public:
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
};

// Stride in bytes; the column is kept as its byte and bit mask.
class OneBitColumnPixelCopier final : public Imgo::PixelColumnCopier {
public:
    explicit OneBitColumnPixelCopier(int mode) : mode_(mode) {}
    void setLayout(int stride, int column) override;
    void copyColumn(void* dst, int row, const void* src, int srcIndex, int count) override;

private:
    int mode_;
    int strideBytes_ = 0;
    int columnByte_ = 0;
    unsigned char columnMask_ = 0x80;
};

class OneBitRowSplitter : public Imgo::RowSplitter {
public:
    explicit OneBitRowSplitter(int mode) : mode_(mode) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

protected:
    int mode_;
    const unsigned char* source_ = nullptr;
    int width_ = 0;
};

// Writes only the one bits; mirrored in any mode but 0, like the plain splitter.
class OneBitTransparentRowSplitter final : public OneBitRowSplitter {
public:
    using OneBitRowSplitter::OneBitRowSplitter;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;
};

// setLayout takes the tile's row length in pixels and keeps it in bytes.
class OneBitColumnRowSplitter : public Imgo::RowSplitter {
public:
    explicit OneBitColumnRowSplitter(int mode) : mode_(mode) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

protected:
    template <bool OnesOnly> void splitColumn(void* dst, int dstIndex, int srcIndex, int count);

    int mode_;
    const unsigned char* source_ = nullptr;
    int width_ = 0;
    int rowBytes_ = 0;
    int columnByte_ = 0;
    unsigned char columnMask_ = 0x80;
};

// Zero bits skip their tile rows.
class OneBitTransparentColumnRowSplitter final : public OneBitColumnRowSplitter {
public:
    using OneBitColumnRowSplitter::OneBitColumnRowSplitter;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;
};

class OneBitLeftRightRowStitcher final : public Imgo::RowStitcher {
public:
    void setStart(int tileRowBytes, int index) override;
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;

private:
    unsigned char* output_ = nullptr;
    int position_ = 0;
    std::ptrdiff_t rowOffset_ = 0;
};

class OneBitRightLeftRowStitcher final : public Imgo::RowStitcher {
public:
    void setStart(int tileRowBytes, int index) override;
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;

private:
    unsigned char* output_ = nullptr;
    int position_ = 0;  // the next output bit, moving left
    std::ptrdiff_t rowOffset_ = 0;
};

// With a block, eight tile rows of a byte's eight columns are turned at once (an 8 x 8
// bit-matrix transpose) rather than one bit per row and column.
class OneBitColumnRowStitcher final : public Imgo::ColumnStitcher {
public:
    explicit OneBitColumnRowStitcher(int mode) : mode_(mode) {}
    void setStart(int tileRowBytes, int index) override;
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;
    void setSecondary(void* row, int side) override;
    void setBlock(void* rows, std::ptrdiff_t rowBytes, int count, int side) override;

private:
    int mode_;
    unsigned char* output_ = nullptr;
    int position_ = 0;
    int rowBytes_ = 0;
    int column_ = 0;
    int columnByte_ = 0;
    unsigned char columnMask_ = 0x80;
    unsigned char* block_ = nullptr;
    std::ptrdiff_t blockRowBytes_ = 0;
    int blockCount_ = 0;
    int side_ = 1;
};

class OneBitScanner final : public Imgo::BitonalScanner {
public:
    explicit OneBitScanner(int width) : width_(width < 0 ? 0 : width) {}
    void setRow(const void* row) override;
    int runAt(int x, int& value) override;

private:
    int width_;
    Imgo::BitCursor cursor_;
    int runStart_ = 0;
    int runEnd_ = 0;
    int runValue_ = 0;
    int remaining_ = 0;
};
