// The FAST codec on hand-built products: header lookup, header parsing, band file
// checks, frames, rows, properties and placement.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/correlation_cs_info.h"
#include "codec/format_codec_library.h"
#include "codec/find_file_interface.h"
#include "codec/format_string.h"
#include "codec/resource_finder.h"
#include "codecs/fast/fast_properties.h"
#include "fast_test_support.h"
#include "image/data_buffer.h"

namespace {

using FastTest::Product;
using ImgoTest::pathSpecifier;
using P = Imgo::FormatCodecPropertyInterface;

// Converts to UTF-8 so that results can be compared with the std::string paths the tests build.
std::string pathOf(const Imgo::FileSpecifier& file) { return Imgo::toUtf8(file.string()); }

// Records every name asked for and answers from a folder of its own.
class FolderFinder : public Imgo::FindFileInterface {
public:
    explicit FolderFinder(std::string folder) : folder_(std::move(folder)) {}
    bool findFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::StringBuffer& wanted,
                  Imgo::FileSpecifier& found) override
    {
        // The name is recorded before the existence check, so failed lookups show up in asked too.
        asked.push_back(Imgo::toUtf8(wanted));
        const std::string path = folder_ + "/" + asked.back();
        // On a miss, found is left as the caller passed it.
        if (!std::filesystem::exists(path))
            return false;
        found = pathSpecifier(path);
        return true;
    }
    bool findImageFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::FileSpecifier&,
                       Imgo::FileSpecifier&) override
    {
        return false;
    }
    // Kept in request order, so front() is the first name the codec tried.
    std::vector<std::string> asked;

private:
    std::string folder_;
};

// GoogleTest builds a new fixture for each test, so files in dir and any finder installed in codec
// do not carry over from one test to the next.
class FastCodecTest : public ::testing::Test {
protected:
    ImgoTest::ScratchDirectory dir;
    FASTFormatCodec codec;

    // Writes the product and returns the codec's verdict on its header. Across these tests 0 means
    // accepted, 1 no usable band file, 2 a refused header, and 3 usable bands next to one of the
    // wrong size.
    int status(const Product& p)
    {
        const std::string header = FastTest::writeProduct(dir, p);
        return codec.isDecodableFile(pathSpecifier(header), nullptr);
    }
};

// Maps a band file name to the header that covers it. Only the three headers are created, never
// the band files, so the answer must come from the name and from which headers exist.
TEST_F(FastCodecTest, HeaderLookupFromBandNames)
{
    for (const char* suffix : {"HRF", "HTM", "HPN"})
        FastTest::writeFile(dir.file(std::string("L71xyz_") + suffix + ".FST"), "x");
    // The suffix picks both header and kind: B10 gives HRF and 1, B61 and B62 give HTM and 2, B80
    // and MTL give HPN and 0. Neighbouring numbers such as B63 and B81, a name with nothing before
    // the underscore, and one without an underscore must all fail.
    const struct {
        const char* base;
        bool found;
        const char* header;
        int kind;
    } cases[] = {
        {"L71xyz_B10", true, "L71xyz_HRF", 1}, {"L71xyz_B61", true, "L71xyz_HTM", 2},
        {"L71xyz_B62", true, "L71xyz_HTM", 2}, {"L71xyz_B80", true, "L71xyz_HPN", 0},
        {"L71xyz_MTL", true, "L71xyz_HPN", 0}, {"L71xyz_B63", false, "", 0},
        {"L71xyz_B81", false, "", 0},          {"_B1", false, "", 0},
        {"L71xyzB10", false, "", 0},
    };
    for (const auto& c : cases) {
        // The folder does not exist, so the finder misses each time and the codec has to fall back
        // to the folder of the band file. A new finder per case also keeps asked free of names
        // from earlier cases.
        FolderFinder finder(dir.path() + "/nowhere");
        codec.openImage(nullptr, finder);  // installs the finder
        Imgo::FileSpecifier header;
        // Starts at a value no case expects, so a kind the lookup forgot to set is noticed.
        int kind = -1;
        const bool found = codec.FindFASTHeaderFile(pathSpecifier(dir.file(std::string(c.base) + ".FST")), header,
                                                    kind);
        EXPECT_EQ(found, c.found) << c.base;
        // After a failed lookup, header and kind are not checked; callers should not rely on them.
        if (!c.found)
            continue;
        EXPECT_EQ(pathOf(header), dir.file(std::string(c.header) + ".FST")) << c.base;
        EXPECT_EQ(kind, c.kind) << c.base;
        // The finder is asked first, with the bare candidate name.
        ASSERT_FALSE(finder.asked.empty()) << c.base;
        EXPECT_EQ(finder.asked.front(), std::string(c.header) + ".FST") << c.base;
    }
}

