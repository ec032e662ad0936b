// CCITTDecoder: hand-built streams for each mode's framing, the silent row
// corrections, premature ends, bad codes and hostile run sequences.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "codec/ccitt_decoder.h"
#include "codec/ccitt_tables.h"
#include "ccitt_test_support.h"
#include "runtime/exceptions.h"
#include "support/imgo_test_support.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

using namespace ccitt_test;

namespace {

const std::string eol = "000000000001";
const std::string white1728 = "010011011" "00110101";  // make-up 1728, terminating 0

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (Imgo::IMGOException* e) {
        std::unique_ptr<Imgo::IMGOException> owned(e);
        return Imgo::toUtf8(*e->getMessage());
    }
    return "(no exception)";
}

TEST(CcittDecoder, BlankGroup4PageIsOneV0BitPerRow)
{
    // 10 rows of V0 against the white reference, then EOFB.
    BitWriter bits;
    bits << "1111111111" << eol << eol;
    const Decoded page = decode(CCITTDecoder::Group4, 1, 0, 1728, 10, bits.bytes(), 0xAA);
    EXPECT_TRUE(page.complete);
    ASSERT_EQ(page.rows.size(), 2160u);
    EXPECT_EQ(page.rows, Bytes(2160, 0));

    // Asking for more rows than the block holds: the end-of-block code is no row.
    const Decoded more = decode(CCITTDecoder::Group4, 1, 0, 1728, 11, bits.bytes(), 0xAA);
    EXPECT_FALSE(more.complete);
    EXPECT_EQ(Bytes(more.rows.begin(), more.rows.begin() + 2160), Bytes(2160, 0));
    EXPECT_EQ(Bytes(more.rows.begin() + 2160, more.rows.end()), Bytes(216, 0xAA));
}

