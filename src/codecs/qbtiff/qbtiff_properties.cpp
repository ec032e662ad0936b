// The QBTiff property classes, the companion metadata, the GeoTIFF twins and the
// property set of a QBTiff directory.
#include "codecs/qbtiff/qbtiff_properties.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/correlation.h"
#include "codec/format_string.h"
#include "codec/side_file_io.h"
#include "codecs/tiff/tiff_file.h"
#include "codecs/tiff/tiff_property_set.h"
#include "runtime/text_encoding.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// This codec's texts sit 9000 above the TIFF codec's, in the same order; ids of
// other ranges are this codec's already.
unsigned qbText(unsigned tiffText)
{
    // The range test makes the mapping safe to repeat. Id 14141 becomes 23141, and 23141 then
    // passes through unchanged because it is above 14999, so an object that already carries this
    // codec's texts can be relabelled again without drifting to 32141.
    return tiffText >= 14000 && tiffText < 15000 ? tiffText + 9000 : tiffText;
}

// The QBTiff twin of a member of a TIFF property set.
std::unique_ptr<FormatCodecPropertyInterface> qbMember(const FormatCodecPropertyInterface& member)
{
    // The first cast that succeeds decides the twin, so a class derived from another one in this
    // chain has to be tested before its base; otherwise the copy would be made as the base kind.
    if (const auto* p = dynamic_cast<const TiffCompressionType*>(&member))
        return std::make_unique<QBTiffCompressionType>(*p);
    if (const auto* p = dynamic_cast<const TiffVoidProperty*>(&member))
        return std::make_unique<QBTiffVoidProperty>(*p);
    if (const auto* p = dynamic_cast<const TiffIntProperty*>(&member))
        return std::make_unique<QBTiffIntProperty>(*p);
    if (const auto* p = dynamic_cast<const TiffDoubleProperty*>(&member))
        return std::make_unique<QBTiffDoubleProperty>(*p);
    if (const auto* p = dynamic_cast<const TiffStringProperty*>(&member))
        return std::make_unique<QBTiffStringProperty>(*p);
    // A member of none of these kinds is copied as it is and keeps the texts it came with. The
    // unique_ptr takes over the clone.
    return std::unique_ptr<FormatCodecPropertyInterface>(member.clone());
}

}  // namespace

// Every constructor ends in the same two steps: read-only usage, and this codec's texts
// in place of the twin's (members of sets too).
#define QBTIFF_RELABEL()                                                  \
    do {                                                                  \
        setUsage(Read);                                                   \
        loadTexts(qbText(nameResourceId()), qbText(descriptionResourceId())); \
    } while (false)
// Each member is replaced at its own index, so the order of the set and any index held by a caller
// stay meaningful. The twin made by qbMember is destroyed at the end of the setProperty statement,
// so its pointer must not be kept beyond that call.
#define QBTIFF_RELABEL_MEMBERS()                                \
    do {                                                        \
        for (int i = 0; i < getNumProperties(); ++i)            \
            if (const auto* member = getProperty(i))            \
                setProperty(i, qbMember(*member).get());        \
    } while (false)

// The ids may come from either range: a TIFF id is shifted and one of this codec's own is kept.
// QBTiffFillOrder depends on the second case when it passes 23141 and 23232.
QBTiffVoidProperty::QBTiffVoidProperty(unsigned nameId, unsigned descriptionId) : TiffVoidProperty(nameId, descriptionId)
{
    QBTIFF_RELABEL();
}
// Converts a TIFF property: the base copy constructor carries over its state, then usage and texts
// are overwritten. The relabelling has to come second, because the copy brings the twin's usage
// and text ids with it.
QBTiffVoidProperty::QBTiffVoidProperty(const TiffVoidProperty& twin) : TiffVoidProperty(twin)
{
    QBTIFF_RELABEL();
}
// The caller owns the result. Each property class here overrides clone so that a copy made through
// a base pointer keeps its QBTiff type instead of falling back to the TIFF one.
QBTiffVoidProperty* QBTiffVoidProperty::clone() const
{
    return new QBTiffVoidProperty(*this);
}

