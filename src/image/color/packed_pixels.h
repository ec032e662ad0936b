// Field access for the packed RGB pixels (5-5-5, 5-6-5, 10-10-10-2), shared by the
// packed models' helpers and the packed row kernels.
#pragma once

#include <cstdint>

#include "image/data_model.h"

namespace Imgo::PackedPixels {

// Channel values: raw field values or 8-bit scaled ones, red first.
struct Channels8 {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;
};

struct Fields {
    unsigned red;
    unsigned green;
    unsigned blue;
    unsigned alpha;  // 5-5-5: the alpha bit; 5-6-5: 1; 10-bit: the 2-bit field
};

inline bool isKnown5b(DataModelAttributes::BitFields fields)
{
    return fields == DataModelAttributes::BitFields555 || fields == DataModelAttributes::BitFields565;
}

// Raw fields of a 16-bit pixel; only call with known bit fields. An order other than 2
// counts as 1.
inline Fields decode5b(std::uint16_t p, DataModelAttributes::BitFields fields, DataModelAttributes::ChannelOrder order)
{
    unsigned low = p & 31u, mid, high, alpha;
    if (fields == DataModelAttributes::BitFields565) {
        mid = (p >> 5) & 63u;
        high = (p >> 11) & 31u;
        alpha = 1;
    } else {
        mid = (p >> 5) & 31u;
        high = (p >> 10) & 31u;
        alpha = p >> 15;
    }
    if (order == DataModelAttributes::OrderBGRA)
        return {high, mid, low, alpha};
    return {low, mid, high, alpha};
}

inline unsigned char scale5To8(unsigned v) { return static_cast<unsigned char>(v * 255 / 31); }
inline unsigned char scale6To8(unsigned v) { return static_cast<unsigned char>(v * 255 / 63); }

// The 8-bit channels of a 16-bit pixel; unknown bit fields give opaque black.
inline Channels8 expand5bTo8(std::uint16_t p, DataModelAttributes::BitFields fields,
                             DataModelAttributes::ChannelOrder order)
{
    if (!isKnown5b(fields))
        return {0, 0, 0, 255};
    const Fields f = decode5b(p, fields, order);
    const bool wideGreen = fields == DataModelAttributes::BitFields565;
    return {scale5To8(f.red), wideGreen ? scale6To8(f.green) : scale5To8(f.green), scale5To8(f.blue),
            static_cast<unsigned char>(f.alpha ? 255 : 0)};
}

// Packs channels already reduced to field width (known bit fields only).
inline std::uint16_t pack5b(Channels8 c, DataModelAttributes::BitFields fields, DataModelAttributes::ChannelOrder order)
{
    const unsigned red = c.red & 31u, blue = c.blue & 31u;
    const unsigned low = order == DataModelAttributes::OrderBGRA ? blue : red;
    const unsigned high = order == DataModelAttributes::OrderBGRA ? red : blue;
    if (fields == DataModelAttributes::BitFields565)
        return static_cast<std::uint16_t>(low | (c.green & 63u) << 5 | high << 11);
    return static_cast<std::uint16_t>(low | (c.green & 31u) << 5 | high << 10 | (c.alpha > 0 ? 0x8000u : 0u));
}

// Raw fields of a 10-bit pixel.
inline Fields decode10(std::uint32_t p, DataModelAttributes::ChannelOrder order)
{
    const unsigned low = p & 1023u, mid = (p >> 10) & 1023u, high = (p >> 20) & 1023u, alpha = p >> 30;
    if (order == DataModelAttributes::OrderBGRA)
        return {high, mid, low, alpha};
    return {low, mid, high, alpha};
}

inline unsigned char scale10To8(unsigned v) { return static_cast<unsigned char>(v / 1023.0 * 255.0); }
inline unsigned char scale2To8(unsigned a) { return static_cast<unsigned char>(a / 3.0 * 255.0); }

}  // namespace Imgo::PackedPixels
