// The image view: its placement algebra, the shape of the chains it builds for the
// typical placements, and their pixels against a reference sampled through the
// inverse of the view's transformation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/affine.h"
#include "transform/align_to_box.h"
#include "transform/blank_source.h"
#include "transform/image_view.h"
#include "transform/orient.h"

using namespace Imgo;

namespace {

// A linear ramp: every filter reproduces it away from the edges.
int ramp(int x, int y) { return (x + y) / 3; }

// The largest image used here is 300 x 300, whose ramp ends at 199, so the values never wrap in a
// byte and stay below the fill of 250 used further down. The Image takes over the rows.
std::unique_ptr<Image> rampImage(Size size)
{
    const RgbGrayModel gray;
    auto* rows = new ImgoTest::GeneratedRows(gray, size, [size](int y, unsigned char* bytes, int) {
        for (int x = 0; x < size.width; ++x)
            bytes[x] = static_cast<unsigned char>(ramp(x, y) & 0xFF);
    });
    return std::make_unique<Image>(rows, DataModel::TileAuto);
}

// Takes the first width bytes of each row as pixels, so it is meant for 8-bit gray output. Padding
// is dropped, which makes pixel (x, y) element y * width + x.
std::vector<int> pull(RowProviderInterface& p)
{
    const Size s = p.size();
    std::vector<int> pixels;
    DataBuffer row(p.bytesPerRow());
    for (int y = 0; y < s.height; ++y) {
        p.getNextRow(row);
        for (int x = 0; x < s.width; ++x)
            pixels.push_back(row.data()[x]);
    }
    return pixels;
}

// The input pixel under the centre of output pixel (x, y), or false outside the image.
bool sourcePixel(const ImageView& view, Size image, int x, int y, int& ix, int& iy)
{
    // The view's transformation leads from image to output, so its inverse finds the source of an
    // output pixel. Centres are used because the placement works on pixel edges: an image 50 wide
    // spans 0 to 50. For the quarter turn with origin (50, 0), output (0.5, 0.5) goes back to
    // (0.5, 49.5), which is column 0 of row 49.
    Point2d p(x + 0.5, y + 0.5);
    p.transformBy(view.getTransformation().inverse());
    // Floor and not a cast, because a cast would turn -0.5 into 0 and count a point just outside
    // as column 0. Both results are written even when the function returns false.
    ix = int(std::floor(p.x));
    iy = int(std::floor(p.y));
    return ix >= 0 && iy >= 0 && ix < image.width && iy < image.height;
}

// Output pixels whose neighbourhood (margin output pixels) lies well inside the image
// must be within tolerance of the ramp under some point within slack output pixels
// (the rotation places its raster to whole pixels); those far outside must be the fill.
std::string compareWithReference(const ImageView& view, Size image, const std::vector<int>& pixels, int tolerance,
                                 int margin, int fill, int slack = 0)
{
    const Size out = view.output();
    int checked = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Both flags start true and are narrowed by each sampled point. A pixel whose
            // neighbourhood lies partly in and partly out ends with both false and is not checked,
            // since filters mix image and fill there.
            bool inside = true;
            bool outside = true;
            int ix = 0;
            int iy = 0;
            // Samples a 3 x 3 grid at -margin, 0 and +margin. With a margin of 0 the step has to
            // be 1, or the loop would never end; it then visits only the pixel itself.
            for (int dy = -margin; dy <= margin; dy += margin == 0 ? 1 : margin)
                for (int dx = -margin; dx <= margin; dx += margin == 0 ? 1 : margin) {
                    const bool in = sourcePixel(view, image, x + dx, y + dy, ix, iy);
                    inside = inside && in;
                    outside = outside && !in;
                }
            const int got = pixels[size_t(y) * out.width + x];
            // The region read ends at the output's border: filters fold there.
            const bool border = margin > 0 && (x < 2 || y < 2 || x >= out.width - 2 || y >= out.height - 2);
            if (inside && !border) {
                // An empty range that the first source pixel found replaces. With a slack of 0
                // both ends become the ramp value under the pixel itself.
                int low = 1 << 30;
                int high = -1;
                for (int dy = -slack; dy <= slack; ++dy)
                    for (int dx = -slack; dx <= slack; ++dx)
                        if (sourcePixel(view, image, x + dx, y + dy, ix, iy)) {
                            low = std::min(low, ramp(ix, iy));
                            high = std::max(high, ramp(ix, iy));
                        }
                // The loops above leave ix and iy at the last neighbour, so they are set back to
                // this pixel's own source for the message.
                sourcePixel(view, image, x, y, ix, iy);
                if (got < low - tolerance || got > high + tolerance)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                           ", expected " + std::to_string(ramp(ix, iy));
                // Counted so that a view showing none of the image cannot pass by having nothing
                // to compare.
                ++checked;
            } else if (outside && fill >= 0 && got != fill) {
                // A negative fill argument turns this check off, for callers that set no fill or
                // whose output is fully covered.
                return "fill at (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got);
            }
        }
    // An empty string means success, so a failing EXPECT_EQ against "" prints the first wrong
    // pixel.
    return checked > 0 ? "" : "nothing inside checked";
}