// Range and default go to the base unchanged; only usage and texts differ from the TIFF property.
QBTiffIntProperty::QBTiffIntProperty(int minimum, int maximum, int defaultValue, unsigned nameId,
                                     unsigned descriptionId)
    : TiffIntProperty(minimum, maximum, defaultValue, nameId, descriptionId)
{
    QBTIFF_RELABEL();
}
QBTiffIntProperty::QBTiffIntProperty(const TiffIntProperty& twin) : TiffIntProperty(twin)
{
    QBTIFF_RELABEL();
}
QBTiffIntProperty* QBTiffIntProperty::clone() const
{
    return new QBTiffIntProperty(*this);
}

QBTiffDoubleProperty::QBTiffDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId,
                                           unsigned descriptionId)
    : TiffDoubleProperty(minimum, maximum, defaultValue, nameId, descriptionId)
{
    QBTIFF_RELABEL();
}
QBTiffDoubleProperty::QBTiffDoubleProperty(const TiffDoubleProperty& twin) : TiffDoubleProperty(twin)
{
    QBTIFF_RELABEL();
}
QBTiffDoubleProperty* QBTiffDoubleProperty::clone() const
{
    return new QBTiffDoubleProperty(*this);
}

// The byte limit is handed straight to the base, which this class does not adjust.
QBTiffStringProperty::QBTiffStringProperty(int maximumBytes, unsigned nameId, unsigned descriptionId)
    : TiffStringProperty(maximumBytes, nameId, descriptionId)
{
    QBTIFF_RELABEL();
}
QBTiffStringProperty::QBTiffStringProperty(const TiffStringProperty& twin) : TiffStringProperty(twin)
{
    QBTIFF_RELABEL();
}
QBTiffStringProperty* QBTiffStringProperty::clone() const
{
    return new QBTiffStringProperty(*this);
}

QBTiffDensity::QBTiffDensity(double x, double y, Units units) : TiffDensity(x, y, units)
{
    QBTIFF_RELABEL();
}
QBTiffDensity::QBTiffDensity(const TiffDensity& twin) : TiffDensity(twin)
{
    QBTIFF_RELABEL();
}
QBTiffDensity* QBTiffDensity::clone() const
{
    return new QBTiffDensity(*this);
}

// There is no conversion from a TIFF twin here: newQBTiffPropertySet drops the TIFF set's
// transparency and adds this one according to qbTransparent.
QBTiffTransparency::QBTiffTransparency()
{
    QBTIFF_RELABEL();
}
QBTiffTransparency* QBTiffTransparency::clone() const
{
    return new QBTiffTransparency(*this);
}

QBTiffPhotometricInterpretation::QBTiffPhotometricInterpretation(Interpretation interpretation)
    : TiffPhotometricInterpretation(interpretation)
{
    QBTIFF_RELABEL();
    // The base constructor fills the set with TIFF members, so relabelling the set alone would
    // leave its choices showing the TIFF codec's texts.
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffPhotometricInterpretation::QBTiffPhotometricInterpretation(const TiffPhotometricInterpretation& twin)
    : TiffPhotometricInterpretation(twin)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffPhotometricInterpretation* QBTiffPhotometricInterpretation::clone() const
{
    return new QBTiffPhotometricInterpretation(*this);
}

QBTiffCompressionType::QBTiffCompressionType(Compression compression) : TiffCompressionType(compression)
{
    QBTIFF_RELABEL();
}
QBTiffCompressionType::QBTiffCompressionType(const TiffCompressionType& twin) : TiffCompressionType(twin)
{
    QBTIFF_RELABEL();
}
QBTiffCompressionType* QBTiffCompressionType::clone() const
{
    return new QBTiffCompressionType(*this);
}

QBTiffCompression::QBTiffCompression(int bits, unsigned short photometric, unsigned short samplesPerPixel,
                                     Compression current)
    : TiffCompression(bits, photometric, samplesPerPixel, current, false, false)
{
    QBTIFF_RELABEL();
    // The offered compressions are chosen by the base from depth, photometric and sample count.
    // This step changes their type and texts, not which ones are offered; qbMember turns each
    // TiffCompressionType into a QBTiffCompressionType.
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffCompression::QBTiffCompression(const TiffCompression& twin) : TiffCompression(twin)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffCompression* QBTiffCompression::clone() const
{
    return new QBTiffCompression(*this);
}

QBTiffDataOrganization::QBTiffDataOrganization(Organization organization, int tileMultiple)
    : TiffDataOrganization(organization, tileMultiple)
{
    QBTIFF_RELABEL();
}
QBTiffDataOrganization::QBTiffDataOrganization(const TiffDataOrganization& twin) : TiffDataOrganization(twin)
{
    QBTIFF_RELABEL();
}
QBTiffDataOrganization* QBTiffDataOrganization::clone() const
{
    return new QBTiffDataOrganization(*this);
}

namespace {
// The first member's description is a text of this codec's own.
constexpr unsigned kMsbFirstName = 23141, kMsbFirstDescription = 23232;
}  // namespace

QBTiffFillOrder::QBTiffFillOrder(Order order) : TiffFillOrder(order)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
    const QBTiffVoidProperty msb(kMsbFirstName, kMsbFirstDescription);
    // Relabelling gives the first member only the shifted form of its twin's description.
    // Replacing the whole member puts in 23232 instead; both ids lie above 14999, so the
    // QBTiffVoidProperty constructor leaves them alone.
    setProperty(0, &msb);
}
QBTiffFillOrder::QBTiffFillOrder(const TiffFillOrder& twin) : TiffFillOrder(twin)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
    const QBTiffVoidProperty msb(kMsbFirstName, kMsbFirstDescription);
    // The conversion needs the same replacement, since the copied twin arrives with the TIFF
    // codec's first member.
    setProperty(0, &msb);
}
QBTiffFillOrder* QBTiffFillOrder::clone() const
{
    return new QBTiffFillOrder(*this);
}

