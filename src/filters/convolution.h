// Neighbourhood filtering of 8-bit rows: the matrix interface a window of pixels is shown
// to, the library's convolution and median matrix, and the filter that moves the window.
#pragma once

#include <vector>

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace InternalFilters {

// A window of rows x cols members. Members outside the image are marked as abyss and
// left out of value(); writing a member clears its mark.
class IMGO_API MatrixInterface {
public:
    virtual ~MatrixInterface();
    virtual MatrixInterface* clone() const = 0;
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    // Members row/firstCol..lastCol take src[0], src[1], ...
    virtual void setRow(int row, int firstCol, int lastCol, const unsigned char* src) = 0;
    // The whole row takes src[0 .. cols() - 1].
    virtual void setRow(int row, const unsigned char* src) = 0;
    virtual void setMember(int row, int col, unsigned char value) = 0;
    virtual void setToAbyss(int row, int col) = 0;
    virtual void setToAbyss(int row) = 0;
    // The result for the members as they stand.
    virtual unsigned char value() = 0;

protected:
    MatrixInterface() = default;
    MatrixInterface(const MatrixInterface&) = default;
    MatrixInterface& operator=(const MatrixInterface&) = default;
};

class MatrixFilter;

// An integer kernel with a divisor (a stock one or the caller's), or a median.
class IMGO_API ConvolveMatrix : public MatrixInterface {
public:
    // 0 .. 24 are the stock kernels; Median has no size until setMedianDimensions.
    enum StockFilter : int { Median = 25 };

    // Copies rows x cols kernel values. A size below 1 or beyond 4096 x 4096 members in all
    // gives a matrix without members, which no MatrixFilter accepts.
    ConvolveMatrix(int rows, int cols, int divisor, int* kernel);
    explicit ConvolveMatrix(StockFilter stock);
    ~ConvolveMatrix() override;

    // A median matrix only: sets its size (the same limits as above) and marks every member.
    void setMedianDimensions(int rows, int cols);

    MatrixInterface* clone() const override;
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    void setRow(int row, int firstCol, int lastCol, const unsigned char* src) override;
    void setRow(int row, const unsigned char* src) override;
    void setMember(int row, int col, unsigned char value) override;
    void setToAbyss(int row, int col) override;
    void setToAbyss(int row) override;
    // A divisor of 0 never divides: the answer is then 0.
    unsigned char value() override;

private:
    friend class MatrixFilter;
    void allocateMembers(int rows, int cols);
    bool isMedian() const { return fromStock_ && stock_ == Median; }

    int rows_ = 0;
    int cols_ = 0;
    int divisor_ = 1;
    std::vector<unsigned char> members_;
    std::vector<unsigned char> abyss_;  // 1 where the member is left out
    std::vector<int> kernel_;
    std::vector<unsigned char> scratch_;
    int stock_ = 0;
    bool fromStock_ = false;
};

// Moves a window of the matrix's size over a gray or 8-bit data image, one input row read
// per output row. Members outside the image are abyss. The filter is invalid for other
// input models, a matrix without members, or a kernel whose divisor is 0; the input then
// stays the caller's.
class IMGO_API MatrixFilter : public Imgo::ImageFilter {
public:
    // The matrix is cloned; the caller keeps its own.
    MatrixFilter(Imgo::RowProviderInterface* input, const MatrixInterface* matrix);
    ~MatrixFilter() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    enum class Path { Protocol, StockKernel, Kernel32, Kernel64, Median3x3, Median };

    void readInputRow();
    void convolve(const unsigned char* const* window, unsigned char* out);
    void median(const unsigned char* const* window, unsigned char* out, int firstX, int endX);
    void showWindow(const unsigned char* const* window, unsigned char* out);

    MatrixInterface* matrix_ = nullptr;
    Imgo::RowProviderInterface* in_ = nullptr;
    bool valid_ = false;
    Path path_ = Path::Protocol;
    int width_ = 0;
    int height_ = 0;
    int delivered_ = 0;
    int rowsRead_ = 0;
    int inputBytesPerRow_ = 0;
    int m_ = 0;
    int c_ = 0;
    int hr_ = 0;
    int hc_ = 0;
    int slotBytes_ = 0;
    std::vector<Imgo::DataBuffer> ring_;  // slot r % m holds input row r, hc zero bytes ahead
    Imgo::DataBuffer zeroRow_;
    std::vector<const unsigned char*> window_;
    std::vector<int> sums32_;
    std::vector<long long> sums_;
    std::vector<unsigned char> values_;
    void (*stockRow_)(const unsigned char* const*, int, unsigned char*) = nullptr;
};

}  // namespace InternalFilters
