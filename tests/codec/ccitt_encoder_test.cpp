// CCITTEncoder: exact bits of the simple cases, overflow, and round trips
// through the decoder in every mode and over every run length.
#include <gtest/gtest.h>

#include <memory>

#include "codec/ccitt_decoder.h"
#include "codec/ccitt_encoder.h"
#include "codec/ccitt_tables.h"
#include "ccitt_test_support.h"

using namespace ccitt_test;

namespace {

// Checks the encoder against hand-written bit strings and against the decoder, which must give
// back the page that went in. Most tests go through the encode and decode helpers, which handle a
// whole page at once. The tests on alignment and capacity drive the encoder directly, in the order
// setup, start, encodeRows, because they look at the byte count after each call. Pages are packed
// one bit per pixel, with 1 for black and bytesPerRow(width) bytes to a row.
TEST(CcittEncoder, Group4BlankRowsAreOneV0BitEach)
{
    for (int width : {1, 7, 8, 1728, 2480}) {
        for (int rows : {1, 5, 8, 20}) {
            const Bytes page(static_cast<size_t>(bytesPerRow(width)) * rows, 0);
            const Bytes data = encode(CCITTEncoder::Group4, 0, width, page);
            BitWriter expected;
            // Width plays no part here: a blank row under a blank reference row has its only
            // change at the row's end, straight below the reference's, and that is a single V0
            // bit.
            expected << std::string(static_cast<size_t>(rows), '1') << "000000000001" "000000000001";
            EXPECT_EQ(data, expected.bytes()) << width << " x " << rows;
            // One bit per row plus two 12-bit end-of-line codes, rounded up to bytes. 5 rows give
            // 29 bits and so 4 bytes; 8 rows give exactly 32 bits, also 4 bytes.
            EXPECT_EQ(data.size(), static_cast<size_t>((rows + 24 + 7) / 8));
        }
    }
}

TEST(CcittEncoder, RowStartingBlackBeginsWithAnEmptyWhiteRun)
{
    // Width 8, all black: white 0 (00110101), black 8 (000101).
    BitWriter expected;
    // Runs alternate in colour and the first is read as white, so without the zero-length white
    // code a decoder would take the 8 pixels for white.
    expected << "00110101" "000101";
    EXPECT_EQ(encode(CCITTEncoder::ModifiedHuffman, CCITTEncoder::NoEol, 8, Bytes{0xFF}), expected.bytes());
    BitWriter withEol;
    withEol << "000000000001" "00110101" "000101";
    EXPECT_EQ(encode(CCITTEncoder::Group3OneD, 0, 8, Bytes{0xFF}), withEol.bytes());
}

TEST(CcittEncoder, EndOfLineFillAndRowAlignment)
{
    // Fill: every end-of-line code ends on a byte boundary.
    const Bytes page = generatePage(100, 6, 21);
    const Bytes filled = encode(CCITTEncoder::Group3OneD, CCITTEncoder::FillBeforeEol, 100, page);
    const Decoded back = decode(CCITTDecoder::Group3OneD, 1, 0, 100, 6, filled);
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(back.rows, page);
    // A 12-bit code needs 4 fill bits in front to end on a byte boundary, so the stream opens with
    // exactly two known bytes.
    EXPECT_EQ(filled[1], 0x01);  // the first code: 0000 0000 | 0000 0001
    EXPECT_EQ(filled[0], 0x00);

    // Row alignment: every row starts on an even offset (the buffer is even-aligned).
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(CCITTEncoder::ModifiedHuffman, 1, CCITTEncoder::NoEol | CCITTEncoder::AlignRows, 100);
    alignas(16) unsigned char out[4096];
    encoder->start(out, sizeof out);
    int total = 0;
    for (int row = 0; row < 6; ++row) {
        int written = 0;
        // 100 pixels take 13 bytes, so each call encodes one row; written covers that call alone
        // and has to be summed.
        ASSERT_TRUE(encoder->encodeRows(page.data() + row * 13, 13, written));
        total += written;
        // Tested after each row, since two rows of odd length would add up to an even total and
        // hide the error.
        EXPECT_EQ(total % 2, 0);
    }
}

TEST(CcittEncoder, TooSmallCapacityAnswersFalse)
{
    const Bytes page = generatePage(800, 1, 4, 100);
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(CCITTEncoder::Group4, 1, 0, 800);
    Bytes out(8, 0);
    encoder->start(out.data(), static_cast<int>(out.size()));
    int written = -1;
    EXPECT_FALSE(encoder->encodeRows(page.data(), static_cast<int>(page.size()), written));
    // written was preset to -1, so the 0 proves that the failing call sets it.
    EXPECT_EQ(written, 0);
    int blockWritten = -1;
    // encodeBlock is handed its own output and capacity, so the 8-byte limit is tested here apart
    // from the one given to start.
    EXPECT_FALSE(encoder->encodeBlock(page.data(), static_cast<int>(page.size()), out.data(), 8, blockWritten));

    // With rewindOutput the same small buffer serves row after row.
    encoder->start(out.data(), 8);
    const Bytes blank(100, 0);
    // 100 blank rows make 100 bits, over 12 bytes, which 8 bytes can hold only if rewindOutput
    // frees the space again. A row adds a single bit, so written may be 0 and there is then
    // nothing to rewind.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(encoder->encodeRows(blank.data(), 100, written));
        if (written) {
            EXPECT_EQ(encoder->rewindOutput(), out.data());
        }
    }
}

