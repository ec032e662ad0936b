// The PNG codec through the toolkit's codec interfaces: what the codec answers, its
// registry entry, recognition of files on disk, the open forms, frames, rows and properties.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "codec/codec_api_versions.h"
#include "codec/find_file_interface.h"
#include "codec/format_codec_library.h"
#include "codec/standard_properties.h"
#include "png_codec_test_support.h"

using namespace PngTest;
using namespace PngCodecTest;
using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using ImgoTest::catchImgo;
using ImgoTest::pathSpecifier;

namespace {

// Builds raw scanlines for an 8-bit gray image: each row is one filter byte followed by width
// samples of x * 16 + y. For 4 by 3 this gives 15 bytes, the last five being 0, 2, 18, 34, 50.
// From column 16 on the cast wraps, so column 16 repeats column 0.
Bytes grayLines(std::uint32_t width, std::uint32_t height)
{
    Bytes lines;
    for (std::uint32_t y = 0; y < height; ++y) {
        // PNG puts a filter type before the samples of every row; 0 means unfiltered, so the
        // samples that follow are the pixel values themselves.
        lines.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x)
            lines.push_back(static_cast<unsigned char>(x * 16 + y));
    }
    return lines;
}

// Wraps put32, which appends to an existing buffer, so that a four-byte value can be written
// inside an expression, as the pHYs data further down needs.
Bytes be32(std::uint32_t v)
{
    Bytes b;
    put32(b, v);
    return b;
}

// The attributes of a model of that type (isEncodableImage looks at the type only).
class Attributes : public DMA {
public:
    // Only the model type varies. The other answers are fixed and fit no ordinary image (64 bits
    // per pixel with 3 used, Float data), so the encodability results below cannot rest on
    // plausible depth or layout values.
    explicit Attributes(DataModelType type) : type_(type) {}
    BitsPerPixel bitsPerPixel() const override { return Bits64; }
    int bitsUsedPerPixel() const override { return 3; }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override { return PixelGeneric8; }
    DataType dataType() const override { return Float; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    DataModelType type_;
};

// Takes a by value because it is the buffer that grows and is returned; b and c stay untouched.
// With two be32 values and one byte the result is 4 + 4 + 1 = 9 bytes, the size of a pHYs chunk's
// data.
Bytes concat3(Bytes a, const Bytes& b, const Bytes& c)
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

}  // namespace

TEST(PngCodec, AnswersAboutItself)
{
    PngFormatCodec codec;
    unsigned v[5] = {};
    codec.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    // The five numbers are compared as one vector, so a mismatch prints all of them together.
    EXPECT_EQ(std::vector<unsigned>(v, v + 5), (std::vector<unsigned>{1, 1, 117, 0, 5}));
    // Both variables start at values other than the expected ones. The 9 matters most: minor is
    // expected to become 0, so a call that left it alone would be noticed.
    unsigned major = 0, minor = 9;
    codec.getApiVersionInfo(major, minor);
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(pngApiVersion()->majorVersion(), 7);
    EXPECT_EQ(pngApiVersion()->minorVersion(), 0);
    EXPECT_EQ(codec.codecCapability(), Imgo::ImageFormatCodec::ReadsAndWrites);
    EXPECT_EQ(codec.getFormatDecodabilityType(), Imgo::ImageFormatCodec::RecognisedByContent);
    EXPECT_EQ(codec.getFormatOrganization(), Imgo::ImageFormatCodec::SingleFile);
    EXPECT_EQ(codec.getFormatFrameType(), Imgo::ImageFormatCodec::IndependentFrames);
    // Of the seven features asked about, only the first and the last are claimed. The printed f
    // tells which one a failure belongs to.
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(codec.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(f)), f == 0 || f == 6) << f;

    EXPECT_EQ(codec.getNumExtensions(), 1);
    // There is one extension, yet index 5 must give the same text as index 0: an index past the
    // count is tolerated and is not an error.
    Imgo::StringBuffer first, fifth;
    codec.getExtensionText(0, first);
    codec.getExtensionText(5, fifth);
    EXPECT_EQ(first, fifth);
    // The answers in these two lists fit a case-sensitive comparison of the first three characters
    // after at most one dot. So "pngx" matches, while "..png" fails because a dot is still left in
    // front, and "pn" fails because it is too short.
    for (const char* yes : {"png", ".png", "pngx"})
        EXPECT_TRUE(codec.isExtensionMatch(yes)) << yes;
    for (const char* no : {"PNG", ".PNG", "pn", "", "..png", "jpg"})
        EXPECT_FALSE(codec.isExtensionMatch(no)) << no;
    // A null extension is a plain mismatch and must not be dereferenced.
    EXPECT_FALSE(codec.isExtensionMatch(nullptr));

    Imgo::StringBuffer notice;
    codec.getCopyrightText(notice);
    EXPECT_EQ(notice.type(), Imgo::StringBuffer::Ascii);
    // libpng accepts a null png pointer here. Asking the linked library for its notice keeps the
    // expectation right when the library's text changes.
    const std::string expected = png_get_copyright(nullptr);
    // The byte count of the string buffer includes the terminating null, hence the + 1.
    ASSERT_EQ(notice.numDataBytes(), static_cast<int>(expected.size() + 1));
    EXPECT_EQ(ImgoTest::text(notice), expected);

    // These four models are encodable at the smallest size, 1 by 1. Below, a zero in either
    // dimension is enough to refuse even Rgb, and Generic is refused at a valid size.
    for (auto type : {DMA::Rgb, DMA::Palette, DMA::Gray, DMA::Bitonal})
        EXPECT_TRUE(codec.isEncodableImage(Attributes(type), Imgo::Size(1, 1))) << type;
    EXPECT_FALSE(codec.isEncodableImage(Attributes(DMA::Rgb), Imgo::Size(0, 5)));
    EXPECT_FALSE(codec.isEncodableImage(Attributes(DMA::Rgb), Imgo::Size(5, 0)));
    EXPECT_FALSE(codec.isEncodableImage(Attributes(DMA::Generic), Imgo::Size(5, 5)));
}

