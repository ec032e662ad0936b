// The DOQ property classes and the property set of a header.
#include "codecs/doq/doq_properties.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/correlation_cs_info.h"
#include "codec/image_format_codec.h"
#include "codecs/doq/doq_header.h"

using Imgo::FormatCodecPropertyInterface;
using Id = DoqFormatCodec::DoqPropertyId;
using H = DoqKeywordHeader;

namespace {

// Inside a constructor: the texts and flags every DOQ property carries.
#define DOQ_DESCRIBE(texts)                                      \
    do {                                                         \
        loadTexts((texts).name, (texts).description);            \
        setUsage(FormatCodecPropertyInterface::Read);            \
        setLevel(FormatCodecPropertyInterface::ImageLevel);      \
        setRequired((texts).required);                           \
    } while (false)

// Texts for a property that lives inside a set: not required, and tagged SetMember. As such
// members share one DOQ id, the sets tell them apart by name or by type.
constexpr DoqPropertyTexts member(unsigned int name, unsigned int description)
{
    return {name, description, false, DoqFormatCodec::SetMember};
}

// Takes ownership of p and hands it back as a Wanted, or deletes it and returns null when it is of
// another type. Callers can therefore pass a fresh clone straight in without leaking it on a
// mismatch.
template <class Wanted>
Wanted* as(FormatCodecPropertyInterface* p)
{
    // A null p needs no test of its own: the cast yields null and deleting null does nothing.
    auto* wanted = dynamic_cast<Wanted*>(p);
    if (wanted == nullptr)
        delete p;
    return wanted;
}

// True when text holds wanted, in any letter case, followed at once by a zero byte. "utm" with its
// terminator matches "UTM"; "UTMX" fails because the byte after the match is not zero, and three
// bytes without a terminator fail because i has reached n.
bool equalsIgnoringCase(const Imgo::StringBuffer& text, const char* wanted)
{
    const unsigned char* p = text.data();
    if (p == nullptr)
        return false;
    const int n = text.numDataBytes();
    int i = 0;
    for (; wanted[i] != '\0'; ++i) {
        if (i >= n)
            return false;
        // tolower accepts only values that fit an unsigned char (or EOF), so both sides go through
        // unsigned char; a plain negative char would be undefined behaviour.
        const auto a = static_cast<unsigned char>(std::tolower(p[i]));
        const auto b = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(wanted[i])));
        if (a != b)
            return false;
    }
    return i < n && p[i] == 0;
}

// Case matters here, and the buffer must hold the word and its terminator and nothing more: for
// "METERS" that is exactly 7 bytes. equalsIgnoringCase, by contrast, ignores what follows the
// terminator.
bool equalsExactly(const Imgo::StringBuffer& text, const char* wanted)
{
    const std::size_t n = std::strlen(wanted);
    return text.data() != nullptr && std::size_t(text.numDataBytes()) == n + 1 &&
           std::memcmp(text.data(), wanted, n + 1) == 0;
}

}  // namespace

DoqProperty::~DoqProperty() = default;

// ---- value properties

DoqStringProperty::DoqStringProperty(const Imgo::StringBuffer& text, const DoqPropertyTexts& texts)
    : FormatCodecStringProperty(text, text.numDataBytes()), DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    setValue(text);
}

// Here and in the other classes, clone returns a new object that the caller must delete. The copy
// constructor carries over both bases, so the DOQ id survives the copy.
DoqStringProperty* DoqStringProperty::clone() const { return new DoqStringProperty(*this); }

DoqIntProperty::DoqIntProperty(int value, const DoqPropertyTexts& texts)
    : FormatCodecIntProperty(value, value, value), DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    setValue(value);
}

DoqIntProperty* DoqIntProperty::clone() const { return new DoqIntProperty(*this); }

DoqDoubleProperty::DoqDoubleProperty(double value, const DoqPropertyTexts& texts)
    : FormatCodecDoubleProperty(value, value, value), DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    setValue(value);
}

