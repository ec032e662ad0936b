// NITF geo-referencing on files written by the tests: IGEOLO corners of every ICORDS,
// the RPC00B model (populated, empty, degenerate, short), and the MGRS conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "codec/correlation_cs_info.h"
#include "codecs/nitf/nitf_correlation.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "nitf_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::File;
using NitfTest::Image;
using NitfTest::Rpc;

// Writes one-image NITF files with chosen corners, RPC coefficients or damage, opens them as data
// sets and checks the correlations made from them. Two routes are compared: createCorrelation()
// works from the IGEOLO corners, createCorrelationRPC00B() from the rational polynomial model, and
// either gives null when it has nothing to place. The fixture's helpers build the image, open it
// and compare the resulting point. The MGRS tests at the end need no file and call the conversion
// functions directly.
class NitfCorrelationTest : public ::testing::Test {
protected:
    std::unique_ptr<NITFDataSet> open(const Image& image)
    {
        File f;
        f.images.push_back(image);
        const std::string bytes = f.bytes();
        const std::string path = session_.directory().file("c" + std::to_string(count_++) + ".ntf");
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        auto set = std::make_unique<NITFDataSet>(ImgoTest::pathSpecifier(path));
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can be used just in a
        // function returning void.
        EXPECT_EQ(set->numFrames(), 1);
        return set;
    }

    static Image cornered(char icords, const std::string& igeolo)
    {
        Image image;
        NitfTest::setCorners(image, icords, igeolo);
        return image;
    }

    // An affine model: sample = 100 + 50 x + 5 y, line = 80 - 4 x - 40 y (normalised ground
    // x, y), denominators 1; rows of the image 20, so the solved pixel is (0.5, 18.5).
    static Rpc affine()
    {
        Rpc rpc;
        rpc.longOff = -79.0;
        rpc.latOff = 35.5;
        rpc.longScale = 0.25;
        rpc.latScale = 0.125;
        rpc.heightOff = 120;
        rpc.sampNum[0] = 100;
        rpc.sampNum[1] = 50;
        rpc.sampNum[2] = 5;
        rpc.lineNum[0] = 80;
        rpc.lineNum[1] = -4;
        rpc.lineNum[2] = -40;
        // A constant denominator of 1 leaves the numerators as they are, which makes the model
        // linear and lets a test invert it by hand.
        rpc.sampDen[0] = rpc.lineDen[0] = 1;
        return rpc;
    }

    // A blank icords means no corners, so the model is the image's one source of position. Passing
    // a letter adds corners beside it, for the tests where both are present.
    static Image withRpc(const Rpc& rpc, char icords = ' ', const std::string& igeolo = "")
    {
        Image image;
        image.rows = 20;
        // The block height follows the row count, so one block still spans the image from top to
        // bottom.
        image.nppbv = 20;
        image.udid = NitfTest::tre("RPC00B", rpc.data());
        if (icords != ' ')
            NitfTest::setCorners(image, icords, igeolo);
        return image;
    }

    static void expectPoint(const NITFCorrelation& c, double x, double y, double tolerance = 1e-9)
    {
        Imgo::Point3d p;
        c.getInsertionPoint(p);
        EXPECT_NEAR(p.x, x, tolerance);
        EXPECT_NEAR(p.y, y, tolerance);
    }

    // IGEOLO's lower-left corner names the centre of the lower-left pixel: the insertion
    // point (the image's outer corner) lies half a pixel left of and below it.
    static void expectLowerLeftCentre(const NITFCorrelation& c, double x, double y, double tolerance = 1e-9)
    {
        // Goes from the outer corner back to the pixel centre by adding half a pixel along the
        // turned axes. With 50 m pixels and a turn of atan(4/3), cosine 0.6 and sine 0.8, the step
        // is 0.5 * (30 - 40) = -5 in x and 0.5 * (40 + 30) = 35 in y.
        Imgo::Point3d p;
        c.getInsertionPoint(p);
        Imgo::Vector2d size;
        c.getResolution(size);
        double r = 0;
        c.getRotation(r);
        EXPECT_NEAR(p.x + 0.5 * (size.x * std::cos(r) - size.y * std::sin(r)), x, tolerance);
        EXPECT_NEAR(p.y + 0.5 * (size.x * std::sin(r) + size.y * std::cos(r)), y, tolerance);
    }

