// CountDataFilter and CountDataUsage: counts per mode, spans, progress steps and
// cancellation, skipped keys, and inputs that are refused and stay the caller's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "filters/count_data.h"
#include "filters/span_filter.h"
#include "filters/span_providers.h"
#include "image/color/palette_model.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace InternalFilters;
using DMA = Imgo::DataModelAttributes;
using PaletteTest::pullAll;

namespace {

// Conversions between models need a session.
class CountDataUsageTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};
class CountDataFilterTest : public ::testing::Test {
    ImgoTest::ScopedSession session_;
};

// Collects the `done` values it is given and asks for a stop by returning false. Done rows are
// reported from 1 upwards in these cases, so the default `stopAt` of -1 matches none of them and
// the run goes to its end.
struct Recorder : Imgo::ProgressCallbackInterface {
    explicit Recorder(int stopAt = -1) : stopAt(stopAt) {}
    bool progress(int done, int total) override
    {
        reports.push_back(done);
        lastTotal = total;
        return done != stopAt;
    }
    int stopAt;
    int lastTotal = 0;
    std::vector<int> reports;
};

using Histogram = std::vector<unsigned int>;

// Each call gets a fresh generated source and hands it over; nothing here deletes it, because an
// accepted input is consumed by the call.
TEST_F(CountDataUsageTest, ProgressStepsAndCancellation)
{
    struct Case {
        int rows;
        int stopAt;
        int expectedReports;
        int firstReport;
        int countedRows;
    };
    // The report interval follows the row count: 1000 rows are reported in tens, giving 100
    // reports, while 50 and 150 rows are reported one by one. In the third case the report of 10
    // is refused before the tenth row is counted, so 9 rows remain in the result.
    const Case cases[] = {{1000, -1, 100, 10, 1000}, {50, -1, 50, 1, 50}, {1000, 10, 1, 10, 9}, {150, -1, 150, 1, 150}};
    for (const Case& c : cases) {
        // The start value 123 shows that the call clears the histogram: level 3 does not occur in
        // the image, and its bin must end at 0.
        Histogram h(256, 123);
        Recorder progress(c.stopAt);
        int count = -1;
        CountDataUsage::data8Usage(PaletteTest::grayRows(3, c.rows, [](int x, int) { return x; }), h.data(), count,
                                   &progress);
        ASSERT_EQ(int(progress.reports.size()), c.expectedReports) << c.rows;
        EXPECT_EQ(progress.reports.front(), c.firstReport);
        EXPECT_EQ(progress.lastTotal, c.rows);
        // Each row holds the levels 0, 1 and 2 once, so the total is three per counted row and
        // each of these bins equals the number of counted rows.
        EXPECT_EQ(count, 3 * c.countedRows);
        EXPECT_EQ(h[0], unsigned(c.countedRows));
        EXPECT_EQ(h[2], unsigned(c.countedRows));
        EXPECT_EQ(h[3], 0u);
    }
    Histogram h(256);
    int count = 0;
    // Progress is optional: a null callback still counts all 4 x 2 pixels.
    CountDataUsage::data8Usage(PaletteTest::grayRows(4, 2, [](int, int) { return 9; }), h.data(), count, nullptr);
    EXPECT_EQ(h[9], 8u);
}

