// The RLC codec on hand-built files: the run test of recognition (whole or partial with
// a trailer), run pairs counted from the right edge, rows that overrun their buffer,
// the frame list with referenced files beside the file (and only there), and the
// properties of each frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/find_file_interface.h"
#include "codec/format_stream_io.h"
#include "codecs/ig4_test_support.h"
#include "codecs/rlc/rlc_codec.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

using namespace Ig4Test;
using Runs = std::vector<std::pair<int, int>>;
using Decodability = Imgo::ImageFormatCodec::FormatDecodability;

// Header and run lists; rows not given are empty.
Bytes rlcImage(int rows, int columns, const std::vector<Runs>& runs = {})
{
    // All numbers are 16-bit and big-endian: rows, columns, then for each row its pair count and
    // its pairs. Two rows of 16 columns with the pair (0, 16) in the first give 00 02 00 10, 00 01
    // 00 00 00 10, 00 00, which is 12 bytes. Nothing is checked, so tests can pass impossible
    // sizes and pairs.
    Bytes b;
    putBe16(b, rows);
    putBe16(b, columns);
    for (int r = 0; r < rows; ++r) {
        // A named object, so that the reference below can bind to it or to a given row without a
        // copy.
        const Runs empty;
        const Runs& row = std::size_t(r) < runs.size() ? runs[std::size_t(r)] : empty;
        putBe16(b, int(row.size()));
        for (const auto& [a, end] : row) {
            putBe16(b, a);
            putBe16(b, end);
        }
    }
    return b;
}

// Appends the blocks and an RLC trailer with one entry per block. The types run parallel to the
// blocks, so there must be at least as many of them. A count other than -1 declares a number of
// entries that differs from the real one.
Bytes withTrailer(const Bytes& image, std::vector<Bytes> blocks = {}, std::vector<int> types = {}, int count = -1)
{
    Layout file;
    file.add(image);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // An empty block stores nothing; its entry gets offset 0 and size 0.
        const std::uint32_t at = blocks[i].empty() ? 0 : file.add(blocks[i]);
        entries.push_back({types[i], at, std::uint32_t(blocks[i].size()), 0});
    }
    return file.finish(ig4::RlcKind, entries, count);
}

// Records what the codec asks and answers with one file, or nothing.
class SpyFinder : public Imgo::FindFileInterface {
public:
    bool findFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::StringBuffer&,
                  Imgo::FileSpecifier&) override
    {
        return false;
    }
    bool findImageFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::FileSpecifier& wanted,
                       Imgo::FileSpecifier& found) override
    {
        // Recorded before the answer is decided, so refused requests show up too. Requests through
        // findFile are not recorded.
        asked.push_back(Imgo::toUtf8(wanted.string()));
        if (answer.empty())
            return false;
        found = fileAt(answer);
        return true;
    }
    std::vector<std::string> asked;
    // Path handed back for any image asked for; empty means that nothing is found.
    std::string answer;
};

// GoogleTest builds a new fixture for each test, so the folder contents and the name counter start
// over. Tests build bytes with rlcImage or withTrailer, store them with write, and pass the path
// to open or the bytes to recognise.
class RlcCodec : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes, const std::string& name = "")
    {
        // Unnamed files become image0.rlc, image1.rlc and so on, so a reader that is still open
        // never has its file overwritten by a later unnamed write. Tests give a name when a
        // reference or a side file must match it.
        return files_.write(name.empty() ? "image" + std::to_string(count_++) + ".rlc" : name, bytes);
    }
    Decodability recognise(const Bytes& bytes) { return codec_.isDecodableFile(fileAt(write(bytes)), nullptr); }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path, Imgo::FindFileInterface* finder = nullptr)
    {
        const Imgo::FileSpecifier file = fileAt(path);
        // openImage hands over a raw pointer that the caller owns. The two overloads differ in
        // whether the codec has a finder to ask for references it can't resolve itself.
        return std::unique_ptr<Imgo::ReadImageFileInterface>(finder != nullptr ? codec_.openImage(&file, *finder)
                                                                               : codec_.openImage(&file));
    }

    // The rows of frame `index`, each as its bytes.
    static std::vector<Bytes> rowsOf(Imgo::ReadImageFileInterface& read, int index = 0)
    {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read.openFrame(index));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        std::vector<Bytes> out;
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            // Takes the full bytesPerRow, so padding bits after the last column are compared as
            // well.
            out.emplace_back(row.data(), row.data() + it->bytesPerRow());
        }
        it->finish();
        return out;
    }

    // The temporary reader lives until the end of this expression, and the rows returned are
    // copies.
    std::vector<Bytes> rowsOf(const Bytes& file) { return rowsOf(*open(write(file))); }

    // Members are built in this order and destroyed in reverse, so the session exists before the
    // codec and outlasts it.
    ImgoTest::ScopedSession session_;
    ResourceTexts texts_;
    RlcFormatCodec codec_;
    Files files_;

