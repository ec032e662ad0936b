// The CALS property classes (header texts, density, compatibility flag) and the
// header's property builders shared by read and write frames.
#include <cmath>
#include <memory>
#include <string>

#include "codec/property_texts.h"
#include "codecs/cals/cals_codec.h"
#include "runtime/text_encoding.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// Wraps the fields of a CALS header as codec properties for the read and write frames. Text
// records become CalsStringProperty objects and the density a CalsDensityProperty, whose public
// setters test a value against the header's limits before the base class stores it. Values that
// come out of a header bypass those tests, so an unusual file is still reported as it stands. The
// builders at the end find the record, create the property and pass its ownership to the caller.
constexpr unsigned int kCompatibilityName = 1106;
constexpr unsigned int kCompatibilityDescription = 1107;
constexpr unsigned int kDensityName = 1119;
constexpr unsigned int kDensityDescription = 1114;

// Records without a text property of their own give 0; the density loads its texts through
// kDensityName and kDensityDescription instead.
unsigned int descriptionId(CalsHeader::Record record)
{
    switch (record) {
    case CalsHeader::SrcDocId: return 1108;
    case CalsHeader::DstDocId: return 1109;
    case CalsHeader::TxtFilId: return 1110;
    case CalsHeader::FigId: return 1111;
    case CalsHeader::SrcGph: return 1112;
    case CalsHeader::DocCls: return 1113;
    case CalsHeader::Notes: return 1115;
    default: return 0;
    }
}

StringBuffer asciiBuffer(const std::string& text)
{
    // The extra byte takes in the terminating zero of c_str(): "NONE" makes 5 bytes and an empty
    // text 1. CalsStringProperty::setValue relies on this count to detect an empty text.
    return StringBuffer(static_cast<int>(text.size()) + 1, reinterpret_cast<const unsigned char*>(text.c_str()),
                        StringBuffer::Ascii);
}

StringBuffer defaultText()
{
    // 4 characters and 124 spaces make the 128 that the string property's constructor passes as
    // its limit; the terminator comes on top.
    return asciiBuffer("NONE" + std::string(124, ' '));
}

// Names are UTF-16 texts of the keywords.
StringBuffer keywordName(CalsHeader::Record record)
{
    return Imgo::makeStringBuffer(std::string_view(CalsHeader::keyword(record)), StringBuffer::Utf16);
}

}  // namespace

// The result is UTF-8, so ASCII characters stay one byte each and UTF-16 property names can be
// compared with the plain keywords.
std::string cals::singleByteText(const StringBuffer& text) { return Imgo::toUtf8(text); }

// ---- CalsStringProperty

CalsStringProperty::CalsStringProperty(CalsHeader::Record record, const std::string& value)
    : FormatCodecStringProperty(defaultText(), 128), record_(record)
{
    setUsage(ReadWrite);
    setLevel(ImageLevel);
    setName(keywordName(record));
    StringBuffer description;
    // A description of two bytes or fewer counts as missing and leaves the property without one.
    if (Imgo::loadPropertyText(descriptionId(record), description) && description.numDataBytes() > 2)
        setDescription(Imgo::makeStringBuffer(Imgo::toUtf16(description)));
    // Calls the base directly because the override refuses empty texts, and a header record may
    // well be empty.
    FormatCodecStringProperty::setValue(asciiBuffer(value));
}

bool CalsStringProperty::setValue(const StringBuffer& value)
{
    // One byte is just the terminator, so an empty text is refused, as is text of another
    // encoding.
    if (value.numDataBytes() <= 1 || value.type() != StringBuffer::Ascii)
        return false;
    // What does not fit the record is refused rather than cut.
    CalsHeader probe;
    // A throwaway header tries the value, so the length rule stays in CalsHeader::setText alone
    // and no real header changes when it fails.
    if (!probe.setText(record_, cals::singleByteText(value)))
        return false;
    return FormatCodecStringProperty::setValue(value);
}

// ---- CalsDensityProperty

