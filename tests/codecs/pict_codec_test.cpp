// The PICT codec on pictures built here: the header's quick test, the opcode walk's
// data lengths and padding, PackBits rows, bitmaps, pixel maps and direct pixel maps,
// the palette or RGB result, the transfer modes and hostile pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/format_codec_library.h"
#include "codecs/pict/pict_codec.h"
#include "codecs/pict/pict_picture.h"
#include "image/data_buffer.h"
#include "image/image_exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"
#include "codecs/pict_test_support.h"

namespace {

using namespace pict_test;

// Channels have 16 bits, as in the picture's colour tables; rgba and the palette checks compare
// the high byte.
const Color kRed{0xFFFF, 0, 0}, kGreen{0, 0xFFFF, 0}, kBlue{0, 0, 0xFFFF};
const Color kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0};

// Code and message of the ImageException a call throws; -1 when it throws none.
int imageExceptionCode(const std::function<void()>& call, std::string* message = nullptr)
{
    // Only ImageException pointers are caught here; anything else escapes and fails the test. The
    // caught object is deleted once its code and text are copied.
    try {
        call();
    } catch (Imgo::ImageException* e) {
        const int code = int(e->getExceptionType());
        if (message != nullptr)
            *message = Imgo::toUtf8(*e->getMessage());
        delete e;
        return code;
    }
    return -1;
}

// Pictures are built as bytes, written to a scratch file and read through the codec, either by the
// recognition call or by opening a frame. Destruction runs in reverse order of declaration, so the
// open file goes before the codec and the session.
class PictFiles : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes)
    {
        // The counter gives each picture its own name, so writing a new one leaves the file of an
        // open reader alone.
        const std::string path = scratch_.file("p" + std::to_string(count_++) + ".pct");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    // The tests below rely on three answers: 0 for a picture that is accepted, 1 for one whose
    // header passes but which cannot be drawn, and 2 for one refused by the header test.
    int decodability(const Bytes& bytes)
    {
        return int(codec_.isDecodableFile(ImgoTest::pathSpecifier(write(bytes)), nullptr));
    }
    // read_ keeps the opened file until the next call. A test that holds a frame must be done with
    // it before it calls frame or rows again.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(const Bytes& bytes)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(write(bytes));
        read_.reset(codec_.openImage(&file));
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }
    // Takes the frame rather than the bytes, so that a test can look at its attributes first or
    // read the rows twice. With no rows, the loop is skipped and the result is empty.
    std::vector<Bytes> rowsOf(Imgo::ReadImageFileFrameInterface& f)
    {
        std::unique_ptr<Imgo::RowIteratorInterface> it(f.newRowIterator());
        std::vector<Bytes> out;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            // The first row is current after start; calling nextRow before it would lose that row.
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            out.emplace_back(row.data(), row.data() + row.numBytes());
        }
        it->finish();
        return out;
    }
    std::vector<Bytes> rows(const Bytes& bytes)
    {
        auto f = frame(bytes);
        return rowsOf(*f);
    }
    Bytes palette(Imgo::ReadImageFileFrameInterface& f)
    {
        // The buffer is filled with 0xEE beforehand, so entries that getPalette leaves unwritten
        // stand out in the comparison.
        Bytes rgb(std::size_t(f.numPaletteEntries()) * 3, 0xEE);
        f.getPalette(f.numPaletteEntries(), rgb.data());
        return rgb;
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    PictFormatCodec codec_;
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;

private:
    int count_ = 0;
};

// A box is top, left, bottom, right, with the last two exclusive: 2 rows of 4 columns.
const Box kFrame{0, 0, 2, 4};

// One 4 x 2 palette operation filling the frame in copy mode.
Bytes indexedPicture(const std::vector<Bytes>& pixels = {{0, 1, 2, 3}, {3, 2, 1, 0}},
                     const std::vector<Color>& table = {kRed, kGreen, kBlue, kWhite})
{
    // The three boxes are the bounds of the stored pixels, the source rectangle and the
    // destination. With all three equal to the frame, nothing is cropped or moved.
    return pictureV2(kFrame, {pixmapOp(0x98, kFrame, 8, table, kFrame, kFrame, 0, pixels)});
}

// Keeps the high byte of each channel and adds an opaque alpha. Expected colours are thus exact to
// 8 bits only: 0x7FFF and 0x7F00 compare equal, and 0x0001 counts as 0.
Bytes rgba(const Color& c)
{
    return {static_cast<unsigned char>(c[0] >> 8), static_cast<unsigned char>(c[1] >> 8),
            static_cast<unsigned char>(c[2] >> 8), 255};
}

Bytes rgbaRow(std::initializer_list<Color> colors)
{
    Bytes row;
    for (const Color& c : colors) {
        const Bytes p = rgba(c);
        row.insert(row.end(), p.begin(), p.end());
    }
    return row;
}

