// Correlation and geo-correlation properties: defaults, accessors, what a copy keeps,
// and the correlation set's member lookup.
#include <gtest/gtest.h>

#include <memory>

#include "codec/correlation.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"

using namespace Imgo;
using Property = FormatCodecPropertyInterface;

namespace {

// Exercises the correlation properties through small concrete subclasses that supply clone() and
// open protected members where a test needs them. Defaults are read into variables that hold
// something else beforehand, so a getter that writes nothing is noticed. Clones are then compared
// with their originals, and a geo-correlation is expected to lose its vertical resolution and
// nothing else. A correlation set keeps clones of what is appended and hands a member out as a
// correlation only when its actual type is one, whatever its identifier says.
class TestCorrelation : public FormatCodecCorrelation {
public:
    TestCorrelation* clone() const override { return new TestCorrelation(*this); }
    using FormatCodecCorrelation::setValid;
};

// clone() uses the copy constructor, so the copy tests below show which fields the base class
// carries over.
class TestGeoCorrelation : public FormatCodecGeoCorrelation {
public:
    TestGeoCorrelation* clone() const override { return new TestGeoCorrelation(*this); }
};

// Has the Correlation identifier without deriving from FormatCodecCorrelation, so a lookup that
// went by the identifier alone would return it by mistake.
class OtherProperty : public Property {
public:
    OtherProperty() { setIdentifier(Correlation); }
    OtherProperty* clone() const override { return new OtherProperty(*this); }
};

// Opens appendProperty so that the tests can fill the set themselves.
class TestCorrelationSet : public FormatCodecCorrelationSet {
public:
    TestCorrelationSet* clone() const override { return new TestCorrelationSet(*this); }
    using FormatCodecCorrelationSet::appendProperty;
};

}  // namespace

TEST(CorrelationTest, DefaultCorrelation)
{
    const TestCorrelation c;
    EXPECT_EQ(c.getIdentifier(), Property::Correlation);
    EXPECT_EQ(c.getDataType(), Property::Structured);
    EXPECT_FALSE(c.isRequired());
    EXPECT_EQ(c.getUsage(), Property::Read);
    EXPECT_EQ(c.getLevel(), Property::ImageLevel);
    EXPECT_TRUE(c.isValid());

    Point3d p(5.0, 5.0, 5.0);
    c.getInsertionPoint(p);
    EXPECT_EQ(p, Point3d(0.0, 0.0, 0.0));
    Vector2d v(7.0, 7.0);
    c.getScale(v);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 1.0);
    c.getResolution(v);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 1.0);
    double rotation = 9.0;
    c.getRotation(rotation);
    EXPECT_EQ(rotation, 0.0);
    FormatCodecCorrelation::Units units = FormatCodecCorrelation::Feet;
    c.getResolutionUnits(units);
    EXPECT_EQ(units, FormatCodecCorrelation::Unitless);

    EXPECT_FALSE(c.hasCoordinateSystemDescription());
    // Starts with a text so that the empty result proves the getter replaces it even when no
    // description is set.
    StringBuffer description = makeStringBuffer(std::u16string_view(u"old"));
    c.getCoordinateSystemDescription(description);
    EXPECT_EQ(ImgoTest::text(description), "");
}

