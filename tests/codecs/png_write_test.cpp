// Writing PNG frames from a frame description: the PNG image each data model gives, the
// default and accepted properties, interlaced writing, and failures of the output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "codecs/png/png_frame_properties.h"
#include "codecs/png/png_frame_writer.h"
#include "png_test_support.h"

using namespace PngTest;
using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;
using DMA = Imgo::DataModelAttributes;
using Id = FormatCodecPropertyInterface::PropertyIdentifier;

namespace {

// Rows of 4-byte pixels R, G, B, A.
std::vector<Bytes> rgbaRows(std::uint32_t width, std::uint32_t height)
{
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(width * 4);
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = sampleAt(x, y, c);
        // The rows are kept as a vector of rows, not one block, because decode gives its rows in
        // the same shape and the tests compare the two directly.
        rows.push_back(row);
    }
    return rows;
}

// One byte per element, taken from channel 0 of the sample pattern. The mask keeps samples within
// the values a frame can hold: with 0x03 a sample of 0xB6 becomes 2, a valid index at 2 bits. For
// packed 1-bit rows bytesPerRow counts bytes, not pixels, and the mask stays 0xFF.
std::vector<Bytes> byteRows(std::uint32_t bytesPerRow, std::uint32_t height, unsigned mask = 0xFF)
{
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(bytesPerRow);
        for (std::uint32_t x = 0; x < bytesPerRow; ++x)
            row[x] = static_cast<unsigned char>(sampleAt(x, y, 0) & mask);
        rows.push_back(row);
    }
    return rows;
}

// A frame of the data model and bits, as the write descriptor describes it.
std::unique_ptr<PngFrameWriter> frame(int model, int bitsUsed, std::uint32_t width, std::uint32_t height)
{
    auto f = std::make_unique<PngFrameWriter>();
    f->setBitsUsedPerPixel(bitsUsed);
    // Setting the data model empties the property set, so tests add their properties only after
    // this helper has returned the frame.
    f->setDataModelType(model);
    // 24 used bits are carried in 32-bit pixels, so an RGB row is width * 4 bytes with one byte
    // per pixel unused. Other depths use all their bits.
    f->setBitsPerPixel(bitsUsed == 24 ? 32 : bitsUsed);
    // setDataSize takes the number of rows first, while this helper takes the width first.
    // Swapping the casts would go unnoticed for square frames only.
    f->setDataSize(static_cast<int>(height), static_cast<int>(width));
    return f;
}

// Writes the frame to memory and returns the whole PNG. The rows are taken by value and moved into
// the source, so a caller that passes a named vector still has it for comparing. A nonzero result
// is recorded as a failure without stopping the test, so the bytes returned may then be
// incomplete.
Bytes write(PngFrameWriter& f, std::vector<Bytes> rows, int bytesPerRow)
{
    MemoryRows source(std::move(rows), bytesPerRow);
    PngMemorySink sink;
    EXPECT_EQ(f.writeFrame(sink, source), 0);
    return sink.bytes();
}

// The defaults are values no PNG header holds. 0 is a real colour type (gray) and a real interlace
// value (none), so these two start at -1; a depth of 0 does not exist.
struct Header {
    int colorType = -1;
    int depth = 0;
    int interlace = -1;
};

// Reads the fields straight from the bytes, so that the header is checked without going through
// the decoder.
Header headerOf(const Bytes& file)
{
    Header h;
    // 29 bytes reach to the end of the IHDR data: 8 of signature, 4 of length, 4 of chunk type and
    // 13 of data. The data starts at offset 16 with two 4-byte sizes, which puts the depth at 24,
    // the colour type at 25 and the interlace method at 28. A shorter file keeps the defaults and
    // fails the comparisons.
    if (file.size() < 29)
        return h;
    h.depth = file[24];
    h.colorType = file[25];
    h.interlace = file[28];
    return h;
}

// A property with an identifier the frame does not know (or a correlation).
class OtherProperty : public FormatCodecPropertyInterface {
public:
    explicit OtherProperty(PropertyIdentifier id) { setIdentifier(id); }
    OtherProperty* clone() const override { return new OtherProperty(*this); }
};

// A density of another codec: written through its standard base.
class ForeignDensity : public Imgo::FormatCodecDensity {
public:
    // 300 per inch is a density whose value per metre, 11811, is checked where this class is used.
    ForeignDensity() : FormatCodecDensity(300, 300, PerInch) {}
    ForeignDensity* clone() const override { return new ForeignDensity(*this); }
    int valueForm() const override { return 1; }
};

