// The tiled image: construction codes, tile-size choice, file-backed construction
// (delayed loading, direct tile reads, full reads, file retention), copies and the
// tile cache, reactors, clearing and the clear colour.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "image/file_paging.h"
#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/tiled_image.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "support/fake_image_file.h"
#include "support/image_bodies.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::FakeFile;

namespace {

// The fixture gives each test its own session, so paging modes, retention modes and direct-read
// switches set in one test do not reach the next. Images are locals of the test bodies and are
// therefore destroyed before the session member. The tests build an image, look at its tiled body
// through tiled(), and use sourceOf() to see which paging system backs the tiles.
class TiledImageTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const DataModel gray8{DMA::UnsignedInteger, DMA::Bits8, 8};
    const DataModel generic32{DMA::UnsignedInteger, DMA::Bits32, 32};

    // The cast gives null when the body is not a TiledImage. Callers dereference the result
    // unchecked, so the helper suits just those images known to have a tiled body.
    static TiledImage* tiled(const Image& image) { return dynamic_cast<TiledImage*>(image.imageRep()); }
    // tileSource answers through its two reference arguments, and the table handle is dropped
    // because the tests need the system alone. Comparing the result with the session's delay-load,
    // direct-read or temporary paging system shows which route a constructor chose.
    PagingSystemInterface* sourceOf(const Image& image)
    {
        PagingSystemInterface* system = nullptr;
        PageTableHandle table = -1;
        tiled(image)->tileSource(system, table);
        return system;
    }
};

// Records each notification as a (row, column) pair in the order it arrives, so a test can compare
// order as well as content. The body is given its raw address, so a reactor has to be removed
// before it goes out of scope.
class RecordingReactor : public ImageReactorInterface {
public:
    void onModified(int row, int column) override { tiles.emplace_back(row, column); }
    std::vector<std::pair<int, int>> tiles;
};

// Each refused argument has its own code: 2 for a size, 0 for a tile edge the model does not
// accept, 1 for a clear colour whose type differs from the model's. The last case has a positive
// size but is 4,194,304 pixels wide, which at 64 pixels a tile makes 65,536 columns.
TEST_F(TiledImageTest, ConstructionCodes)
{
    struct Case {
        const char* what;
        Size size;
        const DataModel* model;
        DMA::PixelType clear;
        DataModel::TileSize tileSize;
        int code;
    } cases[] = {
        {"zero width", Size(0, 10), &gray8, DMA::PixelGeneric8, DataModel::TileAuto, 2},
        {"negative height", Size(10, -1), &gray8, DMA::PixelGeneric8, DataModel::Tile256, 2},
        {"64-pixel tiles of 8 bits", Size(10, 10), &gray8, DMA::PixelGeneric8, DataModel::Tile64, 0},
        {"clear colour of another type", Size(10, 10), &gray8, DMA::PixelGeneric32, DataModel::Tile256, 1},
        {"65,536 tile columns", Size(65536 * 64, 64), &generic32, DMA::PixelGeneric32, DataModel::Tile64, 2},
    };
    for (const Case& c : cases) {
        // The image lives and dies inside the lambda, so whatever is still registered after the
        // loop can come only from a construction that threw.
        const ImgoTest::Caught caught =
            ImgoTest::catchImgo([&] { Image image(c.size, c.model, ImagePixel(c.clear), c.tileSize); });
        EXPECT_TRUE(caught.thrown) << c.what;
        EXPECT_EQ(caught.message, "TiledImage::construct") << c.what;
        EXPECT_EQ(caught.code, c.code) << c.what;
        // The name is searched rather than compared, so a namespace or other decoration around the
        // class name does not matter.
        EXPECT_NE(caught.className.find("ImageConstructionException"), std::string::npos) << c.what;
    }
    EXPECT_EQ(session->numRegisteredImages(), 0) << "a construct that throws leaves nothing registered";

    // This goes to the body's own construct, which copies from another body. A source that is not
    // a tiled image is refused with UnsupportedSource instead of being cast blindly.
    TiledImage copy;
    ImgoTest::StandInBody notTiled;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { copy.construct(&notTiled); });
    EXPECT_EQ(caught.code, ImageConstructionException::UnsupportedSource);
    EXPECT_EQ(caught.message, "TiledImage::construct");
}

