// Plain per-pixel reading and writing of rows at every storage size, for the blitter tests:
// the reference loops the engines are checked against are written with these.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace BlitterRef {

using Bytes = std::vector<unsigned char>;
// One pixel's bytes; a one-bit pixel is 0 or 1 in byte 0.
using Pixel = std::array<unsigned char, 16>;

// Bytes per pixel of a BitsPerPixel index; 0 for one-bit pixels.
inline int pixelBytes(int size)
{
    static const int bytes[6] = {0, 1, 2, 4, 8, 16};
    return bytes[size];
}

// Bytes that hold `pixels` pixels of a storage size.
inline std::size_t rowBytes(int size, long pixels)
{
    if (pixels <= 0)
        return 0;
    return size == 0 ? std::size_t((pixels + 7) / 8) : std::size_t(pixels) * std::size_t(pixelBytes(size));
}

inline Pixel getPixel(const unsigned char* row, int size, long i)
{
    Pixel p{};
    if (size == 0)
        p[0] = (row[i / 8] >> (7 - i % 8)) & 1;
    else
        std::memcpy(p.data(), row + i * pixelBytes(size), std::size_t(pixelBytes(size)));
    return p;
}

inline void setPixel(unsigned char* row, int size, long i, const Pixel& p)
{
    if (size == 0) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
        row[i / 8] = static_cast<unsigned char>(p[0] ? (row[i / 8] | mask) : (row[i / 8] & ~mask));
    } else {
        std::memcpy(row + i * pixelBytes(size), p.data(), std::size_t(pixelBytes(size)));
    }
}

inline bool samePixel(const Pixel& a, const Pixel& b, int size)
{
    return size == 0 ? a[0] == b[0] : std::memcmp(a.data(), b.data(), std::size_t(pixelBytes(size))) == 0;
}

// A row of `pixels` pixels given as small integers (pixel i gets values[i] in its low byte,
// the rest zero; one-bit pixels take values[i] & 1).
inline Bytes rowOf(int size, const std::vector<int>& values, long pixels = -1)
{
    if (pixels < 0)
        pixels = long(values.size());
    Bytes row(rowBytes(size, pixels));
    for (std::size_t i = 0; i < values.size(); ++i) {
        Pixel p{};
        p[0] = static_cast<unsigned char>(size == 0 ? values[i] & 1 : values[i]);
        setPixel(row.data(), size, long(i), p);
    }
    return row;
}

// The low byte of each pixel of a row.
inline std::vector<int> valuesOf(const Bytes& row, int size, long pixels)
{
    std::vector<int> out;
    for (long i = 0; i < pixels; ++i)
        out.push_back(getPixel(row.data(), size, i)[0]);
    return out;
}

// Blend weights as defined for RGBA blending: truncated double products.
inline unsigned char blendWeight(int v, int opacity)
{
    const int o = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
    return static_cast<unsigned char>(v / 255.0 * (o / 255.0) * 255.0);
}

inline void blendPixelRef(unsigned char* d, const unsigned char* s, int opacity)
{
    const long long rest = 255LL - opacity;
    const int o2 = rest < 0 ? 0 : rest > 255 ? 255 : int(rest);
    for (int c = 0; c < 3; ++c) {
        const int v = blendWeight(s[c], opacity) + blendWeight(d[c], o2);
        d[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
}

}  // namespace BlitterRef
