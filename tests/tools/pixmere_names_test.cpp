// pixmere with file names that are not UTF-8: a command line's bytes name the same
// files for reading and writing, and the messages give those bytes back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#include "codecs/png_codec_test_support.h"
#include "image/color/color_model.h"
#include "support/imgo_test_support.h"
#include "tool_test_support.h"

namespace {

using ImgoTest::namesIn;

class PixmereNamesTest : public ToolTest::PixmereTest {};

}  // namespace

TEST_F(PixmereNamesTest, ConvertReadsAndWritesNamesByTheirBytes)
{
    const std::string folder = scratch.file("images");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Byte-order bytes, Latin-1 and UTF-8 in one name; a cut UTF-8 sequence in the other.
    const std::string inName = "\xff\xfe caf\xe9 \xc3\xa9t\xc3\xa9.png";
    const std::string outName = "out \xe2\x82 \xe9.png";
    const std::string in = folder + "/" + inName;
    const std::string out = folder + "/" + outName;
    ToolTest::writePng(in, Imgo::RgbModel(24), Imgo::Size(7, 4));
    ASSERT_EQ(namesIn(folder), std::set<std::string>{inName});

    const ImgoTest::ProgramResult info = run({"info", in});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find(in), std::string::npos) << info.out;

    const ImgoTest::ProgramResult result = run({"convert", in, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{inName, outName}));
    // The summary names both files as they were given.
    EXPECT_NE(result.out.find("'" + in + "'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("'" + out + "'"), std::string::npos) << result.out;

    ImgoTest::ScopedSession session;
    const PngCodecTest::FrameRead original = PngCodecTest::readPath(in);
    const PngCodecTest::FrameRead copy = PngCodecTest::readPath(out);
    EXPECT_EQ(copy.rows, 4);
    EXPECT_EQ(copy.columns, 7);
    EXPECT_EQ(copy.pixels, original.pixels);

    // An existing output is refused under its own name, not under a replaced one.
    const ImgoTest::ProgramResult again = run({"convert", in, out});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("'" + out + "'"), std::string::npos) << again.err;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{inName, outName}));
}
