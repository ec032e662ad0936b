// The binary grid codec: supported properties, frames of each kind, palettes, the
// property set, the closure set and rows through the row iterator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baigrid_test_support.h"
#include "codec/correlation_cs_info.h"
#include "codec/format_codec_library.h"
#include "codec/grid_codec_skeleton.h"
#include "runtime/text_encoding.h"

namespace {

using namespace BAIGridTest;
using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

// loadCodecText fills a caller's buffer, while the tables below need a value in an initialiser, so
// this returns the buffer by value. The result of the load is not checked here;
// SupportedProperties therefore asserts first that 22110 yields a non-empty text.
Imgo::StringBuffer text(unsigned int id)
{
    Imgo::StringBuffer t;
    Imgo::loadCodecText(id, t);
    return t;
}

// Builds a 4 by 2 grid whose statistics are set apart from its cells: minimum and maximum steer
// the pixel kind, and nothing here makes them agree with the tile. A case may thus claim -40000 to
// 10 while its cells are zeros and voids. Cell type 2 takes a float tile, any other value the
// integer tile.
Coverage kindCoverage(int cellType, double minimum, double maximum)
{
    Coverage c;
    c.cellType = cellType;
    c.minimum = minimum;
    c.maximum = maximum;
    c.mean = 3.25;
    c.deviation = 0.5;
    c.xMin = 1000;
    c.yMin = 2000;
    c.cellWidth = 30;
    c.cellHeight = 20;
    // The integer tile reads back in FramesAndRows as five zero cells, then three voids, 5 + 3 = 8
    // cells in all. The two data bytes match those counts: 0x05 is 5 and 0xFD is -3 as a signed
    // byte. Changing them breaks the expected rows there.
    if (cellType == 2)
        c.tiles = {floatTile({1.5f, -2.0f, 0, 0, 7.25f, 0, 0, 0})};
    else
        c.tiles = {intTile(223, {}, {0x05, 0xFD})};
    return c;
}

// Collects the identifiers in iteration order, so a comparison checks order as well as content.
// The set is rewound first, and each property opened is closed before the step to the next one.
std::vector<int> identifiers(Imgo::FormatCodecPropertySetIterator& set)
{
    std::vector<int> ids;
    for (set.start(); !set.endOfList(); set.step()) {
        ids.push_back(set.openProperty()->getIdentifier());
        set.closeProperty();
    }
    return ids;
}

class BAIGridCodecTest : public CoverageTest {
protected:
    // No test reads this member. It is built before the test body and lives as long as the
    // fixture, so the text lookups in the bodies run while it exists.
    ResourceTexts texts_;
    // Members are destroyed in reverse order of declaration, so the frame goes before the file
    // that opened it. Keep the file first when adding members.
    struct Opened {
        std::unique_ptr<Imgo::ReadImageFileInterface> file;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
    };

    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. A failure therefore comes back as a null frame, and callers
    // assert on it again before they dereference it.
    Opened openFrame(const std::string& path)
    {
        Opened o;
        o.file = open(path);
        if (o.file)
            o.frame.reset(o.file->openFrame(0));
        EXPECT_NE(o.frame, nullptr) << path;
        return o;
    }

