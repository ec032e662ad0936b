// Light_Mutex: owner id plus depth counter over a three-state futex word
// (std::atomic wait/notify), so nested unlocks never release the mutex early.
#include "runtime/light_mutex.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Imgo {

namespace {

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

std::atomic<unsigned int> g_processorCount{0};
std::atomic<std::uint64_t> g_nextThreadToken{1};

}  // namespace

unsigned int Light_Mutex::defaultSpinCount()
{
    unsigned int count = g_processorCount.load(std::memory_order_relaxed);
    if (count == 0) {
        count = std::thread::hardware_concurrency();
        if (count == 0)
            count = 1;
        g_processorCount.store(count, std::memory_order_relaxed);
    }
    return count > 1 ? 10000u : 0u;
}

std::uint64_t Light_Mutex::currentThreadToken()
{
    thread_local const std::uint64_t token = g_nextThreadToken.fetch_add(1, std::memory_order_relaxed);
    return token;
}

Light_Mutex::Light_Mutex(unsigned int spinCount) : spinCount_(spinCount) {}

Light_Mutex::~Light_Mutex() = default;

bool Light_Mutex::heldByCurrentThread() const
{
    return owner_.load(std::memory_order_relaxed) == currentThreadToken();
}

void Light_Mutex::lock()
{
    const std::uint64_t self = currentThreadToken();
    // Only this thread can have stored its own token, so a relaxed read suffices.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    int expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        acquireSlow();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void Light_Mutex::acquireSlow()
{
    for (unsigned int i = 0; i < spinCount_; ++i) {
        if (state_.load(std::memory_order_relaxed) == 0) {
            int expected = 0;
            if (state_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        cpuRelax();
    }
    // Mark the word contended and sleep until an unlock hands it over.
    while (state_.exchange(2, std::memory_order_acquire) != 0)
        state_.wait(2, std::memory_order_relaxed);
}

void Light_Mutex::unlock()
{
    if (owner_.load(std::memory_order_relaxed) != currentThreadToken())
        return;
    if (--depth_ > 0)
        return;
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2)
        state_.notify_one();
}

}  // namespace Imgo
