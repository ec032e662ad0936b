// Row kernels of the DDS reader: one row of BC1, BC2 or BC3 blocks into RGBA rows, and
// packed pixels expanded by their masks. Plain pointers and counts only.
#include <cstdint>
#include <cstring>
#include <utility>

#include "codecs/dds/dds_filter.h"

namespace DDS {

namespace {

// Turns stored texture rows into RGBA bytes in two independent ways. For block data, a row decoder
// walks the 4x4 blocks, derives four palette colours from each block's two endpoints, and lets the
// shared block writer look up the 2-bit index of each pixel; BC2 and BC3 add their own alpha
// lookup. For packed pixels, PackedExpansion::prepare must succeed first, because expandRow reads
// the masks, shifts and tables it fills. The decoders keep no state between calls and check no
// buffer sizes, so the caller's buffers must cover the given width and rows.
struct Rgba {
    unsigned char r, g, b, a;
};

// The four colours of a colour block. The interpolations are the float forms
// (c1 + 2 c0) / 3 and (c0 + c1) / 2 truncated, which integer division gives exactly
// for values up to 765.
inline void colourPalette(const unsigned char* block, bool threeColourAllowed, Rgba palette[4])
{
    const unsigned c0 = unsigned(block[0]) | unsigned(block[1]) << 8;
    const unsigned c1 = unsigned(block[2]) | unsigned(block[3]) << 8;
    auto expand = [](unsigned c, unsigned& r, unsigned& g, unsigned& b) {
        const unsigned r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
        // Copies the top bits into the low ones so that the full byte range is reached: r5 = 31
        // gives 248 + 7 = 255, r5 = 16 gives 128 + 4 = 132, and 0 stays 0.
        r = (r5 << 3) + (r5 >> 2);
        g = (g6 << 2) + (g6 >> 4);
        b = (b5 << 3) + (b5 >> 2);
    };
    unsigned r0, g0, b0, r1, g1, b1;
    expand(c0, r0, g0, b0);
    expand(c1, r1, g1, b1);
    palette[0] = {static_cast<unsigned char>(r0), static_cast<unsigned char>(g0), static_cast<unsigned char>(b0), 255};
    palette[1] = {static_cast<unsigned char>(r1), static_cast<unsigned char>(g1), static_cast<unsigned char>(b1), 255};
    // In BC1 the endpoints, compared as raw 16-bit values, choose the mode: c0 <= c1, equality
    // included, gives one midpoint and a transparent black entry. BC2 and BC3 pass false, so they
    // get two interpolated colours in either order.
    if (threeColourAllowed && c0 <= c1) {
        palette[2] = {static_cast<unsigned char>((r0 + r1) >> 1), static_cast<unsigned char>((g0 + g1) >> 1),
                      static_cast<unsigned char>((b0 + b1) >> 1), 255};
        palette[3] = {0, 0, 0, 0};
    } else {
        palette[2] = {static_cast<unsigned char>((r1 + 2 * r0) / 3), static_cast<unsigned char>((g1 + 2 * g0) / 3),
                      static_cast<unsigned char>((b1 + 2 * b0) / 3), 255};
        palette[3] = {static_cast<unsigned char>((r0 + 2 * r1) / 3), static_cast<unsigned char>((g0 + 2 * g1) / 3),
                      static_cast<unsigned char>((b0 + 2 * b1) / 3), 255};
    }
}

// Writes the colour block's pixels as whole words of R, G, B, A bytes. Alpha comes from
// alpha(i) (pixel i, row-major) for the kinds that carry their own, else from the palette.
template <bool OwnAlpha, class Alpha>
inline void storeBlock(const unsigned char* colour, const Rgba palette[4], const Alpha& alpha,
                       unsigned char* out, int columns, int rows, std::size_t stride)
{
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned char bytes[4] = {palette[i].r, palette[i].g, palette[i].b,
                                         static_cast<unsigned char>(OwnAlpha ? 0 : palette[i].a)};
        std::memcpy(&words[i], bytes, 4);
    }
    // These bytes read as a word give a unit that lands in the alpha byte on either byte order,
    // and multiplying it by 0 to 255 cannot carry into a colour. OR-ing the product in works
    // because the palette words hold alpha 0 when OwnAlpha is set.
    const unsigned char alphaOnly[4] = {0, 0, 0, 1};
    std::uint32_t alphaUnit = 0;
    std::memcpy(&alphaUnit, alphaOnly, 4);
    auto storeRow = [&](int r, int count) {
        // One index byte per pixel row follows the two endpoints, leftmost pixel in the lowest
        // bits: 0xE4 picks entries 0, 1, 2, 3 from left to right.
        const unsigned indices = colour[4 + r];
        unsigned char* p = out + std::size_t(r) * stride;
        for (int c = 0; c < count; ++c, p += 4) {
            std::uint32_t word = words[(indices >> (2 * c)) & 3];
            if (OwnAlpha)
                word |= alphaUnit * alpha(r * 4 + c);
            std::memcpy(p, &word, 4);
        }
    };
    // Whole blocks, the common case, with constant counts the compiler unrolls.
    if (columns == 4 && rows == 4) {
        for (int r = 0; r < 4; ++r)
            storeRow(r, 4);
        return;
    }
    for (int r = 0; r < rows; ++r)
        storeRow(r, columns);
}

}  // namespace

