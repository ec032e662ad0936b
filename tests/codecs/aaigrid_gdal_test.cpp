// ASCII grids written by gdal_translate read to the cells GDAL itself reads from them
// (its raw EHdr copy of the same file). Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aaigrid_test_support.h"

namespace {

using AAIGridTest::header;

bool haveGdal()
{
    return std::system("gdal_translate --version > /dev/null 2>&1") == 0;
}

bool run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::uint32_t> rawCells(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::uint32_t> cells(bytes.size() / 4);
    std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
    return cells;
}

class AAIGridGdalTest : public AAIGridTest::GridTest {};

TEST_F(AAIGridGdalTest, GridsWrittenByGdalReadToGdalsCells)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    using DMA = Imgo::DataModelAttributes;
    const int columns = 37, rows = 23;
    const struct {
        const char* name;
        const char* type;
        const char* nodata;
        bool fractions;
        DMA::DataModelType model;
    } kCases[] = {
        {"int-nodata", "Int32", "-9999", false, DMA::Gray32i},
        {"int-plain", "Int32", nullptr, false, DMA::Gray32i},
        {"float-nodata", "Float32", "-3.5", true, DMA::Gray32f},
        {"float-plain", "Float32", nullptr, true, DMA::Gray32f},
        {"float-whole-values", "Float32", "-9999", false, DMA::Gray32f},
    };
    for (const auto& k : kCases) {
        std::string cells;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int i = r * columns + c;
                char value[64];
                if (k.nodata != nullptr && i % 11 == 3)
                    std::snprintf(value, sizeof value, "%s ", k.nodata);
                else if (k.fractions)
                    std::snprintf(value, sizeof value, "%.6g ", (i % 97) * 0.37 - 12.125 + r * 1e-3);
                else
                    std::snprintf(value, sizeof value, "%d ", (i * 7919) % 20001 - 10000);
                cells += value;
            }
            cells += "\n";
        }
        const std::string source = write(std::string("source-") + k.name + ".asc",
                                         header(columns, rows, -1234.5, 678.25, 2.5, k.nodata) + cells);
        const std::string gdal = dir.file(std::string(k.name) + ".asc");
        const std::string raw = dir.file(std::string(k.name) + ".bil");
        ASSERT_TRUE(
            run("gdal_translate -q -of AAIGrid -ot " + std::string(k.type) + " '" + source + "' '" + gdal + "'"))
            << k.name;
        ASSERT_TRUE(run("gdal_translate -q -of EHdr -ot " + std::string(k.type) + " '" + gdal + "' '" + raw + "'"))
            << k.name;
        std::ifstream text(gdal, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(text)), {});
        ASSERT_GT(written.size(), 1024u) << k.name;
        EXPECT_EQ(written.find("NODATA_value") != std::string::npos, k.nodata != nullptr) << k.name;

        auto file = open(gdal);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        int height = 0, width = 0;
        frame->getDataSize(height, width);
        EXPECT_EQ(height, rows) << k.name;
        EXPECT_EQ(width, columns) << k.name;
        EXPECT_EQ(frame->dataModelType(), k.model) << k.name;
        const std::vector<std::uint32_t> expected = rawCells(raw);
        ASSERT_EQ(expected.size(), std::size_t(rows) * columns) << k.name;
        EXPECT_EQ(GridTest::cells(*frame), expected) << k.name;
    }
}

}  // namespace
