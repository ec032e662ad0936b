// Pastes into tiled images: clipping (also for mirrored and column orientations and
// column pastes of non-square images), providers that miss the image, model
// conversion through the colour models, transparency by model, blending, spans through
// the clip (also with the rows of short budgets spilled), images of files stored in another orientation; and the key-colour mapper
// and input clip filter on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codec/descriptor_fakes.h"
#include "codec/file_read_descriptor.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/paste_filters.h"
#include "image/row_composers.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "runtime/session.h"
#include "support/fake_image_file.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::Raster;

namespace {

// The tests write generated rows over a known background and compare the image with a raster
// worked out pixel by pixel, without tiles or clipping code. Provider values are odd and
// background values even, so a pixel tells which side it came from. pasted() builds the expected
// result, readAll() the actual one, and an empty string from rasterDifference means they are
// equal.
class TiledPasteTest : public ::testing::Test {
protected:
    // 32 KiB equals two 128 x 128 tiles of 8 bits, so even these small images are pasted and read
    // with little memory to spare.
    void SetUp() override { session->setReadAheadMemory(32 * 1024); }

    static TiledImage* tiled(const Image& image) { return dynamic_cast<TiledImage*>(image.imageRep()); }
    // Row and position are packed into one number before mixing, so swapped or shifted coordinates
    // give different input. Setting the lowest bit makes the value odd and never zero.
    static std::uint8_t valueAt(int i, int j) { return std::uint8_t(ImgoTest::mixBits(std::uint64_t(i) << 20 | std::uint64_t(j)) | 1); }
    // Clearing the lowest bit keeps the background even, so it can never equal a provider value.
    static std::uint8_t backgroundAt(int x, int y) { return std::uint8_t((x * 7 + y * 13) & 0xFE); }

    // Rows of valueAt in a model of 8-bit pixels; rowsRead counts what was taken.
    ImgoTest::GeneratedRows* rows(const DataModel& model, Size size)
    {
        // The receiver of the rows takes the provider over, so no test deletes it. The lambda
        // counts in the fixture through this and copies the size, because the parameter is gone by
        // the time rows are requested.
        return new ImgoTest::GeneratedRows(model, size, [this, size](int i, unsigned char* bytes, int) {
            ++rowsRead;
            for (int j = 0; j < size.width; ++j)
                bytes[j] = valueAt(i, j);
        });
    }
    Image background(const DataModel& model, Size size)
    {
        return Image(new ImgoTest::GeneratedRows(model, size,
                                                 [size](int y, unsigned char* bytes, int) {
                                                     for (int x = 0; x < size.width; ++x)
                                                         bytes[x] = backgroundAt(x, y);
                                                 }),
                     RowsTopDown, DataModel::Tile128);
    }
    static Raster backgroundRaster(Size size)
    {
        Raster out(size, 8);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                out.set(x, y, backgroundAt(x, y));
        return out;
    }
    // The background with every provider pixel that falls inside written over it.
    static Raster pasted(Size whole, Orientation o, Offset at, Size rowsSize)
    {
        // Each provider pixel is mapped to its image position on its own and dropped if it falls
        // outside. For the column orientations the covered region has width and height exchanged,
        // which providerSizeFor works out from the size of the rows.
        Raster out = backgroundRaster(whole);
        const Size region = ImgoTest::providerSizeFor(o, rowsSize);
        for (int i = 0; i < rowsSize.height; ++i)
            for (int j = 0; j < rowsSize.width; ++j) {
                const Offset p = ImgoTest::orientedPixel(o, at, region, i, j);
                if (p.x >= 0 && p.y >= 0 && p.x < whole.width && p.y < whole.height)
                    out.set(p.x, p.y, valueAt(i, j));
            }
        return out;
    }
    Raster readAll(const Image& image)
    {
        const Size whole = tiled(image)->size();
        // drain consumes the provider that read returns and collects its rows in a raster. The 8
        // is the pixel depth, so this helper fits just the 8-bit images.
        return ImgoTest::drain(tiled(image)->read(whole, Offset(0, 0)), 8);
    }

