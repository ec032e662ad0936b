// The FLIC codec on animations built here: recognition, the header's frame count, the
// palette chunks, every pixel chunk, the stop at the second frame, and packets that
// reach outside the frame.
#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "codec/format_codec_library.h"
#include "codecs/flic/flic_codec.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& b, unsigned v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

Bytes header(int width, int height, int frames = 2, unsigned magic = 0xAF12)
{
    Bytes h(128, 0);
    h[4] = static_cast<unsigned char>(magic);
    h[5] = static_cast<unsigned char>(magic >> 8);
    h[6] = static_cast<unsigned char>(frames);
    h[7] = static_cast<unsigned char>(frames >> 8);
    h[8] = static_cast<unsigned char>(width);
    h[9] = static_cast<unsigned char>(width >> 8);
    h[10] = static_cast<unsigned char>(height);
    h[11] = static_cast<unsigned char>(height >> 8);
    return h;
}

Bytes chunk(unsigned type, const Bytes& payload)
{
    Bytes c;
    put32(c, unsigned(payload.size()) + 6);
    put16(c, type);
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
}

Bytes frameChunk(const std::vector<Bytes>& subchunks)
{
    Bytes body;
    for (const Bytes& s : subchunks)
        body.insert(body.end(), s.begin(), s.end());
    Bytes c;
    put32(c, unsigned(body.size()) + 16);
    put16(c, 0xF1FA);
    put16(c, unsigned(subchunks.size()));
    c.insert(c.end(), 8, 0);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

Bytes animation(int width, int height, const std::vector<Bytes>& frames, int announced = 2)
{
    Bytes file = header(width, height, announced);
    for (const Bytes& f : frames)
        file.insert(file.end(), f.begin(), f.end());
    return file;
}

// COLOR_256 / COLOR_64 payload of packets (skip, count, colours).
struct Packet {
    int skip;
    int count;
    Bytes rgb;
};

Bytes colors(const std::vector<Packet>& packets)
{
    Bytes p;
    put16(p, unsigned(packets.size()));
    for (const Packet& k : packets) {
        p.push_back(static_cast<unsigned char>(k.skip));
        p.push_back(static_cast<unsigned char>(k.count));
        p.insert(p.end(), k.rgb.begin(), k.rgb.end());
    }
    return p;
}

Bytes word(unsigned v)
{
    Bytes b;
    put16(b, v);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The code of the "Corrupt image file" exception the call throws; -1 when it throws none.
int corruptCode(const std::function<void()>& call)
{
    const auto caught = ImgoTest::catchImgo(call);
    if (!caught.thrown)
        return -1;
    EXPECT_EQ(caught.message, "Corrupt image file");
    return caught.code;
}

class FlicFiles : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes)
    {
        const std::string path = scratch_.file("a" + std::to_string(count_++) + ".flc");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    Imgo::ReadImageFileInterface* open(const Bytes& bytes)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(write(bytes));
        read_.reset(codec_.openImage(&file));
        return read_.get();
    }
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(const Bytes& bytes)
    {
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(open(bytes)->openFrame(0));
    }
    std::vector<Bytes> rows(const Bytes& bytes)
    {
        auto f = frame(bytes);
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
        std::vector<Bytes> out;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            out.emplace_back(row.data(), row.data() + row.numBytes());
        }
        it->finish();
        return out;
    }
    Bytes palette(const Bytes& bytes)
    {
        auto f = frame(bytes);
        Bytes rgb(768, 0xEE);
        f->getPalette(256, rgb.data());
        return rgb;
    }
    int decodability(const Bytes& bytes)
    {
        return int(codec_.isDecodableFile(ImgoTest::pathSpecifier(write(bytes)), nullptr));
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    FlicFormatCodec codec_;
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;

private:
    int count_ = 0;
};

