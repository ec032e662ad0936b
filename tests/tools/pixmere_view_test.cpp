// pixmere view: a viewport of a large PNG at an eighth of its scale and a turned,
// mirrored view, against a reference computed from the full image's ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codecs/png_codec_test_support.h"
#include "image/color/color_model.h"
#include "tool_test_support.h"

namespace {

using ToolTest::writePng;

// Linear ramps: every kernel reproduces them away from the edges.
double redAt(double x, double width) { return x * 255.0 / width; }
double greenAt(double y, double height) { return y * 255.0 / height; }

// Where the image lies in the output, in the terms of the command's options: the origin is the
// output position of the unmirrored image's top left corner, and the turn is about that point.
struct Placement {
    double originX;
    double originY;
    double scale;
    double degrees;
    bool mirror;
};

// The tests write an image whose colours tell the position of each pixel, run the tool on it, read
// the result back with pixelsOf and let compare work out which image position each output pixel
// should show.
class PixmereViewTest : public ToolTest::PixmereTest {
protected:
    void writeRamps(const std::string& path, int width, int height)
    {
        const Imgo::RgbModel rgb(Imgo::RgbModelAttributes::RgbChannels, Imgo::DataModelAttributes::OrderRGBA);
        writePng(path, rgb, Imgo::Size(width, height), {}, [width, height](int y, unsigned char* bytes, int) {
            for (int x = 0; x < width; ++x) {
                // Pixel centres lie at half positions, so the largest value, at width - 0.5, stays
                // below 255 and fits a byte. The cast truncates, which already puts a sample up to
                // one level below the ramp.
                bytes[4 * x] = static_cast<unsigned char>(redAt(x + 0.5, width));
                bytes[4 * x + 1] = static_cast<unsigned char>(greenAt(y + 0.5, height));
                bytes[4 * x + 2] = 77;
                bytes[4 * x + 3] = 0;
            }
        });
    }

    // Output pixels whose surroundings (margin output pixels) lie inside the image, and
    // away from the output's border, are within tolerance of the ramps at their centre.
    static std::string compare(const PngCodecTest::FrameRead& got, int width, int height, const Placement& p,
                               double tolerance, int margin)
    {
        const double a = p.degrees * M_PI / 180.0;
        // (xx, xy) is the image's full width edge in output pixels and (yx, yy) its full height
        // edge. At 90 degrees the width edge points down and the height edge points left.
        double xx = width * p.scale * std::cos(a), xy = width * p.scale * std::sin(a);
        const double yx = -height * p.scale * std::sin(a), yy = height * p.scale * std::cos(a);
        double ox = p.originX, oy = p.originY;
        // Mirroring starts from the far end of the width edge and runs backwards, so the same area
        // is covered with its columns reversed. With width 1200, scale 0.25 and origin x 100, xx
        // is 300: column 0 lands at 400 and the far edge at 100.
        if (p.mirror) {
            ox += xx;
            oy += xy;
            xx = -xx;
            xy = -xy;
        }
        // Equals width * height * scale squared, negated when mirrored, so it is not zero for a
        // non-zero scale and the mapping can be inverted.
        const double det = xx * yy - yx * xy;
        const int channels = got.bytesPerRow / got.columns;
        // Solves the two edge vectors for the image position of an output point and tells whether
        // it lies in the image. With origin -40,-25 and scale 0.125 on 6000 x 4000, output point
        // 0,0 gives u = 40 / 750 * 6000 = 320 and v = 25 / 500 * 4000 = 200.
        auto toImage = [&](double qx, double qy, double& u, double& v) {
            const double dx = qx - ox, dy = qy - oy;
            u = (dx * yy - dy * yx) / det * width;
            v = (xx * dy - xy * dx) / det * height;
            return u >= 0 && v >= 0 && u < width && v < height;
        };
        int checked = 0;
        for (int j = margin; j < got.rows - margin; ++j)
            for (int i = margin; i < got.columns - margin; ++i) {
                double u = 0, v = 0;
                bool inside = true;
                // The two bits of d pick the four corners of a square around the pixel centre. The
                // image area is convex, so four corners inside mean the whole square is inside.
                for (int d = 0; d < 4 && inside; ++d)
                    inside = toImage(i + 0.5 + (d & 1 ? margin : -margin), j + 0.5 + (d & 2 ? margin : -margin), u, v);
                if (!inside)
                    continue;
                // The corner loop leaves u and v at the last corner, so they are computed again
                // for the centre.
                toImage(i + 0.5, j + 0.5, u, v);
                const unsigned char* px = got.pixels[size_t(j)].data() + size_t(i) * channels;
                if (std::fabs(px[0] - redAt(u, width)) > tolerance || std::fabs(px[1] - greenAt(v, height)) > tolerance ||
                    std::abs(px[2] - 77) > 1)
                    return "pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") is " + std::to_string(px[0]) +
                           "," + std::to_string(px[1]) + "," + std::to_string(px[2]) + ", expected about " +
                           std::to_string(redAt(u, width)) + "," + std::to_string(greenAt(v, height));
                ++checked;
            }
        // More than a quarter of the output has to be compared, 64000 pixels for 640 x 400;
        // otherwise a placement with hardly any image in view would pass unchecked.
        return checked > got.rows * got.columns / 4 ? "" : "too few pixels inside: " + std::to_string(checked);
    }

