// NITF pixels against GDAL: files written by gdal_translate (8- and 16-bit, 32-bit float,
// several bands, blocked, JPEG and JPEG 2000 compressed) and hand-built 1-bit, pixel- and
// band-interleaved files, read row by row and tile by tile, must give exactly what GDAL
// reads from them (its ENVI copy of each file). Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "nitf_test_support.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

using NitfTest::GdalRaster;
using NitfTest::haveGdal;
using NitfTest::runQuietly;

// Binary mode keeps newline bytes in pixel data as they are. The temporary stream closes at the
// end of the statement, so the file is complete before GDAL or the codec opens it.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A frame's rows, one buffer of bytesPerRow each.
struct Rows {
    // Stays 0, with rows empty, when the frame offers no row iterator.
    int bytesPerRow = 0;
    int bits = 0;
    std::vector<Bytes> rows;
};

// Drives the iterator in its call order: start, getRow for row 0, then nextRow before each later
// getRow, and finish at the end.
Rows readRows(Imgo::ReadImageFileFrameInterface& frame)
{
    Rows out;
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
    // The empty result then fails the caller's check of the row count, so a missing iterator does
    // not pass unnoticed.
    if (!iterator)
        return out;
    out.bits = frame.bitsUsedPerPixel();
    out.bytesPerRow = iterator->bytesPerRow();
    Imgo::DataBuffer row(out.bytesPerRow);
    iterator->start();
    for (int y = 0; y < iterator->numRows(); ++y) {
        // After start the iterator already stands on row 0, so a frame of n rows needs n - 1
        // steps.
        if (y > 0)
            iterator->nextRow();
        iterator->getRow(row);
        // Copied out, because the next getRow writes into the same buffer.
        out.rows.emplace_back(row.data(), row.data() + out.bytesPerRow);
    }
    iterator->finish();
    return out;
}

// The first mismatch of a delivered pixel against GDAL's band samples, "" when none. A
// composite frame delivers R, G, B, 255; a 1-bit frame packs its pixels, first one high.
std::string comparePixel(const unsigned char* ours, int bits, int band, const GdalRaster& theirs, int x, int y)
{
    char where[64];
    std::snprintf(where, sizeof where, " at (%d, %d)", x, y);
    // A negative band marks a composite frame. Its pixels are 4 bytes wide: for x = 5 the green
    // sample is byte 21, checked against GDAL's band 1.
    if (band < 0) {
        for (int k = 0; k < 3; ++k)
            if (ours[4 * x + k] != *theirs.sample(k, x, y))
                return "band " + std::to_string(k) + where;
        return ours[4 * x + 3] == 255 ? "" : std::string("alpha") + where;
    }
    if (bits == 1) {
        // For x = 10 this takes byte 1 and shifts it by 7 - 2 = 5, which leaves the third bit from
        // the top.
        const int bit = (ours[x / 8] >> (7 - x % 8)) & 1;
        return bit == *theirs.sample(band, x, y) ? "" : std::string("bit") + where;
    }
    // Samples are compared as raw bytes, so floats must agree bit for bit and 16-bit samples must
    // have the byte order of GDAL's copy. With 2-byte samples, x = 5 is bytes 10 and 11.
    const std::size_t s = std::size_t(theirs.sampleBytes);
    return std::memcmp(ours + s * std::size_t(x), theirs.sample(band, x, y), s) == 0 ? "" : std::string("sample") + where;
}

// Holds the steps both tests share: source makes GDAL's input, expectGdalPixels compares one NITF
// file with GDAL's decoding, and the two counters let a test prove that the comparisons really
// ran.
class NitfPixelsGdalTest : public ::testing::Test {
protected:
    // The reader takes ownership of the data set built here, which is why expectGdalPixels opens
    // another one for its own questions.
    std::unique_ptr<Imgo::ReadImageFileInterface> openOurs(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        auto set = std::make_unique<NITFDataSet>(file);
        return std::make_unique<NITFReadFile>(nullptr, file, nullptr, std::move(set));
    }

