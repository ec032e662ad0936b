// Static images over a caller's buffer: the construction checks, and paste, the
// bottom-up paste, blend and column paste compared pixel for pixel with the same
// writes into a tiled image, read back in every orientation, with the caller's row
// padding left alone; copies and assignment of static images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/palette_model.h"
#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/image_rep.h"
#include "image/static_image.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "runtime/progress_callback.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::Raster;

namespace {

// Each test gets a fresh fixture, so the session member is built before SetUp changes its
// read-ahead memory and goes away after the test body. Images are locals of the test bodies and
// therefore end before the session does.
class StaticImageTest : public ::testing::Test {
protected:
    void SetUp() override { session->setReadAheadMemory(64 * 1024); }
    ImgoTest::ScopedSession session;
};

// The value depends on nothing but the arguments. The comparisons rest on that: the static and the
// tiled image are each fed their own row provider, and two providers with the same model, size and
// salt must deliver identical rows.
std::uint64_t patternAt(int x, int y, int salt) { return ImgoTest::mixBits(std::uint64_t(x) << 24 ^ std::uint64_t(y) << 4 ^ std::uint64_t(salt)); }

// Rows of a pattern in any model; 128-bit pixels get the pattern in both halves.
ImgoTest::GeneratedRows* patternRows(const DataModel& model, Size size, int salt)
{
    // Turns the model's depth enumerator into a plain number of bits, which picks the branch below
    // and the mask.
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    // The lambda captures by value because it runs after this function has returned, whenever a
    // paste pulls a row; captured references to size and salt would dangle by then. The callers
    // pass the new object straight to a paste, a blend or an image constructor and never delete it
    // themselves.
    return new ImgoTest::GeneratedRows(model, size, [=](int y, unsigned char* bytes, int n) {
        // Clears all n bytes first, so that bits and bytes after the last pixel are zero rather
        // than whatever the buffer held before.
        std::memset(bytes, 0, std::size_t(n));
        for (int x = 0; x < size.width; ++x) {
            // At 32 bits the test on x + y below zeroes the top byte of one pixel in five along a
            // row; in row 3 these are x 2, 7, 12 and so on. The diagonal layout shifts them from
            // row to row, so transparent pixels fall in every column of a large enough area.
            std::uint64_t v = patternAt(x, y, salt);
            // A few transparent RGBA pixels for the transparent pastes and blends.
            if (bits == 32 && (x + y) % 5 == 0)
                v &= 0x00FFFFFFull;
            // The pattern value has 64 bits, so a 16-byte pixel is filled by two copies of 8
            // bytes.
            if (bits == 128) {
                std::memcpy(bytes + std::size_t(x) * 16, &v, 8);
                std::memcpy(bytes + std::size_t(x) * 16 + 8, &v, 8);
            } else {
                // The mask keeps only as many low bits as the pixel holds, so neighbours that
                // share a byte are not disturbed.
                ImgoTest::setPixel(bytes, x, bits, v & ImgoTest::pixelMask(bits));
            }
        }
    });
}

// The smallest tiles a model takes.
DataModel::TileSize smallestTile(const DataModel& model)
{
    // Walks the enumerators as integers, so it relies on their being consecutive and in ascending
    // order. The first compatible size wins, and TileAuto is the answer when the model accepts
    // none.
    for (int t = DataModel::Tile64; t <= DataModel::Tile1024; ++t)
        if (model.isCompatibleTileSize(DataModel::TileSize(t)))
            return DataModel::TileSize(t);
    return DataModel::TileAuto;
}

// The first row where two rasters' pixels differ, as text; empty when equal. Compares
// bytes, so that 128-bit pixels are covered too.
std::string pixelDifference(const Raster& expected, const Raster& actual)
{
    // Sizes come first because the loop below uses the expected height and row length for both
    // rasters and would read past the end of a smaller one.
    if (!(expected.size() == actual.size()))
        return "sizes differ";
    // The product is formed in long long so that a wide row times its depth cannot overflow int.
    // For 70 one-bit pixels this gives 70 bits: whole is 8 bytes and 6 bits are left over.
    const long long bits = static_cast<long long>(expected.size().width) * expected.bits();
    const std::size_t whole = std::size_t(bits / 8);
    // Selects the leftover pixels in the high bits of the last byte. With 6 bits left, 0xFF00 >> 6
    // is 0x3FC, cut to 0xFC, so the two unused low bits are ignored.
    const unsigned char mask = static_cast<unsigned char>(0xFF00u >> (bits % 8));
    for (int y = 0; y < expected.size().height; ++y) {
        // The test for bits % 8 == 0 must stay in front: when rows end on a byte boundary,
        // row(y)[whole] lies just past the last pixel byte and must not be read.
        const bool same = std::memcmp(expected.row(y), actual.row(y), whole) == 0 &&
                          (bits % 8 == 0 || ((expected.row(y)[whole] ^ actual.row(y)[whole]) & mask) == 0);
        if (!same)
            return "row " + std::to_string(y) + " differs";
    }
    return "";
}

// The image lives only inside the lambda, so an accepted case is built and destroyed at once, and
// a refusal comes back as a value whose code and message can be compared.
ImgoTest::Caught constructStatic(void* buffer, int bytes, int stride, Size size, const DataModel& model)
{
    return ImgoTest::catchImgo([&] { Image image(buffer, bytes, stride, size, &model); });
}

// Most cases break a single rule and keep the others satisfied, so that the code names the check
// that fired. With stride 9, for instance, 100 bytes would still be enough for ten rows, which
// leaves the stride as the only reason to refuse.
TEST_F(StaticImageTest, ConstructionChecksInOrder)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    const DataModel bits(DMA::UnsignedInteger, DMA::Bits1, 1);
    // Larger than any byte count the cases declare, so no case describes memory beyond the vector.
    // The declared count, not the real one, is what the constructor can check.
    std::vector<unsigned char> buffer(200);
    struct Case {
        const char* what;
        void* buffer;
        // Strides are in bytes, not pixels: three one-bit pixels fit a stride of 1, while nine
        // need (9 + 7) / 8 = 2.
        int bytes, stride;
        Size size;
        const DataModel* model;
        int code;  // -1: accepted
        const char* message;
    } cases[] = {
        {"stride of exactly one row", buffer.data(), 100, 10, Size(10, 10), &gray, -1, ""},
        {"stride one byte short", buffer.data(), 100, 9, Size(10, 10), &gray, 6,
         "TiledImage::construct:: The set row stride is insufficient for a row of data."},
        {"buffer one byte short", buffer.data(), 99, 10, Size(10, 10), &gray, 5,
         "TiledImage::construct:: Allocated buffer is too small for the image"},
        {"null buffer", nullptr, 100, 10, Size(10, 10), &gray, 7, "TiledImage::construct"},
        {"no width", buffer.data(), 100, 10, Size(0, 10), &gray, 2, "TiledImage::construct"},
        {"3 one-bit pixels in one byte", buffer.data(), 2, 1, Size(3, 2), &bits, -1, ""},
        {"9 one-bit pixels in one byte", buffer.data(), 2, 1, Size(9, 2), &bits, 6,
         "TiledImage::construct:: The set row stride is insufficient for a row of data."},
        // The null buffer is reported before the bad size.
        {"null buffer and no size", nullptr, 0, 0, Size(0, 0), &gray, 7, "TiledImage::construct"},
    };
    // The code serves as both the expectation and the switch: below zero nothing may be thrown,
    // and code and message are then not compared.
    for (const Case& c : cases) {
        const ImgoTest::Caught caught = constructStatic(c.buffer, c.bytes, c.stride, c.size, *c.model);
        EXPECT_EQ(caught.thrown, c.code >= 0) << c.what;
        if (c.code >= 0) {
            EXPECT_EQ(caught.code, c.code) << c.what;
            EXPECT_EQ(caught.message, c.message) << c.what;
        }
    }
}

