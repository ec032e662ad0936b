// pixmere convert keeps what the source frame says of its pixels: the sign of 16-bit
// samples, the meaning of 1-bit rows and their two colours, and alpha. Fixtures are made
// with libtiff; Pillow, where installed, reads the outputs as an independent reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/png_codec_test_support.h"
#include "codecs/tiff_test_support.h"
#include "tool_test_support.h"

namespace {

using TiffTest::Bytes;
using TiffTest::Layout;

// Pillow's RGBA bytes of each file, as hex, one line a file.
constexpr const char* kPillowRgba = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    print(Image.open(path).convert('RGBA').tobytes().hex())
)PY";

class PixmereConvertModelsTest : public ToolTest::PixmereTest {
protected:
    void convert(const std::string& from, const std::string& to)
    {
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", from, to});
        ASSERT_EQ(result.exitCode, 0) << from << " -> " << to << ": " << result.err << result.out;
    }

    // Debian's own interpreter first (python3-pil installs there).
    bool havePillow()
    {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (runCommand({"/usr/bin/env", candidate, "-c", "import PIL.Image"}).exitCode == 0) {
                python_ = candidate;
                return true;
            }
        return false;
    }

    // RGBA bytes through Pillow (empty when Pillow cannot read the file).
    Bytes pillowRgba(const std::string& path)
    {
        const ImgoTest::ProgramResult result = runCommand({"/usr/bin/env", python_, "-c", kPillowRgba, path});
        EXPECT_EQ(result.exitCode, 0) << path << ": " << result.err;
        Bytes out;
        std::string hex = result.out;
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
            hex.pop_back();
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    }

    std::string python_ = "python3";

