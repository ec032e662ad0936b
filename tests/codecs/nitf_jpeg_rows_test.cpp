// Rows and tiles of JPEG-compressed NITF frames: block rows copied into rows clamped to
// the image's columns, composite colour, rows asked out of order, and masked blocks.
// Streams are made with libjpeg's compressor; the blocks' own decode is the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/row_iterator.h"
#include "codecs/nitf/nitf_jpeg.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "nitf_frame_support.h"
#include "nitf_jpeg_streams.h"

namespace {

using NitfFrames::bigEndian;
using NitfTest::Image;

// Passes no Encoding, so the streams carry all their tables and need no COMRAT defaults. Callers
// give each block its own seed, which makes a block served in place of another show up in the
// comparisons.
std::string encode(int width, int height, int components, int seed)
{
    return NitfJpegStreams::encode(NitfJpegStreams::pattern(width, height, components, seed), width, height,
                                   components);
}

Image jpegImage(int rows, int columns, int h, int v)
{
    Image image;
    image.ic = "C3";
    image.comrat = "00.0";
    image.rows = rows;
    image.columns = columns;
    image.nppbh = h;
    image.nppbv = v;
    // Block counts round up so that a partial last block is counted: 1000 columns in blocks of 256
    // give (1000 + 255) / 256 = 4 blocks, and 24 rows in blocks of 16 give 2.
    image.nbpr = (columns + h - 1) / h;
    image.nbpc = (rows + v - 1) / v;
    return image;
}

class NitfJpegRowsTest : public ::testing::Test {
protected:
    // Every block of the frame as readJPEGBlock decodes it, laid out as the image.
    std::string reference(const NITFReadFile& file, int frame, const Image& image, int bytesPerPixel)
    {
        const int h = int(image.nppbh), v = int(image.nppbv);
        std::string out(std::size_t(image.rows * image.columns * bytesPerPixel), '\0');
        // Holds a whole block, padding included, because readJPEGBlock writes full blocks even
        // where they reach past the image.
        std::vector<unsigned char> block(std::size_t(h * v * bytesPerPixel));
        for (int br = 0; br < image.nbpc; ++br)
            for (int bc = 0; bc < image.nbpr; ++bc) {
                // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros need a function that
                // returns void.
                EXPECT_EQ(readJPEGBlock(*file.dataSet(), frame, bc, br, block.data()), 0) << br << " " << bc;
                // The second bound of each loop drops the padding. With 1000 columns, block 3
                // starts at column 768, so x stops at 232; with 24 rows, block row 1 starts at row
                // 16, so y stops at 8.
                for (int y = 0; y < v && br * v + y < image.rows; ++y)
                    for (int x = 0; x < h && bc * h + x < image.columns; ++x)
                        std::memcpy(&out[std::size_t(((br * v + y) * image.columns + bc * h + x) * bytesPerPixel)],
                                    &block[std::size_t((y * h + x) * bytesPerPixel)], std::size_t(bytesPerPixel));
            }
        return out;
    }

