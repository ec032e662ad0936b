// GeoTIFF geo-referencing: files written in the test with libgeotiff's own API, read
// back into correlations and orientations; correlations written and read again.
#include <gtest/gtest.h>

#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "codec/correlation.h"
#include "codec/data_stream.h"
#include "codec/external_correlation.h"
#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_property_set.h"
#include "codecs/tiff/tiff_writer.h"
#include "codecs/png_codec_test_support.h"
#include "codecs/png_test_support.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "support/imgo_test_support.h"
#include <filesystem>
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;

namespace {

// A description of a georeferenced TIFF for writeGeoTiff. An empty vector or citation means that
// tag or key is left out of the file, which is how the tests build files with a matrix but no tie
// point, or with keys alone. The default 100 x 50 size is relied on by the expected corners below.
struct Geo {
    std::uint32_t width = 100, length = 50;
    std::vector<double> scale;        // ModelPixelScale values
    std::vector<double> ties;         // ModelTiepoint values
    std::vector<double> matrix;       // ModelTransformation values
    std::vector<std::pair<geokey_t, int>> keys;  // SHORT keys
    std::string citation;
};

// A gray 8-bit file carrying the tags and keys of g.
bool writeGeoTiff(const std::string& path, const Geo& g)
{
    // The GeoTIFF tags have to be known to libtiff before the TIFFSetField calls for scale, tie
    // points and matrix, since libtiff refuses tags it has no field description for.
    geoTiffRegisterTags();
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, g.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, g.length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // One strip holds the whole image, so the scanlines below go into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, g.length);
    // These tags have a variable count, so the number of doubles is passed ahead of the pointer.
    // The size is written as given, which lets a test store a malformed pixel scale of two values.
    if (!g.scale.empty())
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, static_cast<int>(g.scale.size()), g.scale.data());
    if (!g.ties.empty())
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, static_cast<int>(g.ties.size()), g.ties.data());
    if (!g.matrix.empty())
        TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, static_cast<int>(g.matrix.size()), g.matrix.data());
    // Without keys or a citation no key directory is written at all, which gives the plain source
    // image for the gdal_translate test.
    if (!g.keys.empty() || !g.citation.empty()) {
        GTIF* gtif = GTIFNew(tif);
        if (gtif == nullptr) {
            XTIFFClose(tif);
            return false;
        }
        // For a single SHORT, GTIFKeySet takes the value itself in the variable arguments and not
        // a pointer. The citation below is ASCII, where count 0 lets the library measure the
        // terminated string.
        for (const auto& [key, value] : g.keys)
            GTIFKeySet(gtif, key, TYPE_SHORT, 1, value);
        if (!g.citation.empty())
            GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, g.citation.c_str());
        // GTIFKeySet only changes the key set in memory. GTIFWriteKeys moves it into the TIFF's
        // tags, so it must come before GTIFFree and before XTIFFClose writes the directory.
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
    }
    // One byte per pixel, so a row is exactly width bytes. The value 7 has no bearing on the
    // georeferencing.
    std::vector<unsigned char> row(g.width, 7);
    bool ok = true;
    // The loop stops at the first row that fails, and the file is still closed before the failure
    // is returned.
    for (std::uint32_t y = 0; y < g.length && ok; ++y)
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    XTIFFClose(tif);
    return ok;
}

// The base case that most tests copy and alter. Raster (0, 0) is tied to (500000, 4000000) at 10
// units a pixel, so the default image spans 1000 units across and 500 down and ends at (501000,
// 3999500). It names no linear unit, so a reader has to take the unit from system 26910.
Geo utm()
{
    Geo g;
    g.scale = {10, 10, 0};
    g.ties = {0, 0, 0, 500000, 4000000, 0};
    g.keys = {{GTModelTypeGeoKey, ModelTypeProjected}, {GTRasterTypeGeoKey, RasterPixelIsArea},
              {ProjectedCSTypeGeoKey, 26910}};
    return g;
}

// Shared steps for the tests: write puts a Geo into the session's directory, withFrame opens it
// through the codec, and correlationOf takes the correlation out of the frame.
class GeoTiffTest : public ::testing::Test {
protected:
    // Declared before the codec, so the session is set up first and torn down after the codec is
    // gone.
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};

    std::string write(const std::string& name, const Geo& g)
    {
        // The name becomes the file name, and a second write with the same name replaces the first
        // file. Tests that reopen a file by hand, such as utm.tif, depend on this naming.
        const std::string path = session.directory().file(name + ".tif");
        EXPECT_TRUE(writeGeoTiff(path, g)) << name;
        return path;
    }
    // Calls use with the frame-0 of the file.
    void withFrame(const std::string& path, const std::function<void(Imgo::ReadImageFileFrameInterface&)>& use)
    {
        // The assertions here return only from withFrame. After a failure the callback is not run
        // and the calling test goes on, so results filled in by the callback need a sensible
        // starting value.
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        ASSERT_TRUE(read);
        ASSERT_GE(read->numFrames(), 1);
        // The frame is declared after the file object, so it is destroyed first and does not
        // outlive the file it came from.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_TRUE(frame);
        use(*frame);
    }
    std::unique_ptr<GeoTiffCorrelation> correlationOf(const std::string& path)
    {
        // Stays null when the file can't be opened or the frame offers no correlation, so callers
        // check it before use. A correlation that is returned has outlived its frame and file, so
        // it must hold its own values by then.
        std::unique_ptr<GeoTiffCorrelation> result;
        withFrame(path, [&](Imgo::ReadImageFileFrameInterface& frame) {
            // getProperty hands over ownership, which passes through this pointer to the result.
            // The cast to GeoTiffCorrelation gives null for a correlation of another class.
            std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(
                frame.getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
            result.reset(dynamic_cast<GeoTiffCorrelation*>(p.release()));
        });
        return result;
    }
};

