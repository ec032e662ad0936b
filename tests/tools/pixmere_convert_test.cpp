// pixmere convert end to end: frames written again pixel for pixel with their properties,
// the output format by extension or name, the progress bar and --quiet, and one-line
// refusals (bad input, unknown format, existing output, damaged input, write failures).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/png_codec_test_support.h"
#include "codecs/png/png_properties.h"
#include "codecs/tiff/tiff_codec.h"
#include "image/data_buffer.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "tool_test_support.h"

namespace {

using ToolTest::writePng;

// Each test starts the tool as a program of its own through run or runCommand and judges it by
// exit code, by the exact text on both streams and by what is then in the scratch folder. Files
// are compared in two ways: description compares what info prints, while pixelsOf and tiffRows
// read the samples inside the test process, and contents compares raw bytes. Tests that look for
// stray temporary files call leftovers after the tool has ended. Damaged and oversized cases start
// from noiseFile, whose size the tests rely on.
class PixmereConvertTest : public ToolTest::PixmereTest {
protected:
    // The info lines after "file: ...".
    std::vector<std::string> description(const std::string& path)
    {
        const ImgoTest::ProgramResult result = run({"info", path});
        // The ASSERT macros return void and cannot be used in a function with a result, so a
        // failed info is recorded here and the function carries on with whatever was printed.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> out = lines(result.out);
        // The first line names the file, so two files with equal content would differ there;
        // dropping it lets descriptions be compared directly. The guard matters because erasing
        // begin() of an empty vector is undefined, and a failed info may print nothing.
        if (!out.empty())
            out.erase(out.begin());
        return out;
    }

    static PngCodecTest::FrameRead pixelsOf(const std::string& path)
    {
        // The session is declared before the read, so it stays open until readPath has returned.
        ImgoTest::ScopedSession session;
        return PngCodecTest::readPath(path);
    }

    // The rows of a TIFF's first frame through the TIFF reader.
    static std::vector<std::vector<unsigned char>> tiffRows(const std::string& path)
    {
        // Declaration order is lifetime order here: iterator, frame, file and codec are destroyed
        // in that sequence, and the session last. Each object therefore outlives the ones obtained
        // from it.
        ImgoTest::ScopedSession session;
        TiffFormatCodec codec(1);
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        std::vector<std::vector<unsigned char>> rows;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        // The first row is taken straight after start, and nextRow comes before each later one, so
        // a frame of 3 rows calls nextRow twice. Calling it at the end of the loop body instead
        // would step past the last row.
        for (int r = 0; r < it->numRows(); ++r) {
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            // The one buffer is filled again for each row, so its bytes are copied into a vector
            // of their own here.
            rows.emplace_back(row.data(), row.data() + it->bytesPerRow());
        }
        it->finish();
        return rows;
    }

