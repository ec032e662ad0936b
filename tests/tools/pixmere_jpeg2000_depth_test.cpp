// pixmere on deep JPEG 2000 files: one band of 16 bits is described and converted as
// 16-bit gray, the JPEG 2000 writer, which holds 8-bit samples only, refuses it by name,
// and deeper colour bands are shown with the reader's note on their narrowing.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "support/j2k_fixtures.h"
#include "tool_test_support.h"

namespace {

class PixmereJpeg2000DepthTest : public ToolTest::PixmereTest {
protected:
    std::string deepFile(const std::string& name, int components, bool isSigned)
    {
        ImgoTest::J2kFixture fixture;
        fixture.width = 12;
        fixture.height = 9;
        fixture.components.assign(std::size_t(components), ImgoTest::J2kComponent{16, isSigned, 1, 1});
        fixture.colorSpace = components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
        fixture.resolutions = 2;
        fixture.value = [isSigned](std::uint32_t c, std::uint32_t x, std::uint32_t y) {
            return (isSigned ? -20000 : 0) + int(x * 1500 + y * 700 + c * 300);
        };
        const std::string path = scratch.file(name);
        ImgoTest::writeBytes(path, ImgoTest::encodeJ2k(fixture));
        return path;
    }
};

TEST_F(PixmereJpeg2000DepthTest, SixteenBitGrayIsKeptOrRefusedByName)
{
    const std::string path = deepFile("elevation.jp2", 1, true);
    const ImgoTest::ProgramResult info = run({"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("16-bit signed integer samples"), std::string::npos) << info.out;

    // The writer holds 8-bit samples only: --strict refuses by name, and without it the samples
    // are narrowed with one warning line that says so.
    const ImgoTest::ProgramResult again = run({"convert", "--strict", path, scratch.file("again.jp2")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("JPEG 2000 cannot hold"), std::string::npos) << again.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("again.jp2")));
    const ImgoTest::ProgramResult narrowed = run({"convert", "--quiet", path, scratch.file("narrowed.jp2")});
    EXPECT_EQ(narrowed.exitCode, 0) << narrowed.err;
    EXPECT_EQ(lineCount(narrowed.err), 1u) << narrowed.err;
    EXPECT_NE(narrowed.err.find("warning"), std::string::npos) << narrowed.err;
}

TEST_F(PixmereJpeg2000DepthTest, DeepColourBandsCarryTheNarrowingNote)
{
    const ImgoTest::ProgramResult info = run({"info", deepFile("colour.jp2", 3, false)});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("16-bit samples delivered as their top 8 bits"), std::string::npos) << info.out;
    const ImgoTest::ProgramResult gray = run({"info", deepFile("gray16.jp2", 1, false)});
    EXPECT_EQ(gray.out.find("top 8 bits"), std::string::npos) << gray.out;
}

// convert says once that the reader narrowed the samples, whatever the output; a file the
// reader delivers whole gets no such line.
TEST_F(PixmereJpeg2000DepthTest, ConvertWarnsOnceWhenTheReaderNarrowed)
{
    const std::string colour = deepFile("colour.jp2", 3, false);
    for (const char* out : {"colour.png", "colour.tif"}) {
        SCOPED_TRACE(out);
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", colour, scratch.file(out)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("pixmere: warning: '" + colour + "': 16-bit samples delivered as their top 8 bits"),
                  std::string::npos)
            << result.err;
    }
    const ImgoTest::ProgramResult whole =
        run({"convert", "--quiet", deepFile("gray16.jp2", 1, false), scratch.file("gray16.tif")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err.find("top 8 bits"), std::string::npos) << whole.err;
}

}  // namespace