TEST_F(FlicFiles, RecognisesBothMagicsOnly)
{
    struct Case {
        unsigned magic;
        int answer;
    };
    for (const Case c : {Case{0xAF11, 0}, Case{0xAF12, 0}, Case{0xAF13, 2}, Case{0x11AF, 2}, Case{0, 2}})
        EXPECT_EQ(decodability(header(4, 4, 1, c.magic)), c.answer) << std::hex << c.magic;
    EXPECT_EQ(decodability(Bytes{0, 0, 0, 0, 0x12}), 2) << "five bytes";
    EXPECT_EQ(int(codec_.isDecodableFile(ImgoTest::pathSpecifier(scratch_.file("absent.flc")), nullptr)), 2);
}

TEST_F(FlicFiles, AnnouncedFramesAreCountedButOnlyTheFirstOpens)
{
    Imgo::ReadImageFileInterface* file = open(animation(2, 2, {frameChunk({})}, 10));
    EXPECT_EQ(file->numFrames(), 10);
    EXPECT_EQ(file->openFrame(1), nullptr);
    EXPECT_EQ(file->openFrame(-1), nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> first(file->openFrame(0));
    ASSERT_NE(first, nullptr);
    int rows = 0, columns = 0;
    first->getDataSize(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(first->dataModelType(), Imgo::DataModelAttributes::Palette);
    EXPECT_EQ(first->bitsUsedPerPixel(), 8);
    EXPECT_EQ(first->numPaletteEntries(), 256);
    // A header cut short counts no frames.
    Bytes cut = header(2, 2, 7);
    cut.resize(100);
    EXPECT_EQ(open(cut)->numFrames(), 0);
}

TEST_F(FlicFiles, PaletteChunks)
{
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.insert(all.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 9});
    const Bytes full = palette(animation(1, 1, {frameChunk({chunk(4, colors({{0, 0, all}}))})}));
    EXPECT_EQ(full, all) << "count 0 sets all 256 entries";

    // Skip 250, count 10: entries 250 to 255 only; the four colours past 255 are not read.
    Bytes ten;
    for (int i = 0; i < 10; ++i)
        ten.insert(ten.end(), {static_cast<unsigned char>(100 + i), 1, 2});
    const Bytes tail = palette(animation(1, 1, {frameChunk({chunk(4, colors({{250, 10, ten}}))})}));
    for (int i = 0; i < 256; ++i) {
        const Bytes expected = i >= 250 ? Bytes{static_cast<unsigned char>(100 + i - 250), 1, 2} : Bytes{0, 0, 0};
        EXPECT_EQ(Bytes(tail.begin() + i * 3, tail.begin() + i * 3 + 3), expected) << i;
    }

    // COLOR_64 scales 0..63 by four; packets skip from where the previous one ended.
    const Bytes six = palette(animation(
        1, 1, {frameChunk({chunk(11, colors({{1, 1, {63, 1, 0}}, {2, 2, {10, 20, 30, 40, 50, 60}}}))})}));
    EXPECT_EQ(Bytes(six.begin(), six.begin() + 18),
              (Bytes{0, 0, 0, 252, 4, 0, 0, 0, 0, 0, 0, 0, 40, 80, 120, 160, 200, 240}));
}

TEST_F(FlicFiles, ByteRunRows)
{
    // A row of 320 as repeat packets of 127, 127 and 66: the whole row takes the value.
    Bytes runs;
    for (int r = 0; r < 2; ++r)
        runs.insert(runs.end(), {3, 127, 7, 127, 7, 66, 7});
    const auto wide = rows(animation(320, 2, {frameChunk({chunk(15, runs)})}));
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], Bytes(320, 7));
    EXPECT_EQ(wide[1], Bytes(320, 7));

    // Literal packets (negative counts) and runs that pass the row's end: the excess is
    // dropped and the next row starts at column 0.
    const Bytes packets = {2, 0xFE, 1, 2, 5, 9,  // literal 1 2, then a run of 5 cut to 2
                           1, 0xFA, 3, 4, 5, 6, 7, 8};  // literal of 6 cut to 4
    const auto cut = rows(animation(4, 2, {frameChunk({chunk(15, packets)})}));
    EXPECT_EQ(cut, (std::vector<Bytes>{{1, 2, 9, 9}, {3, 4, 5, 6}}));
}

