// Fill pixels converted to the model of the rows they fill: a one-pixel source of the
// fill's own model is connected to the target model, and its conversion converts the pixel.
#include "transform/fill_conversion.h"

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
