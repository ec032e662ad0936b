// Reading PNG frames: the frame description by colour type and bit depth, the delivered
// row layouts, and damaged files (cut, bad CRC, bad data, huge sizes) failing cleanly.
#include <gtest/gtest.h>

#include "codecs/png/png_file.h"
#include "png_test_support.h"

using namespace PngTest;
using DMA = Imgo::DataModelAttributes;

TEST(PngRead, FrameDescriptionByColourTypeAndDepth)
{
    // Width 13 is not a multiple of 8, so the 1-bit rows show the rounding up to whole bytes: 13
    // bits need 2 bytes. Byte-wide models give 13 bytes and 32-bit ones 13 * 4 = 52.
    struct Case {
        int colorType;
        int depth;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        // Gray of depth 2 or 4 counts as 8 bits used, while palette rows keep the depth of the
        // index, such as 2 of 8. For Rgb, 24 means the fourth byte carries no alpha channel and 32
        // means it does.
        int bitsUsed;
        int channels;
        int bytesPerRow;  // for width 13
        bool invert;
    } cases[] = {
        {0, 1, DMA::Bitonal, DMA::Bits1, 1, 1, 2, true},
        {0, 2, DMA::Gray, DMA::Bits8, 8, 1, 13, false},
        {0, 4, DMA::Gray, DMA::Bits8, 8, 1, 13, false},
        {0, 8, DMA::Gray, DMA::Bits8, 8, 1, 13, false},
        {0, 16, DMA::Gray, DMA::Bits8, 8, 1, 13, false},
        {2, 8, DMA::Rgb, DMA::Bits32, 24, 3, 52, false},
        {2, 16, DMA::Rgb, DMA::Bits32, 24, 3, 52, false},
        // The fixture's palette starts with green, so a 1-bit palette is not inverted.
        {3, 1, DMA::Bitonal, DMA::Bits1, 1, 1, 2, false},
        {3, 2, DMA::Palette, DMA::Bits8, 2, 1, 13, false},
        {3, 4, DMA::Palette, DMA::Bits8, 4, 1, 13, false},
        {3, 8, DMA::Palette, DMA::Bits8, 8, 1, 13, false},
        {4, 8, DMA::Rgb, DMA::Bits32, 32, 4, 52, false},
        {4, 16, DMA::Rgb, DMA::Bits32, 32, 4, 52, false},
        {6, 8, DMA::Rgb, DMA::Bits32, 32, 4, 52, false},
        {6, 16, DMA::Rgb, DMA::Bits32, 32, 4, 52, false},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(encode(makeImage(13, 5, c.depth, c.colorType)));
        const std::string name = "colour type " + std::to_string(c.colorType) + " depth " + std::to_string(c.depth);
        // ASSERT leaves the whole test, so a case whose header cannot be read also stops the cases
        // after it; EXPECT failures let the loop go on, and the name in the message tells which
        // case failed.
        ASSERT_TRUE(d.headerRead) << name << ": " << d.headerError;
        EXPECT_EQ(d.frame.width, 13u) << name;
        EXPECT_EQ(d.frame.height, 5u) << name;
        EXPECT_EQ(d.frame.modelType, c.model) << name;
        EXPECT_EQ(d.frame.bitsPerPixel, c.bits) << name;
        EXPECT_EQ(d.frame.bitsUsedPerPixel, c.bitsUsed) << name;
        EXPECT_EQ(d.frame.channels, c.channels) << name;
        EXPECT_EQ(d.frame.bytesPerRow, c.bytesPerRow) << name;
        EXPECT_EQ(d.frame.invert, c.invert) << name;
        // A palette file reports one entry for each possible index, 2, 4, 16 or 256; the other
        // colour types report none.
        EXPECT_EQ(d.frame.numPaletteEntries(), c.colorType == 3 ? 1 << c.depth : 0) << name;
        EXPECT_FALSE(d.failed) << name << ": " << d.rowError;
        ASSERT_EQ(d.rows.size(), 5u) << name;
    }
}

