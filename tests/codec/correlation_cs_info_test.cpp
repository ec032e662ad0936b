// The coordinate-system tables: their shape, every row through both of its lookups, the
// named codes, and the descriptions assembled from resource texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/correlation_cs_info.h"
#include "codec/format_string.h"
#include "codec/property_texts.h"
#include "codec/resource_finder.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"

using Imgo::StringBuffer;
using Info = CorrelationCSInfo;
using enum CorrelationCSInfo::ReferenceDatum;
using enum CorrelationCSInfo::ReferenceSystem;
using enum CorrelationCSInfo::UTM_Hemisphere;

namespace {

// Checks that the coordinate-system tables and the lookups over them agree. The row tests copy a
// table through an accessor that Tables makes public, feed the keys of its rows back through the
// lookups in both directions, and compare the answers with the row itself or with the first row
// holding the same key. Lookups that miss must also reset their outputs to the sentinel's values.
// The fixture tests swap the text source for namedText, so that a description spells out the ids
// it was built from. The last tests read texts from a resource table, whose path they set back to
// null when done.
struct Tables : CorrelationCSInfo {
    using CorrelationCSInfo::datumResIDLookup;
    using CorrelationCSInfo::getHorizontalEPSGMap;
    using CorrelationCSInfo::getStatePlaneZoneMap;
    using CorrelationCSInfo::getVerticalEPSGMap;
    using CorrelationCSInfo::HorizontalEPSGMap;
    using CorrelationCSInfo::statePlaneResIDLookup;
    using CorrelationCSInfo::StatePlaneZoneMap;
    using CorrelationCSInfo::VerticalEPSGMap;
};

// The cast takes numbers outside the table's 1 to 138 as well, which lets the tests hand 0 and 139
// to the lookups.
Info::StatePlaneZone zoneValue(int z)
{
    return Info::StatePlaneZone(z);
}

// Copies a whole table, sentinel included: the accessor returns the first row and writes the row
// count, which counts the sentinel too. Callers that want only real rows therefore stop at size()
// - 1.
template <class Row>
std::vector<Row> rowsOf(const Row* (*get)(int&))
{
    int n = 0;
    // The call fills n, so it has to finish before n can mark the end of the range.
    const Row* table = get(n);
    return std::vector<Row>(table, table + n);
}

std::vector<Tables::HorizontalEPSGMap> horizontalRows()
{
    return rowsOf<Tables::HorizontalEPSGMap>(&Tables::getHorizontalEPSGMap);
}

std::vector<Tables::StatePlaneZoneMap> zoneRows()
{
    return rowsOf<Tables::StatePlaneZoneMap>(&Tables::getStatePlaneZoneMap);
}

}  // namespace

