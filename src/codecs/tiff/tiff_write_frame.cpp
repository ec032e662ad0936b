// TiffWriteFileFrame: the pixel tags of each data model, the properties that write their
// own tags, and the strip, scanline and tile paths that hand rows to libtiff.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/correlation.h"
#include "codec/external_correlation.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_property_set.h"
#include "codecs/tiff/tiff_writer.h"
#include "image/data_buffer.h"

using Imgo::FormatCodecPropertyInterface;

namespace {

// Images larger than this on either side default to tiled Deflate.
constexpr int kBigImageSide = 2048;
constexpr std::uint32_t kDefaultTile = 256;

// 32-bit RGBA values to three bytes a pixel.
void pack32to24(unsigned char* row, int columns)
{
    const unsigned char* in = row;
    unsigned char* out = row;
    for (int i = 0; i < columns; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

// One sample a byte (the low bits used) to 8 / bits samples a byte, first in the high bits.
void packSamples(unsigned char* row, int columns, int bits)
{
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    int k = 0;
    for (int i = 0; i < columns; i += perByte) {
        unsigned value = 0;
        for (int j = 0; j < perByte; ++j) {
            value <<= bits;
            if (i + j < columns)
                value |= row[i + j] & mask;
        }
        row[k++] = static_cast<unsigned char>(value);
    }
}

// The values a geo-correlation carries, onto the correlation that writes them.
void copyGeoValues(const Imgo::FormatCodecGeoCorrelation& from, Imgo::FormatCodecGeoCorrelation& to)
{
    Imgo::Point3d insertion;
    from.getInsertionPoint(insertion);
    to.setInsertionPoint(insertion);
    Imgo::Vector2d vector;
    from.getScale(vector);
    to.setScale(vector);
    from.getResolution(vector);
    to.setResolution(vector);
    double rotation = 0;
    from.getRotation(rotation);
    to.setRotation(rotation);
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    from.getResolutionUnits(units);
    to.setResolutionUnits(units);
    Imgo::FormatCodecGeoCorrelation::PixelType pixelType = Imgo::FormatCodecGeoCorrelation::PixelIsArea;
    from.getPixelType(pixelType);
    to.setPixelType(pixelType);
    int code = 0;
    from.getHorizontalEPSGCode(code);
    to.setHorizontalEPSGCode(from.hasHorizontalEPSGCode() ? code : 0);
    code = 0;
    from.getVerticalEPSGCode(code);
    to.setVerticalEPSGCode(from.hasVerticalEPSGCode() ? code : 0);
    if (from.hasVerticalUnits()) {
        from.getVerticalUnits(units);
        to.setVerticalUnits(units);
    }
    Imgo::StringBuffer text;
    if (from.hasGeoDescription())
        from.getGeoDescription(text);
    to.setGeoDescription(text);
}

}  // namespace

TiffWriteFileFrame::TiffWriteFileFrame(const TiffFormatCodec* codec, TIFF* tif,
                                       CorrelationPropertySetIterator* correlations, bool lzwWrite)
    : codec_(codec), tif_(tif), correlations_(correlations), sideFiles_(new TiffFormatCodecPropertySetIterator),
      lzwWrite_(lzwWrite)
{
}

TiffWriteFileFrame::~TiffWriteFileFrame() = default;

void TiffWriteFileFrame::setDataSize(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(std::max(columns, 0)));
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(std::max(rows, 0)));
}

void TiffWriteFileFrame::setDataModelType(Imgo::DataModelAttributes::DataModelType type)
{
    modelType_ = type;
}

void TiffWriteFileFrame::setBitsPerPixel(int bits)
{
    bitsPerPixel_ = bits;
}

void TiffWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    bitsUsed_ = bits;
}

void TiffWriteFileFrame::setNumPaletteEntries(int count)
{
    paletteEntries_ = count;
}

int TiffWriteFileFrame::usedBits() const
{
    return bitsUsed_ >= 1 && bitsUsed_ <= bitsPerPixel_ ? bitsUsed_ : bitsPerPixel_;
}

