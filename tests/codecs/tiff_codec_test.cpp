// The TIFF codec over files that libtiff writes in the test: recognition answers,
// frame descriptions, streams, direct tile reads, pixels of every common layout and
// compression, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "image/data_model.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;
using DMA = Imgo::DataModelAttributes;

namespace {

// The session is declared before the codec, so it is set up first and destroyed last, and its
// directory holds the files the tests write. Tests that need another level than 1 build a codec of
// their own.
class TiffCodecTest : public ::testing::Test {
protected:
    // A failed write is only recorded and the path is returned regardless, so the checks that
    // follow still run. Tests call samples again with the same layout for their expected bytes, so
    // it must give the same bytes for equal layouts.
    std::string write(const std::string& name, const Layout& l) const
    {
        const std::string path = session.directory().file(name);
        EXPECT_TRUE(writeTiff(path, l, samples(l))) << name;
        return path;
    }

    // Uses a fresh codec for the level asked for, which leaves the fixture's codec out of the
    // answer.
    int recognise(const std::string& path, int level = 1) const
    {
        TiffFormatCodec codec(level);
        return codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
    }

    // The specifier is a local that dies on return, so the reader handed back must not depend on
    // that pointer later. The caller owns the reader.
    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path) const
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    // The cast reaches info() and the tile calls, which the tests use on the concrete class. A
    // null from openFrame stays null here, so callers check the pointer first.
    std::unique_ptr<TiffReadFileFrame> frame(Imgo::ReadImageFileInterface& file, int index = 0) const
    {
        return std::unique_ptr<TiffReadFileFrame>(dynamic_cast<TiffReadFileFrame*>(file.openFrame(index)));
    }

    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};
};

