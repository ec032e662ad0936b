// The delay-load and direct-read paging systems over a fake image file: edge tiles,
// caching, batched runs, table lifetime and read failures.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/file_paging.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "support/fake_image_file.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::FakeFile;

namespace {

// Reads tiles through the session's two paging systems and counts how often the fake file below
// them was asked. A test opens a descriptor, makes a table from it, takes page handles with
// pageOf, reads or writes through them and releases the handles at the end. The delay-load system
// reads rows through iterators and can keep tiles in the temporary paging system; the direct-read
// system copies tiles that the file already stores. The counters iteratorsMade and tilesRead tell
// a cached answer from a fresh read.
class FilePagingTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    DelayLoadPageSystem* delayLoad() { return session->delayLoadPagingSystem(); }
    DirectReadPagingSystem* directRead() { return session->directReadPagingSystem(); }
};

TEST_F(FilePagingTest, EdgeTilesHoldTheFileThenZeros)
{
    auto file = std::make_shared<FakeFile>(Size(1000, 700));
    auto descriptor = ImgoTest::openFake(file);
    // 1000 x 700 in tiles of 256 gives four columns and three rows. The final argument turns
    // caching off.
    PageTableHandle table = delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile256, Size(1000, 700),
                                                           DMA::Bits8, false);
    ASSERT_FALSE(delayLoad()->isInvalidPageTable(table));
    PageHandle page = delayLoad()->pageOf(table, 2, 3);
    // Handles number the tiles row by row, so this one is 11.
    EXPECT_EQ(page, 2 * 4 + 3);
    // Filled with 0xEE so that the zeros expected past the file's edge must come from the read and
    // not from the buffer.
    std::vector<unsigned char> tile(256 * 256, 0xEE);
    delayLoad()->readPage(table, page, tile.data());
    for (int line = 0; line < 256; ++line)
        for (int i = 0; i < 256; ++i) {
            // Tile (2, 3) starts at x 768, y 512, which leaves 1000 - 768 = 232 columns and 700 -
            // 512 = 188 lines of the file.
            const int x = 768 + i, y = 512 + line;
            const unsigned expected = (i < 232 && line < 188) ? file->pixel(x, y) : 0;
            ASSERT_EQ(tile[std::size_t(line) * 256 + std::size_t(i)], expected) << "line " << line << " column " << i;
        }
    delayLoad()->releasePage(table, page);
}

TEST_F(FilePagingTest, CachedTilesAreReadFromTheFileOnce)
{
    auto file = std::make_shared<FakeFile>(Size(300, 200));
    auto descriptor = ImgoTest::openFake(file);
    PageTableHandle table = delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile128, Size(300, 200),
                                                           DMA::Bits8, true);
    EXPECT_TRUE(delayLoad()->isValidPageTable(table));
    std::vector<PageHandle> pages;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            pages.push_back(delayLoad()->pageOf(table, r, c));
    std::vector<unsigned char> first(128 * 128), again(128 * 128);
    delayLoad()->readPage(table, pages[1], first.data());
    EXPECT_EQ(file->iteratorsMade, 1);
    EXPECT_TRUE(delayLoad()->isPageCached(table, pages[1]));
    delayLoad()->readPage(table, pages[1], again.data());
    EXPECT_EQ(file->iteratorsMade, 1) << "the second read comes from the temporary paging system";
    EXPECT_EQ(first, again);
    EXPECT_EQ(first[5], file->pixel(128 + 5, 0));

    // A batch: the cached tile from the cache, the uncached neighbours of one tile
    // row in one pass of the rows, the next tile row in another.
    std::vector<unsigned char> batch(6 * 128 * 128);
    // Tile 1 is already cached and splits the first tile row into two runs of one tile, while
    // tiles 3 to 5 form a third run, so the count goes from 1 to 4.
    delayLoad()->readPages(table, 6, pages.data(), batch.data());
    EXPECT_EQ(file->iteratorsMade, 4);  // (0,0); (0,2); (1,0)-(1,2)
    for (int k = 0; k < 6; ++k) {
        const int r = k / 3, c = k % 3;
        const unsigned char* tile = batch.data() + std::size_t(k) * 128 * 128;
        EXPECT_EQ(tile[130], file->pixel(c * 128 + 2, r * 128 + 1)) << "tile " << k;
        EXPECT_TRUE(delayLoad()->isPageCached(table, pages[std::size_t(k)]));
    }
    for (PageHandle& page : pages)
        delayLoad()->releasePage(table, page);
}

