// The property model: typed bases and their value rules, texts by resource id, and the
// ownership, growth and cursor rules of member sets and property sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "codec/codec_property.h"
#include "codec/property_texts.h"
#include "support/imgo_test_support.h"

using namespace Imgo;
using Property = FormatCodecPropertyInterface;

namespace {

// A codec-style integer property that counts its live instances, so tests see which
// copies a container made and deleted.
class CountedProperty : public FormatCodecIntProperty {
public:
    CountedProperty(Property::PropertyIdentifier id, int value) : FormatCodecIntProperty(-1000, 1000, value)
    {
        // The base class starts with the Custom identifier, so the wanted one has to be set here
        // for lookups by identifier to find the object.
        setIdentifier(id);
        ++live;
    }
    // Written out because the implicit copy constructor wouldn't raise the count, while the
    // destructor would still lower it for the copy.
    CountedProperty(const CountedProperty& other) : FormatCodecIntProperty(other) { ++live; }
    ~CountedProperty() override { --live; }
    // Without this override, a container cloning the property would get a plain
    // FormatCodecIntProperty, and the copy would be missing from the count.
    CountedProperty* clone() const override { return new CountedProperty(*this); }
    static int live;
};
int CountedProperty::live = 0;

// The using-declarations make the editing functions and capacity() public here, so tests can fill
// the set and watch its storage grow.
class TestSet : public FormatCodecPropertySetIterator {
public:
    TestSet() = default;
    explicit TestSet(int capacity) : FormatCodecPropertySetIterator(capacity) {}
    TestSet(const TestSet&) = default;
    using FormatCodecPropertySetIterator::appendProperty;
    using FormatCodecPropertySetIterator::capacity;
    using FormatCodecPropertySetIterator::setProperty;
};

class TestInclusive : public FormatCodecInclusivePropertySetInterface {
public:
    TestInclusive() = default;
    explicit TestInclusive(int capacity) : FormatCodecInclusivePropertySetInterface(capacity) {}
    TestInclusive* clone() const override { return new TestInclusive(*this); }
    using FormatCodecInclusivePropertySetInterface::appendProperty;
    using FormatCodecInclusivePropertySetInterface::capacity;
    using FormatCodecInclusivePropertySetInterface::setProperty;
};

class TestExclusive : public FormatCodecExclusivePropertySetInterface {
public:
    TestExclusive()
    {
        // Both indices are set before any member exists. This works because they are stored
        // without being checked against the member count; index 1 becomes meaningful after the
        // second append.
        setDefaultPropertyIndex(1);
        setSelectedIndex(1);
    }
    TestExclusive* clone() const override { return new TestExclusive(*this); }
    using FormatCodecExclusivePropertySetInterface::appendProperty;
};

// The cast isn't checked, so the argument must be a non-null integer property.
int valueOf(const Property* p) { return static_cast<const FormatCodecIntProperty*>(p)->getValue(); }

// TearDown runs after the locals of the test body have been destroyed, so the count must be back
// at 0. A positive rest means a clone was not deleted, a negative one that more objects were
// destroyed than were counted.
class PropertyModelTest : public ::testing::Test {
protected:
    void SetUp() override { CountedProperty::live = 0; }
    void TearDown() override { EXPECT_EQ(CountedProperty::live, 0) << "a container leaked or lost a property"; }
};

}  // namespace

TEST_F(PropertyModelTest, TypedBasesSetTheirDataTypeAndImageLevelOnly)
{
    const FormatCodecIntProperty i(0, 1, 0);
    const FormatCodecDoubleProperty d(0.0, 1.0, 0.5);
    const FormatCodecStringProperty s(AsciiStringBuffer("x"), 8);
    const FormatCodecBooleanProperty b(true);
    const FormatCodecDateProperty date(2004);
    TestInclusive inclusive;
    TestExclusive exclusive;
    struct Case {
        const Property* property;
        Property::PropertyDataType type;
    } cases[] = {
        {&i, Property::Int}, {&d, Property::Double}, {&s, Property::String}, {&b, Property::Boolean},
        {&date, Property::Date}, {&inclusive, Property::InclusiveSet}, {&exclusive, Property::ExclusiveSet},
    };
    // The bases differ in their data type only. Identifier, level, usage and both flags must hold
    // the same starting values for simple properties and for sets.
    for (const Case& c : cases) {
        EXPECT_EQ(c.property->getDataType(), c.type);
        EXPECT_EQ(c.property->getIdentifier(), Property::Custom) << c.type;
        EXPECT_EQ(c.property->getLevel(), Property::ImageLevel) << c.type;
        EXPECT_EQ(c.property->getUsage(), -1) << c.type;
        EXPECT_FALSE(c.property->isRequired()) << c.type;
        EXPECT_FALSE(c.property->isContextSensitive()) << c.type;
    }
}