// Exact comparison on purpose: the placement tests expect axes without any rounding residue.
bool sameVector(const Vector2d& v, double x, double y) { return v.x == x && v.y == y; }

}  // namespace

TEST(ImageViewPlacement, ConstructorsRotationsAndTransformation)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(100, 50));
    ImageView view(*image, Size(100, 50));
    EXPECT_TRUE(sameVector(view.xAxis(), 100, 0));
    EXPECT_TRUE(sameVector(view.yAxis(), 0, 50));
    EXPECT_EQ(view.origin(), Point2d(0.0, 0.0));
    // The axes carry the image's full size, so the image's far corner lands on origin + x axis + y
    // axis.
    const Point2d corner = view.transform(Point2d(100.0, 50.0));
    EXPECT_DOUBLE_EQ(corner.x, 100.0);
    EXPECT_DOUBLE_EQ(corner.y, 50.0);

    // Turns are counted modulo 4, so 5 is a single quarter turn: the x axis points down and the y
    // axis to the left, each keeping its length.
    view.setRotation(5);
    EXPECT_TRUE(sameVector(view.xAxis(), 0, 100));
    EXPECT_TRUE(sameVector(view.yAxis(), -50, 0));
    // With -1 the x axis stays at the one-turn position; three turns would have given (0, -100).
    view.setRotation(-1);
    EXPECT_TRUE(sameVector(view.xAxis(), 0, 100));
    // The number is the rotation itself and not a step, so a repeated 1 does not turn any further.
    view.setRotation(1);
    EXPECT_TRUE(sameVector(view.xAxis(), 0, 100));
    EXPECT_TRUE(sameVector(view.yAxis(), -50, 0));

    // Four quarter turns in floating point come back exactly: residues are cut at 1e-10.
    view.setRotation(0);
    // An integer argument counts quarter turns, while the double passed in the rendering tests is
    // an angle in radians. A literal 4 and a literal 4.0 therefore mean different things.
    view.rotateBy(4);
    EXPECT_TRUE(sameVector(view.xAxis(), 100, 0));
    EXPECT_TRUE(sameVector(view.yAxis(), 0, 50));

    // Mirroring is dropped by an explicit rotation.
    view.setByVectors(Point2d(200.0, 0.0), Vector2d(-200, 0), Vector2d(0, 50));
    // Only the length of the axis survives: (-200, 0) becomes (200, 0).
    view.setRotation(0);
    EXPECT_TRUE(sameVector(view.xAxis(), 200, 0));

    view.setSize(30, 40);
    // A negative factor is applied to both axes as it stands, so 30 x 40 becomes (-60, 0) and (0,
    // -80), a half turn at double size.
    view.scaleBy(-2);
    EXPECT_TRUE(sameVector(view.xAxis(), -60, 0));
    EXPECT_TRUE(sameVector(view.yAxis(), 0, -80));
    view.moveTo(Point2d(1.0, 2.0));
    // moveTo sets the origin and moveBy adds to it: (1, 2) + (3, 4) = (4, 6).
    view.moveBy(3.0, 4.0);
    EXPECT_EQ(view.origin(), Point2d(4.0, 6.0));
}

