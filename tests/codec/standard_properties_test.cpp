// The shared structured properties: their identities, the data-organisation defaults,
// transparency models and key colours, void data, lat/lon conversions and point forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "codec/standard_properties.h"
#include "support/imgo_test_support.h"

using namespace Imgo;
using Property = FormatCodecPropertyInterface;

namespace {

// Codec-style subclasses: the shared classes keep their constructors for codecs.
template <class Base>
class Made : public Base {
public:
    // Forwards to whichever base constructor fits. Being a template it also matches copies, but
    // clone passes a const object, for which the implicit copy constructor is an equally good
    // match and wins as the non-template.
    template <class... Args>
    explicit Made(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }
    // The covariant return type keeps the concrete class, and the caller owns the new object.
    Made* clone() const override { return new Made(*this); }
};

// Different defaults for x and y make swapped values visible.
class TestDensity : public FormatCodecDensity {
public:
    TestDensity() : FormatCodecDensity(72.0, 96.0, PerInch) {}
    TestDensity* clone() const override { return new TestDensity(*this); }
    // An arbitrary value that serves as a marker: reading 3 through a base pointer after clone
    // proves that the copy is still a TestDensity.
    int valueForm() const override { return 3; }
};

// The using declarations make the two default setters callable from the tests, which otherwise
// only a deriving codec class would use.
class TestOrganization : public FormatCodecDataOrganization {
public:
    explicit TestOrganization(Organization o) : FormatCodecDataOrganization(o) {}
    TestOrganization* clone() const override { return new TestOrganization(*this); }
    using FormatCodecDataOrganization::setDefaultRowsPerStrip;
    using FormatCodecDataOrganization::setDefaultTileDimensions;
};

class TestThumbnail : public FormatCodecThumbnailInfo {
public:
    // Asks to be required on purpose; the tests then expect isRequired to answer false all the
    // same.
    TestThumbnail() { setRequired(true); }
    TestThumbnail* clone() const override { return new TestThumbnail(*this); }
};

using Transparency = Made<FormatCodecTransparency>;
using LatLon = Made<FormatCodecLatLonProperty>;
using Point = Made<FormatCodecPointProperty>;
using VoidData = Made<FormatCodecVoidDataProperty>;

}  // namespace

TEST(StandardPropertiesTest, EachClassCarriesItsIdentity)
{
    const AsciiStringBuffer name("band");
    // Holds the property through its base class, so the checks go through the virtual interface as
    // a property set would.
    struct Case {
        std::unique_ptr<Property> property;
        Property::PropertyIdentifier id;
        Property::PropertyDataType type;
        Property::PropertyUsage usage;
        Property::PropertyLevel level;
    };
    // A plain array, because unique_ptr cannot be copied and a vector filled from a braced list
    // would copy its elements.
    Case cases[] = {
        {std::make_unique<TestDensity>(), Property::Density, Property::Structured, Property::UsageNotSet,
         Property::ImageLevel},
        {std::make_unique<TestOrganization>(0), Property::DataOrganization, Property::Structured,
         Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<Made<FormatCodecAssociation>>(FormatCodecAssociation::Page, 0), Property::Association,
         Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<Transparency>(FormatCodecTransparency::AlphaChannel), Property::Transparency,
         Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<FormatCodecColorProperty>(FormatCodecColorProperty::Background), Property::Color,
         Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<Made<FormatCodecMultispectralReferenceName>>(name), Property::MultispectralReferenceName,
         Property::String, Property::UsageNotSet, Property::FileLevel},
        {std::make_unique<Made<FormatCodecMultispectralBandName>>(2, FileSpecifier(), name),
         Property::MultispectralBandName, Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<Made<FormatCodecMultispectralBucket>>(1, 3, name), Property::MultispectralBucket,
         Property::Structured, Property::UsageNotSet, Property::GroupLevel},
        {std::make_unique<LatLon>(), Property::LatLon, Property::Structured, Property::UsageNotSet,
         Property::ImageLevel},
        {std::make_unique<Point>(), Property::Point, Property::Structured, Property::UsageNotSet,
         Property::ImageLevel},
        {std::make_unique<Made<FormatCodecSampleFormatProperty>>(FormatCodecSampleFormatProperty::FloatingPoint),
         Property::SampleFormat, Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<VoidData>(), Property::VoidData, Property::Unspecified, Property::ReadWrite,
         Property::ImageLevel},
        {std::make_unique<Made<FormatCodecChannelOrderProperty>>(FormatCodecChannelOrderProperty::Bgr),
         Property::ChannelOrder, Property::Structured, Property::UsageNotSet, Property::ImageLevel},
        {std::make_unique<TestThumbnail>(), Property::Custom, Property::Structured, Property::ReadWrite,
         Property::ImageLevel},
    };
    for (const Case& c : cases) {
        // Every answer must survive the clone a property set makes.
        std::unique_ptr<Property> copy(c.property->clone());
        // Runs the same checks on the original and on its clone, so an identity that is lost in
        // copying fails just like a wrong one.
        for (const Property* p : {static_cast<const Property*>(c.property.get()), static_cast<const Property*>(copy.get())}) {
            EXPECT_EQ(p->getIdentifier(), c.id);
            EXPECT_EQ(p->getDataType(), c.type) << c.id;
            EXPECT_EQ(p->getUsage(), c.usage) << c.id;
            EXPECT_EQ(p->getLevel(), c.level) << c.id;
            // Holds for TestThumbnail too, although its constructor calls setRequired(true).
            EXPECT_FALSE(p->isRequired()) << c.id;
        }
    }
}

