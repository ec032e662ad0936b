// NITF image subheaders written by the tests' own writer: fields of both versions, bands
// and lookup tables, the layout of each IMODE, the block offset tables of plain, masked,
// JPEG and VQ data, and damaged subheaders that must be refused without overruns.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "nitf_test_support.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::File;
using NitfTest::Image;

// Writes the low bytes of v, highest first: bigEndian(0x1234, 2) shifts by 8, then 0, and gives 12
// 34. At most 4 bytes may be asked for, since shifting a 32-bit value by 32 or more is undefined.
std::string bigEndian(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

class NitfImageTest : public ::testing::Test {
protected:
    // The data set and a subheader parsed anew (also when the data set refused it).
    struct Parsed {
        // Declared before the image and therefore destroyed after it, as the image is built from
        // this set's header and stream.
        std::unique_ptr<NITFDataSet> set;
        std::unique_ptr<NITFImageHeader> image;
        // File offset of the first segment's data, the base to which tests add their expected
        // block offsets. It stays 0 if the file header was refused.
        std::uint64_t start = 0;
    };

    // Writes a file with this single image, opens it as a data set, then parses the subheader a
    // second time on its own. The second parse lets a test look at an image that the data set
    // dropped from its frames.
    Parsed parse(const Image& image, bool v200 = false)
    {
        File f;
        f.v200 = v200;
        f.images.push_back(image);
        const std::string bytes = f.bytes();
        // The counter gives each file its own name, so a test may call this in a loop while
        // earlier sets are still open.
        const std::string path = scratch_.file("i" + std::to_string(count_++) + ".ntf");
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        Parsed out;
        out.set = std::make_unique<NITFDataSet>(ImgoTest::pathSpecifier(path));
        // A function that returns a value cannot use ASSERT, so on failure the image stays null
        // and the caller has to cope with it.
        EXPECT_TRUE(out.set->header() != nullptr && out.set->header()->valid);
        if (out.set->header() != nullptr && out.set->header()->valid) {
            out.image = std::make_unique<NITFImageHeader>(*out.set->header(), *out.set->stream(), 0);
            out.start = out.set->header()->segments[0].dataStart;
        }
        return out;
    }

    // Builds a one-band image whose block counts fit its size. The block sizes must not be 0
    // because they are divisors; the NPPBH 0 case therefore clears the field after this call.
    static Image gray(long long rows, long long columns, long long nppbh, long long nppbv)
    {
        Image image;
        image.rows = rows;
        image.columns = columns;
        image.nppbh = nppbh;
        image.nppbv = nppbv;
        // Rounds up, so a partly filled last block counts: 12 columns in blocks of 6 give 2, 13
        // would give 3.
        image.nbpr = (columns + nppbh - 1) / nppbh;
        image.nbpc = (rows + nppbv - 1) / nppbv;
        // Two bytes per pixel are enough for one band of 16 bits or two bands of 8, so callers can
        // change either without refilling the data.
        image.data.assign(std::size_t(rows * columns * 2), '\x44');
        return image;
    }

    ImgoTest::ScratchDirectory scratch_;
    int count_ = 0;
};

TEST_F(NitfImageTest, FieldsOfBothVersionsAndTheDowngradeShift)
{
    const struct {
        bool v200, downgrade;
        // The first value ends in 999998 and the case still expects an empty NITF_ISDEVT: with
        // v200 false, those digits must not shift the fields behind them.
        const char* control;
        // The two versions spell the name of the control field differently in the list.
        const char* controlName;
    } kCases[] = {
        {false, false, "ABCDEFGHI999998", "NITF_ISCTLN"},
        {true, false, "CONTROL", "NITF_ISCTRLN"},
        {true, true, "CONTROL", "NITF_ISCTRLN"},
    };
    for (const auto& k : kCases) {
        // Rows and columns differ so that swapping them would show.
        Image image = gray(5, 7, 7, 5);
        image.downgrade = k.downgrade;
        image.isctln = k.control;
        image.irep = "MONO";
        image.icat = "IR";
        image.pvtype = "SI";
        image.nbpp = 16;
        image.abpp = "12";
        const Parsed p = parse(image, k.v200);
        ASSERT_TRUE(p.image && p.image->valid) << k.control << k.downgrade;
        EXPECT_EQ(p.image->rows, 5);
        EXPECT_EQ(p.image->columns, 7);
        // Text fields become numeric codes: "SI" is expected as 2 and "IR" as 13.
        EXPECT_EQ(p.image->pvtype, 2);
        EXPECT_EQ(p.image->icat, 13);
        EXPECT_EQ(p.image->actualBitsPerPixel, 12);
        EXPECT_STREQ(fetchNameValue(p.image->fields, k.controlName), k.control);
        // ISORCE follows the optional downgrade event, so reading it correctly in all three cases
        // shows that the parser moved by the right amount.
        EXPECT_STREQ(fetchNameValue(p.image->fields, "NITF_ISORCE"), "SOURCE");
        // EXPECT_STREQ tells a null pointer from an empty string, so a blank field must be in the
        // list with an empty value; leaving it out fails.
        EXPECT_STREQ(fetchNameValue(p.image->fields, "NITF_ISDEVT"), k.downgrade ? "DEVENT" : "");
        EXPECT_STREQ(fetchNameValue(p.image->fields, k.v200 ? "NITF_ITITLE" : "NITF_IID2"), "");
        EXPECT_STREQ(fetchNameValue(p.image->fields, "NITF_IDATIM"), "20260101120000");
        EXPECT_EQ(p.set->numFrames(), 1);
    }
}

TEST_F(NitfImageTest, BitsPerPixelMagnificationAndCoordinates)
{
    const struct {
        // "00" gives no usable depth and is expected to come out as 8 bits; the other values are
        // taken as written.
        const char* abpp;
        // A leading slash means a reciprocal: "/4" is 1/4, the same 0.25 as the decimal form in
        // the row before.
        const char* imag;
        // A blank means that no corner coordinates follow. Any other letter here adds them to the
        // subheader and moves all later fields.
        char icords;
        int abppValue;
        double magnification;
    } kCases[] = {
        {"00", "/2.0", ' ', 8, 0.5},
        {"07", "1.0 ", 'G', 7, 1.0},
        {"08", "0.25", 'U', 8, 0.25},
        {"08", "/4  ", 'D', 8, 0.25},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 6, 6, 4);
        image.abpp = k.abpp;
        image.imag = k.imag;
        image.icords = k.icords;
        const Parsed p = parse(image);
        ASSERT_TRUE(p.image->valid) << k.abpp << k.imag;
        EXPECT_EQ(p.image->actualBitsPerPixel, k.abppValue) << k.abpp;
        EXPECT_DOUBLE_EQ(p.image->magnification, k.magnification) << k.imag;
        EXPECT_EQ(p.image->hasIgeolo, k.icords != ' ');
        // Would fail if the optional coordinates threw off the fields after them, since the layout
        // is read from those.
        EXPECT_EQ(p.image->blockOffset(0, 0, 0), p.start);
    }
}

