// ConvertToGray, Threshold, the lookup tables, PromoteDataModel and RgbaTransparency:
// values, spans, refused inputs and table bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "filters/channel_filters.h"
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
class ConvertToGrayTest : public ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so the session exists before the test
    // body starts and outlasts the filters and rows that are local to it.
    ImgoTest::ScopedSession session_;
};
class ThresholdTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class LookupTableTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class PromoteDataModelTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class RgbaTransparencyTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class ChannelFiltersTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};

// The casts keep the low eight bits, so arguments should stay within 0 to 255: 256 would become 0.
// Alpha is opaque unless given.
Imgo::RgbColor rgb(int r, int g, int b, int a = 255)
{
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
            static_cast<unsigned char>(a)};
}

// Gives one row as wide as the list. The lambda copies pixels because it is called when rows are
// pulled, after the caller's vector may have gone.
ImgoTest::GeneratedRows* pixelsRow(const std::vector<Imgo::RgbColor>& pixels)
{
    return PaletteTest::rgbaRows(int(pixels.size()), 1, [pixels](int x, int) { return pixels[size_t(x)]; });
}

TEST_F(ConvertToGrayTest, FixedAndCustomWeights)
{
    struct Case {
        Imgo::RgbColor colour;
        int expected;
    };
    // The results for pure red, green and blue, 76 + 150 + 29, add up to the 255 expected for
    // white. The last colour has alpha 0 and still gives 18, so alpha plays no part in the gray
    // value.
    const Case cases[] = {{rgb(255, 255, 255), 255}, {rgb(255, 0, 0), 76}, {rgb(0, 255, 0), 150},
                          {rgb(0, 0, 255), 29},      {rgb(0, 0, 0), 0},    {rgb(10, 20, 30, 0), 18}};
    std::vector<Imgo::RgbColor> pixels;
    for (const Case& c : cases)
        pixels.push_back(c.colour);
    ConvertToGray fixed(pixelsRow(pixels));
    ASSERT_TRUE(fixed.isValid());
    EXPECT_EQ(fixed.dataModel().dataModelType(), DMA::Gray);
    const auto row = pullAll(fixed)[0];
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(row[i], cases[i].expected) << i;

    // Every level of a gray ramp stays itself through the fixed weights.
    ConvertToGray ramp(PaletteTest::rgbaRows(256, 1, [](int x, int) { return rgb(x, x, x); }));
    const auto levels = pullAll(ramp)[0];
    // This holds only if the weights and their rounding lose nothing when the three channels are
    // equal; a sum slightly short of one could turn 255 into 254.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(levels[size_t(v)], v);

    // With weights 1, 0, 0 the output must equal red. Green runs the opposite way and blue is
    // fixed at 77, so a share of either would show: at x = 10 green is 245, yet 10 is expected.
    ConvertToGray red(PaletteTest::rgbaRows(256, 1, [](int x, int) { return rgb(x, 255 - x, 77); }), 1.0, 0.0, 0.0);
    const auto reds = pullAll(red)[0];
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(reds[size_t(v)], v);
}

