// The clip shapes row by row: circle tables and circles, thick arcs and rings, polygons
// (open and closed, above row 0, self-crossing, random ones against a pixel-centre test)
// and stencils of 1-, 8- and 16-bit images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "filters/span_providers.h"
#include "image/color/gray_models.h"
#include "image/image.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace ImgoFilters;
using Imgo::Point2d;

namespace {

using Span = std::pair<int, int>;
using Rows = std::vector<std::vector<Span>>;

constexpr double kPi = 3.141592653589793;

// Every row of one iteration: for each row, the spans getNextSpan answered.
Rows spansOf(SpanProviderInterface& provider)
{
    // The loop reads row 0 before it asks nextRow, so the result has at least one entry: a
    // provider without rows gives one empty row, not an empty list. The limit of 100000 rows ends
    // the loop for a provider whose nextRow never answers false.
    Rows rows;
    provider.begin();
    do {
        std::vector<Span> row;
        // The count is treated as an upper limit. A circle reports one span on the rows above it
        // but delivers none there, and such a row has to come out empty.
        const int k = provider.numSpans();
        for (int i = 0; i < k; ++i) {
            int x = -99, n = -99;
            if (provider.getNextSpan(x, n))
                row.emplace_back(x, n);
        }
        rows.push_back(row);
    } while (provider.nextRow() && rows.size() < 100000);
    provider.end();
    return rows;
}

TEST(CircleSpanTableTest, MidpointHalfWidthsFromTheTopMirroredBelowTheCentre)
{
    struct Case {
        int radius;
        // A half width leaves out the centre pixel, so a row is 2 * w + 1 pixels wide. Radius 1
        // with {0, 1, 0} is a plus of 1, 3 and 1 pixels.
        std::vector<int> halfWidths;  // rows 0 to 2r
    } cases[] = {
        {0, {0}},
        {1, {0, 1, 0}},
        {2, {1, 2, 2, 2, 1}},
        {5, {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2}},
    };
    for (const Case& c : cases) {
        CircleSpanTable table(c.radius);
        ASSERT_TRUE(table.valid()) << c.radius;
        std::vector<int> got;
        // Row j counts from the top of the circle and the last one is 2 * radius. Rows j and 2 *
        // radius - j have equal half widths: for radius 5 rows 1 and 9 are both 3.
        for (int j = 0; j <= 2 * c.radius; ++j)
            got.push_back(table.halfWidth(j));
        EXPECT_EQ(got, c.halfWidths) << "radius " << c.radius;
        int x = 0, n = 0;
        // Columns are relative to the left edge of the circle's box. For radius 5 the top row has
        // half width 2, so the span is (3, 5), columns 3 to 7.
        table.span(0, x, n);
        EXPECT_EQ(x, c.radius - c.halfWidths[0]);
        EXPECT_EQ(n, 2 * c.halfWidths[0] + 1);
    }
    // Radius 0 is a valid circle of one pixel; the table becomes invalid only below it.
    EXPECT_FALSE(CircleSpanTable(-1).valid());
}

TEST(CircleSpanTableTest, LargeRadiiStayWithinTheirCircle)
{
    // Every edge pixel lies within half a pixel of the true circle, for radii where the
    // 32-bit differences would already have been near their limit in a narrower form.
    for (int r : {7, 100, 1000, 50000}) {
        CircleSpanTable table(r);
        for (int j = 0; j <= r; ++j) {
            // y is the distance of row j from the centre row; only the upper half is walked, as
            // the lower one mirrors it. In the radius 5 table, row 0 has y = 5 and w = 2, a
            // distance of sqrt(29) = 5.39, which is 0.39 off the circle and within the limit. The
            // 1e-9 allows for rounding in the square root.
            const double y = double(r - j);
            const double w = table.halfWidth(j);
            EXPECT_LE(std::fabs(std::sqrt(w * w + y * y) - r), 0.5 + 1e-9) << "radius " << r << " row " << j;
        }
    }
}

TEST(CircularClipTest, RadiusOneAtTenTen)
{
    CircularClip circle(Point2d(10.0, 10.0), 1.0);
    // Rows are counted from image row 0 and not from the top of the circle: the circle covers rows
    // 9 to 11, so there are 12 rows to step through.
    EXPECT_EQ(circle.numRows(), 12);
    EXPECT_EQ(circle.mode(), SpanProviderInterface::Intersect);
    EXPECT_EQ(circle.bounds(), Imgo::BoundingBox(9, 9, 11, 11));
    circle.begin();
    for (int row = 0; row < 12; ++row) {
        // numSpans answers 1 on the rows above the circle as well, so a caller has to go by the
        // result of getNextSpan to know whether a span is there.
        EXPECT_EQ(circle.numSpans(), 1) << row;
        int x = -1, n = -1;
        const bool got = circle.getNextSpan(x, n);
        if (row < 9) {
            EXPECT_FALSE(got) << "row " << row << " above the circle delivers no span";
        } else {
            const Span expected[] = {{10, 1}, {9, 3}, {10, 1}};
            ASSERT_TRUE(got) << row;
            EXPECT_EQ(Span(x, n), expected[row - 9]) << row;
            // Asking again does not advance.
            int x2 = -1, n2 = -1;
            EXPECT_TRUE(circle.getNextSpan(x2, n2));
            EXPECT_EQ(Span(x2, n2), Span(x, n));
        }
        // nextRow answers whether another row follows, so it is true 11 times and false after row
        // 11. From then on numSpans is 0, which the check after the loop relies on.
        EXPECT_EQ(circle.nextRow(), row + 1 < 12) << row;
    }
    EXPECT_EQ(circle.numSpans(), 0);
    circle.end();

    // A clone iterates the same shape from its own start.
    std::unique_ptr<SpanProviderInterface> clone(circle.clone());
    // The clone is taken after the original has run to its end, yet both give the full list of
    // rows: spansOf calls begin(), which rewinds each of them.
    EXPECT_EQ(spansOf(*clone), spansOf(circle));
}

TEST(CircularClipTest, CentresRoundHalfUpAndInvalidRadiiGiveNothing)
{
    // 3.5 rounds to 4, so the box is 3 to 5 and the rows are 0 to 5, six of them.
    CircularClip half(Point2d(3.5, 3.5), 1.0);
    EXPECT_EQ(half.bounds(), Imgo::BoundingBox(3, 3, 5, 5));
    EXPECT_EQ(half.numRows(), 6);
    // Halves go up, not away from zero: -2.5 becomes -2, giving columns -3 to -1, while 2.49
    // becomes 2, giving rows 1 to 3.
    CircularClip below(Point2d(-2.5, 2.49), 1.0);
    EXPECT_EQ(below.bounds(), Imgo::BoundingBox(-3, 1, -1, 3));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A radius of 0.4 rounds to 0, which is refused here although a span table of radius 0 is
    // valid. In the last two cases centre and radius fit an int by themselves but their sum,
    // 2147483700, is past 2147483647.
    struct Case {
        const char* name;
        Point2d centre;
        double radius;
    } invalid[] = {
        {"radius 0.4", {10.0, 10.0}, 0.4},
        {"radius 0", {10.0, 10.0}, 0.0},
        {"negative radius", {10.0, 10.0}, -5.0},
        {"radius 2147483647", {10.0, 10.0}, 2147483647.0},
        {"radius 1e300", {10.0, 10.0}, 1e300},
        {"NaN radius", {10.0, 10.0}, nan},
        {"NaN centre", {nan, 10.0}, 3.0},
        {"infinite centre", {10.0, inf}, 3.0},
        {"box past the int range", {2147483600.0, 0.0}, 100.0},
        {"rows past the int range", {0.0, 2147483600.0}, 100.0},
    };
    for (const Case& c : invalid) {
        CircularClip circle(c.centre, c.radius);
        EXPECT_EQ(circle.numRows(), 0) << c.name;
        EXPECT_TRUE(circle.bounds().isEmpty()) << c.name;
        // The full sequence of calls is made on the invalid circle: begin, numSpans, getNextSpan,
        // nextRow and end have to work without a span table behind them and report nothing.
        circle.begin();
        EXPECT_EQ(circle.numSpans(), 0) << c.name;
        int x = 0, n = 0;
        EXPECT_FALSE(circle.getNextSpan(x, n)) << c.name;
        EXPECT_FALSE(circle.nextRow()) << c.name;
        circle.end();
    }
}

// ---- WideArcClip ----

TEST(WideArcClipTest, FullRingHasTwoSpansThroughTheHoleEndingOnTheInnerCircle)
{
    const int cx = 30, cy = 25;
    // The vector's length is the inner radius and the width is added outside it: 10 and 5 give an
    // outer radius of 15. A sweep of 2 * pi makes the whole ring.
    WideArcClip ring(Point2d(cx, cy), Imgo::Vector2d(10.0, 0.0), 2 * kPi, 5.0);
    EXPECT_EQ(ring.bounds(), Imgo::BoundingBox(cx - 15, cy - 15, cx + 15, cy + 15));
    EXPECT_EQ(ring.numRows(), cy + 16);
    const Rows rows = spansOf(ring);
    ASSERT_EQ(rows.size(), size_t(cy + 16));
    CircleSpanTable outer(15), inner(10);
    for (int y = 0; y < cy + 16; ++y) {
        // rel is the row inside the outer circle, 0 at its top. The inner circle starts 15 - 10 =
        // 5 rows lower, so its own row is rel - 5 and it is crossed from rel 5 to 25; the other
        // rows of the ring are one unbroken span.
        const int rel = y - (cy - 15);
        std::vector<Span> expected;
        if (rel >= 0) {
            const int w = outer.halfWidth(rel);
            if (rel >= 5 && rel <= 25) {
                const int wi = inner.halfWidth(rel - 5);
                // Both spans include the edge pixel of the inner circle, hence the + 1. On the
                // centre row w = 15 and wi = 10, so the left span starts at column 15 and is 6
                // pixels long, ending on column 20.
                expected = {{cx - w, w - wi + 1}, {cx + wi, w - wi + 1}};
            } else {
                expected = {{cx - w, 2 * w + 1}};
            }
        }
        EXPECT_EQ(rows[size_t(y)], expected) << "row " << y;
    }
    // On the centre row the inner ends are the inner circle's edge pixels.
    EXPECT_EQ(rows[size_t(cy)], (std::vector<Span>{{cx - 15, 6}, {cx + 10, 6}}));

    // A centre past the half pixel rounds up for the spans as for the box and the rows.
    WideArcClip offCentre(Point2d(cx - 0.3, cy + 0.2), Imgo::Vector2d(10.0, 0.0), 2 * kPi, 5.0);
    EXPECT_EQ(offCentre.bounds(), ring.bounds());
    EXPECT_EQ(spansOf(offCentre), rows);
}

TEST(WideArcClipTest, AWidthThatRoundsToNothingStillGivesAOnePixelRing)
{
    // Each of these widths rounds to 0, the small negative one included; in the test of invalid
    // arcs a width of -4 gives an empty clip instead.
    for (double width : {0.0, 0.3, -0.4}) {
        // The sweep of 7.0 is more than 2 * pi, about 6.28, and gives the closed ring as well.
        WideArcClip ring(Point2d(20, 20), Imgo::Vector2d(0.0, -10.0), 7.0, width);
        const Rows rows = spansOf(ring);
        // Centre row 20 plus outer radius 10 makes row 30 the last one, so there are 31 rows from
        // row 0.
        ASSERT_EQ(rows.size(), 31u) << width;
        // Outer radius 10, inner radius 9: the centre row holds the two rims.
        EXPECT_EQ(rows[20], (std::vector<Span>{{10, 2}, {29, 2}})) << width;
        // The top row lies above the inner circle: one span of the outer one.
        EXPECT_EQ(rows[10].size(), 1u) << width;
    }
}

TEST(WideArcClipTest, InvalidArcsHaveNoSpans)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Imgo::Vector2d vector;
        double width;
    } cases[] = {
        {"inner radius rounding to 0", {0.3, 0.0}, 5.0},
        {"zero vector", {0.0, 0.0}, 5.0},
        {"outer inside inner", {10.0, 0.0}, -4.0},
        {"huge vector", {3e9, 0.0}, 1.0},
        {"huge width", {10.0, 0.0}, 3e9},
        {"NaN width", {10.0, 0.0}, nan},
    };
    for (const Case& c : cases) {
        WideArcClip arc(Point2d(50, 50), c.vector, 2 * kPi, c.width);
        EXPECT_TRUE(arc.bounds().isEmpty()) << c.name;
        // The number of rows of an invalid arc is left open; only the absence of spans and the
        // empty box are required.
        for (const auto& row : spansOf(arc))
            EXPECT_TRUE(row.empty()) << c.name;
    }
}

