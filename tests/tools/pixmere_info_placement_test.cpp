// pixmere info's GIS placement (geotransform, corners, coordinate system, area or point)
// against gdalinfo, on one geo-referenced file of every family gdal_translate can write.
// The GDAL cases are skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "image/color/gray_models.h"
#include "tool_test_support.h"

namespace {

using ToolTest::jsonNumbers;
using ToolTest::writePng;

// Checks the placement part of info's report by running the tool on small georeferenced files and
// comparing what it prints with gdalinfo's report of the same file. The GDAL-driven tests start
// from an ASCII grid, have gdal_translate turn it into the target format in the scratch directory
// and run info on the result. Numbers are picked out of the JSON with jsonNumbers and compared
// within a tolerance, while names and codes are searched for as exact text. The world-file test
// works from its own arithmetic instead, so it also runs without GDAL.
class PixmereInfoPlacementTest : public ToolTest::PixmereTest {
protected:
    // Answers a question instead of skipping in SetUp, because the world-file test makes its own
    // checks first and returns quietly if the tools are absent. Both programs must run: one writes
    // the files, the other reports on them.
    static bool haveGdal()
    {
        return std::system("gdal_translate --version > /dev/null 2>&1") == 0 &&
               std::system("gdalinfo --version > /dev/null 2>&1") == 0;
    }

    // An ASCII grid of our own text: the source every family is translated from.
    std::string grid(const std::string& name, int columns, int rows, double xll, double yll, double cell)
    {
        // %.17g keeps enough digits for a double to read back unchanged, so cell sizes such as
        // 1/120 survive the text. xll and yll are the outer lower-left corner, so the
        // geotransform's origin lies rows * cell higher: 20 rows of 30 above 4000000 give 4000600.
        char header[256];
        std::snprintf(header, sizeof header,
                      "ncols %d\nnrows %d\nxllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\nNODATA_value -32767\n",
                      columns, rows, xll, yll, cell);
        std::string text = header;
        for (int r = 0; r < rows; ++r) {
            // Values stay within 100 to 199, so the families written with -ot Byte hold them
            // unclipped; row 1, column 2 gives 100 + 45 = 145.
            for (int c = 0; c < columns; ++c)
                text += std::to_string(100 + (r * 31 + c * 7) % 100) + " ";
            text += "\n";
        }
        const std::string path = scratch.file("source-" + name + ".asc");
        // The temporary stream closes at the end of this statement, so the text is written out
        // before gdal_translate opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // gdalinfo -json of a file.
    std::string gdalinfo(const std::string& path)
    {
        const std::string report = path + ".gdal.json";
        if (std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()) != 0)
            return {};
        std::ifstream in(report);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The EPSG code gdalinfo -json finds for the system ("proj:epsg"), or 0.
    static int gdalEpsg(const std::string& json)
    {
        const std::string key = "\"proj:epsg\":";
        const std::size_t at = json.find(key);
        // atoi skips blanks and stops at the first character that is not a digit, so "26910,"
        // gives 26910; a missing key gives 0, which callers take as no code.
        return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size());
    }

