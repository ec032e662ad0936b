// The PCX codec on hand-built files: line lengths longer than the row, runs carried
// across lines, palettes, planes, hostile headers, and the writer's layout and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/pcx/pcx_codec.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Multi-byte fields are stored low byte first. Bytes 4 to 7, the left and top edges, stay zero, so
// 8 to 11 hold last coordinates: 300 columns give 299, 0x012B, stored as 2B 01. bytesPerLine is
// the length for a single plane.
Bytes header(int bitsPerPixel, int planes, int columns, int rows, int bytesPerLine, int encoding = 1,
             int version = 5)
{
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = static_cast<unsigned char>(version);
    h[2] = static_cast<unsigned char>(encoding);
    h[3] = static_cast<unsigned char>(bitsPerPixel);
    h[8] = static_cast<unsigned char>(columns - 1);
    h[9] = static_cast<unsigned char>((columns - 1) >> 8);
    h[10] = static_cast<unsigned char>(rows - 1);
    h[11] = static_cast<unsigned char>((rows - 1) >> 8);
    h[65] = static_cast<unsigned char>(planes);
    h[66] = static_cast<unsigned char>(bytesPerLine);
    h[67] = static_cast<unsigned char>(bytesPerLine >> 8);
    return h;
}

// Takes its first argument by value, so a shared header such as white can be extended several
// times without changing.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Yields 769 bytes: the marker 12 and 256 triples. Entry i is (i, 255 - i, 7), so a wrong index or
// swapped channels show up in a comparison.
Bytes vgaPalette()
{
    Bytes p = {12};
    for (int i = 0; i < 256; ++i)
        p.insert(p.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 7});
    return p;
}

Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The codec throws pointers, so whoever catches one must delete it. Zero is a real code, which is
// why -1 stands for no exception; message is then left untouched.
int codeOf(const std::function<void()>& call, std::string* message = nullptr)
{
    try {
        call();
    } catch (Imgo::FormatCodecException* e) {
        // Code and text are copied out before the delete, as both are read through the exception
        // object.
        const int code = int(e->getExceptionType());
        if (message != nullptr)
            *message = Imgo::toUtf8(*e->getMessage());
        delete e;
        return code;
    }
    return -1;
}

// Feeds the writer from memory. getRow does not advance; only nextRow and start move the position.
// The data must hold rows x bytesPerRow bytes, since getRow does not check it.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(int rows, int columns, int bytesPerRow, Bytes data)
        : rows_(rows), columns_(columns), bytes_(bytesPerRow), data_(std::move(data))
    {
    }
    int bytesPerRow() override { return bytes_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // The offset uses the full row length, while the copy stops at the smaller of that and the
        // caller's buffer.
        std::copy_n(data_.begin() + long(current_) * bytes_, std::min(bytes_, row.numBytes()), row.data());
    }
    bool nextRow() override { return ++current_ < rows_; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    int rows_, columns_, bytes_, current_ = 0;
    Bytes data_;
};

// Members are destroyed in reverse order, so the open file in read_ goes before the codec, the
// scratch directory and the session.
class PcxFiles : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes)
    {
        const std::string path = scratch_.file("f" + std::to_string(count_++) + ".pcx");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed to a reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    // The file object stays in read_ until the next call replaces it, so finish with one frame
    // before opening another. The result is null when the codec refuses the header.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        read_.reset(codec_.openImage(&file));
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }
    // Needs a file that gives a frame, as the pointer is not checked. Rows are fetched in order,
    // which matters for runs that carry over from the line before.
    std::vector<Bytes> rows(const std::string& path)
    {
        auto f = frame(path);
        std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
        std::vector<Bytes> out;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            // start already stands on the first row, so the iterator is advanced only from the
            // second one on.
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            out.emplace_back(row.data(), row.data() + row.numBytes());
        }
        it->finish();
        return out;
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    PcxFormatCodec codec_;
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;

private:
    int count_ = 0;
};

}  // namespace

TEST_F(PcxFiles, LinesLongerThanTheRowAndRunsAcrossLines)
{
    // 5 columns in 6-byte lines: the sixth byte is decoded and dropped.
    const auto eight = rows(write(cat(cat(header(8, 1, 5, 2, 6), {1, 2, 3, 4, 5, 9, 0xC5, 7, 8}), vgaPalette())));
    ASSERT_EQ(eight.size(), 2u);
    EXPECT_EQ(eight[0], (Bytes{1, 2, 3, 4, 5}));
    // 0xC5 is a run of 5 and fills the row with sevens; the 8 after it is the sixth byte of the
    // line and is dropped.
    EXPECT_EQ(eight[1], (Bytes{7, 7, 7, 7, 7}));
    // 0xC5 0x07 after 2 data bytes of a 4-byte line leaves a run of 3 for the next line.
    const auto carried = rows(write(cat(cat(header(8, 1, 4, 2, 4), {1, 2, 0xC5, 7, 9}), vgaPalette())));
    EXPECT_EQ(carried.at(0), (Bytes{1, 2, 7, 7}));
    EXPECT_EQ(carried.at(1), (Bytes{7, 7, 7, 9}));
}