    ImgoTest::ScopedSession session;
    const DataModel gray8{DMA::UnsignedInteger, DMA::Bits8, 8};
    int rowsRead = 0;
};

// At (-50, -50), half of each dimension is outside: provider rows and columns 50 to 99 land on
// image pixels 0 to 49. The clip must skip leading rows as well as leading pixels, and the rest of
// the background must survive.
TEST_F(TiledPasteTest, APartlyOutsideProviderWritesThePartInside)
{
    const Size whole(200, 200);
    Image image = background(gray8, whole);
    tiled(image)->paste(rows(gray8, Size(100, 100)), Offset(-50, -50), false);
    EXPECT_EQ(ImgoTest::rasterDifference(pasted(whole, RowsTopDown, Offset(-50, -50), Size(100, 100)), readAll(image)),
              "");
    EXPECT_TRUE(tiled(image)->isModified());
}

TEST_F(TiledPasteTest, AProviderThatMissesTheImageIsDeletedUnread)
{
    const Size whole(200, 200);
    Image image = background(gray8, whole);
    // Three of the offsets only just miss: y = 200 is the first row below the image, and a start
    // at -100 ends at pixel -1. A bounds test that is off by one would read rows here and mark the
    // image as modified.
    for (Offset at : {Offset(300, 0), Offset(0, 200), Offset(-100, 10), Offset(10, -100)}) {
        rowsRead = 0;
        tiled(image)->paste(rows(gray8, Size(100, 100)), at, false);
        tiled(image)->pasteOriented(rows(gray8, Size(100, 100)), at, ColumnsRightLeft);
        EXPECT_EQ(rowsRead, 0);
    }
    EXPECT_FALSE(tiled(image)->isModified());
    EXPECT_EQ(ImgoTest::rasterDifference(backgroundRaster(whole), readAll(image)), "");
}

TEST_F(TiledPasteTest, EveryOrientationIsClippedOnTheSideThatSticksOut)
{
    // Width and height differ, so a clip that took them the wrong way round would cut
    // columns or let the column decomposer write outside the grid.
    const Size whole(300, 100);
    // In the column orientations these rows cover 50 x 120 pixels, which is taller than the image.
    // At (10, -10) such a region sticks out above and below at once, while the row orientations
    // are cut only at the top.
    const Size rowsSize(120, 50);
    const Offset offsets[] = {Offset(-20, 5), Offset(260, -30), Offset(-15, 80), Offset(10, -10)};
    for (int o = 0; o < 8; ++o)
        for (const Offset& at : offsets) {
            SCOPED_TRACE("orientation " + std::to_string(o) + " at " + std::to_string(at.x) + ", " + std::to_string(at.y));
            // Each combination gets a fresh background, so a wrong write from one paste cannot be
            // hidden or repeated by the next.
            Image image = background(gray8, whole);
            tiled(image)->pasteOriented(rows(gray8, rowsSize), at, Orientation(o));
            EXPECT_EQ(ImgoTest::rasterDifference(pasted(whole, Orientation(o), at, rowsSize), readAll(image)), "");
        }
}

// pasteAsColumns has to match the ColumnsLeftRightBottomUp orientation. In the first paste 300
// rows of 100 pixels fill the image exactly. In the second, 50 columns of 120 pixels start at y =
// -10, so ten pixels are cut at each end.
TEST_F(TiledPasteTest, ColumnPastesOfANonSquareImageWriteEveryColumn)
{
    // Each provider row becomes a column whose first pixel is at the bottom.
    const Size whole(300, 100);
    Image image = background(gray8, whole);
    tiled(image)->pasteAsColumns(rows(gray8, Size(100, 300)), Offset(0, 0));
    EXPECT_EQ(ImgoTest::rasterDifference(pasted(whole, ColumnsLeftRightBottomUp, Offset(0, 0), Size(100, 300)),
                                         readAll(image)),
              "");
    Image other = background(gray8, whole);
    tiled(other)->pasteAsColumns(rows(gray8, Size(120, 50)), Offset(10, -10));
    EXPECT_EQ(ImgoTest::rasterDifference(pasted(whole, ColumnsLeftRightBottomUp, Offset(10, -10), Size(120, 50)),
                                         readAll(other)),
              "");
}

TEST_F(TiledPasteTest, ProvidersOfOtherModelsAreConvertedThroughTheColourModels)
{
    const RgbModel rgb;
    Image image(Size(200, 150), &rgb, ImagePixel(rgb.pixelType()), DataModel::Tile64);
    std::vector<RgbColor> entries(256);
    // The three channels depend on the index in different ways, so swapped channels show: index
    // 200 gives red 200, green 55, blue 100. The provider's bytes are indices into this table and
    // not colours.
    for (int i = 0; i < 256; ++i)
        entries[std::size_t(i)] = RgbColor{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), 255};
    const RgbPaletteModel palette(256, entries.data());
    tiled(image)->paste(rows(palette, Size(100, 60)), Offset(30, 20), false);
    const Raster got = ImgoTest::drain(tiled(image)->read(Size(100, 60), Offset(30, 20)), 32);
    // The samples include the corners of the pasted rectangle, where a misplaced or short
    // conversion would show first.
    for (int i : {0, 33, 59})
        for (int j : {0, 50, 99}) {
            // In the 32-bit value read back, red is the lowest byte, followed by green and blue.
            const std::uint64_t v = got.at(j, i);
            const RgbColor& want = entries[valueAt(i, j)];
            EXPECT_EQ(v & 0xFF, want.red);
            EXPECT_EQ((v >> 8) & 0xFF, want.green);
            EXPECT_EQ((v >> 16) & 0xFF, want.blue);
        }
    // Gray rows written as columns into the RGB image.
    const RgbGrayModel gray;
    // The 30 rows become 30 columns laid from right to left, so row 0 stands at x = 29. A gray
    // level becomes the same value in each channel, which is what multiplying by 0x010101
    // expresses; the mask leaves alpha out.
    tiled(image)->pasteOriented(rows(gray, Size(40, 30)), Offset(0, 0), ColumnsRightLeft);
    const std::uint64_t corner = ImgoTest::drain(tiled(image)->read(Size(1, 1), Offset(29, 0)), 32).at(0, 0);
    EXPECT_EQ(corner & 0xFFFFFF, 0x010101u * valueAt(0, 0)) << "provider row 0 is the rightmost column";

