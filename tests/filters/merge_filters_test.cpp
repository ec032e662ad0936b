// MergeFilter placement, clipping, refusal, keys and order; SetPalette; Invert of each
// model; BitonalToRgb expansion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "filters/merge_filters.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace InternalFilters;
using DMA = Imgo::DataModelAttributes;
using PaletteTest::pullAll;

namespace {

// Conversions between models need a session.
class MergeFilterTest : public ::testing::Test {
    // The fixture is constructed before the test body and destroyed after it, so filters that are
    // locals of a test are gone before the session ends. The three fixtures below rely on the same
    // order.
    ImgoTest::ScopedSession session_;
};
class SetPaletteTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class InvertTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class BitonalToRgbTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};

// Sets just the first byte of the pixel; a gray pixel needs no more. v is cut to a byte, so
// callers keep it within 0 to 255.
Imgo::ImagePixel grayPixel(int v)
{
    Imgo::ImagePixel p(DMA::PixelGray8);
    p.value[0] = static_cast<unsigned char>(v);
    return p;
}

// A w x h gray input whose pixel (x, y) is 100 + 10 y + x.
ImgoTest::GeneratedRows* tile(int w, int h) { return PaletteTest::grayRows(w, h, [](int x, int y) { return 100 + 10 * y + x; }); }

TEST_F(MergeFilterTest, PlacementAndClipping)
{
    // The offsets cut the 4 x 4 tile at different sides. {-2, 8} leaves columns 0 and 1 of rows 8
    // and 9, {-3, -3} leaves only the tile's last pixel, 100 + 30 + 3 = 133, at the output's
    // corner, and {9, 9} only its first, 100.
    const Imgo::Offset offsets[] = {{-2, 8}, {8, 0}, {3, 3}, {-3, -3}, {9, 9}, {0, 0}};
    for (const Imgo::Offset& at : offsets) {
        // The background 1 lies below the smallest tile value, 100, so an uncovered pixel can't be
        // mistaken for a tile pixel.
        MergeFilter merge(Imgo::Size(10, 10), Imgo::RgbGrayModel(), grayPixel(1));
        ASSERT_TRUE(merge.appendInput(tile(4, 4), at));
        ASSERT_TRUE(merge.isValid());
        const auto rows = pullAll(merge);
        ASSERT_EQ(rows.size(), 10u);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                // Subtracting the offset turns an output position into a tile position. With the
                // tile at {-2, 8}, output column 1 of row 9 gives sx = 3 and sy = 1, hence 100 +
                // 10 + 3 = 113; outside 0 to 3 the background is expected.
                const int sx = c - at.x, sy = r - at.y;
                const int expected = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? 100 + 10 * sy + sx : 1;
                ASSERT_EQ(rows[size_t(r)][size_t(c)], expected) << "at " << at.x << "," << at.y << " row " << r
                                                                 << " col " << c;
            }
    }
}

TEST_F(MergeFilterTest, RefusedInputsStayTheCallers)
{
    // None of these offsets leaves a common pixel with the 10 x 10 output: {0, 10} starts one row
    // below it, and {0, -5} covers rows -5 to -2.
    const Imgo::Offset outside[] = {{0, 10}, {10, 0}, {0, -5}, {-5, 0}, {100, 100}};
    MergeFilter merge(Imgo::Size(10, 10), Imgo::RgbGrayModel(), grayPixel(0));
    for (const Imgo::Offset& at : outside) {
        // The test keeps ownership, because a refused input is not taken over. If appendInput kept
        // the pointer and deleted it too, the tile would be freed twice.
        std::unique_ptr<ImgoTest::GeneratedRows> input(tile(4, 4));
        EXPECT_FALSE(merge.appendInput(input.get(), at)) << at.x << "," << at.y;
        EXPECT_EQ(input->rowsDelivered, 0);
    }
    // Five refusals leave the merge without an input, and that alone makes it invalid.
    EXPECT_FALSE(merge.isValid());
    // This input would fit at {0, 0}, so its RGBA model, which differs from the gray output model,
    // is what gets it refused.
    std::unique_ptr<ImgoTest::GeneratedRows> rgba(PaletteTest::rgbaRows(4, 4, [](int, int) { return Imgo::RgbColor{}; }));
    EXPECT_FALSE(merge.appendInput(rgba.get(), Imgo::Offset(0, 0)));
    EXPECT_FALSE(merge.appendInput(nullptr, Imgo::Offset(0, 0)));
}

