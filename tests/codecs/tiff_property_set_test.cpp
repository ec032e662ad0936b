// The property set of a read TIFF frame: each directory tag a user sees as a typed
// property, built from files libtiff writes in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "codec/correlation.h"
#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_property_set.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Writes small TIFF files into the session's directory and reads them back through the codec,
// giving the tests the property set of frame 0.
class TiffPropertySetTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};

    // The frame-0 property set of a file written from l.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> propertiesOf(const std::string& name, const Layout& l)
    {
        const std::string path = session.directory().file(name + ".tif");
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so works
        // only in functions returning void. After a failed write the code goes on and tries to
        // open the file.
        EXPECT_TRUE(writeTiff(path, l, samples(l))) << name;
        return propertiesOfFile(path);
    }
    // Returns null when the file does not open, has no frames or its first frame does not open, so
    // tests assert on the set before using it. The image and the frame are destroyed on return,
    // while the caller goes on using the set, which therefore has to stand on its own.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> propertiesOfFile(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read || read->numFrames() < 1)
            return nullptr;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (!frame)
            return nullptr;
        return std::unique_ptr<Imgo::FormatCodecPropertySetIterator>(frame->newPropertySetIterator());
    }
};

// Returns the property of type T that follows skip earlier matches, or null when there are too
// few; properties of other types do not use up skip. The result points into the set, so it must
// not be used once the set is replaced or destroyed.
template <class T>
const T* find(const Imgo::FormatCodecPropertySetIterator& set, int skip = 0)
{
    // Walking moves the set's own cursor, which needs a non-const object. Each call starts over
    // from the beginning, so calls in sequence are independent, but a search inside another walk
    // of the same set would disturb it.
    auto& s = const_cast<Imgo::FormatCodecPropertySetIterator&>(set);
    for (s.start(); !s.endOfList(); s.step())
        if (const auto* p = dynamic_cast<const T*>(s.openProperty()))
            if (skip-- == 0)
                return p;
    return nullptr;
}

// Texts share one class and differ by tiffId, so this tries the first, second, third TiffText and
// so on until the id matches. The loop ends without a bound on i because find returns null once i
// reaches the number of texts.
const TiffText* findText(const Imgo::FormatCodecPropertySetIterator& set, int tiffId)
{
    for (int i = 0;; ++i) {
        const TiffText* text = find<TiffText>(set, i);
        if (text == nullptr || text->tiffId() == tiffId)
            return text;
    }
}

std::string ascii(const Imgo::StringBuffer& text)
{
    return Imgo::toUtf8(text);
}

// The property must not be null: it is dereferenced at once, so callers assert on the result of
// findText first.
std::string ascii(const TiffText* property)
{
    Imgo::StringBuffer text;
    property->getValue(text);
    return ascii(text);
}

TEST_F(TiffPropertySetTest, DensityNeedsBothResolutions)
{
    Layout rgb;
    rgb.spp = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.extraTags = [](TIFF* tif, int) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    };
    auto set = propertiesOf("density", rgb);
    ASSERT_TRUE(set);
    const auto* density = find<TiffDensity>(*set);
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(density->getValues(x, y));
    EXPECT_EQ(x, 300.0);
    EXPECT_EQ(y, 300.0);
    Imgo::FormatCodecDensity::Units units{};
    ASSERT_TRUE(density->getUnits(units));
    EXPECT_EQ(units, Imgo::FormatCodecDensity::PerInch);

    // libtiff writes both resolutions together: rename YResolution in the first
    // directory of a little-endian classic file so that only XResolution is left.
    const std::string path = session.directory().file("density-x-only.tif");
    // The same layout is written again under another name, so the two files differ just in the
    // entry changed below.
    ASSERT_TRUE(writeTiff(path, rgb, samples(rgb)));
    Bytes bytes = readFile(path);
    ASSERT_GE(bytes.size(), 8u);
    // Bytes 4 to 7 of a classic header hold the offset of the first directory, lowest byte first:
    // 08 00 00 00 means 8. The top byte is widened to unsigned before the shift, since shifting a
    // value of 128 or more by 24 would not fit an int.
    const std::uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | std::uint32_t(bytes[7]) << 24;
    // A directory starts with a two-byte entry count, followed by entries of 12 bytes, so entry 3
    // begins at ifd + 2 + 36.
    const unsigned entries = bytes[ifd] | bytes[ifd + 1] << 8;
    bool renamed = false;
    for (unsigned i = 0; i < entries; ++i) {
        unsigned char* entry = &bytes[ifd + 2 + 12 * i];
        // The first two bytes of an entry are its tag. Type, count and value stay as they are, so
        // the renamed entry is still well formed.
        if ((entry[0] | entry[1] << 8) == TIFFTAG_YRESOLUTION) {
            entry[0] = 0xE9;  // 65001, a private tag
            entry[1] = 0xFD;
            renamed = true;
        }
    }
    // Without a renamed entry the file would still hold both resolutions and the last check would
    // fail for a misleading reason.
    ASSERT_TRUE(renamed);
    writeFile(path, bytes);
    // Assigning frees the earlier set and with it the property that density points to.
    set = propertiesOfFile(path);
    ASSERT_TRUE(set);
    EXPECT_EQ(find<TiffDensity>(*set), nullptr);
}

