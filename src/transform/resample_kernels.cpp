// Filter kernels and contributor lists of the separable resamplers: output index i sits
// at i / scale, the kernel is stretched when reducing, edges are mirrored once, zero
// weights are dropped and no list is normalised.
#include "transform/resample_kernels.h"

#include <cmath>

namespace Imgo {

namespace {

constexpr double kPi = 3.141592653589793;

// One fold at each edge; a tap still outside (a strong reduction of a short input) is
// clamped to the nearest edge pixel so that nothing outside the input is ever read.
inline int foldIndex(int j, int inLength)
{
    // The two folds differ. On the left pixel 0 is not repeated, so -2 reads 2; on the right the
    // last pixel is, so with 10 pixels index 10 reads 9 and 11 reads 8.
    if (j < 0)
        j = -j;
    else if (j >= inLength)
        j = 2 * inLength - j - 1;
    // The clamp sees the folded index: with 4 pixels, -6 folds to 6 and ends at pixel 3.
    if (j < 0)
        return 0;
    if (j >= inLength)
        return inLength - 1;
    return j;
}

// Stores the weight as a float and keeps the tap only when that float is not 0.
inline void addTap(Contributor* list, int& count, int j, double weight, int inLength)
{
    // The slot is written before the test, so list[count] must exist even for a tap that is
    // dropped; the next tap then overwrites it.
    Contributor& tap = list[count];
    tap.weight = static_cast<float>(weight);
    if (tap.weight != 0.0f) {
        tap.pixel = foldIndex(j, inLength);
        ++count;
    }
}

// The value at 0 is the limit, given directly because the division would be 0 / 0.
inline double sinc(double t)
{
    if (t == 0.0)
        return 1.0;
    t *= kPi;
    return std::sin(t) / t;
}

}  // namespace

Resampler::~Resampler() = default;

// The lists only point into pool, so pool must outlive them.
void Resampler::calculateContributions(double const& scale, int inLength, int outLength, ContributorList* lists,
                                       Contributor* pool)
{
    Contributor* next = pool;
    const double support = defaultSupport();
    if (scale >= 1.0) {
        const double width = inLength <= support ? double(inLength) : support;
        for (int i = 0; i < outLength; ++i) {
            const double center = double(i) / scale;
            int count = 0;
            // Scale 2 with Triangle puts output 5 at 2.5: left is 2 and right is 3, each with
            // weight 0.5.
            const int left = static_cast<int>(std::trunc(center - width + 1.0));
            const int right = static_cast<int>(std::trunc(center + width));
            for (int j = left; j <= right; ++j)
                addTap(next, count, j, filter(center - double(j)), inLength);
            lists[i].contributors = next;
            lists[i].count = count;
            next += count;
        }
        return;
    }
    // Dividing the weights by fscale offsets the wider footprint. Triangle at scale 0.25 has its
    // peak at 1/4, and the taps around position 8 (0.25, then twice 0.1875, 0.125 and 0.0625) add
    // up to 1.
    const double width = (support < inLength ? support : double(inLength)) / scale;
    const double fscale = 1.0 / scale;
    for (int i = 0; i < outLength; ++i) {
        const double center = double(i) / scale;
        int count = 0;
        const int left = static_cast<int>(std::trunc(center - width));
        const int right = static_cast<int>(std::trunc(center + width));
        for (int j = left; j <= right; ++j)
            addTap(next, count, j, filter((center - double(j)) / fscale) / fscale, inLength);
        lists[i].contributors = next;
        lists[i].count = count;
        next += count;
    }
}

// Serves one row at a time, so list can be reused: count restarts at 0 and older taps are
// overwritten.
void calculateRowContributions(Resampler const& kernel, int inLength, int outIndex, double const& fscale,
                               double const& scale, double const& width, Contributor* list, int& count)
{
    count = 0;
    const double center = double(outIndex) / scale;
    const int left = static_cast<int>(std::trunc(center - width));
    const int right = static_cast<int>(std::trunc(center + width));
    // The range may include positions past the kernel's radius; their weight is 0 and addTap drops
    // them.
    if (scale >= 1.0) {
        for (int j = left; j <= right; ++j)
            addTap(list, count, j, kernel.filter(center - double(j)), inLength);
    } else {
        for (int j = left; j <= right; ++j)
            addTap(list, count, j, kernel.filter((center - double(j)) / fscale) / fscale, inLength);
    }
}

// Linear interpolation: a position 0.25 past a pixel weighs it 0.75 and the next one 0.25.
double TriangleResampler::filter(double x) const
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Eases in and out between two pixels: distances 0.25 and 0.75 give 0.84375 and 0.15625, which add
// up to 1.
double CubicResampler::filter(double x) const
{
    x = std::fabs(x);
    return x < 1.0 ? 2.0 * (x * x * x) - 3.0 * (x * x) + 1.0 : 0.0;
}

// The two pieces meet at 0.5, where both give 0.5.
double BellResampler::filter(double x) const
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * (t * t);
    }
    return 0.0;
}

// Smooths even on a pixel's own position: 2/3 there and 1/6 from each neighbour. Both pieces give
// 1/6 at distance 1.
double BSplineResampler::filter(double x) const
{
    x = std::fabs(x);
    if (x < 1.0) {
        const double t = x * x;
        return 0.5 * t * x - t + 2.0 / 3.0;
    }
    if (x < 2.0) {
        const double t = 2.0 - x;
        return (1.0 / 6.0) * (t * t * t);
    }
    return 0.0;
}

// Weights between 1 and 2 are negative, so results can overshoot the input's range. At whole
// distances rounding leaves about 1e-17 instead of 0, and such taps stay in the list.
double Lanczos3Resampler::filter(double x) const
{
    x = std::fabs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

double MitchellResampler::filter(double x) const
{
    // Both parameters 1/3, expanded into the polynomial's coefficients.
    x = std::fabs(x);
    // The pieces meet at 1 with 1/18; beyond that the weight turns slightly negative, about -0.035
    // at 1.5.
    const double t = x * x;
    if (x < 1.0)
        return (7.0 * (x * t) - 12.0 * t + 16.0 / 3.0) / 6.0;
    if (x < 2.0)
        return ((-(7.0 / 3.0)) * (x * t) + 12.0 * t - 20.0 * x + 32.0 / 3.0) / 6.0;
    return 0.0;
}

// On a pixel the only tap weighs 1.25; halfway between two, each weighs 0.75, which makes 1.5. The
// weight drops from nearly 0.25 straight to 0 at distance 1.
double FlatResampler::filter(double x) const
{
    x = std::fabs(x);
    return x < 1.0 ? 1.25 - x : 0.0;
}

// The caller owns the kernel. Nearest has none and gives null, like an unknown kind.
Resampler* newResamplerKernel(int kind, double tolerance)
{
    switch (kind) {
    case Resample::Triangle:
        return new TriangleResampler(tolerance);
    case Resample::Cubic:
        return new CubicResampler(tolerance);
    case Resample::Bell:
        return new BellResampler(tolerance);
    case Resample::BSpline:
        return new BSplineResampler(tolerance);
    case Resample::Lanczos3:
        return new Lanczos3Resampler(tolerance);
    case Resample::Mitchell:
        return new MitchellResampler(tolerance);
    case Resample::Flat:
        return new FlatResampler(tolerance);
    default:
        return nullptr;
    }
}

}  // namespace Imgo