DoqDoubleProperty* DoqDoubleProperty::clone() const { return new DoqDoubleProperty(*this); }

DoqDateProperty::DoqDateProperty(int year, int month, int day, const DoqPropertyTexts& texts)
    : FormatCodecDateProperty(year, month, day), DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
}

// For dates without a day; newDoqPropertySet uses it for the standard version.
DoqDateProperty::DoqDateProperty(int year, int month, const DoqPropertyTexts& texts)
    : FormatCodecDateProperty(year, month), DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
}

DoqDateProperty* DoqDateProperty::clone() const { return new DoqDateProperty(*this); }

DoqInternalLatLong::DoqInternalLatLong(int latDegrees, unsigned latMinutes, double latSeconds, int lonDegrees,
                                       unsigned lonMinutes, double lonSeconds, const DoqPropertyTexts& texts)
    : DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    // Latitude comes first, then longitude, each as degrees, minutes and seconds. The arguments
    // convert to one another silently, so a swapped pair would still compile.
    setDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes, lonSeconds);
}

DoqInternalLatLong* DoqInternalLatLong::clone() const { return new DoqInternalLatLong(*this); }

DoqCoordinatePair::DoqCoordinatePair(double x, double y, const DoqPropertyTexts& texts) : DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    setPoint(x, y);
}

DoqCoordinatePair* DoqCoordinatePair::clone() const { return new DoqCoordinatePair(*this); }

// ---- sets

DoqPropertySet::DoqPropertySet(const DoqPropertyTexts& texts) : DoqProperty(texts.id)
{
    DOQ_DESCRIBE(texts);
    // Every set built on this class gets the same Custom identifier, so only getDoqPropertyId
    // distinguishes, for example, a state list from a nation list.
    setIdentifier(FormatCodecPropertyInterface::Custom);
}

// Loads the text of resource nameId and compares it with the name of each member. The lookup goes
// by name because most members carry the shared SetMember id. It therefore depends on the
// constructor and the accessor of a set using the same name resource.
FormatCodecPropertyInterface* DoqPropertySet::memberNamed(unsigned int nameId) const
{
    Imgo::StringBuffer name;
    // Without the text there is nothing to compare with, so every accessor built on this returns
    // null.
    if (!Imgo::loadCodecText(nameId, name))
        return nullptr;
    const FormatCodecPropertyInterface* found = nullptr;
    // The loop has no early exit, so when two members have the same name the later one wins.
    for (int i = 0; i < getNumProperties(); ++i) {
        const FormatCodecPropertyInterface* p = getProperty(i);
        if (p != nullptr && DoqNames::same(p->getName(), name))
            found = p;
    }
    // The set keeps its own member; the clone belongs to the caller, which is what as() expects,
    // since it may delete it.
    return found != nullptr ? found->clone() : nullptr;
}

// Turns four separate edges into two corners: north latitude with west longitude makes the
// northwest corner, south latitude with east longitude the southeast one. The name ids used here
// must stay in step with those in the accessors below.
DoqQuadrangle::DoqQuadrangle(const Imgo::StringBuffer& name, const Imgo::StringBuffer& quadrant,
                             const int& northDegrees, const unsigned& northMinutes, const double& northSeconds,
                             const int& southDegrees, const unsigned& southMinutes, const double& southSeconds,
                             const int& eastDegrees, const unsigned& eastMinutes, const double& eastSeconds,
                             const int& westDegrees, const unsigned& westMinutes, const double& westSeconds,
                             const int& year, const int& month, const int& day)
    : DoqPropertySet({16115, 16116, true, DoqFormatCodec::Quadrangle})
{
    append(DoqStringProperty(name, member(16131, 16132)));
    // An absent quadrant leaves no member behind, so quadrant() returns null instead of a property
    // with empty text.
    if (!quadrant.isZero())
        append(DoqStringProperty(quadrant, member(16133, 16134)));
    append(DoqInternalLatLong(northDegrees, northMinutes, northSeconds, westDegrees, westMinutes, westSeconds,
                              member(16123, 16124)));
    append(DoqInternalLatLong(southDegrees, southMinutes, southSeconds, eastDegrees, eastMinutes, eastSeconds,
                              member(16125, 16126)));
    // Unlike the other members, the date keeps an id of its own, ProductionDate, though
    // productionDate() still finds it by name.
    append(DoqDateProperty(year, month, day, {16135, 16136, false, DoqFormatCodec::ProductionDate}));
}