    // Takes ownership of the raw pointer that getProperty returns. The result can be null, as
    // VoidData is for 8-bit grids, so callers check it or cast it and check the cast.
    static std::unique_ptr<Id> property(Imgo::ReadImageFileFrameInterface& frame, Id::PropertyIdentifier id)
    {
        return std::unique_ptr<Id>(frame.getProperty(id));
    }
};

// Support is asked of the codec, not of an open frame, and the two answers differ. VoidData and
// the names 22120 and 22122 are refused here, although frames do hand out such properties in the
// tests below.
TEST_F(BAIGridCodecTest, SupportedProperties)
{
    // Guards the table: were the texts not loaded, the named rows would all carry an empty name
    // and prove nothing about the names.
    ASSERT_FALSE(Imgo::toUtf8(text(22110)).empty());
    Imgo::StringBuffer other = Imgo::makeStringBuffer(u"Minimum");
    // Custom is told apart by name alone: the four statistics names are supported, an unrelated
    // "Minimum" is not, and Custom with no name at all is refused. The other identifiers are asked
    // with a null name.
    const struct {
        Id::PropertyIdentifier id;
        Imgo::StringBuffer name;
        bool withName;
        bool supported;
    } kCases[] = {
        {Id::Custom, text(22110), true, true},  {Id::Custom, text(22112), true, true},
        {Id::Custom, text(22114), true, true},  {Id::Custom, text(22116), true, true},
        {Id::Custom, text(22120), true, false}, {Id::Custom, text(22122), true, false},
        {Id::Custom, other, true, false},       {Id::Custom, {}, false, false},
        {Id::Transparency, {}, false, true},    {Id::Correlation, {}, false, true},
        {Id::SampleFormat, {}, false, true},    {Id::VoidData, {}, false, false},
        {Id::Compression, {}, false, false},
    };
    for (const auto& k : kCases) {
        // k is const, so the call gets the address of a mutable copy.
        Imgo::StringBuffer name = k.name;
        EXPECT_EQ(codec.isSupportedProperty(k.id, k.withName ? &name : nullptr), k.supported)
            << int(k.id) << " " << Imgo::toUtf8(k.name);
    }
}

TEST_F(BAIGridCodecTest, TheBuiltInTableMakesTheCodecAsId15)
{
    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::BAIGrid);
    ASSERT_NE(factory, nullptr);
    // The factory hands over a raw pointer, owned here. The cast then proves that the table entry
    // builds this codec class and not some other one.
    std::unique_ptr<Imgo::ImageFormatCodec> made(factory(2));
    EXPECT_NE(dynamic_cast<BAIGridFormatCodec*>(made.get()), nullptr);
    EXPECT_EQ(Grid::constants(Grid::BAIGrid).registryId, 15);
    EXPECT_TRUE(codec.isExtensionMatch("adf"));
    // A null result means that the codec offers no writer; it only reads.
    EXPECT_EQ(codec.writeImage(), nullptr);
}