// Pixels of every span, with the counter-clockwise angle of each from the +x axis.
TEST(WideArcClipTest, SectorsKeepTheRingPixelsBetweenTheirBoundaries)
{
    const int cx = 40, cy = 40;
    struct Case {
        double startAngle;  // of the construction vector, counter-clockwise on the image
        double sweep;
    } cases[] = {{0.0, kPi / 2}, {0.0, kPi}, {kPi / 4, kPi / 2}, {kPi / 2, 3 * kPi / 2}, {5.0, 2.0}, {1.0, 0.5}};
    for (const Case& c : cases) {
        // Image rows grow downwards, so the sine is negated to turn counter-clockwise as seen on
        // the image: a start angle of pi / 2 gives the vector (0, -12), straight up. Its length 12
        // is the inner radius, and the width 6 makes the outer one 18.
        const Imgo::Vector2d v(12.0 * std::cos(c.startAngle), -12.0 * std::sin(c.startAngle));
        WideArcClip arc(Point2d(cx, cy), v, c.sweep, 6.0);
        const Rows rows = spansOf(arc);
        int inside = 0;
        int kept = 0;
        for (size_t y = 0; y < rows.size(); ++y) {
            for (const Span& s : rows[y]) {
                for (int x = s.first; x < s.first + s.second; ++x) {
                    ++kept;
                    // dy is flipped in the same way as the construction vector, so the angle from
                    // atan2 and c.startAngle are measured in the same direction.
                    const double dx = x - cx, dy = cy - double(y);
                    EXPECT_LE(std::hypot(dx, dy), 18.5) << x << "," << y;
                    EXPECT_GE(std::hypot(dx, dy), 11.0) << x << "," << y;
                    // a is the angle past the start boundary, brought into 0 to 2 * pi. For the
                    // sector starting at 5.0, which crosses the +x axis, a pixel at angle 0.5
                    // gives -4.5 and then 1.78, inside the sweep of 2.0.
                    double a = std::atan2(dy, dx) - c.startAngle;
                    while (a < 0)
                        a += 2 * kPi;
                    while (a >= 2 * kPi)
                        a -= 2 * kPi;
                    // Within the sweep, or a pixel's width from a boundary line.
                    const double r = std::hypot(dx, dy);
                    // An angle times the radius is an arc length in pixels. A pixel 0.05 before
                    // the start at r = 18 has a close to 2 * pi, and (2 * pi - a) * r = 0.9 puts
                    // it within the limit of 1.5; without that second term it would look almost a
                    // full turn away.
                    const bool near = std::min(a * r, (2 * kPi - a) * r) < 1.5 || std::fabs(a - c.sweep) * r < 1.5;
                    if (a <= c.sweep)
                        ++inside;
                    else
                        EXPECT_TRUE(near) << "start " << c.startAngle << " sweep " << c.sweep << ": pixel " << x << ","
                                          << y << " at " << a;
                }
            }
        }
        // The sector keeps most of its own area: 18 x 18 - 12 x 12 times half the sweep.
        const double area = (18.0 * 18.0 - 12.0 * 12.0) * c.sweep / 2;
        // For the quarter sector the area is 180 * 1.571 / 2 = 141, so from 85 to 223 pixels are
        // accepted.
        EXPECT_GT(kept, 0.6 * area) << "sweep " << c.sweep;
        // The constant 40 allows for boundary pixels, which weigh more in a narrow sector: with a
        // sweep of 0.5 the area is only 45 and the limit 98.5.
        EXPECT_LT(kept, 1.3 * area + 40) << "sweep " << c.sweep;
        EXPECT_GT(inside, 0);
    }
}

