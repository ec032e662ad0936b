// pixmere's options as users of other image tools type them: sizes that keep the aspect,
// output names and format names in their common spellings, writer choices (quality and
// compression by name), the formats list, "--", and the limits a conversion meets.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/png_codec_test_support.h"
#include "image/color/color_model.h"
#include "tool_test_support.h"

namespace {

// The helpers read results back in two ways: sizes and format names through the tool's own info
// command, and the TIFF compression through libtiff, so that tag does not depend on what the tool
// says about itself.
class PixmereOptionsTest : public ToolTest::PixmereTest {
protected:
    // A 320 x 240 RGB picture with detail, so that compression choices show in the size.
    std::string picture()
    {
        // The file is written on the first call in a scratch directory and reused while it exists.
        // The path must stay under one name for that check to work.
        const std::string path = scratch.file("picture.png");
        if (!std::filesystem::exists(path))
            ToolTest::writePng(path, Imgo::RgbModel(24), Imgo::Size(320, 240), {},
                               [](int y, unsigned char* bytes, int count) {
                                   // The sum and the product run past 255 and the cast keeps the
                                   // low eight bits. For row 1, byte 2: (14 + 13) ^ 2 = 27 ^ 2 =
                                   // 25. The product term makes rows differ by more than a shift,
                                   // which keeps the data from packing too easily.
                                   for (int i = 0; i < count; ++i)
                                       bytes[i] = static_cast<unsigned char>((i * 7 + y * 13) ^ (i * y));
                               });
        return path;
    }

    // The width and height of the first frame of a file, as pixmere reads it.
    std::pair<int, int> sizeOf(const std::string& path)
    {
        const ImgoTest::ProgramResult info = run({"info", "--json", path});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        // The 4 skips the two quotes, the colon and the space around the key: for width the number
        // starts 5 + 4 = 9 characters after the match. atoi stops at the first character that is
        // no digit. A missing key gives -1, which no expected size equals.
        auto number = [&](const std::string& key) {
            const std::size_t at = info.out.find("\"" + key + "\": ");
            return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + key.size() + 4);
        };
        return {number("width"), number("height")};
    }

    // Returns the format name as info prints it, or an empty string when the key is absent. The
    // exit code is not checked here, so a failed run shows up as a name mismatch in the caller.
    std::string formatOf(const std::string& path)
    {
        const ImgoTest::ProgramResult info = run({"info", "--json", path});
        const std::size_t at = info.out.find("\"format\": \"");
        if (at == std::string::npos)
            return {};
        // The searched text, from the key's opening quote to the value's opening quote, is 11
        // characters long. The name then runs to the next quote, so a name with an escaped quote
        // would be cut there.
        const std::size_t from = at + 11;
        return info.out.substr(from, info.out.find('"', from) - from);
    }

    // Gives 0 when the file does not open. None of the tags in the compression table is 0
    // (COMPRESSION_NONE is 1), so a missing or broken file cannot pass for an uncompressed one.
    static unsigned short tiffCompression(const std::string& path)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        if (tif == nullptr)
            return 0;
        // libtiff stores this tag through an untyped variable argument as 16 bits, so the variable
        // must be exactly that wide.
        unsigned short compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tif);
        return compression;
    }
};

}  // namespace

TEST_F(PixmereOptionsTest, SizesKeepTheAspectUnlessAnExactSizeIsAsked)
{
    const std::string in = picture();  // 320 x 240
    struct Case {
        std::vector<std::string> size;
        int width;
        int height;
    };
    // Two numbers are a box to fit into, and the smaller ratio decides: 400x60 gives min(400/320,
    // 60/240) = 0.25, so 80 x 60. For 1x1000 the ratio is 1/320 and the height works out at 0.75,
    // which must come out as 1 and not 0. 640x shows that enlarging is allowed; "!" and --exact
    // both drop the aspect.
    const Case cases[] = {
        {{"100"}, 100, 75},           {{"100x"}, 100, 75},        {{"x60"}, 80, 60},
        {{"100x100"}, 100, 75},       {{"400x60"}, 80, 60},       {{"100x100!"}, 100, 100},
        {{"100x100", "--exact"}, 100, 100}, {{"50%"}, 160, 120},   {{"12.5%"}, 40, 30},
        {{"1x1000"}, 1, 1},           {{"640x"}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.front());
        const std::string out = scratch.file("sized.png");
        // All cases write the same output, and convert refuses an existing file, hence --force.
        // --size stands last so that the first string of the case becomes its value and a
        // following --exact is read as an option of its own.
        std::vector<std::string> arguments = {"convert", "--quiet", "--force", in, out, "--size"};
        arguments.insert(arguments.end(), c.size.begin(), c.size.end());
        const ImgoTest::ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(sizeOf(out), std::make_pair(c.width, c.height));
    }
}

