// Rotation by three shears. The first horizontal shear and the vertical one stream; the
// vertical one goes through a temporary image only when its window of rows would be too
// large. The third shear's rows are cut to the box the rotated input covers.
#include "transform/rotate.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/blitter/pixel_blitter.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/tiled_image.h"
#include "runtime/string_buffer.h"
#include "transform/decompose_axes.h"
#include "transform/fill_conversion.h"
#include "transform/orient.h"
#include "transform/x_shear.h"
#include "transform/y_shear.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// The vertical shear streams while its window stays below this many bytes.
constexpr long long kWindowByteLimit = 0x1E00001;

int wholePixel(double v, bool rounding)
{
    const double w = rounding ? std::floor(v + 0.5) : std::trunc(v);
    if (!(w == w))
        return 0;
    if (w >= double(INT_MAX))
        return INT_MAX;
    if (w <= double(INT_MIN))
        return INT_MIN;
    return int(w);
}

[[noreturn]] void throwNoInputs()
{
    throw new ImageFilterException(AsciiStringBuffer("No valid inputs"), ImageFilterException::NoValidInputs);
}

// Reading the input in an orientation is pasting it in the inverse one.
Orientation inverseOrientation(Orientation o)
{
    return o == Orientation(5) ? Orientation(6) : o == Orientation(6) ? Orientation(5) : o;
}

ShearInterface* shearOf(RowProviderInterface* p) { return dynamic_cast<ShearInterface*>(p); }

}  // namespace

void xShearPoint(Size const& size, double const& shear, Point2d& point)
{
    if (shear >= 0)
        point.x += shear * point.y;
    else
        point.x += (point.y - double(size.height - 1)) * shear;
}

void yShearPoint(Size const& size, double const& shear, Point2d& point)
{
    const double h1 = double(size.height - 1);
    const double x0 = shear > 0 ? double(size.width - 1) : 0.0;
    point.y = point.y + std::ceil(h1 + double(size.width - 1) * std::fabs(shear)) - h1 + (point.x - x0) * shear;
}

void decomposeAngle(double const& angle, Orientation& orientation, double& residual)
{
    Vector2d x(1.0, 0.0);
    Vector2d y(0.0, 1.0);
    x.rotate(angle);
    y.rotate(angle);
    decomposeAxes(x, y, orientation, residual);
}

