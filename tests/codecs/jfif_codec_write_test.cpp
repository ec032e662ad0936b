// The JPEG writer: parameters as libjpeg reads them back, the default quality and
// progressive output, the frame description's refusals and libjpeg's and the stream's
// failures as the codec exception.
#include <gtest/gtest.h>

#include "codecs/jfif/jfif_codec.h"
#include "codecs/png/png_properties.h"
#include "jfif_test_support.h"

using namespace JfifTest;
using DMA = Imgo::DataModelAttributes;

namespace {

struct Written {
    Bytes file;
    // Stays at -1 when writeFrame throws, so a failed write cannot be taken for the success value
    // 0.
    int answer = -1;
    ImgoTest::Caught failure;
};

// The three colours follow different slopes, so swapped channels or swapped axes change the
// picture. The products wrap at 256: x = 30 gives 270, stored as 14. The fourth byte is a
// parameter so that a test can show it has no influence.
std::vector<Bytes> rgbxRows(int width, int height, unsigned char fourth)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {static_cast<unsigned char>(x * 9), static_cast<unsigned char>(y * 13),
                                   static_cast<unsigned char>((x + y) * 5), fourth});
        rows.push_back(row);
    }
    return rows;
}

// Writes rows through the codec into memory with the given properties.
Written write(DMA::DataModelType model, int width, int height, std::vector<Bytes> rows,
              const std::vector<const Imgo::FormatCodecPropertyInterface*>& properties = {},
              long long failWritesAfter = -1)
{
    // Row buffers come from the session's allocator.
    ImgoTest::ScopedSession session;
    JfifFormatCodec codec;
    MemoryStream stream;
    stream.failWritesAfter = failWritesAfter;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&stream));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(model);
    // Rows come first here, so height is passed before width. The model and size are in place
    // before the properties are set and the frame is written.
    frame->setDataSize(height, width);
    for (const auto* p : properties)
        EXPECT_TRUE(frame->setProperty(p));
    // Gray rows have one byte per pixel and RGB rows four; the rows passed in must be laid out to
    // match.
    const int pixelBytes = model == DMA::Gray ? 1 : 4;
    PngCodecTest::MemoryRowIterator iterator(std::move(rows), width * pixelBytes, width);
    Written out;
    // A thrown exception ends up in failure and leaves answer at its initial value, so tests can
    // examine both outcomes in the same way.
    out.failure = ImgoTest::catchImgo([&] { out.answer = file->writeFrame(frame.get(), &iterator); });
    // The bytes are taken while file and frame still exist, so writeFrame itself has to have
    // completed the output. After a failure this holds whatever was written up to then.
    out.file = stream.bytes();
    return out;
}

struct Header {
    int unit, x, y;
    bool progressive;
    int components;
};

// Reads the header with plain libjpeg, so the writer is not checked by the codec's own reader. The
// standard error handler exits the process on a fatal error, so the input must have an intact
// header.
Header header(const Bytes& file)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be set before jpeg_create_decompress, which already reports through
    // it and keeps this field when it clears the rest of the structure.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // The fields are copied out before the decompressor is destroyed.
    Header h{info.density_unit, info.X_density, info.Y_density, info.progressive_mode != 0, info.num_components};
    jpeg_destroy_decompress(&info);
    return h;
}

}  // namespace

TEST(JfifWrite, DensityReachesTheJfifHeader)
{
    JfifDensity perInch;
    perInch.setUnits(Imgo::FormatCodecDensity::PerInch);
    perInch.setValues(72.0, 72.0);
    JfifDensity zero;
    zero.setUnits(Imgo::FormatCodecDensity::PerInch);
    zero.setValues(0.0, 10.0);
    JfifDensity truncated;
    // Densities are whole numbers in a JFIF header. The fraction is cut off and not rounded, so
    // 300.7 becomes 300 as soon as the value is set.
    truncated.setValues(300.7, 300.2);
    double x = 0, y = 0;
    truncated.getValues(x, y);
    EXPECT_EQ(x, 300.0);
    EXPECT_EQ(y, 300.0);

    const Header inch = header(write(DMA::Rgb, 8, 8, rgbxRows(8, 8, 255), {&perInch}).file);
    EXPECT_EQ(inch.unit, 1);
    EXPECT_EQ(inch.x, 72);
    EXPECT_EQ(inch.y, 72);
    // A zero on one side drops the whole density, including its unit: the header shows 1 x 1
    // without units and not inches with a repaired value. Setting the property still succeeds, as
    // write() checks.
    const Header ignored = header(write(DMA::Rgb, 8, 8, rgbxRows(8, 8, 255), {&zero}).file);
    EXPECT_EQ(ignored.unit, 0);
    EXPECT_EQ(ignored.x, 1);
    EXPECT_EQ(ignored.y, 1);

    // Another codec's density (a PNG converted to JPEG) keeps its resolution.
    PngDensity png;
    png.setUnits(Imgo::FormatCodecDensity::PerInch);
    png.setValues(150.0, 150.0);
    const Header converted = header(write(DMA::Rgb, 8, 8, rgbxRows(8, 8, 255), {&png}).file);
    EXPECT_EQ(converted.unit, 1);
    EXPECT_EQ(converted.x, 150);
}

