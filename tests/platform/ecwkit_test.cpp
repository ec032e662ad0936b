// The imaging kit's JPEG 2000 half: recognition, the information record, views with
// clamping and reduction, the 8-bit rule, colour handling, strips and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "ecwkit/jpeg2000_encoder.h"
#include "ecwkit/jpeg2000_source.h"
#include "ecwkit/ncs_file_view.h"
#include "ecwkit/ncs_kit.h"
#include "ecwkit/view_source.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace {

using ImgoTest::J2kComponent;
using ImgoTest::J2kFixture;

// Each byte becomes one UTF-16 unit with no decoding, so this suits ASCII paths only.
std::u16string wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// Writes the fixture and answers its path.
std::string writeFixture(const ImgoTest::ScratchDirectory& scratch, const std::string& name, const J2kFixture& fixture)
{
    // A function that returns a value cannot use the ASSERT macros, so a failed encoding is
    // recorded here and the test goes on with an empty file.
    const std::string bytes = ImgoTest::encodeJ2k(fixture);
    EXPECT_FALSE(bytes.empty()) << name;
    ImgoTest::writeBytes(scratch.file(name), bytes);
    return scratch.file(name);
}

// The whole view, band by band, or the first failing status.
struct Decoded {
    CNCSError status;
    // Stays empty when the view was refused. When a later row fails, the bands have their full
    // size but hold zeros from the rows not reached, so callers look at status first.
    std::vector<std::vector<std::uint8_t>> bands;  // rows one after another
};

// The region is given by inclusive corners in image cells, and outW and outH are the size of the
// result, so unequal sizes ask for scaling. Rows come in order from the top, as the file hands
// them out.
Decoded readView(CNCSFile& file, std::vector<std::uint32_t> bands, std::uint32_t outW, std::uint32_t outH,
                 std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    Decoded result;
    result.status = file.SetView(static_cast<std::uint32_t>(bands.size()), bands.data(), outW, outH, x0, y0, x1, y1);
    if (!result.status.ok())
        return result;
    result.bands.assign(bands.size(), std::vector<std::uint8_t>(std::size_t(outW) * outH));
    std::vector<std::uint8_t*> lines(bands.size());
    for (std::uint32_t y = 0; y < outH; ++y) {
        // The kit writes one row per call at the given addresses, so the pointers are moved on by
        // outW for each row.
        for (std::size_t b = 0; b < bands.size(); ++b)
            lines[b] = result.bands[b].data() + std::size_t(y) * outW;
        result.status = file.ReadLineBIL(lines.data());
        if (!result.status.ok())
            return result;
    }
    return result;
}

// Needs an open file, since the record is null otherwise. Bands are asked for in file order and at
// full size, so a cell's place in the result is y * width + x.
Decoded readAll(CNCSFile& file)
{
    const NCSFileViewFileInfoEx* info = file.GetFileInfo();
    std::vector<std::uint32_t> bands;
    for (std::uint32_t b = 0; b < info->bandCount; ++b)
        bands.push_back(b);
    return readView(file, bands, info->width, info->height, 0, 0, std::int32_t(info->width) - 1,
                    std::int32_t(info->height) - 1);
}

// The expected 8-bit value of every cell of an unsub-sampled 8-bit fixture.
void expectPixels(const J2kFixture& fixture, const Decoded& decoded)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The first wrong cell
    // therefore ends the comparison while a calling loop carries on with its next case.
    ASSERT_TRUE(decoded.status.ok()) << decoded.status.message();
    for (std::size_t c = 0; c < decoded.bands.size(); ++c)
        for (std::uint32_t y = 0; y < fixture.height; ++y)
            for (std::uint32_t x = 0; x < fixture.width; ++x)
                ASSERT_EQ(decoded.bands[c][std::size_t(y) * fixture.width + x],
                          fixture.value(static_cast<std::uint32_t>(c), x, y))
                    << "band " << c << " at " << x << "," << y;
}

class EcwKitTest : public ::testing::Test {
protected:
    void SetUp() override { EcwKit::initialise(); }
    // The decode limit is shared by the whole process. Putting 512 MiB back here keeps a test that
    // lowered it from affecting the next one, even when a failed ASSERT made it return early.
    void TearDown() override { EcwKit::setDecodeMemoryLimit(std::int64_t(512) << 20); }
    ImgoTest::ScratchDirectory scratch_;
};

