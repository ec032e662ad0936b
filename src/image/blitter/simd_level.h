// The instruction set the row kernels run with: the x86-64 baseline (SSE2), SSSE3 (byte
// shuffles, for the few kernels that need them to run at one speed) or AVX2, picked once at
// start-up from the CPU. Engines and kernels built afterwards take their function
// pointers for that level; tests and benchmarks may force the baseline to compare the two.
#pragma once

namespace Imgo::Simd {

// Ordered: a CPU with a level has every level before it. Kernels with no form of their own
// for a level take the nearest one below.
enum class Level { Baseline, Ssse3, Avx2 };

// Whether this CPU runs the level's code.
bool supported(Level level);

// The level engines pick their kernels for: the best supported one unless forced.
Level active();

// Makes later picks use the level; answers false (and changes nothing) when the CPU lacks it.
bool force(Level level);

}  // namespace Imgo::Simd

// Marks a function to be compiled for AVX2 (with its inlined callees).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIXMERE_HAVE_AVX2_VARIANTS 1
#define PIXMERE_TARGET_AVX2 __attribute__((target("avx2")))
#define PIXMERE_TARGET_SSSE3 __attribute__((target("ssse3")))
#else
#define PIXMERE_HAVE_AVX2_VARIANTS 0
#define PIXMERE_TARGET_AVX2
#define PIXMERE_TARGET_SSSE3
#endif

#define PIXMERE_ALWAYS_INLINE inline __attribute__((always_inline))
