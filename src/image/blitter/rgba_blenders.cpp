// Constant-opacity RGBA blending: the weight tables and the blend loops of the copier and
// row splitter forms. Bytes 0 to 2 are colour in either channel order, byte 3 alpha (kept).
#include "image/blitter/rgba_blenders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "image/blitter/blit_kernels.h"

#if PIXMERE_HAVE_AVX2_VARIANTS
#include <immintrin.h>
#endif
#include <emmintrin.h>

namespace Imgo::Blit {

RgbaBlendTables::RgbaBlendTables(int opacity)
    : source{},
      destination{},
      sourceWeight(static_cast<unsigned short>(std::clamp(opacity, 0, 255))),
      destinationWeight(static_cast<unsigned short>(std::clamp(255LL - opacity, 0LL, 255LL))),
      sourceLow{},
      destinationLow{},
      sourceLowValues{},
      destinationLowValues{},
      sourceLowCount(0),
      destinationLowCount(0)
{
    const double o = sourceWeight;
    const double rest = destinationWeight;
    for (int v = 0; v < 256; ++v) {
        source[v] = static_cast<unsigned char>(v / 255.0 * (o / 255.0) * 255.0);
        destination[v] = static_cast<unsigned char>(v / 255.0 * (rest / 255.0) * 255.0);
        if (source[v] != v * sourceWeight / 255) {
            sourceLow[v >> 3] = static_cast<unsigned char>(sourceLow[v >> 3] | (1u << (v & 7)));
            sourceLowValues[sourceLowCount++] = static_cast<unsigned char>(v);
        }
        if (destination[v] != v * destinationWeight / 255) {
            destinationLow[v >> 3] = static_cast<unsigned char>(destinationLow[v >> 3] | (1u << (v & 7)));
            destinationLowValues[destinationLowCount++] = static_cast<unsigned char>(v);
        }
    }
}

namespace {

inline Byte blendByte(unsigned weightedSource, const RgbaBlendTables& t, Byte d)
{
    const unsigned v = weightedSource + t.destination[d];
    return Byte(v > 255u ? 255u : v);
}

inline void blendPixel(Byte* d, const Byte* s, const RgbaBlendTables& t)
{
    d[0] = blendByte(t.source[s[0]], t, d[0]);
    d[1] = blendByte(t.source[s[1]], t, d[1]);
    d[2] = blendByte(t.source[s[2]], t, d[2]);
}

// Destination pixel k takes source pixel k x srcStep / 4 (srcStep is 4 or -4). The walk goes
// from the far end when dst lies after an overlapping source, so each source pixel is read
// before it is blended over.
template <bool SkipClear>
void blendRunByTable(Byte* dst, const Byte* src, std::ptrdiff_t srcStep, int count, const RgbaBlendTables& t)
{
    const bool backward = srcStep > 0 && dst > src && rangesOverlap(dst, bytesOf(count, 4), src, bytesOf(count, 4));
    for (int i = 0; i < count; ++i) {
        const int k = backward ? count - 1 - i : i;
        const Byte* s = src + k * srcStep;
        if (SkipClear && s[3] == 0)
            continue;
        blendPixel(dst + std::ptrdiff_t(k) * 4, s, t);
    }
}

// ---- baseline (SSE2): four pixels per step ----

// floor(v x w / 255) for bytes v and a weight w below 255 is the high half of v x K with
// K = ceil(w x 65536 / 255): K overshoots w / 255 by less than 2^-16, which moves v x w / 255
// by less than 255 / 65536, short of the 1 / 255 that separates it from the next integer.
// Weight 255 (K would be 65536) takes K = 0 and adds v itself through the self mask.
struct QuotientConstants {
    std::uint16_t multiplier;
    std::uint16_t self;
};

inline QuotientConstants quotientConstants(unsigned weight)
{
    if (weight >= 255)
        return {0, 0xFFFF};
    return {static_cast<std::uint16_t>((weight * 65536u + 254u) / 255u), 0};
}

// Even and odd bytes are taken apart with masks rather than unpacked, which keeps the shuffle
// unit free: the odd bytes' product v x 256 x K has floor(v x K / 65536) in its high byte.
PIXMERE_ALWAYS_INLINE __m128i quotientsSse2(__m128i bytes, __m128i multiplier, __m128i self)
{
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i qe = _mm_mulhi_epu16(_mm_andnot_si128(high, bytes), multiplier);
    const __m128i qo = _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(bytes, high), multiplier), high);
    return _mm_or_si128(_mm_or_si128(qe, qo), _mm_and_si128(bytes, self));
}

