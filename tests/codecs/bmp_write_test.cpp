// Writing BMP files: layouts by bit count, the frame setters, the checks of writeFrame
// with their messages and codes, density, sequential streams and files on paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec/property_texts.h"
#include "codecs/bmp_test_support.h"
#include "codecs/png/png_codec.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace BmpTest;
using DMA = Imgo::DataModelAttributes;

namespace {

// The session is declared before the codec, so it exists first and is destroyed last.
class BmpWriteTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session_;
    BmpFormatCodec codec_;
};

// Describes an image model to isEncodableImage without a real image. Only the data model, the
// pixel size and the bits used vary; the other answers are fixed.
class Attributes : public DMA {
public:
    Attributes(DataModelType type, BitsPerPixel bits, int used) : type_(type), bits_(bits), used_(used) {}
    BitsPerPixel bitsPerPixel() const override { return bits_; }
    int bitsUsedPerPixel() const override { return used_; }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override { return PixelGeneric8; }
    DataType dataType() const override { return UnsignedInteger; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    DataModelType type_;
    BitsPerPixel bits_;
    int used_;
};

// Holds a copy of the stream's bytes, because the stream itself ends with the call to write.
struct Written {
    int status = 0;
    Bytes bytes;
};

// Writes rows into a memory stream with a frame set up by setUp.
template <class SetUp>
Written write(const BmpFormatCodec& codec, std::vector<Bytes> rows, int columns, int bytesPerRow, SetUp setUp)
{
    // Declared before file and frame, so the stream is destroyed after the objects that write to
    // it.
    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(static_cast<Imgo::DataStreamInterface*>(&stream)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    // The size is set before setUp runs and before rows is moved away; from then on rows is empty
    // and its size of no use.
    frame->setDataSize(static_cast<int>(rows.size()), columns);
    setUp(*frame);
    Rows source(std::move(rows), columns, bytesPerRow);
    Written w;
    w.status = file->writeFrame(frame.get(), &source);
    w.bytes = stream.bytes();
    return w;
}

}  // namespace

TEST_F(BmpWriteTest, RgbFramesBecomeTwentyFourBitFiles)
{
    // The fourth byte of each pixel is 9 here, a value that occurs elsewhere only as a real
    // channel of the second row, so an alpha byte that slipped through would shift the expected
    // bytes.
    const Written w = write(codec_, {{1, 2, 3, 9, 4, 5, 6, 9}, {7, 8, 9, 9, 10, 11, 12, 9}}, 2, 8, [](auto& f) {
        f.setDataModelType(DMA::Rgb);
        f.setBitsPerPixel(32);
        f.setBitsUsedPerPixel(24);
    });
    EXPECT_EQ(w.status, 1);
    // Two pixels of 3 bytes make 6, padded to 8, so the file has 54 + 2 * 8 = 70 bytes.
    ASSERT_EQ(w.bytes.size(), 54u + 2 * 8);
    EXPECT_EQ(w.bytes[28], 24);
    EXPECT_EQ(get32(w.bytes, 10), 54u);
    EXPECT_EQ(get32(w.bytes, 22), 2u);  // positive height: bottom row first
    // The bottom image row is stored first, blue first, alpha dropped, padded to 8.
    EXPECT_EQ(Bytes(w.bytes.begin() + 54, w.bytes.end()),
              (Bytes{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
}

// 32 bits used is real alpha: the file holds B, G, R, A bit fields behind a 108-byte
// header, and our reader gives the rows back exactly, transparent pixels included.
TEST_F(BmpWriteTest, RgbaFramesKeepTheirAlphaInBitFieldPixels)
{
    // The alpha values cover 0, 255 and steps between, so a reader or writer that multiplies the
    // colours by alpha, or treats 0 as empty, would alter the rows.
    const std::vector<Bytes> rows = {{1, 2, 3, 0, 4, 5, 6, 9, 7, 8, 9, 255}, {10, 11, 12, 128, 13, 14, 15, 1, 16, 17, 18, 254}};
    const Written w = write(codec_, rows, 3, 12, [](auto& f) {
        f.setDataModelType(DMA::Rgb);
        f.setBitsPerPixel(32);
        f.setBitsUsedPerPixel(32);
    });
    EXPECT_EQ(w.status, 1);
    // The pixels start at 14 + 108 = 122, and two rows of 3 * 4 bytes bring the file to 146.
    ASSERT_EQ(w.bytes.size(), 122u + 2 * 12);
    EXPECT_EQ(get32(w.bytes, 2), 146u);
    EXPECT_EQ(get32(w.bytes, 10), 122u);
    EXPECT_EQ(get32(w.bytes, 14), 108u);
    EXPECT_EQ(w.bytes[28], 32);
    EXPECT_EQ(get32(w.bytes, 30), 3u);  // bit fields
    EXPECT_EQ(get32(w.bytes, 34), 24u);
    // Read as little-endian numbers, the masks for red, green, blue and alpha put blue in the
    // first byte of a pixel and alpha in the last. The pixel 10, 11, 12, 128 is therefore stored
    // as 12, 11, 10, 128.
    EXPECT_EQ(get32(w.bytes, 54), 0xFF0000u);
    EXPECT_EQ(get32(w.bytes, 58), 0xFF00u);
    EXPECT_EQ(get32(w.bytes, 62), 0xFFu);
    EXPECT_EQ(get32(w.bytes, 66), 0xFF000000u);
    EXPECT_EQ(Bytes(w.bytes.begin() + 122, w.bytes.begin() + 134), (Bytes{12, 11, 10, 128, 15, 14, 13, 1, 18, 17, 16, 254}));

    Opened o = open(w.bytes);
    ASSERT_TRUE(o.frame);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Rgb);
    EXPECT_EQ(o.frame->bitsUsedPerPixel(), 32);
    EXPECT_EQ(readAll(w.bytes), rows);

    // Without the alpha mask the same pixels are opaque, as in every other 32-bit file.
    Bytes noMask = w.bytes;
    // Clears just the alpha mask; the compression field still says bit fields, so the colour masks
    // remain in force and only the meaning of the fourth byte changes.
    put32(noMask, 66, 0);
    std::vector<Bytes> opaque = rows;
    for (Bytes& row : opaque)
        for (std::size_t i = 3; i < row.size(); i += 4)
            row[i] = 255;
    EXPECT_EQ(readAll(noMask), opaque);

    // An RGB frame told 24 bits used after 32 is written as 24-bit pixels again.
    const Written back = write(codec_, rows, 3, 12, [](auto& f) {
        f.setDataModelType(DMA::Rgb);
        f.setBitsUsedPerPixel(32);
        f.setBitsUsedPerPixel(24);
    });
    EXPECT_EQ(back.bytes[28], 24);
    EXPECT_EQ(get32(back.bytes, 10), 54u);
}

// Checks how rows are packed and padded at 8, 1, 4 and 2 bits. Apart from the bitonal row, which
// arrives already packed, the writer is given one byte per pixel and does the packing itself.
TEST_F(BmpWriteTest, PaletteAndPackedLayouts)
{
    std::vector<Bytes> rows(3, Bytes{0, 1, 2, 3, 4});
    // A running count cut to a byte: entry 0 is the colour 0, 1, 2 and entry 1 is 3, 4, 5, so
    // swapped channels or entries are noticed.
    Bytes rgb(256 * 3);
    for (int i = 0; i < 256 * 3; ++i)
        rgb[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    const Written eight = write(codec_, rows, 5, 5, [&](auto& f) {
        f.setDataModelType(DMA::Palette);
        f.setNumPaletteEntries(256);
        f.setPalette(rgb.data());
    });
    // The pixels follow 54 bytes of headers and 256 * 4 bytes of palette, at 1078. Three rows of 5
    // bytes padded to 8 add 24, which gives the file size of 1102.
    EXPECT_EQ(get32(eight.bytes, 10), 1078u);
    EXPECT_EQ(get32(eight.bytes, 34), 3u * 8);
    EXPECT_EQ(get32(eight.bytes, 2), 1102u);
    EXPECT_EQ(eight.bytes.size(), 1102u);
    // The first palette entry is turned round to blue, green, red, and its fourth byte is written
    // as 255.
    EXPECT_EQ((Bytes(eight.bytes.begin() + 54, eight.bytes.begin() + 58)), (Bytes{2, 1, 0, 255}));

    const Written one = write(codec_, {{0xA5}}, 8, 1, [](auto& f) { f.setDataModelType(DMA::Bitonal); });
    EXPECT_EQ(get32(one.bytes, 34), 4u);
    EXPECT_EQ((Bytes(one.bytes.end() - 4, one.bytes.end())), (Bytes{0xA5, 0, 0, 0}));

    const Written four = write(codec_, {{1, 2, 3}}, 3, 3, [&](auto& f) {
        f.setDataModelType(DMA::Palette);
        f.setBitsUsedPerPixel(4);
        f.setNumPaletteEntries(16);
        f.setPalette(rgb.data());
    });
    EXPECT_EQ(four.bytes[28], 4);
    // Two pixels share a byte with the first in the high half: 1 and 2 give 0x12, and the lone 3
    // gives 0x30. Two zero bytes fill the row to 4.
    EXPECT_EQ((Bytes(four.bytes.end() - 4, four.bytes.end())), (Bytes{0x12, 0x30, 0, 0}));

    // Two-bit pixels are packed first pixel in the high bits, as readers expect.
    const Written two = write(codec_, {{1, 2, 3, 0, 3}}, 5, 5, [](auto& f) {
        f.setDataModelType(DMA::Gray);
        f.setBitsUsedPerPixel(2);
    });
    EXPECT_EQ(two.bytes[28], 2);
    // The pixels 1, 2, 3, 0 are the bits 01 10 11 00, or 0x6C, and the last 3 stands alone as 11
    // followed by zeros, or 0xC0.
    EXPECT_EQ((Bytes(two.bytes.end() - 4, two.bytes.end())), (Bytes{0x6C, 0xC0, 0, 0}));
    // and read back as gray bytes.
    Opened back = open(two.bytes);
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.frame->dataModelType(), DMA::Gray);
    EXPECT_EQ(back.frame->bitsUsedPerPixel(), 2);
    // Four levels spread over a byte lie 255 / 3 = 85 apart, so the stored values 1, 2 and 3 come
    // back as 85, 170 and 255.
    EXPECT_EQ(readAll(two.bytes)[0], (Bytes{85, 170, 255, 0, 255}));
}

// The frame is given no palette, so the one in the file is made by the writer: an even ramp from
// black to white with an entry for each value the bit count allows.
TEST_F(BmpWriteTest, GrayPalettesNameEveryPixelValue)
{
    const struct {
        int bits;
        int entries;
        int step;
    } cases[] = {{2, 4, 85}, {4, 16, 17}, {8, 256, 1}};
    // The step is 255 / (entries - 1): 255 / 3 = 85, 255 / 15 = 17 and 255 / 255 = 1.
    for (const auto& c : cases) {
        const Written w = write(codec_, {{0}}, 1, 1, [&](auto& f) {
            f.setDataModelType(DMA::Gray);
            f.setBitsUsedPerPixel(c.bits);
        });
        ASSERT_EQ(w.status, 1) << c.bits;
        EXPECT_EQ(get32(w.bytes, 46), static_cast<std::uint32_t>(c.entries)) << c.bits;
        EXPECT_EQ(get32(w.bytes, 10), 54u + 4 * c.entries) << c.bits;
        // Each entry takes 4 bytes, so for 4 entries the last begins at 54 + 12 = 66. It must be
        // white, and the second entry must lie exactly one step above black.
        const std::size_t last = 54 + 4 * (c.entries - 1);
        EXPECT_EQ(w.bytes[last], 255) << c.bits;
        EXPECT_EQ(w.bytes[54 + 4], c.step) << c.bits;
    }
}

TEST_F(BmpWriteTest, DensityIsStoredInPixelsPerMetre)
{
    // The property's 28.35 appears in the header as 2835, a factor of 100, which turns pixels per
    // centimetre into pixels per metre. Both axes are checked, at offsets 38 and 42.
    const Written w = write(codec_, {{0}}, 1, 1, [](auto& f) {
        f.setDataModelType(DMA::Gray);
        const BmpDensityProperty density(28.35, 28.35);
        EXPECT_TRUE(f.setProperty(&density));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> back(f.getProperty(Imgo::FormatCodecPropertyInterface::Density));
        double x = 0, y = 0;
        dynamic_cast<Imgo::FormatCodecDensity&>(*back).getValues(x, y);
        EXPECT_DOUBLE_EQ(x, 28.35);
        Imgo::StringBuffer name;
        Imgo::loadPropertyText(106, name);
        // The same property can be asked for by its text as well as by its identifier. The
        // unique_ptr deletes the object returned, which belongs to the caller.
        EXPECT_NE(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(f.getProperty(name)), nullptr);
    });
    EXPECT_EQ(get32(w.bytes, 38), 2835u);
    EXPECT_EQ(get32(w.bytes, 42), 2835u);
}

// Unfit bit counts and data models are refused with an exception, whereas a palette size out of
// range is passed over in silence and the earlier value stays.
TEST_F(BmpWriteTest, SettersRefuseWhatTheFormatCannotHold)
{
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    for (const DMA::DataModelType type : {DMA::Generic, DMA::Rgb, DMA::Palette, DMA::Gray, DMA::Bitonal}) {
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        // Generic marks the round in which the frame is left without a data model; 16 bits must be
        // refused there too.
        if (type != DMA::Generic)
            frame->setDataModelType(type);
        const auto caught = ImgoTest::catchImgo([&] { frame->setBitsUsedPerPixel(16); });
        EXPECT_EQ(caught.message, "Invalid Bits Per Pixel") << type;
        EXPECT_EQ(caught.code, 7) << type;
    }
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    EXPECT_EQ(ImgoTest::catchImgo([&] { frame->setDataModelType(DMA::Rgb16i); }).code, 7);
    frame->setDataModelType(DMA::Palette);
    // One bit per pixel is refused for a palette frame, although 4 bits are accepted in other
    // tests.
    EXPECT_EQ(ImgoTest::catchImgo([&] { frame->setBitsUsedPerPixel(1); }).code, 7);
    frame->setNumPaletteEntries(7);
    frame->setNumPaletteEntries(0);
    frame->setNumPaletteEntries(257);
    std::vector<Bytes> rows{{0}};
    const Written w = write(codec_, rows, 1, 1, [](auto& f) {
        f.setDataModelType(DMA::Palette);
        f.setNumPaletteEntries(7);
        f.setNumPaletteEntries(0);
        f.setNumPaletteEntries(257);
        // Holds exactly the seven colours that the valid call announced. The array ends with the
        // lambda, before the frame is written.
        const unsigned char rgb[7 * 3] = {};
        f.setPalette(rgb);
    });
    EXPECT_EQ(get32(w.bytes, 46), 7u);
}

// Each step removes the cause of the previous refusal and no more, so the next check in line is
// the one that answers. The steps depend on each other and cannot be reordered.
TEST_F(BmpWriteTest, WriteFrameChecksInOrder)
{
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    Rows rows({{0, 0}}, 2, 2);
    auto expect = [&](Imgo::WriteImageFileFrameInterface* f, Imgo::RowIteratorInterface* r, const char* message,
                      int code) {
        const auto caught = ImgoTest::catchImgo([&] { file->writeFrame(f, r); });
        EXPECT_EQ(caught.message, message);
        EXPECT_EQ(caught.code, code) << message;
    };
    expect(nullptr, &rows, "NULL parameter", 0);
    expect(frame.get(), nullptr, "NULL parameter", 0);
    // A frame of another codec is turned away for its type, before any size is looked at, since
    // neither frame has one so far.
    PngWriteFileFrame foreign;
    expect(&foreign, &rows, "Invalid Frame Attributes", 0);
    Rows empty({}, 0, 0);
    expect(frame.get(), &empty, "Invalid RowIterator dimensions", 2);
    // The iterator has 1 row of 2 columns, so 3 columns on the frame disagree with it.
    frame->setDataSize(1, 3);
    expect(frame.get(), &rows, "RowIterator-Set Parameters mismatch", 3);
    frame->setDataSize(1, 2);
    expect(frame.get(), &rows, "Parameters Set mismatch", 4);  // no data model yet
    frame->setDataModelType(DMA::Palette);
    frame->setBitsUsedPerPixel(4);
    // Four bits can index 16 colours. The setter takes 17 because it is below its own limit of
    // 256, and the conflict with the bit count comes out only in writeFrame.
    frame->setNumPaletteEntries(17);
    expect(frame.get(), &rows, "Parameters Set mismatch", 4);

    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage(static_cast<Imgo::DataStreamInterface*>(&stream)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> gray(out->newFrame());
    gray->setDataSize(1, 2);
    gray->setDataModelType(DMA::Gray);
    EXPECT_EQ(out->writeFrame(gray.get(), &rows), 1);
    // The same file object takes one frame only; a second call throws even though the frame and
    // the rows were just accepted.
    const auto again = ImgoTest::catchImgo([&] { out->writeFrame(gray.get(), &rows); });
    EXPECT_EQ(again.message, "BMP does not support multiple frames");
    EXPECT_EQ(again.code, 5);

    // A stream that refuses to open.
    MemoryStream refusing;
    refusing.opens = false;
    std::unique_ptr<Imgo::WriteImageFileInterface> closed(
        codec_.writeImage(static_cast<Imgo::DataStreamInterface*>(&refusing)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> g2(closed->newFrame());
    g2->setDataSize(1, 2);
    g2->setDataModelType(DMA::Gray);
    Rows again2({{0, 0}}, 2, 2);
    // A stream that does not open is reported by the status -1 and not by an exception, and no
    // byte may have reached it.
    EXPECT_EQ(closed->writeFrame(g2.get(), &again2), -1);
    EXPECT_TRUE(refusing.bytes().empty());
}

TEST_F(BmpWriteTest, SequentialStreamsGetTopDownFilesThatReadBack)
{
    SequentialStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage(&stream));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataSize(2, 3);
    frame->setDataModelType(DMA::Gray);
    Rows rows({{1, 2, 3}, {4, 5, 6}}, 3, 3);
    ASSERT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // The height field is unsigned in get32, so the cast brings back its sign. Without seeking,
    // the rows are stored in the order they arrive, which a negative height announces.
    EXPECT_EQ(static_cast<std::int32_t>(get32(stream.bytes(), 22)), -2);
    Opened o = open(stream.bytes());
    ASSERT_TRUE(o.frame);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Gray);
    EXPECT_EQ(o.frame->dataOrientation(), Imgo::RowsBottomUp);
    const std::vector<Bytes> back = readAll(stream.bytes());
    // The reader delivers this file's last image row first and says so through RowsBottomUp, so
    // the rows come back in reverse order compared with what was written.
    EXPECT_EQ(back, (std::vector<Bytes>{{4, 5, 6}, {1, 2, 3}}));
}

// The three blocks share one path and build on each other: a stopped write, a complete one, and an
// attempt to write over the result. File and frame end with each block, before the disk is
// examined.
TEST_F(BmpWriteTest, FilesOnPathsAndStoppedWrites)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("out.bmp");
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(3, 2);
        frame->setDataModelType(DMA::Gray);
        Rows rows({{1, 2}, {3, 4}, {5, 6}}, 2, 2);
        // Two of the three rows are delivered. The writer then reports 0 and still has to call
        // finish on the iterator once.
        rows.stopAfter = 2;
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
        EXPECT_EQ(rows.finishes, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // a stopped write leaves no file
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        // The same path can be used again only because the stopped write removed its file; an
        // existing one would make writeFrame throw.
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(3, 2);
        frame->setDataModelType(DMA::Gray);
        Rows rows({{1, 2}, {3, 4}, {5, 6}}, 2, 2);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(codec_.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), 0);
    {
        // An existing file is neither replaced nor removed.
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        // Naming an existing file is accepted here; the refusal comes from writeFrame.
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(1, 2);
        frame->setDataModelType(DMA::Gray);
        Rows rows({{1, 2}}, 2, 2);
        EXPECT_TRUE(ImgoTest::catchImgo([&] { file->writeFrame(frame.get(), &rows); }).thrown);
    }
    // This is the size of the second write: headers, 256 palette entries of 4 bytes, and three
    // rows of 2 bytes padded to 4, in total 1090. The one-row image of the last block would have
    // given 1082.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 1024 + 3 * 4);
}

TEST_F(BmpWriteTest, EncodableImages)
{
    // The answers depend on the data model and the bits used together: 2 bits pass for gray but 1
    // does not, while 1 bit passes as bitonal. 16-bit pixels are refused under both RGB models
    // listed.
    const struct {
        DMA::DataModelType type;
        DMA::BitsPerPixel bits;
        int used;
        bool answer;
    } cases[] = {
        {DMA::Rgb, DMA::Bits32, 24, true},     {DMA::Rgb, DMA::Bits32, 32, true},
        {DMA::Rgb, DMA::Bits16, 16, false},    {DMA::Palette, DMA::Bits8, 4, true},
        {DMA::Gray, DMA::Bits8, 2, true},      {DMA::Gray, DMA::Bits8, 1, false},
        {DMA::Bitonal, DMA::Bits1, 1, true},   {DMA::Rgb5b, DMA::Bits16, 15, false},
    };
    for (const auto& c : cases) {
        const Attributes model(c.type, c.bits, c.used);
        EXPECT_EQ(codec_.isEncodableImage(model, Imgo::Size{4, 4}), c.answer) << c.type << " " << c.used;
    }
    const Attributes rgb(DMA::Rgb, DMA::Bits32, 24);
    // The model alone would pass, as the first row of the table shows, so the zero dimension is
    // what is refused.
    EXPECT_FALSE(codec_.isEncodableImage(rgb, Imgo::Size{0, 4}));
}