// The expected sizes balance wasted border pixels against the number of tiles. For 30000 pixels,
// 59 tiles of 512 cover 30208 and waste 208, while 30 tiles of 1024 cover 30720 and waste 720, so
// 512 is expected. The model limits the choice too: the same 2000 x 40 image gets 64-pixel tiles
// with 32 bits and 128-pixel tiles with 8.
TEST_F(TiledImageTest, RecommendedTileSizes)
{
    const DataModel rgba{DMA::UnsignedInteger, DMA::Bits32, 32};  // accepts 64 to 1024
    struct Case {
        Size size;
        const DataModel* model;
        bool preferLarge;
        DataModel::TileSize expected;
    } cases[] = {
        // 1024 (3 tiles) and 512 (6 tiles) waste only 72 pixels but their counts do
        // not qualify; 12 tiles of 256 do.
        {Size(3000, 3000), &gray8, false, DataModel::Tile256},
        {Size(10000, 10000), &gray8, false, DataModel::Tile1024},  // 10 tiles, 240 wasted
        {Size(2000, 40), &rgba, false, DataModel::Tile64},
        {Size(2000, 40), &gray8, false, DataModel::Tile128},  // no 64-pixel tiles for 8 bits
        {Size(100, 100), &gray8, true, DataModel::Tile1024},
        {Size(200, 2000), &rgba, false, DataModel::Tile256},
        {Size(30000, 30000), &rgba, false, DataModel::Tile512},
        {Size(5000, 100), &rgba, false, DataModel::Tile128},  // a short image: tiles fit its height
    };
    // The size is streamed with the check because the loop shares one assertion, and a failure
    // would otherwise not tell which case it came from.
    for (const Case& c : cases)
        EXPECT_EQ(recommendTileSize(c.size, c.model, c.preferLarge), c.expected)
            << c.size.width << " x " << c.size.height;
}

// A tiled image without written pixels needs no stored tiles: reads are answered from the clear
// colour. The 300 x 200 image at 128 pixels a tile rounds up to 3 columns and 2 rows, hence 6
// tiles, and a tile row takes 128 x 4 = 512 bytes.
TEST_F(TiledImageTest, AnEmptyImageReadsAsItsClearColourAndClearsBack)
{
    ImagePixel grey(DMA::PixelGeneric32);
    const std::uint32_t value = 0x11223344;
    // The four bytes are copied in and later read back as the same integer type, so the check does
    // not depend on the machine's byte order.
    std::memcpy(grey.value, &value, 4);
    Image image(Size(300, 200), &generic32, grey, DataModel::Tile128);
    TiledImage* body = tiled(image);
    int rows = 0, columns = 0;
    EXPECT_EQ(body->numTiles(rows, columns), 6);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(body->tileSize(), Size(128, 128));
    EXPECT_EQ(body->bytesPerTileRow(), 512);
    EXPECT_FALSE(body->isModified());

    std::vector<std::uint32_t> tile(128 * 128);
    // Tile (1, 2) starts at (256, 128) and runs past the image's edges at 300 and 200. Its first
    // pixel is inside and its last outside, and both have to come back as the clear colour.
    body->readTile(1, 2, tile.data());
    EXPECT_EQ(tile[0], value);
    EXPECT_EQ(tile.back(), value);

    std::vector<std::uint32_t> written(128 * 128, 7u);
    body->writeTile(1, 2, written.data());
    EXPECT_TRUE(body->isModified());
    body->readTile(1, 2, tile.data());
    EXPECT_EQ(tile, written);
    // The reactor is added after the write, so an empty list afterwards speaks for clear() alone.
    RecordingReactor reactor;
    body->addReactor(&reactor);
    body->clear();
    EXPECT_TRUE(reactor.tiles.empty()) << "clearing tells no reactor";
    body->readTile(1, 2, tile.data());
    EXPECT_EQ(tile[5], value);
    // The tile was read just before this, so the check also shows that reading a cleared tile does
    // not give it storage.
    EXPECT_TRUE(body->grid().tileAt(1, 2)->isBlank());
    body->removeReactor(&reactor);
}