// Just the three values isEncodableImage looks at.
class Attributes final : public DMA {
public:
    Attributes(DataModelType type, BitsPerPixel bits, DataType data) : type_(type), bits_(bits), data_(data) {}
    BitsPerPixel bitsPerPixel() const override { return bits_; }
    // This and the other constant answers only complete the interface. A codec that began to
    // consult them would see 0 used bits and an 8-bit generic pixel type for any image.
    int bitsUsedPerPixel() const override { return 0; }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override { return PixelGeneric8; }
    DataType dataType() const override { return data_; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    DataModelType type_;
    BitsPerPixel bits_;
    DataType data_;
};

// Sets only what differs from the Layout defaults; tests copy the result and change one or two
// fields, so a different answer can be put down to those fields.
Layout rgb8()
{
    Layout l;
    l.spp = 3;
    l.photometric = PHOTOMETRIC_RGB;
    return l;
}

// The answers form three groups: 0 for a file the codec takes, 1 for a TIFF whose compression or
// photometric it turns down, and 2 for a file it does not claim, which includes BigTIFF.
TEST_F(TiffCodecTest, RecognitionAnswersByHeaderAndDirectories)
{
    Layout lzw = rgb8();
    lzw.compression = COMPRESSION_LZW;
    Layout big = rgb8();
    big.bigTiff = true;
    // Four separate planes with a bandList description answer 2. The copy with three planes keeps
    // both the description and the planar setting and answers 0, so neither of those decides
    // alone.
    Layout planar4;
    planar4.spp = 4;
    planar4.photometric = PHOTOMETRIC_RGB;
    planar4.planar = PLANARCONFIG_SEPARATE;
    planar4.description = "{\n  bandList = \n  {1 2 3 4}\n}";
    Layout planar3 = planar4;
    planar3.spp = 3;
    Layout reduced = rgb8();
    reduced.subfile = FILETYPE_REDUCEDIMAGE;
    Layout gray3;
    gray3.spp = 3;
    Layout lab = rgb8();
    lab.photometric = PHOTOMETRIC_CIELAB;

    // LZW is the one row whose answer depends on the level: 1 at level 0, then 0 at levels 1 and
    // 2. The other rows repeat one answer, which pins that the level does not touch them.
    struct Case {
        const char* name;
        Layout layout;
        int level0, level1, level2;
    } cases[] = {
        {"rgb.tif", rgb8(), 0, 0, 0},         {"big.tif", big, 2, 2, 2},
        {"lzw.tif", lzw, 1, 0, 0},            {"planar4.tif", planar4, 2, 2, 2},
        {"planar3.tif", planar3, 0, 0, 0},    {"reduced.tif", reduced, 0, 0, 0},
        {"gray3.tif", gray3, 0, 0, 0},        {"lab.tif", lab, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.name, c.layout);
        EXPECT_EQ(recognise(path, 0), c.level0) << c.name;
        EXPECT_EQ(recognise(path, 1), c.level1) << c.name;
        EXPECT_EQ(recognise(path, 2), c.level2) << c.name;
    }

    // Old-style JPEG: the compression tag alone decides.
    const std::string ojpeg = write("ojpeg.tif", rgb8());
    // The file is written as ordinary RGB and only its tag is changed afterwards. The assertion
    // matters because an unpatched file would answer 0, as rgb.tif does.
    ASSERT_TRUE(patchTag(ojpeg, TIFFTAG_COMPRESSION, COMPRESSION_OJPEG));
    EXPECT_EQ(recognise(ojpeg), 1);

    // Not TIFF: other bytes, a short file, a missing file, a byte-order mismatch.
    const std::string dir = session.directory().file("");
    // The byte-order mark and the 42 are right, but six bytes cannot hold the classic header of
    // eight.
    writeFile(dir + "junk.tif", Bytes{'I', 'I', 42, 0, 8, 0});
    writeFile(dir + "mixed.tif", Bytes{'I', 'M', 42, 0, 8, 0, 0, 0});
    // The header is complete and big-endian, and points to a first directory at offset 8, which is
    // exactly where this file ends.
    writeFile(dir + "be.tif", Bytes{'M', 'M', 42, 0, 0, 0, 0, 8});
    EXPECT_EQ(recognise(dir + "junk.tif"), 2);
    EXPECT_EQ(recognise(dir + "mixed.tif"), 2);
    EXPECT_EQ(recognise(dir + "be.tif"), 2);  // classic header, but no directory libtiff reads
    EXPECT_EQ(recognise(dir + "missing.tif"), 2);
}

// Frames are numbered band first, then directory: index = directory * 3 + band. Two pages of three
// samples give 6 frames, and frame 4 is band 1 of directory 1.
TEST_F(TiffCodecTest, SeveralSampleGrayGivesOneFramePerBandAcrossDirectories)
{
    Layout gray3;
    gray3.spp = 3;
    gray3.pages = 2;
    auto file = open(write("gray3x2.tif", gray3));
    ASSERT_EQ(file->numFrames(), 6);
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<TiffReadFileFrame> f;
        // Opening may throw, so the call is wrapped to report the message instead of ending the
        // test with a foreign exception.
        const auto failure = ImgoTest::catchImgo([&] { f = frame(*file, i); });
        ASSERT_FALSE(failure.thrown) << failure.message;
        ASSERT_TRUE(f) << i;
        EXPECT_EQ(f->frameIndex(), i);
        EXPECT_EQ(f->info().band, i % 3);
        EXPECT_EQ(f->info().directory, i / 3);
        EXPECT_EQ(f->dataModelType(), DMA::Gray);
        // Each band delivers its own sample of every pixel.
        const Bytes data = samples(gray3);
        const auto rows = readRows(*f);
        ASSERT_EQ(rows.size(), gray3.height);
        // The samples of a pixel lie side by side, so frame 4 at x = 2 must give byte 2 * 3 + 1 =
        // 7 of row 7. The directory does not enter the index, because both pages are expected to
        // hold the same samples.
        for (std::uint32_t x = 0; x < gray3.width; ++x)
            ASSERT_EQ(rows[7][x], data[7 * scanlineBytes(gray3) + x * 3 + i % 3]);
    }
    // An index outside 0 to 5 gives a null frame, not an exception.
    EXPECT_EQ(file->openFrame(6), nullptr);
    EXPECT_EQ(file->openFrame(-1), nullptr);
}

