// Binary grid tiles: every tile type decoded from hand-built bytes, the voids of each
// pixel kind, broken tiles, and rows of tiles read out of order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baigrid_test_support.h"
#include "codec/ccitt_encoder.h"

namespace {

using namespace BAIGridTest;

constexpr std::uint32_t V = 0x80000001u;  // the void marker as a 32-bit cell

std::uint32_t u(std::int64_t v) { return static_cast<std::uint32_t>(v); }

class BAIGridTilesTest : public CoverageTest {};

// One 4 x 2 tile on a 4 x 2 grid of 32-bit cells (statistics wide enough for kind 3).
TEST_F(BAIGridTilesTest, EveryTileTypeDecodes)
{
    const struct {
        const char* name;
        Bytes tile;
        std::vector<std::uint32_t> cells;  // as the dataset leaves them
    } kCases[] = {
        {"type 0, m 2, FF FE", intTile(0, {0xFF, 0xFE}, {}), std::vector<std::uint32_t>(8, u(-2))},
        {"type 0, m 3 negative", intTile(0, {0xFF, 0xFF, 0x00}, {}), std::vector<std::uint32_t>(8, u(-256))},
        {"type 0, m 1 positive", intTile(0, {0x7F}, {}), std::vector<std::uint32_t>(8, 127)},
        {"type 1 bits", intTile(1, {10}, {0xA0, 0x01}), {11, 10, 11, 10, 10, 10, 10, 10}},
        {"type 1 without data", intTile(1, {0x00, 0x0A}, {}), {V, V, V, V, V, V, V, V}},
        {"type 4 nibbles", intTile(4, {100}, {0x3C, 0x12, 0x34, 0x56}), {103, 112, 101, 102, 103, 104, 105, 106}},
        {"type 8 bytes", intTile(8, {}, {0, 1, 2, 3, 250, 251, 252, 255}), {0, 1, 2, 3, 250, 251, 252, 255}},
        {"type 8 short data", intTile(8, {0x80}, {1, 2, 3}), {u(-127), u(-126), u(-125), V, V, V, V, V}},
        {"type 16 values", intTile(16, {0xFF, 0xFE}, {0xFF, 0xFF, 0x00, 0x01, 0x01, 0x00}),
         {65533, u(-1), 254, V, V, V, V, V}},
        {"type 32 wraps", intTile(32, {0x7F, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 1, 0, 0, 0, 0}),
         {0x80000000u, 0x7FFFFFFFu, V, V, V, V, V, V}},
        {"223: 05 FD", intTile(223, {5}, {0x05, 0xFD}), {5, 5, 5, 5, 5, V, V, V}},
        {"223 run past the end", intTile(223, {5}, {0x09}), {V, V, V, V, V, V, V, V}},
        {"215 literals then 0x80", intTile(215, {1}, {0x02, 0x07, 0x08, 0x80, 0x01, 0x09}), {8, 9, V, V, V, V, V, V}},
        {"215 literals cut by the data", intTile(215, {1}, {0x05, 0x07, 0x08}), {8, 9, V, V, V, V, V, V}},
        {"215 void run", intTile(215, {1}, {0xFE, 0x01, 0x03}), {V, V, 4, V, V, V, V, V}},
        {"207 literals", intTile(207, {0x01}, {0x02, 0x00, 0x01, 0x01, 0x00}), {2, 257, V, V, V, V, V, V}},
        {"240: 03 01 00", intTile(240, {0x02}, {0x03, 0x01, 0x00}), {258, 258, 258, V, V, V, V, V}},
        {"240 second run past the end", intTile(240, {}, {0x05, 0x01, 0x00, 0x04, 0x00, 0x02}),
         {256, 256, 256, 256, 256, V, V, V}},
        {"240 value cut by the data", intTile(240, {}, {0x02, 0x00, 0x07, 0x02}), {7, 7, V, V, V, V, V, V}},
        {"224 signed values", intTile(224, {0x10}, {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x00, 0x00, 0x00, 0x02}),
         {15, 15, 18, 18, 18, 18, 18, 18}},
        {"248 byte runs", intTile(248, {}, {0x03, 0x09, 0x05, 0x04}), {9, 9, 9, 4, 4, 4, 4, 4}},
        {"252 byte runs", intTile(252, {}, {0x08, 0x2A}), std::vector<std::uint32_t>(8, 42)},
        {"other type: short marker ends", intTile(100, {}, {0x05}), {V, V, V, V, V, V, V, V}},
        {"other type: void runs", intTile(100, {}, {0xFC, 0x80, 0xFF}), {V, V, V, V, V, V, V, V}},
        {"m above 4 is not decoded", intTile(0, {1, 2, 3, 4, 5}, {}), {V, V, V, V, V, V, V, V}},
        // A tile of 2 bytes cannot hold its 4-byte header; one of 4 cannot hold m = 3.
        {"tile below 4 bytes", intTile(0, {}, {}), {V, V, V, V, V, V, V, V}},
        {"tile below 2 + m", Bytes{0, 3, 1}, {V, V, V, V, V, V, V, V}},
        {"empty tile", Bytes{}, {V, V, V, V, V, V, V, V}},
    };
    // Tiles whose data ends before their cells, or breaks its coding or header: their
    // rows are reported damaged, and the codec's rows are "Corrupt image file".
    const std::set<std::string> damaged = {"type 1 without data",
                                           "type 8 short data",
                                           "type 16 values",
                                           "type 32 wraps",
                                           "223 run past the end",
                                           "215 literals then 0x80",
                                           "215 literals cut by the data",
                                           "215 void run",
                                           "207 literals",
                                           "240: 03 01 00",
                                           "240 second run past the end",
                                           "240 value cut by the data",
                                           "other type: short marker ends",
                                           "other type: void runs",
                                           "m above 4 is not decoded",
                                           "tile below 4 bytes",
                                           "tile below 2 + m"};
    for (const auto& k : kCases) {
        Coverage c;
        c.tiles = {k.tile};
        const std::string path = write("tile" + std::to_string(&k - kCases), c);
        auto d = dataset(path);
        ASSERT_TRUE(d->isValid()) << k.name;
        ASSERT_EQ(d->pixelKind(), BAIGridDataset::Kind32) << k.name;
        EXPECT_EQ(cells(*d), k.cells) << k.name;
        const bool whole = damaged.count(k.name) == 0;
        EXPECT_EQ(rowsWhole(*d), whole) << k.name;
        EXPECT_EQ(corruptRowsCode(path), whole ? -1 : 8) << k.name;
    }
}

TEST_F(BAIGridTilesTest, VoidsByPixelKind)
{
    const struct {
        const char* name;
        double minimum, maximum;
        std::vector<std::uint32_t> cells;
    } kCases[] = {
        {"8-bit", 0, 254, {0, 0, 0, 0, 0, 255, 255, 255}},
        {"16-bit", -5, 5, {0, 0, 0, 0, 0, 0x8000, 0x8000, 0x8000}},
        {"32-bit", -40000, 10, {0, 0, 0, 0, 0, V, V, V}},
    };
    for (const auto& k : kCases) {
        Coverage c;
        c.minimum = k.minimum;
        c.maximum = k.maximum;
        c.tiles = {intTile(223, {}, {0x05, 0xFD})};
        auto d = dataset(write(std::string("void-") + k.name, c));
        ASSERT_TRUE(d->isValid()) << k.name;
        EXPECT_EQ(cells(*d), k.cells) << k.name;
    }
}

TEST_F(BAIGridTilesTest, FloatTiles)
{
    Coverage c;
    c.cellType = 2;
    c.tiles = {Bytes{0x3F, 0xC0, 0, 0, 0xFF, 0x7F, 0xFF, 0xFF, 0xC0, 0, 0, 0}};
    auto d = dataset(write("float", c));
    ASSERT_TRUE(d->isValid());
    ASSERT_EQ(d->pixelKind(), BAIGridDataset::KindFloat);
    const std::uint32_t voidBits = 0xFF7FFFFFu;  // the lowest finite float, also for cells without data
    float lowest;
    std::memcpy(&lowest, &voidBits, 4);
    EXPECT_EQ(double(lowest), d->voidValue());
    EXPECT_EQ(cells(*d), (std::vector<std::uint32_t>{0x3FC00000u, voidBits, 0xC0000000u, voidBits, voidBits,
                                                      voidBits, voidBits, voidBits}));
}

TEST_F(BAIGridTilesTest, CcittTileIsOneCodedLine)
{
    const int width = 256, height = 4, cellsPerTile = width * height;
    Bytes bitmap(cellsPerTile / 8, 0);
    bitmap[256 / 8] = 0x80;  // bit 256: cell (1, 0)
    bitmap[3 * 256 / 8 + 31] = 0x01;  // bit 1023: the last cell
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(CCITTEncoder::Group3OneD, 1, 0, cellsPerTile);
    Bytes coded(4096);
    int written = 0;
    ASSERT_TRUE(encoder->encodeBlock(bitmap.data(), int(bitmap.size()), coded.data(), int(coded.size()), written));
    coded.resize(std::size_t(written));

    Coverage c;
    c.tileWidth = c.columns = width;
    c.tileHeight = c.rows = height;
    c.tiles = {intTile(255, {20}, coded)};
    auto d = dataset(write("ccitt", c));
    ASSERT_TRUE(d->isValid());
    std::vector<std::uint32_t> expected(std::size_t(cellsPerTile), 20);
    expected[256] = 21;
    expected[1023] = 21;
    EXPECT_EQ(cells(*d), expected);

    EXPECT_TRUE(rowsWhole(*d));
    // Codes that are no CCITT codes leave the tile without data: a damaged tile.
    c.tiles = {intTile(255, {20}, Bytes(40, 0x00))};
    auto broken = dataset(write("ccitt-broken", c));
    EXPECT_EQ(cells(*broken), std::vector<std::uint32_t>(std::size_t(cellsPerTile), V));
    EXPECT_FALSE(rowsWhole(*broken));
}

TEST_F(BAIGridTilesTest, PartialLastTileColumnAndTileRowsInAnyOrder)
{
    // 6 x 5 cells in 4 x 2 tiles: two tile columns, three tile rows; the middle row's
    // second tile is missing, so its cells are voids and not the row before's.
    Coverage c;
    c.columns = 6;
    c.rows = 5;
    c.tiles = {int32Tile(0, {0, 1, 2, 3, 10, 11, 12, 13}), int32Tile(0, {4, 5, 6, 7, 14, 15, 16, 17}),
               int32Tile(0, {20, 21, 22, 23, 30, 31, 32, 33}), Bytes{},
               int32Tile(0, {40, 41, 42, 43, 50, 51, 52, 53}), int32Tile(0, {44, 45, 46, 47, 54, 55, 56, 57})};
    auto d = dataset(write("rows", c));
    ASSERT_TRUE(d->isValid());
    ASSERT_EQ(d->columns(), 6);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {0, 1, 2, 3, 4, 5},
        {10, 11, 12, 13, 14, 15},
        {20, 21, 22, 23, V, V},
        {30, 31, 32, 33, V, V},
        {40, 41, 42, 43, 44, 45},
    };
    for (int row : {4, 0, 2, 1, 3, 0, 4}) {
        std::vector<std::uint32_t> out(8, 0xEEEEEEEEu);
        d->readGridRow(row, out.data());
        EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 6), expected[std::size_t(row)]) << row;
        EXPECT_EQ(out[6], 0xEEEEEEEEu) << "written past the grid's columns";
    }
    std::vector<std::uint32_t> out(8, 0xEEEEEEEEu);
    d->readGridRow(5, out.data());
    d->readGridRow(-1, out.data());
    EXPECT_EQ(out, std::vector<std::uint32_t>(8, 0xEEEEEEEEu));
}

