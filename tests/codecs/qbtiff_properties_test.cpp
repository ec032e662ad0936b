// What a QBTiff frame reports beyond its pixels: the answers where it differs from the
// TIFF codec (transparency, association, texts, usage), the companion XML file, private
// tags, and the GeoTIFF placement, checked against gdalinfo when it is installed.
#include <gtest/gtest.h>

#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codec/correlation.h"
#include "codec/resource_finder.h"
#include "codecs/qbtiff/qbtiff_properties.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_file.h"
#include "qbtiff_test_support.h"
#include "support/imgo_test_support.h"

using namespace QBTiffTest;
using Imgo::FormatCodecPropertyInterface;
using Property = std::unique_ptr<FormatCodecPropertyInterface>;

namespace {

// The fixture keeps one codec and the most recently opened reader. A test builds Directory values,
// stores them with write(), asks frame() for one band and then reads properties, either one at a
// time through getProperty() or as the whole set through properties().
class QBTiffPropertiesTest : public ::testing::Test {
protected:
    // The names and texts compared below are the resource table's own.
    void SetUp() override
    {
        // The first parent_path() strips the file name and the next two strip codecs and tests,
        // which leaves the source root that holds resources. This needs __FILE__ to resolve from
        // the working directory, so the assertion below prints the path when it does not.
        const std::filesystem::path table =
            std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources" / "string_table.txt";
        ASSERT_TRUE(std::filesystem::exists(table)) << table;
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(table.string()).c_str());
        Imgo::StringBuffer probe;
        // Loading one text shows that the table can be read as well as found. A fatal failure in
        // SetUp() keeps the test body from running, so no later test compares two texts that both
        // failed to load.
        ASSERT_TRUE(Imgo::loadCodecText(23100, probe));
    }
    // The path is set through a static call, so it would otherwise outlive this fixture and reach
    // tests that run later in the same process.
    void TearDown() override { ImgoResourceFinder::setResourceFilePath(nullptr); }

    // The mode goes to the writer, where libtiff's "wb" and "wl" force big-endian and
    // little-endian files and plain "w" takes the host's order. EXPECT is used because a function
    // that returns a value cannot hold an ASSERT; the path is returned even after a failed write.
    std::string write(const std::string& name, const std::vector<Directory>& directories, const char* mode = "w")
    {
        const std::string path = session.directory().file(name + ".tif");
        EXPECT_TRUE(writeFile(path, directories, mode)) << name;
        return path;
    }
    // Opens the file anew on each call and keeps the reader in file_, so that it stays open while
    // the test uses the returned frame. The next call replaces that reader, so finish with one
    // frame before asking for another. The result is null when the file does not open or the index
    // is past the last frame.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(const std::string& path, int index = 0)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        file_.reset(codec.openImage(&file));
        if (!file_ || file_->numFrames() <= index)
            return nullptr;
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file_->openFrame(index));
    }
    // Clones of every property of the frame's set.
    static std::vector<Property> properties(Imgo::ReadImageFileFrameInterface& f)
    {
        std::vector<Property> out;
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(f.newPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step()) {
            // The clone is taken between openProperty() and closeProperty(), so the returned list
            // owns its objects and does not depend on the iterator, which is destroyed on return.
            out.emplace_back(set->openProperty()->clone());
            set->closeProperty();
        }
        return out;
    }
    // Returns a pointer borrowed from the list, or null when no entry is a T or derived from it.
    // Where the list is a temporary, as in first<T>(properties(*f)), the pointer may be used only
    // within that same expression.
    template <class T>
    static const T* first(const std::vector<Property>& set)
    {
        for (const Property& p : set)
            if (const auto* t = dynamic_cast<const T*>(p.get()))
                return t;
        return nullptr;
    }

    // Members are destroyed in reverse order: the open reader first, then the codec that made it,
    // and last the session whose directory holds the test files. Keep this order when adding
    // members.
    ImgoTest::ScopedSession session;
    QBTiffFormatCodec codec;
    std::unique_ptr<Imgo::ReadImageFileInterface> file_;
};

