// Writing JPEG 2000: the frame's checks, the record a frame fills, and files encoded by
// the codec and read back (bit-exact when lossless, at their place when georeferenced).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/codec_exceptions.h"
#include "jpeg2000_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using Jpeg2000Test::Image;
using Jpeg2000Test::Jpeg2000CodecTest;
using Jpeg2000Test::VectorRows;

// Describes a pixel format for isEncodableImage. The model and the two bit counts vary with the
// test case; the remaining answers are constant.
class Attributes final : public DMA {
public:
    Attributes(DataModelType type, BitsPerPixel bits, int used) : type_(type), bits_(bits), used_(used) {}
    BitsPerPixel bitsPerPixel() const override { return bits_; }
    int bitsUsedPerPixel() const override { return used_; }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override { return PixelGeneric32; }
    DataType dataType() const override { return UnsignedInteger; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    DataModelType type_;
    BitsPerPixel bits_;
    int used_;
};

// Marks itself invalid on construction, so a frame that is handed one can be checked to ignore its
// position.
class InvalidCorrelation final : public Imgo::FormatCodecCorrelation {
public:
    InvalidCorrelation() { setValid(false); }
};

// Packed test pixels: a gradient with a 4 x 4 checkerboard of 40 on top, whose hard edges are
// difficult for lossy coding. x=4, y=0, c=1 gives 12 + 60 + 40 = 112. The fourth byte is a
// constant 7, which differs from the 255 a reader fills in when the file has no alpha.
std::vector<std::uint8_t> pattern(int width, int height, int bpp)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(bpp));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c)
                pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bpp) + std::size_t(c)] =
                    std::uint8_t(c == 3 ? 7 : (x * 3 + y * 5 + c * 60 + ((x / 4 + y / 4) % 2) * 40) & 0xFF);
    return pixels;
}

// The code and message of what a call raises, or -1.
template <class F>
std::pair<int, std::string> raised(F&& call)
{
    // Exceptions arrive as pointers, so type and message are copied out before the object is
    // deleted. Exceptions of other types are not caught and fail the test.
    try {
        call();
    } catch (Imgo::FormatCodecException* e) {
        std::pair<int, std::string> out{int(e->getExceptionType()), Imgo::toUtf8(*e->getMessage())};
        delete e;
        return out;
    }
    return {-1, ""};
}

// Adds the steps for writing to the reading fixture, so a test can write a file and read it back
// with the same codec object.
class Jpeg2000WriteTest : public Jpeg2000CodecTest {
protected:
    struct Write {
        // The defaults describe a 16 x 16 gray image. Several tests fill this struct by position,
        // as in Write{DMA::Gray, 8, 8, 16, 600, -1, nullptr}, so the order of the fields must not
        // change.
        DMA::DataModelType model = DMA::Gray;
        int bits = 8;
        int used = 8;
        int width = 16;
        int height = 16;
        int choice = -1;  // no compression property
        // Borrowed from the test, which keeps the object alive until frameOf has passed it on.
        const Imgo::FormatCodecCorrelation* correlation = nullptr;
    };

    std::unique_ptr<Jpeg2000WriteFile> writeFile(const std::string& path)
    {
        // The tests need the concrete class, while the codec returns an interface. The unique_ptr
        // takes over the object, so each test owns its writer.
        std::unique_ptr<Jpeg2000WriteFile> file(dynamic_cast<Jpeg2000WriteFile*>(codec.writeImage()));
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        return file;
    }

    std::unique_ptr<Jpeg2000WriteFileFrame> frameOf(Jpeg2000WriteFile& file, const Write& w)
    {
        std::unique_ptr<Jpeg2000WriteFileFrame> frame(dynamic_cast<Jpeg2000WriteFileFrame*>(file.newFrame()));
        frame->setDataSize(w.height, w.width);
        // The model goes in before the bit counts because they are checked against it; on a new
        // frame setBitsPerPixel raises. The size call before it takes the height first.
        frame->setDataModelType(w.model);
        frame->setBitsPerPixel(w.bits);
        frame->setBitsUsedPerPixel(w.used);
        if (w.choice >= 0) {
            // The property lives only for this block, so the frame has to take what it needs
            // during setProperty.
            const Jpeg2000Compression compression(static_cast<Jpeg2000CompressionType::Compression>(w.choice));
            frame->setProperty(&compression);
        }
        if (w.correlation != nullptr)
            frame->setProperty(w.correlation);
        return frame;
    }

