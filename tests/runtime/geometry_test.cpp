// Points, vectors and matrices: angles, rotations, tolerances and singular maps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/geometry.h"

using namespace Imgo;

namespace {
// Angles below are written as multiples of this, so a quarter turn is kPi / 2 and a full turn 2 *
// kPi.
constexpr double kPi = std::numbers::pi;
}

TEST(VectorTest, Angles)
{
    // One input vector with its expected angle in [0, 2*pi). Where upDown is set the y axis points
    // down, so the same numbers give the mirrored angle: (1,1) is pi/4 as a Vector2d but 7*pi/4 as
    // a VectorUL. A y of -1e-12 must count as zero, or the angle would land just below 2*pi
    // instead of at 0. The zero vector has a fixed answer too, pi/2.
    struct Case {
        double x, y;
        bool upDown;  // VectorUL
        double expected;
    } cases[] = {
        {0, -1, false, 3 * kPi / 2},
        {0, -1, true, kPi / 2},
        {0, 1, true, 3 * kPi / 2},
        {-1, 0, false, kPi},
        {1, -1e-12, false, 0},
        {0, 0, false, kPi / 2},
        {1, 1, false, kPi / 4},
        {1, 1, true, 7 * kPi / 4},
        {-1, -1, false, 5 * kPi / 4},
    };
    for (const Case& c : cases) {
        const double a = c.upDown ? VectorUL(c.x, c.y).angle() : Vector2d(c.x, c.y).angle();
        EXPECT_NEAR(a, c.expected, 1e-12) << c.x << "," << c.y << " UL=" << c.upDown;
        // The near check alone would let a tiny negative angle pass for an expected 0; these two
        // bounds pin the half-open range.
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST(VectorTest, RotationSnapsTinyComponentsToZero)
{
    Vector2d v(1, 0);
    v.rotate(kPi / 2);
    // In doubles cos(pi/2) is about 6e-17, not 0, so the exact comparison holds only if rotate()
    // snaps tiny components to zero.
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 1.0);

    // Image space turns the other way on paper: (1,0) turned by pi/2 points up.
    VectorUL u(1, 0);
    u.rotate(kPi / 2);
    EXPECT_EQ(u.x, 0.0);
    EXPECT_EQ(u.y, -1.0);

    Vector2d same(3, 4);
    same.rotate(0.0);
    EXPECT_EQ(same.x, 3.0);
    EXPECT_EQ(same.y, 4.0);
}

TEST(VectorTest, AngleBetween)
{
    // ccwAngleTo is directed and can reach almost a full turn, while angleTo gives the smaller of
    // the two ways round: 3*pi/2 one way is pi/2 the other.
    EXPECT_NEAR(Vector2d(1, 0).ccwAngleTo(Vector2d(0, -1)), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(Vector2d(1, 0).angleTo(Vector2d(0, -1)), kPi / 2, 1e-12);
    EXPECT_EQ(Vector2d(2, 2).angleTo(Vector2d(5, 5)), 0.0);
    // With the y axis pointing down, (0,-1) lies a quarter turn counter-clockwise from (1,0), not
    // three quarters.
    EXPECT_NEAR(VectorUL(1, 0).ccwAngleTo(Vector2d(0, -1)), kPi / 2, 1e-12);
}

TEST(VectorTest, Normalize)
{
    Vector2d a(3, 4);
    a.normalize();
    EXPECT_NEAR(a.x, 0.6, 1e-15);
    EXPECT_NEAR(a.y, 0.8, 1e-15);

    // 1e-12 / 5 is 2e-13, which must become exactly 0 and leave y exactly 1.
    Vector2d b(1e-12, 5);
    b.normalize();
    EXPECT_EQ(b.x, 0.0);
    EXPECT_EQ(b.y, 1.0);

    Vector2d z(0, 0);
    z.normalize();
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_EQ(Vector2d(0, 0).normal().x, 0.0);  // no division by the zero length

    EXPECT_EQ(Vector2d(0, -3).length(), 3.0);
    EXPECT_EQ(Vector2d(3, 4).length(), 5.0);
}

TEST(VectorTest, OrthoAndParallel)
{
    // The result lies on the axis of the larger component, keeps that component's sign and has the
    // full length of the vector. (-2,2) is a tie that goes to x, with length sqrt(8) = 2 *
    // sqrt(2).
    const Vector2d o = Vector2d(-2, 2).getOrthoVector();
    EXPECT_NEAR(o.x, -2 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(o.y, 0.0);
    const Vector2d p = Vector2d(1, -3).getOrthoVector();
    EXPECT_EQ(p.x, 0.0);
    EXPECT_NEAR(p.y, -std::sqrt(10.0), 1e-12);

    // Parallel needs only a zero cross product, 1*(-4) - 2*(-2) = 0, so opposite directions pass.
    // Codirectional also needs the same sense, which the negative dot product -10 rules out.
    EXPECT_TRUE(Vector2d(1, 2).isParallelTo(Vector2d(-2, -4)));
    EXPECT_FALSE(Vector2d(1, 2).isCodirectionalTo(Vector2d(-2, -4)));
    EXPECT_TRUE(Vector2d(1, 2).isCodirectionalTo(Vector2d(2, 4)));
    EXPECT_FALSE(Vector2d(1, 2).isParallelTo(Vector2d(2, 1)));

    // (x, y) becomes (-y, x).
    const Vector2d perp = VectorUL(1, 2).perpVector();
    EXPECT_EQ(perp.x, -2.0);
    EXPECT_EQ(perp.y, 1.0);
}

TEST(GeometryTest, StrictAndInclusiveTolerance)
{
    // The tolerance is 1e-10. A difference of exactly that size is unequal for operator== but
    // equal for isEqualTo.
    EXPECT_FALSE(Point2d(0.0, 0.0) == Point2d(1e-10, 0.0));
    EXPECT_TRUE(Point2d(0.0, 0.0) == Point2d(0.5e-10, 0.0));
    EXPECT_TRUE(Vector2d(0, 0).isEqualTo(Vector2d(1e-10, 0)));
    EXPECT_FALSE(Vector2d(0, 0) == Vector2d(1e-10, 0));
}

TEST(MatrixTest, MapsPoints)
{
    Point2d p(2.0, 1.0);
    // Relative to the centre (1,1) the point is (1,0); a quarter turn makes it (0,1), which is
    // (1,2) again in absolute terms.
    p.transformBy(Matrix2d::rotation(kPi / 2, Point2d(1.0, 1.0)));
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 2.0, 1e-12);

    Matrix2d projective;
    // This entry becomes the homogeneous divisor, so (4,6) maps to (4/2, 6/2).
    projective.m[8] = 2.0;
    Point2d q(4.0, 6.0);
    q.transformBy(projective);
    EXPECT_EQ(q.x, 2.0);
    EXPECT_EQ(q.y, 3.0);

    // Vectors ignore the translation.
    Vector2d v(1, 1);
    v.transformBy(Matrix2d::translation(Vector2d(10, 20)));
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 1.0);

    Point2d c(3.0, 5.0);
    // Mirroring in a point c maps p to 2c - p: 2 - 3 = -1 and 2 - 5 = -3.
    c.transformBy(Matrix2d::mirroring(Point2d(1.0, 1.0)));
    EXPECT_EQ(c.x, -1.0);
    EXPECT_EQ(c.y, -3.0);
}

TEST(MatrixTest, ProductsAndInverse)
{
    const Matrix2d a = Matrix2d::rotation(0.3, Point2d(2.0, -1.0));
    const Matrix2d b = Matrix2d::scaling(2.5, Point2d(1.0, 1.0));
    Matrix2d ab = a * b;
    Matrix2d inPlace(a);
    inPlace.setToProduct(inPlace, b);  // aliasing the output
    EXPECT_TRUE(ab == inPlace);
    Matrix2d pre(b);
    // preMultBy puts its argument on the left, so b becomes a * b and not b * a.
    pre.preMultBy(a);
    EXPECT_TRUE(pre == ab);

    bool ok = false;
    const Matrix2d identity = ab * ab.inverse(&ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(identity == Matrix2d());

    Point2d origin(0.0, 0.0);
    Vector2d xAxis, yAxis;
    Matrix2d cs;
    cs.setCoordSystem(Point2d(5.0, 6.0), Vector2d(1, 2), Vector2d(3, 4));
    cs.getCoordSystem(origin, xAxis, yAxis);
    EXPECT_EQ(origin.x, 5.0);
    EXPECT_EQ(xAxis.y, 2.0);
    EXPECT_EQ(yAxis.x, 3.0);

    // The point (2,1) is the source origin plus one x axis, so it must land on the target origin
    // plus one target x axis: (10,10) + (0,2).
    const Matrix2d align = Matrix2d::alignCoordSys(Point2d(1.0, 1.0), Vector2d(1, 0), Vector2d(0, 1),
                                                   Point2d(10.0, 10.0), Vector2d(0, 2), Vector2d(-2, 0));
    Point2d moved(2.0, 1.0);
    moved.transformBy(align);
    EXPECT_NEAR(moved.x, 10.0, 1e-12);
    EXPECT_NEAR(moved.y, 12.0, 1e-12);
}

TEST(MatrixTest, SingularMatricesGiveNoInfiniteEntries)
{
    Matrix2d zeroAxis;
    zeroAxis.m[0] = 0.0;  // x axis collapsed
    EXPECT_TRUE(zeroAxis.isSingular());
    EXPECT_FALSE(zeroAxis.isInvertible());
    // Starts as true so that a false afterwards proves inverse() wrote the flag.
    bool ok = true;
    const Matrix2d inv = zeroAxis.inverse(&ok);
    EXPECT_FALSE(ok);
    for (double v : inv.m)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(inv == Matrix2d());

    // No axis is zero here, yet the determinant is 1*4 - 2*2 = 0, so looking for collapsed axes
    // alone would not find this case.
    Matrix2d parallel;
    parallel.m[0] = 1;
    parallel.m[1] = 2;
    parallel.m[3] = 2;
    parallel.m[4] = 4;
    EXPECT_TRUE(parallel.isSingular());
    Matrix2d copy(parallel);
    copy.invert(&ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Matrix2d::scaling(3.0, Point2d(1.0, 1.0)).isSingular());
}

TEST(MatrixTest, Conformal)
{
    // The outputs start with values that differ from the expected ones, so a result left unwritten
    // fails the checks.
    double scale = 0, angle = 1;
    bool mirror = true;
    Vector2d axis(9, 9);
    EXPECT_TRUE(Matrix2d::scaling(2, Point2d(0.0, 0.0)).isConformal(scale, angle, mirror, axis));
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(angle, 0.0);
    EXPECT_FALSE(mirror);

    // Flipping y is a reflection in the x axis, hence the reported axis (1,0).
    Matrix2d xMirror;
    xMirror.m[4] = -1.0;
    EXPECT_TRUE(xMirror.isConformal(scale, angle, mirror, axis));
    EXPECT_TRUE(mirror);
    EXPECT_EQ(axis.x, 1.0);
    EXPECT_EQ(axis.y, 0.0);

    EXPECT_TRUE(Matrix2d::rotation(kPi / 6, Point2d(3.0, 3.0)).isConformal(scale, angle, mirror, axis));
    EXPECT_NEAR(angle, kPi / 6, 1e-12);
    EXPECT_FALSE(mirror);

    Matrix2d shear;
    // The two axes now have a dot product of 0.5, so right angles are not preserved.
    shear.m[1] = 0.5;
    EXPECT_FALSE(shear.isConformal(scale, angle, mirror, axis));
}
