// Rotation by three shears: the split of an angle, the kept box of the streaming path, the
// fall-back through a temporary image, quarter turns, offsets of input pixels, a round trip
// by a and -a, and every model the factories accept.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/rotate.h"
#include "transform/y_shear.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::GeneratedRows;

namespace {

constexpr double kPi = 3.14159265358979323846;

using ImgoTest::grayPixel;
using ImgoTest::rgbaPixel;

struct Raster8 {
    Size size;
    std::vector<unsigned char> pixels;  // bytesPerPixel per pixel, no padding
    int bytesPerPixel = 1;
    unsigned char at(int x, int y, int b = 0) const
    {
        return pixels[(size_t(y) * size_t(size.width) + size_t(x)) * size_t(bytesPerPixel) + size_t(b)];
    }
};

Raster8 drain(RowProviderInterface& p, int bytesPerPixel)
{
    Raster8 r;
    r.size = p.size();
    r.bytesPerPixel = bytesPerPixel;
    DataBuffer row(p.bytesPerRow());
    int rows = 0;
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        r.pixels.insert(r.pixels.end(), row.data(), row.data() + size_t(r.size.width) * size_t(bytesPerPixel));
        ++rows;
    }
    EXPECT_EQ(rows, r.size.height);
    return r;
}

// A smooth gray pattern, so that interpolation error stays small.
GeneratedRows* smoothGray(const DataModel& model, Size size)
{
    return new GeneratedRows(model, size, [size](int y, unsigned char* b, int) {
        for (int x = 0; x < size.width; ++x)
            b[x] = static_cast<unsigned char>(128 + 60 * std::sin(x * 0.21) + 50 * std::cos(y * 0.17));
    });
}

}  // namespace

class Rotation : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    const RgbModel rgba{RgbModelAttributes::RgbaChannels, DMA::OrderRGBA};
};

TEST_F(Rotation, AnglesSplitIntoOrientationAndResidual)
{
    struct Case {
        double angle;
        int orientation;
        double residual;
    };
    const std::vector<Case> cases = {
        {0.0, 0, 0.0}, {0.3, 0, 0.3}, {-0.3, 0, -0.3}, {kPi / 2, 6, 0.0}, {kPi / 2 + 0.2, 6, 0.2},
    };
    for (const Case& c : cases) {
        Orientation o;
        double r;
        decomposeAngle(c.angle, o, r);
        EXPECT_EQ(int(o), c.orientation) << c.angle;
        EXPECT_NEAR(r, c.residual, 1e-9) << c.angle;
    }
}

TEST_F(Rotation, StreamingPathKeepsTheCoveredBox)
{
    Rotate r(new GeneratedRows(rgba, Size(100, 1)), kPi / 4, rgbaPixel(0, 0, 0, 0), Shear::Interpolated, false, false);
    EXPECT_FALSE(r.throughImage());
    EXPECT_EQ(r.shearedSize(), Size(129, 72));
    EXPECT_EQ(r.keptUpperLeft(), Offset(29, 0));
    EXPECT_EQ(r.keptLowerRight(), Offset(99, 71));
    EXPECT_EQ(r.size(), Size(71, 72));
    const Raster8 out = drain(r, 4);
    EXPECT_EQ(out.pixels.size(), size_t(71) * 72 * 4);
}

TEST_F(Rotation, LargeWindowGoesThroughATemporaryImage)
{
    // 4000 RGBA pixels at pi/4 need 2829 rows of 16000 bytes: above the streaming limit.
    Rotate r(new GeneratedRows(rgba, Size(4000, 1)), kPi / 4, rgbaPixel(0, 0, 0, 0), Shear::Rounded, false, false);
    EXPECT_TRUE(r.throughImage());
    // Cut to the covered box as the streaming path is: a 4000-pixel line at 45 degrees.
    EXPECT_LT(r.size().width, r.shearedSize().width);
    EXPECT_NEAR(r.size().width, 2829, 2);
    EXPECT_NEAR(r.size().height, 2829, 2);
    Offset origin(0, 0);
    r.transformOffset(origin);
    EXPECT_GE(origin.x, 0);
    EXPECT_GE(origin.y, 0);
    // A model outside the 8-bit kinds never streams.
    const RgbGrayModel16i u16(DMA::UnsignedInteger, 16);
    Rotate d(new GeneratedRows(u16, Size(16, 4)), 0.2, ImagePixel(DMA::PixelGray16i), Shear::Rounded, false, false);
    EXPECT_TRUE(d.throughImage());
}

