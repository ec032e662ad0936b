// The read-ahead job manager: grants from the budget and how they shrink, waiting
// for memory, read-ahead into the spare buffer, write-behind, and a soak test of
// several threads paging through a small budget.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/job_manager.h"
#include "runtime/paging_system.h"
#include "runtime/temporary_paging.h"
#include "runtime/tile_heap.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/spy_runtime.h"

using namespace Imgo;
using namespace std::chrono_literals;
using ImgoTest::pathSpecifier;

namespace {

// 16 KB, one unit of the memory budget. Limits are given in kilobytes, so setMemoryLimit(n * 16)
// makes room for n of these pages.
constexpr int kPage = 16384;

// A job with a fixed shape: so many bands of so many pages, read forwards or in reverse. The
// manager asks for these values to size grants and to plan read-ahead, so each test steers it
// through the constructor arguments alone.
class TestJob : public Job {
public:
    TestJob(int bands, int pagesPerBand, bool reversed = false, int pageBytes = kPage)
        : bands_(bands), pages_(pagesPerBand), reversed_(reversed), pageBytes_(pageBytes)
    {
    }
    int pageBytes() override { return pageBytes_; }
    std::pair<int, int> readAheadShape() override { return {bands_, pages_}; }
    bool isReversed() override { return reversed_; }
    // Reports the job as standing at its start, whatever has been read; the row order in these
    // tests comes from the calls to readPages.
    int position(int& current, int& total) override
    {
        current = 0;
        total = bands_;
        return total;
    }

private:
    int bands_, pages_;
    bool reversed_;
    int pageBytes_;
};

// Bytes that depend only on row and salt, so a reader can rebuild what a writer stored instead of
// keeping a copy. Different rows get different seeds, which makes a band delivered from the wrong
// row show up as a mismatch. A shorter pattern is a prefix of a longer one with the same row and
// salt.
std::vector<unsigned char> rowPattern(int tiles, int row, unsigned salt = 0)
{
    std::vector<unsigned char> v(std::size_t(tiles) * kPage);
    std::mt19937 gen(unsigned(row) * 7919u + salt);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

class JobManagerTest : public ::testing::Test {
protected:
    explicit JobManagerTest(PosixRunTime::IoMode mode = PosixRunTime::IoMode::Automatic)
        : runtime(mode), manager(&runtime)
    {
        int index = -1;
        manager.addPagingVolume(pathSpecifier(dir.file("jobs.tmp")), 256ull << 20, index);
    }

    // A table of rows x tiles, every row written with its own pattern.
    PageTableHandle writtenTable(int rows, int tiles, std::vector<PageHandle>& pages)
    {
        // Handles are appended row by row, so tile c of row r sits at r * tiles + c. That index
        // counts from zero, so the vector must be empty on entry. Each pattern is a temporary that
        // dies at the end of its statement, so writePages must be finished with the memory when it
        // returns.
        PageTableHandle table = manager.createPageTable(rows, tiles, kPage);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < tiles; ++c)
                pages.push_back(manager.pageOf(table, r, c));
            manager.writePages(table, &pages[std::size_t(r * tiles)], tiles, rowPattern(tiles, r).data());
        }
        return table;
    }

    // Takes the handles by reference because releasePage is given the caller's own handle and not
    // a copy.
    void releaseAll(PageTableHandle table, std::vector<PageHandle>& pages)
    {
        for (PageHandle& p : pages)
            manager.releasePage(table, p);
    }

    // Reads one band the way a row composer does; true when the pages arrived.
    bool readBand(TestJob& job, PageTableHandle table, const std::vector<PageHandle>& pages, int row, int tiles)
    {
        // One full cycle: reserve, read, compare, release. The comparison has to come before the
        // release, since releasing may give the buffer back to the budget.
        Job::Grant* grant = job.reserveJobMemory();
        EXPECT_GE(grant->pageCount, tiles);
        manager.readPages(table, tiles, &pages[std::size_t(row * tiles)], grant->buffer);
        // The manager may have handed over its read-ahead buffer during the read.
        const bool ok = std::memcmp(job.grant().buffer, rowPattern(tiles, row).data(), std::size_t(tiles) * kPage) == 0;
        job.releaseJobMemory();
        return ok;
    }