TEST_F(PictFiles, QuickTestOfTheHeader)
{
    const Bytes good = indexedPicture();
    EXPECT_EQ(decodability(good), 0);

    Bytes exactly1024 = good;
    exactly1024.resize(1024);
    EXPECT_EQ(decodability(exactly1024), 2) << "a file must be longer than 1024 bytes";

    // Bytes at 522: 00 11 02 FF passes, 11 02 00 does not.
    Bytes noPrefix = good;
    // The version field follows 512 leading bytes, the 2-byte size and the 8-byte frame, hence
    // 522. Erasing the 00 moves 11 02 FF to the front of it.
    noPrefix.erase(noPrefix.begin() + 522);  // 11 02 FF then the opcodes at an odd place
    // The zero put in at 525 takes up the gap, so everything from 526 on is back at its former
    // offset and the file keeps its length.
    noPrefix.insert(noPrefix.begin() + 525, 0);
    EXPECT_EQ(decodability(noPrefix), 0);
    Bytes badVersion = good;
    badVersion[522] = 0x11;
    badVersion[523] = 0x02;
    badVersion[524] = 0x00;
    EXPECT_EQ(decodability(badVersion), 2);

    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    };
    // Words are stored high byte first. 0xFF at 512 makes the size at least 65280, more than the
    // file has; 9 at 515 and 517 sets the top past the bottom of 2 and the left past the right of
    // 4.
    for (const Case c : {Case{"size word above the file size", 512, 0xFF}, Case{"top not below bottom", 515, 9},
                         Case{"left not below right", 517, 9}}) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(decodability(bad), 2) << c.what;
    }

    // Version 1: the size word must give the file's size.
    const Bytes op = bitmapOp(kFrame, kFrame, kFrame, 0, {{0, 1, 0, 1}, {1, 0, 1, 0}}, false);
    // The size word may leave out the 512 leading bytes, 1100 - 512 = 588, or count them, 1100. A
    // value that matches neither, such as 1000, is refused.
    EXPECT_EQ(decodability(pictureV1(kFrame, {op}, 1100 - 512)), 0);
    EXPECT_EQ(decodability(pictureV1(kFrame, {op}, 1100)), 0);
    EXPECT_EQ(decodability(pictureV1(kFrame, {op}, 1000)), 2);
    EXPECT_EQ(decodability(Bytes(2000, 0)), 2);
}

TEST_F(PictFiles, OpcodeDataLengths)
{
    // Each opcode with its data, then a bitmap: a wrong length would misread the bitmap.
    struct Case {
        unsigned opcode;
        Bytes data;
    };
    // The filler is not zero on purpose: 0x0000 is an opcode without data, so zeros left over
    // after too short a skip would be walked through unnoticed.
    const auto filled = [](std::size_t n) { return Bytes(n, 0xAA); };
    // Counts come in several forms. The one after 0x0001 or 0x0070 includes its own two bytes, so
    // 10 is followed by 8. The one after 0x00A1 stands behind a 2-byte field and covers only what
    // follows it, and 0x00D0 has a 32-bit count. 0x0028 has a one-byte count after 4 bytes, so 3
    // makes 8 bytes in total.
    const std::vector<Case> cases = {
        {0x0C00, filled(24)},
        {0x0150, filled(2)},
        {0x01D0, filled(2)},
        {0x7F00, filled(254)},
        {0x8000, {}},
        {0x00B5, {}},
        {0x0001, cat({{0, 10}, filled(8)})},
        {0x0001, cat({{0, 14}, filled(12)})},
        {0x0003, filled(2)},
        {0x0007, filled(4)},
        {0x001A, filled(6)},
        {0x001F, filled(6)},
        {0x0030, filled(8)},
        {0x0060, filled(12)},
        {0x0070, cat({{0, 12}, filled(10)})},
        {0x0028, cat({filled(4), {3}, filled(3)})},
        {0x0029, cat({filled(1), {2}, filled(2)})},
        {0x002B, cat({filled(2), {1}, filled(1)})},
        {0x00A0, filled(2)},
        {0x00A1, cat({filled(2), {0, 6}, filled(6)})},
        {0x00A2, cat({{0, 4}, filled(4)})},
        {0x00D0, cat({{0, 0, 0, 6}, filled(6)})},
        {0x8100, cat({{0, 0, 0, 2}, filled(2)})},
        {0x0012, cat({{0, 2}, filled(14)})},
    };
    const Bytes bitmap = bitmapOp(kFrame, kFrame, kFrame, 0, {{1, 0, 0, 1}, {0, 1, 1, 0}});
    for (const Case& c : cases) {
        Bytes op;
        put16(op, c.opcode);
        op.insert(op.end(), c.data.begin(), c.data.end());
        const Bytes file = pictureV2(kFrame, {op, bitmap});
        // Recognition is checked before the rows because a picture that cannot be drawn still
        // opens as a frame, only an empty one.
        ASSERT_EQ(decodability(file), 0) << std::hex << c.opcode;
        EXPECT_EQ(rows(file), (std::vector<Bytes>{{1, 0, 0, 1}, {0, 1, 1, 0}})) << std::hex << c.opcode;
    }
    // Every one-byte opcode and samples of the two-byte ranges, by the data they carry.
    struct Range {
        // Both ends belong to the range, so a single opcode is given as first equal to last.
        unsigned first, last;
        std::function<Bytes()> data;
    };
    // These counts give an odd total, 2 + 3 and 4 + 5 bytes, so the walk has to get both the count
    // and the padding byte after it right. The region's count of 6 includes itself and leaves 4
    // bytes.
    const auto counted16 = [&] { return cat({{0, 3}, filled(3)}); };
    const auto counted32 = [&] { return cat({{0, 0, 0, 5}, filled(5)}); };
    const auto region = [&] { return cat({{0, 6}, filled(4)}); };
    // n is captured by value because the returned function outlives this call; filled lives until
    // the end of the test, so a reference is enough.
    const auto fixed = [&](std::size_t n) { return [&filled, n] { return filled(n); }; };
    // Opcodes with a layout of their own are left out of the table: 0x28 and 0xA1, for instance,
    // stand in the list above, and 0x98 carries the pixel data that other tests cover.
    const std::vector<Range> ranges = {
        {0x00, 0x00, fixed(0)}, {0x01, 0x01, region}, {0x02, 0x02, fixed(8)}, {0x03, 0x03, fixed(2)},
        {0x04, 0x04, fixed(1)}, {0x05, 0x05, fixed(2)}, {0x06, 0x07, fixed(4)}, {0x08, 0x08, fixed(2)},
        {0x09, 0x0A, fixed(8)}, {0x0B, 0x0C, fixed(4)}, {0x0D, 0x0D, fixed(2)}, {0x0E, 0x0F, fixed(4)},
        {0x10, 0x10, fixed(8)}, {0x11, 0x11, fixed(1)}, {0x15, 0x16, fixed(2)}, {0x17, 0x19, fixed(0)},
        {0x1A, 0x1B, fixed(6)}, {0x1C, 0x1C, fixed(0)}, {0x1D, 0x1D, fixed(6)}, {0x1E, 0x1E, fixed(0)},
        {0x1F, 0x1F, fixed(6)}, {0x20, 0x20, fixed(8)}, {0x21, 0x21, fixed(4)}, {0x22, 0x22, fixed(6)},
        {0x23, 0x23, fixed(2)}, {0x24, 0x27, counted16}, {0x2C, 0x2F, counted16}, {0x30, 0x37, fixed(8)},
        {0x38, 0x3F, fixed(0)}, {0x40, 0x47, fixed(8)}, {0x48, 0x4F, fixed(0)}, {0x50, 0x57, fixed(8)},
        {0x58, 0x5F, fixed(0)}, {0x60, 0x67, fixed(12)}, {0x68, 0x6F, fixed(4)}, {0x70, 0x77, region},
        {0x78, 0x7F, fixed(0)}, {0x80, 0x87, region}, {0x88, 0x8F, fixed(0)}, {0x92, 0x97, counted16},
        {0x9B, 0x9F, counted16}, {0xA2, 0xAF, counted16}, {0xB0, 0xCF, fixed(0)}, {0xD0, 0xFE, counted32},
        {0x0100, 0x0100, fixed(2)}, {0x0200, 0x0201, fixed(4)}, {0x7FFF, 0x7FFF, fixed(254)},
        {0x8000, 0x80FF, fixed(0)}, {0x8100, 0x8101, counted32}, {0xFFFF, 0xFFFF, counted32},
    };
    for (const Range& range : ranges) {
        // The counter is wider than 16 bits, so the loop also ends for the range whose last opcode
        // is 0xFFFF.
        for (unsigned opcode = range.first; opcode <= range.last; ++opcode) {
            Bytes op;
            put16(op, opcode);
            const Bytes data = range.data();
            op.insert(op.end(), data.begin(), data.end());
            EXPECT_EQ(rows(pictureV2(kFrame, {op, bitmap})), (std::vector<Bytes>{{1, 0, 0, 1}, {0, 1, 1, 0}}))
                << std::hex << opcode;
        }
    }
    // Version 1 reads one-byte opcodes with no padding.
    const Bytes v1Bitmap = bitmapOp(kFrame, kFrame, kFrame, 0, {{1, 0, 0, 1}, {0, 1, 1, 0}}, false);
    // 0x1A and its data take 7 bytes and the region opcode follows at once. Skipping a padding
    // byte there, as version 2 does, would lose the bitmap.
    EXPECT_EQ(rows(pictureV1(kFrame, {{0x04, 0x55}, {0x1A}, filled(6), {0x01, 0, 10}, filled(8), v1Bitmap}, 1100 - 512)),
              (std::vector<Bytes>{{1, 0, 0, 1}, {0, 1, 1, 0}}));

    // 0x0004 leaves the position odd: the next opcode follows one padding byte.
    Bytes odd;
    put16(odd, 0x0004);
    odd.push_back(0x55);
    EXPECT_EQ(rows(pictureV2(kFrame, {odd, bitmap})), (std::vector<Bytes>{{1, 0, 0, 1}, {0, 1, 1, 0}}));
}

