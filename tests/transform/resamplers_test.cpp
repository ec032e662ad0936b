// Horizontal and vertical resamplers: the worked cases of each format (Triangle
// doubling, clamps of over- and undershoot, float no-data, 5-bit alpha, channel
// positions), the vertical ring and its reads, skips, kinds without a kernel and
// inputs that cannot be connected.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/color/color_math.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/image_filter.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/resample_arithmetic.h"
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::GeneratedRows;

namespace {

// One row of samples, or one column when `column`; every row of a row input is the same.
template <class T>
GeneratedRows* lineOf(const DataModel& model, const std::vector<T>& values, bool column, int valuesPerPixel = 1)
{
    // Counts pixels, not values: 12 values at 4 per pixel make a line of 3. A remainder would be
    // dropped by the division.
    const int n = int(values.size()) / valuesPerPixel;
    const Size size = column ? Size(1, n) : Size(n, 1);
    // The values are captured by copy, because rows are generated long after this function returns
    // and callers pass temporaries such as a braced vector.
    return new GeneratedRows(model, size, [values, column, valuesPerPixel](int y, unsigned char* bytes, int) {
        // A column row holds a single pixel, so row y starts at value y * valuesPerPixel: with 4
        // values per pixel, row 2 copies values 8 to 11.
        if (column)
            std::memcpy(bytes, values.data() + size_t(y) * size_t(valuesPerPixel), sizeof(T) * size_t(valuesPerPixel));
        else
            std::memcpy(bytes, values.data(), sizeof(T) * values.size());
    });
}

// Drains the provider from its current row to the end and returns the pixels of its rows back to
// back. It uses the rows up, so a second call on the same provider returns an empty vector.
template <class T>
std::vector<T> samples(RowProviderInterface& p, int valuesPerPixel = 1)
{
    const Size size = p.size();
    std::vector<T> all;
    DataBuffer row(p.bytesPerRow());
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        const T* v = reinterpret_cast<const T*>(row.data());
        // Takes only width * valuesPerPixel values of each row. The buffer is sized by
        // bytesPerRow, which may include padding, and that must not get into the comparisons.
        all.insert(all.end(), v, v + size_t(size.width) * size_t(valuesPerPixel));
    }
    return all;
}

}  // namespace

// The session is declared before the model, so it is constructed first and destroyed last. The
// resamplers are locals of the test bodies and are gone before either of them.
class Resamplers : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
};

TEST_F(Resamplers, TriangleDoublingOfGrayInBothAxes)
{
    const std::vector<unsigned char> line = {10, 20, 30, 40};
    // Output i is centered on input position i / 2. Output 1 sits at 0.5 and averages 10 and 20 to
    // 15; output 7 sits at 3.5, half a pixel past the last center, and must give 40, not the 20
    // that would result if the weight beyond the edge were lost.
    const std::vector<unsigned char> want = {10, 15, 20, 25, 30, 35, 40, 40};
    GrayXResampler x(lineOf(gray, line, false), 8, Resample::Triangle);
    EXPECT_EQ(samples<unsigned char>(x), want);
    GrayYResampler y(lineOf(gray, line, true), 8, Resample::Triangle);
    EXPECT_EQ(samples<unsigned char>(y), want);
}

TEST_F(Resamplers, MitchellOverAndUndershootOfAStepAreClamped)
{
    // Doubling puts odd outputs halfway between two pixels, where Mitchell's outer taps at
    // distance 1.5 are slightly negative, about -0.035 with the usual B = C = 1/3. One outer tap
    // on the far side of the step is then enough to leave the 0 to 255 range.
    const std::vector<unsigned char> step = {0, 0, 0, 0, 255, 255, 255, 255};
    for (bool column : {false, true}) {
        std::unique_ptr<RowProviderInterface> r;
        if (column)
            r.reset(new GrayYResampler(lineOf(gray, step, true), 16, Resample::Mitchell));
        else
            r.reset(new GrayXResampler(lineOf(gray, step, false), 16, Resample::Mitchell));
        // Both axes are drained through the common row interface. A column of 16 rows and a row of
        // 16 pixels give the same flat vector, so one set of indices serves both.
        const std::vector<unsigned char> out = samples<unsigned char>(*r);
        // Output 5 (center 2.5) undershoots, 9 (center 4.5) overshoots.
        EXPECT_EQ(out[5], 0) << column;
        // Pixels 4, 5 and 6 are 255 and only the negative tap falls on a 0, so the raw sum is
        // about 1.035 * 255 = 264.
        EXPECT_EQ(out[9], 255) << column;
        EXPECT_EQ(out.front(), 0);
        EXPECT_EQ(out.back(), 255);
    }
}

