// Placement of an image in an output raster and the row chain that renders it:
// read of the visible region -> resample -> orientation or residual rotation -> cut
// and pad, with affine rendering for placements that chain cannot express.
#include "transform/image_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/data_buffer.h"
#include "image/file_image_source.h"
#include "image/image.h"
#include "image/image_context.h"
#include "image/image_filter.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "transform/affine.h"
#include "transform/align_to_box.h"
#include "transform/blank_source.h"
#include "transform/decompose_axes.h"
#include "transform/fill_conversion.h"
#include "transform/orient.h"
#include "transform/resample_factory.h"
#include "transform/rotate.h"
#include "transform/standard_color_model.h"

namespace Imgo {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// Saturates at the int limits, because casting a double outside the int range is undefined
// behaviour.
int clampToInt(double v)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // enters this branch and becomes 0.
    if (!(v >= -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(v);
}

// Lengths of turned axes and the scale factors made from them land a few ulps off the
// integer they stand for (|y| = 30.000000000000004 after a rotation): such a value is
// taken as that integer before it is rounded up or down, so that an unscaled side keeps
// its size instead of gaining a row or a column.
double snapped(double v)
{
    const double r = std::nearbyint(v);
    // The tolerance grows with the value: about 1.8e-15 up to 1 and about 5.3e-14 at 30.
    const double tolerance = 8.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(r));
    return std::fabs(v - r) <= tolerance ? r : v;
}

int ceilToInt(double v) { return clampToInt(std::ceil(snapped(v))); }
int floorToInt(double v) { return clampToInt(std::floor(snapped(v))); }
int truncToInt(double v) { return clampToInt(snapped(v)); }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
int roundToInt(double v) { return floorToInt(v + 0.5); }

// Depends on the order of the enumerators: the orientations that swap width and height are those
// from ColumnsLeftRight on.
bool exchangesAxes(Orientation o) { return o >= ColumnsLeftRight; }

using DMA = DataModelAttributes;

}  // namespace

// The placement's decomposition for one render: the region of the oriented frame that
// is visible, the scaled raster it becomes and where the output's first pixel lies in it.
struct ImageView::Geometry {
    // Output pixels per input pixel along the x and y of the oriented frame, not of the image.
    double kx = 0.0;
    double ky = 0.0;
    // The output's first pixel in the scaled oriented frame, measured from the corner of the full
    // image; offset is the same point measured from the region's corner.
    Point2d p;
    // In input pixels of the oriented frame, with both corners inclusive.
    BoundingBox region;
    int width = 0;   // scaled raster, oriented frame
    int height = 0;
    // The sizes before rounding up and clamping to int; applySizeLimit needs them to notice
    // overflow and to keep the aspect.
    double exactWidth = 0.0;
    double exactHeight = 0.0;
    // Negative where the output begins before the scaled raster, so that side is padded; positive
    // where the raster is cut.
    Offset offset;
};

// Starts with the image at the output's origin, one output pixel per input pixel. Only the image's
// address is kept, so the image must outlive the view, and it must have an imageRep.
ImageView::ImageView(Image const& image, Size const& output)
    : image_(&image), fill_(image.imageRep()->clearColor()), output_(output)
{
    input_ = image.imageRep()->size();
    regionOfInterest_ = BoundingBox(0, 0, input_.width - 1, input_.height - 1);
    xAxis_.set(input_.width, 0.0);
    yAxis_.set(0.0, input_.height);
}

// Serves rows that are handed in later, so only their size is needed. The region of interest is
// not set here, and buildViewOfInput does not read it.
ImageView::ImageView(Size const& input, ImagePixel fill, Size const& output)
    : fill_(fill), input_(input), output_(output)
{
    xAxis_.set(input_.width, 0.0);
    yAxis_.set(0.0, input_.height);
}

ImageView::~ImageView() = default;

Point2d ImageView::origin() const { return origin_; }
Vector2d ImageView::xAxis() const { return xAxis_; }
Vector2d ImageView::yAxis() const { return yAxis_; }
Size const& ImageView::output() const { return output_; }
ImagePixel ImageView::fillColor() const { return fill_; }
bool ImageView::transparency() const { return transparency_; }
bool ImageView::returnRawData() const { return rawData_; }
double ImageView::rotation() const { return xAxis_.angle(); }

void ImageView::moveBy(double const& dx, double const& dy)
{
    origin_.x += dx;
    origin_.y += dy;
}

void ImageView::moveTo(Point2d const& p) { origin_ = p; }

