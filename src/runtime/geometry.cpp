// Points, vectors and matrices of the plane; all comparisons use a 1e-10 tolerance.
#include "runtime/geometry.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace Imgo {

namespace {

// Moves points and vectors through matrices, measures angles between vectors, and builds,
// multiplies and inverts the matrices. A point counts as the column (x, y, 1), so in a product a *
// b the right factor acts first. The setTo methods overwrite the matrix they are called on, and
// their static counterparts do the same to a fresh one. VectorUL replaces the angle and rotation
// methods with forms that flip y, and inherited methods reach these through virtual calls.
constexpr double kTol = kGeometryTolerance;
constexpr double kPi = std::numbers::pi;

// Removes the rounding dust that sine and cosine leave, such as 6e-17 for the cosine of a quarter
// turn.
double snapToZero(double v) { return std::fabs(v) < kTol ? 0.0 : v; }

}  // namespace

// ---- Point2d ----

const Point2d& Point2d::set(int px, int py)
{
    x = px;
    y = py;
    return *this;
}

const Point2d& Point2d::set(double px, double py)
{
    x = px;
    y = py;
    return *this;
}

bool Point2d::operator==(const Point2d& q) const
{
    // Equality within a tolerance is not transitive: 0 equals 6e-11 and 6e-11 equals 1.2e-10, but
    // 0 does not equal 1.2e-10. Do not use it as a key for sorting or hashing.
    return std::fabs(x - q.x) < kTol && std::fabs(y - q.y) < kTol;
}

Vector2d Point2d::operator-(const Point2d& q) const { return Vector2d(x - q.x, y - q.y); }

Point2d Point2d::operator+(const Vector2d& v) const { return Point2d(x + v.x, y + v.y); }

Point2d& Point2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

double Point2d::distance(const Point2d& q) const { return std::hypot(x - q.x, y - q.y); }

Point2d& Point2d::transformBy(const Matrix2d& mat)
{
    const double* m = mat.m;
    // Both results are formed before x or y is stored, because each needs the two old coordinates.
    double nx = m[0] * x + m[1] * y + m[2];
    double ny = m[3] * x + m[4] * y + m[5];
    if (!mat.isAffine()) {
        const double w = m[6] * x + m[7] * y + m[8];
        nx /= w;
        ny /= w;
    }
    x = nx;
    y = ny;
    return *this;
}

// ---- Vector2d ----

Vector2d::~Vector2d() = default;

const Vector2d& Vector2d::set(double vx, double vy)
{
    x = vx;
    y = vy;
    return *this;
}

const Vector2d& Vector2d::set(const Vector2d& v)
{
    x = v.x;
    y = v.y;
    return *this;
}

Vector2d& Vector2d::transformBy(const Matrix2d& mat)
{
    const double* m = mat.m;
    // The translation entries m[2] and m[5] are left out: a vector is a difference of points, and
    // a shift cancels in it.
    double nx = m[0] * x + m[1] * y;
    double ny = m[3] * x + m[4] * y;
    if (!mat.isAffine()) {
        const double w = m[6] * x + m[7] * y + m[8];
        nx /= w;
        ny /= w;
    }
    x = nx;
    y = ny;
    return *this;
}

const Vector2d& Vector2d::rotate(double angle)
{
    if (angle == 0.0)
        return *this;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double nx = x * c - y * s;
    const double ny = x * s + y * c;
    // With the snap, (1, 0) turned by a quarter gives exactly (0, 1). The threshold is absolute,
    // so it does not scale with the vector's length.
    x = snapToZero(nx);
    y = snapToZero(ny);
    return *this;
}

double Vector2d::length() const
{
    // A vector along an axis returns its component unrounded, without squaring and taking the
    // root.
    if (x != 0.0 && y != 0.0)
        return std::sqrt(x * x + y * y);
    return x != 0.0 ? std::fabs(x) : std::fabs(y);
}

