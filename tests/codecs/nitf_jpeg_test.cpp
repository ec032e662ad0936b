// JPEG blocks of NITF image segments: streams made with libjpeg's compressor here, with
// and without their tables, placed as the blocks of hand-built files, and decoded against
// libjpeg's own decode of the same pixels. Also the defaults COMRAT selects, the block
// layouts of each IMODE, and damaged or hostile streams.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_jpeg.h"
#include "nitf_jpeg_streams.h"
#include "nitf_test_support.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::Band;
using NitfTest::File;
using NitfTest::Image;
using NitfJpegStreams::Bytes;

// The tables COMRAT 1 to 5 stand for, as NITF gives them: the encoder quantises blocks with them.
constexpr unsigned int kComratTables[5][64] = {
    {8,   72,  72,  72,  78,  89,  106, 129, 72,  72,  72,  74,  81,  93,  111, 135,
     72,  72,  76,  84,  94,  108, 128, 155, 72,  74,  84,  99,  116, 136, 160, 193,
     78,  81,  94,  116, 145, 177, 213, 255, 89,  93,  108, 136, 177, 228, 255, 255,
     106, 111, 128, 160, 213, 255, 255, 255, 129, 135, 155, 193, 255, 255, 255, 255},
    {8,  36, 36, 36, 39, 45,  53,  65,  36, 36, 36, 37,  41,  47,  56,  68,
     36, 36, 38, 42, 47, 54,  64,  78,  36, 37, 42, 50,  59,  69,  81,  98,
     39, 41, 47, 59, 63, 89,  108, 130, 45, 47, 54, 69,  89,  115, 144, 178,
     53, 56, 64, 81, 108, 144, 190, 243, 65, 68, 78, 98, 130, 178, 243, 255},
    {8,  10, 10, 10, 11, 13, 15, 18, 10, 10, 10, 10, 11, 13, 16, 19,
     10, 10, 11, 12, 13, 15, 18, 22, 10, 10, 12, 14, 16, 19, 23, 27,
     11, 11, 13, 16, 21, 25, 30, 36, 13, 13, 15, 19, 25, 32, 40, 50,
     15, 16, 18, 23, 30, 40, 53, 68, 18, 19, 22, 27, 36, 50, 68, 91},
    {8,  7,  7,  7,  8,  9,  11, 13, 7,  7,  7,  7,  8,  9,  11, 14,
     7,  7,  8,  8,  9,  11, 13, 16, 7,  7,  8,  10, 12, 14, 16, 20,
     8,  8,  9,  12, 15, 18, 22, 26, 9,  9,  11, 14, 18, 23, 29, 36,
     11, 11, 13, 16, 22, 29, 38, 49, 13, 14, 16, 20, 26, 36, 49, 65},
    {4, 4, 4, 4, 4,  5,  6,  7,  4, 4, 4, 4, 5,  5,  6,  8,
     4, 4, 4, 5, 5,  6,  7,  9,  4, 4, 5, 6, 6,  8,  9,  11,
     4, 5, 5, 6, 8,  10, 12, 14, 5, 5, 6, 8, 10, 13, 16, 20,
     6, 6, 7, 9, 12, 16, 21, 27, 7, 8, 9, 11, 14, 20, 27, 36},
};

using NitfJpegStreams::encode;
using NitfJpegStreams::Encoding;
using NitfJpegStreams::pattern;
using NitfJpegStreams::Tables;

