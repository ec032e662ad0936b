// Linear and rectangular gradients: colours at the ends, caching, the band arithmetic,
// the HSV hue directions, transition tables and the buffer checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/gradients.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "support/session_fixture.h"

namespace {

using ImgoFilters::Gradient;
using ImgoFilters::LinearGradient;
using ImgoFilters::RectangularGradient;

// Row buffers take their memory through the session.
class LinearGradientTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};
using GradientTest = LinearGradientTest;
using RectangularGradientTest = LinearGradientTest;

const Imgo::RgbColor kBlack{0, 0, 0, 255};
const Imgo::RgbColor kWhite{255, 255, 255, 255};
const Imgo::RgbColor kRed{255, 0, 0, 255};
const Imgo::RgbColor kGreen{0, 255, 0, 255};

std::vector<std::vector<unsigned char>> allRows(Imgo::RowProviderInterface& gradient)
{
    std::vector<std::vector<unsigned char>> rows;
    Imgo::DataBuffer row(gradient.bytesPerRow());
    while (gradient.rowsRemaining() > 0) {
        gradient.getNextRow(row);
        rows.emplace_back(row.data(), row.data() + row.numBytes());
    }
    return rows;
}

int hueOf(const unsigned char* p)
{
    const int r = p[0], g = p[1], b = p[2];
    const int v = std::max({r, g, b}), d = v - std::min({r, g, b});
    if (d == 0)
        return -1;
    double h = r == v ? double(g - b) / d : g == v ? double(b - r) / d + 2 : double(r - g) / d + 4;
    h *= 60;
    return int(h < 0 ? h + 360 : h);
}

TEST_F(LinearGradientTest, HorizontalRunsFromTheFirstColourToTheLastAndCachesItsRow)
{
    const Imgo::RgbModel rgb;
    const Imgo::RgbColor colours[] = {kBlack, kWhite};
    LinearGradient gradient({100, 10}, &rgb, {0, 0}, {99, 0}, Gradient::Rgb, 2, colours);
    ASSERT_TRUE(gradient.isValid());
    EXPECT_EQ(gradient.bytesPerRow(), 400);
    const auto rows = allRows(gradient);
    ASSERT_EQ(rows.size(), 10u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[0][k], 0);
        EXPECT_EQ(rows[0][99 * 4 + k], 255);
    }
    for (const auto& row : rows)
        EXPECT_EQ(row, rows[0]);
    // (c1 - c0 + 1) x u = 256 u: 255 is reached at u = 254.5 / 256, before the far end,
    // and every pixel stays within one of 256 u (the rounding carry dithers the steps).
    LinearGradient wide({1000, 1}, &rgb, {0, 0}, {999, 0}, Gradient::Rgb, 2, colours);
    const auto wideRow = allRows(wide)[0];
    int first255 = -1;
    for (int x = 0; x < 1000; ++x) {
        ASSERT_LE(std::fabs(wideRow[x * 4] - std::min(256.0 * x / 999, 255.0)), 1.0) << x;
        if (first255 < 0 && wideRow[x * 4] == 255)
            first255 = x;
    }
    EXPECT_GE(first255, 992);
    EXPECT_LE(first255, 994);
    // The gray at the middle: 256 x 50/99 = 129.3.
    EXPECT_EQ(rows[0][50 * 4], 129);
}

TEST_F(LinearGradientTest, VerticalFillsEachRowWithOneColour)
{
    const Imgo::RgbGrayModel gray;
    const Imgo::RgbColor colours[] = {kBlack, kWhite};
    LinearGradient gradient({13, 20}, &gray, {4, 0}, {4, 19}, Gradient::Rgb, 2, colours);
    ASSERT_TRUE(gradient.isValid());
    const auto rows = allRows(gradient);
    ASSERT_EQ(rows.size(), 20u);
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 13; ++x)
            ASSERT_EQ(rows[y][x], rows[y][0]) << y;
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[19][0], 255);
    EXPECT_LT(rows[5][0], rows[10][0]);
}

