// The resize factory and the bitonal resamplers: the chains built for the worked size
// changes (nearest steps, pass order, classes by model), the refusals that leave the
// input with the caller, and the gray values of bitonal reductions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/image_filter.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/bitonal_resampler.h"
#include "transform/resample_factory.h"
#include "transform/resample_support.h"
#include "transform/scale_filter.h"
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

using namespace Imgo;
using ImgoTest::GeneratedRows;

namespace {

// Reaches a filter's first input from outside the filter.
struct FirstInput : ImageFilter {
    static RowProviderInterface* of(const ImageFilter* f) { return (f->*(&FirstInput::input))(0); }
};

std::string nameOf(RowProviderInterface* p)
{
    if (dynamic_cast<Scale*>(p))
        return "Scale";
    if (dynamic_cast<BitonalResampler*>(p))
        return "Bitonal";
    if (dynamic_cast<BitonalXResampler*>(p))
        return "BitonalX";
    if (dynamic_cast<GrayXResampler*>(p))
        return "GrayX";
    if (dynamic_cast<GrayYResampler*>(p))
        return "GrayY";
    if (dynamic_cast<RgbXResampler*>(p))
        return "RgbX";
    if (dynamic_cast<RgbYResampler*>(p))
        return "RgbY";
    if (dynamic_cast<Float32XResampler*>(p))
        return "FloatX";
    if (dynamic_cast<Float32YResampler*>(p))
        return "FloatY";
    return "other";
}

// The filters from the result down to the input, as "Name WxH"; conversions in between
// show as "other".
std::vector<std::string> chain(RowProviderInterface* result, RowProviderInterface* input)
{
    std::vector<std::string> names;
    for (RowProviderInterface* p = result; p != nullptr && p != input;) {
        const Size s = p->size();
        names.push_back(nameOf(p) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
        auto* filter = dynamic_cast<ImageFilter*>(p);
        p = filter != nullptr ? FirstInput::of(filter) : nullptr;
    }
    return names;
}

std::vector<unsigned char> bytesOf(RowProviderInterface& p, int bytesPerRowUsed)
{
    std::vector<unsigned char> all;
    DataBuffer row(p.bytesPerRow());
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        all.insert(all.end(), row.data(), row.data() + bytesPerRowUsed);
    }
    return all;
}

// One-bit rows, the same pattern on every row.
GeneratedRows* bitRows(const std::string& pattern, int height, const BitonalModel& model = BitonalModel())
{
    return new GeneratedRows(model, Size(int(pattern.size()), height), [pattern](int, unsigned char* bytes, int n) {
        std::memset(bytes, 0, size_t(n));
        for (size_t x = 0; x < pattern.size(); ++x)
            if (pattern[x] == '1')
                bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    });
}

}  // namespace

class ResampleFactory : public ::testing::Test {
protected:
    RowProviderInterface* resample(RowProviderInterface* input, Size out, bool fast,
                                   Resample::FilterTypes kind = Resample::Triangle)
    {
        result.reset(newResampleFilter(input, out, kind, fast, false, false, nullptr));
        return result.get();
    }

    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
    std::unique_ptr<RowProviderInterface> result;
};

TEST_F(ResampleFactory, ChainsOfTheWorkedSizeChanges)
{
    using Chain = std::vector<std::string>;
    struct Case {
        Size in, out;
        bool fast;
        Chain want;
    };
    const Case cases[] = {
        // Three pixels wide: nearest whatever the kind.
        {Size(3, 50), Size(10, 20), false, Chain{"Scale 10x20"}},
        // Both changes below 10%.
        {Size(1000, 1000), Size(950, 960), true, Chain{"Scale 950x960"}},
        // Ratio 0.05: a nearest pre-pass to half, then both filter passes.
        {Size(2000, 2000), Size(100, 100), true, Chain{"GrayY 100x100", "GrayX 100x1000", "Scale 1000x1000"}},
        // Ratio 0.0225: halved twice.
        {Size(4000, 4000), Size(90, 90), true, Chain{"GrayY 90x90", "GrayX 90x1000", "Scale 1000x1000"}},
        // Ratio 20: filtered to half, finished by nearest; the width grows, so height first.
        {Size(100, 100), Size(2000, 2000), true, Chain{"Scale 2000x2000", "GrayX 1000x1000", "GrayY 100x1000"}},
        // The width by nearest alone (0.8), yet a horizontal pass from 800 to 800 remains.
        {Size(1000, 1000), Size(800, 2000), true, Chain{"GrayY 800x2000", "GrayX 800x1000", "Scale 800x1000"}},
        // Without fast mode: the vertical pass first when the width grows.
        {Size(400, 400), Size(800, 200), false, Chain{"GrayX 800x200", "GrayY 400x200"}},
        {Size(800, 400), Size(400, 200), false, Chain{"GrayY 400x200", "GrayX 400x400"}},
        {Size(400, 400), Size(400, 200), false, Chain{"GrayY 400x200"}},
        {Size(400, 400), Size(200, 400), false, Chain{"GrayX 200x400"}},
        // A tiny input first enlarged to three footprints at the output's aspect; both ratios
        // then exceed 15, so the filters stop at half and nearest finishes.
        {Size(10, 10), Size(200, 400), true, Chain{"Scale 200x400", "GrayX 100x200", "GrayY 7x200", "Scale 7x15"}},
    };
    for (const Case& c : cases) {
        auto* input = new GeneratedRows(gray, c.in);
        RowProviderInterface* r = resample(input, c.out, c.fast);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size(), c.out);
        EXPECT_EQ(chain(r, input), c.want) << c.in.width << "x" << c.in.height << " -> " << c.out.width << "x"
                                           << c.out.height;
    }
}