TEST_F(PictFiles, PackBitsRuns)
{
    struct Case {
        Bytes packed;
        int unit;
        Bytes expected;
    };
    // A count byte n up to 0x7F is followed by n + 1 literal units; one from 0x81 up repeats the
    // next unit 257 - n times. So 0xFE gives 3 copies and 0x81 gives 128. With a unit of 2, the
    // count is in pairs of bytes: 0xFE, 7, 8 writes six bytes.
    const std::vector<Case> cases = {
        {{0xFE, 7}, 1, {7, 7, 7}},
        {{0x02, 1, 2, 3}, 1, {1, 2, 3}},
        {{0xFE, 7, 8}, 2, {7, 8, 7, 8, 7, 8}},
        {{0x02, 1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 4, 5, 6}},
        {{0x81, 5}, 1, Bytes(128, 5)},
        {{0x00, 9, 0xFF, 4}, 1, {9, 4, 4}},
    };
    for (const Case& c : cases) {
        Bytes out(200, 0);
        // The return value is the number of bytes written. The buffer of 200 is larger than the
        // longest result, 128, so its size does not limit these cases.
        const std::size_t n = pict::unpackBits(c.packed.data(), c.packed.size(), c.unit, out.data(), out.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(n)), c.expected);
    }
    // Runs past the output or the input are corrupt data.
    const std::vector<Case> bad = {{{0xFE, 7}, 1, {}}, {{0x05, 1, 2}, 1, {}}, {{0xFE}, 1, {}}, {{0xFE, 7}, 2, {}}};
    for (const Case& c : bad) {
        // Two bytes are too few for the first case, a run of three. The others run out of input:
        // six literals with two present, a run with no value, and a 2-byte unit with one byte
        // left.
        unsigned char out[2];
        std::string message;
        EXPECT_EQ(imageExceptionCode([&] { pict::unpackBits(c.packed.data(), c.packed.size(), c.unit, out, 2); },
                                     &message),
                  6);
        EXPECT_EQ(message, "The data is corrupted.");
    }
}