TEST_F(StaticImageTest, BodyQueriesAndRefusals)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    // Rows are 104 bytes apart but hold 100 pixels, so every row ends in 4 bytes that belong to
    // the caller.
    std::vector<unsigned char> buffer(104 * 50);
    Image image(buffer.data(), int(buffer.size()), 104, Size(100, 50), &gray);
    ImageRep* body = image.imageRep();
    // The whole buffer counts as one tile. Its width follows the stride, 104 pixels at one byte
    // each, and not the image width of 100.
    EXPECT_EQ(body->tileSize(), Size(104, 50));
    int rows = 0, columns = 0;
    EXPECT_EQ(body->numTiles(rows, columns), 1);
    EXPECT_TRUE(body->hasUserBuffer());
    EXPECT_EQ(image.getUserBuffer(), buffer.data());

    ImageReactorInterface reactor;
    ImgoTest::Caught c = ImgoTest::catchImgo([&] { body->addReactor(&reactor); });
    EXPECT_EQ(c.message, "StaticImage::addReactor");
    EXPECT_EQ(c.code, ImageException::NotSupported);
    c = ImgoTest::catchImgo([&] { body->removeReactor(&reactor); });
    EXPECT_EQ(c.message, "StaticImage::removeReactor");

    // The pixel type does not match the gray model. The refusal must also leave the earlier clear
    // colour in place, which the type check afterwards confirms.
    ImagePixel wrong(DMA::PixelRgba8Order1);
    c = ImgoTest::catchImgo([&] { body->setClearColor(wrong); });
    EXPECT_EQ(c.code, ImageException::ClearColorType);
    EXPECT_EQ(body->clearColor().pixelType, gray.pixelType());

    // clear fills each row's pixels with the clear colour, never the stride padding.
    ImagePixel seven(gray.pixelType());
    seven.value[0] = 7;
    body->setClearColor(seven);
    // Fills pixels and padding alike with a marker that differs from the clear value 7, so a byte
    // that clear skipped or wrongly touched shows up.
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    body->clear();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 104; ++x)
            ASSERT_EQ(buffer[std::size_t(y) * 104 + std::size_t(x)], x < 100 ? 7 : 0xA5) << x << ", " << y;
    // The buffer was laid out for 8-bit pixels, and a 16-bit model over it must be refused.
    const DataModel wide(DMA::UnsignedInteger, DMA::Bits16, 16);
    c = ImgoTest::catchImgo([&] { body->setDataModel(wide); });
    EXPECT_EQ(c.message, "StaticImage::setDataModel");
    EXPECT_EQ(c.code, ImageException::IncompatibleModels);

    // Here the source rows are RGB but the image is gray, and the blend must still be refused.
    const RgbModel rgb;
    c = ImgoTest::catchImgo([&] { body->blend(patternRows(rgb, Size(4, 4), 1), Offset(0, 0), 128, false); });
    EXPECT_EQ(c.message, "StaticImage:blend");
    EXPECT_EQ(c.code, ImageException::BlendNeedsRgb);
    // One pixel wider than the image. The limit is the width of 100, even though the stride of 104
    // would have room for it.
    c = ImgoTest::catchImgo([&] { body->read(Size(101, 1), Offset(0, 0)); });
    EXPECT_EQ(c.message, "Image::read: Region Out Of Bounds");
}