    // Models that cannot meet: not colour models, or no conversion between them.
    const BitonalModel bitonal;
    Image bits(Size(600, 600), &bitonal, ImagePixel(bitonal.pixelType()), DataModel::Tile512);
    const RgbModel rgba;
    const ImgoTest::Caught noConversion =
        ImgoTest::catchImgo([&] { tiled(bits)->paste(new ImgoTest::GeneratedRows(rgba, Size(10, 10)), Offset(0, 0), false); });
    EXPECT_EQ(noConversion.message, "TiledImage::paste");
    EXPECT_EQ(noConversion.code, ImageException::IncompatibleModels);
    const DataModel generic32(DMA::UnsignedInteger, DMA::Bits32, 32);
    // Generic 32-bit pixels have the right width for the RGB image but no colour meaning, so they
    // are refused rather than copied. The three kinds are the three entry points, and each reports
    // the same message and code.
    for (int kind = 0; kind < 3; ++kind) {
        const ImgoTest::Caught notColour = ImgoTest::catchImgo([&] {
            auto* provider = new ImgoTest::GeneratedRows(generic32, Size(10, 10));
            if (kind == 0)
                tiled(image)->paste(provider, Offset(0, 0), false);
            else if (kind == 1)
                tiled(image)->pasteAsColumns(provider, Offset(0, 0));
            else
                tiled(image)->blend(provider, Offset(0, 0), 128, false);
        });
        EXPECT_EQ(notColour.message, "TiledImage::paste") << kind;
        EXPECT_EQ(notColour.code, ImageException::IncompatibleModels) << kind;
    }
}

