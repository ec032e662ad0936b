// MatrixFilter with ConvolveMatrix: every stock kernel and caller kernels against a plain
// loop over the window, the member protocol a caller's matrix sees, the median, the edges
// (abyss members left out), refused inputs and matrices, and Pillow's filters as an oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "filters/convolution.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "neighbourhood_rows.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

using namespace InternalFilters;
using NeighbourhoodRows::Image8;
using NeighbourhoodRows::pullAll;
using NeighbourhoodRows::randomImage;
using NeighbourhoodRows::rowsOf;

namespace {

// Members are stored row by row, so member (j, col) is at j * cols + col. An empty list selects
// the median, and the divisor then plays no part.
struct Kernel {
    int rows;
    int cols;
    int divisor;
    std::vector<int> k;  // empty: median
};

// The stock kernels as documented, written out again here so the filter's table is checked.
const std::vector<Kernel>& stockKernels()
{
    // The position in the table is the numeric value of the stock filter, so entries can't be
    // reordered or left out. The table is built once, on first use.
    static const std::vector<Kernel> table = {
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
        {3, 3, 1, {}},  // 25, the median, given 3 x 3 here
    };
    return table;
}

// The window loop: row j of the window shows y + hr - (m - 1) + j, column col shows
// x - hc + col; members outside the image are left out.
std::vector<unsigned char> reference(const Image8& in, const Kernel& kernel)
{
    // With integer halves an odd window is centred: 3 rows cover y - 1 to y + 1. An even one is
    // not: 4 rows cover y - 1 to y + 2, and 4 columns cover x - 2 to x + 1.
    const int m = kernel.rows, c = kernel.cols, hr = m / 2, hc = c / 2;
    std::vector<unsigned char> out;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            // The sum needs 64 bits, as one member of INT_MAX times a pixel of 255 is already far
            // beyond 32.
            long long sum = 0;
            std::vector<unsigned char> present;
            for (int j = 0; j < m; ++j) {
                const int r = y + hr - (m - 1) + j;
                if (r < 0 || r >= in.height)
                    continue;
                for (int col = 0; col < c; ++col) {
                    const int cx = x - hc + col;
                    if (cx < 0 || cx >= in.width)
                        continue;
                    // The pixels are collected for the median, which takes its middle from the
                    // members present and not from the full window size.
                    present.push_back(in.at(cx, r));
                    // The cast comes before the multiplication, so the product itself is formed in
                    // 64 bits. A skipped member adds nothing, and the divisor stays as it is.
                    if (!kernel.k.empty())
                        sum += static_cast<long long>(kernel.k[size_t(j * c + col)]) * in.at(cx, r);
                }
            }
            if (kernel.k.empty()) {
                // The lower of two middle values is taken: index 4 of nine members, index 1 of
                // four.
                std::sort(present.begin(), present.end());
                out.push_back(present.empty() ? 0 : present[(present.size() - 1) / 2]);
            } else {
                // The division comes first and cuts towards zero, then the result is limited to a
                // byte. A sum of 809 over 9 gives 89, and -5 over 9 gives 0. Limiting the sum
                // before dividing would give other values, above all with a negative divisor.
                const long long q = sum / kernel.divisor;
                out.push_back(static_cast<unsigned char>(std::clamp<long long>(q, 0, 255)));
            }
        }
    return out;
}

// A caller's matrix: forwards to a ConvolveMatrix, so the filter talks to it through the
// member calls, and records how rows were loaded.
class ForwardingMatrix : public MatrixInterface {
public:
    // Takes over the inner matrix, which the destructor deletes, so a caller must pass one made
    // with new and not keep using it as its own.
    explicit ForwardingMatrix(MatrixInterface* inner) : inner_(inner) {}
    ~ForwardingMatrix() override { delete inner_; }
    // The inner matrix has to be cloned as well. Two wrappers sharing one inner matrix would both
    // delete it.
    MatrixInterface* clone() const override { return new ForwardingMatrix(inner_->clone()); }
    int rows() const override { return inner_->rows(); }
    int cols() const override { return inner_->cols(); }
    void setRow(int row, int first, int last, const unsigned char* src) override
    {
        ++partialLoads;
        inner_->setRow(row, first, last, src);
    }
    void setRow(int row, const unsigned char* src) override
    {
        ++wholeLoads;
        inner_->setRow(row, src);
    }
    void setMember(int row, int col, unsigned char v) override { inner_->setMember(row, col, v); }
    void setToAbyss(int row, int col) override { inner_->setToAbyss(row, col); }
    void setToAbyss(int row) override { inner_->setToAbyss(row); }
    unsigned char value() override { return inner_->value(); }