DoqQuadrangle* DoqQuadrangle::clone() const { return new DoqQuadrangle(*this); }

// Like the other accessors of the sets, returns a copy for the caller to delete, or null when no
// member has the name or the member has another type.
Imgo::FormatCodecStringProperty* DoqQuadrangle::quadrangleName() const
{
    return as<Imgo::FormatCodecStringProperty>(memberNamed(16131));
}

Imgo::FormatCodecStringProperty* DoqQuadrangle::quadrant() const
{
    return as<Imgo::FormatCodecStringProperty>(memberNamed(16133));
}

Imgo::FormatCodecLatLonProperty* DoqQuadrangle::northwestLatLon() const
{
    return as<Imgo::FormatCodecLatLonProperty>(memberNamed(16123));
}

Imgo::FormatCodecLatLonProperty* DoqQuadrangle::southeastLatLon() const
{
    return as<Imgo::FormatCodecLatLonProperty>(memberNamed(16125));
}

Imgo::FormatCodecDateProperty* DoqQuadrangle::productionDate() const
{
    return as<Imgo::FormatCodecDateProperty>(memberNamed(16135));
}

namespace {

// A caller-owned copy of the string member at index; null when the index is out of range, the slot
// is null or the member is not a string.
Imgo::FormatCodecStringProperty* stringMember(const Imgo::FormatCodecInclusivePropertySetInterface& set, int index)
{
    if (index < 0 || index >= set.getNumProperties())
        return nullptr;
    const FormatCodecPropertyInterface* p = set.getProperty(index);
    return p != nullptr ? as<Imgo::FormatCodecStringProperty>(p->clone()) : nullptr;
}

}  // namespace

// Null entries are skipped, so the indexes close up: from {A, null, B} come two states, and
// state(1) is B. A null array gives an empty list.
DoqStateList::DoqStateList(Imgo::StringBuffer** states, int count)
    : DoqPropertySet({16171, 16172, false, DoqFormatCodec::StateList})
{
    for (int i = 0; states != nullptr && i < count; ++i)
        if (states[i] != nullptr)
            append(DoqStringProperty(*states[i], member(16119, 16120)));
}

DoqStateList* DoqStateList::clone() const { return new DoqStateList(*this); }
int DoqStateList::numStates() const { return getNumProperties(); }

Imgo::FormatCodecStringProperty* DoqStateList::state(int index) const { return stringMember(*this, index); }

// Follows the same rules as DoqStateList: null entries leave no gap, and the buffers stay with the
// caller.
DoqNationList::DoqNationList(Imgo::StringBuffer** nations, int count)
    : DoqPropertySet({16173, 16174, false, DoqFormatCodec::NationList})
{
    for (int i = 0; nations != nullptr && i < count; ++i)
        if (nations[i] != nullptr)
            append(DoqStringProperty(*nations[i], member(16117, 16118)));
}

DoqNationList* DoqNationList::clone() const { return new DoqNationList(*this); }
int DoqNationList::numNations() const { return getNumProperties(); }

Imgo::FormatCodecStringProperty* DoqNationList::nation(int index) const { return stringMember(*this, index); }