// Writes one small coverage per row of the table and checks that model, depth, row size, palette
// and property list all follow from cell type, statistics and the presence of a colour map. With 4
// columns, bytesPerRow is 4 times the bytes per pixel: 4, 8 or 16.
TEST_F(BAIGridCodecTest, FrameAnswersByKind)
{
    // In the ids lists the zeros are custom properties. Four of them are present in every row, and
    // a colour map adds a fifth even where the frame stays gray. Only the 8-bit kind turns into a
    // palette model with a map, and it is also the kind without VoidData.
    const struct {
        const char* name;
        int cellType;
        double minimum, maximum;
        bool colourMap;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int bitsUsed;
        int bytesPerRow;
        int paletteEntries;
        std::vector<int> ids;
    } kCases[] = {
        {"float", 2, -3, 8, false, DMA::Gray32f, DMA::Bits32, 32, 16, 0,
         {Id::Correlation, Id::Transparency, Id::VoidData, Id::SampleFormat, 0, 0, 0, 0}},
        {"float with colour map", 2, -3, 8, true, DMA::Gray32f, DMA::Bits32, 32, 16, 0,
         {Id::Correlation, Id::Transparency, Id::VoidData, Id::SampleFormat, 0, 0, 0, 0, 0}},
        {"8-bit palette", 1, 0, 254, true, DMA::Palette, DMA::Bits8, 8, 4, 256,
         {Id::Correlation, Id::Transparency, Id::SampleFormat, 0, 0, 0, 0, 0}},
        {"8-bit gray", 1, 0, 254, false, DMA::Gray, DMA::Bits8, 8, 4, 0,
         {Id::Correlation, Id::Transparency, Id::SampleFormat, 0, 0, 0, 0}},
        {"16-bit with colour map", 1, -1, 254, true, DMA::Gray16i, DMA::Bits16, 16, 8, 0,
         {Id::Correlation, Id::Transparency, Id::VoidData, Id::SampleFormat, 0, 0, 0, 0, 0}},
        {"32-bit", 1, -40000, 10, false, DMA::Gray32i, DMA::Bits32, 32, 16, 0,
         {Id::Correlation, Id::Transparency, Id::VoidData, Id::SampleFormat, 0, 0, 0, 0}},
    };
    for (const auto& k : kCases) {
        // The pointer difference is the row's index, which gives each case a folder of its own, so
        // a grid.clr from one case cannot colour the next.
        const std::string cov =
            write("kind" + std::to_string(&k - kCases), kindCoverage(k.cellType, k.minimum, k.maximum));
        // The map has to be in the folder before the frame is opened, since the frame's model and
        // palette depend on it.
        if (k.colourMap)
            writeText(cov + "/grid.clr", "0 10 20 30\n255 1 2 3\n");
        Opened o = openFrame(cov);
        ASSERT_NE(o.frame, nullptr) << k.name;
        Imgo::ReadImageFileFrameInterface& frame = *o.frame;
        EXPECT_EQ(frame.dataModelType(), k.model) << k.name;
        EXPECT_EQ(frame.bitsPerPixel(), k.bits) << k.name;
        EXPECT_EQ(frame.bitsUsedPerPixel(), k.bitsUsed) << k.name;
        EXPECT_EQ(frame.numPaletteEntries(), k.paletteEntries) << k.name;
        // Integer grids report a signed type even at 8 bits, where the cells run from 0 to 255.
        EXPECT_EQ(frame.dataType(), k.cellType == 2 ? DMA::Float : DMA::SignedInteger) << k.name;
        int rows = 0, columns = 0;
        frame.getDataSize(rows, columns);
        EXPECT_EQ(rows, 2) << k.name;
        EXPECT_EQ(columns, 4) << k.name;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
        ASSERT_NE(it, nullptr) << k.name;
        EXPECT_EQ(it->bytesPerRow(), k.bytesPerRow) << k.name;
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        ASSERT_NE(set, nullptr) << k.name;
        EXPECT_EQ(identifiers(*set), k.ids) << k.name;
        // The buffer is filled with 0xEE first, so the zero expected in entry 1, which the map
        // does not list, shows that getPalette writes unlisted entries too. Entry 0 is compared as
        // one packed number: 10, 20, 30 gives 660510.
        if (k.paletteEntries == 256) {
            unsigned char rgb[256 * 3];
            std::memset(rgb, 0xEE, sizeof rgb);
            frame.getPalette(256, rgb);
            EXPECT_EQ(rgb[0] * 65536 + rgb[1] * 256 + rgb[2], 10 * 65536 + 20 * 256 + 30) << k.name;
            EXPECT_EQ(rgb[255 * 3 + 2], 3) << k.name;
            EXPECT_EQ(rgb[3], 0) << k.name;
        }
        std::unique_ptr<Id> sample = property(frame, Id::SampleFormat);
        auto* format = dynamic_cast<BAIGridSampleFormatProperty*>(sample.get());
        ASSERT_NE(format, nullptr) << k.name;
        EXPECT_EQ(format->getValue(), k.cellType == 2 ? BAIGridSampleFormatProperty::FloatingPoint
                                                      : BAIGridSampleFormatProperty::SignedInteger)
            << k.name;
    }
}

