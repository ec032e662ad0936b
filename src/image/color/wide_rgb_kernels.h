// Conversion kernels of the wide RGB models: gray and bitonal into 16-bit integer, half
// and float RGB; those to 8-bit gray and RGB and to each other; the 16-bit order swap.
#pragma once

#include <cstdint>

#include "image/color/color_kernel.h"
#include "image/color/row_kernels.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

// Gray (3: g x 257, alpha 0xFFFF) or bitonal (4: white or black, alpha a x 257) to
// order-1 RGB16i with 64 bits used.
class ConvertToRgb16iKernel : public ColorKernel {
public:
    ConvertToRgb16iKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    RowKernels::PixelValue<8> table_[256];
};

// Gray (3: half(g / 255.0), alpha 1.0) or bitonal (4: white or black, alpha a / 255.0)
// to order-1 RGB16f with 64 bits used.
class ConvertToRgb16fKernel : public ColorKernel {
public:
    ConvertToRgb16fKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    RowKernels::PixelValue<8> table_[256];
};

// The same as floats, to order-1 RGB32f with 128 bits used.
class ConvertToRgb32fKernel : public ColorKernel {
public:
    ConvertToRgb32fKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    RowKernels::PixelValue<16> table_[256];
};

// RGB16i to 8-bit gray: the 16-bit weighted gray, then x 255 / 65535.
class Rgb16iToGrayKernel : public ColorKernel {
public:
    explicit Rgb16iToGrayKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// RGB16i to 32-bit order-1 RGBA: c / 65535.0 x 255.0, truncated. An input without alpha
// (48 bits used) gives opaque pixels.
class Rgb16iToRgb8Kernel : public ColorKernel {
public:
    explicit Rgb16iToRgb8Kernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    bool hasAlpha_;
};

// RGB16f to 8-bit gray: S = the weighted sum rounded to a half, gray = S x 255 + 0.5,
// clamped (NaN gives 0).
class Rgb16fToGrayKernel : public ColorKernel {
public:
    explicit Rgb16fToGrayKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// RGB16f to order-1 RGB32f, each half as its float; alpha 1.0 for an input of 48 bits used.
class Rgb16fToRgb32fKernel : public ColorKernel {
public:
    explicit Rgb16fToRgb32fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    bool hasAlpha_;
};

// RGB32f to 8-bit gray: S x 255 + 0.5 of the weighted sum, clamped (NaN gives 0).
class Rgb32fToGrayKernel : public ColorKernel {
public:
    explicit Rgb32fToGrayKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// RGB32f to order-1 RGB16f, each float as its half; alpha 1.0 for an input of 96 bits used.
class Rgb32fToRgb16fKernel : public ColorKernel {
public:
    explicit Rgb32fToRgb16fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    bool hasAlpha_;
};

// RGB16i or RGB16f of one order to the other (16-bit channels 0 and 2 exchanged);
// in == out allowed.
class SwabRgb16xKernel : public ColorKernel {
public:
    explicit SwabRgb16xKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::PixelType inputType_;
};

// Row functions of the kernels above.
void rgb16iToRgb8Row(const unsigned char* in, unsigned char* out, int count, DataModelAttributes::ChannelOrder order,
                     bool hasAlpha);
void rgb16fToRgb32fRow(const unsigned char* in, unsigned char* out, int count, DataModelAttributes::ChannelOrder order,
                       bool hasAlpha);
void rgb32fToRgb16fRow(const unsigned char* in, unsigned char* out, int count, DataModelAttributes::ChannelOrder order,
                       bool hasAlpha);
void swapRgb16Row(const unsigned char* in, unsigned char* out, int count);

}  // namespace Imgo
