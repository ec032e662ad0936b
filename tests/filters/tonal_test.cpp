// The tone curves (gamma, linear points, user table) with levels and channels, and
// Equalize with equalizePalette: table values, refused inputs and odd histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/color_adjust_filter.h"
#include "filters/equalize.h"
#include "filters/tonal_adjusters.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace InternalFilters;
using DMA = Imgo::DataModelAttributes;

namespace {

// The expected table is recomputed here independently of the adjuster, so a change in rounding, in
// a boundary or in the use of the levels shows up at the exact entry. Each case builds a new
// adjuster, which keeps settings from leaking between cases.
TEST(TonalAdjusterTest, GammaTablesFollowTheFormula)
{
    struct Case {
        double gamma;
        int low;
        int high;
    };
    // The cases cover identity, gammas above and below 1, levels alone, and levels combined with a
    // gamma. All have low < high, which the reference calculation below needs: with crossed levels
    // its first branch would win and give 0 where the adjuster gives 255.
    const Case cases[] = {{1.0, 0, 255}, {2.0, 0, 255}, {2.2, 0, 255}, {0.45, 0, 255}, {1.0, 50, 200}, {3.0, 10, 90}};
    for (const Case& c : cases) {
        GammaAdjuster gamma;
        gamma.setGamma(c.gamma);
        gamma.setLevels(c.low, c.high);
        for (int v = 0; v < 256; ++v) {
            int expected;
            // Low is inclusive and high already maps to 255. Between them the position is scaled
            // to 0..1, raised to 1/gamma and rounded by adding 0.5: gamma 2 with levels 0..255
            // takes 64 to sqrt(64/255) * 255 + 0.5 = 128.25, so 128.
            if (v < c.low)
                expected = 0;
            else if (v >= c.high)
                expected = 255;
            else
                expected = int(std::pow(double(v - c.low) / (c.high - c.low), 1.0 / c.gamma) * 255 + 0.5);
            ASSERT_EQ(gamma.functionValue(v), expected) << "gamma " << c.gamma << " levels " << c.low << ".." << c.high
                                                        << " at " << v;
        }
    }
}

TEST(TonalAdjusterTest, GammaValuesAndLevels)
{
    GammaAdjuster fresh;
    EXPECT_FALSE(fresh.hasAdjustment());
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(fresh.functionValue(v), v);

    GammaAdjuster two;
    two.setGamma(2.0);
    EXPECT_TRUE(two.hasAdjustment());
    EXPECT_EQ(two.functionValue(64), 128);

    GammaAdjuster levels;
    levels.setLevels(50, 200);
    EXPECT_TRUE(levels.hasAdjustment());
    // Starting from -1, which is neither expected level, shows that getLevels really writes both
    // outputs.
    int low = -1, high = -1;
    levels.getLevels(low, high);
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 200);
    // Each boundary is probed on both sides. With gamma 1, 125 lies halfway, so 0.5 * 255 + 0.5 =
    // 128, and 199 gives 149/150 * 255 + 0.5 = 253.8, cut to 253; 255 is reached only at 200.
    const std::pair<int, int> expected[] = {{0, 0}, {49, 0}, {50, 0}, {125, 128}, {199, 253}, {200, 255}, {255, 255}};
    for (auto [in, out] : expected)
        EXPECT_EQ(levels.functionValue(in), out) << in;
}

TEST(TonalAdjusterTest, DegenerateLevelsAndGammasStayInRange)
{
    // Equal or crossed levels give a step at high; a gamma of 0 or below, or NaN, never
    // produces anything outside the byte.
    GammaAdjuster equal;
    equal.setLevels(100, 100);
    EXPECT_EQ(equal.functionValue(99), 0);
    EXPECT_EQ(equal.functionValue(100), 255);
    GammaAdjuster crossed;
    // With low above high, the high level alone decides: 150 is below the low level of 200 and
    // still gives 255.
    crossed.setLevels(200, 50);
    EXPECT_EQ(crossed.functionValue(49), 0);
    EXPECT_EQ(crossed.functionValue(50), 255);
    EXPECT_EQ(crossed.functionValue(150), 255);
    for (double g : {0.0, -1.0, std::nan(""), 1e-300}) {
        GammaAdjuster odd;
        odd.setGamma(g);
        // These levels lie far outside the byte, so all 256 inputs fall between them and reach the
        // power calculation instead of the 0 and 255 shortcuts. At v = 0 the base is 1000/1001000
        // = 1/1001, and an exponent of -1 turns that into 1001, or 255255 after scaling, far too
        // large for a byte.
        odd.setLevels(-1000, 1000000);
        for (int v = 0; v < 256; ++v)
            (void)odd.functionValue(v);  // defined, whatever the value; UBSan checks the casts
    }
}

