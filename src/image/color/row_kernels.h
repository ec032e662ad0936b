// Generic row kernels the colour converters are built from: table expansion of 8-bit
// indexes and of 1-bit rows into pixels of any width, byte lookups and bit packing.
#pragma once

#include <cstring>

namespace Imgo::RowKernels {

// One pixel's bytes, as a table entry.
template <int N>
struct PixelValue {
    unsigned char bytes[N];
};

// out pixel i = table[in[i]]; table has 256 entries.
template <int N>
inline void expandIndexed(const unsigned char* in, unsigned char* out, int count, const PixelValue<N>* table)
{
    for (int i = 0; i < count; ++i)
        std::memcpy(out + static_cast<long>(i) * N, table[in[i]].bytes, N);
}

// out pixel i = table[bit i] of a 1-bit row (first pixel in the most significant bit
// of byte 0, the last byte possibly partial); table has 2 entries. Bytes whose bits are
// all equal fill their eight pixels from one entry.
template <int N>
inline void expandBits(const unsigned char* in, unsigned char* out, int count, const PixelValue<N>* table)
{
    const int whole = count >> 3;
    for (int b = 0; b < whole; ++b) {
        const unsigned byte = in[b];
        unsigned char* o = out + static_cast<long>(b) * 8 * N;
        if (byte == 0 || byte == 0xFF) {
            const unsigned char* v = table[byte & 1].bytes;
            for (int k = 0; k < 8; ++k)
                std::memcpy(o + k * N, v, N);
        } else {
            for (int k = 0; k < 8; ++k)
                std::memcpy(o + k * N, table[(byte >> (7 - k)) & 1].bytes, N);
        }
    }
    const int rest = count & 7;
    if (rest > 0) {
        const unsigned byte = in[whole];
        unsigned char* o = out + static_cast<long>(whole) * 8 * N;
        for (int k = 0; k < rest; ++k)
            std::memcpy(o + k * N, table[(byte >> (7 - k)) & 1].bytes, N);
    }
}

// out[i] = table[in[i]]; table has 256 entries. in and out may be the same row.
void lookupBytes(const unsigned char* in, unsigned char* out, int count, const unsigned char* table);

// Bytes of a 1-bit row: bit 1 becomes `one`, bit 0 `zero`.
void unpackBits(const unsigned char* in, unsigned char* out, int count, unsigned char zero, unsigned char one);

// 8-bit gray to a 1-bit row: bit = 1 when g > 127. Whole bytes of eight pixels, then
// one byte for the remaining count & 7 pixels with its unused low bits 0.
void packGrayToBits(const unsigned char* in, unsigned char* out, int count);

}  // namespace Imgo::RowKernels
