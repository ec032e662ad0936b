// A small writer of binary grid coverages (header, bounds, statistics, tile file and
// index) and the reading helpers of the binary grid codec's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/resource_finder.h"
#include "codecs/baigrid/baigrid_codec.h"
#include "image/data_buffer.h"
#include "runtime/unicode.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace BAIGridTest {

using Bytes = std::vector<unsigned char>;

inline void putBe32(Bytes& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

inline void putBe16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

inline void putDouble(Bytes& out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putBe32(out, std::uint32_t(bits >> 32));
    putBe32(out, std::uint32_t(bits));
}

inline void setBe32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline void setDouble(Bytes& out, std::size_t at, double d)
{
    Bytes b;
    putDouble(b, d);
    std::memcpy(out.data() + at, b.data(), 8);
}

// An integer tile's data: type, m, the m bytes of the minimum, then the cell bytes.
inline Bytes intTile(int type, const Bytes& minimum, const Bytes& cells)
{
    // Sized once and copied into: GCC 12 at -O3 takes an insert after a two-byte list
    // for a copy past the old buffer (-Warray-bounds).
    Bytes t(2 + minimum.size() + cells.size());
    t[0] = static_cast<unsigned char>(type);
    t[1] = static_cast<unsigned char>(minimum.size());
    std::copy(minimum.begin(), minimum.end(), t.begin() + 2);
    std::copy(cells.begin(), cells.end(), t.begin() + 2 + std::ptrdiff_t(minimum.size()));
    return t;
}

// A type-32 tile with a 4-byte minimum: any 32-bit values.
inline Bytes int32Tile(std::int32_t minimum, const std::vector<std::int32_t>& values)
{
    Bytes min, cells;
    putBe32(min, std::uint32_t(minimum));
    for (std::int32_t v : values)
        putBe32(cells, std::uint32_t(v) - std::uint32_t(minimum));
    return intTile(32, min, cells);
}

inline Bytes floatTile(const std::vector<float>& values)
{
    Bytes t;
    for (float f : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putBe32(t, bits);
    }
    return t;
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// One coverage: its geometry, statistics and tiles (row-major; an empty tile has size 0
// in the index).
struct Coverage {
    int cellType = 1;  // 1 integer, 2 float
    int tileWidth = 4;
    int tileHeight = 2;
    int columns = 4;
    int rows = 2;
    double cellWidth = 1;
    double cellHeight = 1;
    double xMin = 0;
    double yMin = 0;
    double minimum = -100000, maximum = 100000, mean = 0, deviation = 1;
    std::vector<Bytes> tiles;

    int tilesPerRow() const { return (columns + tileWidth - 1) / tileWidth; }

    Bytes header() const
    {
        Bytes h(308, 0);
        std::memcpy(h.data(), "GRID1.2", 8);
        setBe32(h, 16, std::uint32_t(cellType));
        setDouble(h, 256, cellWidth);
        setDouble(h, 264, cellHeight);
        setBe32(h, 288, std::uint32_t(tilesPerRow()));
        setBe32(h, 292, std::uint32_t((rows + tileHeight - 1) / tileHeight));
        setBe32(h, 296, std::uint32_t(tileWidth));
        setBe32(h, 300, 1);
        setBe32(h, 304, std::uint32_t(tileHeight));
        return h;
    }

    // Writes the five required files into folder (created when missing).
    void write(const std::string& folder) const
    {
        std::filesystem::create_directories(folder);
        writeBytes(folder + "/hdr.adf", header());
        Bytes bounds;
        putDouble(bounds, xMin);
        putDouble(bounds, yMin);
        putDouble(bounds, xMin + columns * cellWidth);
        putDouble(bounds, yMin + rows * cellHeight);
        writeBytes(folder + "/dblbnd.adf", bounds);
        Bytes statistics;
        for (double v : {minimum, maximum, mean, deviation})
            putDouble(statistics, v);
        writeBytes(folder + "/sta.adf", statistics);

        Bytes data(100, 0), index(100, 0);
        const unsigned char magic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
        std::memcpy(data.data(), magic, 6);
        std::memcpy(index.data(), magic, 6);
        for (const Bytes& tile : tiles) {
            Bytes body = tile;
            if (body.size() % 2 != 0)
                body.push_back(0);
            if (body.empty()) {
                putBe32(index, 0);
                putBe32(index, 0);
                continue;
            }
            putBe32(index, std::uint32_t(data.size() / 2));
            putBe32(index, std::uint32_t(body.size() / 2));
            putBe16(data, std::uint32_t(body.size() / 2));
            data.insert(data.end(), body.begin(), body.end());
        }
        setBe32(data, 24, std::uint32_t(data.size() / 2));
        setBe32(index, 24, std::uint32_t(index.size() / 2));
        writeBytes(folder + "/w001001.adf", data);
        writeBytes(folder + "/w001001x.adf", index);
    }
};

// The resource texts of the source tree for the life of a test, so that property names
// are real texts (without them every name is empty and all names compare equal).
class ResourceTexts {
public:
    ResourceTexts()
    {
        const std::string source = __FILE__;
        const std::string root = source.substr(0, source.rfind("/tests/"));
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(root + "/resources/string_table.txt").c_str());
    }
    ~ResourceTexts() { ImgoResourceFinder::setResourceFilePath(nullptr); }
    ResourceTexts(const ResourceTexts&) = delete;
    ResourceTexts& operator=(const ResourceTexts&) = delete;
};

class CoverageTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name) const { return dir.file(name); }

    std::string write(const std::string& name, const Coverage& coverage) const
    {
        const std::string path = folder(name);
        coverage.write(path);
        return path;
    }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    static std::unique_ptr<BAIGridDataset> dataset(const std::string& path)
    {
        return std::make_unique<BAIGridDataset>(ImgoTest::pathSpecifier(path));
    }

    // Every cell of the dataset widened to 32 bits (8-bit and 16-bit cells unsigned).
    static std::vector<std::uint32_t> cells(BAIGridDataset& d)
    {
        std::vector<std::uint32_t> out;
        std::vector<unsigned char> row(std::size_t(d.columns()) * 4 + 8, 0xEE);
        for (int y = 0; y < d.rows(); ++y) {
            d.readGridRow(y, row.data());
            for (int x = 0; x < d.columns(); ++x) {
                std::uint32_t v = 0;
                switch (d.pixelKind()) {
                case BAIGridDataset::Kind8: v = row[std::size_t(x)]; break;
                case BAIGridDataset::Kind16: {
                    std::uint16_t s;
                    std::memcpy(&s, row.data() + 2 * x, 2);
                    v = s;
                    break;
                }
                default: std::memcpy(&v, row.data() + 4 * x, 4); break;
                }
                out.push_back(v);
            }
        }
        return out;
    }

    // Whether every row of the dataset is reported whole (no damaged tile).
    static bool rowsWhole(BAIGridDataset& d)
    {
        std::vector<unsigned char> row(std::size_t(d.columns()) * 4 + 8, 0xEE);
        bool whole = true;
        for (int y = 0; y < d.rows(); ++y)
            whole = d.readGridRow(y, row.data()) && whole;
        return whole;
    }

    // The code of the "Corrupt image file" exception reading the coverage's rows through
    // the codec throws; -1 when the rows read without one.
    int corruptRowsCode(const std::string& path)
    {
        ImgoTest::ScopedSession session;
        std::unique_ptr<Imgo::ReadImageFileInterface> file = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
        if (!frame)
            return -2;
        const auto caught = ImgoTest::catchImgo([&] {
            std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
            Imgo::DataBuffer row(it->bytesPerRow());
            it->start();
            for (int r = 0; r < it->numRows(); ++r) {
                if (r > 0)
                    it->nextRow();
                it->getRow(row);
            }
            it->finish();
        });
        if (!caught.thrown)
            return -1;
        EXPECT_EQ(caught.message, "Corrupt image file");
        return caught.code;
    }

    ImgoTest::ScratchDirectory dir;
    BAIGridFormatCodec codec;
};

}  // namespace BAIGridTest