TEST(ImageViewRendering, UnrotatedUnscaledViewIsThePlainRead)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(100, 100));
    ImageView view(*image, Size(100, 100));
    std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                    ImageView::InterpolatedRotation));
    ASSERT_NE(p, nullptr);
    std::unique_ptr<RowProviderInterface> direct(
        image->imageRep()->read(Size(100, 100), Offset(0, 0), RowsTopDown));
    // Equal dynamic types mean that the view has put no filter of its own around the image's
    // provider. The pixels are compared as well, because the type alone would not show a wrong
    // offset.
    EXPECT_EQ(typeid(*p), typeid(*direct));
    EXPECT_EQ(pull(*p), pull(*direct));
}

TEST(ImageViewRendering, TinyOutputsAndImagesGoThroughAffineRendering)
{
    ImgoTest::ScopedSession session;
    struct Case {
        Size image;
        // Two outputs with a side of 2, then two images with a side of at most 3.
        Size output;
    } cases[] = {{Size(100, 100), Size(2, 100)}, {Size(100, 100), Size(100, 2)}, {Size(1, 1), Size(50, 50)},
                 {Size(3, 40), Size(50, 50)}};
    for (const Case& c : cases) {
        auto image = rampImage(c.image);
        ImageView view(*image, c.output);
        std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                        ImageView::InterpolatedRotation));
        // The same placement given straight to the affine renderer, as the reference for the kind
        // of provider expected.
        std::unique_ptr<RowProviderInterface> affine(
            applyAffine(image.get(), c.output, view.origin(), view.xAxis(), view.yAxis(), false));
        ASSERT_NE(p, nullptr);
        ASSERT_NE(affine, nullptr);
        EXPECT_EQ(typeid(*p), typeid(*affine)) << c.output.width << " x " << c.output.height;
        EXPECT_EQ(p->size(), c.output);
    }
}

TEST(ImageViewRendering, QuarterTurnIsReadInTheOrientationOrReorientedAfterShrinking)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(50, 50));
    {
        ImageView view(*image, Size(50, 50));
        // In a view the origin names the image's corner, so a quarter turn of a 50-pixel image
        // starts at 50, where the affine test uses the height less 1.
        view.setByVectors(Point2d(50.0, 0.0), Vector2d(0, 50), Vector2d(-50, 0));
        std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                        ImageView::InterpolatedRotation));
        ASSERT_NE(p, nullptr);
        // At full size the tiles can be read in the turned orientation directly, so neither a
        // reorienting nor a padding stage may be the last one.
        EXPECT_EQ(dynamic_cast<Orient*>(p.get()), nullptr);
        EXPECT_EQ(dynamic_cast<AlignToBox*>(p.get()), nullptr);
        std::unique_ptr<RowProviderInterface> direct(
            image->imageRep()->read(Size(50, 50), Offset(0, 0), ColumnsLeftRightBottomUp));
        EXPECT_EQ(typeid(*p), typeid(*direct));
        const std::vector<int> pixels = pull(*p);
        // No tolerance and no margin: nothing is resampled, so each output pixel must equal its
        // source pixel exactly. The -1 leaves out the fill check.
        EXPECT_EQ(compareWithReference(view, Size(50, 50), pixels, 0, 0, -1), "");
    }
    {
        ImageView view(*image, Size(10, 10));
        // Fifty pixels shrink to 10, so resampling is needed, and the turn is applied as the last
        // stage.
        view.setByVectors(Point2d(10.0, 0.0), Vector2d(0, 10), Vector2d(-10, 0));
        std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                        ImageView::InterpolatedRotation));
        ASSERT_NE(p, nullptr);
        EXPECT_NE(dynamic_cast<Orient*>(p.get()), nullptr);
        ASSERT_EQ(p->size(), Size(10, 10));
        // Shrinking averages about five source pixels per output pixel, hence the tolerance of 3.
        // A margin of 1 also leaves out the two outermost rows and columns.
        EXPECT_EQ(compareWithReference(view, Size(50, 50), pull(*p), 3, 1, -1), "");
    }
}

