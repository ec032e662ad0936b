// The codec over files the tests build: frames of each kind, pixels of every layout,
// regions, properties, recognition next to the Radiance codec, and hostile files.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codecs/hdr/hdr_codec.h"
#include "geospot_test_support.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using GeospotTest::Bytes;
using GeospotTest::codecText;
using GeospotTest::sampleByte;
using GeospotTest::Shape;
using Frame = std::unique_ptr<Imgo::ReadImageFileFrameInterface>;
using Property = std::unique_ptr<Imgo::FormatCodecPropertyInterface>;

// Writes small rasters with known samples, opens them through the Geospot codec and compares
// frames, properties and recognition answers with values computed here. The helpers of this class
// build the expected bytes: bandSamples for a single band, rgbaPixels for the composite, grayRamp
// for the text of a colour file. Both pixel helpers use sampleByte, so they match the rasters the
// tests write with writeRaster. Most tests write the header and data first, open the file, then
// take frames from it and rows or properties from the frames. Loops reuse the name "img", so each
// pass replaces the files of the pass before.
class GeospotCodecTest : public GeospotTest::Files {
protected:
    // Samples of band k in the region, packed, as a band frame delivers them.
    static Bytes bandSamples(const Shape& s, int k, int row0, int col0, int row1, int col1)
    {
        Bytes out;
        // Both ends of the region are included: rows 1 to 3 and columns 2 to 5 of one-byte samples
        // give 3 x 4 = 12 bytes. A wider sample adds its bytes in file order.
        for (int r = row0; r <= row1; ++r)
            for (int c = col0; c <= col1; ++c)
                for (int b = 0; b < s.sampleBytes; ++b)
                    out.push_back(sampleByte(k, r, c, b));
        return out;
    }

    // Expected composite pixels, four bytes each with an opaque alpha of 255. With reversed set,
    // red comes from band 2 and blue from band 0. Just byte 0 of a sample is used, so this fits
    // one-byte samples in three bands.
    static Bytes rgbaPixels(const Shape& /*s*/, bool reversed, int row0, int col0, int row1, int col1)
    {
        Bytes out;
        for (int r = row0; r <= row1; ++r)
            for (int c = col0; c <= col1; ++c) {
                for (int j = 0; j < 3; ++j)
                    out.push_back(sampleByte(reversed ? 2 - j : j, r, c, 0));
                out.push_back(255);
            }
        return out;
    }

    // Text lines of "index red green blue" with equal colours. Inverted, index 1 maps to 254 and
    // 200 to 55; otherwise an index maps to itself. Index 0 is left out on purpose of the loop
    // bounds, so a reader has to supply that entry itself.
    static std::string grayRamp(bool inverted)
    {
        std::string text;
        for (int i = 1; i < 256; ++i) {
            const std::string v = std::to_string(inverted ? 255 - i : i);
            text += std::to_string(i) + " " + v + " " + v + " " + v + "\n";
        }
        return text;
    }
};

