// pixmere convert keeps a frame's placement and no-data value: GeoTIFF tags for TIFF,
// world files beside the formats without internal placement (and beside JPEG 2000), all
// named after the output and none after its temporary file; read back by our reader and,
// where gdal-bin is installed, by gdalinfo with the same geotransform.
#include <gtest/gtest.h>
#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "codecs/dted_test_support.h"
#include "codecs/tiff/geotiff.h"
#include "tool_test_support.h"

namespace {

using ToolTest::jsonNumbers;

class PixmereConvertPlacementTest : public ToolTest::PixmereTest {
protected:
    static bool haveGdal() { return std::system("gdalinfo --version > /dev/null 2>&1") == 0; }

    std::string gdalinfo(const std::string& path)
    {
        const std::string report = path + ".gdal.json";
        if (std::system(("gdalinfo -json '" + path + "' > '" + report + "' 2>/dev/null").c_str()) != 0)
            return {};
        std::ifstream in(report);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(report);
        return text;
    }

    // An ASCII grid of 6 x 4 cells, one of them void (-9999).
    std::string asciiGrid(const std::string& name, double x, double y, double cell)
    {
        char header[200];
        std::snprintf(header, sizeof header,
                      "ncols 6\nnrows 4\nxllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\nNODATA_value -9999\n", x, y,
                      cell);
        std::string text = header;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 6; ++c)
                text += (r == 1 && c == 2 ? std::string("-9999") : std::to_string(100 + r * 10 + c)) + " ";
            text += "\n";
        }
        text.append(1100 - text.size(), '\n');  // recognition reads 1024 bytes
        const std::string path = scratch.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dtedCell(const std::string& name)
    {
        DtedTest::Cell cell;
        cell.fill(11, 11, [](int x, int y) { return x == 3 && y == 4 ? -32767 : 200 + x * 11 + y; });
        const std::string path = scratch.file(name);
        DtedTest::writeFile(path, cell.bytes());
        return path;
    }

    // An 8-bit GeoTIFF in UTM zone 10N (EPSG 26910), 10 m pixels, written through libtiff.
    std::string geoTiff(const std::string& name)
    {
        const std::string path = scratch.file(name);
        geoTiffRegisterTags();
        TIFF* tif = XTIFFOpen(path.c_str(), "w");
        EXPECT_NE(tif, nullptr);
        if (tif == nullptr)
            return path;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 10u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        const double scale[3] = {10, 10, 0}, tie[6] = {0, 0, 0, 500000, 4000000, 0};
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        GTIF* gtif = GTIFNew(tif);
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, 26910);
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
        std::vector<unsigned char> row(20);
        for (std::uint32_t y = 0; y < 10; ++y) {
            for (std::uint32_t x = 0; x < 20; ++x)
                row[x] = static_cast<unsigned char>(x * 12 + y);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        XTIFFClose(tif);
        return path;
    }

    struct Placement {
        std::vector<double> insertion, resolution;
    };
    Placement placementOf(const std::string& path)
    {
        const ImgoTest::ProgramResult info = run({"info", path, "--json"});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        return {jsonNumbers(info.out, "insertionPoint"), jsonNumbers(info.out, "resolution")};
    }

    // No file of the folder is named after a temporary output.
    void expectNoStrayFiles()
    {
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            EXPECT_EQ(entry.path().filename().string().find(".pixmere-"), std::string::npos) << entry.path();
    }
};

