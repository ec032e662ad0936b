// Small pieces every filter of ImgoFilters and InternalFilters shares: the row pull
// with the after-last-row rule, the fixed layouts inputs are connected in, and the
// byte arithmetic of the row kernels. Internal: not installed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/row_provider.h"

namespace FilterSupport {

// Pulls the input's next row into `row` and counts it off `rowsRemaining`. Once the
// counter is 0 (or below) it returns false without pulling the input or touching the
// caller's buffer: every filter answers a getNextRow after its last row this way.
inline bool pullRow(Imgo::RowProviderInterface& input, Imgo::DataBuffer& row, int& rowsRemaining)
{
    if (rowsRemaining <= 0)
        return false;
    input.getNextRow(row);
    --rowsRemaining;
    return true;
}

// The fixed layouts filters connect their inputs in (bytes R, G, B, A per pixel).
inline Imgo::RgbModel rgbaModel()
{
    return Imgo::RgbModel(Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA);
}
inline Imgo::RgbModel rgb32Model()
{
    return Imgo::RgbModel(Imgo::RgbModelAttributes::RgbChannels, Imgo::DataModelAttributes::OrderRGBA);
}

// Whether rows of the model are four bytes per pixel of an 8-bit RGB model (type 1).
inline bool hasFourByteRgbPixels(const Imgo::DataModel& model)
{
    return model.dataModelType() == Imgo::DataModelAttributes::Rgb &&
           model.bitsPerPixel() == Imgo::DataModelAttributes::Bits32;
}

// Whether an 8-bit RGB model stores blue in byte 0 (order 2) rather than red.
inline bool isBlueFirst(const Imgo::DataModel& model)
{
    return model.channelOrder() == Imgo::DataModelAttributes::OrderBGRA;
}

// Swaps bytes 0 and 2 of n four-byte pixels (RGBA <-> BGRA), so that kernels written
// for red first serve blue-first rows too.
inline void swapRedAndBlue(std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::uint8_t first = p[4 * i];
        p[4 * i] = p[4 * i + 2];
        p[4 * i + 2] = first;
    }
}

// How many whole pixels of `bytesPerPixel` bytes, up to `width`, a buffer of `bytes` holds.
inline int pixelsThatFit(int width, int bytes, int bytesPerPixel)
{
    const int fit = bytes / bytesPerPixel;
    return width < fit ? width : fit;
}

inline std::uint8_t clampToByte(long long v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// trunc(v) for any double, NaN as 0 and the rest clamped to the 64-bit range, so that
// results "outside the range keep their low eight bits" never meet an undefined cast.
inline long long truncToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<long long>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

// Luminance of a four-byte RGBA pixel, as the filters compute it.
inline std::uint8_t luminance(const std::uint8_t* rgba)
{
    return static_cast<std::uint8_t>(0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2] + 0.5);
}

}  // namespace FilterSupport
