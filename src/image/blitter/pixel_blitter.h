// The pixel blitter's engine interfaces (copiers, column copiers, splitters, stitchers,
// shearers, the bitonal scanner) with their factories, and the pixel run copy and fill functions.
#pragma once

#include <cstddef>

#include <cstdint>

#include "image/data_model.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Engines are chosen once per transfer by a factory from the BitsPerPixel index (0 to 5),
// a mode and, for transparent transfers, a key pixel; their loops then run over raw memory.
// Positions and counts are in pixels (bits for one-bit rows, where pixel 0 is the most
// significant bit of byte 0). Engines check nothing: positions, counts and buffers are the
// caller's to keep inside the rows and tiles they address; a count below 1 does nothing.
// Every factory result belongs to the caller.
//
// Modes of splitters, stitchers and column copiers: 0 row left to right, 1 row mirrored,
// 2 columns with the first pixel at the top, 3 columns mirrored (first pixel at the bottom).

class IMGO_API PixelCopier {
public:
    virtual ~PixelCopier();
    // Copies count pixels from src pixel srcIndex to dst pixel dstIndex. Overlapping ranges
    // behave as if the source were read before anything is written.
    virtual void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) = 0;
    // Writes the pixel held in the leading bytes of value into count pixels from dstIndex.
    virtual void fill(void* dst, int dstIndex, const void* value, int count) = 0;

    // Plain or transparent copier of a storage size; null for an index outside 0 to 5.
    // Transparent copiers leave the destination where the source pixel is transparent:
    // one bit: zero bits; 8 bits: byte 0 of a key of PixelType 1, 7 or 8, else 0;
    // 32 bits with a key of PixelType 9: alpha byte 0; otherwise the key's leading bytes.
    static PixelCopier* construct(DataModelAttributes::BitsPerPixel size, bool transparent,
                                  const ImagePixel* key);
    // RGBA blender with a constant opacity (clamped to 0 to 255); with transparent, source
    // pixels with alpha 0 are skipped. The key is not used.
    static PixelCopier* constructBlender(int opacity, bool transparent, const ImagePixel* key);
};

class PixelColumnCopier {
public:
    virtual ~PixelColumnCopier();
    // Destination row distance (pixels for byte-aligned sizes, bytes for one-bit) and column.
    virtual void setLayout(int stride, int column) = 0;
    // Writes count source pixels from srcIndex down the column from row: in mode 2 in source
    // order, in every other mode reversed (the last source pixel lands at row).
    virtual void copyColumn(void* dst, int row, const void* src, int srcIndex, int count) = 0;

    static PixelColumnCopier* construct(DataModelAttributes::BitsPerPixel size, int mode);
};

class RowSplitter {
public:
    virtual ~RowSplitter();
    virtual void setSource(const void* row, int width) = 0;
    // Column splitters: the tile's row length in pixels and the destination column.
    virtual void setLayout(int stride, int column) = 0;
    // Writes count source pixels into a tile row (modes 0, 1) or column (modes 2, 3, dstIndex
    // being the first tile row). srcIndex counts along the source in destination order, so
    // consecutive calls over several tiles split the row as a whole, mirrored or not.
    virtual void split(void* dst, int dstIndex, int srcIndex, int count) = 0;

    // Modes 2 and 3 give column splitters, other modes row splitters (mirrored unless 0).
    // Transparent splitters skip source pixels equal to the key's leading bytes of the
    // storage width (8 bits: byte 0 whatever its type; one bit: zero bits; 32 bits with a key
    // of PixelType 9: pixels whose alpha byte is 0). Null for an index outside 0 to 5.
    static RowSplitter* construct(DataModelAttributes::BitsPerPixel size, int mode, bool transparent,
                                  const ImagePixel* key);
    // RGBA blending row splitter (mode 0, or mirrored for modes other than 0, 2 and 3);
    // null for the column modes 2 and 3, which have no blending form.
    static RowSplitter* constructBlender(int mode, int opacity, bool transparent, const ImagePixel* key);
};

class ColumnSplitter : public RowSplitter {
public:
    ~ColumnSplitter() override;
    // A second source row written in the same pass into the next column (side >= 1) or the
    // previous one (side < 1), with the same source index; setSource clears it.
    virtual void setSecondary(const void* row, int side) = 0;
};

