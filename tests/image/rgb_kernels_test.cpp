// Row and pixel kernels of the 8-bit family: RGB, gray, bitonal and palette
// conversions, and 8-bit RGB to half and float.
#include <gtest/gtest.h>

#include <memory>

#include "image/color/color_math.h"
#include "image/color/rgb_kernels.h"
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

// Checks the 8-bit conversions among RGB, gray, bitonal and palette images, and from 8-bit RGB to
// half and float. Kernels with the source in their name, such as ConvertGrayToKernel, take the
// destination type as second argument; those named for the destination, such as
// ConvertToGrayKernel, take the source type there. Transparency is fixed by the input model and
// shows up in the output model, while colors are checked through rows and single pixels. Rows are
// raw bytes read by the model's layout, whereas a pixel carries its own type and is skipped when
// that type does not fit the kernel.
TEST(RgbKernelsTest, RgbToGrayWeightsAndRounding)
{
    const RgbToGrayKernel kernel;
    EXPECT_EQ(kernel.outputModel().dataModelType(), DMA::Gray);
    // The fourth byte of each pixel varies, for example 9 beside pure red and 200 beside black, to
    // show that alpha has no influence on the gray level.
    const Row in = {255, 0, 0, 9, 255, 255, 255, 0, 0, 0, 0, 200, 0, 255, 0, 1, 0, 0, 255, 1, 1, 2, 3, 4};
    const Row out = run(kernel, in, 6);
    // 0.299 x 255 + 0.5 = 76.745; green 150.185; blue 29.57; (1, 2, 3): 2.313
    EXPECT_EQ(samplesOf<unsigned char>(out, 6), (std::vector<unsigned char>{76, 255, 0, 150, 29, 2}));

    ImagePixel p = pixelOf(DMA::PixelRgba8Order1, {255, 0, 0, 7});
    kernel.convertPixel(p);
    EXPECT_EQ(p.pixelType, DMA::PixelGray8);
    EXPECT_EQ(p.value[0], 76);
    EXPECT_EQ(p.value[1], 0);
    ImagePixel other = pixelOf(DMA::PixelRgba8Order2, {255, 0, 0, 7});
    kernel.convertPixel(other);
    EXPECT_EQ(other, pixelOf(DMA::PixelRgba8Order2, {255, 0, 0, 7}));  // not its source type
}

// The same four bytes are read under both orders: the 255 in the third byte is red in order 2,
// giving 76, and blue in order 1, giving 29.
TEST(RgbKernelsTest, ToGrayReadsRedWhereTheInputOrderPutsIt)
{
    const ConvertToGrayKernel order2(RgbModel(RMA::RgbaChannels, DMA::OrderBGRA), DMA::Rgb);
    const ConvertToGrayKernel order1(RgbModel(), DMA::Rgb);
    const Row in = {0, 0, 255, 0};
    EXPECT_EQ(run(order2, in, 1)[0], 76);
    EXPECT_EQ(run(order1, in, 1)[0], 29);
    ImagePixel p = pixelOf(DMA::PixelRgba8Order2, in);
    order2.convertPixel(p);
    EXPECT_EQ(p.pixelType, DMA::PixelGray8);
    EXPECT_EQ(p.value[0], 76);
}

// The swap moves bytes 0 and 2 and leaves green and alpha in place, so one routine serves both
// directions. The output model reports the opposite order but keeps the channel count.
TEST(RgbKernelsTest, SwabRgb32ExchangesRedAndBlueInEitherDirection)
{
    for (DMA::ChannelOrder order : {DMA::OrderRGBA, DMA::OrderBGRA}) {
        const SwabRgb32Kernel kernel(RgbModel(RMA::RgbChannels, order));
        EXPECT_EQ(kernel.outputModel().channelOrder(), otherChannelOrder(order));
        EXPECT_EQ(kernel.outputModel().bitsUsedPerPixel(), 24);
        Row row = {10, 20, 30, 40, 1, 2, 3, 4};
        // Source and destination are the same buffer, so the kernel must read both red and blue of
        // a pixel before it writes either.
        kernel.convertRow(row.data(), row.data(), 2);  // in place
        EXPECT_EQ(row, (Row{30, 20, 10, 40, 3, 2, 1, 4}));

        const auto inputType = order == DMA::OrderBGRA ? DMA::PixelRgba8Order2 : DMA::PixelRgba8Order1;
        ImagePixel p = pixelOf(inputType, {10, 20, 30, 40});
        kernel.convertPixel(p);
        EXPECT_EQ(p, pixelOf(kernel.outputModel().pixelType(), {30, 20, 10, 40}));
        // A pixel already in the output order must not be swapped back; a swap would put 30 in the
        // first byte.
        ImagePixel untouched = pixelOf(kernel.outputModel().pixelType(), {10, 20, 30, 40});
        kernel.convertPixel(untouched);
        EXPECT_EQ(untouched.value[0], 10);
    }
    EXPECT_EQ(SwabRgb32Kernel(RgbModel()).outputModel().bitsUsedPerPixel(), 32);
}

