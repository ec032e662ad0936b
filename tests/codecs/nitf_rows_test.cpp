// Pixels of NITF frames through the row iterators and tile reads: whole-byte words of
// every IMODE in host order, 12-bit and 1-bit packing, composite colour, masked blocks,
// VQ blocks, JPEG 2000 segments, and damaged files that must fail without overruns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/row_iterator.h"
#include "codecs/nitf/nitf_blocks.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "nitf_frame_support.h"
#include "support/j2k_fixtures.h"

namespace {

using NitfFrames::bigEndian;
using NitfFrames::readRows;
using NitfTest::Image;

using Value = std::function<std::uint64_t(int band, int row, int column)>;

// Written for block pixels that lie past the image and expected back in tile reads, which shows
// that a tile returns the file's pad pixels. Every byte is the same, so the value reads alike in
// either byte order.
constexpr std::uint64_t kPad = 0xA5A5A5A5A5A5A5A5ull;

// Band + 1 fills every byte and the position changes the low ones, so a wrong band, pixel or byte
// order shows up in the result. Band 0, row 1, column 2 gives 0x92 for the position, so the low
// byte is 0x93 and the others stay 0x01.
std::uint64_t wordValue(int band, int row, int column)
{
    return (std::uint64_t(band + 1) * 0x0101010101010101ull) ^ std::uint64_t(row * 131 + column * 7 + 1);
}

std::uint64_t maskBits(std::uint64_t v, int bits)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so full-width words are returned before
    // the mask is built.
    return bits >= 64 ? v : v & ((std::uint64_t(1) << bits) - 1);
}

// Image data of whole-byte words, every block full (pixels past the image are kPad),
// in the order each IMODE lays them out.
std::string layout(const Image& image, const Value& value)
{
    // Here h is the width of a block and v its height, both in pixels. The word size is nbpp / 8,
    // so nbpp must be a multiple of 8; the 12-bit and 1-bit tests pack their blocks with BitWriter
    // instead.
    const int w = image.nbpp / 8, bands = int(image.bands.size());
    const int h = int(image.nppbh), v = int(image.nppbv);
    auto word = [&](int b, int r, int c) {
        // The bounds test comes first, so value is not called for a pixel outside the image. The
        // mask then cuts kPad to the word, which makes an 8-bit pad pixel 0xA5.
        const std::uint64_t x = r < image.rows && c < image.columns ? value(b, r, c) : kPad;
        return bigEndian(maskBits(x, image.nbpp), w);
    };
    std::string out;
    // Hands f the top-left pixel of each block, left to right and then down. With 3 x 3 blocks in
    // a grid 3 wide, the calls run (0, 0), (0, 3), (0, 6), (3, 0) and so on.
    auto eachBlock = [&](const std::function<void(int, int)>& f) {
        for (int br = 0; br < image.nbpc; ++br)
            for (int bc = 0; bc < image.nbpr; ++bc)
                f(br * v, bc * h);
    };
    switch (image.imode) {
    case 'B':
        // Each block holds its bands one after another: with two 8-bit bands and 3 x 3 blocks, 9
        // bytes of band 0 and then 9 of band 1.
        eachBlock([&](int r0, int c0) {
            for (int b = 0; b < bands; ++b)
                for (int y = 0; y < v; ++y)
                    for (int x = 0; x < h; ++x)
                        out += word(b, r0 + y, c0 + x);
        });
        break;
    case 'P':
        // The band loop is innermost, so the words of one pixel lie side by side and one band's
        // neighbouring pixels are bands x w bytes apart.
        eachBlock([&](int r0, int c0) {
            for (int y = 0; y < v; ++y)
                for (int x = 0; x < h; ++x)
                    for (int b = 0; b < bands; ++b)
                        out += word(b, r0 + y, c0 + x);
        });
        break;
    case 'R':
        // The bands alternate by block row: one line of h words for band 0, the same line for band
        // 1, then the next line.
        eachBlock([&](int r0, int c0) {
            for (int y = 0; y < v; ++y)
                for (int b = 0; b < bands; ++b)
                    for (int x = 0; x < h; ++x)
                        out += word(b, r0 + y, c0 + x);
        });
        break;
    default:
        // The band loop stands outside the block loop, so all blocks of band 0 precede the first
        // block of band 1. With a single block this gives the same bytes as 'B'.
        for (int b = 0; b < bands; ++b)
            eachBlock([&](int r0, int c0) {
                for (int y = 0; y < v; ++y)
                    for (int x = 0; x < h; ++x)
                        out += word(b, r0 + y, c0 + x);
            });
        break;
    }
    return out;
}

