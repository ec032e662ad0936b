// The BMP codec's colour row kernels: plain counted loops over 32-bit words, compiled
// with the vectorizer's dynamic cost model (src/CMakeLists.txt) like the other kernels.
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BMP_KERNELS_X86 1
#endif

#include "codecs/bmp/bmp_file.h"

namespace BmpFormat {

namespace {

// B | G << 8 | R << 16 | x << 24 -> R | G << 8 | B << 16 | 255 << 24.
inline std::uint32_t swapToOpaque(std::uint32_t v)
{
    return ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
}

#ifdef BMP_KERNELS_X86
// Four pixels a step with one byte shuffle; answers the pixels done (a multiple of 4,
// leaving at least two pixels so that no load passes the end of in).
__attribute__((target("ssse3"))) int bgrToRgbaSsse3(const unsigned char* in, unsigned char* out, int pixels)
{
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 6 <= pixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
    }
    return i;
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void bgrToRgba(const unsigned char* __restrict in, unsigned char* __restrict out, int pixels)
{
    if (pixels <= 0)
        return;
    int i = 0;
#ifdef BMP_KERNELS_X86
    if (haveSsse3())
        i = bgrToRgbaSsse3(in, out, pixels);
#endif
    // Every pixel but the last is read as a word that takes the next pixel's first byte.
    for (; i < pixels - 1; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + 3 * i, 4);
        const std::uint32_t o = swapToOpaque(v);
        std::memcpy(out + 4 * i, &o, 4);
    }
    const unsigned char* last = in + 3 * (pixels - 1);
    unsigned char* to = out + 4 * (pixels - 1);
    const unsigned char b = last[0], g = last[1], r = last[2];
    to[0] = r;
    to[1] = g;
    to[2] = b;
    to[3] = 255;
}

void bgrxToRgba(unsigned char* row, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * i, 4);
        v = swapToOpaque(v);
        std::memcpy(row + 4 * i, &v, 4);
    }
}

void bgraToRgba(unsigned char* row, int pixels)
{
    for (int i = 0; i < pixels; ++i)
        std::swap(row[4 * i], row[4 * i + 2]);
}

void rgbaToBgra(unsigned char* row, int pixels)
{
    bgraToRgba(row, pixels);
}

void rgbaToBgr(const unsigned char* __restrict in, unsigned char* __restrict out, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        // R | G << 8 | B << 16 -> B | G << 8 | R << 16; the fourth byte is overwritten
        // by the next pixel (or lands in the slack byte).
        const std::uint32_t o = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
        std::memcpy(out + 3 * i, &o, 4);
    }
}

}  // namespace BmpFormat
