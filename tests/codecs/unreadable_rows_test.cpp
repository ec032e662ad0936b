// Rows a codec cannot read from its file are never the caller's bytes handed back: each
// comes out as the format's defined fill or raises "Corrupt image file", and the result is
// the same whatever the caller's buffer held before (three poison patterns, three runs).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/dted/dted_codec.h"
#include "codecs/fast/fast_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "dted_test_support.h"
#include "fast_test_support.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace {

// A read file, its first frame and the frame's rows, kept alive together.
struct OpenFrame {
    // Members are destroyed in reverse order of declaration, so the iterator goes first, then the
    // frame it came from, then the file; reordering them would break that.
    std::unique_ptr<Imgo::ReadImageFileInterface> file;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
    std::unique_ptr<Imgo::RowIteratorInterface> rows;
};

// type stays -1 both when nothing was raised and when the exception is not a FormatCodecException,
// so raised is what tells the two apart.
struct Outcome {
    std::vector<std::vector<unsigned char>> rows;  // the rows delivered before any exception
    bool raised = false;
    int type = -1;
    std::string message;
    bool operator==(const Outcome& o) const
    {
        return rows == o.rows && raised == o.raised && type == o.type && message == o.message;
    }
};

Outcome readAll(OpenFrame& open, unsigned char poison)
{
    Outcome out;
    Imgo::RowIteratorInterface& it = *open.rows;
    const int count = it.numRows();
    it.start();
    for (int r = 0; r < count; ++r) {
        // A new row is filled with poison before each getRow, so a byte the codec leaves unwritten
        // keeps the pattern and makes the outcomes of the three runs differ.
        std::vector<unsigned char> row(std::size_t(it.bytesPerRow()), poison);
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        try {
            it.getRow(buffer);
        } catch (Imgo::IMGOException* e) {
            out.raised = true;
            auto* codec = dynamic_cast<Imgo::FormatCodecException*>(e);
            out.type = codec != nullptr ? int(codec->getExceptionType()) : -1;
            out.message = Imgo::toUtf8(*e->getMessage());
            // The exception arrives as a pointer and is deleted here, after its type and message
            // have been taken; codec points to the same object and must not be used past this
            // line.
            delete e;
            break;
        }
        out.rows.push_back(row);
        it.nextRow();
    }
    return out;
}

// i counts samples, not bytes: sample 3 is bytes 6 and 7. memcpy avoids a misaligned read, and the
// value is taken in the machine's own byte order.
std::int16_t int16At(const std::vector<unsigned char>& row, std::size_t i)
{
    std::int16_t v = 0;
    std::memcpy(&v, row.data() + 2 * i, 2);
    return v;
}

class UnreadableRows : public ::testing::Test {
protected:
    // The frame and the iterator are requested only if the step before gave an object, so a
    // failure leaves rows null and the caller needs to test just that member.
    template <class Codec>
    static OpenFrame openWith(const Codec& codec, const std::string& path)
    {
        OpenFrame open;
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        open.file.reset(codec.openImage(&file));
        if (open.file)
            open.frame.reset(open.file->openFrame(0));
        if (open.frame)
            open.rows.reset(open.frame->newRowIterator());
        return open;
    }

    // session is declared first so that it is constructed before the scratch directory and the
    // codecs and destroyed after them.
    ImgoTest::ScopedSession session;
    ImgoTest::ScratchDirectory dir;
    DtedFormatCodec dted;
    FASTFormatCodec fast;
    Jpeg2000FormatCodec jpeg2000;
};

