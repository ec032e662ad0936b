// Span providers: shapes described as runs of pixels per row (a filled circle, a thick
// circular arc, an even-odd polygon and the runs of an image that differ from a value).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image.h"
#include "image/row_provider.h"
#include "runtime/bounding_box.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

// A shape as spans (first column, pixel count) per row, rows counted from row 0 of the
// shape's own coordinates. Protocol: begin(); per row numSpans() and up to that many
// getNextSpan calls (one may answer false: skip it); nextRow(); end() once nextRow()
// answers false. Spans of a row increase in x and do not overlap.
class IMGO_API SpanProviderInterface {
public:
    // How the span filter merges the provider's spans into a row: Intersect, or any
    // other value unites.
    enum Mode : int { Unite = 0, Intersect = 1 };

    virtual ~SpanProviderInterface();
    // A new provider of the same shape, its row state not copied; the caller owns it.
    virtual SpanProviderInterface* clone() const = 0;
    virtual Mode mode() const = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    // True while the new row is below numRows().
    virtual bool nextRow() = 0;
    virtual int numRows() const = 0;
    virtual bool getNextSpan(int& x, int& n) = 0;
    virtual int numSpans() const = 0;
    virtual const Imgo::BoundingBox& bounds() const = 0;
};

// Half-widths of a circle of radius r, one per row from the top row down to the centre
// row, by the midpoint rule; rows below the centre mirror them. The centre lies at
// (r, r) of the table's own box.
class IMGO_API CircleSpanTable {
public:
    // Radius 0 gives one row of half-width 0. A negative radius, or one whose table
    // cannot be held, gives an empty table (valid() false).
    explicit CircleSpanTable(int radius);

    bool valid() const { return !halfWidths_.empty(); }
    int radius() const { return radius_; }
    // Half-width of row j of the box (0 to 2r).
    int halfWidth(int j) const { return halfWidths_[static_cast<std::size_t>(j <= radius_ ? j : 2 * radius_ - j)]; }
    // The span of row j of the box (0 to 2r) in box columns.
    void span(int j, int& x, int& n) const
    {
        const int w = halfWidth(j);
        x = radius_ - w;
        n = 2 * w + 1;
    }
    Imgo::BoundingBox bounds() const { return Imgo::BoundingBox(0, 0, 2 * radius_, 2 * radius_); }

private:
    int radius_ = 0;
    std::vector<int> halfWidths_;
};

// A filled circle. Mode Intersect; numRows() is centre row + radius + 1. A radius that
// rounds below 1 (or not below 2147483647) or a box outside the 32-bit range makes the
// circle invalid: no spans, numRows() 0, an empty box.
class IMGO_API CircularClip : public SpanProviderInterface {
public:
    CircularClip(Imgo::Point2d centre, const double& radius);
    ~CircularClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() const override { return Intersect; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override { return numRows_; }
    // Does not advance: the same row answers the same span again.
    bool getNextSpan(int& x, int& n) override;
    int numSpans() const override { return row_ < numRows_ ? 1 : 0; }
    const Imgo::BoundingBox& bounds() const override { return bounds_; }

private:
    Imgo::Point2d centre_;
    double radius_;
    int cx_ = 0;
    int cy_ = 0;
    int r_ = 0;
    bool valid_ = false;
    std::unique_ptr<CircleSpanTable> table_;
    Imgo::BoundingBox bounds_;
    int numRows_ = 0;
    int columnShift_ = 0;
    int row_ = 0;
    long long relativeRow_ = 0;
};

// A thick circular arc (an annular sector): the vector gives where the arc starts and,
// by its length, the inner radius; it runs counter-clockwise on the image through the
// sweep (radians), the width added to the inner radius giving the outer one. A sweep of
// 2 pi or more is a full ring. Mode Intersect.
class IMGO_API WideArcClip : public SpanProviderInterface {
public:
    WideArcClip(const Imgo::Point2d& centre, const Imgo::Vector2d& direction, const double& sweep,
                const double& width);
    ~WideArcClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() const override { return Intersect; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override { return numRows_; }
    bool getNextSpan(int& x, int& n) override;
    int numSpans() const override { return spanCount_; }
    const Imgo::BoundingBox& bounds() const override { return bounds_; }

private:
    struct Line {
        double dx = 0;
        double dy = 0;  // measured upwards
        int side = 0;   // 0 keeps the part left of the line, 1 the part right of it
    };
    void prepareRow();
    bool keepInSector(long long rel, int& x, int& n) const;
    bool clipAgainst(const Line& line, long long rel, int& x, int& n) const;

    Imgo::Point2d centre_;
    Imgo::VectorUL direction_;
    double sweep_;
    double width_;
    int outerRadius_ = 0;
    int innerRadius_ = 0;
    std::unique_ptr<CircleSpanTable> outer_;
    std::unique_ptr<CircleSpanTable> inner_;
    Imgo::VectorUL start_;
    Line startLine_;
    Line endLine_;
    bool fullRing_ = false;
    bool valid_ = false;
    Imgo::BoundingBox bounds_;
    int columnOrigin_ = 0;
    int numRows_ = 0;
    int cy_ = 0;
    int row_ = 0;
    long long relativeRow_ = 0;
    int spanX_[2] = {0, 0};
    int spanN_[2] = {0, 0};
    int spanCount_ = 0;
    int spanIndex_ = 0;
};

// A node of the polygon's doubly linked edge lists.
struct IMGO_API PolyNode {
    PolyNode* next = nullptr;
    PolyNode* previous = nullptr;
};

// One polygon edge stepped row by row without division: x starts on the top row at the
// top end's x moved by round(|dx| / (2 dy)), and k rows lower lies at the top x moved by
// floor((k |dx| + floor(dy / 2)) / dy). Sums are held in 64 bits so that edges between
// far-apart vertices cannot overflow.
struct IMGO_API Edge : PolyNode {
    Edge() = default;
    Edge(int x0, int y0, int x1, int y1);
    // Moves the edge to the next row.
    void step();
    // Moves the edge k rows down at once (k >= 0), as k calls of step() would.
    void stepRows(long long k);

