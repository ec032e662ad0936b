// The property set of NITF frames on files written by the tests: the header fields in
// order, dates, background and look-up colours, the pad pixel, the ICHIPB, STDIDC,
// USE00A and RPC00B extensions (whole, short and flagged), text segments and the
// correlations with their set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/nitf/nitf_correlation.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_property_set.h"
#include "nitf_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::File;
using NitfTest::Image;
using Imgo::FormatCodecPropertyInterface;

// Takes the low bytes of v, highest first: (0x1234, 2) gives 12 34. Higher bytes are dropped, and
// bytes must be at most 4, the width of v.
std::string bigEndian(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// Tests build a file in memory, open writes and parses it, and propertiesOf returns copies of its
// properties. find then picks one by its NITF id, and textOf and intOf read its value.
class NitfPropertiesTest : public ::testing::Test {
protected:
    // The counter gives each file its own name, so a test can open several without overwriting one
    // that an earlier data set was read from.
    std::unique_ptr<NITFDataSet> open(const File& f)
    {
        const std::string bytes = f.bytes();
        const std::string path = session_.directory().file("p" + std::to_string(count_++) + ".ntf");
        // The temporary stream is closed when the statement ends, before the data set reads the
        // file.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return std::make_unique<NITFDataSet>(ImgoTest::pathSpecifier(path));
    }

    // Wraps a single image in a file with default header fields, for tests that only vary the
    // image.
    std::unique_ptr<NITFDataSet> open(const Image& image, bool v200 = false)
    {
        File f;
        f.v200 = v200;
        f.images.push_back(image);
        return open(f);
    }

    // Every property of frame 0, cloned, in the set's order.
    static std::vector<std::unique_ptr<FormatCodecPropertyInterface>> propertiesOf(const NITFDataSet& set,
                                                                                   int frame = 0)
    {
        // Clones are kept because the iterator's property is closed again at each step. They also
        // outlive the data set, so propertiesOf(*open(f)) may be called on a temporary.
        std::vector<std::unique_ptr<FormatCodecPropertyInterface>> out;
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> it(buildPropertySet(set, frame));
        // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a result. The
        // empty list then fails the caller's own checks.
        EXPECT_NE(it, nullptr);
        if (it == nullptr)
            return out;
        // Each openProperty is paired with closeProperty before the iterator steps on.
        for (it->start(); !it->endOfList(); it->step()) {
            out.emplace_back(it->openProperty()->clone());
            it->closeProperty();
        }
        return out;
    }

    // The NITF ids in order; the correlation set is -16.
    static std::vector<int> idsOf(const std::vector<std::unique_ptr<FormatCodecPropertyInterface>>& properties)
    {
        std::vector<int> ids;
        for (const auto& p : properties) {
            // A property without a NITF id is listed by its negated general identifier, so it
            // cannot be mistaken for a NITF id.
            if (const auto* n = dynamic_cast<const NITFProperty*>(p.get()))
                ids.push_back(n->getNITFPropertyId());
            else
                ids.push_back(-int(p->getIdentifier()));
        }
        return ids;
    }

    // nth counts from 0 among the properties with this id, in list order. The pointer belongs to
    // the list and is valid only as long as the list is. Null means either that there is no such
    // property or that it is not a T, so a type mismatch also shows up as missing.
    template <class T>
    static const T* find(const std::vector<std::unique_ptr<FormatCodecPropertyInterface>>& properties, int id,
                         int nth = 0)
    {
        for (const auto& p : properties)
            if (const auto* n = dynamic_cast<const NITFProperty*>(p.get()); n != nullptr && n->getNITFPropertyId() == id)
                if (nth-- == 0)
                    return dynamic_cast<const T*>(p.get());
        return nullptr;
    }

    static std::string textOf(const FormatCodecPropertyInterface* p)
    {
        const auto* s = dynamic_cast<const Imgo::FormatCodecStringProperty*>(p);
        Imgo::StringBuffer value;
        if (s == nullptr || !s->getValue(value))
            return "<none>";
        // The text ends at the first zero byte, whatever the length of the buffer.
        return std::string(reinterpret_cast<const char*>(value.data()),
                           std::strlen(reinterpret_cast<const char*>(value.data())));
    }

    // -999 stands for a missing property or one that is not an integer; no test expects it as a
    // value.
    static int intOf(const FormatCodecPropertyInterface* p)
    {
        const auto* i = dynamic_cast<const Imgo::FormatCodecIntProperty*>(p);
        return i == nullptr ? -999 : i->getValue();
    }

    ImgoTest::ScopedSession session_;
    NitfTest::ResourceTexts texts_;
    // Number of the next file that open writes.
    int count_ = 0;
};

// Fixes the whole order of ids for a plain 2.10 file, then samples values of each kind. Adding or
// moving a property in the codec means changing the expected list.
TEST_F(NitfPropertiesTest, HeaderFieldsInTheCodecsOrder)
{
    Image image;
    image.icat = "MAP";
    image.imag = "2.0 ";
    // Overwrites 10 bytes at offset 2 of the image subheader, behind its two-letter segment mark.
    // The padding keeps the header's length unchanged, and the property must come back without it.
    image.damage = [](std::string& h) { NitfTest::put(h, 2, NitfTest::padded("IDENT", 10)); };
    const auto set = open(image);
    ASSERT_EQ(set->numFrames(), 1);
    const auto properties = propertiesOf(*set);
    // The order is not numeric: 20 and 42 come last. Ids 5, 19 and 22 do not occur for this file.
    const std::vector<int> expected = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21,
                                       23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 20, 42};
    EXPECT_EQ(idsOf(properties), expected);
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 1)), "NITF02.10");
    EXPECT_EQ(intOf(find<FormatCodecPropertyInterface>(properties, 2)), 3);
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 3)), "STATION");
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 7)), "ORIGINATOR");
    EXPECT_EQ(intOf(find<FormatCodecPropertyInterface>(properties, 9)), 1);
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 13)), "IDENT");
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 16)), "MONO");
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 21)), "NC");
    EXPECT_EQ(intOf(find<FormatCodecPropertyInterface>(properties, 25)), 6);
    EXPECT_EQ(intOf(find<FormatCodecPropertyInterface>(properties, 26)), 4);
    EXPECT_EQ(intOf(find<FormatCodecPropertyInterface>(properties, 28)), 8);
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 20)), "B");
    // The property holds all the categories, and the file's code only selects one: MAP is number
    // 14, counted from 0, of 30.
    const auto* category = find<NITFExclusivePropertySet>(properties, 17);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->getNumProperties(), 30);
    EXPECT_EQ(category->getSelectedIndex(), 14);
    EXPECT_EQ(ImgoTest::text(category->getProperty(14)->getName()), "MAP - maps");
    // The field's trailing blank must not stop it from being read as a number.
    const auto* imag = find<Imgo::FormatCodecDoubleProperty>(properties, 32);
    ASSERT_NE(imag, nullptr);
    double magnification = 0;
    imag->getValue(magnification);
    EXPECT_DOUBLE_EQ(magnification, 2.0);
    const auto* attached = find<Imgo::FormatCodecAssociation>(properties, 30);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->getType(), Imgo::FormatCodecAssociation::Attached);
    EXPECT_EQ(attached->associatedTo(), 0);
    const auto* format = find<Imgo::FormatCodecSampleFormatProperty>(properties, 42);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->getValue(), Imgo::FormatCodecSampleFormatProperty::UnsignedInteger);
    EXPECT_EQ(format->getIdentifier(), FormatCodecPropertyInterface::SampleFormat);

    // Levels and flags: file fields at file level, required; the names are the codec's texts.
    const auto* version = find<FormatCodecPropertyInterface>(properties, 1);
    // File header fields carry the file level, while the image's own identifier, id 13, carries
    // the image level.
    EXPECT_EQ(version->getLevel(), FormatCodecPropertyInterface::FileLevel);
    EXPECT_TRUE(version->isRequired());
    EXPECT_EQ(ImgoTest::text(version->getName()), "NITF file version");
    EXPECT_EQ(find<FormatCodecPropertyInterface>(properties, 13)->getLevel(), FormatCodecPropertyInterface::ImageLevel);

    // A frame past the last has no set.
    EXPECT_EQ(buildPropertySet(*set, 1), nullptr);
}