TEST_F(GeoTiffTest, ScaleAndTiePointPlaceTheImage)
{
    // With 50 rows of 10 units the lower edge is 4000000 - 500 = 3999500, and with 100 columns the
    // right edge is 500000 + 1000 = 501000. These are whole numbers a double holds exactly, so
    // plain equality is used.
    auto c = correlationOf(write("utm", utm()));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isValid());
    EXPECT_EQ(c->upperLeft(), Imgo::Point2d(500000.0, 4000000.0));
    EXPECT_EQ(c->lowerLeft(), Imgo::Point2d(500000.0, 3999500.0));
    EXPECT_EQ(c->lowerRight(), Imgo::Point2d(501000.0, 3999500.0));
    Imgo::Vector2d resolution;
    c->getResolution(resolution);
    EXPECT_EQ(resolution.x, 10.0);
    EXPECT_EQ(resolution.y, 10.0);
    // Starts at a wrong value, so a getRotation that leaves its argument untouched fails the
    // check.
    double rotation = 1;
    c->getRotation(rotation);
    EXPECT_EQ(rotation, 0.0);
    // The insertion point is the lower-left corner of the image, not the tied upper-left one.
    Imgo::Point3d insertion;
    c->getInsertionPoint(insertion);
    EXPECT_EQ(insertion, Imgo::Point3d(500000.0, 3999500.0, 0.0));
    int code = 0;
    c->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 26910);
    // The file has no unit key, so meters can only come from the coordinate system named by its
    // EPSG code.
    Imgo::FormatCodecCorrelation::Units units{};
    c->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    Imgo::FormatCodecGeoCorrelation::PixelType type{};
    c->getPixelType(type);
    EXPECT_EQ(type, Imgo::FormatCodecGeoCorrelation::PixelIsArea);
    Imgo::StringBuffer description;
    c->getCoordinateSystemDescription(description);
    EXPECT_NE(Imgo::toUtf8(description).find("UTM zone 10N"), std::string::npos) << Imgo::toUtf8(description);
    // clone answers a new object that the caller owns.
    std::unique_ptr<GeoTiffCorrelation> copy(c->clone());
    EXPECT_EQ(copy->upperLeft(), c->upperLeft());
    withFrame(session.directory().file("utm.tif"),
              [](Imgo::ReadImageFileFrameInterface& frame) { EXPECT_EQ(int(frame.dataOrientation()), 0); });
}

TEST_F(GeoTiffTest, PixelIsPointTiesTheCentreOfTheFirstPixel)
{
    // The same tie, scale or matrix read as area and as point: a point file's corners lie
    // half a pixel up and left of the tied centre (10 units a pixel).
    Geo tied = utm();
    // The matrix is stored row by row: x = 10 * column + 500000 and y = -10 * row + 4000000. It
    // places the image exactly as the tie point and scale do, so both forms share their expected
    // corners.
    Geo matrix = utm();
    matrix.scale.clear();
    matrix.ties.clear();
    matrix.matrix = {10, 0, 0, 500000, 0, -10, 0, 4000000, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        const char* name;
        Geo geo;
        int rasterType;
        Imgo::Point2d upperLeft;
    } kCases[] = {
        {"tie-area", tied, RasterPixelIsArea, {500000, 4000000}},
        {"tie-point", tied, RasterPixelIsPoint, {499995, 4000005}},
        {"matrix-area", matrix, RasterPixelIsArea, {500000, 4000000}},
        {"matrix-point", matrix, RasterPixelIsPoint, {499995, 4000005}},
    };
    // Each case is copied because its keys are replaced before writing. For a point file the
    // corner moves by 10 / 2 = 5 units, from (500000, 4000000) to (499995, 4000005), while the
    // extent of 1000 x 500 and the resolution stay the same.
    for (auto k : kCases) {
        SCOPED_TRACE(k.name);
        k.geo.keys = {{GTModelTypeGeoKey, ModelTypeProjected}, {GTRasterTypeGeoKey, k.rasterType},
                      {ProjectedCSTypeGeoKey, 26910}};
        auto c = correlationOf(write(k.name, k.geo));
        ASSERT_TRUE(c);
        EXPECT_NEAR(c->upperLeft().x, k.upperLeft.x, 1e-9);
        EXPECT_NEAR(c->upperLeft().y, k.upperLeft.y, 1e-9);
        EXPECT_NEAR(c->lowerRight().x, k.upperLeft.x + 1000, 1e-9);
        EXPECT_NEAR(c->lowerRight().y, k.upperLeft.y - 500, 1e-9);
        Imgo::Point3d insertion;
        // The lower-left corner shifts together with the upper-left one: a point file gives
        // 4000005 - 500 = 3999505 for y.
        c->getInsertionPoint(insertion);
        EXPECT_NEAR(insertion.x, k.upperLeft.x, 1e-9);
        EXPECT_NEAR(insertion.y, k.upperLeft.y - 500, 1e-9);
        Imgo::Vector2d resolution;
        c->getResolution(resolution);
        EXPECT_EQ(resolution.x, 10.0);
        EXPECT_EQ(resolution.y, 10.0);
    }
}

TEST_F(GeoTiffTest, NegativeScalesMirrorTheFrame)
{
    // In GeoTIFF a positive y scale means y falls from row to row, so the ordinary case is (10,
    // 10) with orientation 0. One negative scale changes the orientation, 2 for y and 1 for x, and
    // two negative scales give 0 again.
    const struct {
        double sx, sy;
        int orientation;
        bool yFlipped;
    } cases[] = {{10, -10, 2, true}, {-10, 10, 1, false}, {-10, -10, 0, true}};
    for (const auto& k : cases) {
        Geo g = utm();
        g.scale = {k.sx, k.sy, 0};
        // Both signs go into the file name, so the three cases get files of their own:
        // mirror10-10, mirror-1010 and mirror-10-10.
        const std::string path = write("mirror" + std::to_string(int(k.sx)) + std::to_string(int(k.sy)), g);
        withFrame(path, [&](Imgo::ReadImageFileFrameInterface& frame) {
            EXPECT_EQ(int(frame.dataOrientation()), k.orientation) << k.sx << " " << k.sy;
        });
        auto c = correlationOf(path);
        ASSERT_TRUE(c);
        Imgo::Point3d insertion;
        c->getInsertionPoint(insertion);
        // A negative y scale moves the insertion point from lowerLeft() to upperLeft(). A negative
        // x scale alone leaves it at lowerLeft().
        const Imgo::Point2d expected = k.yFlipped ? c->upperLeft() : c->lowerLeft();
        EXPECT_EQ(insertion, Imgo::Point3d(expected.x, expected.y, 0.0)) << k.sx << " " << k.sy;
        // The resolution is the size of the scale without its sign. The mirroring shows only in
        // the orientation and the insertion point.
        Imgo::Vector2d resolution;
        c->getResolution(resolution);
        EXPECT_EQ(resolution.x, 10.0);
        EXPECT_EQ(resolution.y, 10.0);
    }
}