void ImageView::setByVectors(Point2d const& origin, Vector2d const& x, Vector2d const& y)
{
    origin_ = origin;
    xAxis_.set(x.x, x.y);
    yAxis_.set(y.x, y.y);
}

// The origin stays put, so the image grows or shrinks away from its first corner and not around
// its centre.
void ImageView::scaleBy(double const& f)
{
    xAxis_ *= f;
    yAxis_ *= f;
}

// Replaces the lengths and keeps both directions, so rotation, mirroring and skew survive.
void ImageView::setSize(double const& w, double const& h)
{
    xAxis_.normalize();
    xAxis_ *= w;
    yAxis_.normalize();
    yAxis_ *= h;
}

// Turns the image about its own origin corner, since origin_ is left alone.
void ImageView::rotateBy(double const& a)
{
    xAxis_.rotate(a);
    yAxis_.rotate(a);
}

void ImageView::rotateBy(int quarterTurns)
{
    // This turns the current axes by a computed angle, so they can land a few ulps off the exact
    // direction. setRotation(int) writes exact zeros instead.
    rotateBy(quarterTurns == 2 ? kPi : quarterTurns * kHalfPi);
}

// The angle is absolute. Only the lengths of the old axes are used, and yAxis is rebuilt a quarter
// turn ahead of xAxis, so earlier mirroring or skew is dropped.
void ImageView::setRotation(double const& a)
{
    const double lx = xAxis_.length();
    const double ly = yAxis_.length();
    xAxis_.set(lx, 0.0);
    xAxis_.rotate(a);
    yAxis_.set(0.0, ly);
    yAxis_.rotate(a);
}

void ImageView::setRotation(int quarterTurns)
{
    // A negative count is ignored; larger counts wrap, so 5 acts as 1.
    if (quarterTurns < 0)
        return;
    const int r = quarterTurns % 4;
    const double lx = xAxis_.length();
    const double ly = yAxis_.length();
    switch (r) {
    case 0:
        xAxis_.set(lx, 0.0);
        yAxis_.set(0.0, ly);
        break;
    case 1:
        // One turn takes +x to +y and +y to -x: a 40 x 30 image then covers x from -30 to 0 and y
        // from 0 to 40, relative to the origin.
        xAxis_.set(0.0, lx);
        yAxis_.set(-ly, 0.0);
        break;
    case 2:
        xAxis_.set(-lx, 0.0);
        yAxis_.set(0.0, -ly);
        break;
    default:
        xAxis_.set(0.0, -lx);
        yAxis_.set(ly, 0.0);
        break;
    }
}

void ImageView::setFillColor(ImagePixel p)
{
    fill_ = p;
    // Marks the fill as chosen by the caller. Without this mark the builders use the initial fill
    // as it is, with no conversion to the rows' model.
    fillSet_ = true;
}

void ImageView::setTransparency(bool on) { transparency_ = on; }
void ImageView::setReturnRawData(bool on) { rawData_ = on; }

void ImageView::setRegionOfInterest(Size const& s, Offset const& o)
{
    // Successive calls can only narrow the region, and a box that misses it changes nothing. On an
    // image 100 wide, offset 50 and width 80 give columns 50 to 99.
    const BoundingBox box(o.x, o.y, o.x + s.width - 1, o.y + s.height - 1);
    BoundingBox common;
    if (regionOfInterest_.getIntersection(box, common))
        regionOfInterest_ = common;
}

Matrix2d ImageView::getTransformation() const
{
    // Maps input pixel coordinates to output coordinates: (0, 0) goes to origin_, and the full
    // input width and height go to the two axes.
    return Matrix2d::alignCoordSys(Point2d(0.0, 0.0), Vector2d(input_.width, 0.0), Vector2d(0.0, input_.height),
                                   origin_, xAxis_, yAxis_);
}

Point2d ImageView::transform(Point2d p) const { return p.transformBy(getTransformation()); }