TEST_F(PictFiles, ReadsPastTheEndAndBadRowsAreCorrupt)
{
    const Bytes three = {1, 2, 3};
    // Each read needs more than the three bytes given. The region count is 0x0102, 258 bytes. The
    // largest 64-bit skip must be refused like any other that goes too far, so the check has to
    // hold for counts of that size.
    const std::vector<std::function<void(pict::Cursor&)>> reads = {
        [](pict::Cursor& in) { in.u32(); },
        [](pict::Cursor& in) { in.rect(); },
        [](pict::Cursor& in) { in.skip(4); },
        [](pict::Cursor& in) { in.skip(~0ull); },
        [](pict::Cursor& in) { in.skipRegion(); },
        [](pict::Cursor& in) { in.byte(), in.byte(), in.byte(), in.byte(); },
    };
    for (const auto& read : reads) {
        pict::Cursor in(three.data(), three.size());
        EXPECT_EQ(imageExceptionCode([&] { read(in); }), 6);
    }
    // Rows: a packed length above bytes per line + 100, a row shorter than its pixels.
    const auto decode = [](const Bytes& data, int w, unsigned rowBytes) {
        // Decodes a single row of 8-bit pixels; w is the number of pixels it must yield and
        // rowBytes the line length that limits the packed size.
        pict::Cursor in(data.data(), data.size());
        int stride = 0;
        pict::readPixelData(in, w, 1, rowBytes, 8, 1, stride);
    };
    // The limit is 10 + 100 = 110. All 111 bytes are present, so the input is not simply too
    // short.
    EXPECT_EQ(imageExceptionCode([&] { decode(cat({{111}, Bytes(111, 0)}), 10, 10); }), 6);
    // 0xFE repeats the value three times, and three pixels do not fill a row of ten. 0xF7 below
    // gives 257 - 247 = 10, which fits exactly.
    EXPECT_EQ(imageExceptionCode([&] { decode({2, 0xFE, 1}, 10, 10); }), 6);
    EXPECT_EQ(imageExceptionCode([&] { decode({2, 0xF7, 1}, 10, 10); }), -1) << "ten pixels in one run";
}

TEST_F(PictFiles, OnePaletteOperationGivesAPaletteFrame)
{
    auto f = frame(indexedPicture());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dataModelType(), Imgo::DataModelAttributes::Palette);
    EXPECT_EQ(f->bitsPerPixel(), Imgo::DataModelAttributes::Bits8);
    EXPECT_EQ(f->bitsUsedPerPixel(), 8);
    int height = 0, width = 0;
    f->getDataSize(height, width);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(width, 4);
    // The count is asserted before the palette is read, since the helper sizes its buffer from it.
    ASSERT_EQ(f->numPaletteEntries(), 4);
    EXPECT_EQ(palette(*f), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(rowsOf(*f), (std::vector<Bytes>{{0, 1, 2, 3}, {3, 2, 1, 0}}));
    // A second iterator on the same frame must start again from the first row, so reading may not
    // use up the frame's pixels.
    EXPECT_EQ(rowsOf(*f), (std::vector<Bytes>{{0, 1, 2, 3}, {3, 2, 1, 0}})) << "read a second time";

    // 2- and 4-bit pixel maps, packed rows (16 pixels wide), and the mask-region form.
    const Box wide{0, 0, 2, 16};
    std::vector<Color> sixteen;
    // Red steps by 0x1000 from 0 to 0xF000, so the sixteen entries stay distinct when cut to 8
    // bits.
    for (unsigned i = 0; i < 16; ++i)
        sixteen.push_back({i << 12, 0, 0});
    const std::vector<Bytes> pixels = {{0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3},
                                       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}};
    // Pixel values stay between 0 and 3, so the same rows fit at 2, 4 and 8 bits. Sixteen pixels
    // take 4, 8 or 16 bytes, and the indexes must come back as one byte per pixel in each case.
    for (int bits : {2, 4, 8}) {
        for (unsigned opcode : {0x98u, 0x99u, 0x90u}) {
            const Bytes file = pictureV2(wide, {pixmapOp(opcode, wide, bits, sixteen, wide, wide, 0, pixels)});
            EXPECT_EQ(rows(file), pixels) << bits << " bits, opcode " << std::hex << opcode;
        }
    }
}

