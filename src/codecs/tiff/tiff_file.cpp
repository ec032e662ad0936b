// The TIFF format layer: what libtiff's tags say about a directory and its frames,
// and the decoding of strips, tiles and scanlines into delivered rows.
#include "codecs/tiff/tiff_file.h"
#include "codecs/tiff/geotiff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>

#include "codec/checked_sizes.h"
#include "image/blitter/rgb_expansion.h"

using Imgo::CheckedSizes::checkedMul;
using Imgo::CheckedSizes::checkedRowBytes;

namespace {

// Drops libtiff's messages; failures are noticed by the return values of its calls.
extern "C" void tiffQuietHandler(const char*, const char*, va_list) {}

// BitsPerPixel index of a bit count: 1 -> 0, <= 8 -> 1, <= 16 -> 2, <= 32 -> 3,
// <= 64 -> 4, <= 128 -> 5 (and 4 above, as the frames report it).
int bitsClass(std::uint64_t bits)
{
    if (bits <= 1)
        return 0;
    if (bits <= 8)
        return 1;
    if (bits <= 16)
        return 2;
    if (bits <= 32)
        return 3;
    if (bits <= 64)
        return 4;
    if (bits <= 128)
        return 5;
    return 4;
}

std::uint64_t classRowBytes(std::uint64_t width, int bitsPerPixel)
{
    // 1-bit rows are rounded up to whole bytes: 10 pixels take 2.
    if (bitsPerPixel == 0)
        return (width + 7) / 8;
    // Class c takes 2^(c-1) bytes a pixel, so 100 pixels of class 3 take 400. A 32-bit width
    // shifted by at most 4 stays far inside 64 bits.
    return width << (bitsPerPixel - 1);
}

// 10 MiB of delivered rows. Above it, and with a suitable compression, bigStrips is set and the
// row decoder avoids holding whole strips.
constexpr std::uint64_t kBigStripBytes = 0xA00000;

}  // namespace

void tiffSilenceHandlers()
{
    static std::once_flag once;
    // libtiff's handlers are global to the process, so they are set once, whichever thread comes
    // first. geoTiffRegisterTags stands outside and runs on each call.
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffQuietHandler);
        TIFFSetWarningHandler(tiffQuietHandler);
    });
    geoTiffRegisterTags();
}

TiffHandle tiffOpenFile(const std::string& fileName, const char* mode)
{
    tiffSilenceHandlers();
    return TiffHandle(TIFFOpen(fileName.c_str(), mode));
}

// Needs the first 8 bytes, the size of a classic header. Both order marks must agree, II for
// little-endian and MM for big-endian.
TiffHeaderKind tiffHeaderKind(const unsigned char* header, int length)
{
    if (header == nullptr || length < 8 || header[0] != header[1] || (header[0] != 'I' && header[0] != 'M'))
        return TiffNotTiff;
    // Read in the file's own byte order: II with 2A 00 and MM with 00 2A both give 42.
    const unsigned magic = header[0] == 'I' ? unsigned(header[2]) | unsigned(header[3]) << 8
                                            : unsigned(header[3]) | unsigned(header[2]) << 8;
    if (magic == 42)
        return TiffClassic;
    return magic == 43 ? TiffBig : TiffNotTiff;
}

// Moves the handle to the directory and leaves it there, also when the answer is 0.
int tiffDirectoryFrames(TIFF* tif, int index, bool strict, bool lzwRead, bool& otherCodec)
{
    otherCodec = false;
    if (tif == nullptr || index < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(index)))
        return 0;
    return tiffCurrentDirectoryFrames(tif, strict, lzwRead, otherCodec);
}

bool tiffHasBandListDescription(TIFF* tif)
{
    const char* description = nullptr;
    return TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr &&
           std::strncmp(description, "{\n  bandList = \n", 16) == 0;
}

// Stops when visit returns false, at the end of the chain or after kTiffMaxDirectories. The limit
// also ends a walk over a damaged, endless chain.
void tiffEachDirectory(TIFF* tif, const std::function<bool(int)>& visit)
{
    // One walk down the chain: TIFFSetDirectory per index would walk it again each time.
    if (tif == nullptr || !TIFFSetDirectory(tif, 0))
        return;
    int index = 0;
    // TIFFReadDirectory goes on from the handle's current directory, so visit must not move the
    // handle elsewhere.
    do {
        if (!visit(index))
            return;
    } while (++index < kTiffMaxDirectories && TIFFReadDirectory(tif));
}

// Gives 0 for a directory this codec does not take, 1 for an ordinary image, and the number of
// samples for a gray image whose bands are separate frames. It looks at tags alone and decodes
// nothing.
int tiffCurrentDirectoryFrames(TIFF* tif, bool strict, bool lzwRead, bool& otherCodec)
{
    otherCodec = false;
    std::uint16_t compression = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Old-style JPEG is refused outright, LZW unless the caller allows it.
    if (compression == COMPRESSION_OJPEG || (compression == COMPRESSION_LZW && !lzwRead))
        return 0;
    std::uint16_t bps = 1, spp = 1, photometric = 0, sampleFormat = 1, planar = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // Untyped samples are treated as unsigned integers from here on.
    if (sampleFormat == SAMPLEFORMAT_VOID)
        sampleFormat = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool tiled = TIFFIsTiled(tif) != 0;

    if (planar == PLANARCONFIG_SEPARATE && spp > 1) {
        // Set in this one case, so the caller can tell a directory meant for another codec from an
        // unreadable one. Three 8-bit samples stay here even with a band list.
        if (tiffHasBandListDescription(tif) && !(spp == 3 && bps == 8)) {
            otherCodec = true;
            return 0;
        }
    }
    if (spp > 1) {
        const char* software = nullptr;
        if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) && software != nullptr &&
            std::strstr(software, "Copyright 1991 - 1999 by ERDAS, Inc") != nullptr) {
            // Files with this software tag and several samples are taken as gray, or as RGB with 3
            // or 4 samples of 8 bits.
            const bool accepted = photometric <= 1 || (photometric == 2 && (spp == 3 || spp == 4) && bps == 8);
            if (!accepted)
                return 0;
        }
    }

    std::uint16_t extraCount = 0;
    std::uint16_t* extraValues = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues);
    // At least one colour sample must remain, so colourSamples below is 1 or more.
    if (extraCount >= spp)
        return 0;
    const int colourSamples = spp - extraCount;

    std::uint64_t stripBytes = 0;
    if (!tiled) {
        std::uint32_t rows = 0, columns = 0, rowsPerStrip = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &columns);
        // Without the tag the whole image is one strip.
        if (!TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
            rowsPerStrip = rows;
        rowsPerStrip = std::min(rowsPerStrip, rows);
        // Gray bands are delivered one at a time, so they count a single sample. RGB of 8 bits
        // counts 24, which is class 3 and 4 bytes a pixel.
        const std::uint64_t bits = photometric >= 2 ? std::uint64_t(bps) * colourSamples : bps;
        // The size of a strip as delivered, not as stored: 1000 rows of 1000 RGB pixels make
        // 4000000 bytes. A product that overflows refuses the directory.
        if (!checkedMul(classRowBytes(columns, bitsClass(bits)), rowsPerStrip, stripBytes))
            return 0;
    }

    // Strict callers do not count reduced-resolution images.
    if (strict) {
        std::uint32_t subfile = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
        if (subfile & FILETYPE_REDUCEDIMAGE)
            return 0;
        std::uint16_t oldSubfile = 0;
        if (subfile == 0xFFFFFFFFu && TIFFGetField(tif, TIFFTAG_OSUBFILETYPE, &oldSubfile) && oldSubfile == 2)
            return 0;
    }
    // Samples of 2 to 7 bits are accepted only when they stand alone in the pixel.
    if (bps >= 2 && bps <= 7 && (spp != 1 || extraCount != 0))
        return 0;
    // What passes is 0 to 3, 5 and 6.
    if (photometric == PHOTOMETRIC_MASK || photometric >= 7)
        return 0;
    if (colourSamples == 1) {
        // One colour sample: unsigned up to 16 bits, signed at 16 or 32 bits, or float at 32.
        const bool accepted = (bps <= 16 && sampleFormat == 1) || (bps == 32 && (sampleFormat == 3 || sampleFormat == 2)) ||
                              (bps == 16 && sampleFormat == 2);
        if (!accepted)
            return 0;
    } else if (colourSamples == 3 || colourSamples == 4) {
        if (!(photometric >= 2 && bps >= 8 && (sampleFormat == 1 || sampleFormat == 3)))
            return 0;
    } else if (!(colourSamples >= 2 && (bps == 8 || bps == 16) && sampleFormat == 1 && photometric <= 1)) {
        // Two samples, or five and more, are accepted only as gray bands of unsigned 8 or 16 bits.
        return 0;
    }
    if (tiled && (bps == 16 || (bps >= 2 && bps <= 7)))
        return 0;
    // A gray directory of 4 samples at 8 bits is 4 frames; RGB is one frame whatever its samples.
    const int frames = (photometric <= 1 && spp > 1 && (bps == 8 || bps == 16)) ? spp : 1;
    // Tiles are not limited here. Strips may take up to 512 MiB once delivered.
    if (tiled || stripBytes <= 0x20000000)
        return frames;
    // Bigger strips count only for single frames: RGB stored plain, in LZW or in PackBits here,
    // and 1-bit rows stored plain or in CCITT coding below.
    if (frames == 1 && photometric == 2 && (compression == 1 || compression == 5 || compression == 32773))
        return 1;
    if (frames == 1 && bps == 1 && compression >= 1 && compression <= 4)
        return 1;
    return 0;
}