// No finder is installed in this test, so the lookup works from the folder of the given file
// alone.
TEST_F(FastCodecTest, HeaderLookupSecondAttemptAndOwnHeader)
{
    // Only the L72 header exists. A band named L71 must reach it on the second attempt, while a
    // band named L73 must not.
    FastTest::writeFile(dir.file("L72xyz_HRF.FST"), "x");
    Imgo::FileSpecifier header;
    int kind = -1;
    ASSERT_TRUE(codec.FindFASTHeaderFile(pathSpecifier(dir.file("L71xyz_B10.FST")), header, kind));
    EXPECT_EQ(pathOf(header), dir.file("L72xyz_HRF.FST"));
    EXPECT_FALSE(codec.FindFASTHeaderFile(pathSpecifier(dir.file("L73xyz_B10.FST")), header, kind));
    // The header names itself without being opened: it need not exist.
    ASSERT_TRUE(codec.FindFASTHeaderFile(pathSpecifier(dir.file("absent_HTM.FST")), header, kind));
    EXPECT_EQ(pathOf(header), dir.file("absent_HTM.FST"));
    EXPECT_EQ(kind, 2);
}

// Covers the raw size limit, the removal of carriage returns and truncated headers, using
// FASTDataSet directly so that band files play no part in the verdict.
TEST_F(FastCodecTest, HeaderSizeAndLineEnds)
{
    Product p;
    const std::string good = FastTest::writeProduct(dir, p);
    // Each call overwrites the same header file and parses it afresh, so the calls are independent
    // of one another.
    const auto statusOf = [&](const std::string& text) {
        FastTest::writeFile(good, text);
        return FASTDataSet(codec, pathSpecifier(good), 1).status();
    };
    EXPECT_EQ(statusOf(p.header()), FASTDataSet::Usable);
    // 5001 bytes are refused even though the records are intact.
    EXPECT_EQ(statusOf(p.header() + std::string(5001 - 4608, ' ')), FASTDataSet::NotFAST);
    // The intact header is 4608 bytes, so 392 spaces bring it to exactly 5000, the largest size
    // accepted; one more space is refused above.
    EXPECT_EQ(statusOf(p.header() + std::string(5000 - 4608, ' ')), FASTDataSet::Usable);
    // CR LF every 80 bytes: the CRs are dropped before the records are cut.
    std::string crlf;
    const std::string text = p.header();
    // A CR follows each piece of up to 80 bytes. 4608 bytes make 58 pieces, the last one short, so
    // crlf holds 4666 bytes and stays under the limit. The padding below adds 335 more CRs to
    // reach 5001, although the text left after dropping them is unchanged.
    for (std::size_t i = 0; i < text.size(); i += 80)
        crlf += text.substr(i, 80) + "\r";
    EXPECT_EQ(statusOf(crlf), FASTDataSet::Usable);
    // The CRs count towards the 5000 bytes.
    EXPECT_EQ(statusOf(crlf + std::string(5001 - crlf.size(), '\r')), FASTDataSet::NotFAST);
    // Short headers fail their keyword checks on zero bytes.
    for (std::size_t size : {0u, 10u, 1535u, 1600u, 3000u, 4000u})
        EXPECT_EQ(statusOf(text.substr(0, size)), FASTDataSet::NotFAST) << size;
}

// Breaks one header field at a time, then checks which letters of the band list survive parsing.
TEST_F(FastCodecTest, RecordRulesAndBandList)
{
    const struct {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so the table needs no
        // std::function.
        void (*edit)(Product&);
        int status;
    } cases[] = {
        {"satellite", [](Product& p) { p.patches = {{80, "SATELLITE =LANDSAT5"}}; }, 2},
        {"sensor", [](Product& p) { p.patches = {{101, " SENSOR =TM  "}}; }, 2},
        {"bits per pixel", [](Product& p) { p.patches = {{983, "16"}}; }, 2},
        {"rec size keyword", [](Product& p) { p.patches = {{919, " REC SIZE ="}}; }, 2},
        {"product type", [](Product& p) { p.productType = "SIDEWAYS"; }, 2},
        {"lower-case code", [](Product& p) { p.productType = "map oriented"; }, 0},
        {"resampling", [](Product& p) { p.resampling = "XX"; }, 2},
        {"zero pixels", [](Product& p) { p.pixels = 0; }, 2},
        {"zero rows", [](Product& p) { p.rows = 0; }, 2},
        {"no bands", [](Product& p) { p.bands = "6  6"; }, 2},
        {"revision", [](Product& p) { p.revision = "REV         L5A"; }, 2},
        {"radiometric order", [](Product& p) { p.radiometricOrder = "GAINS ONLY"; }, 2},
        {"geometric keyword", [](Product& p) { p.patches = {{3072, "GEOMETRIC DATE"}}; }, 2},
        {"corner keyword", [](Product& p) { p.patches = {{3072 + 800, "LX ="}}; }, 2},
        {"sun azimuth keyword", [](Product& p) { p.patches = {{3072 + 1065, " SUN AZIMUTH ANGLX ="}}; }, 2},
    };
    // A fresh Product per case means each edit is the only difference from a valid header. A patch
    // pairs a byte offset with the text placed there; 3072 is where the geometric record starts,
    // so 3072 + 800 is offset 800 within that record. The "no bands" case fails because 6 is not
    // an accepted letter, which leaves the list empty.
    for (const auto& c : cases) {
        Product p;
        c.edit(p);
        EXPECT_EQ(status(p), c.status) << c.what;
    }

    // The kept letters hold their order of first appearance. 6, blanks, repeats and the lower-case
    // h are dropped, so "1 1 2" becomes "12" and "HHHL" becomes "HL".
    const struct {
        const char* value;
        const char* kept;
    } lists[] = {{"123456L78H", "12345L78H"}, {"1 1 2", "12"}, {"h1", "1"}, {"HHHL", "HL"}};
    for (const auto& l : lists) {
        Product p;
        p.bands = l.value;
        FastTest::writeProduct(dir, p);
        // Reads the parsed header itself, because the codec's status alone would not tell which
        // bands were kept.
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        std::string kept;
        for (const FASTBand& b : set.adm().present)
            kept += b.letter;
        EXPECT_EQ(kept, l.kept) << l.value;
        // bandCount has to match the filtered list, not the length of the text in the header:
        // "123456L78H" has ten letters but counts nine.
        EXPECT_EQ(set.adm().bandCount, int(kept.size())) << l.value;
    }
}