// Host-order words of the given bytes each.
std::string hostWord(std::uint64_t v, int bytes)
{
    // Starts as zeros and is filled by memcpy from an integer of the exact size, which leaves the
    // bytes in host order. Only sizes 1, 2, 4 and 8 are filled in; another size would come back as
    // zeros.
    std::string out(std::size_t(bytes), '\0');
    if (bytes == 1) out[0] = char(v);
    if (bytes == 2) { const auto x = std::uint16_t(v); std::memcpy(out.data(), &x, 2); }
    if (bytes == 4) { const auto x = std::uint32_t(v); std::memcpy(out.data(), &x, 4); }
    if (bytes == 8) std::memcpy(out.data(), &v, 8);
    return out;
}

// Appends bit fields most significant bit first.
struct BitWriter {
    std::string bytes;
    // Count of bits written so far; its remainder by 8 is the next free position in the last byte,
    // where 0 means that a new byte is due.
    std::int64_t bits = 0;
    void put(std::uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            // A new byte starts as zero, so the line below needs to set only the 1 bits, and the
            // unused end of a last byte stays zero. Putting 0xABC in 12 bits gives the bytes AB
            // C0.
            if (bits % 8 == 0)
                bytes += '\0';
            if ((value >> i) & 1)
                bytes.back() = char(static_cast<unsigned char>(bytes.back()) | (0x80 >> (bits % 8)));
            ++bits;
        }
    }
    void padToByte()
    {
        bits = std::int64_t(bytes.size()) * 8;
    }
};

// The codec exceptions are caught as pointers, so the handler owns the object and has to delete
// it. False means that nothing was thrown or that the type was another one; an exception that is
// not a FormatCodecException pointer passes through to the test.
template <class F>
bool throwsCorrupt(F f)
{
    try {
        f();
    } catch (Imgo::FormatCodecException* e) {
        // The type is read before the delete, since the object is gone afterwards.
        const bool corrupt = e->getExceptionType() == Imgo::FormatCodecException::CorruptFile;
        delete e;
        return corrupt;
    }
    return false;
}