// The sizes count the sentinel: 551 horizontal rows are 550 real ones plus one, which matches the
// totals per system further down, 10 + 282 + 258.
TEST(CorrelationCSInfoTest, TablesHaveTheirRowsAndSentinels)
{
    const auto horizontal = horizontalRows();
    ASSERT_EQ(horizontal.size(), 551u);
    EXPECT_EQ(horizontal.back().epsg, -1);
    EXPECT_EQ(horizontal.back().datum, NoDatum);
    EXPECT_EQ(horizontal.back().system, NoSystem);
    EXPECT_EQ(horizontal.back().zone, -1);
    EXPECT_EQ(horizontal.back().hemisphere, NoHemisphere);

    const auto zones = zoneRows();
    ASSERT_EQ(zones.size(), 139u);
    EXPECT_EQ(zones.back().usgs, -1);
    EXPECT_EQ(zones.back().zone, 0);
    // With 138 distinct values, the smallest 1 and the largest 138, there can be no gap and no
    // duplicate among the 138 real rows.
    std::set<int> values;
    for (std::size_t i = 0; i + 1 < zones.size(); ++i)
        values.insert(zones[i].zone);
    EXPECT_EQ(values.size(), 138u);
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 138);

    const auto vertical = rowsOf<Tables::VerticalEPSGMap>(&Tables::getVerticalEPSGMap);
    ASSERT_EQ(vertical.size(), 5u);
    EXPECT_EQ(vertical.back().epsg, -1);
    EXPECT_EQ(vertical.back().datum, Info::NoVerticalDatum);

    // Hemisphere by system: geographic rows none, southern UTM rows South, the rest North.
    std::map<Info::ReferenceSystem, int> bySystem;
    for (std::size_t i = 0; i + 1 < horizontal.size(); ++i) {
        const auto& r = horizontal[i];
        ++bySystem[r.system];
        // Above 32000 an odd hundreds part means South: 32733 / 100 is 327, so South, while 32633
        // gives 326 and North. The bound is needed for low codes such as 3920, whose 39 is odd
        // although the row is northern.
        if (r.system == Geographic)
            EXPECT_EQ(r.hemisphere, NoHemisphere) << r.epsg;
        else if (r.system == StatePlane)
            EXPECT_EQ(r.hemisphere, North) << r.epsg;
        else
            EXPECT_EQ(r.hemisphere, (r.epsg / 100) % 2 == 1 && r.epsg > 32000 ? South : North) << r.epsg;
    }
    EXPECT_EQ(bySystem[Geographic], 10);
    EXPECT_EQ(bySystem[UTM], 282);
    EXPECT_EQ(bySystem[StatePlane], 258);
}