TEST_F(QBTiffPropertiesTest, TransparencyFollowsTheExtraSamplesAndBandCount)
{
    // The property is expected for exactly four bands unless the fourth is marked as associated
    // alpha; the ExtraSamples tag may be absent, as in four-plain. Three and five bands give none,
    // so the band count is matched exactly and is not a minimum.
    const struct {
        const char* name;
        std::uint16_t bands, bps;
        std::vector<std::uint16_t> extra;
        bool transparent;
    } cases[] = {
        {"unspecified", 4, 8, {EXTRASAMPLE_UNSPECIFIED}, true},
        {"associated", 4, 8, {EXTRASAMPLE_ASSOCALPHA}, false},
        {"unassociated", 4, 8, {EXTRASAMPLE_UNASSALPHA}, true},
        {"three", 3, 8, {}, false},
        {"four-plain", 4, 8, {}, true},
        {"four-16", 4, 16, {}, true},
        {"four-16-extra", 4, 16, {EXTRASAMPLE_UNSPECIFIED}, true},
        {"five", 5, 8, {}, false},
    };
    for (const auto& c : cases) {
        Directory d;
        d.bands = c.bands;
        d.bps = c.bps;
        d.extra = c.extra;
        auto f = frame(write(c.name, {d}));
        ASSERT_TRUE(f) << c.name;
        const auto set = properties(*f);
        EXPECT_EQ(first<QBTiffTransparency>(set) != nullptr, c.transparent) << c.name;
        // The same answer has to come from the lookup by identifier as from the iterated set,
        // since callers can take either way.
        Property p(f->getProperty(FormatCodecPropertyInterface::Transparency));
        EXPECT_EQ(dynamic_cast<QBTiffTransparency*>(p.get()) != nullptr, c.transparent) << c.name;
    }
}

TEST_F(QBTiffPropertiesTest, DensityFromTheResolutionTags)
{
    using Units = Imgo::FormatCodecDensity::Units;
    // Without a ResolutionUnit tag the TIFF default of inches applies, which default-unit expects.
    // The x-only case leaves out YResolution and expects no density at all, so its units entry is
    // not compared.
    const struct {
        const char* name;
        int unit;  // 0: tag absent
        bool both;
        Units units;
    } cases[] = {
        {"per-cm", RESUNIT_CENTIMETER, true, Units::PerCentimeter},
        {"per-inch", RESUNIT_INCH, true, Units::PerInch},
        {"no-units", RESUNIT_NONE, true, Units::NoUnits},
        {"default-unit", 0, true, Units::PerInch},
        {"x-only", RESUNIT_CENTIMETER, false, Units::PerCentimeter},
    };
    for (const auto& c : cases) {
        Directory d;
        // The lambda refers to c by reference. That holds because write() runs in the same pass of
        // the loop, while c is still alive.
        d.tags = [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
            if (c.both)
                TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
            if (c.unit != 0)
                TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(c.unit));
        };
        auto f = frame(write(c.name, {d}));
        ASSERT_TRUE(f) << c.name;
        Property p(f->getProperty(FormatCodecPropertyInterface::Density));
        const auto* density = dynamic_cast<QBTiffDensity*>(p.get());
        // Density has to be present exactly when both resolutions were written. For x-only this
        // assertion passes with a null pointer, so the check after it must leave the pass before
        // the pointer is used.
        ASSERT_EQ(density != nullptr, c.both) << c.name;
        if (density == nullptr)
            continue;
        double x = 0, y = 0;
        density->getValues(x, y);
        // An exact comparison works here because 300 has an exact float representation, so storing
        // it as a float and widening it to double changes nothing.
        EXPECT_EQ(x, 300.0) << c.name;
        EXPECT_EQ(y, 300.0) << c.name;
        Units units{};
        density->getUnits(units);
        EXPECT_EQ(units, c.units) << c.name;
    }
}

