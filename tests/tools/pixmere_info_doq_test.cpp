// pixmere info on a hand-built DOQ file: the placement it shows agrees with gdalinfo's
// geotransform. Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

class PixmereInfoDoqTest : public ToolTest::PixmereTest {};

using ToolTest::jsonNumbers;

std::string keywordLine(std::string text)
{
    text.resize(78, ' ');
    return text + "*\n";
}

TEST_F(PixmereInfoDoqTest, PlacementAgreesWithGdalinfo)
{
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const int columns = 500, rows = 520;  // GDAL takes nothing below 500 x 500
    const double resolution = 2.5, originX = 310000, originY = 4300000;
    std::string file;
    for (const char* text :
         {"BEGIN_USGS_DOQ_HEADER", "QUADRANGLE_NAME \"PLACE TEST\"", "RASTER_ORDER LEFT_RIGHT/TOP_BOTTOM",
          "BAND_ORGANIZATION SINGLE FILE", "BAND_CONTENT BLACK&WHITE", "BITS_PER_PIXEL 8",
          "SAMPLES_AND_LINES 500 520", "HORIZONTAL_DATUM NAD83", "HORIZONTAL_COORDINATE_SYSTEM UTM",
          "COORDINATE_ZONE 18", "HORIZONTAL_UNITS METERS", "HORIZONTAL_RESOLUTION 2.5",
          "XY_ORIGIN 310000 4300000", "BYTE_COUNT 1200", "END_USGS_HEADER"})
        file += keywordLine(text);
    ASSERT_EQ(file.size(), 1200u) << "BYTE_COUNT gives GDAL the header's size";
    file.append(std::size_t(columns * rows), '\x40');
    const std::string path = scratch.file("place.doq");
    std::ofstream(path, std::ios::binary) << file;

    const std::string report = path + ".json";
    ASSERT_EQ(std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(report);
    const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
    ASSERT_EQ(gt.size(), 6u);

    const ImgoTest::ProgramResult result = run({"info", path, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
    const std::vector<double> pixel = jsonNumbers(result.out, "resolution");
    ASSERT_EQ(corner.size(), 3u) << result.out;
    ASSERT_EQ(pixel.size(), 2u) << result.out;
    EXPECT_EQ(pixel[0], resolution);
    EXPECT_EQ(pixel[1], resolution);
    EXPECT_EQ(gt[1], resolution);
    EXPECT_EQ(gt[5], -resolution);
    // No half-pixel shift between the two: both take XY_ORIGIN as the outer corner of
    // the upper-left pixel. GDAL places that corner; this codec places the lower-left
    // one, the image's height below it.
    EXPECT_DOUBLE_EQ(gt[0], originX);
    EXPECT_DOUBLE_EQ(gt[3], originY);
    EXPECT_DOUBLE_EQ(corner[0], gt[0]);
    EXPECT_DOUBLE_EQ(corner[1] + rows * pixel[1], gt[3]);
}

}  // namespace