// A one-bit colour is taken from the lowest bit of its first byte and spread over whole bytes:
// 0x01 fills with 0xFF, while 0xFE, whose low bit is zero, fills with 0x00. Wider pixels are
// repeated byte for byte in the order they are stored.
TEST_F(TiledImageTest, ClearColourFillsByStorageSize)
{
    struct Case {
        DMA::BitsPerPixel bits;
        DMA::PixelType type;
        std::vector<unsigned char> colour;
        std::vector<unsigned char> expected;  // the first bytes of a fill
    } cases[] = {
        {DMA::Bits1, DMA::PixelGeneric1, {0x01}, {0xFF, 0xFF}},
        {DMA::Bits1, DMA::PixelGeneric1, {0xFE}, {0x00, 0x00}},
        {DMA::Bits8, DMA::PixelGeneric8, {0x5C}, {0x5C, 0x5C}},
        {DMA::Bits16, DMA::PixelGeneric16, {0x01, 0x02}, {0x01, 0x02, 0x01, 0x02}},
        {DMA::Bits64, DMA::PixelGeneric64, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2}},
        {DMA::Bits128,
         DMA::PixelGeneric128,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2}},
    };
    for (const Case& c : cases) {
        const DataModel model(DMA::UnsignedInteger, c.bits, DataModel::bitsPerPixel(c.bits));
        ImagePixel clear(c.type);
        std::memcpy(clear.value, c.colour.data(), c.colour.size());
        TiledImage body;
        body.constructScratch(Size(64, 64), &model, clear, DataModel::TileAuto);
        // The count is in bytes, and 32 is a whole number of pixels for each size tested, the
        // widest being 16 bytes. The buffer is twice as long and preset to 0xAA, so a fill that
        // ran over would change byte 32.
        std::vector<unsigned char> bytes(64, 0xAA);
        body.fillWithClearColor(bytes.data(), 32);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), bytes.begin())) << "bits index " << c.bits;
        EXPECT_EQ(bytes[32], 0xAA) << "nothing past the count";
    }
}

// A refused setter must leave the image as it was. The wrong colour also carries a nonzero value,
// so neither its type nor its bytes could slip in unnoticed.
TEST_F(TiledImageTest, SetClearColourAndDataModelCheckTheirArguments)
{
    Image image(Size(64, 64), &gray8, ImagePixel(DMA::PixelGeneric8), DataModel::Tile128);
    TiledImage* body = tiled(image);
    ImagePixel wrong(DMA::PixelGeneric16);
    wrong.value[0] = 9;
    ImgoTest::Caught caught = ImgoTest::catchImgo([&] { body->setClearColor(wrong); });
    EXPECT_EQ(caught.message, "TiledImage::setClearColor");
    EXPECT_EQ(caught.code, ImageException::ClearColorType);
    EXPECT_NE(caught.className.find("ImageException"), std::string::npos);
    EXPECT_EQ(body->clearColor(), ImagePixel(DMA::PixelGeneric8)) << "the colour is unchanged";

    // Changing the model does not rewrite pixels, so the new one has to fit the stored layout: 32
    // bits over an 8-bit image is refused. The signed model below is accepted because it differs
    // in data type but keeps 8 bits a pixel.
    caught = ImgoTest::catchImgo([&] { body->setDataModel(generic32); });
    EXPECT_EQ(caught.message, "TiledImage::setDataModel");
    EXPECT_EQ(caught.code, ImageException::IncompatibleModels);
    const DataModel signed8(DMA::SignedInteger, DMA::Bits8, 8);
    body->setDataModel(signed8);
    EXPECT_EQ(body->dataModel()->dataType(), DMA::SignedInteger);
}