// The same default image is written under both versions, so only the version decides whether id 6
// exists.
TEST_F(NitfPropertiesTest, BackgroundColourOnlyIn210)
{
    File v200;
    v200.v200 = true;
    v200.images.push_back(Image{});
    const auto old = open(v200);
    // The list is a temporary that ends with this statement, so the result may be compared with
    // null but not used later.
    EXPECT_EQ(find<FormatCodecPropertyInterface>(propertiesOf(*old), 6), nullptr);

    File v210;
    v210.images.push_back(Image{});
    // Three bytes of the file header, one each for red, green and blue. Only the last is set, so a
    // reversed order would show.
    v210.damage = [](std::string& bytes) {
        bytes[297] = char(0);
        bytes[298] = char(0);
        bytes[299] = char(255);
    };
    // The data set is gone after this line; the clones do not need it.
    const auto properties = propertiesOf(*open(v210));
    const auto* colour = find<Imgo::FormatCodecColorProperty>(properties, 6);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getType(), Imgo::FormatCodecColorProperty::Background);
    const Imgo::ImagePixel pixel = colour->getColor();
    EXPECT_EQ(pixel.value[0], 0);
    EXPECT_EQ(pixel.value[1], 0);
    EXPECT_EQ(pixel.value[2], 255);
    // The file stores three bytes, so the fourth value is supplied by the codec.
    EXPECT_EQ(pixel.value[3], 255);
}

