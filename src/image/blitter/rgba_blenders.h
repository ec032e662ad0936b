// Engines that blend 32-bit RGBA pixels into a destination with a constant opacity: copier
// forms (RgbaBlender, RgbaTransparentBlender) and row splitter forms for tiled blends.
#pragma once

#include "image/blitter/pixel_blitter.h"

namespace Imgo::Blit {

// Per-channel weights: a colour byte becomes min(255, source[s] + destination[d]). The
// tables hold the truncated products v x o / 255 (and v x (255 - o) / 255) as computed in
// double precision, so results match to the last step of rounding.
struct RgbaBlendTables {
    explicit RgbaBlendTables(int opacity);
    unsigned char source[256];
    unsigned char destination[256];
    // The clamped weights, and whether both tables equal the exact integer quotients
    // v x weight / 255 (most opacities), which lets whole rows blend in vector arithmetic.
    unsigned short sourceWeight;
    unsigned short destinationWeight;
    bool exactQuotients;
};

}  // namespace Imgo::Blit

class RgbaBlender : public Imgo::PixelCopier {
public:
    explicit RgbaBlender(int opacity) : tables_(opacity) {}
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    void fill(void* dst, int dstIndex, const void* value, int count) override;

protected:
    Imgo::Blit::RgbaBlendTables tables_;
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
    RgbaBlendRowSplitter(int mode, int opacity) : tables_(opacity), mode_(mode) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

protected:
    template <bool SkipClear> void blendSplit(void* dst, int dstIndex, int srcIndex, int count);

    Imgo::Blit::RgbaBlendTables tables_;
    int mode_;
    const unsigned char* source_ = nullptr;
    int width_ = 0;
};

class RgbaTransparentBlendRowSplitter final : public RgbaBlendRowSplitter {
public:
    using RgbaBlendRowSplitter::RgbaBlendRowSplitter;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;
};