// All four statistics share the identifier Custom, so a lookup by identifier alone returns the
// first, the minimum. The others can be reached by name, using the text resources as keys.
TEST_F(BAIGridCodecTest, StatisticsAreIdentifierZeroPropertiesInOrder)
{
    Opened o = openFrame(write("stats", kindCoverage(1, -40000, 10)));
    ASSERT_NE(o.frame, nullptr);
    std::unique_ptr<Id> first = property(*o.frame, Id::Custom);
    ASSERT_NE(dynamic_cast<BAIGridMinValueProperty*>(first.get()), nullptr);
    // The first two values come from the arguments to kindCoverage, 3.25 and 0.5 from the mean and
    // deviation it sets.
    const struct {
        unsigned int nameId;
        double value;
    } kCases[] = {{22110, -40000}, {22112, 10}, {22114, 3.25}, {22116, 0.5}};
    for (const auto& k : kCases) {
        std::unique_ptr<Id> p(o.frame->getProperty(text(k.nameId)));
        auto* statistic = dynamic_cast<Imgo::FormatCodecDoubleProperty*>(p.get());
        ASSERT_NE(statistic, nullptr) << k.nameId;
        // A statistic is a fixed value: both limits and the default equal the value itself, so the
        // range has no width. The description text has the id after the name's, for instance 22111
        // for 22110.
        double value = 0, low = 0, high = 0, fallback = 0;
        EXPECT_TRUE(statistic->getValue(value));
        statistic->getPropertyLimits(low, high);
        statistic->getDefaultValue(fallback);
        EXPECT_EQ(value, k.value) << k.nameId;
        EXPECT_EQ(low, k.value) << k.nameId;
        EXPECT_EQ(high, k.value) << k.nameId;
        EXPECT_EQ(fallback, k.value) << k.nameId;
        EXPECT_EQ(p->getIdentifier(), Id::Custom) << k.nameId;
        EXPECT_TRUE(p->isRequired()) << k.nameId;
        EXPECT_EQ(p->getDescription(), text(k.nameId + 1)) << k.nameId;
    }
}

TEST_F(BAIGridCodecTest, TransparencyAndVoidData)
{
    // 8-bit grids deliver voids as 255: that entry alone is transparent, real 0 cells stay.
    for (bool colourMap : {false, true}) {
        // Statistics of 0 to 254 select the 8-bit kind, which leaves 255 free for voids. The
        // colour map lists entry 1 alone; its presence moves the alphas from the gray call to the
        // palette call, and unlisted entries such as 0 and 254 stay opaque.
        const std::string cov = write(colourMap ? "t8-palette" : "t8-gray", kindCoverage(1, 0, 254));
        if (colourMap)
            writeText(cov + "/a.clr", "1 1 1 1\n");
        Opened o = openFrame(cov);
        ASSERT_NE(o.frame, nullptr);
        std::unique_ptr<Id> p = property(*o.frame, Id::Transparency);
        auto* t = dynamic_cast<BAIGridTransparencyProperty*>(p.get());
        ASSERT_NE(t, nullptr);
        unsigned char alphas[256];
        // 0x11 is neither of the two expected alphas, so an entry left unwritten would fail the
        // checks.
        std::memset(alphas, 0x11, sizeof alphas);
        EXPECT_TRUE(colourMap ? t->getPaletteAlphas(alphas) : t->getGrayAlphas(alphas)) << colourMap;
        EXPECT_EQ(alphas[255], 0) << colourMap;
        EXPECT_EQ(alphas[0], 255) << colourMap;
        EXPECT_EQ(alphas[254], 255) << colourMap;
        EXPECT_EQ(property(*o.frame, Id::VoidData), nullptr);
    }
    // Kinds wider than 8 bits mark voids by one key colour, the bit pattern of the void value:
    // -32768 is 0x8000 in 16 bits, -2147483647 is 0x80000001, and the lowest finite float is
    // 0xFF7FFFFF.
    const struct {
        const char* name;
        int cellType;
        double minimum, maximum;
        int keyBits;
        std::uint32_t key;
        Imgo::FormatCodecVoidDataProperty::DataType voidType;
    } kCases[] = {
        {"16-bit", 1, -1, 254, 16, 0x8000, Imgo::FormatCodecVoidDataProperty::Short},
        {"32-bit", 1, -40000, 10, 32, 0x80000001u, Imgo::FormatCodecVoidDataProperty::Int},
        {"float", 2, 0, 1, 32, 0xFF7FFFFFu, Imgo::FormatCodecVoidDataProperty::Float},
    };
    for (const auto& k : kCases) {
        Opened o = openFrame(write(std::string("t-") + k.name, kindCoverage(k.cellType, k.minimum, k.maximum)));
        ASSERT_NE(o.frame, nullptr) << k.name;
        std::unique_ptr<Id> p = property(*o.frame, Id::Transparency);
        auto* t = dynamic_cast<BAIGridTransparencyProperty*>(p.get());
        ASSERT_NE(t, nullptr) << k.name;
        EXPECT_EQ(t->getTransparencyModel(), Imgo::FormatCodecTransparency::KeyColors) << k.name;
        // Must stop the test on failure: the variables passed to getKeyColors below have room for
        // a single key.
        ASSERT_EQ(t->numKeyColors(), 1) << k.name;
        EXPECT_EQ(t->keyColorComponentBits(), k.keyBits) << k.name;
        std::uint32_t key = 0;
        // The key is written at the width that keyColorComponentBits reports, so the receiving
        // variable must have that width before the value is widened for comparison.
        if (k.keyBits == 16) {
            unsigned short s = 0;
            EXPECT_TRUE(t->getKeyColors(&s));
            key = s;
        } else {
            unsigned int i = 0;
            EXPECT_TRUE(t->getKeyColors(&i));
            key = i;
        }
        EXPECT_EQ(key, k.key) << k.name;
        std::unique_ptr<Id> v = property(*o.frame, Id::VoidData);
        auto* voidData = dynamic_cast<BAIGridVoidDataProperty*>(v.get());
        ASSERT_NE(voidData, nullptr) << k.name;
        EXPECT_EQ(voidData->dataType(), k.voidType) << k.name;
    }
}

