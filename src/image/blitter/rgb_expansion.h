// Packed 3-byte RGB pixels to 4-byte pixels ending in an opaque 255, the expansion the
// codecs run on every decoded row that comes out of their libraries as plain RGB.
#pragma once

#include <cstddef>

#include "image/blitter/simd_level.h"

namespace Imgo::Blit {

// out pixel i = (in[3i], in[3i+1], in[3i+2], 255) for pixels pixels; in and out must not
// overlap. Reads no byte past in + 3 * pixels. The level forces a kernel, for tests; a
// level the CPU lacks runs the best one it has.
void expandRgbToRgba(const unsigned char* in, unsigned char* out, std::size_t pixels, Simd::Level level);

inline void expandRgbToRgba(const unsigned char* in, unsigned char* out, std::size_t pixels)
{
    expandRgbToRgba(in, out, pixels, Simd::active());
}

// The same expansion inside one buffer: row holds pixels packed 3-byte pixels on entry,
// and room for pixels 4-byte pixels.
void expandRgbToRgbaInPlace(unsigned char* row, std::size_t pixels, Simd::Level level);

inline void expandRgbToRgbaInPlace(unsigned char* row, std::size_t pixels)
{
    expandRgbToRgbaInPlace(row, pixels, Simd::active());
}

}  // namespace Imgo::Blit
