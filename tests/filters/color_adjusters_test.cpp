// Brightness and contrast adjusters, their row kernels, ColorAdjustFilter over gray,
// RGB and paletted rows, and FadeToColor.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "filters/color_adjust_filter.h"
#include "filters/color_adjust_kernels.h"
#include "filters/color_adjusters.h"
#include "filters/fade_to_color.h"
#include "image/blitter/simd_level.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using ImgoFilters::BrightnessAdjuster;
using ImgoFilters::ContrastAdjuster;
using DMA = DataModelAttributes;

namespace {

// An identity table: entry i holds i. Run through an adjuster, it turns into that adjuster's
// lookup table; untouched, it is the expected result when nothing should change.
std::vector<unsigned char> allBytes()
{
    std::vector<unsigned char> v(256);
    for (int i = 0; i < 256; ++i)
        v[size_t(i)] = static_cast<unsigned char>(i);
    return v;
}

// The table an adjuster applies to gray bytes.
std::vector<unsigned char> grayTable(const ImgoFilters::ColorAdjustInterface& a)
{
    // adjustColors edits in place, so after the call v[i] is the output for input byte i, and a
    // failing index in a test is the input value itself.
    std::vector<unsigned char> v = allBytes();
    a.adjustColors(256, v.data());
    return v;
}

// Sets one channel and leaves the others as the constructor made them, so a test that passes Red
// gets no effect from an all table.
ContrastAdjuster contrast(ContrastAdjuster::Channel channel, double c)
{
    ContrastAdjuster a;
    a.setContrast(channel, c);
    return a;
}

TEST(ContrastAdjusterTest, TableEntries)
{
    // At -50 the outputs run from 74 to 180, the same two numbers that bound the ramp at +50: one
    // squeezes the byte range into 74..180, the other stretches 74..180 over the byte range. At
    // 100 the rows for 127 and 128 pin the step.
    struct Case {
        double c;
        int in;
        int out;
    } cases[] = {
        {50, 0, 0},    {50, 74, 0},    {50, 100, 61},  {50, 128, 128}, {50, 160, 205}, {50, 180, 255},
        {50, 200, 255}, {50, 255, 255}, {-50, 0, 74},   {-50, 128, 127}, {-50, 255, 180}, {100, 0, 0},
        {100, 127, 0}, {100, 128, 255}, {100, 255, 255}, {-100, 0, 127}, {-100, 128, 127}, {-100, 255, 127},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> table = grayTable(contrast(ContrastAdjuster::All, c.c));
        EXPECT_EQ(table[size_t(c.in)], c.out) << "contrast " << c.c << " at " << c.in;
    }
    // The edges of 50: everything up to lo = 74 is 0, the first 255 is at hi = 180.
    const std::vector<unsigned char> fifty = grayTable(contrast(ContrastAdjuster::All, 50));
    for (int i = 0; i <= 74; ++i)
        EXPECT_EQ(fifty[size_t(i)], 0) << i;
    // Three checks together place the first 255: entry 179 is below it, the case table has entry
    // 180 at 255, and the loop that follows shows that no later entry falls back.
    EXPECT_LT(fifty[179], 255);
    // Equal neighbours are allowed, because the table is flat at 0 below the ramp and at 255 above
    // it.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(fifty[size_t(i)], fifty[size_t(i - 1)]) << "not rising at " << i;
    // 100 is a step at 128; -100 is flat at 127.
    const std::vector<unsigned char> step = grayTable(contrast(ContrastAdjuster::All, 100));
    const std::vector<unsigned char> flat = grayTable(contrast(ContrastAdjuster::All, -100));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(step[size_t(i)], i < 128 ? 0 : 255) << i;
        EXPECT_EQ(flat[size_t(i)], 127) << i;
    }
}

