// The DTED property classes, the property set of a cell and its correlation.
#include "codecs/dted/dted_properties.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <new>

#include <strings.h>

#include "codec/correlation_cs_info.h"
#include "codecs/dted/dted_file.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// A pair of zeros marks an id without texts of its own.
struct TextIds {
    unsigned int name;
    unsigned int description;
};

// Name and description resource ids by DTED property id (index 0 unused).
constexpr TextIds kTexts[42] = {
    {0, 0},         {20143, 20144}, {20145, 20146}, {20147, 20148}, {20149, 20150}, {20151, 20152},
    {20153, 20154}, {20155, 20156}, {20159, 20160}, {20157, 20158}, {20161, 20162}, {20163, 20164},
    {20165, 20166}, {20167, 20168}, {20169, 20170}, {20120, 20121}, {20112, 20113}, {20114, 20115},
    {20116, 20117}, {20118, 20119}, {20124, 20125}, {20133, 20134}, {20122, 20123}, {20131, 20132},
    {20135, 20136}, {20139, 20140}, {20141, 20142}, {20171, 20172}, {20173, 20174}, {20175, 20176},
    {20177, 20178}, {20179, 20180}, {20181, 20182}, {20183, 20184}, {20185, 20186}, {20187, 20188},
    {20189, 20190}, {0, 0},         {20110, 20111}, {20106, 20107}, {20108, 20109}, {20191, 20192},
};

// One description serves all the unit options, while each option has its own name in the two lists
// below.
constexpr unsigned int kOptionDescription = 20130;
// The order here is the order in which the options enter the exclusive set, so the selected index
// passed by newDtedPropertySet depends on it. Reordering the list changes which unit is reported.
constexpr unsigned int kHorizontalUnitOptions[] = {20126, 20127, 20128, 20129};
// Reuses 20127 and 20128 from the horizontal list, but at other positions, so an index into one
// list does not fit the other.
constexpr unsigned int kVerticalUnitOptions[] = {20127, 20128};

// The range check keeps the lookup inside the 42 entries of kTexts. Id 22 gives {20122, 20123};
// ids 0, 37 and 42 all give {0, 0}, the first two from the table and the last from the fallback.
TextIds textsOf(int id) { return id >= 1 && id <= 41 ? kTexts[id] : TextIds{0, 0}; }

// The length counts the terminating zero, so "E96" is passed as 4 bytes. The text must not be
// null, because strlen reads it.
StringBuffer asciiText(const char* text)
{
    return StringBuffer(int(std::strlen(text)) + 1, reinterpret_cast<const unsigned char*>(text), StringBuffer::Ascii);
}

}  // namespace

// Returns 0 for an id outside the table and also for Option, whose texts are passed to
// DtedVoidProperty directly.
unsigned int dtedPropertyNameId(int id) { return textsOf(id).name; }
unsigned int dtedPropertyDescriptionId(int id) { return textsOf(id).description; }

DtedProperty::~DtedProperty() = default;
DtedProperty::DtedPropertyId DtedProperty::getDtedPropertyId() const { return dtedId_; }

// Identifier 0, not context-sensitive, read, image level, the id's texts.
#define DTED_COMMON_SETTINGS(id, required)        \
    do {                                          \
        const TextIds texts = textsOf(id);        \
        setIdentifier(Custom);                    \
        setContextSensitive(false);               \
        setUsage(Read);                           \
        setLevel(ImageLevel);                     \
        setRequired(required);                    \
        loadTexts(texts.name, texts.description); \
    } while (false)

// Both lengths are taken from the same text: the buffer includes the terminator, while the second
// base argument is the bare character count. An empty header field therefore gives a buffer of 1
// and a count of 0.
DtedStringProperty::DtedStringProperty(DtedPropertyId id, const char* text, bool required)
    : FormatCodecStringProperty(asciiText(text), int(std::strlen(text))), DtedProperty(id)
{
    // Runs in the constructor body, when both bases exist and their setters can be called. The
    // do/while wrapper makes the macro a single statement and keeps its local texts out of the
    // constructor's scope.
    DTED_COMMON_SETTINGS(id, required);
}
DtedStringProperty::~DtedStringProperty() = default;
// The clone methods all work this way: the copy constructor carries over the framework part
// together with the DTED id, and the caller owns the new object. The return type is the concrete
// class, so a clone can be used as a DtedProperty without a cast.
DtedStringProperty* DtedStringProperty::clone() const { return new DtedStringProperty(*this); }