// Appends the datum text, the origin and the corners clockwise from the northwest. The accessors
// below find them by the first resource number of each member, so change a number in both places
// or the accessor returns null.
DoqDatum::DoqDatum(const Imgo::StringBuffer& datumText, const double& originX, const double& originY,
                   const double& nwX, const double& nwY, const double& neX, const double& neY, const double& seX,
                   const double& seY, const double& swX, const double& swY, const DoqPropertyTexts& texts)
    : DoqPropertySet(texts)
{
    append(DoqStringProperty(datumText, member(16153, 16154)));
    append(DoqCoordinatePair(originX, originY, member(16159, 16160)));
    append(DoqCoordinatePair(nwX, nwY, member(16163, 16163)));
    append(DoqCoordinatePair(neX, neY, member(16165, 16165)));
    append(DoqCoordinatePair(seX, seY, member(16167, 16167)));
    append(DoqCoordinatePair(swX, swY, member(16169, 16169)));
}

Imgo::FormatCodecStringProperty* DoqDatum::horizontalDatum() const
{
    return as<Imgo::FormatCodecStringProperty>(memberNamed(16153));
}

Imgo::FormatCodecPointProperty* DoqDatum::origin() const
{
    return as<Imgo::FormatCodecPointProperty>(memberNamed(16159));
}

Imgo::FormatCodecPointProperty* DoqDatum::NWCorner() const
{
    return as<Imgo::FormatCodecPointProperty>(memberNamed(16163));
}

Imgo::FormatCodecPointProperty* DoqDatum::NECorner() const
{
    return as<Imgo::FormatCodecPointProperty>(memberNamed(16165));
}

Imgo::FormatCodecPointProperty* DoqDatum::SECorner() const
{
    return as<Imgo::FormatCodecPointProperty>(memberNamed(16167));
}

Imgo::FormatCodecPointProperty* DoqDatum::SWCorner() const
{
    return as<Imgo::FormatCodecPointProperty>(memberNamed(16169));
}

// v holds five x, y pairs in the order origin, northwest, northeast, southeast, southwest, just as
// datumValues fills it. The secondary flag changes only the texts and the DOQ id, not the members.
DoqInternalDatum::DoqInternalDatum(bool secondary, const Imgo::StringBuffer& datumText, const double (&v)[10])
    : DoqDatum(datumText, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
               secondary ? DoqPropertyTexts{16151, 16152, true, DoqFormatCodec::SecondaryDatum}
                         : DoqPropertyTexts{16149, 16150, true, DoqFormatCodec::PrimaryDatum})
{
}

DoqInternalDatum* DoqInternalDatum::clone() const { return new DoqInternalDatum(*this); }

// One source image: its id text, then its date. firstMemberOf picks members out by type, so a
// second string or date added before these would be returned in their place.
DoqImageId::DoqImageId(const Imgo::StringBuffer& id, int year, int month, int day)
    : DoqPropertySet({16185, 16186, false, DoqFormatCodec::SetMember})
{
    append(DoqStringProperty(id, member(16179, 16180)));
    append(DoqDateProperty(year, month, day, member(16181, 16182)));
}

DoqImageId* DoqImageId::clone() const { return new DoqImageId(*this); }

DoqImageIdList::DoqImageIdList() : DoqPropertySet({16183, 16184, false, DoqFormatCodec::SourceImageList}) {}

namespace {

// Looks inside the image entry at index and returns a caller-owned copy of its first member of
// type Wanted. An index out of range, an entry that is not a DoqImageId or an entry without such a
// member gives null.
template <class Wanted>
Wanted* firstMemberOf(const Imgo::FormatCodecInclusivePropertySetInterface& list, int index)
{
    if (index < 0 || index >= list.getNumProperties())
        return nullptr;
    const auto* entry = dynamic_cast<const DoqImageId*>(list.getProperty(index));
    if (entry == nullptr)
        return nullptr;
    for (int i = 0; i < entry->getNumProperties(); ++i)
        if (const auto* p = dynamic_cast<const Wanted*>(entry->getProperty(i)))
            return static_cast<Wanted*>(p->clone());
    return nullptr;
}

}  // namespace

