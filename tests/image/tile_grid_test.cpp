// The tile grid: layout and limits, blank tiles, copy-on-write between copies,
// page release, batched row writes, the shared grid mutex, and tile locks under
// concurrent readers and writers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "image/data_buffer.h"
#include "image/tile_grid.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

// A file-backed source whose pages live in memory; counts every call.
class SpyPaging : public PagingSystemInterface {
public:
    // The page size must equal the grid's bytes per tile, 64 * 64 for the 8-bit grids here,
    // because reads fill that many bytes of the caller's buffer. With writable false the spy plays
    // a read-only source.
    explicit SpyPaging(int pageBytes, bool writable = true) : pageBytes_(pageBytes), writable_(writable) {}

    // Reports writability, not whether the handle is known: the grid is expected to move tiles
    // elsewhere when this is false.
    bool isValidPageTable(const PageTableHandle&) override { return writable_; }
    PageTableHandle invalidPageTable() override { return -1; }
    bool isInvalidPageTable(const PageTableHandle& t) override { return t < 0; }
    // Hands out the invalid handle, so the spy can never supply a new table. Tests pass in a table
    // number of their own.
    PageTableHandle createPageTable(int, int, int) override { return -1; }
    PageHandle pageOf(const PageTableHandle&, int row, int column) override
    {
        // Encodes the position in the page number, row 1 and column 2 giving 1002. Numbers stay
        // distinct while there are fewer than 1000 columns, and in row 0 the page equals the
        // column, which lets a test look up releases[1] for tile (0, 1).
        const PageHandle page = PageHandle(row) * 1000 + column;
        ++references[page];
        return page;
    }
    void releasePage(PageTableHandle&, PageHandle& page) override { ++releases[page]; }
    void readPage(PageTableHandle&, PageHandle& page, void* buffer) override
    {
        // Fills the page with one byte taken from its number, so page 1002 reads as 106. Written
        // data is not kept, and a tile stored in the spy therefore never reads back what was put
        // there.
        std::memset(buffer, int(page & 0x7F), std::size_t(pageBytes_));
        ++reads;
    }
    void readPages(PageTableHandle& t, int count, const PageHandle* pages, void* buffer) override
    {
        for (int i = 0; i < count; ++i) {
            // Copied because readPage takes a changeable reference and the list is const. Going
            // through readPage makes the read counter count pages, not requests.
            PageHandle p = pages[i];
            readPage(t, p, static_cast<unsigned char*>(buffer) + std::size_t(i) * std::size_t(pageBytes_));
        }
    }
    void writePage(PageTableHandle&, PageHandle&, const void*) override { writeRequests.push_back(1); }
    void writePages(PageTableHandle&, const PageHandle*, int count, const void*) override
    {
        // One entry per call, holding the number of pages. The length of the list is thus the
        // number of requests, which is what shows whether neighbouring tiles were batched.
        writeRequests.push_back(count);
    }

    std::map<PageHandle, int> references;
    std::map<PageHandle, int> releases;
    std::vector<int> writeRequests;
    int reads = 0;

private:
    int pageBytes_;
    bool writable_;
};

class TileGridTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;

    // Reads a tile through its record; blank tiles leave the sentinel in place.
    static std::vector<unsigned char> contents(TileGrid& grid, int row, int column, int bytes)
    {
        // The result of readTile is ignored. A blank tile does not touch the buffer, so a result
        // made up of 0xEE means blank, and tests avoid that value for real data.
        std::vector<unsigned char> out(std::size_t(bytes), 0xEE);
        grid.tileAt(row, column)->readTile(out.data());
        return out;
    }
    static std::vector<unsigned char> filled(int bytes, unsigned char value)
    {
        return std::vector<unsigned char>(std::size_t(bytes), value);
    }
};

