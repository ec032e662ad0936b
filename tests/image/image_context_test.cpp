// Image contexts over tiled and static images: bounds and access errors, cells of
// every width over every pixel size read and written back across tile borders, row
// runs, whole tiles; the tile cache's replacement, write-back and reload between
// contexts; cell requestors; and contexts of several threads on one image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "image/cell_requestors.h"
#include "image/color/color_model.h"
#include "image/image.h"
#include "image/image_context.h"
#include "image/image_context_imp.h"
#include "image/image_exceptions.h"
#include "image/static_image.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "support/fake_image_file.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::Raster;

namespace {

// The session is a fixture member, so it outlives the images and contexts that a test body holds
// as locals.
class ImageContextTest : public ::testing::Test {
protected:
    void SetUp() override { session->setReadAheadMemory(256 * 1024); }
    ImgoTest::ScopedSession session;
};

// The byte index, row and salt are packed into one number and mixed, so an expected byte can be
// recomputed anywhere from its position without storing the image. Rows below 2^18 stay clear of
// the bits that hold the byte index.
unsigned char byteAt(int b, int y, int salt) { return static_cast<unsigned char>(ImgoTest::mixBits(std::uint64_t(b) << 20 | std::uint64_t(y) << 2 | std::uint64_t(salt))); }

// Rows whose bytes are byteAt(byte, row, salt).
ImgoTest::GeneratedRows* byteRows(const DataModel& model, Size size, int salt)
{
    // The salt is captured by value because the rows are generated after this function has
    // returned. No caller deletes the provider; each one hands it straight to an Image or to
    // paste.
    return new ImgoTest::GeneratedRows(model, size, [=](int y, unsigned char* bytes, int n) {
        for (int b = 0; b < n; ++b)
            bytes[b] = byteAt(b, y, salt);
    });
}

DataModel::TileSize smallestTile(const DataModel& model)
{
    // The loop counts through the enumerators as integers, so it relies on them ascending in size
    // from Tile64 to Tile1024. The first compatible one wins, and TileAuto is returned when none
    // fits.
    for (int t = DataModel::Tile64; t <= DataModel::Tile1024; ++t)
        if (model.isCompatibleTileSize(DataModel::TileSize(t)))
            return DataModel::TileSize(t);
    return DataModel::TileAuto;
}

// The bytes of every row of an image, read through its region reader.
std::vector<std::vector<unsigned char>> rowsOf(ImageRep* image)
{
    const Size size = image->size();
    std::unique_ptr<RowProviderInterface> rows(image->read(size, Offset(0, 0)));
    std::vector<std::vector<unsigned char>> out;
    DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        // Each call refills the same buffer with the next row from the top, so the bytes are
        // copied out before the next turn.
        rows->getNextRow(row);
        out.emplace_back(row.data(), row.data() + row.numBytes());
    }
    return out;
}

// The cast is unchecked and holds only while the handle's rep is a ThreadSafeContextImp. Tests use
// it to reach the tile cache and the cell boxes, which the handle does not offer them.
ThreadSafeContextImp* body(ImageContext* context) { return static_cast<ThreadSafeContextImp*>(context->rep()); }

// An image of one pixel size, tiled or over a buffer of an odd stride.
struct Subject {
    Subject(const DataModel& model, Size size, bool isStatic, int salt) : model(model.clone())
    {
        const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
        // Bits are rounded up to whole bytes, so 101 one-bit pixels take (101 + 7) / 8 = 13 bytes.
        // The product is formed in long long so that a wide row cannot overflow int.
        rowBytes = int((static_cast<long long>(size.width) * bits + 7) / 8);
        if (isStatic) {
            // Five padding bytes follow each row. For pixels of 16 bits or more rowBytes is even,
            // so the stride is odd and rows do not begin on aligned addresses.
            stride = rowBytes + 5;
            buffer.assign(std::size_t(stride) * std::size_t(size.height), 0);
            image = std::make_unique<Image>(buffer.data(), int(buffer.size()), stride, size, this->model.get());
            // A static image has no storage of its own to generate into, so the rows are pasted
            // into the caller's buffer. The tiled image takes the same rows through its
            // constructor, which lets both kinds share one set of expectations.
            image->imageRep()->paste(byteRows(model, size, salt), Offset(0, 0), false);
        } else {
            image = std::make_unique<Image>(byteRows(model, size, salt), smallestTile(model));
        }
    }
    // Members are destroyed in reverse order of declaration, so the image goes before the buffer
    // and the model it was given. Moving image above them would leave it pointing at freed memory
    // while it is being destroyed.
    std::unique_ptr<DataModel> model;
    std::vector<unsigned char> buffer;
    std::unique_ptr<Image> image;
    int stride = 0;
    int rowBytes = 0;
};

