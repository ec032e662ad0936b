// Reading JPEG 2000 files written by OpenJPEG's encoder: recognition, the frame's
// layout and pixels, regions and reduced sizes, failed reads, and the geo-referencing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "codec/codec_exceptions.h"
#include "ecwkit/ncs_kit.h"
#include "jpeg2000_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using Jpeg2000Test::Image;
using Jpeg2000Test::Jpeg2000CodecTest;

// Builds a fixture with the given number of default components, declared as sRGB. Callers with
// fewer than three components set colorSpace to gray afterwards, since sRGB describes three colour
// channels.
ImgoTest::J2kFixture rgbFixture(std::uint32_t width, std::uint32_t height, int components)
{
    ImgoTest::J2kFixture fixture;
    fixture.width = width;
    fixture.height = height;
    // assign replaces whatever component list a default fixture starts with, so the count is
    // exactly the argument. A negative count would turn into a huge std::size_t.
    fixture.components.assign(std::size_t(components), ImgoTest::J2kComponent{});
    fixture.colorSpace = OPJ_CLRSPC_SRGB;
    fixture.resolutions = 2;
    return fixture;
}

// Asks the fixture's own value function for a sample, so the expectation cannot drift from the
// pattern the test set. The argument order is component, column, row, while the iterators' region
// calls take the row first.
int expected(const ImgoTest::J2kFixture& fixture, std::uint32_t c, std::uint32_t x, std::uint32_t y)
{
    return fixture.value(c, x, y);
}