struct RoundTrip {
    int mode;
    int encoderOptions;
    int decoderOptions;
    int fillOrder;
};

TEST(CcittEncoder, EveryModeDecodesBackToTheSameBits)
{
    // Aligned rows need AlignRowToWord on the decoding side, whichever of the two encoder
    // alignments made them. Fill before an end-of-line code needs no decoder option, as the
    // decoder skips those zeros.
    const RoundTrip cases[] = {
        {0, CCITTEncoder::NoEol, 0, 1},
        {0, CCITTEncoder::NoEol | CCITTEncoder::AlignRows, CCITTDecoder::AlignRowToWord, 1},
        {0, CCITTEncoder::NoEol | CCITTEncoder::AlignRowsAlternate, CCITTDecoder::AlignRowToWord, 2},
        {1, 0, 0, 1},
        {1, CCITTEncoder::FillBeforeEol, 0, 2},
        {2, 0, 0, 1},
        {2, CCITTEncoder::FillBeforeEol, 0, 1},
        {3, 0, 0, 1},
        {3, 0, 0, 2},
    };
    for (const RoundTrip& c : cases) {
        for (int width : {1, 9, 64, 333, 1728, 2480}) {
            for (int density : {2, 30, 400}) {
                const int height = 17;
                const Bytes page = generatePage(width, height, static_cast<uint32_t>(width * 31 + density), density);
                const Bytes data = encode(c.mode, c.encoderOptions, width, page, c.fillOrder);
                ASSERT_FALSE(data.empty());
                // The encoder takes the fill order as 1 or 2, the decoder as a flag: 1 becomes 1
                // and 2 becomes 0.
                const Decoded back = decode(c.mode, c.fillOrder == 1 ? 1 : 0, c.decoderOptions, width, height, data);
                EXPECT_TRUE(back.complete);
                EXPECT_EQ(back.rows, page) << "mode " << c.mode << " options " << c.encoderOptions << " width "
                                           << width << " density " << density;
            }
        }
    }
}

TEST(CcittEncoder, EveryRunLengthRoundTrips)
{
    // One row per run length 0..5200 (terminating, make-up, extended make-up and
    // repeated 2560 codes), the run in both colours between one-pixel neighbours.
    const int width = 5210;
    const int stride = bytesPerRow(width);
    const int lengths = 5201;
    Bytes page(static_cast<size_t>(stride) * lengths * 2, 0);
    for (int run = 0; run < lengths; ++run) {
        // Run r fills rows 2r and 2r + 1 with opposite colours. For coding against the row above,
        // this keeps the ends of a long run from lying under a matching change, so its length has
        // to be coded.
        for (int colour = 0; colour < 2; ++colour) {
            unsigned char* row = page.data() + static_cast<size_t>(2 * run + colour) * stride;
            auto set = [row](int x) { row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); };
            // pixel 0 the other colour, then the run, then the other colour to the end
            for (int x = 0; x < width; ++x) {
                const bool inRun = x >= 1 && x < 1 + run;
                // For run 3 in black, pixels 1 to 3 are set and the row starts with 0x70; in white
                // it starts with 0x8F. Run 0 leaves the whole row in the other colour.
                const int value = inRun ? colour : colour ^ 1;
                if (value)
                    set(x);
            }
        }
    }
    for (int mode : {0, 3}) {
        const Bytes data = encode(mode, mode == 0 ? CCITTEncoder::NoEol : 0, width, page);
        const Decoded back = decode(mode, 1, 0, width, 2 * lengths, data);
        EXPECT_TRUE(back.complete);
        EXPECT_TRUE(back.rows == page) << "mode " << mode;
    }
}

}  // namespace