// Checks how text fields become numbers and codes: bias and gain columns, datum, longitude sign
// and projection.
TEST_F(FastCodecTest, RadiometricAndGeometricFields)
{
    // The two columns hold the same numbers in both passes; only the order phrase in the header
    // changes, and it decides which column is the bias.
    for (const bool gainsFirst : {false, true}) {
        Product p;
        if (gainsFirst)
            p.radiometricOrder = "GAINS AND BIASES IN ASCENDING BAND NUMBER ORDER   ";
        FastTest::writeProduct(dir, p);
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        ASSERT_EQ(set.status(), 0);
        for (int k = 0; k < 8; ++k) {
            // For k = 0 the columns are 1.5 and 10.25, so the default order gives bias 1.5 and
            // gain 10.25, and the other order swaps them. Halves and quarters are exact in binary,
            // which is why plain equality works here.
            const double first = k + 1 + 0.5, second = (k + 1) * 10 + 0.25;
            EXPECT_EQ(set.radio().entries[k].bias, gainsFirst ? second : first);
            EXPECT_EQ(set.radio().entries[k].gain, gainsFirst ? first : second);
        }
    }
    // Lower-case "nad27" still gets its own code 1, so the datum is matched without regard to
    // case. "NAD 83", with its blank, gives 0.
    const struct {
        const char* datum;
        int code;
    } datums[] = {{"WGS84", 4}, {"OLDHAW", 5}, {"NAD 83", 0}, {"nad27", 1}, {"PUERTO", 6}, {"", 0}};
    for (const auto& d : datums) {
        Product p;
        p.datum = d.datum;
        FastTest::writeProduct(dir, p);
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        EXPECT_EQ(set.datumCode(0), d.code) << d.datum;
    }
    // The digits are degrees, minutes and seconds: 015, 30 and 00 give 15 + 30 / 60 = 15.5. Only
    // an upper-case W makes the value negative; the lower-case w leaves it positive, unlike the
    // datum and projection names, where case is ignored.
    const struct {
        const char* longitude;
        double value;
    } hemispheres[] = {{"0153000.0000W", -15.5}, {"0153000.0000w", 15.5}, {"0153000.0000E", 15.5}};
    for (const auto& h : hemispheres) {
        Product p;
        p.upperLeftLongitude = h.longitude;
        FastTest::writeProduct(dir, p);
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        EXPECT_DOUBLE_EQ(set.geo().corners[GeoHeader::UpperLeft].longitude, h.value) << h.longitude;
    }
    // Index and kind are separate results. TM has index 25 yet kind 0, the same kind as the
    // made-up XYZ, so a known index does not imply a projection kind of its own. "stpl" shows that
    // lower case is accepted.
    const struct {
        const char* projection;
        int index, kind;
    } projections[] = {{"UTM", 26, 2}, {"stpl", 23, 3}, {"TM", 25, 0}, {"XYZ", 30, 0}};
    for (const auto& pr : projections) {
        Product p;
        p.projection = pr.projection;
        FastTest::writeProduct(dir, p);
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        EXPECT_EQ(set.geo().projection, pr.index) << pr.projection;
        EXPECT_EQ(set.projectionKind(0), pr.kind) << pr.projection;
    }
}

