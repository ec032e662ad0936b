// The gray-ramp and quantiser palette filters (windows, keys, spans, clamped sizes, refused
// inputs) and the two nearest-colour maps against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "filters/palette_conversion.h"
#include "image/color/palette_model.h"
#include "image/image_filter.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"

using namespace ImgoFilters;
using PaletteTest::Rows;
using Imgo::RgbColor;

namespace {

// All five constants have alpha 255, so the RGB filter's rule for alpha zero leaves them alone; a
// test that needs a transparent pixel spells it out with alpha 0.
constexpr RgbColor kBlack{0, 0, 0, 255};
constexpr RgbColor kWhite{255, 255, 255, 255};
constexpr RgbColor kRed{255, 0, 0, 255};
constexpr RgbColor kGreen{0, 255, 0, 255};
constexpr RgbColor kBlue{0, 0, 255, 255};

// Answers the nearest palette entry through the interface, as a host's own quantiser would.
class NearestQuantizer : public QuantizeColorInterface {
public:
    explicit NearestQuantizer(std::vector<RgbColor> palette) : palette_(std::move(palette)) {}
    unsigned char quantizeColor(RgbColor c) const override
    {
        // Ties go to the lowest index, as in bruteNearest. The cast keeps the index whole up to
        // 255, and the 300-entry palette used below still fits because its duplicates of red all
        // answer 1.
        return static_cast<unsigned char>(PaletteTest::bruteNearest(palette_, c.red, c.green, c.blue));
    }

private:
    std::vector<RgbColor> palette_;
};

class PaletteConversionTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so the session exists before the body
    // runs and outlives the filters that are local to it.
    ImgoTest::ScopedSession session;
};

// One row holding the levels 0..255 in order.
ImgoTest::GeneratedRows* allLevels(int height = 1)
{
    // The level equals the column, so byte g of a pulled row is directly the index that level g
    // was mapped to.
    return PaletteTest::grayRows(256, height, [](int x, int) { return x; });
}

// Maps the levels 0..255 in two ways, by pulling a row and by convert() on single pixels, and
// expects both to agree. The indices of the pulled row are returned, so a caller that checks them
// has checked the pixel path too.
std::vector<int> grayIndices(int low, int high, int n, std::pair<int, int> key = {-1, -1})
{
    RgbColor first = kWhite, second = kBlack;
    ConvertGrayToPaletted filter(allLevels(), static_cast<unsigned char>(low), static_cast<unsigned char>(high),
                                 first, second, n);
    // Index 0 is a usable key, so a negative number is what stands for "no key"; setKeyColor is
    // then not called at all.
    if (key.first >= 0)
        filter.setKeyColor(key.first, key.second);
    EXPECT_TRUE(filter.isValid());
    const Rows rows = PaletteTest::pullAll(filter);
    // pullAll keeps bytesPerRow() bytes, which may include padding after the 256 pixels, so the
    // copy stops at 256.
    std::vector<int> levels(rows.at(0).begin(), rows.at(0).begin() + 256);
    for (int g = 0; g < 256; ++g) {
        // convert() rewrites both the value and the type in place, so a fresh gray pixel is needed
        // for each level.
        Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelGray8);
        pixel.value[0] = static_cast<unsigned char>(g);
        filter.convert(pixel);
        EXPECT_EQ(pixel.value[0], levels[size_t(g)]) << "convert of level " << g;
        EXPECT_EQ(pixel.pixelType, Imgo::DataModelAttributes::PixelPalette);
    }
    return levels;
}

