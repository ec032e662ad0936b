// Engines that blend 32-bit RGBA pixels into a destination with a constant opacity: copier
// forms (RgbaBlender, RgbaTransparentBlender) and row splitter forms for tiled blends.
#pragma once

#include "image/blitter/pixel_blitter.h"
#include "image/blitter/simd_level.h"

namespace Imgo::Blit {

// Per-channel weights: a colour byte becomes min(255, source[s] + destination[d]). The
// tables hold the truncated products v x o / 255 (and v x (255 - o) / 255) as computed in
// double precision, so results match to the last step of rounding. Each entry is
// floor(v x weight / 255), or one less where v x weight is a multiple of 255 and the double
// product falls just short of the integer; those values are kept as sets so that vector code
// computes the quotient and subtracts the set's one.
struct RgbaBlendTables {
    explicit RgbaBlendTables(int opacity);
    unsigned char source[256];
    unsigned char destination[256];
    unsigned short sourceWeight;
    unsigned short destinationWeight;
    // Bit v mod 8 of byte v / 8 is set where the entry for v is one below the quotient.
    unsigned char sourceLow[32];
    unsigned char destinationLow[32];
    // The same values listed (at most 27 for any weight).
    unsigned char sourceLowValues[256];
    unsigned char destinationLowValues[256];
    int sourceLowCount;
    int destinationLowCount;
};

// Row blend kernels: dst pixel k takes source pixel k (srcStep 4) or the pixel k places
// before srcStart (srcStep -4, srcStart the last pixel read). Ranges must not overlap.
using BlendRowFn = void (*)(unsigned char* dst, const unsigned char* srcStart, int srcStep, int count,
                            const RgbaBlendTables& tables);

struct BlendRowKernels {
    BlendRowFn plain;
    BlendRowFn transparent;
};

// The kernels of a level (the active one unless given); used by the engines and by tests.
BlendRowKernels blendRowKernels(Simd::Level level);
BlendRowKernels blendRowKernels();

}  // namespace Imgo::Blit

class RgbaBlender : public Imgo::PixelCopier {
public:
    explicit RgbaBlender(int opacity) : tables_(opacity), kernels_(Imgo::Blit::blendRowKernels()) {}
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    void fill(void* dst, int dstIndex, const void* value, int count) override;

protected:
    Imgo::Blit::RgbaBlendTables tables_;
    Imgo::Blit::BlendRowKernels kernels_;
};

// Skips source pixels whose alpha is 0; fill blends every pixel.
class RgbaTransparentBlender final : public RgbaBlender {
public:
    using RgbaBlender::RgbaBlender;
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
};

// Mode 0 blends source pixel srcIndex + k into destination pixel dstIndex + k; any other mode
// blends the mirrored source pixel W - 1 - srcIndex - k.
class RgbaBlendRowSplitter : public Imgo::RowSplitter {
public:
    RgbaBlendRowSplitter(int mode, int opacity)
        : tables_(opacity), kernels_(Imgo::Blit::blendRowKernels()), mode_(mode)
    {
    }
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

protected:
    template <bool SkipClear> void blendSplit(void* dst, int dstIndex, int srcIndex, int count);

    Imgo::Blit::RgbaBlendTables tables_;
    Imgo::Blit::BlendRowKernels kernels_;
    int mode_;
    const unsigned char* source_ = nullptr;
    int width_ = 0;
};

class RgbaTransparentBlendRowSplitter final : public RgbaBlendRowSplitter {
public:
    using RgbaBlendRowSplitter::RgbaBlendRowSplitter;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;
};