// Checks how far a band file may differ from pixels x lines, first with small files and then with
// a product too large for 32 bits.
TEST_F(FastCodecTest, BandFileSizes)
{
    // Rows are 100 pixels wide, so 50 lines need 5000 bytes. One byte short fails. The surplus
    // accepted stays below one byte per line and ends at 1024: 49 passes for 50 lines and 50 does
    // not, 1024 passes for 2000 lines and 1025 does not, and a single line allows none.
    const struct {
        int lines;
        long long size;
        int status;
    } cases[] = {
        {50, 5000, 0},  {50, 5049, 0},      {50, 4999, 1},          {50, 5050, 1},
        {2000, 200000 + 1024, 0}, {2000, 200000 + 1025, 1}, {1, 100, 0}, {1, 101, 1},
    };
    for (const auto& c : cases) {
        Product p;
        p.lines = c.lines;
        p.rows = c.lines;
        p.bands = "1";
        p.names = {"only.dat"};
        const std::string header = FastTest::writeProduct(dir, p);
        // Replaces the band file with filler of the exact size under test, so the length alone
        // decides the result.
        FastTest::writeFile(dir.file("only.dat"), std::string(std::size_t(c.size), 'x'));
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(header), nullptr), c.status) << c.lines << " " << c.size;
    }
    // Five-digit P and L: P x L is above 32 bits. Sparse band files of the true size and
    // of the size a 32-bit product would wrap to.
    Product big;
    // 99999 x 99999 is 9,999,800,001. Cut to 32 bits it would be 1,409,865,409, and a file of that
    // size has to be refused.
    big.pixels = 99999;
    big.lines = 99999;
    big.rows = 1;
    big.bands = "1";
    big.names = {"only.dat"};
    // Only the header is written here, so no band data of nearly 10 GB is generated.
    const std::string header = dir.file("L71big_HRF.FST");
    FastTest::writeFile(header, big.header());
    // The ULL suffixes make the multiplication 64 bits wide; with plain int operands it would
    // overflow.
    const unsigned long long product = 99999ULL * 99999ULL;
    const struct {
        unsigned long long size;
        int status;
    } sparse[] = {{product, 0}, {product + 1024, 0}, {product % (1ULL << 32), 1}, {product - 1, 1}};
    for (const auto& s : sparse) {
        // resize_file() needs an existing file, so an empty one is created first and then extended
        // to the wanted length.
        FastTest::writeFile(dir.file("only.dat"), "");
        std::error_code ec;
        std::filesystem::resize_file(dir.file("only.dat"), s.size, ec);
        // A file system that cannot hold such a length ends the whole test as skipped, not failed.
        if (ec)
            GTEST_SKIP() << "no sparse files here: " << ec.message();
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(header), nullptr), s.status) << s.size;
    }
    std::filesystem::remove(dir.file("only.dat"));
}

// Combines the states of three band files into one product status. Missing files are tolerated
// while at least one good band remains; a wrong size next to good bands gives 3; no good band at
// all gives 1.
TEST_F(FastCodecTest, ProductStatusFromFoundBands)
{
    const struct {
        const char* what;
        std::vector<long long> sizes;  // -1: missing
        // A frames value of -1 marks the cases where openImage() must return null.
        int status, frames;
    } cases[] = {
        {"all good", {5000, 5000, 5000}, 0, 3},
        {"one missing", {5000, -1, 5000}, 0, 2},
        {"one wrong", {5000, 10, 5000}, 3, -1},
        {"all wrong", {10, 10, 10}, 1, -1},
        {"all missing", {-1, -1, -1}, 1, -1},
    };
    for (const auto& c : cases) {
        // A folder per case keeps band files of an earlier case from being found by a later one.
        ImgoTest::ScratchDirectory folder;
        Product p;
        const std::string header = FastTest::writeProduct(folder, p);
        for (std::size_t i = 0; i < 3; ++i) {
            // A negative size deletes the file that may be left from writeProduct(), so the band
            // is truly absent and not merely empty.
            if (c.sizes[i] < 0)
                std::filesystem::remove(folder.file(p.names[i]));
            else
                FastTest::writeFile(folder.file(p.names[i]), FastTest::bandBytes(p, int(i), c.sizes[i]));
        }
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(header), nullptr), c.status) << c.what;
        const Imgo::FileSpecifier file = pathSpecifier(header);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (c.frames < 0) {
            EXPECT_EQ(read, nullptr) << c.what;  // "This frame can't be opened." stays inside
            continue;
        }
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->numFrames(), c.frames) << c.what;
        // The closure set is the header plus one file per frame, so a missing band lowers both
        // counts: two bands found give 2 frames and 3 files.
        EXPECT_EQ(read->numClosureSetFiles(), c.frames + 1) << c.what;
    }
}