int DoqImageIdList::numImages() const { return getNumProperties(); }

Imgo::FormatCodecStringProperty* DoqImageIdList::imageId(int index) const
{
    return firstMemberOf<Imgo::FormatCodecStringProperty>(*this, index);
}

Imgo::FormatCodecDateProperty* DoqImageIdList::imageDate(int index) const
{
    return firstMemberOf<Imgo::FormatCodecDateProperty>(*this, index);
}

DoqInternalImageIdList::DoqInternalImageIdList(Imgo::StringBuffer** ids, int idCount, const int* dates,
                                               int dateCount)
{
    // With no ids or no dates the list stays empty. The test also protects the clamping below,
    // where a count of 0 would give index -1.
    if (ids == nullptr || dates == nullptr || idCount < 1 || dateCount < 1)
        return;
    // The longer list decides the number of entries and the shorter one repeats its last item.
    // With 3 ids and 1 date, all three entries share that date; with 2 ids and 3 dates, the third
    // entry joins ids[1] to the third date.
    const int n = std::max(idCount, dateCount);
    for (int i = 0; i < n; ++i) {
        const Imgo::StringBuffer* id = ids[std::min(i, idCount - 1)];
        // dates is flat, three ints per date (year, month, day), so date k starts at 3 * k.
        const int* date = dates + 3 * std::min(i, dateCount - 1);
        // A null id drops its entry, so the list can end up shorter than n.
        if (id != nullptr)
            append(DoqImageId(*id, date[0], date[1], date[2]));
    }
}

DoqInternalImageIdList* DoqInternalImageIdList::clone() const { return new DoqInternalImageIdList(*this); }

// ---- correlations

DoqCorrelation::DoqCorrelation() { loadTexts(16177, 16178); }

DoqCorrelation* DoqCorrelation::clone() const { return new DoqCorrelation(*this); }

void DoqCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& text) const { text = description_; }

void DoqCorrelation::setCoordinateSystemDescription(const Imgo::StringBuffer& text)
{
    // Keeps a description of its own. The flag is raised even for an empty text, so it says that a
    // description was set, not that it has content.
    description_ = text;
    hasDescription_ = true;
}

DoqCorrelationSet::DoqCorrelationSet() { loadTexts(16187, 16188); }

DoqCorrelationSet* DoqCorrelationSet::clone() const { return new DoqCorrelationSet(*this); }

// ---- the header's set