TEST(ContrastAdjusterTest, ZeroSwitchesTheTableOffAndChannelsOutsideTheRangeChangeNothing)
{
    ContrastAdjuster a;
    // Both tables are switched on so that turning one off can be told from turning everything off:
    // gray returns to the identity at once, red only after its own contrast is 0 too.
    a.setContrast(ContrastAdjuster::All, 60);
    a.setContrast(ContrastAdjuster::Red, 60);
    ASSERT_TRUE(a.hasAdjustment());
    a.setContrast(ContrastAdjuster::All, 0);
    EXPECT_EQ(grayTable(a), allBytes()) << "gray uses only the all table, which is off";
    RgbColor c{100, 100, 100, 9};
    a.adjustColors(1, &c);
    // Green is the control here: it has no table of its own and the all table is off, so it stays
    // at 100 while red moves.
    EXPECT_NE(c.red, 100) << "red keeps its own table";
    EXPECT_EQ(c.green, 100);
    a.setContrast(ContrastAdjuster::Red, 0);
    EXPECT_FALSE(a.hasAdjustment());
    c = RgbColor{100, 100, 100, 9};
    a.adjustColors(1, &c);
    EXPECT_EQ(c, (RgbColor{100, 100, 100, 9}));

    // The setter has to drop the value for a channel below or above the range. The getter is given
    // the same channel and has to answer 0 instead of indexing with it.
    for (int channel : {-1, 4, 1000}) {
        ContrastAdjuster outside;
        outside.setContrast(ContrastAdjuster::Channel(channel), 50);
        EXPECT_EQ(outside.contrast(ContrastAdjuster::Channel(channel)), 0.0);
        EXPECT_FALSE(outside.hasAdjustment());
        BrightnessAdjuster b;
        b.setBrightness(BrightnessAdjuster::Channel(channel), 50);
        EXPECT_EQ(b.brightness(BrightnessAdjuster::Channel(channel)), 0);
        EXPECT_FALSE(b.hasAdjustment());
    }
}

TEST(ContrastAdjusterTest, AllReplacesTheChannelTablesAndClonesKeepEverything)
{
    // Contrast does not combine its settings: with Red at 50 and All at 25, a red byte comes out
    // as All 25 alone would make it. Brightness differs, as there the channel offset and the all
    // offset are added.
    ContrastAdjuster both;
    both.setContrast(ContrastAdjuster::Red, 50);
    both.setContrast(ContrastAdjuster::All, 25);
    const std::vector<unsigned char> all = grayTable(contrast(ContrastAdjuster::All, 25));
    std::unique_ptr<ImgoFilters::ColorAdjustInterface> copy(both.clone());
    // The cast gives both list elements one pointer type, without which the braced list has no
    // single type to deduce. Original and clone then go through the same interface call.
    for (const ImgoFilters::ColorAdjustInterface* a : {static_cast<ImgoFilters::ColorAdjustInterface*>(&both), copy.get()}) {
        for (int v = 0; v < 256; ++v) {
            // Green gets 255 - v while red and blue get v, so a mix-up of channels shows. For v =
            // 10 the result must be {all[10], all[245], all[10], 10}, with alpha kept.
            RgbColor c{static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v), static_cast<unsigned char>(v),
                       static_cast<unsigned char>(v)};
            a->adjustColors(1, &c);
            ASSERT_EQ(c, (RgbColor{all[size_t(v)], all[size_t(255 - v)], all[size_t(v)], static_cast<unsigned char>(v)}))
                << v;
        }
    }
    // Red's 50 has no effect on pixels while All is set, but it stays stored and the clone has to
    // carry it. The static_cast relies on clone returning the same concrete type.
    EXPECT_EQ(static_cast<ContrastAdjuster*>(copy.get())->contrast(ContrastAdjuster::Red), 50.0);
    EXPECT_EQ(static_cast<ContrastAdjuster*>(copy.get())->contrast(ContrastAdjuster::All), 25.0);
}

