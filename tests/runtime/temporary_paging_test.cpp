// Temporary paging: volume sizes and extents, page tables and their reference
// counts, batched page I/O, and every way a write can fail surfacing as an exception.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/paging_system.h"
#include "runtime/temporary_paging.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/spy_runtime.h"

using namespace Imgo;
using ImgoTest::pathSpecifier;

namespace {

// Sixteen KiB. The extent needed for a row of four pages is 4 * 16384 = 65536 bytes, which is the
// unit behind the volume sizes and limits chosen in the tests below.
constexpr int kPage = 16384;

// The C++ standard fixes the output of mt19937 for a given seed, so the same seed gives the same
// bytes on each run. Tests that fill two tables use two seeds, so that one table's data landing on
// the other's shows up in the comparison.
std::vector<unsigned char> pagePattern(int pages, unsigned seed)
{
    std::vector<unsigned char> v(std::size_t(pages) * kPage);
    std::mt19937 gen(seed);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

class PagingTest : public ::testing::Test {
protected:
    // The I/O mode goes to the spy runtime, which has to exist before the manager because the
    // manager is given its address.
    explicit PagingTest(PosixRunTime::IoMode mode = PosixRunTime::IoMode::Automatic)
        : runtime(mode), manager(&runtime)
    {
    }
    // A volume of the given size in the scratch directory (0: the default size).
    int addVolume(unsigned long long bytes, const char* name = "vol.tmp")
    {
        // EXPECT_TRUE does not end the test, so a failed add still returns whatever index holds. A
        // test that goes on to use the index as a subscript checks it first.
        int index = -1;
        EXPECT_TRUE(manager.addPagingVolume(pathSpecifier(dir.file(name)), bytes, index));
        return index;
    }
    // Takes a page reference for every tile of the table.
    std::vector<PageHandle> pagesOf(PageTableHandle table, int rows, int tiles)
    {
        // The handles come back row by row: tile c of row r is at r * tiles + c. In a table of 3
        // rows by 4 tiles, pages[6] is therefore row 1, tile 2. Each handle stands for one
        // reference, which the test gives back with releasePage.
        std::vector<PageHandle> pages;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < tiles; ++c)
                pages.push_back(manager.pageOf(table, r, c));
        return pages;
    }

    // Members are destroyed in reverse order of declaration: the manager goes first, while the
    // runtime it points to still exists, and the directory that holds the volume files goes last.
    // Keep this order when adding members.
    ImgoTest::ScratchDirectory dir;
    ImgoTest::SpyRunTime runtime;
    TemporaryPagingAndJobManager manager;
};

}  // namespace

TEST_F(PagingTest, DefaultVolumeIsThreeQuartersOfTheFreeSpace)
{
    // The sizes pin the rounding. Three quarters of 1001 is 750.75 and 751 is expected; for 1003
    // it is 752.25 and 753 is expected. That is free - free / 4 in integer division, so a fraction
    // goes to the volume and not to the space left over.
    struct Case {
        unsigned long long free;
        unsigned long long size;
    } cases[] = {{1000, 750}, {1001, 751}, {1003, 753}, {4, 3}};
    for (const Case& c : cases) {
        // The free space has to be set before the volume is added, since a requested size of 0 is
        // resolved from it. Each case uses its own file name because the earlier volumes stay in
        // the manager.
        runtime.freeDisk = c.free;
        const int index = addVolume(0, ("v" + std::to_string(c.free)).c_str());
        ASSERT_GE(index, 0);
        EXPECT_EQ(manager.volume(index)->size(), c.size) << c.free;
        EXPECT_EQ(manager.volume(index)->freeBytes(), (long long)c.size);
    }
}

TEST_F(PagingTest, AVolumeLargerThanItsDiskIsNotAdded)
{
    runtime.freeDisk = 1000;
    // Starts at a value that is neither a failure nor a likely index, so that the -1 below shows
    // the failing call wrote to it.
    int index = 7;
    EXPECT_FALSE(manager.addPagingVolume(pathSpecifier(dir.file("big.tmp")), 2000, index));
    EXPECT_EQ(index, -1);
    // Here the size would fit, but the directory does not exist, so the volume's file cannot be
    // made.
    EXPECT_FALSE(manager.addPagingVolume(pathSpecifier("/no/such/dir/v.tmp"), 100, index));
    EXPECT_EQ(manager.numVolumes(), 0);
    // Neither add succeeded, so index 0 names no volume and resizing it has to be refused.
    EXPECT_FALSE(manager.setPagingVolumeSize(0, 10));
}

