// Row kernels of the palette filters and the error diffusion, over plain pointers and
// counts: table maps, quantiser runs and the serpentine diffusion steps. Internal: not installed.
#pragma once

#include <cstddef>

#include "filters/diffusion_coefficients.h"
#include "image/color/color_model.h"

namespace PaletteKernels {

inline void mapBytes(unsigned char* bytes, int count, const unsigned char* table)
{
    for (int x = 0; x < count; ++x)
        bytes[x] = table[bytes[x]];
}

// Four bytes R, G, B, A per input pixel to one index byte. `index(r, g, b, a)` is the
// quantiser's answer; with a key, alpha 0 gives the key and a quantised key the replacement.
template <class Index>
void quantizeRun(const unsigned char* in, unsigned char* out, int count, bool keyed, bool honourAlpha,
                 unsigned char key, unsigned char replacement, const Index& index)
{
    if (!keyed) {
        for (int x = 0; x < count; ++x, in += 4)
            out[x] = index(in[0], in[1], in[2], in[3]);
        return;
    }
    for (int x = 0; x < count; ++x, in += 4) {
        if (honourAlpha && in[3] == 0) {
            out[x] = key;
            continue;
        }
        const unsigned char i = index(in[0], in[1], in[2], in[3]);
        out[x] = i == key ? replacement : i;
    }
}

// Spreads error e of a pixel at x, scanned in direction d, with the weights of `level`:
// the shares in double precision, each sum in single precision. Returns the forward
// neighbour's error, which the scan carries in a register rather than reloading it from
// the row (the load waits on the store just made, on the loop's critical path).
inline float spread(double e, int level, float* current, float* next, int x, int d)
{
    const DiffusionCoefficients::Row& w = DiffusionCoefficients::kTable[std::size_t(level)];
    const double q = e / w.sum;
    const double forward = w.forward * q;
    const double backward = w.downBackward * q;
    const float ahead = current[x + d] + float(forward);
    current[x + d] = ahead;
    next[x - d] += float(backward);
    next[x] += float(e - (backward + forward));
    return ahead;
}

// e / sum for the whole errors -510..255 of each distinct weight sum, per level: the same
// doubles the division gives, read instead of computed on the scan's critical path.
constexpr int distinctSums()
{
    int count = 0;
    for (int level = 0; level < 256; ++level) {
        bool seen = false;
        for (int earlier = 0; earlier < level; ++earlier)
            seen = seen || DiffusionCoefficients::kTable[std::size_t(earlier)].sum ==
                               DiffusionCoefficients::kTable[std::size_t(level)].sum;
        count += seen ? 0 : 1;
    }
    return count;
}

struct Quotients {
    static constexpr int kLowest = -510;
    static constexpr int kCount = 766;
    double values[distinctSums()][kCount];
    const double* ofLevel[256];
};

inline const Quotients& quotients()
{
    static const Quotients* const table = [] {
        static Quotients t;
        int sums[distinctSums()];
        int distinct = 0;
        for (int level = 0; level < 256; ++level) {
            const int sum = DiffusionCoefficients::kTable[std::size_t(level)].sum;
            int k = 0;
            while (k < distinct && sums[k] != sum)
                ++k;
            if (k == distinct) {
                sums[distinct++] = sum;
                for (int i = 0; i < Quotients::kCount; ++i)
                    t.values[k][i] = double(Quotients::kLowest + i) / sum;
            }
            t.ofLevel[level] = t.values[k] - Quotients::kLowest;
        }
        return &t;
    }();
    return *table;
}

// spread() for a whole error in -510..255, the range of every pixel's own error.
inline float spreadWhole(int e, int level, float* current, float* next, int x, int d)
{
    const DiffusionCoefficients::Row& w = DiffusionCoefficients::kTable[std::size_t(level)];
    const double q = quotients().ofLevel[level][e];
    const double forward = w.forward * q;
    const double backward = w.downBackward * q;
    const float ahead = current[x + d] + float(forward);
    current[x + d] = ahead;
    next[x - d] += float(backward);
    next[x] += float(double(e) - (backward + forward));
    return ahead;
}


// Truncation toward zero of an accumulated value; the clamp only keeps the conversion
// defined, every caller limits the result to at most 255 either way.
inline int truncated(float v)
{
    return int(v < -65536.0f ? -65536.0f : (v > 65536.0f ? 65536.0f : v));
}

inline int clampInt(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// One gray row into bits (the caller's row is cleared). `transparent` is null when no
// level is transparent.
inline void diffuseGrayRow(const unsigned char* in, unsigned char* out, float* current, float* next, int width, int d,
                    const unsigned char* transparent)
{
    const int first = d > 0 ? 0 : width - 1;
    float error = current[first];  // current[x], carried
    for (int step = 0, x = first; step < width; ++step, x += d) {
        const int g = in[x];
        if (transparent != nullptr && transparent[g] != 0) {
            error = spread(error, g, current, next, x, d);
            continue;
        }
        const int i = truncated(float(g) + error);
        const int c = clampInt(i, 0, 255);
        const bool set = c >= 127;
        if (set)
            out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80 >> (x & 7)));
        error = spreadWhole(clampInt(i, -255, 255) - (set ? 255 : 0), g, current, next, x, d);
    }
}

