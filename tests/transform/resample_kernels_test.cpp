// Kernels and contributor lists: kernel values, the whole-row and one-row routines with
// their mirror fold, zero dropping and differing left bound, and taps of a strong
// reduction of a short input kept inside the input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "transform/resample_kernels.h"

using namespace Imgo;

namespace {

// The lists hold pointers into the pool, so the two vectors must stay together. Returning the
// struct by value keeps the pointers valid, because a moved vector keeps its heap buffer; a copy
// would still point into the pool it was copied from.
struct Taps {
    std::vector<Contributor> pool;
    std::vector<ContributorList> lists;
};

Taps wholeRow(int kind, int inLength, int outLength)
{
    std::unique_ptr<Resampler> kernel(newResamplerKernel(kind, 1e-4));
    const double scale = double(outLength) / inLength;
    double w = kernel->defaultSupport();
    if (scale < 1.0)
        w /= scale;
    Taps taps;
    // Reserves the widest list for each output, 2 * floor(w + 1) + 1 taps. Triangle 8 -> 4 has
    // scale 0.5 and w = 2, so each of the 4 outputs gets 7 slots, 28 in all.
    taps.pool.resize(size_t(outLength) * (2 * size_t(w + 1.0) + 1));
    taps.lists.resize(size_t(outLength));
    kernel->calculateContributions(scale, inLength, outLength, taps.lists.data(), taps.pool.data());
    return taps;
}

std::vector<Contributor> oneRow(int kind, int inLength, int outLength, int outIndex)
{
    std::unique_ptr<Resampler> kernel(newResamplerKernel(kind, 1e-4));
    const double scale = double(outLength) / inLength;
    const double support = kernel->defaultSupport();
    // The support is capped at the input length before it is stretched: Lanczos3 on a single pixel
    // starts from 1, not 3. Mitchell 4 -> 1 keeps 2, which becomes width 2 / 0.25 = 8 and a list
    // of 19 slots.
    const double w0 = inLength <= support ? inLength : support;
    const double width = scale >= 1.0 ? w0 : w0 / scale;
    const double fscale = 1.0 / scale;
    std::vector<Contributor> list(2 * size_t(width + 1.0) + 1);
    int count = 0;
    calculateRowContributions(*kernel, inLength, outIndex, fscale, scale, width, list.data(), count);
    // The vector was sized for the worst case; count tells how many taps were really written.
    list.resize(size_t(count));
    return list;
}

std::vector<Contributor> listOf(const Taps& taps, int i)
{
    const ContributorList& l = taps.lists[size_t(i)];
    return {l.contributors, l.contributors + l.count};
}

// Order matters, and a pixel that occurs twice counts as two taps. A size mismatch ends only this
// helper, not the calling test, and keeps the loop from indexing past the shorter vector.
void expectTaps(const std::vector<Contributor>& got, const std::vector<std::pair<int, double>>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].pixel, want[k].first) << "tap " << k;
        EXPECT_FLOAT_EQ(got[k].weight, float(want[k].second)) << "tap " << k;
    }
}

}  // namespace

TEST(ResampleKernels, KernelValuesAtTheirKnots)
{
    struct Case {
        int kind;
        double support;
        std::vector<std::pair<double, double>> values;  // (x, filter(x))
    };
    // Flat is already 0 at distance 1 although its support is 1.5, so its outer taps weigh
    // nothing.
    const std::vector<Case> cases = {
        {Resample::Triangle, 1.0, {{0, 1}, {0.25, 0.75}, {-0.5, 0.5}, {1, 0}}},
        {Resample::Cubic, 1.0, {{0, 1}, {0.5, 0.5}, {1, 0}}},
        {Resample::Bell, 1.5, {{0, 0.75}, {0.5, 0.5}, {1, 0.125}, {1.5, 0}}},
        {Resample::BSpline, 2.0, {{0, 2.0 / 3}, {1, 1.0 / 6}, {-1, 1.0 / 6}, {2, 0}}},
        {Resample::Lanczos3, 3.0, {{0, 1}, {3, 0}, {4, 0}}},
        {Resample::Mitchell, 2.0, {{0, 8.0 / 9}, {1, 1.0 / 18}, {1.5, -5.0 / 144}, {2, 0}}},
        {Resample::Flat, 1.5, {{0, 1.25}, {0.5, 0.75}, {-0.5, 0.75}, {1, 0}, {1.25, 0}}},
    };
    for (const Case& c : cases) {
        // 0.5 is exact in binary and differs from the 1e-4 used elsewhere, so the equality check
        // below shows that the argument reaches the kernel.
        std::unique_ptr<Resampler> kernel(newResamplerKernel(c.kind, 0.5));
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(kernel->defaultSupport(), c.support) << c.kind;
        EXPECT_EQ(kernel->tolerance(), 0.5);
        for (auto [x, v] : c.values)
            EXPECT_NEAR(kernel->filter(x), v, 1e-15) << "kind " << c.kind << " at " << x;
    }
    EXPECT_EQ(newResamplerKernel(0, 1e-4), nullptr);
    EXPECT_EQ(newResamplerKernel(8, 1e-4), nullptr);
    // The sine leaves a weight of about 1e-17 at whole distances, which a float keeps.
    Lanczos3Resampler lanczos(1e-4);
    EXPECT_NE(float(lanczos.filter(1.0)), 0.0f);
    EXPECT_LT(std::abs(lanczos.filter(2.0)), 1e-15);
}

