// pixmere info names and shows every property, never contradicts the data model it prints,
// folds frames it cannot open into one line, and gives scripts stable keys and typed values.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <ImfChromaticitiesAttribute.h>
#include <ImfHeader.h>
#include <ImfStandardAttributes.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/exr_test_support.h"
#include "codecs/png/png_properties.h"
#include "image/color/color_model.h"
#include "tool_test_support.h"

namespace {

// Checks what info prints about properties, samples, compression, unopened frames and JSON keys,
// by running the tool on small files and searching its output for exact phrases. The inputs are
// made on the spot in the scratch directory: by libtiff, the OpenEXR helper, the PNG helper, the
// tool's own convert command, or byte by byte for the FLIC. Because spacing and punctuation are
// part of the searched text, a change of the report's layout can fail these tests just as a wrong
// value does.
class PixmereInfoPropertiesTest : public ToolTest::PixmereTest {
protected:
    void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A 16 x 8 TIFF written with libtiff: one sample of 'bits' bits in 'format', or three
    // samples JPEG-compressed as YCbCr.
    static void writeTiff(const std::string& path, int bits, int format, bool jpegYCbCr = false)
    {
        // Being void, the helper can use ASSERT, but a failure leaves only the helper and the
        // calling test goes on to run the tool.
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        const int width = 16, height = 8, samples = jpegYCbCr ? 3 : 1;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        if (jpegYCbCr) {
            // Compression comes first because libtiff knows JPEGCOLORMODE only once the JPEG codec
            // is chosen. RGB mode then lets the rows below be plain RGB triples, which libtiff
            // converts to YCbCr; 'format' goes unused on this path.
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
        }
        // Bytes in one row: 16 * 1 * 16 / 8 = 32 for a 16-bit sample, 16 * 3 * 8 / 8 = 48 for the
        // JPEG case. The division is exact for the depths used here.
        std::vector<unsigned char> row(std::size_t(width * samples * bits / 8));
        for (int y = 0; y < height; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>(i * 9 + y * 17);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0), 1);
        }
        // Closing writes the TIFF directory, without which the tool would find no image.
        TIFFClose(tif);
    }
};

}  // namespace

