// DDS block decompression and packed-pixel expansion: colour and alpha blocks through
// files and through the row kernels, and each packed layout's channel expansion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dds_test_support.h"

namespace {

using namespace DdsTest;

using DdsDecode = DdsFiles;

// Checks decoded DDS pixels, four bytes each in R, G, B, A order, against values worked out by
// hand or in float arithmetic. The file tests fill a Layout with a pixel format and raw data, turn
// it into a file with build and read one level back with level. The kernel tests skip the file and
// pass blocks straight to DDS::decodeBc1BlockRow.
Bytes px(const Bytes& all, int index) { return Bytes(all.begin() + index * 4, all.begin() + index * 4 + 4); }

// Each row of the block selects palette entries 0 to 3 in turn, so the first four decoded pixels
// show the whole palette.
constexpr int kIndexRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

TEST_F(DdsDecode, Bc1ColourModes)
{
    // The order of the endpoints picks the mode. With c0 > c1, entries 2 and 3 are the one-third
    // blends, such as (2 * 255 + 0) / 3 = 170. Otherwise entry 2 is the half blend, 255 / 2 = 127,
    // and entry 3 is transparent black. Equal endpoints take the second path.
    struct Case {
        const char* name;
        std::uint16_t c0, c1;
        Bytes entries[4];
    } const cases[] = {
        {"equal endpoints: three colours", 0x1234, 0x1234,
         {{16, 69, 165, 255}, {16, 69, 165, 255}, {16, 69, 165, 255}, {0, 0, 0, 0}}},
        {"red over blue: four colours", 0xF800, 0x001F,
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"blue under red: three colours", 0x001F, 0xF800,
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l = fourCCLayout(4, 4, "DXT1");
        l.data = colourBlock(c.c0, c.c1, kIndexRamp);
        const Bytes all = level(build(l));
        // Stops here on a short result, because px would otherwise index past its end.
        ASSERT_EQ(all.size(), 64u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(px(all, i), c.entries[kIndexRamp[i]]) << "pixel " << i;
    }
}

TEST_F(DdsDecode, Bc3NeverUsesThreeColourMode)
{
    const int zeros[16] = {};
    for (const char* code : {"DXT5", "DXT4", "DXT3"}) {
        SCOPED_TRACE(code);
        Layout l = fourCCLayout(4, 4, code);
        // Alpha part: fully opaque in either kind of alpha block.
        Bytes alpha = std::string(code) == "DXT3" ? Bytes(8, 0xFF) : alphaBlock(255, 255, zeros);
        // The alpha block comes before the colour block. These endpoints have c0 < c1, which in
        // DXT1 gives 127 and a transparent entry; here entry 2 must still be two parts blue to one
        // part red, 85 and 170.
        l.data = cat({alpha, colourBlock(0x001F, 0xF800, kIndexRamp)});
        const Bytes all = level(build(l));
        EXPECT_EQ(px(all, 2), (Bytes{85, 0, 170, 255}));
        EXPECT_EQ(px(all, 3), (Bytes{170, 0, 85, 255}));
    }
}

TEST_F(DdsDecode, InterpolatedAlphaValues)
{
    // Every one of the eight selectors appears twice, in rising and then falling order, so both
    // halves of the packed selectors are checked.
    const int ramp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    // With a0 > a1, entries 2 to 7 are sevenths, such as 6 * 255 / 7 = 218 after truncation.
    // Otherwise entries 2 to 5 are fifths, such as 255 / 5 = 51, and entries 6 and 7 are fixed at
    // 0 and 255. The equal pair takes this second form.
    struct Case {
        int a0, a1;
        int values[8];
    } const cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {200, 200, {200, 200, 200, 200, 200, 200, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a0);
        Layout l = fourCCLayout(4, 4, "DXT5");
        l.data = cat({alphaBlock(c.a0, c.a1, ramp), colourBlock(0xFFFF, 0, 0)});
        const Bytes all = level(build(l));
        ASSERT_EQ(all.size(), 64u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(all[std::size_t(i) * 4 + 3], c.values[ramp[i]]) << "pixel " << i;
            // Red stays 255 even where alpha is 0, so colour is not multiplied by alpha.
            EXPECT_EQ(all[std::size_t(i) * 4], 255);
        }
    }
}

TEST_F(DdsDecode, ExplicitAlphaNibbles)
{
    Layout l = fourCCLayout(4, 4, "DXT3");
    Bytes alpha(8, 0);
    // Row 0: nibbles 15, 1, 0, 8; other rows 0.
    put16(alpha, 0, 0x801F);
    l.data = cat({alpha, colourBlock(0, 0, 0)});
    const Bytes all = level(build(l));
    EXPECT_EQ(all[3], 255);
    // A nibble is scaled by 17, so 1 gives 17, 8 gives 136 and 15 reaches exactly 255.
    EXPECT_EQ(all[7], 17);
    EXPECT_EQ(all[11], 0);
    EXPECT_EQ(all[15], 136);
    EXPECT_EQ(all[19], 0);
}

// The integer forms in the kernel match the float arithmetic of the format for every
// pair of endpoint channels.
TEST(DdsKernels, Bc1InterpolationMatchesTheFloatFormOverAllEndpoints)
{
    // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 + 7 = 255,
    // and 63 in the 6-bit form 252 + 3 = 255.
    auto expand5 = [](unsigned v) { return float((v << 3) + (v >> 2)); };
    auto expand6 = [](unsigned v) { return float((v << 2) + (v >> 4)); };
    unsigned char out[16 * 4];
    for (unsigned a = 0; a < 64; ++a) {
        for (unsigned b = 0; b < 64; ++b) {
            // Green carries the 6-bit pair, red and blue the 5-bit pair (a, b masked).
            const std::uint16_t c0 = std::uint16_t(((a & 31) << 11) | (a << 5) | (b & 31));
            // Red and blue swap roles between the endpoints, so blue blends in the opposite
            // direction to red and a mix-up of the two shows.
            const std::uint16_t c1 = std::uint16_t(((b & 31) << 11) | (b << 5) | (a & 31));
            const Bytes block = colourBlock(c0, c1, kIndexRamp);
            // One row of four pixels is enough, as the ramp puts entry 2 at byte 8 and entry 3 at
            // byte 12.
            DDS::decodeBc1BlockRow(block.data(), out, 4, 1, 16);
            const float r0 = expand5(a & 31), r1 = expand5(b & 31), g0 = expand6(a), g1 = expand6(b);
            const float b0 = expand5(b & 31), b1 = expand5(a & 31);
            if (c0 > c1) {
                // The cast truncates. For a = 1, b = 0, red runs from 8 to 0, so entry 2 is 16 / 3
                // = 5 and entry 3 is 8 / 3 = 2.
                ASSERT_EQ(out[8], int((r1 + (r0 + r0)) / 3.0f)) << a << " " << b;
                ASSERT_EQ(out[9], int((g1 + (g0 + g0)) / 3.0f)) << a << " " << b;
                ASSERT_EQ(out[10], int((b1 + (b0 + b0)) / 3.0f)) << a << " " << b;
                ASSERT_EQ(out[12], int((r0 + (r1 + r1)) / 3.0f)) << a << " " << b;
                ASSERT_EQ(out[13], int((g0 + (g1 + g1)) / 3.0f)) << a << " " << b;
            } else {
                ASSERT_EQ(out[8], int((r0 + r1) * 0.5f)) << a << " " << b;
                ASSERT_EQ(out[9], int((g0 + g1) * 0.5f)) << a << " " << b;
                ASSERT_EQ(out[15], 0);
            }
        }
    }
}

TEST(DdsKernels, PartialBlocksStayInsideTheirRows)
{
    // Width 6, two rows: the second block of the row is cut after two columns.
    const Bytes blocks = cat({colourBlock(0xF800, 0xF800, 0), colourBlock(0x001F, 0x001F, 0)});
    // Two rows take 48 bytes; the 8 marker bytes behind them reveal a write past the last row.
    std::vector<unsigned char> out(6 * 4 * 2 + 8, 0xEE);
    DDS::decodeBc1BlockRow(blocks.data(), out.data(), 6, 2, 6 * 4);
    EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 20), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(Bytes(out.begin() + 20, out.begin() + 24), (Bytes{0, 0, 255, 255}));
    // Row 0 ends at byte 24. A second block written at its full four columns would run on into
    // these bytes, which belong to the first block's second row.
    EXPECT_EQ(Bytes(out.begin() + 24, out.begin() + 28), (Bytes{255, 0, 0, 255}));  // row 1 starts red
    EXPECT_EQ(out[48], 0xEE);
}

TEST_F(DdsDecode, PackedLayoutsExpandByTheirMasks)
{
    // Stored bytes are little-endian and each channel is stretched to 0..255. For example, 0x10,
    // 0x84 is 0x8410, with fields 16, 32 and 16, giving 132, 130 and 132. An alpha mask of 0 means
    // opaque, and bits outside every mask are ignored.
    struct Case {
        const char* name;
        std::uint32_t bits, r, g, b, a;
        bool luminance;
        Bytes stored;
        Bytes expected;
    } const cases[] = {
        {"5-6-5 white", 16, 0xF800, 0x7E0, 0x1F, 0, false, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {"5-6-5 black", 16, 0xF800, 0x7E0, 0x1F, 0, false, {0, 0}, {0, 0, 0, 255}},
        {"5-6-5 mid", 16, 0xF800, 0x7E0, 0x1F, 0, false, {0x10, 0x84}, {132, 130, 132, 255}},
        {"1-5-5-5 alpha set", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false, {0x1F, 0x80}, {0, 0, 255, 255}},
        {"1-5-5-5 alpha clear", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false, {0x00, 0x7C}, {255, 0, 0, 0}},
        {"3-3-2 red", 8, 0xE0, 0x1C, 0x3, 0, false, {0xE0}, {255, 0, 0, 255}},
        {"3-3-2 blue", 8, 0xE0, 0x1C, 0x3, 0, false, {0x02}, {0, 0, 170, 255}},
        {"4-4-4-4", 16, 0xF00, 0xF0, 0xF, 0xF000, false, {0x5A, 0x3C}, {0xCC, 0x55, 0xAA, 0x33}},
        {"4-4-4 ignored top", 16, 0xF00, 0xF0, 0xF, 0, false, {0x21, 0xF3}, {0x33, 0x22, 0x11, 255}},
        {"3-3-2 with 8-bit alpha", 16, 0xE0, 0x1C, 0x3, 0xFF00, false, {0x1C, 0x80}, {0, 255, 0, 0x80}},
        {"24-bit B, G, R", 24, 0xFF0000, 0xFF00, 0xFF, 0, false, {1, 2, 3}, {3, 2, 1, 255}},
        {"32-bit B, G, R, x", 32, 0xFF0000, 0xFF00, 0xFF, 0, false, {1, 2, 3, 4}, {3, 2, 1, 255}},
        {"32-bit R, G, B, x", 32, 0xFF, 0xFF00, 0xFF0000, 0, false, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {"luminance 4 with alpha 4", 8, 0xF, 0, 0, 0xF0, true, {0x3C}, {0xCC, 0xCC, 0xCC, 0x33}},
        {"luminance 8 with alpha 8", 16, 0xFF, 0, 0, 0xFF00, true, {0x40, 0x90}, {0x40, 0x40, 0x40, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l = rgbLayout(1, 1, c.bits, c.r, c.g, c.b, c.a);
        // In the luminance cases the r mask alone supplies the grey value, which is repeated in R,
        // G and B.
        if (c.luminance)
            l.pixelFlags = 0x20000;
        l.data = c.stored;
        EXPECT_EQ(level(build(l)), c.expected);
    }
}

TEST_F(DdsDecode, ExpansionIsPerSliceAndPerLevel)
{
    // A 3 x 2 volume of two 5-6-5 slices with a second level: each slice lands in its rows.
    Layout l = rgbLayout(3, 2, 16, 0xF800, 0x7E0, 0x1F, 0);
    l.caps2 = 0x200000;
    l.flags |= 0x800000 | 0x20000;
    l.depth = 2;
    l.mipmaps = 2;
    Bytes slice0, slice1;
    for (int i = 0; i < 6; ++i) {
        slice0.insert(slice0.end(), {0x00, 0xF8});  // red
        slice1.insert(slice1.end(), {0x1F, 0x00});  // blue
    }
    // Level 1 halves 3 x 2 x 2 to a single pixel. It starts at stored byte 24, after two slices of
    // 12 bytes, although level 0 expands to 48 bytes.
    l.data = cat({slice0, slice1, Bytes{0xE0, 0x07}});  // level 1: one green pixel
    const Bytes all = level(build(l));
    ASSERT_EQ(all.size(), 2u * 6u * 4u);
    // Pixel 5 is the last of the first slice and pixel 6 the first of the second, so the pair
    // checks the boundary between them.
    EXPECT_EQ(px(all, 5), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(px(all, 6), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(level(build(l), 1), (Bytes{0, 255, 0, 255}));
}

}  // namespace
