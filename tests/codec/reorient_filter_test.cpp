// The reorientation filter: rows delivered in each of the eight orientations come
// out as the upright image, for 1-, 8-, 32- and 128-bit pixels and images of
// several tiles, with the input consumed while the filter is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/reorient_filter.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/wide_rgb_models.h"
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
    // Several tiles each way (tiles are 128 or 64 pixels), odd sizes, and a tiny image.
    const Size sizes[] = {Size(300, 140), Size(5, 3)};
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

TEST(ReorientFilterTest, AnImageTooLargeToBufferIsRefusedBeforeAnyRowIsRead)
{
    ImgoTest::ScopedSession session;
    const RgbModel32f floats(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    bool deleted = false;
    auto* huge = new OrientedRows(floats, RowsBottomUp, Size(INT_MAX, 2), &deleted);
    const auto caught = ImgoTest::catchImgo([&] { ReorientFilter filter(huge, RowsBottomUp); });
    EXPECT_EQ(caught.message, "Allocation failed!");
    EXPECT_TRUE(deleted);  // the filter owned it; no row was asked for (that would take minutes)
}
