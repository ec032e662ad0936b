// Binary grid coverage files: the folder rule, recognition, derived size and kind, the
// projection file, colour sources and hostile headers.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "baigrid_test_support.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

using namespace BAIGridTest;

// Makes a grid whose cells all equal the minimum: the tile carries that value as four big-endian
// bytes and no cell data. The maximum goes into the statistics alone. With the default 4 by 2
// size, (7, 7) reads back as eight sevens.
Coverage constantCoverage(std::int32_t minimum, std::int32_t maximum)
{
    Coverage c;
    c.minimum = minimum;
    c.maximum = maximum;
    Bytes min;
    putBe32(min, std::uint32_t(minimum));
    c.tiles = {intTile(0, min, {})};
    return c;
}

class BAIGridDatasetTest : public CoverageTest {};

// A path that ends in .adf, in any letter case, loses its last component, with either slash or
// backslash as separator. Other paths count as the folder itself, so .adfx stays whole. A bare
// file name gives the current folder.
TEST(BAIGridFolder, PathsNameTheirCoverageFolder)
{
    const struct {
        const char16_t* path;
        const char16_t* folder;
    } kCases[] = {
        {u"/data/cov/hdr.adf", u"/data/cov"},
        {u"/data/cov/w001001.ADF", u"/data/cov"},
        {u"C:\\data\\cov\\hdr.adf", u"C:\\data\\cov"},
        {u"x.adf", u"."},
        {u"/x.adf", u"."},  // a separator at position 0 is not looked at
        {u"/data/cov", u"/data/cov"},
        {u"/data/cov.adfx", u"/data/cov.adfx"},
    };
    for (const auto& k : kCases)
        EXPECT_EQ(coverageFolder(k.path), k.folder) << Imgo::toUtf8(Imgo::makeStringBuffer(k.path));
}

TEST_F(BAIGridDatasetTest, FolderAndItsFilesOpenTheSameCoverage)
{
    Coverage c = constantCoverage(7, 7);
    const std::string cov = write("cov", c);
    // Gives the folder a second header whose name differs in case alone, which needs a
    // case-sensitive file system. The upper-case path must still lead to the same coverage.
    std::filesystem::copy_file(cov + "/hdr.adf", cov + "/hdr.ADF");
    for (const std::string& path : {cov, cov + "/hdr.adf", cov + "/w001001.adf", cov + "/hdr.ADF"}) {
        EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), BAIGridFormatCodec::Decodable)
            << path;
        auto d = dataset(path);
        ASSERT_TRUE(d->isValid()) << path;
        EXPECT_EQ(d->columns(), 4) << path;
        EXPECT_EQ(cells(*d), std::vector<std::uint32_t>(8, 7)) << path;
    }
}