// Each byte becomes value / 255, alpha included: 255 gives 1.0, 51 gives 0.2.
TEST(RgbKernelsTest, Rgb8ToHalfAndFloat)
{
    const Rgb8ToRgb16fKernel half(RgbModel(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_TRUE(half.outputModel() == RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA));
    // The row is converted byte by byte with no reordering, so the samples come out at the same
    // positions for the order-2 half kernel and the order-1 float kernel.
    const Row in = {255, 0, 51, 128};
    const auto h = samplesOf<std::uint16_t>(run(half, in, 1), 4);
    EXPECT_EQ(h[0], 0x3C00);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[2], ColorMath::halfBits(0.2f));
    EXPECT_EQ(h[3], ColorMath::halfBits(static_cast<float>(128 / 255.0)));

    const Rgb8ToRgb32fKernel flt{RgbModel()};
    EXPECT_TRUE(flt.outputModel() == RgbModel32f(RMA::RgbaChannels, DMA::OrderRGBA));
    const auto f = samplesOf<float>(run(flt, in, 1), 4);
    EXPECT_EQ(f, (std::vector<float>{1.0f, 0.0f, 0.2f, static_cast<float>(128 / 255.0)}));

    // A pixel (order-1 bytes) comes out in the output's order and type.
    ImagePixel p = pixelOf(DMA::PixelRgba8Order1, {255, 0, 0, 255});
    // Unlike a row, a pixel is reordered: its red starts in byte 0 and must end in channel 2,
    // because the half kernel's output is order 2.
    half.convertPixel(p);
    EXPECT_EQ(p.pixelType, DMA::PixelRgba16fOrder2);
    EXPECT_EQ(ColorTest::valueOf<std::uint16_t>(p, 0), 0);
    EXPECT_EQ(ColorTest::valueOf<std::uint16_t>(p, 2), 0x3C00);
    ImagePixel q = pixelOf(DMA::PixelRgba8Order1, {0, 0, 255, 51});
    flt.convertPixel(q);
    EXPECT_EQ(q.pixelType, DMA::PixelRgba32fOrder1);
    EXPECT_EQ(ColorTest::valueOf<float>(q, 2), 1.0f);
    EXPECT_EQ(ColorTest::valueOf<float>(q, 3), 0.2f);

    // An RGB-family input model with an order outside 1 and 2 is refused.
    const RgbColor c[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The exact message text is compared, so rewording the model's error breaks these checks.
    const auto caught = ColorTest::catchModel([&] { Rgb8ToRgb16fKernel k(RgbPaletteModel(2, DMA::ChannelOrder(3), c)); });
    EXPECT_EQ(caught.message, "RgbModel::constructor invalid channel order");
    EXPECT_EQ(ColorTest::catchModel([&] { Rgb8ToRgb32fKernel k(RgbPaletteModel(2, DMA::ChannelOrder(0), c)); }).message,
              "RgbModel::constructor invalid channel order");
}

// One level with an alpha below 255 is enough to turn the output from 24 to 32 bits.
TEST(RgbKernelsTest, GrayToRgbFollowsTheAlphaTable)
{
    RgbGrayModel gray;
    // This kernel is built and checked before the alpha table changes, because it covers the fully
    // opaque case.
    const ConvertGrayToKernel opaque(gray, DMA::Rgb);
    EXPECT_EQ(opaque.outputModel().bitsUsedPerPixel(), 24);
    gray.setTransparent(0);
    gray.setAlpha(7, 0);
    const ConvertGrayToKernel toRgb(gray, DMA::Rgb);
    EXPECT_TRUE(toRgb.outputModel() == RgbModel(32));
    // Levels 0 and 7 were made transparent and get alpha 0; 200 keeps the default 255. Three
    // pixels fill 12 bytes, and the four 0xCD bytes that end the 16-byte result are padding the
    // kernel must not touch.
    EXPECT_EQ(run(toRgb, Row{0, 7, 200}, 3), (Row{0, 0, 0, 0, 7, 7, 7, 0, 200, 200, 200, 255, 0xCD, 0xCD, 0xCD, 0xCD}));

    const ConvertToRgbKernel viaRgb(gray, DMA::Gray, DMA::OrderRGBA);
    EXPECT_TRUE(viaRgb.outputModel() == RgbModel());
    EXPECT_EQ(samplesOf<unsigned char>(run(viaRgb, Row{7, 9}, 2), 8), (Row{7, 7, 7, 0, 9, 9, 9, 255}));

    ImagePixel p = pixelOf(DMA::PixelGray8, {7});
    toRgb.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order1, {7, 7, 7, 0}));
    ImagePixel q = pixelOf(DMA::PixelGray8, {9});
    viaRgb.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelRgba8Order1, {9, 9, 9, 255}));
}

