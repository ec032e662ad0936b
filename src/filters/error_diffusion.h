// Error diffusion with intensity-dependent weights in serpentine order: 8-bit gray to
// bitonal, and RGB to indices of a caller's palette.
#pragma once

#include "filters/palette_conversion.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

// Rows alternate direction, row 0 left to right. Gray levels that the input's model marks
// transparent give 0, and the output's 0 is then transparent. Valid by the base rule with
// error rows that fit a buffer; an input that cannot become gray throws "No valid inputs".
class IMGO_API DiffuseGrayToBitonal : public Imgo::ImageFilter {
public:
    explicit DiffuseGrayToBitonal(Imgo::RowProviderInterface* input);
    ~DiffuseGrayToBitonal() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    Imgo::DataBuffer buffer_;
    Imgo::DataBuffer errors_;  // two rows of width + 2 floats
    float* current_ = nullptr;  // addressed -1..width
    float* next_ = nullptr;
    int width_ = 0;
    int outputBytesPerRow_ = 0;
    int height_ = 0;
    int row_ = 0;
    unsigned char transparent_[256] = {};
    bool anyTransparent_ = false;
    bool connected_ = false;
};

// With a null provider the filter builds an InverseColormap of the palette and owns it;
// a caller's provider stays the caller's and must outlive the filter. n is kept in 1..256.
// Valid by the base rule with its buffers and map built; an input that cannot become RGB
// throws "No valid inputs". Pixels outside the input's spans (and the row's padding then)
// get the key index (0 until one is set); inputs of 24 bits used are never keyed by alpha.
class IMGO_API DiffuseRgbToPalette : public Imgo::ImageFilter {
public:
    DiffuseRgbToPalette(Imgo::RowProviderInterface* input, Imgo::RgbColor const* palette, int n,
                        NearestColorProviderInterface const* provider);
    ~DiffuseRgbToPalette() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // Alpha-0 pixels give `key`, colours nearest to `key` give `replacement`.
    void setPaletteKeyColor(int key, int replacement);

private:
    NearestColorProviderInterface const* provider_ = nullptr;
    bool ownsProvider_ = false;
    int numColors_;
    Imgo::RgbColor palette_[256] = {};
    Imgo::DataBuffer buffer_;
    Imgo::DataBuffer errors_;  // six rows of width + 2 floats
    float* current_[3] = {};    // red, green, blue; addressed -1..width
    float* next_[3] = {};
    int width_ = 0;
    int height_ = 0;
    int row_ = 0;
    int key_ = 0;
    int replacement_ = 0;
    bool keyed_ = false;
    bool inputHasAlpha_ = false;
    bool connected_ = false;
};

}  // namespace ImgoFilters