void TiffWriteFileFrame::writeBasicTags()
{
    if (basicTagsWritten_)
        return;
    basicTagsWritten_ = true;
    const int bpp = bitsPerPixel_;
    const int used = usedBits();
    const bool packed = bpp == 8 && (used == 2 || used == 4);
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = static_cast<std::uint16_t>(bpp), samples = 1;
    bool sampleRange = false;
    switch (modelType_) {
    case 0:
        bits = static_cast<std::uint16_t>(packed ? used : bpp);
        sampleRange = !packed && used != bpp;
        break;
    case 1:
        photometric = PHOTOMETRIC_RGB;
        bits = 8;
        samples = used == 32 ? 4 : 3;
        break;
    case 2: photometric = PHOTOMETRIC_PALETTE; break;
    case 3: bits = static_cast<std::uint16_t>(used == 2 || used == 4 ? used : bpp); break;
    case 4: photometric = PHOTOMETRIC_MINISWHITE; break;
    default:
        // Higher-precision gray is stored min-is-black, as every reader expects of it.
        bits = static_cast<std::uint16_t>(packed ? used : bpp);
        sampleRange = !packed && used != bpp;
        break;
    }
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (samples == 4) {
        std::uint16_t count = 0;
        std::uint16_t* kinds = nullptr;
        if (!TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &count, &kinds)) {
            const std::uint16_t unspecified = EXTRASAMPLE_UNSPECIFIED;
            TIFFSetField(tif_, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), &unspecified);
        }
    }
    // 32-bit samples the frame cannot describe otherwise: float for the float gray and
    // for generic data (whose other 32-bit kind is signed), signed for integer gray.
    // A sample-format property set later overrides this.
    if (bits == 32 && (modelType_ == Imgo::DataModelAttributes::Gray32f || modelType_ == 0))
        TIFFSetField(tif_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    else if (bits == 32 && modelType_ == Imgo::DataModelAttributes::Gray32i)
        TIFFSetField(tif_, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    if (sampleRange && used < 32) {
        // The largest value the used bits hold; MaxSampleValue only when 16 bits hold it.
        const std::uint32_t maximum = (std::uint32_t(1) << used) - 1;
        if (modelType_ == 0 && maximum <= 0xFFFF) {
            TIFFSetField(tif_, TIFFTAG_MINSAMPLEVALUE, static_cast<std::uint16_t>(0));
            TIFFSetField(tif_, TIFFTAG_MAXSAMPLEVALUE, static_cast<std::uint16_t>(maximum));
        }
        TIFFSetField(tif_, TIFFTAG_SMINSAMPLEVALUE, 0.0);
        TIFFSetField(tif_, TIFFTAG_SMAXSAMPLEVALUE, static_cast<double>(maximum));
    }
}

void TiffWriteFileFrame::setPalette(const unsigned char* rgb)
{
    writeBasicTags();
    if (modelType_ != Imgo::DataModelAttributes::Palette || rgb == nullptr || bitsPerPixel_ < 1 ||
        bitsPerPixel_ > 8)
        return;
    // libtiff writes 2^BitsPerSample entries; the ones the palette lacks stay 0.
    const int size = 1 << bitsPerPixel_;
    std::vector<std::uint16_t> red(size, 0), green(size, 0), blue(size, 0);
    const int count = std::min(size, paletteEntries_);
    for (int i = 0; i < count; ++i) {
        red[i] = static_cast<std::uint16_t>(rgb[3 * i] * 256);
        green[i] = static_cast<std::uint16_t>(rgb[3 * i + 1] * 256);
        blue[i] = static_cast<std::uint16_t>(rgb[3 * i + 2] * 256);
    }
    TIFFSetField(tif_, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

Imgo::FormatCodecPropertySetIterator* TiffWriteFileFrame::newPropertySetIterator()
{
    writeBasicTags();
    std::unique_ptr<TiffFormatCodecPropertySetIterator> set(newTiffPropertySet(tif_, lzwWrite_, true));
    std::unique_ptr<GeoTiffCorrelation> geo(newGeoTiffCorrelation(tif_, codec_, true));
    if (geo->isValid())
        set->add(*geo);
    if (correlations_ != nullptr)
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const FormatCodecPropertyInterface* member = correlations_->openProperty();
            if (member != nullptr && dynamic_cast<const Imgo::FormatCodecCorrelation*>(member) != nullptr)
                set->add(*member);
            correlations_->closeProperty();
        }
    return set.release();
}

FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    FormatCodecPropertyInterface* found = nullptr;
    for (set->start(); found == nullptr && !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* member = set->openProperty();
        if (member != nullptr && stringBuffersMatch(member->getName(), name))
            found = member->clone();
        set->closeProperty();
    }
    return found;
}

FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    FormatCodecPropertyInterface* found = nullptr;
    for (set->start(); found == nullptr && !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* member = set->openProperty();
        if (member != nullptr && member->getIdentifier() == id)
            found = member->clone();
        set->closeProperty();
    }
    return found;
}