// Steps shared by the builders and getInputandOrientation: the visible region of the
// oriented frame within the extent, its scaled size and the output's first pixel in it.
bool ImageView::commonGeometry(Orientation o, double a, Size extent, Geometry& g) const
{
    // The output rectangle as seen from the image: two edges that reach to the last pixel, hence
    // the - 1, and the way from the image's origin to the output's.
    Vector2d vX(output_.width - 1, 0.0);
    Vector2d vY(0.0, output_.height - 1);
    Vector2d vO(-origin_.x, -origin_.y);
    // Turning the output by -a undoes the residual rotation, so that the image stands square in
    // this frame and the output is the tilted rectangle.
    if (a != 0.0) {
        vX.rotate(-a);
        vY.rotate(-a);
        vO.rotate(-a);
    }
    Point2d p(vO.x, vO.y);
    const double lx = xAxis_.length();
    const double ly = yAxis_.length();
    const bool exchanged = exchangesAxes(o);
    // For the column orientations the frame's x runs along the image's y axis. A 200 x 100 input
    // with axes 400 and 50 long gets kx = 50 / 100 = 0.5 and ky = 400 / 200 = 2.
    g.kx = exchanged ? ly / input_.height : lx / input_.width;
    g.ky = exchanged ? lx / input_.width : ly / input_.height;
    const double sx = exchanged ? input_.height / ly : input_.width / lx;
    const double sy = exchanged ? input_.width / lx : input_.height / ly;
    if (exchanged)
        extent = Size(extent.height, extent.width);
    const BoundingBox box(0, 0, extent.width - 1, extent.height - 1);
    // Where an image axis runs backwards, the frame's first corner is at that axis's far end, so p
    // moves by the axis length. With the origin at x = 400 and an xAxis of 400 pointing left, p.x
    // is -400 + 400 = 0.
    switch (o) {
    case RowsTopDownMirrored: p.x += lx; break;
    case RowsBottomUp: p.y += ly; break;
    case RowsBottomUpMirrored: p.x += lx; p.y += ly; break;
    case ColumnsRightLeft: p.y += lx; break;
    case ColumnsLeftRightBottomUp: p.x += ly; break;
    case ColumnsRightLeftBottomUp: p.x += ly; p.y += lx; break;
    default: break;
    }
    // A one-pixel input skips the visibility test: its pixel is the region wherever the output
    // lies.
    if (input_.width <= 1 && input_.height <= 1) {
        g.region = BoundingBox(0, 0, 0, 0);
    } else {
        const Point2d corners[4] = {p, p + vX, p + vX + vY, p + vY};
        Point2d scaled[4];
        for (int i = 0; i < 4; ++i)
            scaled[i] = Point2d(corners[i].x * sx, corners[i].y * sy);
        // The tilted output is mapped back to input pixels and clipped to the extent. False means
        // that none of the image shows.
        if (!box.getIntersection(4, scaled, g.region))
            return false;
    }
    const double sw = double(g.region.maxX) - g.region.minX + 1.0;
    const double sh = double(g.region.maxY) - g.region.minY + 1.0;
    g.exactWidth = sw * g.kx;
    g.exactHeight = sh * g.ky;
    // Rounded up so that a partly covered last column or row is kept: 3 input pixels at a scale of
    // 0.5 make 1.5, so 2 columns.
    g.width = ceilToInt(g.exactWidth);
    g.height = ceilToInt(g.exactHeight);
    if (g.width <= 0 || g.height <= 0)
        return false;
    g.p = p;
    // The raster starts at the region's corner, so the scaled corner is taken off p: p.x = 25 with
    // a region from 12 at kx = 2 leaves an offset of 1.
    g.offset = Offset(roundToInt(p.x - g.region.minX * g.kx), roundToInt(p.y - g.region.minY * g.ky));
    return true;
}

// When one input pixel spans more than 1.5 outputs the scaled raster is capped at twice
// the output's larger side; the other side keeps the raster's aspect.
bool ImageView::applySizeLimit(Geometry& g) const
{
    // Beyond int the clamped width and height no longer tell the real size, so the tests and
    // ratios here use the exact ones.
    const bool big = g.exactWidth > 2147483647.0 || g.exactHeight > 2147483647.0;
    const Vector2d ortho = xAxis_.getOrthoVector();
    const bool horizontal = std::fabs(ortho.x) > std::fabs(ortho.y);
    const bool limited = horizontal ? (g.kx > 1.5 * output_.width && g.ky > 1.5 * output_.height)
                                    : (g.kx > 1.5 * output_.height && g.ky > 1.5 * output_.width);
    // Without the cap the geometry stays as it is, and only a raster too large for int is refused.
    if (!limited)
        return !big;
    const double w = g.exactWidth;
    const double h = g.exactHeight;
    int newW = 0;
    int newH = 0;
    // For an output of 100 x 80 and a 2 x 2 region at scales 300 and 150, the exact raster of 600
    // x 300 becomes 200 x 100.
    if (output_.width > output_.height) {
        newW = 2 * output_.width;
        newH = truncToInt(newW * h / w);
    } else {
        newH = 2 * output_.height;
        newW = truncToInt(newH * w / h);
    }
    // Truncation can bring the shorter side of a very elongated raster to 0.
    newW = std::max(newW, 1);
    newH = std::max(newH, 1);
    // For an overflowing raster g.width or g.height has been clamped, so the offset cannot be
    // scaled by their ratio; the output is centred in the capped raster instead. Otherwise the
    // offset shrinks with the raster: 300 becomes 100 when 600 columns become 200.
    if (big)
        g.offset = Offset((newW - output_.width) >> 1, (newH - output_.height) >> 1);
    else
        g.offset = Offset(truncToInt(double(g.offset.x) * newW / g.width),
                          truncToInt(double(g.offset.y) * newH / g.height));
    g.width = newW;
    g.height = newH;
    return true;
}

