// Table-driven checks over the conversion matrix: every converter pair of the matrix
// has a kernel that delivers the target model, and conversions that lose nothing give
// the input back when chained with their way back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "image/color/color_math.h"
#include "image/color/hdr_display.h"
#include "image/color/packed_rgb_kernels.h"
#include "image/color/precise_gray_kernels.h"
#include "image/color/rgb_kernels.h"
#include "image/color/wide_rgb_kernels.h"
#include "image/color_test_support.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorTest::bytesOf;
using ColorTest::Row;

namespace {

// A row in flight: its bytes, its model and its pixel count.
struct Stage {
    Row row;
    std::shared_ptr<const DataModel> model;
    int count;
};
using Step = std::function<Stage(const Stage&)>;

template <class K, class... A>
std::unique_ptr<K> build(const DataModel& input, A... args)
{
    if constexpr (std::is_constructible_v<K, const DataModel&, A...>)
        return std::make_unique<K>(input, args...);
    else
        return std::make_unique<K>(args...);
}

template <class K>
Row convert(const K& k, const Row& in, int count)
{
    Row out(static_cast<size_t>(DataModel::bytesPerRow(count, k.outputModel().bitsPerPixel())), 0xCD);
    if constexpr (requires { k.convertRow(in.data(), out.data(), count, 0); })
        k.convertRow(in.data(), out.data(), count, 0);
    else
        k.convertRow(in.data(), out.data(), count);
    return out;
}

// A step through kernel K built from the model of the row it receives.
template <class K, class... A>
Step via(A... args)
{
    return [=](const Stage& s) {
        const auto k = build<K>(*s.model, args...);
        EXPECT_TRUE(k->isValid());
        return Stage{convert(*k, s.row, s.count), std::shared_ptr<const DataModel>(k->outputModel().clone()), s.count};
    };
}

// Order-1 RGBA back to indexes of a palette by nearest colour.
Step nearestIndexIn(std::shared_ptr<const RgbPaletteModel> palette)
{
    return [palette](const Stage& s) {
        EXPECT_EQ(s.model->dataModelType(), DMA::Rgb);
        EXPECT_EQ(s.model->channelOrder(), DMA::OrderRGBA);
        Row out(static_cast<size_t>(DataModel::bytesPerRow(s.count, DMA::Bits8)));
        for (int i = 0; i < s.count; ++i) {
            const unsigned char* p = s.row.data() + 4 * i;
            out[i] = palette->nearestColorIndex({p[0], p[1], p[2], p[3]});
        }
        return Stage{out, palette, s.count};
    };
}

template <class M, class... A>
std::shared_ptr<const DataModel> model(A... args)
{
    return std::make_shared<const M>(args...);
}

template <class T>
Stage stageOf(std::shared_ptr<const DataModel> m, const std::vector<T>& samples, int samplesPerPixel = 1)
{
    return Stage{bytesOf(samples), std::move(m), static_cast<int>(samples.size()) / samplesPerPixel};
}

Stage gray8Levels()
{
    std::vector<unsigned char> g(256);
    for (int i = 0; i < 256; ++i)
        g[i] = static_cast<unsigned char>(i);
    return stageOf(model<RgbGrayModel>(), g);
}

Stage bitonalPattern()
{
    // 21 pixels: the last byte holds 5 pixels and zero padding bits.
    return Stage{{0xA5, 0x3C, 0xF8}, model<BitonalModel>(), 21};
}

std::shared_ptr<const RgbPaletteModel> distinctPalette()
{
    RgbColor entries[64];
    for (int i = 0; i < 64; ++i)
        entries[i] = {static_cast<unsigned char>(i * 4), static_cast<unsigned char>(255 - i * 3),
                      static_cast<unsigned char>((i * 37) % 256), static_cast<unsigned char>(i % 2 ? 255 : 100)};
    return std::make_shared<const RgbPaletteModel>(64, entries);
}

Stage paletteIndexes(const std::shared_ptr<const RgbPaletteModel>& palette)
{
    std::vector<unsigned char> idx(128);
    for (int i = 0; i < 128; ++i)
        idx[i] = static_cast<unsigned char>((i * 7) % 64);
    return stageOf(palette, idx);
}

template <class T>
std::vector<T> allOf(int n)
{
    std::vector<T> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<T>(i);
    return v;
}

std::vector<std::uint16_t> finiteHalves()
{
    std::vector<std::uint16_t> v;
    for (int bits = 0; bits < 65536; ++bits)
        if ((bits & 0x7C00) != 0x7C00)
            v.push_back(static_cast<std::uint16_t>(bits));
    return v;
}

}  // namespace

