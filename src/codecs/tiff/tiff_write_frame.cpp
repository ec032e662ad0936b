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
using DMA = Imgo::DataModelAttributes;

namespace {

// Images larger than this on either side default to tiled Deflate.
constexpr int kBigImageSide = 2048;
// TIFF wants tile sides that are multiples of 16, which any new value must keep to.
constexpr std::uint32_t kDefaultTile = 256;

// Four samples a pixel to the first three, in place. Each sample moves back by at least
// its own size, so the copies never overlap themselves.
template <std::size_t SampleBytes>
void dropFourthSample(unsigned char* row, int columns)
{
    // The first pixel's samples are in place already.
    const unsigned char* in = row + 4 * SampleBytes;
    // The target starts one sample behind the source and falls one further back with each pixel.
    // With 8-bit samples, pixel 1 moves from offset 4 to 3 and pixel 2 from 8 to 6.
    unsigned char* out = row + 3 * SampleBytes;
    for (int i = 1; i < columns; ++i, in += 4 * SampleBytes, out += 3 * SampleBytes) {
        std::memcpy(out, in, SampleBytes);
        std::memcpy(out + SampleBytes, in + SampleBytes, SampleBytes);
        std::memcpy(out + 2 * SampleBytes, in + 2 * SampleBytes, SampleBytes);
    }
}

// One sample a byte (the low bits used) to 8 / bits samples a byte, first in the high bits.
void packSamples(unsigned char* row, int columns, int bits)
{
    // The bits must divide 8. At 4 bits, the samples 0x03 and 0x0A become the byte 0x3A. The write
    // index never passes the read index, so packing in place is sound.
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    int k = 0;
    for (int i = 0; i < columns; i += perByte) {
        unsigned value = 0;
        for (int j = 0; j < perByte; ++j) {
            // The shift happens even when no sample is left, so the last byte is filled with zeros
            // on its low side. Three 4-bit samples leave the low half of the second byte 0.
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
    // The target always gets a code, 0 when the source has none, instead of being left with
    // whatever it held before.
    to.setHorizontalEPSGCode(from.hasHorizontalEPSGCode() ? code : 0);
    code = 0;
    from.getVerticalEPSGCode(code);
    to.setVerticalEPSGCode(from.hasVerticalEPSGCode() ? code : 0);
    // Here units still holds the resolution units, so the setter is called only when the source
    // really has vertical ones.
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
    // A negative size is written as 0, because the cast alone would turn it into a huge unsigned
    // number.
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

// The bits that carry data, falling back to the whole pixel when the count was not set or makes no
// sense. For 8 bits a pixel, 4 used gives 4, while 0 or 12 gives 8.
int TiffWriteFileFrame::usedBits() const
{
    return bitsUsed_ >= 1 && bitsUsed_ <= bitsPerPixel_ ? bitsUsed_ : bitsPerPixel_;
}

// Derives the stored layout from the data model and writes it once, on the first call that needs
// tags. The model, the bit counts and the bitonal colours must be set before that, since later
// changes do not run through this switch again. The layout members set here also steer rowBytes,
// prepare and the checks in setProperty.
void TiffWriteFileFrame::writeBasicTags()
{
    if (basicTagsWritten_)
        return;
    basicTagsWritten_ = true;
    const int bpp = bitsPerPixel_;
    const int used = usedBits();
    // Samples that come one to a byte but use 2 or 4 bits are stored packed. The choice must agree
    // with the test in prepare, which does the packing.
    const bool packed = bpp == 8 && (used == 2 || used == 4);
    photometric_ = PHOTOMETRIC_MINISBLACK;
    bits_ = static_cast<std::uint16_t>(bpp);
    samples_ = 1;
    sampleFormat_ = SAMPLEFORMAT_UINT;
    formatChoosable_ = false;
    bool sampleRange = false;
    switch (modelType_) {
    case DMA::Generic:
        bits_ = static_cast<std::uint16_t>(packed ? used : bpp);
        sampleRange = !packed && used != bpp;
        // Generic data says nothing of its kind: 32 bits are taken as float unless a
        // sample-format property says otherwise.
        if (bits_ == 32)
            sampleFormat_ = SAMPLEFORMAT_IEEEFP;
        formatChoosable_ = bits_ >= 8;
        break;
    case DMA::Rgb:
        photometric_ = PHOTOMETRIC_RGB;
        bits_ = 8;
        // The used bits, not the pixel size, decide on alpha: 32 bits a pixel with 24 used gives
        // three samples, and prepare then removes the fourth byte from each pixel.
        samples_ = used == 32 ? 4 : 3;
        break;
    case DMA::Rgb16i:
    case DMA::Rgb16f:
    case DMA::Rgb32f:
        photometric_ = PHOTOMETRIC_RGB;
        bits_ = modelType_ == DMA::Rgb32f ? 32 : 16;
        // For 16-bit samples, 64 used bits exceed 48 and give four samples, while 48 used bits
        // give three.
        samples_ = used > 3 * bits_ ? 4 : 3;
        sampleFormat_ = modelType_ == DMA::Rgb16i ? SAMPLEFORMAT_UINT : SAMPLEFORMAT_IEEEFP;
        break;
    case DMA::Palette: photometric_ = PHOTOMETRIC_PALETTE; break;
    case DMA::Gray: bits_ = static_cast<std::uint16_t>(used == 2 || used == 4 ? used : bpp); break;
    // Reads the colours that setPalette stored, which is why setPalette stores them before it
    // calls this method.
    case DMA::Bitonal: photometric_ = bitonalPhotometric(); break;
    case DMA::Gray16i:
        sampleRange = used != bpp;
        formatChoosable_ = true;
        break;
    case DMA::Gray32i:
        sampleRange = used != bpp;
        sampleFormat_ = SAMPLEFORMAT_INT;
        formatChoosable_ = true;
        break;
    case DMA::Gray16f:
    case DMA::Gray32f: sampleFormat_ = SAMPLEFORMAT_IEEEFP; break;
    default:
        bits_ = static_cast<std::uint16_t>(packed ? used : bpp);
        sampleRange = !packed && used != bpp;
        break;
    }
    extraSample_ = samples_ == 4 ? std::uint16_t(EXTRASAMPLE_UNASSALPHA) : std::uint16_t(0);
    writePixelTags();
    // Shifting a 32-bit one by 32 would be undefined, so a full 32 bits gets no range. Twelve used
    // bits give a maximum of 4095.
    if (sampleRange && used < 32) {
        // The largest value the used bits hold; MaxSampleValue only when 16 bits hold it.
        const std::uint32_t maximum = (std::uint32_t(1) << used) - 1;
        if (modelType_ == 0 && maximum <= 0xFFFF) {
            TIFFSetField(tif_, TIFFTAG_MINSAMPLEVALUE, static_cast<std::uint16_t>(0));
            TIFFSetField(tif_, TIFFTAG_MAXSAMPLEVALUE, static_cast<std::uint16_t>(maximum));
        }
        // TIFFSetField takes variable arguments and cannot convert them, so these two values must
        // be passed as doubles; a plain 0 would be misread.
        TIFFSetField(tif_, TIFFTAG_SMINSAMPLEVALUE, 0.0);
        TIFFSetField(tif_, TIFFTAG_SMAXSAMPLEVALUE, static_cast<double>(maximum));
    }
}

// The tags that say what the pixels are. Written again after every property, so that a
// property copied from another file (its Photometric, say) cannot contradict the rows.
void TiffWriteFileFrame::writePixelTags()
{
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, photometric_);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, bits_);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples_);
    TIFFSetField(tif_, TIFFTAG_SAMPLEFORMAT, sampleFormat_);
    // The count and the pointer go together as this tag's arguments. With fewer than four samples
    // the tag is removed, so that one left by a copied property does not announce a channel the
    // rows lack.
    if (samples_ == 4)
        TIFFSetField(tif_, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), &extraSample_);
    else
        TIFFUnsetField(tif_, TIFFTAG_EXTRASAMPLES);
}

