// Light_Mutex: the owner-re-entrant mutex behind every MutexLock of the toolkit.
// Uncontended lock/unlock is one atomic exchange; contention spins briefly, then sleeps.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/locks.h"

namespace Imgo {

class Light_Mutex final : public MutexLock {
public:
    // spinCount: attempts before sleeping; defaultSpinCount() is 10000 on machines
    // with more than one processor and 0 otherwise.
    explicit Light_Mutex(unsigned int spinCount = defaultSpinCount());
    ~Light_Mutex() override;
    Light_Mutex(const Light_Mutex&) = delete;
    Light_Mutex& operator=(const Light_Mutex&) = delete;

    void lock() override;
    // Only the owner's unlock counts; an unlock by another thread is ignored.
    void unlock() override;

    bool heldByCurrentThread() const;
    unsigned int spinCount() const { return spinCount_; }

    static unsigned int defaultSpinCount();
    // A small non-zero number naming the calling thread, never reused in the process.
    static std::uint64_t currentThreadToken();

private:
    void acquireSlow();

    // 0 free, 1 held, 2 held with possible sleepers.
    std::atomic<int> state_{0};
    std::atomic<std::uint64_t> owner_{0};
    unsigned int depth_ = 0;  // touched only by the owner
    unsigned int spinCount_;
};

}  // namespace Imgo
