// BitwiseCombine and BlendedCombine: output extent, the seven word operations, the
// blend arithmetic and the common model chosen for mixed inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "filters/combine.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace ImgoFilters;
using DMA = Imgo::DataModelAttributes;
using PaletteTest::pullAll;

namespace {

// Conversions between models need a session.
class CombineTest : public ::testing::Test {
    // The fixture is built anew for each test, so the session opens before a body runs and closes
    // after it. Filters made inside a body are gone by then.
    ImgoTest::ScopedSession session_;
};

// Fills each row with one repeated byte, padding included, which lets a test predict the whole
// row. The caller owns the result until a valid filter connects it.
ImgoTest::GeneratedRows* bitonalRows(int width, int height, unsigned char pattern)
{
    // The pattern is captured by value because the rows are generated later, when this function
    // has returned.
    return new ImgoTest::GeneratedRows(Imgo::BitonalModel(), Imgo::Size(width, height),
                                       [pattern](int, unsigned char* bytes, int n) { std::memset(bytes, pattern, size_t(n)); });
}

TEST_F(CombineTest, OutputIsTheIntersectionAndStopsAfterItsLastRow)
{
    for (int kind = 0; kind < 2; ++kind) {
        // Each input is larger in one direction, 100 wide against 60 high, so neither input alone
        // has the expected 80 x 50.
        auto* a = PaletteTest::grayRows(100, 50, [](int x, int) { return x; });
        auto* b = PaletteTest::grayRows(80, 60, [](int, int y) { return y; });
        std::unique_ptr<Imgo::ImageFilter> f;
        if (kind == 0)
            f = std::make_unique<BitwiseCombine>(a, b, BitwiseCombine::Or);
        else
            f = std::make_unique<BlendedCombine>(a, b, 200);
        ASSERT_TRUE(f->isValid());
        EXPECT_EQ(f->size(), Imgo::Size(80, 50));
        EXPECT_EQ(f->rowsRemaining(), 50);
        const auto rows = pullAll(*f);
        EXPECT_EQ(rows.size(), 50u);
        Imgo::DataBuffer row(f->bytesPerRow());
        // The marker shows whether the extra call writes anything. Once the rows are used up the
        // buffer must come back as it went in.
        std::memset(row.data(), 0x5A, size_t(row.numBytes()));
        f->getNextRow(row);
        for (int i = 0; i < row.numBytes(); ++i)
            ASSERT_EQ(row.data()[i], 0x5A) << "kind " << kind << " byte " << i;
        // The second input has 60 rows, but only 50 may be pulled from it, even after the extra
        // call. The filter is still alive here, so both pointers can be read.
        EXPECT_EQ(a->rowsDelivered, 50);
        EXPECT_EQ(b->rowsDelivered, 50);
        EXPECT_EQ(f->rowsRemaining(), 0);
    }
}

TEST_F(CombineTest, BitwiseMethodsOnWords)
{
    // The high halves, 1100 and 1001, hold all four pairs of bits: 1 with 1, 1 with 0, 0 with 0
    // and 0 with 1. The seven operations therefore give seven different bytes, for example 0xDF
    // for Or, 0x80 for And and 0x5F for Xor, and a mixed-up method can't pass.
    const unsigned char A = 0xC5, B = 0x9A;
    struct Case {
        BitwiseCombine::Method method;
        unsigned char expected;
    };
    // The casts are there because ~ works on int: ~(A | B) is -224, which a braced unsigned char
    // does not accept.
    const Case cases[] = {
        {BitwiseCombine::Or, A | B},          {BitwiseCombine::OrNot, static_cast<unsigned char>(A | ~B)},
        {BitwiseCombine::And, A & B},         {BitwiseCombine::AndNot, static_cast<unsigned char>(A & ~B)},
        {BitwiseCombine::Nor, static_cast<unsigned char>(~(A | B))}, {BitwiseCombine::Xor, A ^ B},
        {BitwiseCombine::Xnor, static_cast<unsigned char>(~(A ^ B))},
    };
    for (const Case& c : cases) {
        // 70 pixels take nine bytes with two bits left over in the last, so the row doesn't end on
        // a byte boundary.
        BitwiseCombine f(bitonalRows(70, 3, A), bitonalRows(70, 3, B), c.method);
        ASSERT_TRUE(f.isValid());
        // Padding bits are combined too: the whole padded row.
        for (const auto& row : pullAll(f))
            for (unsigned char byte : row)
                ASSERT_EQ(byte, c.expected) << "method " << c.method;
    }
}

TEST_F(CombineTest, MaskIntersectionEqualRowsAndUnknownMethod)
{
    // Two masks: left half and a middle band.
    auto mask = [](int from, int to) {
        return new ImgoTest::GeneratedRows(Imgo::BitonalModel(), Imgo::Size(40, 2), [from, to](int, unsigned char* b, int n) {
            std::memset(b, 0, size_t(n));
            for (int x = from; x < to; ++x)
                b[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        });
    };
    // The set ranges 0 to 19 and 12 to 29 share pixels 12 to 19. Pixel 12, for example, is bit
    // 0x80 >> 4 = 0x08 of byte 1.
    BitwiseCombine both(mask(0, 20), mask(12, 30), BitwiseCombine::And);
    for (const auto& row : pullAll(both))
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(PaletteTest::bit(row, x), x >= 12 && x < 20 ? 1 : 0) << x;

    BitwiseCombine same(PaletteTest::grayRows(13, 2, [](int x, int y) { return x * 17 + y; }),
                        PaletteTest::grayRows(13, 2, [](int x, int y) { return x * 17 + y; }), BitwiseCombine::Xnor);
    for (const auto& row : pullAll(same))
        for (unsigned char byte : row)
            ASSERT_EQ(byte, 0xFF);

    auto* a = PaletteTest::grayRows(8, 2, [](int, int) { return 1; });
    auto* b = PaletteTest::grayRows(8, 2, [](int, int) { return 2; });
    // The value 9 is none of the seven operations. The row is still consumed, one delivered and
    // one of two remaining, but the buffer keeps its 0x77.
    BitwiseCombine odd(a, b, static_cast<BitwiseCombine::Method>(9));
    Imgo::DataBuffer row(odd.bytesPerRow());
    std::memset(row.data(), 0x77, size_t(row.numBytes()));
    odd.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0x77);
    EXPECT_EQ(a->rowsDelivered, 1);
    EXPECT_EQ(odd.rowsRemaining(), 1);
}

TEST_F(CombineTest, BlendWeights)
{
    struct Case {
        unsigned char weight;
        int first;
        int second;
        int expected;
    };
    // The weight belongs to the first input and 255 minus the weight to the second. Each product
    // is cut down separately: for weight 128 on 128 and 128, 64.25 becomes 64 and 63.75 becomes
    // 63, which gives 127 and not 128.
    const Case cases[] = {{255, 200, 17, 200}, {0, 200, 17, 17}, {128, 128, 128, 127}, {255, 255, 0, 255},
                          {0, 0, 255, 255},    {255, 1, 254, 1}, {128, 255, 255, 255}};
    for (const Case& c : cases) {
        // Capturing by reference works here since the rows are pulled before this pass of the loop
        // ends.
        BlendedCombine gray(PaletteTest::grayRows(9, 1, [&](int, int) { return c.first; }),
                            PaletteTest::grayRows(9, 1, [&](int, int) { return c.second; }), c.weight);
        ASSERT_TRUE(gray.isValid());
        EXPECT_EQ(gray.dataModel().dataModelType(), DMA::Gray);
        EXPECT_EQ(pullAll(gray)[0][8], c.expected) << "weight " << int(c.weight);
    }
    // Exact reproduction for every value, and byte 3 left as the caller's buffer held it.
    for (int w : {0, 255}) {
        // The channels run differently, red up, green down and blue in steps of seven, so swapped
        // channels show. The fourth bytes, 9 here and 1 below, differ from the 0xEE put in the
        // buffer, so a copied one would show too.
        auto colour = [](int x, int y) {
            return Imgo::RgbColor{static_cast<unsigned char>(x), static_cast<unsigned char>(255 - x),
                                  static_cast<unsigned char>(x * 7 + y), 9};
        };
        auto other = [](int x, int) {
            return Imgo::RgbColor{static_cast<unsigned char>(x / 2), 3, static_cast<unsigned char>(x ^ 0x55), 1};
        };
        BlendedCombine f(PaletteTest::rgbaRows(256, 2, colour), PaletteTest::rgbaRows(256, 2, other),
                         static_cast<unsigned char>(w));
        Imgo::DataBuffer row(f.bytesPerRow());
        std::memset(row.data(), 0xEE, size_t(row.numBytes()));
        f.getNextRow(row);
        for (int x = 0; x < 256; ++x) {
            const Imgo::RgbColor e = w == 255 ? colour(x, 0) : other(x, 0);
            ASSERT_EQ(row.data()[4 * x], e.red) << x;
            ASSERT_EQ(row.data()[4 * x + 1], e.green) << x;
            ASSERT_EQ(row.data()[4 * x + 2], e.blue) << x;
            ASSERT_EQ(row.data()[4 * x + 3], 0xEE) << x;
        }
    }
    EXPECT_EQ(BlendedCombine::productTable()[128][128], 64);
    // Row 255 of the table is the identity, which is why weight 255 gives back the first input
    // exactly.
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(BlendedCombine::productTable()[255][b], b);
}

TEST_F(CombineTest, CommonModelOfMixedInputs)
{
    const Imgo::RgbColor entries[2] = {{200, 100, 0, 255}, {0, 0, 0, 255}};
    // All indices are 0, so the palette input shows the colour (200, 100, 0) throughout.
    auto* palette = new ImgoTest::GeneratedRows(Imgo::RgbPaletteModel(2, entries), Imgo::Size(5, 1),
                                                [](int, unsigned char* b, int n) { std::memset(b, 0, size_t(n)); });
    auto* rgba = PaletteTest::rgbaRows(5, 1, [](int, int) { return Imgo::RgbColor{0, 50, 255, 255}; });
    BlendedCombine f(palette, rgba, 128);
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.dataModel().dataModelType(), DMA::Rgb);
    EXPECT_EQ(f.bytesPerRow(), Imgo::DataModel::bytesPerRow(5, DMA::Bits32));
    const auto row = pullAll(f)[0];
    // The expected values come from the table itself, with 128 for the palette input and 255 - 128
    // = 127 for the other. Rounding is thus checked in the weight test and not again here.
    const auto& t = BlendedCombine::productTable();
    EXPECT_EQ(row[0], t[128][200] + t[127][0]);
    EXPECT_EQ(row[1], t[128][100] + t[127][50]);
    EXPECT_EQ(row[2], t[128][0] + t[127][255]);

