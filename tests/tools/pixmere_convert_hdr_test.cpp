// pixmere convert of high-dynamic-range input to PNG: the rows pass the display
// conversion (exposure, knee, gamma, dither) rather than being refused or clipped.
#include <gtest/gtest.h>

#include <OpenEXR/ImfRgbaFile.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/png_codec_test_support.h"
#include "image/color/hdr_display.h"
#include "image/color/wide_rgb_models.h"
#include "tool_test_support.h"

namespace {

class PixmereConvertHdrTest : public ToolTest::PixmereTest {};

}  // namespace

TEST_F(PixmereConvertHdrTest, ExrToPngIsToneMappedForDisplay)
{
    // Shadows, mid-tones and highlights far above 1.0 on one row.
    const int width = 8;
    std::vector<Imf::Rgba> pixels(width);
    const float levels[width] = {0.0f, 0.01f, 0.18f, 0.5f, 1.0f, 4.0f, 60.0f, 6000.0f};
    for (int x = 0; x < width; ++x)
        pixels[std::size_t(x)] = Imf::Rgba(levels[x], levels[x] * 0.5f, levels[width - 1 - x], 1.0f);
    const std::string in = scratch.file("bright.exr");
    {
        Imf::RgbaOutputFile file(in.c_str(), width, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, std::size_t(width));
        file.writePixels(1);
    }
    const std::string out = scratch.file("bright.png");
    const ImgoTest::ProgramResult result = run({"convert", in, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The same row through the display kernel directly.
    std::vector<unsigned char> expected(std::size_t(width) * 4);
    {
        ImgoTest::ScopedSession session;
        const Imgo::ConvertHDRtoDisplayKernel kernel{Imgo::RgbModel16f()};
        kernel.convertRow(reinterpret_cast<const unsigned char*>(pixels.data()), expected.data(), width, 0);
    }
    ImgoTest::ScopedSession session;
    const PngCodecTest::FrameRead png = PngCodecTest::readPath(out);
    ASSERT_EQ(png.rows, 1);
    ASSERT_EQ(png.columns, width);
    const int step = png.bytesPerRow / width;
    ASSERT_GE(step, 3);
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(int(png.pixels[0][std::size_t(x * step + k)]), int(expected[std::size_t(x * 4 + k)]))
                << "pixel " << x << " channel " << k;
    // Not a clip of the values: the highlights still differ from each other.
    EXPECT_NE(png.pixels[0][std::size_t(5 * step)], png.pixels[0][std::size_t(6 * step)]);
}

TEST_F(PixmereConvertHdrTest, RadianceToPngIsToneMappedToo)
{
    // One new-encoding line of 8 pixels (mantissas 128 at exponent 129: 1.0039).
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    const unsigned char line[] = {2, 2, 0, 8, 0x88, 128, 0x88, 64, 0x88, 250, 0x88, 129};
    bytes.append(reinterpret_cast<const char*>(line), sizeof line);
    const std::string in = scratch.file("line.hdr");
    std::ofstream(in, std::ios::binary) << bytes;
    const std::string out = scratch.file("line.png");
    const ImgoTest::ProgramResult result = run({"convert", in, out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ImgoTest::ScopedSession session;
    const PngCodecTest::FrameRead png = PngCodecTest::readPath(out);
    ASSERT_EQ(png.columns, 8);
    // Blue (250 of 256 at the exponent: 1.96) is brighter than red (1.004) brighter than green (0.5).
    EXPECT_GT(png.pixels[0][2], png.pixels[0][0]);
    EXPECT_GT(png.pixels[0][0], png.pixels[0][1]);
    EXPECT_GT(png.pixels[0][1], 0);
}