    // The order of these members matters. The manager holds a pointer to the runtime, and its
    // paging file lies in the directory, so they are built directory first and destroyed manager
    // first.
    ImgoTest::ScratchDirectory dir;
    ImgoTest::SpyRunTime runtime;
    TemporaryPagingAndJobManager manager;
};

}  // namespace

TEST_F(JobManagerTest, MemoryLimitIsKeptInSixteenKilobyteUnits)
{
    // The limit is passed and read back in kilobytes, while setMemoryLimit returns the number of
    // 16 KB units: 100000 / 16 = 6250 and 1600 / 16 = 100.
    EXPECT_EQ(manager.memoryLimit(), 0);
    EXPECT_EQ(manager.setMemoryLimit(100000), 6250);
    EXPECT_EQ(manager.memoryLimit(), 100000);
    EXPECT_EQ(manager.setMemoryLimit(1600), 100);
    EXPECT_EQ(manager.memoryLimit(), 1600);
}

TEST_F(JobManagerTest, ShortJobsGetNoSpareBuffer)
{
    manager.setMemoryLimit(4096);
    std::vector<PageHandle> pages;
    PageTableHandle table = writtenTable(2, 4, pages);
    TestJob job(2, 4);
    manager.addJob(&job);
    // -2 stands for no read-ahead row planned. A job of two bands does not get a spare buffer, so
    // both rows are read directly and the count below is two.
    EXPECT_EQ(manager.jobState(&job).readAheadRow, -2);
    runtime.clearLog();
    EXPECT_TRUE(readBand(job, table, pages, 0, 4));
    EXPECT_FALSE(manager.jobState(&job).hasSpareBuffer);
    EXPECT_TRUE(readBand(job, table, pages, 1, 4));
    EXPECT_FALSE(manager.jobState(&job).hasSpareBuffer);
    EXPECT_EQ(runtime.reads(), 2);
    manager.removeJob(&job);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, RowsReadInTheJobsDirectionComeFromTheSpareBuffer)
{
    // 4096 KB is 256 pages, far more than the four for the grant and four for the spare buffer, so
    // a shortage cannot be what prevents read-ahead.
    manager.setMemoryLimit(4096);
    for (bool reversed : {false, true}) {
        std::vector<PageHandle> pages;
        PageTableHandle table = writtenTable(5, 4, pages);
        TestJob job(5, 4, reversed);
        manager.addJob(&job);
        runtime.clearLog();
        // The count is compared as a difference, because the same runtime serves both passes of
        // the loop.
        const int reads = runtime.reads();
        for (int i = 0; i < 5; ++i) {
            // Reversed jobs walk rows 4, 3, 2, 1, 0. The read-ahead has to follow that direction;
            // if it guessed the next higher row, its reads would be wasted and the total would
            // exceed five.
            const int row = reversed ? 4 - i : i;
            EXPECT_TRUE(readBand(job, table, pages, row, 4)) << "row " << row << (reversed ? " reversed" : "");
            if (i == 0) {
                EXPECT_TRUE(manager.jobState(&job).hasSpareBuffer);
            }
        }
        // Every row was read from the file exactly once: the first directly, the
        // others ahead of time.
        EXPECT_EQ(runtime.reads() - reads, 5);
        EXPECT_EQ(manager.jobState(&job).readAheadRow, -2) << "read-ahead stops at the job's last row";
        manager.removeJob(&job);
        releaseAll(table, pages);
    }
}