    // The counters belong to the class, so loads made through a clone are counted along with those
    // on the object a test holds. They carry over from one run to the next, and a test must set
    // them to 0 before it counts.
    static inline int partialLoads = 0;
    static inline int wholeLoads = 0;

private:
    MatrixInterface* inner_;
};

// The caller owns the matrix returned. The argument is the same number that indexes the stock
// table above.
ConvolveMatrix* makeMatrix(int stock)
{
    auto* matrix = new ConvolveMatrix(static_cast<ConvolveMatrix::StockFilter>(stock));
    // The median has no size of its own, and the filter refuses it until one is set.
    if (stock == ConvolveMatrix::Median)
        matrix->setMedianDimensions(3, 3);
    return matrix;
}

// Runs one image through a new filter and returns its pixels row by row, in the layout the
// reference loop produces. The matrix remains the caller's and can be used for another run.
std::vector<unsigned char> filterRows(const Image8& in, const MatrixInterface& matrix)
{
    MatrixFilter filter(rowsOf(in, Imgo::RgbGrayModel()), &matrix);
    // This is an expectation and not an assertion because gtest's fatal assertions can only be
    // used in functions that return void.
    EXPECT_TRUE(filter.isValid());
    return pullAll(filter, in.width, in.height);
}

class ConvolutionTest : public ::testing::Test {
protected:
    // A new session is open for the length of each test, as the filters and models are used inside
    // one.
    ImgoTest::ScopedSession session;
};

// Sizes that cross every special case: a single pixel, images narrower and shorter than
// the window, the 3 x 3 median's column pass, and rows longer than one pass of the kernels.
const Imgo::Size kSizes[] = {{1, 1}, {2, 1}, {1, 4}, {2, 2}, {4, 3}, {17, 9}, {64, 5}, {2100, 3}};

TEST_F(ConvolutionTest, EveryStockMatrixMatchesTheWindowLoop)
{
    for (Imgo::Simd::Level level : NeighbourhoodRows::kernelLevels()) {
        for (int stock = 0; stock <= ConvolveMatrix::Median; ++stock)
            for (const Imgo::Size& size : kSizes) {
                // The level has to be a named object, as it must last until both runs below are
                // done. An unnamed one would end with its own statement.
                const NeighbourhoodRows::ForcedLevel forced(level);
                // The seed depends on the filter and the width, so the images vary between cases
                // but are the same at each kernel level and on each run.
                const Image8 in = randomImage(size.width, size.height, unsigned(stock * 131 + size.width));
                const std::vector<unsigned char> expected = reference(in, stockKernels()[size_t(stock)]);
                std::unique_ptr<ConvolveMatrix> matrix(makeMatrix(stock));
                EXPECT_EQ(filterRows(in, *matrix), expected) << "stock " << stock << " on " << size.width << " x "
                                                             << size.height << " at kernel level " << int(level);
                // The same matrix behind a caller's interface goes through value() member by member.
                ForwardingMatrix forwarded(makeMatrix(stock));
                // Both routes are held to the same expected pixels, so a difference between the
                // direct computation and the member calls shows up as a failure in just one of
                // them.
                EXPECT_EQ(filterRows(in, forwarded), expected) << "stock " << stock << " through the member calls";
            }
    }
}