    // Every frame's rows, and every tile of the frames that offer tiles, against GDAL.
    void expectGdalPixels(const std::string& path, const std::string& what, int frames)
    {
        // The name serves as trace text and as the scratch path given to gdalDecode, so cases in
        // one test need different names.
        SCOPED_TRACE(what);
        const GdalRaster theirs = NitfTest::gdalDecode(path, scratch_.file(what));
        ASSERT_GT(theirs.width, 0) << "GDAL could not read " << path;
        // Kept beside the reader to tell which GDAL band a frame shows. A failed ASSERT here
        // leaves only this function, and the calling test goes on with its next file.
        NITFDataSet set(ImgoTest::pathSpecifier(path));
        ASSERT_EQ(set.numFrames(), frames);
        std::unique_ptr<Imgo::ReadImageFileInterface> file = openOurs(path);
        ASSERT_EQ(file->numFrames(), frames);
        for (int f = 0; f < frames; ++f) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(f));
            ASSERT_TRUE(frame) << f;
            // Negative for a composite frame, which comparePixel then checks as R, G, B and alpha.
            const int band = set.bandOfFrame(f);
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            ASSERT_EQ(rows, theirs.height);
            ASSERT_EQ(columns, theirs.width);
            const Rows ours = readRows(*frame);
            ++frames_;
            // The loops below index ours.rows by y, so the row count has to match first.
            ASSERT_EQ(int(ours.rows.size()), rows) << f;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x) {
                    const std::string miss = comparePixel(ours.rows[std::size_t(y)].data(), ours.bits, band, theirs, x, y);
                    ASSERT_EQ(miss, "") << "frame " << f << " row";
                }
            // Tiles are optional. A frame without them is finished once its rows agree.
            if (!frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads))
                continue;
            auto* tiles = dynamic_cast<Imgo::DirectTileReadInterface*>(frame.get());
            ASSERT_NE(tiles, nullptr);
            // One number serves for width and height, so tiles are square.
            const int edge = tiles->tileSize();
            ASSERT_GT(edge, 0);
            // A 300-column 16-bit frame has 600 bytes per row, so 2 per pixel, and a 256-pixel
            // tile gets lines of 512 bytes.
            const int tileRowBytes = ours.bytesPerRow / columns * edge;  // whole bytes per pixel
            Bytes tile(std::size_t(tileRowBytes) * edge);
            ++tiled_;
            // Tiles start at multiples of the edge, and the last ones may reach past the image:
            // 600 x 520 pixels with an edge of 256 take 3 x 3 tiles.
            for (int r = 0; r * edge < rows; ++r)
                for (int c = 0; c * edge < columns; ++c) {
                    ASSERT_TRUE(tiles->readTile(r, c, tile.data())) << r << " " << c;
                    // Stops at the image's border as well as the tile's. Of the third tile row in
                    // a 520-row image only rows 512 to 519 are compared, since GDAL has no pixels
                    // for the rest.
                    for (int y = r * edge; y < rows && y < (r + 1) * edge; ++y)
                        for (int x = c * edge; x < columns && x < (c + 1) * edge; ++x) {
                            const unsigned char* line = tile.data() + std::size_t(y - r * edge) * tileRowBytes;
                            // Bytes from one pixel to the next within a tile line, in the same
                            // layout as a row.
                            const int stride = band < 0 ? 4 : theirs.sampleBytes;
                            // The tile's pixel x - c * edge seen as pixel x of a row.
                            const std::string miss =
                                comparePixel(line - std::ptrdiff_t(c) * edge * stride, ours.bits, band, theirs, x, y);
                            ASSERT_EQ(miss, "") << "frame " << f << " tile";
                        }
                }
        }
    }

    // A PGM, PPM or ENVI source of width x height with smooth and noisy parts.
    std::string source(const std::string& name, int width, int height, int bands, const char* type = "Byte")
    {
        // Any type other than Byte and UInt16 is written as 4-byte floats.
        const int bytes = std::string(type) == "Byte" ? 1 : std::string(type) == "UInt16" ? 2 : 4;
        std::string pixels(std::size_t(width) * height * bands * bytes, '\0');
        // A xorshift generator with a fixed seed, so each call gives the same noise. The seed must
        // not be 0, because shifts and xors would keep it there.
        std::uint32_t state = 88172645u;
        for (int b = 0; b < bands; ++b)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    // Bands follow one another whole, as the header's bsq says: in a 600 x 520
                    // source, band 1, y = 2, x = 3 is sample (520 + 2) * 600 + 3 = 313203.
                    const std::size_t i = (std::size_t(b) * height + y) * width + x;
                    // A slope over x, y and band, with noise of 0 to 39 in every other square of a
                    // 16-pixel checkerboard. Pixel (20, 0) of band 1 is 60 + 60 plus noise.
                    const unsigned v = unsigned(x * 3 + y * 2 + b * 60) + ((x / 16 + y / 16) % 2 ? state % 40 : 0);
                    if (bytes == 1) {
                        // Wraps at 256, which adds sharp edges to the slope: x = 100, y = 0 in
                        // band 0 gives 300, stored as 44.
                        pixels[i] = char(v & 0xFF);
                    } else if (bytes == 2) {
                        // Spreads the values over the 16-bit range and wraps too: v = 1415 gives
                        // 137255, which becomes 6183 before the low byte of the noise is added.
                        const std::uint16_t w = std::uint16_t(v * 97 + (state & 0xFF));
                        // Written in the host's byte order, while the header declares byte order
                        // 0, least significant byte first. The two agree on a little-endian host.
                        std::memcpy(&pixels[i * 2], &w, 2);
                    } else {
                        // Gives fractions and, for small v, negative values, which integer samples
                        // would not cover.
                        const float f = float(v) * 0.37f - 100.0f + float(state % 1000) / 1000.0f;
                        std::memcpy(&pixels[i * 4], &f, 4);
                    }
                }
        const std::string path = scratch_.file(name + ".raw");
        writeAll(path, pixels);
        const int enviType = bytes == 1 ? 1 : bytes == 2 ? 12 : 4;
        // The header shares the raw file's base name, which is how GDAL finds it when given only
        // the .raw path.
        writeAll(scratch_.file(name + ".hdr"),
                 "ENVI\nsamples = " + std::to_string(width) + "\nlines = " + std::to_string(height) +
                     "\nbands = " + std::to_string(bands) + "\nheader offset = 0\nfile type = ENVI Standard\n" +
                     "data type = " + std::to_string(enviType) + "\ninterleave = bsq\nbyte order = 0\n");
        return path;
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    int frames_ = 0;  // frames compared row by row
    int tiled_ = 0;   // and tile by tile
};

