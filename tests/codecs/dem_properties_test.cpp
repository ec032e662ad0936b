// DEM properties and correlation: the frame sets built from record A, the writer's
// template set, the property classes' contracts, and the correlation's placement and codes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/correlation_cs_info.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_properties.h"
#include "codecs/dem_test_support.h"
#include "support/imgo_test_support.h"

using namespace DemTest;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Builds the small data set most tests here start from: two profiles of four elevations, 0 to 3
// and 10 to 13, with no voids. The resolution goes to both record A and the profiles, since the
// header's spacing and the profile positions have to agree. Changes overwrite single fields of
// record A.
std::unique_ptr<DEMDataSet> grid(const std::vector<Field>& changes = {}, double resolution = 30.0)
{
    return openBytes(demFile(recordA(2, changes, resolution),
                             gridProfiles(2, 4, [](int c, int r) { return 10 * c + r; }, resolution), Form::Blocks));
}

// Lists the ids in the set's own order, so comparing the result checks order as well as content. A
// property that is not a DemProperty is entered as -1 rather than skipped, which makes the
// comparison fail. The walk leaves the iterator at its end.
std::vector<int> demIds(Imgo::FormatCodecPropertySetIterator& set)
{
    std::vector<int> ids;
    for (set.start(); !set.endOfList(); set.step()) {
        const auto* dem = dynamic_cast<const DemProperty*>(set.openProperty());
        ids.push_back(dem != nullptr ? dem->getDemPropertyId() : -1);
    }
    return ids;
}

// Restarts the iterator on each call, so lookups can come in any order, and leaves it on the
// property found. The result is null when the id is absent and also when the id is there under
// another class, so a caller's null check covers both. The pointer is borrowed from the set and
// must not be used after the set is gone.
template <typename T>
const T* find(Imgo::FormatCodecPropertySetIterator& set, int demId)
{
    for (set.start(); !set.endOfList(); set.step()) {
        const auto* dem = dynamic_cast<const DemProperty*>(set.openProperty());
        if (dem != nullptr && dem->getDemPropertyId() == demId)
            return dynamic_cast<const T*>(set.openProperty());
    }
    return nullptr;
}

// Takes ownership of the object that createCorrelation returns. The result may be null, so the
// tests check it before use.
std::unique_ptr<DemCorrelation> correlationOf(DEMDataSet& dataSet)
{
    return std::unique_ptr<DemCorrelation>(DemCorrelation::createCorrelation(dataSet));
}

}  // namespace

