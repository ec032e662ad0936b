// Row and pixel kernels of the high-precision gray models.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/precise_gray_kernels.h"
#include "image/color/wide_rgb_models.h"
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
// Checks gray conversions to and from 16-bit integer, 32-bit integer, half and float samples
// against expected values worked out by hand. A kernel is built from an input model and, where it
// has several destinations, a destination type; it then exposes its output model and converts
// either packed rows, through the run helper, or single pixels. Pixel conversion rewrites the
// pixel in place, type tag included, so a fresh pixel is made before each call. Destinations a
// kernel does not support are detected through isValid rather than an exception.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

// The unsaturated results equal sample x 255 / 2^bitsUsed, rounded down. With 12 bits, 4095 gives
// 254.94 and so 254, not 255. With 16 bits, 257 gives 65535 / 65536 and stays 0, while 258 gives
// 1.004 and becomes 1. Replacing the divisor by 2^bitsUsed - 1 would break the full-scale cases.
TEST(PreciseGrayKernelsTest, Gray16iTo8BitScalesByBitsUsed)
{
    struct Case {
        int bitsUsed;
        std::uint16_t sample;
        unsigned char gray;
    } cases[] = {
        {12, 4095, 254}, {12, 2048, 127}, {16, 65535, 254}, {16, 256, 0}, {16, 257, 0}, {16, 258, 1}, {9, 511, 254},
        // Samples above the bits used saturate instead of wrapping to dark values.
        {12, 4112, 255}, {12, 65535, 255},
    };
    for (const Case& c : cases) {
        const RgbGrayModel16i model(DMA::UnsignedInteger, c.bitsUsed);
        // The same sample goes through the gray and the RGB destination, by row and by pixel, so
        // the four paths must agree on one 8-bit level; RGB repeats it three times and adds alpha
        // 255.
        const ConvertGray16iToKernel gray(model, DMA::Gray), rgb(model, DMA::Rgb);
        EXPECT_EQ(run(gray, bytesOf<std::uint16_t>({c.sample}), 1)[0], c.gray) << c.bitsUsed << " " << c.sample;
        EXPECT_EQ(samplesOf<unsigned char>(run(rgb, bytesOf<std::uint16_t>({c.sample}), 1), 4),
                  (Row{c.gray, c.gray, c.gray, 255}));
        ImagePixel p = pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({c.sample}));
        gray.convertPixel(p);
        EXPECT_EQ(p, pixelOf(DMA::PixelGray8, {c.gray}));
        ImagePixel q = pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({c.sample}));
        rgb.convertPixel(q);
        EXPECT_EQ(q, pixelOf(DMA::PixelRgba8Order1, {c.gray, c.gray, c.gray, 255}));
    }
    // Gray without transparency needs no alpha channel, so the output model is the three-channel
    // one although a converted pixel still takes four bytes.
    EXPECT_TRUE(ConvertGray16iToKernel(RgbGrayModel16i(), DMA::Rgb).outputModel() ==
                RgbModel(RMA::RgbChannels, DMA::OrderRGBA));
}

TEST(PreciseGrayKernelsTest, Gray16iKeepsTheValueInWiderModels)
{
    const RgbGrayModel16i model;
    const ConvertGray16iToKernel toFloat(model, DMA::Gray32f), toHalf(model, DMA::Gray16f), toInt(model, DMA::Gray32i),
        toRgb16(model, DMA::Rgb16i);
    const Row in = bytesOf<std::uint16_t>({1000, 65535, 65519, 0});
    EXPECT_EQ(samplesOf<float>(run(toFloat, in, 4), 4), (std::vector<float>{1000.0f, 65535.0f, 65519.0f, 0.0f}));
    // 65520 and above round to half infinity; 65519 to the largest half.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(toHalf, in, 4), 4),
              (std::vector<std::uint16_t>{ColorMath::halfBits(1000.0f), 0x7C00, 0x7BFF, 0}));
    EXPECT_EQ(samplesOf<std::uint32_t>(run(toInt, in, 4), 4), (std::vector<std::uint32_t>{1000, 65535, 65519, 0}));
    // Only one pixel is converted here, so the first sample alone is repeated into red, green and
    // blue, and alpha is the full 16-bit value.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(toRgb16, in, 1), 4), (std::vector<std::uint16_t>{1000, 1000, 1000, 0xFFFF}));
    EXPECT_TRUE(toRgb16.outputModel() == RgbModel16i(48));
    EXPECT_TRUE(toHalf.outputModel() == RgbGrayModel16f());
    EXPECT_TRUE(toFloat.outputModel() == RgbGrayModel32f());

    // A signed 16-bit input gives a signed 32-bit output model.
    for (auto [in16, out32] : {std::pair{DMA::SignedInteger, DMA::SignedInteger}, std::pair{DMA::DataType(2), DMA::SignedInteger},
                               std::pair{DMA::UnsignedInteger, DMA::UnsignedInteger}}) {
        // A data type given as the raw value 2 must also come out signed. The output claims 32
        // used bits even though the input uses 16.
        const ConvertGray16iToKernel k(RgbGrayModel16i(in16, 16), DMA::Gray32i);
        EXPECT_EQ(k.outputModel().dataType(), out32);
        EXPECT_EQ(k.outputModel().bitsUsedPerPixel(), 32);
    }

    const std::pair<const ConvertGray16iToKernel*, DMA::PixelType> pixels[] = {
        {&toFloat, DMA::PixelGray32f}, {&toHalf, DMA::PixelGray16f}, {&toInt, DMA::PixelGray32i},
        {&toRgb16, DMA::PixelRgba16iOrder1}};
    for (const auto& [kernel, type] : pixels) {
        ImagePixel p = pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({1000}));
        kernel->convertPixel(p);
        EXPECT_EQ(p.pixelType, type);
    }
    ImagePixel f = pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({1000}));
    toFloat.convertPixel(f);
    EXPECT_EQ(ColorTest::valueOf<float>(f), 1000.0f);
    // A pixel whose type is not the kernel's source type passes through with type and value
    // unchanged.
    ImagePixel notGray = pixelOf(DMA::PixelGray8, {9});
    toFloat.convertPixel(notGray);
    EXPECT_EQ(notGray, pixelOf(DMA::PixelGray8, {9}));
    EXPECT_FALSE(ConvertGray16iToKernel(model, DMA::Rgb16f).isValid());
}