TEST_F(TiffCodecTest, FrameDescriptionsFollowTheTags)
{
    Layout rgba = rgb8();
    rgba.spp = 4;
    rgba.extra = {EXTRASAMPLE_UNASSALPHA};
    // One-bit palette images are expected as plain bitonal, without a palette.
    Layout bilevelPalette;
    bilevelPalette.bps = 1;
    bilevelPalette.photometric = PHOTOMETRIC_PALETTE;
    bilevelPalette.palette = true;
    Layout ramp;
    // A colour map that is only a gray ramp makes the frame gray; the copy below with real colours
    // stays a palette image of 256 entries.
    ramp.photometric = PHOTOMETRIC_PALETTE;
    ramp.palette = true;
    ramp.grayRamp = true;
    Layout colours = ramp;
    colours.grayRamp = false;
    // The maximum sample value sets the used bits: 4095 is 2^12 - 1, so 12 of the 16 bits count.
    Layout gray12;
    gray12.bps = 16;
    gray12.maxSample = 4095;
    Layout float32;
    float32.bps = 32;
    float32.sampleFormat = SAMPLEFORMAT_IEEEFP;
    Layout signed16;
    signed16.bps = 16;
    signed16.sampleFormat = SAMPLEFORMAT_INT;

    // RGB has 32 bits per pixel but 24 used, since pixels are delivered four bytes wide and the
    // fourth carries no sample of the file. With an alpha sample all 32 are used.
    struct Case {
        const char* name;
        Layout layout;
        int model, bpp, bitsUsed, palette, dataType;
    } cases[] = {
        {"rgba.tif", rgba, DMA::Rgb, DMA::Bits32, 32, 0, 3},
        {"rgb.tif", rgb8(), DMA::Rgb, DMA::Bits32, 24, 0, 3},
        {"bilevel-palette.tif", bilevelPalette, DMA::Bitonal, DMA::Bits1, 1, 0, 3},
        {"ramp.tif", ramp, DMA::Gray, DMA::Bits8, 8, 0, 3},
        {"palette.tif", colours, DMA::Palette, DMA::Bits8, 8, 256, 3},
        {"gray12.tif", gray12, DMA::Gray16i, DMA::Bits16, 12, 0, 1},
        {"signed16.tif", signed16, DMA::Gray16i, DMA::Bits16, 16, 0, 2},
        {"float32.tif", float32, DMA::Gray32f, DMA::Bits32, 32, 0, 6},
    };
    for (const Case& c : cases) {
        auto file = open(write(c.name, c.layout));
        ASSERT_EQ(file->numFrames(), 1) << c.name;
        auto f = frame(*file);
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->dataModelType(), c.model) << c.name;
        EXPECT_EQ(f->bitsPerPixel(), c.bpp) << c.name;
        EXPECT_EQ(f->bitsUsedPerPixel(), c.bitsUsed) << c.name;
        // A frame that reports two palette entries or fewer is compared as 0, which lets the
        // bilevel and gray rows share one column with the real palette.
        EXPECT_EQ(f->numPaletteEntries() > 2 ? f->info().paletteEntries : 0, c.palette) << c.name;
        EXPECT_EQ(int(f->dataType()), c.dataType) << c.name;
    }
    // The palette's 16-bit entries are handed over as their high bytes.
    auto file = open(session.directory().file("palette.tif"));
    auto f = frame(*file);
    unsigned char rgb[256 * 3] = {};
    f->getPalette(256, rgb);
    // Entry 10 starts at byte 30. Its first value is 40000, or 0x9C40, so 0x9C is expected; its
    // third is 65035, or 0xFE0B, so 0xFE is expected.
    EXPECT_EQ(rgb[3 * 10], ((10 * 4000) & 0xFFFF) >> 8);
    EXPECT_EQ(rgb[3 * 10 + 2], (65535 - 500) >> 8);
}