TEST_F(EcwKitTest, OpensJp2AndRawCodestreamsWithTheirRecord)
{
    struct Case {
        const char* name;
        bool jp2;
        std::vector<J2kComponent> components;
        OPJ_COLOR_SPACE colorSpace;
        EcwKit::ColorSpace expectedSpace;
    };
    const J2kComponent u8{};
    // The fields are the precision, the sign and the horizontal and vertical sub-sampling steps;
    // 1, 1 means a sample for each cell.
    const J2kComponent s12{12, true, 1, 1};
    // Raw codestreams have no JP2 colour box, so the Rgb expected for "rgb.j2k" cannot come from
    // one. The signed 12-bit case checks that the record keeps the file's own depth although lines
    // are delivered in 8 bits.
    const std::vector<Case> cases = {
        {"gray.j2k", false, {u8}, OPJ_CLRSPC_GRAY, EcwKit::ColorSpace::Greyscale},
        {"gray.jp2", true, {u8}, OPJ_CLRSPC_GRAY, EcwKit::ColorSpace::Greyscale},
        {"signed12.jp2", true, {s12}, OPJ_CLRSPC_GRAY, EcwKit::ColorSpace::Greyscale},
        {"rgb.jp2", true, {u8, u8, u8}, OPJ_CLRSPC_SRGB, EcwKit::ColorSpace::Rgb},
        {"rgb.j2k", false, {u8, u8, u8}, OPJ_CLRSPC_SRGB, EcwKit::ColorSpace::Rgb},
        {"rgba.jp2", true, {u8, u8, u8, u8}, OPJ_CLRSPC_SRGB, EcwKit::ColorSpace::Rgb},
    };
    for (const Case& c : cases) {
        J2kFixture fixture;
        fixture.width = 37;
        fixture.height = 21;
        fixture.jp2 = c.jp2;
        fixture.components = c.components;
        fixture.colorSpace = c.colorSpace;
        const std::string path = writeFixture(scratch_, c.name, fixture);
        CNCSFile file;
        const CNCSError status = file.Open(wide(path).c_str(), false, false);
        ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
        EXPECT_EQ(file.GetFileType(), EcwKit::FileType::Jpeg2000) << c.name;
        // Fixes the numeric value of the enumerator as well as its name, so reordering the
        // enumeration fails here.
        EXPECT_EQ(static_cast<int>(file.GetFileType()), 2);
        const NCSFileViewFileInfoEx* info = file.GetFileInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->width, 37u) << c.name;
        EXPECT_EQ(info->height, 21u) << c.name;
        EXPECT_EQ(info->bandCount, c.components.size()) << c.name;
        EXPECT_EQ(info->colorSpace, c.expectedSpace) << c.name;
        ASSERT_NE(info->bands, nullptr);
        for (std::size_t b = 0; b < c.components.size(); ++b) {
            EXPECT_EQ(info->bands[b].bits, c.components[b].precision) << c.name;
            EXPECT_EQ(info->bands[b].isSigned, c.components[b].isSigned ? 1 : 0) << c.name;
            EXPECT_GT(std::strlen(info->bands[b].description), 0u);
        }
        EXPECT_FALSE(EcwKit::hasGeoreference(*info)) << c.name;
        EXPECT_TRUE(file.Close(true).ok());
        // Closing drops the record, so info must not be used after Close.
        EXPECT_EQ(file.GetFileInfo(), nullptr);
    }
}

TEST_F(EcwKitTest, OtherFilesFailToOpen)
{
    J2kFixture fixture;
    const std::string good = ImgoTest::encodeJ2k(fixture);
    // The length is passed because the text begins with zero bytes; without it the string would
    // end at the first of them and be empty.
    const std::string jp2Signature("\x00\x00\x00\x0CjP  \r\n\x87\n", 12);
    // The cases stop at different depths: no bytes, a bare marker, another format, a right
    // signature followed by nothing or by garbage, and headers cut in the middle. They must fail
    // alike and leave no record.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", std::string("\xFF\x4F", 2)},
        {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"text", "JPEG 2000 is not spelled in bytes"},
        {"signature-only", jp2Signature},
        {"signature-garbage", jp2Signature + std::string(200, '\x55')},
        {"soc-siz-truncated", std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8)},
        {"jp2-header-cut", good.substr(0, 60)},
    };
    for (const auto& c : cases) {
        ImgoTest::writeBytes(scratch_.file(c.name), c.bytes);
        CNCSFile file;
        const CNCSError status = file.Open(wide(scratch_.file(c.name)).c_str(), false, false);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(file.GetFileInfo(), nullptr) << c.name;
        EXPECT_EQ(file.GetFileType(), EcwKit::FileType::Unknown) << c.name;
        // Starts as null and must still be null after the failed open, so a caller cannot take a
        // half-made view for a usable one.
        EcwKit::View* view = nullptr;
        EXPECT_FALSE(EcwKit::openView(scratch_.file(c.name).c_str(), view).ok()) << c.name;
        EXPECT_EQ(view, nullptr);
    }
    CNCSFile file;
    EXPECT_EQ(file.Open(wide(scratch_.file("missing.jp2")).c_str(), false, false).status(),
              EcwKit::Status::FileOpenFailed);
    // This path is the scratch directory itself: it exists but is no file, and gets the same
    // status as a missing one.
    EXPECT_EQ(file.Open(wide(scratch_.path()).c_str(), false, false).status(), EcwKit::Status::FileOpenFailed);
    // Opening for writing names the output; a write of an empty record fails and leaves no file.
    CNCSJP2FileView writer;
    // The status tells the two failures apart: NotOpen before an output is named, InvalidParameter
    // once it is named but the record has no image in it.
    EXPECT_EQ(writer.Write().status(), EcwKit::Status::NotOpen);
    EXPECT_TRUE(writer.Open(wide(scratch_.file("new.jp2")).c_str(), false, true).ok());
    EXPECT_EQ(writer.Write().status(), EcwKit::Status::InvalidParameter);
    EXPECT_FALSE(std::filesystem::exists(scratch_.file("new.jp2")));
}

