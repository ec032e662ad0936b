// Erode, Dilate and ErodeDilate::newFilter against a per-pixel loop over the masked
// neighbourhood: the column borders, repeated first and last rows, padding bits, chains
// and refused inputs, and Pillow's min and max filters as an oracle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filters/morphology.h"
#include "neighbourhood_rows.h"
#include "image/color/gray_models.h"
#include "support/run_program.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace InternalFilters;

namespace {

// One byte per pixel, 0 or 1.
struct Bits {
    // Pixels are stored row by row, so v must hold width x height entries. at() does no range
    // check; callers clamp or test the coordinates first.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> v;
    int at(int x, int y) const { return v[size_t(y) * size_t(width) + size_t(x)]; }
    // Compares the dimensions as well as the pixels, so a 2 x 3 picture never equals a 3 x 2 one
    // with the same bytes.
    bool operator==(const Bits&) const = default;
};

// Failures show the picture.
[[maybe_unused]] void PrintTo(const Bits& b, std::ostream* os)
{
    for (int y = 0; y < b.height; ++y) {
        *os << "\n";
        for (int x = 0; x < b.width; ++x)
            *os << (b.at(x, y) ? '#' : '.');
    }
}

Bits randomBits(int width, int height, int percentSet, unsigned seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same picture on every platform
    // and a failure can be repeated.
    std::mt19937 random(seed);
    Bits b{width, height, std::vector<unsigned char>(size_t(width) * size_t(height))};
    for (auto& p : b.v)
        p = int(random() % 100) < percentSet ? 1 : 0;
    return b;
}

// Packed rows, most significant bit first; the unused bits and bytes hold a pattern the
// filters must not let through.
ImgoTest::GeneratedRows* rowsOf(const Bits& b)
{
    // The lambda holds its own copy of the picture. Rows are generated only when pulled, by which
    // time the caller's Bits may be gone.
    return new ImgoTest::GeneratedRows(Imgo::BitonalModel(), Imgo::Size(b.width, b.height),
                                       [b](int row, unsigned char* bytes, int n) {
                                           // The whole row gets the pattern first, then each
                                           // pixel's bit is set or cleared explicitly. The pattern
                                           // therefore survives only past the last column.
                                           std::memset(bytes, 0xA5, size_t(n));
                                           for (int x = 0; x < b.width; ++x) {
                                               // Column 10 lies in byte 10 / 8 = 1 under the mask
                                               // 0x80 >> 2 = 0x20.
                                               const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
                                               if (b.at(x, row))
                                                   bytes[x / 8] |= bit;
                                               else
                                                   bytes[x / 8] &= static_cast<unsigned char>(~bit);
                                           }
                                       });
}

// Pulls every row, checking that the bits and bytes past the last column are clear.
Bits pullBits(Imgo::RowProviderInterface& provider, int width, int height)
{
    Bits out{width, height, {}};
    Imgo::DataBuffer row(provider.bytesPerRow());
    for (int y = 0; y < height; ++y) {
        // Filling with ones makes padding that the provider forgets to write show up as set bits,
        // and clears any trace of the previous row.
        std::memset(row.data(), 0xFF, size_t(row.numBytes()));
        provider.getNextRow(row);
        for (int x = 0; x < width; ++x)
            out.v.push_back((row.data()[x / 8] >> (7 - x % 8)) & 1);
        // Runs to the end of the buffer, not just of the last used byte: with 9 columns it starts
        // at bit 9, the second bit of byte 1.
        for (int x = width; x < row.numBytes() * 8; ++x)
            EXPECT_EQ((row.data()[x / 8] >> (7 - x % 8)) & 1, 0) << "padding bit " << x << " of row " << y;
    }
    return out;
}

struct Offset {
    int bit;
    int dx;
    int dy;
};
// The mask bits run clockwise from the upper left neighbour, with y growing downwards. Mask 170 =
// 2 + 8 + 32 + 128 thus selects the four neighbours that share an edge, and 255 selects all eight.
const Offset kNeighbours[] = {{1, -1, -1}, {2, 0, -1}, {4, 1, -1}, {8, 1, 0},
                              {16, 1, 1},  {32, 0, 1}, {64, -1, 1}, {128, -1, 0}};

// The neighbourhood rule pixel by pixel: rows beyond the image repeat the first and last,
// columns beyond it count as set for erosion and clear for dilation.
Bits reference(const Bits& in, unsigned char mask, bool dilate)
{
    Bits out{in.width, in.height, {}};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const int c = in.at(x, y);
            // These start values make mask 0 harmless: with no neighbour looked at, erosion gives
            // c && true and dilation c || false, so the picture is unchanged.
            bool all = true, any = false;
            for (const Offset& o : kNeighbours) {
                if ((mask & o.bit) == 0)
                    continue;
                // At y = 0 a neighbour one row up becomes row 0 again. In a picture of one row,
                // both the upper and the lower neighbour come from that row.
                const int ny = std::clamp(y + o.dy, 0, in.height - 1);
                const int nx = x + o.dx;
                // The value assumed outside is the one that can't decide the result: a set
                // neighbour never clears a pixel in an erosion, and a clear one never sets a pixel
                // in a dilation.
                const int v = nx < 0 || nx >= in.width ? (dilate ? 0 : 1) : in.at(nx, ny);
                all = all && v == 1;
                any = any || v == 1;
            }
            // The centre pixel takes part whatever the mask says. Erosion can only clear pixels
            // and dilation can only set them.
            out.v.push_back(dilate ? (c == 1 || any) : (c == 1 && all));
        }
    return out;
}

