// Inclusive integer boxes: set operations and polygon clipping.
#include <gtest/gtest.h>

#include "runtime/bounding_box.h"

using namespace Imgo;

TEST(BoundingBoxTest, IntersectionIsInclusive)
{
    const BoundingBox a(0, 0, 9, 9);
    BoundingBox out(1, 2, 3, 4);
    EXPECT_TRUE(a.intersects(BoundingBox(9, 9, 20, 20)));
    EXPECT_TRUE(a.getIntersection(BoundingBox(9, 9, 20, 20), out));
    EXPECT_EQ(out, BoundingBox(9, 9, 9, 9));

    out = BoundingBox(1, 2, 3, 4);
    EXPECT_FALSE(a.intersects(BoundingBox(10, 10, 20, 20)));
    EXPECT_FALSE(a.getIntersection(BoundingBox(10, 10, 20, 20), out));
    EXPECT_EQ(out, BoundingBox(1, 2, 3, 4));  // untouched

    a.getUnion(BoundingBox(20, 5, 30, 30), out);
    EXPECT_EQ(out, BoundingBox(0, 0, 30, 30));
    a.getUnion(BoundingBox(2, 2, 3, 3), out);
    EXPECT_EQ(out, a);
}

TEST(BoundingBoxTest, PointsAndExpansion)
{
    const BoundingBox a(0, 0, 9, 9);
    const Offset clipped = a.clipToBounds(Offset(-5, 50));
    EXPECT_EQ(clipped, Offset(0, 9));

    const Offset three[] = {{4, 7}, {1, 9}, {6, 2}};
    BoundingBox b;
    b.set(3, three);
    EXPECT_EQ(b, BoundingBox(1, 2, 6, 9));
    b.set(1, three);
    EXPECT_EQ(b, BoundingBox(4, 7, 4, 7));

    const Offset two[] = {{12, 3}, {-1, 4}};
    BoundingBox c(0, 0, 9, 9);
    c.expandToInclude(2, two);
    EXPECT_EQ(c, BoundingBox(-1, 0, 12, 9));

    // Expanding the empty box gives the box of the points.
    BoundingBox empty;
    EXPECT_TRUE(empty.isEmpty());
    empty.expandToInclude(Offset(5, 6));
    EXPECT_EQ(empty, BoundingBox(5, 6, 5, 6));
    empty.expandToInclude(2, two);
    EXPECT_EQ(empty, BoundingBox(-1, 3, 12, 6));
}

TEST(BoundingBoxTest, PolygonClipping)
{
    const BoundingBox box(0, 0, 9, 9);
    struct Case {
        std::vector<Point2d> polygon;
        bool expected;
        BoundingBox result;
    } cases[] = {
        {{{-5.0, -5.0}, {5.0, -5.0}, {5.0, 5.0}, {-5.0, 5.0}}, true, {0, 0, 5, 5}},
        {{{-5.0, -5.0}, {5.0, -5.0}, {5.0, 5.0}, {-5.0, 5.0}, {-5.0, -5.0}}, true, {0, 0, 5, 5}},  // closed
        {{{20.0, 20.0}, {30.0, 20.0}, {30.0, 30.0}}, false, {}},
        {{{2.0, 2.0}, {4.0, 2.0}, {4.0, 4.5}, {2.0, 4.5}}, true, {2, 2, 4, 5}},  // inside: max rounded
        {{{-100.0, -100.0}, {100.0, -100.0}, {100.0, 100.0}, {-100.0, 100.0}}, true, {0, 0, 9, 9}},
        {{{4.5, -10.0}, {20.0, 4.5}, {4.5, 20.0}, {-10.0, 4.5}}, true, {0, 0, 9, 9}},  // diamond over the box
    };
    for (const Case& c : cases) {
        BoundingBox out(7, 7, 7, 7);
        EXPECT_EQ(box.getIntersection(int(c.polygon.size()), c.polygon.data(), out), c.expected);
        if (c.expected)
            EXPECT_EQ(out, c.result) << out.minX << "," << out.minY << "-" << out.maxX << "," << out.maxY;
        else
            EXPECT_EQ(out, BoundingBox(7, 7, 7, 7));
    }
}