// A band name in the header must be a plain file name. Names with a parent step, a subfolder or an
// absolute path, and the bare dot names, must not resolve.
TEST_F(FastCodecTest, BandNamesStayInTheHeadersFolder)
{
    const std::filesystem::path inner = std::filesystem::path(dir.path()) / "inner";
    std::filesystem::create_directory(inner);
    Product p;
    p.bands = "1";
    // The file outside has the right size and content, so a refusal can only come from how the
    // name points to it.
    FastTest::writeFile(dir.file("outside.dat"), FastTest::bandBytes(p, 0));
    for (const std::string& name : std::vector<std::string>{"../outside.dat", dir.file("outside.dat"), "sub/outside.dat", "..",
                                   "..\\outside.dat", "."}) {
        // Each name is tried twice: through the status of the whole product, and through
        // FindFASTDataFile() directly, which must refuse it as well.
        p.names = {name};
        const std::string header = (inner / "L71xyz_HRF.FST").string();
        FastTest::writeFile(header, p.header());
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(header), nullptr), 1) << name;
        Imgo::FileSpecifier found;
        EXPECT_FALSE(codec.FindFASTDataFile(pathSpecifier(name), pathSpecifier(header), found)) << name;
    }
    // The counterpart to the loop: the same folder and header with a plain name give 0, so the
    // refusals above are not caused by the setup.
    p.names = {"inside.dat"};
    FastTest::writeFile((inner / "inside.dat").string(), FastTest::bandBytes(p, 0));
    FastTest::writeFile((inner / "L71xyz_HRF.FST").string(), p.header());
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier((inner / "L71xyz_HRF.FST").string()), nullptr), 0);
}

// Opens a product through a band file and follows it down to single pixels, checking index limits
// on the way.
TEST_F(FastCodecTest, FramesRowsAndSubRegions)
{
    ImgoTest::ScopedSession session;
    Product p;
    const std::string header = FastTest::writeProduct(dir, p);
    // This name leads to the HRF header by the lookup rules. Its content is not pixel data; the
    // frames come from the band names listed in that header.
    const Imgo::FileSpecifier band = pathSpecifier(dir.file("L71xyz_B10.FST"));
    FastTest::writeFile(pathOf(band), "opened band");
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&band));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->numFrames(), 3);
    // Index 0 is the header and index n the n-th band file, so band2.dat at index 2 belongs to
    // frame 1. With three bands the valid indexes are 0 to 3; 4 and -1 return an empty name.
    EXPECT_EQ(pathOf(read->getClosureSetFilename(0)), header);
    EXPECT_EQ(pathOf(read->getClosureSetFilename(2)), dir.file("band2.dat"));
    for (int index : {4, -1})
        EXPECT_EQ(pathOf(read->getClosureSetFilename(index)), "") << index;
    // Frames count from 0 to 2, so 3 is the first index past the end and must give null, as must a
    // negative one.
    EXPECT_EQ(read->openFrame(3), nullptr);
    EXPECT_EQ(read->openFrame(-1), nullptr);

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(1));
    ASSERT_NE(frame, nullptr);
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(columns, 100);
    EXPECT_TRUE(frame->isAccessModeSupported(0));
    EXPECT_TRUE(frame->isAccessModeSupported(2));
    EXPECT_FALSE(frame->isAccessModeSupported(1));
    EXPECT_FALSE(frame->isAccessModeSupported(3));

    std::unique_ptr<Imgo::RowIteratorInterface> rowsOf(frame->newRowIterator());
    // region is a second view of the iterator that rowsOf owns; it must not be deleted and is
    // valid only while rowsOf lives.
    auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(rowsOf.get());
    ASSERT_NE(region, nullptr);
    // Both corners are inclusive, so columns 10 to 19 make 10 columns and row 5 to row 5 makes one
    // row. bytesPerRow() stays at the full 100 even so, and row buffers should be sized by it.
    region->setRegionStart(5, 10);
    region->setRegionEnd(5, 19);
    EXPECT_EQ(region->bytesPerRow(), 100);
    EXPECT_EQ(region->numColumns(), 10);
    EXPECT_EQ(region->numRows(), 1);
    Imgo::DataBuffer buffer(100);
    // The fill pattern makes a write beyond the region visible.
    std::memset(buffer.data(), 0xEE, 100);
    region->start();
    region->getRow(buffer);
    // The region's first pixel goes to the start of the buffer: byte 0 holds column 10, byte 9
    // holds column 19.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(buffer.data()[c], FastTest::pixel(1, 5, 10 + c)) << c;
    EXPECT_EQ(buffer.data()[10], 0xEE);  // only the region's bytes are written

    // Clamping, then every row of the full frame.
    region->setRegionStart(-5, -5);
    region->setRegionEnd(1000, 1000);
    int r0, c0, r1, c1;
    // Out-of-range corners are pulled to the nearest valid pixel: -5 becomes 0, and 1000 becomes
    // 49 for rows and 99 for columns.
    region->getRegionStart(r0, c0);
    region->getRegionEnd(r1, c1);
    EXPECT_EQ((std::vector<int>{r0, c0, r1, c1}), (std::vector<int>{0, 0, 49, 99}));
    // The region changed after the earlier read, so start() is called again before any row is
    // fetched.
    region->start();
    // nextRow() also runs after row 49, so the iterator has to tolerate one step past its last
    // row.
    for (int r = 0; r < 50; ++r) {
        region->getRow(buffer);
        ASSERT_EQ(buffer.data()[99], FastTest::pixel(1, r, 99)) << r;
        region->nextRow();
    }
}