    // Declared before files_, so it is constructed first and destroyed last.
    ImgoTest::ScopedSession session_;
    NitfFrames::Files files_;
};

TEST_F(NitfJpegRowsTest, RowsOfPartialBlocksFillExactlyTheImagesColumns)
{
    // 1000 columns in 256-pixel blocks: the last block gives 232 of its columns.
    Image image = jpegImage(24, 1000, 256, 16);
    // Streams go in block by block along each block row: k = 5 is column 1 of block row 1 in this
    // grid of 4 by 2.
    for (int k = 0; k < 8; ++k)
        image.data += encode(256, 16, 1, k);
    const auto file = files_.open(image);
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(rows.get()), nullptr);
    ASSERT_EQ(rows->bytesPerRow(), 1000);
    const std::string expected = reference(*file, 0, image, 1);
    // A row buffer larger than the row: the bytes past column 1000 stay as they were.
    Imgo::DataBuffer row(1100);
    rows->start();
    for (int r = 0; r < 24; ++r) {
        // Refilled for each row, so that bytes left by the row before cannot pass for this row's
        // pixels or hide a write past column 1000.
        std::memset(row.data(), 0xEE, 1100);
        rows->getRow(row);
        const std::string got(reinterpret_cast<const char*>(row.data()), 1100);
        ASSERT_EQ(got.substr(0, 1000), expected.substr(std::size_t(r) * 1000, 1000)) << r;
        ASSERT_EQ(got.substr(1000), std::string(100, '\xEE')) << r;
        // After row 23 this steps past the last row; the start() below has to bring the iterator
        // back from there.
        rows->nextRow();
    }
    // Out of order: the block row of the asked row is decoded.
    rows->start();
    for (int i = 0; i < 20; ++i)
        rows->nextRow();
    rows->getRow(row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()), 1000), expected.substr(20000, 1000));
    rows->start();
    // Row 1 lies in block row 0, while the last row read came from block row 1, so pixels kept
    // from that read would be wrong here.
    rows->nextRow();
    rows->getRow(row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data()), 1000), expected.substr(1000, 1000));
}

TEST_F(NitfJpegRowsTest, CompositeRowsAndTilesAreRedGreenBlueAndOpaque)
{
    Image image = jpegImage(40, 40, 32, 32);
    image.irep = "RGB";
    image.imode = 'P';
    image.bands.assign(3, NitfTest::Band{});
    for (int k = 0; k < 4; ++k)
        image.data += encode(32, 32, 3, k);
    const auto file = files_.open(image);
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
    // Three 8-bit bands use 24 bits, but a pixel takes four bytes in a row with its alpha: 40 * 4
    // = 160.
    EXPECT_EQ(frame->bitsUsedPerPixel(), 24);
    EXPECT_TRUE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->bytesPerRow(), 160);
    const std::string rgb = reference(*file, 0, image, 3);
    std::string expected;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        expected += rgb.substr(i, 3) + '\xFF';
    EXPECT_EQ(NitfFrames::readRows(*rows), expected);

    // Block (1, 1) has just 8 by 8 pixels inside the image, yet the tile is compared over all 32
    // by 32, so the padding must be delivered too.
    std::vector<unsigned char> block(32 * 32 * 3);
    ASSERT_EQ(readJPEGBlock(*file->dataSet(), 0, 1, 1, block.data()), 0);
    std::string tile(32 * 32 * 4, '\0');
    ASSERT_TRUE(frame->readTile(1, 1, reinterpret_cast<unsigned char*>(tile.data())));
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(tile.substr(std::size_t(4 * i), 4),
                  std::string(reinterpret_cast<const char*>(&block[std::size_t(3 * i)]), 3) + '\xFF')
            << i;
}

TEST_F(NitfJpegRowsTest, BandsOfOneStreamPerBlockAreEachFoundUnderTheFirstBandsOffsets)
{
    // IMODE B with three bands: one three-component stream per block, listed once.
    Image image = jpegImage(40, 40, 32, 32);
    image.irep = "MULTI";
    image.imode = 'B';
    image.bands.assign(3, NitfTest::Band{});
    for (int k = 0; k < 4; ++k)
        image.data += encode(32, 32, 3, k);
    const auto file = files_.open(image);
    ASSERT_EQ(file->numFrames(), 3);
    // Empty at first, so band 0 passes the inequality below; a reader that gave band 0's samples
    // for the next band would fail it.
    std::string previous;
    for (int band = 0; band < 3; ++band) {
        std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, band));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        ASSERT_NE(rows, nullptr) << band;
        const std::string expected = reference(*file, band, image, 1);
        EXPECT_NE(expected, previous) << band;
        EXPECT_EQ(NitfFrames::readRows(*rows), expected) << band;
        std::string tile(32 * 32, '\0');
        // readTile takes the row first and readJPEGBlock the column first, so this is the lower
        // left block, whose top line is image row 32.
        ASSERT_TRUE(frame->readTile(1, 0, reinterpret_cast<unsigned char*>(tile.data()))) << band;
        for (int y = 0; y < 8; ++y)  // the tile's rows inside the image
            ASSERT_EQ(tile.substr(std::size_t(y * 32), 8), expected.substr(std::size_t((32 + y) * 40), 8)) << band;
        previous = expected;
    }
}