TEST_F(EcwKitTest, DecodesEveryCellOfTiledAndUntiledFiles)
{
    struct Case {
        const char* name;
        // Zero in both means a single tile that covers the image.
        std::uint32_t tileWidth, tileHeight;
        std::uint32_t components;
        bool jp2;
    };
    const Case cases[] = {
        {"untiled.j2k", 0, 0, 1, false},
        {"tiled.jp2", 64, 32, 3, true},
        {"odd-tiles.jp2", 50, 45, 3, true},
        {"rgba-tiled.jp2", 128, 128, 4, true},
    };
    for (const Case& c : cases) {
        J2kFixture fixture;
        // 301 x 203 does not divide evenly by the tile sizes, so the last tiles are partial. With
        // 64 x 32 tiles the last column is 45 cells wide and the last row 11 high; with 50 x 45
        // tiles the last column is a single cell wide.
        fixture.width = 301;
        fixture.height = 203;
        fixture.tileWidth = c.tileWidth;
        fixture.tileHeight = c.tileHeight;
        fixture.jp2 = c.jp2;
        fixture.components.assign(c.components, J2kComponent{});
        fixture.colorSpace = c.components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
        // The (x * y) % 17 term breaks the even slope, so shifted or swapped tiles do not match by
        // chance. Component 1 at x = 2, y = 3 gives 26 + 21 + 71 + 6 = 124.
        fixture.value = [](std::uint32_t comp, std::uint32_t x, std::uint32_t y) {
            return int((x * 13 + y * 7 + comp * 71 + (x * y) % 17) & 0xFF);
        };
        CNCSFile file;
        ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, c.name, fixture)).c_str(), false, false).ok()) << c.name;
        SCOPED_TRACE(c.name);
        expectPixels(fixture, readAll(file));
    }
}

TEST_F(EcwKitTest, StripsBelowTheMemoryLimitGiveTheSameCells)
{
    // A single-tile file whose strips must be split, and a tiled one, under a limit of
    // a few rows.
    for (std::uint32_t tile : {0u, 96u}) {
        J2kFixture fixture;
        fixture.width = 1000;
        fixture.height = 300;
        fixture.tileWidth = tile;
        fixture.tileHeight = tile;
        fixture.components.assign(3, J2kComponent{});
        fixture.colorSpace = OPJ_CLRSPC_SRGB;
        const std::string path = writeFixture(scratch_, "strips" + std::to_string(tile) + ".jp2", fixture);
        // Set after the fixture is written and before the file is opened. The 43 rows correspond
        // to 8 bytes a sample: 1048576 / (1000 * 3 * 8) is 43.69, so the 300 rows cannot be
        // decoded at once.
        EcwKit::setDecodeMemoryLimit(std::int64_t(1) << 20);  // 43 rows of 1000 x 3 samples
        CNCSFile file;
        ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
        SCOPED_TRACE(tile);
        expectPixels(fixture, readAll(file));
    }
}

TEST_F(EcwKitTest, SizesAboveTheCapsFailBeforeDecoding)
{
    // A raw codestream whose SIZ claims 2^24 x 2^24 cells in one tile.
    J2kFixture fixture;
    // The offsets used below count from the start of a raw codestream; in a JP2 file the boxes
    // before it would shift them.
    fixture.jp2 = false;
    std::string bytes = ImgoTest::encodeJ2k(fixture);
    // The writes below reach up to byte 31, so the encoded bytes must be longer than that.
    ASSERT_GT(bytes.size(), 40u);
    // Stores the number with its high byte first, as codestream headers require: 1 << 24 becomes
    // 01 00 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // SIZ: marker at 2, Lsiz 4, Rsiz 6, Xsiz 8, Ysiz 12, XOsiz 16, YOsiz 20, XTsiz 24, YTsiz 28.
    put32(8, 1u << 24);
    put32(12, 1u << 24);
    // The tile gets the same size as the image, so the header describes one tile of 2^48 cells and
    // no smaller unit could be decoded instead.
    put32(24, 1u << 24);
    put32(28, 1u << 24);
    ImgoTest::writeBytes(scratch_.file("huge.j2k"), bytes);
    CNCSFile file;
    EXPECT_EQ(file.Open(wide(scratch_.file("huge.j2k")).c_str(), false, false).status(),
              EcwKit::Status::ImageTooLarge);

    // A row wider than the decode memory limit allows.
    J2kFixture wideFixture;
    // At 8 bytes a sample, one row of 140000 cells takes 1120000 bytes, more than the 1048576
    // allowed below, so not even a strip of one row fits.
    wideFixture.width = 140000;
    wideFixture.height = 2;
    wideFixture.resolutions = 2;
    const std::string path = writeFixture(scratch_, "wide.jp2", wideFixture);
    EcwKit::setDecodeMemoryLimit(std::int64_t(1) << 20);
    // The limit is checked when the file is opened, not at the first read. The same object opens
    // the same file once the limit is raised, so the refusal leaves nothing behind.
    EXPECT_EQ(file.Open(wide(path).c_str(), false, false).status(), EcwKit::Status::ImageTooLarge);
    EcwKit::setDecodeMemoryLimit(std::int64_t(512) << 20);
    EXPECT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
}

