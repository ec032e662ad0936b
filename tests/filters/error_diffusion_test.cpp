// Error diffusion: the weight table against its published rows, scan direction, uniform
// and mid-gray images, transparency, keys, spans, clamped palette sizes and the direct
// reads of the library's own colour maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filters/color_quantizers.h"
#include "filters/diffusion_coefficients.h"
#include "filters/palette_kernels.h"
#include "filters/error_diffusion.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"

using namespace ImgoFilters;
using Imgo::RgbColor;
using PaletteTest::Rows;

namespace {

constexpr RgbColor kBlack{0, 0, 0, 255};
constexpr RgbColor kWhite{255, 255, 255, 255};
constexpr RgbColor kRed{255, 0, 0, 255};
constexpr RgbColor kBlue{0, 0, 255, 255};

class DiffusionTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one has its own session for the whole of
    // its body.
    ImgoTest::ScopedSession session;
};

// Rows 0..127 as published, eight to a line: forward, down-backward, down, sum.
const char* const kPublishedRows[16] = {
    "13 0 5 18; 13 0 5 18; 21 0 10 31; 7 0 4 11; 8 0 5 13; 47 3 28 78; 23 3 13 39; 15 3 8 26",
    "22 6 11 39; 43 15 20 78; 7 3 3 13; 501 224 211 936; 249 116 103 468; 165 80 67 312; 123 62 49 234; 489 256 191 936",
    "81 44 31 156; 483 272 181 936; 60 35 22 117; 53 32 19 104; 237 148 83 468; 471 304 161 936; 3 2 1 6; 459 304 161 924",
    "38 25 14 77; 453 296 175 924; 225 146 91 462; 149 96 63 308; 111 71 49 231; 63 40 29 132; 73 46 35 154; 435 272 217 924",
    "108 67 56 231; 13 8 7 28; 213 130 119 462; 423 256 245 924; 5 3 3 11; 281 173 162 616; 141 89 78 308; 283 183 150 616",
    "71 47 36 154; 285 193 138 616; 13 9 6 28; 41 29 18 88; 36 26 15 77; 289 213 114 616; 145 109 54 308; 291 223 102 616",
    "73 57 24 154; 293 233 90 616; 21 17 6 44; 295 243 78 616; 37 31 9 77; 27 23 6 56; 149 129 30 308; 299 263 54 616",
    "75 67 12 154; 43 39 6 88; 151 139 18 308; 303 283 30 616; 38 36 3 77; 305 293 18 616; 153 149 6 308; 307 303 6 616",
    "1 1 0 2; 101 105 2 208; 49 53 2 104; 95 107 6 208; 23 27 2 52; 89 109 10 208; 43 55 6 104; 83 111 14 208",
    "5 7 1 13; 172 181 37 390; 97 76 22 195; 72 41 17 130; 119 47 29 195; 4 1 1 6; 4 1 1 6; 4 1 1 6",
    "4 1 1 6; 4 1 1 6; 4 1 1 6; 4 1 1 6; 4 1 1 6; 4 1 1 6; 65 18 17 100; 95 29 26 150",
    "185 62 53 300; 30 11 9 50; 35 14 11 60; 85 37 28 150; 55 26 19 100; 80 41 29 150; 155 86 59 300; 5 3 2 10",
    "5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10",
    "5 3 2 10; 5 3 2 10; 5 3 2 10; 5 3 2 10; 305 176 119 600; 155 86 59 300; 105 56 39 200; 80 41 29 150",
    "65 32 23 120; 55 26 19 100; 335 152 113 600; 85 37 28 150; 115 48 37 200; 35 14 11 60; 355 136 109 600; 30 11 9 50",
    "365 128 107 600; 185 62 53 300; 25 8 7 40; 95 29 26 150; 385 112 103 600; 65 18 17 100; 395 104 101 600; 4 1 1 6",
};

TEST(DiffusionTable, MatchesThePublishedRowsAndMirrorsTheUpperHalf)
{
    const auto& table = DiffusionCoefficients::kTable;
    for (int line = 0; line < 16; ++line) {
        std::string text = kPublishedRows[line];
        for (char& c : text)
            if (c == ';')
                c = ' ';
        std::istringstream in(text);
        for (int k = 0; k < 8; ++k) {
            const int v = line * 8 + k;
            // The four values start at -1, and the stream is checked before they are compared, so
            // a short line is reported with its number instead of as wrong weights.
            int forward = -1, backward = -1, down = -1, sum = -1;
            in >> forward >> backward >> down >> sum;
            ASSERT_TRUE(in) << "line " << line;
            EXPECT_EQ(table[size_t(v)].forward, forward) << "row " << v;
            EXPECT_EQ(table[size_t(v)].downBackward, backward) << "row " << v;
            EXPECT_EQ(table[size_t(v)].down, down) << "row " << v;
            EXPECT_EQ(table[size_t(v)].sum, sum) << "row " << v;
            EXPECT_EQ(forward + backward + down, sum) << "row " << v;
        }
    }
    // The upper half is level 255 - v read backwards: 128 repeats row 127 and 255 repeats row 0,
    // so dark and light levels spread their error alike.
    for (int v = 128; v < 256; ++v) {
        const auto& row = table[size_t(v)];
        const auto& mirror = table[size_t(255 - v)];
        EXPECT_EQ(row.forward, mirror.forward) << "row " << v;
        EXPECT_EQ(row.downBackward, mirror.downBackward) << "row " << v;
        EXPECT_EQ(row.down, mirror.down) << "row " << v;
        EXPECT_EQ(row.sum, mirror.sum) << "row " << v;
    }
}