// The buffer is filled beforehand, so bytes that readTile leaves alone can be told from bytes it
// wrote. The caller gives a size that holds the whole decoded tile; ok receives the return value
// of readTile, and the buffer comes back on failure too.
std::string tile(NITFReadFileFrame& frame, int row, int column, std::size_t bytes, bool& ok, unsigned char fill = 0x5A)
{
    std::string out(bytes, char(fill));
    ok = frame.readTile(row, column, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Members are destroyed in reverse order, so files_ goes before session_. Keep session_ declared
// first if the files need the session while they close.
class NitfRowsTest : public ::testing::Test {
protected:
    std::unique_ptr<NITFReadFileFrame> frame(const std::unique_ptr<NITFReadFile>& file, int index = 0)
    {
        // The pointer from frameOf goes straight into a unique_ptr, so the frame is deleted at the
        // end of the caller's scope.
        return std::unique_ptr<NITFReadFileFrame>(NitfFrames::frameOf(*file, index));
    }

    template <class T>
    static std::unique_ptr<T> iterator(NITFReadFileFrame& frame)
    {
        // Null means either that the frame gave no iterator or that the iterator lacks the
        // interface T. Asking for SubRegionRowIteratorInterface is therefore also a check that the
        // frame can read regions.
        return std::unique_ptr<T>(dynamic_cast<T*>(frame.newRowIterator()));
    }

    ImgoTest::ScopedSession session_;
    NitfFrames::Files files_;
};

// Runs sixteen combinations of word size and IMODE through three readings: all rows, a region and
// every tile. layout() writes the words big-endian and the expected strings come from hostWord, so
// each word has to be converted on the way.
TEST_F(NitfRowsTest, WordsOfEveryImodeArriveInHostOrder)
{
    for (int nbpp : {8, 16, 32, 64}) {
        for (char imode : {'B', 'P', 'R', 'S'}) {
            Image image;
            image.irep = "MULTI";
            image.abpp = "00";
            // Two bands under "MULTI" are expected as two frames, one for each band, so the band
            // number serves as the frame index below.
            image.bands.assign(2, NitfTest::Band{});
            image.nbpp = nbpp;
            image.imode = imode;
            image.rows = 5;
            image.columns = 7;
            // The 2 x 3 grid of 3 x 3 blocks covers 6 x 9 pixels, while the image has 5 x 7. The
            // last row and the last two columns of the grid therefore hold kPad.
            image.nppbh = image.nppbv = 3;
            image.nbpr = 3;
            image.nbpc = 2;
            image.data = layout(image, wordValue);
            const auto file = files_.open(image);
            ASSERT_EQ(file->numFrames(), 2) << nbpp << imode;
            const int w = nbpp / 8;
            for (int band = 0; band < 2; ++band) {
                const std::string where = std::to_string(nbpp) + imode + std::to_string(band);
                const auto f = frame(file, band);
                ASSERT_NE(f, nullptr) << where;
                auto rows = iterator<Imgo::SubRegionRowIteratorInterface>(*f);
                ASSERT_NE(rows, nullptr) << where;
                std::string expected;
                for (int r = 0; r < 5; ++r)
                    for (int c = 0; c < 7; ++c)
                        expected += hostWord(maskBits(wordValue(band, r, c), nbpp), w);
                EXPECT_EQ(readRows(*rows), expected) << where;

                // A sub-region across block edges.
                rows->setRegionStart(1, 2);
                // The end is inclusive: rows 1 to 3 are 3 rows and columns 2 to 5 are 4 columns.
                // Both ranges cross the block edge at 3.
                rows->setRegionEnd(3, 5);
                ASSERT_EQ(rows->numRows(), 3);
                ASSERT_EQ(rows->numColumns(), 4);
                ASSERT_EQ(rows->bytesPerRow(), 4 * w);
                expected.clear();
                for (int r = 1; r <= 3; ++r)
                    for (int c = 2; c <= 5; ++c)
                        expected += hostWord(maskBits(wordValue(band, r, c), nbpp), w);
                EXPECT_EQ(readRows(*rows), expected) << where;

                // Tiles are whole blocks, the pad pixels past the image included.
                for (int br = 0; br < 2; ++br) {
                    for (int bc = 0; bc < 3; ++bc) {
                        expected.clear();
                        for (int y = 0; y < 3; ++y)
                            for (int x = 0; x < 3; ++x) {
                                // Turns the place in the block into image coordinates: in block
                                // (1, 2) the pixel y = 2, x = 0 is row 5, column 6, which is past
                                // the last row and so expected as kPad.
                                const int r = br * 3 + y, c = bc * 3 + x;
                                expected += hostWord(maskBits(r < 5 && c < 7 ? wordValue(band, r, c) : kPad, nbpp), w);
                            }
                        bool ok = false;
                        EXPECT_EQ(tile(*f, br, bc, expected.size(), ok), expected) << where << " " << br << bc;
                        EXPECT_TRUE(ok);
                    }
                }
            }
        }
    }
}

// Each 12-bit value comes out as a 16-bit host word. The first case is small enough to read by
// eye; the second adds pad columns, a region that starts inside a byte and a tile.
TEST_F(NitfRowsTest, TwelveBitValuesUnpackFromRowsAndTiles)
{
    // AB CD EF: two values, 0xABC and 0xDEF.
    {
        Image image;
        image.nbpp = 12;
        image.abpp = "12";
        image.rows = 1;
        image.columns = 2;
        image.nppbh = 2;
        image.nppbv = 1;
        image.data = "\xAB\xCD\xEF";
        const auto file = files_.open(image);
        const auto f = frame(file);
        ASSERT_NE(f, nullptr);
        auto rows = iterator<Imgo::RowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(readRows(*rows), hostWord(0xABC, 2) + hostWord(0xDEF, 2));
    }
    // Two 3 x 3 blocks of 108 bits, each rounded up to 14 bytes.
    Image image;
    image.nbpp = 12;
    image.abpp = "12";
    image.rows = 3;
    image.columns = 5;
    image.nppbh = image.nppbv = 3;
    image.nbpr = 2;
    // The mask lets the values wrap within 12 bits, so both halves of the packed bytes vary. Pixel
    // (0, 0) is 0x805 and pixel (0, 1) is 0xAA8.
    auto value = [](int r, int c) { return std::uint64_t((r * 0x151 + c * 0x2A3 + 0x805) & 0xFFF); };
    for (int bc = 0; bc < 2; ++bc) {
        // A fresh writer for each block makes the block start on a byte boundary. Within the block
        // the rows run on without padding, and the last 4 bits of its 14 bytes stay zero.
        BitWriter w;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                w.put(bc * 3 + x < 5 ? value(y, bc * 3 + x) : 0xFFF, 12);
        image.data += w.bytes;
    }
    ASSERT_EQ(image.data.size(), 28u);
    const auto file = files_.open(image);
    const auto f = frame(file);
    ASSERT_NE(f, nullptr);
    auto rows = iterator<Imgo::SubRegionRowIteratorInterface>(*f);
    ASSERT_NE(rows, nullptr);
    std::string expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            expected += hostWord(value(r, c), 2);
    EXPECT_EQ(readRows(*rows), expected);
    // The region's second row begins at value 2 x 3 + 1 = 7 of block 0, which is bit 84, in the
    // middle of byte 10. Its last column, 3, lies in block 1.
    rows->setRegionStart(1, 1);
    rows->setRegionEnd(2, 3);
    expected.clear();
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            expected += hostWord(value(r, c), 2);
    EXPECT_EQ(readRows(*rows), expected);
    expected.clear();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            expected += hostWord(3 + x < 5 ? value(y, 3 + x) : 0xFFF, 2);
    bool ok = false;
    // 18 bytes are nine 16-bit words. Block 1 covers columns 3 to 5, and column 5 is past the
    // image, so its words are the 0xFFF put there by the writer.
    EXPECT_EQ(tile(*f, 0, 1, 18, ok), expected);
    EXPECT_TRUE(ok);
}

// One-bit pixels stay packed in the output, most significant bit first. Rows are rounded up to
// whole bytes, and the bits after the last pixel are expected to keep what the buffer held.
TEST_F(NitfRowsTest, OneBitRowsRegionsAndTiles)
{
    // 7 x 10 pixels in 5 x 5 blocks of 25 bits, each block rounded up to 32 bits.
    auto bit = [](int r, int c) { return (r * 3 + c * 5) % 7 < 3 ? 1 : 0; };
    Image image;
    image.nbpp = 1;
    image.abpp = "01";
    image.pvtype = "B";
    image.rows = 7;
    image.columns = 10;
    image.nppbh = image.nppbv = 5;
    image.nbpr = image.nbpc = 2;
    for (int br = 0; br < 2; ++br)
        for (int bc = 0; bc < 2; ++bc) {
            // A block's rows are packed without a gap: its second row starts at bit 5 of the first
            // byte. The 25 bits end in a fourth byte whose other 7 bits are zero.
            BitWriter w;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    w.put(std::uint64_t(bit(br * 5 + y, bc * 5 + x)), 1);
            image.data += w.bytes;
        }
    ASSERT_EQ(image.data.size(), 16u);
    const auto file = files_.open(image);
    const auto f = frame(file);
    ASSERT_NE(f, nullptr);
    auto rows = iterator<Imgo::SubRegionRowIteratorInterface>(*f);
    ASSERT_NE(rows, nullptr);
    // Reads one region and compares it bit by bit. An ASSERT inside a lambda leaves only the
    // lambda, so a failure in the first call does not stop the second.
    auto check = [&](int firstRow, int firstColumn, int lastRow, int lastColumn) {
        rows->setRegionStart(firstRow, firstColumn);
        rows->setRegionEnd(lastRow, lastColumn);
        const int width = lastColumn - firstColumn + 1;
        ASSERT_EQ(rows->bytesPerRow(), (width + 7) / 8);
        // The fill has to mix ones and zeros, or a reader that clears or sets the spare bits could
        // go unnoticed.
        const std::string got = readRows(*rows, 0xEE);
        for (int r = firstRow; r <= lastRow; ++r) {
            const auto* row = reinterpret_cast<const unsigned char*>(got.data()) + (r - firstRow) * rows->bytesPerRow();
            for (int i = 0; i < 8 * rows->bytesPerRow(); ++i) {
                // Bits past the width are compared with the same bits of 0xEE. At width 10 a row
                // takes 2 bytes, so bits 10 to 15 are fill: bit 10 is 1 and bit 11 is 0.
                const int expected = i < width ? bit(r, firstColumn + i) : (0xEE >> (7 - i % 8)) & 1;
                ASSERT_EQ((row[i / 8] >> (7 - i % 8)) & 1, expected) << r << " " << i;
            }
        }
    };
    check(0, 0, 6, 9);
    check(1, 3, 5, 8);  // starts inside a byte and crosses a block edge
    bool ok = false;
    const std::string t = tile(*f, 1, 1, 4, ok, 0);
    EXPECT_TRUE(ok);
    // The tile has the file's packing, without padding between its rows, so bit 7 is row 5 + 7 / 5
    // = 6, column 5 + 7 % 5 = 7. Rows 7 to 9 are past the image and still hold the bits written
    // for them.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ((static_cast<unsigned char>(t[std::size_t(i / 8)]) >> (7 - i % 8)) & 1, bit(5 + i / 5, 5 + i % 5)) << i;
}

// Three bands under "RGB" become one frame of 4-byte pixels. The samples are gathered from
// separate planes for 'B' and from neighbouring bytes for 'P', and both must give the same output.
TEST_F(NitfRowsTest, CompositeFramesGiveRedGreenBlueAndOpaqueAlpha)
{
    for (char imode : {'B', 'P'}) {
        Image image;
        image.irep = "RGB";
        image.bands.assign(3, NitfTest::Band{});
        image.imode = imode;
        image.rows = 4;
        image.columns = 6;
        image.nppbh = image.nppbv = 3;
        image.nbpr = image.nbpc = 2;
        image.data = layout(image, wordValue);
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1) << imode;
        const auto f = frame(file);
        ASSERT_NE(f, nullptr);
        // Three 8-bit bands count as 24 bits used, while a pixel takes 32 bits because of the
        // alpha byte.
        EXPECT_EQ(f->bitsUsedPerPixel(), 24);
        EXPECT_EQ(f->dataModelType(), Imgo::DataModelAttributes::Rgb);
        EXPECT_EQ(f->bitsPerPixel(), Imgo::DataModelAttributes::Bits32);
        EXPECT_EQ(f->numPaletteEntries(), 0);
        auto rows = iterator<Imgo::SubRegionRowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->bytesPerRow(), 24);
        // The three samples in band order, then 0xFF for alpha. Pixel (0, 0) is 00 03 02 FF.
        auto pixel = [](int r, int c) {
            std::string p;
            for (int b = 0; b < 3; ++b)
                p += char(wordValue(b, r, c) & 0xFF);
            return p + '\xFF';
        };
        std::string expected;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c)
                expected += pixel(r, c);
        EXPECT_EQ(readRows(*rows), expected) << imode;
        rows->setRegionStart(2, 1);
        rows->setRegionEnd(3, 4);
        expected.clear();
        for (int r = 2; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                expected += pixel(r, c);
        EXPECT_EQ(readRows(*rows), expected) << imode;
        expected.clear();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                expected += pixel(y, 3 + x);
        bool ok = false;
        // Nine pixels of 4 bytes make 36. Alpha is part of the tile as well, although the file
        // stores none.
        EXPECT_EQ(tile(*f, 0, 1, 36, ok), expected) << imode;
        EXPECT_TRUE(ok);
    }
}

