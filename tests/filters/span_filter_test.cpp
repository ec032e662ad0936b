// SpanFilter: rows pass unchanged while providers placed at offsets combine into each
// row's spans (operations, modes, cutting, negative offsets); ExpandFilter against a
// per-pixel window of the input over gray, RGBA and bitonal rows, offsets far outside
// included; both after their last row.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "filters/span_filter.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace ImgoFilters;
using Imgo::Offset;
using Imgo::Point2d;
using Imgo::Size;

namespace {

using Span = std::pair<int, int>;  // first column, count
using RowSpans = std::vector<Span>;

// Filters clone data models through the session's allocators.
class SpanFilterTest : public ::testing::Test {
protected:
    // As a fixture member the session is built before a test body starts and destroyed after the
    // body's local filters and providers are gone, so clones made through its allocators are
    // released while it still exists.
    ImgoTest::ScopedSession session;
};
class ExpandFilterTest : public SpanFilterTest {};

// A provider with the same given spans on each of its rows.
class FixedSpans : public SpanProviderInterface {
public:
    FixedSpans(std::vector<Span> spans, int rows, Mode mode) : spans_(std::move(spans)), rows_(rows), mode_(mode)
    {
    }
    // The copy takes spans, row count and mode but not the cursor: row_ and next_ start at 0 in
    // the clone even when this object is halfway through its rows. The caller owns the returned
    // object.
    SpanProviderInterface* clone() const override { return new FixedSpans(spans_, rows_, mode_); }
    Mode mode() const override { return mode_; }
    // Both cursors go back, so a provider that has run to its end can be iterated again from the
    // first span of row 0.
    void begin() override { row_ = 0, next_ = 0; }
    void end() override { row_ = 0; }
    bool nextRow() override
    {
        // The row advances before the test, so with rows_ = 2 the first call answers true for row
        // 1 and the second false with row_ at 2. From then on getNextSpan answers false and
        // numSpans 0 until begin() is called.
        ++row_;
        next_ = 0;
        return row_ < rows_;
    }
    int numRows() const override { return rows_; }
    bool getNextSpan(int& x, int& n) override
    {
        // A false answer leaves x and n as the caller set them. The row test keeps a provider with
        // rows_ = 0 from delivering its spans.
        if (row_ >= rows_ || next_ >= spans_.size())
            return false;
        x = spans_[next_].first;
        n = spans_[next_].second;
        ++next_;
        return true;
    }
    // This is the full count for the row and does not shrink as getNextSpan consumes spans, so a
    // caller can read it at any point of the row.
    int numSpans() const override { return row_ < rows_ ? int(spans_.size()) : 0; }
    const Imgo::BoundingBox& bounds() const override { return box_; }

private:
    std::vector<Span> spans_;
    int rows_;
    Mode mode_;
    int row_ = 0;
    size_t next_ = 0;
    Imgo::BoundingBox box_;
};

// Inclusive [first, last] runs as spans.
RowSpans runs(std::initializer_list<std::pair<int, int>> firstLast)
{
    // Both ends belong to the run, hence the + 1: the pair {2, 8} becomes the span (2, 7), columns
    // 2 to 8.
    RowSpans out;
    for (const auto& r : firstLast)
        out.emplace_back(r.first, r.second - r.first + 1);
    return out;
}

// Both vectors are indexed by filter row: spans[y] and rows[y] describe the same row, and rows[y]
// holds bytesPerRow() bytes, including any padding after the last pixel.
struct Pulled {
    std::vector<RowSpans> spans;
    std::vector<std::vector<unsigned char>> rows;
};

// Every row of the filter with the spans it reports (numSpans of them, checked against
// getNextSpan, which then answers false; restartSpans gives them again).
Pulled pullSpans(Imgo::RowProviderInterface& filter, int height)
{
    Pulled out;
    // One buffer serves all the rows, which is why the bytes are copied out before the next
    // getNextRow overwrites them.
    Imgo::DataBuffer row(filter.bytesPerRow());
    for (int y = 0; y < height; ++y) {
        // The row is pulled before its spans are asked for; the span calls below describe the row
        // just delivered, so moving this line after them would pair spans with the wrong bytes.
        filter.getNextRow(row);
        out.rows.emplace_back(row.data(), row.data() + filter.bytesPerRow());
        RowSpans spans;
        const int k = filter.numSpans();
        for (int i = 0; i < k; ++i) {
            int x = -1, n = -1;
            EXPECT_TRUE(filter.getNextSpan(x, n)) << "row " << y << " span " << i;
            spans.emplace_back(x, n);
        }
        // One call beyond the reported count has to fail. Together with the loop above this pins
        // numSpans to the exact number of deliverable spans, neither more nor fewer.
        int x = 0, n = 0;
        EXPECT_FALSE(filter.getNextSpan(x, n)) << "row " << y;
        filter.restartSpans();
        // A row without spans has no first span to compare, so only its false answer is checked.
        // The second restart leaves the row rewound rather than one span in.
        if (k > 0) {
            EXPECT_TRUE(filter.getNextSpan(x, n));
            EXPECT_EQ(Span(x, n), spans[0]);
            filter.restartSpans();
        }
        out.spans.push_back(spans);
    }
    return out;
}

// The tests hand the returned pointer to a filter and never delete it themselves. Pixel x of row y
// is 7 * y + x; the largest size used here, 30 x 24, ends at 7 * 23 + 29 = 190, so no value wraps
// in a byte.
ImgoTest::GeneratedRows* grayRows(int width, int height)
{
    return new ImgoTest::GeneratedRows(Imgo::RgbGrayModel(), Size(width, height),
                                       [width](int y, unsigned char* bytes, int n) {
                                           // The input row may be longer than its pixels. Filling
                                           // it first gives the padding a known nonzero value
                                           // before the first width bytes are overwritten.
                                           std::memset(bytes, 0xA5, size_t(n));
                                           for (int x = 0; x < width; ++x)
                                               bytes[x] = static_cast<unsigned char>(7 * y + x);
                                       });
}

TEST_F(SpanFilterTest, WithoutProvidersThereIsNoSpanInformationAndRowsPassUnchanged)
{
    auto* input = grayRows(9, 4);
    SpanFilter filter(input);
    EXPECT_FALSE(filter.hasSpanInfo());
    EXPECT_EQ(filter.size(), Size(9, 4));
    EXPECT_EQ(filter.dataModel().dataModelType(), Imgo::DataModelAttributes::Gray);
    const Pulled pulled = pullSpans(filter, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(pulled.rows[size_t(y)][size_t(x)], 7 * y + x);
        // numSpans still answers 1 for a filter without providers: the span (0, 9) covers the
        // whole row even though hasSpanInfo() is false.
        EXPECT_EQ(pulled.spans[size_t(y)], RowSpans({{0, 9}}));
    }
}

// A circle of radius 5 at (10, 10): rows 5 to 15, the centre row [5, 15].
std::vector<RowSpans> circleRows(int height)
{
    // Rows start out empty and stay so wherever the circle delivers nothing: rows 0 to 4, where
    // numSpans is nonzero but getNextSpan fails, and rows from 16 on, which the loop never reaches
    // because nextRow answers false after row 15.
    std::vector<RowSpans> rows(static_cast<size_t>(height));
    CircularClip circle(Point2d(10, 10), 5.0);
    circle.begin();
    for (int y = 0; y < height; ++y) {
        int x = 0, n = 0;
        if (circle.numSpans() > 0 && circle.getNextSpan(x, n))
            rows[size_t(y)].emplace_back(x, n);
        if (!circle.nextRow())
            break;
    }
    return rows;
}

TEST_F(SpanFilterTest, ACircleRequiredOrMerelyUnited)
{
    const int width = 30, height = 24;
    const std::vector<RowSpans> circle = circleRows(height);
    // Radius 5 around column 10 gives columns 5 to 15, which is 11 pixels. Checking this first
    // keeps an empty helper result from making the comparisons below pass for the wrong reason.
    ASSERT_EQ(circle[10], RowSpans({{5, 11}}));
    // The two operations differ only once the provider has run out of rows. Required then empties
    // the row, while Spans drops the provider from the combination and leaves the whole row, (0,
    // 30).
    struct Case {
        SpanFilter::Operation operation;
        RowSpans afterTheCircle;  // rows 16 on
    } cases[] = {
        {SpanFilter::Required, {}},
        {SpanFilter::Spans, {{0, width}}},
    };
    for (const Case& c : cases) {
        SpanFilter filter(grayRows(width, height));
        filter.appendSpanProvider(CircularClip(Point2d(10, 10), 5.0), Offset(0, 0), c.operation);
        EXPECT_TRUE(filter.hasSpanInfo());
        const Pulled pulled = pullSpans(filter, height);
        for (int y = 0; y < height; ++y) {
            // Above the circle it reports a span but delivers none.
            const RowSpans expected = y < 5 ? RowSpans{} : y <= 15 ? circle[size_t(y)] : c.afterTheCircle;
            EXPECT_EQ(pulled.spans[size_t(y)], expected) << "operation " << c.operation << " row " << y;
        }
        EXPECT_EQ(filter.rowsRemaining(), 0);
    }
}

TEST_F(SpanFilterTest, GapsOfACircleIncludeItsEdgePixels)
{
    // Radius 2 at (7, 7) covers columns 5 to 9 on its centre row.
    SpanFilter filter(grayRows(20, 12));
    // The gaps share their end pixels with the circle: its centre row covers columns 5 to 9, and
    // the gaps are 0 to 5 and 9 to 19, so columns 5 and 9 belong to both.
    filter.appendSpanProvider(CircularClip(Point2d(7, 7), 2.0), Offset(0, 0), SpanFilter::Gaps);
    const Pulled pulled = pullSpans(filter, 12);
    EXPECT_EQ(pulled.spans[7], runs({{0, 5}, {9, 19}}));
    // Rows above the circle: it takes part with no span kept, so the whole row is a gap.
    EXPECT_EQ(pulled.spans[2], runs({{0, 19}}));
}

TEST_F(SpanFilterTest, OffsetsMoveProvidersAndSpansAreCutToTheRow)
{
    // Radius 2 at (5, 5): rows 3 to 7, spans (4, 3), (3, 5), (3, 5), (3, 5), (4, 3).
    struct Case {
        const char* name;
        Offset offset;
        // Filter row y reads circle row y - offset.y. With offset (-6, -3), row 0 is circle row 3:
        // columns 4 to 6 move to -2 to 0 and are cut to (0, 1). With (9, -4), row 3 is circle row
        // 7: columns 4 to 6 move to 13 to 15 and are cut to (13, 2), as the row ends at column 14.
        std::vector<RowSpans> rows;  // filter rows 0 to 4
    } cases[] = {
        {"negative y", {0, -5}, {{{3, 5}}, {{3, 5}}, {{4, 3}}, {}, {}}},
        {"negative y and x past the left end", {-6, -3}, {{{0, 1}}, {{0, 2}}, {{0, 2}}, {{0, 2}}, {{0, 1}}}},
        {"past the right end", {9, -4}, {{{12, 3}}, {{12, 3}}, {{12, 3}}, {{13, 2}}, {}}},
        {"wholly left of the row", {-20, -3}, {{}, {}, {}, {}, {}}},
        {"wholly right of the row", {12, -3}, {{}, {}, {}, {}, {}}},
        {"below", {0, 1}, {{}, {}, {}, {}, {{4, 3}}}},
    };
    for (const Case& c : cases) {
        SpanFilter filter(grayRows(15, 5));
        filter.appendSpanProvider(CircularClip(Point2d(5, 5), 2.0), c.offset, SpanFilter::Required);
        const Pulled pulled = pullSpans(filter, 5);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(pulled.spans[size_t(y)], c.rows[size_t(y)]) << c.name << " row " << y;
    }
    // Offsets at the ends of the int range move spans out of every row without wrapping.
    for (Offset extreme : {Offset(INT_MIN, -3), Offset(INT_MAX, -3), Offset(INT_MAX - 4, INT_MIN + 1)}) {
        SpanFilter filter(grayRows(15, 3));
        // INT_MAX plus the first column 3 does not fit an int. With INT_MAX - 4 the first column
        // still fits, at INT_MAX - 1, but adding the count 5 to it does not, so the sum for the
        // end of a span is covered as well as the one for its start.
        filter.appendSpanProvider(CircularClip(Point2d(5, 5), 2.0), extreme, SpanFilter::Spans);
        // Only the range is checked, not which spans come back: with the operation Spans a row may
        // also be reported whole, as (0, 15), once the provider has no more rows.
        const Pulled pulled = pullSpans(filter, 3);
        for (const RowSpans& row : pulled.spans)
            for (const Span& s : row)
                EXPECT_TRUE(s.first >= 0 && s.first + s.second <= 15) << extreme.x << "," << extreme.y;
    }
}

// The first provider's spans seed the row and the second one's mode decides how they combine.
// Intersecting drops an overlap of a single pixel: 2 to 5 with 5 to 9 share column 5 and give
// nothing. Uniting keeps runs apart when a column lies between them, as with 2 to 4 and 6 to 9.
TEST_F(SpanFilterTest, ModesIntersectOrUniteTheProvidersInOrder)
{
    using M = SpanProviderInterface::Mode;
    struct Case {
        const char* name;
        RowSpans first;
        RowSpans second;
        M secondMode;
        RowSpans expected;
    } cases[] = {
        {"intersect overlapping", runs({{2, 8}}), runs({{5, 12}}), M::Intersect, runs({{5, 8}})},
        {"intersect touching only", runs({{2, 5}}), runs({{5, 9}}), M::Intersect, {}},
        {"intersect splits", runs({{0, 20}}), runs({{2, 5}, {8, 10}}), M::Intersect, runs({{2, 5}, {8, 10}})},
        {"intersect with nothing", runs({{0, 20}}), {}, M::Intersect, {}},
        {"unite apart", runs({{2, 4}}), runs({{6, 9}}), M::Unite, runs({{2, 4}, {6, 9}})},
        {"unite overlapping", runs({{0, 3}}), runs({{2, 6}}), M::Unite, runs({{0, 6}})},
        {"unite enclosing", runs({{2, 3}}), runs({{0, 9}}), M::Unite, runs({{0, 9}})},
        {"unite several", runs({{3, 5}, {12, 14}}), runs({{0, 1}, {4, 8}, {10, 12}, {18, 19}}), M::Unite,
         runs({{0, 1}, {3, 8}, {10, 14}, {18, 19}})},
        {"unite bridging", runs({{0, 3}, {6, 9}}), runs({{2, 7}}), M::Unite, runs({{0, 9}})},
        // A run reaching the first pixel of the next one merges with it rather than overlap it.
        {"unite reaching a run's first pixel", runs({{0, 3}, {7, 9}}), runs({{2, 7}}), M::Unite, runs({{0, 9}})},
    };
    for (const Case& c : cases) {
        SpanFilter filter(grayRows(20, 3));
        filter.appendSpanProvider(FixedSpans(c.first, 3, M::Intersect), Offset(0, 0), SpanFilter::Spans);
        // Both providers last for the filter's 3 rows, so the result depends on their modes alone.
        // A provider that takes part with no spans still counts: intersecting with an empty list
        // empties the row.
        filter.appendSpanProvider(FixedSpans(c.second, 3, c.secondMode), Offset(0, 0), SpanFilter::Spans);
        const Pulled pulled = pullSpans(filter, 3);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(pulled.spans[size_t(y)], c.expected) << c.name << " row " << y;
    }

    // Polygons as the shapes: a rectangle uniting (its Operation UniteSpans) into another.
    const Point2d left[] = {{0, 0}, {3, 0}, {3, 4}, {0, 4}};
    const Point2d right[] = {{2, 0}, {6, 0}, {6, 4}, {2, 4}};
    SpanFilter filter(grayRows(20, 5));
    // Both rectangles reach down to row 4, the last of the filter's five rows, so neither drops
    // out early. Columns 0 to 3 united with 2 to 6 give the single run 0 to 6.
    filter.appendSpanProvider(PolygonalClip(4, left, PolygonalClip::IntersectSpans), Offset(0, 0), SpanFilter::Required);
    filter.appendSpanProvider(PolygonalClip(4, right, PolygonalClip::UniteSpans), Offset(0, 0), SpanFilter::Spans);
    const Pulled pulled = pullSpans(filter, 5);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(pulled.spans[size_t(y)], runs({{0, 6}})) << "row " << y;
}

TEST_F(SpanFilterTest, ARequiredProviderThatIsNotDeliveringEmptiesTheRow)
{
    using M = SpanProviderInterface::Mode;
    // The second provider starts on row 2 and ends after row 3.
    SpanFilter filter(grayRows(20, 6));
    filter.appendSpanProvider(FixedSpans(runs({{0, 10}}), 6, M::Intersect), Offset(0, 0), SpanFilter::Spans);
    // Offset 2 and two rows make this provider active on filter rows 2 and 3. There 0 to 10 and 4
    // to 15 meet in 4 to 10; on the other four rows the operation Required leaves nothing,
    // although the first provider still delivers.
    filter.appendSpanProvider(FixedSpans(runs({{4, 15}}), 2, M::Intersect), Offset(0, 2), SpanFilter::Required);
    const Pulled pulled = pullSpans(filter, 6);
    const std::vector<RowSpans> expected = {{}, {}, runs({{4, 10}}), runs({{4, 10}}), {}, {}};
    EXPECT_EQ(pulled.spans, expected);

    // A provider uniting with nothing yet seeds the row by itself.
    SpanFilter late(grayRows(20, 4));
    // This provider comes first in the list but starts on row 2. On row 0 only the second one
    // delivers, so its run 5 to 6 stands alone; by row 3 both take part and the result is in
    // column order, not in the order they were appended.
    late.appendSpanProvider(FixedSpans(runs({{1, 2}}), 4, M::Unite), Offset(0, 2), SpanFilter::Spans);
    late.appendSpanProvider(FixedSpans(runs({{5, 6}}), 4, M::Unite), Offset(0, 0), SpanFilter::Spans);
    const Pulled pulledLate = pullSpans(late, 4);
    EXPECT_EQ(pulledLate.spans[0], runs({{5, 6}}));
    EXPECT_EQ(pulledLate.spans[3], runs({{1, 2}, {5, 6}}));
}

TEST_F(SpanFilterTest, AfterTheLastRowNeitherBufferNorInputIsTouched)
{
    struct Filter {
        const char* name;
        std::function<Imgo::RowProviderInterface*(Imgo::RowProviderInterface*)> make;
    } filters[] = {
        {"SpanFilter",
         [](Imgo::RowProviderInterface* in) {
             auto* f = new SpanFilter(in);
             f->appendSpanProvider(CircularClip(Point2d(2, 1), 1.0), Offset(0, 0), SpanFilter::Spans);
             return f;
         }},
        {"ExpandFilter", [](Imgo::RowProviderInterface* in) {
             Imgo::ImagePixel fill(Imgo::DataModelAttributes::PixelGray8);
             // A gray pixel uses only the first byte of the value. The window below starts one
             // column left of the 5-pixel input and is 7 wide, so each row has one fill pixel at
             // either end.
             fill.value[0] = 3;
             return new ExpandFilter(in, Offset(-1, 0), Size(7, 3), fill);
         }}};
    for (const Filter& f : filters) {
        // The raw pointer is kept to read rowsDelivered later. It may only be used while the
        // filter holding the rows is alive, which is the case up to the end of this loop body.
        auto* rows = grayRows(5, 3);
        std::unique_ptr<Imgo::RowProviderInterface> filter(f.make(rows));
        Imgo::DataBuffer row(filter->bytesPerRow());
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(filter->rowsRemaining(), 3 - r) << f.name;
            filter->getNextRow(row);
        }
        // Pixel values here are at most 18 and the padding is 0xA5, so a late write of row data
        // would replace 0xAB and be seen by the byte loop.
        std::memset(row.data(), 0xAB, size_t(row.numBytes()));
        // Two extra calls are made, so a remaining-row count that drops below 0 on the first or
        // second of them fails the check for 0 below.
        filter->getNextRow(row);
        filter->getNextRow(row);
        EXPECT_EQ(rows->rowsDelivered, 3) << f.name;
        EXPECT_EQ(filter->rowsRemaining(), 0) << f.name;
        for (int i = 0; i < row.numBytes(); ++i)
            ASSERT_EQ(row.data()[i], 0xAB) << f.name << ": byte " << i;
    }
}

