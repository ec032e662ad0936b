// Pixels of TIFF files that libtiff writes in the test, read back through the codec's
// row iterators: every common layout in strips and tiles, planar and contiguous, with
// each compression libtiff offers; and damaged files, which fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "codec/codec_exceptions.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;

namespace {

// The row the codec must deliver for row y of the generated samples.
Bytes expectedRow(const Layout& l, const Bytes& data, std::uint32_t y, int band = 0)
{
    // The generated samples are interleaved pixel by pixel even when the file is written planar,
    // so one row is one contiguous run of scanlineBytes(l) bytes and the planar case needs no
    // branch of its own.
    const unsigned char* in = &data[y * scanlineBytes(l)];
    Bytes out;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB;
    // One-bit rows are delivered with 1 as black. Min-is-white bytes already mean that and pass
    // through; other bytes are inverted whole, padding bits included, so a caller must mask the
    // bits after the last pixel before comparing.
    if (l.bps == 1) {
        for (std::size_t i = 0; i < (l.width + 7) / 8; ++i)
            out.push_back(l.photometric == PHOTOMETRIC_MINISWHITE ? in[i] : static_cast<unsigned char>(~in[i]));
    } else if (l.bps == 4 || l.bps == 2) {
        const unsigned mask = (1u << l.bps) - 1;
        for (std::uint32_t x = 0; x < l.width; ++x) {
            // Samples are packed from the high bit down. At 4 bits, x = 1 gives bit 4 and a shift
            // of 0, the low nibble; at 2 bits, x = 2 gives bit 4 and a shift of 2.
            const unsigned bit = x * l.bps;
            const unsigned v = (in[bit / 8] >> (8 - l.bps - bit % 8)) & mask;
            // Gray is stretched to the full byte range: a 4-bit 1 becomes 17 and 15 becomes 255, a
            // 2-bit 1 becomes 85. Palette samples are indices, so scaling them would point at
            // other colours.
            out.push_back(static_cast<unsigned char>(l.palette ? v : v * 255 / mask));
        }
    } else if (rgb) {
        const std::size_t b = l.bps / 8;
        for (std::uint32_t x = 0; x < l.width; ++x) {
            const unsigned char* p = in + std::size_t(x) * l.spp * b;
            out.insert(out.end(), p, p + 3 * b);
            // Colour rows always carry four samples per pixel. A fourth sample in the file is
            // copied as it stands; a three-sample file gets an opaque one in the sample's own
            // type: 255, 0xFFFF or 1.0f.
            if (l.spp >= 4) {
                out.insert(out.end(), p + 3 * b, p + 4 * b);
            } else if (b == 1) {
                out.push_back(255);
            } else if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                // The bytes of 1.0f are taken from memory, so they follow the byte order of the
                // machine, unlike the 16-bit value below, whose two bytes are equal.
                const float one = 1.0f;
                const auto* q = reinterpret_cast<const unsigned char*>(&one);
                out.insert(out.end(), q, q + 4);
            } else {
                out.push_back(255);
                out.push_back(255);
            }
        }
    } else {
        const std::size_t b = l.bps / 8;
        for (std::uint32_t x = 0; x < l.width; ++x) {
            // Picks one band out of interleaved samples: with three 8-bit samples per pixel, band
            // 2 of pixel 1 is byte (1 * 3 + 2) * 1 = 5.
            const unsigned char* p = in + (std::size_t(x) * l.spp + band) * b;
            // Only 8-bit min-is-white samples are inverted, so 0 becomes 255; wider samples are
            // expected byte for byte as stored.
            for (std::size_t k = 0; k < b; ++k)
                out.push_back(l.photometric == PHOTOMETRIC_MINISWHITE && b == 1 ? 255 - p[k] : p[k]);
        }
    }
    return out;
}

class TiffReadTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the session exists
    // before the codec and outlives it.
    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};
};

struct Case {
    // Becomes part of a file name in the layout test, so names in layouts() must be unique and
    // valid in a path.
    std::string name;
    Layout layout;
};