TEST_F(JobManagerTest, ReadingAnotherRowCancelsTheReadAhead)
{
    manager.setMemoryLimit(4096);
    std::vector<PageHandle> pages;
    PageTableHandle table = writtenTable(8, 4, pages);
    TestJob job(8, 4);
    manager.addJob(&job);
    EXPECT_TRUE(readBand(job, table, pages, 0, 4));
    ASSERT_TRUE(manager.jobState(&job).hasSpareBuffer);
    // Measured while the job has both its grant and the spare buffer. After the jump the grant is
    // still there, so the difference is exactly the four pages of the spare.
    const int freeWithSpare = manager.readAheadHeap()->freeUnits();
    // After row 0 the read-ahead was for row 1, so asking for row 5 must neither return that data
    // nor keep its buffer.
    EXPECT_TRUE(readBand(job, table, pages, 5, 4)) << "the row off the path is read directly";
    EXPECT_FALSE(manager.jobState(&job).hasSpareBuffer);
    EXPECT_EQ(manager.readAheadHeap()->freeUnits(), freeWithSpare + 4) << "the spare buffer went back";
    EXPECT_EQ(manager.jobState(&job).readAheadRow, -2);
    manager.removeJob(&job);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, AShortBudgetShrinksTheFirstGrant)
{
    manager.setMemoryLimit(100 * 16);  // 100 pages
    TestJob big(4, 85);
    TestJob small(4, 40);
    manager.addJob(&big);
    manager.addJob(&small);
    // The first grant leaves 100 - 85 = 15 pages for the second job.
    EXPECT_EQ(big.reserveJobMemory()->pageCount, 85);
    // 40 pages do not fit; 15 do: 40 / 2 = 20 is too many, 40 / 3 + 1 = 14 fits.
    Job::Grant* grant = small.reserveJobMemory();
    EXPECT_EQ(grant->pageCount, 14);
    EXPECT_NE(grant->buffer, nullptr);
    // Writes every page of the reduced grant, so a count larger than the memory behind it would
    // show as an overrun.
    std::memset(grant->buffer, 1, std::size_t(14) * kPage);
    EXPECT_EQ(grant->pageBytes, kPage);
    manager.removeJob(&small);
    manager.removeJob(&big);
}

TEST_F(JobManagerTest, WithThreeJobsAndNoMemoryAFirstReservationWaits)
{
    // Ten pages in all, which the first job takes whole. The second finds nothing and, as only two
    // jobs exist, gets two pages at once instead of waiting. From the third job on, a first
    // reservation waits for memory.
    manager.setMemoryLimit(10 * 16);
    TestJob first(4, 10), second(4, 10), third(4, 10);
    manager.addJob(&first);
    manager.addJob(&second);
    EXPECT_EQ(first.reserveJobMemory()->pageCount, 10);
    EXPECT_EQ(second.reserveJobMemory()->pageCount, 2) << "two pages outside the budget while fewer than 3 jobs";
    manager.addJob(&third);
    // The reservation runs on its own thread because it blocks. The future joins that thread when
    // destroyed, and it is declared after the jobs, so the thread has ended before the job it uses
    // goes away.
    auto waiting = std::async(std::launch::async, [&] { return third.reserveJobMemory()->pageCount; });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    // Removing the first job frees its ten pages, which is all the third one wants, so the wait
    // ends with a full grant.
    manager.removeJob(&first);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 10);
    manager.removeJob(&second);
    manager.removeJob(&third);
}

TEST_F(JobManagerTest, AFirstReservationThatNoOtherThreadCanServeEndsItsWait)
{
    // Three jobs of one thread and no memory: nobody else will remove a job, so the
    // reservation must not wait for ever; it gets two pages outside the budget.
    manager.setMemoryLimit(10 * 16);
    // The same line-up as in the test before, ten pages for the first job and two extra for the
    // second, but here the waiting thread is the owner of all the jobs.
    TestJob first(4, 10), second(4, 10), third(4, 10);
    manager.addJob(&first);
    manager.addJob(&second);
    first.reserveJobMemory();
    second.reserveJobMemory();
    manager.addJob(&third);
    const auto started = std::chrono::steady_clock::now();
    Job::Grant* grant = third.reserveJobMemory();
    // The bound only shows that the wait ends by itself; ten seconds leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_NE(grant->buffer, nullptr);
    EXPECT_EQ(grant->pageCount, 2);
    std::memset(grant->buffer, 3, std::size_t(2) * kPage);
    manager.removeJob(&first);
    manager.removeJob(&second);
    manager.removeJob(&third);
}

