// NITF files written by the tests' own writer, read through NITFDataSet: the file
// header's versions and downgrade shift, the segment tables, name-value lists, TREs,
// the RPF location and VQ tables, text segments and the frames of the image segments.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "nitf_test_support.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::File;
using NitfTest::Image;

// The fixture turns test files into open data sets: each call to open writes the bytes to a fresh
// file in the scratch directory and constructs a NITFDataSet on its path, so the tests go through
// the same route from disk as real reads. Damaged files take this path too, because File applies
// its damage function when bytes() builds the string.
class NitfFileTest : public ::testing::Test {
protected:
    std::unique_ptr<NITFDataSet> open(const std::string& bytes)
    {
        // The counter gives every file its own name (f0.ntf, f1.ntf, ...), so a test may hold
        // several data sets at once without one overwriting the file another still reads.
        const std::string path = scratch_.file("f" + std::to_string(count_++) + ".ntf");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the data set opens the same path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return std::make_unique<NITFDataSet>(ImgoTest::pathSpecifier(path));
    }
    std::unique_ptr<NITFDataSet> open(const File& file) { return open(file.bytes()); }

    // Base file for most tests: one image with 24 bytes of data, which is one band of 4 rows by 6
    // columns at a byte per sample.
    static File oneImage(bool v200 = false)
    {
        File f;
        f.v200 = v200;
        Image image;
        image.data.assign(24, '\x11');
        f.images.push_back(image);
        return f;
    }

    ImgoTest::ScratchDirectory scratch_;
    int count_ = 0;
};

