// The byte-aligned blitter engines: copies, fills, column copies, splits and stitches for
// pixels of 1, 2, 4, 8 and 16 bytes, instantiated once per width.
#include "image/blitter/byte_aligned_engines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace Imgo::Blit {

namespace {

// Moves runs of whole-byte pixels between image rows and tiles, along a row or down a column, in
// order or mirrored. Each method turns pixel indices into a byte address and a signed step, then
// hands the run to a kernel such as scatterRun or reverseCopyRun. Splitters keep a source row from
// setSource and get their positions with each split. Stitchers need setStart and setDestination
// first, then carry an output cursor from one stitch to the next. A count below 1 returns before
// an address is formed or a cursor moves.
Byte* pixelAt(void* row, std::ptrdiff_t index, int bytesPerPixel)
{
    // The product is formed in ptrdiff_t, so a large row * stride index does not wrap at 32 bits
    // on a 64-bit build, provided the caller widened its own factors first.
    return static_cast<Byte*>(row) + index * bytesPerPixel;
}

const Byte* pixelAt(const void* row, std::ptrdiff_t index, int bytesPerPixel)
{
    return static_cast<const Byte*>(row) + index * bytesPerPixel;
}

// Side of the second column: the next one for side >= 1, else the previous one.
int neighbour(int side) { return side >= 1 ? 1 : -1; }

// Transposes count tile rows of `columns` neighbouring tile columns (in: the leftmost
// column's first pixel, rows step bytes apart) into one output row per column: pixel k
// of column j goes to outs[j] at pixel k (Reverse: pixel -k). Each tile row is read once
// for all the columns, so a pass over a band reads every cache line of it once.
template <int B, bool Reverse>
void gatherColumns(Byte* const* outs, int columns, const Byte* in, std::ptrdiff_t step, int count)
{
    // Signed distance in bytes between successive output pixels: with B = 4 and Reverse, pixel 3
    // lands 12 bytes to the left of outs[j].
    constexpr std::ptrdiff_t outStep = Reverse ? -B : B;
    [[maybe_unused]] constexpr int kAhead = 16;
    // k is shared by both loops: with count 10 the block loop handles rows 0 to 7 and the last
    // loop rows 8 and 9. For other widths, or without SSE2, the last loop does all the rows.
    int k = 0;
#if defined(__SSE2__)
    if constexpr (B == 4) {
        // 4 x 4 blocks of pixels transposed in registers.
        for (; k + 4 <= count; k += 4) {
            // The prefetch below runs only while rows k + 16 to k + 19 are still inside the run,
            // so it asks for no row past the end.
            const Byte* r = in + std::ptrdiff_t(k) * step;
            // Every row is another 4 KiB page for a tile of 1024 pixels, where the
            // hardware does not prefetch: ask for the rows a few blocks ahead.
            if (k + kAhead + 4 <= count)
                for (int q = 0; q < 4; ++q)
                    _mm_prefetch(reinterpret_cast<const char*>(r + (kAhead + q) * step), _MM_HINT_T0);
            // Columns go in groups of four, then singly: with 6 columns, 0 to 3 pass through the
            // registers and 4 and 5 through the loop after them.
            int j = 0;
            for (; j + 4 <= columns; j += 4) {
                const Byte* p = r + j * 4;
                // The loads and stores are the unaligned kind, because p may start at any column
                // and the outputs at any pixel.
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + step));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * step));
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * step));
                // Interleaves pairs of rows: ab0 holds a0 b0 a1 b1 and ab1 holds a2 b2 a3 b3.
                const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
                const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
                // Joins the halves, so that o[q] is column j + q read downwards: o[0] is a0 b0 c0
                // d0.
                const __m128i o[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                                      _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
                for (int q = 0; q < 4; ++q) {
                    // In reverse, row k + 3 has the lowest address, so the store starts there and
                    // 0x1B turns the four lanes round. With k = 4 it covers pixels -7 to -4,
                    // holding rows 7, 6, 5, 4.
                    if constexpr (Reverse)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j + q] - std::ptrdiff_t(k + 3) * 4),
                                         _mm_shuffle_epi32(o[q], 0x1B));
                    else
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j + q] + std::ptrdiff_t(k) * 4), o[q]);
                }
            }
            for (; j < columns; ++j)
                for (int q = 0; q < 4; ++q)
                    store(outs[j] + std::ptrdiff_t(k + q) * outStep, load<Word<B>>(r + q * step + j * B));
        }
    }
