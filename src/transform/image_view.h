// Imgo::ImageView: where an image lies in an output raster (origin and the output
// vectors of its top and left edges) and the row chain that delivers that raster.
#pragma once
#include "image/data_model.h"
#include "image/orientation.h"
#include "runtime/bounding_box.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "transform/resample_types.h"

namespace Imgo {

class Image;
class RowProviderInterface;

class IMGO_API ImageView {
public:
    enum RotationMethod : int {
        InterpolatedRotation = 0,
        RoundedRotation = 1,
    };

    // The image shown unscaled with its first pixel at the output's first pixel. The
    // view keeps only the image's address: the caller keeps the image alive.
    ImageView(Image const& image, Size const& output);
    // A view of an input of the given size that the caller supplies as rows.
    ImageView(Size const& input, ImagePixel fill, Size const& output);
    ~ImageView();

    Point2d origin() const;
    Vector2d xAxis() const;
    Vector2d yAxis() const;
    Size const& output() const;
    ImagePixel fillColor() const;
    bool transparency() const;
    bool returnRawData() const;
    // The angle of the x axis, 0 to 2 pi.
    double rotation() const;

    void moveBy(double const& dx, double const& dy);
    void moveTo(Point2d const& p);
    void setByVectors(Point2d const& origin, Vector2d const& x, Vector2d const& y);
    void scaleBy(double const& f);
    void setSize(double const& w, double const& h);
    void rotateBy(double const& a);
    void rotateBy(int quarterTurns);
    void setRotation(double const& a);
    void setRotation(int quarterTurns);
    void setFillColor(ImagePixel p);
    void setTransparency(bool on);
    void setReturnRawData(bool on);
    void setRegionOfInterest(Size const& s, Offset const& o);

    // Input pixel coordinates to output pixel coordinates.
    Matrix2d getTransformation() const;
    Point2d transform(Point2d p) const;

    // The output raster as a new row chain owned by the caller; null when nothing of
    // the image is visible or the output cannot be represented. The pixel argument is
    // the resampler's no-data value, not the view's fill.
    RowProviderInterface* getViewedImageData(Resample::FilterTypes type, bool fast, RotationMethod method);
    RowProviderInterface* getViewedImageData(ImagePixel noData, Resample::FilterTypes type, bool fast,
                                             RotationMethod method);
    // The same over rows that the caller supplies: the region named by
    // getInputandOrientation, unoriented. The chain takes the input over unless null
    // comes back before it was used.
    RowProviderInterface* getViewedImageData(RowProviderInterface* input, Resample::FilterTypes type, bool fast,
                                             RotationMethod method);
    RowProviderInterface* getViewedImageData(RowProviderInterface* input, ImagePixel noData,
                                             Resample::FilterTypes type, bool fast, RotationMethod method);

    // The image region that the input of the provider overloads must be; false when
    // nothing is visible (the arguments are then untouched).
    bool getInputandOrientation(Offset& offset, Size& size, Orientation& orientation) const;
    // The visible part of the image: its extent in input pixels when the view is not
    // rotated, else its box in the output.
    bool imageInView(Size& size, Offset& offset);

private:
    struct Geometry;
    bool commonGeometry(Orientation o, double a, Size extent, Geometry& g) const;
    bool applySizeLimit(Geometry& g) const;
    BoundingBox toImageFrame(BoundingBox const& region, Orientation o, Size image) const;
    RowProviderInterface* buildViewOfImage(ImagePixel const* noData, Resample::FilterTypes type, bool fast,
                                           RotationMethod method);
    RowProviderInterface* buildViewOfInput(RowProviderInterface* input, ImagePixel const* noData,
                                           Resample::FilterTypes type, bool fast, RotationMethod method);
    RowProviderInterface* affineOfInput(RowProviderInterface* input) const;
    bool skewed() const;

    BoundingBox regionOfInterest_;
    Image const* image_ = nullptr;
    ImagePixel fill_;
    Point2d origin_;
    Vector2d xAxis_;
    Vector2d yAxis_;
    Size input_;
    Size output_;
    bool fillSet_ = false;
    bool transparency_ = false;
    bool rawData_ = false;
};

}  // namespace Imgo
