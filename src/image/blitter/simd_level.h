// The instruction set the row kernels run with: the x86-64 baseline (SSE2) or AVX2, picked
// once at start-up from the CPU. Engines and kernels built afterwards take their function
// pointers for that level; tests and benchmarks may force the baseline to compare the two.
#pragma once

namespace Imgo::Simd {

enum class Level { Baseline, Avx2 };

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
#else
#define PIXMERE_HAVE_AVX2_VARIANTS 0
#define PIXMERE_TARGET_AVX2
#endif

#define PIXMERE_ALWAYS_INLINE inline __attribute__((always_inline))