// Georeferencing comes from two sources. Bounds and cell size give corner, resolution and size in
// every case, while units and description depend on prj.adf. The insertion point is the corner
// with the lowest x and y.
TEST_F(BAIGridCodecTest, CorrelationFromBoundsAndProjection)
{
    using CS = CorrelationCSInfo;
    Imgo::StringBuffer geographic, utm, unknown;
    CS::getDescGeo(geographic, CS::NAD27);
    CS::getDescZoneNum(utm, CS::NAD83, CS::UTM, 17);
    CS::getDescUnknown(unknown, CS::WGS84);
    // Without prj.adf there are no units and no description. A UTM projection lacking its zone
    // still has a description, but it falls back to the unknown form for its datum, and with no
    // Units keyword the units stay Unitless.
    const struct {
        const char* name;
        const char* prj;  // null: no projection file
        Imgo::FormatCodecCorrelation::Units units;
        bool hasDescription;
        Imgo::StringBuffer description;
    } kCases[] = {
        {"none", nullptr, Imgo::FormatCodecCorrelation::Unitless, false, {}},
        {"geographic", "Projection GEOGRAPHIC\nDatum NAD27\nUnits dd\n", Imgo::FormatCodecCorrelation::Degrees, true,
         geographic},
        {"utm", "Projection UTM\nZone 17\nDatum NAD83\nUnits METERS\n", Imgo::FormatCodecCorrelation::Meters, true,
         utm},
        {"utm without zone", "Projection UTM\nDatum WGS84\n", Imgo::FormatCodecCorrelation::Unitless, true, unknown},
    };
    for (const auto& k : kCases) {
        const std::string cov = write(std::string("c-") + k.name, kindCoverage(1, -40000, 10));
        if (k.prj != nullptr)
            writeText(cov + "/prj.adf", k.prj);
        Opened o = openFrame(cov);
        ASSERT_NE(o.frame, nullptr) << k.name;
        std::unique_ptr<Id> p = property(*o.frame, Id::Correlation);
        auto* c = dynamic_cast<BAIGridCorrelationProperty*>(p.get());
        ASSERT_NE(c, nullptr) << k.name;
        Imgo::Point3d corner;
        c->getInsertionPoint(corner);
        EXPECT_EQ(corner.x, 1000) << k.name;
        EXPECT_EQ(corner.y, 2000) << k.name;
        Imgo::Vector2d resolution;
        c->getResolution(resolution);
        EXPECT_EQ(resolution.x, 30) << k.name;
        EXPECT_EQ(resolution.y, 20) << k.name;
        Imgo::Size size;
        c->getImageSize(size);
        EXPECT_EQ(size, Imgo::Size(4, 2)) << k.name;
        Imgo::FormatCodecCorrelation::Units units;
        c->getResolutionUnits(units);
        EXPECT_EQ(units, k.units) << k.name;
        EXPECT_EQ(c->hasCoordinateSystemDescription(), k.hasDescription) << k.name;
        Imgo::StringBuffer description;
        c->getCoordinateSystemDescription(description);
        EXPECT_EQ(Imgo::toUtf8(description), Imgo::toUtf8(k.description)) << k.name;
        // Two empty strings would pass the comparison above, so the text is also required to have
        // content.
        if (k.hasDescription) {
            EXPECT_FALSE(Imgo::toUtf8(description).empty()) << k.name;
        }
    }
}