TEST_F(ConvolutionTest, CallerKernelsMatchTheWindowLoop)
{
    // These cover what the stock table lacks: even sizes, a negative divisor, and extreme members.
    // In the fifth, a lone pixel of 10 gives 10 x INT_MAX / 2^20 = 20479, limited to 255, where a
    // wrapped sum could give anything. In the last, a pixel v gives v x INT_MIN / INT_MIN = v, so
    // the image comes back unchanged.
    const std::vector<Kernel> kernels = {
        {4, 4, 7, {1, -2, 3, 4, 5, 6, -7, 8, 9, 10, 11, -12, 13, 14, 15, 16}},
        {1, 5, -3, {2, 1, 0, 1, 2}},
        {2, 1, 1, {1, -1}},
        {5, 5, 25, std::vector<int>(25, 1)},
        // Sums beyond 32 bits.
        {3, 3, 1 << 20, {INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN}},
        {1, 1, INT_MIN, {INT_MIN}},
    };
    for (Imgo::Simd::Level level : NeighbourhoodRows::kernelLevels()) {
        for (const Kernel& kernel : kernels)
            for (const Imgo::Size& size : kSizes) {
                const NeighbourhoodRows::ForcedLevel forced(level);
                const Image8 in = randomImage(size.width, size.height, unsigned(kernel.rows * 7 + size.height));
                // The kernel in the table is const and the matrix is given a writable array, hence
                // the copy.
                std::vector<int> k = kernel.k;
                ConvolveMatrix matrix(kernel.rows, kernel.cols, kernel.divisor, k.data());
                EXPECT_EQ(filterRows(in, matrix), reference(in, kernel))
                    << kernel.rows << " x " << kernel.cols << " / " << kernel.divisor << " on " << size.width << " x "
                    << size.height << " at kernel level " << int(level);
            }
    }
}

TEST_F(ConvolutionTest, EdgesLeaveOutMissingMembersWithoutAdjustingTheDivisor)
{
    const Image8 flat{5, 4, std::vector<unsigned char>(20, 90)};
    std::unique_ptr<ConvolveMatrix> box(makeMatrix(1));
    const std::vector<unsigned char> smooth = filterRows(flat, *box);
    // Pixels are indexed as y * 5 + x, so 6 is (1, 1), 0 and 19 are opposite corners, and 2 is (2,
    // 0) on the top edge.
    EXPECT_EQ(smooth[6], 90);                  // inside
    EXPECT_EQ(smooth[0], 40);                  // corner: 4 x 90 / 9
    EXPECT_EQ(smooth[19], 40);
    EXPECT_EQ(smooth[2], 60);                  // edge: 6 x 90 / 9

    // The members of this kernel add up to 0. At the edges the centre's -4 outweighs the
    // neighbours that are left, so the negative sums test the lower limit.
    std::unique_ptr<ConvolveMatrix> laplace(makeMatrix(10));
    const std::vector<unsigned char> edges = filterRows(flat, *laplace);
    EXPECT_EQ(edges, std::vector<unsigned char>(20, 0));  // 0 inside, -90 at edges, -180 at corners
}

TEST_F(ConvolutionTest, EvenKernelReachesOneRowDownAndOneColumnLeft)
{
    // Only window member (3, 0) counts: the output at (x, y) is the input at (x - 2, y + 2).
    std::vector<int> k(16, 0);
    // Index 12 is 3 x 4 + 0, the last row and first column. By the window rule that row shows y +
    // 2 - 3 + 3 = y + 2 and that column shows x - 2.
    k[12] = 1;
    ConvolveMatrix matrix(4, 4, 1, k.data());
    const Image8 in = randomImage(9, 7, 5);
    const std::vector<unsigned char> out = filterRows(in, matrix);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            // Where the one member that counts falls outside the image, nothing is added and the
            // output is 0.
            const bool inside = x - 2 >= 0 && y + 2 < in.height;
            EXPECT_EQ(out[size_t(y * in.width + x)], inside ? in.at(x - 2, y + 2) : 0) << x << ", " << y;
        }
}

TEST_F(ConvolutionTest, SinglePixelUsesTheCentreMemberAlone)
{
    // All nine members differ, so the result tells which one was used: 5 x 10 = 50 is the centre.
    std::vector<int> k = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ConvolveMatrix matrix(3, 3, 1, k.data());
    const Image8 one{1, 1, {10}};
    EXPECT_EQ(filterRows(one, matrix), std::vector<unsigned char>{50});
    // The wrapper deletes what it is given, so it gets a clone and not the matrix on the stack.
    ForwardingMatrix forwarded(matrix.clone());
    EXPECT_EQ(filterRows(one, forwarded), std::vector<unsigned char>{50});
}

