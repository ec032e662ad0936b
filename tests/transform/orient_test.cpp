// The orientation filter against a reference transform, on both of its buffers, and
// the dead-man provider with and without an image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/image.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/orient.h"

using namespace Imgo;

namespace {

// Byte b of input pixel (x, y); one-bit inputs use a bit pattern instead.
unsigned char inputByte(int x, int y, int b) { return static_cast<unsigned char>(x * 7 + y * 31 + b * 5 + 1); }
// Row 0 reads 1001010 and repeats every seven pixels, so the pattern never lines up with eight-bit
// bytes and a shift by a whole byte shows up as a mismatch.
bool inputBit(int x, int y) { return (x * 3 + y * 5) % 7 < 3; }

// The input pixel that orientation o puts at pixel j of output row i (reference).
void referencePixel(int o, int w, int h, int i, int j, int& x, int& y)
{
    // Orientations 4 to 7 swap the axes: an output row runs along an input column. For o = 6 on a
    // 5 x 3 input, output row 1, pixel 0 gives along = 1 and across = 0; only y is mirrored, so
    // the pixel comes from (1, 2).
    const bool columns = o >= 4;
    const int along = columns ? i : j;   // position along the input's x
    const int across = columns ? j : i;  // position along the input's y
    const bool mirrorX = columns ? (o == 5 || o == 7) : (o == 1 || o == 3);
    const bool mirrorY = columns ? (o == 6 || o == 7) : (o == 2 || o == 3);
    x = mirrorX ? w - 1 - along : along;
    y = mirrorY ? h - 1 - across : across;
}

// The caller owns the returned provider; the tests hand it straight to an Orient, which takes it
// over. The lambda captures size and bits by value because it runs after this function has
// returned.
ImgoTest::GeneratedRows* inputRows(const DataModel& model, Size size)
{
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    return new ImgoTest::GeneratedRows(model, size, [size, bits](int y, unsigned char* bytes, int n) {
        // The one-bit branch only ORs set bits in, so stale bits from an earlier use of the buffer
        // would survive without this clear.
        std::memset(bytes, 0, size_t(n));
        for (int x = 0; x < size.width; ++x) {
            if (bits == 1) {
                // The leftmost pixel sits in the highest bit: x = 10 sets mask 0x20 in byte 1.
                if (inputBit(x, y))
                    bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                continue;
            }
            for (int b = 0; b < bits / 8; ++b)
                bytes[x * (bits / 8) + b] = inputByte(x, y, b);
        }
    });
}

// The first output pixel that differs from the reference, or "".
std::string firstDifference(Orient& filter, const DataModel& model, Size in, int o)
{
    // The stored width gives the step from pixel to pixel, the used width the bytes that are
    // compared. Where a model stores more than it uses, the padding bytes are left out of the
    // comparison.
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    const int used = model.bitsUsedPerPixel();
    const Size out = o >= 4 ? Size(in.height, in.width) : in;
    // Checked before any row is pulled: the loops below index the row by the expected width and
    // could run past a buffer sized for another one.
    if (filter.size() != out)
        return "size";
    DataBuffer row(filter.bytesPerRow());
    for (int i = 0; i < out.height; ++i) {
        // Asked before each pull, so the count has to fall by exactly one per row, not just reach
        // zero at the end.
        if (filter.rowsRemaining() != out.height - i)
            return "rows remaining before row " + std::to_string(i);
        filter.getNextRow(row);
        for (int j = 0; j < out.width; ++j) {
            int x = 0;
            int y = 0;
            referencePixel(o, in.width, in.height, i, j, x, y);
            if (bits == 1) {
                // Undoes the packing of inputRows: pixel 10 is byte 1 shifted right by 5.
                if (bool((row.data()[j / 8] >> (7 - j % 8)) & 1) != inputBit(x, y))
                    return "bit " + std::to_string(j) + " of row " + std::to_string(i);
                continue;
            }
            for (int b = 0; b < used / 8; ++b)
                if (row.data()[j * (bits / 8) + b] != inputByte(x, y, b))
                    return "pixel " + std::to_string(j) + " of row " + std::to_string(i);
        }
    }
    // A successful comparison drains the filter, so each filter can be compared only once.
    return filter.rowsRemaining() == 0 ? "" : "rows left";
}

// Only the first of the two unpacked edges is returned; the callers use it for both directions.
int defaultTileEdge(const DataModel& model)
{
    int edge = 0;
    int unused = 0;
    DataModel::tileSize(model.defaultTileSize(), edge, unused);
    return edge;
}

}  // namespace