// Writes the low `bytes` bytes of v, most significant first: bigEndian(132, 2) gives 00 84 and
// bigEndian(6144, 4) gives 00 00 18 00. Higher bytes are dropped without notice, and `bytes` must
// not exceed 4, since v has 32 bits and a shift by 32 or more is undefined.
std::string bigEndian(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// The originator's name lies behind the optional downgrade event, so reading the same "ORIGINATOR"
// with and without the event shows that the shift is applied to later fields and not only to the
// event itself.
TEST_F(NitfFileTest, VersionsAndTheDowngradeShiftPlaceTheLaterFields)
{
    const struct {
        bool v200, downgrade;
        const char* oname;
        const char* devt;
    } kCases[] = {
        {true, false, "ORIGINATOR", ""},
        {true, true, "ORIGINATOR", "DEVENT"},
        {false, false, "ORIGINATOR", ""},
    };
    for (const auto& k : kCases) {
        File f = oneImage(k.v200);
        f.downgrade = k.downgrade;
        const auto set = open(f);
        const NITFFileHeader* h = set->header();
        ASSERT_TRUE(h != nullptr && h->valid) << k.v200 << k.downgrade;
        EXPECT_STREQ(h->version, k.v200 ? "NITF02.00" : "NITF02.10");
        EXPECT_EQ(set->countSegments(NITFSegmentInfo::Image), 1);
        EXPECT_EQ(set->numFrames(), 1);
        EXPECT_STREQ(fetchNameValue(h->fields, "NITF_ONAME"), k.oname);
        EXPECT_STREQ(fetchNameValue(h->fields, "NITF_FSDEVT"), k.devt);
        EXPECT_STREQ(fetchNameValue(h->fields, "NITF_FTITLE"), "PIXMERE TEST");
        // The first subheader starts where the file header ends, so this also pins that the buffer
        // holds exactly the file header and nothing behind it.
        EXPECT_EQ(h->segments[0].headerStart, h->buffer.size());
    }
}

// The 2.00 mark for a downgrade event must count only in 2.00 files. If the version were ignored,
// this control number would move every later field and the image table would be misread.
TEST_F(NitfFileTest, DowngradeMarkInA210HeaderChangesNothing)
{
    File f = oneImage(false);
    // FSCTLN covers bytes 271-285 in 2.10: its tail sits where 2.00 keeps FSDWNG.
    f.damage = [](std::string& b) { NitfTest::put(b, 271, "CTRL     999998"); };
    const auto set = open(f);
    ASSERT_TRUE(set->header()->valid);
    EXPECT_EQ(set->numFrames(), 1);
    EXPECT_STREQ(fetchNameValue(set->header()->fields, "NITF_FSCTLN"), "CTRL     999998");
}

// Both versions share one set of names, but a name that a version lacks answers an empty string,
// never null, so callers can compare the result directly. FSCTLN exists in both and must be found
// at each version's own place. Trailing blanks are dropped while the leading blank of " 10, 20,
// 30" stays, as each colour value is padded to three places.
TEST_F(NitfFileTest, FieldsOfTheOtherVersionAnswerEmpty)
{
    const auto v210 = open(oneImage(false));
    EXPECT_STREQ(fetchNameValue(v210->header()->fields, "NITF_FSDWNG"), "");
    EXPECT_STREQ(fetchNameValue(v210->header()->fields, "NITF_FBKGC"), " 10, 20, 30");
    EXPECT_STREQ(fetchNameValue(v210->header()->fields, "NITF_FSCTLN"), "CTRL");
    const auto v200 = open(oneImage(true));
    EXPECT_STREQ(fetchNameValue(v200->header()->fields, "NITF_FSCLSY"), "");
    EXPECT_STREQ(fetchNameValue(v200->header()->fields, "NITF_FBKGC"), "");
    EXPECT_STREQ(fetchNameValue(v200->header()->fields, "NITF_FSCTLN"), "CTRL");
    EXPECT_STREQ(fetchNameValue(nullptr, "NITF_FDT"), "");
}

TEST_F(NitfFileTest, DamagedFileHeadersGiveNoFrames)
{
    // Offsets are those of a 2.10 header with one image: the header length HL is at 354 and the
    // image count at 360. UDHDL is at 394: 360, plus 3 for the count, 16 for the image's row, 9
    // for three empty counts and 6 for two more. HL 361 cuts the image count itself. A UDHDL of 1
    // cannot hold its own 3-byte overflow field. A count of 900 needs 14400 bytes of rows.
    // "001-00001" keeps one image but makes its subheader length negative.
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } kCases[] = {
        {"prefix", [](std::string& b) { b[4] = 'X'; }},
        {"HL below 354", [](std::string& b) { NitfTest::put(b, 354, "000353"); }},
        {"HL past the file", [](std::string& b) { NitfTest::put(b, 354, NitfTest::digits(long(b.size()) + 1, 6)); }},
        {"tables past HL", [](std::string& b) { NitfTest::put(b, 354, "000361"); }},
        {"UDHDL 1", [](std::string& b) { NitfTest::put(b, 360 + 3 + 16 + 3 + 3 + 3 + 6, "00001"); }},
        {"UDHDL past HL", [](std::string& b) { NitfTest::put(b, 360 + 3 + 16 + 3 + 3 + 3 + 6, "00900"); }},
        {"image count past HL", [](std::string& b) { NitfTest::put(b, 360, "900"); }},
        {"text row negative", [](std::string& b) { NitfTest::put(b, 360, "001-00001"); }},
        {"short file", [](std::string& b) { b.resize(200); }},
    };
    for (const auto& k : kCases) {
        File f = oneImage(false);
        f.damage = k.damage;
        const auto set = open(f);
        // Either no header at all or one marked invalid is accepted; what matters is that the
        // frame queries below still answer without a frame.
        EXPECT_TRUE(set->header() == nullptr || !set->header()->valid) << k.what;
        EXPECT_EQ(set->numFrames(), 0) << k.what;
        EXPECT_EQ(set->imageHeaderOfFrame(0), nullptr) << k.what;
        // -2 stands for no such frame and differs from -1, which a colour frame made from several
        // bands gives.
        EXPECT_EQ(set->bandOfFrame(0), -2) << k.what;
    }
    NITFDataSet missing(ImgoTest::pathSpecifier(scratch_.file("absent.ntf")));
    EXPECT_EQ(missing.header(), nullptr);
    EXPECT_EQ(missing.numFrames(), 0);
}