// Translates four shared sources into NITF with different options and compares each result. The
// last column is the number of frames expected: one for a composite image, one per band otherwise.
TEST_F(NitfPixelsGdalTest, FilesWrittenByGdalDecodeToWhatGdalReads)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    // Neither 600 nor 520 is a multiple of 256 or 512, so the blocked cases have edge blocks that
    // are partly padding.
    const std::string gray = source("gray", 600, 520, 1);
    const std::string colour = source("colour", 600, 520, 3);
    const std::string words = source("words", 300, 260, 1, "UInt16");
    const std::string floats = source("floats", 300, 260, 2, "Float32");
    const struct {
        const char* name;
        std::string source;
        const char* options;
        int frames;
    } kCases[] = {
        {"gray", gray, "", 1},
        {"gray-256", gray, "-co BLOCKSIZE=256", 1},
        {"gray-512", gray, "-co BLOCKSIZE=512", 1},
        {"rgb", colour, "-colorinterp red,green,blue", 1},
        {"rgb-512", colour, "-colorinterp red,green,blue -co BLOCKSIZE=512", 1},
        {"multi", colour, "-b 1 -b 2 -b 3 -b 1 -co IREP=MULTI", 4},
        {"uint16", words, "", 1},
        {"uint16-256", words, "-co BLOCKSIZE=256", 1},
        {"float32", floats, "-co BLOCKSIZE=256", 2},
        {"jpeg-gray", gray, "-co IC=C3", 1},
        {"jpeg-gray-512", gray, "-co IC=C3 -co BLOCKSIZE=512", 1},
        // Composite YCbCr601 blocks, and three bands picked out of each block's pixels.
        {"jpeg-rgb", colour, "-colorinterp red,green,blue -co IC=C3", 1},
        {"jpeg-rgb-512", colour, "-colorinterp red,green,blue -co IC=C3 -co BLOCKSIZE=512", 1},
        {"jpeg-bands", colour, "-co IC=C3 -co BLOCKSIZE=256", 3},
        {"j2k-gray", gray, "-co IC=C8", 1},
        {"j2k-rgb", colour, "-colorinterp red,green,blue -co IC=C8", 1},
        {"j2k-bands", colour, "-co IC=C8", 3},
    };
    for (const auto& k : kCases) {
        const std::string path = scratch_.file(std::string(k.name) + ".ntf");
        // The options stand unquoted so that they split into separate arguments, while the paths
        // are quoted.
        if (!runQuietly("gdal_translate -q -of NITF " + std::string(k.options) + " '" + k.source + "' '" + path + "'")) {
            // A GDAL without the JPEG 2000 writer cannot make these.
            EXPECT_EQ(std::string(k.name).rfind("j2k", 0), 0u) << k.name;
            // Only names starting with j2k may fail to translate. Another name fails the test
            // here, yet the remaining cases still run.
            continue;
        }
        expectGdalPixels(path, k.name, k.frames);
    }
    // The cases other than JPEG 2000 add up to exactly 20 frames, so the bound holds without that
    // writer.
    EXPECT_GE(frames_, 20);
    // The cases with a BLOCKSIZE hold 11 frames. The bound keeps the tile comparison from being
    // skipped unnoticed.
    EXPECT_GE(tiled_, 10);
}