// One call that writes several tiles produces one notification per tile, in ascending order, to
// each registered reactor. The image is 4 x 4 tiles, and the band holds three tiles of 16,384
// bytes one after another.
TEST_F(TiledImageTest, ReactorsAreToldOfEveryTileOfARowOrColumnWrite)
{
    Image image(Size(512, 512), &gray8, ImagePixel(DMA::PixelGeneric8), DataModel::Tile128);
    TiledImage* body = tiled(image);
    RecordingReactor first, second;
    body->addReactor(&first);
    body->addReactor(&second);
    std::vector<unsigned char> band(std::size_t(body->bytesPerTile()) * 3, 1);
    // The arguments are the row, then the first and last column, both included: (2, 1, 3) writes
    // the tiles (2, 1), (2, 2) and (2, 3).
    body->writeTileRow(2, 1, 3, band.data());
    const std::vector<std::pair<int, int>> row = {{2, 1}, {2, 2}, {2, 3}};
    EXPECT_EQ(first.tiles, row);
    EXPECT_EQ(second.tiles, row);

    body->removeReactor(&first);
    // The first argument is now the column, yet the notifications still put the row first, so
    // column 0 with rows 1 to 2 is recorded as (1, 0) and (2, 0). The band is longer than the two
    // tiles written here.
    body->writeTileColumn(0, 1, 2, band.data());  // column first
    EXPECT_EQ(first.tiles, row);
    EXPECT_EQ(second.tiles, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {1, 0}, {2, 0}}));
    body->removeReactor(&second);
}

// A 256-pixel tile of 4 bytes a pixel takes 256 KiB, so 1.5 x 256 = 384 tiles stay far below the
// limit. At 1024 pixels the edge rule would give 1536 tiles of 4 MiB, or 6 GiB; the limit gives 1
// GiB / 4 MiB = 256, and the result is one more, 257.
TEST_F(TiledImageTest, SharedReadContextCacheSizes)
{
    // 1.5 times the tile edge, bounded to about 1 GiB of tiles.
    struct Case {
        int edge;
        int bytesPerPixel;
        int tiles;
    } cases[] = {{256, 4, 384}, {1024, 4, 257}, {1024, 8, 129}, {1024, 16, 65}, {64, 1, 96}};
    for (const Case& c : cases)
        EXPECT_EQ(TiledImage::sharedReadContextTiles(c.edge, c.edge * c.edge * c.bytesPerPixel), c.tiles)
            << c.edge << " x " << c.bytesPerPixel;
    Image image(Size(600, 600), &generic32, ImagePixel(DMA::PixelGeneric32), DataModel::Tile256);
    // The form without arguments uses the image's own tile edge and tile bytes. The number of
    // tiles in the image plays no part: this one has just 9.
    EXPECT_EQ(tiled(image)->sharedReadContextTiles(), 384);
}

// The return value is the state after the call, not the previous one: true means locking is now
// off. A scratch image therefore answers true even when asked to turn locking back on.
TEST_F(TiledImageTest, TileLockingCanBeTurnedOffExceptOnScratchImages)
{
    Image image(Size(64, 64), &generic32, ImagePixel(DMA::PixelGeneric32), DataModel::Tile64);
    EXPECT_TRUE(tiled(image)->setTileLockingDisabled(true));
    EXPECT_FALSE(tiled(image)->grid().tileLocking());
    EXPECT_FALSE(tiled(image)->setTileLockingDisabled(false));
    EXPECT_TRUE(tiled(image)->grid().tileLocking());

    TiledImage scratch;
    scratch.constructScratch(Size(64, 64), &generic32, ImagePixel(DMA::PixelGeneric32), DataModel::Tile64);
    EXPECT_TRUE(scratch.setTileLockingDisabled(false)) << "scratch images never lock";
}

// ---- images from rows and from files ----

