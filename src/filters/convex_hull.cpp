/*
 * Gathers points, wraps them in a convex hull and fits a rectangle around it, using line objects
 * that sort themselves into vertical, horizontal or sloped once, on construction. All points sit
 * in one vector; calculateConvexHull reorders it so that the hull points lead and records how many
 * there are. getConvexHull only reads that leading part, so it copies nothing until the hull has
 * been calculated, whereas getMinimumEnclosingRectangle runs the calculation itself. Once a hull
 * exists, points appended later do not change it.
 */
#include "filters/convex_hull.h"

#include <cmath>
#include <cstddef>

namespace InternalFilters {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Angles that differ by less than this are taken as equal: the rotation inside
// ccwAngleTo leaves rounding noise on points that lie on one ray, and without this the
// nearer of two collinear points could be chosen, or a point straight ahead could come
// out at nearly a full turn.
constexpr double kAngleTolerance = 1e-12;

}  // namespace

// ---- LineSegment2d ----

LineSegment2d::LineSegment2d(const Imgo::Point2d& start, const Imgo::Point2d& end) : start_(start), end_(end)
{
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    // Vertical is tested first, so a segment of zero length becomes the vertical line through its
    // start and no division by zero takes place. Otherwise (0, 1) to (2, 5) is sloped, with slope
    // 2 and intercept 1.
    if (dx == 0.0) {
        kind_ = Vertical;
    } else if (dy == 0.0) {
        kind_ = Horizontal;
        intercept_ = start.y;
    } else {
        kind_ = Sloped;
        slope_ = dy / dx;
        intercept_ = start.y - slope_ * start.x;
    }
}

LineSegment2d::~LineSegment2d() = default;

double LineSegment2d::length() const
{
    return std::hypot(end_.x - start_.x, end_.y - start_.y);
}

// Intersects the line with its normal through p. For y = 2x + 1 and p = (5, 1) the normal has
// slope -0.5 and intercept 3.5, so x = (1 - 3.5) / (-0.5 - 2) = 1 and the foot is (1, 3). The
// slope is never zero here, and the two slopes have opposite signs, so neither division has a zero
// divisor.
Imgo::Point2d LineSegment2d::slopedFoot(const Imgo::Point2d& p) const
{
    const double normalSlope = -1.0 / slope_;
    const double normalIntercept = p.y - normalSlope * p.x;
    const double x = (intercept_ - normalIntercept) / (normalSlope - slope_);
    return Imgo::Point2d(x, slope_ * x + intercept_);
}

double LineSegment2d::perpDist(const Imgo::Point2d& p) const
{
    switch (kind_) {
    case Vertical:
        return std::fabs(p.x - start_.x);
    case Horizontal:
        return std::fabs(p.y - start_.y);
    case Sloped:
        break;
    }
    const Imgo::Point2d foot = slopedFoot(p);
    return std::hypot(foot.x - p.x, foot.y - p.y);
}

Imgo::Point2d LineSegment2d::perpIntercept(const Imgo::Point2d& p) const
{
    switch (kind_) {
    case Vertical:
        return Imgo::Point2d(start_.x, p.y);
    case Horizontal:
        return Imgo::Point2d(p.x, start_.y);
    case Sloped:
        break;
    }
    return slopedFoot(p);
}

namespace {

// Expects a point already on the segment's line, so direction and length settle the matter. The
// start is handled first because the vector to it has no direction to compare.
bool liesOn(const Imgo::Point2d& point, const LineSegment2d& segment)
{
    if (point == segment.start())
        return true;
    const Imgo::Vector2d along = segment.end() - segment.start();
    const Imgo::Vector2d to = point - segment.start();
    return to.isCodirectionalTo(along) && to.length() <= along.length();
}

}  // namespace

bool LineSegment2d::intersectWith(const LineSegment2d& other, Imgo::Point2d& out) const
{
    const Imgo::Vector2d a = end_ - start_;
    const Imgo::Vector2d b = other.end_ - other.start_;
    // An empty segment has no direction to cross with.
    if (start_ == end_ || other.start_ == other.end_ || a.isParallelTo(b))
        return false;
    // Crossing both sides of start_ + a s = other.start_ + b t with a removes s and leaves t. For
    // (0, 0)-(2, 2) and (0, 2)-(2, 0) the denominator is 8 and t is 4 / 8, which gives (1, 1).
    const double denominator = b.x * a.y - b.y * a.x;
    if (denominator == 0.0)
        return false;
    const double t = ((start_.x - other.start_.x) * a.y - (start_.y - other.start_.y) * a.x) / denominator;
    const Imgo::Point2d crossing = other.start_ + b * t;
    // t belongs to the infinite lines, so the crossing still has to lie within both segments
    // before out is written.
    if (!liesOn(crossing, *this) || !liesOn(crossing, other))
        return false;
    out = crossing;
    return true;
}

