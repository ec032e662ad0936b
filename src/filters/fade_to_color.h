// FadeToColor: moves every colour of an RGB, paletted or gray input toward one target
// colour by a percentage, and the same for a single colour.
#pragma once

#include "image/color/color_model.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API FadeToColor : public Imgo::ImageFilter {
public:
    // Takes the input over. RGB rows of four bytes a pixel are faded; a palette is faded
    // once; gray comes out as a palette of the faded levels over the same bytes; other
    // models (RGB stored in other sizes too) leave the filter invalid and uninitialised
    // (isValid() false; size(), dataModel() and bytesPerRow() throw code 0).
    FadeToColor(Imgo::RowProviderInterface* input, double percent, const Imgo::RgbColor& colour);
    ~FadeToColor() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

    // colour = (colour x (100 - percent) + target x percent) / 100 per channel, truncated;
    // alpha is left.
    static void fadeColor(Imgo::RgbColor& colour, double percent, const Imgo::RgbColor& target);

private:
    double percent_ = 0.0;
    double targetRed_ = 0.0;  // target components times the percentage
    double targetGreen_ = 0.0;
    double targetBlue_ = 0.0;
    Imgo::RowProviderInterface* input_ = nullptr;
    Imgo::DataModelAttributes::DataModelType inputType_ = Imgo::DataModelAttributes::Generic;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
    bool fadeRows_ = false;
    // The faded value of every byte, per row byte position (0, 1, 2).
    unsigned char tables_[3][256] = {};
};

}  // namespace ImgoFilters