TEST_F(JobManagerTest, ATakenBackBufferIsReplacedByALiveOne)
{
    manager.setMemoryLimit(10 * 16);
    // After the first two reservations a has the ten pages of the budget and b has two outside it,
    // so no page is free when c joins.
    TestJob a(4, 10), b(4, 10), c(4, 10);
    manager.addJob(&a);
    manager.addJob(&b);
    a.reserveJobMemory();
    b.reserveJobMemory();
    manager.addJob(&c);
    // Fewer than 5 pages free and more than 2 jobs: a's buffer goes back.
    a.releaseJobMemory();
    // A count of zero marks that the job has no buffer of its own any more, so its next
    // reservation must find new memory.
    EXPECT_EQ(manager.jobState(&a).granted, 0);
    // c takes everything that came free.
    EXPECT_EQ(c.reserveJobMemory()->pageCount, 10);
    // Nothing fits for a now; it still gets a live page, never its freed buffer.
    Job::Grant* grant = a.reserveJobMemory();
    // One page and no waiting, unlike a first reservation with three jobs, which waits and then
    // gets two.
    EXPECT_EQ(grant->pageCount, 1);
    ASSERT_NE(grant->buffer, nullptr);
    std::memset(grant->buffer, 0x7F, kPage);
    // With room again, the next taken-back grant is min(fit, wanted).
    c.releaseJobMemory();
    // With c gone there are two jobs and ten free pages, so neither condition for taking a buffer
    // back holds and a keeps its single page through the release.
    manager.removeJob(&c);
    a.releaseJobMemory();
    EXPECT_EQ(manager.jobState(&a).granted, 1) << "more than 4 pages free now: kept";
    manager.removeJob(&a);
    manager.removeJob(&b);
}

TEST_F(JobManagerTest, ChangingTheLimitWhileBuffersAreOutKeepsThemValid)
{
    manager.setMemoryLimit(64 * 16);
    TestJob job(4, 8);
    manager.addJob(&job);
    Job::Grant* grant = job.reserveJobMemory();
    // The pointer is kept separately so that the write below goes to the memory handed out before
    // the limit changed, whatever the grant says afterwards.
    void* held = grant->buffer;
    EXPECT_EQ(manager.setMemoryLimit(32 * 16), 32);
    std::memset(held, 0x11, std::size_t(8) * kPage);  // still the job's memory
    job.releaseJobMemory();
    manager.removeJob(&job);
    // All 32 pages of the new budget are free. The eight pages handed out under the old limit must
    // not be counted into the new one when they come back.
    EXPECT_EQ(manager.readAheadHeap()->freeUnits(), 32);
}