    static int epsgOf(const NITFCorrelation& c)
    {
        // Starts at 0, so a call that writes nothing reads as having no code.
        int code = 0;
        c.getHorizontalEPSGCode(code);
        return code;
    }

    ImgoTest::ScopedSession session_;
    NitfTest::ResourceTexts texts_;
    int count_ = 0;
};

// A UTM corner: zone, easting, northing.
std::string utm(int zone, long long easting, long long northing)
{
    // Gives the 15 characters of one IGEOLO corner: zone 18, easting 400000 and northing 4200000
    // become "184000004200000".
    return NitfTest::digits(zone, 2) + NitfTest::digits(easting, 6) + NitfTest::digits(northing, 7);
}

// UL, UR, LR, LL of a UTM image whose top and bottom northings are given.
std::string utmCorners(int zone, long long top, long long bottom)
{
    // IGEOLO runs clockwise from the upper left, so the bottom northing appears in the third and
    // fourth corners and the fourth is the one that places the image.
    return utm(zone, 400000, top) + utm(zone, 500000, top) + utm(zone, 500000, bottom) + utm(zone, 400000, bottom);
}

// Four corners UL, UR, LR, LL; only the last one places the image.
const std::string kGeographic = "360000N0800000W360000N0780000W354510N0780000W354510N0790000W";

TEST_F(NitfCorrelationTest, DegreesMinutesSecondsGiveTheLowerLeftCorner)
{
    const auto set = open(cornered('G', kGeographic));
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    // The corner text 354510N 0790000W is 35 degrees 45 minutes 10 seconds north and 79 degrees
    // west. x holds longitude and y latitude, the reverse of their order in the text.
    expectLowerLeftCentre(*c, -79.0, 35.0 + 45.0 / 60.0 + 10.0 / 3600.0);
    Imgo::FormatCodecCorrelation::Units units{};
    c->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Degrees);
    EXPECT_EQ(epsgOf(*c), 4326);
    EXPECT_EQ(c->getNITFPropertyId(), NITFProperty::CorrelationId);
    EXPECT_TRUE(c->isValid());
    EXPECT_TRUE(c->hasCoordinateSystemDescription());
    Imgo::StringBuffer description;
    c->getCoordinateSystemDescription(description);
    EXPECT_FALSE(ImgoTest::text(description).empty());
    Imgo::Size size;
    c->getImageSize(size);
    // 6 columns by 4 rows is the size of a default test image; the pixel sizes expected further
    // down depend on it.
    EXPECT_EQ(size.width, 6);
    EXPECT_EQ(size.height, 4);
    // No RPC00B: no second correlation.
    EXPECT_EQ(NITFCorrelation::createCorrelationRPC00B(*set, 0), nullptr);
    // The clone must carry the position and also the property identifier, which tells a corner
    // correlation from an RPC one.
    const std::unique_ptr<NITFCorrelation> copy(c->clone());
    expectLowerLeftCentre(*copy, -79.0, 35.0 + 45.0 / 60.0 + 10.0 / 3600.0);
    EXPECT_EQ(copy->getNITFPropertyId(), NITFProperty::CorrelationId);
}

TEST_F(NitfCorrelationTest, SouthAndWestLettersInEitherCaseNegate)
{
    const auto set = open(cornered('G', std::string(45, '0') + "123000s0451500w"));
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    // 12 degrees 30 minutes south is -12.5 and 45 degrees 15 minutes west is -45.25.
    expectPoint(*c, -45.25, -12.5);
}