BoundingBox ImageView::toImageFrame(BoundingBox const& r, Orientation o, Size image) const
{
    // Mirroring counts from the last index and swaps minimum and maximum, which keeps min <= max.
    // In an image 100 wide, mirrored columns 10 to 29 are image columns 70 to 89. In the column
    // cases the frame's x supplies the image's y.
    const int w1 = image.width - 1;
    const int h1 = image.height - 1;
    switch (o) {
    case RowsTopDown: return r;
    case RowsTopDownMirrored: return BoundingBox(w1 - r.maxX, r.minY, w1 - r.minX, r.maxY);
    case RowsBottomUp: return BoundingBox(r.minX, h1 - r.maxY, r.maxX, h1 - r.minY);
    case RowsBottomUpMirrored: return BoundingBox(w1 - r.maxX, h1 - r.maxY, w1 - r.minX, h1 - r.minY);
    case ColumnsLeftRight: return BoundingBox(r.minY, r.minX, r.maxY, r.maxX);
    case ColumnsRightLeft: return BoundingBox(w1 - r.maxY, r.minX, w1 - r.minY, r.maxX);
    case ColumnsLeftRightBottomUp: return BoundingBox(r.minY, h1 - r.maxX, r.maxY, h1 - r.minX);
    default: return BoundingBox(w1 - r.maxY, h1 - r.maxX, w1 - r.minY, h1 - r.minX);
    }
}

// Axes that are not perpendicular cannot be decomposed into orientation and rotation.
bool ImageView::skewed() const
{
    Vector2d expected = xAxis_.perpVector();
    expected.normalize();
    expected *= yAxis_.length();
    // A mirrored placement has yAxis on the other side of xAxis; flipping the expected vector
    // keeps it from counting as skewed.
    if (expected.dotProduct(yAxis_) < 0.0)
        expected.negate();
    // Both limits must be passed: the end of yAxis more than one output pixel off, and the angle
    // about half a degree off. At one degree off, a yAxis of 60 misses by about 1.05 and is
    // skewed, while one of 40 misses by about 0.7 and is not.
    return (expected - yAxis_).length() > 1.0 && std::fabs(xAxis_.angleTo(yAxis_) - kHalfPi) > 0.0087222;
}

RowProviderInterface* ImageView::getViewedImageData(Resample::FilterTypes type, bool fast, RotationMethod method)
{
    return buildViewOfImage(nullptr, type, fast, method);
}

RowProviderInterface* ImageView::getViewedImageData(ImagePixel noData, Resample::FilterTypes type, bool fast,
                                                    RotationMethod method)
{
    // The builders take the no-data pixel by pointer, where null stands for none.
    return buildViewOfImage(&noData, type, fast, method);
}

RowProviderInterface* ImageView::getViewedImageData(RowProviderInterface* input, Resample::FilterTypes type,
                                                    bool fast, RotationMethod method)
{
    return buildViewOfInput(input, nullptr, type, fast, method);
}

RowProviderInterface* ImageView::getViewedImageData(RowProviderInterface* input, ImagePixel noData,
                                                    Resample::FilterTypes type, bool fast, RotationMethod method)
{
    return buildViewOfInput(input, &noData, type, fast, method);
}

