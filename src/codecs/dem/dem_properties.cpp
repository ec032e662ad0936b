// The DEM property classes, the property set of a frame built from record A, the
// writer's template set, and the correlation of the grid.
#include "codecs/dem/dem_properties.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/correlation_cs_info.h"
#include "codecs/dem/dem_file.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// Turns record A of a DEM file into the property objects that a frame exposes, and builds the
// default set that a writer can fill in. Each property joins a framework base with a DEM id, and
// that id picks its name and description texts through textIds. newDemFramePropertySet walks the
// header, adds optional fields only when their flags are set, then appends the entries that depend
// on the frame index. The correlation comes last and is built from both the header and the grid,
// so the data set must already have its header. Sets and correlations are returned as raw pointers
// owned by the caller.
struct TextIds {
    unsigned name;
    unsigned description;
};

// Name and description resource ids of each DEM property id.
TextIds textIds(int demId)
{
    // Names and descriptions alternate, so each id takes two resource numbers: id 5 gives 19200 +
    // 2 * 4 = 19208 for the name and 19209 for the description.
    if (demId >= 1 && demId <= 23)
        return {19200u + 2u * unsigned(demId - 1), 19201u + 2u * unsigned(demId - 1)};
    // A second block restarts at 19300: id 26 gives 19304 and 19305.
    if (demId >= 24 && demId <= 31)
        return {19300u + 2u * unsigned(demId - 24), 19301u + 2u * unsigned(demId - 24)};
    // These ids do not follow either formula. Id 32 and anything else unlisted yields 0 for both
    // texts.
    switch (demId) {
    case 33: return {19104, 19105};
    case 34: return {19246, 19247};
    case 35: return {19248, 19249};
    case 36: return {19250, 19251};
    case 37: return {19316, 19317};
    default: return {0, 0};
    }
}

// The count is one more than the text length, so the terminating NUL that c_str() guarantees is
// handed over with the characters.
StringBuffer asciiText(const std::string& text)
{
    return StringBuffer(static_cast<int>(text.size() + 1), reinterpret_cast<const unsigned char*>(text.c_str()),
                        StringBuffer::Ascii);
}

}  // namespace

// Covers a narrower range than textIds: ids 33 to 37 have texts there, yet give 0 here.
unsigned demPropertyNameId(int demId)
{
    if (demId == 2)
        return 19202;
    if (demId == 3)
        return 19204;
    return demId >= 1 && demId <= 31 ? textIds(demId).name : 0;
}

DemProperty::~DemProperty() = default;

DemProperty::DemPropertyId DemProperty::getDemPropertyId() const
{
    return demId_;
}

// The common attributes of properties without an identifier of their own.
#define DEM_PLAIN_ATTRIBUTES(id, required)      \
    do {                                        \
        const TextIds texts = textIds(id);      \
        setUsage(ReadWrite);                    \
        setLevel(ImageLevel);                   \
        setRequired(required);                  \
        loadTexts(texts.name, texts.description); \
    } while (false)

// An entry has no value to write, hence NoValue and Read. The text ids come from the caller
// because entries share the id of their set, so textIds could not tell them apart.
DemVoidProperty::DemVoidProperty(DemPropertyId id, unsigned nameId, unsigned descriptionId, bool required)
    : DemProperty(id)
{
    setPropertyDataType(NoValue);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(required);
    loadTexts(nameId, descriptionId);
}

// Copies the complete object, DEM id included, and returns it with its concrete type; the caller
// must delete it. The other clone methods work the same way.
DemVoidProperty* DemVoidProperty::clone() const
{
    return new DemVoidProperty(*this);
}

DemStringProperty::DemStringProperty(DemPropertyId id, const StringBuffer& text, int maximumBytes, bool required)
    : FormatCodecStringProperty(text, maximumBytes), DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
}

DemStringProperty* DemStringProperty::clone() const
{
    return new DemStringProperty(*this);
}

DemIntProperty::DemIntProperty(DemPropertyId id, int minimum, int maximum, int value, bool required)
    : FormatCodecIntProperty(minimum, maximum, value), DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
}

DemIntProperty* DemIntProperty::clone() const
{
    return new DemIntProperty(*this);
}