// A level of 128 or more sets the bit. Pixels are packed from the highest bit down: the first
// eight give 01010101, which is 0x55, and the remaining five give 10111 followed by three zero
// bits, which is 0xB8.
TEST(RgbKernelsTest, GrayToBitsThresholdAndPacking)
{
    RgbGrayModel gray;
    gray.setAlpha(0, 10);
    gray.setAlpha(255, 20);
    const GrayToBitonalKernel kernel(gray);
    const ConvertGrayToKernel viaGray(gray, DMA::Bitonal);
    for (const auto* model : {&kernel.outputModel(), &viaGray.outputModel()}) {
        // The cast to a reference throws if the output is not a bitonal model, so it checks the
        // type as well. Black and white take the alphas of gray levels 0 and 255.
        const auto& bitonal = dynamic_cast<const BitonalModel&>(*model);
        EXPECT_EQ(bitonal.alpha(0), 10);
        EXPECT_EQ(bitonal.alpha(1), 20);
    }
    // 13 pixels: two bytes, the second holds pixels 8 to 12 in bits 7 to 3.
    const Row in = {127, 128, 0, 255, 127, 200, 1, 129, 128, 0, 128, 128, 255};
    const Row expected = {0x55, 0xB8};
    EXPECT_EQ(samplesOf<unsigned char>(run(kernel, in, 13), 2), expected);
    EXPECT_EQ(samplesOf<unsigned char>(run(viaGray, in, 13), 2), expected);
    // Two bytes of pixels sit in an eight-byte row, which is why the other checks read only the
    // first two.
    EXPECT_EQ(run(kernel, in, 13).size(), 8u);

    // A single bitonal pixel holds 0 or 1 as a whole byte, not a bit in the top position as in a
    // packed row.
    for (auto [g, bit] : {std::pair{127, 0}, std::pair{128, 1}}) {
        ImagePixel p = pixelOf(DMA::PixelGray8, {static_cast<unsigned char>(g)});
        kernel.convertPixel(p);
        EXPECT_EQ(p, pixelOf(DMA::PixelBitonal, {static_cast<unsigned char>(bit)}));
        ImagePixel q = pixelOf(DMA::PixelGray8, {static_cast<unsigned char>(g)});
        viaGray.convertPixel(q);
        EXPECT_EQ(q, p);
    }
}

// The palette is a gray ramp in which entry i has the color i, i, i, so row bytes can be copied
// unchanged. This kernel carries the gray alpha table into the entries: level 3 keeps its alpha
// 33.
TEST(RgbKernelsTest, GrayToPaletteKeepsLevelsAsIndexes)
{
    RgbGrayModel gray;
    gray.setAlpha(3, 33);
    const ConvertGrayToKernel kernel(gray, DMA::Palette);
    const auto& palette = dynamic_cast<const RgbPaletteModel&>(kernel.outputModel());
    // An assertion that ends the test is needed here, since the next steps read 256 entries.
    ASSERT_EQ(palette.numEntries(), 256);
    RgbColor e[256];
    palette.getEntries(0, 256, e);
    EXPECT_EQ(e[3], (RgbColor{3, 3, 3, 33}));
    EXPECT_EQ(e[200], (RgbColor{200, 200, 200, 255}));
    EXPECT_EQ(samplesOf<unsigned char>(run(kernel, Row{3, 200, 0}, 3), 3), (Row{3, 200, 0}));
    ImagePixel p = pixelOf(DMA::PixelGray8, {3});
    kernel.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelPalette, {3}));
    EXPECT_FALSE(ConvertGrayToKernel(gray, DMA::Rgb16f).isValid());
}