std::vector<Case> layouts()
{
    std::vector<Case> cases;
    // The layout is taken by value, so a variable can be changed and added again, as bitonal is,
    // without altering the case already stored.
    auto add = [&](std::string name, Layout l) { cases.push_back({std::move(name), l}); };
    Layout gray;
    add("gray8", gray);
    Layout white = gray;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    add("gray8-min-is-white", white);
    Layout bitonal;
    bitonal.bps = 1;
    // 45 pixels fill five bytes and five bits of a sixth, which exercises the padding at the end
    // of a row.
    bitonal.width = 45;
    add("bitonal-black", bitonal);
    bitonal.photometric = PHOTOMETRIC_MINISWHITE;
    add("bitonal-white", bitonal);
    Layout gray4;
    gray4.bps = 4;
    // An odd width makes the row end inside a byte: 41 samples of 4 bits are 164 bits, so the last
    // one sits alone in a high nibble. The 2-bit and 4-bit palette cases inherit this width.
    gray4.width = 41;
    add("gray4", gray4);
    Layout gray2 = gray4;
    gray2.bps = 2;
    add("gray2", gray2);
    Layout palette4 = gray4;
    palette4.photometric = PHOTOMETRIC_PALETTE;
    palette4.palette = true;
    add("palette4", palette4);
    Layout palette8;
    palette8.photometric = PHOTOMETRIC_PALETTE;
    palette8.palette = true;
    add("palette8", palette8);
    Layout gray16;
    gray16.bps = 16;
    add("gray16", gray16);
    Layout float32;
    float32.bps = 32;
    float32.sampleFormat = SAMPLEFORMAT_IEEEFP;
    add("float32", float32);
    Layout rgb;
    rgb.spp = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    add("rgb", rgb);
    Layout rgba = rgb;
    rgba.spp = 4;
    // Unassociated alpha is independent of the colour samples, so all four are expected back
    // unchanged.
    rgba.extra = {EXTRASAMPLE_UNASSALPHA};
    add("rgba", rgba);
    Layout rgb16 = rgb;
    rgb16.bps = 16;
    add("rgb16", rgb16);
    Layout rgbf = rgb;
    rgbf.bps = 32;
    rgbf.sampleFormat = SAMPLEFORMAT_IEEEFP;
    add("rgb-float", rgbf);
    Layout planar = rgb;
    planar.planar = PLANARCONFIG_SEPARATE;
    add("rgb-planar", planar);
    return cases;
}

bool tileable(const Layout& l)
{
    // The directory test refuses tiled 16-bit and 2- to 7-bit directories.
    return !(l.bps == 16 || (l.bps >= 2 && l.bps <= 7));
}

TEST_F(TiffReadTest, EveryLayoutAndCompressionReadsBackThePixelsWritten)
{
    const std::uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                          COMPRESSION_ADOBE_DEFLATE, COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3,
                                          COMPRESSION_CCITTRLE};
    int checked = 0;
    for (const Case& c : layouts()) {
        for (const std::uint16_t compression : compressions) {
            const bool ccitt = compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3 ||
                               compression == COMPRESSION_CCITTRLE;
            // The CCITT codes describe runs of black and white pixels and have no form for deeper
            // samples.
            if (ccitt && c.layout.bps != 1)
                continue;
            if (compression == COMPRESSION_CCITTRLE && c.layout.photometric != PHOTOMETRIC_MINISWHITE)
                continue;
            for (const bool tiled : {false, true}) {
                if (tiled && (!tileable(c.layout) || compression == COMPRESSION_CCITTRLE))
                    continue;
                // A fresh copy for each combination keeps the compression and tile size of one
                // round out of the next.
                Layout l = c.layout;
                l.compression = compression;
                if (tiled) {
                    l.tileWidth = 16;
                    l.tileLength = 16;
                }
                // The label gives each combination its own file, such as "rgb-c5-tiled" for LZW
                // tiles, and names the failing one in the messages.
                const std::string label = c.name + "-c" + std::to_string(compression) + (tiled ? "-tiled" : "");
                const std::string path = session.directory().file(label + ".tif");
                const Bytes data = samples(l);
                ASSERT_TRUE(writeTiff(path, l, data)) << label;
                const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
                // The caller owns the reader and the frame. Declared in the order file, reader,
                // frame, they are destroyed in reverse, so a frame never outlives the reader it
                // came from.
                std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
                ASSERT_EQ(read->numFrames(), 1) << label;
                std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
                ASSERT_TRUE(frame) << label;
                const auto rows = readRows(*frame);
                // This has to stop the test on a mismatch, because the loop below indexes rows by
                // y.
                ASSERT_EQ(rows.size(), l.height) << label;
                for (std::uint32_t y = 0; y < l.height; ++y) {
                    Bytes want = expectedRow(l, data, y);
                    Bytes got = rows[y];
                    // For width 45 the mask is 0xFF << 3 cut to a byte, 0xF8, which keeps the five
                    // real pixels. A width divisible by 8 must skip this: the shift would be 8 and
                    // the mask 0, wiping eight valid pixels.
                    if (l.bps == 1 && l.width % 8 != 0) {
                        // Bits past the last pixel are not image data (CCITT does not keep them).
                        const unsigned char keep = static_cast<unsigned char>(0xFF << (8 - l.width % 8));
                        want.back() &= keep;
                        got.back() &= keep;
                    }
                    ASSERT_EQ(got, want) << label << " row " << y;
                }
                ++checked;
            }
        }
    }
    // Guards against skip conditions that quietly drop most cases. The tables now give 109 checks:
    // four general compressions over 15 strip and 10 tiled layouts make 100, Group 3 and Group 4
    // over two bitonal layouts both ways make 8, and RLE adds 1.
    EXPECT_GT(checked, 60);
}