TEST_F(JobManagerTest, WritingJobsWriteBehindAndEverythingReadsBack)
{
    manager.setMemoryLimit(4096);
    constexpr int kRows = 6, kTiles = 4;
    PageTableHandle table = manager.createPageTable(kRows, kTiles, kPage);
    std::vector<PageHandle> pages;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kTiles; ++c)
            pages.push_back(manager.pageOf(table, r, c));
    TestJob writer(kRows, kTiles);
    manager.addJob(&writer);
    // Collects each band's buffer address for the check that the job alternates between buffers;
    // the addresses are compared, never read through.
    std::vector<void*> buffers;
    for (int r = 0; r < kRows; ++r) {
        Job::Grant* grant = writer.reserveJobMemory();
        buffers.push_back(grant->buffer);
        std::memcpy(grant->buffer, rowPattern(kTiles, r).data(), std::size_t(kTiles) * kPage);
        // For a job's own grant this may return before the data is on disk. The buffer then
        // belongs to the write, and the next reservation has to supply another one.
        manager.writePages(table, &pages[std::size_t(r * kTiles)], kTiles, grant->buffer);
        writer.releaseJobMemory();
    }
    EXPECT_NE(buffers[0], buffers[1]) << "the filled buffer is written while a fresh one is handed out";
    // The last row has no later reservation that could wait for its write, so after the removal it
    // must still read back complete.
    manager.removeJob(&writer);
    TestJob reader(kRows, kTiles);
    manager.addJob(&reader);
    for (int r = 0; r < kRows; ++r)
        EXPECT_TRUE(readBand(reader, table, pages, r, kTiles)) << r;
    manager.removeJob(&reader);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, AServedReadHandsTheFilledBufferOver)
{
    // The band is never copied between the buffers: the job finds it in its grant.
    manager.setMemoryLimit(4096);
    std::vector<PageHandle> pages;
    PageTableHandle table = writtenTable(4, 4, pages);
    TestJob job(4, 4);
    manager.addJob(&job);
    for (int r = 0; r < 4; ++r) {
        // Row 0 has nothing read ahead and arrives in this buffer. From row 1 on the grant is
        // switched to the buffer already filled, so the address from before the read is out of
        // date and the data must be looked up through job.grant().
        void* const before = job.reserveJobMemory()->buffer;
        manager.readPages(table, 4, &pages[std::size_t(r * 4)], before);
        EXPECT_EQ(std::memcmp(job.grant().buffer, rowPattern(4, r).data(), std::size_t(4) * kPage), 0) << r;
        if (r > 0) {
            EXPECT_NE(job.grant().buffer, before) << "row " << r << " came in the read-ahead buffer";
        }
        job.releaseJobMemory();
    }
    manager.removeJob(&job);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, MemoryReturnedWakesAWaitingReservationWithinTheBudget)
{
    // Ten pages again: the first job has them all, the second has two outside the budget, and the
    // third has to wait.
    manager.setMemoryLimit(10 * 16);
    TestJob first(4, 10), second(4, 10), third(4, 10);
    manager.addJob(&first);
    manager.addJob(&second);
    first.reserveJobMemory();
    second.reserveJobMemory();
    manager.addJob(&third);
    auto waiting = std::async(std::launch::async, [&] { return third.reserveJobMemory()->pageCount; });
    // The third job must really be waiting before the release, or the test would not show that the
    // release wakes it.
    ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // Fewer than 5 pages free and 3 jobs: the release gives the first job's buffer back.
    const auto released = std::chrono::steady_clock::now();
    // The release alone has to free the memory and wake the waiter, since no job is removed until
    // the result has been checked.
    first.releaseJobMemory();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    // A waiter that is not woken would also return in the end, with two pages outside the budget,
    // so both the time and the page count are checked.
    EXPECT_LT(std::chrono::steady_clock::now() - released, 1s) << "woken by the release, not by the time limit";
    EXPECT_EQ(waiting.get(), 10) << "the budget's pages, not two outside it";
    manager.removeJob(&first);
    manager.removeJob(&second);
    manager.removeJob(&third);
}