TEST_F(NitfImageTest, RepresentationCodesAsTheEightCharacterFieldHoldsThem)
{
    const struct {
        // The field holds eight characters, which is why the name is spelled NODISPLY. The
        // lower-case row shows that the code is found regardless of case.
        const char* irep;
        int code;
    } kCases[] = {
        {"MONO", 0}, {"MULTI", 3}, {"NODISPLY", 4}, {"nodisply", 4}, {"NVECTOR", 5}, {"VPH", 7},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 6, 6, 4);
        image.irep = k.irep;
        const Parsed p = parse(image);
        ASSERT_TRUE(p.image && p.image->valid) << k.irep;
        EXPECT_EQ(p.image->irep, k.code) << k.irep;
        // The text is kept as written: "nodisply" stays in lower case though its code is that of
        // the upper-case form.
        EXPECT_EQ(p.image->irepText, k.irep);
        EXPECT_EQ(p.set->numFrames(), 1) << k.irep;
    }
}

TEST_F(NitfImageTest, LayoutOfEachImodeAndTheBlockTable)
{
    // Two bands of 8 bits, blocks of 6 x 4, two block columns.
    const struct {
        // S stores all blocks of band 0, then those of band 1. B keeps the bands one after the
        // other inside each block, P alternates them pixel by pixel, and R row by row.
        char imode;
        // One band of a block is 6 x 4 = 24 bytes. In S the next block is 24 away and the next
        // band 2 blocks x 24 = 48. In the other modes a block holds both bands, so blocks are 48
        // apart and the band step is 24, 1 or 6. Lines take 12 bytes where both bands share a row,
        // as in P and R.
        std::int64_t pixel, line, band, block;
    } kCases[] = {
        {'S', 1, 6, 48, 24},
        {'B', 1, 6, 24, 48},
        {'P', 2, 12, 1, 48},
        {'R', 1, 12, 6, 48},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 12, 6, 4);
        image.irep = "MULTI";
        image.imode = k.imode;
        image.bands.assign(2, NitfTest::Band{});
        const Parsed p = parse(image);
        ASSERT_TRUE(p.image->valid) << k.imode;
        EXPECT_EQ(p.image->pixelOffset, k.pixel) << k.imode;
        EXPECT_EQ(p.image->lineOffset, k.line) << k.imode;
        EXPECT_EQ(p.image->bandOffset, k.band) << k.imode;
        EXPECT_EQ(p.image->blockOffsetStep, k.block) << k.imode;
        // The arguments are band, block row and block column. For S this is 24 + 48 = 72 bytes
        // past the start, for P 48 + 1 = 49.
        EXPECT_EQ(p.image->blockOffset(1, 0, 1), p.start + std::uint64_t(k.block + k.band)) << k.imode;
        // Band 2 and, below, block column 2 are one past the last valid index and must give
        // kMissing, not an offset into other data.
        EXPECT_EQ(p.image->blockOffset(2, 0, 0), NITFImageHeader::kMissing);
        EXPECT_EQ(p.image->blockOffset(0, 0, 2), NITFImageHeader::kMissing);
        EXPECT_EQ(p.set->numFrames(), 2);
    }
}