// ---- PolygonalClip ----

TEST(PolygonalClipTest, OpenAndClosedSquaresGiveTheSameSpansDownToTheBottomRow)
{
    const Point2d open[] = {{2, 1}, {8, 1}, {8, 6}, {2, 6}};
    // The repeated first vertex adds an edge of no length, which must not change the spans: both
    // lists describe the same square.
    const Point2d closed[] = {{2, 1}, {8, 1}, {8, 6}, {2, 6}, {2, 1}};
    PolygonalClip a(4, open, PolygonalClip::IntersectSpans);
    PolygonalClip b(5, closed, PolygonalClip::IntersectSpans);
    // The bottom row belongs to the polygon, so the lowest vertex on row 6 makes 7 rows counted
    // from row 0. Columns are inclusive too: 2 to 8 is the span (2, 7).
    EXPECT_EQ(a.numRows(), 7);
    EXPECT_EQ(a.bounds(), Imgo::BoundingBox(2, 1, 8, 6));
    const Rows rows = spansOf(a);
    EXPECT_EQ(rows, spansOf(b));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_TRUE(rows[0].empty());
    for (int y = 1; y <= 6; ++y)
        EXPECT_EQ(rows[size_t(y)], (std::vector<Span>{{2, 7}})) << "row " << y;
    // Iterating again, or a clone, gives the same rows.
    EXPECT_EQ(spansOf(a), rows);
    std::unique_ptr<SpanProviderInterface> clone(a.clone());
    EXPECT_EQ(spansOf(*clone), rows);

    EXPECT_EQ(a.mode(), SpanProviderInterface::Intersect);
    EXPECT_EQ(PolygonalClip(4, open, PolygonalClip::UniteSpans).mode(), SpanProviderInterface::Unite);
    // An operation value outside the two named ones falls back to Intersect.
    EXPECT_EQ(PolygonalClip(4, open, PolygonalClip::Operation(7)).mode(), SpanProviderInterface::Intersect);
}

