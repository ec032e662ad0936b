// Linux forms of the runtime layer's reader/writer lock and manual-reset event:
// blocking primitives, never spin-waits, and waits that run to a deadline.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "runtime/locks.h"

namespace Imgo {

// Reader-preferring blocking lock: readers share it, a writer waits for the last
// reader and readers arriving while a writer holds it wait for the writer.
class PosixReadWriteLock final : public ReadManyWriteOneLock {
public:
    PosixReadWriteLock();
    ~PosixReadWriteLock() override;
    PosixReadWriteLock(const PosixReadWriteLock&) = delete;
    PosixReadWriteLock& operator=(const PosixReadWriteLock&) = delete;

    bool lockRead() override;
    void unlockRead() override;
    bool lockWrite() override;
    void unlockWrite() override;

private:
    pthread_rwlock_t lock_;
};

class PosixEvent final : public Event {
public:
    PosixEvent() = default;
    PosixEvent(const PosixEvent&) = delete;
    PosixEvent& operator=(const PosixEvent&) = delete;

    // Waits until the deadline now + timeoutMs (kInfinite: without limit).
    bool wait(unsigned int timeoutMs) override;
    bool wait() override;
    void set(bool signalled) override;
    bool isSet();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace Imgo