#endif
    for (; k < count; ++k) {
        const Byte* r = in + std::ptrdiff_t(k) * step;
        for (int j = 0; j < columns; ++j)
            store(outs[j] + std::ptrdiff_t(k) * outStep, load<Word<B>>(r + j * B));
    }
}

}  // namespace

// ---- copiers ----

template <int B>
void BytePixelCopier<B>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    moveBytes(pixelAt(dst, dstIndex, B), pixelAt(src, srcIndex, B), bytesOf(count, B));
}

template <int B>
void BytePixelCopier<B>::fill(void* dst, int dstIndex, const void* value, int count)
{
    if (count < 1)
        return;
    fillRun<B>(pixelAt(dst, dstIndex, B), static_cast<const Byte*>(value), count);
}

// Uses the run function picked in the constructor, so a copy does not look up the CPU level again.
template <int B, class Skip>
void ByteTransparentPixelCopier<B, Skip>::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    keyedCopy<B>(run_, pixelAt(dst, dstIndex, B), pixelAt(src, srcIndex, B), count, skip_);
}

// ---- column copier ----

template <int B>
void ByteColumnPixelCopier<B>::setLayout(int stride, int column)
{
    // The stride is in pixels, not bytes; copyColumn multiplies it by B.
    stride_ = stride;
    column_ = column;
}

// Run pixel k goes to tile row row + k at column_. With B = 4, stride 256, column 5 and row 2, the
// first pixel is number 517, at byte 2068, and each next one is 1024 bytes further on.
template <int B>
void ByteColumnPixelCopier<B>::copyColumn(void* dst, int row, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    Byte* out = pixelAt(dst, std::ptrdiff_t(row) * stride_ + column_, B);
    // The mirrored case turns the run itself round and needs no row width: srcIndex 10 with count
    // 4 reads pixels 13, 12, 11, 10.
    if (mode_ == 2)
        scatterRun<B>(out, step, pixelAt(src, srcIndex, B), B, count);
    else
        scatterRun<B>(out, step, pixelAt(src, std::ptrdiff_t(srcIndex) + count - 1, B), -B, count);
}

// ---- row splitters ----

template <int B>
void ByteRowSplitter<B>::setSource(const void* row, int width)
{
    // Only the pointer is kept, so the row must stay valid until the last split that reads it.
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

// Nothing to store: split finds its destination from dstIndex alone.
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
    // Mirroring is about the whole source row, not the run: with width 100, srcIndex 10 and count
    // 3, source pixels 89, 88, 87 go to dstIndex, dstIndex + 1, dstIndex + 2.
    if (mode_ == 0)
        moveBytes(out, pixelAt(source_, srcIndex, B), bytesOf(count, B));
    else
        reverseCopyRun<B>(out, pixelAt(source_, std::ptrdiff_t(width_) - 1 - srcIndex, B), count);
}

template <int B, class Skip>
void ByteTransparentRowSplitter<B, Skip>::split(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = pixelAt(dst, dstIndex, B);
    // Only the unmirrored case goes through run_; the mirrored one calls its own reverse loop with
    // the same skip test.
    if (this->mode_ == 0)
        keyedCopy<B>(run_, out, pixelAt(this->source_, srcIndex, B), count, skip_);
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
    // A new source drops the second row, so setSecondary has to follow setSource for each pair;
    // otherwise split writes a single column.
    secondary_ = nullptr;
}

template <int B>
void ByteColumnRowSplitter<B>::setLayout(int stride, int column)
{
    stride_ = stride;
    column_ = column;
}

// A null row puts split back to writing one column.
template <int B>
void ByteColumnRowSplitter<B>::setSecondary(const void* row, int side)
{
    secondary_ = static_cast<const Byte*>(row);
    side_ = side;
}

// Here dstIndex is a tile row, not a pixel within a row: the run starts at pixel dstIndex *
// stride_ + column_ and moves down one tile row per source pixel.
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
        // Both rows are read at the same positions, so in mode 3 width_ mirrors the second one
        // too. The neighbouring column must lie inside the tile: with side 1 at the last column,
        // the write would land on the first pixel of the next tile row.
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
    // Same positions as the plain column splitter, but one column at a time and with the skip test
    // deciding which pixels are written.
    scatterKeyedRun<B>(out, step, pixelAt(source_, first, B), mode_ == 2 ? B : -B, count, skip_);
}

// ---- stitchers ----