TEST(CorrelationTest, SettersStoreAndCopiesKeepEverything)
{
    TestCorrelation c;
    c.setInsertionPoint(Point3d(100.5, -20.25, 3.0));
    c.setScale(Vector2d(2.0, -2.0));
    c.setRotation(0.5);
    c.setResolution(Vector2d(0.25, -0.25));  // no validation: a negative y is kept
    c.setResolutionUnits(FormatCodecCorrelation::Units(99));  // unknown codes pass through
    // A new correlation is valid, so false in the copy shows that the flag was copied and not set
    // afresh.
    c.setValid(false);

    std::unique_ptr<FormatCodecCorrelation> copy(c.clone());
    // The clone must keep the concrete type although it is held through a base class pointer.
    ASSERT_NE(dynamic_cast<TestCorrelation*>(copy.get()), nullptr);
    // The original and the copy have to pass the same checks. The casts are there because both
    // list elements need one type, and &c alone would be a TestCorrelation pointer.
    for (const FormatCodecCorrelation* k : {static_cast<const FormatCodecCorrelation*>(&c), static_cast<const FormatCodecCorrelation*>(copy.get())}) {
        Point3d p;
        k->getInsertionPoint(p);
        EXPECT_EQ(p, Point3d(100.5, -20.25, 3.0));
        Vector2d v;
        k->getScale(v);
        EXPECT_EQ(v.x, 2.0);
        EXPECT_EQ(v.y, -2.0);
        k->getResolution(v);
        EXPECT_EQ(v.x, 0.25);
        EXPECT_EQ(v.y, -0.25);
        double rotation = 0;
        k->getRotation(rotation);
        EXPECT_EQ(rotation, 0.5);
        FormatCodecCorrelation::Units units;
        k->getResolutionUnits(units);
        EXPECT_EQ(units, 99);
        EXPECT_FALSE(k->isValid());
        EXPECT_EQ(k->getIdentifier(), Property::Correlation);
    }
}

TEST(GeoCorrelationTest, DefaultsAndFlags)
{
    TestGeoCorrelation g;
    FormatCodecGeoCorrelation::PixelType type = FormatCodecGeoCorrelation::PixelIsPoint;
    g.getPixelType(type);
    EXPECT_EQ(type, FormatCodecGeoCorrelation::PixelIsArea);
    EXPECT_FALSE(g.hasHorizontalEPSGCode());
    EXPECT_FALSE(g.hasVerticalEPSGCode());
    EXPECT_FALSE(g.hasVerticalUnits());
    EXPECT_FALSE(g.hasVerticalResolution());
    EXPECT_FALSE(g.hasGeoDescription());
    Size size(3, 4);
    g.getImageSize(size);
    EXPECT_EQ(size, Size(0, 0));
    // The getter answers 1.0 although nothing was set, so only hasVerticalResolution tells a
    // default from a value that was stored.
    double resolution = 0;
    g.getVerticalResolution(resolution);
    EXPECT_EQ(resolution, 1.0);
    EXPECT_TRUE(g.isValid());

    g.setHorizontalEPSGCode(26910);
    EXPECT_TRUE(g.hasHorizontalEPSGCode());
    // Code 0 counts as no code: after 26910 the flag is true, and storing 0 turns it off again.
    g.setHorizontalEPSGCode(0);
    EXPECT_FALSE(g.hasHorizontalEPSGCode());
    g.setVerticalEPSGCode(5103);
    EXPECT_TRUE(g.hasVerticalEPSGCode());
    g.setVerticalUnits(FormatCodecCorrelation::USSurveyFeet);
    EXPECT_TRUE(g.hasVerticalUnits());
    g.SetVerticalResolution(0.5);
    EXPECT_TRUE(g.hasVerticalResolution());
    g.getVerticalResolution(resolution);
    EXPECT_EQ(resolution, 0.5);
    g.setGeoDescription(makeStringBuffer("UTM 10", StringBuffer::Ascii));
    EXPECT_TRUE(g.hasGeoDescription());
}