// Unpacks the first `width` pixels into one int each. Bits after the last pixel are left out, so
// padding cannot affect a comparison.
std::vector<int> bits(const std::vector<unsigned char>& row, int width)
{
    std::vector<int> out;
    for (int x = 0; x < width; ++x)
        out.push_back(PaletteTest::bit(row, x));
    return out;
}

// The published rows as numbers, row v of 128..255 taken from row 255 - v.
std::vector<std::array<int, 4>> publishedTable()
{
    // Parsed separately from `kTable`, so the reference does not take its weights from the table
    // that the filters' library supplies.
    std::vector<std::array<int, 4>> rows;
    for (const char* line : kPublishedRows) {
        std::string text = line;
        for (char& c : text)
            if (c == ';')
                c = ' ';
        std::istringstream in(text);
        std::array<int, 4> row{};
        while (in >> row[0] >> row[1] >> row[2] >> row[3])
            rows.push_back(row);
    }
    // When v is reached the vector holds exactly v rows, and 255 - v is below 128, so the mirrored
    // row is already there. `push_back` of an element of the same vector is allowed even when it
    // reallocates.
    for (int v = 128; v < 256; ++v)
        rows.push_back(rows[size_t(255 - v)]);
    return rows;
}

// The diffusion written out plainly for `channels` channels: levels[c][y][x] in, for each
// pixel the chosen value out; `choose` gets the clamped values and returns the output and
// the colour it stands for; `skip` pixels keep the output `skipValue` and pass their error on.
struct Reference {
    // Returns the output value together with the colour the error is measured against. The two are
    // separate so that a key's replacement can change both at once.
    std::function<std::pair<int, std::array<int, 3>>(const std::array<int, 3>&)> choose;
    std::function<bool(int, int)> skip = [](int, int) { return false; };
    int skipValue = 0;
    bool skipTruncates = false;  // the palette filter truncates a skipped pixel's error

    // Takes at least one channel, with all channels the same size. The arithmetic types matter as
    // much as the formula: the tests demand equal pixels, so a change from float to double in the
    // sums could flip a pixel near a threshold.
    std::vector<std::vector<int>> run(const std::vector<std::vector<std::vector<int>>>& levels) const
    {
        // Parsed on the first run and shared by the later ones.
        static const std::vector<std::array<int, 4>> table = publishedTable();
        const size_t channels = levels.size(), height = levels[0].size(), width = levels[0][0].size();
        // Pixel x keeps its error at x + 1. The spare cell at either end takes what is pushed past
        // the row: scanning left, x = 0 writes forward to cell 0; scanning right, x = width - 1
        // writes to cell width + 1. Without them the ends would need tests of their own.
        std::vector<std::vector<float>> current(channels, std::vector<float>(width + 2)), next = current;
        std::vector<std::vector<int>> out(height, std::vector<int>(width));
        for (size_t y = 0; y < height; ++y) {
            // Even rows run left to right and odd rows right to left. Forward and backward below
            // are relative to d, so the weights swap sides with the scan.
            const int d = y % 2 == 0 ? 1 : -1;
            // After the swap `next` still holds the errors the previous row has used up, so it is
            // cleared before it collects those for the row below.
            for (auto& row : next)
                std::fill(row.begin(), row.end(), 0.0f);
            for (size_t step = 0; step < width; ++step) {
                const int x = d > 0 ? int(step) : int(width - 1 - step);
                std::array<double, 3> error{};
                // A skipped pixel adds no level and no rounding of its own: the error that reached
                // it goes on, spread with the weights of its own level.
                if (skip(x, int(y))) {
                    out[y][size_t(x)] = skipValue;
                    // Truncation drops the fraction towards zero: 3.7 goes on as 3, and -3.7 as
                    // -3.
                    for (size_t c = 0; c < channels; ++c)
                        error[c] = skipTruncates ? double(int(current[c][size_t(x + 1)])) : current[c][size_t(x + 1)];
                } else {
                    std::array<int, 3> value{}, clamped{};
                    for (size_t c = 0; c < channels; ++c) {
                        // The sum is formed in float and cut towards zero, so a level of 126 with
                        // an error of 0.9 is still 126 and stays below a threshold of 127.
                        value[c] = int(float(levels[c][y][size_t(x)]) + current[c][size_t(x + 1)]);
                        clamped[c] = std::clamp(value[c], 0, 255);
                    }
                    const auto [index, colour] = choose(clamped);
                    out[y][size_t(x)] = index;
                    // The error uses the value limited to -255..255, not the one limited to 0..255
                    // that chose the colour. At 300 against 255 the excess is dropped and the
                    // error is 0; at -40 against 0 the whole -40 is kept. The error therefore lies
                    // in -510..255.
                    for (size_t c = 0; c < channels; ++c)
                        error[c] = std::clamp(value[c], -255, 255) - colour[c];
                }
                for (size_t c = 0; c < channels; ++c) {
                    // The weights follow the channel's input level, not the value with error
                    // added, so three channels of one pixel may spread their errors differently.
                    const auto& w = table[size_t(levels[c][y][size_t(x)])];
                    // At level 0 the weights are 13, 0, 5 of 18: an error of 18 gives q = 1, so 13
                    // go forward, 0 down-backward and 5 straight down.
                    const double q = error[c] / w[3], f = w[0] * q, b = w[1] * q;
                    current[c][size_t(x + d + 1)] += float(f);
                    next[c][size_t(x - d + 1)] += float(b);
                    // The part going down is what the other two leave, not a third product, so the
                    // division's rounding does not lose or add error before the narrowing to
                    // float.
                    next[c][size_t(x + 1)] += float(error[c] - (b + f));
                }
            }
            // The errors gathered for the row below become the current ones.
            std::swap(current, next);
        }
        return out;
    }
};

