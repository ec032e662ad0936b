// The blitter's own forward row copy, for the layouts where the C library's copy is slow.
#include "image/blitter/blit_kernels.h"

#include <emmintrin.h>
#if PIXMERE_HAVE_AVX2_VARIANTS
#include <immintrin.h>
#endif

namespace Imgo::Blit {

namespace {

// Copies whole 64-byte blocks, then leaves the rest to memcpy. The loads and stores are the
// unaligned forms, so neither pointer needs alignment, but the __restrict promise means the two
// ranges must not overlap. With n = 150 the loop copies 128 bytes and memcpy the last 22.
void copyForwardSse2(Byte* __restrict dst, const Byte* __restrict src, std::size_t n)
{
    std::size_t i = 0;
    // Adding to i rather than subtracting from n matters: n - 64 would wrap to a huge unsigned
    // value for rows shorter than a block.
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    std::memcpy(dst + i, src + i, n - i);
}

#if PIXMERE_HAVE_AVX2_VARIANTS
// Must be called on a CPU with AVX2, which copyForward checks first; elsewhere its instructions
// would fault.
PIXMERE_TARGET_AVX2 void copyForwardAvx2(Byte* __restrict dst, const Byte* __restrict src, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 96), d);
    }
    // Between 0 and 127 bytes remain here; n = 300 leaves 44.
    std::memcpy(dst + i, src + i, n - i);
}
#endif

}  // namespace

void copyForward(Byte* __restrict dst, const Byte* __restrict src, std::size_t n)
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    // The level is read on each call, so a forced level applies from the next row on.
    if (Simd::active() == Simd::Level::Avx2) {
        copyForwardAvx2(dst, src, n);
        return;
    }
#endif
    copyForwardSse2(dst, src, n);
}

}  // namespace Imgo::Blit