// One write applied alike to a static and a tiled image.
struct Write {
    const char* name;
    // Receives the model and image size so that one entry serves every depth. Each call must make
    // its own provider for each image, since a provider is handed over with the write, and both
    // must use the same size and salt.
    std::function<void(StaticImage&, TiledImage&, const DataModel&, Size)> apply;
};

// Runs 7 models with 2 strides and 12 writes, each on a freshly built pair of images, so no write
// depends on an earlier one. The tiled image serves as the reference: the test states no pixel
// values of its own, only that both kinds of image agree.
TEST_F(StaticImageTest, WritesEqualThoseOfATiledImageAndKeepThePadding)
{
    const DataModel generic1(DMA::UnsignedInteger, DMA::Bits1, 1);
    const DataModel generic8(DMA::UnsignedInteger, DMA::Bits8, 8);
    const DataModel generic16(DMA::UnsignedInteger, DMA::Bits16, 16);
    const RgbModel rgba(32);
    const DataModel generic64(DMA::UnsignedInteger, DMA::Bits64, 64);
    const DataModel generic128(DMA::UnsignedInteger, DMA::Bits128, 128);
    // A palette with transparent entries: transparent pastes go through the key-colour mapper.
    RgbPaletteModel palette(256);
    for (int i = 0; i < 256; i += 3)
        palette.setAlpha(i, 0);
    const DataModel* models[] = {&generic1, &generic8, &generic16, &rgba, &generic64, &generic128, &palette};

    const std::vector<Write> writes = {
        {"paste inside", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             // Starting at x 5 puts one-bit pixels in the middle of a byte, so the rows cannot
             // simply be copied bytewise at that depth.
             s.paste(patternRows(m, Size(30, 20), 7), Offset(5, 9), false);
             t.paste(patternRows(m, Size(30, 20), 7), Offset(5, 9), false);
         }},
        {"paste of the whole width (direct path)", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             s.paste(patternRows(m, Size(size.width, 11), 8), Offset(0, 3), false);
             t.paste(patternRows(m, Size(size.width, 11), 8), Offset(0, 3), false);
         }},
        {"paste narrower than the image at x 0", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             s.paste(patternRows(m, Size(13, 5), 9), Offset(0, 0), false);
             t.paste(patternRows(m, Size(13, 5), 9), Offset(0, 0), false);
         }},
        {"paste clipped on every side", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             // Ten pixels larger than the image each way and shifted by -5, so exactly five rows
             // or columns are cut off at each edge.
             s.paste(patternRows(m, Size(size.width + 10, size.height + 10), 10), Offset(-5, -5), false);
             t.paste(patternRows(m, Size(size.width + 10, size.height + 10), 10), Offset(-5, -5), false);
         }},
        {"paste wholly outside", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             // An x equal to the width is the first column outside. Nothing may change, so both
             // images must still show the pattern laid down before the write.
             s.paste(patternRows(m, Size(4, 4), 11), Offset(size.width, 0), false);
             t.paste(patternRows(m, Size(4, 4), 11), Offset(size.width, 0), false);
         }},
        {"paste with spans", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             for (int k = 0; k < 2; ++k) {
                 // The spans have to be set before the provider is handed over, hence the named
                 // pointer and one pass of the loop per image.
                 auto* rows = patternRows(m, Size(40, 12), 12);
                 rows->spans = {{1, 5}, {17, 9}, {39, 1}};
                 if (k == 0)
                     s.paste(rows, Offset(3, 4), false);
                 else
                     t.paste(rows, Offset(3, 4), false);
             }
         }},
        {"transparent paste", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             s.paste(patternRows(m, Size(33, 21), 13), Offset(2, 6), true);
             t.paste(patternRows(m, Size(33, 21), 13), Offset(2, 6), true);
         }},
        {"bottom-up paste", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             // The static image counts y from the bottom edge, the tiled one takes the top row of
             // the area. For height 40, y 3 and 14 rows the top is 40 - 3 - 14 = 23, so rows 23 to
             // 36 are written in both.
             s.pasteOriented(patternRows(m, Size(25, 14), 14), Offset(6, 3), false);
             t.pasteOriented(patternRows(m, Size(25, 14), 14), Offset(6, size.height - 3 - 14), RowsBottomUp);
         }},
        {"bottom-up paste clipped", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             // With y -6 the top row is 40 + 6 - 14 = 32, so the area runs from row 32 to 45 and
             // its last six rows fall below the image. Four columns are lost at the left.
             s.pasteOriented(patternRows(m, Size(25, 14), 15), Offset(-4, -6), false);
             t.pasteOriented(patternRows(m, Size(25, 14), 15), Offset(-4, size.height + 6 - 14), RowsBottomUp);
         }},
        {"column paste", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             s.pasteAsColumns(patternRows(m, Size(17, 23), 16), Offset(4, 2));
             t.pasteAsColumns(patternRows(m, Size(17, 23), 16), Offset(4, 2));
         }},
        {"column paste clipped", [](StaticImage& s, TiledImage& t, const DataModel& m, Size size) {
             // The rows of the provider land as columns. Each is 44 pixels long and starts at y
             // -2, losing two pixels above and two below the 40 rows; of the 12 columns, only the
             // five from x 65 to 69 fit.
             s.pasteAsColumns(patternRows(m, Size(size.height + 4, 12), 17), Offset(size.width - 5, -2));
             t.pasteAsColumns(patternRows(m, Size(size.height + 4, 12), 17), Offset(size.width - 5, -2));
         }},
        {"blend", [](StaticImage& s, TiledImage& t, const DataModel& m, Size) {
             // Blending is for RGB images. For another model nothing is written, and the round
             // just compares the two starting patterns.
             if (m.dataModelType() != DMA::Rgb)
                 return;
             // The second blend overlaps the first in x 12 to 26 and y 8 to 20, so it also works
             // on pixels that are already blended. The pair covers a clipped and an unclipped
             // area, each value of the last flag and two different opacities.
             s.blend(patternRows(m, Size(30, 20), 18), Offset(-3, 8), 100, true);
             t.blend(patternRows(m, Size(30, 20), 18), Offset(-3, 8), 100, true);
             s.blend(patternRows(m, Size(30, 20), 19), Offset(12, 1), 200, false);
             t.blend(patternRows(m, Size(30, 20), 19), Offset(12, 1), 200, false);
         }},
    };

    const Size size(70, 40);
    for (const DataModel* model : models) {
        const int bits = DataModel::bitsPerPixel(model->bitsPerPixel());
        // Rounds up to whole bytes: 70 one-bit pixels take 9 bytes, which gives strides of 12 and
        // 16. At 32 bits the row is 280 bytes, already a multiple of 8, so the second stride has
        // no padding and the padding check has nothing to visit.
        const int rowBytes = (size.width * bits + 7) / 8;
        // A stride of no particular alignment, and one that allows the direct path.
        for (const int stride : {rowBytes + 3, (rowBytes + 7) / 8 * 8}) {
            for (const Write& write : writes) {
                const std::string what = std::string(write.name) + ", " + std::to_string(bits) + " bits, stride " +
                                         std::to_string(stride);
                // Declared before the image that uses it, so the memory outlives the image. The
                // 0xA5 fill is what the padding check looks for afterwards.
                std::vector<unsigned char> buffer(std::size_t(stride) * std::size_t(size.height), 0xA5);
                Image still(buffer.data(), int(buffer.size()), stride, size, model);
                // The concrete type is needed because the static and tiled images take different
                // arguments for pasteOriented. The cast is unchecked and relies on an image over a
                // caller's buffer having a StaticImage body.
                auto* body = static_cast<StaticImage*>(still.imageRep());
                // Both images start from the same full pattern, so pixels that a write should
                // leave alone are compared as well, not only the ones it covers.
                body->paste(patternRows(*model, size, 1), Offset(0, 0), false);
                // Small tiles make the writes cross tile borders: with 64-pixel tiles the width of
                // 70 already needs two columns.
                Image tiledImage(patternRows(*model, size, 1), smallestTile(*model));
                auto* tiled = static_cast<TiledImage*>(tiledImage.imageRep());

                write.apply(*body, *tiled, *model, size);

                // Tries the orientation values 0 to 7 on both images, so the static image's reads
                // are checked along with its writes.
                for (int o = 0; o < 8; ++o) {
                    const Raster expected =
                        ImgoTest::drain(tiled->read(size, Offset(0, 0), Orientation(o)), bits);
                    const Raster actual = ImgoTest::drain(body->read(size, Offset(0, 0), Orientation(o)), bits);
                    ASSERT_EQ(pixelDifference(expected, actual), "") << what << ", orientation " << o;
                }
                // Starts after the last byte that holds pixels. Unused bits inside that last byte,
                // such as the two low bits of a 70-pixel one-bit row, are not examined here.
                for (int y = 0; y < size.height; ++y)
                    for (int b = rowBytes; b < stride; ++b)
                        ASSERT_EQ(buffer[std::size_t(y) * std::size_t(stride) + std::size_t(b)], 0xA5)
                            << what << ": padding byte " << b << " of row " << y;
            }
        }
    }
}