TEST_F(Rotation, ZeroIsTheInputAndAQuarterTurnIsClockwise)
{
    auto cells = [](int y, unsigned char* b, int) {
        for (int x = 0; x < 3; ++x)
            b[x] = static_cast<unsigned char>(10 * y + x);
    };
    std::unique_ptr<RowProviderInterface> same(
        newRotateFilter(new GeneratedRows(gray, Size(3, 2), cells), 0.0, grayPixel(0), Shear::Interpolated, false, false));
    const Raster8 a = drain(*same, 1);
    EXPECT_EQ(a.size, Size(3, 2));
    EXPECT_EQ(a.pixels, (std::vector<unsigned char>{0, 1, 2, 10, 11, 12}));

    std::unique_ptr<RowProviderInterface> turned(newRotateFilter(new GeneratedRows(gray, Size(3, 2), cells), kPi / 2,
                                                                 grayPixel(0), Shear::Interpolated, false, false));
    const Raster8 q = drain(*turned, 1);
    EXPECT_EQ(q.size, Size(2, 3));
    // Clockwise on the screen: the left column becomes the top row, read bottom up.
    EXPECT_EQ(q.pixels, (std::vector<unsigned char>{10, 0, 11, 1, 12, 2}));

    OrientedRotate o(new GeneratedRows(gray, Size(3, 2), cells), Orientation(6), 0.0, grayPixel(0),
                     Shear::Interpolated, false, false);
    EXPECT_EQ(o.rowsRemaining(), 3);
    EXPECT_EQ(drain(o, 1).pixels, q.pixels);
    OrientedRotate five(new GeneratedRows(gray, Size(3, 2), cells), Orientation(5), 0.0, grayPixel(0),
                        Shear::Interpolated, false, false);
    EXPECT_EQ(drain(five, 1).pixels, (std::vector<unsigned char>{2, 12, 1, 11, 0, 10}));
}

// An offset in the oriented raster lands where the inner rotation puts it.
TEST_F(Rotation, OrientedRotateCarriesOffsetsThroughItsRotation)
{
    const Size size(23, 41);
    for (double angle : {0.0, 0.35, -0.6}) {
        OrientedRotate turned(new GeneratedRows(gray, size), Orientation(6), angle, grayPixel(0), Shear::Rounded,
                              false, false);
        Rotate alone(new GeneratedRows(gray, Size(size.height, size.width)), angle, grayPixel(0), Shear::Rounded,
                     false, false);
        Offset viaFilter(12, 5);
        Offset viaRotation(12, 5);
        turned.transformOffset(viaFilter);
        alone.transformOffset(viaRotation);
        EXPECT_EQ(viaFilter, viaRotation) << angle;
    }
}