TEST_F(NitfFileTest, NameValueListsReplaceRemoveAndAppend)
{
    // A list is a null-terminated array of strings, and a null pointer is an empty list. Each
    // call's result replaces the old pointer, and the caller frees the whole list with
    // destroyList.
    char** list = nullptr;
    list = setNameValue(list, "NITF_A", "one");
    list = addString(list, "NITF_B:two");
    // Names match without regard to case. The entry is replaced in place, so it stays second and
    // keeps its colon, but takes the new spelling of the name.
    list = setNameValue(list, "nitf_b", "zwei");  // keeps its separator
    list = setNameValue(list, "NITF_C", "three");
    EXPECT_STREQ(list[1], "nitf_b:zwei");
    EXPECT_STREQ(fetchNameValue(list, "NITF_B"), "zwei");
    // A null value removes the entry and the later ones move down, leaving the terminator at index
    // 2. Removing a name that isn't in the list, as with NITF_D below, changes nothing.
    list = setNameValue(list, "NITF_A", nullptr);
    EXPECT_STREQ(list[0], "nitf_b:zwei");
    EXPECT_STREQ(list[1], "NITF_C=three");
    EXPECT_EQ(list[2], nullptr);
    EXPECT_STREQ(fetchNameValue(list, "NITF_A"), "");
    EXPECT_STREQ(fetchNameValue(list, "NITF_D"), "");
    list = setNameValue(list, "NITF_D", nullptr);
    EXPECT_EQ(list[2], nullptr);
    // The field has 9 bytes. Start 0 and length 6 give "ABC   ", stored without its trailing
    // blanks; start 6 and length 4 would end at 10, so the call is refused and adds no entry.
    const unsigned char field[] = "ABC   XYZ";
    EXPECT_TRUE(extractField(list, field, 9, 0, 6, "NITF_E"));
    EXPECT_STREQ(fetchNameValue(list, "NITF_E"), "ABC");
    EXPECT_FALSE(extractField(list, field, 9, 6, 4, "NITF_F"));
    EXPECT_STREQ(fetchNameValue(list, "NITF_F"), "");
    destroyList(list);
}

// A record is a 6-character tag, a 5-digit length and the data. The first takes 6 + 5 + 2 = 13
// bytes, the second 14, so the range has 27 and the second record's data starts at 24. The tag is
// matched without regard to case, and the pointer returned is to the data, not the tag.
TEST_F(NitfFileTest, TreWalkFindsTagsAndStopsAtAnOverlongRecord)
{
    const std::string range = NitfTest::tre("AAAAAA", "12") + NitfTest::tre("BBBBBB", "345");
    const auto* data = reinterpret_cast<const unsigned char*>(range.data());
    std::int64_t length = -1;
    const unsigned char* b = findTRE(data, std::int64_t(range.size()), "bbbbbb", length);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 3), "345");
    EXPECT_EQ(findTRE(data, std::int64_t(range.size()), "CCCCCC", length), nullptr);
    // The second record claims one byte more than the range holds.
    EXPECT_EQ(findTRE(data, std::int64_t(range.size()) - 1, "BBBBBB", length), nullptr);
    // The claimed 99999 bytes run past the range, so the record isn't returned even though its tag
    // matches.
    const std::string overlong = "AAAAAA99999xx" + NitfTest::tre("BBBBBB", "1");
    EXPECT_EQ(findTRE(reinterpret_cast<const unsigned char*>(overlong.data()), std::int64_t(overlong.size()),
                      "AAAAAA", length),
              nullptr);
    // Ten bytes cannot hold the 11 bytes of tag and length.
    EXPECT_EQ(findTRE(data, 10, "AAAAAA", length), nullptr);
}

// The extended header follows the user header, so its place depends on the user header's length.
// The two ranges stay apart: a tag in one must not be found by searching the other.
TEST_F(NitfFileTest, ExtendedHeaderTresAreFoundBesideUserTres)
{
    for (bool v200 : {false, true}) {
        File f = oneImage(v200);
        f.udhd = NitfTest::tre("USRTRE", "abc");
        f.xhd = NitfTest::tre("EXTTRE", "defgh");
        const auto set = open(f);
        const NITFFileHeader* h = set->header();
        ASSERT_TRUE(h->valid) << v200;
        std::int64_t length = 0;
        const unsigned char* x = findTRE(h->extendedTres, h->extendedTreLength, "EXTTRE", length);
        ASSERT_NE(x, nullptr) << v200;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(x), std::size_t(length)), "defgh");
        EXPECT_NE(findTRE(h->userTres, h->userTreLength, "USRTRE", length), nullptr);
        EXPECT_EQ(findTRE(h->userTres, h->userTreLength, "EXTTRE", length), nullptr);
    }
}

