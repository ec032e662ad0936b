// TIFF -> TIFF through the descriptors, as a host converts (model, size, the frame's
// properties, rows): every model our reader delivers comes back with the same model,
// sample kind and delivered rows, the pixel tags say what the rows are, and GDAL reads
// the same samples; and 1-bit gray with extra samples delivers its gray bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/tiff/tiff_codec.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;
using DMA = Imgo::DataModelAttributes;

namespace {

Imgo::FileSpecifier fileAt(const std::string& path)
{
    return ImgoTest::pathSpecifier(path);
}

// Copies the frame as pixmere convert does: all properties at once, else those the
// writer takes one by one.
void copyFrame(const TiffFormatCodec& codec, const std::string& from, const std::string& to)
{
    // Only the path is given here, whereas the writer below gets its codec directly; the fixture
    // therefore registers the codec with the session first.
    Imgo::FileReadDescriptor in(fileAt(from));
    Imgo::FileWriteDescriptor out(&codec);
    ASSERT_TRUE(out.setFileSpecifier(fileAt(to)));
    Imgo::Size size;
    in.getDataSize(size);
    // This and the other assertions return from this function only, which is why the caller has to
    // look for a fatal failure itself.
    ASSERT_TRUE(Imgo::FileWriteDescriptor::isCompatibleFormatCodec(&codec, &in.dataModel(), size));
    out.createImageFrame(in.dataModel(), size);
    // When the writer does not take the set as a whole, the loop offers the properties singly. The
    // result of setProperty is not looked at, so one refused property does not stop the copy.
    if (!out.setProperties(&in)) {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(in.newPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step()) {
            out.setProperty(set->openProperty());
            // Each opened property is closed before the iterator steps on to the next.
            set->closeProperty();
        }
    }
    ASSERT_EQ(out.writeImageFrame(in.read()), 1);
    // The copy is closed here, before the tests open it again with the codec, libtiff or GDAL.
    out.closeFile();
}

// An exception from the toolkit becomes a non-fatal failure that names the source file, so control
// returns to the test, whose own checks on the copy then run.
void copyTiff(const TiffFormatCodec& codec, const std::string& from, const std::string& to)
{
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { copyFrame(codec, from, to); });
    EXPECT_FALSE(caught.thrown) << from << ": " << caught.message;
}

// The -1 values stand for a frame that could not be opened. They match no expected model, so such
// a file fails at the model check and not later on missing rows.
struct Delivered {
    int model = -1;
    int dataType = -1;
    int bitsUsed = -1;
    std::vector<Bytes> rows;
};

// Reads through the codec alone, without the descriptors, so source and copy are measured the same
// way. The frame is declared after its reader and so is destroyed before it.
Delivered readBack(const TiffFormatCodec& codec, const std::string& path)
{
    Delivered d;
    const Imgo::FileSpecifier file = fileAt(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&file));
    if (in == nullptr || in->numFrames() < 1)
        return d;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
    if (frame == nullptr)
        return d;
    d.model = int(frame->dataModelType());
    d.dataType = int(frame->dataType());
    d.bitsUsed = frame->bitsUsedPerPixel();
    d.rows = readRows(*frame);
    return d;
}

// The defaulted getter fills in the standard's value for an absent tag, so a file without a sample
// format counts as unsigned. A file that does not open gives 0, which none of the expected values
// equals. Only tags held in 16 bits fit this variable.
std::uint16_t tagOf(const std::string& path, ttag_t tag)
{
    std::uint16_t value = 0;
    if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
        TIFFGetFieldDefaulted(tif, tag, &value);
        TIFFClose(tif);
    }
    return value;
}

class TiffModelsRoundTripTest : public ::testing::Test {
protected:
    // Runs before each test, because the read descriptor in copyFrame is not handed a codec.
    void SetUp() override { ASSERT_TRUE(session->registerFormatCodec(&codec)); }
    std::string file(const std::string& name) const { return session.directory().file(name); }
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{2};
};

