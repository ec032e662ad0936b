// Side-file correlations: resource files (kind 1 and 2), world files and TAB files, found
// beside their image, read, written and replaced whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "codec/find_file_interface.h"
#include "codec/side_file_correlations.h"
#include "codecs/png/png_codec.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ImgoTest::pathSpecifier;
using ImgoTest::ScratchDirectory;

// The stream closes when the function returns, so the bytes are on disk before a caller constructs
// a correlation on them. Truncation matters because several tests write one path again and again
// with contents of different lengths.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Goes through the binary writer, so CR, LF and CR LF in a test text reach the file exactly as
// spelled.
void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, so a missing side file shows up as a failed
// size check.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Places the low byte at `at`, or at `at + 1` when big. For v = 258 (0x0102) that gives 02 01 in
// little-endian order and 01 02 in big-endian. Bits above 16 are dropped, and b must already be
// long enough.
void put16(Bytes& b, std::size_t at, unsigned v, bool big = false)
{
    b[at + (big ? 1 : 0)] = static_cast<unsigned char>(v);
    b[at + (big ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
}

// Little-endian only: the header and the directory entry keep that order even when the record they
// lead to is big-endian.
void put32(Bytes& b, std::size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Copies the double as it lies in memory and reverses it for big, so the file layout holds on a
// little-endian host.
void putDouble(Bytes& b, std::size_t at, double v, bool big = false)
{
    unsigned char raw[8];
    std::memcpy(raw, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[at + (big ? 7 - i : i)] = raw[i];
}

// Reads a little-endian double on a little-endian host, without needing b to be aligned. Record
// bytes must be unscrambled first.
double getDouble(const Bytes& b, std::size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// The literal is 20 characters plus its terminator; resourceHeader copies 20, so the terminating
// zero never enters the file.
const char kMagic[] = "OXT RESOURCE FILE\r\x1a\r";

// Builds the first 40 bytes shared by both kinds: the magic in bytes 0 to 19, the II mark at 26,
// the kind at 28, the count at 30 and the directory's file offset at 32. Callers append the rest
// and overwrite single fields to damage them.
Bytes resourceHeader(int kind, int count, unsigned directory)
{
    Bytes b(40, 0);
    std::memcpy(b.data(), kMagic, 20);
    b[26] = 'I';
    b[27] = 'I';
    put16(b, 28, unsigned(kind));
    put16(b, 30, unsigned(count));
    put32(b, 32, directory);
    put32(b, 36, kind == 1 ? 16 : 0);
    return b;
}

// The defaults describe a readable record at (10, 20) with 2 pixels per unit, which reads back as
// a resolution of 0.5. Tests change only the fields they are about; a tag of 259 in place of 258
// makes the reader refuse the file.
struct Record {
    double x = 10, y = 20, scale = 1, pixelsPerUnit = 2, degrees = 0;
    int quarterTurns = 0;
    int colour = 7;
    bool bigEndian = false;
    int tag = 258;
};

// A kind-1 file of one directory entry and its scrambled record.
Bytes kind1File(const Record& r)
{
    // The layout is contiguous: header 0 to 39, directory entry 40 to 55, record 56 to 263. So the
    // directory offset is 40, the entry points to 56 with length 208, and the whole file is 264
    // bytes.
    Bytes b = resourceHeader(1, 1, 40);
    b.resize(40 + 16 + 208, 0);
    put16(b, 40, unsigned(r.tag));
    // This mark in the entry is the only one that follows the record's byte order; the marks in
    // the header and in the record itself stay II either way.
    b[44] = r.bigEndian ? 'M' : 'I';
    b[45] = r.bigEndian ? 'M' : 'I';
    put32(b, 48, 56);
    put32(b, 52, 208);
    Bytes record(208, 0);
    record[0] = 'I';
    record[1] = 'I';
    putDouble(record, 8, r.x, r.bigEndian);
    putDouble(record, 16, r.y, r.bigEndian);
    putDouble(record, 24, r.scale, r.bigEndian);
    putDouble(record, 32, r.pixelsPerUnit, r.bigEndian);
    putDouble(record, 40, r.degrees, r.bigEndian);
    // The mask keeps the two's complement form of a negative count: -1 is stored as 0xFFFF, and
    // the big-endian test expects it back as minus a quarter turn.
    put16(record, 52, unsigned(r.quarterTurns) & 0xFFFF, r.bigEndian);
    put16(record, 56, unsigned(r.colour), r.bigEndian);
    // Scrambling works in place on the finished record, so every field has to be written before
    // this call; one put in later would be scrambled garbage to the reader.
    scrambleResourceRecord(record.data());
    std::copy(record.begin(), record.end(), b.begin() + 56);
    return b;
}

// GoogleTest builds a new fixture object for each test, so each has its own codec_ and dir_, and
// names such as a.res can be used again in another test.
class SideFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }
    // Only the name matters. The tests never create the image itself, because a correlation
    // derives its side file from the specifier.
    Imgo::FileSpecifier image(const std::string& name) const { return pathSpecifier(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // Names in the scratch directory (no temporary leftovers).
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            out.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting lets a test compare against a literal
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }

    PngFormatCodec codec_;
    ScratchDirectory dir_;
};

// Answers the wanted extensions with files it knows and records what was asked.
class RecordingFinder : public Imgo::FindFileInterface {
public:
    // Records the extension before searching, so refused questions appear in asked too, in the
    // order they came. The first matching pair in answers wins, and found is left untouched when
    // nothing matches.
    bool findFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::StringBuffer& wanted,
                  Imgo::FileSpecifier& found) override
    {
        const std::string text = Imgo::toUtf8(wanted);
        asked.push_back(text);
        for (const auto& [extension, file] : answers)
            if (extension == text) {
                found = pathSpecifier(file);
                return true;
            }
        return false;
    }
    bool findImageFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::FileSpecifier&,
                       Imgo::FileSpecifier&) override
    {
        return false;
    }
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::string>> answers;
};

// Compares x and y only; z is not checked.
void expectPoint(const Imgo::FormatCodecCorrelation& c, double x, double y)
{
    Imgo::Point3d p;
    c.getInsertionPoint(p);
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

void expectResolution(const Imgo::FormatCodecCorrelation& c, double x, double y)
{
    Imgo::Vector2d r;
    c.getResolution(r);
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
}

// The result is in radians, while Record holds degrees and quarter turns.
double rotationOf(const Imgo::FormatCodecCorrelation& c)
{
    double r;
    c.getRotation(r);
    return r;
}

// ---- resource files

TEST_F(SideFiles, ResourceFileBesideTheImageIsFoundAndRead)
{
    Record r;
    r.x = 12.5;
    r.y = -3;
    r.scale = 3;
    r.pixelsPerUnit = 4;
    // The file has to exist before the correlation is constructed, since the constructor does the
    // lookup.
    writeBytes(path("a.res"), kind1File(r));
    FormatCodecResourceCorrelation c(codec_, image("a.tif"), nullptr);
    // isValid has two meanings in turn: after construction it says that a side file was found,
    // after readCorrelation that its contents were accepted.
    EXPECT_TRUE(c.isValid());
    Imgo::FileSpecifier file;
    c.getFileSpecifier(file);
    EXPECT_EQ(Imgo::toUtf8(file.string()), path("a.res"));
    Imgo::StringBuffer text;
    c.getFileExtension(text);
    // The reported extension has no dot, although a finder is asked for ".res" with one.
    EXPECT_EQ(Imgo::toUtf8(text), "res");
    c.getFileName(text);
    EXPECT_EQ(Imgo::toUtf8(text), "a.res");

    c.setImageDimensions(10, 20);
    c.readCorrelation();
    ASSERT_TRUE(c.isValid());
    expectPoint(c, 12.5, -3);
    // The resolution is the reciprocal of the pixels per unit, 1 / 4 = 0.25 on both axes; the
    // scale of 3 is reported separately and does not enter it.
    expectResolution(c, 0.25, 0.25);
    Imgo::Vector2d scale;
    c.getScale(scale);
    EXPECT_EQ(scale.x, 3);
    EXPECT_EQ(scale.y, 3);
    Imgo::ImagePixel colour;
    EXPECT_TRUE(c.getColor(colour));
    // A kind-1 colour is a palette index, so the record's 7 comes back in value[0] of a palette
    // pixel and not as RGB.
    EXPECT_EQ(colour.pixelType, Imgo::DataModelAttributes::PixelPalette);
    EXPECT_EQ(colour.value[0], 7);
}

TEST_F(SideFiles, ResourceFileMissingOrUnreachableStaysInvalid)
{
    FormatCodecResourceCorrelation missing(codec_, image("a.tif"), nullptr);
    EXPECT_FALSE(missing.isValid());
    // A file that appears later is not read: the lookup happened at construction.
    writeBytes(path("a.res"), kind1File(Record{}));
    missing.readCorrelation();
    EXPECT_FALSE(missing.isValid());
    // Still the initial point: had a.res been read, this would be the record's default (10, 20).
    expectPoint(missing, 0, 0);

    // A file reference and no finder: nothing is looked for, though a.res exists.
    const Imgo::FileSpecifier reference(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path("a.tif"))),
                                        Imgo::FileSpecifier::FileReference);
    EXPECT_FALSE(FormatCodecResourceCorrelation(codec_, reference, nullptr).isValid());

    // A finder decides alone: one that answers no hides the file beside the image.
    RecordingFinder finder;
    // a.res lies beside the image at this moment, so a fallback to the directory after the
    // finder's refusal would make this valid.
    EXPECT_FALSE(FormatCodecResourceCorrelation(codec_, image("a.tif"), &finder).isValid());
    EXPECT_EQ(finder.asked, std::vector<std::string>{".res"});
    finder.answers = {{".res", path("a.res")}};
    EXPECT_TRUE(FormatCodecResourceCorrelation(codec_, reference, &finder).isValid());
}

TEST_F(SideFiles, ForeignAndDamagedResourceFilesAreInvalid)
{
    Record wrongTag;
    wrongTag.tag = 259;
    // 174 bytes is the size of a complete kind-2 file, as the write tests check, so here the count
    // of 7 at offset 44 is what gets refused and not the length.
    Bytes kind2Count7 = resourceHeader(2, 0, 44);
    kind2Count7.resize(174, 0);
    put16(kind2Count7, 44, 7);
    Bytes badMagic = kind1File(Record{});
    badMagic[3] = 'X';
    // The other fields stay as in a readable file, so the refusal can only come from the kind.
    Bytes kind3 = kind1File(Record{});
    put16(kind3, 28, 3);
    Bytes noEntries = kind1File(Record{});
    put16(noEntries, 30, 0);
    Bytes cutRecord = kind1File(Record{});
    // The entry still promises 208 bytes from 56, up to 264, but the file ends after 44 of them.
    cutRecord.resize(100);
    Bytes farEntries = kind1File(Record{});
    // The offset is chosen to wrap: 0xFFFFFFF0 plus a single 16-byte entry is 0 in 32-bit
    // arithmetic, so a bounds check done in 32 bits would let the entries through.
    put16(farEntries, 30, 65535);
    put32(farEntries, 32, 0xFFFFFFF0u);
    Bytes headerOnly = kind1File(Record{});
    // Cut just before the count at offset 30, so even the 40-byte header is incomplete.
    headerOnly.resize(30);
    Bytes badDoubleOffset = resourceHeader(2, 0, 44);
    badDoubleOffset.resize(174, 0);
    // The count of 8 gets past the check that refuses 7, so that the far offset below is reached.
    // Adding the 8 bytes of a double to 0x7FFFFFFF also overflows a signed 32-bit sum.
    put16(badDoubleOffset, 44, 8);
    put32(badDoubleOffset, 46 + 8, 0x7FFFFFFF);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"tag 259", kind1File(wrongTag)}, {"kind 2 count 7", kind2Count7},   {"magic", badMagic},
        {"kind 3", kind3},                {"no entries", noEntries},         {"cut record", cutRecord},
        {"header only", headerOnly},
        {"entries past the end", farEntries}, {"double past the end", badDoubleOffset},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeBytes(path("a.res"), bytes);
        FormatCodecResourceCorrelation c(codec_, image("a.tif"), nullptr);
        // Construction does not look at the contents: even a damaged file counts as found, and the
        // read is what turns the correlation invalid.
        ASSERT_TRUE(c.isValid());
        c.setImageDimensions(10, 10);
        c.readCorrelation();
        EXPECT_FALSE(c.isValid());
    }
}