TEST(PngCodec, SupportedPropertiesAndTheirNames)
{
    DistinctPropertyTexts texts;
    PngFormatCodec codec;
    // Standard properties are asked for by identifier alone, so the name may be null. Of 1 to 17
    // just five are supported.
    for (int id = 1; id <= 17; ++id) {
        const bool standard = id == 2 || id == 3 || id == 6 || id == 7 || id == 8;
        EXPECT_EQ(codec.isSupportedProperty(Id(id), nullptr), standard) << id;
    }
    // Custom says only that the property is named by its text; without a name there is nothing to
    // match, so the answer is false.
    EXPECT_FALSE(codec.isSupportedProperty(Id::Custom, nullptr));
    Imgo::StringBuffer gamma = textOf(11105);
    Imgo::StringBuffer interlacing = textOf(11185);
    Imgo::StringBuffer other = textOf(11999);
    EXPECT_TRUE(codec.isSupportedProperty(Id::Custom, &gamma));
    // Support is a statement about the codec, not about a frame: this same name is supported here,
    // but getProperty on an interlaced frame answers null for it, as UnitlessDensityAndInterlacing
    // checks.
    EXPECT_TRUE(codec.isSupportedProperty(Id::Custom, &interlacing));
    EXPECT_FALSE(codec.isSupportedProperty(Id::Custom, &other));

    // The codec's own identifiers run from 0 to 16 without a gap, and 17 is the first value past
    // the end. Adding an identifier moves this bound, the 17 in the next check and the one in the
    // last check of this test.
    for (int id = 0; id <= 16; ++id)
        EXPECT_TRUE(codec.isSupportedProperty(PngFormatCodec::PngIdentifier(id))) << id;
    EXPECT_FALSE(codec.isSupportedProperty(PngFormatCodec::PngIdentifier(17)));
    Imgo::StringBuffer name;
    ASSERT_TRUE(codec.getPngPropertyName(PngIds::Histogram, name));
    // The expected names are a P followed by the number of the text, so an identifier mapped to
    // the wrong text number shows up here as a different name.
    EXPECT_EQ(ImgoTest::text(name), "P11167");
    ASSERT_TRUE(codec.getPngPropertyName(PngIds::TextTitle, name));
    EXPECT_EQ(ImgoTest::text(name), "P11157");
    // For an identifier out of range the failure is reported through the return value.
    EXPECT_FALSE(codec.getPngPropertyName(PngFormatCodec::PngIdentifier(17), name));
}

TEST(PngCodec, TheRegistryMakesIt)
{
    using Library = ImgoFormatCodecLibrary;
    // The registry returns a new codec that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<Imgo::ImageFormatCodec> codec(Library::createImageFormatCodec(Library::Png));
    ASSERT_NE(dynamic_cast<PngFormatCodec*>(codec.get()), nullptr);
    // Compares pointers, not version numbers: the registry must hand out the very object that
    // pngApiVersion returns.
    EXPECT_EQ(Library::findFormatCodecApiVersion(Library::Png), pngApiVersion());
    // A codec made by the registry is known only as an ImageFormatCodec. The streaming interface
    // has to be reachable from it by dynamic_cast.
    EXPECT_NE(dynamic_cast<Imgo::ImageFormatCodecStreamingInterface*>(codec.get()), nullptr);
}