TEST_F(JobManagerTest, AThreadWaitingForItsDiskHoldsUpNoOtherThread)
{
    manager.setMemoryLimit(4096);
    std::vector<PageHandle> pages;
    PageTableHandle table = writtenTable(4, 2, pages);
    std::vector<unsigned char> held(2 * kPage);
    // Any wait for a request on this memory now stops at a gate until openGate(), which stands in
    // for a slow disk.
    runtime.holdWaitsOn(held.data(), held.size());
    std::thread slow([&] { manager.readPages(table, 2, &pages[0], held.data()); });
    // The others may start only once the slow thread is known to be stuck; otherwise they could
    // finish first and prove nothing.
    ASSERT_TRUE(runtime.waitersAtGate(1, 5s));
    // Reservations, band reads, single pages and writes of other threads go on.
    auto others = std::async(std::launch::async, [&] {
        // Each kind of access uses its own row, away from row 0 which is held: the band is row 1,
        // pages[4] is the first tile of row 2, and pages[6] starts row 3.
        TestJob job(2, 2);
        manager.addJob(&job);
        bool ok = readBand(job, table, pages, 1, 2);
        std::vector<unsigned char> one(kPage);
        manager.readPage(table, pages[4], one.data());
        ok = ok && std::memcmp(one.data(), rowPattern(2, 2).data(), kPage) == 0;
        manager.writePages(table, &pages[6], 2, rowPattern(2, 9).data());
        manager.removeJob(&job);
        return ok;
    });
    // The outcome is stored first and asserted only after the gate is open and the slow thread
    // joined. A failing ASSERT returns at once, and destroying a thread that is still joinable
    // ends the whole program.
    const bool finished = others.wait_for(10s) == std::future_status::ready;
    runtime.openGate();
    slow.join();
    ASSERT_TRUE(finished) << "another thread waited for the held read";
    EXPECT_TRUE(others.get());
    EXPECT_EQ(std::memcmp(held.data(), rowPattern(2, 0).data(), held.size()), 0);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, AWriteBehindBeingWaitedForElsewhereKeepsItsBuffer)
{
    manager.setMemoryLimit(4096);
    constexpr int kRows = 4, kTiles = 2;
    PageTableHandle table = manager.createPageTable(kRows, kTiles, kPage);
    std::vector<PageHandle> pages;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kTiles; ++c)
            pages.push_back(manager.pageOf(table, r, c));
    TestJob writer(kRows, kTiles);
    manager.addJob(&writer);
    Job::Grant* grant = writer.reserveJobMemory();
    // The address is kept because the grant changes with the next reservation, while the gate and
    // the later comparison still refer to this buffer.
    void* const filled = grant->buffer;
    std::memcpy(filled, rowPattern(kTiles, 0).data(), std::size_t(kTiles) * kPage);
    // The gate has to be set before the write starts, so that no wait for this request can slip
    // through.
    runtime.holdWaitsOn(filled, std::size_t(kTiles) * kPage);
    manager.writePages(table, &pages[0], kTiles, filled);  // written behind
    writer.releaseJobMemory();

    // A reader of row 0 must wait for the write-behind; it does so outside the lock.
    std::vector<unsigned char> one(kPage);
    // pages[1] is the second tile of row 0, which is why the comparison further down starts kPage
    // bytes into the pattern.
    std::thread reader([&] { manager.readPage(table, pages[1], one.data()); });
    // Makes sure the reader is already waiting on the write when the writer comes back, so that
    // two threads depend on the same request.
    ASSERT_TRUE(runtime.waitersAtGate(1, 5s));
    // The writer's next band waits for the same request before it may reuse the buffer.
    auto next = std::async(std::launch::async, [&] {
        Job::Grant* g = writer.reserveJobMemory();
        // The filled buffer is still being written, so handing it out again would let row 1
        // overwrite the bytes of row 0.
        EXPECT_NE(g->buffer, filled) << "a fresh buffer was handed out";
        std::memcpy(g->buffer, rowPattern(kTiles, 1).data(), std::size_t(kTiles) * kPage);
        manager.writePages(table, &pages[2], kTiles, g->buffer);
        writer.releaseJobMemory();
    });
    EXPECT_EQ(next.wait_for(200ms), std::future_status::timeout) << "the buffer in flight was reused";
    // Both waiters now go on. The reader is joined before its page is compared, and the writer's
    // task is collected before the job is removed.
    runtime.openGate();
    reader.join();
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    next.get();
    manager.removeJob(&writer);
    EXPECT_EQ(std::memcmp(one.data(), rowPattern(kTiles, 0).data() + kPage, kPage), 0);
    TestJob check(kRows, kTiles);
    manager.addJob(&check);
    // Reads both rows through a new job, to show that neither write damaged the other.
    EXPECT_TRUE(readBand(check, table, pages, 0, kTiles));
    EXPECT_TRUE(readBand(check, table, pages, 1, kTiles));
    manager.removeJob(&check);
    releaseAll(table, pages);
}

