// The JPEG codec against libjpeg itself: recognition answers, decoded pixels of every
// colour space and of reduced and region reads, the frame's properties, damaged and
// truncated data, and the writer's parameters and errors.
#include <gtest/gtest.h>

#include "codec/file_read_descriptor.h"
#include "codecs/jfif/jfif_codec.h"
#include "image/color/color_model.h"
#include "image/row_provider.h"
#include "jfif_test_support.h"

using namespace JfifTest;
using DMA = Imgo::DataModelAttributes;

namespace {

// The fourth byte is the constant 255 because the codec is compared in four-byte pixels, while
// libjpeg's RGB output has three. The bound i + 2 < size() also holds for empty input, and an
// incomplete last pixel would be dropped.
Bytes rgbToRgbx(const Bytes& rgb)
{
    Bytes out;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
}

// The CMYK bytes are inverted, 255 meaning no ink, so both v and k are amounts of ink from 0 to 1.
// With K at 155 and one colour byte at 55, k is 100/255 and v is 200/255; the formula gives about
// 33.4, and adding 0.5 before the cut to int makes it 33. The expected pixels must follow this
// same rounding, since the test compares them byte for byte.
Bytes cmykToRgbx(const Bytes& cmyk)
{
    Bytes out;
    for (std::size_t i = 0; i + 3 < cmyk.size(); i += 4) {
        const double k = (255 - cmyk[i + 3]) / 255.0;
        for (int c = 0; c < 3; ++c) {
            const double v = (255 - cmyk[i + c]) / 255.0;
            out.push_back(static_cast<unsigned char>(static_cast<int>((1 - v * (1 - k) - k) * 255 + 0.5) & 0xFF));
        }
        out.push_back(255);
    }
    return out;
}

// Bytes of the first marker segment of the given type (FF type), or npos.
std::size_t findMarker(const Bytes& file, unsigned char type)
{
    // The scan starts behind the two bytes of the start marker and compares byte pairs without
    // following segment lengths. The result is the index of the FF byte, so callers add 2 to reach
    // the length field and 4 to reach the segment's content.
    for (std::size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == type)
            return i;
    return std::string::npos;
}

Imgo::ImageFormatCodec::FormatDecodability recognise(const Bytes& bytes)
{
    // The directory object has to live until isDecodableFile has read the file, so it is a local
    // of this function and not a temporary.
    PngTest::TempDir dir;
    const std::string path = dir.file("x.jpg");
    PngTest::writeFile(path, bytes);
    JfifFormatCodec codec;
    return codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
}

}  // namespace