// Partial tiles count as whole ones: 1000 / 256 rounds up to 4 columns and 600 / 256 to 3 rows,
// which makes 12.
TEST_F(TileGridTest, LayoutOfA1000By600ImageIn256PixelTiles)
{
    TileGrid grid;
    grid.construct(Size(1000, 600), DataModel::Tile256, DMA::Bits32);
    Size counts;
    EXPECT_EQ(grid.dimensions(counts), 12);
    EXPECT_EQ(counts, Size(4, 3));
    EXPECT_EQ(grid.bytesPerTile(), 256 * 256 * 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Starts at -1, a position no tile has, so a call that fails to set its outputs is
            // noticed even for row 0 or column 0.
            int row = -1, column = -1;
            grid.tileAt(r, c)->position(row, column);
            EXPECT_EQ(row, r);
            EXPECT_EQ(column, c);
            EXPECT_TRUE(grid.tileAt(r, c)->isBlank());
        }
    // A blank tile leaves the caller's buffer alone and says so.
    DataBuffer buffer(grid.bytesPerTile());
    buffer.data()[0] = 0x5A;
    EXPECT_FALSE(grid.tileAt(1, 1)->readTile(buffer));
    EXPECT_EQ(buffer.data()[0], 0x5A);
}

// The largest accepted side is 65535 * 64 = 4194240 pixels. One more pixel needs a 65536th tile.
// Width and height are tried separately, and an empty width is refused with the same error.
TEST_F(TileGridTest, MoreThan65535TileRowsOrColumnsAreRefused)
{
    // 16-bit positions would wrap and address other tiles' pages.
    struct Case {
        Size size;
        bool refused;
    } cases[] = {
        {Size(65535 * 64, 1), false},
        {Size(65535 * 64 + 1, 1), true},
        {Size(1, 65535 * 64 + 1), true},
        {Size(0, 10), true},
    };
    for (const Case& c : cases) {
        // A new grid for each case, so that the check after a refusal sees the state left by that
        // call alone.
        TileGrid grid;
        const ImgoTest::Caught caught =
            ImgoTest::catchImgo([&] { grid.construct(c.size, DataModel::Tile64, DMA::Bits8); });
        EXPECT_EQ(caught.thrown, c.refused) << c.size.width << " x " << c.size.height;
        if (c.refused) {
            EXPECT_EQ(caught.message, "TiledImage::construct");
            EXPECT_EQ(caught.code, ImageConstructionException::BadSize);
            EXPECT_FALSE(grid.isConstructed());
        }
    }
}

// The handle -1 is what the spy calls invalid. The refusal has to come before the grid asks for
// pages, since references taken by a grid that was never constructed would have nobody to release
// them.
TEST_F(TileGridTest, AGridOverNoPageTableIsRefused)
{
    SpyPaging spy(64 * 64);
    TileGrid grid;
    const ImgoTest::Caught caught =
        ImgoTest::catchImgo([&] { grid.constructOver(Size(100, 100), DataModel::Tile64, DMA::Bits8, &spy, -1); });
    EXPECT_EQ(caught.message, "TiledImage::construct");
    EXPECT_EQ(caught.code, ImageConstructionException::StorageUnavailable);
    EXPECT_TRUE(spy.references.empty()) << "no page was taken";
    EXPECT_FALSE(grid.isConstructed());
}

