// The decomposers: progress cadence and stopping, spans (across tile borders, in
// mirrored and column orientations), partial tiles, the chunked path against the whole
// band path, pair mode, job registration, and failures of the paging below passing up
// to the caller of the paste.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "image/color/gray_models.h"
#include "image/decomposers.h"
#include "image/image.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "runtime/exceptions.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "support/fake_image_file.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::Raster;

namespace {

// Pastes generated rows into tiled images and compares the result with a raster worked out
// separately. Rows flow from a GeneratedRows provider through a decomposer into the tiles; the
// image is then read back with drain, and rasterDifference answers an empty string on a match.
// Several tests repeat the same work with a BudgetHolder alive, so that few pages are granted and
// the chunked path runs. Progress callbacks live on the test's stack, so they are attached around
// the work and detached before they go out of scope.
class RecordingProgress : public ProgressCallbackInterface {
public:
    bool progress(int done, int total) override
    {
        // Recorded before onCall and the answer, so the call that stops the work is counted too.
        // Calls count from 1: with stopAtCall at 2 the first answers true and the second false,
        // and a negative value never stops.
        calls.emplace_back(done, total);
        if (onCall)
            onCall();
        return stopAtCall < 0 || int(calls.size()) < stopAtCall;
    }
    std::vector<std::pair<int, int>> calls;
    int stopAtCall = -1;  // the call that answers false
    std::function<void()> onCall;
};

class DecomposerTest : public ::testing::Test {
protected:
    void SetUp() override { session->setReadAheadMemory(32 * 1024); }
    // Runs even when a test leaves on an exception before its own reset, so the session does not
    // keep a pointer into that test's dead stack frame.
    void TearDown() override { session->setProgressCallback(nullptr); }

    static TiledImage* tiled(const Image& image) { return dynamic_cast<TiledImage*>(image.imageRep()); }

    // The row goes in from bit 20 up and the column below it, so a transposed pair such as (1, 2)
    // and (2, 1) is mixed from different inputs. This holds while j stays below 2 to the 20th.
    static std::uint8_t valueAt(int i, int j) { return std::uint8_t(ImgoTest::mixBits(std::uint64_t(i) << 20 | std::uint64_t(j))); }
    // Wraps modulo 256: at (20, 30) the sum is 531, stored as 19.
    static std::uint8_t backgroundAt(int x, int y) { return std::uint8_t(x * 7 + y * 13 + 1); }

    ImgoTest::GeneratedRows* rows(Size size)
    {
        // The raw pointer is handed on to an image, a paste or a decomposer, and no test deletes
        // it. The lambda copies size because it runs after this function has returned.
        return new ImgoTest::GeneratedRows(gray8, size, [size](int i, unsigned char* bytes, int) {
            for (int j = 0; j < size.width; ++j)
                bytes[j] = valueAt(i, j);
        });
    }
    // A gray image of the background pattern in 128-pixel tiles.
    Image background(Size size)
    {
        return Image(new ImgoTest::GeneratedRows(gray8, size,
                                                 [size](int y, unsigned char* bytes, int) {
                                                     for (int x = 0; x < size.width; ++x)
                                                         bytes[x] = backgroundAt(x, y);
                                                 }),
                     RowsTopDown, DataModel::Tile128);
    }
    static Raster backgroundRaster(Size size)
    {
        Raster out(size, 8);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                out.set(x, y, backgroundAt(x, y));
        return out;
    }

