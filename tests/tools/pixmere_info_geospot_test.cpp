// pixmere info on band-interleaved rasters written by gdal_translate -of EHdr: the
// placement it shows agrees with gdalinfo's geotransform. Skipped without gdal-bin.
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

// Writes a bare header and pixel file for each case, has gdal_translate turn them into a new
// raster with a header of GDAL's own making, and compares how gdalinfo and the info command place
// that raster. The source is only input for the translation; both reports are about the translated
// copy. The cases vary the band count and the cell shape, since neither may disturb the placement.
class PixmereInfoGeospotTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

TEST_F(PixmereInfoGeospotTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdal_translate --version > /dev/null 2>&1") != 0 ||
        std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        int columns, rows, bands;
        // Centre of the upper-left pixel and the cell size. The outer corner lies half a cell up
        // and to the left: for utm 500015 - 15 = 500000 and 4000585 + 15 = 4000600.
        double ulx, uly, xdim, ydim;
    } kCases[] = {
        {"utm", 30, 20, 1, 500015, 4000585, 30, 30},
        {"geographic-rgb", 40, 25, 3, -122.995, 48.245, 0.01, 0.01},
        {"unequal-cells", 12, 9, 1, 1000.5, 2000.25, 1, 0.5},
    };
    for (const auto& k : kCases) {
        const std::string source = scratch.file(std::string("source-") + k.name);
        char header[512];
        std::snprintf(header, sizeof header,
                      "NROWS %d\nNCOLS %d\nNBANDS %d\nNBITS 8\nULXMAP %.17g\nULYMAP %.17g\nXDIM %.17g\nYDIM %.17g\n",
                      k.rows, k.columns, k.bands, k.ulx, k.uly, k.xdim, k.ydim);
        std::ofstream(source + ".hdr", std::ios::binary) << header;
        // One byte per sample, matching NBITS 8. With the same byte throughout, the order in which
        // bands are interleaved makes no difference. The header written above shares the base
        // name, which is how GDAL finds it.
        std::ofstream(source + ".bil", std::ios::binary)
            << std::string(std::size_t(k.rows) * k.columns * k.bands, '\x40');
        const std::string path = scratch.file(std::string(k.name) + ".bil");
        const std::string translate =
            "gdal_translate -q -of EHdr '" + source + ".bil' '" + path + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(translate.c_str()), 0) << k.name;
        const std::string report = scratch.file(std::string(k.name) + ".json");
        ASSERT_EQ(std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0) << k.name;
        std::ifstream in(report);
        const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << k.name;

        const ImgoTest::ProgramResult result = run({"info", path, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("\"format\": \"SPOT / Band Interleaved Raster\""), std::string::npos)
            << result.out;
        const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
        const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
        ASSERT_EQ(corner.size(), 3u) << result.out;
        ASSERT_EQ(resolution.size(), 2u) << result.out;
        const double tolerance = 1e-9 * (std::abs(gt[0]) + std::abs(gt[3]) + 1);
        // GDAL's origin is the upper-left corner: the lower-left one plus the image's height.
        EXPECT_NEAR(corner[0], gt[0], tolerance) << k.name;
        // For unequal-cells the lower edge is 2000.5 - 9 * 0.5 = 1996, and the sum leads back to
        // 2000.5. Taking the cell width for the height would miss by 4.5.
        EXPECT_NEAR(corner[1] + k.rows * resolution[1], gt[3], tolerance) << k.name;
        EXPECT_NEAR(resolution[0], gt[1], 1e-12) << k.name;
        EXPECT_NEAR(resolution[1], -gt[5], 1e-12) << k.name;
        EXPECT_EQ(gt[2], 0) << k.name;
        EXPECT_EQ(gt[4], 0) << k.name;
    }
}

}  // namespace