// libjpeg's own decode of a complete stream.
Bytes decodeReference(const std::string& stream)
{
    // jpeg_std_error's default handler ends the process on a fatal error, so pass just streams
    // that libjpeg can decode whole.
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output size is settled by jpeg_start_decompress, so the buffer can't be sized before it.
    // Three-component streams come out as RGB, three bytes a pixel.
    const std::size_t stride = std::size_t(d.output_width) * d.output_components;
    Bytes out(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        // output_scanline is the next line to be written; jpeg_read_scanlines advances it, which
        // also ends the loop.
        JSAMPROW row = out.data() + std::size_t(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    // libjpeg treats finishing before all lines are read as an error, so this has to follow the
    // loop.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// A C3 segment of one band (or of the bands given) whose data is the streams, in order.
Image jpegImage(int width, int height, int blocksPerRow, int blocksPerColumn, const std::string& data,
                const std::string& comrat = "00.0")
{
    Image image;
    image.ic = "C3";
    image.comrat = comrat;
    image.nppbh = width;
    image.nppbv = height;
    image.nbpr = blocksPerRow;
    image.nbpc = blocksPerColumn;
    // Width and height are those of one block, and the image is an exact multiple of them, so no
    // block here is partial: 16 wide and 3 per row makes 48 columns.
    image.columns = width * blocksPerRow;
    image.rows = height * blocksPerColumn;
    image.data = data;
    return image;
}

// Gives one Band per name, in order, with the other fields at their defaults. The number of names
// is therefore the number of bands in the segment.
std::vector<Band> bands(const std::vector<std::string>& names)
{
    std::vector<Band> out;
    for (const std::string& name : names) {
        Band b;
        b.irepBand = name;
        out.push_back(b);
    }
    return out;
}

// Output of a block read with guard bytes after it: a read that writes past the block fails.
struct Output {
    // The size in bytes(size + kGuard, 0xA5) is the parameter, not the member, which is declared
    // later and not yet set at that point.
    explicit Output(std::size_t size) : bytes(size + kGuard, 0xA5), size(size) {}
    static constexpr std::size_t kGuard = 4096;
    Bytes bytes;
    std::size_t size;
    unsigned char* data() { return bytes.data(); }
    Bytes block() const { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)); }
    bool guardIntact() const
    {
        // Starts at the first byte after the block. Tests call this after failed reads too,
        // because a stream that is refused must not have written past the block either.
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != 0xA5)
                return false;
        return true;
    }
};

class NitfJpegTest : public ::testing::Test {
protected:
    // Writes a file with this one image segment and opens it. The counter gives each file a new
    // name, so a test can open several sets without overwriting a file that an earlier set was
    // opened from.
    std::unique_ptr<NITFDataSet> open(const Image& image)
    {
        File f;
        f.images.push_back(image);
        const std::string bytes = f.bytes();
        const std::string path = scratch_.file("j" + std::to_string(count_++) + ".ntf");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before NITFDataSet opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        auto set = std::make_unique<NITFDataSet>(ImgoTest::pathSpecifier(path));
        EXPECT_GE(set->numFrames(), 1);
        return set;
    }

    // With one segment per file, the header of frame 0 also serves calls for the other bands. The
    // set must have at least one frame, as the pointer is dereferenced directly.
    static const NITFImageHeader& header(const NITFDataSet& set) { return *set.imageHeaderOfFrame(0); }

    ImgoTest::ScratchDirectory scratch_;
    int count_ = 0;
};