// Both limits belong to the range: 0 and 100 are accepted, -1 and 101 refused. A refused value
// leaves the current one in place.
TEST_F(PropertyModelTest, IntegerAcceptsOnlyItsRangeAndKeepsTheOldValue)
{
    FormatCodecIntProperty p(0, 100, 100);
    EXPECT_EQ(p.getValue(), 100);
    EXPECT_FALSE(p.setValue(101));
    EXPECT_FALSE(p.setValue(-1));
    EXPECT_EQ(p.getValue(), 100);
    EXPECT_TRUE(p.setValue(0));
    EXPECT_EQ(p.getValue(), 0);

    int def = 0, lo = 0, hi = 0;
    // The default is the third constructor argument and stays 100 although the current value is
    // now 0.
    EXPECT_TRUE(p.getDefaultValue(def));
    EXPECT_TRUE(p.getPropertyLimits(lo, hi));
    EXPECT_EQ(def, 100);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);

    // The clone takes over the current value, 0, rather than going back to the default, and it
    // enforces the same limits.
    std::unique_ptr<FormatCodecIntProperty> copy(p.clone());
    EXPECT_EQ(copy->getValue(), 0);
    EXPECT_FALSE(copy->setValue(101));
}

// NaN needs its own case because it compares false with both limits, so a test for "below the
// minimum or above the maximum" alone would let it through.
TEST_F(PropertyModelTest, DoubleRefusesNanAndValuesOutsideItsLimits)
{
    FormatCodecDoubleProperty p(-1.0, 1.0, 0.25);
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), 1.0000001, -1.5,
                              std::numeric_limits<double>::infinity()};
    for (double v : refused) {
        EXPECT_FALSE(p.setValue(v)) << v;
        double now = 0;
        p.getValue(now);
        EXPECT_EQ(now, 0.25) << v;
    }
    EXPECT_TRUE(p.setValue(-1.0));
    EXPECT_TRUE(p.setValue(1.0));
    double now = 0, def = 0;
    p.getValue(now);
    p.getDefaultValue(def);
    EXPECT_EQ(now, 1.0);
    EXPECT_EQ(def, 0.25);
}

TEST_F(PropertyModelTest, StringKeepsAnyLengthAndAnswersWhetherItHoldsText)
{
    FormatCodecStringProperty p(AsciiStringBuffer("abc"), 4);
    StringBuffer v;
    p.getValue(v);
    EXPECT_EQ(ImgoTest::text(v), "abc");
    EXPECT_EQ(p.maximumStringBytes(), 4);
    EXPECT_EQ(p.getStringType(), 0);

    // The maximum of 4 is reported but not enforced: these 22 characters are stored whole and the
    // call returns true.
    EXPECT_TRUE(p.setValue(AsciiStringBuffer("longer than four bytes")));
    p.getValue(v);
    EXPECT_EQ(ImgoTest::text(v), "longer than four bytes");

    // False here doesn't mean that the value was refused. The empty text is stored, as the read
    // below shows, and the result only says that the property now holds no text.
    EXPECT_FALSE(p.setValue(StringBuffer()));
    EXPECT_FALSE(p.setValue(AsciiStringBuffer("")));
    p.getValue(v);
    EXPECT_EQ(ImgoTest::text(v), "");
    p.getDefaultValue(v);
    EXPECT_EQ(ImgoTest::text(v), "abc");
}

TEST_F(PropertyModelTest, BooleanStartsAtItsDefault)
{
    FormatCodecBooleanProperty p(true);
    bool v = false, def = false;
    EXPECT_TRUE(p.getValue(v));
    EXPECT_TRUE(v);
    p.setValue(false);
    p.getValue(v);
    EXPECT_TRUE(p.getDefaultValue(def));
    EXPECT_FALSE(v);
    EXPECT_TRUE(def);
}