// Cells are copied out with memcpy, which keeps their memory order, so the result can be compared
// directly with row bytes whatever the machine's integer order. A width other than 1, 2, 4 or 8 is
// read as 16 bytes, so callers pass a 16-byte array.
std::uint64_t readCell(ImageContext& c, int bytes, int x, int y, unsigned char* out)
{
    switch (bytes) {
    case 1: out[0] = c.get8(x, y); break;
    case 2: { auto v = c.get16(x, y); std::memcpy(out, &v, 2); break; }
    case 4: { auto v = c.get32(x, y); std::memcpy(out, &v, 4); break; }
    case 8: { auto v = c.get64(x, y); std::memcpy(out, &v, 8); break; }
    default: { auto v = c.get128(x, y); std::memcpy(out, &v, 16); break; }
    }
    return 0;
}

// The mirror of readCell: the bytes go through a local of the cell's type first, because the
// source pointer carries no alignment guarantee.
void writeCell(ImageContext& c, int bytes, int x, int y, const unsigned char* in)
{
    switch (bytes) {
    case 1: c.put8(x, y, in[0]); break;
    case 2: { std::uint16_t v; std::memcpy(&v, in, 2); c.put16(x, y, v); break; }
    case 4: { std::uint32_t v; std::memcpy(&v, in, 4); c.put32(x, y, v); break; }
    case 8: { std::uint64_t v; std::memcpy(&v, in, 8); c.put64(x, y, v); break; }
    default: { _IMGO_DATA128 v; std::memcpy(&v, in, 16); c.put128(x, y, v); break; }
    }
}