    // Bitonal with gray blends in 8-bit gray; bitonal with a 16-bit gray has no common model.
    BlendedCombine grayish(bitonalRows(16, 1, 0xF0), PaletteTest::grayRows(16, 1, [](int, int) { return 100; }), 255);
    ASSERT_TRUE(grayish.isValid());
    EXPECT_EQ(grayish.dataModel().dataModelType(), DMA::Gray);
    const auto g = pullAll(grayish)[0];
    // The pattern 0xF0 sets pixels 0 to 3 and clears 4 to 7, which become 255 and 0 in gray. At
    // weight 255 the constant 100 adds nothing.
    EXPECT_EQ(g[0], 255);
    EXPECT_EQ(g[7], 0);

    auto* deep = new ImgoTest::GeneratedRows(Imgo::DataModel(DMA::UnsignedInteger, DMA::Bits16, 16), Imgo::Size(4, 1));
    auto* bits = bitonalRows(4, 1, 0);
    {
        // The inner scope ends the refused filter while both inputs still exist. Only then are
        // they deleted below, which would be a second delete if the filter had taken them.
        BlendedCombine none(bits, deep, 10);
        EXPECT_FALSE(none.isValid());
    }
    // Neither input was connected: both are still ours.
    EXPECT_EQ(deep->rowsDelivered, 0);
    delete bits;
    delete deep;
}

}  // namespace