class RowStitcher {
public:
    virtual ~RowStitcher();
    // Row stitchers read tile row index (from tile pixel tileRowBytes / bytes per pixel x
    // index); column stitchers read tile column index with rows of tileRowBytes.
    virtual void setStart(int tileRowBytes, int index) = 0;
    // The output row, the output position of the first pixel this tile contributes and the
    // number of pixels it contributes (the reversing modes start at the far end).
    virtual void setDestination(void* row, int position, int count) = 0;
    // Appends count tile pixels, from pixel offset of the tile row or from row offset of the
    // tile column, moving right (modes 0, 2) or left (modes 1, 3).
    virtual void stitch(const void* tile, int offset, int count) = 0;

    // Mode 0 left to right, 1 right to left, 2 and 3 column stitchers; null otherwise.
    static RowStitcher* construct(DataModelAttributes::BitsPerPixel size, int mode);
};

class ColumnStitcher : public RowStitcher {
public:
    ~ColumnStitcher() override;
    // A second output row filled in the same pass from the next tile column (side >= 1) or
    // the previous one (side < 1); setDestination clears it.
    virtual void setSecondary(void* row, int side) = 0;
    // A small transposed band filled in the same pass: output row k (from 0) at
    // rows + k x rowBytes takes the tile column k + 1 away from the start column, on the
    // side setSecondary names. setDestination clears it; count is at most kMaxBlock.
    virtual void setBlock(void* rows, std::ptrdiff_t rowBytes, int count, int side) = 0;
    static constexpr int kMaxBlock = 63;
    // The columns worth gathering per pass for a pixel size: a cache line of them (for one
    // bit, 0 bytes, as many as a block holds: eight bytes of every tile row).
    static int blockColumns(int bytesPerPixel)
    {
        return bytesPerPixel < 1 ? kMaxBlock + 1 : bytesPerPixel >= 32 ? 2 : 64 / bytesPerPixel;
    }
};

class RowShearer {
public:
    virtual ~RowShearer();
    // Shifts a row by a fraction of a pixel: dst[i] = src[i] - T[src[i]] + T[src[i + 1]],
    // from the last pixel down, so dst may be src itself or src shifted right.
    virtual void shearRow(void* dst, const void* src, const unsigned char* table) = 0;
    // One output row of a vertical shear: column x takes pixel x of rows[rowIndex[x]] and the
    // table at tables + 256 x x; carry holds one pixel per column and persists between calls.
    virtual void shearRows(void* dst, const void* const* rows, const int* rowIndex,
                           const unsigned char* tables, void* carry) = 0;
    // Working memory for the caller, returned through release.
    virtual void* allocate(int bytes) = 0;
    virtual void release(void* block) = 0;

    // Index 1: 8-bit shearer for rows of width pixels; index 3: 32-bit shearer whose width is
    // the row length in bytes. Null for every other index. The flag selects nothing.
    static RowShearer* construct(DataModelAttributes::BitsPerPixel size, int width, bool lowThreshold);
};

class BitonalScanner {
public:
    virtual ~BitonalScanner();
    virtual void setRow(const void* row) = 0;
    // Length of the run of equal bits from pixel x to the end of its run, with the bit in
    // value; 0 (value untouched) when x lies before the current run, 0 or less at or past the
    // row's end. Queries within a row go from left to right.
    virtual int runAt(int x, int& value) = 0;

    static BitonalScanner* construct(int width);
};

// Run functions: counts are pixels, runs below one pixel do nothing, overlapping ranges
// copy as if the source were read first.
void copyBytes(void* dst, const void* src, int bytes);
void copyPixels1(void* dst, const void* src, int count);
void copyPixels16(void* dst, const void* src, int count);
void copyPixels32(void* dst, const void* src, int count);
void copyPixels64(void* dst, const void* src, int count);
void copyPixels128(void* dst, const void* src, int count);
void fillPixels8(void* dst, std::uint8_t value, int count);
void fillPixels16(void* dst, std::uint16_t value, int count);
void fillPixels32(void* dst, std::uint32_t value, int count);
void fillPixels64(void* dst, std::uint64_t value, int count);
void fillPixels128(void* dst, const void* value, int count);

}  // namespace Imgo