// The numbers come from the first seven pairs of characters, whichever date layout the header
// version uses. Nothing is turned into a calendar date.
TEST_F(NitfPropertiesTest, DatesGiveSevenTwoDigitNumbers)
{
    struct Case {
        std::string text;
        int numbers[7];
    };
    // In the first text the pairs are 10 23 59 59 ZJ AN 98, and pairs that are not digits give 0.
    // A four-digit year splits into 20 and 26. Characters after the 14th are ignored, and a second
    // of 60 is kept. Fewer than 14 characters give seven zeros.
    const Case cases[] = {
        {"10235959ZJAN98", {10, 23, 59, 59, 0, 0, 98}},
        {"20260101120000", {20, 26, 1, 1, 12, 0, 0}},
        {"19991231235960extra", {19, 99, 12, 31, 23, 59, 60}},
        {"2026010112000", {0, 0, 0, 0, 0, 0, 0}},  // 13 characters
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const NITFDateTimeProperty date(NITFProperty::FileDateTime, k.text, true, FormatCodecPropertyInterface::FileLevel);
        // The checks run on the clone, so they also show that cloning keeps the text, the numbers
        // and the id.
        const std::unique_ptr<NITFDateTimeProperty> copy(date.clone());
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(copy->number(i), k.numbers[i]) << i;
        // The text stays as stored, even where no numbers could be taken from it.
        EXPECT_EQ(ImgoTest::text(copy->text()), k.text);
        EXPECT_EQ(copy->getNITFPropertyId(), NITFProperty::FileDateTime);
        EXPECT_EQ(copy->getIdentifier(), FormatCodecPropertyInterface::Custom);
    }

    // The 2.00 header's FDT reaches the property unchanged.
    File v200;
    v200.v200 = true;
    v200.images.push_back(Image{});
    // 14 characters over the date field at offset 25, so the header keeps its length.
    v200.damage = [](std::string& bytes) { NitfTest::put(bytes, 25, "10235959ZJAN98"); };
    const auto properties = propertiesOf(*open(v200));
    const auto* fdt = find<NITFDateTimeProperty>(properties, 4);
    ASSERT_NE(fdt, nullptr);
    EXPECT_EQ(fdt->number(0), 10);
    EXPECT_EQ(fdt->number(3), 59);
    EXPECT_EQ(fdt->number(6), 98);
    EXPECT_EQ(textOf(find<FormatCodecPropertyInterface>(properties, 14)), "");  // IID2: 2.10 only
}

