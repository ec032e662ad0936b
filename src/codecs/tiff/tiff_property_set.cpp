// The builder of a TIFF directory's property set.
#include "codecs/tiff/tiff_property_set.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_oxt_correlation.h"
#include "codecs/tiff/tiff_properties.h"
#include "codec/correlation.h"
#include "codec/image_format_codec.h"
#include "image/data_model.h"

using Imgo::FormatCodecPropertyInterface;

// Copies a tag that libtiff has no definition for into a new TiffPrivateTag. Returns null when the
// tag is absent, is defined in libtiff, has a type outside 1 to 12 or cannot be stored. The caller
// owns the result; appendNoData puts it straight into a unique_ptr.
Imgo::FormatCodecPropertyInterface* tiffReadPrivateTag(TIFF* tif, int tag)
{
    if (tif == nullptr || tag <= 0 || tag > 0xFFFF)
        return nullptr;
    const TIFFField* field = TIFFFindField(tif, static_cast<std::uint32_t>(tag), TIFF_ANY);
    // libtiff makes an anonymous field when it meets an unknown tag in a directory. Defined tags
    // are turned away, since their TIFFGetField arguments differ from tag to tag.
    if (field == nullptr || !TIFFFieldIsAnonymous(field))
        return nullptr;
    const int type = TIFFFieldDataType(field);
    // TiffDataType ends at 12, so the later types, such as the 64-bit integers of BigTIFF, have no
    // enumerator to be cast to.
    if (type < 1 || type > 12)
        return nullptr;
    std::uint32_t count = 0;
    void* data = nullptr;
    // The read count tells which variable TIFFGetField writes the item count to: 32 bits for
    // TIFF_VARIABLE2, 16 bits for TIFF_VARIABLE. The call is variadic, so the compiler cannot
    // catch a pointer of the wrong width, and libtiff would write past it or fill half of it.
    const int readCount = TIFFFieldReadCount(field);
    if (readCount == TIFF_VARIABLE2) {
        if (!TIFFGetField(tif, static_cast<std::uint32_t>(tag), &count, &data))
            return nullptr;
    } else if (readCount == TIFF_VARIABLE) {
        std::uint16_t shortCount = 0;
        if (!TIFFGetField(tif, static_cast<std::uint32_t>(tag), &shortCount, &data))
            return nullptr;
        count = shortCount;
    } else {
        // A fixed count is handed over without a count argument, which neither call above matches.
        return nullptr;
    }
    // A null pointer is acceptable only together with a count of zero, an empty value.
    if (data == nullptr && count != 0)
        return nullptr;
    auto property = std::make_unique<TiffPrivateTag>(static_cast<unsigned short>(tag),
                                                     static_cast<TiffPrivateTag::TiffDataType>(type));
    // The data belongs to libtiff, so the property takes its own copy before the directory can
    // change.
    if (!property->setValue(static_cast<const unsigned char*>(data), count))
        return nullptr;
    return property.release();
}