TEST_F(PaletteConversionTest, GrayWindowsMapOntoTheRamp)
{
    // With 256 entries for 256 levels each step is one level wide, so the mapping must be the
    // identity.
    const std::vector<int> full = grayIndices(0, 255, 256);
    for (int g = 0; g < 256; ++g)
        EXPECT_EQ(full[size_t(g)], g);

    // Window 100..199 in ten steps; the ends take everything outside it.
    struct Case {
        std::pair<int, int> key;
        int below;   // levels 0..99
        int first;   // levels 100..109
        int second;  // levels 110..119
        int last;    // levels 190..199
        int above;   // levels 200..255
    };
    // The window holds 100 levels in ten steps, so 150 gives (150 - 100) / 10 = 5. With key {0,
    // 1}, levels 100..109 would give 0, which is the key, and become 1, the same as 110..119. With
    // key {9, 3}, levels 190..199 give 9 and become 3, while those below the window take the key
    // 9.
    const Case cases[] = {
        {{-1, -1}, 0, 0, 1, 9, 9},
        {{0, 1}, 0, 1, 1, 9, 9},  // the key below the window, its in-window levels replaced
        {{9, 3}, 9, 0, 1, 3, 9},  // levels above the window keep n - 1 even when it is the key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key.first << " -> " << c.key.second);
        const std::vector<int> window = grayIndices(100, 199, 10, c.key);
        for (int g = 0; g < 256; ++g) {
            // The last branch covers 120..189, which gives 2..8. Neither key is in that range, so
            // the plain formula holds for the three cases; with {9, 3}, levels 130..139 give 3 by
            // themselves, since 3 is the replacement and not the key.
            const int expected = g < 100 ? c.below
                                 : g < 110 ? c.first
                                 : g < 120 ? c.second
                                 : g >= 190 && g < 200 ? c.last
                                 : g >= 200 ? c.above
                                            : (g - 100) / 10;
            EXPECT_EQ(window[size_t(g)], expected) << "level " << g;
        }
    }
}

TEST_F(PaletteConversionTest, RampRunsFromTheSecondColourToTheFirst)
{
    RgbColor first{200, 40, 0, 7}, second{0, 40, 255, 255};
    ConvertGrayToPaletted filter(allLevels(), 0, 255, first, second, 5);
    // A cast to a reference throws std::bad_cast when the model is of another type, so the test
    // fails there instead of going on with a null pointer. The entry count is asserted before five
    // entries are read.
    const auto& model = dynamic_cast<const Imgo::RgbPaletteModel&>(filter.dataModel());
    ASSERT_EQ(model.numEntries(), 5);
    RgbColor entries[5];
    model.getEntries(0, 5, entries);
    // Red steps by (0 - 200 + 1) / 5 = -39.8, blue by 256 / 5 = 51.2, green by 1 / 5.
    const RgbColor expected[5] = {{0, 40, 255, 255}, {39, 40, 204, 255}, {79, 40, 153, 255}, {119, 40, 102, 255},
                                  first};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].red, expected[i].red) << "entry " << i;
        EXPECT_EQ(entries[i].green, expected[i].green) << "entry " << i;
        EXPECT_EQ(entries[i].blue, expected[i].blue) << "entry " << i;
        EXPECT_EQ(entries[i].alpha, expected[i].alpha) << "entry " << i;
    }
}

TEST_F(PaletteConversionTest, PaletteSizesOutsideOneTo256AreClamped)
{
    struct Case {
        int n;
        int entries;
        int maxIndex;
    };
    // Sizes below one become a single entry and 300 becomes 256, the largest count a one-byte
    // index can address.
    for (const Case c : {Case{0, 1, 0}, Case{-5, 1, 0}, Case{300, 256, 255}}) {
        SCOPED_TRACE(c.n);
        RgbColor first = kWhite, second = kBlack;
        ConvertGrayToPaletted gray(allLevels(), 0, 255, first, second, c.n);
        // The row holds every gray level, so its maximum is the highest index in use: 0 with one
        // entry, 255 with 256.
        const std::vector<unsigned char> row = PaletteTest::pullAll(gray).at(0);
        EXPECT_EQ(*std::max_element(row.begin(), row.begin() + 256), c.maxIndex);

        // The array really has 300 entries, so the size passed in describes existing memory. Black
        // comes first and red fills the rest, which makes the answer for red tell the sizes apart:
        // 0 when black is the sole entry, otherwise 1, the lowest of the equal reds.
        std::vector<RgbColor> palette(300, kRed);
        palette[0] = kBlack;
        NearestQuantizer quantizer(palette);
        ConvertRgbToPaletted rgb(PaletteTest::rgbaRows(4, 2, [](int, int) { return kBlack; }), palette.data(), c.n,
                                 &quantizer);
        // The entry count of the RGB filter's model is checked for the upper clamp alone; for 0
        // and -5 the test asks that both rows still arrive.
        if (c.entries == 256) {
            EXPECT_EQ(dynamic_cast<const Imgo::RgbPaletteModel&>(rgb.dataModel()).numEntries(), 256);
        }
        EXPECT_EQ(PaletteTest::pullAll(rgb).size(), 2u);

        InverseColormap inverse(palette.data(), c.n);
        EXPECT_EQ(inverse.getNumColors(), c.entries);
        EXPECT_EQ(inverse.indexForColor(kRed), c.entries == 1 ? 0 : 1);
        NearestNeighborColormap nearest(palette.data(), c.n);
        EXPECT_EQ(nearest.indexForColor(kRed), c.entries == 1 ? 0 : 1);
        // With a single entry there is no other to name, so entry 0 answers with itself; with 256
        // the nearest to black is the first red.
        EXPECT_EQ(nearest.indexClosestTo(0), c.entries == 1 ? 0 : 1);
    }
}