TEST(PolygonalClipTest, FlatEmptyOrBrokenPolygonsAreInvalid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The clip works on rounded vertices: 2.2, 1.8 and 2.4 all become row 2, so nothing is left
    // between top and bottom. In the next list 3.0, 3.2 and 2.9 become column 3 in the same way.
    const Point2d flat[] = {{0.0, 2.2}, {5.0, 1.8}, {9.0, 2.4}};
    const Point2d thin[] = {{3.0, 0.0}, {3.2, 9.0}, {2.9, 4.0}};
    const Point2d above[] = {{0, -9}, {9, -9}, {9, -1}, {0, -1}};
    const Point2d broken[] = {{0.0, 0.0}, {nan, 5.0}, {9.0, 9.0}};
    struct Case {
        const char* name;
        int count;
        const Point2d* points;
    } cases[] = {
        {"all on one row", 3, flat}, {"all in one column", 3, thin}, {"wholly above row 0", 4, above},
        {"NaN vertex", 3, broken},   {"no points", 0, flat},        {"one point", 1, flat},
        {"null points", 4, nullptr},
    };
    for (const Case& c : cases) {
        PolygonalClip polygon(c.count, c.points, PolygonalClip::IntersectSpans);
        EXPECT_TRUE(polygon.bounds().isEmpty()) << c.name;
        for (const auto& row : spansOf(polygon))
            EXPECT_TRUE(row.empty()) << c.name;
        // Cloning has to work for an invalid polygon too, including the one built from a null
        // pointer, and the clone stays invalid.
        std::unique_ptr<SpanProviderInterface> clone(polygon.clone());
        EXPECT_TRUE(clone->bounds().isEmpty()) << c.name;
    }
    PolygonalClip flatOne(3, flat, PolygonalClip::IntersectSpans);
    // The empty box still tells where the points were: it starts at their smallest rounded column
    // 0 and row 2, with right and bottom one less than left and top.
    EXPECT_EQ(flatOne.bounds(), Imgo::BoundingBox(0, 2, -1, 1));
}