// The view maps the image origin relative to its visible region, which is often left of or
// above the input: those positions must fall on the pixel below them (floor), as positive ones do.
TEST_F(Rotation, TransformOffsetFloorsNegativePositions)
{
    const Size size(40, 30);
    for (double angle : {0.3054, -0.2, 0.6}) {
        Rotate r(new GeneratedRows(gray, size), angle, grayPixel(0), Shear::Rounded, false, false);
        ASSERT_FALSE(r.throughImage());
        const double xs = -std::tan(angle / 2);
        const Size first = xShearOutput(size, xs);
        const Size third = r.shearedSize();
        const double k = xs >= 0 ? double(third.height - 1) : double(1 - third.height);
        const Size vertical(third.width - int(std::floor(k * xs + 0.5)), third.height);
        int negatives = 0;
        for (const Offset o : {Offset(-1, -1), Offset(-7, 3), Offset(5, -9), Offset(-25, -18), Offset(12, 5)}) {
            Point2d p(o.x, o.y);
            xShearPoint(size, xs, p);
            yShearPoint(first, std::sin(angle), p);
            xShearPoint(vertical, xs, p);
            const Offset expected(int(std::floor(p.x)) - r.keptUpperLeft().x, int(std::floor(p.y)) - r.keptUpperLeft().y);
            if ((p.x < 0 && p.x != std::floor(p.x)) || (p.y < 0 && p.y != std::floor(p.y)))
                ++negatives;
            Offset at = o;
            r.transformOffset(at);
            EXPECT_EQ(at, expected) << "angle " << angle << " offset " << o.x << "," << o.y;
        }
        EXPECT_GT(negatives, 0) << angle;  // the cases reach where truncation and floor differ
    }
}

// An image of 200 on a fill of 250: every output pixel is fill, image, or a blend of the
// two, so nothing may fall below 200. A shear that blended its row's last pixel with black
// left ~126 in the rotated raster's last column.
TEST_F(Rotation, BorderPixelsAreFillOrImageNeverHalfFill)
{
    const Size size(37, 23);
    for (int bytes : {1, 4})
        for (double angle : {0.3054, -0.2, 0.7, -0.75}) {
            const DataModel& model = bytes == 1 ? static_cast<const DataModel&>(gray) : rgba;
            auto* input = new GeneratedRows(model, size, [size, bytes](int, unsigned char* b, int) {
                std::memset(b, 200, size_t(size.width) * size_t(bytes));
            });
            const ImagePixel fill = bytes == 1 ? grayPixel(250) : rgbaPixel(250, 250, 250, 250);
            Rotate r(input, angle, fill, Shear::Interpolated, false, false);
            const Raster8 out = drain(r, bytes);
            int low = 255, lowX = -1, lowY = -1;
            for (int y = 0; y < out.size.height; ++y)
                for (int x = 0; x < out.size.width; ++x)
                    for (int b = 0; b < bytes; ++b)
                        if (out.at(x, y, b) < low) {
                            low = out.at(x, y, b);
                            lowX = x;
                            lowY = y;
                        }
            EXPECT_GE(low, 200) << "bytes " << bytes << " angle " << angle << " at " << lowX << "," << lowY
                                << " of " << out.size.width << "x" << out.size.height;
        }
}

TEST_F(Rotation, InputPixelsLandWhereTransformOffsetSays)
{
    const Size size(41, 23);
    const Offset spot(30, 6);
    auto marked = [spot](int y, unsigned char* b, int) {
        std::memset(b, 20, 41);
        if (y == spot.y)
            b[spot.x] = 250;
    };
    for (double angle : {0.35, -0.6, 0.78}) {
        Rotate r(new GeneratedRows(gray, size, marked), angle, grayPixel(0), Shear::Rounded, false, false);
        Offset at = spot;
        r.transformOffset(at);
        const Raster8 out = drain(r, 1);
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = at.x + dx, y = at.y + dy;
                if (x >= 0 && y >= 0 && x < out.size.width && y < out.size.height && out.at(x, y) == 250)
                    found = true;
            }
        EXPECT_TRUE(found) << angle << " at " << at.x << "," << at.y;
    }
}

