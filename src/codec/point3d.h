// Imgo::Point3d: three doubles (insertion points and correlation coordinates),
// equal when every coordinate differs by less than 1e-10.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API Point3d {
public:
    Point3d() : x(0.0), y(0.0), z(0.0) {}
    Point3d(int px, int py, int pz) : x(px), y(py), z(pz) {}
    Point3d(double px, double py, double pz) : x(px), y(py), z(pz) {}

    // A coordinate that is NaN makes the points unequal.
    bool operator==(const Point3d& q) const;
    bool operator!=(const Point3d& q) const;

    double x;
    double y;
    double z;
};

}  // namespace Imgo
