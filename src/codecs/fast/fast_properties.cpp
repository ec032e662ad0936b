// The FAST property family, the frame's property set and its correlation.
#include "codecs/fast/fast_properties.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/correlation_cs_info.h"
#include "codec/format_string.h"
#include "codec/resource_finder.h"
#include "codecs/fast/fast_header.h"
#include "runtime/text_encoding.h"

using Imgo::StringBuffer;
using Id = FASTCustomProperty::FASTPropertyId;

namespace {

// A pair of string resource numbers, as passed to loadTexts. Keeping them together lets one FAST
// id select both.
struct TextIds {
    unsigned int name;
    unsigned int description;
};

// Name and description ids by FAST id (0 unused; 26 has a name only).
constexpr TextIds kTexts[28] = {
    {0, 0},         {25235, 25236}, {25246, 25247}, {25192, 25193}, {25194, 25195}, {25196, 25197},
    {25198, 25199}, {25200, 25201}, {25202, 25203}, {25208, 25209}, {25213, 25214}, {25218, 25219},
    {25230, 25231}, {25232, 25234}, {25108, 25109}, {25172, 25173}, {25174, 25175}, {25176, 25177},
    {25178, 25179}, {25180, 25181}, {25182, 25183}, {25184, 25185}, {25186, 25187}, {25188, 25189},
    {25190, 25191}, {25104, 25105}, {25228, 0},     {25106, 25107},
};

// Ids outside 1 to 27 give a pair of zeros instead of reading past the table.
TextIds textsOf(int id) { return id >= 1 && id <= 27 ? kTexts[id] : TextIds{0, 0}; }

// The length passed includes the terminating zero, hence the + 1. The text must therefore be a
// terminated string, as FASTHeader::field produces.
StringBuffer asciiText(const char* text)
{
    return StringBuffer(int(std::strlen(text)) + 1, reinterpret_cast<const unsigned char*>(text), StringBuffer::Ascii);
}


}  // namespace

FASTCustomProperty::~FASTCustomProperty() = default;
FASTCustomProperty::FASTPropertyId FASTCustomProperty::getFASTId() const { return fastId_; }

int loadFASTPropertyName(FASTCustomProperty::FASTPropertyId id, StringBuffer& text)
{
    // The return value tells whether the id is known, not whether a text was loaded: the result of
    // the load is not looked at. For an unknown id the text argument is left as it was.
    if (id < 1 || id > 27)
        return 0;
    ImgoResourceFinder::formatLoadString(textsOf(id).name, text);
    return 1;
}

bool matchesFASTPropertyName(FASTCustomProperty::FASTPropertyId id, const StringBuffer& name)
{
    if (id < 1 || id > 27)
        return false;
    StringBuffer text;
    // The comparison is with the name as loaded from the resources, so the name to look for must
    // be in that same wording. A name that cannot be loaded matches nothing.
    if (!ImgoResourceFinder::formatLoadString(textsOf(id).name, text))
        return false;
    return stringBuffersMatch(text, name);
}

// Identifier 0, read, image level, the id's texts.
#define FAST_COMMON_SETTINGS(id, required)        \
    do {                                          \
        const TextIds texts = textsOf(id);        \
        setIdentifier(Custom);                    \
        setContextSensitive(false);               \
        setUsage(Read);                           \
        setLevel(ImageLevel);                     \
        setRequired(required);                    \
        loadTexts(texts.name, texts.description); \
    } while (false)

FASTStringValue::FASTStringValue(FASTPropertyId id, const StringBuffer& text, int maximumBytes, bool required)
    : FormatCodecStringProperty(text, maximumBytes), FASTCustomProperty(id)
{
    // The settings come from a macro rather than a shared base method because the setters belong
    // to the property base, which each value class reaches through a different parent. The id must
    // be one that textsOf knows, or the texts are loaded with number 0.
    FAST_COMMON_SETTINGS(id, required);
    setValue(text);
}
FASTStringValue::~FASTStringValue() = default;

FASTIntValue::FASTIntValue(FASTPropertyId id, int value)
    : FormatCodecIntProperty(value, value, value), FASTCustomProperty(id)
{
    // Integer properties are always marked as required, while the string and double classes leave
    // that to the class built on them.
    FAST_COMMON_SETTINGS(id, true);
    setValue(value);
}
FASTIntValue::~FASTIntValue() = default;