TEST_F(EcwKitTest, TruncatedCodestreamsFailWithAStatusOrDecodeWhole)
{
    J2kFixture fixture;
    fixture.width = 200;
    fixture.height = 120;
    fixture.tileWidth = 64;
    fixture.tileHeight = 64;
    fixture.components.assign(3, J2kComponent{});
    fixture.colorSpace = OPJ_CLRSPC_SRGB;
    const std::string bytes = ImgoTest::encodeJ2k(fixture);
    int failedOpens = 0, failedReads = 0;
    // The cuts run from an eighth of the file to its last two bytes, which hold the
    // end-of-codestream marker, so the shortest cut loses no pixel data.
    for (std::size_t keep : {bytes.size() / 8, bytes.size() / 3, bytes.size() / 2, bytes.size() - 300,
                             bytes.size() - 2}) {
        ImgoTest::writeBytes(scratch_.file("cut.jp2"), bytes.substr(0, keep));
        CNCSFile file;
        // A cut file has three permitted outcomes: it does not open, a read fails with a nonzero
        // code, or the image is complete. The counters record the first two.
        if (!file.Open(wide(scratch_.file("cut.jp2")).c_str(), false, false).ok()) {
            ++failedOpens;
            continue;
        }
        const Decoded decoded = readAll(file);
        if (!decoded.status.ok()) {
            ++failedReads;
            EXPECT_NE(decoded.status.code(), 0);
            continue;
        }
        SCOPED_TRACE(keep);
        expectPixels(fixture, decoded);  // never a success with missing cells
    }
    // At least four of the five cuts must fail, which keeps the loop from passing because damage
    // went unreported.
    EXPECT_GT(failedOpens + failedReads, 3);
}

TEST_F(EcwKitTest, GeoreferenceTestIsFalseOnlyForTheDefaults)
{
    const NCSFileViewFileInfoEx defaults;
    EXPECT_FALSE(EcwKit::hasGeoreference(defaults));
    // Datum and projection names are compared without regard to case, so "raw" and "Raw" still
    // count as the default text.
    NCSFileViewFileInfoEx lower;
    lower.szDatum = "raw";
    lower.szProjection = "Raw";
    EXPECT_FALSE(EcwKit::hasGeoreference(lower));
    const struct {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. Each one changes
        // a single field of a fresh record, which shows that one departure from the defaults is
        // enough.
        void (*change)(NCSFileViewFileInfoEx&);
    } cases[] = {
        {"datum", [](NCSFileViewFileInfoEx& i) { i.szDatum = "WGS84"; }},
        {"projection", [](NCSFileViewFileInfoEx& i) { i.szProjection = "GEODETIC"; }},
        {"origin x", [](NCSFileViewFileInfoEx& i) { i.fOriginX = 0.5; }},
        {"origin y", [](NCSFileViewFileInfoEx& i) { i.fOriginY = -3; }},
        {"increment x", [](NCSFileViewFileInfoEx& i) { i.fCellIncrementX = 2; }},
        {"increment y", [](NCSFileViewFileInfoEx& i) { i.fCellIncrementY = -1; }},
        {"units", [](NCSFileViewFileInfoEx& i) { i.cellUnits = EcwKit::CellUnits::Degrees; }},
        {"rotation", [](NCSFileViewFileInfoEx& i) { i.fCWRotationDegrees = 90; }},
    };
    for (const auto& c : cases) {
        NCSFileViewFileInfoEx info;
        c.change(info);
        EXPECT_TRUE(EcwKit::hasGeoreference(info)) << c.name;
    }
}

TEST_F(EcwKitTest, WorldFileBesideTheFileFillsOriginAndIncrements)
{
    J2kFixture fixture;
    const std::string path = writeFixture(scratch_, "geo.jp2", fixture);
    // The last two lines give the centre of the first cell, while the record holds its corner.
    // Half an increment is taken off: 1000.5 - 1.25 = 999.25, and 2000.25 + 0.625 = 2000.875
    // because the y increment is negative.
    ImgoTest::writeBytes(scratch_.file("geo.j2w"), "2.5\n0\n0\n-1.25\n1000.5\n2000.25\n");
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    const NCSFileViewFileInfoEx* info = file.GetFileInfo();
    EXPECT_DOUBLE_EQ(info->fCellIncrementX, 2.5);
    EXPECT_DOUBLE_EQ(info->fCellIncrementY, -1.25);
    EXPECT_DOUBLE_EQ(info->fOriginX, 1000.5 - 1.25);  // the corner, half a cell before the centre
    EXPECT_DOUBLE_EQ(info->fOriginY, 2000.25 + 0.625);
    EXPECT_TRUE(EcwKit::hasGeoreference(*info));

    // Sources without the world file, and a broken world file, leave the defaults.
    ASSERT_TRUE(EcwKit::setGeorefSources(1 | (2 << 3)).ok());
    // The file is opened again because the sources take effect while it is being opened; a record
    // already built would not show the change.
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    EXPECT_FALSE(EcwKit::hasGeoreference(*file.GetFileInfo()));
    ASSERT_TRUE(EcwKit::setGeorefSources(EcwKit::kDefaultGeorefSources).ok());
    // The bad line comes after a good increment, and that 2.5 must not reach the record: a world
    // file counts as a whole or not at all.
    ImgoTest::writeBytes(scratch_.file("geo.j2w"), "2.5\n0\n0\nnot a number\n1\n2\n");
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    EXPECT_FALSE(EcwKit::hasGeoreference(*file.GetFileInfo()));
    EXPECT_FALSE(EcwKit::setGeorefSources(3).ok());

    // The rule of the toolkit's side-file reader: numbers followed by a comma still count.
    ImgoTest::writeBytes(scratch_.file("geo.j2w"), "2.5,\r\n0,\r\n0,\r\n-1.25,\r\n1000.5,\r\n2000.25,\r\n");
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    EXPECT_TRUE(EcwKit::hasGeoreference(*file.GetFileInfo()));
    EXPECT_DOUBLE_EQ(file.GetFileInfo()->fOriginY, 2000.25 + 0.625);
}