TEST(PolygonalClipTest, EdgesAboveRowZeroAreSteppedDownToIt)
{
    // A diamond centred on row 0: row 0 is its widest row and rows below match the same
    // diamond moved down, row for row.
    const Point2d high[] = {{10, -10}, {20, 0}, {10, 10}, {0, 0}};
    // These are the same vertices moved down by 100 rows, so row 100 + y here has to equal row y
    // of the other diamond.
    const Point2d low[] = {{10, 90}, {20, 100}, {10, 110}, {0, 100}};
    PolygonalClip a(4, high, PolygonalClip::IntersectSpans);
    PolygonalClip b(4, low, PolygonalClip::IntersectSpans);
    const Rows top = spansOf(a);
    const Rows bottom = spansOf(b);
    // The 10 rows above the image are not counted: only rows 0 to 10 are left of a diamond that is
    // 21 rows high.
    ASSERT_EQ(top.size(), 11u);
    ASSERT_EQ(bottom.size(), 111u);
    for (int y = 0; y <= 10; ++y)
        EXPECT_EQ(top[size_t(y)], bottom[size_t(100 + y)]) << "row " << y;
    // Edges ending on row 0 do not cover it: the row belongs to the lower edges.
    EXPECT_EQ(top[0], (std::vector<Span>{{1, 19}}));

    // An edge from far above costs no more than one from close by.
    const Point2d tall[] = {{0.0, -2000000000.0}, {40.0, 30.0}, {-40.0, 30.0}};
    // The left and right edges start two billion rows above the image. Walking them row by row
    // would take that many steps before row 0, so the position there has to be computed directly.
    PolygonalClip t(3, tall, PolygonalClip::IntersectSpans);
    const Rows rows = spansOf(t);
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0].size(), 1u);
    // Columns left of 0 are kept: the bottom row runs from -40 to 40, which is 81 pixels. A clip
    // stops at row 0 but does not cut its spans to an image's width.
    EXPECT_EQ(rows[30], (std::vector<Span>{{-40, 81}}));
}

