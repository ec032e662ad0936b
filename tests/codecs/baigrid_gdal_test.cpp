// Hand-built coverages of every tile type and pixel kind read to the cells GDAL's own
// coverage reader gives (its raw EHdr copy). Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "baigrid_test_support.h"

namespace {

using namespace BAIGridTest;

// The shell returns a non-zero status when the program is missing, so a machine without GDAL
// yields false here and the tests skip instead of failing.
bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

// A file that cannot be opened gives an empty result, which the callers' size assertions then
// catch.
Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Deterministic bytes.
struct Noise {
    // The whole generator state: the same seed and the same calls give the same tiles on each run.
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so eight are dropped. The result is 0
        // .. bound - 1 and also below 2^24, even for a larger bound; bound must not be 0.
        return (state >> 8) % bound;
    }
};

// Each coded tile below must describe exactly these 32 cells.
constexpr int kTileWidth = 8, kTileHeight = 4, kCells = kTileWidth * kTileHeight;

Bytes minimumBytes(std::int32_t minimum)
{
    Bytes b;
    putBe32(b, std::uint32_t(minimum));
    return b;
}

// A tile of the given type whose cells lie in minimum .. minimum + span.
Bytes makeTile(int type, std::int32_t minimum, std::uint32_t span, Noise& noise)
{
    Bytes d;
    // Cells are stored as offsets from the minimum, so the draw is capped by both the span and
    // what one byte holds: span 200 gives 0 .. 200, span 100000000 gives 0 .. 255.
    const auto byteValue = [&] { return std::uint32_t(noise.next(std::min<std::uint32_t>(span, 255) + 1)); };
    const auto wordValue = [&] { return std::uint32_t(noise.next(std::min<std::uint32_t>(span, 65535) + 1)); };
    switch (type) {
    case 0:
        // No cell data at all: the minimum alone gives the value of the 32 cells.
        break;
    case 1:
        // One bit per cell, adding 0 or 1 to the minimum, so 32 cells take 4 bytes.
        for (int i = 0; i < kCells / 8; ++i)
            d.push_back(static_cast<unsigned char>(noise.next(256)));
        break;
    case 4:
        // Two cells per byte, the left one in the high nibble: offsets 3 and 12 are stored as
        // 0x3C.
        for (int i = 0; i < kCells / 2; ++i)
            d.push_back(static_cast<unsigned char>(noise.next(std::min<std::uint32_t>(span, 15) + 1) * 16 +
                                                   noise.next(std::min<std::uint32_t>(span, 15) + 1)));
        break;
    case 8:
        for (int i = 0; i < kCells; ++i)
            d.push_back(static_cast<unsigned char>(byteValue()));
        break;
    case 16:
        for (int i = 0; i < kCells; ++i)
            putBe16(d, wordValue());
        break;
    case 32:
        for (int i = 0; i < kCells; ++i)
            putBe32(d, noise.next(span + 1));
        break;
    case 223:  // 5 of the minimum, 3 voids, 10 of the minimum, 14 voids
        // A marker with the high bit set stands for 256 - marker voids: 0xFD is 3 and 0xF2 is 14,
        // so 5 + 3 + 10 + 14 = 32 cells.
        d = {5, 0xFD, 10, 0xF2};
        break;
    case 215:  // 6 literals, 6 voids, 20 literals
        d.push_back(6);
        for (int i = 0; i < 6; ++i)
            d.push_back(static_cast<unsigned char>(byteValue()));
        d.push_back(0xFA);
        d.push_back(20);
        for (int i = 0; i < 20; ++i)
            d.push_back(static_cast<unsigned char>(byteValue()));
        break;
    case 207:  // 10 literals, 10 voids, 12 literals
        d.push_back(10);
        for (int i = 0; i < 10; ++i)
            putBe16(d, wordValue());
        d.push_back(0xF6);
        d.push_back(12);
        for (int i = 0; i < 12; ++i)
            putBe16(d, wordValue());
        break;
    case 240:
    case 224:
    case 248:
    case 252:
        // Runs of one repeated value, 8 + 3 + 5 + 16 = 32 cells. The last run crosses from the
        // third tile row into the fourth. Only the width of the value differs by type.
        for (int run : {8, 3, 5, 16}) {
            d.push_back(static_cast<unsigned char>(run));
            if (type == 240)
                putBe16(d, wordValue());
            else if (type == 224)
                putBe32(d, noise.next(span + 1));
            else
                d.push_back(static_cast<unsigned char>(byteValue()));
        }
        break;
    }
    return intTile(type, minimumBytes(minimum), d);
}

class BAIGridGdalTest : public CoverageTest {
protected:
    // GDAL's cells of a coverage in its own band type (EHdr, native byte order).
    Bytes gdalCells(const std::string& cov, const std::string& name)
    {
        // EHdr keeps its header in a separate file, so this one holds nothing but cells and can be
        // compared byte for byte.
        const std::string raw = folder(name + ".bil");
        const std::string command = "gdal_translate -q -of EHdr '" + cov + "' '" + raw + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        return readAll(raw);
    }