private:
    int count_ = 0;
};

// Sixteen columns allow 16 / 2 = 8 pairs, hence the cases with eight and nine. Empty pairs count
// towards that limit although they set no pixel. Touching pairs pass because a pair's end is
// exclusive: (0, 4) and (4, 6) share no pixel. A row count of 0xFFFF is -1 as a signed 16-bit
// number.
TEST_F(RlcCodec, TheRunTestDecidesRecognition)
{
    // In the case named larger than its rows can be, one column leaves room for 1 / 2 = 0 pairs.
    // Two rows then take at most 4 + 2 * 2 = 8 bytes, while the file has 12.
    const struct {
        const char* what;
        Bytes bytes;
        Decodability expected;
    } cases[] = {
        {"three bytes", {0, 1, 0}, Decodability::NotThisFormat},
        {"four bytes", {0, 1, 0, 16}, Decodability::NotThisFormat},
        {"rows 0", rlcImage(0, 16), Decodability::NotThisFormat},
        {"rows -1", rlcImage(0xFFFF, 16), Decodability::NotThisFormat},
        {"columns 0", rlcImage(2, 0), Decodability::NotThisFormat},
        {"one row without runs", rlcImage(1, 16), Decodability::NotThisFormat},
        {"two rows without runs", rlcImage(2, 16), Decodability::Decodable},
        {"one row with a run", rlcImage(1, 16, {{{0, 16}}}), Decodability::Decodable},
        {"pair (5, 3)", rlcImage(2, 16, {{{5, 3}}}), Decodability::NotThisFormat},
        {"a past the width", rlcImage(2, 16, {{{17, 17}}}), Decodability::NotThisFormat},
        {"b past the width", rlcImage(2, 16, {{{0, 17}}}), Decodability::NotThisFormat},
        {"overlapping pairs", rlcImage(2, 16, {{{0, 4}, {2, 6}}}), Decodability::NotThisFormat},
        {"touching pairs", rlcImage(2, 16, {{{0, 4}, {4, 6}}}), Decodability::Decodable},
        {"eight pairs in 16 columns", rlcImage(2, 16, {Runs(8, {0, 0})}), Decodability::Decodable},
        {"nine pairs in 16 columns", rlcImage(2, 16, {Runs(9, {0, 0})}), Decodability::NotThisFormat},
        {"cut inside a pair", Bytes{0, 2, 0, 16, 0, 1, 0, 0, 0}, Decodability::NotThisFormat},
        {"larger than its rows can be", rlcImage(2, 1, {{{0, 1}}}), Decodability::NotThisFormat},
        // With an RLC trailer a failed run test means a damaged file.
        {"pair (5, 3) before a trailer", withTrailer(rlcImage(2, 200, {{{5, 3}}})), Decodability::DamagedFile},
        {"two rows before a trailer", withTrailer(rlcImage(2, 200)), Decodability::Decodable},
        // An IG4 trailer (kind 5) is no RLC trailer: the file is judged as one without.
        {"pair (5, 3) before an IG4 trailer",
         [] {
             Bytes b = rlcImage(2, 200, {{{5, 3}}});
             const Bytes t = trailer(ig4::Ig4Kind, {});
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }(),
         Decodability::NotThisFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.expected) << c.what;
}

// With a trailer only the first quarter of 404 or more rows is checked, else the first 100.
TEST_F(RlcCodec, ATrailerLimitsTheRowsChecked)
{
    // The quarter is a whole-number division. 1000 rows give 250, so row 249 is checked and row
    // 250 is not; 404 give 101, so row 100 is the last one checked. 403 / 4 is 100, the same as
    // the fixed limit, which makes 404 the first row count where the quarter reaches further. With
    // 50 rows all are checked, and without a trailer a bad row counts wherever it lies.
    const struct {
        int rows;
        int badRow;
        bool trailer;
        Decodability expected;
    } cases[] = {
        {1000, 249, true, Decodability::DamagedFile},
        {1000, 250, true, Decodability::Decodable},
        {1000, 250, false, Decodability::NotThisFormat},
        {300, 99, true, Decodability::DamagedFile},
        {300, 100, true, Decodability::Decodable},
        {300, 100, false, Decodability::NotThisFormat},
        {404, 100, true, Decodability::DamagedFile},
        {404, 101, true, Decodability::Decodable},
        {403, 100, true, Decodability::Decodable},
        {403, 99, true, Decodability::DamagedFile},
        {50, 49, true, Decodability::DamagedFile},
    };
    for (const auto& c : cases) {
        // Only the last list is filled, which puts the bad pair at index badRow. The rows before
        // it are empty and pass, and rlcImage leaves those after it empty too.
        std::vector<Runs> runs(std::size_t(c.badRow) + 1);
        runs.back() = {{5, 3}};
        const Bytes image = rlcImage(c.rows, 16, runs);
        EXPECT_EQ(recognise(c.trailer ? withTrailer(image) : image), c.expected)
            << c.rows << " rows, bad row " << c.badRow << (c.trailer ? " with" : " without") << " trailer";
    }
}

// A pair (a, b) covers the pixels a to b - 1 counted from the right edge, which are the columns
// width - b to width - a - 1 from the left. For 16 columns, (4, 12) sets columns 4 to 11, giving
// 0F F0.
TEST_F(RlcCodec, PairsCountPixelsFromTheRightEdge)
{
    // With 10 columns the rightmost pixel is column 9, the second highest bit of byte 1, so (0, 1)
    // gives 00 40. The 6 padding bits stay 0 even when the whole row is set, as in FF C0.
    const struct {
        int columns;
        Runs runs;
        Bytes expected;
    } cases[] = {
        {16, {{0, 16}}, {0xFF, 0xFF}},
        {16, {{0, 1}}, {0x00, 0x01}},
        {16, {{15, 16}}, {0x80, 0x00}},
        {16, {{4, 12}}, {0x0F, 0xF0}},
        {16, {{0, 2}, {8, 10}}, {0x03, 0x03}},
        {16, {{3, 3}}, {0x00, 0x00}},
        {10, {{0, 1}}, {0x00, 0x40}},
        {10, {{0, 10}}, {0xFF, 0xC0}},
        {40, {{1, 39}}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto& c : cases) {
        // Two rows: the second repeats the first, so the look-ahead count is used too.
        const auto rows = rowsOf(rlcImage(2, c.columns, {c.runs, c.runs}));
        // Stops the test before the indexing below if rows are missing.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], c.expected) << c.columns << " columns, first pair (" << c.runs[0].first << ", "
                                       << c.runs[0].second << ")";
        EXPECT_EQ(rows[1], c.expected);
    }
    // Three different rows show that nothing carries over: the middle one comes out blank after a
    // row with a pixel set. The last one lists the left pixel first and then an empty pair, so
    // pairs needn't come in rising order to be drawn.
    const auto rows = rowsOf(rlcImage(3, 8, {{{0, 1}}, {}, {{7, 8}, {0, 0}}}));
    EXPECT_EQ(rows, std::vector<Bytes>({{0x01}, {0x00}, {0x80}}));
}

// These files open without complaint, and the error comes from getRow at the damaged row. Row data
// that can't fit the buffer is a GeneralFailure with a fixed message, while a file that ends too
// soon is a CorruptFile.
TEST_F(RlcCodec, RowsThatOverrunTheirBufferOrEndEarlyThrow)
{
    // Compared in full, so a change to the wording of the message fails this test.
    const std::string outOfBound = "RlcRowIteratorUC_1_1::Invalid Row -- out of buffer bound";
    const struct {
        const char* what;
        Bytes bytes;
        // Index of the first row that must throw; the rows before it must still be delivered. A
        // value of -1 asks for the file to be cut to its header, which must then fail at row 0.
        int failingRow;
        Imgo::FormatCodecException::ExceptionType type;
    } cases[] = {
        {"nine pairs in 16 columns", rlcImage(2, 16, {{}, Runs(9, {0, 0})}), 1, Imgo::FormatCodecException::GeneralFailure},
        {"65535 pairs", [] { Bytes b = rlcImage(2, 16); b[4] = b[5] = 0xFF; return b; }(), 0,
         Imgo::FormatCodecException::GeneralFailure},
        {"b past the width", rlcImage(2, 16, {{{0, 17}}}), 0, Imgo::FormatCodecException::GeneralFailure},
        {"b below a", rlcImage(2, 16, {{{5, 3}}}), 0, Imgo::FormatCodecException::GeneralFailure},
        {"cut inside the last row", [] { Bytes b = rlcImage(2, 16, {{}, {{0, 4}}}); b.pop_back(); return b; }(), 1,
         Imgo::FormatCodecException::CorruptFile},
        {"no row data", rlcImage(2, 16, {}), -1, Imgo::FormatCodecException::CorruptFile},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        int failingRow = c.failingRow;
        if (failingRow < 0) {
            // Four bytes hold just the row and column counts. Recognition refuses such a file, but
            // openImage accepts it and the frame still has its size.
            bytes.resize(4);
            failingRow = 0;
        }
        auto read = open(write(bytes));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_NE(frame, nullptr) << c.what;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        // Stays -1 if nothing throws, which then differs from the expected row and fails the case.
        int failedAt = -1;
        for (int r = 0; r < it->numRows() && failedAt < 0; ++r) {
            if (r > 0)
                it->nextRow();
            try {
                it->getRow(row);
            } catch (Imgo::FormatCodecException* e) {
                // Setting this also ends the loop, so no row is requested after a failure.
                failedAt = r;
                EXPECT_EQ(e->getExceptionType(), c.type) << c.what;
                if (c.type == Imgo::FormatCodecException::GeneralFailure) {
                    EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), outOfBound) << c.what;
                }
                // The codec throws a pointer to a heap object, so the catcher owns it and must
                // delete it once the type and message have been read.
                delete e;
            }
        }
        EXPECT_EQ(failedAt, failingRow) << c.what;
    }
}