TEST(OrientTest, EveryOrientationMatchesTheReferenceOnBothBuffers)
{
    // Declared first, so it is destroyed last, after the models and filters that follow.
    ImgoTest::ScopedSession session;
    session->setReadAheadMemory(16 * 1024);
    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbModel rgb(24);
    const RgbModel rgba(32);
    const DataModel* models[] = {&bitonal, &gray, &rgb, &rgba};
    for (const DataModel* model : models) {
        const int edge = defaultTileEdge(*model);
        // A small input (static buffer) and ones just above two tiles each way (tiled).
        const Size sizes[] = {Size(5, 3), Size(2 * edge + 1, 3), Size(4, 2 * edge + 3)};
        // With an edge of 256 these are 5 x 3, 513 x 3 and 4 x 515, so the tiled buffer is reached
        // once through the width and once through the height.
        for (const Size in : sizes) {
            // Exceeding two edges in one direction is enough; exactly two still counts as static.
            const bool tiled = in.width > 2 * edge || in.height > 2 * edge;
            for (int o = 0; o < 8; ++o) {
                // A new input for each orientation, because the filter consumes the one it is
                // given.
                Orient filter(inputRows(*model, in), Orientation(o));
                EXPECT_TRUE(filter.isValid());
                // Orientation 0 needs no reordering and passes rows through, so the kind of buffer
                // is asked about only for the others.
                EXPECT_EQ(filter.isBuffered(), o != 0);
                if (o != 0) {
                    EXPECT_EQ(filter.isTiledBuffer(), tiled);
                }
                EXPECT_EQ(filter.dataModel(), *model);
                EXPECT_EQ(firstDifference(filter, *model, in, o), "")
                    << model->bitsUsedPerPixel() << "-bit " << in.width << " x " << in.height << ", orientation " << o;
            }
        }
    }
}

TEST(OrientTest, TransposesAndFlipsSmallInputs)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    // 3 x 2: row r of orientation 4 is input column r, top to bottom.
    auto* p = new ImgoTest::GeneratedRows(gray, Size(3, 2), [](int y, unsigned char* bytes, int) {
        for (int x = 0; x < 3; ++x)
            bytes[x] = static_cast<unsigned char>(10 * y + x);
    });
    Orient transposed(p, ColumnsLeftRight);
    ASSERT_EQ(transposed.size(), Size(2, 3));
    DataBuffer row(transposed.bytesPerRow());
    for (int r = 0; r < 3; ++r) {
        transposed.getNextRow(row);
        // Input pixel (x, y) holds 10 * y + x, so output row 2 must read 2, 12.
        EXPECT_EQ(row.data()[0], r);
        EXPECT_EQ(row.data()[1], 10 + r);
    }
    EXPECT_EQ(transposed.rowsRemaining(), 0);

    // Rows r0, r1, r2 come back r2, r1, r0; the input is pulled whole, and consumed,
    // at construction.
    class Counted : public ImgoTest::GeneratedRows {
    public:
        Counted(const DataModel& model, int* pulled) : GeneratedRows(model, Size(4, 3)), pulled_(pulled) {}
        // The count is written only on destruction. Finding 3 instead of -1 right after the filter
        // is built therefore proves both that all three rows were pulled and that the input is
        // already deleted.
        ~Counted() override { *pulled_ = rowsDelivered; }

    private:
        int* pulled_;
    };
    int pulled = -1;
    Orient flipped(new Counted(gray, &pulled), RowsBottomUp);
    EXPECT_EQ(pulled, 3);
    DataBuffer flippedRow(flipped.bytesPerRow());
    for (int r = 2; r >= 0; --r) {
        flipped.getNextRow(flippedRow);
        // Input row r carries the value r at this pixel, so the reversed order reads 2, 1, 0.
        EXPECT_EQ(flippedRow.data()[3], r);
    }
}

TEST(OrientTest, TheStaticBufferEndsAtTwoDefaultTiles)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;  // 256-pixel default tiles
    // The sizes below are written for this edge, so the test stops here if it changes: 512 is
    // exactly two tiles, 513 one pixel more.
    ASSERT_EQ(defaultTileEdge(gray), 256);
    Orient exact(new ImgoTest::GeneratedRows(gray, Size(512, 512)), RowsTopDownMirrored);
    EXPECT_FALSE(exact.isTiledBuffer());
    Orient wider(new ImgoTest::GeneratedRows(gray, Size(513, 2)), RowsTopDownMirrored);
    EXPECT_TRUE(wider.isTiledBuffer());
}