    static Bytes rgbaOf(const std::vector<std::vector<unsigned>>& pixels)
    {
        Bytes out;
        for (const auto& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// -5 must not come back as 65531: from a signed TIFF and from a BIL of PIXELTYPE SIGNEDINT
// (whose sample format reaches the TIFF writer as another codec's property).
TEST_F(PixmereConvertModelsTest, SignedSixteenBitSamplesStaySignedInTiff)
{
    const std::int16_t values[3] = {-5, 300, -32768};
    Bytes data(sizeof values);
    std::memcpy(data.data(), values, sizeof values);
    Layout l;
    l.width = 3;
    l.height = 1;
    l.bps = 16;
    l.sampleFormat = SAMPLEFORMAT_INT;
    ASSERT_TRUE(TiffTest::writeTiff(scratch.file("signed.tif"), l, data));
    TiffTest::writeFile(scratch.file("signed.bil"), data);
    const std::string header = "BYTEORDER I\nLAYOUT BIL\nNROWS 1\nNCOLS 3\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n";
    TiffTest::writeFile(scratch.file("signed.hdr"), Bytes(header.begin(), header.end()));

    for (const char* source : {"signed.tif", "signed.bil"}) {
        const std::string to = scratch.file(std::string(source) + "-out.tif");
        convert(scratch.file(source), to);
        TIFF* tif = TIFFOpen(to.c_str(), "r");
        ASSERT_NE(tif, nullptr) << source;
        std::uint16_t format = 0, bits = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        std::int16_t row[3] = {};
        EXPECT_EQ(TIFFReadScanline(tif, row, 0, 0), 1) << source;
        TIFFClose(tif);
        EXPECT_EQ(format, SAMPLEFORMAT_INT) << source;
        EXPECT_EQ(bits, 16) << source;
        EXPECT_EQ(row[0], -5) << source;
        EXPECT_EQ(row[1], 300) << source;
        EXPECT_EQ(row[2], -32768) << source;
    }
}

// Eight pixels, the first four white in the source, whatever the outputs' photometric.
TEST_F(PixmereConvertModelsTest, OneBitMinIsBlackTiffKeepsItsWhitesThroughTiffAndPng)
{
    Layout l;
    l.width = 8;
    l.height = 1;
    l.bps = 1;
    l.photometric = PHOTOMETRIC_MINISBLACK;
    const std::string from = scratch.file("mib.tif");
    ASSERT_TRUE(TiffTest::writeTiff(from, l, Bytes{0xF0}));
    const std::vector<std::string> outputs = {scratch.file("mib-out.tif"), scratch.file("mib-out.png")};
    for (const std::string& to : outputs)
        convert(from, to);

    // libtiff's own reading of the TIFF copy.
    TIFF* tif = TIFFOpen(outputs[0].c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t photometric = 9;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    unsigned char bits = 0;
    EXPECT_EQ(TIFFReadScanline(tif, &bits, 0, 0), 1);
    TIFFClose(tif);
    const unsigned char whites = photometric == PHOTOMETRIC_MINISBLACK ? bits : static_cast<unsigned char>(~bits);
    EXPECT_EQ(whites, 0xF0) << "photometric " << photometric;

    if (!havePillow())
        GTEST_SKIP() << "python3 with PIL is not installed";
    const std::vector<unsigned> white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    const Bytes expected = rgbaOf({white, white, white, white, black, black, black, black});
    for (const std::string& to : outputs)
        EXPECT_EQ(pillowRgba(to), expected) << to;
}

// A 1-bit palette TIFF of black (entry 0) and green (entry 1), like a black/green look-up
// table: every output that can hold two colours shows green where the file says green.
TEST_F(PixmereConvertModelsTest, OneBitPaletteTiffKeepsItsColoursInTiffAndPng)
{
    struct Case {
        const char* name;
        std::uint16_t green0, green1;  // the green channel of entries 0 and 1, red and blue 0
    } cases[] = {{"black, green", 0, 0x8080}, {"green, black", 0x8080, 0}};
    for (const Case& c : cases) {
        Layout l;
        l.width = 8;
        l.height = 1;
        l.bps = 1;
        l.photometric = PHOTOMETRIC_PALETTE;
        l.extraTags = [&c](TIFF* tif, int) {
            std::uint16_t r[2] = {0, 0}, g[2] = {c.green0, c.green1}, b[2] = {0, 0};
            TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
        };
        const std::string stem = c.green0 == 0 ? "bg" : "gb";
        const std::string from = scratch.file(stem + ".tif");
        // Indexes 0 0 0 0 1 1 1 1.
        ASSERT_TRUE(TiffTest::writeTiff(from, l, Bytes{0x0F}));
        const std::vector<std::string> outputs = {scratch.file(stem + "-out.tif"), scratch.file(stem + "-out.png")};
        for (const std::string& to : outputs)
            convert(from, to);

        // Our PNG reader: a two-colour frame whose bits give the file's colours.
        const PngCodecTest::FrameRead png = [&] {
            ImgoTest::ScopedSession session;
            return PngCodecTest::readPath(outputs[1]);
        }();
        ASSERT_EQ(png.pixels.size(), 1u) << c.name;
        ASSERT_EQ(png.palette.size(), 6u) << c.name;
        for (int x = 0; x < 8; ++x) {
            const int bit = (png.pixels[0][0] >> (7 - x)) & 1;
            const unsigned char green = png.palette[3 * bit + 1];
            EXPECT_EQ(green, (x < 4 ? c.green0 : c.green1) >> 8) << c.name << " pixel " << x;
        }

        if (!havePillow())
            continue;
        const std::vector<unsigned> first = {0, unsigned(c.green0 >> 8), 0, 255};
        const std::vector<unsigned> second = {0, unsigned(c.green1 >> 8), 0, 255};
        const Bytes expected = rgbaOf({first, first, first, first, second, second, second, second});
        EXPECT_EQ(pillowRgba(from), expected) << c.name << " (the fixture itself)";
        for (const std::string& to : outputs)
            EXPECT_EQ(pillowRgba(to), expected) << c.name << " " << to;
    }
}

// An RGBA TIFF with associated alpha (no transparency property offered for it) keeps its
// alpha in PNG, TIFF and Targa.
TEST_F(PixmereConvertModelsTest, TiffAlphaReachesPngTiffAndTarga)
{
    Layout l;
    l.width = 3;
    l.height = 1;
    l.spp = 4;
    l.photometric = PHOTOMETRIC_RGB;
    l.extra = {EXTRASAMPLE_ASSOCALPHA};
    // Premultiplied: opaque red, fully clear, and magenta at alpha 51.
    const Bytes data = {255, 0, 0, 255, 0, 0, 0, 0, 51, 0, 51, 51};
    const std::string from = scratch.file("alpha.tif");
    ASSERT_TRUE(TiffTest::writeTiff(from, l, data));
    const std::vector<std::string> outputs = {scratch.file("alpha-out.png"), scratch.file("alpha-out.tif"),
                                              scratch.file("alpha-out.tga")};
    for (const std::string& to : outputs)
        convert(from, to);

    const PngCodecTest::FrameRead png = [&] {
        ImgoTest::ScopedSession session;
        return PngCodecTest::readPath(outputs[0]);
    }();
    ASSERT_EQ(png.pixels.size(), 1u);
    EXPECT_EQ(png.bitsUsed, 32);
    EXPECT_EQ(png.pixels[0], (Bytes{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 51}));

    if (!havePillow())
        GTEST_SKIP() << "python3 with PIL is not installed";
    const Bytes expected = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 51};
    for (const std::string& to : outputs)
        EXPECT_EQ(pillowRgba(to), expected) << to;
}

}  // namespace