TEST(ColorConversionTableTest, EveryMatrixPairHasAKernelForItsTarget)
{
    struct Entry {
        const char* converter;
        std::shared_ptr<const DataModel> source;
        int target;
        std::function<std::pair<bool, int>(const DataModel&)> kernel;
    };
    auto k = [](auto factory) {
        return [factory](const DataModel& source) {
            const auto kernel = factory(source);
            // Convert a short row sized for the source; the sanitizer build checks the sizes.
            const Row in(static_cast<size_t>(DataModel::bytesPerRow(5, source.bitsPerPixel())), 0x3C);
            const Row out = convert(*kernel, in, 5);
            EXPECT_EQ(out.size(), static_cast<size_t>(DataModel::bytesPerRow(5, kernel->outputModel().bitsPerPixel())));
            return std::pair{kernel->isValid(), static_cast<int>(kernel->outputModel().dataModelType())};
        };
    };
#define KERNEL(K, ...) k([](const DataModel& m) { return build<K>(m __VA_OPT__(, ) __VA_ARGS__); })
    const auto rgb = model<RgbModel>(), rgb2 = model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA);
    const auto palette = model<RgbPaletteModel>(16), gray = model<RgbGrayModel>(), bitonal = model<BitonalModel>();
    const auto p555 = model<RgbModel5b>(), p565 = model<RgbModel5b>(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields565);
    const auto p10 = model<RgbModel10>(), w16i = model<RgbModel16i>(64), w16f = model<RgbModel16f>(),
               w32f = model<RgbModel32f>();
    const auto g16i = model<RgbGrayModel16i>(), g16f = model<RgbGrayModel16f>(), g32f = model<RgbGrayModel32f>(),
               g32i = model<RgbGrayModel32i>();
    const Entry matrix[] = {
        {"SwabRgb32", rgb2, 1, KERNEL(SwabRgb32Kernel)},
        {"RgbToGray", rgb, 3, KERNEL(RgbToGrayKernel)},
        {"ConvertToGray(1)", rgb2, 3, KERNEL(ConvertToGrayKernel, DMA::Rgb)},
        {"Rgb8ToRgb16f", rgb, 8, KERNEL(Rgb8ToRgb16fKernel)},
        {"Rgb8ToRgb32f", rgb2, 9, KERNEL(Rgb8ToRgb32fKernel)},
        {"ConvertToGray32i", rgb, 13, KERNEL(ConvertToGray32iKernel)},
        {"ConvertToRgb(2)", palette, 1, KERNEL(ConvertToRgbKernel, DMA::Palette, DMA::OrderRGBA)},
        {"ConvertPaletteTo(1)", palette, 1, KERNEL(ConvertPaletteToKernel, DMA::Rgb)},
        {"ConvertPaletteTo(3)", palette, 3, KERNEL(ConvertPaletteToKernel, DMA::Gray)},
        {"ConvertToGray(2)", palette, 3, KERNEL(ConvertToGrayKernel, DMA::Palette)},
        {"ConvertGrayTo(1)", gray, 1, KERNEL(ConvertGrayToKernel, DMA::Rgb)},
        {"ConvertToRgb(3)", gray, 1, KERNEL(ConvertToRgbKernel, DMA::Gray, DMA::OrderBGRA)},
        {"ConvertGrayTo(2)", gray, 2, KERNEL(ConvertGrayToKernel, DMA::Palette)},
        {"ConvertToPalette(3)", gray, 2, KERNEL(ConvertToPaletteKernel, DMA::Gray)},
        {"ConvertGrayTo(4)", gray, 4, KERNEL(ConvertGrayToKernel, DMA::Bitonal)},
        {"GrayToBitonal", gray, 4, KERNEL(GrayToBitonalKernel)},
        {"ConvertToRgb10(3)", gray, 6, KERNEL(ConvertToRgb10Kernel, DMA::Gray)},
        {"ConvertToRgb16i(3)", gray, 7, KERNEL(ConvertToRgb16iKernel, DMA::Gray)},
        {"ConvertToRgb16f(3)", gray, 8, KERNEL(ConvertToRgb16fKernel, DMA::Gray)},
        {"ConvertToRgb32f(3)", gray, 9, KERNEL(ConvertToRgb32fKernel, DMA::Gray)},
        {"ConvertBitonalTo(1)", bitonal, 1, KERNEL(ConvertBitonalToKernel, DMA::Rgb)},
        {"ConvertToRgb(4)", bitonal, 1, KERNEL(ConvertToRgbKernel, DMA::Bitonal, DMA::OrderRGBA)},
        {"ConvertBitonalTo(2)", bitonal, 2, KERNEL(ConvertBitonalToKernel, DMA::Palette)},
        {"ConvertToPalette(4)", bitonal, 2, KERNEL(ConvertToPaletteKernel, DMA::Bitonal)},
        {"ConvertBitonalTo(3)", bitonal, 3, KERNEL(ConvertBitonalToKernel, DMA::Gray)},
        {"ConvertToGray(4)", bitonal, 3, KERNEL(ConvertToGrayKernel, DMA::Bitonal)},
        {"ConvertToRgb5b(4)", bitonal, 5, KERNEL(ConvertToRgb5bKernel, DMA::Bitonal)},
        {"ConvertToRgb10(4)", bitonal, 6, KERNEL(ConvertToRgb10Kernel, DMA::Bitonal)},
        {"ConvertToRgb16i(4)", bitonal, 7, KERNEL(ConvertToRgb16iKernel, DMA::Bitonal)},
        {"ConvertToRgb16f(4)", bitonal, 8, KERNEL(ConvertToRgb16fKernel, DMA::Bitonal)},
        {"ConvertToRgb32f(4)", bitonal, 9, KERNEL(ConvertToRgb32fKernel, DMA::Bitonal)},
        {"Rgb5bToRgb8", p555, 1, KERNEL(Rgb5bToRgb8Kernel)},
        {"Rgb5bToGray", p565, 3, KERNEL(Rgb5bToGrayKernel)},
        {"SwabRgb5b", p565, 5, KERNEL(SwabRgb5bKernel)},
        {"Rgb5bToRgb16f", p555, 8, KERNEL(Rgb5bToRgb16fKernel)},
        {"Rgb5bToRgb32f", p565, 9, KERNEL(Rgb5bToRgb32fKernel)},
        {"Rgb10ToRgb8", p10, 1, KERNEL(Rgb10ToRgb8Kernel)},
        {"Rgb10ToGray", p10, 3, KERNEL(Rgb10ToGrayKernel)},
        {"SwabRgb10", p10, 6, KERNEL(SwabRgb10Kernel)},
        {"Rgb10ToRgb16f", p10, 8, KERNEL(Rgb10ToRgb16fKernel)},
        {"Rgb10ToRgb32f", p10, 9, KERNEL(Rgb10ToRgb32fKernel)},
        {"Rgb16iToRgb8", w16i, 1, KERNEL(Rgb16iToRgb8Kernel)},
        {"Rgb16iToGray", w16i, 3, KERNEL(Rgb16iToGrayKernel)},
        {"SwabRgb16x(16i)", w16i, 7, KERNEL(SwabRgb16xKernel)},
        {"ConvertToGray16i", w16i, 10, KERNEL(ConvertToGray16iKernel)},
        {"ConvertHDRtoDisplay(16f)", w16f, 1, KERNEL(ConvertHDRtoDisplayKernel)},
        {"Rgb16fToGray", w16f, 3, KERNEL(Rgb16fToGrayKernel)},
        {"SwabRgb16x(16f)", w16f, 8, KERNEL(SwabRgb16xKernel)},
        {"Rgb16fToRgb32f", w16f, 9, KERNEL(Rgb16fToRgb32fKernel)},
        {"ConvertToGray16f", w16f, 11, KERNEL(ConvertToGray16fKernel)},
        {"Rgb32fToGray", w32f, 3, KERNEL(Rgb32fToGrayKernel)},
        {"Rgb32fToRgb16f", w32f, 8, KERNEL(Rgb32fToRgb16fKernel)},
        {"ConvertToGray32f", w32f, 12, KERNEL(ConvertToGray32fKernel)},
        {"ConvertGray16iTo(1)", g16i, 1, KERNEL(ConvertGray16iToKernel, DMA::Rgb)},
        {"ConvertGray16iTo(3)", g16i, 3, KERNEL(ConvertGray16iToKernel, DMA::Gray)},
        {"ConvertGray16iTo(7)", g16i, 7, KERNEL(ConvertGray16iToKernel, DMA::Rgb16i)},
        {"ConvertGray16iTo(11)", g16i, 11, KERNEL(ConvertGray16iToKernel, DMA::Gray16f)},
        {"ConvertGray16iTo(12)", g16i, 12, KERNEL(ConvertGray16iToKernel, DMA::Gray32f)},
        {"ConvertGray16iTo(13)", g16i, 13, KERNEL(ConvertGray16iToKernel, DMA::Gray32i)},
        {"ConvertGray16fTo(1)", g16f, 1, KERNEL(ConvertGray16fToKernel, DMA::Rgb)},
        {"ConvertGray16fTo(3)", g16f, 3, KERNEL(ConvertGray16fToKernel, DMA::Gray)},
        {"ConvertGray16fTo(8)", g16f, 8, KERNEL(ConvertGray16fToKernel, DMA::Rgb16f)},
        {"ConvertGray32fTo(1)", g32f, 1, KERNEL(ConvertGray32fToKernel, DMA::Rgb)},
        {"ConvertGray32fTo(3)", g32f, 3, KERNEL(ConvertGray32fToKernel, DMA::Gray)},
        {"ConvertGray32fTo(9)", g32f, 9, KERNEL(ConvertGray32fToKernel, DMA::Rgb32f)},
        {"ConvertGray32iTo(1)", g32i, 1, KERNEL(ConvertGray32iToKernel, DMA::Rgb)},
        {"ConvertGray32iTo(3)", g32i, 3, KERNEL(ConvertGray32iToKernel, DMA::Gray)},
    };
