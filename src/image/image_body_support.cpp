// What the image bodies do the same way.
#include "image/image_body_support.h"

#include "image/color/color_model.h"
#include "image/image_exceptions.h"
#include "image/paste_filters.h"

namespace Imgo {

using DMA = DataModelAttributes;

// Only the pixel type is compared; the colour's value is not examined.
void checkClearColor(const DataModel* model, const ImagePixel& color, const char* operation)
{
    if (model == nullptr || color.pixelType != model->pixelType())
        throwImageException(operation, ImageException::ClearColorType);
}

void replaceDataModel(DataModel*& model, const DataModel& replacement, const char* operation)
{
    if (model == nullptr || !replacement.isCompatibleDataSize(model->bitsPerPixel()))
        throwImageException(operation, ImageException::IncompatibleModels);
    // Cloning before the delete keeps the old model if clone throws, and stays correct when the
    // replacement is the very model being replaced.
    DataModel* clone = replacement.clone();
    delete model;
    model = clone;
}

// Equal models skip the conversion. Otherwise the source model's own conversion is preferred and
// the target's is the fallback. On a throw the unique_ptr still owns whichever provider it holds.
void convertToModel(std::unique_ptr<RowProviderInterface>& provider, const DataModel& target, const char* operation)
{
    const DataModel& have = provider->dataModel();
    if (have != target) {
        const auto* from = dynamic_cast<const ColorModelInterface*>(&have);
        const auto* to = dynamic_cast<const ColorModelInterface*>(&target);
        if (from == nullptr || to == nullptr)
            throwImageException(operation, ImageException::IncompatibleModels);
        RowProviderInterface* converted = nullptr;
        if (from->canConvertTo(to))
            converted = from->getModelConversionTo(to, provider.get());
        else if (to->canConvertFrom(from))
            converted = to->getModelConversionFrom(from, provider.get());
        else
            throwImageException(operation, ImageException::IncompatibleModels);
        if (converted == nullptr)
            throwImageException(operation, ImageException::IncompatibleModels);
        // A conversion may hand back the same provider, and ownership then stays as it is. For a
        // new one, release must come before reset, which would otherwise delete the source the
        // converter reads from.
        if (converted != provider.get()) {
            provider.release();  // the converter owns it now
            provider.reset(converted);
        }
    }
    // The copiers and decomposers move pixels of the target's size, whatever the conversion gave.
    if (provider->dataModel().bitsPerPixel() != target.bitsPerPixel())
        throwImageException(operation, ImageException::IncompatibleModels);
}

bool keyTransparentPixels(std::unique_ptr<RowProviderInterface>& provider, ImagePixel& key)
{
    const DataModel& model = provider->dataModel();
    if (model.dataModelType() == DMA::Rgb) {
        key = ImagePixel(DMA::PixelRgba8Order1);
        // With 24 bits used, for instance, there is no alpha to test and the paste is opaque.
        return model.bitsUsedPerPixel() == 32;
    }
    if (model.dataModelType() == DMA::Bitonal)
        return true;
    if (!KeyColorMapper::hasAlpha(&model))
        return false;
    // The mapper is created while the unique_ptr still owns the provider, so a throw here leaks
    // nothing. Ownership then passes to the mapper, and the key can only be asked for once it
    // exists.
    auto* mapper = new KeyColorMapper(provider.get());
    provider.release();
    provider.reset(mapper);
    key = mapper->getKeyColor();
    return true;
}

}  // namespace Imgo