TEST_F(EcwKitTest, OurOwnBoxGivesTheDatumAndProjectionAndBoxesNeedTheirReader)
{
    // Without the codec's reader a GML box places nothing; the world file does, and the
    // encoder's own box names the texts.
    EcwKit::setGeorefBoxReader(nullptr);
    J2kFixture fixture;
    // A box is its size in four bytes, high byte first, a type of four characters and the payload.
    // The size includes these 8 bytes: the label of 17 characters and a zero makes 26, written 00
    // 00 00 1A.
    const auto box = [](const std::string& type, const std::string& payload) {
        const std::uint32_t size = std::uint32_t(8 + payload.size());
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((size >> shift) & 0xFF);
        return out + type + payload;
    };
    const std::string gml = box("asoc", box("lbl ", std::string("gml.root-instance") + '\0') +
                                            box("xml ", "<gml:RectifiedGrid/>"));
    // The payload is the 16-byte identifier and two zero-ended texts, 16 + 6 + 4 = 26 bytes. The
    // zeros are added as single characters because a string literal would be cut at them.
    const std::string texts =
        box("uuid", std::string(reinterpret_cast<const char*>(EcwKit::kGeoTextBoxUuid), 16) + "WGS84" + '\0' +
                        "UTM" + '\0');
    const std::string path = scratch_.file("named.jp2");
    ImgoTest::writeBytes(path, ImgoTest::encodeJ2k(fixture) + gml + texts);
    // Cells of 2 x -2 centred on 11, 21 put the corner at 10, 22. The datum and projection come
    // from the box and the position from this file, so the two sources are combined in one record.
    ImgoTest::writeBytes(scratch_.file("named.j2w"), "2\n0\n0\n-2\n11\n21\n");
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    const NCSFileViewFileInfoEx* info = file.GetFileInfo();
    EXPECT_STREQ(info->szDatum, "WGS84");
    EXPECT_STREQ(info->szProjection, "UTM");
    EXPECT_DOUBLE_EQ(info->fOriginX, 10);
    EXPECT_DOUBLE_EQ(info->fOriginY, 22);
}

TEST_F(EcwKitTest, SetViewClampsToTheImageAndEndsWithNoRows)
{
    J2kFixture fixture;
    fixture.width = 40;
    fixture.height = 30;
    const std::string path = writeFixture(scratch_, "clamp.jp2", fixture);
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
    // A region reaching past every edge reads as the whole image.
    Decoded decoded = readView(file, {0}, 40, 30, -10, -5, 100, 100);
    // The corners are clamped to columns 0 to 39 and rows 0 to 29. That matches the 40 x 30 asked
    // for, so the cells come through unscaled.
    expectPixels(fixture, decoded);
    std::uint8_t line[40];
    std::uint8_t* lines[] = {line};
    // The 30 rows are used up, and one more read gives code 9 without moving back to the start.
    EXPECT_EQ(file.ReadLineBIL(lines).code(), 9);

    const std::uint32_t band = 0, badBand = 1;
    // The three regions have nothing in common with the image or are empty: one starts right of
    // column 39, one starts below row 29, and one has its left edge right of its right edge.
    EXPECT_EQ(file.SetView(1, &band, 10, 10, 50, 0, 60, 10).code(), 9);
    EXPECT_EQ(file.SetView(1, &band, 10, 10, 0, 40, 10, 50).code(), 9);
    EXPECT_EQ(file.SetView(1, &band, 10, 10, 20, 10, 10, 20).code(), 9);
    // Unlike a region outside the image, these are wrong arguments: a band the file does not have,
    // an empty band list and a width of zero.
    EXPECT_EQ(file.SetView(1, &badBand, 10, 10, 0, 0, 9, 9).status(), EcwKit::Status::InvalidParameter);
    EXPECT_EQ(file.SetView(0, &band, 10, 10, 0, 0, 9, 9).status(), EcwKit::Status::InvalidParameter);
    EXPECT_EQ(file.SetView(1, &band, 0, 10, 0, 0, 9, 9).status(), EcwKit::Status::InvalidParameter);
    EXPECT_FALSE(file.ReadLineBIL(lines).ok());  // no view after a refused one

    // A clamped sub-region at full size holds the image's cells.
    decoded = readView(file, {0}, 15, 10, 25, 20, 45, 35);
    // Columns 25 to 45 are clamped to 25 to 39 and rows 20 to 35 to 20 to 29. Asking for 15 x 10,
    // the size after clamping, keeps the view unscaled.
    ASSERT_TRUE(decoded.status.ok());
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 15; ++x)
            ASSERT_EQ(decoded.bands[0][y * 15 + x], fixture.value(0, 25 + x, 20 + y));
}