    // bytesPerCell must match the dataset's pixel kind: the buffer has no slack, and readGridRow
    // is not told the cell size.
    static Bytes ourCells(BAIGridDataset& d, int bytesPerCell)
    {
        Bytes out(std::size_t(d.rows()) * std::size_t(d.columns()) * std::size_t(bytesPerCell));
        for (int y = 0; y < d.rows(); ++y)
            d.readGridRow(y, out.data() + std::size_t(y) * std::size_t(d.columns()) * std::size_t(bytesPerCell));
        return out;
    }
};

TEST_F(BAIGridGdalTest, EveryTileTypeAndKindReadsAsGdalReadsIt)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    // Type 255 is left out: GDAL reads a CCITT tile as rows of its own coding, where
    // this reader takes the whole tile as one Group 3 line (its own tests cover it).
    const int kTypes[] = {0, 1, 4, 8, 16, 32, 223, 215, 207, 240, 224, 248, 252};
    // The statistics choose the pixel kind, and tileMinimum .. tileMinimum + span stays inside
    // them. For 8-bit that is 10 .. 210, clear of 255, the void of that kind.
    const struct {
        const char* name;
        double minimum, maximum;
        std::int32_t tileMinimum;
        std::uint32_t span;
        int bytesPerCell;
    } kKinds[] = {
        {"8-bit", 0, 254, 10, 200, 1},
        {"16-bit", -10000, 30000, -10000, 30000, 2},
        {"32-bit", -50000000, 60000000, -50000000, 100000000, 4},
    };
    for (const auto& kind : kKinds) {
        // Two tile columns (the second only half inside the grid), one tile row per type.
        Coverage c;
        c.tileWidth = kTileWidth;
        c.tileHeight = kTileHeight;
        // 12 columns still need two tiles per row, and the last 4 cells of each line in the second
        // tile must be dropped.
        c.columns = kTileWidth + kTileWidth / 2;
        c.rows = kTileHeight * int(std::size(kTypes));
        c.minimum = kind.minimum;
        c.maximum = kind.maximum;
        c.cellWidth = c.cellHeight = 25;
        c.xMin = 440000;
        c.yMin = 3750000;
        Noise noise{std::uint32_t(kind.bytesPerCell) * 7919u};
        // Tiles are row-major, so each pass fills one tile row. The second tile starts one higher
        // with a span one shorter, which keeps the same upper limit.
        for (int type : kTypes) {
            c.tiles.push_back(makeTile(type, kind.tileMinimum, kind.span, noise));
            c.tiles.push_back(makeTile(type, kind.tileMinimum + 1, kind.span - 1, noise));
        }
        const std::string cov = write(std::string("gdal-") + kind.name, c);
        auto d = dataset(cov);
        ASSERT_TRUE(d->isValid()) << kind.name;
        const Bytes expected = gdalCells(cov, kind.name);
        // An empty result from a failed GDAL run or a band of another cell size stops here, before
        // the row iterators below could run past the end.
        ASSERT_EQ(expected.size(), std::size_t(c.rows) * std::size_t(c.columns) * std::size_t(kind.bytesPerCell))
            << kind.name;
        const Bytes ours = ourCells(*d, kind.bytesPerCell);
        const std::size_t rowBytes = std::size_t(c.columns) * std::size_t(kind.bytesPerCell);
        // Comparing by row lets a failure name its tile type: row 25 is in tile row 25 / 4 = 6,
        // type 223.
        for (int row = 0; row < c.rows; ++row) {
            const auto at = std::ptrdiff_t(std::size_t(row) * rowBytes);
            EXPECT_EQ(Bytes(ours.begin() + at, ours.begin() + at + std::ptrdiff_t(rowBytes)),
                      Bytes(expected.begin() + at, expected.begin() + at + std::ptrdiff_t(rowBytes)))
                << kind.name << ", tile type " << kTypes[row / kTileHeight] << ", row " << row;
        }
    }
}

TEST_F(BAIGridGdalTest, FloatTilesReadAsGdalReadsThem)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    Coverage c;
    c.cellType = 2;
    c.tileWidth = kTileWidth;
    c.tileHeight = kTileHeight;
    // 13 x 7 cells in 8 x 4 tiles make 2 x 2 tiles, with both the last column and the last row of
    // tiles partial.
    c.columns = 13;
    c.rows = 7;
    c.minimum = -100;
    c.maximum = 100;
    Noise noise{42};
    for (int t = 0; t < 4; ++t) {
        std::vector<float> values;
        // Cells 4, 13, 22 and 31 of each tile hold the lowest finite float, the void value; the
        // others lie in -100.00 .. 99.99.
        for (int i = 0; i < kCells; ++i)
            values.push_back(i % 9 == 4 ? -3.4028234663852886e+38f : float(noise.next(20000)) / 100.0f - 100.0f);
        c.tiles.push_back(floatTile(values));
    }
    const std::string cov = write("gdal-float", c);
    auto d = dataset(cov);
    ASSERT_TRUE(d->isValid());
    const Bytes expected = gdalCells(cov, "float");
    ASSERT_EQ(expected.size(), std::size_t(c.rows) * std::size_t(c.columns) * 4);
    // The comparison is on raw bytes, so voids and ordinary values must match bit for bit, with no
    // float tolerance.
    EXPECT_EQ(ourCells(*d, 4), expected);
}

}  // namespace