// A width of 53 leaves a partly used last byte, and 19 rows cover both scan directions. Random
// levels reach many rows of the weight table.
TEST_F(DiffusionTest, GrayRowsEqualThePlainReference)
{
    PaletteTest::Random random(17);
    const int width = 53, height = 19;
    std::vector<std::vector<int>> image(height, std::vector<int>(width));
    for (auto& row : image)
        for (int& v : row)
            v = random.below(256);
    for (const bool withTransparency : {false, true}) {
        SCOPED_TRACE(withTransparency);
        Imgo::RgbGrayModel model;
        // Makes the levels 0, 7, 14 up to 252 transparent; the reference skips the same ones
        // through its `% 7` test, so the two steps must change together.
        if (withTransparency)
            for (int level = 0; level < 256; level += 7)
                model.setTransparent(static_cast<unsigned char>(level));
        Reference reference;
        // Only the first of the three colour places is used, because the image has one channel.
        // The output 1 stands for 255 and 0 for 0.
        reference.choose = [](const std::array<int, 3>& v) {
            const int set = v[0] >= 127 ? 1 : 0;
            return std::pair{set, std::array<int, 3>{set * 255, 0, 0}};
        };
        if (withTransparency)
            reference.skip = [&](int x, int y) { return image[size_t(y)][size_t(x)] % 7 == 0; };
        const auto expected = reference.run({image});
        DiffuseGrayToBitonal filter(PaletteTest::grayRows(width, height, [&](int x, int y) {
            return image[size_t(y)][size_t(x)];
        }, model));
        const Rows rows = PaletteTest::pullAll(filter);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(bits(rows[size_t(y)], width), expected[size_t(y)]) << "row " << y;
    }
}

// Equality is exact because the table replaces a division: a quotient off by one bit could change
// a later pixel. The range is that of the diffusion error, from -255 - 255 = -510 up to 255 - 0 =
// 255.
TEST(DiffusionTable, QuotientTableHoldsTheDivisionsDoubles)
{
    const auto& quotients = PaletteKernels::quotients();
    for (int level = 0; level < 256; ++level) {
        const int sum = DiffusionCoefficients::kTable[size_t(level)].sum;
        for (int e = -510; e <= 255; ++e)
            ASSERT_EQ(quotients.ofLevel[level][e], double(e) / sum) << "level " << level << ", error " << e;
    }
}

// Dithers a generated gray image and returns all its rows. The filter takes over the source, which
// is why it is not freed here.
Rows ditherGray(int width, int height, std::function<int(int, int)> level,
                const Imgo::RgbGrayModel& model = Imgo::RgbGrayModel())
{
    DiffuseGrayToBitonal filter(PaletteTest::grayRows(width, height, std::move(level), model));
    EXPECT_TRUE(filter.isValid());
    return PaletteTest::pullAll(filter);
}

TEST_F(DiffusionTest, UniformLevelsAndTheThreshold)
{
    struct Case {
        int level;
        int expectedFirstBit;
    };
    // A lone pixel: no error reaches it, so its bit is the threshold at 127.
    for (const Case c : {Case{0, 0}, Case{126, 0}, Case{127, 1}, Case{128, 1}, Case{255, 1}}) {
        const Rows rows = ditherGray(1, 1, [&](int, int) { return c.level; });
        EXPECT_EQ(PaletteTest::bit(rows.at(0), 0), c.expectedFirstBit) << "level " << c.level;
        // The lone pixel is the top bit of the byte, and the mask 0x7F covers the seven unused
        // ones.
        EXPECT_EQ(rows[0][0] & 0x7F, 0) << "the rest of the row is cleared";
    }
    // Black and white are reproduced exactly, so each pixel leaves an error of 0 and no stray dot
    // may appear, whatever the position or scan direction.
    for (const int level : {0, 255}) {
        const Rows rows = ditherGray(77, 13, [&](int, int) { return level; });
        for (const auto& row : rows)
            for (int x = 0; x < 77; ++x)
                ASSERT_EQ(PaletteTest::bit(row, x), level == 255 ? 1 : 0) << "level " << level;
    }
}