TEST_F(EcwKitTest, SmallerViewsDecodeAtAReductionAndAreScaledToTheExactSize)
{
    // A one-cell checkerboard: sampling the full resolution gives only 0 and 254; a
    // reduced level averages it to a middle gray.
    auto checker = [](std::uint32_t, std::uint32_t x, std::uint32_t y) { return ((x + y) & 1) ? 254 : 0; };
    // One resolution leaves only the full image to sample from, while five allow four halvings.
    // The test can thus tell from the values whether a reduced level was decoded.
    for (int resolutions : {1, 5}) {
        J2kFixture fixture;
        fixture.width = 64;
        fixture.height = 64;
        fixture.resolutions = resolutions;
        fixture.value = checker;
        const std::string path = writeFixture(scratch_, "checker" + std::to_string(resolutions) + ".jp2", fixture);
        CNCSFile file;
        ASSERT_TRUE(file.Open(wide(path).c_str(), false, false).ok());
        // 64 to 16 is an exact factor of 4, but no halving of 64 gives 13, so the rows have to be
        // scaled further after the reduction.
        const Decoded decoded = readView(file, {0}, 16, 13, 0, 0, 63, 63);
        ASSERT_TRUE(decoded.status.ok()) << decoded.status.message();
        ASSERT_EQ(decoded.bands[0].size(), 16u * 13u);
        for (std::uint8_t v : decoded.bands[0]) {
            // Averaging 0 and 254 gives 127; the range around it leaves room for the wavelet
            // filter, and excludes both original values.
            if (resolutions == 1)
                ASSERT_TRUE(v == 0 || v == 254) << int(v);
            else
                ASSERT_TRUE(v > 90 && v < 165) << int(v);
        }
    }
    // Blocks of one value survive the reduction: a 4x smaller view keeps each block.
    J2kFixture blocks;
    blocks.width = 256;
    blocks.height = 128;
    blocks.tileWidth = 128;
    blocks.tileHeight = 64;
    // The blocks are 32 x 32 cells, 8 across and 4 down, and the highest value is 7 * 30 + 3 * 7 =
    // 231, so nothing wraps at 8 bits.
    blocks.value = [](std::uint32_t, std::uint32_t x, std::uint32_t y) { return int((x / 32) * 30 + (y / 32) * 7); };
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, "blocks.jp2", blocks)).c_str(), false, false).ok());
    const Decoded decoded = readView(file, {0}, 64, 32, 0, 0, 255, 127);
    ASSERT_TRUE(decoded.status.ok());
    // At a quarter of the size a block covers 8 x 8 cells, and the offset 4 picks one near its
    // middle, away from edges that the filter blurs. Block 2, 1 is read at 12 * 64 + 20 = 788 and
    // should be 67.
    for (std::uint32_t by = 0; by < 4; ++by)
        for (std::uint32_t bx = 0; bx < 8; ++bx)
            EXPECT_NEAR(decoded.bands[0][(by * 8 + 4) * 64 + bx * 8 + 4], int(bx * 30 + by * 7), 1);
}

TEST_F(EcwKitTest, SamplesBecomeEightBitByOneRule)
{
    // Signed samples are first moved up by half their range. Deeper ones then keep their top 8
    // bits: 0x1234 gives 0x12, and signed 12-bit 0 gives 2048 >> 4 = 128. Shallower ones are
    // stretched to the full range: 4-bit 5 gives 5 * 255 / 15 = 85.
    const struct {
        std::uint32_t precision;
        bool isSigned;
        int value;
        int expected;
    } cases[] = {
        {16, false, 0x1234, 0x12}, {16, false, 65535, 255}, {16, false, 255, 0},
        {12, true, -2048, 0},      {12, true, 0, 128},      {12, true, 2047, 255},
        {8, true, -1, 127},        {8, true, -128, 0},      {4, false, 15, 255},
        {4, false, 5, 85},         {1, false, 1, 255},      {1, false, 0, 0},
    };
    for (const auto& c : cases) {
        J2kFixture fixture;
        fixture.width = 4;
        fixture.height = 2;
        fixture.resolutions = 1;
        fixture.components = {J2kComponent{c.precision, c.isSigned, 1, 1}};
        const int value = c.value;
        fixture.value = [value](std::uint32_t, std::uint32_t, std::uint32_t) { return value; };
        CNCSFile file;
        ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, "rule.jp2", fixture)).c_str(), false, false).ok());
        const Decoded decoded = readAll(file);
        ASSERT_TRUE(decoded.status.ok());
        // The cells share one value, so a single one is enough; index 5 is the second cell of the
        // second row.
        EXPECT_EQ(decoded.bands[0][5], c.expected) << c.precision << (c.isSigned ? "s " : "u ") << c.value;
    }
}

TEST_F(EcwKitTest, SubsampledComponentsRepeatOverTheCellsTheyCover)
{
    J2kFixture fixture;
    fixture.width = 21;
    fixture.height = 15;
    // Component 1 has one sample for 2 x 2 cells, component 2 one for 2 x 1. The odd size 21 x 15
    // makes the last sample of a halved direction cover just one cell, as column 20 does with
    // sample 10.
    fixture.components = {J2kComponent{}, J2kComponent{8, false, 2, 2}, J2kComponent{8, false, 2, 1}};
    fixture.colorSpace = OPJ_CLRSPC_SRGB;
    // For a halved component x and y count samples, not image cells. Cell 7, 5 of band 1 therefore
    // shows sample 3, 2, which is 60 + 27 + 10 = 97.
    fixture.value = [](std::uint32_t c, std::uint32_t x, std::uint32_t y) { return int((c * 60 + x * 9 + y * 5) & 0xFF); };
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, "sub.jp2", fixture)).c_str(), false, false).ok());
    const Decoded decoded = readAll(file);
    ASSERT_TRUE(decoded.status.ok()) << decoded.status.message();
    for (std::uint32_t y = 0; y < 15; ++y)
        for (std::uint32_t x = 0; x < 21; ++x) {
            ASSERT_EQ(decoded.bands[0][y * 21 + x], fixture.value(0, x, y));
            ASSERT_EQ(decoded.bands[1][y * 21 + x], fixture.value(1, x / 2, y / 2)) << x << "," << y;
            ASSERT_EQ(decoded.bands[2][y * 21 + x], fixture.value(2, x / 2, y)) << x << "," << y;
        }
}