CalsDensityProperty::CalsDensityProperty() : FormatCodecDensity(200.0, 200.0, PerInch)
{
    setUsage(ReadWrite);
    loadTexts(kDensityName, kDensityDescription);
}

CalsDensityProperty* CalsDensityProperty::clone() const { return new CalsDensityProperty(*this); }

bool CalsDensityProperty::setValues(double x, double y)
{
    // The header has one whole number of at most four digits for both directions: 300, 300 passes,
    // while 300, 200 or 300.5, 300.5 or 10000, 10000 fails. Infinity passes the first two tests
    // and is stopped by the range.
    if (x != y || std::floor(x) != x || !(x >= 0 && x <= CalsHeader::kMaxDensity))
        return false;
    if (!FormatCodecDensity::setValues(x, y))
        return false;
    // Set after the base has accepted the values, so density_ and the base never disagree after a
    // refusal.
    density_ = static_cast<int>(x);
    return true;
}

// Nothing is converted or stored; the answer only says whether the unit is the per-inch one set at
// construction.
bool CalsDensityProperty::setUnits(Units units) { return units == PerInch; }
int CalsDensityProperty::valueForm() const { return 0; }

// ---- CalsCompatabilityProperty

CalsCompatabilityProperty::CalsCompatabilityProperty() : FormatCodecBooleanProperty(false)
{
    setUsage(ReadWrite);
    loadTexts(kCompatibilityName, kCompatibilityDescription);
}

CalsCompatabilityProperty* CalsCompatabilityProperty::clone() const { return new CalsCompatabilityProperty(*this); }

// ---- the header's properties

struct CalsHeaderProperties {
    // The density of the header; in a set and by name it is called after its record.
    static CalsDensityProperty* density(const CalsHeader& header, bool namedAfterRecord, bool required)
    {
        auto density = std::make_unique<CalsDensityProperty>();
        const int value = header.density();
        // A density such as 12000 fails the checked setter, so the base and density_ are then both
        // filled by hand.
        if (!density->setValues(value, value)) {
            // A read header may hold any digits: keep them, the property only reports them.
            density->FormatCodecDensity::setValues(value, value);
            density->density_ = value;
        }
        if (namedAfterRecord)
            density->setName(keywordName(CalsHeader::RDensty));
        density->setRequired(required);
        return density.release();
    }
};

CalsPropertySetIterator* cals::newHeaderPropertySet(const CalsHeader& header, int capacity)
{
    auto set = std::make_unique<CalsPropertySetIterator>(capacity);
    for (const CalsHeader::Record record : {CalsHeader::SrcDocId, CalsHeader::DstDocId, CalsHeader::TxtFilId,
                                            CalsHeader::FigId, CalsHeader::SrcGph, CalsHeader::DocCls,
                                            CalsHeader::Notes}) {
        // The property dies at the end of each pass, so the set has to keep its own copy. The same
        // holds for the density, which is freed on return.
        const CalsStringProperty text(record, header.text(record));
        set->append(&text);
    }
    std::unique_ptr<CalsDensityProperty> density(CalsHeaderProperties::density(header, true, true));
    set->append(density.get());
    return set.release();
}

FormatCodecPropertyInterface* cals::newHeaderProperty(const CalsHeader& header, const StringBuffer& name)
{
    // An unknown name gives kUsedRecords, which has to fail both tests below to end in the null
    // result.
    const CalsHeader::Record record = CalsHeader::recordNamed(singleByteText(name));
    if (CalsHeader::isTextRecord(record))
        return new CalsStringProperty(record, header.text(record));
    if (record == CalsHeader::RDensty)
        return CalsHeaderProperties::density(header, true, false);
    return nullptr;
}

FormatCodecPropertyInterface* cals::newHeaderProperty(const CalsHeader& header,
                                                      FormatCodecPropertyInterface::PropertyIdentifier id)
{
    // Found by identifier, the density keeps its loaded name and is not marked as required.
    return id == FormatCodecPropertyInterface::Density ? CalsHeaderProperties::density(header, false, false) : nullptr;
}