QBTiffGrayResponseCurve::QBTiffGrayResponseCurve()
{
    QBTIFF_RELABEL();
}
QBTiffGrayResponseCurve::QBTiffGrayResponseCurve(const TiffGrayResponseCurve& twin) : TiffGrayResponseCurve(twin)
{
    QBTIFF_RELABEL();
}
QBTiffGrayResponseCurve* QBTiffGrayResponseCurve::clone() const
{
    return new QBTiffGrayResponseCurve(*this);
}

// newQBTiffFramePropertySet uses this form for the byte order text; texts taken over from a TIFF
// set come through the converting constructor below.
QBTiffText::QBTiffText(QBTiffFormatCodec::TiffId id, const StringBuffer* text) : TiffText(id, text)
{
    QBTIFF_RELABEL();
}
QBTiffText::QBTiffText(const TiffText& twin) : TiffText(twin)
{
    QBTIFF_RELABEL();
}
QBTiffText* QBTiffText::clone() const
{
    return new QBTiffText(*this);
}

QBTiffPrivateTag::QBTiffPrivateTag(unsigned short tag, TiffDataType type) : TiffPrivateTag(tag, type)
{
    QBTIFF_RELABEL();
}
// newPrivateTagProperty reads a tag as a TIFF property first and converts it here, so the tag's
// value is already in the twin and no file access is needed.
QBTiffPrivateTag::QBTiffPrivateTag(const TiffPrivateTag& twin) : TiffPrivateTag(twin)
{
    QBTIFF_RELABEL();
}
QBTiffPrivateTag* QBTiffPrivateTag::clone() const
{
    return new QBTiffPrivateTag(*this);
}

QBTiffSampleRange::QBTiffSampleRange()
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffSampleRange::QBTiffSampleRange(const TiffSampleRange& twin) : TiffSampleRange(twin)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffSampleRange* QBTiffSampleRange::clone() const
{
    return new QBTiffSampleRange(*this);
}

QBTiffSampleFormatProperty::QBTiffSampleFormatProperty(SampleFormat format) : TiffSampleFormatProperty(format)
{
    QBTIFF_RELABEL();
}
QBTiffSampleFormatProperty::QBTiffSampleFormatProperty(const TiffSampleFormatProperty& twin)
    : TiffSampleFormatProperty(twin)
{
    QBTIFF_RELABEL();
}
QBTiffSampleFormatProperty* QBTiffSampleFormatProperty::clone() const
{
    return new QBTiffSampleFormatProperty(*this);
}