TEST_F(TiledImageTest, TopDownRowsFillTheTiles)
{
    // A pixel's value is x + 2 x row modulo 256, so a tile filled from the wrong row or column
    // shows up. The raw provider is handed to the image and the test does not delete it.
    auto* rows = new ImgoTest::GeneratedRows(gray8, Size(300, 150), [](int row, unsigned char* bytes, int) {
        for (int x = 0; x < 300; ++x)
            bytes[x] = std::uint8_t(x + 2 * row);
    });
    Image image(rows, DataModel::Tile128);
    TiledImage* body = tiled(image);
    EXPECT_EQ(body->size(), Size(300, 150));
    EXPECT_FALSE(body->isModified());
    std::vector<unsigned char> tile(128 * 128);
    body->readTile(1, 2, tile.data());
    EXPECT_EQ(tile[0], std::uint8_t(256 + 256));                  // (256, 128)
    // Tile (1, 2) begins at (256, 128), so the last pixel (299, 149) sits at column 43, row 21 of
    // the tile. Its value is 299 + 298 = 597, stored as 85. The next column and the next row are
    // already outside the image.
    EXPECT_EQ(tile[21 * 128 + 43], std::uint8_t(299 + 2 * 149));  // the last pixel
    EXPECT_EQ(tile[21 * 128 + 44], 0) << "outside the image: the clear colour";
    EXPECT_EQ(tile[22 * 128], 0);
}

// The file is large and can read regions, so construction only sets up a table and each tile is
// decoded when first touched. The fake file counts iterators, decoded rows and whole reads, which
// makes the moment of reading visible.
TEST_F(TiledImageTest, LargeFilesWithRegionReadsAreLoadedOnDemand)
{
    auto file = std::make_shared<FakeFile>(Size(2000, 2000));
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    TiledImage* body = tiled(image);
    EXPECT_EQ(sourceOf(image), session->delayLoadPagingSystem());
    EXPECT_EQ(file->iteratorsMade, 0) << "nothing is read until a tile is touched";
    EXPECT_EQ(file->wholeReads, 0);
    EXPECT_EQ(body->tileSize(), Size(128, 128));  // 16 tiles of 128 waste 48 pixels

    std::vector<unsigned char> tile(128 * 128);
    body->readTile(3, 5, tile.data());
    EXPECT_EQ(file->iteratorsMade, 1);
    EXPECT_EQ(file->rowsDecoded, 128) << "one tile's rows";
    // Tile (3, 5) starts at x = 640, y = 384, so this compares the file's pixel (660, 394). Tiles
    // are addressed row first and file pixels x first.
    EXPECT_EQ(tile[10 * 128 + 20], file->pixel(5 * 128 + 20, 3 * 128 + 10));
    body->readTile(3, 5, tile.data());
    EXPECT_EQ(file->iteratorsMade, 1) << "cached after the first read";

    std::vector<unsigned char> written(128 * 128, 0xAB);
    body->writeTile(3, 5, written.data());
    body->readTile(3, 5, tile.data());
    EXPECT_EQ(tile, written);
    // The neighbour has not been read or written yet. It must still come from the file, so writing
    // one tile detaches that tile and not the rest of the image.
    body->readTile(3, 6, tile.data());
    EXPECT_EQ(tile[0], file->pixel(6 * 128, 3 * 128));
}