double Vector2d::angle() const
{
    // Near-vertical vectors are settled first, which keeps y / x away from a zero divisor. The
    // zero vector also lands here and gives a quarter turn.
    if (std::fabs(x) <= kTol)
        return y >= 0.0 ? kPi / 2 : 3 * kPi / 2;
    double a = std::atan(y / x);
    // Must come before the wrap below: a tiny negative angle would otherwise turn into almost a
    // full turn instead of 0.
    if (std::fabs(a) <= kTol)
        a = 0.0;
    // atan covers just the right half plane, so the left half is moved by half a turn: (-1, -1)
    // gives pi/4 + pi = 5pi/4. (1, -1) gives -pi/4, which the next step wraps to 7pi/4.
    if (x < 0.0)
        a += kPi;
    if (a < 0.0)
        a += 2 * kPi;
    return a;
}

// Unsigned angle from 0 to pi, taken from cross and dot product, so neither vector needs unit
// length. Swapping the two vectors gives the same result.
double Vector2d::angleTo(const Vector2d& v) const
{
    if (isCodirectionalTo(v))
        return 0.0;
    return std::fabs(std::atan2(v.y * x - v.x * y, dotProduct(v)));
}

// Turns a copy of v back by this vector's own angle and reads what remains, from 0 up to a full
// turn. From (0, 1) to (1, 0) the copy becomes (0, -1), so the answer is 3pi/2.
double Vector2d::ccwAngleTo(const Vector2d& v) const
{
    Vector2d c(v);
    c.rotate(-angle());
    return c.angle();
}

const Vector2d& Vector2d::normalize()
{
    const double len = length();
    if (len <= kTol)
        return *this;
    x /= len;
    y /= len;
    // A component that is nearly zero is cleared and the other set to exactly 1 or -1, so axis
    // directions compare without rounding error.
    if (std::fabs(x) <= kTol) {
        x = 0.0;
        if (std::fabs(y) > kTol)
            y = y > 0.0 ? 1.0 : -1.0;
    }
    if (std::fabs(y) <= kTol) {
        y = 0.0;
        if (std::fabs(x) > kTol)
            x = x > 0.0 ? 1.0 : -1.0;
    }
    return *this;
}

Vector2d Vector2d::normal() const
{
    // Without the length guard of normalize(); a zero vector gives (0, 0) here
    // instead of dividing by its zero length.
    const double len = length();
    Vector2d r(x, y);
    if (len == 0.0)
        return Vector2d(0.0, 0.0);
    // A vector such as (1e-12, 0), which normalize() leaves as it is, becomes (1, 0) here.
    r.x /= len;
    r.y /= len;
    if (std::fabs(r.x) <= kTol) {
        r.x = 0.0;
        if (std::fabs(r.y) > kTol)
            r.y = r.y > 0.0 ? 1.0 : -1.0;
    }
    if (std::fabs(r.y) <= kTol) {
        r.y = 0.0;
        if (std::fabs(r.x) > kTol)
            r.x = r.x > 0.0 ? 1.0 : -1.0;
    }
    return r;
}

const Vector2d& Vector2d::negate()
{
    x = -x;
    y = -y;
    return *this;
}

Vector2d Vector2d::perpVector() const { return Vector2d(-y, x); }

double Vector2d::dotProduct(const Vector2d& v) const { return x * v.x + y * v.y; }

// Compares the two directions after normalize() on copies. A zero vector matches another zero
// vector but no unit direction.
bool Vector2d::isCodirectionalTo(const Vector2d& v) const
{
    Vector2d a(x, y);
    Vector2d b(v.x, v.y);
    a.normalize();
    b.normalize();
    return Vector2d(a.x - b.x, a.y - b.y).length() <= kTol;
}

bool Vector2d::isParallelTo(const Vector2d& v) const
{
    const Vector2d a = Vector2d(x, y).normal();
    Vector2d b = Vector2d(v.x, v.y).normal();
    // Opposite directions count as parallel: for (1, 0) and (-2, 0) the second becomes (-1, 0),
    // the dot product is negative, and the flip makes them equal.
    if (a.dotProduct(b) < 0.0)
        b.negate();
    return Vector2d(a.x - b.x, a.y - b.y).length() <= kTol;
}

bool Vector2d::isEqualTo(const Vector2d& v) const
{
    return std::fabs(x - v.x) <= kTol && std::fabs(y - v.y) <= kTol;
}