TEST_F(NitfJpegTest, ComratSelectsTheDefaultTablesOfStreamsWithoutTheirOwn)
{
    const int w = 32, h = 24;
    const Bytes pixels = pattern(w, h, 1, 1);
    // Answer 0 with matches false is a stream that decodes, but with another table than it was
    // quantised with: "00.3" selects the third table for a stream made with the second. Answer 2
    // is expected where the COMRAT selects no default, so the stream stays without tables.
    const struct {
        const char* comrat;
        const unsigned int* encodedWith;
        int answer;
        bool matches;  // the decode equals libjpeg's decode of the stream with its tables
    } kCases[] = {
        {"00.1", kComratTables[0], 0, true},  {"00.2", kComratTables[1], 0, true},
        {"00.3", kComratTables[2], 0, true},  {"00.4", kComratTables[3], 0, true},
        {"00.5", kComratTables[4], 0, true},  {"0002", kComratTables[1], 0, true},
        {"00.3", kComratTables[1], 0, false}, {"2.00", kComratTables[1], 2, false},
        {"0.10", kComratTables[1], 2, false}, {"    ", kComratTables[1], 2, false},
        {"00.6", kComratTables[1], 2, false}, {"0.2a", kComratTables[1], 2, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.comrat);
        // Both streams quantise the same pixels with the same table and differ in whether they
        // carry it. The two decodes are therefore equal byte for byte exactly when COMRAT brings
        // in the right table.
        const std::string bare = encode(pixels, w, h, 1, {k.encodedWith, Tables::None});
        const Bytes expected = decodeReference(encode(pixels, w, h, 1, {k.encodedWith, Tables::All}));
        auto set = open(jpegImage(w, h, 1, 1, bare, k.comrat));
        Output out(std::size_t(w) * h);
        // The arguments after the header are block column, block row, band, buffer and the samples
        // wanted per pixel.
        EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 0, 0, out.data(), 1), k.answer);
        if (k.answer == 0) {
            // Compares two booleans, so a case with matches false fails if the pixels do come out
            // equal.
            EXPECT_EQ(out.block() == expected, k.matches);
        }
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(NitfJpegTest, TablesInTheStreamWinOverTheDefaults)
{
    const int w = 48, h = 16;
    const Bytes gray = pattern(w, h, 1, 2);
    const Bytes rgb = pattern(w, h, 3, 3);
    const struct {
        const char* name;
        int components;
        Encoding how;
    } kCases[] = {
        {"all tables, gray", 1, {nullptr, Tables::All}},
        {"all tables, colour", 3, {nullptr, Tables::All}},
        {"progressive", 3, {nullptr, Tables::All, true}},
        // Its own quantisation table, the Huffman tables from the defaults.
        {"quantisation only", 1, {kComratTables[4], Tables::QuantisationOnly}},
        {"no tables, colour", 3, {kComratTables[1], Tables::None}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const Bytes& pixels = k.components == 3 ? rgb : gray;
        // The reference stream has to be complete for libjpeg to decode it alone, so it is encoded
        // like the tested one but with all its tables kept.
        Encoding full = k.how;
        full.tables = Tables::All;
        const Bytes expected = decodeReference(encode(pixels, w, h, k.components, full));
        // COMRAT 00.1 selects the coarsest table of the five, and no case encodes with it. If a
        // default replaced a table from the stream, the pixels would differ from the reference.
        Image image = jpegImage(w, h, 1, 1, encode(pixels, w, h, k.components, k.how), "00.1");
        if (k.components == 3) {
            // Three bands with IREP RGB and IMODE P make one composite frame, read as three bytes
            // a pixel: 48 * 16 * 3 = 2304.
            image.bands = bands({"R", "G", "B"});
            image.irep = "RGB";
            image.imode = 'P';
            // No table is taken from COMRAT 00.1 where the stream has one.
            if (k.how.tables == Tables::None)
                image.comrat = "00.2";
        }
        auto set = open(image);
        Output out(std::size_t(w) * h * k.components);
        EXPECT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), 0);
        EXPECT_EQ(out.block(), expected);
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(NitfJpegTest, EachBlockOfTheGridDecodesItsOwnStream)
{
    const int w = 16, h = 16;
    std::string data;
    std::vector<Bytes> expected;
    // The streams stand end to end with nothing that lists their offsets, so the reader has to
    // find where each begins. Seeds 10 to 15 make the six blocks differ.
    for (int k = 0; k < 6; ++k) {
        const std::string stream = encode(pattern(w, h, 1, 10 + k), w, h, 1);
        expected.push_back(decodeReference(stream));
        data += stream;
    }
    auto set = open(jpegImage(w, h, 3, 2, data));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // A new buffer for each block, so that pixels of the block before can't be mistaken
            // for this one's.
            Output out(std::size_t(w) * h);
            ASSERT_EQ(readJPEGBlock(*set, 0, c, r, out.data()), 0) << r << c;
            EXPECT_EQ(out.block(), expected[std::size_t(r * 3 + c)]) << r << c;
        }
    // Outside the grid there is no offset.
    Output out(std::size_t(w) * h);
    // Columns run from 0 to 2 and rows from 0 to 1, so these are the first positions past each
    // edge. The answer is 1, for a block without an offset, not the 2 given for a stream that
    // can't be used.
    EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 3, 0, 0, out.data(), 1), 1);
    EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 2, 0, out.data(), 1), 1);
}

TEST_F(NitfJpegTest, BlocksWithoutAStreamHaveNoOffset)
{
    const int w = 16, h = 8;
    // Four blocks, but the data holds the first two streams only.
    std::string data = encode(pattern(w, h, 1, 4), w, h, 1) + encode(pattern(w, h, 1, 5), w, h, 1);
    auto set = open(jpegImage(w, h, 2, 2, data));
    Output out(std::size_t(w) * h);
    // Column 1 of row 0 is the second stream, the last one present. Reading it also fills the
    // buffer with pixels that the two failing reads below must leave as they are.
    EXPECT_EQ(readJPEGBlock(*set, 0, 1, 0, out.data()), 0);
    // Copies the guard bytes too, so the comparison at the end covers the whole buffer.
    const Bytes before = out.bytes;
    EXPECT_EQ(readJPEGBlock(*set, 0, 0, 1, out.data()), 1);
    EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 1, 1, 0, out.data(), 1), 1);
    EXPECT_EQ(out.bytes, before);  // untouched
}

