// The header's properties: lists, quadrangle, datums, source images and the two
// correlations with their coordinate-system descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/correlation_cs_info.h"
#include "codecs/doq/doq_properties.h"
#include "runtime/text_encoding.h"
#include "doq_test_support.h"

namespace {

using P = Imgo::FormatCodecPropertyInterface;

// Builds small gray DOQ files from extra header lines and fetches properties from the resulting
// frame, either through getProperty or by walking the property set. What both ways return belongs
// to the caller, hence the unique_ptr around each result; the dynamic_cast pointers beside them
// only borrow.
class DoqPropertiesTest : public DoqTest::DoqFileTest {
protected:
    // The frame's first property whose DOQ id is id (a clone), or null.
    std::unique_ptr<P> doqProperty(Imgo::ReadImageFileFrameInterface& frame, DoqFormatCodec::DoqPropertyId id)
    {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        if (!set)
            return nullptr;
        // A linear walk that stops at the first match. Each openProperty is paired with a
        // closeProperty before the next step or the return.
        for (set->start(); !set->endOfList(); set->step()) {
            const P* p = set->openProperty();
            const auto* doq = dynamic_cast<const DoqProperty*>(p);
            // The clone is made while the property is still open, as the pointer is not used after
            // closeProperty. The cast gives null for a property that is no DoqProperty, and such
            // an entry is passed over.
            std::unique_ptr<P> copy(doq != nullptr && doq->getDoqPropertyId() == id ? p->clone() : nullptr);
            set->closeProperty();
            if (copy)
                return copy;
        }
        return nullptr;
    }

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frameWith(const std::vector<std::string>& extra)
    {
        // The image has 10 columns and 20 rows; the expected corner heights below depend on the
        // 20.
        return frameOf(DoqTest::image(10, 20, false, extra));
    }
};

// Reads the value as narrow, zero-terminated text and turns a missing value into an empty string.
std::string textOf(const Imgo::FormatCodecStringProperty& p)
{
    Imgo::StringBuffer value;
    p.getValue(value);
    return value.data() != nullptr ? reinterpret_cast<const char*>(value.data()) : "";
}

// Call it after hasCoordinateSystemDescription has said yes, as the tests here do; the result of
// getCoordinateSystemDescription itself is not looked at.
Imgo::StringBuffer descriptionOf(const Imgo::FormatCodecCorrelation& c)
{
    Imgo::StringBuffer text;
    c.getCoordinateSystemDescription(text);
    return text;
}

// The two origins differ by 10 in x and 200 in y, so a mix-up of primary and secondary shows in
// either coordinate.
const std::vector<std::string> kPlacement = {"HORIZONTAL_RESOLUTION 1.5", "HORIZONTAL_UNITS METERS",
                                             "XY_ORIGIN 300000 4300030", "SECONDARY_XY_ORIGIN 300010 4300230"};

TEST_F(DoqPropertiesTest, CorrelationsAndTheirDescriptions)
{
    Imgo::StringBuffer utm18, unknown83, geo27;
    // The expected texts come from the same helper class the codec side can use, so the test
    // checks which description is chosen and not its wording. Datum 2 belongs to the NAD83 cases,
    // datum 1 to the NAD27 one.
    CorrelationCSInfo::getDescZoneNum(utm18, CorrelationCSInfo::ReferenceDatum(2),
                                      CorrelationCSInfo::ReferenceSystem(2), 18);
    CorrelationCSInfo::getDescUnknown(unknown83, CorrelationCSInfo::ReferenceDatum(2));
    CorrelationCSInfo::getDescGeo(geo27, CorrelationCSInfo::ReferenceDatum(1));
    // System and datum names match in either letter case. All cases carry zone 18, but only UTM
    // uses it: SPCS falls back to an unknown system that keeps its datum, and GEOGRAPHIC depends
    // on the datum alone.
    const struct {
        const char* system;
        const char* datum;
        const Imgo::StringBuffer* expected;
    } kCases[] = {
        {"UTM", "nad83", &utm18},
        {"utm", "NAD83", &utm18},
        {"SPCS", "NAD83", &unknown83},
        {"GEOGRAPHIC", "NAD27", &geo27},
    };
    for (const auto& k : kCases) {
        std::vector<std::string> extra = kPlacement;
        extra.push_back(std::string("HORIZONTAL_COORDINATE_SYSTEM ") + k.system);
        extra.push_back("COORDINATE_ZONE 18");
        extra.push_back(std::string("HORIZONTAL_DATUM ") + k.datum);
        // The same datum as the primary, so one expected description serves both correlations.
        extra.push_back(std::string("SECONDARY_HORIZONTAL_DATUM ") + k.datum);
        auto frame = frameWith(extra);
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<P> found(frame->getProperty(P::Correlation));
        auto* primary = dynamic_cast<DoqCorrelation*>(found.get());
        ASSERT_NE(primary, nullptr) << k.system;
        Imgo::Point3d at;
        primary->getInsertionPoint(at);
        EXPECT_EQ(at.x, 300000.0);
        // The header gives the upper edge, while the insertion point lies at the lower one: 20
        // rows of 1.5 are 30, so 4300030 becomes 4300000. The x value stays as it is.
        EXPECT_EQ(at.y, 4300030.0 - 20 * 1.5) << "the lower-left corner";
        Imgo::FormatCodecCorrelation::Units units{};
        primary->getResolutionUnits(units);
        EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
        ASSERT_TRUE(primary->hasCoordinateSystemDescription()) << k.system;
        EXPECT_TRUE(descriptionOf(*primary) == *k.expected)
            << k.system << " " << k.datum << " " << Imgo::toUtf8(descriptionOf(*primary)) << " / "
            << Imgo::toUtf8(*k.expected);

        std::unique_ptr<P> setFound(frame->getProperty(P::CorrelationSet));
        auto* pair = dynamic_cast<DoqCorrelationSet*>(setFound.get());
        ASSERT_NE(pair, nullptr);
        ASSERT_EQ(pair->getNumProperties(), 2);
        // Index 1 is the secondary correlation. The pointer belongs to the set and must not be
        // deleted or used after it.
        const Imgo::FormatCodecCorrelation* secondary = pair->getCorrelation(1);
        ASSERT_NE(secondary, nullptr);
        secondary->getInsertionPoint(at);
        EXPECT_EQ(at.x, 300010.0);
        // The secondary origin is lowered by the same 30, as the header has one resolution for
        // both: 4300230 becomes 4300200.
        EXPECT_EQ(at.y, 4300230.0 - 30.0);
        ASSERT_TRUE(secondary->hasCoordinateSystemDescription());
        EXPECT_TRUE(descriptionOf(*secondary) == *k.expected) << k.system;
    }
}

TEST_F(DoqPropertiesTest, CorrelationUnitsAndMissingPieces)
{
    // Unlike the system and datum names, the units need upper case: meters is not recognized and
    // reads as Unitless, yet the correlation still exists.
    auto lower = frameWith({"HORIZONTAL_RESOLUTION 1", "HORIZONTAL_UNITS meters", "XY_ORIGIN 10 20"});
    ASSERT_NE(lower, nullptr);
    std::unique_ptr<P> found(lower->getProperty(P::Correlation));
    auto* correlation = dynamic_cast<DoqCorrelation*>(found.get());
    ASSERT_NE(correlation, nullptr);
    // Starts as Meters, so the check below fails if the call leaves the variable alone.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Meters;
    correlation->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Unitless);
    EXPECT_FALSE(correlation->hasCoordinateSystemDescription()) << "no datum, system or zone";
    std::unique_ptr<P> pair(lower->getProperty(P::CorrelationSet));
    auto* set = dynamic_cast<DoqCorrelationSet*>(pair.get());
    ASSERT_NE(set, nullptr);
    Imgo::Point3d at;
    set->getCorrelation(1)->getInsertionPoint(at);
    EXPECT_EQ(at.x, 10.0) << "without a secondary origin the primary one serves";

