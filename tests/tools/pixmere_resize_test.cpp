// pixmere convert --size: the frame resized through the resample factory, checked against a
// reference computed here from the Lanczos3 kernel, with nearest steps that copy pixels,
// and the models a resize changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/jfif_test_support.h"
#include "codecs/png_codec_test_support.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "tool_test_support.h"

namespace {

using ToolTest::writePng;

class PixmereResizeTest : public ToolTest::PixmereTest {
protected:
    static PngCodecTest::FrameRead pixelsOf(const std::string& path)
    {
        ImgoTest::ScopedSession session;
        return PngCodecTest::readPath(path);
    }
};

double lanczos3(double x)
{
    x = std::fabs(x);
    if (x >= 3.0)
        return 0.0;
    if (x < 1e-12)
        return 1.0;
    const double px = M_PI * x;
    return std::sin(px) / px * std::sin(px / 3.0) / (px / 3.0);
}

// The taps of output i of a reduction: centre i / scale, the kernel stretched by 1 / scale,
// indices past the edges mirrored once, weights not normalised.
struct Tap {
    int pixel;
    double weight;
};
std::vector<Tap> reductionTaps(int i, int inLength, int outLength)
{
    const double scale = double(outLength) / double(inLength);
    const double fscale = 1.0 / scale;
    const double width = 3.0 / scale;
    const double center = double(i) / scale;
    std::vector<Tap> taps;
    for (int j = int(std::trunc(center - width)); j <= int(std::trunc(center + width)); ++j) {
        const double w = lanczos3((center - j) / fscale) / fscale;
        if (w == 0.0)
            continue;
        taps.push_back({j < 0 ? -j : (j >= inLength ? 2 * inLength - j - 1 : j), w});
    }
    return taps;
}

int finish(double sum)
{
    const double t = std::trunc(sum + 0.5);
    return t < 0 ? 0 : (t > 255 ? 255 : int(t));
}

// Red varies along x only, green along y only, blue with both.
unsigned char red(int x) { return static_cast<unsigned char>(128.0 + 100.0 * std::sin(x / 37.0)); }
unsigned char green(int y) { return static_cast<unsigned char>(128.0 + 100.0 * std::cos(y / 53.0)); }
unsigned char blue(int x, int y) { return static_cast<unsigned char>((x ^ y) & 0xFF); }

}  // namespace

