// Row and pixel kernels of the packed RGB models, with the 16-bit pack and expand helpers.
#include <gtest/gtest.h>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_kernels.h"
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

// The channels are fixed to RGBA; only order and layout vary, as these two decide where red, blue
// and green sit in the 16 bits.
RgbModel5b model5b(DMA::ChannelOrder order, DMA::BitFields fields) { return RgbModel5b(RMA::RgbaChannels, order, fields); }

// Gives the four bytes of one 32-bit word, either to compare an expanded pixel channel by channel
// or to feed a packed 10-bit pixel to a kernel as a row.
Row rgba(std::uint32_t word) { return bytesOf<std::uint32_t>({word}); }

}  // namespace

TEST(PackedRgbKernelsTest, Expand5bPixel)
{
    // Fields 1 is 5-5-5 with alpha in the top bit, fields 2 is 5-6-5 without alpha, and order 1
    // puts red in the low field, order 2 blue. Scaling truncates: 0x0010 has red 16, and 16 * 255
    // / 31 = 131.6 gives 131; 0x0400 has green 32, and 32 * 255 / 63 = 129.5 gives 129. The last
    // two rows use unknown layouts, which give opaque black.
    struct Case {
        std::uint16_t pixel;
        int fields, order;
        Row rgba;
    } cases[] = {
        {0x7FFF, 1, 1, {255, 255, 255, 0}}, {0xFFFF, 1, 1, {255, 255, 255, 255}}, {0xF800, 2, 2, {255, 0, 0, 255}},
        {0xFFFF, 2, 1, {255, 255, 255, 255}}, {0x801F, 1, 1, {255, 0, 0, 255}}, {0x801F, 1, 2, {0, 0, 255, 255}},
        {0x0010, 1, 1, {131, 0, 0, 0}}, {0x07E0, 2, 1, {0, 255, 0, 255}}, {0x0400, 2, 1, {0, 129, 0, 255}},
        {0xFFFF, 0, 1, {0, 0, 0, 255}}, {0xFFFF, 3, 2, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::uint32_t out = 0;
        EXPECT_EQ(expandRgb5bPixel(&c.pixel, &out, DMA::BitFields(c.fields), DMA::ChannelOrder(c.order)), &out);
        EXPECT_EQ(rgba(out), c.rgba) << std::hex << c.pixel << " fields " << c.fields << " order " << c.order;

        // The row kernel takes order and layout from its model and must agree with the
        // single-pixel function for each case, the unknown layouts included.
        const Rgb5bToRgb8Kernel kernel(model5b(DMA::ChannelOrder(c.order), DMA::BitFields(c.fields)));
        EXPECT_EQ(samplesOf<unsigned char>(run(kernel, bytesOf<std::uint16_t>({c.pixel}), 1), 4), c.rgba);
    }
}

TEST(PackedRgbKernelsTest, Pack5b)
{
    std::uint16_t p = 0x1234;
    // The components are already in field range, not 0 to 255. Red 31 stays in the low bits and
    // alpha sets bit 15: 0x001F | 0x8000 = 0x801F.
    packRgb5b(&p, 31, 0, 0, 1, DMA::BitFields555, DMA::OrderRGBA);
    EXPECT_EQ(p, 0x801F);
    // In BGRA order red moves to bits 10-14: 31 << 10 = 0x7C00. The old value of p must be
    // overwritten completely, not combined with the new one.
    packRgb5b(&p, 31, 0, 0, 0, DMA::BitFields555, DMA::OrderBGRA);
    EXPECT_EQ(p, 0x7C00);
    // Green 63 << 5 is 0x07E0 and blue 31 << 11 is 0xF800, together 0xFFE0. This layout has no
    // alpha bit, so the alpha argument has no effect.
    packRgb5b(&p, 0, 63, 31, 0, DMA::BitFields565, DMA::OrderRGBA);
    EXPECT_EQ(p, 0xFFE0);
    p = 0x1234;
    packRgb5b(&p, 31, 31, 31, 255, DMA::BitFields(0), DMA::OrderRGBA);  // unknown fields write nothing
    EXPECT_EQ(p, 0x1234);
}

TEST(PackedRgbKernelsTest, Rgb5bOrderExchangesRedAndBlueInEveryOutput)
{
    const std::uint16_t pixel = 0x801F;  // 5-5-5: low field 31, alpha set
    const Row in = bytesOf<std::uint16_t>({pixel});
    const auto h1 = samplesOf<std::uint16_t>(run(Rgb5bToRgb16fKernel(model5b(DMA::OrderRGBA, DMA::BitFields555)), in, 1), 4);
    const auto h2 = samplesOf<std::uint16_t>(run(Rgb5bToRgb16fKernel(model5b(DMA::OrderBGRA, DMA::BitFields555)), in, 1), 4);
    // 0x3C00 is 1.0 as a half float. The output is in red, green, blue, alpha order for both
    // inputs, so the full low field appears first for RGBA and third for BGRA.
    EXPECT_EQ(h1, (std::vector<std::uint16_t>{0x3C00, 0, 0, 0x3C00}));
    EXPECT_EQ(h2, (std::vector<std::uint16_t>{0, 0, 0x3C00, 0x3C00}));
    const auto f1 = samplesOf<float>(run(Rgb5bToRgb32fKernel(model5b(DMA::OrderRGBA, DMA::BitFields555)), in, 1), 4);
    const auto f2 = samplesOf<float>(run(Rgb5bToRgb32fKernel(model5b(DMA::OrderBGRA, DMA::BitFields555)), in, 1), 4);
    EXPECT_EQ(f1, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(f2, (std::vector<float>{0, 0, 1, 1}));

    // 5-6-5 green uses 63 steps; alpha is always full; a 5-5-5 pixel without the alpha bit is transparent.
    const auto g = samplesOf<float>(run(Rgb5bToRgb32fKernel(model5b(DMA::OrderRGBA, DMA::BitFields565)),
                                        bytesOf<std::uint16_t>({0x0400}), 1), 4);
    // 0x0400 >> 5 is 32, hence green is 32/63. The comparison is exact, so the expected value is
    // divided in double and then narrowed to float.
    EXPECT_EQ(g, (std::vector<float>{0, static_cast<float>(32 / 63.0), 0, 1}));
    const auto clear = samplesOf<float>(run(Rgb5bToRgb32fKernel(model5b(DMA::OrderRGBA, DMA::BitFields555)),
                                            bytesOf<std::uint16_t>({0x7FFF}), 1), 4);
    // The colours stay at 1 although alpha is 0: they are not multiplied by alpha.
    EXPECT_EQ(clear, (std::vector<float>{1, 1, 1, 0}));
    // Unknown bit fields give defined opaque black.
    const auto unknown = samplesOf<std::uint16_t>(run(Rgb5bToRgb16fKernel(model5b(DMA::OrderRGBA, DMA::BitFields(3))),
                                                      bytesOf<std::uint16_t>({0xFFFF}), 1), 4);
    EXPECT_EQ(unknown, (std::vector<std::uint16_t>{0, 0, 0, 0x3C00}));

    const Rgb5bToRgb16fKernel half(model5b(DMA::OrderBGRA, DMA::BitFields555));
    EXPECT_TRUE(half.outputModel() == RgbModel16f());
    // The kernel was built for BGRA but the pixel is typed as order 1. For single pixels the
    // pixel's own type decides, so the low field is red and the first sample is 1.0; going by the
    // model would make it 0.
    ImagePixel p = pixelOf(DMA::PixelRgb5bOrder1, in);  // the pixel says order 1
    half.convertPixel(p);
    EXPECT_EQ(p.pixelType, DMA::PixelRgba16fOrder1);
    EXPECT_EQ(ColorTest::valueOf<std::uint16_t>(p, 0), 0x3C00);
}

TEST(PackedRgbKernelsTest, Rgb5bToGray)
{
    const Rgb5bToGrayKernel kernel(model5b(DMA::OrderRGBA, DMA::BitFields555));
    EXPECT_TRUE(kernel.isValid());
    // Full red alone gives 76, while white and black reach the ends of the range. Neither 0x001F
    // nor 0x7FFF has the alpha bit set, so alpha does not darken the result.
    EXPECT_EQ(samplesOf<unsigned char>(run(kernel, bytesOf<std::uint16_t>({0x001F, 0x7FFF, 0x0000}), 3), 3),
              (Row{76, 255, 0}));
    EXPECT_EQ(run(Rgb5bToGrayKernel(model5b(DMA::OrderRGBA, DMA::BitFields(0))), bytesOf<std::uint16_t>({0x7FFF}), 1)[0],
              0);
    // A model of another packed format is accepted by the constructor and reported through
    // isValid(), without an exception.
    EXPECT_FALSE(Rgb5bToGrayKernel(RgbModel10()).isValid());
    // In order 2 the bits 10-14 are red, so the result is 76 again, although this kernel was built
    // for order 1, where they would be blue.
    ImagePixel p = pixelOf(DMA::PixelRgb5bOrder2, bytesOf<std::uint16_t>({0x7C00}));
    kernel.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelGray8, {76}));
}