TEST(JfifRecognition, AnswersFollowTheStructureOfTheStream)
{
    Make progressive;
    progressive.progressive = true;
    Make arithmetic;
    arithmetic.arithmetic = true;
    const Bytes baseline = makeJpeg(Make{});
    const std::size_t sof = findMarker(baseline, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    // The segment length is big-endian and counts its own two bytes but not the two of the marker.
    // A frame header with three components has length 17, so the segment ends at sof + 19, and the
    // file cut there still holds the complete header.
    const std::size_t sofEnd = sof + 2 + (baseline[sof + 2] << 8 | baseline[sof + 3]);
    Bytes cutAfterFrameHeader(baseline.begin(), baseline.begin() + static_cast<long>(sofEnd));
    Bytes badTableAfterFrameHeader = baseline;
    const std::size_t dht = findMarker(baseline, 0xC4);
    // The damaged table has to come behind the frame header. Ahead of it, libjpeg would stop
    // before it had seen a frame, which is a different case with a different answer.
    ASSERT_GT(dht, sof);
    badTableAfterFrameHeader[dht + 4] = 0x7F;  // a Huffman table class and index libjpeg refuses
    // Frame headers with a side of 0: recognition stops in the frame header itself.
    auto withSize = [&](int height, int width) {
        // Marker, length and the precision byte take 2 + 2 + 1 bytes, so the height starts at sof
        // + 5 and the width at sof + 7, both big-endian. The lambda changes a copy, leaving
        // baseline intact for the other cases.
        Bytes b = baseline;
        b[sof + 5] = static_cast<unsigned char>(height >> 8);
        b[sof + 6] = static_cast<unsigned char>(height & 0xFF);
        b[sof + 7] = static_cast<unsigned char>(width >> 8);
        b[sof + 8] = static_cast<unsigned char>(width & 0xFF);
        return b;
    };
    // A start marker, one quantisation table and an end marker: a well-formed stream without an
    // image. The length 0x43 is 67, made of 2 length bytes, 1 byte for precision and index, and
    // the 64 table entries added below.
    Bytes tablesOnly = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    tablesOnly.insert(tablesOnly.end(), 64, 1);
    tablesOnly.insert(tablesOnly.end(), {0xFF, 0xD9});

    // What decides the answer is how far the stream holds together. Failing before a usable frame
    // header means the format is not claimed, failing after it means a damaged file, and a sound
    // stream the codec has no decoder for is recognised only. One zero side counts as damage, but
    // 0 x 0 does not count as this format.
    struct Case {
        const char* name;
        Bytes bytes;
        Imgo::ImageFormatCodec::FormatDecodability answer;
    } cases[] = {
        {"baseline", baseline, Imgo::ImageFormatCodec::Decodable},
        {"progressive", makeJpeg(progressive), Imgo::ImageFormatCodec::Decodable},
        {"arithmetic", makeJpeg(arithmetic), Imgo::ImageFormatCodec::RecognisedNotDecodable},
        {"tables only", tablesOnly, Imgo::ImageFormatCodec::RecognisedNotDecodable},
        {"FF D8 then not FF", {0xFF, 0xD8, 0x00, 0xE0, 0x00, 0x10}, Imgo::ImageFormatCodec::NotThisFormat},
        {"three bytes", {0xFF, 0xD8, 0xFF}, Imgo::ImageFormatCodec::NotThisFormat},
        {"empty", {}, Imgo::ImageFormatCodec::NotThisFormat},
        {"cut before the frame header", Bytes(baseline.begin(), baseline.begin() + static_cast<long>(sof)),
         Imgo::ImageFormatCodec::NotThisFormat},
        {"cut after the frame header", cutAfterFrameHeader, Imgo::ImageFormatCodec::DamagedFile},
        {"bad table after the frame header", badTableAfterFrameHeader, Imgo::ImageFormatCodec::DamagedFile},
        {"frame header of 0 x 0", withSize(0, 0), Imgo::ImageFormatCodec::NotThisFormat},
        {"frame header of height 0, width 8", withSize(0, 8), Imgo::ImageFormatCodec::DamagedFile},
        {"frame header of height 8, width 0", withSize(8, 0), Imgo::ImageFormatCodec::DamagedFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.answer) << c.name;

    JfifFormatCodec codec;
    // A path that cannot be opened gives an ordinary answer and not an exception, so a caller can
    // try codecs in turn.
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier("/nonexistent/x.jpg"), nullptr),
              Imgo::ImageFormatCodec::NotThisFormat);
}

