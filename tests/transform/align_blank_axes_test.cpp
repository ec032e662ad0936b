// Cutting and padding to a box, the constant source, and the split of two axis
// vectors into an orientation and a residual angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/align_to_box.h"
#include "transform/blank_source.h"
#include "transform/decompose_axes.h"

using namespace Imgo;

namespace {

// The numbered input goes up to 99, so 240 cannot be mistaken for an input pixel.
constexpr unsigned char kFill = 0xF0;

// A 10 x 10 gray input whose pixel (x, y) is 10 y + x.
ImgoTest::GeneratedRows* numbered(const DataModel& model, Size size = Size(10, 10))
{
    // The caller, or the filter it is passed to, owns the provider. The size is captured by value
    // because the fill runs after this function has returned.
    return new ImgoTest::GeneratedRows(model, size, [size](int y, unsigned char* bytes, int) {
        for (int x = 0; x < size.width; ++x)
            bytes[x] = static_cast<unsigned char>(10 * y + x);
    });
}

// Each output row as the input pixel it shows (-1 for fill).
std::vector<std::vector<int>> layout(RowProviderInterface& rows)
{
    // Reads one byte per pixel, so it suits 8-bit gray only, and it drains the provider.
    std::vector<std::vector<int>> out;
    DataBuffer row(rows.bytesPerRow());
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        std::vector<int> pixels;
        for (int x = 0; x < rows.size().width; ++x)
            pixels.push_back(row.data()[x] == kFill ? -1 : row.data()[x]);
        out.push_back(pixels);
    }
    return out;
}

}  // namespace

TEST(AlignToBoxTest, CutsAndPadsTheBox)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    ImagePixel fill(gray.pixelType());
    fill.value[0] = kFill;
    struct Case {
        Offset offset;
        int fillRows;       // all-fill rows at the top
        int leftFill;       // fill pixels before the input run of the other rows
        int firstPixel;     // first input column shown
        int copied;         // input pixels per row
    };
    // The offset is the box's top left corner in input coordinates. With (-3, -2) the box starts 3
    // columns left of the input and 2 rows above it: 2 fill rows, then 3 fill pixels and 7 input
    // pixels per row. With (4, 0) columns 4 to 9 come first and the fill follows. A box that
    // misses the input sideways is written as 10 fill rows.
    const Case cases[] = {
        {Offset(0, 0), 0, 0, 0, 10},
        {Offset(-3, -2), 2, 3, 0, 7},
        {Offset(4, 0), 0, 0, 4, 6},
        {Offset(-20, 0), 10, 0, 0, 0},
        {Offset(10, 3), 10, 0, 0, 0},
        {Offset(2, 5), 0, 0, 2, 8},
    };
    for (const Case& c : cases) {
        AlignToBox box(numbered(gray), c.offset, Size(10, 10), fill);
        EXPECT_EQ(box.size(), Size(10, 10));
        int start = -1;
        int length = -1;
        // Asked before the first row is pulled; the span covers the whole width of the box, fill
        // included.
        EXPECT_TRUE(box.getNextSpan(start, length));
        EXPECT_EQ(length, 10);
        const auto rows = layout(box);
        ASSERT_EQ(rows.size(), 10u);
        for (int j = 0; j < 10; ++j) {
            // The input row behind output row j. For offset (2, 5), rows 0 to 4 show input rows 5
            // to 9, and row 5 would need input row 10, so it is fill.
            const int y = j + c.offset.y;
            for (int i = 0; i < 10; ++i) {
                int want = -1;
                // For offset (-3, -2), pixel 5 of row 4 has y = 2 and is the third one after the
                // left fill: 10 * 2 + 0 + (5 - 3) = 22.
                if (j >= c.fillRows && y >= 0 && y < 10 && i >= c.leftFill && i < c.leftFill + c.copied)
                    want = 10 * y + c.firstPixel + (i - c.leftFill);
                EXPECT_EQ(rows[j][i], want) << "offset (" << c.offset.x << ", " << c.offset.y << ") pixel " << i
                                            << " of row " << j;
            }
        }
    }
}

TEST(AlignToBoxTest, AnRgbaFillConvertsTheInputToRgba)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    ImagePixel fill(DataModelAttributes::PixelRgba8Order1);
    fill.value[0] = 1;
    fill.value[1] = 2;
    fill.value[2] = 3;
    fill.value[3] = 255;
    // The box starts one column before the input, so its four pixels are the fill and then gray 0,
    // 1 and 2. The gray model cannot hold the coloured fill, so the output takes the fill's model.
    AlignToBox box(numbered(gray), Offset(-1, 0), Size(4, 1), fill);
    EXPECT_EQ(box.dataModel().dataModelType(), DataModelAttributes::Rgb);
    EXPECT_EQ(box.dataModel().bitsPerPixel(), DataModelAttributes::Bits32);
    DataBuffer row(box.bytesPerRow());
    box.getNextRow(row);
    EXPECT_EQ(std::memcmp(row.data(), fill.value, 4), 0);
    EXPECT_EQ(row.data()[4 + 0], 0);  // gray 0 as RGBA
    EXPECT_EQ(row.data()[8 + 1], 1);  // gray 1
    // Gray has no alpha, so converted pixels become opaque.
    EXPECT_EQ(row.data()[8 + 3], 255);
}