TEST_F(SideFiles, RandomlyDamagedSideFilesAreReadOrRefusedCleanly)
{
    Record r;
    Bytes kind2(174, 0);
    {
        // The starting kind-2 file comes from the writer itself, since there is no hand-made
        // builder for that kind here.
        FormatCodecResourceCorrelation out(image("k2.png"));
        out.setImageBitsPerPixel(24);
        out.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
        out.writeCorrelation();
        kind2 = readBytes(path("k2.res"));
    }
    const std::string world = "2\n0\n0\n-2\n101\n199\n";
    const std::string tab = "(0, 0) (0, 0)\n(100, 50) (200, 100)\n";
    // A fixed seed repeats the same 400 rounds on every run, so a failing round can be reproduced.
    unsigned seed = 12345;
    // The comma operator first advances seed, then yields its bits 8 to 31. The lowest bits of
    // such a generator repeat after very short periods and would make poor choices for `% 2` or `%
    // 8`.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int round = 0; round < 400; ++round) {
        // Odd rounds damage a kind-1 file and even rounds a kind-2 file, each starting from an
        // intact copy so that damage does not add up.
        Bytes resource = round % 2 ? kind1File(r) : kind2;
        for (int k = 0, n = 1 + int(next() % 8); k < n; ++k)
            resource[next() % resource.size()] = static_cast<unsigned char>(next());
        // Every fifth round also cuts the file to a length from 0 to one less than its size, which
        // includes the empty file.
        if (round % 5 == 0)
            resource.resize(next() % resource.size());
        writeBytes(path("a.res"), resource);
        std::string w = world, t = tab;
        w[next() % w.size()] = char(next());
        t[next() % t.size()] = char(next());
        writeText(path("a.tfw"), w);
        writeText(path("a.tab"), t);
        CorrelationPropertySetIterator set(CorrelationPropertySetIterator::ReadCorrelations, codec_, image("a.tif"),
                                           nullptr);
        // Reads the members of the set in one pass with the same 7 rows and 9 columns; the loop
        // then inspects the results one by one.
        readSideFileCorrelations(set, 7, 9);
        for (set.start(); !set.endOfList(); set.step()) {
            const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set.openProperty());
            ASSERT_NE(c, nullptr);
            // Refusing a damaged file is a correct outcome. What must not happen is a correlation
            // that calls itself valid and holds an infinite or NaN position.
            if (!c->isValid())
                continue;
            Imgo::Point3d p;
            c->getInsertionPoint(p);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

TEST_F(SideFiles, ResourceRotationKeepsTheLowerLeftCorner)
{
    // dx and dy are the expected shift from the record's (10, 20). A block 40 wide and 100 high,
    // turned by 90 degrees about its lower left corner, reaches 100 to the left, so the point
    // moves by +100 in x. At 180 degrees it moves by (40, 100), at 270 by (0, 40). The 45-degree
    // row expects no shift.
    struct Case {
        double degrees;
        int quarterTurns;
        Imgo::Orientation orientation;
        double rotation, dx, dy;
    };
    // 100 rows, 40 columns, pixels per unit 2 (resolution 0.5), scale 2: a row is one unit.
    const Case cases[] = {
        {90, 0, Imgo::ColumnsLeftRight, std::numbers::pi / 2, 100, 0},
        {0, 1, Imgo::ColumnsLeftRight, std::numbers::pi / 2, 100, 0},
        {90, 1, Imgo::ColumnsLeftRight, std::numbers::pi, 40, 100},
        {0, 3, Imgo::ColumnsLeftRight, 3 * std::numbers::pi / 2, 0, 40},
        {0, 1, Imgo::RowsTopDown, 0, 0, 0},
        {45, 0, Imgo::ColumnsLeftRight, std::numbers::pi / 4, 0, 0},
    };
    for (const Case& k : cases) {
        // Packs the case into one number for the failure message: 90 degrees with one quarter turn
        // gives 1090, plus 10000 times the orientation's value.
        SCOPED_TRACE(k.degrees + 1000 * k.quarterTurns + 10000 * k.orientation);
        Record r;
        r.degrees = k.degrees;
        r.quarterTurns = k.quarterTurns;
        r.pixelsPerUnit = 2;
        r.scale = 2;
        writeBytes(path("a.res"), kind1File(r));
        FormatCodecResourceCorrelation c(codec_, image("a.tif"), nullptr);
        // Orientation and dimensions have to be set before the read, which uses them: the same
        // single quarter turn gives pi/2 and a shift for ColumnsLeftRight, but no rotation and no
        // shift for RowsTopDown.
        c.setOrientation(k.orientation);
        c.setImageDimensions(100, 40);
        c.readCorrelation();
        ASSERT_TRUE(c.isValid());
        EXPECT_NEAR(rotationOf(c), k.rotation, 1e-12);
        expectPoint(c, 10 + k.dx, 20 + k.dy);
    }
}

TEST_F(SideFiles, BigEndianRecordsReadTheSame)
{
    Record r;
    r.bigEndian = true;
    r.x = 1234.5;
    r.y = -0.125;
    // A negative turn stays negative: -1 is expected as -pi/2, not as the 3 * pi / 2 that three
    // positive turns give.
    r.quarterTurns = -1;
    r.colour = 9;
    writeBytes(path("a.res"), kind1File(r));
    FormatCodecResourceCorrelation c(codec_, image("a.tif"), nullptr);
    c.setImageDimensions(10, 8);
    c.readCorrelation();
    ASSERT_TRUE(c.isValid());
    expectPoint(c, 1234.5, -0.125);
    EXPECT_NEAR(rotationOf(c), -std::numbers::pi / 2, 1e-12);
    Imgo::ImagePixel colour;
    c.getColor(colour);
    EXPECT_EQ(colour.value[0], 9);
}

TEST_F(SideFiles, OneBitResourceFileRoundTrips)
{
    FormatCodecResourceCorrelation out(image("b.png"));
    // A correlation made for writing starts invalid and becomes valid through its setters, without
    // any file being involved.
    EXPECT_FALSE(out.isValid());
    // The depth decides the format: 1 bit writes the 264-byte kind-1 file, while 8 and 24 bits
    // write the 174-byte file. It also decides which colours setColor takes; the RGBA type refused
    // here is accepted at 24 bits.
    out.setImageBitsPerPixel(1);
    Imgo::ImagePixel rgba(Imgo::DataModelAttributes::PixelRgba8Order1);
    EXPECT_FALSE(out.setColor(rgba));
    Imgo::ImagePixel index(Imgo::DataModelAttributes::PixelPalette);
    index.setToZero();
    index.value[0] = 5;
    EXPECT_TRUE(out.setColor(index));
    out.setInsertionPoint(Imgo::Point3d(7.0, 8.0, 0.0));
    // A zero resolution has no reciprocal to store as pixels per unit. Writing replaces it by 1,
    // in the object as well as in the file, and the y value of 3 is lost because the record has
    // one figure for both axes.
    out.setResolution(Imgo::Vector2d{0.0, 3.0});
    EXPECT_TRUE(out.isValid());
    out.setImageDimensions(4, 6);
    out.writeCorrelation();
    Imgo::Vector2d resolution;
    out.getResolution(resolution);
    EXPECT_EQ(resolution.x, 1.0);

    Bytes file = readBytes(path("b.res"));
    ASSERT_EQ(file.size(), 264u);
    // The record starts after the 40-byte header and the 16-byte entry. It is copied out because
    // unscrambling changes the bytes in place.
    Bytes record(file.begin() + 56, file.end());
    unscrambleResourceRecord(record.data());
    EXPECT_EQ(getDouble(record, 32), 1.0);  // pixels per unit
    // The low bytes of the rows and the columns, in the order setImageDimensions takes them.
    EXPECT_EQ(record[4], 4);
    EXPECT_EQ(record[6], 6);

    FormatCodecResourceCorrelation in(codec_, image("b.png"), nullptr);
    in.setImageDimensions(4, 6);
    in.readCorrelation();
    ASSERT_TRUE(in.isValid());
    expectPoint(in, 7, 8);
    expectResolution(in, 1, 1);
    Imgo::ImagePixel colour;
    in.getColor(colour);
    EXPECT_EQ(colour.value[0], 5);
}

TEST_F(SideFiles, ColourResourceFileKeepsItsTransparencyBothWays)
{
    // Testing both ends catches an alpha that is inverted as well as one that is dropped and
    // replaced by a fixed value.
    for (const unsigned char alpha : {0, 255}) {
        SCOPED_TRACE(int(alpha));
        FormatCodecResourceCorrelation out(image("c.png"));
        out.setImageBitsPerPixel(24);
        Imgo::ImagePixel colour(Imgo::DataModelAttributes::PixelRgba8Order1);
        colour.setToZero();
        colour.value[0] = 10;
        colour.value[1] = 20;
        colour.value[2] = 30;
        colour.value[3] = alpha;
        ASSERT_TRUE(out.setColor(colour));
        out.setInsertionPoint(Imgo::Point3d(1.5, 2.5, 0.0));
        // Different values for x and y show that this format keeps two scales, where the kind-1
        // record has room for one.
        out.setScale(Imgo::Vector2d{3, 4});
        out.writeCorrelation();
        EXPECT_EQ(readBytes(path("c.res")).size(), 174u);

        FormatCodecResourceCorrelation in(codec_, image("c.png"), nullptr);
        in.readCorrelation();
        ASSERT_TRUE(in.isValid());
        expectPoint(in, 1.5, 2.5);
        Imgo::Vector2d scale;
        in.getScale(scale);
        EXPECT_EQ(scale.x, 3);
        EXPECT_EQ(scale.y, 4);
        Imgo::ImagePixel back;
        in.getColor(back);
        EXPECT_EQ(back.pixelType, Imgo::DataModelAttributes::PixelRgba8Order1);
        EXPECT_EQ(back.value[0], 10);
        EXPECT_EQ(back.value[2], 30);
        EXPECT_EQ(back.value[3], alpha);
    }
}

TEST_F(SideFiles, RewrittenSideFilesAreReplacedWhole)
{
    // The old contents are far longer than the new ones, so a writer that overwrote without
    // truncating would leave 5000 bytes.
    writeBytes(path("d.res"), Bytes(5000, 0xAB));
    writeBytes(path("d.pgw"), Bytes(5000, 'x'));
    FormatCodecResourceCorrelation resource(image("d.png"));
    resource.setImageBitsPerPixel(8);
    resource.setInsertionPoint(Imgo::Point3d(1.0, 1.0, 0.0));
    resource.writeCorrelation();
    EXPECT_EQ(readBytes(path("d.res")).size(), 174u);
    FormatCodecWorldCorrelation world(image("d.png"));
    world.setImageDimensions(2, 2);
    world.setResolution(Imgo::Vector2d{1, 1});
    world.writeCorrelation();
    // Six lines of 37 characters plus CR LF, 234 bytes in all.
    EXPECT_EQ(readBytes(path("d.pgw")).size(), 6u * 39u);
    // A temporary file left behind by either writer would show up as an extra name.
    EXPECT_EQ(names(), (std::vector<std::string>{"d.pgw", "d.res"}));
}

TEST_F(SideFiles, FailedWritesThrowAndLeaveNoFile)
{
    // The first case fails because the directory does not exist, the second because a depth of 0
    // cannot be written although the directory is usable. The message tells the two apart.
    struct Case {
        const char* image;
        int bits;
        const char* message;
    };
    const Case cases[] = {
        {"missing/e.png", 8, "File Create Error"},
        {"e.png", 0, "Write file error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        FormatCodecResourceCorrelation c(image(k.image));
        c.setImageBitsPerPixel(k.bits);
        c.setInsertionPoint(Imgo::Point3d(1.0, 1.0, 0.0));
        // The exception is thrown as a pointer, so it has to be caught as one and deleted by the
        // catcher.
        try {
            c.writeCorrelation();
            // Without this line a write that wrongly succeeds would let the test pass.
            ADD_FAILURE() << "no exception";
        } catch (Imgo::FileIOException* e) {
            EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), k.message);
            EXPECT_EQ(e->getExceptionType(), Imgo::FileIOException::SideFileWriteFailed);
            delete e;
        }
    }
    FormatCodecWorldCorrelation world(image("missing/e.png"));
    world.setResolution(Imgo::Vector2d{1, 1});
    try {
        world.writeCorrelation();
        ADD_FAILURE() << "no exception";
    } catch (Imgo::FileIOException* e) {
        EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), "File Create Error");
        delete e;
    }
    // Checked once after all the failures: neither an empty target nor a temporary file may
    // remain.
    EXPECT_TRUE(names().empty());
}