TEST(ImageViewRendering, MirroredShrunkViewReadsOrientedThenResamples)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(300, 300));
    ImageView view(*image, Size(100, 100));
    // The origin sits at the right edge and the x axis runs back to the left, so the image covers
    // the same 100 columns mirrored.
    view.setByVectors(Point2d(100.0, 0.0), Vector2d(-100, 0), Vector2d(0, 100));
    std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                    ImageView::InterpolatedRotation));
    ASSERT_NE(p, nullptr);
    // Unlike the shrunk quarter turn, mirroring leaves rows as rows, so it is done while reading
    // and no Orient follows the resampling.
    EXPECT_EQ(dynamic_cast<Orient*>(p.get()), nullptr);
    ASSERT_EQ(p->size(), Size(100, 100));
    EXPECT_EQ(compareWithReference(view, Size(300, 300), pull(*p), 3, 1, -1), "");
}

namespace {

// The steps are applied in a fixed order: scale, mirror, then rotation.
struct Placement {
    // In radians, since it is passed to rotateBy as a double.
    double angle;
    double scale;
    bool mirror;
};

// Returns an empty string on success and a short description of the first failure otherwise.
std::string renderAgainstReference(const Image& image, const Placement& c, int slack)
{
    ImageView view(image, Size(180, 160));
    ImagePixel fill(DataModelAttributes::PixelGray8);
    fill.setToZero();
    // The ramp of the 200 x 150 image ends at 116, so 250 can only be fill.
    fill.value[0] = 250;
    view.setFillColor(fill);
    view.scaleBy(c.scale);
    // Moving the origin to the end of the x axis and negating that axis flips the image in place:
    // an axis of (50, 0) turns into (-50, 0), starting 50 further right.
    if (c.mirror)
        view.setByVectors(view.origin() + view.xAxis(), -view.xAxis(), view.yAxis());
    view.rotateBy(c.angle);
    // Set last, so the final origin is (90, 20) whatever the earlier steps did to it.
    view.moveTo(Point2d(90.0, 20.0));
    std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                    ImageView::InterpolatedRotation));
    if (p == nullptr)
        return "null";
    if (p->size() != Size(180, 160))
        return "size";
    // The margin of 4 keeps the check away from the image's edges, where filters blend with the
    // fill.
    return compareWithReference(view, Size(200, 150), pull(*p), 3, 4, 250, slack);
}

}  // namespace

TEST(ImageViewRendering, AxisAlignedPlacementsMatchTheReferenceAndFillTheRest)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(200, 150));
    // The quarter and half turns are given in radians, so their sines and cosines come out only
    // nearly 0 or 1. They still have to be treated as axis-aligned.
    const Placement cases[] = {{0.0, 0.25, true}, {0.0, 0.5, false}, {1.5707963267948966, 1.0, false}, {1.5707963267948966, 0.75, false},
                               {3.141592653589793, 1.0, true}, {0.0, 2.0, false}};
    for (const Placement& c : cases)
        EXPECT_EQ(renderAgainstReference(*image, c, 1), "")
            << "angle " << c.angle << " scale " << c.scale << " mirror " << c.mirror;
}

// Open: with a residual rotation the rendered image lands about a pixel up and left of
// where the transformation puts it (Rotate::transformOffset truncates negative
// positions toward zero), and the rotated raster's last column holds isolated pixels
// half way between the fill and black (126 for a fill of 250). Enable once both are fixed.
TEST(ImageViewRendering, RotatedPlacementsMatchTheReference)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(200, 150));
    const Placement cases[] = {{0.3054, 0.5, false}, {-0.2, 1.0, true}, {2.0, 0.75, false}, {0.1, 2.0, false}};
    for (const Placement& c : cases)
        EXPECT_EQ(renderAgainstReference(*image, c, 2), "")
            << "angle " << c.angle << " scale " << c.scale << " mirror " << c.mirror;
}

TEST(ImageViewRendering, TwoByTwoVisiblePixelsBecomeAConstantOverTheWholeOutput)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(100, 100));
    ImageView view(*image, Size(100, 100));
    // Each source pixel now covers 100 x 100 output pixels. With the origin at (-3000, -6000), the
    // whole output lies on source pixel (30, 60).
    view.scaleBy(100.0);
    view.moveTo(Point2d(-100.0 * 30, -100.0 * 60));
    std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                    ImageView::InterpolatedRotation));
    ASSERT_NE(p, nullptr);
    // The result is a constant source: no scaling chain is built for a view this narrow.
    EXPECT_NE(dynamic_cast<BlankSource*>(p.get()), nullptr);
    ASSERT_EQ(p->size(), Size(100, 100));
    for (int v : pull(*p))
        ASSERT_EQ(v, ramp(30, 60));
}

