// pixmere info on NITF files written by gdal_translate: the placement it shows agrees
// with gdalinfo's NITF_IGEOLO and geotransform for geographic, UTM north and UTM south
// images, and a file whose RPC00B came from RPC metadata is placed by the model.
// Skipped without Debian's gdal-bin.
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

using ToolTest::jsonNumbers;

class PixmereInfoNitfTest : public ToolTest::PixmereTest {
protected:
    void SetUp() override
    {
        if (std::system("gdal_translate --version > /dev/null 2>&1") != 0 ||
            std::system("gdalinfo --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "gdal-bin is not installed";
    }

    // An 8 x 6 grid of bytes as an ASCII grid (its own placement is replaced by -a_ullr).
    std::string source(const std::string& name)
    {
        std::string text = "ncols 8\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 8; ++c)
                text += std::to_string((r * 8 + c) * 5) + " ";
            text += "\n";
        }
        const std::string path = scratch.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // gdalinfo's text report.
    std::string gdalinfo(const std::string& path)
    {
        const std::string report = path + ".txt";
        EXPECT_EQ(std::system(("gdalinfo '" + path + "' > '" + report + "' 2>/dev/null").c_str()), 0);
        return readAll(report);
    }

    static std::string metadata(const std::string& report, const std::string& key)
    {
        const std::size_t at = report.find("  " + key + "=");
        if (at == std::string::npos)
            return {};
        const std::size_t start = at + key.size() + 3;
        return report.substr(start, report.find('\n', start) - start);
    }

    // Origin and pixel size of the report.
    static std::vector<double> geotransform(const std::string& report)
    {
        double x = 0, y = 0, dx = 0, dy = 0;
        const std::size_t origin = report.find("Origin = (");
        const std::size_t size = report.find("Pixel Size = (");
        if (origin == std::string::npos || size == std::string::npos)
            return {};
        std::sscanf(report.c_str() + origin, "Origin = (%lf,%lf)", &x, &y);
        std::sscanf(report.c_str() + size, "Pixel Size = (%lf,%lf)", &dx, &dy);
        return {x, dx, y, dy};
    }

    static int number(const std::string& text, std::size_t start, std::size_t width)
    {
        return std::atoi(text.substr(start, width).c_str());
    }
};

TEST_F(PixmereInfoNitfTest, PlacementAgreesWithIgeoloAndTheGeotransform)
{
    const struct {
        const char* name;
        const char* srs;
        double ulx, uly, lrx, lry;
        char icords;
        int epsg;
    } kCases[] = {
        {"geographic.ntf", "EPSG:4326", -79.5, 36.0, -78.5, 35.25, 'G', 4326},
        {"utm-north.ntf", "EPSG:32618", 400000, 4300000, 400800, 4299400, 'N', 32618},
        {"utm-south.ntf", "EPSG:32756", 300000, 6300000, 300800, 6299400, 'S', 32756},
    };
    const std::string grid = source("grid.asc");
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string path = scratch.file(k.name);
        char bounds[200];
        std::snprintf(bounds, sizeof bounds, "%.10g %.10g %.10g %.10g", k.ulx, k.uly, k.lrx, k.lry);
        ASSERT_EQ(std::system(("gdal_translate -q -of NITF -ot Byte -a_srs " + std::string(k.srs) + " -a_ullr " +
                               bounds + " '" + grid + "' '" + path + "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        const std::string report = gdalinfo(path);
        ASSERT_EQ(metadata(report, "NITF_ICORDS"), std::string(1, k.icords)) << report;
        const std::string igeolo = metadata(report, "NITF_IGEOLO");
        ASSERT_EQ(igeolo.size(), 60u) << report;
        const std::vector<double> gt = geotransform(report);
        ASSERT_EQ(gt.size(), 4u) << report;

        const ImgoTest::ProgramResult result = run({"info", path, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("\"format\": \"National Imagery Transmission Format (NITF)\""), std::string::npos)
            << result.out;
        const std::vector<double> point = jsonNumbers(result.out, "insertionPoint");
        ASSERT_EQ(point.size(), 3u) << result.out;
        EXPECT_NE(result.out.find("\"epsg\": " + std::to_string(k.epsg)), std::string::npos) << result.out;

        // IGEOLO's fourth corner is the centre of the lower-left pixel (GDAL writes it
        // there too); the insertion point is the image's outer lower-left corner, half a
        // pixel left of and below it: the geotransform's origin, 6 rows down.
        const std::string corner = igeolo.substr(45, 15);
        double x = 0, y = 0;
        if (k.icords == 'G') {
            y = number(corner, 0, 2) + number(corner, 2, 2) / 60.0 + number(corner, 4, 2) / 3600.0;
            x = number(corner, 7, 3) + number(corner, 10, 2) / 60.0 + number(corner, 12, 2) / 3600.0;
            if (corner[6] == 'S')
                y = -y;
            if (corner[14] == 'W')
                x = -x;
        } else {
            x = number(corner, 2, 6);
            y = number(corner, 8, 7);
        }
        EXPECT_NEAR(point[0] + 0.5 * gt[1], x, 1e-9);
        EXPECT_NEAR(point[1] - 0.5 * gt[3], y, 1e-9);
        EXPECT_NEAR(point[0], gt[0], 1e-9);
        EXPECT_NEAR(point[1], gt[2] + 6 * gt[3], 1e-9);
        EXPECT_EQ(point[2], 0.0);
        // The pixel size is the corners' spacing over the pixels between their centres:
        // the geotransform's, with rows counted up.
        const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
        ASSERT_EQ(resolution.size(), 2u) << result.out;
        EXPECT_NEAR(resolution[0], gt[1], 1e-9 * std::fabs(gt[1]));
        EXPECT_NEAR(resolution[1], -gt[3], 1e-9 * std::fabs(gt[3]));
        EXPECT_NE(result.out.find("\"rotationRadians\": 0,"), std::string::npos) << result.out;
    }
}

TEST_F(PixmereInfoNitfTest, RpcMetadataBecomesTheRpcCorrelation)
{
    // A GeoTIFF of our own grid with an affine model beside it in its _rpc.txt.
    const std::string tif = scratch.file("model.tif");
    ASSERT_EQ(std::system(("gdal_translate -q -of GTiff '" + source("model.asc") + "' '" + tif + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const double lineOff = 3, sampOff = 4, latOff = 35.5, longOff = -79.0, heightOff = 100;
    const double lineScale = 3, sampScale = 4, latScale = 0.25, longScale = 0.5;
    // sample = x + 0.1 y, line = 0.05 x - y (normalised), denominators 1.
    std::string model = "ERR_BIAS: 1.0\nERR_RAND: 1.0\nLINE_OFF: 3\nSAMP_OFF: 4\nLAT_OFF: 35.5\nLONG_OFF: -79.0\n"
                        "HEIGHT_OFF: 100\nLINE_SCALE: 3\nSAMP_SCALE: 4\nLAT_SCALE: 0.25\nLONG_SCALE: 0.5\n"
                        "HEIGHT_SCALE: 500\n";
    for (const char* set : {"LINE_NUM", "LINE_DEN", "SAMP_NUM", "SAMP_DEN"}) {
        for (int k = 1; k <= 20; ++k) {
            double v = 0;
            const std::string s = set;
            if ((s == "LINE_DEN" || s == "SAMP_DEN") && k == 1)
                v = 1;
            else if (s == "SAMP_NUM" && k == 2)
                v = 1;
            else if (s == "SAMP_NUM" && k == 3)
                v = 0.1;
            else if (s == "LINE_NUM" && k == 2)
                v = 0.05;
            else if (s == "LINE_NUM" && k == 3)
                v = -1;
            model += s + "_COEFF_" + std::to_string(k) + ": " + std::to_string(v) + "\n";
        }
    }
    std::ofstream(scratch.file("model_rpc.txt"), std::ios::binary) << model;
    const std::string path = scratch.file("model.ntf");
    ASSERT_EQ(std::system(("gdal_translate -q -of NITF '" + tif + "' '" + path + "' > /dev/null 2>&1").c_str()), 0);
    const std::string report = gdalinfo(path);
    ASSERT_NE(report.find("RPC Metadata:"), std::string::npos) << report;

    const ImgoTest::ProgramResult result = run({"info", path, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\"source\": \"NITF RPC correlation\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"epsg\": 4326"), std::string::npos) << result.out;
    const std::vector<double> point = jsonNumbers(result.out, "insertionPoint");
    ASSERT_EQ(point.size(), 3u) << result.out;
    // The model solved exactly at sample 0.5, line 6 - 1.5.
    const auto ground = [&](double sample, double line) {
        const double s = (sample - sampOff) / sampScale, l = (line - lineOff) / lineScale;
        const double x = (s + 0.1 * l) / (1 + 0.1 * 0.05), y = 0.05 * x - l;
        return std::vector<double>{x * longScale + longOff, y * latScale + latOff};
    };
    const std::vector<double> corner = ground(0.5, 4.5);
    EXPECT_NEAR(point[0], corner[0], 1e-9);
    EXPECT_NEAR(point[1], corner[1], 1e-9);
    EXPECT_EQ(point[2], heightOff);
    // The pixel size is the ground step to the next pixel across and the next row up.
    const std::vector<double> across = ground(1.5, 4.5), up = ground(0.5, 3.5);
    const std::vector<double> resolution = jsonNumbers(result.out, "resolution");
    ASSERT_EQ(resolution.size(), 2u) << result.out;
    EXPECT_NEAR(resolution[0], std::hypot(across[0] - corner[0], across[1] - corner[1]), 1e-9);
    EXPECT_NEAR(resolution[1], std::hypot(up[0] - corner[0], up[1] - corner[1]), 1e-9);
    // Turned as the rows run on the ground: the direction of the step across.
    const std::size_t at = result.out.find("\"rotationRadians\": ");
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_NEAR(std::strtod(result.out.c_str() + at + 19, nullptr),
                std::atan2(across[1] - corner[1], across[0] - corner[0]), 1e-6);
}

}  // namespace
