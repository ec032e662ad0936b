// One-bit blitter engines, built on the bit-run functions, and the one-bit row scanner.
#include "image/blitter/one_bit_engines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using Byte = unsigned char;

inline void writeBit(Byte& target, Byte mask, int bit)
{
    target = bit ? Byte(target | mask) : Byte(target & ~mask);
}

inline void writeBitAt(Byte* row, int position, int bit)
{
    writeBit(row[position >> 3], Byte(0x80u >> (position & 7)), bit);
}

constexpr Byte reversedByte(unsigned x)
{
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        r |= ((x >> i) & 1u) << (7 - i);
    return Byte(r);
}

struct ReversalTable {
    Byte bits[256];
    constexpr ReversalTable() : bits{}
    {
        for (unsigned x = 0; x < 256; ++x)
            bits[x] = reversedByte(x);
    }
};

constexpr ReversalTable kReversed;

// Eight row bits from bit q, the first in the most significant place; reads only the bytes
// that hold them.
inline unsigned eightBitsAt(const Byte* row, std::ptrdiff_t q)
{
    const Byte* p = row + (q >> 3);
    const int shift = int(q & 7);
    return shift == 0 ? p[0] : (((unsigned(p[0]) << 8) | p[1]) >> (8 - shift)) & 0xFFu;
}

// Writes eight bits (first in the most significant place) at bit q of row.
inline void putEightBitsAt(Byte* row, std::ptrdiff_t q, unsigned bits)
{
    Byte* p = row + (q >> 3);
    const int shift = int(q & 7);
    if (shift == 0) {
        p[0] = Byte(bits);
        return;
    }
    const unsigned keep = 0xFFu << (8 - shift);
    p[0] = Byte((p[0] & keep) | (bits >> shift));
    p[1] = Byte((p[1] & ~keep) | ((bits << (8 - shift)) & 0xFFu));
}

// Source bits k to k + 7 of a run of count bits from first, in run order: read forward, or
// (mirrored, run bit k being source bit first + count - 1 - k) read as a byte and reversed.
template <bool Mirrored> inline unsigned runByte(const Byte* src, std::ptrdiff_t first, int count, int k)
{
    if constexpr (Mirrored)
        return kReversed.bits[eightBitsAt(src, first + count - 8 - k)];
    else
        return eightBitsAt(src, first + k);
}

template <bool Mirrored> inline int runBit(const Byte* src, std::ptrdiff_t first, int count, int k)
{
    return Imgo::bitAt(src, int(Mirrored ? first + count - 1 - k : first + k));
}

// Writes run bit k of src into the column bit of row k (rows `stride` bytes apart), eight
// rows per source byte; OnesOnly writes the ones and leaves rows of zeros alone.
template <bool Mirrored, bool OnesOnly>
void columnFromRun(Byte* out, std::ptrdiff_t stride, Byte mask, const Byte* src, std::ptrdiff_t first, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const unsigned bits = runByte<Mirrored>(src, first, count, k);
        Byte* o = out + std::ptrdiff_t(k) * stride;
        for (int j = 0; j < 8; ++j) {
            const Byte set = Byte(mask & (0u - ((bits >> (7 - j)) & 1u)));
            Byte& target = o[std::ptrdiff_t(j) * stride];
            target = OnesOnly ? Byte(target | set) : Byte((target & ~mask) | set);
        }
    }
    for (; k < count; ++k) {
        const Byte set = Byte(mask & (0u - unsigned(runBit<Mirrored>(src, first, count, k))));
        Byte& target = out[std::ptrdiff_t(k) * stride];
        target = OnesOnly ? Byte(target | set) : Byte((target & ~mask) | set);
    }
}

}  // namespace

// ---- copiers ----

void OneBitPixelCopier::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    Imgo::copyBits(dst, dstIndex, src, srcIndex, count);
}

void OneBitPixelCopier::fill(void* dst, int dstIndex, const void* value, int count)
{
    Imgo::setBits(dst, static_cast<const Byte*>(value)[0], dstIndex, count);
}

void OneBitTransparentPixelCopier::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    Imgo::orBitRuns(src, srcIndex, dst, dstIndex, count);
}

void OneBitColumnPixelCopier::setLayout(int stride, int column)
{
    strideBytes_ = stride;
    columnByte_ = column >> 3;
    columnMask_ = Byte(0x80u >> (column & 7));
}

void OneBitColumnPixelCopier::copyColumn(void* dst, int row, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    const Byte* in = static_cast<const Byte*>(src);
    Byte* out = static_cast<Byte*>(dst) + std::ptrdiff_t(row) * strideBytes_ + columnByte_;
    if (mode_ == 2)
        columnFromRun<false, false>(out, strideBytes_, columnMask_, in, srcIndex, count);
    else
        columnFromRun<true, false>(out, strideBytes_, columnMask_, in, srcIndex, count);
}