TEST_F(NitfFileTest, LocationTableAndVqTablesLoadOnce)
{
    File f = oneImage(false);
    // Location section at the end of the file, then the lookup subsection it names.
    const std::string probe = f.bytes();
    // A first TRE with a zero offset has the same size as the final one, so the place of the
    // section is known before the real offset is written.
    const std::string rpfTre = NitfTest::tre("RPFHDR", std::string(44, ' ') + bigEndian(0, 4));
    f.udhd = rpfTre;
    // The section starts behind everything the writer produces: the file without user data, the
    // TRE, and the 3-byte overflow field that comes with a non-empty user header.
    const std::uint32_t section = std::uint32_t(probe.size() + rpfTre.size() + 3);
    std::string rpfData = std::string(44, ' ') + bigEndian(section, 4);
    f.udhd = NitfTest::tre("RPFHDR", rpfData);
    // The section head is 14 bytes (6 + 2 + 6) and its two records are 10 each (2 + 4 + 4), so the
    // lookup subsection begins 34 bytes after the section.
    const std::uint32_t lookup = section + 14 + 20;
    std::string tail = std::string(6, '\0') + bigEndian(2, 2) + std::string(6, '\0');
    tail += bigEndian(140, 2) + bigEndian(6144, 4) + bigEndian(12345, 4);
    tail += bigEndian(132, 2) + bigEndian(65600, 4) + bigEndian(lookup, 4);
    // A 16-byte head and four 14-byte records make 72 bytes. Table offsets count from the start of
    // the subsection: 72, 16456, 32840 and 49224. The tables are appended in a second loop because
    // the offsets use sub.size(), which must still be 72 while they are written.
    std::string sub(16 + 14 * 4, '\0');
    for (int i = 0; i < 4; ++i)
        sub.replace(std::size_t(16 + 14 * i), 4, bigEndian(std::uint32_t(sub.size() + 16384 * i), 4));
    for (int i = 0; i < 4; ++i)
        sub += std::string(16384, char(i + 1));
    tail += sub;
    f.damage = [tail](std::string& b) { b += tail; };
    const std::string bytes = f.bytes();
    // Guards the arithmetic above: if the tail did not begin exactly at `section`, the stored
    // offsets would point at the wrong bytes.
    ASSERT_EQ(bytes.size(), section + tail.size());
    const auto set = open(bytes);
    const NITFFileHeader* h = set->header();
    ASSERT_TRUE(h->valid);
    ASSERT_EQ(h->locations.size(), 2u);
    EXPECT_EQ(h->locations[0].id, 140u);
    EXPECT_EQ(h->locations[0].length, 6144);
    EXPECT_EQ(h->locations[0].offset, 12345u);
    EXPECT_EQ(h->findLocation(132)->offset, lookup);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(h->vqTables[i].size(), 4096u) << i;
        // Each table is filled with a single byte value, so an entry reads the same in either byte
        // order. The last index, 4095, shows that all 16384 bytes were read.
        EXPECT_EQ(h->vqTables[i][4095], 0x01010101u * std::uint32_t(i + 1)) << i;
    }
    const std::uint32_t* first = h->vqTables[0].data();
    auto* header = const_cast<NITFFileHeader*>(h);
    // A second load succeeds and leaves the tables where they were, so pointers into them stay
    // valid.
    EXPECT_TRUE(header->loadVQTables(*set->stream()));
    EXPECT_EQ(h->vqTables[0].data(), first);
}

TEST_F(NitfFileTest, TextSegmentsAreReadOnlyWhenAnImageGivesFrames)
{
    for (bool v200 : {false, true}) {
        File f = oneImage(v200);
        NitfTest::Text t;
        t.data = "SOME TEXT DATA";
        f.texts.push_back(t);
        // The second text reuses the first one's title and data and differs in id and format only.
        t.id = "TXT02";
        t.format = "MTF";
        f.texts.push_back(t);
        const auto set = open(f);
        ASSERT_EQ(set->countSegments(NITFSegmentInfo::Text), 2) << v200;
        const NITFText* list[4] = {};
        ASSERT_EQ(set->listTextSegments(list, 4), 2) << v200;
        EXPECT_EQ(list[0]->textId, "TXT01");
        EXPECT_EQ(list[0]->title, "A TITLE");
        EXPECT_EQ(list[0]->format, 2);
        EXPECT_EQ(list[1]->format, 1);
        // Segment indexes run over all segments of the file: the image is 0 and the texts are 1
        // and 2. The same object is handed out by index and by list.
        EXPECT_EQ(set->textOfSegment(1), list[0]);
        EXPECT_EQ(set->textOfSegment(0), nullptr);
        std::string data(std::size_t(list[0]->dataLength), '\0');
        EXPECT_EQ(set->readTextData(*list[0], reinterpret_cast<unsigned char*>(data.data())), 0);
        EXPECT_EQ(data, "SOME TEXT DATA");
    }
}

