// Colour-adjust row kernels: SSE2 (the x86-64 baseline) and AVX2 saturating adds for the
// offsets; tables one 32-bit load and store per pixel, or AVX2 byte shuffles.
#include "filters/color_adjust_kernels.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ColorAdjustKernels {

namespace {

using std::uint32_t;
using std::uint8_t;

// The sum is formed as an int, so it cannot wrap before the clamp: 250 + 10 gives 260 and then
// 255, 5 - 10 gives -5 and then 0.
PIXMERE_ALWAYS_INLINE uint8_t addClamped(uint8_t v, int offset)
{
    const int s = v + offset;
    return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// Starts at pixel from, the count the vector loop has already done; 0 covers the whole row, and
// from == n does nothing.
void addGrayScalar(uint8_t* p, int n, int offset, int from)
{
    for (int i = from; i < n; ++i)
        p[i] = addClamped(p[i], offset);
}

// Byte 3 of each pixel is never written. Here from counts pixels, not bytes.
void addFourByteScalar(uint8_t* p, int n, const int* offsets, int from)
{
    for (int i = from; i < n; ++i) {
        uint8_t* px = p + 4 * i;
        px[0] = addClamped(px[0], offsets[0]);
        px[1] = addClamped(px[1], offsets[1]);
        px[2] = addClamped(px[2], offsets[2]);
    }
}

// The positive and negative parts of each byte position's offset, as 4-byte patterns:
// a byte gets sat_sub(sat_add(v, up), down), and only one of up, down is non-zero.
void offsetPatterns(const int* offsets, int count, uint32_t& up, uint32_t& down)
{
    up = 0;
    down = 0;
    // Offsets 10, -20, 0 with count 3 give up = 0x0000000A and down = 0x00001400. Positions from
    // count on get 0 in both patterns and so stay unchanged. Each offset must lie in -255..255,
    // since a larger magnitude would spill into the neighbouring byte.
    for (int k = 0; k < 4; ++k) {
        const int o = k < count ? offsets[k] : 0;
        up |= uint32_t(o > 0 ? o : 0) << (8 * k);
        down |= uint32_t(o < 0 ? -o : 0) << (8 * k);
    }
}

#if defined(__x86_64__)

// Bytes is the size of a pixel, and the result is the number of whole pixels done. Ten four-byte
// pixels are 40 bytes: two blocks end at i = 32, 8 is returned, and the scalar loop finishes
// pixels 8 and 9. As 16 is a multiple of 4, each block starts on a pixel and the pattern stays in
// step with its bytes.
template <int Bytes>
PIXMERE_ALWAYS_INLINE int addPatternSse2(uint8_t* p, int bytes, uint32_t up, uint32_t down)
{
    const __m128i u = _mm_set1_epi32(int(up));
    const __m128i d = _mm_set1_epi32(int(down));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        v = _mm_subs_epu8(_mm_adds_epu8(v, u), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    }
    return i / Bytes;
}

// Unlike the SSE2 form this returns bytes done, so the four-byte caller divides by 4. The count is
// a multiple of 32, which makes that division exact.
PIXMERE_TARGET_AVX2 int addPatternAvx2(uint8_t* p, int bytes, uint32_t up, uint32_t down)
{
    const __m256i u = _mm256_set1_epi32(int(up));
    const __m256i d = _mm256_set1_epi32(int(down));
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        a = _mm256_subs_epu8(_mm256_adds_epu8(a, u), d);
        b = _mm256_subs_epu8(_mm256_adds_epu8(b, u), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 32), b);
    }
    // At most one 32-byte block is left here; the remaining 0 to 31 bytes go to the caller's
    // scalar loop.
    for (; i + 32 <= bytes; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        a = _mm256_subs_epu8(_mm256_adds_epu8(a, u), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), a);
    }
    return i;
}

void addGrayBaseline(uint8_t* p, int n, int offset)
{
    uint32_t up, down;
    // Each gray pixel is one byte, so all four positions of the pattern carry the same offset.
    const int o[4] = {offset, offset, offset, offset};
    offsetPatterns(o, 4, up, down);
    addGrayScalar(p, n, offset, addPatternSse2<1>(p, n, up, down));
}

void addFourByteBaseline(uint8_t* p, int n, const int* offsets)
{
    uint32_t up, down;
    // A count of 3 leaves position 3 zero in both patterns, which carries the fourth byte through
    // the vector loop unchanged.
    offsetPatterns(offsets, 3, up, down);
    addFourByteScalar(p, n, offsets, addPatternSse2<4>(p, 4 * n, up, down));
}

PIXMERE_TARGET_AVX2 void addGrayAvx2(uint8_t* p, int n, int offset)
{
    uint32_t up, down;
    const int o[4] = {offset, offset, offset, offset};
    offsetPatterns(o, 4, up, down);
    addGrayScalar(p, n, offset, addPatternAvx2(p, n, up, down));
}

PIXMERE_TARGET_AVX2 void addFourByteAvx2(uint8_t* p, int n, const int* offsets)
{
    uint32_t up, down;
    offsetPatterns(offsets, 3, up, down);
    addFourByteScalar(p, n, offsets, addPatternAvx2(p, 4 * n, up, down) / 4);
}

#else

void addGrayBaseline(uint8_t* p, int n, int offset) { addGrayScalar(p, n, offset, 0); }
void addFourByteBaseline(uint8_t* p, int n, const int* offsets) { addFourByteScalar(p, n, offsets, 0); }

#endif