    // Writes the pattern; the pixels written.
    std::vector<std::uint8_t> write(const std::string& path, const Write& w)
    {
        // File and frame are local and gone when this returns, so a caller can open the path again
        // at once. The frame is declared second and is therefore released before its file.
        auto file = writeFile(path);
        auto frame = frameOf(*file, w);
        // Colour rows have four bytes per pixel even when just 24 bits are used.
        const int bpp = w.model == DMA::Gray ? 1 : 4;
        std::vector<std::uint8_t> pixels = pattern(w.width, w.height, bpp);
        // rows works on its own copy, which leaves pixels intact to be returned as the reference
        // for the comparison.
        VectorRows rows(w.width, w.height, bpp, pixels);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
        // The writer has to bracket its reading with exactly one start and one finish.
        EXPECT_EQ(rows.starts, 1);
        EXPECT_EQ(rows.finishes, 1);
        return pixels;
    }
};

// Unsupported settings must raise in the setter itself, with a fixed code and message, and not
// later when the file is written.
TEST_F(Jpeg2000WriteTest, FrameRefusesWhatItCannotWrite)
{
    auto file = writeFile(dir.file("x.jp2"));
    // Code 7 goes with a model or bit count the writer does not support, code 6 with the palette
    // calls, and -1 means nothing was raised. 16-bit gray is refused here although the reader
    // delivers it. In the last case both 24 and 32 used bits are accepted after 32 bits per pixel,
    // so the used count can be changed again.
    const struct {
        const char* what;
        std::function<void(Jpeg2000WriteFileFrame&)> call;
        int code;
        const char* message;
    } cases[] = {
        {"bits before model", [](Jpeg2000WriteFileFrame& f) { f.setBitsPerPixel(32); }, 7,
         "Invalid bits used per pixel"},
        {"palette model", [](Jpeg2000WriteFileFrame& f) { f.setDataModelType(DMA::Palette); }, 7,
         "Unsupported data model"},
        {"gray 16 bits", [](Jpeg2000WriteFileFrame& f) { f.setDataModelType(DMA::Gray16i); }, 7,
         "Unsupported data model"},
        {"rgb 8 bits",
         [](Jpeg2000WriteFileFrame& f) {
             f.setDataModelType(DMA::Rgb);
             f.setBitsPerPixel(8);
         },
         7, "Invalid bits used per pixel"},
        {"gray 24 used",
         [](Jpeg2000WriteFileFrame& f) {
             f.setDataModelType(DMA::Gray);
             f.setBitsUsedPerPixel(24);
         },
         7, "Invalid bits used per pixel"},
        {"palette entries", [](Jpeg2000WriteFileFrame& f) { f.setNumPaletteEntries(4); }, 6, "Invalid parameter"},
        {"palette", [](Jpeg2000WriteFileFrame& f) { f.setPalette(nullptr); }, 6, "Invalid parameter"},
        {"rgb 32/24",
         [](Jpeg2000WriteFileFrame& f) {
             f.setDataModelType(DMA::Rgb);
             f.setBitsPerPixel(32);
             f.setBitsUsedPerPixel(24);
             f.setBitsUsedPerPixel(32);
         },
         -1, ""},
    };
    for (const auto& c : cases) {
        // A new frame for each case, because a model left over from the case before would hide the
        // check on the order of calls.
        std::unique_ptr<Jpeg2000WriteFileFrame> frame(dynamic_cast<Jpeg2000WriteFileFrame*>(file->newFrame()));
        const auto [code, message] = raised([&] { c.call(*frame); });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// The codec's answer before a frame exists. A zero side is refused, and so is a width of
// 2147483647 even with a single row, while 1 x 1 is the smallest size accepted. Palette and 16-bit
// gray are refused here just as in the frame's setters.
TEST_F(Jpeg2000WriteTest, EncodableImages)
{
    const struct {
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int used;
        Imgo::Size size;
        bool answer;
    } cases[] = {
        {DMA::Gray, DMA::Bits8, 8, {10, 10}, true},     {DMA::Rgb, DMA::Bits32, 24, {10, 10}, true},
        {DMA::Rgb, DMA::Bits32, 32, {1, 1}, true},      {DMA::Rgb, DMA::Bits32, 24, {0, 10}, false},
        {DMA::Gray, DMA::Bits8, 8, {2147483647, 1}, false}, {DMA::Palette, DMA::Bits8, 8, {10, 10}, false},
        {DMA::Gray16i, DMA::Bits16, 16, {10, 10}, false},
    };
    for (const auto& c : cases) {
        const Attributes model(c.model, c.bits, c.used);
        EXPECT_EQ(codec.isEncodableImage(model, c.size), c.answer) << c.model << " " << c.used;
    }
}

TEST_F(Jpeg2000WriteTest, RecordOfAFrame)
{
    auto file = writeFile(dir.file("r.jp2"));
    // Maps the compression choice to the target rate in the record. Having no property is the same
    // as choice 0: both give 1, which the round trips below show to be lossless.
    const struct {
        int choice;
        std::uint16_t rate;
    } rates[] = {{-1, 1}, {0, 1}, {1, 4}, {2, 10}, {3, 25}};
    for (const auto& r : rates) {
        Write w;
        w.choice = r.choice;
        auto frame = frameOf(*file, w);
        NCSFileViewFileInfoEx info;
        // The strings and the band array are supplied by the caller next to the record, and all of
        // them stay alive while it is inspected. Four entries are enough for red, green, blue and
        // alpha.
        std::string datum, projection;
        NCSFileBandInfo bands[4];
        frame->fillFileInfo(info, datum, projection, bands);
        EXPECT_EQ(info.compressionRate, r.rate) << r.choice;
        // The values of a frame without a correlation. They are checked once, as the rates do not
        // affect them. Together they form the record that hasGeoreference takes for none,
        // including a y step of 1 and not -1.
        if (r.choice == -1) {
            EXPECT_EQ(info.cellUnits, EcwKit::CellUnits::Meters);
            EXPECT_EQ(info.fOriginX, 0);
            EXPECT_EQ(info.fOriginY, 0);
            EXPECT_EQ(info.fCellIncrementX, 1);
            EXPECT_EQ(info.fCellIncrementY, 1);
            EXPECT_EQ(info.fCWRotationDegrees, 0);
            EXPECT_STREQ(info.szDatum, "RAW");
            EXPECT_STREQ(info.szProjection, "RAW");
            EXPECT_EQ(info.bandCount, 1);
            EXPECT_STREQ(info.bands[0].description, "Grayscale");
            EXPECT_FALSE(EcwKit::hasGeoreference(info));
        }
    }

    // An invalid correlation is ignored; a valid one sets the upper-left origin.
    Write w;
    w.model = DMA::Rgb;
    w.bits = 32;
    w.used = 24;
    // The height matters for the origin: the lower edge 4000 plus 100 rows of 10 gives the 5000
    // expected below.
    w.height = 100;
    auto frame = frameOf(*file, w);
    InvalidCorrelation invalid;
    invalid.setInsertionPoint(Imgo::Point3d(5, 5, 0));
    // Set before the valid one, at 5, 5, so that neither an invalid position nor its being set
    // first disturbs the record.
    frame->setProperty(&invalid);
    Jpeg2000Correlation geo;
    geo.setInsertionPoint(Imgo::Point3d(1000, 4000, 0));
    geo.setResolution(Imgo::Vector2d(10, 10));
    geo.setResolutionUnits(Imgo::FormatCodecCorrelation::Degrees);
    frame->setProperty(&geo);
    // Datum and projection travel as separate text properties. Just the datum is set here, so the
    // projection has to stay at "RAW".
    const Jpeg2000StringProperty datumText(Imgo::makeStringBuffer(u"WGS84"), Jpeg2000StringProperty::Datum);
    frame->setProperty(&datumText);
    NCSFileViewFileInfoEx info;
    std::string datum, projection;
    NCSFileBandInfo bands[4];
    frame->fillFileInfo(info, datum, projection, bands);
    EXPECT_EQ(info.bandCount, 3);
    EXPECT_EQ(info.colorSpace, EcwKit::ColorSpace::Rgb);
    EXPECT_EQ(info.cellUnits, EcwKit::CellUnits::Degrees);
    EXPECT_DOUBLE_EQ(info.fOriginX, 1000);
    EXPECT_DOUBLE_EQ(info.fOriginY, 5000);
    // The resolution of 10 becomes a step of -10, because rows run down from the upper edge while
    // y grows upwards.
    EXPECT_DOUBLE_EQ(info.fCellIncrementY, -10);
    EXPECT_STREQ(info.szDatum, "WGS84");
    EXPECT_STREQ(info.szProjection, "RAW");

    EXPECT_EQ(frame->getProperty(static_cast<Id>(3)), nullptr);
    // No compression was set on this frame, yet the property is there: the frame answers with an
    // object of its own, which the caller then owns.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> compression(frame->getProperty(Id::Compression));
    ASSERT_NE(dynamic_cast<Jpeg2000Compression*>(compression.get()), nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> templates(frame->newPropertySetIterator());
    ASSERT_NE(templates->openProperty(Id::Compression), nullptr);
    ASSERT_NE(templates->openProperty(Id::Correlation), nullptr);

    // 32 bits used: the alpha is a fourth band.
    w.used = 32;
    // A second frame with its own record and band array. It reuses the two strings, which is
    // possible because the first record is not read after this point.
    auto rgba = frameOf(*file, w);
    NCSFileViewFileInfoEx rgbaInfo;
    NCSFileBandInfo rgbaBands[4];
    rgba->fillFileInfo(rgbaInfo, datum, projection, rgbaBands);
    EXPECT_EQ(rgbaInfo.bandCount, 4);
    // Alpha raises the band count to four but leaves the colour space at Rgb.
    EXPECT_EQ(rgbaInfo.colorSpace, EcwKit::ColorSpace::Rgb);
    EXPECT_STREQ(rgbaInfo.bands[3].description, "Alpha");
}

// Writes the same pattern at the four choices, in gray and in colour, and checks that the first is
// exact and that each further one gives a smaller file.
TEST_F(Jpeg2000WriteTest, RoundTripsAtEveryChoice)
{
    for (const bool rgb : {false, true}) {
        // Starts over for gray and for colour, since their sizes are not comparable. The choices
        // have to run upwards, as each file is measured against the one before it.
        std::uintmax_t previousSize = 0;
        for (const int choice : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(rgb ? "rgb " : "gray ") + std::to_string(choice));
            Write w;
            // Odd sizes that are not powers of two, so the wavelet levels have to deal with uneven
            // halves.
            w.width = 67;
            w.height = 41;
            w.choice = choice;
            if (rgb) {
                w.model = DMA::Rgb;
                w.bits = 32;
                w.used = 24;
            }
            const std::string path = dir.file("rt" + std::to_string(choice) + (rgb ? "c" : "g") + ".jp2");
            const std::vector<std::uint8_t> written = write(path, w);
            const Image image = readFile(*this, path);
            ASSERT_EQ(image.width, w.width);
            ASSERT_EQ(image.height, w.height);
            const int bpp = rgb ? 4 : 1;
            double error = 0;
            for (std::size_t i = 0; i < written.size(); ++i) {
                // With 24 used bits the pattern's 7 in the fourth byte is dropped, and the reader
                // fills in 255.
                if (bpp == 4 && i % 4 == 3) {
                    ASSERT_EQ(image.pixels[i], 255);  // the fourth byte is not written
                    continue;
                }
                error += std::abs(int(image.pixels[i]) - int(written[i]));
                if (choice == 0) {
                    ASSERT_EQ(image.pixels[i], written[i]) << i;
                }
            }
            // The divisor also counts the skipped fourth bytes, so in colour an error of 4 in each
            // written sample gives a mean of 3.
            const double mean = error / double(written.size());
            EXPECT_LT(mean, 48.0);  // a hard-edged pattern: lossy, not noise
            const std::uintmax_t size = std::filesystem::file_size(path);
            if (choice > 0) {
                // A mean above zero shows that the choice really took effect: a lossless file
                // would fail here.
                EXPECT_GT(mean, 0.0);
                EXPECT_LT(size, previousSize);
            }
            previousSize = size;
        }
    }
}

// 32 bits used is real alpha: a fourth band defined as opacity, which our reader gives
// back as the pixels' alpha, exactly when lossless and close at a rate.
TEST_F(Jpeg2000WriteTest, RgbaFramesKeepTheirAlphaBand)
{
    // 37 x 23 is 851 pixels, the divisor of the alpha error at the end.
    const int width = 37, height = 23;
    std::vector<std::uint8_t> written = pattern(width, height, 4);
    // Replaces the constant 7 by a gradient, so an alpha that is lost, constant or shifted would
    // be noticed. The last pixel, x=36, y=22, gives 252 + 242 = 494, stored as 238.
    for (int i = 0; i < width * height; ++i)
        written[std::size_t(i) * 4 + 3] = std::uint8_t((i % width) * 7 + (i / width) * 11);
    // Choice 0 for the exact comparison and choice 2 for the lossy one.
    for (const int choice : {0, 2}) {
        SCOPED_TRACE(choice);
        Write w;
        w.model = DMA::Rgb;
        w.bits = 32;
        w.used = 32;
        w.width = width;
        w.height = height;
        w.choice = choice;
        const std::string path = dir.file("rgba" + std::to_string(choice) + ".jp2");
        auto file = writeFile(path);
        auto frame = frameOf(*file, w);
        // Used in place of the write helper, which generates its own pixels and would put the
        // constant 7 back into the alpha.
        VectorRows rows(width, height, 4, written);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);

        auto read = open(path);
        ASSERT_NE(read, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> readFrame(read->openFrame(0));
        ASSERT_NE(readFrame, nullptr);
        EXPECT_EQ(readFrame->dataModelType(), DMA::Rgb);
        // 32 used bits tell the caller that the fourth byte is real; with 24 it is filler.
        EXPECT_EQ(readFrame->bitsUsedPerPixel(), 32);
        const Image image = readFile(*this, path);
        ASSERT_EQ(image.pixels.size(), written.size());
        // Lossless means that the whole buffer matches, alpha included, so nothing is left to
        // measure.
        if (choice == 0) {
            EXPECT_EQ(image.pixels, written);
            continue;
        }
        double alphaError = 0;
        // Starts at 3 and steps by 4, which visits the alpha bytes alone.
        for (std::size_t i = 3; i < written.size(); i += 4)
            alphaError += std::abs(int(image.pixels[i]) - int(written[i]));
        const double mean = alphaError / double(width * height);
        EXPECT_GT(mean, 0.0);
        EXPECT_LT(mean, 48.0);
    }
}

// A single pixel and strips one pixel wide or high leave little or nothing to halve, so the number
// of resolution levels has to suit the size. No compression choice is set and the pixels must
// still match exactly, which makes lossless the default.
TEST_F(Jpeg2000WriteTest, TinyImagesEncode)
{
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{1, 300}, std::pair{300, 1}}) {
        for (const bool rgb : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            Write w;
            w.width = width;
            w.height = height;
            if (rgb) {
                w.model = DMA::Rgb;
                w.bits = 32;
                w.used = 24;
            }
            const std::string path = dir.file("tiny.jp2");
            const auto written = write(path, w);
            const Image image = readFile(*this, path);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            for (std::size_t i = 0; i < written.size(); ++i) {
                // In colour the fourth byte was written as 7 and comes back as 255, so it is left
                // out.
                if (!rgb || i % 4 != 3) {
                    ASSERT_EQ(image.pixels[i], written[i]);
                }
            }
        }
    }
}