// The baseline has no byte shuffle, so a low set is compared value by value. The compares are
// unrolled for a fixed list length, the values held as constants: a weight's list is padded to
// the next length of kListLengths with copies of its first value, which changes no answer.
// Weights 85 and 170 (27 values each) take the table walk, which is faster than 54 compares.
constexpr int kListLengths[] = {0, 1, 2, 3, 6, 12};
constexpr int kListClasses = int(std::size(kListLengths));

inline int listClassOf(int count)
{
    for (int c = 0; c < kListClasses; ++c)
        if (count <= kListLengths[c])
            return c;
    return -1;
}

template <int N> struct ListSse2 {
    __m128i value[N > 0 ? N : 1];
    ListSse2(const unsigned char* values, int count)
    {
        for (int i = 0; i < N; ++i)
            value[i] = _mm_set1_epi8(static_cast<char>(values[i < count ? i : 0]));
    }
};

// 0xFF in the bytes whose value is in the list; two chains keep the compares from waiting on each other.
template <int N> PIXMERE_ALWAYS_INLINE __m128i listedSse2(__m128i bytes, const ListSse2<N>& list)
{
    if constexpr (N == 0) {
        (void)bytes;
        (void)list;
        return _mm_setzero_si128();
    } else {
        __m128i m0 = _mm_cmpeq_epi8(bytes, list.value[0]);
        __m128i m1 = N > 1 ? _mm_cmpeq_epi8(bytes, list.value[N > 1 ? 1 : 0]) : m0;
        for (int i = 2; i < N; i += 2) {
            m0 = _mm_or_si128(m0, _mm_cmpeq_epi8(bytes, list.value[i]));
            if (i + 1 < N)
                m1 = _mm_or_si128(m1, _mm_cmpeq_epi8(bytes, list.value[i + 1]));
        }
        return _mm_or_si128(m0, m1);
    }
}

template <bool Mirrored, bool SkipClear, int SourceClass, int DestinationClass>
void blendRowSse2Of(Byte* dst, const Byte* srcStart, int count, const RgbaBlendTables& t)
{
    const ListSse2<kListLengths[SourceClass]> sourceList(t.sourceLowValues, t.sourceLowCount);
    const ListSse2<kListLengths[DestinationClass]> destinationList(t.destinationLowValues, t.destinationLowCount);
    const QuotientConstants sq = quotientConstants(t.sourceWeight), dq = quotientConstants(t.destinationWeight);
    const __m128i sk = _mm_set1_epi16(static_cast<short>(sq.multiplier));
    const __m128i ss = _mm_set1_epi16(static_cast<short>(sq.self));
    const __m128i dk = _mm_set1_epi16(static_cast<short>(dq.multiplier));
    const __m128i ds = _mm_set1_epi16(static_cast<short>(dq.self));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i s;
        if constexpr (Mirrored)
            s = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcStart - std::ptrdiff_t(k + 3) * 4)),
                                  0x1B);
        else
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcStart + std::ptrdiff_t(k) * 4));
        __m128i* out = reinterpret_cast<__m128i*>(dst + std::ptrdiff_t(k) * 4);
        const __m128i d = _mm_loadu_si128(out);
        // A low entry is the quotient minus one: adding the 0xFF mask subtracts it.
        const __m128i a = _mm_add_epi8(quotientsSse2(s, sk, ss), listedSse2(s, sourceList));
        const __m128i b = _mm_add_epi8(quotientsSse2(d, dk, ds), listedSse2(d, destinationList));
        __m128i r = _mm_or_si128(_mm_andnot_si128(alpha, _mm_add_epi8(a, b)), _mm_and_si128(alpha, d));
        if constexpr (SkipClear) {
            const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(s, alpha), _mm_setzero_si128());
            r = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, r));
        }
        _mm_storeu_si128(out, r);
    }
    blendRunByTable<SkipClear>(dst + std::ptrdiff_t(k) * 4, srcStart + std::ptrdiff_t(Mirrored ? -k : k) * 4,
                               Mirrored ? -4 : 4, count - k, t);
}

using Sse2Kernel = void (*)(Byte*, const Byte*, int, const RgbaBlendTables&);

template <bool Mirrored, bool SkipClear, std::size_t... I>
constexpr std::array<Sse2Kernel, sizeof...(I)> sse2Kernels(std::index_sequence<I...>)
{
    return {&blendRowSse2Of<Mirrored, SkipClear, int(I) / kListClasses, int(I) % kListClasses>...};
}

