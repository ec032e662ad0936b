// The TIFF property classes: construction, members, accessors and their write to a
// TIFF directory through libtiff.
#include "codecs/tiff/tiff_properties.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "image/data_model.h"
#include "runtime/string_buffer.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// The text as single-byte characters for a TIFF ASCII field.
std::string asciiText(const StringBuffer& text)
{
    // Copying ends at the first zero byte or at the end of the data, so it does not matter whether
    // the buffer counts its terminator. Null data gives an empty string.
    StringBuffer ascii;
    StringBuffer::convertString(text, ascii, StringBuffer::Ascii);
    const unsigned char* data = ascii.data();
    std::string out;
    for (int i = 0; data != nullptr && i < ascii.numDataBytes() && data[i] != 0; ++i)
        out.push_back(static_cast<char>(data[i]));
    return out;
}

// The text resources of one TiffText and the libtiff tag it is written to. A tag of 0 marks a text
// that has no field to write.
struct TextIds {
    unsigned name, description, defaultText;
    ttag_t tag;
};

// Keyed by the TiffId values. Id 1 has texts but no tag, so TiffText::write refuses it; an id
// without a row gets zeros, which the callers test before loading anything.
TextIds textIds(int id)
{
    switch (id) {
    case 1: return {14171, 14172, 14174, 0};
    case 3: return {14147, 14148, 14163, TIFFTAG_ARTIST};
    case 4: return {14149, 14150, 14164, TIFFTAG_COPYRIGHT};
    case 5: return {14161, 14162, 14170, TIFFTAG_DATETIME};
    case 8: return {14151, 14152, 14165, TIFFTAG_HOSTCOMPUTER};
    case 9: return {14153, 14154, 14166, TIFFTAG_IMAGEDESCRIPTION};
    case 10: return {14155, 14156, 14167, TIFFTAG_MAKE};
    case 11: return {14157, 14158, 14168, TIFFTAG_MODEL};
    case 12: return {14159, 14160, 14169, TIFFTAG_SOFTWARE};
    default: return {0, 0, 0, 0};
    }
}

// Id 0 stands for "no text" and skips the lookup, leaving the buffer as constructed.
StringBuffer loadedText(unsigned id)
{
    StringBuffer text;
    if (id != 0)
        Imgo::loadCodecText(id, text);
    return text;
}

}  // namespace

// ---- plain members

TiffVoidProperty::TiffVoidProperty(unsigned nameId, unsigned descriptionId)
{
    // A member without a value of its own: in the photometric and fill order sets below, the
    // position of the selected member carries the meaning.
    setPropertyDataType(NoValue);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(nameId, descriptionId);
}

TiffVoidProperty* TiffVoidProperty::clone() const
{
    return new TiffVoidProperty(*this);
}

TiffIntProperty::TiffIntProperty(int minimum, int maximum, int defaultValue, unsigned nameId, unsigned descriptionId)
    : FormatCodecIntProperty(minimum, maximum, defaultValue)
{
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

TiffIntProperty* TiffIntProperty::clone() const
{
    return new TiffIntProperty(*this);
}

TiffDoubleProperty::TiffDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId,
                                       unsigned descriptionId)
    : FormatCodecDoubleProperty(minimum, maximum, defaultValue)
{
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

TiffDoubleProperty* TiffDoubleProperty::clone() const
{
    return new TiffDoubleProperty(*this);
}

TiffStringProperty::TiffStringProperty(int maximumBytes, unsigned nameId, unsigned descriptionId)
    : FormatCodecStringProperty(StringBuffer(), maximumBytes)
{
    // The base receives an empty buffer as the default value. stringMember later compares against
    // that default to tell a text that was set from one that was not.
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

TiffStringProperty* TiffStringProperty::clone() const
{
    return new TiffStringProperty(*this);
}

// ---- standard properties

TiffDensity::TiffDensity(double x, double y, Units units) : FormatCodecDensity(x, y, units), TiffProperty(0)
{
    setIdentifier(Density);
    setRequired(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14127, 14128);
}

TiffDensity* TiffDensity::clone() const
{
    return new TiffDensity(*this);
}

int TiffDensity::valueForm() const
{
    return 3;
}

// The numbers are written unconverted, with the unit beside them: 300 per inch becomes 300.0 and
// RESUNIT_INCH. Units other than the two named become RESUNIT_NONE. The chain stops at the first
// field libtiff refuses, so false can leave earlier fields set.
bool TiffDensity::write(TIFF* tif) const
{
    double x = 0, y = 0;
    Units units = NoUnits;
    getValues(x, y);
    getUnits(units);
    const std::uint16_t unit = units == PerCentimeter ? RESUNIT_CENTIMETER : units == PerInch ? RESUNIT_INCH : RESUNIT_NONE;
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(x)) &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(y)) &&
           TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
}