// Follows a position through the whole path: the lower-left corner goes in, is stored as an
// upper-left one, and comes back as the lower-left.
TEST_F(Jpeg2000WriteTest, GeoreferencedWritesReadBackAtTheirInsertionPoint)
{
    Jpeg2000Correlation geo;
    geo.setInsertionPoint(Imgo::Point3d(1000, 4000, 0));
    geo.setResolution(Imgo::Vector2d(10, 10));
    geo.setResolutionUnits(Imgo::FormatCodecCorrelation::Meters);
    Write w;
    w.width = 30;
    // With 100 rows of 10 the upper edge lies at 5000, so a reader that skipped the conversion
    // back would be off by 1000.
    w.height = 100;
    w.correlation = &geo;
    const std::string path = dir.file("geo.jp2");
    write(path, w);
    // The writer also puts a world file next to the image, under the same base name.
    ASSERT_TRUE(std::filesystem::exists(dir.file("geo.j2w")));
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(Id::Correlation));
    auto* correlation = dynamic_cast<Imgo::FormatCodecCorrelation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    // A small tolerance and not equality, because the values are converted to another corner and
    // back in floating point.
    EXPECT_NEAR(insertion.x, 1000, 1e-9);
    EXPECT_NEAR(insertion.y, 4000, 1e-9);
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 10, 1e-9);
    EXPECT_NEAR(resolution.y, 10, 1e-9);
}

