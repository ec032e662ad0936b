// The packed RGB models and the 16-bit pixel helpers.
#include "image/color/packed_rgb_models.h"

#include "image/color/packed_pixels.h"

namespace Imgo {

// ---- RgbModel5b ----

RgbModel5b::RgbModel5b()
    : DataModel(Rgb5b, UnsignedInteger, Bits16, 16), fields_(BitFields555), order_(OrderBGRA) {}

// The channels argument is unnamed and has no effect: bits used is 16 with or without alpha. The
// bit fields are stored as given, so a value other than 5-5-5 or 5-6-5 is kept here and handled by
// the pixel helpers.
RgbModel5b::RgbModel5b(RgbModelAttributes::Channels, ChannelOrder order, BitFields fields)
    : DataModel(Rgb5b, UnsignedInteger, Bits16, 16), fields_(fields), order_(order)
{
    // pixelType() reports order 1 for anything that is not OrderBGRA, so an order that is neither
    // of the two must be dealt with here, where it can still be told apart.
    checkChannelOrder(order, "RgbModel5b::constructor invalid channel order");
}

RgbModel5b::RgbModel5b(const RgbModel5b& other)
    : DataModel(other), ColorModelInterface(), fields_(other.fields_), order_(other.order_) {}

RgbModel5b::~RgbModel5b() = default;

DataModelAttributes::DataModelType RgbModel5b::dataModelType() const { return Rgb5b; }

DataModelAttributes::PixelType RgbModel5b::pixelType() const
{
    return order_ == OrderBGRA ? PixelRgb5bOrder2 : PixelRgb5bOrder1;
}

// Differs from the UnsignedInteger handed to the base constructor; code that asks through the
// virtual call gets the packed type.
DataModelAttributes::DataType RgbModel5b::dataType() const { return PackedBitFields; }
DataModelAttributes::BitFields RgbModel5b::bitFields() const { return fields_; }
DataModelAttributes::ChannelOrder RgbModel5b::channelOrder() const { return order_; }

DataModel* RgbModel5b::clone() const { return new RgbModel5b(*this); }

bool RgbModel5b::operator==(const DataModel& other) const
{
    if (other.dataModelType() != Rgb5b || other.bitsUsedPerPixel() != bitsUsedPerPixel())
        return false;
    // The type tag is compared first, then the cast guards against another class that reports
    // Rgb5b but has no order_ to read.
    const auto* packed = dynamic_cast<const RgbModel5b*>(&other);
    return packed != nullptr && packed->order_ == order_;
}

bool RgbModel5b::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbModel10 ----

RgbModel10::RgbModel10() : RgbModel10(32) {}

// 30 is the one value that drops the alpha; any other number, such as 24, becomes 32 and so gives
// a model with alpha.
RgbModel10::RgbModel10(int bitsUsed)
    : DataModel(Rgb10, UnsignedInteger, Bits32, bitsUsed == 30 ? 30 : 32), order_(OrderRGBA) {}

RgbModel10::RgbModel10(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Rgb10, UnsignedInteger, Bits32, channels == RgbModelAttributes::RgbChannels ? 30 : 32),
      order_(order)
{
    checkChannelOrder(order, "RgbModel10::constructor invalid channel order");
}

RgbModel10::RgbModel10(const RgbModel10& other) : DataModel(other), ColorModelInterface(), order_(other.order_) {}

RgbModel10::~RgbModel10() = default;

DataModelAttributes::DataModelType RgbModel10::dataModelType() const { return Rgb10; }

DataModelAttributes::PixelType RgbModel10::pixelType() const
{
    // Says nothing of alpha: 30-bit and 32-bit models share a pixel type, so whether bits 30-31
    // count must be read from the bits used.
    return order_ == OrderBGRA ? PixelRgb10Order2 : PixelRgb10Order1;
}

DataModelAttributes::ChannelOrder RgbModel10::channelOrder() const { return order_; }

DataModel* RgbModel10::clone() const { return new RgbModel10(*this); }

bool RgbModel10::operator==(const DataModel& other) const
{
    // Comparing the bits used keeps a model without alpha (30) unequal to one with alpha (32) even
    // when their orders match.
    if (other.dataModelType() != Rgb10 || other.bitsUsedPerPixel() != bitsUsedPerPixel())
        return false;
    const auto* packed = dynamic_cast<const RgbModel10*>(&other);
    return packed != nullptr && packed->order_ == order_;
}

bool RgbModel10::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- pixel helpers ----

void packRgb5b(std::uint16_t* pixel, unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha,
               DataModelAttributes::BitFields fields, DataModelAttributes::ChannelOrder order)
{
    // Tested before the assignment so that an unknown layout leaves the caller's pixel as it was.
    // With 5-5-5, order 1, red 31, green and blue 0 and alpha 1 the pixel becomes 0x801F.
    if (fields != DataModelAttributes::BitFields555 && fields != DataModelAttributes::BitFields565)
        return;
    *pixel = PackedPixels::pack5b({red, green, blue, alpha}, fields, order);
}

std::uint32_t* expandRgb5bPixel(const std::uint16_t* src, std::uint32_t* out, DataModelAttributes::BitFields fields,
                                DataModelAttributes::ChannelOrder order)
{
    // Red goes to the lowest byte, which puts it first in little-endian memory whatever order the
    // source had. The 5-5-5 order-1 pixel 0x801F has red 31 and the alpha bit set, so red is 31 x
    // 255 / 31 = 255 and *out is 0xFF0000FF.
    const PackedPixels::Channels8 c = PackedPixels::expand5bTo8(*src, fields, order);
    *out = std::uint32_t(c.red) | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue) << 16 |
           std::uint32_t(c.alpha) << 24;
    // The same pointer that came in, not advanced; a caller walking a row must step it.
    return out;
}

}  // namespace Imgo