TEST_F(Resamplers, SixteenBitDataClampsToTheBitsUsed)
{
    // With 12 bits used the ceiling is 2^12 - 1 = 4095, although the storage type would hold
    // values up to 65535.
    const RgbGrayModel16i model(DMA::UnsignedInteger, 12);
    const std::vector<std::uint16_t> step = {0, 0, 0, 0, 0, 4095, 4095, 4095, 4095, 4095};
    for (bool column : {false, true}) {
        std::unique_ptr<RowProviderInterface> r;
        if (column)
            r.reset(new Data16YResampler(lineOf(model, step, true), 23, Resample::Lanczos3));
        else
            r.reset(new Data16XResampler(lineOf(model, step, false), 23, Resample::Lanczos3));
        const std::vector<std::uint16_t> out = samples<std::uint16_t>(*r);
        int lows = 0, highs = 0;
        for (std::uint16_t v : out) {
            EXPECT_LE(v, 4095);
            lows += v == 0;
            highs += v == 4095;
        }
        // Both sides of the step ring past the range and land on the clamps; a wrap of the
        // undershoot would exceed 4095 above.
        EXPECT_GT(lows, 0) << column;
        EXPECT_GT(highs, 0) << column;
    }
}

TEST_F(Resamplers, FloatWithoutNoDataStaysWithinItsTaps)
{
    const RgbGrayModel32f model;
    const std::vector<float> line = {1, 5, 1, 5, 1, 5};
    // The null pointer means that no value stands for missing data. Lanczos3 has negative lobes
    // and could leave the range of an alternating 1 and 5, so the bounds below hold only if each
    // result is limited to the samples it was made from.
    Float32XResampler x(lineOf(model, line, false), 17, Resample::Lanczos3, nullptr);
    for (float v : samples<float>(x)) {
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 5.0f);
    }
}

