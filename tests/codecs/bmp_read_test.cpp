// Reading BMP files: recognition, the frame description, the row iterators with their
// sub-regions, RLE decoding, properties and damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "codec/property_texts.h"
#include "codecs/bmp_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace BmpTest;
using DMA = Imgo::DataModelAttributes;

namespace {

// Row buffers come from the session.
class BmpReadTest : public ::testing::Test {
    // gtest constructs a new fixture for each test, so the session begins before the test body and
    // ends after its locals are gone.
    ImgoTest::ScopedSession session_;
};
using BmpRleTest = BmpReadTest;

// Fills a row with zeros up to the stride. The row must not be longer than that, since resize
// would cut off its end.
Bytes padded(Bytes row, std::size_t stride)
{
    row.resize(stride, 0);
    return row;
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Pixel c of stored row r holds B = c, G = r and R = 200, so a delivered pixel tells where in the
// file it came from. r counts storage positions: row 0 is the bottom of the picture for a positive
// height and the top for a negative one.
Layout rgb24(int width, int height)
{
    Layout l;
    l.width = width;
    l.height = height;
    const std::size_t stride = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
    // abs lets a negative height produce the same number of rows; the sign itself remains in the
    // layout and reaches the header.
    for (int r = 0; r < std::abs(height); ++r) {
        Bytes row;
        for (int c = 0; c < width; ++c)
            row.insert(row.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(r), 200});
        l.pixels = concat({l.pixels, padded(row, stride)});
    }
    return l;
}

// Recognition works on a file specifier, so the bytes go to a scratch file first. The temporary
// stream closes at the end of its statement, before the codec looks at the file.
int recognise(const Bytes& bytes)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("x.bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    BmpFormatCodec codec;
    return codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
}

}  // namespace

TEST(BmpRecognitionTest, AnswersFollowTheHeaders)
{
    Layout headersOnly;
    headersOnly.bitCount = 8;
    headersOnly.width = 4;
    headersOnly.height = 4;
    Bytes withoutPalette = build(headersOnly);
    // 14 bytes of file header and 40 of info header. This makes sure that the case really holds
    // neither palette nor rows.
    ASSERT_EQ(withoutPalette.size(), 54u);

    Layout rle24 = rgb24(2, 2);
    rle24.compression = 1;
    Layout compression4 = rgb24(2, 2);
    compression4.compression = 4;
    Layout zeroWidth = rgb24(2, 2);
    zeroWidth.width = 0;
    Layout topDownShort = rgb24(4, -4);
    // Four 24-bit pixels fill 12 bytes with no padding, so the byte removed from the 48 belongs to
    // a pixel.
    topDownShort.pixels.resize(topDownShort.pixels.size() - 1);
    Layout huge = rgb24(1, 1);
    // The picture would take about 1.1e20 bits, more than a 64-bit integer can hold, so a size
    // check that lets the product wrap could take the file for a small one.
    huge.width = 0x7FFFFFFF;
    huge.height = 0x7FFFFFFF;
    Layout longHeader = rgb24(1, 1);
    longHeader.headerSize = 2000000;
    Layout core = rgb24(2, 2);
    core.headerSize = 12;
    Layout odd16 = rgb24(1, 1);
    odd16.bitCount = 16;
    odd16.compression = 3;
    // Red and blue are those of 5-5-5, but green covers bits 4 to 9 and shares bit 4 with blue.
    // Looking at red and blue alone would let this through.
    odd16.masks = {0x7C00, 0x3F0, 0x1F};

    const struct {
        const char* name;
        Bytes bytes;
        // In the table 0 goes with complete files, 1 with headers whose format or size is not
        // accepted, 2 with bytes that do not form a usable BMP, and 3 with good headers whose
        // palette or rows are missing or cut short.
        int answer;
    } cases[] = {
        {"8-bit headers without palette or rows", withoutPalette, 3},
        {"24-bit", build(rgb24(3, 2)), 0},
        {"core header", build(core), 0},
        {"not BM", Bytes{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}, 2},
        {"shorter than the file header", Bytes{'B', 'M', 1, 2}, 2},
        {"RLE8 on 24 bits", build(rle24), 1},
        {"compression 4", build(compression4), 1},
        {"width 0", build(zeroWidth), 2},
        {"top-down one byte short", build(topDownShort), 3},
        {"2^31 - 1 square", build(huge), 1},
        {"header of 2 MB", build(longHeader), 1},
        {"16-bit with masks neither 5-5-5 nor 5-6-5", build(odd16), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.answer) << c.name;
}

TEST_F(BmpReadTest, UncompressedFramesDeliverTopRowFirst)
{
    Opened o = open(build(rgb24(3, 2)));
    ASSERT_TRUE(o.frame);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Rgb);
    EXPECT_EQ(o.frame->bitsUsedPerPixel(), 24);
    // The file stores its bottom row first, yet the frame announces top-down: for uncompressed
    // files with a positive height the iterator reverses the rows itself.
    EXPECT_EQ(o.frame->dataOrientation(), Imgo::RowsTopDown);
    EXPECT_TRUE(o.frame->isAccessModeSupported(2));
    const std::vector<Bytes> rows = readAll(build(rgb24(3, 2)));
    ASSERT_EQ(rows.size(), 2u);
    // Stored row 1 is the top row; pixel (c, r) holds B = c, G = r, R = 200.
    EXPECT_EQ(rows[0], (Bytes{200, 1, 0, 255, 200, 1, 1, 255, 200, 1, 2, 255}));
    EXPECT_EQ(rows[1], (Bytes{200, 0, 0, 255, 200, 0, 1, 255, 200, 0, 2, 255}));
}