// The sources stay in a `unique_ptr` because a refused input is not taken over; if the call
// deleted it as well, it would be freed twice.
TEST_F(CountDataUsageTest, RefusedInputsAreNotConsumed)
{
    Histogram r(256, 5), g(256, 5), b(256, 5), l(256, 5);
    int count = 77;
    std::unique_ptr<ImgoTest::GeneratedRows> gray(PaletteTest::grayRows(4, 4, [](int, int) { return 1; }));
    // Gray rows are not accepted for the channel counts. The refusal has to come before any work:
    // no row is read and the bins keep their 5, so they are not even cleared.
    CountDataUsage::rgbaChannelUsage(gray.get(), r.data(), g.data(), b.data(), l.data(), false, {}, count, nullptr);
    EXPECT_EQ(gray->rowsDelivered, 0);
    EXPECT_EQ(r[0], 5u);

    std::unique_ptr<ImgoTest::GeneratedRows> rgba(
        PaletteTest::rgbaRows(4, 4, [](int, int) { return Imgo::RgbColor{1, 2, 3, 4}; }));
    Histogram h(256, 5);
    CountDataUsage::data8Usage(rgba.get(), h.data(), count, nullptr);
    EXPECT_EQ(rgba->rowsDelivered, 0);

    std::unique_ptr<ImgoTest::GeneratedRows> refused(PaletteTest::rgbaRows(4, 4, [](int, int) { return Imgo::RgbColor{}; }));
    // One histogram does not fit an RGBA input, so the filter reports itself invalid. It is
    // destroyed before `refused`, which still owns the source.
    CountDataFilter filter(refused.get(), h.data());
    EXPECT_FALSE(filter.isValid());
}