TEST(JfifWrite, DefaultQualityIsTheShownOneAndProgressiveIsProgressive)
{
    const auto rows = rgbxRows(40, 24, 255);
    const Written plain = write(DMA::Rgb, 40, 24, rows);
    ASSERT_FALSE(plain.failure.thrown) << plain.failure.message;
    EXPECT_EQ(plain.answer, 0);
    JfifCompression shown;  // the default the frame's property set shows
    EXPECT_EQ(shown.getValue(), 100);
    // Identical files prove that leaving the property out and passing the displayed default of 100
    // lead to the same encoder settings.
    EXPECT_EQ(write(DMA::Rgb, 40, 24, rows, {&shown}).file, plain.file);
    JfifCompression low;
    low.setValue(0);
    const Written lowest = write(DMA::Rgb, 40, 24, rows, {&low});
    EXPECT_EQ(lowest.answer, 0);
    // File size stands in for quality: the same picture at value 0 must take fewer bytes than at
    // the default.
    EXPECT_LT(lowest.file.size(), plain.file.size());

    JfifProgressiveOutput progressive;
    progressive.setValue(true);
    const Written multi = write(DMA::Rgb, 40, 24, rows, {&progressive});
    EXPECT_FALSE(header(plain.file).progressive);
    EXPECT_TRUE(header(multi.file).progressive);
    // Both read back through the codec as what libjpeg decodes.
    for (const Bytes& file : {plain.file, multi.file}) {
        const Read read = readBytes(file);
        ASSERT_FALSE(read.failure.thrown);
        EXPECT_EQ(read.pixels.size(), std::size_t(40 * 24 * 4));
    }
}

TEST(JfifWrite, FourthBytesAreIgnoredAndGrayAndCommentsAreWritten)
{
    // The colours are the same in both calls and only the fourth byte differs, so equal files show
    // that it never reaches the encoder.
    EXPECT_EQ(write(DMA::Rgb, 17, 9, rgbxRows(17, 9, 0)).file, write(DMA::Rgb, 17, 9, rgbxRows(17, 9, 255)).file);

    std::vector<Bytes> gray;
    for (int y = 0; y < 5; ++y)
        gray.push_back(Bytes(11, static_cast<unsigned char>(y * 40)));
    JfifComment comment(Imgo::AsciiStringBuffer(""), kJfifWriteCommentBytes);
    Imgo::StringBuffer text;
    // The count of 5 leaves out the terminating zero, so the comment read back must be exactly
    // five bytes long.
    text.set(5, reinterpret_cast<const unsigned char*>("hello"), Imgo::StringBuffer::Ascii);
    comment.setValue(text);
    // The same object is passed twice on purpose. Setting a comment adds one and does not replace
    // the previous one, so the file has to contain two.
    const Written written = write(DMA::Gray, 11, 5, gray, {&comment, &comment});
    ASSERT_EQ(written.answer, 0);
    EXPECT_EQ(header(written.file).components, 1);
    JfifFormatCodec codec;
    MemoryStream stream(written.file);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    EXPECT_EQ(frame->dataModelType(), DMA::Gray);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    int comments = 0;
    for (set->start(); !set->endOfList(); set->step()) {
        if (auto* c = dynamic_cast<JfifComment*>(set->openProperty())) {
            Imgo::StringBuffer value;
            c->getValue(value);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data()), value.numDataBytes()), "hello");
            ++comments;
        }
        set->closeProperty();
    }
    EXPECT_EQ(comments, 2);
}

TEST(JfifWrite, DescriptionRefusals)
{
    JfifWriteFileFrame frame;
    // A 16-bit pixel is refused under all three models, including the one where no real model has
    // been chosen.
    for (DMA::DataModelType model : {DMA::Generic, DMA::Rgb, DMA::Gray}) {
        frame.setDataModelType(model);
        const ImgoTest::Caught bits = ImgoTest::catchImgo([&] { frame.setBitsUsedPerPixel(16); });
        EXPECT_EQ(bits.message, "Invalid bits used per pixel");
        EXPECT_EQ(bits.code, 7);
    }
    // The model has to be set first because the accepted depth depends on it: gray takes 8 bits
    // per pixel and refuses 32.
    frame.setDataModelType(DMA::Gray);
    EXPECT_EQ(ImgoTest::catchImgo([&] { frame.setBitsPerPixel(32); }).code, 7);
    EXPECT_FALSE(ImgoTest::catchImgo([&] { frame.setBitsPerPixel(8); }).thrown);
    const ImgoTest::Caught count = ImgoTest::catchImgo([&] { frame.setNumPaletteEntries(2); });
    EXPECT_EQ(count.message, "Invalid parameter");
    EXPECT_EQ(count.code, 6);
    // The palette is refused as such, so its content does not matter; the array only provides a
    // valid pointer.
    const unsigned char rgb[3] = {};
    EXPECT_EQ(ImgoTest::catchImgo([&] { frame.setPalette(rgb); }).code, 6);
}

TEST(JfifWrite, LibjpegAndStreamFailuresAreCorruptImageFile)
{
    // Wider than libjpeg accepts.
    std::vector<Bytes> wide = {Bytes(70000, 1)};
    // One row is enough, since the width of 70000 alone is above libjpeg's limit of 65500. The
    // error appears during writeFrame: setting the size in write() happens outside the guarded
    // call and must not throw.
    const Written tooWide = write(DMA::Gray, 70000, 1, wide);
    EXPECT_EQ(tooWide.failure.message, "Corrupt image file");
    EXPECT_EQ(tooWide.failure.code, 8);

    // The picture and its description are valid here, so the failure can only come from the
    // stream, which is told to stop accepting data after 100.
    const Written full = write(DMA::Rgb, 64, 64, rgbxRows(64, 64, 255), {}, 100);
    EXPECT_EQ(full.failure.message, "Corrupt image file");
    EXPECT_EQ(full.failure.code, 8);
}
