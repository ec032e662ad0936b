// The converter filters of the packed RGB models: 5-5-5 / 5-6-5 and 10-bit RGB to gray,
// 8-bit, half and float RGB, their channel-order swaps, and gray and bitonal into them.
#pragma once

#include "image/color/model_converter.h"
#include "image/color/packed_rgb_kernels.h"

namespace Imgo {

// 16-bit RGB, taken as it is, to 8-bit gray. An input that is not 16-bit RGB leaves the
// converter without init and invalid.
class Rgb5bToGray final : public KernelConverter<Rgb5bToGrayKernel> {
public:
    explicit Rgb5bToGray(RowProviderInterface* input);
    ~Rgb5bToGray() override;
};

// 16-bit RGB, taken as it is, to order-1 RGBA.
class Rgb5bToRgb8 final : public KernelConverter<Rgb5bToRgb8Kernel> {
public:
    explicit Rgb5bToRgb8(RowProviderInterface* input);
    ~Rgb5bToRgb8() override;
};

// 16-bit RGB, taken as it is, to order-1 half RGBA.
class Rgb5bToRgb16f final : public KernelConverter<Rgb5bToRgb16fKernel> {
public:
    explicit Rgb5bToRgb16f(RowProviderInterface* input);
    ~Rgb5bToRgb16f() override;
};

// 16-bit RGB, taken as it is, to order-1 float RGBA.
class Rgb5bToRgb32f final : public KernelConverter<Rgb5bToRgb32fKernel> {
public:
    explicit Rgb5bToRgb32f(RowProviderInterface* input);
    ~Rgb5bToRgb32f() override;
};

// 16-bit RGB of one order to the other, converted in the caller's row.
class SwabRgb5b final : public KernelConverter<SwabRgb5bKernel, true> {
public:
    explicit SwabRgb5b(RowProviderInterface* input);
    ~SwabRgb5b() override;
};

// 10-bit RGB (the input is connected as order-1 10-bit RGB) to 8-bit gray.
class Rgb10ToGray final : public KernelConverter<Rgb10ToGrayKernel> {
public:
    explicit Rgb10ToGray(RowProviderInterface* input);
    ~Rgb10ToGray() override;
};

// 10-bit RGB, taken as it is, to order-1 RGBA.
class Rgb10ToRgb8 final : public KernelConverter<Rgb10ToRgb8Kernel> {
public:
    explicit Rgb10ToRgb8(RowProviderInterface* input);
    ~Rgb10ToRgb8() override;
};

// 10-bit RGB (connected as order-1 10-bit RGB) to order-1 half RGBA.
class Rgb10ToRgb16f final : public KernelConverter<Rgb10ToRgb16fKernel> {
public:
    explicit Rgb10ToRgb16f(RowProviderInterface* input);
    ~Rgb10ToRgb16f() override;
};

// 10-bit RGB (connected as order-1 10-bit RGB) to order-1 float RGBA.
class Rgb10ToRgb32f final : public KernelConverter<Rgb10ToRgb32fKernel> {
public:
    explicit Rgb10ToRgb32f(RowProviderInterface* input);
    ~Rgb10ToRgb32f() override;
};

// 10-bit RGB of one order to the other, converted in the caller's row.
class SwabRgb10 final : public KernelConverter<SwabRgb10Kernel, true> {
public:
    explicit SwabRgb10(RowProviderInterface* input);
    ~SwabRgb10() override;
};

// Bitonal (4), taken as it is, to 5-5-5 order-2 RGB.
class ConvertToRgb5b final : public KernelConverter<ConvertToRgb5bKernel> {
public:
    ConvertToRgb5b(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToRgb5b() override;
};

// Gray (3) or bitonal (4), taken as they are, to order-1 10-bit RGB.
class ConvertToRgb10 final : public KernelConverter<ConvertToRgb10Kernel> {
public:
    ConvertToRgb10(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToRgb10() override;
};

}  // namespace Imgo