TEST_F(ConvolutionTest, NarrowImagesLoadEveryRowByItsPresentColumns)
{
    std::unique_ptr<ConvolveMatrix> inner(makeMatrix(24));  // 3 x 5
    const Image8 in = randomImage(3, 4, 11);
    // Other tests use the same counters through the wrapper, so they are cleared before the run.
    ForwardingMatrix::partialLoads = ForwardingMatrix::wholeLoads = 0;
    ForwardingMatrix forwarded(inner->clone());
    EXPECT_EQ(filterRows(in, forwarded), reference(in, stockKernels()[24]));
    // The image is 3 wide and the window 5, so no window position has all its columns inside and
    // no row can be loaded whole.
    EXPECT_EQ(ForwardingMatrix::wholeLoads, 0);
    EXPECT_GT(ForwardingMatrix::partialLoads, 0);

    // A wide image loads the inner part of each window row whole.
    const Image8 wide = randomImage(12, 4, 12);
    // Cleared again so that the count below comes from the wide image alone. There, from x = 2 to
    // x = 9, all five columns are present.
    ForwardingMatrix::partialLoads = ForwardingMatrix::wholeLoads = 0;
    EXPECT_EQ(filterRows(wide, forwarded), reference(wide, stockKernels()[24]));
    EXPECT_GT(ForwardingMatrix::wholeLoads, 0);
}

TEST_F(ConvolutionTest, MedianRemovesAnIsolatedPixelAndTakesTheLowerMiddleAtCorners)
{
    Image8 in{5, 5, std::vector<unsigned char>(25, 20)};
    // Index 12 is the centre (2, 2). A window holds this pixel at most once, so it sorts to the
    // end and the middle value is 20 everywhere.
    in.pixels[12] = 250;
    std::unique_ptr<ConvolveMatrix> median(makeMatrix(ConvolveMatrix::Median));
    EXPECT_EQ(filterRows(in, *median), std::vector<unsigned char>(25, 20));

    // Corner (0, 0) sees 10, 40, 30, 20: index 1 of the sorted four is 20.
    const Image8 corner{3, 3, {10, 40, 90, 30, 20, 90, 90, 90, 90}};
    // Sorted, the four are 10, 20, 30, 40. Taking the upper middle would give 30.
    EXPECT_EQ(filterRows(corner, *median)[0], 20);
}

TEST_F(ConvolutionTest, LargerMediansMatchTheWindowLoop)
{
    // A size is written width first, while the matrix takes rows first, so these are windows of 5
    // x 5, 4 x 2 and 3 x 1. The 4 x 2 window has eight members even inside the image, so the lower
    // middle, index 3, matters there too.
    for (const Imgo::Size& window : {Imgo::Size(5, 5), Imgo::Size(2, 4), Imgo::Size(1, 3)}) {
        ConvolveMatrix median(ConvolveMatrix::Median);
        median.setMedianDimensions(window.height, window.width);
        const Image8 in = randomImage(13, 6, unsigned(window.width));
        EXPECT_EQ(filterRows(in, median), reference(in, {window.height, window.width, 1, {}}))
            << window.height << " x " << window.width;
    }
}