// The one value fills all three base arguments, and setValue then assigns it explicitly once the
// common settings are in place.
DtedIntProperty::DtedIntProperty(DtedPropertyId id, int value, bool required)
    : FormatCodecIntProperty(value, value, value), DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
    setValue(value);
}
DtedIntProperty::~DtedIntProperty() = default;
DtedIntProperty* DtedIntProperty::clone() const { return new DtedIntProperty(*this); }

// Built like DtedIntProperty, with the value repeated for the base and then assigned.
DtedDoubleProperty::DtedDoubleProperty(DtedPropertyId id, double value, bool required)
    : FormatCodecDoubleProperty(value, value, value), DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
    setValue(value);
}
DtedDoubleProperty::~DtedDoubleProperty() = default;
DtedDoubleProperty* DtedDoubleProperty::clone() const { return new DtedDoubleProperty(*this); }

DtedBooleanProperty::DtedBooleanProperty(DtedPropertyId id, bool value, bool required)
    : FormatCodecBooleanProperty(value), DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
}
DtedBooleanProperty::~DtedBooleanProperty() = default;
DtedBooleanProperty* DtedBooleanProperty::clone() const { return new DtedBooleanProperty(*this); }

// Takes the date parts as given, with no check. The date lambda in newDtedPropertySet decides how
// a missing day or month is expressed.
DtedDateProperty::DtedDateProperty(DtedPropertyId id, int year, int month, int day, bool required)
    : FormatCodecDateProperty(year, month, day), DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
}
DtedDateProperty::~DtedDateProperty() = default;
DtedDateProperty* DtedDateProperty::clone() const { return new DtedDateProperty(*this); }

// Has no coordinate parameters: the caller sets the position after construction, as the latLon
// lambda does with setArcSeconds before it adds the property.
DtedLatLonProperty::DtedLatLonProperty(DtedPropertyId id, bool required) : DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
}
DtedLatLonProperty::~DtedLatLonProperty() = default;
DtedLatLonProperty* DtedLatLonProperty::clone() const { return new DtedLatLonProperty(*this); }

DtedPointProperty::DtedPointProperty(DtedPropertyId id, double x, double y, bool required)
    : FormatCodecPointProperty(x, y), DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
}
DtedPointProperty::~DtedPointProperty() = default;
DtedPointProperty* DtedPointProperty::clone() const { return new DtedPointProperty(*this); }

// Every option carries the same DTED id, Option, so options are told apart by their name ids and
// not by getDtedPropertyId. The texts come from the caller because the table entry for Option is
// {0, 0}.
DtedVoidProperty::DtedVoidProperty(unsigned int nameId, unsigned int descriptionId, bool required)
    : DtedProperty(Option)
{
    // States that the property has no value; its presence and name in a set are all it conveys.
    setPropertyDataType(NoValue);
    setIdentifier(Custom);
    setContextSensitive(false);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(required);
    loadTexts(nameId, descriptionId);
}
DtedVoidProperty::~DtedVoidProperty() = default;
DtedVoidProperty* DtedVoidProperty::clone() const { return new DtedVoidProperty(*this); }

// Needs optionNameIds to hold at least numOptions entries. The selected index is handed on
// unchecked, so it has to match the length of the list.
DtedExclusivePropertySet::DtedExclusivePropertySet(DtedPropertyId id, const unsigned int* optionNameIds,
                                                   int numOptions, unsigned int optionDescriptionId,
                                                   int selectedIndex, bool required)
    : DtedProperty(id)
{
    DTED_COMMON_SETTINGS(id, required);
    for (int i = 0; i < numOptions; ++i) {
        // The option lives for one pass of the loop, so its address is good only during the append
        // call.
        const DtedVoidProperty option(optionNameIds[i], optionDescriptionId, true);
        appendProperty(&option);
    }
    // Comes after the loop, when the options that the index refers to are in the set.
    setSelectedIndex(selectedIndex);
}
DtedExclusivePropertySet::~DtedExclusivePropertySet() = default;
DtedExclusivePropertySet* DtedExclusivePropertySet::clone() const { return new DtedExclusivePropertySet(*this); }

