// CorrelationCSInfo's lookups over its tables and the descriptions it assembles from the
// resource texts.
#include "codec/correlation_cs_info.h"

#include "codec/format_string.h"
#include "codec/property_texts.h"
#include "runtime/text_encoding.h"

using Imgo::StringBuffer;

namespace {

// Translates between EPSG codes and datum, system and zone values, and builds readable
// descriptions of them from resource texts. The lookups scan their table from the top, put "none"
// values in the outputs first and take the first matching row. State plane lookups need two steps,
// because the horizontal table stores USGS zone numbers while callers use the zone enumeration.
// The descriptions join a datum text with a system or zone text through a FormatString template.
constexpr unsigned kUnknownDatumText = 15110;
constexpr unsigned kGeographicText = 15300;
constexpr unsigned kUnknownSystemText = 15301;
constexpr unsigned kZoneText = 15302;
constexpr unsigned kUtmZoneText = 15303;
constexpr unsigned kUtmNorthText = 15304;
constexpr unsigned kUtmSouthText = 15305;
constexpr unsigned kStatePlaneNumberText = 15306;
constexpr unsigned kFirstStatePlaneText = 15399;  // + zone value
constexpr int kStatePlaneZones = 138;

// The text of id, empty when there is none.
StringBuffer loadText(unsigned id)
{
    // When loading fails, a new empty buffer is returned instead of this one, so nothing a failed
    // load left here reaches the caller.
    StringBuffer text;
    if (!Imgo::loadPropertyText(id, text))
        return StringBuffer();
    return text;
}

bool isEmptyText(const StringBuffer& text)
{
    return Imgo::toUtf16(text).empty();
}

}  // namespace

bool CorrelationCSInfo::getHorizontalEPSG(ReferenceDatum datum, ReferenceSystem system, int zone,
                                          UTM_Hemisphere hemisphere, int& epsg)
{
    int rows = 0;
    const HorizontalEPSGMap* table = getHorizontalEPSGMap(rows);
    epsg = -1;
    // The last row is never compared, here and in the other table loops: with rows = 5 only rows 0
    // to 3 are tried. A new entry therefore has to stand before the last row.
    for (int i = 0; i < rows - 1; ++i) {
        const HorizontalEPSGMap& row = table[i];
        if (row.datum != datum || row.system != system)
            continue;
        // Outside UTM and StatePlane, datum and system are enough and the zone is ignored. For
        // UTM, NoHemisphere matches either hemisphere: zone 10 without one takes the first zone 10
        // row of that datum, so table order decides the answer.
        bool match = true;
        if (system == UTM)
            match = row.zone == zone && (hemisphere == NoHemisphere || row.hemisphere == hemisphere);
        else if (system == StatePlane)
            match = row.zone == zone;
        if (match) {
            epsg = row.epsg;
            break;
        }
    }
    return epsg != -1;
}

bool CorrelationCSInfo::getHorizontalEPSGInfo(int epsg, ReferenceDatum& datum, ReferenceSystem& system, int& zone)
{
    int rows = 0;
    const HorizontalEPSGMap* table = getHorizontalEPSGMap(rows);
    datum = NoDatum;
    system = NoSystem;
    zone = -1;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].epsg == epsg) {
            datum = table[i].datum;
            system = table[i].system;
            zone = table[i].zone;
            break;
        }
    }
    // All three must be set: a matching row with -1 as its zone fills datum and system but still
    // answers false.
    return datum != NoDatum && system != NoSystem && zone != -1;
}

bool CorrelationCSInfo::getGeographicEPSG(ReferenceDatum datum, int& epsg)
{
    // The zone 0 is only a filler, since geographic rows are matched by datum and system alone.
    return getHorizontalEPSG(datum, Geographic, 0, NoHemisphere, epsg);
}

bool CorrelationCSInfo::getGeographicEPSGInfo(int epsg, ReferenceDatum& datum)
{
    ReferenceSystem system;
    int zone;
    // The result is dropped because it also depends on the zone; here the datum alone decides, and
    // the row's system is not compared.
    getHorizontalEPSGInfo(epsg, datum, system, zone);
    return datum != NoDatum;
}