// The array expected shadows the image. Each cell is compared with it, overwritten in both places,
// and compared again after the flush. The shadow carries over from one cell width to the next, so
// 16-bit reads, for example, must see what the 8-bit pass wrote.
TEST_F(ImageContextTest, CellsOfEveryWidthReadAndWriteBackExactly)
{
    const DataModel m1(DMA::UnsignedInteger, DMA::Bits1, 1);
    const DataModel m8(DMA::UnsignedInteger, DMA::Bits8, 8);
    const DataModel m16(DMA::UnsignedInteger, DMA::Bits16, 16);
    const RgbModel m32(32);
    const DataModel m64(DMA::UnsignedInteger, DMA::Bits64, 64);
    const DataModel m128(DMA::UnsignedInteger, DMA::Bits128, 128);
    const int cellBits[] = {1, 8, 16, 32, 64, 128};
    const DataModel* models[] = {&m1, &m8, &m16, &m32, &m64, &m128};
    for (const DataModel* model : models) {
        int edge = 0, unused = 0;
        // Only the tile's edge length is used. Adding 37 columns and 5 rows to it below gives an
        // image of two by two tiles, with the second column and row cut short.
        DataModel::tileSize(smallestTile(*model), edge, unused);
        // Two tile columns and two tile rows, the second ones partly used.
        const Size size(edge + 37, edge + 5);
        for (const bool isStatic : {false, true}) {
            Subject subject(*model, size, isStatic, 3);
            const std::string what = std::to_string(DataModel::bitsPerPixel(model->bitsPerPixel())) + "-bit " +
                                     (isStatic ? "static" : "tiled");
            std::vector<std::vector<unsigned char>> expected = rowsOf(subject.image->imageRep());
            // The last argument is the number of tiles the context's cache can hold. Four covers
            // this whole image, so nothing has to be replaced during a pass.
            std::unique_ptr<ImageContext> context(subject.image->createContext(ImageContext::ReadWrite, 4));
            ASSERT_NE(context, nullptr) << what;
            // Rows around the tile border and the last row.
            const int rows[] = {0, edge - 1, edge, size.height - 1};
            for (const int c : cellBits) {
                const int bytes = c / 8;
                // Cells whose bits are all pixels of the row.
                const long long pixelBits = static_cast<long long>(size.width) * DataModel::bitsPerPixel(model->bitsPerPixel());
                // Division drops a trailing partial cell: a row of 101 eight-bit pixels holds 6
                // cells of 128 bits, and its last 5 bytes are left alone. One-bit cells need their
                // own branch because bytes is 1 / 8 = 0 for them and would be a zero divisor.
                const int cells = int(c == 1 ? pixelBits : pixelBits / 8 / bytes);
                // Using the cell width as salt gives each pass its own values, so bytes left over
                // from the previous width do not pass for new ones.
                int salt = c;
                for (const int y : rows) {
                    for (int x = 0; x < cells; ++x) {
                        if (c == 1) {
                            // The leftmost pixel sits in the top bit. Cell 10 is in byte 1, and
                            // its bit is found by shifting right by 7 - 2 = 5.
                            const int bit = (expected[std::size_t(y)][std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                            ASSERT_EQ(context->get1(x, y), bit) << what << ", 1-bit cell " << x << ", row " << y;
                            const int next = byteAt(x, y, salt) & 1;
                            // The write follows the read at once, so the next cell of the same
                            // byte is read after its neighbour changed. A put that disturbed the
                            // other seven bits would fail on a later turn.
                            context->put1(x, y, next);
                            unsigned char& byte = expected[std::size_t(y)][std::size_t(x >> 3)];
                            byte = static_cast<unsigned char>(next ? byte | (0x80 >> (x & 7)) : byte & ~(0x80 >> (x & 7)));
                            // The rest of the loop body works in whole bytes and would copy
                            // nothing for this width, since bytes is 0.
                            continue;
                        }
                        unsigned char got[16];
                        readCell(*context, bytes, x, y, got);
                        ASSERT_EQ(std::memcmp(got, expected[std::size_t(y)].data() + std::size_t(x) * bytes,
                                              std::size_t(bytes)),
                                  0)
                            << what << ", " << c << "-bit cell " << x << ", row " << y;
                        unsigned char next[16];
                        // The new bytes depend on their position in the row, not on the cell
                        // number alone, so a cell stored at a wrong offset is noticed.
                        for (int i = 0; i < bytes; ++i)
                            next[i] = byteAt(x * bytes + i, y, salt);
                        writeCell(*context, bytes, x, y, next);
                        std::memcpy(expected[std::size_t(y)].data() + std::size_t(x) * bytes, next, std::size_t(bytes));
                    }
                }
                // What was written reads back through the context, and after a flush
                // through the image.
                for (const int y : rows)
                    for (int x = 0; x < cells && c != 1; x += 7) {
                        // Only each seventh cell is sampled here, and none in the one-bit pass.
                        // The whole-row comparison after the flush covers the cells between them.
                        unsigned char got[16];
                        readCell(*context, bytes, x, y, got);
                        ASSERT_EQ(std::memcmp(got, expected[std::size_t(y)].data() + std::size_t(x) * bytes,
                                              std::size_t(bytes)),
                                  0)
                            << what << ", " << c << "-bit cell " << x << " read back";
                    }
                // On a tiled image the flush writes modified copies back and empties the cache, so
                // the next cell width begins with freshly loaded tiles.
                context->flush();
                const auto now = rowsOf(subject.image->imageRep());
                // The compared length is pixelBits / 8 rounded down, so pixels in the last partial
                // byte of a one-bit row are not part of this check.
                for (const int y : rows)
                    ASSERT_EQ(std::memcmp(now[std::size_t(y)].data(), expected[std::size_t(y)].data(),
                                          std::size_t(pixelBits / 8)),
                              0)
                        << what << ", " << c << "-bit cells written back, row " << y;
            }
            if (isStatic) {
                // The padding was zero when the buffer was allocated, and neither the paste nor
                // the cell writes may reach it. Each row's padding runs from rowBytes up to the
                // stride.
                for (int y = 0; y < size.height; ++y)
                    for (int b = subject.rowBytes; b < subject.stride; ++b)
                        ASSERT_EQ(subject.buffer[std::size_t(y) * std::size_t(subject.stride) + std::size_t(b)], 0)
                            << what << ": padding";
            }
        }
    }
}

TEST_F(ImageContextTest, CellBoxesFollowThePixelSize)
{
    const RgbModel rgba(32);
    Image image(Size(40, 8), &rgba, ImagePixel(rgba.pixelType()), DataModel::Tile64);
    // The region covers columns 5 to 14 and rows 3 to 4. Cell boxes are inclusive and count in
    // cells of the given width from the image's left edge, so four bytes per pixel give byte cells
    // 5 * 4 = 20 to 15 * 4 - 1 = 59.
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadOnly, Size(10, 2), Offset(5, 3), 2));
    const BoundingBox& bytes = body(context.get())->cellBox(ThreadSafeContextImp::Cell8);
    EXPECT_EQ(bytes, BoundingBox(20, 3, 59, 4));
    // A 128-bit cell holds four of these pixels. Cells 1 to 3 cover columns 4 to 15, so cells that
    // only partly overlap the region are counted as well.
    EXPECT_EQ(body(context.get())->cellBox(ThreadSafeContextImp::Cell128), BoundingBox(1, 3, 3, 4));
    EXPECT_EQ(body(context.get())->cellBox(ThreadSafeContextImp::Cell1), BoundingBox(160, 3, 479, 4));

    const DataModel wide(DMA::UnsignedInteger, DMA::Bits64, 64);
    Image odd(Size(7, 2), &wide, ImagePixel(wide.pixelType()), DataModel::Tile64);
    // Seven 64-bit pixels make 448 bits, enough for three whole 128-bit cells. A fourth would need
    // a column 7, which the image does not have, so the last index is 2.
    std::unique_ptr<ImageContext> pairs(odd.createContext(ImageContext::ReadOnly, 1));
    EXPECT_EQ(body(pairs.get())->cellBox(ThreadSafeContextImp::Cell128), BoundingBox(0, 0, 2, 1))
        << "128-bit cells stop short of an odd last pixel";
}