// Every row through its lookups, against the first row of the table with the same key
// (so duplicates resolve the way the table orders them); the rows that an earlier row
// shadows are exactly the known duplicates.
TEST(CorrelationCSInfoTest, EveryHorizontalRowAnswersBothLookups)
{
    const auto rows = horizontalRows();
    // Leaves the sentinel out of the search, yet rows[n] is still a valid row. firstWith returns
    // it when nothing matches, so a failed search compares against -1 and not against memory past
    // the end.
    const std::size_t n = rows.size() - 1;
    // Returns a reference into rows and not a copy, because the checks below compare addresses to
    // learn whether r itself is the first match.
    auto firstWith = [&](auto same) -> const Tables::HorizontalEPSGMap& {
        for (std::size_t i = 0; i < n; ++i)
            if (same(rows[i]))
                return rows[i];
        return rows[n];
    };
    std::set<std::pair<int, int>> shadowedByCode, shadowedByZone;

    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " EPSG " << r.epsg << " zone " << r.zone);

        const auto& byCode = firstWith([&](const auto& o) { return o.epsg == r.epsg; });
        Info::ReferenceDatum datum;
        Info::ReferenceSystem system;
        int zone = 0;
        EXPECT_TRUE(Info::getHorizontalEPSGInfo(r.epsg, datum, system, zone));
        EXPECT_EQ(datum, byCode.datum);
        EXPECT_EQ(system, byCode.system);
        EXPECT_EQ(zone, byCode.zone);
        // A different address means that an earlier row has the same code and hides this one from
        // the lookup by code. The row of 26782 with zone 1703 is such a case: the code answers
        // with zone 1702.
        if (&byCode != &r)
            shadowedByCode.insert({r.epsg, r.zone});

        // The key holds only what identifies a row in its system: datum and system for a
        // geographic row, the zone as well for State Plane, and zone plus hemisphere for UTM.
        const auto& byKey = firstWith([&](const auto& o) {
            return o.datum == r.datum && o.system == r.system &&
                   (r.system == Geographic || (o.zone == r.zone && (r.system != UTM || o.hemisphere == r.hemisphere)));
        });
        int epsg = 0;
        EXPECT_TRUE(Info::getHorizontalEPSG(r.datum, r.system, r.zone, r.hemisphere, epsg));
        EXPECT_EQ(epsg, byKey.epsg);
        // Geographic rows that repeat the datum of an earlier row are deliberately not recorded,
        // so the set compared at the end holds duplicates by zone only.
        if (&byKey != &r && r.system != Geographic)
            shadowedByZone.insert({r.epsg, r.zone});

        switch (r.system) {
        case Geographic: {
            EXPECT_TRUE(Info::getGeographicEPSG(r.datum, epsg));
            EXPECT_EQ(epsg, byKey.epsg);
            EXPECT_TRUE(Info::getGeographicEPSGInfo(r.epsg, datum));
            EXPECT_EQ(datum, r.datum);
            break;
        }
        // Expects the row's own code where the other systems use byKey, so two UTM rows with the
        // same datum, zone and hemisphere would fail here.
        case UTM: {
            EXPECT_TRUE(Info::getUTM_EPSG(r.datum, r.zone, r.hemisphere, epsg));
            EXPECT_EQ(epsg, r.epsg);
            // Either hemisphere: the northern row comes first.
            EXPECT_TRUE(Info::getUTM_EPSG(r.datum, r.zone, NoHemisphere, epsg));
            EXPECT_EQ(epsg, firstWith([&](const auto& o) {
                                return o.datum == r.datum && o.system == UTM && o.zone == r.zone;
                            }).epsg);
            Info::UTM_Hemisphere hemisphere;
            EXPECT_TRUE(Info::getUTM_EPSGInfo(r.epsg, datum, zone, hemisphere));
            EXPECT_EQ(datum, r.datum);
            EXPECT_EQ(zone, r.zone);
            EXPECT_EQ(hemisphere, r.hemisphere);
            break;
        }
        // The row stores a USGS number while getStatePlaneEPSG takes the zone value, so the number
        // is translated first. The translation is asserted because the checks after it depend on
        // the value.
        case StatePlane: {
            Info::StatePlaneZone value;
            ASSERT_TRUE(Info::getStatePlaneEnumFromUSGSNum(r.zone, value));
            EXPECT_TRUE(Info::getStatePlaneEPSG(r.datum, value, epsg));
            EXPECT_EQ(epsg, byKey.epsg);
            Info::StatePlaneZone fromCode;
            EXPECT_TRUE(Info::getStatePlaneEPSGInfo(r.epsg, datum, fromCode));
            // Datum and zone are expected from the first row with this code, since a code listed
            // twice cannot lead back to its second row.
            EXPECT_EQ(datum, byCode.datum);
            Info::StatePlaneZone expected;
            ASSERT_TRUE(Info::getStatePlaneEnumFromUSGSNum(byCode.zone, expected));
            EXPECT_EQ(fromCode, expected);
            break;
        }
        default:
            ADD_FAILURE() << "row without a system";
        }
    }
    // The second row of each of these codes is hidden from the lookup by code, but its zone 1703
    // still finds the code, which is why neither pair turns up in the other set.
    EXPECT_EQ(shadowedByCode, (std::set<std::pair<int, int>>{{26782, 1703}, {26982, 1703}}));
    // Zone 4100 already has code 32036 in an earlier row, so the zone answers 32036, while code
    // 2204 still leads back to zone 4100.
    EXPECT_EQ(shadowedByZone, (std::set<std::pair<int, int>>{{2204, 4100}, {2205, 1601}}));
}