TEST_F(PixmereInfoPropertiesTest, OpenExrAndDdsPropertiesShowTheirNamesAndValues)
{
    ExrTest::Layout layout;
    layout.width = 8;
    layout.height = 4;
    layout.channels = {{"R", Imf::HALF, ExrTest::ramp(32, 0.0f, 0.01f)},
                       {"G", Imf::HALF, ExrTest::ramp(32, 0.1f, 0.01f)},
                       {"B", Imf::HALF, ExrTest::ramp(32, 0.2f, 0.01f)}};
    // A default Chromaticities holds the Rec. 709 primaries and white point, the numbers expected
    // further down.
    layout.decorate = [](Imf::Header& header) {
        Imf::addChromaticities(header, Imf::Chromaticities());
    };
    const std::string exr = scratch.file("colour.exr");
    ExrTest::write(exr, layout);
    // The DDS writer's own file.
    const std::string png = scratch.file("small.png");
    ToolTest::writePng(png, Imgo::RgbModel(32), Imgo::Size(8, 8));
    const std::string dds = scratch.file("small.dds");
    ASSERT_EQ(run({"convert", "--quiet", png, dds}).exitCode, 0);

    for (const std::string& path : {exr, dds}) {
        SCOPED_TRACE(path);
        const ImgoTest::ProgramResult info = run({"info", path});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(info.out.find("(unnamed"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("does not show"), std::string::npos) << info.out;
    }
    const ImgoTest::ProgramResult info = run({"info", exr});
    // The window's corners are inclusive, so 8 x 4 pixels end at (7, 3).
    EXPECT_NE(info.out.find("    Display window = (0, 0) to (7, 3)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("    Chromaticities = red (0.64, 0.33), green (0.3, 0.6), blue (0.15, 0.06), white "
                            "(0.3127, 0.329)\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(run({"info", dds}).out.find("    Image type = texture\n"), std::string::npos);
}

TEST_F(PixmereInfoPropertiesTest, TheSamplesAreDescribedAsTheSampleFormatSays)
{
    struct Case {
        int bits;
        int format;
        const char* words;
        const char* json;
    };
    const Case cases[] = {
        {16, SAMPLEFORMAT_INT, "16-bit signed integer samples", "\"sampleType\": \"signed integer\""},
        {16, SAMPLEFORMAT_UINT, "16-bit unsigned integer samples", "\"sampleType\": \"unsigned integer\""},
        {32, SAMPLEFORMAT_IEEEFP, "32-bit floating point samples", "\"sampleType\": \"floating point\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Two cases share 16 bits, so the format number keeps their files apart.
        const std::string path = scratch.file("samples-" + std::to_string(c.bits) + "-" + std::to_string(c.format) + ".tif");
        writeTiff(path, c.bits, c.format);
        const ImgoTest::ProgramResult text = run({"info", path});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_NE(text.out.find(c.words), std::string::npos) << text.out;
        const ImgoTest::ProgramResult json = run({"info", "--json", path});
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
}

TEST_F(PixmereInfoPropertiesTest, AJpegCompressedTiffNamesItsCompression)
{
    const std::string path = scratch.file("ycbcr.tif");
    writeTiff(path, 8, SAMPLEFORMAT_UINT, true);
    const ImgoTest::ProgramResult info = run({"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("    Compression = JPEG\n"), std::string::npos) << info.out;
    // Converted to TIFF it keeps its compression and is read back as the same kind of image.
    const std::string out = scratch.file("copy.tif");
    const ImgoTest::ProgramResult converted = run({"convert", path, out});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_NE(run({"info", out}).out.find("    Compression = JPEG\n"), std::string::npos);
}

TEST_F(PixmereInfoPropertiesTest, FramesThatCannotBeOpenedAreFoldedIntoOneLine)
{
    // A FLIC animation announcing five frames, of which the reader opens the first.
    std::vector<unsigned char> flic(128, 0);
    // FLIC numbers are little-endian: 0xF1FA goes out as FA F1, and put32 sends the low half
    // first.
    auto put16 = [](std::vector<unsigned char>& b, unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto put32 = [&](std::vector<unsigned char>& b, unsigned v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    flic[4] = 0x12;
    flic[5] = 0xAF;
    // Fields at fixed places in the 128-byte header: offset 6 holds the frame count, offsets 8 and
    // 10 the width and height that the report must show as 8 x 4. Their high bytes stay zero.
    flic[6] = 5;
    flic[8] = 8;
    flic[10] = 4;
    // One frame: a two-colour palette and a cleared picture.
    std::vector<unsigned char> palette;
    put16(palette, 1);
    palette.insert(palette.end(), {0, 2, 0, 0, 0, 255, 255, 255});
    std::vector<unsigned char> body;
    // A chunk's size counts its own 6-byte header, so the 10 palette bytes give 16; the second
    // chunk has no data and is 6.
    put32(body, unsigned(palette.size()) + 6);
    put16(body, 4);
    body.insert(body.end(), palette.begin(), palette.end());
    put32(body, 6);
    put16(body, 13);
    // The frame is assembled last because its size covers everything: 16 + 6 bytes of chunks and
    // its own 16-byte header make 38.
    put32(flic, unsigned(body.size()) + 16);
    put16(flic, 0xF1FA);
    put16(flic, 2);
    flic.insert(flic.end(), 8, 0);
    flic.insert(flic.end(), body.begin(), body.end());
    const std::string path = scratch.file("five.flc");
    writeFile(path, flic);

    const ImgoTest::ProgramResult info = run({"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("frames: 5\nframe 0: 8 x 4"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nframes 1-4: cannot be opened (4 frames this reader does not open)\n"), std::string::npos)
        << info.out;
    // Frame 2 lies inside the folded range, so a line of its own would mean the frames were also
    // listed one by one.
    EXPECT_EQ(info.out.find("frame 2:"), std::string::npos) << info.out;
}

TEST_F(PixmereInfoPropertiesTest, JsonGivesStableKeysAndTypedValues)
{
    const std::string png = scratch.file("background.png");
    ToolTest::writePng(png, Imgo::RgbModel(24), Imgo::Size(4, 4), [](Imgo::FileWriteDescriptor& writer) {
        Imgo::ImagePixel colour(Imgo::DataModelAttributes::PixelRgba8Order1);
        colour.setToZero();
        colour.value[0] = 10;
        colour.value[1] = 20;
        colour.value[2] = 30;
        colour.value[3] = 255;
        Imgo::FormatCodecColorProperty background(Imgo::FormatCodecColorProperty::Background);
        background.setColor(colour, Imgo::FormatCodecColorProperty::Background);
        writer.setProperty(&background);
    });
    const ImgoTest::ProgramResult json = run({"info", "--json", png});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The four values set above must come out as a JSON array of numbers, in the same order, not
    // as a formatted string.
    EXPECT_NE(json.out.find("\"identifier\": 8, \"key\": \"color\", \"value\": [10, 20, 30, 255]"), std::string::npos)
        << json.out;
    // Absent values are written as null, so that scripts can rely on the keys being there.
    EXPECT_NE(json.out.find("\"voidValue\": null, \"georeferencing\": null"), std::string::npos) << json.out;
    // The whole report parses, where Python is installed.
    const ImgoTest::ProgramResult parsed = runCommand(
        {"/bin/sh", "-c",
         "command -v python3 >/dev/null || exit 77; \"$0\" info --json \"$1\" | python3 -c 'import json,sys; "
         "r=json.load(sys.stdin); print(r[\"frameList\"][0][\"properties\"][0][\"key\"])'",
         PIXMERE_TOOL, png});
    // 77 is the script's own signal that python3 is missing. Otherwise the status is that of
    // Python, last in the pipe, which fails on text that is not valid JSON or lacks the first
    // frame's first property.
    if (parsed.exitCode != 77) {
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
        EXPECT_FALSE(parsed.out.empty());
    }
}
