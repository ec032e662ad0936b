// Median cut and octree palettes: cell low ends, split channels, palette sizes, answers
// for seen and unseen colours, and the palette filter's direct reads of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "filters/color_quantizers.h"
#include "filters/palette_conversion.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"

using namespace ImgoFilters;
using Imgo::RgbColor;

namespace {

class QuantizerTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};

using Colours = std::vector<RgbColor>;

// An image cycling through `colours`, `width` pixels a row.
ImgoTest::GeneratedRows* cycling(const Colours& colours, int width, int height)
{
    // Pixel number y * width + x takes the colour of that number, wrapping at the end of the list.
    // A test therefore needs at least as many pixels as colours for each colour to appear, and a
    // colour's count depends on the image size.
    return PaletteTest::rgbaRows(width, height,
                                 [colours, width](int x, int y) { return colours[size_t(y * width + x) % colours.size()]; });
}

// A template, so that either quantiser can be passed by its own type. The vector is sized from
// numColors first because getColors writes through a bare pointer.
template <class Quantizer>
Colours paletteOf(const Quantizer& q)
{
    Colours palette(size_t(q.numColors()));
    q.getColors(palette.data());
    return palette;
}

// Leaves alpha out, for comparisons where only the colour matters.
std::tuple<int, int, int> rgb(const RgbColor& c) { return {c.red, c.green, c.blue}; }

// Counts its own deletion.
class DeletedRows : public ImgoTest::GeneratedRows {
public:
    explicit DeletedRows(bool& deleted)
        : GeneratedRows(PaletteTest::rgbaModel(), Imgo::Size(3, 3)), deleted_(deleted)
    {
    }
    ~DeletedRows() override { deleted_ = true; }

private:
    // Written from the destructor, so the flag has to outlive the rows; the tests declare it
    // before creating them.
    bool& deleted_;
};

// Forwards to a quantiser through the interface, so the palette filter cannot read it directly.
class Forwarding : public QuantizeColorInterface {
public:
    explicit Forwarding(const QuantizeColorInterface& q) : q_(q) {}
    unsigned char quantizeColor(RgbColor c) const override { return q_.quantizeColor(c); }

private:
    // Not owned: the quantiser has to outlive this object and any filter that calls it.
    const QuantizeColorInterface& q_;
};

Colours randomImageColours(PaletteTest::Random& random, int count)
{
    Colours colours(static_cast<size_t>(count));
    for (RgbColor& c : colours)
        c = random.colour();
    return colours;
}

TEST_F(QuantizerTest, MedianCutOfSixteenCellsGivesTheirLowEnds)
{
    Colours colours, lowEnds;
    for (int i = 0; i < 16; ++i) {
        // A cell is 8 levels wide in each channel. 37 is odd, so r differs for each i and the 16
        // colours fall into 16 cells. For i = 1: r = 5, g = 16, b = 29, low end (40, 128, 232),
        // and the pixel colour (41, 135, 235) has to be answered with that low end.
        const int r = (i * 37) % 32, g = (i * 11 + 5) % 32, b = (31 - i * 2);
        lowEnds.push_back(RgbColor{static_cast<unsigned char>(r * 8), static_cast<unsigned char>(g * 8),
                                   static_cast<unsigned char>(b * 8), 255});
        colours.push_back(RgbColor{static_cast<unsigned char>(r * 8 + i % 8), static_cast<unsigned char>(g * 8 + 7),
                                   static_cast<unsigned char>(b * 8 + 3), 255});
    }
    // 63 pixels show the first 15 colours four times and the last one three times. 16 cells fit
    // within 256 entries, so no cells have to share one.
    MedianCutQuantize q(cycling(colours, 7, 9), 256);
    const Colours palette = paletteOf(q);
    ASSERT_EQ(palette.size(), 16u);
    for (size_t i = 0; i < colours.size(); ++i) {
        const int index = q.quantizeColor(colours[i]);
        ASSERT_LT(index, 16);
        EXPECT_EQ(rgb(palette[size_t(index)]), rgb(lowEnds[i])) << "colour " << i;
        EXPECT_EQ(palette[size_t(index)].alpha, 255);
    }

    // White's cell starts at 31 * 8 = 248, yet the entry must be full 255. Colour 0 above also has
    // blue in cell 31 and keeps 248 there, so this is not a rule for a single channel.
    MedianCutQuantize white(cycling({{255, 255, 255, 255}}, 64, 64), 256);
    ASSERT_EQ(white.numColors(), 1);
    EXPECT_EQ(rgb(paletteOf(white)[0]), std::make_tuple(255, 255, 255));
}

