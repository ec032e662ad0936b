// CPU feature detection for the kernel variants.
#include "image/blitter/simd_level.h"

#include <atomic>

namespace Imgo::Simd {

namespace {

Level bestOfCpu()
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    // Needed before the feature queries when this runs during static initialisation, ahead of the
    // runtime's own set-up.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3"))
        return Level::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return Level::Ssse3;
#endif
    return Level::Baseline;
}

// A function-local static, so the first caller initialises it, whatever the order of static
// constructors.
std::atomic<Level>& chosen()
{
    static std::atomic<Level> level(bestOfCpu());
    return level;
}

}  // namespace

bool supported(Level level)
{
    // Kept apart from chosen(), so forcing Baseline does not stop a later return to Avx2.
    static const Level best = bestOfCpu();
    return static_cast<int>(level) <= static_cast<int>(best);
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