TEST(ContrastAdjusterTest, ExtremeContrastsStayWithinBytes)
{
    // Far outside -100..100 the formulas overflow int; every entry still comes out.
    for (double c : {1e6, -1e6, 1e308, -1e308, HUGE_VAL, -HUGE_VAL, std::nan(""), 300.0, -300.0}) {
        const ContrastAdjuster a = contrast(ContrastAdjuster::All, c);
        const std::vector<unsigned char> table = grayTable(a);
        EXPECT_EQ(table.size(), 256u);
        // NaN has to count as a set contrast too. No entry values are fixed for these inputs, only
        // that the table gets built and the adjuster reports itself as active.
        EXPECT_TRUE(a.hasAdjustment()) << c;
    }
}

// One row of a per-type table: the pixel handed to adjustColor, the pixel expected back, and a
// name for the failure message.
struct PixelCase {
    const char* name;
    ImagePixel in;
    ImagePixel out;
};

// Builds a four-byte pixel with blue first, so red sits in value[2]. setToZero comes first because
// only value[0] to value[3] are written here.
ImagePixel bgra(unsigned char b, unsigned char g, unsigned char r, unsigned char a)
{
    ImagePixel p(DMA::PixelRgba8Order2);
    p.setToZero();
    p.value[0] = b;
    p.value[1] = g;
    p.value[2] = r;
    p.value[3] = a;
    return p;
}

TEST(BrightnessAdjusterTest, PixelsByTypeWithTheAllOffsetAdded)
{
    // Offsets add up: red gets 10 + 20 = 30, so 100 becomes 130, while green and blue get only the
    // 20. Gray has no channel of its own and takes the all offset.
    BrightnessAdjuster b;
    b.setBrightness(BrightnessAdjuster::Red, 10);
    b.setBrightness(BrightnessAdjuster::All, 20);
    // A 16-bit gray pixel is not a type the adjuster changes: it has to come back with its 100 and
    // no 20 added.
    ImagePixel wide(DMA::PixelGray16i);
    wide.setToZero();
    wide.value[0] = 100;
    const PixelCase cases[] = {
        {"gray takes the all offset", ImgoTest::grayPixel(100), ImgoTest::grayPixel(120)},
        {"gray clamps", ImgoTest::grayPixel(250), ImgoTest::grayPixel(255)},
        {"rgba", ImgoTest::rgbaPixel(100, 100, 100, 7), ImgoTest::rgbaPixel(130, 120, 120, 7)},
        {"rgba clamps", ImgoTest::rgbaPixel(230, 240, 250, 7), ImgoTest::rgbaPixel(255, 255, 255, 7)},
        {"bgra keeps its byte order", bgra(100, 100, 100, 7), bgra(120, 120, 130, 7)},
        {"other types are copied", wide, wide},
    };
    for (const PixelCase& c : cases) {
        // Starts with a type that none of the expected pixels is built with, so the adjuster has
        // to fill in the whole output pixel, even when it merely copies the input.
        ImagePixel out(DMA::PixelGeneric8);
        b.adjustColor(c.in, out);
        EXPECT_EQ(out, c.out) << c.name;
    }
    // In the second colour 0 + 30 gives 30, while 250 + 20 and 240 + 20 both clamp to 255.
    RgbColor colours[2] = {{100, 100, 100, 3}, {0, 250, 240, 4}};
    b.adjustColors(2, colours);
    EXPECT_EQ(colours[0], (RgbColor{130, 120, 120, 3}));
    EXPECT_EQ(colours[1], (RgbColor{30, 255, 255, 4}));

    // The lower clamp: red 10 - 20 stops at 0, green 60 - 30 - 20 is 10, and blue 255 - 20 is 235.
    BrightnessAdjuster darker;
    darker.setBrightness(BrightnessAdjuster::Green, -30);
    darker.setBrightness(BrightnessAdjuster::All, -20);
    RgbColor dim{10, 60, 255, 5};
    darker.adjustColors(1, &dim);
    EXPECT_EQ(dim, (RgbColor{0, 10, 235, 5}));

    // Offsets whose sum leaves the int range saturate instead of wrapping.
    BrightnessAdjuster huge;
    // Red's INT_MAX + INT_MAX has to be held at the top of the range, and green's INT_MAX plus the
    // byte 1 must not wrap to a negative number either; both end at 255. Blue's byte 1 plus -1
    // gives 0.
    huge.setBrightness(BrightnessAdjuster::Red, INT_MAX);
    huge.setBrightness(BrightnessAdjuster::All, INT_MAX);
    huge.setBrightness(BrightnessAdjuster::Blue, INT_MIN);
    RgbColor h{1, 1, 1, 1};
    huge.adjustColors(1, &h);
    EXPECT_EQ(h, (RgbColor{255, 255, 0, 1})) << "blue: INT_MIN + INT_MAX is -1";
    // The same offsets through the single-pixel call, which has to agree with the row call above.
    ImagePixel hp(DMA::PixelGeneric8);
    huge.adjustColor(ImgoTest::rgbaPixel(1, 1, 1, 1), hp);
    EXPECT_EQ(hp, ImgoTest::rgbaPixel(255, 255, 0, 1));
}