// Zero and negative parts count as not given. A day alone is enough for YearMonthDay, so 2004 with
// month 0 and day 7 also answers true to hasMonth.
TEST_F(PropertyModelTest, DateTypeFollowsThePartsGiven)
{
    using D = FormatCodecDateProperty;
    struct Case {
        int year, month, day;
        D::DateType type;
        bool hasMonth, hasDay;
    } cases[] = {
        {2004, 0, 0, D::YearOnly, false, false},  {2004, 5, 0, D::YearMonth, true, false},
        {2004, 0, 7, D::YearMonthDay, true, true}, {2004, 5, 7, D::YearMonthDay, true, true},
        {2004, -1, -1, D::YearOnly, false, false},
    };
    for (const Case& c : cases) {
        const D d(c.year, c.month, c.day);
        EXPECT_EQ(d.dateType(), c.type) << c.month << "/" << c.day;
        EXPECT_EQ(d.hasMonth(), c.hasMonth) << c.month << "/" << c.day;
        EXPECT_EQ(d.hasDay(), c.hasDay) << c.month << "/" << c.day;
        EXPECT_EQ(d.year(), 2004);
    }

    const D noMonth(2004, 0);
    EXPECT_EQ(noMonth.dateType(), D::YearOnly);
    const D yearMonth(2004, 3);
    EXPECT_EQ(yearMonth.dateType(), D::YearMonth);
    EXPECT_EQ(yearMonth.month(), 3);
    // A part left out of the constructor call reads back as -1.
    EXPECT_EQ(yearMonth.day(), -1);
    const D year(1999);
    EXPECT_EQ(year.dateType(), D::YearOnly);
    EXPECT_EQ(year.month(), -1);
    EXPECT_EQ(year.day(), -1);

    std::unique_ptr<D> copy(D(2004, 5, 0).clone());
    EXPECT_EQ(copy->dateType(), D::YearMonth);
    EXPECT_EQ(copy->month(), 5);
}

namespace {

class TextedProperty : public FormatCodecBooleanProperty {
public:
    TextedProperty() : FormatCodecBooleanProperty(false) { loadTexts(11105, 11106); }
    TextedProperty* clone() const override { return new TextedProperty(*this); }
};

// Knows two ids. For any other it returns false and leaves the text as it was.
bool testTexts(unsigned int id, StringBuffer& text)
{
    if (id == 11105)
        text = AsciiStringBuffer("Gamma");
    else if (id == 11106)
        text = AsciiStringBuffer("Gamma of the image");
    else
        return false;
    return true;
}

}  // namespace

TEST_F(PropertyModelTest, NamesAndDescriptionsComeFromTheTextSourceByResourceId)
{
    {
        // No source installed: the lookup answers false with an empty single-byte text.
        StringBuffer text(AsciiStringBuffer("old"));
        EXPECT_FALSE(loadPropertyText(11105, text));
        // Has to be an ASSERT, because the next line reads the first byte and must not run on an
        // empty buffer.
        ASSERT_EQ(text.numDataBytes(), 1);
        EXPECT_EQ(text.data()[0], 0);
        EXPECT_EQ(text.type(), StringBuffer::Ascii);

        const TextedProperty p;
        EXPECT_EQ(ImgoTest::text(p.getName()), "");
        // The ids are kept even though the lookup found no text, so a caller can still look the
        // texts up later.
        EXPECT_EQ(p.nameResourceId(), 11105u);
        EXPECT_EQ(p.descriptionResourceId(), 11106u);
    }

    EXPECT_EQ(setPropertyTextSource(&testTexts), nullptr);
    const TextedProperty p;
    std::unique_ptr<Property> copy(p.clone());
    // The source is removed before any text is read. The names below must therefore come from the
    // objects themselves: p took them in when it was built, and the clone received them from p.
    EXPECT_EQ(setPropertyTextSource(nullptr), &testTexts);

    EXPECT_EQ(ImgoTest::text(p.getName()), "Gamma");
    EXPECT_EQ(ImgoTest::text(p.getDescription()), "Gamma of the image");
    EXPECT_EQ(ImgoTest::text(copy->getName()), "Gamma");
    EXPECT_EQ(ImgoTest::text(copy->getDescription()), "Gamma of the image");
    EXPECT_EQ(copy->nameResourceId(), 11105u);
}

