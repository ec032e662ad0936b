// ASCII grids written by gdal_translate, and short grids written by hand, read to the
// cells GDAL itself reads from them (its raw EHdr copy of the same file). GDAL's part is
// skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // The shell returns a nonzero status when it cannot find the program, so a missing
    // gdal_translate gives false here and no error of its own.
    return std::system("gdal_translate --version > /dev/null 2>&1") == 0;
}

// True only when the command exits with status zero. The redirect is appended to the end of the
// string, so it silences the last command in it. Callers put paths in single quotes so that spaces
// survive the shell.
bool run(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Reads the file as bare 32-bit words in the host's byte order, which suits both Int32 and Float32
// rasters. A file that cannot be opened gives an empty vector, so callers see a mismatch in the
// number of cells.
std::vector<std::uint32_t> rawCells(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Integer division drops an incomplete last word: 10 bytes give 2 cells.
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
    // The two sizes differ so that swapped rows and columns show up. Together they make 851 cells.
    const int columns = 37, rows = 23;
    // The last case writes its cells as whole numbers but converts them with Float32, and must
    // still open as Gray32f: the model may not fall back to integers because the values happen to
    // be whole.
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
                // Cells 3, 14, 25 and so on hold the nodata text when the case has one. The others
                // vary with the index: the integer formula gives -10000 for i = 0, -2081 for i = 1
                // and 5838 for i = 2, and stays within -10000 to 10000. The fractional one starts
                // at -12.125 and adds 0.001 per row, so that equal i % 97 in different rows still
                // differs.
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
        // This text is only GDAL's input. The "source-" prefix keeps it apart from GDAL's output,
        // which has the same case name in the same directory.
        const std::string source = write(std::string("source-") + k.name + ".asc",
                                         header(columns, rows, -1234.5, 678.25, 2.5, k.nodata) + cells);
        const std::string gdal = dir.file(std::string(k.name) + ".asc");
        const std::string raw = dir.file(std::string(k.name) + ".bil");
        ASSERT_TRUE(
            run("gdal_translate -q -of AAIGrid -ot " + std::string(k.type) + " '" + source + "' '" + gdal + "'"))
            << k.name;
        // The raw copy is made from GDAL's grid and not from the source text, so any rounding GDAL
        // did while writing decimals is already in both sides of the comparison.
        ASSERT_TRUE(run("gdal_translate -q -of EHdr -ot " + std::string(k.type) + " '" + gdal + "' '" + raw + "'"))
            << k.name;
        std::ifstream text(gdal, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(text)), {});
        // Makes sure the grid is longer than the 1024 bytes that recognition reads; the short
        // grids are covered by the other test.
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
        // Stops here on a short or missing raw file, before the cell comparison prints a long and
        // misleading difference.
        ASSERT_EQ(expected.size(), std::size_t(rows) * columns) << k.name;
        // Compares bit patterns, so floats must match GDAL's to the last bit, with no tolerance.
        EXPECT_EQ(GridTest::cells(*frame), expected) << k.name;
    }
}

// What gdalinfo reports of a grid: its size and the geotransform's origin and pixel size.
struct GdalView {
    int width = 0, height = 0;
    double originX = 0, originY = 0, pixelX = 0, pixelY = 0;
    bool opened = false;
};