TEST_F(PictFiles, ColourTables)
{
    // Entries placed in order (flags' high bit) rather than by their values.
    Bytes ordered = colorTable({kBlue, kGreen}, 0x8000);
    // A table has an 8-byte head and 8-byte entries that begin with a 2-byte value; the added 1
    // picks its low byte. 7 and 9 lie outside a table of two, so they would be refused if they
    // were used for placing.
    ordered[8 + 1] = 7;  // value of entry 0
    ordered[16 + 1] = 9;
    Bytes op;
    put16(op, 0x98);
    // The high bit marks a pixel map rather than a bitmap; the rest is the line length, 4 bytes.
    put16(op, 0x8004);
    PixelMapFields fields;
    op = cat({op, pixelMap(kFrame, fields), ordered});
    putBox(op, kFrame);
    putBox(op, kFrame);
    put16(op, 0);
    // Lines this short are stored as they are, without a count byte or packing: two rows of four
    // indexes.
    op = cat({op, {0, 1, 1, 0, 1, 0, 0, 1}});
    auto f = frame(pictureV2(kFrame, {op}));
    EXPECT_EQ(palette(*f), (Bytes{0, 0, 255, 0, 255, 0}));

    // Placed by value, a value above the table's size makes the picture invalid.
    Bytes byValue = op;
    // Skips the 2-byte opcode, the 2-byte line length, 44 bytes of pixel map and the first 4 bytes
    // of the table. Clearing this byte turns 0x8000 into 0, so entries are now placed by value.
    byValue[2 + 2 + 44 + 4] = 0;  // flags
    byValue[2 + 2 + 44 + 8 + 1] = 0;  // the first entry's value
    // The table has entries 0 and 1, so the value 5 has no place in it. The answer is 1: the
    // header still passes, but the picture cannot be drawn.
    byValue[2 + 2 + 44 + 8 + 8 + 1] = 5;  // the second's
    EXPECT_EQ(decodability(pictureV2(kFrame, {byValue})), 1);

    // A table of more than 256 entries gives a palette of 256.
    std::vector<Color> big(300, kGreen);
    // Index 255 is used because it is the last one that a palette of 256 can hold.
    auto large = frame(indexedPicture({{0, 1, 2, 3}, {255, 2, 1, 0}}, big));
    EXPECT_EQ(large->numPaletteEntries(), 256);
    EXPECT_EQ(rowsOf(*large)[1], (Bytes{255, 2, 1, 0}));

    // An index outside the table: the rows are corrupt data, delivered by none.
    auto outside = frame(indexedPicture({{0, 1, 2, 3}, {3, 2, 1, 4}}));
    std::unique_ptr<Imgo::RowIteratorInterface> it(outside->newRowIterator());
    Imgo::DataBuffer row(it->bytesPerRow());
    it->start();
    std::string message;
    // The bad index 4 is in the second row, yet the first is refused too: the pixels are checked
    // as a whole before a row is handed out. Moving on to the next row does not clear the error.
    EXPECT_EQ(imageExceptionCode([&] { it->getRow(row); }, &message), 6);
    EXPECT_EQ(message, "The data is corrupted.");
    it->nextRow();
    EXPECT_EQ(imageExceptionCode([&] { it->getRow(row); }), 6);
    // The index 9 is outside a table of two, but the answer stays 0, as recognition does not look
    // at pixel values.
    EXPECT_EQ(decodability(pictureV2(kFrame, {pixmapOp(0x98, kFrame, 8, {kRed, kBlue}, kFrame, kFrame, 0,
                                                       {{0, 1, 0, 1}, {1, 0, 9, 0}}),
                                              bitmapOp(kFrame, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}})})),
              0)
        << "found while rendering, after recognition";
}

TEST_F(PictFiles, OneBitmapGivesWhiteAndBlack)
{
    for (unsigned opcode : {0x90u, 0x91u, 0x98u, 0x99u}) {
        // A bitmap has no colour table, so its frame gets a fixed palette in which 0 is white and
        // 1 is black. The bits come back as indexes, one byte per pixel, whichever of the four
        // opcodes carries them.
        auto f = frame(pictureV2(kFrame, {bitmapOp(kFrame, kFrame, kFrame, 0, {{1, 0, 0, 0}, {0, 0, 1, 1}}, true,
                                                   opcode)}));
        ASSERT_EQ(f->numPaletteEntries(), 2);
        EXPECT_EQ(palette(*f), (Bytes{255, 255, 255, 0, 0, 0}));
        EXPECT_EQ(rowsOf(*f), (std::vector<Bytes>{{1, 0, 0, 0}, {0, 0, 1, 1}})) << std::hex << opcode;
    }
    // The same through a version-1 picture.
    const Bytes op = bitmapOp(kFrame, kFrame, kFrame, 0, {{0, 1, 1, 1}, {1, 0, 0, 0}}, false);
    EXPECT_EQ(rows(pictureV1(kFrame, {op}, 1100 - 512)), (std::vector<Bytes>{{0, 1, 1, 1}, {1, 0, 0, 0}}));
}

TEST_F(PictFiles, TwoOperationsGiveRgb)
{
    // The second covers the right half; the first shows through on the left.
    const Box right{0, 2, 2, 4};
    // Index 0 is red in the first table and blue in the second, so the result holds colours rather
    // than indexes. Later operations are drawn over earlier ones.
    const Bytes file = pictureV2(kFrame, {pixmapOp(0x98, kFrame, 8, {kRed, kGreen}, kFrame, kFrame, 0,
                                                   {{0, 0, 0, 0}, {1, 1, 1, 1}}),
                                          pixmapOp(0x98, right, 8, {kBlue, kBlack}, right, right, 0, {{0, 1}, {1, 0}})});
    auto f = frame(file);
    EXPECT_EQ(f->dataModelType(), Imgo::DataModelAttributes::Rgb);
    EXPECT_EQ(f->bitsPerPixel(), Imgo::DataModelAttributes::Bits32);
    // A pixel takes 32 bits, of which 24 carry colour; the fourth byte is the alpha, 255.
    EXPECT_EQ(f->bitsUsedPerPixel(), 24);
    EXPECT_EQ(f->numPaletteEntries(), 0);
    EXPECT_EQ(rowsOf(*f), (std::vector<Bytes>{rgbaRow({kRed, kRed, kBlue, kBlack}),
                                              rgbaRow({kGreen, kGreen, kBlack, kBlue})}));
    // What no operation covers is white.
    const Box wider{0, 0, 2, 6};
    // The frame has six columns and the operations reach only the first four, so the last two keep
    // the white background.
    EXPECT_EQ(rows(pictureV2(wider, {pixmapOp(0x98, kFrame, 8, {kRed}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}),
                                    pixmapOp(0x98, right, 8, {kBlue}, right, right, 0, {{0, 0}, {0, 0}})}))[1],
              rgbaRow({kRed, kRed, kBlue, kBlue, kWhite, kWhite}));
    // A source rect inside larger bounds, placed at the same columns one row lower.
    const Box bounds{0, 0, 2, 4}, source{0, 1, 1, 3}, below{1, 1, 2, 3};
    const Bytes moved = pictureV2(
        kFrame, {pixmapOp(0x98, kFrame, 8, {kWhite}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}),
                 pixmapOp(0x98, bounds, 8, {kRed, kGreen}, source, below, 0, {{0, 1, 0, 0}, {0, 0, 0, 0}})});
    // The source takes columns 1 and 2 of the first row, indexes 1 and 0, and puts green and red
    // at the same columns of the second row.
    EXPECT_EQ(rows(moved), (std::vector<Bytes>{rgbaRow({kWhite, kWhite, kWhite, kWhite}),
                                               rgbaRow({kWhite, kGreen, kRed, kWhite})}));
}