TEST(JfifRead, EveryColourSpaceMatchesLibjpegsOwnDecode)
{
    struct Case {
        const char* name;
        Make make;
        // The colour space libjpeg is asked to decode to. It is CMYK for both four-component files
        // because libjpeg converts YCCK to CMYK but neither of them to RGB; the last step to RGB
        // is made by cmykToRgbx.
        J_COLOR_SPACE reference;
        DMA::DataModelType model;
    };
    Make progressive;
    progressive.progressive = true;
    Make gray;
    gray.in = JCS_GRAYSCALE;
    Make cmyk;
    cmyk.in = JCS_CMYK;
    Make ycck;
    ycck.in = JCS_CMYK;
    ycck.jpeg = JCS_YCCK;
    Make restarts;
    restarts.restartRows = 1;
    // Seventy rows make five MCU rows even at 16 pixel rows each, so a restart interval of one MCU
    // row is passed several times within the image.
    restarts.height = 70;
    Make wide;
    // Neither side is a multiple of the 8-pixel block: 517 is 64 * 8 + 5, and 3 rows do not fill
    // one block. The padding the decoder produces must not show up in the rows.
    wide.width = 517;
    wide.height = 3;
    const Case cases[] = {
        {"baseline", Make{}, JCS_RGB, DMA::Rgb},     {"progressive", progressive, JCS_RGB, DMA::Rgb},
        {"gray", gray, JCS_GRAYSCALE, DMA::Gray},    {"cmyk", cmyk, JCS_CMYK, DMA::Rgb},
        {"ycck", ycck, JCS_CMYK, DMA::Rgb},          {"restart markers", restarts, JCS_RGB, DMA::Rgb},
        {"wide", wide, JCS_RGB, DMA::Rgb},
    };
    for (const Case& c : cases) {
        const Bytes file = makeJpeg(c.make);
        const Decoded reference = libjpegDecode(file, c.reference);
        const Read read = readBytes(file);
        // A fatal check, because the size and pixel comparisons mean nothing after a failed read.
        // It leaves the whole test, so the cases behind the failing one do not run.
        ASSERT_FALSE(read.failure.thrown) << c.name << ": " << read.failure.message;
        EXPECT_EQ(read.model, c.model) << c.name;
        EXPECT_EQ(read.rows, c.make.height) << c.name;
        EXPECT_EQ(read.columns, c.make.width) << c.name;
        // Gray pixels are compared as they are, one byte each; the other two kinds are widened to
        // four bytes first.
        const Bytes expected = c.reference == JCS_GRAYSCALE ? reference.pixels
                               : c.reference == JCS_CMYK    ? cmykToRgbx(reference.pixels)
                                                            : rgbToRgbx(reference.pixels);
        EXPECT_EQ(read.pixels, expected) << c.name;
    }
}

TEST(JfifRead, ReducedSizesAndRegionsMatchLibjpeg)
{
    Make m;
    // Sides that 2, 4 and 8 do not divide show the rounding: libjpeg rounds up, giving 102 x 39,
    // 51 x 20 and 26 x 10. A codec that rounded down would already differ at 1/2.
    m.width = 203;
    m.height = 77;
    const Bytes file = makeJpeg(m);
    JfifFormatCodec codec;
    // The stream is declared before the objects that read from it, so it is destroyed after them.
    MemoryStream stream(file);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    // A second interface of the frame object itself, not a new object: it must not be deleted and
    // is valid only as long as frame is.
    auto* sizes = dynamic_cast<Imgo::SubSamplingInterface*>(frame.get());
    ASSERT_NE(sizes, nullptr);
    EXPECT_TRUE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubSampledRows));

    for (int d : {2, 4, 8}) {
        const Decoded reference = libjpegDecode(file, JCS_RGB, d);
        Imgo::Size nearest, atLeast;
        ASSERT_TRUE(sizes->getSubSampledSize({203, 77}, {reference.width, reference.height}, nearest, atLeast));
        EXPECT_EQ(nearest.width, reference.width) << d;
        EXPECT_EQ(nearest.height, reference.height) << d;
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        auto* scaled = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(rows.get());
        ASSERT_NE(scaled, nullptr);
        // The size has to be set before readRows starts the iterator. It is taken from the
        // reference decode, so it is exactly one of the sizes libjpeg can produce.
        scaled->setOutputSize({reference.width, reference.height});
        const Read out = readRows(*rows);
        ASSERT_FALSE(out.failure.thrown) << out.failure.message;
        EXPECT_EQ(out.columns, reference.width);
        EXPECT_EQ(out.pixels, rgbToRgbx(reference.pixels)) << "1/" << d;
    }

    // Between the reductions: the nearest one below and the smallest one above.
    Imgo::Size nearest, atLeast;
    // For 60 x 20 the 1/4 size of 51 x 20 meets the height but not the width, so it can only be
    // the nearest one below. The smallest size covering both sides is the 1/2 size, 102 x 39.
    sizes->getSubSampledSize({203, 77}, {60, 20}, nearest, atLeast);
    EXPECT_EQ(nearest.width, 51);
    EXPECT_EQ(nearest.height, 20);
    EXPECT_EQ(atLeast.width, 102);
    EXPECT_EQ(atLeast.height, 39);
    // A width of 300 is more than the image has, so the full size is expected for both results,
    // although the height of 20 alone would be met at 1/4. Nothing larger than the image is
    // offered.
    sizes->getSubSampledSize({203, 77}, {300, 20}, nearest, atLeast);
    EXPECT_EQ(nearest.width, 203);
    EXPECT_EQ(atLeast.height, 77);

    // A region at full size is the crop of the whole decode.
    const Decoded full = libjpegDecode(file, JCS_RGB);
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    auto* region = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(rows.get());
    // Both calls take the row first and the column second, unlike Size, which starts with the
    // width. The end is inclusive: rows 10 to 40 are 31 rows and columns 7 to 150 are 144 columns.
    region->setRegionStart(10, 7);
    region->setRegionEnd(40, 150);
    const Read out = readRows(*rows);
    ASSERT_FALSE(out.failure.thrown);
    ASSERT_EQ(out.rows, 31);
    ASSERT_EQ(out.columns, 144);
    Bytes crop;
    for (int y = 10; y <= 40; ++y)
        for (int x = 7; x <= 150; ++x) {
            // The reference has three bytes per pixel and no row padding, so the first pixel of
            // the region, row 10 and column 7, starts at (10 * 203 + 7) * 3 = 6111.
            const unsigned char* p = &full.pixels[(static_cast<std::size_t>(y) * 203 + x) * 3];
            crop.insert(crop.end(), {p[0], p[1], p[2], 255});
        }
    EXPECT_EQ(out.pixels, crop);
}

