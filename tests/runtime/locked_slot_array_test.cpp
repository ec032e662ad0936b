// LockedSlotArray index reuse by hint and by scan, the guards, and the lazily
// created locks (one per slot, also under a race).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/locked_slot_array.h"
#include "runtime/locks.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;

namespace {
// The array stores the addresses of these integers and the tests compare only pointers, so the
// values do not matter.
int P, Q, R, S, T, U;
}  // namespace

TEST(LockedSlotArrayTest, RemovedSlotsAreReusedByHintThenByScan)
{
    LockedSlotArray list;
    EXPECT_EQ(list.add(&P), 0u);
    EXPECT_EQ(list.add(&Q), 1u);
    EXPECT_EQ(list.add(&R), 2u);
    // Removal leaves a hole at index 1 and R stays at index 2, so the next add returns 1 and the
    // live count is back at 3.
    list.remove(&Q);
    EXPECT_EQ(list.add(&S), 1u);
    EXPECT_EQ(list.liveEntry(1), &S);
    EXPECT_EQ(list.numLive(), 3u);

    // Two holes are open now, 0 and 2, and they are filled in that order of preference: the one
    // emptied last, then the lowest one the scan meets.
    list.remove(&P);
    list.remove(&R);
    EXPECT_EQ(list.add(&T), 2u) << "the hint: the slot emptied last";
    EXPECT_EQ(list.add(&U), 0u) << "the scan from index 0";
    EXPECT_EQ(list.numLive(), 3u);
    EXPECT_EQ(list.add(&P), 3u) << "no empty slot: appended";
}

TEST(LockedSlotArrayTest, LookupsOutOfRangeAndUnknownRemovals)
{
    LockedSlotArray list;
    list.add(&P);
    list.add(&Q);
    list.add(&R);
    EXPECT_EQ(list.liveEntry(5), nullptr);
    EXPECT_EQ(list.liveEntry(3), nullptr);
    EXPECT_EQ(list.at(7), nullptr);
    list.remove(&S);
    EXPECT_EQ(list.numLive(), 3u);
    // Slot 1 is emptied but not closed up. at(1) reads the raw slot and gives null, while
    // liveEntry(1) counts filled slots only and so gives R, which still sits at index 2.
    list.removeAt(1);
    list.removeAt(1);  // already empty: counted once
    list.removeAt(40);
    EXPECT_EQ(list.numLive(), 2u);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_EQ(list.liveEntry(1), &R);
}

TEST(LockedSlotArrayTest, LockBeforeCreateLockIsANoOpAndNeedsNoSession)
{
    LockedSlotArray list;
    EXPECT_FALSE(list.hasLock());
    {
        // Without a created lock the guard and lock() do nothing, so taking both on one thread
        // cannot block and add still works.
        LockedSlotArrayGuard guard(&list);
        list.lock();
        list.add(&P);
        list.unlock();
    }
    EXPECT_EQ(list.numLive(), 1u);
    // createLock() is the step that needs a session. When it throws, the array is left without a
    // lock.
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { list.createLock(); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.code, IMGOSettingsException::NotInitialized);
    EXPECT_FALSE(list.hasLock());
}

TEST(LockedSlotArrayTest, CreatedLockIsReentrantForItsHolder)
{
    ImgoTest::ScopedSession session;
    LockedSlotArray list;
    list.createLock();
    ASSERT_TRUE(list.hasLock());
    // Both guards are held by one thread, so a lock that is not reentrant would hang at the inner
    // one.
    LockedSlotArrayGuard outer(&list);
    LockedSlotArrayGuard inner(&list);
    list.add(&P);
    EXPECT_EQ(list.numLive(), 1u);
}

TEST(LazyMutexLockGuardTest, OneLockPerSlotEvenUnderARace)
{
    ImgoTest::ScopedSession session;
    std::atomic<MutexLock*> slot{nullptr};
    { LazyMutexLockGuard first(slot); }
    // The first guard filled the slot and left the lock there when it ended. The second must find
    // that same lock, not make another.
    MutexLock* made = slot.load();
    ASSERT_NE(made, nullptr);
    { LazyMutexLockGuard second(slot); }
    EXPECT_EQ(slot.load(), made);
    // The test deletes the lock itself. The exchange also empties the slot, so the threads below
    // start from null again.
    delete slot.exchange(nullptr);

    // Many threads reach the empty slot at once; the guarded counter shows exclusion.
    long counter = 0;
    std::vector<std::thread> threads;
    // Eight threads with 2000 rounds each must give 16000. The counter is a plain long, so two
    // locks made in the race could lose increments.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                LazyMutexLockGuard guard(slot);
                ++counter;
            }
        });
    }
    // All threads must have ended before the counter is read and the lock is deleted.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 16000);
    delete slot.exchange(nullptr);
}

TEST(LazyMutexLockGuardTest, NeedsASessionToMakeTheLock)
{
    std::atomic<MutexLock*> slot{nullptr};
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { LazyMutexLockGuard guard(slot); });
    EXPECT_TRUE(c.thrown);
    // The failed attempt leaves the slot null, so a later guard can still fill it.
    EXPECT_EQ(slot.load(), nullptr);
    MutexLockGuard nothing(nullptr);  // a null mutex is allowed
}

TEST(LazyMutexLockGuardTest, ProcessWideLockOutlivesTheSession)
{
    MutexLock* made;
    {
        ImgoTest::ScopedSession session;
        // Declared after the session, this guard is destroyed first and lets go of the lock while
        // the session still exists.
        LazyMutexLockGuard guard;
        made = LazyMutexLockGuard::processWideSlot().load();
        ASSERT_NE(made, nullptr);
    }
    // Found made: no session is needed any more.
    LazyMutexLockGuard again;
    EXPECT_EQ(LazyMutexLockGuard::processWideSlot().load(), made);
}