TEST_F(NitfImageTest, OneBitBlocksAreCountedInBitsAndRoundedToBytes)
{
    Image image = gray(9, 9, 3, 3);
    image.nbpp = 1;
    image.abpp = "01";
    const Parsed p = parse(image);
    ASSERT_TRUE(p.image->valid);
    // In this mode the steps and block offsets count bits, so the expected start is multiplied by
    // 8.
    EXPECT_TRUE(p.image->bitUnits);
    EXPECT_EQ(p.image->lineOffset, 3);
    // A block has 3 x 3 = 9 bits. Its rows are packed without padding, but the block as a whole is
    // rounded up to 2 bytes, or 16 bits.
    EXPECT_EQ(p.image->blockOffsetStep, 16);
    // Row 2, column 1 in a grid three blocks wide is block 2 x 3 + 1 = 7.
    EXPECT_EQ(p.image->blockOffset(0, 2, 1), p.start * 8 + 7 * 16);
    EXPECT_TRUE(p.image->isSupported());
}

TEST_F(NitfImageTest, LookupTablesFillAllThreeRanges)
{
    const struct {
        int luts;
        std::string data;
        // The table has three ranges of 256 entries. A single LUT is copied into all three, and
        // with two LUTs the first still fills them all, so index 256 gives 1 and not 7. Only three
        // LUTs get a range each.
        unsigned char at0, at256, at512;
    } kCases[] = {
        {1, "\x01\x02\x03", 1, 1, 1},
        {2, "\x01\x02\x03\x07\x08\x09", 1, 1, 1},
        {3, "\x01\x02\x03\x07\x08\x09\x0a\x0b\x0c", 1, 7, 10},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 6, 6, 4);
        image.irep = "RGB/LUT";
        image.bands[0] = NitfTest::Band{"LU", k.luts, 3, k.data};
        const Parsed p = parse(image);
        ASSERT_TRUE(p.image->valid) << k.luts;
        const NITFBandInfo& band = p.image->bands[0];
        EXPECT_EQ(band.lutEntries, 3);
        EXPECT_EQ(band.lut[0], k.at0) << k.luts;
        EXPECT_EQ(band.lut[256], k.at256) << k.luts;
        EXPECT_EQ(band.lut[512], k.at512) << k.luts;
        // Three entries were supplied, so index 3 is the first one past them and must read as
        // zero.
        EXPECT_EQ(band.lut[3], 0);
        EXPECT_EQ(band.irepBand, "LU");
    }
}