TEST(TonalAdjusterTest, LinearPoints)
{
    LinearAdjuster none;
    none.setLevels(50, 200);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(none.functionValue(v), v) << "no points is the identity, levels or not";
    // hasAdjustment follows the settings and not the resulting table: it is true here although
    // each entry maps to itself.
    EXPECT_TRUE(none.hasAdjustment());  // the levels moved

    const Imgo::Point2d three[] = {Imgo::Point2d(0, 0), Imgo::Point2d(128, 64), Imgo::Point2d(255, 255)};
    LinearAdjuster linear;
    EXPECT_FALSE(linear.hasAdjustment());
    linear.setPoints(3, three);
    EXPECT_TRUE(linear.hasAdjustment());
    // Values between points are interpolated and cut down, not rounded: 127 gives 127 * 64 / 128 =
    // 63.5, so 63, and 200 on the second segment gives 64 + 72 * 191 / 127 = 172.3, so 172.
    const std::pair<int, int> expected[] = {{0, 0}, {64, 32}, {127, 63}, {128, 64}, {200, 172}, {255, 255}};
    for (auto [in, out] : expected)
        EXPECT_EQ(linear.functionValue(in), out) << in;

    // Levels: 0 below low and 255 from high on around the same segments.
    LinearAdjuster ranged;
    const Imgo::Point2d span[] = {Imgo::Point2d(20, 10), Imgo::Point2d(220, 210)};
    ranged.setPoints(2, span);
    // High is one past the last point, so the end point at 220 still belongs to the segment.
    // Inside the levels the line is y = x - 10, and the levels do not rescale it.
    ranged.setLevels(20, 221);
    EXPECT_EQ(ranged.functionValue(19), 0);
    EXPECT_EQ(ranged.functionValue(20), 10);
    EXPECT_EQ(ranged.functionValue(120), 110);
    EXPECT_EQ(ranged.functionValue(221), 255);
}

TEST(TonalAdjusterTest, LinearKeepsThirtyTwoPoints)
{
    // 40 points along y = x + 1 up to x = 31, then a jump the 33rd point would make.
    std::vector<Imgo::Point2d> points;
    // Points 0 to 31 sit at x = 0, 8, ... 248 with y = x + 1. Point 32 would be (256, 0); if it
    // were kept, 250 would come out as 249 - 2 * 249 / 8, about 186, instead of 249.
    for (int i = 0; i < 40; ++i)
        points.emplace_back(i * 8, i < 32 ? i * 8 + 1 : 0);
    LinearAdjuster linear;
    linear.setPoints(40, points.data());
    for (int v = 0; v < 248; ++v)
        ASSERT_EQ(linear.functionValue(v), v + 1) << v;
    // Past the 32nd point (x 248) the slot behind it holds nothing: slope 0 from (248, 249).
    EXPECT_EQ(linear.functionValue(250), 249);

    // A later, shorter call keeps the earlier slots behind its points.
    const Imgo::Point2d two[] = {Imgo::Point2d(0, 0), Imgo::Point2d(8, 8)};
    // Only slots 0 and 1 are overwritten, so x = 12 lies on a segment from (8, 8) to the left-over
    // (16, 17): 8 + 4 * 9 / 8 = 12 in integer arithmetic.
    linear.setPoints(2, two);
    EXPECT_EQ(linear.functionValue(4), 4);
    EXPECT_EQ(linear.functionValue(12), 8 + (12 - 8) * (17 - 8) / (16 - 8));  // toward the old third point (16, 17)
}

TEST(TonalAdjusterTest, UserTableBetweenLevels)
{
    unsigned char table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<unsigned char>(255 - v);
    UserTableAdjuster user;
    EXPECT_FALSE(user.hasAdjustment());
    user.setTable(table);
    EXPECT_TRUE(user.hasAdjustment());
    user.setLevels(10, 20);
    // Between the levels the table is indexed by the input itself, with no stretching: 10 gives
    // 245 and 19 gives 236, while 20 is already 255.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(user.functionValue(v), v < 10 ? 0 : (v >= 20 ? 255 : 255 - v)) << v;
}

