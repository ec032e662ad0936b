// Reader/writer lock and manual-reset event of the Linux runtime: who waits for
// whom, a torn-state stress test, and deadline-bound waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "kernel/posix_runtime.h"
#include "kernel/posix_sync.h"

using namespace Imgo;
using namespace std::chrono_literals;

TEST(PosixReadWriteLockTest, WriterWaitsForEveryReader)
{
    PosixReadWriteLock lock;
    ASSERT_TRUE(lock.lockRead());
    ASSERT_TRUE(lock.lockRead());  // readers share the lock
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lockWrite();
        written = true;
        lock.unlockWrite();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(written);
    lock.unlockRead();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(written) << "one reader is still inside";
    lock.unlockRead();
    writer.join();
    EXPECT_TRUE(written);
}

TEST(PosixReadWriteLockTest, ReadersArrivingWhileAWriterHoldsWait)
{
    PosixReadWriteLock lock;
    ASSERT_TRUE(lock.lockWrite());
    std::atomic<int> readersIn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            lock.lockRead();
            ++readersIn;
            lock.unlockRead();
        });
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(readersIn, 0);
    lock.unlockWrite();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(readersIn, 3);
}

TEST(PosixReadWriteLockTest, ReadersNeverSeeAHalfWrittenRecord)
{
    PosixRunTime runtime;
    ReadManyWriteOneLock* lock = runtime.newReadManyWriteOneLock();
    ASSERT_NE(lock, nullptr);
    // Plain fields: only the lock keeps them consistent (the sanitizer build and
    // ThreadSanitizer see any unguarded access).
    struct Record {
        long a = 0;
        long b = 0;
        long sum = 0;
    } record;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 3000; ++i) {
                lock->lockWrite();
                record.a += w + 1;
                std::this_thread::yield();
                record.b -= w + 1;
                record.sum = record.a + record.b;
                lock->unlockWrite();
            }
        });
    }
    for (int r = 0; r < 5; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                lock->lockRead();
                lock->lockRead();  // a reader may nest its read lock
                if (record.a + record.b != 0 || record.sum != 0)
                    ++torn;
                lock->unlockRead();
                lock->unlockRead();
                ++reads;
                // Readers may nest, so the lock prefers them: without a pause five
                // spinning readers starve the writers on a loaded machine.
                std::this_thread::yield();
            }
        });
    }
    for (int w = 0; w < 3; ++w)
        threads[std::size_t(w)].join();
    stop = true;
    for (std::size_t i = 3; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(record.a, 3000L * 6);
    delete lock;
}

TEST(PosixEventTest, TimedWaitEndsAtItsDeadline)
{
    PosixRunTime runtime;
    Event* event = runtime.newEvent();
    ASSERT_NE(event, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event->wait(100));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 95ms);
    EXPECT_LT(elapsed, 1000ms);
    delete event;
}

TEST(PosixEventTest, ManualResetStaysSignalledUntilReset)
{
    PosixEvent event;
    event.set(true);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(10));
    EXPECT_TRUE(event.wait());
    event.set(false);
    EXPECT_FALSE(event.wait(0));

    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        event.set(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.wait(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
    setter.join();
}