    // Units and an origin are not enough: without a resolution there is no correlation property at
    // all, rather than one with a made-up scale.
    auto none = frameWith({"HORIZONTAL_UNITS METERS", "XY_ORIGIN 10 20"});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(std::unique_ptr<P>(none->getProperty(P::Correlation)), nullptr) << "no resolution";
}

TEST_F(DoqPropertiesTest, StatesNationsAndSourceImages)
{
    // Lines of different keywords are mixed on purpose: each list gathers its own lines in file
    // order, wherever they stand.
    auto frame = frameWith({"STATE VA", "NATION US", "STATE \"WEST VIRGINIA\"", "SOURCE_IMAGE_ID A1",
                            "SOURCE_IMAGE_ID B2", "SOURCE_IMAGE_DATE 1994 4 12", "SOURCE_IMAGE_ID C3"});
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<P> statesFound = doqProperty(*frame, DoqFormatCodec::StateList);
    auto* states = dynamic_cast<DoqStateList*>(statesFound.get());
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->numStates(), 2);
    std::unique_ptr<Imgo::FormatCodecStringProperty> first(states->state(0));
    std::unique_ptr<Imgo::FormatCodecStringProperty> second(states->state(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(textOf(*first), "VA");
    EXPECT_EQ(textOf(*second), "WEST VIRGINIA");
    // An index outside the list gives null, both one past the end and below zero.
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecStringProperty>(states->state(2)), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecStringProperty>(states->state(-1)), nullptr);

    std::unique_ptr<P> nationsFound = doqProperty(*frame, DoqFormatCodec::NationList);
    auto* nations = dynamic_cast<DoqNationList*>(nationsFound.get());
    ASSERT_NE(nations, nullptr);
    EXPECT_EQ(nations->numNations(), 1);

    std::unique_ptr<P> imagesFound = doqProperty(*frame, DoqFormatCodec::SourceImageList);
    auto* images = dynamic_cast<DoqImageIdList*>(imagesFound.get());
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->numImages(), 3);
    const char* kIds[] = {"A1", "B2", "C3"};
    // Three ids share one SOURCE_IMAGE_DATE line, so that date must come back for each image, also
    // for the ids before and after it in the header.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<Imgo::FormatCodecStringProperty> id(images->imageId(i));
        std::unique_ptr<Imgo::FormatCodecDateProperty> date(images->imageDate(i));
        ASSERT_TRUE(id && date) << i;
        EXPECT_EQ(textOf(*id), kIds[i]);
        EXPECT_EQ(date->year() * 10000 + date->month() * 100 + date->day(), 19940412) << i;
    }
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecStringProperty>(images->imageId(3)), nullptr);

    auto bare = frameWith({});
    ASSERT_NE(bare, nullptr);
    // Without such lines the property is absent; callers get null and not a list of length zero.
    EXPECT_EQ(doqProperty(*bare, DoqFormatCodec::StateList), nullptr);
    EXPECT_EQ(doqProperty(*bare, DoqFormatCodec::SourceImageList), nullptr);
}