// The frame height is the smaller of lines and rows: 50 lines with 20 rows give 20, and 50 lines
// with 80 rows give 50. The data size and the iterator must agree on it.
TEST_F(FastCodecTest, FrameRowsStopAtTheBandsLines)
{
    const struct {
        int lines, rows, frameRows;
    } cases[] = {{50, 50, 50}, {50, 20, 20}, {50, 80, 50}};
    for (const auto& c : cases) {
        Product p;
        p.lines = c.lines;
        p.rows = c.rows;
        const std::string header = FastTest::writeProduct(dir, p);
        const Imgo::FileSpecifier file = pathSpecifier(header);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        ASSERT_NE(read, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_NE(frame, nullptr);
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, c.frameRows) << c.rows;
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        EXPECT_EQ(iterator->numRows(), c.frameRows) << c.rows;
    }
}

// An open product must keep working on its own after the finder is gone and after the codec has
// been used for another file.
TEST_F(FastCodecTest, OpenProductsKeepTheirBandFiles)
{
    Product p;
    FastTest::writeProduct(dir, p);
    const Imgo::FileSpecifier header = pathSpecifier(dir.file("L71xyz_HRF.FST"));
    std::unique_ptr<Imgo::ReadImageFileInterface> read;
    {
        // A finder that ends before the read file does, then recognition without one.
        FolderFinder finder(dir.path());
        // The product is opened inside the block so that the finder is destroyed while read is
        // still alive.
        read.reset(codec.openImage(&header, finder));
        ASSERT_NE(read, nullptr);
    }
    // Runs the codec again with a null finder in between; the missing header gives 2 and must not
    // disturb the product already open.
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier("/nonexistent/L71_HRF.FST"), nullptr), 2);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(2));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pathOf(read->getClosureSetFilename(3)), dir.file("band3.dat"));
    // A band file that vanished after opening gives a null frame.
    std::filesystem::remove(dir.file("band1.dat"));
    // Band files are located when the product is opened but are needed again by openFrame(), so a
    // later deletion shows up here as null.
    EXPECT_EQ(read->openFrame(0), nullptr);
}

// Yields null for a property that is not a FAST one. fastIds() dereferences the result unchecked,
// so it suits only sets made up entirely of FAST properties.
const FASTCustomProperty* fastOf(const P* property) { return dynamic_cast<const FASTCustomProperty*>(property); }

// Walks the set once and returns the ids in order. The id is read before closeProperty(), since
// the opened property should not be used after that.
std::vector<int> fastIds(Imgo::FormatCodecPropertySetIterator& set)
{
    std::vector<int> ids;
    for (set.start(); !set.endOfList(); set.step()) {
        ids.push_back(fastOf(set.openProperty())->getFASTId());
        set.closeProperty();
    }
    return ids;
}

// Uses nine bands, one more than there are radiometric entries, to check the property order and
// what is left out for the last band.
TEST_F(FastCodecTest, PropertySetOrderAndValues)
{
    ImgoTest::ScopedSession session;
    Product p;
    p.bands = "123457LH8";
    p.names.clear();
    for (int i = 0; i < 9; ++i)
        p.names.push_back("b" + std::to_string(i) + ".dat");
    FastTest::writeProduct(dir, p);
    const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
    ASSERT_EQ(set.status(), 0);
    ASSERT_EQ(set.adm().acceptedCount, 9);
    // Nine accepted bands make 0 to 8 the valid frame indexes; 9 and -1 give null instead of an
    // empty set.
    EXPECT_EQ(newFASTPropertySetIterator(pathSpecifier(dir.file("b0.dat")), set, 9), nullptr);
    EXPECT_EQ(newFASTPropertySetIterator(pathSpecifier(dir.file("b0.dat")), set, -1), nullptr);

    const std::vector<int> order = {27, 25, 1, 2, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                    23, 24, 3,  4, 5, 6,  7,  8,  9,  10, 11, 12, 13};
    std::unique_ptr<FASTPropertySetIterator> first(
        newFASTPropertySetIterator(pathSpecifier(dir.file("b0.dat")), set, 0));
    EXPECT_EQ(fastIds(*first), order);
    std::unique_ptr<FASTPropertySetIterator> ninth(
        newFASTPropertySetIterator(pathSpecifier(dir.file("b8.dat")), set, 8));
    // The ninth band has no bias and gain, as the last check of this test confirms, and its list
    // lacks the final two ids, 12 and 13.
    EXPECT_EQ(fastIds(*ninth), std::vector<int>(order.begin(), order.end() - 2));

    const struct {
        int frame;
        int selected;
    } bands[] = {{0, 0}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    for (const auto& b : bands) {
        std::unique_ptr<FASTPropertySetIterator> props(
            newFASTPropertySetIterator(pathSpecifier(dir.file("b0.dat")), set, b.frame));
        // start() and two steps reach the third property, id 1 in the order above. It is an
        // exclusive set: nine choices with one selected, here the one at the frame's own position.
        props->start();
        props->step();
        props->step();
        auto* type = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(props->openProperty());
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getSelectedIndex(), b.selected) << b.frame;
        EXPECT_EQ(type->getNumProperties(), 9);
        props->closeProperty();
    }

    // Bias and gain of the band at its place in the present list.
    double bias = 0, gain = 0;
    // Place 6, counted from 0, is the seventh entry: bias 7 + 0.5 and gain 7 * 10 + 0.25. Place 8
    // is past the eight entries, so the call returns false.
    ASSERT_TRUE(set.getBiasAndGain(6, bias, gain));
    EXPECT_EQ(bias, 7.5);
    EXPECT_EQ(gain, 70.25);
    EXPECT_FALSE(set.getBiasAndGain(8, bias, gain));
}

