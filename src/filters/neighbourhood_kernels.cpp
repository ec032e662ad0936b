// The neighbourhood row kernels: plain counted loops for the vectoriser, each built for
// the baseline and for AVX2 and run in the variant picked at start-up.
#include "filters/neighbourhood_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "image/blitter/simd_level.h"
#include "image/color/row_dispatch.h"

namespace NeighbourhoodKernels {

namespace {

// One stock kernel with its members as constants: zero members vanish, and every sum of
// a stock kernel fits 16 bits (at most 17 x 255), so the compiler works in 16-bit lanes.
template <int I> struct StockRow {
    static constexpr StockKernel K = kStockKernels[I];

    template <std::size_t... M>
    static PIXMERE_ALWAYS_INLINE int sum(const unsigned char* const* r, int x, std::index_sequence<M...>)
    {
        return (0 + ... + (K.k[M] * int(r[M / K.cols][x + int(M % K.cols)])));
    }

    static PIXMERE_ALWAYS_INLINE void body(const unsigned char* const* window, int width, unsigned char* out)
    {
        const unsigned char* r[K.rows];
        for (int j = 0; j < K.rows; ++j)
            r[j] = window[j];
        for (int x = 0; x < width; ++x) {
            const int s = static_cast<std::int16_t>(sum(r, x, std::make_index_sequence<K.rows * K.cols>()));
            const int q = s / K.divisor;
            out[x] = static_cast<unsigned char>(q < 0 ? 0 : (q > 255 ? 255 : q));
        }
    }

    // The arguments reach the loop as values, so that stores through out cannot be
    // taken to change them.
    static void run(const unsigned char* const* window, int width, unsigned char* out)
    {
        Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { body(window, width, out); });
    }
};

template <std::size_t... I> constexpr auto stockRowTable(std::index_sequence<I...>)
{
    return std::array<StockRowFn, sizeof...(I)>{&StockRow<int(I)>::run...};
}

const auto kStockRows = stockRowTable(std::make_index_sequence<25>());

}  // namespace

namespace {


// Sums of one kernel row over a run of columns: acc[x] += weight * src[x].
template <class Sum> PIXMERE_ALWAYS_INLINE void accumulateBody(Sum* acc, const unsigned char* src, int n, int weight)
{
    for (int x = 0; x < n; ++x)
        acc[x] += static_cast<Sum>(weight) * src[x];
}

template <class Sum> void accumulateRow(Sum* acc, const unsigned char* src, int n, int weight)
{
    Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { accumulateBody(acc, src, n, weight); });
}

PIXMERE_ALWAYS_INLINE unsigned char min8(unsigned char a, unsigned char b) { return a < b ? a : b; }
PIXMERE_ALWAYS_INLINE unsigned char max8(unsigned char a, unsigned char b) { return a < b ? b : a; }

// The column sorts of three rows over n columns.
// The outputs are the filter's own scratch rows, apart from the inputs and each other.
PIXMERE_ALWAYS_INLINE void sortColumnsBody(const unsigned char* a, const unsigned char* b, const unsigned char* c,
                                           int n, unsigned char* __restrict lo, unsigned char* __restrict mid,
                                           unsigned char* __restrict hi)
{
    for (int x = 0; x < n; ++x) {
        const unsigned char p = a[x], q = b[x], r = c[x];
        const unsigned char l1 = min8(p, q), h1 = max8(p, q);
        const unsigned char h2 = max8(h1, r), m1 = min8(h1, r);
        lo[x] = min8(l1, m1);
        mid[x] = max8(l1, m1);
        hi[x] = h2;
    }
}

void sortColumnsRow(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* lo,
                 unsigned char* mid, unsigned char* hi)
{
    Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { sortColumnsBody(a, b, c, n, lo, mid, hi); });
}

// Median of nine from the sorted columns x, x + 1, x + 2: the median of the largest low,
// the median middle and the smallest high.
PIXMERE_ALWAYS_INLINE void combineColumnsBody(const unsigned char* lo, const unsigned char* mid,
                                              const unsigned char* hi, int n, unsigned char* out)
{
    for (int x = 0; x < n; ++x) {
        const unsigned char l = max8(max8(lo[x], lo[x + 1]), lo[x + 2]);
        const unsigned char h = min8(min8(hi[x], hi[x + 1]), hi[x + 2]);
        const unsigned char a = mid[x], b = mid[x + 1], c = mid[x + 2];
        const unsigned char m = max8(min8(a, b), min8(max8(a, b), c));
        out[x] = max8(min8(l, m), min8(max8(l, m), h));
    }
}