namespace {

// The region at the file's reduced level nearest to the target width, or null.
RowProviderInterface* readReduced(ImageRep* body, const Size& region, const Offset& first, const Size& target,
                                  int scaledWidth)
{
    // Used without a null test: the caller comes here only after finding a file that supports
    // subsampling.
    FileReadDescriptor* file = body->fileReadDescriptor();
    FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
    Size c1(0, 0), c2(0, 0);
    if (!files.subSampledSizes(*file, region, target, c1, c2))
        return nullptr;
    // The candidate nearer in width wins, and a tie goes to c2. The rows have this size, not the
    // target's; toTarget does the rest of the scaling.
    const Size chosen = std::abs(c1.width - scaledWidth) < std::abs(c2.width - scaledWidth) ? c1 : c2;
    RowProviderInterface* p = files.readSubSampled(*file, region, first, chosen);
    if (p == nullptr)
        return nullptr;
    // A null result sends the caller on to an ordinary read, so an unusable provider is deleted
    // here.
    if (!p->isValid()) {
        delete p;
        return nullptr;
    }
    // The reduced rows come with a gray model of their own, so the image's alpha for each of the
    // 256 levels is copied into it. Without this step, alpha set on the image would not reach the
    // result.
    const DataModel* model = body->dataModel();
    if (model != nullptr && model->dataModelType() == DMA::Gray &&
        p->dataModel().dataModelType() == DMA::Gray) {
        const auto* from = dynamic_cast<const RgbGrayModel*>(model);
        auto* to = const_cast<RgbGrayModel*>(dynamic_cast<const RgbGrayModel*>(&p->dataModel()));
        if (from != nullptr && to != nullptr)
            for (int level = 0; level < 256; ++level)
                to->setAlpha(static_cast<unsigned char>(level), from->alpha(static_cast<unsigned char>(level)));
    }
    return p;
}

// Resample p to target unless it already has that size; null (p deleted) when no
// resampler fits its model.
RowProviderInterface* toTarget(RowProviderInterface* p, const Size& target, Resample::FilterTypes type, bool fast,
                               bool transparency, bool raw, ImagePixel const* noData)
{
    // Rows that need no scaling still have to be brought to the standard color model, unless raw
    // data is wanted.
    if (p->size() == target)
        return raw ? p : convertToStandardColorModel(p);
    RowProviderInterface* resampled = newResampleFilter(p, target, type, fast, transparency, raw, noData);
    if (resampled == nullptr)
        delete p;
    return resampled;
}

// What the final box pads with: an RGBA fill as it is (the box turns the rows to RGBA
// for it, as for the palette fills of the rotation), any other in the rows' model.
ImagePixel paddingFill(const ImagePixel& fill, bool set, const DataModel& rows)
{
    if (!set || fill.pixelType == DMA::PixelRgba8Order1)
        return fill;
    return fillIn(rows, fill);
}

}  // namespace