// The even-odd rule at a point, over the closed list of integer vertices.
bool insideEvenOdd(const std::vector<Imgo::Offset>& v, double px, double py)
{
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the edge from the last point back to the
    // first is included without repeating a point in the list.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const double xi = v[i].x, yi = v[i].y, xj = v[j].x, yj = v[j].y;
        // The two comparisons differ only for an edge that crosses the row, with a vertex exactly
        // on the row counted as above it. A vertex shared by two edges is thus not counted twice
        // by mistake, and a horizontal edge is skipped before yj - yi = 0 could be divided by.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

double distanceToEdges(const std::vector<Imgo::Offset>& v, double px, double py)
{
    double best = 1e300;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const double ax = v[j].x, ay = v[j].y, bx = v[i].x, by = v[i].y;
        const double lx = bx - ax, ly = by - ay;
        const double len2 = lx * lx + ly * ly;
        // t is the place of the nearest point along the edge, 0 at a and 1 at b. Two equal
        // neighbouring vertices give len2 = 0; t = 0 then measures the distance to that point and
        // avoids the division.
        double t = len2 > 0 ? ((px - ax) * lx + (py - ay) * ly) / len2 : 0;
        // Without the clamp the distance would be to the endless line through the edge, and a
        // pixel far beyond its ends could count as near.
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(px - ax - t * lx, py - ay - t * ly));
    }
    return best;
}

std::vector<std::vector<char>> maskOf(const Rows& rows, int width, int xOrigin)
{
    // Index 0 stands for column xOrigin: with an origin of -25, column -20 is index 5. Spans must
    // lie between xOrigin and xOrigin + width - 1, as the index is not checked.
    std::vector<std::vector<char>> mask(rows.size(), std::vector<char>(size_t(width), 0));
    for (size_t y = 0; y < rows.size(); ++y)
        for (const Span& s : rows[y])
            for (int x = s.first; x < s.first + s.second; ++x)
                mask[y][size_t(x - xOrigin)] ^= 1;  // overlapping spans would show as holes
    return mask;
}

TEST(PolygonalClipTest, BowTieFillsByTheEvenOddRule)
{
    // The two slanted edges cross at (10, 10) and the other two are the vertical sides at columns
    // 0 and 20, so the filled parts are a left and a right triangle that meet in the middle.
    const Point2d bowTie[] = {{0, 0}, {20, 20}, {20, 0}, {0, 20}};
    PolygonalClip polygon(4, bowTie, PolygonalClip::IntersectSpans);
    const Rows rows = spansOf(polygon);
    ASSERT_EQ(rows.size(), 21u);
    // Near the top two triangles, the crossing row one, near the bottom two again.
    EXPECT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows[18].size(), 2u);
    // On the crossing row the triangles touch, so either one merged span or two are accepted.
    EXPECT_LE(rows[10].size(), 2u);
    for (int y : {2, 5, 15, 18}) {
        ASSERT_EQ(rows[size_t(y)].size(), 2u) << y;
        // The left triangle grows from column 0, the right one reaches column 20.
        EXPECT_EQ(rows[size_t(y)][0].first, 0) << y;
        EXPECT_EQ(rows[size_t(y)][1].first + rows[size_t(y)][1].second - 1, 20) << y;
        // The middle between the triangles is outside.
        EXPECT_LT(rows[size_t(y)][0].first + rows[size_t(y)][0].second - 1, 10) << y;
        EXPECT_GT(rows[size_t(y)][1].first, 10) << y;
    }
}