TEST_F(GeoTiffTest, UnusableGeoReferencingGivesNoCorrelation)
{
    // The second tie agrees with the first at 10 units a pixel: raster (10, 10) lies at (500100,
    // 3999900). The file is still expected to give no correlation, so it is the count of ties that
    // rules it out, not a contradiction between them.
    Geo twoTies = utm();
    twoTies.ties = {0, 0, 0, 500000, 4000000, 0, 10, 10, 0, 500100, 3999900, 0};
    Geo geocentric = utm();
    geocentric.keys = {{GTModelTypeGeoKey, ModelTypeGeocentric}, {GeographicTypeGeoKey, 4326}};
    Geo twoScaleValues = utm();
    twoScaleValues.scale = {10, 10};
    // The keys name a coordinate system, but with no scale, tie or matrix nothing places the
    // raster in it.
    Geo keysOnly = utm();
    keysOnly.scale.clear();
    keysOnly.ties.clear();
    const std::pair<const char*, Geo> cases[] = {
        {"two-ties", twoTies}, {"geocentric", geocentric}, {"keys-only", keysOnly}};
    for (const auto& [name, g] : cases) {
        const std::string path = write(name, g);
        EXPECT_FALSE(correlationOf(path)) << name;
        // Without a correlation the frame still opens and reports the ordinary orientation.
        withFrame(path, [&](Imgo::ReadImageFileFrameInterface& frame) {
            EXPECT_EQ(int(frame.dataOrientation()), 0) << name;
        });
    }
    // A two-value pixel scale still counts as present but gives no values: the
    // resolution stays at its default.
    auto c = correlationOf(write("two-scale-values", twoScaleValues));
    ASSERT_TRUE(c);
    Imgo::Vector2d resolution;
    c->getResolution(resolution);
    // The scale tag holds 10, so 1.0 shows that its values were not used.
    EXPECT_EQ(resolution.x, 1.0);
}

TEST_F(GeoTiffTest, UnitsFromKeysOrTheSystemsOwnUnit)
{
    // The numbers are the Units enum: 4 is meters, 8 US survey feet, 25 degrees and 0 no unit. An
    // explicit unit key wins over the system's own, as 26910 with key 9003 gives feet. Without a
    // key a projected system supplies its unit, so 2227 gives 8, but the geographic 4326 stays at
    // 0 until the angular key is present.
    const struct {
        const char* name;
        std::vector<std::pair<geokey_t, int>> keys;
        int units;
        int epsg;
    } cases[] = {
        {"utm-no-unit", {{GTModelTypeGeoKey, ModelTypeProjected}, {ProjectedCSTypeGeoKey, 26910}}, 4, 26910},
        {"utm-us-feet",
         {{GTModelTypeGeoKey, ModelTypeProjected}, {ProjectedCSTypeGeoKey, 26910}, {ProjLinearUnitsGeoKey, 9003}},
         8, 26910},
        {"state-plane-feet", {{GTModelTypeGeoKey, ModelTypeProjected}, {ProjectedCSTypeGeoKey, 2227}}, 8, 2227},
        {"wgs84-no-unit", {{GTModelTypeGeoKey, ModelTypeGeographic}, {GeographicTypeGeoKey, 4326}}, 0, 4326},
        {"wgs84-degrees",
         {{GTModelTypeGeoKey, ModelTypeGeographic}, {GeographicTypeGeoKey, 4326}, {GeogAngularUnitsGeoKey, 9102}},
         25, 4326},
    };
    for (const auto& k : cases) {
        // Scale and tie point stay those of utm() even for the geographic cases. Only the unit and
        // the code are checked, so the coordinates don't have to make sense as degrees.
        Geo g = utm();
        g.keys = k.keys;
        auto c = correlationOf(write(k.name, g));
        ASSERT_TRUE(c) << k.name;
        Imgo::FormatCodecCorrelation::Units units{};
        c->getResolutionUnits(units);
        EXPECT_EQ(int(units), k.units) << k.name;
        int code = 0;
        c->getHorizontalEPSGCode(code);
        EXPECT_EQ(code, k.epsg) << k.name;
    }
}

TEST_F(GeoTiffTest, RotatedTransformationGivesRotationAndResolution)
{
    // 30 degrees, 2 x 3 units per pixel, raster (0, 0) at (1000, 2000), rows downward.
    const double r = M_PI / 6, rx = 2, ry = 3;
    Geo g;
    // The first column (cos r * 2, sin r * 2) is the step for one pixel along a row, and the
    // second (sin r * 3, -cos r * 3) the step for one row down. The resolutions are the lengths of
    // these columns, 2 and 3, and the rotation is the angle of the first. Different sizes for x
    // and y expose a reader that swaps them.
    g.matrix = {std::cos(r) * rx, std::sin(r) * ry, 0, 1000, std::sin(r) * rx, -std::cos(r) * ry, 0, 2000,
                0, 0, 1, 0, 0, 0, 0, 1};
    g.keys = {{GTModelTypeGeoKey, ModelTypeProjected}, {ProjectedCSTypeGeoKey, 32610}};
    auto c = correlationOf(write("rotated", g));
    ASSERT_TRUE(c);
    double rotation = 0;
    c->getRotation(rotation);
    EXPECT_NEAR(rotation, r, 1e-12);
    Imgo::Vector2d resolution;
    c->getResolution(resolution);
    EXPECT_NEAR(resolution.x, rx, 1e-12);
    EXPECT_NEAR(resolution.y, ry, 1e-12);
    withFrame(session.directory().file("rotated.tif"),
              [](Imgo::ReadImageFileFrameInterface& frame) { EXPECT_EQ(int(frame.dataOrientation()), 0); });
}

// Writes a 4 x rows gray file whose directory gets the correlation prepared by fill.
bool writeCorrelated(const std::string& path, std::uint32_t rows, const std::function<void(GeoTiffCorrelation&)>& fill)
{
    // The correlation is given only the TIFF handle, so the image size tags must be set before it
    // is built: the number of rows is needed to get from the lower-left insertion point to the
    // upper-left tie point.
    geoTiffRegisterTags();
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    GeoTiffCorrelation correlation(tif, true);
    EXPECT_TRUE(correlation.isValid()) << "a correlation for writing is offered valid";
    fill(correlation);
    // On this path write answers false when the tags and keys have been stored, the opposite of
    // TiffPrivateTag::write further down, which answers true. It runs before the first scanline
    // and before the close, which writes the directory.
    EXPECT_FALSE(correlation.write(tif));
    unsigned char row[4] = {};
    for (std::uint32_t y = 0; y < rows; ++y)
        TIFFWriteScanline(tif, row, y, 0);
    XTIFFClose(tif);
    return true;
}

// Reads a GeoTIFF tag of doubles, or an empty vector when the tag is absent, so a test can check
// that a tag was not written.
std::vector<double> doubles(TIFF* tif, std::uint32_t tag)
{
    std::uint16_t count = 0;
    double* values = nullptr;
    if (!TIFFGetField(tif, tag, &count, &values) || values == nullptr)
        return {};
    // The array belongs to libtiff and goes away with the handle, so the values are copied out.
    return std::vector<double>(values, values + count);
}

