// Row and pixel kernels of the wide RGB models.
#include <gtest/gtest.h>

#include <limits>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/wide_rgb_kernels.h"
#include "image/color_test_support.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorTest::bytesOf;
using ColorTest::pixelOf;
using ColorTest::Row;
using ColorTest::run;
using ColorTest::samplesOf;

namespace {
using H = std::vector<std::uint16_t>;
using F = std::vector<float>;
const std::uint16_t kOne = ColorMath::kHalfOne;
}  // namespace

TEST(WideRgbKernelsTest, GrayIntoWideModels)
{
    const RgbGrayModel gray;
    const ConvertToRgb16iKernel to16i(gray, DMA::Gray);
    const ConvertToRgb16fKernel to16f(gray, DMA::Gray);
    const ConvertToRgb32fKernel to32f(gray, DMA::Gray);
    EXPECT_TRUE(to16i.outputModel() == RgbModel16i(64));
    EXPECT_TRUE(to16f.outputModel() == RgbModel16f(64));
    EXPECT_TRUE(to32f.outputModel() == RgbModel32f(128));
    const Row in = {255, 0, 51};
    EXPECT_EQ(samplesOf<std::uint16_t>(run(to16i, in, 3), 12),
              (H{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 13107, 13107, 13107, 0xFFFF}));
    const std::uint16_t h51 = ColorMath::halfBits(0.2f);
    EXPECT_EQ(samplesOf<std::uint16_t>(run(to16f, in, 3), 12), (H{kOne, kOne, kOne, kOne, 0, 0, 0, kOne, h51, h51, h51, kOne}));
    EXPECT_EQ(samplesOf<float>(run(to32f, in, 3), 12), (F{1, 1, 1, 1, 0, 0, 0, 1, 0.2f, 0.2f, 0.2f, 1}));

    ImagePixel p = pixelOf(DMA::PixelGray8, {255});
    to16i.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba16iOrder1, bytesOf<std::uint16_t>({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})));
    ImagePixel same = pixelOf(DMA::PixelRgba32fOrder2, bytesOf<float>({1, 2, 3, 4}));
    to32f.convertPixel(same);
    EXPECT_EQ(same.pixelType, DMA::PixelRgba32fOrder2);
    EXPECT_FALSE(ConvertToRgb16fKernel(gray, DMA::Rgb).isValid());
}

TEST(WideRgbKernelsTest, BitonalIntoWideModels)
{
    BitonalModel bitonal;
    bitonal.setTransparent(0);
    bitonal.setAlpha(1, 51);
    // Bit 0 is fully transparent black, bit 1 white with the level-1 alpha; 9 pixels.
    const Row in = {0x7F, 0x80};
    const auto i16 = samplesOf<std::uint16_t>(run(ConvertToRgb16iKernel(bitonal, DMA::Bitonal), in, 9), 36);
    EXPECT_EQ(H(i16.begin(), i16.begin() + 8), (H{0, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 13107}));
    EXPECT_EQ(H(i16.end() - 4, i16.end()), (H{0xFFFF, 0xFFFF, 0xFFFF, 13107}));
    const auto f16 = samplesOf<std::uint16_t>(run(ConvertToRgb16fKernel(bitonal, DMA::Bitonal), in, 2), 8);
    EXPECT_EQ(f16, (H{0, 0, 0, 0, kOne, kOne, kOne, ColorMath::halfBits(0.2f)}));
    const auto f32 = samplesOf<float>(run(ConvertToRgb32fKernel(bitonal, DMA::Bitonal), in, 2), 8);
    EXPECT_EQ(f32, (F{0, 0, 0, 0, 1, 1, 1, 0.2f}));
}

TEST(WideRgbKernelsTest, Rgb16iToGrayAndRgb8)
{
    const Rgb16iToRgb8Kernel order2(RgbModel16i(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_EQ(samplesOf<unsigned char>(run(order2, bytesOf<std::uint16_t>({65535, 0, 0, 65535}), 1), 4),
              (Row{0, 0, 255, 255}));
    // Without alpha (48 bits used) the fourth channel carries nothing: opaque.
    const Rgb16iToRgb8Kernel noAlpha{RgbModel16i()};
    EXPECT_EQ(samplesOf<unsigned char>(run(noAlpha, bytesOf<std::uint16_t>({32768, 257, 0, 0}), 1), 4),
              (Row{127, 1, 0, 255}));

    const Rgb16iToGrayKernel toGray{RgbModel16i()};
    EXPECT_EQ(samplesOf<unsigned char>(
                  run(toGray, bytesOf<std::uint16_t>({65535, 65535, 65535, 0, 65535, 0, 0, 0, 0, 0, 0, 9}), 3), 3),
              (Row{255, 76, 0}));

    ImagePixel p = pixelOf(DMA::PixelRgba16iOrder2, bytesOf<std::uint16_t>({65535, 0, 0, 65535}));
    order2.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order1, {0, 0, 255, 255}));
    ImagePixel q = pixelOf(DMA::PixelRgba16iOrder1, bytesOf<std::uint16_t>({65535, 0, 0, 0}));
    toGray.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelGray8, {76}));
}