TEST(PngCodec, RecognisesFilesOnDisk)
{
    ImgoTest::ScratchDirectory dir;
    const Bytes valid = PngBuilder().ihdr(4, 3, 8, 0).idat(grayLines(4, 3)).iend().bytes();
    Bytes badSignature = valid;
    // Byte 2 of the PNG signature is the N. Everything else in the file stays valid, so the
    // signature alone decides the verdict.
    badSignature[2] = 'X';
    // The dividing line is the full eight-byte signature. Without it a file is NotThisFormat; with
    // it, anything wrong in the header makes it DamagedFile. The cut at 20 bytes keeps the
    // signature, the chunk length and type (8 + 4 + 4 = 16) and 4 of the 13 header bytes. The
    // methods set to 1 are undefined in PNG, which knows only method 0 for both filter and
    // compression.
    struct Case {
        const char* name;
        Bytes bytes;
        Imgo::ImageFormatCodec::FormatDecodability expected;
    } cases[] = {
        {"valid", valid, Imgo::ImageFormatCodec::Decodable},
        {"filter method 1", PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 1).idat(grayLines(4, 3)).iend().bytes(),
         Imgo::ImageFormatCodec::DamagedFile},
        {"compression method 1", PngBuilder().ihdr(4, 3, 8, 0, 0, 1, 0).idat(grayLines(4, 3)).iend().bytes(),
         Imgo::ImageFormatCodec::DamagedFile},
        {"bad IHDR CRC", PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 0, true).idat(grayLines(4, 3)).iend().bytes(),
         Imgo::ImageFormatCodec::DamagedFile},
        {"cut in IHDR", Bytes(valid.begin(), valid.begin() + 20), Imgo::ImageFormatCodec::DamagedFile},
        {"signature only", Bytes(valid.begin(), valid.begin() + 8), Imgo::ImageFormatCodec::DamagedFile},
        {"seven bytes", Bytes(valid.begin(), valid.begin() + 7), Imgo::ImageFormatCodec::NotThisFormat},
        {"bad signature", badSignature, Imgo::ImageFormatCodec::NotThisFormat},
        {"empty", Bytes{}, Imgo::ImageFormatCodec::NotThisFormat},
    };
    // One codec judges all the files in turn, so a verdict must not depend on the file looked at
    // before.
    PngFormatCodec codec;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".png");
        writeFile(path, c.bytes);
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(path), nullptr), c.expected) << c.name;
    }

    // Not readable paths: missing, a directory, a FIFO (which must not block), not a path.
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier(dir.file("missing.png")), nullptr),
              Imgo::ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier(dir.path()), nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A codec that
    // opened it that way would hang the test run instead of failing the check.
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier(fifo), nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    // The loop above already wrote this file from the "valid" case. The path is therefore good,
    // and only the specifier's type, FileReference instead of FilePath, can cause the refusal.
    const std::string validPath = dir.file("valid.png");
    const Imgo::FileSpecifier reference(pathSpecifier(validPath).string(), Imgo::FileSpecifier::FileReference);
    EXPECT_EQ(codec.isDecodableFile(reference, nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(codec.isDecodableFile(Imgo::FileSpecifier(), nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    // A string buffer's length normally counts the terminating null. This one holds the single
    // byte 'a' with no terminator, so although it is marked as a file path it cannot be used as a
    // C string.
    const unsigned char one = 'a';
    EXPECT_EQ(codec.isDecodableFile(Imgo::FileSpecifier(Imgo::StringBuffer(1, &one, Imgo::StringBuffer::Ascii),
                                                        Imgo::FileSpecifier::FilePath),
                                    nullptr),
              Imgo::ImageFormatCodec::NotThisFormat);
}

TEST(PngCodec, OpenFormsAndFrames)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("gray.png");
    writeFile(path, PngBuilder().ihdr(4, 3, 8, 0).idat(grayLines(4, 3)).iend().bytes());
    const std::string notPng = dir.file("text.png");
    // Eleven bytes, more than the eight of a signature, so the file is rejected for its content
    // and not for its length.
    writeFile(notPng, Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});

    PngFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
    ASSERT_NE(file, nullptr);
    // The read file refers back to this codec object, not to a copy. The codec is declared first
    // and is thus destroyed after the read files made from it.
    EXPECT_EQ(file->formatCodec(), &codec);
    EXPECT_EQ(file->fileSpecifier(), specifier);
    // PNG is a single-file format, so the closure set consists of the file itself, under the
    // specifier it was opened with.
    EXPECT_EQ(file->numClosureSetFiles(), 1);
    EXPECT_EQ(file->getClosureSetFilename(0), specifier);
    EXPECT_EQ(file->numFrames(), 1);
    // With one frame, 1 and -1 are the nearest indices outside the range. Both give null and do
    // not throw. The unique_ptr frees the frame should one be returned after all.
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(1)), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(-1)), nullptr);
    const FrameRead read = readFrame(*file);
    ASSERT_EQ(read.pixels.size(), 3u);
    // Row 2 of grayLines is x * 16 + 2 for x from 0 to 3. The filter byte in front of the samples
    // is not delivered.
    EXPECT_EQ(read.pixels[2], (Bytes{2, 18, 34, 50}));

    // The finder form and a clone read the same file independently.
    struct NoFinder : Imgo::FindFileInterface {
        // Both lookups of this finder fail. Opening and cloning below still have to work, so the
        // codec must get to the file through the specifier it already has.
        bool findFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::StringBuffer&,
                      Imgo::FileSpecifier&) override
        {
            return false;
        }
        bool findImageFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::FileSpecifier&,
                           Imgo::FileSpecifier&) override
        {
            return false;
        }
    } finder;
    std::unique_ptr<Imgo::ReadImageFileInterface> viaFinder(codec.openImage(&specifier, finder));
    EXPECT_EQ(readFrame(*viaFinder).pixels, read.pixels);
    // The original is still open and has already been read to its end. The clone must start from
    // the first row again and not continue from there.
    std::unique_ptr<Imgo::ReadImageFileInterface> clone(codec.cloneOpenImage(file.get(), finder));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(readFrame(*clone).pixels, read.pixels);

    // Files that cannot be opened or are not PNG give read files without frames.
    for (const std::string& bad : {notPng, dir.file("missing.png"), dir.path()}) {
        const Imgo::FileSpecifier badSpec = pathSpecifier(bad);
        std::unique_ptr<Imgo::ReadImageFileInterface> none(codec.openImage(&badSpec));
        // A failed open by specifier still returns an object, and callers learn of the failure
        // from numFrames. Null is kept for a null argument, as the check after the loop shows.
        ASSERT_NE(none, nullptr) << bad;
        EXPECT_EQ(none->numFrames(), 0) << bad;
        EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(none->openFrame(0)), nullptr) << bad;
    }
    // The cast picks the overload: a bare nullptr would fit the specifier form and the stream form
    // equally well.
    EXPECT_EQ(codec.openImage(static_cast<const Imgo::FileSpecifier*>(nullptr)), nullptr);

    // A caller's stream: an unspecified specifier, and the stream is closed, not deleted.
    MemoryStream stream(readFile(path));
    {
        // The inner scope ends the life of the read file while the stream lives on, so the count
        // of closes can be looked at before and after its deletion.
        std::unique_ptr<Imgo::ReadImageFileInterface> overStream(codec.openImage(&stream));
        ASSERT_NE(overStream, nullptr);
        EXPECT_EQ(overStream->fileSpecifier().type(), Imgo::FileSpecifier::Unspecified);
        EXPECT_EQ(readFrame(*overStream).pixels, read.pixels);
        // Reading the last row does not close the stream; that happens once, when the read file is
        // deleted.
        EXPECT_EQ(stream.closes, 0);
    }
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(codec.openImage(static_cast<Imgo::DataStreamInterface*>(nullptr)), nullptr);

    // A stream whose reads throw: no frames, and the exception does not leak out.
    MemoryStream throwing(readFile(path));
    // Set before the open, so the very first read already throws. MemoryStream throws a pointer to
    // an IMGOException, which openImage has to catch and turn into a file with no frames.
    throwing.throwOnRead = true;
    std::unique_ptr<Imgo::ReadImageFileInterface> failed(codec.openImage(&throwing));
    EXPECT_EQ(failed->numFrames(), 0);
}

