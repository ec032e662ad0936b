// The converter filters of the high-precision gray models: how each connects its input.
#include "image/color/precise_gray_converters.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

// As it is when the input already has the converter's source model, else converted to
// that model's default (whose bits used then define the scale).
template <class Source>
InputConnection asSource(RowProviderInterface* input)
{
    if (input == nullptr || dynamic_cast<const Source*>(&input->dataModel()) != nullptr)
        return InputConnection::asItIs();
    return InputConnection::to(new Source());
}

}  // namespace

ConvertGray16iTo::ConvertGray16iTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, asSource<RgbGrayModel16i>(input), target) {}
ConvertGray16iTo::~ConvertGray16iTo() = default;

ConvertGray16fTo::ConvertGray16fTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, InputConnection::to(new RgbGrayModel16f()), target) {}
ConvertGray16fTo::~ConvertGray16fTo() = default;

ConvertGray32fTo::ConvertGray32fTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, InputConnection::to(new RgbGrayModel32f()), target) {}
ConvertGray32fTo::~ConvertGray32fTo() = default;

ConvertGray32iTo::ConvertGray32iTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, asSource<RgbGrayModel32i>(input), target) {}
ConvertGray32iTo::~ConvertGray32iTo() = default;

ConvertToGray16i::ConvertToGray16i(RowProviderInterface* input) : KernelConverter(input, InputConnection::asItIs()) {}
ConvertToGray16i::~ConvertToGray16i() = default;

ConvertToGray16f::ConvertToGray16f(RowProviderInterface* input) : KernelConverter(input, InputConnection::asItIs()) {}
ConvertToGray16f::~ConvertToGray16f() = default;

ConvertToGray32f::ConvertToGray32f(RowProviderInterface* input) : KernelConverter(input, InputConnection::asItIs()) {}
ConvertToGray32f::~ConvertToGray32f() = default;

ConvertToGray32i::ConvertToGray32i(RowProviderInterface* input) : KernelConverter(input, InputConnection::asItIs()) {}
ConvertToGray32i::~ConvertToGray32i() = default;

}  // namespace Imgo