TEST_F(ConvertToGrayTest, PaletteAndGrayInputs)
{
    std::vector<Imgo::RgbColor> entries(4, rgb(0, 0, 0));
    // Entries 1 and 3 get colours whose grays, 76 and 150, are far from their indices, so an index
    // passed through as if it were a gray level would be caught.
    entries[3] = rgb(0, 255, 0);
    entries[1] = rgb(255, 0, 0);
    auto* indices = new ImgoTest::GeneratedRows(Imgo::RgbPaletteModel(4, entries.data()), Imgo::Size(4, 1),
                                                [](int, unsigned char* b, int) {
                                                    for (int x = 0; x < 4; ++x)
                                                        b[x] = static_cast<unsigned char>(x);
                                                });
    ConvertToGray palette(indices);
    ASSERT_TRUE(palette.isValid());
    const auto row = pullAll(palette)[0];
    EXPECT_EQ(row[3], 150);
    EXPECT_EQ(row[1], 76);
    Imgo::ImagePixel p(DMA::PixelPalette);
    p.value[0] = 3;
    // convertColor takes a pixel in the input's model and rewrites it in place, type as well as
    // value: index 3 is looked up as green and becomes gray 150, the same as in the pulled row.
    palette.convertColor(p);
    EXPECT_EQ(p.pixelType, DMA::PixelGray8);
    EXPECT_EQ(p.value[0], 150);

    // A gray input comes out unchanged.
    ConvertToGray gray(PaletteTest::grayRows(256, 2, [](int x, int) { return x; }));
    ASSERT_TRUE(gray.isValid());
    const auto grays = pullAll(gray);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(grays[1][size_t(v)], v);

    Imgo::ImagePixel colour(DMA::PixelRgba8Order1);
    colour.value[0] = 255;
    // The pixel passed to convert is RGBA although the filter's input is gray, so it has to be
    // brought to gray on the way: red 255 becomes 76.
    gray.convert(colour);
    EXPECT_EQ(colour.pixelType, DMA::PixelGray8);
    EXPECT_EQ(colour.value[0], 76);
}

TEST_F(ThresholdTest, LevelsSpansAndTransparency)
{
    Threshold t(PaletteTest::grayRows(256, 1, [](int x, int) { return x; }), 128);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.dataModel().dataModelType(), DMA::Bitonal);
    const auto row = pullAll(t)[0];
    // The comparison is strict: level 128 itself gives 0, and 129 is the first level that gives 1.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(PaletteTest::bit(row, v), v > 128 ? 1 : 0) << v;
    EXPECT_TRUE(dynamic_cast<const Imgo::RgbGrayModel&>(t.dataModel()).isOpaque(0));

    // Level 200 transparent in the input: never set, and the output's 0 is transparent.
    Imgo::RgbGrayModel model;
    model.setTransparent(200);
    Threshold keyed(PaletteTest::grayRows(3, 1, [](int x, int) { return x == 0 ? 200 : 201; }, model), 128);
    // Both 200 and 201 lie above the threshold of 128, so pixel 0 can stay clear only because its
    // level is the transparent one.
    const auto bits = pullAll(keyed)[0];
    EXPECT_EQ(PaletteTest::bit(bits, 0), 0);
    EXPECT_EQ(PaletteTest::bit(bits, 1), 1);
    EXPECT_TRUE(dynamic_cast<const Imgo::RgbGrayModel&>(keyed.dataModel()).isTransparent(0));

    // Only pixels inside the input's spans are set.
    auto* spanned = PaletteTest::grayRows(40, 2, [](int, int) { return 255; });
    // A span is a start and a length: {3, 5} covers pixels 3 to 7 and {20, 14} covers 20 to 33.
    // {38, 10} would run to 47 but must stop at the row's width of 40. The pixels are all 255, so
    // the spans alone decide which bits are set.
    spanned->spans = {{3, 5}, {20, 14}, {38, 10}};
    Threshold limited(spanned, 10);
    for (const auto& r : pullAll(limited))
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(PaletteTest::bit(r, x), int((x >= 3 && x < 8) || (x >= 20 && x < 34) || x >= 38)) << x;

    Imgo::ImagePixel p(DMA::PixelGray8);
    p.value[0] = 129;
    t.convertColor(p);
    EXPECT_EQ(p.pixelType, DMA::PixelBitonal);
    EXPECT_EQ(p.value[0], 1);
}