TEST(PngCodec, FrameDescriptionsByColourTypeAndDepth)
{
    // Says how each stored form is delivered. Gray of 2 bits is widened to 8 and 16-bit samples
    // are reduced to 8, whereas a 4-bit palette image gets 8 bits per pixel of which 4 are used.
    // Colour images take 32 bits per pixel, and bitsUsed tells whether the fourth byte carries
    // alpha (32) or not (24).
    struct Case {
        int colorType;
        int depth;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int bitsUsed;
        // Rows are not padded to a multiple of four: 13 pixels take 2 bytes at 1 bit, with 3 bits
        // left over, 13 bytes at 8 bits and 13 * 4 = 52 bytes at 32 bits.
        int bytesPerRow;  // for width 13
    } cases[] = {
        {0, 1, DMA::Bitonal, DMA::Bits1, 1, 2},   {0, 2, DMA::Gray, DMA::Bits8, 8, 13},
        {0, 8, DMA::Gray, DMA::Bits8, 8, 13},     {0, 16, DMA::Gray, DMA::Bits8, 8, 13},
        {2, 8, DMA::Rgb, DMA::Bits32, 24, 52},    {2, 16, DMA::Rgb, DMA::Bits32, 24, 52},
        {3, 1, DMA::Bitonal, DMA::Bits1, 1, 2},   {3, 4, DMA::Palette, DMA::Bits8, 4, 13},
        {3, 8, DMA::Palette, DMA::Bits8, 8, 13},  {4, 8, DMA::Rgb, DMA::Bits32, 32, 52},
        {4, 16, DMA::Rgb, DMA::Bits32, 32, 52},   {6, 16, DMA::Rgb, DMA::Bits32, 32, 52},
    };
    PngFormatCodec codec;
    for (const Case& c : cases) {
        const std::string name = "colour type " + std::to_string(c.colorType) + " depth " + std::to_string(c.depth);
        // makeImage takes the depth before the colour type, the reverse of the order in the table.
        // The stream is declared before the file because the file closes it when deleted.
        MemoryStream stream(encode(makeImage(13, 5, c.depth, c.colorType)));
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&stream));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << name;
        int rows = 0, columns = 0, planes = 0;
        frame->getDataSize(rows, columns, planes);
        // The size is reported as rows, then columns, then planes. The unequal 5 and 13 make a
        // swap visible.
        EXPECT_EQ(std::vector<int>({rows, columns, planes}), std::vector<int>({5, 13, 1})) << name;
        EXPECT_EQ(frame->dataModelType(), c.model) << name;
        EXPECT_EQ(frame->bitsPerPixel(), c.bits) << name;
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.bitsUsed) << name;
        EXPECT_EQ(frame->dataType(), DMA::UnsignedInteger) << name;
        EXPECT_EQ(frame->bitFields(), DMA::BitFieldsNotApplicable) << name;
        EXPECT_EQ(frame->dataOrientation(), Imgo::RowsTopDown) << name;
        EXPECT_EQ(frame->frameIndex(), 0) << name;
        EXPECT_TRUE(frame->isAccessModeSupported(0)) << name;
        for (int mode = 1; mode <= 3; ++mode)
            EXPECT_FALSE(frame->isAccessModeSupported(mode)) << name;
        EXPECT_FALSE(frame->isTiled(0, nullptr)) << name;
        // A palette has as many entries as the depth can address, for example 1 << 4 = 16 at depth
        // 4. The other colour types report none.
        EXPECT_EQ(frame->numPaletteEntries(), c.colorType == 3 ? 1 << c.depth : 0) << name;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_NE(it, nullptr) << name;
        EXPECT_EQ(it->bytesPerRow(), c.bytesPerRow) << name;
        EXPECT_EQ(it->numRows(), 5) << name;
        EXPECT_EQ(it->numColumns(), 13) << name;
    }
}

