// The reorientation filter: rows delivered in each of the eight orientations come
// out as the upright image, for 1-, 8-, 32- and 128-bit pixels, images of several
// tiles and read-ahead budgets smaller than a band, with the input consumed (or its
// failure passed on) while the filter is built, and progress reported meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/reorient_filter.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/image_exceptions.h"
#include "runtime/progress_callback.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;

namespace {

// Byte b of the upright image's pixel (x, y); one-bit images use its low bit.
unsigned char imageByte(int x, int y, int b) { return static_cast<unsigned char>(x * 7 + y * 13 + b * 5 + 1); }
bool imageBit(int x, int y) { return (x * 3 + y * 5) % 7 < 3; }

// The image pixel that a provider in orientation o delivers as pixel j of row i.
void sourcePixel(Orientation o, int w, int h, int i, int j, int& x, int& y)
{
    switch (o) {
    case RowsTopDown: x = j, y = i; break;
    case RowsTopDownMirrored: x = w - 1 - j, y = i; break;
    case RowsBottomUp: x = j, y = h - 1 - i; break;
    case RowsBottomUpMirrored: x = w - 1 - j, y = h - 1 - i; break;
    case ColumnsLeftRight: x = i, y = j; break;
    case ColumnsRightLeft: x = w - 1 - i, y = j; break;
    case ColumnsLeftRightBottomUp: x = i, y = h - 1 - j; break;
    case ColumnsRightLeftBottomUp: x = w - 1 - i, y = h - 1 - j; break;
    }
}

// Rows of a w x h image as a provider in orientation o delivers them.
class OrientedRows : public ImgoTest::GeneratedRows {
public:
    OrientedRows(const DataModel& model, Orientation o, Size image, bool* deleted)
        : GeneratedRows(model, o >= ColumnsLeftRight ? Size(image.height, image.width) : image,
                        [o, image, bits = DataModel::bitsPerPixel(model.bitsPerPixel())](int i, unsigned char* bytes,
                                                                                           int n) {
                            std::memset(bytes, 0xEE, std::size_t(n));
                            const int length = o >= ColumnsLeftRight ? image.height : image.width;
                            for (int j = 0; j < length; ++j) {
                                int x = 0;
                                int y = 0;
                                sourcePixel(o, image.width, image.height, i, j, x, y);
                                if (bits == 1) {
                                    const unsigned char mask = static_cast<unsigned char>(0x80 >> (j % 8));
                                    bytes[j / 8] = imageBit(x, y) ? bytes[j / 8] | mask : bytes[j / 8] & ~mask;
                                    continue;
                                }
                                for (int b = 0; b < bits / 8; ++b)
                                    bytes[j * (bits / 8) + b] = imageByte(x, y, b);
                            }
                        }),
          deleted_(deleted) {}
    ~OrientedRows() override
    {
        if (deleted_ != nullptr)
            *deleted_ = true;
    }

private:
    bool* deleted_;
};

// Where the filter's output first differs from the upright image, or "" when it does not.
std::string firstDifference(RowProviderInterface& rows, Size image, int bits)
{
    DataBuffer row(rows.bytesPerRow());
    for (int y = 0; y < image.height; ++y) {
        if (rows.rowsRemaining() != image.height - y)
            return "rows remaining " + std::to_string(rows.rowsRemaining()) + " before row " + std::to_string(y);
        rows.getNextRow(row);
        for (int x = 0; x < image.width; ++x) {
            if (bits == 1) {
                const bool set = (row.data()[x / 8] >> (7 - x % 8)) & 1;
                if (set != imageBit(x, y))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                continue;
            }
            for (int b = 0; b < bits / 8; ++b)
                if (row.data()[x * (bits / 8) + b] != imageByte(x, y, b))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") byte " + std::to_string(b);
        }
    }
    return rows.rowsRemaining() == 0 ? "" : "rows left at the end";
}

}  // namespace