TiffDataOrganization::TiffDataOrganization(Organization organization, int tileMultiple)
    : FormatCodecDataOrganization(organization), TiffProperty(0), tileMultiple_(tileMultiple)
{
    setIdentifier(DataOrganization);
    setRequired(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14125, 14126);
}

TiffDataOrganization* TiffDataOrganization::clone() const
{
    return new TiffDataOrganization(*this);
}

// The base class is reached only for an organization whose flag is on, so a refused call leaves
// the current choice alone. A value outside the three kinds matches no flag and is refused as
// well.
bool TiffDataOrganization::setOrganization(Organization organization)
{
    const bool allowed = (organization == Tiles && tilesAllowed_) || (organization == Strips && stripsAllowed_) ||
                         (organization == OneStrip && oneStripAllowed_);
    return allowed && FormatCodecDataOrganization::setOrganization(organization);
}

// Tiles are square: the height is ignored and the width is used for both edges. With a multiple of
// 16, 256 passes and 250 is refused (remainder 10). A multiple of 1 or less refuses every width,
// and testing that first keeps a zero out of the remainder.
bool TiffDataOrganization::setTileDimensions(int width, int /*height*/)
{
    if (width < 1 || tileMultiple_ == 1 || tileMultiple_ < 1 || width % tileMultiple_ != 0)
        return false;
    return FormatCodecDataOrganization::setTileDimensions(width, width);
}

// Changes only what later setOrganization calls accept; an organization already selected stays
// selected even when its flag is cleared.
void TiffDataOrganization::allowOrganization(Organization organization, bool allowed)
{
    if (organization == Tiles)
        tilesAllowed_ = allowed;
    else if (organization == Strips)
        stripsAllowed_ = allowed;
    else if (organization == OneStrip)
        oneStripAllowed_ = allowed;
}

// Compression and image length are read back from the directory, so both must be set on the handle
// before this runs. Otherwise the JPEG rule below sees the default compression, and rows stays 0.
bool TiffDataOrganization::write(TIFF* tif) const
{
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
    const Organization organization = getOrganization();
    if (organization == Tiles) {
        int width = 0, height = 0;
        // 256 is a multiple of 16, as TIFF requires of tile edges, so the fallback is valid for
        // any image.
        if (!getTileDimensions(width, height) || width < 1 || height < 1)
            width = height = 256;
        return TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(width)) &&
               TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(height));
    }
    // Starting from the full height makes OneStrip need no branch of its own, and it also caps the
    // Strips case: with 100 rows, a wanted 16 gives 16, while a wanted 200 leaves 100.
    std::uint32_t rowsPerStrip = rows;
    if (organization == Strips) {
        int wanted = 0;
        getRowsPerStrip(wanted);
        // Zero or less asks for libtiff's own choice of strip height.
        if (wanted < 1)
            rowsPerStrip = TIFFDefaultStripSize(tif, 0);
        else if (static_cast<std::uint32_t>(wanted) < rows)
            rowsPerStrip = static_cast<std::uint32_t>(wanted);
        // JPEG codes pixels in blocks of 8 rows, so a smaller strip is raised to one block: a
        // wanted 4 becomes 8, even when the image itself has fewer rows.
        if (compression == COMPRESSION_JPEG && rowsPerStrip < 8)
            rowsPerStrip = 8;
    }
    return TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) != 0;
}

// Sets each default together with the current value, so that a fresh property reads as unchanged.
// tileEdge has to satisfy the multiple rule of setTileDimensions for the current tile size to take
// it.
void setTiffOrganizationDefaults(TiffDataOrganization& organization, int rowsPerStrip, int tileEdge)
{
    organization.setDefaultRowsPerStrip(rowsPerStrip);
    organization.setRowsPerStrip(rowsPerStrip);
    organization.setDefaultTileDimensions(tileEdge, tileEdge);
    organization.setTileDimensions(tileEdge, tileEdge);
}