TEST_F(FlicFiles, CopyAndBlackChunks)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(rows(animation(3, 2, {frameChunk({chunk(16, pixels)})})), (std::vector<Bytes>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(rows(animation(3, 2, {frameChunk({chunk(16, pixels), chunk(13, {})})})),
              (std::vector<Bytes>{{0, 0, 0}, {0, 0, 0}}));
    // BLACK after deltas clears what they wrote, whichever rows they reached.
    const Bytes line2 = cat({word(2), word(1), {1, 0, 0xFD, 5}});
    const Bytes line0 = cat({word(0), word(1), {1, 1, 1, 6}});
    EXPECT_EQ(rows(animation(3, 3, {frameChunk({chunk(12, line2), chunk(13, {}), chunk(12, line0)})})),
              (std::vector<Bytes>{{0, 6, 0}, {0, 0, 0}, {0, 0, 0}}));
    const Bytes flcRow3 = cat({word(1), word(0xFFFD), word(1), {0, 0xFF, 4, 4}});
    EXPECT_EQ(rows(animation(2, 4, {frameChunk({chunk(7, flcRow3), chunk(13, {})})})),
              (std::vector<Bytes>(4, Bytes{0, 0})));
    // A COPY chunk holding fewer bytes than the frame, or none, leaves pixels unwritten:
    // the frame is corrupt.
    for (const Bytes& part : {Bytes{}, Bytes{9, 9}}) {
        auto f = frame(animation(3, 2, {frameChunk({chunk(16, pixels), chunk(16, part)})}));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(corruptCode([&] { delete f->newRowIterator(); }), 8) << part.size();
    }
}

TEST_F(FlicFiles, DeltaFliLines)
{
    const Bytes base = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // First line 1, two lines. Line 1: skip 1, copy 2 (5 6); line 2: skip 0, repeat 9 x3.
    const Bytes delta = cat({word(1), word(2), {1, 1, 2, 5, 6}, {1, 0, 0xFD, 9}});
    EXPECT_EQ(rows(animation(4, 3, {frameChunk({chunk(16, base), chunk(12, delta)})})),
              (std::vector<Bytes>{{1, 1, 1, 1}, {1, 5, 6, 1}, {9, 9, 9, 1}}));
    // Lines past the last row and packets past the row's end write nothing outside.
    const Bytes outside = cat({word(2), word(5), {2, 3, 4, 7, 7, 7, 7, 200, 0x81, 8}, {1, 0, 1, 3}});
    EXPECT_EQ(rows(animation(4, 3, {frameChunk({chunk(16, base), chunk(12, outside)})})),
              (std::vector<Bytes>{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 7}}));
    const Bytes farAway = cat({word(60000), word(1), {1, 0, 0x81, 8}});
    EXPECT_EQ(rows(animation(4, 3, {frameChunk({chunk(16, base), chunk(12, farAway)})}))[2], (Bytes{1, 1, 1, 1}));
}