// A bitonal frame's two colours, bit 0's first: white and black (or none) are stored
// min-is-white as the rows come, black and white min-is-black, any other pair as a
// two-entry palette.
std::uint16_t TiffWriteFileFrame::bitonalPhotometric() const
{
    // Without a stored pair of colours the rows are taken as min-is-white.
    if (!bitonalColours_)
        return PHOTOMETRIC_MINISWHITE;
    // Entry 0 is the first three bytes and entry 1 the next three; an entry matches only if red,
    // green and blue all have the level.
    const auto is = [this](int entry, unsigned char level) {
        return bitonalRgb_[3 * entry] == level && bitonalRgb_[3 * entry + 1] == level &&
               bitonalRgb_[3 * entry + 2] == level;
    };
    if (is(0, 255) && is(1, 0))
        return PHOTOMETRIC_MINISWHITE;
    if (is(0, 0) && is(1, 255))
        return PHOTOMETRIC_MINISBLACK;
    return PHOTOMETRIC_PALETTE;
}

// For bitonal frames the colours have to be known before the basic tags, because they decide the
// photometric value. Once those tags are out, a new pair is no longer stored. setNumPaletteEntries
// must come first too, as its count guards the reads from rgb.
void TiffWriteFileFrame::setPalette(const unsigned char* rgb)
{
    if (modelType_ == DMA::Bitonal && rgb != nullptr && paletteEntries_ >= 2 && !basicTagsWritten_) {
        std::memcpy(bitonalRgb_, rgb, sizeof bitonalRgb_);
        bitonalColours_ = true;
    }
    writeBasicTags();
    if (modelType_ == DMA::Bitonal && photometric_ == PHOTOMETRIC_PALETTE) {
        std::uint16_t red[2], green[2], blue[2];
        for (int i = 0; i < 2; ++i) {
            // The factor 257 spreads a byte over the full 16 bits: 255 becomes 65535 and 0 stays
            // 0.
            red[i] = static_cast<std::uint16_t>(bitonalRgb_[3 * i] * 257);
            green[i] = static_cast<std::uint16_t>(bitonalRgb_[3 * i + 1] * 257);
            blue[i] = static_cast<std::uint16_t>(bitonalRgb_[3 * i + 2] * 257);
        }
        TIFFSetField(tif_, TIFFTAG_COLORMAP, red, green, blue);
        return;
    }
    // The range check also keeps the table at 256 entries or fewer, as the size is a shift by
    // these bits.
    if (modelType_ != DMA::Palette || rgb == nullptr || bitsPerPixel_ < 1 || bitsPerPixel_ > 8)
        return;
    // libtiff writes 2^BitsPerSample entries; the ones the palette lacks stay 0.
    const int size = 1 << bitsPerPixel_;
    std::vector<std::uint16_t> red(size, 0), green(size, 0), blue(size, 0);
    // Entries beyond the table are ignored: at 4 bits, a palette of 20 fills 16.
    const int count = std::min(size, paletteEntries_);
    for (int i = 0; i < count; ++i) {
        // Here the byte goes into the upper half of the 16-bit value, so 255 becomes 65280.
        red[i] = static_cast<std::uint16_t>(rgb[3 * i] * 256);
        green[i] = static_cast<std::uint16_t>(rgb[3 * i + 1] * 256);
        blue[i] = static_cast<std::uint16_t>(rgb[3 * i + 2] * 256);
    }
    TIFFSetField(tif_, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// Builds a new set, owned by the caller, from the directory's present state. The basic tags are
// written first so that the set can reflect them. The frame's own correlations are added after the
// directory's properties, and other kinds of member in that list are passed over.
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
            // Each opened member is closed again before the step, whether it was added or not.
            correlations_->closeProperty();
        }
    return set.release();
}