TEST_F(DoqPropertiesTest, QuadrangleDatumsAndValues)
{
    // The corner and origin values run from 1 to 10, each used once, so a swapped corner or axis
    // cannot pass unnoticed.
    auto frame = frameWith({"NORTH_LATITUDE 38 52 30", "SOUTH_LATITUDE 38 45 0", "EAST_LONGITUDE -77 7 30",
                            "WEST_LONGITUDE -77 15 0", "PRODUCTION_DATE 1999 2 3", "QUADRANT NE",
                            "HORIZONTAL_DATUM NAD83", "NW_QUAD_CORNER_XY 1 2", "NE_QUAD_CORNER_XY 3 4",
                            "SE_QUAD_CORNER_XY 5 6", "SW_QUAD_CORNER_XY 7 8", "XY_ORIGIN 9 10",
                            "AGENCY \"U S G S\"", "COORDINATE_ZONE 18", "RMSE_XY 2.5",
                            "STANDARD_VERSION 1996 12", "METADATA_DATE 2000 1 2"});
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<P> quadFound = doqProperty(*frame, DoqFormatCodec::Quadrangle);
    auto* quad = dynamic_cast<DoqQuadrangle*>(quadFound.get());
    ASSERT_NE(quad, nullptr);
    std::unique_ptr<Imgo::FormatCodecStringProperty> name(quad->quadrangleName());
    ASSERT_NE(name, nullptr);
    // This name is not among the lines above; it comes from the header that the image helper
    // writes.
    EXPECT_EQ(textOf(*name), "TEST QUAD");
    std::unique_ptr<Imgo::FormatCodecStringProperty> quadrant(quad->quadrant());
    ASSERT_NE(quadrant, nullptr);
    EXPECT_EQ(textOf(*quadrant), "NE");
    // The corner joins the north latitude with the west longitude. 38 52 30 is 38 + 52/60 +
    // 30/3600 = 38.875. The sign of the degrees covers the minutes as well: -77 15 0 is -77.25,
    // not -76.75.
    std::unique_ptr<Imgo::FormatCodecLatLonProperty> nw(quad->northwestLatLon());
    ASSERT_NE(nw, nullptr);
    double lat = 0, lon = 0;
    ASSERT_TRUE(nw->getDecimalDegrees(lat, lon));
    EXPECT_NEAR(lat, 38.875, 1e-9);
    EXPECT_NEAR(lon, -77.25, 1e-9);
    std::unique_ptr<Imgo::FormatCodecDateProperty> produced(quad->productionDate());
    ASSERT_NE(produced, nullptr);
    EXPECT_EQ(produced->year(), 1999);

    std::unique_ptr<P> datumFound = doqProperty(*frame, DoqFormatCodec::PrimaryDatum);
    auto* datum = dynamic_cast<DoqDatum*>(datumFound.get());
    ASSERT_NE(datum, nullptr);
    std::unique_ptr<Imgo::FormatCodecPointProperty> se(datum->SECorner());
    ASSERT_NE(se, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(se->getPoint(x, y));
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 6.0);
    std::unique_ptr<Imgo::FormatCodecPointProperty> origin(datum->origin());
    ASSERT_TRUE(origin && origin->getPoint(x, y));
    EXPECT_EQ(x, 9.0);
    // No secondary line is in the header, so there must be no secondary datum, and the primary one
    // must not stand in for it as it does for the correlation.
    EXPECT_EQ(doqProperty(*frame, DoqFormatCodec::SecondaryDatum), nullptr);

    std::unique_ptr<P> agency = doqProperty(*frame, DoqFormatCodec::Agency);
    ASSERT_NE(dynamic_cast<Imgo::FormatCodecStringProperty*>(agency.get()), nullptr);
    EXPECT_EQ(textOf(*dynamic_cast<Imgo::FormatCodecStringProperty*>(agency.get())), "U S G S");
    std::unique_ptr<P> zone = doqProperty(*frame, DoqFormatCodec::CoordinateZone);
    ASSERT_NE(dynamic_cast<Imgo::FormatCodecIntProperty*>(zone.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Imgo::FormatCodecIntProperty*>(zone.get())->getValue(), 18);
    // The two numbers 1996 12 become a date with year and month only. Ask hasDay before using the
    // day.
    std::unique_ptr<P> version = doqProperty(*frame, DoqFormatCodec::StandardVersion);
    auto* versionDate = dynamic_cast<Imgo::FormatCodecDateProperty*>(version.get());
    ASSERT_NE(versionDate, nullptr);
    EXPECT_FALSE(versionDate->hasDay());
    EXPECT_EQ(versionDate->month(), 12);
    EXPECT_NE(doqProperty(*frame, DoqFormatCodec::HorizontalAccuracy), nullptr);

    // A lookup by name finds the same property.
    Imgo::StringBuffer agencyName;
    ASSERT_TRUE(codec.getDoqPropertyName(DoqFormatCodec::Agency, agencyName));
    std::unique_ptr<P> byName(frame->getProperty(agencyName));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->getName() == agencyName);
    // The same name as narrow or UTF-8 text finds it too.
    for (const auto type : {Imgo::StringBuffer::Ascii, Imgo::StringBuffer::Utf8}) {
        // The name is rebuilt in another encoding, so the lookup has to compare characters and not
        // raw bytes. The property found still reports its original name.
        std::unique_ptr<P> narrow(frame->getProperty(Imgo::makeStringBuffer(Imgo::toUtf8(agencyName), type)));
        ASSERT_NE(narrow, nullptr) << type;
        EXPECT_TRUE(narrow->getName() == agencyName);
    }
}

