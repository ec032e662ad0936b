// Jpeg2000Correlation, Jpeg2000StringProperty, the compression choice and the set.
#include "codecs/jpeg2000/jpeg2000_properties.h"

#include <strings.h>

#include <cmath>
#include <string>

#include "ecwkit/ncs_kit.h"
#include "runtime/text_encoding.h"

namespace {

// Builds the property objects through which JPEG 2000 geo-referencing, datum and projection texts
// and the compression choice are exchanged. On reading, Jpeg2000Correlation turns the kit's record
// into a lower-left insertion point, a resolution and one joined coordinate system text. On
// writing, Jpeg2000Compression offers one member per choice, and the writer asks it for the choice
// at the selected index. Identifiers, data types and usage flags are set in the constructors,
// because the write frame sorts properties by identifier before it looks at their class.
bool isRaw(const char* text) { return text == nullptr || strcasecmp(text, "RAW") == 0; }

// Kit units outside the three named ones become Unitless, so an unknown unit is not passed off as
// a length.
Imgo::FormatCodecCorrelation::Units unitsOf(EcwKit::CellUnits units)
{
    switch (units) {
    case EcwKit::CellUnits::Meters:
        return Imgo::FormatCodecCorrelation::Meters;
    case EcwKit::CellUnits::Degrees:
        return Imgo::FormatCodecCorrelation::Degrees;
    case EcwKit::CellUnits::Feet:
        return Imgo::FormatCodecCorrelation::Feet;
    default:
        return Imgo::FormatCodecCorrelation::Unitless;
    }
}

}  // namespace

// ---- Jpeg2000Correlation

Jpeg2000Correlation::Jpeg2000Correlation(NCSFileViewFileInfoEx* info)
{
    setIdentifier(Correlation);
    setPropertyDataType(Structured);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(17111, 17112);
    if (info == nullptr) {
        setValid(false);
        return;
    }
    // The kit's sizes are unsigned and are narrowed to int here; the insertion point below is
    // worked out from the unsigned height instead.
    rows_ = int(info->height);
    columns_ = int(info->width);
    // The sign of the vertical increment only tells which way y runs, so the size alone is kept.
    // With fOriginY 1000, height 200 and an increment of -0.5, the insertion point's y becomes
    // 1000 - 200 * 0.5 = 900.
    const double cellY = std::fabs(info->fCellIncrementY);
    setResolution(Imgo::Vector2d(info->fCellIncrementX, cellY));
    setResolutionUnits(unitsOf(info->cellUnits));
    // The record holds the upper-left corner; the insertion point is the lower-left one.
    setInsertionPoint(Imgo::Point3d(info->fOriginX, info->fOriginY - double(info->height) * cellY, 0.0));
    // The projection is looked at only when there is a datum; a projection alone leaves the
    // description empty. Datum "EPSG:4326" with projection "GEODETIC" gives "EPSG:4326 /
    // GEODETIC".
    if (!isRaw(info->szDatum)) {
        std::string text = info->szDatum;
        if (!isRaw(info->szProjection)) {
            text += " / ";
            text += info->szProjection;
        }
        description_ = Imgo::makeStringBuffer(Imgo::toUtf16(Imgo::makeStringBuffer(text)));
    }
}

// Sets no insertion point, resolution or units, so the base class defaults stand until a caller
// changes them. The write frame's fillFileInfo checks for untouched values when it decides how to
// fill the record's origin.
Jpeg2000Correlation::Jpeg2000Correlation()
{
    setIdentifier(Correlation);
    setPropertyDataType(Structured);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    loadTexts(17111, 17112);
}

Jpeg2000Correlation::~Jpeg2000Correlation() = default;
Jpeg2000Correlation* Jpeg2000Correlation::clone() const { return new Jpeg2000Correlation(*this); }

// Derived from the text itself rather than from a flag, so it cannot disagree with what
// getCoordinateSystemDescription hands out.
bool Jpeg2000Correlation::hasCoordinateSystemDescription() const { return !Imgo::toUtf8(description_).empty(); }

void Jpeg2000Correlation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

// ---- Jpeg2000StringProperty