// An ordinary directory (NewSubfileType 0) is "attached" here where the TIFF codec
// reports a page.
TEST_F(QBTiffPropertiesTest, AssociationFromTheSubfileType)
{
    using A = Imgo::FormatCodecAssociation;
    // The subfile type is a bit field. The last case is 2 | 4 = 6 and expects Page, so the page
    // bit takes precedence over the mask bit. The value is also part of the file name, which gives
    // each case its own file.
    const struct {
        std::uint32_t subfile;
        A::AssociationType qbtiff;
    } cases[] = {{0, A::Attached}, {FILETYPE_REDUCEDIMAGE, A::ReducedResolution}, {FILETYPE_PAGE, A::Page},
                 {FILETYPE_MASK, A::Mask}, {FILETYPE_PAGE | FILETYPE_MASK, A::Page}};
    for (const auto& c : cases) {
        Directory d;
        d.subfile = c.subfile;
        auto f = frame(write("subfile" + std::to_string(c.subfile), {d}));
        ASSERT_TRUE(f) << c.subfile;
        Property p(f->getProperty(FormatCodecPropertyInterface::Association));
        const auto* association = dynamic_cast<QBTiffAssociation*>(p.get());
        ASSERT_NE(association, nullptr) << c.subfile;
        EXPECT_EQ(association->getType(), c.qbtiff) << c.subfile;
    }
    // The TIFF codec's answer for the same kind of directory, made its own by leaving
    // the band list out.
    Directory plain;
    plain.description = "four bands";
    const std::string path = write("tiff-plain", {plain});
    TiffFormatCodec tiff(1);
    const Imgo::FileSpecifier specifier = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(tiff.openImage(&specifier));
    ASSERT_GE(read->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> f(read->openFrame(0));
    Property p(f->getProperty(FormatCodecPropertyInterface::Association));
    ASSERT_NE(dynamic_cast<A*>(p.get()), nullptr);
    EXPECT_EQ(dynamic_cast<A*>(p.get())->getType(), A::Page);
}

TEST_F(QBTiffPropertiesTest, ByteOrderText)
{
    // Both byte orders are forced through the mode, so the test gives the same result whatever the
    // order of the machine it runs on.
    const struct {
        const char* mode;
        unsigned text;
    } cases[] = {{"wb", 23173}, {"wl", 23174}};
    for (const auto& c : cases) {
        auto f = frame(write(std::string("order-") + c.mode, {Directory()}, c.mode));
        ASSERT_TRUE(f) << c.mode;
        const auto set = properties(*f);
        // Several properties of the set can be QBTiffText, so first() could return another text.
        // The tag id picks out the byte order.
        const QBTiffText* order = nullptr;
        for (const Property& p : set)
            if (const auto* t = dynamic_cast<const QBTiffText*>(p.get()); t && t->tiffId() == TiffFormatCodec::ByteOrder)
                order = t;
        ASSERT_NE(order, nullptr) << c.mode;
        Imgo::StringBuffer value, expected;
        order->getValue(value);
        // The expected text is loaded from the same table, so this checks that the right id was
        // chosen for the byte order and not how the text is worded.
        Imgo::loadCodecText(c.text, expected);
        EXPECT_EQ(ImgoTest::text(value), ImgoTest::text(expected)) << c.mode;
        EXPECT_EQ(order->nameResourceId(), 23171u);
    }
}

// Every property the set reports is this codec's: read only, with this codec's texts,
// members of sets included; the compression set never offers LZW.
TEST_F(QBTiffPropertiesTest, PropertiesCarryTheCodecsTextsAndAreReadOnly)
{
    Directory d;
    d.extra = {EXTRASAMPLE_UNSPECIFIED};
    // These tags are written so that the optional properties looked up below have something to
    // report: the resolutions give the density, the minimum and maximum sample values the sample
    // range, and the page name and number the page information.
    d.tags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
        TIFFSetField(tif, TIFFTAG_ARTIST, "someone");
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "a test");
        TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, std::uint16_t(3));
        TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, std::uint16_t(250));
        TIFFSetField(tif, TIFFTAG_PAGENAME, "page");
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::uint16_t(1), std::uint16_t(2));
    };
    auto f = frame(write("texts", {d}));
    ASSERT_TRUE(f);
    const auto set = properties(*f);
    int checked = 0;
    // A std::function is used because the lambda calls itself: it captures check by reference and
    // can then descend into sets inside sets. A name id of 0 is accepted as it is; other ids have
    // to lie between 23100 and 23299.
    std::function<void(const FormatCodecPropertyInterface&)> check = [&](const FormatCodecPropertyInterface& p) {
        EXPECT_EQ(p.getUsage(), FormatCodecPropertyInterface::Read) << typeid(p).name();
        if (p.nameResourceId() != 0) {
            EXPECT_TRUE(p.nameResourceId() >= 23100 && p.nameResourceId() < 23300)
                << typeid(p).name() << " " << p.nameResourceId();
        }
        ++checked;
        if (const auto* members = dynamic_cast<const Imgo::FormatCodecInclusivePropertySetInterface*>(&p))
            for (int i = 0; i < members->getNumProperties(); ++i)
                check(*members->getProperty(i));
    };
    for (const Property& p : set)
        check(*p);
    // The count covers the top-level properties and the members reached by recursion. It can
    // exceed the size of the set only if at least one member was visited, which guards against the
    // recursion silently doing nothing.
    EXPECT_GT(checked, static_cast<int>(set.size())) << "members were seen";
    EXPECT_NE(first<QBTiffDensity>(set), nullptr);
    EXPECT_NE(first<QBTiffSampleRange>(set), nullptr);
    EXPECT_NE(first<QBTiffPageInformation>(set), nullptr);
    EXPECT_NE(first<QBTiffDataOrganization>(set), nullptr);
    EXPECT_NE(first<QBTiffSampleFormatProperty>(set), nullptr);
    const auto* compression = first<QBTiffCompression>(set);
    ASSERT_NE(compression, nullptr);
    ASSERT_GT(compression->getNumProperties(), 0);
    // The index of the selected member is turned back into a compression type, so this ties the
    // selection to the uncompressed file that was written and not to a fixed position in the set.
    EXPECT_EQ(compression->getCompressionType(compression->getSelectedIndex()), int(TiffCompressionType::None));
    for (int i = 0; i < compression->getNumProperties(); ++i)
        EXPECT_NE(compression->getCompressionType(i), int(TiffCompressionType::Lzw)) << i;
    // The band list itself is the description text.
    bool description = false;
    for (const Property& p : set)
        if (const auto* t = dynamic_cast<const QBTiffText*>(p.get()); t && t->tiffId() == TiffFormatCodec::ImageDescription) {
            Imgo::StringBuffer value;
            t->getValue(value);
            description = ImgoTest::text(value) == kBandList;
        }
    EXPECT_TRUE(description);
    // The fill order's first member has a description of this codec's own.
    const QBTiffFillOrder order(TiffFillOrder::MsbFirst);
    EXPECT_EQ(order.getProperty(0)->descriptionResourceId(), 23232u);
    EXPECT_EQ(order.getProperty(1)->nameResourceId(), 23143u);
}