TEST(ReorientFilterTest, EveryOrientationComesOutUpright)
{
    ImgoTest::ScopedSession session;
    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbModel rgba;
    const RgbModel32f floats(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    const DataModel* models[] = {&bitonal, &gray, &rgba, &floats};
    // Several tiles each way for every model (tiles of 64 KB or less: 512 pixels for
    // one bit down to 64 for 128 bits), odd sizes, and a tiny image.
    const Size sizes[] = {Size(1030, 517), Size(5, 3)};
    for (const DataModel* model : models) {
        const int bits = DataModel::bitsPerPixel(model->bitsPerPixel());
        for (const Size image : sizes) {
            for (int o = 0; o < 8; ++o) {
                const auto orientation = Orientation(o);
                ReorientFilter filter(new OrientedRows(*model, orientation, image, nullptr), orientation);
                EXPECT_TRUE(filter.isValid());
                EXPECT_EQ(filter.size(), image);
                EXPECT_EQ(filter.dataModel().bitsPerPixel(), model->bitsPerPixel());
                EXPECT_EQ(filter.bytesPerRow(), DataModel::bytesPerRow(image.width, model->bitsPerPixel()));
                EXPECT_EQ(firstDifference(filter, image, bits), "")
                    << bits << "-bit " << image.width << " x " << image.height << " orientation " << o;
            }
        }
    }
}

TEST(ReorientFilterTest, TheInputIsConsumedWhileTheFilterIsBuilt)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    bool deleted = false;
    {
        ReorientFilter upright(new OrientedRows(gray, RowsTopDown, Size(4, 4), &deleted), RowsTopDown);
        EXPECT_FALSE(deleted);  // rows pass straight through
    }
    EXPECT_TRUE(deleted);
    deleted = false;
    ReorientFilter turned(new OrientedRows(gray, ColumnsRightLeft, Size(4, 6), &deleted), ColumnsRightLeft);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(turned.size(), Size(4, 6));
    EXPECT_EQ(turned.rowsRemaining(), 6);
}

TEST(ReorientFilterTest, MissingInputRowsReadAsZeroAndInvalidInputsStayInvalid)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    // A provider that claims 4 rows but delivers 2.
    class Short : public ImgoTest::GeneratedRows {
    public:
        explicit Short(const DataModel& model) : GeneratedRows(model, Size(3, 4)) {}
        int rowsRemaining() override { return std::max(GeneratedRows::rowsRemaining() - 2, 0); }
    };
    ReorientFilter filter(new Short(gray), RowsBottomUp);
    DataBuffer row(filter.bytesPerRow());
    filter.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0);  // input row 3 never came
    filter.getNextRow(row);
    filter.getNextRow(row);
    EXPECT_EQ(row.data()[0], 1);
    filter.getNextRow(row);
    EXPECT_EQ(row.data()[2], 0);

    auto* invalid = new ImgoTest::GeneratedRows(gray, Size(3, 3));
    invalid->valid = false;
    ReorientFilter rejected(invalid, ColumnsLeftRight);
    EXPECT_FALSE(rejected.isValid());
}

TEST(ReorientFilterTest, EveryReadAheadBudgetGivesTheSameRows)
{
    // No budget set, one smaller than a single tile (bands go through page by page),
    // and one that holds whole bands.
    const int budgetsKB[] = {0, 32, 64 * 1024};
    const RgbModel rgba;
    const RgbGrayModel gray;
    const DataModel* models[] = {&rgba, &gray};
    const Size image(700, 300);
    for (const int budget : budgetsKB) {
        ImgoTest::ScopedSession session;
        if (budget > 0)
            session->setReadAheadMemory(budget);
        for (const DataModel* model : models) {
            const int bits = DataModel::bitsPerPixel(model->bitsPerPixel());
            for (int o = 1; o < 8; ++o) {
                ReorientFilter filter(new OrientedRows(*model, Orientation(o), image, nullptr), Orientation(o));
                EXPECT_EQ(firstDifference(filter, image, bits), "")
                    << budget << " KB, " << bits << "-bit, orientation " << o;
            }
        }
    }
}