// The compare kernel for the tables' list lengths, or null when a list is too long for one.
template <bool SkipClear> Sse2Kernel sse2KernelFor(int srcStep, const RgbaBlendTables& t)
{
    using Sequence = std::make_index_sequence<std::size_t(kListClasses) * kListClasses>;
    static constexpr auto forward = sse2Kernels<false, SkipClear>(Sequence{});
    static constexpr auto mirrored = sse2Kernels<true, SkipClear>(Sequence{});
    const int sc = listClassOf(t.sourceLowCount), dc = listClassOf(t.destinationLowCount);
    if (sc < 0 || dc < 0)
        return nullptr;
    return (srcStep < 0 ? mirrored : forward)[std::size_t(sc * kListClasses + dc)];
}

template <bool SkipClear>
void blendRowSse2(Byte* dst, const Byte* srcStart, int srcStep, int count, const RgbaBlendTables& t)
{
    if (const Sse2Kernel kernel = sse2KernelFor<SkipClear>(srcStep, t))
        kernel(dst, srcStart, count, t);
    else
        blendRunByTable<SkipClear>(dst, srcStart, srcStep, count, t);
}

// ---- SSSE3: four pixels per step, the low sets looked up as bit sets by byte shuffles ----
// The lookup costs the same for every weight, about as much as twelve compares: weights whose
// lists are that short keep the compare kernels, weights 85 and 170 (27 values) take the lookup.

#if PIXMERE_HAVE_AVX2_VARIANTS

struct BitSetSsse3 {
    __m128i low;   // bytes 0-15 of the 256-bit set
    __m128i high;  // bytes 16-31
};

inline BitSetSsse3 bitSetSsse3(const unsigned char* bits)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + 16))};
}

// 0xFF in the bytes v whose bit v is set: byte v / 8 of the set from the half that holds it
// (an index with its high bit set reads 0), bit v mod 8 by a third shuffle.
PIXMERE_TARGET_SSSE3 PIXMERE_ALWAYS_INLINE __m128i inSetSsse3(__m128i bytes, const BitSetSsse3& set)
{
    const __m128i index = _mm_and_si128(_mm_srli_epi16(bytes, 3), _mm_set1_epi8(0x1F));
    const __m128i low = _mm_shuffle_epi8(set.low, _mm_adds_epu8(index, _mm_set1_epi8(0x70)));
    const __m128i high = _mm_shuffle_epi8(set.high, _mm_sub_epi8(index, _mm_set1_epi8(16)));
    const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i bit = _mm_shuffle_epi8(bitOf, _mm_and_si128(bytes, _mm_set1_epi8(7)));
    return _mm_cmpeq_epi8(_mm_and_si128(_mm_or_si128(low, high), bit), bit);
}

template <bool Mirrored, bool SkipClear>
PIXMERE_TARGET_SSSE3 void blendRowSsse3Of(Byte* dst, const Byte* srcStart, int count, const RgbaBlendTables& t)
{
    const BitSetSsse3 sourceLow = bitSetSsse3(t.sourceLow);
    const BitSetSsse3 destinationLow = bitSetSsse3(t.destinationLow);
    const QuotientConstants sq = quotientConstants(t.sourceWeight), dq = quotientConstants(t.destinationWeight);
    const __m128i sk = _mm_set1_epi16(static_cast<short>(sq.multiplier));
    const __m128i ss = _mm_set1_epi16(static_cast<short>(sq.self));
    const __m128i dk = _mm_set1_epi16(static_cast<short>(dq.multiplier));
    const __m128i ds = _mm_set1_epi16(static_cast<short>(dq.self));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i s;
        if constexpr (Mirrored)
            s = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcStart - std::ptrdiff_t(k + 3) * 4)),
                                  0x1B);
        else
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcStart + std::ptrdiff_t(k) * 4));
        __m128i* out = reinterpret_cast<__m128i*>(dst + std::ptrdiff_t(k) * 4);
        const __m128i d = _mm_loadu_si128(out);
        const __m128i a = _mm_add_epi8(quotientsSse2(s, sk, ss), inSetSsse3(s, sourceLow));
        const __m128i b = _mm_add_epi8(quotientsSse2(d, dk, ds), inSetSsse3(d, destinationLow));
        __m128i r = _mm_or_si128(_mm_andnot_si128(alpha, _mm_add_epi8(a, b)), _mm_and_si128(alpha, d));
        if constexpr (SkipClear) {
            const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(s, alpha), _mm_setzero_si128());
            r = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, r));
        }
        _mm_storeu_si128(out, r);
    }
    blendRunByTable<SkipClear>(dst + std::ptrdiff_t(k) * 4, srcStart + std::ptrdiff_t(Mirrored ? -k : k) * 4,
                               Mirrored ? -4 : 4, count - k, t);
}

