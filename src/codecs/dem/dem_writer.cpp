// The DEM writer: its file and frame, the builders of record A and the profiles, the
// placement taken from the correlation and the choice of each profile's datum.
#include "codecs/dem/dem_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "codec/correlation_cs_info.h"
#include "codec/external_correlation.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/dem/dem_codec.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using Imgo::FormatCodecPropertyInterface;

namespace {

// Ends the errors raised by the frame and file classes; it does not return, so the checks that
// call it need no return after it. The code is cast to the exception enum without a range check,
// so a number given here has to be a value of that enum.
[[noreturn]] void fail(const char* message, int code)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message),
                                         static_cast<Imgo::FormatCodecException::ExceptionType>(code));
}

// The largest count an I6 field holds.
constexpr int kMaxI6 = 999999;

}  // namespace

// ---- DEMHeaderBuilder

DEMHeaderBuilder::DEMHeaderBuilder(int columnCount)
{
    // The profiles lie side by side in a single row, so the column count is also the profile
    // count.
    rows = 1;
    columns = columnCount;
}

bool DEMHeaderBuilder::setName(const std::string& text)
{
    // The text is cut by position: characters 0 to 39 become fileName and the next 69 freeText. A
    // text of 50 characters leaves 10 in freeText. The size test matters because substr throws
    // when its start lies past the end of the string.
    fileName = text.substr(0, 40);
    while (!fileName.empty() && fileName.back() == ' ')
        fileName.pop_back();
    freeText = text.size() > 40 ? text.substr(40, 69) : std::string();
    while (!freeText.empty() && freeText.back() == ' ')
        freeText.pop_back();
    // The same 109 characters (40 + 69) uncut, so blanks trimmed from the end of fileName survive
    // here when free text follows them.
    headerText = text.substr(0, 109);
    while (!headerText.empty() && headerText.back() == ' ')
        headerText.pop_back();
    nameSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setReferenceSystem(int system, int zoneNumber)
{
    // System 0 goes with zone 0 alone, while 1 and 2 take the zone number unchecked. As in the
    // other checked setters, a refusal leaves the old value and its flag as they were.
    if (!((system == 0 && zoneNumber == 0) || system == 1 || system == 2))
        return false;
    referenceSystem = system;
    zone = zoneNumber;
    systemSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setPlanimetricUnits(int units)
{
    if (units < 0 || units > 3)
        return false;
    planimetricUnits = units;
    planimetricSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setElevationUnits(int units)
{
    // Narrower than the planimetric units: codes 0 and 3 are refused here, which matters when
    // applyCorrelation() falls back to the planimetric code.
    if (units != 1 && units != 2)
        return false;
    elevationUnits = units;
    elevationSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setCorner(int index, double x, double y)
{
    if (index < 0 || index > 3)
        return false;
    // The index runs clockwise from the south-west: 0 south-west, 1 north-west, 2 north-east, 3
    // south-east, as applyCorrelation() fills them.
    corners[index][0] = x;
    corners[index][1] = y;
    cornerSet_[index] = true;
    return true;
}

bool DEMHeaderBuilder::setResolution(double x, double y)
{
    // Zero would make a header no reader accepts.
    if (!(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    resolutionX = x;
    resolutionY = y;
    // The step from one elevation to the next along a profile, using the angle as it stands at
    // this call; a later change of angle would need this setter again. With angle 0 the step is
    // (0, resolutionY), due north.
    profileStepX = -std::sin(angle) * resolutionY;
    profileStepY = std::cos(angle) * resolutionY;
    resolutionSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setZResolution(double z)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(z > 0.0) || !std::isfinite(z))
        return false;
    resolutionZ = static_cast<float>(z);
    zSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setMinMax(float minimum, float maximum)
{
    // Taken unchecked, because a grid without a single elevation passes its void value as both
    // ends of the range.
    minimumElevation = minimum;
    maximumElevation = maximum;
    rangeSet_ = true;
    return true;
}

bool DEMHeaderBuilder::setHorizontalDatum(int datum)
{
    if (datum < 1 || datum > 6)
        return false;
    horizontalDatum = datum;
    hasHorizontalDatum = true;
    return true;
}

bool DEMHeaderBuilder::setVerticalDatum(int datum)
{
    if (datum < 1 || datum > 3)
        return false;
    verticalDatum = datum;
    hasVerticalDatum = true;
    return true;
}

bool DEMHeaderBuilder::setPercentVoid(int percent)
{
    if (percent < 0 || percent > 100)
        return false;
    // Keeps the low bit of an earlier void code and adds the bit with value 2 for the percentage:
    // an odd earlier code gives 3, an even one or none gives 2.
    const int flagBit = hasVoidInformation() ? (voidCode() & 1) : 0;
    percentVoid = percent;
    hasPercentVoid = true;
    suspectVoidFlag = 2 | flagBit;
    hasSuspectVoidFlag = true;
    return true;
}

bool DEMHeaderBuilder::placementComplete() const
{
    // The fields a header cannot do without. Datums and the void percentage are optional and have
    // no flag here; the elevation range is left to finish(), as it is known only after the
    // profiles are scanned.
    return nameSet_ && systemSet_ && planimetricSet_ && elevationSet_ && cornerSet_[0] && cornerSet_[1] &&
           cornerSet_[2] && cornerSet_[3] && resolutionSet_ && zSet_;
}

bool DEMHeaderBuilder::finish()
{
    if (!placementComplete() || !rangeSet_)
        return false;
    if (hasDatumStatistics || hasDemStatistics)
        accuracyCode = 1;
    valid_ = true;
    return true;
}

// ---- DEMProfileBuilder

DEMProfileBuilder::DEMProfileBuilder(const DEMDataSet* dataSet, int column, int count) : DEMProfile(dataSet)
{
    // Column ids count from 1 in the profile, whereas DEMBuilder::profileBuilder() counts from 0.
    // The count must not be negative, since it is cast to an unsigned size below; DEMBuilder
    // checks it first.
    rowId_ = 1;
    columnId_ = column;
    m_ = count;
    n_ = 1;
    elevations_.assign(static_cast<std::size_t>(count), FLT_MAX);
}

void DEMProfileBuilder::setStart(double x, double y)
{
    // DBL_MAX in either coordinate means no position. The profile then stays unstarted and
    // finish() refuses it.
    if (x == DBL_MAX || y == DBL_MAX)
        return;
    x_ = x;
    y_ = y;
    started_ = true;
}

void DEMProfileBuilder::setElevation(int index, float value)
{
    if (index >= 0 && static_cast<std::size_t>(index) < elevations_.size())
        elevations_[static_cast<std::size_t>(index)] = value;
}

bool DEMProfileBuilder::finish()
{
    // The header is needed for its elevation resolution, so the placement has to be in the data
    // set before a profile is finished.
    if (elevations_.empty() || !started_ || dataSet_ == nullptr || dataSet_->header() == nullptr)
        return false;
    const float none = voidValue();
    // The scan starts from inverted limits that double as markers for "nothing found". With a void
    // value of -32767 low starts at 32767 and high at -32767; elevations 120 and 340 replace both,
    // while a profile of voids leaves them and both ends become the void value.
    const float lowStart = hasVoidOverride_ ? std::fabs(none) : FLT_MAX;
    const float highStart = hasVoidOverride_ ? -std::fabs(none) : -FLT_MAX;
    float low = lowStart;
    float high = highStart;
    voids_ = 0;
    for (float e : elevations_) {
        // NaN counts as void as well, which also keeps it out of the comparisons for the range.
        if (e == none || std::isnan(e)) {
            ++voids_;
            continue;
        }
        low = std::min(low, e);
        high = std::max(high, e);
    }
    if (low == lowStart)
        low = none;
    if (high == highStart)
        high = none;
    // A missing or zero resolution counts as 1.0 so that the divisions below are defined.
    const double r = dataSet_->header()->resolutionZ > 0.0f ? dataSet_->header()->resolutionZ : 1.0;
    const double lo = static_cast<double>(low);
    const double hi = static_cast<double>(high);
    // The stored integers span at most -9998 .. 999999.
    if (std::trunc((hi - lo) / r) > 1009997.0)
        return false;
    // A datum of 0 is kept while both ends fit. Otherwise one end is pinned to its limit. With r =
    // 1, a range of -12000 to 500 gives -12000 + 9998 = -2002, which puts the ends at -9998 and
    // 2502. A range of 300000 to 1200000 gives 1200000 - 999999 = 200001, which puts them at 99999
    // and 999999. The span test above ensures that the other end fits too.
    double datum = 0.0;
    if (std::trunc(lo / r) >= -9998.0 && std::trunc(hi / r) <= 999999.0)
        datum = 0.0;
    else if (low == none)
        datum = 0.0;
    else if (high != none && std::trunc(hi / r) <= 999999.0)
        datum = lo + 9998.0 * r;
    else
        datum = hi - 999999.0 * r;
    localDatum_ = static_cast<float>(datum);
    minimum_ = low;
    maximum_ = high;
    loaded_ = true;
    return true;
}

// ---- DEMBuilder

DEMBuilder::DEMBuilder(int columns, int rows)
{
    // Created before the size check, so headerBuilder() has an object to refer to even when the
    // size is refused.
    header_ = std::make_unique<DEMHeaderBuilder>(columns);
    // Each count must fit six digits, and the grid is also held to a cap of 2^28 cells, the size
    // of 16384 x 16384. On refusal there are no profiles, profileBuilder(0) gives null and
    // finish() fails.
    if (columns < 1 || rows < 1 || columns > kMaxI6 || rows > kMaxI6 ||
        !Imgo::CheckedSizes::fitsCap(static_cast<std::uint64_t>(columns), static_cast<std::uint64_t>(rows),
                                     std::uint64_t(1) << 28))
        return;
    profiles_.reserve(static_cast<std::size_t>(columns));
    // Each profile is given a pointer to this builder and reads the header through it, so the
    // builder must stay at its address while the profiles live.
    for (int c = 0; c < columns; ++c)
        profiles_.push_back(std::make_unique<DEMProfileBuilder>(this, c + 1, rows));
    ready_ = true;
}

DEMProfileBuilder* DEMBuilder::profileBuilder(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= profiles_.size())
        return nullptr;
    // The downcast holds because the constructor fills the list with DEMProfileBuilder objects.
    return static_cast<DEMProfileBuilder*>(profiles_[static_cast<std::size_t>(index)].get());
}

void DEMBuilder::setVoidValue(float value)
{
    // Sets the value for the data set alone; the profiles carry their own. Both must agree,
    // because finish() recognises an empty profile by comparing its range with this value.
    voidValue_ = value;
    voidSet_ = true;
}

bool DEMBuilder::finish()
{
    DEMHeaderBuilder& header = headerBuilder();
    // The placement is checked first, since finishing the profiles depends on the header's
    // resolution.
    if (!ready_ || !header.placementComplete())
        return false;
    const float none = voidValue_;
    const float lowStart = voidSet_ ? std::fabs(none) : FLT_MAX;
    const float highStart = voidSet_ ? -std::fabs(none) : -FLT_MAX;
    float low = lowStart;
    float high = highStart;
    long long voids = 0;
    long long cells = 0;
    for (std::size_t c = 0; c < profiles_.size(); ++c) {
        DEMProfileBuilder* profile = profileBuilder(static_cast<int>(c));
        // Finishing the profile computes the void count and range read below. One profile that
        // fails stops the whole build.
        if (profile == nullptr || !profile->finish())
            return false;
        voids += profile->voidCount();
        cells += profile->numElevations();
        // A profile without elevations reports the void value as its range and must not widen the
        // range of the grid.
        if (profile->minimumElevation() != none && profile->maximumElevation() != none) {
            low = std::min(low, profile->minimumElevation());
            high = std::max(high, profile->maximumElevation());
        }
    }
    if (low == lowStart)
        low = none;
    if (high == highStart)
        high = none;
    // Must come before header.finish(), which refuses a header without a range.
    header.setMinMax(low, high);
    // Rounds to the nearest whole percent: 3 voids in 400 cells give 0.75 + 0.5, cut to 1, and 1
    // in 400 gives 0.25 + 0.5, cut to 0. The divisor is at least 1 because a ready builder has at
    // least one row and one column.
    header.setPercentVoid(static_cast<int>(std::trunc(static_cast<double>(voids) / static_cast<double>(cells) * 100.0 + 0.5)));
    if (!header.finish())
        return false;
    valid_ = true;
    return true;
}

// ---- DemWriteFileFrame

DemWriteFileFrame::DemWriteFileFrame(const DemFormatCodec& codec, const Imgo::FileSpecifier& file)
    : properties_(std::make_unique<Imgo::GridCodec::PropertySet>())
{
    // The side files follow the file given here. newFrame() passes the specifier as it stands at
    // that call, so it should be set before a frame is requested.
    sideFiles_ = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::WriteCorrelations,
                                                                  codec, file, nullptr);
}

DemWriteFileFrame::~DemWriteFileFrame() = default;

void DemWriteFileFrame::setDataSize(int rows, int columns)
{
    // Stored unchecked; DEMBuilder limits the size and writeFrame() compares it with the row
    // iterator.
    rows_ = rows;
    columns_ = columns;
}

void DemWriteFileFrame::setDataModelType(Imgo::DataModelAttributes::DataModelType type)
{
    // This and the next four setters store nothing. They accept the values that match 32-bit float
    // rows without a palette and throw for others.
    if (type != Imgo::DataModelAttributes::Generic && type != Imgo::DataModelAttributes::Gray32f)
        fail("Unsupported data model type", 10);
}

void DemWriteFileFrame::setBitsPerPixel(int bits)
{
    if (bits != 32)
        fail("Invalid Bits Per Pixel", 7);
}

void DemWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    setBitsPerPixel(bits);
}

void DemWriteFileFrame::setNumPaletteEntries(int count)
{
    if (count != 0)
        fail("Unsupported palette", 10);
}

void DemWriteFileFrame::setPalette(const unsigned char* rgb)
{
    if (rgb != nullptr)
        fail("Unsupported palette", 10);
}

Imgo::FormatCodecPropertySetIterator* DemWriteFileFrame::newPropertySetIterator()
{
    // Joins the properties the DEM format offers with the correlations of the side files, and
    // rewinds the set before handing it over. The caller owns the result.
    auto set = std::make_unique<Imgo::GridCodec::PropertySet>();
    const std::unique_ptr<DemPropertySetIterator> offered(newDemTemplatePropertySet());
    for (offered->start(); !offered->endOfList(); offered->step())
        set->append(offered->openProperty());
    appendSideFileCorrelations(sideFiles_.get(), *set);
    set->start();
    return set.release();
}

Imgo::FormatCodecPropertyInterface* DemWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    // Searches the DEM properties alone, unlike the lookup by identifier, which also covers the
    // side-file correlations. The caller owns the clone.
    const std::unique_ptr<DemPropertySetIterator> offered(newDemTemplatePropertySet());
    for (offered->start(); !offered->endOfList(); offered->step())
        if (stringBuffersMatch(offered->openProperty()->getName(), name))
            return offered->openProperty()->clone();
    return nullptr;
}

Imgo::FormatCodecPropertyInterface* DemWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    const std::unique_ptr<Imgo::FormatCodecPropertySetIterator> all(newPropertySetIterator());
    const FormatCodecPropertyInterface* found = all->openProperty(id);
    // A clone is needed because the set that holds the found property is destroyed on return.
    return found != nullptr ? found->clone() : nullptr;
}

bool DemWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return false;
    // A correlation is checked before the DEM test further down, so a DEM correlation that is
    // invalid is refused here and does not slip through as a mere DEM property.
    if (const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        correlation != nullptr && property->getIdentifier() == FormatCodecPropertyInterface::Correlation) {
        if (!correlation->isValid())
            return false;
        if (const auto* geo = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(correlation)) {
            Imgo::FormatCodecCorrelation::Units units{};
            geo->getResolutionUnits(units);
            // The same codes that applyCorrelation() can translate. Refusing others now tells the
            // caller at once instead of letting the build fail later.
            const bool knownUnits = units == 4 || units == 8 || units == 23 || units == 24 || units == 25;
            Imgo::FormatCodecCorrelation::Units vertical{};
            geo->getVerticalUnits(vertical);
            if (!knownUnits || !geo->hasVerticalUnits() || (vertical != 4 && vertical != 8))
                return false;
        }
        properties_->append(property);
        return true;
    }
    if (dynamic_cast<const DemProperty*>(property) != nullptr) {
        properties_->append(property);
        return true;
    }
    return false;
}

