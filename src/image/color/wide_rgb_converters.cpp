// The converter filters of the wide RGB models: how each connects its input.
#include "image/color/wide_rgb_converters.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

// Sets up the converter filters of the wide RGB models; the constructors decide how the input is
// connected and leave the rest to KernelConverter. An input is either taken as it is or connected
// as a stated model, half or float RGB, for converters that read that one format.
InputConnection asItIs() { return InputConnection::asItIs(); }
InputConnection asRgb16f() { return InputConnection::to(new RgbModel16f()); }

// Float RGB is taken as it is; anything else is connected as the model `make` builds.
template <class Make>
InputConnection floatRgbOr(RowProviderInterface* input, Make make)
{
    // The null test must come first because the cast calls dataModel() on the input. In both cases
    // make is not called, so no model is allocated.
    if (input == nullptr || dynamic_cast<const RgbModel32f*>(&input->dataModel()) != nullptr)
        return InputConnection::asItIs();
    return InputConnection::to(make());
}

}  // namespace

ConvertToRgb16i::ConvertToRgb16i(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, asItIs(), source) {}
ConvertToRgb16i::~ConvertToRgb16i() = default;

ConvertToRgb16f::ConvertToRgb16f(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, asItIs(), source) {}
ConvertToRgb16f::~ConvertToRgb16f() = default;

ConvertToRgb32f::ConvertToRgb32f(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, asItIs(), source) {}
ConvertToRgb32f::~ConvertToRgb32f() = default;

Rgb16iToGray::Rgb16iToGray(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb16iToGray::~Rgb16iToGray() = default;

Rgb16iToRgb8::Rgb16iToRgb8(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb16iToRgb8::~Rgb16iToRgb8() = default;

// Connected as half RGB without looking at the input's model, unlike the float converters, which
// test it through floatRgbOr.
Rgb16fToGray::Rgb16fToGray(RowProviderInterface* input) : KernelConverter(input, asRgb16f()) {}
Rgb16fToGray::~Rgb16fToGray() = default;

Rgb16fToRgb32f::Rgb16fToRgb32f(RowProviderInterface* input) : KernelConverter(input, asRgb16f()) {}
Rgb16fToRgb32f::~Rgb16fToRgb32f() = default;

// BGRA applies only to input that is not float yet; float input keeps its own channels and order.
Rgb32fToGray::Rgb32fToGray(RowProviderInterface* input)
    : KernelConverter(input, floatRgbOr(input, [] { return new RgbModel32f(RgbModelAttributes::RgbChannels, DMA::OrderBGRA); })) {}
Rgb32fToGray::~Rgb32fToGray() = default;

Rgb32fToRgb16f::Rgb32fToRgb16f(RowProviderInterface* input)
    : KernelConverter(input, floatRgbOr(input, [] { return new RgbModel32f(96); })) {}
Rgb32fToRgb16f::~Rgb32fToRgb16f() = default;

SwabRgb16x::SwabRgb16x(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
SwabRgb16x::~SwabRgb16x() = default;

}  // namespace Imgo