DtedTransparency::DtedTransparency() : FormatCodecTransparency(KeyColors), DtedProperty(TransparencyId)
{
    // The shared macro is not used here because it would set the identifier to Custom; the
    // identifier stays as the base class left it. The void data, sample format and correlation
    // classes do the same.
    const TextIds texts = textsOf(TransparencyId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    // Key colours are passed as unsigned 16-bit values, so the signed post value is reinterpreted:
    // -32767 becomes 65536 - 32767 = 32769, or 0x8001, the same bit pattern as in the signed data.
    const auto key = static_cast<unsigned short>(static_cast<std::int16_t>(-32767));
    setKeyColors(1, &key);
}
DtedTransparency::~DtedTransparency() = default;
DtedTransparency* DtedTransparency::clone() const { return new DtedTransparency(*this); }

DtedVoidData::DtedVoidData() : DtedProperty(VoidDataId)
{
    const TextIds texts = textsOf(VoidDataId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    // The data type is set before the value and matches the short passed next. The value has to
    // stay equal to the transparency key, or void posts and transparent posts would differ.
    setDataType(Short);
    setValue(static_cast<short>(-32767));
}
DtedVoidData::~DtedVoidData() = default;
DtedVoidData* DtedVoidData::clone() const { return new DtedVoidData(*this); }

DtedSampleFormat::DtedSampleFormat() : FormatCodecSampleFormatProperty(SignedInteger, SignedInteger), DtedProperty(SampleFormatId)
{
    const TextIds texts = textsOf(SampleFormatId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(false);
    loadTexts(texts.name, texts.description);
}
DtedSampleFormat::~DtedSampleFormat() = default;
DtedSampleFormat* DtedSampleFormat::clone() const { return new DtedSampleFormat(*this); }

// ---- DtedCorrelation

DtedCorrelation::DtedCorrelation() : DtedProperty(CorrelationId)
{
    const TextIds texts = textsOf(CorrelationId);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    setResolutionUnits(Degrees);
    setVerticalUnits(Meters);
    setPixelType(PixelIsArea);
}
DtedCorrelation::~DtedCorrelation() = default;
DtedCorrelation* DtedCorrelation::clone() const { return new DtedCorrelation(*this); }
bool DtedCorrelation::hasCoordinateSystemDescription() const { return hasDescription_; }
void DtedCorrelation::getCoordinateSystemDescription(StringBuffer& description) const { description = description_; }

// Builds the object under a unique_ptr, so an exception halfway frees it, and releases it to the
// caller at the end. Only std::bad_alloc is turned into null; other exceptions pass through.
DtedCorrelation* DtedCorrelation::createCorrelation(const DTEDDataSet* dataSet)
{
    if (dataSet == nullptr || !dataSet->isValid())
        return nullptr;
    try {
        const DTEDHeader& h = dataSet->header();
        auto correlation = std::make_unique<DtedCorrelation>();
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        // Extents are in arc-seconds, and dividing by 3600 gives the degrees announced by
        // setResolutionUnits. An xMin of -432000 becomes -120 degrees. The minimum corner, the
        // south-west one, is the insertion point.
        dataSet->getExtents(xMin, yMin, xMax, yMax);
        correlation->setInsertionPoint(Imgo::Point3d(xMin / 3600.0, yMin / 3600.0, 0.0));
        // An interval of 3 arc-seconds becomes 3 / 3600, about 0.000833 degrees per post.
        correlation->setResolution(Imgo::Vector2d(h.longitudeInterval / 3600.0, h.latitudeInterval / 3600.0));
        // Goes from arc-seconds to degrees and then to radians: 324000 / 3600 = 90 degrees, which
        // gives about 1.5708. The Orientation property of the set stays in degrees.
        correlation->setRotation(h.orientation / 3600.0 * 3.14159265358979323846 / 180.0);

        int code = 0;
        // The prefix test and the length test together ask for exactly these five letters in
        // either case. "wgs84" matches, while "WGS84" followed by a space or any other character
        // takes the branch without a datum.
        if (strncasecmp(h.horizontalDatum, "WGS84", 5) == 0 && std::strlen(h.horizontalDatum) == 5) {
            // The description and the EPSG code are looked up separately; the code is set only if
            // its lookup succeeds, so a description can stand without a code.
            CorrelationCSInfo::getDescGeo(correlation->description_, CorrelationCSInfo::WGS84);
            if (CorrelationCSInfo::getGeographicEPSG(CorrelationCSInfo::WGS84, code))
                correlation->setHorizontalEPSGCode(code);
        } else {
            CorrelationCSInfo::getDescUnknown(correlation->description_, CorrelationCSInfo::NoDatum);
            if (CorrelationCSInfo::getGeographicEPSG(CorrelationCSInfo::NoDatum, code))
                correlation->setHorizontalEPSGCode(code);
        }
        // Reached from both branches, so a cell with an unrecognised datum also reports a
        // description.
        correlation->hasDescription_ = true;

        // Any text other than the two compared below keeps NoVerticalDatum, which is still looked
        // up, and the vertical code is set only when that lookup succeeds.
        CorrelationCSInfo::VerticalDatum vertical = CorrelationCSInfo::NoVerticalDatum;
        if (strcasecmp(h.verticalDatum, "MSL") == 0)
            vertical = static_cast<CorrelationCSInfo::VerticalDatum>(1);
        else if (strcasecmp(h.verticalDatum, "E96") == 0)
            vertical = static_cast<CorrelationCSInfo::VerticalDatum>(4);
        if (CorrelationCSInfo::getVerticalEPSG(vertical, code))
            correlation->setVerticalEPSGCode(code);
        // Longitude lines run north to south, so their number is the count of columns and is
        // passed first.
        correlation->setImageSize(Imgo::Size(h.longitudeLines, h.latitudeLines));
        return correlation.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- the property set

DtedPropertySetIterator* newDtedPropertySet(const DTEDDataSet* dataSet)
{
    // The unique_ptr frees a partly filled set if a later allocation throws. That exception leaves
    // this function, unlike in createCorrelation.
    auto set = std::make_unique<DtedPropertySetIterator>();
    if (dataSet == nullptr || !dataSet->isValid())
        return set.release();
    const DTEDHeader& h = dataSet->header();
    using P = DtedProperty;
    // The argument is usually a temporary that dies at the end of the statement, so its address is
    // valid only while append runs.
    const auto add = [&set](const FormatCodecPropertyInterface& property) { set->append(&property); };
    // Year 69 with month 5 gives 2069, month 5, day 0, and year 70 gives 1970. Month 0 takes the
    // second branch, where month 0 and day -1 mark a bare year.
    const auto date = [&](P::DtedPropertyId id, const DTEDDate& d) {
        // A YYMM field names a month: the century is that of the DTED products (1970 to
        // 2069) and there is no day. A field without a month ("0000" of an unset date)
        // stays a bare year as written.
        if (d.month >= 1 && d.month <= 12)
            add(DtedDateProperty(id, d.year < 70 ? 2000 + d.year : 1900 + d.year, d.month, 0, false));
        else
            add(DtedDateProperty(id, d.year, 0, -1, false));
    };
    // Latitude comes first, both here and in setArcSeconds; swapped arguments would compile
    // without complaint, since both are DTEDAngle.
    const auto latLon = [&](P::DtedPropertyId id, const DTEDAngle& latitude, const DTEDAngle& longitude) {
        DtedLatLonProperty property(id, false);
        // South and west letters make the coordinate negative, 0 degrees 30 minutes W included.
        property.setArcSeconds(latitude.secondsOfArc(), longitude.secondsOfArc());
        add(property);
    };

    // The order of the add calls is the order of the set and does not follow the ids: Origin, 15,
    // comes after the corners, 16 to 19.
    add(DtedStringProperty(P::MultipleAccuracy, h.uhlMultipleAccuracy, false));
    add(DtedStringProperty(P::SecurityClassification, h.securityClassification, false));
    add(DtedStringProperty(P::SeriesDesignator, h.seriesDesignator, false));
    add(DtedStringProperty(P::DataEdition, h.dataEdition, false));
    add(DtedStringProperty(P::MatchMergeVersion, h.matchMergeVersion, false));
    date(P::MaintenanceDate, h.maintenanceDate);
    date(P::MatchMergeDate, h.matchMergeDate);
    add(DtedStringProperty(P::MaintenanceCode, h.maintenanceCode, false));
    add(DtedStringProperty(P::ProducerCode, h.producerCode, false));
    add(DtedStringProperty(P::ProductSpecification, h.productSpecification, false));
    add(DtedStringProperty(P::ProductAmendment, h.productAmendment, false));
    add(DtedStringProperty(P::ProductChange, h.productChange, false));
    date(P::ProductSpecificationDate, h.productSpecificationDate);
    date(P::CompilationDate, h.compilationDate);
    latLon(P::SouthWestCorner, h.cornerLatitude[DTEDHeader::SouthWest], h.cornerLongitude[DTEDHeader::SouthWest]);
    latLon(P::NorthWestCorner, h.cornerLatitude[DTEDHeader::NorthWest], h.cornerLongitude[DTEDHeader::NorthWest]);
    latLon(P::NorthEastCorner, h.cornerLatitude[DTEDHeader::NorthEast], h.cornerLongitude[DTEDHeader::NorthEast]);
    latLon(P::SouthEastCorner, h.cornerLatitude[DTEDHeader::SouthEast], h.cornerLongitude[DTEDHeader::SouthEast]);
    latLon(P::Origin, h.originLatitude, h.originLongitude);
    // In arc-seconds as the file holds them, the unit the horizontal-units set names.
    add(DtedPointProperty(P::Resolution, h.longitudeInterval, h.latitudeInterval, true));
    // Index 3 goes with the four-entry list and index 1 below with the two-entry list, so each
    // number must change along with its list.
    add(DtedExclusivePropertySet(P::HorizontalUnits, kHorizontalUnitOptions, 4, kOptionDescription, 3, true));
    add(DtedDoubleProperty(P::VerticalResolution, 1.0, true));
    add(DtedExclusivePropertySet(P::VerticalUnits, kVerticalUnitOptions, 2, kOptionDescription, 1, true));
    // Arc-seconds to degrees: 1800 becomes 0.5.
    add(DtedDoubleProperty(P::Orientation, h.orientation / 3600.0, true));
    add(DtedIntProperty(P::LongitudeLines, h.longitudeLines, false));
    add(DtedIntProperty(P::LatitudeLines, h.latitudeLines, false));
    add(DtedBooleanProperty(P::FullCell, h.fullCell, false));
    add(DtedIntProperty(P::PartialCellIndicator, h.partialCellIndicator, false));
    add(DtedIntProperty(P::AbsoluteHorizontalAccuracy, h.absoluteHorizontalAccuracy, false));
    add(DtedIntProperty(P::AbsoluteVerticalAccuracy, h.absoluteVerticalAccuracy, false));
    add(DtedIntProperty(P::RelativeHorizontalAccuracy, h.relativeHorizontalAccuracy, false));
    add(DtedIntProperty(P::RelativeVerticalAccuracy, h.relativeVerticalAccuracy, false));
    add(DtedBooleanProperty(P::MultipleOutlines, h.multipleOutlines, false));
    add(DtedIntProperty(P::OutlineFlag, h.accuracyOutlineFlag, true));
    add(DtedStringProperty(P::VerticalDatum, h.verticalDatum, false));
    add(DtedStringProperty(P::HorizontalDatum, h.horizontalDatum, false));
    add(DtedTransparency());
    add(DtedVoidData());
    add(DtedSampleFormat());
    // The data set was found valid above, so null here means that memory ran out, and the set is
    // then delivered without a correlation. The local unique_ptr destroys the original after it
    // has been added.
    const std::unique_ptr<DtedCorrelation> correlation(DtedCorrelation::createCorrelation(dataSet));
    if (correlation != nullptr)
        add(*correlation);
    // Puts the iterator at the first property, so it has to follow the last append.
    set->start();
    return set.release();
}