// ---- ExpandFilter ----

struct Model {
    const char* name;
    // Each call makes a new model that the caller owns; the tests put it in a unique_ptr.
    std::function<Imgo::DataModel*()> make;
    int bits;
};

// The order matters: the short-buffer test takes the 32-bit model by its index, kModels[1], so a
// new entry belongs after that one or the index has to change.
const Model kModels[] = {
    {"gray", [] { return new Imgo::RgbGrayModel(); }, 8},
    {"rgba",
     [] { return new Imgo::RgbModel(Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA); },
     32},
    {"bitonal", [] { return new Imgo::BitonalModel(); }, 1},
};

// Pixel x of a row as an integer of the model's width.
unsigned pixelAt(const unsigned char* row, int x, int bits)
{
    // Bits are counted from the high end of a byte: pixel 9 is in byte 1 and is shifted down by 7
    // - 1 = 6.
    if (bits == 1)
        return (row[x / 8] >> (7 - x % 8)) & 1u;
    // Fewer than 4 bytes may be copied, so v starts at 0. For 8 bits the one byte lands in the low
    // byte of v on a little-endian machine, which is what makes it comparable with inputPixel.
    unsigned v = 0;
    std::memcpy(&v, row + size_t(x) * size_t(bits / 8), size_t(bits / 8));
    return v;
}

