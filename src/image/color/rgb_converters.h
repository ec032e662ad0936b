// The converter filters of the 8-bit family: RGB(A), gray, bitonal and palette to and from
// each other, the RGB channel-order swap, and 8-bit RGB to half and float RGB.
#pragma once

#include "image/color/model_converter.h"
#include "image/color/rgb_kernels.h"

namespace Imgo {

// Palette, gray or bitonal (taken as they are) to 32-bit RGBA by table; any other source
// is connected as RGBA of the target order and passes through. The output carries the
// requested order, and its bytes follow it.
class ConvertToRgb final : public KernelConverter<ConvertToRgbKernel> {
public:
    ConvertToRgb(RowProviderInterface* input, DataModelAttributes::DataModelType source,
                 DataModelAttributes::ChannelOrder target);
    ~ConvertToRgb() override;
};

// Order-1 RGB(A) (the input is connected as such) to 8-bit gray.
class RgbToGray final : public KernelConverter<RgbToGrayKernel> {
public:
    explicit RgbToGray(RowProviderInterface* input);
    ~RgbToGray() override;
};

// 32-bit RGBA of the input's order to half RGBA of that order. Throws IMGOException
// "RgbModel::constructor invalid channel order" (before taking the input) when the
// input's RGB model has an order other than 1 or 2.
class Rgb8ToRgb16f final : public KernelConverter<Rgb8ToRgb16fKernel> {
public:
    explicit Rgb8ToRgb16f(RowProviderInterface* input);
    ~Rgb8ToRgb16f() override;
};

// The same to float RGBA.
class Rgb8ToRgb32f final : public KernelConverter<Rgb8ToRgb32fKernel> {
public:
    explicit Rgb8ToRgb32f(RowProviderInterface* input);
    ~Rgb8ToRgb32f() override;
};

// 8-bit RGB(A) of one order to the other, converted in the caller's row.
class SwabRgb32 final : public KernelConverter<SwabRgb32Kernel, true> {
public:
    explicit SwabRgb32(RowProviderInterface* input);
    ~SwabRgb32() override;
};

// 8-bit gray (the input is connected as such) to RGB (1), palette (2) or bitonal (4).
class ConvertGrayTo final : public KernelConverter<ConvertGrayToKernel> {
public:
    ConvertGrayTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertGrayTo() override;
};

// RGB (1), palette (2) or bitonal (4), taken as they are, to 8-bit gray.
class ConvertToGray final : public KernelConverter<ConvertToGrayKernel> {
public:
    ConvertToGray(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToGray() override;
};

// 8-bit gray (the input is connected as such) to bitonal.
class GrayToBitonal final : public KernelConverter<GrayToBitonalKernel> {
public:
    explicit GrayToBitonal(RowProviderInterface* input);
    ~GrayToBitonal() override;
};

// Bitonal (the input is connected as such) to RGB (1), palette (2) or gray (3). Any
// other target leaves the converter without init and invalid.
class ConvertBitonalTo final : public KernelConverter<ConvertBitonalToKernel> {
public:
    ConvertBitonalTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertBitonalTo() override;
};

// Palette, taken as it is, to order-1 RGB(A) (1) or 8-bit gray (3).
class ConvertPaletteTo final : public KernelConverter<ConvertPaletteToKernel> {
public:
    ConvertPaletteTo(RowProviderInterface* input, DataModelAttributes::DataModelType target);
    ~ConvertPaletteTo() override;
};

// Gray (3) or bitonal (4), taken as they are, to a palette.
class ConvertToPalette final : public KernelConverter<ConvertToPaletteKernel> {
public:
    ConvertToPalette(RowProviderInterface* input, DataModelAttributes::DataModelType source);
    ~ConvertToPalette() override;
};

}  // namespace Imgo