// A sink with a budget of bytes. A write is taken whole or refused whole, and a refusal leaves the
// budget as it was: with 40 allowed, a write of 8 leaves 32, and a following write of 33 fails
// with 32 still left.
class FailingSink : public PngSink {
public:
    explicit FailingSink(std::size_t allowed) : allowed_(allowed) {}
    bool write(const unsigned char*, std::size_t size) noexcept override
    {
        // Comparing before subtracting keeps the unsigned budget from wrapping round to a huge
        // value, after which no write would fail.
        if (size > allowed_)
            return false;
        allowed_ -= size;
        return true;
    }

private:
    std::size_t allowed_;
};

}  // namespace

TEST(PngWrite, RgbWithoutAlphaDropsTheFourthByte)
{
    auto f = frame(DMA::Rgb, 24, 9, 4);
    EXPECT_EQ(f->colorType(), 2);
    const auto rows = rgbaRows(9, 4);
    // 36 is 9 pixels of 4 bytes: the input keeps its fourth byte although the PNG written has
    // three channels.
    const Bytes file = write(*f, rows, 36);
    EXPECT_EQ(headerOf(file).colorType, 2);
    EXPECT_EQ(headerOf(file).depth, 8);
    // Writing must leave the frame's own description unchanged.
    EXPECT_EQ(f->bitsUsedPerPixel(), 24);
    const Decoded d = decode(file);
    ASSERT_FALSE(d.failed);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 9; ++x) {
            // Only R, G and B are compared. The fourth input byte is never stored, and the decoder
            // fills its place with 255, so comparing whole rows would fail.
            EXPECT_EQ(std::memcmp(&d.rows[y][4 * x], &rows[y][4 * x], 3), 0);
            EXPECT_EQ(d.rows[y][4 * x + 3], 255);
        }
}

TEST(PngWrite, RgbaKeepsItsAlpha)
{
    auto f = frame(DMA::Rgb, 32, 9, 4);
    const PngTransparency alpha(6);
    ASSERT_TRUE(f->setProperty(&alpha));
    const auto rows = rgbaRows(9, 4);
    const Bytes file = write(*f, rows, 36);
    EXPECT_EQ(headerOf(file).colorType, 6);
    const Decoded d = decode(file);
    EXPECT_EQ(d.rows, rows);

    // 32 bits used are RGBA with no property, and with a transparency of another model.
    auto plain = frame(DMA::Rgb, 32, 9, 4);
    const Bytes plainFile = write(*plain, rows, 36);
    EXPECT_EQ(headerOf(plainFile).colorType, 6);
    EXPECT_EQ(decode(plainFile).rows, rows);
    // The transparency is accepted by setProperty yet does not change the image type: the 32 used
    // bits decide.
    auto keyed = frame(DMA::Rgb, 32, 9, 4);
    const PngTransparency key(2);
    ASSERT_TRUE(keyed->setProperty(&key));
    EXPECT_EQ(headerOf(write(*keyed, rows, 36)).colorType, 6);
}