// Floats map 0..1 to 0..255 by truncation, so 0.5 gives 127.5 and then 127. Values outside the
// range clamp at the nearer end, infinities included, and NaN must give 0.
TEST(PreciseGrayKernelsTest, FloatGrayTo8BitClamps)
{
    struct Case {
        float value;
        unsigned char gray;
    } cases[] = {{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {-0.5f, 0}, {kNaN, 0}, {kInf, 255}, {-kInf, 0}, {1e30f, 255}};
    const ConvertGray32fToKernel gray32(RgbGrayModel32f(), DMA::Gray), rgb32(RgbGrayModel32f(), DMA::Rgb);
    const ConvertGray16fToKernel gray16(RgbGrayModel16f(), DMA::Gray), rgb16(RgbGrayModel16f(), DMA::Rgb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(run(gray32, bytesOf<float>({c.value}), 1)[0], c.gray);
        EXPECT_EQ(samplesOf<unsigned char>(run(rgb32, bytesOf<float>({c.value}), 1), 4),
                  (Row{c.gray, c.gray, c.gray, 255}));
        // The half kernels reuse the float table. 1e30 is beyond the half range and becomes
        // infinity when encoded, which clamps to 255 just as the float does.
        const Row half = bytesOf<std::uint16_t>({ColorMath::halfBits(c.value)});
        EXPECT_EQ(run(gray16, half, 1)[0], c.gray);
        EXPECT_EQ(run(rgb16, half, 1)[3], 255);
        ImagePixel p = pixelOf(DMA::PixelGray32f, bytesOf<float>({c.value}));
        gray32.convertPixel(p);
        EXPECT_EQ(p, pixelOf(DMA::PixelGray8, {c.gray}));
        ImagePixel q = pixelOf(DMA::PixelGray16f, half);
        rgb16.convertPixel(q);
        EXPECT_EQ(q, pixelOf(DMA::PixelRgba8Order1, {c.gray, c.gray, c.gray, 255}));
    }
}

// Conversion to wide RGB does not clamp: 1234.5 is repeated into the three color channels as it
// is. The half value 0x3555, close to one third, likewise keeps its exact bits.
TEST(PreciseGrayKernelsTest, FloatGrayToWideRgb)
{
    const ConvertGray32fToKernel toRgb32(RgbGrayModel32f(), DMA::Rgb32f);
    // The 96 bits are three 32-bit channels; the fourth float in each pixel is filler alpha that
    // the model does not count.
    EXPECT_TRUE(toRgb32.outputModel() == RgbModel32f(96));
    EXPECT_EQ(samplesOf<float>(run(toRgb32, bytesOf<float>({1234.5f}), 1), 4),
              (std::vector<float>{1234.5f, 1234.5f, 1234.5f, 1.0f}));
    const ConvertGray16fToKernel toRgb16(RgbGrayModel16f(), DMA::Rgb16f);
    EXPECT_TRUE(toRgb16.outputModel() == RgbModel16f(48));
    EXPECT_EQ(samplesOf<std::uint16_t>(run(toRgb16, bytesOf<std::uint16_t>({0x3555}), 1), 4),
              (std::vector<std::uint16_t>{0x3555, 0x3555, 0x3555, 0xFFE0}));
    ImagePixel p = pixelOf(DMA::PixelGray16f, bytesOf<std::uint16_t>({0x3555}));
    toRgb16.convertPixel(p);
    EXPECT_EQ(p.pixelType, DMA::PixelRgba16fOrder1);
    ImagePixel q = pixelOf(DMA::PixelGray32f, bytesOf<float>({2.0f}));
    toRgb32.convertPixel(q);
    EXPECT_EQ(q.pixelType, DMA::PixelRgba32fOrder1);
    EXPECT_EQ(ColorTest::valueOf<float>(q, 3), 1.0f);
    // Half and float do not cross here: each gray kernel widens only to RGB of its own sample
    // format.
    EXPECT_FALSE(ConvertGray32fToKernel(RgbGrayModel32f(), DMA::Rgb16f).isValid());
    EXPECT_FALSE(ConvertGray16fToKernel(RgbGrayModel16f(), DMA::Rgb32f).isValid());
}

// Scaling again divides by 2^bitsUsed: with 20 bits, 1048575 gives 254.9998 and so 254, while
// 1048576 is exactly 255 and larger samples saturate. The 32-bit maximum is expected at 255, which
// matches single-precision arithmetic, where 4294967295 rounds to 2^32.
TEST(PreciseGrayKernelsTest, Gray32iTo8Bit)
{
    struct Case {
        int bitsUsed;
        std::uint32_t sample;
        unsigned char gray;
    } cases[] = {{32, 4294967295u, 255}, {32, 0, 0}, {32, 2147483648u, 127}, {20, 1048575, 254}, {20, 1048576, 255},
                 {20, 4294967295u, 255}, {17, 65536, 127}};
    for (const Case& c : cases) {
        const ConvertGray32iToKernel gray(RgbGrayModel32i(DMA::UnsignedInteger, c.bitsUsed), DMA::Gray);
        EXPECT_EQ(run(gray, bytesOf<std::uint32_t>({c.sample}), 1)[0], c.gray) << c.bitsUsed << " " << c.sample;
        const ConvertGray32iToKernel rgb(RgbGrayModel32i(DMA::UnsignedInteger, c.bitsUsed), DMA::Rgb);
        ImagePixel p = pixelOf(DMA::PixelGray32i, bytesOf<std::uint32_t>({c.sample}));
        rgb.convertPixel(p);
        EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order1, {c.gray, c.gray, c.gray, 255}));
    }
    EXPECT_FALSE(ConvertGray32iToKernel(RgbGrayModel32i(), DMA::Gray16i).isValid());
}