TEST(CcittDecoder, ZeroFillBeforeEndOfLineIsIgnored)
{
    // Row 1: white 4, black 3 (10), white 9 (10100); row 2: all white 16 (101010).
    BitWriter plain, filled;
    plain << eol << "1011" "10" "10100" << eol << "101010";
    filled << "00000000" "00000000" "0000" << eol << "1011" "10" "10100" << "0000000" << eol << "101010";
    const Decoded a = decode(CCITTDecoder::Group3OneD, 1, 0, 16, 2, plain.bytes());
    const Decoded b = decode(CCITTDecoder::Group3OneD, 1, 0, 16, 2, filled.bytes());
    EXPECT_TRUE(a.complete);
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(a.rows, (Bytes{0x0E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(a.rows, b.rows);
}

TEST(CcittDecoder, RowsAreCutOrFilledToTheWidth)
{
    // Width 16. Row 1: white 10 (00111) + black 11 (0000101) = width + 5, cut;
    // row 2: white 16 (101010) read from where row 1's codes ended.
    BitWriter bits;
    bits << "00111" "0000101" << "101010";
    const Decoded cut = decode(CCITTDecoder::ModifiedHuffman, 1, 0, 16, 2, bits.bytes());
    EXPECT_TRUE(cut.complete);
    EXPECT_EQ(cut.rows, (Bytes{0x00, 0x3F, 0x00, 0x00}));

    // An end-of-line code after white 2, black 3: the rest of the row is white.
    BitWriter shortRow;
    shortRow << eol << "0111" "10" << eol << "0111" "10" "0111" "0011" "1110";  // 2w 3b 2w 5b 6w... cut
    const Decoded filled = decode(CCITTDecoder::Group3OneD, 1, 0, 16, 2, shortRow.bytes());
    EXPECT_TRUE(filled.complete);
    EXPECT_EQ(filled.rows[0], 0x38);
    EXPECT_EQ(filled.rows[1], 0x00);
    EXPECT_EQ(filled.rows[2], 0x39);
    EXPECT_EQ(filled.rows[3], 0xF0);
}

TEST(CcittDecoder, DataEndingInsideRowThreeWritesThreeRows)
{
    const int width = 300;
    const Bytes page = generatePage(width, 10, 7, 80);
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(CCITTEncoder::Group4, 1, 0, width);
    Bytes out(8192);
    encoder->start(out.data(), static_cast<int>(out.size()));
    int afterTwo = 0, afterThree = 0, written = 0;
    const int stride = bytesPerRow(width);
    encoder->encodeRows(page.data(), 2 * stride, afterTwo);
    encoder->encodeRows(page.data() + 2 * stride, stride, written);
    afterThree = afterTwo + written;
    ASSERT_GT(afterThree - afterTwo, 4);
    const Bytes truncated(out.begin(), out.begin() + afterTwo + 2);

    const Decoded result = decode(CCITTDecoder::Group4, 1, 0, width, 10, truncated, 0xAA);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(Bytes(result.rows.begin(), result.rows.begin() + 2 * stride),
              Bytes(page.begin(), page.begin() + 2 * stride));
    EXPECT_NE(Bytes(result.rows.begin() + 2 * stride, result.rows.begin() + 3 * stride), Bytes(stride, 0xAA));
    EXPECT_EQ(Bytes(result.rows.begin() + 3 * stride, result.rows.end()), Bytes(7 * stride, 0xAA));
}

TEST(CcittDecoder, BadCodesNameTheirTableAndPosition)
{
    struct Case {
        int mode;
        std::string bits;
        std::string message;
    };
    const Case cases[] = {
        {CCITTDecoder::ModifiedHuffman, "00000000" "1", "Bad code word in WhiteTable at scanline (x 0)"},
        // white 10, then eight zeros and a 1 where a black code should start
        {CCITTDecoder::ModifiedHuffman, "00111" "000000001", "Bad code word in BlackTable at scanline (x 10)"},
        {CCITTDecoder::Group3OneD, eol + "000000001", "Bad code word in WhiteTable at scanline (x 0)"},
        // horizontal white 1, black 0 ends at x 1; then 0000000 and a 1: no mode code
        {CCITTDecoder::Group4, "001" "000111" "0000110111" "00000001", "Bad code word in MainTable at scanline (x 1)"},
        {CCITTDecoder::Group4, eol + "1000", "Bad code word in EOL at scanline (x 0)"},
    };
    for (const Case& c : cases) {
        BitWriter bits;
        bits << c.bits << "11111111";
        EXPECT_EQ(messageOf([&] { decode(c.mode, 1, 0, 64, 2, bits.bytes()); }), c.message) << c.bits;
    }
    // The decoder stays usable after a new start.
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setup(CCITTDecoder::Group4, 1, 0, 64);
    BitWriter bad, good;
    bad << "001" "000111" "0000110111" "00000001" "1111";
    good << "1";
    Bytes row(8, 0xAA);
    EXPECT_NE(messageOf([&] { decoder->decodeBlock(bad.bytes().data(), static_cast<int>(bad.bytes().size()), row.data(), 8); }), "(no exception)");
    EXPECT_TRUE(decoder->decodeBlock(good.bytes().data(), 1, row.data(), 8));
    EXPECT_EQ(row, Bytes(8, 0));
}

TEST(CcittDecoder, BitOrderFlagReversesEachByte)
{
    const Bytes page = generatePage(200, 20, 3);
    const Bytes msb = encode(CCITTEncoder::Group4, 0, 200, page);
    Bytes lsb(msb);
    for (unsigned char& b : lsb)
        b = ccitt::reversedBits[b];
    EXPECT_EQ(decode(CCITTDecoder::Group4, 1, 0, 200, 20, msb).rows, page);
    EXPECT_EQ(decode(CCITTDecoder::Group4, 0, 0, 200, 20, lsb).rows, page);
    const Decoded wrongOrder = [&] {
        try {
            return decode(CCITTDecoder::Group4, 0, 0, 200, 20, msb);
        } catch (Imgo::IMGOException* e) {
            delete e;
            return Decoded{};
        }
    }();
    EXPECT_NE(wrongOrder.rows, page);
}

// A stream that hands out one byte per read, to take the decoder off its block path.
class TrickleStream : public Imgo::DataStreamInterface {
public:
    explicit TrickleStream(Bytes data) : data_(std::move(data)) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        bytesRead = -1;
        if (bytes <= 0 || position_ >= data_.size())
            return;
        *buffer = data_[position_++];
        bytesRead = 1;
        ++reads;
    }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int) override { return true; }
    bool rewind() override { position_ = 0; return true; }
    void close() override {}
    int reads = 0;

private:
    Bytes data_;
    size_t position_ = 0;
};

TEST(CcittDecoder, DecodesAStreamInSeveralCalls)
{
    const int width = 517;
    const Bytes page = generatePage(width, 40, 11);
    for (int mode : {0, 1, 2, 3}) {
        const Bytes data = encode(mode, mode == 0 ? 0x1000 : 0, width, page);
        TrickleStream stream(data);
        std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
        decoder->setup(mode, 1, 0, width);
        decoder->start(&stream);
        Bytes rows(page.size(), 0xAA);
        const int stride = bytesPerRow(width);
        EXPECT_TRUE(decoder->decode(rows.data(), 15 * stride));
        EXPECT_TRUE(decoder->decode(rows.data() + 15 * stride, 25 * stride));
        EXPECT_EQ(rows, page) << "mode " << mode;
        EXPECT_LE(stream.reads, static_cast<int>(data.size()));
    }
}

TEST(CcittDecoder, ZeroLengthRunsCannotOverrunTheRunBuffer)
{
    // Thousands of white 0 / black 0 pairs inside one 8-pixel row, then white 3,
    // black 5: the pairs cancel and the row is still exact.
    BitWriter oneD;
    for (int i = 0; i < 5000; ++i)
        oneD << "00110101" "0000110111";
    oneD << "1000" "0011";
    const Decoded a = decode(CCITTDecoder::ModifiedHuffman, 1, 0, 8, 1, oneD.bytes());
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.rows, Bytes{0x1F});

    // Two-dimensional: row 1 is white 1, black 7; row 2 is thousands of
    // horizontal modes of two empty runs, then VL3 against the change at 1
    // (a1 = -2, left of a0): the pairs pass, and the vertical code is a bad code,
    // not a row mended to its width.
    BitWriter twoD;
    twoD << "001" "000111" "00011";
    for (int i = 0; i < 5000; ++i)
        twoD << "001" "00110101" "0000110111";
    twoD << "0000010" "1";
    const auto bad = ImgoTest::catchImgo([&] { decode(CCITTDecoder::Group4, 1, 0, 8, 2, twoD.bytes()); });
    EXPECT_TRUE(bad.thrown);
    EXPECT_EQ(bad.message, "Bad code word in MainTable at scanline (x 0)");
    // The same pairs, then VL1 (a1 = 0 = a0) and V0: an exact row.
    BitWriter valid;
    valid << "001" "000111" "00011";
    for (int i = 0; i < 5000; ++i)
        valid << "001" "00110101" "0000110111";
    valid << "010" "1";
    const Decoded b = decode(CCITTDecoder::Group4, 1, 0, 8, 2, valid.bytes());
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(b.rows, (Bytes{0x7F, 0xFF}));
}