TEST_F(JobManagerTest, UnregisteredJobsAreIgnored)
{
    TestJob job(4, 4);
    // All three calls must leave an unknown job alone: no grant appears, and removing it does
    // nothing.
    manager.reserveJobMemory(&job);
    manager.releaseJobMemory(&job);
    manager.removeJob(&job);
    EXPECT_EQ(job.grant().buffer, nullptr);
    manager.addJob(&job);
    // The second call must not add another entry, or one removeJob would leave the job registered.
    manager.addJob(&job);  // once only
    EXPECT_EQ(manager.numJobs(), 1);
    EXPECT_EQ(job.jobManager(), &manager);
    manager.removeJob(&job);
    EXPECT_EQ(manager.numJobs(), 0);
    // After removal the index is -1, the mark of a job that belongs to no list.
    EXPECT_EQ(job.jobIndex(), -1);
}

namespace {

// Runs the same fixture with the runtime told to use io_uring for all transfers, so that a write
// can fail after the call that started it has returned.
class RingWriteJobTest : public JobManagerTest {
protected:
    RingWriteJobTest() : JobManagerTest(PosixRunTime::IoMode::IoUringForAll) {}
};

}  // namespace

TEST_F(RingWriteJobTest, AFailedWriteBehindIsReportedAtTheJobsNextCall)
{
    // Where writes do not go through io_uring the error would not arrive late, so there is nothing
    // to test.
    if (!runtime.real().writesUseIoUring())
        GTEST_SKIP() << "io_uring is not available here";
    manager.setMemoryLimit(4096);
    constexpr int kTiles = 4;
    PageTableHandle table = manager.createPageTable(8, kTiles, kPage);
    std::vector<PageHandle> pages;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < kTiles; ++c)
            pages.push_back(manager.pageOf(table, r, c));
    // The file size limit and the signal action apply to the whole process, so both are saved here
    // and put back at the end for the tests that follow.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct sigaction ignore {}, previous {};
    // Exceeding the limit raises SIGXFSZ, whose default action kills the process. With the signal
    // ignored the write fails with an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small = saved;
    // 2 * 4 * 16384 = 131072 bytes. Only the soft limit is lowered, because a process may raise
    // that again up to its hard limit without special rights.
    small.rlim_cur = 2 * kTiles * kPage;  // rows 0 and 1 fit, row 2 does not
    setrlimit(RLIMIT_FSIZE, &small);

    ImgoTest::Caught caught;
    for (const bool atRemoval : {false, true}) {
        TestJob writer(8, kTiles);
        manager.addJob(&writer);
        caught = ImgoTest::catchImgo([&] {
            // Row 2 is the first that does not fit. Going on to row 4 gives the job later calls
            // that can report the failure; stopping at row 2 leaves the report to the end of the
            // job, at removeJob.
            const int lastRow = atRemoval ? 2 : 4;
            for (int r = 0; r <= lastRow; ++r) {
                Job::Grant* grant = writer.reserveJobMemory();
                std::memset(grant->buffer, r, std::size_t(kTiles) * kPage);
                manager.writePages(table, &pages[std::size_t(r * kTiles)], kTiles, grant->buffer);
                writer.releaseJobMemory();
            }
            manager.removeJob(&writer);
        });
        EXPECT_TRUE(caught.thrown) << (atRemoval ? "at removeJob" : "at a later call");
        EXPECT_EQ(caught.message, "Paging file write failed.");
        // When the exception came from the loop, the removal inside the lambda was skipped, so the
        // job is still registered and must go before it is destroyed.
        manager.removeJob(&writer);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    releaseAll(table, pages);
}