// Entries of types 2 and 4 make frames, in trailer order, and other types are passed over. Type 2
// shows the file's own pixels and type 4 those of the file it names. A valid trailer without
// usable entries gives 0 frames, not a fallback to the file itself.
TEST_F(RlcCodec, TrailerEntriesMakeTheFrames)
{
    // Must be on disk before the files that refer to it are opened, because references are
    // resolved when the frames are counted.
    const std::string other = write(rlcImage(3, 24, {{{0, 8}}}), "other.rlc");
    const Bytes image = rlcImage(2, 16, {{{0, 16}}});
    const Bytes info = infoRecord(2, 16, {});
    const struct {
        const char* what;
        std::vector<Bytes> blocks;
        std::vector<int> types;
        int count;
        int frames;
    } cases[] = {
        {"types 2, 4, 2", {info, referenceRecord({}, "other.rlc"), info}, {2, 4, 2}, -1, 3},
        {"an unknown reference", {info, referenceRecord({}, "nowhere.rlc"), info}, {2, 4, 2}, -1, 2},
        {"unknown entry types", {{}, info, {}, {}, info}, {7, 2, -3, 0, 2}, -1, 2},
        {"entry count 0", {info}, {2}, 0, 0},
        {"no entries of types 2 or 4", {{}, {}}, {1, 3}, -1, 0},
        {"twenty frames", std::vector<Bytes>(20, info), std::vector<int>(20, 2), -1, 20},
        // A trailer that declares more entries than it holds is not a trailer: the file
        // is its own single frame.
        {"21 entries declared", std::vector<Bytes>(20, info), std::vector<int>(20, 2), 21, 1},
    };
    for (const auto& c : cases) {
        auto read = open(write(withTrailer(image, c.blocks, c.types, c.count)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->numFrames(), c.frames) << c.what;
        // The closure set has one file per frame, so the frame index also serves as the index of
        // its file name.
        EXPECT_EQ(read->numClosureSetFiles(), c.frames) << c.what;
    }

    // A mixed list, to check that frames 0 and 2 come from this file and frame 1 from other.rlc.
    auto read = open(write(withTrailer(image, {info, referenceRecord({}, "other.rlc"), info}, {2, 4, 2})));
    EXPECT_EQ(Imgo::toUtf8(read->getClosureSetFilename(1).string()), other);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> second(read->openFrame(1));
    ASSERT_NE(second, nullptr);
    // The size is that of the referenced file, 3 rows of 24 columns, not the 2 by 16 of the file
    // that names it.
    int rows = 0, columns = 0;
    second->getDataSize(rows, columns);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 24);
    EXPECT_EQ(second->frameIndex(), 1);
    // The pair (0, 8) in 24 columns fills the last byte of row 0.
    EXPECT_EQ(rowsOf(*read, 1), std::vector<Bytes>({{0, 0, 0xFF}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(rowsOf(*read, 2), std::vector<Bytes>({{0xFF, 0xFF}, {0, 0}}));
    // An index past the last frame gives a null pointer instead of an exception.
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read->openFrame(3)), nullptr);

    auto plain = open(write(image));
    EXPECT_EQ(plain->numFrames(), 1);
    Layout ig4Kind;
    ig4Kind.add(image);
    // One record serves three entries. Under an RLC trailer they would make three frames, so a
    // count of 1 shows that the trailer's kind was checked.
    const std::uint32_t at = ig4Kind.add(info);
    auto notRlc = open(write(ig4Kind.finish(ig4::Ig4Kind, {{2, at}, {2, at}, {2, at}})));
    EXPECT_EQ(notRlc->numFrames(), 1) << "an IG4 trailer's entries make no frames";
}

// The world file is found by its stem, placed, next to the image. It adds a correlation to frame 0
// in addition to the one from the trailer, while frame 1 keeps its trailer correlation alone.
TEST_F(RlcCodec, SideFilesBelongToTheFirstFrameOnly)
{
    Layout file;
    file.add(rlcImage(2, 16));
    const std::uint32_t info = file.add(infoRecord(2, 16, {1, 2, 1, 0, 0, 0, 0}));
    // Both entries point to the same record, so any difference between the frames must come from
    // the side file.
    const std::string path = write(file.finish(ig4::RlcKind, {{2, info}, {2, info}}), "placed.rlc");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the image is opened.
    std::ofstream(files_.path("placed.rcw")) << "1\n0\n0\n-1\n500\n600\n";
    auto read = open(path);
    ASSERT_EQ(read->numFrames(), 2);
    // Counts Correlation properties by adding the comparison, which is 1 or 0, for each property
    // of the frame.
    const auto correlationsOf = [&](int index) {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(index));
        int count = 0;
        for (const auto& p : propertiesOf(frame->newPropertySetIterator()))
            count += p->getIdentifier() == Imgo::FormatCodecPropertyInterface::Correlation;
        return count;
    };
    EXPECT_EQ(correlationsOf(0), 2) << "the trailer's and the world file's";
    EXPECT_EQ(correlationsOf(1), 1) << "the trailer's only";
}