TEST_F(NitfJpegTest, BandsOfOneStreamArePickedOutOfEachPixel)
{
    const int w = 24, h = 16;
    const std::string stream = encode(pattern(w, h, 3, 6), w, h, 3);
    const Bytes rgb = decodeReference(stream);
    // Pixel-interleaved, or band-interleaved by block: either way one stream holds the
    // block's three components.
    for (char imode : {'P', 'B'}) {
        SCOPED_TRACE(imode);
        Image image = jpegImage(w, h, 1, 1, stream);
        image.bands = bands({"", "", ""});
        image.irep = "MULTI";
        image.imode = imode;
        auto set = open(image);
        // With IREP MULTI each band is a frame of its own, so the frame number passed to
        // readJPEGBlock below is the band number.
        ASSERT_EQ(set->numFrames(), 3);
        for (int band = 0; band < 3; ++band) {
            Bytes expected(std::size_t(w) * h);
            // Picks one sample in three: for band 2, pixel 4 is byte 3 * 4 + 2 = 14 of the RGB
            // decode.
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = rgb[3 * i + std::size_t(band)];
            Output out(expected.size());
            EXPECT_EQ(readJPEGBlock(*set, band, 0, 0, out.data()), 0) << band;
            EXPECT_EQ(out.block(), expected) << band;
            EXPECT_TRUE(out.guardIntact());
        }
        // All three bands at once, as a composite frame reads them.
        Output all(rgb.size());
        // Band -1 asks for all components of the stream, so the buffer needs three bytes a pixel.
        EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 0, -1, all.data(), 3), 0);
        EXPECT_EQ(all.block(), rgb);
    }
}

TEST_F(NitfJpegTest, BandSequentialCompositeInterleavesItsBandsWithoutColourConversion)
{
    const int w = 16, h = 8;
    std::string data;
    std::vector<Bytes> planes;
    // In IMODE S the bands follow one another, each with its own one-component stream. With one
    // block per band, the stream's place in the data is the band number.
    for (int band = 0; band < 3; ++band) {
        const std::string stream = encode(pattern(w, h, 1, 20 + band), w, h, 1);
        planes.push_back(decodeReference(stream));
        data += stream;
    }
    // Both colour spaces must give the same bytes: the Y, Cb and Cr planes are interleaved as they
    // are, and turning them into RGB is not the block reader's part.
    const struct {
        const char* irep;
        std::vector<std::string> names;
    } kCases[] = {{"RGB", {"R", "G", "B"}}, {"YCbCr601", {"Y", "Cb", "Cr"}}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.irep);
        Image image = jpegImage(w, h, 1, 1, data);
        image.bands = bands(k.names);
        image.irep = k.irep;
        image.imode = 'S';
        auto set = open(image);
        ASSERT_EQ(set->numFrames(), 1);
        Output out(std::size_t(w) * h * 3);
        ASSERT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), 0);
        const Bytes got = out.block();
        // Sample c of pixel i comes from plane c, so byte 3 * 5 + 1 = 16 is byte 5 of the second
        // band.
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(got[3 * i + c], planes[c][i]) << i << c;
        EXPECT_TRUE(out.guardIntact());
        // One band's own block; all bands at once is not one stream.
        Output one(std::size_t(w) * h);
        EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 0, 1, one.data(), 1), 0);
        EXPECT_EQ(one.block(), planes[1]);
        // Band -1 needs one stream with three components, and here they lie in three streams.
        // readJPEGBlock above fills the same layout by gathering the bands.
        EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 0, -1, out.data(), 3), 2);
    }
}

