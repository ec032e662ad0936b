// MergeFilter (inputs placed at offsets over a background, later over earlier),
// SetPalette (rows as they are under another palette), Invert, and BitonalToRgb.
#pragma once

#include <memory>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/palette_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {
class PixelCopier;
}

namespace InternalFilters {

class IMGO_API MergeFilter : public Imgo::ImageFilter {
public:
    // Output of the given size and model (cloned); rows start as the background pixel.
    MergeFilter(Imgo::Size size, const Imgo::DataModel& model, Imgo::ImagePixel background);
    ~MergeFilter() override;

    // Places the input's row 0, column 0 at offset; only the spans it reports are copied.
    // True: the filter owns the input. False: refused (it lies wholly outside the output,
    // or its pixels are not of the output's size) and the caller keeps it. The keyed form
    // leaves the pixels below wherever the input's pixel equals the key.
    bool appendInput(Imgo::RowProviderInterface* input, Imgo::Offset offset);
    bool appendInput(Imgo::RowProviderInterface* input, Imgo::Offset offset, Imgo::ImagePixel key);

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    struct Input {
        Imgo::RowProviderInterface* provider = nullptr;
        Imgo::Offset offset;
        int width = 0;
        Imgo::DataBuffer row;
        std::unique_ptr<Imgo::PixelCopier> copier;
    };
    bool append(Imgo::RowProviderInterface* input, Imgo::Offset offset, const Imgo::ImagePixel* key);

    Imgo::ImagePixel background_;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Imgo::DataModelAttributes::Bits8;
    std::unique_ptr<Imgo::PixelCopier> backgroundCopier_;
    std::vector<std::unique_ptr<Input>> inputs_;
    int rowsDelivered_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class IMGO_API SetPalette : public Imgo::ImageFilter {
public:
    // The rows stay the input's; the model announced is a clone of the palette (the
    // input's own when none is given).
    SetPalette(Imgo::RowProviderInterface* input, const Imgo::RgbPaletteModel* palette);
    ~SetPalette() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
};

class IMGO_API Invert : public Imgo::ImageFilter {
public:
    // RGB: the colour bytes of each pixel, alpha kept; palette: the rows stay and the
    // palette's colours are inverted; anything else: every bit of the row.
    explicit Invert(Imgo::RowProviderInterface* input);
    ~Invert() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // Bitonal and gray pixels: byte 0; RGBA of either order: bytes 0..2; others unchanged.
    static void invertColor(Imgo::ImagePixel& pixel);

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    int wordsPerRow_ = 0;
    int mode_ = 0;  // 0 every bit, 1 RGB colour bytes, 2 palette only
};

class IMGO_API BitonalToRgb : public Imgo::ImageFilter {
public:
    // The input is converted to bitonal; when it cannot be, the constructor throws
    // Imgo::ImageFilterException code 1 "No valid inputs" and the caller keeps it.
    // Output: four bytes a pixel, `one` where the bit is set, `zero` elsewhere.
    BitonalToRgb(Imgo::RowProviderInterface* input, Imgo::RgbColor zero, Imgo::RgbColor one);
    ~BitonalToRgb() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    int width_ = 0;
    int rowsRemaining_ = 0;
    Imgo::DataBuffer buffer_;
    Imgo::RgbColor zero_{};
    Imgo::RgbColor one_{};
};

}  // namespace InternalFilters