// Builds a new input on each call, because a row provider can be read only once. The same picture
// can thus go through both filters.
Bits run(const Bits& in, unsigned char mask, bool dilate)
{
    std::unique_ptr<Imgo::ImageFilter> filter;
    if (dilate)
        filter.reset(new Dilate(rowsOf(in), mask));
    else
        filter.reset(new Erode(rowsOf(in), mask));
    EXPECT_TRUE(filter->isValid());
    return pullBits(*filter, in.width, in.height);
}

Bits fromText(const std::vector<std::string>& rows)
{
    // The first string sets the width, so there must be at least one row and all rows must have
    // the same length.
    Bits b{int(rows[0].size()), int(rows.size()), {}};
    for (const std::string& r : rows)
        for (char ch : r)
            b.v.push_back(ch == '#' ? 1 : 0);
    return b;
}

class MorphologyTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};

TEST_F(MorphologyTest, EveryMaskMatchesTheNeighbourhoodLoop)
{
    // The widths fall on and beside byte borders (7, 8, 9, 16) and go beyond 32, 64 and 128
    // columns. The heights of 1 make a row its own neighbour above and below.
    const Imgo::Size sizes[] = {{1, 1}, {1, 3}, {7, 1}, {8, 2}, {9, 5}, {16, 4}, {70, 6}, {33, 1}, {130, 3}};
    // With the eight single bits added below, there are 15 masks. The single bits tell a swapped
    // direction apart, which 255 would hide.
    std::vector<int> masks = {255, 170, 0, 0x5A, 0xA5, 0x0F, 0xF0};
    for (int bit = 1; bit < 256; bit <<= 1)
        masks.push_back(bit);
    for (Imgo::Simd::Level level : NeighbourhoodRows::kernelLevels()) {
        for (const Imgo::Size& size : sizes)
            for (int mask : masks)
                for (int density : {15, 50, 90}) {
                    // Has to be a named variable: it lives to the end of the loop body and so
                    // spans both run calls, while an unnamed temporary would be destroyed at once.
                    const NeighbourhoodRows::ForcedLevel forced(level);
                    // The seed comes from the parameters, so a case doesn't depend on the cases
                    // before it. Mask 170, width 9 and density 50 give 1190 + 9 + 50 = 1249.
                    const Bits in = randomBits(size.width, size.height, density, unsigned(mask * 7 + size.width + density));
                    for (bool dilate : {false, true})
                        EXPECT_EQ(run(in, static_cast<unsigned char>(mask), dilate),
                                  reference(in, static_cast<unsigned char>(mask), dilate))
                            << (dilate ? "dilate" : "erode") << " mask " << mask << " on " << size.width << " x "
                            << size.height << " at " << density << "% at kernel level " << int(level);
                }
    }
}