TEST(ContrastAdjusterTest, PixelsByType)
{
    // A contrast of 100 is a step at 128, which makes the expected bytes easy to read: 0 or 255
    // where a table applies, the input value where none does.
    ContrastAdjuster red = contrast(ContrastAdjuster::Red, 100);
    ContrastAdjuster all = contrast(ContrastAdjuster::All, 100);
    const PixelCase redCases[] = {
        {"gray ignores channel tables", ImgoTest::grayPixel(100), ImgoTest::grayPixel(100)},
        {"rgba red only", ImgoTest::rgbaPixel(100, 100, 200, 1), ImgoTest::rgbaPixel(0, 100, 200, 1)},
        {"bgra red is byte 2", bgra(100, 100, 200, 1), bgra(100, 100, 255, 1)},
    };
    for (const PixelCase& c : redCases) {
        ImagePixel out(DMA::PixelGeneric8);
        red.adjustColor(c.in, out);
        EXPECT_EQ(out, c.out) << c.name;
    }
    const PixelCase allCases[] = {
        {"gray", ImgoTest::grayPixel(100), ImgoTest::grayPixel(0)},
        {"rgba", ImgoTest::rgbaPixel(100, 200, 128, 1), ImgoTest::rgbaPixel(0, 255, 255, 1)},
        {"bgra", bgra(100, 200, 127, 1), bgra(0, 255, 0, 1)},
    };
    for (const PixelCase& c : allCases) {
        ImagePixel out(DMA::PixelGeneric8);
        all.adjustColor(c.in, out);
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// The vector kernels against plain per-byte arithmetic, at every level this CPU runs,
// over every byte, offsets of both signs and lengths that leave tails of each size.
TEST(ColorAdjustKernelsTest, EveryLevelMatchesPlainArithmetic)
{
    using Imgo::Simd::Level;
    std::vector<unsigned char> source(4 * 300);
    // 37 is odd, so each full run of 256 bytes holds each value once. Within one run, byte b of
    // the pixels meets just the 64 values congruent to b modulo 4. Adding i / 256 shifts that
    // class by one per run, so after four runs, 256 pixels, each byte position has met all 256
    // values. The length 300 reaches that; 255 falls one pixel short.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 37 + i / 256);
    auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    unsigned char table0[256], table1[256], table2[256];
    // Three different permutations of the byte values, so a table used for the wrong channel gives
    // wrong bytes. 7 is odd, hence i * 7 cut to a byte still hits each value once.
    for (int i = 0; i < 256; ++i) {
        table0[i] = static_cast<unsigned char>(255 - i);
        table1[i] = static_cast<unsigned char>(i * 7);
        table2[i] = static_cast<unsigned char>(i ^ 0x5A);
    }
    const unsigned char* tables[3] = {table0, table1, table2};
    // One offset for each of a pixel's first three bytes; the gray kernel uses the first alone.
    // 255 and -255 drive any byte to an end of the range, 0 has to change nothing, and 128 does
    // not fit a signed byte while -128 does.
    const int offsetSets[][3] = {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {255, -255, 77}, {-128, 0, 128}, {40, 90, -3}};
    for (Level level : {Level::Baseline, Level::Ssse3, Level::Avx2}) {
        // Running instructions that this CPU lacks would abort the whole test program, so such
        // levels are passed over.
        if (!Imgo::Simd::supported(level))
            continue;
        const ColorAdjustKernels::Kernels& k = ColorAdjustKernels::kernelsFor(level);
        // 0 must touch nothing. n counts bytes for the gray kernels but pixels for the four-byte
        // ones, where 16 pixels are already 64 bytes.
        for (int n : {0, 1, 15, 16, 17, 31, 63, 64, 65, 100, 255, 300}) {
            for (const auto& o : offsetSets) {
                std::vector<unsigned char> gray(source.begin(), source.begin() + 300);
                k.addGray(gray.data(), n, o[0]);
                // Runs past n to the end of the buffer, so a kernel that writes beyond its length
                // is caught.
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ(gray[size_t(i)], i < n ? clamp(source[size_t(i)] + o[0]) : source[size_t(i)])
                        << "addGray n " << n << " offset " << o[0] << " at " << i;
                std::vector<unsigned char> px = source;
                k.addFourByte(px.data(), n, o);
                for (int i = 0; i < 4 * 300; ++i) {
                    const int b = i % 4;
                    // Byte 3 of a pixel has no offset in o and must come through as it was, as
                    // must the pixels from n on.
                    const unsigned char want = (i / 4 < n && b < 3) ? clamp(source[size_t(i)] + o[b]) : source[size_t(i)];
                    ASSERT_EQ(px[size_t(i)], want) << "addFourByte n " << n << " byte " << i;
                }
            }
            std::vector<unsigned char> gray(source.begin(), source.begin() + 300);
            k.lookupGray(gray.data(), n, table1);
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(gray[size_t(i)], i < n ? table1[source[size_t(i)]] : source[size_t(i)]) << "lookupGray " << i;
            // Three tables, and one table three times (which vector forms may take apart).
            unsigned char copy1[256];
            // copy1 has the contents of table1 at another address, so the result may not depend on
            // whether a kernel spots equal tables by pointer or by contents.
            std::memcpy(copy1, table1, 256);
            const unsigned char* same[3] = {table1, copy1, table1};
            for (const unsigned char* const* set : {tables, same}) {
                std::vector<unsigned char> px = source;
                k.lookupFourByte(px.data(), n, set);
                for (int i = 0; i < 4 * 300; ++i) {
                    const int b = i % 4;
                    const unsigned char want = (i / 4 < n && b < 3) ? set[b][source[size_t(i)]] : source[size_t(i)];
                    ASSERT_EQ(px[size_t(i)], want) << "lookupFourByte n " << n << " byte " << i;
                }
            }
        }
    }
}

class ColorAdjustFilterTest : public ::testing::Test {
protected:
    // A new fixture is built for each TEST_F, so the session exists before a test body makes
    // models or filters and goes only after the body's locals are destroyed.
    ImgoTest::ScopedSession session;
};

// Rows whose pixel x of row r holds bytes f(r, x, 0..bytesPerPixel-1); the padding is 0xEE.
ImgoTest::GeneratedRows* patternRows(const DataModel& model, Size size, int bytesPerPixel)
{
    // The lambda copies size and bytesPerPixel because rows may be generated after this function
    // has returned. It fills all n bytes first and then writes the pixel bytes over them, which
    // leaves 0xEE just in the padding. The tests hold the result in a unique_ptr or hand it to a
    // filter.
    return new ImgoTest::GeneratedRows(model, size, [size, bytesPerPixel](int r, unsigned char* p, int n) {
        std::memset(p, 0xEE, size_t(n));
        for (int i = 0; i < size.width * bytesPerPixel; ++i)
            p[i] = static_cast<unsigned char>(r * 61 + i * 13);
    });
}

// Reads a provider to its end, so a comparison needs a second provider with the same pattern.
// Padding is kept, which makes byte i of the result belong to row i / bytesPerRow.
std::vector<unsigned char> pullAll(RowProviderInterface& p)
{
    std::vector<unsigned char> all;
    DataBuffer row(p.bytesPerRow());
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        // The one buffer is reused for the next row, so its bytes are copied out before the next
        // pull.
        all.insert(all.end(), row.data(), row.data() + p.bytesPerRow());
    }
    return all;
}

TEST_F(ColorAdjustFilterTest, RowsOfEachModel)
{
    BrightnessAdjuster bright;
    bright.setBrightness(BrightnessAdjuster::Red, 10);
    bright.setBrightness(BrightnessAdjuster::All, 20);
    const Size size(5, 3);  // 20 bytes of RGBA and 5 of gray per row, padded to 24 and 8
    struct Case {
        const char* name;
        std::function<DataModel*()> model;
        int bytesPerPixel;
        int offsets[4];  // per byte of a pixel; -1 keeps the byte
    } cases[] = {
        {"gray", [] { return new RgbGrayModel(); }, 1, {20, -1, -1, -1}},
        {"rgba", [] { return new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA); }, 4, {30, 20, 20, -1}},
        {"bgra", [] { return new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA); }, 4, {20, 20, 30, -1}},
        {"16-bit gray passes", [] { return new DataModel(DMA::UnsignedInteger, DMA::Bits16, 16); }, 2, {-1, -1, -1, -1}},
        {"RGB in 16 bits passes",
         [] { return new RgbModel(RgbModelAttributes::RgbChannels, DMA::OrderRGBA, DMA::Bits16, 16); }, 2,
         {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DataModel> model(c.model());
        // Two providers with the same pattern: this one gives the untouched input, the other is
        // consumed by the filter.
        std::unique_ptr<RowProviderInterface> plain(patternRows(*model, size, c.bytesPerPixel));
        ImgoFilters::ColorAdjustFilter filter(patternRows(*model, size, c.bytesPerPixel), bright);
        ASSERT_TRUE(filter.isValid()) << c.name;
        EXPECT_EQ(filter.size(), size);
        EXPECT_TRUE(filter.dataModel() == *model) << c.name;
        const std::vector<unsigned char> in = pullAll(*plain);
        const std::vector<unsigned char> out = pullAll(filter);
        ASSERT_EQ(in.size(), out.size());
        const size_t rowBytes = size_t(filter.bytesPerRow());
        for (size_t i = 0; i < in.size(); ++i) {
            const size_t x = i % rowBytes;
            const bool pixel = x < size_t(size.width * c.bytesPerPixel);
            // Padding is treated like a kept byte. It holds 0xEE, 238, so an offset of 20 wrongly
            // added there would show as 255. For bgra, x % 4 == 2 is red and picks 30.
            const int offset = pixel ? c.offsets[x % size_t(c.bytesPerPixel)] : -1;
            // The upper clamp is enough, because the offsets that get added in this test are
            // positive.
            const int want = offset < 0 ? in[i] : std::min(255, in[i] + offset);
            ASSERT_EQ(out[i], want) << c.name << " byte " << i;
        }
    }
}

TEST_F(ColorAdjustFilterTest, PaletteIsAdjustedOnceAndIndexesKept)
{
    // The three alphas differ and have to survive the adjustment; the last entry shows the clamp,
    // 250 + 20 to 255.
    const RgbColor entries[3] = {{0, 10, 20, 255}, {100, 150, 200, 128}, {250, 250, 250, 0}};
    RgbPaletteModel palette(3, entries);
    BrightnessAdjuster bright;
    bright.setBrightness(BrightnessAdjuster::All, 20);
    std::unique_ptr<RowProviderInterface> plain(patternRows(palette, Size(7, 4), 1));
    ImgoFilters::ColorAdjustFilter filter(patternRows(palette, Size(7, 4), 1), bright);
    // The adjustment goes into the palette entries, so the row bytes pass through as they are. The
    // pattern's bytes run past index 2, which does not matter to a plain copy.
    EXPECT_EQ(pullAll(filter), pullAll(*plain));
    // A pointer cast gives null for any other model type, which the next line reports; a reference
    // cast would throw.
    const auto* out = dynamic_cast<const RgbPaletteModel*>(&filter.dataModel());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->numEntries(), 3);
    RgbColor got[3];
    out->getEntries(0, 3, got);
    EXPECT_EQ(got[0], (RgbColor{20, 30, 40, 255}));
    EXPECT_EQ(got[1], (RgbColor{120, 170, 220, 128}));
    EXPECT_EQ(got[2], (RgbColor{255, 255, 255, 0}));
    // The input's own palette is the caller's model and stays as it was.
    RgbColor original[3];
    palette.getEntries(0, 3, original);
    EXPECT_EQ(original[1], entries[1]);
}