bool tiffBitonalColours(TIFF* tif, unsigned char rgb[6], bool& inverted)
{
    // Also the answer without a colour map, so that the caller's rows are then treated as
    // min-is-black.
    inverted = true;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr || green == nullptr ||
        blue == nullptr)
        return false;
    // Some writers store 8-bit values; the others scale them to 16 bits.
    const bool lowBytes = std::max({red[0], red[1], green[0], green[1], blue[0], blue[1]}) <= 255;
    const int shift = lowBytes ? 0 : 8;
    // An all-black entry 0 means that the rows will be complemented in tiffConvertRow.
    inverted = red[0] == 0 && green[0] == 0 && blue[0] == 0;
    for (int i = 0; i < 2; ++i) {
        // The colours swap together with the bits. With entry 0 black and entry 1 white, rgb holds
        // white and then black; a stored 1 is delivered as 0 and still finds white.
        const int entry = inverted ? 1 - i : i;
        rgb[3 * i] = static_cast<unsigned char>(red[entry] >> shift);
        rgb[3 * i + 1] = static_cast<unsigned char>(green[entry] >> shift);
        rgb[3 * i + 2] = static_cast<unsigned char>(blue[entry] >> shift);
    }
    return true;
}

// The width is in pixels and may be that of a tile or of the whole image.
std::uint64_t tiffDeliveredRowBytes(const TiffFrameInfo& info, std::uint64_t width)
{
    return classRowBytes(width, info.bitsPerPixel);
}

namespace {

// Picks the row kernel from the model and the sample layout. A combination that no case sets keeps
// the row kind the structure started with.
bool chooseRowKind(TiffFrameInfo& f)
{
    const bool single = f.samplesPerPixel == 1;
    switch (f.modelType) {
    case 4:  // bitonal
        // With extra samples beside the gray bit (contiguous only), the gray bit is read.
        f.rowKind = f.bitsPerSample == 1 && (single || f.planar == PLANARCONFIG_CONTIG) ? TiffRowKind::Bits1
                                                                                       : TiffRowKind::None;
        break;
    case 2:
    case 3:  // palette, gray
        // Whole-byte samples may have others beside them, since the band offset picks one; the
        // packed kinds below need the sample alone.
        if (f.bitsPerSample == 8)
            f.rowKind = TiffRowKind::Bits8;
        else if (single && (f.bitsPerSample == 2 || f.bitsPerSample == 4))
            f.rowKind = TiffRowKind::Packed8;
        break;
    case 10:
    case 11:  // gray 16-bit
        if (f.bitsPerSample == 16)
            f.rowKind = TiffRowKind::Sample16;
        else if (single && f.bitsPerSample < 16 && f.bitsPerSample > 1)
            f.rowKind = TiffRowKind::Packed16;
        break;
    case 12:
    case 13:
        if (f.bitsPerSample == 32)
            f.rowKind = TiffRowKind::Sample32;
        break;
    case 0:  // generic: one sample per pixel copied
        if (f.bitsPerSample == 16 && f.bitsPerPixel == 2 && (f.photometric <= 1 || single))
            f.rowKind = TiffRowKind::Sample16;
        else if (f.bitsPerSample == 32 && f.bitsPerPixel == 3 && (f.photometric <= 1 || single))
            f.rowKind = TiffRowKind::Sample32;
        break;
    case 1:
        // CMYK, and YCbCr that the JPEG codec does not convert, go through libtiff's RGBA reader,
        // which is used for 8-bit samples here.
        if (f.photometric == 5 || (f.photometric == 6 && !f.jpegAsRgb))
            f.rowKind = f.bitsPerSample == 8 ? TiffRowKind::RgbaImage : TiffRowKind::None;
        else if (f.colourSamples >= 3 && f.bitsPerSample == 8)
            f.rowKind = TiffRowKind::Rgba8;
        break;
    case 7:
    case 8:
        // 16-bit colour is taken for RGB alone; other photometrics have no kernel at this depth.
        if (f.colourSamples >= 3 && f.bitsPerSample == 16 && f.photometric == 2)
            f.rowKind = TiffRowKind::Rgba16;
        break;
    case 9:
        if (f.colourSamples >= 3 && f.bitsPerSample == 32 && f.photometric == 2)
            f.rowKind = TiffRowKind::Rgba32f;
        break;
    default: break;
    }
    return true;
}

// Data model of a single gray band (bands 1 and up, and photometric 0 and 1).
void grayModel(TiffFrameInfo& f, int bits, bool band0)
{
    // Samples of 1 bit stay bits, those of 2, 4 and 8 are delivered as bytes, and other widths up
    // to 16, such as 12, as two bytes.
    if (bits == 1) {
        f.modelType = 4;
        f.bitsPerPixel = 0;
    } else if (bits == 2 || bits == 4 || bits == 8) {
        f.modelType = 3;
        f.bitsPerPixel = 1;
    } else if (bits <= 16) {
        f.modelType = (f.sampleFormat == 3 && bits == 16) ? 11 : 10;
        f.bitsPerPixel = 2;
    } else if (bits == 32) {
        if (f.sampleFormat == 3)
            f.modelType = 12;
        else
            f.modelType = band0 ? 0 : 13;
        f.bitsPerPixel = 3;
    } else {
        f.modelType = 0;
        f.bitsPerPixel = bits < 8 ? 1 : (bits <= 32 ? 3 : 4);
    }
}

}  // namespace

