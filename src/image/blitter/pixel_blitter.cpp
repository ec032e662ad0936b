// The blitter factories, which pick an engine class once per transfer from the storage size,
// mode and key, and the pixel run copy and fill functions.
#include "image/blitter/pixel_blitter.h"

#include <cstring>

#include "image/blitter/bit_runs.h"
#include "image/blitter/blit_kernels.h"
#include "image/blitter/byte_aligned_engines.h"
#include "image/blitter/one_bit_engines.h"
#include "image/blitter/rgba_blenders.h"
#include "image/blitter/row_shearers.h"

namespace Imgo {

namespace {

using BPP = DataModelAttributes;

// Sixteen bytes match the widest storage size, 128 bits, so a transparent engine of any size can
// read a whole pixel of key from here without running past the end.
const unsigned char kZeroKey[16] = {};

// The key's leading value bytes, or zeros when there is no key.
const unsigned char* keyBytes(const ImagePixel* key) { return key != nullptr ? key->value : kZeroKey; }

// A null key answers false, so a transparent 32-bit transfer without a key goes to the engines
// that compare key bytes, not to those that test alpha.
bool isRgbaKey(const ImagePixel* key) { return key != nullptr && key->pixelType == BPP::PixelRgba8Order1; }

// Every value but 2 and 3 counts as a row mode. RowSplitter::construct therefore turns mode 7 into
// a row engine, whereas RowStitcher::construct answers it with null.
bool isColumnMode(int mode) { return mode == 2 || mode == 3; }

}  // namespace

// The factories return base pointers that the caller owns, so deletion goes through the base; the
// destructors must stay virtual for the derived part to be destroyed as well.
PixelCopier::~PixelCopier() = default;
PixelColumnCopier::~PixelColumnCopier() = default;
RowSplitter::~RowSplitter() = default;
ColumnSplitter::~ColumnSplitter() = default;
RowStitcher::~RowStitcher() = default;
ColumnStitcher::~ColumnStitcher() = default;
RowShearer::~RowShearer() = default;
BitonalScanner::~BitonalScanner() = default;

PixelCopier* PixelCopier::construct(DataModelAttributes::BitsPerPixel size, bool transparent, const ImagePixel* key)
{
    // There is no default label: an index that matches no case, such as 6, leaves the switch and
    // reaches the null return, which callers have to test for.
    switch (size) {
    case BPP::Bits1:
        if (transparent)
            return new OneBitTransparentPixelCopier;
        return new OneBitPixelCopier;
    case BPP::Bits8: {
        if (!transparent)
            return new EightBitPixelCopier;
        // Only single-byte pixel types carry an 8-bit key; any other key means zero.
        unsigned char key8 = 0;
        // The type test makes this differ from the 8-bit row splitter. For a key of another type
        // with value[0] = 5, key8 stays 0 here, while RowSplitter::construct passes on 5.
        if (key != nullptr && (key->pixelType == BPP::PixelGeneric8 || key->pixelType == BPP::PixelGray8 ||
                               key->pixelType == BPP::PixelPalette))
            key8 = key->value[0];
        // key8 lives only until this return, so the constructor has to read the byte during the
        // call; a pointer kept by the engine would dangle.
        return new EightBitTransparentPixelCopier(&key8);
    }
    case BPP::Bits16:
        if (transparent)
            return new SixteenBitTransparentPixelCopier(keyBytes(key));
        return new SixteenBitPixelCopier;
    case BPP::Bits32:
        if (!transparent)
            return new ThirtyTwoBitPixelCopier;
        // Just the key's type matters on this path: the copier gets no argument, so the key's
        // value bytes have no effect. This test has to come before the generic return, which would
        // match on those bytes instead.
        if (isRgbaKey(key))
            return new RgbaTransparentPixelCopier;
        return new ThirtyTwoBitTransparentPixelCopier(keyBytes(key));
    case BPP::Bits64:
        if (transparent)
            return new SixtyFourBitTransparentPixelCopier(keyBytes(key));
        return new SixtyFourBitPixelCopier;
    case BPP::Bits128:
        if (transparent)
            return new OneTwentyEightBitTransparentPixelCopier(keyBytes(key));
        return new OneTwentyEightBitPixelCopier;
    }
    return nullptr;
}

// No storage size is passed or checked, so the caller must use the result for 32-bit RGBA pixels
// alone. The opacity is handed on as given.
PixelCopier* PixelCopier::constructBlender(int opacity, bool transparent, const ImagePixel*)
{
    if (transparent)
        return new RgbaTransparentBlender(opacity);
    return new RgbaBlender(opacity);
}

// Size alone picks the class; the mode is handed to the engine, which decides the direction down
// the column. Unlike the row splitters, there is no transparent variant.
PixelColumnCopier* PixelColumnCopier::construct(DataModelAttributes::BitsPerPixel size, int mode)
{
    switch (size) {
    case BPP::Bits1: return new OneBitColumnPixelCopier(mode);
    case BPP::Bits8: return new EightBitColumnPixelCopier(mode);
    case BPP::Bits16: return new SixteenBitColumnPixelCopier(mode);
    case BPP::Bits32: return new ThirtyTwoBitColumnPixelCopier(mode);
    case BPP::Bits64: return new SixtyFourBitColumnPixelCopier(mode);
    case BPP::Bits128: return new OneTwentyEightBitColumnPixelCopier(mode);
    }
    return nullptr;
}

namespace {

// The row and column splitters of one byte-aligned family.
template <class Row, class TransparentRow, class Column, class TransparentColumn>
RowSplitter* byteSplitter(int mode, bool transparent, const unsigned char* key)
{
    // The mode is used twice: here to choose between column and row classes, then inside the
    // engine for the direction. Mode 3 without transparency gives Column(3); mode 1 with it gives
    // TransparentRow(1, key).
    if (isColumnMode(mode)) {
        if (transparent)
            return new TransparentColumn(mode, key);
        return new Column(mode);
    }
    if (transparent)
        return new TransparentRow(mode, key);
    return new Row(mode);
}

}  // namespace

RowSplitter* RowSplitter::construct(DataModelAttributes::BitsPerPixel size, int mode, bool transparent,
                                    const ImagePixel* key)
{
    switch (size) {
    // One-bit engines are built outside byteSplitter because their transparent forms take no key:
    // a zero bit is the transparent pixel.
    case BPP::Bits1:
        if (isColumnMode(mode)) {
            if (transparent)
                return new OneBitTransparentColumnRowSplitter(mode);
            return new OneBitColumnRowSplitter(mode);
        }
        if (transparent)
            return new OneBitTransparentRowSplitter(mode);
        return new OneBitRowSplitter(mode);
    case BPP::Bits8:
        // Byte 0 of the key whatever its pixel type.
        return byteSplitter<EightBitRowSplitter, EightBitTransparentRowSplitter, EightBitColumnRowSplitter,
                            EightBitTransparentColumnRowSplitter>(mode, transparent, keyBytes(key));
    case BPP::Bits16:
        return byteSplitter<SixteenBitRowSplitter, SixteenBitTransparentRowSplitter, SixteenBitColumnRowSplitter,
                            SixteenBitTransparentColumnRowSplitter>(mode, transparent, keyBytes(key));
    case BPP::Bits32:
        // This has to precede byteSplitter, whose transparent engines get the key's bytes and not
        // the alpha rule. An opaque transfer falls through even with an RGBA key, and the key is
        // then unused.
        if (transparent && isRgbaKey(key)) {
            if (isColumnMode(mode))
                return new RgbaTransparentColumnRowSplitter(mode);
            return new RgbaTransparentRowSplitter(mode);
        }
        return byteSplitter<ThirtyTwoBitRowSplitter, ThirtyTwoBitTransparentRowSplitter,
                            ThirtyTwoBitColumnRowSplitter, ThirtyTwoBitTransparentColumnRowSplitter>(
            mode, transparent, keyBytes(key));
    case BPP::Bits64:
        return byteSplitter<SixtyFourBitRowSplitter, SixtyFourBitTransparentRowSplitter, SixtyFourBitColumnRowSplitter,
                            SixtyFourBitTransparentColumnRowSplitter>(mode, transparent, keyBytes(key));
    case BPP::Bits128:
        return byteSplitter<OneTwentyEightBitRowSplitter, OneTwentyEightBitTransparentRowSplitter,
                            OneTwentyEightBitColumnRowSplitter, OneTwentyEightBitTransparentColumnRowSplitter>(
            mode, transparent, keyBytes(key));
    }
    return nullptr;
}

RowSplitter* RowSplitter::constructBlender(int mode, int opacity, bool transparent, const ImagePixel*)
{
    // There is no column form of blending; a row engine would write the wrong pixels.
    if (isColumnMode(mode))
        return nullptr;
    if (transparent)
        return new RgbaTransparentBlendRowSplitter(mode, opacity);
    return new RgbaBlendRowSplitter(mode, opacity);
}

RowStitcher* RowStitcher::construct(DataModelAttributes::BitsPerPixel size, int mode)
{
    // Checked before the switch because the last return of each case assumes mode 2 or 3; without
    // this test, mode 5 would get a column stitcher.
    if (mode < 0 || mode > 3)
        return nullptr;
    switch (size) {
    case BPP::Bits1:
        if (mode == 0)
            return new OneBitLeftRightRowStitcher;
        if (mode == 1)
            return new OneBitRightLeftRowStitcher;
        // Modes 2 and 3 share this class. It comes back as a RowStitcher, so a caller that needs
        // setSecondary or setBlock must cast to ColumnStitcher, which is valid for these two modes
        // but not for the row stitchers of modes 0 and 1.
        return new OneBitColumnRowStitcher(mode);
    case BPP::Bits8:
        if (mode == 0)
            return new EightBitLeftRightRowStitcher;
        if (mode == 1)
            return new EightBitRightLeftRowStitcher;
        return new EightBitColumnRowStitcher(mode);
    case BPP::Bits16:
        if (mode == 0)
            return new SixteenBitLeftRightRowStitcher;
        if (mode == 1)
            return new SixteenBitRightLeftRowStitcher;
        return new SixteenBitColumnRowStitcher(mode);
    case BPP::Bits32:
        if (mode == 0)
            return new ThirtyTwoBitLeftRightRowStitcher;
        if (mode == 1)
            return new ThirtyTwoBitRightLeftRowStitcher;
        return new ThirtyTwoBitColumnRowStitcher(mode);
    case BPP::Bits64:
        if (mode == 0)
            return new SixtyFourBitLeftRightRowStitcher;
        if (mode == 1)
            return new SixtyFourBitRightLeftRowStitcher;
        return new SixtyFourBitColumnRowStitcher(mode);
    case BPP::Bits128:
        if (mode == 0)
            return new OneTwentyEightBitLeftRightRowStitcher;
        if (mode == 1)
            return new OneTwentyEightBitRightLeftRowStitcher;
        return new OneTwentyEightBitColumnRowStitcher(mode);
    }
    return nullptr;
}

// The width is passed on unconverted, so its unit depends on the size: a row of 100 pixels needs
// 100 for 8 bits but 400 for 32 bits.
RowShearer* RowShearer::construct(DataModelAttributes::BitsPerPixel size, int width, bool)
{
    if (size == BPP::Bits8)
        return new EightBitRowShearer(width);
    if (size == BPP::Bits32)
        return new ThirtyTwoBitRowShearer(width);
    return nullptr;
}

// A negative width becomes 0 in the OneBitScanner constructor, so this factory has no null result
// to test for.
BitonalScanner* BitonalScanner::construct(int width) { return new OneBitScanner(width); }

// ---- run functions ----

void copyBytes(void* dst, const void* src, int bytes)
{
    // The test must come before the cast: converted to std::size_t, a count of -1 would become an
    // enormous length.
    if (bytes < 1)
        return;
    Blit::moveBytes(dst, src, static_cast<std::size_t>(bytes));
}

// Both runs start at bit 0 of their first byte, so rows that begin inside a byte need copyBits
// with its own indexes. A count of 10 spans byte 0 and the top two bits of byte 1.
void copyPixels1(void* dst, const void* src, int count) { copyBits(dst, 0, src, 0, count); }

void copyPixels16(void* dst, const void* src, int count)
{
    if (count >= 1)
        Blit::moveBytes(dst, src, Blit::bytesOf(count, 2));
}

void copyPixels32(void* dst, const void* src, int count)
{
    if (count >= 1)
        Blit::moveBytes(dst, src, Blit::bytesOf(count, 4));
}

void copyPixels64(void* dst, const void* src, int count)
{
    if (count >= 1)
        Blit::moveBytes(dst, src, Blit::bytesOf(count, 8));
}

void copyPixels128(void* dst, const void* src, int count)
{
    if (count >= 1)
        Blit::moveBytes(dst, src, Blit::bytesOf(count, 16));
}

void fillPixels8(void* dst, std::uint8_t value, int count)
{
    if (count >= 1)
        Blit::fillRun<1>(static_cast<Blit::Byte*>(dst), &value, count);
}

void fillPixels16(void* dst, std::uint16_t value, int count)
{
    // The pixel is read from the parameter's own memory, so its bytes are in the machine's order:
    // on a little-endian machine 0x1234 is stored as 34, then 12. The 32-bit and 64-bit fills work
    // the same way.
    if (count >= 1)
        Blit::fillRun<2>(static_cast<Blit::Byte*>(dst), reinterpret_cast<const Blit::Byte*>(&value), count);
}

void fillPixels32(void* dst, std::uint32_t value, int count)
{
    if (count >= 1)
        Blit::fillRun<4>(static_cast<Blit::Byte*>(dst), reinterpret_cast<const Blit::Byte*>(&value), count);
}

void fillPixels64(void* dst, std::uint64_t value, int count)
{
    if (count >= 1)
        Blit::fillRun<8>(static_cast<Blit::Byte*>(dst), reinterpret_cast<const Blit::Byte*>(&value), count);
}

// The pixel comes by pointer because it is wider than the integer types the other fills take; for
// a count of 1 or more, value must point to 16 readable bytes.
void fillPixels128(void* dst, const void* value, int count)
{
    if (count >= 1)
        Blit::fillRun<16>(static_cast<Blit::Byte*>(dst), static_cast<const Blit::Byte*>(value), count);
}

}  // namespace Imgo