// A world file carries numbers and no names, so datum and projection have to come back from the
// image file itself.
TEST_F(Jpeg2000WriteTest, DatumAndProjectionReadBackFromOurOwnBox)
{
    Jpeg2000Correlation geo;
    geo.setInsertionPoint(Imgo::Point3d(1000, 4000, 0));
    geo.setResolution(Imgo::Vector2d(10, 10));
    const Jpeg2000StringProperty datum(Imgo::makeStringBuffer(u"NAD83"), Jpeg2000StringProperty::Datum);
    const Jpeg2000StringProperty projection(Imgo::makeStringBuffer(u"UTM10"), Jpeg2000StringProperty::Projection);
    const std::string path = dir.file("named.jp2");
    {
        auto file = writeFile(path);
        Write w;
        w.correlation = &geo;
        auto frame = frameOf(*file, w);
        // The names are set in addition to the correlation, which has no part in storing them; on
        // reading they are joined into its description.
        frame->setProperty(&datum);
        frame->setProperty(&projection);
        VectorRows rows(w.width, w.height, 1, pattern(w.width, w.height, 1));
        ASSERT_EQ(file->writeFrame(frame.get(), &rows), 0);
    }
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    std::vector<std::pair<int, std::string>> texts;
    for (set->start(); !set->endOfList(); set->step())
        if (auto* text = dynamic_cast<const Jpeg2000StringProperty*>(set->openProperty())) {
            Imgo::StringBuffer value;
            text->getValue(value);
            texts.emplace_back(int(text->typeId()), Imgo::toUtf8(value));
        }
    // Compares the complete list, so the datum has to come before the projection, and no other
    // text property, such as a note on narrowed samples, may appear.
    EXPECT_EQ(texts, (std::vector<std::pair<int, std::string>>{{0, "NAD83"}, {1, "UTM10"}}));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(Id::Correlation));
    auto* correlation = dynamic_cast<Jpeg2000Correlation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::StringBuffer description;
    correlation->getCoordinateSystemDescription(description);
    EXPECT_EQ(Imgo::toUtf8(description), "NAD83 / UTM10");
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 1000, 1e-9);
    EXPECT_NEAR(insertion.y, 4000, 1e-9);
}