TEST_F(FilePagingTest, WritesMarkExactlyTheirPagesCachedAndUncachedTablesTakeNone)
{
    auto file = std::make_shared<FakeFile>(Size(256, 64));
    auto descriptor = ImgoTest::openFake(file);
    PageTableHandle table =
        delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile64, Size(256, 64), DMA::Bits8, true);
    std::vector<PageHandle> pages;
    for (int c = 0; c < 4; ++c)
        pages.push_back(delayLoad()->pageOf(table, 0, c));
    std::vector<unsigned char> three(3 * 64 * 64, 0x77);
    // Pages 0 and 1 are neighbours and page 3 stands past a gap, so marking the whole range from
    // first to last would wrongly mark page 2.
    const PageHandle written[3] = {pages[0], pages[1], pages[3]};
    delayLoad()->writePages(table, written, 3, three.data());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(delayLoad()->isPageCached(table, pages[std::size_t(c)]), c != 2) << "tile " << c;
    std::vector<unsigned char> tile(64 * 64);
    delayLoad()->readPage(table, pages[3], tile.data());
    EXPECT_EQ(tile[100], 0x77);
    EXPECT_EQ(file->iteratorsMade, 0);
    for (PageHandle& page : pages)
        delayLoad()->releasePage(table, page);

    PageTableHandle uncached =
        delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile64, Size(256, 64), DMA::Bits8, false);
    // isValidPageTable is not the opposite of isInvalidPageTable: a table without caching exists
    // and can be read, yet answers false here.
    EXPECT_FALSE(delayLoad()->isValidPageTable(uncached)) << "the grid moves written tiles out of it";
    PageHandle page = delayLoad()->pageOf(uncached, 0, 0);
    delayLoad()->readPage(uncached, page, tile.data());
    delayLoad()->readPage(uncached, page, tile.data());
    EXPECT_EQ(file->iteratorsMade, 2) << "without caching every read goes to the file";
    delayLoad()->releasePage(uncached, page);
}

TEST_F(FilePagingTest, TheLastReleaseFreesTheTableAndItsDescriptorCopy)
{
    auto file = std::make_shared<FakeFile>(Size(128, 128));
    auto descriptor = ImgoTest::openFake(file);
    const int tablesBefore = DelayLoadPageSystem::liveTables();
    PageTableHandle table =
        delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile64, Size(128, 128), DMA::Bits8, true);
    EXPECT_EQ(file->descriptorsAlive, 2) << "the table keeps a copy of the descriptor";
    std::vector<PageHandle> pages;
    for (int i = 0; i < 4; ++i)
        pages.push_back(delayLoad()->pageOf(table, i / 2, i % 2));
    std::vector<unsigned char> tile(64 * 64);
    delayLoad()->readPage(table, pages[0], tile.data());
    // With three of the four handles released the table must still be alive; the fourth release
    // frees it together with its descriptor copy.
    for (int i = 0; i < 3; ++i)
        delayLoad()->releasePage(table, pages[std::size_t(i)]);
    EXPECT_EQ(DelayLoadPageSystem::liveTables(), tablesBefore + 1);
    delayLoad()->releasePage(table, pages[3]);
    EXPECT_EQ(DelayLoadPageSystem::liveTables(), tablesBefore);
    EXPECT_EQ(file->descriptorsAlive, 1);
}

TEST_F(FilePagingTest, RowsTheCodecCannotDeliverAreErrorsNotPixels)
{
    struct Case {
        const char* what;
        bool numRowsFails;
        int nextRowFailsAtRow;
        bool subRegion;
    } cases[] = {
        {"numRows answers -1", true, -1, true},
        {"nextRow fails inside the tile", false, 10, true},
    };
    for (const Case& c : cases) {
        auto file = std::make_shared<FakeFile>(Size(64, 64));
        file->numRowsFails = c.numRowsFails;
        file->nextRowFailsAtRow = c.nextRowFailsAtRow;
        auto descriptor = ImgoTest::openFake(file);
        PageTableHandle table =
            delayLoad()->newDelayLoadTable(*descriptor, DataModel::Tile64, Size(64, 64), DMA::Bits8, true);
        PageHandle page = delayLoad()->pageOf(table, 0, 0);
        std::vector<unsigned char> tile(64 * 64);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { delayLoad()->readPage(table, page, tile.data()); });
        EXPECT_TRUE(caught.thrown) << c.what;
        EXPECT_EQ(caught.message, "Error in reading image rows.") << c.what;
        // When the failure comes at row 10, part of the 64-row tile may already be filled. A page
        // marked as cached now would serve that partial tile to later reads.
        EXPECT_FALSE(delayLoad()->isPageCached(table, page)) << "nothing is cached from a failed read";
        delayLoad()->releasePage(table, page);
    }
}