// ---- ConvexHull ----

ConvexHull::ConvexHull(int n, Imgo::Point2d* points)
{
    if (n > 0 && points != nullptr)
        points_.assign(points, points + n);
}

ConvexHull::~ConvexHull() = default;

void ConvexHull::appendPoints(int n, Imgo::Point2d* points)
{
    if (n <= 0 || points == nullptr)
        return;
    points_.reserve(points_.size() + std::size_t(n));
    for (int i = 0; i < n; ++i) {
        bool stored = false;
        // The search covers points added earlier in this same loop, so repeats within one call are
        // dropped too. Each new point is compared with the whole set, and the cost grows with the
        // product of the two counts.
        for (const Imgo::Point2d& p : points_)
            if (p == points[i]) {
                stored = true;
                break;
            }
        if (!stored)
            points_.push_back(points[i]);
    }
}

void ConvexHull::appendCoords(Imgo::Point2d origin, Imgo::Vector2d u, Imgo::Vector2d v)
{
    // The corners go round the parallelogram. With a zero u or v some coincide, and appendPoints
    // stores just the distinct ones.
    Imgo::Point2d corners[4] = {origin, origin + v, origin + v + u, origin + u};
    appendPoints(4, corners);
}

int ConvexHull::calculateConvexHull()
{
    // An empty set returns 0 without fixing anything, so a call after points have been added still
    // computes the hull.
    if (hullCount_ > 0 || points_.empty())
        return hullCount_;
    const std::size_t count = points_.size();
    std::size_t lowest = 0;
    // The lowest point, leftmost among equals, is sure to be a hull corner. No other point lies
    // below it, so a walk that starts in direction (1, 0) meets the rest by turning
    // counter-clockwise.
    for (std::size_t i = 1; i < count; ++i)
        if (points_[i].y < points_[lowest].y || (points_[i].y == points_[lowest].y && points_[i].x < points_[lowest].x))
            lowest = i;
    std::swap(points_[0], points_[lowest]);

    // Indices into points_ of the hull so far; a hull never has more points than the
    // set, which also bounds the walk when rounding would keep it going round.
    std::vector<std::size_t> hull{0};
    const Imgo::Point2d start = points_[0];
    Imgo::Vector2d direction(1.0, 0.0);
    std::size_t current = 0;
    while (hull.size() <= count) {
        const Imgo::Point2d here = points_[current];
        // An index equal to count means that no candidate has been found yet.
        std::size_t best = count;
        double bestAngle = 0.0;
        double bestDistance = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const Imgo::Point2d& q = points_[i];
            // Copies of the current point give no direction to measure, so they are passed over.
            if (q == here)
                continue;
            double angle = direction.ccwAngleTo(q - here);
            if (angle > kTwoPi - kAngleTolerance)
                angle = 0.0;
            const double distance = here.distance(q);
            // The smallest turn from the last edge keeps the remaining points on its left. On a
            // tie the farther point wins, so points inside an edge are not corners: from (0, 0),
            // the point (2, 0) beats (1, 0).
            if (best == count || angle < bestAngle - kAngleTolerance ||
                (std::fabs(angle - bestAngle) <= kAngleTolerance && distance > bestDistance)) {
                best = i;
                bestAngle = angle;
                bestDistance = distance;
            }
        }
        // The walk ends on returning to the start, compared by value so that a duplicate of the
        // start closes it too. If all points coincide there is no candidate, and the hull is that
        // single point.
        if (best == count || points_[best] == start)
            break;
        direction = points_[best] - here;
        hull.push_back(best);
        current = best;
    }

    // The hull points move to the front in hull order; the others follow.
    std::vector<Imgo::Point2d> ordered;
    ordered.reserve(count);
    std::vector<bool> onHull(count, false);
    for (std::size_t index : hull) {
        // A walk that rounding kept going may have visited an index twice; it is stored just once.
        if (onHull[index])
            continue;
        onHull[index] = true;
        ordered.push_back(points_[index]);
    }
    // The count is taken before the remaining points are added behind the hull.
    hullCount_ = int(ordered.size());
    for (std::size_t i = 0; i < count; ++i)
        if (!onHull[i])
            ordered.push_back(points_[i]);
    points_.swap(ordered);
    return hullCount_;
}