// Expects an answer for each kind of input, including those that cannot be opened: a missing file
// and an empty path give NotThisFormat and must not raise.
TEST_F(Jpeg2000CodecTest, RecognisesJpeg2000AndNothingElse)
{
    ImgoTest::J2kFixture raw;
    // With jp2 off the fixture is a bare codestream without the JP2 container, which has to be
    // recognised as well.
    raw.jp2 = false;
    const std::string jp2 = writeFixture("gray.jp2", ImgoTest::J2kFixture{});
    const std::string codestream = writeFixture("raw.j2c", raw);
    const std::string ecw = dir.file("image.ecw");
    // The length is passed explicitly because the literal contains NUL bytes; without it
    // std::string would stop at the first one and the file would hold a single byte.
    ImgoTest::writeBytes(ecw, std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
    // Plain text under a .jp2 name: the extension alone must not make a file decodable.
    const std::string text = dir.file("text.jp2");
    ImgoTest::writeBytes(text, "not a JPEG 2000 file at all");
    const std::string empty = dir.file("empty.jp2");
    ImgoTest::writeBytes(empty, "");

    const struct {
        std::string path;
        Imgo::ImageFormatCodec::FormatDecodability answer;
    } cases[] = {
        {jp2, Imgo::ImageFormatCodec::Decodable},
        {codestream, Imgo::ImageFormatCodec::Decodable},
        {ecw, Imgo::ImageFormatCodec::NotThisFormat},
        {text, Imgo::ImageFormatCodec::NotThisFormat},
        {empty, Imgo::ImageFormatCodec::NotThisFormat},
        {dir.file("missing.jp2"), Imgo::ImageFormatCodec::NotThisFormat},
        {"", Imgo::ImageFormatCodec::NotThisFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognise(c.path), c.answer) << c.path;
    // A specifier that carries a reference instead of a path is turned down with the same answer,
    // not with an exception.
    EXPECT_EQ(codec.isDecodableFile(Imgo::FileSpecifier(Imgo::makeStringBuffer(u"<ref/>"),
                                                        Imgo::FileSpecifier::FileReference),
                                    nullptr),
              Imgo::ImageFormatCodec::NotThisFormat);
}

// Fixes how the band count maps to the frame's data model, its bits and whether rows can be read
// at all.
TEST_F(Jpeg2000CodecTest, FrameLayoutFollowsTheBandCount)
{
    // Two bands have no gray or colour meaning, so they become Generic with 64 bits and no row
    // iterator. Four bands still report 24 used bits: a fourth band by itself is not alpha. A file
    // whose fourth band is defined as opacity reports 32, as the write tests check.
    const struct {
        int components;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int used;
        bool iterates;
    } cases[] = {
        {1, DMA::Gray, DMA::Bits8, 8, true},
        {2, DMA::Generic, DMA::Bits64, 64, false},
        {3, DMA::Rgb, DMA::Bits32, 24, true},
        {4, DMA::Rgb, DMA::Bits32, 24, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        auto fixture = rgbFixture(9, 5, c.components);
        if (c.components < 3)
            fixture.colorSpace = OPJ_CLRSPC_GRAY;
        auto file = open(writeFixture("bands" + std::to_string(c.components) + ".jp2", fixture));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->numFrames(), 1);
        // Frames count from 0, so in a file of one frame index 1 is out of range and gives null.
        EXPECT_EQ(file->openFrame(1), nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr);
        int rows = 0, columns = 0;
        // Rows come first and columns second, the reverse of the fixture's width and height: 9
        // wide and 5 high gives 5, 9.
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, 5);
        EXPECT_EQ(columns, 9);
        EXPECT_EQ(frame->dataModelType(), c.model);
        EXPECT_EQ(frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.used);
        EXPECT_EQ(frame->dataType(), DMA::UnsignedInteger);
        EXPECT_TRUE(frame->isAccessModeSupported(0));
        EXPECT_FALSE(frame->isAccessModeSupported(1));
        EXPECT_TRUE(frame->isAccessModeSupported(2));
        EXPECT_TRUE(frame->isAccessModeSupported(3));
        // A null iterator is the normal answer for the Generic model, so callers have to test the
        // pointer before they use it.
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        EXPECT_EQ(it != nullptr, c.iterates);
    }
}

// Colour pixels are delivered as four bytes whether the file has three or four bands; the fourth
// byte is filler of 255 and not the file's fourth band.
TEST_F(Jpeg2000CodecTest, DeliversGrayAndTheFirstThreeBandsWithOpaqueAlpha)
{
    for (const int components : {1, 3, 4}) {
        SCOPED_TRACE(components);
        auto fixture = rgbFixture(13, 7, components);
        if (components == 1)
            fixture.colorSpace = OPJ_CLRSPC_GRAY;
        // The component offset of 71 makes swapped bands show up, and the mask keeps values in 8
        // bits: c=2, x=12, y=6 gives 228 + 30 + 142 = 400, stored as 144. The extra 100 on band 3
        // gives 57 at the origin, so a leaked fourth band could not pass for the 255 expected
        // there.
        fixture.value = [](std::uint32_t c, std::uint32_t x, std::uint32_t y) {
            return int((x * 19 + y * 5 + c * 71 + (c == 3 ? 100 : 0)) & 0xFF);
        };
        // The same file name is reused for each band count. That works because readFile has
        // released its file and frame by the time it returns.
        const Image image = readFile(*this, writeFixture("px.jp2", fixture));
        ASSERT_EQ(image.width, 13);
        ASSERT_EQ(image.height, 7);
        const int bpp = components == 1 ? 1 : 4;
        ASSERT_EQ(image.bytesPerPixel, bpp);
        for (std::uint32_t y = 0; y < 7; ++y)
            for (std::uint32_t x = 0; x < 13; ++x) {
                // Rows are packed without padding. With 4 bytes per pixel, pixel x=2, y=1 starts
                // at (13 + 2) * 4 = 60.
                const std::uint8_t* p = image.pixels.data() + (y * 13 + x) * std::uint32_t(bpp);
                // At most three bands are compared; for a four-band file the last one is dropped
                // by the reader.
                for (int c = 0; c < std::min(components, 3); ++c)
                    ASSERT_EQ(p[c], expected(fixture, std::uint32_t(c), x, y)) << x << "," << y;
                if (bpp == 4) {
                    ASSERT_EQ(p[3], 255);
                }
            }
    }
}

// One band of 9 to 16 bits is 16-bit gray with its values whole; deeper colour bands keep
// the 8-bit rule, and the frame says so in a property.
TEST_F(Jpeg2000CodecTest, DeepSamplesAreDeliveredWholeOrNarrowedWithANote)
{
    // bitsUsed is the size of the delivered sample and not the file's precision: 9 and 12 bits
    // both report 16. Colour reports 24 whatever its depth, and 8-bit gray stays at 8.
    const struct {
        int components;
        std::uint32_t precision;
        bool isSigned;
        DMA::DataType dataType;
        int bitsUsed;
    } cases[] = {
        {1, 16, false, DMA::UnsignedInteger, 16}, {1, 16, true, DMA::SignedInteger, 16},
        {1, 12, false, DMA::UnsignedInteger, 16}, {1, 9, true, DMA::SignedInteger, 16},
        {1, 8, false, DMA::UnsignedInteger, 8},   {3, 16, false, DMA::UnsignedInteger, 24},
        {4, 12, false, DMA::UnsignedInteger, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.precision) + (c.isSigned ? "s" : "u"));
        auto fixture = rgbFixture(11, 6, c.components);
        if (c.components == 1)
            fixture.colorSpace = OPJ_CLRSPC_GRAY;
        for (auto& component : fixture.components) {
            component.precision = c.precision;
            component.isSigned = c.isSigned;
        }
        // The lowest value the precision can hold, and the number of distinct values. Signed 9
        // bits gives -256 and 512, so samples run from -256 to 255; unsigned 12 bits gives 0 and
        // 4096.
        const int low = c.isSigned ? -(1 << (c.precision - 1)) : 0;
        const int span = 1 << c.precision;
        // The arithmetic is unsigned and the remainder is taken before low is added, which keeps
        // each sample in range. For signed 9 bits, x=1, y=0 gives 2971 % 512 = 411, and 411 - 256
        // = 155.
        fixture.value = [low, span](std::uint32_t b, std::uint32_t x, std::uint32_t y) {
            return low + int((x * 2971u + y * 613u + b * 4099u) % unsigned(span));
        };
        auto file = open(writeFixture("deep.jp2", fixture));
        ASSERT_NE(file, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.bitsUsed);
        EXPECT_EQ(frame->dataType(), c.dataType);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        std::string note;
        // Walks the properties in the order the iterator needs: start, then open, close and step
        // until endOfList. The close runs for properties of other types too, which the cast turns
        // into null.
        for (set->start(); !set->endOfList(); set->step()) {
            const auto* text = dynamic_cast<const Jpeg2000StringProperty*>(set->openProperty());
            if (text != nullptr && text->typeId() == Jpeg2000StringProperty::Narrowed) {
                Imgo::StringBuffer value;
                text->getValue(value);
                note = Imgo::toUtf8(value);
            }
            set->closeProperty();
        }
        // The note must be there exactly when samples were narrowed, which in this table means the
        // colour cases with 24 bits used. Gray of 8 or 16 bits must come without it.
        EXPECT_EQ(note.empty(), c.bitsUsed != 24);
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        ASSERT_NE(rows, nullptr);
        // Three layouts: one byte for 8-bit gray, two for 16-bit gray, and four for colour, where
        // 24 used bits still occupy a 32-bit pixel.
        const int bpp = c.bitsUsed == 8 ? 1 : c.bitsUsed == 16 ? 2 : 4;
        const Image image = readAll(*rows, bpp);
        ASSERT_EQ(image.width, 11);
        for (std::uint32_t y = 0; y < 6; ++y)
            for (std::uint32_t x = 0; x < 11; ++x) {
                const std::uint8_t* p = image.pixels.data() + (y * 11 + x) * std::uint32_t(bpp);
                if (bpp == 2) {
                    std::int32_t v = 0;
                    // The bytes are copied into a type of the right sign before widening: -256
                    // read through uint16_t would come out as 65280. memcpy also avoids reading a
                    // 16-bit value through a byte pointer, and it takes the bytes in the host's
                    // order.
                    if (c.isSigned) {
                        std::int16_t s16 = 0;
                        std::memcpy(&s16, p, 2);
                        v = s16;
                    } else {
                        std::uint16_t u16 = 0;
                        std::memcpy(&u16, p, 2);
                        v = u16;
                    }
                    ASSERT_EQ(v, fixture.value(0, x, y)) << x << "," << y;
                } else {
                    // Narrowing keeps the top 8 bits and cuts the rest off without rounding. A
                    // 12-bit 2971 becomes 2971 >> 4 = 185. The 8-bit gray case also comes through
                    // here, with a shift of 0.
                    for (int b = 0; b < std::min(c.components, 3); ++b)
                        ASSERT_EQ(int(p[b]), (fixture.value(std::uint32_t(b), x, y) - low) >> (c.precision - 8))
                            << x << "," << y;
                }
            }
    }
}