TEST_F(NitfCorrelationTest, GeocentricLatitudeBecomesGeodetic)
{
    const auto set = open(cornered('C', kGeographic));
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    const double pi = std::acos(-1.0);
    const double geocentric = 35.0 + 45.0 / 60.0 + 10.0 / 3600.0;
    // The tangent of the geodetic latitude is that of the geocentric latitude times the squared
    // ratio of the ellipsoid's axes.
    const double geodetic = std::atan(std::tan(geocentric * pi / 180.0) * 1.0067394967565868) * 180.0 / pi;
    expectLowerLeftCentre(*c, -79.0, geodetic, 1e-12);
    // At this latitude the two differ by about 0.18 degrees, so a conversion that did nothing
    // would fail here.
    EXPECT_GT(geodetic, geocentric + 0.1);
    EXPECT_EQ(epsgOf(*c), 4326);
}

TEST_F(NitfCorrelationTest, DecimalDegrees)
{
    // A decimal corner is seven characters of latitude followed by eight of longitude. The other
    // three corners are left blank, and the last one still places the image.
    const auto set = open(cornered('D', std::string(45, ' ') + "-33.125+151.250"));
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    expectPoint(*c, 151.25, -33.125);
    EXPECT_EQ(epsgOf(*c), 4326);
}

// The expected code is 32600 plus the zone in the north and 32700 plus the zone in the south: zone
// 18 gives 32618 or 32718. For N the hemisphere depends on how far the lower-left northing lies
// above the smallest one: 9900000 - 100000 = 9800000 exceeds the limit and means south, 5100000 -
// 100000 = 5000000 just meets it and stays north.
TEST_F(NitfCorrelationTest, UtmZonesAndHemispheres)
{
    struct Case {
        char icords;
        std::string igeolo;
        double easting, northing;
        int epsg;
    };
    // Corners zz eeeeee nnnnnnn.
    const Case cases[] = {
        // N: all corners north of the equator.
        {'N', utmCorners(18, 4300000, 4200000), 400000, 4200000, 32618},
        // N: the lower-left corner 5,000,000 above the smallest northing: the image spans
        // the equator from the south.
        {'N', utmCorners(18, 100000, 9900000), 400000, 9900000, 32718},
        // N: exactly 5,000,000 above is still north.
        {'N', utmCorners(18, 100000, 5100000), 400000, 5100000, 32618},
        {'S', utmCorners(56, 6300000, 6200000), 400000, 6200000, 32756},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.igeolo);
        const auto set = open(cornered(k.icords, k.igeolo));
        const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
        ASSERT_NE(c, nullptr);
        expectLowerLeftCentre(*c, k.easting, k.northing);
        EXPECT_EQ(epsgOf(*c), k.epsg);
        Imgo::FormatCodecCorrelation::Units units{};
        c->getResolutionUnits(units);
        EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    }
}

TEST_F(NitfCorrelationTest, MgrsCorners)
{
    const auto set = open(cornered('U', std::string(45, ' ') + "56HLH3436951648"));
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    // Square LH of zone 56 starts at 300000 east, 6200000 north; the ten digits add 34369 and
    // 51648. Band H lies south of the equator, hence the 327xx code.
    expectPoint(*c, 334369, 6251648);
    EXPECT_EQ(epsgOf(*c), 32756);
    EXPECT_TRUE(c->isValid());

    // Corners that do not convert still give a correlation, marked not valid.
    for (const std::string corner : {"  ZAA1234512345", "32XNA1234512345", "18IUJ2337106519"}) {
        SCOPED_TRACE(corner);
        const auto bad = open(cornered('U', std::string(45, ' ') + corner));
        const std::unique_ptr<NITFCorrelation> failed(NITFCorrelation::createCorrelation(*bad, 0));
        // Unlike an image without corners, which gives null, a corner that is there but cannot be
        // converted gives an object. Callers have to ask isValid() before they use the position.
        ASSERT_NE(failed, nullptr);
        EXPECT_FALSE(failed->isValid());
        EXPECT_EQ(epsgOf(*failed), 0);
    }
}