// A writer object takes one frame, and a write that fails must not leave a file behind that looks
// like an image.
TEST_F(Jpeg2000WriteTest, WritesOnceAndRemovesFailedOutput)
{
    const std::string path = dir.file("once.jp2");
    auto file = writeFile(path);
    auto frame = frameOf(*file, Write{});
    VectorRows rows(16, 16, 1, pattern(16, 16, 1));
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file is removed so that a second write would be visible. The repeated call returns 0
    // like a success, but nothing is created.
    std::filesystem::remove(path);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // After the first write even a null frame gives 0, so the check for a finished file has to
    // come before the frame is used.
    EXPECT_EQ(file->writeFrame(nullptr, &rows), 0);

    // Stopped by the caller part way: the partial file is removed and the write raises.
    const std::string stopped = dir.file("stopped.jp2");
    auto second = writeFile(stopped);
    auto secondFrame = frameOf(*second, Write{DMA::Gray, 8, 8, 16, 600, -1, nullptr});
    VectorRows some(16, 600, 1, pattern(16, 600, 1));
    // The source ends after 300 of the 600 rows the frame has announced. The writer has to take
    // the false from nextRow as a stop and not as the regular end.
    some.stopAfter = 300;
    const auto [code, message] = raised([&] { second->writeFrame(secondFrame.get(), &some); });
    EXPECT_EQ(code, int(Imgo::FormatCodecException::GeneralFailure));
    EXPECT_FALSE(std::filesystem::exists(stopped));

    // An output that cannot be created.
    auto third = writeFile(dir.file("no/such/dir/x.jp2"));
    auto thirdFrame = frameOf(*third, Write{});
    VectorRows more(16, 16, 1, pattern(16, 16, 1));
    // Only that something is raised is required; the code is left open.
    EXPECT_NE(raised([&] { third->writeFrame(thirdFrame.get(), &more); }).first, -1);

    auto fourth = writeFile(dir.file("r.jp2"));
    // A reference in place of a path is refused with false and without an exception, in line with
    // isDecodableFile.
    EXPECT_FALSE(fourth->setFileSpecifier(
        Imgo::FileSpecifier(Imgo::makeStringBuffer(u"<ref/>"), Imgo::FileSpecifier::FileReference)));
}