TEST_F(QBTiffPropertiesTest, CompanionXmlIsReadByteForByte)
{
    const std::string image = write("scene", {Directory()});
    // The companion has the image's base name with the extension in capitals: scene.tif goes with
    // scene.XML.
    const std::string companion = session.directory().file("scene.XML");
    // The text mixes two-byte UTF-8 characters, a CR LF pair, a tab and a zero byte, so newline
    // translation, re-encoding or stopping at a terminator would each show. The zero byte is added
    // as a one-character std::string because appending a literal would end at it.
    const std::string content = std::string("<?xml version=\"1.0\"?>\n<isd>\xc3\xa9t\xc3\xa9\r\n\t") +
                                std::string(1, '\0') + "</isd>\n";
    const struct {
        const char* name;
        std::string bytes;
        bool present;
    } cases[] = {{"content", content, true}, {"empty", "", true}};
    for (const auto& c : cases) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before frame() opens the image.
        std::ofstream(companion, std::ios::binary | std::ios::trunc) << c.bytes;
        auto f = frame(image);
        ASSERT_TRUE(f);
        const auto set = properties(*f);
        const auto* metadata = first<QBTIFFExternalMetaData>(set);
        ASSERT_EQ(metadata != nullptr, c.present) << c.name;
        EXPECT_TRUE(metadata->hasValidMetaData());
        Imgo::StringBuffer value;
        metadata->getValue(value);
        EXPECT_EQ(value.type(), Imgo::StringBuffer::Utf8) << c.name;
        // The length is counted in bytes and includes the embedded zero. For the empty companion
        // it is 0 while the property still exists, so an empty file is told apart from a missing
        // one.
        ASSERT_EQ(value.numDataBytes(), int(c.bytes.size())) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data()), c.bytes.size()), c.bytes) << c.name;
        EXPECT_EQ(metadata->maximumStringBytes(), int(c.bytes.size()));
        EXPECT_EQ(metadata->getStringType(), 1);
        // The companion is not part of the image's closure set.
        EXPECT_EQ(file_->numClosureSetFiles(), 1);
    }
    // Missing, lower case only, or larger than the cap (a sparse file): no property.
    std::filesystem::remove(companion);
    std::ofstream(session.directory().file("scene.xml"), std::ios::binary) << "<lower/>";
    auto missing = frame(image);
    // The lower-case file exists at this point and the capital one was removed. If the capital
    // name is still found, the file system ignores case, and the lookup would rightly find the
    // file, so the check for absence is left out there.
    const bool caseSensitive = !std::filesystem::exists(companion);
    if (caseSensitive) {
        EXPECT_EQ(first<QBTIFFExternalMetaData>(properties(*missing)), nullptr);
    }
    std::filesystem::remove(session.directory().file("scene.xml"));
    { std::ofstream create(companion, std::ios::binary); }
    // Resizing gives a file one byte above the limit without writing its content. The cast comes
    // before the addition so that the sum is made in the wide unsigned type and cannot overflow a
    // narrower one.
    std::filesystem::resize_file(companion, std::uintmax_t(QBTIFFExternalMetaData::kMaximumBytes) + 1);
    auto large = frame(image);
    EXPECT_EQ(first<QBTIFFExternalMetaData>(properties(*large)), nullptr);
    // Built directly from the image path while the oversized companion is still in place. The
    // object then exists but reports no valid data, which is the state that keeps it out of the
    // frame's set.
    const QBTIFFExternalMetaData direct(ImgoTest::pathSpecifier(image));
    EXPECT_FALSE(direct.hasValidMetaData());
    EXPECT_EQ(direct.maximumStringBytes(), 2);
}

