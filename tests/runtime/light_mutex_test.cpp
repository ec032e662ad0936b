// The re-entrant mutex: nesting by its owner, exclusion of other threads, and a
// counter stress test that finds lost updates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "runtime/light_mutex.h"

using namespace Imgo;
using namespace std::chrono_literals;

namespace {

// Starts a thread that locks and unlocks the mutex; the future is ready once it has the lock.
std::future<void> lockFromOtherThread(Light_Mutex& mutex, std::thread& thread)
{
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> taken = promise->get_future();
    thread = std::thread([&mutex, promise] {
        mutex.lock();
        promise->set_value();
        mutex.unlock();
    });
    return taken;
}

}  // namespace

TEST(LightMutexTest, NestedLockIsReleasedOnlyByTheOutermostUnlock)
{
    for (unsigned spin : {0u, Light_Mutex::defaultSpinCount()}) {
        Light_Mutex mutex(spin);
        mutex.lock();
        mutex.lock();
        mutex.unlock();
        EXPECT_TRUE(mutex.heldByCurrentThread());

        std::thread other;
        std::future<void> taken = lockFromOtherThread(mutex, other);
        // One unlock of two: the other thread must still be kept out.
        EXPECT_EQ(taken.wait_for(100ms), std::future_status::timeout) << "spin " << spin;
        mutex.unlock();
        EXPECT_EQ(taken.wait_for(5s), std::future_status::ready) << "spin " << spin;
        other.join();
        EXPECT_FALSE(mutex.heldByCurrentThread());
    }
}

TEST(LightMutexTest, TwiceLockedAndTwiceUnlockedIsFreeForAnotherThread)
{
    Light_Mutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.unlock();
    mutex.unlock();
    std::thread other;
    EXPECT_EQ(lockFromOtherThread(mutex, other).wait_for(5s), std::future_status::ready);
    other.join();
}

TEST(LightMutexTest, UnlockByAnotherThreadIsIgnored)
{
    Light_Mutex mutex;
    mutex.lock();
    std::thread([&] { mutex.unlock(); }).join();
    EXPECT_TRUE(mutex.heldByCurrentThread());
    std::thread other;
    std::future<void> taken = lockFromOtherThread(mutex, other);
    EXPECT_EQ(taken.wait_for(50ms), std::future_status::timeout);
    mutex.unlock();
    EXPECT_EQ(taken.wait_for(5s), std::future_status::ready);
    other.join();
}

TEST(LightMutexTest, ManyThreadsLoseNoUpdates)
{
    for (unsigned spin : {0u, 10000u}) {
        Light_Mutex mutex(spin);
        long counter = 0;  // deliberately plain: only the mutex protects it
        constexpr int kThreads = 8;
        constexpr int kRounds = 20000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    mutex.lock();
                    mutex.lock();  // nested, as list guards nest
                    ++counter;
                    mutex.unlock();
                    ++counter;
                    mutex.unlock();
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(counter, 2L * kThreads * kRounds) << "spin " << spin;
    }
}
