// Conversion kernels of the packed RGB models: 5-5-5 / 5-6-5 and 10-bit RGB to gray,
// 8-bit, half and float RGB, their channel-order swaps, and gray and bitonal into them.
#pragma once

#include <cstdint>

#include "image/color/color_kernel.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/row_kernels.h"

namespace Imgo {

// 16-bit RGB to 8-bit gray of the 8-bit scaled channels. Invalid unless the input
// model is an RgbModel5b.
class Rgb5bToGrayKernel : public ColorKernel {
public:
    explicit Rgb5bToGrayKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::BitFields fields_;
    DataModelAttributes::ChannelOrder order_;
};

// 16-bit RGB to 32-bit order-1 RGBA (expandRgb5bPixel per pixel).
class Rgb5bToRgb8Kernel : public ColorKernel {
public:
    explicit Rgb5bToRgb8Kernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::BitFields fields_;
    DataModelAttributes::ChannelOrder order_;
};

// 16-bit RGB to order-1 half RGBA: c / 31.0 (5-6-5 green c / 63.0); alpha 1.0 or 0.0
// by the 5-5-5 alpha bit, 1.0 for 5-6-5. Unknown bit fields give opaque black.
class Rgb5bToRgb16fKernel : public ColorKernel {
public:
    explicit Rgb5bToRgb16fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::BitFields fields_;
    DataModelAttributes::ChannelOrder order_;
    std::uint16_t five_[32];
    std::uint16_t six_[64];
};

// The same as floats.
class Rgb5bToRgb32fKernel : public ColorKernel {
public:
    explicit Rgb5bToRgb32fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::BitFields fields_;
    DataModelAttributes::ChannelOrder order_;
    float five_[32];
    float six_[64];
};

// 16-bit RGB of one order to the other, bit fields and the 5-5-5 alpha bit kept
// (pixels of unknown bit fields are copied unchanged); in == out allowed.
class SwabRgb5bKernel : public ColorKernel {
public:
    explicit SwabRgb5bKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::BitFields fields_;
    DataModelAttributes::ChannelOrder order_;
    DataModelAttributes::PixelType inputType_;
};

// 10-bit RGB to 8-bit gray: the 10-bit weighted gray, then x 255 / 1023.
class Rgb10ToGrayKernel : public ColorKernel {
public:
    explicit Rgb10ToGrayKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// 10-bit RGB to 32-bit order-1 RGBA: c / 1023.0 x 255.0 and a / 3.0 x 255.0, truncated.
// An input without alpha (30 bits used) gives opaque pixels.
class Rgb10ToRgb8Kernel : public ColorKernel {
public:
    explicit Rgb10ToRgb8Kernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    unsigned char channel_[1024];
    unsigned char alpha_[4];
};

// 10-bit RGB to order-1 half RGBA: c / 1023.0 and a / 3.0 (1.0 without alpha).
class Rgb10ToRgb16fKernel : public ColorKernel {
public:
    explicit Rgb10ToRgb16fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    std::uint16_t channel_[1024];
    std::uint16_t alpha_[4];
};

// The same as floats.
class Rgb10ToRgb32fKernel : public ColorKernel {
public:
    explicit Rgb10ToRgb32fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
    float channel_[1024];
    float alpha_[4];
};

// 10-bit RGB of one order to the other (bits 0-9 and 20-29 exchanged); in == out allowed.
class SwabRgb10Kernel : public ColorKernel {
public:
    explicit SwabRgb10Kernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::PixelType inputType_;
};

// Bitonal (4) to 5-5-5 order 2: bit 1 white, bit 0 black, the alpha bit set when the
// level's alpha is above 0.
class ConvertToRgb5bKernel : public ColorKernel {
public:
    ConvertToRgb5bKernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    RowKernels::PixelValue<2> table_[2];
};

// Gray (3: c = g x 1023 / 255, alpha 3) or bitonal (4: white or black with the level's
// alpha in two bits) to 10-bit order-1 RGB.
class ConvertToRgb10Kernel : public ColorKernel {
public:
    ConvertToRgb10Kernel(const DataModel& input, DataModelAttributes::DataModelType source);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType source_;
    RowKernels::PixelValue<4> table_[256];
};

// The 2-bit alpha of a byte alpha: 0 gives 0, 255 gives 3, others the nearest step.
unsigned alphaTo2Bits(unsigned char alpha);

}  // namespace Imgo