// One iterator goes through clamping, a region, a reduced size and back to full size, so the steps
// depend on their order.
TEST_F(Jpeg2000CodecTest, RegionsClampAndOutputSizesScale)
{
    ImgoTest::J2kFixture fixture;
    fixture.width = 100;
    fixture.height = 100;
    // 32 does not divide 100, so the last tile in each direction is a partial one of 4 samples.
    fixture.tileWidth = fixture.tileHeight = 32;
    auto file = open(writeFixture("big.jp2", fixture));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
    // A second view of the object that plain owns. It must not be deleted, and it is valid as long
    // as plain is.
    auto* it = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(plain.get());
    ASSERT_NE(it, nullptr);

    int row = 0, column = 0;
    // Out-of-range starts are clamped to the image without an error: row -5 becomes 0, and column
    // 20000 becomes 99, the last index.
    it->setRegionStart(-5, 20000);
    it->getRegionStart(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 99);

    it->setRegionStart(10, 20);
    // The end is inclusive: rows 10 to 14 are 5 rows, and columns 20 to 29 are 10 columns. The
    // region is set before readAll, which takes its sizes from the iterator and then calls start.
    it->setRegionEnd(14, 29);
    const Image region = readAll(*it, 1);
    ASSERT_EQ(region.width, 10);
    ASSERT_EQ(region.height, 5);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 10; ++x)
            ASSERT_EQ(region.pixels[y * 10 + x], expected(fixture, 0, x + 20, y + 10));

    // Goes back to the whole image first, so that the output size scales 100 x 100 and not the
    // region. The two factors differ, 4 across and 5 down, so the aspect ratio need not be kept.
    it->setFullRegion();
    it->setOutputSize(Imgo::Size(25, 20));
    EXPECT_EQ(it->numColumns(), 25);
    EXPECT_EQ(it->numRows(), 20);
    EXPECT_EQ(it->bytesPerRow(), 25);
    const Image reduced = readAll(*it, 1);
    // 25 * 20 pixels of one byte. The sample values are left open here, since scaling may blend
    // neighbours.
    EXPECT_EQ(reduced.pixels.size(), 500u);
    it->clearOutputSize();
    EXPECT_EQ(it->numColumns(), 100);
    EXPECT_EQ(it->numRows(), 100);

    auto* sampling = dynamic_cast<Imgo::SubSamplingInterface*>(frame.get());
    ASSERT_NE(sampling, nullptr);
    // In these cases a wanted size is granted as it stands when both sides are smaller than the
    // full size. 500 x 900 exceeds the height and 1000 x 400 does not reduce the width, so both
    // get the full 1000 x 800.
    const struct {
        Imgo::Size wanted, answer;
    } sizes[] = {
        {{500, 900}, {1000, 800}},
        {{500, 400}, {500, 400}},
        {{1000, 400}, {1000, 800}},
    };
    for (const auto& s : sizes) {
        Imgo::Size nearest, atLeast;
        // The full size is an argument and need not be the frame's own: this image is 100 x 100,
        // yet the answers follow from 1000 x 800.
        EXPECT_TRUE(sampling->getSubSampledSize(Imgo::Size(1000, 800), s.wanted, nearest, atLeast));
        EXPECT_EQ(nearest, s.answer);
        EXPECT_EQ(atLeast, s.answer);
    }
}