// The order is fixed and does not depend on the path used: opening through hdr.adf still lists
// w001001.adf first. Optional files follow the five required ones.
TEST_F(BAIGridCodecTest, ClosureSetListsTheFilesInTheOrderRead)
{
    const std::string cov = write("closure", kindCoverage(1, 0, 254));
    writeText(cov + "/prj.adf", "Projection UTM\n");
    auto file = open(cov + "/hdr.adf");
    std::vector<std::string> names;
    for (int i = 0; i < file->numClosureSetFiles(); ++i)
        names.push_back(std::filesystem::path(Imgo::toUtf8(file->getClosureSetFilename(i).string())).filename());
    EXPECT_EQ(names, (std::vector<std::string>{"w001001.adf", "hdr.adf", "dblbnd.adf", "sta.adf", "w001001x.adf",
                                               "prj.adf"}));
    // Valid indexes run from 0 to 5 here; one past the end and a negative index both give an
    // unspecified specifier instead of failing.
    EXPECT_EQ(file->getClosureSetFilename(6).type(), Imgo::FileSpecifier::Unspecified);
    EXPECT_EQ(file->getClosureSetFilename(-1).type(), Imgo::FileSpecifier::Unspecified);
    EXPECT_EQ(file->getClosureSetFilename(0), ImgoTest::pathSpecifier(cov + "/w001001.adf"));

    // Two more files take the places after prj.adf, indexes 6 and 7. The folder is opened again so
    // that they are seen; two arbitrary bytes are enough for vat.adf to be listed.
    writeBytes(cov + "/vat.adf", {1, 2});
    writeText(cov + "/legend.clr", "0 1 2 3\n");
    auto more = open(cov);
    ASSERT_EQ(more->numClosureSetFiles(), 8);
    EXPECT_EQ(more->getClosureSetFilename(6), ImgoTest::pathSpecifier(cov + "/vat.adf"));
    EXPECT_EQ(more->getClosureSetFilename(7), ImgoTest::pathSpecifier(cov + "/legend.clr"));
}

// Statistics of -1 to 254 select the 16-bit kind, so voids arrive as 0x8000. Frame 0 is the sole
// frame, and other indexes give null.
TEST_F(BAIGridCodecTest, FramesAndRows)
{
    auto file = open(write("rows", kindCoverage(1, -1, 254)));
    EXPECT_EQ(file->numFrames(), 1);
    EXPECT_EQ(file->openFrame(1), nullptr);
    EXPECT_EQ(file->openFrame(-1), nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isAccessModeSupported(0));
    EXPECT_FALSE(frame->isAccessModeSupported(1));
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->numRows(), 2);
    EXPECT_EQ(it->numColumns(), 4);
    std::uint16_t row[4];
    // Wraps the row array without copying: 4 columns of 2 bytes make the 8 bytes of one row.
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row), 8);
    it->start();
    it->getRow(buffer);
    EXPECT_EQ(std::vector<std::uint16_t>(row, row + 4), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    // Advancing and reading are separate steps. getRow leaves the position alone, which is why the
    // short read further down sees the second row again.
    EXPECT_TRUE(it->nextRow());
    it->getRow(buffer);
    EXPECT_EQ(std::vector<std::uint16_t>(row, row + 4), (std::vector<std::uint16_t>{0, 0x8000, 0x8000, 0x8000}));
    // A short buffer gets the start of the row; rows past the last are zeros.
    unsigned char shortRow[3] = {0xEE, 0xEE, 0xEE};
    Imgo::StaticBuffer shortBuffer(shortRow, 3);
    it->getRow(shortBuffer);
    EXPECT_EQ(shortRow[0], 0);
    EXPECT_EQ(shortRow[2], 0x00);  // low byte of 0x8000
    // The step past the last row still returns true, so the result of nextRow cannot end a loop;
    // numRows has to.
    EXPECT_TRUE(it->nextRow());
    std::memset(row, 0xEE, sizeof row);
    it->getRow(buffer);
    EXPECT_EQ(std::vector<std::uint16_t>(row, row + 4), (std::vector<std::uint16_t>(4, 0)));
}