TEST(PngRead, OneBitGrayIsDeliveredInverted)
{
    // Thirteen 1-bit pixels fill two bytes with three bits left over. The comparison takes the
    // complement of both whole bytes, so the spare bits at the end of the row must be inverted
    // too.
    Image image = makeImage(13, 4, 1, 0);
    const Decoded d = decode(encode(image));
    ASSERT_TRUE(d.headerRead);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(d.rows[y][i], static_cast<unsigned char>(~image.rows[y][i])) << y << "," << i;
}

TEST(PngRead, OneBitPaletteInvertsOnlyWhenFirstEntryIsBlack)
{
    Image white = makeImage(13, 4, 1, 3);
    // The palette is a run of RGB triples, so index 0 is white and index 1 black here.
    white.palette = {255, 255, 255, 0, 0, 0};
    const Decoded w = decode(encode(white));
    ASSERT_TRUE(w.headerRead);
    EXPECT_EQ(w.frame.modelType, DMA::Bitonal);
    EXPECT_FALSE(w.frame.invert);
    EXPECT_EQ(w.frame.palette, white.palette);
    for (std::size_t y = 0; y < 4; ++y)
        EXPECT_EQ(w.rows[y], white.rows[y]) << y;

    // The pixel indices stay the same and only the two palette entries swap, so any change in the
    // rows comes from the palette order alone.
    Image black = white;
    black.palette = {0, 0, 0, 255, 255, 255};
    const Decoded b = decode(encode(black));
    EXPECT_TRUE(b.frame.invert);
    EXPECT_EQ(b.rows[1][0], static_cast<unsigned char>(~black.rows[1][0]));
}

TEST(PngRead, SixteenBitRgbKeepsHighBytesAndOpaqueAlpha)
{
    Image image = makeImage(7, 3, 16, 2);
    const Decoded d = decode(encode(image));
    ASSERT_TRUE(d.headerRead);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) {
            // Each sample takes two bytes in the file but one in the row. Pixel x starts at byte 4
            // * x, so the last pixel of the seven fills bytes 24 to 27.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(d.rows[y][4 * x + c], sampleAt(x, y, c));
            EXPECT_EQ(d.rows[y][4 * x + 3], 255);
        }
}

TEST(PngRead, GrayAlphaBecomesRgbaWithThirtyTwoBitsUsed)
{
    for (int depth : {8, 16}) {
        Image image = makeImage(6, 3, depth, 4);
        const Decoded d = decode(encode(image));
        ASSERT_TRUE(d.headerRead);
        EXPECT_EQ(d.frame.modelType, DMA::Rgb);
        EXPECT_EQ(d.frame.bitsUsedPerPixel, 32);
        for (std::uint32_t x = 0; x < 6; ++x) {
            const unsigned char gray = sampleAt(x, 2, 0);
            EXPECT_EQ(d.rows[2][4 * x], gray);
            EXPECT_EQ(d.rows[2][4 * x + 1], gray);
            EXPECT_EQ(d.rows[2][4 * x + 2], gray);
            // The second channel of the file is alpha and moves to byte 3, behind the three copies
            // of gray.
            EXPECT_EQ(d.rows[2][4 * x + 3], sampleAt(x, 2, 1));
        }
    }
}

TEST(PngRead, TransparencyKeys)
{
    // Gray with a tRNS key still arrives as plain gray, one byte a pixel.
    Image gray = makeImage(5, 2, 8, 0);
    gray.hasKey = true;
    // The key is the value of a pixel in row 0, so comparing that row also shows that a matching
    // pixel keeps its gray value.
    gray.key[0] = sampleAt(1, 0, 0);
    const Decoded g = decode(encode(gray));
    EXPECT_EQ(g.frame.bytesPerRow, 5);
    EXPECT_EQ(g.rows[0], gray.rows[0]);

    // RGB with a key colour: alpha 0 exactly where the pixel equals the key.
    Image rgb = makeImage(5, 2, 8, 2);
    rgb.hasKey = true;
    // All three samples must match the key. The expectation below needs pixel (3, 1) to be the
    // only one of the ten with this colour, so a change to the fixture's samples could break it.
    rgb.key[0] = sampleAt(3, 1, 0);
    rgb.key[1] = sampleAt(3, 1, 1);
    rgb.key[2] = sampleAt(3, 1, 2);
    const Decoded r = decode(encode(rgb));
    // The count stays at 24 even though the fourth byte now varies between 0 and 255, so it does
    // not reveal a key colour.
    EXPECT_EQ(r.frame.bitsUsedPerPixel, 24);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(r.rows[y][4 * x + 3], (x == 3 && y == 1) ? 0 : 255) << x << "," << y;
}