    ImgoTest::ScopedSession session;
    const DataModel gray8{DMA::UnsignedInteger, DMA::Bits8, 8};
};

TEST_F(DecomposerTest, ProgressIsReportedEveryHundredthOfTheRowsAndAtTheEnd)
{
    // The threshold is an integer division: 250 / 100 is 2, so a report comes at every third row,
    // 83 in all plus the final one. For 80 rows the quotient is 0, yet reports come at every
    // second row, 40 plus the final one.
    struct Case {
        int rows;
        Orientation o;
        int every;  // calls come when the counter exceeds rows / 100
    } cases[] = {{250, RowsTopDown, 3}, {1000, RowsTopDown, 11}, {250, ColumnsRightLeft, 3}, {80, RowsBottomUp, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        RecordingProgress progress;
        session->setProgressCallback(&progress);
        Image image(rows(Size(40, c.rows)), c.o, DataModel::Tile128);
        session->setProgressCallback(nullptr);
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(progress.calls.back(), std::make_pair(c.rows, c.rows));
        const int steps = int(progress.calls.size()) - 1;
        EXPECT_EQ(steps, c.rows / c.every);
        for (int k = 0; k < steps; ++k) {
            // Before fetching row (k + 1) x every, with that many rows done less one.
            ASSERT_EQ(progress.calls[std::size_t(k)], std::make_pair((k + 1) * c.every - 1, c.rows)) << k;
        }
    }
}

TEST_F(DecomposerTest, AStopAtTheFirstReportKeepsOnlyTheRowsFetchedBefore)
{
    const Size whole(300, 300);
    for (bool short_ : {false, true}) {
        for (Orientation o : {RowsTopDown, ColumnsLeftRight}) {
            SCOPED_TRACE(std::to_string(short_) + " " + std::to_string(int(o)));
            std::unique_ptr<ImgoTest::BudgetHolder> holder;
            if (short_)
                holder = std::make_unique<ImgoTest::BudgetHolder>();
            Image image = background(whole);
            RecordingProgress progress;
            // With 250 rows the first report comes when rows 0 and 1 are done and row 2 is not yet
            // fetched. Answering false there must end the paste with two rows written.
            progress.stopAtCall = 1;
            session->setProgressCallback(&progress);
            ImgoTest::GeneratedRows* provider = rows(Size(250, 250));
            int fetched = 0;
            // Copied out while the paste is running, since the provider has been handed over and
            // is not touched afterwards.
            progress.onCall = [&] { fetched = provider->rowsDelivered; };
            tiled(image)->pasteOriented(provider, Offset(20, 30), o);
            session->setProgressCallback(nullptr);
            EXPECT_EQ(progress.calls.size(), 1u) << "no final report";
            EXPECT_EQ(fetched, 2);
            Raster expected = backgroundRaster(whole);
            const Size region(250, 250);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 250; ++j) {
                    const Offset p = ImgoTest::orientedPixel(o, Offset(20, 30), region, i, j);
                    expected.set(p.x, p.y, valueAt(i, j));
                }
            EXPECT_EQ(ImgoTest::rasterDifference(expected, ImgoTest::drain(tiled(image)->read(whole, Offset(0, 0)), 8)),
                      "");
        }
    }
}

TEST_F(DecomposerTest, AStoppedBuildLeavesTheRowsNotWrittenInTheClearColour)
{
    // Blank tiles that the rows cover whole are not cleared before the rows are written:
    // a stop must still leave the rest clear. One band of two whole tiles and a part.
    for (bool short_ : {false, true}) {
        SCOPED_TRACE(short_);
        std::unique_ptr<ImgoTest::BudgetHolder> holder;
        if (short_)
            holder = std::make_unique<ImgoTest::BudgetHolder>();
        RecordingProgress progress;
        // 128 / 100 is 1, so reports come at every second row: the first with 1 row done, the
        // second with 3. The build stops there, well inside the single band.
        progress.stopAtCall = 2;
        session->setProgressCallback(&progress);
        const Size size(300, 128);
        Image image(rows(size), RowsTopDown, DataModel::Tile128);
        session->setProgressCallback(nullptr);
        ASSERT_EQ(progress.calls.size(), 2u);
        const Raster got = ImgoTest::drain(tiled(image)->read(size, Offset(0, 0)), 8);
        const int written = progress.calls.back().first;
        ASSERT_GT(written, 0);
        ASSERT_LT(written, size.height);
        // Rows not set below keep the raster's initial contents, which here stand for the clear
        // colour.
        Raster expected(size, 8);
        for (int i = 0; i < written; ++i)
            for (int j = 0; j < size.width; ++j)
                expected.set(j, i, valueAt(i, j));
        EXPECT_EQ(ImgoTest::rasterDifference(expected, got), "");
    }
}

TEST_F(DecomposerTest, OnlyTheSpansAreWrittenWhereverTheyFall)
{
    // Spans in source pixels; the second crosses a tile border in every orientation
    // below, the third runs past the row's end and is cut there.
    const std::vector<std::pair<int, int>> spans = {{3, 10}, {90, 60}, {170, 50}};
    const Size rowsSize(200, 150);
    // Measured left to right from x 5, the span {90, 60} covers x 95 to 154 and passes the tile
    // border at 128, while {170, 50} keeps 30 of its 50 pixels, 170 to 199.
    const Offset at(5, 7);
    const Size whole(400, 400);
    for (bool short_ : {false, true}) {
        for (int o = 0; o < 8; ++o) {
            SCOPED_TRACE(std::to_string(short_) + " orientation " + std::to_string(o));
            std::unique_ptr<ImgoTest::BudgetHolder> holder;
            if (short_)
                holder = std::make_unique<ImgoTest::BudgetHolder>();
            Image image = background(whole);
            ImgoTest::GeneratedRows* provider = rows(rowsSize);
            provider->spans = spans;
            tiled(image)->pasteOriented(provider, at, Orientation(o));
            Raster expected = backgroundRaster(whole);
            // For column orientations the sides swap: rows of 200 x 150 fill a region 150 wide and
            // 200 high.
            const Size region = ImgoTest::providerSizeFor(Orientation(o), rowsSize);
            for (int i = 0; i < rowsSize.height; ++i)
                for (const auto& span : spans)
                    for (int j = span.first; j < std::min(rowsSize.width, span.first + span.second); ++j) {
                        const Offset p = ImgoTest::orientedPixel(Orientation(o), at, region, i, j);
                        expected.set(p.x, p.y, valueAt(i, j));
                    }
            EXPECT_EQ(ImgoTest::rasterDifference(expected, ImgoTest::drain(tiled(image)->read(whole, Offset(0, 0)), 8)),
                      "");
        }
    }
}

TEST_F(DecomposerTest, APasteInsideATileKeepsTheTilesOtherPixels)
{
    const Size whole(300, 200);
    Image image = background(whole);
    // Covers x 140 to 149 and y 130 to 135, all within the tile that starts at (128, 128), so the
    // paste has to merge with what that tile already holds.
    tiled(image)->paste(rows(Size(10, 6)), Offset(140, 130), false);
    Raster expected = backgroundRaster(whole);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 10; ++j)
            expected.set(140 + j, 130 + i, valueAt(i, j));
    EXPECT_EQ(ImgoTest::rasterDifference(expected, ImgoTest::drain(tiled(image)->read(whole, Offset(0, 0)), 8)), "");
}