TEST_F(QBTiffPropertiesTest, PrivateTagsAndPropertyLookups)
{
    // Describes the tag to libtiff: -1 allows any length for reading and writing, and the 0 for
    // the pass-count field means that TIFFSetField takes just the string. Static storage lets the
    // lambda below use the table without a capture.
    static const TIFFFieldInfo info[] = {{42113, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("NoData")}};
    Directory d;
    d.tags = [](TIFF* tif) {
        // libtiff refuses to set a tag it does not know, so the description has to be merged in
        // before the value is set.
        TIFFMergeFieldInfo(tif, info, 1);
        TIFFSetField(tif, 42113, "17");
    };
    auto f = frame(write("private", {d}));
    ASSERT_TRUE(f);
    Imgo::StringBuffer name;
    // Private tags are looked up by a generated name that contains the tag number, for example
    // $TIFF_Private_Tag#42113. Taking the name from the codec keeps the test in step with that
    // format.
    codec.getPrivateTagName(42113, name);
    Property tag(f->getProperty(name));
    const auto* privateTag = dynamic_cast<QBTiffPrivateTag*>(tag.get());
    ASSERT_NE(privateTag, nullptr);
    EXPECT_EQ(privateTag->tagId(), 42113);
    EXPECT_EQ(privateTag->dataType(), TiffPrivateTag::Ascii);
    // The buffer starts zero-filled, so the string comparison finds a terminator whether or not
    // the item count includes one.
    char text[8] = {};
    ASSERT_TRUE(privateTag->getValue(text, privateTag->numItems()));
    EXPECT_STREQ(text, "17");
    // Tag 42112 was not written to the file. The codec still forms a name for it, and the lookup
    // by that name has to give null.
    codec.getPrivateTagName(42112, name);
    EXPECT_EQ(Property(f->getProperty(name)), nullptr);
    // Unsigned bands have no no-data value.
    EXPECT_EQ(first<QBTiffVoidDataProperty>(properties(*f)), nullptr);
    // By name: the first member of a fresh set with that name.
    Imgo::StringBuffer organisation;
    Imgo::loadCodecText(23125, organisation);
    EXPECT_NE(dynamic_cast<QBTiffDataOrganization*>(Property(f->getProperty(organisation)).get()), nullptr);
}