    static PngCodecTest::FrameRead pixelsOf(const std::string& path)
    {
        ImgoTest::ScopedSession session;
        return PngCodecTest::readPath(path);
    }
};

TEST_F(PixmereViewTest, AnEighthScaleViewportOfALargeImage)
{
    // At scale 0.125 the image is 750 x 500 output pixels and spans -40 to 710 and -25 to 475, so
    // the 640 x 400 output lies wholly inside it.
    constexpr int kWidth = 6000;
    constexpr int kHeight = 4000;
    const std::string in = scratch.file("large.png");
    writeRamps(in, kWidth, kHeight);
    const std::string out = scratch.file("viewport.png");
    // The image starts 40 pixels left of the output and 25 above it.
    const ImgoTest::ProgramResult result =
        run({"view", "--quiet", in, out, "--size", "640x400", "--origin", "-40,-25", "--scale", "0.125", "--kernel", "cubic"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngCodecTest::FrameRead got = pixelsOf(out);
    ASSERT_EQ(got.columns, 640);
    ASSERT_EQ(got.rows, 400);
    EXPECT_EQ(compare(got, kWidth, kHeight, {-40.0, -25.0, 0.125, 0.0, false}, 2.0, 2), "");
}

// The turned view is compared a little more loosely: its three interpolating 8-bit shears
// each truncate, so a 17.5-degree turn strays from the exact resampling by up to ~3 levels.
TEST_F(PixmereViewTest, ARotatedMirroredView)
{
    constexpr int kWidth = 1200;
    constexpr int kHeight = 900;
    const std::string in = scratch.file("ramps.png");
    writeRamps(in, kWidth, kHeight);
    struct Case {
        Placement placement;
        double tolerance;
    } cases[] = {{{100.0, 20.0, 0.25, 0.0, true}, 2.0}, {{150.0, 10.0, 0.25, 17.5, true}, 4.0},
                 {{300.0, 0.0, 0.3, 90.0, false}, 2.0}};
    for (const Case& c : cases) {
        const Placement& p = c.placement;
        // The cases write to the same file, which is why the command carries --force.
        const std::string out = scratch.file("turned.png");
        std::vector<std::string> arguments = {"view", "--quiet", "--force", in, out, "--size", "400x300",
                                              "--origin", std::to_string(p.originX) + "," + std::to_string(p.originY),
                                              "--scale", std::to_string(p.scale), "--rotate", std::to_string(p.degrees),
                                              "--kernel", "cubic"};
        if (p.mirror)
            arguments.push_back("--mirror");
        const ImgoTest::ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const PngCodecTest::FrameRead got = pixelsOf(out);
        ASSERT_EQ(got.columns, 400);
        ASSERT_EQ(got.rows, 300);
        EXPECT_EQ(compare(got, kWidth, kHeight, p, c.tolerance, 4), "") << p.degrees << " degrees";
    }
}

TEST_F(PixmereViewTest, UsageAndEmptyViews)
{
    const std::string in = scratch.file("small.png");
    writeRamps(in, 64, 48);
    const std::string out = scratch.file("out.png");
    // Exit code 2 stands for wrong arguments, including a missing --size. Code 1 is for
    // well-formed commands that cannot be carried out: an origin of 500,500 leaves the 10 x 10
    // output without any image, and the last input does not exist.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"view", in, out}, 2},
        {{"view", in, out, "--size", "0x10"}, 2},
        {{"view", in, out, "--size", "10x10", "--scale", "-1"}, 2},
        {{"view", in, out, "--size", "10x10", "--region", "1,2,3"}, 2},
        {{"view", in, out, "--size", "10x10", "--kernel", "sinc"}, 2},
        {{"view", in, out, "--size", "10x10", "--origin", "500,500"}, 1},
        {{"view", scratch.file("missing.png"), out, "--size", "10x10"}, 1},
    };
    for (const Case& c : cases) {
        const ImgoTest::ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The output path is shared and not cleared between cases, so a file left by one case also
        // fails those after it.
        EXPECT_FALSE(std::filesystem::exists(out)) << result.err;
    }
}

}  // namespace
