// The Targa codec on hand-built files: recognition, run-length packets crossing rows,
// 16-bit colour, truncated data, and the writer's layout and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/side_file_correlations.h"
#include "codecs/targa/targa_codec.h"
#include "image/data_buffer.h"
#include "image/image_exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Fills an 18-byte Targa header, low byte first where a field has two bytes. Just the low bytes of
// width and height are stored, so test images must stay under 256 on a side. The map length gets
// both bytes: 300 is 0x012C, so h[5] becomes 0x2C and h[6] becomes 1. A descriptor of 0x20 puts
// the first stored row at the top.
Bytes header(int type, int width, int height, int depth, int descriptor, int mapLength = 0, int mapBits = 0)
{
    Bytes h(18, 0);
    // The map flag follows the length, not the type, so a type 1 header with no entries
    // contradicts itself. Recognition relies on that.
    h[1] = mapLength > 0 ? 1 : 0;
    h[2] = static_cast<unsigned char>(type);
    h[5] = static_cast<unsigned char>(mapLength);
    h[6] = static_cast<unsigned char>(mapLength >> 8);
    h[7] = static_cast<unsigned char>(mapBits);
    h[12] = static_cast<unsigned char>(width);
    h[14] = static_cast<unsigned char>(height);
    h[16] = static_cast<unsigned char>(depth);
    h[17] = static_cast<unsigned char>(descriptor);
    return h;
}

class TargaFiles : public ::testing::Test {
protected:
    // Each call takes the next number, so one test can hold several files at once. The temporary
    // stream is destroyed at the end of its statement, which flushes and closes the file before
    // the path is returned.
    std::string write(const Bytes& bytes)
    {
        // A folder of this process's own: CTest runs the tests of this file side by side.
        const std::string path = scratch_.file("targa_test_" + std::to_string(count_++) + ".tga");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    static Imgo::FileSpecifier fileAt(const std::string& path)
    {
        return Imgo::FileSpecifier(Imgo::makeStringBuffer(path.c_str()), Imgo::FileSpecifier::FilePath);
    }
    // Every delivered row, in stored order.
    std::vector<Bytes> rows(const std::string& path)
    {
        // The file, reader, frame and iterator are destroyed in reverse order, so nothing here
        // outlives the object it came from.
        const Imgo::FileSpecifier file = fileAt(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        std::vector<Bytes> out;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        // start() already stands on row 0, so nextRow() is called just before the second and later
        // rows.
        for (int r = 0; r < it->numRows(); ++r) {
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            // The row buffer is reused on the next turn, so its bytes are copied out here.
            out.emplace_back(row.data(), row.data() + row.numBytes());
        }
        it->finish();
        return out;
    }
    // Declared first, so the session is set up before the codec and torn down after it.
    ImgoTest::ScopedSession session_;
    TargaFormatCodec codec_;
    ImgoTest::ScratchDirectory scratch_;

private:
    int count_ = 0;
};

// Takes the first part by value and appends to that copy. Nested calls lay out header, map, pixels
// and footer in file order.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A caller's stream over bytes in memory that counts how often it is closed.
class CountingStream final : public Imgo::SeekableDataStreamInterface {
public:
    explicit CountingStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Hands out what is left, up to the request: with 3 bytes remaining, a request for 4096
    // reports 3 and the next one reports -1. A closed stream also reports -1. A request of zero or
    // less leaves bytesRead as it was.
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        if (bytes <= 0)
            return;
        if (!open_ || position_ >= bytes_.size()) {
            bytesRead = -1;
            return;
        }
        const std::size_t n = std::min(bytes_.size() - position_, std::size_t(bytes));
        std::copy_n(bytes_.begin() + long(position_), n, buffer);
        position_ += n;
        bytesRead = int(n);
    }
    bool write(int, const unsigned char*) override { return false; }
    // Opens for reading only and keeps the position, so a second pass starts at the beginning only
    // if its user rewinds or seeks.
    bool open(int mode) override
    {
        open_ = mode == Read;
        return open_;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    // Counts calls even when the stream is already closed, so a double close shows up in the
    // count.
    void close() override
    {
        open_ = false;
        ++closes;
    }
    int seek(int offset, int origin) override { return int(seek64(offset, origin)); }
    // An origin other than FromStart or FromEnd counts from the current position. A target before
    // the start returns -1 and moves nothing. A target past the end is accepted, and the next read
    // then reports -1.
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0 : origin == FromEnd ? (long long)bytes_.size() : (long long)position_;
        if (base + offset < 0)
            return -1;
        position_ = std::size_t(base + offset);
        return (long long)position_;
    }

    bool isOpen() const { return open_; }
    int closes = 0;

private:
    Bytes bytes_;
    std::size_t position_ = 0;
    bool open_ = false;
};

}  // namespace