// Three bands become one colour frame (band -1) for RGB and YCbCr601, while MULTI and MONO give a
// frame for each band, starting at band 0. RGB with two bands falls back to a frame for each band.
// C5 gives no frame although the file header is valid.
TEST_F(NitfFileTest, FramesFollowCompressionAndRepresentation)
{
    const struct {
        const char* ic;
        const char* irep;
        std::vector<std::string> tags;
        int frames;
        int firstBand;
    } kCases[] = {
        {"C5", "MONO", {""}, 0, -2},
        {"NC", "RGB", {"", "", ""}, 1, -1},
        {"NC", "RGB", {"B", "G", "R"}, 1, -1},
        {"NC", "MULTI", {"", "", ""}, 3, 0},
        {"NC", "MONO", {"", "", ""}, 3, 0},
        {"NC", "YCbCr601", {"", "", ""}, 1, -1},
        {"NC", "RGB", {"R", "G"}, 2, 0},
    };
    for (const auto& k : kCases) {
        File f;
        Image image;
        image.ic = k.ic;
        image.irep = k.irep;
        image.bands.clear();
        for (const std::string& tag : k.tags)
            image.bands.push_back(NitfTest::Band{tag, 0, 0, ""});
        image.data.assign(24 * k.tags.size(), '\x22');
        f.images.push_back(image);
        f.texts.push_back(NitfTest::Text{});
        const auto set = open(f);
        ASSERT_TRUE(set->header()->valid) << k.ic << k.irep;
        EXPECT_EQ(set->numFrames(), k.frames) << k.ic << k.irep;
        EXPECT_EQ(set->bandOfFrame(0), k.firstBand) << k.ic << k.irep;
        // Without frames the text segments are not read either.
        EXPECT_EQ(set->textOfSegment(1) != nullptr, k.frames > 0) << k.ic << k.irep;
        if (k.frames > 0) {
            const NITFImageHeader* h = set->imageHeaderOfFrame(k.frames - 1);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(set->firstFrameOfSegment(0), 0);
            if (std::string(k.irep) == "RGB" && k.tags.size() == 3) {
                EXPECT_EQ(h->red, 0);
                EXPECT_EQ(h->green, 1);
                EXPECT_EQ(h->blue, 2);
            }
        }
    }
}

// Frame 0 is the first image; the two bands of the second are frames 1 and 2, so frame 2 maps back
// to segment 1, band 1. Its block offset counts from the start of the file, not from the image
// data.
TEST_F(NitfFileTest, SecondImageSegmentsFramesFollowTheFirst)
{
    File f = oneImage(false);
    Image multi;
    multi.irep = "MULTI";
    multi.bands.assign(2, NitfTest::Band{});
    multi.data.assign(48, '\x33');
    f.images.push_back(multi);
    const auto set = open(f);
    ASSERT_EQ(set->numFrames(), 3);
    EXPECT_EQ(set->firstFrameOfSegment(1), 1);
    EXPECT_EQ(set->bandOfFrame(2), 1);
    EXPECT_EQ(set->segmentOfFrame(2), 1);
    EXPECT_EQ(set->imageHeaderOfFrame(2)->blockOffset(0, 0, 0), set->header()->segments[1].dataStart);
}

TEST_F(NitfFileTest, JpegTwoThousandSegmentsNeedACodestreamThatOpens)
{
    ImgoTest::J2kFixture fixture;
    fixture.width = 6;
    fixture.height = 4;
    // The segment holds a bare codestream, not a JP2 file, of the same 6 by 4 size as the writer's
    // default image.
    fixture.jp2 = false;
    fixture.resolutions = 2;
    const std::string codestream = ImgoTest::encodeJ2k(fixture);
    ASSERT_FALSE(codestream.empty());
    for (bool good : {true, false}) {
        File f;
        Image image;
        image.ic = "C8";
        // The damaged data has the length of the good codestream, so the segment tables agree with
        // the file and only opening the codestream can fail.
        image.data = good ? codestream : std::string(codestream.size(), 'x');
        f.images.push_back(image);
        const auto set = open(f);
        EXPECT_EQ(set->numFrames(), good ? 1 : 0) << good;
        if (good) {
            EXPECT_TRUE(set->imageHeaderOfFrame(0)->isJ2K());
            EXPECT_NE(set->openJ2KForFrame(0), nullptr);
        }
        EXPECT_EQ(set->openJ2KForFrame(1), nullptr);
    }
}

}  // namespace