namespace {

using Texts = std::vector<std::unique_ptr<Imgo::StringBuffer>>;

// The texts of every line of keyword id, or nothing unless all of them read.
bool textList(H& header, int id, Texts& out, std::vector<Imgo::StringBuffer*>& raw)
{
    // Counts the lines first, since getTextList fills an array whose size the caller must fix
    // beforehand. When the count fails, out and raw keep their old contents and must not be used.
    int n = 0;
    if (!header.countKeyword(id, n))
        return false;
    // Every slot starts as null, so a slot that getTextList does not fill can still be wrapped and
    // destroyed without harm.
    raw.assign(std::size_t(n), nullptr);
    const bool read = header.getTextList(id, raw.data(), n);
    // Frees the buffers of the previous call. From here on, raw is only a view of what out owns,
    // and its pointers are valid until out is cleared or destroyed.
    out.clear();
    // Ownership is taken before the result is looked at, so whatever buffers a failed read left in
    // raw are released too.
    for (Imgo::StringBuffer* s : raw)
        out.emplace_back(s);
    return read;
}

// Maps a datum name, in any letter case, to its enumerator by table position plus one: "nad83" is
// at index 1 and gives 2. An unknown name gives 0. The order of the table must therefore match the
// enum.
CorrelationCSInfo::ReferenceDatum datumOf(const Imgo::StringBuffer& text)
{
    static const char* const kDatums[] = {"NAD27", "NAD83", "WGS72", "WGS84", "Old Hawaii Datum",
                                          "Puerto Rico Datum"};
    for (int i = 0; i < 6; ++i)
        if (equalsIgnoringCase(text, kDatums[i]))
            return CorrelationCSInfo::ReferenceDatum(i + 1);
    return CorrelationCSInfo::ReferenceDatum(0);
}

// Codes for the coordinate system names: 1 geographic, 2 UTM, 3 SPCS, and 0 for any other text.
int systemOf(const Imgo::StringBuffer& text)
{
    if (equalsIgnoringCase(text, "Geographic"))
        return 1;
    if (equalsIgnoringCase(text, "UTM"))
        return 2;
    if (equalsIgnoringCase(text, "SPCS"))
        return 3;
    return 0;
}

// Gives the correlation a description only when the datum, system and zone lines all read;
// otherwise it is left without one. The zone line is needed even for a geographic system, which
// does not use its value. Both correlations share the system and zone lines and differ only in
// datumKeyword.
void describeSystem(DoqCorrelation& correlation, H& header, int datumKeyword)
{
    Imgo::StringBuffer datum, system;
    int zone = 0;
    if (!header.getText(datumKeyword, datum) || !header.getText(H::kHorizontalCoordinateSystem, system) ||
        !header.getInteger(H::kCoordinateZone, zone))
        return;
    Imgo::StringBuffer description;
    const CorrelationCSInfo::ReferenceDatum reference = datumOf(datum);
    switch (systemOf(system)) {
    case 1:
        CorrelationCSInfo::getDescGeo(description, reference);
        break;
    case 2:
        // The 2 is the same code that systemOf returns for UTM.
        CorrelationCSInfo::getDescZoneNum(description, reference, CorrelationCSInfo::ReferenceSystem(2), zone);
        break;
    // SPCS (3) and unrecognised systems (0) both end here, where only the datum is passed on.
    default:
        CorrelationCSInfo::getDescUnknown(description, reference);
        break;
    }
    correlation.setCoordinateSystemDescription(description);
}

// Fills v with the origin in v[0] and v[1] and the four corners after it. On false, v may be
// partly filled and must be discarded.
bool datumValues(H& header, int origin, int firstCorner, double (&v)[10])
{
    if (!header.getRealPair(origin, v[0], v[1]))
        return false;
    // Relies on the corner keywords being consecutive in the order NW, NE, SE, SW. For the primary
    // datum firstCorner is 25, so i = 2 reads keyword 27, the southeast corner, into v[6] and
    // v[7].
    for (int i = 0; i < 4; ++i)
        if (!header.getRealPair(firstCorner + i, v[2 + 2 * i], v[3 + 2 * i]))
            return false;
    return true;
}

// Adds nothing when the line is missing or does not read, so an absent keyword simply means an
// absent property.
void appendText(DoqPropertySetIterator& set, H& header, int keyword, const DoqPropertyTexts& texts)
{
    Imgo::StringBuffer text;
    if (header.getText(keyword, text))
        set.append(std::make_unique<DoqStringProperty>(text, texts).get());
}

// The date counterpart of appendText: a line that does not parse as a date adds nothing.
void appendDate(DoqPropertySetIterator& set, H& header, int keyword, const DoqPropertyTexts& texts)
{
    int y = 0, m = 0, d = 0;
    if (header.getDate(keyword, y, m, d))
        set.append(std::make_unique<DoqDateProperty>(y, m, d, texts).get());
}

}  // namespace