void alphaPalette(unsigned a0, unsigned a1, unsigned char values[8])
{
    const float f0 = float(a0), f1 = float(a1);
    values[0] = static_cast<unsigned char>(a0);
    values[1] = static_cast<unsigned char>(a1);
    // The endpoint order selects the mode: a0 > a1 gives six interpolated steps, otherwise
    // (equality included) four steps plus fixed 0 and 255. With a0 = 255 and a1 = 0, k = 1 yields
    // about 218.57, stored as 218.
    if (a0 > a1) {
        // Sevenths in single precision, as the format's reference arithmetic has them.
        const float seventh = 0.14285715f;
        for (int k = 1; k <= 6; ++k)
            values[k + 1] = static_cast<unsigned char>(
                static_cast<int>(float(7 - k) * seventh * f0 + float(k) * seventh * f1));
    } else {
        const float fifth = 0.2f;
        for (int k = 1; k <= 4; ++k)
            values[k + 1] = static_cast<unsigned char>(
                static_cast<int>(float(5 - k) * fifth * f0 + float(k) * fifth * f1));
        values[6] = 0;
        values[7] = 255;
    }
}

void decodeBc1BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride)
{
    Rgba palette[4];
    // A width that is no multiple of 4 still consumes a whole stored block at the right edge but
    // writes only the columns left: width 6 writes 4, then 2.
    for (int x = 0; x < width; x += 4, blocks += 8, out += 16) {
        colourPalette(blocks, true, palette);
        storeBlock<false>(blocks, palette, [](int) { return 0u; }, out, width - x < 4 ? width - x : 4, rows, stride);
    }
}

void decodeBc2BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride)
{
    Rgba palette[4];
    for (int x = 0; x < width; x += 4, blocks += 16, out += 16) {
        // Four little-endian 16-bit rows of four nibbles: pixel i is nibble i.
        std::uint64_t nibbles = 0;
        // Byte 7 goes in first so that byte 0 ends up lowest, whatever the machine's byte order.
        for (int i = 7; i >= 0; --i)
            nibbles = nibbles << 8 | blocks[i];
        colourPalette(blocks + 8, false, palette);
        // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 8 gives 136 and 15 gives 255.
        storeBlock<true>(blocks + 8, palette, [nibbles](int i) { return unsigned((nibbles >> (4 * i)) & 15) * 17; },
                         out, width - x < 4 ? width - x : 4, rows, stride);
    }
}

void decodeBc3BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride)
{
    Rgba palette[4];
    unsigned char values[8];
    for (int x = 0; x < width; x += 4, blocks += 16, out += 16) {
        alphaPalette(blocks[0], blocks[1], values);
        std::uint64_t bits = 0;
        // Sixteen 3-bit indices fill the six bytes after the endpoints. They are joined into one
        // number because some straddle two bytes: pixel 2 takes bits 6 to 8.
        for (int i = 7; i >= 2; --i)
            bits = bits << 8 | blocks[i];
        colourPalette(blocks + 8, false, palette);
        storeBlock<true>(blocks + 8, palette, [&values, bits](int i) { return unsigned(values[(bits >> (3 * i)) & 7]); },
                         out, width - x < 4 ? width - x : 4, rows, stride);
    }
}

// After a false return the object may be only partly filled and must not be passed on to
// expandRow.
bool PackedExpansion::prepare(const PixelFormat& format)
{
    const std::uint32_t code = format.code;
    // These codes use a single colour mask; giving it to all three channels makes expandRow
    // produce gray.
    const bool luminance = code == 1 || code == 3 || code == 13 || code == 14;
    mask[0] = format.redMask;
    mask[1] = luminance ? format.redMask : format.greenMask;
    mask[2] = luminance ? format.redMask : format.blueMask;
    mask[3] = format.alphaMask;
    if (code == 16 || code == 17)
        std::swap(mask[0], mask[2]);
    pixelBytes = int(format.bitCount / 8);
    if (pixelBytes < 1 || pixelBytes > 4)
        return false;
    for (int ch = 0; ch < 4; ++ch) {
        constant[ch] = mask[ch] == 0;
        if (constant[ch])
            continue;
        shift[ch] = unsigned(__builtin_ctz(mask[ch]));
        const unsigned n = unsigned(__builtin_popcount(mask[ch]));
        const std::uint32_t span = mask[ch] >> shift[ch];
        // Besides refusing wide channels, this bound keeps the lookups of expandRow inside the 256
        // entries, since a masked and shifted pixel never exceeds span.
        if (span > 255)
            return false;
        for (std::uint32_t c = 0; c <= span; ++c) {
            // Widens an n-bit value by repeating it from the top bit down: q whole copies, then
            // the upper s bits of one more. For n = 5, c = 31 gives 248 | 7 = 255. When s is 0 the
            // last whole copy is the unshifted c added after the loop, so n = 4 and c = 9 gives
            // 0x90 | 0x09 = 0x99.
            unsigned q = 8 / n;
            const unsigned s = 8 % n;
            if (s == 0)
                --q;
            unsigned v = 0;
            for (unsigned k = 1; k <= q; ++k)
                v |= c << (8 - k * n);
            v |= s != 0 ? c >> (n - s) : c;
            table[ch][c] = static_cast<unsigned char>(v);
        }
    }
    return true;
}

void PackedExpansion::expandRow(const unsigned char* in, unsigned char* out, int width) const
{
    const int bytes = pixelBytes;
    for (int x = 0; x < width; ++x, in += bytes, out += 4) {
        // Built byte by byte, low byte first, so the input needs no alignment and a 3-byte pixel
        // at the end of a row reads nothing beyond itself.
        std::uint32_t pixel = in[0];
        if (bytes > 1)
            pixel |= std::uint32_t(in[1]) << 8;
        if (bytes > 2)
            pixel |= std::uint32_t(in[2]) << 16;
        if (bytes > 3)
            pixel |= std::uint32_t(in[3]) << 24;
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = constant[ch] ? 255 : table[ch][(pixel & mask[ch]) >> shift[ch]];
    }
}

}  // namespace DDS