// Rotating by a and back by -a gives the input again inside the box, up to the error
// of six interpolated shears of a smooth pattern.
TEST_F(Rotation, RoundTripReturnsTheInput)
{
    const Size size(60, 40);
    for (double angle : {0.25, -0.5, 0.7}) {
        auto* forward = new Rotate(smoothGray(gray, size), angle, grayPixel(0), Shear::Interpolated, false, false);
        Offset first(0, 0);
        forward->transformOffset(first);
        Rotate back(forward, -angle, grayPixel(0), Shear::Interpolated, false, false);
        back.transformOffset(first);
        const Raster8 out = drain(back, 1);
        auto* expected = smoothGray(gray, size);
        const Raster8 in = drain(*expected, 1);
        delete expected;
        // The chain truncates; search the nearby alignments for the best one.
        int best = 256;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int worst = 0;
                for (int y = 4; y < size.height - 4; ++y)
                    for (int x = 4; x < size.width - 4; ++x) {
                        const int ox = first.x + dx + x, oy = first.y + dy + y;
                        if (ox < 0 || oy < 0 || ox >= out.size.width || oy >= out.size.height) {
                            worst = 256;
                            continue;
                        }
                        worst = std::max(worst, std::abs(int(out.at(ox, oy)) - int(in.at(x, y))));
                    }
                best = std::min(best, worst);
            }
        // Measured: 10, 8 and 12 levels; the 8-bit tables truncate every part.
        EXPECT_LE(best, 14) << angle;
    }
}

// Every model the shear factories serve rotates; the others give null and stay ours.
TEST_F(Rotation, EveryServedModelRotates)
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
    const RgbPaletteModel palette(256);
    const DataModel generic16(DMA::UnsignedInteger, DMA::Bits16, 16);
    const DataModel generic32(DMA::Float, DMA::Bits32, 32);
    const DataModel generic64(DMA::UnsignedInteger, DMA::Bits64, 64);
    struct Case {
        const DataModel* model;
        ImagePixel fill;
        bool served;
    };
    const ImagePixel rgbFill = rgbaPixel(0, 0, 0, 255);
    const std::vector<Case> cases = {
        {&gray, grayPixel(0), true},
        {&rgba, rgbFill, true},
        {&bitonal, grayPixel(0), true},
        {&rgb5, rgbFill, true},
        {&palette, rgbFill, true},
        {&u16, ImagePixel(u16.pixelType()), true},
        {&s16, ImagePixel(s16.pixelType()), true},
        {&u32, ImagePixel(u32.pixelType()), true},
        {&s32, ImagePixel(s32.pixelType()), true},
        {&h16, ImagePixel(h16.pixelType()), true},
        {&f32, ImagePixel(f32.pixelType()), true},
        {&wide16i, ImagePixel(wide16i.pixelType()), true},
        {&wide16f, ImagePixel(wide16f.pixelType()), true},
        {&wide32f, ImagePixel(wide32f.pixelType()), true},
        {&generic16, ImagePixel(generic16.pixelType()), true},
        {&generic32, ImagePixel(generic32.pixelType()), true},
        {&rgb10, rgbFill, false},
        {&generic64, ImagePixel(generic64.pixelType()), false},
    };
    for (const Case& c : cases) {
        for (double angle : {0.3, 2.0}) {
            auto* input = new GeneratedRows(*c.model, Size(12, 7));
            std::unique_ptr<RowProviderInterface> r;
            try {
                r.reset(newRotateFilter(input, angle, c.fill, Shear::Interpolated, false, false));
            } catch (IMGOException* e) {
                ADD_FAILURE() << "model type " << c.model->dataModelType() << " angle " << angle << ": "
                              << ImgoTest::text(*e->getMessage());
                delete e;
                continue;
            }
            EXPECT_EQ(r != nullptr, c.served) << "model type " << c.model->dataModelType() << " angle " << angle;
            if (!r) {
                delete input;
                continue;
            }
            const Size s = r->size();
            EXPECT_GT(s.width, 7) << c.model->dataModelType();
            EXPECT_GT(s.height, 7) << c.model->dataModelType();
            DataBuffer row(r->bytesPerRow());
            int rows = 0;
            while (r->rowsRemaining() > 0) {
                r->getNextRow(row);
                ++rows;
            }
            EXPECT_EQ(rows, s.height);
        }
    }
    EXPECT_EQ(newRotateFilter(nullptr, 0.3, rgbFill, Shear::Interpolated, false, false), nullptr);
}