// 1100 pixels at 128 a tile make 9 x 9 = 81 tiles. Four threads read each of them, 324 reads in
// total, but the file may be decoded just 81 times: a thread that meets a tile another one is
// loading must not decode it again.
TEST_F(TiledImageTest, ThreadsReadingOneDelayLoadedImageReadEachTileFromTheFileOnce)
{
    auto file = std::make_shared<FakeFile>(Size(1100, 1100));
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::Tile128);
    TiledImage* body = tiled(image);
    ASSERT_EQ(sourceOf(image), session->delayLoadPagingSystem());
    std::atomic<int> wrong{0};
    // Each thread has its own buffer and starts 20 tiles after the previous one, so their paths
    // overlap at different times. The sampled pixel is (3, 1) within a tile, which even in the
    // last tile, at (1027, 1025), lies inside the image.
    auto reader = [&](int start) {
        std::vector<unsigned char> tile(128 * 128);
        for (int n = 0; n < 81; ++n) {
            const int i = (start + n) % 81;
            body->readTile(i / 9, i % 9, tile.data());
            const int x = (i % 9) * 128 + 3, y = (i / 9) * 128 + 1;
            if (x < 1100 && y < 1100 && tile[128 + 3] != file->pixel(x, y))
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(reader, t * 20);
    // The threads hold references to the image and the counter, so they are joined before the
    // results are checked and before those locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(file->iteratorsMade, 81) << "every tile decoded once, then cached";
}

TEST_F(TiledImageTest, PagingMode2ReadsTheWholeFile)
{
    // The loading route is picked while the image is constructed, so the mode has to be set first.
    // A 2000 x 2000 file that would otherwise load on demand is now read completely in the
    // constructor.
    session->setPagingMode(2);
    auto file = std::make_shared<FakeFile>(Size(2000, 2000));
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    EXPECT_EQ(file->wholeReads, 1);
    EXPECT_EQ(file->iteratorsMade, 0);
    EXPECT_EQ(sourceOf(image), static_cast<PagingSystemInterface*>(session->pagingSystem()));
    std::vector<unsigned char> tile(128 * 128);
    tiled(image)->readTile(15, 7, tile.data());
    EXPECT_EQ(tile[128 * 70 + 107], file->pixel(7 * 128 + 107, 15 * 128 + 70));
    EXPECT_EQ(tile[128 * 80], 0) << "below the last row";
}

// The two cases differ in their reason. 1024 x 1024 can read regions but has 1,048,576 pixels,
// which is not yet enough for loading on demand; 2000 x 2000 is large enough but cannot read
// regions.
TEST_F(TiledImageTest, SmallFilesAndFilesWithoutRegionReadsAreReadWhole)
{
    struct Case {
        Size size;
        bool subRegion;
    } cases[] = {{Size(1024, 1024), true}, {Size(2000, 2000), false}};
    for (const Case& c : cases) {
        auto file = std::make_shared<FakeFile>(c.size);
        file->subRegion = c.subRegion;
        auto descriptor = ImgoTest::openFake(file);
        Image image(*descriptor, DataModel::TileAuto);
        EXPECT_EQ(file->wholeReads, 1) << c.size.width;
        EXPECT_EQ(sourceOf(image), static_cast<PagingSystemInterface*>(session->pagingSystem()));
    }
}

// When the file's stored tiles match the image's tiles, the automatic choice adopts their edge and
// each image tile is fetched as one stored tile, without a row iterator.
TEST_F(TiledImageTest, FilesStoredInMatchingTilesAreReadTileByTile)
{
    auto file = std::make_shared<FakeFile>(Size(1500, 1000), DMA::Bits32);
    file->storedTileEdge = 256;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    TiledImage* body = tiled(image);
    EXPECT_EQ(sourceOf(image), session->directReadPagingSystem());
    EXPECT_EQ(body->tileSize(), Size(256, 256));
    std::vector<std::uint32_t> tile(256 * 256);
    body->readTile(2, 3, tile.data());
    EXPECT_EQ(file->tilesRead, 1);
    EXPECT_EQ(file->iteratorsMade, 0);
    EXPECT_EQ(tile[100 * 256 + 200], file->pixel(3 * 256 + 200, 2 * 256 + 100));

    // With direct reads switched off, or a requested tile size of another edge, the
    // next rule applies.
    session->disableDirectTileReads(true);
    // Both later images use the same descriptor, so the different route comes from the session
    // switch or the requested edge. With 1,500,000 pixels the file still qualifies for loading on
    // demand.
    Image undirected(*descriptor, DataModel::TileAuto);
    EXPECT_EQ(sourceOf(undirected), session->delayLoadPagingSystem());
    session->disableDirectTileReads(false);
    Image otherEdge(*descriptor, DataModel::Tile128);
    EXPECT_EQ(sourceOf(otherEdge), session->delayLoadPagingSystem());
    EXPECT_EQ(tiled(otherEdge)->tileSize(), Size(128, 128));

    // A stored tile the codec cannot deliver fails the read.
    file->tileReadFails = true;
    // This reads through the first image, which still uses direct reads. Tile (0, 0) has not been
    // touched before, so the request has to reach the codec.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { body->readTile(0, 0, tile.data()); });
    EXPECT_EQ(caught.message, "Error in reading image rows.");
}

// Each block has its own file and descriptor, so one failure cannot affect the next. The
// conditions are a file without frames, a side one above the limit, a permitted size with too many
// tiles, and an edge the 8-bit model does not take.
TEST_F(TiledImageTest, FileConstructionCodes)
{
    {
        auto file = std::make_shared<FakeFile>(Size(100, 100));
        file->frames = 0;
        auto descriptor = ImgoTest::openFake(file, false);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image image(*descriptor, DataModel::TileAuto); });
        EXPECT_EQ(caught.code, ImageConstructionException::NothingToRead);
    }
    {
        auto file = std::make_shared<FakeFile>(Size(TiledImage::kMaxFileSide + 1, 100));
        auto descriptor = ImgoTest::openFake(file);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image image(*descriptor, DataModel::TileAuto); });
        EXPECT_EQ(caught.code, ImageConstructionException::BadSize);
    }
    {
        // At the size limit, 64-pixel tiles would need more than 65,535 columns.
        auto file = std::make_shared<FakeFile>(Size(TiledImage::kMaxFileSide, 64), DMA::Bits32);
        auto descriptor = ImgoTest::openFake(file);
        // The count is taken just before the failing construction and compared afterwards, so the
        // check does not assume that no other table exists. One descriptor is left alive, the
        // test's own.
        const int tables = DelayLoadPageSystem::liveTables();
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image image(*descriptor, DataModel::Tile64); });
        EXPECT_EQ(caught.code, ImageConstructionException::BadSize);
        EXPECT_EQ(DelayLoadPageSystem::liveTables(), tables) << "no table is left behind";
        EXPECT_EQ(file->descriptorsAlive, 1);
    }
    {
        auto file = std::make_shared<FakeFile>(Size(100, 100));
        auto descriptor = ImgoTest::openFake(file);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image image(*descriptor, DataModel::Tile64); });
        EXPECT_EQ(caught.code, ImageConstructionException::IncompatibleTileSize);
    }
    EXPECT_EQ(session->numRegisteredImages(), 0);
}