// A block left out by the mask is not an error: reading it succeeds and writes nothing, so the
// caller's background stays. The 12-bit case puts the same rule to the unpacking of values.
TEST_F(NitfRowsTest, MaskedBlocksLeaveRowsAndTilesUntouched)
{
    // One row of two 3 x 3 blocks; the mask table leaves out block 1.
    for (int nbpp : {8, 12}) {
        Image image;
        image.ic = "NM";
        image.nbpp = nbpp;
        image.abpp = "00";
        image.rows = 3;
        image.columns = 6;
        image.nppbh = image.nppbv = 3;
        image.nbpr = 2;
        std::string block;
        if (nbpp == 8) {
            for (int i = 0; i < 9; ++i)
                block += char(10 + i);
        } else {
            BitWriter w;
            for (int i = 0; i < 9; ++i)
                w.put(std::uint64_t(0x100 + i), 12);
            block = w.bytes;
        }
        // The leading 18 is the length of the table itself, 4 + 2 + 2 + 2 + 4 + 4, after which the
        // block data begins. The 4 is the size of one block entry. Block 0 has offset 0, and
        // 0xFFFFFFFF marks block 1 as absent.
        image.data = bigEndian(18, 4) + bigEndian(4, 2) + bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0, 4) +
                     bigEndian(0xFFFFFFFFu, 4) + block;
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1) << nbpp;
        const auto f = frame(file);
        auto rows = iterator<Imgo::RowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr);
        const int w = nbpp == 8 ? 1 : 2;
        const std::string got = readRows(*rows, 0xEE);
        for (int r = 0; r < 3; ++r) {
            std::string expected;
            for (int c = 0; c < 3; ++c)
                expected += nbpp == 8 ? hostWord(std::uint64_t(10 + r * 3 + c), 1) : hostWord(0x100 + std::uint64_t(r * 3 + c), 2);
            // The right half of each row belongs to the absent block, so it must still hold the
            // 0xEE fill.
            expected += std::string(std::size_t(3 * w), '\xEE');
            EXPECT_EQ(got.substr(std::size_t(r * 6 * w), std::size_t(6 * w)), expected) << nbpp << " row " << r;
        }
        bool ok = false;
        // ok is true with the buffer unchanged, which sets this case apart from a damaged block,
        // whose tile fails and is zeroed.
        EXPECT_EQ(tile(*f, 0, 1, std::size_t(9 * w), ok), std::string(std::size_t(9 * w), '\x5A')) << nbpp;
        EXPECT_TRUE(ok) << nbpp;
        tile(*f, 0, 0, std::size_t(9 * w), ok);
        EXPECT_TRUE(ok) << nbpp;
    }
}