TEST_F(EcwKitTest, SyccBecomesRgb)
{
    // The chroma values are centred on 128. For red, R = 76 + 1.402 * (255 - 128), about 254, and
    // B = 76 + 1.772 * (85 - 128), about -0.2, which is clamped to 0.
    const struct {
        const char* name;
        int y, cb, cr;
        int r, g, b;
    } colours[] = {
        {"red", 76, 85, 255, 254, 0, 0},
        {"green", 150, 44, 21, 0, 255, 1},
        {"blue", 29, 255, 107, 0, 0, 254},
        {"gray", 128, 128, 128, 128, 128, 128},
    };
    J2kFixture fixture;
    fixture.width = 4;
    fixture.height = 1;
    fixture.resolutions = 1;
    fixture.components.assign(3, J2kComponent{});
    fixture.colorSpace = OPJ_CLRSPC_SYCC;
    fixture.value = [&](std::uint32_t c, std::uint32_t x, std::uint32_t) {
        return c == 0 ? colours[x].y : c == 1 ? colours[x].cb : colours[x].cr;
    };
    CNCSFile file;
    ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, "sycc.jp2", fixture)).c_str(), false, false).ok());
    // The file is marked as YCC, but the record names the space of the delivered lines, so callers
    // need no conversion of their own.
    EXPECT_EQ(file.GetFileInfo()->colorSpace, EcwKit::ColorSpace::Rgb);
    const Decoded decoded = readAll(file);
    ASSERT_TRUE(decoded.status.ok());
    for (std::uint32_t x = 0; x < 4; ++x) {
        // The tolerance of 2 allows for rounding in the conversion.
        EXPECT_NEAR(decoded.bands[0][x], colours[x].r, 2) << colours[x].name;
        EXPECT_NEAR(decoded.bands[1][x], colours[x].g, 2) << colours[x].name;
        EXPECT_NEAR(decoded.bands[2][x], colours[x].b, 2) << colours[x].name;
    }
}