TEST(PngWrite, DataModelsGiveTheirPngImages)
{
    // For width 11, bytesPerRow shows how the input is laid out. One-bit rows are packed, 11 bits
    // in 2 bytes, while 2-bit and 4-bit palette rows hold one index per byte and are packed by the
    // writer. The depth is that of the file, not of the input.
    struct Case {
        const char* name;
        int model;
        int bitsUsed;
        int bytesPerRow;  // of input rows for width 11
        unsigned mask;
        int colorType;
        int depth;
    } cases[] = {
        {"gray", DMA::Gray, 8, 11, 0xFF, 0, 8},
        {"bitonal", DMA::Bitonal, 1, 2, 0xFF, 0, 1},
        {"palette 1", DMA::Palette, 1, 2, 0xFF, 3, 1},
        {"palette 2", DMA::Palette, 2, 11, 0x03, 3, 2},
        {"palette 4", DMA::Palette, 4, 11, 0x0F, 3, 4},
        {"palette 8", DMA::Palette, 8, 11, 0xFF, 3, 8},
    };
    for (const Case& c : cases) {
        auto f = frame(c.model, c.bitsUsed, 11, 3);
        Bytes palette;
        // Builds a full palette of 2^bitsUsed entries, and none for the other models, since the
        // model is part of the loop condition. At 2 bits there are 4 entries, entry 1 being (1, 0,
        // 254). Entry 0 is (0, 0, 255), which is not black, so 1-bit rows are not inverted on
        // reading.
        for (int i = 0; i < (1 << c.bitsUsed) && c.model == DMA::Palette; ++i)
            palette.insert(palette.end(), {static_cast<unsigned char>(i), 0, static_cast<unsigned char>(255 - i)});
        // setPalette gets a bare pointer with no length, so the number of entries has to be given
        // separately: 12 bytes are 4 entries. Gray and bitonal frames give 0.
        f->setNumPaletteEntries(static_cast<int>(palette.size() / 3));
        f->setPalette(palette.data());
        const auto rows = byteRows(static_cast<std::uint32_t>(c.bytesPerRow), 3, c.mask);
        const Bytes file = write(*f, rows, c.bytesPerRow);
        EXPECT_EQ(headerOf(file).colorType, c.colorType) << c.name;
        EXPECT_EQ(headerOf(file).depth, c.depth) << c.name;
        const Decoded d = decode(file);
        ASSERT_FALSE(d.failed) << c.name << ": " << d.rowError;
        // For gray and bitonal both sides are empty, which also checks that no palette was
        // written.
        EXPECT_EQ(d.frame.palette, palette) << c.name;
        for (std::size_t y = 0; y < 3; ++y) {
            if (c.bitsUsed == 1) {
                // Bitonal bits come back as written (the writer inverts them into 1-bit
                // gray as the reader inverts them out); so do 1-bit palette bits, whose
                // entry 0 is not black. The padding bits after the 11 pixels are not kept.
                EXPECT_EQ(d.rows[y][0], rows[y][0]) << c.name;
                // 11 pixels fill the first byte and the top 3 bits of the second, hence the mask
                // 0xE0.
                EXPECT_EQ(d.rows[y][1] & 0xE0, rows[y][1] & 0xE0) << c.name;
            } else {
                EXPECT_EQ(d.rows[y], rows[y]) << c.name;
            }
        }
    }
}

TEST(PngWrite, BitonalFramesKeepTheirBitsAndTheirTwoColours)
{
    // The palette holds the colours of a clear and a set bit. White and black (or no
    // colours) give 1-bit gray, a set bit black (gray 0); black and white 1-bit gray as
    // given; other pairs a 1-bit palette of them whose indexes are the bits. Read back, a
    // frame shows the same colours: gray comes back with a set bit black, and a palette
    // whose entry 0 is black comes back inverted with its two entries swapped.
    struct Case {
        const char* name;
        Bytes palette;
        int colorType;
        bool storedInverted;  // the reader inverts the file's bits
        bool rowsInverted;    // ... so the rows come back inverted
        Bytes delivered;      // the palette read back
        bool entryAlphas = false;  // a palette transparency, which gray cannot hold
    } cases[] = {
        {"no colours", {}, 0, true, false, {}},
        {"black, white", {0, 0, 0, 255, 255, 255}, 0, true, true, {}},
        {"white, black", {255, 255, 255, 0, 0, 0}, 0, true, false, {}},
        {"blue, yellow", {0, 0, 255, 255, 255, 0}, 3, false, false, {0, 0, 255, 255, 255, 0}},
        {"black, blue", {0, 0, 0, 0, 0, 255}, 3, true, true, {0, 0, 255, 0, 0, 0}},
        {"white, red", {255, 255, 255, 255, 0, 0}, 3, false, false, {255, 255, 255, 255, 0, 0}},
        {"white, black with alphas", {255, 255, 255, 0, 0, 0}, 3, false, false, {255, 255, 255, 0, 0, 0}, true},
    };
    // 16 pixels fill exactly 2 bytes, so there are no padding bits and whole rows can be compared.
    // The second row alternates its bits, so a shifted or reordered pixel in an interlaced image
    // shows up.
    const std::vector<Bytes> rows = {{0xF0, 0x0F}, {0xAA, 0x55}};
    for (const Case& c : cases) {
        for (int interlace : {0, 1}) {
            auto f = frame(DMA::Bitonal, 1, 16, 2);
            f->setNumPaletteEntries(static_cast<int>(c.palette.size() / 3));
            f->setPalette(c.palette.data());
            const PngInterlacing interlaced(interlace == 1);
            ASSERT_TRUE(f->setProperty(&interlaced));
            PngTransparency alphas(3);
            unsigned char table[256];
            std::fill(table, table + 256, 255);
            // Entry 1 is the colour of a set bit. An alpha of 128 can be told apart from both the
            // opaque 255 and a missing value. The table is prepared for each case but given to the
            // frame only where entryAlphas is set.
            table[1] = 128;
            ASSERT_TRUE(alphas.setPaletteAlphas(table));
            if (c.entryAlphas) {
                ASSERT_TRUE(f->setProperty(&alphas));
            }
            const Bytes file = write(*f, rows, 2);
            EXPECT_EQ(headerOf(file).colorType, c.colorType) << c.name;
            EXPECT_EQ(headerOf(file).depth, 1) << c.name;
            EXPECT_EQ(headerOf(file).interlace, interlace) << c.name;
            const Decoded d = decode(file);
            ASSERT_FALSE(d.failed) << c.name << ": " << d.rowError;
            EXPECT_EQ(d.frame.modelType, DMA::Bitonal) << c.name;
            EXPECT_EQ(d.frame.palette, c.delivered) << c.name;
            // The flag tells how the decoder treats the file's bits, not whether the rows differ
            // from the input. For white and black the writer inverts and the reader inverts back,
            // so the flag is true and the rows are unchanged.
            EXPECT_EQ(d.frame.invert, c.storedInverted) << c.name;
            std::vector<Bytes> expected = rows;
            // For black and white the bits are stored as given and inverted by the reader, so 0xF0
            // comes back as 0x0F. The cast is needed because ~ works on int and would give a
            // negative number.
            for (Bytes& row : expected)
                for (unsigned char& b : row)
                    b = static_cast<unsigned char>(c.rowsInverted ? ~b : b);
            EXPECT_EQ(d.rows, expected) << c.name << " interlace " << interlace;
            if (c.entryAlphas) {
                // The alphas are read from the tRNS chunk through a second decoder. The header has
                // to be read first, since that is what fills the info structure being asked.
                PngMemorySource source(file.data(), file.size());
                PngDecoder decoder(source);
                ASSERT_TRUE(decoder.readHeader());
                png_bytep trns = nullptr;
                int count = 0;
                ASSERT_NE(png_get_tRNS(decoder.png(), decoder.info(), &trns, &count, nullptr), 0u);
                // The table has 256 alphas, but the chunk holds just one for each of the two
                // palette entries.
                ASSERT_EQ(count, 2);
                EXPECT_EQ(trns[1], 128);
            }
        }
    }
}