// Turns the vector onto its dominant axis and keeps its length: (3, -4) gives (0, -5). On a tie
// the x axis wins.
Vector2d Vector2d::getOrthoVector() const
{
    const double len = length();
    if (len == 0.0)
        return Vector2d(0.0, 0.0);
    if (std::fabs(x) >= std::fabs(y))
        return Vector2d(x < 0.0 ? -len : len, 0.0);
    return Vector2d(0.0, y < 0.0 ? -len : len);
}

Point2d Vector2d::operator-(const Point2d& p) const { return Point2d(x - p.x, y - p.y); }
Vector2d Vector2d::operator-(const Vector2d& v) const { return Vector2d(x - v.x, y - v.y); }
Vector2d Vector2d::operator-() const { return Vector2d(-x, -y); }

Vector2d& Vector2d::operator-=(const Vector2d& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

// The arithmetic operators return a plain Vector2d, even for VectorUL operands, so the result
// measures angles with y up until it is converted back.
Vector2d Vector2d::operator+(const Vector2d& v) const { return Vector2d(x + v.x, y + v.y); }
Point2d Vector2d::operator+(const Point2d& p) const { return Point2d(x + p.x, y + p.y); }

Vector2d& Vector2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

Vector2d Vector2d::operator*(const double& s) const { return Vector2d(x * s, y * s); }

Vector2d& Vector2d::operator*=(const double& s)
{
    x *= s;
    y *= s;
    return *this;
}

Vector2d Vector2d::operator/(const double& s) const { return Vector2d(x / s, y / s); }

Vector2d& Vector2d::operator/=(const double& s)
{
    x /= s;
    y /= s;
    return *this;
}

bool Vector2d::operator==(const Vector2d& v) const
{
    return std::fabs(x - v.x) < kTol && std::fabs(y - v.y) < kTol;
}

bool Vector2d::operator!=(const Vector2d& v) const { return !(*this == v); }

// ---- VectorUL ----

const Vector2d& VectorUL::rotate(double angle)
{
    if (angle == 0.0)
        return *this;
    // Flips y, turns counterclockwise, and flips back: (1, 0) turned by a quarter gives (0, -1),
    // which points up on the screen.
    Vector2d up(x, -y);
    up.Vector2d::rotate(angle);
    x = up.x;
    y = -up.y;
    return *this;
}

double VectorUL::angle() const
{
    // The two results are swapped against Vector2d::angle(), since a positive y points down here
    // and so lies at 3pi/2.
    if (std::fabs(x) <= kTol)
        return y >= 0.0 ? 3 * kPi / 2 : kPi / 2;
    double a = std::atan(-y / x);
    if (std::fabs(a) <= kTol)
        a = 0.0;
    if (x < 0.0)
        a += kPi;
    if (a < 0.0)
        a += 2 * kPi;
    return a;
}

double VectorUL::ccwAngleTo(const Vector2d& v) const
{
    // The copy must be a VectorUL, so that rotate() and angle() below both work with y down.
    VectorUL c(v);
    c.rotate(-angle());
    return c.angle();
}

Vector2d VectorUL::perpVector() const { return Vector2d(-y, x); }

// ---- Matrix2d ----

Matrix2d::Matrix2d() { setToIdentity(); }

Matrix2d& Matrix2d::setToIdentity()
{
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return *this;
}

bool Matrix2d::isEqualTo(const Matrix2d& b) const
{
    for (int c = 0; c < 3; ++c)
        if (!Vector2d(m[c], m[3 + c]).isEqualTo(Vector2d(b.m[c], b.m[3 + c])))
            return false;
    return true;
}

Matrix2d Matrix2d::operator*(const Matrix2d& b) const
{
    Matrix2d r;
    r.setToProduct(*this, b);
    return r;
}

Matrix2d& Matrix2d::operator*=(const Matrix2d& b) { return postMultBy(b); }

Matrix2d& Matrix2d::postMultBy(const Matrix2d& b) { return setToProduct(Matrix2d(*this), b); }

Matrix2d& Matrix2d::preMultBy(const Matrix2d& a) { return setToProduct(a, Matrix2d(*this)); }

// Sets this matrix to a * b. The result is gathered in r first, so a or b may be this very matrix.
Matrix2d& Matrix2d::setToProduct(const Matrix2d& a, const Matrix2d& b)
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
    return *this;
}