TEST(PngRead, ReadsFromAPath)
{
    // Declared first and so destroyed last: the reader, the decoder and the source it owns are
    // gone before the directory object is.
    TempDir dir;
    const Image image = makeImage(9, 4, 8, 0);
    writeFile(dir.file("gray.png"), encode(image));
    std::unique_ptr<PngFileSource> source = PngFileSource::open(dir.file("gray.png"));
    ASSERT_TRUE(source);
    // The decoder takes ownership of the file source here, whereas a PngMemorySource is passed by
    // reference and has to outlive its decoder.
    PngDecoder decoder(std::move(source));
    ASSERT_TRUE(decoder.readHeader());
    PngSequentialRowReader reader(decoder);
    // start() already makes the first row current, which is why the loop copies before it calls
    // next().
    reader.start();
    Bytes row(9);
    for (int y = 0; y < 4; ++y) {
        reader.copyRow(row.data());
        EXPECT_EQ(row, image.rows[static_cast<std::size_t>(y)]);
        // next() tells whether another row has become current: true after rows 0 to 2, false after
        // row 3.
        EXPECT_EQ(reader.next(), y < 3);
    }
    EXPECT_FALSE(reader.failed());
    // A path that cannot be opened gives an empty pointer, not an exception.
    EXPECT_FALSE(PngFileSource::open(dir.file("missing.png")));
}

TEST(PngRead, SecondRowReaderIsRefused)
{
    const Bytes file = encode(makeImage(9, 4, 8, 0));
    PngMemorySource source(file.data(), file.size());
    PngDecoder decoder(source);
    ASSERT_TRUE(decoder.readHeader());
    // The first reader stays alive and started while the second is requested.
    auto first = newPngRowReader(decoder);
    first->start();
    try {
        newPngRowReader(decoder);
        ADD_FAILURE() << "a second reader was built";
    } catch (const PngError& e) {
        EXPECT_EQ(e.code(), PngError::CorruptImageFile);
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the rest of the message open.
        EXPECT_EQ(e.message().rfind("Corrupt image file: ", 0), 0u) << e.message();
    }
}

TEST(PngRead, DamagedImageDataDeliversZeroRowsAndFails)
{
    const Image image = makeImage(10, 8, 8, 0);
    const Bytes good = PngBuilder().ihdr(10, 8, 8, 0).idat(scanlinesOf(image)).iend().bytes();

    // Unknown filter type in the fourth scanline.
    Bytes badFilter = scanlinesOf(image);
    // A scanline is one filter byte plus 10 pixels, so the fourth begins at 3 * 11 = 33. PNG
    // defines filter types 0 to 4 only.
    badFilter[3 * 11] = 7;
    // A stored block whose length check fails.
    Bytes badZlib = good;
    // The offset skips the signature (8), the IHDR chunk (25) and the IDAT length and type (8).
    // Five bytes into the zlib stream, after its 2-byte header, the block's type byte and its
    // 2-byte length, lies the length's complement. The chunk's CRC is left as it was.
    badZlib[8 + 25 + 8 + 5] ^= 0xFF;

    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t goodRows;
        const char* message;
    } cases[] = {
        {"bad filter", PngBuilder().ihdr(10, 8, 8, 0).idat(badFilter).iend().bytes(), 3,
         "Corrupt image file: bad adaptive filter value"},
        {"bad stored length", badZlib, 0, "Corrupt image file: "},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.bytes);
        ASSERT_TRUE(d.headerRead) << c.name;
        // A failure does not shorten the result: all eight rows arrive, and the error is reported
        // beside them.
        ASSERT_EQ(d.rows.size(), 8u) << c.name;
        EXPECT_TRUE(d.failed) << c.name;
        EXPECT_EQ(d.rowError.rfind(c.message, 0), 0u) << c.name << ": " << d.rowError;
        for (std::size_t y = 0; y < 8; ++y) {
            if (y < c.goodRows)
                EXPECT_EQ(d.rows[y], image.rows[y]) << c.name << " row " << y;
            else
                EXPECT_EQ(d.rows[y], Bytes(10, 0)) << c.name << " row " << y;
        }
    }
}