// Reads one SHORT key from an open file. A stored value is unsigned, so -1 can't be mistaken for
// one and means the key is absent.
int shortKey(TIFF* tif, geokey_t key)
{
    GTIF* gtif = GTIFNew(tif);
    geocode_t value = 0;
    const int found = gtif != nullptr ? GTIFKeyGet(gtif, key, &value, 0, 1) : 0;
    if (gtif != nullptr)
        GTIFFree(gtif);
    return found == 1 ? value : -1;
}

TEST_F(GeoTiffTest, WrittenCorrelationsStoreTiePointScaleOrMatrixAndKeys)
{
    using U = Imgo::FormatCodecCorrelation;
    const std::string plain = session.directory().file("written.tif");
    // The insertion point (100, 200) is the lower-left corner. Ten rows of 3 units put the upper
    // edge at 200 + 30 = 230, hence the tie from raster (0, 0) to (100, 230).
    ASSERT_TRUE(writeCorrelated(plain, 10, [](GeoTiffCorrelation& c) {
        c.setInsertionPoint(Imgo::Point3d(100.0, 200.0, 0.0));
        c.setResolution(Imgo::Vector2d(2.0, 3.0));
        c.setResolutionUnits(U::USSurveyFeet);
        c.setHorizontalEPSGCode(2227);
    }));
    {
        TIFF* tif = XTIFFOpen(plain.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(doubles(tif, TIFFTAG_GEOTIEPOINTS), (std::vector<double>{0, 0, 0, 100, 230, 0}));
        EXPECT_EQ(doubles(tif, TIFFTAG_GEOPIXELSCALE), (std::vector<double>{2, 3, 0}));
        EXPECT_TRUE(doubles(tif, TIFFTAG_GEOTRANSMATRIX).empty());
        EXPECT_EQ(shortKey(tif, ProjLinearUnitsGeoKey), 9003);
        EXPECT_EQ(shortKey(tif, ProjectedCSTypeGeoKey), 2227);
        EXPECT_EQ(shortKey(tif, GTModelTypeGeoKey), ModelTypeProjected);
        // The pixel type was not set, so this checks that area is the default.
        EXPECT_EQ(shortKey(tif, GTRasterTypeGeoKey), RasterPixelIsArea);
        XTIFFClose(tif);
    }
    // Read back through the codec, the same placement.
    auto back = correlationOf(plain);
    ASSERT_TRUE(back);
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    EXPECT_EQ(insertion, Imgo::Point3d(100.0, 200.0, 0.0));
    Imgo::FormatCodecCorrelation::Units units{};
    back->getResolutionUnits(units);
    EXPECT_EQ(units, U::USSurveyFeet);

    // Pixel-is-point ties the centre of the upper-left pixel, in a tie point or a matrix,
    // and reads back as the same outer corner.
    for (const double turn : {0.0, M_PI / 2}) {
        SCOPED_TRACE(turn);
        const std::string point = session.directory().file("written-point.tif");
        ASSERT_TRUE(writeCorrelated(point, 10, [turn](GeoTiffCorrelation& c) {
            c.setInsertionPoint(Imgo::Point3d(100.0, 200.0, 0.0));
            c.setResolution(Imgo::Vector2d(2.0, 3.0));
            c.setRotation(turn);
            c.setPixelType(Imgo::FormatCodecGeoCorrelation::PixelIsPoint);
        }));
        {
            TIFF* tif = XTIFFOpen(point.c_str(), "r");
            ASSERT_NE(tif, nullptr);
            EXPECT_EQ(shortKey(tif, GTRasterTypeGeoKey), RasterPixelIsPoint);
            if (turn == 0.0) {
                // The outer corner is (100, 230). The centre of its pixel lies half a column right
                // and half a row down: 100 + 2 / 2 = 101 and 230 - 3 / 2 = 228.5.
                EXPECT_EQ(doubles(tif, TIFFTAG_GEOTIEPOINTS), (std::vector<double>{0, 0, 0, 101, 228.5, 0}));
            } else {
                const std::vector<double> m = doubles(tif, TIFFTAG_GEOTRANSMATRIX);
                ASSERT_EQ(m.size(), 16u);
                // The upper-left corner is (70, 200); the first centre lies half a row and
                // half a column from it.
                EXPECT_NEAR(m[3], 71.5, 1e-12);
                EXPECT_NEAR(m[7], 201, 1e-12);
            }
            XTIFFClose(tif);
        }
        auto pointBack = correlationOf(point);
        ASSERT_TRUE(pointBack);
        Imgo::Point3d corner;
        // Reading has to undo the half pixel that writing added, so the original lower-left corner
        // comes back in both forms.
        pointBack->getInsertionPoint(corner);
        EXPECT_NEAR(corner.x, 100.0, 1e-9);
        EXPECT_NEAR(corner.y, 200.0, 1e-9);
        Imgo::FormatCodecGeoCorrelation::PixelType type{};
        pointBack->getPixelType(type);
        EXPECT_EQ(type, Imgo::FormatCodecGeoCorrelation::PixelIsPoint);
    }

    const std::string rotated = session.directory().file("written-rotated.tif");
    ASSERT_TRUE(writeCorrelated(rotated, 10, [](GeoTiffCorrelation& c) {
        c.setInsertionPoint(Imgo::Point3d(100.0, 200.0, 0.0));
        c.setResolution(Imgo::Vector2d(2.0, 3.0));
        c.setRotation(M_PI / 2);
        c.setResolutionUnits(U::Unitless);
    }));
    TIFF* tif = XTIFFOpen(rotated.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const std::vector<double> m = doubles(tif, TIFFTAG_GEOTRANSMATRIX);
    ASSERT_EQ(m.size(), 16u);
    // With a quarter turn x = 3 * row + 70 and y = 2 * column + 200. The offset 70 follows from
    // the insertion point: the lower-left corner is at row 10, so x there is 100 = 70 + 30.
    // Entries that should be zero are compared with a tolerance because the cosine of M_PI / 2 is
    // not exactly zero.
    EXPECT_NEAR(m[0], 0, 1e-12);
    EXPECT_NEAR(m[1], 3, 1e-12);
    EXPECT_NEAR(m[3], 70, 1e-12);
    EXPECT_NEAR(m[4], 2, 1e-12);
    EXPECT_NEAR(m[5], 0, 1e-12);
    EXPECT_NEAR(m[7], 200, 1e-12);
    // A rotation can't be expressed by a tie point and scale, so the matrix takes their place and
    // no tie point is written beside it.
    EXPECT_TRUE(doubles(tif, TIFFTAG_GEOTIEPOINTS).empty());
    // Unitless is stored as 32767, the GeoTIFF value for a user-defined unit, and the key is not
    // left out.
    EXPECT_EQ(shortKey(tif, ProjLinearUnitsGeoKey), 32767);
    // Raster (0, 10) maps back to the insertion point.
    GTIF* gtif = GTIFNew(tif);
    ASSERT_NE(gtif, nullptr);
    // GTIFImageToPCS converts in place: x and y go in as column and row and come out as
    // coordinates, 70 + 3 * 10 = 100 and 200.
    double x = 0, y = 10;
    ASSERT_TRUE(GTIFImageToPCS(gtif, &x, &y));
    EXPECT_NEAR(x, 100, 1e-9);
    EXPECT_NEAR(y, 200, 1e-9);
    GTIFFree(gtif);
    XTIFFClose(tif);
}

TEST_F(GeoTiffTest, WorldFileBesideATiffIsOfferedAfterTheEmbeddedCorrelation)
{
    const std::string path = write("beside", utm());
    // The world file's pixel size of 4 differs from the embedded 10, so the resolution tells which
    // source a correlation came from.
    std::ofstream(session.directory().file("beside.tfw"), std::ios::binary) << "4\n0\n0\n-4\n10\n20\n";
    withFrame(path, [](Imgo::ReadImageFileFrameInterface& frame) {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        // These pointers are borrowed from the property set and are not deleted here, so they are
        // used only while the set is in scope.
        std::vector<const Imgo::FormatCodecCorrelation*> correlations;
        for (set->start(); !set->endOfList(); set->step())
            if (const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty()))
                correlations.push_back(c);
        // The order matters as well as the count: the correlation in the file comes first and the
        // one from the world file second.
        ASSERT_EQ(correlations.size(), 2u);
        EXPECT_NE(dynamic_cast<const GeoTiffCorrelation*>(correlations[0]), nullptr);
        EXPECT_NE(dynamic_cast<const Imgo::FormatCodecExternalCorrelation*>(correlations[1]), nullptr);
        Imgo::Vector2d resolution;
        correlations[1]->getResolution(resolution);
        EXPECT_EQ(resolution.x, 4.0);
    });
    // A stream frame has no side files.
    SeekableMemoryStream stream(readFile(path));
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    ASSERT_TRUE(read);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    int count = 0;
    for (set->start(); !set->endOfList(); set->step())
        count += dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty()) != nullptr;
    EXPECT_EQ(count, 1);
}