TEST(PngWrite, AnInterlacedWriteKeepsNoSecondRawCopyOfTheImage)
{
    // 3000 x 3000 RGBA is 36 MB of rows; they are kept deflated between the passes.
    class PatternRows final : public PngRowSource {
    public:
        int numRows() override { return 3000; }
        int bytesPerRow() override { return 12000; }
        void start() override { y_ = 0; }
        const unsigned char* getRow() override
        {
            // i / 4 is the pixel's column, so all four channels of a pixel are equal and the value
            // grows slowly along both axes: column 100 of row 28 gives 128 / 64 = 2. The largest
            // value is (2999 + 2999) / 64 = 93, so the cast loses nothing. Such smooth rows
            // deflate well, which the memory limit relies on.
            for (std::size_t i = 0; i < row_.size(); ++i)
                row_[i] = static_cast<unsigned char>((i / 4 + static_cast<std::size_t>(y_)) / 64);
            return row_.data();
        }
        bool nextRow() override { return ++y_ < 3000; }
        void finish() override {}

    private:
        Bytes row_ = Bytes(12000);
        int y_ = 0;
    };
    auto f = frame(DMA::Rgb, 32, 3000, 3000);
    const PngTransparency alpha(6);
    const PngInterlacing interlaced(true);
    ASSERT_TRUE(f->setProperty(&alpha));
    ASSERT_TRUE(f->setProperty(&interlaced));
    PatternRows rows;
    PngMemorySink sink;
    // ru_maxrss is the peak of the process and never goes down, so the difference is how far the
    // write pushed that peak. Both readings must be taken before decode, which holds all the rows
    // at once.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_EQ(f->writeFrame(sink, rows), 0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // 24 MB is well under the 36 MB of raw rows, so a writer that kept them all would go over it
    // when starting from its peak.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 24L * 1024);  // kilobytes
    const Decoded d = decode(sink.bytes());
    ASSERT_FALSE(d.failed) << d.rowError;
    ASSERT_EQ(d.rows.size(), 3000u);
    PatternRows expected;
    // The rows fall into different Adam7 passes: row 0 gets pixels from passes 1, 2, 4 and 6, row
    // 1234 (2 modulo 4) from passes 5 and 6, and the odd rows 1, 7 and 2999 from pass 7 alone. Row
    // 2999 is also the last.
    for (int y : {0, 1, 7, 1234, 2999}) {
        // The source only moves forward, so each checked row is reached by starting again and
        // stepping y times.
        expected.start();
        for (int k = 0; k < y; ++k)
            expected.nextRow();
        EXPECT_EQ(d.rows[std::size_t(y)], Bytes(expected.getRow(), expected.getRow() + 12000)) << y;
    }
}