TEST_F(TileGridTest, CopyOnWriteChangesOnlyTheWritingCopy)
{
    TileGrid source;
    source.construct(Size(512, 512), DataModel::Tile256, DMA::Bits8);
    const int bytes = source.bytesPerTile();
    const std::vector<unsigned char> a = filled(bytes, 0xA1), b = filled(bytes, 0xB2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            source.putTile(r, c, a.data());

    TileGrid copy;
    copy.copyFrom(source);
    // Compares record addresses: copying a grid shares the tile records themselves and moves no
    // pixels until someone writes.
    EXPECT_EQ(copy.tileAt(1, 0), source.tileAt(1, 0));
    EXPECT_EQ(source.tileAt(1, 0)->shareCount(), 2);

    // The tile is shared, so the copy gets a record of its own and the source's share count falls
    // back to 1. The other three tiles must keep their common records.
    copy.putTile(1, 0, b.data());
    EXPECT_EQ(contents(source, 1, 0, bytes), a);
    EXPECT_EQ(contents(copy, 1, 0, bytes), b);
    EXPECT_NE(copy.tileAt(1, 0), source.tileAt(1, 0));
    EXPECT_EQ(source.tileAt(1, 0)->shareCount(), 1);
    for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 1}}) {
        EXPECT_EQ(copy.tileAt(r, c), source.tileAt(r, c)) << "other tiles stay shared";
        EXPECT_EQ(contents(copy, r, c, bytes), a);
    }

    // Writing the source's own unshared tile stays in place; a second copy of the
    // copy, written at the same tile, takes a fresh write table and leaves both.
    TileGrid third;
    third.copyFrom(copy);
    const std::vector<unsigned char> c3 = filled(bytes, 0xC3);
    // This tile is now shared between copy and third, so it is split once more. Three different
    // contents then exist for the same position: A1 in the source, B2 in third and C3 in copy.
    copy.putTile(1, 0, c3.data());
    EXPECT_EQ(contents(third, 1, 0, bytes), b);
    EXPECT_EQ(contents(copy, 1, 0, bytes), c3);
    EXPECT_EQ(contents(source, 1, 0, bytes), a);
}

TEST_F(TileGridTest, DestroyingTheLastCopyReleasesEachPageOnce)
{
    // Declared outside the block because the grids release their pages into it when they are
    // destroyed, and the counts are read after that.
    SpyPaging spy(64 * 64);
    {
        auto first = std::make_unique<TileGrid>();
        first->constructOver(Size(200, 130), DataModel::Tile64, DMA::Bits8, &spy, 7);
        EXPECT_EQ(spy.references.size(), 12u);  // 4 x 3 tiles
        auto second = std::make_unique<TileGrid>();
        second->copyFrom(*first);
        auto third = std::make_unique<TileGrid>();
        third->copyFrom(*second);
        // The grids go in the order they were made, so the one that took the pages is the first to
        // leave. The pages must wait for the third grid, which is destroyed at the end of the
        // block.
        first.reset();
        second.reset();
        EXPECT_TRUE(spy.releases.empty()) << "a copy still holds every tile";
    }
    // Asserted first: the loop below visits only pages that were released, so a page that was
    // never released would otherwise go unnoticed.
    ASSERT_EQ(spy.releases.size(), 12u);
    for (const auto& [page, count] : spy.releases)
        EXPECT_EQ(count, 1) << "page " << page;
}

TEST_F(TileGridTest, PutTileWithoutBufferMakesAStoredTileBlank)
{
    TileGrid grid;
    grid.construct(Size(100, 100), DataModel::Tile128, DMA::Bits8);
    const std::vector<unsigned char> data = filled(grid.bytesPerTile(), 9);
    grid.putTile(0, 0, data.data());
    EXPECT_FALSE(grid.tileAt(0, 0)->isBlank());
    EXPECT_EQ(contents(grid, 0, 0, grid.bytesPerTile()), data);
    // A null buffer means blank, not a tile of zeros: reading it back must leave the 0xEE filler
    // untouched.
    grid.putTile(0, 0, nullptr);
    EXPECT_TRUE(grid.tileAt(0, 0)->isBlank());
    EXPECT_EQ(contents(grid, 0, 0, grid.bytesPerTile()), filled(grid.bytesPerTile(), 0xEE));
}

TEST_F(TileGridTest, TilesOfAReadOnlySourceMoveToTheWriteTableWhenWritten)
{
    SpyPaging spy(64 * 64, false);
    TileGrid grid;
    // Two tiles side by side, pages 0 and 1. Only the second is written, so the first shows that
    // unwritten tiles remain with the source.
    grid.constructOver(Size(128, 64), DataModel::Tile64, DMA::Bits8, &spy, 3);
    EXPECT_FALSE(grid.tileAt(0, 1)->isBlank()) << "file-backed tiles hold data";
    const std::vector<unsigned char> data = filled(grid.bytesPerTile(), 0x42);
    grid.putTile(0, 1, data.data());
    EXPECT_EQ(spy.releases[1], 1) << "the file page is given up";
    EXPECT_TRUE(spy.writeRequests.empty()) << "nothing is written to a read-only source";
    EXPECT_NE(grid.tileAt(0, 1)->pagingSystem(), &spy);
    EXPECT_EQ(contents(grid, 0, 1, grid.bytesPerTile()), data);
    EXPECT_EQ(grid.tileAt(0, 0)->pagingSystem(), &spy);
}

