// Constant-opacity RGBA blending: the weight tables and the blend loops of the copier and
// row splitter forms. Bytes 0 to 2 are colour in either channel order, byte 3 alpha (kept).
#include "image/blitter/rgba_blenders.h"

#include <algorithm>
#include <cstddef>

#include "image/blitter/blit_kernels.h"

namespace Imgo::Blit {

RgbaBlendTables::RgbaBlendTables(int opacity)
{
    const double o = static_cast<double>(std::clamp(opacity, 0, 255));
    const double rest = static_cast<double>(std::clamp(255LL - opacity, 0LL, 255LL));
    for (int v = 0; v < 256; ++v) {
        source[v] = static_cast<unsigned char>(v / 255.0 * (o / 255.0) * 255.0);
        destination[v] = static_cast<unsigned char>(v / 255.0 * (rest / 255.0) * 255.0);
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
void blendRun(Byte* dst, const Byte* src, std::ptrdiff_t srcStep, int count, const RgbaBlendTables& t)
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

}  // namespace

}  // namespace Imgo::Blit

using Imgo::Blit::Byte;

void RgbaBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    Imgo::Blit::blendRun<false>(static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4,
                                static_cast<const Byte*>(src) + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
}

void RgbaBlender::fill(void* dst, int dstIndex, const void* value, int count)
{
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
