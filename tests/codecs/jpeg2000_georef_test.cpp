// JPEG 2000 placement from the boxes inside the file: the GeoJP2 box (a degenerate
// GeoTIFF) and the GML root instance, read in the order of the georeference sources, and
// damaged boxes that place nothing. Files are our fixtures with hand-built boxes appended.
#include <gtest/gtest.h>

#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/tiff/geotiff.h"
#include "ecwkit/ncs_kit.h"
#include "jpeg2000_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;

// The most significant byte comes first: 24 becomes 00 00 00 18 in hex. Bits above the low 32 are
// dropped.
std::string bigEndian32(std::uint64_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

// The length counts its own 4 bytes and the 4 of the type, so an empty payload gives 8. The type
// must be exactly four characters, as in "lbl " with its space.
std::string box(const std::string& type, const std::string& payload)
{
    return bigEndian32(8 + payload.size()) + type + payload;
}

// The length is passed explicitly so that the string is taken as 16 raw bytes and not as text.
const std::string kGeoJp2Uuid("\xb1\x4b\xf8\xbd\x08\x3d\x4b\x43\xa5\xae\x8c\xd7\xd5\xa6\xce\x03", 16);

// The GML association GDAL writes: a label, then an association of the root instance's
// label and its XML.
std::string gmlBox(const std::string& xml)
{
    // The closing zero is added as a char because a zero inside the literal would end the string
    // there and be lost.
    return box("asoc", box("lbl ", std::string("gml.data") + '\0') +
                           box("asoc", box("lbl ", std::string("gml.root-instance") + '\0') + box("xml ", xml)));
}

// A RectifiedGrid whose origin names the centre of the first cell.
std::string gml(const std::string& srsName, const std::string& origin, const std::string& column,
                const std::string& row)
{
    // The grid limits are inclusive, so 0 0 to 3 2 is 4 x 3 cells, the size of the fixture. The
    // column's offset vector must come before the row's.
    return "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\"><gml:featureMember>"
           "<gml:RectifiedGridCoverage><gml:rectifiedGridDomain><gml:RectifiedGrid dimension=\"2\">"
           "<gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>3 2</gml:high></gml:GridEnvelope>"
           "</gml:limits><gml:axisName>x</gml:axisName><gml:axisName>y</gml:axisName>"
           "<gml:origin><gml:Point gml:id=\"P1\" srsName=\"" +
           srsName + "\"><gml:pos>" + origin + "</gml:pos></gml:Point></gml:origin><gml:offsetVector>" + column +
           "</gml:offsetVector><gml:offsetVector>" + row +
           "</gml:offsetVector></gml:RectifiedGrid></gml:rectifiedGridDomain></gml:RectifiedGridCoverage>"
           "</gml:featureMember></gml:FeatureCollection>";
}

class Jpeg2000GeorefTest : public Jpeg2000Test::Jpeg2000CodecTest {
protected:
    // The source order is set outside the fixture object, so it is put back after each test,
    // failed ones included, to keep it from reaching the next.
    void TearDown() override { EcwKit::setGeorefSources(EcwKit::kDefaultGeorefSources); }

    // A one-cell GeoTIFF (the GeoJP2 payload) tying cell (0, 0) to (x, y), cells of size.
    std::string geoJp2(double x, double y, double size, int pcs, bool point = false)
    {
        // Each call overwrites the same file, which does no harm because its bytes are read into
        // the returned box before the function ends.
        const std::string path = dir.file("degenerate.tif");
        geoTiffRegisterTags();
        TIFF* tif = XTIFFOpen(path.c_str(), "w");
        EXPECT_NE(tif, nullptr);
        if (tif == nullptr)
            return {};
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // The tie point pairs raster position (0, 0, 0) with (x, y, 0). The cell height is stored
        // as a positive number although y falls from row to row.
        const double scale[3] = {size, size, 0}, tie[6] = {0, 0, 0, x, y, 0};
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        GTIF* gtif = GTIFNew(tif);
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
        // This key decides what the tie point means: the first cell's upper-left corner for an
        // area, its centre for a point.
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, point ? RasterPixelIsPoint : RasterPixelIsArea);
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, pcs);
        // The keys must be handed to the TIFF before it is closed, and the GTIF freed while the
        // TIFF is still open.
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
        unsigned char cell = 0;
        TIFFWriteScanline(tif, &cell, 0, 0);
        // The directory reaches the disk on closing, so the file is complete only from here on and
        // can then be read back.
        XTIFFClose(tif);
        std::ifstream in(path, std::ios::binary);
        return box("uuid", kGeoJp2Uuid + std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // A 4 x 3 JP2 fixture followed by the boxes given.
    std::string withBoxes(const std::string& name, const std::string& boxes)
    {
        ImgoTest::J2kFixture fixture;
        fixture.width = 4;
        fixture.height = 3;
        fixture.resolutions = 2;
        const std::string codestream = ImgoTest::encodeJ2k(fixture);
        EXPECT_FALSE(codestream.empty());
        const std::string path = dir.file(name);
        // The boxes go behind everything the encoder wrote, so even a damaged one leaves the image
        // data ahead of it unchanged.
        ImgoTest::writeBytes(path, codestream + boxes);
        return path;
    }

    struct Placement {
        bool found = false;
        double x = 0, y = 0, across = 0, up = 0;  // lower-left corner and cell size
        Imgo::FormatCodecCorrelation::Units units{};
        std::string description;
    };

    Placement placementOf(const std::string& path)
    {
        // The function returns a value, so gtest's fatal assertions cannot be used; each failed
        // expectation is followed by a return of the empty placement.
        Placement p;
        auto file = open(path);
        EXPECT_NE(file, nullptr);
        if (!file)
            return p;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return p;
        // The frame still decodes, whatever its boxes hold.
        EXPECT_EQ(readFile(*this, path).pixels.size(), 12u);
        // The frame gives no correlation when no source places the file; found then stays false
        // and the numbers stay zero.
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(Id::Correlation));
        auto* c = dynamic_cast<Imgo::FormatCodecCorrelation*>(property.get());
        if (c == nullptr)
            return p;
        p.found = true;
        Imgo::Point3d insertion;
        c->getInsertionPoint(insertion);
        Imgo::Vector2d resolution;
        c->getResolution(resolution);
        c->getResolutionUnits(p.units);
        p.x = insertion.x;
        p.y = insertion.y;
        p.across = resolution.x;
        p.up = resolution.y;
        Imgo::StringBuffer text;
        c->getCoordinateSystemDescription(text);
        p.description = Imgo::toUtf8(text);
        return p;
    }
};