// Settles the fill, sends placements the chain cannot express to affine rendering, then works out
// the geometry, reads the region and stacks the filters. Null means that nothing shows or that a
// step failed.
RowProviderInterface* ImageView::buildViewOfImage(ImagePixel const* noData, Resample::FilterTypes type, bool fast,
                                                  RotationMethod method)
{
    if (image_ == nullptr || image_->imageRep() == nullptr)
        return nullptr;
    ImageRep* body = image_->imageRep();
    const DataModel* model = body->dataModel();
    if (model == nullptr)
        return nullptr;
    const Size imageSize = body->size();
    const Vector2d ortho = xAxis_.getOrthoVector();

    // The rotation's fill is kept apart from fill_, because the final box may pad with a different
    // kind of pixel than the shears take.
    ImagePixel workingFill = fill_;
    if (fillSet_ && model->dataModelType() == DMA::Palette && fill_.pixelType == DMA::PixelRgba8Order1) {
        const auto* palette = dynamic_cast<const RgbPaletteModel*>(model);
        if (palette != nullptr) {
            // Palette rows hold indexes, so the shears get the index of the entry nearest to the
            // color. The pixel is zeroed first because only its first byte is set.
            const RgbColor color{fill_.value[0], fill_.value[1], fill_.value[2], fill_.value[3]};
            workingFill = ImagePixel(DMA::PixelPalette);
            workingFill.setToZero();
            workingFill.value[0] = palette->nearestColorIndex(color);
        }
    } else if (fillSet_ && model->dataModelType() != DMA::Palette) {
        // The shears take a fill of their input's kind only: gray rows a gray fill.
        workingFill = fillIn(*model, fill_);
    }
    const auto affine = [&]() { return applyAffine(image_, output_, origin_, xAxis_, yAxis_, rawData_); };
    // Raw 64-bit generic data stays on the chain only when xAxis lies exactly on an axis
    // direction; with a residual angle it is rendered affinely.
    if (rawData_ && model->dataModelType() == DMA::Generic && model->bitsPerPixel() == DMA::Bits64 &&
        xAxis_.angle() != ortho.angle())
        return affine();

    FileReadDescriptor* file = body->fileReadDescriptor();
    const bool subSampled =
        file != nullptr &&
        FileImageSourceInterface::codecFramework().supports(*file, FileImageSourceInterface::SubSampled);
    // Strips with sides of more than 12 to 1 get special care below: 1300 x 100 is one, 1200 x 100
    // is not.
    const bool aspect = output_.width > 12 * output_.height || output_.height > 12 * output_.width;
    const double offOrtho = std::fabs(xAxis_.angleTo(ortho));
    const bool skew = offOrtho > 0.008;
    // Very small outputs and images bypass the chain, as do strips from subsampled files that are
    // turned by more than 0.008 radians.
    if (output_.width < 3 || output_.height < 3 || imageSize.width < 4 || imageSize.height < 4 ||
        (subSampled && aspect && skew))
        return affine();
    if (skewed())
        return affine();

    Orientation o = RowsTopDown;
    double a = 0.0;
    decomposeAxes(xAxis_, yAxis_, o, a);
    // A strip may drop a slight rotation when the far end of its top edge would move by less than
    // 5 pixels: at 1001 columns and 0.0005 radians it moves by half a pixel. This has to come
    // before commonGeometry, which uses the angle.
    if (aspect && a != 0.0) {
        const Vector2d vX(output_.width - 1, 0.0);
        Vector2d v = vX;
        v.rotate(-a);
        const Point2d zero(0.0, 0.0);
        if ((zero + vX).distance(zero + v) < 5.0 && v.y / (output_.width - 1) < 0.001)
            a = 0.0;
    }
    Geometry g;
    if (!commonGeometry(o, a, input_, g))
        return nullptr;
    // For strips the region's scaled corner is rounded to a whole pixel before it is taken off p.
    // This must precede applySizeLimit, which rescales the offset.
    if (aspect) {
        const int b = roundToInt(g.region.minX * g.kx);
        const int c = roundToInt(g.region.minY * g.ky);
        const int offX2 = floorToInt(g.p.x - b);
        const int offY2 = floorToInt(g.p.y - c);
        if (offOrtho <= 0.01) {
            // Takes the offset of smaller magnitude and flattens an off2 of 1 or -1 to 0: 3 and 4
            // give 3, 5 and 4 give 4, 5 and -1 give 0.
            const auto pick = [](int off, int off2) {
                if (std::abs(off2) > std::abs(off))
                    return off;
                return std::abs(off2) <= 1 ? 0 : off2;
            };
            g.offset = Offset(pick(g.offset.x, offX2), pick(g.offset.y, offY2));
        } else {
            g.offset = Offset(offX2, offY2);
        }
    }
    if (!applySizeLimit(g))
        return nullptr;

    // The geometry is in the oriented frame, whereas reads take image coordinates.
    BoundingBox region = toImageFrame(g.region, o, imageSize);
    BoundingBox kept;
    // Only the region of interest may be read: a region that misses it shows nothing.
    if (!region.getIntersection(regionOfInterest_, kept))
        return nullptr;
    region = kept;
    const Size rs(region.maxX - region.minX + 1, region.maxY - region.minY + 1);
    const Offset first(region.minX, region.minY);

    // A region of at most 2 x 2 pixels is shown as one flat color, that of its first pixel, with
    // no read or resampling.
    if (rs.width <= 2 && rs.height <= 2) {
        Image copy(*image_);
        std::unique_ptr<ImageContext> context(
            copy.createContext(ImageContext::ReadOnly, imageSize, Offset(0, 0), 1));
        const ImagePixel pixel = context->getPixel(first.x, first.y);
        context.reset();
        RowProviderInterface* blank = new BlankSource(output_, pixel, *model);
        return rawData_ ? blank : convertToStandardColorModel(blank);
    }

    RowProviderInterface* p = nullptr;
    bool oriented = false;
    // Reduced levels come from the file, so a modified image must not use them: its changes would
    // be missing.
    if (!body->isModified() && subSampled) {
        // Reduced rows arrive in the image's own orientation, so for the column cases the wanted
        // size is swapped back.
        const Size target = exchangesAxes(o) ? Size(g.height, g.width) : Size(g.width, g.height);
        p = readReduced(body, rs, first, target, g.width);
    }
    if (p == nullptr) {
        // In 64 bits, since 50000 x 50000 pixels already exceed an int.
        const std::int64_t regionPixels = std::int64_t(rs.width) * rs.height;
        const std::int64_t scaledPixels = std::int64_t(g.width) * g.height;
        // When the scaling more than halves the pixel count, a column turn waits until after it
        // and so moves fewer pixels. A 1000 x 1000 region going to 500 x 500 is read unturned;
        // going to 800 x 800 it is turned by the read.
        if (exchangesAxes(o) && regionPixels > 2 * scaledPixels) {
            p = body->read(rs, first);
        } else {
            p = body->read(rs, first, o);
            oriented = true;
        }
        if (p == nullptr)
            return nullptr;
    }
    // The read has done the turn. Clearing o before the target is computed keeps the sides from
    // being swapped and the rows from being turned twice.
    if (oriented)
        o = RowsTopDown;

    const Size target = exchangesAxes(o) ? Size(g.height, g.width) : Size(g.width, g.height);
    p = toTarget(p, target, type, fast, transparency_, rawData_, noData);
    if (p == nullptr)
        return nullptr;

    Offset offset = g.offset;
    if (a == 0.0) {
        if (o != RowsTopDown)
            p = new Orient(p, o);
    } else {
        const Shear::Quality quality = method != InterpolatedRotation ? Shear::Rounded : Shear::Interpolated;
        if (o == RowsTopDown) {
            // Rotation changes the raster's extent, so the offset has to be carried over to the
            // rotated raster before the final cut.
            auto* rotate = new Rotate(p, a, workingFill, quality, transparency_, rawData_);
            rotate->transformOffset(offset);
            p = rotate;
        } else {
            // Here the orientation is still pending, and this filter takes it together with the
            // angle.
            auto* rotate = new OrientedRotate(p, o, a, workingFill, quality, transparency_, rawData_);
            rotate->transformOffset(offset);
            p = rotate;
        }
    }
    if (fillSet_ && model->pixelType() != workingFill.pixelType) {
        if (auto* filter = dynamic_cast<ImageFilter*>(p))
            filter->convertColor(fill_);
    }
    // Comes last because the offset now refers to the finished raster. The box is left out when
    // the rows already match the output exactly.
    if (offset != Offset(0, 0) || p->size() != output_)
        p = new AlignToBox(p, offset, output_, paddingFill(fill_, fillSet_, p->dataModel()));
    return p;
}

