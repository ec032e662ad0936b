// Affine rendering: exact copies, agreement with the orientation filter, the
// sampling band before the first row and column, every pixel expansion, and the
// bottom-up paste into a static image.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "image/image_rep.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/affine.h"
#include "transform/orient.h"
#include "transform/pixel_expansions.h"
#include "transform/standard_color_model.h"

using namespace Imgo;

namespace {

// The sum wraps modulo 256. Column, row and byte have different factors, so swapped axes or
// channels show up as wrong values: (1, 0, 0) gives 13, (0, 1, 0) gives 39 and (0, 0, 1) gives 5.
unsigned char sourceByte(int x, int y, int b) { return static_cast<unsigned char>(x * 11 + y * 37 + b * 3 + 2); }

// The result is a bare pointer that belongs to the caller, who wraps it in a unique_ptr, deletes
// it, or hands it to an Image or an Orient. The fill captures size and bytes by value because it
// runs later, when rows are pulled.
ImgoTest::GeneratedRows* sourceRows(const DataModel& model, Size size)
{
    // Integer division gives 0 for one-bit models, which the fill takes as its sign to write
    // single bits; 8, 16 and 32 bits give 1, 2 and 4.
    const int bytes = DataModel::bitsPerPixel(model.bitsPerPixel()) / 8;
    return new ImgoTest::GeneratedRows(model, size, [size, bytes](int y, unsigned char* row, int n) {
        // The row is cleared first because the one-bit branch only adds bits with OR, and neither
        // branch writes the padding at the end of the row.
        std::memset(row, 0, size_t(n));
        for (int x = 0; x < size.width; ++x) {
            if (bytes == 0) {
                // The leftmost pixel is the highest bit. The pattern moves one column per row: row
                // 0 sets columns 0, 3 and 6 (first byte 0x92), row 1 sets columns 1, 4 and 7
                // (0x49).
                if ((x + 2 * y) % 3 == 0)
                    row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                continue;
            }
            for (int b = 0; b < bytes; ++b)
                row[x * bytes + b] = sourceByte(x, y, b);
        }
    });
}

// Every row of a provider, concatenated (each row cut to its pixels' bytes).
std::vector<unsigned char> allRows(RowProviderInterface& rows)
{
    std::vector<unsigned char> out;
    DataBuffer row(rows.bytesPerRow());
    const int bits = DataModel::bitsPerPixel(rows.dataModel().bitsPerPixel());
    // Bits are rounded up to whole bytes, which keeps the row's padding out of comparisons: 300
    // one-bit pixels use 38 bytes.
    const int used = (rows.size().width * bits + 7) / 8;
    // The loop drains the provider, so a second call on the same one returns an empty vector.
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        // Clears the bits after the last pixel, whose values are not part of the image. For a
        // width of 90, two pixels are left over and 0xFF00 >> 2 cut to a byte is 0xC0. A width
        // divisible by 8 must skip this: the mask would be 0x00 and wipe eight real pixels.
        if (bits == 1 && rows.size().width % 8 != 0)
            row.data()[used - 1] &= static_cast<unsigned char>(0xFF00 >> (rows.size().width % 8));
        out.insert(out.end(), row.data(), row.data() + used);
    }
    return out;
}

// Axes as long as the image's own sides and an origin at (0, 0) put source pixel (x, y) on output
// pixel (x, y). With raw set, the result keeps the image's data model; without it, the wide RGB
// test gets 32-bit RGBA.
std::unique_ptr<RowProviderInterface> identity(const Image& image, bool raw = true)
{
    const Size size = image.imageRep()->size();
    return std::unique_ptr<RowProviderInterface>(applyAffine(&image, size, Point2d(0.0, 0.0),
                                                             Vector2d(size.width, 0.0), Vector2d(0.0, size.height), raw));
}

}  // namespace