// Each 12-bit code stands for a cell of 4 x 4 pixels, and table t gives row t of the cell. The
// expected image is computed from the codes and tables directly, then compared with rows,
// repositioned rows and a tile.
TEST_F(NitfRowsTest, VqBlocksExpandThroughTheFourTables)
{
    // 512 x 512 in four 256 x 256 blocks; code (i, j) of block k is (k x 1000 + 64 i + j) mod 4096.
    auto code = [](int k, int i, int j) { return (k * 1000 + 64 * i + j) % 4096; };
    // Each table has 4096 entries of 4 bytes, one byte for each pixel across the cell. The t and b
    // terms make the sixteen bytes of a cell differ, so a swapped table or column is seen.
    std::string tables[4];
    for (int t = 0; t < 4; ++t)
        for (int e = 0; e < 4096; ++e)
            for (int b = 0; b < 4; ++b)
                tables[t] += char((e * 5 + t * 61 + b * 17) & 0xFF);
    auto pixel = [&](int y, int x) {
        // Blocks are numbered along the rows of the grid. Pixel y = 257, x = 6 lies in block 2,
        // cell (0, 1), code 2001, so it is byte 4 x 2001 + 2 = 8006 of table 1, which holds 116.
        const int k = (y / 256) * 2 + x / 256;
        const int c = code(k, (y % 256) / 4, (x % 256) / 4);
        return tables[y % 4][std::size_t(4 * c + x % 4)];
    };
    Image image;
    image.ic = "C4";
    image.comrat = "1.0 ";
    image.rows = image.columns = 512;
    image.nppbh = image.nppbv = 256;
    image.nbpr = image.nbpc = 2;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; j += 2) {
                // Two codes share three bytes, which is why j steps by 2. Codes 0x040 and 0x041
                // are stored as 04 00 41. A block has 64 x 64 codes and so takes 6144 bytes.
                const int a = code(k, i, j), b = code(k, i, j + 1);
                image.data += char(a >> 4);
                image.data += char(((a & 0xF) << 4) | (b >> 8));
                image.data += char(b & 0xFF);
            }
    ASSERT_EQ(image.data.size(), 4u * 6144u);
    NitfTest::File vq;
    vq.images.push_back(image);
    NitfFrames::addVQTables(vq, tables, true);
    const auto file = files_.open(vq);
    ASSERT_EQ(file->numFrames(), 1);
    const auto f = frame(file);
    EXPECT_TRUE(f->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads));
    EXPECT_FALSE(f->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows));
    auto rows = iterator<Imgo::RowIteratorInterface>(*f);
    ASSERT_NE(rows, nullptr);
    // The iterator must not offer the region interface either, in agreement with the access mode
    // refused above.
    EXPECT_EQ(dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(rows.get()), nullptr);
    const std::string got = readRows(*rows);
    ASSERT_EQ(got.size(), 512u * 512u);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(got[std::size_t(y * 512 + x)], pixel(y, x)) << y << " " << x;

    // Rows asked out of order decode the block row they need.
    Imgo::DataBuffer row(512);
    // getRow reads the current row and nextRow moves on, so the loop passes 300 rows without
    // reading them. Row 300 lies in the second row of blocks, and the restart then needs the first
    // one again.
    rows->start();
    for (int i = 0; i < 300; ++i)
        rows->nextRow();
    rows->getRow(row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()), 512), got.substr(300 * 512, 512));
    rows->start();
    rows->getRow(row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()), 512), got.substr(0, 512));

    bool ok = false;
    const std::string t = tile(*f, 1, 0, 65536, ok);
    EXPECT_TRUE(ok);
    // Block (1, 0) is the left half of image rows 256 to 511, so each tile row is compared with
    // the first 256 bytes of an image row already checked.
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(t.substr(std::size_t(y * 256), 256), got.substr(std::size_t((256 + y) * 512), 256)) << y;

    // Without the tables, or with other block sizes, VQ blocks cannot be decoded.
    NitfTest::File bare;
    bare.images.push_back(image);
    const auto noTables = files_.open(bare);
    ASSERT_EQ(noTables->numFrames(), 1);
    const auto g = frame(noTables);
    // The file still opens and lists its frame; the missing tables show only when pixels are asked
    // for, as a null iterator and a false tile read.
    EXPECT_EQ(g->newRowIterator(), nullptr);
    EXPECT_FALSE(g->readTile(0, 0, reinterpret_cast<unsigned char*>(std::string(65536, '\0').data())));

    Image small = image;
    // The grid grows to 4 x 4 so that it still covers 512 x 512 pixels. That leaves the block size
    // as the difference from the image that decodes, since the tables are present here.
    small.nppbh = small.nppbv = 128;
    small.nbpr = small.nbpc = 4;
    NitfTest::File other;
    other.images.push_back(small);
    NitfFrames::addVQTables(other, tables, true);
    const auto smallBlocks = files_.open(other);
    ASSERT_EQ(smallBlocks->numFrames(), 1);
    const auto s = frame(smallBlocks);
    EXPECT_EQ(s->newRowIterator(), nullptr);
    std::string smallTile(65536, '\x11');
    EXPECT_FALSE(s->readTile(0, 0, reinterpret_cast<unsigned char*>(smallTile.data())));
}