// The limits admit every finite double, so no range from the record is enforced here.
DemDoubleProperty::DemDoubleProperty(DemPropertyId id, double value, bool required)
    : FormatCodecDoubleProperty(-DBL_MAX, DBL_MAX, value), DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
}

DemDoubleProperty* DemDoubleProperty::clone() const
{
    return new DemDoubleProperty(*this);
}

DemBooleanProperty::DemBooleanProperty(DemPropertyId id, bool value, bool required)
    : FormatCodecBooleanProperty(value), DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
}

DemBooleanProperty* DemBooleanProperty::clone() const
{
    return new DemBooleanProperty(*this);
}

DemDateProperty::DemDateProperty(DemPropertyId id, int year, bool required)
    : FormatCodecDateProperty(year), DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
}

DemDateProperty* DemDateProperty::clone() const
{
    return new DemDateProperty(*this);
}

// Sets usage, required flag and texts by hand instead of through DEM_PLAIN_ATTRIBUTES, which would
// also set the level to ImageLevel.
DemPointProperty::DemPointProperty(DemPropertyId id, double x, double y, bool required)
    : FormatCodecPointProperty(x, y), DemProperty(id)
{
    const TextIds texts = textIds(id);
    setUsage(ReadWrite);
    setRequired(required);
    loadTexts(texts.name, texts.description);
}

DemPointProperty* DemPointProperty::clone() const
{
    return new DemPointProperty(*this);
}

DemLatLonProperty::DemLatLonProperty(DemPropertyId id, bool required) : DemProperty(id)
{
    const TextIds texts = textIds(id);
    setUsage(ReadWrite);
    setRequired(required);
    loadTexts(texts.name, texts.description);
}

DemLatLonProperty* DemLatLonProperty::clone() const
{
    return new DemLatLonProperty(*this);
}

// Entry order matters: selectedIndex is a zero-based position in entryNameIds, so a caller whose
// header code starts at 1 has to subtract 1 first.
DemExclusivePropertySet::DemExclusivePropertySet(DemPropertyId id, bool required, const unsigned* entryNameIds,
                                                 int numEntries, unsigned entryDescriptionId, int selectedIndex)
    : DemProperty(id)
{
    DEM_PLAIN_ATTRIBUTES(id, required);
    for (int i = 0; i < numEntries; ++i) {
        const DemVoidProperty entry(id, entryNameIds[i], entryDescriptionId, required);
        appendProperty(&entry);
    }
    // Selected after the loop, when the entries it refers to have been appended.
    setSelectedIndex(selectedIndex);
}

DemExclusivePropertySet* DemExclusivePropertySet::clone() const
{
    return new DemExclusivePropertySet(*this);
}

DemTransparency::DemTransparency() : FormatCodecTransparency(KeyColors), DemProperty(33)
{
    const TextIds texts = textIds(33);
    setUsage(ReadWrite);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    // The key is the bit pattern of the float, not its numeric value: FLT_MAX is far too large to
    // convert to unsigned int. With IEEE 754 floats the pattern is 0x7F7FFFFF. It has to match the
    // value that DemVoidData announces.
    const float voidValue = FLT_MAX;
    unsigned int pattern = 0;
    std::memcpy(&pattern, &voidValue, sizeof pattern);
    setKeyColors(1, &pattern);
}

DemTransparency* DemTransparency::clone() const
{
    return new DemTransparency(*this);
}

DemVizTransparency::DemVizTransparency(Model model) : FormatCodecTransparency(model), DemProperty(33)
{
    const TextIds texts = textIds(33);
    setUsage(ReadWrite);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    // Alpha tables exist for just these two models; with another model the object stays as the
    // base constructor left it. Entry 0 becomes fully transparent and entries 1 to 255 opaque.
    if (model == PaletteAlphas || model == GrayAlphas) {
        unsigned char alphas[256];
        std::memset(alphas, 255, sizeof alphas);
        alphas[0] = 0;
        if (model == PaletteAlphas)
            setPaletteAlphas(alphas);
        else
            setGrayAlphas(alphas);
    }
}

DemVizTransparency* DemVizTransparency::clone() const
{
    return new DemVizTransparency(*this);
}

DemVoidData::DemVoidData() : DemProperty(37)
{
    const TextIds texts = textIds(37);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    // The qualified call is needed: this class overrides setDataType with a version that merely
    // answers whether the type is acceptable and stores nothing.
    FormatCodecVoidDataProperty::setDataType(Float);
    setValue(FLT_MAX);
}