TEST(PngCodec, DeliveredPixelsOfTheQuirkyKinds)
{
    // 1-bit gray: every bit inverted.
    const Image gray1 = makeImage(13, 4, 1, 0);
    // A row of 13 one-bit pixels fills 2 bytes, and the loop compares both in full, so the 3
    // unused bits at the end must be inverted too. A stored byte of 0xA0 would arrive as 0x5F.
    const FrameRead g = readBytes(encode(gray1));
    ASSERT_EQ(g.pixels.size(), 4u);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(g.pixels[y][i], static_cast<unsigned char>(~gray1.rows[y][i])) << y;

    // 1-bit palette whose first entry is white: bitonal, bits as stored, palette listed.
    Image white = makeImage(13, 4, 1, 3);
    // Two entries of three bytes each, white at index 0 and black at index 1. Unlike 1-bit gray,
    // the bits are not inverted, since the palette already says which colour each value has.
    white.palette = {255, 255, 255, 0, 0, 0};
    const FrameRead w = readBytes(encode(white));
    EXPECT_EQ(w.model, DMA::Bitonal);
    EXPECT_EQ(w.palette, white.palette);
    EXPECT_EQ(w.pixels, white.rows);

    // 16-bit RGB without tRNS: the high bytes and an opaque alpha.
    const Image rgb16 = makeImage(3, 2, 16, 2);
    const FrameRead r = readBytes(encode(rgb16));
    EXPECT_EQ(r.model, DMA::Rgb);
    EXPECT_EQ(r.bitsUsed, 24);
    // Each pixel takes four bytes, so pixel x starts at byte 4 * x; pixel 1 covers bytes 4 to 7.
    // The file stores no alpha, so the fourth byte is a constant 255 and only 24 bits count as
    // used.
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Bytes(r.pixels[y].begin() + 4 * x, r.pixels[y].begin() + 4 * x + 4),
                      (Bytes{sampleAt(x, y, 0), sampleAt(x, y, 1), sampleAt(x, y, 2), 255}));

    // Gray + alpha: RGB with 32 bits used, the gray three times and then its alpha.
    const Image ga = makeImage(3, 2, 8, 4);
    const FrameRead a = readBytes(encode(ga));
    EXPECT_EQ(a.model, DMA::Rgb);
    EXPECT_EQ(a.bitsUsed, 32);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            // Channel 0 of the source is the gray and channel 1 its alpha. The gray is repeated
            // for red, green and blue.
            const unsigned char v = sampleAt(x, y, 0);
            EXPECT_EQ(Bytes(a.pixels[y].begin() + 4 * x, a.pixels[y].begin() + 4 * x + 4),
                      (Bytes{v, v, v, sampleAt(x, y, 1)}));
        }
}

TEST(PngCodec, ABufferShorterThanARowGetsOnlyWhatFits)
{
    PngFormatCodec codec;
    MemoryStream stream(encode(makeImage(9, 2, 8, 6)));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    ASSERT_EQ(rows->bytesPerRow(), 36);
    // The buffer handed over covers only the first 10 of these 20 bytes. The other 10 keep the
    // 0xCC pattern unless getRow writes past the size it was told.
    Bytes memory(20, 0xCC);
    Imgo::StaticBuffer shortBuffer(memory.data(), 10);
    rows->start();
    rows->getRow(shortBuffer);
    EXPECT_EQ(Bytes(memory.begin() + 10, memory.end()), Bytes(10, 0xCC));
    EXPECT_EQ(memory[0], sampleAt(0, 0, 0));
    // Byte 9 belongs to pixel 9 / 4 = 2, channel 9 % 4 = 1. The copy therefore stops in the middle
    // of a pixel and is not rounded down to a whole one.
    EXPECT_EQ(memory[9], sampleAt(2, 0, 1));
    // A buffer of no bytes with a null pointer is also accepted. It asks for the same row again,
    // as no nextRow comes between the two calls.
    Imgo::StaticBuffer empty(nullptr, 0);
    rows->getRow(empty);
    rows->finish();
}