// Checks dates of differing precision, the fixed-width parameter texts, and the property names
// with the support queries built on them.
TEST_F(FastCodecTest, DatesParametersAndNames)
{
    ImgoTest::ScopedSession session;
    const FastTest::ResourceTexts resources;
    // Blanks in the eight-character field lower the precision: no month and day gives YearOnly, no
    // day gives YearMonth. 29 February 2000 is a valid leap day. A 0 in the table marks a part the
    // date does not have.
    const struct {
        const char* date;
        int year, month, day;
        Imgo::FormatCodecDateProperty::DateType type;
    } dates[] = {{"20000229", 2000, 2, 29, Imgo::FormatCodecDateProperty::YearMonthDay},
                 {"2000    ", 2000, 0, 0, Imgo::FormatCodecDateProperty::YearOnly},
                 {"200003  ", 2000, 3, 0, Imgo::FormatCodecDateProperty::YearMonth}};
    for (const auto& d : dates) {
        Product p;
        p.date = d.date;
        FastTest::writeProduct(dir, p);
        const FASTDataSet set(codec, pathSpecifier(dir.file("L71xyz_HRF.FST")), 1);
        std::unique_ptr<FASTPropertySetIterator> props(
            newFASTPropertySetIterator(pathSpecifier(dir.file("band1.dat")), set, 0));
        for (props->start(); !props->endOfList(); props->step()) {
            const P* property = props->openProperty();
            if (fastOf(property)->getFASTId() == FASTCustomProperty::AcquisitionDateFirst) {
                const auto* date = dynamic_cast<const Imgo::FormatCodecDateProperty*>(property);
                ASSERT_NE(date, nullptr);
                EXPECT_EQ(date->year(), d.year) << d.date;
                EXPECT_EQ(date->dateType(), d.type) << d.date;
                // Month and day are compared only for full dates; for the shorter ones the type
                // already says which parts count.
                if (d.type == Imgo::FormatCodecDateProperty::YearMonthDay) {
                    EXPECT_EQ(date->month(), d.month);
                    EXPECT_EQ(date->day(), d.day);
                }
            }
            // Closes each opened property, including those skipped by the id test, before stepping
            // on.
            props->closeProperty();
        }
    }

    // The constructor receives one flat block of characters, so text i starts at byte i * 25 and
    // each text must fit in 25 bytes with its terminator.
    char texts[15][25] = {};
    for (int i = 0; i < 15; ++i)
        std::snprintf(texts[i], 25, "param %d", i);
    const FASTUSGSParams params(&texts[0][0]);
    EXPECT_STREQ(params.getUSGSParam(14), "param 14");
    EXPECT_STREQ(params.getUSGSParam(0), "param 0");
    // Valid indexes are 0 to 14; outside that range the getter returns an empty string, never
    // null.
    EXPECT_STREQ(params.getUSGSParam(15), "");
    EXPECT_STREQ(params.getUSGSParam(-1), "");
    std::unique_ptr<FASTUSGSParams> copy(params.clone());
    EXPECT_STREQ(copy->getUSGSParam(3), "param 3");
    EXPECT_EQ(copy->getFASTId(), FASTCustomProperty::USGSParams);

    Imgo::StringBuffer name, expected, untouched = Imgo::makeStringBuffer("keep");
    // Id 26 has a name although it does not occur in the property order checked earlier, while id
    // 2 occurs there and has no name.
    EXPECT_TRUE(codec.getFASTPropertyName(26, name));
    ImgoResourceFinder::formatLoadString(25228, expected);
    EXPECT_TRUE(stringBuffersMatch(name, expected));
    // Without this check two empty texts would match and a failed resource load would go
    // unnoticed.
    EXPECT_FALSE(Imgo::toUtf8(expected).empty());
    for (int id : {0, 2, 28, -1}) {
        // Each id starts from a copy of known text, which shows that a failed lookup leaves the
        // output alone.
        Imgo::StringBuffer text = untouched;
        EXPECT_FALSE(codec.getFASTPropertyName(id, text)) << id;
        EXPECT_TRUE(stringBuffersMatch(text, untouched)) << id;
    }
    Imgo::StringBuffer fileNameText, dateText;
    loadFASTPropertyName(FASTCustomProperty::BandFilename, fileNameText);
    loadFASTPropertyName(FASTCustomProperty::AcquisitionDateFirst, dateText);
    // Custom properties are told apart by name: the acquisition date is supported, the band file
    // name is not, and a missing name is refused. The other property types are decided without a
    // name.
    EXPECT_FALSE(codec.isSupportedProperty(P::Custom, &fileNameText));
    EXPECT_TRUE(codec.isSupportedProperty(P::Custom, &dateText));
    EXPECT_FALSE(codec.isSupportedProperty(P::Custom, nullptr));
    EXPECT_TRUE(codec.isSupportedProperty(P::SampleFormat, nullptr));
    EXPECT_TRUE(codec.isSupportedProperty(P::Correlation, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(P::Transparency, nullptr));
}

// Follows the coordinate system from the product header to the frame's correlation property,
// comparing it with what CorrelationCSInfo gives for zone 33.
TEST_F(FastCodecTest, UtmCorrelation)
{
    ImgoTest::ScopedSession session;
    Product p;
    const std::string header = FastTest::writeProduct(dir, p);
    const Imgo::FileSpecifier file = pathSpecifier(header);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // The caller owns the returned property, so it goes straight into a unique_ptr; correlation
    // only borrows it.
    std::unique_ptr<P> property(frame->getProperty(P::Correlation));
    auto* correlation = dynamic_cast<FASTCorrelation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    int epsg = 0;
    // The expected code is looked up, not written out, so the test checks that both paths agree.
    // The assert stops the test if the lookup itself fails, since comparing with 0 would mean
    // nothing.
    ASSERT_TRUE(CorrelationCSInfo::getHorizontalEPSG(CorrelationCSInfo::WGS84, CorrelationCSInfo::UTM, 33,
                                                     CorrelationCSInfo::NoHemisphere, epsg));
    int code = 0;
    correlation->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, epsg);
    Imgo::StringBuffer description, expected;
    CorrelationCSInfo::getDescZoneNum(expected, CorrelationCSInfo::WGS84, CorrelationCSInfo::UTM, 33);
    ASSERT_TRUE(correlation->hasCoordinateSystemDescription());
    correlation->getCoordinateSystemDescription(description);
    EXPECT_TRUE(stringBuffersMatch(description, expected));
    Imgo::Point3d at;
    Imgo::Vector2d resolution;
    correlation->getInsertionPoint(at);
    correlation->getResolution(resolution);
    // The insertion point and the 30-unit pixel size are whole numbers that a double holds
    // exactly, so exact comparison is fine.
    EXPECT_EQ(at.x, 500000.0);
    EXPECT_EQ(at.y, 4000000.0);
    EXPECT_EQ(resolution.x, 30.0);
    std::unique_ptr<P> sample(frame->getProperty(P::SampleFormat));
    EXPECT_NE(dynamic_cast<FASTSampleFormat*>(sample.get()), nullptr);
}