TEST_F(StaticImageTest, ReadsOfPartRegionsInEveryOrientation)
{
    const RgbModel rgba(32);
    const Size size(23, 17);
    // Two bytes more than the 92 that 23 RGBA pixels need, so a reader that steps by the row
    // length instead of the stride drifts from row to row.
    const int stride = 23 * 4 + 2;
    std::vector<unsigned char> buffer(std::size_t(stride) * 17);
    Image still(buffer.data(), int(buffer.size()), stride, size, &rgba);
    still.imageRep()->paste(patternRows(rgba, size, 3), Offset(0, 0), false);
    Image tiledImage(patternRows(rgba, size, 3), DataModel::Tile64);
    // Not square, so width and height cannot be confused unnoticed: pixelDifference compares the
    // sizes before the pixels.
    const Size region(3, 2);
    for (int o = 0; o < 8; ++o) {
        const Raster expected = ImgoTest::drain(tiledImage.imageRep()->read(region, Offset(19, 14), Orientation(o)), 32);
        const Raster actual = ImgoTest::drain(still.imageRep()->read(region, Offset(19, 14), Orientation(o)), 32);
        EXPECT_EQ(pixelDifference(expected, actual), "") << "orientation " << o;
    }
    // The value 8 is one past the last orientation. The read must return a provider without rows
    // rather than null or an exception, and the unique_ptr takes over the returned object.
    std::unique_ptr<RowProviderInterface> none(still.imageRep()->read(region, Offset(0, 0), Orientation(8)));
    EXPECT_EQ(none->rowsRemaining(), 0);
}