TEST_F(TiffCodecTest, OrientationTagsMapToTheToolkitsOrientations)
{
    // The toolkit's value is the tag minus one, except that 3 and 4 change places, and so do 7 and
    // 8: tag 3 gives 3 and tag 4 gives 2.
    const std::map<int, int> expected = {{1, 0}, {2, 1}, {3, 3}, {4, 2}, {5, 4}, {6, 5}, {7, 7}, {8, 6}};
    for (const auto& [tag, orientation] : expected) {
        Layout l;
        l.orientation = tag;
        auto file = open(write("orient" + std::to_string(tag) + ".tif", l));
        auto f = frame(*file);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->dataOrientation(), orientation) << tag;
    }
}

TEST_F(TiffCodecTest, TilesAreReadDirectlyOnlyWhenSquare)
{
    Layout oblong = rgb8();
    oblong.width = 300;
    oblong.height = 200;
    oblong.tileWidth = 256;
    oblong.tileLength = 128;
    auto file = open(write("oblong.tif", oblong));
    auto f = frame(*file);
    ASSERT_TRUE(f);
    // A tile size of 0 goes with the refusal of access mode 1. The frame still reports itself as
    // tiled, because that answer describes the file and not the way it can be read.
    EXPECT_EQ(f->tileSize(), 0);
    EXPECT_FALSE(f->isAccessModeSupported(1));
    EXPECT_TRUE(f->isTiled(0, nullptr));

    Layout square = rgb8();
    square.width = 40;
    square.height = 20;
    square.tileWidth = 16;
    square.tileLength = 16;
    auto squareFile = open(write("square.tif", square));
    auto s = frame(*squareFile);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tileSize(), 16);
    EXPECT_TRUE(s->isAccessModeSupported(1));
    EXPECT_FALSE(s->isAccessModeSupported(2));
    EXPECT_FALSE(s->isAccessModeSupported(3));
    // The tile at tile row 1, column 2 holds pixels (32..47, 16..31): only 8 x 4 of them
    // lie in the image; RGB is delivered with alpha 255.
    const Bytes data = samples(square);
    // Four bytes per pixel are needed although the file stores three. The 0xEE filling makes an
    // alpha byte that was never written differ from the 255 expected below.
    Bytes tile(16 * 16 * 4, 0xEE);
    // The arguments are tile row, then tile column. The first pixel compared is at y = 16, x = 32,
    // which is byte 16 * 120 + 32 * 3 = 2016 of the source samples.
    ASSERT_TRUE(s->readTile(1, 2, tile.data()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(tile[(y * 16 + x) * 4 + c], data[(16 + y) * scanlineBytes(square) + (32 + x) * 3 + c]);
    EXPECT_EQ(tile[3], 255);
    // A height of 20 fills only tile rows 0 and 1, so row 2 fails. The buffer still holds the
    // previous tile at that point, and its first byte is expected to be zero afterwards.
    EXPECT_FALSE(s->readTile(2, 0, tile.data()));
    EXPECT_EQ(tile[0], 0);
    EXPECT_FALSE(s->readTile(0, -1, tile.data()));
}

// A stream over memory that cannot seek.
class PlainStream final : public Imgo::DataStreamInterface {
public:
    // Gives a count of -1 and no bytes; the codec is expected to refuse this stream whatever it
    // would deliver.
    void read(int, unsigned char*, int& got) override { got = -1; }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int) override { return true; }
    bool rewind() override { return true; }
    void close() override {}
};