DemVoidData* DemVoidData::clone() const
{
    return new DemVoidData(*this);
}

// Reports whether the requested type is the one already in force. Callers get false for another
// type, and the stored type stays Float either way.
bool DemVoidData::setDataType(DataType type)
{
    return type == Float;
}

DemSampleFormat::DemSampleFormat(SampleFormat format) : FormatCodecSampleFormatProperty(format, format), DemProperty(35)
{
    const TextIds texts = textIds(35);
    setUsage(Read);
    loadTexts(texts.name, texts.description);
}

DemSampleFormat* DemSampleFormat::clone() const
{
    return new DemSampleFormat(*this);
}

// Added by newDemFramePropertySet to the rendered frames, not to frame 0.
DemAssociation::DemAssociation() : FormatCodecAssociation(ReducedResolution, 0), DemProperty(36)
{
    const TextIds texts = textIds(36);
    setUsage(Read);
    loadTexts(texts.name, texts.description);
}

DemAssociation* DemAssociation::clone() const
{
    return new DemAssociation(*this);
}

// ---- DemCorrelation

DemCorrelation::DemCorrelation() : DemProperty(34)
{
    const TextIds texts = textIds(34);
    setUsage(ReadWrite);
    setRequired(true);
    loadTexts(texts.name, texts.description);
    setResolutionUnits(Meters);
    setVerticalUnits(Meters);
    setPixelType(PixelIsArea);
}

// clone() relies on this constructor, so a member added to the class must be copied here too.
DemCorrelation::DemCorrelation(const DemCorrelation& other)
    : FormatCodecGeoCorrelation(other), DemProperty(other), coordinateSystem_(other.coordinateSystem_)
{
    // The base copy leaves the vertical resolution unset; a copy of ours keeps it.
    if (other.hasVerticalResolution()) {
        double resolution = 0.0;
        other.getVerticalResolution(resolution);
        SetVerticalResolution(resolution);
    }
}

DemCorrelation* DemCorrelation::clone() const
{
    return new DemCorrelation(*this);
}

// True even when no description has been assigned, as in the template set; the text is then a
// default-constructed buffer.
bool DemCorrelation::hasCoordinateSystemDescription() const
{
    return true;
}

void DemCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    description = coordinateSystem_;
}

// A US survey foot is 1200/3937 m. The international foot is 0.3048 m, so mixing them up shifts a
// coordinate of 1,000,000 feet by about 0.61 m.
double DemCorrelation::conversionValueFromUSSurveyFootToMeters()
{
    return 0.3048006096;
}

namespace {

// An absent datum and an unknown code both end as NoDatum, so callers need no separate check
// before asking for a description.
CorrelationCSInfo::ReferenceDatum referenceDatumOf(const DEMHeader& header)
{
    if (!header.hasHorizontalDatum)
        return CorrelationCSInfo::NoDatum;
    switch (header.horizontalDatum) {
    case 1: return CorrelationCSInfo::NAD27;
    case 2: return CorrelationCSInfo::WGS72;
    case 3: return CorrelationCSInfo::WGS84;
    case 4: return CorrelationCSInfo::NAD83;
    case 5: return CorrelationCSInfo::OldHawaiian;
    case 6: return CorrelationCSInfo::PuertoRico;
    default: return CorrelationCSInfo::NoDatum;
    }
}

// Codes start at 0 here, unlike the elevation units, where 1 is feet and 2 is meters. An unknown
// code becomes Unitless instead of failing.
Imgo::FormatCodecCorrelation::Units planimetricUnitsOf(int code)
{
    switch (code) {
    case 0: return Imgo::FormatCodecCorrelation::Radians;
    case 1: return Imgo::FormatCodecCorrelation::USSurveyFeet;
    case 2: return Imgo::FormatCodecCorrelation::Meters;
    case 3: return Imgo::FormatCodecCorrelation::ArcSeconds;
    default: return Imgo::FormatCodecCorrelation::Unitless;
    }
}

}  // namespace