TEST_F(ConvolutionTest, RefusedInputsAndMatricesLeaveTheFilterInvalid)
{
    std::unique_ptr<ConvolveMatrix> box(makeMatrix(1));
    std::vector<int> k(9, 1);
    ConvolveMatrix zeroDivisor(3, 3, 0, k.data());
    ConvolveMatrix unsized(ConvolveMatrix::Median);
    ConvolveMatrix unknownStock(static_cast<ConvolveMatrix::StockFilter>(26));
    ConvolveMatrix negativeSize(-3, 3, 1, k.data());
    // The product of the two sizes is 2^32, which wraps to 0 in 32 bits. The size must therefore
    // be refused by its parts, and without reading members, as the array holds only nine.
    ConvolveMatrix hugeSize(1 << 16, 1 << 16, 1, k.data());
    // The models are all created with the table, and each is handed to a smart pointer when its
    // case runs.
    struct Case {
        const char* what;
        Imgo::DataModel* model;
        const MatrixInterface* matrix;
    };
    const Case cases[] = {
        {"RGB input", new Imgo::RgbModel(), box.get()},
        {"bitonal input", new Imgo::BitonalModel(), box.get()},
        {"16-bit data", new Imgo::DataModel(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits16, 16), box.get()},
        {"divisor 0", new Imgo::RgbGrayModel(), &zeroDivisor},
        {"median without a size", new Imgo::RgbGrayModel(), &unsized},
        {"stock value 26", new Imgo::RgbGrayModel(), &unknownStock},
        {"negative size", new Imgo::RgbGrayModel(), &negativeSize},
        {"size beyond the limit", new Imgo::RgbGrayModel(), &hugeSize},
        {"no matrix", new Imgo::RgbGrayModel(), nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Imgo::DataModel> model(c.model);
        // The refused input stays ours.
        std::unique_ptr<ImgoTest::GeneratedRows> input(new ImgoTest::GeneratedRows(*model, Imgo::Size(4, 4)));
        // The filter is declared after its input and so is destroyed first. As it is refused, it
        // must leave the input to the smart pointer, or the input would be deleted twice.
        MatrixFilter filter(input.get(), c.matrix);
        // An expectation lets the loop go on after a failure, so the later cases still run and
        // their models are still freed.
        EXPECT_FALSE(filter.isValid()) << c.what;
        EXPECT_EQ(input->rowsDelivered, 0) << c.what;
    }
    EXPECT_EQ(zeroDivisor.value(), 0);  // never divides
}

TEST_F(ConvolutionTest, GenericEightBitDataIsAccepted)
{
    const Image8 in = randomImage(6, 5, 3);
    std::unique_ptr<ConvolveMatrix> matrix(makeMatrix(3));
    // The model describes plain unsigned 8-bit data and is not one of the gray model classes, so
    // acceptance can't depend on the class alone.
    MatrixFilter filter(rowsOf(in, Imgo::DataModel(Imgo::DataModelAttributes::UnsignedInteger,
                                                   Imgo::DataModelAttributes::Bits8, 8)),
                        matrix.get());
    ASSERT_TRUE(filter.isValid());
    EXPECT_EQ(pullAll(filter, in.width, in.height), reference(in, stockKernels()[3]));
}

TEST_F(ConvolutionTest, RowsAfterTheLastLeaveTheBufferAndTheInputAlone)
{
    const Image8 in = randomImage(7, 3, 9);
    std::unique_ptr<ConvolveMatrix> matrix(makeMatrix(4));
    // The plain pointer is kept to read the delivery count. It stays good as long as the filter,
    // which owns the rows, is alive.
    auto* rows = rowsOf(in, Imgo::RgbGrayModel());
    MatrixFilter filter(rows, matrix.get());
    pullAll(filter, in.width, in.height);
    EXPECT_EQ(filter.rowsRemaining(), 0);
    // The window looks one row ahead, yet the input is asked for its three rows and no more.
    EXPECT_EQ(rows->rowsDelivered, 3);
    Imgo::DataBuffer row(filter.bytesPerRow());
    // The marker must survive the extra call in each byte of the row, padding included.
    std::memset(row.data(), 0x5C, size_t(row.numBytes()));
    filter.getNextRow(row);
    EXPECT_EQ(rows->rowsDelivered, 3);
    EXPECT_EQ(filter.rowsRemaining(), 0);
    for (int i = 0; i < row.numBytes(); ++i)
        ASSERT_EQ(row.data()[i], 0x5C);
}

// Tries to import the module with each candidate and returns the first that succeeds. An empty
// result makes the test skip instead of fail.
std::string pythonWithPil()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import PIL.ImageFilter' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// Filters a raw gray image with Pillow: argv = in.raw width height out-prefix, then
// "kernel k0..k8 scale" writes prefix-k.raw for each kernel in order, "median", "min", "max".
const char* const kPillowScript = R"PY(
import sys
from PIL import Image, ImageFilter
src, w, h, prefix = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
img = Image.frombytes("L", (w, h), open(src, "rb").read())
args = sys.argv[5:]
i = 0
n = 0
while i < len(args):
    if args[i] == "kernel":
        k = [int(v) for v in args[i + 1:i + 10]]
        scale = int(args[i + 10])
        out = img.filter(ImageFilter.Kernel((3, 3), k, scale=scale, offset=0))
        i += 11
    else:
        out = img.filter({"median": ImageFilter.MedianFilter(3), "min": ImageFilter.MinFilter(3),
                          "max": ImageFilter.MaxFilter(3)}[args[i]])
        i += 1
    open("%s-%d.raw" % (prefix, n), "wb").write(out.tobytes())
    n += 1
)PY";