// Frame 0 delivers the elevations as floats and frame 1 a gray rendering of them. The test pins
// down which properties the two frames share and where they differ.
TEST(DemPropertySets, FrameSetsInOrder)
{
    auto dataSet = grid();
    ASSERT_TRUE(dataSet->isValid());
    std::unique_ptr<DemPropertySetIterator> frame0(newDemFramePropertySet(dataSet.get(), 0));
    std::unique_ptr<DemPropertySetIterator> frame1(newDemFramePropertySet(dataSet.get(), 1));
    // UTM with both datums, no optional field of the production header present.
    const std::vector<int> common = {1, 8, 9, 10, 21, 11, 22, 12, 17, 18, 13, 14, 15, 16, 19, 23, 27, 28};
    // Both frames begin with the same 18 header properties. Only the tail depends on the frame:
    // frame 1 has id 36 between 35 and 37, and frame 0 does not.
    std::vector<int> expected0 = common;
    expected0.insert(expected0.end(), {33, 35, 37, 34});
    std::vector<int> expected1 = common;
    expected1.insert(expected1.end(), {33, 35, 36, 37, 34});
    EXPECT_EQ(demIds(*frame0), expected0);
    EXPECT_EQ(demIds(*frame1), expected1);

    // Frame 1 renders gray: its transparency is the viz one and it is associated.
    EXPECT_NE(frame1->openProperty(FormatCodecPropertyInterface::Association), nullptr);
    // The class matters and not just the presence, since both frames answer to the Transparency
    // identifier.
    EXPECT_NE(dynamic_cast<const DemVizTransparency*>(frame1->openProperty(FormatCodecPropertyInterface::Transparency)),
              nullptr);
    EXPECT_EQ(frame0->openProperty(FormatCodecPropertyInterface::Association), nullptr);
    const auto* transparency =
        dynamic_cast<const DemTransparency*>(frame0->openProperty(FormatCodecPropertyInterface::Transparency));
    ASSERT_NE(transparency, nullptr);
    // The cast that found this property would also accept a class derived from DemTransparency, so
    // a second cast has to rule out the viz class.
    EXPECT_EQ(dynamic_cast<const DemVizTransparency*>(transparency), nullptr);
    EXPECT_EQ(transparency->getTransparencyModel(), Imgo::FormatCodecTransparency::KeyColors);
    // This has to hold before the keys are fetched, because the buffer below has room for just
    // one.
    ASSERT_EQ(transparency->numKeyColors(), 1);
    unsigned int key = 0;
    ASSERT_TRUE(transparency->getKeyColors(&key));
    // These are the bits of FLT_MAX as a 32-bit float. The void value of float frames is FLT_MAX
    // too, so the key color makes exactly the void cells transparent.
    EXPECT_EQ(key, 0x7F7FFFFFu);
    const auto* viz = find<DemVizTransparency>(*frame1, 33);
    ASSERT_NE(viz, nullptr);
    // One alpha for each 8-bit gray level. Level 0 is reserved for voids, and checking 1 and 255
    // covers both ends of the opaque range.
    unsigned char alphas[256];
    ASSERT_TRUE(viz->getGrayAlphas(alphas));
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 255);
    EXPECT_EQ(alphas[255], 255);

    const auto* sample0 = find<DemSampleFormat>(*frame0, 35);
    const auto* sample1 = find<DemSampleFormat>(*frame1, 35);
    ASSERT_TRUE(sample0 && sample1);
    EXPECT_EQ(sample0->getValue(), Imgo::FormatCodecSampleFormatProperty::FloatingPoint);
    EXPECT_EQ(sample1->getValue(), Imgo::FormatCodecSampleFormatProperty::UnsignedInteger);
    EXPECT_EQ(sample0->getUsage(), FormatCodecPropertyInterface::Read);

    // Without a data set the set is empty.
    std::unique_ptr<DemPropertySetIterator> none(newDemFramePropertySet(nullptr, 0));
    EXPECT_EQ(none->numProperties(), 0);
}