bool tiffReadFrameInfo(TIFF* tif, int directory, int band, TiffFrameInfo& f)
{
    // Clears everything first, ownFile included, so callers set that field after this call.
    f = TiffFrameInfo{};
    f.directory = directory;
    f.band = band;
    // The handle stays on this directory; the frame's later tag and pixel reads depend on it.
    if (tif == nullptr || directory < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(directory)))
        return false;
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.rows) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.columns))
        return false;
    // The bound keeps rows and columns positive when cast to int, with room to add one.
    if (f.rows == 0 || f.columns == 0 || f.rows > 0x7FFFFFFEu || f.columns > 0x7FFFFFFEu)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    std::uint16_t extraCount = 0;
    std::uint16_t* extraValues = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues);
    // At least one colour sample must be left, and a sample may have 1 to 64 bits.
    if (f.samplesPerPixel == 0 || extraCount >= f.samplesPerPixel || f.bitsPerSample == 0 || f.bitsPerSample > 64)
        return false;
    if (band < 0 || band >= f.samplesPerPixel)
        return false;
    // Copied, because the array belongs to libtiff's directory.
    if (extraValues != nullptr)
        f.extraSamples.assign(extraValues, extraValues + extraCount);
    f.photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
    f.colourSamples = f.samplesPerPixel - extraCount;
    // The first sample marked as associated (1) or unassociated (2) alpha wins. After 3 colour
    // samples, extras {0, 2} give alphaSample 4 and alphaKind 2.
    for (std::size_t i = 0; i < f.extraSamples.size() && f.alphaSample < 0; ++i)
        if (f.extraSamples[i] == 1 || f.extraSamples[i] == 2) {
            f.alphaSample = f.colourSamples + static_cast<int>(i);
            f.alphaKind = f.extraSamples[i];
        }
    // Only without a marked alpha does the first unspecified sample take its place, with kind 0 to
    // tell it apart.
    for (std::size_t i = 0; i < f.extraSamples.size() && f.alphaSample < 0; ++i)
        if (f.extraSamples[i] == 0) {
            f.alphaSample = f.colourSamples + static_cast<int>(i);
            f.alphaKind = 0;
        }
    if (f.compression == COMPRESSION_JPEG && f.photometric == PHOTOMETRIC_YCBCR) {
        // libtiff's JPEG codec converts to RGB itself; the sizes below follow it.
        f.jpegAsRgb = TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 0;
    }

    int bits = f.bitsPerSample;
    // Bits of a whole pixel for colour, of one sample for gray: 3 samples of 8 bits make 24.
    if (band == 0 && f.photometric >= 2)
        bits = f.colourSamples * f.bitsPerSample;
    // An extra sample beside 24 bits of colour makes a 32-bit pixel, as it is delivered with its
    // fourth channel.
    if (bits == 24)
        for (std::uint16_t v : f.extraSamples)
            if (v <= 2)
                bits = 32;
    const bool severalBands = f.samplesPerPixel > 1 && f.photometric <= 1;
    // Bands past the first exist only in gray directories; anything else has a single frame, band
    // 0.
    if (band > 0) {
        if (!severalBands)
            return false;
        f.minIsWhite = f.photometric == 0;
        grayModel(f, bits, false);
    } else {
        switch (f.photometric) {
        case 0:
        case 1:
            f.minIsWhite = f.photometric == 0;
            grayModel(f, bits, true);
            break;
        case 3:
            // A palette index wider than 8 bits is delivered as a plain number, without its
            // colours.
            if (bits > 8) {
                f.modelType = 0;
                f.bitsPerPixel = bits <= 16 ? 2 : (bits <= 32 ? 3 : 4);
            } else {
                std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
                f.modelType = 2;
                if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r != nullptr && g != nullptr && b != nullptr) {
                    // These point into libtiff's memory, so they last only while the handle stays
                    // open on this directory.
                    f.red = r;
                    f.green = g;
                    f.blue = b;
                    // An index of 4 bits gives 16 entries, one of 8 bits 256.
                    f.paletteEntries = 1 << bits;
                    f.bitsPerPixel = 1;
                }
                // Reached by 1-bit palettes and by those without a colour map. Of the latter,
                // indices wider than one bit then get no row kind in chooseRowKind.
                if (f.paletteEntries < 3) {
                    f.modelType = 4;
                    f.bitsPerPixel = 0;
                    // Two colours: the bits are delivered as stored unless entry 0 is
                    // black (rows as stored are what min-is-white rows get).
                    bool inverted = true;
                    f.bitonalColours = tiffBitonalColours(tif, f.bitonalRgb, inverted);
                    // tiffConvertRow complements the bits unless minIsWhite is set, so this pairs
                    // the rows with the order of bitonalRgb.
                    f.minIsWhite = !inverted;
                }
            }
            break;
        case 5:
        case 6:
        case 2:
            // These come out converted to RGB, so three channels count, however many are stored:
            // CMYK of 8 bits gives 24, not 32.
            if (f.photometric != 2 && f.extraSamples.empty())
                bits = 3 * f.bitsPerSample;
            if (f.photometric != 2 && !f.extraSamples.empty())
                bits = 32;  // delivered through libtiff's RGBA readers, alpha included
            if (f.bitsPerSample == 8 && (bits == 24 || bits == 32)) {
                f.modelType = 1;
                f.bitsPerPixel = 3;
            } else if (f.bitsPerSample == 16) {
                f.modelType = f.sampleFormat == 3 ? 8 : 7;
                f.bitsPerPixel = 4;
            } else if (f.bitsPerSample == 32 && f.sampleFormat == 3) {
                f.modelType = 9;
                f.bitsPerPixel = 5;
            } else {
                f.modelType = 0;
                f.bitsPerPixel = bitsClass(static_cast<std::uint64_t>(bits));
            }
            break;
        default: return false;
        }
    }
    // A palette that is just a gray ramp is reported as gray. chooseRowKind treats both models
    // alike, so the rows do not change.
    if (f.modelType == 2 && f.paletteEntries >= 256) {
        bool ramp = true;
        for (int i = 0; i < 256 && ramp; ++i) {
            const unsigned v = f.red[i];
            // Entry i must be gray with the value i, or hold i in its high byte: entry 200 may be
            // 200 or 51400.
            ramp = v == f.green[i] && v == f.blue[i] && (v == unsigned(i) || (v >> 8) == unsigned(i));
        }
        if (ramp)
            f.modelType = 3;
    }
    f.bitsUsed = bits;
    std::uint32_t maxSample = 0;
    if (((f.modelType == 10 && bits == 16) || (f.modelType == 13 && bits == 32 && f.sampleFormat == 1)) &&
        TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &maxSample)) {
        int b = 8;
        // Finds the smallest width from 8 bits up that covers the largest sample: 4095 gives 12,
        // since 1 << 12 is 4096.
        while (b < bits && (std::uint64_t(1) << b) < maxSample)
            ++b;
        f.bitsUsed = std::min(b, bits);
    }
    switch (f.sampleFormat) {
    case 1: f.dataType = f.modelType == 10 ? 1 : 3; break;
    case 2: f.dataType = f.modelType == 10 ? 2 : 4; break;
    case 3: f.dataType = 6; break;
    default: break;
    }
    // libtiff itself names the further samples of a several-band gray directory extra
    // samples of unspecified kind; only an alpha sample makes the row refused.
    const bool alphaBeside = f.alphaSample >= 0 && f.alphaKind != 0;
    // (1-bit rows always go through a scanline of their own.)
    if (f.compression == COMPRESSION_NONE && f.photometric <= 1 && f.colourSamples == 1 && alphaBeside &&
        f.bitsPerSample != 1) {
        // The samples of a pixel, alpha included, must fit the delivered row. Gray and alpha of 8
        // bits in 100 columns need 200 bytes against 100, so the frame is refused.
        std::uint64_t packed = 0;
        if (!checkedRowBytes(std::uint64_t(f.samplesPerPixel) * f.columns, f.bitsPerSample, packed) ||
            packed > classRowBytes(f.columns, f.bitsPerPixel))
            return false;
    }
    f.outputRowBytes = classRowBytes(f.columns, f.bitsPerPixel);
    // Keeps the row size within an int, which bytesPerRow casts it to.
    if (f.outputRowBytes > 0x7FFFFFF0u)
        return false;

    // The tile width tag alone decides between tiles and strips.
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &f.tileWidth)) {
        f.tiled = true;
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &f.tileLength);
        // Zero would break the divisions below; edges are held to 65536 pixels.
        if (f.tileWidth == 0 || f.tileLength == 0 || f.tileWidth > 0x10000 || f.tileLength > 0x10000)
            return false;
        // Rounded up so that a partly filled last tile counts: 1000 columns in tiles of 256 make
        // 4. The sum is 64-bit so it cannot wrap.
        f.tilesAcross = static_cast<std::uint32_t>((std::uint64_t(f.columns) + f.tileWidth - 1) / f.tileWidth);
        f.tilesDown = static_cast<std::uint32_t>((std::uint64_t(f.rows) + f.tileLength - 1) / f.tileLength);
        f.tileBytes = TIFFTileSize64(tif);
        if (f.tileBytes == 0)
            return false;
    } else {
        std::uint32_t rps = 0xFFFFFFFFu;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        // A missing tag means one strip for the whole image. The lower bound of 1 matters because
        // rows are divided by this value to find their strip.
        f.rowsPerStrip = std::clamp<std::uint32_t>(rps, 1, f.rows);
        f.stripBytes = f.outputRowBytes * f.rowsPerStrip;  // both below 2^31 and 2^31
        // JPEG joins the list only for strips above 100 MiB (0x6400000 bytes).
        const bool bigCompression = f.compression < 5 || f.compression == 32773 || f.compression == 32946 ||
                                    f.compression == 8 || (f.compression == 7 && f.stripBytes > 0x6400000);
        f.bigStrips = f.stripBytes > kBigStripBytes && f.photometric <= 6 && bigCompression;
    }
    std::uint16_t orientation = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    f.orientationTag = orientation;
    return chooseRowKind(f);
}

