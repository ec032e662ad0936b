// Plain-pointer row kernels of the byte-aligned blitter engines: pixel words of 1 to 16
// bytes, block and reversed copies, fills, keyed copies and strided column moves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/blitter/simd_level.h"

namespace Imgo::Blit {

using Byte = unsigned char;

// 128-bit pixels travel as two 64-bit halves; equal means all 16 bytes equal.
struct Pixel128 {
    std::uint64_t lo;
    std::uint64_t hi;
    friend bool operator==(const Pixel128& a, const Pixel128& b) { return a.lo == b.lo && a.hi == b.hi; }
};

template <int B> struct WordOf;
template <> struct WordOf<1> { using type = std::uint8_t; };
template <> struct WordOf<2> { using type = std::uint16_t; };
template <> struct WordOf<4> { using type = std::uint32_t; };
template <> struct WordOf<8> { using type = std::uint64_t; };
template <> struct WordOf<16> { using type = Pixel128; };

template <int B> using Word = typename WordOf<B>::type;

// Rows are plain bytes with no alignment promise, so pixels are moved through memcpy,
// which the compiler turns into single unaligned loads and stores.
template <class T> inline T load(const Byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T> inline void store(Byte* p, const T& v) { std::memcpy(p, &v, sizeof(T)); }

inline std::size_t bytesOf(int pixels, int bytesPerPixel)
{
    return static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bytesPerPixel);
}

inline bool rangesOverlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes)
{
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

// Forward copy of n bytes in vector moves (the ranges must not overlap), at the active level.
void copyForward(Byte* __restrict dst, const Byte* __restrict src, std::size_t n);

// memmove for rows. glibc's string copy of this CPU slows down some 30-fold (rep movsb) when
// the destination lies 1 to 63 bytes ahead of the source modulo 4 KiB, which rows of
// page-aligned buffers make likely; such copies take the blitter's own vector loop.
inline void moveBytes(void* dst, const void* src, std::size_t n)
{
    const auto gap = (reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src)) & 4095u;
    if (n >= 2048 && gap != 0 && gap < 64 && !rangesOverlap(dst, n, src, n))
        copyForward(static_cast<Byte*>(dst), static_cast<const Byte*>(src), n);
    else
        std::memmove(dst, src, n);
}

// Byte 3 of a 32-bit RGBA pixel is alpha in either channel order.
constexpr std::uint32_t kAlphaMask = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

// Transparency tests for keyed copies: a skipped pixel leaves its destination unchanged.
template <int B> struct KeyedSkip {
    Word<B> key;
    explicit KeyedSkip(const Byte* keyBytes) : key(load<Word<B>>(keyBytes)) {}
    bool skip(const Word<B>& s) const { return s == key; }
};

struct AlphaSkip {
    bool skip(std::uint32_t s) const { return (s & kAlphaMask) == 0; }
};

template <int B> inline void fillRun(Byte* __restrict dst, const Byte* value, int count)
{
    if constexpr (B == 1) {
        std::memset(dst, value[0], static_cast<std::size_t>(count));
    } else {
        const Word<B> v = load<Word<B>>(value);
        for (int k = 0; k < count; ++k)
            store(dst + bytesOf(k, B), v);
    }
}

// dst[k] = src[k] unless the source pixel is transparent. Written as a select over both
// pixels so that the loop vectorizes; the ranges must not overlap.
template <int B, class Skip>
PIXMERE_ALWAYS_INLINE void keyedCopyRun(Byte* __restrict dst, const Byte* __restrict src, int count, const Skip& skip)
{
    for (int k = 0; k < count; ++k) {
        const Word<B> s = load<Word<B>>(src + bytesOf(k, B));
        const Word<B> d = load<Word<B>>(dst + bytesOf(k, B));
        store(dst + bytesOf(k, B), skip.skip(s) ? d : s);
    }
}

