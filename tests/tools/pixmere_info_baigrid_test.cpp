// pixmere info on hand-built binary grid coverages: the placement it shows agrees with
// gdalinfo's geotransform. Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/baigrid_test_support.h"
#include "tool_test_support.h"

namespace {

// Builds a coverage folder for each case, then compares what gdalinfo and the info command say
// about it. The info command runs twice, on the folder and on its hdr.adf, and the second report
// supplies the values checked against GDAL. The placement is checked first as corner and cell
// size, then as the six geotransform coefficients that info prints itself. The size checks come
// before the indexing, since a key that yields no numbers would leave nothing to index.
class PixmereInfoBAIGridTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

TEST_F(PixmereInfoBAIGridTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    using BAIGridTest::Coverage;
    const struct {
        const char* name;
        // Width and height differ in both cases, so a mix-up of the two axes shows in the
        // resolution checks.
        double xMin, yMin, cellWidth, cellHeight;
        int columns, rows;
        const char* prj;
    } kCases[] = {
        {"utm", 440720, 3751320, 60, 30, 13, 9, "Projection UTM\nZone 11\nDatum NAD27\nUnits METERS\n"},
        {"geographic", -123.25, 48.5, 0.01, 0.005, 20, 6, "Projection GEOGRAPHIC\nDatum WGS84\nUnits dd\n"},
    };
    for (const auto& k : kCases) {
        Coverage c;
        c.xMin = k.xMin;
        c.yMin = k.yMin;
        c.cellWidth = k.cellWidth;
        c.cellHeight = k.cellHeight;
        c.columns = k.columns;
        c.rows = k.rows;
        c.minimum = 0;
        c.maximum = 200;
        // The division rounds up, so a last, partly filled row of tiles still gets its tiles: 9
        // rows at a tile height of 4 would make (9 + 3) / 4 = 3 tile rows. The tile number goes
        // into the data as one byte.
        for (int t = 0; t < c.tilesPerRow() * ((c.rows + c.tileHeight - 1) / c.tileHeight); ++t)
            c.tiles.push_back(BAIGridTest::intTile(0, {static_cast<unsigned char>(t)}, {}));
        const std::string cov = scratch.file(k.name);
        c.write(cov);
        BAIGridTest::writeText(cov + "/prj.adf", k.prj);
        // The report lies beside the coverage folder, not in it, so the folder holds nothing but
        // the coverage's own files.
        const std::string report = scratch.file(std::string(k.name) + ".json");
        ASSERT_EQ(std::system(("gdalinfo -json '" + cov + "' > '" + report + "' 2>/dev/null").c_str()), 0) << k.name;
        std::ifstream in(report);
        const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << k.name;

        // The coverage opens by its folder as by any of its files.
        const ImgoTest::ProgramResult byFolder = run({"info", cov, "--json"});
        ASSERT_EQ(byFolder.exitCode, 0) << byFolder.err;
        const ImgoTest::ProgramResult result = run({"info", cov + "/hdr.adf", "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Two empty lists would compare equal too; the size check on corner below rules that out.
        EXPECT_EQ(jsonNumbers(byFolder.out, "insertionPoint"), jsonNumbers(result.out, "insertionPoint")) << k.name;
        EXPECT_NE(result.out.find("\"format\": \"Arc/Info Binary Grid\""), std::string::npos) << result.out;
        const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
        const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
        ASSERT_EQ(corner.size(), 3u) << result.out;
        ASSERT_EQ(resolution.size(), 2u) << result.out;
        const double tolerance = 1e-6 * (std::abs(gt[0]) + std::abs(gt[3]) + 1);
        // GDAL's origin is the upper-left corner: the lower-left one plus the grid's height.
        EXPECT_NEAR(corner[0], gt[0], tolerance) << k.name;
        // For utm the top edge is 3751320 + 9 * 30 = 3751590.
        EXPECT_NEAR(corner[1] + k.rows * resolution[1], gt[3], tolerance) << k.name;
        EXPECT_NEAR(resolution[0], gt[1], 1e-9) << k.name;
        EXPECT_NEAR(resolution[1], -gt[5], 1e-9) << k.name;
        EXPECT_EQ(gt[2], 0) << k.name;
        EXPECT_EQ(gt[4], 0) << k.name;
        // The geotransform info prints is GDAL's, coefficient for coefficient.
        const std::vector<double> ours = jsonNumbers(result.out, "geoTransform");
        ASSERT_EQ(ours.size(), 6u) << result.out;
        // The tolerance is relative to the coefficient. The rotation terms are 0 and would leave
        // no tolerance at all, so they borrow the pixel width: 1e-9 * 60 for utm.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(ours[i], gt[i], 1e-9 * (gt[i] != 0 ? std::abs(gt[i]) : std::abs(gt[1]))) << k.name << " " << i;
    }
}

}  // namespace
