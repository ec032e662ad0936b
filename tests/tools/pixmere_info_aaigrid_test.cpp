// pixmere info on ASCII grids written by gdal_translate: the placement it shows agrees
// with gdalinfo's geotransform. Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

// Takes each case through three programs: gdal_translate rewrites a small hand-made text grid,
// gdalinfo reports the result's geotransform as JSON, and the info command reports its own
// placement of that same file. The two reports are compared through jsonNumbers, which picks the
// numbers under a key. Each stage reads what the stage before it wrote, so a failed stage ends the
// test with ASSERT, while the comparisons use EXPECT and carry on.
class PixmereInfoAAIGridTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

TEST_F(PixmereInfoAAIGridTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdal_translate --version > /dev/null 2>&1") != 0 ||
        std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        // Carries both origin lines with their newlines, so a case can name either the corner or
        // the centre of the lower-left cell. In the centre case the corner lies half a cell
        // further out: -122.995 - 0.005 = -123.
        const char* origin;
        int columns, rows;
        double cellsize;
    } kCases[] = {
        {"utm-corner", "xllcorner 500000\nyllcorner 4000000\n", 30, 20, 30},
        {"geographic-centre", "xllcenter -122.995\nyllcenter 48.005\n", 40, 25, 0.01},
    };
    for (const auto& k : kCases) {
        std::string text = "ncols " + std::to_string(k.columns) + "\nnrows " + std::to_string(k.rows) + "\n" + k.origin;
        char line[64];
        // %.17g prints enough digits for a double to be read back unchanged. The cells below run
        // from 0 to 499, so none of them equals the NODATA value -1.
        std::snprintf(line, sizeof line, "cellsize %.17g\nNODATA_value -1\n", k.cellsize);
        text += line;
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.columns; ++c)
                text += std::to_string((r * 31 + c * 7) % 500) + " ";
            text += "\n";
        }
        const std::string source = scratch.file(std::string("source-") + k.name + ".asc");
        // The temporary stream closes at the end of this statement, so the grid is complete on
        // disk before gdal_translate reads it.
        std::ofstream(source, std::ios::binary) << text;
        const std::string path = scratch.file(std::string(k.name) + ".asc");
        const std::string translate = "gdal_translate -q -of AAIGrid '" + source + "' '" + path + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(translate.c_str()), 0) << k.name;
        const std::string report = path + ".json";
        ASSERT_EQ(std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0) << k.name;
        std::ifstream in(report);
        const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << k.name;

        const ImgoTest::ProgramResult result = run({"info", path, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("\"format\": \"Arc/Info ASCII Grid\""), std::string::npos) << result.out;
        const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
        const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
        ASSERT_EQ(corner.size(), 3u) << result.out;
        ASSERT_EQ(resolution.size(), 2u) << result.out;
        const double tolerance = 1e-9 * (std::abs(gt[0]) + std::abs(gt[3]) + 1);
        // GDAL's origin is the upper-left corner: the lower-left one plus the grid's height.
        EXPECT_NEAR(corner[0], gt[0], tolerance) << k.name;
        // For utm-corner both sides come to 4000000 + 20 * 30 = 4000600.
        EXPECT_NEAR(corner[1] + k.rows * resolution[1], gt[3], tolerance) << k.name;
        EXPECT_NEAR(resolution[0], gt[1], 1e-12) << k.name;
        EXPECT_NEAR(resolution[1], -gt[5], 1e-12) << k.name;
        EXPECT_EQ(gt[2], 0) << k.name;
        EXPECT_EQ(gt[4], 0) << k.name;
    }
}

}  // namespace