TEST_F(PaletteConversionTest, PixelsOutsideTheSpansTakeTheKeyIndex)
{
    struct Case {
        std::vector<std::pair<int, int>> spans;
        std::vector<bool> inside;  // per pixel of a 12-pixel row
    };
    // Turns a list of columns into one flag per pixel, so that the cases can name the converted
    // pixels directly.
    const auto mask = [](std::initializer_list<int> xs) {
        std::vector<bool> m(12, false);
        for (int x : xs)
            m[size_t(x)] = true;
        return m;
    };
    // Spans are pairs of start and width. In the second case {-3, 5} covers -3..1 and leaves 0 and
    // 1, {1, 4} adds 2..4, and {10, 100} is cut to 10 and 11. In the third, {0, 8} starts before
    // the end of {6, 3}, so nothing in it is converted anew and 0..5 stay outside; the negative
    // width adds nothing.
    const Case cases[] = {
        {{{2, 3}, {8, 2}}, mask({2, 3, 4, 8, 9})},
        // Spans reaching outside the row, overlapping or going back: each pixel once, nothing past the row.
        {{{-3, 5}, {1, 4}, {10, 100}}, mask({0, 1, 2, 3, 4, 10, 11})},
        {{{6, 3}, {0, 8}, {7, -2}}, mask({6, 7, 8})},
    };
    for (const Case& c : cases) {
        // Key 7 differs from both answers expected inside the spans, 5 for gray and 3 for blue, so
        // the replacement 8 never comes into play and just the fill outside the spans changes.
        for (const std::pair<int, int>& key : {std::pair{-1, -1}, std::pair{7, 8}}) {
            SCOPED_TRACE(testing::Message() << "key " << key.first << ", spans " << c.spans.size());
            // Level 150 maps to 5 in the window 100..199 of 10: mapping twice would give 0.
            ImgoTest::GeneratedRows* source = PaletteTest::grayRows(12, 2, [](int, int) { return 150; });
            // The raw pointer is kept so that the spans can be set before the first pull and the
            // restart count read afterwards, while the filter over this source is still in scope.
            source->spans = c.spans;
            RgbColor first = kWhite, second = kBlack;
            ConvertGrayToPaletted gray(source, 100, 199, first, second, 10);
            if (key.first >= 0)
                gray.setKeyColor(key.first, key.second);
            // Without a key, pixels outside the spans are expected to hold index 0.
            const int keyIndex = key.first >= 0 ? key.first : 0;
            for (const auto& row : PaletteTest::pullAll(gray))
                for (int x = 0; x < 12; ++x)
                    EXPECT_EQ(row[size_t(x)], c.inside[size_t(x)] ? 5 : keyIndex) << "gray pixel " << x;
            // Two rows were pulled, so the count has to be two whatever the spans of the case look
            // like.
            EXPECT_EQ(source->restarts, 2);

            ImgoTest::GeneratedRows* rgbSource = PaletteTest::rgbaRows(12, 2, [](int, int) { return kBlue; });
            rgbSource->spans = c.spans;
            // Nine entries make the key 7 and its replacement 8 valid indices. Blue stands at 3
            // alone, so a converted pixel cannot be mistaken for a filled one.
            const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue, kGreen, kBlack, kBlack, kBlack, kBlack};
            NearestQuantizer quantizer(palette);
            ConvertRgbToPaletted rgb(rgbSource, palette.data(), int(palette.size()), &quantizer);
            if (key.first >= 0)
                rgb.setPaletteKeyColor(key.first, key.second);
            for (const auto& row : PaletteTest::pullAll(rgb)) {
                for (int x = 0; x < 12; ++x)
                    EXPECT_EQ(row[size_t(x)], c.inside[size_t(x)] ? 3 : keyIndex) << "rgb pixel " << x;
                // Rows are bytesPerRow() long; when that is more than 12, the bytes after the last
                // pixel must hold the fill index as well. When it is exactly 12 the loop does
                // nothing.
                for (size_t x = 12; x < row.size(); ++x)
                    EXPECT_EQ(row[x], keyIndex) << "padding byte " << x;
            }
        }
    }
}