// Source and copy are compared as delivered, not as stored. A min-is-white source may therefore be
// written with another photometric, as long as the codec hands out equal rows.
TEST_F(TiffModelsRoundTripTest, EveryDeliveredModelComesBackExactly)
{
    struct Case {
        const char* name;
        Layout layout;
        int model;
        std::uint16_t sampleFormat;  // what the copy must say of its samples
    };
    // A width of 21 makes packed rows end inside a byte: 21 one-bit pixels take 3 bytes with 3
    // bits spare, and 21 four-bit pixels take 10.5, so 11 bytes.
    const auto layout = [](std::uint16_t spp, std::uint16_t bps, std::uint16_t photometric,
                           std::uint16_t format = SAMPLEFORMAT_UINT, std::vector<std::uint16_t> extra = {}) {
        Layout l;
        l.width = 21;
        l.height = 9;
        l.spp = spp;
        l.bps = bps;
        l.photometric = photometric;
        l.sampleFormat = format;
        l.extra = std::move(extra);
        // The colour map is asked for only with the palette photometric, the one that needs it.
        l.palette = photometric == PHOTOMETRIC_PALETTE;
        return l;
    };
    // Signed 32-bit gray is the row to note: it is delivered as the Generic model, yet its copy
    // must still be tagged as signed.
    const Case cases[] = {
        {"bitonal min-is-white", layout(1, 1, PHOTOMETRIC_MINISWHITE), DMA::Bitonal, SAMPLEFORMAT_UINT},
        {"bitonal min-is-black", layout(1, 1, PHOTOMETRIC_MINISBLACK), DMA::Bitonal, SAMPLEFORMAT_UINT},
        {"gray 8 min-is-white", layout(1, 8, PHOTOMETRIC_MINISWHITE), DMA::Gray, SAMPLEFORMAT_UINT},
        {"gray 8", layout(1, 8, PHOTOMETRIC_MINISBLACK), DMA::Gray, SAMPLEFORMAT_UINT},
        {"gray 4", layout(1, 4, PHOTOMETRIC_MINISBLACK), DMA::Gray, SAMPLEFORMAT_UINT},
        {"palette 8", layout(1, 8, PHOTOMETRIC_PALETTE), DMA::Palette, SAMPLEFORMAT_UINT},
        {"gray 16 unsigned", layout(1, 16, PHOTOMETRIC_MINISBLACK), DMA::Gray16i, SAMPLEFORMAT_UINT},
        {"gray 16 signed", layout(1, 16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT), DMA::Gray16i, SAMPLEFORMAT_INT},
        {"gray 32 float", layout(1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP), DMA::Gray32f,
         SAMPLEFORMAT_IEEEFP},
        {"gray 32 signed", layout(1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT), DMA::Generic, SAMPLEFORMAT_INT},
        {"rgb 8", layout(3, 8, PHOTOMETRIC_RGB), DMA::Rgb, SAMPLEFORMAT_UINT},
        {"rgba 8", layout(4, 8, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {EXTRASAMPLE_UNASSALPHA}), DMA::Rgb,
         SAMPLEFORMAT_UINT},
        {"rgb 16", layout(3, 16, PHOTOMETRIC_RGB), DMA::Rgb16i, SAMPLEFORMAT_UINT},
        {"rgba 16", layout(4, 16, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {EXTRASAMPLE_UNASSALPHA}), DMA::Rgb16i,
         SAMPLEFORMAT_UINT},
        {"rgb 16 float", layout(3, 16, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP), DMA::Rgb16f, SAMPLEFORMAT_IEEEFP},
        {"rgba 32 float", layout(4, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {EXTRASAMPLE_UNASSALPHA}), DMA::Rgb32f,
         SAMPLEFORMAT_IEEEFP},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string from = file("from" + std::to_string(index) + ".tif");
        // The index moves on only here, after the source name has used it, so from3.tif and
        // to3.tif belong to the same case.
        const std::string to = file("to" + std::to_string(index++) + ".tif");
        ASSERT_TRUE(writeTiff(from, c.layout, samples(c.layout))) << c.name;
        const Delivered source = readBack(codec, from);
        ASSERT_EQ(source.model, c.model) << c.name;
        ASSERT_EQ(source.rows.size(), std::size_t(c.layout.height)) << c.name;
        copyTiff(codec, from, to);
        // Assertions inside copyFrame do not leave this loop. Without this check the test would go
        // on to compare a copy that may not exist.
        if (HasFatalFailure())
            FAIL() << c.name;
        const Delivered copy = readBack(codec, to);
        EXPECT_EQ(copy.model, source.model) << c.name;
        EXPECT_EQ(copy.dataType, source.dataType) << c.name;
        // Gray of 2 and 4 bits reaches the writer as the 8-bit gray model, its values whole.
        EXPECT_EQ(copy.bitsUsed, c.model == DMA::Gray ? 8 : source.bitsUsed) << c.name;
        EXPECT_EQ(copy.rows, source.rows) << c.name;
        EXPECT_EQ(tagOf(to, TIFFTAG_SAMPLEFORMAT), c.sampleFormat) << c.name;
        // Guards the alpha sample: an RGBA source must give 4 samples per pixel in the copy, so
        // dropping the alpha to 3 would show here.
        EXPECT_EQ(tagOf(to, TIFFTAG_SAMPLESPERPIXEL), c.layout.spp) << c.name;
    }
}