TEST_F(TiffPropertySetTest, TransparencyOnlyForUnassociatedAlpha)
{
    Layout rgba;
    rgba.spp = 4;
    rgba.photometric = PHOTOMETRIC_RGB;
    // The fourth sample is declared as separate alpha. Associated alpha, tried next, means that
    // the colours are already multiplied by it, and then the set holds no transparency property.
    rgba.extra = {EXTRASAMPLE_UNASSALPHA};
    auto set = propertiesOf("unassociated", rgba);
    ASSERT_TRUE(set);
    EXPECT_NE(find<TiffTransparency>(*set), nullptr);
    rgba.extra = {EXTRASAMPLE_ASSOCALPHA};
    set = propertiesOf("associated", rgba);
    ASSERT_TRUE(set);
    EXPECT_EQ(find<TiffTransparency>(*set), nullptr);
}

TEST_F(TiffPropertySetTest, BitonalPaletteGivesBackgroundAndForeground)
{
    // Background is a clear bit's colour and Foreground a set bit's, as the frame delivers
    // its bits: a map whose entry 0 is black is delivered inverted, its entries swapped.
    // Sixteen-bit map values give their high bytes.
    struct Case {
        const char* name;
        std::uint16_t red[2], green[2], blue[2];
        unsigned char background[3], foreground[3];
    } cases[] = {
        {"black, white", {0, 65535}, {0, 65535}, {0, 65535}, {255, 255, 255}, {0, 0, 0}},
        {"green, black", {0, 0}, {32768, 0}, {0, 0}, {0, 128, 0}, {0, 0, 0}},
        {"black, green", {0, 0}, {0, 32768}, {0, 0}, {0, 128, 0}, {0, 0, 0}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = session.directory().file("palette1-" + std::to_string(index++) + ".tif");
        Layout l;
        l.bps = 1;
        l.photometric = PHOTOMETRIC_PALETTE;
        l.extraTags = [&c](TIFF* tif, int) {
            // libtiff takes one array per channel and reads 2^bits values from each, two at this
            // depth. It copies them, so local arrays are enough.
            std::uint16_t r[2] = {c.red[0], c.red[1]}, g[2] = {c.green[0], c.green[1]}, b[2] = {c.blue[0], c.blue[1]};
            TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
        };
        ASSERT_TRUE(writeTiff(path, l, samples(l)));
        auto set = propertiesOfFile(path);
        ASSERT_TRUE(set);
        // The two colours share one class, so they are told apart by position first: the
        // background is expected ahead of the foreground, and getType confirms it.
        const auto* first = find<Imgo::FormatCodecColorProperty>(*set, 0);
        const auto* second = find<Imgo::FormatCodecColorProperty>(*set, 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->getType(), Imgo::FormatCodecColorProperty::Background);
        EXPECT_EQ(second->getType(), Imgo::FormatCodecColorProperty::Foreground);
        const Imgo::ImagePixel background = first->getColor(), foreground = second->getColor();
        EXPECT_EQ(int(background.pixelType), 9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(background.value[i], c.background[i]) << c.name << " " << i;
            EXPECT_EQ(foreground.value[i], c.foreground[i]) << c.name << " " << i;
        }
        // The fourth component is 255 for both colours, whatever the map holds.
        EXPECT_EQ(background.value[3], 255);
        EXPECT_EQ(foreground.value[3], 255);
    }
}

TEST_F(TiffPropertySetTest, CompressionOrganisationAndFillOrder)
{
    Layout fax;
    fax.bps = 1;
    fax.width = 64;
    fax.compression = COMPRESSION_CCITTFAX4;
    // The test counts on 100 rows covering the whole image, which is why the organisation below is
    // OneStrip and not Strips.
    fax.rowsPerStrip = 100;
    auto set = propertiesOf("fax", fax);
    ASSERT_TRUE(set);
    const auto* compression = find<TiffCompression>(*set);
    ASSERT_NE(compression, nullptr);
    // getSelectedIndex gives a place in the menu, so it has to pass through getCompressionType to
    // become the type, 4 for Group 4.
    EXPECT_EQ(compression->getCompressionType(compression->getSelectedIndex()), 4);
    EXPECT_NE(find<TiffFillOrder>(*set), nullptr);
    const auto* organisation = find<TiffDataOrganization>(*set);
    ASSERT_NE(organisation, nullptr);
    EXPECT_EQ(organisation->getOrganization(), TiffDataOrganization::OneStrip);

    Layout tiled;
    // At 300 by 260 the image needs two tiles of 256 in each direction, the outer ones partly
    // filled. The property still reports the full tile size, not the part used.
    tiled.width = 300;
    tiled.height = 260;
    tiled.tileWidth = 256;
    tiled.tileLength = 256;
    set = propertiesOf("tiled", tiled);
    ASSERT_TRUE(set);
    // The old pointer went with the previous set, so the property has to be looked up again after
    // each assignment.
    organisation = find<TiffDataOrganization>(*set);
    ASSERT_NE(organisation, nullptr);
    EXPECT_EQ(organisation->getOrganization(), TiffDataOrganization::Tiles);
    int w = 0, h = 0;
    ASSERT_TRUE(organisation->getTileDimensions(w, h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(find<TiffFillOrder>(*set), nullptr) << "gray frames have no fill order";

    Layout strips;
    // Strips shorter than the image are reported as Strips, along with the row count stored in the
    // file.
    strips.rowsPerStrip = 5;
    set = propertiesOf("strips", strips);
    ASSERT_TRUE(set);
    organisation = find<TiffDataOrganization>(*set);
    ASSERT_NE(organisation, nullptr);
    EXPECT_EQ(organisation->getOrganization(), TiffDataOrganization::Strips);
    int rows = 0;
    ASSERT_TRUE(organisation->getRowsPerStrip(rows));
    EXPECT_EQ(rows, 5);
}

TEST_F(TiffPropertySetTest, NewSubfileTypeGivesTheAssociation)
{
    // The subfile type is a set of bits, so several can be present at once. The last case sets
    // page (2) and mask (4) together, 6, and the page bit wins. A value of 0 counts as a page too.
    const struct {
        std::uint32_t subfile;
        Imgo::FormatCodecAssociation::AssociationType association;
    } cases[] = {
        {FILETYPE_REDUCEDIMAGE, Imgo::FormatCodecAssociation::ReducedResolution},
        {FILETYPE_MASK, Imgo::FormatCodecAssociation::Mask},
        {0, Imgo::FormatCodecAssociation::Page},
        {FILETYPE_PAGE | FILETYPE_MASK, Imgo::FormatCodecAssociation::Page},
    };
    for (const auto& c : cases) {
        Layout l;
        l.extraTags = [&c](TIFF* tif, int) { TIFFSetField(tif, TIFFTAG_SUBFILETYPE, c.subfile); };
        // Reduced-resolution directories are frames only outside strict mode; read the
        // directory's set straight from libtiff.
        const std::string path = session.directory().file("subfile" + std::to_string(c.subfile) + ".tif");
        ASSERT_TRUE(writeTiff(path, l, samples(l)));
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // The set is built from the open handle's current directory and examined after TIFFClose,
        // so it must not go back to the handle.
        std::unique_ptr<TiffFormatCodecPropertySetIterator> set(newTiffPropertySet(tif, true, false));
        TIFFClose(tif);
        const auto* association = find<TiffAssociation>(*set);
        ASSERT_NE(association, nullptr) << c.subfile;
        EXPECT_EQ(association->getType(), c.association) << c.subfile;
    }
}

TEST_F(TiffPropertySetTest, NoDataValueFollowsTheSampleFormat)
{
    // Depth and sample format together choose the type. The value -70000 lies below the short
    // minimum of -32768, so it shows that the 32-bit case really keeps an int. Unsigned samples
    // give no property even though the tag is in the file.
    const struct {
        std::uint16_t bps, format;
        const char* text;
        Imgo::FormatCodecVoidDataProperty::DataType type;
    } cases[] = {
        {16, SAMPLEFORMAT_INT, "-9999", Imgo::FormatCodecVoidDataProperty::Short},
        {32, SAMPLEFORMAT_INT, "-70000", Imgo::FormatCodecVoidDataProperty::Int},
        {32, SAMPLEFORMAT_IEEEFP, "-3.5", Imgo::FormatCodecVoidDataProperty::Float},
        {16, SAMPLEFORMAT_UINT, "7", Imgo::FormatCodecVoidDataProperty::None},
    };
    for (const auto& c : cases) {
        Layout l;
        l.bps = c.bps;
        l.sampleFormat = c.format;
        l.extraTags = [&c](TIFF* tif, int) {
            TiffPrivateTag tag(42113, TiffPrivateTag::Ascii);
            // The count includes the terminating zero, as an ASCII tag requires: "-9999" has 5
            // characters and is stored as 6.
            tag.setValue(c.text, static_cast<unsigned>(std::strlen(c.text) + 1));
            EXPECT_TRUE(tag.write(tif));
        };
        auto set = propertiesOf(std::string("nodata") + c.text, l);
        ASSERT_TRUE(set);
        const auto* noData = find<TiffVoidDataProperty>(*set);
        // None marks the case in which the property must be absent, so there is no value left to
        // compare.
        if (c.type == Imgo::FormatCodecVoidDataProperty::None) {
            EXPECT_EQ(noData, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(noData, nullptr) << c.text;
        EXPECT_EQ(noData->dataType(), c.type) << c.text;
        double value = 0;
        short s = 0;
        int i = 0;
        float f = 0;
        // The getter that matches the stored type supplies the value, widened to double. The
        // comparison can be exact because -3.5, the one fraction among the cases, has an exact
        // float representation.
        if (noData->getValue(s))
            value = s;
        else if (noData->getValue(i))
            value = i;
        else if (noData->getValue(f))
            value = f;
        EXPECT_EQ(value, std::atof(c.text)) << c.text;
    }
}

TEST_F(TiffPropertySetTest, PageTextsAndByteOrder)
{
    Layout l;
    l.description = "a described page";
    l.extraTags = [](TIFF* tif, int) {
        // The tag holds two shorts, the page and the total. The property's page number is the
        // first, 2.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::uint16_t(2), std::uint16_t(5));
        TIFFSetField(tif, TIFFTAG_ARTIST, "An Artist");
    };
    auto set = propertiesOf("page", l);
    ASSERT_TRUE(set);
    const auto* page = find<TiffPageInformation>(*set);
    ASSERT_NE(page, nullptr);
    int number = 0;
    ASSERT_TRUE(page->getPageNumber(number));
    EXPECT_EQ(number, 2);
    const auto* artist = findText(*set, TiffFormatCodec::Artist);
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(ascii(artist), "An Artist");
    const auto* description = findText(*set, TiffFormatCodec::ImageDescription);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(ascii(description), "a described page");
    // No Make tag was written, so the search runs through the texts that are there and ends with
    // null.
    EXPECT_EQ(findText(*set, TiffFormatCodec::Make), nullptr);

    // Byte order: a big-endian file differs from this little-endian machine.
    Imgo::StringBuffer other, own;
    Imgo::loadCodecText(14173, other);
    Imgo::loadCodecText(14174, own);
    const auto* order = findText(*set, TiffFormatCodec::ByteOrder);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(ascii(order), ascii(own));
    const std::string path = session.directory().file("big-endian.tif");
    {
        // In libtiff's mode string the b asks for big-endian byte order; it does not mean binary
        // as it does for fopen. Without it the file would be written in the machine's own order
        // and the last check would fail.
        TIFF* tif = TIFFOpen(path.c_str(), "wb");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        unsigned char row[8] = {};
        // Rows go in ascending order. One row is 8 pixels of one 8-bit sample, so the buffer holds
        // exactly 8 bytes.
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        TIFFClose(tif);
    }
    set = propertiesOfFile(path);
    ASSERT_TRUE(set);
    order = findText(*set, TiffFormatCodec::ByteOrder);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(ascii(order), ascii(other));
}

TEST_F(TiffPropertySetTest, GetPropertyByIdentifierAndNameClonesFromTheSet)
{
    Layout l;
    l.extraTags = [](TIFF* tif, int) {
        // Different values for the two axes reveal a swap, which equal resolutions would hide.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 96.0f);
    };
    const std::string path = session.directory().file("by-id.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    // The result is a separate object owned by the caller, so it is held in a unique_ptr.
    std::unique_ptr<FormatCodecPropertyInterface> density(frame->getProperty(FormatCodecPropertyInterface::Density));
    auto* d = dynamic_cast<TiffDensity*>(density.get());
    ASSERT_NE(d, nullptr);
    double x = 0, y = 0;
    d->getValues(x, y);
    EXPECT_EQ(x, 72.0);
    EXPECT_EQ(y, 96.0);
    // The name a property reports leads back to a property of the same class, so both lookups
    // reach the density.
    std::unique_ptr<FormatCodecPropertyInterface> byName(frame->getProperty(d->getName()));
    EXPECT_NE(dynamic_cast<TiffDensity*>(byName.get()), nullptr);
    // Asking for a kind of property that the frame does not have gives null.
    EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::Correlation), nullptr);
}

TEST_F(TiffPropertySetTest, WriterDefaultsOfferEveryWritableProperty)
{
    const std::string path = session.directory().file("defaults.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // The basic tags are enough here: the set is built from a handle open for writing, before
    // pixels or resolutions are stored.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 600u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    std::unique_ptr<TiffFormatCodecPropertySetIterator> set(newTiffPropertySet(tif, true, true));
    TIFFClose(tif);
    EXPECT_NE(find<TiffDensity>(*set), nullptr);
    // The image has three samples and no alpha, yet transparency is offered. A writer's set lists
    // what can be chosen, while a read set reflects what the file holds.
    EXPECT_NE(find<TiffTransparency>(*set), nullptr);
    EXPECT_NE(find<TiffVoidDataProperty>(*set), nullptr);
    const auto* association = find<TiffAssociation>(*set);
    ASSERT_NE(association, nullptr);
    // New frames start as Attached, whereas a directory read back with subfile type 0 is a Page.
    EXPECT_EQ(association->getType(), Imgo::FormatCodecAssociation::Attached);
    const auto* organisation = find<TiffDataOrganization>(*set);
    ASSERT_NE(organisation, nullptr);
    EXPECT_EQ(organisation->getOrganization(), TiffDataOrganization::Tiles);
    int w = 0, h = 0;
    ASSERT_TRUE(organisation->getTileDimensions(w, h));
    EXPECT_EQ(w, 128);
    for (int id : {3, 4, 5, 8, 9, 10, 11, 12})
        EXPECT_NE(findText(*set, id), nullptr) << id;
    // Page information is left out of the writer's set.
    EXPECT_EQ(find<TiffPageInformation>(*set), nullptr);
}

// A one-strip gray TIFF built byte by byte: libtiff will not write GrayResponseUnit or
// GrayResponseCurve. Values that do not fit the entry go after the directory unless
// curveOffset places them.
struct CurveFile {
    bool bigEndian = false;
    // Sets the size of the pixel rows and also the number of gray levels, 2^bps, which limits how
    // many curve values are used.
    std::uint16_t bps = 8;
    std::vector<std::uint16_t> curve;
    std::uint32_t declaredCount = 0;  // the entry's count; the curve's size when 0
    int unit = -1;                    // no GrayResponseUnit when below 0
    std::uint32_t curveOffset = 0;    // past the curve values when not 0
    // Comes last with a default, so the initialisers for classic files can leave it out.
    bool bigTiff = false;
};

// Lays the file out as header, directory, curve values unless they fit their entry, then pixels.
// The offsets are worked out before a byte is written, because the entries have to name places
// that follow them.
std::vector<unsigned char> buildCurveFile(const CurveFile& c)
{
    std::vector<unsigned char> out;
    // Appends the low bytes of v in the file's byte order. With two bytes, 0x1234 becomes 34 12 in
    // a little-endian file; in a big-endian one the first shift is 8, which gives 12 34.
    const auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (c.bigEndian ? bytes - 1 - i : i);
            out.push_back(static_cast<unsigned char>(v >> shift));
        }
    };
    const int countBytes = c.bigTiff ? 8 : 4;  // an entry's count and value field
    const std::uint32_t width = 4, height = 2;
    // Rows are rounded up to whole bytes: 4 pixels take 4 bytes at 8 bits and (16 + 7) / 8 = 2 at
    // 4 bits, so the two rows make 8 or 4 bytes.
    const std::uint32_t stripBytes = (width * c.bps + 7) / 8 * height;
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // TIFF wants directory entries in ascending tag order, so 290 and 291 are appended after
    // these. Type 3 is SHORT and 4 is LONG. The strip offset, tag 273, is 0 here and gets its real
    // value while the entries are written.
    std::vector<Entry> entries = {{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, c.bps}, {259, 3, 1, 1},
                                  {262, 3, 1, 1},     {273, 4, 1, 0},      {277, 3, 1, 1},     {278, 3, 1, height},
                                  {279, 4, 1, stripBytes}};
    if (c.unit >= 0)
        entries.push_back({290, 3, 1, static_cast<std::uint32_t>(c.unit)});
    // A declared count replaces the true one in the entry alone, so a file can claim far more
    // values than it contains.
    const std::uint32_t count = c.declaredCount != 0 ? c.declaredCount : std::uint32_t(c.curve.size());
    // Up to two values fit the entry of a classic file and up to four that of a BigTIFF. The
    // product is taken in 64 bits because 0x80000000 * 2 would wrap to 0 in 32 bits and look
    // inline.
    const bool curveInline = std::uint64_t(count) * 2 <= std::uint64_t(countBytes);
    entries.push_back({291, 3, count, 0});
    const std::uint32_t header = c.bigTiff ? 16 : 8;
    const std::uint32_t entryBytes = c.bigTiff ? 20 : 12;
    // Header, entry count, entries and the link to the next directory come first. With the unit
    // present there are 11 entries, so a classic file gives 8 + 2 + 132 + 4 = 146 and a BigTIFF 16
    // + 8 + 220 + 8 = 252.
    const std::uint32_t dataStart =
        header + (c.bigTiff ? 8 : 2) + entryBytes * std::uint32_t(entries.size()) + std::uint32_t(countBytes);
    const std::uint32_t curveStart = dataStart;
    // Uses the values really written, not the declared count. Four values after a classic
    // directory at 146 put the pixels at 154.
    const std::uint32_t pixelStart = curveStart + (curveInline ? 0 : 2 * std::uint32_t(c.curve.size()));
    out.push_back(c.bigEndian ? 'M' : 'I');
    out.push_back(c.bigEndian ? 'M' : 'I');
    put(c.bigTiff ? 43 : 42, 2);
    if (c.bigTiff) {
        put(8, 2);  // offset size
        put(0, 2);
        // The directory follows the header directly, so its offset equals the header's size.
        put(header, 8);
        put(entries.size(), 8);
    } else {
        put(header, 4);
        put(entries.size(), 2);
    }
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, countBytes);
        if (e.tag == 291 && curveInline) {
            // Inline values fill the field from its start and zeros pad the rest, which keeps the
            // entry at its fixed size. A curveOffset has no effect on this path.
            for (int i = 0; i < countBytes / 2; ++i)
                put(std::size_t(i) < c.curve.size() ? c.curve[std::size_t(i)] : 0, 2);
            continue;
        }
        // SHORT values sit at the start of the field, LONG values fill it.
        const std::uint64_t value = e.tag == 273   ? pixelStart
                                    : e.tag == 291 ? (c.curveOffset != 0 ? c.curveOffset : curveStart)
                                                   : e.value;
        // Padding after the value matters in big-endian files: a width of 4 must be 00 04 00 00,
        // since 00 00 00 04 would be read as 0. The curve's entry is left out because its field
        // holds an offset at this point.
        if (e.type == 3 && e.tag != 291) {
            put(value, 2);
            put(0, countBytes - 2);
        } else if (c.bigTiff) {
            put(value, 8);
        } else {
            put(value, 4);
        }
    }
    put(0, countBytes);  // no next directory
    if (!curveInline)
        for (std::uint16_t v : c.curve)
            put(v, 2);
    for (std::uint32_t i = 0; i < stripBytes; ++i)
        out.push_back(static_cast<unsigned char>(i * 29));
    return out;
}

TEST_F(TiffPropertySetTest, GrayResponseCurveHoldsTheTagsOwnCountOfValues)
{
    // 300 values are far more than the 16 levels of the 4-bit frame that uses them, and since they
    // all differ, a shifted curve would show up.
    std::vector<std::uint16_t> ramp(300);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint16_t>(1000 + 3 * i);
    struct Case {
        const char* name;
        CurveFile file;
        int levels;   // -1: no curve property
        // Ten to the power of the unit: 3 gives 1000 and 5 gives 100000. An absent unit counts as
        // 2, hence 100, and the out-of-range 9 gives 0.
        int divisor;
    };
    // The expected levels are the smaller of the tag's count and 2^bps: 4 values on an 8-bit frame
    // give 4, and 300 on a 4-bit frame give 16. A curve whose offset or count reaches past the end
    // of the file is dropped as a whole.
    const Case cases[] = {
        // Four values on an 8-bit frame: 2^8 would read far past them.
        {"four", {false, 8, {100, 200, 300, 400}, 0, 3, 0}, 4, 1000},
        {"big-endian", {true, 8, {100, 200, 300, 400}, 0, 1, 0}, 4, 10},
        {"inline pair, unit absent", {false, 8, {7, 9}, 0, -1, 0}, 2, 100},
        {"unit out of range", {false, 8, {7, 9, 11}, 0, 9, 0}, 3, 0},
        {"more values than levels", {false, 4, ramp, 0, 5, 0}, 16, 100000},
        {"values past the end of the file", {false, 8, {1, 2, 3}, 0, 2, 0x7FFFFF00u}, -1, 0},
        {"count far beyond the file", {false, 8, {1, 2, 3}, 0xFFFFFFFFu, 2, 0}, -1, 0},
        {"BigTIFF", {false, 8, {100, 200, 300, 400, 500}, 0, 4, 0, true}, 5, 10000},
        {"BigTIFF big-endian, inline", {true, 8, {5, 6, 7, 8}, 0, 1, 0, true}, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, which works because c is a reference into
        // the array and not a copy.
        const std::string path = session.directory().file(std::string("curve-") + std::to_string(&c - cases) + ".tif");
        const std::vector<unsigned char> bytes = buildCurveFile(c.file);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        auto set = propertiesOfFile(path);
        // The set must exist in the broken cases too: an unreadable curve costs the frame that one
        // property, not the whole set.
        ASSERT_TRUE(set);
        const auto* curve = find<TiffGrayResponseCurve>(*set);
        if (c.levels < 0) {
            EXPECT_EQ(curve, nullptr);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->responseLevels(), c.levels);
        EXPECT_EQ(curve->tenthDivisor(), c.divisor);
        const unsigned short* values = curve->unscaledData();
        ASSERT_NE(values, nullptr);
        // The values are compared as stored, without the divisor, and in the machine's byte order
        // for big-endian files as well.
        for (int i = 0; i < c.levels; ++i)
            EXPECT_EQ(values[i], c.file.curve[static_cast<std::size_t>(i)]) << i;
    }
}

// A write handle holding the basic tags of a frame, as the writer sets them.
TIFF* openWriteHandle(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint16_t bps,
                      std::uint16_t spp, std::uint16_t photometric, std::uint16_t compression,
                      tmsize_t allocationLimit)
{
    // The options matter just while the file is being opened, so they are freed before the null
    // check and do not leak when opening fails. The caller has to close the handle that is
    // returned.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (allocationLimit > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocationLimit);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr)
        return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    return tif;
}

TEST_F(TiffPropertySetTest, WriterDefaultsChooseTheOrganisationAndItsSizes)
{
    // Expected as the tile edge where the frame has no tile size. getTileDimensions still returns
    // true then, so its result alone does not prove that tiling is possible.
    constexpr int kNone = -1;
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::uint16_t bps, spp, photometric, compression;
        tmsize_t allocationLimit;  // libtiff's largest single allocation; none when 0
        int organisation;
        bool oneStrip, strips, tiles;  // which organisations it accepts
        int rowsPerStrip, tileEdge;
    };
    // Many of the row counts equal 8192 divided by the bytes per row, rounded down: 8192 / 3000 =
    // 2, 8192 / 2000 = 4, 8192 / 1200 = 6. The 12000-byte row, which is longer than that, gets 8,
    // and so does JPEG. The image of 4000 * 3000 * 3 = 36000000 bytes is over 10 MiB and may not
    // be a single strip.
    const Case cases[] = {
        {"small RGB", 1000, 600, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, TiffDataOrganization::Tiles, true,
         true, true, 2, 128},
        // 4 MB fits one strip, unless libtiff cannot hold it at once.
        {"gray, buffer allowed", 2000, 2000, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0,
         TiffDataOrganization::Tiles, true, true, true, 4, 256},
        {"gray, no buffer", 2000, 2000, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1 << 20,
         TiffDataOrganization::Strips, false, true, true, 4, 256},
        {"over 10 MiB", 4000, 3000, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, TiffDataOrganization::Strips,
         false, true, true, 8, 128},
        {"few rows", 100, 10, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, TiffDataOrganization::OneStrip,
         true, true, true, 1, 256},
        {"16-bit gray", 600, 600, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, TiffDataOrganization::Strips,
         true, true, false, 6, kNone},
        {"4-bit gray", 4096, 300, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, TiffDataOrganization::Strips,
         true, true, false, 4, 256},
        {"JPEG, few rows", 2000, 200, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 0, TiffDataOrganization::OneStrip,
         true, false, true, 8, 128},
        // Fax compressions need no buffer test: the image is far over 10 MiB uncompressed.
        {"Group 4 fax", 30000, 30000, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0,
         TiffDataOrganization::Tiles, true, true, true, 2, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case names contain spaces and commas, so the file is named by the index instead.
        const std::string path = session.directory().file("defaults-" + std::to_string(&c - cases) + ".tif");
        TIFF* tif = openWriteHandle(path, c.width, c.height, c.bps, c.spp, c.photometric, c.compression,
                                    c.allocationLimit);
        ASSERT_NE(tif, nullptr);
        std::unique_ptr<TiffFormatCodecPropertySetIterator> set(newTiffPropertySet(tif, true, true));
        TIFFClose(tif);
        ASSERT_TRUE(set);
        const auto* found = find<TiffDataOrganization>(*set);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getOrganization(), c.organisation);
        int rows = 0, w = 0, h = 0;
        EXPECT_TRUE(found->getRowsPerStrip(rows));
        EXPECT_EQ(rows, c.rowsPerStrip);
        // The tile size is reported whether or not tiles are accepted: the 4-bit case refuses
        // tiles and still gives 256.
        EXPECT_TRUE(found->getTileDimensions(w, h));
        EXPECT_EQ(w, c.tileEdge);
        EXPECT_EQ(h, c.tileEdge);
        // The trial settings go to a clone, which must carry over the accepted organisations and
        // the sizes. The property inside the set stays unchanged.
        std::unique_ptr<TiffDataOrganization> copy(found->clone());
        EXPECT_EQ(copy->setOrganization(TiffDataOrganization::OneStrip), c.oneStrip);
        EXPECT_EQ(copy->setOrganization(TiffDataOrganization::Strips), c.strips);
        EXPECT_EQ(copy->setOrganization(TiffDataOrganization::Tiles), c.tiles);
        // A refused size leaves the chosen one.
        EXPECT_FALSE(copy->setRowsPerStrip(0));
        EXPECT_TRUE(copy->getRowsPerStrip(rows));
        EXPECT_EQ(rows, c.rowsPerStrip);
    }
}

}  // namespace