TEST(ImageViewRendering, NothingVisibleGivesNull)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(100, 100));
    ImageView view(*image, Size(100, 100));
    // Starting values that no real region has, so the checks below can tell whether the outputs
    // were written.
    Size size(-1, -1);
    Offset offset(-1, -1);
    ASSERT_TRUE(view.imageInView(size, offset));
    EXPECT_EQ(size, Size(100, 100));
    view.moveTo(Point2d(500.0, 500.0));
    EXPECT_EQ(view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::InterpolatedRotation), nullptr);
    size = Size(-1, -1);
    EXPECT_FALSE(view.imageInView(size, offset));
    // When nothing is visible the call returns false and leaves its outputs alone, so a caller has
    // to test the result before using them.
    EXPECT_EQ(size, Size(-1, -1));
    Orientation o = RowsBottomUp;
    EXPECT_FALSE(view.getInputandOrientation(offset, size, o));
    // The orientation is left untouched too.
    EXPECT_EQ(o, RowsBottomUp);
}

TEST(ImageViewRendering, RegionOfInterestBoundsWhatIsRead)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(100, 100));
    ImageView view(*image, Size(40, 40));
    view.setRegionOfInterest(Size(10, 10), Offset(500, 500));  // outside: no change
    // The 40 x 40 output now shows source pixels 60 to 99 in both directions.
    view.moveTo(Point2d(-60.0, -60.0));
    std::unique_ptr<RowProviderInterface> p(view.getViewedImageData(Resample::FilterTypes(2), false,
                                                                    ImageView::InterpolatedRotation));
    EXPECT_NE(p, nullptr);
    // Successive regions are intersected and do not replace each other: 0 to 49, then 25 to 74,
    // leaves their common part.
    view.setRegionOfInterest(Size(50, 50), Offset(0, 0));
    view.setRegionOfInterest(Size(50, 50), Offset(25, 25));  // leaves 25..49
    // The view shows 60..99 only: outside the region that may be read, nothing is rendered.
    EXPECT_EQ(view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::InterpolatedRotation), nullptr);
    // Now the view shows 30 to 69, which shares 30 to 49 with the region, and that is enough to
    // render.
    view.moveTo(Point2d(-30.0, -30.0));
    p.reset(view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::InterpolatedRotation));
    EXPECT_NE(p, nullptr);
}

TEST(ImageViewRendering, CallersInputOfTheNamedRegionRendersAsTheImagePath)
{
    ImgoTest::ScopedSession session;
    auto image = rampImage(Size(200, 150));
    ImageView view(*image, Size(120, 90));
    // The axes become 100 and 75 long. After the quarter turn and the move, the image covers
    // output columns 25 to 100 and rows -10 to 90, so its first 20 columns are cut off at the top.
    view.scaleBy(0.5);
    view.setRotation(1);
    view.moveTo(Point2d(100.0, -10.0));
    Offset offset;
    Size size;
    // Starts at a different orientation, so the check after the call proves that it was written.
    Orientation o = RowsBottomUp;
    ASSERT_TRUE(view.getInputandOrientation(offset, size, o));
    // Although the view is turned, the caller is asked for rows in plain top-down order; the view
    // does the turn itself.
    EXPECT_EQ(o, RowsTopDown);
    // This view has no image behind it, just the size and a pixel giving the data model, so rows
    // must come from the caller.
    ImageView callers(Size(200, 150), ImagePixel(DataModelAttributes::PixelGray8), Size(120, 90));
    callers.setByVectors(view.origin(), view.xAxis(), view.yAxis());
    // The rows must cover exactly the region named by the call above, because the view computes
    // their position from it. The provider is handed over and not deleted here.
    std::unique_ptr<RowProviderInterface> p(callers.getViewedImageData(
        image->imageRep()->read(size, offset), Resample::FilterTypes(2), false, ImageView::InterpolatedRotation));
    std::unique_ptr<RowProviderInterface> q(
        view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::InterpolatedRotation));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    // Both paths are held against the same reference and not against each other, so an error they
    // shared would still be found.
    EXPECT_EQ(compareWithReference(callers, Size(200, 150), pull(*p), 3, 2, -1), "");
    EXPECT_EQ(compareWithReference(view, Size(200, 150), pull(*q), 3, 2, -1), "");
}

