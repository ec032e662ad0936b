// The byte-aligned blitter engines: copies, fills, column copies, splits and stitches for
// pixels of 1, 2, 4, 8 and 16 bytes, instantiated once per width.
#include "image/blitter/byte_aligned_engines.h"

#include <cstring>

namespace Imgo::Blit {

namespace {

Byte* pixelAt(void* row, std::ptrdiff_t index, int bytesPerPixel)
{
    return static_cast<Byte*>(row) + index * bytesPerPixel;
}

const Byte* pixelAt(const void* row, std::ptrdiff_t index, int bytesPerPixel)
{
    return static_cast<const Byte*>(row) + index * bytesPerPixel;
}

// Side of the second column: the next one for side >= 1, else the previous one.
int neighbour(int side) { return side >= 1 ? 1 : -1; }

}  // namespace

// ---- copiers ----

template <int B>
void BytePixelCopier<B>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    std::memmove(pixelAt(dst, dstIndex, B), pixelAt(src, srcIndex, B), bytesOf(count, B));
}

template <int B>
void BytePixelCopier<B>::fill(void* dst, int dstIndex, const void* value, int count)
{
    if (count < 1)
        return;
    fillRun<B>(pixelAt(dst, dstIndex, B), static_cast<const Byte*>(value), count);
}

template <int B, class Skip>
void ByteTransparentPixelCopier<B, Skip>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    keyedCopy<B>(pixelAt(dst, dstIndex, B), pixelAt(src, srcIndex, B), count, skip_);
}

// ---- column copier ----

template <int B>
void ByteColumnPixelCopier<B>::setLayout(int stride, int column)
{
    stride_ = stride;
    column_ = column;
}

template <int B>
void ByteColumnPixelCopier<B>::copyColumn(void* dst, int row, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    Byte* out = pixelAt(dst, std::ptrdiff_t(row) * stride_ + column_, B);
    if (mode_ == 2)
        scatterRun<B>(out, step, pixelAt(src, srcIndex, B), B, count);
    else
        scatterRun<B>(out, step, pixelAt(src, std::ptrdiff_t(srcIndex) + count - 1, B), -B, count);
}

// ---- row splitters ----

template <int B>
void ByteRowSplitter<B>::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

template <int B>
void ByteRowSplitter<B>::setLayout(int, int)
{
}

template <int B>
void ByteRowSplitter<B>::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = pixelAt(dst, dstIndex, B);
    if (mode_ == 0)
        std::memmove(out, pixelAt(source_, srcIndex, B), bytesOf(count, B));
    else
        reverseCopyRun<B>(out, pixelAt(source_, std::ptrdiff_t(width_) - 1 - srcIndex, B), count);
}

template <int B, class Skip>
void ByteTransparentRowSplitter<B, Skip>::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = pixelAt(dst, dstIndex, B);
    if (this->mode_ == 0)
        keyedCopy<B>(out, pixelAt(this->source_, srcIndex, B), count, skip_);
    else
        reverseKeyedCopyRun<B>(out, pixelAt(this->source_, std::ptrdiff_t(this->width_) - 1 - srcIndex, B), count,
                               skip_);
}

// ---- column splitters ----

template <int B>
void ByteColumnRowSplitter<B>::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
    secondary_ = nullptr;
}

template <int B>
void ByteColumnRowSplitter<B>::setLayout(int stride, int column)
{
    stride_ = stride;
    column_ = column;
}

template <int B>
void ByteColumnRowSplitter<B>::setSecondary(const void* row, int side)
{
    secondary_ = static_cast<const Byte*>(row);
    side_ = side;
}

template <int B>
void ByteColumnRowSplitter<B>::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    Byte* out = pixelAt(dst, std::ptrdiff_t(dstIndex) * stride_ + column_, B);
    // Mode 2 reads the source forward from srcIndex, mode 3 backward from W - 1 - srcIndex.
    const std::ptrdiff_t first = mode_ == 2 ? srcIndex : std::ptrdiff_t(width_) - 1 - srcIndex;
    const std::ptrdiff_t srcStep = mode_ == 2 ? B : -B;
    if (secondary_ == nullptr) {
        scatterRun<B>(out, step, pixelAt(source_, first, B), srcStep, count);
    } else {
        scatterPairRun<B>(out, out + neighbour(side_) * B, step, pixelAt(source_, first, B),
                          pixelAt(secondary_, first, B), srcStep, count);
    }
}

template <int B, class Skip>
void ByteTransparentColumnRowSplitter<B, Skip>::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

template <int B, class Skip>
void ByteTransparentColumnRowSplitter<B, Skip>::setLayout(int stride, int column)
{
    stride_ = stride;
    column_ = column;
}