TEST_F(PixmereOptionsTest, OutputsAreNamedAsUsersSpellThem)
{
    const std::string in = picture();
    struct Case {
        const char* name;
        const char* format;  // --format, or null for the extension alone
        const char* written;
    };
    // Rows with a null format rest on the extension, in either case. The .out rows take the format
    // from --format alone, which accepts short names in mixed case, other common spellings and the
    // full name that info reports. The names all differ, so no run meets an earlier output.
    const Case cases[] = {
        {"a.jpeg", nullptr, "JPEG File Interchange Format (JFIF)"},
        {"a.JPE", nullptr, "JPEG File Interchange Format (JFIF)"},
        {"a.tiff", nullptr, "Tagged Image File Format (TIFF)"},
        {"a.dib", nullptr, "Windows Bitmap (BMP)"},
        {"b.out", "jpeg", "JPEG File Interchange Format (JFIF)"},
        {"c.out", "JPG", "JPEG File Interchange Format (JFIF)"},
        {"d.out", "tiff", "Tagged Image File Format (TIFF)"},
        {"e.out", "Png", "Portable Network Graphics (PNG)"},
        {"f.jp2", "jpeg2000", "JPEG 2000"},
        {"g.out", "Windows Bitmap (BMP)", "Windows Bitmap (BMP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = scratch.file(c.name);
        std::vector<std::string> arguments = {"convert", "--quiet", in, out};
        if (c.format != nullptr)
            arguments.insert(arguments.end(), {"--format", c.format});
        const ImgoTest::ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(formatOf(out), c.written);
    }
    // A name that promises a bare codestream is refused rather than given a .jp2 file's bytes.
    for (const char* name : {"raw.j2k", "raw.j2c"}) {
        // This refusal exits with 1, unlike the option errors in the other tests, which exit with
        // 2. The file must not exist afterwards, not even empty.
        const ImgoTest::ProgramResult result = run({"convert", in, scratch.file(name)});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("bare JPEG 2000 codestream"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch.file(name)));
    }
}

TEST_F(PixmereOptionsTest, CompressionIsChosenByNameAndTheSummarySaysWhichWasWritten)
{
    const std::string in = picture();
    struct Case {
        const char* choice;
        unsigned short tag;     // the TIFF Compression tag written
        const char* summary;    // what the summary names; "" for the writer's default
    };
    // Names match without regard to case, and zip is another word for deflate. Both must give the
    // Adobe Deflate tag, not libtiff's older COMPRESSION_DEFLATE, which has a different value.
    const Case cases[] = {
        {"none", COMPRESSION_NONE, ""},        {"lzw", COMPRESSION_LZW, "(LZW compression)"},
        {"LZW", COMPRESSION_LZW, "(LZW compression)"},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, "(Deflate compression)"},
        {"zip", COMPRESSION_ADOBE_DEFLATE, "(Deflate compression)"},
        {"packbits", COMPRESSION_PACKBITS, "(PackBits compression)"},
        {"jpeg", COMPRESSION_JPEG, "(JPEG compression)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        const std::string out = scratch.file(std::string("c-") + c.choice + ".tif");
        // Runs without --quiet, because the summary on standard output is checked below.
        const ImgoTest::ProgramResult result = run({"convert", in, out, "--compression", c.choice});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(tiffCompression(out), c.tag);
        // An empty summary text turns the check round: the output must then name no compression at
        // all.
        if (*c.summary)
            EXPECT_NE(result.out.find(c.summary), std::string::npos) << result.out;
        else
            EXPECT_EQ(result.out.find("compression)"), std::string::npos) << result.out;
    }

    // JPEG 2000 rates by ratio, PNG levels by number: stronger choices give smaller files.
    auto bytesOf = [&](const std::string& name, const std::vector<std::string>& options) {
        const std::string out = scratch.file(name);
        std::vector<std::string> arguments = {"convert", "--quiet", in, out};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ImgoTest::ProgramResult result = run(arguments);
        // A lambda that returns a value cannot use ASSERT, which returns from a void function. A
        // failed run is therefore recorded here and the size falls back to 0 if no file was
        // written, instead of file_size throwing.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0;
    };
    const auto lossless = bytesOf("l.jp2", {"--compression", "lossless"});
    const auto tenToOne = bytesOf("10.jp2", {"--compression", "10:1"});
    const auto twentyFive = bytesOf("25.jp2", {"--compression", "25"});
    // Only the order of the sizes is checked, not the ratios. At three bytes a pixel the picture
    // holds 320 * 240 * 3 = 230400 bytes, so 10:1 aims at about 23040 and 25 at about 9216.
    EXPECT_GT(lossless, tenToOne);
    EXPECT_GT(tenToOne, twentyFive);
    EXPECT_GT(bytesOf("0.png", {"--compression", "0"}), bytesOf("9.png", {"--compression", "9"}));
    EXPECT_GT(bytesOf("q95.jpg", {"--quality", "95"}), bytesOf("q30.jpg", {"--quality", "30"}));

    // A choice the format does not offer for this image lists those it does.
    const ImgoTest::ProgramResult refused = run({"convert", in, scratch.file("g4.tif"), "--compression", "group4"});
    // Group 4 codes bilevel images, so it does not suit this RGB picture. The choice is refused as
    // a usage error, before an output appears.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("offers None, LZW"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("g4.tif")));
}

