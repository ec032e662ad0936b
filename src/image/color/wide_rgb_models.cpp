// The wide RGB models.
#include "image/color/wide_rgb_models.h"

namespace Imgo {

namespace {

// Bits used: the small or the full value as given, anything else the full value.
int pickBitsUsed(int bitsUsed, int small, int full) { return bitsUsed == small ? small : full; }

// Only RgbChannels selects the small value; other Channels values give the full one, with alpha.
int bitsUsedFor(RgbModelAttributes::Channels channels, int small, int full)
{
    return channels == RgbModelAttributes::RgbChannels ? small : full;
}

// Shared equality of the three models. The order is passed in by the caller, and the other model's
// order is read through its own channelOrder().
template <class Model>
bool sameWideModel(const Model& self, const DataModel& other, DataModelAttributes::ChannelOrder order)
{
    // The cheap comparisons come first. Bits used count too: models of 48 and 64 bits used differ
    // even when their channel order is the same.
    if (other.dataModelType() != self.dataModelType() || other.bitsUsedPerPixel() != self.bitsUsedPerPixel())
        return false;
    // A matching type value does not prove the class, so the cast decides; an object of another
    // class compares unequal.
    const auto* wide = dynamic_cast<const Model*>(&other);
    return wide != nullptr && wide->channelOrder() == order;
}

}  // namespace

// ---- RgbModel16i ----

RgbModel16i::RgbModel16i() : RgbModel16i(48) {}

// Bits64 is the storage per pixel and does not change with bitsUsed: 48 still means 8 bytes per
// pixel. A value such as 50 becomes 64.
RgbModel16i::RgbModel16i(int bitsUsed)
    : DataModel(Rgb16i, UnsignedInteger, Bits64, pickBitsUsed(bitsUsed, 48, 64)), order_(OrderRGBA) {}

RgbModel16i::RgbModel16i(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Rgb16i, UnsignedInteger, Bits64, bitsUsedFor(channels, 48, 64)), order_(order)
{
    // Needed only here, as this constructor takes the order from the caller while the int
    // constructor sets OrderRGBA itself.
    checkChannelOrder(order, "RgbModel16i::constructor invalid channel order");
}

// ColorModelInterface is default-built rather than copied, so state added to that base would not
// follow a copy or a clone().
RgbModel16i::RgbModel16i(const RgbModel16i& other) : DataModel(other), ColorModelInterface(), order_(other.order_) {}
RgbModel16i::~RgbModel16i() = default;

DataModelAttributes::DataModelType RgbModel16i::dataModelType() const { return Rgb16i; }
DataModelAttributes::PixelType RgbModel16i::pixelType() const
{
    // Orders other than OrderBGRA report the order-1 type.
    return order_ == OrderBGRA ? PixelRgba16iOrder2 : PixelRgba16iOrder1;
}
DataModelAttributes::ChannelOrder RgbModel16i::channelOrder() const { return order_; }
// The caller gets a new object and has to delete it.
DataModel* RgbModel16i::clone() const { return new RgbModel16i(*this); }
bool RgbModel16i::operator==(const DataModel& other) const { return sameWideModel(*this, other, order_); }
bool RgbModel16i::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbModel16f ----

RgbModel16f::RgbModel16f() : RgbModel16f(64) {}

RgbModel16f::RgbModel16f(int bitsUsed)
    : DataModel(Rgb16f, HalfFloat, Bits64, pickBitsUsed(bitsUsed, 48, 64)), order_(OrderRGBA) {}

// Alpha and order are chosen separately: RgbChannels with OrderBGRA gives 48 bits used and blue
// first.
RgbModel16f::RgbModel16f(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Rgb16f, HalfFloat, Bits64, bitsUsedFor(channels, 48, 64)), order_(order)
{
    checkChannelOrder(order, "RgbModel16f::constructor invalid channel order");
}

RgbModel16f::RgbModel16f(const RgbModel16f& other) : DataModel(other), ColorModelInterface(), order_(other.order_) {}
RgbModel16f::~RgbModel16f() = default;

DataModelAttributes::DataModelType RgbModel16f::dataModelType() const { return Rgb16f; }
DataModelAttributes::PixelType RgbModel16f::pixelType() const
{
    // Must agree with order_, since kernels and pixels tell the order by this type.
    return order_ == OrderBGRA ? PixelRgba16fOrder2 : PixelRgba16fOrder1;
}
DataModelAttributes::ChannelOrder RgbModel16f::channelOrder() const { return order_; }
DataModel* RgbModel16f::clone() const { return new RgbModel16f(*this); }
bool RgbModel16f::operator==(const DataModel& other) const { return sameWideModel(*this, other, order_); }
bool RgbModel16f::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbModel32f ----

RgbModel32f::RgbModel32f() : RgbModel32f(128) {}

// The small value is 96 here, three floats of 32 bits; 48 or 64 would count as neither and give
// 128.
RgbModel32f::RgbModel32f(int bitsUsed)
    : DataModel(Rgb32f, Float, Bits128, pickBitsUsed(bitsUsed, 96, 128)), order_(OrderRGBA) {}

// The pixel takes 16 bytes with either choice of channels; RgbChannels only declares the last
// float unused.
RgbModel32f::RgbModel32f(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Rgb32f, Float, Bits128, bitsUsedFor(channels, 96, 128)), order_(order)
{
    checkChannelOrder(order, "RgbModel32f::constructor invalid channel order");
}

RgbModel32f::RgbModel32f(const RgbModel32f& other) : DataModel(other), ColorModelInterface(), order_(other.order_) {}
RgbModel32f::~RgbModel32f() = default;

DataModelAttributes::DataModelType RgbModel32f::dataModelType() const { return Rgb32f; }
DataModelAttributes::PixelType RgbModel32f::pixelType() const
{
    return order_ == OrderBGRA ? PixelRgba32fOrder2 : PixelRgba32fOrder1;
}
DataModelAttributes::ChannelOrder RgbModel32f::channelOrder() const { return order_; }
DataModel* RgbModel32f::clone() const { return new RgbModel32f(*this); }
// Passes its own order_, so two float models that differ only in order are unequal.
bool RgbModel32f::operator==(const DataModel& other) const { return sameWideModel(*this, other, order_); }
bool RgbModel32f::operator!=(const DataModel& other) const { return !(*this == other); }

}  // namespace Imgo