// One codestream is read first as a composite frame and then as separate bands. The 16 x 16 blocks
// of the subheader form a grid of 48 x 32 over the 40 x 30 image, so the last tiles are only
// partly covered.
TEST_F(NitfRowsTest, Jpeg2000SegmentsThroughTheView)
{
    ImgoTest::J2kFixture j2k;
    j2k.width = 40;
    j2k.height = 30;
    j2k.jp2 = false;
    j2k.components.assign(3, ImgoTest::J2kComponent{});
    j2k.colorSpace = OPJ_CLRSPC_SRGB;
    const std::string codestream = ImgoTest::encodeJ2k(j2k);
    ASSERT_FALSE(codestream.empty());
    for (const char* irep : {"RGB", "MULTI"}) {
        Image image;
        image.ic = "C8";
        image.comrat = "N001";
        image.irep = irep;
        image.bands.assign(3, NitfTest::Band{});
        image.rows = 30;
        image.columns = 40;
        image.nppbh = image.nppbv = 16;
        image.nbpr = 3;
        image.nbpc = 2;
        image.data = codestream;
        const auto file = files_.open(image);
        const bool composite = std::string(irep) == "RGB";
        ASSERT_EQ(file->numFrames(), composite ? 1 : 3) << irep;
        // The composite frame has no single band. The -1 is not used as an index, because pixel
        // reads band only when composite is false.
        const int band = composite ? -1 : 2;
        const auto f = frame(file, composite ? 0 : 2);
        ASSERT_NE(f, nullptr);
        const int bpp = composite ? 4 : 1;
        auto pixel = [&](int y, int x) {
            if (!composite)
                return std::string(1, char(j2k.value(std::uint32_t(band), std::uint32_t(x), std::uint32_t(y))));
            std::string p;
            for (std::uint32_t c = 0; c < 3; ++c)
                p += char(j2k.value(c, std::uint32_t(x), std::uint32_t(y)));
            return p + '\xFF';
        };
        auto rows = iterator<Imgo::SubRegionRowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr) << irep;
        std::string expected;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                expected += pixel(y, x);
        EXPECT_EQ(readRows(*rows), expected) << irep;
        rows->setRegionStart(5, 7);
        rows->setRegionEnd(20, 33);
        ASSERT_EQ(rows->bytesPerRow(), 27 * bpp);
        expected.clear();
        for (int y = 5; y <= 20; ++y)
            for (int x = 7; x <= 33; ++x)
                expected += pixel(y, x);
        EXPECT_EQ(readRows(*rows), expected) << irep;

        // The block at the bottom-right corner is cut to the image.
        bool ok = false;
        // Block (1, 2) starts at row 16, column 32, so 14 rows and 8 columns of it are image. The
        // rest must keep the 0x5A fill, unlike uncompressed blocks, whose stored pad pixels are
        // returned.
        const std::string t = tile(*f, 1, 2, std::size_t(256 * bpp), ok);
        EXPECT_TRUE(ok) << irep;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::string got = t.substr(std::size_t((y * 16 + x) * bpp), std::size_t(bpp));
                const bool inside = 16 + y < 30 && 32 + x < 40;
                ASSERT_EQ(got, inside ? pixel(16 + y, 32 + x) : std::string(std::size_t(bpp), '\x5A'))
                    << irep << " " << y << " " << x;
            }

        // A tile read between rows moves the shared view: the rows after it are still theirs.
        rows->setFullRegion();
        rows->start();
        Imgo::DataBuffer row(std::size_t(40 * bpp));
        for (int y = 0; y < 30; ++y) {
            // The tile asked for lies in the same row of blocks as the row about to be read: block
            // row 0 at y = 3 and block row 1 at y = 17. Its pixels are ignored here; what matters
            // is that getRow afterwards still gives row y.
            if (y == 3 || y == 17)
                tile(*f, y == 3 ? 0 : 1, 1, std::size_t(256 * bpp), ok);
            rows->getRow(row);
            std::string line;
            for (int x = 0; x < 40; ++x)
                line += pixel(y, x);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(row.data()), line.size()), line) << irep << " " << y;
            rows->nextRow();
        }
    }
}

