// Checked arithmetic for sizes, offsets and counts that come from files: 64-bit
// products and sums that answer false instead of wrapping, so a codec can turn a
// hostile header into its documented error before anything is allocated or read.
#pragma once

#include <cstdint>

namespace Imgo {

// out = a x b; false when the product leaves 64 bits.
inline bool checkedMul(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    if (a != 0 && b > UINT64_MAX / a)
        return false;
    out = a * b;
    return true;
}

// out = a x b + c; false when any step leaves 64 bits.
inline bool checkedMulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& out)
{
    std::uint64_t product = 0;
    if (!checkedMul(a, b, product) || product > UINT64_MAX - c)
        return false;
    out = product + c;
    return true;
}

// Bytes of a packed row of count samples of bits each (rounded up to whole bytes),
// or false when that does not fit 64 bits.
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

}  // namespace Imgo