TEST_F(DoqPropertiesTest, PropertyNames)
{
    // When an id has no name the call returns false and leaves the buffer as it was. SetMember and
    // 0 are such ids.
    Imgo::AsciiStringBuffer untouched("keep");
    EXPECT_FALSE(codec.getDoqPropertyName(DoqFormatCodec::SetMember, untouched));
    EXPECT_FALSE(codec.getDoqPropertyName(DoqFormatCodec::DoqPropertyId(0), untouched));
    EXPECT_STREQ(reinterpret_cast<const char*>(untouched.data()), "keep");
    Imgo::StringBuffer name;
    // The ids from 1 to 17 must all have names; a new id above 17 needs this bound raised to be
    // covered.
    for (int id = 1; id <= 17; ++id)
        EXPECT_TRUE(codec.getDoqPropertyName(DoqFormatCodec::DoqPropertyId(id), name)) << id;
}

TEST_F(DoqPropertiesTest, ExportedConstructors)
{
    Imgo::AsciiStringBuffer a("OHIO"), b("IOWA");
    // The buffers live on the stack, so the list must not delete them.
    Imgo::StringBuffer* states[2] = {&a, &b};
    DoqStateList list(states, 2);
    EXPECT_EQ(list.getDoqPropertyId(), DoqFormatCodec::StateList);
    // The string is read from the clone, which shows that cloning carries the entries along and
    // not only the property id.
    std::unique_ptr<DoqStateList> copy(list.clone());
    std::unique_ptr<Imgo::FormatCodecStringProperty> second(copy->state(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(textOf(*second), "IOWA");

    Imgo::AsciiStringBuffer name("Q"), empty("");
    const int nd = 40, sd = 39, ed = -80, wd = -81, y = 2001, m = 5, d = 6;
    const unsigned nm = 0, sm = 30, em = 0, wm = 75;  // 75 minutes is no angle
    const double s0 = 0;
    // The angles go in as north, south, east, west, each as degrees, minutes, seconds, followed by
    // the date. Many neighboring arguments have the same type, so a wrong order would compile.
    DoqQuadrangle quad(name, empty, nd, nm, s0, sd, sm, s0, ed, em, s0, wd, wm, s0, y, m, d);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecStringProperty>(quad.quadrant()), nullptr) << "empty quadrant";
    std::unique_ptr<Imgo::FormatCodecLatLonProperty> nw(quad.northwestLatLon());
    ASSERT_NE(nw, nullptr);
    double lat = 0, lon = 0;
    // The northwest corner needs the west longitude with its 75 minutes. The property object still
    // exists, so a caller must check what getDecimalDegrees returns and not just test for null.
    EXPECT_FALSE(nw->getDecimalDegrees(lat, lon)) << "left unset";
    std::unique_ptr<Imgo::FormatCodecLatLonProperty> se(quad.southeastLatLon());
    // The bad west angle does not spoil a corner that does without it: the southeast one uses 39
    // 30 0, which is 39.5, and longitude -80.
    ASSERT_TRUE(se && se->getDecimalDegrees(lat, lon));
    EXPECT_NEAR(lat, 39.5, 1e-9);
}

}  // namespace