TEST_F(PaletteConversionTest, RgbKeyTakesAlphaZeroAndReplacesQuantisedKeys)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue};
    NearestQuantizer quantizer(palette);
    // Black, white, red, blue, then black and blue with alpha 0.
    const RgbColor pixels[6] = {kBlack, kWhite, kRed, kBlue, {0, 0, 0, 0}, {0, 0, 255, 0}};
    // The same pixels go through a filter without a key and one with a key, so the differences in
    // the result come from the key.
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        ConvertRgbToPaletted filter(PaletteTest::rgbaRows(6, 1, [&](int x, int) { return pixels[x]; }), palette.data(),
                                    4, &quantizer);
        if (keyed)
            filter.setPaletteKeyColor(2, 3);
        const std::vector<unsigned char> row = PaletteTest::pullAll(filter).at(0);
        // With key 2 and replacement 3, red quantises to the key and moves to 3, and the two
        // pixels with alpha 0 become 2 whatever their colour is. Without a key alpha plays no
        // part: the transparent black gives 0 and the transparent blue gives 3.
        const std::vector<int> expected =
            keyed ? std::vector<int>{0, 1, 3, 3, 2, 2} : std::vector<int>{0, 1, 2, 3, 0, 3};
        EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 6), expected);

        const auto& model = dynamic_cast<const Imgo::RgbPaletteModel&>(filter.dataModel());
        // Setting the key also makes its palette entry transparent. The replacement entry 3 must
        // stay opaque, or the red pixels moved there would vanish.
        EXPECT_EQ(model.isTransparent(2), keyed);
        EXPECT_TRUE(model.isOpaque(3));
        EXPECT_TRUE(model.isOpaque(0));

        // Pixel conversion quantises without the key rule.
        Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelRgba8Order1);
        pixel.value[0] = 255;
        pixel.value[1] = pixel.value[2] = pixel.value[3] = 0;
        // The index overwrites value[0] and the type changes in the same object, so after the call
        // the pixel is to be read as a palette index and not as a colour.
        filter.convertColor(pixel);
        EXPECT_EQ(pixel.value[0], 2);
        EXPECT_EQ(pixel.pixelType, Imgo::DataModelAttributes::PixelPalette);
    }
}

TEST_F(PaletteConversionTest, RgbWithoutAlphaIsNeverKeyedByItsFourthByte)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue};
    NearestQuantizer quantizer(palette);
    // The model declares three colour channels, yet rgbaRows still writes four bytes per pixel, so
    // the first pixel carries a 0 where RGBA data would have its alpha.
    const Imgo::RgbModel rgb24(Imgo::RgbModelAttributes::RgbChannels, Imgo::DataModelAttributes::OrderRGBA);
    ConvertRgbToPaletted filter(
        PaletteTest::rgbaRows(3, 1, [](int x, int) { return x == 0 ? RgbColor{255, 255, 255, 0} : kBlue; }, rgb24),
        palette.data(), 4, &quantizer);
    // The key 0 differs from both expected answers. If the fourth byte of the white pixel were
    // taken for alpha, row[0] would be 0 instead of white's index 1.
    filter.setPaletteKeyColor(0, 2);
    const std::vector<unsigned char> row = PaletteTest::pullAll(filter).at(0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 3);
}

