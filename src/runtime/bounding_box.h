// Pixel-aligned rectangles with inclusive corners; polygon clipping against them.
#pragma once

#include <climits>

#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class IMGO_API BoundingBox {
public:
    BoundingBox() = default;
    BoundingBox(int x0, int y0, int x1, int y1) : minX(x0), minY(y0), maxX(x1), maxY(y1) {}

    // The smallest box holding the points (n below 2: the single point points[0]).
    void set(int n, const Offset* points);
    void expandToInclude(Offset p);
    void expandToInclude(int n, const Offset* points);
    Offset clipToBounds(Offset p) const;
    bool intersects(const BoundingBox& b) const;
    bool getIntersection(const BoundingBox& b, BoundingBox& out) const;
    void getUnion(const BoundingBox& b, BoundingBox& out) const;
    // Clips the polygon to this box; true with its bounding box when more than two
    // vertices remain.
    bool getIntersection(int n, const Point2d* polygon, BoundingBox& out) const;

    bool isEmpty() const { return minX > maxX || minY > maxY; }
    bool operator==(const BoundingBox& o) const
    {
        return minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY;
    }
    bool operator!=(const BoundingBox& o) const { return !(*this == o); }

    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;
};

}  // namespace Imgo
