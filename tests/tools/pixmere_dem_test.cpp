// pixmere on USGS DEM files written by gdal_translate: info shows the placement gdalinfo
// gives, and convert writes the gray rendition of frame 1 (asked for, or by default).
// Skipped without gdal-bin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/dem_test_support.h"
#include "tool_test_support.h"

namespace {

class PixmereDemTest : public ToolTest::PixmereTest {
protected:
    // A 23 x 17 geographic grid at 3 arc-seconds written as a DEM by GDAL.
    std::string gdalDem()
    {
        std::string text = "ncols 23\nnrows 17\nxllcorner -105\nyllcorner 38\ncellsize 0.00083333333333333339\n"
                           "NODATA_value -32767\n";
        for (int r = 0; r < 17; ++r) {
            for (int c = 0; c < 23; ++c)
                text += std::to_string(1500 + 17 * r - 5 * c) + " ";
            text += "\n";
        }
        const std::string source = scratch.file("source.asc");
        std::ofstream(source, std::ios::binary) << text;
        const std::string path = scratch.file("quad.dem");
        const std::string command = "gdal_translate -q -of USGSDEM -a_srs EPSG:4326 '" + source + "' '" + path + "'";
        return std::system((command + " > /dev/null 2>&1").c_str()) == 0 ? path : std::string();
    }
};

bool haveGdal()
{
    return std::system("gdal_translate --version > /dev/null 2>&1") == 0 &&
           std::system("gdalinfo --version > /dev/null 2>&1") == 0;
}

using ToolTest::jsonNumbers;

TEST_F(PixmereDemTest, InfoPlacementAgreesWithGdalinfo)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string path = gdalDem();
    ASSERT_FALSE(path.empty());
    const std::string report = path + ".json";
    ASSERT_EQ(std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(report);
    const std::vector<double> gt = jsonNumbers(std::string(std::istreambuf_iterator<char>(in), {}), "geoTransform");
    ASSERT_EQ(gt.size(), 6u);

    const ImgoTest::ProgramResult result = run({"info", path, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\"units\": \"arc-seconds\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"epsg\": 4326"), std::string::npos) << result.out;
    const std::vector<double> corner = jsonNumbers(result.out, "insertionPoint");
    const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
    ASSERT_EQ(corner.size(), 3u) << result.out;
    ASSERT_EQ(resolution.size(), 2u) << result.out;
    // Ours in arc-seconds from the lower-left outer corner; GDAL's in degrees from the upper left.
    EXPECT_NEAR(corner[0] / 3600.0, gt[0], 1e-9);
    EXPECT_NEAR((corner[1] + 17 * resolution[1]) / 3600.0, gt[3], 1e-9);
    EXPECT_NEAR(resolution[0] / 3600.0, gt[1], 1e-12);
    EXPECT_NEAR(resolution[1] / 3600.0, -gt[5], 1e-12);
}

TEST_F(PixmereDemTest, ConvertWritesTheGrayRendition)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string path = gdalDem();
    ASSERT_FALSE(path.empty());
    // Asked for, or by default: the float frame does not fit a PNG, so the first frame that does
    // is taken.
    const std::string asked = scratch.file("quad.png"), chosen = scratch.file("default.png");
    const ImgoTest::ProgramResult converted = run({"convert", path, asked, "--frame", "1"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const ImgoTest::ProgramResult byDefault = run({"convert", path, chosen});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    for (const std::string& png : {asked, chosen}) {
        // Displayed north up: 23 profiles wide, 17 cells high, one gray byte each.
        const ImgoTest::ProgramResult info = run({"info", png, "--json"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("\"width\": 23, \"height\": 17"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("\"bitsPerPixel\": 8"), std::string::npos) << info.out;
    }
    auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytesOf(asked), bytesOf(chosen));
    // Asking for the float frame itself is refused under --strict, and else narrowed with
    // one warning line.
    EXPECT_NE(run({"convert", path, scratch.file("float.png"), "--frame", "0", "--strict"}).exitCode, 0);
    const ImgoTest::ProgramResult narrowed = run({"convert", path, scratch.file("float.png"), "--frame", "0"});
    EXPECT_EQ(narrowed.exitCode, 0) << narrowed.err;
    EXPECT_EQ(lineCount(narrowed.err), 1u) << narrowed.err;
    EXPECT_NE(narrowed.err.find("pixmere: warning: "), std::string::npos) << narrowed.err;
}

TEST_F(PixmereDemTest, InfoShowsTheSizeAsDeliveredAndTheStoredOrderApart)
{
    // 3 profiles of 5 cells: stored as 3 columns, delivered 3 wide and 5 high.
    const std::string bytes = DemTest::demFile(
        DemTest::recordA(3), DemTest::gridProfiles(3, 5, [](int c, int r) { return 1000 + 10 * c + r; }),
        DemTest::Form::Blocks);
    const std::string path = scratch.file("columns.dem");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    const ImgoTest::ProgramResult text = run({"info", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("frame 0: 3 x 5, "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  stored as columns"), std::string::npos) << text.out;
    const ImgoTest::ProgramResult json = run({"info", path, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"width\": 3, \"height\": 5"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"storedAs\": \"columns"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"width\": 5, \"height\": 3"), std::string::npos) << json.out;

    // convert writes the same upright size.
    const std::string tif = scratch.file("columns.tif");
    const ImgoTest::ProgramResult converted = run({"convert", path, tif});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const ImgoTest::ProgramResult written = run({"info", tif, "--json"});
    EXPECT_NE(written.out.find("\"width\": 3, \"height\": 5"), std::string::npos) << written.out;
}

}  // namespace