// ---- row conversion

namespace {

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
    // Copied bytewise, as output positions need not be aligned for T.
    std::memcpy(p, &v, sizeof v);
}

// Takes one sample a pixel from interleaved data. Band 1 of 3 samples at 16 bits starts at byte 2
// and moves on by 6.
template <class T>
void copySamples(const unsigned char* in, std::uint32_t count, int stride, int offset, unsigned char* out)
{
    // With a single sample the offset can only be 0, so the row is one plain copy.
    if (stride == 1) {
        std::memcpy(out, in, std::size_t(count) * sizeof(T));
        return;
    }
    const unsigned char* p = in + std::size_t(offset) * sizeof(T);
    const std::size_t step = std::size_t(stride) * sizeof(T);
    for (std::uint32_t k = 0; k < count; ++k, p += step, out += sizeof(T))
        std::memcpy(out, p, sizeof(T));
}

void rgba8(const TiffFrameInfo& f, const unsigned char* in, std::uint32_t count, unsigned char* out)
{
    const int spp = f.samplesPerPixel;
    int alpha = f.alphaSample;
    // Four colour samples without a declared alpha: the fourth is used as alpha.
    if (alpha < 0 && f.colourSamples >= 4)
        alpha = 3;
    if (spp == 3) {
        Imgo::Blit::expandRgbToRgba(in, out, count);
        return;
    }
    // The bytes already lie as R, G, B, A. Associated alpha is left out because its colours still
    // have to be divided.
    if (spp == 4 && alpha == 3 && f.alphaKind != 1) {
        std::memcpy(out, in, std::size_t(count) * 4);
        return;
    }
    for (std::uint32_t k = 0; k < count; ++k, in += spp, out += 4) {
        const unsigned a = alpha >= 0 ? in[alpha] : 255;
        if (f.alphaKind == 1 && alpha >= 0) {
            // Fully transparent pixels become zero, which also avoids dividing by zero below.
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Undoes the multiplication by alpha: 64 at alpha 128 gives 64 * 255 / 128 = 127. The
            // minimum catches a colour above its alpha, such as 200 at 100, which would give 510.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(std::min(255u, in[c] * 255u / a));
        } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        out[3] = static_cast<unsigned char>(a);
    }
}

// The first of stride 1-bit samples of each pixel, packed eight pixels a byte from the high
// bit and XORed with flip; the last byte's unused bits are 0.
void firstBitSamples(const unsigned char* in, std::uint32_t count, int stride, unsigned flip, unsigned char* out)
{
    std::uint64_t bit = 0;
    unsigned value = 0;
    std::uint32_t k = 0;
    // k counts pixels and bit their position in the input, so the samples beside the first are
    // stepped over.
    for (; k < count; ++k, bit += std::uint64_t(stride)) {
        value = (value << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1u);
        if ((k & 7) == 7) {
            *out++ = static_cast<unsigned char>(value ^ flip);
            value = 0;
        }
    }
    if ((k & 7) != 0) {
        // Moves the remaining bits to the top of the byte: with 10 pixels, 2 remain, the shift is
        // 6 and the mask keeps the two high bits.
        const unsigned shift = 8 - (k & 7);
        *out = static_cast<unsigned char>(((value << shift) ^ flip) & (0xFFu << shift));
    }
}

template <class T>
void rgbaWide(const TiffFrameInfo& f, const unsigned char* in, std::uint32_t count, unsigned char* out, T opaque)
{
    const int spp = f.samplesPerPixel;
    int alpha = f.alphaSample;
    if (alpha < 0 && f.colourSamples >= 4)
        alpha = 3;
    const std::size_t step = std::size_t(spp) * sizeof(T);
    for (std::uint32_t k = 0; k < count; ++k, in += step, out += 4 * sizeof(T)) {
        std::memcpy(out, in, 3 * sizeof(T));
        // Alpha comes from its sample if there is one, otherwise from the caller's value for
        // opaque, which depends on the sample type.
        if (alpha >= 0)
            std::memcpy(out + 3 * sizeof(T), in + std::size_t(alpha) * sizeof(T), sizeof(T));
        else
            store<T>(out + 3 * sizeof(T), opaque);
    }
}

}  // namespace