TEST(PngCodec, DamagedImageDataLeavesAsTheCodecExceptionAtTheRowItSpoils)
{
    // Asks for the exception, its code and its prefix, but not for the rest of the message, which
    // differs with the damage. rfind with position 0 matches only at the start of the text.
    auto expectCorrupt = [](const FrameRead& read, const std::string& where) {
        EXPECT_TRUE(read.failure.thrown) << where;
        EXPECT_EQ(read.failure.code, Imgo::FormatCodecException::CorruptFile) << where;
        EXPECT_EQ(read.failure.message.rfind("Corrupt image file: ", 0), 0u) << where << ": " << read.failure.message;
    };
    // Cut during an interlaced pass: no row is the file's, so the first getRow throws.
    Image image = makeImage(40, 30, 8, 0, 1);
    const Bytes whole = encode(image);
    const FrameRead full = readBytes(whole);
    ASSERT_EQ(full.pixels.size(), 30u);
    EXPECT_FALSE(full.failure.thrown) << full.failure.message;
    // The closing IEND chunk takes 12 bytes, so even the mildest cut, 20 bytes, reaches into the
    // data before it. At 120 the signature and header, 8 + 25 = 33 bytes, are still whole, which
    // is why each cut file opens with one frame.
    for (std::size_t cut : {whole.size() - 20, whole.size() / 2, std::size_t(120)}) {
        const FrameRead part = readBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        ASSERT_EQ(part.frames, 1) << cut;
        expectCorrupt(part, "cut at " + std::to_string(cut));
        EXPECT_EQ(part.rowsRead, 0) << cut;
    }

    // Sequential: the rows before the damage arrive intact, then nextRow throws libpng's reason.
    Image plain = makeImage(40, 30, 8, 0);
    const Bytes bytes = PngBuilder().ihdr(40, 30, 8, 0).idat(scanlinesOf(plain)).iend().bytes();
    Bytes lines = scanlinesOf(plain);
    // A scanline here is 1 + 40 = 41 bytes, so index 410 is the filter byte of row 10. PNG defines
    // filter types 0 to 4 only.
    lines[41 * 10] = 9;  // no such filter type, on row 10
    const FrameRead broken = readBytes(PngBuilder().ihdr(40, 30, 8, 0).idat(lines).iend().bytes());
    expectCorrupt(broken, "bad filter");
    EXPECT_EQ(broken.failure.message, "Corrupt image file: bad adaptive filter value");
    // Rows 0 to 9 were counted before the failure. The assertion also guards the index 9 used
    // next.
    ASSERT_EQ(broken.rowsRead, 10);
    EXPECT_EQ(broken.pixels[9], plain.rows[9]);

    // A truncated sequential file, garbage after a valid header, and a one-row image whose
    // only row fails (no nextRow follows its getRow).
    expectCorrupt(readBytes(Bytes(bytes.begin(), bytes.begin() + 400)), "truncated");
    Bytes garbage = PngBuilder().ihdr(40, 30, 8, 0).bytes();
    // Begins a chunk by hand: a length of 64, the type IDAT, then 68 bytes of filler, which stand
    // for the 64 data bytes and the 4 bytes of the CRC.
    put32(garbage, 64);
    garbage.insert(garbage.end(), {'I', 'D', 'A', 'T'});
    garbage.insert(garbage.end(), 68, 0xA5);
    expectCorrupt(readBytes(garbage), "garbage");
    Bytes oneRow = scanlinesOf(makeImage(40, 1, 8, 0));
    // The first byte is the filter type of the only row, so no good row precedes the damage.
    oneRow[0] = 9;
    const FrameRead single = readBytes(PngBuilder().ihdr(40, 1, 8, 0).idat(oneRow).iend().bytes());
    expectCorrupt(single, "one row");
    EXPECT_EQ(single.rowsRead, 0);
}

TEST(PngCodec, ASecondPassOverAStreamIsRefusedAsACorruptImageFile)
{
    PngFormatCodec codec;
    MemoryStream stream(encode(makeImage(5, 4, 8, 2)));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&stream));
    // This frame is opened before the stream is used up. readFrame opens a frame of its own and
    // reads the stream to its end, so the refusal must reach a frame that has not itself been
    // read.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    EXPECT_EQ(readFrame(*file).pixels.size(), 4u);
    // The exception comes from newRowIterator itself, before any start or getRow. The delete runs
    // only if an iterator is returned, which keeps a failing test from leaking it.
    const ImgoTest::Caught second = catchImgo([&] { delete frame->newRowIterator(); });
    ASSERT_TRUE(second.thrown);
    EXPECT_EQ(second.code, Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(second.message.rfind("Corrupt image file: ", 0), 0u) << second.message;
}