TEST_F(PagingTest, FreedExtentsMergeInAnyOrder)
{
    // Each order reaches the merge from another side. Ascending releases grow a hole to the right,
    // descending ones to the left. With the odd extents first, releasing 2 has to join the hole
    // 0-1 with the hole at 3. The fourth order grows one hole from the middle outwards, and the
    // last leaves five separate holes before it closes the gaps from the top.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {1, 3, 5, 7, 9, 0, 2, 4, 6, 8},
        {4, 5, 3, 6, 2, 7, 1, 8, 0, 9},
        {0, 2, 4, 6, 8, 9, 7, 5, 3, 1},
    };
    for (const auto& order : orders) {
        // The volume is used directly, without the manager. It is destroyed at the end of each
        // round, before the next round opens a file of the same name.
        TemporaryPagingVolume volume(&runtime, pathSpecifier(dir.file("extents.tmp")), 1000);
        ASSERT_TRUE(volume.hasFile());
        std::vector<int> slots;
        // Ten extents of 100 bytes fill the 1000 bytes exactly, at offsets 0, 100 and so on up to
        // 900.
        for (int i = 0; i < 10; ++i) {
            long long offset = -1;
            slots.push_back(volume.allocate(100, offset));
            EXPECT_EQ(offset, 100 * i);
        }
        long long offset = 0;
        // With no byte left, even a request for one byte is answered with slot -1.
        EXPECT_EQ(volume.allocate(1, offset), -1) << "full";
        for (int i : order)
            volume.release(slots[std::size_t(i)]);
        const auto free = volume.freeExtents();
        // An ASSERT, because the next lines read element 0. More than one entry here means two
        // neighbouring holes were not joined.
        ASSERT_EQ(free.size(), 1u);
        EXPECT_EQ(free[0].offset, 0);
        EXPECT_EQ(free[0].length, 1000);
        EXPECT_EQ(volume.usedExtents(), 0u);
    }
}

TEST_F(PagingTest, ExtentsAreFoundFirstFitAndSplit)
{
    TemporaryPagingVolume volume(&runtime, pathSpecifier(dir.file("fit.tmp")), 1000);
    long long a = 0, b = 0, c = 0, d = 0;
    // The 300 bytes take offsets 0-299 and the next 200 take 300-499. Releasing the first extent
    // leaves a hole of 300 bytes in front of the used one.
    const int slotA = volume.allocate(300, a);
    volume.allocate(200, b);
    volume.release(slotA);
    volume.release(slotA);  // already free: ignored
    // The value compared here is the slot number, not the offset: slot 0 is handed out for the new
    // extent. The offset arrives in c.
    EXPECT_EQ(volume.allocate(250, c), 0);
    EXPECT_EQ(c, 0) << "the first hole that fits";
    // After the 250 bytes at offset 0 the hole has 50 left, at 250-299. A request for 100 skips it
    // and goes behind the used extent, at 500.
    volume.allocate(100, d);
    EXPECT_EQ(d, 500) << "the 50-byte rest of the hole is too short";
    // Gives 450. Had the second release of slotA been counted as well, the sum would be 300 too
    // high, at 750.
    EXPECT_EQ(volume.freeBytes(), 1000 - 250 - 200 - 100);
}