namespace {

// Translates a Compression tag into the property's own numbering.
TiffCompressionType::Compression compressionOf(std::uint16_t tag)
{
    using C = TiffCompressionType;
    switch (tag) {
    case COMPRESSION_CCITTRLE: return C::CcittRle;
    case COMPRESSION_CCITTRLEW: return C::CcittRleWord;
    case COMPRESSION_CCITTFAX3: return C::CcittGroup3;
    case COMPRESSION_CCITTFAX4: return C::CcittGroup4;
    case COMPRESSION_LZW: return C::Lzw;
    case COMPRESSION_PACKBITS: return C::PackBits;
    case COMPRESSION_JPEG: return C::Jpeg;
    // Deflate has two tag values in circulation, and both mean the same scheme to the caller.
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return C::Deflate;
    // None therefore also covers schemes without an enumerator, such as old-style JPEG; it does
    // not prove that the data is uncompressed.
    default: return C::None;
    }
}

// Adds the strip or tile layout. For a reader it reports what the directory says; for a writer it
// proposes a layout from the pixel size, image size and compression, and withdraws layouts that do
// not fit. The compression argument is a TiffCompressionType value, not the file's tag.
void appendDataOrganization(TiffFormatCodecPropertySetIterator& set, TIFF* tif, bool writerDefaults, int bits,
                            std::uint32_t rows, std::uint32_t columns, std::uint16_t bitsPerSample,
                            std::uint16_t samples, bool bitonal, std::uint16_t compression)
{
    std::uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
    const bool tiled = TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 0;
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const bool hasStrips = TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 0;
    // 64 bits wide, because a 32-bit column count times the pixel bits can exceed 32 bits.
    const std::uint64_t rowBits = std::uint64_t(bits) * columns;
    int organisation = TiffDataOrganization::OneStrip;
    // Tiles win over strips, and a strip height that reaches the image height counts as one strip.
    // A writer gets tiles from 256 rows and 256 whole bytes per row: 1024 x 1024 at 8 bits has
    // 8192 bits per row and qualifies, a width of 255 has 2040 and stays at one strip.
    if (tiled)
        organisation = TiffDataOrganization::Tiles;
    else if (hasStrips && rowsPerStrip != 0 && rowsPerStrip < rows)
        organisation = TiffDataOrganization::Strips;
    else if (writerDefaults && rows >= 256 && (rowBits / 8) * 8 >= 2048)
        organisation = TiffDataOrganization::Tiles;
    TiffDataOrganization property(organisation, 16);
    if (!writerDefaults) {
        // Sizes are capped at 2^30 before the cast, since a larger 32-bit value could turn
        // negative as an int.
        if (organisation == TiffDataOrganization::Tiles)
            property.setTileDimensions(static_cast<int>(std::min<std::uint32_t>(tileWidth, 1u << 30)),
                                       static_cast<int>(std::min<std::uint32_t>(tileLength, 1u << 30)));
        else if (organisation == TiffDataOrganization::Strips)
            property.setRowsPerStrip(static_cast<int>(std::min<std::uint32_t>(rowsPerStrip, 1u << 30)));
        // A reader's set ends here: the limits and fallback sizes below concern writing only.
        set.add(property);
        return;
    }
    // Rounded up to whole bytes, as TIFF rows are: 10 pixels of 1 bit take 2 bytes.
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    const std::uint64_t imageBytes = rowBytes * rows;
    // The numbers are CcittGroup3, CcittGroup4 and Lzw. Bitonal images with these schemes skip the
    // size test below and keep the layout chosen so far.
    const bool faxBitonal = bitonal && (compression == 3 || compression == 4 || compression == 5);
    // One strip needs libtiff to hold the whole image at once; where it cannot, strips.
    const auto unbuffered = [&] {
        // Asks libtiff to allocate a write buffer of the image's size; 0 means that it failed. On
        // success the buffer stays attached to the handle, so this test has a side effect.
        return imageBytes > 0 && TIFFWriteBufferSetup(tif, nullptr, static_cast<tmsize_t>(imageBytes)) == 0;
    };
    // The limit is 10 MiB, and above it the allocation is not even tried. A 4000 x 3000 image at
    // 24 bits has 12000 bytes per row and 36000000 in all, so it gets strips and loses the
    // one-strip choice.
    if (!faxBitonal && (imageBytes > 0xA00000 || unbuffered())) {
        organisation = TiffDataOrganization::Strips;
        property.allowOrganization(TiffDataOrganization::OneStrip, false);
    }
    int stripRows = 1;
    if (rowBits > 8 && rowBytes != 0) {
        // Aims at about 8 KiB per strip, or 100 KiB once a row alone exceeds 8 KiB. Rows of 3000
        // bytes give 8192 / 3000 = 2 rows, rows of 30000 bytes give 102400 / 30000 = 3.
        stripRows = static_cast<int>(rowBytes > 8192 ? 102400 / rowBytes : 8192 / rowBytes);
        // Rows above 102400 bytes give 0, which must be caught before the division. Images that
        // would fill fewer than three strips fall back to one row each: 200 rows at 81 per strip
        // is 2, so 1 is used.
        if (stripRows == 0 || rows / static_cast<std::uint32_t>(stripRows) < 3)
            stripRows = 1;
    }
    // These pixel layouts lose tiles altogether, and a tiled choice made above turns into strips.
    // The later fallback edge is 0 for 16 bits.
    if (bits == 16 || (bits == 32 && samples == 1) || (bitsPerSample >= 2 && bitsPerSample <= 7)) {
        property.allowOrganization(TiffDataOrganization::Tiles, false);
        if (organisation == TiffDataOrganization::Tiles)
            organisation = TiffDataOrganization::Strips;
    } else if (compression == 7) {
        // JPEG, reached only when the pixel layout test above did not match. Below 256 rows it
        // gives up strips as well.
        if (rows < 256)
            property.allowOrganization(TiffDataOrganization::Strips, false);
        organisation = TiffDataOrganization::OneStrip;
        // JPEG codes blocks of 8 x 8 samples, so a computed height of 2 rows is raised to 8.
        stripRows = std::max(stripRows, 8);
    }
    // Comes after the allowOrganization calls, so that the choice is made against the final set of
    // permitted layouts.
    property.setOrganization(organisation);
    // The edge shrinks as pixels grow, which holds a tile between 32 and 64 KiB: 512 x 512 at 1
    // bit is 32768 bytes, 128 x 128 at 32 bits is 65536. Other depths give 0, which sets no tile
    // size.
    const int edge = bits == 1 ? 512 : (bits == 4 || bits == 8) ? 256 : (bits == 24 || bits == 32) ? 128 : 0;
    setTiffOrganizationDefaults(property, stripRows, edge);
    set.add(property);
}

// Adds the descriptive texts in table order. A reader's set leaves out a missing text, so absence
// shows; a writer's set gets a property without text for it, to be filled in.
void appendTexts(TiffFormatCodecPropertySetIterator& set, TIFF* tif, bool writerDefaults)
{
    static constexpr struct {
        TiffFormatCodec::TiffId id;
        std::uint32_t tag;
    } texts[] = {
        {TiffFormatCodec::Artist, TIFFTAG_ARTIST},
        {TiffFormatCodec::Copyright, TIFFTAG_COPYRIGHT},
        {TiffFormatCodec::HostComputer, TIFFTAG_HOSTCOMPUTER},
        {TiffFormatCodec::ImageDescription, TIFFTAG_IMAGEDESCRIPTION},
        {TiffFormatCodec::Make, TIFFTAG_MAKE},
        {TiffFormatCodec::Model, TIFFTAG_MODEL},
        {TiffFormatCodec::Software, TIFFTAG_SOFTWARE},
        {TiffFormatCodec::DateTime, TIFFTAG_DATETIME},
    };
    for (const auto& text : texts) {
        const char* value = nullptr;
        if (TIFFGetField(tif, text.tag, &value) && value != nullptr) {
            const Imgo::AsciiStringBuffer buffer(value);
            set.add(TiffText(text.id, &buffer));
        } else if (writerDefaults) {
            set.add(TiffText(text.id, nullptr));
        }
    }
}

// Reads exactly size bytes at a file offset through libtiff's own I/O callbacks, so it works for
// files, memory and custom streams alike. It moves the position that libtiff shares, and a failed
// call may leave part of buffer filled.
bool readAt(TIFF* tif, std::uint64_t offset, void* buffer, std::size_t size)
{
    TIFFSeekProc seek = TIFFGetSeekProc(tif);
    TIFFReadWriteProc read = TIFFGetReadProc(tif);
    // Bounds both values before they are cast to signed types, where a huge offset would become
    // negative.
    if (seek == nullptr || read == nullptr || offset > std::uint64_t(INT64_MAX) || size > std::size_t(INT32_MAX))
        return false;
    thandle_t client = TIFFClientdata(tif);
    if (seek(client, static_cast<toff_t>(offset), SEEK_SET) != static_cast<toff_t>(offset))
        return false;
    // A short read counts as failure, so a truncated file cannot pass off stale buffer contents as
    // data.
    return read(client, buffer, static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
}

// libtiff 4.5 drops GrayResponseUnit and GrayResponseCurve while reading, so their SHORT
// values come from the current directory itself: at most `limit` of them, never more than
// the entry's own count.
bool readDirectoryShorts(TIFF* tif, std::uint16_t tag, std::uint32_t limit, std::vector<std::uint16_t>& values)
{
    // Cleared first, and again after a failed read below, so a false result leaves values empty.
    values.clear();
    // In a writable handle the current directory may exist only in memory, with no entries on disk
    // to read.
    if (TIFFGetMode(tif) != O_RDONLY || limit == 0)
        return false;
    // Two independent traits steer the parsing: BigTIFF widens counts, offsets and entries, and a
    // foreign byte order means each multi-byte number must be swapped after it is copied out.
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const bool swapped = TIFFIsByteSwapped(tif) != 0;
    const std::uint64_t directory = TIFFCurrentDirOffset(tif);
    if (directory == 0)
        return false;
    std::uint64_t entries = 0;
    if (big) {
        if (!readAt(tif, directory, &entries, 8))
            return false;
        if (swapped)
            TIFFSwabLong8(&entries);
    } else {
        std::uint16_t count = 0;
        if (!readAt(tif, directory, &count, 2))
            return false;
        if (swapped)
            TIFFSwabShort(&count);
        entries = count;
    }
    // A classic entry is 2 bytes of tag, 2 of type, 4 of count and 4 of value or offset, 12 in
    // all; in BigTIFF the last two take 8 each, which makes 20.
    const std::size_t entrySize = big ? 20 : 12;
    const std::size_t inlineBytes = big ? 8 : 4;
    // libtiff read this directory already; a count past its own limit is not one it took.
    if (entries == 0 || entries > 65535)
        return false;
    // With the limit above, the table stays at or below 65535 * 20 = 1310700 bytes.
    std::vector<unsigned char> table(static_cast<std::size_t>(entries) * entrySize);
    // The entries begin after the entry count, which is 8 bytes long in BigTIFF and 2 in classic
    // files.
    if (!readAt(tif, directory + (big ? 8 : 2), table.data(), table.size()))
        return false;
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table.data() + i * entrySize;
        std::uint16_t entryTag = 0, type = 0;
        // Copied with memcpy because an entry can start at an address that is not aligned for its
        // numbers.
        std::memcpy(&entryTag, entry, 2);
        std::memcpy(&type, entry + 2, 2);
        if (swapped) {
            TIFFSwabShort(&entryTag);
            TIFFSwabShort(&type);
        }
        if (entryTag != tag)
            continue;
        // The first entry with the tag decides: another type ends the search instead of being
        // converted.
        if (type != TIFF_SHORT)
            return false;
        std::uint64_t count = 0;
        if (big) {
            std::memcpy(&count, entry + 4, 8);
            if (swapped)
                TIFFSwabLong8(&count);
        } else {
            std::uint32_t count32 = 0;
            std::memcpy(&count32, entry + 4, 4);
            if (swapped)
                TIFFSwabLong(&count32);
            count = count32;
        }
        if (count == 0)
            return false;
        // The smaller of the two: a curve of 300 values at 8 bits per sample gives 256, one of 100
        // gives 100.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit));
        values.resize(take);
        // The value field follows tag, type and count: byte 8 of a classic entry, byte 12 of a
        // BigTIFF one.
        const unsigned char* field = entry + 4 + (big ? 8 : 4);
        if (count * 2 <= inlineBytes) {
            std::memcpy(values.data(), field, take * 2);
        } else {
            // The field now holds a file offset, and unlike the values themselves it must be
            // swapped before use.
            std::uint64_t offset = 0;
            if (big) {
                std::memcpy(&offset, field, 8);
                if (swapped)
                    TIFFSwabLong8(&offset);
            } else {
                std::uint32_t offset32 = 0;
                std::memcpy(&offset32, field, 4);
                if (swapped)
                    TIFFSwabLong(&offset32);
                offset = offset32;
            }
            if (!readAt(tif, offset, values.data(), take * 2)) {
                values.clear();
                return false;
            }
        }
        // Swapped here once for both sources, since up to this point the values are raw file
        // bytes.
        if (swapped)
            TIFFSwabArrayOfShort(values.data(), static_cast<tmsize_t>(take));
        return true;
    }
    return false;
}

// Turns a GrayResponseUnit code into the divisor for the levels: code 3, thousandths, gives 1000.
// An unknown code gives 0, which TiffGrayResponseCurve::write does not accept.
int grayDivisor(std::uint16_t unit)
{
    switch (unit) {
    case 1: return 10;
    case 2: return 100;
    case 3: return 1000;
    case 4: return 10000;
    case 5: return 100000;
    default: return 0;
    }
}

// Reads a number kept as ASCII text in tag 42113 and adds it in the type of the image's samples.
// Nothing is added for unsigned samples, for signed ones of other depths than 16 or 32 bits, or
// when the directory has no SampleFormat.
void appendNoData(TiffFormatCodecPropertySetIterator& set, TIFF* tif, std::uint16_t sampleFormat,
                  bool hasSampleFormat, std::uint16_t bitsPerSample)
{
    std::unique_ptr<FormatCodecPropertyInterface> tag(tiffReadPrivateTag(tif, 42113));
    const auto* text = dynamic_cast<const TiffPrivateTag*>(tag.get());
    if (text == nullptr || text->dataType() != TiffPrivateTag::Ascii || text->numItems() == 0)
        return;
    // Sized to the full item count because getValue refuses a buffer that cannot hold the whole
    // value. The string keeps a NUL behind its last character, so atof stops even when the file
    // stored no terminator.
    std::string value(text->numItems(), '\0');
    if (!text->getValue(value.data(), text->numItems()))
        return;
    value.resize(::strnlen(value.c_str(), value.size()));
    // Text that does not begin with a number yields 0, without any sign of an error.
    const double number = std::atof(value.c_str());
    TiffVoidDataProperty property;
    bool set_ = false;
    // The text -9999 in a 16-bit signed image becomes the Short -9999. The integer branches drop a
    // fraction on the way, so -3.7 becomes -3.
    if (hasSampleFormat && sampleFormat == SAMPLEFORMAT_INT && bitsPerSample == 16) {
        set_ = property.setDataType(TiffVoidDataProperty::Short) &&
               property.setValue(static_cast<short>(static_cast<std::int16_t>(static_cast<long long>(number))));
    } else if (hasSampleFormat && sampleFormat == SAMPLEFORMAT_INT && bitsPerSample == 32) {
        set_ = property.setDataType(TiffVoidDataProperty::Int) &&
               property.setValue(static_cast<int>(static_cast<std::int32_t>(static_cast<long long>(number))));
    } else if (hasSampleFormat && sampleFormat == SAMPLEFORMAT_IEEEFP) {
        set_ = property.setDataType(TiffVoidDataProperty::Float) && property.setValue(static_cast<float>(number));
    }
    // Reached with true only when both the type and the value were accepted, so a half-set
    // property is not added.
    if (set_)
        set.add(property);
}

}  // namespace