// What gdalinfo -json reports of a file: the geotransform and the EPSG code.
bool gdalReport(const std::string& path, std::vector<double>& transform, int& epsg)
{
    // The report goes to a file beside the image because std::system gives back only an exit
    // status. A non-zero status, or a report without a geotransform, answers false.
    const std::string out = path + ".json";
    if (std::system(("gdalinfo -json '" + path + "' > '" + out + "' 2>/dev/null").c_str()) != 0)
        return false;
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = json.find("\"geoTransform\":[");
    if (at == std::string::npos)
        return false;
    transform.clear();
    // The searched text is 16 characters long, so this points just past the opening bracket.
    // strtod skips the white space before each number, and end + 1 steps over the comma after it.
    const char* p = json.c_str() + at + 16;
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        // The six values come in GDAL's order: origin x, x per column, x per row, origin y, y per
        // column, y per row. For an upright image the last one is negative.
        transform.push_back(std::strtod(p, &end));
        p = end + 1;
    }
    // The coordinate system's text sits inside a JSON string, so its quotes are escaped and the
    // backslashes are part of what is searched for. Units and datums can carry identifiers of
    // their own, which is why the last match is taken. No match gives 0.
    const std::string id = "ID[\\\"EPSG\\\",";
    const std::size_t last = json.rfind(id);  // the system's own identifier closes its text
    epsg = last == std::string::npos ? 0 : std::atoi(json.c_str() + last + id.size());
    return true;
}