// A caller that goes on after the exception must find zeros in its row and not leftovers, so both
// the exception and the buffer are checked.
TEST_F(Jpeg2000CodecTest, RowsMissingFromATruncatedFileAreZeroedAndRaise)
{
    auto fixture = rgbFixture(64, 64, 3);
    const std::string bytes = ImgoTest::encodeJ2k(fixture);
    // Makes sure the file is big enough for its first half to hold more than a few header bytes.
    ASSERT_GT(bytes.size(), 400u);
    const std::string path = dir.file("cut.jp2");
    ImgoTest::writeBytes(path, bytes.substr(0, bytes.size() / 2));
    auto file = open(path);
    ASSERT_NE(file, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (frame == nullptr || frame->bitsUsedPerPixel() != 24)
        return;  // refused at the header: also sound
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    ASSERT_NE(it, nullptr);
    it->start();
    // The row is filled with a non-zero byte so that the zeros found later prove getRow cleared
    // it.
    std::vector<unsigned char> bytesOfRow(std::size_t(it->bytesPerRow()), 0xAB);
    Imgo::StaticBuffer row(bytesOfRow.data(), int(bytesOfRow.size()));
    Imgo::FormatCodecException* raised = nullptr;
    try {
        // This codec interface throws exceptions by pointer. The catch therefore takes a pointer,
        // and the test owns the object and deletes it once its type is checked.
        it->getRow(row);
    } catch (Imgo::FormatCodecException* e) {
        raised = e;
    }
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
    delete raised;
    for (int i = 0; i < row.numBytes(); ++i)
        ASSERT_EQ(row.data()[i], 0) << i;
}

// ---- geo-referencing

struct Record {
    const char* datum;
    const char* projection;
    // The origin is the outer corner of the upper-left cell, and an increment is the step per
    // cell. incrementY is negative where y grows upwards, as in the insertion point test.
    double originX, originY, incrementX, incrementY;
    EcwKit::CellUnits units;
    double rotation;
};

// The row count is a parameter because the lower edge depends on it; the width plays no part in
// the values these tests check.
NCSFileViewFileInfoEx recordOf(const Record& r, std::uint32_t rows)
{
    NCSFileViewFileInfoEx info;
    info.width = 50;
    info.height = rows;
    info.szDatum = r.datum;
    info.szProjection = r.projection;
    info.fOriginX = r.originX;
    info.fOriginY = r.originY;
    info.fCellIncrementX = r.incrementX;
    info.fCellIncrementY = r.incrementY;
    info.cellUnits = r.units;
    info.fCWRotationDegrees = r.rotation;
    return info;
}

TEST(Jpeg2000Correlation, FollowsTheRecord)
{
    // The names RAW and RAW with origin 0, 0 and steps of 1 mean no georeference. One departure is
    // enough to change that: an origin of 5, a datum or a projection. "raw" and "Raw" still give
    // an empty description, so the names are compared without regard to case. A projection without
    // a datum gives no description, both are joined as "WGS84 / UTM", and Invalid units turn into
    // Unitless.
    const struct {
        Record record;
        bool georeferenced;
        const char* description;
        Imgo::FormatCodecCorrelation::Units units;
    } cases[] = {
        {{"RAW", "RAW", 0, 0, 1, 1, EcwKit::CellUnits::Meters, 0}, false, "", Imgo::FormatCodecCorrelation::Meters},
        {{"raw", "Raw", 5, 0, 1, 1, EcwKit::CellUnits::Meters, 0}, true, "", Imgo::FormatCodecCorrelation::Meters},
        {{"WGS84", "RAW", 0, 0, 1, 1, EcwKit::CellUnits::Degrees, 0}, true, "WGS84",
         Imgo::FormatCodecCorrelation::Degrees},
        {{"RAW", "UTM", 0, 0, 1, 1, EcwKit::CellUnits::Feet, 0}, true, "", Imgo::FormatCodecCorrelation::Feet},
        {{"WGS84", "UTM", 0, 0, 1, 1, EcwKit::CellUnits::Invalid, 0}, true, "WGS84 / UTM",
         Imgo::FormatCodecCorrelation::Unitless},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.record.datum) + " " + c.record.projection);
        NCSFileViewFileInfoEx info = recordOf(c.record, 100);
        EXPECT_EQ(EcwKit::hasGeoreference(info), c.georeferenced);
        const Jpeg2000Correlation correlation(&info);
        // The correlation is valid even for a record without georeference; whether there is one is
        // a separate question, answered by hasGeoreference.
        EXPECT_TRUE(correlation.isValid());
        EXPECT_EQ(correlation.getIdentifier(), Id::Correlation);
        Imgo::StringBuffer description;
        correlation.getCoordinateSystemDescription(description);
        EXPECT_EQ(Imgo::toUtf8(description), c.description);
        // Wrapping the text in std::string compares characters; comparing the two const char
        // pointers would compare addresses.
        EXPECT_EQ(correlation.hasCoordinateSystemDescription(), std::string(c.description) != "");
        Imgo::FormatCodecCorrelation::Units units{};
        correlation.getResolutionUnits(units);
        EXPECT_EQ(units, c.units);
    }
}