TEST_F(QuantizerTest, MedianCutSplitsAlongTheWidestChannel)
{
    // Three colours, one pixel each, cut into two boxes: the lower box takes the first
    // colour in the split channel's order.
    struct Case {
        const char* name;
        Colours colours;
        Colours expected;  // in box order
    };
    // The box with two colours shows their mean: in the red case (128 + 248) / 2 = 188 and (0 + 8)
    // / 2 = 4. The colours are picked so that another split channel would put a different colour
    // first: ordered by green, the red case would start with (128, 0, 0).
    const Case cases[] = {
        {"red", {{0, 16, 0, 255}, {128, 0, 0, 255}, {248, 8, 0, 255}}, {{0, 16, 0, 255}, {188, 4, 0, 255}}},
        {"green", {{16, 0, 0, 255}, {0, 128, 0, 255}, {8, 248, 0, 255}}, {{16, 0, 0, 255}, {4, 188, 0, 255}}},
        {"blue", {{0, 16, 0, 255}, {0, 0, 128, 255}, {0, 8, 248, 255}}, {{0, 16, 0, 255}, {0, 4, 188, 255}}},
        // Equal red and blue ranges: blue is split.
        {"blue over red", {{0, 0, 128, 255}, {128, 0, 0, 255}, {248, 0, 248, 255}},
         {{128, 0, 0, 255}, {124, 0, 188, 255}}},
        // Equal blue and green ranges: blue is split.
        {"blue over green", {{0, 0, 128, 255}, {0, 128, 0, 255}, {0, 248, 248, 255}},
         {{0, 128, 0, 255}, {0, 124, 188, 255}}},
        // Equal green and red ranges: green is split.
        {"green over red", {{0, 128, 0, 255}, {128, 0, 0, 255}, {248, 248, 0, 255}},
         {{128, 0, 0, 255}, {124, 188, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MedianCutQuantize q(cycling(c.colours, 3, 1), 2);
        const Colours palette = paletteOf(q);
        ASSERT_EQ(palette.size(), 2u);
        EXPECT_EQ(rgb(palette[0]), rgb(c.expected[0]));
        EXPECT_EQ(rgb(palette[1]), rgb(c.expected[1]));
    }
}

TEST_F(QuantizerTest, MedianCutSizesAndAbsentColours)
{
    PaletteTest::Random random(7);
    const Colours colours = randomImageColours(random, 3000);
    struct Case {
        int wanted;
        int made;
    };
    // A request below 1 still makes one entry, and one above 256 is held at 256, the most that a
    // one-byte index can address.
    for (const Case c : {Case{4, 4}, Case{0, 1}, Case{-3, 1}, Case{256, 256}, Case{1000, 256}}) {
        SCOPED_TRACE(c.wanted);
        MedianCutQuantize q(cycling(colours, 50, 60), c.wanted);
        EXPECT_EQ(q.numColors(), c.made);
        for (const RgbColor& colour : colours)
            ASSERT_LT(q.quantizeColor(colour), c.made);
    }

    // A colour in a cell the image never used answers 0, whatever entry is nearest.
    MedianCutQuantize two(cycling({{8, 8, 8, 255}, {200, 200, 200, 255}}, 4, 4), 256);
    ASSERT_EQ(two.numColors(), 2);
    // The light entry must not be entry 0, otherwise the answers of 0 below could not be told from
    // a nearest match.
    const int white = two.quantizeColor({200, 200, 200, 255});
    EXPECT_NE(white, 0);
    // 208 / 8 is 26 where 200 / 8 is 25, so a single step along red already leaves the used cell.
    EXPECT_EQ(two.quantizeColor({208, 200, 200, 255}), 0);
    EXPECT_EQ(two.quantizeColor({255, 255, 255, 255}), 0);
}

TEST_F(QuantizerTest, QuantizersDeleteTheirInputAndSurviveOddInputs)
{
    // Each quantiser is a temporary that is gone at the end of its statement, so the flag shows
    // that the input went at the latest with it. The test itself never deletes source.
    for (int which = 0; which < 2; ++which) {
        bool deleted = false;
        auto* source = new DeletedRows(deleted);
        if (which == 0)
            MedianCutQuantize(source, 16);
        else
            OctreeQuantize(source, 16);
        EXPECT_TRUE(deleted) << which;
    }
    // Rows of one byte a pixel: read as four bytes a pixel, never past the row buffer.
    for (int which = 0; which < 2; ++which) {
        ImgoTest::GeneratedRows* gray = PaletteTest::grayRows(33, 5, [](int x, int) { return x * 7; });
        if (which == 0)
            EXPECT_GE(MedianCutQuantize(gray, 16).numColors(), 1);
        else
            EXPECT_GE(OctreeQuantize(gray, 16).numColors(), 1);
    }
    // Without input there are no entries, yet quantizeColor still answers 0. Callers have to look
    // at numColors before using that answer as an index into a palette.
    MedianCutQuantize noMedian(nullptr, 16);
    OctreeQuantize noOctree(nullptr, 16);
    EXPECT_EQ(noMedian.numColors(), 0);
    EXPECT_EQ(noOctree.numColors(), 0);
    EXPECT_EQ(noMedian.quantizeColor({9, 9, 9, 255}), 0);
    EXPECT_EQ(noOctree.quantizeColor({9, 9, 9, 255}), 0);
}

TEST_F(QuantizerTest, OctreeLimitsAndPaletteMeans)
{
    PaletteTest::Random random(11);
    Colours colours = randomImageColours(random, 5000);
    // Runs of equal pixels and near colours, as photographs have.
    for (size_t i = 0; i + 4 < colours.size(); i += 9)
        colours[i + 1] = colours[i + 2] = colours[i + 3] = colours[i];

    const auto build = [&](int limit) { return std::make_unique<OctreeQuantize>(cycling(colours, 100, 50), limit); };
    const auto q256 = build(256);
    EXPECT_LE(q256->numColors(), 256);
    EXPECT_GT(q256->numColors(), 100);
    // Limits under 3 or over 256 are not taken at their word: they give the same palette as 256.
    // The smallest limit honoured in this test is 3, in the next loop.
    for (const int limit : {2, 0, 1, 257, 1000}) {
        SCOPED_TRACE(limit);
        const auto q = build(limit);
        EXPECT_EQ(paletteOf(*q).size(), paletteOf(*q256).size());
        const Colours a = paletteOf(*q), b = paletteOf(*q256);
        // Both sizes bound the loop because the EXPECT above lets the test go on after a mismatch.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "entry " << i;
    }

    for (const int limit : {3, 16, 256}) {
        SCOPED_TRACE(limit);
        const auto q = build(limit);
        EXPECT_LE(q->numColors(), limit);
        EXPECT_GE(q->numColors(), 1);
        // Each entry is the integer mean of the pixels that map to it.
        std::map<int, std::array<unsigned long long, 4>> sums;
        // Groups the image's pixels by the index they are answered with, which works since 100 by
        // 50 pixels show each of the 5000 colours once. This also checks that, after nodes are
        // merged, a seen colour still leads to the leaf that counted it. s[3] is the pixel count,
        // and a new map entry starts at zero.
        for (const RgbColor& c : colours) {
            const int index = q->quantizeColor(c);
            ASSERT_LT(index, q->numColors());
            auto& s = sums[index];
            s[0] += c.red;
            s[1] += c.green;
            s[2] += c.blue;
            s[3] += 1;
        }
        const Colours palette = paletteOf(*q);
        for (const auto& [index, s] : sums)
            EXPECT_EQ(rgb(palette[size_t(index)]), std::make_tuple(int(s[0] / s[3]), int(s[1] / s[3]), int(s[2] / s[3])))
                << "entry " << index;
    }
}

TEST_F(QuantizerTest, OctreeAnswersSeenAndUnseenColours)
{
    // The last two colours differ only in the lowest bit of red, so they get separate leaves just
    // at the deepest level. Five colours are far below the limit, nothing is merged, and each
    // entry equals its colour exactly.
    const Colours colours = {{10, 200, 30, 255}, {250, 250, 250, 255}, {0, 0, 0, 255}, {128, 64, 32, 255},
                             {129, 64, 32, 255}};
    OctreeQuantize q(cycling(colours, 4, 3), 256);
    const Colours palette = paletteOf(q);
    ASSERT_EQ(palette.size(), 5u);
    for (const RgbColor& c : colours)
        EXPECT_EQ(palette[q.quantizeColor(c)], c);

    PaletteTest::Random random(3);
    for (int i = 0; i < 2000; ++i) {
        const RgbColor c = random.colour();
        // Holds for seen colours too, because their own entry is at distance 0.
        ASSERT_EQ(q.quantizeColor(c), PaletteTest::bruteNearest(palette, c.red, c.green, c.blue))
            << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
    // Off by one in the last bit only: unseen, so the nearest entry, not the neighbour's leaf.
    EXPECT_EQ(palette[q.quantizeColor({130, 64, 32, 255})], colours[4]);
    EXPECT_EQ(palette[q.quantizeColor({127, 64, 32, 255})], colours[3]);
}

TEST_F(QuantizerTest, OctreeReducesTheSmallestNodeOfTheDeepestLevelNewestFirst)
{
    // With three colours allowed the fourth leaf forces a reduction: A and B part at the
    // last level, C and D too, so both parents wait on the deepest list, C's newest.
    const RgbColor a{0, 0, 0, 255}, b{0, 0, 1, 255}, c{255, 0, 0, 255}, d{255, 0, 1, 255};
    struct Case {
        const char* name;
        Colours pixels;
        Colours palette;
    };
    // A merged pair shows as its first colour: the blues 0 and 1 have an integer mean of 0, so A
    // with B reads as A, and C with D as C. In the second case A and B have two pixels against
    // three for C and D, so A and B are merged although their parent is older.
    const Case cases[] = {
        {"equal counts: the newest goes", {a, b, c, d}, {a, b, c}},
        {"the smaller count goes though older", {a, b, c, c, d}, {a, c, d}},
        {"the larger count stays though newest", {a, a, b, c, d}, {a, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One row as wide as the list, so each listed pixel comes exactly once and in this order;
        // the order decides which node is newest.
        OctreeQuantize q(cycling(k.pixels, int(k.pixels.size()), 1), 3);
        EXPECT_EQ(paletteOf(q), k.palette);
    }
}

TEST_F(QuantizerTest, PaletteFilterReadsTheQuantizersDirectlyWithTheSameAnswers)
{
    PaletteTest::Random random(5);
    const Colours colours = randomImageColours(random, 997);
    // 37 * 23 is 851 pixels, fewer than the 997 colours, so pixel x shows colours[x] without
    // wrapping.
    const int width = 37, height = 23;
    const MedianCutQuantize median(cycling(colours, width, height), 64);
    const OctreeQuantize octree(cycling(colours, width, height), 64);
    for (const QuantizeColorInterface* q : {static_cast<const QuantizeColorInterface*>(&median),
                                            static_cast<const QuantizeColorInterface*>(&octree)}) {
        for (const bool keyed : {false, true}) {
            // The entries are all alike, so the indexes checked below can come only from the
            // quantiser, not from matching against the palette.
            const Colours palette(64, RgbColor{1, 2, 3, 255});
            const Forwarding forwarding(*q);
            // Each filter gets its own source rows, while both share the one quantiser, directly
            // here and through the forwarder below.
            ConvertRgbToPaletted direct(cycling(colours, width, height), palette.data(), 64, q);
            ConvertRgbToPaletted called(cycling(colours, width, height), palette.data(), 64, &forwarding);
            if (keyed) {
                direct.setPaletteKeyColor(5, 6);
                called.setPaletteKeyColor(5, 6);
            }
            const PaletteTest::Rows a = PaletteTest::pullAll(direct);
            EXPECT_EQ(a, PaletteTest::pullAll(called));
            for (size_t x = 0; x < size_t(width * height); ++x) {
                const int expected = q->quantizeColor(colours[x]);
                // The key setting replaces index 5 by 6 in the output, so in a keyed run a 6 can
                // stand for either answer.
                EXPECT_EQ(a[x / width][x % width], keyed && expected == 5 ? 6 : expected) << "pixel " << x;
            }
        }
    }
}

}  // namespace