TEST_F(QBTiffPropertiesTest, SupportedPropertiesAndTheirNames)
{
    using Id = FormatCodecPropertyInterface::PropertyIdentifier;
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ(codec.isSupportedProperty(Id(id), nullptr), id >= 2 && id <= 6) << id;
    // The custom identifier is decided by name. Text 23171 is the name of the byte order property,
    // which a frame does report when read, yet it is expected to be unsupported here, so being
    // reported and being supported are separate answers.
    const struct {
        unsigned text;
        bool supported;
    } names[] = {{23153, true}, {23147, true}, {23180, true}, {23175, true}, {23171, false}, {23105, false}};
    for (const auto& n : names) {
        Imgo::StringBuffer name;
        Imgo::loadCodecText(n.text, name);
        EXPECT_EQ(codec.isSupportedProperty(Id::Custom, &name), n.supported) << n.text;
    }
    // The loop runs one step past each end of the range, so -1 and 17 have to return false. Ids 0,
    // 13 and 16 return true but leave the buffer alone; the initial text makes that visible.
    for (int id = -1; id <= 17; ++id) {
        Imgo::StringBuffer name(Imgo::AsciiStringBuffer("untouched"));
        EXPECT_EQ(codec.getTiffPropertyName(QBTiffFormatCodec::TiffId(id), name), id >= 0 && id <= 16) << id;
        if (id == 0 || id == 13 || id == 16) {
            EXPECT_EQ(ImgoTest::text(name), "untouched") << id;
        }
    }
    Imgo::StringBuffer name, expected;
    codec.getTiffPropertyName(TiffFormatCodec::Artist, name);
    Imgo::loadCodecText(23147, expected);
    EXPECT_EQ(ImgoTest::text(name), ImgoTest::text(expected));
}

// ---- geo-referencing

struct Placement {
    // The scale is the side of a square pixel in units of the coordinate system; x and y are the
    // map position of the outer corner of the first pixel.
    double scale, x, y;
    // The value 4326 makes geoTags() write a geographic model, and other codes make it write a
    // projected one.
    int epsg;
};

// Returns a function that fits Directory::tags. The placement is captured by value because callers
// may pass a temporary that is gone by the time the file is written.
std::function<void(TIFF*)> geoTags(const Placement& p)
{
    return [p](TIFF* tif) {
        const double scale[3] = {p.scale, p.scale, 0};
        // The tie point maps raster position (0, 0, 0) to (x, y, 0). Both scales are positive
        // although the map's y falls as rows go down; GeoTIFF defines the pixel scale that way.
        const double ties[6] = {0, 0, 0, p.x, p.y, 0};
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, ties);
        GTIF* gtif = GTIFNew(tif);
        // A fatal assertion is allowed here because the lambda returns void. It leaves only the
        // lambda, and the failure is still recorded for the test.
        ASSERT_NE(gtif, nullptr);
        const bool geographic = p.epsg == 4326;
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, geographic ? ModelTypeGeographic : ModelTypeProjected);
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        GTIFKeySet(gtif, geographic ? GeographicTypeGeoKey : ProjectedCSTypeGeoKey, TYPE_SHORT, 1, p.epsg);
        if (geographic)
            GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
        // The keys set above live in the GTIF object until this call puts them into the TIFF's
        // tags. It therefore has to come before GTIFFree(), which releases the object and leaves
        // the TIFF open.
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
    };
}