TEST_F(PictFiles, DirectPixelMaps)
{
    // 16 bits: 7C 1F is red 31, green 0, blue 31; 03 E0 is green 31.
    const Bytes sixteen = pictureV2(kFrame, {directOp(kFrame, 16, 3, kFrame, kFrame, 0,
                                                      {{0x7C, 0x1F, 0x03, 0xE0, 0, 0, 0x7F, 0xFF},
                                                       {0x7C, 0x00, 0, 0x1F, 0x7C, 0x1F, 0x7C, 0x1F}})});
    auto f = frame(sixteen);
    EXPECT_EQ(f->dataModelType(), Imgo::DataModelAttributes::Rgb);
    const auto got = rowsOf(*f);
    ASSERT_EQ(got.size(), 2u);
    // Each 5-bit component is shifted left by 3, so the full value 31 becomes 0xF8, not 0xFF.
    EXPECT_EQ(Bytes(got[0].begin(), got[0].begin() + 4), (Bytes{0xF8, 0x00, 0xF8, 255}));
    EXPECT_EQ(got[0], (Bytes{0xF8, 0, 0xF8, 255, 0, 0xF8, 0, 255, 0, 0, 0, 255, 0xF8, 0xF8, 0xF8, 255}));
    EXPECT_EQ(Bytes(got[1].begin(), got[1].begin() + 8), (Bytes{0xF8, 0, 0, 255, 0, 0, 0xF8, 255}));

    // 32 bits as component planes: three (R, G, B) or four (alpha first, skipped).
    const std::vector<Bytes> planes3 = {{10, 20, 30, 40, 1, 2, 3, 4, 90, 91, 92, 93, 0, 0, 0, 0},
                                        {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 0, 0, 0, 0}};
    const std::vector<Bytes> planes4 = {{0, 0, 0, 0, 10, 20, 30, 40, 1, 2, 3, 4, 90, 91, 92, 93},
                                        {9, 9, 9, 9, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7}};
    // Each pixel gathers one byte from each plane: the first takes 10, 1 and 90. The alpha is 255
    // in both forms, even where the stored alpha plane holds 9.
    const std::vector<Bytes> expected = {{10, 1, 90, 255, 20, 2, 91, 255, 30, 3, 92, 255, 40, 4, 93, 255},
                                         {5, 6, 7, 255, 5, 6, 7, 255, 5, 6, 7, 255, 5, 6, 7, 255}};
    std::vector<Bytes> three = planes3;
    for (Bytes& row : three)
        row.resize(12);  // a row of three planes packs 3 x width bytes
    EXPECT_EQ(rows(pictureV2(kFrame, {directOp(kFrame, 32, 3, kFrame, kFrame, 0, three)})), expected);
    EXPECT_EQ(rows(pictureV2(kFrame, {directOp(kFrame, 32, 4, kFrame, kFrame, 0, planes4)})), expected);

    // Wide rows (more than 250 bytes per line) carry word counts.
    const Box wide{0, 0, 1, 70};
    // The line length is 70 x 4 = 280 bytes even with three components; only the first 210, three
    // planes of 70, are packed.
    Bytes row(280, 0);
    for (int x = 0; x < 70; ++x)
        row[std::size_t(x)] = static_cast<unsigned char>(x), row[std::size_t(140 + x)] = 200;
    const auto wideRows = rows(pictureV2(wide, {directOp(wide, 32, 3, wide, wide, 0, {Bytes(row.begin(), row.begin() + 210)})}));
    ASSERT_EQ(wideRows.size(), 1u);
    // Checks the last pixel, so a count read with the wrong width or a shifted plane shows: red is
    // the column 69, green is 0 and blue is 200.
    EXPECT_EQ(Bytes(wideRows[0].begin() + 4 * 69, wideRows[0].end()), (Bytes{69, 0, 200, 255}));
}

