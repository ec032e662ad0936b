// Horizontal and vertical shears: row offsets and fractions, padding, blending and its
// clamps, fill pixels that stay put, skips, the factories' choices of class and of path,
// and the fill-type and unserved-model errors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/image.h"
#include "image/image_filter.h"
#include "runtime/string_buffer.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/x_shear.h"
#include "transform/y_shear.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::GeneratedRows;

namespace {

// Rows of samples given row by row (each row `width` values of T).
template <class T>
GeneratedRows* rowsOf(const DataModel& model, int width, const std::vector<std::vector<T>>& rows)
{
    // The lambda holds its own copy of rows, because the provider calls it long after the caller's
    // vector may be gone. The height is the number of inner vectors.
    return new GeneratedRows(model, Size(width, int(rows.size())), [rows](int y, unsigned char* bytes, int) {
        // Copies exactly as many bytes as the inner vector holds and ignores the row length passed
        // in, so a vector longer than width times the pixel size would write past the row.
        std::memcpy(bytes, rows[size_t(y)].data(), sizeof(T) * rows[size_t(y)].size());
    });
}

// Reads a provider to its end and keeps the pixels of each row without the padding behind them. T
// and valuesPerPixel together must span one pixel if whole rows are to be compared: an RGBA row is
// read as one uint32 per pixel. With a T narrower than the pixel only the front part of each row
// is returned.
template <class T>
std::vector<std::vector<T>> drain(RowProviderInterface& p, int valuesPerPixel = 1)
{
    const Size size = p.size();
    std::vector<std::vector<T>> all;
    // One buffer serves every row, so the values are copied out before the next getNextRow
    // overwrites them.
    DataBuffer row(p.bytesPerRow());
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        const T* v = reinterpret_cast<const T*>(row.data());
        all.emplace_back(v, v + size_t(size.width) * size_t(valuesPerPixel));
    }
    return all;
}

using ImgoTest::grayPixel;
using ImgoTest::rgbaPixel;

// Builds a fill pixel of any type from a raw value. T has to match the sample type that the shear
// will read back, as the bytes are copied without conversion.
template <class T>
ImagePixel dataPixel(DMA::PixelType type, T v)
{
    ImagePixel p(type);
    // Clears the whole value first, since the copy below sets only sizeof v bytes and the rest
    // would otherwise be undefined.
    p.setToZero();
    std::memcpy(p.value, &v, sizeof v);
    return p;
}

// Takes the text out of a caught exception and deletes it, so each exception may be passed here
// once and nothing may be read from it afterwards.
std::string messageOf(IMGOException* e)
{
    std::string s = ImgoTest::text(*e->getMessage());
    delete e;
    return s;
}

}  // namespace

class Shears : public ::testing::Test {
protected:
    // Declared first so that the session exists before the models below are built and is still
    // there when they are destroyed.
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    const RgbModel rgba{RgbModelAttributes::RgbaChannels, DMA::OrderRGBA};
};

TEST_F(Shears, OutputSizeOfTheHorizontalShear)
{
    // The last of three rows lies 2 x 0.25 = 0.5 from the unshifted one, which rounds up to 1
    // extra column, and the sign makes no difference.
    EXPECT_EQ(xShearOutput(Size(10, 3), 0.25), Size(11, 3));
    EXPECT_EQ(xShearOutput(Size(10, 3), -0.25), Size(11, 3));
    // A single row has no distance to any other, so even a shear of 5 adds no width.
    EXPECT_EQ(xShearOutput(Size(10, 1), 5.0), Size(10, 1));
    // The growth does not fit an int here; the width has to stop at INT_MAX instead of
    // overflowing.
    EXPECT_EQ(xShearOutput(Size(10, 3), 1e300).width, INT_MAX);
}