// ---- row splitters ----

void OneBitRowSplitter::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

void OneBitRowSplitter::setLayout(int, int)
{
}

void OneBitRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    // Mirrored: destination bit dstIndex + k takes source bit W - 1 - srcIndex - k.
    if (mode_ == 0)
        Imgo::copyBits(dst, dstIndex, source_, srcIndex, count);
    else
        Imgo::copyBitsReversed(dst, dstIndex, source_, width_ - srcIndex - count, count);
}

void OneBitTransparentRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (mode_ == 0)
        Imgo::orBitRuns(source_, srcIndex, dst, dstIndex, count);
    else
        Imgo::orBitsReversed(dst, dstIndex, source_, width_ - srcIndex - count, count);
}

// ---- column splitters ----

void OneBitColumnRowSplitter::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

void OneBitColumnRowSplitter::setLayout(int stride, int column)
{
    rowBytes_ = (stride + 7) / 8;
    columnByte_ = column >> 3;
    columnMask_ = Byte(0x80u >> (column & 7));
}

template <bool OnesOnly>
void OneBitColumnRowSplitter::splitColumn(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * rowBytes_ + columnByte_;
    // Mode 2 reads source bits srcIndex + k, mode 3 bits W - 1 - srcIndex - k: the run of
    // count bits ending at W - 1 - srcIndex, mirrored.
    if (mode_ == 2)
        columnFromRun<false, OnesOnly>(out, rowBytes_, columnMask_, source_, srcIndex, count);
    else
        columnFromRun<true, OnesOnly>(out, rowBytes_, columnMask_, source_, std::ptrdiff_t(width_) - srcIndex - count,
                                      count);
}

void OneBitColumnRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    splitColumn<false>(dst, dstIndex, srcIndex, count);
}

void OneBitTransparentColumnRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    splitColumn<true>(dst, dstIndex, srcIndex, count);
}

// ---- stitchers ----

void OneBitLeftRightRowStitcher::setStart(int tileRowBytes, int index)
{
    rowOffset_ = std::ptrdiff_t(tileRowBytes) * index;
}

void OneBitLeftRightRowStitcher::setDestination(void* row, int position, int)
{
    output_ = static_cast<Byte*>(row);
    position_ = position;
}

void OneBitLeftRightRowStitcher::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    Imgo::copyBits(output_, position_, static_cast<const Byte*>(tile) + rowOffset_, offset, count);
    position_ += count;
}

void OneBitRightLeftRowStitcher::setStart(int tileRowBytes, int index)
{
    rowOffset_ = std::ptrdiff_t(tileRowBytes) * index;
}

void OneBitRightLeftRowStitcher::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = position + count - 1;
}

void OneBitRightLeftRowStitcher::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    // Tile bit offset + m lands on output bit position - m.
    Imgo::copyBitsReversed(output_, position_ - count + 1, static_cast<const Byte*>(tile) + rowOffset_, offset,
                           count);
    position_ -= count;
}

void OneBitColumnRowStitcher::setStart(int tileRowBytes, int index)
{
    rowBytes_ = tileRowBytes;
    column_ = index;
    columnByte_ = index >> 3;
    columnMask_ = Byte(0x80u >> (index & 7));
}

void OneBitColumnRowStitcher::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = mode_ == 2 ? position : position + count - 1;
    block_ = nullptr;
    blockCount_ = 0;
}

void OneBitColumnRowStitcher::setSecondary(void* row, int side)
{
    setBlock(row, 0, 1, side);
}

void OneBitColumnRowStitcher::setBlock(void* rows, std::ptrdiff_t rowBytes, int count, int side)
{
    block_ = static_cast<Byte*>(rows);
    blockRowBytes_ = rowBytes;
    blockCount_ = rows == nullptr ? 0 : std::max(0, std::min(count, kMaxBlock));
    side_ = side;
}

