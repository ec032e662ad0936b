// LockedSlotArray and the lock guards. Slots are only ever emptied and reused,
// never taken out, so an entry's index stays valid while it is registered.
#include "runtime/locked_slot_array.h"

#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/session.h"

namespace Imgo {

LockedSlotArray::LockedSlotArray(unsigned int limit) : limit_(limit) {}

// The list owns its mutex but not its entries: whatever the slots still point to is left alone
// here.
LockedSlotArray::~LockedSlotArray()
{
    delete lock_;
}

void LockedSlotArray::createLock()
{
    if (lock_ == nullptr)
        createLock(IMGOSession::instance()->runTime());
}

void LockedSlotArray::createLock(RunTimeInterface* runtime)
{
    // Nothing synchronises this check, so the mutex has to be made before threads share the list.
    // A null runtime leaves the list without one.
    if (lock_ == nullptr && runtime != nullptr)
        lock_ = runtime->newMutexLock();
}

void LockedSlotArray::lock()
{
    if (lock_ != nullptr)
        lock_->lock();
}

void LockedSlotArray::unlock()
{
    if (lock_ != nullptr)
        lock_->unlock();
}

unsigned int LockedSlotArray::add(void* entry)
{
    const unsigned int count = numSlots();
    // A hint equal to the slot count means no slot is empty, so the search is skipped and the
    // entry is appended.
    if (hint_ < count) {
        if (slots_[hint_] == nullptr) {
            slots_[hint_] = entry;
            --emptySlots_;
            return hint_;
        }
        // The hint stays on a slot after it is refilled, so earlier gaps are found here. With
        // slots A, B, C, removing 1 then 0 sets the hint to 0; the next add takes 0, and the one
        // after scans and takes 1.
        for (unsigned int i = 0; i < count; ++i) {
            if (slots_[i] == nullptr) {
                slots_[i] = entry;
                --emptySlots_;
                return i;
            }
        }
    }
    slots_.push_back(entry);
    hint_ = numSlots();
    return hint_ - 1;
}

void LockedSlotArray::removeAt(unsigned int index)
{
    // Counting an already empty slot again would make numLive() too low.
    if (index >= numSlots() || slots_[index] == nullptr)
        return;
    slots_[index] = nullptr;
    ++emptySlots_;
    hint_ = index;
}

void LockedSlotArray::remove(void* entry)
{
    for (unsigned int i = 0; i < numSlots(); ++i) {
        // The null test keeps a null argument from matching an empty slot. An entry added twice
        // needs two calls.
        if (slots_[i] == entry && entry != nullptr) {
            removeAt(i);
            return;
        }
    }
}

void* LockedSlotArray::at(unsigned int index) const
{
    return index < numSlots() ? slots_[index] : nullptr;
}

// Empty slots are skipped, so n is not an index: with A, empty, C, n = 1 gives C.
void* LockedSlotArray::liveEntry(unsigned int n) const
{
    for (void* slot : slots_) {
        if (slot != nullptr) {
            if (n == 0)
                return slot;
            --n;
        }
    }
    return nullptr;
}

unsigned int LockedSlotArray::numLive() const
{
    return numSlots() - emptySlots_;
}

LockedSlotArrayGuard::LockedSlotArrayGuard(LockedSlotArray* list) : list_(list)
{
    if (list_ != nullptr)
        list_->lock();
}

LockedSlotArrayGuard::~LockedSlotArrayGuard()
{
    if (list_ != nullptr)
        list_->unlock();
}

MutexLockGuard::MutexLockGuard(MutexLock* lock) : lock_(lock)
{
    if (lock_ != nullptr)
        lock_->lock();
}

MutexLockGuard::~MutexLockGuard()
{
    if (lock_ != nullptr)
        lock_->unlock();
}

std::atomic<MutexLock*>& LazyMutexLockGuard::processWideSlot()
{
    // Outlives every session; the lock in it stays until the process ends.
    static std::atomic<MutexLock*> slot{nullptr};
    return slot;
}

MutexLock* LazyMutexLockGuard::ensureLock(std::atomic<MutexLock*>& slot)
{
    MutexLock* lock = slot.load(std::memory_order_acquire);
    if (lock != nullptr)
        return lock;
    IMGOSession* session = IMGOSession::instance();
    MutexLockGuard creation(session->lazyCreationLock());
    // Another thread may have filled the slot while this one waited for the creation lock.
    lock = slot.load(std::memory_order_acquire);
    if (lock == nullptr) {
        MutexLock* made = session->runTime()->newMutexLock();
        // The exchange keeps one lock per slot even if no creation lock exists yet.
        if (made != nullptr && !slot.compare_exchange_strong(lock, made, std::memory_order_acq_rel))
            delete made;
        else
            lock = made;
    }
    return lock;
}

LazyMutexLockGuard::LazyMutexLockGuard(std::atomic<MutexLock*>& slot)
{
    // If this throws, lock_ is still null and the base destructor unlocks nothing; otherwise that
    // destructor releases the mutex.
    lock_ = ensureLock(slot);
    if (lock_ != nullptr)
        lock_->lock();
}

LazyMutexLockGuard::LazyMutexLockGuard() : LazyMutexLockGuard(processWideSlot()) {}

}  // namespace Imgo