    // Each coefficient within 1e-9 of GDAL's, relative to it (to the pixel width for the
    // zero ones).
    static void expectSameTransform(const std::vector<double>& ours, const std::vector<double>& gdal)
    {
        // ASSERT leaves only this helper, so the calling test goes on after a wrong size; the two
        // checks keep the indexing below within bounds.
        ASSERT_EQ(ours.size(), 6u);
        ASSERT_EQ(gdal.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            // A relative tolerance is useless at zero, so the turn terms of an upright image are
            // measured by the pixel width: with 30-unit pixels they may differ by 3e-8, while an
            // origin of 500000 may differ by 5e-4.
            const double scale = gdal[i] != 0 ? std::fabs(gdal[i]) : std::fabs(gdal[1]);
            EXPECT_NEAR(ours[i], gdal[i], 1e-9 * scale) << "coefficient " << i;
        }
    }
};

TEST_F(PixmereInfoPlacementTest, EveryFamilyGivesGdalinfosGeotransform)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string utm = grid("utm", 30, 20, 500000, 4000000, 30);
    const std::string geographic = grid("geographic", 40, 25, -123, 48, 0.01);
    // A one-degree DTED level-0 cell: 121 posts whose centres lie on the degree lines.
    const double post = 1.0 / 120;
    // The grid is given by its outer corner, half a post outside the first centre: the west edge
    // is 7 - 1/240, the first column's centre is at 7 and the last, 120 posts on, at 8.
    const std::string cell = grid("cell", 121, 121, 7 - post / 2, 45 - post / 2, post);
    const std::string quad = grid("quad", 23, 17, -105, 38, 0.00083333333333333339);
    const struct {
        const char* name;  // the output file
        const std::string& source;
        const char* options;
        const char* rasterType;  // what the JSON says of area or point
    } kCases[] = {
        {"utm.tif", utm, "-of GTiff -a_srs EPSG:26910", "area"},
        {"geographic.tif", geographic, "-of GTiff -a_srs EPSG:4326", "area"},
        {"utm-point.tif", utm, "-of GTiff -a_srs EPSG:32633 -mo AREA_OR_POINT=Point", "point"},
        {"geographic.ntf", geographic, "-of NITF -ot Byte -a_srs EPSG:4326", "area"},
        {"utm.ntf", utm, "-of NITF -ot Byte -a_srs EPSG:32618", "area"},
        {"e007n45.dt0", cell, "-of DTED -ot Int16 -a_srs EPSG:4326", nullptr},
        {"quad.dem", quad, "-of USGSDEM -a_srs EPSG:4326", nullptr},
        {"utm.asc", utm, "-of AAIGrid", nullptr},
        {"utm.bil", utm, "-of EHdr -ot Byte", nullptr},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string path = scratch.file(k.name);
        ASSERT_EQ(std::system(("gdal_translate -q " + std::string(k.options) + " '" + k.source + "' '" + path +
                               "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        const std::string report = gdalinfo(path);
        const std::vector<double> gt = jsonNumbers(report, "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << report;

        const ImgoTest::ProgramResult result = run({"info", path, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        expectSameTransform(jsonNumbers(result.out, "geoTransform"), gt);
        // The corners are the geotransform's, at the image's edges.
        const std::vector<double> size = jsonNumbers(report, "size");
        ASSERT_EQ(size.size(), 2u) << report;
        const std::vector<double> lowerRight = jsonNumbers(result.out, "lowerRight");
        ASSERT_EQ(lowerRight.size(), 2u) << result.out;
        // The image's far corner (columns, rows) put through the transform: the utm grid gives
        // 500000 + 30 * 30 = 500900 and 4000600 - 20 * 30 = 4000000. The fixed 1e-12 keeps the
        // tolerance above zero for an origin at 0.
        EXPECT_NEAR(lowerRight[0], gt[0] + size[0] * gt[1] + size[1] * gt[2], 1e-9 * std::fabs(gt[0]) + 1e-12);
        EXPECT_NEAR(lowerRight[1], gt[3] + size[0] * gt[4] + size[1] * gt[5], 1e-9 * std::fabs(gt[3]) + 1e-12);
        // Zero means gdalinfo found no code, as for the .asc and .bil rows written without -a_srs,
        // and then nothing is asked of the tool's code.
        if (const int epsg = gdalEpsg(report)) {
            EXPECT_NE(result.out.find("\"epsg\": " + std::to_string(epsg)), std::string::npos) << result.out;
        }
        if (k.rasterType != nullptr) {
            EXPECT_NE(result.out.find("\"rasterType\": \"" + std::string(k.rasterType) + "\""), std::string::npos)
                << result.out;
        }
    }
}

TEST_F(PixmereInfoPlacementTest, JpegTwoThousandBoxesWrittenByGdalGiveItsGeotransformAndCode)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string utm = grid("j2k-utm", 30, 20, 500000, 4000000, 30);
    const std::string geographic = grid("j2k-geographic", 40, 25, -123, 48, 0.01);
    // A system with no EPSG code: GDAL codes it as WKT (user-defined GeoTIFF keys, a GML
    // dictionary).
    const char* const kCustom =
        "'+proj=tmerc +lat_0=0 +lon_0=-123 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m +no_defs'";
    const struct {
        const char* name;
        const std::string& source;
        // Pasted into the command unquoted, so a value with spaces has to bring its own single
        // quotes, as kCustom does.
        std::string srs;
        // GeoJP2 and GMLJP2 are switched on one at a time, so that neither can hide a mistake in
        // reading the other; one row has both together.
        const char* boxes;
    } kCases[] = {
        {"geojp2-epsg.jp2", utm, "EPSG:26910", "-co GMLJP2=NO -co GeoJP2=YES"},
        {"gmljp2-epsg.jp2", utm, "EPSG:26910", "-co GMLJP2=YES -co GeoJP2=NO"},
        {"geojp2-geographic.jp2", geographic, "EPSG:4326", "-co GMLJP2=NO -co GeoJP2=YES"},
        {"gmljp2-geographic.jp2", geographic, "EPSG:4326", "-co GMLJP2=YES -co GeoJP2=NO"},
        {"both-epsg.jp2", utm, "EPSG:32610", "-co GMLJP2=YES -co GeoJP2=YES"},
        {"geojp2-wkt.jp2", utm, kCustom, "-co GMLJP2=NO -co GeoJP2=YES"},
        {"gmljp2-wkt.jp2", utm, kCustom, "-co GMLJP2=YES -co GeoJP2=NO"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string path = scratch.file(k.name);
        // JP2OpenJPEG is an optional driver, so a failed command is taken as its absence and skips
        // the whole test, not only this row.
        if (std::system(("gdal_translate -q -ot Byte -of JP2OpenJPEG -a_srs " + k.srs + " " + k.boxes + " '" +
                         k.source + "' '" + path + "' > /dev/null 2>&1")
                            .c_str()) != 0)
            GTEST_SKIP() << "this GDAL cannot write JPEG 2000";
        // Only the boxes place the file: no world file, no GDAL side file.
        std::remove((path + ".aux.xml").c_str());
        const std::string report = gdalinfo(path);
        const std::vector<double> gt = jsonNumbers(report, "geoTransform");
        ASSERT_EQ(gt.size(), 6u) << report;

        const ImgoTest::ProgramResult result = run({"info", path, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        expectSameTransform(jsonNumbers(result.out, "geoTransform"), gt);
        const int epsg = gdalEpsg(report);
        // A system without a code must show as null rather than leave the key out, as for the two
        // kCustom rows.
        EXPECT_NE(result.out.find("\"epsg\": " + (epsg != 0 ? std::to_string(epsg) : std::string("null"))),
                  std::string::npos)
            << result.out;
    }
}

TEST_F(PixmereInfoPlacementTest, ATurnedWorldFileGivesItsOwnGeotransformInTextAndJson)
{
    // Columns turned 30 degrees counter-clockwise, 10 units a pixel; the world file names the
    // centre of the upper-left pixel, the geotransform its outer corner.
    const std::string path = scratch.file("turned.png");
    writePng(path, Imgo::RgbGrayModel(), Imgo::Size(4, 3));
    // a and d are one column's step in x and y, b and e one row's: (8.66, 5) across and (5, -8.66)
    // down, at right angles and equally long.
    const double a = 10 * std::cos(M_PI / 6), d = 10 * std::sin(M_PI / 6), b = d, e = -a;
    const double c = 500000, f = 4000000;
    char world[256];
    // A world file lists a, d, b, e and then the centre c, f, whereas a geotransform starts with
    // the origin's x and keeps the x terms and the y terms together.
    std::snprintf(world, sizeof world, "%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", a, d, b, e, c, f);
    std::ofstream(scratch.file("turned.pgw"), std::ios::binary) << world;
    // From the pixel's centre to its outer corner is half a column and half a row back: x = 500000
    // - 4.33 - 2.5 = 499993.17 and y = 4000000 - 2.5 + 4.33 = 4000001.83.
    const std::vector<double> expected = {c - a / 2 - b / 2, a, b, f - d / 2 - e / 2, d, e};

    const ImgoTest::ProgramResult json = run({"info", path, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    expectSameTransform(jsonNumbers(json.out, "geoTransform"), expected);
    const std::vector<double> centre = jsonNumbers(json.out, "center");
    ASSERT_EQ(centre.size(), 2u) << json.out;
    // The middle of a 4 x 3 image is 2 columns and 1.5 rows from the corner: about (500017.99,
    // 3999998.84).
    EXPECT_NEAR(centre[0], expected[0] + 2 * a + 1.5 * b, 1e-6);
    EXPECT_NEAR(centre[1], expected[3] + 2 * d + 1.5 * e, 1e-6);
    // A world file says nothing of area or point.
    EXPECT_NE(json.out.find("\"rasterType\": null"), std::string::npos) << json.out;

    // The text report prints the same six numbers on one line, after today's lines.
    const ImgoTest::ProgramResult text = run({"info", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> all = lines(text.out);
    // rfind from position 0 matches only at the start of the line, so the label cannot be found in
    // the middle of another line.
    const auto insertion = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.rfind("  insertion point (lower left): ", 0) == 0;
    });
    const auto transform = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.rfind("  geotransform: ", 0) == 0;
    });
    ASSERT_NE(insertion, all.end()) << text.out;
    ASSERT_NE(transform, all.end()) << text.out;
    EXPECT_LT(insertion, transform);
    std::vector<double> printed(6);
    ASSERT_EQ(std::sscanf(transform->c_str(), "  geotransform: %lf, %lf, %lf, %lf, %lf, %lf", &printed[0], &printed[1],
                          &printed[2], &printed[3], &printed[4], &printed[5]),
              6)
        << *transform;
    // Compared without tolerance: text and JSON must print digits that read back as the same
    // doubles.
    EXPECT_EQ(printed, jsonNumbers(json.out, "geoTransform"));
    for (const char* label : {"  upper left: (", "  lower left: (", "  upper right: (", "  lower right: (",
                              "  centre: (", "  pixel is: not stated"})
        EXPECT_NE(text.out.find(label), std::string::npos) << label << "\n" << text.out;

    // An independent reader of the same pair agrees.
    if (!haveGdal())
        return;
    expectSameTransform(jsonNumbers(json.out, "geoTransform"), jsonNumbers(gdalinfo(path), "geoTransform"));
}

TEST_F(PixmereInfoPlacementTest, TheCoordinateSystemIsNamedFromItsEpsgCode)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string source = grid("named", 8, 6, 500000, 4000000, 30);
    const struct {
        const char* name;
        const char* srs;
        const char* system;
    } kCases[] = {
        {"projected.tif", "EPSG:26910", "NAD83 / UTM zone 10N"},
        {"geographic.tif", "EPSG:4326", "WGS 84"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string path = scratch.file(k.name);
        ASSERT_EQ(std::system(("gdal_translate -q -a_srs " + std::string(k.srs) + " '" + source + "' '" + path +
                               "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        const ImgoTest::ProgramResult json = run({"info", path, "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_NE(json.out.find("\"coordinateSystem\": \"" + std::string(k.system) + "\""), std::string::npos)
            << json.out;
        const ImgoTest::ProgramResult text = run({"info", path});
        const std::string code = std::string(k.srs).substr(5);
        EXPECT_NE(text.out.find("  coordinate system: " + std::string(k.system) + " (EPSG " + code + ")\n"),
                  std::string::npos)
            << text.out;
    }
}

}  // namespace