QBTiffVoidDataProperty::QBTiffVoidDataProperty()
{
    QBTIFF_RELABEL();
}
QBTiffVoidDataProperty::QBTiffVoidDataProperty(const TiffVoidDataProperty& twin) : TiffVoidDataProperty(twin)
{
    QBTIFF_RELABEL();
}
QBTiffVoidDataProperty* QBTiffVoidDataProperty::clone() const
{
    return new QBTiffVoidDataProperty(*this);
}

// As with transparency, no TIFF twin is converted: the type is worked out afresh by qbAssociation,
// whose fallback differs from the TIFF set's.
QBTiffAssociation::QBTiffAssociation(AssociationType type) : TiffAssociation(type)
{
    QBTIFF_RELABEL();
}
QBTiffAssociation* QBTiffAssociation::clone() const
{
    return new QBTiffAssociation(*this);
}

QBTiffPageInformation::QBTiffPageInformation(const StringBuffer* documentName, const StringBuffer* pageName,
                                             int pageNumber, int pageCount, const double* x, const double* y)
    : TiffPageInformation(documentName, pageName, pageNumber, pageCount, x, y)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffPageInformation::QBTiffPageInformation(const TiffPageInformation& twin) : TiffPageInformation(twin)
{
    QBTIFF_RELABEL();
    QBTIFF_RELABEL_MEMBERS();
}
QBTiffPageInformation* QBTiffPageInformation::clone() const
{
    return new QBTiffPageInformation(*this);
}

#undef QBTIFF_RELABEL
#undef QBTIFF_RELABEL_MEMBERS

// ---- companion metadata

Imgo::FileSpecifier QBTIFFExternalMetaData::companionOf(const Imgo::FileSpecifier& image)
{
    // An empty specifier stands for "no companion". Images that are not given by a file path have
    // no neighbouring file to look for, and the constructor below tests the result's type before
    // reading.
    if (image.type() != Imgo::FileSpecifier::FilePath)
        return Imgo::FileSpecifier();
    const std::u16string path = SideFiles::pathText(image);
    if (path.empty())
        return Imgo::FileSpecifier();
    // The extension is in capitals, which matters on file systems that distinguish case.
    return SideFiles::pathSpecifier(SideFiles::withExtension(path, u".XML"));
}

// Starts as an empty UTF-8 string and stays so if any step below returns early. Callers must ask
// hasValidMetaData() before using the value, as newQBTiffPropertySet does.
QBTIFFExternalMetaData::QBTIFFExternalMetaData(const Imgo::FileSpecifier& image)
    : FormatCodecStringProperty(StringBuffer(0, StringBuffer::Utf8), 2), image_(image)
{
    setUsage(Read);
    setLevel(ImageLevel);
    const Imgo::FileSpecifier companion = companionOf(image);
    std::string bytes;
    // The size is capped before anything is read: the companion is held whole.
    if (companion.type() != Imgo::FileSpecifier::FilePath ||
        !SideFiles::readWholeFile(companion, 0, static_cast<std::size_t>(kMaximumBytes), bytes))
        return;
    // The narrowing to int holds only while kMaximumBytes fits an int, so keep that in mind when
    // raising the cap.
    const int size = static_cast<int>(bytes.size());
    const StringBuffer value(size, reinterpret_cast<const unsigned char*>(bytes.data()), StringBuffer::Utf8);
    // If the buffer does not hold exactly the bytes that were read, the companion is ignored
    // rather than shown cut short.
    if (value.numDataBytes() != size)
        return;
    setValue(value);
    // The base was given a limit of 2, so the real length is recorded here for
    // maximumStringBytes(). The valid flag is set last, after the value and its length are in
    // place.
    maximumBytes_ = size;
    stringType_ = 1;
    valid_ = true;
}

// Copies the text already loaded; the companion file is not read again.
QBTIFFExternalMetaData* QBTIFFExternalMetaData::clone() const
{
    return new QBTIFFExternalMetaData(*this);
}

int QBTIFFExternalMetaData::maximumStringBytes() const
{
    return maximumBytes_;
}

int QBTIFFExternalMetaData::getStringType() const
{
    return stringType_;
}

// ---- geo-referencing

QBGeoTIFFUtils::QBGeoTIFFUtils(TIFF* tif, const StringBuffer& /*csvDirectory*/, bool writeOnDestruction)
    : GeoTIFFUtils(tif, writeOnDestruction)
{
}