// Builds a whole set for each call and returns a clone of the first match, because the set and its
// members are gone on return. The caller owns the clone; null means that no member has the name.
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
    // The search ends at the first match, so of several members with one identifier, such as
    // correlations, only the first is found.
    for (set->start(); found == nullptr && !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* member = set->openProperty();
        if (member != nullptr && member->getIdentifier() == id)
            found = member->clone();
        set->closeProperty();
    }
    return found;
}

// Tries the kinds of property in turn and returns false for one that is refused. Correlations are
// settled first, and sample format, photometric and transparency come before the general
// TiffProperty branch, so that their own checks apply instead of a plain write.
bool TiffWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return false;
    // The checks below compare against bits_, samples_ and photometric_, which have their values
    // only after this call.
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
            // Only queued here; the side file itself is written by writeSideFiles, which supplies
            // the image's size and depth.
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
        // The source only lends its values: the write goes through the new object, which belongs
        // to this directory and is gone at the end of the branch.
        copyGeoValues(*source, *geo);
        geo->write(tif_);
        return true;
    }
    if (const auto* organisation = dynamic_cast<const TiffDataOrganization*>(property)) {
        // This flag later sends write to writeTiles or writeStrips, and the next one stops
        // chooseDefaults from replacing the caller's layout.
        tiled_ = organisation->getOrganization() == TiffDataOrganization::Tiles;
        organisationSet_ = true;
        return organisation->write(tif_);
    }
    if (const auto* transparency = dynamic_cast<const Imgo::FormatCodecTransparency*>(property)) {
        // An alpha channel only for RGB, whose rows carry the fourth byte; another
        // codec's alpha-channel transparency is taken as TIFF's.
        if (modelType_ != DMA::Rgb || usedBits() < 24 ||
            transparency->getTransparencyModel() != Imgo::FormatCodecTransparency::AlphaChannel)
            return false;
        bitsUsed_ = 32;
        // With four samples, prepare no longer drops the fourth byte and rowBytes counts it.
        samples_ = 4;
        extraSample_ = EXTRASAMPLE_UNASSALPHA;
        writePixelTags();
        return true;
    }
    if (const auto* format = dynamic_cast<const Imgo::FormatCodecSampleFormatProperty*>(property))
        return setSampleFormat(format->getValue());
    if (const auto* photometric = dynamic_cast<const TiffPhotometricInterpretation*>(property))
        // The rows are written as the data model says; another reading would invert them.
        return photometric->getSelectedIndex() == photometric_;
    if (const auto* tiff = dynamic_cast<const TiffProperty*>(property)) {
        if (const auto* compression = dynamic_cast<const TiffCompression*>(property)) {
            // libtiff's JPEG coder takes 8-bit samples only (and would blur palette
            // indexes), its CCITT coders one bit.
            const int kind = compression->getCompressionType(compression->getSelectedIndex());
            // The range test relies on the CCITT kinds being numbered without a gap from CcittRle
            // to CcittGroup4.
            if ((kind == TiffCompressionType::Jpeg && (bits_ != 8 || photometric_ == PHOTOMETRIC_PALETTE)) ||
                (kind >= TiffCompressionType::CcittRle && kind <= TiffCompressionType::CcittGroup4 &&
                 (bits_ != 1 || samples_ != 1)))
                return false;
            // Any accepted compression, even none, counts as the caller's choice and keeps
            // chooseDefaults from switching to tiled Deflate.
            compressionSet_ = true;
        }
        const bool written = tiff->write(tif_);
        writePixelTags();
        return written;
    }
    if (const auto* data = dynamic_cast<const TiffVoidDataProperty*>(property))
        return data->write(tif_);
    return false;
}