TEST_F(TiffReadTest, JpegCompressedImagesDecodeCloseToTheirSource)
{
    Layout gray;
    gray.width = 64;
    gray.height = 32;
    // Strip and tile sides of 16 are multiples of the JPEG block size of 8, and of the 16 rows
    // that 2x2 chroma subsampling needs; libtiff refuses strips of other heights unless one strip
    // holds the image.
    gray.rowsPerStrip = 16;
    Layout rgb = gray;
    rgb.spp = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    Layout ycbcr = rgb;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    for (Layout l : {gray, rgb, ycbcr}) {
        for (const bool tiled : {false, true}) {
            l.compression = COMPRESSION_JPEG;
            // A tile width of 0 selects strips, so both fields must be reset here and not only set
            // for tiles.
            l.tileWidth = tiled ? 16 : 0;
            l.tileLength = tiled ? 16 : 0;
            // A smooth image, so that the lossy coding stays close.
            Bytes data(scanlineBytes(l) * l.height);
            // The value rises by 2 per row and 1 per pixel, from 60 to 60 + 62 + 63 = 185, so it
            // never wraps into a hard edge. All samples of a pixel are equal, which keeps the
            // colour neutral and the chroma flat.
            for (std::uint32_t y = 0; y < l.height; ++y)
                for (std::size_t i = 0; i < scanlineBytes(l); ++i)
                    data[y * scanlineBytes(l) + i] = static_cast<unsigned char>(60 + y * 2 + (i / l.spp));
            const std::string label = "jpeg-" + std::to_string(l.photometric) + (tiled ? "-tiled" : "");
            const std::string path = session.directory().file(label + ".tif");
            ASSERT_TRUE(writeTiff(path, l, data)) << label;
            const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
            std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
            ASSERT_EQ(read->numFrames(), 1) << label;
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
            ASSERT_TRUE(frame) << label;
            const auto rows = readRows(*frame);
            ASSERT_EQ(rows.size(), l.height) << label;
            Layout asRgb = l;
            // YCbCr files are expected to come back as RGB, and expectedRow would treat that
            // photometric as a single gray band. Relabelling the layout selects its RGB branch,
            // which also adds the opaque alpha.
            asRgb.photometric = l.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
            double error = 0;
            std::size_t count = 0;
            for (std::uint32_t y = 0; y < l.height; ++y) {
                const Bytes want = expectedRow(asRgb, data, y);
                ASSERT_EQ(rows[y].size(), want.size()) << label;
                for (std::size_t i = 0; i < want.size(); ++i, ++count)
                    error += std::abs(int(rows[y][i]) - int(want[i]));
            }
            // The limit is on the mean difference per byte, as lossy coding gives no exact values.
            // A colour image has 64 * 4 * 32 = 8192 bytes, alpha included, so its differences must
            // add up to less than 32768.
            EXPECT_LT(error / double(count), 4.0) << label;
        }
    }
}