// Shear 0.25 over three rows: shifts 0, 0, 1 and fractions 0, -0.25, 0.5. The 8-bit class
// blends the third row only; the 16-bit class extrapolates the second and clamps it.
TEST_F(Shears, OffsetsFractionsAndPaddingOfEachRow)
{
    // The three rows are identical, so any difference between output rows comes from the offset
    // and fraction alone.
    const std::vector<unsigned char> line = {100, 200, 40, 0};
    GrayXShearInterpolated g(rowsOf<unsigned char>(gray, 4, {line, line, line}), 0.25, grayPixel(7));
    const auto rows = drain<unsigned char>(g);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{100, 200, 40, 0, 7}));
    EXPECT_EQ(rows[1], (std::vector<unsigned char>{100, 200, 40, 0, 7}));
    // Output i + 1 = p(i) - trunc(p(i) / 2) + trunc(p(i + 1) / 2); pixel 0 is fill and the
    // last pixel's right neighbour is the fill too (0 + trunc(7 / 2)), not black.
    EXPECT_EQ(rows[2], (std::vector<unsigned char>{7, 150, 120, 20, 3}));

    const RgbGrayModel16i u16(DMA::UnsignedInteger, 16);
    const std::vector<std::uint16_t> data = {0, 1000, 0, 0};
    Data16uXShearInterpolated d(rowsOf<std::uint16_t>(u16, 4, {data, data, data}), 0.25,
                                dataPixel<std::uint16_t>(DMA::PixelGray16i, 5));
    const auto drows = drain<std::uint16_t>(d);
    EXPECT_EQ(drows[0], (std::vector<std::uint16_t>{0, 1000, 0, 0, 5}));
    // f = -0.25: 0 next to 1000 would give -250; clamped to 0.
    EXPECT_EQ(drows[1], (std::vector<std::uint16_t>{0, 1250, 0, 0, 5}));
    // At f = 0.5 the 1000 is shared by two output pixels. The last pixel is 0 and not trunc(5 / 2)
    // = 2: unlike the 8-bit class, this one does not blend the fill in at the right edge.
    EXPECT_EQ(drows[2], (std::vector<std::uint16_t>{5, 500, 500, 0, 0}));
}

// With a negative shear the shift counts up from the bottom: row y moves by 2 - y columns, giving
// 2, 1 and 0, so no offset ever falls below zero.
TEST_F(Shears, NegativeShearLeavesTheBottomRowUnshifted)
{
    const std::vector<unsigned char> line = {1, 2};
    GrayXShearRounded g(rowsOf<unsigned char>(gray, 2, {line, line, line}), -1.0, grayPixel(9));
    const auto rows = drain<unsigned char>(g);
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{9, 9, 1, 2}));
    EXPECT_EQ(rows[1], (std::vector<unsigned char>{9, 1, 2, 9}));
    EXPECT_EQ(rows[2], (std::vector<unsigned char>{1, 2, 9, 9}));
}

TEST_F(Shears, DataPixelsEqualToTheFillStayAndPassNoCarry)
{
    const RgbGrayModel16i s16(DMA::SignedInteger, 16);
    const std::vector<std::int16_t> line = {400, -3, 400, 400};
    // The fill is -3, the same value as pixel 1 of the line, so that data pixel counts as fill. If
    // it were blended into pixel 0, the result there would fall below the plain half of 400, which
    // is 200.
    Data16sXShearInterpolated d(rowsOf<std::int16_t>(s16, 4, {line, line}), 0.5,
                                dataPixel<std::int16_t>(DMA::PixelGray16i, -3));
    const auto rows = drain<std::int16_t>(d);
    // Row 1: d = 0.5, n = 1, f = 0.5. Pixel 1 (the fill) stays and gives pixel 0 no carry;
    // the last pixel is blended with nothing.
    EXPECT_EQ(rows[1], (std::vector<std::int16_t>{-3, 200, -3, 400, 200}));
}

TEST_F(Shears, SkippedRowsKeepTheirOffsets)
{
    std::vector<std::vector<unsigned char>> lines;
    for (int y = 0; y < 8; ++y)
        lines.push_back({static_cast<unsigned char>(10 * y + 1), static_cast<unsigned char>(10 * y + 2)});
    // The reference run: row y is shifted by y columns, and eight rows widen the output from 2 to
    // 2 + 7 = 9 pixels.
    GrayXShearRounded whole(rowsOf<unsigned char>(gray, 2, lines), 1.0, grayPixel(0));
    const auto all = drain<unsigned char>(whole);
    // The pointer is kept beside the shear because skipRows moves only the shear's own row
    // position; the input has to be advanced separately to stay in step with it.
    GeneratedRows* input = rowsOf<unsigned char>(gray, 2, lines);
    GrayXShearRounded skipped(input, 1.0, grayPixel(0));
    skipped.skipRows(5);
    DataBuffer scratch(input->bytesPerRow());
    for (int i = 0; i < 5; ++i)
        input->getNextRow(scratch);  // the caller skips the input's rows itself
    DataBuffer row(skipped.bytesPerRow());
    skipped.getNextRow(row);
    // Row 5 must hold 51 and 52 at columns 5 and 6. A shear that restarted its offsets after the
    // skip would put them at column 0.
    EXPECT_EQ(std::vector<unsigned char>(row.data(), row.data() + 9), all[5]);
    // Of 8 rows, 5 were skipped and 1 delivered.
    EXPECT_EQ(skipped.rowsRemaining(), 2);
}