TEST_F(ConvolutionTest, InteriorPixelsAgreeWithPillow)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    ImgoTest::ScratchDirectory dir;
    const Image8 in = randomImage(40, 23, 77);
    {
        // Both streams are temporaries, so each file is flushed and closed at the end of its
        // statement, before the script opens it.
        std::ofstream(dir.file("in.raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(in.pixels.data()), std::streamsize(in.pixels.size()));
        std::ofstream(dir.file("filter.py")) << kPillowScript;
    }
    // Pillow's kernel scale must be positive and its sums are floating point: smoothing
    // kernels and the positive-divisor high-pass kernels agree within 1.
    const int kernels[] = {0, 1, 2, 3, 5, 22};
    // The order matches the script's own reading of its arguments: input, width, height, output
    // prefix, then the jobs.
    std::vector<std::string> args = {python, dir.file("filter.py"), dir.file("in.raw"), std::to_string(in.width),
                                     std::to_string(in.height), dir.file("out")};
    for (int stock : kernels) {
        // Each kernel takes eleven arguments, the word, nine members and the scale, and the script
        // steps on by eleven.
        args.push_back("kernel");
        const Kernel& k = stockKernels()[size_t(stock)];
        // Pillow's kernel is flipped relative to ours; the listed kernels are symmetric.
        for (int v : k.k)
            args.push_back(std::to_string(v));
        args.push_back(std::to_string(k.divisor));
    }
    // The median goes last, so its output file carries the number that follows those of the
    // kernels.
    args.push_back("median");
    const ImgoTest::ProgramResult result = ImgoTest::runProgram(args, {}, dir.path());
    // This must stop the test, since without a successful run there are no files to compare.
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // A file that can't be opened reads as an empty list, which the size checks below catch before
    // any indexing.
    auto readOut = [&](int n) {
        std::ifstream file(dir.file("out-" + std::to_string(n) + ".raw"), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
    };
    int n = 0;
    for (int stock : kernels) {
        std::unique_ptr<ConvolveMatrix> matrix(makeMatrix(stock));
        const std::vector<unsigned char> ours = filterRows(in, *matrix);
        const std::vector<unsigned char> theirs = readOut(n++);
        ASSERT_EQ(theirs.size(), ours.size());
        // Only pixels with a full window are compared. At the border ours leaves members out, and
        // Pillow has its own way of treating edges.
        for (int y = 1; y < in.height - 1; ++y)
            for (int x = 1; x < in.width - 1; ++x) {
                const size_t i = size_t(y * in.width + x);
                // The margin of 1 covers the lost fraction: 809 / 9 is 89 here, where rounding
                // gives 90.
                EXPECT_LE(std::abs(int(ours[i]) - int(theirs[i])), 1) << "stock " << stock << " at " << x << ", " << y;
            }
    }
    std::unique_ptr<ConvolveMatrix> median(makeMatrix(ConvolveMatrix::Median));
    const std::vector<unsigned char> ours = filterRows(in, *median);
    const std::vector<unsigned char> theirs = readOut(n);
    ASSERT_EQ(theirs.size(), ours.size());
    // The median picks one of the nine pixels and does no arithmetic, so here the two must agree
    // exactly.
    for (int y = 1; y < in.height - 1; ++y)
        for (int x = 1; x < in.width - 1; ++x)
            EXPECT_EQ(ours[size_t(y * in.width + x)], theirs[size_t(y * in.width + x)]) << "median at " << x << ", " << y;
}

}  // namespace