TEST_F(UnreadableRows, GiveTheDefinedFillOrRaiseTheSameWhateverTheBuffer)
{
    DtedTest::Cell cell;
    cell.fill(6, 4, [](int x, int y) { return x * 100 + y; });
    const std::string cellBytes = cell.bytes();
    // A record takes 20 bytes here, 12 plus four posts of two bytes. Cutting two records removes
    // 40 bytes, and cutting all six removes 120.
    const std::size_t record = 12 + 2 * 4;

    const struct Case {
        const char* what;
        // Runs once per poison pattern and writes its file anew, so no run starts from a reader or
        // a shortened file left by the one before.
        std::function<OpenFrame()> open;
        int rowsDelivered;  // rows the outcome holds
        bool raises;
        std::function<void(int row, const std::vector<unsigned char>& bytes)> check;
    } kCases[] = {
        {"DTED, its last two records cut off",
         [&] {
             const std::string path = dir.file("two.dt1");
             DtedTest::writeFile(path, cellBytes.substr(0, cellBytes.size() - 2 * record));
             return openWith(dted, path);
         },
         6, false,
         [](int r, const std::vector<unsigned char>& bytes) {
             // Row 3, post 2 must be 302, while rows 4 and 5, whose records were cut, must hold
             // -32767 in all four posts.
             for (std::size_t i = 0; i < 4; ++i)
                 EXPECT_EQ(int16At(bytes, i), r < 4 ? r * 100 + int(i) : -32767) << "row " << r << " post " << i;
         }},
        {"DTED, no data record left",
         [&] {
             const std::string path = dir.file("none.dt1");
             DtedTest::writeFile(path, cellBytes.substr(0, cellBytes.size() - 6 * record));
             return openWith(dted, path);
         },
         0, true, nullptr},
        {"FAST, a band file cut short after the frame opened",
         [&] {
             FastTest::Product p;
             const std::string header = FastTest::writeProduct(dir, p);
             OpenFrame open = openWith(fast, header);
             // The cut has to follow openWith, so that opening sees the whole file. At 100 bytes a
             // row, 2000 bytes leave rows 0 to 19, and reading row 20 raises.
             std::filesystem::resize_file(dir.file("band1.dat"), 20 * 100);
             return open;
         },
         20, true,
         [](int r, const std::vector<unsigned char>& bytes) {
             for (int c = 0; c < 100; ++c)
                 ASSERT_EQ(bytes[std::size_t(c)], FastTest::pixel(0, r, c)) << "row " << r << " column " << c;
         }},
        {"JPEG 2000 16-bit gray, its codestream cut in half",
         [&] {
             ImgoTest::J2kFixture fixture;
             fixture.width = fixture.height = 64;
             fixture.components = {ImgoTest::J2kComponent{16, true, 1, 1}};
             fixture.value = [](std::uint32_t, std::uint32_t x, std::uint32_t y) { return int(x * 300 + y) - 9000; };
             const std::string bytes = ImgoTest::encodeJ2k(fixture);
             const std::string path = dir.file("cut16.jp2");
             ImgoTest::writeBytes(path, bytes.substr(0, bytes.size() / 2));
             return openWith(jpeg2000, path);
         },
         0, true, nullptr},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        std::vector<Outcome> runs;
        for (const unsigned char poison : {0x00, 0xA5, 0xFF}) {
            OpenFrame open = k.open();
            // A failed ASSERT leaves the whole test function, so later cases are skipped; going on
            // would make readAll dereference a null iterator.
            ASSERT_TRUE(open.rows) << "no rows to read";
            runs.push_back(readAll(open, poison));
        }
        // Comparing run 0 with the other two shows that all three are equal, which is why the
        // checks below look at run 0 alone.
        EXPECT_TRUE(runs[0] == runs[1]);
        EXPECT_TRUE(runs[0] == runs[2]);
        const Outcome& o = runs[0];
        EXPECT_EQ(int(o.rows.size()), k.rowsDelivered);
        EXPECT_EQ(o.raised, k.raises);
        if (k.raises) {
            EXPECT_EQ(o.type, int(Imgo::FormatCodecException::CorruptFile));
            EXPECT_EQ(o.message, "Corrupt image file");
        }
        if (k.check)
            for (std::size_t r = 0; r < o.rows.size(); ++r)
                k.check(int(r), o.rows[r]);
    }
}

}  // namespace