Rotate::Rotate(RowProviderInterface* input, double const& angle, ImagePixel fill, Shear::Quality quality,
               bool transparency, bool rawData)
    : angle_(angle), xShear_(-std::tan(angle / 2)), yShear_(std::sin(angle))
{
    if (input == nullptr || !xShearBuilds(input->dataModel(), rawData))
        throwNoInputs();
    inputSize_ = input->size();
    // Past the first shear the input is ours: every later failure deletes it once. Each shear
    // factory deletes its input when it throws and leaves it to us when it answers null.
    fill = fillIn(input->dataModel(), fill);
    RowProviderInterface* first = newXShearFilter(input, xShear_, fill, quality, transparency, rawData);
    if (first == nullptr)
        throwNoInputs();
    std::unique_ptr<RowProviderInterface> firstOwned(first);
    if (const auto* f = dynamic_cast<const ImageFilter*>(first))
        f->convertColor(fill);
    firstSize_ = first->size();

    const double window = std::ceil(double(firstSize_.width - 1) * std::fabs(yShear_)) + 1;
    const bool streams = double(first->bytesPerRow()) * window < double(kWindowByteLimit) &&
                         yWindowServes(first->dataModel(), rawData);
    RowProviderInterface* vertical;
    if (streams) {
        vertical = newPipelinedYShear(firstOwned.release(), -yShear_, fill, quality, transparency);
        if (vertical == nullptr) {
            delete first;
            throwNoInputs();
        }
    } else {
        // TiledYShear leaves its input to us only when no column shear serves its model.
        if (!xShearBuilds(first->dataModel(), rawData))
            throwNoInputs();
        // The height the streaming shear would give (its shifts round up), so that both
        // rasters, and the box cut from them, are the same.
        const int streamingHeight =
            firstSize_.width > 0 ? int(std::min(double(INT_MAX), double(firstSize_.height) + window - 1)) : 0;
        vertical = new TiledYShear(firstOwned.release(), yShear_, fill, transparency, rawData, streamingHeight);
        throughImage_ = true;
    }
    std::unique_ptr<RowProviderInterface> verticalOwned(vertical);
    if (const auto* f = dynamic_cast<const ImageFilter*>(vertical))
        f->convertColor(fill);
    verticalSize_ = vertical->size();

    RowProviderInterface* third =
        newXShearFilter(verticalOwned.release(), xShear_, fill, quality, transparency, rawData);
    if (third == nullptr) {
        delete vertical;
        throwNoInputs();
    }
    std::unique_ptr<RowProviderInterface> thirdOwned(third);
    thirdSize_ = third->size();

    // Both vertical shears move pixels as the point chain says, so the kept box is the
    // box the rotated input covers whichever of them is used: every model gets the same
    // output size for the same input size and angle.
    {
        const Point2d corners[4] = {Point2d(0, 0), Point2d(inputSize_.width - 1, 0),
                                    Point2d(inputSize_.width - 1, inputSize_.height - 1),
                                    Point2d(0, inputSize_.height - 1)};
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        for (const Point2d& c : corners) {
            Point2d low = c;
            transformPoint(low, false);
            minX = std::min(minX, int(low.x));
            minY = std::min(minY, int(low.y));
            Point2d high = c;
            transformPoint(high, true);
            maxX = std::max(maxX, int(high.x));
            maxY = std::max(maxY, int(high.y));
        }
        // The box never reaches outside the third shear's raster.
        upperLeftX_ = std::max(0, minX);
        upperLeftY_ = std::max(0, minY);
        lowerRightX_ = std::min(thirdSize_.width - 1, maxX);
        lowerRightY_ = std::min(thirdSize_.height - 1, maxY);
    }
    outputSize_ = Size(std::max(0, lowerRightX_ - upperLeftX_ + 1), std::max(0, lowerRightY_ - upperLeftY_ + 1));
    init(outputSize_, third->dataModel());
    RowProviderInterface* connected = third;
    if (!connectInput(connected))
        throwNoInputs();
    thirdOwned.release();
    source_ = third;
    if (!throughImage_) {
        verticalSkip_ = shearOf(vertical);
        thirdSkip_ = shearOf(third);
    }
    rowBuffer_.setSize(third->bytesPerRow());
    if (upperLeftY_ > 0) {
        ShearInterface* v = shearOf(vertical);
        ShearInterface* t = shearOf(third);
        if (v != nullptr && t != nullptr) {
            v->skipRows(upperLeftY_);
            t->skipRows(upperLeftY_);
        } else {
            // The vertical shear over a temporary image cannot skip: its rows above the box
            // are read and dropped.
            for (int i = 0; i < upperLeftY_ && third->rowsRemaining() > 0; ++i)
                third->getNextRow(rowBuffer_);
        }
    }
    bytesPerPixel_ = DataModel::bitsPerPixel(third->dataModel().bitsPerPixel()) / 8;
    spanOffset_ = bytesPerPixel_ * upperLeftX_;
    spanBytes_ = bytesPerPixel_ * outputSize_.width;
    rowsRemaining_ = outputSize_.height;
}

Rotate::~Rotate() = default;

void Rotate::transformPoint(Point2d& point, bool rounding) const
{
    xShearPoint(inputSize_, xShear_, point);
    point.set(wholePixel(point.x, rounding), wholePixel(point.y, rounding));
    yShearPoint(firstSize_, yShear_, point);
    point.set(wholePixel(point.x, rounding), wholePixel(point.y, rounding));
    xShearPoint(verticalSize_, xShear_, point);
    point.set(wholePixel(point.x, rounding) - upperLeftX_, wholePixel(point.y, rounding) - upperLeftY_);
}

void Rotate::transformOffset(Offset& offset) const
{
    Point2d p(double(offset.x), double(offset.y));
    xShearPoint(inputSize_, xShear_, p);
    yShearPoint(firstSize_, yShear_, p);
    xShearPoint(verticalSize_, xShear_, p);
    // Positions left of or above the input are negative: floor, not truncation, keeps them
    // on the same pixel grid as the positive ones.
    offset = Offset(wholePixel(std::floor(p.x), false) - upperLeftX_, wholePixel(std::floor(p.y), false) - upperLeftY_);
}

void Rotate::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    source_->getNextRow(rowBuffer_);
    copyBytes(row.data(), rowBuffer_.data() + spanOffset_, spanBytes_);
    --rowsRemaining_;
}