TEST_F(ImageContextTest, BoundsAccessAndTileErrors)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    Image image(byteRows(gray, Size(300, 200), 1), DataModel::Tile128);
    // Coordinates stay those of the image, not of the region: valid cells have x from 10 to 109
    // and y from 20 to 69.
    std::unique_ptr<ImageContext> reader(image.createContext(ImageContext::ReadOnly, Size(100, 50), Offset(10, 20), 4));

    // Column 9 is just left of the region, though well inside the image. Without a chosen
    // behaviour, such a request throws.
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { reader->get8(9, 20); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds);
    EXPECT_EQ(c.message, "Out of bounds request");
    reader->setOutOfBoundsColor(ImagePixel(gray.pixelType()));
    ImagePixel red(gray.pixelType());
    red.value[0] = 77;
    reader->setOutOfBoundsColor(red);
    // Choosing a behaviour puts the colour back to zero, so the colour must be set after it. That
    // is why 77 is set again before the next reads.
    reader->setOutOfBoundsBehavior(ImageContext::ReturnColor);
    EXPECT_EQ(reader->get8(9, 20), 0) << "the behaviour resets the colour";
    reader->setOutOfBoundsColor(red);
    // Column 110 and, in the next check, row 70 are the first ones past the region.
    EXPECT_EQ(reader->get8(110, 20), 77);
    EXPECT_EQ(reader->getPixel(10, 70).value[0], 77);
    EXPECT_EQ(reader->get8(10, 20), byteAt(10, 20, 1));

    c = ImgoTest::catchImgo([&] { reader->put8(10, 20, 1); });
    EXPECT_EQ(c.code, ImageContextException::ReadOnlyWrite);
    EXPECT_EQ(c.message, "Attempted Write with a ReadOnly Context");
    // This call is wrong twice, outside the region and writing to a read-only context, which shows
    // which check runs first. The putRow call below does the same for rows and gets the other
    // answer.
    c = ImgoTest::catchImgo([&] { reader->put8(9, 20, 1); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds) << "the bounds come first for cells";
    unsigned char row[4] = {};
    c = ImgoTest::catchImgo([&] { reader->putRow(0, 0, 4, row); });
    EXPECT_EQ(c.code, ImageContextException::ReadOnlyWrite) << "the access comes first for rows";
    c = ImgoTest::catchImgo([&] { reader->putTile(); });
    EXPECT_FALSE(c.thrown) << "nothing held";

    unsigned char* data = nullptr;
    // Tiles are named by row, then column, and are bounded by the image instead of the region.
    // Tile (1, 1) begins at pixel (128, 128), outside the region given above, yet it can be
    // fetched.
    ASSERT_TRUE(reader->getTile(1, 1, data));
    EXPECT_EQ(data[5 * 128 + 3], byteAt(128 + 3, 128 + 5, 1));
    // A context holds one tile at a time, so a second getTile fails until the first has been put
    // back or released.
    c = ImgoTest::catchImgo([&] { reader->getTile(0, 0, data); });
    EXPECT_EQ(c.code, ImageContextException::TileAlreadyAllocated);
    EXPECT_EQ(c.message, "Tile Already Allocated");
    c = ImgoTest::catchImgo([&] { reader->putTile(); });
    EXPECT_EQ(c.code, ImageContextException::ReadOnlyWrite);
    // The failed putTile still leaves the tile held. Without this release the requests below could
    // report that held tile and not their bad indexes.
    reader->releaseTile();
    // A 300 by 200 image has two rows and three columns of 128-pixel tiles, so row 2, column 3 and
    // row -1 are each just outside.
    for (const auto& tile : {std::make_pair(2, 0), std::make_pair(0, 3), std::make_pair(-1, 0)}) {
        c = ImgoTest::catchImgo([&] { reader->getTile(tile.first, tile.second, data); });
        EXPECT_EQ(c.code, ImageContextException::OutOfBounds) << tile.first << ", " << tile.second;
    }
    // Asking whether a tile has data is harmless outside the image: the answer is false and
    // nothing is thrown.
    EXPECT_FALSE(reader->tileHasData(-1, 0));
    EXPECT_FALSE(reader->tileHasData(2, 0));
    EXPECT_TRUE(reader->tileHasData(1, 2));

    // The region would end at column 295 + 10 = 305 in an image 300 wide.
    c = ImgoTest::catchImgo([&] { image.createContext(ImageContext::ReadOnly, Size(10, 10), Offset(295, 0), 1); });
    EXPECT_EQ(c.message, "Image::createContext: Region Out Of Bounds");
    EXPECT_EQ(c.code, ImageException::RegionOutOfBounds);
}