// A bitonal model without entries converts to black and white, with the alpha of each bit value;
// when it has entries, their colors are used instead.
TEST(RgbKernelsTest, BitonalToRgbUsesEntriesOrBlackAndWhite)
{
    BitonalModel plain;
    // Black becomes fully transparent, so the output needs 32 bits and a black pixel is the word 0
    // rather than 0xFF000000.
    plain.setAlpha(0, 0);
    const ConvertBitonalToKernel bw(plain, DMA::Rgb);
    EXPECT_TRUE(bw.outputModel() == RgbModel(32));
    // All-zero, all-one and mixed bytes, and a partial last byte (10 pixels).
    const Row in = {0x00, 0xFF, 0x80};
    // 0xA0 is 10100000 and supplies eight pixels; only the top two bits of 0xC0 supply the last
    // two, both white.
    const Row out = run(bw, Row{0xA0, 0xC0}, 10);
    const auto words = samplesOf<std::uint32_t>(out, 10);
    const std::uint32_t white = 0xFFFFFFFF, black = 0x00000000;
    EXPECT_EQ(words, (std::vector<std::uint32_t>{white, black, white, black, black, black, black, black, white, white}));
    // Seventeen pixels take two whole bytes and one bit: eight black from 0x00, eight white from
    // 0xFF, and the top bit of 0x80.
    const auto solid = samplesOf<std::uint32_t>(run(bw, in, 17), 17);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(solid[i], black);
        EXPECT_EQ(solid[8 + i], white);
    }
    EXPECT_EQ(solid[16], white);

    // Without entries and with the default alpha: opaque black and white.
    EXPECT_EQ(samplesOf<std::uint32_t>(run(ConvertBitonalToKernel(BitonalModel(), DMA::Rgb), Row{0x40}, 2), 2),
              (std::vector<std::uint32_t>{0xFF000000, 0xFFFFFFFF}));

    const RgbColor two[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    const ConvertBitonalToKernel colored(BitonalModel(2, two), DMA::Rgb);
    EXPECT_EQ(samplesOf<unsigned char>(run(colored, Row{0x40}, 2), 8), (Row{255, 0, 0, 255, 0, 0, 255, 255}));
    ImagePixel p = pixelOf(DMA::PixelBitonal, {1});
    colored.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order1, {0, 0, 255, 255}));

    // ConvertToRgb reads the bitonal alpha, never the entries.
    BitonalModel withEntries(2, two);
    // The same two-color model now goes through the other converter: the clear bit gives black and
    // the set bit white with alpha 90, not red and blue.
    withEntries.setAlpha(1, 90);
    const ConvertToRgbKernel toRgb(withEntries, DMA::Bitonal, DMA::OrderRGBA);
    EXPECT_EQ(samplesOf<unsigned char>(run(toRgb, Row{0x40}, 2), 8), (Row{0, 0, 0, 255, 255, 255, 255, 90}));
}

