// Conversion kernels of the high-precision gray models: 16-bit integer, half, float and
// 32-bit integer gray to 8-bit gray and RGB, to the wide models and to each other, and
// the wide (or 8-bit) RGB models into them.
#pragma once

#include "image/color/color_kernel.h"
#include "image/color/precise_gray_models.h"

namespace Imgo {

// Gray16i to RGB (1), gray (3), RGB16i (7), gray16f (11), gray32f (12) or gray32i (13).
// To 8 bits a sample v becomes v x 255 / 2^bits used, clamped to 255.
class ConvertGray16iToKernel : public ColorKernel {
public:
    ConvertGray16iToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
    int bitsUsed_;
};

// Gray16f to RGB (1), gray (3) or RGB16f (8). To 8 bits f x 255, clamped (NaN gives 0).
class ConvertGray16fToKernel : public ColorKernel {
public:
    ConvertGray16fToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
};

// Gray32f to RGB (1), gray (3) or RGB32f (9). To 8 bits f x 255, clamped (NaN gives 0).
class ConvertGray32fToKernel : public ColorKernel {
public:
    ConvertGray32fToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
};

// Gray32i to RGB (1) or gray (3): v x 255 / scale in 64 bits, scale 2^bits used below
// 32 bits used and 2^32 - 1 at 32; clamped to 255.
class ConvertGray32iToKernel : public ColorKernel {
public:
    ConvertGray32iToKernel(const DataModel& input, DataModelAttributes::DataModelType target);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::DataModelType target_;
    unsigned long long scale_;
};

// RGB16i to gray16i: the weighted sum plus 0.5, truncated.
class ConvertToGray16iKernel : public ColorKernel {
public:
    explicit ConvertToGray16iKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// RGB16f to gray16f: the half of the weighted sum of the half values.
class ConvertToGray16fKernel : public ColorKernel {
public:
    explicit ConvertToGray16fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// RGB32f to gray32f: the float of the weighted sum.
class ConvertToGray32fKernel : public ColorKernel {
public:
    explicit ConvertToGray32fKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

// 8-bit RGB to gray32i: the 8-bit gray (0 to 255) in 32 bits.
class ConvertToGray32iKernel : public ColorKernel {
public:
    explicit ConvertToGray32iKernel(const DataModel& input);
    void convertRow(const unsigned char* in, unsigned char* out, int count) const;
    void convertPixel(ImagePixel& pixel) const;

private:
    DataModelAttributes::ChannelOrder order_;
};

}  // namespace Imgo