// Calls the tap arithmetic directly with hand-made weights, so each rule is checked apart from
// kernels and positions. The weights of each case add up to 1.
TEST(ResampleMath, FloatNoDataRules)
{
    const float w[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const double nd = -9999.0;
    // Two of four equal taps missing: 2 x wMissing equals wAll, so the present samples
    // stand in for the missing weight (the first of the greatest weight: 3).
    const float two[4] = {-9999.0f, 3.0f, -9999.0f, 5.0f};
    // The present taps give 0.25 * 3 + 0.25 * 5 = 2, and the missing weight 0.5 is given to the
    // sample 3, which makes 3.5.
    EXPECT_FLOAT_EQ(ResampleMath::filterFloatTaps(two, w, 4, true, nd, false), 2.0f + 3.0f * 0.5f);
    const float three[4] = {-9999.0f, -9999.0f, 4.0f, -9999.0f};
    // Here 0.75 of the weight is missing. Twice that is 1.5, more than the full weight of 1, so
    // the result is the no-data value itself.
    EXPECT_EQ(ResampleMath::filterFloatTaps(three, w, 4, true, nd, false), -9999.0f);
    const float all[4] = {-9999.0f, -9999.0f, -9999.0f, -9999.0f};
    EXPECT_EQ(ResampleMath::filterFloatTaps(all, w, 4, true, nd, false), -9999.0f);
    // The mixed result is clamped to the present samples.
    const float clamp[2] = {-9999.0f, 8.0f};
    const float w2[2] = {0.4f, 0.6f};
    // 0.6 * 8 from the present tap and 0.4 * 8 for the missing one. With a single present sample
    // the clamp range is just 8.
    EXPECT_FLOAT_EQ(ResampleMath::filterFloatTaps(clamp, w2, 2, true, nd, false), 8.0f);
    // Without no-data handling the value is an ordinary sample.
    EXPECT_EQ(ResampleMath::filterFloatTaps(all, w, 4, false, nd, false), -9999.0f);
    // A NaN sample never equals the no-data value.
    const float nan[2] = {std::nanf(""), 1.0f};
    const float nanNoData = std::nanf("");
    // The NaN therefore goes into the weighted sum as a sample and carries through to the result.
    EXPECT_TRUE(std::isnan(ResampleMath::filterFloatTaps(nan, w2, 2, true, double(nanNoData), false)));
}

TEST_F(Resamplers, FloatNoDataThroughBothAxes)
{
    const RgbGrayModel32f model;
    const float noData = -9999.0f;
    // 8 -> 4 Triangle: output 1 reads pixels 1, 2, 3 weighted .25, .5, .25.
    struct Case {
        std::vector<float> line;
        float want;
    };
    // The third line has nothing missing and is the plain sum: 0.25 * 2 + 0.5 * 6 + 0.25 * 4 =
    // 4.5. The 7s at pixel 0 and from pixel 4 on lie outside the taps of output 1; if one leaked
    // in, the result would change.
    const std::vector<Case> cases = {
        {{7, -9999, 6, -9999, 7, 7, 7, 7}, 6.0f},      // half the weight missing: the centre fills in
        {{7, -9999, -9999, 9, 7, 7, 7, 7}, -9999.0f},  // three quarters missing
        {{7, 2, 6, 4, 7, 7, 7, 7}, 4.5f},
    };
    for (const Case& c : cases)
        for (bool column : {false, true}) {
            std::unique_ptr<RowProviderInterface> r;
            if (column)
                r.reset(new Float32YResampler(lineOf(model, c.line, true), 4, Resample::Triangle, &noData));
            else
                r.reset(new Float32XResampler(lineOf(model, c.line, false), 4, Resample::Triangle, &noData));
            EXPECT_FLOAT_EQ(samples<float>(*r)[1], c.want) << column;
        }
}

TEST_F(Resamplers, HalfGrayKeepsAConstant)
{
    const RgbGrayModel16f model;
    // 0.25 is a power of two and so exact as a half float; any difference in the output comes from
    // the filtering and not from the input.
    const std::vector<std::uint16_t> line(9, ColorMath::halfBits(0.25f));
    HalfXResampler x(lineOf(model, line, false), 20, Resample::Triangle);
    for (std::uint16_t v : samples<std::uint16_t>(x))
        EXPECT_EQ(ColorMath::halfToFloat(v), 0.25f);
    HalfYResampler y(lineOf(model, line, true), 4, Resample::BSpline);
    // A tolerance is needed here because B-spline weights such as 2/3 have no exact binary form,
    // so their sum may miss 1 by a little.
    for (std::uint16_t v : samples<std::uint16_t>(y))
        EXPECT_NEAR(ColorMath::halfToFloat(v), 0.25f, 1e-3);
}

TEST_F(Resamplers, RgbChannelsStayInTheirPositions)
{
    const RgbModel bgra(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
    // Three equal pixels with four different channel values: interpolation cannot change anything,
    // so a differing byte means that channels were mixed or that the weights do not add up to 1.
    const std::vector<unsigned char> px = {10, 100, 200, 255, 10, 100, 200, 255, 10, 100, 200, 255};
    RgbXResampler x(lineOf(bgra, px, false, 4), 7, Resample::Triangle);
    EXPECT_EQ(x.dataModel().channelOrder(), DMA::OrderBGRA);
    const std::vector<unsigned char> out = samples<unsigned char>(x, 4);
    for (size_t i = 0; i < out.size(); i += 4)
        EXPECT_EQ(std::vector<unsigned char>(out.begin() + long(i), out.begin() + long(i) + 4),
                  (std::vector<unsigned char>{10, 100, 200, 255}));
    // The same bytes are run under both channel orders. The order must pass through to the output
    // model, and it must not move any value within the pixel.
    for (auto order : {DMA::OrderRGBA, DMA::OrderBGRA}) {
        const RgbModel16i wide(RgbModelAttributes::RgbaChannels, order);
        const std::vector<std::uint16_t> w = {1000, 20000, 40000, 65535, 1000, 20000, 40000, 65535};
        RgbInt16XResampler r(lineOf(wide, w, false, 4), 5, Resample::Triangle);
        EXPECT_EQ(r.dataModel().channelOrder(), order);
        const std::vector<std::uint16_t> got = samples<std::uint16_t>(r, 4);
        // No 0.5 is added here: a product a hair below the value truncates one lower.
        const std::uint16_t want[4] = {1000, 20000, 40000, 65535};
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i % 4], 1) << i;
    }
}