TiffAssociation::TiffAssociation(AssociationType type) : FormatCodecAssociation(type, 0), TiffProperty(0)
{
    setIdentifier(Association);
    setContextSensitive(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14129, 14130);
}

TiffAssociation* TiffAssociation::clone() const
{
    return new TiffAssociation(*this);
}

// Only a reduced-resolution image has a tag value here. For other association types false means
// that nothing was written, not that libtiff failed.
bool TiffAssociation::write(TIFF* tif) const
{
    if (getType() != ReducedResolution)
        return false;
    return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, static_cast<std::uint32_t>(FILETYPE_REDUCEDIMAGE)) != 0;
}

TiffTransparency::TiffTransparency() : FormatCodecTransparency(AlphaChannel), TiffProperty(0)
{
    setIdentifier(Transparency);
    setContextSensitive(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14131, 14132);
}

TiffTransparency* TiffTransparency::clone() const
{
    return new TiffTransparency(*this);
}

// The sample count has to come first, because libtiff checks the number of extra samples against
// it. Four samples with one extra leave three for colour, so this suits RGB pixels only. The
// address of a local is enough, as libtiff copies the array.
bool TiffTransparency::write(TIFF* tif) const
{
    std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    return TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(4)) &&
           TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), &alpha);
}

// ---- compression

namespace {

// The rows stand in the order of the compression values 0 to 8, the same numbers
// TiffCompression::write switches on, so a new value needs a row here and a case there. Anything
// outside the range takes the first row.
void compressionTexts(int value, unsigned& name, unsigned& description)
{
    static constexpr unsigned ids[9][2] = {{14107, 14108}, {14109, 14110}, {14111, 14112},
                                           {14113, 14114}, {14115, 14116}, {14117, 14118},
                                           {14119, 14120}, {14123, 14124}, {14182, 14183}};
    const int i = value >= 0 && value <= 8 ? value : 0;
    name = ids[i][0];
    description = ids[i][1];
}

}  // namespace

// One choice within TiffCompression. It carries just the compression value and its texts; which
// one applies is decided by the selected index of the set that holds it.
TiffCompressionType::TiffCompressionType(Compression compression) : TiffProperty(13), compression_(compression)
{
    unsigned name = 0, description = 0;
    compressionTexts(compression, name, description);
    setPropertyDataType(NoValue);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(name, description);
}

TiffCompressionType* TiffCompressionType::clone() const
{
    return new TiffCompressionType(*this);
}

// A choice does not write itself: the enclosing TiffCompression writes the tag for the selected
// one.
bool TiffCompressionType::write(TIFF* /*tif*/) const
{
    return false;
}

TiffCompression::TiffCompression(int bits, unsigned short photometric, unsigned short samplesPerPixel,
                                 Compression current, bool, bool lzwAllowed)
    : TiffProperty(13)
{
    setIdentifier(FormatCodecPropertyInterface::Compression);
    setPropertyDataType(ExclusiveSet);
    setRequired(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14105, 14106);
    using C = TiffCompressionType;
    // The order of the add calls fixes the members' indexes, and None comes first. An 8-bit gray
    // image with LZW allowed gets None, Lzw, Jpeg, PackBits, Deflate.
    add(C::None, current);
    if (lzwAllowed)
        add(C::Lzw, current);
    // Bitonal pixels get the fax schemes and leave early, so the tests below, Jpeg included, do
    // not apply to them.
    if (bits == 1) {
        add(C::CcittGroup4, current);
        add(C::CcittGroup3, current);
        add(C::CcittRle, current);
        add(C::CcittRleWord, current);
        add(C::PackBits, current);
        add(C::Deflate, current);
        return;
    }
    // Photometric 3 is a palette and 2 is RGB. Lossy JPEG would change palette indexes into those
    // of unrelated colours, so palettes are left out; 24-bit RGB passes through the second half of
    // the test.
    if ((bits < 9 && photometric != 3) || (bits < 25 && photometric == 2))
        add(C::Jpeg, current);
    // A single sample of more than 8 bits is not offered PackBits: 16-bit gray is left with None,
    // Deflate and, where allowed, Lzw.
    if (!(bits > 8 && samplesPerPixel < 2))
        add(C::PackBits, current);
    add(C::Deflate, current);
    // The file's own compression is named even where a writer could not choose it for these
    // pixels (JPEG-compressed YCbCr, say): otherwise the selection would read "None".
    if (selectedCompressionIs(C::None) && current != C::None)
        add(current, current);
}