TEST(AlignToBoxTest, OneBitRowsAreCutAtAnyBit)
{
    ImgoTest::ScopedSession session;
    const BitonalModel bitonal;
    auto* input = new ImgoTest::GeneratedRows(bitonal, Size(16, 1), [](int, unsigned char* bytes, int) {
        bytes[0] = 0xAA;  // 1010 1010
        bytes[1] = 0xFF;
    });
    ImagePixel fill(bitonal.pixelType());  // zero bits
    // Three fill bits push the input right by 3, across the byte boundary. Byte 0 is 000 and the
    // first five bits of 0xAA; byte 1 starts with the remaining 010 and the first bit of 0xFF,
    // giving 0101.
    AlignToBox box(input, Offset(-3, 0), Size(12, 1), fill);
    DataBuffer row(box.bytesPerRow());
    box.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0x15);  // 000 10101
    // The row is 12 pixels wide, so only the upper four bits of the second byte belong to it.
    EXPECT_EQ(row.data()[1] & 0xF0, 0x50);
}

TEST(AlignToBoxTest, WithoutAnInputItThrows)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    const ImgoTest::Caught c =
        ImgoTest::catchImgo([&] { AlignToBox box(nullptr, Offset(), Size(3, 3), ImagePixel(gray.pixelType())); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "No valid inputs");
}

TEST(BlankSourceTest, DeliversTheSamePixelInEveryRow)
{
    ImgoTest::ScopedSession session;
    const RgbModel rgba(32);
    ImagePixel pixel(rgba.pixelType());
    const unsigned char value[4] = {9, 8, 7, 6};
    std::memcpy(pixel.value, value, 4);
    BlankSource blank(Size(5, 3), pixel, rgba);
    EXPECT_TRUE(blank.isValid());
    EXPECT_EQ(blank.size(), Size(5, 3));
    // Five pixels take 20 bytes; the row length is rounded up to 24.
    EXPECT_EQ(blank.bytesPerRow(), 24);
    EXPECT_EQ(blank.dataModel(), rgba);
    EXPECT_FALSE(blank.hasSpanInfo());
    EXPECT_EQ(blank.numSpans(), 1);
    DataBuffer row(blank.bytesPerRow());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(blank.rowsRemaining(), 3 - r);
        blank.getNextRow(row);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(row.data() + 4 * x, value, 4), 0);
        int start = -1;
        int length = -1;
        // A constant row is one span over its full width, and it can be asked for again after each
        // row.
        EXPECT_TRUE(blank.getNextSpan(start, length));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 5);
    }
    EXPECT_EQ(blank.rowsRemaining(), 0);
    blank.getNextRow(row);  // still delivered
    // The count stops at 0 and does not go negative when more rows are pulled than the height.
    EXPECT_EQ(blank.rowsRemaining(), 0);

    const BitonalModel bitonal;
    ImagePixel set(bitonal.pixelType());
    // A one-bit pixel is held as the value 1, and the source has to spread it over all eight bits
    // of each byte.
    set.value[0] = 1;
    BlankSource bits(Size(11, 1), set, bitonal);
    DataBuffer bitRow(bits.bytesPerRow());
    std::memset(bitRow.data(), 0, 8);
    bits.getNextRow(bitRow);
    EXPECT_EQ(bitRow.data()[0], 0xFF);
    // Eleven pixels fill one byte and three bits of the next, hence the mask 0xE0.
    EXPECT_EQ(bitRow.data()[1] & 0xE0, 0xE0);
}

TEST(DecomposeAxesTest, SplitsAxesIntoOrientationAndResidualAngle)
{
    struct Case {
        Vector2d x;
        Vector2d y;
        int orientation;
        double angle;
    };
    const double residual = std::atan(0.1);  // about 0.0997
    // The orientation number is a sum: 1 when the x axis points backwards, 2 when the y axis does,
    // 4 when the axes change places. What is left is the angle, positive when turning from x
    // towards y. (100, 10) leans by atan(10 / 100), and (-10, 100) with (-50, -5) is orientation 6
    // turned by the same amount. An x axis of length zero gives orientation 0 and angle 0.
    const Case cases[] = {
        {Vector2d(100, 0), Vector2d(0, 50), 0, 0.0},
        {Vector2d(-100, 0), Vector2d(0, 50), 1, 0.0},
        {Vector2d(100, 0), Vector2d(0, -50), 2, 0.0},
        {Vector2d(-100, 0), Vector2d(0, -50), 3, 0.0},
        {Vector2d(0, 100), Vector2d(50, 0), 4, 0.0},
        {Vector2d(0, -100), Vector2d(50, 0), 5, 0.0},
        {Vector2d(0, 100), Vector2d(-50, 0), 6, 0.0},
        {Vector2d(0, -100), Vector2d(-50, 0), 7, 0.0},
        {Vector2d(100, 10), Vector2d(-5, 50), 0, residual},
        {Vector2d(100, -10), Vector2d(5, 50), 0, -residual},
        {Vector2d(-10, 100), Vector2d(-50, -5), 6, residual},
        {Vector2d(0, 0), Vector2d(0, 50), 0, 0.0},
    };
    for (const Case& c : cases) {
        Orientation o = RowsTopDown;
        // A value that no case expects, so an angle left unwritten fails the check.
        double angle = 99.0;
        decomposeAxes(c.x, c.y, o, angle);
        EXPECT_EQ(int(o), c.orientation) << c.x.x << ", " << c.x.y;
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.x.x << ", " << c.x.y;
    }
    Orientation o = RowsTopDown;
    double angle = 0.0;
    decomposeAxes(Vector2d(100, 10), Vector2d(-5, 50), o, angle);
    // Half a unit of the fourth decimal: atan(0.1) is 0.099669, about 3e-5 away.
    EXPECT_NEAR(angle, 0.0997, 5e-5);
}