void Rotate::skipRows(int n)
{
    if (n > rowsRemaining_)
        n = rowsRemaining_;
    if (n <= 0)
        return;
    if (verticalSkip_ != nullptr && thirdSkip_ != nullptr) {
        verticalSkip_->skipRows(n);
        thirdSkip_->skipRows(n);
    } else {
        for (int i = 0; i < n; ++i)
            source_->getNextRow(rowBuffer_);
    }
    rowsRemaining_ -= n;
}

namespace {

// A rotation over a temporary image: deletes the rotation before the image it reads.
class RotatedImage : public RowProviderInterface {
public:
    RotatedImage(Image* image, Rotate* rotate) : image_(image), rotate_(rotate) {}
    ~RotatedImage() override
    {
        delete rotate_;
        delete image_;
    }
    RotatedImage(const RotatedImage&) = delete;
    RotatedImage& operator=(const RotatedImage&) = delete;
    void getNextRow(DataBuffer& row) override { rotate_->getNextRow(row); }
    int rowsRemaining() override { return rotate_->rowsRemaining(); }
    Size size() override { return rotate_->size(); }
    const DataModel& dataModel() const override { return rotate_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override { return rotate_->getNextSpan(start, length); }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return rotate_->bytesPerRow(); }
    bool isValid() const override { return rotate_->isValid(); }

private:
    Image* image_;
    Rotate* rotate_;
};

}  // namespace

OrientedRotate::OrientedRotate(RowProviderInterface* input, Orientation orientation, double const& angle,
                               ImagePixel fill, Shear::Quality quality, bool transparency, bool rawData)
    : angle_(angle)
{
    if (input == nullptr || !xShearBuilds(input->dataModel(), rawData))
        throwNoInputs();
    // Past the model check the input is ours, also when a later step throws.
    std::unique_ptr<RowProviderInterface> owned(input);
    if (const auto* f = dynamic_cast<const ImageFilter*>(input))
        f->convertColor(fill);
    // The temporary image takes a clear colour of its own model only.
    fill = fillIn(input->dataModel(), fill);
    fill_ = fill;
    const Orientation pasting = inverseOrientation(orientation);
    Size size = input->size();
    if (int(orientation) >= 4 && int(orientation) <= 7)
        size = Size(size.height, size.width);
    const std::unique_ptr<DataModel> model(input->dataModel().clone());
    auto image = std::make_unique<Image>(size, model.get(), fill, DataModel::TileAutoAlt);
    auto* tiled = dynamic_cast<TiledImage*>(image->imageRep());
    if (tiled == nullptr)
        throwNoInputs();
    tiled->pasteOriented(owned.release(), Offset(0, 0), pasting);
    RowProviderInterface* reader = image->imageRep()->read(size, Offset(0, 0));
    if (reader == nullptr)
        throwNoInputs();
    // Past the model check the rotation owns the reader, also when it throws.
    auto rotate = std::make_unique<Rotate>(reader, angle, fill, quality, transparency, rawData);
    rotate_ = rotate.get();
    init(rotate_->size(), rotate_->dataModel());
    RowProviderInterface* connected = new RotatedImage(image.release(), rotate.release());
    if (!connectInput(connected)) {
        delete connected;
        throwNoInputs();
    }
    source_ = connected;
    rowsRemaining_ = rotate_->size().height;
}

OrientedRotate::~OrientedRotate() = default;

void OrientedRotate::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    source_->getNextRow(row);
    --rowsRemaining_;
}

void OrientedRotate::transformOffset(Offset& offset)
{
    if (const auto* inner = dynamic_cast<const Rotate*>(rotate_))
        inner->transformOffset(offset);
}

void OrientedRotate::convertColor(ImagePixel& pixel) const
{
    if (rotate_ != nullptr)
        rotate_->convertColor(pixel);
}

RowProviderInterface* newRotateFilter(RowProviderInterface* input, double const& angle, ImagePixel fill,
                                      Shear::Quality quality, bool transparency, bool rawData)
{
    Orientation orientation;
    double residual;
    decomposeAngle(angle, orientation, residual);
    if (input == nullptr)
        return nullptr;
    if (!input->isValid())
        return input;
    if (!xShearBuilds(input->dataModel(), rawData))
        return nullptr;
    RowProviderInterface* source = input;
    if (orientation != Orientation(0)) {
        source = new Orient(input, orientation);
        if (!source->isValid())
            return source;
    }
    return new Rotate(source, residual, fill, quality != 0 ? Shear::Rounded : Shear::Interpolated, transparency,
                      rawData);
}

}  // namespace Imgo