TEST_F(NitfCorrelationTest, CornersGiveThePixelSizeAndTheTurnOfTheRows)
{
    // 6 x 4 pixels whose corner centres lie 5 pixel steps across and 3 up apart.
    const auto utm = [](long long e, long long n) {
        // Zone 18 is fixed in the format, and the zero padding keeps each corner at 15 characters,
        // so the buffer of 32 has room to spare.
        char text[32];
        std::snprintf(text, sizeof text, "18%06lld%07lld", e, n);
        return std::string(text);
    };
    struct Case {
        const char* name;
        char icords;
        std::string igeolo;
        double across, up, rotation;  // resolution 1 x 1 and rotation 0 when unset
    };
    // Steps of (30, 40) m across and (-40, 30) m up: 50 m pixels turned by atan(4/3).
    const long long e = 400000, n = 4200000;
    // Five steps across are (150, 200) and three steps up are (-120, 90). Their lengths, 250 / 5
    // and 150 / 3, both give 50 m pixels.
    const std::string turned = utm(e - 120, n + 90) + utm(e - 120 + 150, n + 90 + 200) + utm(e + 150, n + 200) +
                               utm(e, n);
    // North up: 500 / 5 and 300 / 3 give 100. Across the antimeridian, 179.900 to -179.850 must
    // count as 0.25 degrees, giving 0.05 a pixel and not a span of nearly 360. Coinciding corners
    // have no length to divide, and eastings from two zones cannot be subtracted, so both rows
    // fall back to the defaults.
    const Case cases[] = {
        {"north up", 'N', utm(e, n + 300) + utm(e + 500, n + 300) + utm(e + 500, n) + utm(e, n), 100, 100, 0},
        {"turned", 'N', turned, 50, 50, std::atan2(40.0, 30.0)},
        {"degrees across the antimeridian", 'D', "+10.000+179.900+10.000-179.850+09.970-179.850+09.970+179.900",
         0.05, 0.01, 0},
        {"one point", 'N', utm(e, n) + utm(e, n) + utm(e, n) + utm(e, n), 1, 1, 0},
        {"MGRS corners in two zones", 'U', "18TWL8040000000" "19TCF1960000000" "19TCF1960000000" "18TWL8040000000",
         1, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto set = open(cornered(k.icords, k.igeolo));
        const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
        ASSERT_NE(c, nullptr);
        Imgo::Vector2d resolution;
        double rotation = 0;
        c->getResolution(resolution);
        c->getRotation(rotation);
        EXPECT_NEAR(resolution.x, k.across, 1e-9);
        EXPECT_NEAR(resolution.y, k.up, 1e-9);
        EXPECT_NEAR(rotation, k.rotation, 1e-12);
    }
}

// Multiplies out the half-pixel shift for known pixels. Turned 50 m pixels put the point at e + 5,
// n - 35: with rotated rows the outer corner can lie to the right of the centre.
TEST_F(NitfCorrelationTest, TheInsertionPointIsTheOuterCornerOfTheLowerLeftPixel)
{
    // 6 x 4 pixels; the lower-left centre at (400000, 4200000).
    const auto utm = [](long long e, long long n) {
        char text[32];
        std::snprintf(text, sizeof text, "18%06lld%07lld", e, n);
        return std::string(text);
    };
    const long long e = 400000, n = 4200000;
    const struct {
        const char* name;
        std::string igeolo;
        double x, y;
    } kCases[] = {
        // 100 m pixels: half a pixel left and down.
        {"north up", utm(e, n + 300) + utm(e + 500, n + 300) + utm(e + 500, n) + utm(e, n), e - 50.0, n - 50.0},
        // 50 m pixels turned by atan(4/3): across (30, 40), up (-40, 30) a pixel.
        {"turned", utm(e - 120, n + 90) + utm(e - 120 + 150, n + 90 + 200) + utm(e + 150, n + 200) + utm(e, n),
         e - 0.5 * (30 - 40), n - 0.5 * (40 + 30)},
        // Corners that give no pixel size leave the point where IGEOLO puts it.
        {"one point", utm(e, n) + utm(e, n) + utm(e, n) + utm(e, n), double(e), double(n)},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const auto set = open(cornered('N', k.igeolo));
        const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
        ASSERT_NE(c, nullptr);
        expectPoint(*c, k.x, k.y);
    }
}

TEST_F(NitfCorrelationTest, MagnificationGivesTheScale)
{
    // A plain number is a magnification and is inverted, 2.0 giving 0.5; a leading slash already
    // marks a reduction, so /2.0 gives 2.0. Zero cannot be inverted and counts as 1.
    for (const auto& [imag, scale] : {std::pair<std::string, double>{"2.0 ", 0.5}, {"/2.0", 2.0}, {"0.0 ", 1.0}}) {
        SCOPED_TRACE(imag);
        Image image = cornered('G', kGeographic);
        image.imag = imag;
        const auto set = open(image);
        const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
        ASSERT_NE(c, nullptr);
        Imgo::Vector2d s;
        c->getScale(s);
        EXPECT_DOUBLE_EQ(s.x, scale);
        EXPECT_DOUBLE_EQ(s.y, scale);
    }
}

TEST_F(NitfCorrelationTest, NoCornersNoCorrelation)
{
    const auto set = open(Image{});
    EXPECT_EQ(NITFCorrelation::createCorrelation(*set, 0), nullptr);
    // Index 1 is past the single frame of this file; it must give null as well.
    EXPECT_EQ(NITFCorrelation::createCorrelation(*set, 1), nullptr);
    EXPECT_EQ(NITFCorrelation::createCorrelationRPC00B(*set, 0), nullptr);
}

TEST_F(NitfCorrelationTest, RpcGroundPointSolvesTheModel)
{
    const Rpc rpc = affine();
    const auto set = open(withRpc(rpc));
    // With no corners in the header the corner route gives nothing, even though a model is
    // present.
    EXPECT_EQ(NITFCorrelation::createCorrelation(*set, 0), nullptr);
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelationRPC00B(*set, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getNITFPropertyId(), NITFProperty::RPCCorrelationId);
    EXPECT_EQ(epsgOf(*c), 4326);
    // The exact inverse of the affine model at sample 0.5, line 18.5.
    const double s = 0.5 - 0.0, l = 18.5 - 0.0;
    // Solves the two linear equations by Cramer's rule: the determinant is 50 * -40 - 5 * -4 =
    // -1980, x is about -2.165 and y about 1.754. With the scales and offsets that is longitude
    // -79.541 and latitude 35.719.
    const double a = 50, b = 5, cc = -4, d = -40;
    const double rs = s - 100, rl = l - 80;
    const double det = a * d - b * cc;
    const double x = (rs * d - b * rl) / det, y = (a * rl - cc * rs) / det;
    Imgo::Point3d p;
    c->getInsertionPoint(p);
    EXPECT_NEAR((p.x - rpc.longOff) / rpc.longScale, x, 1e-9);
    EXPECT_NEAR((p.y - rpc.latOff) / rpc.latScale, y, 1e-9);
    // The model has no elevation to solve for, so the height offset serves as z.
    EXPECT_DOUBLE_EQ(p.z, 120.0);

    NITFRPC00BInfo info;
    // Reads the extension directly as well, so a wrong field position shows up here apart from any
    // error in the solver.
    ASSERT_TRUE(parseRPC00B(*set, 0, info));
    EXPECT_EQ(info.success, 1);
    EXPECT_DOUBLE_EQ(info.longOff, -79.0);
    EXPECT_DOUBLE_EQ(info.sampNum[1], 50.0);
    EXPECT_DOUBLE_EQ(info.lineNum[2], -40.0);
}

TEST_F(NitfCorrelationTest, NewtonHandlesTheCubicTerms)
{
    Rpc rpc = affine();
    rpc.sampNum[7] = 3;    // x^2
    rpc.sampNum[12] = -2;  // x y^2
    rpc.lineNum[8] = 4;    // y^2
    rpc.lineNum[15] = 1;   // y^3
    // A denominator that varies with x makes the line a true quotient, which the affine tests do
    // not exercise.
    rpc.lineDen[1] = 0.01;
    NITFRPC00BInfo info{};
    info.sampOff = 0, info.lineOff = 0;
    // Zero offsets and unit scales make normalised and real coordinates the same, so the solver's
    // longitude and latitude can be compared with x and y directly.
    info.sampScale = info.lineScale = info.longScale = info.latScale = 1;
    for (int k = 0; k < 20; ++k) {
        info.sampNum[k] = rpc.sampNum[k];
        info.sampDen[k] = rpc.sampDen[k];
        info.lineNum[k] = rpc.lineNum[k];
        info.lineDen[k] = rpc.lineDen[k];
    }
    // Forward model at a known ground point, then back.
    const double x = 0.3, y = -0.2;
    const double sample = 100 + 50 * x + 5 * y + 3 * x * x - 2 * x * y * y;
    const double line = (80 - 4 * x - 40 * y + 4 * y * y + y * y * y) / (1 + 0.01 * x);
    double lon = 0, lat = 0;
    ASSERT_TRUE(rpcImageToGround(info, sample, line, 0.0, 0.0, 1e-12, 50, lon, lat));
    EXPECT_NEAR(lon, x, 1e-9);
    EXPECT_NEAR(lat, y, 1e-9);
}

TEST_F(NitfCorrelationTest, CornersAndRpcTogether)
{
    // Corners in UTM leave both correlations standing side by side, in contrast to ICORDS G in the
    // next test.
    const auto set = open(withRpc(affine(), 'N', utmCorners(18, 4300000, 4200000)));
    const std::unique_ptr<NITFCorrelation> corners(NITFCorrelation::createCorrelation(*set, 0));
    const std::unique_ptr<NITFCorrelation> rpc(NITFCorrelation::createCorrelationRPC00B(*set, 0));
    ASSERT_NE(corners, nullptr);
    ASSERT_NE(rpc, nullptr);
    expectLowerLeftCentre(*corners, 400000, 4200000);

    NITFCorrelationSet both;
    both.appendProperty(corners.get());
    both.appendProperty(rpc.get());
    const std::unique_ptr<NITFCorrelationSet> copy(both.clone());
    ASSERT_EQ(copy->getNumProperties(), 2);
    EXPECT_EQ(copy->getIdentifier(), Imgo::FormatCodecPropertyInterface::CorrelationSet);
    // Index 1 is the second property appended, so the clone has to keep the order as well as the
    // number.
    ASSERT_NE(copy->getCorrelation(1), nullptr);
    EXPECT_EQ(dynamic_cast<NITFCorrelation*>(copy->getCorrelation(1))->getNITFPropertyId(),
              NITFProperty::RPCCorrelationId);
}

TEST_F(NitfCorrelationTest, RpcReplacesGeographicCorners)
{
    const Rpc rpc = affine();
    const auto set = open(withRpc(rpc, 'G', kGeographic));
    // ICORDS G: the RPC point moves the corner correlation, and there is no RPC one.
    EXPECT_EQ(NITFCorrelation::createCorrelationRPC00B(*set, 0), nullptr);
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelation(*set, 0));
    ASSERT_NE(c, nullptr);
    double lon = 0, lat = 0, height = 0;
    ASSERT_TRUE(rpcGroundPoint(*set, 0, lon, lat, height));
    // The expected point comes from the model itself and no half pixel is taken off: the solved
    // position already replaces the corner's.
    expectPoint(*c, lon, lat);
}

