// DEM records against GDAL: files written by gdal_translate -of USGSDEM from geographic
// and UTM grids parse to the elevations and extent GDAL reads back. Skips without gdal-bin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_properties.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

namespace {

const char* const kTranslate = "/usr/bin/gdal_translate";
const char* const kInfo = "/usr/bin/gdalinfo";

bool haveGdal()
{
    return ::access(kTranslate, X_OK) == 0 && ::access(kInfo, X_OK) == 0;
}

struct GdalGrid {
    int width = 0;
    int height = 0;
    double geoTransform[6] = {};
    std::vector<double> values;  // rows from the north
};

// The raster as GDAL reads it: the geotransform from gdalinfo, the values through an
// ASCII grid copy.
bool readWithGdal(const std::string& path, const ImgoTest::ScratchDirectory& scratch, GdalGrid& grid)
{
    const auto info = ImgoTest::runProgram({kInfo, path}, {}, scratch.path());
    if (info.exitCode != 0)
        return false;
    std::istringstream lines(info.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Size is ", 0) == 0)
            std::sscanf(line.c_str(), "Size is %d, %d", &grid.width, &grid.height);
        if (line.rfind("Origin = (", 0) == 0)
            std::sscanf(line.c_str(), "Origin = (%lf,%lf)", &grid.geoTransform[0], &grid.geoTransform[3]);
        if (line.rfind("Pixel Size = (", 0) == 0)
            std::sscanf(line.c_str(), "Pixel Size = (%lf,%lf)", &grid.geoTransform[1], &grid.geoTransform[5]);
    }
    const std::string text = scratch.file("readback.asc");
    std::remove(text.c_str());
    if (ImgoTest::runProgram({kTranslate, "-q", "-of", "AAIGrid", path, text}, {}, scratch.path()).exitCode != 0)
        return false;
    std::ifstream in(text);
    std::string word;
    for (int i = 0; i < 5 && in >> word; ++i)
        in >> word;  // ncols, nrows, corner x, corner y, cellsize
    // An optional NODATA_value line.
    std::streampos mark = in.tellg();
    if (in >> word && word != "NODATA_value") {
        in.seekg(mark);
    } else {
        in >> word;
    }
    double value = 0;
    while (in >> value)
        grid.values.push_back(value);
    return grid.width > 0 && grid.values.size() == static_cast<std::size_t>(grid.width) * grid.height;
}

struct Source {
    const char* name;
    const char* srs;
    double left, bottom, cell;
    double unitsPerGdalUnit;  // our planimetric units per GDAL's coordinate unit
};

void writeAsciiGrid(const std::string& path, const Source& source, int width, int height)
{
    std::ofstream out(path);
    out.precision(17);
    out << "ncols " << width << "\nnrows " << height << "\nxllcorner " << source.left << "\nyllcorner "
        << source.bottom << "\ncellsize " << source.cell << "\nNODATA_value -32767\n";
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            out << (1500 + 17 * r - 5 * c + (r * c) % 7) << ' ';
        out << '\n';
    }
}

}  // namespace