void combineColumnsRow(const unsigned char* lo, const unsigned char* mid, const unsigned char* hi, int n,
                    unsigned char* out)
{
    Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { combineColumnsBody(lo, mid, hi, n, out); });
}

PIXMERE_ALWAYS_INLINE unsigned char fromLeft(const unsigned char* r, int i)
{
    return static_cast<unsigned char>((r[i] >> 1) | (r[i - 1] << 7));
}

PIXMERE_ALWAYS_INLINE unsigned char fromRight(const unsigned char* r, int i)
{
    return static_cast<unsigned char>((r[i] << 1) | (r[i + 1] >> 7));
}

// Erosion: a neighbour that is not chosen has its plane forced to set (e = 0xFF).
PIXMERE_ALWAYS_INLINE void erodeBody(const unsigned char* above, const unsigned char* row, const unsigned char* below,
                                     int n, const unsigned char* e, unsigned char* out)
{
    const unsigned char e1 = e[0], e2 = e[1], e4 = e[2], e8 = e[3], e16 = e[4], e32 = e[5], e64 = e[6], e128 = e[7];
    for (int i = 0; i < n; ++i) {
        const unsigned char a = above[i], c = row[i], b = below[i];
        out[i] = static_cast<unsigned char>(c & (fromLeft(above, i) | e1) & (a | e2) & (fromRight(above, i) | e4) &
                                            (fromRight(row, i) | e8) & (fromRight(below, i) | e16) & (b | e32) &
                                            (fromLeft(below, i) | e64) & (fromLeft(row, i) | e128));
    }
}

// Dilation: a neighbour that is not chosen has its plane forced to clear (d = 0x00).
PIXMERE_ALWAYS_INLINE void dilateBody(const unsigned char* above, const unsigned char* row, const unsigned char* below,
                                      int n, const unsigned char* d, unsigned char* out)
{
    const unsigned char d1 = d[0], d2 = d[1], d4 = d[2], d8 = d[3], d16 = d[4], d32 = d[5], d64 = d[6], d128 = d[7];
    for (int i = 0; i < n; ++i) {
        const unsigned char a = above[i], c = row[i], b = below[i];
        out[i] = static_cast<unsigned char>(c | (fromLeft(above, i) & d1) | (a & d2) | (fromRight(above, i) & d4) |
                                            (fromRight(row, i) & d8) | (fromRight(below, i) & d16) | (b & d32) |
                                            (fromLeft(below, i) & d64) | (fromLeft(row, i) & d128));
    }
}

void morphologyRowImpl(bool dilate, const unsigned char* above, const unsigned char* row, const unsigned char* below,
                   int n, unsigned char mask, unsigned char* out)
{
    unsigned char planes[8];
    for (int k = 0; k < 8; ++k) {
        const unsigned char chosen = (mask & (1 << k)) != 0 ? 0xFF : 0x00;
        planes[k] = dilate ? chosen : static_cast<unsigned char>(~chosen);
    }
    if (dilate)
        Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { dilateBody(above, row, below, n, planes, out); });
    else
        Imgo::RowDispatch::run([&]() PIXMERE_ROW_BODY { erodeBody(above, row, below, n, planes, out); });
}

}  // namespace

StockRowFn stockRow(int index)
{
    return index >= 0 && index < 25 ? kStockRows[static_cast<std::size_t>(index)] : nullptr;
}

void accumulate(int* acc, const unsigned char* src, int n, int weight)
{
    accumulateRow(acc, src, n, weight);
}

void accumulate(long long* acc, const unsigned char* src, int n, int weight)
{
    accumulateRow(acc, src, n, weight);
}

void sortColumns(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* lo,
                 unsigned char* mid, unsigned char* hi)
{
    sortColumnsRow(a, b, c, n, lo, mid, hi);
}

void combineColumns(const unsigned char* lo, const unsigned char* mid, const unsigned char* hi, int n,
                    unsigned char* out)
{
    combineColumnsRow(lo, mid, hi, n, out);
}

void morphologyRow(bool dilate, const unsigned char* above, const unsigned char* row, const unsigned char* below,
                   int n, unsigned char mask, unsigned char* out)
{
    morphologyRowImpl(dilate, above, row, below, n, mask, out);
}

}  // namespace NeighbourhoodKernels