TEST_F(PcxFiles, PalettesAndPlanes)
{
    Bytes white = header(1, 1, 8, 1, 1);
    // Sets the first two palette entries of the header, bytes 16 to 21, to white.
    std::fill_n(white.begin() + 16, 6, 255);
    auto bitonal = frame(write(cat(white, {0x0F})));
    unsigned char rgb[6] = {};
    bitonal->getPalette(2, rgb);
    // Both entries are 255 in the file, yet the second must come back as 254, so the two stay
    // distinct.
    EXPECT_EQ(Bytes(rgb, rgb + 6), (Bytes{255, 255, 255, 254, 254, 254}));
    // Bitonal bits are inverted on reading: 0x0F gives 0xF0. The writer inverts as well, so a
    // round trip restores the pixels.
    EXPECT_EQ(rows(write(cat(white, {0x0F}))).at(0), Bytes{0xF0});

    // Four planes of one bit: pixel c has bit p from plane p.
    const Bytes planes = {0xAA, 0xCC, 0xF0, 0xFF, 0x55, 0x33, 0x0F, 0x00};
    // Encoding 0 stores the planes as they are; with encoding 1, bytes such as 0xCC and 0xF0 would
    // be taken for run counts.
    const auto sixteen = rows(write(cat(header(1, 4, 8, 2, 1, 0), planes)));
    // The leftmost pixel takes the top bit of AA, CC, F0 and FF, 1 + 2 + 4 + 8 = 15; the next has
    // 0 in AA, so 14.
    EXPECT_EQ(sixteen.at(0), (Bytes{15, 14, 13, 12, 11, 10, 9, 8}));
    EXPECT_EQ(sixteen.at(1), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));

    // A gray 4-bit file with an odd width: n x 17, also for the last high nibble.
    Bytes gray = header(4, 1, 3, 1, 2, 0);
    gray[68] = 2;
    // The nibbles are 0, 15 and 8, which give 0, 255 and 136. The fourth nibble only fills up the
    // byte.
    EXPECT_EQ(rows(write(cat(gray, {0x0F, 0x80}))).at(0), (Bytes{0, 255, 136}));

    auto vga = frame(write(cat(cat(header(8, 1, 2, 1, 2), {0, 1}), vgaPalette())));
    unsigned char entry[6] = {};
    vga->getPalette(2, entry);
    EXPECT_EQ(Bytes(entry, entry + 6), (Bytes{0, 255, 7, 1, 254, 7}));
    EXPECT_EQ(int(vga->dataModelType()), int(Imgo::DataModelAttributes::Palette));
}

TEST_F(PcxFiles, HostileHeadersAndData)
{
    // Lines too short for the row, and empty or negative widths, give no frame.
    EXPECT_EQ(frame(write(cat(header(8, 1, 5, 1, 4), Bytes(8, 0)))), nullptr);
    // 17 one-bit pixels need 3 bytes in each plane, and the line has 2.
    EXPECT_EQ(frame(write(cat(header(1, 4, 17, 1, 2), Bytes(8, 0)))), nullptr);
    Bytes negative = header(8, 1, 5, 1, 6);
    // The right edge is 4, so the width comes to 4 - 9 + 1 = -4.
    negative[4] = 9;  // xmin past xmax
    EXPECT_EQ(frame(write(cat(negative, Bytes(8, 0)))), nullptr);

    std::string message;
    const std::string past = write(cat(cat(header(8, 1, 5, 1, 6), {1, 2, 3, 4, 5, 0xC1, 9}), vgaPalette()));
    // The line does decode to six bytes, but the sixth, outside the 5-pixel row, comes from a run.
    // That is refused, whereas a plain sixth byte is dropped.
    EXPECT_EQ(codeOf([&] { rows(past); }, &message), 0);
    EXPECT_EQ(message, "PcxRowIteratorUC::Invalid Frame -- out of buffer bound");
    const std::string cut = write(cat(header(8, 1, 5, 3, 6), {1, 2}));
    EXPECT_EQ(codeOf([&] { rows(cut); }), 8);
}

