// ColorAdjustFilter: applies a colour adjuster to gray and RGB rows, and to the palette
// of a paletted input once.
#pragma once

#include <memory>

#include "filters/color_adjusters.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API ColorAdjustFilter : public Imgo::ImageFilter {
public:
    // Takes the input over and keeps a clone of the adjuster. Gray rows and RGB rows of
    // four bytes a pixel are adjusted (blue-first rows in their own byte order), a
    // palette once; rows of every other model pass unchanged.
    ColorAdjustFilter(Imgo::RowProviderInterface* input, const ColorAdjustInterface& adjuster);
    ~ColorAdjustFilter() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    // The input chain's conversion, then the adjuster's.
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    std::unique_ptr<ColorAdjustInterface> adjuster_;
    Imgo::RowProviderInterface* input_ = nullptr;
    Imgo::DataModelAttributes::DataModelType inputType_ = Imgo::DataModelAttributes::Generic;
    bool fourBytePixels_ = false;
    bool blueFirst_ = false;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
};

}  // namespace ImgoFilters