// Tiles 0, 1 and 3 stay in the spy's table while tile 2 is moved to another one. The row write
// must therefore be split there, giving one request for two pages and one for a single page.
TEST_F(TileGridTest, ARowWriteMakesOneRequestPerRunOfTilesInOneTable)
{
    SpyPaging spy(64 * 64);
    TileGrid grid;
    grid.constructOver(Size(256, 64), DataModel::Tile64, DMA::Bits8, &spy, 3);
    const int bytes = grid.bytesPerTile();
    {
        // Moves tile 2 into the grid's own write table, then lets it be unshared again.
        TileGrid copy;
        // While the copy shares the tile, writing it cannot happen in place, and the grid puts its
        // new version into its own write table. Once the copy is gone, none of the tiles is shared
        // and the row write below has no copying to do.
        copy.copyFrom(grid);
        grid.putTile(0, 2, filled(bytes, 1).data());
    }
    // Drops whatever the preparation recorded, so that only the requests of the row write are
    // compared.
    spy.writeRequests.clear();
    // Holds four tiles one after another, tile k filled with 0x10 + k, so a tile that lands in the
    // wrong place shows by its value.
    std::vector<unsigned char> band(std::size_t(bytes) * 4);
    for (int k = 0; k < 4; ++k)
        std::memset(band.data() + std::size_t(k) * std::size_t(bytes), 0x10 + k, std::size_t(bytes));
    grid.writeTileRow(0, 0, 4, band.data());
    EXPECT_EQ(spy.writeRequests, (std::vector<int>{2, 1}));  // tiles 0-1, then tile 3
    // Tile 2 is the one read back because its data went to a real table; the spy keeps none of
    // what is written to it.
    EXPECT_EQ(contents(grid, 0, 2, bytes), filled(bytes, 0x12));

    // A column write of shared tiles copies them first and leaves the source alone.
    TileGrid tall;
    tall.construct(Size(64, 192), DataModel::Tile64, DMA::Bits8);
    TileGrid copy;
    copy.copyFrom(tall);
    // Uses the first three tiles of the band, which fit because both grids have the same tile size
    // and depth.
    copy.writeTileColumn(0, 0, 3, band.data());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(contents(copy, r, 0, bytes), filled(bytes, std::uint8_t(0x10 + r)));
        EXPECT_TRUE(tall.tileAt(r, 0)->isBlank());
    }
}

TEST_F(TileGridTest, TheGridMutexGoesWithTheLastGridOfItsFamily)
{
    // Other grids may be alive in the process, so the checks compare with this starting count and
    // not with zero.
    const int before = TileGrid::liveGridMutexes();
    for (int i = 0; i < 200; ++i) {
        TileGrid grid;
        grid.construct(Size(64, 64), DataModel::Tile64, DMA::Bits8);
    }
    EXPECT_EQ(TileGrid::liveGridMutexes(), before) << "no mutex is left behind per grid";

    auto source = std::make_unique<TileGrid>();
    source->construct(Size(128, 128), DataModel::Tile64, DMA::Bits8);
    TileGrid copy;
    copy.copyFrom(*source);
    EXPECT_EQ(TileGrid::liveGridMutexes(), before + 1) << "copies share one mutex";
    // The first grid of the family goes while a copy remains. The mutex must belong to the family
    // and not to the grid that created it, or the write below would lock a destroyed one.
    source.reset();
    // The copy still locks its tiles through the shared mutex.
    const std::vector<unsigned char> data = filled(copy.bytesPerTile(), 3);
    copy.putTile(1, 1, data.data());
    EXPECT_EQ(contents(copy, 1, 1, copy.bytesPerTile()), data);

    TileGrid scratch;
    // A scratch grid works without tile locks, so the count must stay at the one mutex of the
    // family above.
    scratch.constructScratch(Size(64, 64), DataModel::Tile64, DMA::Bits8);
    EXPECT_FALSE(scratch.tileLocking());
    EXPECT_EQ(TileGrid::liveGridMutexes(), before + 1) << "scratch grids have none";
}