unsigned inputPixel(int x, int y, int bits)
{
    // For the 6 x 4 input v runs from 1 to 5 * 37 + 3 * 11 + 1 = 219 without repeating, so a pixel
    // from the wrong column or row shows. In the 32-bit form v = 1 becomes 0x81010101; the flipped
    // top bit makes one byte differ from the other three, so reordered bytes show too.
    const unsigned v = unsigned(x * 37 + y * 11 + 1);
    return bits == 1 ? ((x + y) % 3 == 0 ? 1u : 0u) : bits == 8 ? (v & 0xFFu) : (v * 0x01010101u) ^ 0x80000000u;
}

ImgoTest::GeneratedRows* patternRows(const Imgo::DataModel& model, int bits, Size size)
{
    // size and bits are captured by value because the generator runs after this function has
    // returned.
    return new ImgoTest::GeneratedRows(model, size, [size, bits](int y, unsigned char* bytes, int n) {
        // Bitonal pixels are OR-ed into their byte, so the byte has to start at 0 or bits from an
        // earlier row would remain.
        std::memset(bytes, 0, size_t(n));
        for (int x = 0; x < size.width; ++x) {
            const unsigned v = inputPixel(x, y, bits);
            if (bits == 1)
                bytes[x / 8] = static_cast<unsigned char>(bytes[x / 8] | (v << (7 - x % 8)));
            else
                std::memcpy(bytes + size_t(x) * size_t(bits / 8), &v, size_t(bits / 8));
        }
    });
}

