// Checked arithmetic for sizes, offsets and counts taken from files: 64-bit products
// and sums that answer false instead of wrapping, and the common caps on image
// dimensions and row sizes. Every codec sends such numbers through here before it
// allocates or seeks.
#pragma once

#include <cstdint>
#include <limits>

namespace Imgo::CheckedSizes {

// Widths and heights above this are refused by every codec: rows and row counts then
// fit an int with room for 4-byte pixels.
inline constexpr std::int64_t kMaxDimension = 1 << 24;
// A row buffer a frame may ask for (bytes).
inline constexpr std::int64_t kMaxRowBytes = std::int64_t(1) << 30;

inline bool multiply(std::int64_t a, std::int64_t b, std::int64_t& product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

inline bool add(std::int64_t a, std::int64_t b, std::int64_t& sum)
{
    return !__builtin_add_overflow(a, b, &sum);
}

inline bool validDimension(std::int64_t value)
{
    return value > 0 && value <= kMaxDimension;
}

// Bytes of a row of `columns` pixels of `bits` each, padded to `alignBits`
// (32 for rows stored in 4-byte units); false when out of range.
inline bool rowBytes(std::int64_t columns, std::int64_t bits, std::int64_t alignBits, std::int64_t& bytes)
{
    std::int64_t rowBits = 0;
    if (columns < 0 || bits <= 0 || alignBits <= 0 || !multiply(columns, bits, rowBits) ||
        !add(rowBits, alignBits - 1, rowBits))
        return false;
    bytes = rowBits / alignBits * (alignBits / 8);
    return bytes <= kMaxRowBytes;
}

// True when a value fits an int.
inline bool fitsInt(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace Imgo::CheckedSizes