TEST_F(ResampleFactory, EqualSizesAndNearestKind)
{
    auto* input = new GeneratedRows(gray, Size(20, 20));
    EXPECT_EQ(newResampleFilter(input, Size(20, 20), Resample::Nearest, true, false, false, nullptr), input);
    EXPECT_EQ(chain(resample(input, Size(7, 30), false, Resample::Nearest), input),
              std::vector<std::string>{"Scale 7x30"});
}

TEST_F(ResampleFactory, BitonalRoutes)
{
    auto* both = bitRows(std::string(64, '1'), 64);
    RowProviderInterface* r = resample(both, Size(16, 16), false, Resample::Lanczos3);
    EXPECT_EQ(chain(r, both), std::vector<std::string>{"Bitonal 16x16"});
    EXPECT_EQ(r->dataModel().dataModelType(), DataModelAttributes::Gray);

    auto* height = bitRows(std::string(64, '1'), 64);
    r = resample(height, Size(64, 16), false);
    // The gray pass reads the bits through a conversion to 8-bit gray.
    EXPECT_EQ(chain(r, height), (std::vector<std::string>{"GrayY 64x16", "other 64x64"}));
    EXPECT_EQ(r->dataModel().pixelType(), DataModelAttributes::PixelGray8);

    auto* width = bitRows(std::string(64, '1'), 64);
    r = resample(width, Size(16, 64), false);
    EXPECT_EQ(chain(r, width), std::vector<std::string>{"BitonalX 16x64"});
}

