// Arithmetic shared by every colour conversion: the gray weights, clamped float-to-byte
// conversion, half-float access through Imath, and unaligned sample loads and stores.
#pragma once

#include <Imath/half.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace Imgo::ColorMath {

// Rows and pixels hold little-endian samples; the kernels store host integers directly.
static_assert(std::endian::native == std::endian::little, "colour kernels assume a little-endian host");

template <class T>
inline T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Red, green and blue of a four-channel pixel of samples T: red is channel 0 in order
// 1 and channel 2 in order 2 (ChannelOrder values; anything but 2 counts as 1).
template <class T>
inline void readRgb(const unsigned char* p, int order, T& r, T& g, T& b)
{
    const T c0 = load<T>(p), c2 = load<T>(p + 2 * sizeof(T));
    g = load<T>(p + sizeof(T));
    r = order == 2 ? c2 : c0;
    b = order == 2 ? c0 : c2;
}

// Luma weights, summed in double precision (never contracted: the build uses ISO mode).
inline double weightedGray(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// 8-bit gray of 8-bit channels: the weighted sum plus 0.5, truncated.
inline unsigned char gray8(unsigned r, unsigned g, unsigned b)
{
    return static_cast<unsigned char>(weightedGray(r, g, b) + 0.5);
}

// Float to byte, truncating toward zero and clamping to 0..255; NaN gives 0.
inline unsigned char clampToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<unsigned char>(v);
}

inline unsigned char clampToByte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<unsigned char>(v);
}

// Double to an unsigned 16-bit sample, truncating and clamping; NaN gives 0.
inline std::uint16_t clampToU16(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
}

inline float halfToFloat(std::uint16_t bits)
{
    Imath::half h;
    h.setBits(bits);
    return static_cast<float>(h);
}

// Round to nearest even, as Imath converts.
inline std::uint16_t halfBits(float v) { return Imath::half(v).bits(); }

constexpr std::uint16_t kHalfOne = 0x3C00;

}  // namespace Imgo::ColorMath