TEST(PngCodec, EveryPassOverAFileReadsItAgain)
{
    ImgoTest::ScratchDirectory directory;
    const std::string path = directory.file("again.png");
    // Both layouts matter, because an interlaced image cannot be decoded row by row from the file
    // as a sequential one can. The second round overwrites the file under the same path.
    for (int interlace : {0, 1}) {
        const Image image = makeImage(6, 5, 8, 0, interlace);
        writeFile(path, encode(image));
        PngFormatCodec codec;
        const Imgo::FileSpecifier specifier = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        // Two live iterators and a third after them: each has every row.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        // Unlike a frame over a caller's stream, a frame over a path can give out several
        // iterators, each with its own place in the file.
        std::unique_ptr<Imgo::RowIteratorInterface> first(frame->newRowIterator());
        std::unique_ptr<Imgo::RowIteratorInterface> second(frame->newRowIterator());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        Bytes row(6);
        Imgo::StaticBuffer buffer(row.data(), 6);
        first->start();
        second->start();
        for (int y = 0; y < 5; ++y) {
            // The two iterators take turns on every row and share one buffer, so each result is
            // compared before the next getRow overwrites it. Decoding state shared between them
            // would mix up the rows.
            second->getRow(buffer);
            EXPECT_EQ(row, image.rows[std::size_t(y)]) << interlace << " " << y;
            first->getRow(buffer);
            EXPECT_EQ(row, image.rows[std::size_t(y)]) << interlace << " " << y;
            // Five rows need four steps; nextRow is not called after the last row.
            if (y < 4) {
                EXPECT_TRUE(first->nextRow());
                EXPECT_TRUE(second->nextRow());
            }
        }
        first->finish();
        second->finish();
        // The first two iterators are finished but not yet deleted when this pass begins.
        const FrameRead third = readFrame(*file);
        EXPECT_FALSE(third.failure.thrown) << third.failure.message;
        EXPECT_EQ(third.pixels, image.rows) << interlace;
    }
}

namespace {

// Identifies a property of a set: standard ones by identifier, the codec's own as 100 + id.
int kindOf(Imgo::FormatCodecPropertyInterface* property)
{
    // The codec's own class is tested first and the identifier is used only for the rest. Own
    // identifiers go from 0 to 16 and so become 100 to 116, clear of the standard ones.
    if (auto* custom = dynamic_cast<PngCustomProperty*>(property))
        return 100 + custom->pngId();
    return property->getIdentifier();
}

// Walks the set in its own order and keeps only numbers. Each openProperty is paired with a
// closeProperty, and the kind is taken between the two while the property is open. As start begins
// anew, a set can be walked again afterwards.
std::vector<int> listed(Imgo::FormatCodecPropertySetIterator& set)
{
    std::vector<int> kinds;
    for (set.start(); !set.endOfList(); set.step()) {
        kinds.push_back(kindOf(set.openProperty()));
        set.closeProperty();
    }
    return kinds;
}

std::string valueOf(const Imgo::FormatCodecStringProperty& text)
{
    Imgo::StringBuffer value;
    text.getValue(value);
    return ImgoTest::text(value);
}

// Returns the frame and leaves the read file in the caller's variable, so both stay alive for the
// test. Callers declare the stream first, then the file, then the frame, which are then destroyed
// in the opposite order. The frame may be null.
std::unique_ptr<Imgo::ReadImageFileFrameInterface> frameOf(PngFormatCodec& codec, MemoryStream& stream,
                                                           std::unique_ptr<Imgo::ReadImageFileInterface>& file)
{
    file.reset(codec.openImage(&stream));
    return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(0));
}

}  // namespace

TEST(PngCodec, FramePropertiesFromTheChunks)
{
    DistinctPropertyTexts texts;
    const Image gray = makeImage(4, 2, 8, 0);
    // In pHYs, 0x0B13 is 11 * 256 + 19 = 2835 for each axis, and the final 1 means per metre. In
    // sCAL, the first byte is the unit, followed by the width "2.5", a null byte and the height
    // "3" as text.
    MemoryStream stream(PngBuilder()
                            .ihdr(4, 2, 8, 0)
                            .chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1})
                            .chunk("sCAL", {2, '2', '.', '5', 0, '3'})
                            .text("Comment", "first")
                            .itext("Title", "international")
                            .text("Author", "second")
                            .text("Warning", "third")
                            .text("Colour", "fourth")
                            .idat(scanlinesOf(gray))
                            .iend()
                            .bytes());
    PngFormatCodec codec;
    std::unique_ptr<Imgo::ReadImageFileInterface> file;
    auto frame = frameOf(codec, stream, file);
    ASSERT_NE(frame, nullptr);

    // Texts in file order, the international one left out, an unknown key as a Title.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The two properties from pHYs and sCAL come before the texts. "Colour" is none of the known
    // keys, so it is the one listed last as a title, not the itext entry whose key really is
    // "Title".
    EXPECT_EQ(listed(*set), (std::vector<int>{Id::Density, 100 + PngIds::Scale, 100 + PngIds::TextComment,
                                              100 + PngIds::TextAuthor, 100 + PngIds::TextWarning,
                                              100 + PngIds::TextTitle}));
    std::vector<std::string> values;
    for (set->start(); !set->endOfList(); set->step()) {
        // Properties that are not texts fail the cast and are skipped, but they were opened as
        // well, so closeProperty follows in either case.
        if (auto* t = dynamic_cast<PngText*>(set->openProperty()))
            values.push_back(valueOf(*t));
        set->closeProperty();
    }
    EXPECT_EQ(values, (std::vector<std::string>{"first", "second", "third", "fourth"}));
    // A property from getProperty belongs to the caller and is held in a unique_ptr, whereas those
    // opened through the set are given back with closeProperty.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> author(frame->getProperty(textOf(11139)));
    ASSERT_NE(dynamic_cast<PngText*>(author.get()), nullptr);
    EXPECT_EQ(valueOf(*dynamic_cast<PngText*>(author.get())), "second");
    // A name for which the frame holds no property gives null and does not throw.
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame->getProperty(textOf(11143))), nullptr);

    // pHYs 2835 per metre is 28.35 per centimetre.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> density(frame->getProperty(Id::Density));
    auto* d = dynamic_cast<Imgo::FormatCodecDensity*>(density.get());
    ASSERT_NE(d, nullptr);
    double x = 0, y = 0;
    // Starts at a value other than the expected one, so the check fails if getUnits writes
    // nothing.
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    d->getValues(x, y);
    d->getUnits(units);
    EXPECT_DOUBLE_EQ(x, 28.35);
    EXPECT_DOUBLE_EQ(y, 28.35);
    EXPECT_EQ(units, Imgo::FormatCodecDensity::PerCentimeter);

    // sCAL in radians selects unit index 2.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> scale(frame->getProperty(textOf(11111)));
    auto* s = dynamic_cast<PngScale*>(scale.get());
    ASSERT_NE(s, nullptr);
    // The parts of a scale are fetched by index, 0 for the width and 2 for the unit. They are used
    // as plain pointers and not deleted here, so scale has to stay alive while they are in use.
    auto* unit = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(s->getProperty(2));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getSelectedIndex(), 2);
    double width = 0;
    ASSERT_TRUE(dynamic_cast<Imgo::FormatCodecDoubleProperty*>(s->getProperty(0))->getValue(width));
    // The chunk stores the width as the text "2.5"; the property delivers it as a number.
    EXPECT_DOUBLE_EQ(width, 2.5);

    // None of the chunks written above supplies these two, so the frame has nothing to return for
    // them.
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame->getProperty(Id::Correlation)), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame->getProperty(Id::Transparency)), nullptr);
}