// Converts count pixels of interleaved input; out must hold tiffDeliveredRowBytes for that count.
// Planar data has to be interleaved by the caller first. It keeps no state, so it serves whole
// rows, tile slices and regions alike.
void tiffConvertRow(const TiffFrameInfo& f, const unsigned char* in, std::uint32_t count, unsigned char* out)
{
    const int stride = f.samplesPerPixel;
    switch (f.rowKind) {
    case TiffRowKind::Bits1: {
        const std::size_t bytes = (std::size_t(count) + 7) / 8;
        if (stride > 1) {
            // With extra samples the gray bit is picked out of each pixel, under the same rule of
            // complementing as below.
            firstBitSamples(in, count, stride, f.minIsWhite ? 0 : 0xFF, out);
            break;
        }
        // Rows are delivered as min-is-white, so those stored that way are copied and others
        // complemented, padding bits included.
        if (f.minIsWhite)
            std::memcpy(out, in, bytes);
        else
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = static_cast<unsigned char>(~in[i]);
        break;
    }
    case TiffRowKind::Bits8:
        copySamples<unsigned char>(in, count, stride, f.band, out);
        // Inverted in place after the copy, so it touches the chosen band alone.
        if (f.minIsWhite)
            for (std::uint32_t k = 0; k < count; ++k)
                out[k] = static_cast<unsigned char>(255 - out[k]);
        break;
    case TiffRowKind::Packed8: {
        const int bits = f.bitsPerSample;
        const unsigned mask = (1u << bits) - 1;
        unsigned char table[16];
        for (unsigned i = 0; i <= mask; ++i) {
            // Gray is stretched to the full range, a palette index kept: the 4-bit value 7 becomes
            // 7 * 255 / 15 = 119, or 136 when min is white.
            unsigned v = f.modelType == 2 ? i : i * 255 / mask;
            table[i] = static_cast<unsigned char>(f.minIsWhite ? 255 - v : v);
        }
        const int perByte = 8 / bits;
        for (std::uint32_t k = 0; k < count; ++k) {
            // Pixels start at the high bits: at 2 bits, pixel 1 of a byte is shifted down by 8 - 2
            // * 2 = 4.
            const int shift = 8 - bits * (int(k % perByte) + 1);
            out[k] = table[(in[k / perByte] >> shift) & mask];
        }
        break;
    }
    case TiffRowKind::Packed16: {
        const int bits = f.bitsPerSample;
        std::uint64_t bit = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            unsigned v = 0;
            // Reads bit by bit from the high end, as widths such as 12 cross byte borders. The
            // value is not scaled: 12-bit samples stay within 0 to 4095.
            for (int b = 0; b < bits; ++b, ++bit)
                v = (v << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1u);
            store<std::uint16_t>(out + 2 * std::size_t(k), static_cast<std::uint16_t>(v));
        }
        break;
    }
    case TiffRowKind::Sample16: copySamples<std::uint16_t>(in, count, stride, f.band, out); break;
    case TiffRowKind::Sample32: copySamples<std::uint32_t>(in, count, stride, f.band, out); break;
    case TiffRowKind::Rgba8: rgba8(f, in, count, out); break;
    case TiffRowKind::Rgba16:
        // The fourth channel when no sample supplies it: 0x3C00 is 1.0 as a half float, 65535 the
        // largest integer sample.
        rgbaWide<std::uint16_t>(f, in, count, out, f.modelType == 8 ? std::uint16_t(0x3C00) : std::uint16_t(65535));
        break;
    case TiffRowKind::Rgba32f: rgbaWide<float>(f, in, count, out, 1.0f); break;
    // libtiff has produced the RGBA pixels already.
    case TiffRowKind::RgbaImage: std::memcpy(out, in, std::size_t(count) * 4); break;
    case TiffRowKind::None: break;
    }
}

// ---- row decoder

bool tiffStrileStored(TIFF* tif, std::uint32_t index)
{
    // The index is checked against tiles or strips, whichever the directory has, before its offset
    // is looked up.
    if (index >= (TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif)))
        return false;
    const std::uint64_t offset = TIFFGetStrileOffset(tif, index);
    const std::uint64_t count = TIFFGetStrileByteCount(tif, index);
    const TIFFSizeProc size = TIFFGetSizeProc(tif);
    const toff_t fileSize = size != nullptr ? size(TIFFClientdata(tif)) : 0;
    // Compared by subtraction, since offset + count could overflow; the test before it keeps the
    // difference from going below zero. In a file of 1000 bytes, offset 900 with 200 bytes fails,
    // as only 100 are left.
    return offset != 0 && count != 0 && offset < fileSize && count <= fileSize - offset;
}

TiffRowDecoder::TiffRowDecoder(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap)
    : tif_(tif), info_(info), cap_(cap)
{
}

TiffRowDecoder::~TiffRowDecoder()
{
    // Only when TIFFRGBAImageBegin succeeded; otherwise the structure holds nothing to release.
    if (rgbaBegun_)
        TIFFRGBAImageEnd(&rgba_);
    if (mapped_ != nullptr)
        munmap(const_cast<unsigned char*>(mapped_), mappedBytes_);
}

// Maps the file when its strips hold the scanlines as they are delivered to the row
// kernels: no compression, interleaved samples, no bit reversal or byte swapping.
void TiffRowDecoder::mapFile()
{
    const TiffFrameInfo& f = info_;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_FILLORDER, &fillOrder);
    if (!f.ownFile || f.tiled || f.compression != COMPRESSION_NONE || (f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1) ||
        fillOrder != FILLORDER_MSB2LSB || (f.bitsPerSample > 8 && TIFFIsByteSwapped(tif_)))
        return;
    // Meaningful because ownFile was tested above: a handle over a stream has no file descriptor
    // of its own.
    const int fd = TIFFFileno(tif_);
    struct stat status {};
    // Pipes, devices and empty files are not mapped. As with each early return here, rows then
    // come through libtiff.
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return;
    void* base = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        return;
    // A hint for read-ahead; its result does not matter.
    madvise(base, static_cast<std::size_t>(status.st_size), MADV_SEQUENTIAL);
    // A non-null mapped_ is what makes row() try the mapping first.
    mapped_ = static_cast<const unsigned char*>(base);
    mappedBytes_ = static_cast<std::uint64_t>(status.st_size);
}

// Row r in the mapping, or null when its strip's stored bytes do not hold it whole (the
// row is then read through libtiff, which reports what is wrong).
const unsigned char* TiffRowDecoder::mappedRow(std::uint32_t r) const
{
    const std::uint32_t strip = r / info_.rowsPerStrip;
    if (strip >= TIFFNumberOfStrips(tif_))
        return nullptr;
    const std::uint64_t offset = TIFFGetStrileOffset(tif_, strip);
    const std::uint64_t count = TIFFGetStrileByteCount(tif_, strip);
    // The whole strip must be there, as libtiff reads (and refuses) strips whole.
    const std::uint32_t first = strip * info_.rowsPerStrip;
    // The last strip may be shorter: with 1000 rows in strips of 300, strip 3 must hold 100 rows.
    const std::uint64_t whole = std::uint64_t(std::min(info_.rowsPerStrip, info_.rows - first)) * scanlineBytes_;
    // The subtraction comes after the test of offset, so it cannot wrap.
    if (offset == 0 || whole > count || offset > mappedBytes_ || whole > mappedBytes_ - offset)
        return nullptr;
    // With strips of 300 rows, row 950 lies 50 scanlines into strip 3.
    return mapped_ + offset + std::uint64_t(r - first) * scanlineBytes_;
}