TEST_F(TiledImageTest, AnyExceptionDuringConstructionFreesTheBody)
{
    // A codec error is not an ImageConstructionException; the body still goes.
    auto file = std::make_shared<FakeFile>(Size(100, 100));
    // A 100 x 100 file is read whole in the constructor, so the codec's error surfaces there and
    // reaches the caller with its own message.
    file->readThrows = true;
    auto descriptor = ImgoTest::openFake(file);
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image image(*descriptor, DataModel::TileAuto); });
    EXPECT_EQ(caught.message, "Corrupt image file");
    EXPECT_EQ(session->numRegisteredImages(), 0);
    EXPECT_EQ(file->descriptorsAlive, 1) << "the body's descriptor copy went with it";
}

// Mode 0 keeps no descriptor, mode 1 keeps it, and mode 2 keeps it just for files that offer
// subsampled reads. A body that keeps none returns null. The mode is set before the image and its
// copy are made, since both follow it.
TEST_F(TiledImageTest, FileRetentionModes)
{
    struct Case {
        int mode;
        bool subSampled;
        bool kept;
    } cases[] = {{0, false, false}, {1, false, true}, {2, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        session->setFileRetentionMode(c.mode);
        auto file = std::make_shared<FakeFile>(Size(2000, 2000));
        file->subSampled = c.subSampled;
        auto descriptor = ImgoTest::openFake(file);
        Image image(*descriptor, DataModel::TileAuto);
        EXPECT_EQ(tiled(image)->fileReadDescriptor() != nullptr, c.kept) << "mode " << c.mode;
        // Copies keep a descriptor under the same rule.
        Image copy(image);
        EXPECT_EQ(tiled(copy)->fileReadDescriptor() != nullptr, c.kept) << "mode " << c.mode;
    }
    session->setFileRetentionMode(1);
}

// A copy shares its original's identity and tile objects, whereas a second image built from the
// same descriptor gets its own identity. Clearing the cache goes by identity, so passing the copy
// also affects the original and leaves the stranger alone.
TEST_F(TiledImageTest, CopiesShareTilesAndIdentityAndTheTileCacheClearing)
{
    auto file = std::make_shared<FakeFile>(Size(2000, 2000));
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    Image copy(image);
    Image stranger(*descriptor, DataModel::TileAuto);
    EXPECT_EQ(tiled(copy)->identity(), tiled(image)->identity());
    EXPECT_NE(tiled(stranger)->identity(), tiled(image)->identity());
    EXPECT_EQ(tiled(copy)->grid().tileAt(4, 4), tiled(image)->grid().tileAt(4, 4));
    EXPECT_NE(image, copy) << "tiled bodies never compare equal";

    std::vector<unsigned char> tile(256 * 256);
    tiled(image)->readTile(0, 0, tile.data());  // cached in the temporary paging system
    // Counts are taken immediately before the step they measure, because earlier reads have
    // already moved them. The two expected closes belong to the original and the copy.
    const int closes = file->closes;
    session->clearTileCache(copy);
    EXPECT_EQ(file->closes, closes + 2) << "both images close their kept file";
    PagingSystemInterface* temporary = session->pagingSystem();
    // Clearing moves tiles away from the file, including those never read before. A part of the
    // grid is checked, 8 x 8 of its 16 x 16 tiles, through both images.
    for (const Image* each : {&image, &copy})
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(tiled(*each)->grid().tileAt(r, c)->pagingSystem(), temporary);
    EXPECT_EQ(tiled(stranger)->grid().tileAt(0, 0)->pagingSystem(), session->delayLoadPagingSystem());
    // Clearing every image's shared read context leaves the tiles where they are.
    hackClearImgoTileCacheForApplyAffine();
    EXPECT_EQ(tiled(stranger)->grid().tileAt(0, 0)->pagingSystem(), session->delayLoadPagingSystem());
    // The shared read context is made again on demand, over the whole image.
    ImageContext* shared = tiled(stranger)->sharedReadContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(tiled(stranger)->sharedReadContext(), shared);
    EXPECT_EQ(tiled(stranger)->grid().tileAt(0, 0)->pagingSystem(), session->delayLoadPagingSystem());

    // The moved tiles hold the file's pixels, read from the cache where it had them.
    const int iterators = file->iteratorsMade;
    // The iterator count must not rise here, even for tile (6, 1), which was not read before the
    // clearing: its pixels were brought over when the tiles moved.
    tiled(copy)->readTile(0, 0, tile.data());
    tiled(copy)->readTile(6, 1, tile.data());
    EXPECT_EQ(file->iteratorsMade, iterators);
    EXPECT_EQ(tile[3 * 128 + 4], file->pixel(128 + 4, 6 * 128 + 3));
}

TEST_F(TiledImageTest, DestroyingEveryImageReleasesAllStorage)
{
    // rowIsStored belongs to the concrete manager and not to the paging interface, hence the cast.
    auto* temporary = dynamic_cast<TemporaryPagingAndJobManager*>(session->pagingSystem());
    auto file = std::make_shared<FakeFile>(Size(1500, 1500));
    const int delayTables = DelayLoadPageSystem::liveTables();
    // The handle is declared outside the inner scope so that the table can still be queried once
    // the image that owned it is gone.
    PageTableHandle ownTable = -1;
    {
        auto descriptor = ImgoTest::openFake(file);
        Image image(*descriptor, DataModel::TileAuto);
        Image copy(image);
        std::vector<unsigned char> tile(256 * 256, 1);
        // The scope mixes the kinds of storage: a written tile in a copy, a tile loaded from the
        // file by the original, and a written tile of an image without a file. The descriptor is
        // also local to the scope, which is why the count after it is 0 and not 1.
        tiled(copy)->writeTile(1, 1, tile.data());
        tiled(image)->readTile(2, 2, tile.data());
        Image empty(Size(512, 512), &gray8, ImagePixel(DMA::PixelGeneric8), DataModel::Tile256);
        tiled(empty)->writeTile(0, 0, tile.data());
        PagingSystemInterface* system = nullptr;
        PageHandle page = 0;
        tiled(empty)->grid().tileAt(0, 0)->getStore(system, ownTable, page);
        EXPECT_TRUE(temporary->rowIsStored(ownTable, 0));
    }
    EXPECT_EQ(DelayLoadPageSystem::liveTables(), delayTables);
    EXPECT_EQ(file->descriptorsAlive, 0);
    EXPECT_FALSE(temporary->rowIsStored(ownTable, 0));
    EXPECT_EQ(session->numRegisteredImages(), 0);
}

}  // namespace