TEST_F(Shears, WrongFillTypesNameTheClass)
{
    // The shears are wrapped in functions so that each constructor runs inside the try block below
    // and not while the table is being built. The name is the exact message expected, which need
    // not equal the name of the class constructed.
    struct Case {
        std::function<RowProviderInterface*()> make;
        const char* name;
    };
    const RgbModel16i wide16i;
    const RgbModel16f wide16f;
    const RgbModel32f wide32f;
    // A 16-bit gray fill fits none of the classes listed, so one pixel serves the whole table.
    const ImagePixel bad = dataPixel<std::uint16_t>(DMA::PixelGray16i, 1);
    const std::vector<Case> cases = {
        {[&] { return new GrayXShearInterpolated(new GeneratedRows(gray, Size(3, 2)), 0.5, bad); }, "GrayXShear"},
        {[&] { return new GrayXShearRounded(new GeneratedRows(gray, Size(3, 2)), 0.5, bad); }, "GrayXShear"},
        {[&] { return new RgbXShearInterpolated(new GeneratedRows(rgba, Size(3, 2)), 0.5, bad, false); },
         "RgbXShearInterpolated"},
        {[&] { return new RgbXShearRounded(new GeneratedRows(rgba, Size(3, 2)), 0.5, bad, false); }, "RgbXShearRounded"},
        {[&] { return new Rgb16iXShearInterpolated(new GeneratedRows(wide16i, Size(3, 2)), 0.5, bad, false); },
         "Rgb16iXShearInterpolated"},
        {[&] { return new Rgb16fXShearInterpolated(new GeneratedRows(wide16f, Size(3, 2)), 0.5, bad, false); },
         "Rgb16fXShearInterpolated"},
        {[&] { return new Rgb32fXShearInterpolated(new GeneratedRows(wide32f, Size(3, 2)), 0.5, bad, false); },
         "Rgb32fXShearInterpolated"},
        {[&] { return new GrayYShearRounded(new GeneratedRows(gray, Size(3, 2)), 0.5, bad, 3); },
         "GrayYShearInterpolated"},
        {[&] { return new RgbYShearInterpolated(new GeneratedRows(rgba, Size(3, 2)), 0.5, bad, 3, false); },
         "RgbYShearInterpolated"},
        {[&] { return new RgbYShearRounded(new GeneratedRows(rgba, Size(3, 2)), 0.5, bad, 3, false); },
         "RgbYShearRounded"},
    };
    for (const Case& c : cases) {
        try {
            // The constructor is expected to throw, so the delete and the failure below it are
            // reached only if the fill was accepted.
            delete c.make();
            ADD_FAILURE() << c.name << " accepted a 16-bit fill";
        } catch (ImageFilterException* e) {
            // The type has to be checked before the message, because messageOf deletes the
            // exception.
            EXPECT_EQ(e->getExceptionType(), ImageFilterException::InvalidFillPixel) << c.name;
            EXPECT_EQ(messageOf(e), c.name);
        }
    }
}