// Diffusion passes error on instead of discarding it, so the share of ones approaches level / 255:
// about 0.502 for 128, 0.251 for 64 and 0.784 for 200. The tolerance leaves room for error lost at
// the image's edges.
TEST_F(DiffusionTest, MidGrayHasTheLevelsShareOfOnes)
{
    for (const int level : {128, 64, 200}) {
        const Rows rows = ditherGray(512, 512, [&](int, int) { return level; });
        long ones = 0;
        for (const auto& row : rows)
            for (int x = 0; x < 512; ++x)
                ones += PaletteTest::bit(row, x);
        const double share = double(ones) / (512.0 * 512.0);
        EXPECT_NEAR(share, level / 255.0, 0.01) << "level " << level;
        // Fine: no row is a run of one value.
        EXPECT_NE(bits(rows[300], 512), std::vector<int>(512, rows[300][0] >> 7));
    }
}

TEST_F(DiffusionTest, RowsAlternateDirection)
{
    // Rows of 0 carry no error, so the row after them starts clean: scanned right to
    // left it gives the mirror of the same pixels scanned left to right.
    const int width = 61;
    // An uneven sequence, 11, 48, 85 and so on, wrapping at 256, so that its dithering depends on
    // the direction of the scan.
    const auto ramp = [](int x) { return (x * 37 + 11) % 256; };
    const std::vector<int> forward = bits(ditherGray(width, 1, [&](int x, int) { return ramp(x); }).at(0), width);
    const std::vector<int> mirroredInput =
        bits(ditherGray(width, 1, [&](int x, int) { return ramp(width - 1 - x); }).at(0), width);
    std::vector<int> mirroredOutput(forward.rbegin(), forward.rend());
    // Guards the test: if dithering the mirrored ramp gave the mirrored result, row 1 would look
    // the same in either direction and the checks below would prove nothing.
    ASSERT_NE(mirroredInput, mirroredOutput) << "the ramp does not show the direction";

    // Row 1 holds the ramp mirrored. Read from the right it presents the levels in the order of
    // the single-row run, so its bits must be those of `forward` reversed.
    const Rows rows = ditherGray(width, 3, [&](int x, int y) { return y == 2 ? ramp(x) : y == 1 ? ramp(width - 1 - x) : 0; });
    EXPECT_EQ(bits(rows[1], width), mirroredOutput) << "row 1 runs right to left";
    // Here row 1 is 0 as well, so no error from a ramp reaches row 2, which can be compared with
    // the single-row result.
    const Rows third = ditherGray(width, 3, [&](int x, int y) { return y == 2 ? ramp(x) : 0; });
    EXPECT_EQ(bits(third[2], width), forward) << "row 2 runs left to right";
}

TEST_F(DiffusionTest, TransparentGrayLevelsGiveTransparentZero)
{
    Imgo::RgbGrayModel model;
    model.setTransparent(50);
    // Level 50 is transparent and the other pixels are 255, which comes out as 1 without error. No
    // error circulates, so each bit depends on its own pixel alone.
    DiffuseGrayToBitonal filter(PaletteTest::grayRows(40, 6, [](int x, int y) { return (x + y) % 3 == 0 ? 50 : 255; },
                                                      model));
    const auto& output = dynamic_cast<const Imgo::BitonalModel&>(filter.dataModel());
    // A transparent input level makes output value 0 transparent as a whole, while 1 stays opaque;
    // without such a level, as in the second filter, 0 is opaque too.
    EXPECT_TRUE(output.isTransparent(0));
    EXPECT_TRUE(output.isOpaque(1));
    const Rows rows = PaletteTest::pullAll(filter);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(PaletteTest::bit(rows[size_t(y)], x), (x + y) % 3 == 0 ? 0 : 1) << x << "," << y;

    DiffuseGrayToBitonal opaque(PaletteTest::grayRows(4, 1, [](int, int) { return 50; }));
    EXPECT_TRUE(dynamic_cast<const Imgo::BitonalModel&>(opaque.dataModel()).isOpaque(0));
    EXPECT_EQ(PaletteTest::pullAll(opaque).at(0)[0], 0);  // 50 alone is dark, and counts as a level
}