TEST_F(Resamplers, FiveBitAlphaIsFilteredInBothAxes)
{
    const RgbModel5b model(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555);
    // Transparent pixels stay transparent horizontally too (Triangle keeps a constant).
    const std::vector<std::uint16_t> clear(6, std::uint16_t(0x1234 & 0x7FFF));
    for (bool column : {false, true}) {
        std::unique_ptr<RowProviderInterface> r;
        if (column)
            r.reset(new Rgb5bYResampler(lineOf(model, clear, true), 11, Resample::Triangle));
        else
            r.reset(new Rgb5bXResampler(lineOf(model, clear, false), 11, Resample::Triangle));
        for (std::uint16_t v : samples<std::uint16_t>(*r)) {
            EXPECT_EQ(v & 0x8000, 0) << column;
            EXPECT_EQ(v, 0x1234 & 0x7FFF) << column;
        }
    }
    // Three of four equal taps transparent: 0.5 + 63.75 stays below 128.
    const float w[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const std::uint16_t px[4] = {0x0000, 0x0000, 0x0000, 0x8000};
    std::uint16_t out = 0;
    // The fourth argument selects the bit layout: 1 treats bit 15 as alpha, 2 is 5-6-5, and 0 is
    // refused with false. An alpha bit counts as 0 or 255 in the sum.
    ASSERT_TRUE(ResampleMath::filter5bTaps([&](int k) { return px[k]; }, w, 4, 1, out));
    EXPECT_EQ(out & 0x8000, 0);
    const std::uint16_t two[4] = {0x8000, 0x0000, 0x8000, 0x0000};
    ASSERT_TRUE(ResampleMath::filter5bTaps([&](int k) { return two[k]; }, w, 4, 1, out));
    // Two opaque taps of four give 0.5 + 127.5 = 128, which just reaches the threshold, so an even
    // split comes out opaque.
    EXPECT_EQ(out & 0x8000, 0x8000);
    EXPECT_FALSE(ResampleMath::filter5bTaps([&](int k) { return px[k]; }, w, 4, 0, out));
    // 5-6-5 keeps its 6-bit green.
    const std::uint16_t green[4] = {63 << 5, 63 << 5, 63 << 5, 63 << 5};
    ASSERT_TRUE(ResampleMath::filter5bTaps([&](int k) { return green[k]; }, w, 4, 2, out));
    // 63 needs all six green bits; read as a 5-bit field it could be 31 at most.
    EXPECT_EQ(out, 63 << 5);
}

// The vertical pass keeps a window of input rows in a ring instead of the whole image. The input
// delivers rows only forwards, so each row must be fetched once, in order, and stay in the ring
// for as long as an output row needs it.
TEST_F(Resamplers, VerticalRingReadsEachInputRowOnce)
{
    std::vector<int> order;
    auto* four = new GeneratedRows(gray, Size(3, 4), [&order](int y, unsigned char* b, int n) {
        order.push_back(y);
        std::memset(b, 10 * (y + 1), size_t(n));
    });
    {
        GrayYResampler y(four, 8, Resample::Mitchell);
        // Mitchell reaches 2 rows to each side and enlarging does not widen it. Both sizes checked
        // in this test fit 2 * reach + 3: here 2 * 2 + 3 = 7, below 2 * 100 + 3 = 203.
        EXPECT_EQ(y.ringSize(), 7);
        // The ring has room for more rows than the input has, so construction alone already reads
        // all four, and draining the output must not ask for more.
        EXPECT_EQ(four->rowsDelivered, 4);
        const std::vector<unsigned char> out = samples<unsigned char>(y);
        EXPECT_EQ(out.size(), 24u);
        EXPECT_EQ(four->rowsDelivered, 4);
    }
    // The order vector belongs to the test and can be checked after the block; the counters of the
    // input are read inside it, while the resampler that holds the input is alive.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    order.clear();
    auto* tall = new GeneratedRows(gray, Size(2, 1000), [&order](int y, unsigned char* b, int n) {
        order.push_back(y);
        std::memset(b, y & 0xFF, size_t(n));
    });
    GrayYResampler y(tall, 10, Resample::Triangle);
    // Reducing 1000 rows to 10 stretches the Triangle by 100, so it reaches 100 rows to each side.
    // The ring holds far fewer than 1000 rows and has to be refilled as the window moves down.
    EXPECT_EQ(y.ringSize(), 203);
    samples<unsigned char>(y);
    // Fatal on purpose: the loop below indexes 1000 entries and would run past the end of a
    // shorter vector.
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[size_t(i)], i);
}

