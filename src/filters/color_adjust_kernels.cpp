// Colour-adjust row kernels: SSE2 (the x86-64 baseline) and AVX2 saturating adds for the
// offsets, one 32-bit load and store per pixel for the tables.
#include "filters/color_adjust_kernels.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ColorAdjustKernels {

namespace {

using std::uint32_t;
using std::uint8_t;

PIXMERE_ALWAYS_INLINE uint8_t addClamped(uint8_t v, int offset)
{
    const int s = v + offset;
    return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

void addGrayScalar(uint8_t* p, int n, int offset, int from)
{
    for (int i = from; i < n; ++i)
        p[i] = addClamped(p[i], offset);
}

void addFourByteScalar(uint8_t* p, int n, const int* offsets, int from)
{
    for (int i = from; i < n; ++i) {
        uint8_t* px = p + 4 * i;
        px[0] = addClamped(px[0], offsets[0]);
        px[1] = addClamped(px[1], offsets[1]);
        px[2] = addClamped(px[2], offsets[2]);
    }
}

// The positive and negative parts of each byte position's offset, as 4-byte patterns:
// a byte gets sat_sub(sat_add(v, up), down), and only one of up, down is non-zero.
void offsetPatterns(const int* offsets, int count, uint32_t& up, uint32_t& down)
{
    up = 0;
    down = 0;
    for (int k = 0; k < 4; ++k) {
        const int o = k < count ? offsets[k] : 0;
        up |= uint32_t(o > 0 ? o : 0) << (8 * k);
        down |= uint32_t(o < 0 ? -o : 0) << (8 * k);
    }
}

#if defined(__x86_64__)

template <int Bytes>
PIXMERE_ALWAYS_INLINE int addPatternSse2(uint8_t* p, int bytes, uint32_t up, uint32_t down)
{
    const __m128i u = _mm_set1_epi32(int(up));
    const __m128i d = _mm_set1_epi32(int(down));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        v = _mm_subs_epu8(_mm_adds_epu8(v, u), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    }
    return i / Bytes;
}

PIXMERE_TARGET_AVX2 int addPatternAvx2(uint8_t* p, int bytes, uint32_t up, uint32_t down)
{
    const __m256i u = _mm256_set1_epi32(int(up));
    const __m256i d = _mm256_set1_epi32(int(down));
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        a = _mm256_subs_epu8(_mm256_adds_epu8(a, u), d);
        b = _mm256_subs_epu8(_mm256_adds_epu8(b, u), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 32), b);
    }
    for (; i + 32 <= bytes; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        a = _mm256_subs_epu8(_mm256_adds_epu8(a, u), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), a);
    }
    return i;
}

void addGrayBaseline(uint8_t* p, int n, int offset)
{
    uint32_t up, down;
    const int o[4] = {offset, offset, offset, offset};
    offsetPatterns(o, 4, up, down);
    addGrayScalar(p, n, offset, addPatternSse2<1>(p, n, up, down));
}

void addFourByteBaseline(uint8_t* p, int n, const int* offsets)
{
    uint32_t up, down;
    offsetPatterns(offsets, 3, up, down);
    addFourByteScalar(p, n, offsets, addPatternSse2<4>(p, 4 * n, up, down));
}

PIXMERE_TARGET_AVX2 void addGrayAvx2(uint8_t* p, int n, int offset)
{
    uint32_t up, down;
    const int o[4] = {offset, offset, offset, offset};
    offsetPatterns(o, 4, up, down);
    addGrayScalar(p, n, offset, addPatternAvx2(p, n, up, down));
}

PIXMERE_TARGET_AVX2 void addFourByteAvx2(uint8_t* p, int n, const int* offsets)
{
    uint32_t up, down;
    offsetPatterns(offsets, 3, up, down);
    addFourByteScalar(p, n, offsets, addPatternAvx2(p, 4 * n, up, down) / 4);
}

#else

void addGrayBaseline(uint8_t* p, int n, int offset) { addGrayScalar(p, n, offset, 0); }
void addFourByteBaseline(uint8_t* p, int n, const int* offsets) { addFourByteScalar(p, n, offsets, 0); }

#endif

void lookupGray(uint8_t* p, int n, const uint8_t* table)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        std::uint64_t out = 0;
        for (int k = 0; k < 8; ++k)
            out |= std::uint64_t(table[(v >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(p + i, &out, 8);
    }
    for (; i < n; ++i)
        p[i] = table[p[i]];
}

void lookupFourByte(uint8_t* p, int n, const uint8_t* const* tables)
{
    const uint8_t* t0 = tables[0];
    const uint8_t* t1 = tables[1];
    const uint8_t* t2 = tables[2];
    for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        const uint32_t out = uint32_t(t0[v & 0xFF]) | uint32_t(t1[(v >> 8) & 0xFF]) << 8 |
                             uint32_t(t2[(v >> 16) & 0xFF]) << 16 | (v & 0xFF000000u);
        std::memcpy(p + 4 * i, &out, 4);
    }
}

constexpr Kernels kBaseline{addGrayBaseline, addFourByteBaseline, lookupGray, lookupFourByte};
#if defined(__x86_64__)
constexpr Kernels kAvx2{addGrayAvx2, addFourByteAvx2, lookupGray, lookupFourByte};
#else
constexpr Kernels kAvx2 = kBaseline;
#endif

}  // namespace

const Kernels& kernelsFor(Imgo::Simd::Level level)
{
    return level == Imgo::Simd::Level::Avx2 ? kAvx2 : kBaseline;
}

const Kernels& activeKernels()
{
    static const Kernels& picked = kernelsFor(Imgo::Simd::active());
    return picked;
}

}  // namespace ColorAdjustKernels