TEST_F(TileGridTest, ConcurrentWritersAndReadersOfSharedTilesSeeWholeTiles)
{
    // Each writer stamps whole tiles of its own copy with one byte value; readers of
    // the source and the copies must never see a mixture.
    TileGrid source;
    source.construct(Size(256, 256), DataModel::Tile64, DMA::Bits8);
    const int bytes = source.bytesPerTile();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            source.putTile(r, c, filled(bytes, 1).data());
    TileGrid copies[2];
    for (TileGrid& copy : copies)
        copy.copyFrom(source);

    // Atomic because two readers may add to it at the same moment; stop is atomic because it is
    // set here while other threads poll it.
    std::atomic<int> torn{0};
    std::atomic<bool> stop{false};
    // In each round every row of tiles is written once as a whole and three of its tiles also
    // singly, with the turn shifting from round to round. Both write paths thus compete with the
    // readers, and since the value never changes, every tile must end up holding it.
    auto writer = [&](TileGrid& grid, unsigned char value) {
        std::vector<unsigned char> data = filled(bytes, value);
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 16; ++i) {
                if (i % 4 == round % 4)
                    grid.writeTileRow(i / 4, 0, 4, std::vector<unsigned char>(std::size_t(bytes) * 4, value).data());
                else
                    grid.putTile(i / 4, i % 4, data.data());
            }
    };
    auto reader = [&](TileGrid& grid) {
        // The static_cast is needed: written as std::size_t(bytes), the line would declare a
        // function with a parameter named bytes instead of a vector.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
        while (!stop.load()) {
            for (int i = 0; i < 16; ++i) {
                // The lock is held over the read alone matters little here; the comparison runs
                // under it too. The break below leaves only the byte loop, so the unlock is
                // reached for every tile and each torn tile is counted once.
                Tile* tile = grid.lockTileRead(i / 4, i % 4);
                if (tile->readTile(buffer.data()))
                    for (unsigned char byte : buffer)
                        if (byte != buffer[0]) {
                            ++torn;
                            break;
                        }
                grid.unlockTileRead(tile);
            }
        }
    };
    // Copies come and go while their source is written: a record the writer copied
    // away from may lose its last other holder at any moment.
    auto copier = [&](TileGrid& grid) {
        while (!stop.load()) {
            TileGrid passing;
            passing.copyFrom(grid);
        }
    };
    // The order matters for the joins: entries 0 to 2 run until stop is set, entries 3 and 4 are
    // the writers and end by themselves. Grids go in through std::ref because a thread otherwise
    // copies its arguments.
    std::vector<std::thread> threads;
    threads.emplace_back(reader, std::ref(source));
    threads.emplace_back(reader, std::ref(copies[0]));
    threads.emplace_back(copier, std::ref(copies[0]));
    threads.emplace_back(writer, std::ref(copies[0]), 2);
    threads.emplace_back(writer, std::ref(copies[1]), 3);
    // The writers are joined first and stop is set afterwards. Waiting for a reader before that
    // would never return, and stopping earlier would leave writes that nobody observes.
    threads[3].join();
    threads[4].join();
    stop = true;
    for (int i = 0; i < 3; ++i)
        threads[std::size_t(i)].join();
    EXPECT_EQ(torn.load(), 0);
    // After all threads have ended, each grid must hold its own value throughout: the source is
    // still 1 although both copies were written many times over.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(contents(source, i / 4, i % 4, bytes), filled(bytes, 1));
        EXPECT_EQ(contents(copies[0], i / 4, i % 4, bytes), filled(bytes, 2));
        EXPECT_EQ(contents(copies[1], i / 4, i % 4, bytes), filled(bytes, 3));
    }
}

}  // namespace