TEST_F(NitfPixelsGdalTest, HandBuiltFilesDecodeToWhatGdalReads)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    using NitfTest::Band;
    using NitfTest::Image;
    // An odd width makes 1-bit rows start inside a byte: row 1 begins at bit 37, the sixth bit of
    // byte 4.
    const int w = 37, h = 21;
    std::uint32_t state = 1;
    // A linear congruential generator with a fixed seed. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return char(state >> 24);
    };
    std::vector<std::pair<std::string, Image>> images;
    {
        // 1 bit per pixel, rows packed with no padding between them.
        Image image;
        image.rows = h;
        image.columns = w;
        image.nppbh = w;
        image.nppbv = h;
        image.nbpp = 1;
        image.abpp = "01";
        // 37 * 21 = 777 bits, rounded up to 98 bytes.
        image.data.resize(std::size_t(w * h + 7) / 8);
        for (char& c : image.data)
            c = next();
        images.emplace_back("one-bit", image);
    }
    for (char imode : {'P', 'S', 'R', 'B'}) {
        // Three bands of 8 bits in 2 x 2 blocks of 20 x 12.
        Image image;
        image.rows = h;
        image.columns = w;
        image.nbpr = 2;
        image.nbpc = 2;
        // Two blocks each way cover 40 x 24 pixels, so 3 columns and 3 rows are padding that must
        // not show up in the frame.
        image.nppbh = 20;
        image.nppbv = 12;
        image.imode = imode;
        image.irep = "RGB";
        image.bands = std::vector<Band>(3);
        image.bands[0].irepBand = "R";
        image.bands[1].irepBand = "G";
        image.bands[2].irepBand = "B";
        // 4 blocks of 240 pixels with 3 samples each make 2880 bytes. The interleaving changes
        // their order but not their number.
        image.data.resize(std::size_t(2 * 2 * 20 * 12 * 3));
        for (char& c : image.data)
            c = next();
        images.emplace_back(std::string("imode-") + imode, image);
    }
    for (const auto& [name, image] : images) {
        NitfTest::File file;
        file.images.push_back(image);
        const std::string path = scratch_.file(name + ".ntf");
        writeAll(path, file.bytes());
        expectGdalPixels(path, name, 1);
    }
    // The 1-bit image and the four interleavings give one frame each.
    EXPECT_EQ(frames_, 5);
    EXPECT_EQ(tiled_, 0);  // 20 x 12 blocks are not square
}

}  // namespace
