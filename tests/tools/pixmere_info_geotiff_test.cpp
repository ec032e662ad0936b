// pixmere info on a GeoTIFF: the geo-referencing comes from the file's own tags and keys.
#include <gtest/gtest.h>

#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/tiff/geotiff.h"
#include "tool_test_support.h"

namespace {

// Writes a small GeoTIFF with libtiff and libgeotiff, then reads the plain-text report of the info
// command. The placement goes in as a pixel scale and a tie point, the coordinate system as
// GeoKeys, and the report has to combine them. No GDAL program takes part, so the expected values
// are worked out by hand.
class PixmereInfoGeoTiffTest : public ToolTest::PixmereTest {};

TEST_F(PixmereInfoGeoTiffTest, TheGeoTiffsOwnGeoReferencingIsShown)
{
    const std::string path = scratch.file("utm.tif");
    geoTiffRegisterTags();
    // XTIFFOpen makes the GeoTIFF tags known to libtiff, so TIFFSetField accepts the scale and tie
    // point below.
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 50u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The tie point sets pixel (0, 0), the upper-left corner, at (500000, 4000000). The 50 rows of
    // 10 units reach 500 down, hence the expected lower-left y of 3999500.
    const double scale[3] = {10, 10, 0}, tie[6] = {0, 0, 0, 500000, 4000000, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    GTIF* gtif = GTIFNew(tif);
    ASSERT_NE(gtif, nullptr);
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, 26910);
    // Moves the keys from gtif into the TIFF's tags, so it has to come before GTIFFree and
    // XTIFFClose.
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    std::vector<unsigned char> row(100, 9);
    for (std::uint32_t y = 0; y < 50; ++y)
        TIFFWriteScanline(tif, row.data(), y, 0);
    XTIFFClose(tif);

    const ImgoTest::ProgramResult result = run({"info", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> all = lines(result.out);
    const auto geo = std::find_if(all.begin(), all.end(),
                                  [](const std::string& line) { return line.rfind("geo-referencing: ", 0) == 0; });
    ASSERT_NE(geo, all.end()) << result.out;
    EXPECT_NE(*geo, "geo-referencing: none");
    // Only lines after the heading count. The ASSERT above must come first, as geo + 1 is not
    // valid when geo is the end.
    const std::vector<std::string> shown(geo + 1, all.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  insertion point (lower left): (500000, 3999500)"),
              shown.end())
        << result.out;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  resolution: 10 x 10 per pixel"), shown.end()) << result.out;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  units: metres"), shown.end()) << result.out;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  EPSG: 26910"), shown.end()) << result.out;
}

}  // namespace