// A write the system refuses for want of room names its reason: a file-size limit
// (SIGXFSZ ignored, so writes fail with EFBIG) stands in for a full disk.
TEST_F(Jpeg2000WriteTest, AFullDiskIsNamedAndLeavesNoFile)
{
    const std::string path = dir.file("full.jp2");
    auto file = writeFile(path);
    // 400 x 400 lossless pixels are 160000 bytes before coding, so the encoded file is expected to
    // outgrow the 8 KB limit set below.
    auto frame = frameOf(*file, Write{DMA::Gray, 8, 8, 400, 400, -1, nullptr});
    VectorRows rows(400, 400, 1, pattern(400, 400, 1));
    // The default action of SIGXFSZ ends the process. It has to be ignored before the limit
    // applies, so that the write returns an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowers just the soft limit. The hard limit stays as it was, which is what allows an
    // unprivileged process to raise the soft one again.
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // raised catches the exception, so the limit is put back before a check can end the test. The
    // limit holds for the whole process, and later tests that write files would run into it.
    const auto [code, message] = raised([&] { file->writeFrame(frame.get(), &rows); });
    // The limit goes first and the signal handler second; in the reverse order a write in between
    // could still end the process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, int(Imgo::FormatCodecException::GeneralFailure));
    // The system's own text for the error has to be part of the message. strerror is called here
    // as well, so the wording may vary between platforms.
    EXPECT_EQ(message, std::string("Could not write JPEG 2000 file: ") + std::strerror(EFBIG));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- GDAL as an independent reader

bool haveGdal() { return std::system("gdalinfo --version > /dev/null 2>&1") == 0; }

// Returns what a shell command prints on standard output. Error text is included only if the
// command redirects it with 2>&1, and the exit status is dropped, so callers judge by the output
// or by the files created.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    std::size_t got = 0;
    // Appends exactly the bytes received, so short reads and NUL bytes are kept. fread returns 0
    // at the end of the output or on an error.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// An independent decoder checks what a round trip through our own reader cannot: a mistake made
// the same way in writing and reading would cancel out there.
TEST_F(Jpeg2000WriteTest, GdalReadsOurFilesToOurPixelsAndPlace)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    Jpeg2000Correlation geo;
    geo.setInsertionPoint(Imgo::Point3d(500000, 4100000, 0));
    geo.setResolution(Imgo::Vector2d(30, 30));
    Write w;
    w.model = DMA::Rgb;
    w.bits = 32;
    w.used = 24;
    w.width = 40;
    w.height = 20;
    // Lossless, because the pixels are compared byte for byte.
    w.choice = 0;
    w.correlation = &geo;
    const std::string path = dir.file("ours.jp2");
    const auto written = write(path, w);
    const std::string raw = dir.file("ours.raw");
    // ENVI output is a plain file of samples with its header in a separate file, so its size is
    // exactly 40 * 20 * 3 = 2400 bytes.
    run("gdal_translate -q -of ENVI " + path + " " + raw + " 2>&1");
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 40u * 20u * 3u);  // pixel interleaved
    // The strides differ: GDAL's file has 3 bytes per pixel and ours 4. Band 2 of pixel 2 is at 8
    // there and at 10 here.
    for (int i = 0; i < 800; ++i)
        for (int b = 0; b < 3; ++b)
            ASSERT_EQ(std::uint8_t(bytes[std::size_t(i * 3 + b)]), written[std::size_t(i * 4 + b)]) << i;
    const std::string info = run("gdalinfo " + path);
    // The upper edge is 4100000 + 20 rows * 30 = 4100600. The text is matched literally, so it
    // depends on the way gdalinfo prints its decimals.
    EXPECT_NE(info.find("Origin = (500000.000000000000000,4100600.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos) << info;
}

// Checks alpha in both directions: GDAL reads our fourth band as alpha, and we read GDAL's.
TEST_F(Jpeg2000WriteTest, GdalReadsTheAlphaBandOfOurRgbaFiles)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    Write w;
    w.model = DMA::Rgb;
    w.bits = 32;
    w.used = 32;
    w.width = 24;
    w.height = 10;
    w.choice = 0;
    const std::string path = dir.file("ours_rgba.jp2");
    auto file = writeFile(path);
    auto frame = frameOf(*file, w);
    std::vector<std::uint8_t> written = pattern(w.width, w.height, 4);
    // The index is reduced to one byte, which gives alpha values that vary from pixel to pixel:
    // i=3 gives 39, and i=23 gives 299, stored as 43.
    for (std::size_t i = 3; i < written.size(); i += 4)
        written[i] = std::uint8_t(i * 13);
    VectorRows rows(w.width, w.height, 4, written);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    const std::string info = run("gdalinfo " + path);
    // The band has to exist and also be marked as alpha; a fourth band without that definition
    // would meet just the first check.
    EXPECT_NE(info.find("Band 4 "), std::string::npos) << info;
    EXPECT_NE(info.find("ColorInterp=Alpha"), std::string::npos) << info;
    const std::string raw = dir.file("ours_rgba.raw");
    // INTERLEAVE=BIP puts the four samples of a pixel next to each other, as in written, so the
    // two buffers can be compared index by index.
    run("gdal_translate -q -of ENVI -co INTERLEAVE=BIP " + path + " " + raw + " 2>&1");
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(std::uint8_t(bytes[i]), written[i]) << i;

    // GDAL's own lossless copy defines its alpha band too: ours reads it back as alpha.
    const std::string theirs = dir.file("theirs_rgba.jp2");
    // Both options are needed for an exact copy: full quality and the reversible transform.
    // Otherwise the comparison of whole buffers below would fail on rounding.
    run("gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES " + path + " " + theirs + " 2>&1");
    const Image image = readFile(*this, theirs);
    EXPECT_EQ(image.pixels, written);
}