TEST(CcittDecoder, HostileBytesEndInAnAnswerOrTheDocumentedException)
{
    // Found by fuzzing: long zero stretches filled the bit accumulator completely.
    for (int mode = 0; mode < 4; ++mode) {
        for (size_t zeros : {8u, 9u, 16u, 40u}) {
            Bytes data(zeros, 0);
            data.push_back(0x80);
            try {
                EXPECT_FALSE(decode(mode, 1, 0, 12, 3, data).complete);
            } catch (Imgo::IMGOException* e) {
                delete e;
            }
        }
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes data(random() % 64);
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(random());
        const int mode = trial % 4;
        const int width = 1 + static_cast<int>(random() % 100);
        try {
            decode(mode, trial & 4 ? 1 : 0, trial & 8 ? 0x10 : 0x100, width, 1 + trial % 5, data);
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

TEST(DecodeBlockStream, ReadsTheBlockOnceOpen)
{
    const unsigned char block[5] = {1, 2, 3, 4, 5};
    DecodeBlockStream stream(block, 5);
    unsigned char buffer[8] = {};
    int got = -1;
    stream.read(2, buffer, got);
    EXPECT_EQ(got, 0);  // not open
    EXPECT_FALSE(stream.rewind());
    EXPECT_FALSE(stream.open(Imgo::DataStreamInterface::Write));
    EXPECT_TRUE(stream.open(Imgo::DataStreamInterface::Read));
    EXPECT_FALSE(stream.open(Imgo::DataStreamInterface::Read));
    stream.read(3, buffer, got);
    EXPECT_EQ(got, 3);
    stream.read(8, buffer + 3, got);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(block, block + 5));
    stream.read(1, buffer, got);
    EXPECT_EQ(got, 0);
    stream.read(-1, buffer, got);
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(stream.write(1, buffer));
    EXPECT_TRUE(stream.rewind());
    stream.read(1, buffer, got);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 1);
    stream.close();
    EXPECT_TRUE(stream.open(Imgo::DataStreamInterface::Read));
}

}  // namespace
