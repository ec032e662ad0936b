// The row composers: the orientation of small regions across tile borders, extents
// at tile borders, the null and out-of-bounds answers of a read, rows remaining and
// skipped rows (which read no tiles), blank tiles, pair mode, short grants (spilled
// bands: their pixels and traffic), the job registration, and failures of the paging
// below passing up to the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "image/color/gray_models.h"
#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/row_composers.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "support/fake_image_file.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::FakeFile;
using ImgoTest::Raster;

namespace {

class RowComposerTest : public ::testing::Test {
protected:
    void SetUp() override { session->setReadAheadMemory(32 * 1024); }

    static TiledImage* tiled(const Image& image) { return dynamic_cast<TiledImage*>(image.imageRep()); }

    // An 8-bit image whose pixel (x, y) is (x + 3y) mod 256, in 128-pixel tiles.
    static RowProviderInterface* grayRamp(const DataModel& model, Size size)
    {
        return new ImgoTest::GeneratedRows(model, size, [size](int y, unsigned char* bytes, int) {
            for (int x = 0; x < size.width; ++x)
                bytes[x] = std::uint8_t(x + 3 * y);
        });
    }

    // A region of a raster read in an orientation, from the orientation's definition.
    static Raster oriented(const Raster& image, Orientation o, const Offset& at, const Size& region)
    {
        const Size out = ImgoTest::providerSizeFor(o, region);
        Raster result(out, image.bits());
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j) {
                const Offset p = ImgoTest::orientedPixel(o, at, region, i, j);
                result.set(j, i, image.at(p.x, p.y));
            }
        return result;
    }

    ImgoTest::ScopedSession session;
    const DataModel gray8{DMA::UnsignedInteger, DMA::Bits8, 8};
    const DataModel generic32{DMA::UnsignedInteger, DMA::Bits32, 32};
};

TEST_F(RowComposerTest, AThreeByTwoRegionInOrientationFiveGivesThreeRowsOfTwo)
{
    Image image(grayRamp(gray8, Size(300, 200)), DataModel::Tile128);
    // Across the tile borders at x 128 and y 128.
    std::unique_ptr<RowProviderInterface> rows(tiled(image)->read(Size(3, 2), Offset(126, 127), ColumnsRightLeft));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(2, 3));
    EXPECT_EQ(rows->rowsRemaining(), 3);
    DataBuffer row(rows->bytesPerRow());
    const int columns[] = {128, 127, 126};  // the last column first, each top to bottom
    for (int x : columns) {
        rows->getNextRow(row);
        EXPECT_EQ(row.data()[0], std::uint8_t(x + 3 * 127)) << "column " << x;
        EXPECT_EQ(row.data()[1], std::uint8_t(x + 3 * 128)) << "column " << x;
    }
    EXPECT_EQ(rows->rowsRemaining(), 0);
}

TEST_F(RowComposerTest, ReadsOutsideTheImageThrowAndUnknownOrientationsGiveNothing)
{
    Image image(grayRamp(gray8, Size(300, 200)), DataModel::Tile128);
    TiledImage* body = tiled(image);
    struct Case {
        Size size;
        Offset offset;
    } outside[] = {
        {Size(301, 10), Offset(0, 0)},  // one pixel beyond the right edge
        {Size(10, 10), Offset(-1, 0)},
        {Size(10, 2), Offset(0, 199)},
        {Size(0, 5), Offset(0, 0)},
    };
    for (const Case& c : outside) {
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { delete body->read(c.size, c.offset, RowsTopDown); });
        EXPECT_EQ(caught.message, "Image::read: Region Out Of Bounds");
        EXPECT_EQ(caught.code, ImageException::RegionOutOfBounds);
    }
    EXPECT_EQ(body->read(Size(10, 10), Offset(0, 0), Orientation(8)), nullptr);
    EXPECT_EQ(newRowComposer(body, Size(10, 10), Offset(295, 0), RowsTopDown), nullptr) << "not inside";
}

