// DEM colour rows: the default ramp, banded and interpolated colours, slope and aspect of
// a plane, hill shading, void cells and the setters' rules.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "codecs/dem/dem_viz.h"
#include "codecs/dem_test_support.h"
#include "image/data_buffer.h"

using namespace DemTest;

namespace {

using Rgba = std::vector<unsigned char>;

// Header range 0 .. 200: each profile holds the given cells from the south.
std::unique_ptr<DEMDataSet> gridOf(const std::vector<std::vector<int>>& columns, double resolution = 30.0)
{
    // Column numbers start at 1 and x advances by one resolution per profile, so columns[c]
    // becomes row c of the iterator. The two fields put into record A fix the colour range, so the
    // expected colours don't depend on which cells a test supplies.
    std::vector<Profile> profiles;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        Profile p;
        p.column = static_cast<int>(c) + 1;
        p.x = 500000.0 + resolution * static_cast<double>(c);
        p.values = ints(columns[c]);
        profiles.push_back(p);
    }
    return openBytes(demFile(recordA(static_cast<int>(columns.size()), {{739, 24, real(0.0)}, {763, 24, real(200.0)}},
                                     resolution),
                             profiles, Form::Blocks));
}

std::vector<Rgba> rowOf(DemVizRowIterator& rows, int row)
{
    // Rewinding first lets a test read the same iterator again after changing its mode or colour
    // table.
    rows.start();
    for (int r = 0; r < row; ++r)
        rows.nextRow();
    // The fill of 7 makes any byte that getRow leaves unwritten show up in the comparison; a void
    // cell must be written as four zeros, not skipped.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rows.bytesPerRow()), 7);
    Imgo::StaticBuffer buffer(bytes.data(), rows.bytesPerRow());
    rows.getRow(buffer);
    std::vector<Rgba> cells;
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        cells.push_back(Rgba(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i) + 4));
    return cells;
}

}  // namespace

TEST(DemViz, DefaultRampInterpolatedAndBanded)
{
    auto dataSet = gridOf({{0, 100, 200, 50, 150, -32767}, {1, 2, 3, 4, 5, 6}});
    int cells = 0, profiles = 0;
    dataSet->getGridSize(cells, profiles);
    // Each profile is one row, and the cells along it, south to north, are that row's columns.
    DemVizRowIterator rows(dataSet.get(), profiles, cells);
    EXPECT_EQ(rows.getColorMode(), 1);
    EXPECT_EQ(rows.getNumColors(), 3);
    // Entry 0 is the transparent void colour; entries 1 and 2, gray 50 and 255, are the ends of
    // the ramp. Fractions are cut off: 100 gives 50 + 205 * 0.5 = 152.5, so 152, and 150 gives
    // 203.75, so 203. The cell -32767 is void.
    EXPECT_EQ(rowOf(rows, 0), (std::vector<Rgba>{{50, 50, 50, 255},
                                                  {152, 152, 152, 255},
                                                  {255, 255, 255, 255},
                                                  {101, 101, 101, 255},
                                                  {203, 203, 203, 255},
                                                  {0, 0, 0, 0}}));
    // Banded: the interval is half the range, the maximum takes the last entry.
    rows.setColorMode(0);
    // With an interval of 100, the value 50 stays in the first band, while 100 lies on the
    // boundary and already takes the second.
    EXPECT_EQ(rowOf(rows, 0), (std::vector<Rgba>{{50, 50, 50, 255},
                                                  {255, 255, 255, 255},
                                                  {255, 255, 255, 255},
                                                  {50, 50, 50, 255},
                                                  {255, 255, 255, 255},
                                                  {0, 0, 0, 0}}));
}

TEST(DemViz, CellsOutsideAProfileAndIndexesBelowTheRamp)
{
    // Profile 1 starts two cells north; record A's minimum 0 lies above -500.
    std::vector<Profile> profiles(2);
    profiles[0].values = ints({0, 100, 200, 200});
    profiles[1].column = 2;
    profiles[1].x += 30.0;
    profiles[1].y += 60.0;
    profiles[1].values = ints({-500, 200});
    auto shifted = openBytes(demFile(recordA(2, {{739, 24, real(0.0)}, {763, 24, real(200.0)}}), profiles, Form::Blocks));
    int cells = 0, count = 0;
    shifted->getGridSize(cells, count);
    // The grid spans all profiles: two cells before profile 1 starts plus its two values make 4.
    ASSERT_EQ(cells, 4);
    DemVizRowIterator rows(shifted.get(), count, cells);
    for (int mode : {0, 1}) {
        rows.setColorMode(mode);
        const auto row = rowOf(rows, 1);
        EXPECT_EQ(row[0], (Rgba{0, 0, 0, 0})) << mode;
        EXPECT_EQ(row[1], (Rgba{0, 0, 0, 0})) << mode;
        // Far below the range: the first ramp colour, never the void entry.
        EXPECT_EQ(row[2], (Rgba{50, 50, 50, 255})) << mode;
        EXPECT_EQ(row[3], (Rgba{255, 255, 255, 255})) << mode;
    }
}