TEST_F(NitfCorrelationTest, UnpopulatedRpcTellsStandardErrorOnceAndGivesNoCorrelation)
{
    Rpc rpc = affine();
    rpc.success = 0;
    const auto set = open(withRpc(rpc));
    // Capture starts before the first call that touches the extension, because the message may
    // appear in any of the three calls and must appear once in total.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::unique_ptr<NITFCorrelation> c(NITFCorrelation::createCorrelationRPC00B(*set, 0));
    NITFRPC00BInfo info;
    const bool parsed = parseRPC00B(*set, 0, info);
    const bool again = parseRPC00B(*set, 0, info);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c, nullptr);
    // Parsing succeeds although the record says it is not populated. The return value tells
    // whether the extension could be read; info.success tells whether it may be used.
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(again);
    EXPECT_EQ(info.success, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "RPC Extension not Populated!\n");
}

TEST_F(NitfCorrelationTest, DegenerateModelsGiveNoCorrelation)
{
    // Zero scales divide, a model without ground terms has D = 0: none may reach a
    // property as inf or NaN.
    Rpc zeroSample = affine(), zeroLine = affine(), zeroLat = affine(), zeroLong = affine(), flat = affine();
    zeroSample.sampScale = 0;
    zeroLine.lineScale = 0;
    zeroLat.latScale = 0;
    zeroLong.longScale = 0;
    // Starts at 1 to keep the constant terms. Sample and line then no longer depend on the ground
    // position, so the determinant of the Newton step is 0 and there is nothing to solve.
    for (int k = 1; k < 20; ++k)
        flat.sampNum[k] = flat.lineNum[k] = 0;
    for (const Rpc* rpc : {&zeroSample, &zeroLine, &zeroLat, &zeroLong, &flat}) {
        const auto set = open(withRpc(*rpc));
        EXPECT_EQ(NITFCorrelation::createCorrelationRPC00B(*set, 0), nullptr);
        double lon = 0, lat = 0, height = 0;
        // The refusal has to come from the solver too, since the corner route takes its point from
        // there for ICORDS G.
        EXPECT_FALSE(rpcGroundPoint(*set, 0, lon, lat, height));
    }
}