// The factory's choice for every model it serves, and null (input kept) for the others.
TEST_F(Shears, FactoryServesEachModelOrAnswersNull)
{
    const RgbGrayModel16i u16(DMA::UnsignedInteger, 16), s16(DMA::SignedInteger, 16);
    const RgbGrayModel32i u32(DMA::UnsignedInteger, 32), s32(DMA::SignedInteger, 32);
    const RgbGrayModel16f h16;
    const RgbGrayModel32f f32;
    const RgbModel16i wide16i;
    const RgbModel16f wide16f;
    const RgbModel32f wide32f;
    const BitonalModel bitonal;
    const RgbModel5b rgb5;
    const RgbModel10 rgb10;
    const DataModel generic64(DMA::UnsignedInteger, DMA::Bits64, 64);
    const DataModel generic16(DMA::UnsignedInteger, DMA::Bits16, 16);
    // The fill goes with the model: its pixel type must be one that the chosen class accepts, or
    // the constructor throws instead of the factory answering. A new model therefore needs a row
    // with a matching fill.
    struct Case {
        const DataModel* model;
        ImagePixel fill;
        bool served;
    };
    const ImagePixel anyFill = rgbaPixel(0, 0, 0, 255);
    const std::vector<Case> cases = {
        {&gray, grayPixel(0), true},
        {&rgba, anyFill, true},
        {&bitonal, grayPixel(0), true},
        {&rgb5, anyFill, true},
        {&u16, ImagePixel(DMA::PixelGray16i), true},
        {&s16, ImagePixel(DMA::PixelGray16i), true},
        {&u32, ImagePixel(DMA::PixelGray32i), true},
        {&s32, ImagePixel(DMA::PixelGray32i), true},
        {&h16, ImagePixel(DMA::PixelGray16f), true},
        {&f32, ImagePixel(DMA::PixelGray32f), true},
        {&wide16i, ImagePixel(DMA::PixelRgba16iOrder2), true},
        {&wide16f, ImagePixel(DMA::PixelRgba16fOrder1), true},
        {&wide32f, ImagePixel(DMA::PixelRgba32fOrder2), true},
        {&generic16, ImagePixel(DMA::PixelGeneric16), true},
        {&rgb10, anyFill, false},
        {&generic64, ImagePixel(DMA::PixelGeneric64), false},
    };
    for (const Case& c : cases) {
        auto* input = new GeneratedRows(*c.model, Size(6, 3));
        std::unique_ptr<RowProviderInterface> shear;
        try {
            // Ownership of the input depends on the answer: a shear takes it over, while null
            // leaves it with the caller. That is why input is kept as a plain pointer until the
            // result is known.
            shear.reset(newXShearFilter(input, 0.5, c.fill, Shear::Interpolated, false, false));
        } catch (IMGOException* e) {
            ADD_FAILURE() << "model type " << c.model->dataModelType() << ": " << messageOf(e);
            continue;
        }
        EXPECT_EQ(shear != nullptr, c.served) << "model type " << c.model->dataModelType();
        if (!shear) {
            delete input;  // still ours
            continue;
        }
        // Three rows at 0.5 shift the last one by 2 x 0.5 = 1, so the width grows from 6 to 7.
        EXPECT_EQ(shear->size(), Size(7, 3));
        // Reading bytes covers only the front of rows with wider pixels. The loop proves that
        // every served model can deliver all its rows; the values are left to the other tests.
        const auto rows = drain<unsigned char>(*shear);
        EXPECT_EQ(rows.size(), 3u);
    }
}

TEST_F(Shears, GrayWithAlphaBecomesAnRgbaShearOnlyWhenAskedFor)
{
    // The model is declared ahead of the shear built on it, so it is destroyed after it.
    RgbGrayModel translucent;
    std::unique_ptr<RowProviderInterface> opaque(
        newXShearFilter(new GeneratedRows(gray, Size(4, 2)), 0.5, grayPixel(0), Shear::Rounded, true, false));
    // The same flags as in the second call leave the model gray here, so the flag alone does not
    // force RGBA; the model must also hold some transparency.
    EXPECT_EQ(opaque->dataModel().dataModelType(), DMA::Gray);
    // One table entry a single step below 255 is already enough to turn the output into RGBA.
    translucent.setAlpha(3, 254);
    std::unique_ptr<RowProviderInterface> clear(
        newXShearFilter(new GeneratedRows(translucent, Size(4, 2)), 0.5, grayPixel(0), Shear::Rounded, true, false));
    EXPECT_EQ(clear->dataModel().dataModelType(), DMA::Rgb);
}

