// ColorAdjustFilter: gray and RGB rows through the adjuster's row forms in the caller's
// buffer; a paletted input is adjusted once, through its palette.
#include "filters/color_adjust_filter.h"

#include "filters/filter_support.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

using DMA = Imgo::DataModelAttributes;

ColorAdjustFilter::ColorAdjustFilter(Imgo::RowProviderInterface* input, const ColorAdjustInterface& adjuster)
    : adjuster_(adjuster.clone())
{
    connectInput(input);
    input_ = this->input(0);
    const Imgo::DataModel& inputModel = input_->dataModel();
    inputType_ = inputModel.dataModelType();
    fourBytePixels_ = FilterSupport::hasFourByteRgbPixels(inputModel);
    blueFirst_ = FilterSupport::isBlueFirst(inputModel);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;

    // The palette edit is made on a clone, so the input's own model keeps its colours. Rows of a
    // paletted input carry indices and pass through getNextRow untouched; the change reaches the
    // reader only through the model given to init, which therefore has to come after setEntries.
    std::unique_ptr<Imgo::DataModel> model(inputModel.clone());
    if (auto* palette = dynamic_cast<Imgo::RgbPaletteModel*>(model.get()); palette != nullptr && inputType_ == DMA::Palette) {
        Imgo::RgbColor entries[256];
        // The count is capped at 256, the size of entries; a palette with no entries is left as it
        // is.
        const int n = palette->numEntries() < 256 ? palette->numEntries() : 256;
        if (n > 0) {
            palette->getEntries(0, n, entries);
            adjuster_->adjustColors(n, entries);
            palette->setEntries(0, n, entries);
        }
    }
    init(size, *model);
}

ColorAdjustFilter::~ColorAdjustFilter() = default;

void ColorAdjustFilter::getNextRow(Imgo::DataBuffer& row)
{
    // When no row was pulled, the buffer is left alone, so stale bytes are not adjusted a second
    // time.
    if (!FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    if (inputType_ == DMA::Gray) {
        adjuster_->adjustColors(FilterSupport::pixelsThatFit(width_, row.numBytes(), 1), row.data());
    } else if (inputType_ == DMA::Rgb && fourBytePixels_) {
        const int n = FilterSupport::pixelsThatFit(width_, row.numBytes(), 4);
        // Adjusters see red first; blue-first rows are turned around for them.
        if (blueFirst_)
            FilterSupport::swapRedAndBlue(row.data(), n);
        adjuster_->adjustColors(n, reinterpret_cast<Imgo::RgbColor*>(row.data()));
        // The second swap restores the byte order that the announced model, a clone of the
        // input's, still describes.
        if (blueFirst_)
            FilterSupport::swapRedAndBlue(row.data(), n);
    }
}

int ColorAdjustFilter::rowsRemaining() { return rowsRemaining_; }

void ColorAdjustFilter::convertColor(Imgo::ImagePixel& pixel) const
{
    // The adjuster has to see the colour as the input chain delivers it, so this order matters.
    // The pixel is both source and destination of the adjuster's call.
    ImageFilter::convertColor(pixel);
    adjuster_->adjustColor(pixel, pixel);
}

}  // namespace ImgoFilters