TEST_F(FlicFiles, DeltaFlcWords)
{
    const Bytes base(4 * 4, 1);
    // 0xFFFE skips two rows; the line then copies one pair after skipping a column.
    const Bytes skip = cat({word(1), word(0xFFFE), word(1), {1, 1, 5, 6}});
    EXPECT_EQ(rows(animation(4, 4, {frameChunk({chunk(16, base), chunk(7, skip)})})),
              (std::vector<Bytes>{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 5, 6, 1}, {1, 1, 1, 1}}));
    // A 0x8000 word sets the row's last pixel; a negative count repeats a pair; the
    // second line follows on the next row.
    const Bytes words = cat({word(2), word(0x8042), word(1), {0, 0xFF, 7, 8}, word(1), {2, 1, 3, 4}});
    EXPECT_EQ(rows(animation(4, 4, {frameChunk({chunk(16, base), chunk(7, words)})})),
              (std::vector<Bytes>{{7, 8, 1, 0x42}, {1, 1, 3, 4}, {1, 1, 1, 1}, {1, 1, 1, 1}}));
    // Pairs past the row's end, skips past the last row: nothing is written outside.
    const Bytes wide = cat({word(1), word(1), {3, 0xFE, 9, 9}});
    EXPECT_EQ(rows(animation(4, 4, {frameChunk({chunk(16, base), chunk(7, wide)})}))[0], (Bytes{1, 1, 1, 9}));
    const Bytes low = cat({word(2), word(0xFFFD), word(1), {0, 1, 9, 9}, word(0xFFF0), word(0x8005), word(1),
                           {0, 1, 9, 9}});
    EXPECT_EQ(rows(animation(4, 4, {frameChunk({chunk(16, base), chunk(7, low)})})),
              (std::vector<Bytes>{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {9, 9, 1, 1}}));
}

TEST_F(FlicFiles, ReplayStopsAtTheSecondFrame)
{
    const Bytes first = frameChunk({chunk(4, colors({{0, 1, {10, 20, 30}}})), chunk(16, {1, 2, 3, 4})});
    const Bytes second = frameChunk({chunk(4, colors({{0, 1, {99, 99, 99}}})), chunk(13, {})});
    // Unknown chunks before and inside the first frame are skipped by their size.
    const Bytes prefix = chunk(0xF100, Bytes(10, 0xAB));
    const Bytes file = animation(2, 2, {prefix, first, second});
    EXPECT_EQ(rows(file), (std::vector<Bytes>{{1, 2}, {3, 4}}));
    const Bytes rgb = palette(file);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{10, 20, 30, 0, 0, 0}));
    // A file announcing one frame still shows it.
    EXPECT_EQ(rows(animation(2, 2, {first, second}, 1)), (std::vector<Bytes>{{1, 2}, {3, 4}}));
}

TEST_F(FlicFiles, HostileFiles)
{
    const Bytes copy = chunk(16, {1, 2, 3, 4});
    // A chunk whose size is below its header ends the replay: what came before stays.
    Bytes broken = animation(2, 2, {frameChunk({copy})});
    const Bytes tiny = {2, 0, 0, 0, 13, 0};
    broken.insert(broken.end(), tiny.begin(), tiny.end());
    EXPECT_EQ(rows(broken), (std::vector<Bytes>{{1, 2}, {3, 4}}));
    // A chunk announcing more than the file holds is a damaged frame.
    Bytes cut = animation(2, 2, {frameChunk({chunk(15, {0, 2, 5, 0, 2, 6, 0, 0, 0})})});
    cut.resize(cut.size() - 6);
    auto cutFrame = frame(cut);
    ASSERT_NE(cutFrame, nullptr);
    EXPECT_EQ(corruptCode([&] { delete cutFrame->newRowIterator(); }), 8);
    // Sizes whose pixels would not fit the cap give no frame; an empty frame gives no rows.
    for (const auto& [width, height] : {std::pair{65535, 65535}, std::pair{2049, 2048}})
        EXPECT_EQ(open(header(width, height))->openFrame(0), nullptr) << width << " x " << height;
    EXPECT_NE(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(open(header(2048, 2048))->openFrame(0)), nullptr);
    EXPECT_TRUE(rows(header(0, 5)).empty());
    // Only the header: a black picture and a black palette.
    EXPECT_EQ(rows(header(2, 1)), (std::vector<Bytes>{{0, 0}}));
    EXPECT_EQ(palette(header(2, 1)), Bytes(768, 0));
}