TEST_F(PictFiles, TransferModes)
{
    // A blue-and-grey destination, then a source of white, black, red and grey in the mode.
    const Color grey{0x8000, 0x8000, 0x8000};
    const auto picture = [&](std::vector<int> modes) {
        std::vector<Bytes> ops = {
            pixmapOp(0x98, kFrame, 8, {kBlue, grey}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {1, 1, 1, 1}})};
        // The same source is drawn once for each mode in the list, over what the operation before
        // it left.
        for (int mode : modes)
            ops.push_back(pixmapOp(0x98, kFrame, 8, {kWhite, kBlack, kRed, grey}, kFrame, kFrame, mode,
                                   {{0, 1, 2, 3}, {0, 1, 2, 3}}));
        return rows(pictureV2(kFrame, ops));
    };
    const std::vector<Bytes> destination = {rgbaRow({kBlue, kBlue, kBlue, kBlue}), rgbaRow({grey, grey, grey, grey})};
    // White plus grey wraps to 0x7FFF, and comparison keeps only the high byte, so 0x7F00 serves
    // as the expected value.
    const Color dark{0x7F00, 0x7F00, 0x7F00};
    struct Case {
        int mode;
        std::vector<Bytes> expected;
    };
    // In each case the first row was drawn over blue and the second over grey; the columns are the
    // white, black, red and grey source. Grey on grey tells related modes apart: 34 wraps 0x10000
    // to 0, while 33 stops at white. Likewise white taken from grey wraps to 0x8001 in mode 38 and
    // stops at black in mode 35. Mode 32 averages, so white on grey gives 0xBF00.
    const std::vector<Case> cases = {
        {36, {rgbaRow({kBlue, kBlack, kRed, grey}), rgbaRow({grey, kBlack, kRed, grey})}},
        {1, {rgbaRow({kBlue, kBlack, kBlue, kBlue}), rgbaRow({grey, kBlack, grey, grey})}},
        {3, {rgbaRow({kBlue, kWhite, kBlue, kBlue}), rgbaRow({grey, kWhite, grey, grey})}},
        {4, {rgbaRow({kBlack, kWhite, kBlue, kBlue}), rgbaRow({kBlack, kWhite, grey, grey})}},
        {5, {rgbaRow({kBlack, kBlue, kBlue, kBlue}), rgbaRow({kBlack, grey, grey, grey})}},
        {7, {rgbaRow({kWhite, kBlue, kBlue, kBlue}), rgbaRow({kWhite, grey, grey, grey})}},
        {2, {rgbaRow({kBlue, {0xFFFF, 0xFFFF, 0}, {0, 0xFFFF, 0}, {0x7FFF, 0x7FFF, 0x8000}}),
             rgbaRow({grey, dark, {0x8000, 0x7F00, 0x7F00}, kWhite})}},
        {34, {rgbaRow({{0xFFFF, 0xFFFF, 0xFFFF}, kBlue, {0xFFFF, 0, 0xFFFF}, {0x8000, 0x8000, 0x7FFF}}),
              rgbaRow({dark, grey, {0x7F00, 0x8000, 0x8000}, {0, 0, 0}})}},
        {33, {rgbaRow({kWhite, kBlue, {0xFFFF, 0, 0xFFFF}, {0x8000, 0x8000, 0xFFFF}}),
              rgbaRow({kWhite, grey, {0xFFFF, 0x8000, 0x8000}, kWhite})}},
        {37, {rgbaRow({kWhite, kBlue, {0xFFFF, 0, 0xFFFF}, {0x8000, 0x8000, 0xFFFF}}),
              rgbaRow({kWhite, grey, {0xFFFF, 0x8000, 0x8000}, grey})}},
        {39, {rgbaRow({kBlue, kBlack, kBlack, {0, 0, 0x8000}}), rgbaRow({grey, kBlack, {0x8000, 0, 0}, grey})}},
        {38, {rgbaRow({{0x0001, 0x0001, 0}, kBlue, {0x0001, 0, 0xFFFF}, {0x8000, 0x8000, 0x7FFF}}),
              rgbaRow({{0x8001, 0x8001, 0x8001}, grey, {0x8001, 0x8000, 0x8000}, kBlack})}},
        {35, {rgbaRow({kBlack, kBlue, kBlue, {0, 0, 0x7FFF}}), rgbaRow({kBlack, grey, {0, 0x8000, 0x8000}, kBlack})}},
        {32, {rgbaRow({{0x7F00, 0x7F00, 0xFF00}, {0, 0, 0x7F00}, {0x7F00, 0, 0x7F00}, {0x4000, 0x4000, 0xBF00}}),
              rgbaRow({{0xBF00, 0xBF00, 0xBF00}, {0x4000, 0x4000, 0x4000}, {0xBF00, 0x4000, 0x4000}, grey})}},
        {8, {rgbaRow({kWhite, kBlack, kWhite, kWhite}), rgbaRow({kWhite, kBlack, kWhite, kWhite})}},
        {40, {rgbaRow({kWhite, kBlack, kWhite, kWhite}), rgbaRow({kWhite, kBlack, kWhite, kWhite})}},
        {36 | 64, {rgbaRow({kBlue, kBlack, kRed, grey}), rgbaRow({grey, kBlack, kRed, grey})}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture({c.mode}), c.expected) << "mode " << c.mode;
    // Mode 6 (XOR) twice with the same source restores the destination.
    EXPECT_NE(picture({6}), destination);
    // The check before this one matters: a mode that did nothing would also leave the destination
    // as it was after two passes.
    EXPECT_EQ(picture({6, 6}), destination);
}