TEST(JfifRead, DensityAndCommentsBecomeProperties)
{
    // Unit 0 gives only a pixel aspect ratio. At 1 x 1 it says nothing and no property is
    // expected, while 2 x 3 is kept without units. A zero on one side makes the whole density
    // absent, even with a real unit.
    struct Case {
        int unit, x, y;
        bool present;
        Imgo::FormatCodecDensity::Units units;
    } cases[] = {
        {0, 1, 1, false, Imgo::FormatCodecDensity::NoUnits},
        {0, 2, 3, true, Imgo::FormatCodecDensity::NoUnits},
        {1, 72, 72, true, Imgo::FormatCodecDensity::PerInch},
        {2, 118, 120, true, Imgo::FormatCodecDensity::PerCentimeter},
        {1, 0, 72, false, Imgo::FormatCodecDensity::NoUnits},
    };
    for (const Case& c : cases) {
        Make m;
        m.densityUnit = c.unit;
        m.xDensity = c.x;
        m.yDensity = c.y;
        // The length of 7 is passed because a plain C string would end at the zero byte and leave
        // "sec". The comment has to come back whole, so its length must be taken from the segment
        // and not from a terminator.
        m.comments = {"first", std::string("sec\0ond", 7), "third"};
        JfifFormatCodec codec;
        MemoryStream stream(makeJpeg(m));
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(
            frame->getProperty(Imgo::FormatCodecPropertyInterface::Density));
        auto* density = dynamic_cast<JfifDensity*>(property.get());
        EXPECT_EQ(density != nullptr, c.present) << c.unit << " " << c.x << "x" << c.y;
        // Two of the five cases have no density property; their units column is not read.
        if (density != nullptr) {
            double x = 0, y = 0;
            Imgo::FormatCodecDensity::Units units{};
            density->getValues(x, y);
            density->getUnits(units);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(units, c.units);
        }
        std::vector<std::string> comments;
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step()) {
            // The property is used only between openProperty and closeProperty, so its text is
            // copied into a string before the close. The copy uses numDataBytes() to keep the
            // embedded zero byte.
            if (auto* comment = dynamic_cast<JfifComment*>(set->openProperty())) {
                Imgo::StringBuffer value;
                comment->getValue(value);
                comments.emplace_back(reinterpret_cast<const char*>(value.data()), value.numDataBytes());
            }
            set->closeProperty();
        }
        // Comparing the whole lists checks number and order as well as the texts.
        EXPECT_EQ(comments, m.comments);
    }
}