// The record holds the upper-left corner and the correlation the lower-left one: 5000 + 100 rows *
// -10 = 4000. The resolution is a size, so the step of -10 is reported as 10.
TEST(Jpeg2000Correlation, InsertionPointIsTheLowerLeftCorner)
{
    NCSFileViewFileInfoEx info = recordOf({"RAW", "RAW", 1000, 5000, 10, -10, EcwKit::CellUnits::Meters, 0}, 100);
    const Jpeg2000Correlation correlation(&info);
    Imgo::Point3d insertion;
    correlation.getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.x, 1000);
    EXPECT_DOUBLE_EQ(insertion.y, 4000);
    Imgo::Vector2d resolution;
    correlation.getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 10);
    EXPECT_DOUBLE_EQ(resolution.y, 10);
    std::unique_ptr<Jpeg2000Correlation> copy(correlation.clone());
    copy->getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.y, 4000);
}

// Checks both sides: a plain file has no correlation, and a world file next to the image is enough
// to give it one.
TEST_F(Jpeg2000CodecTest, PropertiesOnlyForGeoreferencedFiles)
{
    const std::string plain = writeFixture("plain.jp2", ImgoTest::J2kFixture{});
    {
        auto file = open(plain);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_EQ(frame->getProperty(Id::Correlation), nullptr);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        ASSERT_NE(set, nullptr);  // returned even when empty
        EXPECT_EQ(set->numProperties(), 0);
    }
    ImgoTest::J2kFixture fixture;
    fixture.width = 20;
    fixture.height = 10;
    const std::string geo = writeFixture("geo.jp2", fixture);
    {
        // A world file holds six numbers: x step, two rotation terms, y step, then the centre of
        // the upper-left pixel. Half a pixel of 1 turns the centre 101, 299 into the corner 100,
        // 300. The name has to match geo.jp2, and the block closes the stream so that the text is
        // on disk before the image is opened.
        std::ofstream world(dir.file("geo.j2w"));
        world << "2\n0\n0\n-2\n101\n299\n";
    }
    auto file = open(geo);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(Id::Correlation));
    auto* correlation = dynamic_cast<Jpeg2000Correlation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.x, 100);
    EXPECT_DOUBLE_EQ(insertion.y, 280);  // upper edge 300, ten rows of 2
    // A georeferenced frame still answers null for properties it does not carry; the compression
    // choice is not reported on reading.
    EXPECT_EQ(frame->getProperty(Id::Compression), nullptr);
}

}  // namespace