TEST_F(MergeFilterTest, KeysOrderAndSpans)
{
    // Three layers on a 6 x 2 output, where a later input covers an earlier one. The bottom layer
    // is 50 throughout, so a 50 in the result means that nothing above it was drawn there.
    MergeFilter merge(Imgo::Size(6, 2), Imgo::RgbGrayModel(), grayPixel(0));
    ASSERT_TRUE(merge.appendInput(PaletteTest::grayRows(6, 2, [](int, int) { return 50; }), Imgo::Offset(0, 0)));
    // Covers the first; its value 7 is the key and lets 50 show.
    ASSERT_TRUE(merge.appendInput(PaletteTest::grayRows(4, 2, [](int x, int) { return x % 2 ? 7 : 60; }),
                                  Imgo::Offset(1, 0), grayPixel(7)));
    auto* spanned = PaletteTest::grayRows(6, 2, [](int, int) { return 90; });
    // Limits the top layer to one pixel starting at column 4. The layer sits at y = 1, so its
    // first row lands on output row 1 and its second falls outside.
    spanned->spans = {{4, 1}};
    ASSERT_TRUE(merge.appendInput(spanned, Imgo::Offset(0, 1)));
    const auto rows = pullAll(merge);
    // The second layer starts at column 1 with 60, 7, 60, 7. The sevens equal the key, so columns
    // 2 and 4 still show 50. Only the first six bytes are pixels; the rest of the row is not
    // compared.
    EXPECT_EQ(std::vector<unsigned char>(rows[0].begin(), rows[0].begin() + 6),
              (std::vector<unsigned char>{50, 60, 50, 60, 50, 50}));
    // Same as row 0, except that the span puts 90 in column 4. The other columns of the top layer
    // lie outside its span and leave the lower layers visible.
    EXPECT_EQ(std::vector<unsigned char>(rows[1].begin(), rows[1].begin() + 6),
              (std::vector<unsigned char>{50, 60, 50, 60, 90, 50}));
    Imgo::DataBuffer after(8);
    std::memset(after.data(), 0xCC, 8);
    merge.getNextRow(after);
    EXPECT_EQ(after.data()[0], 0xCC);
}

TEST_F(MergeFilterTest, RgbaKeyComparesColourBytes)
{
    MergeFilter merge(Imgo::Size(3, 1), PaletteTest::rgbaModel(), Imgo::ImagePixel(DMA::PixelRgba8Order1));
    ASSERT_TRUE(merge.appendInput(PaletteTest::rgbaRows(3, 1, [](int, int) { return Imgo::RgbColor{1, 2, 3, 255}; }),
                                  Imgo::Offset(0, 0)));
    // The key is red 9 with full alpha. The match at x = 1 against {9, 0, 0, 255} also needs the
    // two bytes not set here to be 0.
    Imgo::ImagePixel key(DMA::PixelRgba8Order1);
    key.value[0] = 9;
    key.value[3] = 255;
    ASSERT_TRUE(merge.appendInput(PaletteTest::rgbaRows(3, 1,
                                                        [](int x, int) {
                                                            return x == 1 ? Imgo::RgbColor{9, 0, 0, 255}
                                                                          : Imgo::RgbColor{5, 5, 5, 0};
                                                        }),
                                  Imgo::Offset(0, 0), key));
    const auto row = pullAll(merge)[0];
    EXPECT_EQ(row[0], 5);  // alpha 0 is no key
    EXPECT_EQ(row[4], 1);  // equal to the key: the pixel below shows
    EXPECT_EQ(row[8], 5);
}