// ---- world files

TEST_F(SideFiles, WorldFileCandidatesFollowTheImageExtension)
{
    struct Case {
        const char* image;
        std::vector<std::string> asked;
    };
    // Both candidates drop one letter of the extension and append w: first the next to last (tif
    // to tfw, jpeg to jpgw), then the last (tif to tiw, jpeg to jpew). For ww both would give ww
    // again, the image's own extension, and nothing is asked.
    const Case cases[] = {
        {"photo.tif", {".tfw", ".tiw"}},
        {"photo.jpeg", {".jpgw", ".jpew"}},
        {"photo.ww", {}},
        {"photo", {".WLD"}},
    };
    // A file reference asks the finder for ".WLD" alone.
    RecordingFinder references;
    // ref.WLD is never created. The correlation is valid on the finder's word alone, without
    // checking that the file exists.
    references.answers = {{".WLD", path("ref.WLD")}};
    const Imgo::FileSpecifier reference(Imgo::makeStringBuffer(u"<ref/>"), Imgo::FileSpecifier::FileReference);
    EXPECT_TRUE(FormatCodecWorldCorrelation(codec_, reference, &references).isValid());
    EXPECT_EQ(references.asked, std::vector<std::string>{".WLD"});
    EXPECT_FALSE(FormatCodecWorldCorrelation(codec_, reference, nullptr).isValid());

    for (const Case& k : cases) {
        SCOPED_TRACE(k.image);
        RecordingFinder finder;
        // This finder has no answers, so the search runs through its whole candidate list and
        // asked shows it complete and in order.
        FormatCodecWorldCorrelation c(codec_, image(k.image), &finder);
        EXPECT_FALSE(c.isValid());
        EXPECT_EQ(finder.asked, k.asked);
    }

    // Without a finder, beside the image: photo.tifw and photo.WLD are never read for a .tif.
    writeText(path("photo.tifw"), "1\n0\n0\n-1\n0\n0\n");
    writeText(path("photo.WLD"), "1\n0\n0\n-1\n0\n0\n");
    EXPECT_FALSE(FormatCodecWorldCorrelation(codec_, image("photo.tif"), nullptr).isValid());
    writeText(path("photo.tiw"), "1\n0\n0\n-1\n0\n0\n");
    Imgo::FileSpecifier found;
    FormatCodecWorldCorrelation second(codec_, image("photo.tif"), nullptr);
    EXPECT_TRUE(second.isValid());
    second.getFileSpecifier(found);
    EXPECT_EQ(Imgo::toUtf8(found.string()), path("photo.tiw"));
    // Now photo.tfw and photo.tiw both exist, and the earlier candidate has to win.
    writeText(path("photo.tfw"), "1\n0\n0\n-1\n0\n0\n");
    FormatCodecWorldCorrelation first(codec_, image("photo.tif"), nullptr);
    first.getFileSpecifier(found);
    EXPECT_EQ(Imgo::toUtf8(found.string()), path("photo.tfw"));
    FormatCodecWorldCorrelation bare(codec_, image("photo"), nullptr);
    EXPECT_TRUE(bare.isValid());
    bare.getFileSpecifier(found);
    EXPECT_EQ(Imgo::toUtf8(found.string()), path("photo.WLD"));
}

