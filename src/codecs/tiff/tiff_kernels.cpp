// The TIFF reader's RGB row kernel: packed 3-byte pixels to 4-byte pixels with an opaque
// fourth byte, for the x86-64 baseline and, where the CPU has them, SSSE3 and AVX2.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TIFF_KERNELS_X86 1
#endif

#include "codecs/tiff/tiff_file.h"

namespace {

#ifdef TIFF_KERNELS_X86
// Each step reads 16 bytes of which 12 are its four pixels: the loop stops while at
// least two pixels remain, so that no load passes the end of in.
__attribute__((target("ssse3"))) std::uint32_t rgbToRgbaSsse3(const unsigned char* in, unsigned char* out,
                                                              std::uint32_t pixels)
{
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::uint32_t i = 0;
    for (; i + 6 <= pixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * std::size_t(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)),
                         _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
    }
    return i;
}

// Eight pixels a step: two 16-byte loads 12 bytes apart, one per lane.
__attribute__((target("avx2"))) std::uint32_t rgbToRgbaAvx2(const unsigned char* in, unsigned char* out,
                                                            std::uint32_t pixels)
{
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                             5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::uint32_t i = 0;
    for (; i + 10 <= pixels; i += 8) {
        const unsigned char* p = in + 3 * std::size_t(i);
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * std::size_t(i)),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), alpha));
    }
    return i;
}

enum class Level { Baseline, Ssse3, Avx2 };

Level cpuLevel()
{
    static const Level level = __builtin_cpu_supports("avx2")    ? Level::Avx2
                               : __builtin_cpu_supports("ssse3") ? Level::Ssse3
                                                                 : Level::Baseline;
    return level;
}
#endif

}  // namespace

void tiffRgbToRgba(const unsigned char* __restrict in, unsigned char* __restrict out, std::uint32_t pixels,
                   int level)
{
    std::uint32_t i = 0;
#ifdef TIFF_KERNELS_X86
    const Level chosen = level < 0 ? cpuLevel() : static_cast<Level>(level);
    if (chosen == Level::Avx2 && cpuLevel() == Level::Avx2)
        i = rgbToRgbaAvx2(in, out, pixels);
    if (chosen != Level::Baseline && cpuLevel() != Level::Baseline)
        i += rgbToRgbaSsse3(in + 3 * std::size_t(i), out + 4 * std::size_t(i), pixels - i);
#else
    (void)level;
#endif
    for (; i < pixels; ++i) {
        out[4 * std::size_t(i)] = in[3 * std::size_t(i)];
        out[4 * std::size_t(i) + 1] = in[3 * std::size_t(i) + 1];
        out[4 * std::size_t(i) + 2] = in[3 * std::size_t(i) + 2];
        out[4 * std::size_t(i) + 3] = 255;
    }
}