// Every answer is compared with the row itself and not with a first match, so a key repeated in
// either column of these two tables would fail the test.
TEST(CorrelationCSInfoTest, EveryZoneAndVerticalRowAnswersBothLookups)
{
    const auto zones = zoneRows();
    for (std::size_t i = 0; i + 1 < zones.size(); ++i) {
        Info::StatePlaneZone zone;
        EXPECT_TRUE(Info::getStatePlaneEnumFromUSGSNum(zones[i].usgs, zone));
        EXPECT_EQ(zone, zones[i].zone) << zones[i].usgs;
        int usgs = 0;
        EXPECT_TRUE(Info::getStatePlaneUSGSNumFromEnum(zones[i].zone, usgs));
        EXPECT_EQ(usgs, zones[i].usgs) << zones[i].zone;
    }
    const auto vertical = rowsOf<Tables::VerticalEPSGMap>(&Tables::getVerticalEPSGMap);
    for (std::size_t i = 0; i + 1 < vertical.size(); ++i) {
        int epsg = 0;
        EXPECT_TRUE(Info::getVerticalEPSG(vertical[i].datum, epsg));
        EXPECT_EQ(epsg, vertical[i].epsg);
        Info::VerticalDatum datum;
        EXPECT_TRUE(Info::getVerticalEPSGInfo(vertical[i].epsg, datum));
        EXPECT_EQ(datum, vertical[i].datum);
    }
    int epsg = 0;
    EXPECT_TRUE(Info::getVerticalEPSG(Info::NAVD88, epsg));
    EXPECT_EQ(epsg, 5103);
    EXPECT_TRUE(Info::getVerticalEPSG(Info::EGM96, epsg));
    EXPECT_EQ(epsg, 5773);
}

// Uses literal codes, because the row tests take their expected values from the tables and would
// not notice a wrong entry.
TEST(CorrelationCSInfoTest, NamedCodes)
{
    int epsg = 0;
    // Without a hemisphere the first row for zone 33 wins, which is the northern one, 32633.
    // Asking for South gives 32733.
    EXPECT_TRUE(Info::getHorizontalEPSG(WGS84, UTM, 33, NoHemisphere, epsg));
    EXPECT_EQ(epsg, 32633);
    EXPECT_TRUE(Info::getHorizontalEPSG(WGS84, UTM, 33, South, epsg));
    EXPECT_EQ(epsg, 32733);
    EXPECT_TRUE(Info::getGeographicEPSG(NAD83, epsg));
    EXPECT_EQ(epsg, 4152);
    EXPECT_TRUE(Info::getUTM_EPSG(PuertoRico, 20, North, epsg));
    EXPECT_EQ(epsg, 3920);

    Info::ReferenceDatum datum;
    Info::ReferenceSystem system;
    int zone = 0;
    EXPECT_TRUE(Info::getHorizontalEPSGInfo(26782, datum, system, zone));
    EXPECT_EQ(datum, NAD27);
    EXPECT_EQ(system, StatePlane);
    EXPECT_EQ(zone, 1702);

    EXPECT_TRUE(Info::getStatePlaneEPSG(NAD27, zoneValue(111), epsg));
    EXPECT_EQ(epsg, 32036);
    EXPECT_TRUE(Info::getStatePlaneEPSG(OldHawaiian, zoneValue(35), epsg));
    EXPECT_EQ(epsg, 3561);
    // Zone 138 is a real zone, but no horizontal row pairs it with NAD83. The miss must also
    // overwrite epsg, which still holds 3561 from the call before.
    EXPECT_FALSE(Info::getStatePlaneEPSG(NAD83, zoneValue(138), epsg));
    EXPECT_EQ(epsg, -1);

    Info::StatePlaneZone value;
    // Zone values do not follow the order of the USGS numbers: 3900 is 108 and 3901 is 106, so the
    // translation needs the table and cannot be a fixed offset.
    EXPECT_TRUE(Info::getStatePlaneEnumFromUSGSNum(3900, value));
    EXPECT_EQ(value, 108);
    EXPECT_TRUE(Info::getStatePlaneEnumFromUSGSNum(3901, value));
    EXPECT_EQ(value, 106);
    EXPECT_TRUE(Info::getStatePlaneEPSGInfo(2204, datum, value));
    EXPECT_EQ(datum, NAD27);
    EXPECT_EQ(value, 111);
}

