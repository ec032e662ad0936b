// The 8-bit RGB(A) model and the channel-order checks shared by every RGB model.
#include "image/color/color_model.h"

#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

namespace Imgo {

ColorModelInterface::~ColorModelInterface() = default;

bool ColorModelInterface::canConvertTo(const ColorModelInterface*) const { return false; }

// The base builds no converter: the caller gets back the very pointer it passed in, and nothing
// takes ownership of it.
RowProviderInterface* ColorModelInterface::getModelConversionTo(const ColorModelInterface*,
                                                                RowProviderInterface* input) const
{
    return input;
}

bool ColorModelInterface::canConvertFrom(const ColorModelInterface*) const { return false; }

RowProviderInterface* ColorModelInterface::getModelConversionFrom(const ColorModelInterface*,
                                                                  RowProviderInterface* input) const
{
    return input;
}

// The exception is thrown as a pointer to a heap object, so a handler must catch IMGOException*; a
// catch by reference would not match.
void checkChannelOrder(DataModelAttributes::ChannelOrder order, const char* message)
{
    if (order != DataModelAttributes::OrderRGBA && order != DataModelAttributes::OrderBGRA)
        throw new IMGOException(AsciiStringBuffer(message));
}

namespace {

constexpr const char* kInvalidOrder = "RgbModel::constructor invalid channel order";

int bitsUsedFor(RgbModelAttributes::Channels channels)
{
    return channels == RgbModelAttributes::RgbChannels ? 24 : 32;
}

}  // namespace

RgbModel::RgbModel() : RgbModel(32) {}

// Any value but 24 becomes 32, so RgbModel(16) reports 32 bits used. The order is fixed here and
// needs no check.
RgbModel::RgbModel(int bitsUsed)
    : DataModel(Rgb, UnsignedInteger, Bits32, bitsUsed == 24 ? 24 : 32), order_(OrderRGBA) {}

// The check runs after the base is built; if it throws, the base is destroyed again and no model
// comes into being.
RgbModel::RgbModel(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Rgb, UnsignedInteger, Bits32, bitsUsedFor(channels)), order_(order)
{
    checkChannelOrder(order, kInvalidOrder);
}

// The channels argument is ignored: bitsUsed alone says how much of the pixel counts, and it is
// passed on unchanged.
RgbModel::RgbModel(RgbModelAttributes::Channels, ChannelOrder order, BitsPerPixel bitsPerPixel, int bitsUsed)
    : DataModel(Rgb, UnsignedInteger, bitsPerPixel, bitsUsed), order_(order)
{
    checkChannelOrder(order, kInvalidOrder);
}

RgbModel::RgbModel(const RgbModel& other) : DataModel(other), ColorModelInterface(), order_(other.order_) {}

// For derived models: they start in order 1 and may change it through setChannelOrder, which does
// no checking.
RgbModel::RgbModel(DataModelType type, BitsPerPixel bitsPerPixel)
    : DataModel(type, UnsignedInteger, bitsPerPixel), order_(OrderRGBA) {}

RgbModel::RgbModel(DataModelType type, BitsPerPixel bitsPerPixel, int bitsUsed)
    : DataModel(type, UnsignedInteger, bitsPerPixel, bitsUsed), order_(OrderRGBA) {}

RgbModel::~RgbModel() = default;

// Returns a constant, not the type given to the protected constructors, so a derived model has to
// override it, as RgbGrayModel does.
DataModelAttributes::DataModelType RgbModel::dataModelType() const { return Rgb; }

DataModelAttributes::PixelType RgbModel::pixelType() const
{
    return order_ == OrderBGRA ? PixelRgba8Order2 : PixelRgba8Order1;
}

DataModelAttributes::ChannelOrder RgbModel::channelOrder() const { return order_; }

// The caller owns the copy. A derived model needs its own clone, or it would be cut down to a
// plain RgbModel.
DataModel* RgbModel::clone() const { return new RgbModel(*this); }

// The order is private to RgbModel, hence the cast; a model that reports Rgb but is of another
// class compares unequal.
bool RgbModel::operator==(const DataModel& other) const
{
    if (other.dataModelType() != Rgb || other.bitsUsedPerPixel() != bitsUsedPerPixel())
        return false;
    const auto* rgb = dynamic_cast<const RgbModel*>(&other);
    return rgb != nullptr && rgb->order_ == order_;
}

bool RgbModel::operator!=(const DataModel& other) const { return !(*this == other); }

// Relies on the enum keeping the packed and wide RGB types contiguous from Rgb5b to Rgb32f; a type
// inserted between them would count as RGB too.
bool RgbModel::isRgb(DataModelType type)
{
    return type == Rgb || (type >= Rgb5b && type <= Rgb32f);
}

}  // namespace Imgo