TEST_F(TargaFiles, Recognition)
{
    // The footer is two 4-byte offsets, left at zero here, then the signature. Its 17 characters
    // fill bytes 8 to 24, and byte 25 stays zero as the terminator.
    Bytes footer(26, 0);
    std::copy_n("TRUEVISION-XFILE.", 17, footer.begin() + 8);
    const Bytes pixels(8, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        // The expected grade rises with doubt: 0 for a consistent file, 1 for a header with a
        // questionable feature, 2 for one that cannot describe an image. The same kind of
        // interleave bits drop from 1 to 0 once the footer vouches for the file.
        int expected;
    } cases[] = {
        {"plain gray", cat(header(3, 2, 2, 8, 0), pixels), 0},
        {"interleave without footer", cat(header(3, 2, 2, 8, 0x40), pixels), 1},
        {"interleave with footer", cat(cat(header(3, 2, 2, 8, 0x80), pixels), footer), 0},
        {"palette of 0 entries", cat(header(1, 2, 2, 8, 0, 0, 24), pixels), 1},
        {"palette of 300 entries", cat(cat(header(1, 2, 2, 8, 0, 300, 24), Bytes(900, 0)), pixels), 1},
        {"palette of 256 entries", cat(cat(header(1, 2, 2, 8, 0, 256, 24), Bytes(768, 0)), pixels), 0},
        {"zero width", cat(header(2, 0, 2, 24, 0), pixels), 2},
        {"unknown type", cat(header(4, 2, 2, 8, 0), pixels), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(codec_.isDecodableFile(fileAt(write(c.bytes)), nullptr)), c.expected) << c.name;
}

TEST_F(TargaFiles, RunPacketCrossingARowContinuesOnTheNext)
{
    // 3 x 2, top-left origin: one run of 4 pixels, then raw 2.
    const Bytes data = {0x83, 1, 2, 3, 0x01, 10, 20, 30, 40, 50, 60};
    // 0x83 is a run of 3 + 1 pixels and 0x01 a raw packet of 1 + 1. Three pixels of the run fill
    // row 0 and the fourth opens row 1, so the decoder has to carry the rest of a packet over.
    // Pixels are stored blue, green, red, hence 1, 2, 3 comes back as 3, 2, 1 with alpha 255.
    const auto got = rows(write(cat(header(10, 3, 2, 24, 0x20), data)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Bytes{3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255}));
    EXPECT_EQ(got[1], (Bytes{3, 2, 1, 255, 30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST_F(TargaFiles, FinishClosesTheStreamAndAPassAfterItReadsAgain)
{
    // 2 x 2 gray, top-left origin, run-length coded: the buffered input is in use.
    const Bytes data = {0x81, 7, 0x01, 8, 9};
    // The test owns this stream, and it is declared before the reader so that it outlives it.
    CountingStream stream(cat(header(11, 2, 2, 8, 0x20), data));
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&stream));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    // Both passes share one iterator, so start() after finish() must open the stream again, return
    // to the pixel data and drop any buffered input or half-used packet.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        it->getRow(row);
        EXPECT_EQ(Bytes(row.data(), row.data() + 2), (Bytes{7, 7}));
        it->nextRow();
        it->getRow(row);
        EXPECT_EQ(Bytes(row.data(), row.data() + 2), (Bytes{8, 9}));
        // Only the difference matters, since opening the image or the frame may have closed the
        // stream already.
        const int before = stream.closes;
        it->finish();
        EXPECT_EQ(stream.closes, before + 1);
        EXPECT_FALSE(stream.isOpen());
    }

    // Over a path the file opens again for the next pass and the next frame.
    const std::string path = write(cat(header(11, 2, 2, 8, 0x20), data));
    EXPECT_EQ(rows(path), (std::vector<Bytes>{{7, 7}, {8, 9}}));
    const Imgo::FileSpecifier file = fileAt(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> onPath(codec_.openImage(&file));
    // Each turn opens a new frame from the same reader, after the previous frame and its iterator
    // are gone.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> again(onPath->openFrame(0));
        ASSERT_NE(again, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> rowsOfPath(again->newRowIterator());
        for (int round = 0; round < 2; ++round) {
            Imgo::DataBuffer row(rowsOfPath->bytesPerRow());
            rowsOfPath->start();
            // Row 0 is passed over without being fetched. The decoder must still move past its run
            // packet, or row 1 would not be 8, 9.
            rowsOfPath->nextRow();
            rowsOfPath->getRow(row);
            EXPECT_EQ(Bytes(row.data(), row.data() + 2), (Bytes{8, 9}));
            rowsOfPath->finish();
        }
    }
}

TEST_F(TargaFiles, SixteenBitColour)
{
    // The two pixels are 0x7FFF and 0x0421, low byte first, with five bits a channel. A channel of
    // 31 widens to 255 and a channel of 1 to 8. The top bit is clear in both, yet alpha comes back
    // as 255.
    const auto got = rows(write(cat(header(2, 2, 1, 16, 0), Bytes{0xFF, 0x7F, 0x21, 0x04})));
    EXPECT_EQ(got.at(0), (Bytes{255, 255, 255, 255, 8, 8, 8, 255}));
}

TEST_F(TargaFiles, RunLengthFileEndingEarlyThrows)
{
    // 0x85 promises a run of 6 pixels, the whole image, but only two of the pixel's three bytes
    // follow.
    const std::string path = write(cat(header(10, 3, 2, 24, 0x20), Bytes{0x85, 1, 2}));
    try {
        rows(path);
        FAIL() << "no exception";
    } catch (Imgo::ImageConstructionException* e) {
        // The exception is thrown as a pointer, so the handler takes a pointer and has to delete
        // it.
        EXPECT_EQ(int(e->getExceptionType()), 5);
        delete e;
    }
}

TEST_F(TargaFiles, PaletteIndexesPastTheMapBecomeEntryZero)
{
    // Two entries of three bytes each. Byte 3 belongs to entry 1, which makes it differ from the
    // black entry 0.
    Bytes map(6, 0);
    map[3] = 9;
    // Rows carry indexes, not colours. Index 1 is inside the map and stays, while 7 and 255 lie
    // past its two entries and become 0.
    const auto got = rows(write(cat(cat(header(1, 3, 1, 8, 0, 2, 24), map), Bytes{1, 7, 255})));
    EXPECT_EQ(got.at(0), (Bytes{1, 0, 0}));
}

namespace {

// Rows of a fixed buffer, bytesPerRow bytes each.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    // The data must hold rows times bytesPerRow bytes, because getRow() does not check its source
    // range.
    MemoryRows(int rows, int columns, int bytesPerRow, Bytes data)
        : rows_(rows), columns_(columns), bytes_(bytesPerRow), data_(std::move(data))
    {
    }
    int bytesPerRow() override { return bytes_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        std::copy_n(data_.begin() + long(current_) * bytes_, std::min(bytes_, row.numBytes()), row.data());
    }
    // Returns false on stepping past the last row. After that getRow() would read beyond the data
    // until start() resets the position.
    bool nextRow() override { return ++current_ < rows_; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    int rows_, columns_, bytes_, current_ = 0;
    Bytes data_;
};

Bytes readAll(const std::string& path)
{
    // A file that cannot be opened gives an empty result, which the size check in the caller then
    // reports.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the code of a codec exception, or -1 if the call throws nothing. The code is read before
// the exception is deleted, and exceptions of other types pass through.
int codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (Imgo::FormatCodecException* e) {
        const int code = int(e->getExceptionType());
        delete e;
        return code;
    }
    return -1;
}

}  // namespace

TEST_F(TargaFiles, WritesRgbBottomUpWithFooter)
{
    const std::string path = scratch_.file("targa_written.tga");
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    ASSERT_TRUE(out->setFileSpecifier(fileAt(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
    frame->setDataModelType(Imgo::DataModelAttributes::Rgb);
    frame->setDataSize(3, 2);
    frame->setBitsUsedPerPixel(24);
    // Six RGBA pixels, two to a row, with reds 0, 10, 20 up to 50, so each pixel can be told apart
    // in the file.
    Bytes pixels;
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {static_cast<unsigned char>(10 * i), 1, 2, 255});
    // Four rows against a frame of three: the writer refuses with code 3. The refusal must not use
    // up the frame, since the matching iterator succeeds next. A further write after that success
    // is refused with code 5.
    MemoryRows wrong(4, 2, 8, pixels);
    EXPECT_EQ(codeOf([&] { out->writeFrame(frame.get(), &wrong); }), 3);
    MemoryRows rowsIn(3, 2, 8, pixels);
    EXPECT_EQ(out->writeFrame(frame.get(), &rowsIn), 1);
    EXPECT_EQ(codeOf([&] { out->writeFrame(frame.get(), &rowsIn); }), 5);
    // The writer is destroyed before the file is read back, so it has no work left to do on it.
    out.reset();
    const Bytes file = readAll(path);
    // 18 bytes of header, 3 rows of 2 pixels at 3 bytes each, and 26 of footer: 18 + 18 + 26 = 62.
    // The last row slot starts at 18 + 2 * 6 = 30, and the signature at 36 + 8 = 44.
    ASSERT_EQ(file.size(), 62u);
    // The first image row fills the last slot: blue, green, red.
    EXPECT_EQ(Bytes(file.begin() + 30, file.begin() + 36), (Bytes{2, 1, 0, 2, 1, 10}));
    EXPECT_EQ(std::string(file.begin() + 44, file.begin() + 60), "TRUEVISION-XFILE");
    // rows() delivers stored order, so the top image row comes back last, at index 2.
    const auto back = rows(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2], (Bytes{0, 1, 2, 255, 10, 1, 2, 255}));
    std::remove(path.c_str());
}

TEST_F(TargaFiles, CorrelationsGoToTheImagesOwnWorldFileOnly)
{
    // A separate folder, because the test lists everything in it and expects only its own output.
    ImgoTest::ScratchDirectory folder;
    const std::string image = folder.file("mapped.tga");
    const std::string elsewhere = folder.file("source.tga");
    FormatCodecWorldCorrelation foreign(fileAt(elsewhere));
    foreign.setScale(Imgo::Vector2d(2.0, -2.0));
    foreign.setInsertionPoint(Imgo::Point3d(100.0, 200.0, 0.0));
    // Checked first: an invalid correlation could leave the source without a world file for the
    // wrong reason.
    ASSERT_TRUE(foreign.isValid());

    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    ASSERT_TRUE(out->setFileSpecifier(fileAt(image)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
    frame->setDataModelType(Imgo::DataModelAttributes::Gray);
    frame->setDataSize(1, 2);
    ASSERT_TRUE(frame->setProperty(&foreign));
    MemoryRows rowsIn(1, 2, 2, {1, 2});
    EXPECT_EQ(out->writeFrame(frame.get(), &rowsIn), 1);
    out.reset();

    std::vector<std::string> names;
    // Directory order is unspecified, so the names are sorted before they are compared. The .taw
    // name sorts ahead of .tga.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The image and its own world file; nothing beside the source.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "mapped.taw");
    EXPECT_EQ(names[1], "mapped.tga");

    const Imgo::FileSpecifier file = fileAt(image);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> back(read->openFrame(0));
    // Reading the value back shows that the world file holds the correlation given, not just that
    // it exists.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> correlation(
        back->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    // A cast to a reference throws if the property is of another type, so a wrong object fails the
    // test here.
    dynamic_cast<Imgo::FormatCodecCorrelation&>(*correlation).getInsertionPoint(insertion);
    EXPECT_EQ(insertion.x, 100.0);
}