// The geotransform gdalinfo -json reports, or false.
bool gdalGeoTransform(const std::string& path, std::vector<double>& transform)
{
    const std::string out = path + ".json";
    // The paths are quoted so that blanks in them survive the shell. A non-zero exit, which is
    // also what a missing program gives, makes the function return false.
    if (std::system(("gdalinfo -json '" + path + "' > '" + out + "' 2>/dev/null").c_str()) != 0)
        return false;
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = json.find("\"geoTransform\":[");
    if (at == std::string::npos)
        return false;
    transform.clear();
    // The 16 is the length of the text searched for, with its quotes, colon and bracket, so p
    // starts at the first number.
    const char* p = json.c_str() + at + 16;
    // strtod skips blanks and line breaks before a number and leaves end on the comma, which end +
    // 1 steps over. GDAL's order is origin x, pixel width, row rotation, origin y, column
    // rotation, pixel height; a pixel scale of 10 gives a height of -10.
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        transform.push_back(std::strtod(p, &end));
        p = end + 1;
    }
    return true;
}

TEST_F(QBTiffPropertiesTest, GeoTiffPlacementOfEveryBand)
{
    // The units entry is the number of the expected enumerator: 4 for the two projected cases and
    // 25 for the one in degrees.
    const struct {
        const char* name;
        std::uint16_t bps;
        Placement placement;
        int units;
    } cases[] = {
        {"utm-8", 8, {10, 500000, 4000000, 26910}, 4},
        {"utm-16", 16, {2.5, 300000, 5000000, 32633}, 4},
        {"geographic", 8, {0.25, -123.5, 49.25, 4326}, 25},
    };
    for (const auto& c : cases) {
        Directory d;
        d.bps = c.bps;
        d.width = 40;
        d.height = 20;
        d.tags = geoTags(c.placement);
        const std::string path = write(c.name, {d});
        // Each band is a frame of its own, but the geo tags belong to the directory, so all four
        // frames have to report the same placement.
        for (int band = 0; band < 4; ++band) {
            auto f = frame(path, band);
            ASSERT_TRUE(f) << c.name;
            Property p(f->getProperty(FormatCodecPropertyInterface::Correlation));
            const auto* geo = dynamic_cast<QBGeoTiffCorrelation*>(p.get());
            ASSERT_NE(geo, nullptr) << c.name;
            EXPECT_TRUE(geo->isValid());
            EXPECT_EQ(geo->nameResourceId(), 23177u);
            EXPECT_EQ(geo->getUsage(), FormatCodecPropertyInterface::Read);
            const Placement& pl = c.placement;
            EXPECT_EQ(geo->upperLeft(), Imgo::Point2d(pl.x, pl.y)) << c.name;
            // The lower right is the outer corner of the last pixel, not its origin. For utm-8 it
            // is 500000 + 40 * 10 = 500400 and 4000000 - 20 * 10 = 3999800. The scales are exact
            // in binary, so plain equality is enough.
            EXPECT_EQ(geo->lowerRight(), Imgo::Point2d(pl.x + 40 * pl.scale, pl.y - 20 * pl.scale)) << c.name;
            Imgo::Vector2d resolution;
            geo->getResolution(resolution);
            EXPECT_EQ(resolution.x, pl.scale);
            int code = 0;
            geo->getHorizontalEPSGCode(code);
            EXPECT_EQ(code, pl.epsg) << c.name;
            Imgo::FormatCodecCorrelation::Units units{};
            geo->getResolutionUnits(units);
            EXPECT_EQ(int(units), c.units) << c.name;
            EXPECT_EQ(f->dataOrientation(), Imgo::Orientation(0));
            // The geo tags change nothing of the pixels.
            std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
            ASSERT_TRUE(it);
            const std::vector<Bytes> rows = regionRows(*it, c.bps / 8);
            ASSERT_EQ(rows.size(), d.height);
            for (std::uint32_t y = 0; y < d.height; ++y)
                ASSERT_EQ(rows[y], expectedRow(d, 0, band, y, 0, d.width - 1)) << c.name << " row " << y;
        }
    }
}