TEST(PngCodec, UnitlessDensityAndInterlacing)
{
    DistinctPropertyTexts texts;
    PngFormatCodec codec;
    const Image gray = makeImage(4, 2, 8, 0);
    MemoryStream unitless(PngBuilder()
                              .ihdr(4, 2, 8, 0)
                              .chunk("pHYs", concat3(be32(1), be32(1), Bytes{0}))
                              .idat(scanlinesOf(gray))
                              .iend()
                              .bytes());
    std::unique_ptr<Imgo::ReadImageFileInterface> file;
    auto frame = frameOf(codec, unitless, file);
    // Finds the density by its name; the previous test finds it by its identifier. Both ways must
    // lead to the same kind of property.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> density(frame->getProperty(textOf(11107)));
    auto* d = dynamic_cast<Imgo::FormatCodecDensity*>(density.get());
    ASSERT_NE(d, nullptr);
    double x = 0, y = 0;
    // PerInch is neither the expected answer nor what a metric file gives, so NoUnits can only
    // come from getUnits.
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::PerInch;
    d->getValues(x, y);
    d->getUnits(units);
    EXPECT_EQ(std::vector<double>({x, y}), std::vector<double>({1.0, 1.0}));
    EXPECT_EQ(units, Imgo::FormatCodecDensity::NoUnits);

    // The interlacing property is listed, but not found by its name.
    MemoryStream interlaced(encode(makeImage(5, 5, 8, 0, 1)));
    // A second variable keeps the first read file and its stream open while the interlaced one is
    // examined.
    std::unique_ptr<Imgo::ReadImageFileInterface> file2;
    auto frame2 = frameOf(codec, interlaced, file2);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame2->newPropertySetIterator());
    // A plain interlaced file without further chunks has this one property, so nothing is listed
    // by default.
    EXPECT_EQ(listed(*set), (std::vector<int>{100 + PngIds::Interlacing}));
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame2->getProperty(textOf(11185))), nullptr);
}

TEST(PngCodec, TheSessionFindsItForPngFilesWhateverTheirName)
{
    ImgoTest::ScopedSession session;
    PngFormatCodec codec;
    ASSERT_TRUE(session->registerFormatCodec(&codec));
    const Bytes png = PngBuilder().ihdr(4, 3, 8, 0).idat(grayLines(4, 3)).iend().bytes();
    // isExtensionMatch refuses "PNG" and "dat", yet these files must be found as well: the
    // session's answer has to come from the content, not the name.
    for (const char* name : {"image.png", "image.dat", "IMAGE.PNG"}) {
        const std::string path = session.directory().file(name);
        writeFile(path, png);
        // Reset for each file, so a pointer left from the previous round cannot satisfy the check.
        const Imgo::ImageFormatCodec* found = nullptr;
        EXPECT_EQ(session->findFormatCodec(pathSpecifier(path), found), Imgo::ImageFormatCodec::Decodable) << name;
        EXPECT_EQ(found, &codec) << name;
    }
    const std::string text = session.directory().file("notes.png");
    // Nine bytes, one more than a signature, under a .png name. The matching extension must not
    // make up for the wrong content.
    writeFile(text, Bytes{'n', 'o', 't', 'e', 's', '!', '!', '!', '!'});
    const Imgo::ImageFormatCodec* none = nullptr;
    EXPECT_EQ(session->findFormatCodec(pathSpecifier(text), none), Imgo::ImageFormatCodec::NotThisFormat);
}