TEST(PolygonalClipTest, RandomPolygonsDifferFromThePixelCentreTestOnlyNextToAnEdge)
{
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard, so a trial number
    // in a failure message names the same polygon on the next run.
    std::mt19937 random(51);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 3 + int(random() % 10);
        std::vector<Point2d> points;
        std::vector<Imgo::Offset> rounded;
        for (int i = 0; i < count; ++i) {
            // x runs from -20.0 to 79.9 and y from -15.0 to 64.9, so many polygons start above row
            // 0 or left of column 0.
            const double x = -20.0 + double(random() % 1000) / 10.0;
            const double y = -15.0 + double(random() % 800) / 10.0;
            points.emplace_back(x, y);
            // The reference test uses vertices rounded half up like those of the clip; with the
            // raw coordinates, differences from rounding would be mistaken for errors in the
            // spans.
            rounded.emplace_back(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
        }
        PolygonalClip polygon(count, points.data(), PolygonalClip::IntersectSpans);
        // Points that round onto one row or column, or that all lie above row 0, give an invalid
        // clip with nothing to compare.
        if (polygon.bounds().isEmpty())
            continue;
        const Rows rows = spansOf(polygon);
        // Rounded columns lie between -20 and 80, and the mask covers -25 to 114, so there are
        // also outside pixels to test on both sides.
        const int x0 = -25, width = 140;
        for (size_t y = 0; y < rows.size(); ++y) {
            int last = INT32_MIN;
            for (const Span& s : rows[y]) {
                // A span has to start after the last column of the one before it, so spans are in
                // order and do not overlap. The starting value INT32_MIN lets the first span of a
                // row begin at a negative column.
                EXPECT_GT(s.first, last) << "trial " << trial << ": spans out of order on row " << y;
                EXPECT_GE(s.second, 1);
                last = s.first + s.second - 1;
            }
        }
        const auto mask = maskOf(rows, width, x0);
        int disagreements = 0;
        for (size_t y = 0; y < rows.size(); ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                const bool ours = mask[y][size_t(x - x0)] != 0;
                if (ours == insideEvenOdd(rounded, x, double(y)))
                    continue;
                ++disagreements;
                // The two rules may differ on pixels that an edge passes through or by, so a
                // difference counts as an error only when it is more than 1.5 pixels from the
                // nearest edge.
                EXPECT_LE(distanceToEdges(rounded, x, double(y)), 1.5)
                    << "trial " << trial << ": pixel " << x << "," << y << (ours ? " filled" : " left out");
            }
        }
        EXPECT_LT(disagreements, 2000) << trial;
    }
}

// ---- StencilClip ----

class StencilClipTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;

    // An image whose rows are the given bytes (missing bytes 0).
    static Imgo::Image imageOf(const Imgo::DataModel& model, int width, std::vector<std::vector<unsigned char>> rows)
    {
        const int height = int(rows.size());
        return Imgo::Image(new ImgoTest::GeneratedRows(model, Imgo::Size(width, height),
                                                       [rows](int y, unsigned char* bytes, int n) {
                                                           // Rows may be given shorter than the image needs:
                                                           // the rest stays 0, and the copy length is the
                                                           // smaller of both sizes, so neither buffer is
                                                           // overrun.
                                                           std::memset(bytes, 0, size_t(n));
                                                           std::memcpy(bytes, rows[size_t(y)].data(),
                                                                       std::min(size_t(n), rows[size_t(y)].size()));
                                                       }),
                           Imgo::DataModel::TileAuto);
    }
};

Imgo::ImagePixel pixelOf(Imgo::DataModelAttributes::PixelType type, std::initializer_list<unsigned char> bytes)
{
    Imgo::ImagePixel p(type);
    p.setToZero();
    // Bytes fill the value from its first byte on, in memory order, so the 16-bit pixel {0x34,
    // 0x12} matches a row that holds 0x34 and then 0x12. The list must not be longer than the
    // pixel's value.
    int i = 0;
    for (unsigned char b : bytes)
        p.value[i++] = b;
    return p;
}