// A reference is a bare name looked up beside the file. Other names are refused before
// anything is opened or asked: a real RLC file lies at every place they point to, so
// following any of them would make a frame.
TEST_F(RlcCodec, ReferencesOutsideTheFilesFolderAreRefusedUnopened)
{
    const Bytes target = rlcImage(2, 8, {{{0, 8}}});
    write(target, "x.rlc");
    const std::string sub = files_.folder() + "/sub";
    // Has to exist before files are written below it. The main file lies in this subfolder, so
    // that names leading one folder up reach a real image.
    std::filesystem::create_directory(sub);
    files_.write("sub/y.rlc", target);
    files_.write("a\\b.rlc", target);
    const Bytes image = rlcImage(2, 16);
    const Bytes info = infoRecord(2, 16, {});
    const std::string absolute = files_.path("x.rlc");
    for (const std::string& name : {std::string("../x.rlc"), absolute, std::string("sub/../x.rlc"),
                                    std::string("./x.rlc"), std::string(".."), std::string("."), std::string(""),
                                    std::string("a\\b.rlc"), std::string("/etc/passwd")}) {
        // The same path is rewritten for each name. The type 2 entry always makes one frame, so a
        // second frame could only come from the reference.
        const std::string path = files_.write("sub/main.rlc", withTrailer(image, {info, referenceRecord({}, name)}, {2, 4}));
        SpyFinder finder;
        // The finder would answer with a real image. If the codec asked it, both the frame count
        // and the list of requests would show it.
        finder.answer = absolute;
        auto read = open(path, &finder);
        EXPECT_EQ(read->numFrames(), 1) << "reference \"" << name << "\"";
        EXPECT_TRUE(finder.asked.empty()) << "the finder was asked for \"" << name << "\"";
    }
    // The same file one folder up, named bare, is found beside it without the finder.
    {
        // Here the spy has no answer to give, so the second frame can come only from the file in
        // the same folder.
        const std::string path = files_.write("main.rlc", withTrailer(image, {info, referenceRecord({}, "x.rlc")}, {2, 4}));
        SpyFinder finder;
        auto read = open(path, &finder);
        EXPECT_EQ(read->numFrames(), 2);
        EXPECT_TRUE(finder.asked.empty());
    }
}