namespace {

// Column bits of eight tile rows from row k, the first in the most significant place.
inline unsigned columnByteAt(const Byte* in, std::ptrdiff_t rowBytes, Byte mask, int k)
{
    unsigned bits = 0;
    for (int j = 0; j < 8; ++j)
        bits = (bits << 1) | unsigned((in[std::ptrdiff_t(k + j) * rowBytes] & mask) != 0);
    return bits;
}

// Tile row k's column bit goes to output bit position + k (or position - k, Mirrored).
template <bool Mirrored>
void stitchColumn(Byte* output, int position, const Byte* in, std::ptrdiff_t rowBytes, Byte mask, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const unsigned bits = columnByteAt(in, rowBytes, mask, k);
        if constexpr (Mirrored)
            putEightBitsAt(output, std::ptrdiff_t(position) - k - 7, kReversed.bits[bits]);
        else
            putEightBitsAt(output, std::ptrdiff_t(position) + k, bits);
    }
    for (; k < count; ++k)
        writeBitAt(output, Mirrored ? position - k : position + k, (in[std::ptrdiff_t(k) * rowBytes] & mask) != 0);
}

// The 8 x 8 bit matrix whose row r is byte 7 - r of x (the first row in the most
// significant byte, its first column in the byte's most significant bit), transposed:
// byte 7 - c of the result is column c, its first row in the most significant bit.
inline std::uint64_t transposeBits8x8(std::uint64_t x)
{
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Tile columns [first, first + columns) of count tile rows from in (tile row 0 of the
// run), column first + j into outs[j]: row k's bit to output bit position + k (or
// position - k, Mirrored). Eight rows of each byte the columns touch are turned at once.
template <bool Mirrored>
void stitchColumns(Byte* const* outs, int first, int columns, const Byte* in, std::ptrdiff_t rowBytes,
                   int position, int count)
{
    const int firstByte = first >> 3;
    const int lastByte = (first + columns - 1) >> 3;
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const Byte* rows = in + std::ptrdiff_t(k) * rowBytes;
        const std::ptrdiff_t at = Mirrored ? std::ptrdiff_t(position) - k - 7 : std::ptrdiff_t(position) + k;
        for (int b = firstByte; b <= lastByte; ++b) {
            std::uint64_t x = 0;
            for (int r = 0; r < 8; ++r)
                x = (x << 8) | rows[std::ptrdiff_t(r) * rowBytes + b];
            x = transposeBits8x8(x);
            const int c0 = std::max(first, b * 8);
            const int c1 = std::min(first + columns, b * 8 + 8);
            for (int c = c0; c < c1; ++c) {
                const unsigned bits = unsigned(x >> (56 - 8 * (c - b * 8))) & 0xFFu;
                putEightBitsAt(outs[c - first], at, Mirrored ? kReversed.bits[bits] : bits);
            }
        }
    }
    for (; k < count; ++k) {
        const Byte* row = in + std::ptrdiff_t(k) * rowBytes;
        const int q = Mirrored ? position - k : position + k;
        for (int j = 0; j < columns; ++j)
            writeBitAt(outs[j], q, (row[(first + j) >> 3] >> (7 - ((first + j) & 7))) & 1);
    }
}

}  // namespace

void OneBitColumnRowStitcher::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    const Byte* rows = static_cast<const Byte*>(tile) + std::ptrdiff_t(offset) * rowBytes_;
    if (blockCount_ == 0) {
        const Byte* in = rows + columnByte_;
        if (mode_ == 2)
            stitchColumn<false>(output_, position_, in, rowBytes_, columnMask_, count);
        else
            stitchColumn<true>(output_, position_, in, rowBytes_, columnMask_, count);
    } else {
        // The output row of each tile column of the block, leftmost column first.
        Byte* outs[kMaxBlock + 1];
        const int columns = blockCount_ + 1;
        const int first = side_ >= 1 ? column_ : column_ - blockCount_;
        for (int j = 0; j < columns; ++j) {
            const int away = first + j > column_ ? first + j - column_ : column_ - (first + j);
            outs[j] = away == 0 ? output_ : block_ + std::ptrdiff_t(away - 1) * blockRowBytes_;
        }
        if (mode_ == 2)
            stitchColumns<false>(outs, first, columns, rows, rowBytes_, position_, count);
        else
            stitchColumns<true>(outs, first, columns, rows, rowBytes_, position_, count);
    }
    position_ += mode_ == 2 ? count : -count;
}

// ---- scanner ----

void OneBitScanner::setRow(const void* row)
{
    cursor_.byte = static_cast<const Byte*>(row);
    cursor_.bit = 0;
    runStart_ = 0;
    runEnd_ = 0;
    runValue_ = 0;
    remaining_ = width_;
}

int OneBitScanner::runAt(int x, int& value)
{
    while (runEnd_ <= x && remaining_ > 0) {
        int bit = 0;
        const int length = Imgo::nextBitRun(cursor_, bit, remaining_);
        runStart_ = runEnd_;
        runEnd_ += length;
        remaining_ -= length;
        runValue_ = bit;
    }
    if (x < runStart_)
        return 0;
    value = runValue_;
    return runEnd_ - x;
}