TEST_F(NitfImageTest, ImageTresAndTheExtendedSubheaderAfterThem)
{
    Image image = gray(4, 6, 6, 4);
    image.udid = NitfTest::tre("USERAA", "12345");
    // Two records in a row: reaching EXTRAC means stepping over EXTRAB by its stated length.
    image.ixsh = NitfTest::tre("EXTRAB", "xy") + NitfTest::tre("EXTRAC", "z");
    const Parsed p = parse(image);
    ASSERT_TRUE(p.image->valid);
    std::int64_t length = 0;
    EXPECT_NE(findTRE(p.image->userTres, p.image->userTreLength, "USERAA", length), nullptr);
    EXPECT_EQ(length, 5);
    const unsigned char* c = findTRE(p.image->extendedTres, p.image->extendedTreLength, "EXTRAC", length);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, 'z');
    // The two areas are searched separately, so a record of the user area must not turn up here.
    EXPECT_EQ(findTRE(p.image->extendedTres, p.image->extendedTreLength, "USERAA", length), nullptr);
}

TEST_F(NitfImageTest, MaskedBlocksFromTheMaskTableOrEvenlySpaced)
{
    // M4: 512 x 512 in four VQ blocks; BMRLNTH 0 lays them 6144 bytes apart.
    {
        // Two by two blocks of 256 x 256. With a 12-bit code for each 4 x 4 cell, a block takes
        // 4096 x 12 / 8 = 6144 bytes.
        Image image = gray(512, 512, 256, 256);
        image.ic = "M4";
        // The mask header is 4 + 2 + 2 + 2 = 10 bytes, and its first field gives that 10 as the
        // distance to the block data. The zero lengths say that no tables follow.
        image.data = bigEndian(10, 4) + bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0, 2) +
                     std::string(4 * 6144, '\0');
        const Parsed p = parse(image);
        ASSERT_TRUE(p.image->valid);
        EXPECT_TRUE(p.image->isSupported());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(p.image->blockOffset(0, k / 2, k % 2), p.start + 10 + 6144 * std::uint64_t(k)) << k;
    }
    // NM, two bands in IMODE B, a 16-bit pad pixel and a mask table of band 0.
    for (bool v200 : {false, true}) {
        Image image = gray(4, 12, 6, 4);
        image.ic = "NM";
        image.irep = "MULTI";
        image.bands.assign(2, NitfTest::Band{});
        // The fields are the data offset, the size of a block table entry, the size of a pad table
        // entry (0, so no such table), the pad pixel's bits and its value. With two 4-byte entries
        // for band 0 the mask takes 12 + 8 = 20 bytes, the offset in the first field.
        std::string mask = bigEndian(20, 4) + bigEndian(4, 2) + bigEndian(0, 2) + bigEndian(16, 2) +
                           bigEndian(0x1234, 2);
        // The v200 file lists the blocks of band 0 and then those of band 1, so band 1 has an
        // offset of its own, 48.
        if (v200)
            mask += bigEndian(0, 4) + bigEndian(0xFFFFFFFFu, 4) + bigEndian(48, 4) + bigEndian(0xFFFFFFFFu, 4);
        else
            mask += bigEndian(0, 4) + bigEndian(0xFFFFFFFFu, 4);
        image.data = mask + std::string(96, '\x55');
        const Parsed p = parse(image, v200);
        ASSERT_TRUE(p.image->valid) << v200;
        EXPECT_EQ(p.image->padBits, 16);
        // The file has the pad value as 12 34; it is kept low byte first.
        EXPECT_EQ(p.image->padValue[0], 0x34);
        EXPECT_EQ(p.image->padValue[1], 0x12);
        EXPECT_EQ(p.image->blockOffset(0, 0, 0), p.start + 20);
        // An entry of all one bits marks a block that was not stored.
        EXPECT_EQ(p.image->blockOffset(0, 0, 1), NITFImageHeader::kMissing) << v200;
        // Without entries of its own, band 1 lies one band of the block, 6 x 4 = 24 bytes, behind
        // band 0.
        EXPECT_EQ(p.image->blockOffset(1, 0, 0), p.start + 20 + (v200 ? 48 : 24)) << v200;
        EXPECT_EQ(p.image->blockOffset(1, 0, 1), NITFImageHeader::kMissing) << v200;
    }
}

