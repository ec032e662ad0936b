// The tone-mapping tables and row conversion of the HDR display conversion, and the
// filter that connects its input.
#include "image/color/hdr_display.h"

#include <algorithm>
#include <cmath>

#include "image/color/color_math.h"
#include "image/color/color_model.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

// Rows of four, indexed by x & 3 within a row and by the row counter & 3 across rows.
constexpr float kDither[16] = {0.0f,    0.5f,    0.125f,  0.625f,  0.75f,   0.25f,   0.875f,  0.375f,
                               0.1875f, 0.6875f, 0.0625f, 0.5625f, 0.9375f, 0.4375f, 0.8125f, 0.3125f};

// More bits than three channels need means there is a fourth one, the alpha: three float channels
// take 96 bits and three half channels 48, so a 64-bit half model has alpha.
bool inputHasAlpha(const DataModel& input)
{
    return input.bitsUsedPerPixel() > (input.dataModelType() == DMA::Rgb32f ? 96 : 48);
}

// NaN is caught first because comparisons with it are false and std::clamp would hand it back as
// the new setting. Infinities go to the nearer bound.
float clampSetting(float value, float current, float low, float high)
{
    return std::isnan(value) ? current : std::clamp(value, low, high);
}

// Alpha stays linear: exposure, tone curve and dither do not touch it, so a half 1.0 scales to 255
// at every setting.
inline unsigned char alphaByte(std::uint16_t bits)
{
    const auto a = static_cast<float>(static_cast<double>(ColorMath::halfToFloat(bits)) * 255.0);
    return ColorMath::clampToByte(a);
}

// Half RGB as it is; float RGB as half RGB of `order` (its own when none is given); any
// other input refused. A given order is checked before anything is taken.
InputConnection hdrConnection(RowProviderInterface* input, const DMA::ChannelOrder* given)
{
    // A null input gives a null model, which fails both casts below and ends as refused.
    const DataModel* model = input != nullptr ? &input->dataModel() : nullptr;
    if (dynamic_cast<const RgbModel32f*>(model) != nullptr) {
        const DMA::ChannelOrder order = given != nullptr ? *given : model->channelOrder();
        // With a given order the half rows arrive in the output order already, so convertRow has
        // nothing to swap.
        return InputConnection::to(new RgbModel16f(
            model->bitsUsedPerPixel() > 96 ? RgbModelAttributes::RgbaChannels : RgbModelAttributes::RgbChannels,
            order));
    }
    if (given != nullptr)
        checkChannelOrder(*given, "RgbModel::constructor invalid channel order");
    if (dynamic_cast<const RgbModel16f*>(model) != nullptr)
        return InputConnection::asItIs();
    return InputConnection::refused();
}

}  // namespace

// ---- ConvertHDRtoDisplay ----

ConvertHDRtoDisplay::ConvertHDRtoDisplay(RowProviderInterface* input)
    : ModelConverter(input, hdrConnection(input, nullptr), true), kernel_(connectedModel())
{
    // The base class is constructed before kernel_, so the kernel can be handed over only here, in
    // the body.
    start(kernel_);
}

// The order goes to both the connection and the kernel. A half input keeps its own order, and
// convertRow swaps when the two differ.
ConvertHDRtoDisplay::ConvertHDRtoDisplay(RowProviderInterface* input, DMA::ChannelOrder order)
    : ModelConverter(input, hdrConnection(input, &order), true), kernel_(connectedModel(), order)
{
    start(kernel_);
}

ConvertHDRtoDisplay::~ConvertHDRtoDisplay() = default;

float ConvertHDRtoDisplay::setExposure(float stops) { return kernel_.setExposure(stops); }
float ConvertHDRtoDisplay::setKneeLow(float stops) { return kernel_.setKneeLow(stops); }
float ConvertHDRtoDisplay::setKneeHigh(float stops) { return kernel_.setKneeHigh(stops); }
float ConvertHDRtoDisplay::exposure() const { return kernel_.exposure(); }
float ConvertHDRtoDisplay::kneeLow() const { return kernel_.kneeLow(); }
float ConvertHDRtoDisplay::kneeHigh() const { return kernel_.kneeHigh(); }

void ConvertHDRtoDisplay::getNextRow(DataBuffer& row)
{
    // The count is read before the input row is fetched, so it is the number of rows delivered
    // before this one.
    const int index = rowsDelivered();
    const unsigned char* in = nextInputRow(row);
    kernel_.convertRow(in, row.data(), width(), index);
}

ConvertHDRtoDisplayKernel::ConvertHDRtoDisplayKernel(const DataModel& input, DMA::ChannelOrder outputOrder)
    : ColorKernel(new RgbModel(
          inputHasAlpha(input) ? RgbModelAttributes::RgbaChannels : RgbModelAttributes::RgbChannels, outputOrder)),
      inputOrder_(orderOf(input)), outputOrder_(outputOrder), tables_(3 * 65536)
{
    rebuild();
}

float ConvertHDRtoDisplayKernel::setExposure(float stops)
{
    exposure_ = clampSetting(stops, exposure_, -10.0f, 10.0f);
    rebuild();
    return exposure_;
}

float ConvertHDRtoDisplayKernel::setKneeLow(float stops)
{
    kneeLow_ = clampSetting(stops, kneeLow_, -3.0f, 3.0f);
    rebuild();
    return kneeLow_;
}

