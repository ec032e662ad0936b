// Imgo::decomposeAxes: splits a placement's two axis vectors into a quarter turn
// with mirror (an Orientation) and a residual rotation of at most 45 degrees.
#pragma once

#include "image/orientation.h"
#include "runtime/geometry.h"

namespace Imgo {

// angle is the signed rotation (radians, +x towards +y) from the nearest axis
// direction to xAxis; the orientation is the one whose delivered raster has its x
// axis along that direction and its y axis on yAxis's side. A zero xAxis gives
// orientation 0 and angle 0.
void decomposeAxes(const Vector2d& xAxis, const Vector2d& yAxis, Orientation& orientation, double& angle);

}  // namespace Imgo