void lookupGray(uint8_t* p, int n, const uint8_t* table)
{
    int i = 0;
    // Eight pixels are read before any is written back, so working in place is sound. The same
    // shift takes a byte out and puts its result back, so each pixel keeps its place.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        std::uint64_t out = 0;
        for (int k = 0; k < 8; ++k)
            out |= std::uint64_t(table[(v >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(p + i, &out, 8);
    }
    for (; i < n; ++i)
        p[i] = table[p[i]];
}

void lookupFourByte(uint8_t* p, int n, const uint8_t* const* tables)
{
    const uint8_t* t0 = tables[0];
    const uint8_t* t1 = tables[1];
    const uint8_t* t2 = tables[2];
    for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        // The final mask copies the top byte of v unmapped; only three tables are read, so tables
        // needs no fourth entry.
        const uint32_t out = uint32_t(t0[v & 0xFF]) | uint32_t(t1[(v >> 8) & 0xFF]) << 8 |
                             uint32_t(t2[(v >> 16) & 0xFF]) << 16 | (v & 0xFF000000u);
        std::memcpy(p + 4 * i, &out, 4);
    }
}

#if defined(__x86_64__)

// A 256-entry table as sixteen 16-entry shuffles: for each block k, the bytes of the
// block are moved into 0x70..0x7F (shuffled by their low nibble) and every other byte
// past 0x7F, where the shuffle gives 0; the sixteen results are or-ed.
struct ShuffleTable {
    __m256i blocks[16];
};

PIXMERE_TARGET_AVX2 PIXMERE_ALWAYS_INLINE void loadShuffleTable(const uint8_t* table, ShuffleTable& t)
{
    // The AVX2 byte shuffle looks up within each 128-bit half separately, so both halves need the
    // same 16 entries.
    for (int k = 0; k < 16; ++k)
        t.blocks[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
}

PIXMERE_TARGET_AVX2 PIXMERE_ALWAYS_INLINE __m256i lookupShuffled(__m256i x, const ShuffleTable& t)
{
    const __m256i lift = _mm256_set1_epi8(0x70);
    const __m256i block = _mm256_set1_epi8(16);
    __m256i r = _mm256_setzero_si256();
    // For x = 0x25, rounds 0 and 1 shuffle with 0x95 and 0x85, whose top bit gives 0. In round 2,
    // x is 0x05 and the index 0x75 picks entry 5 of block 2, which is table[0x25]. In round 3, x
    // has wrapped to 0xF5 and the saturating add holds it at 0xFF, again 0; a wrapping add would
    // give 0x65 and a false hit.
    for (int k = 0; k < 16; ++k) {
        r = _mm256_or_si256(r, _mm256_shuffle_epi8(t.blocks[k], _mm256_adds_epu8(x, lift)));
        // This subtraction must wrap: a saturating one would hold finished bytes at 0, and they
        // would match entry 0 of every later block.
        x = _mm256_sub_epi8(x, block);
    }
    return r;
}

PIXMERE_TARGET_AVX2 void lookupGrayAvx2(uint8_t* p, int n, const uint8_t* table)
{
    ShuffleTable t;
    loadShuffleTable(table, t);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), lookupShuffled(x, t));
    }
    for (; i < n; ++i)
        p[i] = table[p[i]];
}

// One table for the three colour bytes (the "all" contrast, a fade toward a gray) runs
// through the shuffles with byte 3 put back; three different tables take the scalar
// loop, three passes of shuffles being slower than it.
PIXMERE_TARGET_AVX2 void lookupFourByteAvx2(uint8_t* p, int n, const uint8_t* const* tables)
{
    // Equal pointers settle the question without a compare; separate arrays with equal contents
    // count as one table too.
    const bool oneTable = (tables[0] == tables[1] || std::memcmp(tables[0], tables[1], 256) == 0) &&
                          (tables[0] == tables[2] || std::memcmp(tables[0], tables[2], 256) == 0);
    if (!oneTable || n < 64) {
        lookupFourByte(p, n, tables);
        return;
    }
    ShuffleTable t;
    loadShuffleTable(tables[0], t);
    // The blend takes a byte from x where the mask byte's top bit is set, which is byte 3 of each
    // pixel.
    const __m256i fourth = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
        const __m256i r = _mm256_blendv_epi8(lookupShuffled(x, t), x, fourth);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), r);
    }
    // Finishes the last 0 to 7 pixels, whose byte 3 is likewise kept.
    lookupFourByte(p + 4 * i, n - i, tables);
}

#endif

// The initialisers are positional, so their order has to follow the members of Kernels: gray add,
// four-byte add, gray lookup, four-byte lookup.
constexpr Kernels kBaseline{addGrayBaseline, addFourByteBaseline, lookupGray, lookupFourByte};
#if defined(__x86_64__)
constexpr Kernels kAvx2{addGrayAvx2, addFourByteAvx2, lookupGrayAvx2, lookupFourByteAvx2};
#else
// Keeps the name defined on other processors, so kernelsFor needs no conditional code.
constexpr Kernels kAvx2 = kBaseline;
#endif

}  // namespace

// Every level other than Avx2 gets the baseline set. The processor is not checked here, so asking
// for Avx2 requires a machine that has it. The reference stays valid for the whole run, as both
// sets are static constants.
const Kernels& kernelsFor(Imgo::Simd::Level level)
{
    return level == Imgo::Simd::Level::Avx2 ? kAvx2 : kBaseline;
}

const Kernels& activeKernels()
{
    // The level is read on the first call only, and later calls return the same set even if the
    // active level changes. Initialisation of a local static is thread-safe.
    static const Kernels& picked = kernelsFor(Imgo::Simd::active());
    return picked;
}

}  // namespace ColorAdjustKernels