TEST_F(ColorAdjustFilterTest, ContrastThroughRowsMatchesTheTable)
{
    const ContrastAdjuster c = contrast(ContrastAdjuster::All, 50);
    const std::vector<unsigned char> table = grayTable(c);
    // The pattern steps by 13 a column, an odd number, so each row of 1000 runs through all 256
    // byte values. 1000 is also a multiple of 8, so the rows need no padding whose 0xEE would be
    // compared with the table.
    const Size size(1000, 2);
    std::unique_ptr<RowProviderInterface> plain(patternRows(RgbGrayModel(), size, 1));
    ImgoFilters::ColorAdjustFilter filter(patternRows(RgbGrayModel(), size, 1), c);
    const std::vector<unsigned char> in = pullAll(*plain);
    const std::vector<unsigned char> out = pullAll(filter);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], table[in[i]]) << i;
}

TEST_F(ColorAdjustFilterTest, FadedGrayBecomesAPaletteOfFadedLevels)
{
    // One level is made transparent to show where alpha comes from: entry 3 keeps the gray model's
    // 0, the others have 255, and the target's 17 is not used.
    RgbGrayModel gray;
    gray.setAlpha(3, 0);
    std::unique_ptr<RowProviderInterface> plain(patternRows(gray, Size(9, 3), 1));
    ImgoFilters::FadeToColor fade(patternRows(gray, Size(9, 3), 1), 50, RgbColor{255, 0, 0, 17});
    ASSERT_TRUE(fade.isValid());
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&fade.dataModel());
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->numEntries(), 256);
    RgbColor entries[256];
    palette->getEntries(0, 256, entries);
    for (int i = 0; i < 256; ++i) {
        // 12750 is 50 * 255, the target's share of red. Level 3 gives red (150 + 12750) / 100 =
        // 129 and green and blue 150 / 100 = 1; the integer divisions cut off the fraction as the
        // fade does.
        const RgbColor want{static_cast<unsigned char>((50 * i + 12750) / 100), static_cast<unsigned char>(50 * i / 100),
                            static_cast<unsigned char>(50 * i / 100), static_cast<unsigned char>(i == 3 ? 0 : 255)};
        ASSERT_EQ(entries[i], want) << "entry " << i;
    }
    EXPECT_EQ(pullAll(fade), pullAll(*plain)) << "gray bytes become the indexes";
}