// Rows report damage with a CorruptFile exception and tiles with false and a zeroed buffer. Where
// the layout itself cannot be accepted, there is no frame or no iterator.
TEST_F(NitfRowsTest, DamagedFilesFailWithoutOverruns)
{
    // An 8-bit image with square blocks; the grid is rounded up so that it covers the image. For 6
    // x 3 pixels and edge 3 that is 1 block across and 2 down.
    auto grayImage = [](int rows, int columns, int edge) {
        Image image;
        image.rows = rows;
        image.columns = columns;
        image.nppbh = image.nppbv = edge;
        image.nbpr = (columns + edge - 1) / edge;
        image.nbpc = (rows + edge - 1) / edge;
        return image;
    };
    // A truncated second block: its rows throw, its tile fails zeroed, the first is read.
    {
        Image image = grayImage(6, 3, 3);
        // Block 0 has all of its 9 bytes and block 1 only 2 of them. The byte 0x21 is '!', hence
        // the "!!!" expected for each good row.
        image.data = std::string(9, '\x21') + std::string(2, '\x22');
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1);
        const auto f = frame(file);
        auto rows = iterator<Imgo::RowIteratorInterface>(*f);
        Imgo::DataBuffer row(3);
        rows->start();
        for (int r = 0; r < 3; ++r, rows->nextRow()) {
            rows->getRow(row);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()), 3), "!!!");
        }
        // The loop has left the iterator at row 3, the first row of the cut block. Even that row
        // is refused, as 2 of its 3 bytes are not enough.
        EXPECT_TRUE(throwsCorrupt([&] { rows->getRow(row); }));
        bool ok = true;
        // The buffer starts as 0x5A, so the zeros were written by the failing read, and the two
        // 0x22 bytes that do exist are not passed on.
        EXPECT_EQ(tile(*f, 1, 0, 9, ok), std::string(9, '\0'));
        EXPECT_FALSE(ok);
        EXPECT_EQ(tile(*f, 0, 0, 9, ok), std::string(9, '\x21'));
        EXPECT_TRUE(ok);
        // Block row 2 is outside the grid of two, so the read must return false.
        EXPECT_FALSE(f->readTile(2, 0, reinterpret_cast<unsigned char*>(std::string(9, '\0').data())));
    }
    // A mask table whose block lies far past the end of the file.
    for (int nbpp : {1, 8, 16}) {
        Image image = grayImage(8, 8, 8);
        image.ic = "NM";
        image.nbpp = nbpp;
        image.abpp = "00";
        // The table is 4 + 2 + 4 + 4 = 14 bytes long, the middle 4 being two zero 2-byte fields.
        // The offset 0x7FFFFFF0 plus 14 still fits a signed 32-bit integer, but adding even the 8
        // bytes of the 1-bit block would overflow it.
        image.data = bigEndian(14, 4) + bigEndian(4, 2) + bigEndian(0, 4) + bigEndian(0x7FFFFFF0u, 4) +
                     std::string(16, '\0');
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1) << nbpp;
        const auto f = frame(file);
        auto rows = iterator<Imgo::RowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr);
        Imgo::DataBuffer row(rows->bytesPerRow());
        rows->start();
        EXPECT_TRUE(throwsCorrupt([&] { rows->getRow(row); })) << nbpp;
        bool ok = true;
        const std::size_t bytes = std::size_t(64 * nbpp / 8);
        EXPECT_EQ(tile(*f, 0, 0, bytes, ok), std::string(bytes, '\0')) << nbpp;
        EXPECT_FALSE(ok);
    }
    // Wide blocks of many interleaved bands over a few bytes of data.
    {
        // A block claims 9000 x 9000 pixels of 40 two-byte samples, 6,480,000,000 bytes, which
        // does not fit in 32 bits. The first sample of band 39 already lies at byte 78, past the
        // 64 bytes of data.
        Image image = grayImage(2, 9000, 9000);
        image.irep = "MULTI";
        image.imode = 'P';
        image.nbpp = 16;
        image.abpp = "16";
        image.bands.assign(40, NitfTest::Band{});
        image.data = std::string(64, '\x01');
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 40);
        const auto f = frame(file, 39);
        auto rows = iterator<Imgo::RowIteratorInterface>(*f);
        ASSERT_NE(rows, nullptr);
        Imgo::DataBuffer row(rows->bytesPerRow());
        rows->start();
        EXPECT_TRUE(throwsCorrupt([&] { rows->getRow(row); }));
    }
    // Blocks that reach past the image's columns are refused with the subheader.
    {
        // Fifty blocks of 6 columns claim 300 columns for an image of 6. The data is complete for
        // that grid, so the missing frame comes from the grid and not from short data.
        Image image = grayImage(4, 6, 6);
        image.nbpr = 50;
        image.data = std::string(50 * 36, '\0');
        EXPECT_EQ(files_.open(image)->numFrames(), 0);
    }
    // A JPEG block far larger than its data could decode to gives no rows.
    {
        Image image = grayImage(9000, 9000, 9000);
        image.ic = "C3";
        image.comrat = "00.2";
        // Only the JPEG start and end markers, 4 bytes, for 81,000,000 claimed pixels. The frame
        // is listed, but asking for an iterator gives null.
        image.data = "\xFF\xD8\xFF\xD9";
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1);
        EXPECT_EQ(frame(file)->newRowIterator(), nullptr);
    }
}

}  // namespace