TEST_F(ImageContextTest, RowRunsAcrossTilesAndOutside)
{
    const RgbModel rgba(32);
    const Size size(200, 100);
    Image image(byteRows(rgba, size, 2), DataModel::Tile64);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadWrite, Size(150, 80), Offset(20, 10), 3));
    std::vector<std::uint32_t> run(150);
    // Row calls take y first and then x, the reverse of the cell calls. This run covers the
    // region's full width, columns 20 to 169, and so crosses three tiles of 64.
    context->getRow(50, 20, 150, run.data());
    for (int i = 0; i < 150; ++i) {
        std::uint32_t v;
        const unsigned char b[4] = {byteAt((20 + i) * 4, 50, 2), byteAt((20 + i) * 4 + 1, 50, 2),
                                    byteAt((20 + i) * 4 + 2, 50, 2), byteAt((20 + i) * 4 + 3, 50, 2)};
        std::memcpy(&v, b, 4);
        ASSERT_EQ(run[std::size_t(i)], v) << i;
    }
    // Starting at column 100, 71 pixels end at column 170, one past the region.
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { context->getRow(50, 100, 71, run.data()); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds);

    context->setOutOfBoundsBehavior(ImageContext::ReturnColor);
    ImagePixel color(rgba.pixelType());
    // The bytes are placed in memory order, so read as a 32-bit number on a little-endian machine
    // they are 0x44332211, the value compared below.
    std::memcpy(color.value, "\x11\x22\x33\x44", 4);
    context->setOutOfBoundsColor(color);
    context->getRow(50, 100, 71, run.data());
    for (int i = 0; i < 71; ++i)
        ASSERT_EQ(run[std::size_t(i)], 0x44332211u) << "every pixel of a run reaching outside is the colour";

    // A run beginning 3 pixels left of the region writes its pixels 3 onward.
    std::vector<std::uint32_t> values(160);
    // Each value carries its index in the run. The run covers columns 17 to 176, of which 20 to
    // 169 lie in the region, so values 3 to 152 are stored and both ends are dropped without an
    // error.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0xA0000000u + std::uint32_t(i);
    context->putRow(60, 17, 160, values.data());
    context->setRow(61, 30, 100, color);
    // Column 19 is one left of the region. ReturnColor is still in force, which lets putRow clip
    // its run but does not excuse setRow.
    c = ImgoTest::catchImgo([&] { context->setRow(62, 19, 5, color); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds) << "setRow outside throws whatever the behaviour";
    delete context.release();  // writes back

    const Raster pixels = ImgoTest::drain(image.imageRep()->read(size, Offset(0, 0)), 32);
    for (int x = 0; x < size.width; ++x) {
        std::uint32_t original;
        const unsigned char b[4] = {byteAt(x * 4, 60, 2), byteAt(x * 4 + 1, 60, 2), byteAt(x * 4 + 2, 60, 2),
                                    byteAt(x * 4 + 3, 60, 2)};
        std::memcpy(&original, b, 4);
        const bool inside = x >= 20 && x < 170;
        // Column 20 must hold value 3, that is x - 17. Columns outside the region keep their
        // generated pixels, although the run passed over some of them.
        ASSERT_EQ(pixels.at(x, 60), inside ? 0xA0000000u + std::uint32_t(x - 17) : original) << x;
        if (x >= 30 && x < 130) {
            ASSERT_EQ(pixels.at(x, 61), 0x44332211u) << x;
        }
    }
}

TEST_F(ImageContextTest, WholeTilesAndBlankTiles)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    ImagePixel clear(gray.pixelType());
    clear.value[0] = 9;
    Image image(Size(256, 256), &gray, clear, DataModel::Tile128);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadWrite, 4));
    // No tile has been written yet, so the tile has no data of its own and its pixels come from
    // the clear colour.
    EXPECT_FALSE(context->tileHasData(0, 1));
    unsigned char* data = nullptr;
    ASSERT_TRUE(context->getTile(0, 1, data));
    EXPECT_EQ(data[0], 9) << "a blank tile comes as the out-of-bounds colour, first the clear colour";
    // One byte per pixel and no row padding make the tile exactly 128 * 128 bytes. The fill
    // becomes part of the image only through putTile.
    std::memset(data, 42, 128 * 128);
    EXPECT_TRUE(context->putTile());
    EXPECT_TRUE(context->tileHasData(0, 1));
    // Pixel (200, 100) lies in tile row 0, column 1, which was just filled. Pixel (10, 10) is in a
    // tile that was never written and still gives the clear colour.
    EXPECT_EQ(context->get8(200, 100), 42);
    EXPECT_EQ(context->get8(10, 10), 9);
    EXPECT_TRUE(context->putTile()) << "nothing held";

    // Over a static image the tile is the caller's buffer; every tile has data.
    std::vector<unsigned char> buffer(10 * 10);
    Image still(buffer.data(), 100, 10, Size(10, 10), &gray);
    std::unique_ptr<ImageContext> direct(still.createContext(ImageContext::ReadOnly, 1));
    // Here getTile hands out the buffer itself instead of a copy, so writes through data would
    // change the caller's pixels at once.
    ASSERT_TRUE(direct->getTile(0, 0, data));
    EXPECT_EQ(data, buffer.data());
    direct->put8(3, 9, 5);
    // Pixel (3, 9) is byte 9 * 10 + 3 = 93. It is checked before the flush to show that no
    // write-back is involved.
    EXPECT_EQ(buffer[93], 5) << "writable whatever the access, straight into the buffer";
    direct->flush();
    EXPECT_TRUE(direct->tileHasData(0, 0));
}