// The canvas comes from the input size and the angle alone: models whose vertical shear
// goes through a temporary image get the box the streaming ones get.
TEST_F(Rotation, EveryModelGetsTheSameCanvasForTheSameAngle)
{
    const RgbGrayModel16i u16(DMA::UnsignedInteger, 16), s16(DMA::SignedInteger, 16);
    const RgbGrayModel32i u32(DMA::UnsignedInteger, 32);
    const RgbGrayModel16f h16;
    const RgbGrayModel32f f32;
    const RgbModel16i wide16i;
    const RgbModel16f wide16f;
    const RgbModel32f wide32f;
    const BitonalModel bitonal;
    const RgbModel5b rgb5;
    const RgbPaletteModel palette(256);
    const DataModel generic16(DMA::UnsignedInteger, DMA::Bits16, 16);
    const DataModel generic32(DMA::Float, DMA::Bits32, 32);
    const ImagePixel rgbFill = rgbaPixel(0, 0, 0, 255);
    const struct {
        const DataModel* model;
        ImagePixel fill;
    } kModels[] = {
        {&rgba, rgbFill},
        {&bitonal, grayPixel(0)},
        {&rgb5, rgbFill},
        {&palette, rgbFill},
        {&u16, ImagePixel(u16.pixelType())},
        {&s16, ImagePixel(s16.pixelType())},
        {&u32, ImagePixel(u32.pixelType())},
        {&h16, ImagePixel(h16.pixelType())},
        {&f32, ImagePixel(f32.pixelType())},
        {&wide16i, ImagePixel(wide16i.pixelType())},
        {&wide16f, ImagePixel(wide16f.pixelType())},
        {&wide32f, ImagePixel(wide32f.pixelType())},
        {&generic16, ImagePixel(generic16.pixelType())},
        {&generic32, ImagePixel(generic32.pixelType())},
    };
    const Size input(157, 151);
    for (double angle : {kPi / 4, -kPi / 4, 0.3, 2.0, -2.6}) {
        for (Shear::Quality quality : {Shear::Interpolated, Shear::Rounded}) {
            std::unique_ptr<RowProviderInterface> reference(
                newRotateFilter(new GeneratedRows(gray, input), angle, grayPixel(0), quality, false, false));
            ASSERT_TRUE(reference);
            const Size expected = reference->size();
            if (angle == kPi / 4) {
                // The covered box of a 157 x 151 input at 45 degrees: about 218 on each side.
                EXPECT_NEAR(expected.width, 218, 2);
                EXPECT_NEAR(expected.height, 218, 2);
            }
            for (const auto& m : kModels) {
                std::unique_ptr<RowProviderInterface> r(
                    newRotateFilter(new GeneratedRows(*m.model, input), angle, m.fill, quality, false, false));
                ASSERT_TRUE(r) << m.model->dataModelType();
                EXPECT_EQ(r->size(), expected) << "model type " << m.model->dataModelType() << " angle " << angle;
                DataBuffer row(r->bytesPerRow());
                int rows = 0;
                while (r->rowsRemaining() > 0) {
                    r->getNextRow(row);
                    ++rows;
                }
                EXPECT_EQ(rows, expected.height) << m.model->dataModelType();
            }
        }
    }
}