TEST_F(NitfJpegTest, StreamsThatDoNotFitTheBlockOrTheBufferAnswer2)
{
    const int w = 32, h = 32;
    // The segment declares blocks of 32 by 32 throughout; the cases vary the stream's size, its
    // components against the bands, or the request. Sizes must match exactly, so a stream one row
    // short is refused as well as one that is too wide.
    const struct {
        const char* name;
        int streamWidth, streamHeight, streamComponents;
        int segmentBands;
        char imode;
        int band, outputComponents;
    } kCases[] = {
        {"one row short", 32, 31, 1, 1, 'B', 0, 1},
        {"one column wide", 33, 32, 1, 1, 'B', 0, 1},
        {"colour stream in a one-band segment", 32, 32, 3, 1, 'B', 0, 1},
        {"gray stream read as colour", 32, 32, 1, 3, 'P', -1, 3},
        {"gray stream for a band of three", 32, 32, 1, 3, 'P', 1, 1},
        {"colour stream for a band of a sequential segment", 32, 32, 3, 3, 'S', 1, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        std::string data;
        // A sequential segment needs a stream for each band, or the band asked for would have no
        // offset and the answer would be 1 instead of 2.
        for (int i = 0; i < (k.imode == 'S' ? k.segmentBands : 1); ++i)
            data += encode(pattern(k.streamWidth, k.streamHeight, k.streamComponents, 7), k.streamWidth,
                           k.streamHeight, k.streamComponents);
        Image image = jpegImage(w, h, 1, 1, data);
        image.imode = k.imode;
        if (k.segmentBands == 3) {
            image.bands = bands({"", "", ""});
            image.irep = "MULTI";
        }
        auto set = open(image);
        // Sized for the request, not the stream. A stream 33 wide holds 33 * 32 = 1056 samples for
        // a block of 1024, and the guard shows if the extra ones were written.
        Output out(std::size_t(w) * h * k.outputComponents);
        EXPECT_EQ(decodeJPEGBlock(*set, header(*set), 0, 0, k.band, out.data(), k.outputComponents), 2);
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(NitfJpegTest, ATruncatedBlockEndsAtTheSuppliedEndOfImage)
{
    const int w = 64, h = 64;
    const std::string stream = encode(pattern(w, h, 1, 8), w, h, 1);
    const Bytes expected = decodeReference(stream);
    // The segment ends 60% into the stream: the rows decoded before the cut are the
    // stream's, the block answers that it is not whole.
    auto set = open(jpegImage(w, h, 1, 1, stream.substr(0, stream.size() * 6 / 10)));
    Output out(std::size_t(w) * h);
    EXPECT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), 2);
    // Checks the first 16 of 64 rows, well before a cut at 60% of the stream. The later rows are
    // left unchecked, since their content depends on where the data ran out.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 16 * w, out.bytes.begin()));
    EXPECT_TRUE(out.guardIntact());

    // A block cut inside its headers, or one of no bytes at all after the marker.
    for (std::size_t keep : {std::size_t(2), std::size_t(20), std::size_t(200)}) {
        auto cut = open(jpegImage(w, h, 1, 1, stream.substr(0, keep)));
        Output o(std::size_t(w) * h);
        EXPECT_EQ(readJPEGBlock(*cut, 0, 0, 0, o.data()), 2) << keep;
    }
}

TEST_F(NitfJpegTest, TheNextBlockIsNotReadAsTheRestOfACutOne)
{
    const int w = 32, h = 32;
    const std::string first = encode(pattern(w, h, 1, 30), w, h, 1);
    const std::string second = encode(pattern(w, h, 1, 31), w, h, 1);
    // The second stream's start marker comes straight after the cut. The decoder must stop there
    // for block 0, and the scan must still count the second stream as block 1.
    auto set = open(jpegImage(w, h, 2, 1, first.substr(0, first.size() / 2) + second));
    Output out(std::size_t(w) * h);
    EXPECT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), 2);
    // Reads into the same buffer, so a whole decode has to replace what the cut block left in it.
    EXPECT_EQ(readJPEGBlock(*set, 0, 1, 0, out.data()), 0);
    EXPECT_EQ(out.block(), decodeReference(second));
}

// The first frame header marker of a stream.
std::size_t frameHeader(const std::string& stream)
{
    // Starts after the two-byte start marker and looks for 0xC0 (baseline) or 0xC2 (progressive)
    // after 0xFF. The result is the position of the 0xFF, from which the tests count their offsets
    // into the header.
    for (std::size_t i = 2; i + 1 < stream.size(); ++i)
        if (static_cast<unsigned char>(stream[i]) == 0xFF &&
            (static_cast<unsigned char>(stream[i + 1]) == 0xC0 || static_cast<unsigned char>(stream[i + 1]) == 0xC2))
            return i;
    return std::string::npos;
}