// The finder is the second step, used after the search beside the file has failed. It receives the
// bare name from the record, not a path, and is asked once.
TEST_F(RlcCodec, ABareNameNotBesideTheFileGoesToTheFinder)
{
    // Stored under a different name than the reference far.rlc, so the search in the folder finds
    // nothing.
    const std::string elsewhere = files_.write("sub-elsewhere.rlc", rlcImage(4, 8));
    const std::string path = write(withTrailer(rlcImage(2, 16), {referenceRecord({}, "far.rlc")}, {4}));
    SpyFinder finder;
    finder.answer = elsewhere;
    auto read = open(path, &finder);
    ASSERT_EQ(read->numFrames(), 1);
    EXPECT_EQ(finder.asked, std::vector<std::string>({"far.rlc"}));
    // The closure set reports the path that the finder supplied, not the name from the record.
    EXPECT_EQ(Imgo::toUtf8(read->getClosureSetFilename(0).string()), elsewhere);

    // A finder that finds nothing and no finder at all end alike: the entry is dropped, and since
    // it was the only one, no frame is left.
    SpyFinder refusing;
    EXPECT_EQ(open(path, &refusing)->numFrames(), 0);
    EXPECT_EQ(open(path)->numFrames(), 0);
}

// Properties are checked by position, so their order is part of what is tested: correlation,
// density, the reference name if the entry has one, foreground color, and raster edits on the
// first frame.
TEST_F(RlcCodec, EachFrameHasThePropertiesOfItsEntry)
{
    write(rlcImage(2, 8), "other.rlc");
    // The last value is the color. Only its low byte is used, so 0x103 is expected back as palette
    // index 0x03.
    const Placement own{100, 200, 1, 0, 0, 0, 0x103};
    // Scale 2 and density 4. The resolution expected further down is 1 / 4 = 0.25, so the scale
    // doesn't enter into it.
    const Placement referenced{7, 8, 2, 4, 0, 0, 0x2A};
    // Fills the name field of 144 bytes exactly. The four letters added when the record is built
    // must not come back.
    const std::string longName(144, 'n');
    const Bytes edits = editRecord(2, 0, {1, 2, 3});
    Layout file;
    file.add(rlcImage(2, 16));
    const std::uint32_t info = file.add(infoRecord(5, 6, own));
    const std::uint32_t reference = file.add(referenceRecord(referenced, "other.rlc"));
    const std::uint32_t named = file.add(referenceRecord(referenced, longName + "tail"));
    const std::uint32_t edit = file.add(edits);
    SpyFinder finder;
    // No file has the long name, so the finder supplies other.rlc for it; otherwise the last entry
    // would make no frame.
    finder.answer = files_.path("other.rlc");
    auto read = open(write(file.finish(ig4::RlcKind, {{2, info}, {4, reference}, {5, edit, 168, 1}, {4, named}})),
                     &finder);
    // Four entries make three frames because type 5 holds edits and is no image. Frame 2 therefore
    // belongs to the fourth entry.
    ASSERT_EQ(read->numFrames(), 3);

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> first(read->openFrame(0));
    const auto firstProperties = propertiesOf(first->newPropertySetIterator());
    ASSERT_EQ(firstProperties.size(), 4u);
    EXPECT_NE(dynamic_cast<const RlcCorrelation*>(firstProperties[0].get()), nullptr);
    const auto* density = dynamic_cast<const RlcDensity*>(firstProperties[1].get());
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(density->valueForm(), 2);
    const auto* color = dynamic_cast<const RlcForegroundColor*>(firstProperties[2].get());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getColor().pixelType, Imgo::DataModelAttributes::PixelPalette);
    EXPECT_EQ(color->getColor().value[0], 0x03);
    EXPECT_EQ(color->getRlcPropertyId(), RlcFormatCodec::ForegroundColorId);
    EXPECT_NE(dynamic_cast<const RlcRasterEdits*>(firstProperties[3].get()), nullptr);
    Imgo::Vector2d resolution;
    dynamic_cast<const RlcCorrelation*>(firstProperties[0].get())->getResolution(resolution);
    EXPECT_EQ(resolution.x, 1.0) << "a density of 0 gives one unit per pixel";

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> second(read->openFrame(1));
    const auto secondProperties = propertiesOf(second->newPropertySetIterator());
    ASSERT_EQ(secondProperties.size(), 4u) << "no raster edits after the first frame";
    EXPECT_NE(dynamic_cast<const RlcCorrelation*>(secondProperties[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const RlcDensity*>(secondProperties[1].get()), nullptr);
    // The reference name takes position 2 here, which moves the color to position 3.
    const auto* name = dynamic_cast<const RlcImageReference*>(secondProperties[2].get());
    ASSERT_NE(name, nullptr);
    Imgo::StringBuffer value;
    ASSERT_TRUE(name->getValue(value));
    EXPECT_EQ(Imgo::toUtf8(value), "other.rlc");
    EXPECT_EQ(dynamic_cast<const RlcForegroundColor*>(secondProperties[3].get())->getColor().value[0], 0x2A);
    dynamic_cast<const RlcCorrelation*>(secondProperties[0].get())->getResolution(resolution);
    EXPECT_EQ(resolution.x, 0.25);

    // A name that fills its 144 bytes ends there.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> third(read->openFrame(2));
    // Looks the property up by its custom name, obtained from the codec by id so that the test
    // doesn't repeat the text. The caller owns the result.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> reference3(third->getProperty(
        [] {
            Imgo::StringBuffer text;
            RlcFormatCodec::getRlcPropertyName(RlcFormatCodec::ImageReferenceId, text);
            return text;
        }()));
    const auto* longReference = dynamic_cast<const RlcImageReference*>(reference3.get());
    ASSERT_NE(longReference, nullptr);
    ASSERT_TRUE(longReference->getValue(value));
    // Has the name as it was before the four letters were added, so reading stopped at the end of
    // the field.
    EXPECT_EQ(Imgo::toUtf8(value), longName);
    EXPECT_EQ(longReference->maximumStringBytes(), 144);
}