TEST_F(FastCodecTest, RegisteredAndRecognisedByTheSession)
{
    ImgoTest::ScopedSession session;
    // A specifier that is a file reference and not a path gives 2, the same status as a path that
    // names a directory.
    const Imgo::FileSpecifier reference(Imgo::makeStringBuffer("<ref/>"), Imgo::FileSpecifier::FileReference);
    EXPECT_EQ(codec.isDecodableFile(reference, nullptr), 2);
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier("/"), nullptr), 2);
    // The extension is given with its dot; "FST" without one does not match.
    EXPECT_TRUE(codec.isExtensionMatch(".fst"));
    EXPECT_FALSE(codec.isExtensionMatch("FST"));
    unsigned a, b, c, d, e;
    codec.getLibVersionInfo(a, b, c, d, e);
    EXPECT_EQ((std::vector<unsigned>{a, b, c, d, e}), (std::vector<unsigned>{1, 0, 117, 0, 5}));
    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::FAST);
    ASSERT_NE(factory, nullptr);
    // The factory hands over a new codec that the caller must delete; the cast then confirms that
    // the library id leads to this codec class.
    std::unique_ptr<Imgo::ImageFormatCodec> built(factory(2));
    EXPECT_NE(dynamic_cast<FASTFormatCodec*>(built.get()), nullptr);
}

}  // namespace