TEST_F(NitfCorrelationTest, NonNumbersInTheModelReadAsZero)
{
    Image image = withRpc(affine());
    // LONG_OFF as "inf", a coefficient as "nan": neither may become a value.
    image.damage = [](std::string& h) {
        // Skips the six-character tag and the five-digit length to reach the first field.
        const std::size_t data = h.find("RPC00B") + 11;
        // The replacements are exactly as wide as the fields, 9 and 12 characters, so what follows
        // them keeps its position.
        NitfTest::put(h, data + 34, "      inf");
        NitfTest::put(h, data + 81, "nan         ");
    };
    const auto set = open(image);
    NITFRPC00BInfo info;
    ASSERT_TRUE(parseRPC00B(*set, 0, info));
    EXPECT_EQ(info.longOff, 0.0);
    EXPECT_EQ(info.lineNum[0], 0.0);
}

TEST_F(NitfCorrelationTest, ShortExtensionsAreNotRead)
{
    // The TRE must reach its last field: 1041 bytes for RPC00B.
    Image image;
    image.rows = 20;
    image.nppbv = 20;
    // The record is consistent, since its header is built from the shortened data, but it ends one
    // byte before the last coefficient does. The full length is 81 bytes of leading fields plus 80
    // coefficients of 12 bytes.
    image.udid = NitfTest::tre("RPC00B", affine().data().substr(0, 1040));
    const auto set = open(image);
    NITFRPC00BInfo info;
    EXPECT_FALSE(parseRPC00B(*set, 0, info));
    EXPECT_EQ(NITFCorrelation::createCorrelationRPC00B(*set, 0), nullptr);

    // A record claiming more bytes than its range holds is not read either.
    Image overlong;
    overlong.rows = 20;
    overlong.nppbv = 20;
    // Written by hand because the header has to promise 1041 bytes while 500 follow; reading on
    // the strength of the header would run past the range.
    overlong.udid = "RPC00B01041" + affine().data().substr(0, 500);
    const auto cut = open(overlong);
    EXPECT_FALSE(parseRPC00B(*cut, 0, info));

    // Found in the extended subheader TREs as well.
    Image extended;
    extended.rows = 20;
    extended.nppbv = 20;
    extended.ixsh = NitfTest::tre("RPC00B", affine().data());
    const auto other = open(extended);
    EXPECT_TRUE(parseRPC00B(*other, 0, info));
}

