// Row kernels of the colour adjusters and the fade: clamped offsets and byte tables
// over gray bytes and four-byte pixels, in place. They know nothing of providers.
#pragma once

#include <cstdint>

#include "image/blitter/simd_level.h"

namespace ColorAdjustKernels {

struct Kernels {
    // p[i] = clamp(p[i] + offset); offset already limited to -255..255.
    void (*addGray)(std::uint8_t* p, int n, int offset);
    // Bytes 0, 1, 2 of n four-byte pixels get offsets[0..2] (each -255..255), clamped;
    // byte 3 is not touched.
    void (*addFourByte)(std::uint8_t* p, int n, const int* offsets);
    // p[i] = table[p[i]].
    void (*lookupGray)(std::uint8_t* p, int n, const std::uint8_t* table);
    // Bytes 0, 1, 2 of n four-byte pixels through tables[0..2] (256 entries each);
    // byte 3 is not touched.
    void (*lookupFourByte)(std::uint8_t* p, int n, const std::uint8_t* const* tables);
};

// The kernels built for a level (the nearest one below where a level has none).
const Kernels& kernelsFor(Imgo::Simd::Level level);
// The kernels of the level picked at start-up.
const Kernels& activeKernels();

// Limits a sum of offsets to the range where the clamped result can still differ.
inline int limitOffset(long long offset)
{
    return static_cast<int>(offset < -255 ? -255 : (offset > 255 ? 255 : offset));
}

}  // namespace ColorAdjustKernels