void ConvexHull::getConvexHull(int n, Imgo::Point2d* out) const
{
    if (out == nullptr)
        return;
    for (int i = 0; i < n && i < hullCount_; ++i)
        out[i] = points_[std::size_t(i)];
}

void ConvexHull::getMinimumEnclosingRectangle(Imgo::Point2d& corner, Imgo::Vector2d& u, Imgo::Vector2d& v)
{
    const int count = calculateConvexHull();
    if (count == 0)
        return;
    const Imgo::Point2d* hull = points_.data();

    double minX = hull[0].x, maxX = hull[0].x, minY = hull[0].y, maxY = hull[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::fmin(minX, hull[i].x);
        maxX = std::fmax(maxX, hull[i].x);
        minY = std::fmin(minY, hull[i].y);
        maxY = std::fmax(maxY, hull[i].y);
    }
    // The axis box is stored first, so the later return leaves a complete answer in the outputs.
    corner = Imgo::Point2d(minX, minY);
    u = Imgo::Vector2d(maxX - minX, 0.0);
    v = Imgo::Vector2d(0.0, maxY - minY);
    const double boxArea = std::fabs(maxY - minY) * std::fabs(maxX - minX);

    // The one rotated candidate: aligned with the hull's first edge.
    const Imgo::Point2d p0 = hull[0];
    const Imgo::Point2d p1 = count > 1 ? hull[1] : hull[0];
    // e runs backwards along the first edge, from hull[1] to hull[0]; it is zero for a hull of one
    // point.
    const Imgo::Vector2d e = p0 - p1;
    const LineSegment2d first(p0, p0 + e);
    int far = 0;
    double farDistance = first.perpDist(hull[0]);
    for (int i = 1; i < count; ++i) {
        const double distance = first.perpDist(hull[i]);
        if (distance > farDistance) {
            far = i;
            farDistance = distance;
        }
    }
    // This line passes through p0 at right angles to e. The vector from a point's foot on it to
    // the point runs along e, so its direction tells the side and its length the reach. The two
    // extremes found this way bound the rectangle's ends.
    const LineSegment2d across(p0, p0 + Imgo::Vector2d(-e.y, e.x));
    const Imgo::Vector2d back = -e;
    Imgo::Point2d forward = p0, backward = p0;
    double forwardLength = 0.0, backwardLength = 0.0;
    for (int i = 0; i < count; ++i) {
        const Imgo::Vector2d w = hull[i] - across.perpIntercept(hull[i]);
        const double length = w.length();
        if (w.isCodirectionalTo(e) && length > forwardLength && length > 0.0) {
            forward = hull[i];
            forwardLength = length;
        } else if (w.isCodirectionalTo(back) && length > backwardLength && length > 0.0) {
            backward = hull[i];
            backwardLength = length;
        }
    }
    // Both factors are distances between points, so they are at least the rectangle's height and
    // width. The product is thus an upper bound on its area, and a rotated rectangle that passes
    // the test is smaller than the box.
    const double estimate = p0.distance(hull[far]) * forward.distance(backward);
    // Written as a negation so that an estimate that is not a number also keeps the box.
    if (!(estimate < boxArea))
        return;

    const LineSegment2d opposite(hull[far], hull[far] + e);
    // The corners are listed in order round the rectangle, which the modular steps below depend
    // on.
    const Imgo::Point2d c[4] = {first.perpIntercept(forward), first.perpIntercept(backward),
                                opposite.perpIntercept(backward), opposite.perpIntercept(forward)};
    int chosen = 0;
    for (int i = 1; i < 4; ++i)
        if (c[i].x < c[chosen].x || (c[i].x == c[chosen].x && c[i].y < c[chosen].y))
            chosen = i;
    // Corners 0 and 1 lie on the first line, 2 and 3 on the opposite one.
    const int next = (chosen + 1) % 4;
    // Adding 3 modulo 4 steps back by one. From corner 0 the next corner, 1, is on the same line
    // and the previous, 3, on the opposite one; from corner 1 it is the other way round.
    const int previous = (chosen + 3) % 4;
    const int otherLine = (chosen / 2) != (next / 2) ? next : previous;
    const int sameLine = otherLine == next ? previous : next;
    const Imgo::Vector2d toOther = c[otherLine] - c[chosen];
    const Imgo::Vector2d toSame = c[sameLine] - c[chosen];
    corner = c[chosen];
    // The chosen corner has the least x, so neither edge points left; u takes the one that reaches
    // farther right.
    if (toSame.x > toOther.x) {
        u = toSame;
        v = toOther;
    } else {
        u = toOther;
        v = toSame;
    }
}

}  // namespace InternalFilters