TEST_F(ExpandFilterTest, WindowsOfTheInputInAFillCanvas)
{
    const Size input(6, 4);
    // Output pixel (x, y) is input pixel (x + offset.x, y + offset.y), or fill outside the input.
    // In the framed case output column 2 is input column 0, and column 8 would be input column 6,
    // one past the end, so it is fill.
    struct Case {
        const char* name;
        Offset offset;
        Size size;
    } cases[] = {
        {"framed: 2 left, 1 right, a row above and below", {-2, -1}, {9, 6}},
        {"cropped inside", {1, 1}, {3, 2}},
        {"same size", {0, 0}, {6, 4}},
        {"shifted right and down", {3, 2}, {8, 5}},
        {"wider than the input on both sides", {-3, 0}, {20, 4}},
        {"x at the input width", {6, 0}, {5, 3}},
        {"x past the input width", {40, -1}, {5, 3}},
        {"x left of the whole row", {-30, 0}, {5, 3}},
        {"y past the input height", {0, 4}, {6, 3}},
        {"y far above", {0, -100}, {6, 3}},
        {"int extremes", {INT_MIN, INT_MAX}, {4, 2}},
        {"int extremes the other way", {INT_MAX, INT_MIN}, {4, 2}},
        {"empty output", {0, 0}, {0, 0}},
        {"negative size", {0, 0}, {-5, -5}},
    };
    for (const Model& m : kModels) {
        for (const Case& c : cases) {
            std::unique_ptr<Imgo::DataModel> model(m.make());
            auto* rows = patternRows(*model, m.bits, input);
            Imgo::ImagePixel fill(model->pixelType());
            fill.setToZero();
            // The gray fill 0xEE is 238, above the largest input value 219, so fill and input
            // cannot be confused. The bitonal fill 1 also occurs in the input, so there only the
            // expected position tells them apart.
            const unsigned fillValue = m.bits == 1 ? 1u : m.bits == 8 ? 0xEEu : 0x11223344u;
            std::memcpy(fill.value, &fillValue, 4);
            ExpandFilter filter(rows, c.offset, c.size, fill);
            // Negative sizes count as empty: (-5, -5) has to behave as 0 x 0, with no rows
            // remaining and the single span (0, 0).
            const Size out(std::max(c.size.width, 0), std::max(c.size.height, 0));
            EXPECT_EQ(filter.size(), out) << c.name;
            EXPECT_EQ(filter.rowsRemaining(), out.height);
            EXPECT_EQ(filter.numSpans(), 1);
            // The span is asked for before the first row is pulled: the filter reports its whole
            // width as one span from the start.
            int sx = -1, sn = -1;
            EXPECT_TRUE(filter.getNextSpan(sx, sn));
            EXPECT_EQ(Span(sx, sn), Span(0, out.width));
            Imgo::DataBuffer row(filter.bytesPerRow() + 8);
            for (int y = 0; y < out.height; ++y) {
                // The buffer is refilled for each row, so a pixel the filter leaves unwritten
                // shows up as 0x5A and not as a matching value left from the row before.
                std::memset(row.data(), 0x5A, size_t(row.numBytes()));
                filter.getNextRow(row);
                for (int x = 0; x < out.width; ++x) {
                    // The sums are made in long long because INT_MAX + 1 already overflows an int
                    // at x = 1. The casts back to int below are reached only for positions inside
                    // the input.
                    const long long ix = (long long)x + c.offset.x, iy = (long long)y + c.offset.y;
                    const bool inside = ix >= 0 && ix < input.width && iy >= 0 && iy < input.height;
                    const unsigned expected = inside ? inputPixel(int(ix), int(iy), m.bits) : fillValue;
                    ASSERT_EQ(pixelAt(row.data(), x, m.bits), expected)
                        << m.name << ", " << c.name << ": pixel " << x << "," << y;
                }
                // Nothing written past the row.
                for (int i = filter.bytesPerRow(); i < row.numBytes(); ++i)
                    ASSERT_EQ(row.data()[i], 0x5A) << m.name << ", " << c.name;
            }
            EXPECT_EQ(filter.rowsRemaining(), 0);
            // An upper bound, since a window that ends above the last input row or misses the
            // input need not read all of it.
            EXPECT_LE(rows->rowsDelivered, input.height) << m.name << ", " << c.name << ": read past the input";
        }
    }
}

