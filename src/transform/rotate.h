// Rotation by three shears (horizontal by -tan(a/2), vertical by sin(a), horizontal again),
// keeping only the box the rotated input covers, and the re-orienting rotation in front.
#pragma once

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "image/orientation.h"
#include "runtime/geometry.h"
#include "transform/shear.h"

namespace Imgo {

class Image;

// Where the shears move a point of a raster of the given size.
void xShearPoint(Size const& size, double const& shear, Point2d& point);
void yShearPoint(Size const& size, double const& shear, Point2d& point);

// A quarter-turn-and-mirror orientation and a residual angle of at most pi/4.
void decomposeAngle(double const& angle, Orientation& orientation, double& residual);

// Takes the input over. Throws ImageFilterException code 1, leaving the input with the
// caller, when no horizontal shear serves its model; the shears' own errors pass through.
class Rotate : public ImageFilter, public ShearInterface {
public:
    Rotate(RowProviderInterface* input, double const& angle, ImagePixel fill, Shear::Quality quality,
           bool transparency, bool rawData);
    ~Rotate() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    // Passes over n output rows: the streaming shears skip them as they skip the rows above
    // the kept box; through a temporary image the rows are read and dropped.
    void skipRows(int n) override;

    // An input pixel position mapped to its position in the output.
    void transformOffset(Offset& offset) const;
    // The point chain with whole-pixel steps, relative to the kept box's corner.
    void transformPoint(Point2d& point, bool rounding) const;

    // Whether the vertical shear went through a temporary image (the box is then all of
    // the third shear's raster).
    bool throughImage() const { return throughImage_; }
    Offset keptUpperLeft() const { return Offset(upperLeftX_, upperLeftY_); }
    Offset keptLowerRight() const { return Offset(lowerRightX_, lowerRightY_); }
    Size shearedSize() const { return thirdSize_; }

private:
    double angle_;
    int rowsRemaining_ = 0;
    Size outputSize_;
    Size inputSize_;
    RowProviderInterface* source_ = nullptr;
    ShearInterface* verticalSkip_ = nullptr;
    ShearInterface* thirdSkip_ = nullptr;
    DataBuffer rowBuffer_;
    int upperLeftX_ = 0;
    int upperLeftY_ = 0;
    int lowerRightX_ = 0;
    int lowerRightY_ = 0;
    int bytesPerPixel_ = 0;
    Size firstSize_;
    Size verticalSize_;
    Size thirdSize_;
    double xShear_;
    double yShear_;
    int spanOffset_ = 0;
    int spanBytes_ = 0;
    bool throughImage_ = false;
};

// The input re-oriented through a temporary tiled image, then rotated.
class OrientedRotate : public ImageFilter {
public:
    OrientedRotate(RowProviderInterface* input, Orientation orientation, double const& angle, ImagePixel fill,
                   Shear::Quality quality, bool transparency, bool rawData);
    ~OrientedRotate() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    void convertColor(ImagePixel& pixel) const override;
    const Rotate* rotation() const { return rotate_; }
    // Carries an offset of the oriented raster into the rotated one, through the inner
    // rotation's transformOffset.
    void transformOffset(Offset& offset);

private:
    double angle_;
    int rowsRemaining_ = 0;
    ImagePixel fill_;
    Rotate* rotate_ = nullptr;  // inside the connected input, which also owns the image
    RowProviderInterface* source_ = nullptr;
};

}  // namespace Imgo