TEST_F(ColorAdjustFilterTest, FadeOfRgbRowsAndPalettes)
{
    struct Case {
        const char* name;
        DMA::ChannelOrder order;
        unsigned char in[4];
        unsigned char out[4];
    } cases[] = {
        // 25% toward (0, 0, 255): trunc((75 v + 25 t) / 100).
        {"rgba", DMA::OrderRGBA, {200, 100, 0, 77}, {150, 75, 63, 77}},
        {"bgra", DMA::OrderBGRA, {0, 100, 200, 77}, {63, 75, 150, 77}},
    };
    for (const Case& c : cases) {
        RgbModel model(RgbModelAttributes::RgbaChannels, c.order);
        // Capturing c by reference holds because the rows are pulled within this pass of the loop.
        auto* rows = new ImgoTest::GeneratedRows(model, Size(3, 2), [&c](int, unsigned char* p, int n) {
            std::memset(p, 0xEE, size_t(n));
            for (int x = 0; x < 3; ++x)
                std::memcpy(p + 4 * x, c.in, 4);
        });
        ImgoFilters::FadeToColor fade(rows, 25, RgbColor{0, 0, 255, 1});
        ASSERT_TRUE(fade.isValid());
        const std::vector<unsigned char> out = pullAll(fade);
        // Three pixels are 12 bytes, padded to 16, and two rows make 32. Byte 12 of a row is thus
        // the first padding byte.
        ASSERT_EQ(out.size(), 32u);
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(0, std::memcmp(&out[size_t(16 * r + 4 * x)], c.out, 4)) << c.name << " row " << r << " x " << x;
            EXPECT_EQ(out[size_t(16 * r + 12)], 0xEE) << c.name << ": padding touched";
        }
    }

    // Here no row is pulled: the faded palette is already in the model after construction. Black's
    // blue becomes 25 * 255 / 100 = 63.75, cut to 63, and the entries keep their alphas 9 and 10.
    const RgbColor entries[2] = {{200, 100, 0, 9}, {0, 0, 0, 10}};
    ImgoFilters::FadeToColor palette(new ImgoTest::GeneratedRows(RgbPaletteModel(2, entries), Size(4, 1)), 25,
                                     RgbColor{0, 0, 255, 1});
    const auto* faded = dynamic_cast<const RgbPaletteModel*>(&palette.dataModel());
    ASSERT_NE(faded, nullptr);
    RgbColor got[2];
    faded->getEntries(0, 2, got);
    EXPECT_EQ(got[0], (RgbColor{150, 75, 63, 9}));
    EXPECT_EQ(got[1], (RgbColor{0, 0, 63, 10}));
}

