// The converter filters of the 8-bit family: how each connects its input.
#include "image/color/rgb_converters.h"

#include "image/color/gray_models.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

constexpr const char* kInvalidRgbOrder = "RgbModel::constructor invalid channel order";

// Picks how the input is connected. The three table-driven sources keep their own samples, while
// anything else is requested as RGBA already in the target order, leaving the kernel nothing to
// reorder.
InputConnection toRgbConnection(DMA::DataModelType source, DMA::ChannelOrder target)
{
    // Needed for the as-it-is branch above all: it builds no RgbModel, so no constructor there
    // would refuse a bad order.
    checkChannelOrder(target, kInvalidRgbOrder);  // before the input is taken
    if (source == DMA::Palette || source == DMA::Gray || source == DMA::Bitonal)
        return InputConnection::asItIs();
    return InputConnection::to(new RgbModel(RgbModelAttributes::RgbaChannels, target));
}

// RGBA of the input's order: its own when its model is an RgbModel, else 1. The model's
// constructor refuses other orders.
InputConnection rgba8OfInputOrder(RowProviderInterface* input)
{
    DMA::ChannelOrder order = DMA::OrderRGBA;
    // The null test must come first, as the cast reads the input's model. The pointer form of the
    // cast gives null for another model, so a gray input keeps order 1 and does not throw.
    if (input != nullptr && dynamic_cast<const RgbModel*>(&input->dataModel()) != nullptr)
        order = input->dataModel().channelOrder();
    return InputConnection::to(new RgbModel(RgbModelAttributes::RgbaChannels, order));
}

}  // namespace

// The connection is worked out before the base constructor runs, so a refused order leaves the
// input untouched. The source both selects the connection and is passed on with the target.
ConvertToRgb::ConvertToRgb(RowProviderInterface* input, DMA::DataModelType source, DMA::ChannelOrder target)
    : KernelConverter(input, toRgbConnection(source, target), source, target) {}
ConvertToRgb::~ConvertToRgb() = default;

// The default RgbModel fixes the order at 1, which is why no channel order is passed on.
RgbToGray::RgbToGray(RowProviderInterface* input) : KernelConverter(input, InputConnection::to(new RgbModel())) {}
RgbToGray::~RgbToGray() = default;

// The input is only read to find its order while the arguments are built; the base constructor
// takes it afterwards.
Rgb8ToRgb16f::Rgb8ToRgb16f(RowProviderInterface* input) : KernelConverter(input, rgba8OfInputOrder(input)) {}
Rgb8ToRgb16f::~Rgb8ToRgb16f() = default;

Rgb8ToRgb32f::Rgb8ToRgb32f(RowProviderInterface* input) : KernelConverter(input, rgba8OfInputOrder(input)) {}
Rgb8ToRgb32f::~Rgb8ToRgb32f() = default;

// Connected as it is because asking for a given order here would reorder the bytes before the
// swap.
SwabRgb32::SwabRgb32(RowProviderInterface* input) : KernelConverter(input, InputConnection::asItIs()) {}
SwabRgb32::~SwabRgb32() = default;

ConvertGrayTo::ConvertGrayTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, InputConnection::to(new RgbGrayModel()), target) {}
ConvertGrayTo::~ConvertGrayTo() = default;

// The source must name the model the input really has, since no conversion to it is requested.
ConvertToGray::ConvertToGray(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, InputConnection::asItIs(), source) {}
ConvertToGray::~ConvertToGray() = default;

GrayToBitonal::GrayToBitonal(RowProviderInterface* input)
    : KernelConverter(input, InputConnection::to(new RgbGrayModel())) {}
GrayToBitonal::~GrayToBitonal() = default;

ConvertBitonalTo::ConvertBitonalTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, InputConnection::to(new BitonalModel()), target) {}
ConvertBitonalTo::~ConvertBitonalTo() = default;

// No model is requested because a palette's colours belong to the particular image, unlike the
// fixed gray and bitonal models.
ConvertPaletteTo::ConvertPaletteTo(RowProviderInterface* input, DMA::DataModelType target)
    : KernelConverter(input, InputConnection::asItIs(), target) {}
ConvertPaletteTo::~ConvertPaletteTo() = default;

// As in ConvertToGray, the source has to match the input's own model.
ConvertToPalette::ConvertToPalette(RowProviderInterface* input, DMA::DataModelType source)
    : KernelConverter(input, InputConnection::asItIs(), source) {}
ConvertToPalette::~ConvertToPalette() = default;

}  // namespace Imgo
