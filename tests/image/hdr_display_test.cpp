// The HDR display conversion: tone-curve tables, setters, dither, alpha and order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/color/color_math.h"
#include "image/color/hdr_display.h"
#include "image/color/wide_rgb_models.h"
#include "image/color_test_support.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorTest::bytesOf;
using ColorTest::Row;

namespace {

// The sixteen entries are the multiples of 1/16 from 0 to 0.9375, each used once. The expected
// byte is the curve value plus the entry at [row & 3][x & 3], truncated, so the table is never
// enough to lift a value by more than one step.
constexpr float kDither[4][4] = {{0.0f, 0.5f, 0.125f, 0.625f},
                                 {0.75f, 0.25f, 0.875f, 0.375f},
                                 {0.1875f, 0.6875f, 0.0625f, 0.5625f},
                                 {0.9375f, 0.4375f, 0.8125f, 0.3125f}};

std::uint16_t h(float v) { return ColorMath::halfBits(v); }

// A row of `count` pixels that all carry (r, g, b, a).
Row flatRow(int count, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a)
{
    std::vector<std::uint16_t> v;
    for (int i = 0; i < count; ++i)
        v.insert(v.end(), {r, g, b, a});
    return bytesOf(v);
}

Row convert(const ConvertHDRtoDisplayKernel& k, const Row& in, int count, int row)
{
    // Prefilling with 0xCD makes a byte the kernel failed to write show up as 205. With a zero
    // fill, the checks for black or transparent output would pass even if nothing had been
    // written.
    Row out(static_cast<size_t>(DataModel::bytesPerRow(count, DMA::Bits32)), 0xCD);
    k.convertRow(in.data(), out.data(), count, row);
    return out;
}

}  // namespace

TEST(HdrDisplayTest, DefaultCurve)
{
    const ConvertHDRtoDisplayKernel k{RgbModel16f()};
    EXPECT_EQ(k.exposure(), 0.0f);
    EXPECT_EQ(k.kneeLow(), 0.0f);
    EXPECT_EQ(k.kneeHigh(), 5.0f);
    // The expected factor f satisfies ln(31f + 1) / f = 2^3.5 - 1. With f = 0.1849 the left side
    // is about 10.31, and so is the right.
    EXPECT_NEAR(ConvertHDRtoDisplayKernel::kneeFactor(31.0f, static_cast<float>(std::pow(2.0, 3.5)) - 1.0f), 0.1849f,
                0.0005f);
    EXPECT_NEAR(k.curve(0, h(1.0f)), 164.36f, 0.05f);
    EXPECT_NEAR(k.curve(0, h(0.18f)), 84.65f, 0.05f);
    EXPECT_EQ(k.curve(0, 0), 0.0f);
    for (int c = 1; c < 3; ++c)
        EXPECT_EQ(k.curve(c, h(0.7f)), k.curve(0, h(0.7f)));
    // Every entry stays in 0..255, the largest finite half included.
    EXPECT_LE(k.curve(0, 0x7BFF), 255.0f);
    // Entries are indexed by the raw half bits, so infinity and NaN have table slots of their own.
    // They must hold 0, or non-finite pixels would not come out black.
    EXPECT_EQ(k.curve(0, 0x7C00), 0.0f);  // infinity
    EXPECT_EQ(k.curve(0, 0x7E00), 0.0f);  // NaN

    struct Case {
        float value;
        // Dither adds less than 1 before truncation, so a curve value may give its floor or the
        // next integer. For 1.0 the curve is about 164.36, hence 164 or 165; for 0 even 0.9375
        // truncates back to 0.
        int low, high;
    } cases[] = {{0.0f, 0, 0}, {0.18f, 84, 85}, {1.0f, 164, 165}, {2.0f, 200, 201}, {-1.0f, 0, 0}, {-0.0f, 0, 0}};
    for (const Case& c : cases) {
        for (int row = 0; row < 4; ++row) {
            const Row out = convert(k, flatRow(4, h(c.value), h(c.value), h(c.value), h(1.0f)), 4, row);
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_GE(out[4 * x + ch], c.low) << c.value;
                    EXPECT_LE(out[4 * x + ch], c.high) << c.value;
                }
        }
    }
    // Both infinities and two NaN patterns, one with the sign bit set, must give black. Row 3
    // holds the largest dither entry, 0.9375 at x = 0, so a stray nonzero curve value would be the
    // most likely to show here.
    for (std::uint16_t special : {std::uint16_t(0x7C00), std::uint16_t(0xFC00), std::uint16_t(0x7E00), std::uint16_t(0xFFFF)}) {
        const Row out = convert(k, flatRow(4, special, special, special, h(1.0f)), 4, 3);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((Row{out[4 * x], out[4 * x + 1], out[4 * x + 2]}), (Row{0, 0, 0})) << std::hex << special;
    }
}

TEST(HdrDisplayTest, DitherFollowsPixelAndRowIndex)
{
    const ConvertHDRtoDisplayKernel k{RgbModel16f()};
    const std::uint16_t v = h(0.18f);
    const float curve = k.curve(0, v);
    int low = 255, high = 0;
    // Eight rows of eight pixels take the 4 by 4 pattern through two full periods each way, which
    // checks that both indexes wrap.
    for (int row = 0; row < 8; ++row) {
        const Row out = convert(k, flatRow(8, v, v, v, h(1.0f)), 8, row);
        for (int x = 0; x < 8; ++x) {
            // With a curve value near 84.65, an entry of 0.5 gives 85.15 and byte 85, while 0.25
            // gives 84.90 and byte 84.
            const int expected = static_cast<int>(curve + kDither[row & 3][x & 3]);
            EXPECT_EQ(out[4 * x], expected) << "x " << x << " row " << row;
            EXPECT_EQ(out[4 * x + 1], expected);
            low = std::min<int>(low, out[4 * x]);
            high = std::max<int>(high, out[4 * x]);
        }
    }
    // A flat colour must show both neighbouring bytes. A spread of 0 would mean the dither was not
    // applied.
    EXPECT_EQ(high - low, 1);
}