// One quarter turn moves the point by H in x, giving 107.5, 200. Two move it by W and H, giving
// 109, 207.5, and three by W in y, giving 100, 209. Degrees and quarter turns add up, so 90
// degrees with one quarter turn equals two turns. At 45 degrees, which is no multiple of 90, the
// point stays.
TEST_F(RlcCodec, TurnsMoveTheInsertionPointToTheCornerThatStays)
{
    // 6 columns and 5 rows at 2 pixels per unit and scale 3: W = 9, H = 7.5.
    const struct {
        double degrees;
        int quarterTurns;
        double x, y;
    } cases[] = {
        {0, 0, 100, 200}, {0, 1, 107.5, 200}, {0, 2, 109, 207.5}, {0, 3, 100, 209},
        {90, 0, 107.5, 200}, {270, 0, 100, 209}, {45, 0, 100, 200}, {90, 1, 109, 207.5},
    };
    for (const auto& c : cases) {
        Layout file;
        file.add(rlcImage(2, 16));
        // W and H come from the 5 rows and 6 columns of this record, not from the 2 by 16 image: 6
        // / 2 * 3 = 9 and 5 / 2 * 3 = 7.5.
        const std::uint32_t info = file.add(infoRecord(5, 6, {100, 200, 3, 2, c.degrees, c.quarterTurns, 0}));
        auto read = open(write(file.finish(ig4::RlcKind, {{2, info}})));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(
            frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
        const auto* correlation = dynamic_cast<const RlcCorrelation*>(p.get());
        ASSERT_NE(correlation, nullptr);
        Imgo::Point3d point;
        correlation->getInsertionPoint(point);
        EXPECT_DOUBLE_EQ(point.x, c.x) << c.degrees << " degrees, " << c.quarterTurns << " quarter turns";
        EXPECT_DOUBLE_EQ(point.y, c.y) << c.degrees << " degrees, " << c.quarterTurns << " quarter turns";
        double rotation = 0;
        correlation->getRotation(rotation);
        // The rotation is the sum of both parts in radians. It is reported for 45 degrees too,
        // where the point doesn't move.
        EXPECT_DOUBLE_EQ(rotation, c.degrees * std::numbers::pi / 180 + c.quarterTurns * std::numbers::pi / 2);
    }
}

TEST_F(RlcCodec, ACallersStreamGivesRowsAndPropertiesTogether)
{
    Layout file;
    // Each row sets a different pixel, one step further left than the row before, so a row read
    // from the wrong place gives a different byte.
    file.add(rlcImage(3, 8, {{{0, 1}}, {{1, 2}}, {{2, 3}}}));
    const std::uint32_t info = file.add(infoRecord(3, 8, {5, 6, 1, 0, 0, 0, 1}));
    // Declared before the reader and the frame, so it is destroyed after them and stays usable
    // while they read from it.
    FormatStreamIo stream(fileAt(write(file.finish(ig4::RlcKind, {{2, info}}))));
    // The cast selects the overload that takes a stream.
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(static_cast<Imgo::DataStreamInterface*>(&stream)));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    Imgo::DataBuffer row(it->bytesPerRow());
    std::vector<unsigned char> got;
    it->start();
    for (int r = 0; r < 3; ++r) {
        if (r > 0)
            it->nextRow();
        // Reading the properties between rows leaves the rows where they were.
        EXPECT_EQ(propertiesOf(frame->newPropertySetIterator()).size(), 3u);
        it->getRow(row);
        got.push_back(row.data()[0]);
    }
    EXPECT_EQ(got, std::vector<unsigned char>({0x01, 0x02, 0x04}));
}