TEST_F(TiffCodecTest, StreamsMustSeekAndRefusedHeadersNameTheirSource)
{
    PlainStream plain;
    // Deleting the result inside the lambda frees the reader should no exception come.
    const auto nonSeekable = ImgoTest::catchImgo([&] { delete codec.openImage(&plain); });
    EXPECT_TRUE(nonSeekable.thrown);
    EXPECT_EQ(nonSeekable.message, "Non-seekable streaming interface used");

    // An uncompressed gray image with an alpha sample passes the directory test but
    // its frame header is refused.
    Layout grayAlpha;
    grayAlpha.spp = 2;
    grayAlpha.extra = {EXTRASAMPLE_UNASSALPHA};
    const std::string path = write("gray-alpha.tif", grayAlpha);
    auto file = open(path);
    ASSERT_EQ(file->numFrames(), 2);  // one per sample, as for several gray bands
    const auto fromFile = ImgoTest::catchImgo([&] { delete file->openFrame(0); });
    // The two sources are told apart by one word: "file tag parameter" for a path and "file
    // parameter" for a stream. The stream below serves the same bytes, so only the source differs.
    EXPECT_EQ(fromFile.message, "Invalid TIFF file tag parameter");

    SeekableMemoryStream stream(readFile(path));
    std::unique_ptr<Imgo::ReadImageFileInterface> streamed(codec.openImage(&stream));
    ASSERT_EQ(streamed->numFrames(), 2);
    const auto fromStream = ImgoTest::catchImgo([&] { delete streamed->openFrame(0); });
    EXPECT_EQ(fromStream.message, "Invalid TIFF file parameter");

    // A good file reads the same over a stream as over its path.
    const std::string rgbPath = write("stream-rgb.tif", rgb8());
    // Declared before its reader, so it is destroyed after it and the reader never outlives the
    // memory it reads from.
    SeekableMemoryStream rgbStream(readFile(rgbPath));
    std::unique_ptr<Imgo::ReadImageFileInterface> rgbStreamed(codec.openImage(&rgbStream));
    ASSERT_EQ(rgbStreamed->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> sf(rgbStreamed->openFrame(0));
    ASSERT_TRUE(sf);
    EXPECT_FALSE(sf->isAccessModeSupported(1));
    auto byPath = open(rgbPath);
    auto pf = frame(*byPath);
    EXPECT_EQ(readRows(*sf), readRows(*pf));
}

TEST_F(TiffCodecTest, NamesExtensionsAndAnswersAboutItself)
{
    Imgo::StringBuffer name;
    codec.getPrivateTagName(7, name);
    // The number is padded with zeros to five digits, so 7 becomes 00007 while 33535 fills the
    // field.
    EXPECT_EQ(ImgoTest::text(name), "$TIFF_Private_Tag#00007");
    codec.getPrivateTagName(33535, name);
    EXPECT_EQ(ImgoTest::text(name), "$TIFF_Private_Tag#33535");
    // The leading dot is optional, but the rest must match whole and in lower case: neither a
    // prefix nor capitals pass.
    EXPECT_TRUE(codec.isExtensionMatch(".tiff"));
    EXPECT_TRUE(codec.isExtensionMatch(".tif"));
    EXPECT_TRUE(codec.isExtensionMatch("tif"));
    EXPECT_FALSE(codec.isExtensionMatch(".TIF"));
    EXPECT_FALSE(codec.isExtensionMatch(".ti"));
    EXPECT_EQ(TiffFormatCodec(0).patentedEncodingEnabled(), 0);
    EXPECT_EQ(TiffFormatCodec(1).patentedEncodingEnabled(), 1);
    EXPECT_EQ(TiffFormatCodec(2).patentedEncodingEnabled(), 2);
    Imgo::AsciiStringBuffer untouched("kept");
    // Success does not mean that a name was written: for this id the call returns true and leaves
    // the caller's text alone.
    EXPECT_TRUE(codec.getTiffPropertyName(TiffFormatCodec::CompressionKind, untouched));
    EXPECT_EQ(ImgoTest::text(untouched), "kept");
    EXPECT_FALSE(codec.getTiffPropertyName(static_cast<TiffFormatCodec::TiffId>(17), name));
    EXPECT_TRUE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier(2), nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier(1), nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier(7), nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier(0), nullptr));
    EXPECT_EQ(codec.writeImage(nullptr), nullptr);

    const Attributes rgb(DMA::Rgb, DMA::Bits32, DMA::UnsignedInteger);
    EXPECT_TRUE(codec.isEncodableImage(rgb, Imgo::Size{10, 10}));
    // An empty dimension is refused even when the pixel format is accepted.
    EXPECT_FALSE(codec.isEncodableImage(rgb, Imgo::Size{0, 10}));
    const Attributes rgb16(DMA::Rgb16i, DMA::Bits64, DMA::UnsignedInteger);
    EXPECT_TRUE(codec.isEncodableImage(rgb16, Imgo::Size{10, 10}));
}

}  // namespace