TEST_F(StencilClipTest, RunsThatDifferFromTheStencilValue)
{
    // The cases hold pointers to these three models, so the models have to be declared before the
    // table and outlive the loop over it.
    const Imgo::RgbGrayModel gray;
    const Imgo::BitonalModel bitonal;
    const Imgo::DataModel gray16(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits16, 16);
    using DMA = Imgo::DataModelAttributes;
    struct Case {
        const char* name;
        const Imgo::DataModel* model;
        int width;
        std::vector<std::vector<unsigned char>> rows;
        Imgo::ImagePixel stencil;
        // In the 1-bit rows 0xB1 0xF0, the 1 bits are columns 0, 2 to 3 and 7 to 11; the last run
        // crosses a byte boundary. The width is 12, so the four 0 bits that end the second byte
        // are no run for value 1. In the 16-bit row the last word differs from the stencil in its
        // second byte only and still counts as different.
        Rows expected;
    } cases[] = {
        {"8-bit, value 0", &gray, 6, {{0, 0, 5, 5, 0, 7}, {0, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 9}},
         pixelOf(DMA::PixelGray8, {0}), {{{2, 2}, {5, 1}}, {}, {{0, 1}, {5, 1}}}},
        {"8-bit, value 5", &gray, 6, {{0, 0, 5, 5, 0, 7}}, pixelOf(DMA::PixelGray8, {5}), {{{0, 2}, {4, 2}}}},
        // 1011 0001 1111 0000 ...: value 1 clips to the 0 bits.
        {"1-bit, value 1", &bitonal, 12, {{0xB1, 0xF0}}, pixelOf(DMA::PixelBitonal, {1}), {{{1, 1}, {4, 3}}}},
        {"1-bit, value 0", &bitonal, 12, {{0xB1, 0xF0}}, pixelOf(DMA::PixelBitonal, {0}),
         {{{0, 1}, {2, 2}, {7, 5}}}},
        {"16-bit words", &gray16, 4, {{0x34, 0x12, 0x00, 0x00, 0x34, 0x12, 0x34, 0x13}},
         pixelOf(DMA::PixelGeneric16, {0x34, 0x12}), {{{1, 1}, {3, 1}}}},
    };
    for (Case& c : cases) {
        // The clip is given the address of this image, so the image is declared first and is
        // destroyed after the clip and its clone.
        Imgo::Image image = imageOf(*c.model, c.width, c.rows);
        InternalFilters::StencilClip stencil(&image, c.stencil);
        EXPECT_EQ(stencil.numRows(), int(c.rows.size())) << c.name;
        EXPECT_EQ(stencil.bounds(), Imgo::BoundingBox(0, 0, c.width - 1, int(c.rows.size()) - 1)) << c.name;
        EXPECT_EQ(stencil.mode(), SpanProviderInterface::Intersect);
        stencil.begin();
        for (size_t y = 0; y < c.rows.size(); ++y) {
            // Unlike a circle above its first row, the stencil reports the exact number of spans,
            // 0 for a row that holds the stencil value throughout.
            EXPECT_EQ(stencil.numSpans(), int(c.expected[y].size())) << c.name << " row " << y;
            std::vector<Span> got;
            int x = 0, n = 0;
            // The spans are read until the answer is false, so one span more than numSpans
            // announced would also be noticed.
            while (stencil.getNextSpan(x, n))
                got.emplace_back(x, n);
            EXPECT_EQ(got, c.expected[y]) << c.name << " row " << y;
            EXPECT_EQ(stencil.nextRow(), y + 1 < c.rows.size()) << c.name;
        }
        stencil.end();
        // A restart and a clone read the image again from row 0.
        std::unique_ptr<SpanProviderInterface> clone(stencil.clone());
        EXPECT_EQ(spansOf(*clone), spansOf(stencil)) << c.name;
    }
}

TEST_F(StencilClipTest, EmptyImagesAndWidePixelsGiveNoSpans)
{
    Imgo::Image empty;
    // An image without pixels and a null image pointer both give a clip of 0 rows; for the empty
    // image the calls from begin() to end() are made as well.
    InternalFilters::StencilClip none(&empty, Imgo::ImagePixel());
    EXPECT_EQ(none.numRows(), 0);
    none.begin();
    int x = 0, n = 0;
    EXPECT_FALSE(none.getNextSpan(x, n));
    EXPECT_FALSE(none.nextRow());
    none.end();
    InternalFilters::StencilClip null(nullptr, Imgo::ImagePixel());
    EXPECT_EQ(null.numRows(), 0);

    const Imgo::DataModel wide(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits64, 64);
    // The second row is shorter than the first and is filled up with zeros; both rows hold some
    // nonzero bytes.
    Imgo::Image image = imageOf(wide, 3, {{1, 2, 3}, {4}});
    InternalFilters::StencilClip stencil(&image, Imgo::ImagePixel());
    // A pixel of 64 bits gives no spans, but the rows are still counted and stepped through:
    // numRows follows the image height, 2.
    EXPECT_EQ(stencil.numRows(), 2);
    for (const auto& row : spansOf(stencil))
        EXPECT_TRUE(row.empty());
}

}  // namespace