TEST_F(RlcCodec, CodecAnswers)
{
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature0));
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature4));
    EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::DataStreams));
    EXPECT_EQ(codec_.getFormatOrganization(), Imgo::ImageFormatCodec::FileSet);
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    // Density is offered as one of the codec's custom properties, not under the general
    // identifier.
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Density, nullptr));
    // Ids 1 to 8 have names, and each name must be accepted as a custom property. Id 9, checked
    // after the loop, is the first without one.
    for (int id = 1; id <= 8; ++id) {
        Imgo::StringBuffer name;
        ASSERT_TRUE(RlcFormatCodec::getRlcPropertyName(id, name));
        EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &name)) << id;
        // Names compare by their text, whatever encoding carries it.
        Imgo::StringBuffer narrow = Imgo::makeStringBuffer(Imgo::toUtf8(name), Imgo::StringBuffer::Ascii);
        EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &narrow)) << id;
    }
    Imgo::StringBuffer name;
    EXPECT_FALSE(RlcFormatCodec::getRlcPropertyName(9, name));
    EXPECT_TRUE(codec_.isExtensionMatch(".rlc"));
    // The extension is compared with case, so capitals don't match.
    EXPECT_FALSE(codec_.isExtensionMatch(".RLC"));
    // A reader names no file valid, not even a fresh one in a folder that exists.
    EXPECT_FALSE(codec_.isValidFileName(fileAt(write({}) + ".fresh")));
}

}  // namespace