TEST(NitfMgrs, ConvertsToUtm)
{
    struct Case {
        const char* text;
        int zone;
        char hemisphere;
        double easting, northing;
    };
    // The digits split in half and are scaled to metres: 23370651 is 2337 and 0651, that is 23370
    // and 6510 inside the square, while 23 is 20000 and 30000. Without digits the result is the
    // square's south-west corner. Leading blanks and lower case are accepted.
    const Case cases[] = {
        {"18SUJ2337106519", 18, 'N', 323371, 4306519},
        {"18SUJ23370651", 18, 'N', 323370, 4306510},
        {"18SUJ23", 18, 'N', 320000, 4330000},
        {"18SUJ", 18, 'N', 300000, 4300000},
        {"  18suj2337106519", 18, 'N', 323371, 4306519},
        {"56HLH3436951648", 56, 'S', 334369, 6251648},
        // Zone 5 (set 5): second letters J-R, O skipped.
        {"5QPB0000000000", 5, 'N', 600000, 2100000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        int zone = 0;
        char hemisphere = 0;
        double easting = 0, northing = 0;
        ASSERT_TRUE(mgrsToUTM(k.text, zone, hemisphere, easting, northing));
        EXPECT_EQ(zone, k.zone);
        EXPECT_EQ(hemisphere, k.hemisphere);
        EXPECT_DOUBLE_EQ(easting, k.easting);
        EXPECT_DOUBLE_EQ(northing, k.northing);
    }
}

TEST(NitfMgrs, RefusesWhatItCannotPlace)
{
    // Rows break one rule at a time where they can, so a check that goes missing is named by its
    // trace.
    for (const char* text : {
             "ZAA1234512345",     // polar: no zone
             "118SUJ12",          // three zone digits
             "61SUJ12",           // zone above 60
             "0SUJ12",            // zone 0
             "18IUJ12",           // I
             "18SOJ12",           // O
             "18SU12",            // two letters
             "18SUJK12",          // four letters
             "18SUJ123",          // odd digit count
             "18SUJ123456789012", // more than ten digits
             "18SAJ12",           // second letter outside the zone's set
             "18SUW12",           // third letter after V
             "18AUJ12",           // no latitude band A
             "32XNA1234512345",   // band X in zones 32, 34, 36
             "34XDA1234512345",
             "36XWA1234512345",
             "",
         }) {
        SCOPED_TRACE(text);
        int zone = 0;
        char hemisphere = 0;
        double easting = 0, northing = 0;
        EXPECT_FALSE(mgrsToUTM(text, zone, hemisphere, easting, northing));
    }
    int zone = 0;
    char hemisphere = 0;
    double easting = 0, northing = 0;
    // Band X elsewhere is north.
    ASSERT_TRUE(mgrsToUTM("33XVA", zone, hemisphere, easting, northing));
    EXPECT_EQ(hemisphere, 'N');
}

TEST(NitfMgrs, GridValuesBySet)
{
    struct Case {
        int zone, low, high;
        double offset;
    };
    // Low and high are letter indexes with A as 0: 0 to 7 is A-H, 9 to 17 J-R and 18 to 25 S-Z.
    // The pattern repeats every six zones, so zone 60 behaves like zone 6.
    for (const Case& k : {Case{1, 0, 7, 0}, Case{2, 9, 17, 1500000}, Case{3, 18, 25, 0}, Case{4, 0, 7, 1500000},
                          Case{5, 9, 17, 0}, Case{6, 18, 25, 1500000}, Case{60, 18, 25, 1500000}}) {
        // Starts at -1 because 0 is a valid answer for low and offset; an output left unset would
        // otherwise pass.
        int low = -1, high = -1;
        double offset = -1;
        getGridValues(k.zone, low, high, offset);
        EXPECT_EQ(low, k.low) << k.zone;
        EXPECT_EQ(high, k.high) << k.zone;
        EXPECT_EQ(offset, k.offset) << k.zone;
    }
}

}  // namespace