RowProviderInterface* ImageView::affineOfInput(RowProviderInterface* input) const
{
    // applyAffine takes an Image, so the rows are wrapped in one that lives only for this call.
    Image temporary(input, DataModel::TileAuto);
    return applyAffine(&temporary, output_, origin_, xAxis_, yAxis_, rawData_);
}

RowProviderInterface* ImageView::buildViewOfInput(RowProviderInterface* input, ImagePixel const* noData,
                                                  Resample::FilterTypes type, bool fast, RotationMethod method)
{
    if (input == nullptr)
        return nullptr;
    const Vector2d ortho = xAxis_.getOrthoVector();
    // The affine cases resemble those of the image path, without its tests on image size and
    // subsampled strips.
    if ((rawData_ && input->dataModel().dataModelType() == DMA::Generic && xAxis_.angle() != ortho.angle()) ||
        output_.width < 3 || output_.height < 3)
        return affineOfInput(input);
    if (skewed())
        return affineOfInput(input);

    Orientation o = RowsTopDown;
    double a = 0.0;
    decomposeAxes(xAxis_, yAxis_, o, a);
    // The input is the region that getInputandOrientation names: clipping against the
    // view's input size measures the offset from that region's first corner, where the
    // provider's own size would measure it from the image's.
    Geometry g;
    if (!commonGeometry(o, a, input_, g) || !applySizeLimit(g))
        return nullptr;

    const Size target = exchangesAxes(o) ? Size(g.height, g.width) : Size(g.width, g.height);
    // The rows arrive unturned, so they are scaled to the unturned size first and oriented
    // afterwards.
    RowProviderInterface* p = toTarget(input, target, type, fast, transparency_, rawData_, noData);
    if (p == nullptr)
        return nullptr;
    Offset offset = g.offset;
    if (a == 0.0) {
        if (o != RowsTopDown)
            p = new Orient(p, o);
    } else {
        const Shear::Quality quality = method != InterpolatedRotation ? Shear::Rounded : Shear::Interpolated;
        // As on the image path, palettes aside: the shears take a fill of their input's kind.
        const ImagePixel rotationFill = fillSet_ && p->dataModel().dataModelType() != DMA::Palette
                                            ? fillIn(p->dataModel(), fill_)
                                            : fill_;
        if (o == RowsTopDown) {
            auto* rotate = new Rotate(p, a, rotationFill, quality, transparency_, false);
            rotate->transformOffset(offset);
            p = rotate;
        } else {
            auto* rotate = new OrientedRotate(p, o, a, rotationFill, quality, transparency_, false);
            rotate->transformOffset(offset);
            p = rotate;
        }
    }
    // Unlike the image path, this compares the fill with the finished rows, since there is no
    // image model to go by.
    if (fillSet_ && p->dataModel().pixelType() != fill_.pixelType) {
        if (auto* filter = dynamic_cast<ImageFilter*>(p))
            filter->convertColor(fill_);
    }
    if (offset != Offset(0, 0) || p->size() != output_)
        p = new AlignToBox(p, offset, output_, paddingFill(fill_, fillSet_, p->dataModel()));
    return p;
}