bool CorrelationCSInfo::getUTM_EPSG(ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere, int& epsg)
{
    return getHorizontalEPSG(datum, UTM, zone, hemisphere, epsg);
}

bool CorrelationCSInfo::getUTM_EPSGInfo(int epsg, ReferenceDatum& datum, int& zone, UTM_Hemisphere& hemisphere)
{
    // Scans the table itself because getHorizontalEPSGInfo does not report the hemisphere. The
    // code of a non-UTM row leaves all outputs at their "none" values.
    int rows = 0;
    const HorizontalEPSGMap* table = getHorizontalEPSGMap(rows);
    datum = NoDatum;
    zone = -1;
    hemisphere = NoHemisphere;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].epsg == epsg && table[i].system == UTM) {
            datum = table[i].datum;
            zone = table[i].zone;
            hemisphere = table[i].hemisphere;
            break;
        }
    }
    return datum != NoDatum && zone != -1;
}

bool CorrelationCSInfo::getStatePlaneEPSG(ReferenceDatum datum, StatePlaneZone zone, int& epsg)
{
    int usgs = -1;
    if (!getStatePlaneUSGSNumFromEnum(zone, usgs)) {
        // Set here because getHorizontalEPSG, which would otherwise reset the output, is not
        // reached.
        epsg = -1;
        return false;
    }
    return getHorizontalEPSG(datum, StatePlane, usgs, NoHemisphere, epsg);
}

bool CorrelationCSInfo::getStatePlaneEPSGInfo(int epsg, ReferenceDatum& datum, StatePlaneZone& zone)
{
    int rows = 0;
    const HorizontalEPSGMap* table = getHorizontalEPSGMap(rows);
    datum = NoDatum;
    zone = NoStatePlaneZone;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].epsg == epsg && table[i].system == StatePlane) {
            // The datum is filled in only when the USGS number translates to a zone, so a failure
            // leaves both outputs at "none".
            if (getStatePlaneEnumFromUSGSNum(table[i].zone, zone))
                datum = table[i].datum;
            break;
        }
    }
    return datum != NoDatum && zone != NoStatePlaneZone;
}

// Inverse of getStatePlaneUSGSNumFromEnum as long as each number and zone occurs in one row; with
// duplicates the first row wins.
bool CorrelationCSInfo::getStatePlaneEnumFromUSGSNum(int usgs, StatePlaneZone& zone)
{
    int rows = 0;
    const StatePlaneZoneMap* table = getStatePlaneZoneMap(rows);
    zone = NoStatePlaneZone;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].usgs == usgs) {
            zone = table[i].zone;
            break;
        }
    }
    return zone != NoStatePlaneZone;
}

bool CorrelationCSInfo::getStatePlaneUSGSNumFromEnum(StatePlaneZone zone, int& usgs)
{
    int rows = 0;
    const StatePlaneZoneMap* table = getStatePlaneZoneMap(rows);
    usgs = -1;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].zone == zone) {
            usgs = table[i].usgs;
            break;
        }
    }
    return usgs != -1;
}

// Vertical codes are keyed by datum alone, with no system or zone involved.
bool CorrelationCSInfo::getVerticalEPSG(VerticalDatum datum, int& epsg)
{
    int rows = 0;
    const VerticalEPSGMap* table = getVerticalEPSGMap(rows);
    epsg = -1;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].datum == datum) {
            epsg = table[i].epsg;
            break;
        }
    }
    return epsg != -1;
}

bool CorrelationCSInfo::getVerticalEPSGInfo(int epsg, VerticalDatum& datum)
{
    int rows = 0;
    const VerticalEPSGMap* table = getVerticalEPSGMap(rows);
    datum = NoVerticalDatum;
    for (int i = 0; i < rows - 1; ++i) {
        if (table[i].epsg == epsg) {
            datum = table[i].datum;
            break;
        }
    }
    return datum != NoVerticalDatum;
}