// Width 5, height 4, shear 0.5: 5 x 6, a ring of 3 rows, offsets 0, 1, 1, 2, 2; the left
// column starts two rows down, the right one at the top.
TEST_F(Shears, WindowGeometryAndPlacement)
{
    std::vector<std::vector<unsigned char>> lines;
    for (int y = 0; y < 4; ++y)
        lines.push_back(std::vector<unsigned char>(5, static_cast<unsigned char>(10 + y)));
    // Each input row has one value, 10 to 13, so an output pixel tells directly which input row it
    // came from.
    GrayYShearRounded y(rowsOf<unsigned char>(gray, 5, lines), 0.5, grayPixel(0), 5);
    EXPECT_EQ(y.size(), Size(5, 6));
    // The largest offset is 2, so one output row can draw on input rows up to 2 apart and 2 + 1
    // rows must be held at once.
    EXPECT_EQ(y.ringRows(), 3);
    EXPECT_EQ(std::vector<int>(y.columnOffsets(), y.columnOffsets() + 5), (std::vector<int>{0, 1, 1, 2, 2}));
    const auto rows = drain<unsigned char>(y);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{0, 0, 0, 10, 10}));
    // Column x of output row r takes input row r - 2 + offset. For r = 2 that is rows 0, 1, 1, 2,
    // 2, so three input rows meet in one output row.
    EXPECT_EQ(rows[2], (std::vector<unsigned char>{10, 11, 11, 12, 12}));
    // Only column 0 still has data here, input row 5 - 2 + 0 = 3; the other columns would need row
    // 4 or 5, past the end, and get the fill.
    EXPECT_EQ(rows[5], (std::vector<unsigned char>{13, 0, 0, 0, 0}));
}

TEST_F(Shears, WindowSkipsMatchDeliveredRows)
{
    for (bool interpolated : {false, true}) {
        // The output has 5 + floor(6 x 0.7 + 0.5) = 9 rows, so a row is left to read after each
        // skip. 0 checks that an empty skip changes nothing.
        for (int k : {0, 1, 3, 5}) {
            auto make = [&] {
                auto* in = new GeneratedRows(rgba, Size(7, 5), [](int y, unsigned char* b, int) {
                    // 28 bytes are seven RGBA pixels. The values wrap at 256, but within a column
                    // the five rows still differ, so a row taken from the wrong place shows.
                    for (int i = 0; i < 28; ++i)
                        b[i] = static_cast<unsigned char>(37 * y + 11 * i);
                });
                // The cast gives both branches a common type; pointers to two sibling classes
                // could not meet in one conditional expression.
                return std::unique_ptr<YShear>(interpolated
                                                   ? static_cast<YShear*>(new RgbYShearInterpolated(
                                                         in, 0.7, rgbaPixel(1, 2, 3, 4), 7, false))
                                                   : new RgbYShearRounded(in, 0.7, rgbaPixel(1, 2, 3, 4), 7, false));
            };
            auto whole = make();
            const auto all = drain<std::uint32_t>(*whole);
            auto skipped = make();
            // Here the shear is left to advance its own input, unlike the horizontal one, whose
            // caller must do that.
            skipped->skipRows(k);
            DataBuffer row(skipped->bytesPerRow());
            skipped->getNextRow(row);
            const auto* v = reinterpret_cast<const std::uint32_t*>(row.data());
            EXPECT_EQ(std::vector<std::uint32_t>(v, v + 7), all[size_t(k)]) << interpolated << " k=" << k;
        }
    }
}

// An interpolated window blends each column's first pixel with the fill above it; without
// transparency each pixel keeps its own alpha.
TEST_F(Shears, WindowBlendsWithTheFillAndKeepsAlpha)
{
    const std::vector<unsigned char> px = {200, 100, 50, 77, 200, 100, 50, 77, 200, 100, 50, 77};
    GeneratedRows* in = rowsOf<unsigned char>(rgba, 3, {px, px});
    RgbYShearInterpolated y(in, 0.25, rgbaPixel(0, 0, 0, 255), 3, false);
    const auto rows = drain<std::uint32_t>(y);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows)
        for (std::uint32_t p : r) {
            // The pixel is read as a little-endian integer, so alpha, the fourth byte, is on top.
            // If alpha were blended as well, halves of 77 and 255 would give about 166, which this
            // check refuses.
            const unsigned a = p >> 24;
            EXPECT_TRUE(a == 77 || a == 255) << std::hex << p;
        }
    // Column 0 is unshifted (offset 0): its first pixel comes out as it is.
    EXPECT_EQ(rows[1][0], 0x4D3264C8u);
    // Above it lies only the fill.
    EXPECT_EQ(rows[0][0], 0xFF000000u);
}