TEST(TonalAdjusterTest, ChannelsAndPixelTypes)
{
    GammaAdjuster gamma;
    gamma.setGamma(2.0);
    EXPECT_EQ(gamma.rgbChannel(), TonalAdjustInterface::All);
    // The mapped value (128) is read from the adjuster, so the cases below depend only on which
    // bytes are routed through the table.
    const unsigned char g64 = gamma.functionValue(64);

    Imgo::ImagePixel rgba(DMA::PixelRgba8Order1);
    rgba.value[0] = rgba.value[1] = rgba.value[2] = rgba.value[3] = 64;
    struct Case {
        TonalAdjustInterface::Channel channel;
        unsigned char bytes[4];
    };
    // Each row lists the expected red, green, blue and alpha. Alpha stays 64 throughout, even for
    // All, and a channel value outside the enumeration changes no colour byte at all.
    const Case cases[] = {
        {TonalAdjustInterface::Red, {g64, 64, 64, 64}},
        {TonalAdjustInterface::Green, {64, g64, 64, 64}},
        {TonalAdjustInterface::Blue, {64, 64, g64, 64}},
        {TonalAdjustInterface::All, {g64, g64, g64, 64}},
        {static_cast<TonalAdjustInterface::Channel>(7), {64, 64, 64, 64}},
    };
    for (const Case& c : cases) {
        gamma.setRgbChannel(c.channel);
        // A fresh output pixel for each case means its pixel type can only have come from
        // adjustColor.
        Imgo::ImagePixel out;
        gamma.adjustColor(rgba, out);
        EXPECT_EQ(out.pixelType, DMA::PixelRgba8Order1);
        EXPECT_EQ(std::vector<unsigned char>(out.value, out.value + 4), std::vector<unsigned char>(c.bytes, c.bytes + 4))
            << "channel " << c.channel;
        Imgo::RgbColor colour{64, 64, 64, 64};
        gamma.adjustColors(1, &colour);
        EXPECT_EQ((std::vector<unsigned char>{colour.red, colour.green, colour.blue, colour.alpha}),
                  std::vector<unsigned char>(c.bytes, c.bytes + 4))
            << "colours, channel " << c.channel;
        // The byte overload of adjustColors counts single gray samples, whereas the colour
        // overload above counts whole RgbColor entries. Checking the second byte shows that the
        // count is honoured.
        unsigned char grayBytes[2] = {64, 64};
        gamma.adjustColors(2, grayBytes);
        EXPECT_EQ(grayBytes[1], g64) << "gray bytes ignore the channel";
    }

    // Green stays selected for the rest of the test: 16-bit gray must pass through unchanged,
    // 8-bit gray is mapped despite the channel, and the clone must report the same channel.
    gamma.setRgbChannel(TonalAdjustInterface::Green);
    Imgo::ImagePixel gray16(DMA::PixelGray16i);
    gray16.value[0] = 64;
    gray16.value[1] = 1;
    Imgo::ImagePixel out;
    gamma.adjustColor(gray16, out);
    EXPECT_EQ(out, gray16);
    Imgo::ImagePixel gray8(DMA::PixelGray8);
    gray8.value[0] = 64;
    gamma.adjustColor(gray8, out);
    EXPECT_EQ(out.value[0], g64);

    // A clone carries every setting.
    std::unique_ptr<ImgoFilters::ColorAdjustInterface> copy(gamma.clone());
    // clone returns the general colour interface, so the cast is needed to reach the tonal
    // settings. The fatal assertion stops the test before a null pointer is used.
    auto* tonal = dynamic_cast<GammaAdjuster*>(copy.get());
    ASSERT_NE(tonal, nullptr);
    EXPECT_EQ(tonal->rgbChannel(), TonalAdjustInterface::Green);
    EXPECT_EQ(tonal->functionValue(64), g64);
}