TEST_F(FlicFiles, CodecAnswers)
{
    EXPECT_EQ(codec_.codecCapability(), Imgo::ImageFormatCodec::Reads);
    EXPECT_EQ(codec_.writeImage(), nullptr);
    EXPECT_TRUE(codec_.isExtensionMatch(".flc"));
    EXPECT_TRUE(codec_.isExtensionMatch("flc"));
    EXPECT_FALSE(codec_.isExtensionMatch("FLC"));
    EXPECT_FALSE(codec_.isExtensionMatch("gif"));
    EXPECT_EQ(codec_.getNumExtensions(), 2);
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    auto f = frame(animation(1, 1, {frameChunk({})}));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(f->newPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 0);
    EXPECT_EQ(f->getProperty(Imgo::FormatCodecPropertyInterface::Correlation), nullptr);

    using Library = ImgoFormatCodecLibrary;
    std::unique_ptr<Imgo::ImageFormatCodec> made(Library::createImageFormatCodec(Library::Flic));
    ASSERT_NE(dynamic_cast<FlicFormatCodec*>(made.get()), nullptr);
    unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
    made->getLibVersionInfo(major, minor, b1, b2, b3);
    EXPECT_EQ(std::vector<unsigned int>({major, minor, b1, b2, b3}), std::vector<unsigned int>({1, 0, 117, 0, 5}));
}

}  // namespace

// Every chunk kind cut short, in files cut at several places and with chunks whose data
// ends early: the frame is "Corrupt image file" (code 8) or gives exactly its pixels.
TEST_F(FlicFiles, ChunksCutShortAreCorrupt)
{
    const Bytes base = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes runs = {0, 0xFC, 4, 3, 2, 1, 0, 4, 6, 0, 0xFE, 7, 8, 2, 9};
    const Bytes fli = cat({word(1), word(2), {1, 1, 2, 5, 6}, {1, 0, 0xFD, 9}});
    const Bytes flc = cat({word(2), word(0x8042), word(1), {0, 0xFF, 7, 8}, word(1), {2, 1, 3, 4}});
    const Bytes colours = colors({{0, 2, {10, 20, 30, 40, 50, 60}}});
    struct Case {
        const char* name;
        Bytes file;
        std::size_t chunkData;  // bytes of the last chunk's data
    };
    const Case cases[] = {
        {"palette", animation(4, 3, {frameChunk({chunk(16, base), chunk(4, colours)})}), colours.size()},
        {"byte runs", animation(4, 3, {frameChunk({chunk(15, runs)})}), runs.size()},
        {"copy", animation(4, 3, {frameChunk({chunk(16, base)})}), base.size()},
        {"line deltas", animation(4, 3, {frameChunk({chunk(16, base), chunk(12, fli)})}), fli.size()},
        {"word deltas", animation(4, 4, {frameChunk({chunk(16, Bytes(16, 1)), chunk(7, flc)})}), flc.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> want = rows(c.file);
        const Bytes wantPalette = palette(c.file);
        ASSERT_FALSE(want.empty());
        std::vector<Bytes> damaged;
        // The file cut inside the last chunk's data, at its start and one byte short.
        for (const std::size_t keep : {std::size_t(0), std::size_t(1), c.chunkData / 2, c.chunkData - 1})
            damaged.push_back(Bytes(c.file.begin(), c.file.end() - long(c.chunkData - keep)));
        // The last chunk's data ending early inside a whole file: its size says so.
        for (const std::size_t keep : {std::size_t(1), c.chunkData - 1}) {
            Bytes shorter(c.file.begin(), c.file.end() - long(c.chunkData - keep));
            const std::size_t header = shorter.size() - keep - 6;
            const std::uint32_t size = static_cast<std::uint32_t>(keep + 6);
            for (int k = 0; k < 4; ++k)
                shorter[header + std::size_t(k)] = static_cast<unsigned char>(size >> (8 * k));
            damaged.push_back(shorter);
        }
        for (const Bytes& d : damaged) {
            SCOPED_TRACE(d.size());
            auto f = frame(d);
            if (!f)
                continue;
            std::vector<Bytes> got;
            const int code = corruptCode([&] { got = rows(d); });
            if (code == -1) {
                EXPECT_EQ(got, want);
                EXPECT_EQ(palette(d), wantPalette);
                continue;
            }
            EXPECT_EQ(code, 8);
        }
    }
}
