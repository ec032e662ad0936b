// Conversion kernels of the 8-bit family: RGB(A), gray, bitonal and palette to and from
// each other, and 8-bit RGB to half and float RGB. One kernel per converter.
#pragma once

#include <cstdint>

#include "image/color/color_kernel.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/color/row_kernels.h"

namespace Imgo {

using Rgba8Table = RowKernels::PixelValue<4>;

// ---- row functions (plain pointers, pixel counts) ----

// 8-bit gray of 32-bit RGBA pixels; red is byte 0 (order 1) or byte 2 (order 2).
void rgb8ToGrayRow(const unsigned char* in, unsigned char* out, int count, DataModelAttributes::ChannelOrder order);
// Red and blue exchanged; in == out allowed.
void swapRgb8Row(const unsigned char* in, unsigned char* out, int count);

// ---- tables ----

// 32-bit RGBA of each gray level: (v, v, v, alpha(v)).
void grayToRgbaTable(const RgbGrayModel& gray, Rgba8Table* table /*256*/);
// The palette's entries as 32-bit RGBA, red and blue exchanged for an order-2 target;
// indexes past the entries read opaque black.
void paletteToRgbaTable(const RgbPaletteModel& palette, DataModelAttributes::ChannelOrder order, Rgba8Table* table);
// The 8-bit gray of each palette index (entries past the palette's give gray 0).
void paletteToGrayTable(const RgbPaletteModel& palette, unsigned char* table /*256*/);

// ---- kernels ----

// Palette, gray or bitonal to 32-bit RGBA by table (other sources are already RGB and
// pass through). The output is labelled with the requested order and its bytes follow it.
class ConvertToRgbKernel : public ColorKernel {
public:
    ConvertToRgbKernel(const DataModel& input, DataModelAttributes::DataModelType source,
                       DataModelAttributes::ChannelOrder target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    Rgba8Table table_[256];
};

// Order-1 RGB(A) to 8-bit gray, alpha dropped.
class RgbToGrayKernel : public ColorKernel {
public:
    RgbToGrayKernel();
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;
};

// Each byte of 32-bit RGBA to the half of byte / 255.0, order kept.
class Rgb8ToRgb16fKernel : public ColorKernel {
public:
    explicit Rgb8ToRgb16fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    std::uint16_t table_[256];
};

// Each byte of 32-bit RGBA to the float byte / 255.0, order kept.
class Rgb8ToRgb32fKernel : public ColorKernel {
public:
    explicit Rgb8ToRgb32fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    float table_[256];
};

// 32-bit RGBA of one order to the other; in == out allowed.
class SwabRgb32Kernel : public ColorKernel {
public:
    explicit SwabRgb32Kernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::PixelType inputType_;
};

// 8-bit gray to RGB (1), palette (2) or bitonal (4).
class ConvertGrayToKernel : public ColorKernel {
public:
    ConvertGrayToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
    Rgba8Table table_[256];
};

// RGB (1), palette (2) or bitonal (4) to 8-bit gray.
class ConvertToGrayKernel : public ColorKernel {
public:
    ConvertToGrayKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    DataModelAttributes::ChannelOrder order_ = DataModelAttributes::OrderRGBA;
    unsigned char gray_[256] = {};
};

// 8-bit gray to bitonal: bit 1 when g > 127.
class GrayToBitonalKernel : public ColorKernel {
public:
    explicit GrayToBitonalKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;
};

// Bitonal to RGB (1, the model's entries or black and white), palette (2) or gray (3).
class ConvertBitonalToKernel : public ColorKernel {
public:
    ConvertBitonalToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
    Rgba8Table table_[2];
};

// Palette to 32-bit order-1 RGBA (1) or 8-bit gray (3).
class ConvertPaletteToKernel : public ColorKernel {
public:
    ConvertPaletteToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
    Rgba8Table table_[256];
    unsigned char gray_[256];
};

// Gray (3, levels pass unchanged into a gray palette) or bitonal (4, bits to indexes
// 0 and 1) to a palette.
class ConvertToPaletteKernel : public ColorKernel {
public:
    ConvertToPaletteKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
};

}  // namespace Imgo
