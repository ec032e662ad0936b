// The embedded correlation record: a small directory of typed entries at the offset that
// tag 33535 holds, read through the handle's own procedures.
#include "codecs/tiff/tiff_oxt_correlation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_property_set.h"

namespace {

// Folds the bytes in from last to first, so byte 7 lands in the top bits on any host; memcpy then
// reinterprets the bits without breaking the aliasing rules. Bytes 00 00 00 00 00 00 F0 3F give
// 0x3FF0000000000000, which is 1.0.
double littleEndianDouble(const unsigned char* bytes)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Moves the handle's file position and does not restore it. A short read counts as failure, so the
// callers below use a buffer only when it was filled whole.
bool readAt(TIFF* tif, std::uint64_t offset, void* buffer, std::size_t size)
{
    TIFFSeekProc seek = TIFFGetSeekProc(tif);
    TIFFReadWriteProc read = TIFFGetReadProc(tif);
    thandle_t client = TIFFClientdata(tif);
    if (seek == nullptr || read == nullptr || offset > std::uint64_t(INT64_MAX))
        return false;
    if (seek(client, static_cast<toff_t>(offset), SEEK_SET) != static_cast<toff_t>(offset))
        return false;
    return read(client, buffer, static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
}

}  // namespace

TiffOxtCorrelation::TiffOxtCorrelation(const unsigned char* record)
{
    setIdentifier(Correlation);
    setLevel(ImageLevel);
    loadTexts(14199, 14200);
    const double a = littleEndianDouble(record), b = littleEndianDouble(record + 8);
    const double c = littleEndianDouble(record + 16), d = littleEndianDouble(record + 24);
    setInsertionPoint(Imgo::Point3d(a, b, 0.0));
    setScale(Imgo::Vector2d(c, c));
    setRotation(0.0);
    // A record without a usable density places nothing.
    const bool usable = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && d != 0;
    // d is inverted: 0.01 becomes 100 per inch. The test on d keeps zero out of the division, and
    // setValid below marks a record that got the 1 by 1 fallback.
    setResolution(usable ? Imgo::Vector2d(1.0 / d, 1.0 / d) : Imgo::Vector2d(1.0, 1.0));
    setResolutionUnits(Inches);
    setValid(usable);
}

TiffOxtCorrelation* TiffOxtCorrelation::clone() const
{
    return new TiffOxtCorrelation(*this);
}

bool TiffOxtCorrelation::hasCoordinateSystemDescription() const
{
    return false;
}

void TiffOxtCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = Imgo::StringBuffer();
}

TiffOxtCorrelation* newOxtCorrelation(TIFF* tif)
{
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(tiffReadPrivateTag(tif, 33535));
    const auto* tag = dynamic_cast<const TiffPrivateTag*>(property.get());
    if (tag == nullptr || tag->dataType() != TiffPrivateTag::Long || tag->numItems() != 1)
        return nullptr;
    // libtiff hands the value over in the machine's order already.
    std::uint32_t directory = 0;
    if (!tag->getValue(&directory, 1) || directory == 0)
        return nullptr;
    // readAt delivers raw file bytes, so count, type and offset are swapped here by hand. The
    // record's doubles are not, being little-endian whatever the file's order.
    const bool swapped = TIFFIsByteSwapped(tif) != 0;
    std::uint16_t count = 0;
    if (!readAt(tif, directory, &count, 2))
        return nullptr;
    if (swapped)
        TIFFSwabShort(&count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned char entry[12];
        // Entries of 12 bytes follow the 2-byte count: with directory at 1000, entry 2 starts at
        // 1026. An unreadable entry is skipped, and the first record read whole ends the search.
        if (!readAt(tif, std::uint64_t(directory) + 2 + 12ull * i, entry, sizeof entry))
            continue;
        std::uint16_t type = 0;
        std::uint32_t offset = 0;
        std::memcpy(&type, entry, 2);
        std::memcpy(&offset, entry + 8, 4);
        if (swapped) {
            TIFFSwabShort(&type);
            TIFFSwabLong(&offset);
        }
        unsigned char record[264];
        if (type == 18 && readAt(tif, offset, record, 256))
            return new TiffOxtCorrelation(record);
        // A type 14 record has 8 bytes ahead of the four doubles, hence the longer read and the
        // shifted pointer.
        if (type == 14 && readAt(tif, offset, record, 264))
            return new TiffOxtCorrelation(record + 8);
    }
    return nullptr;
}