TEST_F(CountDataUsageTest, ChannelsLuminanceAndKeys)
{
    const std::vector<Imgo::RgbColor> pixels = {{255, 0, 0, 255}, {10, 20, 30, 255}, {10, 20, 30, 0}, {0, 0, 0, 0}};
    // Each count consumes its source, so every call needs a new one. The pixels are captured by
    // value, and both rows repeat the same four colours.
    auto source = [&] { return PaletteTest::rgbaRows(4, 2, [pixels](int x, int) { return pixels[size_t(x)]; }); };
    Histogram r(256), g(256), b(256), l(256);
    int count = 0;
    CountDataUsage::rgbaChannelUsage(source(), r.data(), g.data(), b.data(), l.data(), false, {}, count, nullptr);
    EXPECT_EQ(count, 8);
    // Pure red occurs once in each of the two rows and has luminance 76. Green 20 counts four
    // times, since without a key the alpha of the third pixel plays no part.
    EXPECT_EQ(r[255], 2u);
    EXPECT_EQ(l[76], 2u);
    EXPECT_EQ(g[20], 4u);

    // The key matches all four bytes: the transparent (10, 20, 30) is still counted.
    CountDataUsage::rgbaChannelUsage(source(), r.data(), g.data(), b.data(), l.data(), true, {10, 20, 30, 255}, count,
                                     nullptr);
    // The key removes the opaque (10, 20, 30) from both rows, 8 - 2 = 6, and the same two from
    // green's bin 20.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(g[20], 2u);
    EXPECT_EQ(r[255], 2u);

    // A palette input is promoted to RGBA.
    const Imgo::RgbColor entries[2] = {{255, 0, 0, 255}, {0, 0, 200, 255}};
    // One row with the indices 0, 1, 1: one red and two blue pixels once the entries are looked
    // up.
    auto* indices = new ImgoTest::GeneratedRows(Imgo::RgbPaletteModel(2, entries), Imgo::Size(3, 1),
                                                [](int, unsigned char* p, int) { p[0] = 0, p[1] = 1, p[2] = 1; });
    CountDataUsage::rgbaChannelUsage(indices, r.data(), g.data(), b.data(), l.data(), false, {}, count, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(b[200], 2u);
    // The histograms are reused from the calls above, where this bin held 2; the 1 shows that each
    // call starts from zero.
    EXPECT_EQ(l[76], 1u);
}

TEST_F(CountDataFilterTest, PassesRowsOnAndAccumulates)
{
    // Unlike the usage functions, the filter adds to what the histograms hold. Red starts at 1 in
    // each bin, so two rows with one 255 each end at 3.
    Histogram r(256, 1), g(256), b(256), l(256);
    auto* input = PaletteTest::rgbaRows(3, 2, [](int x, int) {
        return Imgo::RgbColor{static_cast<unsigned char>(x == 0 ? 255 : x), 0, 0, 9};
    });
    CountDataFilter f(input, r.data(), g.data(), b.data(), l.data());
    ASSERT_TRUE(f.isValid());
    // Counting happens as the rows are pulled, so the histograms are complete only after this
    // call.
    const auto rows = pullAll(f);
    EXPECT_EQ(rows[1][0], 255);
    EXPECT_EQ(rows[1][3], 9);
    EXPECT_EQ(r[255], 3u);  // 1 already there, not cleared
    EXPECT_EQ(r[2], 3u);
    EXPECT_EQ(g[0], 6u);
    EXPECT_EQ(l[76], 2u);
    Imgo::DataBuffer after(f.bytesPerRow());
    // A pull past the last row must neither ask the input for another row nor count the old one
    // again.
    f.getNextRow(after);
    EXPECT_EQ(input->rowsDelivered, 2);
    EXPECT_EQ(r[255], 3u);

    Histogram three(256), unused(256);
    // Without a luminance histogram the filter still counts the channels. Green and blue may share
    // one array here because its contents are not examined.
    CountDataFilter noLuminance(PaletteTest::rgbaRows(2, 1, [](int, int) { return Imgo::RgbColor{4, 5, 6, 7}; }),
                                three.data(), unused.data(), unused.data());
    pullAll(noLuminance);
    EXPECT_EQ(three[4], 2u);
}

TEST_F(CountDataFilterTest, SpansRestrictTheCounts)
{
    // Spans of the input itself, and spans of a span filter in front.
    Histogram h(256);
    auto* input = PaletteTest::grayRows(20, 3, [](int x, int) { return x; });
    // Spans are start and length: {2, 3} covers x 2 to 4, and {15, 10} runs past the row and has
    // to be cut at 19. Three rows give 3 in each covered bin.
    input->spans = {{2, 3}, {15, 10}};
    CountDataFilter f(input, h.data());
    pullAll(f);
    for (int v = 0; v < 20; ++v)
        ASSERT_EQ(h[size_t(v)], (v >= 2 && v < 5) || v >= 15 ? 3u : 0u) << v;
    // The span list is used up while a row is read, so it has to be restarted for each of the
    // three rows.
    EXPECT_GE(input->restarts, 3);

    // The expected counts are the pixels of the spans the same span filter reports.
    const Imgo::Point2d corners[] = {{6, 1}, {10, 1}, {10, 3}, {6, 3}};
    // Builds the same clipped image twice, once for the reference and once for the call under
    // test, because each run uses up its rows.
    auto makeClipped = [&] {
        auto* clipped = new ImgoFilters::SpanFilter(PaletteTest::grayRows(20, 5, [](int x, int) { return x; }));
        clipped->appendSpanProvider(ImgoFilters::PolygonalClip(4, corners, ImgoFilters::PolygonalClip::IntersectSpans),
                                    Imgo::Offset(0, 0), ImgoFilters::SpanFilter::Required);
        return clipped;
    };
    Histogram expected(256);
    int expectedCount = 0;
    {
        std::unique_ptr<ImgoFilters::SpanFilter> reference(makeClipped());
        Imgo::DataBuffer row(reference->bytesPerRow());
        while (reference->rowsRemaining() > 0) {
            reference->getNextRow(row);
            // The spans describe the row just fetched, so they are read after `getNextRow`. The
            // level equals x, which lets the span's positions serve directly as bins.
            const int spans = reference->numSpans();
            for (int s = 0; s < spans; ++s) {
                int x = 0, n = 0;
                if (!reference->getNextSpan(x, n))
                    continue;
                for (int i = x; i < x + n && i < 20; ++i)
                    if (i >= 0) {
                        ++expected[size_t(i)];
                        ++expectedCount;
                    }
            }
        }
    }
    // These limits guard the comparison: the clip must keep some pixels and drop some of the 20 x
    // 5 = 100, or equal histograms would say nothing about spans.
    ASSERT_GT(expectedCount, 0);
    ASSERT_LT(expectedCount, 100);
    Histogram counted(256);
    int count = 0;
    CountDataUsage::data8Usage(makeClipped(), counted.data(), count, nullptr);
    EXPECT_EQ(count, expectedCount);
    EXPECT_EQ(counted, expected);
}

}  // namespace