// Covers the three outcomes of this extension: read in full, reported with only its flag set, and
// left out for its length.
TEST_F(NitfPropertiesTest, ChipOfAFlaggedExtensionIsStillReported)
{
    // The fields before the grid take 2 + 10 + 2 + 2 = 16 characters.
    std::string chip = "00" + NitfTest::padded("1.5", 10) + "01" + "07";
    // Sixteen different values, from 1.5 for k = 0 to 151.5 for k = 15. A field read from the
    // wrong place would therefore give a wrong number.
    for (int k = 0; k < 16; ++k)
        chip += NitfTest::padded(std::to_string(k * 10 + 1) + ".5", 12);
    chip += NitfTest::digits(4096, 8) + NitfTest::digits(2048, 8);
    // 16 characters, 16 values of 12 each and two counts of 8: 16 + 192 + 16 = 224.
    ASSERT_EQ(chip.size(), 224u);

    Image image;
    image.udid = NitfTest::tre("ICHIPB", chip);
    auto properties = propertiesOf(*open(image));
    const auto* whole = find<NITFICHIPBProperty>(properties, 36);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->values.xfrmFlag, 0);
    EXPECT_DOUBLE_EQ(whole->values.scaleFactor, 1.5);
    EXPECT_EQ(whole->values.anamrphCorr, 1);
    EXPECT_EQ(whole->values.scanblkNum, 7);
    // The first and last grid values stand for the sixteen; both being right shows that the fields
    // between them have the right widths.
    EXPECT_DOUBLE_EQ(whole->values.opRow11, 1.5);
    EXPECT_DOUBLE_EQ(whole->values.fiCol22, 151.5);
    EXPECT_EQ(whole->values.fiRow, 4096);
    EXPECT_EQ(whole->values.fiCol, 2048);

    Image flagged;
    // Only the flag differs from the chip above; the other fields keep their values.
    flagged.udid = NitfTest::tre("ICHIPB", "01" + chip.substr(2));
    const auto set = open(flagged);
    // Capture starts after the file is opened, so just the output of building properties is
    // compared.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    properties = propertiesOf(*set);
    // Built a second time from the same data set only to see whether the message is repeated.
    const auto propertiesAgain = propertiesOf(*set);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Told once for the file, however often its properties are built.
    EXPECT_EQ(err, "Chip is already de-warpped?\n");
    const auto* dewarped = find<NITFICHIPBProperty>(properties, 36);
    ASSERT_NE(dewarped, nullptr);
    EXPECT_EQ(dewarped->values.xfrmFlag, 1);
    // The file says 4096 here. A flagged chip is reported without taking over its row count.
    EXPECT_EQ(dewarped->values.fiRow, 0);

    // One byte short of FI_COL: not read at all.
    Image shortChip;
    shortChip.udid = NitfTest::tre("ICHIPB", chip.substr(0, 223));
    EXPECT_EQ(find<NITFICHIPBProperty>(propertiesOf(*open(shortChip)), 36), nullptr);
}

// Reads both extensions at their proper lengths first, then checks that one character more or less
// drops them.
TEST_F(NitfPropertiesTest, FixedLengthExtensionsNeedTheirExactLength)
{
    // The pieces add up to 89 characters, including the 13 blanks at the end. Changing the width
    // of one piece shifts all the fields after it.
    std::string stdidc = NitfTest::padded("20260101120000", 14) + NitfTest::padded("MISSION", 14) + "AB" + "123" +
                         "CD" + "07" + "G01" + " " + "045" + "00123" + "EF" + "678" + "00456" + "US" + "1234" +
                         NitfTest::padded("LOCATION", 11) + std::string(13, ' ');
    ASSERT_EQ(stdidc.size(), 89u);
    // Starts all blank and fills in just the fields tested, each at its offset; the other fields
    // stay blank.
    std::string use00a(107, ' ');
    NitfTest::put(use00a, 0, "270");
    NitfTest::put(use00a, 3, "012.5");
    NitfTest::put(use00a, 9, "02047");
    NitfTest::put(use00a, 21, "-12.5");
    NitfTest::put(use00a, 69, "03");
    NitfTest::put(use00a, 97, "+45.0");
    NitfTest::put(use00a, 102, "180.5");

    Image image;
    // The two extensions go into different areas of the image header, and both must be found.
    image.udid = NitfTest::tre("STDIDC", stdidc);
    image.ixsh = NitfTest::tre("USE00A", use00a);
    const auto properties = propertiesOf(*open(image));
    const auto* id = find<NITFSTDIDCProperty>(properties, 35);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->values.mission, "MISSION");
    EXPECT_EQ(id->values.opNum, 123);
    EXPECT_EQ(id->values.startColumn, 45);
    EXPECT_EQ(id->values.endRow, 456);
    EXPECT_EQ(id->values.country, "US");
    EXPECT_EQ(id->values.wac, 1234);
    EXPECT_EQ(id->values.location, "LOCATION");
    const auto* use = find<NITFUSE00AProperty>(properties, 34);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->values.angleToNorth, 270);
    EXPECT_DOUBLE_EQ(use->values.meanGsd, 12.5);
    EXPECT_EQ(use->values.dynamicRange, 2047);
    EXPECT_DOUBLE_EQ(use->values.oblAng, -12.5);
    EXPECT_EQ(use->values.nRef, 3);
    EXPECT_DOUBLE_EQ(use->values.sunEl, 45.0);
    EXPECT_DOUBLE_EQ(use->values.sunAz, 180.5);
    // USE00A before STDIDC before the rest.
    const std::vector<int> ids = idsOf(properties);
    // USE00A comes first although STDIDC is in the other area, so the order is the codec's own.
    EXPECT_EQ(std::vector<int>(ids.end() - 2, ids.end()), (std::vector<int>{34, 35}));

    // One character short and one too long: 88 and 90 around 89 and, with 18 added, 106 and 108
    // around 107.
    for (const std::size_t length : {88u, 90u}) {
        Image wrong;
        wrong.udid = NitfTest::tre("STDIDC", NitfTest::padded(stdidc, length)) +
                     NitfTest::tre("USE00A", NitfTest::padded(use00a, length + 18));
        const auto none = propertiesOf(*open(wrong));
        EXPECT_EQ(find<FormatCodecPropertyInterface>(none, 35), nullptr) << length;
        EXPECT_EQ(find<FormatCodecPropertyInterface>(none, 34), nullptr) << length;
    }
}