TEST(PngWrite, InterlacedWriteIsComplete)
{
    auto f = frame(DMA::Rgb, 32, 23, 19);
    const PngTransparency alpha(6);
    const PngInterlacing interlaced(true);
    ASSERT_TRUE(f->setProperty(&alpha));
    ASSERT_TRUE(f->setProperty(&interlaced));
    const auto rows = rgbaRows(23, 19);
    // The source is built here and not through write(), because its call counters are checked
    // afterwards.
    MemoryRows source(rows, 23 * 4);
    PngMemorySink sink;
    ASSERT_EQ(f->writeFrame(sink, source), 0);
    // Interlacing has seven passes, but the source is gone through just once, from start to
    // finish. 19 rows need 18 steps between them.
    EXPECT_EQ(source.starts, 1);
    EXPECT_EQ(source.nexts, 18);
    EXPECT_EQ(source.finishes, 1);
    const Bytes& file = sink.bytes();
    EXPECT_EQ(headerOf(file).interlace, 1);
    // The closing IEND chunk: a length of 0, the type and the CRC, which is constant because the
    // chunk has no data. Finding it at the very end shows that the file was finished and that
    // nothing follows it.
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(file.size(), iend.size());
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), file.end() - 12));
    const Decoded d = decode(file);
    EXPECT_FALSE(d.failed) << d.rowError;
    EXPECT_EQ(d.rows, rows);
}