TEST_F(GeoTiffTest, FilesOfAnIndependentWriterGiveWhatItsReaderReports)
{
    // Both tools are needed: one writes the files and the other reports on them. Without them the
    // test is skipped and does not fail.
    if (std::system("gdal_translate --version > /dev/null 2>&1") != 0 ||
        std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    // The source has no georeferencing, so everything read later was put there by gdal_translate.
    // Its 100 x 50 size sets the resolutions: the UTM point case covers 200 x 100 units and so has
    // 2 units a pixel, and the geographic one 0.5 / 100 = 0.005 degrees.
    Geo plain;
    plain.width = 100;
    plain.length = 50;
    const std::string source = write("plain", plain);
    const struct {
        const char* name;
        const char* srs;
        double ulx, uly, lrx, lry;
        bool point;
        int units;
    } cases[] = {
        {"gdal-utm", "EPSG:26910", 500000, 4000000, 501000, 3999500, false, 4},
        {"gdal-geographic", "EPSG:4326", -123.5, 49.25, -123.0, 49.0, false, 25},
        {"gdal-state-plane-point", "EPSG:2227", 6000000, 2100000, 6001000, 2099500, true, 8},
        {"gdal-utm-point", "EPSG:32633", 300000, 5000000, 300200, 4999900, true, 4},
    };
    for (const auto& k : cases) {
        const std::string path = session.directory().file(std::string(k.name) + ".tif");
        char command[1024];
        std::snprintf(command, sizeof command,
                      "gdal_translate -q -a_srs %s -a_ullr %.10g %.10g %.10g %.10g %s '%s' '%s' > /dev/null 2>&1",
                      k.srs, k.ulx, k.uly, k.lrx, k.lry, k.point ? "-mo AREA_OR_POINT=Point" : "", source.c_str(),
                      path.c_str());
        ASSERT_EQ(std::system(command), 0) << k.name;
        std::vector<double> gt;
        int epsg = 0;
        ASSERT_TRUE(gdalReport(path, gt, epsg)) << k.name;
        auto c = correlationOf(path);
        ASSERT_TRUE(c) << k.name;
        // A pixel-is-point file ties the centre of the first pixel; both readers give the
        // image's outer corner.
        const double ulx = gt[0], uly = gt[3];
        // The tolerance grows with the coordinates, since a double's absolute precision shrinks as
        // they get larger. For (500000, 4000000) it is 4.5e6 * 1e-9 = 0.0045 units, and it is
        // never below 1e-9.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(ulx) + std::fabs(uly));
        EXPECT_NEAR(c->upperLeft().x, ulx, tolerance) << k.name;
        EXPECT_NEAR(c->upperLeft().y, uly, tolerance) << k.name;
        Imgo::Vector2d resolution;
        c->getResolution(resolution);
        EXPECT_NEAR(resolution.x, gt[1], 1e-12) << k.name;
        // GDAL gives a negative y step for rows running downward, while the correlation's
        // resolution is positive.
        EXPECT_NEAR(resolution.y, -gt[5], 1e-12) << k.name;
        Imgo::Point3d insertion;
        c->getInsertionPoint(insertion);
        // Adding the negative step once per row gives the lower edge: 4000000 + 50 * -10 = 3999500
        // for the first case.
        EXPECT_NEAR(insertion.y, uly + plain.length * gt[5], tolerance) << k.name;
        int code = 0;
        c->getHorizontalEPSGCode(code);
        EXPECT_EQ(code, epsg) << k.name;
        Imgo::FormatCodecCorrelation::Units units{};
        c->getResolutionUnits(units);
        EXPECT_EQ(int(units), k.units) << k.name;
        Imgo::FormatCodecGeoCorrelation::PixelType type{};
        c->getPixelType(type);
        EXPECT_EQ(type, k.point ? Imgo::FormatCodecGeoCorrelation::PixelIsPoint
                                : Imgo::FormatCodecGeoCorrelation::PixelIsArea)
            << k.name;
    }
}

TEST_F(GeoTiffTest, EmbeddedCorrelationRecordIsFoundThroughItsDirectory)
{
    // d is the fourth double of the record. Types 18 and 14 give a correlation, another type does
    // not, and neither does a d of zero, which has no reciprocal to serve as a resolution.
    const struct {
        const char* name;
        std::uint16_t type;
        double d;
        bool expected;
    } cases[] = {{"oxt18", 18, 4.0, true}, {"oxt14", 14, 4.0, true}, {"oxt-other", 7, 4.0, false},
                 {"oxt-zero-density", 18, 0.0, false}};
    for (const auto& k : cases) {
        Layout l;
        l.extraTags = [](TIFF* tif, int) {
            // The tag has to hold the offset of a directory appended later, which isn't known yet.
            // A single Long fits inside the tag's own entry, so it can be replaced afterwards
            // without moving anything in the file.
            TiffPrivateTag tag(33535, TiffPrivateTag::Long);
            const std::uint32_t placeholder = 1;
            tag.setValue(&placeholder, 1);
            EXPECT_TRUE(tag.write(tif));
        };
        const std::string path = session.directory().file(std::string(k.name) + ".tif");
        ASSERT_TRUE(writeTiff(path, l, samples(l)));
        Bytes bytes = readFile(path);
        // The directory is appended at the end of the finished file, so its offset is the present
        // size and the existing offsets stay valid.
        const std::uint32_t directory = static_cast<std::uint32_t>(bytes.size());
        // Both helpers write the low byte first, matching a little-endian file.
        auto put16 = [&](std::uint16_t v) { bytes.push_back(v & 0xFF); bytes.push_back(v >> 8); };
        auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back((v >> (8 * i)) & 0xFF); };
        // Two entries of 12 bytes each follow: type, value kind, count and offset. The first one
        // must be passed over without following its offset, which lies far beyond the file.
        put16(2);
        put16(99);  // an entry of another kind first, pointing past the end
        put16(4);
        put32(1);
        put32(0xFFFFFF00u);
        // The record begins right after the 2-byte count and the 24 bytes of entries.
        const std::uint32_t record = directory + 2 + 24;
        put16(k.type);
        put16(7);
        put32(256);
        put32(record);
        // In a type 14 record the doubles start 8 bytes in, in type 18 at the very beginning.
        // Reading both at the same place would give a wrong insertion point.
        if (k.type == 14)
            bytes.insert(bytes.end(), 8, 0);
        for (const double v : {1000.0, 2000.0, 0.5, k.d}) {
            unsigned char b[8];
            std::memcpy(b, &v, 8);
            bytes.insert(bytes.end(), b, b + 8);
        }
        // The four doubles take 32 bytes, so zeros fill the record up to the 256 bytes its entry
        // declares. For type 14 the extra 8 bytes in front make the data slightly longer than
        // that.
        bytes.resize(bytes.size() + 256 - 32, 0);
        writeFile(path, bytes);
        ASSERT_TRUE(patchTag(path, 33535, directory));
        withFrame(path, [&](Imgo::ReadImageFileFrameInterface& frame) {
            std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(
                frame.getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
            // The cast is to the general correlation class because correlationOf would answer null
            // for one that isn't a GeoTiffCorrelation.
            auto* c = dynamic_cast<Imgo::FormatCodecCorrelation*>(p.get());
            ASSERT_EQ(c != nullptr, k.expected) << k.name;
            if (c == nullptr)
                return;
            Imgo::Point3d insertion;
            c->getInsertionPoint(insertion);
            EXPECT_EQ(insertion, Imgo::Point3d(1000.0, 2000.0, 0.0)) << k.name;
            Imgo::Vector2d scale, resolution;
            c->getScale(scale);
            c->getResolution(resolution);
            EXPECT_EQ(scale.x, 0.5);
            // The resolution is the reciprocal of the fourth double, 1 / 4 = 0.25, and is
            // independent of the scale of 0.5.
            EXPECT_EQ(resolution.x, 0.25);
            Imgo::FormatCodecCorrelation::Units units{};
            c->getResolutionUnits(units);
            EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Inches);
            EXPECT_FALSE(c->hasCoordinateSystemDescription());
        });
    }
}

TEST(GeoTiffUnitsTest, EpsgCodesAndUnitsConvertBothWays)
{
    using U = Imgo::FormatCodecCorrelation;
    // The two tables are not exact inverses. Codes 9002 and 9005 both become unit 7, which goes
    // back only to 9002. Codes without a unit here become 0, and unit 0 goes back to 32767, while
    // a unit with no code, such as 6, gives 0.
    const std::pair<int, int> toUnits[] = {{9001, 4}, {9002, 7}, {9005, 7}, {9003, 8}, {9101, 23},
                                           {9102, 25}, {9104, 24}, {9103, 0}, {9108, 0}, {0, 0}};
    for (const auto& [code, units] : toUnits)
        EXPECT_EQ(int(GeoTIFFUtils::epsgToUnits(code)), units) << code;
    const std::pair<int, int> toCodes[] = {{0, 32767}, {4, 9001}, {7, 9002}, {8, 9003},
                                           {23, 9101}, {24, 9104}, {25, 9102}, {6, 0}};
    for (const auto& [units, code] : toCodes)
        EXPECT_EQ(GeoTIFFUtils::unitsToEpsg(static_cast<U::Units>(units)), code) << units;
}

}  // namespace