// A copy keeps every field but the vertical resolution, which starts again at 1.0, unset.
TEST(GeoCorrelationTest, CopyKeepsAllButTheVerticalResolution)
{
    TestGeoCorrelation g;
    g.setInsertionPoint(Point3d(500000.0, 4100000.0, 0.0));
    g.setResolution(Vector2d(30.0, 30.0));
    g.setResolutionUnits(FormatCodecCorrelation::Meters);
    g.setPixelType(FormatCodecGeoCorrelation::PixelIsPoint);
    g.setHorizontalEPSGCode(32610);
    g.setVerticalEPSGCode(5103);
    g.setImageSize(Size(1201, 1199));
    g.setVerticalUnits(FormatCodecCorrelation::Feet);
    // Differs from the default of 1.0, so the copy's 1.0 below can only be a reset.
    g.SetVerticalResolution(0.5);
    g.setGeoDescription(makeStringBuffer(std::u16string_view(u"WGS 84 UTM zone 10 North")));

    std::unique_ptr<FormatCodecGeoCorrelation> copy(g.clone());
    FormatCodecGeoCorrelation::PixelType type;
    copy->getPixelType(type);
    EXPECT_EQ(type, FormatCodecGeoCorrelation::PixelIsPoint);
    int code = 0;
    copy->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 32610);
    copy->getVerticalEPSGCode(code);
    EXPECT_EQ(code, 5103);
    Size size;
    copy->getImageSize(size);
    EXPECT_EQ(size, Size(1201, 1199));
    FormatCodecCorrelation::Units units;
    copy->getVerticalUnits(units);
    EXPECT_EQ(units, FormatCodecCorrelation::Feet);
    copy->getResolutionUnits(units);
    EXPECT_EQ(units, FormatCodecCorrelation::Meters);
    Point3d p;
    copy->getInsertionPoint(p);
    EXPECT_EQ(p, Point3d(500000.0, 4100000.0, 0.0));
    StringBuffer description;
    copy->getGeoDescription(description);
    EXPECT_EQ(ImgoTest::text(description), "WGS 84 UTM zone 10 North");

    EXPECT_FALSE(copy->hasVerticalResolution());
    double resolution = 0;
    copy->getVerticalResolution(resolution);
    EXPECT_EQ(resolution, 1.0);
    // Making the copy must leave the original's own resolution in place.
    g.getVerticalResolution(resolution);
    EXPECT_EQ(resolution, 0.5);
}

TEST(CorrelationSetTest, GetCorrelationAnswersOnlyCorrelationMembers)
{
    TestCorrelationSet set;
    EXPECT_EQ(set.getIdentifier(), Property::CorrelationSet);
    EXPECT_EQ(set.getDataType(), Property::InclusiveSet);
    EXPECT_FALSE(set.isRequired());
    EXPECT_EQ(set.getUsage(), Property::Read);
    EXPECT_EQ(set.getLevel(), Property::ImageLevel);
    // An empty set answers null for index 0 as well.
    EXPECT_EQ(set.getCorrelation(0), nullptr);

    TestCorrelation plain;
    plain.setRotation(0.25);
    TestGeoCorrelation geo;
    geo.setHorizontalEPSGCode(4326);
    const OtherProperty other;  // identifier 7 but no correlation
    set.appendProperty(&plain);
    set.appendProperty(&other);
    set.appendProperty(&geo);
    ASSERT_EQ(set.getNumProperties(), 3);

    FormatCodecCorrelation* first = set.getCorrelation(0);
    ASSERT_NE(first, nullptr);
    // The lookup returns the member itself and not another copy.
    EXPECT_EQ(first, set.getProperty(0));
    EXPECT_NE(first, &plain);  // the set holds clones
    double rotation = 0;
    first->getRotation(rotation);
    EXPECT_EQ(rotation, 0.25);
    // Indexes count every member and not only correlations: the foreign property at 1 answers
    // null, and the geo-correlation keeps index 2.
    EXPECT_EQ(set.getCorrelation(1), nullptr);
    auto* third = dynamic_cast<FormatCodecGeoCorrelation*>(set.getCorrelation(2));
    ASSERT_NE(third, nullptr);
    int code = 0;
    third->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 4326);
    // Indexes just outside 0 to 2 on either side answer null.
    EXPECT_EQ(set.getCorrelation(-1), nullptr);
    EXPECT_EQ(set.getCorrelation(3), nullptr);

    std::unique_ptr<TestCorrelationSet> copy(set.clone());
    ASSERT_NE(copy->getCorrelation(2), nullptr);
    // Cloning the set clones its members too, so the two sets share no correlation.
    EXPECT_NE(copy->getCorrelation(2), set.getCorrelation(2));
}