TEST_F(LinearGradientTest, ObliqueAndCoincidingPoints)
{
    const Imgo::RgbModel rgb;
    const Imgo::RgbColor colours[] = {kBlack, kWhite};
    // Along the diagonal, pixels on one perpendicular share their colour; beyond the ends
    // they take the end colours.
    LinearGradient oblique({40, 40}, &rgb, {10, 10}, {30, 30}, Gradient::Rgb, 2, colours);
    const auto rows = allRows(oblique);
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[39][39 * 4], 255);
    EXPECT_EQ(rows[15][25 * 4], rows[25][15 * 4]);
    EXPECT_EQ(rows[20][20 * 4], rows[10][30 * 4]);

    // Two equal points: the first colour everywhere, no division by the zero length.
    const Imgo::RgbColor redGreen[] = {kRed, kGreen};
    LinearGradient point({5, 3}, &rgb, {2, 2}, {2, 2}, Gradient::Rgb, 2, redGreen);
    for (const auto& row : allRows(point))
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[x * 4], 255);
            EXPECT_EQ(row[x * 4 + 1], 0);
        }
}

TEST_F(GradientTest, HsvHueDirections)
{
    const Imgo::RgbModel rgb;
    // Space 2 from red to red: the hue rises through the whole circle.
    const Imgo::RgbColor redRed[] = {kRed, kRed};
    LinearGradient rising({361, 1}, &rgb, {0, 0}, {360, 0}, Gradient::HsvIncreasing, 2, redRed);
    const auto up = allRows(rising)[0];
    std::vector<int> hues;
    for (int x = 0; x < 361; ++x)
        hues.push_back(hueOf(&up[x * 4]));
    EXPECT_EQ(hues.front(), 0);
    EXPECT_NEAR(hues[90], 90, 2);
    EXPECT_NEAR(hues[180], 180, 2);
    EXPECT_NEAR(hues[300], 300, 2);

    // Space 1 from hue 0 to hue 120 runs down through 359 to 120.
    const Imgo::RgbColor redGreen[] = {kRed, kGreen};
    LinearGradient falling({241, 1}, &rgb, {0, 0}, {240, 0}, Gradient::HsvDecreasing, 2, redGreen);
    const auto down = allRows(falling)[0];
    EXPECT_EQ(hueOf(&down[0]), 0);
    EXPECT_NEAR(hueOf(&down[60 * 4]), 300, 2);
    EXPECT_NEAR(hueOf(&down[120 * 4]), 240, 2);
    EXPECT_EQ(hueOf(&down[240 * 4]), 120);
    // Space 0 goes straight through the RGB cube: through dark yellow, not blue.
    LinearGradient straight({241, 1}, &rgb, {0, 0}, {240, 0}, Gradient::Rgb, 2, redGreen);
    const auto direct = allRows(straight)[0];
    EXPECT_NEAR(direct[120 * 4], 128, 2);
    EXPECT_NEAR(direct[120 * 4 + 1], 128, 2);
    EXPECT_LE(direct[120 * 4 + 2], 1);  // the + 1 of the band formula on 0 to 0
}

TEST_F(GradientTest, TransitionTables)
{
    const Imgo::RgbGrayModel gray;
    const Imgo::RgbColor colours[] = {kBlack, kWhite, kBlack};
    auto row = [&](const std::vector<double>& positions, int count) {
        LinearGradient gradient({101, 1}, &gray, {0, 0}, {100, 0}, Gradient::Rgb, 3, colours);
        if (count >= 0)
            gradient.setTransitionTable(count, positions.data());
        return allRows(gradient)[0];
    };
    const auto even = row({}, -1);
    EXPECT_EQ(even[50], 255);
    // A wrong count changes nothing.
    EXPECT_EQ(row({0.0, 0.2, 1.0}, 2), even);
    EXPECT_EQ(row({0.0, 0.2, 0.7, 1.0}, 4), even);
    // The middle colour moved to 0.2.
    const auto moved = row({0.5, 0.2, 0.1}, 3);
    EXPECT_EQ(moved[20], 255);
    EXPECT_EQ(moved[0], 0);
    EXPECT_EQ(moved[100], 0);
    // A falling position is raised to the one before: 0, 0.6, 0.6, then 1 (no NaN, no hang).
    const Imgo::RgbColor four[] = {kBlack, kWhite, kBlack, kWhite};
    LinearGradient falling({101, 1}, &gray, {0, 0}, {100, 0}, Gradient::Rgb, 4, four);
    const double positions[] = {0.0, 0.6, 0.3, 1.0};
    falling.setTransitionTable(4, positions);
    const auto raised = allRows(falling)[0];
    EXPECT_EQ(raised[60], 255);
    EXPECT_EQ(raised[100], 255);
    EXPECT_LT(raised[80], 255);
}