// The two bitonal alphas land on gray levels 0 and 255, the only levels this conversion produces;
// others, such as level 1, stay at 255.
TEST(RgbKernelsTest, BitonalToGrayAndPalette)
{
    BitonalModel bitonal;
    bitonal.setAlpha(0, 5);
    bitonal.setAlpha(1, 6);
    const ConvertBitonalToKernel toGray(bitonal, DMA::Gray);
    const auto& gray = dynamic_cast<const RgbGrayModel&>(toGray.outputModel());
    EXPECT_EQ(gray.alpha(0), 5);
    EXPECT_EQ(gray.alpha(255), 6);
    EXPECT_EQ(gray.alpha(1), 255);
    // 0x81 has only its first and last bits set, so a reversed bit order would not show here; the
    // palette rows made from 0x60 below do show it.
    EXPECT_EQ(samplesOf<unsigned char>(run(toGray, Row{0x81}, 8), 8), (Row{255, 0, 0, 0, 0, 0, 0, 255}));

    // A set bit is white: 255 in rows and in single pixels, by both converters.
    const ConvertToGrayKernel toGray2(bitonal, DMA::Bitonal);
    EXPECT_EQ(samplesOf<unsigned char>(run(toGray2, Row{0x81}, 8), 8), (Row{255, 0, 0, 0, 0, 0, 0, 255}));
    ImagePixel set1 = pixelOf(DMA::PixelBitonal, {1}), set2 = set1;
    toGray.convertPixel(set1);
    toGray2.convertPixel(set2);
    EXPECT_EQ(set1, pixelOf(DMA::PixelGray8, {255}));
    EXPECT_EQ(set2, pixelOf(DMA::PixelGray8, {255}));

    // Without entries, the palette is built as black then white with the bitonal alphas 5 and 6.
    // Each bit is unpacked into a one-byte index, so 0x60 gives 0, 1, 1.
    const ConvertBitonalToKernel toPalette(bitonal, DMA::Palette);
    const auto& palette = dynamic_cast<const RgbPaletteModel&>(toPalette.outputModel());
    ASSERT_EQ(palette.numEntries(), 2);
    RgbColor e[2];
    palette.getEntries(0, 2, e);
    EXPECT_EQ(e[0], (RgbColor{0, 0, 0, 5}));
    EXPECT_EQ(e[1], (RgbColor{255, 255, 255, 6}));
    EXPECT_EQ(samplesOf<unsigned char>(run(toPalette, Row{0x60}, 3), 3), (Row{0, 1, 1}));

    const ConvertToPaletteKernel viaPalette(bitonal, DMA::Bitonal);
    EXPECT_TRUE(viaPalette.outputModel() == palette);
    EXPECT_EQ(samplesOf<unsigned char>(run(viaPalette, Row{0x60}, 3), 3), (Row{0, 1, 1}));
    ImagePixel p = pixelOf(DMA::PixelBitonal, {1});
    viaPalette.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelPalette, {1}));

    const ConvertBitonalToKernel unsupported(bitonal, DMA::Rgb16i);
    EXPECT_FALSE(unsupported.isValid());
    ImagePixel untouched = pixelOf(DMA::PixelBitonal, {1});
    // Calling an invalid kernel on a pixel of its source type must leave the pixel's type as it
    // was.
    unsupported.convertPixel(untouched);
    EXPECT_EQ(untouched.pixelType, DMA::PixelBitonal);
}

// Each index is replaced by its entry. A single entry with alpha below 255 makes the RGB output 32
// bits, and a fully opaque palette keeps it at 24.
TEST(RgbKernelsTest, PaletteToRgbAndGray)
{
    const RgbColor entries[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}};
    const RgbPaletteModel palette(3, entries);

    const ConvertPaletteToKernel toRgb(palette, DMA::Rgb);
    EXPECT_TRUE(toRgb.outputModel() == RgbModel(32));  // an entry is translucent
    // Index 7 lies past the entries: it reads opaque black.
    EXPECT_EQ(samplesOf<unsigned char>(run(toRgb, Row{2, 1, 7}, 3), 12),
              (Row{0, 0, 255, 255, 0, 255, 0, 128, 0, 0, 0, 255}));
    const RgbColor opaque[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    EXPECT_EQ(ConvertPaletteToKernel(RgbPaletteModel(2, opaque), DMA::Rgb).outputModel().bitsUsedPerPixel(), 24);

    const ConvertPaletteToKernel toGray(palette, DMA::Gray);
    // Red, green and blue weigh 76, 150 and 29. Index 9 is past the three entries and reads as
    // black, so it gives 0.
    EXPECT_EQ(samplesOf<unsigned char>(run(toGray, Row{0, 1, 2, 9}, 4), 4), (Row{76, 150, 29, 0}));
    const auto& gray = dynamic_cast<const RgbGrayModel&>(toGray.outputModel());
    // Entry 1 is green with alpha 128 and maps to level 150, so that level takes over the 128.
    EXPECT_EQ(gray.alpha(150), 128);
    EXPECT_EQ(gray.alpha(76), 255);

    const ConvertToGrayKernel viaGray(palette, DMA::Palette);
    EXPECT_EQ(samplesOf<unsigned char>(run(viaGray, Row{0, 1, 2, 9}, 4), 4), (Row{76, 150, 29, 0}));

    ImagePixel p = pixelOf(DMA::PixelPalette, {1});
    toRgb.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order1, {0, 255, 0, 128}));
    ImagePixel q = pixelOf(DMA::PixelPalette, {1});
    toGray.convertPixel(q);
    EXPECT_EQ(q, pixelOf(DMA::PixelGray8, {150}));
}

