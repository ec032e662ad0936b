// One-bit blitter engines, built on the bit-run functions, and the one-bit row scanner.
#include "image/blitter/one_bit_engines.h"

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
    for (int k = 0; k < count; ++k) {
        const int from = mode_ == 2 ? srcIndex + k : srcIndex + count - 1 - k;
        writeBit(out[std::ptrdiff_t(k) * strideBytes_], columnMask_, Imgo::bitAt(in, from));
    }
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
    const int first = mode_ == 2 ? srcIndex : width_ - 1 - srcIndex;
    const int step = mode_ == 2 ? 1 : -1;
    for (int k = 0; k < count; ++k) {
        const int bit = Imgo::bitAt(source_, first + step * k);
        Byte& target = out[std::ptrdiff_t(k) * rowBytes_];
        if constexpr (OnesOnly) {
            if (bit)
                target = Byte(target | columnMask_);
        } else {
            writeBit(target, columnMask_, bit);
        }
    }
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
    columnByte_ = index >> 3;
    columnMask_ = Byte(0x80u >> (index & 7));
}

void OneBitColumnRowStitcher::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = mode_ == 2 ? position : position + count - 1;
}

void OneBitColumnRowStitcher::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    const Byte* in = static_cast<const Byte*>(tile) + std::ptrdiff_t(offset) * rowBytes_ + columnByte_;
    const int step = mode_ == 2 ? 1 : -1;
    for (int k = 0; k < count; ++k)
        writeBitAt(output_, position_ + step * k, (in[std::ptrdiff_t(k) * rowBytes_] & columnMask_) != 0);
    position_ += step * count;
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