TEST(PngRead, CutFileKeepsTheRowsBeforeTheLastPieceRead)
{
    // libpng asks for image data 8 KB at a time; the piece that comes up short is not
    // decoded, the rows before it are.
    const Image image = makeImage(1000, 40, 8, 0);
    const Bytes good = PngBuilder().ihdr(1000, 40, 8, 0).idat(scanlinesOf(image)).iend().bytes();
    // Three pieces of 8192 bytes fit before the cut and a fourth does not. They hold 24576 bytes,
    // about 24 scanlines of 1001 bytes, hence the bounds of 20 and 30 below.
    const Bytes cut(good.begin(), good.begin() + 30000);
    const Decoded d = decode(cut);
    ASSERT_TRUE(d.headerRead);
    ASSERT_EQ(d.rows.size(), 40u);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.rowError, "Corrupt image file: Read Error");
    std::size_t intact = 0;
    while (intact < 40 && d.rows[intact] == image.rows[intact])
        ++intact;
    EXPECT_GE(intact, 20u);
    EXPECT_LT(intact, 30u);
    // Everything from the first differing row on must be zeros, so a partly decoded row may not be
    // delivered either.
    for (std::size_t y = intact; y < 40; ++y)
        EXPECT_EQ(d.rows[y], Bytes(1000, 0)) << y;

    // A file cut inside its header has no frame.
    const Bytes header(good.begin(), good.begin() + 30);
    // The signature and IHDR take 33 bytes, so 30 bytes end inside the CRC of IHDR.
    EXPECT_FALSE(decode(header).headerRead);
}

TEST(PngRead, BadCrcOfImageDataChunk)
{
    const Image image = makeImage(10, 8, 8, 0);
    PngBuilder whole;
    whole.idat(scanlinesOf(image));
    // The zlib stream of that IDAT, split over two chunks; the first has a wrong CRC.
    const Bytes& built = whole.bytes();
    // Dropping the signature, the chunk's length and type, and the closing CRC leaves the bare
    // stream. This works because the builder was given nothing but the one IDAT.
    const Bytes stream(built.begin() + 8 + 8, built.end() - 4);
    const Bytes first(stream.begin(), stream.begin() + 30);
    const Bytes second(stream.begin() + 30, stream.end());
    // Consecutive IDAT chunks form a single zlib stream, so the split itself is valid and the
    // wrong CRC of the first chunk is the only damage.
    const Bytes file =
        PngBuilder().ihdr(10, 8, 8, 0).chunk("IDAT", first, true).chunk("IDAT", second).iend().bytes();
    const Decoded d = decode(file);
    ASSERT_TRUE(d.headerRead);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.rowError, "Corrupt image file: IDAT: CRC error");
    EXPECT_EQ(d.rows[7], Bytes(10, 0));
}