// What a palette diffusion run works on: the error rows of red, green and blue (current
// and next, addressed -1..width), the palette, the scan direction and the key rule.
struct PaletteDiffusion {
    float* current[3];
    float* next[3];
    const Imgo::RgbColor* palette;  // 256 entries, so that any index reads a colour
    int direction;                  // +1 left to right, -1 right to left
    bool keyed;
    bool keyOnAlpha;
    unsigned char key;
    unsigned char replacement;
};

// Pixels start..end - 1 of four bytes R, G, B, A each to palette indices, in the state's
// direction. `nearest(r, g, b)` is the palette entry for a colour.
template <class Nearest>
void diffusePaletteRun(const PaletteDiffusion& s, const unsigned char* in, unsigned char* out, int start, int end,
                       const Nearest& nearest)
{
    const int d = s.direction;
    const int first = d > 0 ? start : end - 1;
    float* const curRed = s.current[0];
    float* const curGreen = s.current[1];
    float* const curBlue = s.current[2];
    float* const nextRed = s.next[0];
    float* const nextGreen = s.next[1];
    float* const nextBlue = s.next[2];
    // current[x] of each channel, carried from pixel to pixel.
    float errorRed = curRed[first], errorGreen = curGreen[first], errorBlue = curBlue[first];
    for (int step = 0, x = first; step < end - start; ++step, x += d) {
        const unsigned char* p = in + 4 * std::size_t(x);
        if (s.keyOnAlpha && p[3] == 0) {
            // The key pixel passes on what it received, which may lie outside -510..255.
            out[x] = s.key;
            errorRed = spread(truncated(errorRed), p[0], curRed, nextRed, x, d);
            errorGreen = spread(truncated(errorGreen), p[1], curGreen, nextGreen, x, d);
            errorBlue = spread(truncated(errorBlue), p[2], curBlue, nextBlue, x, d);
            continue;
        }
        const int ir = truncated(float(p[0]) + errorRed);
        const int ig = truncated(float(p[1]) + errorGreen);
        const int ib = truncated(float(p[2]) + errorBlue);
        unsigned char index = nearest(clampInt(ir, 0, 255), clampInt(ig, 0, 255), clampInt(ib, 0, 255));
        if (s.keyed && index == s.key)
            index = s.replacement;
        out[x] = index;
        const Imgo::RgbColor& entry = s.palette[index];
        errorRed = spreadWhole(clampInt(ir, -255, 255) - entry.red, p[0], curRed, nextRed, x, d);
        errorGreen = spreadWhole(clampInt(ig, -255, 255) - entry.green, p[1], curGreen, nextGreen, x, d);
        errorBlue = spreadWhole(clampInt(ib, -255, 255) - entry.blue, p[2], curBlue, nextBlue, x, d);
    }
}

}  // namespace PaletteKernels
