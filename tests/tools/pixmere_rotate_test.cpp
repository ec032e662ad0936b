// pixmere convert --rotate: quarter turns move every pixel, other angles grow the frame
// and pad it with the --fill colour, and bad values are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/dted_test_support.h"
#include "codecs/png_codec_test_support.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "tool_test_support.h"

namespace {

using ToolTest::writePng;

class PixmereRotateTest : public ToolTest::PixmereTest {
protected:
    static PngCodecTest::FrameRead pixelsOf(const std::string& path)
    {
        ImgoTest::ScopedSession session;
        return PngCodecTest::readPath(path);
    }

    // A 4 x 2 gray image whose pixel (x, y) is 10 y + x + 1.
    std::string smallGray()
    {
        const std::string path = scratch.file("gray.png");
        writePng(path, Imgo::RgbGrayModel(), Imgo::Size(4, 2), {}, [](int y, unsigned char* b, int) {
            for (int x = 0; x < 4; ++x)
                b[x] = static_cast<unsigned char>(10 * y + x + 1);
        });
        return path;
    }
};

TEST_F(PixmereRotateTest, AQuarterTurnIsClockwise)
{
    const std::string out = scratch.file("turned.png");
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", smallGray(), out, "--rotate", "90"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngCodecTest::FrameRead turned = pixelsOf(out);
    ASSERT_EQ(turned.rows, 4);
    ASSERT_EQ(turned.columns, 2);
    // The left column becomes the top row, read from the bottom up.
    EXPECT_EQ(turned.pixels[0][0], 11);
    EXPECT_EQ(turned.pixels[0][1], 1);
    EXPECT_EQ(turned.pixels[3][0], 14);
    EXPECT_EQ(turned.pixels[3][1], 4);
}

TEST_F(PixmereRotateTest, OtherAnglesGrowTheFrameAndFillTheCorners)
{
    const std::string in = scratch.file("flat.png");
    writePng(in, Imgo::RgbModel(24), Imgo::Size(40, 20), {}, [](int, unsigned char* b, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = 200;
    });
    const std::string out = scratch.file("tilted.png");
    const ImgoTest::ProgramResult result =
        run({"convert", "--quiet", in, out, "--rotate", "30", "--fill", "10,20,30"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngCodecTest::FrameRead tilted = pixelsOf(out);
    EXPECT_GT(tilted.columns, 40);
    EXPECT_GT(tilted.rows, 20);
    // The top-left corner lies outside the turned rectangle; the centre inside it.
    const PngCodecTest::Bytes& top = tilted.pixels[0];
    const int bytes = tilted.bytesPerRow / tilted.columns;
    ASSERT_GE(bytes, 3);
    EXPECT_EQ(top[0], 10);
    EXPECT_EQ(top[1], 20);
    EXPECT_EQ(top[2], 30);
    const PngCodecTest::Bytes& middle = tilted.pixels[size_t(tilted.rows / 2)];
    EXPECT_EQ(middle[size_t(tilted.columns / 2) * size_t(bytes)], 200);
}

// The canvas of a rotation comes from the size and the angle: 16-bit gray, which the
// rotation shears through a temporary image, gets the canvas 8-bit gray gets.
TEST_F(PixmereRotateTest, SixteenAndEightBitGrayGetTheSameCanvas)
{
    const std::string gray8 = scratch.file("gray8.png"), gray16 = scratch.file("gray16.dt1");
    writePng(gray8, Imgo::RgbGrayModel(), Imgo::Size(157, 151));
    // A DTED cell of 157 longitude lines of 151 posts: signed 16-bit gray, 157 wide.
    DtedTest::Cell cell;
    cell.fill(157, 151, [](int x, int y) { return 100 + x + y; });
    DtedTest::writeFile(gray16, cell.bytes());
    std::vector<std::vector<double>> sizes;
    for (const std::string& in : {gray8, gray16}) {
        const std::string out = in + ".tif";
        const ImgoTest::ProgramResult result = run({"convert", "--quiet", in, out, "--rotate", "45"});
        ASSERT_EQ(result.exitCode, 0) << in << ": " << result.err;
        const ImgoTest::ProgramResult info = run({"info", out, "--json"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const std::size_t at = info.out.find("\"width\": ");
        ASSERT_NE(at, std::string::npos) << info.out;
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(info.out.c_str() + at, "\"width\": %d, \"height\": %d", &width, &height), 2)
            << info.out;
        sizes.push_back({double(width), double(height)});
    }
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_NEAR(sizes[1][0], 218, 2);
    EXPECT_NEAR(sizes[1][1], 218, 2);
}

TEST_F(PixmereRotateTest, BadValuesAreRefused)
{
    const std::string in = smallGray();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--rotate", "ten"}, {"--rotate"}, {"--rotate", "5", "--fill", "1,2"}, {"--rotate", "5", "--fill", "1,2,300"}}) {
        std::vector<std::string> all = {"convert", in, scratch.file("never.png")};
        all.insert(all.end(), args.begin(), args.end());
        const ImgoTest::ProgramResult result = run(all);
        EXPECT_NE(result.exitCode, 0) << args[0];
        EXPECT_NE(result.err.find(args.size() > 2 ? "--fill" : "--rotate"), std::string::npos) << result.err;
    }
}

}  // namespace
