// The converter filters of the high-precision gray models: 16-bit integer, half, float and
// 32-bit integer gray to 8-bit gray and RGB, to the wide models and to each other, and the
// wide (or 8-bit) RGB models into them.
#pragma once

#include "image/color/model_converter.h"
#include "image/color/precise_gray_kernels.h"

namespace Imgo {

// Gray16i to RGB (1), gray (3), RGB16i (7), gray16f (11), gray32f (12) or gray32i (13).
// An input of another model is connected as default 16-bit gray.
class ConvertGray16iTo final : public KernelConverter<ConvertGray16iToKernel> {
public:
    ConvertGray16iTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertGray16iTo() override;
};

// Half gray (the input is connected as such) to RGB (1), gray (3) or RGB16f (8).
class ConvertGray16fTo final : public KernelConverter<ConvertGray16fToKernel> {
public:
    ConvertGray16fTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertGray16fTo() override;
};

// Float gray (the input is connected as such) to RGB (1), gray (3) or RGB32f (9).
class ConvertGray32fTo final : public KernelConverter<ConvertGray32fToKernel> {
public:
    ConvertGray32fTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertGray32fTo() override;
};

// Gray32i to RGB (1) or gray (3). An input of another model is connected as default
// 32-bit gray.
class ConvertGray32iTo final : public KernelConverter<ConvertGray32iToKernel> {
public:
    ConvertGray32iTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertGray32iTo() override;
};

// RGB16i, taken as it is, to gray16i.
class ConvertToGray16i final : public KernelConverter<ConvertToGray16iKernel> {
public:
    explicit ConvertToGray16i(RowProviderInterface* input);
    ~ConvertToGray16i() override;
};

// RGB16f, taken as it is, to half gray.
class ConvertToGray16f final : public KernelConverter<ConvertToGray16fKernel> {
public:
    explicit ConvertToGray16f(RowProviderInterface* input);
    ~ConvertToGray16f() override;
};

// RGB32f, taken as it is, to float gray.
class ConvertToGray32f final : public KernelConverter<ConvertToGray32fKernel> {
public:
    explicit ConvertToGray32f(RowProviderInterface* input);
    ~ConvertToGray32f() override;
};

// 8-bit RGB, taken as it is, to gray32i (0 to 255).
class ConvertToGray32i final : public KernelConverter<ConvertToGray32iKernel> {
public:
    explicit ConvertToGray32i(RowProviderInterface* input);
    ~ConvertToGray32i() override;
};

}  // namespace Imgo