TEST_F(SideFiles, WorldFileNamesForWriting)
{
    // Without an extension the writer uses .w, not the .WLD the reader looks for. The last row
    // checks that a dot in a directory name is not taken for the start of an extension; dir.v need
    // not exist, as nothing is written.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.tif", "photo.tfw"}, {"photo.png", "photo.pgw"}, {"photo", "photo.w"}, {"dir.v/photo", "dir.v/photo.w"}};
    for (const auto& [img, side] : cases) {
        FormatCodecWorldCorrelation c(image(img));
        EXPECT_FALSE(c.isValid());
        Imgo::FileSpecifier file;
        c.getFileSpecifier(file);
        EXPECT_EQ(Imgo::toUtf8(file.string()), path(side));
    }
}

TEST_F(SideFiles, WorldFileIsReadIntoTheLowerLeftCorner)
{
    // The second text checks the tolerated forms: leading blanks, empty and blank-only lines, an
    // exponent, a plus sign and a last line without an end.
    const std::pair<const char*, std::string> texts[] = {
        {"LF", "2\n0\n0\n-2\n101\n199\n"},
        {"CR LF, blank lines, blanks", "  2.0\r\n\r\n0\r\n   \r\n0e0\r\n-2\r\n+101\r\n199"},
        {"CR", "2\r0\r0\r-2\r101\r199\r"},
    };
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        writeText(path("photo.tfw"), text);
        FormatCodecWorldCorrelation c(codec_, image("photo.tif"), nullptr);
        c.setImageDimensions(10, 20);
        c.readCorrelation();
        ASSERT_TRUE(c.isValid());
        // The file gives the centre of the upper left pixel, (101, 199), with pixels of 2 units.
        // Half a pixel outwards is (100, 200), and 10 rows of 2 units below that is (100, 180).
        expectPoint(c, 100, 180);
        expectResolution(c, 2, 2);
        EXPECT_NEAR(rotationOf(c), 0, 1e-12);
    }
}

