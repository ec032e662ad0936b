// Bit runs in one-bit rows (pixel i is bit 7 - i mod 8 of byte i / 8): setting, measuring,
// copying and OR-ing runs of bits at any bit position, forward or reversed.
#pragma once

namespace Imgo {

// A position inside a one-bit row: a byte and a bit index 0 (most significant) to 7.
struct BitCursor {
    const unsigned char* byte = nullptr;
    int bit = 0;
};

// Sets (value != 0) or clears count bits from bit position of row.
void setBits(void* row, int value, int position, int count);

// Length (at most max) of the run of equal bits at the cursor, the run's bit in value, and
// the cursor moved past the run. Reads no byte beyond the max bits; max < 1 gives 0 and
// leaves value and cursor alone.
int nextBitRun(BitCursor& cursor, int& value, int max);

// Copies count bits; overlapping ranges copy as if the source were read first.
void copyBits(void* dst, int dstPosition, const void* src, int srcPosition, int count);

// ORs count source bits into the destination: one bits are written, zero bits leave the
// destination as it was. Overlapping ranges behave as for copyBits.
void orBitRuns(const void* src, int srcPosition, void* dst, int dstPosition, int count);

// Reversed forms: destination bit dstPosition + k takes source bit srcPosition + count - 1 - k.
// The two ranges must not overlap.
void copyBitsReversed(void* dst, int dstPosition, const void* src, int srcPosition, int count);
void orBitsReversed(void* dst, int dstPosition, const void* src, int srcPosition, int count);

inline int bitAt(const unsigned char* row, int position)
{
    return (row[position >> 3] >> (7 - (position & 7))) & 1;
}

}  // namespace Imgo