TEST_F(NitfJpegTest, HostileStreamsAnswer2)
{
    const int w = 64, h = 64;
    const std::string good = encode(pattern(w, h, 1, 9), w, h, 1);
    const std::string goodColour = encode(pattern(w, h, 3, 9), w, h, 3);
    const std::size_t sof = frameHeader(good);
    ASSERT_NE(sof, std::string::npos);
    // From the marker, a frame header has two bytes of marker, two of length and one of precision,
    // then height at 5 and width at 7, high byte first. A height of 65500 is 0xFFDC, written as
    // 0xFF and 0xDC. The stream passed in must contain a frame header.
    auto withSize = [&](const std::string& s, unsigned height, unsigned width) {
        std::string out = s;
        const std::size_t at = frameHeader(s);
        out[at + 5] = char(height >> 8);
        out[at + 6] = char(height & 0xFF);
        out[at + 7] = char(width >> 8);
        out[at + 8] = char(width & 0xFF);
        return out;
    };
    std::string garbage = "\xFF\xD8";
    // A fixed start value makes the same bytes on each run, so a failure can be repeated. The high
    // byte of the state is used, as the low bits of such a generator repeat quickly.
    std::uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage += char(state >> 24);
    }
    std::string damagedEntropy = good;
    damagedEntropy[good.size() / 2] = '\xFF';  // a marker that has no place in the data
    // In entropy-coded data a 0xFF that is part of the data is followed by a zero byte; 0x10 after
    // it makes it read as a marker.
    damagedEntropy[good.size() / 2 + 1] = '\x10';
    std::string tenComponents = good;
    // Each component takes three bytes, so ten need a header length of 8 + 3 * 10 = 38, while the
    // length field still says 11.
    tenComponents[sof + 9] = 10;  // a component count the frame header has no room for
    // Keeps what comes before the frame header and closes it with an end marker: a well-formed
    // stream with no image in it.
    std::string tablesOnly = good.substr(0, sof) + "\xFF\xD9";
    const struct {
        const char* name;
        std::string stream;
        int answer;
    } kCases[] = {
        {"garbage after the start marker", garbage, 2},
        {"huge size in the frame header", withSize(good, 65500, 65500), 2},
        {"huge colour size in the frame header", withSize(goodColour, 65535, 65535), 2},
        {"zero height", withSize(good, 0, 64), 2},
        {"damaged entropy-coded data", damagedEntropy, 2},
        {"component count past the header", tenComponents, 2},
        {"tables only", tablesOnly, 2},
        {"no start marker: the block scan finds no block", good.substr(2), 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        auto set = open(jpegImage(w, h, 1, 1, k.stream));
        // Stays at 64 by 64 whatever size the frame header claims, so a decode that trusted the
        // stream's size would run into the guard.
        Output out(std::size_t(w) * h);
        EXPECT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), k.answer);
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(NitfJpegTest, OnlyEightBitJpegSegmentsAreRead)
{
    const int w = 16, h = 16;
    const std::string stream = encode(pattern(w, h, 1, 11), w, h, 1);
    // Uncompressed pixels of the right size for the block, so the refusal comes from the segment's
    // compression and not from missing data.
    Image plain = jpegImage(w, h, 1, 1, std::string(std::size_t(w) * h, '\x10'));
    plain.ic = "NC";
    auto set = open(plain);
    Output out(std::size_t(w) * h);
    EXPECT_EQ(readJPEGBlock(*set, 0, 0, 0, out.data()), 2);
    EXPECT_EQ(readJPEGBlock(*set, 5, 0, 0, out.data()), 2);  // no such frame

    auto jpeg = open(jpegImage(w, h, 1, 1, stream));
    EXPECT_EQ(readJPEGBlock(*jpeg, 0, 0, 0, out.data()), 0);
    // The same set has just answered 0 for frame 0, so the 2 here is due to the frame number
    // alone.
    EXPECT_EQ(readJPEGBlock(*jpeg, 1, 0, 0, out.data()), 2);
}

}  // namespace