TEST(PackedRgbKernelsTest, SwabRgb5b)
{
    const SwabRgb5bKernel kernel(model5b(DMA::OrderRGBA, DMA::BitFields555));
    // Only the channel order changes; the bit layout has to be carried over, or the next kernel
    // would read the fields wrongly.
    EXPECT_EQ(kernel.outputModel().channelOrder(), DMA::OrderBGRA);
    EXPECT_EQ(kernel.outputModel().bitFields(), DMA::BitFields555);
    // The low field 31 moves up to bits 10-14 (0x7C00) and the alpha bit stays in place: 0x7C00 |
    // 0x8000 = 0xFC00.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(kernel, bytesOf<std::uint16_t>({0x801F}), 1), 1)[0], 0xFC00);
    ImagePixel p = pixelOf(DMA::PixelRgb5bOrder1, bytesOf<std::uint16_t>({0x801F}));
    kernel.convertPixel(p);
    // The pixel type has to change along with the bits, since later conversions take the order
    // from it.
    EXPECT_EQ(p, pixelOf(DMA::PixelRgb5bOrder2, bytesOf<std::uint16_t>({0xFC00})));

    // Swapping twice gives every pixel back, for both layouts; 5-6-5 keeps its green.
    for (DMA::BitFields fields : {DMA::BitFields555, DMA::BitFields565}) {
        // All 16-bit values are used, so a bit lost or moved wrongly in any pixel breaks the final
        // comparison.
        std::vector<std::uint16_t> all(65536);
        for (int i = 0; i < 65536; ++i)
            all[i] = static_cast<std::uint16_t>(i);
        Row row = bytesOf(all);
        const SwabRgb5bKernel there(model5b(DMA::OrderRGBA, fields));
        // Built from the first kernel's output model, so it starts from the exchanged order, as a
        // chain of conversions would.
        const SwabRgb5bKernel back(there.outputModel());
        // Source and destination are the same row, so the kernel must read a pixel completely
        // before writing it back.
        there.convertRow(row.data(), row.data(), 65536);
        EXPECT_EQ(samplesOf<std::uint16_t>(row, 1)[0], 0);
        back.convertRow(row.data(), row.data(), 65536);
        EXPECT_EQ(samplesOf<std::uint16_t>(row, 65536), all) << fields;
    }
    // Red 31 moves from the low five bits to bits 11-15 (0xF800), and the six green bits 0x07E0
    // stay where they are: together 0xFFE0.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(SwabRgb5bKernel(model5b(DMA::OrderRGBA, DMA::BitFields565)),
                                           bytesOf<std::uint16_t>({0x07FF}), 1), 1)[0], 0xFFE0);
    // Unknown bit fields pass through unchanged.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(SwabRgb5bKernel(model5b(DMA::OrderRGBA, DMA::BitFields(9))),
                                           bytesOf<std::uint16_t>({0x1234}), 1), 1)[0], 0x1234);
}