// Converting a single colour has its own threshold: 127 gives 0 here, but 1 as a lone pixel of a
// dithered row. The pixel's type has to change along with its value.
TEST_F(DiffusionTest, GrayPixelConversion)
{
    DiffuseGrayToBitonal filter(PaletteTest::grayRows(4, 1, [](int, int) { return 0; }));
    for (const auto& [level, expected] : {std::pair{127, 0}, std::pair{128, 1}, std::pair{0, 0}, std::pair{255, 1}}) {
        Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelGray8);
        pixel.value[0] = static_cast<unsigned char>(level);
        filter.convertColor(pixel);
        EXPECT_EQ(pixel.pixelType, Imgo::DataModelAttributes::PixelBitonal);
        EXPECT_EQ(pixel.value[0], expected) << level;
    }
}

// A palette filter over an image; `provider` null means the filter's own map.
Rows ditherRgb(const std::vector<RgbColor>& palette, int n, int width, int height,
               std::function<RgbColor(int, int)> colour, const NearestColorProviderInterface* provider = nullptr,
               std::pair<int, int> key = {-1, -1}, std::vector<std::pair<int, int>> spans = {})
{
    // The raw pointer is kept so that the spans can be set before the filter takes over the
    // source.
    ImgoTest::GeneratedRows* source = PaletteTest::rgbaRows(width, height, std::move(colour));
    source->spans = std::move(spans);
    DiffuseRgbToPalette filter(source, palette.data(), n, provider);
    EXPECT_TRUE(filter.isValid());
    // A negative first index means no key; otherwise the pair is the key and the index that
    // replaces it.
    if (key.first >= 0)
        filter.setPaletteKeyColor(key.first, key.second);
    return PaletteTest::pullAll(filter);
}

// A colour that is itself a palette entry leaves no error, so a uniform image must come back as
// one index throughout.
TEST_F(DiffusionTest, PaletteColoursComeOutExactlyAndMixturesMix)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue};
    for (int i = 0; i < 4; ++i) {
        const Rows rows = ditherRgb(palette, 4, 9, 5, [&](int, int) { return palette[size_t(i)]; });
        for (const auto& row : rows)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(row[size_t(x)], i);
    }
    // Half-red half-blue purple: a mixture of red and blue, about even.
    const Rows rows = ditherRgb(palette, 4, 64, 64, [](int, int) { return RgbColor{128, 0, 128, 255}; });
    int counts[4] = {};
    for (const auto& row : rows)
        for (int x = 0; x < 64; ++x)
            ++counts[row[size_t(x)]];
    // Of 64 x 64 = 4096 pixels red and blue must each take more than a quarter, which leaves room
    // for some black and white in the mixture.
    EXPECT_GT(counts[2], 1024);
    EXPECT_GT(counts[3], 1024);
}

// Forwards to a map through the interface, so the filter cannot read it directly.
class Forwarding : public NearestColorProviderInterface {
public:
    // Keeps a reference only, so the wrapped map has to outlive this object.
    explicit Forwarding(const NearestColorProviderInterface& map) : map_(map) {}
    unsigned char indexForColor(RgbColor c) const override { return map_.indexForColor(c); }
    unsigned char indexClosestTo(unsigned char i) const override { return map_.indexClosestTo(i); }

private:
    const NearestColorProviderInterface& map_;
};

// Compares the filter's two ways of asking a map for a colour. The random image leads the errors
// through many different colours, where a difference in rounding or lookup would spread to later
// pixels.
TEST_F(DiffusionTest, OwnMapsAreReadDirectlyWithTheSameResults)
{
    PaletteTest::Random random(9);
    std::vector<RgbColor> palette(40);
    for (RgbColor& c : palette)
        c = random.colour();
    std::vector<RgbColor> image(size_t(45 * 17));
    for (RgbColor& c : image)
        c = random.colour();
    const auto colour = [&](int x, int y) { return image[size_t(y * 45 + x)]; };
    // The filter's own map, used when the provider is null, has to agree with an `InverseColormap`
    // of the same palette, given directly or through the interface.
    InverseColormap inverse(palette.data(), 40);
    NearestNeighborColormap nearest(palette.data(), 40);
    const Forwarding viaInverse(inverse), viaNearest(nearest);
    for (const std::pair<int, int>& key : {std::pair{-1, -1}, std::pair{3, 4}}) {
        const Rows own = ditherRgb(palette, 40, 45, 17, colour, nullptr, key);
        EXPECT_EQ(own, ditherRgb(palette, 40, 45, 17, colour, &inverse, key));
        EXPECT_EQ(own, ditherRgb(palette, 40, 45, 17, colour, &viaInverse, key));
        const Rows exact = ditherRgb(palette, 40, 45, 17, colour, &nearest, key);
        EXPECT_EQ(exact, ditherRgb(palette, 40, 45, 17, colour, &viaNearest, key));
        // The two kinds of map must give different images here; otherwise the equalities above
        // could not tell whether the filter used the map it was given.
        EXPECT_NE(own, exact) << "the two maps differ somewhere on random colours";
    }
}