TEST_F(PaletteConversionTest, UnconvertibleInputThrowsAndStaysTheCallers)
{
    const Imgo::DataModel generic(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits8, 8);
    // The unique_ptr keeps the source throughout, because a constructor that throws must not have
    // taken it over. If a filter deleted it as well, it would be freed twice.
    std::unique_ptr<ImgoTest::GeneratedRows> source(new ImgoTest::GeneratedRows(generic, Imgo::Size(4, 4)));
    const std::vector<RgbColor> palette = {kBlack, kWhite};
    NearestQuantizer quantizer(palette);
    RgbColor first = kWhite, second = kBlack;
    // Each lambda builds a temporary filter. Both use the same source, so the first refusal must
    // leave it fit for the second.
    const std::function<void()> constructors[] = {
        [&] { ConvertGrayToPaletted(source.get(), 0, 255, first, second, 2); },
        [&] { ConvertRgbToPaletted(source.get(), palette.data(), 2, &quantizer); },
    };
    for (const auto& construct : constructors) {
        try {
            construct();
            ADD_FAILURE() << "no exception";
        } catch (Imgo::ImageFilterException* e) {
            // The exception is thrown as a pointer, so it is caught as one and the handler has to
            // delete it.
            EXPECT_EQ(e->getExceptionType(), Imgo::ImageFilterException::NoValidInputs);
            delete e;
        }
    }
    EXPECT_EQ(source->rowsDelivered, 0);  // still ours: deleted by the unique_ptr, once
}

TEST_F(PaletteConversionTest, NullQuantizerIsInvalidAndDeliversIndexZero)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite};
    // White is entry 1 of this palette, so the index 0 expected below cannot come from a real
    // lookup. An invalid filter can still be pulled, and it delivers its row.
    ConvertRgbToPaletted filter(PaletteTest::rgbaRows(3, 1, [](int, int) { return kWhite; }), palette.data(), 2,
                                nullptr);
    EXPECT_FALSE(filter.isValid());
    EXPECT_EQ(PaletteTest::pullAll(filter).at(0)[2], 0);
}

TEST_F(PaletteConversionTest, RowsAfterTheLastLeaveTheBufferAndTheInputAlone)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite};
    NearestQuantizer quantizer(palette);
    RgbColor first = kWhite, second = kBlack;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        ImgoTest::GeneratedRows* source = which == 0 ? PaletteTest::grayRows(5, 2, [](int, int) { return 9; })
                                                     : PaletteTest::rgbaRows(5, 2, [](int, int) { return kWhite; });
        std::unique_ptr<Imgo::ImageFilter> filter;
        // Holding either filter through the base class lets one set of checks serve both. The
        // source pointer stays usable for its counters while the filter lives.
        if (which == 0)
            filter = std::make_unique<ConvertGrayToPaletted>(source, 0, 255, first, second, 2);
        else
            filter = std::make_unique<ConvertRgbToPaletted>(source, palette.data(), 2, &quantizer);
        // Pulling uses up both rows first, so the getNextRow below is a call past the end.
        EXPECT_EQ(PaletteTest::pullAll(*filter).size(), 2u);
        Imgo::DataBuffer row(filter->bytesPerRow());
        // 0xA5 is not an index that a two-entry palette can give, so a byte written by the extra
        // call would show.
        std::memset(row.data(), 0xA5, size_t(row.numBytes()));
        filter->getNextRow(row);
        // The count must stay at the two real rows: the filter may not ask its input for a third.
        // Likewise rowsRemaining has to stop at 0 and not turn negative.
        EXPECT_EQ(source->rowsDelivered, 2);
        EXPECT_EQ(filter->rowsRemaining(), 0);
        for (int i = 0; i < row.numBytes(); ++i)
            EXPECT_EQ(row.data()[i], 0xA5);
    }
}

TEST_F(PaletteConversionTest, InverseColormapUsesCellCentres)
{
    RgbColor blackWhite[2] = {kBlack, kWhite};
    InverseColormap map(blackWhite, 2);
    // A cell spans eight levels per channel and answers for its centre: 100 lies in 96..103 with
    // centre 100, and 140 in 136..143 with centre 140. Black and white are equally far at 127.5,
    // so the first goes to black and the second to white.
    EXPECT_EQ(map.indexForColor({100, 100, 100, 255}), 0);
    EXPECT_EQ(map.indexForColor({140, 140, 140, 255}), 1);
    // 127 and 128 fall in cells centred on 124 and 132.
    EXPECT_EQ(map.indexForColor({127, 127, 127, 0}), 0);
    // The probes at 127 and 128 have alpha 0, which must not affect the answer.
    EXPECT_EQ(map.indexForColor({128, 128, 128, 0}), 1);
    EXPECT_EQ(map.getNumColors(), 2);
    EXPECT_EQ(map.getColors()[1], kWhite);
}