// Two folders hold the same six files, one with lower-case and one with upper-case names. Each
// file, the folder, and the folder with a trailing slash must open the same grid, projection
// included.
TEST_F(BAIGridDatasetTest, AnyFileOfTheCoverageOpensItWhateverTheCaseOfItsNames)
{
    const char* const kFiles[] = {"hdr.adf", "w001001.adf", "w001001x.adf", "dblbnd.adf", "sta.adf", "prj.adf"};
    const Coverage c = constantCoverage(7, 7);
    const std::string lower = write("lower", c);
    writeText(lower + "/prj.adf", "Projection UTM\nZone 17\nUnits METERS\n");
    // The same coverage as a case-blind file system's copy names it.
    const std::string upper = write("upper", c);
    writeText(upper + "/prj.adf", "Projection UTM\nZone 17\nUnits METERS\n");
    for (const char* name : kFiles) {
        std::string big(name);
        // toupper is defined for unsigned char values and EOF, hence the cast before the call.
        for (char& ch : big)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        std::filesystem::rename(upper + "/" + name, upper + "/" + big);
    }
    for (const std::string& cov : {lower, upper}) {
        std::vector<std::string> paths{cov, cov + "/"};
        for (const auto& entry : std::filesystem::directory_iterator(cov))
            paths.push_back(entry.path().string());
        // Two spellings of the folder plus six files make 8 paths. The assertion also shows that
        // the renaming left no lower-case duplicates behind.
        ASSERT_EQ(paths.size(), 8u) << cov;
        for (const std::string& path : paths) {
            EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), BAIGridFormatCodec::Decodable)
                << path;
            auto d = dataset(path);
            ASSERT_TRUE(d->isValid()) << path;
            EXPECT_EQ(d->columns(), 4) << path;
            EXPECT_EQ(d->rows(), 2) << path;
            EXPECT_EQ(cells(*d), std::vector<std::uint32_t>(8, 7)) << path;
            ASSERT_NE(d->projection(), nullptr) << path;
            EXPECT_EQ(d->projection()->zone, 17) << path;
            // Six files, under the names the folder gives them.
            ASSERT_EQ(d->numClosureFiles(), 6) << path;
            // Checks that the listed names are those on disk: on a case-sensitive file system a
            // fixed lower-case name would not exist in the upper folder.
            for (int i = 0; i < d->numClosureFiles(); ++i)
                EXPECT_TRUE(std::filesystem::exists(Imgo::toUtf8(d->closureFile(i).string()))) << path << " " << i;
        }
    }
    // Only names that differ in case alone stand in for a missing file.
    const std::string other = write("other", c);
    std::filesystem::rename(other + "/sta.adf", other + "/sta.adf.bak");
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(other), nullptr), BAIGridFormatCodec::NotThisFormat);
}

// No file named x.adf is written; the name serves merely to point at the current folder, whose own
// files are then read.
TEST_F(BAIGridDatasetTest, BareFileNameUsesTheWorkingFolder)
{
    const std::string cov = write("here", constantCoverage(3, 3));
    // With a null buffer glibc's getcwd allocates the result, so it is released with std::free
    // below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(cov.c_str()), 0);
    // Results are stored and checked after the working folder is restored, so a failed expectation
    // cannot leave later tests running in the coverage folder. The dataset is released before the
    // change back as well.
    const bool recognised = isBinaryGridCoverage(ImgoTest::pathSpecifier("x.adf"));
    auto d = dataset("x.adf");
    const bool valid = d->isValid();
    d.reset();
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_TRUE(recognised);
    EXPECT_TRUE(valid);
}

// Each case damages one file of an otherwise complete coverage. Bounds and statistics both need 32
// bytes, the size of four doubles: 31 is refused and 32 accepted.
TEST_F(BAIGridDatasetTest, RecognitionNeedsEveryFileWithItsMagicAndLength)
{
    // keep applies only when remove is false; rows that delete the file carry 0 there as a filler.
    const struct {
        const char* name;
        const char* file;
        std::size_t keep;  // bytes left of the file, or
        bool remove;
        bool recognised;
    } kCases[] = {
        {"complete", "hdr.adf", 308, false, true},
        {"no header", "hdr.adf", 0, true, false},
        {"header cut before its zero byte", "hdr.adf", 7, false, false},
        // A 24-byte statistics file is refused (32 bytes are read); GDAL accepts 24.
        {"24-byte statistics", "sta.adf", 24, false, false},
        {"32-byte statistics", "sta.adf", 32, false, true},
        {"short bounds", "dblbnd.adf", 31, false, false},
        {"no tile file", "w001001.adf", 0, true, false},
        {"no index", "w001001x.adf", 0, true, false},
    };
    for (const auto& k : kCases) {
        const std::string cov = write(std::string("rec-") + std::to_string(&k - kCases), constantCoverage(1, 1));
        const std::string path = cov + "/" + k.file;
        if (k.remove)
            std::filesystem::remove(path);
        else
            std::filesystem::resize_file(path, k.keep);
        EXPECT_EQ(isBinaryGridCoverage(ImgoTest::pathSpecifier(cov)), k.recognised) << k.name;
    }
    const std::string bad = write("bad-magic", constantCoverage(1, 1));
    Bytes header = constantCoverage(1, 1).header();
    // Alters one byte and keeps the length, so the refusal can come only from the content of the
    // header.
    header[6] = '3';
    writeBytes(bad + "/hdr.adf", header);
    EXPECT_FALSE(isBinaryGridCoverage(ImgoTest::pathSpecifier(bad)));
    Bytes index(100, 0);
    writeBytes(bad + "/w001001x.adf", index);
    EXPECT_FALSE(isBinaryGridCoverage(ImgoTest::pathSpecifier(bad)));
}