TEST_F(DecomposerTest, AShortGrantWritesChunkByChunkWhatWholeBandsWrite)
{
    // The decomposers run directly, their grant watched from the progress callback.
    const Size rowsSize(290, 270);  // three tiles or more along every band from (50, 40)
    // In the row orientations the region ends at x 339 and y 309, so it touches tile columns 0 to
    // 2 and tile rows 0 to 2.
    const Offset at(50, 40);
    const Size whole(400, 400);
    for (int o = 0; o < 8; ++o) {
        SCOPED_TRACE(o);
        const Size region = ImgoTest::providerSizeFor(Orientation(o), rowsSize);
        Raster results[2] = {Raster(whole, 8), Raster(whole, 8)};
        for (int pass = 0; pass < 2; ++pass) {
            std::unique_ptr<ImgoTest::BudgetHolder> holder;
            if (pass == 1)
                holder = std::make_unique<ImgoTest::BudgetHolder>();
            Image image = background(whole);
            TiledImage* body = tiled(image);
            std::unique_ptr<TiledImageDecomposer> decomposer;
            // Row decomposers take the low bit of o as their fourth argument, 0 or 1. For columns
            // that bit picks the class, left-right or right-left, and the fourth argument is 2 for
            // orientations 4 and 5 and 3 for 6 and 7.
            const int mirror = o % 2;
            switch (o) {
            case 0: case 1: decomposer = std::make_unique<TiledImageTopDownRowDecomposer>(body, rows(rowsSize), at, mirror, false, nullptr); break;
            case 2: case 3: decomposer = std::make_unique<TiledImageBottomUpRowDecomposer>(body, rows(rowsSize), at, mirror, false, nullptr); break;
            case 4: decomposer = std::make_unique<TiledImageLeftRightColumnDecomposer>(body, rows(rowsSize), at, 2, false, nullptr); break;
            case 5: decomposer = std::make_unique<TiledImageRightLeftColumnDecomposer>(body, rows(rowsSize), at, 2, false, nullptr); break;
            case 6: decomposer = std::make_unique<TiledImageLeftRightColumnDecomposer>(body, rows(rowsSize), at, 3, false, nullptr); break;
            default: decomposer = std::make_unique<TiledImageRightLeftColumnDecomposer>(body, rows(rowsSize), at, 3, false, nullptr); break;
            }
            RecordingProgress progress;
            int largestGrant = 0;
            // Sampled at each report, while run() is at work. Keeping the largest value means that
            // a single wider grant in the short pass would already fail the check for 1.
            progress.onCall = [&] { largestGrant = std::max(largestGrant, decomposer->grant().pageCount); };
            session->setProgressCallback(&progress);
            decomposer->run();
            // Detached before the decomposer is reset, since onCall reaches through that pointer.
            session->setProgressCallback(nullptr);
            const int tiles = decomposer->layout().tilesPerBand;
            // With a single tile to a band, a one-page grant would hold it whole and the second
            // pass would test nothing new.
            ASSERT_GE(tiles, 3);
            if (pass == 0) {
                EXPECT_GE(largestGrant, tiles);
            } else {
                EXPECT_EQ(largestGrant, 1) << "one page of the budget is left";
            }
            decomposer.reset();
            results[pass] = ImgoTest::drain(body->read(whole, Offset(0, 0)), 8);
        }
        Raster expected = backgroundRaster(whole);
        for (int i = 0; i < rowsSize.height; ++i)
            for (int j = 0; j < rowsSize.width; ++j) {
                const Offset p = ImgoTest::orientedPixel(Orientation(o), at, region, i, j);
                expected.set(p.x, p.y, valueAt(i, j));
            }
        EXPECT_EQ(ImgoTest::rasterDifference(expected, results[0]), "");
        EXPECT_EQ(ImgoTest::rasterDifference(results[0], results[1]), "");
    }
}