// Determinant of the upper left 2 x 2 part. It equals determinant3 when the third row is (0, 0,
// 1); a projective matrix can give different values.
double Matrix2d::det() const { return m[0] * m[4] - m[3] * m[1]; }

namespace {

double determinant3(const double* m)
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

bool Matrix2d::isInvertible() const
{
    const double d = determinant3(m);
    // The reciprocal is tested too: a determinant of 1e-310 is not zero, yet 1 / d overflows to
    // infinity.
    return d != 0.0 && std::isfinite(d) && std::isfinite(1.0 / d);
}

Matrix2d Matrix2d::inverse(bool* ok) const
{
    Matrix2d r;
    if (!isInvertible()) {
        if (ok)
            *ok = false;
        return r;
    }
    const double d = determinant3(m);
    // Each entry is a cofactor of the transposed matrix divided by the determinant.
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) / d;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) / d;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) / d;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) / d;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) / d;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) / d;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) / d;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) / d;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) / d;
    // Large entries can still overflow in a cofactor or a quotient after the determinant has
    // passed, so the result is checked as well.
    bool finite = true;
    for (double v : r.m)
        finite = finite && std::isfinite(v);
    if (!finite) {
        r.setToIdentity();
        if (ok)
            *ok = false;
        return r;
    }
    if (ok)
        *ok = true;
    return r;
}

// On failure the matrix becomes the identity; its old entries are not kept.
Matrix2d& Matrix2d::invert(bool* ok)
{
    *this = inverse(ok);
    return *this;
}

// Transposing a matrix with a translation moves the translation into the third row, so the result
// is no longer affine.
Matrix2d Matrix2d::transpose() const
{
    Matrix2d r(*this);
    r.transposeIt();
    return r;
}

Matrix2d& Matrix2d::transposeIt()
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return *this;
}

// Length of the first row. It is the common factor of a rotation with uniform scaling; for
// setToScaling(2, 3, centre) it gives 2.
double Matrix2d::scale() const { return std::sqrt(m[0] * m[0] + m[1] * m[1]); }

Vector2d Matrix2d::translation() const { return Vector2d(m[2], m[5]); }

Matrix2d& Matrix2d::setTranslation(const Vector2d& v)
{
    m[2] = v.x;
    m[5] = v.y;
    return *this;
}

Matrix2d& Matrix2d::setToTranslation(const Vector2d& v)
{
    setToIdentity();
    return setTranslation(v);
}

Matrix2d Matrix2d::translation(const Vector2d& v)
{
    Matrix2d r;
    r.setToTranslation(v);
    return r;
}

// The axes become the columns, so the matrix maps (0, 0) to origin and (1, 0) to origin + xAxis.
Matrix2d& Matrix2d::setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis)
{
    m[0] = xAxis.x;
    m[1] = yAxis.x;
    m[2] = origin.x;
    m[3] = xAxis.y;
    m[4] = yAxis.y;
    m[5] = origin.y;
    m[6] = 0.0;
    m[7] = 0.0;
    m[8] = 1.0;
    return *this;
}

void Matrix2d::getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const
{
    xAxis.set(m[0], m[3]);
    yAxis.set(m[1], m[4]);
    origin.set(m[2], m[5]);
}

Matrix2d& Matrix2d::setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromXAxis,
                                       const Vector2d& fromYAxis, const Point2d& toOrigin,
                                       const Vector2d& toXAxis, const Vector2d& toYAxis)
{
    Matrix2d from;
    from.setCoordSystem(fromOrigin, fromXAxis, fromYAxis);
    Matrix2d to;
    to.setCoordSystem(toOrigin, toXAxis, toYAxis);
    // The inverse first expresses a point in the from system, then to places those coordinates in
    // the target. If from has a zero determinant, inverse() returns the identity and the result is
    // to alone.
    return setToProduct(to, from.inverse());
}