TEST_F(PropertyModelTest, SetGrowsByTenAndStoresClones)
{
    TestSet set;
    EXPECT_EQ(set.capacity(), 0);
    EXPECT_EQ(set.numProperties(), 0);
    EXPECT_TRUE(set.endOfList());
    EXPECT_EQ(set.openProperty(), nullptr);

    CountedProperty p(Property::Custom, 0);
    for (int i = 0; i < 11; ++i) {
        p.setValue(i);
        set.appendProperty(&p);
        // The first append raises the capacity from 0 to 10, the next nine fit, and the eleventh
        // raises it to 20.
        EXPECT_EQ(set.capacity(), i < 10 ? 10 : 20) << "after append " << i + 1;
    }
    set.appendProperty(nullptr);
    EXPECT_EQ(set.numProperties(), 11);
    EXPECT_EQ(CountedProperty::live, 12);  // the caller's object plus 11 clones

    // Changing the caller's object after the appends must not reach the set; the members still
    // read 0 to 10.
    p.setValue(500);
    int expected = 0;
    for (set.start(); !set.endOfList(); set.step()) {
        Property* held = set.openProperty();
        ASSERT_NE(held, &p);
        EXPECT_EQ(valueOf(held), expected++);
        set.closeProperty();
    }
    EXPECT_EQ(expected, 11);
    set.step();  // stepping at the end stays at the end
    EXPECT_TRUE(set.endOfList());
    EXPECT_EQ(set.openProperty(), nullptr);
}

TEST_F(PropertyModelTest, SetPropertyReplacesOrAppendsButNeverGrows)
{
    TestSet set(3);
    EXPECT_EQ(set.capacity(), 3);
    EXPECT_EQ(set.numProperties(), 0);
    const CountedProperty a(Property::Custom, 1), b(Property::Density, 2), c(Property::Color, 3);

    set.setProperty(1, &a);  // beyond the count: ignored
    EXPECT_EQ(set.numProperties(), 0);
    set.setProperty(0, &a);  // at the count: appends
    set.setProperty(1, &b);
    set.setProperty(2, &c);
    EXPECT_EQ(set.numProperties(), 3);

    set.setProperty(3, &a);  // full: nothing happens
    set.setProperty(-1, &a);
    set.setProperty(0, nullptr);
    EXPECT_EQ(set.numProperties(), 3);
    EXPECT_EQ(set.capacity(), 3);
    // Three locals plus three clones. The ignored calls above made no copy that stayed alive.
    EXPECT_EQ(CountedProperty::live, 6);

    set.setProperty(1, &c);  // replaces: the old clone is deleted
    EXPECT_EQ(CountedProperty::live, 6);
    // The clone of b was the only member with the Density identifier, so replacing it leaves
    // nothing to find.
    EXPECT_EQ(set.openProperty(Property::Density), nullptr);
    set.start();
    set.step();
    EXPECT_EQ(valueOf(set.openProperty()), 3);

    // The argument is the very object being replaced, so it has to be cloned before the old member
    // is deleted; the other order would copy from freed memory.
    set.setProperty(1, set.openProperty());  // replacing a member with itself keeps a valid copy
    EXPECT_EQ(valueOf(set.openProperty()), 3);

    // A negative capacity counts as 0, and the first append then grows the set by the usual ten.
    TestSet negative(-5);
    EXPECT_EQ(negative.capacity(), 0);
    negative.appendProperty(&a);
    EXPECT_EQ(negative.capacity(), 10);
}

TEST_F(PropertyModelTest, OpenPropertyByIdentifierFindsTheFirstMatch)
{
    TestSet set;
    const CountedProperty density1(Property::Density, 1), density2(Property::Density, 2);
    const CountedProperty custom(Property::Custom, 3), color(Property::Color, 4);
    set.appendProperty(&density1);
    set.appendProperty(&custom);
    set.appendProperty(&density2);
    set.appendProperty(&color);

    // Puts the cursor on the second member, custom with value 3, so the last check can tell
    // whether the lookups in between moved it.
    set.start();
    set.step();
    EXPECT_EQ(valueOf(set.openProperty(Property::Density)), 1);
    EXPECT_EQ(valueOf(set.openProperty(Property::Custom)), 3);
    EXPECT_EQ(valueOf(set.openProperty(Property::Color)), 4);
    EXPECT_EQ(set.openProperty(Property::LatLon), nullptr);
    EXPECT_EQ(valueOf(set.openProperty()), 3) << "lookup by identifier moved the cursor";
}