TEST(ApplyAffineTest, TheIdentityCopiesTiledAndStaticImagesExactly)
{
    ImgoTest::ScopedSession session;
    session->setReadAheadMemory(16 * 1024);
    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbModel rgba(32);
    const RgbGrayModel16i gray16;
    const DataModel* models[] = {&bitonal, &gray, &rgba, &gray16};
    const Size size(300, 70);  // several tiles across for the small-tile models
    for (const DataModel* model : models) {
        Image tiled(sourceRows(*model, size), DataModel::TileAuto);
        auto copy = identity(tiled);
        ASSERT_TRUE(copy) << model->bitsUsedPerPixel();
        EXPECT_EQ(copy->size(), size);
        EXPECT_EQ(copy->dataModel(), *model);
        // Made anew with the same generator, because the first set of rows was given to the tiled
        // image.
        auto expected = std::unique_ptr<RowProviderInterface>(sourceRows(*model, size));
        EXPECT_EQ(allRows(*copy), allRows(*expected)) << model->bitsUsedPerPixel() << "-bit tiled";

        const int stride = DataModel::bytesPerRow(size.width, model->bitsPerPixel());
        // The stride counts the row padding as well, so row y starts at y * stride and not at y
        // times the bytes of its pixels.
        std::vector<unsigned char> pixels(size_t(stride) * size.height);
        auto rows = std::unique_ptr<RowProviderInterface>(sourceRows(*model, size));
        DataBuffer row(stride);
        for (int y = 0; y < size.height; ++y) {
            rows->getNextRow(row);
            std::memcpy(pixels.data() + size_t(y) * stride, row.data(), size_t(stride));
        }
        // A static image works directly on the caller's memory, as the paste test at the end
        // relies on, so pixels has to outlive it.
        Image still(pixels.data(), int(pixels.size()), stride, size, model);
        auto stillCopy = identity(still);
        ASSERT_TRUE(stillCopy);
        // The tiled comparison has drained the previous provider; without a new one the expected
        // rows would be empty.
        expected.reset(sourceRows(*model, size));
        EXPECT_EQ(allRows(*stillCopy), allRows(*expected)) << model->bitsUsedPerPixel() << "-bit static";
    }
}

TEST(ApplyAffineTest, QuarterTurnsAndFlipsEqualTheOrientationFilter)
{
    ImgoTest::ScopedSession session;
    const RgbModel rgb(24);
    const BitonalModel bitonal;
    const Size in(90, 61);
    const double w = in.width;
    const double h = in.height;
    struct Case {
        Orientation orientation;
        Point2d origin;
        Vector2d xAxis;
        Vector2d yAxis;
    };
    // The axes say where the image's full width and height go in the output, and the origin is
    // where source pixel (0, 0) lands. For 90 degrees that is (60, 0), and source (x, y) goes to
    // (60 - y, x). The origin uses h - 1 because positions here name pixels, not edges: with h,
    // output column 0 would ask for source row 61, one past the last.
    const Case cases[] = {
        {ColumnsLeftRightBottomUp, Point2d(h - 1, 0.0), Vector2d(0.0, w), Vector2d(-h, 0.0)},  // 90 degrees
        {ColumnsRightLeft, Point2d(0.0, w - 1), Vector2d(0.0, -w), Vector2d(h, 0.0)},         // -90 degrees
        {RowsBottomUpMirrored, Point2d(w - 1, h - 1), Vector2d(-w, 0.0), Vector2d(0.0, -h)},  // 180 degrees
        {RowsTopDownMirrored, Point2d(w - 1, 0.0), Vector2d(-w, 0.0), Vector2d(0.0, h)},
    };
    for (const DataModel* model : {static_cast<const DataModel*>(&rgb), static_cast<const DataModel*>(&bitonal)}) {
        Image image(sourceRows(*model, in), DataModel::TileAuto);
        for (const Case& c : cases) {
            // The comparison relies on the column orientations having the higher enumerator
            // values. They exchange the sides, so 90 x 61 becomes 61 x 90.
            const Size out = c.orientation >= ColumnsLeftRight ? Size(in.height, in.width) : in;
            std::unique_ptr<RowProviderInterface> rendered(
                applyAffine(&image, out, c.origin, c.xAxis, c.yAxis, true));
            ASSERT_TRUE(rendered);
            // The filter gets its own copy of the rows. Both results are in the input's data
            // model, since raw is true above, and can be compared byte for byte.
            Orient oriented(sourceRows(*model, in), c.orientation);
            EXPECT_EQ(allRows(*rendered), allRows(oriented)) << "orientation " << int(c.orientation);
        }
    }
}