TEST_F(PagingTest, WrittenPagesReadBackInRunsAndSingly)
{
    addVolume(64ull << 20);
    PageTableHandle table = manager.createPageTable(3, 4, kPage);
    ASSERT_TRUE(manager.isValidPageTable(table));
    std::vector<PageHandle> pages = pagesOf(table, 3, 4);
    const auto data = pagePattern(12, 11);
    // Row 0 in one run, row 1 as two runs in one call, row 2 tile by tile.
    manager.writePages(table, &pages[0], 4, data.data());
    // Tiles 4 and 5 are neighbours, while 6 is left out before 7, so this one call covers two
    // separate stretches of the row.
    const PageHandle split[] = {pages[4], pages[5], pages[7]};
    // The source buffer is packed in the order of the handles and not laid out by tile. The bytes
    // of tile 7 therefore sit at 2 * kPage, directly behind those of tile 5.
    std::vector<unsigned char> splitData(3 * kPage);
    std::memcpy(&splitData[0], &data[4 * kPage], 2 * kPage);
    std::memcpy(&splitData[2 * kPage], &data[7 * kPage], kPage);
    manager.writePages(table, split, 3, splitData.data());
    // Fills the gap left in row 1, which already has its place on the volume. The write must go
    // into that place without disturbing tiles 5 and 7.
    manager.writePage(table, pages[6], &data[6 * kPage]);
    for (int c = 0; c < 4; ++c)
        manager.writePage(table, pages[std::size_t(8 + c)], &data[std::size_t(8 + c) * kPage]);

    std::vector<unsigned char> back(data.size(), 0);
    // One call over all three rows, so the result has to be right however each page was written.
    manager.readPages(table, 12, pages.data(), back.data());
    EXPECT_EQ(back, data);
    std::vector<unsigned char> one(kPage);
    // Page 9 is row 2, tile 1: a page from the middle of a row, read through the single-page path.
    manager.readPage(table, pages[9], one.data());
    EXPECT_EQ(std::memcmp(one.data(), &data[9 * kPage], kPage), 0);
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
    // Dropping the last reference of a row gives its extent back, so no extent may be left in use
    // once the twelve handles are released.
    EXPECT_EQ(manager.volume(0)->usedExtents(), 0u);
}

TEST_F(PagingTest, RequestsAreCollectedInBatchesOfAHundred)
{
    addVolume(256ull << 20);
    // One tile per row keeps the pages in rows of their own. The expected log counts 250 separate
    // reads, which pages lying side by side in one row could have reduced.
    PageTableHandle table = manager.createPageTable(250, 1, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 250, 1);
    const auto data = pagePattern(250, 3);
    for (int r = 0; r < 250; ++r)
        manager.writePage(table, pages[std::size_t(r)], &data[std::size_t(r) * kPage]);
    // Drops the entries of the 250 writes above, so that the log holds the one readPages call
    // alone.
    runtime.clearLog();
    std::vector<unsigned char> back(data.size());
    manager.readPages(table, 250, pages.data(), back.data());
    EXPECT_EQ(back, data);
    // The 250 requests split into 100 + 100 + 50. Within a batch every R comes before the first X,
    // and the next batch begins only after the last X of the one before.
    const std::string expected =
        std::string(100, 'R') + std::string(100, 'X') + std::string(100, 'R') + std::string(100, 'X') +
        std::string(50, 'R') + std::string(50, 'X');
    EXPECT_EQ(runtime.log(), expected);
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
}

TEST_F(PagingTest, AShortRunKeepsTheRowsReferenceCount)
{
    addVolume(16ull << 20);
    PageTableHandle table = manager.createPageTable(1, 4, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 1, 4);
    // Each pageOf call added one reference to row 0, whether or not the tile has been written yet.
    EXPECT_EQ(manager.rowReferences(table, 0), 4);
    const auto data = pagePattern(2, 5);
    // Placing a row must not replace its count with the number of pages in the run. With a count
    // of 2, the two releases below would bring it to zero and free the extent while tiles 0-1
    // still hold data.
    manager.writePages(table, &pages[0], 2, data.data());  // tiles 0-1 only
    EXPECT_EQ(manager.rowReferences(table, 0), 4) << "placing the row keeps every tile's reference";
    manager.releasePage(table, pages[2]);
    manager.releasePage(table, pages[3]);
    ASSERT_TRUE(manager.rowIsStored(table, 0)) << "tiles 0-1 still hold the row";
    // Another row placed now must not land on tiles 0-1.
    PageTableHandle other = manager.createPageTable(1, 4, kPage);
    std::vector<PageHandle> otherPages = pagesOf(other, 1, 4);
    // The other seed makes the two tables' contents differ, so an overlap of their extents fails
    // the comparison below.
    const auto noise = pagePattern(4, 6);
    manager.writePages(other, otherPages.data(), 4, noise.data());
    std::vector<unsigned char> back(2 * kPage);
    manager.readPages(table, 2, &pages[0], back.data());
    EXPECT_EQ(back, data);
    manager.releasePage(table, pages[0]);
    manager.releasePage(table, pages[1]);
    // The fourth release takes the count to zero, and only then does the row lose its place on the
    // volume.
    EXPECT_FALSE(manager.rowIsStored(table, 0));
    for (PageHandle& p : otherPages)
        manager.releasePage(other, p);
}

