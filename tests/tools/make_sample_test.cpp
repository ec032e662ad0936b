// The sample generator: what it writes is the bundled sample (same pixels, same
// description), and it never replaces a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "codecs/png_codec_test_support.h"
#include "tool_test_support.h"

namespace {

class MakeSampleTest : public ToolTest::PixmereTest {};

TEST_F(MakeSampleTest, TheGeneratorWritesTheBundledSample)
{
    const std::string out = scratch.file("gradient.png");
    ImgoTest::ProgramResult result = runCommand({PIXMERE_MAKE_SAMPLE, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    auto describe = [this](const std::string& path) {
        const ImgoTest::ProgramResult info = run({"info", path});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        std::vector<std::string> text = lines(info.out);
        if (!text.empty())
            text.erase(text.begin());  // "file: ..."
        return text;
    };
    EXPECT_EQ(describe(out), describe(PIXMERE_SAMPLE));
    ImgoTest::ScopedSession session;
    const PngCodecTest::FrameRead made = PngCodecTest::readPath(out);
    const PngCodecTest::FrameRead bundled = PngCodecTest::readPath(PIXMERE_SAMPLE);
    ASSERT_EQ(made.rows, 256);
    EXPECT_TRUE(made.pixels == bundled.pixels);
    // Alpha runs from opaque at the top towards a quarter at the bottom.
    EXPECT_EQ(made.pixels.front()[3], 255);
    EXPECT_EQ(made.pixels.back()[3], 255 - 255 * 3 / 4);

    // A second run refuses to replace the file.
    result = runCommand({PIXMERE_MAKE_SAMPLE, out});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    EXPECT_TRUE(PngCodecTest::readPath(out).pixels == bundled.pixels);
}

}  // namespace