TEST_F(QBTiffPropertiesTest, GeoTiffPlacementIsWhatGdalinfoReports)
{
    // Only the exit status matters here, so the output is dropped. Without the program there is
    // nothing to compare with, and the test is skipped and not failed.
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        std::uint16_t bps;
        Placement placement;
    } cases[] = {
        {"gdal-utm-8", 8, {10, 500000, 4000000, 26910}},
        {"gdal-utm-16", 16, {0.5, 612345.5, 3456789.25, 32611}},
        {"gdal-geographic", 16, {0.125, 10.0, 55.5, 4326}},
    };
    for (const auto& c : cases) {
        Directory d;
        d.bps = c.bps;
        d.width = 33;
        d.height = 17;
        d.tags = geoTags(c.placement);
        const std::string path = write(c.name, {d});
        std::vector<double> gt;
        ASSERT_TRUE(gdalGeoTransform(path, gt)) << c.name;
        auto f = frame(path, 1);
        ASSERT_TRUE(f) << c.name;
        Property p(f->getProperty(FormatCodecPropertyInterface::Correlation));
        const auto* geo = dynamic_cast<QBGeoTiffCorrelation*>(p.get());
        ASSERT_NE(geo, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(geo->upperLeft().x, gt[0]) << c.name;
        EXPECT_DOUBLE_EQ(geo->upperLeft().y, gt[3]) << c.name;
        // gt[1] is the pixel width and gt[5] the negative pixel height, so both corners are
        // reached by adding. For gdal-utm-16 this is 612345.5 + 33 * 0.5 = 612362 and 3456789.25 -
        // 17 * 0.5 = 3456780.75. The comparison allows a few units in the last place because
        // gdalinfo's numbers pass through decimal text.
        EXPECT_DOUBLE_EQ(geo->lowerRight().x, gt[0] + 33 * gt[1]) << c.name;
        EXPECT_DOUBLE_EQ(geo->lowerRight().y, gt[3] + 17 * gt[5]) << c.name;
        Imgo::Vector2d resolution;
        geo->getResolution(resolution);
        EXPECT_DOUBLE_EQ(resolution.x, gt[1]) << c.name;
        // The codec gives the vertical resolution as a positive size, while the geotransform has
        // it negative for rows that run downwards, hence the changed sign.
        EXPECT_DOUBLE_EQ(resolution.y, -gt[5]) << c.name;
    }
}

TEST_F(QBTiffPropertiesTest, DirectoriesWithoutGeoTagsHaveNoCorrelation)
{
    auto f = frame(write("plain", {Directory()}));
    ASSERT_TRUE(f);
    // A directory without geo tags has to give null, not a placement at the origin.
    EXPECT_EQ(Property(f->getProperty(FormatCodecPropertyInterface::Correlation)), nullptr);
}

// libgeotiff's state is process-wide: a QBTiff reading waits for a TIFF one to end.
TEST_F(QBTiffPropertiesTest, GeoReadingsShareTheTiffCodecsLock)
{
    Directory d;
    d.tags = geoTags({10, 500000, 4000000, 26910});
    const std::string path = write("locked", {d});
    // Each thread gets a handle of its own, because a TIFF handle is not made for use by two
    // threads at once. The m in the mode turns off memory mapping.
    TiffHandle first = tiffOpenFile(path, "rm");
    TiffHandle second = tiffOpenFile(path, "rm");
    ASSERT_TRUE(first && second);
    // holding tells the other thread that the TIFF reading has begun, released is set just before
    // it ends, and sawReleased records what the other thread saw once its own reading had been
    // built.
    std::atomic<bool> holding{false}, released{false}, sawReleased{false};
    std::thread other([&] {
        while (!holding)
            std::this_thread::yield();
        // This constructor is expected to block until the TIFF reading is destroyed. The flag is
        // read right after it, so a constructor that did not wait would find released still false.
        QBGeoTIFFUtils qb(second.get(), false);
        sawReleased = released.load();
        EXPECT_TRUE(qb.hasGeoInfo());
    });
    {
        GeoTIFFUtils tiff(first.get(), false);
        holding = true;
        // The pause gives the other thread time to reach its constructor while this reading is
        // alive. The flag is set before the closing brace destroys the reading, so a thread that
        // waited properly cannot see it as false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
    }
    // Joining comes before sawReleased is checked and before the two handles go out of scope, so
    // the thread is finished with both.
    other.join();
    EXPECT_TRUE(sawReleased);
}

}  // namespace