TEST(ResampleKernels, TriangleEnlargementDropsZeroTapsAndMirrorsTheEnd)
{
    // Scale 2 puts output i at center i / 2. Output 0 meets j = -1 and j = 1 at distance 1, where
    // the weight is 0, so one tap is left. Output 7 sits at 3.5, and its folded tap is not merged
    // with the one already on pixel 3.
    const Taps taps = wholeRow(Resample::Triangle, 4, 8);
    expectTaps(listOf(taps, 0), {{0, 1.0}});
    expectTaps(listOf(taps, 1), {{0, 0.5}, {1, 0.5}});
    expectTaps(listOf(taps, 7), {{3, 0.5}, {3, 0.5}});  // j = 4 folds to 3
    // The lists are packed one after another.
    EXPECT_EQ(taps.lists[1].contributors, taps.lists[0].contributors + 1);
    // Both routines must agree here: a tap skipped by the tighter left bound lies at least 1 from
    // the center, where Triangle is 0.
    for (int i = 0; i < 8; ++i)
        expectTaps(oneRow(Resample::Triangle, 4, 8, i), [&] {
            std::vector<std::pair<int, double>> want;
            for (const Contributor& c : listOf(taps, i))
                want.emplace_back(c.pixel, c.weight);
            return want;
        }());
}

TEST(ResampleKernels, TriangleReductionStretchesTheKernel)
{
    // Output 1 has center 2 and width 2, so j runs from 0 to 4. The weight is filter((2 - j) *
    // 0.5) * 0.5, which gives 0, 0.25, 0.5, 0.25, 0; the two zeros are dropped.
    expectTaps(listOf(wholeRow(Resample::Triangle, 8, 4), 1), {{1, 0.25}, {2, 0.5}, {3, 0.25}});
    expectTaps(oneRow(Resample::Triangle, 8, 4, 1), {{1, 0.25}, {2, 0.5}, {3, 0.25}});
}

TEST(ResampleKernels, MitchellLeftBoundDiffersBetweenTheRoutines)
{
    const Taps taps = wholeRow(Resample::Mitchell, 10, 20);
    const std::vector<std::pair<int, double>> first = {{1, 1.0 / 18}, {0, 8.0 / 9}, {1, 1.0 / 18}};
    // At center 0 the extra tap of the one-row routine is j = -2, which weighs 0, so the lists
    // still agree.
    expectTaps(listOf(taps, 0), first);
    expectTaps(oneRow(Resample::Mitchell, 10, 20, 0), first);
    // Output 1 (center 0.5): j = -1 lies inside the support; only the one-row routine keeps it.
    const std::vector<Contributor> row = oneRow(Resample::Mitchell, 10, 20, 1);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row[0].pixel, 1);
    EXPECT_FLOAT_EQ(row[0].weight, float(-5.0 / 144));
    EXPECT_EQ(row.size(), 4u);
    const std::vector<Contributor> whole = listOf(taps, 1);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].pixel, 0);
}

TEST(ResampleKernels, LanczosReductionDropsOnlyTheTapsAtTheEdgeOfTheSupport)
{
    // Output 5 has center 50 and width 30, so j = 20 to 80 gives 61 candidates. The two ends fall
    // at distance 3 and are dropped; j = 30, 40, 60 and 70 survive through their tiny sine
    // remainders.
    const Taps taps = wholeRow(Resample::Lanczos3, 100, 10);
    const std::vector<Contributor> list = listOf(taps, 5);
    ASSERT_EQ(list.size(), 59u);
    EXPECT_EQ(list.front().pixel, 21);
    EXPECT_EQ(list.back().pixel, 79);
    EXPECT_EQ(oneRow(Resample::Lanczos3, 100, 10, 5).size(), 59u);
}

TEST(ResampleKernels, NoWeightIsNormalised)
{
    // Flat weighs a tap at distance 0 alone 1.25.
    const Taps taps = wholeRow(Resample::Flat, 5, 5);
    expectTaps(listOf(taps, 2), {{2, 1.25}});
    expectTaps(oneRow(Resample::Flat, 5, 10, 1), {{0, 0.75}, {1, 0.75}});
}

TEST(ResampleKernels, TapsOfAStrongReductionOfAShortInputStayInside)
{
    // 4 -> 1 with Mitchell: width 8, so j = -7 folds to 7, outside a 4-pixel input.
    for (int kind = 1; kind <= 7; ++kind)
        for (int in : {1, 2, 3, 4, 7}) {
            const Taps taps = wholeRow(kind, in, 1);
            for (const Contributor& c : listOf(taps, 0)) {
                EXPECT_GE(c.pixel, 0);
                EXPECT_LT(c.pixel, in);
            }
            for (const Contributor& c : oneRow(kind, in, 1, 0)) {
                EXPECT_GE(c.pixel, 0);
                EXPECT_LT(c.pixel, in);
            }
            // The range checks above would pass on an empty list, so at least one tap is required.
            EXPECT_GT(taps.lists[0].count, 0);
        }
}