template <bool SkipClear>
PIXMERE_TARGET_SSSE3 void blendRowSsse3(Byte* dst, const Byte* srcStart, int srcStep, int count,
                                        const RgbaBlendTables& t)
{
    if (const Sse2Kernel kernel = sse2KernelFor<SkipClear>(srcStep, t))
        kernel(dst, srcStart, count, t);
    else if (srcStep < 0)
        blendRowSsse3Of<true, SkipClear>(dst, srcStart, count, t);
    else
        blendRowSsse3Of<false, SkipClear>(dst, srcStart, count, t);
}

#endif

// ---- AVX2: eight pixels per step; the low sets are looked up as bit sets ----

#if PIXMERE_HAVE_AVX2_VARIANTS

PIXMERE_TARGET_AVX2 PIXMERE_ALWAYS_INLINE __m256i quotientsAvx2(__m256i bytes, __m256i multiplier, __m256i self)
{
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i qe = _mm256_mulhi_epu16(_mm256_andnot_si256(high, bytes), multiplier);
    const __m256i qo = _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(bytes, high), multiplier), high);
    return _mm256_or_si256(_mm256_or_si256(qe, qo), _mm256_and_si256(bytes, self));
}

// A 256-bit set held as its two 16-byte halves, each repeated in both 128-bit lanes.
struct BitSetAvx2 {
    __m256i low;
    __m256i high;
};

PIXMERE_TARGET_AVX2 PIXMERE_ALWAYS_INLINE BitSetAvx2 bitSetAvx2(const unsigned char* bits)
{
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits))),
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + 16)))};
}

// 0xFF in the bytes v whose bit v is set: byte v / 8 of the set by two shuffles (indexes
// outside a half get the high bit and read 0), bit v mod 8 by a third.
PIXMERE_TARGET_AVX2 PIXMERE_ALWAYS_INLINE __m256i inSetAvx2(__m256i bytes, const BitSetAvx2& set)
{
    const __m256i index = _mm256_and_si256(_mm256_srli_epi16(bytes, 3), _mm256_set1_epi8(0x1F));
    const __m256i low = _mm256_shuffle_epi8(set.low, _mm256_adds_epu8(index, _mm256_set1_epi8(0x70)));
    const __m256i high = _mm256_shuffle_epi8(set.high, _mm256_sub_epi8(index, _mm256_set1_epi8(16)));
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                           16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(bytes, _mm256_set1_epi8(7)));
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_or_si256(low, high), bit), bit);
}

template <bool Mirrored, bool SkipClear>
PIXMERE_TARGET_AVX2 void blendRowAvx2Of(Byte* dst, const Byte* srcStart, int count, const RgbaBlendTables& t)
{
    const BitSetAvx2 sourceLow = bitSetAvx2(t.sourceLow);
    const BitSetAvx2 destinationLow = bitSetAvx2(t.destinationLow);
    const QuotientConstants sq = quotientConstants(t.sourceWeight), dq = quotientConstants(t.destinationWeight);
    const __m256i sk = _mm256_set1_epi16(static_cast<short>(sq.multiplier));
    const __m256i ss = _mm256_set1_epi16(static_cast<short>(sq.self));
    const __m256i dk = _mm256_set1_epi16(static_cast<short>(dq.multiplier));
    const __m256i ds = _mm256_set1_epi16(static_cast<short>(dq.self));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kAlphaMask));
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i s;
        if constexpr (Mirrored)
            s = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcStart - std::ptrdiff_t(k + 7) * 4)), reversed);
        else
            s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcStart + std::ptrdiff_t(k) * 4));
        __m256i* out = reinterpret_cast<__m256i*>(dst + std::ptrdiff_t(k) * 4);
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i a = _mm256_add_epi8(quotientsAvx2(s, sk, ss), inSetAvx2(s, sourceLow));
        const __m256i b = _mm256_add_epi8(quotientsAvx2(d, dk, ds), inSetAvx2(d, destinationLow));
        __m256i r = _mm256_blendv_epi8(_mm256_add_epi8(a, b), d, alpha);
        if constexpr (SkipClear) {
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha), _mm256_setzero_si256());
            r = _mm256_blendv_epi8(r, d, clear);
        }
        _mm256_storeu_si256(out, r);
    }
    blendRunByTable<SkipClear>(dst + std::ptrdiff_t(k) * 4, srcStart + std::ptrdiff_t(Mirrored ? -k : k) * 4,
                               Mirrored ? -4 : 4, count - k, t);
}

