// The raster-edit property families of the IG4 and RLC codecs: one class template per
// edit shape, made into each codec's own classes by a family that names its property
// base, its ids, its resource texts and its level. The edits are offered, never applied.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "codec/codec_property.h"
#include "codecs/ig4/ig4_trailer.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"

namespace ig4 {

// Describes shape edits on a raster as codec properties and builds a set of them from decoded
// records. One base keeps the shape tag and the operation, and five final classes add the geometry
// of a rectangle, polygon, circle, donut or arc. A family class supplies the property base, the
// ids, the text ids and the edit level, so each family gets its own separate types from the same
// code. makeRasterEdits drives the rest: it picks a class by the record's shape number, fills it
// through the setters and appends it to the set, skipping shape numbers it does not know.
template <class Family>
class IMGO_API RasterEditOf : public Imgo::FormatCodecPropertyInterface, public Family::Property {
public:
    // Nothing in this system interprets the two operations; they keep the record's byte.
    enum RasterOp : int { OperationByte0 = 0, OperationByte4 = 1 };
    // These numbers equal the case labels in makeRasterEdits, which switches on the record's raw
    // shape number. Renumbering them here alone would make shape() disagree with the record.
    enum EditShape : int { Rectangle = 0, Polygon = 1, Circle = 2, Donut = 3, Arc = 4 };

    RasterOp operation() const { return operation_; }
    EditShape shape() const { return shape_; }

protected:
    // Protected, so an edit is built only through a shape class, which passes the tag and ids that
    // belong to it.
    RasterEditOf(int familyId, unsigned int nameId, EditShape shape, RasterOp operation)
        : Family::Property(familyId), operation_(operation), shape_(shape)
    {
        setUsage(Read);
        // The family gives its level as a constant that is cast here; edits may therefore sit at
        // another level than their set, which uses ImageLevel for every family.
        setLevel(PropertyLevel(Family::kEditLevel));
        // Each name id stands for a pair of consecutive texts, so a family must keep the id after
        // every name id free for the second one.
        loadTexts(nameId, nameId + 1);
    }

private:
    RasterOp operation_;
    EditShape shape_;
};

template <class Family>
class IMGO_API RectangleEditOf final : public RasterEditOf<Family> {
public:
    using RasterOp = typename RasterEditOf<Family>::RasterOp;
    explicit RectangleEditOf(RasterOp operation = RasterEditOf<Family>::OperationByte0)
        : RasterEditOf<Family>(Family::kRectangleId, Family::kRectangleName, RasterEditOf<Family>::Rectangle, operation)
    {
    }
    // Returns a new object that the caller owns. As the class is final, copying through this type
    // cannot cut off members of a further derived class.
    RectangleEditOf* clone() const override { return new RectangleEditOf(*this); }
    void getRectangle(double& a, double& b, double& c, double& d) const
    {
        a = values_[0];
        b = values_[1];
        c = values_[2];
        d = values_[3];
    }
    // Keeps the four values in the order given, without sorting or normalising; getRectangle
    // returns them in that same order.
    void setRectangle(double a, double b, double c, double d) { values_ = {a, b, c, d}; }

private:
    std::array<double, 4> values_{};
};

template <class Family>
class IMGO_API PolygonEditOf final : public RasterEditOf<Family> {
public:
    // Sizes both the storage below and the scratch array in makeRasterEdits, so the two limits
    // change together.
    static constexpr int kMaxPoints = 10;