TEST_F(NitfImageTest, JpegBlocksAreFoundByTheirStartMarkers)
{
    // Six blocks in one row, but only five start markers are planted below, so the last block has
    // to come out as missing.
    Image image = gray(4, 36, 6, 4);
    image.ic = "C3";
    std::string data(70000, '\0');
    // FF D8 is the JPEG start-of-image marker. The zeros around it cannot be mistaken for one.
    data[5] = '\xFF', data[6] = '\xD8';
    data[4095] = '\xFF', data[4096] = '\xD8';
    data[30000] = '\xFF', data[30001] = '\xFF', data[30002] = '\xD8';  // the second FF starts the marker
    // FF D9 ends an image and must not be counted, or the later blocks would all shift by one.
    data[50000] = '\xFF', data[50001] = '\xD9';
    data[65535] = '\xFF', data[65536] = '\xD8';  // across two chunks of the scan
    data[69990] = '\xFF', data[69991] = '\xD8';
    image.data = data;
    const Parsed p = parse(image);
    ASSERT_TRUE(p.image->valid);
    const std::uint64_t expected[] = {5, 4095, 30001, 65535, 69990};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(p.image->blockOffset(0, 0, c), p.start + expected[c]) << c;
    EXPECT_EQ(p.image->blockOffset(0, 0, 5), NITFImageHeader::kMissing);

    // A file cut inside the scan's last chunk: the markers before the cut are found.
    File f;
    f.images.push_back(image);
    // Cutting 7 of the 70000 data bytes leaves 69993, so the last marker at 69990 and 69991 just
    // survives.
    f.damage = [](std::string& bytes) { bytes.resize(bytes.size() - 7); };
    const std::string bytes = f.bytes();
    const std::string path = scratch_.file("cut.ntf");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    NITFDataSet set(ImgoTest::pathSpecifier(path));
    ASSERT_TRUE(set.header() != nullptr && set.header()->valid);
    // Parsed directly, as parse() does, so the check does not depend on whether the data set
    // accepts the shortened file.
    NITFImageHeader cut(*set.header(), *set.stream(), 0);
    ASSERT_TRUE(cut.valid);
    // The subheader is the same as before, so the data starts at the same place and p.start can be
    // reused.
    EXPECT_EQ(cut.blockOffset(0, 0, 4), p.start + 69990);
}