template <bool SkipClear>
PIXMERE_TARGET_AVX2 void blendRowAvx2(Byte* dst, const Byte* srcStart, int srcStep, int count,
                                      const RgbaBlendTables& t)
{
    if (srcStep < 0)
        blendRowAvx2Of<true, SkipClear>(dst, srcStart, count, t);
    else
        blendRowAvx2Of<false, SkipClear>(dst, srcStart, count, t);
}

#endif

// Engine entry: the vector kernels where the ranges are apart, else the table walk that
// reads each source pixel before blending over it.
template <bool SkipClear>
void blendRun(const BlendRowKernels& kernels, Byte* dst, const Byte* src, int srcStep, int count,
              const RgbaBlendTables& t)
{
    if (count < 1)
        return;
    const Byte* lowest = srcStep < 0 ? src - std::ptrdiff_t(count - 1) * 4 : src;
    if (rangesOverlap(dst, bytesOf(count, 4), lowest, bytesOf(count, 4)))
        blendRunByTable<SkipClear>(dst, src, srcStep, count, t);
    else
        (SkipClear ? kernels.transparent : kernels.plain)(dst, src, srcStep, count, t);
}

}  // namespace

BlendRowKernels blendRowKernels(Simd::Level level)
{
#if PIXMERE_HAVE_AVX2_VARIANTS
    if (level == Simd::Level::Avx2 && Simd::supported(level))
        return {&blendRowAvx2<false>, &blendRowAvx2<true>};
    if (level == Simd::Level::Ssse3 && Simd::supported(level))
        return {&blendRowSsse3<false>, &blendRowSsse3<true>};
#endif
    (void)level;
    return {&blendRowSse2<false>, &blendRowSse2<true>};
}

BlendRowKernels blendRowKernels() { return blendRowKernels(Simd::active()); }

}  // namespace Imgo::Blit

using Imgo::Blit::Byte;

void RgbaBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    Imgo::Blit::blendRun<false>(kernels_, static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4,
                                static_cast<const Byte*>(src) + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
}

void RgbaBlender::fill(void* dst, int dstIndex, const void* value, int count)
{
    if (count < 1)
        return;
    // The value blends from a short row of copies of itself, through the row kernel.
    constexpr int kBlock = 32;
    Byte block[kBlock * 4];
    for (int k = 0; k < kBlock; ++k)
        std::copy_n(static_cast<const Byte*>(value), 4, block + 4 * k);
    Byte* d = static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4;
    for (int done = 0; done < count; done += kBlock) {
        const int n = std::min(kBlock, count - done);
        kernels_.plain(d + std::ptrdiff_t(done) * 4, block, 4, n, tables_);
    }
}

void RgbaTransparentBlender::copy(void* dst, int dstIndex, const void* src, int srcIndex, int count)
{
    if (count < 1)
        return;
    Imgo::Blit::blendRun<true>(kernels_, static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4,
                               static_cast<const Byte*>(src) + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
}

void RgbaBlendRowSplitter::setSource(const void* row, int width)
{
    source_ = static_cast<const Byte*>(row);
    width_ = width;
}

void RgbaBlendRowSplitter::setLayout(int, int)
{
}

template <bool SkipClear>
void RgbaBlendRowSplitter::blendSplit(void* dst, int dstIndex, int srcIndex, int count)
{
    if (count < 1)
        return;
    Byte* out = static_cast<Byte*>(dst) + std::ptrdiff_t(dstIndex) * 4;
    if (mode_ == 0)
        Imgo::Blit::blendRun<SkipClear>(kernels_, out, source_ + std::ptrdiff_t(srcIndex) * 4, 4, count, tables_);
    else
        Imgo::Blit::blendRun<SkipClear>(kernels_, out, source_ + (std::ptrdiff_t(width_) - 1 - srcIndex) * 4, -4,
                                        count, tables_);
}

void RgbaBlendRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    blendSplit<false>(dst, dstIndex, srcIndex, count);
}

void RgbaTransparentBlendRowSplitter::split(void* dst, int dstIndex, int srcIndex, int count)
{
    blendSplit<true>(dst, dstIndex, srcIndex, count);
}
