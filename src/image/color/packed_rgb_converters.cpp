// The converter filters of the packed RGB models: how each connects its input.
#include "image/color/packed_rgb_converters.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

InputConnection asItIs() { return InputConnection::asItIs(); }
// Each call makes a new model, because the connection owns it and ModelConverter::start frees it
// once the kernel is built.
InputConnection asRgb10() { return InputConnection::to(new RgbModel10()); }

}  // namespace

Rgb5bToGray::Rgb5bToGray(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb5bToGray::~Rgb5bToGray() = default;

Rgb5bToRgb8::Rgb5bToRgb8(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb5bToRgb8::~Rgb5bToRgb8() = default;

Rgb5bToRgb16f::Rgb5bToRgb16f(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb5bToRgb16f::~Rgb5bToRgb16f() = default;

Rgb5bToRgb32f::Rgb5bToRgb32f(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb5bToRgb32f::~Rgb5bToRgb32f() = default;

// The swap keeps two bytes per pixel, so the input row is read into the caller's row and rewritten
// there.
SwabRgb5b::SwabRgb5b(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
SwabRgb5b::~SwabRgb5b() = default;

Rgb10ToGray::Rgb10ToGray(RowProviderInterface* input) : KernelConverter(input, asRgb10()) {}
Rgb10ToGray::~Rgb10ToGray() = default;

// No conversion is requested here: the kernel takes the channel order and the use of the alpha
// bits from the input's own model.
Rgb10ToRgb8::Rgb10ToRgb8(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
Rgb10ToRgb8::~Rgb10ToRgb8() = default;

Rgb10ToRgb16f::Rgb10ToRgb16f(RowProviderInterface* input) : KernelConverter(input, asRgb10()) {}
Rgb10ToRgb16f::~Rgb10ToRgb16f() = default;

Rgb10ToRgb32f::Rgb10ToRgb32f(RowProviderInterface* input) : KernelConverter(input, asRgb10()) {}
Rgb10ToRgb32f::~Rgb10ToRgb32f() = default;

SwabRgb10::SwabRgb10(RowProviderInterface* input) : KernelConverter(input, asItIs()) {}
SwabRgb10::~SwabRgb10() = default;

// The source type travels through KernelConverter to makeKernel, which hands it to the kernel
// after the connected model. A type the kernel refuses marks it invalid, and start then skips
// init.
ConvertToRgb5b::ConvertToRgb5b(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, asItIs(), source) {}
ConvertToRgb5b::~ConvertToRgb5b() = default;

ConvertToRgb10::ConvertToRgb10(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, asItIs(), source) {}
ConvertToRgb10::~ConvertToRgb10() = default;

}  // namespace Imgo
