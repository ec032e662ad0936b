// The clip shapes: circle tables by the midpoint rule, the circle, the thick arc with its
// sector clipping, the even-odd polygon over an edge table, and the stencil of an image.
#include "filters/span_providers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "image/image_rep.h"

namespace ImgoFilters {

namespace {

constexpr double kPi = 3.141592653589793;

// Edge::stepRows multiplies a row count by a column distance, and that product can need more than
// 64 bits.
__extension__ typedef __int128 Wide;

// floor(v + 0.5), clamped to the 32-bit range first (NaN counts as 0: callers that must
// refuse it test for it themselves).
int roundToInt(double v)
{
    // NaN is caught before the cast, because converting it to int is undefined behaviour.
    if (std::isnan(v))
        return 0;
    const double r = std::floor(v + 0.5);
    // The range is tested while the value is still a double, since casting an out-of-range double
    // is undefined. Halves go up: 2.5 gives 3 and -2.5 gives -2.
    if (r <= double(INT_MIN))
        return INT_MIN;
    if (r >= double(INT_MAX))
        return INT_MAX;
    return static_cast<int>(r);
}

bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

int floorToInt(double v)
{
    const double r = std::floor(v);
    // The negated test also catches NaN, which fails every comparison and so comes out as INT_MIN.
    if (!(r > double(INT_MIN)))
        return INT_MIN;
    if (r >= double(INT_MAX))
        return INT_MAX;
    return static_cast<int>(r);
}

// The largest radius whose box, spans and table all stay inside 32-bit ints.
constexpr int kMaxRadius = (INT_MAX - 1) / 2;

}  // namespace

SpanProviderInterface::~SpanProviderInterface() = default;

// ---- CircleSpanTable ----

CircleSpanTable::CircleSpanTable(int radius) : radius_(radius)
{
    // Returning here leaves halfWidths_ empty, which is what valid() tests. The upper limit keeps
    // 2r + 1, the widest span, within INT_MAX.
    if (radius < 0 || radius > kMaxRadius)
        return;
    try {
        // One entry per row from the top to the centre row, hence radius + 1. halfWidth() folds
        // the lower rows onto these.
        halfWidths_.assign(static_cast<std::size_t>(radius) + 1, 0);
    } catch (const std::bad_alloc&) {
        halfWidths_.clear();
        return;
    }
    // Second-order differences over the octant from the top; 64 bits since 5 - 2r and
    // the decision variable leave the int range for radii above 2^30.
    int* hw = halfWidths_.data();
    // x counts columns from the centre and y rows above it. Radius 3 shows the walk: it stores 3
    // for the centre row, then 3 for the row above it, then 1 for the top row, and the line after
    // the loop stores 2 for the remaining row. The table is {1, 2, 3, 3}, so the rows are 3, 5, 7,
    // 7, 7, 5 and 3 pixels wide.
    long long x = 0;
    long long y = radius;
    long long d = 1 - static_cast<long long>(radius);
    long long deltaE = 3;
    long long deltaSE = 5 - 2 * static_cast<long long>(radius);
    while (y > x) {
        // By the symmetry of the octants, the row x above the centre is y wide on each side.
        hw[radius - x] = static_cast<int>(y);
        if (d >= 0) {
            // The row y above the centre is written only when y is about to drop, because only
            // then has x reached its largest value for that row.
            hw[radius - y] = static_cast<int>(x);
            d += deltaSE;
            deltaSE += 4;
            --y;
        } else {
            d += deltaE;
            deltaSE += 2;
        }
        deltaE += 2;
        ++x;
    }
    // Fills the row where the two octants meet. When y has already passed below x, the row was
    // written before and gets the same value again. For radius 0 the loop never runs and this is
    // the only write.
    hw[radius - y] = static_cast<int>(x);
}

// ---- CircularClip ----

CircularClip::CircularClip(Imgo::Point2d centre, const double& radius) : centre_(centre), radius_(radius)
{
    cx_ = roundToInt(centre.x);
    cy_ = roundToInt(centre.y);
    // An oversized radius is clamped here, so the validity test below looks at the unrounded
    // radius as well.
    r_ = roundToInt(radius);
    const bool finiteCentre = std::isfinite(centre.x) && std::isfinite(centre.y);
    // The box, numRows and the widest span (2r + 1) must stay inside 32-bit ints.
    const long long left = static_cast<long long>(cx_) - r_;
    // The sums are made in 64 bits because a centre near the int limits plus the radius would
    // overflow before fitsInt could test it.
    const long long right = static_cast<long long>(cx_) + r_;
    const long long top = static_cast<long long>(cy_) - r_;
    const long long rows = static_cast<long long>(cy_) + r_ + 1;
    // Written as a negated comparison so that a NaN radius is refused too. Every early return
    // leaves valid_ false and numRows_ at 0.
    if (!(radius < 2147483647.0) || r_ < 1 || r_ > kMaxRadius || !finiteCentre || !fitsInt(left) ||
        !fitsInt(right) || !fitsInt(top) || !fitsInt(rows))
        return;
    auto table = std::make_unique<CircleSpanTable>(r_);
    if (!table->valid())
        return;
    table_ = std::move(table);
    valid_ = true;
    bounds_ = Imgo::BoundingBox(int(left), int(top), int(right), cy_ + r_);
    numRows_ = int(rows);
    // The table numbers its columns from the left side of its own box; this shift turns them into
    // the shape's columns.
    columnShift_ = int(left);
}

CircularClip::~CircularClip() = default;

// Passes on the unrounded centre and radius, so the copy goes through the same rounding and checks
// and builds its own table.
SpanProviderInterface* CircularClip::clone() const { return new CircularClip(centre_, radius_); }

void CircularClip::begin()
{
    row_ = 0;
    // The table row that belongs to row 0 of the shape. With centre row 10 and radius 3 it is -7,
    // so the first span comes at row 7; with centre row 1 it is 2, and the two rows above row 0
    // are skipped.
    relativeRow_ = -(static_cast<long long>(cy_) - r_);
}

void CircularClip::end() { row_ = 0; }

bool CircularClip::nextRow()
{
    // The counter stops at INT_MAX so that further calls cannot overflow it.
    if (row_ < INT_MAX)
        ++row_;
    ++relativeRow_;
    return row_ < numRows_;
}

bool CircularClip::getNextSpan(int& x, int& n)
{
    // numSpans() answers 1 even on rows above the circle, so this test is what tells the caller
    // that such a row has nothing.
    if (!valid_ || relativeRow_ < 0 || relativeRow_ > 2 * static_cast<long long>(r_))
        return false;
    table_->span(int(relativeRow_), x, n);
    x += columnShift_;
    return true;
}

// ---- WideArcClip ----

WideArcClip::WideArcClip(const Imgo::Point2d& centre, const Imgo::Vector2d& direction, const double& sweep,
                         const double& width)
    : centre_(centre), direction_(direction), sweep_(sweep), width_(width)
{
    // The direction vector carries two facts: its length is the inner radius, and its angle is
    // where the arc starts.
    const double length = direction_.length();
    const int cx = roundToInt(centre.x);
    const int cy = roundToInt(centre.y);
    int outer = roundToInt(length + width);
    int inner = roundToInt(length);
    // An outer radius below the inner one (a width negative enough) leaves no ring.
    if (!(length <= 2147483647.0) || !(length + width <= 2147483647.0) || inner < 1 || outer < inner ||
        outer > kMaxRadius || !std::isfinite(centre.x) || !std::isfinite(centre.y) || std::isnan(sweep))
        return;
    // Two equal radii come from a width that rounds away. With both at 1 the inner radius becomes
    // 0, which CircleSpanTable still accepts.
    if (outer == inner)
        inner = outer - 1;  // at least one pixel thick
    const long long left = static_cast<long long>(cx) - outer;
    const long long top = static_cast<long long>(cy) - outer;
    const long long bottom = static_cast<long long>(cy) + outer;
    if (!fitsInt(left) || !fitsInt(top) || !fitsInt(bottom + 1) || !fitsInt(static_cast<long long>(cx) + outer))
        return;
    auto outerTable = std::make_unique<CircleSpanTable>(outer);
    auto innerTable = std::make_unique<CircleSpanTable>(inner);
    if (!outerTable->valid() || !innerTable->valid())
        return;
    // Members are set only once both tables exist, so a failed construction keeps the defaults and
    // valid_ stays false.
    outer_ = std::move(outerTable);
    inner_ = std::move(innerTable);
    outerRadius_ = outer;
    innerRadius_ = inner;
    cy_ = cy;
    fullRing_ = sweep >= 2 * kPi;

    // The length cannot be zero here: the inner radius, its rounded value, was checked to be at
    // least 1.
    start_ = Imgo::VectorUL(direction_.x / length, direction_.y / length);
    if (fullRing_) {
        bounds_ = Imgo::BoundingBox(int(left), int(top), cx + outer, int(bottom));
    } else {
        Imgo::VectorUL end(start_);
        end.rotate(sweep);
        // Going counter-clockwise from a start in the upper half leads to the left of its line,
        // and from one in the lower half to the right. The end line keeps the opposite side,
        // because the arc lies clockwise of it. The minus sign turns y, which grows downwards,
        // into a height.
        startLine_ = Line{start_.x, -start_.y, start_.angle() > kPi ? 1 : 0};
        endLine_ = Line{end.x, -end.y, end.angle() <= kPi ? 1 : 0};
        Imgo::BoundingBox box;
        auto add = [&](double radiusScale, const Imgo::VectorUL& v) {
            box.expandToInclude(Imgo::Offset(cx + floorToInt(radiusScale * v.x), cy + floorToInt(radiusScale * v.y)));
        };
        // The sector's four corners go into the box first; the arc may still bulge past them where
        // it crosses an axis.
        add(outer, start_);
        add(outer, end);
        add(inner, start_);
        add(inner, end);
        const double theta0 = start_.angle();
        // Each axis the sweep passes adds the outermost point of the outer circle there. A start
        // at 45 degrees with a sweep of 100 ends at 145, so only the axis at 90 is passed and the
        // top point is added.
        const double quadrant = std::floor(theta0 / (kPi / 2));
        const double theta1 = theta0 + sweep;
        for (int j = 1; j <= 4; ++j) {
            const double axis = (quadrant + j) * (kPi / 2);
            // The test is strict because an arc ending exactly on an axis already has that point
            // from its end corner.
            if (!(theta1 > axis))
                continue;
            switch ((static_cast<int>(quadrant) + j) % 4) {
            case 0: box.expandToInclude(Imgo::Offset(cx + outer, cy)); break;
            case 1: box.expandToInclude(Imgo::Offset(cx, cy - outer)); break;
            case 2: box.expandToInclude(Imgo::Offset(cx - outer, cy)); break;
            default: box.expandToInclude(Imgo::Offset(cx, cy + outer)); break;
            }
        }
        bounds_ = box;
    }
    // Spans sit on the rounded centre, as the box and the rows do.
    columnOrigin_ = int(left);
    // Rows end at the sector's own box, which may lie well above the bottom of the full circle.
    numRows_ = bounds_.maxY + 1;
    valid_ = true;
}

WideArcClip::~WideArcClip() = default;

SpanProviderInterface* WideArcClip::clone() const
{
    return new WideArcClip(centre_, direction_, sweep_, width_);
}

void WideArcClip::begin()
{
    row_ = 0;
    relativeRow_ = static_cast<long long>(outerRadius_) - cy_;
    // Spans are worked out ahead of time because numSpans() must be right before the first
    // getNextSpan call.
    prepareRow();
}

void WideArcClip::end() { row_ = 0; }

bool WideArcClip::nextRow()
{
    if (row_ < INT_MAX)
        ++row_;
    ++relativeRow_;
    prepareRow();
    return row_ < numRows_;
}

bool WideArcClip::getNextSpan(int& x, int& n)
{
    if (spanIndex_ >= spanCount_)
        return false;
    x = spanX_[spanIndex_];
    n = spanN_[spanIndex_];
    ++spanIndex_;
    return true;
}

void WideArcClip::prepareRow()
{
    // Cleared before the range test, so a row outside the ring reports no spans instead of those
    // of the row before.
    spanCount_ = 0;
    spanIndex_ = 0;
    const long long R = outerRadius_;
    const long long rel = relativeRow_;
    if (!valid_ || rel < 0 || row_ >= numRows_ || rel > 2 * R)
        return;
    const int w = outer_->halfWidth(int(rel));
    const long long r = innerRadius_;
    // These rows cross the inner circle and split in two. With radii 5 and 3 they are rows 2 to 8
    // of the outer box; the inner table starts at R - r, here 2.
    if (rel >= R - r && rel <= R + r) {
        const int wi = inner_->halfWidth(int(rel - (R - r)));
        spanX_[0] = int(R) - w;
        // The inner circle's outline pixel belongs to the ring, hence the + 1. On the centre row
        // with radii 5 and 3 the pieces are columns 0 to 2 and 8 to 10.
        spanN_[0] = w - wi + 1;
        spanX_[1] = int(R) + wi;
        spanN_[1] = w - wi + 1;
        spanCount_ = 2;
    } else {
        spanX_[0] = int(R) - w;
        spanN_[0] = 2 * w + 1;
        spanCount_ = 1;
    }
    if (!fullRing_) {
        // The right piece is tested first, so dropping it only lowers the count. If the left piece
        // then goes, slot 1 moves into slot 0; when no second piece was left, the count of 0 hides
        // the copied values.
        if (spanCount_ == 2 && !keepInSector(rel, spanX_[1], spanN_[1]))
            spanCount_ = 1;
        if (!keepInSector(rel, spanX_[0], spanN_[0])) {
            spanX_[0] = spanX_[1];
            spanN_[0] = spanN_[1];
            --spanCount_;
        }
    }
    // The shift to the shape's columns comes last because the sector tests work in columns of the
    // outer circle's box.
    for (int i = 0; i < spanCount_; ++i)
        spanX_[i] += columnOrigin_;
}

bool WideArcClip::keepInSector(long long rel, int& x, int& n) const
{
    const double R = outerRadius_;
    const double vy = double(rel) - R;
    // Both ends of the span are measured as counter-clockwise angles from the arc's start, so
    // being inside the sector becomes a comparison with sweep_.
    const double thetaA = start_.ccwAngleTo(Imgo::VectorUL(double(x) - R, vy));
    const double thetaB = start_.ccwAngleTo(Imgo::VectorUL(double(x + n - 1) - R, vy));
    // True when the span crosses the start direction from just before it to just after. With
    // angles 6.1 and 0.2, 6.1 is above 4.71 and 6.1 less pi is still above 0.2. The left end is
    // then cut at the start line, not at the end line.
    const bool wrapsStart = thetaA > 3 * kPi / 2 && thetaA - kPi > thetaB;
    if (!(thetaA <= sweep_ || thetaB < sweep_ || wrapsStart))
        return false;
    if (thetaA > sweep_ && !clipAgainst(wrapsStart ? startLine_ : endLine_, rel, x, n))
        return false;
    // The right end lies outside. If its angle is less than pi beyond that of the left end, it ran
    // past the arc's end; a larger jump means it went backwards over the start and wrapped round.
    if (thetaB >= sweep_)
        return clipAgainst(thetaB - thetaA < kPi ? endLine_ : startLine_, rel, x, n);
    return true;
}

bool WideArcClip::clipAgainst(const Line& line, long long rel, int& x, int& n) const
{
    // The row's height above the centre, positive upwards like Line::dy.
    const double h = double(outerRadius_) - double(rel);
    if (std::fabs(line.dy) <= 1e-10) {
        // A horizontal boundary: side 0 keeps every row, side 1 only the circle's top row.
        return line.side == 0 ? h <= outerRadius_ : h >= outerRadius_;
    }
    // The column, relative to the centre, where the boundary line crosses this row. With dx 0.6,
    // dy 0.8 and a height of 2 it is 1.5, floored to 1; for outer radius 5 the cut is column 6. Of
    // a span over columns 0 to 10, side 0 keeps 0 to 6 and side 1 keeps 6 to 10.
    const double offset = std::floor((h / line.dy) * line.dx);
    // Outside the circle box the line misses the span entirely on one side.
    const double xi = double(outerRadius_) + std::clamp(offset, -4.0 * outerRadius_ - 4, 4.0 * outerRadius_ + 4);
    // dy may be barely above 1e-10 and the offset huge, so this cast relies on the clamp before
    // it.
    const long long cut = static_cast<long long>(xi);
    const long long first = x;
    const long long last = static_cast<long long>(x) + n - 1;
    if (line.side == 0) {
        if (first > cut)
            return false;
        if (last > cut)
            n = int(cut - first + 1);
        return true;
    }
    if (last + 1 <= cut)
        return false;
    if (first < cut) {
        n = int(last + 1 - cut);
        x = int(cut);
    }
    return true;
}

// ---- Edge ----

Edge::Edge(int x0, int y0, int x1, int y1)
{
    // The ends are put in order from top to bottom, so dy is never negative and the sign of dx
    // alone says which way the edge leans.
    if (y0 < y1 || (y0 == y1 && x0 <= x1)) {
        topX_ = x0;
        topRow = y0;
        bottomRow = y1;
        dx = static_cast<std::int64_t>(x1) - x0;
    } else {
        topX_ = x1;
        topRow = y1;
        bottomRow = y0;
        dx = static_cast<std::int64_t>(x0) - x1;
    }
    dy = static_cast<std::int64_t>(bottomRow) - topRow;
    x = topX_;
    if (dy == 0)
        return;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    // The top row takes about half a row's movement in advance, and error is lowered by the same
    // amount so that later rows stay on the line. An edge from (0, 0) to (10, 4) starts at x 1
    // with error -2, and its steps then give 3, 5, 8 and 10. The negative error can also make the
    // first step stand still.
    error = dy / 2;
    const std::int64_t q = (adx + dy) / (2 * dy);
    error -= dy * q;
    x = static_cast<int>(dx < 0 ? topX_ - q : topX_ + q);
}

void Edge::step()
{
    if (dy == 0)
        return;
    // Counted so that stepRows can compute from the top end even after single steps.
    ++rowsStepped_;
    error += dx < 0 ? -dx : dx;
    if (error >= dy) {
        const std::int64_t moves = error / dy;
        error -= moves * dy;
        x = static_cast<int>(dx < 0 ? x - moves : x + moves);
    }
}

void Edge::stepRows(long long k)
{
    if (k <= 0 || dy == 0)
        return;
    // The closed form of k steps: k |dx| may pass 64 bits, the quotient never leaves |dx|.
    rowsStepped_ += k;
    const Wide adx = dx < 0 ? -dx : dx;
    const Wide total = Wide(dy / 2) + Wide(rowsStepped_) * adx;
    const Wide top = (adx + dy) / (2 * dy);  // the moves made on the top row
    // The total is counted from the top end, including the move already made on the top row, and
    // never falls below that move. For the edge from (0, 0) to (10, 4), 3 rows give 32 / 4 = 8
    // moves and error 0, the same as three calls of step().
    const Wide moves = std::max<Wide>(total / dy, top);
    error = static_cast<std::int64_t>(total - moves * dy);
    // Capped at |dx| so that stepping past the bottom row cannot carry x beyond the bottom end.
    const std::int64_t m = static_cast<std::int64_t>(std::min<Wide>(moves, adx));
    x = static_cast<int>(dx < 0 ? topX_ - m : topX_ + m);
}

// ---- PolygonalClip ----

PolygonalClip::PolygonalClip(int count, const Imgo::Point2d* vertices, Operation operation) : operation_(operation)
{
    // Head and tail are sentinels: linked edges always have two neighbours, so inserting and
    // unlinking need no null tests. Neither is an Edge, so a node must be compared with them
    // before it is cast.
    activeHead_.next = &activeTail_;
    activeTail_.previous = &activeHead_;
    if (count <= 0 || vertices == nullptr)
        return;
    vertices_.assign(vertices, vertices + count);
    for (const Imgo::Point2d& p : vertices_)
        if (std::isnan(p.x) || std::isnan(p.y))
            return;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (const Imgo::Point2d& p : vertices_) {
        const int x = roundToInt(p.x);
        const int y = roundToInt(p.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // The count runs from row 0, not from minY, so a polygon wholly above row 0 gives zero or less
    // and is refused.
    const long long rows = static_cast<long long>(maxY) + 1;
    if (maxX == minX || maxY == minY || rows <= 0 || !fitsInt(rows)) {
        // A polygon without width or height gets an empty box, its maximum one below its minimum.
        // INT_MIN has nothing below it, so that case falls back to the default box.
        bounds_ = Imgo::BoundingBox(minX, minY, minX - (minX > INT_MIN ? 1 : 0), minY - (minY > INT_MIN ? 1 : 0));
        if (minX == INT_MIN || minY == INT_MIN)
            bounds_ = Imgo::BoundingBox();
        return;
    }
    if (vertices_.front() != vertices_.back())
        vertices_.push_back(vertices_.front());
    numRows_ = int(rows);
    bounds_ = Imgo::BoundingBox(minX, minY, maxX, maxY);
    valid_ = true;
}

PolygonalClip::~PolygonalClip() = default;

// The active list points at this object's own sentinels and edges, so the copy is built from the
// vertices and not member by member. The stored list of a valid polygon is already closed and does
// not grow again.
SpanProviderInterface* PolygonalClip::clone() const
{
    return new PolygonalClip(int(vertices_.size()), vertices_.data(), operation_);
}

void PolygonalClip::buildEdges()
{
    edges_.reserve(vertices_.size());
    for (std::size_t i = 0; i + 1 < vertices_.size(); ++i) {
        const int x0 = roundToInt(vertices_[i].x);
        const int y0 = roundToInt(vertices_[i].y);
        const int x1 = roundToInt(vertices_[i + 1].x);
        const int y1 = roundToInt(vertices_[i + 1].y);
        // A horizontal edge crosses no row; the edges at its two ends bound the span there.
        if (y0 == y1)
            continue;
        Edge edge(x0, y0, x1, y1);
        if (edge.bottomRow < 0 || edge.topRow >= numRows_)
            continue;
        // An edge that starts above row 0 is moved to where it crosses row 0. With a top row of -3
        // it advances three rows and then joins the list at row 0.
        if (edge.topRow < 0) {
            edge.stepRows(-static_cast<long long>(edge.topRow));
            edge.topRow = 0;
        }
        edges_.push_back(edge);
    }
    // Within one top row the order does not matter: the active list is kept sorted by x.
    std::stable_sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) {
        return a.topRow != b.topRow ? a.topRow < b.topRow : a.x < b.x;
    });
}

// Leaves activeCount_ alone, unlike insertActive; the caller must lower it.
void PolygonalClip::unlinkActive(Edge* edge)
{
    edge->previous->next = edge->next;
    edge->next->previous = edge->previous;
    edge->next = edge->previous = nullptr;
}

void PolygonalClip::insertActive(Edge* edge)
{
    PolyNode* at = activeHead_.next;
    while (at != &activeTail_ && static_cast<Edge*>(at)->x < edge->x)
        at = at->next;
    edge->next = at;
    edge->previous = at->previous;
    at->previous->next = edge;
    at->previous = edge;
    ++activeCount_;
}

void PolygonalClip::begin()
{
    // A restart rebuilds the edges: stepping changed them.
    activeHead_.next = &activeTail_;
    activeTail_.previous = &activeHead_;
    activeCount_ = 0;
    nextEdge_ = 0;
    spanCount_ = 0;
    cursor_ = &activeTail_;
    row_ = 0;
    if (!valid_)
        return;
    // The active list was emptied first because its nodes are elements of this vector. For the
    // same reason edges_ must not grow once loadRow has linked any of them.
    edges_.clear();
    buildEdges();
    loadRow();
}

void PolygonalClip::end() {}

bool PolygonalClip::nextRow()
{
    if (row_ < INT_MAX)
        ++row_;
    if (!valid_)
        return row_ < numRows_;
    // Only edges already active are stepped. Those starting on this row join later, in loadRow,
    // with x already right for their top row.
    for (PolyNode* node = activeHead_.next; node != &activeTail_; node = node->next)
        static_cast<Edge*>(node)->step();
    // Insertion sort: an edge smaller than its predecessor moves back past every larger one.
    PolyNode* node = activeHead_.next;
    while (node != &activeTail_) {
        // Read before the node is moved, because relinking changes its next pointer.
        PolyNode* following = node->next;
        Edge* edge = static_cast<Edge*>(node);
        PolyNode* at = node->previous;
        if (at != &activeHead_ && static_cast<Edge*>(at)->x > edge->x) {
            while (at != &activeHead_ && static_cast<Edge*>(at)->x > edge->x)
                at = at->previous;
            edge->previous->next = edge->next;
            edge->next->previous = edge->previous;
            edge->previous = at;
            edge->next = at->next;
            at->next->previous = edge;
            at->next = edge;
        }
        node = following;
    }
    if (row_ < numRows_) {
        loadRow();
        return true;
    }
    spanCount_ = 0;
    return false;
}

void PolygonalClip::loadRow()
{
    while (nextEdge_ < edges_.size() && edges_[nextEdge_].topRow <= row_)
        insertActive(&edges_[nextEdge_++]);
    // An edge covers its top row but not its bottom row, so two edges meeting at a vertex count
    // once there. The last row is the exception: for a square from (0, 0) to (4, 4), row 4 is the
    // last of 5 and keeps both sides, so its bottom row is still filled.
    if (row_ != numRows_ - 1) {
        PolyNode* node = activeHead_.next;
        while (node != &activeTail_) {
            PolyNode* following = node->next;
            if (static_cast<Edge*>(node)->bottomRow <= row_) {
                unlinkActive(static_cast<Edge*>(node));
                --activeCount_;
            }
            node = following;
        }
    }
    cursor_ = activeHead_.next;
    spanCount_ = activeCount_ / 2;
    // Lies below every possible column, so the row's first span is never trimmed.
    lastSpanEnd_ = LLONG_MIN / 2;
}

bool PolygonalClip::getNextSpan(int& x, int& n)
{
    if (cursor_ == nullptr || cursor_ == &activeTail_ || cursor_->next == &activeTail_ || spanCount_ == 0) {
        x = n = 0;
        return false;
    }
    const Edge* first = static_cast<const Edge*>(cursor_);
    const Edge* second = static_cast<const Edge*>(cursor_->next);
    // The cursor moves on before the pair is judged, so a pair that yields nothing does not block
    // the ones after it. After a span ending at column 5, a pair (5, 5) answers false and a pair
    // (5, 8) gives columns 6 to 8.
    cursor_ = second->next;
    // Where edges cross or touch, a pair can begin on the pixel the previous pair ended on;
    // that pixel stays with the previous span so that spans never overlap.
    const long long start = std::max<long long>(first->x, lastSpanEnd_ + 1);
    if (start > second->x) {
        x = n = 0;
        return false;
    }
    x = int(start);
    n = int(std::min<long long>(static_cast<long long>(second->x) - start + 1, INT_MAX));
    lastSpanEnd_ = second->x;
    return true;
}

}  // namespace ImgoFilters