TEST_F(DiffusionTest, PaletteKeyTakesAlphaZeroAndReplacesNearestKeys)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue};
    // Red everywhere, alpha 0 on every third pixel: red is the key and comes out as blue's
    // index; with the error measured against blue the red channel keeps growing, and the
    // alpha-0 pixels pass their error on untouched.
    const Rows rows = ditherRgb(palette, 4, 30, 4,
                                [](int x, int) { return RgbColor{255, 0, 0, static_cast<unsigned char>(x % 3 ? 255 : 0)}; },
                                nullptr, {2, 3});
    for (const auto& row : rows)
        for (int x = 0; x < 30; ++x) {
            if (x % 3 == 0)
                EXPECT_EQ(row[size_t(x)], 2) << "alpha-0 pixel " << x;
            else
                EXPECT_NE(row[size_t(x)], 2) << x;
        }

    // Gray, the key, becomes black, and the next pixel receives gray's whole error: black
    // plus 4/6 of 128 is nearest the dark entry. Measured against gray it would stay black.
    const std::vector<RgbColor> grays = {kBlack, kWhite, {128, 128, 128, 255}, {64, 64, 64, 255}};
    // The first pixel picks gray at index 2, which the key turns into 0. Its error is 128 - 0;
    // level 128 has the weights 4, 1, 1 of 6, so about 85.3 goes forward. The second pixel becomes
    // 85, which is 21 from 64 and 43 from 128, hence index 3.
    const Rows pair = ditherRgb(grays, 4, 2, 1, [&](int x, int) { return x == 0 ? grays[2] : kBlack; }, nullptr, {2, 0});
    EXPECT_EQ(pair[0][0], 0);
    EXPECT_EQ(pair[0][1], 3);

    ImgoTest::GeneratedRows* source = PaletteTest::rgbaRows(2, 1, [](int, int) { return kRed; });
    DiffuseRgbToPalette filter(source, palette.data(), 4, nullptr);
    filter.setPaletteKeyColor(2, 3);
    // The test changes the filter's own palette model in place, so that later key calls meet
    // entries that are already transparent.
    auto& model = const_cast<Imgo::RgbPaletteModel&>(dynamic_cast<const Imgo::RgbPaletteModel&>(filter.dataModel()));
    // Setting a key makes its entry transparent; the replacement, which is an ordinary output
    // colour, stays opaque.
    EXPECT_TRUE(model.isTransparent(2));
    EXPECT_TRUE(model.isOpaque(3));
    // A key that is already transparent changes nothing in the palette.
    model.setTransparent(1);
    filter.setPaletteKeyColor(1, 3);
    model.setTransparent(3);
    filter.setPaletteKeyColor(1, 0);
    EXPECT_TRUE(model.isTransparent(3));
    EXPECT_EQ(PaletteTest::pullAll(filter).at(0)[0], 2);  // the key is now 1: red is itself again
}

TEST_F(DiffusionTest, PixelsOutsideTheSpansTakeTheKeyIndex)
{
    // Entries 4 and 5 repeat black so that the key has an index of its own: 4 in the output can
    // then be told apart from the default 0.
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue, kBlack, kBlack};
    for (const std::pair<int, int>& key : {std::pair{-1, -1}, std::pair{4, 5}}) {
        // The spans reach beyond both sides: {-4, 5} leaves only x = 0, {2, 3} covers 2 to 4, and
        // {9, 40} is cut at 11.
        const Rows rows = ditherRgb(palette, 6, 12, 3, [](int, int) { return kBlue; }, nullptr, key,
                                    {{-4, 5}, {2, 3}, {9, 40}});
        // Without a key the pixels outside the spans take index 0.
        const int keyIndex = key.first >= 0 ? key.first : 0;
        for (const auto& row : rows) {
            for (int x = 0; x < 12; ++x) {
                const bool inside = x == 0 || (x >= 2 && x < 5) || x >= 9;
                EXPECT_EQ(row[size_t(x)], inside ? 3 : keyIndex) << x;
            }
            // Bytes after the twelfth pixel, if the row has them, are filled with the same index
            // and not left undefined.
            for (size_t x = 12; x < row.size(); ++x)
                EXPECT_EQ(row[x], keyIndex);
        }
    }
}

TEST_F(DiffusionTest, PaletteSizesOutsideOneTo256AreClamped)
{
    std::vector<RgbColor> palette(300, kWhite);
    palette[0] = kBlack;
    palette[299] = kRed;  // past 256: never an entry
    // 0 and -1 count as one entry, so index 0 is the only possible output. 300 is cut to 256, so
    // the red at 299 cannot be chosen although the image contains red.
    for (const int n : {0, -1, 300}) {
        SCOPED_TRACE(n);
        ImgoTest::GeneratedRows* source = PaletteTest::rgbaRows(16, 4, [](int x, int) {
            return x % 2 ? kRed : kWhite;
        });
        DiffuseRgbToPalette filter(source, palette.data(), n, nullptr);
        if (n > 256) {
            EXPECT_EQ(dynamic_cast<const Imgo::RgbPaletteModel&>(filter.dataModel()).numEntries(), 256);
        }
        for (const auto& row : PaletteTest::pullAll(filter))
            for (int x = 0; x < 16; ++x)
                EXPECT_LT(row[size_t(x)], n > 256 ? 256 : 1);
    }
}

