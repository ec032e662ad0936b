// The CCITT fax code tables: T.4 run codes, the two-dimensional mode codes,
// the decoding lookups built from them, and the byte bit-reversal table.
#include "codec/ccitt_tables.h"

#include <array>
#include <cstddef>

namespace ccitt {

// Holds the run codes as value and bit length, and expands them at compile time into lookups
// indexed by the next bits of a stream. The encoder takes codes straight from the run arrays,
// while the decoder uses the lookups, where one access gives both the meaning and the length of a
// code. A changed run code thus reaches both sides, but the encoder keeps its own copy of the mode
// codes. The first index is the colour, 0 for white, and here the second is the run: white 0 is
// 0x35 in 8 bits, 00110101.
constexpr Code terminatingCodes[2][64] = {{
    {0x35, 8}, {0x7, 6}, {0x7, 4}, {0x8, 4}, {0xb, 4}, {0xc, 4}, {0xe, 4}, {0xf, 4},
    {0x13, 5}, {0x14, 5}, {0x7, 5}, {0x8, 5}, {0x8, 6}, {0x3, 6}, {0x34, 6}, {0x35, 6},
    {0x2a, 6}, {0x2b, 6}, {0x27, 7}, {0xc, 7}, {0x8, 7}, {0x17, 7}, {0x3, 7}, {0x4, 7},
    {0x28, 7}, {0x2b, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x2, 8}, {0x3, 8}, {0x1a, 8},
    {0x1b, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2a, 8}, {0x2b, 8}, {0x2c, 8}, {0x2d, 8}, {0x4, 8}, {0x5, 8}, {0xa, 8},
    {0xb, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5a, 8}, {0x5b, 8}, {0x4a, 8}, {0x4b, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
}, {
    {0x37, 10}, {0x2, 3}, {0x3, 2}, {0x2, 2}, {0x3, 3}, {0x3, 4}, {0x2, 4}, {0x3, 5},
    {0x5, 6}, {0x4, 6}, {0x4, 7}, {0x5, 7}, {0x7, 7}, {0x4, 8}, {0x7, 8}, {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x8, 10}, {0x67, 11}, {0x68, 11}, {0x6c, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xca, 12}, {0xcb, 12}, {0xcc, 12}, {0xcd, 12}, {0x68, 12}, {0x69, 12},
    {0x6a, 12}, {0x6b, 12}, {0xd2, 12}, {0xd3, 12}, {0xd4, 12}, {0xd5, 12}, {0xd6, 12}, {0xd7, 12},
    {0x6c, 12}, {0x6d, 12}, {0xda, 12}, {0xdb, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2b, 12}, {0x2c, 12}, {0x5a, 12}, {0x66, 12}, {0x67, 12},
}};
// Entry i stands for a run of 64 * (i + 1), so the 27 entries go from 64 to 1728. A terminating
// code must follow to complete the run.
constexpr Code makeupCodes[2][27] = {{
    {0x1b, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8},
    {0x68, 8}, {0x67, 8}, {0xcc, 9}, {0xcd, 9}, {0xd2, 9}, {0xd3, 9}, {0xd4, 9}, {0xd5, 9},
    {0xd6, 9}, {0xd7, 9}, {0xd8, 9}, {0xd9, 9}, {0xda, 9}, {0xdb, 9}, {0x98, 9}, {0x99, 9},
    {0x9a, 9}, {0x18, 6}, {0x9b, 9},
}, {
    {0xf, 10}, {0xc8, 12}, {0xc9, 12}, {0x5b, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6c, 13},
    {0x6d, 13}, {0x4a, 13}, {0x4b, 13}, {0x4c, 13}, {0x4d, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13},
    {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5a, 13},
    {0x5b, 13}, {0x64, 13}, {0x65, 13},
}};
// Shared by both colours: entry i stands for 1792 + 64 * i, up to 2560 at entry 12.
constexpr Code extendedMakeupCodes[13] = {
    {0x8, 11}, {0xc, 11}, {0xd, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12},
    {0x17, 12}, {0x1c, 12}, {0x1d, 12}, {0x1e, 12}, {0x1f, 12},
};

namespace {

// Fills every lookup slot whose leading `length` bits are `bits`.
template <typename Entry, std::size_t N>
constexpr void place(std::array<Entry, N>& table, int lookupBits, Code code, Entry entry)
{
    // The bits after the code may be anything, so a code 3 bits shorter than the index fills 8
    // neighbouring slots. A code must not be longer than lookupBits.
    const int shift = lookupBits - code.length;
    const unsigned first = static_cast<unsigned>(code.bits) << shift;
    for (unsigned i = 0; i < (1u << shift); ++i)
        table[first + i] = entry;
}

// No code is the beginning of another, so the order of the place calls does not matter. Together
// with the entry for eight zeros the codes fill every slot for either colour, which is why readRun
// has no case for an empty entry.
template <std::size_t N>
constexpr std::array<RunEntry, N> buildRunLookup(int colour, int lookupBits)
{
    std::array<RunEntry, N> table{};
    // A lookup that starts with eight zero bits is fill, an end-of-line code or an
    // error; the decoder looks further itself. Extended make-ups start with seven.
    place(table, lookupBits, Code{0, 8}, RunEntry{0, 8, RunKind::Zeros});
    for (int run = 0; run < 64; ++run) {
        const Code code = terminatingCodes[colour][run];
        place(table, lookupBits, code, RunEntry{static_cast<uint16_t>(run), code.length, RunKind::Terminating});
    }
    for (int i = 0; i < 27; ++i) {
        const Code code = makeupCodes[colour][i];
        // The inverse of the index makeup / 64 - 1 in putRun.
        place(table, lookupBits, code, RunEntry{static_cast<uint16_t>(64 * (i + 1)), code.length, RunKind::Makeup});
    }
    for (int i = 0; i < 13; ++i) {
        const Code code = extendedMakeupCodes[i];
        place(table, lookupBits, code, RunEntry{static_cast<uint16_t>(1792 + 64 * i), code.length, RunKind::Makeup});
    }
    return table;
}

// These codes also fill the whole table: every pattern of 7 bits begins with exactly one of them.
constexpr std::array<ModeEntry, 1 << modeLookupBits> buildModeLookup()
{
    std::array<ModeEntry, 1 << modeLookupBits> table{};
    place(table, modeLookupBits, Code{0x1, 4}, ModeEntry{0, 4, ModeKind::Pass});
    place(table, modeLookupBits, Code{0x1, 3}, ModeEntry{0, 3, ModeKind::Horizontal});
    place(table, modeLookupBits, Code{0x1, 1}, ModeEntry{0, 1, ModeKind::Vertical});
    // The first value is the distance from b1 to the new change: 011 puts it one pixel to the
    // right, 010 one to the left. These codes must agree with the vertical array in encodeRow2D.
    place(table, modeLookupBits, Code{0x3, 3}, ModeEntry{1, 3, ModeKind::Vertical});
    place(table, modeLookupBits, Code{0x3, 6}, ModeEntry{2, 6, ModeKind::Vertical});
    place(table, modeLookupBits, Code{0x3, 7}, ModeEntry{3, 7, ModeKind::Vertical});
    place(table, modeLookupBits, Code{0x2, 3}, ModeEntry{-1, 3, ModeKind::Vertical});
    place(table, modeLookupBits, Code{0x2, 6}, ModeEntry{-2, 6, ModeKind::Vertical});
    place(table, modeLookupBits, Code{0x2, 7}, ModeEntry{-3, 7, ModeKind::Vertical});
    // 0000001xxx: extension codes (10 bits).
    place(table, modeLookupBits, Code{0x1, 7}, ModeEntry{0, 10, ModeKind::Extension});
    // decodeRow2D does not consume this entry, so its count of zeros starts with these seven.
    place(table, modeLookupBits, Code{0x0, 7}, ModeEntry{0, 7, ModeKind::Zeros});
    return table;
}

// As a constexpr value this is computed by the compiler, so a code longer than its lookup would
// mean a negative shift and fail to compile.
constexpr auto whiteTable = buildRunLookup<1 << whiteLookupBits>(0, whiteLookupBits);
constexpr auto blackTable = buildRunLookup<1 << blackLookupBits>(1, blackLookupBits);
constexpr auto modeTable = buildModeLookup();

constexpr std::array<uint8_t, 256> makeReversed()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        // Bit b moves to bit 7 - b, so 0x35 becomes 0xAC.
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= 0x80 >> b;
        table[i] = static_cast<uint8_t>(r);
    }
    return table;
}

// Lets refill index a table for either bit order, with no test for each byte.
constexpr std::array<uint8_t, 256> makeIdentity()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    return table;
}


}  // namespace

const RunEntry* whiteLookup() { return whiteTable.data(); }
const RunEntry* blackLookup() { return blackTable.data(); }
const ModeEntry* modeLookup() { return modeTable.data(); }

// Reversing twice gives the byte back, so the same table serves the encoder's output and the
// decoder's input.
constexpr std::array<uint8_t, 256> reversedBits = makeReversed();
constexpr std::array<uint8_t, 256> identityBits = makeIdentity();

}  // namespace ccitt