TEST_F(Resamplers, HorizontalSkipRowCountsOnlyRowsThatExist)
{
    auto* rows = new GeneratedRows(gray, Size(8, 3));
    GrayXResampler x(rows, 4, Resample::Triangle);
    DataBuffer scratch(1);  // narrower than an input row: the resampler uses its own
    XResampler& skipper = x;
    skipper.skipRow(scratch);
    EXPECT_EQ(x.rowsRemaining(), 2);
    DataBuffer out(x.bytesPerRow());
    x.getNextRow(out);
    EXPECT_EQ(out.data()[0], 1);  // row 1's value
    skipper.skipRow(scratch);
    // One row is left before these two calls. The first takes it, and the second finds nothing and
    // must not bring the count below 0.
    skipper.skipRow(scratch);
    EXPECT_EQ(x.rowsRemaining(), 0);
    // Skipped rows are still drawn from the input: one skipped, one read, one skipped.
    EXPECT_EQ(rows->rowsDelivered, 3);
}

TEST_F(Resamplers, VerticalOverHorizontalGivesTheSeparableResult)
{
    auto fill = [](int y, unsigned char* b, int) {
        // The mask makes the ramp jump from high to low values, which gives the filters sharp
        // edges besides smooth slopes.
        for (int x = 0; x < 40; ++x)
            b[x] = (unsigned char)((x * 7 + y * 13) & 0xFF);
    };
    GrayYResampler chained(new GrayXResampler(new GeneratedRows(gray, Size(40, 30), fill), 9, Resample::Bell), 7,
                           Resample::Bell);
    const std::vector<unsigned char> got = samples<unsigned char>(chained);
    // The same through a plain intermediate buffer.
    GrayXResampler first(new GeneratedRows(gray, Size(40, 30), fill), 9, Resample::Bell);
    const std::vector<unsigned char> mid = samples<unsigned char>(first);
    // Replays the stored 9 x 30 result, row y starting at byte 9 * y. The generator refers to mid
    // instead of copying it, so mid has to outlive this resampler.
    GrayYResampler second(new GeneratedRows(gray, Size(9, 30),
                                            [&mid](int y, unsigned char* b, int) {
                                                std::memcpy(b, mid.data() + size_t(y) * 9, 9);
                                            }),
                          7, Resample::Bell);
    // The match can be exact because the horizontal pass hands over finished 8-bit rows in both
    // setups, so the vertical pass sees the same bytes.
    EXPECT_EQ(got, samples<unsigned char>(second));
}

TEST_F(Resamplers, GrayVerticalKindsOutsideTheTableUseMitchell)
{
    const std::vector<unsigned char> line = {0, 40, 200, 90, 255, 3};
    GrayYResampler mitchell(lineOf(gray, line, true), 13, Resample::Mitchell);
    const std::vector<unsigned char> want = samples<unsigned char>(mitchell);
    // The vertical gray pass replaces an unknown kind by Mitchell and stays valid, unlike the
    // horizontal gray pass, which reports kind 0 as invalid.
    for (int kind : {0, 9, -1}) {
        GrayYResampler r(lineOf(gray, line, true), 13, Resample::FilterTypes(kind));
        EXPECT_TRUE(r.isValid());
        EXPECT_EQ(samples<unsigned char>(r), want) << kind;
    }
    // Flat brightens a constant by 1.25 at a tap of distance 0, then clamps.
    GrayYResampler flat(lineOf(gray, std::vector<unsigned char>(5, 100), true), 5, Resample::Flat);
    // Output 2 sits exactly on input row 2: 100 * 1.25 = 125. The clamp plays no part at this
    // level; it would first matter at 205, where the product is 256.25.
    EXPECT_EQ(samples<unsigned char>(flat)[2], 125);
}

