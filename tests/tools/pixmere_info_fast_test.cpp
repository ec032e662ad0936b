// pixmere info on a hand-built FAST product: the placement it shows agrees with
// gdalinfo's geotransform. Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/fast_test_support.h"
#include "tool_test_support.h"

namespace {

class PixmereInfoFastTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

TEST_F(PixmereInfoFastTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    FastTest::Product p;
    p.pixels = 120;
    p.lines = p.rows = 80;
    p.placeCorners(431000, 4512000);
    const std::string header = FastTest::writeProduct(scratch, p);

    const std::string report = header + ".json";
    ASSERT_EQ(std::system(("gdalinfo -json '" + header + "' > '" + report + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(report);
    const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
    ASSERT_EQ(gt.size(), 6u);

    const ImgoTest::ProgramResult result = run({"info", header, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
    const std::vector<double> pixel = jsonNumbers(result.out, "resolution");
    ASSERT_EQ(corner.size(), 3u) << result.out;
    ASSERT_EQ(pixel.size(), 2u) << result.out;
    EXPECT_DOUBLE_EQ(pixel[0], gt[1]);
    EXPECT_DOUBLE_EQ(pixel[1], -gt[5]);
    // The header's corners are pixel centres: the insertion point is the centre of the
    // lower-left pixel, half a pixel inside GDAL's outer corner.
    EXPECT_DOUBLE_EQ(corner[0], gt[0] + gt[1] / 2);
    EXPECT_DOUBLE_EQ(corner[1], gt[3] + gt[5] * (p.rows - 0.5));
}

}  // namespace
