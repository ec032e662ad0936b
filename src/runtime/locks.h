// Synchronisation interfaces of the runtime layer: the re-entrant mutex, the
// many-readers/one-writer lock and the manual-reset event.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

// A mutex that its owner may lock again without blocking; only the unlock that
// matches the outermost lock releases it.
class IMGO_API MutexLock {
public:
    virtual ~MutexLock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Readers share the lock; a writer excludes readers and other writers.
class IMGO_API ReadManyWriteOneLock {
public:
    virtual ~ReadManyWriteOneLock() = default;
    // Both return true once the lock is held.
    virtual bool lockRead() = 0;
    virtual void unlockRead() = 0;
    virtual bool lockWrite() = 0;
    virtual void unlockWrite() = 0;
};

// A manual-reset event: once set it stays signalled until reset.
class IMGO_API Event {
public:
    static constexpr unsigned int kInfinite = 0xFFFFFFFFu;

    virtual ~Event() = default;
    // True when the event was signalled before the timeout (milliseconds) ran out.
    virtual bool wait(unsigned int timeoutMs) = 0;
    // Waits without limit; always true.
    virtual bool wait() = 0;
    // true signals the event, false resets it.
    virtual void set(bool signalled) = 0;
};

}  // namespace Imgo
