// Sample arithmetic shared by the horizontal and vertical resamplers: unaligned sample
// loads and stores, the float no-data rules, the half-precision running sums of 5-bit
// fields and the final clamps; and the choice of model an input is connected in.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/color/color_math.h"
#include "image/data_model.h"
#include "image/row_provider.h"
#include "transform/resample_kernels.h"

namespace Imgo::ResampleMath {

inline std::uint16_t load16(const unsigned char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t load32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline float loadFloat(const unsigned char* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloat(unsigned char* p, float v) { std::memcpy(p, &v, sizeof v); }

// trunc(v) clamped to 0..high; negative and NaN give 0.
inline std::uint32_t truncClamp(float v, double high)
{
    if (!(v > 0.0f))
        return 0;
    const double t = std::trunc(double(v));
    return t > high ? std::uint32_t(high) : std::uint32_t(t);
}

inline double clampFloatRange(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v > 3.4028234663852886e38 ? 3.4028234663852886e38 : v;
}

// One output sample of 32-bit float data from n taps (samples[k] weighted by weights[k]).
// exactNoDataPasses: a mixed result equal to the no-data value skips the range clamp (the
// vertical pass's rule).
inline float filterFloatTaps(const float* samples, const float* weights, int n, bool hasNoData, double noData,
                             bool exactNoDataPasses)
{
    if (n <= 0)
        return 0.0f;
    if (hasNoData) {
        int missing = 0;
        for (int k = 0; k < n; ++k)
            missing += double(samples[k]) == noData;
        if (missing == n)
            return float(noData);
        if (missing > 0) {
            double wMissing = 0.0;
            double wAll = 0.0;
            double valid = 0.0;
            double best = 0.0;
            float bestWeight = 0.0f;
            bool haveBest = false;
            double low = 0.0;
            double high = 0.0;
            for (int k = 0; k < n; ++k) {
                const float w = weights[k];
                wAll += w;
                if (double(samples[k]) == noData) {
                    wMissing += w;
                    continue;
                }
                const double s = samples[k];
                valid += double(samples[k] * w);
                if (!haveBest || w > bestWeight) {
                    best = s;
                    bestWeight = w;
                }
                low = haveBest ? (s < low ? s : low) : s;
                high = haveBest ? (s > high ? s : high) : s;
                haveBest = true;
            }
            if (2.0 * wMissing > wAll)
                return float(noData);
            const double result = valid + best * wMissing;
            if (exactNoDataPasses && result == noData)
                return float(result);
            return float(low > result ? low : (result > high ? high : result));
        }
    }
    double sum = 0.0;
    double low = samples[0];
    double high = samples[0];
    for (int k = 0; k < n; ++k) {
        sum += double(samples[k] * weights[k]);
        const double s = samples[k];
        low = s < low ? s : low;
        high = s > high ? s : high;
    }
    return float(low > sum ? low : (sum > high ? high : sum));
}

// A running sum held as a half: the first tap adds 0.5 in double, later taps add in float.
inline std::uint16_t halfSumStart(float product) { return ColorMath::halfBits(float(double(product) + 0.5)); }
inline std::uint16_t halfSumAdd(std::uint16_t sum, float product)
{
    return ColorMath::halfBits(product + ColorMath::halfToFloat(sum));
}

// The alpha of 5-5-5 data, filtered as a 0/255 channel and thresholded at 128.
inline std::uint16_t alphaSumStart(float weight, bool set)
{
    return ColorMath::halfBits(float(double(weight) * (set ? 255.0 : 0.0) + 0.5));
}
inline std::uint16_t alphaSumAdd(std::uint16_t sum, float weight, bool set)
{
    return ColorMath::halfBits(weight * (set ? 255.0f : 0.0f) + ColorMath::halfToFloat(sum));
}

// The three fields of a 5-bit pixel by position: bits 0-4, the middle field and the high
// field (5-5-5: 5-9 and 10-14; 5-6-5: 5-10 and 11-15). Order does not matter: every field
// is written back where it was read.
struct FieldLayout {
    int midShift, midMask, highShift;
};
inline FieldLayout fieldLayout(int bitFields)
{
    return bitFields == 2 ? FieldLayout{5, 63, 11} : FieldLayout{5, 31, 10};
}

// The 5-bit pixel from n taps, or false when bitFields is neither 1 nor 2 (pixel unwritten).
template <class Sample>
inline bool filter5bTaps(Sample sample, const float* weights, int n, int bitFields, std::uint16_t& pixel)
{
    if (bitFields != 1 && bitFields != 2)
        return false;
    if (n <= 0) {
        pixel = bitFields == 1 ? 0x8000 : 0;
        return true;
    }
    const FieldLayout f = fieldLayout(bitFields);
    std::uint16_t low = 0, mid = 0, high = 0, alpha = 0;
    for (int k = 0; k < n; ++k) {
        const std::uint16_t p = sample(k);
        const float w = weights[k];
        const float pl = float(p & 31) * w;
        const float pm = float((p >> f.midShift) & f.midMask) * w;
        const float ph = float((p >> f.highShift) & 31) * w;
        const bool a = (p & 0x8000) != 0;
        if (k == 0) {
            low = halfSumStart(pl);
            mid = halfSumStart(pm);
            high = halfSumStart(ph);
            alpha = alphaSumStart(w, a);
        } else {
            low = halfSumAdd(low, pl);
            mid = halfSumAdd(mid, pm);
            high = halfSumAdd(high, ph);
            alpha = alphaSumAdd(alpha, w, a);
        }
    }
    const std::uint32_t l = truncClamp(ColorMath::halfToFloat(low), 31.0);
    const std::uint32_t m = truncClamp(ColorMath::halfToFloat(mid), double(f.midMask));
    const std::uint32_t h = truncClamp(ColorMath::halfToFloat(high), 31.0);
    std::uint32_t out = l | (m << f.midShift) | (h << f.highShift);
    if (bitFields == 1 && ColorMath::halfToFloat(alpha) >= 128.0f)
        out |= 0x8000;
    pixel = std::uint16_t(out);
    return true;
}

// Kernel of a resampler's kind: kinds 1 to 6 only (null otherwise).
inline Resampler* newKernelOneToSix(int kind, double tolerance)
{
    return kind >= 1 && kind <= 6 ? newResamplerKernel(kind, tolerance) : nullptr;
}

// The model an RGB-family input is connected in: null (its own) when it already is
// the class's Model (and, where typeMatters, of that type), else fallback, the model
// it is converted to.
template <class Model>
const DataModel* ownOrConverted(RowProviderInterface* input, DataModelAttributes::DataModelType type,
                                const Model& fallback, bool typeMatters)
{
    if (input == nullptr)
        return &fallback;
    const DataModel& model = input->dataModel();
    if (dynamic_cast<const Model*>(&model) != nullptr && (!typeMatters || model.dataModelType() == type))
        return nullptr;
    return &fallback;
}

}  // namespace Imgo::ResampleMath