TEST_F(GeospotCodecTest, EveryLayoutReadsItsBandsAndComposite)
{
    // The last four numbers of a shape are the bytes skipped at the file start, the bytes skipped
    // per record, the gap between bands and the padding, as the case names show. Sizes are columns
    // before rows, and 7 x 5 differs in both directions so that a swap shows.
    const struct {
        const char* what;
        Shape shape;
        const char* extension;
    } kCases[] = {
        {"bil", {7, 5, 3, 1, "BIL", 0, 0, 0, 0}, "bil"},
        {"bil with skip, record skip and padding", {7, 5, 3, 1, "BIL", 11, 3, 0, 2}, "bil"},
        {"bip", {7, 5, 3, 1, "BIP", 0, 0, 0, 0}, "bip"},
        {"bip with skip and padding", {7, 5, 3, 1, "BIP", 9, 0, 0, 5}, "bip"},
        {"bsq", {7, 5, 3, 1, "BSQ", 0, 0, 0, 0}, "bsq"},
        {"bsq with skip, gap and padding", {7, 5, 3, 1, "BSQ", 4, 0, 6, 1}, "bsq"},
        {"one-band bil", {9, 4, 1, 1, "BIL", 3, 2, 0, 1}, "bil"},
    };
    for (const auto& k : kCases) {
        const Shape& s = k.shape;
        writeRaster("img", s, "", k.extension);
        auto file = open(std::string("img.") + k.extension);
        ASSERT_NE(file, nullptr) << k.what;
        // Three bands give a composite as frame 0 and the bands as frames 1 to 3. A single band is
        // its own composite, so no further frame follows.
        ASSERT_EQ(file->numFrames(), s.bands == 3 ? 4 : 1) << k.what;
        Frame composite(file->openFrame(0));
        ASSERT_NE(composite, nullptr) << k.what;
        EXPECT_EQ(composite->dataModelType(), s.bands == 3 ? DMA::Rgb : DMA::Gray) << k.what;
        const Bytes all = GeospotTest::readFrame(*composite);
        if (s.bands == 3)
            EXPECT_EQ(all, rgbaPixels(s, false, 0, 0, s.rows - 1, s.columns - 1)) << k.what;
        else
            EXPECT_EQ(all, bandSamples(s, 0, 0, 0, s.rows - 1, s.columns - 1)) << k.what;

        // A region: rows 1 to 3, columns 2 to 5.
        std::unique_ptr<Imgo::RowIteratorInterface> base(composite->newRowIterator());
        // The region calls belong to a separate interface that the iterator also implements, hence
        // the cast.
        auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(base.get());
        ASSERT_NE(region, nullptr) << k.what;
        region->setRegionStart(1, 2);
        region->setRegionEnd(3, 5);
        // The end column is included, so 2 to 5 makes four columns: 16 bytes per row as RGBA, 4 as
        // gray.
        EXPECT_EQ(region->numColumns(), 4) << k.what;
        EXPECT_EQ(region->bytesPerRow(), s.bands == 3 ? 16 : 4) << k.what;
        if (s.bands == 3)
            EXPECT_EQ(GeospotTest::readRows(*region), rgbaPixels(s, false, 1, 2, 3, 5)) << k.what;
        else
            EXPECT_EQ(GeospotTest::readRows(*region), bandSamples(s, 0, 1, 2, 3, 5)) << k.what;

        // Runs for three-band files alone; in a one-band file frame band + 1 does not exist.
        for (int band = 0; band < s.bands && s.bands == 3; ++band) {
            Frame plane(file->openFrame(band + 1));
            ASSERT_NE(plane, nullptr) << k.what;
            EXPECT_EQ(plane->frameIndex(), band + 1) << k.what;
            EXPECT_EQ(plane->dataModelType(), DMA::Gray) << k.what;
            EXPECT_EQ(GeospotTest::readFrame(*plane), bandSamples(s, band, 0, 0, s.rows - 1, s.columns - 1))
                << k.what << " band " << band;
            std::unique_ptr<Imgo::RowIteratorInterface> rows(plane->newRowIterator());
            auto* sub = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(rows.get());
            // Without setRegionEnd the region reaches to the last row and column, here 3 rows of 4
            // samples in a 7 x 5 frame.
            sub->setRegionStart(2, 3);
            EXPECT_EQ(GeospotTest::readRows(*sub), bandSamples(s, band, 2, 3, s.rows - 1, s.columns - 1))
                << k.what << " band " << band;
            Property mapping(plane->getProperty(codecText(4108)));
            auto* planar = dynamic_cast<SpotPlanarMapping*>(mapping.get());
            ASSERT_NE(planar, nullptr) << k.what;
            SpotPlanarMapping::Plane which = SpotPlanarMapping::Red;
            planar->getPlane(which);
            // The numeric value of the plane has to equal the zero-based band, so frame 2 answers
            // 1. Reordering the Plane values would break this.
            EXPECT_EQ(int(which), band) << k.what;
        }
        // Indexes on either side of 0 to numFrames() - 1 give null and no exception.
        Frame none(file->openFrame(file->numFrames()));
        EXPECT_EQ(none, nullptr) << k.what;
        Frame negative(file->openFrame(-1));
        EXPECT_EQ(negative, nullptr) << k.what;
    }
}