TEST(JfifRead, RowsPastTheLastAreZeroAndPassesRepeat)
{
    const Bytes file = makeJpeg(Make{});
    JfifFormatCodec codec;
    MemoryStream stream(file);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    // The lambda ends the first iterator's life before the second is made. Both come from the same
    // frame over the same stream, so the second pass has to begin decoding again from the start of
    // the data.
    const Read first = [&] {
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        return readRows(*rows);
    }();
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    rows->start();
    Bytes row(static_cast<std::size_t>(rows->bytesPerRow()));
    // The buffer wraps the memory of row, which is how the decoded bytes arrive there; row must
    // not be resized while buffer is in use.
    Imgo::StaticBuffer buffer(row.data(), rows->bytesPerRow());
    Bytes second;
    for (int y = 0; y < rows->numRows(); ++y) {
        rows->getRow(buffer);
        second.insert(second.end(), row.begin(), row.end());
        rows->nextRow();
    }
    EXPECT_EQ(second, first.pixels);
    // The fill makes the check meaningful: zeros can then only come from getRow writing them, not
    // from a row it left untouched. The loop above has already moved the iterator one past the
    // last row.
    std::fill(row.begin(), row.end(), 0xAB);
    rows->getRow(buffer);
    EXPECT_EQ(row, Bytes(row.size(), 0));
    rows->finish();
}

TEST(JfifRead, TruncatedAndDamagedDataIsTheCodecException)
{
    Make progressive;
    progressive.progressive = true;
    for (const Make& m : {Make{}, progressive}) {
        const Bytes file = makeJpeg(m);
        // The step gives at most 23 cuts spread over the file; for 2300 bytes it is 101. The last
        // possible cut loses the end marker and at least one byte before it, so some image data is
        // missing too. By itself libjpeg only warns about a premature end and fills up the image,
        // so the exception has to be raised by the codec.
        for (std::size_t cut = 3; cut < file.size() - 2; cut += file.size() / 23 + 1) {
            const Read read = readBytes(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
            EXPECT_TRUE(read.failure.thrown) << "cut at " << cut;
            if (read.failure.thrown) {
                EXPECT_EQ(read.failure.message, "Corrupt image file");
                EXPECT_EQ(read.failure.code, Imgo::FormatCodecException::CorruptFile);
            }
        }
    }
    // A file that cannot be opened gives an empty frame and no rows.
    JfifFormatCodec codec;
    const Imgo::FileSpecifier missing = ImgoTest::pathSpecifier("/nonexistent/x.jpg");
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&missing));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    // Starting at 0 shows that the -1 values are written by getDataSize. Opening the missing file
    // does not throw, so callers have to look at the size or at the null iterator.
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, -1);
    EXPECT_EQ(columns, -1);
    EXPECT_EQ(frame->dataModelType(), DMA::Generic);
    EXPECT_EQ(frame->newRowIterator(), nullptr);
}