TEST_F(SideFiles, NamesThatAreNotUtf8FindTheirSideFiles)
{
    // The bytes FF and FE never occur in UTF-8, so the name must survive its way through the
    // specifier unchanged for the side file to be found.
    const std::string name = "caf\xff\xfe";
    writeText(path(name + ".tfw"), "2\n0\n0\n-2\n101\n199\n");
    FormatCodecWorldCorrelation in(codec_, image(name + ".tif"), nullptr);
    ASSERT_TRUE(in.isValid());
    in.setImageDimensions(10, 20);
    in.readCorrelation();
    EXPECT_TRUE(in.isValid());
    FormatCodecResourceCorrelation out(image(name + ".tif"));
    out.setImageBitsPerPixel(8);
    out.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
    out.writeCorrelation();
    EXPECT_TRUE(exists(name + ".res"));
}

TEST_F(SideFiles, UnusableWorldFilesAreIgnored)
{
    std::string big = "2\n0\n0\n-2\n101\n199\n";
    // Padding with blanks keeps the six numbers readable, since blank lines are skipped; only the
    // size can be the reason for the refusal.
    big.resize(40000, ' ');
    // 1e999 is too large for a double, and the comma row must not be read as 101 with the rest
    // ignored.
    const std::pair<const char*, std::string> cases[] = {
        {"five lines", "2\n0\n0\n-2\n101\n"},
        {"40,000 bytes", big},
        {"empty", ""},
        {"a word", "2\n0\nzero\n-2\n101\n199\n"},
        {"comma decimals", "2\n0\n0\n-2\n101,5\nx\n"},
        {"not finite", "2\n0\n0\n-2\n1e999\n199\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        writeText(path("photo.tfw"), text);
        FormatCodecWorldCorrelation c(codec_, image("photo.tif"), nullptr);
        c.setImageDimensions(10, 20);
        c.readCorrelation();
        EXPECT_FALSE(c.isValid());
    }
}

TEST_F(SideFiles, WrittenWorldFilesReadBack)
{
    FormatCodecWorldCorrelation out(image("w.png"));
    out.setInsertionPoint(Imgo::Point3d(1000.25, -50.5, 0.0));
    out.setResolution(Imgo::Vector2d{0.5, 0.25});
    out.setScale(Imgo::Vector2d{2, 4});
    out.setRotation(std::numbers::pi / 6);
    // The writer turns the lower left corner into the centre of the upper left pixel, which takes
    // the rows; the reader below needs the same 30 by 40 to get back to the same point.
    out.setImageDimensions(30, 40);
    out.writeCorrelation();
    const Bytes file = readBytes(path("w.pgw"));
    ASSERT_EQ(file.size(), 6u * 39u);
    const std::string text(file.begin(), file.end());
    // The first line is the x pixel size, 0.5 * 2 = 1, times cos(30 degrees), with 14 decimals and
    // right-aligned in 37 columns.
    EXPECT_EQ(text.substr(0, 39), std::string(21, ' ') + "0.86602540378444\r\n");

    FormatCodecWorldCorrelation in(codec_, image("w.png"), nullptr);
    in.setImageDimensions(30, 40);
    in.readCorrelation();
    ASSERT_TRUE(in.isValid());
    expectPoint(in, 1000.25, -50.5);
    // A world file has no separate scale, so the products 0.5 * 2 and 0.25 * 4 come back as the
    // resolution.
    expectResolution(in, 1.0, 1.0);
    EXPECT_NEAR(rotationOf(in), std::numbers::pi / 6, 1e-12);
}

// ---- TAB files

TEST_F(SideFiles, TabControlPointsGiveInsertionAndResolution)
{
    // The comment and TYPE lines hold well-formed pairs on purpose: only lines whose first
    // non-blank character is a parenthesis count as points.
    writeText(path("t.tab"),
              "!table\r\n  ! (9, 9) (9, 9) a comment\r\nTYPE (1, 1) (1, 1)\r\nDefinition Table\r\n"
              "  (0, 0) (0, 0) Label \"Pt 1\"\r\n(100 , 50) (200.9, 100.2) Label \"Pt 2\"\r\n");
    FormatCodecTabCorrelation c(codec_, image("t.tif"), nullptr);
    ASSERT_TRUE(c.isValid());
    c.setImageDimensions(10, 20);
    c.readCorrelation();
    ASSERT_TRUE(c.isValid());
    expectPoint(c, -0.25, 10.0 / 2 - 0.25);
    // Pixel positions are cut to whole numbers: (200.9, 100.2) counts as (200, 100), so 100 / 200
    // and 50 / 100 both give 0.5. Using 200.9 would give about 0.498.
    expectResolution(c, 0.5, 0.5);
}

TEST_F(SideFiles, TabFilesUseTheFirstHundredPoints)
{
    std::string text;
    // Points 0 to 99 give 2 pixels a unit, later ones would give 4.
    for (int i = 0; i < 150; ++i)
        text += "(" + std::to_string(i + 1) + ", " + std::to_string(i + 1) + ") (" +
                std::to_string(i < 100 ? 2 * i : 4 * i) + ", " + std::to_string(i < 100 ? 2 * i : 4 * i) + ")\n";
    writeText(path("t.tab"), text);
    FormatCodecTabCorrelation c(codec_, image("t.tif"), nullptr);
    c.setImageDimensions(10, 20);
    c.readCorrelation();
    ASSERT_TRUE(c.isValid());
    expectResolution(c, 0.5, 0.5);
    // The first point is at (1, 1). The expected x is half a pixel less, 0.75; the expected y adds
    // 10 rows of 0.5 and takes off half a pixel, 5.75.
    expectPoint(c, 1 - 0.25, 1 + 5 - 0.25);

    // The last text holds a single point whose final coordinate does not fit a 32-bit integer.
    for (const char* none : {"", "! only a comment\n", "(1, 2) (3, 99999999999)\n"}) {
        writeText(path("t.tab"), none);
        FormatCodecTabCorrelation empty(codec_, image("t.tif"), nullptr);
        empty.readCorrelation();
        EXPECT_FALSE(empty.isValid()) << none;
    }
}

// ---- the set a codec builds

TEST_F(SideFiles, CorrelationSetsHoldTheKindsInOrder)
{
    using Set = CorrelationPropertySetIterator;
    // With no side file at all there is no set, not an empty one. A single TAB file is then enough
    // to get all three members, the two unfound ones included.
    EXPECT_EQ(newSideFileCorrelations(codec_, image("s.png"), nullptr), nullptr);
    writeText(path("s.tab"), "(0,0) (0,0)\n(1,1) (1,1)\n");
    std::unique_ptr<Set> read(newSideFileCorrelations(codec_, image("s.png"), nullptr));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->numProperties(), 3);
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(read->openProperty()), nullptr);
    read->step();
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(read->openProperty()), nullptr);
    read->step();
    auto* tab = dynamic_cast<FormatCodecTabCorrelation*>(read->openProperty());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getIdentifier(), Imgo::FormatCodecPropertyInterface::Correlation);
    // tab points at the member inside the set, so the result of the read is visible through it.
    // The read works although the set was last stepped to its third member.
    readSideFileCorrelations(*read, 4, 4);
    EXPECT_TRUE(tab->isValid());

    // The write set has no TAB member, even though s.tab exists.
    Set write(Set::WriteCorrelations, codec_, image("s.png"), nullptr);
    ASSERT_EQ(write.numProperties(), 2);
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(write.openProperty()), nullptr);
    write.step();
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(write.openProperty()), nullptr);
}

}  // namespace