TEST_F(PagingTest, ATableIsReusedOnlyAfterItsLastPageIsReleased)
{
    addVolume(16ull << 20);
    PageTableHandle table = manager.createPageTable(2, 2, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 2, 2);
    const auto data = pagePattern(2, 8);
    // Storage and references are tracked apart: row 1 has no extent, yet its two references keep
    // the table alive.
    manager.writePages(table, &pages[0], 2, data.data());  // row 0 stored, row 1 never written
    manager.releasePage(table, pages[0]);
    manager.releasePage(table, pages[1]);
    EXPECT_FALSE(manager.rowIsStored(table, 0));
    // No row is stored, but row 1's pages are still held: the entry stays taken.
    PageTableHandle second = manager.createPageTable(1, 1, kPage);
    // Were the test for a free entry based on stored rows alone, this call would hand out the
    // handle of a table whose pages are still held.
    EXPECT_NE(second, table);
    // The last two of the four references. After them the entry is free, although row 1 never had
    // an extent to give back.
    manager.releasePage(table, pages[2]);
    manager.releasePage(table, pages[3]);
    EXPECT_EQ(manager.createPageTable(1, 1, kPage), table) << "the freed handle is handed out again";
    // Late releases of the freed table's handles do not reach its new owner.
    EXPECT_EQ(manager.rowReferences(table, 0), 0);
    // This handle was already released through its own table. Using it on another table must leave
    // that table's count at zero and not take it below.
    PageHandle stale = pages[0];
    manager.releasePage(second, stale);  // second never took a page of row 0
    EXPECT_EQ(manager.rowReferences(second, 0), 0);
    // A table without rows is refused with -1 and takes no entry.
    EXPECT_EQ(manager.createPageTable(0, 4, kPage), -1);
    EXPECT_TRUE(manager.isInvalidPageTable(manager.invalidPageTable()));
}

TEST_F(PagingTest, FullSpaceAsksTheHostAndOtherwiseThrows)
{
    // Stands in for the application that is asked for more space. It records each request and,
    // while it agrees, offers a volume of four times the bytes needed, so a request for one row of
    // 65536 bytes brings room for four rows.
    struct Host : AddPagingVolumeInterface {
        explicit Host(ImgoTest::ScratchDirectory& d) : dir(d) {}
        bool requestPagingVolume(unsigned needed, FileSpecifier& file, unsigned long long& bytes) override
        {
            ++calls;
            lastNeeded = needed;
            if (!agree)
                return false;
            // The running call number gives each granted volume a file of its own.
            file = pathSpecifier(dir.file("host" + std::to_string(calls) + ".tmp"));
            bytes = 4ull * needed;
            return true;
        }
        ImgoTest::ScratchDirectory& dir;
        bool agree = true;
        int calls = 0;
        unsigned lastNeeded = 0;
    } host(dir);

    // Comes to 131072 bytes, which rows 0 and 1 use up entirely.
    addVolume(2ull * 4 * kPage);  // room for two rows of four pages
    PageTableHandle table = manager.createPageTable(8, 4, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 8, 4);
    const auto data = pagePattern(32, 9);

    // Without a callback the third row has nowhere to go.
    manager.writePages(table, &pages[0], 8, data.data());
    // Pages 8-11 are row 2, the first row without room.
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { manager.writePages(table, &pages[8], 4, &data[8 * kPage]); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "Paging space exhausted.");
    EXPECT_EQ(c.code, SystemException::PagingSpaceExhausted);
    // A row that found no space must not be left marked as stored, since a later write still has
    // to place it.
    EXPECT_FALSE(manager.rowIsStored(table, 2));

    // The setter returns the interface that was set before, which is none at this point.
    EXPECT_EQ(manager.setAddPagingVolumeInterface(&host), nullptr);
    manager.writePages(table, &pages[8], 16, &data[8 * kPage]);  // rows 2-5: the host adds volumes
    EXPECT_GE(host.calls, 1);
    // The host is asked for the space of one row, 65536 bytes, even though the call above writes
    // four rows.
    EXPECT_EQ(host.lastNeeded, unsigned(4 * kPage));
    EXPECT_GE(manager.numVolumes(), 2);

    // From here the host declines, which has to end in the same exception as having no host. If
    // its first volume took rows 2-5, the four rows it had room for are used up.
    host.agree = false;
    c = ImgoTest::catchImgo([&] { manager.writePage(table, pages[24], &data[24 * kPage]); });
    while (!c.thrown)  // the host's volumes may still have room for a row or two
        c = ImgoTest::catchImgo([&] {
            manager.writePages(table, &pages[28], 4, &data[28 * kPage]);
        });
    EXPECT_EQ(c.code, SystemException::PagingSpaceExhausted);

    // Covers rows 0-5, which lie on the first volume and on those the host added, so a single read
    // has to work across volumes.
    std::vector<unsigned char> back(24 * kPage);
    manager.readPages(table, 24, pages.data(), back.data());
    EXPECT_EQ(std::memcmp(back.data(), data.data(), back.size()), 0) << "nothing written before was lost";
    // The host is a local of this test while the manager belongs to the fixture and outlives it,
    // so the pointer has to be taken out before the test returns.
    EXPECT_EQ(manager.setAddPagingVolumeInterface(nullptr), &host);
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
}