TEST_F(Resamplers, KindsWithoutAKernelReportInvalid)
{
    for (int kind : {0, 7, 8}) {
        GrayXResampler x(new GeneratedRows(gray, Size(5, 2)), 3, Resample::FilterTypes(kind));
        EXPECT_FALSE(x.isValid()) << kind;
        // An invalid resampler still answers for its rows. The horizontal pass leaves the height
        // alone, so the count is the input's 2.
        EXPECT_EQ(x.rowsRemaining(), 2);
        const RgbGrayModel16i model;
        Data16YResampler y(new GeneratedRows(model, Size(5, 2)), 3, Resample::FilterTypes(kind));
        EXPECT_FALSE(y.isValid()) << kind;
        // Draining an invalid resampler still ends normally and gives its full size, 5 wide by 3
        // high, as 15 zeros.
        EXPECT_EQ(samples<std::uint16_t>(y), std::vector<std::uint16_t>(15, 0));
    }
}

TEST_F(Resamplers, InputThatCannotBeConnectedFailsConstruction)
{
    // A plain 16-bit model that is neither gray nor RGB, so neither resampler below can take it.
    const DataModel generic16(DMA::UnsignedInteger, DMA::Bits16, 16);
    auto* source = new GeneratedRows(generic16, Size(4, 4));
    try {
        GrayXResampler x(source, 2, Resample::Triangle);
        FAIL() << "constructed";
    } catch (ImageFilterException* e) {
        // The exception is thrown as a pointer, so the handler has to delete it after looking at
        // its type.
        EXPECT_EQ(e->getExceptionType(), ImageFilterException::NoValidInputs);
        delete e;
    }
    try {
        // Uses the same source again, which works only if the failed constructor above has neither
        // kept nor deleted it.
        RgbYResampler y(source, 2, Resample::Triangle);
        FAIL() << "constructed";
    } catch (ImageFilterException* e) {
        EXPECT_EQ(e->getExceptionType(), ImageFilterException::NoValidInputs);
        delete e;
    }
    delete source;  // still the caller's
}

TEST_F(Resamplers, EmptyAndTinyInputs)
{
    // One input pixel enlarged or reduced by every kernel reads only that pixel.
    for (int kind = 1; kind <= 6; ++kind) {
        GrayXResampler x(lineOf(gray, std::vector<unsigned char>{77}, false), 5, Resample::FilterTypes(kind));
        EXPECT_TRUE(x.isValid());
        samples<unsigned char>(x);
        GrayYResampler y(lineOf(gray, std::vector<unsigned char>{77, 80, 90, 100}, true), 1,
                         Resample::FilterTypes(kind));
        EXPECT_EQ(samples<unsigned char>(y).size(), 1u);
    }
    // A zero height or width is no construction error: the object exists and reports itself
    // invalid, whereas an unusable model throws.
    GrayYResampler empty(new GeneratedRows(gray, Size(3, 0)), 4, Resample::Triangle);
    EXPECT_FALSE(empty.isValid());
    GrayXResampler none(new GeneratedRows(gray, Size(0, 2)), 4, Resample::Triangle);
    EXPECT_FALSE(none.isValid());
}

TEST_F(Resamplers, BitonalInputOfTheVerticalGrayPassBecomesGray)
{
    const BitonalModel bitonal;
    // Rows alternate all set / all clear.
    auto* rows = new GeneratedRows(bitonal, Size(8, 4), [](int y, unsigned char* b, int n) {
        // Eight bitonal pixels fit in one byte, so a whole row is either 0xFF or 0x00.
        std::memset(b, y % 2 == 0 ? 0xFF : 0x00, size_t(n));
    });
    GrayYResampler y(rows, 4, Resample::Triangle);
    EXPECT_EQ(y.dataModel().dataModelType(), DMA::Gray);
    EXPECT_EQ(y.dataModel().bitsPerPixel(), DMA::Bits8);
    const std::vector<unsigned char> out = samples<unsigned char>(y);
    // 8 pixels by 4 rows at one byte each; the input had one byte per row.
    ASSERT_EQ(out.size(), 32u);
    std::vector<unsigned char> levels;
    for (int r = 0; r < 4; ++r)
        levels.push_back(out[size_t(r) * 8]);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], levels[i / 8]) << i;
    // With 4 rows in and 4 out, the Triangle puts its whole weight on the matching row, so the
    // alternation survives. Only the difference is checked, not which level a set bit becomes.
    EXPECT_NE(levels[0], levels[1]);
}