TEST(StandardPropertiesTest, DensityStartsAtItsDefaults)
{
    TestDensity d;
    double x = 0, y = 0;
    // Starts at a value other than the expected one, so a getter that writes nothing is noticed.
    FormatCodecDensity::Units u = FormatCodecDensity::NoUnits;
    d.getValues(x, y);
    d.getUnits(u);
    EXPECT_EQ(x, 72.0);
    EXPECT_EQ(y, 96.0);
    EXPECT_EQ(u, FormatCodecDensity::PerInch);

    EXPECT_TRUE(d.setValues(300.5, 150.0));
    EXPECT_TRUE(d.setUnits(FormatCodecDensity::PerCentimeter));
    // Cloned after the changes: the copy has to carry the current 300.5 by 150 per centimetre and,
    // separately, the untouched defaults of 72 by 96 per inch.
    std::unique_ptr<FormatCodecDensity> copy(d.clone());
    copy->getValues(x, y);
    copy->getUnits(u);
    EXPECT_EQ(x, 300.5);
    EXPECT_EQ(y, 150.0);
    EXPECT_EQ(u, FormatCodecDensity::PerCentimeter);
    // Setting a value must not move the default, so the constructor's figures are still expected
    // here.
    copy->getDefaultValue(x, y);
    copy->getDefaultUnits(u);
    EXPECT_EQ(x, 72.0);
    EXPECT_EQ(y, 96.0);
    EXPECT_EQ(u, FormatCodecDensity::PerInch);
    EXPECT_EQ(copy->valueForm(), 3);
}