TEST(PngRead, InterlacedFileCutDuringAPassFailsEveryRow)
{
    // Stored (level 0) data, so the cut lands at a known share of the passes: passes 1
    // to 5 make up a quarter of the pixels, pass 6 the next quarter, pass 7 the rest.
    // libpng reads image data 8 KB at a time and the piece holding the cut is lost
    // with it, so the image is large enough for whole pieces to precede the cut.
    const std::uint32_t w = 256;
    const std::uint32_t h = 256;
    Image image;
    image.width = w;
    image.height = h;
    image.colorType = 0;
    image.interlace = 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Values run from 1 to 250, so no source pixel is 0 and a zeroed row cannot be taken for
        // image data.
        Bytes row(w);
        for (std::uint32_t x = 0; x < w; ++x)
            row[x] = static_cast<unsigned char>(1 + (x * 3 + y * 5) % 250);
        image.rows.push_back(row);
    }
    const Bytes full = encode(image, 0);
    const Decoded whole = decode(full);
    // The uncut file must decode in full first; otherwise the failure below would prove nothing
    // about the cut.
    ASSERT_FALSE(whole.failed) << whole.rowError;
    for (std::uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(whole.rows[y], image.rows[y]);

    // Passes 1 to 5 were decoded, yet every row misses pixels: all are failed, as zeros.
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(full.size() * 4 / 10));
    // With filter bytes the passes hold about 66,000 bytes. Four tenths of that is about 26,400,
    // inside pass 6, which spans roughly 16,600 to 33,100.
    const Decoded d = decode(cut);
    ASSERT_TRUE(d.headerRead);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.rowError, "Corrupt image file: Read Error");
    ASSERT_EQ(d.rows.size(), h);
    // Unlike a sequential image, which keeps the rows before the damage, an interlaced one is
    // given up as a whole.
    for (std::uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(d.rows[y], Bytes(w, 0)) << y;
}

TEST(PngRead, InterlacedBufferIsCapped)
{
    const Bytes small = encode(makeImage(20, 20, 8, 6, 1));
    // The second argument caps the buffer in bytes. The image needs 20 * 20 * 4 = 1600, so 1599 is
    // refused and 1600, tried below, is accepted: the limit is inclusive.
    const Decoded refused = decode(small, 20 * 20 * 4 - 1);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.rowError, "Corrupt image file: interlaced image too large to decode");
    ASSERT_EQ(refused.rows.size(), 20u);
    EXPECT_EQ(refused.rows[19], Bytes(80, 0));
    EXPECT_FALSE(decode(small, 20 * 20 * 4).failed);

    // 1,000,000 x 1,000,000 RGBA would need 4 TB: refused before any allocation.
    const Bytes huge = PngBuilder().ihdr(1000000, 1000000, 8, 6, 1).idat({0, 0}).iend().bytes();
    PngMemorySource source(huge.data(), huge.size());
    PngDecoder decoder(source);
    // The size is no obstacle to reading the header; the refusal comes only from start().
    ASSERT_TRUE(decoder.readHeader());
    auto reader = newPngRowReader(decoder);
    reader->start();
    EXPECT_TRUE(reader->failed());
    EXPECT_EQ(reader->row()[0], 0);
    // This is the last byte of a row of 1,000,000 pixels at 4 bytes each, so a full-width zero row
    // is readable even after the refusal.
    EXPECT_EQ(reader->row()[3999999], 0);
    reader->finish();
}

TEST(PngRead, HugeSequentialImageWithoutDataFailsAtTheFirstRow)
{
    const Bytes huge = PngBuilder().ihdr(1000000, 1000000, 8, 2).idat({0x78, 0x01}).iend().bytes();
    PngMemorySource source(huge.data(), huge.size());
    PngDecoder decoder(source);
    ASSERT_TRUE(decoder.readHeader());
    auto reader = newPngRowReader(decoder);
    // RGB is delivered at 4 bytes a pixel, though the file stores 3.
    EXPECT_EQ(reader->bytesPerRow(), 4000000);
    reader->start();
    // Two bytes of image data cannot fill the first scanline, which needs 3,000,001: the filter
    // byte and 3 bytes a pixel.
    EXPECT_TRUE(reader->failed());
    // next() gives false at once, so a loop driven by it ends here and does not walk through the
    // million declared rows.
    EXPECT_FALSE(reader->next());
    EXPECT_EQ(reader->row()[123456], 0);
}