// Through a temporary image, a marked pixel still lands where transformOffset says once
// the canvas is cut to the covered box.
TEST_F(Rotation, ThroughImageOutputIsCutWhereTheOffsetsPoint)
{
    const RgbGrayModel16i u16(DMA::UnsignedInteger, 16);
    const Size size(41, 23);
    const Offset spot(30, 6);
    auto marked = [spot, size](int y, unsigned char* b, int) {
        for (int x = 0; x < size.width; ++x) {
            const std::uint16_t v = y == spot.y && x == spot.x ? 60000 : 2000;
            std::memcpy(b + 2 * x, &v, 2);
        }
    };
    for (double angle : {0.35, -0.6, 0.78}) {
        Rotate r(new GeneratedRows(u16, size, marked), angle, ImagePixel(DMA::PixelGray16i), Shear::Rounded, false,
                 false);
        ASSERT_TRUE(r.throughImage());
        Rotate streaming(new GeneratedRows(gray, size), angle, grayPixel(0), Shear::Rounded, false, false);
        ASSERT_FALSE(streaming.throughImage());
        EXPECT_EQ(r.size(), streaming.size()) << angle;
        EXPECT_EQ(r.keptUpperLeft(), streaming.keptUpperLeft()) << angle;
        Offset at = spot;
        r.transformOffset(at);
        const Raster8 out = drain(r, 2);
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = at.x + dx, y = at.y + dy;
                if (x < 0 || y < 0 || x >= out.size.width || y >= out.size.height)
                    continue;
                std::uint16_t v = 0;
                std::memcpy(&v, &out.pixels[(size_t(y) * size_t(out.size.width) + size_t(x)) * 2], 2);
                found = found || v == 60000;
            }
        EXPECT_TRUE(found) << angle << " at " << at.x << "," << at.y;
    }
}

TEST_F(Rotation, EmptyInputsGiveEmptyOrThinOutputs)
{
    for (Size size : {Size(0, 0), Size(0, 5), Size(5, 0), Size(1, 1)}) {
        for (double angle : {0.4, 1.9}) {
            std::unique_ptr<RowProviderInterface> r(newRotateFilter(new GeneratedRows(rgba, size), angle,
                                                                    rgbaPixel(0, 0, 0, 0), Shear::Interpolated,
                                                                    false, false));
            ASSERT_TRUE(r);
            DataBuffer row(r->bytesPerRow() > 0 ? r->bytesPerRow() : 8);
            int rows = 0;
            while (r->rowsRemaining() > 0 && rows < 100) {
                r->getNextRow(row);
                ++rows;
            }
            EXPECT_LT(rows, 100) << size.width << "x" << size.height;
        }
        // Through a temporary image an empty size may be refused, but only by an exception
        // of the toolkit.
        const BitonalModel bitonal;
        try {
            std::unique_ptr<RowProviderInterface> y(newYShearFilter(new GeneratedRows(bitonal, size), 0.5,
                                                                    grayPixel(0), Shear::Rounded, false, false));
            ASSERT_TRUE(y);
            DataBuffer row(y->bytesPerRow() > 0 ? y->bytesPerRow() : 8);
            for (int rows = 0; y->rowsRemaining() > 0 && rows < 100; ++rows)
                y->getNextRow(row);
        } catch (IMGOException* e) {
            delete e;
        }
    }
}