// Two threads read different tiles of one direct-read table; each read waits inside the
// frame, up to patience, for the other to be inside too. Answers whether they met there.
bool directReadsMeet(DirectReadPagingSystem* system, bool concurrentFrame, std::chrono::milliseconds patience)
{
    auto file = std::make_shared<FakeFile>(Size(600, 300));
    file->storedTileEdge = 256;
    file->concurrentTileReads = concurrentFrame;
    std::mutex mutex;
    std::condition_variable arrived;
    int inside = 0;
    bool met = false;
    // Runs inside a tile read, on the reading thread. The second thread to arrive finds inside at
    // 2 and sets met without waiting. When reads are serialised each thread counts only itself,
    // waits out its patience and leaves met false.
    file->onTileRead = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        arrived.notify_all();
        if (arrived.wait_for(lock, patience, [&] { return inside == 2; }))
            met = true;
        --inside;
    };
    auto descriptor = ImgoTest::openFake(file);
    PageTableHandle table = system->newDirectReadTable(*descriptor, DataModel::Tile256, Size(600, 300), DMA::Bits8);
    EXPECT_FALSE(system->isInvalidPageTable(table));
    // 600 x 300 in tiles of 256 is three columns by two rows, so these are the first and the last
    // tile.
    PageHandle pages[2] = {system->pageOf(table, 0, 0), system->pageOf(table, 1, 2)};
    std::vector<unsigned char> tiles(2 * 256 * 256);
    std::vector<std::thread> threads;
    // Each thread writes its own half of tiles, 65,536 bytes, so the buffer needs no lock. i is
    // captured by value because the loop variable moves on while the threads run.
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { system->readPage(table, pages[i], tiles.data() + std::size_t(i) * 256 * 256); });
    // Joined before the results are checked, and before the locals that the threads and onTileRead
    // hold by reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(file->tilesRead, 2);
    EXPECT_EQ(tiles[256 * 256 + 5 * 256 + 9], std::uint8_t(file->pixel(512 + 9, 256 + 5)));
    for (PageHandle& page : pages)
        system->releasePage(table, page);
    return met;
}

TEST_F(FilePagingTest, DirectReadsRunSideBySideOnlyForFramesThatTakeConcurrentReads)
{
    EXPECT_TRUE(directReadsMeet(directRead(), true, std::chrono::seconds(10)))
        << "reads of such a frame are not serialised";
    // Running out of patience is the expected result here, and the two reads wait it out in turn,
    // so the short time keeps this call to roughly 0.6 seconds.
    EXPECT_FALSE(directReadsMeet(directRead(), false, std::chrono::milliseconds(300)))
        << "other frames are read one call at a time";
}

TEST_F(FilePagingTest, DirectReadsCopyStoredTilesAndReportFailures)
{
    auto file = std::make_shared<FakeFile>(Size(600, 300), DMA::Bits32);
    file->storedTileEdge = 256;
    auto descriptor = ImgoTest::openFake(file);
    const int tablesBefore = DirectReadPagingSystem::liveTables();
    PageTableHandle table = directRead()->newDirectReadTable(*descriptor, DataModel::Tile256, Size(600, 300), DMA::Bits32);
    ASSERT_FALSE(directRead()->isInvalidPageTable(table));
    EXPECT_FALSE(directRead()->isValidPageTable(table)) << "it stores nothing";
    std::vector<PageHandle> pages;
    for (int i = 0; i < 6; ++i)
        pages.push_back(directRead()->pageOf(table, i / 3, i % 3));
    EXPECT_EQ(pages[5], 5);
    std::vector<std::uint32_t> tiles(2 * 256 * 256);
    const PageHandle pair[2] = {pages[4], pages[5]};
    directRead()->readPages(table, 2, pair, tiles.data());
    EXPECT_EQ(file->tilesRead, 2);
    EXPECT_EQ(tiles[3 * 256 + 7], file->pixel(256 + 7, 256 + 3));
    EXPECT_EQ(tiles[256 * 256 + 10], file->pixel(512 + 10, 256));

    // A tile the codec cannot deliver throws instead of showing the zeroed buffer.
    file->tileReadFails = true;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { directRead()->readPage(table, pages[0], tiles.data()); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Error in reading image rows.");

    for (PageHandle& page : pages)
        directRead()->releasePage(table, page);
    // The failed read must not keep a hold on the table, so releasing the six handles still frees
    // it and its descriptor copy.
    EXPECT_EQ(DirectReadPagingSystem::liveTables(), tablesBefore);
    EXPECT_EQ(file->descriptorsAlive, 1);

    // A frame that does not store tiles gets no table.
    auto plain = std::make_shared<FakeFile>(Size(600, 300));
    auto plainDescriptor = ImgoTest::openFake(plain);
    // storedTileEdge was left unset for this file. The answer is an invalid handle and not an
    // exception, and there are no pages to release.
    EXPECT_TRUE(directRead()->isInvalidPageTable(
        directRead()->newDirectReadTable(*plainDescriptor, DataModel::Tile256, Size(600, 300), DMA::Bits8)));
}

}  // namespace
