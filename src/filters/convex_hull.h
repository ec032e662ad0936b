// The convex hull of a point set by gift wrapping, a rectangle enclosing it, and the
// segment and line queries the rectangle is built from.
#pragma once

#include <vector>

#include "runtime/geometry.h"
#include "runtime/imgo_api.h"

namespace InternalFilters {

// A segment and the infinite line through it; the queries other than length() and
// intersectWith() are on the line.
class IMGO_API LineSegment2d {
public:
    // Both ends at (0, 0): a vertical line.
    LineSegment2d() = default;
    LineSegment2d(const Imgo::Point2d& start, const Imgo::Point2d& end);
    virtual ~LineSegment2d();

    double length() const;
    // The distance of p from the line.
    double perpDist(const Imgo::Point2d& p) const;
    // The foot of the perpendicular from p on the line.
    Imgo::Point2d perpIntercept(const Imgo::Point2d& p) const;
    // Where the two segments cross; false, with out untouched, for parallel (or empty)
    // segments and for lines that cross outside either segment.
    bool intersectWith(const LineSegment2d& other, Imgo::Point2d& out) const;

    const Imgo::Point2d& start() const { return start_; }
    const Imgo::Point2d& end() const { return end_; }

private:
    enum Kind { Vertical = 0, Horizontal = 1, Sloped = 2 };
    // The foot on a sloped line.
    Imgo::Point2d slopedFoot(const Imgo::Point2d& p) const;

    Imgo::Point2d start_;
    Imgo::Point2d end_;
    Kind kind_ = Vertical;
    double slope_ = 0.0;
    double intercept_ = 0.0;
};

class IMGO_API ConvexHull {
public:
    ConvexHull() = default;
    // Copies the points as given, duplicates included; a negative count or null points
    // give no points.
    ConvexHull(int n, Imgo::Point2d* points);
    virtual ~ConvexHull();

    // Appends each point not equal (within 1e-10) to one already stored, those of the
    // same call included.
    void appendPoints(int n, Imgo::Point2d* points);
    // The four corners origin, origin + v, origin + v + u, origin + u.
    void appendCoords(Imgo::Point2d origin, Imgo::Vector2d u, Imgo::Vector2d v);
    // Computes the hull once and answers its point count; later calls answer the stored
    // count whatever was appended since.
    int calculateConvexHull();
    // Copies the first min(n, hull count) hull points, counter-clockwise from the point
    // of least y (then least x).
    void getConvexHull(int n, Imgo::Point2d* out) const;
    // corner + s u + t v (0 <= s, t <= 1) encloses the hull: the axis box, or the
    // rectangle along the hull's first edge when that one is estimated smaller. The
    // outputs stay as they are when there are no points.
    void getMinimumEnclosingRectangle(Imgo::Point2d& corner, Imgo::Vector2d& u, Imgo::Vector2d& v);

private:
    std::vector<Imgo::Point2d> points_;  // after the hull is made, its points lead in hull order
    int hullCount_ = 0;
};

}  // namespace InternalFilters