TEST(ApplyAffineTest, TheBandBeforeTheFirstRowAndColumnRepeatsThemAndTheRestIsClear)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    ImagePixel clear(gray.pixelType());
    // The source bytes of this 4 x 3 image run from 2 to 109, so 200 can only be the clear colour.
    clear.value[0] = 200;
    const Size in(4, 3);
    Image image(sourceRows(gray, in), DataModel::TileAuto);
    image.imageRep()->setClearColor(clear);
    // The image shifted by 2 pixels right and down, in a box one pixel larger than it.
    std::unique_ptr<RowProviderInterface> shifted(applyAffine(&image, Size(7, 6), Point2d(2.0, 2.0),
                                                              Vector2d(4.0, 0.0), Vector2d(0.0, 3.0), true));
    ASSERT_TRUE(shifted);
    const std::vector<unsigned char> out = allRows(*shifted);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Output x samples source column trunc(x - 2 + 0.5): -1.5 is outside, -0.5 gives column 0.
            const int sx = x - 2 < -1 || x - 2 >= in.width ? -1 : std::max(x - 2, 0);
            // The same rule for rows: output row 0 is outside, row 1 falls in the half-pixel band
            // and repeats source row 0, row 2 shows row 0 itself, and row 5 is past the end.
            const int sy = y - 2 < -1 || y - 2 >= in.height ? -1 : std::max(y - 2, 0);
            const int want = sx < 0 || sy < 0 ? 200 : sourceByte(sx, sy, 0);
            EXPECT_EQ(out[size_t(y) * 7 + x], want) << "(" << x << ", " << y << ")";
        }
    }
    // A placement whose axes are parallel shows nothing but the clear colour.
    std::unique_ptr<RowProviderInterface> flat(applyAffine(&image, Size(3, 2), Point2d(0.0, 0.0),
                                                           Vector2d(4.0, 0.0), Vector2d(8.0, 0.0), true));
    // Parallel axes have a determinant of 0 and cannot be inverted, yet the call still answers
    // with a provider of the requested size and not with null.
    ASSERT_TRUE(flat);
    EXPECT_EQ(allRows(*flat), std::vector<unsigned char>(6, 200));
}