TEST_F(LookupTableTest, Lut8AndRefusedDepths)
{
    unsigned char invert[256];
    for (int i = 0; i < 256; ++i)
        invert[i] = static_cast<unsigned char>(255 - i);
    LUT8 lut(PaletteTest::grayRows(256, 1, [](int x, int) { return x; }), invert, 256);
    ASSERT_TRUE(lut.isValid());
    const auto row = pullAll(lut)[0];
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(row[size_t(v)], 255 - v);

    // A short table maps the rest to themselves; a length over 256 reads no further.
    std::vector<unsigned char> big(1000, 7);
    // With n = 10, level 9 becomes 7 and level 10 stays 10. With n = 1000 all 256 levels become 7,
    // and a negative length counts as an empty table, leaving the row unchanged.
    for (int n : {10, 1000, -3}) {
        LUT8 partial(PaletteTest::grayRows(256, 1, [](int x, int) { return x; }), big.data(), n);
        const auto mapped = pullAll(partial)[0];
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(mapped[size_t(v)], v < std::max(0, std::min(n, 256)) ? 7 : v) << "n " << n << " v " << v;
    }

    // These three filters get inputs of a depth they do not accept. The refusal is reported
    // through isValid, not by an exception from the constructor, so callers have to ask before
    // pulling rows.
    LUT8 onRgb(PaletteTest::rgbaRows(4, 1, [](int, int) { return rgb(1, 2, 3); }), invert, 256);
    EXPECT_FALSE(onRgb.isValid());
    unsigned short identity16[4] = {0, 1, 2, 3};
    LUT16 onGray(PaletteTest::grayRows(4, 1, [](int, int) { return 1; }), identity16, 4);
    EXPECT_FALSE(onGray.isValid());
    LUT32 onGray32(PaletteTest::grayRows(4, 1, [](int, int) { return 1; }), invert, invert, invert, 256);
    EXPECT_FALSE(onGray32.isValid());
}

TEST_F(LookupTableTest, Lut16KeepsValuesAboveItsTable)
{
    std::vector<unsigned short> table(4096);
    for (int i = 0; i < 4096; ++i)
        table[size_t(i)] = static_cast<unsigned short>(4095 - i);
    // The values sit on both sides of the table's end: 4095 is the last entry and maps to 0, while
    // 4096 is the first value past it and comes out as it went in.
    const unsigned short values[] = {0, 1, 4095, 4096, 40000, 65535};
    // The generator captures values by reference, so the array has to stay in scope until the row
    // has been pulled.
    auto* input = new ImgoTest::GeneratedRows(Imgo::DataModel(DMA::UnsignedInteger, DMA::Bits16, 16),
                                              Imgo::Size(6, 1), [&](int, unsigned char* b, int) {
                                                  std::memcpy(b, values, sizeof values);
                                              });
    LUT16 lut(input, table.data(), 4096);
    ASSERT_TRUE(lut.isValid());
    const auto row = pullAll(lut)[0];
    unsigned short out[6];
    // Rows are plain bytes, so the samples are copied out into an unsigned short array instead of
    // being read through a cast pointer.
    std::memcpy(out, row.data(), sizeof out);
    const unsigned short expected[] = {4095, 4094, 0, 4096, 40000, 65535};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expected[i]) << values[i];
}

TEST_F(LookupTableTest, Lut32FourAndThreeTables)
{
    unsigned char t[4][256];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = static_cast<unsigned char>(i + 10 * (k + 1));
    // Pulling uses up a provider's rows, so each filter gets a new one from this lambda.
    auto source = [] { return PaletteTest::rgbaRows(2, 1, [](int x, int) { return rgb(x, 100, 200, 33); }); };
    LUT32 four(source(), t[0], t[1], t[2], t[3], 256);
    ASSERT_TRUE(four.isValid());
    const auto a = pullAll(four)[0];
    // Bytes 4 to 7 are pixel 1, which goes in as 1, 100, 200, 33 and gains 10, 20, 30 and 40.
    EXPECT_EQ((std::vector<int>{a[4], a[5], a[6], a[7]}), (std::vector<int>{11, 120, 230, 73}));
    LUT32 three(source(), t[0], t[1], t[2], 256);
    const auto b = pullAll(three)[0];
    // Without a fourth table alpha passes through, so it stays 33 instead of becoming 73.
    EXPECT_EQ((std::vector<int>{b[4], b[5], b[6], b[7]}), (std::vector<int>{11, 120, 230, 33}));
    Imgo::ImagePixel p(DMA::PixelRgba8Order1);
    p.value[3] = 33;
    three.convertColor(p);
    EXPECT_EQ(p.value[0], 10);
    EXPECT_EQ(p.value[3], 33);
}

