// BoundingBox: inclusive integer rectangles, their set operations and the
// Liang-Barsky clipping of a polygon against one.
#include "runtime/bounding_box.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Imgo {

// Starts from the empty box, so n below 1 or null points leave minimums at INT_MAX and maximums at
// INT_MIN.
void BoundingBox::set(int n, const Offset* points)
{
    *this = BoundingBox();
    if (n < 1 || points == nullptr)
        return;
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
}

void BoundingBox::expandToInclude(Offset p)
{
    // Minimum and maximum are moved independently, so a first point expands the
    // empty box to that point.
    if (p.x > maxX)
        maxX = p.x;
    if (p.x < minX)
        minX = p.x;
    if (p.y > maxY)
        maxY = p.y;
    if (p.y < minY)
        minY = p.y;
}

void BoundingBox::expandToInclude(int n, const Offset* points)
{
    for (int i = 0; i < n; ++i)
        expandToInclude(points[i]);
}

// The inner std::min keeps the low bound from exceeding the high one, which std::clamp requires;
// an inverted box therefore yields its maximum. In a box 0..9, x = 12 becomes 9.
Offset BoundingBox::clipToBounds(Offset p) const
{
    return Offset(std::clamp(p.x, std::min(minX, maxX), maxX), std::clamp(p.y, std::min(minY, maxY), maxY));
}

// Edges are inclusive: 0..4 and 4..9 meet in column 4, while 0..4 and 5..9 do not.
bool BoundingBox::intersects(const BoundingBox& b) const
{
    return std::max(minX, b.minX) <= std::min(maxX, b.maxX) && std::max(minY, b.minY) <= std::min(maxY, b.maxY);
}

bool BoundingBox::getIntersection(const BoundingBox& b, BoundingBox& out) const
{
    if (!intersects(b))
        return false;
    // The new box is complete before the assignment, so out may be this box or b; when there is no
    // overlap, out keeps its old value.
    out = BoundingBox(std::max(minX, b.minX), std::max(minY, b.minY), std::min(maxX, b.maxX),
                      std::min(maxY, b.maxY));
    return true;
}

// Covers any gap between the two boxes as well. A default empty box changes nothing, since its
// extremes lose every comparison.
void BoundingBox::getUnion(const BoundingBox& b, BoundingBox& out) const
{
    out = BoundingBox(std::min(minX, b.minX), std::min(minY, b.minY), std::max(maxX, b.maxX),
                      std::max(maxY, b.maxY));
}

namespace {

// The negated tests also catch NaN, which becomes INT_MIN; casting NaN or an out-of-range double
// to int is undefined.
int truncToInt(double v)
{
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(v);
}

int roundToInt(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > double(INT_MIN)))
        return INT_MIN;
    if (!(r < double(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(r);
}

}  // namespace

// Walks the edges, collecting clipped points plus the box corners where the outline turns outside
// the box, then bounds them. On false, out is untouched.
bool BoundingBox::getIntersection(int n, const Point2d* polygon, BoundingBox& out) const
{
    if (n < 1 || polygon == nullptr)
        return false;
    // A polygon that repeats its first point at the end is already closed, so the zero-length edge
    // between the two copies is skipped.
    int first = 0;
    if (n > 1 && polygon[n - 1] == polygon[0])
        first = 1;

    const double bxMin = minX, bxMax = maxX, byMin = minY, byMax = maxY;
    std::vector<Point2d> emitted;
    // An edge emits at most three points: a corner, an entry, and an exit or end point.
    emitted.reserve(3 * (static_cast<size_t>(n) + 1));
    auto emit = [&](double x, double y) { emitted.emplace_back(x, y); };

    Point2d prev = polygon[n - 1];
    for (int i = first; i < n; ++i) {
        const Point2d cur = polygon[i];
        const double x1 = prev.x, y1 = prev.y, x2 = cur.x, y2 = cur.y;
        const double dx = x2 - x1, dy = y2 - y1;
        prev = cur;

        double xIn, xOut, yIn, yOut;
        // A vertical edge takes the side it lies on as its exit side, so that the corner emitted
        // for it is on that side.
        if (dx > 0 || (dx == 0 && x1 > bxMax)) {
            xIn = bxMin;
            xOut = bxMax;
        } else {
            xIn = bxMax;
            xOut = bxMin;
        }
        if (dy > 0 || (dy == 0 && y1 > byMax)) {
            yIn = byMin;
            yOut = byMax;
        } else {
            yIn = byMax;
            yOut = byMin;
        }
        // Positions along the edge run from 0 at the previous vertex to 1 at the current one. For
        // x from -5 to 15 and a box 0..10, entry is 0.25 and exit 0.75.
        const double tInX = dx != 0 ? (xIn - x1) / dx : -DBL_MAX;
        const double tInY = dy != 0 ? (yIn - y1) / dy : -DBL_MAX;
        const double tIn1 = std::min(tInX, tInY);
        const double tIn2 = std::max(tInX, tInY);
        if (tIn1 > 1)
            continue;
        // The first entry line is crossed within this edge, so the outline may turn around the
        // entry corner.
        if (tIn1 > 0)
            emit(xIn, yIn);
        if (tIn2 > 1)
            continue;
        // An edge parallel to an axis never leaves its slab if inside it, and counts as already
        // gone if outside.
        const double tOutX = dx != 0 ? (xOut - x1) / dx : ((bxMin <= x1 && x1 <= bxMax) ? DBL_MAX : -DBL_MAX);
        const double tOutY = dy != 0 ? (yOut - y1) / dy : ((byMin <= y1 && y1 <= byMax) ? DBL_MAX : -DBL_MAX);
        const double tOut1 = std::min(tOutX, tOutY);
        if (!(tIn2 > 0 || tOut1 > 0))
            continue;
        // Entering both slabs before leaving either means that part of the edge is visible. Its
        // start vertex is not emitted here, because the preceding edge ends there.
        if (tIn2 <= tOut1) {
            if (tIn2 > 0) {
                if (tInX > tInY)
                    emit(xIn, y1 + tInX * dy);
                else
                    emit(x1 + tInY * dx, yIn);
            }
            if (tOut1 < 1) {
                if (tOutX < tOutY)
                    emit(xOut, y1 + tOutX * dy);
                else
                    emit(x1 + tOutY * dx, yOut);
            } else {
                emit(x2, y2);
            }
        } else {
            // The edge misses the box but passes a corner. From (-6,5) to (4,15) with a box 0..10,
            // x enters at 0.6 after y leaves at 0.5, giving corner (0,10).
            if (tInX > tInY)
                emit(xIn, yOut);
            else
                emit(xOut, yIn);
        }
    }

    if (emitted.size() <= 2)
        return false;
    double loX = emitted[0].x, hiX = emitted[0].x, loY = emitted[0].y, hiY = emitted[0].y;
    for (const Point2d& p : emitted) {
        loX = std::min(loX, p.x);
        hiX = std::max(hiX, p.x);
        loY = std::min(loY, p.y);
        hiY = std::max(hiY, p.y);
    }
    // Low sides truncate toward zero and high sides round half up: 2.7 to 7.5 becomes 2 to 8.
    out = BoundingBox(truncToInt(loX), truncToInt(loY), roundToInt(hiX), roundToInt(hiY));
    return true;
}

}  // namespace Imgo