TEST(JfifRead, ThroughTheReadDescriptorDamageIsTheCodecException)
{
    // Declared first so that it outlives the descriptors, row providers and buffers below.
    ImgoTest::ScopedSession session;
    PngTest::TempDir dir;
    const Bytes file = makeJpeg(Make{});
    const std::string whole = dir.file("whole.jpg");
    const std::string cut = dir.file("cut.jpg");
    PngTest::writeFile(whole, file);
    PngTest::writeFile(cut, Bytes(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3)));
    const JfifFormatCodec codec;

    Imgo::FileReadDescriptor good(ImgoTest::pathSpecifier(whole), &codec);
    EXPECT_EQ(good.loadMethod(), Imgo::FileReadDescriptor::SubSampledReads);
    std::unique_ptr<Imgo::RowProviderInterface> rows(good.read());
    ASSERT_TRUE(rows);
    Imgo::DataBuffer row(rows->bytesPerRow());
    Bytes pixels;
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        // Only width * 4 bytes of a row are kept, so padding that bytesPerRow() may include stays
        // out of the comparison.
        pixels.insert(pixels.end(), row.data(), row.data() + rows->size().width * 4);
    }
    const Bytes expected = rgbToRgbx(libjpegDecode(file, JCS_RGB).pixels);
    // The sizes must agree before std::mismatch runs, because this form of it reads expected for
    // as long as pixels lasts. Reporting the first differing offset also avoids printing both
    // images.
    ASSERT_EQ(pixels.size(), expected.size());
    const auto mismatch = std::mismatch(pixels.begin(), pixels.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == pixels.end()) << "first difference at byte " << (mismatch.first - pixels.begin());

    Imgo::FileReadDescriptor damaged(ImgoTest::pathSpecifier(cut), &codec);
    // Creating the provider and reading its rows are both inside the guarded call, so the test
    // does not depend on which of them meets the missing data.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
        std::unique_ptr<Imgo::RowProviderInterface> cutRows(damaged.read());
        Imgo::DataBuffer buffer(cutRows->bytesPerRow());
        while (cutRows->rowsRemaining() > 0)
            cutRows->getNextRow(buffer);
    });
    EXPECT_EQ(caught.message, "Corrupt image file");
    EXPECT_EQ(caught.code, Imgo::FormatCodecException::CorruptFile);
}

TEST(JfifCodec, WhatTheCodecAnswersAboutItself)
{
    PngTest::DistinctPropertyTexts texts;
    JfifFormatCodec codec;
    Imgo::StringBuffer one, seven, name;
    codec.getExtensionText(1, one);
    // There are two extensions, so 7 is out of range; such an index is expected to give the text
    // of the first one.
    codec.getExtensionText(7, seven);
    EXPECT_EQ(ImgoTest::text(one), ImgoTest::text(seven));
    EXPECT_EQ(codec.getNumExtensions(), 2);
    EXPECT_TRUE(codec.isExtensionMatch(".jpg"));
    EXPECT_TRUE(codec.isExtensionMatch("jpg"));
    EXPECT_FALSE(codec.isExtensionMatch("png"));
    EXPECT_TRUE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Density, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Transparency, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, nullptr));
    ASSERT_TRUE(codec.getJfifPropertyName(JfifIds::Comment, name));
    EXPECT_TRUE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &name));
    // Overwrites the comment's name in the same buffer, and the lookup in the write frame further
    // down uses this value. Progressive output is a property of writing: the codec does not list
    // it as supported, yet the write frame has it.
    ASSERT_TRUE(codec.getJfifPropertyName(JfifIds::ProgressiveOutput, name));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &name));
    // The write frame finds each of its properties by name.
    JfifWriteFileFrame frame;
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> progressive(frame.getProperty(name));
    EXPECT_NE(dynamic_cast<JfifProgressiveOutput*>(progressive.get()), nullptr);
    EXPECT_FALSE(codec.getJfifPropertyName(static_cast<JfifIds::JfifPropertyIdentifier>(2), name));
    EXPECT_TRUE(codec.isFormatFeature(Imgo::ImageFormatCodec::DataStreams));

    const Imgo::RgbModel rgb24(24);
    EXPECT_TRUE(codec.isEncodableImage(rgb24, {100, 100}));
    // The limit is libjpeg's own, 65500 pixels a side, so 65535 is refused although it fits the
    // 16-bit size fields of the format.
    EXPECT_FALSE(codec.isEncodableImage(rgb24, {65535, 100}));
}