TEST(PackedRgbKernelsTest, Rgb10Conversions)
{
    const Rgb10ToRgb8Kernel toRgb8{RgbModel10()};
    EXPECT_TRUE(toRgb8.outputModel() == RgbModel(RMA::RgbaChannels, DMA::OrderRGBA));
    // The low ten bits are red and the top two are alpha, so 0xC00003FF is opaque full red.
    EXPECT_EQ(samplesOf<unsigned char>(run(toRgb8, rgba(0xC00003FF), 1), 4), (Row{255, 0, 0, 255}));
    // The 2-bit alpha: 3, 2, 1, 0 give 255, 170, 85, 0.
    const Row alphas = run(toRgb8, bytesOf<std::uint32_t>({0xC0000000, 0x80000000, 0x40000000, 0}), 4);
    // Bytes 3, 7, 11 and 15 are the alpha bytes of the four output pixels.
    EXPECT_EQ((Row{alphas[3], alphas[7], alphas[11], alphas[15]}), (Row{255, 170, 85, 0}));
    // An order-2 pixel has red in bits 20-29; an input without alpha gives opaque pixels.
    const Rgb10ToRgb8Kernel order2(RgbModel10(RMA::RgbChannels, DMA::OrderBGRA));
    // The low field is blue in this order, hence the third byte. The two top bits are 0, yet the
    // pixel is opaque because the model declares no alpha.
    EXPECT_EQ(samplesOf<unsigned char>(run(order2, rgba(0x000003FF), 1), 4), (Row{0, 0, 255, 255}));

    const Rgb10ToGrayKernel toGray{RgbModel10()};
    // The first pixel is white with alpha bits 0 and still gives 255: gray ignores alpha.
    EXPECT_EQ(samplesOf<unsigned char>(run(toGray, bytesOf<std::uint32_t>({0x3FFFFFFF, 0x000003FF, 0}), 3), 3),
              (Row{255, 76, 0}));

    // 0x400FFC00 has bits 10-19 set, which is full green, and alpha 1 of 3, which becomes the half
    // float nearest to 1/3.
    const Rgb10ToRgb16fKernel toHalf{RgbModel10()};
    EXPECT_EQ(samplesOf<std::uint16_t>(run(toHalf, rgba(0x400FFC00), 1), 4),
              (std::vector<std::uint16_t>{0, 0x3C00, 0, ColorMath::halfBits(static_cast<float>(1 / 3.0))}));
    const Rgb10ToRgb32fKernel toFloat(RgbModel10(RMA::RgbChannels, DMA::OrderRGBA));
    EXPECT_EQ(samplesOf<float>(run(toFloat, rgba(0x000003FF), 1), 4), (std::vector<float>{1, 0, 0, 1}));

    ImagePixel p = pixelOf(DMA::PixelRgb10Order1, rgba(0xC00003FF));
    toGray.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelGray8, {76}));
    // The pixel's type again overrides the kernel's model: in order 2 the low field is blue. The
    // result is still written as RGBA, so blue is the third byte.
    ImagePixel q = pixelOf(DMA::PixelRgb10Order2, rgba(0xC00003FF));
    toRgb8.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelRgba8Order1, {0, 0, 255, 255}));

    const SwabRgb10Kernel swab{RgbModel10()};
    EXPECT_TRUE(swab.outputModel() == RgbModel10(RMA::RgbaChannels, DMA::OrderBGRA));
    // The low and middle fields are both 0x1FF, the high field is 0 and alpha is 2. Exchanging low
    // and high gives 0x80000000 | 0x1FF00000 | 0x0007FC00 = 0x9FF7FC00.
    EXPECT_EQ(samplesOf<std::uint32_t>(run(swab, rgba(0x8007FDFF), 1), 1)[0], 0x9FF7FC00u);
    // The number of used bits must survive the exchange, so a 30-bit model does not turn into a
    // 32-bit one.
    EXPECT_EQ(SwabRgb10Kernel(RgbModel10(30)).outputModel().bitsUsedPerPixel(), 30);
}