TEST(HdrDisplayTest, SettersClampAndRebuild)
{
    ConvertHDRtoDisplayKernel k{RgbModel16f()};
    const float before = k.curve(0, h(0.18f));
    // A setter returns the value it stored after clamping: exposure to -10..10, the high knee to
    // 3.5..7.5 and the low knee to -3..3.
    EXPECT_EQ(k.setExposure(12.0f), 10.0f);
    EXPECT_EQ(k.exposure(), 10.0f);
    EXPECT_GT(k.curve(0, h(0.18f)), before);
    EXPECT_EQ(k.setExposure(-11.0f), -10.0f);
    EXPECT_LT(k.curve(0, h(0.18f)), before);
    EXPECT_EQ(k.setExposure(0.0f), 0.0f);
    // Exact equality holds because the table is rebuilt from the current settings, not scaled from
    // the previous table, so going to 10 and -10 and back leaves no rounding drift.
    EXPECT_EQ(k.curve(0, h(0.18f)), before);

    EXPECT_EQ(k.setKneeHigh(2.0f), 3.5f);
    EXPECT_EQ(k.setKneeHigh(6.0f), 6.0f);
    EXPECT_EQ(k.kneeHigh(), 6.0f);
    EXPECT_EQ(k.setKneeHigh(9.0f), 7.5f);
    EXPECT_EQ(k.setKneeLow(-7.0f), -3.0f);
    EXPECT_EQ(k.setKneeLow(4.0f), 3.0f);
    EXPECT_EQ(k.setKneeLow(0.5f), 0.5f);
    // NaN settings leave the value as it was.
    EXPECT_EQ(k.setExposure(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(k.setKneeLow(std::numeric_limits<float>::quiet_NaN()), 0.5f);
    EXPECT_EQ(k.setKneeHigh(std::numeric_limits<float>::quiet_NaN()), 7.5f);
    // The step of 97 is odd, so the low bits vary between samples and the walk crosses positive
    // and negative patterns. The range must also hold for the knees left by the setters above, 0.5
    // and 7.5.
    for (std::uint32_t bits = 0; bits < 65536; bits += 97) {
        const float c = k.curve(0, static_cast<std::uint16_t>(bits));
        ASSERT_TRUE(c >= 0.0f && c <= 255.0f) << bits;
    }
}

TEST(HdrDisplayTest, AlphaClampsAndNaNIsTransparent)
{
    const ConvertHDRtoDisplayKernel k{RgbModel16f()};
    const std::uint16_t alphas[] = {h(1.0f), h(2.0f), h(-1.0f), 0x7E00, h(0.5f), 0x7C00, 0};
    std::vector<std::uint16_t> v;
    for (std::uint16_t a : alphas)
        v.insert(v.end(), {0, 0, 0, a});
    const Row out = convert(k, bytesOf(v), 7, 0);
    // Alpha is clamped to 0..1 and scaled, so 0.5 gives 127.5 and is cut to 127. Infinity becomes
    // 255 here, unlike in the colour channels, where it becomes 0.
    const Row expected = {255, 255, 0, 0, 127, 255, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[4 * i + 3], expected[i]) << i;
}

TEST(HdrDisplayTest, ChannelOrdersAndOutputModel)
{
    // Only the third half is set. It is blue for a model in the default order but red for an
    // OrderBGRA model, so the same row tests both directions.
    const Row blueOnly = flatRow(1, 0, 0, h(1.0f), h(1.0f));
    // Order-2 input (blue, green, red) into the default order 1: red comes back first.
    const ConvertHDRtoDisplayKernel backTo1(RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA));
    const Row a = convert(backTo1, blueOnly, 1, 0);
    EXPECT_GE(a[0], 164);
    EXPECT_EQ(a[2], 0);
    const ConvertHDRtoDisplayKernel same(RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA), DMA::OrderBGRA);
    EXPECT_EQ(convert(same, blueOnly, 1, 0)[0], 0);
    const ConvertHDRtoDisplayKernel to2{RgbModel16f(), DMA::OrderBGRA};
    EXPECT_GE(convert(to2, blueOnly, 1, 0)[0], 164);

    EXPECT_TRUE(backTo1.outputModel() == RgbModel(RMA::RgbaChannels, DMA::OrderRGBA));
    EXPECT_TRUE(to2.outputModel() == RgbModel(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_EQ(ConvertHDRtoDisplayKernel{RgbModel16f(48)}.outputModel().bitsUsedPerPixel(), 24);
    EXPECT_EQ(ConvertHDRtoDisplayKernel{RgbModel32f(96)}.outputModel().bitsUsedPerPixel(), 24);
    EXPECT_EQ(ConvertHDRtoDisplayKernel{RgbModel32f()}.outputModel().bitsUsedPerPixel(), 32);
    // The message names the RgbModel constructor, so a bad order is rejected when the kernel
    // builds its output model.
    const auto caught = ColorTest::catchModel([] { ConvertHDRtoDisplayKernel k(RgbModel16f(), DMA::ChannelOrder(3)); });
    EXPECT_EQ(caught.message, "RgbModel::constructor invalid channel order");
}
