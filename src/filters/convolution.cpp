// ConvolveMatrix and MatrixFilter. The library's own matrices never see a pixel through
// the matrix calls: the filter runs row kernels over its ring of rows instead (a stock
// kernel compiled with its constants, a caller's kernel by passes over whole rows, the
// 3 x 3 median by column sorts), and keeps the member protocol for other matrices.
#include "filters/convolution.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "filters/neighbourhood_kernels.h"

namespace InternalFilters {

namespace {

// The side limit and the member limit apply together: 4096 x 256 is exactly the largest member
// count, while 4096 x 257 is refused.
constexpr int kMaxSide = 4096;
constexpr long long kMaxMembers = 1 << 20;
// Columns per pass of the kernels that keep per-column sums.
constexpr int kChunk = 2048;

bool sizeAccepted(int rows, int cols)
{
    return rows >= 1 && cols >= 1 && rows <= kMaxSide && cols <= kMaxSide &&
           static_cast<long long>(rows) * cols <= kMaxMembers;
}

inline unsigned char clampToByte(long long v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Truncating division with the clamp to 0..255.
template <class Sum> void divideOut(const Sum* acc, int n, int divisor, unsigned char* out)
{
    // A divisor of 1 needs no division for each pixel, only the clamp. Otherwise the quotient is
    // cut towards zero, so 1000 / 9 gives 111.
    if (divisor == 1) {
        for (int x = 0; x < n; ++x)
            out[x] = clampToByte(acc[x]);
        return;
    }
    for (int x = 0; x < n; ++x)
        out[x] = clampToByte(acc[x] / divisor);
}

// For an even count this takes the lower of the two middle values: 10, 20, 30, 40 gives index 1,
// so 20. nth_element reorders the values, so callers must pass a scratch array. With no values the
// result is 0.
unsigned char lowerMiddle(unsigned char* values, int k)
{
    if (k <= 0)
        return 0;
    unsigned char* middle = values + (k - 1) / 2;
    std::nth_element(values, middle, values + k);
    return *middle;
}

}  // namespace

MatrixInterface::~MatrixInterface() = default;

// The kernel is copied row by row, so the caller's array need not outlive the call. A refused size
// or a null kernel leaves only the divisor set, which clone() uses to start an empty copy.
ConvolveMatrix::ConvolveMatrix(int rows, int cols, int divisor, int* kernel) : divisor_(divisor)
{
    if (!sizeAccepted(rows, cols) || kernel == nullptr)
        return;
    kernel_.assign(kernel, kernel + static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    allocateMembers(rows, cols);
}

ConvolveMatrix::ConvolveMatrix(StockFilter stock) : stock_(stock), fromStock_(true)
{
    // This check must come before the table lookup, since the value serves as an index there.
    if (stock < 0 || stock > Median)
        return;
    // The median has no kernel, and no window either until setMedianDimensions gives it one.
    if (stock == Median) {
        divisor_ = 1;
        return;
    }
    const NeighbourhoodKernels::StockKernel& k = NeighbourhoodKernels::kStockKernels[stock];
    divisor_ = k.divisor;
    kernel_.assign(k.k, k.k + k.rows * k.cols);
    allocateMembers(k.rows, k.cols);
}

ConvolveMatrix::~ConvolveMatrix() = default;

void ConvolveMatrix::allocateMembers(int rows, int cols)
{
    rows_ = rows;
    cols_ = cols;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    members_.assign(n, 0);
    // Each member starts in the abyss, that is, outside the image, and counts for nothing until it
    // is set.
    abyss_.assign(n, 1);
}

void ConvolveMatrix::setMedianDimensions(int rows, int cols)
{
    if (!isMedian())
        return;
    divisor_ = 1;
    // A refused size empties the window, after which value() finds no members and gives 0.
    if (!sizeAccepted(rows, cols)) {
        rows_ = cols_ = 0;
        members_.clear();
        abyss_.clear();
        scratch_.clear();
        return;
    }
    allocateMembers(rows, cols);
    // The scratch array has room for the whole window, the case where no member is in the abyss.
    scratch_.assign(members_.size(), 0);
}

// Copies the settings but not the member values: the copy starts with its whole window in the
// abyss. A stock matrix is rebuilt from its number, and a median also needs its dimensions set
// again.
MatrixInterface* ConvolveMatrix::clone() const
{
    if (fromStock_) {
        auto* copy = new ConvolveMatrix(static_cast<StockFilter>(stock_));
        if (isMedian() && rows_ > 0)
            copy->setMedianDimensions(rows_, cols_);
        return copy;
    }
    auto* copy = new ConvolveMatrix(0, 0, divisor_, nullptr);
    if (rows_ > 0) {
        copy->kernel_ = kernel_;
        copy->allocateMembers(rows_, cols_);
    }
    return copy;
}

// src[0] belongs to firstCol even when firstCol is clipped: with firstCol -1, column 0 takes
// src[1]. Columns outside the window are skipped.
void ConvolveMatrix::setRow(int row, int firstCol, int lastCol, const unsigned char* src)
{
    if (row < 0 || row >= rows_ || src == nullptr)
        return;
    const int first = std::max(firstCol, 0);
    const int last = std::min(lastCol, cols_ - 1);
    for (int col = first; col <= last; ++col) {
        const std::size_t i = static_cast<std::size_t>(row) * cols_ + col;
        members_[i] = src[col - firstCol];
        abyss_[i] = 0;
    }
}

void ConvolveMatrix::setRow(int row, const unsigned char* src)
{
    if (row < 0 || row >= rows_ || src == nullptr)
        return;
    const std::size_t i = static_cast<std::size_t>(row) * cols_;
    std::memcpy(&members_[i], src, static_cast<std::size_t>(cols_));
    std::memset(&abyss_[i], 0, static_cast<std::size_t>(cols_));
}

void ConvolveMatrix::setMember(int row, int col, unsigned char value)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return;
    const std::size_t i = static_cast<std::size_t>(row) * cols_ + col;
    members_[i] = value;
    abyss_[i] = 0;
}

// Only the flag changes; the old value stays in members_ but is ignored until the member is set
// again.
void ConvolveMatrix::setToAbyss(int row, int col)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return;
    abyss_[static_cast<std::size_t>(row) * cols_ + col] = 1;
}

void ConvolveMatrix::setToAbyss(int row)
{
    if (row < 0 || row >= rows_)
        return;
    std::memset(&abyss_[static_cast<std::size_t>(row) * cols_], 1, static_cast<std::size_t>(cols_));
}

unsigned char ConvolveMatrix::value()
{
    const std::size_t n = members_.size();
    if (isMedian()) {
        int k = 0;
        // The members inside the image are packed to the front, so the median is taken over just
        // those.
        for (std::size_t i = 0; i < n; ++i)
            if (!abyss_[i])
                scratch_[static_cast<std::size_t>(k++)] = members_[i];
        return lowerMiddle(scratch_.data(), k);
    }
    if (divisor_ == 0)
        return 0;
    // Abyss members add nothing and the divisor is not adjusted for them. With nine ones, divisor
    // 9 and a flat image of 90, a corner sees four members and gives 360 / 9 = 40.
    long long sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!abyss_[i])
            sum += static_cast<long long>(kernel_[i]) * members_[i];
    return clampToByte(sum / divisor_);
}