TEST(DemViz, SlopeAndAspectOfAPlane)
{
    // Rising 1 per cell eastward: each profile is 1 above the one to its west.
    std::vector<std::vector<int>> columns;
    for (int c = 0; c < 4; ++c)
        columns.push_back(std::vector<int>(4, 10 + c));
    auto dataSet = gridOf(columns);
    DemVizRowIterator rows(dataSet.get(), 4, 4);
    // A rise of 1 across a cell of 1 is atan(1) = 45 degrees; across the 30 of the grid's spacing
    // it would be about 1.9.
    rows.setCellWidth(1.0);
    rows.setCellHeight(1.0);
    rows.setValueMode(1);
    // Both cells are interior ones, with neighbours on all four sides.
    EXPECT_NEAR(rows.valueAt(1, 1), 45.0f, 1e-4);
    EXPECT_NEAR(rows.valueAt(2, 2), 45.0f, 1e-4);
    rows.setValueMode(2);
    EXPECT_NEAR(rows.valueAt(1, 1), 180.0f, 1e-4);
    // Outside the grid: the range's minimum.
    EXPECT_EQ(rows.valueAt(9, 1), 0.0f);
    // An unknown mode falls back to 0, the plain elevations. The first argument picks the profile,
    // so (2, 0) is 10 + 2 = 12.
    rows.setValueMode(7);
    EXPECT_EQ(rows.getValueMode(), 0);
    EXPECT_EQ(rows.valueAt(2, 0), 12.0f);
}

TEST(DemViz, LightAndShading)
{
    auto dataSet = gridOf({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}});
    DemVizRowIterator rows(dataSet.get(), 3, 3);
    double x = 0, y = 0, z = 0;
    rows.getLightVector(x, y, z);
    EXPECT_NEAR(x, 0.5497313, 1e-7);
    EXPECT_NEAR(y, -0.5497313, 1e-7);
    EXPECT_NEAR(z, -0.6289602, 1e-7);
    // Until shading is switched on the factor is 1, which leaves colours as they are.
    EXPECT_EQ(rows.shadeAt(1, 1), 1.0);
    rows.setShaded(true);
    // On level ground only the light's z counts: (1 + 0.6289602) / 2 = 0.8144801.
    EXPECT_NEAR(rows.shadeAt(1, 1), 0.8144801, 1e-7);
    // Mode 2 sends the shade itself through the ramp: 50 + 205 * 0.8144801 = 216.97, cut to 216.
    rows.setColorMode(2);
    EXPECT_EQ(rowOf(rows, 1)[1], (Rgba{216, 216, 216, 255}));
    // Interpolated colours are darkened by the shade: 100 is the midpoint 152.
    rows.setColorMode(1);
    // The colour is cut to 152 before the shade is applied: 152 * 0.8144801 = 123.8, so 123.
    // Shading the uncut 152.5 would give 124.
    EXPECT_EQ(rowOf(rows, 1)[1], (Rgba{123, 123, 123, 255}));
}

TEST(DemViz, SettersAndEmptyIterators)
{
    auto dataSet = gridOf({{0, 200}, {0, 200}});
    DemVizRowIterator rows(dataSet.get(), 2, 2);
    const Imgo::RgbColor two[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    rows.setColorTable(2, two);
    // A table of two is refused and the default one stays, since a ramp needs the void entry and
    // two colours.
    EXPECT_EQ(rows.getNumColors(), 3);
    const Imgo::RgbColor four[4] = {{9, 9, 9, 9}, {0, 0, 0, 255}, {100, 0, 0, 255}, {200, 0, 0, 255}};
    rows.setColorTable(4, four);
    ASSERT_EQ(rows.getNumColors(), 4);
    Imgo::RgbColor copy[4] = {};
    rows.getColorTable(copy);
    EXPECT_EQ(copy[2], four[2]);
    rows.getColorTable(nullptr);
    // Entry 0 of the new table is not part of the ramp, so elevation 0 takes entry 1 and 200 takes
    // entry 3.
    EXPECT_EQ(rowOf(rows, 0), (std::vector<Rgba>{{0, 0, 0, 255}, {200, 0, 0, 255}}));
    rows.setZFactor(-2.0f);
    EXPECT_EQ(rows.getZFactor(), 2.0f);
    rows.setLightAngle(1.0);
    EXPECT_EQ(rows.getLightAngle(), 1.0);

    DemVizRowIterator empty(dataSet.get(), 0, 5);
    // A size of zero in either direction yields a single void pixel, so a caller still gets a
    // valid row.
    EXPECT_EQ(empty.numRows(), 1);
    EXPECT_EQ(empty.numColumns(), 1);
    EXPECT_EQ(rowOf(empty, 0), (std::vector<Rgba>{{0, 0, 0, 0}}));
}