TEST_F(ResampleFactory, TheClassFollowsTheModel)
{
    using DMA = DataModelAttributes;
    struct Case {
        std::shared_ptr<DataModel> model;
        std::function<bool(RowProviderInterface*)> isExpected;
        const char* what;
    };
    auto is = [](auto* typed) {
        return [](RowProviderInterface* p) { return dynamic_cast<decltype(typed)>(p) != nullptr; };
    };
    const Case cases[] = {
        {std::make_shared<RgbModel>(24), is((RgbYResampler*)nullptr), "RGB"},
        {std::make_shared<RgbPaletteModel>(16), is((RgbYResampler*)nullptr), "palette"},
        {std::make_shared<RgbModel5b>(), is((Rgb5bYResampler*)nullptr), "RGB 5-bit"},
        {std::make_shared<RgbModel16i>(), is((RgbInt16YResampler*)nullptr), "RGB 16-bit"},
        {std::make_shared<RgbModel16f>(), is((RgbHalfYResampler*)nullptr), "RGB half"},
        {std::make_shared<RgbModel32f>(), is((RgbFloatYResampler*)nullptr), "RGB float"},
        {std::make_shared<RgbGrayModel16i>(), is((Data16YResampler*)nullptr), "gray 16-bit"},
        {std::make_shared<RgbGrayModel16f>(), is((HalfYResampler*)nullptr), "gray half"},
        {std::make_shared<RgbGrayModel32f>(), is((Float32YResampler*)nullptr), "gray float"},
        {std::make_shared<RgbGrayModel32i>(), is((Data32YResampler*)nullptr), "gray 32-bit"},
        {std::make_shared<DataModel>(DMA::UnsignedInteger, DMA::Bits16, 16), is((Data16YResampler*)nullptr),
         "generic 16-bit"},
        {std::make_shared<DataModel>(DMA::Float, DMA::Bits32, 32), is((Float32YResampler*)nullptr),
         "generic float"},
        // No conversion of plain generic bytes to gray, and no class for these.
        {std::make_shared<DataModel>(DMA::UnsignedInteger, DMA::Bits8, 8), nullptr, "generic 8-bit"},
        {std::make_shared<DataModel>(DMA::SignedInteger, DMA::Bits16, 16), nullptr, "generic signed 16-bit"},
        {std::make_shared<DataModel>(DMA::Float, DMA::Bits64, 64), nullptr, "generic double"},
    };
    for (const Case& c : cases) {
        auto* input = new GeneratedRows(*c.model, Size(40, 40));
        result.reset(newResampleFilter(input, Size(40, 20), Resample::Triangle, false, false, false, nullptr));
        if (!c.isExpected) {
            EXPECT_EQ(result, nullptr) << c.what;
            delete input;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_TRUE(c.isExpected(result.get())) << c.what;
        EXPECT_EQ(result->size(), Size(40, 20)) << c.what;
        DataBuffer row(result->bytesPerRow());
        result->getNextRow(row);
    }
}

TEST_F(ResampleFactory, TransparentGrayLevelsGoThroughRgb)
{
    RgbGrayModel clear;
    clear.setAlpha(7, 0);
    for (bool transparency : {true, false}) {
        auto* input = new GeneratedRows(clear, Size(40, 40));
        result.reset(newResampleFilter(input, Size(20, 20), Resample::Triangle, false, transparency, false, nullptr));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(chain(result.get(), input).front(), transparency ? "RgbY 20x20" : "GrayY 20x20");
    }
    auto* opaque = new GeneratedRows(gray, Size(40, 40));
    result.reset(newResampleFilter(opaque, Size(20, 20), Resample::Triangle, false, true, false, nullptr));
    EXPECT_EQ(chain(result.get(), opaque).front(), "GrayY 20x20");
}

TEST_F(ResampleFactory, RefusalsLeaveTheInputWithTheCaller)
{
    ImagePixel noData(DataModelAttributes::PixelGray32f);
    noData.setToZero();
    const RgbModel10 rgb10;
    struct Case {
        const DataModel* model;
        Size in, out;
        bool fast;
        const ImagePixel* noData;
    };
    const Case cases[] = {
        {&gray, Size(40, 40), Size(20, 20), false, &noData},
        {&rgb10, Size(40, 40), Size(20, 20), false, nullptr},
        // A tiny input would be enlarged by nearest first: nothing is built either.
        {&rgb10, Size(10, 10), Size(200, 200), true, nullptr},
        {&gray, Size(40, 40), Size(0, 20), false, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GeneratedRows> input(new GeneratedRows(*c.model, c.in));
        EXPECT_EQ(newResampleFilter(input.get(), c.out, Resample::Triangle, c.fast, false, false, c.noData), nullptr);
        // Still ours and unread (a chain that took it would delete it: a double deletion).
        EXPECT_EQ(input->rowsDelivered, 0);
    }
}

// Off the bitonal route only kinds 1 to 6 have a kernel in both passes; any other kind
// is refused rather than delivering rows of zeros from a pass that cannot filter.
TEST_F(ResampleFactory, KindsWithoutAKernelAreRefusedOffTheBitonalRoute)
{
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    struct Case {
        const DataModel* model;
        Size out;
        int kind;
    };
    const Case cases[] = {
        {&gray, Size(90, 113), 7},  {&gray, Size(120, 113), 7}, {&gray, Size(90, 150), 7},
        {&gray, Size(90, 113), 9},  {&rgba, Size(90, 113), 7},  {&rgba, Size(240, 150), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.out.width) + "x" + std::to_string(c.out.height));
        std::unique_ptr<GeneratedRows> input(new GeneratedRows(*c.model, Size(120, 150)));
        RowProviderInterface* made =
            newResampleFilter(input.get(), c.out, Resample::FilterTypes(c.kind), false, false, false, nullptr);
        if (made != nullptr) {
            // The chain took the input: it is deleted with the chain.
            (void)input.release();
            std::unique_ptr<RowProviderInterface> owned(made);
            ADD_FAILURE() << "built " << chain(made, nullptr).front() << ", valid " << made->isValid();
            continue;
        }
        EXPECT_EQ(input->rowsDelivered, 0);
    }
    // Bitonal data always uses Flat, whatever kind was asked.
    RowProviderInterface* bits = resample(bitRows(std::string(120, '1'), 150), Size(90, 113), false, Resample::Flat);
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(bits->isValid());
    EXPECT_EQ(nameOf(bits), "Bitonal");
}

TEST_F(ResampleFactory, FloatZerosAreDataUnlessNamedMissing)
{
    const RgbGrayModel32f floats;
    auto row = [](int, unsigned char* bytes, int n) {
        for (int i = 0; i < n / 4; ++i) {
            const float v = i % 2 == 0 ? 0.0f : 10.0f;
            std::memcpy(bytes + 4 * i, &v, 4);
        }
    };
    auto mean = [](RowProviderInterface& p) {
        DataBuffer out(p.bytesPerRow());
        p.getNextRow(out);
        float v;
        std::memcpy(&v, out.data() + 8, 4);
        return v;
    };
    auto* plain = new GeneratedRows(floats, Size(16, 4), row);
    RowProviderInterface* r = resample(plain, Size(8, 4), false);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(mean(*r), 5.0f, 1.0f);

    ImagePixel noData(DataModelAttributes::PixelGray32f);
    noData.setToZero();
    auto* missing = new GeneratedRows(floats, Size(16, 4), row);
    result.reset(newResampleFilter(missing, Size(8, 4), Resample::Triangle, false, false, false, &noData));
    ASSERT_NE(result, nullptr);
    EXPECT_FLOAT_EQ(mean(*result), 10.0f);
}

TEST(ResampleSupportWidth, FootprintsPerKind)
{
    struct Case {
        int in, out;
        Resample::FilterTypes kind;
        int taps;
    };
    const Case cases[] = {
        {100, 50, Resample::Triangle, 7}, {100, 200, Resample::Cubic, 5},  {100, 100, Resample::Bell, 5},
        {100, 50, Resample::Mitchell, 11}, {100, 200, Resample::Flat, 9}, {100, 25, Resample::Lanczos3, 27},
        {100, 200, Resample::Nearest, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resampleSupportWidth(c.in, c.out, c.kind), c.taps) << c.in << " -> " << c.out << " kind " << c.kind;
}

class BitonalResamplers : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};

TEST_F(BitonalResamplers, FlatHalvingWeighsTheNeighbours)
{
    // Output column 1 takes pixels 1, 2, 3 with weights 0.375, 0.625, 0.375.
    BitonalXResampler x(bitRows("01010000", 1), 4, Resample::Flat);
    const auto row = bytesOf(x, 4);
    EXPECT_EQ(row[1], 191);
    BitonalXResampler centre(bitRows("00100000", 1), 4, Resample::Flat);
    EXPECT_EQ(bytesOf(centre, 4)[1], 159);
}

TEST_F(BitonalResamplers, WhiteSaturatesAndBlackStaysBlackInBothClasses)
{
    for (char bit : {'1', '0'}) {
        const std::vector<unsigned char> want(20 * 10, bit == '1' ? 255 : 0);
        BitonalXResampler x(bitRows(std::string(77, bit), 10), 20, Resample::Flat);
        EXPECT_EQ(bytesOf(x, 20), want);
        BitonalResampler both(bitRows(std::string(77, bit), 41), Size(20, 10), Resample::Flat);
        EXPECT_EQ(bytesOf(both, 20), want);
    }
}

TEST_F(BitonalResamplers, TwoAxesAgreeWithTheHorizontalPassOnUniformColumns)
{
    // Every row alike: the vertical step multiplies each column by the same weight sum,
    // so the 2-D result is the horizontal one scaled by that sum (here Triangle, sum 1).
    const std::string pattern = "1100111000011110000011111100000001";
    BitonalXResampler x(bitRows(pattern, 30), 12, Resample::Triangle);
    BitonalResampler both(bitRows(pattern, 30), Size(12, 10), Resample::Triangle);
    const auto flat = bytesOf(x, 12);
    const auto twoAxes = bytesOf(both, 12);
    ASSERT_EQ(twoAxes.size(), 120u);
    for (size_t i = 0; i < twoAxes.size(); ++i)
        EXPECT_NEAR(int(twoAxes[i]), int(flat[i % 12]), 1) << i;
}

TEST_F(BitonalResamplers, TransparentBlackAndPixelConversion)
{
    BitonalModel clearBlack;
    clearBlack.setAlpha(0, 0);
    BitonalResampler both(bitRows(std::string(16, '1'), 16, clearBlack), Size(8, 8), Resample::Flat);
    const auto* out = dynamic_cast<const RgbGrayModel*>(&both.dataModel());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->alpha(0), 0);
    EXPECT_EQ(out->alpha(1), 255);
    BitonalXResampler x(bitRows(std::string(16, '1'), 16), 8, Resample::Flat);
    EXPECT_EQ(dynamic_cast<const RgbGrayModel&>(x.dataModel()).alpha(0), 255);

    // A set bit is white: 255 in the gray output, as the rows give it.
    for (const ImageFilter* f : {static_cast<const ImageFilter*>(&both), static_cast<const ImageFilter*>(&x)}) {
        ImagePixel pixel(DataModelAttributes::PixelBitonal);
        pixel.setToZero();
        pixel.value[0] = 1;
        f->convertColor(pixel);
        EXPECT_EQ(pixel.pixelType, DataModelAttributes::PixelGray8);
        EXPECT_EQ(pixel.value[0], 255);
    }
}