// Both constructors are tried on the same source. This works only because a throwing constructor
// leaves it alone: the second pass uses it again, and the `unique_ptr` frees it at the end.
TEST_F(DiffusionTest, UnconvertibleInputThrowsAndStaysTheCallers)
{
    const Imgo::DataModel generic(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits8, 8);
    std::unique_ptr<ImgoTest::GeneratedRows> source(new ImgoTest::GeneratedRows(generic, Imgo::Size(4, 4)));
    const std::vector<RgbColor> palette = {kBlack, kWhite};
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                DiffuseGrayToBitonal{source.get()};
            else
                DiffuseRgbToPalette(source.get(), palette.data(), 2, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (Imgo::ImageFilterException* e) {
            // The library throws a pointer, so the handler catches by pointer and has to delete
            // the exception itself.
            EXPECT_EQ(e->getExceptionType(), Imgo::ImageFilterException::NoValidInputs);
            delete e;
        }
    }
    EXPECT_EQ(source->rowsDelivered, 0);
}

TEST_F(DiffusionTest, RowsAfterTheLastLeaveTheBufferAndTheInputAlone)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite};
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        // The filter owns the source from its construction on; the raw pointer is read below only
        // while the filter is alive.
        ImgoTest::GeneratedRows* source = which == 0 ? PaletteTest::grayRows(9, 3, [](int x, int) { return x * 20; })
                                                     : PaletteTest::rgbaRows(9, 3, [](int, int) { return kRed; });
        std::unique_ptr<Imgo::ImageFilter> filter;
        if (which == 0)
            filter = std::make_unique<DiffuseGrayToBitonal>(source);
        else
            filter = std::make_unique<DiffuseRgbToPalette>(source, palette.data(), 2, nullptr);
        EXPECT_EQ(filter->rowsRemaining(), 3);
        EXPECT_EQ(PaletteTest::pullAll(*filter).size(), 3u);
        Imgo::DataBuffer row(filter->bytesPerRow());
        // The buffer is filled with a recognisable byte, so that a late call which clears or
        // repeats a row shows up in the loop below.
        std::memset(row.data(), 0x5A, size_t(row.numBytes()));
        filter->getNextRow(row);
        EXPECT_EQ(source->rowsDelivered, 3);
        EXPECT_EQ(filter->rowsRemaining(), 0);
        for (int i = 0; i < row.numBytes(); ++i)
            EXPECT_EQ(row.data()[i], 0x5A);
    }
}

TEST_F(DiffusionTest, PalettePixelConversionUsesTheMap)
{
    const std::vector<RgbColor> palette = {kBlack, kWhite, kRed, kBlue};
    DiffuseRgbToPalette filter(PaletteTest::rgbaRows(2, 1, [](int, int) { return kRed; }), palette.data(), 4, nullptr);
    filter.setPaletteKeyColor(2, 3);
    Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelRgba8Order1);
    // The colour (250, 10, 0) lies nearest to red at index 2, and the result stays 2 although 2 is
    // the key and 3 its replacement.
    pixel.value[0] = 250;
    pixel.value[1] = 10;
    pixel.value[2] = 0;
    pixel.value[3] = 0;
    filter.convertColor(pixel);
    EXPECT_EQ(pixel.pixelType, Imgo::DataModelAttributes::PixelPalette);
    EXPECT_EQ(pixel.value[0], 2);  // no key rule
}

// The filter is given the exact nearest map because the reference searches the palette by brute
// force; a map with approximate answers could choose other entries.
TEST_F(DiffusionTest, PaletteRowsEqualThePlainReference)
{
    PaletteTest::Random random(23);
    const int width = 41, height = 15;
    std::vector<RgbColor> palette(24);
    for (RgbColor& c : palette)
        c = random.colour();
    std::vector<std::vector<std::vector<int>>> levels(3, std::vector<std::vector<int>>(height, std::vector<int>(width)));
    std::vector<std::vector<int>> alpha(height, std::vector<int>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                levels[size_t(c)][size_t(y)][size_t(x)] = random.below(256);
            // About one pixel in five gets alpha 0. Without a key these are dithered like the
            // rest; with one they become the skipped pixels.
            alpha[size_t(y)][size_t(x)] = random.below(5) == 0 ? 0 : 255;
        }
    const auto colour = [&](int x, int y) {
        return RgbColor{static_cast<unsigned char>(levels[0][size_t(y)][size_t(x)]),
                        static_cast<unsigned char>(levels[1][size_t(y)][size_t(x)]),
                        static_cast<unsigned char>(levels[2][size_t(y)][size_t(x)]),
                        static_cast<unsigned char>(alpha[size_t(y)][size_t(x)])};
    };
    NearestNeighborColormap nearest(palette.data(), 24);
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        Reference reference;
        reference.choose = [&](const std::array<int, 3>& v) {
            int index = PaletteTest::bruteNearest(palette, v[0], v[1], v[2]);
            // The replacement happens before the colour is looked up, so the error is measured
            // against entry 6, which is the one written, and not against entry 5.
            if (keyed && index == 5)
                index = 6;
            const RgbColor& p = palette[size_t(index)];
            return std::pair{index, std::array<int, 3>{p.red, p.green, p.blue}};
        };
        // With a key the alpha-0 pixels come out as the key index 5 and pass on a truncated error,
        // which the gray filter's reference does not do.
        if (keyed) {
            reference.skip = [&](int x, int y) { return alpha[size_t(y)][size_t(x)] == 0; };
            reference.skipValue = 5;
            reference.skipTruncates = true;
        }
        const auto expected = reference.run(levels);
        const Rows rows = ditherRgb(palette, 24, width, height, colour, &nearest, keyed ? std::pair{5, 6} : std::pair{-1, -1});
        // Only the first `width` bytes are compared; a row may be longer than its pixels.
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(std::vector<int>(rows[size_t(y)].begin(), rows[size_t(y)].begin() + width), expected[size_t(y)])
                << "row " << y;
    }
}