// All refusals about model, size and matrix come before connectInput, so the input then still
// belongs to the caller. valid_ is set last, so leaving at any earlier point gives an invalid
// filter.
MatrixFilter::MatrixFilter(Imgo::RowProviderInterface* input, const MatrixInterface* matrix)
{
    using DMA = Imgo::DataModelAttributes;
    if (input == nullptr || matrix == nullptr)
        return;
    const Imgo::DataModel& model = input->dataModel();
    const bool eightBit = model.dataModelType() == DMA::Gray ||
                          (model.dataModelType() == DMA::Generic && model.pixelType() == DMA::PixelGeneric8);
    if (!eightBit)
        return;
    // A matrix the filter cannot run leaves the input with the caller, like a refused model.
    const int rows = matrix->rows();
    const int cols = matrix->cols();
    if (!sizeAccepted(rows, cols))
        return;
    // The exact type is required: a class derived from ConvolveMatrix may compute its value
    // differently, so it has to go through the member protocol.
    const bool ownKind = typeid(*matrix) == typeid(ConvolveMatrix);
    const auto* convolve = ownKind ? static_cast<const ConvolveMatrix*>(matrix) : nullptr;
    // The row kernels divide by this value without testing it.
    if (convolve != nullptr && !convolve->isMedian() && convolve->divisor_ == 0)
        return;

    const Imgo::Size size = input->size();
    if (size.width < 0 || size.height < 0)
        return;
    // A slot holds the left margin, the input row and a right margin. Three columns and a 100-byte
    // row at least as long as the width take 3 + 100 + 8 = 111 bytes. The sum is made in 64 bits
    // and checked because slotBytes_ is an int.
    const long long slot = static_cast<long long>(cols) + std::max<long long>(input->bytesPerRow(), size.width) + 8;
    if (slot > INT_MAX)
        return;

    // The filter works on its own copy, so the caller's matrix is neither changed nor needed
    // afterwards. If connecting fails the copy is deleted here, otherwise in the destructor.
    matrix_ = matrix->clone();
    if (!connectInput(input)) {
        delete matrix_;
        matrix_ = nullptr;
        return;
    }
    in_ = input;
    init(size);
    width_ = size.width;
    height_ = size.height;
    inputBytesPerRow_ = in_->bytesPerRow();
    m_ = rows;
    c_ = cols;
    hr_ = rows / 2;
    hc_ = cols / 2;
    slotBytes_ = static_cast<int>(slot);

    if (convolve != nullptr) {
        if (convolve->isMedian())
            path_ = rows == 3 && cols == 3 ? Path::Median3x3 : Path::Median;
        else if (convolve->fromStock_)
            path_ = Path::StockKernel;
        else {
            // The sum of absolute weights times 255 bounds each partial sum whatever the pixels
            // are. Up to a total weight of 8421504 an int is enough; above that the sums need 64
            // bits.
            long long weight = 0;
            for (int k : convolve->kernel_)
                weight += k < 0 ? -static_cast<long long>(k) : k;
            path_ = weight * 255 <= INT_MAX ? Path::Kernel32 : Path::Kernel64;
        }
    }
    if (path_ == Path::StockKernel)
        stockRow_ = NeighbourhoodKernels::stockRow(convolve->stock_);

    // If memory runs out here the filter stays invalid, but the input is already connected and so
    // no longer the caller's.
    try {
        ring_.reserve(static_cast<std::size_t>(m_));
        for (int i = 0; i < m_; ++i) {
            ring_.emplace_back(slotBytes_);
            // This clears the left margin for good: readInputRow writes from byte hc_ onwards, so
            // the kernels read zeros for columns left of the image.
            std::memset(ring_.back().data(), 0, static_cast<std::size_t>(slotBytes_));
        }
        zeroRow_.setSize(slotBytes_);
        std::memset(zeroRow_.data(), 0, static_cast<std::size_t>(slotBytes_));
        window_.assign(static_cast<std::size_t>(m_), nullptr);
        if (path_ == Path::Kernel32)
            sums32_.assign(kChunk, 0);
        if (path_ == Path::Kernel64)
            sums_.assign(kChunk, 0);
        // One buffer serves two uses: the values of a full window, or three runs of kChunk + 2
        // columns for the 3 x 3 sort. It takes the larger size.
        if (path_ == Path::Median || path_ == Path::Median3x3)
            values_.assign(std::max<std::size_t>(static_cast<std::size_t>(m_) * c_, 3 * (kChunk + 2)), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    valid_ = true;
}

MatrixFilter::~MatrixFilter()
{
    delete matrix_;
}

int MatrixFilter::rowsRemaining()
{
    return height_ - delivered_;
}

bool MatrixFilter::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

// Puts the next input row into the slot of the oldest one: with three slots, row 3 replaces row 0.
// The row starts hc_ bytes into the slot, so slot byte x + col is image column x - hc_ + col. If
// the input runs out early, the row becomes zeros.
void MatrixFilter::readInputRow()
{
    unsigned char* slot = ring_[static_cast<std::size_t>(rowsRead_ % m_)].data();
    unsigned char* row = slot + hc_;
    if (in_->rowsRemaining() > 0) {
        Imgo::StaticBuffer view(row, inputBytesPerRow_);
        in_->getNextRow(view);
        if (view.data() != row)  // the input gave the buffer bytes of its own
            std::memcpy(row, view.data(), static_cast<std::size_t>(std::min(view.numBytes(), inputBytesPerRow_)));
    } else {
        std::memset(row, 0, static_cast<std::size_t>(width_));
    }
    // The input's padding lands beyond the last column, where the kernels read zeros.
    std::memset(row + width_, 0, static_cast<std::size_t>(slotBytes_ - hc_ - width_));
    ++rowsRead_;
}

void MatrixFilter::getNextRow(Imgo::DataBuffer& row)
{
    if (!valid_ || delivered_ >= height_)
        return;
    const int k = delivered_;
    // The first call reads up to hr_ rows ahead and later calls one more each, until the last
    // image row is in. Rows below the image are never requested.
    const int lastNeeded = std::min(k + hr_, height_ - 1);
    while (rowsRead_ <= lastNeeded)
        readInputRow();
    // The window ends at row k + hr_. With five rows and k = 10 it covers rows 8 to 12.
    // Consecutive rows fall into different slots, and none of these has been overwritten yet.
    const int top = k + hr_ - (m_ - 1);
    for (int j = 0; j < m_; ++j) {
        const int r = top + j;
        // A null pointer marks a row above or below the image; the paths below treat it in their
        // own ways.
        window_[static_cast<std::size_t>(j)] =
            r >= 0 && r < height_ ? ring_[static_cast<std::size_t>(r % m_)].data() : nullptr;
    }
    unsigned char* out = row.data();
    switch (path_) {
    case Path::Protocol:
        showWindow(window_.data(), out);
        break;
    case Path::StockKernel:
    case Path::Kernel32:
    case Path::Kernel64: {
        // Rows outside the image read as zeros, which is what leaving them out adds.
        for (auto& w : window_)
            if (w == nullptr)
                w = zeroRow_.data();
        convolve(window_.data(), out);
        break;
    }
    case Path::Median3x3: {
        // Sorting columns needs all three rows and a neighbour on both sides. The first and last
        // columns, the top and bottom rows and very narrow images go through the general median.
        const bool full = window_[0] != nullptr && window_[1] != nullptr && window_[2] != nullptr;
        if (full && width_ >= 3) {
            median(window_.data(), out, 0, 1);
            // Slot byte hc + x is column x, so column x - 1 starts at slot byte x.
            const unsigned char* a = window_[0];
            const unsigned char* b = window_[1];
            const unsigned char* c = window_[2];
            unsigned char* lo = values_.data();
            unsigned char* mid = lo + kChunk + 2;
            unsigned char* hi = mid + kChunk + 2;
            // Each output column needs its left and right neighbours, hence n + 2 sorted columns
            // for n results. A width of 5000 runs from columns 1, 2049 and 4097, with 2048, 2048
            // and 902 results.
            for (int x0 = 1; x0 < width_ - 1; x0 += kChunk) {
                const int n = std::min(kChunk, width_ - 1 - x0);
                NeighbourhoodKernels::sortColumns(a + x0, b + x0, c + x0, n + 2, lo, mid, hi);
                NeighbourhoodKernels::combineColumns(lo, mid, hi, n, out + x0);
            }
            median(window_.data(), out, width_ - 1, width_);
        } else {
            median(window_.data(), out, 0, width_);
        }
        break;
    }
    case Path::Median:
        median(window_.data(), out, 0, width_);
        break;
    }
    ++delivered_;
}

// Needs non-null window rows, which getNextRow provides by putting in the zero row. The loops run
// weight by weight over a stretch of columns instead of pixel by pixel, and zero weights cost no
// pass.
void MatrixFilter::convolve(const unsigned char* const* window, unsigned char* out)
{
    if (path_ == Path::StockKernel) {
        stockRow_(window, width_, out);
        return;
    }
    // The cast holds because the constructor picks the kernel paths only for an exact
    // ConvolveMatrix.
    const auto& matrix = static_cast<const ConvolveMatrix&>(*matrix_);
    for (int x0 = 0; x0 < width_; x0 += kChunk) {
        const int n = std::min(kChunk, width_ - x0);
        if (path_ == Path::Kernel32) {
            int* acc = sums32_.data();
            // The sums are shared by all chunks, so they must be cleared for each one.
            std::fill(acc, acc + n, 0);
            for (int j = 0; j < m_; ++j)
                for (int col = 0; col < c_; ++col)
                    if (const int w = matrix.kernel_[static_cast<std::size_t>(j) * c_ + col])
                        NeighbourhoodKernels::accumulate(acc, window[j] + x0 + col, n, w);
            divideOut(acc, n, matrix.divisor_, out + x0);
        } else {
            long long* acc = sums_.data();
            std::fill(acc, acc + n, 0);
            for (int j = 0; j < m_; ++j)
                for (int col = 0; col < c_; ++col)
                    if (const int w = matrix.kernel_[static_cast<std::size_t>(j) * c_ + col])
                        NeighbourhoodKernels::accumulate(acc, window[j] + x0 + col, n, w);
            divideOut(acc, n, matrix.divisor_, out + x0);
        }
    }
}

// Positions outside the image are left out rather than read as zeros, which would pull the median
// down. A corner of a 3 x 3 window has four values and yields the second smallest.
void MatrixFilter::median(const unsigned char* const* window, unsigned char* out, int firstX, int endX)
{
    unsigned char* values = values_.data();
    for (int x = firstX; x < endX; ++x) {
        // With ten columns and a window of three, x = 0 uses window columns 1 to 2 and x = 9 uses
        // 0 to 1.
        const int firstCol = std::max(0, hc_ - x);
        const int lastCol = std::min(c_ - 1, width_ - 1 - x + hc_);
        int k = 0;
        for (int j = 0; j < m_; ++j) {
            if (window[j] == nullptr)
                continue;
            const unsigned char* src = window[j] + x;  // slot byte x + col is column x - hc + col
            for (int col = firstCol; col <= lastCol; ++col)
                values[k++] = src[col];
        }
        out[x] = lowerMiddle(values, k);
    }
}

// Feeds the matrix through its interface for each output pixel, setting or marking every member,
// since the previous position left its own state behind.
void MatrixFilter::showWindow(const unsigned char* const* window, unsigned char* out)
{
    MatrixInterface& matrix = *matrix_;
    // A row outside the image is outside for all x, so it is marked once and skipped in the loop
    // below.
    for (int j = 0; j < m_; ++j)
        if (window[j] == nullptr)
            matrix.setToAbyss(j);
    for (int x = 0; x < width_; ++x) {
        const int first = x - hc_;  // the input column of window column 0
        for (int j = 0; j < m_; ++j) {
            if (window[j] == nullptr)
                continue;
            const unsigned char* row = window[j] + hc_;  // column 0 of the input row
            int col = 0;
            for (; col < c_ && first + col < 0; ++col)
                matrix.setToAbyss(j, col);
            // When the window lies fully within the width, the whole row is passed in one call.
            if (first >= 0 && first + c_ - 1 <= width_ - 1) {
                matrix.setRow(j, row + first);
            } else {
                const int lo = col;
                // With ten columns, a window of five and x = 9, first is 7 and hi is 2, so window
                // columns 3 and 4 go to the abyss.
                const int hi = std::min(c_ - 1, width_ - 1 - first);
                if (lo <= hi)
                    matrix.setRow(j, lo, hi, row + first + lo);
                for (col = hi + 1; col < c_; ++col)
                    matrix.setToAbyss(j, col);
            }
        }
        out[x] = matrix.value();
    }
}

}  // namespace InternalFilters