TEST_F(NitfJpegRowsTest, MaskedBlocksAndDamagedStreams)
{
    // M3: two blocks, the mask table leaves out the second.
    Image image = jpegImage(16, 32, 16, 16);
    image.ic = "M3";
    const std::string stream = encode(16, 16, 1, 3);
    // The mask table is 4 + 2 + 2 + 2 + 4 + 4 = 18 bytes, the offset of the stream given in its
    // first field. Block offsets are 4 bytes long and there are no pad pixel records or code.
    // Block 0 is at offset 0 after the table; 0xFFFFFFFF marks block 1 as not recorded.
    image.data = bigEndian(18, 4) + bigEndian(4, 2) + bigEndian(0, 2) + bigEndian(0, 2) + bigEndian(0, 4) +
                 bigEndian(0xFFFFFFFFu, 4) + stream;
    const auto file = files_.open(image);
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    ASSERT_NE(rows, nullptr);
    std::vector<unsigned char> block(256);
    ASSERT_EQ(readJPEGBlock(*file->dataSet(), 0, 0, 0, block.data()), 0);
    // Columns 16 to 31 must still hold the 0xEE given here, since the masked block puts no pixels
    // there.
    const std::string got = NitfFrames::readRows(*rows, 0xEE);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(got.substr(std::size_t(r * 32), 16), std::string(reinterpret_cast<const char*>(&block[std::size_t(r * 16)]), 16));
        EXPECT_EQ(got.substr(std::size_t(r * 32 + 16), 16), std::string(16, '\xEE')) << r;
    }
    // A masked tile counts as a success that leaves the buffer alone, unlike the failed read at
    // the end of this test, which zeroes it.
    std::string tile(256, '\x5A');
    EXPECT_TRUE(frame->readTile(0, 1, reinterpret_cast<unsigned char*>(tile.data())));
    EXPECT_EQ(tile, std::string(256, '\x5A'));
    EXPECT_TRUE(frame->readTile(0, 0, reinterpret_cast<unsigned char*>(tile.data())));
    EXPECT_EQ(tile, std::string(reinterpret_cast<const char*>(block.data()), 256));

    // A stream that does not decode: rows report a corrupt file, the tile fails zeroed.
    Image bad = jpegImage(16, 16, 16, 16);
    // Forty bytes end inside the first quantisation table, before any frame header.
    bad.data = stream.substr(0, 40);
    const auto cut = files_.open(bad);
    ASSERT_EQ(cut->numFrames(), 1);
    std::unique_ptr<NITFReadFileFrame> f(NitfFrames::frameOf(*cut, 0));
    std::unique_ptr<Imgo::RowIteratorInterface> r(f->newRowIterator());
    ASSERT_NE(r, nullptr);
    Imgo::DataBuffer row(16);
    r->start();
    // The codec throws a pointer, so the handler reads the type first and then deletes the
    // exception itself.
    bool threw = false;
    try {
        r->getRow(row);
    } catch (Imgo::FormatCodecException* e) {
        threw = e->getExceptionType() == Imgo::FormatCodecException::CorruptFile;
        delete e;
    }
    EXPECT_TRUE(threw);
    // The buffer still holds block 0's pixels from the read above, so the zeros show that the
    // failing read cleared it.
    EXPECT_FALSE(f->readTile(0, 0, reinterpret_cast<unsigned char*>(tile.data())));
    EXPECT_EQ(tile, std::string(256, '\0'));
}

}  // namespace
