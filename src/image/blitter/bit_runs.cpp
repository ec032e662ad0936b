// Bit-run functions of one-bit rows. Unaligned copies are done a destination byte at a time
// from two neighbouring source bytes, so long runs cost no more than byte copies.
#include "image/blitter/bit_runs.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/blitter/blit_kernels.h"

namespace Imgo {

namespace {

using Blit::Byte;
using Index = std::ptrdiff_t;

// Masks of a byte, bits numbered from the most significant: bits b..7, and bits 0..b.
inline unsigned fromBit(int b) { return 0xFFu >> b; }
inline unsigned toBit(int b) { return (0xFFu << (7 - b)) & 0xFFu; }

inline unsigned reverse8(unsigned x)
{
    x = ((x & 0xF0u) >> 4) | ((x & 0x0Fu) << 4);
    x = ((x & 0xCCu) >> 2) | ((x & 0x33u) << 2);
    x = ((x & 0xAAu) >> 1) | ((x & 0x55u) << 1);
    return x;
}

inline int leadingZeros8(unsigned x) { return std::countl_zero(static_cast<std::uint8_t>(x)); }

inline std::uint64_t loadBigEndian64(const Byte* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// A run of bits normalised to whole bytes: the byte holding its first bit and that bit.
struct BitSpan {
    Index lastByte;  // index of the byte holding the last bit
    unsigned headMask;
    unsigned tailMask;
};

inline BitSpan spanOf(int firstBit, int count)
{
    const Index last = firstBit + Index(count) - 1;
    return {last >> 3, fromBit(firstBit), toBit(int(last & 7))};
}

template <bool Or> inline void put(Byte& target, unsigned bits, unsigned mask)
{
    if constexpr (Or)
        target = Byte(target | (bits & mask));
    else
        target = Byte((target & ~mask) | (bits & mask));
}

// Eight source bits starting at bit q (counted from byte 0, q may be negative), reading only
// bytes 0 to lastByte; bytes outside read as 0 and only ever feed masked-off bits.
inline unsigned window(const Byte* s, Index q, Index lastByte)
{
    const Index b = q >> 3;
    const int shift = int(q & 7);
    const unsigned hi = (b >= 0 && b <= lastByte) ? s[b] : 0u;
    if (shift == 0)
        return hi;
    const unsigned lo = (b + 1 >= 0 && b + 1 <= lastByte) ? s[b + 1] : 0u;
    return (((hi << 8) | lo) >> (8 - shift)) & 0xFFu;
}

inline std::uint64_t load64(const Byte* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeBigEndian64(Byte* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

inline std::uint64_t reverse64(std::uint64_t x)
{
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    return x;
}

template <bool Or> inline void combine(Byte* __restrict d, Index k, unsigned bits)
{
    if constexpr (Or)
        d[k] = Byte(d[k] | bits);
    else
        d[k] = Byte(bits);
}

// Whole destination bytes d[k] from source bits starting at bit `shift` of sp[k].
template <bool Or>
void interiorForward(Byte* __restrict d, const Byte* __restrict sp, int shift, Index n)
{
    if (shift == 0) {
        if constexpr (Or) {
            for (Index k = 0; k < n; ++k)
                d[k] = Byte(d[k] | sp[k]);
        } else {
            std::memcpy(d, sp, static_cast<std::size_t>(n));
        }
        return;
    }
    const int back = 8 - shift;
    Index k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: each byte's own bits shifted up, the next byte's shifted
        // down; the masks drop what the word shifts carry across byte boundaries.
        const std::uint64_t high = 0x0101010101010101ull * ((0xFFu << shift) & 0xFFu);
        const std::uint64_t low = 0x0101010101010101ull * (0xFFu >> back);
        const Index words = n / 8;
        for (Index w = 0; w < words; ++w) {
            const std::uint64_t bits =
                ((load64(sp + 8 * w) << shift) & high) | ((load64(sp + 8 * w + 1) >> back) & low);
            if constexpr (Or) {
                const std::uint64_t old = load64(d + 8 * w);
                const std::uint64_t merged = old | bits;
                std::memcpy(d + 8 * w, &merged, 8);
            } else {
                std::memcpy(d + 8 * w, &bits, 8);
            }
        }
        k = words * 8;
    }
    for (; k < n; ++k)
        combine<Or>(d, k, ((unsigned(sp[k]) << shift) | (unsigned(sp[k + 1]) >> back)) & 0xFFu);
}

// Whole destination bytes d[k] from the reversed source window starting at bit `shift` of
// top[-k].
template <bool Or>
void interiorReversed(Byte* __restrict d, const Byte* __restrict top, int shift, Index n)
{
    const int back = 8 - shift;
    Index k = 0;
    // Eight destination bytes at a time are the 64 source bits ending with byte k's window,
    // reversed as a whole.
    for (; k + 8 <= n; k += 8) {
        const Byte* base = top - (k + 7);
        std::uint64_t w = loadBigEndian64(base);
        if (shift != 0)
            w = (w << shift) | (unsigned(base[8]) >> back);
        std::uint64_t bits = reverse64(w);
        if constexpr (Or) {
            std::uint64_t old;
            std::memcpy(&old, d + k, 8);
            if constexpr (std::endian::native == std::endian::little)
                old = __builtin_bswap64(old);
            bits |= old;
        }
        storeBigEndian64(d + k, bits);
    }
    for (; k < n; ++k) {
        const unsigned w = shift == 0 ? unsigned(top[-k])
                                      : ((unsigned(top[-k]) << shift) | (unsigned(top[-k + 1]) >> back)) & 0xFFu;
        combine<Or>(d, k, reverse8(w));
    }
}

template <bool Or>
void transferForward(void* dst, int dstPosition, const void* src, int srcPosition, int count)
{
    if (count < 1)
        return;
    Byte* d = static_cast<Byte*>(dst) + (dstPosition >> 3);
    const Byte* s = static_cast<const Byte*>(src) + (srcPosition >> 3);
    const int dbit = dstPosition & 7;
    const int sbit = srcPosition & 7;
    if (!Or && dbit == 0 && sbit == 0 && (count & 7) == 0) {
        Blit::moveBytes(d, s, static_cast<std::size_t>(count / 8));
        return;
    }
    const BitSpan ds = spanOf(dbit, count);
    const Index lastS = spanOf(sbit, count).lastByte;
    // Destination bit p (counted from d) holds source bit p + delta (counted from s).
    const int delta = sbit - dbit;

    if (ds.lastByte == 0) {
        put<Or>(d[0], window(s, delta, lastS), ds.headMask & ds.tailMask);
        return;
    }
    const auto maskOf = [&](Index j) { return j == 0 ? ds.headMask : j == ds.lastByte ? ds.tailMask : 0xFFu; };
    if (Blit::rangesOverlap(d, std::size_t(ds.lastByte + 1), s, std::size_t(lastS + 1))) {
        // Walk away from the bytes still to be read.
        const bool forward = d < s || (d == s && delta >= 0);
        if (forward) {
            for (Index j = 0; j <= ds.lastByte; ++j)
                put<Or>(d[j], window(s, 8 * j + delta, lastS), maskOf(j));
        } else {
            for (Index j = ds.lastByte; j >= 0; --j)
                put<Or>(d[j], window(s, 8 * j + delta, lastS), maskOf(j));
        }
        return;
    }
    put<Or>(d[0], window(s, delta, lastS), ds.headMask);
    // Interior bytes lie wholly inside the run, so both source bytes they read are in it.
    interiorForward<Or>(d + 1, s + 1 + (delta >> 3), delta & 7, ds.lastByte - 1);
    put<Or>(d[ds.lastByte], window(s, 8 * ds.lastByte + delta, lastS), ds.tailMask);
}

template <bool Or>
void transferReversed(void* dst, int dstPosition, const void* src, int srcPosition, int count)
{
    if (count < 1)
        return;
    Byte* d = static_cast<Byte*>(dst) + (dstPosition >> 3);
    const Byte* s = static_cast<const Byte*>(src) + (srcPosition >> 3);
    const int dbit = dstPosition & 7;
    const int sbit = srcPosition & 7;
    const BitSpan ds = spanOf(dbit, count);
    const Index lastS = spanOf(sbit, count).lastByte;
    // Destination bits of byte j are the source window starting at bit c - 8j, reversed.
    const Index c = sbit + Index(count) - 1 + dbit - 7;

    if (ds.lastByte == 0) {
        put<Or>(d[0], reverse8(window(s, c, lastS)), ds.headMask & ds.tailMask);
        return;
    }
    put<Or>(d[0], reverse8(window(s, c, lastS)), ds.headMask);
    if (ds.lastByte > 1)
        interiorReversed<Or>(d + 1, s + (c >> 3) - 1, int(c & 7), ds.lastByte - 1);
    put<Or>(d[ds.lastByte], reverse8(window(s, c - 8 * ds.lastByte, lastS)), ds.tailMask);
}

}  // namespace

void setBits(void* row, int value, int position, int count)
{
    if (count < 1)
        return;
    Byte* p = static_cast<Byte*>(row) + (position >> 3);
    const BitSpan span = spanOf(position & 7, count);
    const unsigned bits = value != 0 ? 0xFFu : 0u;
    if (span.lastByte == 0) {
        put<false>(p[0], bits, span.headMask & span.tailMask);
        return;
    }
    put<false>(p[0], bits, span.headMask);
    std::memset(p + 1, int(bits), static_cast<std::size_t>(span.lastByte - 1));
    put<false>(p[span.lastByte], bits, span.tailMask);
}

int nextBitRun(BitCursor& cursor, int& value, int max)
{
    if (max < 1)
        return 0;
    const Byte* p = cursor.byte;
    const int bit = cursor.bit;
    const int v = (p[0] >> (7 - bit)) & 1;
    // With the run's bits flipped to zero its end is the first one bit.
    const unsigned flip = v ? 0xFFu : 0u;
    const int avail = 8 - bit;
    const unsigned head = ((p[0] ^ flip) << bit) & 0xFFu;
    int n = head != 0 ? leadingZeros8(head) : avail;
    if (n >= max) {
        n = max;
    } else if (n == avail) {
        const Byte* q = p + 1;
        const std::uint64_t flip64 = v ? ~std::uint64_t(0) : 0;
        bool ended = false;
        while (!ended && max - n >= 64) {
            const std::uint64_t w = loadBigEndian64(q) ^ flip64;
            if (w != 0) {
                n += std::countl_zero(w);
                ended = true;
            } else {
                q += 8;
                n += 64;
            }
        }
        while (!ended && max - n >= 8) {
            const unsigned x = (*q ^ flip) & 0xFFu;
            if (x != 0) {
                n += leadingZeros8(x);
                ended = true;
            } else {
                ++q;
                n += 8;
            }
        }
        if (!ended && max - n > 0) {
            const unsigned x = (*q ^ flip) & 0xFFu;
            n += std::min(x != 0 ? leadingZeros8(x) : 8, max - n);
        }
    }
    value = v;
    const Index end = bit + Index(n);
    cursor.byte = p + (end >> 3);
    cursor.bit = int(end & 7);
    return n;
}

void copyBits(void* dst, int dstPosition, const void* src, int srcPosition, int count)
{
    transferForward<false>(dst, dstPosition, src, srcPosition, count);
}

void orBitRuns(const void* src, int srcPosition, void* dst, int dstPosition, int count)
{
    transferForward<true>(dst, dstPosition, src, srcPosition, count);
}

void copyBitsReversed(void* dst, int dstPosition, const void* src, int srcPosition, int count)
{
    transferReversed<false>(dst, dstPosition, src, srcPosition, count);
}

void orBitsReversed(void* dst, int dstPosition, const void* src, int srcPosition, int count)
{
    transferReversed<true>(dst, dstPosition, src, srcPosition, count);
}

}  // namespace Imgo