TEST_F(ImageContextTest, StaticContextsAddressRowsByTheByteStride)
{
    // Strides that are not a multiple of 4 (or of the pixel size).
    const RgbModel rgba(32);
    const Size size(5, 7);
    // Rows are 23 bytes apart but hold only 20 bytes of pixels. Pixel (2, 3) therefore begins at
    // byte 3 * 23 + 2 * 4 = 77, which is not a multiple of 4; hence the memcpy when the expected
    // value is formed.
    const int stride = 5 * 4 + 3;
    std::vector<unsigned char> buffer(std::size_t(stride) * 7);
    // The 161 bytes count up from 0 without wrapping, so each byte's value is its own offset and a
    // read at a wrong place cannot match by chance.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i);
    Image still(buffer.data(), int(buffer.size()), stride, size, &rgba);
    std::unique_ptr<ImageContext> context(still.createContext(ImageContext::ReadWrite, 1));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint32_t expected;
            std::memcpy(&expected, buffer.data() + y * stride + x * 4, 4);
            ASSERT_EQ(context->get32(x, y), expected) << x << ", " << y;
        }
    std::uint32_t row[5] = {1, 2, 3, 4, 5};
    context->putRow(6, 0, 5, row);
    EXPECT_EQ(std::memcmp(buffer.data() + 6 * stride, row, 20), 0);
    // Byte 158 is the first padding byte after the row just written and must still hold 158.
    EXPECT_EQ(buffer[6 * stride + 20], static_cast<unsigned char>(6 * stride + 20)) << "padding kept";
    // 128-bit cells end where the stride ends: cell 1 would reach past the last row.
    const _IMGO_DATA128 first = context->get128(0, 6);
    EXPECT_EQ(std::memcmp(first.bytes, buffer.data() + 6 * stride, 16), 0);
    // Row 6 begins at byte 138, so cell 0 ends at byte 153. Cell 1 would need bytes 154 to 169,
    // but the buffer ends at 160.
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { context->get128(1, 6); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds);
}

TEST_F(ImageContextTest, CacheReplacesFirstInFirstOut)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    Image image(byteRows(gray, Size(512, 128), 4), DataModel::Tile128);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadOnly, 2));
    // Cache lookups take the tile's row, then its column. A lookup does not load a missing tile,
    // so the checks below leave the cache as they found it.
    ContextTileCache& cache = body(context.get())->cache();
    context->get8(0, 0);    // A
    context->get8(130, 0);  // B
    context->get8(1, 1);    // A again: a hit that does not move A
    context->get8(260, 0);  // C drops A, loaded first
    // The hit on A just before makes this check telling: replacement by last use would have
    // dropped B here and kept A.
    EXPECT_EQ(cache.find(0, 0), nullptr);
    EXPECT_NE(cache.find(0, 1), nullptr);
    EXPECT_NE(cache.find(0, 2), nullptr);
    context->get8(2, 2);  // A anew drops B
    EXPECT_EQ(cache.find(0, 1), nullptr);
    EXPECT_NE(cache.find(0, 2), nullptr) << "copies of the same tile row stay findable";
    EXPECT_EQ(context->get8(5, 7), byteAt(5, 7, 4));
    // The copies are clean, since the context is read-only, yet a flush drops them too.
    context->flush();
    EXPECT_EQ(cache.find(0, 2), nullptr);
}