TEST(PackedRgbKernelsTest, GrayAndBitonalIntoPackedModels)
{
    const ConvertToRgb10Kernel fromGray(RgbGrayModel(), DMA::Gray);
    EXPECT_TRUE(fromGray.outputModel() == RgbModel10(32));
    // Gray 128 scales to ten bits with truncation: 128 * 1023 / 255 = 513.5 gives 513, repeated in
    // all three colour fields. Alpha is full, so gray 0 becomes 0xC0000000 and not 0.
    const std::uint32_t c513 = 513;
    EXPECT_EQ(samplesOf<std::uint32_t>(run(fromGray, Row{128, 255, 0}, 3), 3),
              (std::vector<std::uint32_t>{0xC0000000u | c513 << 20 | c513 << 10 | c513, 0xFFFFFFFFu, 0xC0000000u}));
    ImagePixel g = pixelOf(DMA::PixelGray8, {128});
    fromGray.convertPixel(g);
    EXPECT_EQ(g, pixelOf(DMA::PixelRgb10Order1, rgba(0xC0000000u | c513 << 20 | c513 << 10 | c513)));

    BitonalModel bitonal;
    bitonal.setTransparent(0);
    const ConvertToRgb10Kernel tenFromBits(bitonal, DMA::Bitonal);
    const ConvertToRgb5bKernel fiveFromBits(bitonal, DMA::Bitonal);
    EXPECT_TRUE(fiveFromBits.outputModel() == RgbModel5b(RMA::RgbaChannels, DMA::OrderBGRA, DMA::BitFields555));
    // 0x80 holds two pixels, read from the highest bit down: 1, then 0. Bit 1 becomes opaque
    // white; bit 0, made transparent above, becomes 0 in every field.
    EXPECT_EQ(samplesOf<std::uint32_t>(run(tenFromBits, Row{0x80}, 2), 2), (std::vector<std::uint32_t>{0xFFFFFFFF, 0}));
    EXPECT_EQ(samplesOf<std::uint16_t>(run(fiveFromBits, Row{0x80}, 2), 2), (std::vector<std::uint16_t>{0xFFFF, 0}));

    bitonal.setOpaque(0);
    bitonal.setTransparent(1);
    // With the roles exchanged, colour and alpha prove independent: white without the alpha bit is
    // 0x7FFF, black with it is 0x8000. A new kernel is built for the changed model.
    EXPECT_EQ(samplesOf<std::uint16_t>(run(ConvertToRgb5bKernel(bitonal, DMA::Bitonal), Row{0x80}, 2), 2),
              (std::vector<std::uint16_t>{0x7FFF, 0x8000}));
    bitonal.setAlpha(1, 128);  // between the fixed points: the nearest of the four steps
    // 128 * 3 / 255 is 1.5 and a little more, so alpha rounds to 2 and the top bits are 10:
    // 0xBFFFFFFF. Truncation would give 1 and 0x7FFFFFFF.
    EXPECT_EQ(samplesOf<std::uint32_t>(run(ConvertToRgb10Kernel(bitonal, DMA::Bitonal), Row{0x80}, 1), 1)[0],
              0xBFFFFFFFu);
    EXPECT_EQ(alphaTo2Bits(0), 0u);
    EXPECT_EQ(alphaTo2Bits(255), 3u);
    // 85 is exactly one third of 255, so it maps to step 1 without rounding.
    EXPECT_EQ(alphaTo2Bits(85), 1u);

    ImagePixel b = pixelOf(DMA::PixelBitonal, {1});
    fiveFromBits.convertPixel(b);
    // The single pixel matches the row result for bit 1, and its type is order 2 because this
    // kernel's output model is BGRA.
    EXPECT_EQ(b, pixelOf(DMA::PixelRgb5bOrder2, bytesOf<std::uint16_t>({0xFFFF})));
    // The two kernels accept different sources: gray works for the 10-bit target above but not for
    // the 5-bit one, and the 10-bit kernel refuses an RGB source. Both report it through
    // isValid().
    EXPECT_FALSE(ConvertToRgb5bKernel(RgbGrayModel(), DMA::Gray).isValid());
    EXPECT_FALSE(ConvertToRgb10Kernel(RgbModel(), DMA::Rgb).isValid());
}