TEST(PngWrite, PropertiesPutTheirChunks)
{
    auto f = frame(DMA::Palette, 8, 4, 2);
    const unsigned char palette[] = {0, 0, 0, 9, 9, 9, 200, 100, 50};
    f->setNumPaletteEntries(3);
    f->setPalette(palette);
    PngDensity density;
    density.setValues(72, 72);
    density.setUnits(Imgo::FormatCodecDensity::PerInch);
    PngText title(StringBuffer(), 100, PngText::Title);
    const unsigned char text[] = "A title";
    // sizeof counts the terminating zero, so the buffer is 8 bytes for 7 characters. The text read
    // back must still be the 7 characters.
    title.setValue(StringBuffer(sizeof text, text, StringBuffer::Ascii));
    PngTransparency alphas(3);
    unsigned char table[256];
    std::fill(table, table + 256, 255);
    table[1] = 0;
    alphas.setPaletteAlphas(table);
    PngHistogram histogram;
    const unsigned short frequencies[] = {3, 4, 1};
    // There is one frequency for each of the three palette entries.
    histogram.setHistogram(3, frequencies);
    const ForeignDensity foreign;
    const PngCompression best(PngCompressionType::Level9);
    for (const FormatCodecPropertyInterface* p :
         std::initializer_list<const FormatCodecPropertyInterface*>{&density, &title, &alphas, &histogram, &best})
        ASSERT_TRUE(f->setProperty(p));
    // The mask leaves only the indexes 0 and 1, which lie within the palette of three entries.
    const Bytes file = write(*f, byteRows(4, 2, 0x01), 4);

    PngMemorySource source(file.data(), file.size());
    PngDecoder decoder(source);
    ASSERT_TRUE(decoder.readHeader());
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    ASSERT_NE(png_get_pHYs(decoder.png(), decoder.info(), &x, &y, &unit), 0u);
    // PNG stores pixels per metre as a whole number: 72 x 39.37 is 2834.64, and the fraction is
    // cut off, not rounded up to 2835.
    EXPECT_EQ(x, 2834u);
    EXPECT_EQ(y, 2834u);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(decoder.png(), decoder.info(), &texts, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(texts[0].text, "A title");
    png_bytep trns = nullptr;
    int numTrans = 0;
    ASSERT_NE(png_get_tRNS(decoder.png(), decoder.info(), &trns, &numTrans, nullptr), 0u);
    // 256 alphas were set, but the chunk stops at the number of palette entries.
    EXPECT_EQ(numTrans, 3);
    EXPECT_EQ(trns[1], 0);
    png_uint_16p hist = nullptr;
    ASSERT_NE(png_get_hIST(decoder.png(), decoder.info(), &hist), 0u);
    EXPECT_EQ(hist[1], 4);

    // A density of another codec is written from its standard fields.
    auto g = frame(DMA::Gray, 8, 4, 2);
    ASSERT_TRUE(g->setProperty(&foreign));
    const Bytes grayFile = write(*g, byteRows(4, 2), 4);
    PngMemorySource graySource(grayFile.data(), grayFile.size());
    PngDecoder grayDecoder(graySource);
    ASSERT_TRUE(grayDecoder.readHeader());
    ASSERT_NE(png_get_pHYs(grayDecoder.png(), grayDecoder.info(), &x, &y, &unit), 0u);
    EXPECT_EQ(x, 11811u);  // 300 x 39.37
}

TEST(PngWrite, AcceptedProperties)
{
    auto palette = frame(DMA::Palette, 8, 4, 2);
    auto gray = frame(DMA::Gray, 8, 4, 2);
    const PngGraySignificantBits bits;
    const PngHistogram histogram;
    // Acceptance depends on the data model: gray significant bits go with gray only and a
    // histogram with a palette only. A refusal is a false result, not an exception, and a null
    // property is refused the same way.
    EXPECT_FALSE(palette->setProperty(&bits));
    EXPECT_TRUE(palette->setProperty(&histogram));
    EXPECT_TRUE(gray->setProperty(&bits));
    EXPECT_FALSE(gray->setProperty(&histogram));
    EXPECT_FALSE(gray->setProperty(nullptr));

    const OtherProperty correlation(Id::Correlation);
    const OtherProperty organization(Id::DataOrganization);
    const OtherProperty compression(Id::Compression);  // another codec's: kept, not written
    EXPECT_FALSE(gray->setProperty(&correlation));
    // A correlation is taken only when the second argument allows it.
    EXPECT_TRUE(gray->setProperty(&correlation, true));
    EXPECT_FALSE(gray->setProperty(&organization));
    EXPECT_TRUE(gray->setProperty(&compression));
    // The three are the significant bits, the correlation and the foreign compression. The refused
    // properties left nothing in the set.
    EXPECT_EQ(gray->properties().numProperties(), 3);

    std::vector<Id> seen;
    MemoryRows rows(byteRows(4, 2), 4);
    PngMemorySink sink;
    EXPECT_EQ(gray->writeFrame(sink, rows, [&](const FormatCodecPropertyInterface& p) { seen.push_back(p.getIdentifier()); }),
              0);
    // The callback gets the correlation alone. The significant bits and the foreign compression
    // are in the set too but are not reported.
    EXPECT_EQ(seen, std::vector<Id>{Id::Correlation});

    // A new data model starts from an empty set.
    palette->setDataModelType(DMA::Palette);
    EXPECT_EQ(palette->properties().numProperties(), 0);
}

TEST(PngWrite, RequiredPropertiesAndDefaults)
{
    DistinctPropertyTexts texts;
    PngFrameWriter f;
    // The requirements are added one at a time: the model alone is not enough, nor is the model
    // with its bits, and a width of 0 does not count as a size.
    EXPECT_FALSE(f.requiredPropertiesSet());
    f.setDataModelType(DMA::Gray);
    EXPECT_FALSE(f.requiredPropertiesSet());
    f.setBitsPerPixel(8);
    EXPECT_FALSE(f.requiredPropertiesSet());
    f.setDataSize(3, 0);
    EXPECT_FALSE(f.requiredPropertiesSet());
    f.setDataSize(3, 5);
    EXPECT_TRUE(f.requiredPropertiesSet());
    // No data model is set here: 24 used bits in 32-bit pixels, together with a size, are
    // sufficient.
    PngFrameWriter byBits;
    byBits.setBitsUsedPerPixel(24);
    byBits.setBitsPerPixel(32);
    byBits.setDataSize(1, 1);
    EXPECT_TRUE(byBits.requiredPropertiesSet());

    auto defaults = f.newDefaultPropertySet();
    std::vector<int> ids;
    for (defaults->start(); !defaults->endOfList(); defaults->step()) {
        FormatCodecPropertyInterface* p = defaults->openProperty();
        auto* custom = dynamic_cast<PngCustomProperty*>(p);
        // PNG's own properties are listed as 100 + pngId, which keeps them apart from the standard
        // identifiers in the same list. The cast gives null for a standard property.
        ids.push_back(custom != nullptr ? 100 + custom->pngId() : p->getIdentifier());
    }
    // The order is compared as well as the contents. The gray frame has 20 defaults; the RGB frame
    // below has one fewer.
    EXPECT_EQ(ids, (std::vector<int>{Id::Transparency, Id::Compression, 100, Id::Density, 101, 102, 115, 106, 107,
                                     108, 109, 110, 111, 112, 113, 114, Id::Color, 103, 105, 116}));
    PngFrameWriter rgb;
    rgb.setDataModelType(DMA::Rgb);
    EXPECT_EQ(rgb.newDefaultPropertySet()->numProperties(), 19);  // no gray significant bits

    // By name: defaults of the matching class.
    auto title = f.newProperty(textOf(11157));
    ASSERT_NE(dynamic_cast<PngText*>(title.get()), nullptr);
    EXPECT_EQ(dynamic_cast<PngText*>(title.get())->keyword(), PngText::Title);
    StringBuffer value;
    dynamic_cast<PngText*>(title.get())->getValue(value);
    EXPECT_EQ(value.type(), StringBuffer::Utf16);
    auto warning = f.newProperty(textOf(11151));
    EXPECT_EQ(dynamic_cast<PngText*>(warning.get())->keyword(), PngText::Warning);
    EXPECT_NE(dynamic_cast<PngHistogram*>(f.newProperty(textOf(11167)).get()), nullptr);
    EXPECT_NE(dynamic_cast<PngCompression*>(f.newProperty(textOf(11173)).get()), nullptr);
    EXPECT_NE(dynamic_cast<PngGraySignificantBits*>(f.newProperty(textOf(11169)).get()), nullptr);
    // Lookup by name follows the data model too: the name that gave an object for the gray frame
    // gives null for RGB. An unknown name also gives null, so callers must check the result.
    EXPECT_EQ(rgb.newProperty(textOf(11169)), nullptr);
    EXPECT_EQ(f.newProperty(textOf(99999)), nullptr);
    auto transparency = f.newProperty(textOf(11103));
    EXPECT_EQ(dynamic_cast<PngTransparency*>(transparency.get())->getTransparencyModel(),
              Imgo::FormatCodecTransparency::GrayAlphas);

    // By identifier.
    auto compression = f.newProperty(Id::Compression);
    EXPECT_EQ(dynamic_cast<PngCompression*>(compression.get())->getSelectedIndex(), 3);
    EXPECT_NE(dynamic_cast<PngDensity*>(f.newProperty(Id::Density).get()), nullptr);
    EXPECT_NE(dynamic_cast<PngBackground*>(f.newProperty(Id::Color).get()), nullptr);
    // Not every identifier has a default to create; for these two the result is null.
    EXPECT_EQ(f.newProperty(Id::Correlation), nullptr);
    EXPECT_EQ(f.newProperty(Id::LatLon), nullptr);
}

TEST(PngWrite, SecondWriteWritesNothing)
{
    auto f = frame(DMA::Gray, 8, 4, 2);
    MemoryRows rows(byteRows(4, 2), 4);
    PngMemorySink first;
    ASSERT_EQ(f->writeFrame(first, rows), 0);
    EXPECT_TRUE(f->written());
    PngMemorySink second;
    // A frame can be written once. A further call returns 0, the same as success, and leaves the
    // sink untouched, so each output needs a frame of its own.
    EXPECT_EQ(f->writeFrame(second, rows), 0);
    EXPECT_TRUE(second.bytes().empty());
}

TEST(PngWrite, FilesAreCreatedExclusively)
{
    TempDir dir;
    const std::string path = dir.file("out.png");
    auto f = frame(DMA::Gray, 8, 4, 2);
    MemoryRows rows(byteRows(4, 2), 4);
    ASSERT_EQ(f->writeFrameToFile(path, rows), 0);
    const Decoded d = decode(readFile(path));
    EXPECT_EQ(d.rows, byteRows(4, 2));

    // An existing file is left alone.
    writeFile(dir.file("existing.png"), {1, 2, 3});
    // A new frame is needed: f is already written and would return 0 without trying to create the
    // file.
    auto g = frame(DMA::Gray, 8, 4, 2);
    // A file that cannot be created gives -1, whereas rows that do not fit or a failing output
    // throw PngError.
    EXPECT_EQ(g->writeFrameToFile(dir.file("existing.png"), rows), -1);
    EXPECT_EQ(readFile(dir.file("existing.png")), (Bytes{1, 2, 3}));
    auto h = frame(DMA::Gray, 8, 4, 2);
    EXPECT_EQ(h->writeFrameToFile(dir.file("no/such/dir.png"), rows), -1);
}

TEST(PngWrite, OutputFailuresAreErrors)
{
    // Runs a write that must throw PngError and checks its code and texts. ADD_FAILURE is reached
    // only when nothing was thrown; an exception of another type is not caught here and is
    // reported by the test framework.
    auto expectCorrupt = [](const std::function<void()>& run, const char* name) {
        try {
            run();
            ADD_FAILURE() << name << ": no error";
        } catch (const PngError& e) {
            EXPECT_EQ(e.code(), PngError::CorruptImageFile) << name;
            EXPECT_EQ(e.message(), "Corrupt image file") << name;
            EXPECT_EQ(e.detail(), "Write Error") << name;
        }
    };
    // The budgets make the output fail at different points: 0 refuses the first bytes, 40 is
    // enough for the signature and the IHDR chunk (8 + 25 = 33 bytes) but not for a whole image,
    // and 100 lets a little more through.
    for (std::size_t allowed : {0, 40, 100}) {
        auto f = frame(DMA::Gray, 8, 64, 64);
        MemoryRows rows(byteRows(64, 64), 64);
        FailingSink sink(allowed);
        expectCorrupt([&] { f->writeFrame(sink, rows); }, "failing sink");
    }

    // A full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // /dev/full opens normally, but writing to it fails with "no space left". Where the device
    // does not exist this part is skipped. The sink adopts the descriptor, so the test does not
    // close it.
    if (full >= 0) {
        auto sink = PngFileSink::adopt(full);
        auto f = frame(DMA::Gray, 8, 64, 64);
        MemoryRows rows(byteRows(64, 64), 64);
        expectCorrupt([&] { f->writeFrame(*sink, rows); }, "/dev/full");
    }
}

TEST(PngWrite, RowsMustMatchTheFrame)
{
    TempDir dir;
    // The frame is 8 x 4 gray at 8 bits and so needs exactly 4 rows of at least 8 bytes. Each case
    // breaks one of these by one.
    struct Case {
        const char* name;
        int rows;
        int bytesPerRow;
    } cases[] = {{"too few rows", 3, 8}, {"too many rows", 5, 8}, {"rows too short", 4, 7}};
    for (const Case& c : cases) {
        auto f = frame(DMA::Gray, 8, 8, 4);
        MemoryRows rows(byteRows(static_cast<std::uint32_t>(c.bytesPerRow), static_cast<std::uint32_t>(c.rows)),
                        c.bytesPerRow);
        const std::string path = dir.file(std::string(c.name) + ".png");
        try {
            f->writeFrameToFile(path, rows);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PngError& e) {
            EXPECT_EQ(e.code(), PngError::RowIteratorMismatch) << c.name;
            EXPECT_EQ(e.message(), "RowIterator-Set Parameters mismatch") << c.name;
        }
        // The file is created before the mismatch can show, at least when there are too few rows,
        // so a failed write has to remove it again.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // Longer rows are fine: only the frame's width is taken.
    auto f = frame(DMA::Gray, 8, 8, 4);
    MemoryRows wide(byteRows(12, 4), 12);
    PngMemorySink sink;
    EXPECT_EQ(f->writeFrame(sink, wide), 0);
}

TEST(PngWrite, HeaderErrorsComeFromLibpng)
{
    // setUp runs after the common 8-bit settings and may override them. The frame is built without
    // the frame() helper so that each case chooses when the model is set, as the scale has to
    // follow it.
    struct Case {
        const char* name;
        std::function<void(PngFrameWriter&)> setUp;
    } cases[] = {
        {"palette without entries", [](PngFrameWriter& f) { f.setDataModelType(DMA::Palette); }},
        {"palette larger than its depth",
         [](PngFrameWriter& f) {
             f.setBitsUsedPerPixel(2);
             f.setDataModelType(DMA::Palette);
             const Bytes palette(16 * 3, 7);
             // 16 entries are more than the 2^2 = 4 that a 2-bit index can address.
             f.setNumPaletteEntries(16);
             f.setPalette(palette.data());
         }},
        {"default scale", [](PngFrameWriter& f) {
             f.setDataModelType(DMA::Gray);
             const PngScale scale;
             f.setProperty(&scale);
         }},
    };
    for (const Case& c : cases) {
        PngFrameWriter f;
        f.setBitsUsedPerPixel(8);
        f.setBitsPerPixel(8);
        f.setDataSize(2, 4);
        c.setUp(f);
        MemoryRows rows(byteRows(4, 2, 0x03), 4);
        PngMemorySink sink;
        try {
            f.writeFrame(sink, rows);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PngError& e) {
            EXPECT_EQ(e.code(), PngError::CorruptImageFile) << c.name;
            EXPECT_EQ(e.message(), "Corrupt image file") << c.name;
        }
        // The error comes while the header is being prepared, so not even the signature may have
        // reached the sink.
        EXPECT_TRUE(sink.bytes().empty()) << c.name;
    }
}