// Both paths of newYShearFilter tilt the same way and give the same pixels.
TEST_F(Shears, BothPathsOfTheFactoryAgree)
{
    // The generated values 20y + 3x + 1 are all different for this size and never 0, so a
    // misplaced pixel cannot pass for another one or for the fill.
    const Size size(9, 4);
    auto fillRows = [](int y, unsigned char* b, int) {
        for (int x = 0; x < 9; ++x)
            b[x] = static_cast<unsigned char>(20 * y + 3 * x + 1);
    };
    for (double shear : {0.5, -0.5, 1.0}) {
        std::unique_ptr<RowProviderInterface> window(newYShearFilter(new GeneratedRows(gray, size, fillRows), shear,
                                                                     grayPixel(0), Shear::Rounded, false, false));
        Image* image = nullptr;
        // newYShear counts the shear in the opposite direction, so the sign is turned to get the
        // same tilt as the window.
        std::unique_ptr<RowProviderInterface> through(
            newYShear(new GeneratedRows(gray, size, fillRows), -shear, image, grayPixel(0), Shear::Rounded, false, false));
        // The image comes back through the reference argument and belongs to the caller, so it is
        // picked up only after the call has returned.
        std::unique_ptr<Image> owned(image);
        ASSERT_TRUE(window && through);
        EXPECT_EQ(window->size(), through->size());
        EXPECT_EQ(drain<unsigned char>(*window), drain<unsigned char>(*through)) << shear;
    }
}

TEST_F(Shears, FactoryPathBySizeAndModel)
{
    const BitonalModel bitonal;
    struct Case {
        const DataModel* model;
        Size size;
        bool window;
    };
    // The first two rows bracket the limit on the side length: 10000 still gets the window, while
    // 10001 does not although it has far fewer pixels. The bitonal input goes through an image
    // even at 8 x 8.
    const std::vector<Case> cases = {
        {&rgba, Size(10000, 10000), true},
        {&rgba, Size(10001, 10), false},
        {&bitonal, Size(8, 8), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<RowProviderInterface> y(
            newYShearFilter(new GeneratedRows(*c.model, c.size), 0.001, c.model == &rgba ? rgbaPixel(0, 0, 0, 0)
                                                                                           : grayPixel(0),
                            Shear::Rounded, false, false));
        ASSERT_TRUE(y);
        // The window classes derive from YShear, so the cast tells the paths apart without reading
        // a row.
        EXPECT_EQ(dynamic_cast<YShear*>(y.get()) != nullptr, c.window) << c.size.width;
    }
}

TEST_F(Shears, ThroughImageShearOfASmallInput)
{
    Image* image = nullptr;
    std::unique_ptr<RowProviderInterface> y(
        newYShear(new GeneratedRows(gray, Size(3, 2), [](int r, unsigned char* b, int) { std::memset(b, 50 + r, 3); }),
                  0.5, image, grayPixel(9), Shear::Rounded, false, false));
    std::unique_ptr<Image> owned(image);
    ASSERT_TRUE(y && image);
    // The largest shift is 1, which adds one row to the input's two.
    EXPECT_EQ(y->size(), Size(3, 3));
    const auto rows = drain<unsigned char>(*y);
    // n(x) = floor((2 - x) x 0.5 + 0.5) = 1, 1, 0: the right column moves down one row.
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{50, 50, 9}));
    // The left columns end one row earlier than the right one, so only the right one still has
    // data, the 51 of input row 1.
    EXPECT_EQ(rows[2], (std::vector<unsigned char>{9, 9, 51}));

    const RgbModel10 rgb10;
    // One input goes through three refusals in turn, so none of them may take it over or delete
    // it; the test frees it at the end.
    auto* unserved = new GeneratedRows(rgb10, Size(3, 2));
    EXPECT_EQ(newYShearFilter(unserved, 0.5, rgbaPixel(0, 0, 0, 0), Shear::Rounded, false, false), nullptr);
    EXPECT_EQ(newYShear(unserved, 0.5, image, rgbaPixel(0, 0, 0, 0), Shear::Rounded, false, false), nullptr);
    // The earlier call left a non-null pointer in image, now held by owned, so null here shows
    // that a refusal clears the argument.
    EXPECT_EQ(image, nullptr);
    try {
        // Without a factory in front that can answer null, the constructor has to report the
        // unserved model by throwing.
        TiledYShear t(unserved, 0.5, rgbaPixel(0, 0, 0, 0), false, false);
        ADD_FAILURE() << "a 10-bit RGB input was sheared";
    } catch (ImageFilterException* e) {
        EXPECT_EQ(e->getExceptionType(), ImageFilterException::NoValidInputs);
        delete e;
    }
    delete unserved;
}