TEST(OrientTest, UnbufferedInputsPassThrough)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    // The raw pointer stays usable below because a pass-through filter keeps its input; a
    // buffering orientation would have deleted it during construction.
    auto* p = new ImgoTest::GeneratedRows(gray, Size(4, 2));
    Orient same(p, RowsTopDown);
    EXPECT_FALSE(same.isBuffered());
    EXPECT_EQ(same.size(), Size(4, 2));
    DataBuffer row(same.bytesPerRow());
    same.getNextRow(row);
    EXPECT_EQ(p->rowsDelivered, 1);  // pulled as asked, not at construction

    auto* invalid = new ImgoTest::GeneratedRows(gray, Size(3, 3));
    // Cleared before the filter is built, since a buffering orientation does its reading in the
    // constructor. The bad input is expected to show through isValid().
    invalid->valid = false;
    Orient rejected(invalid, ColumnsLeftRight);
    EXPECT_FALSE(rejected.isValid());

    // No input at all: the filter has nothing to connect.
    EXPECT_TRUE(ImgoTest::catchImgo([] { Orient none(nullptr, RowsBottomUp); }).thrown);
}

TEST(OrientTest, ABufferTooLargeForTheGridThrowsAndFreesTheInput)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    // More tile columns than a grid holds: the scratch image refuses it.
    const ImgoTest::Caught c = ImgoTest::catchImgo(
        [&] { Orient filter(new ImgoTest::GeneratedRows(gray, Size(0x7FFFFFF, 1)), RowsBottomUp); });
    // At 256 pixels per tile, a row of 134,217,727 pixels needs 524,288 tile columns.
    EXPECT_TRUE(c.thrown);
}

TEST(DeadmanImageRowProviderTest, ReadsTheImageItOwns)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    ImagePixel clear(gray.pixelType());
    // The image is never drawn on, so the rows can only show this clear value.
    clear.value[0] = 77;
    DeadmanImageRowProvider rows(new Image(Size(6, 4), &gray, clear, DataModel::TileAuto));
    ASSERT_TRUE(rows.isValid());
    EXPECT_EQ(rows.size(), Size(6, 4));
    EXPECT_EQ(rows.dataModel(), gray);
    EXPECT_EQ(rows.rowsRemaining(), 4);
    DataBuffer row(rows.bytesPerRow());
    rows.getNextRow(row);
    EXPECT_EQ(row.data()[5], 77);
    // Starting at -1 shows that getNextSpan really wrote both values; 0 is a legitimate start.
    int start = -1;
    int length = -1;
    EXPECT_TRUE(rows.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 6);
    // Without span information the whole row counts as a single span, here 0 to 6.
    EXPECT_FALSE(rows.hasSpanInfo());
    EXPECT_EQ(rows.numSpans(), 1);
}

TEST(DeadmanImageRowProviderTest, WithoutAnImageItIsInvalidAndDeliversNothing)
{
    ImgoTest::ScopedSession session;
    DeadmanImageRowProvider none(nullptr);
    DeadmanImageRowProvider empty(new Image());  // no reader: the image goes at once
    for (DeadmanImageRowProvider* rows : {&none, &empty}) {
        EXPECT_FALSE(rows->isValid());
        // A fixed size, because bytesPerRow() is 0 for these providers. The 0x5A fill reveals
        // whether getNextRow touched the buffer.
        DataBuffer row(8);
        std::memset(row.data(), 0x5A, 8);
        rows->getNextRow(row);
        EXPECT_EQ(row.data()[0], 0x5A);
        int start = 0;
        int length = 0;
        EXPECT_FALSE(rows->getNextSpan(start, length));
        EXPECT_EQ(rows->rowsRemaining(), 0);
        EXPECT_EQ(rows->size(), Size());
        EXPECT_EQ(rows->bytesPerRow(), 0);
        rows->restartSpans();
        // The span count stays 1 even though getNextSpan has nothing to give.
        EXPECT_EQ(rows->numSpans(), 1);
    }
}

TEST(DeadmanImageRowProviderTest, AChainHoldingOneIsTornDownWhole)
{
    ImgoTest::ScopedSession session;
    const RgbModel rgba(32);
    // Deleting the last filter deletes the provider and with it the image (ASan sees any leak).
    auto* rows = new DeadmanImageRowProvider(
        new Image(Size(300, 9), &rgba, ImagePixel(rgba.pixelType()).setToZero(), DataModel::TileAuto));
    // The inner flip keeps 300 x 9; the outer one swaps the axes to 9 x 300.
    auto* chain = new Orient(new Orient(rows, RowsBottomUp), ColumnsLeftRight);
    EXPECT_EQ(chain->size(), Size(9, 300));
    DataBuffer row(chain->bytesPerRow());
    // Only one of the 300 rows is read, so the chain is deleted with rows still pending.
    chain->getNextRow(row);
    delete chain;
}