// Each thread writes its own table, reads it back in bands and then as single pages, while all of
// them compete for one budget. Grants therefore shrink, get taken back and wait in an order that
// differs from run to run, and the data must come out right in each case.
TEST(PagingSoakTest, ThreadsPageThroughASmallBudgetAndReadBackEveryByte)
{
    ImgoTest::ScopedSession session;
    ASSERT_NE(session.get(), nullptr);
    session->setReadAheadMemory(256);  // 16 pages for every thread together
    TemporaryFilePagingSystemInterface* paging = session->pagingSystem();
    JobManager* jobs = session->jobManager();
    constexpr int kThreads = 4, kRows = 50, kTiles = 4;  // 200 pages per thread
    // Worker threads only count. The totals are checked on the main thread after the joins, so the
    // counters have to be atomic.
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop variable moves on while the
        // thread runs.
        threads.emplace_back([&, t] {
            try {
                PageTableHandle table = paging->createPageTable(kRows, kTiles, kPage);
                std::vector<PageHandle> pages;
                for (int r = 0; r < kRows; ++r)
                    for (int c = 0; c < kTiles; ++c)
                        pages.push_back(paging->pageOf(table, r, c));
                // The salt differs per thread, so a page that ended up in another thread's table
                // would not match even for the same row number.
                auto expected = [&](int row) { return rowPattern(kTiles, row, unsigned(t) * 1000003u); };
                {
                    TestJob writer(kRows, kTiles);
                    jobs->addJob(&writer);
                    for (int r = 0; r < kRows; ++r) {
                        const auto data = expected(r);
                        // Bands split by whatever the budget grants.
                        for (int c = 0; c < kTiles;) {
                            Job::Grant* grant = writer.reserveJobMemory();
                            // A grant may be smaller than the band. With two pages granted, a band
                            // of four is written as tiles 0-1 and then 2-3; the second min() keeps
                            // the last piece from running into the next row.
                            const int n = std::min(grant->pageCount, kTiles - c);
                            std::memcpy(grant->buffer, &data[std::size_t(c) * kPage], std::size_t(n) * kPage);
                            paging->writePages(table, &pages[std::size_t(r * kTiles + c)], n, grant->buffer);
                            writer.releaseJobMemory();
                            c += n;
                        }
                    }
                    jobs->removeJob(&writer);
                }
                {
                    // Odd threads read backwards, so both directions of read-ahead run at the same
                    // time; the row order below has to match the direction declared here.
                    TestJob reader(kRows, kTiles, t % 2 == 1);
                    jobs->addJob(&reader);
                    for (int i = 0; i < kRows; ++i) {
                        const int r = t % 2 == 1 ? kRows - 1 - i : i;
                        const auto data = expected(r);
                        for (int c = 0; c < kTiles;) {
                            Job::Grant* grant = reader.reserveJobMemory();
                            const int n = std::min(grant->pageCount, kTiles - c);
                            paging->readPages(table, n, &pages[std::size_t(r * kTiles + c)], grant->buffer);
                            // The grant is looked up again after the read, because the manager may
                            // have switched the job to its read-ahead buffer.
                            if (std::memcmp(reader.grant().buffer, &data[std::size_t(c) * kPage],
                                            std::size_t(n) * kPage) != 0)
                                ++mismatches;
                            // Released after every piece and not once per band, which gives the
                            // manager a chance to pass the memory to another thread between
                            // pieces.
                            reader.releaseJobMemory();
                            c += n;
                        }
                    }
                    jobs->removeJob(&reader);
                }
                // Single pages, as image contexts read them.
                std::vector<unsigned char> one(kPage);
                for (int r = 0; r < kRows; r += 7) {
                    // Takes the last tile of rows 0, 7, up to 49, hence the offset of three pages
                    // into the expected row.
                    paging->readPage(table, pages[std::size_t(r * kTiles + 3)], one.data());
                    if (std::memcmp(one.data(), &expected(r)[3 * kPage], kPage) != 0)
                        ++mismatches;
                }
                for (PageHandle& p : pages)
                    paging->releasePage(table, p);
            } catch (IMGOException* e) {
                // These exceptions are thrown as pointers, so whoever catches one must delete it.
                // Letting it leave the thread function would end the program instead of failing
                // the test.
                delete e;
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches, 0);
}