bool TiffWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return false;
    writeBasicTags();
    if (property->getIdentifier() == FormatCodecPropertyInterface::Correlation) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        if (correlation == nullptr || !correlation->isValid())
            return false;
        if (dynamic_cast<const Imgo::FormatCodecExternalCorrelation*>(property) != nullptr) {
            // Written into this image's own side file, never into the one a correlation
            // read elsewhere came from.
            const Imgo::FormatCodecCorrelation* own = ownSideFileFor(correlations_.get(), *correlation);
            if (own == nullptr)
                return false;
            std::unique_ptr<Imgo::FormatCodecCorrelation> copy = withPlacementOf(*own, *correlation);
            if (!copy->isValid())
                return false;
            sideFiles_->add(*copy);
            return true;
        }
        const auto* source = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(property);
        if (source == nullptr)
            return false;
        // GeoTIFF keeps linear units in metres or feet and angular ones in degrees.
        Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
        source->getResolutionUnits(units);
        if (units != Imgo::FormatCodecCorrelation::Meters && units != Imgo::FormatCodecCorrelation::Feet &&
            units != Imgo::FormatCodecCorrelation::Degrees)
            return false;
        // Another frame's correlation carries that file's handle and tables: its values
        // are written through a correlation of this directory.
        std::unique_ptr<GeoTiffCorrelation> geo(newGeoTiffCorrelation(tif_, codec_, true));
        copyGeoValues(*source, *geo);
        geo->write(tif_);
        return true;
    }
    if (const auto* organisation = dynamic_cast<const TiffDataOrganization*>(property)) {
        tiled_ = organisation->getOrganization() == TiffDataOrganization::Tiles;
        organisationSet_ = true;
        return organisation->write(tif_);
    }
    if (const auto* transparency = dynamic_cast<const Imgo::FormatCodecTransparency*>(property)) {
        // An alpha channel only for RGB, whose rows carry the fourth byte; another
        // codec's alpha-channel transparency is taken as TIFF's.
        if (modelType_ != Imgo::DataModelAttributes::Rgb || usedBits() < 24 ||
            transparency->getTransparencyModel() != Imgo::FormatCodecTransparency::AlphaChannel)
            return false;
        bitsUsed_ = 32;
        return TiffTransparency().write(tif_);
    }
    if (const auto* tiff = dynamic_cast<const TiffProperty*>(property)) {
        if (const auto* compression = dynamic_cast<const TiffCompression*>(property)) {
            // libtiff's JPEG coder takes 8-bit samples only.
            std::uint16_t bits = 1;
            TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
            if (compression->getCompressionType(compression->getSelectedIndex()) == TiffCompressionType::Jpeg &&
                bits != 8)
                return false;
            compressionSet_ = true;
        }
        return tiff->write(tif_);
    }
    if (const auto* format = dynamic_cast<const TiffSampleFormatProperty*>(property))
        return format->write(tif_);
    if (const auto* data = dynamic_cast<const TiffVoidDataProperty*>(property))
        return data->write(tif_);
    return false;
}

void TiffWriteFileFrame::resetProperties()
{
    // The directory being written has no successor: the tags stay as set.
}

bool TiffWriteFileFrame::requiredPropertiesSet()
{
    return true;
}

std::uint64_t TiffWriteFileFrame::rowBytes(std::uint64_t pixels) const
{
    const int used = usedBits();
    const bool prepared = used == 32 || used == 24 || used == 8 || used == 4 || (used == 2 && bitsPerPixel_ == 8);
    return (std::uint64_t(prepared ? used : bitsPerPixel_) * pixels + 7) / 8;
}

void TiffWriteFileFrame::prepare(unsigned char* row) const
{
    const int used = usedBits();
    if (used == 24 && bitsPerPixel_ == 32)
        pack32to24(row, columns_);
    else if ((used == 4 || used == 2) && bitsPerPixel_ == 8)
        packSamples(row, columns_, used);
}

void TiffWriteFileFrame::chooseDefaults()
{
    // Big images go tiled and compressed unless the caller chose otherwise.
    if (organisationSet_ || compressionSet_ || (rows_ <= kBigImageSide && columns_ <= kBigImageSide))
        return;
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif_, TIFFTAG_TILEWIDTH, kDefaultTile);
    TIFFSetField(tif_, TIFFTAG_TILELENGTH, kDefaultTile);
    tiled_ = true;
}

bool TiffWriteFileFrame::write(Imgo::RowIteratorInterface& rows)
{
    writeBasicTags();
    chooseDefaults();
    const std::uint64_t inputBytes =
        std::max<std::uint64_t>({(std::uint64_t(bitsPerPixel_) * columns_ + 7) / 8,
                                 rowBytes(std::uint64_t(columns_)),
                                 std::uint64_t(std::max(rows.bytesPerRow(), 0))});
    if (inputBytes > 0x7FFFFFFF || bitsPerPixel_ < 1)
        return false;
    return tiled_ ? writeTiles(rows, inputBytes) : writeStrips(rows, inputBytes);
}