TEST_F(PagingTest, FailedRequestsThrowWithTheOperationNamed)
{
    addVolume(16ull << 20);
    PageTableHandle table = manager.createPageTable(2, 2, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 2, 2);
    const auto data = pagePattern(4, 2);
    // Row 0 is stored while I/O still works. The failing reads below need a stored row, and the
    // single write to page 0 then fails in the I/O itself and not while looking for space.
    manager.writePages(table, pages.data(), 2, data.data());

    runtime.failWrites = true;
    // Writes to row 1, which has no place yet, through the batched path. The single-page call
    // after it rewrites a stored page, so both write paths are covered.
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { manager.writePages(table, &pages[2], 2, &data[2 * kPage]); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "Paging file write failed.");
    EXPECT_EQ(c.code, SystemException::PagingFileIOFailed);
    c = ImgoTest::catchImgo([&] { manager.writePage(table, pages[0], data.data()); });
    EXPECT_EQ(c.message, "Paging file write failed.");
    runtime.failWrites = false;

    // Reads have three entry points, for many pages, one page and part of a page. Each has to
    // report the failure with the same message.
    runtime.failReads = true;
    std::vector<unsigned char> back(2 * kPage);
    c = ImgoTest::catchImgo([&] { manager.readPages(table, 2, pages.data(), back.data()); });
    EXPECT_EQ(c.message, "Paging file read failed.");
    EXPECT_EQ(c.code, SystemException::PagingFileIOFailed);
    c = ImgoTest::catchImgo([&] { manager.readPage(table, pages[1], back.data()); });
    EXPECT_EQ(c.message, "Paging file read failed.");
    c = ImgoTest::catchImgo([&] { manager.readPageBytes(table, pages[1], 16, 64, back.data()); });
    EXPECT_EQ(c.message, "Paging file read failed.");
    EXPECT_EQ(c.code, SystemException::PagingFileIOFailed);
    runtime.failReads = false;
    // Counted on the real runtime behind the spy. A ticket kept by each failed request would add
    // up over a long session.
    EXPECT_EQ(runtime.real().ticketsInUse(), 0) << "no ticket is left behind by a failure";
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
}

TEST_F(PagingTest, PartsOfAPageReadTheirBytesOnly)
{
    addVolume(16ull << 20);
    PageTableHandle table = manager.createPageTable(2, 3, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 2, 3);
    const auto data = pagePattern(3, 5);
    manager.writePages(table, pages.data(), 3, data.data());
    // The cases are a whole page, its first byte, its last byte at offset 16383, and a stretch
    // inside it covering bytes 777-1776.
    struct Case {
        int page;
        long long offset;
        int bytes;
    } cases[] = {{0, 0, kPage}, {1, 0, 1}, {2, kPage - 1, 1}, {1, 777, 1000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.page) + " at " + std::to_string(k.offset));
        // Two bytes longer than the part, which is read to position 1. The byte on either side
        // keeps 0xEE unless the read strays outside its range.
        std::vector<unsigned char> back(std::size_t(k.bytes) + 2, 0xEE);
        manager.readPageBytes(table, pages[std::size_t(k.page)], k.offset, k.bytes, back.data() + 1);
        EXPECT_EQ(std::memcmp(back.data() + 1, &data[std::size_t(k.page) * kPage + std::size_t(k.offset)], std::size_t(k.bytes)), 0);
        EXPECT_EQ(back.front(), 0xEE);
        EXPECT_EQ(back.back(), 0xEE) << "nothing past the part";
    }
    // Beyond the page: a failure, not a read of the next page.
    std::vector<unsigned char> back(kPage + 1);
    // Offset 1 plus 16384 bytes ends at 16385, one byte past the page. The buffer is large enough,
    // so only the range check can stop this call.
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { manager.readPageBytes(table, pages[0], 1, kPage, back.data()); });
    EXPECT_EQ(c.code, SystemException::PagingFileIOFailed);
    // A row never written leaves the buffer alone.
    std::fill(back.begin(), back.end(), 0x11);
    // Page 3 is row 1, tile 0. Nothing of that row was written, so it has no place on the volume
    // to read from, and the call returns without an exception.
    manager.readPageBytes(table, pages[3], 0, 16, back.data());
    EXPECT_EQ(back[0], 0x11);
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
}