class StopAfter : public ProgressCallbackInterface {
public:
    // Lets calls - 1 reports pass and cancels on the next. With 2, the first call leaves 1 and
    // returns true, the second leaves 0 and returns false.
    explicit StopAfter(int calls) : left_(calls) {}
    bool progress(int done, int total) override
    {
        // Stored before the decision, so the report that cancels is also in the list and its row
        // count can be read back.
        reports.push_back({done, total});
        return --left_ > 0;
    }
    std::vector<std::pair<int, int>> reports;

private:
    int left_;
};

TEST_F(StaticImageTest, ProgressIsReportedAndCancelStopsThePaste)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    const Size size(8, 300);
    std::vector<unsigned char> buffer(8 * 300, 0);
    Image still(buffer.data(), int(buffer.size()), 8, size, &gray);

    // Far more calls than the paste makes, so this callback never cancels.
    StopAfter complete(1000);
    session->setProgressCallback(&complete);
    still.imageRep()->paste(new ImgoTest::GeneratedRows(gray, Size(8, 300)), Offset(0, 0), false);
    ASSERT_FALSE(complete.reports.empty());
    EXPECT_EQ(complete.reports.back(), std::make_pair(300, 300));
    // A step of 3 rows for 300: a report about every fourth row.
    EXPECT_GT(complete.reports.size(), 60u);
    // A report every fourth row makes about 75 for 300 rows. The bounds leave room for rounding
    // but fail if each row is reported.
    EXPECT_LT(complete.reports.size(), 110u);

    // Wipes out the first paste, so that what the cancelled one has written can be told from what
    // it has not reached.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    StopAfter cancel(2);
    session->setProgressCallback(&cancel);
    still.imageRep()->paste(new ImgoTest::GeneratedRows(gray, Size(8, 300)), Offset(0, 0), false);
    // The callback is a local object and the session outlives it, so it must be unregistered
    // before the test ends.
    session->setProgressCallback(nullptr);
    // Asserted rather than expected because the next line reads the last element. Exactly two also
    // means that no more reports follow a refusal.
    ASSERT_EQ(cancel.reports.size(), 2u);
    // The reported number is used as a row index counted from 0: that row must already be stored
    // and the next one still hold 0xEE. The generated rows begin with their own row number, which
    // this early in the image is far below 0xEE.
    const int stoppedAfter = cancel.reports.back().first;
    EXPECT_EQ(buffer[std::size_t(stoppedAfter) * 8], stoppedAfter & 0xFF) << "rows up to the cancel are written";
    EXPECT_EQ(buffer[std::size_t(stoppedAfter + 1) * 8], 0xEE) << "rows after the cancel are not";
}