// Opening differs from the recognition call, which reports an incomplete folder through its return
// value: openImage throws when a required file is absent.
TEST_F(BAIGridDatasetTest, MissingRequiredFileThrowsFromOpenImage)
{
    const std::string cov = write("missing", constantCoverage(1, 1));
    std::filesystem::remove(cov + "/sta.adf");
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(cov);
    // The exception is thrown as a pointer, so the handler must catch it as one and delete it.
    // Should openImage return after all, its result is deleted and the test fails.
    try {
        delete codec.openImage(&file);
        ADD_FAILURE() << "no exception";
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

// The kind is the narrowest that holds the range and still leaves a value free for voids. 0 to 254
// fits 8 bits with 255 reserved, whereas 0 to 255 needs 16 bits. In 16 bits -32768 is reserved, so
// the range ends at -32767 and 32767, and a maximum of 32768 moves on to 32 bits.
TEST_F(BAIGridDatasetTest, StatisticsChooseKindAndVoid)
{
    const struct {
        int cellType;
        double minimum, maximum;
        BAIGridDataset::PixelKind kind;
        double voidValue;
    } kCases[] = {
        {1, 0, 254, BAIGridDataset::Kind8, 255.0},
        {1, -1, 254, BAIGridDataset::Kind16, -32768.0},
        {1, 0, 255, BAIGridDataset::Kind16, -32768.0},
        {1, -32767, 32767, BAIGridDataset::Kind16, -32768.0},
        {1, -40000, 10, BAIGridDataset::Kind32, -2147483647.0},
        {1, 0, 32768, BAIGridDataset::Kind32, -2147483647.0},
        {2, 0, 1, BAIGridDataset::KindFloat, -3.4028234663852886e+38},
    };
    // The constant tile stays the same in all cases, even for cell type 2, because this test looks
    // at the kind and void value and reads no cells.
    for (const auto& k : kCases) {
        Coverage c = constantCoverage(0, 0);
        c.cellType = k.cellType;
        c.minimum = k.minimum;
        c.maximum = k.maximum;
        auto d = dataset(write("kind" + std::to_string(&k - kCases), c));
        ASSERT_TRUE(d->isValid());
        EXPECT_EQ(d->pixelKind(), k.kind) << k.minimum << ".." << k.maximum;
        EXPECT_EQ(d->voidValue(), k.voidValue) << k.minimum << ".." << k.maximum;
    }
}

// Half a cell is added before the division and the fraction is dropped: 1015 / 30 = 33.8 gives 33
// columns and 515 / 30 = 17.2 gives 17 rows.
TEST_F(BAIGridDatasetTest, SizeFromBoundsAndCellSize)
{
    Coverage c = constantCoverage(1, 1);
    c.cellWidth = c.cellHeight = 30;
    // A tile 256 cells wide covers all 33 columns, so each band of rows needs a single tile.
    c.tileWidth = 256;
    c.tileHeight = 4;
    const std::string cov = write("size", c);
    // The order in the file is lowest x, lowest y, highest x, highest y. The file is replaced
    // after write, so the size comes from these bounds and not from the tile.
    Bytes bounds;
    for (double v : {0.0, 0.0, 1000.0, 500.0})
        putDouble(bounds, v);
    writeBytes(cov + "/dblbnd.adf", bounds);
    auto d = dataset(cov);
    ASSERT_TRUE(d->isValid());
    EXPECT_EQ(d->columns(), 33);  // (1000 + 15) / 30
    EXPECT_EQ(d->rows(), 17);     // (500 + 15) / 30
    // The bound is kept as read and not moved to the edge of the last whole column, which would be
    // 33 * 30 = 990.
    EXPECT_EQ(d->xMax(), 1000.0);
}

// Each row breaks one geometry value while the files keep their lengths. The dataset must end up
// invalid without throwing; the codec then still returns a file object, but one with no frame and
// no closure files.
TEST_F(BAIGridDatasetTest, HostileGeometryLeavesTheDatasetInvalid)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN needs its own rows because every ordered comparison with it is false, so a plain test
    // for width <= 0 lets it through. Other rows aim at overflow: 1 / 1e-300 columns exceed an
    // int, and 65536 * 65536 cells is 2^32, which wraps to 0 in 32 bits. The last row would need
    // 536870912 tiles of width 4 in a single band.
    const struct {
        const char* name;
        double cellWidth;
        double xMax;  // with xMin 0
        std::uint32_t tileWidth, tileHeight;
    } kCases[] = {
        {"zero cell width", 0, 4, 4, 2},
        {"negative cell width", -1, 4, 4, 2},
        {"NaN cell width", nan, 4, 4, 2},
        {"infinite bound", 1, inf, 4, 2},
        {"NaN bound", 1, nan, 4, 2},
        {"no columns", 1, -10, 4, 2},
        {"columns beyond an int", 1e-300, 1, 4, 2},
        {"zero tile width", 1, 4, 0, 2},
        {"zero tile height", 1, 4, 4, 0},
        {"tile side beyond the limit", 1, 4, 0x7FFFFFFF, 2},
        {"tile cells beyond the limit", 1, 4, 65536, 65536},
        // 2^31 - 1 columns in one tile row of height 2: far more than the index holds.
        {"band beyond the index", 1, 2147483647.0, 4, 2},
    };
    for (const auto& k : kCases) {
        const std::string cov = write(std::string("hostile") + std::to_string(&k - kCases), constantCoverage(1, 1));
        Bytes header = constantCoverage(1, 1).header();
        // Cell width is a double at byte 256, tile width and height are big-endian integers at 296
        // and 304. They are patched in place, so the rest of the header stays valid.
        setDouble(header, 256, k.cellWidth);
        setBe32(header, 296, k.tileWidth);
        setBe32(header, 304, k.tileHeight);
        writeBytes(cov + "/hdr.adf", header);
        Bytes bounds;
        for (double v : {0.0, 0.0, k.xMax, 2.0})
            putDouble(bounds, v);
        writeBytes(cov + "/dblbnd.adf", bounds);
        auto d = dataset(cov);
        EXPECT_FALSE(d->isValid()) << k.name;
        auto file = open(cov);
        ASSERT_NE(file, nullptr) << k.name;
        EXPECT_EQ(file->openFrame(0), nullptr) << k.name;
        EXPECT_EQ(file->numClosureSetFiles(), 0) << k.name;
    }
}

// The dataset is built directly here, without the recognition step that also checks lengths, so
// its own reading has to notice a short file and turn invalid.
TEST_F(BAIGridDatasetTest, ShortHeaderFilesLeaveTheDatasetInvalid)
{
    for (const char* name : {"hdr.adf", "dblbnd.adf", "sta.adf"}) {
        // The first letters h, d and s differ, which keeps the three folders apart. 20 bytes is
        // less than the 32 that bounds and statistics need.
        const std::string cov = write(std::string("short-") + name[0], constantCoverage(1, 1));
        std::filesystem::resize_file(cov + "/" + name, 20);
        EXPECT_FALSE(dataset(cov)->isValid()) << name;
    }
    const std::string cov = write("short-index", constantCoverage(1, 1));
    // The index file is shortened to 26 bytes, and the dataset must turn invalid for it just as
    // for the other files.
    std::filesystem::resize_file(cov + "/w001001x.adf", 26);
    EXPECT_FALSE(dataset(cov)->isValid());
}

// Keywords and values are separated by spaces, tabs or line ends of either style, even all on one
// line. Unknown or absent values give 0 and leave the grid valid.
TEST_F(BAIGridDatasetTest, ProjectionFileKeywords)
{
    // A value is taken by its first word: Old gives datum 5, and the word Datum at the end of that
    // line does not change it. hasZone separates an absent zone from a number, since zone is 0
    // without one.
    const struct {
        const char* text;
        int kind, datum, units;
        bool hasZone;
        int zone;
    } kCases[] = {
        {"Projection utm\nZone 17\nUnits METERS\nDatum Old Hawaii Datum\n", 2, 5, 1, true, 17},
        {"Projection GEOGRAPHIC\nDatum NAD27\nUnits dd\nSpheroid CLARKE1866\n", 1, 2, 2, false, 0},
        {"Projection    SPCS\r\nZone 3601\r\nDatum NAD83\r\nUnits FEET\r\nZunits NO\r\n", 3, 1, 0, true, 3601},
        {"Projection\tALBERS\tDatum\tWGS84", 4, 4, 0, false, 0},
        {"Projection LAMBERT_AZIMUTHAL\nDatum Puerto\n", 6, 6, 0, false, 0},
        {"Projection MERCATOR\nDatum NONE\n", 0, 0, 0, false, 0},
        {"Projection", 0, 0, 0, false, 0},  // no value
    };
    for (const auto& k : kCases) {
        const std::string cov = write("prj" + std::to_string(&k - kCases), constantCoverage(1, 1));
        writeText(cov + "/prj.adf", k.text);
        auto d = dataset(cov);
        ASSERT_TRUE(d->isValid()) << k.text;
        ASSERT_NE(d->projection(), nullptr) << k.text;
        EXPECT_EQ(d->projection()->kind, k.kind) << k.text;
        EXPECT_EQ(d->projection()->datum, k.datum) << k.text;
        EXPECT_EQ(d->projection()->units, k.units) << k.text;
        EXPECT_EQ(d->projection()->hasZone, k.hasZone) << k.text;
        EXPECT_EQ(d->projection()->zone, k.zone) << k.text;
    }
    // A null projection means that there is no prj.adf. A file without usable values, such as the
    // lone word Projection above, gives an object filled with zeros instead.
    EXPECT_EQ(dataset(write("noprj", constantCoverage(1, 1)))->projection(), nullptr);
}

// A value matches when it is a leading part of a table name, ignoring case, so "utm" and "Geo"
// match while the longer "UTMX" does not. An empty value would begin every name and is therefore
// expected to give 0. NAD begins more than one datum, and the earlier row wins.
TEST(BAIGridNames, KeywordTablesTakeLeadingParts)
{
    EXPECT_EQ(projectionFromName("utm"), 2);
    EXPECT_EQ(projectionFromName("Geo"), 1);
    EXPECT_EQ(projectionFromName("UTMX"), 0);
    EXPECT_EQ(projectionFromName(""), 0);
    EXPECT_EQ(datumFromName("Old"), 5);
    EXPECT_EQ(datumFromName("NAD"), 1);  // the first row that the value begins
    EXPECT_EQ(unitsFromName("meter"), 1);
    EXPECT_EQ(unitsFromName("d"), 2);
}

class BAIGridColourTest : public CoverageTest {
protected:
    // The map is written before the dataset is built, since the colours are picked up at that
    // point. The folder is named after the test case, so cases do not share a map.
    std::unique_ptr<BAIGridDataset> withMap(const std::string& name, const std::string& map)
    {
        const std::string cov = write(name, constantCoverage(1, 1));
        writeText(cov + "/colours.clr", map);
        return dataset(cov);
    }
};

// Each line is an index and three values separated by spaces. Lines with a tab, too few numbers, a
// leading # or an index outside 0 to 255 are skipped, and the rest still count. The table holds
// three bytes per entry, so entry i starts at i * 3.
TEST_F(BAIGridColourTest, ColourMapLines)
{
    auto d = withMap("clr", "# 1 9 9 9\n1 10 20 30\n300 1 2 3\n5 256 0 0\n2\t4 5 6\n-1 7 7 7\n1  11  21  31\n3 1 2\n");
    ASSERT_TRUE(d->hasColourTable());
    const unsigned char* t = d->colourTable();
    EXPECT_EQ(t[1 * 3 + 0], 11);  // the later line for the same index wins
    EXPECT_EQ(t[1 * 3 + 2], 31);
    EXPECT_EQ(t[5 * 3 + 0], 0);  // 256 reduced to 8 bits
    for (int i : {0, 2, 3, 255})
        EXPECT_EQ(t[i * 3] + t[i * 3 + 1] + t[i * 3 + 2], 0) << i;  // comments, tabs, short lines, -1
    // The map that supplied the colours is the last of the closure files.
    EXPECT_EQ(d->closureFile(d->numClosureFiles() - 1),
              ImgoTest::pathSpecifier(folder("clr") + "/colours.clr"));

    // A map without one usable line counts as no table at all, not as a black one.
    auto none = withMap("clr-empty", "# only a comment\n300 1 2 3\n");
    EXPECT_FALSE(none->hasColourTable());
}

// Walks through the order of preference: a map in the coverage folder, then one in its parent,
// then the metadata. A new dataset is built after each change of files because an existing one
// keeps the colours it was made with.
TEST_F(BAIGridColourTest, ParentMapOnlyWithoutALocalOneAndMetadataOnlyWithoutAnyMap)
{
    const std::string metadata =
        "<metadata><eainfo><overview><eaover>Colours: 0 0.0 1.0 0.00000000001 0.0 0.0 1.0000000000"
        "</eaover></overview></eainfo></metadata>";
    const std::string parent = folder("parent");
    const std::string cov = write("parent/cov", constantCoverage(1, 1));
    writeText(parent + "/up.clr", "0 1 2 3\n");
    auto fromParent = dataset(cov);
    ASSERT_TRUE(fromParent->hasColourTable());
    EXPECT_EQ(fromParent->colourTable()[2], 3);

    writeText(cov + "/Metadata.xml", metadata);
    EXPECT_EQ(dataset(cov)->colourTable()[2], 3);  // a map anywhere beats the metadata

    // The extension matches in any letter case. The blue value changes from 3 to 6, which shows
    // that the local map now wins over the parent's.
    writeText(cov + "/own.CLR", "0 4 5 6\n");
    EXPECT_EQ(dataset(cov)->colourTable()[2], 6);

    std::filesystem::remove(cov + "/own.CLR");
    std::filesystem::remove(parent + "/up.clr");
    auto fromMetadata = dataset(cov);
    ASSERT_TRUE(fromMetadata->hasColourTable());
    // Metadata colours are fractions: entry 0 is 0.0 1.0 0.0, so its green byte is 1.0 * 255 =
    // 255.
    EXPECT_EQ(fromMetadata->colourTable()[1], 255);
    EXPECT_EQ(fromMetadata->closureFile(fromMetadata->numClosureFiles() - 1),
              ImgoTest::pathSpecifier(cov + "/Metadata.xml"));
}

// The overview text lists an index and three fractions per entry, but the last fraction of an
// entry and the index of the next run together in one word. n entries thus make 3n + 1 words,
// seven for two entries, and other counts give no table.
TEST_F(BAIGridColourTest, MetadataColourTableAndDescriptions)
{
    const std::string descriptions =
        "<detailed><attr/><attr/><attr><attrdomv>"
        "<edom><edomv>2</edomv><edomvd>Water</edomvd></edom>"
        "<edom><edomv>10</edomv><edomvd>Forest</edomvd></edom>"
        "<edom><edomv>2</edomv><edomvd>Again</edomvd></edom>"
        "<edom><edomvd>No code</edomvd></edom>"
        "</attrdomv></attr></detailed>";
    // Fractions are scaled by 255 and cut off: 0.5 gives 127 and 0.2 gives 51. Values below 0 and
    // NaN become 0, and values above 1 become 255. An index of 300 ends the list but keeps the
    // entries before it. The first index has to be 0, so a list starting at 07 is refused.
    const struct {
        const char* name;
        std::string eaover;
        bool table;
        int entry0[3], entry1[3];
    } kCases[] = {
        {"two entries", "Colours: 0 1.0 0.5 0.000000000001 0.0 0.0 1.0000000000", true, {255, 127, 0}, {0, 0, 255}},
        {"index out of range ends", "0 0.2 0.2 0.20000000000300 1 1 1.0000000000", true, {51, 51, 51}, {0, 0, 0}},
        {"negative and NaN values", "0 -1 nan 2.000000000000", true, {0, 0, 255}, {0, 0, 0}},
        {"count not 3k + 1", "0 1 1 1 1", false, {}, {}},
        {"too few", "0 1 1", false, {}, {}},
        {"first index not 0", "Colours: 07 1 1 1", false, {}, {}},
        {"no 0 at all", "Colours: 1 1 1", false, {}, {}},
    };
    for (const auto& k : kCases) {
        const std::string cov = write(std::string("meta") + std::to_string(&k - kCases), constantCoverage(1, 1));
        writeText(cov + "/Metadata.xml", "<?xml version=\"1.0\"?><metadata><eainfo>" + descriptions +
                                             "<overview><eaover>" + k.eaover +
                                             "</eaover></overview></eainfo></metadata>");
        auto d = dataset(cov);
        ASSERT_EQ(d->hasColourTable(), k.table) << k.name;
        if (!k.table) {
            // Descriptions alone contribute nothing.
            EXPECT_TRUE(d->descriptions().empty()) << k.name;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(d->colourTable()[c], k.entry0[c]) << k.name;
            EXPECT_EQ(d->colourTable()[3 + c], k.entry1[c]) << k.name;
        }
        // The first description for a code wins, so 2 stays Water and Again is dropped. An entry
        // without a code is kept under the empty key. Keys are strings and sort as text, which
        // puts 10 before 2.
        const std::map<std::string, std::string> expected{{"", "No code"}, {"10", "Forest"}, {"2", "Water"}};
        EXPECT_EQ(d->descriptions(), expected) << k.name;
    }
}

// Metadata is optional, so text that cannot be parsed costs the colours and leaves the grid valid.
// The cases are an unclosed list, no tags, a closing tag ahead of its opening one, and a stray
// bracket.
TEST_F(BAIGridColourTest, BrokenMetadataIsIgnored)
{
    for (const std::string& text : {std::string("<eainfo><overview><eaover>0 1 1 1"), std::string("no tags"),
                                    std::string("</eainfo><eainfo>"), std::string("<eainfo><</eainfo>")}) {
        // The same folder serves all cases; each pass writes the coverage and its metadata again
        // before a new dataset reads them.
        const std::string cov = write("broken", constantCoverage(1, 1));
        writeText(cov + "/Metadata.xml", text);
        auto d = dataset(cov);
        EXPECT_TRUE(d->isValid()) << text;
        EXPECT_FALSE(d->hasColourTable()) << text;
    }
}

}  // namespace
