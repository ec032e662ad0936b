// FadeToColor: RGB rows through per-byte tables of the faded values; palettes, and the
// palette standing in for gray levels, faded once at construction.
#include "filters/fade_to_color.h"

#include <memory>

#include "filters/color_adjust_kernels.h"
#include "filters/filter_support.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// trunc(((100 - f) x v + cC) / 100) as a byte: outside 0..100 the low eight bits.
unsigned char fade(double percent, unsigned char v, double targetTimesPercent)
{
    // A percent outside 0..100 wraps instead of clamping: at 200 percent toward 0 the value 100
    // gives -100, stored as 156. Inside the range, 200 faded 25 percent toward 100 gives (75 x 200
    // + 2500) / 100 = 175.
    return static_cast<unsigned char>(FilterSupport::truncToInt64(((100.0 - percent) * v + targetTimesPercent) / 100.0));
}

}  // namespace

FadeToColor::FadeToColor(Imgo::RowProviderInterface* input, double percent, const Imgo::RgbColor& colour)
    : percent_(percent)
{
    connectInput(input);
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    // The target's share is the same for every byte faded, so it is multiplied out once here, and
    // fade() only weighs the value itself.
    targetRed_ = colour.red * percent;
    targetGreen_ = colour.green * percent;
    targetBlue_ = colour.blue * percent;

    const Imgo::DataModel& inputModel = input_->dataModel();
    inputType_ = inputModel.dataModelType();
    auto fadeEntry = [this](Imgo::RgbColor& c) {
        c.red = fade(percent_, c.red, targetRed_);
        c.green = fade(percent_, c.green, targetGreen_);
        c.blue = fade(percent_, c.blue, targetBlue_);
    };

    if (inputType_ == DMA::Rgb && FilterSupport::hasFourByteRgbPixels(inputModel)) {
        // The tables go by byte position, not by channel. Swapping the first and third targets
        // here lets getNextRow ignore the channel order.
        const bool blueFirst = FilterSupport::isBlueFirst(inputModel);
        const double first = blueFirst ? targetBlue_ : targetRed_;
        const double third = blueFirst ? targetRed_ : targetBlue_;
        for (int v = 0; v < 256; ++v) {
            const auto byte = static_cast<unsigned char>(v);
            tables_[0][v] = fade(percent_, byte, first);
            tables_[1][v] = fade(percent_, byte, targetGreen_);
            tables_[2][v] = fade(percent_, byte, third);
        }
        fadeRows_ = true;
        valid_ = true;
        init(size);
    } else if (inputType_ == DMA::Palette) {
        // The entries are faded in a clone, so the input's own palette keeps its colours. If the
        // clone is no RgbPaletteModel, valid_ stays false and init is not called.
        std::unique_ptr<Imgo::DataModel> model(inputModel.clone());
        if (auto* palette = dynamic_cast<Imgo::RgbPaletteModel*>(model.get())) {
            Imgo::RgbColor entries[256];
            // The count is held to 256, the size of the local array; entries beyond that are not
            // faded.
            const int n = palette->numEntries() < 256 ? palette->numEntries() : 256;
            if (n > 0) {
                palette->getEntries(0, n, entries);
                for (int i = 0; i < n; ++i)
                    fadeEntry(entries[i]);
                palette->setEntries(0, n, entries);
            }
            valid_ = true;
            init(size, *model);
        }
    } else if (inputType_ == DMA::Gray) {
        const auto* gray = dynamic_cast<const Imgo::RgbGrayModel*>(&inputModel);
        Imgo::RgbColor entries[256];
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<unsigned char>(i);
            // Each gray level becomes the palette entry of the same index, so the row bytes can
            // stay as they are. Level 128 at 50 percent toward (255, 0, 0) becomes (191, 64, 64);
            // fadeEntry leaves the alpha set here.
            entries[i] = {level, level, level, gray != nullptr ? gray->alpha(level) : static_cast<unsigned char>(255)};
            fadeEntry(entries[i]);
        }
        valid_ = true;
        init(size, Imgo::RgbPaletteModel(256, entries));
    }
    // Any other model: invalid, and never initialised.
}

FadeToColor::~FadeToColor() = default;

void FadeToColor::getNextRow(Imgo::DataBuffer& row)
{
    if (!FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    // Only four-byte RGB rows need work. For palettes and gray the fade lies in the model given to
    // init, and the pulled row passes through unchanged.
    if (fadeRows_) {
        const unsigned char* const tables[3] = {tables_[0], tables_[1], tables_[2]};
        ColorAdjustKernels::activeKernels().lookupFourByte(
            row.data(), FilterSupport::pixelsThatFit(width_, row.numBytes(), 4), tables);
    }
}

int FadeToColor::rowsRemaining() { return rowsRemaining_; }

bool FadeToColor::isValid() const { return valid_ && ImageFilter::isValid(); }

// Needs no filter instance or tables. At 0 percent the colour is kept, at 100 it becomes the
// target.
void FadeToColor::fadeColor(Imgo::RgbColor& colour, double percent, const Imgo::RgbColor& target)
{
    auto mix = [percent](unsigned char v, unsigned char t) {
        return static_cast<unsigned char>(FilterSupport::truncToInt64((v * (100.0 - percent) + t * percent) / 100.0));
    };
    colour.red = mix(colour.red, target.red);
    colour.green = mix(colour.green, target.green);
    colour.blue = mix(colour.blue, target.blue);
}

}  // namespace ImgoFilters