TEST_F(Jpeg2000GeorefTest, TheFirstSourceInTheAskedOrderThatPlacesTheFileWins)
{
    using U = Imgo::FormatCodecCorrelation;
    // GML: UTM 10N, first centre (500005, 4000025), 10 m cells: lower left (500000, 4000000).
    const std::string utmGml = gmlBox(gml("urn:ogc:def:crs:EPSG::26910", "500005 4000025", "10 0", "0 -10"));
    // GeoJP2: UTM 11N, upper left (600000, 5000060), 20 m cells: lower left (600000, 5000000).
    const std::string utmGeoJp2 = geoJp2(600000, 5000060, 20, 26911);
    // Geographic GML in the EPSG axis order, latitude first.
    const std::string latLong = gmlBox(gml("urn:ogc:def:crs:EPSG::4326", "48.995 -122.995", "0 0.01", "-0.01 0"));
    // A grid without offset vectors places nothing.
    const std::string broken = gmlBox(
        "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\"><gml:RectifiedGrid><gml:origin>"
        "<gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:origin></gml:RectifiedGrid></gml:FeatureCollection>");
    // The centre (15, 75) is half a cell from the edges: the left is 15 - 15 = 0, the top 75 + 15
    // = 90, and 3 rows of 30 bring the bottom to 0.
    const std::string world = "30\n0\n0\n-30\n15\n75\n";  // lower left (0, 0)
    // The order is packed three bits to a source, the first one asked in the lowest bits, so this
    // value is 17.
    constexpr unsigned kGeoJp2First = 1 | (2 << 3);
    constexpr unsigned kWorldFileOnly = 4;
    // The GML origin is a centre: 500005 - 5 = 500000, and 4000025 + 5 - 3 * 10 = 4000000. The
    // GeoJP2 tie is a corner: 5000060 - 3 * 20 = 5000000. In the latitude-first case the axes
    // swap: x is -122.995 - 0.005 = -123, and y is 48.995 + 0.005 - 0.03 = 48.97.
    const struct {
        const char* name;
        std::string boxes;
        bool worldFile;
        unsigned sources;
        double x, y, cell;
        U::Units units;
        const char* description;
    } kCases[] = {
        {"gml.jp2", utmGml, false, EcwKit::kDefaultGeorefSources, 500000, 4000000, 10, U::Meters,
         "EPSG:4269 / EPSG:26910"},
        {"geojp2.jp2", utmGeoJp2, false, EcwKit::kDefaultGeorefSources, 600000, 5000000, 20, U::Meters,
         "EPSG:4269 / EPSG:26911"},
        {"both.jp2", utmGeoJp2 + utmGml, false, EcwKit::kDefaultGeorefSources, 500000, 4000000, 10, U::Meters,
         "EPSG:4269 / EPSG:26910"},
        {"both-geojp2-first.jp2", utmGml + utmGeoJp2, false, kGeoJp2First, 600000, 5000000, 20, U::Meters,
         "EPSG:4269 / EPSG:26911"},
        {"broken-gml.jp2", broken + utmGeoJp2, false, EcwKit::kDefaultGeorefSources, 600000, 5000000, 20,
         U::Meters, "EPSG:4269 / EPSG:26911"},
        {"gml-and-world.jp2", utmGml, true, EcwKit::kDefaultGeorefSources, 500000, 4000000, 10, U::Meters,
         "EPSG:4269 / EPSG:26910"},
        {"world-only.jp2", utmGml + utmGeoJp2, true, kWorldFileOnly, 0, 0, 30, U::Meters, ""},
        {"lat-long.jp2", latLong, false, EcwKit::kDefaultGeorefSources, -123, 48.97, 0.01, U::Degrees,
         "EPSG:4326 / GEODETIC"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string path = withBoxes(k.name, k.boxes);
        // Dropping four characters removes ".jp2", so the world file shares the image's base name.
        // It exists before the image is opened.
        if (k.worldFile)
            ImgoTest::writeBytes(path.substr(0, path.size() - 4) + ".j2w", world);
        // The order must be in force before placementOf opens the file, and each case sets its own
        // so that none inherits the previous one.
        ASSERT_TRUE(EcwKit::setGeorefSources(k.sources).ok());
        const Placement p = placementOf(path);
        ASSERT_TRUE(p.found);
        // The tolerance grows with the coordinates: about 0.0045 at (500000, 4000000), where
        // doubles are coarser, and never below 1e-9.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(k.x) + std::fabs(k.y));
        EXPECT_NEAR(p.x, k.x, tolerance);
        EXPECT_NEAR(p.y, k.y, tolerance);
        EXPECT_NEAR(p.across, k.cell, 1e-12);
        EXPECT_NEAR(p.up, k.cell, 1e-12);
        EXPECT_EQ(p.units, k.units);
        // The world file alone gives an empty description, as it holds six numbers and no
        // coordinate system.
        EXPECT_EQ(p.description, k.description);
    }
}

TEST_F(Jpeg2000GeorefTest, APixelIsPointGeoJp2TiesTheCentreOfTheFirstCell)
{
    // The tie is half a cell inside the corner: 600010 - 10 = 600000, and 5000050 + 10 - 3 * 20 =
    // 5000000. Treating it as a corner would miss by 10 each way.
    const Placement p = placementOf(withBoxes("point.jp2", geoJp2(600010, 5000050, 20, 26911, true)));
    ASSERT_TRUE(p.found);
    EXPECT_NEAR(p.x, 600000, 1e-6);
    EXPECT_NEAR(p.y, 5000000, 1e-6);
}

TEST_F(Jpeg2000GeorefTest, DamagedBoxesPlaceNothing)
{
    // This text places a file in the test above, so each case built on it fails only through the
    // damage done to it.
    const std::string good = gml("urn:ogc:def:crs:EPSG::26910", "500005 4000025", "10 0", "0 -10");
    const std::string rootLabel = box("lbl ", std::string("gml.root-instance") + '\0');
    std::string deep = box("xml ", good);
    // The label goes beside the XML in the innermost association and is valid there; with twelve
    // levels around it, depth is the only fault.
    for (int i = 0; i < 12; ++i)
        deep = box("asoc", (i == 0 ? rootLabel : std::string()) + deep);
    // The first four cases lie about lengths: beyond the file, all ones in the extended form, 4096
    // inside a small parent, and 3 where the header alone takes 8. Further down, (10, 0) and (20,
    // 0) are parallel and span no cell, and cutting at 80 leaves 56 bytes of TIFF after 8 of
    // header and 16 of identifier.
    const struct {
        const char* name;
        std::string boxes;
    } kCases[] = {
        {"longer-than-the-file", bigEndian32(0x7FFFFFFF) + "asoc" + rootLabel},
        {"huge-extended-length", bigEndian32(1) + "asoc" + std::string(4, '\xff') + std::string(4, '\xff')},
        {"child-longer-than-its-parent", box("asoc", bigEndian32(4096) + "lbl " + "gml.root-instance")},
        {"shorter-than-its-header", bigEndian32(3) + "uuid" + kGeoJp2Uuid},
        {"nested-too-deep", deep},
        {"not-xml", box("asoc", rootLabel + box("xml ", "<<<&&&>>>\xff\xfe"))},
        {"unclosed-xml", box("asoc", rootLabel + box("xml ", good.substr(0, good.size() / 2)))},
        {"not-a-number", gmlBox(gml("urn:ogc:def:crs:EPSG::26910", "nan 4000025", "10 0", "0 -10"))},
        {"degenerate-vectors", gmlBox(gml("urn:ogc:def:crs:EPSG::26910", "500005 4000025", "10 0", "20 0"))},
        {"geojp2-not-a-tiff", box("uuid", kGeoJp2Uuid + "II*\0garbage")},
        {"geojp2-truncated-tiff", geoJp2(600000, 5000060, 20, 26911).substr(0, 80)},
        {"geojp2-empty", box("uuid", kGeoJp2Uuid)},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // placementOf also expects all 12 pixels to decode, so each case checks that the damage
        // costs the placement and not the picture.
        const Placement p = placementOf(withBoxes(std::string(k.name) + ".jp2", k.boxes));
        // The coordinates are printed on failure to show where the damaged box put the image, and
        // the loop goes on to the next case.
        EXPECT_FALSE(p.found) << p.x << ", " << p.y;
    }
}

}  // namespace