// Fills fields that the default record leaves blank and follows each into its property. Such
// optional properties are missing from the sets in FrameSetsInOrder and must turn up here.
TEST(DemPropertySets, ValuesFromRecordA)
{
    auto dataSet = grid({{136, 1, "R"}, {877, 4, "1987"}, {897, 4, "3"}, {909, 7, "2.50"}, {811, 6, "0"},
                         {110, 13, "-105 0 0.0000"}, {123, 13, "  3830 0.0000"}, {787, 24, real(0.5)}});
    ASSERT_TRUE(dataSet->isValid());
    std::unique_ptr<DemPropertySetIterator> set(newDemFramePropertySet(dataSet.get(), 0));

    const auto* header = find<DemStringProperty>(*set, 1);
    ASSERT_NE(header, nullptr);
    Imgo::StringBuffer text;
    header->getValue(text);
    EXPECT_EQ(ImgoTest::text(text), dataSet->header()->headerText);
    // The 14 characters include the blank after the name, so the header property hands out the
    // text untrimmed. The correlation's geographic description, by contrast, drops it.
    EXPECT_EQ(ImgoTest::text(text).substr(0, 14), "TEST QUAD DEM ");
    EXPECT_TRUE(header->isRequired());
    EXPECT_EQ(header->getIdentifier(), FormatCodecPropertyInterface::Custom);
    EXPECT_EQ(header->getUsage(), FormatCodecPropertyInterface::ReadWrite);
    EXPECT_EQ(header->nameResourceId(), 19200u);
    EXPECT_EQ(header->descriptionResourceId(), 19201u);

    const auto* corner = find<DemLatLonProperty>(*set, 4);
    ASSERT_NE(corner, nullptr);
    double lat = 0, lon = 0;
    // Record A stores the longitude first, at byte 110, and the latitude at byte 123, while the
    // property returns latitude first. 38 degrees 30 minutes becomes 38 + 30/60 = 38.5.
    ASSERT_TRUE(corner->getDecimalDegrees(lat, lon));
    EXPECT_DOUBLE_EQ(lat, 38.5);
    EXPECT_DOUBLE_EQ(lon, -105.0);

    const auto* units = find<DemExclusivePropertySet>(*set, 12);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->getNumProperties(), 2);
    EXPECT_EQ(units->getSelectedIndex(), 1);
    EXPECT_EQ(units->getProperty(1)->nameResourceId(), 19113u);
    EXPECT_EQ(units->getProperty(1)->getUsage(), FormatCodecPropertyInterface::Read);
    EXPECT_TRUE(units->getProperty(1)->isRequired());
    const auto* system = find<DemExclusivePropertySet>(*set, 9);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getSelectedIndex(), 1);
    EXPECT_EQ(system->getNumProperties(), 3);
    const auto* horizontal = find<DemExclusivePropertySet>(*set, 28);
    ASSERT_NE(horizontal, nullptr);
    // The datum code in record A counts from one and the index from zero: code 4, NAD 83, selects
    // entry 3.
    EXPECT_EQ(horizontal->getSelectedIndex(), 3);
    EXPECT_EQ(horizontal->getNumProperties(), 6);
    // The default record yields no property 26. It appears because of the fields changed above and
    // stays optional, unlike the units.
    const auto* suspect = find<DemExclusivePropertySet>(*set, 26);
    ASSERT_NE(suspect, nullptr);
    EXPECT_EQ(suspect->getSelectedIndex(), 2);
    EXPECT_FALSE(suspect->isRequired());

    const auto* zone = find<DemIntProperty>(*set, 10);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->getValue(), 13);
    int low = 0, high = 0;
    // Both limits equal the value itself, so a zone read from a file offers no range to choose
    // from.
    zone->getPropertyLimits(low, high);
    EXPECT_EQ(low, 13);
    EXPECT_EQ(high, 13);
    const auto* profiles = find<DemIntProperty>(*set, 23);
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->getValue(), 2);

    const auto* angle = find<DemDoubleProperty>(*set, 19);
    ASSERT_NE(angle, nullptr);
    double degrees = 0;
    angle->getValue(degrees);
    // The header keeps the angle in radians and the property gives degrees, so 0.5 becomes about
    // 28.648.
    EXPECT_NEAR(degrees, 0.5 / 3.141592653589793 * 180.0, 1e-12);
    const auto* shift = find<DemDoubleProperty>(*set, 31);
    ASSERT_NE(shift, nullptr);
    double value = 0;
    shift->getValue(value);
    EXPECT_DOUBLE_EQ(value, 2.5);
    const auto* resolution = find<DemPointProperty>(*set, 21);
    ASSERT_NE(resolution, nullptr);
    double rx = 0, ry = 0;
    ASSERT_TRUE(resolution->getPoint(rx, ry));
    EXPECT_DOUBLE_EQ(rx, 30.0);
    const auto* date = find<DemDateProperty>(*set, 24);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->year(), 1987);
    // The record holds just the four digits of a year, so the date must say that its month and day
    // carry no meaning.
    EXPECT_EQ(date->dateType(), Imgo::FormatCodecDateProperty::YearOnly);
    const auto* process = find<DemStringProperty>(*set, 5);
    ASSERT_NE(process, nullptr);
    process->getValue(text);
    EXPECT_EQ(ImgoTest::text(text), "R");
    // Id 20 belongs to the writer's template, but a set built from this record must not carry it.
    EXPECT_EQ(find<DemBooleanProperty>(*set, 20), nullptr);

    const auto* voidData = find<DemVoidData>(*set, 37);
    ASSERT_NE(voidData, nullptr);
    float voidValue = 0;
    ASSERT_TRUE(voidData->getValue(voidValue));
    EXPECT_EQ(voidValue, FLT_MAX);
}