bool TiffWriteFileFrame::writeTiles(Imgo::RowIteratorInterface& rows, std::uint64_t inputBytes)
{
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth < 1 || tileLength < 1)
        return false;
    const std::uint64_t bytes = rowBytes(std::uint64_t(columns_));
    const std::uint64_t tileRowBytes = rowBytes(tileWidth);
    const std::uint64_t across = (std::uint64_t(columns_) + tileWidth - 1) / tileWidth;
    const std::uint64_t tileBytes = tileRowBytes * tileLength;
    if (across * tileBytes > (std::uint64_t(1) << 34))
        return false;
    std::vector<unsigned char> tiles(across * tileBytes, 0);
    Imgo::DataBuffer row(static_cast<int>(inputBytes));
    std::uint32_t line = 0, tileRow = 0;
    const auto flush = [&]() {
        for (std::uint64_t k = 0; k < across; ++k) {
            const auto tile = static_cast<std::uint32_t>(tileRow * across + k);
            if (TIFFWriteEncodedTile(tif_, tile, tiles.data() + k * tileBytes, static_cast<tmsize_t>(tileBytes)) < 0)
                return false;
        }
        std::fill(tiles.begin(), tiles.end(), 0);
        line = 0;
        ++tileRow;
        return true;
    };
    rows.start();
    for (int r = 0; r < rows_; ++r) {
        rows.getRow(row);
        prepare(row.data());
        for (std::uint64_t k = 0; k < across; ++k) {
            const std::uint64_t offset = k * tileRowBytes;
            const std::uint64_t take = std::min(tileRowBytes, bytes - offset);
            std::memcpy(tiles.data() + k * tileBytes + line * tileRowBytes, row.data() + offset, take);
        }
        if (++line == tileLength && !flush())
            return false;
        if (r + 1 < rows_ && !rows.nextRow())
            return false;
    }
    rows.finish();
    return line == 0 || flush();
}

bool TiffWriteFileFrame::writeStrips(Imgo::RowIteratorInterface& rows, std::uint64_t inputBytes)
{
    const std::uint64_t bytes = rowBytes(std::uint64_t(columns_));
    std::uint32_t perStrip = 0;
    if (!TIFFGetField(tif_, TIFFTAG_ROWSPERSTRIP, &perStrip)) {
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        // JPEG strips hold whole blocks of eight rows.
        perStrip = rows_ < 481 ? std::uint32_t(rows_) : (compression == COMPRESSION_JPEG ? 96 : 100);
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, perStrip);
    }
    if (TIFFWriteBufferSetup(tif_, nullptr, static_cast<tmsize_t>(std::max<std::uint64_t>(bytes, 8192))) == 0)
        return false;
    Imgo::DataBuffer row(static_cast<int>(inputBytes));
    rows.start();
    if (perStrip >= 1 && perStrip < std::uint32_t(rows_)) {
        if (std::uint64_t(perStrip) * bytes > (std::uint64_t(1) << 34))
            return false;
        std::vector<unsigned char> strip(perStrip * bytes, 0);
        std::uint32_t line = 0, index = 0;
        for (int r = 0; r < rows_; ++r) {
            rows.getRow(row);
            prepare(row.data());
            std::memcpy(strip.data() + line * bytes, row.data(), bytes);
            const bool last = r + 1 == rows_;
            if (++line == perStrip || last) {
                if (TIFFWriteEncodedStrip(tif_, index++, strip.data(), static_cast<tmsize_t>(line * bytes)) < 0)
                    return false;
                std::fill(strip.begin(), strip.end(), 0);
                line = 0;
            }
            if (!last && !rows.nextRow())
                return false;
        }
    } else {
        for (int r = 0; r < rows_; ++r) {
            rows.getRow(row);
            prepare(row.data());
            if (TIFFWriteScanline(tif_, row.data(), static_cast<std::uint32_t>(r), 0) < 0)
                return false;
            if (r + 1 < rows_ && !rows.nextRow())
                return false;
        }
    }
    rows.finish();
    return true;
}

void TiffWriteFileFrame::writeSideFiles()
{
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(sideFiles_->openProperty());
        if (external != nullptr && external->isValid()) {
            external->setImageDimensions(rows_, columns_);
            external->setImageBitsPerPixel(usedBits());
            external->writeCorrelation();
        }
        sideFiles_->closeProperty();
    }
}