// A signed 16-bit sample of -5 must read back as -5 through plain libtiff, not 65531.
TEST_F(TiffModelsRoundTripTest, SignedSixteenBitSamplesKeepTheirSign)
{
    Layout l;
    l.width = 3;
    l.height = 2;
    l.bps = 16;
    l.sampleFormat = SAMPLEFORMAT_INT;
    Bytes data(12);
    // Besides -5, the row pair holds zero and both ends of the 16-bit range. Six values of two
    // bytes fill the 12 bytes of a 3 by 2 image.
    const std::int16_t values[6] = {-5, 0, 7, -32768, 32767, -1};
    std::memcpy(data.data(), values, sizeof values);
    const std::string from = file("signed.tif"), to = file("signed-copy.tif");
    ASSERT_TRUE(writeTiff(from, l, data));
    copyTiff(codec, from, to);
    TIFF* tif = TIFFOpen(to.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t format = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // The sign rests on this tag: -5 and 65531 have the same bits, 0xFFFB, and the signed buffer
    // below would show -5 for either.
    EXPECT_EQ(format, SAMPLEFORMAT_INT);
    std::int16_t row[3] = {};
    ASSERT_EQ(TIFFReadScanline(tif, row, 0, 0), 1);
    EXPECT_EQ(row[0], -5);
    TIFFClose(tif);
}

// The pixels of a 1-bit min-is-black file stay as they were: its Photometric property,
// copied with the others, does not override the tag the writer chose for its rows.
TEST_F(TiffModelsRoundTripTest, OneBitMinIsBlackIsNotInverted)
{
    // One byte holds the whole image: 0xF0 has its first four bits set, which min-is-black makes
    // four white pixels followed by four black ones.
    Layout l;
    l.width = 8;
    l.height = 1;
    l.bps = 1;
    l.photometric = PHOTOMETRIC_MINISBLACK;
    const std::string from = file("mib.tif"), to = file("mib-copy.tif");
    ASSERT_TRUE(writeTiff(from, l, Bytes{0xF0}));
    copyTiff(codec, from, to);
    TIFF* tif = TIFFOpen(to.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // Starts at a value that is neither min-is-white (0) nor min-is-black (1), so a tag that was
    // not read shows up in the failure message.
    std::uint16_t photometric = 9;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    unsigned char row = 0;
    ASSERT_EQ(TIFFReadScanline(tif, &row, 0, 0), 1);
    TIFFClose(tif);
    // The first four pixels are white in the source; so they must be in the copy.
    const bool firstWhite = photometric == PHOTOMETRIC_MINISBLACK ? (row & 0x80) != 0 : (row & 0x80) == 0;
    // Colour is judged from the bit and the photometric together, so both ways of storing the
    // picture pass: 0xF0 as min-is-black, or 0x0F as min-is-white. Only a tag that disagrees with
    // the rows fails.
    const bool lastWhite = photometric == PHOTOMETRIC_MINISBLACK ? (row & 0x01) != 0 : (row & 0x01) == 0;
    EXPECT_TRUE(firstWhite) << int(photometric) << " " << int(row);
    EXPECT_FALSE(lastWhite) << int(photometric) << " " << int(row);
}

}  // namespace

namespace {

// A 1-bit gray file with one extra sample beside each gray bit (GDAL and OpenImageIO read
// the gray): the frame delivers the gray bits, in strips, compressed strips and tiles.
TEST_F(TiffModelsRoundTripTest, OneBitGrayWithAnExtraSampleDeliversItsGrayBits)
{
    struct Case {
        const char* name;
        std::uint16_t extra;
        std::uint16_t compression;
        std::uint32_t tile;  // 0: strips
    } cases[] = {
        {"unspecified, strips", EXTRASAMPLE_UNSPECIFIED, COMPRESSION_NONE, 0},
        {"alpha, strips", EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, 0},
        {"alpha, deflate", EXTRASAMPLE_UNASSALPHA, COMPRESSION_ADOBE_DEFLATE, 0},
        {"alpha, tiles", EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, 16},
    };
    int index = 0;
    for (const Case& c : cases) {
        Layout l;
        l.width = 21;
        l.height = 5;
        l.spp = 2;
        l.bps = 1;
        l.photometric = PHOTOMETRIC_MINISBLACK;
        l.extra = {c.extra};
        l.compression = c.compression;
        // A tile size of 0 leaves the file in strips. With 16, a width of 21 needs two tiles side
        // by side, so the gray bits of a row must be joined across a tile edge.
        l.tileWidth = l.tileLength = c.tile;
        const Bytes data = samples(l);
        const std::string path = file("gray1x2-" + std::to_string(index++) + ".tif");
        ASSERT_TRUE(writeTiff(path, l, data)) << c.name;
        const Delivered d = readBack(codec, path);
        ASSERT_EQ(d.model, DMA::Bitonal) << c.name;
        ASSERT_EQ(d.rows.size(), std::size_t(l.height)) << c.name;
        const std::size_t line = scanlineBytes(l);
        for (std::uint32_t r = 0; r < l.height; ++r) {
            // Starts as an all-white row of (21 + 7) / 8 = 3 bytes, while the stored line has 42
            // bits in 6 bytes. The 3 spare bits at the end stay 0, and the comparison demands that
            // of the delivered rows too.
            Bytes expected((l.width + 7) / 8, 0);
            for (std::uint32_t x = 0; x < l.width; ++x) {
                // Gray bits sit at even positions, with the extra sample after each. Pixel 5 is
                // bit 10, read from byte 1 with a shift of 5; if it is black, it sets 0x04 in byte
                // 0 of the expected row.
                const std::size_t bit = std::size_t(x) * 2;
                const bool white = (data[r * line + bit / 8] >> (7 - bit % 8)) & 1;
                // Delivered rows have a set bit black.
                if (!white)
                    expected[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            EXPECT_EQ(d.rows[r], expected) << c.name << " row " << r;
        }
    }

    // In planes of their own the bits are refused with the reason.
    const std::string planes = file("gray1x2-planes.tif");
    {
        TIFF* tif = TIFFOpen(planes.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        const std::uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
        // libtiff takes these values as variable arguments, so their types must be right: width
        // and length are unsigned 32-bit, and the extra samples need a count and a pointer.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
        unsigned char row = 0xF0;
        // The last argument picks the plane: 0 holds the gray bits and 1 the extra sample. Both
        // are written, so the file is complete and the refusal is due to its layout.
        EXPECT_EQ(TIFFWriteScanline(tif, &row, 0, 0), 1);
        row = 0xFF;
        EXPECT_EQ(TIFFWriteScanline(tif, &row, 0, 1), 1);
        TIFFClose(tif);
    }
    const Imgo::FileSpecifier planesFile = fileAt(planes);
    std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&planesFile));
    ASSERT_NE(in, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // The frame itself opens; the refusal is expected only when rows are asked for.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { delete frame->newRowIterator(); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "1-bit samples with extra samples in separate planes are not supported");
}

}  // namespace

namespace {

// Collects the standard output of a shell command. A pipe that cannot be opened gives an empty
// string, and the exit status is dropped, so callers judge by the text.
std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// GDAL reads the copies' samples as the source holds them, with their sample type and
// their alpha band.
TEST_F(TiffModelsRoundTripTest, GdalReadsTheCopiesSamplesTypesAndAlpha)
{
    if (std::system("command -v gdal_translate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal_translate is not installed";
    struct Case {
        const char* name;
        std::uint16_t spp, bps, format;
        std::vector<std::uint16_t> extra;
        // The prefix is part of the search text for a reason: "Int16" alone would also be found in
        // "UInt16", but "Type=Int16" is not.
        const char* type;  // GDAL's name of the band type
        bool alpha;
    } cases[] = {
        {"gray 16 signed", 1, 16, SAMPLEFORMAT_INT, {}, "Type=Int16", false},
        {"rgb 16", 3, 16, SAMPLEFORMAT_UINT, {}, "Type=UInt16", false},
        {"rgba 16", 4, 16, SAMPLEFORMAT_UINT, {EXTRASAMPLE_UNASSALPHA}, "Type=UInt16", true},
        {"rgba 8", 4, 8, SAMPLEFORMAT_UINT, {EXTRASAMPLE_UNASSALPHA}, "Type=Byte", true},
        {"rgb 32 float", 3, 32, SAMPLEFORMAT_IEEEFP, {}, "Type=Float32", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        Layout l;
        l.width = 13;
        l.height = 7;
        l.spp = c.spp;
        l.bps = c.bps;
        l.sampleFormat = c.format;
        l.photometric = c.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        l.extra = c.extra;
        const Bytes data = samples(l);
        const std::string from = file("gdal-from" + std::to_string(index) + ".tif");
        const std::string to = file("gdal-to" + std::to_string(index) + ".tif");
        const std::string raw = file("gdal-to" + std::to_string(index++) + ".raw");
        ASSERT_TRUE(writeTiff(from, l, data)) << c.name;
        copyTiff(codec, from, to);
        const std::string info = commandOutput("gdalinfo '" + to + "' 2>/dev/null");
        EXPECT_NE(info.find(c.type), std::string::npos) << c.name << "\n" << info;
        // Checked in both directions: an alpha band must appear for the RGBA cases and must not
        // appear for the others.
        EXPECT_EQ(info.find("ColorInterp=Alpha") != std::string::npos, c.alpha) << c.name << "\n" << info;
        // BIP interleaving puts the samples of a pixel side by side, as samples lays them out, and
        // ENVI keeps its header in a separate file. The raw file can therefore be compared byte
        // for byte: 13 * 7 * 4 * 2 = 728 bytes for 16-bit RGBA.
        const std::string command =
            "gdal_translate -q -of ENVI -co INTERLEAVE=BIP '" + to + "' '" + raw + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
        EXPECT_EQ(readFile(raw), data) << c.name;
    }
}

}  // namespace
