// RGB to RGBA row kernels: a 4-byte load per pixel for the x86-64 baseline and other CPUs,
// byte shuffles of four (SSSE3) or eight (AVX2) pixels a step where the CPU has them.
#include "image/blitter/rgb_expansion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/blitter/blit_kernels.h"

#if PIXMERE_HAVE_AVX2_VARIANTS
#include <immintrin.h>
#endif

namespace Imgo::Blit {

namespace {

// The 4-byte load takes the next pixel's first byte too, so the last pixel goes byte-wise
// and no load passes the end of in.
std::size_t expandBaseline(const Byte* __restrict in, Byte* __restrict out, std::size_t pixels)
{
    std::size_t i = 0;
    for (; i + 1 < pixels; ++i)
        store<std::uint32_t>(out + 4 * i, load<std::uint32_t>(in + 3 * i) | kAlphaMask);
    for (; i < pixels; ++i) {
        out[4 * i] = in[3 * i];
        out[4 * i + 1] = in[3 * i + 1];
        out[4 * i + 2] = in[3 * i + 2];
        out[4 * i + 3] = 255;
    }
    return i;
}

#if PIXMERE_HAVE_AVX2_VARIANTS
// Each step reads 16 bytes of which 12 are its four pixels: the loop stops while at
// least two pixels remain, so that no load passes the end of in.
PIXMERE_TARGET_SSSE3 std::size_t expandSsse3(const Byte* __restrict in, Byte* __restrict out, std::size_t pixels)
{
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 6 <= pixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
    }
    return i;
}

// Eight pixels a step: two 16-byte loads 12 bytes apart, one per lane.
PIXMERE_TARGET_AVX2 std::size_t expandAvx2(const Byte* __restrict in, Byte* __restrict out, std::size_t pixels)
{
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                             5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 10 <= pixels; i += 8) {
        const Byte* p = in + 3 * i;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), alpha));
    }
    return i;
}
#endif

}  // namespace

void expandRgbToRgba(const unsigned char* __restrict in, unsigned char* __restrict out, std::size_t pixels,
                     Simd::Level level)
{
    std::size_t i = 0;
#if PIXMERE_HAVE_AVX2_VARIANTS
    while (!Simd::supported(level))
        level = static_cast<Simd::Level>(static_cast<int>(level) - 1);
    if (level == Simd::Level::Avx2)
        i = expandAvx2(in, out, pixels);
    if (level != Simd::Level::Baseline)
        i += expandSsse3(in + 3 * i, out + 4 * i, pixels - i);
#else
    (void)level;
#endif
    expandBaseline(in + 3 * i, out + 4 * i, pixels - i);
}

// From the end in blocks through a copy of the block's input: a block's output starts at
// 4 * its first pixel, past the input of every pixel before it, so no unread input is
// overwritten.
void expandRgbToRgbaInPlace(unsigned char* row, std::size_t pixels, Simd::Level level)
{
    constexpr std::size_t kBlock = 256;
    Byte packed[3 * kBlock];
    std::size_t end = pixels;
    while (end > 0) {
        const std::size_t n = std::min(end, kBlock);
        const std::size_t first = end - n;
        std::memcpy(packed, row + 3 * first, 3 * n);
        expandRgbToRgba(packed, row + 4 * first, n, level);
        end = first;
    }
}

}  // namespace Imgo::Blit