// Asks the header for each property in turn and appends those whose lines read, so one missing
// line costs only the properties that depend on it. The order of the blocks is the order of the
// properties in the set.
DoqPropertySetIterator* newDoqPropertySet(Imgo::SeekableDataStreamInterface* stream)
{
    auto set = std::make_unique<DoqPropertySetIterator>();
    // Without a stream the result is an empty set, not null.
    if (stream == nullptr)
        return set.release();
    H header(stream);
    // Shared by the state and nation lists. The second textList call frees the state buffers,
    // which is fine because DoqStateList has copied them by then.
    Texts owned;
    std::vector<Imgo::StringBuffer*> raw;

    if (textList(header, H::kState, owned, raw))
        set->append(std::make_unique<DoqStateList>(raw.data(), int(raw.size())).get());
    if (textList(header, H::kNation, owned, raw))
        set->append(std::make_unique<DoqNationList>(raw.data(), int(raw.size())).get());
    appendText(*set, header, H::kImageSource, {16121, 16122, false, DoqFormatCodec::ImageSource});

    {
        Imgo::StringBuffer name, quadrant;
        int nd = 0, sd = 0, ed = 0, wd = 0, y = 0, m = 0, d = 0;
        unsigned nm = 0, sm = 0, em = 0, wm = 0;
        double ns = 0, ss = 0, es = 0, ws = 0;
        // All six lines are needed: a single missing edge, name or date leaves out the whole
        // quadrangle.
        if (header.getText(H::kQuadrangleName, name) &&
            header.getDegreesMinutesSeconds(H::kNorthLatitude, nd, nm, ns) &&
            header.getDegreesMinutesSeconds(H::kSouthLatitude, sd, sm, ss) &&
            header.getDegreesMinutesSeconds(H::kEastLongitude, ed, em, es) &&
            header.getDegreesMinutesSeconds(H::kWestLongitude, wd, wm, ws) &&
            header.getDate(H::kProductionDate, y, m, d)) {
            // The quadrant is optional, so the result is ignored; when it is absent, the
            // constructor leaves that member out.
            header.getText(H::kQuadrant, quadrant);
            // Edges go in as north, south, east, west, which is also the constructor's order. The
            // compiler would not notice two of them being exchanged.
            set->append(std::make_unique<DoqQuadrangle>(name, quadrant, nd, nm, ns, sd, sm, ss, ed, em, es, wd, wm,
                                                        ws, y, m, d)
                            .get());
        }
    }

    appendText(*set, header, H::kAgency, {16137, 16138, false, DoqFormatCodec::Agency});
    appendText(*set, header, H::kProducer, {16139, 16140, false, DoqFormatCodec::Producer});
    appendText(*set, header, H::kProductionSystem, {16141, 16142, false, DoqFormatCodec::ProductionSystem});
    appendDate(*set, header, H::kMetadataDate, {16143, 16144, false, DoqFormatCodec::MetadataDate});
    appendDate(*set, header, H::kSourceDemDate, {16145, 16146, false, DoqFormatCodec::SourceDemDate});
    {
        int year = 0, month = 0;
        // The standard version is stored as two integers, year and month, so it is read as an
        // integer pair and becomes a date without a day.
        if (header.getIntegerPair(H::kStandardVersion, year, month))
            set->append(std::make_unique<DoqDateProperty>(
                            year, month, DoqPropertyTexts{16147, 16148, false, DoqFormatCodec::StandardVersion})
                            .get());
    }
    appendText(*set, header, H::kHorizontalCoordinateSystem,
               {16155, 16156, true, DoqFormatCodec::HorizontalCoordinateSystem});
    {
        int zone = 0;
        if (header.getInteger(H::kCoordinateZone, zone)) {
            auto p = std::make_unique<DoqIntProperty>(zone,
                                                      DoqPropertyTexts{16157, 16158, true, DoqFormatCodec::CoordinateZone});
            set->append(p.get());
        }
    }
    {
        Imgo::StringBuffer datum;
        double v[10] = {};
        // The datum is added only when its name, its origin and all four corners read.
        if (header.getText(H::kHorizontalDatum, datum) && datumValues(header, H::kXYOrigin, H::kNWQuadCornerXY, v))
            set->append(std::make_unique<DoqInternalDatum>(false, datum, v).get());
    }
    {
        int n = 0, m = 0;
        Texts ids;
        std::vector<Imgo::StringBuffer*> rawIds;
        // The numbers of ids and dates are taken separately and may differ; DoqInternalImageIdList
        // evens them out by repeating the last item of the shorter list.
        if (header.countKeyword(H::kSourceImageDate, m) && textList(header, H::kSourceImageId, ids, rawIds)) {
            // Three ints per date line, so m = 2 needs 6.
            std::vector<int> dates(std::size_t(m) * 3);
            n = int(rawIds.size());
            if (header.getDateList(H::kSourceImageDate, dates.data(), m))
                set->append(std::make_unique<DoqInternalImageIdList>(rawIds.data(), n, dates.data(), m).get());
        }
    }
    {
        double r = 0, x = 0, y = 0;
        int rows = 0, columns = 0;
        Imgo::StringBuffer units;
        // Resolution, units, origin and raster size are all needed to place the image. If one is
        // missing, neither the primary correlation nor the pair is added.
        if (header.getReal(H::kHorizontalResolution, r) && header.getText(H::kHorizontalUnits, units) &&
            header.getRealPair(H::kXYOrigin, x, y) && header.getSamplesAndLines(rows, columns)) {
            // The match is exact, so "meters" in lower case counts as Unitless.
            const auto unitsCode = equalsExactly(units, "METERS") ? Imgo::FormatCodecCorrelation::Meters
                                                                   : Imgo::FormatCodecCorrelation::Unitless;
            DoqCorrelation primary;
            // The header's origin is at the top of the image, while the insertion point is at the
            // bottom, so y drops by the image height. With y = 4000000, 7000 rows and a resolution
            // of 1, it becomes 3993000.
            primary.setInsertionPoint(Imgo::Point3d(x, y - rows * r, 0.0));
            primary.setResolution(Imgo::Vector2d(r, r));
            primary.setResolutionUnits(unitsCode);
            describeSystem(primary, header, H::kHorizontalDatum);
            // Without its own origin the secondary system is placed by the primary one.
            double sx = x, sy = y;
            // Both values are put back after a failed read, whatever it left in them, so that a
            // new x is never combined with an old y.
            if (!header.getRealPair(H::kSecondaryXYOrigin, sx, sy)) {
                sx = x;
                sy = y;
            }
            // Built even when the header has no secondary datum; describeSystem then leaves it
            // without a description, and the pair still has two entries.
            DoqCorrelation secondary;
            secondary.setInsertionPoint(Imgo::Point3d(sx, sy - rows * r, 0.0));
            secondary.setResolution(Imgo::Vector2d(r, r));
            secondary.setResolutionUnits(unitsCode);
            describeSystem(secondary, header, H::kSecondaryHorizontalDatum);
            // The primary correlation goes in twice, once on its own and once as the first entry
            // of the pair. Both objects are locals, so the set must hold copies.
            set->append(&primary);
            DoqCorrelationSet pair;
            pair.append(primary);
            pair.append(secondary);
            set->append(&pair);
        }
    }
    {
        Imgo::StringBuffer datum;
        double v[10] = {};
        // Here the secondary origin and corners must be present in their own right; the fallback
        // to the primary origin applies only to the correlation above.
        if (header.getText(H::kSecondaryHorizontalDatum, datum) &&
            datumValues(header, H::kSecondaryXYOrigin, H::kSecondaryNWQuadXY, v))
            set->append(std::make_unique<DoqInternalDatum>(true, datum, v).get());
    }
    {
        double rmse = 0;
        if (header.getReal(H::kRmseXY, rmse)) {
            auto p = std::make_unique<DoqDoubleProperty>(rmse,
                                                         DoqPropertyTexts{16175, 16176, true, DoqFormatCodec::HorizontalAccuracy});
            set->append(p.get());
        }
    }
    // Done last, after all the properties have been appended, so the set is handed over ready for
    // iteration.
    set->start();
    return set.release();
}
