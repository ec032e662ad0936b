// Point3d comparisons with the geometry tolerance.
#include "codec/point3d.h"

#include <cmath>

#include "runtime/geometry.h"

namespace Imgo {

bool Point3d::operator==(const Point3d& q) const
{
    return std::fabs(x - q.x) < kGeometryTolerance && std::fabs(y - q.y) < kGeometryTolerance &&
           std::fabs(z - q.z) < kGeometryTolerance;
}

bool Point3d::operator!=(const Point3d& q) const
{
    return !(*this == q);
}

}  // namespace Imgo