// An index without a compression member behind it makes the cast yield null, and the answer is
// then false for every compression.
bool TiffCompression::selectedCompressionIs(Compression compression) const
{
    const auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(getSelectedIndex()));
    return member != nullptr && member->type() == compression;
}

// The selection relies on the new member being the last one, so it must be set right after the
// append. The member is a local that ends with this call, so the set must not be left holding its
// address.
void TiffCompression::add(Compression compression, Compression current)
{
    const TiffCompressionType member(compression);
    appendProperty(&member);
    if (compression == current)
        setSelectedIndex(getNumProperties() - 1);
}

TiffCompression* TiffCompression::clone() const
{
    return new TiffCompression(*this);
}

// Chooses only among the members the constructor offered. When the compression is not among them,
// the selection stays as it was.
bool TiffCompression::selectCompression(Compression compression)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        const auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(i));
        if (member != nullptr && member->type() == compression) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

// An index without a compression member answers 0, which write turns into COMPRESSION_NONE.
int TiffCompression::getCompressionType(int index) const
{
    const auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(index));
    return member != nullptr ? member->type() : 0;
}

// Belongs before TiffDataOrganization::write, which reads the compression tag back to size JPEG
// strips. Values without a case, 0 among them, are written as uncompressed.
bool TiffCompression::write(TIFF* tif) const
{
    std::uint16_t value = COMPRESSION_NONE;
    switch (getCompressionType(getSelectedIndex())) {
    case 1:
    case 2: value = COMPRESSION_CCITTRLE; break;
    case 3: value = COMPRESSION_CCITTFAX3; break;
    case 4: value = COMPRESSION_CCITTFAX4; break;
    case 5: value = COMPRESSION_LZW; break;
    case 6: value = COMPRESSION_PACKBITS; break;
    case 7: value = COMPRESSION_JPEG; break;
    case 8: value = COMPRESSION_ADOBE_DEFLATE; break;
    default: break;
    }
    return TIFFSetField(tif, TIFFTAG_COMPRESSION, value) != 0;
}

// ---- photometric and fill order

TiffPhotometricInterpretation::TiffPhotometricInterpretation(Interpretation interpretation)
    : TiffProperty(2), interpretation_(interpretation)
{
    setPropertyDataType(ExclusiveSet);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14133, 14134);
    // The order of the two members matters: index 0 is min-is-white and index 1 min-is-black, the
    // numbers TIFF itself uses, so write can pass the selected index straight to the tag.
    const TiffVoidProperty white(14135, 14136), black(14137, 14138);
    appendProperty(&white);
    appendProperty(&black);
    setSelectedIndex(interpretation);
}

TiffPhotometricInterpretation* TiffPhotometricInterpretation::clone() const
{
    return new TiffPhotometricInterpretation(*this);
}

bool TiffPhotometricInterpretation::write(TIFF* tif) const
{
    return TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(getSelectedIndex())) != 0;
}

TiffFillOrder::TiffFillOrder(Order order) : TiffProperty(6), order_(order)
{
    setPropertyDataType(ExclusiveSet);
    setContextSensitive(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14139, 14140);
    const TiffVoidProperty msb(14141, 14142), lsb(14143, 14144);
    appendProperty(&msb);
    appendProperty(&lsb);
}

TiffFillOrder* TiffFillOrder::clone() const
{
    return new TiffFillOrder(*this);
}

// TIFF counts fill orders from 1, hence the added one: index 0, most significant bit first, is
// written as 1, and index 1 as 2.
bool TiffFillOrder::write(TIFF* tif) const
{
    return TIFFSetField(tif, TIFFTAG_FILLORDER, static_cast<std::uint16_t>(getSelectedIndex() + 1)) != 0;
}

// ---- gray response curve

TiffGrayResponseCurve::TiffGrayResponseCurve() : TiffProperty(7)
{
    setPropertyDataType(Structured);
    setContextSensitive(true);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14145, 14146);
}