FASTDoubleValue::FASTDoubleValue(FASTPropertyId id, double value, bool required)
    : FormatCodecDoubleProperty(value, value, value), FASTCustomProperty(id)
{
    FAST_COMMON_SETTINGS(id, required);
    setValue(value);
}
FASTDoubleValue::~FASTDoubleValue() = default;

// An entry of a code set that carries no value, only a name and a description. It has no FAST id,
// so its text numbers are passed in instead of being looked up in kTexts.
FASTVoidProperty::FASTVoidProperty(unsigned int nameId, unsigned int descriptionId) : FASTCustomProperty(NoFASTId)
{
    setPropertyDataType(NoValue);
    setIdentifier(Custom);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(nameId, descriptionId);
}
FASTVoidProperty::~FASTVoidProperty() = default;
// The copy is created with new and belongs to the caller.
FASTVoidProperty* FASTVoidProperty::clone() const { return new FASTVoidProperty(*this); }

// Builds one entry per possible code and marks the one that the header gave. The members must be
// in the order of the parser's code table, since selected is a position in that table and is
// passed on without a range check.
FASTCodeSet::FASTCodeSet(FASTPropertyId id, unsigned int firstMemberId, int members, int selected)
    : FASTCustomProperty(id)
{
    FAST_COMMON_SETTINGS(id, true);
    const bool projection = id == MapProjectionType;
    // Ordinary members use consecutive name numbers and share the description of the set itself.
    // Projections advance by two: with the first number 25110, member 26 gets name 25162 and
    // description 25163, and the last member, 30, gets 25170 and 25171.
    for (int k = 0; k < members; ++k) {
        // Projection members come in name / description pairs of their own.
        const FASTVoidProperty member(projection ? firstMemberId + 2 * unsigned(k) : firstMemberId + unsigned(k),
                                      projection ? firstMemberId + 2 * unsigned(k) + 1 : textsOf(id).description);
        appendProperty(&member);
    }
    setSelectedIndex(selected);
}
FASTCodeSet::~FASTCodeSet() = default;

namespace {

// Turns a band letter into its position among the nine members of FASTBandType. There is no band 6
// as such, so 7 follows directly on 5, and L comes before H, the reverse of their order in the
// header parser's letter list.
int bandIndex(char letter)
{
    switch (letter) {
    case '1': case '2': case '3': case '4': case '5':
        return letter - '1';
    case '7':
        return 5;
    case 'L':
        return 6;
    case 'H':
        return 7;
    // Band 8 has no case of its own and arrives here, at the last position. Any letter the parser
    // does not produce would be shown as that same member.
    default:
        return 8;
    }
}

}  // namespace

// Gives a concrete property its destructor and a clone that copies through the copy constructor.
// Data members of the class, such as the parameter table or the coordinate system description, are
// thus copied by their own rules, and a new member needs no change here as long as it can be
// copied. The caller owns the clone.
#define FAST_CLASS_TAIL(Name)                                 \
    Name::~Name() = default;                                  \
    Name* Name::clone() const { return new Name(*this); }