TEST_F(TiffReadTest, StreamFramesReadTheSamePixels)
{
    Layout l;
    l.spp = 3;
    l.photometric = PHOTOMETRIC_RGB;
    l.compression = COMPRESSION_ADOBE_DEFLATE;
    l.pages = 2;
    const std::string path = session.directory().file("stream.tif");
    const Bytes data = samples(l);
    ASSERT_TRUE(writeTiff(path, l, data));
    // The stream is declared before the reader and the frames, so it stays alive until they are
    // gone.
    SeekableMemoryStream stream(readFile(path));
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    ASSERT_EQ(read->numFrames(), 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(i));
        ASSERT_TRUE(frame);
        const auto rows = readRows(*frame);
        ASSERT_EQ(rows.size(), l.height);
        // Both pages are compared with the same data, since writeTiff gets one set of samples for
        // all pages.
        EXPECT_EQ(rows[3], expectedRow(l, data, 3));
    }
}

// Opens every frame of a file and reads all its rows and tiles, swallowing the
// toolkit's exceptions: damaged files must end there, never in a crash.
void readEverything(const TiffFormatCodec& codec, const std::string& path)
{
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    // The outer catch covers opening the file and reading a tile, either of which ends the walk.
    // Opening a frame and reading its rows have catches of their own, so a failure there still
    // lets the later steps and frames run.
    ImgoTest::catchImgo([&] {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        // The cap of four frames bounds the work when a damaged directory chain reports a great
        // many.
        for (int i = 0; read && i < read->numFrames() && i < 4; ++i) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
            ImgoTest::catchImgo([&] { frame.reset(read->openFrame(i)); });
            if (!frame)
                continue;
            ImgoTest::catchImgo([&] { readRows(*frame); });
            auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
            // The upper bound keeps a damaged tile size from making the test itself allocate a
            // huge buffer: at 256 it is 256 * 256 * 16 bytes, 1 MiB. Sixteen bytes per pixel hold
            // four 32-bit samples.
            if (tiles != nullptr && tiles->tileSize() > 0 && tiles->tileSize() <= 256) {
                Bytes tile(std::size_t(tiles->tileSize()) * tiles->tileSize() * 16);
                tiles->readTile(0, 0, tile.data());
            }
        }
    });
}