// Entries 0 and 1 both map to gray level 10, which has room for one alpha. Entries are applied in
// rising index order, so the 200 replaces the 0. Level 0 comes from no entry and keeps 255.
TEST(RgbKernelsTest, PaletteGrayAlphaLaterEntryWins)
{
    const RgbColor entries[3] = {{10, 10, 10, 0}, {10, 10, 10, 200}, {90, 90, 90, 255}};
    const RgbPaletteModel palette(3, entries);
    const ConvertPaletteToKernel toGray(palette, DMA::Gray);
    const ConvertToGrayKernel viaGray(palette, DMA::Palette);
    for (const DataModel* out : {&toGray.outputModel(), &viaGray.outputModel()}) {
        const auto& gray = dynamic_cast<const RgbGrayModel&>(*out);
        EXPECT_EQ(gray.alpha(10), 200);
        EXPECT_EQ(gray.alpha(90), 255);
        EXPECT_EQ(gray.alpha(0), 255);
    }
}

// The palette's own order must not affect the result: for both palette orders, the same entry
// gives the same bytes, arranged only by the order requested for the output.
TEST(RgbKernelsTest, PaletteToRgbTargetOrder)
{
    const RgbColor entries[2] = {{200, 100, 50, 255}, {1, 2, 3, 4}};
    for (DMA::ChannelOrder paletteOrder : {DMA::OrderRGBA, DMA::OrderBGRA}) {
        const RgbPaletteModel palette(2, paletteOrder, entries);
        const ConvertToRgbKernel order1(palette, DMA::Palette, DMA::OrderRGBA);
        EXPECT_EQ(order1.outputModel().channelOrder(), DMA::OrderRGBA);
        EXPECT_EQ(samplesOf<unsigned char>(run(order1, Row{0}, 1), 4), (Row{200, 100, 50, 255}));
        // An order-2 request gets order-2 bytes and the order-2 label.
        const ConvertToRgbKernel order2(palette, DMA::Palette, DMA::OrderBGRA);
        EXPECT_EQ(order2.outputModel().channelOrder(), DMA::OrderBGRA);
        EXPECT_EQ(order2.outputModel().pixelType(), DMA::PixelRgba8Order2);
        // Entry 0 has red 200, green 100 and blue 50; in order 2 blue comes first, giving 50, 100,
        // 200.
        EXPECT_EQ(samplesOf<unsigned char>(run(order2, Row{0}, 1), 4), (Row{50, 100, 200, 255}));
        ImagePixel p = pixelOf(DMA::PixelPalette, {0});
        order2.convertPixel(p);
        EXPECT_EQ(p, pixelOf(DMA::PixelRgba8Order2, {50, 100, 200, 255}));
    }
    const auto caught =
        ColorTest::catchModel([&] { ConvertToRgbKernel k(RgbGrayModel(), DMA::Gray, DMA::ChannelOrder(5)); });
    EXPECT_EQ(caught.message, "RgbModel::constructor invalid channel order");
}

// Indexes equal gray levels here too, but the palette is always opaque, unlike the one from
// ConvertGrayToKernel.
TEST(RgbKernelsTest, GrayToPaletteAndBack)
{
    RgbGrayModel gray;
    // Level 4 is made transparent only to show that the palette entry still reports 255.
    gray.setTransparent(4);
    const ConvertToPaletteKernel kernel(gray, DMA::Gray);
    const auto& palette = dynamic_cast<const RgbPaletteModel&>(kernel.outputModel());
    ASSERT_EQ(palette.numEntries(), 256);
    EXPECT_EQ(palette.bitsUsedPerPixel(), 8);
    EXPECT_EQ(palette.alpha(4), 255);  // the gray alpha table is not carried over
    RgbColor e;
    palette.getEntries(77, 1, &e);
    EXPECT_EQ(e, (RgbColor{77, 77, 77, 255}));
    EXPECT_EQ(samplesOf<unsigned char>(run(kernel, Row{4, 77}, 2), 2), (Row{4, 77}));
    ImagePixel p = pixelOf(DMA::PixelGray8, {77});
    kernel.convertPixel(p);
    EXPECT_EQ(p, pixelOf(DMA::PixelPalette, {77}));
    // A palette pixel is already in the target type, so its index stays 5.
    ImagePixel already = pixelOf(DMA::PixelPalette, {5});
    kernel.convertPixel(already);
    EXPECT_EQ(already, pixelOf(DMA::PixelPalette, {5}));
    // The second argument names the source type, and RGB is not a source this kernel accepts.
    EXPECT_FALSE(ConvertToPaletteKernel(gray, DMA::Rgb).isValid());
}
