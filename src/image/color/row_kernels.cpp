// The non-template generic row kernels.
#include "image/color/row_kernels.h"

#include "image/color/row_dispatch.h"

namespace Imgo::RowKernels {

// Runs three row loops through RowDispatch: a byte lookup, bits to bytes by way of expandBits and
// a two-entry table, and gray to packed bits.
void lookupBytes(const unsigned char* in, unsigned char* out, int count, const unsigned char* table)
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i)
            out[i] = table[in[i]];
    });
}

void unpackBits(const unsigned char* in, unsigned char* out, int count, unsigned char zero, unsigned char one)
{
    const PixelValue<1> table[2] = {{{zero}}, {{one}}};
    RowDispatch::run([&]() PIXMERE_ROW_BODY { expandBits<1>(in, out, count, table); });
}

void packGrayToBits(const unsigned char* in, unsigned char* out, int count)
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        const int whole = count >> 3;
        for (int b = 0; b < whole; ++b) {
            const unsigned char* g = in + b * 8;
            unsigned byte = 0;
            // The first pixel takes the top bit: levels 200, 0, 128 and five zeros set bits 7 and
            // 5, giving 0xA0.
            for (int k = 0; k < 8; ++k)
                byte |= unsigned(g[k] > 127) << (7 - k);
            out[b] = static_cast<unsigned char>(byte);
        }
        const int rest = count & 7;
        // When count is a multiple of 8, out[whole] lies past the packed row and must not be
        // written.
        if (rest > 0) {
            const unsigned char* g = in + whole * 8;
            unsigned byte = 0;
            for (int k = 0; k < rest; ++k)
                byte |= unsigned(g[k] > 127) << (7 - k);
            out[whole] = static_cast<unsigned char>(byte);
        }
    });
}

}  // namespace Imgo::RowKernels