// What counts as transparent is decided by the provider's model: alpha 0 for RGB with 32 bits
// used, a marked level for gray, a zero bit for bitonal. The last argument of paste turns the
// skipping on.
TEST_F(TiledPasteTest, TransparencyFollowsTheProvidersModel)
{
    const Size whole(200, 100);
    const Size rowsSize(150, 60);
    const Offset at(20, 15);
    // Every third pixel is transparent in its model.
    auto transparentAt = [](int i, int j) { return (i + j) % 3 == 0; };

    // RGBA: pixels of alpha 0 are skipped when 32 bits are used, pasted when 24 are.
    for (int bitsUsed : {32, 24}) {
        // Both variants store four bytes a pixel and differ in how many bits are used. With 24,
        // the fourth byte carries no transparency, so the pixel is written with its zero byte.
        const RgbModel rgb(bitsUsed);
        const RgbModel image32;
        Image image(whole, &image32, ImagePixel(image32.pixelType()), DataModel::Tile64);
        tiled(image)->paste(new ImgoTest::GeneratedRows(image32, whole,
                                                        [](int y, unsigned char* bytes, int) {
                                                            for (int x = 0; x < 200; ++x) {
                                                                // The backdrop changes with x and y, so a kept pixel
                                                                // also proves its position. Its low part stays below
                                                                // 700 and cannot be confused with the pasted
                                                                // 0x00ABCD.
                                                                const std::uint32_t v = 0xFF000000u | std::uint32_t(x * 3 + y);
                                                                std::memcpy(bytes + 4 * x, &v, 4);
                                                            }
                                                        }),
                            Offset(0, 0), false);
        tiled(image)->paste(new ImgoTest::GeneratedRows(rgb, rowsSize,
                                                        [&](int i, unsigned char* bytes, int) {
                                                            for (int j = 0; j < rowsSize.width; ++j) {
                                                                const std::uint32_t v =
                                                                    (transparentAt(i, j) ? 0u : 0xFF000000u) | 0x00ABCDu;
                                                                std::memcpy(bytes + 4 * j, &v, 4);
                                                            }
                                                        }),
                            at, true);
        const Raster got = ImgoTest::drain(tiled(image)->read(rowsSize, at), 32);
        for (int i = 0; i < rowsSize.height; ++i)
            for (int j = 0; j < rowsSize.width; ++j) {
                const bool kept = bitsUsed == 32 && transparentAt(i, j);
                // The skipped pixels carry the same colour as the others, so one that was written
                // by mistake would show 0x00ABCD where the backdrop is expected.
                const std::uint64_t want =
                    kept ? (0xFF000000u | std::uint32_t((at.x + j) * 3 + at.y + i))
                         : ((transparentAt(i, j) ? 0u : 0xFF000000u) | 0x00ABCDu);
                ASSERT_EQ(got.at(j, i), want) << bitsUsed << " bits used, at " << j << ", " << i;
            }
    }

    // Gray with a transparent level: that level is skipped, with whole bands and with
    // the rows spilled under one page of the budget.
    RgbGrayModel gray;
    // The level is taken from the provider's first pixel, which makes sure it occurs. Being odd it
    // is absent from the background, and wherever the provider repeats it that pixel must be
    // skipped too.
    gray.setTransparent(valueAt(0, 0));
    const RgbGrayModel opaqueGray;
    for (bool shortOfMemory : {false, true}) {
        SCOPED_TRACE(shortOfMemory);
        Image grayImage = background(opaqueGray, whole);
        std::unique_ptr<ImgoTest::BudgetHolder> holder;
        // The holder occupies the memory budget for as long as it exists, here until the end of
        // the pass. Keeping it in a pointer lets one loop body serve both the normal and the short
        // run.
        if (shortOfMemory)
            holder = std::make_unique<ImgoTest::BudgetHolder>();
        tiled(grayImage)->paste(rows(gray, rowsSize), at, true);
        Raster expected = pasted(whole, RowsTopDown, at, rowsSize);
        for (int i = 0; i < rowsSize.height; ++i)
            for (int j = 0; j < rowsSize.width; ++j)
                if (valueAt(i, j) == valueAt(0, 0))
                    expected.set(at.x + j, at.y + i, backgroundAt(at.x + j, at.y + i));
        EXPECT_EQ(ImgoTest::rasterDifference(expected, readAll(grayImage)), "");
    }

    // Bitonal: zero bits are skipped, set bits written.
    const BitonalModel bitonal;
    // 600 x 520 at 512 pixels a tile gives 2 x 2 tiles. The second paste starts at x = 8, exactly
    // one byte in, so the two bytes read back separate the untouched part from the combined one.
    Image bits(Size(600, 520), &bitonal, ImagePixel(bitonal.pixelType()), DataModel::Tile512);
    tiled(bits)->paste(new ImgoTest::GeneratedRows(bitonal, Size(600, 520),
                                                   [](int, unsigned char* bytes, int n) { std::memset(bytes, 0xF0, std::size_t(n)); }),
                       Offset(0, 0), false);
    tiled(bits)->paste(new ImgoTest::GeneratedRows(bitonal, Size(300, 10),
                                                   [](int, unsigned char* bytes, int n) { std::memset(bytes, 0x3C, std::size_t(n)); }),
                       Offset(8, 500), true);
    const Raster got = ImgoTest::drain(tiled(bits)->read(Size(16, 1), Offset(0, 505)), 1);
    // 0xF0 | 0x3C over the pasted bytes, 0xF0 before them.
    EXPECT_EQ(got.row(0)[0], 0xF0);
    EXPECT_EQ(got.row(0)[1], 0xFC);
}

