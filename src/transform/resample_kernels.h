// Filter kernels of the separable resamplers and the two routines that turn a length
// change into contributor lists (every output position at once, or one on demand).
#pragma once

#include "transform/resample_types.h"

namespace Imgo {

// One tap: its weight and the input index it reads (already folded into the input).
struct Contributor {
    float weight;
    int pixel;
};

// The taps of one output position, in a pool shared by all positions.
struct ContributorList {
    Contributor* contributors;
    int count;
};

class Resampler {
public:
    explicit Resampler(double tolerance) : tolerance_(tolerance) {}
    virtual ~Resampler();
    // Radius beyond which the weight is 0.
    virtual double defaultSupport() const = 0;
    virtual double filter(double x) const = 0;
    // Fills lists[0..outLength) with the taps of every output position, packed into pool
    // in output order. pool holds outLength x (2 x trunc(w + 1) + 1) entries, w being the
    // support (divided by scale when reducing).
    virtual void calculateContributions(double const& scale, int inLength, int outLength, ContributorList* lists,
                                        Contributor* pool);
    virtual double tolerance() const { return tolerance_; }

private:
    double tolerance_;
};

class TriangleResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 1.0; }
    double filter(double x) const override;
};

class CubicResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 1.0; }
    double filter(double x) const override;
};

class BellResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 1.5; }
    double filter(double x) const override;
};

class BSplineResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 2.0; }
    double filter(double x) const override;
};

class Lanczos3Resampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 3.0; }
    double filter(double x) const override;
};

class MitchellResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 2.0; }
    double filter(double x) const override;
};

// Not a partition of unity (a constant area comes out 1.25 to 1.5 times brighter); the
// bitonal resamplers rely on that. Its radius is wider than its non-zero range.
class FlatResampler : public Resampler {
public:
    using Resampler::Resampler;
    double defaultSupport() const override { return 1.5; }
    double filter(double x) const override;
};

// A new kernel of kind 1 to 7; null for any other kind.
Resampler* newResamplerKernel(int kind, double tolerance);

// The taps of output row outIndex. width is the support (the input length when shorter),
// divided by scale when reducing; fscale is 1 / scale, read only when reducing. list holds
// 2 x trunc(width + 1) + 1 entries.
void calculateRowContributions(Resampler const& kernel, int inLength, int outIndex, double const& fscale,
                               double const& scale, double const& width, Contributor* list, int& count);

}  // namespace Imgo
