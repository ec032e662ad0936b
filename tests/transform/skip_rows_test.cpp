// Passing over output rows of resamplers and rotations: after skipRows the chain delivers
// exactly the rows a full pull would have delivered at those positions, whether the input
// is a stream or an image read that can itself skip, and over several skips in turn (the
// pattern of a band renderer whose chain serves every n-th band).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/align_to_box.h"
#include "transform/resample_factory.h"
#include "transform/shear.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::GeneratedRows;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Rows = std::vector<std::vector<unsigned char>>;

// Every byte depends on its position, so a row taken from the wrong input rows shows.
GeneratedRows* pattern(const DataModel& model, Size size)
{
    return new GeneratedRows(model, size, [](int y, unsigned char* b, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>(128 + 90 * std::sin(i * 0.37 + y * 0.11) + (i * 7 + y * 13) % 31);
    });
}

// Pulls rows in the order given: positive counts are delivered and kept, negative ones
// skipped through ShearInterface.
Rows pull(RowProviderInterface& p, const std::vector<int>& steps)
{
    Rows rows;
    DataBuffer row(p.bytesPerRow());
    // The padding after the last pixel is nobody's: only the pixels are compared.
    const int bytes = p.size().width * (p.dataModel().dataModelType() == DMA::Gray ? 1 : 4);
    auto* skipper = dynamic_cast<ShearInterface*>(&p);
    EXPECT_NE(skipper, nullptr);
    for (int step : steps) {
        if (step < 0 && skipper != nullptr) {
            skipper->skipRows(-step);
            continue;
        }
        for (int i = 0; i < step && p.rowsRemaining() > 0; ++i) {
            p.getNextRow(row);
            rows.emplace_back(row.data(), row.data() + bytes);
        }
    }
    return rows;
}

struct Chain {
    const char* name;
    Size input;
    Size output;  // 0 x 0: a rotation by 17.5 degrees
    bool fromImage;  // the input is a read of a tiled image (a row composer)
    bool gray;
    int align = 0;   // the result cut to a box: 1 padded around, -1 cut inside
};

class SkipRows : public ::testing::Test {
protected:
    RowProviderInterface* build(const Chain& c)
    {
        const DataModel& model = c.gray ? static_cast<const DataModel&>(gray) : rgba;
        RowProviderInterface* input = nullptr;
        if (c.fromImage) {
            ImagePixel clear = c.gray ? ImgoTest::grayPixel(0) : ImgoTest::rgbaPixel(0, 0, 0, 0);
            images.push_back(std::make_unique<Image>(c.input, &model, clear, DataModel::TileAuto));
            images.back()->paste(pattern(model, c.input), Offset(0, 0), false);
            input = images.back()->imageRep()->read(c.input, Offset(0, 0));
        } else {
            input = pattern(model, c.input);
        }
        const ImagePixel fill = c.gray ? ImgoTest::grayPixel(9) : ImgoTest::rgbaPixel(9, 8, 7, 255);
        RowProviderInterface* chain =
            c.output.width == 0
                ? newRotateFilter(input, 17.5 * kPi / 180.0, fill, Shear::Interpolated, false, false)
                : newResampleFilter(input, c.output, Resample::Lanczos3, false, true, false, nullptr);
        if (c.align == 0 || chain == nullptr)
            return chain;
        const Size size = chain->size();
        return c.align > 0 ? new AlignToBox(chain, Offset(-4, -9), Size(size.width + 8, size.height + 20), fill)
                           : new AlignToBox(chain, Offset(3, 11), Size(size.width - 6, size.height - 25), fill);
    }

    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    const RgbModel rgba{RgbModelAttributes::RgbaChannels, DMA::OrderRGBA};
    std::vector<std::unique_ptr<Image>> images;
};

TEST_F(SkipRows, SkippedRowsLeaveTheLaterOnesAsAFullPullGivesThem)
{
    const std::vector<Chain> chains = {
        {"down, stream", Size(300, 240), Size(111, 89), false, false},
        {"down, image", Size(300, 240), Size(111, 89), true, false},
        {"up (vertical pass first), image", Size(90, 70), Size(230, 180), true, false},
        {"up, stream", Size(90, 70), Size(230, 180), false, true},
        {"wider and shorter (vertical pass over the image read)", Size(80, 300), Size(120, 70), true, true},
        {"strong reduction, image", Size(400, 600), Size(50, 40), true, true},
        {"rotation, stream", Size(160, 120), Size(0, 0), false, false},
        {"rotation, image", Size(160, 120), Size(0, 0), true, true},
        {"padded box around a reduction", Size(300, 240), Size(111, 89), true, false, 1},
        {"box cut out of an enlargement", Size(90, 70), Size(230, 180), true, true, -1},
        {"padded box around a rotation", Size(160, 120), Size(0, 0), false, false, 1},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RowProviderInterface> whole(build(c));
        ASSERT_NE(whole, nullptr);
        const int height = whole->size().height;
        const Rows all = pull(*whole, {height});
        ASSERT_EQ(int(all.size()), height);
        const int third = height / 3;
        // One skip to a start row, and bands taken in turn with skips between them.
        const std::vector<std::vector<int>> patterns = {
            {-1, height},
            {-third, height},
            {-(height - 1), 1},
            {5, -7, 3, -(third), 6, -1, height},
            {-height, 1},
        };
        for (const std::vector<int>& steps : patterns) {
            std::unique_ptr<RowProviderInterface> part(build(c));
            const Rows got = pull(*part, steps);
            int at = 0;
            std::size_t next = 0;
            for (int step : steps) {
                if (step < 0) {
                    at -= step;
                    continue;
                }
                for (int i = 0; i < step && at < height; ++i, ++at, ++next) {
                    ASSERT_LT(next, got.size());
                    ASSERT_EQ(got[next], all[std::size_t(at)]) << "output row " << at;
                }
            }
            EXPECT_EQ(next, got.size());
            EXPECT_EQ(part->rowsRemaining(), 0);
        }
    }
}

}  // namespace