TEST(ApplyAffineTest, WideRgbPixelsExpandToRgba)
{
    ImgoTest::ScopedSession session;
    using DMA = DataModelAttributes;
    const RgbModel5b rgb555(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555);
    const RgbModel5b rgb555b(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA, DMA::BitFields555);
    const RgbModel5b rgb565(RgbModelAttributes::RgbChannels, DMA::OrderRGBA, DMA::BitFields565);
    const RgbModel10 rgb10(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    const RgbModel10 rgb10b(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
    const RgbModel16i rgb16(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    const RgbModel16f half(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    const RgbModel16f halfB(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
    const RgbModel32f floats(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
    // Writes the low byte first, as a little-endian host stores the words that the pixel functions
    // read below.
    auto u16 = [](std::initializer_list<std::uint16_t> v) {
        std::vector<unsigned char> b;
        for (std::uint16_t x : v) {
            b.push_back(static_cast<unsigned char>(x));
            b.push_back(static_cast<unsigned char>(x >> 8));
        }
        return b;
    };
    auto u32 = [](std::uint32_t x) {
        return std::vector<unsigned char>{static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8),
                                          static_cast<unsigned char>(x >> 16), static_cast<unsigned char>(x >> 24)};
    };
    auto f32 = [](std::initializer_list<float> v) {
        std::vector<unsigned char> b(v.size() * 4);
        std::memcpy(b.data(), v.begin(), b.size());
        return b;
    };
    struct Case {
        const char* name;
        const DataModel* model;
        std::vector<unsigned char> pixel;
        unsigned char rgba[4];
    };
    // Fractions are cut off, not rounded: six-bit green 32 gives 32 x 255 / 63 = 129, and two-bit
    // alpha 1 gives 85. A model without an alpha channel, such as the 5-6-5 one, yields an alpha
    // of 255. In the second channel order the lowest field is blue.
    const Case cases[] = {
        // 5-5-5: 31, 16, 1 and the alpha bit; v x 255 / 31 by integer division.
        {"5-5-5", &rgb555, u16({31 | 16 << 5 | 1 << 10 | 1 << 15}), {255, 131, 8, 255}},
        {"5-5-5 order 2", &rgb555b, u16({1 | 31 << 10}), {255, 0, 8, 0}},
        {"5-6-5 white", &rgb565, u16({0xFFFF}), {255, 255, 255, 255}},
        {"5-6-5 green 32", &rgb565, u16({32 << 5}), {0, 129, 0, 255}},
        {"10-bit alpha 1", &rgb10, u32(1023 | 512u << 10 | 1u << 30), {255, 127, 0, 85}},
        {"10-bit alpha 3", &rgb10, u32(3u << 30 | 1023u << 20), {0, 0, 255, 255}},
        {"10-bit order 2", &rgb10b, u32(1023 | 2u << 30), {0, 0, 255, 170}},
        {"16-bit", &rgb16, u16({65535, 32768, 0, 65535}), {255, 127, 0, 255}},
        // Half 2.0 clamps to 255 rather than wrapping to 254; -1.0 and NaN give 0.
        {"half", &half, u16({0x4000, 0x3800, 0xBC00, 0x3C00}), {255, 127, 0, 255}},
        {"half order 2", &halfB, u16({0x7E00, 0x3C00, 0x3400, 0x3800}), {63, 255, 0, 127}},
        {"float order 2", &floats, f32({0.25f, 1.5f, 0.1f, 1.0f}), {25, 255, 63, 255}},
    };
    for (const Case& c : cases) {
        // The row kernel and the pixel functions.
        unsigned char out[4] = {};
        ASSERT_TRUE(expandRgbRow(*c.model, c.pixel.data(), out, 1)) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(c.rgba, c.rgba + 4)) << c.name;
        // The pixel functions write their four RGBA bytes into this word. It is compared as bytes,
        // so the expected table needs no word layout.
        std::uint32_t word = 0;
        switch (c.model->dataModelType()) {
        case DMA::Rgb5b: {
            std::uint16_t v = 0;
            // The pixel is kept as plain bytes, so it is copied into a variable of the right type
            // and alignment before the function reads it.
            std::memcpy(&v, c.pixel.data(), 2);
            expandRgb5bPixel(&v, &word, c.model->bitFields(), c.model->channelOrder());
            break;
        }
        case DMA::Rgb10: {
            std::uint32_t v = 0;
            std::memcpy(&v, c.pixel.data(), 4);
            // This function also returns a pointer, which must be the output pointer it was given.
            EXPECT_EQ(expandRgb10Pixel(&v, &word, c.model->channelOrder()), &word);
            break;
        }
        case DMA::Rgb16i:
        case DMA::Rgb16f: {
            std::uint64_t v = 0;
            std::memcpy(&v, c.pixel.data(), 8);
            if (c.model->dataModelType() == DMA::Rgb16i)
                expandRgb16Pixel(&v, &word, c.model->channelOrder());
            else
                expandRgbHalfPixel(&v, &word, c.model->channelOrder());
            break;
        }
        default: expandRgbFloatPixel(c.pixel.data(), &word, c.model->channelOrder()); break;
        }
        EXPECT_EQ(std::memcmp(&word, c.rgba, 4), 0) << c.name;

        // Through the rendering: a 2 x 1 image of that pixel gives 32-bit RGBA.
        auto* rows = new ImgoTest::GeneratedRows(*c.model, Size(2, 1), [&c](int, unsigned char* row, int) {
            std::memcpy(row, c.pixel.data(), c.pixel.size());
            std::memcpy(row + c.pixel.size(), c.pixel.data(), c.pixel.size());
        });
        Image image(rows, DataModel::TileAuto);
        // Raw is false here, which is what asks the rendering to expand wide pixels.
        auto rendered = identity(image, false);
        ASSERT_TRUE(rendered) << c.name;
        EXPECT_EQ(rendered->dataModel().dataModelType(), DMA::Rgb) << c.name;
        EXPECT_EQ(rendered->dataModel().pixelType(), DMA::PixelRgba8Order1) << c.name;
        const std::vector<unsigned char> got = allRows(*rendered);
        ASSERT_EQ(got.size(), 8u);
        // Looks at the second pixel, which is right only if the rendering steps by the full size
        // of a source pixel, 2 to 16 bytes here.
        EXPECT_EQ(std::memcmp(got.data() + 4, c.rgba, 4), 0) << c.name;
    }
}

TEST(ApplyAffineTest, AnswersNullWithoutAnythingToRender)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    Image image(sourceRows(gray, Size(3, 3)), DataModel::TileAuto);
    const Point2d o(0.0, 0.0);
    // Each call spoils one thing: no image, a zero width, a negative height, and then an image
    // that was never given any pixels.
    EXPECT_EQ(applyAffine(nullptr, Size(3, 3), o, Vector2d(3, 0), Vector2d(0, 3), false), nullptr);
    EXPECT_EQ(applyAffine(&image, Size(0, 3), o, Vector2d(3, 0), Vector2d(0, 3), false), nullptr);
    EXPECT_EQ(applyAffine(&image, Size(3, -1), o, Vector2d(3, 0), Vector2d(0, 3), false), nullptr);
    const Image empty;
    EXPECT_EQ(applyAffine(&empty, Size(3, 3), o, Vector2d(3, 0), Vector2d(0, 3), false), nullptr);
}

TEST(ApplyAffineTest, StandardModelsAreLeftAsTheyAre)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel16i gray16;
    auto* rows = sourceRows(gray16, Size(2, 2));
    // The very same pointer comes back, with no wrapper around it, so the test still owns the rows
    // and deletes them.
    EXPECT_EQ(convertToStandardColorModel(rows), rows);
    delete rows;
    EXPECT_EQ(convertToStandardColorModel(nullptr), nullptr);
}

TEST(BufferedImageBottomUpPasteTest, PastesBottomUpIntoStaticImagesOnly)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    // Three rows of four pixels with a stride of 8, so the third row starts at byte 16.
    std::vector<unsigned char> pixels(8 * 3, 0);
    Image still(pixels.data(), int(pixels.size()), 8, Size(4, 3), &gray);
    // A paste that succeeds takes over the provider; after a refusal it remains the caller's, as
    // the stack object and the delete below depend on.
    EXPECT_TRUE(bufferedImageBottomUpPaste(&still, new ImgoTest::GeneratedRows(gray, Size(4, 3)), Offset(0, 0), false));
    EXPECT_EQ(pixels[0], 2);  // provider row 2 at the top
    EXPECT_EQ(pixels[16], 0);

    Image tiled(Size(4, 3), &gray, ImagePixel(gray.pixelType()), DataModel::TileAuto);
    ImgoTest::GeneratedRows unused(gray, Size(4, 3));
    EXPECT_FALSE(bufferedImageBottomUpPaste(&tiled, &unused, Offset(0, 0), false));
    // The refusal comes before any row is pulled, so the caller could still use the provider
    // elsewhere.
    EXPECT_EQ(unused.rowsDelivered, 0);
    auto* invalid = new ImgoTest::GeneratedRows(gray, Size(4, 3));
    // The image is a valid target here, so the provider's own state is the reason for the refusal.
    invalid->valid = false;
    EXPECT_FALSE(bufferedImageBottomUpPaste(&still, invalid, Offset(0, 0), false));
    delete invalid;
    EXPECT_FALSE(bufferedImageBottomUpPaste(nullptr, nullptr, Offset(0, 0), false));
}