TEST_F(GeospotCodecTest, BandOrderPicksTheColourOfEachBand)
{
    // The value 1 acts like 123 and 3 like 321: the short forms name just the band order's first
    // digit.
    const struct {
        int order;
        bool reversed;
    } kCases[] = {{1, false}, {123, false}, {3, true}, {321, true}};
    Shape s{1, 1, 3, 1, "BIL", 0, 0, 0, 0};
    for (const auto& k : kCases) {
        write("img.hdr", GeospotTest::headerFor(s, "BAND_RGB " + std::to_string(k.order) + "\n"));
        // One pixel in three bands is three bytes, so the bytes are the samples of bands 0, 1 and
        // 2 directly.
        write("img.bil", Bytes{10, 20, 30});
        auto file = open("img.bil");
        Frame frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.order;
        const Bytes expected = k.reversed ? Bytes{30, 20, 10, 255} : Bytes{10, 20, 30, 255};
        EXPECT_EQ(GeospotTest::readFrame(*frame), expected) << k.order;
    }
}

TEST_F(GeospotCodecTest, GrayColourFileGivesATableAndARawBand)
{
    Shape s{4, 2, 1, 1, "BIL", 0, 0, 0, 0};
    writeRaster("img", s);
    // The colour file must lie beside the image before it is opened, since it decides the number
    // and kind of frames.
    write("img.clr", grayRamp(true));
    auto file = open("img.bil");
    // Frame 0 shows the samples through the table, frame 1 delivers them as stored.
    ASSERT_EQ(file->numFrames(), 2);
    // The closure set names the data file first and then the header; the colour file is not part
    // of it.
    EXPECT_EQ(file->numClosureSetFiles(), 2);
    EXPECT_EQ(Imgo::toUtf8(file->getClosureSetFilename(0).string()), path("img.bil"));
    EXPECT_EQ(Imgo::toUtf8(file->getClosureSetFilename(1).string()), path("img.hdr"));
    const Bytes raw = bandSamples(s, 0, 0, 0, 1, 3);

    Frame composite(file->openFrame(0));
    EXPECT_EQ(composite->dataModelType(), DMA::Gray);
    EXPECT_EQ(composite->numPaletteEntries(), 0);
    Bytes mapped = raw;
    for (unsigned char& v : mapped)
        v = v == 0 ? 0 : static_cast<unsigned char>(255 - v);
    EXPECT_EQ(GeospotTest::readFrame(*composite), mapped);

    Frame band(file->openFrame(1));
    EXPECT_EQ(band->dataModelType(), DMA::Gray);
    EXPECT_EQ(GeospotTest::readFrame(*band), raw);
    Property lookup(band->getProperty(codecText(4106)));
    auto* table = dynamic_cast<SpotTableLookup*>(lookup.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->numTableEnties(), 256);
    unsigned char entries[256] = {};
    // Asks for more entries than the table has. The answer must stop at 256, which is also the
    // size of the array.
    table->getLookupTable(300, entries);
    EXPECT_EQ(entries[0], 0);
    EXPECT_EQ(entries[1], 254);
    EXPECT_EQ(entries[200], 55);
    // A one-band file offers no planar mapping.
    Property mapping(band->getProperty(codecText(4108)));
    EXPECT_EQ(mapping, nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(band->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->numProperties(), 2);  // correlation, table lookup
}

TEST_F(GeospotCodecTest, ColouredPaletteGivesAPaletteFrameAndARawBand)
{
    Shape s{4, 2, 1, 1, "BIL", 0, 0, 0, 0};
    writeRaster("img", s);
    // The added line replaces entry 3 of the gray ramp. This single entry with unequal colours is
    // enough to make frame 0 a palette frame instead of a gray one.
    write("img.pal", grayRamp(false) + "3 200 100 50\n");
    auto file = open("img.bil");
    ASSERT_EQ(file->numFrames(), 2);
    Frame composite(file->openFrame(0));
    EXPECT_EQ(composite->dataModelType(), DMA::Palette);
    ASSERT_EQ(composite->numPaletteEntries(), 256);
    unsigned char rgb[256 * 3] = {};
    composite->getPalette(256, rgb);
    // Entries are three bytes each, so entry 3 starts at byte 9.
    EXPECT_EQ(rgb[9], 200);
    EXPECT_EQ(rgb[10], 100);
    EXPECT_EQ(rgb[11], 50);
    EXPECT_EQ(rgb[3 * 77], 77);
    const Bytes raw = bandSamples(s, 0, 0, 0, 1, 3);
    // A palette frame delivers the indexes unchanged and leaves the colours to getPalette, unlike
    // the gray table, which is applied to the pixels.
    EXPECT_EQ(GeospotTest::readFrame(*composite), raw);
    Frame band(file->openFrame(1));
    EXPECT_EQ(GeospotTest::readFrame(*band), raw);
    // The table lookup property goes with a gray table; next to a real palette the band does not
    // offer it.
    Property lookup(band->getProperty(codecText(4106)));
    EXPECT_EQ(lookup, nullptr);
}

TEST_F(GeospotCodecTest, WideSamplesGiveOneFramePerBand)
{
    const struct {
        const char* what;
        Shape shape;
        const char* pixelType;
        DMA::DataModelType model;
        DMA::DataType type;
        Imgo::FormatCodecSampleFormatProperty::SampleFormat format;
    } kCases[] = {
        {"16-bit signed bil", {5, 3, 3, 2, "BIL", 0, 0, 0, 0}, "SIGNEDINT", DMA::Gray16i, DMA::SignedInteger,
         Imgo::FormatCodecSampleFormatProperty::SignedInteger},
        {"16-bit unsigned bip", {5, 3, 3, 2, "BIP", 2, 0, 0, 1}, "UNSIGNEDINT", DMA::Gray16i, DMA::UnsignedInteger,
         Imgo::FormatCodecSampleFormatProperty::UnsignedInteger},
        {"32-bit float bsq", {5, 3, 3, 4, "BSQ", 0, 0, 3, 0}, "FLOAT", DMA::Gray32f, DMA::Float,
         Imgo::FormatCodecSampleFormatProperty::FloatingPoint},
        {"32-bit signed one band", {5, 3, 1, 4, "BIL", 0, 0, 0, 0}, "SIGNEDINT", DMA::Gray32i, DMA::SignedInteger,
         Imgo::FormatCodecSampleFormatProperty::SignedInteger},
    };
    for (const auto& k : kCases) {
        const Shape& s = k.shape;
        // The data file is named .bil for all layouts here, so the layout has to come from the
        // header and not from the extension.
        writeRaster("img", s, std::string("PIXELTYPE ") + k.pixelType + "\n");
        auto file = open("img.bil");
        // Samples wider than one byte have no composite: frame numbers start directly with band 0,
        // where one-byte files with three bands have the composite.
        ASSERT_EQ(file->numFrames(), s.bands) << k.what;
        for (int band = 0; band < s.bands; ++band) {
            Frame frame(file->openFrame(band));
            ASSERT_NE(frame, nullptr) << k.what;
            EXPECT_EQ(frame->frameIndex(), band) << k.what;
            // Signed and unsigned 16-bit samples share the model Gray16i. The data type and the
            // sample format property are what tells them apart.
            EXPECT_EQ(frame->dataModelType(), k.model) << k.what;
            EXPECT_EQ(frame->dataType(), k.type) << k.what;
            EXPECT_EQ(frame->bitsUsedPerPixel(), s.sampleBytes * 8) << k.what;
            EXPECT_EQ(GeospotTest::readFrame(*frame), bandSamples(s, band, 0, 0, s.rows - 1, s.columns - 1))
                << k.what << " band " << band;
            Property format(frame->getProperty(Imgo::FormatCodecPropertyInterface::SampleFormat));
            auto* sample = dynamic_cast<SpotSampleFormat*>(format.get());
            ASSERT_NE(sample, nullptr) << k.what;
            EXPECT_EQ(sample->getValue(), k.format) << k.what;
        }
    }
}

TEST_F(GeospotCodecTest, CorrelationFromTheHeader)
{
    Shape s{10, 4, 1, 1, "BIL", 0, 0, 0, 0};
    writeRaster("img", s,
                "ULXMAP 500001\nULYMAP 4000007\nXDIM 2\nYDIM 2\nMAPUNITS meters\nProjection UTM\nZone 11\n"
                "Datum NAD83\n");
    auto file = open("img.bil");
    Frame frame(file->openFrame(0));
    // The first pass asks for the property by its custom name, the second by its type. Both must
    // give the same correlation, and each pass starts from a fresh object because the calls below
    // change it.
    for (int how = 0; how < 2; ++how) {
        Property p(how == 0 ? frame->getProperty(Imgo::makeStringBuffer(u"Spot correlation"))
                            : frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
        auto* correlation = dynamic_cast<SpotGeoCorrelation*>(p.get());
        ASSERT_NE(correlation, nullptr) << how;
        Imgo::Point3d corner;
        correlation->getInsertionPoint(corner);
        // The header gives the centre of the upper-left pixel, the insertion point is the
        // lower-left corner of the image. In x that is 500001 - 1 = 500000; in y the top edge is
        // 4000008, less 4 rows of 2 gives 4000000.
        EXPECT_DOUBLE_EQ(corner.x, 500000);
        EXPECT_DOUBLE_EQ(corner.y, 4000000);
        Imgo::Vector2d cell;
        correlation->getResolution(cell);
        EXPECT_DOUBLE_EQ(cell.x, 2);
        EXPECT_DOUBLE_EQ(cell.y, 2);
        Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
        correlation->getResolutionUnits(units);
        EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
        EXPECT_TRUE(correlation->hasCoordinateSystemDescription());
        Imgo::FileSpecifier from;
        correlation->getFileSpecifier(from);
        // Until a write name is set, the correlation names the header it was read from.
        EXPECT_EQ(Imgo::toUtf8(from.string()), path("img.hdr"));
        Imgo::StringBuffer extension;
        correlation->getFileExtension(extension);
        EXPECT_EQ(Imgo::toUtf8(extension), ".hdr");
        // Just the base name "out" is kept: the directory becomes the session's and the extension
        // .hdr.
        correlation->setWriteFileName(Imgo::makeStringBuffer(u"/elsewhere/out.tif"));
        correlation->getFileSpecifier(from);
        EXPECT_EQ(Imgo::toUtf8(from.string()), session.directory().path() + "/out.hdr");
        // Changes the directory and keeps the name set before, so the order of these two calls
        // matters for the expected path.
        correlation->setWritePath(ImgoTest::pathSpecifier("/data/maps/"));
        correlation->getFileSpecifier(from);
        EXPECT_EQ(Imgo::toUtf8(from.string()), "/data/maps/out.hdr");
    }
    // Names are compared whole, so one extra letter finds nothing.
    Property unknown(frame->getProperty(Imgo::makeStringBuffer(u"Spot correlations")));
    EXPECT_EQ(unknown, nullptr);
    Property format(frame->getProperty(Imgo::FormatCodecPropertyInterface::SampleFormat));
    EXPECT_EQ(format, nullptr);  // 8-bit samples
}

TEST_F(GeospotCodecTest, FullRegionAfterARegionStartsAtTheOrigin)
{
    Shape s{9, 8, 3, 1, "BIP", 0, 0, 0, 0};
    writeRaster("img", s, "", "bip");
    auto file = open("img.bip");
    // Frame 0 is the composite and frame 1 the first band, so both pixel forms are checked.
    for (int index : {0, 1}) {
        Frame frame(file->openFrame(index));
        std::unique_ptr<Imgo::RowIteratorInterface> base(frame->newRowIterator());
        auto* rows = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(base.get());
        ASSERT_NE(rows, nullptr);
        rows->setRegionStart(5, 7);
        // Has to put the start back to 0, 0 as well as the end. If the old start stayed, the rows
        // read below would begin at row 5, column 7.
        rows->setFullRegion();
        // Starts from -1, a value no region has, so the checks fail if getRegionStart writes
        // nothing.
        int row = -1, column = -1;
        rows->getRegionStart(row, column);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(rows->numRows(), 8);
        EXPECT_EQ(GeospotTest::readRows(*rows),
                  index == 0 ? rgbaPixels(s, false, 0, 0, 7, 8) : bandSamples(s, 0, 0, 0, 7, 8));
        // Clamped to the frame.
        rows->setRegionEnd(100, 100);
        // With 8 rows and 9 columns the last valid indexes are 7 and 8.
        rows->getRegionEnd(row, column);
        EXPECT_EQ(row, 7);
        EXPECT_EQ(column, 8);
    }
}

TEST_F(GeospotCodecTest, DataFileIsFoundByTheImagesOwnExtensionThenBil)
{
    Shape s{3, 2, 1, 1, "BSQ", 0, 0, 0, 0};
    writeRaster("img", s, "", "bsq");
    // In these checks 0 is the answer for a file the codec can open and 2 for one it refuses.
    EXPECT_EQ(recognise("img.bsq"), 0);
    EXPECT_EQ(recognise("img.hdr"), 2);  // no img.bil
    auto file = open("img.bsq");
    ASSERT_EQ(file->numFrames(), 1);
    // The specifier names the data file that was found, not the header.
    EXPECT_EQ(Imgo::toUtf8(file->fileSpecifier().string()), path("img.bsq"));
    Frame frame(file->openFrame(0));
    EXPECT_EQ(GeospotTest::readFrame(*frame), bandSamples(s, 0, 0, 0, 1, 2));
    // An image named for the header opens the .bil beside it.
    writeRaster("other", s);
    EXPECT_EQ(recognise("other.hdr"), 0);
    // On a case-sensitive file system there is no other.BIL, so this is answered through the
    // fallback to other.bil.
    EXPECT_EQ(recognise("other.BIL"), 0);
    EXPECT_EQ(recognise("missing.bil"), 2);
}

TEST_F(GeospotCodecTest, RecognitionKeepsRadiancePicturesApart)
{
    // A Radiance picture with a .bil of the same name beside it, and a raster's header.
    std::string radiance = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    // One row of two pixels, as the size line says, at four bytes per pixel.
    radiance += std::string("\x80\x80\x80\x81\x80\x80\x80\x81", 8);
    write("picture.hdr", radiance);
    // A data file of the same name makes the lookup succeed, so the content of picture.hdr is what
    // has to tell the two formats apart.
    write("picture.bil", Bytes(64, 7));
    writeRaster("raster", Shape{});
    HDRFormatCodec radianceCodec;
    // In the order of the built-in table: this codec is asked first.
    ASSERT_TRUE(session->registerFormatCodec(&codec));
    ASSERT_TRUE(session->registerFormatCodec(&radianceCodec));
    const struct {
        const char* name;
        bool geospot;
    } kCases[] = {{"picture.hdr", false}, {"raster.hdr", true}, {"raster.bil", true}};
    for (const auto& k : kCases) {
        const Imgo::ImageFormatCodec* found = nullptr;
        EXPECT_EQ(session->findFormatCodec(specifierOf(k.name), found), Imgo::ImageFormatCodec::Decodable) << k.name;
        if (k.geospot)
            EXPECT_NE(dynamic_cast<const GeospotFormatCodec*>(found), nullptr) << k.name;
        else
            EXPECT_NE(dynamic_cast<const HDRFormatCodec*>(found), nullptr) << k.name;
    }
    // Asked directly, the codec refuses both names, since the header beside picture.bil is the
    // Radiance picture.
    EXPECT_EQ(recognise("picture.hdr"), 2);
    EXPECT_EQ(recognise("picture.bil"), 2);
}

TEST_F(GeospotCodecTest, HostileHeadersOpenWithoutFrames)
{
    // In the first two cases a row of four samples needs 4 bytes but the header grants 1 or 2. In
    // the fourth, three interleaved bands need 12 bytes and get 4. The last asks for 12 million
    // samples while the data file has 64 bytes, and is the one case answered with 2.
    const struct {
        const char* header;
        int status;
    } kCases[] = {
        {"NCOLS 4\nNROWS 3\nTOTALROWBYTES 1\n", 1},
        {"NCOLS 4\nNROWS 3\nBANDROWBYTES 2\n", 1},
        {"NCOLS 4\nNROWS 1\nNBANDS 3\nNBITS 24\n", 1},
        {"NCOLS 4\nNROWS 1\nNBANDS 3\nLAYOUT BIP\nTOTALROWBYTES 4\n", 1},
        {"NCOLS 4\nNROWS 3000000\n", 2},
    };
    write("img.bil", Bytes(64, 1));
    for (const auto& k : kCases) {
        const char* header = k.header;
        write("img.hdr", header);
        EXPECT_EQ(recognise("img.bil"), k.status) << header;
        auto file = open("img.bil");
        // Opening still succeeds; the refusal shows as a file without frames or closure set.
        ASSERT_NE(file, nullptr) << header;
        EXPECT_EQ(file->numFrames(), 0) << header;
        EXPECT_EQ(file->numClosureSetFiles(), 0) << header;
        Frame frame(file->openFrame(0));
        EXPECT_EQ(frame, nullptr) << header;
    }
    // A missing .bil opens as an empty file, whereas the header without data below makes the open
    // throw.
    Frame none(open("absent.bil")->openFrame(0));
    EXPECT_EQ(none, nullptr);
    // A header without its data file: the header is never taken for the data.
    write("lonely.hdr", "NCOLS 1\nNROWS 1\n");
    EXPECT_EQ(recognise("lonely.hdr"), 2);
    try {
        open("lonely.hdr");
        ADD_FAILURE() << "a header without its data file opened";
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

TEST_F(GeospotCodecTest, DataCutShortAfterOpeningIsACorruptFile)
{
    Shape s{4, 4, 3, 1, "BIL", 0, 0, 0, 0};
    writeRaster("img", s);
    auto file = open("img.bil");
    Frame frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // Cut after the frame is opened, so the checks made on opening saw the full 48 bytes. A row
    // takes 4 columns x 3 bands = 12 bytes: row 0 is complete, but row 1 needs bytes 12 to 23 and
    // just 8 of them remain.
    ASSERT_EQ(::truncate(path("img.bil").c_str(), 20), 0);
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    Bytes row(std::size_t(rows->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    rows->start();
    rows->getRow(buffer);  // row 0 is still there
    rows->nextRow();
    try {
        // The short row must raise an exception rather than deliver leftover or partly filled
        // bytes.
        rows->getRow(buffer);
        ADD_FAILURE() << "a row past the data was delivered";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(e->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
        delete e;
    }
}

TEST_F(GeospotCodecTest, CodecAnswers)
{
    // A leading dot is optional and three letters decide, so "bilx" matches and "bi" does not.
    // Case counts here, although recognition accepted other.BIL above.
    for (const char* e : {"bil", ".bip", "bsq", "bilx"})
        EXPECT_TRUE(codec.isExtensionMatch(e)) << e;
    for (const char* e : {"BIL", "hdr", "bi"})
        EXPECT_FALSE(codec.isExtensionMatch(e)) << e;
    // A known starting text shows that a failed lookup leaves the caller's string alone.
    Imgo::StringBuffer text = Imgo::makeStringBuffer(u"unchanged");
    EXPECT_FALSE(codec.getGeospotPropertyName(2, text));
    EXPECT_EQ(Imgo::toUtf8(text), "unchanged");
    EXPECT_TRUE(codec.getGeospotPropertyName(GeospotFormatCodec::PlanarMapping, text));
    EXPECT_EQ(Imgo::toUtf8(text), Imgo::toUtf8(codecText(4108)));
    Imgo::StringBuffer name = codecText(4106);
    // A custom property is identified by its name, so without one the answer is no.
    EXPECT_TRUE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &name));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, nullptr));
    EXPECT_TRUE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    // The codec as a whole answers no, even though frames with wide samples do offer this
    // property.
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::SampleFormat, nullptr));
    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::Geospot);
    ASSERT_NE(factory, nullptr);
    // The caller owns the codec the factory makes; the cast checks that the built-in table entry
    // leads to this class.
    std::unique_ptr<Imgo::ImageFormatCodec> made(factory(0));
    EXPECT_NE(dynamic_cast<GeospotFormatCodec*>(made.get()), nullptr);
}

}  // namespace