namespace {

ImagePixel pixelOf(DataModelAttributes::PixelType type, std::vector<unsigned char> bytes)
{
    ImagePixel p(type);
    // The list may be shorter than the pixel's storage, so the rest is zeroed first.
    p.setToZero();
    std::copy(bytes.begin(), bytes.end(), p.value);
    return p;
}

}  // namespace

TEST(ImageViewRendering, UnscaledRotationsAreNotResampled)
{
    // The rotated axes keep their lengths only up to rounding (|y| = 30.000000000000004):
    // such a scaled size is still 30 rows, not 31. Rows of multiples of 8 and a rotation
    // without interpolation show it: any resampling blends rows into other values.
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    Image image(new ImgoTest::GeneratedRows(gray, Size(40, 30),
                                            [](int y, unsigned char* bytes, int n) { std::fill_n(bytes, n, y * 8); }),
                DataModel::TileAuto);
    const ImagePixel fill = pixelOf(DataModelAttributes::PixelGray8, {250});
    // Counts the output pixels that are neither fill nor a multiple of 8. A missing or wrongly
    // sized result gives -1, which fails both the check for 0 and the check for more than 0.
    auto blended = [&](double scale, double angle) {
        ImageView view(image, Size(60, 60));
        view.setFillColor(fill);
        view.scaleBy(scale);
        view.rotateBy(angle);
        view.moveTo(Point2d(20.0, 5.0));
        std::unique_ptr<RowProviderInterface> p(
            view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::RoundedRotation));
        if (p == nullptr || p->size() != Size(60, 60))
            return -1;
        int count = 0;
        // 250 is not a multiple of 8 and has to be excluded by name; the image's own values go up
        // to 29 * 8 = 232.
        for (int v : pull(*p))
            count += v != 250 && v % 8 != 0;
        return count;
    };
    // Thirty angles from 0.025 to 0.75 radians, since the rounding of the axis lengths differs
    // from one angle to the next.
    for (int k = 1; k <= 30; ++k)
        EXPECT_EQ(blended(1.0, k * 0.025), 0) << "angle " << k * 0.025;
    // A real stretch is resampled.
    EXPECT_GT(blended(1.05, 0.3), 0);
}