TEST(ReorientFilterTest, AnImageTooLargeToBufferIsRefusedBeforeAnyRowIsRead)
{
    ImgoTest::ScopedSession session;
    const RgbModel32f floats(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    bool deleted = false;
    auto* huge = new OrientedRows(floats, RowsBottomUp, Size(INT_MAX, 2), &deleted);
    const auto caught = ImgoTest::catchImgo([&] { ReorientFilter filter(huge, RowsBottomUp); });
    // More tile columns than a tile grid holds, whatever the tile size.
    EXPECT_EQ(caught.message, "TiledImage::construct");
    EXPECT_EQ(caught.code, ImageConstructionException::BadSize);
    EXPECT_TRUE(deleted);  // the filter owned it; no row was asked for (that would take minutes)
}

namespace {

class RecordingProgress : public ProgressCallbackInterface {
public:
    bool progress(int done, int total) override
    {
        calls.emplace_back(done, total);
        return stopAtCall < 0 || int(calls.size()) < stopAtCall;
    }
    std::vector<std::pair<int, int>> calls;
    int stopAtCall = -1;  // the call that answers false
};

// Counts the rows it delivers where the count outlives it; fails at a row when asked.
class CountedRows : public OrientedRows {
public:
    CountedRows(const DataModel& model, Orientation o, Size image, int* delivered, bool* deleted = nullptr,
                int failAt = -1)
        : OrientedRows(model, o, image, deleted), delivered_(delivered), failAt_(failAt) {}
    void getNextRow(DataBuffer& row) override
    {
        if (*delivered_ == failAt_)
            throw new IMGOException(makeStringBuffer(u"row unreadable"));
        OrientedRows::getNextRow(row);
        ++*delivered_;
    }

private:
    int* delivered_;
    int failAt_;
};

}  // namespace

TEST(ReorientFilterTest, BufferingReportsProgressAndStopsWhenAsked)
{
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    const Size image(40, 300);
    {
        RecordingProgress progress;
        session->setProgressCallback(&progress);
        ReorientFilter filter(new OrientedRows(gray, ColumnsRightLeft, image, nullptr), ColumnsRightLeft);
        session->setProgressCallback(nullptr);
        ASSERT_FALSE(progress.calls.empty());
        EXPECT_EQ(progress.calls.back(), std::make_pair(40, 40));  // the input's rows, all of them
        EXPECT_EQ(firstDifference(filter, image, 8), "");
    }
    RecordingProgress progress;
    progress.stopAtCall = 1;
    session->setProgressCallback(&progress);
    int delivered = 0;
    ReorientFilter filter(new CountedRows(gray, RowsBottomUp, image, &delivered), RowsBottomUp);
    session->setProgressCallback(nullptr);
    EXPECT_EQ(progress.calls.size(), 1u) << "no report after the stop";
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, image.height / 10);
    // The rows read are in place; the rest of the image is the clear colour.
    ASSERT_EQ(filter.rowsRemaining(), image.height);
    DataBuffer row(filter.bytesPerRow());
    for (int y = 0; y < image.height; ++y) {
        filter.getNextRow(row);
        const bool read = y >= image.height - delivered;
        for (int x = 0; x < image.width; ++x)
            ASSERT_EQ(row.data()[x], read ? imageByte(x, y, 0) : 0) << x << ", " << y;
    }
}

TEST(ReorientFilterTest, AFailingInputReachesTheCallerAndIsDeleted)
{
    ImgoTest::ScopedSession session;
    const RgbModel rgba;
    for (const Orientation o : {RowsBottomUpMirrored, ColumnsRightLeft}) {
        int delivered = 0;
        bool deleted = false;
        const auto caught = ImgoTest::catchImgo(
            [&] { ReorientFilter filter(new CountedRows(rgba, o, Size(300, 400), &delivered, &deleted, 150), o); });
        EXPECT_EQ(caught.message, "row unreadable") << o;
        EXPECT_EQ(delivered, 150) << o;
        EXPECT_TRUE(deleted) << o;
    }
}