TEST_F(SetPaletteTest, RowsStayUnderTheNewPalette)
{
    // Two entries are enough, because the input rows hold only (x + y) % 2, that is 0 or 1.
    const Imgo::RgbColor entries[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    const Imgo::RgbPaletteModel palette(2, entries);
    auto* input = PaletteTest::grayRows(5, 3, [](int x, int y) { return (x + y) % 2; });
    SetPalette f(input, &palette);
    EXPECT_EQ(f.dataModel().dataModelType(), DMA::Palette);
    EXPECT_EQ(f.rowsRemaining(), 3);
    const auto rows = pullAll(f);
    // Pixel (0, 1) is (0 + 1) % 2 = 1 in the input and still 1 here: the filter changes what the
    // bytes mean, not the bytes.
    EXPECT_EQ(rows[1][0], 1);
    Imgo::DataBuffer after(8);
    // A fourth pull from a three-row filter must not reach the input, so its count stays at 3.
    f.getNextRow(after);
    EXPECT_EQ(input->rowsDelivered, 3);
}

TEST_F(InvertTest, EachModel)
{
    // The colour bytes become 255 - v, for example 0x10 to 0xEF, while the alpha 0x80 is kept.
    Invert rgba(PaletteTest::rgbaRows(2, 1, [](int, int) { return Imgo::RgbColor{0x10, 0x00, 0xFF, 0x80}; }));
    const auto a = pullAll(rgba)[0];
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{0xEF, 0xFF, 0x00, 0x80}));

    const Imgo::RgbColor entries[3] = {{0, 0, 0, 255}, {10, 20, 30, 40}, {255, 128, 1, 0}};
    auto* indices = new ImgoTest::GeneratedRows(Imgo::RgbPaletteModel(3, entries), Imgo::Size(3, 1),
                                                [](int, unsigned char* b, int) { b[0] = 0, b[1] = 1, b[2] = 2; });
    // For a palette image the inversion happens in the palette entries and the indices pass
    // through. Inverting both would pick wrong colours or indices beyond the three entries.
    Invert palette(indices);
    // The cast to a reference throws std::bad_cast if the filter's model is no longer an RGB
    // palette, which fails the test before any entry is read.
    const auto& model = dynamic_cast<const Imgo::RgbPaletteModel&>(palette.dataModel());
    Imgo::RgbColor out[3];
    model.getEntries(0, 3, out);
    EXPECT_EQ((std::vector<int>{out[1].red, out[1].green, out[1].blue, out[1].alpha}), (std::vector<int>{245, 235, 225, 40}));
    EXPECT_EQ((std::vector<int>{out[2].red, out[2].green, out[2].blue, out[2].alpha}), (std::vector<int>{0, 127, 254, 0}));
    const auto idx = pullAll(palette)[0];
    EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2]}), (std::vector<int>{0, 1, 2}));

    auto* grayInput = PaletteTest::grayRows(3, 1, [](int x, int) { return x * 100; });
    Invert gray(grayInput);
    const auto g = pullAll(gray)[0];
    EXPECT_EQ((std::vector<int>{g[0], g[1], g[2]}), (std::vector<int>{255, 155, 55}));
    // Nothing after the last row.
    Imgo::DataBuffer after(8);
    std::memset(after.data(), 0x42, 8);
    gray.getNextRow(after);
    EXPECT_EQ(after.data()[0], 0x42);
    EXPECT_EQ(grayInput->rowsDelivered, 1);

    struct PixelCase {
        DMA::PixelType type;
        unsigned char in[4];
        unsigned char out[4];
    };
    // Shows which bytes take part for each pixel type. Bitonal and gray change only the first
    // byte, with all its bits flipped, so 1 becomes 0xFE; the RGBA types change three and keep
    // alpha; a palette index is left alone, since its colour sits in the palette.
    const PixelCase pixels[] = {{DMA::PixelBitonal, {1, 0, 0, 0}, {0xFE, 0, 0, 0}},
                                {DMA::PixelGray8, {0x0F, 7, 7, 7}, {0xF0, 7, 7, 7}},
                                {DMA::PixelRgba8Order1, {0x10, 0, 0xFF, 0x80}, {0xEF, 0xFF, 0, 0x80}},
                                {DMA::PixelRgba8Order2, {1, 2, 3, 4}, {0xFE, 0xFD, 0xFC, 4}},
                                {DMA::PixelPalette, {5, 6, 7, 8}, {5, 6, 7, 8}}};
    for (const PixelCase& c : pixels) {
        Imgo::ImagePixel p(c.type);
        std::memcpy(p.value, c.in, 4);
        Invert::invertColor(p);
        EXPECT_EQ(std::memcmp(p.value, c.out, 4), 0) << "type " << c.type;
    }
}

TEST_F(BitonalToRgbTest, ExpandsBitsToColours)
{
    const Imgo::RgbColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
    // 0xA0 is 1010 0000 and lights columns 0 and 2; 0x20 in the second byte is 0010 0000 and
    // lights column 8 + 2 = 10, the last of the 11.
    auto* bits = new ImgoTest::GeneratedRows(Imgo::BitonalModel(), Imgo::Size(11, 2),
                                             [](int, unsigned char* b, int) { b[0] = 0xA0, b[1] = 0x20; });
    BitonalToRgb f(bits, black, white);
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.dataModel().bitsPerPixel(), DMA::Bits32);
    const auto row = pullAll(f)[0];
    const int lit[11] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 11; ++x)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(row[size_t(4 * x + k)], lit[x] ? 255 : 0) << x;
    Imgo::DataBuffer after(f.bytesPerRow());
    std::memset(after.data(), 0x3C, size_t(after.numBytes()));
    f.getNextRow(after);
    EXPECT_EQ(after.data()[0], 0x3C);
    // Both rows were read by pullAll, and the extra getNextRow above pulled no third one.
    EXPECT_EQ(bits->rowsDelivered, 2);

    // convertColor rewrites the pixel in place, type included. Bit 1 selects the second colour
    // given to the constructor, here white.
    Imgo::ImagePixel p(DMA::PixelBitonal);
    p.value[0] = 1;
    f.convertColor(p);
    EXPECT_EQ(p.pixelType, DMA::PixelRgba8Order1);
    EXPECT_EQ(p.value[0], 255);

    // The constructor is expected to throw, so no filter object exists that could free the input;
    // the unique_ptr does it.
    std::unique_ptr<ImgoTest::GeneratedRows> generic(
        new ImgoTest::GeneratedRows(Imgo::DataModel(DMA::UnsignedInteger, DMA::Bits64, 64), Imgo::Size(2, 2)));
    // The exception is thrown as a pointer, so it has to be caught as one and deleted by the
    // handler.
    try {
        BitonalToRgb refused(generic.get(), black, white);
        FAIL() << "no exception";
    } catch (Imgo::ImageFilterException* e) {
        EXPECT_EQ(e->getExceptionType(), 1);
        delete e;
    }
}

}  // namespace