TEST(ImageViewRendering, RotationFillIsTakenToTheImagesModel)
{
    ImgoTest::ScopedSession session;
    using DMA = DataModelAttributes;
    const RgbGrayModel gray;
    const RgbGrayModel16i gray16;
    const RgbGrayModel16f grayHalf;
    const RgbGrayModel32f grayFloat;
    const RgbModel rgb(32);
    const RgbModel16i rgb16;
    const RgbGrayModel32i gray32;
    const BitonalModel bitonal;
    const ImagePixel rgbaGray = pixelOf(DMA::PixelRgba8Order1, {90, 90, 90, 255});
    const ImagePixel rgbaWhite = pixelOf(DMA::PixelRgba8Order1, {255, 255, 255, 255});
    const ImagePixel gray90 = pixelOf(DMA::PixelGray8, {90});
    const ImagePixel gray255 = pixelOf(DMA::PixelGray8, {255});
    // Output pixels: inside the rotated raster but off the image (the rotation's fill, in
    // the image's model and back, within `slack` of each byte) and beyond the rotated
    // raster (the final padding); an RGBA fill makes the output RGBA.
    const struct {
        const char* what;
        const DataModel* model;
        ImagePixel fill;
        // An RGBA fill or an RGB image gives RGBA. Otherwise the image's gray model stays, except
        // that a bitonal image comes out as 8-bit gray.
        DMA::PixelType output;
        // The fill after its trip through the image's model. Gray 90 becomes 90 * 257 = 0x5A5A in
        // 16 bits, so both bytes are 0x5A.
        std::vector<unsigned char> rotationFill;
        // Allows for one step lost when the fill is narrowed back to 8 bits from an integer model
        // with more bits.
        int slack;
        std::vector<unsigned char> padding;
    } cases[] = {
        {"gray, RGBA fill", &gray, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 0, {90, 90, 90, 255}},
        {"RGB, gray fill", &rgb, gray90, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 0, {90, 90, 90, 255}},
        {"16-bit gray, RGBA fill", &gray16, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 1, {90, 90, 90, 255}},
        {"16-bit gray, gray fill", &gray16, gray90, DMA::PixelGray16i, {0x5A, 0x5A}, 0, {0x5A, 0x5A}},
        {"16-bit float gray, RGBA fill", &grayHalf, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 0,
         {90, 90, 90, 255}},
        {"32-bit float gray, RGBA fill", &grayFloat, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 0,
         {90, 90, 90, 255}},
        {"16-bit RGB, RGBA fill", &rgb16, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 0, {90, 90, 90, 255}},
        {"32-bit gray, RGBA fill", &gray32, rgbaGray, DMA::PixelRgba8Order1, {90, 90, 90, 255}, 1, {90, 90, 90, 255}},
        {"bitonal, RGBA fill", &bitonal, rgbaWhite, DMA::PixelRgba8Order1, {255, 255, 255, 255}, 0,
         {255, 255, 255, 255}},
        {"bitonal, gray fill", &bitonal, gray255, DMA::PixelGray8, {255}, 0, {255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Image pixels are all zero: black, or gray level 0.
        Image image(new ImgoTest::GeneratedRows(*c.model, Size(20, 20),
                                                [](int, unsigned char* bytes, int n) { std::fill_n(bytes, n, 0); }),
                    DataModel::TileAuto);
        // The image path, and the caller's-rows path over the region it names.
        ImageView view(image, Size(30, 30));
        view.setFillColor(c.fill);
        // A double, so 0.3 radians and not quarter turns. The image turns about its top left
        // corner at (0, 0).
        view.rotateBy(0.3);
        ImageView callers(Size(20, 20), c.fill, Size(30, 30));
        callers.setFillColor(c.fill);
        // The same steps as for the image's view, so both paths must give the same pixels at the
        // places tested.
        callers.rotateBy(0.3);
        Offset first;
        Size region;
        Orientation o = RowsTopDown;
        // Asked once the placement is complete, because the region depends on the rotation.
        ASSERT_TRUE(callers.getInputandOrientation(first, region, o));
        for (int path = 0; path < 2; ++path) {
            SCOPED_TRACE(path == 0 ? "image" : "caller's rows");
            std::unique_ptr<RowProviderInterface> p;
            // An exception is turned into a result, so a failed conversion is reported with its
            // message and the name of the case.
            const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
                p.reset(path == 0 ? view.getViewedImageData(Resample::FilterTypes(2), false,
                                                            ImageView::InterpolatedRotation)
                                  : callers.getViewedImageData(image.imageRep()->read(region, first),
                                                               Resample::FilterTypes(2), false,
                                                               ImageView::InterpolatedRotation));
            });
            ASSERT_FALSE(caught.thrown) << caught.message;
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->size(), Size(30, 30));
            ASSERT_EQ(p->dataModel().pixelType(), c.output);
            // The padding lists the bytes of one output pixel, so its length is the pixel size: 4
            // for RGBA, 2 for 16-bit gray, 1 for 8-bit gray.
            const int bytes = int(c.padding.size());
            std::vector<std::vector<unsigned char>> rows;
            DataBuffer row(p->bytesPerRow());
            for (int y = 0; y < 30; ++y) {
                p->getNextRow(row);
                // Copied, because the same buffer is filled again for the next row.
                rows.emplace_back(row.data(), row.data() + p->bytesPerRow());
            }
            auto at = [&](int x, int y) {
                return std::vector<unsigned char>(rows[size_t(y)].begin() + x * bytes,
                                                  rows[size_t(y)].begin() + (x + 1) * bytes);
            };
            // (15, 0) lies 4 pixels above the turned image's top edge; (27, 27) right of the raster.
            const std::vector<unsigned char> rotated = at(15, 0);
            for (std::size_t b = 0; b < rotated.size(); ++b)
                EXPECT_LE(std::abs(int(rotated[b]) - int(c.rotationFill[b])), c.slack) << "byte " << b;
            EXPECT_EQ(at(27, 27), c.padding);
            // The centre of output pixel (6, 6) turns back to about (8.1, 4.3), well inside the 20
            // x 20 image, so zero pixels are expected and not the fill.
            EXPECT_NE(at(6, 6), c.padding) << "the image itself";
        }
    }
}
