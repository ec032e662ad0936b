// Wide RGB to 8-bit RGBA: each expansion is an inline pixel function, and the row
// kernels are counted loops over it.
#include "transform/pixel_expansions.h"

#include <cstring>

#include "image/color/color_math.h"
#include "image/color/packed_pixels.h"

namespace Imgo {

namespace {

using ColorMath::load;

// Red lands in the lowest byte, which a little-endian store puts first in memory: pack(255, 128,
// 0, 255) is 0xFF0080FF. The masks keep an oversized component from spilling into its neighbour.
inline std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return std::uint32_t(r & 0xFF) | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF) << 16 |
           std::uint32_t(a & 0xFF) << 24;
}

// A field of 1023 gives 255 and 512 gives 127 (127.62 truncated). Swapping exchanges only the
// outer fields; the middle one and the alpha keep their places. The alpha needs no mask, since the
// shift by 30 leaves just two bits.
inline std::uint32_t rgb10(std::uint32_t v, bool swapped)
{
    const auto channel = [](std::uint32_t c) { return unsigned(double(c) / 1023.0 * 255.0); };
    const unsigned f0 = channel(v & 0x3FF);
    const unsigned f1 = channel(v >> 10 & 0x3FF);
    const unsigned f2 = channel(v >> 20 & 0x3FF);
    const unsigned a = unsigned(double(v >> 30) / 3.0 * 255.0);
    return swapped ? pack(f2, f1, f0, a) : pack(f0, f1, f2, a);
}

inline std::uint32_t rgb16(std::uint64_t v, bool swapped)
{
    const auto channel = [v](int i) { return unsigned(double(v >> (16 * i) & 0xFFFF) / 65535.0 * 255.0); };
    return swapped ? pack(channel(2), channel(1), channel(0), channel(3))
                   : pack(channel(0), channel(1), channel(2), channel(3));
}

inline std::uint32_t rgbHalf(std::uint64_t v, bool swapped)
{
    // Halves can lie outside 0..1, so the clamp comes before the conversion to unsigned, which is
    // undefined for values out of range. 2.0 becomes 510 and then 255. The cast to 16 bits cuts
    // off the components above.
    const auto channel = [v](int i) {
        return unsigned(ColorMath::clampToByte(ColorMath::halfToFloat(std::uint16_t(v >> (16 * i))) * 255.0f));
    };
    return swapped ? pack(channel(2), channel(1), channel(0), channel(3))
                   : pack(channel(0), channel(1), channel(2), channel(3));
}

// Takes bytes and not a word as the others do, since four floats fill 16 bytes; component i starts
// at byte 4 * i.
inline std::uint32_t rgbFloat(const unsigned char* p, bool swapped)
{
    const auto channel = [p](int i) { return unsigned(ColorMath::clampToByte(load<float>(p + 4 * i) * 255.0f)); };
    return swapped ? pack(channel(2), channel(1), channel(0), channel(3))
                   : pack(channel(0), channel(1), channel(2), channel(3));
}

// Any order other than OrderBGRA is read as red first.
inline bool swapped(DataModelAttributes::ChannelOrder order) { return order == DataModelAttributes::OrderBGRA; }

// Bytes is the size of an input pixel; each output pixel takes 4. With 2-byte input the output
// outgrows the input, so expanding in place would overwrite pixels not yet read. A count of zero
// or less writes nothing.
template <int Bytes, class Expand>
void expandRow(const unsigned char* in, unsigned char* out, int count, Expand expand)
{
    for (int i = 0; i < count; ++i) {
        // The offset is widened before multiplying: at 16 bytes a pixel, an int product would
        // overflow from pixel 134217728 on.
        const std::uint32_t v = expand(in + static_cast<std::ptrdiff_t>(i) * Bytes);
        std::memcpy(out + 4 * static_cast<std::ptrdiff_t>(i), &v, 4);
    }
}

}  // namespace

// The single-pixel forms share their arithmetic with the row kernels, so both give the same bytes.
// They return out itself, not the position after it.
std::uint32_t* expandRgb10Pixel(const std::uint32_t* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order)
{
    *out = rgb10(*src, swapped(order));
    return out;
}

std::uint32_t* expandRgb16Pixel(const std::uint64_t* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order)
{
    *out = rgb16(*src, swapped(order));
    return out;
}

std::uint32_t* expandRgbHalfPixel(const std::uint64_t* src, std::uint32_t* out,
                                  DataModelAttributes::ChannelOrder order)
{
    *out = rgbHalf(*src, swapped(order));
    return out;
}

std::uint32_t* expandRgbFloatPixel(const void* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order)
{
    *out = rgbFloat(static_cast<const unsigned char*>(src), swapped(order));
    return out;
}

bool expandRgbRow(const DataModel& model, const unsigned char* in, unsigned char* out, int count)
{
    // The order is the same for the whole row, so it is resolved once, outside the loops.
    const bool swap = swapped(model.channelOrder());
    switch (model.dataModelType()) {
    case DataModelAttributes::Rgb5b: {
        const DataModelAttributes::BitFields fields = model.bitFields();
        const DataModelAttributes::ChannelOrder order = model.channelOrder();
        // The order goes to expand5bTo8, which returns the channels by name, so pack needs no swap
        // here. Fields and order are captured by value, sparing a query of the model for each
        // pixel.
        expandRow<2>(in, out, count, [fields, order](const unsigned char* p) {
            const PackedPixels::Channels8 c = PackedPixels::expand5bTo8(load<std::uint16_t>(p), fields, order);
            return pack(c.red, c.green, c.blue, c.alpha);
        });
        return true;
    }
    case DataModelAttributes::Rgb10:
        expandRow<4>(in, out, count, [swap](const unsigned char* p) { return rgb10(load<std::uint32_t>(p), swap); });
        return true;
    case DataModelAttributes::Rgb16i:
        expandRow<8>(in, out, count, [swap](const unsigned char* p) { return rgb16(load<std::uint64_t>(p), swap); });
        return true;
    case DataModelAttributes::Rgb16f:
        expandRow<8>(in, out, count, [swap](const unsigned char* p) { return rgbHalf(load<std::uint64_t>(p), swap); });
        return true;
    case DataModelAttributes::Rgb32f:
        expandRow<16>(in, out, count, [swap](const unsigned char* p) { return rgbFloat(p, swap); });
        return true;
    // Nothing has been written to out at this point, so the caller must check the result before
    // using the row.
    default:
        return false;
    }
}

}  // namespace Imgo
