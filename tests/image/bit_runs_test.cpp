// Bit-run functions and the one-bit scanner: fixed cases for setting, copying and measuring
// runs at unaligned positions, the scanner's answers, and reads bounded by the run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/blitter/bit_runs.h"
#include "image/blitter/pixel_blitter.h"

using namespace Imgo;
using Bytes = std::vector<unsigned char>;

TEST(BitRunsTest, SetBitsTouchesOnlyItsRun)
{
    struct Case {
        Bytes before;
        int value, position, count;
        Bytes after;
    } cases[] = {
        {{0x00, 0x00, 0x00}, 1, 6, 12, {0x03, 0xFF, 0xC0}},
        {{0xFF, 0xFF, 0xFF}, 0, 6, 12, {0xFC, 0x00, 0x3F}},
        {{0x00, 0x00}, 1, 3, 2, {0x18, 0x00}},
        {{0x00, 0x00}, 7, 0, 16, {0xFF, 0xFF}},
        {{0x00, 0x00}, 1, 8, 1, {0x00, 0x80}},
        {{0x00, 0x00}, 1, 7, 1, {0x01, 0x00}},
        {{0x5A, 0x5A}, 1, 4, 0, {0x5A, 0x5A}},
        {{0x5A, 0x5A}, 0, 4, -3, {0x5A, 0x5A}},
    };
    for (const Case& c : cases) {
        Bytes row = c.before;
        setBits(row.data(), c.value, c.position, c.count);
        EXPECT_EQ(row, c.after) << "value " << c.value << " at " << c.position << " x " << c.count;
    }
}

TEST(BitRunsTest, CopyAndOrKeepNeighbouringBits)
{
    // Bits 3 to 13 of the source go to bits 5 to 15 of the destination.
    const Bytes src = {0x1F, 0xF8};  // 0001 1111 1111 1000: ones at 3..12
    Bytes dst = {0xA5, 0x5A};
    copyBits(dst.data(), 5, src.data(), 3, 11);
    // dst bits 0..4 stay 1010 0; bits 5..15 get 1 1111 1111 0 (source bits 3..13).
    EXPECT_EQ(dst, (Bytes{0xA7, 0xFE}));

    Bytes ones = {0x00, 0x00, 0x00};
    const Bytes pattern = {0xA5};
    orBitRuns(pattern.data(), 0, ones.data(), 6, 8);  // 1010 0101 at bit 6
    EXPECT_EQ(ones, (Bytes{0x02, 0x94, 0x00}));
    Bytes full = {0xFF, 0xFF};
    orBitRuns(pattern.data(), 1, full.data(), 3, 7);
    EXPECT_EQ(full, (Bytes{0xFF, 0xFF}));

    // Reversed copies: destination bit k takes source bit count - 1 - k.
    Bytes rev = {0x00, 0x00};
    const Bytes seq = {0xC8};  // 1100 1000
    copyBitsReversed(rev.data(), 3, seq.data(), 0, 5);
    EXPECT_EQ(rev, (Bytes{0x13, 0x00}));  // source bits 1 1 0 0 1 land reversed at bits 3 to 7
}

TEST(BitRunsTest, OverlappingCopiesReadTheSourceFirst)
{
    for (int shift : {-9, -3, -1, 1, 3, 8, 13}) {
        Bytes row = {0xB3, 0x6C, 0x9E, 0x41, 0xF0};
        std::vector<int> bits;
        for (int i = 0; i < 40; ++i)
            bits.push_back(bitAt(row.data(), i));
        const int from = 10, count = 16;
        copyBits(row.data(), from + shift, row.data(), from, count);
        for (int i = 0; i < 40; ++i) {
            const bool inRun = i >= from + shift && i < from + shift + count;
            EXPECT_EQ(bitAt(row.data(), i), inRun ? bits[i - shift] : bits[i]) << "shift " << shift << " bit " << i;
        }
    }
}

TEST(BitRunsTest, NextBitRunStopsAtMaxAndMovesTheCursor)
{
    const Bytes row = {0xF0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    BitCursor cursor{row.data(), 0};
    int value = -1;
    EXPECT_EQ(nextBitRun(cursor, value, 96), 4);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(nextBitRun(cursor, value, 92), 8);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cursor.byte, row.data() + 1);
    EXPECT_EQ(cursor.bit, 4);
    EXPECT_EQ(nextBitRun(cursor, value, 30), 30);  // capped inside the long run of ones
    EXPECT_EQ(value, 1);
    EXPECT_EQ(nextBitRun(cursor, value, 54), 46);  // the rest of the ones, over whole words
    EXPECT_EQ(cursor.byte, row.data() + 11);
    EXPECT_EQ(cursor.bit, 0);
    value = 7;
    EXPECT_EQ(nextBitRun(cursor, value, 0), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(cursor.byte, row.data() + 11);
}

TEST(BitRunsTest, NextBitRunReadsOnlyTheBytesOfItsMax)
{
    // Heap rows of exactly the bytes the run may cover: the sanitizer build sees any over-read.
    for (int max = 1; max <= 80; ++max) {
        for (int start = 0; start < 8; ++start) {
            const std::size_t bytes = std::size_t((start + max + 7) / 8);
            for (unsigned char fillByte : {0x00, 0xFF}) {
                std::unique_ptr<unsigned char[]> row(new unsigned char[bytes]);
                std::memset(row.get(), fillByte, bytes);
                BitCursor cursor{row.get(), start};
                int value = -1;
                EXPECT_EQ(nextBitRun(cursor, value, max), max);
                EXPECT_EQ(value, fillByte ? 1 : 0);
            }
        }
    }
}

TEST(BitRunsTest, ScannerAnswersRunsLeftToRight)
{
    const Bytes row = {0xF0, 0x0F};
    std::unique_ptr<BitonalScanner> scanner(BitonalScanner::construct(16));
    scanner->setRow(row.data());
    struct Query {
        int x, length, value;
    } queries[] = {{0, 4, 1}, {5, 7, 0}, {12, 4, 1}, {2, 0, -1}, {15, 1, 1}, {16, 0, 1}, {20, -4, 1}};
    for (const Query& q : queries) {
        int value = -1;
        EXPECT_EQ(scanner->runAt(q.x, value), q.length) << "x " << q.x;
        EXPECT_EQ(value, q.value) << "x " << q.x;
    }
    // A new row starts again from the left; a width below the bytes ends the row early.
    const Bytes other = {0x00, 0x00};
    scanner->setRow(other.data());
    int value = -1;
    EXPECT_EQ(scanner->runAt(3, value), 13);
    EXPECT_EQ(value, 0);

    std::unique_ptr<BitonalScanner> narrow(BitonalScanner::construct(10));
    narrow->setRow(other.data());
    EXPECT_EQ(narrow->runAt(0, value), 10);
}