    std::int64_t dx = 0;     // bottom-end x - top-end x
    std::int64_t dy = 0;     // bottom row - top row, never negative
    std::int64_t error = 0;  // the accumulator of the steps
    int x = 0;
    int topRow = 0;
    int bottomRow = 0;

private:
    int topX_ = 0;
    std::int64_t rowsStepped_ = 0;
};

// A filled polygon, even-odd rule. Mode Unite when its Operation is UniteSpans, else
// Intersect. An open vertex list is closed by repeating the first point.
class IMGO_API PolygonalClip : public SpanProviderInterface {
public:
    enum Operation : int { IntersectSpans = 0, UniteSpans = 1 };

    PolygonalClip(int count, const Imgo::Point2d* vertices, Operation operation);
    ~PolygonalClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() const override { return operation_ == UniteSpans ? Unite : Intersect; }
    Operation operation() const { return operation_; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override { return numRows_; }
    bool getNextSpan(int& x, int& n) override;
    int numSpans() const override { return spanCount_; }
    const Imgo::BoundingBox& bounds() const override { return bounds_; }

private:
    void buildEdges();
    void loadRow();
    void insertActive(Edge* edge);
    void unlinkActive(Edge* edge);

    std::vector<Imgo::Point2d> vertices_;
    Operation operation_;
    bool valid_ = false;
    int numRows_ = 0;
    Imgo::BoundingBox bounds_;
    // Every edge, ordered by top row; nextEdge_ is the first not yet taken into the active list.
    std::vector<Edge> edges_;
    std::size_t nextEdge_ = 0;
    PolyNode activeHead_;
    PolyNode activeTail_;
    int activeCount_ = 0;
    PolyNode* cursor_ = nullptr;
    long long lastSpanEnd_ = 0;
    int row_ = 0;
    int spanCount_ = 0;
};

}  // namespace ImgoFilters

namespace InternalFilters {

// The runs of an image's pixels that differ from a stencil value: its first value byte
// (8-bit pixels), 16-bit or 32-bit word; for 1-bit pixels a first byte of 1 gives the
// runs of 0 bits and any other value the runs of 1 bits. Pixels of other widths give no
// spans. Mode Intersect; numRows() is the image height.
class IMGO_API StencilClip : public ImgoFilters::SpanProviderInterface {
public:
    // Keeps its own copy of the image handle.
    StencilClip(Imgo::Image* image, Imgo::ImagePixel stencil);
    ~StencilClip() override;

    ImgoFilters::SpanProviderInterface* clone() const override;
    Mode mode() const override { return Intersect; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override { return height_; }
    bool getNextSpan(int& x, int& n) override;
    int numSpans() const override { return spanCount_; }
    const Imgo::BoundingBox& bounds() const override { return bounds_; }

private:
    void readRow();

    int width_ = 0;
    int height_ = 0;
    int row_ = 0;
    Imgo::ImagePixel stencil_;
    Imgo::Image image_;
    int spanCount_ = 0;
    int scan_ = 0;
    int bitsPerPixel_ = -1;
    Imgo::BoundingBox bounds_;
    Imgo::DataBuffer rowBuffer_;
    std::unique_ptr<Imgo::RowProviderInterface> reader_;
};

}  // namespace InternalFilters