TEST_F(PixmereConvertPlacementTest, EveryOutputKeepsThePlacementOfItsSource)
{
    const std::string grid = asciiGrid("utm.asc", 500000, 4000000, 30);
    const std::string geotiff = geoTiff("geo.tif");
    const std::string dted = dtedCell("cell.dt1");

    const struct {
        const char* extension;
        const char* sideFile;  // the world file expected beside the output; "" for TIFF
    } kOutputs[] = {{"png", "pgw"}, {"jpg", "jgw"}, {"bmp", "bpw"}, {"tif", ""}, {"jp2", "j2w"}};
    const bool gdal = haveGdal();
    for (const std::string& source : {grid, geotiff, dted}) {
        const Placement expected = placementOf(source);
        ASSERT_EQ(expected.insertion.size(), 3u) << source;
        ASSERT_EQ(expected.resolution.size(), 2u) << source;
        const std::string sourceGdal = gdal ? gdalinfo(source) : std::string();
        const std::vector<double> sourceTransform = jsonNumbers(sourceGdal, "geoTransform");
        for (const auto& o : kOutputs) {
            const std::string stem = std::filesystem::path(source).stem().string() + "-" +
                                     std::filesystem::path(source).extension().string().substr(1);
            const std::string out = scratch.file(stem + "." + o.extension);
            SCOPED_TRACE(out);
            const ImgoTest::ProgramResult result = run({"convert", "--quiet", source, out});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            expectNoStrayFiles();
            const std::string side = scratch.file(stem + "." + o.sideFile);
            // TIFF keeps a placement in metres, feet or degrees in its GeoTIFF tags and
            // only one without units (the grid's) in a world file.
            if (*o.sideFile != '\0')
                EXPECT_TRUE(std::filesystem::exists(side));
            else
                EXPECT_EQ(std::filesystem::exists(scratch.file(stem + ".tfw")), source == grid);

            const Placement kept = placementOf(out);
            ASSERT_EQ(kept.insertion.size(), 3u);
            ASSERT_EQ(kept.resolution.size(), 2u);
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(kept.insertion[i], expected.insertion[i], 1e-9 * (1 + std::fabs(expected.insertion[i])));
                EXPECT_NEAR(kept.resolution[i], expected.resolution[i], 1e-12 * (1 + expected.resolution[i]));
            }
            if (sourceTransform.size() == 6) {
                const std::vector<double> transform = jsonNumbers(gdalinfo(out), "geoTransform");
                ASSERT_EQ(transform.size(), 6u) << "gdalinfo finds no geotransform";
                for (int i = 0; i < 6; ++i)
                    EXPECT_NEAR(transform[i], sourceTransform[i], 1e-9 * (1 + std::fabs(sourceTransform[i]))) << i;
            }
        }
    }
}

TEST_F(PixmereConvertPlacementTest, AFailedWriteLeavesNoSideFile)
{
    const std::string grid = asciiGrid("utm.asc", 500000, 4000000, 30);
    // The output exists and --force is not given: nothing is written at all.
    const std::string out = scratch.file("taken.png");
    std::ofstream(out) << "taken";
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", grid, out});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("taken.pgw")));
    expectNoStrayFiles();
}

TEST_F(PixmereConvertPlacementTest, AnOutputWithoutExtensionGetsNoMisnamedSideFile)
{
    // Side files are named from the output's extension: without one none can be, and no
    // file lands under a name derived from the temporary output's. (TIFF lists the
    // placement as left out; the PNG writer of a stream takes it and writes nothing.)
    const std::string grid = asciiGrid("utm.asc", 500000, 4000000, 30);
    for (const char* format : {"PNG", "TIFF"}) {
        SCOPED_TRACE(format);
        const std::string out = scratch.file(std::string("plain-") + format);
        const ImgoTest::ProgramResult result = run({"convert", grid, "--format", format, out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (std::string(format) == "TIFF") {
            EXPECT_NE(result.out.find("left out"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("ASCII grid correlation"), std::string::npos) << result.out;
        }
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        names.insert(entry.path().filename().string());
    for (const std::string& name : names)
        EXPECT_TRUE(name == "utm.asc" || name == "plain-PNG" || name == "plain-TIFF" ||
                    name.rfind("program.", 0) == 0 || name == "registry.ini")
            << name;
}

TEST_F(PixmereConvertPlacementTest, VoidsKeepTheirValueInTiff)
{
    const std::string grid = asciiGrid("voids.asc", 500000, 4000000, 30);
    const std::string dted = dtedCell("voids.dt1");
    const struct {
        std::string source;
        const char* value;  // the no-data value as info prints it
        // Our TIFF reader reports the value only with SampleFormat 2, which the TIFF writer
        // does not yet write for signed 16-bit samples.
        bool readBackByUs;
    } kCases[] = {{grid, "-9999", true}, {dted, "-32767", false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.source);
        const std::string out = k.source + ".tif";
        const ImgoTest::ProgramResult result = run({"convert", k.source, out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.find("No-data value"), std::string::npos) << "left out: " << result.out;
        const ImgoTest::ProgramResult info = run({"info", out});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        if (k.readBackByUs) {
            EXPECT_NE(info.out.find(std::string("No-data value = ") + k.value), std::string::npos) << info.out;
        }
        if (haveGdal()) {
            const std::string report = gdalinfo(out);
            EXPECT_NE(report.find(std::string("\"noDataValue\":") + k.value), std::string::npos) << report;
        }
    }
}

}  // namespace