float ConvertHDRtoDisplayKernel::setKneeHigh(float stops)
{
    kneeHigh_ = clampSetting(stops, kneeHigh_, 3.5f, 7.5f);
    rebuild();
    return kneeHigh_;
}

// ln(x f + 1) / f falls from x (f near 0) toward 0, so a root needs 0 < y < x. When y equals x, as
// with knee high at 3.5, the result is tiny but still above 0, so rebuild() can divide by it.
float ConvertHDRtoDisplayKernel::kneeFactor(float x, float y)
{
    auto quotient = [x](float f) { return static_cast<float>(std::log(static_cast<double>(x) * f + 1.0) / f); };
    float f0 = 0.0f, f1 = 1.0f;
    // A quotient still above y at f = 1 puts the root beyond 1. For x = 173 and y = 3.31 it is
    // 5.16 at f = 1 and 2.92 at f = 2, so the search runs between 1 and 2.
    if (static_cast<float>(std::log(static_cast<double>(x) + 1.0)) > y) {
        // The quotient falls toward 0 as f grows; the bound only guards odd arguments.
        for (int i = 0; i < 128 && quotient(f1) > y; ++i) {
            f0 = f1;
            f1 = 2.0f * f1;
        }
    }
    for (int i = 0; i < 30; ++i) {
        const float m = (f0 + f1) / 2.0f;
        // The quotient falls with f, so a value below y means m is too large.
        if (y > quotient(m))
            f1 = m;
        else
            f0 = m;
    }
    return (f0 + f1) / 2.0f;
}

void ConvertHDRtoDisplayKernel::rebuild()
{
    // Each stop doubles the gain, which is about 5.56 at exposure 0.
    const auto gain = static_cast<float>(std::pow(2.0, static_cast<double>(exposure_) + 2.47393));
    const auto kl = static_cast<float>(std::pow(2.0, static_cast<double>(kneeLow_)));
    const auto kh = static_cast<float>(std::pow(2.0, static_cast<double>(kneeHigh_)));
    // f is chosen so that a gained value of kh comes out of the knee as 2^3.5, which the gamma
    // line below turns into about 255. The default knees give kl = 1, kh = 32 and f of about
    // 0.185.
    const float f = kneeFactor(kh - kl, static_cast<float>(std::pow(2.0, 3.5)) - kl);

    for (int channel = 0; channel < 3; ++channel) {
        float* table = tables_.data() + channel * 65536;
        // Channel 0 is computed first, so a channel with the same offset can copy its curve
        // instead of computing 65536 entries again.
        if (channel > 0 && offsets_[channel] == offsets_[0]) {
            std::copy(tables_.begin(), tables_.begin() + 65536, table);
            continue;
        }
        for (int h = 0; h < 65536; ++h) {
            if ((h & 0x7C00) == 0x7C00) {  // infinity and NaN
                table[h] = 0.0f;
                continue;
            }
            const float v = ColorMath::halfToFloat(static_cast<std::uint16_t>(h));
            // Negative values become 0 here, since std::pow of a negative base with this exponent
            // would be NaN.
            float x = std::max(0.0f, v - offsets_[channel]) * gain;
            // Up to kl the curve is linear. The logarithm joins it there with the same value and
            // slope, so no edge shows.
            if (x > kl)
                x = static_cast<float>(kl + std::log(1.0 + static_cast<double>(x - kl) * f) / f);
            // With default settings a half 1.0 becomes 5.56 after the gain, about 4.30 after the
            // knee and about 164 here.
            const float y = std::pow(x, 0.4545f) * 84.66f;
            table[h] = y > 0.0f ? std::min(y, 255.0f) : 0.0f;
        }
    }
}

void ConvertHDRtoDisplayKernel::convertRow(const unsigned char* in, unsigned char* out, int count, int row) const
{
    const float* dither = kDither + 4 * (row & 3);
    const float* t0 = tables_.data();
    const float* t1 = t0 + 65536;
    const float* t2 = t1 + 65536;
    // A swap is needed only when exactly one side is BGRA. It happens after the lookup, so table 0
    // serves the first stored channel, whichever colour that is.
    const bool swap = (inputOrder_ == DMA::OrderBGRA) != (outputOrder_ == DMA::OrderBGRA);
    for (int x = 0; x < count; ++x) {
        std::uint16_t c[4];
        std::memcpy(c, in + 8 * x, sizeof c);
        // All three colours of a pixel share one threshold. A curve value of 100.4 gives 100 where
        // d is 0.5 and 101 where d is 0.625, so the fraction survives as an average over the 4 x 4
        // cell.
        const float d = dither[x & 3];
        // Curve values are at most 255 and d below 1, so the truncation stays in a byte.
        const auto v0 = static_cast<unsigned char>(static_cast<int>(t0[c[0]] + d));
        const auto v1 = static_cast<unsigned char>(static_cast<int>(t1[c[1]] + d));
        const auto v2 = static_cast<unsigned char>(static_cast<int>(t2[c[2]] + d));
        unsigned char* o = out + 4 * x;
        o[0] = swap ? v2 : v0;
        o[1] = v1;
        o[2] = swap ? v0 : v2;
        o[3] = alphaByte(c[3]);
    }
}

}  // namespace Imgo