TEST(CorrelationCSInfoTest, LookupsThatFindNothing)
{
    int epsg = 0;
    EXPECT_FALSE(Info::getHorizontalEPSG(NAD27, UTM, 23, NoHemisphere, epsg));  // NAD27 stops at 22
    EXPECT_EQ(epsg, -1);
    // A row with exactly these values exists, but it only marks the end of the table, so the
    // lookup must report a miss.
    EXPECT_FALSE(Info::getHorizontalEPSG(NoDatum, NoSystem, -1, NoHemisphere, epsg));  // the sentinel's own keys
    EXPECT_EQ(epsg, -1);
    EXPECT_FALSE(Info::getUTM_EPSG(NAD83, 12, South, epsg));
    EXPECT_FALSE(Info::getGeographicEPSG(Info::ReferenceDatum(9), epsg));
    EXPECT_FALSE(Info::getStatePlaneEPSG(NAD27, zoneValue(0), epsg));
    EXPECT_FALSE(Info::getStatePlaneEPSG(NAD27, zoneValue(139), epsg));
    EXPECT_FALSE(Info::getVerticalEPSG(Info::NoVerticalDatum, epsg));
    EXPECT_EQ(epsg, -1);

    // The outputs start with values that differ from the sentinel's, which proves that a miss
    // writes them. Code -1 is the sentinel's own and would be found by a search that ran one row
    // too far.
    for (int code : {-1, 0, 4326 + 1, 99999}) {
        Info::ReferenceDatum datum = NAD27;
        Info::ReferenceSystem system = UTM;
        int zone = 5;
        EXPECT_FALSE(Info::getHorizontalEPSGInfo(code, datum, system, zone)) << code;
        EXPECT_EQ(datum, NoDatum);
        EXPECT_EQ(system, NoSystem);
        EXPECT_EQ(zone, -1);
        EXPECT_FALSE(Info::getGeographicEPSGInfo(code, datum));
        Info::UTM_Hemisphere hemisphere;
        EXPECT_FALSE(Info::getUTM_EPSGInfo(code, datum, zone, hemisphere));
        Info::VerticalDatum vertical = Info::EGM96;
        EXPECT_FALSE(Info::getVerticalEPSGInfo(code, vertical));
        EXPECT_EQ(vertical, Info::NoVerticalDatum);
    }
    // A code of another system is no State Plane code, and no UTM code either.
    Info::ReferenceDatum datum = NAD27;
    // Starts at 5 so that the 0 expected below must come from the failed lookup.
    Info::StatePlaneZone value = zoneValue(5);
    EXPECT_FALSE(Info::getStatePlaneEPSGInfo(32633, datum, value));
    EXPECT_EQ(datum, NoDatum);
    EXPECT_EQ(value, 0);
    int zone = 0;
    Info::UTM_Hemisphere hemisphere;
    EXPECT_FALSE(Info::getUTM_EPSGInfo(26782, datum, zone, hemisphere));

    int usgs = 0;
    EXPECT_FALSE(Info::getStatePlaneUSGSNumFromEnum(zoneValue(0), usgs));
    EXPECT_EQ(usgs, -1);
    // The zone table's sentinel carries -1 and zone 0. The value may be 0, but the result still
    // has to be false.
    EXPECT_FALSE(Info::getStatePlaneEnumFromUSGSNum(-1, value));
    EXPECT_EQ(value, 0);
}

namespace {

// Texts named after their id ("t15112"); the zone texts carry an insert. Every id asked
// for is recorded.
std::vector<unsigned> gAsked;
// Ids that namedText answers with an empty text while still returning true.
std::set<unsigned> gEmpty;

bool namedText(unsigned id, StringBuffer& text)
{
    gAsked.push_back(id);
    std::string t = gEmpty.count(id) ? "" : "t" + std::to_string(id);
    // These ids get an insert for the zone number, so id 15304 with zone 33 ends up as "t15304
    // 33".
    if (id >= 15302 && id <= 15306 && !t.empty())
        t += " %1!u!";
    text = Imgo::makeStringBuffer(Imgo::utf8ToUtf16(t));
    return true;
}

// Installs namedText for the length of one test and then puts the earlier source back, so tests
// outside the fixture do not see it. The two globals outlive a test, hence the clearing in SetUp.
class Descriptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAsked.clear();
        gEmpty.clear();
        previous_ = Imgo::setPropertyTextSource(&namedText);
    }
    void TearDown() override { Imgo::setPropertyTextSource(previous_); }

    // The description and the ids it loaded.
    template <class F>
    std::string run(F describe)
    {
        // Drops the ids of earlier runs, so that gAsked afterwards lists only what this
        // description loaded.
        gAsked.clear();
        StringBuffer out;
        describe(out);
        EXPECT_EQ(out.type(), StringBuffer::Utf16);
        return ImgoTest::text(out);
    }