// Every property class is cloned through the base interface, the way a caller without knowledge of
// the DEM classes would do it. A new property class should get a line in this list.
TEST(DemPropertyClasses, ClonesKeepTheirClassAndId)
{
    const unsigned entries[] = {19112, 19113};
    std::vector<std::unique_ptr<FormatCodecPropertyInterface>> originals;
    originals.emplace_back(new DemStringProperty(5, Imgo::AsciiStringBuffer("Q"), 1, false));
    originals.emplace_back(new DemIntProperty(8, 2, 2, 2, false));
    originals.emplace_back(new DemDoubleProperty(22, 0.5, true));
    originals.emplace_back(new DemBooleanProperty(20, true, false));
    originals.emplace_back(new DemDateProperty(24, 1990, false));
    originals.emplace_back(new DemPointProperty(13, 1.0, 2.0, true));
    originals.emplace_back(new DemLatLonProperty(4, false));
    originals.emplace_back(new DemExclusivePropertySet(12, true, entries, 2, 19110, 1));
    originals.emplace_back(new DemTransparency());
    originals.emplace_back(new DemVizTransparency(Imgo::FormatCodecTransparency::PaletteAlphas));
    originals.emplace_back(new DemVoidData());
    originals.emplace_back(new DemSampleFormat(Imgo::FormatCodecSampleFormatProperty::FloatingPoint));
    originals.emplace_back(new DemAssociation());
    originals.emplace_back(new DemCorrelation());
    for (const auto& original : originals) {
        std::unique_ptr<FormatCodecPropertyInterface> copy(original->clone());
        SCOPED_TRACE(typeid(*original).name());
        // Applied to a dereferenced polymorphic pointer, typeid gives the actual class. A derived
        // class that merely inherited its base's clone would come back as the base and fail here.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        // A cast to a reference throws std::bad_cast when it fails, so a copy that is no
        // DemProperty ends the test instead of yielding a null pointer.
        EXPECT_EQ(dynamic_cast<const DemProperty&>(*copy).getDemPropertyId(),
                  dynamic_cast<const DemProperty&>(*original).getDemPropertyId());
        EXPECT_EQ(copy->getIdentifier(), original->getIdentifier());
        EXPECT_EQ(copy->nameResourceId(), original->nameResourceId());
    }

    // The void data are floats: only type 3 is accepted, and the value stays.
    DemVoidData voidData;
    EXPECT_TRUE(voidData.setDataType(Imgo::FormatCodecVoidDataProperty::Float));
    EXPECT_FALSE(voidData.setDataType(Imgo::FormatCodecVoidDataProperty::Short));
    // Read after the refused call, so a setter that stored the type before checking it would be
    // noticed.
    EXPECT_EQ(voidData.dataType(), Imgo::FormatCodecVoidDataProperty::Float);
    // Palette alphas for model 1: index 0 transparent.
    DemVizTransparency palette(Imgo::FormatCodecTransparency::PaletteAlphas);
    unsigned char alphas[256];
    ASSERT_TRUE(palette.getPaletteAlphas(alphas));
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[200], 255);
}