namespace InternalFilters {

StencilClip::StencilClip(Imgo::Image* image, Imgo::ImagePixel stencil) : stencil_(stencil)
{
    if (image != nullptr)
        image_ = *image;
    const Imgo::ImageRep* rep = image_.imageRep();
    // Without usable pixels the sizes stay 0 and bitsPerPixel_ stays -1, so no row yields a span.
    if (rep == nullptr || !rep->isConstructed())
        return;
    const Imgo::Size size = rep->size();
    width_ = size.width > 0 ? size.width : 0;
    height_ = size.height > 0 ? size.height : 0;
    switch (rep->dataModel()->bitsPerPixel()) {
    case Imgo::DataModelAttributes::Bits1: bitsPerPixel_ = 1; break;
    case Imgo::DataModelAttributes::Bits8: bitsPerPixel_ = 8; break;
    case Imgo::DataModelAttributes::Bits16: bitsPerPixel_ = 16; break;
    case Imgo::DataModelAttributes::Bits32: bitsPerPixel_ = 32; break;
    default: bitsPerPixel_ = -1; break;
    }
    bounds_ = Imgo::BoundingBox(0, 0, width_ - 1, height_ - 1);
    rowBuffer_.setSize(Imgo::DataModel::bytesPerRow(width_, rep->dataModel()->bitsPerPixel()));
}

StencilClip::~StencilClip() = default;

ImgoFilters::SpanProviderInterface* StencilClip::clone() const
{
    // The cast only meets the constructor's parameter type; the constructor copies from the
    // pointer and does not write through it.
    return new StencilClip(const_cast<Imgo::Image*>(&image_), stencil_);
}

void StencilClip::readRow()
{
    spanCount_ = 0;
    scan_ = 0;
    if (reader_ == nullptr || row_ >= height_)
        return;
    // The reader hands out rows in sequence, so this must run exactly once per row to keep it
    // level with row_.
    reader_->getNextRow(rowBuffer_);
    int x = 0, n = 0;
    int count = 0;
    // A dry run of getNextSpan counts the row's runs for numSpans(). It uses up scan_, which is
    // therefore set back to 0 for the caller.
    while (getNextSpan(x, n))
        ++count;
    spanCount_ = count;
    scan_ = 0;
}

void StencilClip::begin()
{
    row_ = 0;
    // A restart needs a new reader, because the old one may already be partway down the image.
    reader_.reset();
    Imgo::ImageRep* rep = image_.imageRep();
    if (rep != nullptr && height_ > 0 && width_ > 0)
        reader_.reset(rep->read(Imgo::Size(width_, height_), Imgo::Offset(0, 0)));
    readRow();
}

void StencilClip::end()
{
    row_ = 0;
    reader_.reset();
}

bool StencilClip::nextRow()
{
    if (row_ < height_)
        ++row_;
    readRow();
    return row_ < height_;
}

namespace {

// The run of pixels equal to `value` from `at`, then the run that differs: start and length.
template <class T>
bool nextRun(const unsigned char* bytes, int width, T value, int& at, int& x, int& n)
{
    // Copies the bytes out instead of casting the pointer, so the row buffer need not be aligned
    // for T.
    auto pixel = [bytes](int i) {
        T v;
        std::memcpy(&v, bytes + std::size_t(i) * sizeof(T), sizeof(T));
        return v;
    };
    int i = at;
    while (i < width && pixel(i) == value)
        ++i;
    if (i >= width) {
        at = width;
        return false;
    }
    const int first = i;
    while (i < width && pixel(i) != value)
        ++i;
    x = first;
    n = i - first;
    // The next search resumes here. For the pixels 0 0 5 7 0 9 and value 0, the calls give start 2
    // length 2, then start 5 length 1, then false.
    at = i;
    return true;
}

// The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted right by 5.
int bitAt(const unsigned char* bytes, int i) { return (bytes[i >> 3] >> (7 - (i & 7))) & 1; }

}  // namespace

bool StencilClip::getNextSpan(int& x, int& n)
{
    if (row_ >= height_ || reader_ == nullptr || bitsPerPixel_ < 0)
        return false;
    const unsigned char* bytes = rowBuffer_.data();
    const unsigned char* v = stencil_.value;
    switch (bitsPerPixel_) {
    case 8: return nextRun<unsigned char>(bytes, width_, v[0], scan_, x, n);
    case 16: {
        // Rows and pixel values are both little-endian words.
        const std::uint16_t value = static_cast<std::uint16_t>(v[0] | (v[1] << 8));
        return nextRun<std::uint16_t>(bytes, width_, value, scan_, x, n);
    }
    case 32: {
        const std::uint32_t value =
            std::uint32_t(v[0]) | (std::uint32_t(v[1]) << 8) | (std::uint32_t(v[2]) << 16) | (std::uint32_t(v[3]) << 24);
        return nextRun<std::uint32_t>(bytes, width_, value, scan_, x, n);
    }
    // Only 1-bit pixels get here, since the test at the top already turned away the width of -1.
    default: {
        // Value 1 clips to the 0 bits, anything else to the 1 bits.
        const int skip = v[0] == 1 ? 1 : 0;
        int i = scan_;
        while (i < width_ && bitAt(bytes, i) == skip)
            ++i;
        if (i >= width_) {
            scan_ = width_;
            return false;
        }
        const int first = i;
        while (i < width_ && bitAt(bytes, i) != skip)
            ++i;
        x = first;
        n = i - first;
        scan_ = i;
        return true;
    }
    }
}

}  // namespace InternalFilters