// The nine members cover the whole range of bandIndex, 0 to 8, so the selected index always
// exists.
FASTBandType::FASTBandType(char value) : FASTCodeSet(BandType, 25237, 9, bandIndex(value)) {}
FAST_CLASS_TAIL(FASTBandType)
FASTBandFilenameProperty::FASTBandFilenameProperty(StringBuffer& value) : FASTStringValue(BandFilename, value, 260, false) {}
FAST_CLASS_TAIL(FASTBandFilenameProperty)
FASTReqId::FASTReqId(const char* value) : FASTStringValue(ReqId, asciiText(value), 19, true) {}
FAST_CLASS_TAIL(FASTReqId)
FASTLocationFirst::FASTLocationFirst(const char* value) : FASTStringValue(LocationFirst, asciiText(value), 19, true) {}
FAST_CLASS_TAIL(FASTLocationFirst)
FASTLookAngle::FASTLookAngle(double value) : FASTDoubleValue(LookAngle, value, true) {}
FAST_CLASS_TAIL(FASTLookAngle)
FASTLocationLast::FASTLocationLast(const char* value) : FASTStringValue(LocationLast, asciiText(value), 19, true) {}
FAST_CLASS_TAIL(FASTLocationLast)
FASTProductType::FASTProductType(int value) : FASTCodeSet(ProductType, 25204, 4, value) {}
FAST_CLASS_TAIL(FASTProductType)
FASTProductSize::FASTProductSize(int value) : FASTCodeSet(ProductSize, 25210, 3, value) {}
FAST_CLASS_TAIL(FASTProductSize)
FASTTypeOfProcessing::FASTTypeOfProcessing(int value) : FASTCodeSet(TypeOfProcessing, 25215, 3, value) {}
FAST_CLASS_TAIL(FASTTypeOfProcessing)
FASTResampling::FASTResampling(int value) : FASTCodeSet(Resampling, 25220, 8, value) {}
FAST_CLASS_TAIL(FASTResampling)
FASTBias::FASTBias(double value) : FASTDoubleValue(Bias, value, false) {}
FAST_CLASS_TAIL(FASTBias)
FASTGain::FASTGain(double value) : FASTDoubleValue(Gain, value, false) {}
FAST_CLASS_TAIL(FASTGain)
FASTMapProjectionType::FASTMapProjectionType(int value) : FASTCodeSet(MapProjectionType, 25110, 31, value) {}
FAST_CLASS_TAIL(FASTMapProjectionType)
FASTEllipsoid::FASTEllipsoid(const char* value) : FASTStringValue(Ellipsoid, asciiText(value), 19, true) {}
FAST_CLASS_TAIL(FASTEllipsoid)
FASTDatum::FASTDatum(const char* value) : FASTStringValue(Datum, asciiText(value), 7, true) {}
FAST_CLASS_TAIL(FASTDatum)
FASTZoneNum::FASTZoneNum(int value) : FASTIntValue(ZoneNum, value) {}
FAST_CLASS_TAIL(FASTZoneNum)
FASTCenterPixelNumber::FASTCenterPixelNumber(int value) : FASTIntValue(CenterPixelNumber, value) {}
FAST_CLASS_TAIL(FASTCenterPixelNumber)
FASTCenterLineNumber::FASTCenterLineNumber(int value) : FASTIntValue(CenterLineNumber, value) {}
FAST_CLASS_TAIL(FASTCenterLineNumber)
FASTOffset::FASTOffset(int value) : FASTIntValue(Offset, value) {}
FAST_CLASS_TAIL(FASTOffset)
FASTOrientationAngle::FASTOrientationAngle(double value) : FASTDoubleValue(OrientationAngle, value, true) {}
FAST_CLASS_TAIL(FASTOrientationAngle)
FASTSunElevationAngle::FASTSunElevationAngle(double value) : FASTDoubleValue(SunElevationAngle, value, true) {}
FAST_CLASS_TAIL(FASTSunElevationAngle)
FASTSunAzimuthAngle::FASTSunAzimuthAngle(double value) : FASTDoubleValue(SunAzimuthAngle, value, true) {}
FAST_CLASS_TAIL(FASTSunAzimuthAngle)

FASTAcquisitionDateFirst::FASTAcquisitionDateFirst(const int& year, const int& month, const int& day)
    : FormatCodecDateProperty(year, month, day), FASTCustomProperty(AcquisitionDateFirst)
{
    FAST_COMMON_SETTINGS(AcquisitionDateFirst, true);
}
FAST_CLASS_TAIL(FASTAcquisitionDateFirst)

FASTUSGSParams::FASTUSGSParams(const char* parameters) : FASTCustomProperty(USGSParams)
{
    FAST_COMMON_SETTINGS(USGSParams, false);
    setPropertyDataType(Unspecified);
    // Copies the whole table in one block, so the argument must point to the first character of a
    // complete table with the same row layout, not to a single string. The only caller here passes
    // the start of GeoHeader::parameters, fifteen rows of 25 bytes.
    std::memcpy(parameters_, parameters, sizeof parameters_);
    // Each row is closed at its last byte whatever was copied, so getUSGSParam can hand out rows
    // as terminated strings.
    for (auto& text : parameters_)
        text[24] = 0;
}
FAST_CLASS_TAIL(FASTUSGSParams)