// The template is built without a data set and lists what can be given to a writer before any grid
// exists.
TEST(DemPropertySets, WriterTemplate)
{
    std::unique_ptr<DemPropertySetIterator> set(newDemTemplatePropertySet());
    // Properties that follow from the grid are left out, among them the zone (10), the resolution
    // (21) and the profile count (23). The order is part of the check.
    EXPECT_EQ(demIds(*set), (std::vector<int>{1, 4, 5, 6, 7, 8, 20, 24, 25, 26, 29, 31, 34, 37}));
    EXPECT_TRUE(find<DemStringProperty>(*set, 1)->isRequired());
    EXPECT_FALSE(find<DemLatLonProperty>(*set, 4)->isRequired());
    EXPECT_FALSE(find<DemDoubleProperty>(*set, 31)->isRequired());
    EXPECT_EQ(find<DemExclusivePropertySet>(*set, 26)->getNumProperties(), 4);
    // The choice starts on its first entry, whereas a set read from a file selects the entry that
    // fits the record.
    EXPECT_EQ(find<DemExclusivePropertySet>(*set, 26)->getSelectedIndex(), 0);
    const auto* correlation = find<DemCorrelation>(*set, 34);
    ASSERT_NE(correlation, nullptr);
    Imgo::FormatCodecCorrelation::Units units{};
    correlation->getResolutionUnits(units);
    // No header stands behind this correlation, so meters are its default and not a value that was
    // read.
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    EXPECT_TRUE(correlation->isRequired());
    EXPECT_EQ(correlation->getUsage(), FormatCodecPropertyInterface::ReadWrite);
}

// Places a grid of 2 by 4 cells, each 30 meters wide, and checks the codes and texts that come
// with it.
TEST(DemCorrelationTest, PlacementOfTheGrid)
{
    auto dataSet = grid();
    auto correlation = correlationOf(*dataSet);
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    // The first profile starts at (500000, 4000000): the cell's outer corner is half a cell off.
    EXPECT_DOUBLE_EQ(insertion.x, 500000.0 - 15.0);
    EXPECT_DOUBLE_EQ(insertion.y, 4000000.0 - 15.0);
    EXPECT_DOUBLE_EQ(insertion.z, 0.0);
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 30.0);
    EXPECT_DOUBLE_EQ(resolution.y, 30.0);
    Imgo::Size size;
    correlation->getImageSize(size);
    // Profiles run south to north, so their number is the image width and the elevations in one
    // profile give the height.
    EXPECT_EQ(size.width, 2);
    EXPECT_EQ(size.height, 4);
    Imgo::FormatCodecCorrelation::Units units{};
    correlation->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    correlation->getVerticalUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    // NAD 83 UTM zone 13 north, NGVD 29.
    int code = 0;
    ASSERT_TRUE(correlation->hasHorizontalEPSGCode());
    correlation->getHorizontalEPSGCode(code);
    // The NAD 83 UTM codes for northern zones are 26900 plus the zone number, here 13. The NAD 27
    // row in the next test uses 26700 in the same way.
    EXPECT_EQ(code, 26913);
    ASSERT_TRUE(correlation->hasVerticalEPSGCode());
    correlation->getVerticalEPSGCode(code);
    EXPECT_EQ(code, 5102);
    Imgo::StringBuffer description;
    EXPECT_TRUE(correlation->hasCoordinateSystemDescription());
    correlation->getCoordinateSystemDescription(description);
    Imgo::StringBuffer expected;
    // The expected text comes from the same helper, so the test fixes the datum, system and zone
    // that are passed on, not the wording.
    CorrelationCSInfo::getDescZoneNum(expected, CorrelationCSInfo::NAD83, CorrelationCSInfo::UTM, 13);
    EXPECT_EQ(ImgoTest::text(description), ImgoTest::text(expected));
    Imgo::StringBuffer geo;
    correlation->getGeoDescription(geo);
    EXPECT_EQ(ImgoTest::text(geo), "TEST QUAD DEM");
    ASSERT_TRUE(correlation->hasVerticalResolution());
    // Copies keep the vertical resolution.
    std::unique_ptr<DemCorrelation> copy(correlation->clone());
    EXPECT_TRUE(copy->hasVerticalResolution());
    double z = 0;
    copy->getVerticalResolution(z);
    EXPECT_DOUBLE_EQ(z, 1.0);
    // The survey foot is 1200/3937 meter, rounded here to ten decimals. The comparison allows
    // about 2e-16, so neither the unrounded quotient nor the international foot of 0.3048 would
    // pass.
    EXPECT_DOUBLE_EQ(DemCorrelation::conversionValueFromUSSurveyFootToMeters(), 0.3048006096);
}