// Runs gdalinfo and picks three lines out of its report. Callers must check `opened` first, since
// the numbers keep their zero defaults when a line was not found.
GdalView gdalInfo(const std::string& path)
{
    GdalView view;
    std::FILE* pipe = ::popen(("gdalinfo -nomd -norat -noct '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return view;
    char line[512];
    int found = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // Each line is tried against all three patterns, and a pattern counts only when both of
        // its numbers were converted. The fixed text at the start differs, so one line can add at
        // most one.
        found += std::sscanf(line, "Size is %d, %d", &view.width, &view.height) == 2;
        found += std::sscanf(line, "Origin = (%lf,%lf)", &view.originX, &view.originY) == 2;
        found += std::sscanf(line, "Pixel Size = (%lf,%lf)", &view.pixelX, &view.pixelY) == 2;
    }
    // pclose stands first in the condition so that it runs whatever was found; with the operands
    // swapped, an incomplete report would leave the pipe open.
    view.opened = ::pclose(pipe) == 0 && found == 3;
    return view;
}

// Grids of a few dozen bytes, as people and programs write them, open with the size,
// placement and cells that GDAL reads from the same bytes; GDAL's own AAIGrid copy of each
// opens the same way.
TEST_F(AAIGridGdalTest, ShortGridsOpenAsGdalReadsThem)
{
    using DMA = Imgo::DataModelAttributes;
    // The texts are written as they stand, without padding. The placement is the expected
    // lower-left corner even where the header gives a cell centre: centre 100, 50 with cell size
    // 10 gives 100 - 5 = 95 and 50 - 5 = 45. Nodata cells stay in the expected list with their own
    // value.
    const struct {
        const char* name;
        std::string text;
        int columns, rows;
        double left, bottom, cellsize;  // the lower-left corner
        DMA::DataModelType model;
        std::vector<double> cells;
    } kCases[] = {
        {"one-cell", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n7\n", 1, 1, 0, 0, 1, DMA::Gray32i, {7}},
        {"one-cell-no-line-end", "ncols 1\nnrows 1\nxllcorner 5\nyllcorner 6\ncellsize 2\n-3", 1, 1, 5, 6, 2,
         DMA::Gray32i, {-3}},
        {"upper-case-crlf", "NCOLS 2\r\nNROWS 2\r\nXLLCORNER 10\r\nYLLCORNER 20\r\nCELLSIZE 0.5\r\n1 2\r\n3 4\r\n", 2,
         2, 10, 20, 0.5, DMA::Gray32i, {1, 2, 3, 4}},
        {"mixed-case-centre", "NCols 2\nNRows 1\nXllCenter 100\nYllCenter 50\nCellSize 10\n5 6\n", 2, 1, 95, 45, 10,
         DMA::Gray32i, {5, 6}},
        {"nodata-trailing-blank-lines",
         "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n-9999 1 2\n3 4 5\n\n\n\n", 3, 2,
         0, 0, 1, DMA::Gray32i, {-9999, 1, 2, 3, 4, 5}},
        {"rows-on-one-line", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4", 2, 2, 0, 0, 1,
         DMA::Gray32i, {1, 2, 3, 4}},
        {"float-tabs", "ncols\t2\nnrows\t1\nxllcorner\t-1.5\nyllcorner\t2.5\ncellsize\t0.25\n1.5\t-2.25\n", 2, 1, -1.5,
         2.5, 0.25, DMA::Gray32f, {1.5, -2.25}},
        {"keys-in-another-order", "cellsize 3\nxllcorner 0\nyllcorner 0\nnrows 1\nncols 2\n8 9\n", 2, 1, 0, 0, 3,
         DMA::Gray32i, {8, 9}},
        {"indented-data", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n 1 2\n 3 4\n", 2, 2, 0, 0, 1,
         DMA::Gray32i, {1, 2, 3, 4}},
    };
    // Without GDAL the hand-written grids are still read and checked; only the copies and the
    // comparisons with GDAL drop out.
    const bool gdal = haveGdal();
    for (const auto& k : kCases) {
        const std::string hand = write(std::string(k.name) + ".asc", k.text);
        std::vector<std::string> paths{hand};
        if (gdal) {
            // No -ot is passed, so GDAL picks the cell type from the text, and its copy must lead
            // to the same model as the hand-written grid.
            const std::string copy = dir.file(std::string(k.name) + "-gdal.asc");
            ASSERT_TRUE(run("gdal_translate -q -of AAIGrid '" + hand + "' '" + copy + "'")) << k.name;
            paths.push_back(copy);
        }
        for (const std::string& path : paths) {
            // Adds the path to each failure below, which tells the hand-written grid from GDAL's
            // copy of it.
            SCOPED_TRACE(path);
            EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), AAIGridFormatCodec::Decodable);
            auto file = open(path);
            ASSERT_NE(file, nullptr);
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
            ASSERT_NE(frame, nullptr);
            // Starting at -1 makes a size that was never filled in fail the checks.
            int rows = -1, columns = -1;
            frame->getDataSize(rows, columns);
            EXPECT_EQ(rows, k.rows);
            EXPECT_EQ(columns, k.columns);
            EXPECT_EQ(frame->dataModelType(), k.model);
            // Expected cells in the form `cells` returns: 1.5 becomes 0x3FC00000 as a float, and
            // -3 becomes 0xFFFFFFFD. Integers pass through int32 first because converting a
            // negative double straight to an unsigned type is undefined.
            std::vector<std::uint32_t> expected;
            for (const double v : k.cells)
                expected.push_back(k.model == DMA::Gray32f ? bitsOf(float(v)) : std::uint32_t(std::int32_t(v)));
            EXPECT_EQ(GridTest::cells(*frame), expected);

            std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(
                frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
            // `property` keeps ownership. The cast gives null both for a missing property and for
            // one of another type, so the single assertion covers both.
            auto* correlation = dynamic_cast<AAIGridCorrelationProperty*>(property.get());
            ASSERT_NE(correlation, nullptr);
            Imgo::Point3d corner;
            correlation->getInsertionPoint(corner);
            Imgo::Vector2d resolution;
            correlation->getResolution(resolution);
            EXPECT_DOUBLE_EQ(corner.x, k.left);
            EXPECT_DOUBLE_EQ(corner.y, k.bottom);
            EXPECT_DOUBLE_EQ(resolution.x, k.cellsize);

            if (!gdal)
                continue;
            const GdalView view = gdalInfo(path);
            ASSERT_TRUE(view.opened);
            EXPECT_EQ(view.width, columns);
            EXPECT_EQ(view.height, rows);
            EXPECT_DOUBLE_EQ(view.originX, corner.x);
            // GDAL's origin is the top-left corner, while the codec reports the lower-left one, so
            // the grid's height is added: 20 + 0.5 * 2 = 21 for the upper-case grid. Pixel height
            // is negative in GDAL because rows run downwards.
            EXPECT_DOUBLE_EQ(view.originY, corner.y + resolution.y * rows);
            EXPECT_DOUBLE_EQ(view.pixelX, resolution.x);
            EXPECT_DOUBLE_EQ(view.pixelY, -resolution.y);
            // Appending to the full path gives the hand-written grid and its copy separate raw
            // files.
            const std::string raw = path + ".bil";
            ASSERT_TRUE(run("gdal_translate -q -of EHdr -ot " +
                            std::string(k.model == DMA::Gray32f ? "Float32" : "Int32") + " '" + path + "' '" + raw +
                            "'"));
            EXPECT_EQ(rawCells(raw), expected);
        }
    }
    // Comes last so that the checks above have already run; a failure among them still marks the
    // test as failed, not skipped.
    if (!gdal)
        GTEST_SKIP() << "gdal-bin is not installed: read without GDAL's view";
}

}  // namespace