TEST(TonalAdjusterTest, AdjustersDriveTheColourAdjustFilter)
{
    // Declared first, so the session is destroyed after the filter and the row buffer.
    ImgoTest::ScopedSession session;
    GammaAdjuster gamma;
    gamma.setGamma(2.0);
    ImgoFilters::ColorAdjustFilter filter(
        new ImgoTest::GeneratedRows(Imgo::RgbGrayModel(), Imgo::Size(9, 2),
                                    [](int, unsigned char* b, int n) { std::memset(b, 64, size_t(n)); }),
        gamma);
    Imgo::DataBuffer row(filter.bytesPerRow());
    filter.getNextRow(row);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(row.data()[x], 128);
}

// Returns the equalization table by pushing a gray ramp through it: palette entry i starts with
// red i, so its red afterwards is table[i]. The entry count is passed separately from the vector
// so that zero and negative counts can be tried; a positive n must not exceed the vector's size.
// Alpha is checked on each call.
std::vector<int> equalized(int n, std::vector<unsigned int> histogram)
{
    Imgo::RgbColor palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i), static_cast<unsigned char>(i), 7};
    Equalize::equalizePalette(Equalize::Red, n, histogram.data(), 256, palette);
    std::vector<int> t;
    for (const auto& c : palette) {
        EXPECT_EQ(c.alpha, 7);
        t.push_back(c.red);
    }
    return t;
}

TEST(EqualizeTest, CumulativeTables)
{
    std::vector<unsigned int> first(256, 0);
    // With the whole count in entry 0, the running sum equals the total from the start, so each
    // entry becomes 255.
    first[0] = 1000;
    EXPECT_EQ(equalized(256, first), std::vector<int>(256, 255));

    std::vector<int> flat;
    // Each entry is its cumulative share of the total times 255, cut down: entry 0 is 0.996, so 0,
    // entry 127 is 127.5, so 127, and entry 255 is 255.
    for (int i = 0; i < 256; ++i)
        flat.push_back(int((i + 1) / 256.0 * 255.0));
    EXPECT_EQ(equalized(256, std::vector<unsigned int>(256, 40)), flat);

    // Counts large enough to overflow a 32-bit total.
    EXPECT_EQ(equalized(256, std::vector<unsigned int>(256, 0xFFFFFFFFu)), flat);

    // More than 256 entries: the first 256 count.
    std::vector<unsigned int> longer(300, 40);
    // Were this count part of the total, the 10240 counted in the first 256 entries would be a
    // tiny share of it and the table would drop to 0.
    longer[280] = 1u << 30;
    EXPECT_EQ(equalized(300, longer), flat);

    // No counts at all, or no entries: the identity.
    std::vector<int> identity;
    for (int i = 0; i < 256; ++i)
        identity.push_back(i);
    EXPECT_EQ(equalized(256, std::vector<unsigned int>(256, 0)), identity);
    // The single count of 5 must be ignored when n is 0 or negative; counting it would turn the
    // table into all 255.
    EXPECT_EQ(equalized(0, std::vector<unsigned int>(1, 5)), identity);
    EXPECT_EQ(equalized(-4, std::vector<unsigned int>(1, 5)), identity);

    // Fewer entries: everything is counted by the last one.
    std::vector<int> shortTable = {63, 127, 191, 255};
    shortTable.resize(256, 255);
    EXPECT_EQ(equalized(4, std::vector<unsigned int>(4, 3)), shortTable);
}

TEST(EqualizeTest, PaletteChannels)
{
    std::vector<unsigned int> histogram(256, 0);
    // One count in entry 0 makes the table 255 throughout, so a channel that goes through it is
    // easy to tell from one that keeps its 10, 20 or 30.
    histogram[0] = 1;
    // The second value is a bit mask of the channels expected to change: 1 for red, 2 for green, 4
    // for blue. An unknown channel touches nothing.
    for (auto [channel, touched] : {std::pair{Equalize::Red, 1}, {Equalize::Green, 2}, {Equalize::Blue, 4},
                                    {Equalize::All, 7}, {static_cast<Equalize::Channel>(9), 0}}) {
        Imgo::RgbColor colour{10, 20, 30, 40};
        Equalize::equalizePalette(channel, 256, histogram.data(), 1, &colour);
        EXPECT_EQ(colour.red, touched & 1 ? 255 : 10) << channel;
        EXPECT_EQ(colour.green, touched & 2 ? 255 : 20) << channel;
        EXPECT_EQ(colour.blue, touched & 4 ? 255 : 30) << channel;
        EXPECT_EQ(colour.alpha, 40);
    }
}