    static std::string contents(const std::string& path)
    {
        // Binary mode keeps line-end translation out of the bytes, which callers compare exactly
        // or cut at an offset. A file that cannot be opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The temporary files left in the scratch folder (none, after any conversion).
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> names;
        // Looks only at the top level of the folder, and matches the marker anywhere in the name,
        // so a prefix or suffix around it does not matter. Returning names rather than a count
        // lets a failed comparison print which file was left.
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            if (entry.path().filename().string().find(".pixmere-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // An RGB image of noise, which zlib cannot shrink: its image data is large enough to
    // be cut in the middle (256 x 256 unless asked).
    std::string noiseFile(int edge = 256, const std::string& name = "noise.png")
    {
        const std::string path = scratch.file(name);
        // A fixed starting value makes the image the same on every run, so its file size and the
        // place where tests cut it do not vary.
        unsigned state = 12345;
        writePng(path, Imgo::RgbModel(24), Imgo::Size(edge, edge), {}, [&state](int, unsigned char* bytes, int count) {
            for (int i = 0; i < count; ++i) {
                // The unsigned product wraps modulo 2 to the 32nd, which is well defined; with a
                // signed type the overflow would be undefined.
                state = state * 1103515245u + 12345u;
                // Takes bits 16 to 23, because the low bits of such a generator repeat quickly
                // (its low byte every 256 values), which zlib could shrink. From 12345 the first
                // state is 3554416254, which gives the byte 220.
                bytes[i] = static_cast<unsigned char>(state >> 16);
            }
        });
        return path;
    }
};

TEST_F(PixmereConvertTest, TheSampleIsWrittenAgainWithItsPixelsAndProperties)
{
    const std::string out = scratch.file("copy.png");
    const ImgoTest::ProgramResult result = run({"convert", PIXMERE_SAMPLE, out});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole summary line is compared, so a change of its wording, of the frame size or of the
    // number of copied properties fails here.
    EXPECT_EQ(result.out, std::string("converted '") + PIXMERE_SAMPLE + "' frame 0 (256 x 256) to '" + out +
                              "' as Portable Network Graphics (PNG); 4 properties copied\n");
    // Standard error is not a terminal here: no progress bar.
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(description(out), description(PIXMERE_SAMPLE));
    const PngCodecTest::FrameRead original = pixelsOf(PIXMERE_SAMPLE);
    const PngCodecTest::FrameRead copy = pixelsOf(out);
    // Stops the test if the copy was not read in full; otherwise two failed reads could compare as
    // equal empty pixel sets below.
    ASSERT_EQ(copy.rows, 256);
    EXPECT_EQ(copy.model, original.model);
    EXPECT_EQ(copy.bitsUsed, 32);
    EXPECT_TRUE(copy.pixels == original.pixels);
}

// Each zlib level the PNG codec offers reaches the file: the pixels stay, the sizes
// shrink from level 0 (stored) to 9.
TEST_F(PixmereConvertTest, TheCompressionLevelReachesTheWriter)
{
    // Filled in the order of the levels: index 0 is level 0, 1 is level 1, 2 is level 3, 3 is
    // level 6 and 4 is level 9. The ASSERT in the loop ends the test at a failed conversion, so
    // all five entries exist when they are indexed.
    std::vector<std::uintmax_t> sizes;
    const PngCodecTest::FrameRead original = pixelsOf(PIXMERE_SAMPLE);
    for (const char* level : {"0", "1", "3", "6", "9"}) {
        SCOPED_TRACE(level);
        const std::string out = scratch.file(std::string("level") + level + ".png");
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", PIXMERE_SAMPLE, out, "--compression", level});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(pixelsOf(out).pixels == original.pixels);
        sizes.push_back(std::filesystem::file_size(out));
    }
    // The samples alone take 256 x 256 x 4 = 262144 bytes, and a stored PNG adds a filter byte for
    // each row plus its chunks, so the file must be strictly larger.
    EXPECT_GT(sizes[0], 256u * 256u * 4u) << "level 0 stores the rows";
    EXPECT_GT(sizes[1], sizes[4]);
    // Level 9 searches harder than 6 but may find nothing better, so equal sizes pass here, while
    // levels 1 and 9 must differ. Level 3 takes part only in the pixel comparison.
    EXPECT_GE(sizes[3], sizes[4]);
}

// A codec whose write answers the frames written (BMP answers 1) succeeds like one that
// answers 0: PNG -> BMP -> PNG keeps the colour of every pixel.
TEST_F(PixmereConvertTest, ACodecsOwnWriteAnswerIsSuccess)
{
    const std::string bmp = scratch.file("sample.bmp");
    const std::string back = scratch.file("back.png");
    ASSERT_EQ(run({"convert", "--quiet", PIXMERE_SAMPLE, bmp}).exitCode, 0);
    const ImgoTest::ProgramResult again = run({"convert", "--quiet", bmp, back});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const PngCodecTest::FrameRead original = pixelsOf(PIXMERE_SAMPLE);
    const PngCodecTest::FrameRead copy = pixelsOf(back);
    // Both dimensions must agree before the loops, which index the two pixel arrays without bounds
    // checks.
    ASSERT_EQ(copy.rows, original.rows);
    ASSERT_EQ(copy.columns, original.columns);
    // Both frames are indexed as 4 bytes a pixel, and c stops at 3 so that alpha is not compared:
    // green of pixel 2 is byte 4 * 2 + 1 = 9.
    for (int y = 0; y < copy.rows; ++y)
        for (int x = 0; x < copy.columns; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(copy.pixels[std::size_t(y)][std::size_t(4 * x + c)],
                          original.pixels[std::size_t(y)][std::size_t(4 * x + c)])
                    << x << "," << y;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(PixmereConvertTest, EveryKindOfFrameKeepsItsPixelsModelAndProperties)
{
    const Imgo::RgbColor colors[3] = {{10, 20, 30, 255}, {200, 100, 0, 255}, {0, 0, 255, 255}};
    // The remainder keeps each index inside the palette of three colours. Row 1 starts 1, 2, 0, so
    // neighbouring rows are shifted against each other and a swapped row would show.
    auto indices = [](int row, unsigned char* bytes, int count) {
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>((row * 7 + i) % 3);
    };
    // Values wrap at 256 in the cast: row 8, byte 2 gives 248 + 10 = 258, stored as 2.
    auto ramp = [](int row, unsigned char* bytes, int count) {
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(row * 31 + i * 5);
    };
    auto withAlpha = [](Imgo::FileWriteDescriptor& writer) {
        const PngTransparency alpha(PNG_COLOR_TYPE_RGB_ALPHA);
        // A failed ASSERT inside a lambda leaves only the lambda, not the test; the failure is
        // still recorded and the file is written without the property.
        ASSERT_TRUE(writer.setProperty(&alpha));
    };
    // Gives the gray image an interlacing setting and a title, so that comparing descriptions
    // later has properties to find and not just a size and a model.
    auto interlacedWithText = [](Imgo::FileWriteDescriptor& writer) {
        const PngInterlacing interlaced(true);
        PngText title(Imgo::AsciiStringBuffer(""), 100, PngText::Title);
        title.setValue(Imgo::AsciiStringBuffer("kept"));
        ASSERT_TRUE(writer.setProperty(&interlaced));
        ASSERT_TRUE(writer.setProperty(&title));
    };
    writePng(scratch.file("palette.png"), Imgo::RgbPaletteModel(8, 3, colors), Imgo::Size(33, 17), {}, indices);
    writePng(scratch.file("gray.png"), Imgo::RgbGrayModel(), Imgo::Size(19, 23), interlacedWithText, ramp);
    writePng(scratch.file("rgb.png"), Imgo::RgbModel(24), Imgo::Size(12, 9), {}, ramp);
    writePng(scratch.file("rgba.png"), Imgo::RgbModel(32), Imgo::Size(12, 9), withAlpha, ramp);

    for (const char* name : {"palette.png", "gray.png", "rgb.png", "rgba.png"}) {
        SCOPED_TRACE(name);
        const std::string in = scratch.file(name);
        const std::string out = scratch.file(std::string("out-") + name);
        const ImgoTest::ProgramResult result = run({"convert", in, out});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Small images are done at once: no progress bar.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(description(out), description(in));
        const PngCodecTest::FrameRead before = pixelsOf(in);
        const PngCodecTest::FrameRead after = pixelsOf(out);
        // Guards against an input that could not be read: without it, two empty results would
        // satisfy the comparisons below.
        EXPECT_GT(before.rows, 0);
        EXPECT_EQ(after.palette, before.palette);
        EXPECT_TRUE(after.pixels == before.pixels);
    }
}

TEST_F(PixmereConvertTest, BitonalFramesRoundTripExactly)
{
    // The PNG reader delivers 1-bit gray with a set bit for black and the writer
    // inverts it back, so a bitonal PNG converted to PNG holds its input's bits.
    auto ramp = [](int row, unsigned char* bytes, int count) {
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(row * 31 + i * 5);
    };
    // 21 is not a multiple of 8: each row takes 3 bytes, and the last one holds 5 pixels and 3
    // unused bits.
    const int width = 21;
    writePng(scratch.file("bitonal.png"), Imgo::BitonalModel(), Imgo::Size(width, 5), {}, ramp);
    const ImgoTest::ProgramResult result = run({"convert", scratch.file("bitonal.png"), scratch.file("out.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(description(scratch.file("out.png")), description(scratch.file("bitonal.png")));
    const PngCodecTest::FrameRead before = pixelsOf(scratch.file("bitonal.png"));
    const PngCodecTest::FrameRead after = pixelsOf(scratch.file("out.png"));
    ASSERT_EQ(after.pixels.size(), 5u);
    ASSERT_EQ(before.pixels.size(), 5u);
    for (std::size_t row = 0; row < 5; ++row)
        for (int x = 0; x < width; ++x) {
            // Pixels are packed from the highest bit down, so pixel 10 is bit 5 of byte 1.
            // Comparing bit by bit up to the width leaves the padding of the last byte out, whose
            // content is not part of the image.
            const int bit = 7 - x % 8;
            EXPECT_EQ((after.pixels[row][std::size_t(x / 8)] >> bit) & 1, (before.pixels[row][std::size_t(x / 8)] >> bit) & 1)
                << "row " << row << " pixel " << x;
        }
}

TEST_F(PixmereConvertTest, TheOutputFormatComesFromTheExtensionOrTheGivenName)
{
    struct Case {
        std::vector<std::string> options;
        std::string output;
    };
    // The first case needs an upper-case extension to be recognised. The other two have an
    // extension of no image format or none at all, so only --format can decide; the last one gives
    // the full name in lower case, which must match regardless of case.
    const Case cases[] = {
        {{}, "upper.PNG"},
        {{"--format", "PNG"}, "short-name.bin"},
        {{"--format", "portable network graphics (png)"}, "full-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"convert", "--quiet", PIXMERE_SAMPLE, scratch.file(c.output)};
        // The options come after both file names, so these cases also require the tool to accept
        // options behind its positional arguments.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ImgoTest::ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // --quiet: neither the bar nor the summary.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(description(scratch.file(c.output)), description(PIXMERE_SAMPLE));
    }
}

TEST_F(PixmereConvertTest, TiffIsWrittenAndReadBackPixelForPixel)
{
    const std::string tif = scratch.file("copy.tif");
    ImgoTest::ProgramResult result = run({"convert", "--quiet", PIXMERE_SAMPLE, tif});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The alpha channel goes with the pixels (the TIFF reader offers no transparency
    // property yet, so a PNG written from the TIFF is compared on the colours).
    const PngCodecTest::FrameRead original = pixelsOf(PIXMERE_SAMPLE);
    // Compares whole rows, alpha included, so the TIFF reader must deliver the same 4 bytes per
    // pixel in the same order as the PNG reader.
    EXPECT_EQ(tiffRows(tif), original.pixels);
    const std::string back = scratch.file("back.png");
    result = run({"convert", "--quiet", tif, back});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngCodecTest::FrameRead copy = pixelsOf(back);
    // Only the number of rows is required to match; the inner loop stops at the end of the shorter
    // row, and skips every fourth byte, the alpha.
    ASSERT_EQ(copy.pixels.size(), original.pixels.size());
    for (std::size_t r = 0; r < copy.pixels.size(); ++r)
        for (std::size_t i = 0; i < copy.pixels[r].size() && i < original.pixels[r].size(); ++i)
            if (i % 4 != 3) {
                ASSERT_EQ(copy.pixels[r][i], original.pixels[r][i]) << r << " " << i;
            }
    EXPECT_TRUE(leftovers().empty());

    // Above 2048 x 2048 the writer tiles and compresses by default.
    const std::string big = noiseFile(2050, "big.png");
    const std::string bigTif = scratch.file("big.tif");
    result = run({"convert", "--quiet", big, bigTif, "--format", "TIFF"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    {
        // The block closes the file and ends its session before the tool reads the TIFF again and
        // before pixelsOf opens a session of its own.
        ImgoTest::ScopedSession session;
        TiffFormatCodec codec(1);
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(bigTif);
        std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&file));
        ASSERT_NE(in, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
        // The layout on disk is reached through the TIFF codec's own frame class, hence the cast;
        // it gives null for another kind of frame, which the next line turns into a failure
        // instead of a crash.
        const auto* tiffFrame = dynamic_cast<const TiffReadFileFrame*>(frame.get());
        ASSERT_NE(tiffFrame, nullptr);
        EXPECT_TRUE(tiffFrame->info().tiled);
        EXPECT_EQ(tiffFrame->info().tileWidth, 256u);
        EXPECT_EQ(tiffFrame->info().compression, COMPRESSION_ADOBE_DEFLATE);
    }
    const std::string bigBack = scratch.file("big-back.png");
    result = run({"convert", "--quiet", bigTif, bigBack});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(pixelsOf(bigBack).pixels == pixelsOf(big).pixels);
}

TEST_F(PixmereConvertTest, RefusalsAreOneLineAndLeaveNoOutput)
{
    const std::string sample = PIXMERE_SAMPLE;
    const std::string existing = scratch.file("existing.png");
    // Not an image on purpose: the refusal must come from the file's existence alone, and the text
    // is checked again after all the cases.
    std::ofstream(existing) << "keep me";
    const std::string text = scratch.file("notes.png");
    std::ofstream(text) << "not an image";
    const std::string folder = scratch.file("folder.png");
    std::filesystem::create_directory(folder);

    struct Case {
        std::vector<std::string> arguments;
        // In this table 1 goes with files, formats and frames that cannot be used, and 2 with
        // arguments that are malformed, do not fit together or ask for a setting the format does
        // not offer. An unknown --format name counts as 1, an unknown --kernel as 2.
        int exitCode;
        // Compared as the beginning of the error text, so an entry may stop early, as the shorter
        // --compression one does after its first choice.
        std::string message;
        std::string output;  // must not exist afterwards ("" for none)
    };
    const std::string out = scratch.file("out.png");
    // Entries whose output is empty name a target that exists beforehand, or one in a folder that
    // does not, so its absence afterwards proves nothing. The --size entries cover a wrong letter,
    // a zero, a trailing x, a huge number, a missing number, a stray sign and zero percent.
    const Case cases[] = {
        {{"convert", sample, existing}, 1, "pixmere: output file '" + existing + "' exists (use --force to replace it)", ""},
        {{"convert", sample, sample}, 1, "pixmere: output file '" + sample + "' exists (use --force to replace it)", ""},
        {{"convert", "--force", sample, folder}, 1, "pixmere: cannot replace '" + folder + "': Is a directory", ""},
        {{"convert", text, out}, 1, "pixmere: '" + text + "' is not a file of any registered format (see 'pixmere formats')", out},
        {{"convert", scratch.file("missing.png"), out}, 1,
         "pixmere: cannot read '" + scratch.file("missing.png") + "': No such file or directory", out},
        {{"convert", sample, scratch.file("out.gif")}, 1,
         "pixmere: Graphics Interchange Format (GIF) files can be read but not written", scratch.file("out.gif")},
        {{"convert", sample, scratch.file("out.xyz")}, 1,
         "pixmere: no registered format writes '.xyz' files (see 'pixmere formats')", scratch.file("out.xyz")},
        {{"convert", sample, scratch.file("out")}, 1,
         "pixmere: cannot tell the format of '" + scratch.file("out") +
             "' from its name: give it an extension or use --format NAME",
         scratch.file("out")},
        {{"convert", sample, out, "--format", "JPEGS"}, 1, "pixmere: unknown format 'JPEGS' (see 'pixmere formats')", out},
        {{"convert", sample, out, "--frame", "1"}, 1, "pixmere: '" + sample + "' has 1 frame: there is no frame 1", out},
        {{"convert", sample, scratch.file("no/such/dir.png")}, 1,
         "pixmere: cannot create '" + scratch.file("no/such/dir.png") + "': No such file or directory", ""},
        {{"convert", sample}, 2, "pixmere: convert needs an input and an output file", out},
        {{"convert", sample, out, "extra"}, 2, "pixmere: convert takes two files", out},
        {{"convert", sample, out, "--frame", "one"}, 2, "pixmere: --frame needs a frame number (0, 1, ...), not 'one'", out},
        {{"convert", sample, out, "--format"}, 2, "pixmere: --format needs a value", out},
        {{"convert", sample, out, "--fast"}, 2, "pixmere: unknown option '--fast'", out},
        {{"convert", sample, out, "--compression", "7"}, 2,
         "pixmere: --compression: Portable Network Graphics (PNG) offers No compression (0), Fastest (1), Fast (3), "
         "Default (6), Best (9) for this image, not '7'",
         out},
        {{"convert", sample, out, "--compression", "high"}, 2,
         "pixmere: --compression: Portable Network Graphics (PNG) offers No compression (0)", out},
        {{"convert", sample, out, "--quality", "80"}, 2,
         "pixmere: Portable Network Graphics (PNG) has no quality setting", out},
        {{"convert", sample, out, "--quality", "101"}, 2, "pixmere: --quality needs a number from 0 to 100", out},
        {{"convert", sample, out, "--size", "100y"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "0x10"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "10x10x"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "99999999x10"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "x"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "10!"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "0%"}, 2, "pixmere: --size needs W, Wx, xH, WxH", out},
        {{"convert", sample, out, "--size", "20", "--exact"}, 2, "pixmere: --exact needs --size WxH", out},
        {{"convert", sample, scratch.file("out.j2k")}, 1,
         "pixmere: '" + scratch.file("out.j2k") + "' names a bare JPEG 2000 codestream", scratch.file("out.j2k")},
        {{"convert", sample, "/dev/null", "--format", "png", "--force"}, 1,
         "pixmere: cannot replace '/dev/null': it is not a regular file", ""},
        {{"convert", sample, out, "--kernel", "mitchell"}, 2, "pixmere: --kernel needs --size", out},
        {{"convert", sample, out, "--size", "10x10", "--kernel", "sharp"}, 2, "pixmere: unknown kernel 'sharp'", out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Starts each case without the shared output, so that a file wrongly written by one case
        // fails that case only and does not turn the next into an "exists" refusal. Removing a
        // missing file is not an error.
        std::filesystem::remove(out);
        const ImgoTest::ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.output));
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    EXPECT_EQ(contents(existing), "keep me");
}

TEST_F(PixmereConvertTest, ADamagedInputIsReportedAndNothingIsWritten)
{
    const std::string whole = contents(noiseFile());
    // The raw samples take 256 x 256 x 3 = 196608 bytes, and noise does not shrink. With more than
    // 100000 bytes in the file, half of it ends well inside the image data and leaves the header
    // whole, so the tool recognises the format and fails only at the pixels.
    ASSERT_GT(whole.size(), 100000u);
    const std::string cut = scratch.file("cut.png");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string out = scratch.file("out.png");

    // The reader's failure, told as the reader's (whether its codec throws or stops
    // delivering rows), never as the writer's.
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", cut, out});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("pixmere: cannot read the pixels of '" + cut + "': ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("writer"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; nothing was written\n"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(PixmereConvertTest, AFullDiskIsAWriteFailureAndLeavesNoFile)
{
    // The shell limits the size of files the tool may write to 512 bytes and ignores the
    // signal, so that the writes past it fail with EFBIG as on a full disk.
    const std::string in = noiseFile();
    const std::string out = scratch.file("out.png");
    // The argument after the script becomes $0, here the tool, and the rest become $@. exec
    // replaces the shell with the tool, which keeps both the limit and the ignored signal, so the
    // exit code is the tool's own. Without the trap, XFSZ would kill the tool before it could
    // report anything.
    const ImgoTest::ProgramResult result =
        runCommand({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", PIXMERE_TOOL, "convert",
                    "--quiet", in, out});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    // The system's reason, not the codec's "Corrupt image file".
    EXPECT_EQ(result.err, "pixmere: cannot write '" + out + "': File too large; nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(PixmereConvertTest, AFailedForcedConversionLeavesTheOldOutputByteForByte)
{
    const std::string whole = contents(noiseFile());
    const std::string cut = scratch.file("cut.png");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string out = scratch.file("out.png");
    ASSERT_EQ(run({"convert", "--quiet", PIXMERE_SAMPLE, out}).exitCode, 0);
    // Sets a mode that a newly created file would not usually get, so the check at the end can
    // tell kept permissions from default ones.
    std::filesystem::permissions(out, std::filesystem::perms(0640));
    const std::string old = contents(out);

    const ImgoTest::ProgramResult failed = run({"convert", "--force", cut, out});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(lineCount(failed.err), 1u) << failed.err;
    EXPECT_EQ(failed.err.rfind("pixmere: cannot read the pixels of '" + cut + "': ", 0), 0u) << failed.err;
    // With an old output in place the message ends differently from the "nothing was written" of a
    // fresh one, and the byte comparison below backs the claim.
    EXPECT_NE(failed.err.find("; '" + out + "' was left as it was\n"), std::string::npos) << failed.err;
    EXPECT_TRUE(contents(out) == old);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // Without --force an existing file is never replaced, even by a good conversion.
    const std::string noise = scratch.file("noise.png");
    EXPECT_EQ(run({"convert", noise, out}).exitCode, 1);
    EXPECT_TRUE(contents(out) == old);

    // A whole conversion replaces it, keeping its permissions.
    const ImgoTest::ProgramResult replaced = run({"convert", "--force", "--quiet", noise, out});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(description(out), description(noise));
    EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(PixmereConvertTest, AnInterruptedConversionLeavesNoFile)
{
    // A large image, so that the conversion is still running when the signal comes: the
    // shell waits for the temporary file to appear and then stops the tool.
    const std::string in = noiseFile(1500, "large.png");
    const std::string out = scratch.file("out.png");
    // $0 is the tool, $1 the input, $2 the output and $3 the scratch folder. The kill -0 test ends
    // the loop when the tool has already finished, so it cannot wait forever for a file that is
    // gone; ls -A also lists names starting with a dot. wait passes on the tool's status, 128 + 15
    // = 143 after TERM.
    const char* script =
        "\"$0\" convert --quiet --force \"$1\" \"$2\" & pid=$!\n"
        "while kill -0 $pid 2>/dev/null && ! ls -A \"$3\" | grep -q '[.]pixmere-'; do sleep 0.002; done\n"
        "kill -TERM $pid 2>/dev/null\n"
        "wait $pid\n"
        "echo \"status $?\"\n";
    // The order matters: the first round needs the output to be absent, and the second creates it
    // and leaves it in place. --force in the script lets the second round get past the existing
    // file.
    for (const char* existing : {"", "an older file"}) {
        SCOPED_TRACE(existing);
        if (*existing)
            std::ofstream(out) << existing;
        const ImgoTest::ProgramResult result =
            runCommand({"/bin/sh", "-c", script, PIXMERE_TOOL, in, out, scratch.path()});
        // If the conversion wins the race there is nothing to check. The skip returns from the
        // whole test, so a remaining round is not run either.
        if (result.out == "status 0\n")
            GTEST_SKIP() << "the conversion ended before the signal";
        EXPECT_EQ(result.out, "status 143\n") << result.err;
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        if (*existing)
            EXPECT_EQ(contents(out), existing);
        else
            EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(PixmereConvertTest, AFullDiskIsReportedAsTheSystemsReason)
{
    // A 64 KiB file system of its own, in a mount namespace; skipped where one cannot be made.
    const std::string in = noiseFile();
    const std::string mount = scratch.file("small");
    std::filesystem::create_directory(mount);
    // $0 is the tool, $1 the mount point and $2 the input. The mount exists only inside the
    // namespace, so the listing has to be made by the script itself; from the test the folder
    // would look empty in any case. The input of more than 196608 bytes cannot fit in 64 KiB.
    const char* script =
        "mount -t tmpfs -o size=64k pixmere-test \"$1\" 2>/dev/null || { echo unmountable; exit 0; }\n"
        "\"$0\" convert --quiet \"$2\" \"$1/out.png\"\n"
        "echo \"status $?\"\n"
        "ls -A \"$1\"\n";
    // A user namespace mapped to root allows the mount without real root rights. Where unshare
    // itself is refused the script never runs and prints nothing, which the prefix check below
    // skips just like "unmountable".
    const ImgoTest::ProgramResult result = runCommand(
        {"/usr/bin/env", "unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script, PIXMERE_TOOL,
         mount, in});
    if (result.out.rfind("status ", 0) != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << result.out << result.err;
    // Nothing but the status: no output and no temporary file in the full file system.
    EXPECT_EQ(result.out, "status 1\n");
    EXPECT_EQ(result.err, "pixmere: cannot write '" + mount + "/out.png': No space left on device; nothing was written\n");
}

TEST_F(PixmereConvertTest, DataTheReaderNarrowsIsNamedInOneWarning)
{
    using PngTest::PngBuilder;
    // Two rows of two gray pixels, each row after its filter byte.
    const PngTest::Bytes rows8 = {0, 10, 20, 0, 30, 40};
    // Each 16-bit sample is stored high byte first, so the first row holds 0x0102 and 0x0304, of
    // which an 8-bit reading keeps 1 and 3.
    const PngTest::Bytes rows16 = {0, 1, 2, 3, 4, 0, 5, 6, 7, 8};
    PngTest::Bytes profile = {'s', 'R', 'G', 'B', 0, 0, 0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 'x', 0x00, 0x79, 0x00, 0x79};
    struct Case {
        const char* name;
        PngTest::Bytes bytes;
        std::string warning;  // after "pixmere: warning: '<file>': "; "" for none
    };
    // The keyword case has Label twice, and Comment between the others: the warning must name
    // Label once, keep the order of the file and leave Comment out. The last case fixes how
    // several notes are joined, with semicolons, and that unread iTXt and iCCP share one phrase.
    const Case cases[] = {
        {"plain.png", PngBuilder().ihdr(2, 2, 8, 0).text("Title", "t").text("Comment", "c").idat(rows8).iend().bytes(), ""},
        {"deep.png", PngBuilder().ihdr(2, 2, 16, 0).idat(rows16).iend().bytes(),
         "its 16-bit samples are read as 8-bit (the high bytes)"},
        {"keywords.png",
         PngBuilder().ihdr(2, 2, 8, 0).text("Label", "a").idat(rows8).text("Comment", "b").text("Place", "c")
             .text("Label", "d").iend().bytes(),
         "its text keywords \"Label\", \"Place\" are read as Title"},
        {"international.png", PngBuilder().ihdr(2, 2, 8, 0).itext("Title", "t").idat(rows8).iend().bytes(),
         "its iTXt text is not read"},
        {"everything.png",
         PngBuilder().ihdr(2, 2, 16, 0).chunk("iCCP", profile).text("Label", "a").itext("Title", "t").idat(rows16)
             .iend().bytes(),
         "its 16-bit samples are read as 8-bit (the high bytes); its text keyword \"Label\" is read as Title; its "
         "iTXt text and iCCP colour profile are not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = scratch.file(c.name);
        PngTest::writeFile(in, c.bytes);
        const std::string out = scratch.file(std::string("out-") + c.name);
        // Also with --quiet: the warning is about the data, not the progress.
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", in, out});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The whole of standard error is compared, so the plain file must cause no output at all
        // and the others exactly one line, which names the input and not the output.
        EXPECT_EQ(result.err, c.warning.empty() ? "" : "pixmere: warning: '" + in + "': " + c.warning + "\n");
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

TEST_F(PixmereConvertTest, TheProgressBarIsDrawnOnATerminal)
{
    // script(1) gives the tool a terminal; skipped without it.
    if (!std::filesystem::exists("/usr/bin/script"))
        GTEST_SKIP() << "script(1) is not installed";
    const std::string out = scratch.file("out.png");
    // With -e script returns the tool's exit code, -q drops its own messages, and /dev/null takes
    // the recording. The command is a single string run by a shell, so its paths must hold no
    // spaces or shell characters. Both streams of the tool go to the terminal, which is why the
    // bar is looked for in result.out.
    const ImgoTest::ProgramResult result = runCommand(
        {"/usr/bin/script", "-qec", std::string(PIXMERE_TOOL) + " convert " + PIXMERE_SAMPLE + " " + out, "/dev/null"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The bar redrawn in place up to 100%, then the summary.
    const std::size_t bar = result.out.find("\rconverting [");
    const std::size_t done = result.out.find("] 100%");
    EXPECT_NE(bar, std::string::npos) << result.out;
    EXPECT_NE(done, std::string::npos) << result.out;
    EXPECT_LT(bar, done);
    // Searching from the position of 100% on requires the summary to come after the finished bar;
    // if 100% was not found, this search fails too.
    EXPECT_NE(result.out.find("converted '", done), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
