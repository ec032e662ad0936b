// The ".hdr" header: key matching, keys and defaults, the statuses of sound and hostile
// headers, and the companion files (colour table, world file, rotation, projection).
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "geospot_test_support.h"

namespace {

using GeospotTest::Bytes;
using GeospotTest::Shape;

// Tests either call parse() to look at the header object itself, or recognise() to go through the
// codec with a data file on disk. They rewrite the same img.* names from case to case.
class GeospotHeaderTest : public GeospotTest::Files {
protected:
    // Parses name.hdr as the codec does for a data file of dataSize bytes.
    std::unique_ptr<SpotHeader> parse(const std::string& name, std::uint64_t dataSize)
    {
        // The data size is passed as a plain number, so a test can check a header without writing
        // any data file, as those that pass 1000 do.
        return std::make_unique<SpotHeader>(&codec, dataSize, specifierOf(name + ".hdr"), nullptr);
    }
};

// A key matches as a prefix at a line start in any case, then one character is skipped whatever it
// is: in "NCOLSX 10" that is the X, and 10 is read. A last line without a newline is also searched
// inside, but there only in the key's own case.
TEST_F(GeospotHeaderTest, KeysMatchAtLineStartsAndOnTheLastLine)
{
    const struct {
        const char* what;
        const char* text;
        bool found;
        int value;
    } kCases[] = {
        {"lower case key", "ncols 10\nnrows 2\n", true, 10},
        {"longer word", "NCOLSX 10\nnrows 2\n", true, 10},
        {"equals sign is the skipped character", "NCOLS=10\nnrows 2\n", true, 10},
        {"blanks after the skipped character", "NCOLS \t  12\n", true, 12},
        {"not at a line start", "X NCOLS 10\nNROWS 2\n", false, 0},
        {"last line, any case at its start", "NROWS 2\nnCoLs 7", true, 7},
        {"last line, own case inside", "NROWS 2\nsize NCOLS 8", true, 8},
        {"last line, other case inside", "NROWS 2\nsize ncols 8", false, 0},
        {"text ends with the newline of a line that does not match", "NROWS 2\nsize NCOLS 8\n", false, 0},
        {"key at the very end", "NROWS 2\nNCOLS", false, 0},
        {"first of two lines wins", "NCOLS 3\nNCOLS 4\n", true, 3},
        {"negative value", "NCOLS -5\n", true, -5},
        {"empty text", "", false, 0},
    };
    for (const auto& k : kCases) {
        int value = 0;
        EXPECT_EQ(SpotHeader::findInteger(k.text, "NCOLS", value), k.found) << k.what;
        // The value is compared only after a match; a miss makes no promise here about what the
        // variable holds.
        if (k.found) {
            EXPECT_EQ(value, k.value) << k.what;
        }
    }
    double d = 0;
    EXPECT_TRUE(SpotHeader::findDouble("XDIM 0.25\n", "XDIM", d));
    EXPECT_EQ(d, 0.25);
    std::string word;
    // The word keeps the case it has in the text, and the blanks on both sides of it are dropped.
    EXPECT_TRUE(SpotHeader::findWord("LAYOUT   bsq  \n", "LAYOUT", word));
    EXPECT_EQ(word, "bsq");
}

TEST_F(GeospotHeaderTest, HeaderOfTheLimitIsReadAndOneByteMoreIsNot)
{
    Shape s;
    write("img.bil", GeospotTest::dataFor(s));
    for (const std::size_t size : {std::size_t(20480), std::size_t(20481)}) {
        std::string text = GeospotTest::headerFor(s);
        text += "COMMENT ";
        // The text already includes "COMMENT ", and the 1 leaves room for the closing newline, so
        // the header comes out at exactly the wanted size.
        text.append(size - text.size() - 1, 'x');
        text += "\n";
        ASSERT_EQ(text.size(), size);
        write("img.hdr", text);
        // Both headers hold the same keys, so only the length can turn 0 into 2: 20480 bytes is
        // still accepted, 20481 is not.
        EXPECT_EQ(recognise("img.bil"), size == 20480 ? 0 : 2) << size;
    }
}

// In this table 1 goes with headers whose values are refused, such as an unsupported band count or
// a row too short for its samples. 2 goes with a missing NCOLS or NROWS, too little data, or the
// signature of another format.
TEST_F(GeospotHeaderTest, StatusOfSoundAndHostileHeaders)
{
    Shape rgb;
    rgb.bands = 3;
    const struct {
        const char* what;
        std::string header;
        int status;
    } kCases[] = {
        {"one band", GeospotTest::headerFor(Shape{}), 0},
        {"three bands, BAND_RGB 321", GeospotTest::headerFor(rgb, "BAND_RGB 321\n"), 0},
        {"only NCOLS and NROWS", "NCOLS 4\nNROWS 3\n", 0},
        {"MOTOROLA byte order", "BYTEORDER motorola\nNCOLS 4\nNROWS 3\n", 1},
        {"BAND_RGB 213", GeospotTest::headerFor(rgb, "BAND_RGB 213\n"), 1},
        {"two bands", "NCOLS 4\nNROWS 3\nNBANDS 2\n", 1},
        {"four bands", "NCOLS 4\nNROWS 3\nNBANDS 4\n", 1},
        {"no NROWS", "NCOLS 4\n", 2},
        {"no NCOLS", "NROWS 3\n", 2},
        {"zero columns", "NCOLS 0\nNROWS 3\n", 1},
        {"TOTALROWBYTES 1", "NCOLS 4\nNROWS 3\nTOTALROWBYTES 1\n", 1},
        {"BANDROWBYTES below the row", "NCOLS 4\nNROWS 3\nBANDROWBYTES 3\n", 1},
        {"BIP row shorter than its pixels", "NCOLS 4\nNROWS 1\nNBANDS 3\nLAYOUT BIP\nTOTALROWBYTES 11\n", 1},
        {"BIL row without room for the last band", "NCOLS 4\nNROWS 1\nNBANDS 3\nTOTALROWBYTES 8\n", 1},
        {"NBITS 24 with three bands", "NCOLS 4\nNROWS 1\nNBANDS 3\nNBITS 24\n", 1},
        {"NBITS 12", "NCOLS 4\nNROWS 1\nNBITS 12\n", 1},
        {"NBITS 64", "NCOLS 1\nNROWS 1\nNBITS 64\n", 1},
        {"row bytes beyond 32 bits", "NCOLS 2000000000\nNROWS 1\nNBITS 32\nNBANDS 3\n", 1},
        {"negative BANDROWBYTES", "NCOLS 4\nNROWS 3\nBANDROWBYTES -1\n", 1},
        {"data file too short", "NCOLS 4\nNROWS 10\n", 2},
        {"skip bytes past the data", "NCOLS 4\nNROWS 9\nSKIPBYTES 1\n", 2},
        {"Radiance signature", "#?RADIANCE\nNCOLS 4\nNROWS 3\n", 2},
    };
    // 36 bytes hold exactly 4 x 9 one-byte samples. Ten rows would need 40 bytes, and nine rows
    // after one skipped byte need 37, so both of those cases end in 2.
    write("img.bil", Bytes(36, 1));
    for (const auto& k : kCases) {
        write("img.hdr", k.header);
        // The size given to parse() must equal that of img.bil, because the codec is expected to
        // report the same status as the header for every case.
        EXPECT_EQ(parse("img", 36)->status(), k.status) << k.what;
        EXPECT_EQ(recognise("img.bil"), k.status) << k.what;
    }
}

TEST_F(GeospotHeaderTest, BandSequentialDataMustHoldEveryBand)
{
    Shape s;
    s.layout = "BSQ";
    s.bands = 3;
    s.bandGap = 5;
    write("img.hdr", GeospotTest::headerFor(s));
    // The size of data built with the 5-byte gaps is the exact boundary: that many bytes pass and
    // one byte less is refused.
    const std::size_t full = GeospotTest::dataFor(s).size();
    EXPECT_EQ(parse("img", full)->status(), 0);
    // TOTALROWBYTES x NROWS alone would pass without the last band's gap.
    EXPECT_EQ(parse("img", full - 1)->status(), 2);
}

// RECORDSKIPBYTES widens the default band row, so 10 columns and 2 skipped bytes give 12, and
// three bands give 36. With BSQ and 16 bits the band row is 10 x 2 = 20 and the total 60. Layout
// names match in any case, and an unknown one falls back to line interleaving.
TEST_F(GeospotHeaderTest, DefaultsFollowTheLayout)
{
    const struct {
        const char* header;
        unsigned bandRow, totalRow;
        SpotHeader::Layout layout;
    } kCases[] = {
        {"NCOLS 10\nNROWS 2\n", 10, 10, SpotHeader::LineInterleaved},
        {"NCOLS 10\nNROWS 2\nNBANDS 3\nRECORDSKIPBYTES 2\n", 12, 36, SpotHeader::LineInterleaved},
        {"NCOLS 10\nNROWS 2\nNBANDS 3\nLAYOUT bip\n", 10, 30, SpotHeader::PixelInterleaved},
        {"NCOLS 10\nNROWS 2\nNBANDS 3\nNBITS 16\nLAYOUT BsQ\n", 20, 60, SpotHeader::BandSequential},
        {"NCOLS 10\nNROWS 2\nLAYOUT odd\n", 10, 10, SpotHeader::LineInterleaved},
    };
    for (const auto& k : kCases) {
        write("img.hdr", k.header);
        auto h = parse("img", 1000);
        ASSERT_EQ(h->status(), 0) << k.header;
        EXPECT_EQ(h->bandRowBytes(), k.bandRow) << k.header;
        EXPECT_EQ(h->totalRowBytes(), k.totalRow) << k.header;
        EXPECT_EQ(h->layout(), k.layout) << k.header;
    }
}

// PIXELTYPE matters only where the width allows it: FLOAT gives code 6 with 32 bits, but with 16
// bits it is ignored and the result is the plain code 2.
TEST_F(GeospotHeaderTest, SampleCodeFromBitsAndPixelType)
{
    const struct {
        const char* keys;
        int code;
        int bytes;
    } kCases[] = {
        {"NBITS 8\n", 1, 1},
        {"NBITS 16\n", 2, 2},
        {"NBITS 16\nPIXELTYPE SIGNEDINT\n", 3, 2},
        {"NBITS 32\n", 4, 4},
        {"NBITS 32\nPIXELTYPE signedint\n", 5, 4},
        {"NBITS 32\nPIXELTYPE FLOAT\n", 6, 4},
        {"NBITS 16\nPIXELTYPE FLOAT\n", 2, 2},
    };
    for (const auto& k : kCases) {
        write("img.hdr", std::string("NCOLS 2\nNROWS 2\n") + k.keys);
        auto h = parse("img", 1000);
        EXPECT_EQ(h->sampleCode(), k.code) << k.keys;
        EXPECT_EQ(h->sampleBytes(), k.bytes) << k.keys;
    }
}

// A file whose entries are all gray fills the lookup table, while a single entry with unequal
// components makes it a palette instead. With three bands even a coloured file gives a lookup
// table. A file that sets nothing above index 0 gives neither.
TEST_F(GeospotHeaderTest, ColourFilesMakeALookupTableOrAPalette)
{
    std::string gray = "! a comment line\n";
    // Entry i holds 255 - i in all three components, an inverted ramp that can't be mistaken for a
    // default one. It starts at 1 because entry 0 isn't taken from the file.
    for (int i = 1; i < 256; ++i)
        gray += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(255 - i) + " " +
                std::to_string(255 - i) + "\n";
    const struct {
        const char* what;
        int bands;
        const char* file;
        std::string text;
        int lookup, palette;
    } kCases[] = {
        {"gray .pal", 1, "img.pal", gray, 256, 0},
        {"one coloured entry", 1, "img.pal", gray + "7 1 2 3\n", 0, 256},
        {"coloured .clr", 1, "img.clr", "5 200 10 0\n", 0, 256},
        {"three bands keep tables", 3, "img.clr", "5 200 10 0\n", 256, 0},
        {"index 0 only", 1, "img.pal", "0 9 9 9\n", 0, 0},
        {"no numbers", 1, "img.pal", "nothing here\n", 0, 0},
    };
    for (const auto& k : kCases) {
        // Both names are removed first, or a colour file left by the case before could be picked
        // up in place of this one.
        std::remove(path("img.pal").c_str());
        std::remove(path("img.clr").c_str());
        write(k.file, k.text);
        write("img.hdr", "NCOLS 2\nNROWS 2\nNBANDS " + std::to_string(k.bands) + "\n");
        auto h = parse("img", 1000);
        ASSERT_EQ(h->status(), 0) << k.what;
        EXPECT_EQ(h->lookupEntries(), k.lookup) << k.what;
        EXPECT_EQ(h->paletteEntries(), k.palette) << k.what;
        // Entry 0 is never taken from the file.
        EXPECT_EQ(h->palette()[0], 0) << k.what;
        EXPECT_EQ(h->palette()[1], 0) << k.what;
    }
    write("img.clr", "");
    write("img.pal", gray);
    write("img.hdr", "NCOLS 2\nNROWS 2\n");
    auto h = parse("img", 1000);
    // The palette holds three values an entry, side by side, so entry 10 starts at index 30, and
    // its gray is 255 - 10 = 245.
    EXPECT_EQ(h->palette()[3 * 10], 245);
}

TEST_F(GeospotHeaderTest, WorldFilePlacesTheImage)
{
    // The last two numbers are the centre of the upper left cell. With cells of 2 the left edge is
    // 101 - 1 = 100, the top is 199 + 1 = 200, and ten rows down the bottom is 200 - 20 = 180. The
    // negative fourth number comes back as a positive cell height.
    const std::string world = "2\n0\n0\n-2\n101\n199\n";
    const struct {
        const char* what;
        std::string header;
        const char* worldName;
        bool used;
    } kCases[] = {
        {"bil finds .blW", "NCOLS 10\nNROWS 10\n", "img.blW", true},
        {"BSQ finds .BQW", "NCOLS 10\nNROWS 10\nLAYOUT BSQ\n", "img.BQW", true},
        {"bil does not take .bqw", "NCOLS 10\nNROWS 10\n", "img.BQW", false},
        {"then .wld", "NCOLS 10\nNROWS 10\n", "img.wld", true},
        {"XDIM skips the world file", "NCOLS 10\nNROWS 10\nXDIM 3\n", "img.blW", false},
        {"ULXMAP alone skips it too", "NCOLS 10\nNROWS 10\nULXMAP 50\nXDIM 3\n", "img.blW", false},
    };
    for (const auto& k : kCases) {
        // A world file from an earlier case would otherwise still be found and hide which name
        // this case really matches.
        for (const char* n : {"img.blW", "img.BQW", "img.wld"})
            std::remove(path(n).c_str());
        write(k.worldName, world);
        write("img.hdr", k.header);
        auto h = parse("img", 1000);
        ASSERT_EQ(h->status(), 0) << k.what;
        // correlationFile() names the file the placement came from, which is the header itself
        // when no world file is used.
        const std::string from = Imgo::toUtf8(h->correlationFile().string());
        if (k.used) {
            EXPECT_EQ(from, path(k.worldName)) << k.what;
            EXPECT_DOUBLE_EQ(h->lowerLeftX(), 100) << k.what;
            EXPECT_DOUBLE_EQ(h->lowerLeftY(), 180) << k.what;
            EXPECT_DOUBLE_EQ(h->cellWidth(), 2) << k.what;
            EXPECT_DOUBLE_EQ(h->cellHeight(), 2) << k.what;
            EXPECT_EQ(h->rotation(), 0) << k.what;
        } else {
            EXPECT_EQ(from, path("img.hdr")) << k.what;
            // ULXMAP without ULYMAP leaves the corner at the origin.
            EXPECT_EQ(h->lowerLeftX(), 0) << k.what;
            EXPECT_EQ(h->lowerLeftY(), 0) << k.what;
        }
    }
}

TEST_F(GeospotHeaderTest, PlacementFromTheHeaderAndARotatedWorldFile)
{
    // ULXMAP and ULYMAP also give a cell centre: 1000.5 - 0.5 is the left edge, and 2003.5 + 0.5
    // less four rows of 1 is the bottom, 2000.
    write("img.hdr", "NCOLS 10\nNROWS 4\nULXMAP 1000.5\nULYMAP 2003.5\nXDIM 1\nYDIM 1\nMAPUNITS METERS\n");
    auto h = parse("img", 1000);
    EXPECT_DOUBLE_EQ(h->lowerLeftX(), 1000);
    EXPECT_DOUBLE_EQ(h->lowerLeftY(), 2000);
    EXPECT_EQ(h->mapUnits(), 3);

    // A world file turned by 30 degrees: cells of 2, rotation pi/6.
    const double a = M_PI / 6, size = 2;
    char text[256];
    // The four terms are about 1.732, 1, 1 and -1.732, so each cell side is the root of 3 + 1,
    // which is 2. Seventeen digits let the doubles survive the trip through text.
    std::snprintf(text, sizeof text, "%.17g\n%.17g\n%.17g\n%.17g\n0\n0\n", size * std::cos(a), size * std::sin(a),
                  size * std::sin(a), -size * std::cos(a));
    write("img.blW", text);
    // The header is rewritten without XDIM and the corner keys, since XDIM would keep the world
    // file from being used.
    write("img.hdr", "NCOLS 10\nNROWS 4\n");
    h = parse("img", 1000);
    EXPECT_NEAR(h->cellWidth(), 2, 1e-12);
    EXPECT_NEAR(h->cellHeight(), 2, 1e-12);
    EXPECT_NEAR(h->rotation(), M_PI / 6, 1e-12);
    // Three numbers are not a complete world file, so it is dropped as a whole and the header
    // becomes the source again.
    write("img.blW", "1\n0\n0\n");
    h = parse("img", 1000);
    EXPECT_EQ(Imgo::toUtf8(h->correlationFile().string()), path("img.hdr"));
}

// A sine of 0.5 gives pi/6 and a cosine of 0.5 gives pi/3. No angle has a sine of 2, and std::asin
// would return NaN for it, so the rotation must stay 0.
TEST_F(GeospotHeaderTest, RotationFileIsKeptInRadians)
{
    const struct {
        const char* text;
        double rotation;
    } kCases[] = {
        {"PIXEL_ROTATION_SIN 0.5\n", std::asin(0.5)},
        {"PIXEL_ROTATION_COS 0.5\n", std::acos(0.5)},
        {"PIXEL_ROTATION_SIN 2\n", 0},
        {"OTHER 1\n", 0},
    };
    for (const auto& k : kCases) {
        write("img.rep", k.text);
        write("img.hdr", "NCOLS 2\nNROWS 2\nXDIM 1\n");
        EXPECT_DOUBLE_EQ(parse("img", 1000)->rotation(), k.rotation) << k.text;
    }
}

TEST_F(GeospotHeaderTest, ProjectionFromTheHeaderThenThePrjFile)
{
    // The header gives only a datum, so the projection, zone and units checked below have to come
    // from this file, while its NAD27, code 2, must lose to the header.
    write("img.prj", "Projection    UTM\nZone 10\nDatum NAD27\nUnits METERS\n");
    write("img.hdr", "NCOLS 2\nNROWS 2\nDatum WGS84\n");
    auto h = parse("img", 1000);
    EXPECT_EQ(h->projectionCode(), 2);
    EXPECT_EQ(h->datumCode(), 4);  // the header's word wins
    EXPECT_TRUE(h->zoneGiven());
    EXPECT_EQ(h->zone(), 10);
    EXPECT_EQ(h->mapUnits(), 3);
    const struct {
        const char* word;
        int projection, datum;
    } kWords[] = {
        {"geographic", 1, 0}, {"Spcs", 3, 0},  {"ALBERS", 4, 0}, {"OBLIQUE_MERCATOR", 5, 0},
        {"LAMBERT_AZIMUTHAL", 6, 0}, {"nad83", 0, 1}, {"NAD27", 0, 2}, {"wgs72", 0, 3}, {"UTMX", 0, 0},
    };
    // Each word goes to both functions, so a projection name must give datum 0 and the reverse.
    // Case is ignored but the whole word has to match: UTMX is no projection, unlike a header key
    // with an extra letter.
    for (const auto& k : kWords) {
        EXPECT_EQ(SpotHeader::projectionCode(k.word), k.projection) << k.word;
        EXPECT_EQ(SpotHeader::datumCode(k.word), k.datum) << k.word;
    }
}

TEST_F(GeospotHeaderTest, NumbersAreReadInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    bool comma = false;
    // The same locale goes by different names on different systems; the first one that can be set
    // stays active for the parse below.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    double value = 0;
    const bool found = SpotHeader::findDouble("XDIM 2.5\n", "XDIM", value);
    // The locale belongs to the whole process, so it is restored before the skip and the checks,
    // which could otherwise leave it changed for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Without a decimal comma in force the parse would succeed anyway and prove nothing. With one,
    // a locale-dependent read would stop at the point and give 2.
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_TRUE(found);
    EXPECT_EQ(value, 2.5);
}

}  // namespace