TEST_F(PagingTest, AFileSizeLimitSurfacesAsAWriteFailure)
{
    addVolume(64ull << 20);
    PageTableHandle table = manager.createPageTable(16, 4, kPage);
    std::vector<PageHandle> pages = pagesOf(table, 16, 4);
    const auto data = pagePattern(64, 4);
    // The limit and the signal action belong to the whole process, so both are saved here and put
    // back before the first expectation.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct sigaction ignore {}, previous {};
    // Going over the limit raises SIGXFSZ, which ends the process by default. When the signal is
    // ignored the write fails with an error instead, so this has to be set before the limit is
    // lowered.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small = saved;
    // Works out at 524288 bytes. Only the soft limit is lowered, since an unprivileged process
    // could not raise the hard limit again.
    small.rlim_cur = 8 * 4 * kPage;  // the disk "fills" after eight rows
    setrlimit(RLIMIT_FSIZE, &small);
    // The exception is caught inside this call, so the two lines that restore the process run
    // whether or not a write throws.
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] {
        for (int r = 0; r < 16; ++r)
            manager.writePages(table, &pages[std::size_t(r) * 4], 4, &data[std::size_t(r) * 4 * kPage]);
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(c.thrown) << "a failing disk must never be silent";
    EXPECT_EQ(c.message, "Paging file write failed.");
    for (PageHandle& p : pages)
        manager.releasePage(table, p);
}

TEST(PagingOnSmallDiskTest, AFullTmpfsSurfacesAsAnException)
{
    ImgoTest::ScratchDirectory dir;
    const std::string mountPoint = dir.file("small");
    std::filesystem::create_directory(mountPoint);
    // Mounting needs privileges that many test environments do not give, hence a skip and not a
    // failure.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    {
        ImgoTest::SpyRunTime runtime;
        // The disk claims more room than it has, as a disk filled by others would.
        runtime.freeDisk = 64ull << 20;
        TemporaryPagingAndJobManager manager(&runtime);
        // The file system holds 262144 bytes, at most 16 pages, while the 64 pages written below
        // need 1 MiB. The volume of 8 MiB is accepted because the spy reports 64 MiB free, so the
        // shortage first appears during a write.
        int index = -1;
        ASSERT_TRUE(manager.addPagingVolume(pathSpecifier(mountPoint + "/imgo.tmp"), 8ull << 20, index));
        PageTableHandle table = manager.createPageTable(64, 1, kPage);
        std::vector<PageHandle> pages;
        for (int r = 0; r < 64; ++r)
            pages.push_back(manager.pageOf(table, r, 0));
        const auto data = pagePattern(64, 1);
        const ImgoTest::Caught c = ImgoTest::catchImgo([&] {
            for (int r = 0; r < 64; ++r)
                manager.writePage(table, pages[std::size_t(r)], &data[std::size_t(r) * kPage]);
        });
        EXPECT_TRUE(c.thrown);
        EXPECT_EQ(c.message, "Paging file write failed.");
        for (PageHandle& p : pages)
            manager.releasePage(table, p);
    }
    // The inner block has ended, so the manager and its volume are gone. A file still open on the
    // mount would keep it busy and make this call fail.
    umount(mountPoint.c_str());
}

TEST(SessionPagingTest, TheSessionsFirstVolumeTakesTiles)
{
    // No volume is added in this test: the write succeeds only if the session has set up paging
    // space of its own. Access goes through the interface and not the concrete manager.
    ImgoTest::ScopedSession session;
    TemporaryFilePagingSystemInterface* paging = session->pagingSystem();
    PageTableHandle table = paging->createPageTable(1, 1, kPage);
    PageHandle page = paging->pageOf(table, 0, 0);
    const auto data = pagePattern(1, 12);
    paging->writePage(table, page, data.data());
    std::vector<unsigned char> back(kPage);
    paging->readPage(table, page, back.data());
    EXPECT_EQ(back, data);
    paging->releasePage(table, page);
}