TEST_F(RowComposerTest, ARegionEndingAtATileBorderUsesAWholeTile)
{
    Image image(grayRamp(gray8, Size(300, 300)), DataModel::Tile128);
    TiledImage* body = tiled(image);
    const Raster whole = ImgoTest::drain(body->read(Size(300, 300), Offset(0, 0)), 8);
    // Rows from x 100 to 255 and columns from y 10 to 255 both end at the border of 256.
    const Size region(156, 246);
    const Offset at(100, 10);
    for (Orientation o : {RowsTopDown, ColumnsLeftRight}) {
        SCOPED_TRACE(int(o));
        auto* composer = dynamic_cast<TiledComposerBase*>(body->read(region, at, o));
        ASSERT_NE(composer, nullptr);
        EXPECT_EQ(composer->layout().extent, 128);
        EXPECT_EQ(composer->layout().tilesPerBand, 2);
        EXPECT_EQ(ImgoTest::rasterDifference(oriented(whole, o, at, region), ImgoTest::drain(composer, 8)), "");
    }
}

TEST_F(RowComposerTest, RowsRemainingFallsWithEveryRowAndSkippedRowsReadNoTiles)
{
    auto file = std::make_shared<FakeFile>(Size(300, 200), DMA::Bits32);
    file->storedTileEdge = 64;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    TiledImage* body = tiled(image);
    ASSERT_EQ(body->tileSize(), Size(64, 64));
    Raster whole(Size(300, 200), 32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            whole.set(x, y, file->pixel(x, y));
    const Size region(150, 120);
    const Offset at(30, 40);
    for (Orientation o : {RowsTopDown, RowsBottomUpMirrored, ColumnsRightLeft, ColumnsLeftRightBottomUp}) {
        SCOPED_TRACE(int(o));
        std::unique_ptr<RowProviderInterface> rows(body->read(region, at, o));
        auto* skipper = dynamic_cast<RowComposer*>(rows.get());
        ASSERT_NE(skipper, nullptr);
        const int total = rows->rowsRemaining();
        file->tilesRead = 0;
        for (int n = 1; n <= total; ++n) {
            skipper->skipRow();
            EXPECT_EQ(rows->rowsRemaining(), total - n);
        }
        EXPECT_EQ(file->tilesRead, 0) << "skipping reads no tiles";

        // Rows taken between skipped ones are those of the region.
        const Raster expected = oriented(whole, o, at, region);
        rows.reset(body->read(region, at, o));
        skipper = dynamic_cast<RowComposer*>(rows.get());
        DataBuffer row(rows->bytesPerRow());
        for (int i = 0; i < total; ++i) {
            if (i % 3 == 1) {
                skipper->skipRow();
                continue;
            }
            rows->getNextRow(row);
            ASSERT_EQ(ImgoTest::firstDifference(expected.row(i), row.data(), expected.size().width, 32), -1)
                << "row " << i;
            EXPECT_EQ(rows->rowsRemaining(), total - i - 1);
        }
        EXPECT_GT(file->tilesRead, 0);
        // After the last row nothing more is written.
        std::memset(row.data(), 0xEE, std::size_t(row.numBytes()));
        rows->getNextRow(row);
        EXPECT_EQ(row.data()[0], 0xEE);
    }
}

TEST_F(RowComposerTest, BlankTilesReadAsTheClearColour)
{
    ImagePixel clear(generic32.pixelType());
    const std::uint32_t clearValue = 0xA5A5F00Du;
    std::memcpy(clear.value, &clearValue, 4);
    Image image(Size(300, 200), &generic32, clear, DataModel::Tile64);
    TiledImage* body = tiled(image);
    Raster whole(Size(300, 200), 32, clearValue);
    std::vector<std::uint32_t> tile(64 * 64);
    for (int k = 0; k < 64 * 64; ++k) {
        tile[std::size_t(k)] = 0x01000000u + std::uint32_t(k);
        whole.set(64 + k % 64, 64 + k / 64, tile[std::size_t(k)]);
    }
    body->writeTile(1, 1, tile.data());
    const Size region(250, 150);
    const Offset at(10, 10);
    for (Orientation o : {RowsTopDown, RowsBottomUpMirrored, ColumnsRightLeft, ColumnsRightLeftBottomUp}) {
        SCOPED_TRACE(int(o));
        EXPECT_EQ(ImgoTest::rasterDifference(oriented(whole, o, at, region), ImgoTest::drain(body->read(region, at, o), 32)),
                  "");
    }
}

TEST_F(RowComposerTest, ColumnsPairUpForEveryDepth)
{
    const BitonalModel bitonal;
    Image oneBit(Size(600, 600), &bitonal, ImagePixel(bitonal.pixelType()), DataModel::Tile512);
    Image eightBit(Size(300, 300), &gray8, ImagePixel(gray8.pixelType()), DataModel::Tile128);
    for (Orientation o : {ColumnsLeftRight, ColumnsRightLeft, ColumnsLeftRightBottomUp, ColumnsRightLeftBottomUp}) {
        std::unique_ptr<RowProviderInterface> one(tiled(oneBit)->read(Size(600, 600), Offset(0, 0), o));
        std::unique_ptr<RowProviderInterface> eight(tiled(eightBit)->read(Size(300, 300), Offset(0, 0), o));
        EXPECT_TRUE(dynamic_cast<TiledRowComposerLeftRight*>(one.get())->pairMode());
        EXPECT_TRUE(dynamic_cast<TiledRowComposerLeftRight*>(eight.get())->pairMode());
    }
}

// One-bit columns are turned eight rows by eight columns at a time: every orientation of
// regions whose edges, offsets and sizes are not multiples of eight, against the image
// pixel by pixel, with whole bands and with bands spilled under a short budget, with and
// without skipped rows.
TEST_F(RowComposerTest, OneBitRegionsReadInEveryOrientationMatchThePixels)
{
    const BitonalModel bitonal;
    const Size size(1700, 701);
    auto bitsOf = [](int y, int b) { return std::uint8_t(ImgoTest::mixBits(std::uint64_t(y) * 4099 + std::uint64_t(b))); };
    Image image(new ImgoTest::GeneratedRows(bitonal, size,
                                            [&](int y, unsigned char* bytes, int rowBytes) {
                                                for (int b = 0; b < rowBytes; ++b)
                                                    bytes[b] = bitsOf(y, b);
                                            }),
                RowsTopDown, DataModel::Tile512);
    TiledImage* body = tiled(image);
    ASSERT_EQ(body->tileSize().width, 512);
    Raster whole(size, 1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            whole.set(x, y, (bitsOf(y, x >> 3) >> (7 - (x & 7))) & 1);
    struct Case {
        Offset at;
        Size region;
    } cases[] = {
        {Offset(0, 0), size},               // the whole image, its last tiles partly used
        {Offset(3, 5), Size(1250, 631)},    // odd offsets across tile borders both ways
        {Offset(505, 7), Size(13, 600)},    // a narrow band over a tile border
        {Offset(511, 511), Size(2, 3)},     // four tiles, a pixel or two of each
        {Offset(9, 0), Size(1690, 1)},      // one row: columns of one pixel
        {Offset(1699, 17), Size(1, 684)},   // one column at the right edge
        {Offset(1032, 130), Size(64, 64)},  // whole bytes inside one tile
    };
    auto skipping = [](RowProviderInterface* provider) {
        std::unique_ptr<RowProviderInterface> owned(provider);
        Raster out(provider->size(), 1);
        DataBuffer row(provider->bytesPerRow());
        for (int y = 0; y < out.size().height; ++y) {
            if (y % 3 == 1) {
                dynamic_cast<RowComposer*>(provider)->skipRow();
                continue;
            }
            provider->getNextRow(row);
            std::memcpy(out.row(y), row.data(), std::size_t(provider->bytesPerRow()));
        }
        return out;
    };
    for (bool shortOfMemory : {false, true}) {
        std::unique_ptr<ImgoTest::BudgetHolder> holder;
        if (shortOfMemory)
            holder = std::make_unique<ImgoTest::BudgetHolder>();
        BandTraffic::reset();
        for (const Case& c : cases) {
            for (int o = 0; o < 8; ++o) {
                SCOPED_TRACE(std::string(shortOfMemory ? "short budget, " : "") + "region at (" + std::to_string(c.at.x) +
                             ", " + std::to_string(c.at.y) + "), orientation " + std::to_string(o));
                const Raster expected = oriented(whole, Orientation(o), c.at, c.region);
                EXPECT_EQ(ImgoTest::rasterDifference(expected, ImgoTest::drain(body->read(c.region, c.at, Orientation(o)), 1)), "");
                const Raster skipped = skipping(body->read(c.region, c.at, Orientation(o)));
                Raster expectedSkipped = expected;
                for (int y = 1; y < expected.size().height; y += 3)
                    std::memset(expectedSkipped.row(y), 0, std::size_t((expected.size().width + 7) / 8));
                EXPECT_EQ(ImgoTest::rasterDifference(expectedSkipped, skipped), "");
            }
        }
        EXPECT_EQ(BandTraffic::bytesWritten.load() > 0, shortOfMemory) << "bands spilled";
    }
}

// Row bands of 2 MiB and more are read a few rows of every tile at a time rather than
// whole: every row orientation of regions with partial first and last tiles, blank tiles
// in the clear colour, skipped rows, and only the region's rows of each tile read.
TEST_F(RowComposerTest, WideRowBandsReadTheRegionsRowsOfEveryTile)
{
    ImagePixel clear(generic32.pixelType());
    const std::uint32_t clearValue = 0x5A0FF0A5u;
    std::memcpy(clear.value, &clearValue, 4);
    // 17 tiles of 256 KB to a band of the whole width.
    const Size size(4100, 700);
    Image image(size, &generic32, clear, DataModel::Tile256);
    TiledImage* body = tiled(image);
    ASSERT_EQ(body->tileSize().width, 256);
    Raster whole(size, 32, clearValue);
    std::vector<std::uint32_t> tile(256 * 256);
    int tileRows = 0, tilesPerRow = 0;
    body->numTiles(tileRows, tilesPerRow);
    for (int r = 0; r < tileRows; ++r)
        for (int c = 0; c < tilesPerRow; ++c) {
            if ((r + c) % 5 == 0)
                continue;  // left blank
            for (int k = 0; k < 256 * 256; ++k) {
                const int x = c * 256 + k % 256, y = r * 256 + k / 256;
                tile[std::size_t(k)] = std::uint32_t(ImgoTest::mixBits(std::uint64_t(y) * 5003 + std::uint64_t(x)));
                if (x < size.width && y < size.height)
                    whole.set(x, y, tile[std::size_t(k)]);
            }
            body->writeTile(r, c, tile.data());
        }
    struct Case {
        Offset at;
        Size region;
        bool chunked;  // the band is wide enough
    } cases[] = {
        {Offset(0, 0), size, true},
        {Offset(7, 250), Size(4090, 300), true},  // partial first and last tiles, two bands
        {Offset(100, 3), Size(3900, 1), true},    // one row
        {Offset(300, 0), Size(1500, 700), false}, // 7 tiles a band: loaded whole
    };
    for (const Case& c : cases) {
        for (Orientation o : {RowsTopDown, RowsTopDownMirrored, RowsBottomUp, RowsBottomUpMirrored}) {
            SCOPED_TRACE("region at (" + std::to_string(c.at.x) + ", " + std::to_string(c.at.y) + "), orientation " +
                         std::to_string(int(o)));
            BandTraffic::reset();
            std::unique_ptr<RowProviderInterface> rows(body->read(c.region, c.at, o));
            auto* composer = dynamic_cast<TiledComposerBase*>(rows.get());
            Raster got(c.region, 32);
            DataBuffer row(rows->bytesPerRow());
            for (int i = 0; i < c.region.height; ++i) {
                if (i % 4 == 2) {
                    dynamic_cast<RowComposer*>(rows.get())->skipRow();
                    continue;
                }
                rows->getNextRow(row);
                std::memcpy(got.row(i), row.data(), std::size_t(rows->bytesPerRow()));
                if (i == 0) {
                    EXPECT_NE(composer->bandLoaded(), c.chunked);
                }
            }
            Raster expected = oriented(whole, o, c.at, c.region);
            for (int i = 2; i < c.region.height; i += 4)
                std::memset(expected.row(i), 0, std::size_t(c.region.width) * 4);
            EXPECT_EQ(ImgoTest::rasterDifference(expected, got), "");
            if (c.chunked) {
                // At most the region's rows of the stored tiles it crosses, each once (a
                // skipped row that would start a chunk is not read), at least the rows delivered.
                unsigned long long region = 0, delivered = 0;
                for (int i = 0; i < c.region.height; ++i) {
                    const int y = int(o) < 2 ? c.at.y + i : c.at.y + c.region.height - 1 - i;
                    for (int t = c.at.x / 256; t <= (c.at.x + c.region.width - 1) / 256; ++t) {
                        const unsigned long long bytes = (y / 256 + t) % 5 == 0 ? 0 : 256 * 4;
                        region += bytes;
                        delivered += i % 4 == 2 ? 0 : bytes;
                    }
                }
                EXPECT_LE(BandTraffic::bytesRead.load(), region);
                EXPECT_GE(BandTraffic::bytesRead.load(), delivered);
            }
        }
    }
}

// Threads reading wide bands of one image at once, some of them the same band: each
// gets its region's pixels (and the ThreadSanitizer run sees the chunk reads race-free).
TEST_F(RowComposerTest, ThreadsReadingWideBandsOfOneImageGetTheirPixels)
{
    const Size size(4100, 1024);
    Image image(new ImgoTest::GeneratedRows(generic32, size,
                                            [](int y, unsigned char* bytes, int rowBytes) {
                                                for (int k = 0; k < rowBytes; ++k)
                                                    bytes[k] = std::uint8_t(ImgoTest::mixBits(std::uint64_t(y) * 7919 + k));
                                            }),
                RowsTopDown, DataModel::Tile256);
    TiledImage* body = tiled(image);
    const Raster whole = ImgoTest::drain(body->read(size, Offset(0, 0), RowsTopDown), 32);
    const int kThreads = 6;
    std::vector<std::string> differences(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            const Offset at(k % 3, (k % 4) * 256 + 1);
            const Size region(size.width - 3, 250);
            const Orientation o = k % 2 == 0 ? RowsTopDown : RowsBottomUpMirrored;
            try {
                differences[std::size_t(k)] =
                    ImgoTest::rasterDifference(oriented(whole, o, at, region), ImgoTest::drain(body->read(region, at, o), 32));
            } catch (IMGOException* e) {
                delete e;
                differences[std::size_t(k)] = "threw";
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(differences[std::size_t(k)], "") << "thread " << k;
}

TEST_F(RowComposerTest, AGrantShorterThanABandReadsTheBandOnceThroughTheSpill)
{
    auto file = std::make_shared<FakeFile>(Size(300, 200), DMA::Bits32);
    file->storedTileEdge = 64;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    TiledImage* body = tiled(image);
    Raster whole(Size(300, 200), 32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            whole.set(x, y, file->pixel(x, y));
    // Ten rows over three tiles of one tile row.
    const Size region(150, 10);
    const Offset at(30, 70);
    const unsigned long long tileBytes = 64 * 64 * 4, spilled = 10 * 3 * 64 * 4;
    struct Case {
        bool shortOfMemory;
        bool bandKept;
        unsigned long long read, written;  // through paging
    } cases[] = {
        {false, true, 3 * tileBytes, 0},  // the band once, kept while its rows are stitched
        // One page: the band's ten rows go to the paging file once and come back one by one.
        {true, false, 3 * tileBytes + spilled, spilled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortOfMemory);
        std::unique_ptr<ImgoTest::BudgetHolder> holder;
        if (c.shortOfMemory)
            holder = std::make_unique<ImgoTest::BudgetHolder>();
        file->tilesRead = 0;
        BandTraffic::reset();
        std::unique_ptr<RowProviderInterface> rows(body->read(region, at, RowsTopDown));
        auto* composer = dynamic_cast<TiledComposerBase*>(rows.get());
        DataBuffer row(rows->bytesPerRow());
        Raster got(region, 32);
        for (int i = 0; i < region.height; ++i) {
            rows->getNextRow(row);
            std::memcpy(got.row(i), row.data(), std::size_t(rows->bytesPerRow()));
            if (i == 0) {
                EXPECT_EQ(composer->bandLoaded(), c.bandKept);
            }
        }
        EXPECT_EQ(file->tilesRead, 3);
        EXPECT_EQ(BandTraffic::bytesRead.load(), c.read);
        EXPECT_EQ(BandTraffic::bytesWritten.load(), c.written);
        EXPECT_EQ(composer->grant().pageCount, c.shortOfMemory ? 1 : 3);
        EXPECT_EQ(ImgoTest::rasterDifference(oriented(whole, RowsTopDown, at, region), got), "");
    }
    // A region inside one tile reads that tile once.
    session->setReadAheadMemory(32 * 1024);
    file->tilesRead = 0;
    ImgoTest::drain(body->read(Size(20, 30), Offset(70, 70), RowsTopDown), 32);
    EXPECT_EQ(file->tilesRead, 1);
}

TEST_F(RowComposerTest, ShortBudgetsReadEveryOrientationAsWholeBandsDoWithinThreeTimesTheImage)
{
    // Tile-aligned, so that the image's bytes are its tiles' bytes; skipped rows and a
    // region inside the image are read the same way.
    for (const DataModel* model : {&gray8, &generic32}) {
        const int bits = DataModel::bitsPerPixel(model->bitsPerPixel());
        const Size size(5 * 128, 3 * 128);
        Image image(new ImgoTest::GeneratedRows(*model, size,
                                                [](int y, unsigned char* bytes, int rowBytes) {
                                                    for (int k = 0; k < rowBytes; ++k)
                                                        bytes[k] = std::uint8_t(ImgoTest::mixBits(std::uint64_t(y) * 7919 + k));
                                                }),
                    RowsTopDown, DataModel::Tile128);
        TiledImage* body = tiled(image);
        ASSERT_EQ(body->tileSize().width, 128);
        const unsigned long long imageBytes = (unsigned long long)size.width * size.height * bits / 8;
        for (int o = 0; o < 8; ++o) {
            SCOPED_TRACE(std::to_string(bits) + " bits, orientation " + std::to_string(o));
            const Raster wide = ImgoTest::drain(body->read(size, Offset(0, 0), Orientation(o)), bits);
            const Raster part = ImgoTest::drain(body->read(Size(300, 200), Offset(70, 90), Orientation(o)), bits);
            // Every third row skipped.
            auto skipping = [&](RowProviderInterface* provider) {
                std::unique_ptr<RowProviderInterface> owned(provider);
                Raster out(provider->size(), bits);
                DataBuffer row(provider->bytesPerRow());
                for (int y = 0; y < out.size().height; ++y) {
                    if (y % 3 == 1) {
                        dynamic_cast<RowComposer*>(provider)->skipRow();
                        continue;
                    }
                    provider->getNextRow(row);
                    std::memcpy(out.row(y), row.data(), std::size_t(provider->bytesPerRow()));
                }
                return out;
            };
            const Raster skipped = skipping(body->read(size, Offset(0, 0), Orientation(o)));
            ImgoTest::BudgetHolder holder;  // one 16 KB page left: bands of 80 KB to 320 KB
            BandTraffic::reset();
            EXPECT_EQ(ImgoTest::rasterDifference(wide, ImgoTest::drain(body->read(size, Offset(0, 0), Orientation(o)), bits)), "");
            const unsigned long long moved = BandTraffic::bytesRead.load() + BandTraffic::bytesWritten.load();
            EXPECT_GT(moved, 2 * imageBytes);
            EXPECT_LE(moved, 3 * imageBytes);
            EXPECT_EQ(ImgoTest::rasterDifference(part, ImgoTest::drain(body->read(Size(300, 200), Offset(70, 90), Orientation(o)), bits)), "");
            EXPECT_EQ(ImgoTest::rasterDifference(skipped, skipping(body->read(size, Offset(0, 0), Orientation(o)))), "");
        }
    }
}

TEST_F(RowComposerTest, AComposerIsAJobFromItsFirstRowToItsEnd)
{
    Image image(grayRamp(gray8, Size(300, 400)), DataModel::Tile128);
    auto* manager = dynamic_cast<TemporaryPagingAndJobManager*>(session->jobManager());
    ASSERT_NE(manager, nullptr);
    const int before = manager->numJobs();
    {
        std::unique_ptr<RowProviderInterface> rows(tiled(image)->read(Size(300, 400), Offset(0, 0), RowsBottomUp));
        auto* job = dynamic_cast<Job*>(rows.get());
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(manager->numJobs(), before) << "not registered before the first row";
        EXPECT_TRUE(job->isReversed());
        EXPECT_EQ(job->readAheadShape(), std::make_pair(4, 3));
        DataBuffer row(rows->bytesPerRow());
        rows->getNextRow(row);
        EXPECT_EQ(manager->numJobs(), before + 1);
        int current = 0, total = 0;
        EXPECT_EQ(job->position(current, total), 400);
        EXPECT_EQ(current, 398) << "the next image row, bottom up";
        EXPECT_EQ(row.data()[7], std::uint8_t(7 + 3 * 399));
    }
    EXPECT_EQ(manager->numJobs(), before) << "removed when destroyed";
}

TEST_F(RowComposerTest, FailuresOfTheTilesBelowReachTheReader)
{
    auto file = std::make_shared<FakeFile>(Size(300, 200), DMA::Bits32);
    file->storedTileEdge = 64;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    file->tileReadFails = true;
    for (Orientation o : {RowsTopDown, ColumnsRightLeft}) {
        std::unique_ptr<RowProviderInterface> rows(tiled(image)->read(Size(200, 100), Offset(10, 10), o));
        DataBuffer row(rows->bytesPerRow());
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { rows->getNextRow(row); });
        EXPECT_EQ(caught.message, "Error in reading image rows.");
    }
    EXPECT_EQ(dynamic_cast<TemporaryPagingAndJobManager*>(session->jobManager())->numJobs(), 0)
        << "failed composers leave the manager";
}

}  // namespace
