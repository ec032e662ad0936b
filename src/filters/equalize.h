// Histogram equalisation: a row filter that maps gray or RGB rows through the cumulative
// table of a histogram the caller counted, and the same mapping for palettes.
#pragma once

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace InternalFilters {

class IMGO_API Equalize : public Imgo::ImageFilter {
public:
    // Red is byte 0 of a four-byte pixel, green byte 1, blue byte 2, All the three; any
    // other value leaves colour rows alone.
    enum Channel : int { Red = 0, Green = 1, Blue = 2, All = 3 };

    // T[i] = trunc(255 x (h[0] + ... + h[i]) / total) over the first n entries (at most
    // 256); entries past n map to 255, and a histogram without counts gives the identity.
    // Gray and four-byte RGB inputs only: for any other the filter is invalid and the
    // input stays the caller's.
    Equalize(Imgo::RowProviderInterface* input, Channel channel, int n, unsigned int* histogram);
    ~Equalize() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // Maps the channel's bytes of count palette colours through the same table.
    static void equalizePalette(Channel channel, int n, unsigned int* histogram, int count, Imgo::RgbColor* palette);

private:
    unsigned char table_[256];
    Channel channel_;
    Imgo::RowProviderInterface* in_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int remaining_ = 0;
    Imgo::DataModelAttributes::DataModelType inputType_ = Imgo::DataModelAttributes::Generic;
};

}  // namespace InternalFilters