// A sample-format property chooses among the kinds the data model leaves open (signed
// or unsigned integers, or floats for generic data); one that contradicts the model is
// refused.
bool TiffWriteFileFrame::setSampleFormat(Imgo::FormatCodecSampleFormatProperty::SampleFormat format)
{
    std::uint16_t value = SAMPLEFORMAT_UINT;
    switch (format) {
    case Imgo::FormatCodecSampleFormatProperty::UnsignedInteger: value = SAMPLEFORMAT_UINT; break;
    case Imgo::FormatCodecSampleFormatProperty::SignedInteger: value = SAMPLEFORMAT_INT; break;
    case Imgo::FormatCodecSampleFormatProperty::FloatingPoint: value = SAMPLEFORMAT_IEEEFP; break;
    default: return false;
    }
    // Asking for the format already in use succeeds even where the model leaves no choice, such as
    // unsigned samples for RGB.
    if (value == sampleFormat_)
        return true;
    // Floats need generic data of 32 or 64 bits, so a 16-bit generic frame can become signed but
    // not floating point.
    const bool floatFits = modelType_ == DMA::Generic && (bits_ == 32 || bits_ == 64);
    if (!formatChoosable_ || (value == SAMPLEFORMAT_IEEEFP && !floatFits))
        return false;
    sampleFormat_ = value;
    writePixelTags();
    return true;
}

void TiffWriteFileFrame::resetProperties()
{
    // The directory being written has no successor: the tags stay as set.
}

bool TiffWriteFileFrame::requiredPropertiesSet()
{
    return true;
}

// The bytes that many pixels take in the file, rounded up to a whole byte: ten 1-bit pixels take 2
// bytes, 100 RGB pixels of 8 bits take 300. Widening before the product keeps large rows from
// overflowing an int.
std::uint64_t TiffWriteFileFrame::rowBytes(std::uint64_t pixels) const
{
    return (std::uint64_t(bits_) * samples_ * pixels + 7) / 8;
}

// Turns one input row into its stored form, in place. The buffer must hold the input row, which
// can be wider than the stored one; write sizes it for both.
void TiffWriteFileFrame::prepare(unsigned char* row) const
{
    const int used = usedBits();
    const bool rgb = photometric_ == PHOTOMETRIC_RGB;
    // True when the input has room for four samples but three are stored, as with 32 bits a pixel
    // and 8-bit RGB samples.
    if (rgb && samples_ == 3 && bitsPerPixel_ == 4 * bits_) {
        if (bits_ == 8)
            dropFourthSample<1>(row, columns_);
        else if (bits_ == 16)
            dropFourthSample<2>(row, columns_);
        else
            dropFourthSample<4>(row, columns_);
    } else if ((used == 4 || used == 2) && bitsPerPixel_ == 8 && bits_ == used) {
        packSamples(row, columns_, used);
    }
}