TEST_F(MorphologyTest, ShapesGrowAndShrinkAsDrawn)
{
    struct Case {
        const char* what;
        bool dilate;
        unsigned char mask;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // Expected pictures written by hand, independent of reference(). In the block at the left
    // border, column 0 stays because columns outside count as set, and row 0 stays because it
    // repeats upwards; column 2 and row 3 go because they touch clear pixels.
    const Case cases[] = {
        {"erode 255 keeps the centre of a square", false, 255,
         {".....", ".###.", ".###.", ".###.", "....."}, {".....", ".....", "..#..", ".....", "....."}},
        {"dilate 170 grows a plus", true, 170,
         {".....", ".....", "..#..", ".....", "....."}, {".....", "..#..", ".###.", "..#..", "....."}},
        {"dilate 255 grows a square", true, 255,
         {".....", ".....", "..#..", ".....", "....."}, {".....", ".###.", ".###.", ".###.", "....."}},
        {"a block at the left border keeps its border column", false, 255,
         {"###..", "###..", "###..", "###..", "....."}, {"##...", "##...", "##...", ".....", "....."}},
        {"dilate does not wrap from the last column to the first", true, 255,
         {"....#", ".....", "....#"}, {"...##", "...##", "...##"}},
        {"dilate does not wrap from the first column to the last", true, 255,
         {"#....", ".....", "#...."}, {"##...", "##...", "##..."}},
        {"one row is its own upper and lower neighbour", false, 2 | 32,
         {"#.##"}, {"#.##"}},
        {"one row, erode with the left neighbour", false, 128,
         {"#.##"}, {"#..#"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(fromText(c.in), c.mask, c.dilate), fromText(c.out)) << c.what;
}

TEST_F(MorphologyTest, NewFilterChainsStagesInOrder)
{
    const Bits in = randomBits(29, 11, 50, 3);
    // Applies the reference loop once per stage, each time to the previous result, with true for a
    // dilation. This is what the filter chain must equal.
    auto chain = [&](std::initializer_list<bool> stages) {
        Bits b = in;
        for (bool dilate : stages)
            b = reference(b, 255, dilate);
        return b;
    };
    struct Case {
        ErodeDilate::Filter f;
        int n;
        Bits expected;
    };
    // n counts the repeats of each operation, not of the pair: Opening with n = 2 is erode, erode,
    // dilate, dilate. Alternating the two would give a different picture.
    const Case cases[] = {
        {ErodeDilate::ErodeOnly, 1, chain({false})},
        {ErodeDilate::DilateOnly, 3, chain({true, true, true})},
        {ErodeDilate::Opening, 2, chain({false, false, true, true})},
        {ErodeDilate::Closing, 2, chain({true, true, false, false})},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Imgo::RowProviderInterface> filter(ErodeDilate::newFilter(rowsOf(in), c.f, 255, c.n));
        EXPECT_TRUE(filter->isValid());
        // newFilter returns the last stage of the chain, so its type shows the order: DilateOnly
        // and Opening end with a Dilate, the other two with an Erode.
        const bool lastDilates = c.f == ErodeDilate::DilateOnly || c.f == ErodeDilate::Opening;
        EXPECT_EQ(dynamic_cast<Dilate*>(filter.get()) != nullptr, lastDilates) << "filter " << c.f;
        EXPECT_EQ(pullBits(*filter, in.width, in.height), c.expected) << "filter " << c.f << " n " << c.n;
    }

    // A count below 1 or a filter value outside the four known ones builds no stage, and the input
    // itself comes back.
    for (auto [f, n] : {std::pair{ErodeDilate::Opening, 0}, {ErodeDilate::ErodeOnly, -1},
                        {static_cast<ErodeDilate::Filter>(4), 2}, {static_cast<ErodeDilate::Filter>(-1), 1}}) {
        // The returned pointer is this same object, so it is only compared. Putting it into a
        // second unique_ptr would delete the input twice.
        std::unique_ptr<ImgoTest::GeneratedRows> input(rowsOf(in));
        EXPECT_EQ(ErodeDilate::newFilter(input.get(), f, 255, n), input.get()) << "filter " << f << " n " << n;
    }
}

TEST_F(MorphologyTest, InputsWithoutABitonalFormAreRefused)
{
    const Imgo::DataModel data(Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits8, 8);
    // One input serves both filters and the chain, because each refuses it without taking
    // ownership. Declared before them, it is also destroyed after them.
    std::unique_ptr<ImgoTest::GeneratedRows> input(new ImgoTest::GeneratedRows(data, Imgo::Size(5, 5)));
    Erode erode(input.get(), 255);
    EXPECT_FALSE(erode.isValid());
    Dilate dilate(input.get(), 255);
    EXPECT_FALSE(dilate.isValid());
    // The chain stops at its first filter, which leaves the input with us.
    std::unique_ptr<Imgo::RowProviderInterface> chain(ErodeDilate::newFilter(input.get(), ErodeDilate::Opening, 255, 2));
    // The result must be a filter of its own. If it were the input, chain and input would both
    // delete the same object.
    EXPECT_NE(chain.get(), input.get());
    EXPECT_FALSE(chain->isValid());
    EXPECT_EQ(input->rowsDelivered, 0);
}

TEST_F(MorphologyTest, GrayInputIsConvertedFirst)
{
    auto* gray = new ImgoTest::GeneratedRows(Imgo::RgbGrayModel(), Imgo::Size(12, 4),
                                             [](int, unsigned char* bytes, int n) { std::memset(bytes, 255, size_t(n)); });
    Dilate dilate(gray, 255);
    ASSERT_TRUE(dilate.isValid());
    EXPECT_EQ(dilate.dataModel().dataModelType(), Imgo::DataModelAttributes::Bitonal);
    const Bits out = pullBits(dilate, 12, 4);
    // 12 x 4 = 48 pixels, all set: gray 255 becomes bit 1, and a dilation keeps set pixels.
    EXPECT_EQ(out.v, std::vector<unsigned char>(48, 1));
}

TEST_F(MorphologyTest, RowsAfterTheLastLeaveTheBufferAndTheInputAlone)
{
    const Bits in = randomBits(20, 3, 50, 8);
    for (bool dilate : {false, true}) {
        auto* rows = rowsOf(in);
        std::unique_ptr<Imgo::ImageFilter> filter;
        if (dilate)
            filter.reset(new Dilate(rows, 255));
        else
            filter.reset(new Erode(rows, 255));
        pullBits(*filter, in.width, in.height);
        // The filter owns this input, so the raw pointer may be read only while the filter lives.
        // Three output rows must cost exactly three input rows, although the last one has no row
        // below it.
        EXPECT_EQ(rows->rowsDelivered, 3);
        EXPECT_EQ(filter->rowsRemaining(), 0);
        Imgo::DataBuffer row(filter->bytesPerRow());
        std::memset(row.data(), 0x5C, size_t(row.numBytes()));
        filter->getNextRow(row);
        EXPECT_EQ(rows->rowsDelivered, 3) << (dilate ? "dilate" : "erode");
        for (int i = 0; i < row.numBytes(); ++i)
            ASSERT_EQ(row.data()[i], 0x5C) << (dilate ? "dilate" : "erode");
    }
}

// Returns the first interpreter that can import Pillow's ImageFilter, or an empty string if none
// can. The probe goes through a shell, and only exit status 0 counts as success.
std::string pythonWithPil()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import PIL.ImageFilter' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

TEST_F(MorphologyTest, InteriorPixelsAgreeWithPillowsMinAndMax)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    ImgoTest::ScratchDirectory dir;
    const Bits in = randomBits(45, 17, 60, 21);
    {
        // With just 0 and 255 as values, the minimum of a 3 x 3 window is 255 only if all nine
        // pixels are set, which is erosion with mask 255. The maximum matches dilation in the same
        // way.
        std::vector<unsigned char> gray;
        for (unsigned char b : in.v)
            gray.push_back(b ? 255 : 0);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the script reads it. The script itself is written the same way.
        std::ofstream(dir.file("in.raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(gray.data()), std::streamsize(gray.size()));
        std::ofstream(dir.file("minmax.py")) << R"PY(
import sys
from PIL import Image, ImageFilter
w, h = int(sys.argv[2]), int(sys.argv[3])
img = Image.frombytes("L", (w, h), open(sys.argv[1], "rb").read())
open(sys.argv[4], "wb").write(img.filter(ImageFilter.MinFilter(3)).tobytes())
open(sys.argv[5], "wb").write(img.filter(ImageFilter.MaxFilter(3)).tobytes())
)PY";
    }
    // The order of the arguments must match sys.argv in the script: input, width, height, then the
    // files for the minimum and the maximum.
    const ImgoTest::ProgramResult result =
        ImgoTest::runProgram({python, dir.file("minmax.py"), dir.file("in.raw"), std::to_string(in.width),
                              std::to_string(in.height), dir.file("min.raw"), dir.file("max.raw")},
                             {}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A file that can't be opened reads as an empty vector, which the size checks below turn into
    // a failure before anything is indexed.
    auto read = [&](const std::string& name) {
        std::ifstream file(dir.file(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
    };
    const Bits eroded = run(in, 255, false);
    const Bits dilated = run(in, 255, true);
    const std::vector<unsigned char> minimum = read("min.raw"), maximum = read("max.raw");
    ASSERT_EQ(minimum.size(), in.v.size());
    ASSERT_EQ(maximum.size(), in.v.size());
    // The outermost rows and columns are left out, since their results depend on how each side
    // treats pixels beyond the image. That leaves 43 x 15 = 645 of the 45 x 17 pixels.
    for (int y = 1; y < in.height - 1; ++y)
        for (int x = 1; x < in.width - 1; ++x) {
            const size_t i = size_t(y * in.width + x);
            EXPECT_EQ(eroded.v[i] ? 255 : 0, minimum[i]) << "erode at " << x << ", " << y;
            EXPECT_EQ(dilated.v[i] ? 255 : 0, maximum[i]) << "dilate at " << x << ", " << y;
        }
}

}  // namespace