// Blending weighs the colour channels by opacity and keeps the image's alpha. For opacity 100 the
// lowest channel is 160 x 100 / 255 = 62 plus 128 x 155 / 255 = 77, which gives 139 or 0x8B. Each
// product is truncated before adding; rounding the sum would give a different byte.
TEST_F(TiledPasteTest, BlendingMixesByOpacityIntoRgbImagesOnly)
{
    const RgbModel rgb;
    const Size whole(150, 80);
    Image image(whole, &rgb, ImagePixel(rgb.pixelType()), DataModel::Tile64);
    const std::uint32_t below = 0xFF204080u, above = 0x00F0C0A0u;  // the source's alpha 0
    auto solid = [&](std::uint32_t v, Size size) {
        return new ImgoTest::GeneratedRows(rgb, size, [v, size](int, unsigned char* bytes, int) {
            for (int x = 0; x < size.width; ++x)
                std::memcpy(bytes + 4 * x, &v, 4);
        });
    };
    tiled(image)->paste(solid(below, whole), Offset(0, 0), false);
    struct Case {
        int opacity;
        bool transparent;
        std::uint32_t expected;
    } cases[] = {
        {255, false, 0xFFF0C0A0u},  // the source's colour, the image's alpha
        {0, false, below},
        {255, true, below},  // alpha 0 is skipped
        {100, false, 0xFF71718Bu},  // each channel a x 100 / 255 + b x 155 / 255, truncated
    };
    // Whole bands, and one page of the budget (three tiles a band: the rows are spilled).
    for (bool shortOfMemory : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.opacity) + (shortOfMemory ? " short" : ""));
        std::unique_ptr<ImgoTest::BudgetHolder> holder;
        if (shortOfMemory)
            holder = std::make_unique<ImgoTest::BudgetHolder>();
        // The image is shared by the cases, so it is repainted first; otherwise each blend would
        // start from the previous result.
        tiled(image)->paste(solid(below, whole), Offset(0, 0), false);
        // The 200-pixel rows start at x = -10 and are clipped on both sides to 0 to 149, over rows
        // 30 to 39. The checks take the first and last pixel written and the rows directly above
        // and below.
        tiled(image)->blend(solid(above, Size(200, 10)), Offset(-10, 30), c.opacity, c.transparent);
        const Raster got = ImgoTest::drain(tiled(image)->read(whole, Offset(0, 0)), 32);
        EXPECT_EQ(got.at(0, 30), c.expected);
        EXPECT_EQ(got.at(149, 39), c.expected);
        EXPECT_EQ(got.at(0, 29), below);
        EXPECT_EQ(got.at(0, 40), below);
    }

    // The gray image has a matching provider, so the failure comes from the target not being RGB.
    // The message is compared as exact text, including its single colon.
    Image grayImage = background(gray8, whole);
    const ImgoTest::Caught caught =
        ImgoTest::catchImgo([&] { tiled(grayImage)->blend(rows(gray8, Size(10, 10)), Offset(0, 0), 128, false); });
    EXPECT_EQ(caught.message, "TiledImage:blend");
    EXPECT_EQ(caught.code, ImageException::BlendNeedsRgb);
}