// Luminance uses the weights 0.299, 0.587 and 0.114 and ignores alpha. Integer results add 0.5 and
// truncate; float and half results are not clamped, so three channels of 2.0 give 2.0.
TEST(PreciseGrayKernelsTest, IntoHighPrecisionGray)
{
    const ConvertToGray16iKernel to16i(RgbModel16i(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_TRUE(to16i.outputModel() == RgbGrayModel16i());
    // Order 2: blue, green, red, alpha. 0.299 x 65535 + 0.5 = 19595.46.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(to16i, bytesOf<std::uint16_t>({0, 0, 65535, 7, 65535, 65535, 65535, 0}), 2), 2),
              (std::vector<std::uint16_t>{19595, 65535}));

    const ConvertToGray32fKernel to32f{RgbModel32f()};
    EXPECT_EQ(samplesOf<float>(run(to32f, bytesOf<float>({0, 0, 0, 1, 2.0f, 2.0f, 2.0f, 1}), 2), 2),
              (std::vector<float>{0.0f, 2.0f}));

    const ConvertToGray16fKernel to16f{RgbModel16f()};
    const std::uint16_t one = ColorMath::kHalfOne;
    EXPECT_EQ(samplesOf<std::uint16_t>(run(to16f, bytesOf<std::uint16_t>({one, one, one, one, one, 0, 0, 0}), 2), 2),
              (std::vector<std::uint16_t>{one, ColorMath::halfBits(0.299f)}));

    for (DMA::ChannelOrder order : {DMA::OrderRGBA, DMA::OrderBGRA}) {
        const ConvertToGray32iKernel to32i(RgbModel(RMA::RgbaChannels, order));
        // The first pixel is white and the second has only its first byte set, which is red in one
        // order (76.745, so 76) and blue in the other (29.57, so 29). Results stay on the 0..255
        // scale and are not stretched to 32 bits.
        EXPECT_EQ(samplesOf<std::uint32_t>(run(to32i, Row{255, 255, 255, 0, 255, 0, 0, 0}, 2), 2),
                  (std::vector<std::uint32_t>{255, order == DMA::OrderRGBA ? 76u : 29u}));
    }

    // Single pixels: any pixel not already of the target type, read in its own order.
    ImagePixel p = pixelOf(DMA::PixelRgba16iOrder1, bytesOf<std::uint16_t>({65535, 0, 0, 0}));
    to16i.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({19595})));
    ImagePixel q = pixelOf(DMA::PixelRgba8Order2, {0, 0, 255, 0});
    ConvertToGray32iKernel{RgbModel()}.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelGray32i, bytesOf<std::uint32_t>({76})));
    // A pixel already in the target type is left alone, so 5.0 is not weighted a second time.
    ImagePixel done = pixelOf(DMA::PixelGray32f, bytesOf<float>({5.0f}));
    to32f.convertPixel(done);
    EXPECT_EQ(ColorTest::valueOf<float>(done), 5.0f);
}