void DemWriteFileFrame::resetProperties()
{
    properties_ = std::make_unique<Imgo::GridCodec::PropertySet>();
}

bool DemWriteFileFrame::requiredPropertiesSet()
{
    // Property 34 is the DEM correlation. Geo-referencing of another type may place the grid in
    // buildDem() but does not satisfy this check.
    return findDemProperty(34) != nullptr;
}

const FormatCodecPropertyInterface* DemWriteFileFrame::findDemProperty(int demId) const
{
    // Moves the set's own cursor although the method is const, so it must not be called from
    // inside a loop over properties_. The result is borrowed and ends with the set.
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        const auto* dem = dynamic_cast<const DemProperty*>(properties_->openProperty());
        if (dem != nullptr && dem->getDemPropertyId() == demId)
            return properties_->openProperty();
    }
    return nullptr;
}

bool DemWriteFileFrame::applyCorrelation()
{
    if (builder_ == nullptr)
        return false;
    // The DEM correlation, else any geo-referencing the caller set: a build from the
    // latter then stops at the required-properties check.
    const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(findDemProperty(34));
    for (properties_->start(); c == nullptr && !properties_->endOfList(); properties_->step())
        c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(properties_->openProperty());
    // Not an error yet: the header stays without placement and DEMBuilder::finish() refuses it
    // after the rows are read.
    if (c == nullptr)
        return true;
    DEMHeaderBuilder& h = builder_->headerBuilder();
    Imgo::FormatCodecCorrelation::Units units{};
    c->getResolutionUnits(units);
    // Unit 25 is stored under the same code as unit 24 after multiplying by 3600, so a spacing of
    // 0.01 becomes 36. Resolution and insertion point must both take the factor or the corners
    // would disagree with the spacing.
    double factor = 1.0;
    switch (units) {
    case 4: h.setPlanimetricUnits(2); break;
    case 8: h.setPlanimetricUnits(1); break;
    case 23: h.setPlanimetricUnits(0); break;
    case 24: h.setPlanimetricUnits(3); break;
    case 25:
        h.setPlanimetricUnits(3);
        factor = 3600.0;
        break;
    default: break;
    }
    Imgo::Vector2d resolution, scale;
    c->getResolution(resolution);
    c->getScale(scale);
    const double rx = resolution.x * scale.x * factor;
    const double ry = resolution.y * scale.y * factor;
    // Results of the setters are ignored in this method. A refused required value leaves its flag
    // unset, and that stops the build in DEMBuilder::finish().
    h.setResolution(rx, ry);
    Imgo::Point3d insertion;
    c->getInsertionPoint(insertion);
    const double x = insertion.x * factor;
    const double y = insertion.y * factor;
    // The insertion point is the outer south-west corner. From (1000, 2000) with cells of 30, 10
    // columns and 20 rows, the corners are (1000, 2000), (1000, 2600), (1300, 2600) and (1300,
    // 2000).
    h.setCorner(0, x, y);
    h.setCorner(1, x, y + rows_ * ry);
    h.setCorner(2, x + columns_ * rx, y + rows_ * ry);
    h.setCorner(3, x + columns_ * rx, y);
    // The name and the reference system are required by the header and are set here from a geo
    // correlation alone, so one without a description or a resolvable horizontal code does not
    // lead to a finished DEM.
    const auto* geo = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(c);
    if (geo != nullptr && geo->hasGeoDescription()) {
        Imgo::StringBuffer description, ascii;
        geo->getGeoDescription(description);
        Imgo::StringBuffer::convertString(description, ascii, Imgo::StringBuffer::Ascii);
        std::string text;
        // Stops at a zero byte or at the end of the data, whichever comes first. An empty
        // description still counts as a name.
        for (int i = 0; i < ascii.numDataBytes() && ascii.data()[i] != 0; ++i)
            text.push_back(static_cast<char>(ascii.data()[i]));
        h.setName(text);
    }
    if (geo != nullptr && geo->hasHorizontalEPSGCode()) {
        int code = 0;
        geo->getHorizontalEPSGCode(code);
        CorrelationCSInfo::ReferenceDatum datum{};
        CorrelationCSInfo::ReferenceSystem system{};
        int zone = 0;
        if (CorrelationCSInfo::getHorizontalEPSGInfo(code, datum, system, zone)) {
            // Translates the datum numbering of the code lookup to that of the header: 2 becomes
            // 4, 3 becomes 2, 4 becomes 3 and the rest keep their number. Entry 0 just fills the
            // index.
            static constexpr int kDatums[] = {0, 1, 4, 2, 3, 5, 6};
            if (datum >= 1 && datum <= 6)
                h.setHorizontalDatum(kDatums[datum]);
            const int dem = system == CorrelationCSInfo::UTM ? 1 : system == CorrelationCSInfo::StatePlane ? 2 : 0;
            // The zone is cleared for system 0, which setReferenceSystem() would otherwise refuse.
            h.setReferenceSystem(dem, dem == 0 ? 0 : zone);
        }
    }
    if (geo != nullptr && geo->hasVerticalEPSGCode()) {
        int code = 0;
        geo->getVerticalEPSGCode(code);
        CorrelationCSInfo::VerticalDatum vertical{};
        if (CorrelationCSInfo::getVerticalEPSGInfo(code, vertical) && vertical >= 1 && vertical <= 3)
            h.setVerticalDatum(vertical);
    }
    Imgo::FormatCodecCorrelation::Units verticalUnits{};
    if (geo != nullptr && geo->hasVerticalUnits()) {
        geo->getVerticalUnits(verticalUnits);
        if (verticalUnits == 4)
            h.setElevationUnits(2);
        else if (verticalUnits == 8)
            h.setElevationUnits(1);
    } else {
        // Works for planimetric codes 1 and 2. With 0 or 3 the elevation units stay unset and the
        // build is refused.
        h.setElevationUnits(h.planimetricUnits);
    }
    // With steps of 1.0 the integer limits in DEMProfileBuilder::finish() are counted in plain
    // elevation units.
    h.setZResolution(1.0);
    return true;
}

