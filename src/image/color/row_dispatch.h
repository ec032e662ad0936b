// Colour row kernels built for the baseline and for AVX2: a kernel's body is a lambda marked
// PIXMERE_ROW_BODY, compiled into both variants, and the variant of the level chosen at
// start-up (image/blitter/simd_level.h) runs it.
#pragma once

#include "image/blitter/simd_level.h"

#define PIXMERE_ROW_BODY __attribute__((always_inline))

namespace Imgo::RowDispatch {

#if PIXMERE_HAVE_AVX2_VARIANTS
template <class Body> PIXMERE_TARGET_AVX2 void runAvx2(const Body& body)
{
    body();
}
#endif

template <class Body> void runBaseline(const Body& body)
{
    body();
}

template <class Body> inline void run(const Body& body)
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    if (Simd::active() == Simd::Level::Avx2) {
        runAvx2(body);
        return;
    }
#endif
    runBaseline(body);
}

}  // namespace Imgo::RowDispatch