TEST(WideRgbKernelsTest, FloatRgbToGrayClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rgb32fToGrayKernel g32{RgbModel32f()};
    EXPECT_EQ(samplesOf<unsigned char>(run(g32, bytesOf<float>({0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1, nan, nan, nan, 1,
                                                                 -1, -1, -1, 1, 1, 0, 0, 1}), 6), 6),
              (Row{0, 255, 255, 0, 0, 76}));
    const Rgb32fToGrayKernel g32order2(RgbModel32f(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_EQ(run(g32order2, bytesOf<float>({0, 0, 1, 1}), 1)[0], 76);

    const Rgb16fToGrayKernel g16{RgbModel16f()};
    const std::uint16_t two = ColorMath::halfBits(2.0f), inf = 0x7C00, nanBits = 0x7E00;
    EXPECT_EQ(samplesOf<unsigned char>(run(g16, bytesOf<std::uint16_t>({0, 0, 0, kOne, kOne, kOne, kOne, kOne, two, two,
                                                                         two, kOne, nanBits, 0, 0, kOne, inf, inf, inf, 0}),
                                           5), 5),
              (Row{0, 255, 255, 0, 255}));
    ImagePixel p = pixelOf(DMA::PixelRgba16fOrder2, bytesOf<std::uint16_t>({0, 0, kOne, 0}));
    g16.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelGray8, {76}));
}

TEST(WideRgbKernelsTest, HalfAndFloatRgb)
{
    const Rgb16fToRgb32fKernel widen{RgbModel16f()};
    EXPECT_TRUE(widen.outputModel() == RgbModel32f());
    const std::uint16_t quarter = ColorMath::halfBits(0.25f), big = ColorMath::halfBits(1000.0f);
    EXPECT_EQ(samplesOf<float>(run(widen, bytesOf<std::uint16_t>({quarter, big, 0x8000, kOne}), 1), 4),
              (F{0.25f, 1000.0f, -0.0f, 1.0f}));
    // A 48-bit input has no alpha: the float output is opaque.
    EXPECT_EQ(samplesOf<float>(run(Rgb16fToRgb32fKernel{RgbModel16f(48)}, bytesOf<std::uint16_t>({0, 0, 0, 0xFFE0}), 1),
                               4),
              (F{0, 0, 0, 1}));

    const Rgb32fToRgb16fKernel narrow{RgbModel32f()};
    EXPECT_TRUE(narrow.outputModel() == RgbModel16f(64));
    EXPECT_EQ(samplesOf<std::uint16_t>(run(narrow, bytesOf<float>({0.25f, 1e9f, 0, 0.5f}), 1), 4),
              (H{quarter, 0x7C00, 0, ColorMath::halfBits(0.5f)}));
    const Rgb32fToRgb16fKernel narrow96(RgbModel32f(RMA::RgbChannels, DMA::OrderBGRA));
    EXPECT_TRUE(narrow96.outputModel() == RgbModel16f(48));
    EXPECT_EQ(samplesOf<std::uint16_t>(run(narrow96, bytesOf<float>({0.25f, 0, 1, 0.5f}), 1), 4),
              (H{kOne, 0, quarter, kOne}));  // red first, alpha 1.0

    ImagePixel p = pixelOf(DMA::PixelRgba32fOrder2, bytesOf<float>({1, 0, 0, 0.5f}));
    narrow.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba16fOrder1, bytesOf<std::uint16_t>({0, 0, kOne, ColorMath::halfBits(0.5f)})));
    ImagePixel q = pixelOf(DMA::PixelRgba16fOrder1, bytesOf<std::uint16_t>({quarter, 0, 0, kOne}));
    widen.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelRgba32fOrder1, bytesOf<float>({0.25f, 0, 0, 1})));
}

TEST(WideRgbKernelsTest, SwabRgb16x)
{
    const SwabRgb16xKernel ints{RgbModel16i()};
    EXPECT_TRUE(ints.outputModel() == RgbModel16i(RMA::RgbChannels, DMA::OrderBGRA));
    Row row = bytesOf<std::uint16_t>({1, 2, 3, 4, 5, 6, 7, 8});
    ints.convertRow(row.data(), row.data(), 2);  // in place
    EXPECT_EQ(samplesOf<std::uint16_t>(row, 8), (H{3, 2, 1, 4, 7, 6, 5, 8}));

    const SwabRgb16xKernel halves(RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_TRUE(halves.outputModel() == RgbModel16f(RMA::RgbaChannels, DMA::OrderRGBA));
    ImagePixel p = pixelOf(DMA::PixelRgba16fOrder2, bytesOf<std::uint16_t>({1, 2, 3, 4}));
    halves.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba16fOrder1, bytesOf<std::uint16_t>({3, 2, 1, 4})));
    ImagePixel wrong = pixelOf(DMA::PixelRgba16iOrder2, bytesOf<std::uint16_t>({1, 2, 3, 4}));
    halves.convertPixel(wrong);
    EXPECT_EQ(wrong.pixelType, DMA::PixelRgba16iOrder2);
    ImagePixel q = pixelOf(DMA::PixelRgba16iOrder1, bytesOf<std::uint16_t>({1, 2, 3, 4}));
    ints.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelRgba16iOrder2, bytesOf<std::uint16_t>({3, 2, 1, 4})));
}