namespace {

using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;

// A 4x6 gray frame written by our writer; configure runs before the pixels. Answers
// writeFrame's count.
int writeThroughOurWriter(const TiffFormatCodec& codec, const std::string& path, int rows, int columns,
                          const std::function<void(TiffWriteFileFrame&)>& configure)
{
    // The codec is borrowed for the life of the writer. A result of -1 means the file or frame
    // could not be set up, which callers tell apart from the count of 1 they expect.
    TiffWriteFile out(&codec);
    if (!out.setFileSpecifier(ImgoTest::pathSpecifier(path)))
        return -1;
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> base(out.newFrame());
    auto* frame = dynamic_cast<TiffWriteFileFrame*>(base.get());
    if (frame == nullptr)
        return -1;
    // Size and depth are set before configure runs, so properties handed over there meet a frame
    // whose number of rows is already known.
    frame->setDataModelType(Imgo::DataModelAttributes::Gray);
    frame->setDataSize(rows, columns);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    configure(*frame);
    std::vector<Bytes> pixels(static_cast<std::size_t>(rows), Bytes(static_cast<std::size_t>(columns), 9));
    // The iterator reads from pixels, which must stay in place until writeFrame returns.
    PngCodecTest::MemoryRowIterator iterator(pixels, columns, columns);
    return out.writeFrame(frame, &iterator);
}

// The values that must survive a copy from one file to another. Enums are kept as ints, so two
// placements can be compared and printed simply.
struct Placement {
    Imgo::Point3d insertion;
    Imgo::Vector2d resolution;
    double rotation = 0;
    int units = 0;
    int epsg = 0;
    int pixelType = 0;
};

Placement placementOf(const Imgo::FormatCodecGeoCorrelation& c)
{
    Placement p;
    c.getInsertionPoint(p.insertion);
    c.getResolution(p.resolution);
    c.getRotation(p.rotation);
    Imgo::FormatCodecCorrelation::Units units{};
    c.getResolutionUnits(units);
    p.units = units;
    c.getHorizontalEPSGCode(p.epsg);
    Imgo::FormatCodecGeoCorrelation::PixelType type{};
    c.getPixelType(type);
    p.pixelType = type;
    return p;
}

void expectSamePlacement(const Placement& a, const Placement& b, const std::string& name)
{
    // Insertion points get a tolerance relative to their size, as projected coordinates run into
    // the millions. Resolution and rotation are small numbers and use a fixed one.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(a.insertion.x) + std::fabs(a.insertion.y));
    EXPECT_NEAR(a.insertion.x, b.insertion.x, tolerance) << name;
    EXPECT_NEAR(a.insertion.y, b.insertion.y, tolerance) << name;
    EXPECT_NEAR(a.resolution.x, b.resolution.x, 1e-12) << name;
    EXPECT_NEAR(a.resolution.y, b.resolution.y, 1e-12) << name;
    EXPECT_NEAR(a.rotation, b.rotation, 1e-12) << name;
    EXPECT_EQ(a.units, b.units) << name;
    EXPECT_EQ(a.epsg, b.epsg) << name;
    EXPECT_EQ(a.pixelType, b.pixelType) << name;
}

bool haveGdalinfo()
{
    return std::system("gdalinfo --version > /dev/null 2>&1") == 0;
}

}  // namespace

TEST_F(GeoTiffTest, AGeoTiffReadByOurReaderIsWrittenByOurWriterWithTheSamePlacement)
{
    // The pixels are 0.25 degrees wide and 0.5 high, so exchanged axes would show. The angular
    // unit key is needed for the unit to be read as degrees.
    Geo geographic;
    geographic.scale = {0.25, 0.5, 0};
    geographic.ties = {0, 0, 0, -123.5, 49.25, 0};
    geographic.keys = {{GTModelTypeGeoKey, ModelTypeGeographic}, {GTRasterTypeGeoKey, RasterPixelIsArea},
                       {GeographicTypeGeoKey, 4326}, {GeogAngularUnitsGeoKey, 9102}};
    Geo feet = utm();
    // The key names 9002, not the US survey foot that system 2227 uses itself, so a copy that
    // dropped the unit key would come back with another unit. The point raster type also exercises
    // the half-pixel shift in both directions.
    feet.keys = {{GTModelTypeGeoKey, ModelTypeProjected}, {GTRasterTypeGeoKey, RasterPixelIsPoint},
                 {ProjectedCSTypeGeoKey, 2227}, {ProjLinearUnitsGeoKey, 9002}};
    Geo rotated = utm();
    rotated.scale.clear();
    rotated.ties.clear();
    // 30 degrees counter-clockwise, 10 units a pixel, upper left at (500000, 4000000).
    const double c = 10 * std::cos(M_PI / 6), s = 10 * std::sin(M_PI / 6);
    // x = c * column + s * row + 500000 and y = s * column - c * row + 4000000, with c about 8.66
    // and s = 5. The lower-left corner, at row 50, is therefore about (500250, 3999566.99), and
    // that is the insertion point the copy has to reproduce.
    rotated.matrix = {c, s, 0, 500000, s, -c, 0, 4000000, 0, 0, 0, 0, 0, 0, 0, 1};
    const struct {
        const char* name;
        Geo geo;
    } kCases[] = {{"utm", utm()}, {"geographic", geographic}, {"feet-point", feet}, {"rotated", rotated}};
    for (const auto& k : kCases) {
        const std::string source = write(std::string("source-") + k.name, k.geo);
        auto read = correlationOf(source);
        ASSERT_TRUE(read) << k.name;
        const std::string copy = session.directory().file(std::string("copy-") + k.name + ".tif");
        ASSERT_EQ(writeThroughOurWriter(codec, copy, int(k.geo.length), int(k.geo.width),
                                        [&](TiffWriteFileFrame& frame) {
                                            // The correlation read from the source is passed on as
                                            // it is. read stays alive until after the copy is
                                            // written, and setProperty answers whether the frame
                                            // took it.
                                            EXPECT_TRUE(frame.setProperty(read.get())) << k.name;
                                        }),
                  1)
            << k.name;
        // The placement went into the TIFF itself, so no world file may appear beside it.
        EXPECT_FALSE(std::filesystem::exists(session.directory().file(std::string("copy-") + k.name + ".tfw")));
        auto back = correlationOf(copy);
        ASSERT_TRUE(back) << k.name;
        expectSamePlacement(placementOf(*read), placementOf(*back), k.name);
        // The upper-left corner is compared as well because it depends on insertion point,
        // rotation, resolution and number of rows together.
        EXPECT_NEAR(back->upperLeft().x, read->upperLeft().x, 1e-6) << k.name;
        EXPECT_NEAR(back->upperLeft().y, read->upperLeft().y, 1e-6) << k.name;

        // An independent reader sees the same geotransform and system in both files.
        if (!haveGdalinfo())
            continue;
        std::vector<double> sourceTransform, copyTransform;
        int sourceEpsg = 0, copyEpsg = 0;
        ASSERT_TRUE(gdalReport(source, sourceTransform, sourceEpsg)) << k.name;
        ASSERT_TRUE(gdalReport(copy, copyTransform, copyEpsg)) << k.name;
        // GDAL's report is decimal text, so the coefficients are compared with a looser relative
        // tolerance of 1e-6.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(copyTransform[i], sourceTransform[i], 1e-6 * std::max(1.0, std::fabs(sourceTransform[i])))
                << k.name << " coefficient " << i;
        EXPECT_EQ(copyEpsg, sourceEpsg) << k.name;
    }
}