private:
    Imgo::PropertyTextSource previous_ = nullptr;
};

}  // namespace

TEST_F(Descriptions, TextIdsOfEachSystem)
{
    struct Case {
        std::string expected;
        std::function<void(StringBuffer&)> describe;
    };
    // A State Plane zone has text id 15399 + zone: zone 1 gives 15400, zone 107 gives 15506 and
    // zone 138 gives 15537. Zones 0 and 139 fall outside and give 15301, the text getDescUnknown
    // uses as well. UTM texts are 15304 for North, 15305 for South and 15303 when no hemisphere is
    // given.
    const std::vector<Case> cases = {
        {"t15112 t15506", [](StringBuffer& o) { Info::getDescStatePlane(o, NAD83, zoneValue(107)); }},
        {"t15112 t15301", [](StringBuffer& o) { Info::getDescStatePlane(o, NAD83, zoneValue(139)); }},
        {"t15111 t15400", [](StringBuffer& o) { Info::getDescStatePlane(o, NAD27, zoneValue(1)); }},
        {"t15116 t15537", [](StringBuffer& o) { Info::getDescStatePlane(o, PuertoRico, zoneValue(138)); }},
        {"t15111 t15301", [](StringBuffer& o) { Info::getDescStatePlane(o, NAD27, zoneValue(0)); }},
        {"t15110 t15300", [](StringBuffer& o) { Info::getDescGeo(o, NoDatum); }},
        {"t15114 t15300", [](StringBuffer& o) { Info::getDescGeo(o, WGS84); }},
        {"t15110 t15301", [](StringBuffer& o) { Info::getDescUnknown(o, Info::ReferenceDatum(7)); }},
        {"t15115 t15301", [](StringBuffer& o) { Info::getDescUnknown(o, OldHawaiian); }},
        {"t15114 t15304 33", [](StringBuffer& o) { Info::getDescUTM_NS(o, WGS84, 33, North); }},
        {"t15113 t15305 7", [](StringBuffer& o) { Info::getDescUTM_NS(o, WGS72, 7, South); }},
        {"t15111 t15303 12", [](StringBuffer& o) { Info::getDescUTM_NS(o, NAD27, 12, NoHemisphere); }},
        {"t15112 t15303 10", [](StringBuffer& o) { Info::getDescZoneNum(o, NAD83, UTM, 10); }},
        {"t15112 t15306 3902", [](StringBuffer& o) { Info::getDescZoneNum(o, NAD83, StatePlane, 3902); }},
        {"t15112 t15302 4", [](StringBuffer& o) { Info::getDescZoneNum(o, NAD83, Geographic, 4); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.describe), c.expected);
        // The datum's text is loaded first.
        ASSERT_EQ(gAsked.size(), 2u) << c.expected;
        // The first six characters of the expected text are "t" and the five digits of the datum's
        // id.
        EXPECT_EQ("t" + std::to_string(gAsked[0]), c.expected.substr(0, 6));
    }
}