TEST(DemGdal, FilesGdalWritesParseToWhatGdalReads)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const Source sources[] = {
        {"geographic", "EPSG:4326", -105.0, 38.0, 3.0 / 3600.0, 3600.0},
        {"UTM", "EPSG:26913", 500000.0, 4000000.0, 30.0, 1.0},
    };
    ImgoTest::ScratchDirectory scratch;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const int width = 23, height = 17;
        const std::string asc = scratch.file(std::string(source.name) + ".asc");
        const std::string dem = scratch.file(std::string(source.name) + ".dem");
        writeAsciiGrid(asc, source, width, height);
        const auto made = ImgoTest::runProgram({kTranslate, "-q", "-of", "USGSDEM", "-a_srs", source.srs, asc, dem}, {},
                                               scratch.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        GdalGrid gdal;
        ASSERT_TRUE(readWithGdal(dem, scratch, gdal));

        DEMDataSet dataSet(ImgoTest::pathSpecifier(dem));
        ASSERT_TRUE(dataSet.isValid());
        int cells = 0, profiles = 0;
        dataSet.getGridSize(cells, profiles);
        ASSERT_EQ(profiles, gdal.width);
        // GDAL snaps a projected grid's edges to whole cells, which can add a void row.
        ASSERT_GE(gdal.height, cells);
        ASSERT_LE(gdal.height, cells + 1);
        // Each elevation lands in the GDAL cell that holds its position (profiles run
        // south to north, GDAL's rows north to south), and every GDAL value is one of ours.
        const double scale = source.unitsPerGdalUnit;
        std::size_t ours = 0;
        for (int c = 0; c < profiles; ++c) {
            const DEMProfile* profile = dataSet.getProfile(c);
            ASSERT_NE(profile, nullptr);
            for (int i = 0; i < profile->numElevations(); ++i) {
                if (profile->isVoid(i))
                    continue;
                double x = 0, y = 0;
                profile->getPosition(i, x, y);
                const int column = static_cast<int>(std::floor((x / scale - gdal.geoTransform[0]) / gdal.geoTransform[1]));
                const int row = static_cast<int>(std::floor((y / scale - gdal.geoTransform[3]) / gdal.geoTransform[5]));
                ASSERT_TRUE(column >= 0 && column < gdal.width && row >= 0 && row < gdal.height) << c << " " << i;
                ASSERT_EQ(static_cast<double>(profile->getElevation(i)),
                          gdal.values[static_cast<std::size_t>(row) * gdal.width + column])
                    << "profile " << c << " elevation " << i;
                ++ours;
            }
        }
        std::size_t theirs = 0;
        for (double value : gdal.values)
            theirs += value != -32767.0 ? 1 : 0;
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours, static_cast<std::size_t>(width) * height);

        // The extent: our insertion point is the outer lower-left corner; GDAL's edges lie
        // within a cell of ours.
        std::unique_ptr<DemCorrelation> correlation(DemCorrelation::createCorrelation(dataSet));
        ASSERT_NE(correlation, nullptr);
        Imgo::Point3d insertion;
        correlation->getInsertionPoint(insertion);
        Imgo::Vector2d resolution;
        correlation->getResolution(resolution);
        const double cell = gdal.geoTransform[1];
        EXPECT_NEAR(resolution.x / scale, cell, 1e-9 * cell);
        EXPECT_NEAR(resolution.y / scale, -gdal.geoTransform[5], 1e-9 * cell);
        const double left = insertion.x / scale;
        const double bottom = insertion.y / scale;
        const double top = bottom + cells * resolution.y / scale;
        const double gdalBottom = gdal.geoTransform[3] + gdal.height * gdal.geoTransform[5];
        EXPECT_LT(std::fabs(left - gdal.geoTransform[0]), cell);
        EXPECT_LT(std::fabs(top - gdal.geoTransform[3]), cell);
        EXPECT_LT(std::fabs(bottom - gdalBottom), cell);
        // The source's own corner: the writer keeps it to the cell.
        EXPECT_NEAR(left, source.left, 1e-6 * cell);
        EXPECT_NEAR(bottom, source.bottom, 1e-6 * cell);

        // Our records of the same data set read in GDAL as GDAL's own do.
        const std::string ours_ = scratch.file(std::string(source.name) + "_ours.dem");
        ASSERT_TRUE(dataSet.save(ImgoTest::pathSpecifier(ours_)));
        GdalGrid again;
        ASSERT_TRUE(readWithGdal(ours_, scratch, again));
        EXPECT_EQ(again.width, gdal.width);
        EXPECT_EQ(again.height, gdal.height);
        EXPECT_EQ(again.values, gdal.values);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(again.geoTransform[i], gdal.geoTransform[i], 1e-9 * cell) << i;
    }
}