// Names the part of the input that a caller should deliver to buildViewOfInput. It runs the same
// decomposition, clipping and size limit, so the region agrees with the offsets computed there.
bool ImageView::getInputandOrientation(Offset& offset, Size& size, Orientation& orientation) const
{
    // Outputs this small are rendered affinely, for which no region is worked out.
    if (output_.width <= 2 || output_.height <= 2)
        return false;
    Orientation o = RowsTopDown;
    double a = 0.0;
    decomposeAxes(xAxis_, yAxis_, o, a);
    const Size extent = image_ != nullptr && image_->imageRep() != nullptr ? image_->imageRep()->size() : input_;
    Geometry g;
    if (!commonGeometry(o, a, extent, g) || !applySizeLimit(g))
        return false;
    const BoundingBox region = toImageFrame(g.region, o, input_);
    offset = Offset(region.minX, region.minY);
    size = Size(region.maxX - region.minX + 1, region.maxY - region.minY + 1);
    // The region is to be delivered unturned, because buildViewOfInput applies the orientation
    // itself.
    orientation = RowsTopDown;
    return true;
}

bool ImageView::imageInView(Size& size, Offset& offset)
{
    if (output_.width <= 2 || output_.height <= 2)
        return false;
    // The whole angle of xAxis is undone here, not just a residual one, so no orientation cases
    // are needed.
    const double angle = xAxis_.angle();
    Vector2d vX(output_.width - 1, 0.0);
    Vector2d vY(0.0, output_.height - 1);
    Vector2d vO(-origin_.x, -origin_.y);
    if (angle != 0.0) {
        vX.rotate(-angle);
        vY.rotate(-angle);
        vO.rotate(-angle);
    }
    const Point2d p(vO.x, vO.y);
    const Size extent = image_ != nullptr && image_->imageRep() != nullptr ? image_->imageRep()->size() : input_;
    const BoundingBox box(0, 0, extent.width - 1, extent.height - 1);
    const double sx = input_.width / xAxis_.length();
    const double sy = input_.height / yAxis_.length();
    BoundingBox region;
    if (input_.width <= 1 && input_.height <= 1) {
        region = BoundingBox(0, 0, 0, 0);
    } else {
        const Point2d corners[4] = {p, p + vX, p + vX + vY, p + vY};
        Point2d scaled[4];
        for (int i = 0; i < 4; ++i)
            scaled[i] = Point2d(corners[i].x * sx, corners[i].y * sy);
        if (!box.getIntersection(4, scaled, region))
            return false;
    }
    Size visible(region.maxX - region.minX + 1, region.maxY - region.minY + 1);
    // Without rotation the result is the visible region itself, in input pixels.
    if (angle == 0.0) {
        size = visible;
        offset = Offset(region.minX, region.minY);
        return true;
    }
    // The visible rectangle is turned about its first corner and shifted so that its least
    // coordinates are 0. At a quarter turn, 40 x 30 has corners from x = -30 to 0 and y = 0 to 40,
    // which become 0 to 30 and 0 to 40.
    Vector2d corners[4] = {Vector2d(0.0, 0.0), Vector2d(visible.width, 0.0),
                           Vector2d(visible.width, visible.height), Vector2d(0.0, visible.height)};
    double minX = 0.0;
    double minY = 0.0;
    for (int i = 0; i < 4; ++i) {
        corners[i].rotate(angle);
        minX = i == 0 ? corners[i].x : std::min(minX, corners[i].x);
        minY = i == 0 ? corners[i].y : std::min(minY, corners[i].y);
    }
    Offset points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = Offset(roundToInt(corners[i].x - minX), roundToInt(corners[i].y - minY));
    BoundingBox turned;
    turned.set(4, points);
    BoundingBox inOutput;
    // Only the part of the turned rectangle's bounding box that lies within the output is
    // reported; false when there is none.
    if (!turned.getIntersection(BoundingBox(0, 0, output_.width - 1, output_.height - 1), inOutput))
        return false;
    offset = Offset(inOutput.minX, inOutput.minY);
    size = Size(inOutput.maxX - inOutput.minX + 1, inOutput.maxY - inOutput.minY + 1);
    return true;
}

}  // namespace Imgo