// Each case starts from the default record, UTM zone 13 in meters on NAD 83, and changes just the
// fields it names.
TEST(DemCorrelationTest, UnitsDatumsAndCodes)
{
    struct Case {
        const char* name;
        std::vector<Field> changes;
        Imgo::FormatCodecCorrelation::Units resolutionUnits;
        Imgo::FormatCodecCorrelation::Units verticalUnits;
        bool horizontalCode;
        int horizontal;
    };
    using U = Imgo::FormatCodecCorrelation;
    // Byte 157 holds the reference system, with 0 for geographic. Byte 529 holds the planimetric
    // units: 0 radians, 1 feet, 3 arc-seconds. Byte 535 holds the elevation units: 1 feet, 2
    // meters. Byte 891 holds the horizontal datum. The radians and feet rows keep 26913, because
    // units do not take part in choosing the code. A blank datum and the unlisted code 9 both mean
    // that there is no code at all.
    const Case cases[] = {
        {"arc-seconds, feet, geographic WGS 84",
         {{157, 6, "0"}, {529, 6, "3"}, {535, 6, "1"}, {891, 2, "3"}}, U::ArcSeconds, U::USSurveyFeet, true, 4326},
        {"radians", {{529, 6, "0"}, {535, 6, "2"}}, U::Radians, U::Meters, true, 26913},
        {"feet planimetric", {{529, 6, "1"}, {535, 6, "1"}}, U::USSurveyFeet, U::USSurveyFeet, true, 26913},
        {"NAD 27 UTM 13", {{891, 2, "1"}}, U::Meters, U::Meters, true, 26713},
        {"no horizontal datum", {{891, 2, ""}}, U::Meters, U::Meters, false, 0},
        {"horizontal datum 9", {{891, 2, "9"}}, U::Meters, U::Meters, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto dataSet = grid(test.changes);
        ASSERT_TRUE(dataSet->isValid());
        auto correlation = correlationOf(*dataSet);
        ASSERT_NE(correlation, nullptr);
        U::Units units{};
        correlation->getResolutionUnits(units);
        EXPECT_EQ(units, test.resolutionUnits);
        correlation->getVerticalUnits(units);
        EXPECT_EQ(units, test.verticalUnits);
        EXPECT_EQ(correlation->hasHorizontalEPSGCode(), test.horizontalCode);
        // The code is fetched only when the flag says there is one; rows without a code carry 0 as
        // a mere filler.
        if (test.horizontalCode) {
            int code = 0;
            correlation->getHorizontalEPSGCode(code);
            EXPECT_EQ(code, test.horizontal);
        }
    }

    // Without a horizontal datum the description comes from the reference system alone.
    auto dataSet = grid({{891, 2, ""}, {889, 2, ""}});
    auto correlation = correlationOf(*dataSet);
    ASSERT_NE(correlation, nullptr);
    EXPECT_FALSE(correlation->hasVerticalEPSGCode());
    Imgo::StringBuffer description;
    correlation->getCoordinateSystemDescription(description);
    Imgo::StringBuffer expected;
    CorrelationCSInfo::getDescZoneNum(expected, CorrelationCSInfo::NoDatum, CorrelationCSInfo::UTM, 13);
    EXPECT_EQ(ImgoTest::text(description), ImgoTest::text(expected));
}

TEST(DemCorrelationTest, NoGridMeansNoInsertionPoint)
{
    // Declares 3 profiles but holds 2: the grid size cannot be computed.
    auto dataSet = openBytes(demFile(recordA(3), gridProfiles(2, 4, [](int, int r) { return r; }), Form::Blocks));
    // The missing profile does not make the data set invalid, and a correlation is still created
    // below. Only the placement, which needs the grid size, is given up.
    ASSERT_TRUE(dataSet->isValid());
    auto correlation = correlationOf(*dataSet);
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    // The point reads as the origin, not as the first profile's start less half a cell, which
    // would be 499985 and 3999985. Callers therefore get no separate sign that the placement is
    // missing.
    EXPECT_EQ(insertion.x, 0.0);
    EXPECT_EQ(insertion.y, 0.0);
}