TEST_F(PropertyModelTest, CopiedSetIsDeepAndOutlivesItsSource)
{
    auto source = std::make_unique<TestSet>(12);
    const CountedProperty a(Property::Custom, 7), b(Property::Density, 8);
    source->appendProperty(&a);
    source->appendProperty(&b);
    // Moves the source to its second member, so that a copy which took over the cursor would read
    // 8 instead of 7.
    source->step();

    TestSet copy(*source);
    EXPECT_EQ(copy.numProperties(), 2);
    EXPECT_EQ(copy.capacity(), 12);
    EXPECT_FALSE(copy.endOfList());
    EXPECT_EQ(valueOf(copy.openProperty()), 7) << "a copy starts at the first property";

    static_cast<FormatCodecIntProperty*>(copy.openProperty())->setValue(70);
    source->start();
    EXPECT_EQ(valueOf(source->openProperty()), 7) << "changing the copy changed the source";
    EXPECT_NE(copy.openProperty(), source->openProperty());

    source.reset();
    EXPECT_EQ(valueOf(copy.openProperty(Property::Density)), 8);
    // Two locals and the two clones held by the copy; the source's clones went with it.
    EXPECT_EQ(CountedProperty::live, 4);
}

// The member is appended eleven times from one object, so each slot must hold a clone of its own.
// An index of -1 or 11 answers null, and 10 is the last valid one.
TEST_F(PropertyModelTest, MemberSetsOwnCloneAndGrowLikePropertySets)
{
    TestInclusive set;
    const CountedProperty member(Property::Custom, 0);
    for (int i = 0; i < 11; ++i)
        set.appendProperty(&member);
    EXPECT_EQ(set.getNumProperties(), 11);
    EXPECT_EQ(set.capacity(), 20);
    EXPECT_EQ(set.getProperty(11), nullptr);
    EXPECT_EQ(set.getProperty(-1), nullptr);
    ASSERT_NE(set.getProperty(10), nullptr);

    std::unique_ptr<Property> copy(set.clone());
    auto* copied = static_cast<TestInclusive*>(copy.get());
    static_cast<FormatCodecIntProperty*>(copied->getProperty(3))->setValue(33);
    EXPECT_EQ(valueOf(set.getProperty(3)), 0);
    EXPECT_EQ(copied->getDataType(), Property::InclusiveSet);
    // One local, eleven clones in the set and eleven more in its copy.
    EXPECT_EQ(CountedProperty::live, 23);

    TestInclusive small(1);
    small.setProperty(0, &member);
    small.setProperty(1, &member);  // full: ignored
    EXPECT_EQ(small.getNumProperties(), 1);
}

TEST_F(PropertyModelTest, ExclusiveSetKeepsItsIndicesThroughClones)
{
    TestExclusive set;
    const CountedProperty a(Property::Custom, 10), b(Property::Custom, 20);
    set.appendProperty(&a);
    set.appendProperty(&b);
    EXPECT_EQ(set.getDataType(), Property::ExclusiveSet);
    EXPECT_EQ(set.getDefaultPropertyIndex(), 1);
    // Index 1, set in the constructor, now selects the second member, b with value 20.
    EXPECT_EQ(valueOf(set.getProperty(set.getSelectedIndex())), 20);

    // Moves the selection away from the default, so the clone shows that it carries the two
    // indices separately: 0 selected, 1 as default.
    set.setSelectedIndex(0);
    std::unique_ptr<TestExclusive> copy(set.clone());
    EXPECT_EQ(copy->getSelectedIndex(), 0);
    EXPECT_EQ(copy->getDefaultPropertyIndex(), 1);
    EXPECT_EQ(valueOf(copy->getProperty(0)), 10);

    copy->setSelectedIndex(5);  // stored unchecked; the member lookup answers null
    EXPECT_EQ(copy->getSelectedIndex(), 5);
    EXPECT_EQ(copy->getProperty(copy->getSelectedIndex()), nullptr);
    // The clone's change to 5 must not reach the original, which keeps the 0 set before cloning.
    EXPECT_EQ(set.getSelectedIndex(), 0);
}
