// The keyed copy loop built for the baseline and for AVX2, one instance per pixel width and
// transparency test.
#include "image/blitter/blit_kernels.h"

namespace Imgo::Blit {

namespace {

// Chooses which build of the keyed copy loop an engine will call through a pointer. Both wrappers
// run the same keyedCopyRun and differ only in the instruction set they are compiled for. Engines
// call keyedRunFor once, in their constructors, and keep the result.
template <int B, class Skip> void keyedRunBaseline(Byte* dst, const Byte* src, int count, const Skip& skip)
{
    keyedCopyRun<B>(dst, src, count, skip);
}

#if PIXMERE_HAVE_AVX2_VARIANTS
template <int B, class Skip>
PIXMERE_TARGET_AVX2 void keyedRunAvx2(Byte* dst, const Byte* src, int count, const Skip& skip)
{
    keyedCopyRun<B>(dst, src, count, skip);
}
#endif

}  // namespace

template <int B, class Skip> KeyedRunFn<B, Skip> keyedRunFor(Simd::Level level)
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    // Asking for AVX2 is not enough: without the support check, a CPU lacking it would stop on an
    // illegal instruction.
    if (level == Simd::Level::Avx2 && Simd::supported(level))
        return &keyedRunAvx2<B, Skip>;
#endif
    (void)level;
    return &keyedRunBaseline<B, Skip>;
}

template KeyedRunFn<1, KeyedSkip<1>> keyedRunFor<1, KeyedSkip<1>>(Simd::Level);
template KeyedRunFn<2, KeyedSkip<2>> keyedRunFor<2, KeyedSkip<2>>(Simd::Level);
template KeyedRunFn<4, KeyedSkip<4>> keyedRunFor<4, KeyedSkip<4>>(Simd::Level);
template KeyedRunFn<8, KeyedSkip<8>> keyedRunFor<8, KeyedSkip<8>>(Simd::Level);
template KeyedRunFn<16, KeyedSkip<16>> keyedRunFor<16, KeyedSkip<16>>(Simd::Level);
template KeyedRunFn<4, AlphaSkip> keyedRunFor<4, AlphaSkip>(Simd::Level);

}  // namespace Imgo::Blit