// The session is a member, so it is open before each test body runs and closes only after the
// filters and buffers local to that body are gone.
class EqualizeRowsTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};

TEST_F(EqualizeRowsTest, GrayAndRgbRowsGoThroughTheTable)
{
    std::vector<unsigned int> flat(256, 1);
    auto t = [](int v) { return static_cast<unsigned char>(int((v + 1) / 256.0 * 255.0)); };
    // The pattern differs by row and by byte, so a skipped, repeated or shifted row is noticed.
    // The largest value used is 2 * 50 + 10 * 3 = 130, so nothing wraps.
    auto fill = [](int row, unsigned char* b, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>(row * 50 + i * 3);
    };

    // The raw pointer is kept to read the delivery count later, which relies on the input staying
    // alive while the filter does.
    auto* grayRows = new ImgoTest::GeneratedRows(Imgo::RgbGrayModel(), Imgo::Size(11, 3), fill);
    Equalize gray(grayRows, Equalize::All, 256, flat.data());
    ASSERT_TRUE(gray.isValid());
    Imgo::DataBuffer row(gray.bytesPerRow());
    for (int y = 0; y < 3; ++y) {
        gray.getNextRow(row);
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(row.data()[x], t(y * 50 + x * 3)) << x << ", " << y;
    }
    EXPECT_EQ(gray.rowsRemaining(), 0);
    // After the last row: neither the buffer nor the input is touched.
    std::memset(row.data(), 0x5C, size_t(row.numBytes()));
    // A fourth input row would start with 150, so a surviving 0x5C shows that nothing was written.
    gray.getNextRow(row);
    EXPECT_EQ(grayRows->rowsDelivered, 3);
    EXPECT_EQ(row.data()[0], 0x5C);

    const Imgo::RgbModel rgbModel(Imgo::RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    Equalize rgb(new ImgoTest::GeneratedRows(rgbModel, Imgo::Size(5, 2), fill), Equalize::Blue, 256, flat.data());
    ASSERT_TRUE(rgb.isValid());
    Imgo::DataBuffer rgbRow(rgb.bytesPerRow());
    rgb.getNextRow(rgbRow);
    // Five RGBA pixels make 20 bytes, and byte 2 of each group of four is blue, the one channel
    // sent through the table.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(rgbRow.data()[i], i % 4 == 2 ? t(i * 3) : i * 3) << "byte " << i;

    Imgo::ImagePixel pixel(DMA::PixelRgba8Order1);
    pixel.value[0] = pixel.value[1] = pixel.value[2] = pixel.value[3] = 100;
    // convertColor changes the pixel in place and must follow the same channel choice as the rows.
    rgb.convertColor(pixel);
    EXPECT_EQ((std::vector<int>{pixel.value[0], pixel.value[1], pixel.value[2], pixel.value[3]}),
              (std::vector<int>{100, 100, t(100), 100}));
}

TEST_F(EqualizeRowsTest, OtherModelsAreRefused)
{
    std::vector<unsigned int> flat(256, 1);
    Imgo::RgbColor entries[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    // A palette, a 1-bit model and a plain 8-bit DataModel: having 8-bit samples is not enough to
    // be accepted.
    std::unique_ptr<Imgo::DataModel> models[] = {
        std::make_unique<Imgo::RgbPaletteModel>(2, entries),
        std::make_unique<Imgo::BitonalModel>(),
        std::make_unique<Imgo::DataModel>(DMA::UnsignedInteger, DMA::Bits8, 8),
    };
    for (const auto& model : models) {
        // The test keeps ownership, since a refused filter does not take over its input. Being
        // declared before the filter, the input also outlives it.
        std::unique_ptr<ImgoTest::GeneratedRows> input(new ImgoTest::GeneratedRows(*model, Imgo::Size(4, 4)));
        Equalize filter(input.get(), Equalize::All, 256, flat.data());
        EXPECT_FALSE(filter.isValid()) << model->dataModelType();
        // The buffer has a fixed size, so the refused filter is not asked for its row length. The
        // call must return without pulling a row from the input.
        Imgo::DataBuffer row(64);
        filter.getNextRow(row);
        EXPECT_EQ(input->rowsDelivered, 0);
    }
}

}  // namespace