QBGeoTIFFUtils::QBGeoTIFFUtils(TIFF* tif, bool writeOnDestruction) : GeoTIFFUtils(tif, writeOnDestruction) {}

QBGeoTiffCorrelation::QBGeoTiffCorrelation(void* tif, const StringBuffer& csvDirectory, bool writeMode)
    : GeoTiffCorrelation(tif, csvDirectory, writeMode)
{
    relabel();
}

QBGeoTiffCorrelation::QBGeoTiffCorrelation(void* tif, bool writeMode) : GeoTiffCorrelation(tif, writeMode)
{
    relabel();
}

// Takes the same steps as QBTIFF_RELABEL, which is no longer defined at this point. Both
// constructors must call it, as the base leaves the TIFF codec's text ids in place.
void QBGeoTiffCorrelation::relabel()
{
    setUsage(Read);
    loadTexts(qbText(nameResourceId()), qbText(descriptionResourceId()));
}

QBGeoTiffCorrelation* QBGeoTiffCorrelation::clone() const
{
    return new QBGeoTiffCorrelation(*this);
}

void QBGeoTiffCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    GeoTiffCorrelation::getCoordinateSystemDescription(description);
    // A system without a name gets this codec's wording of "unnamed".
    StringBuffer unnamed;
    // The base reports a missing name only through its wording, so the result is compared with
    // that text, 14179, and exchanged for its counterpart 9000 higher, 23179. Any other
    // description is passed on untouched.
    Imgo::loadCodecText(14179, unnamed);
    if (stringBuffersMatch(description, unnamed))
        Imgo::loadCodecText(23179, description);
}

QBGeoTiffCorrelation* newQBGeoTiffCorrelation(TIFF* tif, const Imgo::ImageFormatCodec* codec, bool writeMode)
{
    // Only a QBTiff codec has a CSV directory to pass on. A null codec or one of another class
    // fails the cast and gets the constructor without a directory. Either way the result is
    // non-null and belongs to the caller, who still has to check isValid().
    if (const auto* qb = dynamic_cast<const QBTiffFormatCodec*>(codec)) {
        StringBuffer directory;
        qb->getPathToCsvFiles(directory);
        return new QBGeoTiffCorrelation(tif, directory, writeMode);
    }
    return new QBGeoTiffCorrelation(tif, writeMode);
}

// ---- private tags

int privateTagNumber(const StringBuffer& name)
{
    // Zero means "not a private tag name", so callers test for a number above zero. A buffer of
    // another encoding is refused before its bytes are read as char.
    if (name.type() != StringBuffer::Ascii || name.data() == nullptr)
        return 0;
    const char* text = reinterpret_cast<const char*>(name.data());
    // The length is bounded by the buffer's byte count because the text need not end in a zero; if
    // a terminator is counted in that size, strnlen stops before it.
    return tiffPrivateTagNumber(text, ::strnlen(text, static_cast<std::size_t>(name.numDataBytes())));
}

bool isPrivateTagName(const StringBuffer& name)
{
    return privateTagNumber(name) > 0;
}

QBTiffPrivateTag* newPrivateTagProperty(TIFF* tif, int tag)
{
    // The TIFF property is only an intermediate: it is freed on return, and the caller owns the
    // QBTiff copy. When nothing was read the cast of the null pointer is null too, so the answer
    // is null.
    std::unique_ptr<FormatCodecPropertyInterface> read(tiffReadPrivateTag(tif, tag));
    const auto* twin = dynamic_cast<const TiffPrivateTag*>(read.get());
    return twin != nullptr ? new QBTiffPrivateTag(*twin) : nullptr;
}

QBTiffPrivateTag* readPrivateTagByName(const Imgo::FileSpecifier& image, const StringBuffer& name)
{
    const int tag = privateTagNumber(name);
    // The name is checked before the file is touched, so asking for an ordinary property name
    // costs no file access.
    if (tag <= 0 || image.type() != Imgo::FileSpecifier::FilePath)
        return nullptr;
    // In a libtiff mode string the "m" turns memory mapping off.
    TiffHandle tif = tiffOpenFile(Imgo::toFileName(image.string()), "rm");
    // Only the first directory is searched; a tag present just in a later one gives null.
    if (!tif || !TIFFSetDirectory(tif.get(), 0))
        return nullptr;
    return newPrivateTagProperty(tif.get(), tag);
}