TEST_F(EcwKitTest, RgbAndRgbaLinesTakeTheirBandsInOrder)
{
    for (std::uint32_t bands : {1u, 3u, 4u}) {
        J2kFixture fixture;
        fixture.width = 9;
        fixture.height = 3;
        fixture.resolutions = 1;
        fixture.components.assign(bands, J2kComponent{});
        fixture.colorSpace = bands == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
        CNCSFile file;
        ASSERT_TRUE(file.Open(wide(writeFixture(scratch_, "lines.jp2", fixture)).c_str(), false, false).ok());
        std::vector<std::uint32_t> list;
        for (std::uint32_t b = 0; b < bands; ++b)
            list.push_back(b);
        ASSERT_TRUE(file.SetView(bands, list.data(), 9, 3, 0, 0, 8, 2).ok());
        std::uint32_t rgba[9];
        // The RGBA and RGB reads share one row position: this takes row 0, and the RGB read below
        // gets row 1.
        ASSERT_TRUE(file.ReadLineRGBA(rgba).ok());
        for (std::uint32_t x = 0; x < 9; ++x) {
            std::uint8_t bytes[4];
            // Copying to bytes checks the order in memory, red first, which does not depend on how
            // the machine orders an integer's bytes.
            std::memcpy(bytes, &rgba[x], 4);
            // A single band is repeated in the three colours, which is why its index stays 0 for
            // gray.
            for (std::uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(bytes[k], fixture.value(bands == 1 ? 0 : k, x, 0)) << bands << " bands";
            // Without a fourth band the alpha is filled with 255, fully opaque.
            EXPECT_EQ(bytes[3], bands == 4 ? fixture.value(3, x, 0) : 255) << bands << " bands";
        }
        std::uint8_t rgb[27];
        ASSERT_TRUE(file.ReadLineRGB(rgb).ok());
        for (std::uint32_t x = 0; x < 9; ++x)
            for (std::uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(rgb[3 * x + k], fixture.value(bands == 1 ? 0 : k, x, 1));
    }
}

TEST_F(EcwKitTest, InitialiseShutDownAndInitialiseAgainKeepsEveryCallWorking)
{
    J2kFixture fixture;
    const std::string path = writeFixture(scratch_, "life.jp2", fixture);
    CNCSFile early;
    ASSERT_TRUE(early.Open(wide(path).c_str(), false, false).ok());
    EcwKit::initialise();
    EcwKit::initialise();
    EXPECT_TRUE(EcwKit::isInitialised());
    // Calls to initialise are not counted: SetUp and the two calls above make three, and one
    // shutDown ends them together.
    EcwKit::shutDown();
    EXPECT_FALSE(EcwKit::isInitialised());
    // A view open at shut-down goes on reading.
    expectPixels(fixture, readAll(early));
    std::uint32_t size = 0;
    // Reading a setting starts the kit again by itself, so callers need not call initialise first.
    ASSERT_TRUE(EcwKit::getConfig(EcwKit::kConfigStreamBufferSize, size).ok());  // initialises again
    EXPECT_TRUE(EcwKit::isInitialised());
    EXPECT_EQ(size, EcwKit::kStreamBufferSize);
    EXPECT_EQ(EcwKit::getConfig(12, size).status(), EcwKit::Status::UnknownConfigItem);
    EcwKit::shutDown();
    EcwKit::initialise();
    CNCSFile later;
    ASSERT_TRUE(later.Open(wide(path).c_str(), false, false).ok());
    expectPixels(fixture, readAll(later));
    // Shutting down and starting again must leave the georeference sources at their default.
    EXPECT_EQ(EcwKit::georefSources(), EcwKit::kDefaultGeorefSources);
}

TEST_F(EcwKitTest, ViewCallsRouteJpeg2000FilesAndHandOthersToTheEcwSource)
{
    J2kFixture fixture;
    fixture.width = 12;
    fixture.height = 5;
    fixture.resolutions = 2;
    fixture.components.assign(3, J2kComponent{});
    fixture.colorSpace = OPJ_CLRSPC_SRGB;
    const std::string path = writeFixture(scratch_, "view.j2k", fixture);
    EcwKit::View* view = nullptr;
    ASSERT_TRUE(EcwKit::openView(path.c_str(), view).ok());
    NCSFileViewFileInfoEx* info = nullptr;
    ASSERT_TRUE(EcwKit::viewInfo(view, info).ok());
    EXPECT_EQ(info->width, 12u);
    // The list's order decides the order of the lines, so the first buffer gets band 2 and the
    // second band 0.
    const unsigned bands[] = {2, 0};
    ASSERT_TRUE(EcwKit::setView(view, 2, bands, 0, 0, 11, 4, 12, 5, 0, 0, 12, 5).ok());
    std::uint8_t first[12], second[12];
    std::uint8_t* lines[] = {first, second};
    ASSERT_TRUE(EcwKit::readLineBil(view, lines).ok());
    for (std::uint32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(first[x], fixture.value(2, x, 0));
        EXPECT_EQ(second[x], fixture.value(0, x, 0));
    }
    const unsigned rgbBands[] = {0, 1, 2};
    // The region starts at row 2, so the next three reads deliver rows 2, 3 and 4. One is taken as
    // RGB and two as RGBA, and the fourth read gives code 9.
    ASSERT_TRUE(EcwKit::setView(view, 3, rgbBands, 0, 2, 11, 4, 12, 3, 0, 0, 0, 0).ok());
    std::uint8_t rgb[36];
    ASSERT_TRUE(EcwKit::readLineRgb(view, rgb).ok());
    // Three bytes a cell put the second band of cell 5 at index 16, and the first line of this
    // view is image row 2.
    EXPECT_EQ(rgb[3 * 5 + 1], fixture.value(1, 5, 2));
    std::uint32_t rgba[12];
    ASSERT_TRUE(EcwKit::readLineRgba(view, rgba).ok());
    ASSERT_TRUE(EcwKit::readLineRgba(view, rgba).ok());
    EXPECT_EQ(EcwKit::readLineRgba(view, rgba).code(), 9);
    EXPECT_TRUE(EcwKit::closeView(view, true).ok());

    // Files that are not JPEG 2000 go to the registered ECW source.
    struct FakeEcw : EcwKit::ViewSource {
        NCSFileViewFileInfoEx record;
        // Goes into the cell value, so the first line reads 100 and the next 101, which shows that
        // the line came from this source. One byte is written for each line, in keeping with the
        // record's width of 1.
        std::uint32_t row = 0;
        EcwKit::FileType fileType() const override { return EcwKit::FileType::Ecw; }
        // Returns a reference to the source's own record, so it stays valid only as long as the
        // source does.
        NCSFileViewFileInfoEx& info() override { return record; }
        CNCSError setView(const std::uint32_t*, std::uint32_t, const EcwKit::ViewRegion&) override
        {
            return CNCSError();
        }
        CNCSError readLine(std::uint8_t* const* lines) override
        {
            lines[0][0] = static_cast<std::uint8_t>(100 + row++);
            return CNCSError();
        }
    };
    ImgoTest::writeBytes(scratch_.file("other.ecw"), "not a JPEG 2000 file");
    EcwKit::setEcwSourceFactory([](const std::string&, CNCSError&) -> std::unique_ptr<EcwKit::ViewSource> {
        auto source = std::make_unique<FakeEcw>();
        source->record.width = 1;
        source->record.height = 2;
        source->record.bandCount = 1;
        return source;
    });
    ASSERT_TRUE(EcwKit::openView(scratch_.file("other.ecw").c_str(), view).ok());
    const unsigned one[] = {0};
    ASSERT_TRUE(EcwKit::setView(view, 1, one, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0).ok());
    std::uint8_t cell = 0;
    std::uint8_t* cellLine[] = {&cell};
    ASSERT_TRUE(EcwKit::readLineBil(view, cellLine).ok());
    EXPECT_EQ(cell, 100);
    EXPECT_TRUE(EcwKit::closeView(view, true).ok());
    // The factory is set for the whole process. Left in place it would make later opens of unknown
    // files succeed, and the next check needs it gone: with no factory the same file is an unknown
    // type.
    EcwKit::setEcwSourceFactory(nullptr);
    EXPECT_EQ(EcwKit::openView(scratch_.file("other.ecw").c_str(), view).status(), EcwKit::Status::UnknownFileType);
    // A null view is answered with a failed status and not used.
    EXPECT_FALSE(EcwKit::setView(nullptr, 1, one, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0).ok());
}

}  // namespace