TEST_F(PixmereOptionsTest, FormatsSayWhatEachCodecReadsAndWrites)
{
    const ImgoTest::ProgramResult text = run({"formats"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Format names contain spaces, so the line is matched by its start and the name cut off before
    // the rest is split into words. The result is the access letters and the first extension, such
    // as "rw png", or an empty string when no line starts with the name.
    auto columns = [&](const std::string& name) {
        for (const std::string& line : lines(text.out))
            if (line.compare(0, name.size(), name) == 0) {
                std::istringstream rest(line.substr(name.size()));
                std::string access, first;
                rest >> access >> first;
                return access + " " + first;
            }
        return std::string();
    };
    EXPECT_EQ(columns("Portable Network Graphics (PNG)"), "rw png");
    EXPECT_EQ(columns("Graphics Interchange Format (GIF)"), "r gif");
    EXPECT_EQ(columns("Digital Terrain Elevation Data (DTED)"), "r dt0");

    const ImgoTest::ProgramResult json = run({"formats", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Compared as plain text, so key order and spacing are part of what this test fixes.
    EXPECT_NE(json.out.find("{\"name\": \"Portable Network Graphics (PNG)\", \"shortName\": \"PNG\", "
                            "\"extensions\": [\"png\"], \"read\": true, \"write\": true}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"shortName\": \"GIF\", \"extensions\": [\"gif\"], \"read\": true, \"write\": false}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "]\n");
    // Python's parser, where it is installed, takes the whole text.
    const ImgoTest::ProgramResult parsed =
        runCommand({"/bin/sh", "-c", "command -v python3 >/dev/null || exit 77; " + std::string(PIXMERE_TOOL) +
                                    " formats --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'"});
    // The shell script exits with 77 when python3 is not found, and the check is then passed over.
    // Otherwise the exit code is that of python3, the last command of the pipe.
    if (parsed.exitCode != 77) {
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
        // The text listing is expected to hold three lines besides its one line for each format,
        // so the array must have that many fewer entries than the text has lines.
        EXPECT_EQ(parsed.out, std::to_string(lines(text.out).size() - 3) + "\n") << text.out;
    }
}

TEST_F(PixmereOptionsTest, DoubleDashEndsTheOptions)
{
    // The full path starts with the scratch directory, not with a dash. The commands below
    // therefore change into that directory and use the bare name.
    const std::string dashed = scratch.file("-x.png");
    std::filesystem::copy_file(picture(), dashed);
    // Relative names that start with '-' reach the commands as files after "--".
    auto inScratch = [&](const std::string& arguments) {
        // After "sh -c script", the next argument becomes $0 and the one after it $1: here the
        // tool and the scratch directory. The arguments are pasted into the script unquoted so
        // that the shell splits them, and exec makes the exit code the tool's own.
        return runCommand({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" " + arguments, PIXMERE_TOOL, scratch.path()});
    };
    const ImgoTest::ProgramResult converted = inScratch("convert --quiet -- -x.png -y.png");
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.file("-y.png")));
    const ImgoTest::ProgramResult info = inScratch("info -- -x.png");
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const ImgoTest::ProgramResult viewed = inScratch("view --quiet --size 10x10 -- -x.png -v.png");
    EXPECT_EQ(viewed.exitCode, 0) << viewed.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.file("-v.png")));
    // Without "--" they are options, refused as such.
    const ImgoTest::ProgramResult refused = inScratch("convert -x.png -z.png");
    EXPECT_EQ(refused.exitCode, 2);
    // rfind with position 0 can match only at the start, so the message must begin with this text.
    EXPECT_EQ(refused.err.rfind("pixmere: unknown option '-x.png'", 0), 0u) << refused.err;
}

TEST_F(PixmereOptionsTest, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    // Made before the limit applies. The limit is set inside each shell and affects writing, so
    // reading this larger file still works.
    const std::string in = picture();
    for (const char* name : {"big.bmp", "big.png", "big.tif"}) {
        SCOPED_TRACE(name);
        const std::string out = scratch.file(name);
        // Two blocks of 512 bytes: far below what the picture needs in any of these formats.
        const ImgoTest::ProgramResult result = runCommand(
            {"/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" convert --quiet \"$1\" \"$2\"", PIXMERE_TOOL, in, out});
        // Killed by SIGXFSZ the shell would answer 128 + 25.
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // Neither the output nor a working file with ".pixmere-" in its name may stay in the
        // directory after the failed write.
        EXPECT_FALSE(std::filesystem::exists(out));
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            EXPECT_EQ(entry.path().filename().string().find(".pixmere-"), std::string::npos)
                << entry.path() << " left behind";
    }
    // The stream writers name the limit.
    const ImgoTest::ProgramResult bmp = runCommand(
        {"/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" convert --quiet \"$1\" \"$2\"", PIXMERE_TOOL, in,
         scratch.file("named.bmp")});
    // This is the system's text for EFBIG, the error a write gets at the size limit when the
    // signal does not end the process.
    EXPECT_NE(bmp.err.find("File too large"), std::string::npos) << bmp.err;
}

TEST_F(PixmereOptionsTest, ViewWritesEveryWritableFormatAndFitsARegionIntoTheRaster)
{
    const std::string in = picture();
    for (const char* name : {"v.tif", "v.bmp", "v.tga", "v.jpg", "v.jp2"}) {
        SCOPED_TRACE(name);
        // 64x48 has the picture's own 4:3 shape, so the expected size does not depend on how view
        // treats the aspect.
        const ImgoTest::ProgramResult result = run({"view", "--quiet", in, scratch.file(name), "--size", "64x48"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(sizeOf(scratch.file(name)), std::make_pair(64, 48));
    }
    // A region far from the image's corner, with only a size: the region fills the raster.
    const std::string whole = scratch.file("whole.png");
    const std::string region = scratch.file("region.png");
    // The 100 x 100 region lands on 50 x 50 pixels, so shown pixel (x, y) stands for source pixel
    // (200 + 2x, 100 + 2y).
    ASSERT_EQ(run({"view", "--quiet", in, region, "--size", "50x50", "--region", "200,100,100,100", "--kernel",
                   "nearest"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"convert", "--quiet", in, whole}).exitCode, 0);
    const PngCodecTest::FrameRead shown = PngCodecTest::readPath(region);
    const PngCodecTest::FrameRead source = PngCodecTest::readPath(whole);
    ASSERT_EQ(shown.rows, 50);
    ASSERT_EQ(shown.columns, 50);
    // The two files may store different numbers of samples a pixel, so each gets its own step.
    const int shownBytes = shown.bytesPerRow / shown.columns;
    const int sourceBytes = source.bytesPerRow / source.columns;
    // Halving by nearest: each shown pixel is one of the region's near its place (the nearest
    // pick may fall a pixel to either side); none is the clear colour.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const unsigned char* got = &shown.pixels[std::size_t(y)][std::size_t(x * shownBytes)];
            bool found = false;
            for (int dy = -1; dy < 3 && !found; ++dy)
                for (int dx = -1; dx < 3 && !found; ++dx) {
                    // The offsets -1 to 2 cover a 4 x 4 block and stay inside the picture: at x =
                    // y = 49 the furthest pixel is column 300 of 320 and row 200 of 240.
                    const unsigned char* want =
                        &source.pixels[std::size_t(100 + 2 * y + dy)][std::size_t((200 + 2 * x + dx) * sourceBytes)];
                    // The first three samples decide; a fourth, if there is one, is not compared.
                    found = got[0] == want[0] && got[1] == want[1] && got[2] == want[2];
                }
            EXPECT_TRUE(found);
        }
}