TEST_F(StaticImageTest, CopiesBecomeTiledAndAssignmentIsRefused)
{
    const DataModel gray(DMA::UnsignedInteger, DMA::Bits8, 8);
    const Size size(30, 20);
    // Rows are 31 bytes apart for 30 pixels, so the copy has to skip one byte per row.
    std::vector<unsigned char> buffer(31 * 20);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 7);
    Image still(buffer.data(), int(buffer.size()), 31, size, &gray);
    Image copy(still);
    ASSERT_NE(dynamic_cast<TiledImage*>(copy.imageRep()), nullptr);
    // Changed after the copy was made: if the copy still read from the caller's memory, its pixels
    // would now be zero.
    std::fill(buffer.begin(), buffer.end(), 0);
    const Raster pixels = ImgoTest::drain(copy.imageRep()->read(size, Offset(0, 0)), 8);
    // The expected value comes from the byte position in the old buffer, stride included. Pixel x
    // 2 in row 1 was byte 33, so it must be 33 * 7 = 231.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            ASSERT_EQ(pixels.at(x, y), (std::size_t(y) * 31 + std::size_t(x)) * 7 % 256) << x << ", " << y;

    Image target(Size(5, 5), &gray, ImagePixel(gray.pixelType()), DataModel::TileAuto);
    // Remembered to show that the refused assignment left the target with the body it had, not an
    // empty or half-replaced one.
    ImageRep* before = target.imageRep();
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { target = still; });
    EXPECT_EQ(c.code, ImageConstructionException::UnsupportedSource);
    EXPECT_EQ(c.message, "Image::operator=");
    EXPECT_EQ(target.imageRep(), before);
    // By now the buffer is zeroed while the copy keeps the earlier pixels, so the two images
    // differ in body as well as in content.
    EXPECT_TRUE(still == still);
    EXPECT_FALSE(still == copy);
}

}  // namespace