const char* FASTUSGSParams::getUSGSParam(int index) const
{
    // The conversion to unsigned turns a negative index into a very large one, so a single
    // comparison rejects both ends. An index out of range gives an empty string rather than null,
    // and a valid one points into this object and lives no longer than it does.
    return unsigned(index) < 15u ? parameters_[index] : "";
}

FASTSampleFormat::FASTSampleFormat()
    : FormatCodecSampleFormatProperty(SampleFormat(0), SampleFormat(0)), FASTCustomProperty(SampleFormatId)
{
    // Set up by hand instead of through FAST_COMMON_SETTINGS, because that macro would replace the
    // identifier with Custom. Here the one established by the base class stays in place.
    const TextIds texts = textsOf(SampleFormatId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(texts.name, texts.description);
}
FAST_CLASS_TAIL(FASTSampleFormat)

// ---- FASTCorrelation

FASTCorrelation::FASTCorrelation(const FASTDataSet& set, int frame) : FASTCustomProperty(CorrelationId)
{
    // As with the sample format, the common macro is avoided to keep the base's identifier. It
    // would also clear the context-sensitive flag, which this property sets.
    const TextIds texts = textsOf(CorrelationId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(false);
    setContextSensitive(true);
    loadTexts(texts.name, texts.description);
    const AdmHeader& adm = set.adm();
    const GeoHeader& geo = set.geo();
    // The insertion point is the lower left corner in projected coordinates, easting and northing,
    // not the longitude and latitude stored beside them.
    const GeoHeader::Corner& ll = geo.corners[GeoHeader::LowerLeft];
    setInsertionPoint(Imgo::Point3d(ll.easting, ll.northing, 0.0));
    setScale(Imgo::Vector2d(1.0, 1.0));
    setRotation(0.0);
    // The header has a single pixel size, used for both directions.
    setResolution(Imgo::Vector2d(adm.pixelSize, adm.pixelSize));
    setResolutionUnits(Units(4));
    setPixelType(PixelType(1));
    // The height is imageRows, not the linesPerBand that the file size check uses.
    setImageSize(Imgo::Size(adm.pixelsPerLine, adm.imageRows));
    setVerticalUnits(Units(0));
    // The code from datumCode is cast straight to the enumeration, so the order of the datum names
    // in that method must agree with ReferenceDatum. The same holds for projectionKind and
    // ReferenceSystem below.
    const auto datum = CorrelationCSInfo::ReferenceDatum(set.datumCode(frame));
    const int kind = set.projectionKind(frame);
    // Starting at -1 gives the property a defined code even if the lookup stores none.
    int epsg = -1;
    CorrelationCSInfo::getHorizontalEPSG(datum, CorrelationCSInfo::ReferenceSystem(kind), geo.zone,
                                         CorrelationCSInfo::NoHemisphere, epsg);
    setHorizontalEPSGCode(epsg);
    if (kind == CorrelationCSInfo::UTM) {
        CorrelationCSInfo::getDescZoneNum(description_, datum, CorrelationCSInfo::UTM, geo.zone);
    } else if (kind == CorrelationCSInfo::StatePlane) {
        // The header's zone is a USGS number, so it is first translated to the enumeration that
        // the description call takes. For UTM the header's zone is used as it is.
        CorrelationCSInfo::StatePlaneZone zone = CorrelationCSInfo::NoStatePlaneZone;
        CorrelationCSInfo::getStatePlaneEnumFromUSGSNum(geo.zone, zone);
        CorrelationCSInfo::getDescStatePlane(description_, datum, zone);
    } else {
        // Reached by all projections other than UTM and state plane, the listed ones such as LCC
        // included. Their description is formed from the datum alone.
        CorrelationCSInfo::getDescGeo(description_, datum);
    }
}
FAST_CLASS_TAIL(FASTCorrelation)

void FASTCorrelation::getCoordinateSystemDescription(StringBuffer& description) const { description = description_; }

// ---- the property set

FASTPropertySetIterator::~FASTPropertySetIterator() = default;

// Collects the properties of one accepted band from the parsed product. The frame counts accepted
// bands, and one outside that range gives null. Otherwise the caller owns the returned set and
// must delete it.
FASTPropertySetIterator* newFASTPropertySetIterator(const Imgo::FileSpecifier& bandFile, const FASTDataSet& set,
                                                    int frame)
{
    const AdmHeader& adm = set.adm();
    if (frame < 0 || frame >= adm.acceptedCount)
        return nullptr;
    const GeoHeader& geo = set.geo();
    // Held by a unique_ptr while it is filled, so an exception from one of the many appends does
    // not leak the set.
    auto properties = std::make_unique<FASTPropertySetIterator>();
    FASTPropertySetIterator& p = *properties;

    // Name and extension of the band file, without its folder.
    const std::u16string path = Imgo::toUtf16(bandFile.string());
    Imgo::WideChar name[Imgo::kSplitPathPartSize], extension[Imgo::kSplitPathPartSize];
    Imgo::splitFilePath(path.c_str(), nullptr, nullptr, name, extension);
    Imgo::WideChar joined[260];
    // A name that cannot be assembled in the 260 characters becomes an empty string, and the file
    // name property is still added.
    if (makeFilePath(260, joined, nullptr, nullptr, name, extension) != 0)
        joined[0] = 0;
    StringBuffer fileName = Imgo::makeStringBuffer(std::u16string_view(joined));

    const char* date = adm.acquisitionDate;
    // Reads a number from a slice of the date, which has the form year, month, day without
    // separators: "19990731" gives 1999, 7 and 31. The slice may be at most 4 characters, as the
    // buffer of 5 keeps its last zero as terminator. A date that ends early gives 0 for the
    // missing parts, so "1999" yields month 0 and day 0.
    const auto part = [date](int at, int length) {
        char text[5] = {};
        const int have = int(std::strlen(date));
        for (int i = 0; i < length && at + i < have; ++i)
            text[i] = date[at + i];
        return std::atoi(text);
    };
    const int year = part(0, 4);
    const int month = part(4, 2);
    const int day = part(6, 2);

    p.append(FASTSampleFormat());
    // The correlation depends on the product and not on the band: the methods that receive the
    // frame ignore it, so all bands of a product are placed alike.
    p.append(FASTCorrelation(set, frame));
    // The letter is taken from accepted, the list that frame indexes. Using present here would
    // name the wrong band whenever an earlier one was left out.
    p.append(FASTBandType(adm.accepted[std::size_t(frame)].letter));
    p.append(FASTBandFilenameProperty(fileName));
    p.append(FASTMapProjectionType(geo.projection));
    p.append(FASTEllipsoid(geo.ellipsoid));
    p.append(FASTDatum(geo.datum));
    p.append(FASTUSGSParams(&geo.parameters[0][0]));
    p.append(FASTZoneNum(geo.zone));
    p.append(FASTCenterPixelNumber(geo.centerPixel));
    p.append(FASTCenterLineNumber(geo.centerLine));
    p.append(FASTOffset(geo.offset));
    p.append(FASTOrientationAngle(geo.orientationAngle));
    p.append(FASTSunElevationAngle(geo.sunElevation));
    p.append(FASTSunAzimuthAngle(geo.sunAzimuth));
    p.append(FASTReqId(adm.requestId));
    p.append(FASTLocationFirst(adm.firstLocation));
    p.append(FASTAcquisitionDateFirst(year, month, day));
    p.append(FASTLookAngle(adm.lookAngle));
    p.append(FASTLocationLast(adm.lastLocation));
    p.append(FASTProductType(adm.productType));
    p.append(FASTProductSize(adm.productSize));
    p.append(FASTTypeOfProcessing(adm.processingType));
    p.append(FASTResampling(adm.resampling));
    double bias = 0, gain = 0;
    // Bias and gain are added only when the band has a radiometric entry. They are the only
    // properties whose presence varies, so a reader of the set must allow for their absence.
    if (set.getBiasAndGain(frame, bias, gain)) {
        p.append(FASTBias(bias));
        p.append(FASTGain(gain));
    }
    p.start();
    // Ownership passes to the caller here, after the last step that could throw.
    return properties.release();
}