// Text segments become properties with the same id 44, told apart only by their order, hence the
// nth argument of find.
TEST_F(NitfPropertiesTest, TextSegmentsInOrder)
{
    File f;
    f.images.push_back(Image{});
    // first keeps the helper's defaults, which the expected TXT01 text below comes from.
    NitfTest::Text first, second, unnamed;
    second.id = "TXT02";
    second.title = "SECOND";
    second.data = "LINE ONE\r\nLINE TWO";
    // A segment without an id gives no property. It stands between the other two, so skipping it
    // must not end the search.
    unnamed.id = "";
    f.texts = {first, unnamed, second};
    const auto properties = propertiesOf(*open(f));
    const auto* a = find<NITFStringProperty>(properties, 44, 0);
    const auto* b = find<NITFStringProperty>(properties, 44, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(find<NITFStringProperty>(properties, 44, 2), nullptr);
    // Id, title and text are joined by CR LF, and line breaks inside the text, as in the second
    // segment, are kept.
    EXPECT_EQ(textOf(a), "TXT01\r\nA TITLE\r\nHELLO WORLD");
    EXPECT_EQ(textOf(b), "TXT02\r\nSECOND\r\nLINE ONE\r\nLINE TWO");
    EXPECT_EQ(a->getStringType(), 1);
    EXPECT_EQ(a->getLevel(), FormatCodecPropertyInterface::FileLevel);
    EXPECT_FALSE(a->isRequired());
}

// The pad pixel is stored in the image data's mask header; its length and the pixel type together
// decide which C++ type the property has.
TEST_F(NitfPropertiesTest, PadPixelByLengthAndPixelType)
{
    using VD = Imgo::FormatCodecVoidDataProperty;
    struct Case {
        const char* pvtype;
        int nbpp;
        std::string pad;  // big-endian, as stored
        VD::DataType type;
        double value;
    };
    // The float's bits are copied into an integer so that bigEndian can write them: -2.5 is stored
    // as C0 20 00 00.
    float f = -2.5f;
    std::uint32_t floatBits = 0;
    std::memcpy(&floatBits, &f, 4);
    // The same 16-bit length is tested with plain and signed pixels: FFFE must give -2. 70000
    // would not fit into 16 bits, so it shows that all four bytes are read. None means that no pad
    // property is expected, as for 1-bit pixels.
    const Case cases[] = {
        {"INT", 16, bigEndian(0x1234, 2), VD::Short, 0x1234},
        {"SI", 16, bigEndian(0xFFFE, 2), VD::Short, -2},
        {"INT", 32, bigEndian(70000, 4), VD::Int, 70000},
        {"R", 32, bigEndian(floatBits, 4), VD::Float, -2.5},
        {"B", 1, bigEndian(1, 1), VD::None, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pvtype) + " " + std::to_string(k.nbpp));
        Image image;
        image.pvtype = k.pvtype;
        image.nbpp = k.nbpp;
        image.abpp = NitfTest::digits(k.nbpp, 2);
        image.ic = "NM";
        const int padBits = int(k.pad.size()) * 8;
        // A mask header of 4 + 2 + 2 + 2 = 10 bytes, then the pad pixel, then the pixels. The
        // first number is the distance to the pixels, 12 for a 2-byte pad, and the last is the
        // pad's length in bits. The default image has 6 x 4 pixels: 48 bytes at 16 bits, 3 bytes
        // at 1 bit.
        image.data = bigEndian(10 + std::uint32_t(k.pad.size()), 4) + bigEndian(0, 2) + bigEndian(0, 2) +
                     bigEndian(std::uint32_t(padBits), 2) + k.pad + std::string(std::size_t((6 * 4 * k.nbpp + 7) / 8), '\0');
        const auto set = open(image);
        ASSERT_EQ(set->numFrames(), 1);
        const auto properties = propertiesOf(*set);
        const auto* pad = find<VD>(properties, 39);
        if (k.type == VD::None) {
            EXPECT_EQ(pad, nullptr);
            continue;
        }
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->getIdentifier(), FormatCodecPropertyInterface::VoidData);
        // Must hold before the value is read, because the type selects which getValue is called.
        ASSERT_EQ(pad->dataType(), k.type);
        // Stays 0 if getValue fails. None of the cases that get here expects 0, so a failure
        // cannot pass.
        double got = 0;
        short s = 0;
        int i = 0;
        float fl = 0;
        if (k.type == VD::Short && pad->getValue(s))
            got = s;
        else if (k.type == VD::Int && pad->getValue(i))
            got = i;
        else if (k.type == VD::Float && pad->getValue(fl))
            got = fl;
        EXPECT_EQ(got, k.value);
    }
}