template <int B, class Skip>
void ByteTransparentColumnRowSplitter<B, Skip>::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    Byte* out = pixelAt(dst, std::ptrdiff_t(dstIndex) * stride_ + column_, B);
    const std::ptrdiff_t first = mode_ == 2 ? srcIndex : std::ptrdiff_t(width_) - 1 - srcIndex;
    scatterKeyedRun<B>(out, step, pixelAt(source_, first, B), mode_ == 2 ? B : -B, count, skip_);
}

// ---- stitchers ----

template <int B>
void ByteLeftRightRowStitcher<B>::setStart(int tileRowBytes, int index)
{
    start_ = std::ptrdiff_t(tileRowBytes / B) * index;
}

template <int B>
void ByteLeftRightRowStitcher<B>::setDestination(void* row, int position, int)
{
    output_ = static_cast<Byte*>(row);
    position_ = position;
}

template <int B>
void ByteLeftRightRowStitcher<B>::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    std::memmove(pixelAt(output_, position_, B), pixelAt(tile, start_ + offset, B), bytesOf(count, B));
    position_ += count;
}

template <int B>
void ByteRightLeftRowStitcher<B>::setStart(int tileRowBytes, int index)
{
    start_ = std::ptrdiff_t(tileRowBytes / B) * index;
}

template <int B>
void ByteRightLeftRowStitcher<B>::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = std::ptrdiff_t(position) + count - 1;
}

template <int B>
void ByteRightLeftRowStitcher<B>::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    // Output pixels position, position - 1, ... take tile pixels offset, offset + 1, ...:
    // the same as writing the run's output span from its left end with the tile reversed.
    const std::ptrdiff_t leftmost = position_ - (count - 1);
    reverseCopyRun<B>(pixelAt(output_, leftmost, B), pixelAt(tile, start_ + offset + count - 1, B), count);
    position_ -= count;
}

template <int B>
void ByteColumnRowStitcher<B>::setStart(int tileRowBytes, int index)
{
    stride_ = tileRowBytes / B;
    column_ = index;
}

template <int B>
void ByteColumnRowStitcher<B>::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = mode_ == 2 ? position : std::ptrdiff_t(position) + count - 1;
    secondary_ = nullptr;
}

template <int B>
void ByteColumnRowStitcher<B>::setSecondary(void* row, int side)
{
    secondary_ = static_cast<Byte*>(row);
    side_ = side;
}

template <int B>
void ByteColumnRowStitcher<B>::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    const Byte* in = pixelAt(tile, std::ptrdiff_t(offset) * stride_ + column_, B);
    const std::ptrdiff_t outStep = mode_ == 2 ? B : -B;
    Byte* out = pixelAt(output_, position_, B);
    if (secondary_ == nullptr) {
        scatterRun<B>(out, outStep, in, step, count);
    } else {
        Byte* out2 = pixelAt(secondary_, position_, B);
        const Byte* in2 = in + neighbour(side_) * B;
        for (int k = 0; k < count; ++k) {
            store(out + k * outStep, load<Word<B>>(in + k * step));
            store(out2 + k * outStep, load<Word<B>>(in2 + k * step));
        }
    }
    position_ += mode_ == 2 ? count : -count;
}

#define IMGO_INSTANTIATE_BYTE_ENGINES(B)                              \
    template class BytePixelCopier<B>;                                \
    template class ByteTransparentPixelCopier<B, KeyedSkip<B>>;       \
    template class ByteColumnPixelCopier<B>;                          \
    template class ByteRowSplitter<B>;                                \
    template class ByteTransparentRowSplitter<B, KeyedSkip<B>>;       \
    template class ByteColumnRowSplitter<B>;                          \
    template class ByteTransparentColumnRowSplitter<B, KeyedSkip<B>>; \
    template class ByteLeftRightRowStitcher<B>;                       \
    template class ByteRightLeftRowStitcher<B>;                       \
    template class ByteColumnRowStitcher<B>;

IMGO_INSTANTIATE_BYTE_ENGINES(1)
IMGO_INSTANTIATE_BYTE_ENGINES(2)
IMGO_INSTANTIATE_BYTE_ENGINES(4)
IMGO_INSTANTIATE_BYTE_ENGINES(8)
IMGO_INSTANTIATE_BYTE_ENGINES(16)
#undef IMGO_INSTANTIATE_BYTE_ENGINES

template class ByteTransparentPixelCopier<4, AlphaSkip>;
template class ByteTransparentRowSplitter<4, AlphaSkip>;
template class ByteTransparentColumnRowSplitter<4, AlphaSkip>;

}  // namespace Imgo::Blit