TEST_F(PaletteConversionTest, ClosestEntryToAnEntry)
{
    struct Case {
        std::vector<RgbColor> palette;
        int index;
        int expected;
    };
    // An entry names itself only if it is alone. From blue, {0, 0, 250} is at squared distance 25
    // and {0, 0, 200} at 3025, hence 3. From white, red is at 130050 and black at 195075; red
    // stands at 0 and 3, and the lower index wins.
    const Case cases[] = {
        {{kRed, kRed, kBlue}, 0, 1},               // the same colour answers at once
        {{kRed, kGreen, kBlue}, 0, 1},             // a tie goes to the lower index
        {{kRed, kGreen, kBlue}, 2, 0},
        {{kBlue, {0, 0, 200, 255}, kRed, {0, 0, 250, 255}}, 0, 3},
        {{kBlue, {0, 0, 200, 255}, kRed, {0, 0, 250, 255}}, 3, 0},
        {{kRed, kWhite, kBlack, kRed}, 1, 0},      // red is nearer white than black is
        {{kRed}, 0, 0},                            // one entry
        {{kWhite, kBlack}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.palette.size() << " entries, index " << c.index);
        std::vector<RgbColor> palette = c.palette;
        InverseColormap inverse(palette.data(), int(palette.size()));
        NearestNeighborColormap nearest(palette.data(), int(palette.size()));
        EXPECT_EQ(inverse.indexClosestTo(static_cast<unsigned char>(c.index)), c.expected);
        EXPECT_EQ(nearest.indexClosestTo(static_cast<unsigned char>(c.index)), c.expected);
    }
}

TEST_F(PaletteConversionTest, ColourMapsEqualBruteForce)
{
    PaletteTest::Random random(52);
    // The sizes run from a single entry to the full 256, with 255 just below the limit.
    for (const int n : {1, 2, 3, 17, 64, 255, 256}) {
        for (const bool coarse : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " entries, coarse " << coarse);
            // Coarse palettes repeat colours and put many cells at equal distances.
            std::vector<RgbColor> palette(static_cast<size_t>(n));
            for (RgbColor& c : palette) {
                c = random.colour();
                // The masks leave four reds, two greens and four blues, so at most 32 different
                // colours. Palettes of 64 and more must therefore contain duplicates, which tests
                // that the lowest index is answered.
                if (coarse)
                    c = RgbColor{static_cast<unsigned char>(c.red & 0xC0), static_cast<unsigned char>(c.green & 0x80),
                                 static_cast<unsigned char>(c.blue & 0xC0), 255};
            }
            InverseColormap inverse(palette.data(), n);
            int mismatches = 0;
            // A cell number packs five bits per channel, red highest: 1057 is 1024 + 32 + 1, so r,
            // g and b are each 8 and the centre is 12. The loop gives up after five mismatches to
            // keep a failing run readable.
            for (int cell = 0; cell < 32768 && mismatches < 5; ++cell) {
                const int r = (cell >> 10) * 8, g = (cell >> 5 & 31) * 8, b = (cell & 31) * 8;
                const int expected = PaletteTest::bruteNearest(palette, r + 4, g + 4, b + 4);
                // The probe sits away from the centre, at the upper edge in red, the lower edge in
                // green and in between in blue. For cell 1057 it is (15, 8, 11), and it must still
                // answer as (12, 12, 12) does.
                const RgbColor corner{static_cast<unsigned char>(r + 7), static_cast<unsigned char>(g),
                                      static_cast<unsigned char>(b + 3), 0};
                if (inverse.indexForColor(corner) != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "cell " << cell << ": " << int(inverse.indexForColor(corner)) << " for "
                                  << expected;
                }
            }
            // This map is compared on the exact colour and not on a cell centre, so random colours
            // are used instead of a walk through the cells. The ASSERT ends the whole test at the
            // first difference.
            NearestNeighborColormap nearest(palette.data(), n);
            for (int i = 0; i < 4000; ++i) {
                const RgbColor c = random.colour();
                ASSERT_EQ(nearest.indexForColor(c), PaletteTest::bruteNearest(palette, c.red, c.green, c.blue))
                    << int(c.red) << "," << int(c.green) << "," << int(c.blue);
            }
        }
    }
}

}  // namespace