TEST_F(ExpandFilterTest, TheFramedRowsOneByOne)
{
    // Input 3 x 2 gray, offset (-2, -1), output 6 x 4: fill, 2 fill + row + 1 fill, fill.
    auto* rows = new ImgoTest::GeneratedRows(Imgo::RgbGrayModel(), Size(3, 2), [](int y, unsigned char* bytes, int) {
        bytes[0] = static_cast<unsigned char>(10 * y + 1);
        bytes[1] = static_cast<unsigned char>(10 * y + 2);
        bytes[2] = static_cast<unsigned char>(10 * y + 3);
    });
    Imgo::ImagePixel fill(Imgo::DataModelAttributes::PixelGray8);
    fill.value[0] = 99;
    ExpandFilter filter(rows, Offset(-2, -1), Size(6, 4), fill);
    const std::vector<std::vector<unsigned char>> expected = {
        {99, 99, 99, 99, 99, 99}, {99, 99, 1, 2, 3, 99}, {99, 99, 11, 12, 13, 99}, {99, 99, 99, 99, 99, 99}};
    Imgo::DataBuffer row(filter.bytesPerRow());
    for (size_t y = 0; y < expected.size(); ++y) {
        filter.getNextRow(row);
        // Only the six pixels are compared; bytesPerRow() may be larger than the width.
        EXPECT_EQ(std::vector<unsigned char>(row.data(), row.data() + 6), expected[y]) << "row " << y;
    }
}

TEST_F(ExpandFilterTest, AShortCallerBufferGetsOnlyThePixelsThatFit)
{
    // Guarded by the sanitizer build: nothing is written past the 5 bytes.
    Imgo::ImagePixel fill(Imgo::DataModelAttributes::PixelRgba8Order1);
    fill.setToZero();
    std::unique_ptr<Imgo::DataModel> model(kModels[1].make());
    // A full output row takes 12 * 4 = 48 bytes, while the buffer below holds one whole pixel and
    // one byte more. With offset -1 that first pixel is fill, hence the expected 0.
    ExpandFilter filter(patternRows(*model, 32, Size(10, 2)), Offset(-1, 0), Size(12, 2), fill);
    Imgo::DataBuffer row(5);
    filter.getNextRow(row);
    EXPECT_EQ(pixelAt(row.data(), 0, 32), 0u);
    filter.getNextRow(row);
    // A cut row still counts as delivered: two calls use up the two rows although most of their
    // pixels had nowhere to go.
    EXPECT_EQ(filter.rowsRemaining(), 0);
}

}  // namespace
