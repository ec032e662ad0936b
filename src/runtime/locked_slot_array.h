// LockedSlotArray, the registry list whose entries keep their index while they
// are registered, and the scoped guards that lock such lists and mutexes.
#pragma once

#include <atomic>
#include <vector>

#include "runtime/imgo_api.h"

namespace Imgo {

class MutexLock;
class RunTimeInterface;

// None of the list operations lock by themselves: callers bracket them with
// lock()/unlock() or a LockedSlotArrayGuard.
class IMGO_API LockedSlotArray {
public:
    // The limit is kept for callers' information and not enforced.
    explicit LockedSlotArray(unsigned int limit = 0x7FFFFFFFu);
    ~LockedSlotArray();
    LockedSlotArray(const LockedSlotArray&) = delete;
    LockedSlotArray& operator=(const LockedSlotArray&) = delete;

    // Makes the list's mutex through the session's runtime (or the given one) when
    // it has none yet. Without a session the session lookup throws.
    void createLock();
    void createLock(RunTimeInterface* runtime);
    bool hasLock() const { return lock_ != nullptr; }

    // Without a lock both do nothing.
    void lock();
    void unlock();

    // The entry's index: the hinted empty slot, else the first empty slot, else a new one.
    unsigned int add(void* entry);
    // Empties a slot and makes it the hint; an index out of range or already empty is ignored.
    void removeAt(unsigned int index);
    // Empties the first slot holding exactly this pointer, if any.
    void remove(void* entry);
    // The raw slot, null when empty or out of range.
    void* at(unsigned int index) const;
    // The n-th registered entry counting from index 0, or null.
    void* liveEntry(unsigned int n) const;
    unsigned int numLive() const;
    unsigned int numSlots() const { return unsigned(slots_.size()); }
    unsigned int limit() const { return limit_; }

private:
    unsigned int hint_ = 0;
    std::vector<void*> slots_;
    unsigned int emptySlots_ = 0;
    MutexLock* lock_ = nullptr;
    unsigned int limit_;
};

class IMGO_API LockedSlotArrayGuard {
public:
    explicit LockedSlotArrayGuard(LockedSlotArray* list);
    ~LockedSlotArrayGuard();
    LockedSlotArrayGuard(const LockedSlotArrayGuard&) = delete;
    LockedSlotArrayGuard& operator=(const LockedSlotArrayGuard&) = delete;

private:
    LockedSlotArray* list_;
};

// Locks a mutex for its lifetime; a null mutex is allowed and does nothing.
class IMGO_API MutexLockGuard {
public:
    explicit MutexLockGuard(MutexLock* lock);
    ~MutexLockGuard();
    MutexLockGuard(const MutexLockGuard&) = delete;
    MutexLockGuard& operator=(const MutexLockGuard&) = delete;

protected:
    MutexLockGuard() = default;
    MutexLock* lock_ = nullptr;
};

// Locks the mutex held in a slot, making it first (once, under the session's
// lazy-creation lock) when the slot is still empty. The slot is atomic so that
// threads finding the lock made may go straight to locking it.
class IMGO_API LazyMutexLockGuard : public MutexLockGuard {
public:
    explicit LazyMutexLockGuard(std::atomic<MutexLock*>& slot);
    // The process-wide lazy lock.
    LazyMutexLockGuard();

    // The process-wide slot used by the form without argument.
    static std::atomic<MutexLock*>& processWideSlot();
    // The lock in a slot, made when missing (the step the guard runs first).
    static MutexLock* ensureLock(std::atomic<MutexLock*>& slot);
};

}  // namespace Imgo
