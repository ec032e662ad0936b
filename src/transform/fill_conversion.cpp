// Fill pixels converted to the model of the rows they fill: a one-pixel source of the
// fill's own model is connected to the target model, and its conversion converts the pixel.
#include "transform/fill_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/image_filter.h"
#include "transform/blank_source.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// The standard model of the pixel types a fill is set in; null for the others.
std::unique_ptr<DataModel> modelOfFill(DMA::PixelType type)
{
    switch (type) {
    case DMA::PixelBitonal: return std::make_unique<BitonalModel>();
    case DMA::PixelGray8: return std::make_unique<RgbGrayModel>();
    case DMA::PixelRgba8Order1: return std::make_unique<RgbModel>(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    case DMA::PixelRgba8Order2: return std::make_unique<RgbModel>(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
    case DMA::PixelGray16i: return std::make_unique<RgbGrayModel16i>();
    default: return nullptr;
    }
}

// A one-pixel source connected with a conversion to a model: its convertColor converts
// a pixel as the rows of the source's model are converted.
class PixelConversion final : public ImageFilter {
public:
    PixelConversion(std::unique_ptr<RowProviderInterface> source, const DataModel& target)
    {
        RowProviderInterface* connected = source.get();
        if (connectInput(connected, target))
            source.release();
    }
    void getNextRow(DataBuffer& /*row*/) override {}
    int rowsRemaining() override { return 0; }
    bool converts() const { return numInputs() > 0; }
};

// One conversion step: the pixel, of `from`'s kind, as a pixel of `to`; false (the pixel
// untouched) when no conversion joins the two models.
bool convertStep(ImagePixel& pixel, const DataModel& from, const DataModel& to)
{
    PixelConversion conversion(std::make_unique<BlankSource>(Size(1, 1), pixel, from), to);
    if (!conversion.converts())
        return false;
    ImagePixel converted = pixel;
    conversion.convertColor(converted);
    if (converted.pixelType != to.pixelType())
        return false;
    pixel = converted;
    return true;
}

}  // namespace

ImagePixel fillIn(const DataModel& target, const ImagePixel& fill)
{
    if (fill.pixelType == target.pixelType())
        return fill;
    const std::unique_ptr<DataModel> own = modelOfFill(fill.pixelType);
    if (own == nullptr)
        return fill;
    // The 8-bit conversion into 32-bit gray keeps the level (0 to 255), while these rows
    // show v x 255 / scale: the fill is scaled to the level that shows as its own.
    if (target.pixelType() == DMA::PixelGray32i) {
        const ImagePixel gray = fillIn(RgbGrayModel(), fill);
        if (gray.pixelType != DMA::PixelGray8)
            return fill;
        const int bits = target.bitsUsedPerPixel();
        const unsigned long long scale = bits > 0 && bits < 32 ? (1ull << bits) : 0xFFFFFFFFull;
        const unsigned long long top = bits > 0 && bits < 32 ? scale - 1 : scale;
        // The smallest level that shows as the fill's (the rows truncate), within range.
        const unsigned long long level = std::min(top, (gray.value[0] * scale + 254) / 255);
        ImagePixel pixel(DMA::PixelGray32i);
        pixel.setToZero();
        const auto v = static_cast<std::uint32_t>(level);
        std::memcpy(pixel.value, &v, sizeof v);
        return pixel;
    }
    // Some models are reached only through others (16-bit gray from 16-bit RGB, which is
    // made from 8-bit gray; the float grays from float RGB; bitonal from gray): none, one
    // or two models in between.
    const RgbGrayModel gray;
    const RgbModel16i rgb16;
    const RgbModel16f rgbHalf;
    const RgbModel32f rgbFloat;
    const DataModel* const paths[][2] = {{nullptr, nullptr},  {&gray, nullptr},     {&rgb16, nullptr},
                                         {&gray, &rgb16},     {&rgbHalf, nullptr},  {&rgbFloat, nullptr}};
    for (const auto& path : paths) {
        ImagePixel pixel = fill;
        const DataModel* from = own.get();
        bool reached = true;
        for (const DataModel* step : path) {
            if (step == nullptr || !reached)
                break;
            reached = convertStep(pixel, *from, *step);
            from = step;
        }
        if (reached && convertStep(pixel, *from, target))
            return pixel;
    }
    return fill;
}

}  // namespace Imgo