TEST_F(NitfImageTest, DamagedSubheadersAreRefused)
{
    const struct {
        const char* what;
        // Applied to an image that is otherwise good, so the refusal can only come from this
        // change. The cases that patch a length rely on the subheader ending in UDIDL and IXSHDL,
        // five digits each, since neither area is filled. A length of 1 or 2 is too small for the
        // three-digit overflow field that a nonzero length must include.
        std::function<void(Image&)> change;
    } kCases[] = {
        {"NELUT 300 with NLUTS 3",
         [](Image& i) { i.bands[0] = NitfTest::Band{"LU", 3, 300, std::string(900, '\x01')}; }},
        {"XBANDS 99999, NBPR and NBPC 9999",
         [](Image& i) {
             i.xbands = true;
             i.bands.assign(1, NitfTest::Band{});
             // The count field claims 99999 bands while a single one is written, so the parser
             // must not trust the count when it reads or allocates.
             i.bandCountField = 99999;
             i.nbpr = i.nbpc = 9999;
         }},
        {"block count beyond the image", [](Image& i) { i.nbpr = 9999; i.nbpc = 9999; }},
        {"9999 x 9999 blocks that a small file cannot fill",
         [](Image& i) {
             // 9999 x 9999 = 99980001, so block size, block count and image size agree with each
             // other. Only the comparison with the file's real size can refuse this one.
             i.rows = i.columns = 99980001;
             i.nppbh = i.nppbv = 9999;
             i.nbpr = i.nbpc = 9999;
         }},
        {"UDIDL 1", [](Image& i) { i.damage = [](std::string& h) { h.replace(h.size() - 10, 5, "00001"); }; }},
        {"IXSHDL 2", [](Image& i) { i.damage = [](std::string& h) { h.replace(h.size() - 5, 5, "00002"); }; }},
        {"IXSHDL past the subheader",
         [](Image& i) { i.damage = [](std::string& h) { h.replace(h.size() - 5, 5, "00099"); }; }},
        {"subheader cut short", [](Image& i) { i.damage = [](std::string& h) { h.resize(380); }; }},
        {"fixed part cut short", [](Image& i) { i.damage = [](std::string& h) { h.resize(200); }; }},
        {"NROWS 0", [](Image& i) { i.rows = 0; }},
        {"IMODE X", [](Image& i) { i.imode = 'X'; }},
        {"ICORDS Q", [](Image& i) { i.icords = 'Q'; }},
        {"PVTYPE XX", [](Image& i) { i.pvtype = "XX"; }},
        {"IREP unknown", [](Image& i) { i.irep = "PAINT"; }},
        {"NPPBH 0", [](Image& i) { i.nppbh = 0; }},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 6, 6, 4);
        k.change(image);
        const Parsed p = parse(image);
        // The damage is confined to the image subheader, so the file header must still be accepted
        // and parse() must deliver an image to inspect.
        ASSERT_NE(p.image, nullptr) << k.what;
        EXPECT_FALSE(p.image->valid) << k.what;
        // The data set still opens; it merely leaves the refused image out of its frames.
        EXPECT_EQ(p.set->numFrames(), 0) << k.what;
    }
}

TEST_F(NitfImageTest, SupportDependsOnCompressionAndDepth)
{
    const struct {
        const char* ic;
        int nbpp;
        char imode;
        const char* pvtype;
        // Uncompressed data passes with 8, 12 or 32 bits but not with 7 or with complex pixels. Of
        // the JPEG rows, only C3 with 8 bits in IMODE B passes.
        bool supported;
    } kCases[] = {
        {"NC", 8, 'B', "INT", true},   {"NC", 12, 'B', "INT", true}, {"NC", 7, 'B', "INT", false},
        {"NC", 32, 'B', "R", true},    {"NC", 8, 'B', "C", false},   {"C3", 8, 'B', "INT", true},
        {"C3", 8, 'R', "INT", false},  {"C3", 12, 'B', "INT", false}, {"C4", 8, 'S', "INT", false},
        {"C5", 8, 'B', "INT", false},  {"C1", 8, 'B', "INT", false},
    };
    for (const auto& k : kCases) {
        Image image = gray(4, 6, 6, 4);
        image.ic = k.ic;
        image.nbpp = k.nbpp;
        image.imode = k.imode;
        image.pvtype = k.pvtype;
        // Ample for the widest case, 4 x 6 pixels of 32 bits = 96 bytes. Zeros hold no JPEG
        // marker, so the C3 rows are judged by their subheader fields alone.
        image.data.assign(600, '\0');
        const Parsed p = parse(image);
        // Valid and supported are separate: an image we cannot decode still parses, and only its
        // frame is withheld.
        ASSERT_TRUE(p.image->valid) << k.ic << k.nbpp;
        EXPECT_EQ(p.image->isSupported(), k.supported) << k.ic << k.nbpp << k.imode << k.pvtype;
        EXPECT_EQ(p.set->numFrames(), k.supported ? 1 : 0) << k.ic << k.nbpp;
    }
}

}  // namespace