TEST_F(DecomposerTest, BuildingUnderAShortBudgetMovesAtMostThreeTimesTheImage)
{
    // A fresh image has blank tiles, which are filled rather than read: the spilled rows
    // are written and read once, the tiles stored once. Tile-aligned, every orientation.
    const DataModel rgb32{DMA::UnsignedInteger, DMA::Bits32, 32};
    session->setReadAheadMemory(4 * 1024);
    for (const DataModel* model : {&gray8, &rgb32}) {
        const int bits = DataModel::bitsPerPixel(model->bitsPerPixel());
        for (int o = 0; o < 8; ++o) {
            SCOPED_TRACE(std::to_string(bits) + " bits, orientation " + std::to_string(o));
            // Whole tiles only, four by three. At 8 bits the image is 196,608 bytes, so the limit
            // is 589,824; at 32 bits both are four times that.
            const Size region(4 * 128, 3 * 128);
            const Size rowsSize = ImgoTest::providerSizeFor(Orientation(o), region);
            auto provider = [&] {
                return new ImgoTest::GeneratedRows(*model, rowsSize, [](int i, unsigned char* bytes, int n) {
                    for (int k = 0; k < n; ++k)
                        bytes[k] = valueAt(i, k);
                });
            };
            const unsigned long long imageBytes = (unsigned long long)region.width * region.height * bits / 8;
            Raster results[2] = {Raster(region, bits), Raster(region, bits)};
            for (int pass = 0; pass < 2; ++pass) {
                std::unique_ptr<ImgoTest::BudgetHolder> holder;
                if (pass == 1)
                    holder = std::make_unique<ImgoTest::BudgetHolder>();
                // Reset right before the build and read right after it, so that neither the other
                // pass nor the read-back below is counted.
                BandTraffic::reset();
                Image image(provider(), Orientation(o), DataModel::Tile128);
                const unsigned long long moved = BandTraffic::bytesRead.load() + BandTraffic::bytesWritten.load();
                // (Some 8-bit builds in other orientations go through an image of their own.)
                if (pass == 1) {
                    EXPECT_GT(moved, 2 * imageBytes) << "the rows went through the spill";
                }
                EXPECT_LE(moved, 3 * imageBytes);
                // The budget is given back before the read-back, so both results are drained under
                // the same conditions.
                holder.reset();
                results[pass] = ImgoTest::drain(tiled(image)->read(region, Offset(0, 0)), bits);
            }
            EXPECT_EQ(ImgoTest::rasterDifference(results[0], results[1]), "");
        }
    }
}