// A 1-bit band with a look-up table gives two colours: entry 0 as the background and entry 1 as
// the other one.
TEST_F(NitfPropertiesTest, LookupColoursOfABitonalBand)
{
    Image image;
    image.irep = "RGB/LUT";
    image.nbpp = 1;
    image.abpp = "01";
    // Three tables of two entries, stored one after the other: 10 F0 for red, 20 E0 for green, 30
    // D0 for blue. Colour 0 is therefore 10 20 30 and colour 1 is F0 E0 D0; reading the bytes as
    // triples would give 10 F0 20.
    image.bands = {NitfTest::Band{"LU", 3, 2, std::string("\x10\xF0\x20\xE0\x30\xD0", 6)}};
    image.data = std::string(4, '\0');
    const auto set = open(image);
    ASSERT_EQ(set->numFrames(), 1);
    const auto properties = propertiesOf(*set);
    const Imgo::FormatCodecColorProperty* zero = nullptr;
    const Imgo::FormatCodecColorProperty* one = nullptr;
    // A later match replaces an earlier one. The file's background colour has the same type as
    // entry 0, so look-up colour 0 has to come after it; the name check at the end tells the two
    // apart.
    for (const auto& p : properties)
        if (const auto* c = dynamic_cast<const NITFColorProperty*>(p.get()))
            (c->getType() == Imgo::FormatCodecColorProperty::Background ? zero : one) = c;
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(zero->getColor().value[0], 0x10);
    EXPECT_EQ(zero->getColor().value[1], 0x20);
    EXPECT_EQ(zero->getColor().value[2], 0x30);
    EXPECT_EQ(one->getColor().value[0], 0xF0);
    EXPECT_EQ(one->getColor().value[2], 0xD0);
    EXPECT_EQ(one->getColor().value[3], 255);
    EXPECT_EQ(ImgoTest::text(zero->getName()), "Look-up colour 0");
}