TEST_F(PixmereResizeTest, AnEighthOfALargeRgbFrameMatchesTheLanczosReference)
{
    constexpr int kIn = 8000;
    constexpr int kOut = 1000;
    const std::string in = scratch.file("big.png");
    // Four bytes a pixel, red first; the fourth is not used.
    const Imgo::RgbModel rgb(Imgo::RgbModelAttributes::RgbChannels, Imgo::DataModelAttributes::OrderRGBA);
    writePng(in, rgb, Imgo::Size(kIn, kIn), {}, [](int y, unsigned char* bytes, int) {
        for (int x = 0; x < kIn; ++x) {
            bytes[4 * x] = red(x);
            bytes[4 * x + 1] = green(y);
            bytes[4 * x + 2] = blue(x, y);
            bytes[4 * x + 3] = 0;
        }
    });
    const std::string out = scratch.file("small.png");
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", in, out, "--size", "1000x1000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngCodecTest::FrameRead got = pixelsOf(out);
    ASSERT_EQ(got.rows, kOut);
    ASSERT_EQ(got.columns, kOut);
    ASSERT_EQ(got.model, Imgo::DataModelAttributes::Rgb);
    const int channels = got.bytesPerRow / kOut;
    ASSERT_GE(channels, 3);

    std::vector<std::vector<Tap>> taps(kOut);
    for (int i = 0; i < kOut; ++i)
        taps[size_t(i)] = reductionTaps(i, kIn, kOut);
    // The horizontal pass runs first (the width shrinks) and rounds to 8 bits; the
    // reference rounds there too, so they differ only where the float sums round apart.
    auto horizontal = [&](int i, auto sample) {
        double sum = 0.0;
        for (const Tap& t : taps[size_t(i)])
            sum += sample(t.pixel) * t.weight;
        return finish(sum);
    };
    auto vertical = [&](int j, auto sample) {
        double sum = 0.0;
        for (const Tap& t : taps[size_t(j)])
            sum += sample(t.pixel) * t.weight;
        return finish(sum);
    };
    int worst = 0;
    auto check = [&](int i, int j, int c, int want) {
        const int have = got.pixels[size_t(j)][size_t(i * channels + c)];
        worst = std::max(worst, std::abs(have - want));
        return std::abs(have - want) <= 1;
    };
    // Red rows are alike: each column's horizontal result, through the vertical weights.
    std::vector<int> redColumns(kOut);
    std::vector<double> weightSums(kOut);
    for (int i = 0; i < kOut; ++i) {
        redColumns[size_t(i)] = horizontal(i, [](int x) { return double(red(x)); });
        for (const Tap& t : taps[size_t(i)])
            weightSums[size_t(i)] += t.weight;
    }
    for (int j = 0; j < kOut; ++j)
        for (int i = 0; i < kOut; ++i) {
            const int r = vertical(j, [&](int) { return double(redColumns[size_t(i)]); });
            ASSERT_TRUE(check(i, j, 0, r)) << "red at " << i << ", " << j;
            // Green rows are constant: the horizontal pass scales each by its weight sum.
            const double sum = weightSums[size_t(i)];
            const int g = vertical(j, [sum](int y) { return double(finish(green(y) * sum)); });
            ASSERT_TRUE(check(i, j, 1, g)) << "green at " << i << ", " << j;
        }
    // Blue depends on both axes: a sample of output pixels through both passes.
    for (int k = 0; k < 300; ++k) {
        const int i = (k * 337) % kOut;
        const int j = (k * 613 + 11) % kOut;
        const int want = vertical(j, [&](int y) { return double(horizontal(i, [y](int x) { return double(blue(x, y)); })); });
        EXPECT_TRUE(check(i, j, 2, want)) << "blue at " << i << ", " << j;
    }
    EXPECT_LE(worst, 1);
}