TEST_F(PromoteDataModelTest, PromotesOrConnectsUnchanged)
{
    auto* gray = PaletteTest::grayRows(3, 2, [](int x, int) { return x * 100; });
    const Imgo::RgbModel rgba = PaletteTest::rgbaModel();
    PromoteDataModel up(gray, &rgba);
    ASSERT_TRUE(up.isValid());
    EXPECT_EQ(up.dataModel().dataModelType(), DMA::Rgb);
    EXPECT_EQ(up.rowsRemaining(), 2);
    const auto row = pullAll(up)[0];
    // Bytes 4 to 6 are the colour channels of pixel 1, where gray 100 is spread equally over red,
    // green and blue.
    EXPECT_EQ((std::vector<int>{row[4], row[5], row[6]}), (std::vector<int>{100, 100, 100}));

    // RGB to gray is no promotion: the rows and the model stay the input's.
    auto* colour = PaletteTest::rgbaRows(3, 1, [](int x, int) { return rgb(x, 2, 3); });
    const Imgo::RgbGrayModel grayModel;
    PromoteDataModel down(colour, &grayModel);
    ASSERT_TRUE(down.isValid());
    EXPECT_EQ(down.dataModel().dataModelType(), DMA::Rgb);
    EXPECT_EQ(down.bytesPerRow(), colour->bytesPerRow());
    const auto same = pullAll(down)[0];
    EXPECT_EQ((std::vector<int>{same[4], same[5], same[6], same[7]}), (std::vector<int>{1, 2, 3, 255}));
    Imgo::DataBuffer after(down.bytesPerRow());
    // The single row has already been pulled. This extra call must not reach the input, so its
    // count of delivered rows stays at 1 even when the filter merely passes rows through.
    down.getNextRow(after);
    EXPECT_EQ(colour->rowsDelivered, 1);
}

TEST_F(RgbaTransparencyTest, KeysClearAlphaWhateverItWas)
{
    // The first three pixels differ in alpha alone. The fourth misses the key by one in blue, and
    // the fifth has the key's red and blue exchanged, which would catch a swapped channel order.
    const std::vector<Imgo::RgbColor> pixels = {rgb(10, 20, 30, 255), rgb(10, 20, 30, 0), rgb(10, 20, 30, 7),
                                                rgb(10, 20, 31, 0),   rgb(30, 20, 10, 9), rgb(0, 0, 0, 0)};
    // The key's alpha of 99 equals none of the pixels' alphas, so the matches expected below show
    // that just red, green and blue are compared.
    Imgo::RgbColor key = rgb(10, 20, 30, 99);
    RgbaTransparency f(pixelsRow(pixels), 1, &key);
    ASSERT_TRUE(f.isValid());
    const auto row = pullAll(f)[0];
    // Alpha is set for pixels that do not match too: the fourth comes in with 0 and leaves with
    // 255. The colour bytes are kept, as the check on red shows.
    const int expected[] = {0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(row[size_t(4 * i + 3)], expected[i]) << i;
        EXPECT_EQ(row[size_t(4 * i)], pixels[size_t(i)].red);
    }
    Imgo::RgbColor keys[2] = {rgb(1, 1, 1), rgb(30, 20, 10)};
    RgbaTransparency two(pixelsRow(pixels), 2, keys);
    // Byte 19 is the alpha of pixel 4, which matches the second key, so the search must go beyond
    // the first one.
    EXPECT_EQ(pullAll(two)[0][4 * 4 + 3], 0);
    // A count of 0 goes with a null key pointer. Nothing matches then, so all six pixels become
    // opaque, including those that came in with alpha 0.
    RgbaTransparency none(pixelsRow(pixels), 0, nullptr);
    const auto opaque = pullAll(none)[0];
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(opaque[size_t(4 * i + 3)], 255) << i;
    // A gray input is converted to RGBA first.
    RgbaTransparency gray(PaletteTest::grayRows(2, 1, [](int x, int) { return x == 0 ? 10 : 11; }), 1,
                          keys + 0);
    EXPECT_EQ(gray.dataModel().bitsPerPixel(), DMA::Bits32);
}