// Id 40 is the correlation from the image's corners and 41 the one from the RPC model. The cases
// show which of them is offered, and when the set of both follows.
TEST_F(NitfPropertiesTest, CorrelationsAloneOrAsASet)
{
    // Linear numerators over denominators that are constantly 1, so the model has no zero to
    // divide by.
    NitfTest::Rpc rpc;
    rpc.longOff = 10;
    rpc.latOff = 20;
    rpc.sampNum[0] = 1, rpc.sampNum[1] = 100;
    rpc.lineNum[0] = 1, rpc.lineNum[2] = -100;
    rpc.sampDen[0] = rpc.lineDen[0] = 1;
    // Each corner has 15 digits: zone 18, a 6-digit easting and a 7-digit northing. Together they
    // form a square of 100000 m a side.
    const std::string utm = "184000004300000" "185000004300000" "185000004200000" "184000004200000";
    // 45 zeros fill the first three corners; only the fourth has degrees, minutes, seconds and
    // hemisphere letters.
    const std::string dms = std::string(45, '0') + "354510N0790000W";

    struct Case {
        const char* what;
        char icords;
        std::string igeolo;
        bool withRpc;
        std::vector<int> tail;  // the last ids of the set
    };
    // With UTM corners the RPC correlation is offered and the set closes the list. With geographic
    // corners the model itself, id 33, is still there, but 40 is the only correlation at the end.
    const Case cases[] = {
        {"corners only", 'G', dms, false, {42, 40}},
        {"rpc only", ' ', "", true, {33, 41}},
        {"both", 'N', utm, true, {33, 41, -16}},
        {"rpc beside geographic corners", 'G', dms, true, {33, 40}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Image image;
        if (k.withRpc)
            image.udid = NitfTest::tre("RPC00B", rpc.data());
        // A blank leaves the image without corners, as in the case with the model alone.
        if (k.icords != ' ')
            NitfTest::setCorners(image, k.icords, k.igeolo);
        const auto properties = propertiesOf(*open(image));
        const std::vector<int> ids = idsOf(properties);
        ASSERT_GE(ids.size(), k.tail.size());
        // Only the end of the list is compared; the header fields before it are covered by the
        // order test.
        EXPECT_EQ(std::vector<int>(ids.end() - std::ptrdiff_t(k.tail.size()), ids.end()), k.tail);
        if (k.tail.back() == -16) {
            const auto* both = dynamic_cast<const NITFCorrelationSet*>(properties.back().get());
            ASSERT_NE(both, nullptr);
            ASSERT_EQ(both->getNumProperties(), 2);
            // Inside the set the corner correlation comes first and the RPC one second.
            EXPECT_EQ(dynamic_cast<const NITFCorrelation*>(both->getCorrelation(0))->getNITFPropertyId(), 40);
            EXPECT_EQ(dynamic_cast<const NITFCorrelation*>(both->getCorrelation(1))->getNITFPropertyId(), 41);
            EXPECT_EQ(ImgoTest::text(both->getName()), "NITF correlations");
        }
        if (k.withRpc) {
            const auto* model = find<NITFRPC00BProperty>(properties, 33);
            ASSERT_NE(model, nullptr);
            EXPECT_DOUBLE_EQ(model->values.sampNum[1], 100.0);
        }
    }
}

// Feeds in values that lead to a division by zero or are no numbers, then checks the properties
// built from them for finite results.
TEST_F(NitfPropertiesTest, NoInfinityOrNanReachesAProperty)
{
    // A zero magnification and a model with zero scales and non-numbers.
    NitfTest::Rpc rpc;
    // The sample scale is a divisor when the model is turned into a correlation, so none may be
    // offered.
    rpc.sampScale = 0;
    Image image;
    image.imag = "0.0 ";
    image.udid = NitfTest::tre("RPC00B", rpc.data());
    // Past the 6-letter tag and its 5-digit length, 11 characters, and one flag character lies the
    // first error field. The text is 7 characters wide, so it fills that field and moves nothing
    // behind it.
    image.damage = [](std::string& h) { NitfTest::put(h, h.find("RPC00B") + 11 + 1, "    nan"); };
    // The corners leave one valid correlation in the list, so the loop below has something to
    // check.
    NitfTest::setCorners(image, 'G', std::string(45, '0') + "354510N0790000W");
    const auto properties = propertiesOf(*open(image));
    const auto ids = idsOf(properties);
    EXPECT_EQ(ids.back(), 40);  // no RPC correlation
    const auto* model = find<NITFRPC00BProperty>(properties, 33);
    ASSERT_NE(model, nullptr);
    // A field that holds no finite number is read as 0, and the rest of the model is still
    // reported.
    EXPECT_EQ(model->values.errBias, 0.0);
    // Goes by the general base types rather than by ids, so a correlation or floating-point
    // property added later is checked too.
    for (const auto& p : properties) {
        if (const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(p.get())) {
            Imgo::Point3d point;
            Imgo::Vector2d scale;
            c->getInsertionPoint(point);
            c->getScale(scale);
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
            EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y));
        }
        if (const auto* d = dynamic_cast<const Imgo::FormatCodecDoubleProperty*>(p.get())) {
            double v = 0;
            d->getValue(v);
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

}  // namespace