TEST_F(TiledPasteTest, SpansSurviveTheClip)
{
    const Size whole(200, 100);
    for (bool shortOfMemory : {false, true}) {
    SCOPED_TRACE(shortOfMemory);
    Image image = background(gray8, whole);
    std::unique_ptr<ImgoTest::BudgetHolder> holder;
    if (shortOfMemory)
        holder = std::make_unique<ImgoTest::BudgetHolder>();
    // Two tiles a band, a span across their border.
    ImgoTest::GeneratedRows* provider = rows(gray8, Size(250, 40));
    // Spans are start and length in provider columns, and just those pixels may be written. With
    // 30 columns clipped, {5, 20} vanishes completely, {60, 30} lands on 30 to 59, and {150, 60}
    // lands on 120 to 179, across the tile border at 128. They are set before paste takes the
    // provider over.
    provider->spans = {{5, 20}, {60, 30}, {100, 20}, {150, 60}};
    tiled(image)->paste(provider, Offset(-30, 70), false);
    Raster expected = backgroundRaster(whole);
    // Of the 40 rows, 30 fit below y = 70. Image pixels between the spans keep the background,
    // which would not hold if the clip turned the row into one solid run.
    for (int i = 0; i < 30; ++i)  // rows 70 to 99
        for (const auto& span : {std::make_pair(5, 20), std::make_pair(60, 30), std::make_pair(100, 20),
                                 std::make_pair(150, 60)})
            for (int j = span.first; j < span.first + span.second; ++j)
                if (j >= 30)
                    expected.set(j - 30, 70 + i, valueAt(i, j));
    // The budget is given back before reading, so this check concerns the paste under short memory
    // and not the read.
    holder.reset();
    EXPECT_EQ(ImgoTest::rasterDifference(expected, readAll(image)), "");
    }
}

// A file stored as columns is turned while it is loaded: 70 rows of 90 pixels become an image 70
// wide and 90 high, with the first file row at the right edge. Loading goes through an oriented
// write, yet the new image must not count as modified.
TEST_F(TiledPasteTest, AFileStoredInColumnsIsBuiltTurnedUpright)
{
    auto file = std::make_shared<ImgoTest::FakeFile>(Size(90, 70));
    file->orientation = ColumnsRightLeft;
    auto descriptor = ImgoTest::openFake(file);
    Image image(*descriptor, DataModel::TileAuto);
    ASSERT_EQ(tiled(image)->size(), Size(70, 90));
    Raster expected(Size(70, 90), 8);
    for (int i = 0; i < 70; ++i)
        for (int j = 0; j < 90; ++j) {
            const Offset p = ImgoTest::orientedPixel(ColumnsRightLeft, Offset(0, 0), Size(70, 90), i, j);
            expected.set(p.x, p.y, file->pixel(j, i));
        }
    EXPECT_EQ(ImgoTest::rasterDifference(expected, readAll(image)), "");
    EXPECT_FALSE(tiled(image)->isModified());
}