// Runs after the properties are in, so that it can see what the caller set. An image of 2048 by
// 2048 keeps its strips, while one side of 2049 is enough for tiles.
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
    // The row buffer must take the unpacked input, the stored row and whatever the iterator says
    // it delivers, so the largest counts. For 100 pixels of 32 bits stored as 24, that is 400
    // bytes and not 300.
    const std::uint64_t inputBytes =
        std::max<std::uint64_t>({(std::uint64_t(bitsPerPixel_) * columns_ + 7) / 8,
                                 rowBytes(std::uint64_t(columns_)),
                                 std::uint64_t(std::max(rows.bytesPerRow(), 0))});
    // The buffer's size is passed as an int, so anything beyond its range is refused before the
    // cast.
    if (inputBytes > 0x7FFFFFFF || bitsPerPixel_ < 1)
        return false;
    return tiled_ ? writeTiles(rows, inputBytes) : writeStrips(rows, inputBytes);
}

// Gathers one row of tiles at a time in memory, each tile in its own block, and writes them
// together when the last line of the tiles is filled.
bool TiffWriteFileFrame::writeTiles(Imgo::RowIteratorInterface& rows, std::uint64_t inputBytes)
{
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth < 1 || tileLength < 1)
        return false;
    const std::uint64_t bytes = rowBytes(std::uint64_t(columns_));
    const std::uint64_t tileRowBytes = rowBytes(tileWidth);
    // Rounded up so that a partly filled last column gets a tile: 600 columns at a width of 256
    // need 3.
    const std::uint64_t across = (std::uint64_t(columns_) + tileWidth - 1) / tileWidth;
    const std::uint64_t tileBytes = tileRowBytes * tileLength;
    // One row of tiles may take at most 16 GiB; the check comes before the allocation.
    if (across * tileBytes > (std::uint64_t(1) << 34))
        return false;
    std::vector<unsigned char> tiles(across * tileBytes, 0);
    Imgo::DataBuffer row(static_cast<int>(inputBytes));
    std::uint32_t line = 0, tileRow = 0;
    const auto flush = [&]() {
        for (std::uint64_t k = 0; k < across; ++k) {
            // Tiles are numbered from left to right and then down: with 3 across, the third tile
            // of the second row is 5.
            const auto tile = static_cast<std::uint32_t>(tileRow * across + k);
            if (TIFFWriteEncodedTile(tif_, tile, tiles.data() + k * tileBytes, static_cast<tmsize_t>(tileBytes)) < 0)
                return false;
        }
        // Cleared so that the unused lines of a short last row of tiles hold zeros and not the
        // pixels of the row above.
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
            // The last tile takes only what is left of the row. For 600 columns of one byte it
            // starts at 512 and copies 88 bytes, and the rest of its 256 stays zero.
            const std::uint64_t take = std::min(tileRowBytes, bytes - offset);
            std::memcpy(tiles.data() + k * tileBytes + line * tileRowBytes, row.data() + offset, take);
        }
        if (++line == tileLength && !flush())
            return false;
        // The iterator is not asked to move past the last row, where it would return false and
        // make a complete image fail.
        if (r + 1 < rows_ && !rows.nextRow())
            return false;
    }
    rows.finish();
    // A count of 0 means that the last row of tiles was full and is already written; otherwise the
    // partly filled one goes out now.
    return line == 0 || flush();
}

// Uses one of two paths: with several strips, rows are gathered and each strip is written whole;
// when one strip covers the image, the rows go out as scanlines without a strip buffer.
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
    // The buffer is at least as long as one stored row, however wide, and never below 8192 bytes.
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
            // Only the stored length is copied; the input buffer may be longer, and its tail means
            // nothing once prepare has run.
            std::memcpy(strip.data() + line * bytes, row.data(), bytes);
            const bool last = r + 1 == rows_;
            if (++line == perStrip || last) {
                // The size follows the lines gathered, so a short last strip is written at its
                // true length and not padded.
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

// Writes the correlations that setProperty queued, each into its own side file. The image's size
// and bit counts must be final by then, since they are handed over just before each write.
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