unsigned int CorrelationCSInfo::datumResIDLookup(ReferenceDatum datum)
{
    // Relies on the datum values and the text ids running in the same order: a datum of value n in
    // this range takes text 15110 + n. Adding a datum past PuertoRico means moving the upper
    // bound.
    if (datum >= NAD27 && datum <= PuertoRico)
        return kUnknownDatumText + static_cast<unsigned>(datum);
    return kUnknownDatumText;
}

unsigned int CorrelationCSInfo::statePlaneResIDLookup(StatePlaneZone zone)
{
    // Zone 1 gives 15400 and zone 138 gives 15537. Other values get the unknown-system text, so a
    // description is still built for them.
    if (zone >= 1 && zone <= kStatePlaneZones)
        return kFirstStatePlaneText + static_cast<unsigned>(zone);
    return kUnknownSystemText;
}

void CorrelationCSInfo::joinStrings(const StringBuffer& a, const StringBuffer& b, StringBuffer& out)
{
    FormatString joined;
    // The template puts one space between the inserts: "A" and "B" become "A B".
    joined.setText(Imgo::makeStringBuffer(std::u16string_view(u"%1!s! %2!s!")));
    joined.insertString(1, a);
    joined.insertString(2, b);
    joined.getText(out);
}

namespace {

// The text of id with the zone number in its first insert.
StringBuffer zoneText(unsigned id, int zone)
{
    FormatString text;
    text.setText(loadText(id));
    // The zone must not be negative: the cast would turn -1, the "none" value of the lookups, into
    // 4294967295 with a 32-bit unsigned.
    text.insertNumber(1, static_cast<unsigned>(zone));
    StringBuffer out;
    text.getText(out);
    return out;
}

}  // namespace

// Each description loads the datum's text first and stops there when it is empty.

void CorrelationCSInfo::getDescGeo(StringBuffer& out, ReferenceDatum datum)
{
    // On an early stop out is not written and keeps what the caller had in it, here and in the
    // other descriptions.
    StringBuffer datumText = loadText(datumResIDLookup(datum));
    if (!isEmptyText(datumText))
        joinStrings(datumText, loadText(kGeographicText), out);
}

void CorrelationCSInfo::getDescUnknown(StringBuffer& out, ReferenceDatum datum)
{
    StringBuffer datumText = loadText(datumResIDLookup(datum));
    if (!isEmptyText(datumText))
        joinStrings(datumText, loadText(kUnknownSystemText), out);
}

void CorrelationCSInfo::getDescStatePlane(StringBuffer& out, ReferenceDatum datum, StatePlaneZone zone)
{
    StringBuffer datumText = loadText(datumResIDLookup(datum));
    if (!isEmptyText(datumText))
        joinStrings(datumText, loadText(statePlaneResIDLookup(zone)), out);
}

void CorrelationCSInfo::getDescUTM_NS(StringBuffer& out, ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere)
{
    StringBuffer datumText = loadText(datumResIDLookup(datum));
    if (isEmptyText(datumText))
        return;
    // Without a hemisphere the neutral UTM zone text is used, so the description claims neither
    // north nor south.
    unsigned id = hemisphere == North ? kUtmNorthText : hemisphere == South ? kUtmSouthText : kUtmZoneText;
    joinStrings(datumText, zoneText(id, zone), out);
}

void CorrelationCSInfo::getDescZoneNum(StringBuffer& out, ReferenceDatum datum, ReferenceSystem system, int zone)
{
    StringBuffer datumText = loadText(datumResIDLookup(datum));
    if (isEmptyText(datumText))
        return;
    // The number is inserted as given, not translated to a zone name as in getDescStatePlane.
    // Systems other than UTM and StatePlane get the general zone text.
    unsigned id = system == UTM ? kUtmZoneText : system == StatePlane ? kStatePlaneNumberText : kZoneText;
    joinStrings(datumText, zoneText(id, zone), out);
}