TiffGrayResponseCurve* TiffGrayResponseCurve::clone() const
{
    return new TiffGrayResponseCurve(*this);
}

int TiffGrayResponseCurve::responseLevels() const
{
    return static_cast<int>(levels_.size());
}

// The caller's array must have room for responseLevels() floats. Each stored level is divided by
// the divisor, so 1500 with a divisor of 1000 reads as 1.5; a divisor of 0 counts as 1.
void TiffGrayResponseCurve::getResponseLevels(float* levels) const
{
    if (levels == nullptr)
        return;
    for (std::size_t i = 0; i < levels_.size(); ++i)
        levels[i] = static_cast<float>(levels_[i]) / static_cast<float>(divisor_ == 0 ? 1 : divisor_);
}

// Copies the levels, so the caller's array may go away afterwards. A null pointer or a count below
// 1 empties the curve. The divisor is taken as given and is checked only when the curve is
// written.
void TiffGrayResponseCurve::setResponseLevels(int count, const unsigned short* levels, int divisor)
{
    levels_.clear();
    if (count > 0 && levels != nullptr)
        levels_.assign(levels, levels + count);
    divisor_ = divisor;
}

int TiffGrayResponseCurve::tenthDivisor() const
{
    return divisor_;
}

// The pointer refers to the property's own storage: it holds until the next setResponseLevels or
// the end of the object.
const unsigned short* TiffGrayResponseCurve::unscaledData() const
{
    return levels_.empty() ? nullptr : levels_.data();
}

bool TiffGrayResponseCurve::write(TIFF* tif) const
{
    // The tag stores the divisor as a power of ten: 10 gives 1, 1000 gives 3, 100000 gives 5.
    // Another divisor leaves unit at 0, and the curve is refused.
    std::uint16_t unit = 0;
    for (int d = 10, u = 1; u <= 5; d *= 10, ++u)
        if (divisor_ == d)
            unit = static_cast<std::uint16_t>(u);
    if (unit == 0 || levels_.empty())
        return false;
    // libtiff takes the curve as 2^BitsPerSample values: write only a full curve.
    std::uint16_t bits = 1;
    // Bits per sample must already be set on the handle. With 8 bits exactly 256 levels are
    // needed; a shorter array would let libtiff read past its end. The test for more than 16 comes
    // first and keeps the shift in range.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits > 16 || levels_.size() != (std::size_t(1) << bits))
        return false;
    return TIFFSetField(tif, TIFFTAG_GRAYRESPONSEUNIT, unit) &&
           TIFFSetField(tif, TIFFTAG_GRAYRESPONSECURVE, levels_.data());
}

// ---- texts

TiffText::TiffText(TiffFormatCodec::TiffId id, const StringBuffer* text)
    : FormatCodecStringProperty(loadedText(textIds(id).defaultText), 4096), TiffProperty(id)
{
    const TextIds ids = textIds(id);
    // Byte order is a fact about the file and has no tag to set, so it is the one text offered for
    // reading only.
    setUsage(id == TiffFormatCodec::ByteOrder ? Read : ReadWrite);
    setLevel(ImageLevel);
    if (ids.name != 0)
        loadTexts(ids.name, ids.description);
    // The base class's setValue is named on purpose: the override below accepts only Ascii
    // buffers, while a text given here may be of another kind. Without a text the property holds
    // its default.
    if (text != nullptr)
        FormatCodecStringProperty::setValue(*text);
    else
        FormatCodecStringProperty::setValue(loadedText(ids.defaultText));
}

TiffText* TiffText::clone() const
{
    return new TiffText(*this);
}

// Restricts later changes to Ascii buffers; a refused value leaves the old text in place.
bool TiffText::setValue(const StringBuffer& value)
{
    if (value.type() != StringBuffer::Ascii)
        return false;
    return FormatCodecStringProperty::setValue(value);
}

bool TiffText::write(TIFF* tif) const
{
    const ttag_t tag = textIds(tiffId()).tag;
    if (tag == 0)
        return false;
    StringBuffer value;
    getValue(value);
    // The constructor can store a text that is not Ascii, so the conversion is needed here even
    // though setValue refuses such buffers.
    const std::string text = asciiText(value);
    return TIFFSetField(tif, tag, text.c_str()) != 0;
}