TEST_F(DecomposerTest, ColumnsPairUpOnlyWithPlainSplittersOfEightBitsAndMore)
{
    const BitonalModel bitonal;
    // The decomposers in this test are built but never run: pairMode() already has its answer
    // after construction, from the depth, the transparent flag and the spans.
    Image oneBit(Size(600, 600), &bitonal, ImagePixel(bitonal.pixelType()), DataModel::Tile512);
    Image eightBit(Size(300, 300), &gray8, ImagePixel(gray8.pixelType()), DataModel::Tile128);
    const ImagePixel key(gray8.pixelType());
    auto bitRows = [&] { return new ImgoTest::GeneratedRows(bitonal, Size(100, 100)); };
    EXPECT_FALSE(TiledImageLeftRightColumnDecomposer(tiled(oneBit), bitRows(), Offset(0, 0), 2, false, nullptr).pairMode());
    EXPECT_TRUE(TiledImageLeftRightColumnDecomposer(tiled(eightBit), rows(Size(100, 100)), Offset(0, 0), 2, false, nullptr)
                    .pairMode());
    EXPECT_TRUE(TiledImageRightLeftColumnDecomposer(tiled(eightBit), rows(Size(100, 100)), Offset(0, 0), 3, false, nullptr)
                    .pairMode());
    EXPECT_FALSE(TiledImageLeftRightColumnDecomposer(tiled(eightBit), rows(Size(100, 100)), Offset(0, 0), 2, true, &key)
                     .pairMode())
        << "transparent";
    ImgoTest::GeneratedRows* spanned = rows(Size(100, 100));
    // One span is enough to make the decomposer clipped, although tile size, depth and orientation
    // match the case above that does pair up.
    spanned->spans = {{0, 10}};
    TiledImageLeftRightColumnDecomposer clipped(tiled(eightBit), spanned, Offset(0, 0), 2, false, nullptr);
    EXPECT_TRUE(clipped.clipped());
    EXPECT_FALSE(clipped.pairMode());
}