// Null means either that there is no header or that memory ran out; other exceptions pass through.
// Until release() the unique_ptr owns the object, so a failure halfway frees it.
DemCorrelation* DemCorrelation::createCorrelation(DEMDataSet& dataSet)
{
    const DEMHeader* header = dataSet.header();
    if (header == nullptr)
        return nullptr;
    try {
        auto correlation = std::make_unique<DemCorrelation>();
        correlation->setResolutionUnits(planimetricUnitsOf(header->planimetricUnits));
        correlation->setVerticalUnits(header->elevationUnits == 1   ? USSurveyFeet
                                      : header->elevationUnits == 2 ? Meters
                                                                    : Unitless);
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        dataSet.getExtent(x0, y0, x1, y1);
        Imgo::Point3d insertion;
        // DBL_MAX marks an extent that was not found. The insertion point then keeps its default
        // value instead of being shifted by half a cell. With a found x0 of 500000 and a
        // resolution of 30, the corner lies at 499985.
        if (x0 != DBL_MAX && y0 != DBL_MAX) {
            // The outer corner of the south-west cell: profiles give cell centres.
            insertion.x = x0 - header->resolutionX / 2.0;
            insertion.y = y0 - header->resolutionY / 2.0;
        }
        correlation->setInsertionPoint(insertion);
        correlation->setResolution(Imgo::Vector2d(header->resolutionX, header->resolutionY));
        correlation->SetVerticalResolution(static_cast<double>(header->resolutionZ));
        // The header angle is in radians and passes unchanged; property 19 shows the same angle in
        // degrees.
        correlation->setRotation(header->angle);

        const CorrelationCSInfo::ReferenceDatum datum = referenceDatumOf(*header);
        StringBuffer description;
        switch (header->referenceSystem) {
        case 0: CorrelationCSInfo::getDescGeo(description, datum); break;
        case 1: CorrelationCSInfo::getDescZoneNum(description, datum, CorrelationCSInfo::UTM, header->zone); break;
        case 2: {
            CorrelationCSInfo::StatePlaneZone zone = CorrelationCSInfo::NoStatePlaneZone;
            // The header holds a USGS zone number, which is first translated to a state plane
            // zone. A number without a translation is still described, by the number itself.
            if (CorrelationCSInfo::getStatePlaneEnumFromUSGSNum(header->zone, zone))
                CorrelationCSInfo::getDescStatePlane(description, datum, zone);
            else
                CorrelationCSInfo::getDescZoneNum(description, datum, CorrelationCSInfo::StatePlane, header->zone);
            break;
        }
        default: CorrelationCSInfo::getDescUnknown(description, datum); break;
        }
        correlation->coordinateSystem_ = description;

        // Without a datum in the record no horizontal EPSG code is looked up, although the
        // description above is still written with NoDatum.
        if (header->hasHorizontalDatum) {
            const CorrelationCSInfo::ReferenceSystem system = header->referenceSystem == 0   ? CorrelationCSInfo::Geographic
                                                              : header->referenceSystem == 1 ? CorrelationCSInfo::UTM
                                                              : header->referenceSystem == 2 ? CorrelationCSInfo::StatePlane
                                                                                             : CorrelationCSInfo::NoSystem;
            int code = -1;
            // The code is stored only when the lookup succeeds, so the placeholder -1 does not
            // reach the correlation.
            if (CorrelationCSInfo::getHorizontalEPSG(datum, system, header->zone, CorrelationCSInfo::NoHemisphere, code))
                correlation->setHorizontalEPSGCode(code);
        }
        if (header->hasVerticalDatum) {
            const int value = header->verticalDatum;
            // The cast depends on the enumerators for codes 1 to 3 having those same numbers. The
            // range check keeps other header values out of the enum.
            const CorrelationCSInfo::VerticalDatum vertical = value >= 1 && value <= 3
                                                                  ? static_cast<CorrelationCSInfo::VerticalDatum>(value)
                                                                  : CorrelationCSInfo::NoVerticalDatum;
            int code = -1;
            if (CorrelationCSInfo::getVerticalEPSG(vertical, code))
                correlation->setVerticalEPSGCode(code);
        }
        correlation->setPixelType(PixelIsArea);
        int cells = 0;
        int profiles = 0;
        dataSet.getGridSize(cells, profiles);
        // Profiles come first because they step along x, while the cells of a profile step along
        // y.
        correlation->setImageSize(Imgo::Size(profiles, cells));
        correlation->setGeoDescription(asciiText(header->headerText));
        return correlation.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- property sets

DemPropertySetIterator::DemPropertySetIterator() = default;
DemPropertySetIterator::DemPropertySetIterator(const DemPropertySetIterator& other) = default;

namespace {

// The position of an entry is the index that gets selected, so these tables must keep the order of
// the header codes. Reference system, planimetric unit and void codes are used as indexes
// directly; the elevation unit and datum codes start at 1 and are reduced by 1.
constexpr unsigned kReferenceSystemEntries[] = {19121, 19122, 19123};
constexpr unsigned kPlanimetricUnitEntries[] = {19111, 19112, 19113, 19114};
// Shares its texts with the planimetric table but has no radians entry: planimetric code 1 selects
// index 1 and elevation code 1 selects index 0, and both reach 19112.
constexpr unsigned kElevationUnitEntries[] = {19112, 19113};
constexpr unsigned kVoidEntries[] = {19170, 19171, 19172, 19173};
constexpr unsigned kVerticalDatumEntries[] = {19151, 19152, 19153};
constexpr unsigned kHorizontalDatumEntries[] = {19161, 19162, 19163, 19164, 19165, 19166};

// N is deduced from the array, so the entry count cannot drift from the table.
template <int N>
DemExclusivePropertySet exclusiveSet(int id, bool required, const unsigned (&entries)[N], unsigned description,
                                     int selected)
{
    return DemExclusivePropertySet(id, required, entries, N, description, selected);
}

// Minimum, maximum and value coincide: a zone of 13 gets the range 13 to 13, which pins the
// property to what the file says.
DemIntProperty fixedInt(int id, int value, bool required)
{
    return DemIntProperty(id, value, value, value, required);
}

}  // namespace

// A missing data set or header gives an empty set, not null. Memory failures in here are not
// caught, except those inside createCorrelation, and the unique_ptr then frees the partial set.
DemPropertySetIterator* newDemFramePropertySet(DEMDataSet* dataSet, int frameIndex)
{
    auto set = std::make_unique<DemPropertySetIterator>();
    const DEMHeader* header = dataSet != nullptr ? dataSet->header() : nullptr;
    if (header == nullptr)
        return set.release();
    const DEMHeader& h = *header;
    // Taking a const reference lets the calls below pass temporaries. Such an object lives only
    // until the statement ends, so its address is valid just for the duration of the call.
    const auto add = [&set](const FormatCodecPropertyInterface& property) { set->appendProperty(&property); };

    add(DemStringProperty(1, asciiText(h.headerText), 144, true));
    // The corner is offered only when the header could supply it as numbers.
    if (h.seCornerNumeric) {
        DemLatLonProperty corner(4, false);
        corner.setDegreesMinutesSeconds(h.seLatitudeDegrees, static_cast<unsigned>(h.seLatitudeMinutes),
                                        h.seLatitudeSeconds, h.seLongitudeDegrees,
                                        static_cast<unsigned>(h.seLongitudeMinutes), h.seLongitudeSeconds);
        add(corner);
    }
    if (h.hasProcessCode)
        add(DemStringProperty(5, asciiText(std::string(1, h.processCode)), 1, false));
    if (h.hasSectionalIndicator)
        add(DemStringProperty(6, asciiText(h.sectionalIndicator), 3, false));
    if (h.hasOriginCode)
        add(DemStringProperty(7, asciiText(h.originCode), 4, false));
    if (h.hasLevelCode)
        add(fixedInt(8, h.levelCode, false));
    add(exclusiveSet(9, true, kReferenceSystemEntries, 19120, h.referenceSystem));
    // Zones apply to UTM (1) and state plane (2); for other reference systems the property is left
    // out although it is marked required.
    if (h.referenceSystem == 1 || h.referenceSystem == 2)
        add(fixedInt(10, h.zone, true));
    add(DemPointProperty(21, h.resolutionX, h.resolutionY, true));
    add(exclusiveSet(11, true, kPlanimetricUnitEntries, 19110, h.planimetricUnits));
    add(DemDoubleProperty(22, static_cast<double>(h.resolutionZ), true));
    add(exclusiveSet(12, true, kElevationUnitEntries, 19110, h.elevationUnits - 1));
    add(DemDoubleProperty(17, static_cast<double>(h.minimumElevation), true));
    add(DemDoubleProperty(18, static_cast<double>(h.maximumElevation), true));
    // The four corners take the consecutive ids 13 to 16 in the order the header stores them.
    for (int corner = 0; corner < 4; ++corner)
        add(DemPointProperty(13 + corner, h.corners[corner][0], h.corners[corner][1], true));
    // Converts radians to degrees: 0.5235988 becomes 30.
    add(DemDoubleProperty(19, h.angle / 3.141592653589793 * 180.0, true));
    // Present only when true; any other accuracy code leaves the property out instead of adding it
    // as false.
    if (h.accuracyCode == 1)
        add(DemBooleanProperty(20, true, false));
    add(fixedInt(23, static_cast<int>(h.numProfiles()), true));
    if (h.hasSourceDate)
        add(DemDateProperty(24, h.sourceDate, false));
    if (h.hasRevisionDate)
        add(DemDateProperty(25, h.revisionDate, false));
    if (h.hasVoidInformation())
        add(exclusiveSet(26, false, kVoidEntries, 19305, h.voidCode()));
    if (h.hasVerticalDatum)
        add(exclusiveSet(27, false, kVerticalDatumEntries, 19150, h.verticalDatum - 1));
    if (h.hasHorizontalDatum)
        add(exclusiveSet(28, false, kHorizontalDatumEntries, 19160, h.horizontalDatum - 1));
    if (h.hasDataEdition)
        add(fixedInt(29, h.dataEdition, false));
    if (h.hasPercentVoid)
        add(fixedInt(30, h.percentVoid, false));
    if (h.hasVerticalDatumShift)
        add(DemDoubleProperty(31, static_cast<double>(h.verticalDatumShift), false));
    // Frame 0 holds the float elevations, with voids keyed by bit pattern. Other frames are
    // rendered as unsigned integers, with gray 0 transparent, and carry an association.
    if (frameIndex == 0) {
        add(DemTransparency());
        add(DemSampleFormat(Imgo::FormatCodecSampleFormatProperty::FloatingPoint));
    } else {
        add(DemVizTransparency(Imgo::FormatCodecTransparency::GrayAlphas));
        add(DemSampleFormat(Imgo::FormatCodecSampleFormatProperty::UnsignedInteger));
        add(DemAssociation());
    }
    add(DemVoidData());
    // The set is still returned when the correlation could not be built; it then lacks that
    // property.
    const std::unique_ptr<DemCorrelation> correlation(DemCorrelation::createCorrelation(*dataSet));
    if (correlation)
        add(*correlation);
    return set.release();
}

// Offers what a writer may choose. Values tied to the grid itself, such as resolution, elevation
// range, corners and profile count, are not offered as properties of their own.
DemPropertySetIterator* newDemTemplatePropertySet()
{
    auto set = std::make_unique<DemPropertySetIterator>();
    const auto add = [&set](const FormatCodecPropertyInterface& property) { set->appendProperty(&property); };
    const StringBuffer empty = asciiText("");
    // The writer's values can be anything the record's fields hold.
    constexpr int kLow = -2147483647 - 1;
    // With kLow this spans a 32-bit int. The low end is written as a subtraction because
    // 2147483648 does not fit an int before the minus sign is applied.
    constexpr int kHigh = 2147483647;
    add(DemStringProperty(1, empty, 144, true));
    DemLatLonProperty corner(4, false);
    corner.setDegreesMinutesSeconds(0, 0, 0.0, 0, 0, 0.0);
    add(corner);
    add(DemStringProperty(5, empty, 1, false));
    add(DemStringProperty(6, empty, 3, false));
    add(DemStringProperty(7, empty, 4, false));
    add(DemIntProperty(8, kLow, kHigh, 0, false));
    // Always offered here, starting as false, whereas a frame read from a file has it only when
    // true.
    add(DemBooleanProperty(20, false, false));
    add(DemDateProperty(24, 0, false));
    add(DemDateProperty(25, 0, false));
    add(exclusiveSet(26, false, kVoidEntries, 19305, 0));
    add(DemIntProperty(29, kLow, kHigh, 0, false));
    add(DemDoubleProperty(31, 0.0, false));
    add(DemCorrelation());
    add(DemVoidData());
    return set.release();
}
