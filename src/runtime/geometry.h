// Plane geometry in doubles: points, vectors (VectorUL has y pointing down) and
// 3 x 3 matrices that map points, projectively when the third row is not (0, 0, 1).
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class Matrix2d;
class Vector2d;

// Tolerance of every comparison of this file.
inline constexpr double kGeometryTolerance = 1e-10;

class IMGO_API Point2d {
public:
    Point2d() : x(0.0), y(0.0) {}
    Point2d(int px, int py) : x(px), y(py) {}
    Point2d(double px, double py) : x(px), y(py) {}

    const Point2d& set(int px, int py);
    const Point2d& set(double px, double py);

    bool operator==(const Point2d& q) const;
    bool operator!=(const Point2d& q) const { return !(*this == q); }

    Vector2d operator-(const Point2d& q) const;
    Point2d operator+(const Vector2d& v) const;
    Point2d& operator+=(const Vector2d& v);

    double distance(const Point2d& q) const;
    Point2d& transformBy(const Matrix2d& m);

    double x;
    double y;
};

class IMGO_API Vector2d {
public:
    Vector2d() : x(0.0), y(0.0) {}
    Vector2d(double vx, double vy) : x(vx), y(vy) {}
    Vector2d(const Vector2d& v) = default;
    Vector2d& operator=(const Vector2d& v) = default;

    virtual ~Vector2d();
    virtual const Vector2d& set(double vx, double vy);
    virtual const Vector2d& set(const Vector2d& v);
    virtual Vector2d& transformBy(const Matrix2d& m);
    virtual const Vector2d& rotate(double angle);
    virtual double length() const;
    virtual double angle() const;
    virtual double angleTo(const Vector2d& v) const;
    virtual double ccwAngleTo(const Vector2d& v) const;
    virtual const Vector2d& normalize();
    virtual Vector2d normal() const;
    virtual const Vector2d& negate();
    virtual Vector2d perpVector() const;
    virtual double dotProduct(const Vector2d& v) const;
    virtual bool isCodirectionalTo(const Vector2d& v) const;
    virtual bool isParallelTo(const Vector2d& v) const;
    virtual bool isEqualTo(const Vector2d& v) const;
    virtual Vector2d getOrthoVector() const;
    virtual Point2d operator-(const Point2d& p) const;
    virtual Vector2d operator-(const Vector2d& v) const;
    virtual Vector2d operator-() const;
    virtual Vector2d& operator-=(const Vector2d& v);
    virtual Vector2d operator+(const Vector2d& v) const;
    virtual Point2d operator+(const Point2d& p) const;
    virtual Vector2d& operator+=(const Vector2d& v);
    virtual Vector2d operator*(const double& s) const;
    virtual Vector2d& operator*=(const double& s);
    virtual Vector2d operator/(const double& s) const;
    virtual Vector2d& operator/=(const double& s);
    virtual bool operator==(const Vector2d& v) const;
    virtual bool operator!=(const Vector2d& v) const;

    double x;
    double y;
};

// A vector of image space, whose y axis points down: angles and rotations are
// measured as on the screen.
class IMGO_API VectorUL : public Vector2d {
public:
    VectorUL() = default;
    VectorUL(double vx, double vy) : Vector2d(vx, vy) {}
    VectorUL(const Vector2d& v) : Vector2d(v) {}  // NOLINT: converting by design

    const Vector2d& rotate(double angle) override;
    double angle() const override;
    double ccwAngleTo(const Vector2d& v) const override;
    Vector2d perpVector() const override;
};

class IMGO_API Matrix2d {
public:
    Matrix2d();
    Matrix2d(const Matrix2d& m) = default;
    Matrix2d& operator=(const Matrix2d& m) = default;

    Matrix2d& setToIdentity();

    bool isEqualTo(const Matrix2d& m) const;
    bool operator==(const Matrix2d& m) const { return isEqualTo(m); }
    bool operator!=(const Matrix2d& m) const { return !isEqualTo(m); }

    Matrix2d operator*(const Matrix2d& b) const;
    Matrix2d& operator*=(const Matrix2d& b);
    Matrix2d& postMultBy(const Matrix2d& b);
    Matrix2d& preMultBy(const Matrix2d& a);
    Matrix2d& setToProduct(const Matrix2d& a, const Matrix2d& b);

    double det() const;
    // True when the full 3 x 3 map can be inverted (non-zero, finite determinant).
    bool isInvertible() const;
    // The inverse map. A singular matrix has none: the identity is returned and
    // *ok (when given) is set to false, so no inf or NaN entries leave here.
    Matrix2d inverse(bool* ok = nullptr) const;
    Matrix2d& invert(bool* ok = nullptr);
    Matrix2d transpose() const;
    Matrix2d& transposeIt();
    double scale() const;

    Vector2d translation() const;
    Matrix2d& setTranslation(const Vector2d& v);
    Matrix2d& setToTranslation(const Vector2d& v);
    static Matrix2d translation(const Vector2d& v);

    Matrix2d& setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis);
    void getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const;
    Matrix2d& setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromXAxis,
                                 const Vector2d& fromYAxis, const Point2d& toOrigin,
                                 const Vector2d& toXAxis, const Vector2d& toYAxis);
    static Matrix2d alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromXAxis,
                                  const Vector2d& fromYAxis, const Point2d& toOrigin,
                                  const Vector2d& toXAxis, const Vector2d& toYAxis);

    Matrix2d& setToRotation(double angle, const Point2d& centre);
    static Matrix2d rotation(double angle, const Point2d& centre);
    Matrix2d& setToMirroring(const Point2d& centre);
    static Matrix2d mirroring(const Point2d& centre);
    Matrix2d& setToScaling(double sx, double sy, const Point2d& centre);
    Matrix2d& setToScaling(double s, const Point2d& centre);
    static Matrix2d scaling(double s, const Point2d& centre);

    bool isSingular() const;
    bool isConformal(double& scale, double& angle, bool& isMirror, Vector2d& axis) const;

    // True when the third row is exactly (0, 0, 1).
    bool isAffine() const { return m[6] == 0.0 && m[7] == 0.0 && m[8] == 1.0; }

    double m[9];  // row by row
};

}  // namespace Imgo