Jpeg2000StringProperty::Jpeg2000StringProperty(const Imgo::StringBuffer& text, TypeId type)
    : Imgo::FormatCodecStringProperty(text, 256), type_(type)
{
    // The identifier is the bare number 1, cast to the enum. The write frame's setProperty and
    // fillFileInfo compare against the same number, so all three places must change together.
    setIdentifier(static_cast<PropertyIdentifier>(1));
    setPropertyDataType(String);
    setUsage(Read);
    setLevel(ImageLevel);
    // Only the narrowing note has a second text; the datum and projection names pass 0 for it.
    if (type == Narrowed)
        loadTexts(17130, 17131);
    else
        loadTexts(type == Projection ? 17118 : 17117, 0);
    setValue(text);
}

Jpeg2000StringProperty::~Jpeg2000StringProperty() = default;
Jpeg2000StringProperty* Jpeg2000StringProperty::clone() const { return new Jpeg2000StringProperty(*this); }
Jpeg2000StringProperty::TypeId Jpeg2000StringProperty::getTypeId() const { return type_; }

// ---- Jpeg2000CompressionType

Jpeg2000CompressionType::Jpeg2000CompressionType(Compression type) : type_(type)
{
    static constexpr unsigned int kTexts[4][2] = {{17121, 17122}, {17123, 17124}, {17125, 17126}, {17127, 17128}};
    // Only the text lookup is bounded: a value outside the enum shows the Lossless texts, while
    // type() still returns the value that was passed in.
    const int index = type >= Lossless && type <= Ratio25 ? int(type) : 0;
    setIdentifier(Custom);
    // The choice is carried by type_ and by which member the owning set has selected, so the
    // property has no value of its own.
    setPropertyDataType(NoValue);
    setRequired(false);
    setUsage(Write);
    setLevel(ImageLevel);
    loadTexts(kTexts[index][0], kTexts[index][1]);
}

Jpeg2000CompressionType::~Jpeg2000CompressionType() = default;
Jpeg2000CompressionType* Jpeg2000CompressionType::clone() const { return new Jpeg2000CompressionType(*this); }
Jpeg2000CompressionType::Compression Jpeg2000CompressionType::type() const { return type_; }

// ---- Jpeg2000Compression

Jpeg2000Compression::Jpeg2000Compression(Jpeg2000CompressionType::Compression choice)
{
    setIdentifier(Compression);
    setPropertyDataType(ExclusiveSet);
    setRequired(true);
    setUsage(Write);
    setLevel(ImageLevel);
    loadTexts(17113, 17114);
    // Members are appended in enum order, so in a freshly built set the index equals the enum
    // value, for example Ratio10 at index 2.
    for (int c = Jpeg2000CompressionType::Lossless; c <= Jpeg2000CompressionType::Ratio25; ++c) {
        const Jpeg2000CompressionType member(static_cast<Jpeg2000CompressionType::Compression>(c));
        appendProperty(&member);
    }
    // Index 0, Lossless, is selected before the requested choice is tried. selectCompression
    // leaves the selection alone when nothing matches, so an out-of-range choice ends up as
    // Lossless.
    setSelectedIndex(0);
    setDefaultPropertyIndex(0);
    selectCompression(choice);
}

Jpeg2000Compression::~Jpeg2000Compression() = default;
Jpeg2000Compression* Jpeg2000Compression::clone() const { return new Jpeg2000Compression(*this); }

// Searches by the member's type and not by index, so it still finds the choice if the set's order
// differs from the enum's.
bool Jpeg2000Compression::selectCompression(Jpeg2000CompressionType::Compression choice)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        const auto* member = dynamic_cast<const Jpeg2000CompressionType*>(getProperty(i));
        if (member != nullptr && member->type() == choice) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

Jpeg2000CompressionType::Compression Jpeg2000Compression::getCompressionType(int index) const
{
    // The cast gives null both for a null property and for one of another class, and either case
    // is answered as Lossless. The writer then maps that answer to a compression rate of 1.
    const auto* member = dynamic_cast<const Jpeg2000CompressionType*>(getProperty(index));
    return member != nullptr ? member->type() : Jpeg2000CompressionType::Lossless;
}

// ---- Jpeg2000PropertySetIterator

Jpeg2000PropertySetIterator::~Jpeg2000PropertySetIterator() = default;