TEST_F(BAIGridTilesTest, BrokenTileFilesLeaveVoidsAndNoOverrun)
{
    Coverage c;
    c.tiles = {intTile(8, {}, {1, 2, 3, 4, 5, 6, 7, 8})};
    const std::string cov = write("broken", c);
    std::ifstream in(cov + "/w001001.adf", std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), {});
    in.close();

    // The length word disagrees with the index.
    Bytes wrongLength = good;
    wrongLength[101] ^= 0x01;
    writeBytes(cov + "/w001001.adf", wrongLength);
    EXPECT_EQ(cells(*dataset(cov)), std::vector<std::uint32_t>(8, V));
    EXPECT_FALSE(rowsWhole(*dataset(cov)));

    // The file ends inside the tile: the cells that arrived, then voids, in rows that are
    // reported damaged.
    Bytes cut(good.begin(), good.end() - 4);
    writeBytes(cov + "/w001001.adf", cut);
    EXPECT_EQ(cells(*dataset(cov)), (std::vector<std::uint32_t>{1, 2, 3, 4, V, V, V, V}));
    EXPECT_FALSE(rowsWhole(*dataset(cov)));
    EXPECT_EQ(corruptRowsCode(cov), 8);

    // An index pointing far beyond the tile file, with a huge size.
    writeBytes(cov + "/w001001.adf", good);
    std::ifstream indexIn(cov + "/w001001x.adf", std::ios::binary);
    Bytes index((std::istreambuf_iterator<char>(indexIn)), {});
    indexIn.close();
    setBe32(index, 100, 0x7FFFFFFF);
    setBe32(index, 104, 0xFFFFFFFF);
    writeBytes(cov + "/w001001x.adf", index);
    EXPECT_EQ(cells(*dataset(cov)), std::vector<std::uint32_t>(8, V));
    EXPECT_FALSE(rowsWhole(*dataset(cov)));
    // The right offset with a huge size: the size disagrees with the length word.
    setBe32(index, 100, 50);
    writeBytes(cov + "/w001001x.adf", index);
    EXPECT_EQ(cells(*dataset(cov)), std::vector<std::uint32_t>(8, V));
    EXPECT_FALSE(rowsWhole(*dataset(cov)));
}

TEST_F(BAIGridTilesTest, FarTileRowsOfAHugeIndexStrideAreVoids)
{
    // 2^25 rows of one-line tiles with an index stride of 2^32 - 1 tiles: the index
    // position of the last tile row does not fit 64 bits.
    Coverage c;
    c.tileHeight = 1;
    c.tiles = {int32Tile(0, {1, 2, 3, 4})};
    const std::string cov = write("stride", c);
    Bytes header = c.header();
    setBe32(header, 288, 0xFFFFFFFFu);
    writeBytes(cov + "/hdr.adf", header);
    Bytes bounds;
    for (double v : {0.0, 0.0, 4.0, 33554432.0})
        putDouble(bounds, v);
    writeBytes(cov + "/dblbnd.adf", bounds);
    auto d = dataset(cov);
    ASSERT_TRUE(d->isValid());
    ASSERT_EQ(d->rows(), 33554432);
    std::vector<std::uint32_t> out(4, 0);
    d->readGridRow(0, out.data());
    EXPECT_EQ(out, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    for (int row : {1, 33554431}) {
        d->readGridRow(row, out.data());
        EXPECT_EQ(out, std::vector<std::uint32_t>(4, V)) << row;
    }
}

}  // namespace
