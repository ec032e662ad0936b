// The converter filters of the wide RGB models: gray and bitonal into 16-bit integer, half
// and float RGB; those to 8-bit gray and RGB and to each other; the 16-bit order swap.
// Half and float RGB to display RGB is ConvertHDRtoDisplay (hdr_display.h).
#pragma once

#include "image/color/model_converter.h"
#include "image/color/wide_rgb_kernels.h"

namespace Imgo {

// Gray (3) or bitonal (4), taken as they are, to order-1 RGB16i with 64 bits used.
class ConvertToRgb16i final : public KernelConverter<ConvertToRgb16iKernel> {
public:
    ConvertToRgb16i(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToRgb16i() override;
};

// Gray (3) or bitonal (4), taken as they are, to order-1 RGB16f with 64 bits used.
class ConvertToRgb16f final : public KernelConverter<ConvertToRgb16fKernel> {
public:
    ConvertToRgb16f(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToRgb16f() override;
};

// Gray (3) or bitonal (4), taken as they are, to order-1 RGB32f with 128 bits used.
class ConvertToRgb32f final : public KernelConverter<ConvertToRgb32fKernel> {
public:
    ConvertToRgb32f(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToRgb32f() override;
};

// RGB16i, taken as it is, to 8-bit gray.
class Rgb16iToGray final : public KernelConverter<Rgb16iToGrayKernel> {
public:
    explicit Rgb16iToGray(RowProviderInterface* input);
    ~Rgb16iToGray() override;
};

// RGB16i, taken as it is, to order-1 RGBA.
class Rgb16iToRgb8 final : public KernelConverter<Rgb16iToRgb8Kernel> {
public:
    explicit Rgb16iToRgb8(RowProviderInterface* input);
    ~Rgb16iToRgb8() override;
};

// Half RGB (connected as order-1 half RGB) to 8-bit gray.
class Rgb16fToGray final : public KernelConverter<Rgb16fToGrayKernel> {
public:
    explicit Rgb16fToGray(RowProviderInterface* input);
    ~Rgb16fToGray() override;
};

// Half RGB (connected as order-1 half RGB) to order-1 float RGBA.
class Rgb16fToRgb32f final : public KernelConverter<Rgb16fToRgb32fKernel> {
public:
    explicit Rgb16fToRgb32f(RowProviderInterface* input);
    ~Rgb16fToRgb32f() override;
};

// Float RGB (any other input is connected as order-2 float RGB) to 8-bit gray.
class Rgb32fToGray final : public KernelConverter<Rgb32fToGrayKernel> {
public:
    explicit Rgb32fToGray(RowProviderInterface* input);
    ~Rgb32fToGray() override;
};

// Float RGB (any other input is connected as float RGB of 96 bits used) to order-1 half RGB.
class Rgb32fToRgb16f final : public KernelConverter<Rgb32fToRgb16fKernel> {
public:
    explicit Rgb32fToRgb16f(RowProviderInterface* input);
    ~Rgb32fToRgb16f() override;
};

// RGB16i or RGB16f of one order to the other, converted in the caller's row.
class SwabRgb16x final : public KernelConverter<SwabRgb16xKernel, true> {
public:
    explicit SwabRgb16x(RowProviderInterface* input);
    ~SwabRgb16x() override;
};

}  // namespace Imgo