namespace {

// A sample of the first row of p, as a number (gray) or the pixel's first byte (8-bit kinds).
double firstRowSample(RowProviderInterface& p, int x)
{
    DataBuffer row(p.bytesPerRow());
    p.getNextRow(row);
    const unsigned char* b = row.data() + std::size_t(x) * std::size_t(DataModel::bitsPerPixel(p.dataModel().bitsPerPixel()) / 8);
    switch (p.dataModel().pixelType()) {
    case DMA::PixelGray16i: {
        std::uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    case DMA::PixelGray16f: {
        Imath::half v;
        std::memcpy(&v, b, 2);
        return double(float(v));
    }
    case DMA::PixelGray32f: {
        float v;
        std::memcpy(&v, b, 4);
        return v;
    }
    default: return b[0];
    }
}

}  // namespace

// A fill of another kind than the rows is taken to the rows' model, on the streaming path
// and through the temporary images alike; one that cannot be converted is refused by the
// toolkit's exception, with the input deleted exactly once (run under ASan).
TEST_F(Rotation, FillsOfAnotherKindAreConvertedOrRefusedOnce)
{
    const RgbGrayModel16i u16;
    const RgbGrayModel16f h16;
    const RgbGrayModel32f f32;
    const ImagePixel rgba90 = rgbaPixel(90, 90, 90, 255);
    const struct {
        const char* what;
        const DataModel* model;
        ImagePixel fill;
        double expected;  // the output's first sample: the fill in the rows' model
    } converted[] = {
        {"8-bit gray, RGBA fill", &gray, rgba90, 90},
        {"16-bit gray, RGBA fill", &u16, rgba90, 90 * 257},
        {"16-bit float gray, RGBA fill", &h16, rgba90, 90.0 / 255},
        {"32-bit float gray, RGBA fill", &f32, rgba90, 90.0 / 255},
        {"16-bit float gray, gray fill", &h16, grayPixel(90), 90.0 / 255},
        {"RGB, gray fill", &rgba, grayPixel(90), 90},
    };
    const auto zeros = [](int, unsigned char* b, int n) { std::memset(b, 0, size_t(n)); };
    for (const auto& c : converted) {
        SCOPED_TRACE(c.what);
        // 0.3 rotates by shears alone; 2.0 turns a quarter first; the oriented rotation
        // pastes into a temporary image of its own.
        for (int path = 0; path < 3; ++path) {
            SCOPED_TRACE(path);
            std::unique_ptr<RowProviderInterface> r;
            const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
                auto* input = new GeneratedRows(*c.model, Size(24, 20), zeros);
                if (path == 2)
                    r = std::make_unique<OrientedRotate>(input, Orientation(5), 0.3, c.fill, Shear::Rounded, false,
                                                         false);
                else
                    r.reset(newRotateFilter(input, path == 0 ? 0.3 : 2.0, c.fill, Shear::Rounded, false, false));
            });
            ASSERT_FALSE(caught.thrown) << caught.message;
            ASSERT_TRUE(r);
            // The corner of the kept box lies off the turned image: fill.
            EXPECT_NEAR(firstRowSample(*r, 0), c.expected, 1e-3);
        }
        // The vertical shear through a temporary image on its own: for a positive shear the
        // right column moves down the most.
        auto* input = new GeneratedRows(*c.model, Size(24, 20), zeros);
        std::unique_ptr<RowProviderInterface> y;
        const ImgoTest::Caught caught =
            ImgoTest::catchImgo([&] { y = std::make_unique<TiledYShear>(input, 0.5, c.fill, false, false); });
        ASSERT_FALSE(caught.thrown) << caught.message << " code " << caught.code;
        EXPECT_NEAR(firstRowSample(*y, 23), c.expected, 1e-3);
    }

    // A 32-bit float fill has no conversion to these rows: refused, never crashing.
    ImagePixel floatFill(DMA::PixelGray32f);
    floatFill.setToZero();
    for (const DataModel* model : {static_cast<const DataModel*>(&h16), static_cast<const DataModel*>(&u16)}) {
        for (int path = 0; path < 4; ++path) {
            SCOPED_TRACE(path);
            auto* input = new GeneratedRows(*model, Size(24, 20), zeros);
            std::unique_ptr<RowProviderInterface> r;
            const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
                if (path == 0)
                    r.reset(newRotateFilter(input, 0.3, floatFill, Shear::Rounded, false, false));
                else if (path == 1)
                    r = std::make_unique<OrientedRotate>(input, Orientation(6), 0.3, floatFill, Shear::Rounded,
                                                         false, false);
                else if (path == 2)
                    r = std::make_unique<TiledYShear>(input, 0.5, floatFill, false, false);
                else
                    r.reset(newYShearFilter(input, 0.5, floatFill, Shear::Rounded, false, false));
            });
            EXPECT_TRUE(caught.thrown);
            EXPECT_FALSE(r);
        }
    }
}