TEST(FadeColorTest, SingleColours)
{
    // Alpha stays the colour's own, even at 100 percent where the other three become the target's.
    // Fractions are cut, not rounded: 255 at 50 percent is 127.5 and gives 127, and 100 at 33.3
    // percent leaves 66.7 and gives 66.
    struct Case {
        double percent;
        RgbColor colour;
        RgbColor target;
        RgbColor out;
    } cases[] = {
        {0, {10, 20, 30, 40}, {250, 240, 230, 220}, {10, 20, 30, 40}},
        {100, {10, 20, 30, 40}, {250, 240, 230, 220}, {250, 240, 230, 40}},
        {50, {10, 21, 255, 40}, {0, 0, 0, 0}, {5, 10, 127, 40}},
        {33.3, {100, 0, 0, 1}, {0, 100, 0, 2}, {66, 33, 0, 1}},
        // Outside 0..100 the truncated value keeps its low eight bits: -200 -> 56, 300 -> 44.
        {300, {100, 0, 0, 1}, {0, 100, 0, 2}, {56, 44, 0, 1}},
    };
    for (const Case& c : cases) {
        RgbColor colour = c.colour;
        ImgoFilters::FadeToColor::fadeColor(colour, c.percent, c.target);
        EXPECT_EQ(colour, c.out) << "percent " << c.percent;
    }
    // With NaN the colour bytes have no defined expectation, so the test asks just that the call
    // returns and leaves alpha alone.
    RgbColor nan{9, 9, 9, 9};
    ImgoFilters::FadeToColor::fadeColor(nan, std::nan(""), RgbColor{1, 1, 1, 1});
    EXPECT_EQ(nan.alpha, 9);
}

}  // namespace