TEST_F(ImageContextTest, WriteBackAndReloadBetweenContexts)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    Image image(byteRows(gray, Size(256, 256), 5), DataModel::Tile128);
    // Room for a single tile means that touching a second one forces the first out, and that is
    // how this test triggers a write-back without a flush.
    std::unique_ptr<ImageContext> writer(image.createContext(ImageContext::ReadWrite, 1));
    std::unique_ptr<ImageContext> reader(image.createContext(ImageContext::ReadOnly, 4));

    // Loading the tile before the writer changes it is essential, as otherwise the reader would
    // have no outdated copy to replace.
    EXPECT_EQ(reader->get8(3, 3), byteAt(3, 3, 5));  // the reader holds a clean copy of A
    writer->put8(3, 3, 0xC3);
    EXPECT_EQ(reader->get8(3, 3), byteAt(3, 3, 5)) << "not written back yet";
    // Pixel (200, 3) lies in the next tile to the right.
    writer->get8(200, 3);  // loading B drops the modified copy of A, which is written back
    EXPECT_EQ(reader->get8(3, 3), 0xC3) << "the clean copy is read again";

    // A modified copy is not reloaded; its write-back replaces the other's pixels.
    std::unique_ptr<ImageContext> other(image.createContext(ImageContext::ReadWrite, 4));
    // From here two writable contexts hold modified copies of the same tile, each with a change
    // the other lacks.
    other->put8(10, 10, 1);
    writer->put8(11, 10, 2);
    writer->flush();
    EXPECT_EQ(other->get8(11, 10), byteAt(11, 10, 5)) << "the modified copy keeps its own pixels";
    // Write-back works on the whole tile, so this flush stores pixel (10, 10) and also puts the
    // older value of (11, 10) over the 2 that the writer had flushed. Contexts that write at the
    // same time must therefore keep to different tiles.
    other->flush();
    EXPECT_EQ(reader->get8(10, 10), 1);
    EXPECT_EQ(reader->get8(11, 10), byteAt(11, 10, 5));

    // Image reads see what writable contexts hold.
    writer->put8(100, 100, 0x5A);
    // The writer has not been flushed since its last put, so the value can reach this read only if
    // the image collects pending changes from its contexts first.
    const Raster pixels = ImgoTest::drain(image.imageRep()->read(Size(256, 256), Offset(0, 0)), 8);
    EXPECT_EQ(pixels.at(100, 100), 0x5Au);
}

TEST_F(ImageContextTest, ACopyThatCannotBeMadeIsReported)
{
    auto file = std::make_shared<ImgoTest::FakeFile>(Size(2048, 2048));
    file->storedTileEdge = 256;
    // Opening the file, building the image and creating the context all succeed. The failure
    // appears only when the first cell needs a tile.
    file->tileReadFails = true;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::Tile256);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadOnly, 2));
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { context->get8(0, 0); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "Error in creaing new Chunk.");
    // The failed load must leave no entry behind, or a later read could take a half-made tile for
    // a valid one.
    EXPECT_EQ(body(context.get())->cache().find(0, 0), nullptr);
}

TEST_F(ImageContextTest, CellRequestors)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    const DataModel bits(DMA::UnsignedInteger, DMA::Bits1, 1);
    const Size size(300, 260);
    Image image(byteRows(gray, size, 6), DataModel::Tile128);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadOnly, 4));
    // Windows of 2 to 10 cells a side mark the accepted range; 1 and 11 fall just outside and give
    // null, not an exception.
    EXPECT_EQ(context->constructCellRequestor(1), nullptr);
    EXPECT_EQ(context->constructCellRequestor(11), nullptr);
    std::unique_ptr<CellRequestor> two(context->constructCellRequestor(2));
    std::unique_ptr<CellRequestor> ten(context->constructCellRequestor(10));
    EXPECT_NE(two, nullptr);
    EXPECT_NE(ten, nullptr);
    std::unique_ptr<CellRequestor> three(context->constructCellRequestor(3));
    // 72 is 9 cells times 8 bits per pixel, and the one-bit image below gives 9 times 1.
    // requestCells itself fills one byte per cell in both cases.
    EXPECT_EQ(three->bufferSize(), 72);
    EXPECT_EQ(three->size(), Size(3, 3));

    // Windows inside one tile, across tile borders, and at the corners.
    struct Window {
        // lo and hi are the first and last offsets from the requested position, the same for both
        // axes. An odd window is centred, while an even one reaches one cell further right and
        // down, so size 4 runs from -1 to 2.
        CellRequestor* requestor;
        int lo, hi;
    };
    std::unique_ptr<CellRequestor> four(context->constructCellRequestor(4));
    for (const Window& w : {Window{three.get(), -1, 1}, Window{four.get(), -1, 2}, Window{two.get(), 0, 1}}) {
        // The last two positions are the extremes at which the size 4 window still fits: from (1,
        // 1) it reaches back to pixel (0, 0), and from (297, 257) forward to (299, 259), the last
        // pixel.
        for (const Offset at : {Offset(50, 60), Offset(127, 128), Offset(128, 127), Offset(1, 1), Offset(297, 257)}) {
            unsigned char cells[16];
            ASSERT_TRUE(w.requestor->requestCells(at, cells));
            // Cells are delivered row by row from the top left, so a running index is enough.
            int i = 0;
            for (int dy = w.lo; dy <= w.hi; ++dy)
                for (int dx = w.lo; dx <= w.hi; ++dx, ++i)
                    ASSERT_EQ(cells[i], byteAt(at.x + dx, at.y + dy, 6)) << at.x << ", " << at.y << " +" << dx << "," << dy;
        }
    }
    unsigned char cells[16];
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { three->requestCells(Offset(0, 0), cells); });
    EXPECT_EQ(c.code, ImageContextException::OutOfBounds) << "a corner window reads outside";
    context->setOutOfBoundsBehavior(ImageContext::ReturnColor);
    ImagePixel color(gray.pixelType());
    color.value[0] = 0xEE;
    context->setOutOfBoundsColor(color);
    // Around the last pixel four cells exist and five do not. Each cell is decided by itself,
    // unlike getRow, which gives the colour for the whole run once a part of it lies outside.
    three->requestCells(Offset(299, 259), cells);
    const unsigned char corner[9] = {byteAt(298, 258, 6), byteAt(299, 258, 6), 0xEE, byteAt(298, 259, 6),
                                     byteAt(299, 259, 6), 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(cells, corner, 9), 0);
    three.reset();
    two.reset();
    four.reset();
    ten.reset();

    // One-bit images: one byte of 0 or 1 per cell.
    Image bitonal(byteRows(bits, Size(600, 20), 7), DataModel::Tile512);
    std::unique_ptr<ImageContext> bitContext(bitonal.createContext(ImageContext::ReadOnly, 2));
    std::unique_ptr<CellRequestor> bitWindow(bitContext->constructCellRequestor(3));
    EXPECT_EQ(bitWindow->bufferSize(), 9);
    // Column 512 is the first of the second tile, so the window joins the last bit of byte 63 with
    // the first two bits of byte 64 from different tiles.
    bitWindow->requestCells(Offset(512, 5), cells);
    int i = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx, ++i) {
            const int x = 512 + dx;
            ASSERT_EQ(cells[i], (byteAt(x >> 3, 5 + dy, 7) >> (7 - (x & 7))) & 1) << dx << ", " << dy;
        }
}

