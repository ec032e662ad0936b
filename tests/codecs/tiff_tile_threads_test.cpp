// Stored tiles of one TIFF frame read from several threads at once: every thread gets
// the bytes a lone reader gets, for each compression and layout the tile reader takes,
// and a damaged tile fails on every thread while its neighbours still decode.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;

namespace {

constexpr int kThreads = 8;

class TiffTileThreadsTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};

    // Null stands for a file the codec refuses, one without frames or a frame that does not open;
    // the callers' dynamic_cast passes it on as a null they assert on. The file object stays in
    // read_ until the next call replaces it.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> openFrame(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        read_.reset(codec.openImage(&file));
        if (!read_ || read_->numFrames() < 1)
            return nullptr;
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }

private:
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;
};

// Both vectors run row by row: the tile at row r, column c sits at r * tilesAcross + c, the
// numbering the threads use too.
struct Tiles {
    std::vector<Bytes> bytes;
    std::vector<char> ok;
};

// Edge tiles count at full size: in a 100-pixel row of 16-pixel tiles the seventh covers 4 pixels
// but still needs a whole tile's buffer.
std::size_t tileBytes(TiffReadFileFrame& frame)
{
    return tiffDeliveredRowBytes(frame.info(), frame.info().tileWidth) * frame.info().tileLength;
}

Tiles readAlone(TiffReadFileFrame& frame)
{
    const TiffFrameInfo& f = frame.info();
    Tiles tiles;
    for (std::uint32_t r = 0; r < f.tilesDown; ++r)
        for (std::uint32_t c = 0; c < f.tilesAcross; ++c) {
            // The filler exposes bytes readTile leaves unwritten, since the threads' reused
            // buffers would hold something else there.
            Bytes tile(tileBytes(frame), 0xEE);
            tiles.ok.push_back(frame.readTile(int(r), int(c), tile.data()) ? 1 : 0);
            tiles.bytes.push_back(std::move(tile));
        }
    return tiles;
}

// Each thread reads every tile three times, starting at its own tile, and counts the
// tiles whose answer or bytes differ from the lone reader's.
int mismatchesOnThreads(TiffReadFileFrame& frame, const Tiles& alone)
{
    const TiffFrameInfo& f = frame.info();
    const int count = int(f.tilesDown * f.tilesAcross);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // t is copied because the loop goes on changing it; the captured references stay valid because
    // the threads are joined before the return.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Bytes tile(tileBytes(frame));
            for (int k = 0; k < 3 * count; ++k) {
                // With 35 tiles, seven to a row, thread 2 starts at tile 14, which is row 2,
                // column 0. Threads 0 and 5 both start at tile 0 and so ask for the same tiles in
                // the same order.
                const int i = (t * 7 + k) % count;
                const bool ok = frame.readTile(i / int(f.tilesAcross), i % int(f.tilesAcross), tile.data());
                if (ok != (alone.ok[std::size_t(i)] != 0) || tile != alone.bytes[std::size_t(i)])
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return mismatches.load();
}

// Each image is 7 tiles across and 5 down, the last column covering 4 pixels and the last row 8
// lines, so partly filled tiles are read as well. Eight threads and three rounds make 840 reads
// per layout.
TEST_F(TiffTileThreadsTest, EveryThreadReadsTheTilesALoneReaderReads)
{
    Layout rgb;
    rgb.width = 100;
    rgb.height = 72;
    rgb.spp = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.tileWidth = 16;
    rgb.tileLength = 16;
    Layout jpeg = rgb;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    jpeg.compression = COMPRESSION_JPEG;
    Layout deflate = rgb;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    Layout palette = rgb;
    palette.spp = 1;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.palette = true;
    palette.compression = COMPRESSION_LZW;
    Layout planar = rgb;
    planar.planar = PLANARCONFIG_SEPARATE;
    Layout gray = rgb;
    gray.spp = 1;
    gray.photometric = PHOTOMETRIC_MINISBLACK;
    gray.compression = COMPRESSION_JPEG;
    const std::pair<const char*, Layout> cases[] = {{"rgb", rgb},         {"jpeg-ycbcr", jpeg},
                                                    {"deflate", deflate}, {"palette-lzw", palette},
                                                    {"rgb-planar", planar}, {"jpeg-gray", gray}};
    for (const auto& [name, layout] : cases) {
        const std::string path = session.directory().file(std::string(name) + ".tif");
        ASSERT_TRUE(writeTiff(path, layout, samples(layout))) << name;
        auto frame = openFrame(path);
        auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
        ASSERT_NE(tiles, nullptr) << name;
        ASSERT_EQ(tiles->tileSize(), 16) << name;
        const Tiles alone = readAlone(*tiles);
        // Without this check, reads that fail alike for the lone reader and the threads would
        // count as agreement.
        for (char ok : alone.ok)
            ASSERT_TRUE(ok) << name;
        // A second frame, whose first reads all meet while its handles are opened.
        auto fresh = openFrame(path);
        auto* freshTiles = dynamic_cast<TiffReadFileFrame*>(fresh.get());
        ASSERT_NE(freshTiles, nullptr) << name;
        EXPECT_EQ(mismatchesOnThreads(*freshTiles, alone), 0) << name;
    }
}

TEST_F(TiffTileThreadsTest, ADamagedTileFailsOnEveryThreadAndItsNeighboursStillDecode)
{
    Layout l;
    l.width = 64;
    l.height = 48;
    l.spp = 3;
    l.photometric = PHOTOMETRIC_RGB;
    l.compression = COMPRESSION_ADOBE_DEFLATE;
    l.tileWidth = 16;
    l.tileLength = 16;
    const std::string path = session.directory().file("damaged.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    // Tile 5 (row 1, column 1) gets its deflate stream garbled.
    std::uint64_t offset = 0, length = 0;
    {
        TiffHandle tif(TIFFOpen(path.c_str(), "r"));
        ASSERT_TRUE(tif);
        std::uint64_t* offsets = nullptr;
        std::uint64_t* counts = nullptr;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_TILEOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_TILEBYTECOUNTS, &counts));
        // The arrays belong to libtiff and go with the handle, so both numbers are copied out
        // before the block closes the file.
        offset = offsets[5];
        length = counts[5];
    }
    Bytes bytes = readFile(path);
    ASSERT_LE(offset + length, bytes.size());
    // A nonzero mask changes each byte of the stream but not its length, so the recorded offsets
    // of the other tiles still hold.
    for (std::uint64_t i = 0; i < length; ++i)
        bytes[offset + i] ^= 0x5A;
    writeFile(path, bytes);

    auto frame = openFrame(path);
    auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
    ASSERT_NE(tiles, nullptr);
    const Tiles alone = readAlone(*tiles);
    ASSERT_EQ(alone.ok.size(), 12u);
    for (std::size_t i = 0; i < alone.ok.size(); ++i)
        EXPECT_EQ(alone.ok[i] != 0, i != 5) << "tile " << i;
    // readAlone filled the buffer with 0xEE, so zeros here mean the failing read cleared the whole
    // tile.
    EXPECT_EQ(alone.bytes[5], Bytes(alone.bytes[5].size(), 0));
    // Tile 5 is read 24 times here and must fail with the same zeroed bytes each time.
    EXPECT_EQ(mismatchesOnThreads(*tiles, alone), 0);
}

}  // namespace
