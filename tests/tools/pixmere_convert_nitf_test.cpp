// pixmere convert of NITF files to PNG: files written by gdal_translate and hand-built
// ones convert, and the PNG holds the pixels GDAL reads from the NITF file. Skipped
// without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/nitf_test_support.h"
#include "codecs/png_codec_test_support.h"
#include "tool_test_support.h"

namespace {

// Supplies raw rasters with a known byte pattern, as input for gdal_translate. Each call leaves a
// pair of files in the scratch directory, pixels and header, sharing one stem.
class PixmereConvertNitfTest : public ToolTest::PixmereTest {
protected:
    // An ENVI source of 8-bit bands (or 16-bit, or float) with texture.
    std::string source(const std::string& name, int width, int height, int bands, int enviType = 1)
    {
        // Any type other than 1 and 12 is sized at four bytes a sample, so a new type of another
        // size needs its own case here to keep the raw file in step with its header. A 70 by 45
        // single-band raster of type 12 takes 6300 bytes.
        const int bytes = enviType == 1 ? 1 : enviType == 12 ? 2 : 4;
        std::string pixels(std::size_t(width) * height * bands * bytes, '\0');
        // The index counts bytes, not samples, so wider types get arbitrary bit patterns. For
        // example, byte 70 is 490 + 3 + 12 = 505, stored as 249.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = char((i * 7 + (i / std::size_t(width)) * 3 + (i * i) % 13) & 0xFF);
        const std::string path = scratch.file(name + ".raw");
        std::ofstream(path, std::ios::binary).write(pixels.data(), std::streamsize(pixels.size()));
        // GDAL finds the header by the shared stem. Both streams are temporaries, closed at the
        // end of their statements, so the files are complete before the path is returned.
        std::ofstream(scratch.file(name + ".hdr"))
            << "ENVI\nsamples = " << width << "\nlines = " << height << "\nbands = " << bands
            << "\nheader offset = 0\nfile type = ENVI Standard\ndata type = " << enviType
            << "\ninterleave = bsq\nbyte order = 0\n";
        return path;
    }
};

// Collects NITF files from two origins, gdal_translate and bytes assembled here, then puts them
// all through one loop that holds the tool's output against GDAL's decoding.
TEST_F(PixmereConvertNitfTest, NitfFilesConvertToThePixelsGdalReads)
{
    if (!NitfTest::haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string gray = source("gray", 70, 45, 1);
    const std::string colour = source("colour", 70, 45, 3);
    const std::string words = source("words", 70, 45, 1, 12);
    const std::string floats = source("floats", 70, 45, 1, 4);
    std::vector<std::pair<std::string, std::string>> files;  // name, NITF path
    // Blocks of 32 cut the 70 by 45 raster into 3 by 2 blocks, so the right and bottom ones are
    // only partly covered by the picture.
    const struct {
        const char* name;
        std::string source;
        const char* options;
    } kWritten[] = {
        {"gray", gray, ""},
        {"gray-blocks", gray, "-co BLOCKSIZE=32"},
        {"rgb", colour, "-colorinterp red,green,blue"},
        {"jpeg-gray", gray, "-co IC=C3"},
        {"jpeg-rgb", colour, "-colorinterp red,green,blue -co IC=C3"},
        {"j2k-rgb", colour, "-colorinterp red,green,blue -co IC=C8"},
        {"uint16", words, ""},
        {"float32", floats, ""},
    };
    for (const auto& k : kWritten) {
        const std::string path = scratch.file(std::string(k.name) + ".ntf");
        // The options stay unquoted because one string can hold several arguments. A failed
        // translation drops the file from the list, and fails the test unless it is the JPEG 2000
        // one.
        if (NitfTest::runQuietly("gdal_translate -q -of NITF " + std::string(k.options) + " '" + k.source + "' '" +
                                 path + "'"))
            files.emplace_back(k.name, path);
        else
            EXPECT_EQ(std::string(k.name), "j2k-rgb");  // GDAL without a JPEG 2000 writer
    }
    {
        NitfTest::File f;
        NitfTest::Image image;
        image.rows = 9;
        image.columns = 13;
        image.nppbh = 13;
        image.nppbv = 9;
        image.nbpp = 1;
        image.abpp = "01";
        // Rows follow each other without padding: 9 rows of 13 bits are 117 bits, hence 15 bytes,
        // where rows padded to whole bytes would need 18. The explicit length matters because the
        // fifth byte is zero and would otherwise end the string.
        image.data = std::string("\xA5\x0F\x3C\x99\x00\xFF\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x11", 15);
        f.images.push_back(image);
        const std::string path = scratch.file("one-bit.ntf");
        std::ofstream(path, std::ios::binary) << f.bytes();
        files.emplace_back("one-bit", path);
    }
    // Both modes get the same 420 bytes, but P interleaves the bands by pixel and S stores them
    // one after another. The first pixel is therefore 0, 37, 74 under P and 0, 60, 120 under S, so
    // mixing up the modes shows.
    for (char imode : {'P', 'S'}) {
        NitfTest::File f;
        NitfTest::Image image;
        image.rows = 10;
        image.columns = 14;
        image.nppbh = 14;
        image.nppbv = 10;
        image.imode = imode;
        image.irep = "RGB";
        image.bands = std::vector<NitfTest::Band>(3);
        image.bands[0].irepBand = "R";
        image.bands[1].irepBand = "G";
        image.bands[2].irepBand = "B";
        for (int i = 0; i < 14 * 10 * 3; ++i)
            image.data += char((i * 37) & 0xFF);
        f.images.push_back(image);
        const std::string path = scratch.file(std::string("imode-") + imode + ".ntf");
        std::ofstream(path, std::ios::binary) << f.bytes();
        files.emplace_back(std::string("imode-") + imode, path);
    }

    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        // The reference is GDAL's reading of the NITF file, not the source raster, since JPEG
        // compression may already have changed the pixels.
        const NitfTest::GdalRaster theirs = NitfTest::gdalDecode(path, scratch.file(name + "-gdal"));
        ASSERT_GT(theirs.width, 0);
        if (theirs.sampleBytes != 1) {
            // PNG holds no signed or floating-point gray: under --strict such frames go to
            // TIFF only; without it they are narrowed with one warning line.
            const ImgoTest::ProgramResult refused =
                run({"convert", "--quiet", "--strict", path, scratch.file(name + ".png")});
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_NE(refused.err.find("cannot hold"), std::string::npos) << refused.err;
            const ImgoTest::ProgramResult narrowed = run({"convert", "--quiet", path, scratch.file(name + ".png")});
            EXPECT_EQ(narrowed.exitCode, 0) << narrowed.err;
            // The narrowing warning is expected even though --quiet is given.
            EXPECT_EQ(lineCount(narrowed.err), 1u) << narrowed.err;
            const ImgoTest::ProgramResult result = run({"convert", "--quiet", path, scratch.file(name + ".tif")});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            continue;
        }
        const std::string out = scratch.file(name + ".png");
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", path, out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ImgoTest::ScopedSession session;
        const PngCodecTest::FrameRead png = PngCodecTest::readPath(out);
        ASSERT_EQ(png.rows, theirs.height);
        ASSERT_EQ(png.columns, theirs.width);
        ASSERT_EQ(int(png.pixels.size()), png.rows);
        // GDAL's side has one byte per sample here, so each PNG bit is unpacked before comparing.
        // Column 10 is in byte 1, shifted right by 5.
        if (png.bitsUsed < 8) {
            // A bitonal PNG: its pixels packed as the NITF file's, first one high.
            for (int y = 0; y < png.rows; ++y)
                for (int x = 0; x < png.columns; ++x)
                    ASSERT_EQ((png.pixels[std::size_t(y)][std::size_t(x / 8)] >> (7 - x % 8)) & 1,
                              *theirs.sample(0, x, y))
                        << "pixel (" << x << ", " << y << ")";
            continue;
        }
        // The step comes from the PNG itself, so a pixel may carry more bytes than are compared,
        // such as an alpha byte after three colours.
        const int step = png.bytesPerRow / png.columns;
        const int channels = theirs.bands >= 3 ? 3 : 1;
        ASSERT_GE(step, channels);
        // The first mismatch ends the whole test, leaving later files unchecked, instead of
        // reporting up to 9450 samples for one colour raster.
        for (int y = 0; y < png.rows; ++y)
            for (int x = 0; x < png.columns; ++x)
                for (int k = 0; k < channels; ++k)
                    ASSERT_EQ(png.pixels[std::size_t(y)][std::size_t(x * step + k)], *theirs.sample(k, x, y))
                        << "pixel (" << x << ", " << y << ") channel " << k;
    }
}

}  // namespace