TEST_F(DecomposerTest, ADecomposerIsAJobFromConstructionAndReportsItsShape)
{
    auto* manager = dynamic_cast<TemporaryPagingAndJobManager*>(session->jobManager());
    Image image = background(Size(400, 300));
    const int before = manager->numJobs();
    {
        // The constructor registers the job and run() removes it, so the destructor at the end of
        // the block must find nothing left to remove. The count taken after the block would show a
        // second removal.
        TiledImageRightLeftColumnDecomposer columns(tiled(image), rows(Size(200, 300)), Offset(10, 20), 2, false,
                                                    nullptr);
        EXPECT_EQ(manager->numJobs(), before + 1);
        EXPECT_TRUE(columns.isReversed());
        // Columns 10 to 309 span tile columns 0 to 2; rows 20 to 219 span tile rows 0 and 1.
        EXPECT_EQ(columns.readAheadShape(), std::make_pair(3, 2));
        EXPECT_EQ(columns.pageBytes(), 128 * 128);
        int current = 0, total = 0;
        // The return value is the number of columns, 300, while current holds an absolute x: 10 +
        // 300 - 1 = 309.
        EXPECT_EQ(columns.position(current, total), 300);
        EXPECT_EQ(current, 309) << "the region's last column first";
        columns.run();
        EXPECT_EQ(manager->numJobs(), before) << "a run ends by leaving the manager";
    }
    EXPECT_EQ(manager->numJobs(), before);
    // A region outside the image is refused: the callers clip.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
        // 380 + 50 is 430, past the width of 400. The constructor throws, so the object's own
        // destructor does not run, and still the job count must be unchanged.
        TiledImageTopDownRowDecomposer rowsOut(tiled(image), rows(Size(50, 50)), Offset(380, 0), 0, false, nullptr);
    });
    EXPECT_EQ(caught.code, ImageException::RegionOutOfBounds);
    EXPECT_EQ(manager->numJobs(), before);
}

TEST_F(DecomposerTest, PagingFailuresBelowReachTheCallerOfThePaste)
{
    // Tiles that cannot be read: the band is read before it is written.
    auto file = std::make_shared<ImgoTest::FakeFile>(Size(300, 200), DMA::Bits32);
    file->storedTileEdge = 64;
    auto descriptor = ImgoTest::openFake(file);
    Image fromFile(*descriptor, DataModel::TileAuto);
    // Set after the image is open, so that opening succeeds and the failure arises inside the
    // paste.
    file->tileReadFails = true;
    const DataModel generic32(DMA::UnsignedInteger, DMA::Bits32, 32);
    const ImgoTest::Caught unreadable = ImgoTest::catchImgo(
        [&] { tiled(fromFile)->paste(new ImgoTest::GeneratedRows(generic32, Size(100, 100)), Offset(10, 10), false); });
    EXPECT_EQ(unreadable.message, "Error in reading image rows.");

    // A paging file that cannot grow: writes past 1 MiB fail with EFBIG.
    struct sigaction ignore {}, previous {};
    // By default SIGXFSZ ends the process. Once ignored, an oversized write returns an error
    // instead, so this must be in place before the limit is lowered.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process can raise that again but
    // cannot restore a lowered hard limit.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 4,000,000 one-byte pixels, nearly four times the limit of 1 MiB.
    Image image(Size(2000, 2000), &gray8, ImagePixel(gray8.pixelType()), DataModel::Tile128);
    const ImgoTest::Caught unwritable =
        ImgoTest::catchImgo([&] { tiled(image)->paste(rows(Size(2000, 2000)), Offset(0, 0), false); });
    // Both settings hold for the whole process, so they are undone before the checks. The limit
    // goes first: with the signal's default action back, a write past it would end the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(unwritable.message, "Paging file write failed.");
    EXPECT_EQ(unwritable.code, SystemException::PagingFileIOFailed);
    EXPECT_EQ(dynamic_cast<TemporaryPagingAndJobManager*>(session->jobManager())->numJobs(), 0);
}

}  // namespace
