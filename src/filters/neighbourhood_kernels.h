// Row kernels of the neighbourhood filters over plain pointers: the stock convolution
// kernels, kernel-row sums, the 3 x 3 median's column passes and bitonal morphology rows.
// Internal: not installed.
#pragma once

namespace NeighbourhoodKernels {

struct StockKernel {
    int rows;
    int cols;
    int divisor;
    int k[15];
};

// The stock convolution kernels 0 .. 24, row-major.
inline constexpr StockKernel kStockKernels[25] = {
    {3, 3, 6, {0, 1, 0, 1, 2, 1, 0, 1, 0}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 3, 10, {1, 1, 1, 1, 2, 1, 1, 1, 1}},
    {3, 3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {3, 3, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
    {3, 3, 9, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 5, -2, 1, -2, 1}},
    {3, 3, 1, {0, 0, 0, -1, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, -1, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, 1, 0, 1, -4, 1, 0, 1, 0}},
    {3, 3, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 4, -2, 1, -2, 1}},
    {3, 3, 1, {1, 1, 1, 1, -2, 1, -1, -1, -1}},
    {3, 3, 1, {1, 1, 1, -1, -2, 1, -1, -1, 1}},
    {3, 3, 1, {-1, 1, 1, -1, -2, 1, -1, 1, 1}},
    {3, 3, 1, {-1, -1, 1, -1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {-1, -1, -1, 1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {1, -1, -1, 1, -2, -1, 1, 1, 1}},
    {3, 3, 1, {1, 1, -1, 1, -2, -1, 1, 1, -1}},
    {3, 3, 1, {1, 1, 1, 1, -2, -1, 1, -1, -1}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {5, 3, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {3, 5, 1, {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
};


// out[x] for x < width from the window's rows; window[j][x + col] is the pixel under
// kernel member (j, col), so each row pointer reaches width + cols - 1 bytes.
using StockRowFn = void (*)(const unsigned char* const* window, int width, unsigned char* out);
StockRowFn stockRow(int index);

// acc[x] += weight x src[x] for x < n.
void accumulate(int* acc, const unsigned char* src, int n, int weight);
void accumulate(long long* acc, const unsigned char* src, int n, int weight);

// The ascending sort of each column of three rows, over n columns.
void sortColumns(const unsigned char* a, const unsigned char* b, const unsigned char* c, int n, unsigned char* lo,
                 unsigned char* mid, unsigned char* hi);
// out[x] = the median of the nine values of sorted columns x, x + 1 and x + 2, for x < n.
void combineColumns(const unsigned char* lo, const unsigned char* mid, const unsigned char* hi, int n,
                    unsigned char* out);

// One output row of n bytes of erosion or dilation by the neighbour mask. Each input row
// has a readable byte before its first and after its last.
void morphologyRow(bool dilate, const unsigned char* above, const unsigned char* row, const unsigned char* below,
                   int n, unsigned char mask, unsigned char* out);

}  // namespace NeighbourhoodKernels