// The opposite direction: a file encoded by GDAL, with a position that comes from a world file.
TEST_F(Jpeg2000WriteTest, ReadsGdalFilesWithTheirWorldFile)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string source = dir.file("src.jp2");
    write(source, Write{DMA::Gray, 8, 8, 50, 30, 0, nullptr});
    const std::string theirs = dir.file("theirs.jp2");
    run("gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES " + source + " " + theirs + " 2>&1");
    // The exit status of the command is not available, so a missing output file is the sign that
    // this GDAL cannot write the format.
    if (!std::filesystem::exists(theirs))
        GTEST_SKIP() << "this GDAL has no JP2OpenJPEG driver";
    // Clears a world file the conversion may have left, so that the position can come from nowhere
    // but the one written next.
    std::filesystem::remove(dir.file("theirs.j2w"));
    {
        std::ofstream world(dir.file("theirs.j2w"));
        // 101 and 399 are the centre of the upper-left pixel. With pixels of 2 its outer corner is
        // 100, 400, the origin GDAL is expected to print.
        world << "2\n0\n0\n-2\n101\n399\n";
    }
    const std::string info = run("gdalinfo " + theirs);
    EXPECT_NE(info.find("Origin = (100.000000000000000,400.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (2.000000000000000,-2.000000000000000)"), std::string::npos) << info;
    // The reference is our own reading of the source. Both files are lossless, so the two decoded
    // images have to be identical.
    const Image ours = readFile(*this, source);
    const Image image = readFile(*this, theirs);
    ASSERT_EQ(image.pixels, ours.pixels);
    auto file = open(theirs);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(Id::Correlation));
    auto* correlation = dynamic_cast<Imgo::FormatCodecCorrelation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 100, 1e-6);
    EXPECT_NEAR(insertion.y, 340, 1e-6);  // 400 less 30 rows of 2
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 2, 1e-9);
    EXPECT_NEAR(resolution.y, 2, 1e-9);
}

}  // namespace
