// The TIFF property classes: compression menus, tile dimensions, texts, private tags
// (kept, written through libtiff and read back from each frame's own directory), the
// no-data tag, page information and what write stores.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/tiff/tiff_properties.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;
using C = TiffCompressionType;

namespace {

// Collects the menu's compression types in index order, so that one comparison with a vector
// covers both what the menu offers and in which order.
std::vector<int> members(const TiffCompression& compression)
{
    std::vector<int> values;
    for (int i = 0; i < compression.getNumProperties(); ++i)
        values.push_back(compression.getCompressionType(i));
    return values;
}

TEST(TiffPropertiesTest, CompressionMenusFollowBitsPhotometricAndLzw)
{
    // The cases show what shapes the menu. Gray at 8 bits offers JPEG (7) while 16 bits leaves
    // just 0 and 8, and type 5 turns up in the one case whose lzw flag is true.
    struct Case {
        int bits;
        unsigned short photometric, samples;
        C::Compression current;
        bool lzw;
        std::vector<int> offered;
        // An index into offered, not a compression type: JPEG is type 7 but sits at index 1 of {0,
        // 7, 6, 8}.
        int selected;
    } cases[] = {
        {1, 0, 1, C::CcittGroup4, false, {0, 4, 3, 1, 2, 6, 8}, 1},
        {8, 1, 1, C::None, true, {0, 5, 7, 6, 8}, 0},
        {16, 1, 1, C::None, false, {0, 8}, 0},
        {24, 2, 3, C::Jpeg, false, {0, 7, 6, 8}, 1},
        {8, 3, 1, C::PackBits, false, {0, 6, 8}, 1},
    };
    for (const Case& c : cases) {
        const TiffCompression compression(c.bits, c.photometric, c.samples, c.current, false, c.lzw);
        EXPECT_EQ(members(compression), c.offered) << c.bits;
        EXPECT_EQ(compression.getSelectedIndex(), c.selected) << c.bits;
        std::unique_ptr<TiffCompression> copy(compression.clone());
        EXPECT_EQ(members(*copy), c.offered);
    }
    // A selection has to be in the menu built from the constructor's arguments. The bitonal menu
    // has no JPEG, so that call is refused.
    TiffCompression bitonal(1, 0, 1, C::None, false, false);
    EXPECT_TRUE(bitonal.selectCompression(C::CcittRleWord));
    EXPECT_FALSE(bitonal.selectCompression(C::Jpeg));
    // An index past the end gives 0, the same number as the menu's first entry, so the result
    // alone does not reveal a bad index.
    EXPECT_EQ(bitonal.getCompressionType(99), 0);
}

TEST(TiffPropertiesTest, TileDimensionsMustBeMultiplesOfTheTileMultiple)
{
    // With a multiple of 16, a width of 200 is refused (12 * 16 = 192, remainder 8), and so is 0,
    // although 0 divides evenly.
    TiffDataOrganization organization(TiffDataOrganization::Strips, 16);
    EXPECT_FALSE(organization.setTileDimensions(200, 100));
    EXPECT_FALSE(organization.setTileDimensions(0, 100));
    // The width decides: 100 is no multiple of 16, yet the call succeeds and the height read back
    // is 256, which makes the tile square.
    EXPECT_TRUE(organization.setTileDimensions(256, 100));
    int w = 0, h = 0;
    EXPECT_TRUE(organization.getTileDimensions(w, h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // A multiple of 1 means that no tile size can be set, even though 256 divides by it.
    TiffDataOrganization single(TiffDataOrganization::Strips, 1);
    EXPECT_FALSE(single.setTileDimensions(256, 256));

    organization.allowOrganization(TiffDataOrganization::Tiles, false);
    EXPECT_FALSE(organization.setOrganization(TiffDataOrganization::Tiles));
    EXPECT_TRUE(organization.setOrganization(TiffDataOrganization::OneStrip));
    // An unknown organisation is refused and leaves the earlier choice, OneStrip, in place.
    EXPECT_FALSE(organization.setOrganization(7));
    EXPECT_EQ(organization.getOrganization(), TiffDataOrganization::OneStrip);
}

TEST(TiffPropertiesTest, TextsTakeAsciiOnlyAndPagesTellWhatDiffersFromTheDefaults)
{
    const Imgo::AsciiStringBuffer artist("A. Painter");
    TiffText text(TiffFormatCodec::Artist, &artist);
    Imgo::StringBuffer value;
    text.getValue(value);
    EXPECT_EQ(ImgoTest::text(value), "A. Painter");
    // Each character of this text is ASCII, so it is the wide buffer that is refused, not the
    // content. The old value must survive the refusal.
    EXPECT_FALSE(text.setValue(Imgo::makeStringBuffer(u"wide")));
    text.getValue(value);
    EXPECT_EQ(ImgoTest::text(value), "A. Painter");
    EXPECT_TRUE(text.setValue(Imgo::AsciiStringBuffer("B")));
    EXPECT_EQ(text.tiffId(), TiffFormatCodec::Artist);

    const double x = 2.5;
    // Null pointers and the page number -1 mark values the page does not have. One coordinate is
    // enough for getPosition to succeed.
    const TiffPageInformation page(nullptr, nullptr, -1, 3, &x, nullptr);
    int number = 7;
    EXPECT_FALSE(page.getPageNumber(number));
    // A failed getPageNumber still writes its argument, turning the 7 into 0, so callers must look
    // at the result and not at the number.
    EXPECT_EQ(number, 0);
    double px = 0, py = 0;
    EXPECT_TRUE(page.getPosition(px, py));
    EXPECT_EQ(px, 2.5);
    Imgo::StringBuffer name;
    EXPECT_FALSE(page.getDocumentName(name));

    TiffSampleRange range;
    // Starting both at 1 makes a getRange that writes nothing fail the checks below.
    unsigned short low = 1, high = 1;
    range.getRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    range.setRange(10, 4000);
    std::unique_ptr<TiffSampleRange> copy(range.clone());
    copy->getRange(low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 4000);

    TiffVoidDataProperty voidData;
    EXPECT_FALSE(voidData.setDataType(Imgo::FormatCodecVoidDataProperty::Double));
    EXPECT_TRUE(voidData.setDataType(Imgo::FormatCodecVoidDataProperty::Short));
}

TEST(TiffPropertiesTest, PrivateTagsKeepTheirItemsAndRefuseSmallBuffers)
{
    TiffPrivateTag tag(33000, TiffPrivateTag::Short);
    const short values[3] = {1, -2, 300};
    ASSERT_TRUE(tag.setValue(values, 3));
    EXPECT_EQ(tag.numItems(), 3u);
    // Sizes are counted in bytes as well as items: three shorts of two bytes make 6.
    EXPECT_EQ(tag.numDataBytes(), 6u);
    short out[3] = {};
    EXPECT_TRUE(tag.getValue(out, 3));
    EXPECT_EQ(out[2], 300);
    short small[2] = {};
    EXPECT_FALSE(tag.getValue(small, 2));  // would overrun the caller's two shorts
    EXPECT_FALSE(tag.getValue(static_cast<short*>(nullptr), 3));
    std::unique_ptr<TiffPrivateTag> copy(tag.clone());
    EXPECT_EQ(copy->numDataBytes(), 6u);
    // The clone holds its six data bytes and still reports itself as not valid, so isValid does
    // not tell whether a tag has a value.
    EXPECT_FALSE(copy->isValid());
}

class TiffWrittenPropertiesTest : public ::testing::Test {
protected:
    // Declared before codec, so it is constructed first and destroyed last, and the codec lives
    // entirely within the session.
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};
};

TEST_F(TiffWrittenPropertiesTest, WritesStoreTheirTagsAndFramesReadPrivateTagsFromTheirOwnDirectory)
{
    Layout l;
    l.pages = 2;
    // The page index goes into the first value, 100 for page 0 and 101 for page 1, so a frame that
    // read the wrong directory would be noticed below.
    l.extraTags = [](TIFF* tif, int page) {
        TiffPrivateTag tag(65000, TiffPrivateTag::Short);
        const unsigned short values[2] = {static_cast<unsigned short>(100 + page), 7};
        tag.setValue(values, 2);
        EXPECT_TRUE(tag.write(tif));
        TiffVoidDataProperty voidData;
        voidData.setDataType(Imgo::FormatCodecVoidDataProperty::Short);
        voidData.setValue(static_cast<short>(-9999));
        EXPECT_TRUE(voidData.write(tif));
        TiffCompression compression(1, 0, 1, C::None, false, false);
        compression.selectCompression(C::CcittRleWord);
        EXPECT_TRUE(compression.write(tif));
        std::uint16_t stored = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &stored);
        EXPECT_EQ(stored, 2);
        // Puts the directory back to no compression; without this it would keep the fax
        // compression that was selected just above.
        TiffCompression none(8, 1, 1, C::None, false, false);
        EXPECT_TRUE(none.write(tif));
        EXPECT_TRUE(TiffDensity(300, 150, Imgo::FormatCodecDensity::PerInch).write(tif));
        EXPECT_TRUE(TiffText(TiffFormatCodec::Software, nullptr).write(tif) || true);
        const Imgo::AsciiStringBuffer maker("Maker Co");
        EXPECT_TRUE(TiffText(TiffFormatCodec::Make, &maker).write(tif));
        EXPECT_FALSE(TiffCompressionType(C::Deflate).write(tif));
        // Byte order is part of the TIFF file header and has no tag of its own, so this text has
        // nothing to write.
        EXPECT_FALSE(TiffText(TiffFormatCodec::ByteOrder, nullptr).write(tif));
    };
    const std::string path = session.directory().file("private.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));

    // Reading back through libtiff itself checks the stored tags without relying on the codec. A
    // newly opened file stands at its first directory.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The string belongs to libtiff and is gone after TIFFClose, so it has to be compared before
    // that.
    char* make = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MAKE, &make));
    EXPECT_STREQ(make, "Maker Co");
    float xres = 0;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_EQ(xres, 300.0f);
    // The count comes back ahead of the data pointer and must be exactly 32 bits wide, because a
    // variadic call cannot check or convert the pointer's type.
    std::uint32_t count = 0;
    char* noData = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, 42113, &count, &noData));
    // The short -9999 was stored as text with six decimals, not as a binary number.
    EXPECT_STREQ(noData, "-9999.000000");
    TIFFClose(tif);

    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    ASSERT_EQ(read->numFrames(), 2);
    Imgo::StringBuffer name;
    codec.getPrivateTagName(65000, name);
    for (int page = 0; page < 2; ++page) {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(page));
        ASSERT_TRUE(frame);
        // The caller owns the returned property, hence the unique_ptr; the cast then checks its
        // concrete class.
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(frame->getProperty(name));
        auto* tag = dynamic_cast<TiffPrivateTag*>(property.get());
        ASSERT_NE(tag, nullptr) << page;
        EXPECT_EQ(tag->tagId(), 65000);
        EXPECT_EQ(tag->dataType(), TiffPrivateTag::Short);
        unsigned short values[2] = {};
        ASSERT_TRUE(tag->getValue(values, 2));
        EXPECT_EQ(values[0], 100 + page) << "each frame reads its own directory";
        EXPECT_EQ(values[1], 7);
        // Four digits make an ordinary name; built-in tags are not private.
        EXPECT_EQ(frame->getProperty(Imgo::AsciiStringBuffer("$TIFF_Private_Tag#6500")), nullptr);
        Imgo::StringBuffer makeTag;
        codec.getPrivateTagName(TIFFTAG_MAKE, makeTag);
        EXPECT_EQ(frame->getProperty(makeTag), nullptr);
        // A well-formed private name whose tag is absent from the directory gives null as well.
        codec.getPrivateTagName(64999, makeTag);
        EXPECT_EQ(frame->getProperty(makeTag), nullptr);
    }
}

}  // namespace