bool DemWriteFileFrame::buildDem(Imgo::RowIteratorInterface& rows)
{
    // Drops the previous build first, so that a failure cannot leave an older data set in its
    // place.
    builder_.reset();
    try {
        builder_ = std::make_unique<DEMBuilder>(columns_, rows_);
        if (!applyCorrelation())
            return false;
        const auto* voidData = dynamic_cast<const Imgo::FormatCodecVoidDataProperty*>(findDemProperty(37));
        float none = FLT_MAX;
        const bool voidSet = voidData != nullptr && voidData->getValue(none);
        const int bytes = rows.bytesPerRow();
        // A row must hold one float per column. The null test catches a size the builder refused,
        // and the loops below rely on it when they use profiles without checking.
        if (bytes < columns_ * 4 || builder_->profileBuilder(0) == nullptr)
            return false;
        const DEMHeader& h = *builder_->header();
        // Profiles start at cell centres, half a cell inside the corner: with a corner at 1000 and
        // cells of 30, the first column lies at 1015 and the second at 1045.
        const double x0 = h.corners[0][0] + h.resolutionX / 2.0;
        const double y0 = h.corners[0][1] + h.resolutionY / 2.0;
        for (int c = 0; c < columns_; ++c) {
            DEMProfileBuilder* profile = builder_->profileBuilder(c);
            profile->setStart(x0 + c * h.resolutionX, y0);
            if (voidSet)
                profile->setVoidValue(none);
        }
        // Image rows run from the north; profiles from the south.
        std::vector<float> row(static_cast<std::size_t>((bytes + 3) / 4), none);
        // A view of the vector's memory, so what getRow() writes is read back from row as floats.
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), bytes);
        rows.start();
        for (int y = 0; y < rows_; ++y) {
            rows.getRow(buffer);
            // With 20 rows, image row 0 goes to index 19 of each profile and row 19 to index 0.
            const int k = rows_ - 1 - y;
            for (int c = 0; c < columns_; ++c)
                builder_->profileBuilder(c)->setElevation(k, row[static_cast<std::size_t>(c)]);
            rows.nextRow();
        }
        rows.finish();
        // Has to precede finish(), which compares the profile ranges with this value.
        if (voidSet)
            builder_->setVoidValue(none);
        return builder_->finish();
    } catch (const std::bad_alloc&) {
        // Leaves no half-filled builder behind; builder() is then null, and writeFrame() stops on
        // the false result before using it.
        builder_.reset();
        return false;
    }
}