TEST_F(Descriptions, AnEmptyDatumTextLeavesTheOutputAlone)
{
    gEmpty = {15110};
    StringBuffer out = Imgo::makeStringBuffer(std::u16string_view(u"before"));
    // This test calls the description methods directly and not through run, so it has to clear the
    // record itself.
    gAsked.clear();
    Info::getDescGeo(out, NoDatum);
    EXPECT_EQ(ImgoTest::text(out), "before");
    EXPECT_EQ(gAsked, std::vector<unsigned>{15110});

    // None of these four calls gets past the empty datum text: together with the call above they
    // ask for 15110 five times and never load a system text.
    Info::getDescUTM_NS(out, Info::ReferenceDatum(-3), 33, North);
    Info::getDescZoneNum(out, NoDatum, UTM, 33);
    Info::getDescStatePlane(out, NoDatum, zoneValue(1));
    Info::getDescUnknown(out, NoDatum);
    EXPECT_EQ(ImgoTest::text(out), "before");
    EXPECT_EQ(gAsked, std::vector<unsigned>(5, 15110));

    // An empty system text still joins, leaving the space.
    gEmpty = {15300};
    Info::getDescGeo(out, WGS84);
    EXPECT_EQ(ImgoTest::text(out), "t15114 ");
}

// The texts of our resource table, read through the resource-file fallback.
TEST(CorrelationCSInfoTexts, DescriptionsFromTheResourceTable)
{
    // This test is outside the Descriptions fixture, so namedText is not installed and the texts
    // come from the table at this path.
    ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    StringBuffer out;
    Info::getDescUTM_NS(out, WGS84, 33, North);
    EXPECT_EQ(ImgoTest::text(out), "WGS 84 UTM zone 33 North");
    Info::getDescGeo(out, NAD27);
    EXPECT_EQ(ImgoTest::text(out), "NAD 27 Geographic (latitude and longitude)");
    Info::getDescStatePlane(out, NAD83, zoneValue(107));
    const std::string text = ImgoTest::text(out);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("NAD 83 State Plane ", 0), 0u) << text;
    EXPECT_NE(text.find("(3902)"), std::string::npos) << text;
    // Every zone's text names its own USGS number.
    const auto zones = zoneRows();
    for (std::size_t i = 0; i + 1 < zones.size(); ++i) {
        Info::getDescStatePlane(out, NAD27, zones[i].zone);
        EXPECT_NE(ImgoTest::text(out).find("(" + std::to_string(zones[i].usgs) + ")"), std::string::npos)
            << ImgoTest::text(out);
    }
    ImgoResourceFinder::setResourceFilePath(nullptr);
}

// Numbers keep the C locale's form whatever the process locale is.
TEST(CorrelationCSInfoTexts, DecimalCommaLocaleChangesNoNumber)
{
    // Copied into a string because the storage behind the returned pointer may be overwritten by
    // the next setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* set = nullptr;
    // The name of the same locale differs between systems; the first one that is installed is
    // used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if ((set = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    // A failed setlocale leaves the locale as it was, so nothing has to be restored before
    // skipping.
    if (set == nullptr)
        GTEST_SKIP() << "no German locale installed";
    // Shows that the locale really took effect. Without a decimal comma in force the number checks
    // below would prove nothing.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    const bool decimalComma = std::string(probe) == "0,5";

    FormatString f;
    f.setText(Imgo::makeStringBuffer(std::u16string_view(u"%1!u! %2!d! %3!x! %4!08u!")));
    EXPECT_TRUE(f.insertNumber(1, 1234567));
    // The negative number travels as unsigned, and the d insert turns it back into -2500. The next
    // number, 48879, is beef in hexadecimal.
    EXPECT_TRUE(f.insertNumber(2, static_cast<unsigned>(-2500)));
    EXPECT_TRUE(f.insertNumber(3, 48879));
    EXPECT_TRUE(f.insertNumber(4, 1000));
    StringBuffer out;
    ASSERT_TRUE(f.getText(out));

    ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    StringBuffer zone;
    Info::getDescZoneNum(zone, NAD83, StatePlane, 5010);
    ImgoResourceFinder::setResourceFilePath(nullptr);
    // The results are compared only after this, so the expectations themselves run under the
    // earlier locale.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_TRUE(decimalComma);
    EXPECT_EQ(ImgoTest::text(out), "1234567 -2500 beef 00001000");
    EXPECT_EQ(ImgoTest::text(zone), "NAD 83 State Plane zone 5010");
}