// ---- the sets

namespace {

// Chooses the twin by the first matching cast, under the same ordering rule as qbMember.
// Transparency and association are absent because newQBTiffPropertySet filters them out before
// calling this.
std::unique_ptr<FormatCodecPropertyInterface> qbTwinOf(const FormatCodecPropertyInterface& p)
{
    if (const auto* t = dynamic_cast<const TiffDensity*>(&p))
        return std::make_unique<QBTiffDensity>(*t);
    if (const auto* t = dynamic_cast<const TiffPhotometricInterpretation*>(&p))
        return std::make_unique<QBTiffPhotometricInterpretation>(*t);
    if (const auto* t = dynamic_cast<const TiffCompression*>(&p))
        return std::make_unique<QBTiffCompression>(*t);
    if (const auto* t = dynamic_cast<const TiffDataOrganization*>(&p))
        return std::make_unique<QBTiffDataOrganization>(*t);
    if (const auto* t = dynamic_cast<const TiffFillOrder*>(&p))
        return std::make_unique<QBTiffFillOrder>(*t);
    if (const auto* t = dynamic_cast<const TiffGrayResponseCurve*>(&p))
        return std::make_unique<QBTiffGrayResponseCurve>(*t);
    if (const auto* t = dynamic_cast<const TiffText*>(&p))
        return std::make_unique<QBTiffText>(*t);
    if (const auto* t = dynamic_cast<const TiffSampleRange*>(&p))
        return std::make_unique<QBTiffSampleRange>(*t);
    if (const auto* t = dynamic_cast<const TiffSampleFormatProperty*>(&p))
        return std::make_unique<QBTiffSampleFormatProperty>(*t);
    if (const auto* t = dynamic_cast<const TiffVoidDataProperty*>(&p))
        return std::make_unique<QBTiffVoidDataProperty>(*t);
    if (const auto* t = dynamic_cast<const TiffPageInformation*>(&p))
        return std::make_unique<QBTiffPageInformation>(*t);
    return std::unique_ptr<FormatCodecPropertyInterface>(p.clone());  // the bitonal colours
}

// Unlike the TIFF set: any alpha kind but associated counts, and four samples need no
// RGB photometric.
bool qbTransparent(std::uint16_t samples, std::uint16_t bitsPerSample, std::uint16_t extraCount,
                   const std::uint16_t* extra)
{
    // Extra samples do not count as colour: four 8-bit samples with one extra give (4 - 1) * 8 =
    // 24, while two extras give 16 and end in false. More extras than samples makes the result
    // negative, which is refused as well.
    const int colourBits = (int(samples) - int(extraCount)) * int(bitsPerSample);
    if (colourBits < 24)
        return false;
    // With exactly 24 colour bits and one extra sample, the kind of that sample decides, so
    // associated alpha answers false here.
    if (colourBits == 24 && extraCount == 1 && extra != nullptr)
        return extra[0] == EXTRASAMPLE_UNSPECIFIED || extra[0] == EXTRASAMPLE_UNASSALPHA;
    // Four 8-bit samples without extras make 32 colour bits and answer true; plain RGB, with 24
    // bits and three samples, answers false.
    return samples == 4;
}

// Unlike the TIFF set, a directory with no subfile bit is "attached", not a page.
Imgo::FormatCodecAssociation::AssociationType qbAssociation(std::uint32_t subfile)
{
    using A = Imgo::FormatCodecAssociation;
    // Several bits can be set at once, so the order of the tests is a ranking: reduced resolution
    // beats page, and page beats mask. A subfile value with both the reduced and mask bits is
    // reported as reduced resolution.
    if (subfile & FILETYPE_REDUCEDIMAGE)
        return A::ReducedResolution;
    if (subfile & FILETYPE_PAGE)
        return A::Page;
    if (subfile & FILETYPE_MASK)
        return A::Mask;
    return A::Attached;
}

}  // namespace