// ---- private tags

TiffPrivateTag::TiffPrivateTag(unsigned short tag, TiffDataType type) : TiffProperty(14), type_(type), tag_(tag)
{
    setPropertyDataType(Structured);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14175, 14176);
}

TiffPrivateTag::TiffPrivateTag(const TiffPrivateTag& other) = default;

TiffPrivateTag* TiffPrivateTag::clone() const
{
    return new TiffPrivateTag(*this);
}

// Sizes in memory, by TIFF type code, not sizes in the file: the rationals (5 and 10) take 8 bytes
// in a file, but libtiff exchanges them as 4-byte floats. 0 marks a type this class cannot size.
unsigned TiffPrivateTag::bytesPerItem(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 5: case 9: case 10: case 11: return 4;
    case 12: return 8;
    default: return 0;
    }
}

unsigned TiffPrivateTag::numDataBytes() const
{
    return static_cast<unsigned>(bytes_.size());
}

// All or nothing: a buffer that is too small receives no bytes. A tag without data also answers
// false.
bool TiffPrivateTag::copyOut(void* buffer, std::uint64_t capacity) const
{
    if (buffer == nullptr || bytes_.empty() || capacity < bytes_.size())
        return false;
    std::memcpy(buffer, bytes_.data(), bytes_.size());
    return true;
}

// The size is computed in 64 bits, since 0x40000000 items of 8 bytes would wrap to 0 in 32. The
// limit keeps the byte count within a positive int.
bool TiffPrivateTag::store(const void* values, unsigned count)
{
    const std::uint64_t size = std::uint64_t(count) * bytesPerItem(type_);
    if ((values == nullptr && size != 0) || size > 0x7FFFFFFF)
        return false;
    try {
        // The new bytes are built aside and swapped in only once complete, so a failed allocation
        // leaves the old value and item count intact. It also lets values point into the bytes
        // held now.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        if (size != 0)
            std::memcpy(bytes.data(), values, bytes.size());
        bytes_.swap(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    items_ = count;
    return true;
}

bool TiffPrivateTag::write(TIFF* tif) const
{
    // A type outside 1 to 12 is written as plain undefined bytes.
    const int type = type_ >= 1 && type_ <= 12 ? static_cast<int>(type_) : static_cast<int>(TIFF_UNDEFINED);
    // Static because libtiff keeps the pointer to the name after the field is registered; an
    // automatic array would dangle.
    static char name[] = "PrivateTag";
    const TIFFFieldInfo info = {tag_,  TIFF_VARIABLE2, TIFF_VARIABLE2, static_cast<TIFFDataType>(type),
                                FIELD_CUSTOM, true, type != TIFF_ASCII, name};
    // libtiff refuses to set a tag it does not know, so an unknown one is registered on this
    // handle first. TIFFMergeFieldInfo returns 0 on success, hence the test for non-zero.
    if (TIFFFindField(tif, tag_, TIFF_ANY) == nullptr && TIFFMergeFieldInfo(tif, &info, 1) != 0)
        return false;
    // Ascii fields are registered without a count and take a terminated string. The copy supplies
    // the terminator if the bytes lack one, and text after an embedded zero is not written.
    if (type == TIFF_ASCII) {
        std::string text(bytes_.begin(), bytes_.end());
        return TIFFSetField(tif, tag_, text.c_str()) != 0;
    }
    // The field is registered with a 32-bit count passed ahead of the data, so the cast must match
    // that type in the variable argument list.
    return TIFFSetField(tif, tag_, static_cast<std::uint32_t>(items_), bytes_.data()) != 0;
}

// ---- sample range and page information

TiffSampleRange::TiffSampleRange() : TiffProperty(15)
{
    setPropertyDataType(InclusiveSet);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14180, 14181);
    // getRange and setRange find these members by position, the minimum at 0 and the maximum at 1,
    // so the append order must not change.
    const TiffIntProperty minimum(0, 65535, 0, 14194, 14195), maximum(0, 65535, 255, 14196, 14197);
    appendProperty(&minimum);
    appendProperty(&maximum);
}

TiffSampleRange* TiffSampleRange::clone() const
{
    return new TiffSampleRange(*this);
}

// A member that is missing or of another class falls back to the constructor's defaults, 0 and
// 255.
void TiffSampleRange::getRange(unsigned short& minimum, unsigned short& maximum) const
{
    const auto* low = dynamic_cast<const TiffIntProperty*>(getProperty(0));
    const auto* high = dynamic_cast<const TiffIntProperty*>(getProperty(1));
    minimum = static_cast<unsigned short>(low != nullptr ? low->getValue() : 0);
    maximum = static_cast<unsigned short>(high != nullptr ? high->getValue() : 255);
}

void TiffSampleRange::setRange(unsigned short minimum, unsigned short maximum)
{
    if (auto* low = dynamic_cast<TiffIntProperty*>(getProperty(0)))
        low->setValue(minimum);
    if (auto* high = dynamic_cast<TiffIntProperty*>(getProperty(1)))
        high->setValue(maximum);
}

bool TiffSampleRange::write(TIFF* tif) const
{
    unsigned short minimum = 0, maximum = 0;
    getRange(minimum, maximum);
    return TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, minimum) && TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, maximum);
}