Matrix2d Matrix2d::alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromXAxis,
                                 const Vector2d& fromYAxis, const Point2d& toOrigin,
                                 const Vector2d& toXAxis, const Vector2d& toYAxis)
{
    Matrix2d r;
    r.setToAlignCoordSys(fromOrigin, fromXAxis, fromYAxis, toOrigin, toXAxis, toYAxis);
    return r;
}

Matrix2d& Matrix2d::setToRotation(double angle, const Point2d& centre)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    setToIdentity();
    m[0] = c;
    m[1] = -s;
    m[3] = s;
    m[4] = c;
    // The translation is the centre minus its rotated image, which keeps the centre fixed. A
    // quarter turn about (1, 0) has translation (1, -1) and takes (2, 0) to (1, 1).
    m[2] = centre.x - c * centre.x + s * centre.y;
    m[5] = centre.y - s * centre.x - c * centre.y;
    return *this;
}

Matrix2d Matrix2d::rotation(double angle, const Point2d& centre)
{
    Matrix2d r;
    r.setToRotation(angle, centre);
    return r;
}

Matrix2d& Matrix2d::setToMirroring(const Point2d& centre)
{
    // The half turn about the centre, with exact entries.
    setToIdentity();
    // A point goes to 2 * centre - point: about (3, 1), the point (5, 1) goes to (1, 1).
    m[0] = -1.0;
    m[4] = -1.0;
    m[2] = 2.0 * centre.x;
    m[5] = 2.0 * centre.y;
    return *this;
}

Matrix2d Matrix2d::mirroring(const Point2d& centre)
{
    Matrix2d r;
    r.setToMirroring(centre);
    return r;
}

Matrix2d& Matrix2d::setToScaling(double sx, double sy, const Point2d& centre)
{
    setToIdentity();
    m[0] = sx;
    m[4] = sy;
    // Keeps the centre in place: factor 2 about (10, 10) gives translation (-10, -10), so (12, 10)
    // goes to (14, 10).
    m[2] = centre.x - sx * centre.x;
    m[5] = centre.y - sy * centre.y;
    return *this;
}

Matrix2d& Matrix2d::setToScaling(double s, const Point2d& centre) { return setToScaling(s, s, centre); }

Matrix2d Matrix2d::scaling(double s, const Point2d& centre)
{
    Matrix2d r;
    r.setToScaling(s, centre);
    return r;
}

// Tests the 2 x 2 columns against the tolerance, unlike isInvertible(), which tests the exact 3 x
// 3 determinant. Scaling by 1e-11 is singular here although it can be inverted.
bool Matrix2d::isSingular() const
{
    const Vector2d c0(m[0], m[3]);
    const Vector2d c1(m[1], m[4]);
    return c0.length() < kTol || c1.length() < kTol || c0.isParallelTo(c1);
}

// Recognises a uniform scaling combined with a rotation or a reflection, from the 2 x 2 part
// alone. When it returns false, outScale has been written but the other outputs are untouched;
// axis is set just for a reflection.
bool Matrix2d::isConformal(double& outScale, double& outAngle, bool& isMirror, Vector2d& axis) const
{
    const double s = std::sqrt(m[0] * m[0] + m[3] * m[3]);
    outScale = s;
    if (s < 1e-7)
        return false;
    const double eps = s * 1e-7;
    // The columns must be perpendicular, which rules out shear.
    if (std::fabs(m[3] * m[4] + m[0] * m[1]) > eps)
        return false;
    if (std::fabs(m[0] - m[4]) < eps && std::fabs(m[1] + m[3]) < eps) {
        isMirror = false;
        outAngle = std::atan2(m[3], m[0]);
        return true;
    }
    if (std::fabs(m[0] + m[4]) < eps && std::fabs(m[3] - m[1]) < eps) {
        isMirror = true;
        outAngle = 0.0;
        // Both forms point along the mirror line; the sign of m[0] picks the one whose sum cannot
        // cancel to zero. Swapping x and y has m[0] = 0, m[3] = 1 and s = 1, giving (1, 1) before
        // normalizing.
        axis = m[0] >= 0.0 ? Vector2d(m[0] + s, m[3]) : Vector2d(m[3], s - m[0]);
        axis.normalize();
        return true;
    }
    return false;
}

}  // namespace Imgo
