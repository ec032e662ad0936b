// The convex hull by gift wrapping, its enclosing rectangle and the line queries,
// checked against hand-worked cases and an independent monotone-chain hull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "filters/convex_hull.h"

namespace {

using Imgo::Point2d;
using Imgo::Vector2d;
using InternalFilters::ConvexHull;
using InternalFilters::LineSegment2d;

// Asks for the count first, sizes the array by it and then has the points copied out. The lower
// limit of 0 keeps a negative count from turning into a huge unsigned size.
std::vector<Point2d> hullOf(ConvexHull& hull)
{
    std::vector<Point2d> out(std::size_t(std::max(hull.calculateConvexHull(), 0)));
    hull.getConvexHull(int(out.size()), out.data());
    return out;
}

::testing::AssertionResult samePoints(const std::vector<Point2d>& got, const std::vector<Point2d>& want)
{
    auto text = [](const std::vector<Point2d>& points) {
        std::string s;
        for (const Point2d& p : points)
            s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
        return s;
    };
    // Sizes are compared first so that the loop below can index both lists. The order counts as
    // well: the same corners from another start or in the other direction are a failure.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i].x - want[i].x) > 1e-9 || std::fabs(got[i].y - want[i].y) > 1e-9)
            return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
    return ::testing::AssertionSuccess();
}

// Andrew's monotone chain, counter-clockwise, collinear points left out, started at
// the point of least y (then least x).
std::vector<Point2d> monotoneChain(std::vector<Point2d> points)
{
    // The chain needs the points from left to right, with ties in x settled by y, since each pass
    // only looks back at the points it has just kept.
    std::sort(points.begin(), points.end(),
              [](const Point2d& a, const Point2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Positive for a left turn at a, zero for points on one line. From (0, 0) over (2, 0) to (2,
    // 2) it is 2 x 2 - 0 x 2 = 4.
    auto cross = [](const Point2d& o, const Point2d& a, const Point2d& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Neither pass adds more than one entry per point, so twice the count is enough room.
    std::vector<Point2d> hull(2 * points.size());
    std::size_t k = 0;
    // First pass, the lower side. A zero cross product also removes the middle point: for (0, 0),
    // (1, 0), (2, 0) the point (1, 0) goes, which matches the hull's rule for points on an edge.
    for (const Point2d& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // Second pass, back along the upper side. It starts at the last point but one, as the last is
    // already on the hull, and the limit t keeps the pops from reaching into the finished lower
    // side. The start index relies on a list that isn't empty; the caller here passes at least
    // three points.
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The second pass ends on the point where the first began, so the last entry is a repeat and
    // is cut off.
    hull.resize(k - 1);
    const auto first = std::min_element(hull.begin(), hull.end(), [](const Point2d& a, const Point2d& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    // Rotating keeps the counter-clockwise order and only moves the start, which lets the two
    // hulls be compared entry by entry.
    std::rotate(hull.begin(), first, hull.end());
    return hull;
}

TEST(ConvexHullTest, HullsOfSmallSets)
{
    struct Case {
        const char* name;
        std::vector<Point2d> points;
        std::vector<Point2d> hull;
    };
    // Expected hulls run counter-clockwise from the point of least y, then least x. Points on one
    // line shrink to their two ends, and a single point is its own hull.
    const Case cases[] = {
        {"square and its centre",
         {{2.0, 2.0}, {1.0, 1.0}, {0.0, 2.0}, {2.0, 0.0}, {0.0, 0.0}},
         {{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}}},
        {"three collinear points", {{1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}}, {{0.0, 0.0}, {2.0, 0.0}}},
        {"collinear on a diagonal", {{1.0, 1.0}, {3.0, 3.0}, {2.0, 2.0}, {0.0, 0.0}}, {{0.0, 0.0}, {3.0, 3.0}}},
        {"points on an edge are left out",
         {{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {2.0, 2.0}, {1.0, 2.0}, {0.0, 2.0}, {0.0, 1.0}},
         {{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}}},
        {"least y, then least x, starts", {{5.0, 1.0}, {3.0, 1.0}, {4.0, 3.0}}, {{3.0, 1.0}, {5.0, 1.0}, {4.0, 3.0}}},
        {"one point", {{7.0, -3.0}}, {{7.0, -3.0}}},
        {"duplicates kept by the constructor", {{1.0, 1.0}, {1.0, 1.0}, {3.0, 1.0}}, {{1.0, 1.0}, {3.0, 1.0}}},
        {"no points", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const while the hull is given a writable array, so each case works on a
        // copy.
        std::vector<Point2d> points = c.points;
        ConvexHull hull(int(points.size()), points.data());
        EXPECT_TRUE(samePoints(hullOf(hull), c.hull));
    }
}

TEST(ConvexHullTest, AppendingDropsNearDuplicatesAndLeavesAComputedHull)
{
    ConvexHull hull;
    Point2d first[] = {{0.0, 0.0}, {4.0, 0.0}, {0.0, 0.0 + 5e-11}, {4.0, 3.0}};
    hull.appendPoints(4, first);
    // The first point here lies 5e-11 from (4, 3) of the first batch, and the third point of that
    // batch lies 5e-11 from its first. Near duplicates are thus met both within one call and
    // across two.
    Point2d second[] = {{4.0 + 5e-11, 3.0}, {0.0, 3.0}, {0.0, 3.0}};
    hull.appendPoints(3, second);
    EXPECT_TRUE(samePoints(hullOf(hull), {{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}, {0.0, 3.0}}));

    // A second computation after more points answers the stored hull.
    Point2d outside[] = {{10.0, 10.0}, {-10.0, -10.0}};
    // Both points lie far outside the box, so a fresh computation would change the hull. All
    // points must therefore be appended before the first calculation.
    hull.appendPoints(2, outside);
    EXPECT_EQ(hull.calculateConvexHull(), 4);
    EXPECT_TRUE(samePoints(hullOf(hull), {{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}, {0.0, 3.0}}));

    // appendCoords adds the four corners of a parallelogram.
    ConvexHull box;
    // The corners are the point itself, the point plus either vector, and the point plus both: (1,
    // 1), (3, 1), (2, 2) and (4, 2).
    box.appendCoords(Point2d(1.0, 1.0), Vector2d(2.0, 0.0), Vector2d(1.0, 1.0));
    EXPECT_TRUE(samePoints(hullOf(box), {{1.0, 1.0}, {3.0, 1.0}, {4.0, 2.0}, {2.0, 2.0}}));

    // Hostile counts and null arrays add nothing.
    ConvexHull none(-3, first);
    none.appendPoints(-1, first);
    none.appendPoints(2, nullptr);
    EXPECT_EQ(none.calculateConvexHull(), 0);
    // The 9.0 marks the array, which must stay untouched when there is no hull to copy.
    Point2d out[1] = {{9.0, 9.0}};
    none.getConvexHull(1, out);
    EXPECT_EQ(out[0].x, 9.0);
}

TEST(ConvexHullTest, RandomSetsMatchAMonotoneChain)
{
    // A fixed seed repeats the same sets from run to run, so a reported round can be looked at
    // again.
    std::mt19937 random(61);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    for (int round = 0; round < 200; ++round) {
        std::vector<Point2d> points(std::size_t(3 + round % 60));
        for (Point2d& p : points)
            p = Point2d(coordinate(random), coordinate(random));
        // The hull gets its own copy, so the chain sees the original points even if the array
        // handed over is reordered.
        std::vector<Point2d> copy = points;
        ConvexHull hull(int(copy.size()), copy.data());
        ASSERT_TRUE(samePoints(hullOf(hull), monotoneChain(points))) << "round " << round;
    }
}

TEST(ConvexHullTest, EnclosingRectangles)
{
    struct Case {
        const char* name;
        std::vector<Point2d> points;
        Point2d corner;
        Vector2d u, v;
    };
    // The diamond has sides of length sqrt(2), so the turned rectangle covers 2 where one along
    // the axes would cover 4. A single point gives that point and two zero vectors.
    const Case cases[] = {
        {"a diamond turns the rectangle", {{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}}, {-1.0, 0.0},
         {1.0, -1.0}, {1.0, 1.0}},
        {"a 4 x 2 box keeps the axes", {{0.0, 0.0}, {4.0, 0.0}, {4.0, 2.0}, {0.0, 2.0}}, {0.0, 0.0}, {4.0, 0.0},
         {0.0, 2.0}},
        {"one point", {{3.0, 4.0}}, {3.0, 4.0}, {0.0, 0.0}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point2d> points = c.points;
        ConvexHull hull(int(points.size()), points.data());
        Point2d corner;
        Vector2d u, v;
        hull.getMinimumEnclosingRectangle(corner, u, v);
        EXPECT_NEAR(corner.x, c.corner.x, 1e-9);
        EXPECT_NEAR(corner.y, c.corner.y, 1e-9);
        EXPECT_NEAR(u.x, c.u.x, 1e-9);
        EXPECT_NEAR(u.y, c.u.y, 1e-9);
        EXPECT_NEAR(v.x, c.v.x, 1e-9);
        EXPECT_NEAR(v.y, c.v.y, 1e-9);
    }

    // Every point lies inside the rectangle found, on random sets.
    std::mt19937 random(127);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int round = 0; round < 50; ++round) {
        std::vector<Point2d> points(std::size_t(3 + round));
        for (Point2d& p : points)
            p = Point2d(coordinate(random), coordinate(random));
        std::vector<Point2d> copy = points;
        ConvexHull hull(int(copy.size()), copy.data());
        Point2d corner;
        Vector2d u, v;
        hull.getMinimumEnclosingRectangle(corner, u, v);
        const double uu = u.dotProduct(u), vv = v.dotProduct(v);
        // Both lengths must be positive before the divisions below mean anything.
        ASSERT_GT(uu, 0.0);
        ASSERT_GT(vv, 0.0);
        // The tolerance grows with the side lengths, so this bounds the cosine of the angle
        // between the sides, whatever the size of the rectangle.
        EXPECT_NEAR(u.dotProduct(v), 0.0, 1e-6 * std::sqrt(uu * vv));
        for (const Point2d& p : points) {
            // Dividing by the squared length gives the position along a side as a fraction, with 0
            // and 1 at its ends. In a 4 x 2 box at the origin the point (1, 2) gives 4 / 16 = 0.25
            // along u and 1 along v. This checks that the points are enclosed, not that the area
            // is least.
            const Vector2d w = p - corner;
            EXPECT_GE(w.dotProduct(u) / uu, -1e-9) << "round " << round;
            EXPECT_LE(w.dotProduct(u) / uu, 1 + 1e-9) << "round " << round;
            EXPECT_GE(w.dotProduct(v) / vv, -1e-9) << "round " << round;
            EXPECT_LE(w.dotProduct(v) / vv, 1 + 1e-9) << "round " << round;
        }
    }

    // Without points the outputs stay as they were.
    ConvexHull empty;
    Point2d corner(7.0, 7.0);
    Vector2d u(1.0, 2.0), v(3.0, 4.0);
    empty.getMinimumEnclosingRectangle(corner, u, v);
    EXPECT_EQ(corner.x, 7.0);
    EXPECT_EQ(u.y, 2.0);
    EXPECT_EQ(v.x, 3.0);
}

TEST(LineSegment2dTest, DistancesAndFeet)
{
    struct Case {
        const char* name;
        Point2d start, end, p;
        double distance;
        Point2d foot;
    };
    // Distances are measured to the endless line, not to the segment: in the vertical case the
    // foot (2, 7) lies past the end at y = 5.
    const Case cases[] = {
        {"horizontal", {0.0, 0.0}, {10.0, 0.0}, {3.0, 4.0}, 4.0, {3.0, 0.0}},
        {"vertical", {2.0, -1.0}, {2.0, 5.0}, {-1.0, 7.0}, 3.0, {2.0, 7.0}},
        {"sloped", {0.0, 0.0}, {1.0, 1.0}, {0.0, 2.0}, std::sqrt(2.0), {1.0, 1.0}},
        {"beyond the segment, on the line", {0.0, 1.0}, {1.0, 3.0}, {5.0, 1.0}, std::sqrt(20.0), {1.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineSegment2d line(c.start, c.end);
        EXPECT_NEAR(line.perpDist(c.p), c.distance, 1e-12);
        const Point2d foot = line.perpIntercept(c.p);
        EXPECT_NEAR(foot.x, c.foot.x, 1e-12);
        EXPECT_NEAR(foot.y, c.foot.y, 1e-12);
    }
    EXPECT_DOUBLE_EQ(LineSegment2d(Point2d(1.0, 1.0), Point2d(4.0, 5.0)).length(), 5.0);
    EXPECT_EQ(LineSegment2d().length(), 0.0);
}

TEST(LineSegment2dTest, Intersections)
{
    struct Case {
        const char* name;
        Point2d a0, a1, b0, b1;
        bool meets;
        Point2d at;
    };
    // Touching at an end counts as meeting, but overlapping on one line does not, since no single
    // point answers it. In the two "beyond" cases the lines cross at (2, 2), halfway along one
    // segment and at twice the length of the other, so both segments need their own range check.
    const Case cases[] = {
        {"crossing diagonals", {0.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}, {2.0, 0.0}, true, {1.0, 1.0}},
        {"touching at an end", {0.0, 0.0}, {2.0, 0.0}, {2.0, -1.0}, {2.0, 1.0}, true, {2.0, 0.0}},
        {"parallel", {0.0, 0.0}, {2.0, 2.0}, {0.0, 1.0}, {2.0, 3.0}, false, {}},
        {"on one line", {0.0, 0.0}, {2.0, 0.0}, {1.0, 0.0}, {3.0, 0.0}, false, {}},
        {"lines cross beyond the first", {0.0, 0.0}, {1.0, 1.0}, {0.0, 4.0}, {4.0, 0.0}, false, {}},
        {"lines cross beyond the second", {0.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}, {1.0, 3.0}, false, {}},
        {"lines cross behind the start", {0.0, 0.0}, {1.0, 0.0}, {-1.0, -1.0}, {-1.0, 1.0}, false, {}},
        {"an empty segment", {1.0, 1.0}, {1.0, 1.0}, {0.0, 2.0}, {2.0, 0.0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker shows that a failed query leaves the output point alone.
        Point2d out(-99.0, -99.0);
        EXPECT_EQ(LineSegment2d(c.a0, c.a1).intersectWith(LineSegment2d(c.b0, c.b1), out), c.meets);
        if (c.meets) {
            EXPECT_NEAR(out.x, c.at.x, 1e-12);
            EXPECT_NEAR(out.y, c.at.y, 1e-12);
        } else {
            EXPECT_EQ(out.x, -99.0);
            EXPECT_EQ(out.y, -99.0);
        }
    }
}

}  // namespace