TEST_F(BmpReadTest, NegativeHeightIsDeliveredBottomUpWithoutSubRegions)
{
    Opened o = open(build(rgb24(2, -3)));
    ASSERT_TRUE(o.frame);
    int rows = 0, columns = 0;
    o.frame->getDataSize(rows, columns);
    // The count is reported without its sign; the negative height shows only in the orientation.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(o.frame->dataOrientation(), Imgo::RowsBottomUp);
    EXPECT_FALSE(o.frame->isAccessModeSupported(2));
    const std::vector<Bytes> delivered = readAll(build(rgb24(2, -3)));
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0][1], 2);  // the last stored row first
    EXPECT_EQ(delivered[2][1], 0);
}

TEST_F(BmpReadTest, GrayPalettesMakeGrayFrames)
{
    Layout l8;
    l8.bitCount = 8;
    l8.width = 4;
    l8.palette = grayPalette(256, 1);
    l8.pixels = {0, 7, 128, 255};
    EXPECT_EQ(open(build(l8)).frame->dataModelType(), DMA::Gray);
    // Entry 9 now has green 10 beside red and blue 9. A single entry off the ramp is enough to
    // make the frame a palette frame.
    l8.palette[9] = 0x090A09;
    EXPECT_EQ(open(build(l8)).frame->dataModelType(), DMA::Palette);

    Layout l4;
    l4.bitCount = 4;
    l4.width = 16;
    l4.palette = grayPalette(16, 17);
    // The nibbles count from 0 to 15, high nibble first, so pixel i has index i. It is delivered
    // as i * 17, spread over 0..255, although the frame reports 4 bits.
    l4.pixels = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    Opened o = open(build(l4));
    ASSERT_TRUE(o.frame);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Gray);
    EXPECT_EQ(o.frame->bitsUsedPerPixel(), 4);
    const std::vector<Bytes> rows = readAll(build(l4));
    ASSERT_EQ(rows.size(), 1u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rows[0][static_cast<std::size_t>(i)], i * 17);

    // Entries (i, i, i) of a 4-bit file are dark colours, not a gray ramp.
    l4.palette = grayPalette(16, 1);
    Opened dark = open(build(l4));
    EXPECT_EQ(dark.frame->dataModelType(), DMA::Palette);
    // Palette frames deliver the bare index, so the last pixel stays 15 instead of becoming 255.
    EXPECT_EQ(readAll(build(l4))[0][15], 15);
}