TEST_F(ImageContextTest, ThreadsWithTheirOwnContextsWriteDisjointRegions)
{
    const RgbModel rgba(32);
    const Size size(512, 512);
    Image image(size, &rgba, ImagePixel(rgba.pixelType()), DataModel::Tile64);
    constexpr int kThreads = 4;
    // Each thread owns a band of whole tile rows.
    const int band = size.height / kThreads;
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads start. The rest is captured
    // by reference, which holds because the threads are joined before those locals go away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A band is 128 rows, or two full rows of 64-pixel tiles, so no tile is shared and
            // whole-tile write-back cannot undo another thread's pixels. A row crosses eight tiles
            // with room for three, so tiles are replaced and written back all the time. The
            // context's end writes back the rest before the thread finishes.
            std::unique_ptr<ImageContext> context(
                image.createContext(ImageContext::ReadWrite, Size(size.width, band), Offset(0, t * band), 3));
            std::vector<std::uint32_t> row(std::size_t(size.width));
            for (int y = t * band; y < (t + 1) * band; ++y) {
                // Even rows go in as one run and odd rows cell by cell, so both write paths run
                // concurrently on the same tiles.
                if (y % 2 == 0) {
                    // The thread number, y and x occupy separate bit fields, since both
                    // coordinates stay below 4096. Thread 1 at y = 130, x = 5 writes 0x02082005.
                    for (int x = 0; x < size.width; ++x)
                        row[std::size_t(x)] = std::uint32_t(t + 1) << 24 | std::uint32_t(y) << 12 | std::uint32_t(x);
                    context->putRow(y, 0, size.width, row.data());
                } else {
                    for (int x = 0; x < size.width; ++x)
                        context->put32(x, y, std::uint32_t(t + 1) << 24 | std::uint32_t(y) << 12 | std::uint32_t(x));
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const Raster pixels = ImgoTest::drain(image.imageRep()->read(size, Offset(0, 0)), 32);
    // Dividing y by the band height recovers the thread that owned the row, so a pixel written by
    // the wrong thread fails even if its coordinates are right.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            ASSERT_EQ(pixels.at(x, y), std::uint32_t(y / band + 1) << 24 | std::uint32_t(y) << 12 | std::uint32_t(x))
                << x << ", " << y;
}

TEST_F(ImageContextTest, ContextsLeftWhenTheImageGoesAreDeletedWithIt)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    auto image = std::make_unique<Image>(Size(200, 200), &gray, ImagePixel(gray.pixelType()), DataModel::Tile128);
    // The image owns this context and deletes it, so the test must not. The cast holds because an
    // image built from a size and a tile size is a tiled one.
    ImageContext* shared = static_cast<TiledImage*>(image->imageRep())->sharedReadContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(body(shared)->cache().capacity(), 192);
    // A raw pointer is kept on purpose of ownership: a smart pointer would run the handle's
    // destructor after the image had already deleted the body. The bare operator delete at the end
    // returns the memory without running a destructor.
    ImageContext* left = image->createContext(ImageContext::ReadWrite, 2);
    // This leaves a modified tile in the cache, so deleting the image has a pending write-back to
    // carry out.
    left->put8(1, 1, 3);
    // The image deletes the body (with its write-back); the handle is then only freed.
    image.reset();
    ::operator delete(static_cast<void*>(left));
}

}  // namespace