// Builds the set for the handle's current directory. With writerDefaults it describes what a new
// image would get, and absent tags turn into default or empty properties; otherwise it reports
// what the directory holds. The caller owns the result.
TiffFormatCodecPropertySetIterator* newTiffPropertySet(TIFF* tif, bool lzwAllowed, bool writerDefaults)
{
    auto set = std::make_unique<TiffFormatCodecPropertySetIterator>();
    std::uint32_t rows = 0, columns = 0;
    std::uint16_t samples = 1, bitsPerSample = 1, photometric = 0;
    // The defaulted getters fill in the standard's value for a tag that is missing; the initial
    // values above remain where there is none, as for the image size.
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &columns);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = 0;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Colour bits per pixel without extra samples: RGB with alpha at 8 bits is 8 * (4 - 1) = 24.
    // For the two grey interpretations it stays at the bits of one sample. Clamped at 0 in case
    // the directory claims more extra samples than samples.
    int bits = bitsPerSample;
    if (photometric > 1)
        bits = bitsPerSample * std::max(0, int(samples) - int(extraCount));

    // Density.
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
    // Any unit other than none or centimetre is treated as inch, the standard's default.
    const auto units = resolutionUnit == RESUNIT_NONE         ? TiffDensity::NoUnits
                       : resolutionUnit == RESUNIT_CENTIMETER ? TiffDensity::PerCentimeter
                                                              : TiffDensity::PerInch;
    {
        TiffDensity density(1.0, 1.0, units);
        density.setUnits(units);
        float x = 0, y = 0;
        if (writerDefaults) {
            density.setValues(1.0, 1.0);
            set->add(density);
        } else if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
                   x > 0 && y > 0) {
            // libtiff keeps one flag for both resolutions: a missing one reads as 0.
            density.setValues(x, y);
            set->add(density);
        }
    }

    // Transparency.
    if (bits >= 24) {
        bool transparent = writerDefaults;
        if (!writerDefaults) {
            // With 24 colour bits and one extra sample, the sample counts only if it is
            // unassociated alpha; a premultiplied one adds no property. An RGB file with four
            // 8-bit samples but no ExtraSamples tag has 32 bits and passes the other test.
            if (bits == 24 && extraCount == 1 && extra != nullptr)
                transparent = extra[0] == EXTRASAMPLE_UNASSALPHA;
            else
                transparent = samples == 4 && photometric == PHOTOMETRIC_RGB;
        }
        if (transparent)
            set->add(TiffTransparency());
    }

    // Photometric interpretation, or the two colours of a bitonal palette.
    bool bitonal = false, gray = false;
    // A missing tag was set to 0 above and so reads as MinIsWhite. The two flags set here decide
    // later about the fill order and the grey response curve.
    if (photometric <= 1) {
        set->add(TiffPhotometricInterpretation(photometric == 0 ? TiffPhotometricInterpretation::MinIsWhite
                                                                : TiffPhotometricInterpretation::MinIsBlack));
        bitonal = bitsPerSample == 1;
        gray = !bitonal;
    } else if (photometric == PHOTOMETRIC_PALETTE && bitsPerSample == 1) {
        // The colour of a clear bit, then that of a set bit, as the frame delivers them.
        unsigned char rgb[6] = {};
        bool inverted = true;
        // rgb holds the clear bit's colour in bytes 0 to 2, the background, and the set bit's in 3
        // to 5, the foreground. On failure neither colour is added.
        if (tiffBitonalColours(tif, rgb, inverted)) {
            const Imgo::FormatCodecColorProperty::ColorType types[2] = {Imgo::FormatCodecColorProperty::Background,
                                                                        Imgo::FormatCodecColorProperty::Foreground};
            for (int i = 0; i < 2; ++i) {
                Imgo::ImagePixel pixel(static_cast<Imgo::ImagePixel::PixelType>(9));
                pixel.setToZero();
                pixel.value[0] = rgb[3 * i];
                pixel.value[1] = rgb[3 * i + 1];
                pixel.value[2] = rgb[3 * i + 2];
                pixel.value[3] = 255;
                Imgo::FormatCodecColorProperty colour(types[i]);
                colour.setColor(pixel, types[i]);
                set->add(colour);
            }
        }
    }

    // Compression.
    std::uint16_t compressionTag = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compressionTag);
    const auto compression = compressionOf(compressionTag);
    // Placed ahead of the data organization, which needs the same translated scheme for its rules.
    set->add(TiffCompression(bits, photometric, samples, compression, writerDefaults, lzwAllowed));

    appendDataOrganization(*set, tif, writerDefaults, bits, rows, columns, bitsPerSample, samples, bitonal,
                           static_cast<std::uint16_t>(compression));

    // Bit order matters where several pixels share a byte. A bitonal palette image does not set
    // the flag and gets no such property.
    if (bitonal)
        set->add(TiffFillOrder(TIFFIsMSB2LSB(tif) ? TiffFillOrder::MsbFirst : TiffFillOrder::LsbFirst));

    appendTexts(*set, tif, writerDefaults);

    // Gray response: the tag's own count of values, at most 2^BitsPerSample of them.
    if (gray) {
        TiffGrayResponseCurve property;
        // 8 bits allow 256 levels. From 16 bits on the number is fixed at 65536, which also avoids
        // shifting a 32-bit value by 32.
        const std::uint32_t levels = bitsPerSample < 16 ? (1u << bitsPerSample) : 65536u;
        std::vector<std::uint16_t> curve, unit;
        if (readDirectoryShorts(tif, TIFFTAG_GRAYRESPONSECURVE, levels, curve)) {
            // GrayResponseUnit defaults to hundredths.
            const std::uint16_t divisorUnit =
                readDirectoryShorts(tif, TIFFTAG_GRAYRESPONSEUNIT, 1, unit) ? unit[0] : std::uint16_t(2);
            // The curve is kept even when the unit is unknown and the divisor therefore 0.
            property.setResponseLevels(static_cast<int>(curve.size()), curve.data(), grayDivisor(divisorUnit));
            set->add(property);
        } else if (writerDefaults) {
            set->add(property);
        }
    }

    // Sample range.
    {
        std::uint16_t minimum = 0, maximum = 0;
        // Both tags must be present: a range with one end filled in by guesswork would look like
        // file data.
        if (TIFFGetField(tif, TIFFTAG_MINSAMPLEVALUE, &minimum) && TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &maximum)) {
            TiffSampleRange range;
            range.setRange(minimum, maximum);
            set->add(range);
        }
    }

    // Sample format.
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    const bool hasSampleFormat = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) != 0;
    // Samples without a stated format, or with an undefined one, count as unsigned integers.
    // Complex formats match no branch and add nothing.
    if (!hasSampleFormat || sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID)
        set->add(TiffSampleFormatProperty(TiffSampleFormatProperty::UnsignedInteger));
    else if (sampleFormat == SAMPLEFORMAT_INT)
        set->add(TiffSampleFormatProperty(TiffSampleFormatProperty::SignedInteger));
    else if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        set->add(TiffSampleFormatProperty(TiffSampleFormatProperty::FloatingPoint));

    // A writer's set ends here, without page information and with a fixed association, as there is
    // no stored page to describe.
    if (writerDefaults) {
        set->add(TiffVoidDataProperty());
        set->add(TiffAssociation(Imgo::FormatCodecAssociation::Attached));
        return set.release();
    }
    appendNoData(*set, tif, sampleFormat, hasSampleFormat, bitsPerSample);

    // Page information.
    {
        const char* documentName = nullptr;
        const char* pageName = nullptr;
        const bool hasDocument = TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &documentName) && documentName != nullptr;
        const bool hasPage = TIFFGetField(tif, TIFFTAG_PAGENAME, &pageName) && pageName != nullptr;
        std::uint16_t pageNumber = 0, pageCount = 0;
        // PageNumber holds two SHORT values, the page's index and the total, so the call needs two
        // pointers.
        const bool hasNumber = TIFFGetField(tif, TIFFTAG_PAGENUMBER, &pageNumber, &pageCount) != 0;
        // A position on its own does not create the property; next to a name or number, a missing
        // coordinate becomes 0.0.
        if (hasDocument || hasPage || hasNumber) {
            float x = 0, y = 0;
            const double px = TIFFGetField(tif, TIFFTAG_XPOSITION, &x) ? x : 0.0;
            const double py = TIFFGetField(tif, TIFFTAG_YPOSITION, &y) ? y : 0.0;
            // Both buffers exist in either case and outlive the call below, which takes their
            // addresses only where the tag was found.
            const Imgo::AsciiStringBuffer document(hasDocument ? documentName : "");
            const Imgo::AsciiStringBuffer page(hasPage ? pageName : "");
            // -1 cannot occur as an unsigned 16-bit value, so it marks a missing number without
            // clashing with page 0.
            set->add(TiffPageInformation(hasDocument ? &document : nullptr, hasPage ? &page : nullptr,
                                         hasNumber ? pageNumber : -1, hasNumber ? pageCount : -1, &px, &py));
        }
    }

    // Association.
    std::uint32_t subfile = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
    Imgo::FormatCodecAssociation::AssociationType association = Imgo::FormatCodecAssociation::Page;
    // The bits can be combined, so the order ranks them: reduced resolution first, then page, then
    // mask. A value of 3 gives ReducedResolution, 6 gives Page, 4 gives Mask, and 0 keeps Page.
    if (subfile & FILETYPE_REDUCEDIMAGE)
        association = Imgo::FormatCodecAssociation::ReducedResolution;
    else if (!(subfile & FILETYPE_PAGE) && (subfile & FILETYPE_MASK))
        association = Imgo::FormatCodecAssociation::Mask;
    set->add(TiffAssociation(association));
    return set.release();
}

