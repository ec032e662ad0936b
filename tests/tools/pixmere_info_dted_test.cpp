// pixmere info on DTED cells written by gdal_translate: the placement it shows agrees
// with gdalinfo's geotransform, also for a copy whose name no extension matches.
// Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/dted_test_support.h"
#include "tool_test_support.h"

namespace {

// Checks DTED cells in two independent ways. The first test lets gdal_translate make whole
// one-degree cells and compares info's JSON with gdalinfo's report, so it depends on the GDAL
// programs. The second builds a cell field by field with DtedTest::Cell and looks for exact lines
// in info's plain text, so it runs without them. Both write into the scratch folder and start the
// info command through run.
class PixmereInfoDtedTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

TEST_F(PixmereInfoDtedTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdal_translate --version > /dev/null 2>&1") != 0 ||
        std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        // Posts along one side of the square cell. They stand on both edges of the degree, so 121
        // posts span 120 intervals of 30 arc-seconds, and 1201 posts span 1200 intervals of 3.
        int posts;
        double longitude, latitude;
    } kCases[] = {
        {"e007n45.dt0", 121, 7, 45},
        {"w012s34.dt1", 1201, -12, -34},
    };
    for (const auto& k : kCases) {
        const int n = k.posts;
        const double cell = 1.0 / (n - 1);
        char header[200];
        // The text grid is placed by the outer corner of its lower-left cell, while a DTED post is
        // a cell's centre. Moving out by half a cell puts the first post on the whole degree: 7 -
        // 1/240 for the first case.
        std::snprintf(header, sizeof header, "ncols %d\nnrows %d\nxllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\n",
                      n, n, k.longitude - cell / 2, k.latitude - cell / 2, cell);
        std::string text = header;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                text += std::to_string((r * 31 + c * 7) % 500) + " ";
            text += "\n";
        }
        const std::string source = scratch.file(std::string("source-") + k.name + ".asc");
        std::ofstream(source, std::ios::binary) << text;
        const std::string path = scratch.file(k.name);
        // The text grid states no coordinate system, so -a_srs supplies WGS 84, and -ot Int16 asks
        // for 16-bit heights.
        ASSERT_EQ(std::system(("gdal_translate -q -of DTED -ot Int16 -a_srs EPSG:4326 '" + source + "' '" + path +
                               "' > /dev/null 2>&1")
                                  .c_str()),
                  0)
            << k.name;
        const std::string report = path + ".json";
        ASSERT_EQ(std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0) << k.name;
        std::ifstream in(report);
        const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << k.name;

        // The same cell under a name that matches no extension is found by its content.
        const std::string renamed = scratch.file(std::string("CELL-") + k.name + ".DT3");
        std::filesystem::copy_file(path, renamed);
        // Both names are held to the one geotransform read from the original, as the copy has the
        // same bytes.
        for (const std::string& file : {path, renamed}) {
            const ImgoTest::ProgramResult result = run({"info", file, "--json"});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NE(result.out.find("\"format\": \"Digital Terrain Elevation Data (DTED)\""), std::string::npos)
                << result.out;
            const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
            const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
            ASSERT_EQ(corner.size(), 3u) << result.out;
            ASSERT_EQ(resolution.size(), 2u) << result.out;
            // Ours is the outer south-west corner; GDAL's origin the outer north-west one.
            EXPECT_NEAR(corner[0], gt[0], 1e-9) << file;
            // For e007n45 the south edge is 45 - 1/240, and 121 cells of 1/120 degree above it
            // reach 46 + 1/240. Using n - 1 cells here would miss by one cell.
            EXPECT_NEAR(corner[1] + n * resolution[1], gt[3], 1e-9) << file;
            EXPECT_NEAR(resolution[0], gt[1], 1e-12) << file;
            EXPECT_NEAR(resolution[1], -gt[5], 1e-12) << file;
            EXPECT_EQ(gt[2], 0) << file;
            EXPECT_EQ(gt[4], 0) << file;
            EXPECT_NE(result.out.find("\"epsg\": 4326"), std::string::npos) << result.out;
        }
    }
}

// Each expected line includes its indent and its newline, so a longer number such as -0.55 cannot
// pass for -0.5. The corners are written in the order south-west, north-west, north-east,
// south-east, as degrees, minutes, seconds and a hemisphere letter: 333000S is 33 degrees 30
// minutes south, shown as -33.5.
TEST_F(PixmereInfoDtedTest, PropertiesShowHemispheresArcSecondsAndMonths)
{
    // A cell south and west of Greenwich, 0 degrees 30 minutes west at its east edge.
    DtedTest::Cell cell;
    cell.fill(3, 3, [](int x, int y) { return x + y; });
    cell.originLatitude = "340000.0S";
    cell.originLongitude = "0010000.0W";
    cell.corners[0][0] = "340000S";
    cell.corners[0][1] = "0010000W";
    cell.corners[1][0] = "333000S";
    cell.corners[1][1] = "0010000W";
    cell.corners[2][0] = "333000S";
    // The degrees are 0 here, so the sign can come only from the letter W: 0 degrees 30 minutes
    // gives -0.5.
    cell.corners[2][1] = "0003000W";
    cell.corners[3][0] = "340000S";
    cell.corners[3][1] = "0003000W";
    // Dates are two digits of year and two of month. 9609 has to come out as 1996-09 and 0211 as
    // 2002-11, so the pair of dates covers both centuries.
    cell.maintenanceDate = "9609";
    cell.compilationDate = "0211";
    cell.matchMergeDate = "0000";
    const std::string path = scratch.file("w001s34.dt1");
    DtedTest::writeFile(path, cell.bytes());
    const ImgoTest::ProgramResult result = run({"info", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* line : {
             "    South-west corner = latitude -34, longitude -1\n",
             "    North-east corner = latitude -33.5, longitude -0.5\n",
             "    Origin = latitude -34, longitude -1\n",
             "    Maintenance date = 1996-09\n",
             "    Compilation date = 2002-11\n",
             "    Match and merge date = 0000\n",  // no date written
             "    Spatial resolution = (30, 30)\n",
             "    Horizontal units = Arc-seconds\n",
         })
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
}

}  // namespace