TEST_F(BmpReadTest, ShortPalettesArePaddedToEveryIndex)
{
    Layout l;
    l.bitCount = 8;
    l.width = 2;
    l.palette = {0x112233, 0x445566};
    l.coloursUsed = 2;
    // Index 200 lies beyond the two stored colours, and the last two bytes are row padding. A
    // caller that looks up each pixel without a check needs all 256 entries to be there.
    l.pixels = {1, 200, 0, 0};
    Opened o = open(build(l));
    ASSERT_TRUE(o.frame);
    ASSERT_EQ(o.frame->numPaletteEntries(), 256);
    Bytes palette(256 * 3);
    o.frame->getPalette(256, palette.data());
    EXPECT_EQ((Bytes(palette.begin(), palette.begin() + 6)), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(palette[200 * 3], 0);
}

TEST_F(BmpReadTest, SixteenBitFramesFollowTheirMasks)
{
    Layout l;
    l.bitCount = 16;
    l.width = 2;
    l.pixels = {0x1F, 0x00, 0xE0, 0x03};
    Opened o = open(build(l));
    ASSERT_TRUE(o.frame);
    EXPECT_EQ(o.frame->dataModelType(), DMA::Rgb5b);
    EXPECT_EQ(o.frame->bitFields(), DMA::BitFields555);
    EXPECT_EQ(o.frame->bitsUsedPerPixel(), 15);
    // The stored words 0x001F and 0x03E0 come out as 0x801F and 0x83E0: bit 15 carries no colour
    // in 5-5-5 and is set on delivery, which is also why the frame counts 15 bits.
    EXPECT_EQ(readAll(build(l))[0], (Bytes{0x1F, 0x80, 0xE0, 0x83}));

    // With 40 bytes the masks follow the header, with 108 and 124 they lie inside it; all three
    // must lead to the same frame.
    for (const std::uint32_t headerSize : {40u, 108u, 124u}) {
        Layout m = l;
        m.headerSize = headerSize;
        m.compression = 3;
        m.masks = {0xF800, 0x7E0, 0x1F};
        // The words 0xFFFF and 0x07E0 use all 16 bits for colour, so they must be delivered
        // unchanged.
        m.pixels = {0xFF, 0xFF, 0xE0, 0x07};
        Opened f = open(build(m));
        ASSERT_TRUE(f.frame) << headerSize;
        EXPECT_EQ(f.frame->bitFields(), DMA::BitFields565) << headerSize;
        EXPECT_EQ(f.frame->bitsUsedPerPixel(), 16) << headerSize;
        EXPECT_EQ(readAll(build(m))[0], (Bytes{0xFF, 0xFF, 0xE0, 0x07})) << headerSize;
    }
}

TEST_F(BmpReadTest, ThirtyTwoBitPixelsGetOpaqueAlpha)
{
    Layout l;
    l.bitCount = 32;
    l.width = 2;
    // The fourth bytes, 0 and 77, are both replaced by 255, and the stored order B, G, R is turned
    // into R, G, B.
    l.pixels = {1, 2, 3, 0, 4, 5, 6, 77};
    EXPECT_EQ(readAll(build(l))[0], (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
    l.compression = 3;
    l.masks = {0xFF0000, 0xFF00, 0xFF};
    EXPECT_EQ(readAll(build(l))[0], (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST_F(BmpReadTest, SubRegionsStartAtTheirColumn)
{
    Layout l;
    l.bitCount = 16;
    l.width = 300;
    l.height = 2;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 300; ++c) {
            l.pixels.push_back(static_cast<unsigned char>(c));
            // Each word holds the column in its low bits and the stored row from bit 12 up. With
            // 300 columns the column number needs the second byte too, so a start at 256 can be
            // told from a start at 0.
            l.pixels.push_back(static_cast<unsigned char>((c >> 8) | (r << 4)));
        }
    Opened o = open(build(l));
    ASSERT_TRUE(o.frame);
    std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
    auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(it.get());
    ASSERT_NE(region, nullptr);
    region->setRegionStart(1, 256);
    region->setRegionEnd(5, 400);  // clamped to the frame
    int row = 0, column = 0;
    region->getRegionEnd(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 299);
    // Both ends are inclusive: 299 - 256 + 1 = 44.
    EXPECT_EQ(it->numColumns(), 44);
    const std::vector<Bytes> rows = pullRows(*it, 16);
    ASSERT_EQ(rows.size(), 1u);
    // Delivered row 1 is stored row 0.
    EXPECT_EQ(rows[0][0], 0);
    // 0x01 is the high byte of column 256, and 0x80 is the bit set in delivered 5-5-5 pixels.
    // Stored row 1 would have given 0x91.
    EXPECT_EQ(rows[0][1], 0x81);
    EXPECT_EQ(rows[0][2 * 43], 43);

    // An end before the start leaves no pixels to deliver, and getRow writes none.
    region->setRegionStart(1, 200);
    region->setRegionEnd(1, 100);
    // Counting end - start + 1 gives -99 here. The check accepts any count that is not positive,
    // so callers must not assume 0.
    EXPECT_LE(it->numColumns(), 0);
    Imgo::DataBuffer buffer(it->bytesPerRow());
    // The fill value serves as a marker: if the first byte still holds it after getRow, no pixel
    // was written there.
    std::memset(buffer.data(), 0x5A, static_cast<std::size_t>(buffer.numBytes()));
    it->start();
    it->getRow(buffer);
    EXPECT_EQ(buffer.data()[0], 0x5A);
}

TEST_F(BmpReadTest, EmptyAndUndecodableFramesAreNull)
{
    Layout empty = rgb24(1, 1);
    empty.width = 0;
    empty.height = 0;
    empty.pixels.clear();
    EXPECT_FALSE(open(build(empty)).frame);

    Layout noPalette;
    noPalette.bitCount = 8;
    // An 8-bit file without a palette gives no frame, so callers must test the frame before using
    // it.
    EXPECT_FALSE(open(build(noPalette)).frame);
}

TEST_F(BmpReadTest, MissingRowsThrowTheCodecException)
{
    Layout l = rgb24(4, 4);
    l.pixels.resize(l.pixels.size() / 2);  // the top two rows are gone
    Opened o = open(build(l));
    // The frame opens although half of the 48 pixel bytes are gone; the loss surfaces only when
    // rows are pulled.
    ASSERT_TRUE(o.frame);
    std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
    const auto caught = ImgoTest::catchImgo([&] { pullRows(*it, 32); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.code, 8);
    EXPECT_EQ(caught.message, "Corrupt image file");
}

TEST_F(BmpReadTest, DensityAndChannelOrderProperties)
{
    Layout l = rgb24(1, 1);
    // The header counts pixels per metre and the property reports them per centimetre, so 2835
    // becomes 28.35 and 1000 becomes 10.
    l.ppmX = 2835;
    l.ppmY = 1000;
    Opened o = open(build(l));
    ASSERT_TRUE(o.frame);
    Imgo::StringBuffer name;
    Imgo::loadPropertyText(106, name);
    // getProperty hands over a bare pointer that the caller must delete, hence the unique_ptr
    // round each call.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> byName(o.frame->getProperty(name));
    auto* density = dynamic_cast<Imgo::FormatCodecDensity*>(byName.get());
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    density->getValues(x, y);
    EXPECT_DOUBLE_EQ(x, 28.35);
    EXPECT_DOUBLE_EQ(y, 10.0);
    EXPECT_FALSE(density->setUnits(Imgo::FormatCodecDensity::PerInch));
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(
                  o.frame->getProperty(Imgo::AsciiStringBuffer("Something else"))),
              nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> order(
        o.frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder));
    ASSERT_NE(dynamic_cast<Imgo::FormatCodecChannelOrderProperty*>(order.get()), nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 2);

    // A file without a resolution has no density property at all: the lookup gives null and the
    // set shrinks from two entries to one.
    Opened none = open(build(rgb24(1, 1)));
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(
                  none.frame->getProperty(Imgo::FormatCodecPropertyInterface::Density)),
              nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertySetIterator>(none.frame->newPropertySetIterator())
                  ->numProperties(),
              1);
}

// ---- RLE

namespace {

// Takes the RLE codes as they stand, with no end markers added, so tests can leave them out.
// Palette entry i is gray i, which makes delivered bytes equal to the indices in the codes.
Layout rle8(int width, int height, Bytes codes)
{
    Layout l;
    l.bitCount = 8;
    l.compression = 1;
    l.width = width;
    l.height = height;
    l.palette = grayPalette(256, 1);
    l.pixels = std::move(codes);
    return l;
}

}  // namespace

TEST_F(BmpRleTest, EndOfLineAfterAFullRowIsNotAnEmptyRow)
{
    // Row 0: 4 x 5 then EOL; row 1: 4 x 6; EOB.
    const std::vector<Bytes> rows = readAll(build(rle8(4, 2, {4, 5, 0, 0, 4, 6, 0, 0, 0, 1})));
    // Four pixels already complete row 0, so the end-of-line code after them must be used up with
    // that row. Taken as a line of its own, it would push the row of sixes out of place.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Bytes{5, 5, 5, 5}));  // stored order: bottom row first
    EXPECT_EQ(rows[1], (Bytes{6, 6, 6, 6}));
    Opened o = open(build(rle8(4, 2, {0, 1})));
    EXPECT_EQ(o.frame->dataOrientation(), Imgo::RowsBottomUp);
    // Compressed rows have no fixed length, so a row's position is known only after decoding those
    // before it.
    EXPECT_FALSE(o.frame->isAccessModeSupported(2));
}

TEST_F(BmpRleTest, EarlyEndOfLineKeepsThePreviousRowsPixels)
{
    // Row 0: 100 x 9; row 1: 10 x 3, then EOL; EOB.
    const std::vector<Bytes> rows = readAll(build(rle8(100, 2, {100, 9, 10, 3, 0, 0, 0, 1})));
    // Row 0 has no end-of-line code: its 100 pixels fill it and the next run starts row 1. The
    // columns from 10 on are never written there and still show the 9 of row 0.
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(rows[1][static_cast<std::size_t>(i)], i < 10 ? 3 : 9) << i;
}

TEST_F(BmpRleTest, DeltaMovesRightAndDown)
{
    // Row 0: 6 x 1; row 1: 2 x 2 then delta (+2, +1) -> row 2 column 4; 2 x 4; EOB.
    const std::vector<Bytes> rows =
        readAll(build(rle8(6, 3, {6, 1, 2, 2, 0, 2, 2, 1, 2, 4, 0, 1})));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Bytes{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rows[1], (Bytes{2, 2, 1, 1, 1, 1}));
    // The delta leaves row 1 at column 2 and lands on column 4 of row 2. Skipped pixels keep what
    // the row before held: 2, 2 from row 1, and 1, 1 that go back to row 0.
    EXPECT_EQ(rows[2], (Bytes{2, 2, 1, 1, 4, 4}));
}

TEST_F(BmpRleTest, LiteralsAndRle4)
{
    // RLE8 literal of 3 with its pad byte, then a run.
    EXPECT_EQ(readAll(build(rle8(5, 1, {0, 3, 7, 8, 9, 0, 2, 1, 0, 1})))[0], (Bytes{7, 8, 9, 1, 1}));

    Layout l;
    l.bitCount = 4;
    l.compression = 2;
    l.width = 8;
    // Steps of 1 do not form a 4-bit gray ramp, so indices are delivered unscaled; with steps of
    // 17, 0xA would come out as 170.
    l.palette = grayPalette(16, 1);
    // Run of 3 alternating 0xA, 0xB; literal of 5 nibbles (3 bytes, one pad byte).
    l.pixels = {3, 0xAB, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1};
    EXPECT_EQ(readAll(build(l))[0], (Bytes{0xA, 0xB, 0xA, 1, 2, 3, 4, 5}));
}

TEST_F(BmpRleTest, DataEndingBeforeTheLastRowThrows)
{
    // After one complete row a lone count of 4 follows without its value, so the data breaks off
    // inside a code with two rows still to come.
    Opened o = open(build(rle8(4, 3, {4, 1, 0, 0, 4})));
    ASSERT_TRUE(o.frame);
    std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
    const auto caught = ImgoTest::catchImgo([&] { pullRows(*it, 8); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.code, 8);
    // An end-of-bitmap code ends the data early on purpose.
    EXPECT_EQ(readAll(build(rle8(4, 3, {4, 1, 0, 1}))).size(), 3u);
}