// Extends the reader's set for one frame with the byte order text and the valid correlations:
// GeoTIFF first, then the OXT one, then those from side files. sideFiles may be null and stays the
// caller's; the returned set belongs to the caller.
TiffFormatCodecPropertySetIterator* newTiffFramePropertySet(TIFF* tif, const TiffFormatCodec* codec,
                                                            Imgo::FormatCodecPropertySetIterator* sideFiles)
{
    std::unique_ptr<TiffFormatCodecPropertySetIterator> set(
        newTiffPropertySet(tif, codec != nullptr && codec->lzwReadAllowed(), false));
    // Text 14173 names a byte order other than the machine's, 14174 the machine's own.
    Imgo::StringBuffer order;
    Imgo::loadCodecText(TIFFIsByteSwapped(tif) ? 14173 : 14174, order);
    set->add(TiffText(TiffFormatCodec::ByteOrder, &order));
    std::unique_ptr<GeoTiffCorrelation> geo(newGeoTiffCorrelation(tif, codec, false));
    // Needs no null test, because newGeoTiffCorrelation returns an object on both of its paths;
    // validity tells whether the directory had usable data.
    if (geo->isValid())
        set->add(*geo);
    std::unique_ptr<TiffOxtCorrelation> oxt(newOxtCorrelation(tif));
    if (oxt != nullptr && oxt->isValid())
        set->add(*oxt);
    if (sideFiles != nullptr) {
        for (sideFiles->start(); !sideFiles->endOfList(); sideFiles->step()) {
            // Side files may carry other kinds of property; the cast yields null for those and
            // they are passed over.
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles->openProperty());
            sideFiles->closeProperty();
            if (correlation != nullptr && correlation->isValid())
                set->add(*correlation);
        }
        // Rewinds the list, so the caller does not get it back standing at its end.
        sideFiles->start();
    }
    return set.release();
}

// Creates the correlation with the codec's CSV directory when there is one to ask. The caller owns
// the result.
GeoTiffCorrelation* newGeoTiffCorrelation(TIFF* tif, const Imgo::ImageFormatCodec* codec, bool writeMode)
{
    // The cast gives null both for a null codec and for a codec of another format, and either one
    // takes the constructor without a directory.
    if (const auto* tiff = dynamic_cast<const TiffFormatCodec*>(codec)) {
        Imgo::StringBuffer directory;
        tiff->getPathToCsvFiles(directory);
        return new GeoTiffCorrelation(tif, directory, writeMode);
    }
    return new GeoTiffCorrelation(tif, writeMode);
}
