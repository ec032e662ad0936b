// The exported shear and rotation factories with the types they share: the sampling
// quality and the interface through which a consumer skips output rows of a shear.
#pragma once

#include "image/data_model.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class Image;

namespace Shear {
// 0 interpolates between neighbours; any other value shifts by whole pixels.
enum Quality : int {
    Interpolated = 0,
    Rounded = 1,
};
}  // namespace Shear

class IMGO_API ShearInterface {
public:
    // Moves past n output rows as if they had been delivered.
    virtual void skipRows(int n) = 0;
    virtual ~ShearInterface();
};

// Each row moves right by shear pixels per row away from the unshifted row (the top one
// for shear >= 0, the bottom one otherwise). Owns the input; null when no shear serves the
// input's model, the input then staying with the caller.
IMGO_API RowProviderInterface* newXShearFilter(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                               Shear::Quality quality, bool transparency, bool rawData);
IMGO_API Size xShearOutput(Size input, double const& shear);

// Each column moves down by shear pixels per column; for shear > 0 the left column moves
// the most. Streams through a window of rows where the input is small enough and of an
// 8-bit kind, else shears through a temporary image; both ways tilt alike. Null (input
// left with the caller) for models no shear serves.
IMGO_API RowProviderInterface* newYShearFilter(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                               Shear::Quality quality, bool transparency, bool rawData);
// The streaming form, owning the input.
IMGO_API RowProviderInterface* newPipelinedYShear(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                                  Shear::Quality quality, bool transparency);
// Through a temporary image handed out in `image` (the caller's); the input is consumed.
// For shear > 0 the right column moves the most. Null (input left with the caller, image
// null) for models no shear serves.
IMGO_API RowProviderInterface* newYShear(RowProviderInterface* input, double const& shear, Image*& image,
                                         ImagePixel fill, Shear::Quality quality, bool transparency, bool rawData);
IMGO_API RowProviderInterface* newYShear(RowProviderInterface* input, double const& shear, Image*& image,
                                         ImagePixel fill, bool transparency);

// Rotation by angle radians (clockwise on the screen): quarter turns by re-orientation,
// the rest by three shears. Null for a null input, the input itself when it is invalid;
// null also when no shear serves its model (the input then stays the caller's).
IMGO_API RowProviderInterface* newRotateFilter(RowProviderInterface* input, double const& angle, ImagePixel fill,
                                               Shear::Quality quality, bool transparency, bool rawData);

}  // namespace Imgo
