// Internal code tables of the CCITT fax coder (ITU-T T.4 run codes and the
// two-dimensional mode codes), shared by the decoder and the encoder.
#pragma once

#include <array>
#include <cstdint>

namespace ccitt {

// One code: its bits right-aligned in `bits`, `length` of them.
struct Code {
    uint16_t bits;
    uint8_t length;
};

// Run codes by colour (0 white, 1 black): terminating codes for 0..63,
// make-up codes for 64..1728 (index run / 64 - 1) and the shared extended
// make-up codes for 1792..2560 (index (run - 1792) / 64).
extern const Code terminatingCodes[2][64];
extern const Code makeupCodes[2][27];
extern const Code extendedMakeupCodes[13];

// Decoding tables, indexed by the next bits of the stream (most significant
// first): 12 bits for white, 13 for black, 7 for the mode codes.
enum class RunKind : uint8_t { Invalid, Terminating, Makeup, Zeros };
struct RunEntry {
    uint16_t run;
    uint8_t length;
    RunKind kind;
};
constexpr int whiteLookupBits = 12;
constexpr int blackLookupBits = 13;
const RunEntry* whiteLookup();
const RunEntry* blackLookup();

enum class ModeKind : uint8_t { Invalid, Pass, Horizontal, Vertical, Extension, Zeros };
struct ModeEntry {
    int8_t delta;  // vertical mode: a1 - b1
    uint8_t length;
    ModeKind kind;
};
constexpr int modeLookupBits = 7;
const ModeEntry* modeLookup();

// Byte bit-reversal and identity tables.
extern const std::array<uint8_t, 256> reversedBits;
extern const std::array<uint8_t, 256> identityBits;

}  // namespace ccitt