// The test needs a codec with subsampled reads, so it sets up its own session instead of using the
// fixture. An unmodified image that kept its descriptor can let the file serve an upright region
// directly; otherwise its tiles are composed.
TEST(TiledFileReadTest, AnUnwrittenImageOfAFileWithSubSampledReadsIsReadFromTheFile)
{
    DescriptorTest::FrameSetup setup;
    setup.rows = 1000;
    setup.columns = 1100;  // above 1048576 pixels: loaded on demand
    setup.iterators = DescriptorTest::Iterators::SubSampling;
    setup.subSampling = true;
    DescriptorTest::FakeCodec codec({setup});
    DescriptorTest::SessionWithCodecs session({&codec});
    session->setReadAheadMemory(32 * 1024);
    FileReadDescriptor descriptor(session.file("a.fake"));
    ASSERT_TRUE(descriptor.setFrame(0));
    Image image(descriptor, DataModel::TileAuto);
    auto* body = dynamic_cast<TiledImage*>(image.imageRep());
    // The direct route depends on the kept descriptor, so without one the remaining checks would
    // mean nothing.
    ASSERT_NE(body->fileReadDescriptor(), nullptr);
    const Size region(300, 200);
    const Offset at(700, 750);
    // The provider is held here so that its type can be examined first, then released to drain,
    // which takes it over.
    std::unique_ptr<RowProviderInterface> fromFile(body->read(region, at));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(dynamic_cast<TiledComposerBase*>(fromFile.get()), nullptr) << "the file reads the region";
    const Raster got = ImgoTest::drain(fromFile.release(), 8);
    // pixelByte takes the row before the column, while the region is given x first: its origin
    // (700, 750) is row 750, column 700, and its last pixel is row 949, column 999.
    EXPECT_EQ(got.at(0, 0), DescriptorTest::pixelByte(0, 750, 700, 0));
    EXPECT_EQ(got.at(299, 199), DescriptorTest::pixelByte(0, 949, 999, 0));
    // Other orientations, and any read once the image is written, go through the tiles.
    std::unique_ptr<RowProviderInterface> turned(body->read(region, at, ColumnsLeftRight));
    EXPECT_NE(dynamic_cast<TiledComposerBase*>(turned.get()), nullptr);
    // A 4 x 4 paste in the corner is far from the region being read. The pixels must therefore
    // stay the same, although the read now has to go through the tiles.
    body->paste(new ImgoTest::GeneratedRows(*body->dataModel(), Size(4, 4)), Offset(0, 0), false);
    std::unique_ptr<RowProviderInterface> fromTiles(body->read(region, at));
    EXPECT_NE(dynamic_cast<TiledComposerBase*>(fromTiles.get()), nullptr);
    const Raster again = ImgoTest::drain(fromTiles.release(), 8);
    EXPECT_EQ(again.at(0, 0), DescriptorTest::pixelByte(0, 750, 700, 0));
    EXPECT_EQ(again.at(299, 199), DescriptorTest::pixelByte(0, 949, 999, 0));
}

// ---- the two filters on their own ----