TiffPageInformation::TiffPageInformation(const StringBuffer* documentName, const StringBuffer* pageName,
                                         int pageNumber, int pageCount, const double* x, const double* y)
    : TiffProperty(16)
{
    setPropertyDataType(InclusiveSet);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(14204, 14205);
    TiffStringProperty document(1024, 14206, 14207), page(1024, 14208, 14209);
    TiffIntProperty number(0, 32767, 0, 14210, 14211), count(0, 32767, 0, 14217, 14218);
    TiffDoubleProperty px(0, DBL_MAX, 0, 14212, 14213), py(0, DBL_MAX, 0, 14214, 14215);
    // A null pointer means the file has no such value: the member keeps its default, which the
    // getters below report as absent.
    if (documentName != nullptr)
        document.setValue(*documentName);
    if (pageName != nullptr)
        page.setValue(*pageName);
    number.setValue(pageNumber);
    count.setValue(pageCount);
    if (x != nullptr)
        px.setValue(*x);
    if (y != nullptr)
        py.setValue(*y);
    // The positions are the contract with the getters and write: 0 document, 1 page, 2 number, 3
    // count, 4 and 5 the coordinates.
    for (const FormatCodecPropertyInterface* member :
         std::initializer_list<const FormatCodecPropertyInterface*>{&document, &page, &number, &count, &px, &py})
        appendProperty(member);
}

TiffPageInformation* TiffPageInformation::clone() const
{
    return new TiffPageInformation(*this);
}

namespace {

// Hands out the member's text and answers whether it differs from the default. out is filled even
// when the answer is false, unless the member is missing or of another class.
bool stringMember(const FormatCodecPropertyInterface* member, StringBuffer& out)
{
    const auto* text = dynamic_cast<const TiffStringProperty*>(member);
    if (text == nullptr)
        return false;
    text->getValue(out);
    StringBuffer fallback;
    text->getDefaultValue(fallback);
    // Two texts without characters are the same whatever their kind.
    const auto empty = [](const StringBuffer& b) {
        // Two leading bytes are examined so that a terminator of either one or two bytes counts as
        // empty. The bytes 00 41 are not empty, because the second belongs to a character.
        const unsigned char* d = b.data();
        return d == nullptr || b.numDataBytes() < 1 || (d[0] == 0 && (b.numDataBytes() < 2 || d[1] == 0));
    };
    // Needed before the comparison: two empty buffers of different kinds could compare as unequal,
    // and an unset name would then look set.
    if (empty(out) && empty(fallback))
        return false;
    return !(out == fallback);
}

}  // namespace

bool TiffPageInformation::getDocumentName(StringBuffer& name) const
{
    return stringMember(getProperty(0), name);
}

bool TiffPageInformation::getPageName(StringBuffer& name) const
{
    return stringMember(getProperty(1), name);
}

// The default is 0, so a page number of 0 answers false, although number still receives it.
bool TiffPageInformation::getPageNumber(int& number) const
{
    const auto* member = dynamic_cast<const TiffIntProperty*>(getProperty(2));
    if (member == nullptr)
        return false;
    number = member->getValue();
    int fallback = 0;
    member->getDefaultValue(fallback);
    return number != fallback;
}