TEST_F(ChannelFiltersTest, InputsWithoutAGrayOrRgbFormLeaveTheFilterUninitialised)
{
    for (int kind = 0; kind < 2; ++kind) {
        // The test holds on to the input itself, and odd is declared before f so that it outlives
        // the filter built on it.
        std::unique_ptr<ImgoTest::GeneratedRows> odd(
            new ImgoTest::GeneratedRows(Imgo::DataModel(DMA::UnsignedInteger, DMA::Bits64, 64), Imgo::Size(3, 3)));
        std::unique_ptr<Imgo::ImageFilter> f;
        if (kind == 0)
            f = std::make_unique<Threshold>(odd.get(), 5);
        else
            f = std::make_unique<ConvertToGray>(odd.get());
        EXPECT_FALSE(f->isValid()) << kind;
        EXPECT_EQ(f->rowsRemaining(), 0);
        // On an uninitialised filter bytesPerRow has to throw, whereas rowsRemaining above just
        // returns 0. The exception comes as a pointer and is deleted in the handler.
        try {
            f->bytesPerRow();
            ADD_FAILURE() << "no exception";
        } catch (Imgo::ImageFilterException* e) {
            EXPECT_EQ(e->getExceptionType(), 0);
            delete e;
        }
        Imgo::DataBuffer row(64);
        // getNextRow must return without throwing and without asking the input for a row, even
        // though the input has three to give.
        f->getNextRow(row);
        EXPECT_EQ(odd->rowsDelivered, 0);
    }
}

TEST_F(ChannelFiltersTest, AfterTheLastRowNothingIsPulledOrWritten)
{
    unsigned char table[256] = {};
    // The lambdas capture this pointer by value. Capturing table itself would copy the array into
    // each closure, and the filters would then point into that copy.
    unsigned char* t = table;
    struct Case {
        const char* name;
        std::function<Imgo::RowProviderInterface*(Imgo::RowProviderInterface*)> make;
        // Selects an input the filter accepts, since LUT8 refuses RGB rows and LUT32 refuses gray
        // ones; the wrong kind would fail the isValid check below.
        bool rgbaInput;
    };
    const Case cases[] = {
        {"gray", [](Imgo::RowProviderInterface* in) { return new ConvertToGray(in); }, true},
        {"threshold", [](Imgo::RowProviderInterface* in) { return new Threshold(in, 3); }, false},
        {"lut8", [t](Imgo::RowProviderInterface* in) { return new LUT8(in, t, 256); }, false},
        {"lut32", [t](Imgo::RowProviderInterface* in) { return new LUT32(in, t, t, t, 256); }, true},
        {"keys", [](Imgo::RowProviderInterface* in) { return new RgbaTransparency(in, 0, nullptr); }, true},
    };
    for (const Case& c : cases) {
        ImgoTest::GeneratedRows* input = c.rgbaInput ? PaletteTest::rgbaRows(5, 2, [](int, int) { return rgb(1, 2, 3); })
                                                     : PaletteTest::grayRows(5, 2, [](int, int) { return 9; });
        std::unique_ptr<Imgo::RowProviderInterface> f(c.make(input));
        ASSERT_TRUE(f->isValid()) << c.name;
        pullAll(*f);
        Imgo::DataBuffer row(64);
        // The buffer is filled after pullAll has taken both rows. Its 64 bytes exceed the 20 of a
        // five-pixel RGBA row, so a write past the row's end would be noticed too.
        std::memset(row.data(), 0xA5, 64);
        f->getNextRow(row);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(row.data()[i], 0xA5) << c.name;
        // Two is the input's full height, so a third delivery would mean that the extra getNextRow
        // was passed on to the input.
        EXPECT_EQ(input->rowsDelivered, 2) << c.name;
        EXPECT_EQ(f->rowsRemaining(), 0) << c.name;
    }
}

}  // namespace