TEST_F(TiffReadTest, TruncatedFilesFailCleanly)
{
    Layout l;
    l.spp = 3;
    l.photometric = PHOTOMETRIC_RGB;
    l.compression = COMPRESSION_ADOBE_DEFLATE;
    // Tiles of 16 are within the size limit of readEverything, so cuts that still open can reach
    // readTile as well as the row iterator.
    l.tileWidth = 16;
    l.tileLength = 16;
    const std::string path = session.directory().file("whole.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    const Bytes whole = readFile(path);
    const std::string cut = session.directory().file("cut.tif");
    TiffFormatCodec reader(1);
    // The step grows with the size: every length from 0 to 16 is tried, which covers all cuts of
    // the 8-byte header, then 18, 20 and so on in steps of about a sixteenth.
    for (std::size_t size = 0; size < whole.size(); size += 1 + size / 16) {
        writeFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        EXPECT_LE(reader.isDecodableFile(ImgoTest::pathSpecifier(cut), nullptr), 2);
        readEverything(reader, cut);
    }
}

TEST_F(TiffReadTest, CorruptStripDataIsReportedNotDelivered)
{
    Layout l;
    l.compression = COMPRESSION_ADOBE_DEFLATE;
    // One strip holds all 24 rows, so no row can be delivered from an undamaged strip.
    l.rowsPerStrip = 24;
    const std::string path = session.directory().file("corrupt.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    // The bytes before offset 8 stay intact so that the file still opens. XOR with a non-zero
    // value changes each byte it touches, whatever the compressed data was.
    Bytes bytes = readFile(path);
    // The deflated strip follows the 8-byte header.
    for (std::size_t i = 8; i < 40 && i < bytes.size(); ++i)
        bytes[i] ^= 0x5A;
    writeFile(path, bytes);
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    ASSERT_EQ(read->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    // The file and the frame have opened normally by now; the damage must surface while the rows
    // are read.
    const auto failure = ImgoTest::catchImgo([&] { readRows(*frame); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.message, "Corrupt image file");
    EXPECT_EQ(failure.code, 8);
}

TEST_F(TiffReadTest, HugeDeclaredSizesAreRefusedWithoutTheirBuffers)
{
    // A one-strip image declaring 2^31 - 2 rows of 2^31 - 2 columns: nothing that big
    // may be allocated, and nothing read may crash.
    Layout l;
    // This value puts all rows in one strip whatever the image length is, so the single stored
    // offset still matches after the length is patched.
    l.rowsPerStrip = 0xFFFFFFFFu;
    const std::string path = session.directory().file("huge.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    // Together the two patches declare about 4.6e18 pixels. That still fits a signed 64-bit number
    // at one byte each, but is far beyond 32 bits.
    ASSERT_TRUE(patchTag(path, TIFFTAG_IMAGEWIDTH, 0x7FFFFFFE));
    ASSERT_TRUE(patchTag(path, TIFFTAG_IMAGELENGTH, 0x7FFFFFFE));
    readEverything(codec, path);
    Layout t;
    t.spp = 3;
    t.photometric = PHOTOMETRIC_RGB;
    t.tileWidth = 16;
    t.tileLength = 16;
    const std::string tiled = session.directory().file("huge-tiles.tif");
    ASSERT_TRUE(writeTiff(tiled, t, samples(t)));
    ASSERT_TRUE(patchTag(tiled, TIFFTAG_IMAGEWIDTH, 0x7FFFFFF0));
    // Tile sides must be multiples of 16, and 0xFFF0 = 65520 is one. A single RGB tile is then
    // 65520 * 65520 * 3 bytes, nearly 12.9 GB, which does not fit in 32 bits.
    ASSERT_TRUE(patchTag(tiled, TIFFTAG_TILEWIDTH, 0xFFF0));
    ASSERT_TRUE(patchTag(tiled, TIFFTAG_TILELENGTH, 0xFFF0));
    readEverything(codec, tiled);
}

}  // namespace

namespace {

// The place of element `index` of a SHORT or LONG array tag of the first directory of a
// little-endian classic TIFF (its entry at `entry`), and its width; false when the tag
// is not there.
bool locateArrayElement(const Bytes& b, std::uint16_t tag, std::uint32_t index, std::size_t& entry, std::size_t& at,
                        std::size_t& size)
{
    // Reads little-endian values, so bytes 34 12 give 0x1234. The result is widened to 32 bits,
    // which lets u32 shift the upper half by 16 without overflow. Positions are not checked
    // against the size of b.
    auto u16 = [&](std::size_t p) { return std::uint32_t(b[p] | b[p + 1] << 8); };
    auto u32 = [&](std::size_t p) { return u16(p) | u16(p + 2) << 16; };
    const std::size_t ifd = u32(4);
    for (std::size_t i = 0, n = u16(ifd); i < n; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2, count at
        // 4, value at 8. The output is overwritten for each entry visited, so it means something
        // only when the function returns true.
        entry = ifd + 2 + 12 * i;
        if (u16(entry) != tag)
            continue;
        size = u16(entry + 2) == TIFF_SHORT ? 2 : 4;
        // Arrays of up to 4 bytes sit in the entry itself, longer ones at the offset stored there.
        // Element 1 of two SHORTs is at entry + 10; element 1 of five LONGs is 4 bytes past the
        // stored offset. The index is not compared with the count.
        at = (u32(entry + 4) * size <= 4 ? entry + 8 : u32(entry + 8)) + index * size;
        return true;
    }
    return false;
}

// Sets element `index` of the array tag to value, or its count to count when that is not 0.
bool patchArrayTag(Bytes& b, std::uint16_t tag, std::uint32_t index, std::uint32_t value)
{
    std::size_t entry = 0, at = 0, size = 0;
    if (!locateArrayElement(b, tag, index, entry, at, size))
        return false;
    // Writes the low byte first and only as many bytes as an element has, so a SHORT element keeps
    // just the low 16 bits of value.
    for (std::size_t k = 0; k < size; ++k)
        b[at + k] = static_cast<unsigned char>(value >> (8 * k));
    return true;
}

bool patchArrayCount(Bytes& b, std::uint16_t tag, std::uint32_t count)
{
    std::size_t entry = 0, at = 0, size = 0;
    if (!locateArrayElement(b, tag, 0, entry, at, size))
        return false;
    // Only the count changes; the elements and the offset to them stay. With a count of 3 the
    // array still takes 6 or 12 bytes, more than the 4 that fit in the entry, so readers keep
    // following the offset.
    for (std::size_t k = 0; k < 4; ++k)
        b[entry + 4 + k] = static_cast<unsigned char>(count >> (8 * k));
    return true;
}

}  // namespace

// libtiff leaves the strips or tiles a short offsets array lacks at offset 0 (the file's
// header), and reads entries of zero bytes or past the end as it finds them: each is a
// damaged file, never pixels.
TEST_F(TiffReadTest, StripsAndTilesWithoutAStoredEntryAreCorrupt)
{
    Layout strips;  // 40 x 24, five strips of five rows
    Layout deflated = strips;
    deflated.compression = COMPRESSION_ADOBE_DEFLATE;
    Layout tiles;  // three tiles across, two down
    tiles.width = 48;
    tiles.height = 32;
    tiles.tileWidth = 16;
    tiles.tileLength = 16;
    Layout fax;
    fax.bps = 1;
    fax.photometric = PHOTOMETRIC_MINISWHITE;
    fax.compression = COMPRESSION_CCITTFAX4;
    Layout cmyk;  // read through libtiff's RGBA reader
    cmyk.spp = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    Layout cmykTiles = cmyk;  // two tiles across, two down
    cmykTiles.tileWidth = 16;
    cmykTiles.tileLength = 16;
    cmykTiles.width = 32;
    cmykTiles.height = 32;
    // Each layout has at least four strips or tiles, so an offsets array cut to three really lacks
    // entry 3, and entry 1 always exists to be spoiled.
    const std::vector<Case> layoutsToDamage = {{"strips", strips},       {"deflated strips", deflated},
                                               {"tiles", tiles},         {"group 4 strips", fax},
                                               {"cmyk strips", cmyk},    {"cmyk tiles", cmykTiles}};
    struct Damage {
        const char* name;
        // Also selects the tile that is read directly after the rows have failed.
        std::uint32_t strile;  // the first entry spoiled
        // Receives both tags because strips and tiles keep their offsets and byte counts under
        // different ones. False means the tag was not found and nothing was damaged.
        std::function<bool(Bytes&, std::uint16_t offsets, std::uint16_t counts)> apply;
    };
    const std::vector<Damage> damages = {
        {"three offsets where more are needed", 3,
         [](Bytes& b, std::uint16_t o, std::uint16_t) { return patchArrayCount(b, o, 3); }},
        {"offset 0", 1, [](Bytes& b, std::uint16_t o, std::uint16_t) { return patchArrayTag(b, o, 1, 0); }},
        {"no bytes", 1, [](Bytes& b, std::uint16_t, std::uint16_t c) { return patchArrayTag(b, c, 1, 0); }},
        {"offset past the end", 1,
         [](Bytes& b, std::uint16_t o, std::uint16_t) {
             return patchArrayTag(b, o, 1, static_cast<std::uint32_t>(b.size() + 100));
         }},
        {"bytes past the end", 1,
         [](Bytes& b, std::uint16_t, std::uint16_t c) {
             // A count equal to the whole file size must run past the end, because the data starts
             // after the header.
             return patchArrayTag(b, c, 1, static_cast<std::uint32_t>(b.size()));
         }},
    };
    for (const Case& c : layoutsToDamage) {
        const std::string path = session.directory().file("whole.tif");
        ASSERT_TRUE(writeTiff(path, c.layout, samples(c.layout))) << c.name;
        const Bytes whole = readFile(path);
        // The codec's own rows from the undamaged file are the reference, as expectedRow does not
        // model the conversion from CMYK.
        std::vector<Bytes> original;
        {
            const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
            std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
            ASSERT_TRUE(frame) << c.name;
            original = readRows(*frame);
            ASSERT_EQ(original.size(), c.layout.height) << c.name;
        }
        const bool tiled = c.layout.tileWidth != 0;
        const std::uint16_t offsets = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
        const std::uint16_t counts = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
        for (const Damage& d : damages) {
            SCOPED_TRACE(c.name + std::string(": ") + d.name);
            // Each damage starts from the intact bytes, so the damages do not add up.
            Bytes damaged = whole;
            ASSERT_TRUE(d.apply(damaged, offsets, counts));
            const std::string spoiled = session.directory().file("damaged.tif");
            writeFile(spoiled, damaged);
            const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(spoiled);
            std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
            ASSERT_TRUE(read);
            ASSERT_EQ(read->numFrames(), 1);
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
            ASSERT_TRUE(frame);
            // libtiff may mend a byte count from the image's size; the rows are then the
            // pixels written, never anything else.
            std::vector<Bytes> rows;
            // On an exception the assignment never happens, so rows holds either the complete
            // result or nothing.
            const auto failure = ImgoTest::catchImgo([&] { rows = readRows(*frame); });
            if (!failure.thrown) {
                EXPECT_TRUE(rows == original);
                continue;
            }
            EXPECT_EQ(failure.code, 8);
            EXPECT_EQ(failure.message, "Corrupt image file");
            auto* direct = dynamic_cast<TiffReadFileFrame*>(frame.get());
            // Some frames serve rows but no tiles of this size; for those the direct read is
            // skipped.
            if (tiled && direct != nullptr && direct->tileSize() == 16) {
                const int across = static_cast<int>(c.layout.width / 16);
                Bytes tile(16 * 16 * 4, 0xEE);
                // The entry number becomes a tile row and column. With three tiles across, entry 3
                // is row 1, column 0; with two across, it is row 1, column 1. Here readTile
                // reports the damage by returning false.
                EXPECT_FALSE(direct->readTile(static_cast<int>(d.strile) / across, static_cast<int>(d.strile) % across,
                                              tile.data()));
            }
        }
    }
}

// libtiff's RGBA reader stops at the first strip it cannot decode: damaged data, or a
// compression no codec decodes, is a corrupt file, not rows of fill.
TEST_F(TiffReadTest, RgbaReaderDecodeFailuresAreCorrupt)
{
    Layout cmyk;
    cmyk.spp = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.compression = COMPRESSION_ADOBE_DEFLATE;
    // All 24 rows share one strip, so a decoding failure leaves no good rows before it.
    cmyk.rowsPerStrip = 24;
    const std::string path = session.directory().file("cmyk.tif");
    ASSERT_TRUE(writeTiff(path, cmyk, samples(cmyk)));
    const Bytes whole = readFile(path);
    const std::string unknown = session.directory().file("unknown.tif");
    writeFile(unknown, whole);
    ASSERT_TRUE(patchTag(unknown, TIFFTAG_COMPRESSION, 40000));
    // Eight bytes change, at 10, 17 and so on up to 59. Bytes 8 and 9, the zlib header, are kept,
    // so the stream still begins like a valid one.
    Bytes flipped = whole;
    // The deflated strip follows the 8-byte header.
    for (std::size_t i = 10; i < 60; i += 7)
        flipped[i] ^= 0xA5;
    const std::string damaged = session.directory().file("flipped.tif");
    writeFile(damaged, flipped);
    for (const std::string& name : {unknown, damaged}) {
        SCOPED_TRACE(name);
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(name);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        ASSERT_TRUE(read);
        // Either outcome is accepted: no frame at all, or a frame whose rows fail as corrupt. Rows
        // that come back without an exception fail the test.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
        if (!frame)
            continue;  // refused before any row
        const auto failure = ImgoTest::catchImgo([&] { readRows(*frame); });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.code, 8);
        EXPECT_EQ(failure.message, "Corrupt image file");
    }
}