// One coordinate away from its default is enough: (0, 2.5) answers true and (0, 0) false. When a
// member is missing, x and y are left untouched.
bool TiffPageInformation::getPosition(double& x, double& y) const
{
    const auto* px = dynamic_cast<const TiffDoubleProperty*>(getProperty(4));
    const auto* py = dynamic_cast<const TiffDoubleProperty*>(getProperty(5));
    if (px == nullptr || py == nullptr)
        return false;
    px->getValue(x);
    py->getValue(y);
    double dx = 0, dy = 0;
    px->getDefaultValue(dx);
    py->getDefaultValue(dy);
    return x != dx || y != dy;
}

bool TiffPageInformation::write(TIFF* tif) const
{
    StringBuffer text;
    // In the statements below ok stands last, after the libtiff calls, so one refused field does
    // not keep the later ones from being tried, while the result still remembers the failure.
    bool ok = true;
    if (getDocumentName(text))
        ok = TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, asciiText(text).c_str()) && ok;
    if (getPageName(text))
        ok = TIFFSetField(tif, TIFFTAG_PAGENAME, asciiText(text).c_str()) && ok;
    const auto* number = dynamic_cast<const TiffIntProperty*>(getProperty(2));
    const auto* count = dynamic_cast<const TiffIntProperty*>(getProperty(3));
    // Unlike the names and the position, the page number is written even at its default, together
    // with the page count, since the tag holds the pair.
    if (number != nullptr && count != nullptr)
        ok = TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(number->getValue()),
                          static_cast<std::uint16_t>(count->getValue())) && ok;
    double x = 0, y = 0;
    if (getPosition(x, y))
        ok = TIFFSetField(tif, TIFFTAG_XPOSITION, static_cast<float>(x)) &&
             TIFFSetField(tif, TIFFTAG_YPOSITION, static_cast<float>(y)) && ok;
    return ok;
}

// ---- sample format and no-data value

TiffSampleFormatProperty::TiffSampleFormatProperty(SampleFormat format) : FormatCodecSampleFormatProperty(format)
{
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14201, 14202);
}

TiffSampleFormatProperty* TiffSampleFormatProperty::clone() const
{
    return new TiffSampleFormatProperty(*this);
}

bool TiffSampleFormatProperty::write(TIFF* tif) const
{
    // A format outside the three cases is written as void, TIFF's value for untyped data.
    std::uint16_t value = SAMPLEFORMAT_VOID;
    switch (getValue()) {
    case UnsignedInteger: value = SAMPLEFORMAT_UINT; break;
    case SignedInteger: value = SAMPLEFORMAT_INT; break;
    case FloatingPoint: value = SAMPLEFORMAT_IEEEFP; break;
    }
    return TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, value) != 0;
}

TiffVoidDataProperty::TiffVoidDataProperty()
{
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(14219, 14220);
}

TiffVoidDataProperty* TiffVoidDataProperty::clone() const
{
    return new TiffVoidDataProperty(*this);
}

// Accepts just the three types that write can turn into text; another type is refused and the
// current one stays.
bool TiffVoidDataProperty::setDataType(DataType type)
{
    if (type != Short && type != Int && type != Float)
        return false;
    return FormatCodecVoidDataProperty::setDataType(type);
}

bool TiffVoidDataProperty::write(TIFF* tif) const
{
    // A double holds every short, 32-bit int and float exactly, so one variable and one format
    // serve all three types.
    double value = 0;
    short s = 0;
    int i = 0;
    float f = 0;
    switch (dataType()) {
    case Short: getValue(s); value = s; break;
    case Int: getValue(i); value = i; break;
    case Float: getValue(f); value = f; break;
    default: return false;
    }
    char text[512];
    // The value is stored as decimal text with six places: a short of -9999 becomes
    // "-9999.000000", 12 characters. Truncated output is refused, as a cut number would read as a
    // different value.
    const int length = std::snprintf(text, sizeof text, "%f", value);
    if (length < 0 || length >= static_cast<int>(sizeof text))
        return false;
    TiffPrivateTag tag(42113, TiffPrivateTag::Ascii);
    // The count includes the terminating zero, so that example stores 13 bytes.
    tag.setValue(text, static_cast<unsigned>(length + 1));
    return tag.write(tif);
}