void DemWriteFileFrame::writeSideFiles()
{
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        const auto* external = dynamic_cast<const Imgo::FormatCodecExternalCorrelation*>(properties_->openProperty());
        // Takes the placement from valid external correlations. It must be handed over before the
        // side files are written below.
        if (external != nullptr && external->isValid())
            takePlacement(sideFiles_.get(), *external);
    }
    writeSideFileCorrelations(sideFiles_.get(), rows_, columns_, 32);
}

// ---- DemWriteFile

DemWriteFile::DemWriteFile(const DemFormatCodec* codec) : codec_(codec) {}

DemWriteFile::~DemWriteFile() = default;

Imgo::WriteImageFileFrameInterface* DemWriteFile::newFrame()
{
    try {
        return new DemWriteFileFrame(*codec_, file_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const Imgo::ImageFormatCodec* DemWriteFile::formatCodec() const
{
    return codec_;
}

bool DemWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    // Other kinds of specifier are refused and the earlier file is kept.
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    return true;
}

int DemWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    if (frame == nullptr || rows == nullptr)
        fail("NULL parameter", 0);
    auto* dem = dynamic_cast<DemWriteFileFrame*>(frame);
    if (dem == nullptr)
        fail("Invalid Frame Attributes", 0);
    if (rows->numRows() < 1 || rows->numColumns() < 1)
        fail("Invalid RowIterator dimensions", 2);
    // The builder is sized from the frame while the data comes from the iterator, so both must
    // agree before rows are read.
    if (rows->numRows() != dem->rows() || rows->numColumns() != dem->columns())
        fail("RowIterator-Set Parameters mismatch", 3);
    if (!dem->buildDem(*rows))
        fail("Could not build DEM", 0);
    // Checked after the build, so a grid that cannot be built is reported as such even when the
    // DEM correlation is missing too.
    if (!dem->requiredPropertiesSet() || !dem->builder()->isValid())
        fail("Required Properties Not Set", 1);
    // The flag follows the result of save(), so another attempt is possible after a failed save
    // but not after a successful one.
    if (written_)
        fail("DEM does not support multiple frames", 5);
    // A file that was there before is never touched; one this save created and could
    // not finish is removed.
    Imgo::StringBuffer utf8;
    Imgo::StringBuffer::convertString(file_.string(), utf8, Imgo::StringBuffer::Utf8);
    const std::string path = utf8.data() != nullptr ? reinterpret_cast<const char*>(utf8.data()) : "";
    // Must be asked before save(), which can create the file itself. A path that converts to
    // nothing counts as not existing, and the empty test below then skips the removal.
    const bool existed = !path.empty() && ::access(path.c_str(), F_OK) == 0;
    written_ = dem->builder()->save(file_);
    if (!written_) {
        if (!existed && !path.empty())
            ::unlink(path.c_str());
        fail("Could not build DEM", 0);
    }
    // Runs after the DEM is saved, so a failed save writes no side files.
    dem->writeSideFiles();
    return 1;
}