// The descriptions sit in the third attr element, and they count only because the overview also
// yields a colour table, which makes this 8-bit grid a palette. The frame then offers a flag under
// 22120 and the set under 22122.
TEST_F(BAIGridCodecTest, ValueDescriptionsBecomeAnInclusiveSet)
{
    const std::string cov = write("descriptions", kindCoverage(1, 0, 254));
    writeText(cov + "/Metadata.xml",
              "<eainfo><detailed><attr/><attr/><attr><attrdomv>"
              "<edom><edomv>3</edomv><edomvd>Wetland</edomvd></edom>"
              "<edom><edomv>1</edomv><edomvd>Open water</edomvd></edom>"
              "</attrdomv></attr></detailed><overview><eaover>0 1 0 0.000000000001 0 1 0.0000000000"
              "</eaover></overview></eainfo>");
    Opened o = openFrame(cov);
    ASSERT_NE(o.frame, nullptr);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Palette);
    std::unique_ptr<Id> flag(o.frame->getProperty(text(22120)));
    ASSERT_NE(dynamic_cast<BAIGridBooleanProperty*>(flag.get()), nullptr);
    std::unique_ptr<Id> p(o.frame->getProperty(text(22122)));
    auto* set = dynamic_cast<BAIGridInclusivePropertySet*>(p.get());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getNumProperties(), 2);
    // The file lists code 3 before 1, yet members come out ordered by code. Each uses the code as
    // both name and description and holds the description text as value, with a byte limit equal
    // to its length: 10 for "Open water".
    const char* codes[] = {"1", "3"};
    const char* texts[] = {"Open water", "Wetland"};
    for (int i = 0; i < 2; ++i) {
        auto* member = dynamic_cast<BAIGridStringProperty*>(set->getProperty(i));
        ASSERT_NE(member, nullptr) << i;
        EXPECT_EQ(Imgo::toUtf8(member->getName()), codes[i]);
        EXPECT_EQ(Imgo::toUtf8(member->getDescription()), codes[i]);
        Imgo::StringBuffer value;
        member->getValue(value);
        EXPECT_EQ(Imgo::toUtf8(value), texts[i]);
        EXPECT_EQ(member->maximumStringBytes(), int(std::strlen(texts[i])));
    }
}

// Recognition and validity are separate. With a cell width of 0 the file object is still made, but
// it has no frame and an empty closure set. A folder without coverage files is already turned away
// by isDecodableFile.
TEST_F(BAIGridCodecTest, InvalidCoverageGivesNoFrame)
{
    Coverage c = kindCoverage(1, 0, 254);
    c.cellWidth = 0;
    auto file = open(write("invalid", c));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->openFrame(0), nullptr);
    EXPECT_EQ(file->numClosureSetFiles(), 0);
    EXPECT_EQ(file->getClosureSetFilename(0).type(), Imgo::FileSpecifier::Unspecified);
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(folder("nothing-here")), nullptr),
              BAIGridFormatCodec::NotThisFormat);
}

}  // namespace