TEST_F(PixmereResizeTest, NearestCopiesPixelsAndModelsChangeWhereFilteringNeedsIt)
{
    auto ramp = [](int row, unsigned char* bytes, int count) {
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(row * 16 + i);
    };
    const std::string gray = scratch.file("gray.png");
    writePng(gray, Imgo::RgbGrayModel(), Imgo::Size(40, 30), {}, ramp);
    const std::string out = scratch.file("out.png");
    ImgoTest::ProgramResult result = run({"convert", gray, out, "--size", "20x15", "--kernel", "nearest"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "converted '" + gray + "' frame 0 (40 x 30) resized to 20 x 15 to '" + out +
                              "' as Portable Network Graphics (PNG); 0 properties copied\n");
    PngCodecTest::FrameRead got = pixelsOf(out);
    ASSERT_EQ(got.rows, 15);
    EXPECT_EQ(got.model, Imgo::DataModelAttributes::Gray);
    // Halving by nearest takes every second row and column.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(got.pixels[size_t(y)][size_t(x)], static_cast<unsigned char>(2 * y * 16 + 2 * x)) << x << ", " << y;

    // A palette is filtered as RGB; a bitonal drawing comes out as gray shades.
    const Imgo::RgbColor colors[2] = {{0, 0, 0, 255}, {255, 0, 0, 255}};
    writePng(scratch.file("palette.png"), Imgo::RgbPaletteModel(8, 2, colors), Imgo::Size(64, 64), {},
             [](int, unsigned char* bytes, int count) {
                 for (int i = 0; i < count; ++i)
                     bytes[i] = static_cast<unsigned char>(i % 2);
             });
    writePng(scratch.file("bits.png"), Imgo::BitonalModel(), Imgo::Size(64, 64), {},
             [](int, unsigned char* bytes, int count) {
                 for (int i = 0; i < count; ++i)
                     bytes[i] = 0x88;
             });
    struct Case {
        const char* name;
        Imgo::DataModelAttributes::DataModelType model;
    };
    for (const Case& c : {Case{"palette.png", Imgo::DataModelAttributes::Rgb},
                          Case{"bits.png", Imgo::DataModelAttributes::Gray}}) {
        result = run({"convert", "--quiet", "--force", scratch.file(c.name), out, "--size", "16x16"});
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        got = pixelsOf(out);
        EXPECT_EQ(got.rows, 16) << c.name;
        EXPECT_EQ(got.columns, 16) << c.name;
        EXPECT_EQ(got.model, c.model) << c.name;
        // Alternating colours give a shade between them, not either colour. (The bitonal
        // filter brightens: its weights sum to 1.5 an axis, so one white column in four
        // comes out near 143.)
        const unsigned char middle = got.pixels[8][8 * (got.bytesPerRow / 16)];
        EXPECT_GT(middle, 60) << c.name;
        EXPECT_LT(middle, 200) << c.name;
    }
}

// A JPEG shrunk by --size is decoded at the smallest of libjpeg's reduced sizes (1/2, 1/4,
// 1/8) not below the size asked for, and only that is resampled: the output equals the
// same resize of a PNG holding libjpeg's own decode at that reduction.
TEST_F(PixmereResizeTest, AShrunkJpegIsDecodedAtTheReducedSizeThatCoversTheOutput)
{
    JfifTest::Make make;
    make.width = 800;
    make.height = 600;
    const JfifTest::Bytes jpeg = JfifTest::makeJpeg(make);
    const std::string in = scratch.file("photo.jpg");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                              static_cast<std::streamsize>(jpeg.size()));
    struct Case {
        const char* size;
        int denominator;  // the reduction decoded
    };
    // Exact sizes (!): the reduction follows the size asked for, whatever its aspect.
    for (const Case c : {Case{"200x150!", 4}, Case{"390x290!", 2}, Case{"150x100!", 4}, Case{"90x60!", 8},
                         Case{"401x120!", 1}, Case{"800x600!", 1}}) {
        SCOPED_TRACE(c.size);
        const JfifTest::Decoded decoded = JfifTest::libjpegDecode(jpeg, JCS_RGB, c.denominator);
        const std::string reference = scratch.file(std::string("reference-") + c.size + ".png");
        writePng(reference, Imgo::RgbModel(24), Imgo::Size(decoded.width, decoded.height), {},
                 [&](int row, unsigned char* bytes, int count) {
                     // Rows of this model hold four bytes a pixel.
                     const unsigned char* from = decoded.pixels.data() + std::size_t(row) * decoded.width * 3;
                     for (int x = 0; x < decoded.width && 4 * x + 3 < count; ++x)
                         std::memcpy(bytes + 4 * x, from + 3 * x, 3);
                 });
        const std::string want = scratch.file(std::string("want-") + c.size + ".png");
        const std::string got = scratch.file(std::string("got-") + c.size + ".png");
        ImgoTest::ProgramResult result = run({"convert", "--quiet", reference, want, "--size", c.size});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        result = run({"convert", "--quiet", in, got, "--size", c.size});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const PngCodecTest::FrameRead expected = pixelsOf(want);
        const PngCodecTest::FrameRead actual = pixelsOf(got);
        ASSERT_GT(expected.rows, 0);
        ASSERT_EQ(actual.rows, expected.rows);
        ASSERT_EQ(actual.columns, expected.columns);
        // The colours compare (the PNG writer may add an alpha channel or leave one out).
        const int ours = actual.bytesPerRow / actual.columns;
        const int theirs = expected.bytesPerRow / expected.columns;
        ASSERT_GE(ours, 3);
        ASSERT_GE(theirs, 3);
        for (int y = 0; y < expected.rows; ++y)
            for (int x = 0; x < expected.columns; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(actual.pixels[std::size_t(y)][std::size_t(x * ours + k)],
                              expected.pixels[std::size_t(y)][std::size_t(x * theirs + k)])
                        << x << ", " << y << " sample " << k;
    }

    // A file cut short in its scans fails the reduced read too, and leaves no output.
    const std::string cut = scratch.file("cut.jpg");
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                               static_cast<std::streamsize>(jpeg.size() / 2));
    const std::string none = scratch.file("cut.png");
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", cut, none, "--size", "150x100"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot read the pixels of"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(none));
}