// Has to succeed before rows are asked for. It picks one of four ways to read (RGBA blocks, single
// scanlines, whole strips or rows of tiles) and allocates the buffers for it within cap_.
bool TiffRowDecoder::prepare()
{
    const TiffFrameInfo& f = info_;
    if (f.rowKind == TiffRowKind::None)
        return false;
    try {
        if (f.rowKind == TiffRowKind::RgbaImage) {
            char message[1024] = {};
            // The 1 asks libtiff to stop at the first error instead of going on with damaged data.
            if (!TIFFRGBAImageOK(tif_, message) || !TIFFRGBAImageBegin(&rgba_, tif_, 1, message))
                return false;
            rgbaBegun_ = true;
            // libtiff would otherwise put the bottom row first.
            rgba_.req_orientation = ORIENTATION_TOPLEFT;
            std::uint64_t chunk = f.tiled ? f.tileLength : f.rowsPerStrip;
            const std::uint64_t rowBytes = std::uint64_t(f.columns) * 4;
            // A block is one strip or tile row, held to 64 MiB of pixels but at least one row: at
            // 10000 columns that is 67108864 / 40000 = 1677 rows.
            chunk = std::max<std::uint64_t>(1, std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, (64u << 20) / rowBytes)));
            chunk = std::min<std::uint64_t>(chunk, f.rows);
            if (!Imgo::CheckedSizes::fitsCap(chunk, rowBytes, cap_))
                return false;
            block_.assign(chunk * rowBytes, 0);
            scanlineBytes_ = rowBytes;
            return true;
        }
        const bool planar = f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
        // Planes are interleaved by whole bytes in row(), so samples that are not whole bytes
        // cannot be handled.
        if (planar && f.bitsPerSample % 8 != 0)
            return false;
        // The size of an interleaved row of all samples, for planar files too.
        if (!checkedRowBytes(std::uint64_t(f.columns) * f.samplesPerPixel, f.bitsPerSample, scanlineBytes_))
            return false;
        if (!f.tiled) {
            const std::uint64_t stripSize = TIFFStripSize64(tif_);
            if (stripSize == 0)
                return false;
            if (!planar && (f.bigStrips || stripSize > cap_)) {
                // Strips too big to hold: libtiff decodes them scanline by scanline.
                if (TIFFScanlineSize64(tif_) != scanlineBytes_ || scanlineBytes_ > cap_)
                    return false;
                // TIFFReadScanline writes a line of libtiff's own size into scanline_, which is
                // why the two sizes had to agree above.
                scanlineMode_ = true;
                scanline_.assign(scanlineBytes_, 0);
                mapFile();
                return true;
            }
            // Plane s starts at s * planeBytes_ in block_; interleaved files have plane 0 alone.
            planeBytes_ = stripSize;
            const std::uint64_t planes = planar ? f.samplesPerPixel : 1;
            if (!Imgo::CheckedSizes::fitsCap(planes, stripSize, cap_))
                return false;
            // The strip holds rows of the scanline's size one after the other.
            const std::uint64_t planeScanline = planar ? scanlineBytes_ / f.samplesPerPixel : scanlineBytes_;
            // A strip smaller than its rows would let row() read past it.
            if (planeScanline * f.rowsPerStrip > stripSize)
                return false;
            block_.assign(planes * stripSize, 0);
            if (planar)
                scanline_.assign(scanlineBytes_, 0);
            // block_ is still needed: rows that the mapping cannot serve are loaded into it.
            mapFile();
            return true;
        }
        const std::uint64_t planes = planar ? f.samplesPerPixel : 1;
        tileRowBytes_ = TIFFTileRowSize64(tif_);
        std::uint64_t tileRowBits = 0;
        // A tile row must be whole bytes and agree with libtiff: 256 pixels of 3 samples at 8 bits
        // make 6144 bits, or 768 bytes. Layouts that libtiff packs differently, such as subsampled
        // ones, are refused.
        if (!checkedMul(std::uint64_t(f.tileWidth) * (planar ? 1 : f.samplesPerPixel), f.bitsPerSample, tileRowBits) ||
            tileRowBits % 8 != 0 || tileRowBits / 8 != tileRowBytes_ || tileRowBytes_ * f.tileLength > f.tileBytes)
            return false;
        // True when a tile's row starts and ends on byte borders both stored and delivered. A
        // 1-bit tile 12 pixels wide with 2 samples takes 24 bits stored, but is delivered in 2
        // bytes, 16 bits for 12 pixels, so it has to go through scanline_.
        sliceable_ = !planar && (std::uint64_t(f.tileWidth) * f.samplesPerPixel * f.bitsPerSample) % 8 == 0 &&
                     tiffDeliveredRowBytes(info_, f.tileWidth) * 8 ==
                         std::uint64_t(f.tileWidth) * (f.bitsPerPixel == 0 ? 1 : (8u << (f.bitsPerPixel - 1)));
        std::uint64_t total = 0;
        // One full row of tiles, in all planes, is kept in memory.
        if (!checkedMul(f.tileBytes, std::uint64_t(f.tilesAcross) * planes, total) || total > cap_)
            return false;
        // Here a plane is a whole row of tiles, not a single tile.
        planeBytes_ = f.tileBytes * f.tilesAcross;
        block_.assign(total, 0);
        scanline_.assign(scanlineBytes_ + tileRowBytes_, 0);
        return true;
    } catch (const std::bad_alloc&) {
        // Too little memory counts as a failed prepare, for which newRowIterator returns null.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool TiffRowDecoder::loadStrip(std::uint32_t strip)
{
    const TiffFrameInfo& f = info_;
    const bool planar = f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
    const std::uint32_t first = strip * f.rowsPerStrip;
    // The last strip holds just the rows that are left.
    const std::uint32_t rows = std::min(f.rowsPerStrip, f.rows - first);
    const std::uint64_t planeScanline = planar ? scanlineBytes_ / f.samplesPerPixel : scanlineBytes_;
    const int planes = planar ? f.samplesPerPixel : 1;
    for (int s = 0; s < planes; ++s) {
        // In planar files a strip number depends on the plane as well as on the row.
        const std::uint32_t index = TIFFComputeStrip(tif_, first, static_cast<std::uint16_t>(s));
        if (!tiffStrileStored(tif_, index))
            return false;
        const tmsize_t got =
            TIFFReadEncodedStrip(tif_, index, block_.data() + std::size_t(s) * planeBytes_, static_cast<tmsize_t>(planeBytes_));
        // Fewer bytes than the strip's real rows need is a failure. The last strip may come up
        // short of a full one.
        if (got < 0 || std::uint64_t(got) < planeScanline * rows)
            return false;
    }
    // Written only after all planes have been read, so a half-loaded block is not announced as
    // held.
    blockFirst_ = first;
    blockRows_ = rows;
    return true;
}

bool TiffRowDecoder::loadTileRow(std::uint32_t tileRow)
{
    const TiffFrameInfo& f = info_;
    const bool planar = f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
    const int planes = planar ? f.samplesPerPixel : 1;
    const std::uint32_t y = tileRow * f.tileLength;
    for (int s = 0; s < planes; ++s)
        for (std::uint32_t t = 0; t < f.tilesAcross; ++t) {
            const std::uint32_t index = TIFFComputeTile(tif_, t * f.tileWidth, y, 0, static_cast<std::uint16_t>(s));
            // Tiles lie one after the other within a plane and keep their own layout; row() or
            // convertRow picks the row out of them.
            unsigned char* target = block_.data() + std::size_t(s) * planeBytes_ + std::size_t(t) * f.tileBytes;
            if (!tiffStrileStored(tif_, index) || TIFFReadEncodedTile(tif_, index, target, static_cast<tmsize_t>(f.tileBytes)) < 1)
                return false;
        }
    blockFirst_ = y;
    // Rows of padding below the image are not counted.
    blockRows_ = std::min(f.tileLength, f.rows - y);
    return true;
}

// The block starts at the requested row, not at a strip border, so rows read in order load a new
// block only when the last one is used up.
bool TiffRowDecoder::loadRgbaBlock(std::uint32_t row)
{
    const std::uint64_t rowBytes = std::uint64_t(info_.columns) * 4;
    // prepare sized block_ as a whole number of rows, so this gives its chunk back.
    const std::uint32_t chunk = static_cast<std::uint32_t>(block_.size() / rowBytes);
    const std::uint32_t rows = std::min(chunk, info_.rows - row);
    // Checked before decoding, so that data missing from the file fails the row.
    if (!rgbaRowsStored(row, rows))
        return false;
    rgba_.row_offset = static_cast<int>(row);
    rgba_.col_offset = 0;
    std::memset(block_.data(), 0, block_.size());
    if (!TIFFRGBAImageGet(&rgba_, reinterpret_cast<std::uint32_t*>(block_.data()), info_.columns, rows))
        return false;
    blockFirst_ = row;
    blockRows_ = rows;
    return true;
}

// Every strip or tile (of every plane) holding rows row ... row + rows - 1 is stored.
bool TiffRowDecoder::rgbaRowsStored(std::uint32_t row, std::uint32_t rows) const
{
    const TiffFrameInfo& f = info_;
    const int planes = f.planar == PLANARCONFIG_SEPARATE ? f.samplesPerPixel : 1;
    // The check starts at the border at or before row. With strips of 100 rows, 100 rows from row
    // 250 test the strips at 200 and 300.
    const std::uint32_t step = f.tiled ? f.tileLength : f.rowsPerStrip;
    for (int s = 0; s < planes; ++s)
        for (std::uint32_t y = row - row % step; y < row + rows; y += step) {
            if (!f.tiled) {
                if (!tiffStrileStored(tif_, TIFFComputeStrip(tif_, y, static_cast<std::uint16_t>(s))))
                    return false;
                continue;
            }
            for (std::uint32_t x = 0; x < f.columns; x += f.tileWidth)
                if (!tiffStrileStored(tif_, TIFFComputeTile(tif_, x, y, 0, static_cast<std::uint16_t>(s))))
                    return false;
        }
    return true;
}

// Returns the row as stored, with its samples interleaved, or null on failure. The pointer leads
// into the mapping, block_ or scanline_ and holds until the next call at most, as that may
// overwrite the buffer.
const unsigned char* TiffRowDecoder::row(std::uint32_t r)
{
    const TiffFrameInfo& f = info_;
    if (r >= f.rows)
        return nullptr;
    if (mapped_ != nullptr) {
        // A row that the mapping cannot give falls through to libtiff instead of failing.
        if (const unsigned char* in = mappedRow(r))
            return in;
    }
    if (scanlineMode_) {
        if (!tiffStrileStored(tif_, TIFFComputeStrip(tif_, r, 0)))
            return nullptr;
        // Cheap in rising order; for compressed strips, going back makes libtiff decode the strip
        // again from its start.
        return TIFFReadScanline(tif_, scanline_.data(), r, 0) == 1 ? scanline_.data() : nullptr;
    }
    // Zero blockRows_ means that nothing is held.
    const bool held = blockRows_ != 0 && r >= blockFirst_ && r - blockFirst_ < blockRows_;
    if (f.rowKind == TiffRowKind::RgbaImage) {
        if (!held && !loadRgbaBlock(r))
            return nullptr;
        return block_.data() + std::size_t(r - blockFirst_) * scanlineBytes_;
    }
    const bool planar = f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
    const std::uint32_t inBlock = held ? r - blockFirst_ : 0;
    if (!f.tiled) {
        if (!held) {
            // Cleared first: a load that fails halfway has already overwritten part of block_, and
            // the old range must not be served from it.
            blockRows_ = 0;
            if (!loadStrip(r / f.rowsPerStrip))
                return nullptr;
        }
        const std::uint32_t k = r - blockFirst_;
        if (!planar)
            return block_.data() + std::size_t(k) * scanlineBytes_;
        const std::size_t bytes = f.bitsPerSample / 8;
        const std::size_t planeScanline = scanlineBytes_ / f.samplesPerPixel;
        const int spp = f.samplesPerPixel;
        // Weaves the planes together: sample s of pixel x lands at (x * spp + s) * bytes. For
        // 16-bit RGB, blue of pixel 1 goes to byte (3 + 2) * 2 = 10.
        for (int s = 0; s < spp; ++s) {
            const unsigned char* src = block_.data() + std::size_t(s) * planeBytes_ + k * planeScanline;
            unsigned char* dst = scanline_.data() + std::size_t(s) * bytes;
            for (std::uint32_t x = 0; x < f.columns; ++x, src += bytes, dst += bytes * spp)
                std::memcpy(dst, src, bytes);
        }
        return scanline_.data();
    }
    (void)inBlock;
    if (!held) {
        blockRows_ = 0;
        if (!loadTileRow(r / f.tileLength))
            return nullptr;
    }
    const std::uint32_t k = r - blockFirst_;
    if (!planar) {
        for (std::uint32_t t = 0; t < f.tilesAcross; ++t) {
            const std::uint64_t at = std::uint64_t(t) * tileRowBytes_;
            // Cuts off the padding of the last tile: at 1000 byte-wide columns in tiles of 256,
            // the fourth gives 1000 - 768 = 232 bytes.
            const std::uint64_t n = std::min(tileRowBytes_, scanlineBytes_ - at);
            std::memcpy(scanline_.data() + at, block_.data() + std::size_t(t) * f.tileBytes + k * tileRowBytes_, n);
        }
        return scanline_.data();
    }
    const std::size_t bytes = f.bitsPerSample / 8;
    const int spp = f.samplesPerPixel;
    for (int s = 0; s < spp; ++s)
        for (std::uint32_t x = 0; x < f.columns; ++x) {
            // The pixel's tile, then its place in that tile, as the tiles of a plane are not
            // joined into rows.
            const std::uint32_t t = x / f.tileWidth;
            const unsigned char* src = block_.data() + std::size_t(s) * planeBytes_ + std::size_t(t) * f.tileBytes +
                                       k * tileRowBytes_ + std::size_t(x % f.tileWidth) * bytes;
            std::memcpy(scanline_.data() + (std::size_t(x) * spp + s) * bytes, src, bytes);
        }
    return scanline_.data();
}

// Delivers one row of outputRowBytes into out. Tiles with byte-aligned rows are converted one by
// one from block_; the rest takes the way through row(), which gathers a scanline first.
bool TiffRowDecoder::convertRow(std::uint32_t r, unsigned char* out)
{
    const TiffFrameInfo& f = info_;
    const bool sliceable = f.tiled && f.rowKind != TiffRowKind::RgbaImage && sliceable_;
    if (!sliceable) {
        const unsigned char* scanline = row(r);
        if (scanline == nullptr)
            return false;
        tiffConvertRow(f, scanline, f.columns, out);
        return true;
    }
    if (r >= f.rows)
        return false;
    const bool held = blockRows_ != 0 && r >= blockFirst_ && r - blockFirst_ < blockRows_;
    if (!held) {
        // As in row(): a failed load must not leave the old range marked as held.
        blockRows_ = 0;
        if (!loadTileRow(r / f.tileLength))
            return false;
    }
    const std::uint32_t k = r - blockFirst_;
    // Each tile's slice of the row converted straight into its place in the output.
    const std::uint64_t outSlice = tiffDeliveredRowBytes(f, f.tileWidth);
    const bool ahead = k + 1 < blockRows_;
    for (std::uint32_t t = 0; t < f.tilesAcross; ++t) {
        // The last tile converts only its columns inside the image, so nothing is written past the
        // end of the row.
        const std::uint32_t pixels = std::min(f.tileWidth, f.columns - t * f.tileWidth);
        const unsigned char* slice = block_.data() + std::size_t(t) * f.tileBytes + k * tileRowBytes_;
        // The next row's slice of each tile follows this one: ask for it now, as the
        // tiles' short runs are too far apart for the hardware to see them.
        if (ahead)
            for (std::uint64_t at = 0; at < tileRowBytes_; at += 64)
                __builtin_prefetch(slice + tileRowBytes_ + at);
        // outSlice is the delivered size of a full tile row, so tile t lands exactly where its
        // first pixel belongs.
        tiffConvertRow(f, slice, pixels, out + std::size_t(t) * outSlice);
    }
    return true;
}

// Converts count pixels from column first. Partial rows work for strips alone; in tiled frames
// just the full width is accepted.
bool TiffRowDecoder::convertRegion(std::uint32_t r, std::uint32_t first, std::uint32_t count, unsigned char* out)
{
    const TiffFrameInfo& f = info_;
    // first is tested before the subtraction, so columns - first cannot wrap and first + count is
    // never formed.
    if (first >= f.columns || count == 0 || count > f.columns - first)
        return false;
    if (first == 0 && count == f.columns)
        return convertRow(r, out);
    if (f.tiled)
        return false;
    const unsigned char* line = row(r);
    if (line == nullptr)
        return false;
    if (f.rowKind == TiffRowKind::Bits1) {
        // The region may start inside a byte, so output bytes are put together from two
        // neighbours. From column 11, from is 1 and shift 3: the first byte is line[1] << 3 joined
        // with line[2] >> 5.
        const std::size_t from = first / 8;
        const unsigned shift = first % 8;
        const std::size_t bytes = (std::size_t(count) + 7) / 8;
        const unsigned char flip = f.minIsWhite ? 0 : 0xFF;
        for (std::size_t i = 0; i < bytes; ++i) {
            unsigned v = unsigned(line[from + i]) << shift;
            // The next byte is read only while it still belongs to the row.
            if (shift != 0 && from + i + 1 < scanlineBytes_)
                v |= line[from + i + 1] >> (8 - shift);
            out[i] = static_cast<unsigned char>(v ^ flip);
        }
        // Clears the bits past the region, which would otherwise show neighbouring pixels or the
        // flip: for 10 pixels the last byte keeps its two high bits.
        if (count % 8 != 0)
            out[bytes - 1] &= static_cast<unsigned char>(0xFF << (8 - count % 8));
        return true;
    }
    // Other packed samples cannot be entered at any given column by a byte offset.
    if (f.bitsPerSample % 8 != 0)
        return false;
    // Column 100 of 8-bit RGB starts at byte 300.
    const std::uint64_t offset = std::uint64_t(first) * f.samplesPerPixel * (f.bitsPerSample / 8);
    tiffConvertRow(f, line + offset, count, out);
    return true;
}

// Reads one tile into a buffer of full tile size, independently of the row decoder. It takes no
// lock, so the caller makes sure that no one else uses the handle meanwhile.
bool tiffReadTile(TIFF* tif, const TiffFrameInfo& f, std::uint32_t tileRow, std::uint32_t tileColumn,
                  unsigned char* buffer, std::uint64_t cap)
{
    if (buffer == nullptr || !f.tiled)
        return false;
    const std::uint64_t outRow = tiffDeliveredRowBytes(f, f.tileWidth);
    const std::uint64_t outBytes = outRow * f.tileLength;
    // Zeroed before any check that can fail, so an index out of range or a missing tile leaves a
    // blank tile.
    std::memset(buffer, 0, outBytes);
    if (tileRow >= f.tilesDown || tileColumn >= f.tilesAcross || f.rowKind == TiffRowKind::None)
        return false;
    const std::uint32_t x = tileColumn * f.tileWidth;
    const std::uint32_t y = tileRow * f.tileLength;
    try {
        if (f.rowKind == TiffRowKind::RgbaImage) {
            TIFFRGBAImage image{};
            char message[1024] = {};
            if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message))
                return false;
            image.req_orientation = ORIENTATION_TOPLEFT;
            image.row_offset = static_cast<int>(y);
            image.col_offset = static_cast<int>(x);
            // Tiles at the right and bottom edge are asked for only as far as the image goes.
            const std::uint32_t w = std::min(f.tileWidth, f.columns - x);
            const std::uint32_t h = std::min(f.tileLength, f.rows - y);
            std::vector<std::uint32_t> raster(std::size_t(w) * h, 0);
            bool stored = true;
            const int planes = f.planar == PLANARCONFIG_SEPARATE ? f.samplesPerPixel : 1;
            for (int s = 0; s < planes; ++s)
                stored = stored && tiffStrileStored(tif, TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(s)));
            const int ok = stored && TIFFRGBAImageGet(&image, raster.data(), w, h);
            // Comes before the test of ok, so the image is released whether or not the decoding
            // worked.
            TIFFRGBAImageEnd(&image);
            if (!ok) {
                std::memset(buffer, 0, outBytes);
                return false;
            }
            // Raster rows are w pixels wide and buffer rows a full tile, so they are copied one by
            // one; the part beyond the image stays zero.
            for (std::uint32_t r = 0; r < h; ++r)
                std::memcpy(buffer + r * outRow, raster.data() + std::size_t(r) * w, std::size_t(w) * 4);
            return true;
        }
        const bool planar = f.planar == PLANARCONFIG_SEPARATE && f.samplesPerPixel > 1;
        const int planes = planar ? f.samplesPerPixel : 1;
        if (planar && f.bitsPerSample % 8 != 0)
            return false;
        const std::uint64_t tileRowBytes = TIFFTileRowSize64(tif);
        // All planes of the tile together must fit the cap, and the tile must hold the rows that
        // the loop below reads.
        if (!Imgo::CheckedSizes::fitsCap(f.tileBytes, planes, cap) || tileRowBytes * f.tileLength > f.tileBytes)
            return false;
        std::uint64_t scanlineBytes = 0;
        // Interleaved rows go straight to the kernel, so their size must be the one libtiff uses.
        if (!checkedRowBytes(std::uint64_t(f.tileWidth) * f.samplesPerPixel, f.bitsPerSample, scanlineBytes) ||
            (!planar && scanlineBytes != tileRowBytes))
            return false;
        std::vector<unsigned char> tiles(f.tileBytes * planes, 0);
        for (int s = 0; s < planes; ++s) {
            const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(s));
            // Presence in the file is tested first, and a missing plane fails the whole tile.
            if (!tiffStrileStored(tif, index) || TIFFReadEncodedTile(tif, index, tiles.data() + std::size_t(s) * f.tileBytes,
                                    static_cast<tmsize_t>(f.tileBytes)) < 1)
                return false;
        }
        // Needed for planar tiles alone; interleaved ones are converted from tiles directly.
        std::vector<unsigned char> scanline(planar ? scanlineBytes : 0);
        const std::size_t bytes = f.bitsPerSample / 8;
        // Full tile size, so padding stored beyond the image edge is converted as well, unlike in
        // the RGBA branch above.
        for (std::uint32_t r = 0; r < f.tileLength; ++r) {
            const unsigned char* source = tiles.data() + std::size_t(r) * tileRowBytes;
            if (planar) {
                for (int s = 0; s < planes; ++s) {
                    const unsigned char* src = tiles.data() + std::size_t(s) * f.tileBytes + r * tileRowBytes;
                    for (std::uint32_t c = 0; c < f.tileWidth; ++c)
                        std::memcpy(scanline.data() + (std::size_t(c) * planes + s) * bytes, src + c * bytes, bytes);
                }
                source = scanline.data();
            }
            tiffConvertRow(f, source, f.tileWidth, buffer + r * outRow);
        }
        return true;
    } catch (const std::bad_alloc&) {
        std::memset(buffer, 0, outBytes);
        return false;
    }
}

// Returns the number at the end of the name, or 0 if the name has another form; five zeros
// therefore count as no match too.
int tiffPrivateTagNumber(const char* name, std::size_t length)
{
    static const char prefix[] = "$TIFF_Private_Tag#";
    const std::size_t prefixLength = sizeof prefix - 1;
    // Exactly five digits must follow the prefix, so tag 700 is written 00700. The length is
    // compared first, which keeps strncmp and the loop within the name.
    if (name == nullptr || length != prefixLength + 5 || std::strncmp(name, prefix, prefixLength) != 0)
        return 0;
    int value = 0;
    for (std::size_t i = prefixLength; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        // Five digits reach 99999 at most, so the int cannot overflow.
        value = value * 10 + (name[i] - '0');
    }
    return value;
}
