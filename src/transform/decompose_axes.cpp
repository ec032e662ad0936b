/*
 * Finds the axis direction nearest to xAxis, measures the angle between the two, gives it a sign
 * by trial rotation, and picks the orientation from that direction and from the side on which
 * yAxis lies.
 */
#include "transform/decompose_axes.h"

#include <cmath>

namespace Imgo {

void decomposeAxes(const Vector2d& xAxis, const Vector2d& yAxis, Orientation& orientation, double& angle)
{
    const Vector2d ortho = xAxis.getOrthoVector();
    if (ortho.length() == 0.0) {
        orientation = RowsTopDown;
        angle = 0.0;
        return;
    }
    angle = ortho.angleTo(xAxis);
    Vector2d p = ortho.perpVector();
    p.normalize();
    p = p * yAxis.length();
    if (yAxis.dotProduct(p) < 0.0)
        p.negate();
    Vector2d r(ortho);
    r.rotate(angle);
    // If turning by +angle misses xAxis, the rotation runs the other way: an xAxis at -10 degrees
    // gives a negative angle.
    if (!xAxis.isCodirectionalTo(r))
        angle = -angle;
    if (std::fabs(ortho.x) > std::fabs(ortho.y)) {
        if (ortho.x > 0.0)
            orientation = p.y > 0.0 ? RowsTopDown : RowsBottomUp;
        else
            orientation = p.y > 0.0 ? RowsTopDownMirrored : RowsBottomUpMirrored;
    } else {
        if (ortho.y > 0.0)
            orientation = p.x > 0.0 ? ColumnsLeftRight : ColumnsLeftRightBottomUp;
        else
            orientation = p.x > 0.0 ? ColumnsRightLeft : ColumnsRightLeftBottomUp;
    }
}

}  // namespace Imgo
