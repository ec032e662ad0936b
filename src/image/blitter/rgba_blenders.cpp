// Constant-opacity RGBA blending: the weight tables and the blend loops of the copier and
// row splitter forms. Bytes 0 to 2 are colour in either channel order, byte 3 alpha (kept).
#include "image/blitter/rgba_blenders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/blitter/blit_kernels.h"

namespace Imgo::Blit {

namespace {

// floor(x / 255) for x up to 255 x 255, kept in 16 bits (x + 1 + x / 256 stays below 65536)
// so that vector code works on 16-bit lanes.
inline std::uint16_t quotient255(std::uint16_t x)
{
    return std::uint16_t(std::uint16_t(x + std::uint16_t(1) + std::uint16_t(x >> 8)) >> 8);
}

inline std::uint16_t product(Byte v, std::uint16_t weight) { return std::uint16_t(v * weight); }

}  // namespace

RgbaBlendTables::RgbaBlendTables(int opacity)
    : sourceWeight(static_cast<unsigned short>(std::clamp(opacity, 0, 255))),
      destinationWeight(static_cast<unsigned short>(std::clamp(255LL - opacity, 0LL, 255LL)))
{
    const double o = sourceWeight;
    const double rest = destinationWeight;
    exactQuotients = true;
    for (int v = 0; v < 256; ++v) {
        source[v] = static_cast<unsigned char>(v / 255.0 * (o / 255.0) * 255.0);
        destination[v] = static_cast<unsigned char>(v / 255.0 * (rest / 255.0) * 255.0);
        exactQuotients = exactQuotients && source[v] == quotient255(product(Byte(v), sourceWeight)) &&
                         destination[v] == quotient255(product(Byte(v), destinationWeight));
    }
}

namespace {

inline Byte blendByte(unsigned weightedSource, const RgbaBlendTables& t, Byte d)
{
    const unsigned v = weightedSource + t.destination[d];
    return Byte(v > 255u ? 255u : v);
}

inline void blendPixel(Byte* d, const Byte* s, const RgbaBlendTables& t)
{
    d[0] = blendByte(t.source[s[0]], t, d[0]);
    d[1] = blendByte(t.source[s[1]], t, d[1]);
    d[2] = blendByte(t.source[s[2]], t, d[2]);
}

// Destination pixel k takes source pixel k x srcStep / 4 (srcStep is 4 or -4). The walk goes
// from the far end when dst lies after an overlapping source, so each source pixel is read
// before it is blended over.
template <bool SkipClear>
void blendRunByTable(Byte* dst, const Byte* src, std::ptrdiff_t srcStep, int count, const RgbaBlendTables& t)
{
    const bool backward = srcStep > 0 && dst > src && rangesOverlap(dst, bytesOf(count, 4), src, bytesOf(count, 4));
    for (int i = 0; i < count; ++i) {
        const int k = backward ? count - 1 - i : i;
        const Byte* s = src + k * srcStep;
        if (SkipClear && s[3] == 0)
            continue;
        blendPixel(dst + std::ptrdiff_t(k) * 4, s, t);
    }
}

// The weights of four pixels' bytes: colour bytes (source, destination weight), alpha bytes
// (0, 255), which gives back the destination's alpha exactly.
struct BlockWeights {
    std::uint16_t source[16];
    std::uint16_t destination[16];
    explicit BlockWeights(const RgbaBlendTables& t)
    {
        for (int c = 0; c < 16; ++c) {
            source[c] = (c & 3) == 3 ? 0 : t.sourceWeight;
            destination[c] = (c & 3) == 3 ? 255 : t.destinationWeight;
        }
    }
};

// Blends blocks of four pixels with fixed-length inner loops that vectorize; the sums never
// pass 255 because the two weights add up to 255. In place over d, or into a separate out.
inline void blendBlocksInPlace(Byte* __restrict d, const Byte* __restrict s, std::ptrdiff_t blocks,
                               const BlockWeights& w)
{
    for (std::ptrdiff_t b = 0; b < blocks; ++b) {
        const Byte* sb = s + 16 * b;
        Byte* db = d + 16 * b;
        for (int c = 0; c < 16; ++c)
            db[c] = Byte(quotient255(product(sb[c], w.source[c])) + quotient255(product(db[c], w.destination[c])));
    }
}

inline void blendBlocksInto(Byte* __restrict out, const Byte* __restrict s, const Byte* __restrict d,
                            std::ptrdiff_t blocks, const BlockWeights& w)
{
    for (std::ptrdiff_t b = 0; b < blocks; ++b) {
        const Byte* sb = s + 16 * b;
        const Byte* db = d + 16 * b;
        Byte* ob = out + 16 * b;
        for (int c = 0; c < 16; ++c)
            ob[c] = Byte(quotient255(product(sb[c], w.source[c])) + quotient255(product(db[c], w.destination[c])));
    }
}

// Forward blend of count pixels in vector arithmetic; only for exact tables and ranges that
// do not overlap. Transparent blends go through a small chunk buffer and a select on the
// source alpha, so both loops stay branch-free.
template <bool SkipClear>
void blendRunExact(Byte* __restrict dst, const Byte* __restrict src, int count, const RgbaBlendTables& t)
{
    const BlockWeights w(t);
    constexpr int kChunk = 64;
    int done = 0;
    if constexpr (!SkipClear) {
        blendBlocksInPlace(dst, src, count / 4, w);
        done = count / 4 * 4;
    } else {
        Byte blended[kChunk * 4];
        for (; done + 4 <= count; done += kChunk) {
            const int pixels = std::min(kChunk, (count - done) / 4 * 4);
            Byte* d = dst + std::ptrdiff_t(done) * 4;
            const Byte* s = src + std::ptrdiff_t(done) * 4;
            blendBlocksInto(blended, s, d, pixels / 4, w);
            for (int k = 0; k < pixels; ++k) {
                const std::uint32_t sp = load<std::uint32_t>(s + 4 * k);
                const std::uint32_t bp = load<std::uint32_t>(blended + 4 * k);
                const std::uint32_t dp = load<std::uint32_t>(d + 4 * k);
                store(d + 4 * k, (sp & kAlphaMask) == 0 ? dp : bp);
            }
            if (pixels < kChunk) {
                done += pixels;
                break;
            }
        }
    }
    blendRunByTable<SkipClear>(dst + std::ptrdiff_t(done) * 4, src + std::ptrdiff_t(done) * 4, 4, count - done, t);
}

template <bool SkipClear>
void blendRun(Byte* dst, const Byte* src, std::ptrdiff_t srcStep, int count, const RgbaBlendTables& t)
{
    if (count < 1)
        return;
    if (srcStep > 0 && t.exactQuotients && !rangesOverlap(dst, bytesOf(count, 4), src, bytesOf(count, 4)))
        blendRunExact<SkipClear>(dst, src, count, t);
    else
        blendRunByTable<SkipClear>(dst, src, srcStep, count, t);
}

}  // namespace

}  // namespace Imgo::Blit

