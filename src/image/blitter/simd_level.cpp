// CPU feature detection for the kernel variants.
#include "image/blitter/simd_level.h"

#include <atomic>

namespace Imgo::Simd {

namespace {

bool cpuHasAvx2()
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<Level>& chosen()
{
    static std::atomic<Level> level(cpuHasAvx2() ? Level::Avx2 : Level::Baseline);
    return level;
}

}  // namespace

bool supported(Level level)
{
    static const bool avx2 = cpuHasAvx2();
    return level == Level::Baseline || avx2;
}

Level active() { return chosen().load(std::memory_order_relaxed); }

bool force(Level level)
{
    if (!supported(level))
        return false;
    chosen().store(level, std::memory_order_relaxed);
    return true;
}

}  // namespace Imgo::Simd