TEST_F(PcxFiles, WritesBitonalAndDensity)
{
    const std::string path = scratch_.file("written.pcx");
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    ASSERT_TRUE(out->setFileSpecifier(ImgoTest::pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> f(out->newFrame());
    f->setDataModelType(Imgo::DataModelAttributes::Bitonal);
    f->setBitsUsedPerPixel(1);
    f->setDataSize(2, 10);
    PcxDensityProperty density;
    // A fractional density is refused; the same object then takes whole numbers.
    EXPECT_FALSE(density.setValues(72.5, 72));
    ASSERT_TRUE(density.setValues(300, 300));
    ASSERT_TRUE(f->setProperty(&density));
    MemoryRows wrong(3, 10, 2, Bytes(6, 0));
    // Three rows against the two declared give code 3. The refusal does not use up the single
    // frame: the next write succeeds.
    EXPECT_EQ(codeOf([&] { out->writeFrame(f.get(), &wrong); }), 3);
    MemoryRows rowsIn(2, 10, 2, {0x00, 0xC0, 0xFF, 0x3F});
    EXPECT_EQ(out->writeFrame(f.get(), &rowsIn), 1);
    std::string message;
    EXPECT_EQ(codeOf([&] { out->writeFrame(f.get(), &rowsIn); }, &message), 5);
    EXPECT_EQ(message, "PCX does not support multiple frames");
    // The writer is destroyed before the file is read back, so nothing it may still hold is
    // missed.
    out.reset();

    const Bytes file = readAll(path);
    // Guards the iterator arithmetic below, which steps past the 128-byte header and back over the
    // 769-byte palette.
    ASSERT_GE(file.size(), 128u + 769u);
    EXPECT_EQ(file[66], 2);
    // Inverted rows: FF 3F, then 00 C0 (a lone 0xC0 and above is written as a run of 1).
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), (Bytes{0xC1, 0xFF, 0x3F, 0x00, 0xC1, 0xC0}));
    EXPECT_EQ(file[file.size() - 769], 12);

    auto back = frame(path);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> dpi(back->getProperty(Imgo::FormatCodecPropertyInterface::Density));
    ASSERT_NE(dpi, nullptr);
    double x = 0, y = 0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    auto* d = dynamic_cast<Imgo::FormatCodecDensity*>(dpi.get());
    ASSERT_NE(d, nullptr);
    d->getValues(x, y);
    d->getUnits(units);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(units, Imgo::FormatCodecDensity::PerInch);
    const auto pixels = rows(path);
    EXPECT_EQ(pixels.at(0), (Bytes{0x00, 0xC0}));
    EXPECT_EQ(pixels.at(1), (Bytes{0xFF, 0x3F}));
}

namespace {

// Run-length lines as the format codes them: runs of 2 to 63 and bytes of 0xC0 and up
// as runs, other bytes as they are.
Bytes runLengthLines(const Bytes& pixels, int bytesPerLine)
{
    Bytes out;
    // Runs restart at each line, so none crosses a boundary. The pixel count must be a multiple of
    // bytesPerLine, or the inner loop reads past the end.
    for (std::size_t line = 0; line < pixels.size(); line += std::size_t(bytesPerLine)) {
        std::size_t i = line;
        const std::size_t end = line + std::size_t(bytesPerLine);
        while (i < end) {
            std::size_t run = 1;
            // The count has six bits, so 63 is the longest run.
            while (i + run < end && run < 63 && pixels[i + run] == pixels[i])
                ++run;
            // A lone byte from 0xC0 up would read as a count, so 0xD5 is written as C1 D5.
            if (run > 1 || pixels[i] >= 0xC0)
                out.push_back(static_cast<unsigned char>(0xC0 | run));
            out.push_back(pixels[i]);
            i += run;
        }
    }
    return out;
}

}  // namespace

// Data that ends before the last line, whether the file is cut or the lines would run on
// into the VGA palette, is "Corrupt image file"; a file either fails so or gives its pixels.
TEST_F(PcxFiles, LinesEndingEarlyAreCorrupt)
{
    const int columns = 12, lines = 7;
    Bytes pixels(std::size_t(columns * lines));
    // Mixes both forms of coding. The first row starts D0 00 00 00 09 D5 and is stored as C1 D0 C3
    // 00 09 C1 D5. The other values reach at most 20 x 9 = 180, below 0xC0.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i % 5 == 0 ? 0xD0 + i % 7 : (i / 4) * 9);
    const Bytes data = runLengthLines(pixels, columns);
    const Bytes whole = cat(cat(header(8, 1, columns, lines, columns), data), vgaPalette());
    std::vector<Bytes> want;
    for (int r = 0; r < lines; ++r)
        want.emplace_back(pixels.begin() + r * columns, pixels.begin() + (r + 1) * columns);
    // The complete file must decode first, so that a later failure comes from the shortening
    // alone.
    ASSERT_EQ(rows(write(whole)), want);

    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The palette kept whole: the last lines' data is missing before it.
    for (const std::size_t missing : {std::size_t(1), std::size_t(5), data.size() / 2, data.size()})
        cases.push_back({"data short by " + std::to_string(missing),
                         cat(cat(header(8, 1, columns, lines, columns), Bytes(data.begin(), data.end() - long(missing))),
                             vgaPalette())});
    // The file cut at several places.
    for (const std::size_t size : {std::size_t(128), std::size_t(140), 128 + data.size() - 1, 128 + data.size() + 1,
                                   whole.size() - 1})
        cases.push_back({"cut to " + std::to_string(size), Bytes(whole.begin(), whole.begin() + long(size))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> got;
        std::string message;
        const int code = codeOf([&] { got = rows(write(c.bytes)); }, &message);
        // Cuts behind the pixel data may still decode, but then the rows must all be right; partly
        // correct output does not pass.
        if (code == -1) {
            EXPECT_EQ(got, want);
            continue;
        }
        EXPECT_EQ(code, 8);
        EXPECT_EQ(message, "Corrupt image file");
    }
}