TEST_F(RectangularGradientTest, CentreToBorder)
{
    const Imgo::RgbModel rgb;
    const Imgo::RgbColor colours[] = {kBlack, kWhite};
    RectangularGradient gradient({120, 100}, &rgb, {50, 50}, {0, 20}, Gradient::Rgb, 2, colours);
    ASSERT_TRUE(gradient.isValid());
    const auto rows = allRows(gradient);
    ASSERT_EQ(rows.size(), 100u);
    auto at = [&](int x, int y) { return rows[y][x * 4]; };
    EXPECT_EQ(at(50, 50), 0);
    // The border: x 0 and 100, y 20 and 80.
    for (int x : {0, 25, 50, 75, 100})
        EXPECT_EQ(at(x, 20), 255) << x;
    EXPECT_EQ(at(50, 80), 255);
    EXPECT_EQ(at(0, 50), 255);
    EXPECT_EQ(at(100, 50), 255);
    // Outside the rectangle: the last colour.
    EXPECT_EQ(at(110, 50), 255);
    EXPECT_EQ(at(50, 5), 255);
    EXPECT_EQ(at(50, 95), 255);
    // Inside it, darker towards the centre.
    EXPECT_LT(at(50, 40), at(50, 30));
    EXPECT_LT(at(15, 50), at(5, 50));
}

TEST_F(GradientTest, SmallBuffersAndInvalidModels)
{
    const Imgo::RgbModel rgb;
    const Imgo::RgbColor colours[] = {kBlack, kWhite};
    // The linear gradient does not advance on a short buffer; the rectangular one counts the row.
    LinearGradient linear({30, 4}, &rgb, {0, 0}, {29, 0}, Gradient::Rgb, 2, colours);
    RectangularGradient rectangular({30, 4}, &rgb, {15, 2}, {0, 0}, Gradient::Rgb, 2, colours);
    for (Imgo::RowProviderInterface* gradient : {static_cast<Imgo::RowProviderInterface*>(&linear),
                                                 static_cast<Imgo::RowProviderInterface*>(&rectangular)}) {
        Imgo::DataBuffer small(gradient->bytesPerRow() - 1);
        std::fill(small.data(), small.data() + small.numBytes(), 0x5A);
        gradient->getNextRow(small);
        for (int i = 0; i < small.numBytes(); ++i)
            ASSERT_EQ(small.data()[i], 0x5A);
    }
    EXPECT_EQ(linear.rowsRemaining(), 4);
    EXPECT_EQ(rectangular.rowsRemaining(), 3);

    // After the last row nothing is written.
    allRows(linear);
    allRows(rectangular);
    for (Imgo::RowProviderInterface* gradient : {static_cast<Imgo::RowProviderInterface*>(&linear),
                                                 static_cast<Imgo::RowProviderInterface*>(&rectangular)}) {
        Imgo::DataBuffer row(gradient->bytesPerRow());
        std::fill(row.data(), row.data() + row.numBytes(), 0x5A);
        gradient->getNextRow(row);
        EXPECT_EQ(row.data()[0], 0x5A);
        EXPECT_EQ(gradient->rowsRemaining(), 0);
    }

    // Models the row kernels cannot write, or none, leave the gradient invalid and silent.
    const Imgo::BitonalModel bitonal;
    for (const Imgo::DataModel* model : {static_cast<const Imgo::DataModel*>(&bitonal),
                                         static_cast<const Imgo::DataModel*>(nullptr)}) {
        LinearGradient invalid({8, 2}, model, {0, 0}, {7, 0}, Gradient::Rgb, 2, colours);
        EXPECT_FALSE(invalid.isValid());
        Imgo::DataBuffer row(64);
        std::fill(row.data(), row.data() + 64, 0x5A);
        invalid.getNextRow(row);
        EXPECT_EQ(row.data()[0], 0x5A);
    }
    // A row whose byte count overflows is refused, not allocated.
    LinearGradient tooWide({0x7FFFFFFF, 1}, &rgb, {0, 0}, {5, 0}, Gradient::Rgb, 2, colours);
    EXPECT_FALSE(tooWide.isValid());
    // Fewer than two colours: white to black.
    LinearGradient defaults({10, 1}, &rgb, {0, 0}, {9, 0}, Gradient::Rgb, 1, colours);
    const auto row = allRows(defaults)[0];
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[9 * 4], 0);
}

}  // namespace