TEST_F(GeoTiffTest, TheWriteFrameOffersAGeoTiffCorrelationAndTakesOnlyGeoTiffUnits)
{
    // A plain geo-correlation of another source, filled by the caller.
    class ForeignGeo : public Imgo::FormatCodecGeoCorrelation {
    };
    // Only meters, feet and degrees are accepted from a correlation of another class. US survey
    // feet are refused here although a GeoTiffCorrelation filled directly can store them, as the
    // written-correlation test shows.
    const struct {
        Imgo::FormatCodecCorrelation::Units units;
        bool taken;
    } kUnits[] = {{Imgo::FormatCodecCorrelation::Meters, true},   {Imgo::FormatCodecCorrelation::Feet, true},
                  {Imgo::FormatCodecCorrelation::Degrees, true},  {Imgo::FormatCodecCorrelation::Radians, false},
                  {Imgo::FormatCodecCorrelation::Unitless, false}, {Imgo::FormatCodecCorrelation::USSurveyFeet, false}};
    for (const auto& k : kUnits) {
        const std::string path = session.directory().file("offered-" + std::to_string(int(k.units)) + ".tif");
        bool taken = false;
        ASSERT_EQ(writeThroughOurWriter(codec, path, 10, 4,
                                        [&](TiffWriteFileFrame& frame) {
                                            // The frame hands out a correlation of its own type
                                            // for the caller to fill, and the caller owns it. This
                                            // one is only checked and then dropped.
                                            std::unique_ptr<Imgo::FormatCodecPropertyInterface> offered(
                                                frame.getProperty(Id::Correlation));
                                            EXPECT_NE(dynamic_cast<GeoTiffCorrelation*>(offered.get()), nullptr);
                                            // This object is destroyed when the callback returns,
                                            // before the pixels are written, so setProperty must
                                            // have taken over its values by then.
                                            ForeignGeo geo;
                                            geo.setInsertionPoint(Imgo::Point3d(100, 200, 0));
                                            geo.setResolution(Imgo::Vector2d{2, 3});
                                            geo.setResolutionUnits(k.units);
                                            // Degrees go with a geographic system and the other
                                            // units with a projected one, so an unfitting code
                                            // isn't the reason for a refusal.
                                            geo.setHorizontalEPSGCode(k.units == Imgo::FormatCodecCorrelation::Degrees
                                                                          ? 4326
                                                                          : 26910);
                                            taken = frame.setProperty(&geo);
                                        }),
                  1);
        EXPECT_EQ(taken, k.taken) << int(k.units);
        auto back = correlationOf(path);
        // A refused correlation does not stop the image from being written. The file simply reads
        // back without a placement.
        EXPECT_EQ(back != nullptr, k.taken) << int(k.units);
        if (!back)
            continue;
        Placement p = placementOf(*back);
        EXPECT_NEAR(p.insertion.x, 100, 1e-9);
        EXPECT_NEAR(p.insertion.y, 200, 1e-9);
        EXPECT_NEAR(p.resolution.x, 2, 1e-12);
        EXPECT_NEAR(p.resolution.y, 3, 1e-12);
        EXPECT_EQ(p.units, int(k.units));
    }
}

TEST_F(GeoTiffTest, APngWithAWorldFileBecomesATiffWithAWorldFileThroughTheDescriptors)
{
    // The read descriptor is given only a path, so the PNG codec is registered with the session
    // for it to be found. The TIFF codec is handed straight to the write descriptor.
    PngFormatCodec pngCodec;
    ASSERT_TRUE(session->registerFormatCodec(&pngCodec));
    const std::string png = session.directory().file("map.png");
    PngTest::writeFile(png, PngTest::encode(PngTest::makeImage(6, 4, 8, 0)));
    // World file lines are x scale, two rotation terms, y scale, then x and y of the centre of the
    // upper-left pixel.
    std::ofstream(session.directory().file("map.pgw"), std::ios::binary) << "4\n0\n0\n-4\n10.5\n20.5\n";
    const std::string tif = session.directory().file("map.tif");
    // Library exceptions are caught and reported as a test failure with their message. An ASSERT
    // inside the lambda leaves only the lambda.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor in(ImgoTest::pathSpecifier(png));
        Imgo::FileWriteDescriptor out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(ImgoTest::pathSpecifier(tif)));
        Imgo::Size size;
        in.getDataSize(size);
        // The frame must exist before it can take properties, and the properties go in before the
        // pixels. closeFile finishes the output, so that the checks below find complete files.
        out.createImageFrame(in.dataModel(), size);
        ASSERT_TRUE(out.setProperties(&in));
        ASSERT_EQ(out.writeImageFrame(in.read()), 1);  // the TIFF writer counts the frames written
        out.closeFile();
    });
    ASSERT_FALSE(caught.thrown) << caught.message << " " << caught.className;
    // A world file stays a world file, beside the new image; its source is untouched.
    std::ifstream world(session.directory().file("map.tfw"));
    ASSERT_TRUE(world);
    std::vector<double> values;
    for (double v = 0; world >> v;)
        values.push_back(v);
    const std::vector<double> expected = {4, 0, 0, -4, 10.5, 20.5};
    ASSERT_EQ(values.size(), expected.size());
    // The numbers pass through insertion point and resolution on the way and are written out again
    // as text, so they are compared as values and not as text.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
    EXPECT_EQ(readFile(session.directory().file("map.pgw")).size(), std::string("4\n0\n0\n-4\n10.5\n20.5\n").size());
    TIFF* t = XTIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // The placement is kept in one place only: with a world file beside it, the TIFF carries no
    // tie points.
    EXPECT_TRUE(doubles(t, TIFFTAG_GEOTIEPOINTS).empty());
    XTIFFClose(t);
    if (!haveGdalinfo())
        return;
    std::vector<double> transform;
    int epsg = -1;
    ASSERT_TRUE(gdalReport(tif, transform, epsg));
    // The corner GDAL reports is half a pixel out from the world file's centre: 10.5 - 4 / 2 = 8.5
    // and 20.5 + 4 / 2 = 22.5.
    const std::vector<double> gdal = {8.5, 4, 0, 22.5, 0, -4};  // world files place pixel centres
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(transform[i], gdal[i], 1e-9) << i;
}