#undef KERNEL
    for (const Entry& e : matrix) {
        SCOPED_TRACE(e.converter);
        const auto [valid, type] = e.kernel(*e.source);
        EXPECT_TRUE(valid);
        EXPECT_EQ(type, e.target);
    }
}

TEST(ColorConversionTableTest, LosslessRoundTrips)
{
    struct Case {
        const char* name;
        Stage start;
        std::vector<Step> steps;
        int tolerance;   // per byte, for the lossy 10-bit paths
        bool sameModel;  // the way back ends in a model equal to the start's
    };
    const auto palette = distinctPalette();
    const float tiny = 1e-30f, huge = 3.0e38f;
    const std::vector<float> floats = {0.0f, 1.0f, -5.0f, 1000.5f, tiny, huge, 0.18f, -0.0f};
    const auto order2 = DMA::OrderBGRA;
    std::vector<unsigned char> rgbaBytes(4 * 97);
    for (size_t i = 0; i < rgbaBytes.size(); ++i)
        rgbaBytes[i] = static_cast<unsigned char>((i * 53 + 11) % 256);

    const Case cases[] = {
        {"gray > RGB > gray", gray8Levels(), {via<ConvertGrayToKernel>(DMA::Rgb), via<RgbToGrayKernel>()}, 0, true},
        {"gray > RGB (to) > gray (from)", gray8Levels(),
         {via<ConvertToRgbKernel>(DMA::Gray, DMA::OrderRGBA), via<ConvertToGrayKernel>(DMA::Rgb)}, 0, true},
        {"gray > RGB order 2 > gray", gray8Levels(),
         {via<ConvertToRgbKernel>(DMA::Gray, order2), via<ConvertToGrayKernel>(DMA::Rgb)}, 0, true},
        {"gray > palette > gray", gray8Levels(),
         {via<ConvertGrayToKernel>(DMA::Palette), via<ConvertPaletteToKernel>(DMA::Gray)}, 0, true},
        {"gray > palette (from) > gray (from)", gray8Levels(),
         {via<ConvertToPaletteKernel>(DMA::Gray), via<ConvertToGrayKernel>(DMA::Palette)}, 0, true},
        {"gray > RGB16i > gray", gray8Levels(), {via<ConvertToRgb16iKernel>(DMA::Gray), via<Rgb16iToGrayKernel>()}, 0, true},
        {"gray > RGB16i > RGB > gray", gray8Levels(),
         {via<ConvertToRgb16iKernel>(DMA::Gray), via<Rgb16iToRgb8Kernel>(), via<RgbToGrayKernel>()}, 0, true},
        {"gray > RGB16f > gray", gray8Levels(), {via<ConvertToRgb16fKernel>(DMA::Gray), via<Rgb16fToGrayKernel>()}, 0, true},
        {"gray > RGB32f > gray", gray8Levels(), {via<ConvertToRgb32fKernel>(DMA::Gray), via<Rgb32fToGrayKernel>()}, 0, true},
        {"gray > RGB32f > RGB16f > gray", gray8Levels(),
         {via<ConvertToRgb32fKernel>(DMA::Gray), via<Rgb32fToRgb16fKernel>(), via<Rgb16fToGrayKernel>()}, 0, true},
        {"gray > RGB10 > gray (10-bit steps)", gray8Levels(),
         {via<ConvertToRgb10Kernel>(DMA::Gray), via<Rgb10ToGrayKernel>()}, 1, true},
        {"gray > RGB10 > RGB > gray (10-bit steps)", gray8Levels(),
         {via<ConvertToRgb10Kernel>(DMA::Gray), via<Rgb10ToRgb8Kernel>(), via<RgbToGrayKernel>()}, 1, true},
        {"bitonal > gray > bitonal", bitonalPattern(),
         {via<ConvertBitonalToKernel>(DMA::Gray), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > gray (from) > bitonal (to)", bitonalPattern(),
         {via<ConvertToGrayKernel>(DMA::Bitonal), via<ConvertGrayToKernel>(DMA::Bitonal)}, 0, true},
        {"bitonal > RGB > gray > bitonal", bitonalPattern(),
         {via<ConvertBitonalToKernel>(DMA::Rgb), via<RgbToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB (from) > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgbKernel>(DMA::Bitonal, DMA::OrderRGBA), via<ConvertToGrayKernel>(DMA::Rgb),
          via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > palette > gray > bitonal", bitonalPattern(),
         {via<ConvertBitonalToKernel>(DMA::Palette), via<ConvertPaletteToKernel>(DMA::Gray), via<GrayToBitonalKernel>()},
         0, true},
        {"bitonal > palette (from) > gray > bitonal", bitonalPattern(),
         {via<ConvertToPaletteKernel>(DMA::Bitonal), via<ConvertToGrayKernel>(DMA::Palette), via<GrayToBitonalKernel>()},
         0, true},
        {"bitonal > RGB5b > RGB > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb5bKernel>(DMA::Bitonal), via<Rgb5bToRgb8Kernel>(), via<RgbToGrayKernel>(),
          via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB5b > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb5bKernel>(DMA::Bitonal), via<Rgb5bToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB10 > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb10Kernel>(DMA::Bitonal), via<Rgb10ToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB16i > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb16iKernel>(DMA::Bitonal), via<Rgb16iToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB16f > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb16fKernel>(DMA::Bitonal), via<Rgb16fToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"bitonal > RGB32f > gray > bitonal", bitonalPattern(),
         {via<ConvertToRgb32fKernel>(DMA::Bitonal), via<Rgb32fToGrayKernel>(), via<GrayToBitonalKernel>()}, 0, true},
        {"palette > RGB > nearest index", paletteIndexes(palette),
         {via<ConvertPaletteToKernel>(DMA::Rgb), nearestIndexIn(palette)}, 0, true},
        {"palette > RGB (from) > nearest index", paletteIndexes(palette),
         {via<ConvertToRgbKernel>(DMA::Palette, DMA::OrderRGBA), nearestIndexIn(palette)}, 0, true},
        {"palette > RGB order 2 > swap > nearest index", paletteIndexes(palette),
         {via<ConvertToRgbKernel>(DMA::Palette, order2), via<SwabRgb32Kernel>(), nearestIndexIn(palette)}, 0, true},
        {"RGB > swap > swap", stageOf(model<RgbModel>(), rgbaBytes, 4), {via<SwabRgb32Kernel>(), via<SwabRgb32Kernel>()},
         0, true},
        {"RGB5b 5-5-5 > swap > swap", stageOf(model<RgbModel5b>(), allOf<std::uint16_t>(65536)),
         {via<SwabRgb5bKernel>(), via<SwabRgb5bKernel>()}, 0, true},
        {"RGB10 > swap > swap", stageOf(model<RgbModel10>(), std::vector<std::uint32_t>{0xC00003FF, 0x12345678, 0xFFFFFFFF, 0}),
         {via<SwabRgb10Kernel>(), via<SwabRgb10Kernel>()}, 0, true},
        {"RGB16i > swap > swap", stageOf(model<RgbModel16i>(64), allOf<std::uint16_t>(4096), 4),
         {via<SwabRgb16xKernel>(), via<SwabRgb16xKernel>()}, 0, true},
        {"RGB16f > RGB32f > RGB16f", stageOf(model<RgbModel16f>(), finiteHalves(), 4),
         {via<Rgb16fToRgb32fKernel>(), via<Rgb32fToRgb16fKernel>()}, 0, true},
        {"gray16i > RGB16i > gray16i", stageOf(model<RgbGrayModel16i>(), allOf<std::uint16_t>(65536)),
         {via<ConvertGray16iToKernel>(DMA::Rgb16i), via<ConvertToGray16iKernel>()}, 0, true},
        {"gray16f > RGB16f > gray16f", stageOf(model<RgbGrayModel16f>(), finiteHalves()),
         {via<ConvertGray16fToKernel>(DMA::Rgb16f), via<ConvertToGray16fKernel>()}, 0, true},
        {"gray32f > RGB32f > gray32f", stageOf(model<RgbGrayModel32f>(), floats),
         {via<ConvertGray32fToKernel>(DMA::Rgb32f), via<ConvertToGray32fKernel>()}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s{c.start.row, c.start.model, c.start.count};
        for (const Step& step : c.steps)
            s = step(s);
        ASSERT_GE(s.row.size(), c.start.row.size());
        int worst = 0;
        for (size_t i = 0; i < c.start.row.size(); ++i)
            worst = std::max(worst, std::abs(int(s.row[i]) - int(c.start.row[i])));
        EXPECT_LE(worst, c.tolerance);
        if (c.sameModel) {
            EXPECT_TRUE(*s.model == *c.start.model);
        }
    }
}