TEST_F(TiledPasteTest, TheKeyColourMapperGivesEveryTransparentValueOneKey)
{
    const RgbModel rgba;
    const unsigned char in[12] = {10, 20, 30, 0, 0, 1, 0, 200, 5, 5, 5, 77};
    KeyColorMapper mapper(new ImgoTest::GeneratedRows(rgba, Size(3, 1), [&](int, unsigned char* bytes, int) {
        std::memcpy(bytes, in, sizeof in);
    }));
    // The buffer is sized for three 4-byte pixels and reused below for rows of eight 1-byte
    // pixels, which need less space.
    DataBuffer row(mapper.bytesPerRow());
    mapper.getNextRow(row);
    const unsigned char out[12] = {0, 1, 0, 0, 0, 0, 0, 255, 5, 5, 5, 255};
    EXPECT_EQ(std::memcmp(row.data(), out, sizeof out), 0);
    EXPECT_EQ(mapper.rowsRemaining(), 0);
    ImagePixel pixel(DMA::PixelRgba8Order1);
    mapper.convertColor(pixel);
    EXPECT_EQ(pixel, mapper.getKeyColor());

    std::vector<RgbColor> entries(16, RgbColor{1, 2, 3, 255});
    RgbPaletteModel palette(16, entries.data());
    // With two transparent indices, the lower one, 3, serves as the key and index 7 is rewritten
    // to it. Other indices pass unchanged, so a later step can compare with a single value.
    palette.setTransparent(3);
    palette.setTransparent(7);
    EXPECT_TRUE(KeyColorMapper::hasAlpha(&palette));
    KeyColorMapper keyed(new ImgoTest::GeneratedRows(palette, Size(8, 1), [](int, unsigned char* bytes, int) {
        const unsigned char values[8] = {3, 7, 0, 1, 2, 4, 8, 15};
        std::memcpy(bytes, values, 8);
    }));
    EXPECT_EQ(keyed.getKeyColor().value[0], 3);
    keyed.getNextRow(row);
    const unsigned char mapped[8] = {3, 3, 0, 1, 2, 4, 8, 15};
    EXPECT_EQ(std::memcmp(row.data(), mapped, 8), 0);

    // Without transparency there is nothing to map: the key is a default pixel of the model's type
    // and the rows pass through untouched. RGB with 24 bits used belongs here too, although its
    // pixels have a fourth byte.
    const RgbGrayModel opaque;
    EXPECT_FALSE(KeyColorMapper::hasAlpha(&opaque));
    KeyColorMapper plain(rows(opaque, Size(8, 1)));
    EXPECT_EQ(plain.getKeyColor(), ImagePixel(opaque.pixelType()));
    plain.getNextRow(row);
    EXPECT_EQ(row.data()[3], valueAt(0, 3));
    const RgbModel rgb24(24);
    EXPECT_FALSE(KeyColorMapper::hasAlpha(&rgb24));
    EXPECT_TRUE(KeyColorMapper::hasAlpha(&rgba));
}

TEST_F(TiledPasteTest, TheInputClipKeepsThePartInsideItsBounds)
{
    // Both corners of a box are included, so 0 to 19 and 0 to 11 describe 20 x 12 pixels. Cutting
    // -3 to 6 and 4 to 13 to these bounds leaves 0 to 6 and 4 to 11, which is 7 x 8.
    const BoundingBox bounds(0, 0, 19, 11);
    BoundingBox region(-3, 4, 6, 13);  // 10 x 10 at (-3, 4) on 20 x 12
    InputClipFilter clip(bounds, rows(gray8, Size(10, 10)), region);
    ASSERT_TRUE(clip.isValid());
    EXPECT_EQ(clip.size(), Size(7, 8));
    // The filter narrows the caller's box in place, so the caller learns from it where the
    // remaining part belongs.
    EXPECT_EQ(region, BoundingBox(0, 4, 6, 11));
    DataBuffer row(clip.bytesPerRow());
    clip.getNextRow(row);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(row.data()[x], valueAt(0, x + 3));
    EXPECT_EQ(clip.rowsRemaining(), 7);
    EXPECT_TRUE(isRegionInside(Size(20, 12), Size(20, 12), Offset(0, 0)));
    EXPECT_FALSE(isRegionInside(Size(20, 12), Size(10, 10), Offset(-3, 4)));

    // This box starts at x = 25, beyond the last column 19, so nothing remains. Construction still
    // succeeds, and the caller has to ask isValid before using the filter.
    BoundingBox right(25, 0, 34, 9);
    InputClipFilter outside(bounds, rows(gray8, Size(10, 10)), right);
    EXPECT_FALSE(outside.isValid());
}

}  // namespace