TEST(StandardPropertiesTest, DataOrganizationFallsBackToDefaultsForUnsetSizes)
{
    TestOrganization o(2);
    int w = 0, h = 0, rows = 0;
    // The getters answer true even when nothing has been set; -1 in the result is what marks an
    // unknown size.
    EXPECT_TRUE(o.getTileDimensions(w, h));
    EXPECT_TRUE(o.getRowsPerStrip(rows));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(rows, -1);

    o.setDefaultRowsPerStrip(16);
    o.setDefaultRowsPerStrip(0);  // ignored
    o.getRowsPerStrip(rows);
    EXPECT_EQ(rows, 16);
    // A refused value leaves the state as it was, so the default of 16 keeps answering.
    EXPECT_FALSE(o.setRowsPerStrip(0));
    o.getRowsPerStrip(rows);
    EXPECT_EQ(rows, 16);
    // An explicit value takes precedence over the default from here on: 8 instead of 16.
    EXPECT_TRUE(o.setRowsPerStrip(8));
    o.getRowsPerStrip(rows);
    EXPECT_EQ(rows, 8);

    // The pair counts as a whole: one zero makes both numbers ignored, including the valid 256.
    o.setDefaultTileDimensions(256, 0);  // ignored
    o.setDefaultTileDimensions(256, 128);
    o.getTileDimensions(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
    // Either dimension being zero or negative refuses the pair, so the 64 is not stored on its own
    // in either call.
    EXPECT_FALSE(o.setTileDimensions(0, 64));
    EXPECT_FALSE(o.setTileDimensions(64, -3));
    EXPECT_TRUE(o.setTileDimensions(64, 32));

    EXPECT_EQ(o.getOrganization(), 2);
    o.setOrganization(1);
    // By now the object has explicit values that differ from its defaults. The copy must report
    // the explicit 64 by 32 and 8 rows, not 256 by 128 and 16.
    std::unique_ptr<FormatCodecDataOrganization> copy(o.clone());
    copy->getTileDimensions(w, h);
    copy->getRowsPerStrip(rows);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(copy->getOrganization(), 1);
}

TEST(StandardPropertiesTest, AssociationColorChannelOrderAndSampleFormatStoreTheirValues)
{
    // The second argument is the index of the associated frame; the setters below replace both
    // constructor values before the clone is taken.
    Made<FormatCodecAssociation> a(FormatCodecAssociation::ReducedResolution, 0);
    a.setType(FormatCodecAssociation::Attached);
    a.setAssociatedFrameIndex(4);
    std::unique_ptr<FormatCodecAssociation> ac(a.clone());
    EXPECT_EQ(ac->getType(), FormatCodecAssociation::Attached);
    EXPECT_EQ(ac->associatedTo(), 4);

    FormatCodecColorProperty c(FormatCodecColorProperty::Background);
    EXPECT_EQ(c.getType(), FormatCodecColorProperty::Background);
    // Until a colour is set, the property holds a default pixel of type PixelGeneric1.
    EXPECT_EQ(c.getColor(), ImagePixel(DataModelAttributes::PixelGeneric1));
    ImagePixel red(DataModelAttributes::PixelRgba8Order1);
    red.value[0] = 255;
    red.value[3] = 255;
    // One call replaces colour and type together, so the Background given to the constructor is
    // gone afterwards.
    EXPECT_TRUE(c.setColor(red, FormatCodecColorProperty::Foreground));
    std::unique_ptr<FormatCodecColorProperty> cc(c.clone());
    EXPECT_EQ(cc->getColor(), red);
    EXPECT_EQ(cc->getType(), FormatCodecColorProperty::Foreground);

    using Order = FormatCodecChannelOrderProperty;
    // The first argument is the default and the second the current value, so getValue answers Bgr
    // and getDefaultValue Rgb.
    Made<Order> order(Order::Rgb, Order::Bgr);
    // Each variable starts with the opposite of what its getter should deliver, so a getter that
    // only returns true fails.
    Order::ChannelOrder v = Order::Rgb, def = Order::Bgr;
    EXPECT_TRUE(order.getValue(v));
    EXPECT_TRUE(order.getDefaultValue(def));
    EXPECT_EQ(v, Order::Bgr);
    EXPECT_EQ(def, Order::Rgb);
    order.setValue(Order::Rgb);
    EXPECT_EQ(order.getValue(), Order::Rgb);
    // With a single argument, that value is the default as well.
    Made<Order> single(Order::Bgr);
    single.getDefaultValue(def);
    EXPECT_EQ(def, Order::Bgr);

    using Format = FormatCodecSampleFormatProperty;
    // Same argument order as for the channel order: default first, then the current value.
    Made<Format> format(Format::UnsignedInteger, Format::SignedInteger);
    std::unique_ptr<Format> fc(format.clone());
    Format::SampleFormat f = Format::FloatingPoint;
    fc->getDefaultValue(f);
    EXPECT_EQ(f, Format::UnsignedInteger);
    EXPECT_EQ(fc->getValue(), Format::SignedInteger);
}

TEST(StandardPropertiesTest, KeyColorsWithoutColours)
{
    Transparency t(FormatCodecTransparency::KeyColors);
    unsigned char bytes[6] = {};
    // Aligned to 4 bytes because it is handed over as an array of four-byte RgbColor entries;
    // eight bytes hold two of them.
    alignas(4) unsigned char rgba[8] = {};
    EXPECT_EQ(t.numKeyColors(), 0);
    // With no colours stored the two getters differ: the packed byte form refuses, while the
    // RgbColor form succeeds with nothing to deliver.
    EXPECT_FALSE(t.getKeyColors(bytes));
    EXPECT_TRUE(t.getKeyColors(reinterpret_cast<RgbColor*>(rgba)));

    const unsigned char some[3] = {1, 2, 3};
    // A count of zero is accepted as an empty list, even with a pointer to data, and leaves the
    // property as it was at the start.
    EXPECT_TRUE(t.setKeyColors(0, some));
    EXPECT_FALSE(t.getKeyColors(bytes));
    EXPECT_TRUE(t.getKeyColors(reinterpret_cast<RgbColor*>(rgba)));
    // A negative count is accepted and stored as zero, so numKeyColors never reports -4.
    EXPECT_TRUE(t.setKeyColors(-4, some));
    EXPECT_EQ(t.numKeyColors(), 0);
}

TEST(StandardPropertiesTest, KeyColorsAreStoredInTheFormTheyWereGiven)
{
    Transparency t(FormatCodecTransparency::KeyColors);
    const unsigned char given[6] = {10, 20, 30, 40, 50, 60};
    // The byte form takes three bytes per colour, so the count of 2 covers all six bytes and the
    // reported size is 24 bits.
    ASSERT_TRUE(t.setKeyColors(2, given));
    EXPECT_EQ(t.numKeyColors(), 2);
    EXPECT_EQ(t.keyColorComponentBits(), 24);
    // The sevens reveal a getter that fills the buffer before it notices that the form does not
    // match.
    unsigned short shorts[2] = {7, 7};
    EXPECT_FALSE(t.getKeyColors(shorts));
    EXPECT_EQ(shorts[0], 7) << "a refused getter wrote into the buffer";

    unsigned char bytes[6] = {};
    ASSERT_TRUE(t.getKeyColors(bytes));
    EXPECT_EQ(std::memcmp(bytes, given, 6), 0);
    alignas(4) unsigned char rgba[8];
    // The filler makes the fourth byte of each entry meaningful: it must be written as 0, and an
    // untouched one would still read 0xEE.
    std::memset(rgba, 0xEE, sizeof rgba);
    ASSERT_TRUE(t.getKeyColors(reinterpret_cast<RgbColor*>(rgba)));
    const unsigned char expanded[8] = {10, 20, 30, 0, 40, 50, 60, 0};
    EXPECT_EQ(std::memcmp(rgba, expanded, 8), 0);

    // Each wide form answers only its own getter.
    const unsigned short s[3] = {1, 2, 0xFFFF};
    // In the wide forms one element is one colour, so three shorts are three colours. Storing them
    // replaces the byte form, which is why both byte getters refuse from here on.
    ASSERT_TRUE(t.setKeyColors(3, s));
    EXPECT_EQ(t.keyColorComponentBits(), 16);
    EXPECT_FALSE(t.getKeyColors(bytes));
    EXPECT_FALSE(t.getKeyColors(reinterpret_cast<RgbColor*>(rgba)));
    unsigned short sOut[3] = {};
    ASSERT_TRUE(t.getKeyColors(sOut));
    EXPECT_EQ(sOut[2], 0xFFFF);

    // Bytes that all differ would show a value that was reordered or cut to 16 bits.
    const unsigned int i[1] = {0xAABBCCDDu};
    ASSERT_TRUE(t.setKeyColors(1, i));
    unsigned int iOut[1] = {};
    EXPECT_TRUE(t.getKeyColors(iOut));
    EXPECT_EQ(iOut[0], 0xAABBCCDDu);
    EXPECT_EQ(t.keyColorComponentBits(), 32);

    const std::uint64_t l[2] = {1, 0x0102030405060708ull};
    ASSERT_TRUE(t.setKeyColors(2, l));
    std::uint64_t lOut[2] = {};
    // The 32-bit form was stored just before, so this also shows that its data does not linger
    // after the 64-bit form has replaced it.
    EXPECT_FALSE(t.getKeyColors(iOut));
    EXPECT_TRUE(t.getKeyColors(lOut));
    EXPECT_EQ(lOut[1], 0x0102030405060708ull);
    EXPECT_EQ(t.keyColorComponentBits(), 64);

    // Missing colours or a count whose size cannot be represented are refused.
    EXPECT_FALSE(t.setKeyColors(5, static_cast<const unsigned char*>(nullptr)));
    // 2147483647 colours of 8 bytes need about 17 * 10^9 bytes, more than a 32-bit size can
    // express. The refusal has to come before l is read, since it holds only two elements.
    EXPECT_FALSE(t.setKeyColors(std::numeric_limits<int>::max(), l));
    // The refused calls must leave the last stored list in place, the two 64-bit colours.
    EXPECT_EQ(t.numKeyColors(), 2);
    EXPECT_FALSE(t.getKeyColors(static_cast<std::uint64_t*>(nullptr)));
}

TEST(StandardPropertiesTest, AlphaTablesActOnlyInTheirModel)
{
    unsigned char table[256], other[256], out[256];
    // The falling table gives each index its own value, so a shifted or partial copy is noticed;
    // the constant one is easy to tell apart from it.
    for (int k = 0; k < 256; ++k) {
        table[k] = static_cast<unsigned char>(255 - k);
        other[k] = 9;
    }

    Transparency gray(FormatCodecTransparency::GrayAlphas);
    EXPECT_FALSE(gray.getGrayAlphas(out)) << "no table has been stored yet";
    ASSERT_TRUE(gray.setGrayAlphas(table));
    // The model is fixed by the constructor. A table for another model is refused and must not
    // overwrite the stored one, which the comparison two lines down confirms.
    EXPECT_FALSE(gray.setPaletteAlphas(other));
    EXPECT_FALSE(gray.getPaletteAlphas(out));
    ASSERT_TRUE(gray.getGrayAlphas(out));
    EXPECT_EQ(std::memcmp(out, table, 256), 0);
    EXPECT_FALSE(gray.setKeyColors(1, other));
    EXPECT_FALSE(gray.getKeyColors(reinterpret_cast<RgbColor*>(out)));
    // The count also serves the alpha tables: in this model it reports the 256 entries of the
    // table, even after setKeyColors was refused.
    EXPECT_EQ(gray.numKeyColors(), 256);

    Transparency palette(FormatCodecTransparency::PaletteAlphas);
    ASSERT_TRUE(palette.setPaletteAlphas(other));
    EXPECT_FALSE(palette.setGrayAlphas(table));
    ASSERT_TRUE(palette.getPaletteAlphas(out));
    EXPECT_EQ(out[200], 9);

    // This model keeps no table, so both setters refuse and the getter has nothing to answer.
    Transparency alpha(FormatCodecTransparency::AlphaChannel);
    EXPECT_FALSE(alpha.setPaletteAlphas(table));
    EXPECT_FALSE(alpha.setGrayAlphas(table));
    EXPECT_FALSE(alpha.getGrayAlphas(out));
    EXPECT_EQ(alpha.getTransparencyModel(), FormatCodecTransparency::AlphaChannel);
}

TEST(StandardPropertiesTest, TransparencyCloneOwnsItsOwnData)
{
    auto original = std::make_unique<Transparency>(FormatCodecTransparency::KeyColors);
    const unsigned char given[3] = {1, 2, 3};
    original->setKeyColors(1, given);
    std::unique_ptr<FormatCodecTransparency> copy(original->clone());

    const unsigned char changed[6] = {4, 5, 6, 7, 8, 9};
    // The longer list forces new storage in the copy. If the two shared a buffer or a count, the
    // original would now report 2 colours starting with 4.
    copy->setKeyColors(2, changed);
    unsigned char out[6] = {};
    ASSERT_TRUE(original->getKeyColors(out));
    EXPECT_EQ(original->numKeyColors(), 1);
    EXPECT_EQ(out[0], 1);

    std::unique_ptr<FormatCodecTransparency> second(original->clone());
    // Destroying the original first means that a clone which only borrowed its buffer would now
    // read freed memory.
    original.reset();
    ASSERT_TRUE(second->getKeyColors(out));
    EXPECT_EQ(out[2], 3);
}

TEST(StandardPropertiesTest, VoidDataAnswersOnlyInItsOwnType)
{
    VoidData v;
    short s = 0;
    int i = 0;
    float f = 0;
    double d = 0;
    EXPECT_EQ(v.dataType(), FormatCodecVoidDataProperty::None);
    // The cast selects the short overload; a plain 1 would test the int one. With the type None
    // every overload refuses.
    EXPECT_FALSE(v.setValue(short(1)));
    EXPECT_FALSE(v.getValue(s));

    v.setDataType(FormatCodecVoidDataProperty::Short);
    // There is no conversion between types: 3 would fit a short, but neither the double nor the
    // int overload accepts it.
    EXPECT_FALSE(v.setValue(3.0));
    EXPECT_FALSE(v.setValue(3));
    EXPECT_TRUE(v.setValue(short(-32768)));
    EXPECT_FALSE(v.getValue(i));
    EXPECT_TRUE(v.getValue(s));
    EXPECT_EQ(s, -32768);

    // The values survive their casts exactly, -3.5 as a float included, so they can be compared
    // with EXPECT_EQ. -1.0e300 lies outside the range of float and would not survive a detour
    // through it.
    struct Case {
        FormatCodecVoidDataProperty::DataType type;
        double value;
    } cases[] = {
        {FormatCodecVoidDataProperty::Int, -9999},
        {FormatCodecVoidDataProperty::Float, -3.5},
        {FormatCodecVoidDataProperty::Double, -1.0e300},
    };
    for (const Case& c : cases) {
        VoidData p;
        p.setDataType(c.type);
        // The cast picks the setter that matches the declared type, as each overload serves one
        // type only.
        const bool set = c.type == FormatCodecVoidDataProperty::Int     ? p.setValue(int(c.value))
                         : c.type == FormatCodecVoidDataProperty::Float ? p.setValue(float(c.value))
                                                                        : p.setValue(c.value);
        ASSERT_TRUE(set) << c.type;
        std::unique_ptr<FormatCodecVoidDataProperty> copy(p.clone());
        // Calls every getter once and counts the answers. The sum must be 1, and the variable of
        // the matching type then holds the value compared below.
        const int answered = int(copy->getValue(s)) + int(copy->getValue(i)) + int(copy->getValue(f)) +
                             int(copy->getValue(d));
        EXPECT_EQ(answered, 1) << "type " << c.type << " answered more than its own getter";
        const double got = c.type == FormatCodecVoidDataProperty::Int     ? double(i)
                           : c.type == FormatCodecVoidDataProperty::Float ? double(f)
                                                                          : d;
        EXPECT_EQ(got, c.value);
    }
}

TEST(StandardPropertiesTest, LatLonConvertsBetweenItsThreeForms)
{
    LatLon p;
    // Odd starting values show whether a getter that returns false has written anything.
    double lat = 123, lon = 456;
    EXPECT_FALSE(p.getArcSeconds(lat, lon));
    EXPECT_FALSE(p.getDecimalDegrees(lat, lon));
    EXPECT_EQ(lat, 123) << "a getter without a value wrote";

    // The limits are exclusive on both sides, so exactly 360 and -360 are refused, in either
    // coordinate.
    EXPECT_FALSE(p.setDecimalDegrees(360, 0));
    EXPECT_FALSE(p.setDecimalDegrees(0, -360));
    // NaN compares false with both limits, so a test for values beyond the range would let it
    // through; it has to be refused as not lying inside.
    EXPECT_FALSE(p.setDecimalDegrees(std::nan(""), 0));
    // After nothing but refused setters the property is still without a value.
    EXPECT_FALSE(p.getArcSeconds(lat, lon));
    ASSERT_TRUE(p.setDecimalDegrees(-359.99, 0));
    p.getArcSeconds(lat, lon);
    // -359.99 degrees times 3600 is -1295964 seconds; the tolerance covers the rounding of 359.99.
    EXPECT_NEAR(lat, -1295964.0, 1e-6);
    EXPECT_EQ(lon, 0.0);

    // 1296000 seconds are 360 * 3600, the same exclusive limit as for degrees.
    EXPECT_FALSE(p.setArcSeconds(1296000, 0));
    EXPECT_FALSE(p.setArcSeconds(0, -1296000));
    ASSERT_TRUE(p.setArcSeconds(1295999.5, -5400));
    p.getDecimalDegrees(lat, lon);
    EXPECT_NEAR(lat, 1295999.5 / 3600, 1e-12);
    // -5400 / 3600 is exactly -1.5 in binary, so no tolerance is needed here.
    EXPECT_EQ(lon, -1.5);

    // The sign of the degrees covers the minutes and seconds too: -10 degrees 30 minutes is
    // -(36000 + 1800) = -37800 seconds, not -34200.
    ASSERT_TRUE(p.setDegreesMinutesSeconds(-10, 30, 0, 45, 15, 30.5));
    p.getArcSeconds(lat, lon);
    EXPECT_EQ(lat, -37800.0);
    EXPECT_EQ(lon, 45 * 3600 + 15 * 60 + 30.5);
    int d1 = 0, d2 = 0;
    unsigned m1 = 0, m2 = 0;
    double s1 = -1, s2 = -1;
    ASSERT_TRUE(p.getDegreesMinutesSeconds(d1, m1, s1, d2, m2, s2));
    // The way back puts the sign on the degrees again and delivers the minutes as a positive
    // number.
    EXPECT_EQ(d1, -10);
    EXPECT_EQ(m1, 30u);
    EXPECT_EQ(s1, 0.0);
    EXPECT_EQ(d2, 45);
    EXPECT_EQ(m2, 15u);
    EXPECT_NEAR(s2, 30.5, 1e-9);

    std::unique_ptr<FormatCodecLatLonProperty> copy(p.clone());
    ASSERT_TRUE(copy->getDegreesMinutesSeconds(d1, m1, s1, d2, m2, s2));
    EXPECT_EQ(d1, -10);
}

TEST(StandardPropertiesTest, LatLonRefusesDegreesMinutesSecondsOutOfRange)
{
    // Minutes stop at 59 and seconds stay below 60. Negative seconds are refused since the sign
    // belongs to the degrees alone.
    struct Case {
        int degrees;
        unsigned minutes;
        double seconds;
        bool accepted;
    } cases[] = {
        {359, 59, 59.999, true}, {-359, 0, 0, true}, {360, 0, 0, false}, {-360, 0, 0, false},
        {0, 60, 0, false},       {0, 0, 60.0, false}, {0, 0, -0.5, false}, {0, 0, std::nan(""), false},
    };
    for (const Case& c : cases) {
        // Each triple is tried once as latitude and once as longitude, with zeros in the other
        // place, so a check missing for one of them shows.
        LatLon lat, lon;
        EXPECT_EQ(lat.setDegreesMinutesSeconds(c.degrees, c.minutes, c.seconds, 0, 0, 0), c.accepted)
            << c.degrees << " " << c.minutes << " " << c.seconds;
        EXPECT_EQ(lon.setDegreesMinutesSeconds(0, 0, 0, c.degrees, c.minutes, c.seconds), c.accepted)
            << c.degrees << " " << c.minutes << " " << c.seconds;
        double a = 0, b = 0;
        // Whether a value can be read afterwards must match the acceptance: a refused triple
        // leaves the new property empty.
        EXPECT_EQ(lat.getArcSeconds(a, b), c.accepted);
    }
}

TEST(StandardPropertiesTest, PointAnswersOnlyInTheFormItWasSet)
{
    // Integer literals select the integer constructor, which fixes both the dimension and the
    // number type of the point.
    Point ints(3, -4);
    EXPECT_EQ(ints.getGeometry(), FormatCodecPointProperty::TwoD);
    EXPECT_EQ(ints.getPointType(), FormatCodecPointProperty::IntegerPoint);
    int x = 0, y = 0, z = 0;
    double dx = 0, dy = 0, dz = 0;
    ASSERT_TRUE(ints.getPoint(x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
    EXPECT_FALSE(ints.getPoint(x, y, z));
    EXPECT_FALSE(ints.getPoint(dx, dy));
    EXPECT_FALSE(ints.getPoint(dx, dy, dz));
    // Once a point has a value, setters of another form refuse instead of converting; only the
    // same form, two integers, is accepted.
    EXPECT_FALSE(ints.setPoint(1.5, 2.5));
    EXPECT_FALSE(ints.setPoint(1, 2, 3));
    EXPECT_TRUE(ints.setPoint(7, 8));
    std::unique_ptr<FormatCodecPointProperty> copy(ints.clone());
    ASSERT_TRUE(copy->getPoint(x, y));
    EXPECT_EQ(x, 7);

    // An empty point reports TwoD and DoublePoint, but is not yet bound to them: the first
    // setPoint decides the form, here three doubles, and the two-dimensional setter is refused
    // from then on.
    Point empty;
    EXPECT_EQ(empty.getGeometry(), FormatCodecPointProperty::TwoD);
    EXPECT_EQ(empty.getPointType(), FormatCodecPointProperty::DoublePoint);
    EXPECT_FALSE(empty.getPoint(dx, dy)) << "a point without a value answered";
    ASSERT_TRUE(empty.setPoint(1.25, 2.5, -3.75));
    EXPECT_EQ(empty.getGeometry(), FormatCodecPointProperty::ThreeD);
    EXPECT_FALSE(empty.setPoint(1.0, 2.0));
    ASSERT_TRUE(empty.getPoint(dx, dy, dz));
    EXPECT_EQ(dz, -3.75);

    // Same numbers as ints3 below, but written as doubles: the literal type alone decides which
    // getter answers.
    Point doubles3(1.0, 2.0, 3.0);
    EXPECT_FALSE(doubles3.getPoint(x, y, z));
    EXPECT_TRUE(doubles3.getPoint(dx, dy, dz));
    Point ints3(1, 2, 3);
    EXPECT_TRUE(ints3.getPoint(x, y, z));
    EXPECT_EQ(z, 3);
}

TEST(StandardPropertiesTest, MultispectralDescriptorsAndThumbnailInfo)
{
    const AsciiStringBuffer name("red");
    Made<FormatCodecMultispectralReferenceName> reference(name);
    StringBuffer text;
    reference.getValue(text);
    EXPECT_EQ(ImgoTest::text(text), "red");
    // Zero although the name has three characters, so this figure is not the length of the stored
    // text.
    EXPECT_EQ(reference.maximumStringBytes(), 0);

    const FileSpecifier file(AsciiStringBuffer("b1.tif"), FileSpecifier::FilePath);
    Made<FormatCodecMultispectralBandName> band(3, file, name);
    // The checks go through the clone, so index, file and name all have to be copied along with
    // the object.
    std::unique_ptr<FormatCodecMultispectralBandName> bandCopy(band.clone());
    FileSpecifier gotFile;
    bandCopy->getFile(gotFile);
    bandCopy->getBandName(text);
    EXPECT_EQ(bandCopy->getBandIndex(), 3);
    EXPECT_TRUE(gotFile == file);
    EXPECT_EQ(ImgoTest::text(text), "red");

    // The arguments are the bucket number, the number of buckets and the name. The setters then
    // replace all three, and none of the constructor's values may reappear in the clone.
    Made<FormatCodecMultispectralBucket> bucket(0, 2, name);
    bucket.setBucketNum(1);
    bucket.setNumBuckets(4);
    bucket.setBucketName(AsciiStringBuffer("visible"));
    std::unique_ptr<FormatCodecMultispectralBucket> bucketCopy(bucket.clone());
    bucketCopy->getBucketName(text);
    EXPECT_EQ(bucketCopy->getBucketNum(), 1);
    EXPECT_EQ(bucketCopy->getNumBuckets(), 4);
    EXPECT_EQ(ImgoTest::text(text), "visible");

    const TestThumbnail thumb;
    EXPECT_FALSE(thumb.isRequired()) << "thumbnail information is never required";
    EXPECT_FALSE(thumb.dataModelMustMatch());
}
