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

// Unsigned forms, for counts and offsets that are unsigned in the file (TIFF's tags).
// out = a x b; false when the product leaves 64 bits.
inline bool checkedMul(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

// out = a x b + c; false when any step leaves 64 bits.
inline bool checkedMulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& out)
{
    std::uint64_t product = 0;
    return checkedMul(a, b, product) && !__builtin_add_overflow(product, c, &out);
}

// Bytes of a packed row of count samples of bits each (rounded up to whole bytes).
inline bool checkedRowBytes(std::uint64_t count, std::uint64_t bits, std::uint64_t& out)
{
    std::uint64_t totalBits = 0;
    if (!checkedMulAdd(count, bits, 7, totalBits))
        return false;
    out = totalBits / 8;
    return true;
}

// Whether a buffer of a x b bytes stays at or below cap (and fits 64 bits).
inline bool fitsCap(std::uint64_t a, std::uint64_t b, std::uint64_t cap)
{
    std::uint64_t product = 0;
    return checkedMul(a, b, product) && product <= cap;
}

// True when a value fits an int.
inline bool fitsInt(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace Imgo::CheckedSizes