    using RasterOp = typename RasterEditOf<Family>::RasterOp;
    explicit PolygonEditOf(RasterOp operation = RasterEditOf<Family>::OperationByte0)
        : RasterEditOf<Family>(Family::kPolygonId, Family::kPolygonName, RasterEditOf<Family>::Polygon, operation)
    {
    }
    PolygonEditOf* clone() const override { return new PolygonEditOf(*this); }
    int numPoints() const { return count_; }
    // Leaves the output point untouched when the index is refused. The bound is the current count,
    // not the array size: after setting 3 points, index 3 is refused though the array has 10
    // slots.
    bool getPoint(int i, Imgo::Point2d& point) const
    {
        if (i < 0 || i >= count_)
            return false;
        point = points_[std::size_t(i)];
        return true;
    }
    // Replaces the whole list or changes nothing: a null pointer, 0 points or 11 points return
    // false and the earlier points stay. A shorter list leaves old entries behind in the array,
    // but the new count hides them.
    bool setPoints(int n, const Imgo::Point2d* points)
    {
        if (points == nullptr || n < 1 || n > kMaxPoints)
            return false;
        std::copy(points, points + n, points_.begin());
        count_ = n;
        return true;
    }

private:
    std::array<Imgo::Point2d, kMaxPoints> points_{};
    // How many leading array entries are valid: 0 until setPoints first succeeds, then 1 to 10.
    int count_ = 0;
};

template <class Family>
class IMGO_API CircleEditOf final : public RasterEditOf<Family> {
public:
    using RasterOp = typename RasterEditOf<Family>::RasterOp;
    explicit CircleEditOf(RasterOp operation = RasterEditOf<Family>::OperationByte0)
        : RasterEditOf<Family>(Family::kCircleId, Family::kCircleName, RasterEditOf<Family>::Circle, operation)
    {
    }
    CircleEditOf* clone() const override { return new CircleEditOf(*this); }
    void getCenter(Imgo::Point2d& center) const { center = center_; }
    void setCenter(const Imgo::Point2d& center) { center_ = center; }
    double radius() const { return radius_; }
    void setRadius(double radius) { radius_ = radius; }

private:
    Imgo::Point2d center_;
    double radius_ = 0;
};

template <class Family>
class IMGO_API DonutEditOf final : public RasterEditOf<Family> {
public:
    using RasterOp = typename RasterEditOf<Family>::RasterOp;
    explicit DonutEditOf(RasterOp operation = RasterEditOf<Family>::OperationByte0)
        : RasterEditOf<Family>(Family::kDonutId, Family::kDonutName, RasterEditOf<Family>::Donut, operation)
    {
    }
    DonutEditOf* clone() const override { return new DonutEditOf(*this); }
    void getCenter(Imgo::Point2d& center) const { center = center_; }
    void setCenter(const Imgo::Point2d& center) { center_ = center; }
    double outerRadius() const { return outer_; }
    // The two radii are stored independently and not compared, so they can be set in either order.
    void setOuterRadius(double radius) { outer_ = radius; }
    double innerRadius() const { return inner_; }
    void setInnerRadius(double radius) { inner_ = radius; }

private:
    Imgo::Point2d center_;
    double outer_ = 0;
    double inner_ = 0;
};

template <class Family>
class IMGO_API ArcEditOf final : public RasterEditOf<Family> {
public:
    using RasterOp = typename RasterEditOf<Family>::RasterOp;
    explicit ArcEditOf(RasterOp operation = RasterEditOf<Family>::OperationByte0)
        : RasterEditOf<Family>(Family::kArcId, Family::kArcName, RasterEditOf<Family>::Arc, operation)
    {
    }
    ArcEditOf* clone() const override { return new ArcEditOf(*this); }
    void getCenter(Imgo::Point2d& center) const { center = center_; }
    void setCenter(const Imgo::Point2d& center) { center_ = center; }
    double outerRadius() const { return outer_; }
    void setOuterRadius(double radius) { outer_ = radius; }
    double innerRadius() const { return inner_; }
    void setInnerRadius(double radius) { inner_ = radius; }
    double startAngle() const { return start_; }
    // Angles are kept as plain numbers; nothing here wraps them, orders them or ties them to a
    // unit.
    void setStartAngle(double angle) { start_ = angle; }
    double endAngle() const { return end_; }
    void setEndAngle(double angle) { end_ = angle; }

private:
    Imgo::Point2d center_;
    double outer_ = 0;
    double inner_ = 0;
    double start_ = 0;
    double end_ = 0;
};

// One type-5 entry's edits; the set owns copies of them.
template <class Family>
class IMGO_API RasterEditsOf final : public Imgo::FormatCodecInclusivePropertySetInterface, public Family::Property {
public:
    RasterEditsOf() : Family::Property(Family::kSetId)
    {
        setUsage(Read);
        setLevel(ImageLevel);
        loadTexts(Family::kSetName, Family::kSetName + 1);
    }
    RasterEditsOf* clone() const override { return new RasterEditsOf(*this); }
    using Imgo::FormatCodecInclusivePropertySetInterface::appendProperty;
};

// The raster-edits property of one accepted record list.
template <class Family>
std::unique_ptr<RasterEditsOf<Family>> makeRasterEdits(const std::vector<EditRecord>& records)
{
    auto edits = std::make_unique<RasterEditsOf<Family>>();
    using Op = typename RasterEditOf<Family>::RasterOp;
    for (const EditRecord& r : records) {
        const auto& v = r.values;
        // The enum has int as its fixed underlying type, so an operation value other than 0 and 1
        // passes through the cast and can still be read from operation().
        const Op op = Op(r.operation);
        std::unique_ptr<RasterEditOf<Family>> edit;
        switch (r.shape) {
        case 0: {
            auto e = std::make_unique<RectangleEditOf<Family>>(op);
            // The second and fourth values change places: a record of 10, 20, 30, 40 is stored as
            // 10, 40, 30, 20.
            e->setRectangle(v[0], v[3], v[2], v[1]);
            edit = std::move(e);
            break;
        }
        case 1: {
            auto e = std::make_unique<PolygonEditOf<Family>>(op);
            Imgo::Point2d points[PolygonEditOf<Family>::kMaxPoints];
            for (int j = 0; j < r.pointCount; ++j)
                points[j] = Imgo::Point2d(v[std::size_t(2 * j)], v[std::size_t(2 * j + 1)]);
            e->setPoints(r.pointCount, points);
            edit = std::move(e);
            break;
        }
        case 2: {
            auto e = std::make_unique<CircleEditOf<Family>>(op);
            e->setCenter(Imgo::Point2d(v[0], v[1]));
            e->setRadius(v[2]);
            edit = std::move(e);
            break;
        }
        // Four values are used: 50, 60, 30, 10 gives the centre (50, 60), outer radius 30 and
        // inner radius 10. The arc below starts with the same four and adds its start and end
        // angles.
        case 3: {
            auto e = std::make_unique<DonutEditOf<Family>>(op);
            e->setCenter(Imgo::Point2d(v[0], v[1]));
            e->setOuterRadius(v[2]);
            e->setInnerRadius(v[3]);
            edit = std::move(e);
            break;
        }
        case 4: {
            auto e = std::make_unique<ArcEditOf<Family>>(op);
            e->setCenter(Imgo::Point2d(v[0], v[1]));
            e->setOuterRadius(v[2]);
            e->setInnerRadius(v[3]);
            e->setStartAngle(v[4]);
            e->setEndAngle(v[5]);
            edit = std::move(e);
            break;
        }
        // This continue belongs to the for loop, so an unknown shape bypasses the append below,
        // where edit would still be null.
        default: continue;
        }
        // The pointer is only lent for the call: edit deletes its object at the end of this pass,
        // which is why the set has to hold a copy.
        edits->appendProperty(edit.get());
    }
    // An empty record list, or one with only unknown shapes, gives a set with nothing appended,
    // not a null pointer.
    return edits;
}

}  // namespace ig4