// Reports a size and a row length of its own choosing, and fills what it reports.
class MisreportingRows : public ImgoTest::GeneratedRows {
public:
    // The base class is built with the reported width but 3 rows, while `size()` and
    // `bytesPerRow()` answer with the values given here. The report and the generated image can
    // thus disagree.
    MisreportingRows(const Imgo::DataModel& model, Imgo::Size reported, int rowBytes)
        : GeneratedRows(model, Imgo::Size(reported.width, 3)), reported_(reported), rowBytes_(rowBytes)
    {
    }
    Imgo::Size size() override { return reported_; }
    int bytesPerRow() const override { return rowBytes_; }

private:
    Imgo::Size reported_;
    int rowBytes_;
};

// No pixel values are checked: the test is that construction and reading finish without touching
// memory outside the rows.
TEST_F(DiffusionTest, FiltersSurviveInputsThatMisreportTheirRows)
{
    std::vector<RgbColor> palette = {kBlack, kWhite, kRed};
    NearestNeighborColormap nearest(palette.data(), 3);
    struct Case {
        const char* name;
        Imgo::Size size;
        int rowBytes;
    };
    // A width of 100 needs 100 bytes in gray and 400 in RGBA, against 8 or 0 reported. The
    // negative height comes with 160 bytes, ample for 20 pixels, so there the height alone is out
    // of order.
    const Case cases[] = {
        {"rows shorter than their pixels", Imgo::Size(100, 3), 8},
        {"no row bytes", Imgo::Size(100, 3), 0},
        {"negative width", Imgo::Size(-20, 3), 8},
        {"negative height", Imgo::Size(20, -3), 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Imgo::RgbGrayModel gray;
        const Imgo::RgbModel rgba = PaletteTest::rgbaModel();
        RgbColor first = kWhite, second = kBlack;
        std::vector<std::unique_ptr<Imgo::ImageFilter>> filters;
        // Each filter gets a source of its own, since it takes over the one it is given and reads
        // it to the end.
        filters.push_back(std::make_unique<DiffuseGrayToBitonal>(new MisreportingRows(gray, c.size, c.rowBytes)));
        filters.push_back(std::make_unique<DiffuseRgbToPalette>(new MisreportingRows(rgba, c.size, c.rowBytes),
                                                                palette.data(), 3, nullptr));
        filters.push_back(std::make_unique<DiffuseRgbToPalette>(new MisreportingRows(rgba, c.size, c.rowBytes),
                                                                palette.data(), 3, &nearest));
        filters.push_back(std::make_unique<ConvertGrayToPaletted>(new MisreportingRows(gray, c.size, c.rowBytes), 0,
                                                                  255, first, second, 3));
        // The quantizers read misreporting sources too. They are passed to the next filters by
        // pointer, so they are named locals that last beyond the loop which pulls the rows.
        MedianCutQuantize median(new MisreportingRows(rgba, c.size, c.rowBytes), 8);
        OctreeQuantize octree(new MisreportingRows(rgba, c.size, c.rowBytes), 8);
        filters.push_back(std::make_unique<ConvertRgbToPaletted>(new MisreportingRows(rgba, c.size, c.rowBytes),
                                                                 palette.data(), 3, &median));
        filters.push_back(std::make_unique<ConvertRgbToPaletted>(new MisreportingRows(rgba, c.size, c.rowBytes),
                                                                 palette.data(), 3, &octree));
        for (auto& filter : filters) {
            // A buffer as long as the pixels need, whatever the filter reports.
            Imgo::DataBuffer row(std::max(filter->bytesPerRow(), 0) + 512);
            // At most four pulls, one more than the sources' 3 rows, so a filter whose count of
            // remaining rows is wrong cannot keep the test running.
            for (int i = 0; i < 4 && filter->rowsRemaining() > 0; ++i)
                filter->getNextRow(row);
        }
    }
}

}  // namespace