TEST_F(PictFiles, PicturesThatAreNotRendered)
{
    const Box right{0, 2, 2, 4}, left{0, 0, 2, 2};
    const Bytes bitmap = bitmapOp(kFrame, kFrame, kFrame, 0, {{1, 0, 0, 1}, {0, 1, 1, 0}});
    PixelMapFields direct;
    direct.pixelType = 16;
    struct Case {
        const char* what;
        Bytes file;
    };
    // These pictures keep a valid header, so the answer must be 1 and not 2. Cases that need a
    // changed byte build their operation in a function called on the spot.
    const std::vector<Case> cases = {
        {"a pixel map of pixel type 16",
         pictureV2(kFrame, {pixmapOp(0x98, kFrame, 8, {kRed}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}, direct)})},
        {"a destination beside its source",
         pictureV2(kFrame, {pixmapOp(0x98, left, 8, {kRed}, left, right, 0, {{0, 0}, {0, 0}})})},
        {"no raster operation", pictureV2(kFrame, {})},
        {"a source outside its bounds",
         pictureV2(kFrame, {pixmapOp(0x98, left, 8, {kRed}, Box{3, 0, 5, 2}, left, 0, {{0, 0}, {0, 0}})})},
        {"a pixel size of 3", [&] {
             Bytes op = pixmapOp(0x98, kFrame, 8, {kRed}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}});
             // After the opcode and line length, 2 bytes each, come 8 bytes of bounds and 18 more
             // before the pixel size; the component size is 4 bytes further on. The added 1
             // selects the low byte of the word.
             op[2 + 2 + 8 + 18 + 1] = 3;  // pixel size
             op[2 + 2 + 8 + 22 + 1] = 3;  // component size
             return pictureV2(kFrame, {op});
         }()},
        {"a pixel pattern of type 3", pictureV2(kFrame, {Bytes{0, 0x12, 0, 3}, bitmap})},
        {"a picture cut inside its operation", [&] {
             Bytes file = pictureV2(kFrame, {bitmap}, 0);
             file.resize(file.size() - 6);
             // The file is filled up again after the cut so that it stays longer than 1024 bytes;
             // otherwise the header test would refuse it for its length and the cut would not be
             // reached.
             file.resize(1100, 0xFF);
             return file;
         }()},
        {"a region that does not count its own size", pictureV2(kFrame, {Bytes{0, 0x70, 0, 1}, bitmap})},
        {"a row length past the line", [&] {
             Bytes op = pixmapOp(0x98, Box{0, 0, 1, 8}, 8, {kRed}, Box{0, 0, 1, 8}, Box{0, 0, 1, 8}, 0,
                                 {{0, 0, 0, 0, 0, 0, 0, 0}});
             // Eight equal pixels pack into two bytes, so the count is third from the end. 200 is
             // above the limit of 8 + 100 for this line.
             op[op.size() - 3] = 200;  // the row's count byte
             return pictureV2(Box{0, 0, 1, 8}, {op});
         }()},
        {"a frame far larger than what is drawn",
         pictureV2(Box{0, 0, 1000, 1000}, {pixmapOp(0x98, kFrame, 8, {kRed}, kFrame, kFrame, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}})})},
        {"bounds of no width", pictureV2(kFrame, {pixmapOp(0x98, Box{0, 0, 2, 0}, 8, {kRed}, kFrame, kFrame, 0, {{}, {}})})},
        {"bounds whose bottom is above the top",
         pictureV2(kFrame, {pixmapOp(0x98, Box{2, 0, 0, 4}, 8, {kRed}, kFrame, kFrame, 0, {})})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodability(c.file), 1) << c.what;
        // The frame still opens, with nothing to read.
        auto f = frame(c.file);
        ASSERT_NE(f, nullptr) << c.what;
        // Starting from -1 makes the product 1 if getDataSize leaves both values alone, so the
        // check for 0 cannot pass by accident.
        int height = -1, width = -1;
        f->getDataSize(height, width);
        EXPECT_EQ(height * width, 0) << c.what;
        EXPECT_TRUE(rowsOf(*f).empty()) << c.what;
    }
    // A pixel pattern of type 1 is read and dropped.
    Bytes pattern = {0, 0x12, 0, 1};
    pattern.insert(pattern.end(), 8, 0);
    // The 8 bytes before this belong to the pattern itself. Then come a pixel map of one row, its
    // table and four raw pixels, as in a raster operation but without rectangles or mode.
    put16(pattern, 0x8004);
    pattern = cat({pattern, pixelMap(Box{0, 0, 1, 4}, {}), colorTable({kRed}), {1, 2, 3, 4}});
    // The indexes of the bitmap come back unchanged, so the pattern does not count as a second
    // operation, which would give RGB. Its pixels 1 to 4 are outside its table of one entry and do
    // no harm.
    EXPECT_EQ(rows(pictureV2(kFrame, {pattern, bitmap})), (std::vector<Bytes>{{1, 0, 0, 1}, {0, 1, 1, 0}}));
}

TEST_F(PictFiles, CodecAnswers)
{
    EXPECT_EQ(codec_.codecCapability(), Imgo::ImageFormatCodec::Reads);
    EXPECT_EQ(codec_.writeImage(), nullptr);
    // The dot is optional, but letter case counts.
    EXPECT_TRUE(codec_.isExtensionMatch(".pct"));
    EXPECT_TRUE(codec_.isExtensionMatch("pct"));
    EXPECT_FALSE(codec_.isExtensionMatch("PCT"));
    EXPECT_FALSE(codec_.isExtensionMatch(".pic"));
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Density, nullptr));
    const std::string path = write(indexedPicture());
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
    EXPECT_EQ(read->numFrames(), 1);
    // A picture file has a single frame, so index 1 gives null and not an exception.
    EXPECT_EQ(read->openFrame(1), nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> f(read->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(f->newPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 0);
    // The codec names Correlation as supported, yet this frame has no properties; a caller must
    // expect null even for a supported kind.
    EXPECT_EQ(f->getProperty(Imgo::FormatCodecPropertyInterface::Correlation), nullptr);

    using Library = ImgoFormatCodecLibrary;
    // The library hands back a base pointer that the caller owns; the cast checks that this
    // identifier creates the PICT codec.
    std::unique_ptr<Imgo::ImageFormatCodec> made(Library::createImageFormatCodec(Library::Pict));
    ASSERT_NE(dynamic_cast<PictFormatCodec*>(made.get()), nullptr);
    unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
    made->getLibVersionInfo(major, minor, b1, b2, b3);
    EXPECT_EQ(std::vector<unsigned int>({major, minor, b1, b2, b3}), std::vector<unsigned int>({1, 0, 117, 0, 5}));
}

}  // namespace