using Imgo::Blit::Byte;

void RgbaBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    Imgo::Blit::blendRun<false>(static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4,
                                static_cast<const Byte*>(src) + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
}

void RgbaBlender::fill(void* dst, int dstIndex, const void* value, int count)
{
    if (count < 1)
        return;
    const Byte* v = static_cast<const Byte*>(value);
    const unsigned a0 = tables_.source[v[0]];
    const unsigned a1 = tables_.source[v[1]];
    const unsigned a2 = tables_.source[v[2]];
    Byte* d = static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4;
    for (int k = 0; k < count; ++k, d += 4) {
        d[0] = Imgo::Blit::blendByte(a0, tables_, d[0]);
        d[1] = Imgo::Blit::blendByte(a1, tables_, d[1]);
        d[2] = Imgo::Blit::blendByte(a2, tables_, d[2]);
    }
}

void RgbaTransparentBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    Imgo::Blit::blendRun<true>(static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4,
                               static_cast<const Byte*>(src) + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
}

void RgbaBlendRowSplitter::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

void RgbaBlendRowSplitter::setLayout(int, int)
{
}

template <bool SkipClear>
void RgbaBlendRowSplitter::blendSplit(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4;
    if (mode_ == 0)
        Imgo::Blit::blendRun<SkipClear>(out, source_ + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
    else
        Imgo::Blit::blendRun<SkipClear>(out, source_ + (std::ptrdiff_t(width_) - 1 - srcIndex) * 4, -4, count,
                                        tables_);
}

void RgbaBlendRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    blendSplit<false>(dst, dstIndex, srcIndex, count);
}

void RgbaTransparentBlendRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    blendSplit<true>(dst, dstIndex, srcIndex, count);
}