// The same for ranges that may overlap: walks in the direction that reads every source
// pixel before it can be overwritten.
template <int B, class Skip>
inline void keyedCopyOverlapping(Byte* dst, const Byte* src, int count, const Skip& skip)
{
    if (dst < src) {
        for (int k = 0; k < count; ++k) {
            const Word<B> s = load<Word<B>>(src + bytesOf(k, B));
            if (!skip.skip(s))
                store(dst + bytesOf(k, B), s);
        }
    } else {
        for (int k = count - 1; k >= 0; --k) {
            const Word<B> s = load<Word<B>>(src + bytesOf(k, B));
            if (!skip.skip(s))
                store(dst + bytesOf(k, B), s);
        }
    }
}

// keyedCopyRun compiled for one instruction set level; engines take the pointer when built.
template <int B, class Skip> using KeyedRunFn = void (*)(Byte* dst, const Byte* src, int count, const Skip& skip);

template <int B, class Skip> KeyedRunFn<B, Skip> keyedRunFor(Simd::Level level);

template <int B, class Skip>
inline void keyedCopy(KeyedRunFn<B, Skip> run, Byte* dst, const Byte* src, int count, const Skip& skip)
{
    if (rangesOverlap(dst, bytesOf(count, B), src, bytesOf(count, B)))
        keyedCopyOverlapping<B>(dst, src, count, skip);
    else
        run(dst, src, count, skip);
}

// dst[k] = src[last - k]: srcLast points at the last source pixel of the run.
template <int B> inline void reverseCopyRun(Byte* __restrict dst, const Byte* __restrict srcLast, int count)
{
    int k = 0;
    if constexpr (B == 1) {
        // Byte reversal has no cheap vector form on the baseline target; a byte swap of
        // eight bytes at a time does the same.
        for (; k + 8 <= count; k += 8)
            store(dst + k, __builtin_bswap64(load<std::uint64_t>(srcLast - k - 7)));
    }
    for (; k < count; ++k)
        store(dst + bytesOf(k, B), load<Word<B>>(srcLast - bytesOf(k, B)));
}

template <int B, class Skip>
inline void reverseKeyedCopyRun(Byte* __restrict dst, const Byte* __restrict srcLast, int count, const Skip& skip)
{
    for (int k = 0; k < count; ++k) {
        const Word<B> s = load<Word<B>>(srcLast - bytesOf(k, B));
        const Word<B> d = load<Word<B>>(dst + bytesOf(k, B));
        store(dst + bytesOf(k, B), skip.skip(s) ? d : s);
    }
}

// Strided moves: pixel k of a run goes to (or comes from) dst + k x step bytes; srcStep is
// +B or -B so the same loop serves source order and reversed order.
template <int B>
inline void scatterRun(Byte* __restrict dst, std::ptrdiff_t dstStep, const Byte* __restrict src,
                       std::ptrdiff_t srcStep, int count)
{
    for (int k = 0; k < count; ++k)
        store(dst + k * dstStep, load<Word<B>>(src + k * srcStep));
}

template <int B, class Skip>
inline void scatterKeyedRun(Byte* __restrict dst, std::ptrdiff_t dstStep, const Byte* __restrict src,
                            std::ptrdiff_t srcStep, int count, const Skip& skip)
{
    for (int k = 0; k < count; ++k) {
        const Word<B> s = load<Word<B>>(src + k * srcStep);
        if (!skip.skip(s))
            store(dst + k * dstStep, s);
    }
}

// Two neighbouring columns in one pass: pixel k of each source row goes to the pixel of its
// own column in the same destination row.
template <int B>
inline void scatterPairRun(Byte* __restrict dst, Byte* __restrict dst2, std::ptrdiff_t dstStep,
                           const Byte* __restrict src, const Byte* __restrict src2, std::ptrdiff_t srcStep,
                           int count)
{
    for (int k = 0; k < count; ++k) {
        store(dst + k * dstStep, load<Word<B>>(src + k * srcStep));
        store(dst2 + k * dstStep, load<Word<B>>(src2 + k * srcStep));
    }
}

}  // namespace Imgo::Blit