template <int B>
void ByteLeftRightRowStitcher<B>::setStart(int tileRowBytes, int index)
{
    // Pixels from the tile's start to tile row index: 1024 bytes per row, B = 4 and index 3 give
    // 768. tileRowBytes must be a multiple of B, as the division drops a remainder.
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
    moveBytes(pixelAt(output_, position_, B), pixelAt(tile, start_ + offset, B), bytesOf(count, B));
    // The next tile's pixels continue where this run ended: from position 0, runs of 100 and 56
    // fill 0 to 99 and then 100 to 155.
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
    // Starts at the last pixel of the span, so position 10 with count 5 gives 14.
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
    // With position_ 14, offset 0 and count 3, tile pixels 2, 1, 0 go to outputs 12, 13, 14, and
    // the cursor then moves to 11.
    reverseCopyRun<B>(pixelAt(output_, leftmost, B), pixelAt(tile, start_ + offset + count - 1, B), count);
    position_ -= count;
}

template <int B>
void ByteColumnRowStitcher<B>::setStart(int tileRowBytes, int index)
{
    // For this stitcher index picks a tile column, not a tile row; the row comes from the offset
    // given to stitch.
    stride_ = tileRowBytes / B;
    column_ = index;
}

// Also clears the block, so setSecondary or setBlock must come after this call and be repeated for
// each new destination.
template <int B>
void ByteColumnRowStitcher<B>::setDestination(void* row, int position, int count)
{
    output_ = static_cast<Byte*>(row);
    position_ = mode_ == 2 ? position : std::ptrdiff_t(position) + count - 1;
    secondary_ = nullptr;
    blockCount_ = 0;
}

template <int B>
void ByteColumnRowStitcher<B>::setSecondary(void* row, int side)
{
    // The zero row distance does no harm: with one row, it is only ever multiplied by 0.
    setBlock(row, 0, 1, side);
}

template <int B>
void ByteColumnRowStitcher<B>::setBlock(void* rows, std::ptrdiff_t rowBytes, int count, int side)
{
    secondary_ = static_cast<Byte*>(rows);
    blockRowBytes_ = rowBytes;
    // The clamp keeps stitch inside its outs array; rows beyond kMaxBlock are not written. A null
    // block counts as 0 and selects the single-column path.
    blockCount_ = rows == nullptr ? 0 : std::max(0, std::min(count, kMaxBlock));
    side_ = side;
}

template <int B>
void ByteColumnRowStitcher<B>::stitch(const void* tile, int offset, int count)
{
    if (count < 1)
        return;
    const std::ptrdiff_t step = std::ptrdiff_t(stride_) * B;
    if (blockCount_ == 0) {
        // The input steps by a whole tile row and the output by one pixel, which turns the column
        // into a row.
        const Byte* in = pixelAt(tile, std::ptrdiff_t(offset) * stride_ + column_, B);
        scatterRun<B>(pixelAt(output_, position_, B), mode_ == 2 ? B : -B, in, step, count);
    } else {
        // The output row of each tile column of the block, leftmost column first.
        Byte* outs[kMaxBlock + 1];
        const int columns = blockCount_ + 1;
        // The block lies to one side of column_. With column_ 7, three block rows and side -1,
        // first is 4 and columns 4, 5, 6, 7 go to block rows 2, 1, 0 and output_. With side 1,
        // columns 7 to 10 go to output_ and block rows 0, 1, 2.
        const int first = neighbour(side_) > 0 ? column_ : column_ - blockCount_;
        for (int j = 0; j < columns; ++j) {
            const int away = first + j > column_ ? first + j - column_ : column_ - (first + j);
            Byte* row = away == 0 ? output_ : secondary_ + std::ptrdiff_t(away - 1) * blockRowBytes_;
            outs[j] = pixelAt(row, position_, B);
        }
        const Byte* in = pixelAt(tile, std::ptrdiff_t(offset) * stride_ + first, B);
        // The direction is chosen once here, outside the pixel loops, as a template argument.
        if (mode_ == 2)
            gatherColumns<B, false>(outs, columns, in, step, count);
        else
            gatherColumns<B, true>(outs, columns, in, step, count);
    }
    position_ += mode_ == 2 ? count : -count;
}

// The member bodies are in this .cpp, so other sources can link only to the widths instantiated
// here. A new width also needs its keyedRunFor instance in keyed_copies.cpp.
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
// The alpha test is instantiated for 4-byte pixels only, the width that the Rgba classes use.
template class ByteTransparentRowSplitter<4, AlphaSkip>;
template class ByteTransparentColumnRowSplitter<4, AlphaSkip>;

}  // namespace Imgo::Blit