QBTiffFormatCodecPropertySetIterator* newQBTiffPropertySet(TIFF* tif, const Imgo::FileSpecifier& image)
{
    auto set = std::make_unique<QBTiffFormatCodecPropertySetIterator>();
    // The TIFF set is built first from the handle's current directory and then rewritten member by
    // member. It must outlive the loop, whose pointers lead into it.
    std::unique_ptr<TiffFormatCodecPropertySetIterator> tiff(newTiffPropertySet(tif, false, false));
    std::uint16_t samples = 1, bitsPerSample = 1, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    // The array behind extra belongs to the libtiff handle: it must not be freed, nor used after
    // the handle moves to another directory. It stays null if the call does not supply one.
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Starting as true when no transparency is wanted switches off both places that could add it,
    // in the loop and after it.
    bool transparencyPlaced = !qbTransparent(samples, bitsPerSample, extraCount, extra);
    std::unique_ptr<FormatCodecPropertyInterface> page;
    for (tiff->start(); !tiff->endOfList(); tiff->step()) {
        const FormatCodecPropertyInterface* p = tiff->openProperty();
        tiff->closeProperty();
        // The TIFF set's transparency and association are left out because this codec decides both
        // by its own rules; keeping them would list each kind twice.
        if (p == nullptr || dynamic_cast<const TiffTransparency*>(p) != nullptr ||
            dynamic_cast<const TiffAssociation*>(p) != nullptr)
            continue;
        // Transparency goes in before the first remaining property that is not a density. A TIFF
        // set of density then photometric becomes density, transparency, photometric.
        if (!transparencyPlaced && dynamic_cast<const TiffDensity*>(p) == nullptr) {
            set->add(QBTiffTransparency());
            transparencyPlaced = true;
        }
        // Held back so that page information can follow the association, which is added only after
        // the loop.
        if (dynamic_cast<const TiffPageInformation*>(p) != nullptr) {
            page = qbTwinOf(*p);
            continue;
        }
        set->add(*qbTwinOf(*p));
    }
    // Reached with the flag still false when the loop met nothing but densities or skipped
    // members, so transparency then closes the list.
    if (!transparencyPlaced)
        set->add(QBTiffTransparency());
    // Zero, meaning no subfile bit, makes the association "attached".
    std::uint32_t subfile = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
    set->add(QBTiffAssociation(qbAssociation(subfile)));
    if (page != nullptr)
        set->add(*page);
    // The companion is looked up and read each time a set is built, so a changed file shows up in
    // the next set, not in one already handed out.
    const QBTIFFExternalMetaData metadata(image);
    if (metadata.hasValidMetaData())
        set->add(metadata);
    return set.release();
}

QBTiffFormatCodecPropertySetIterator* newQBTiffFramePropertySet(TIFF* tif, const Imgo::FileSpecifier& image,
                                                                const Imgo::ImageFormatCodec* codec,
                                                                Imgo::FormatCodecPropertySetIterator* sideFiles)
{
    // The unique_ptr holds the set until release(), so an exception in any later step does not
    // leak it. The caller owns what is returned.
    std::unique_ptr<QBTiffFormatCodecPropertySetIterator> set(newQBTiffPropertySet(tif, image));
    // Text 23173 names a byte order other than the machine's, 23174 the machine's own.
    StringBuffer order;
    Imgo::loadCodecText(TIFFIsByteSwapped(tif) ? 23173 : 23174, order);
    set->add(QBTiffText(TiffFormatCodec::ByteOrder, &order));
    // Opened for reading, and added only if the directory yields a valid correlation. It precedes
    // those from side files, so a search from the front meets the embedded one first.
    std::unique_ptr<QBGeoTiffCorrelation> geo(newQBGeoTiffCorrelation(tif, codec, false));
    if (geo->isValid())
        set->add(*geo);
    // The iterator is borrowed and may be null. Its position is shared with whoever else uses it,
    // so it must not be in the middle of another walk when this function is called.
    if (sideFiles != nullptr) {
        for (sideFiles->start(); !sideFiles->endOfList(); sideFiles->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles->openProperty());
            sideFiles->closeProperty();
            // Entries of other kinds, and null ones, fail the cast and are passed over along with
            // invalid correlations.
            if (correlation != nullptr && correlation->isValid())
                set->add(*correlation);
        }
        // Rewinds the borrowed iterator so that its next user starts at the first entry instead of
        // the end.
        sideFiles->start();
    }
    return set.release();
}
