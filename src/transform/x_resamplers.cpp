// Horizontal resamplers: input connection, contributor lists computed once, and the row
// kernels of each pixel format over plain pointers. The 8-bit kernels run over padded
// groups of outputs so that independent sums hide the latency of each tap's addition.
#include "transform/x_resamplers.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/row_composers.h"
#include "transform/resample_arithmetic.h"

namespace Imgo {

using namespace ResampleMath;
using ColorMath::halfBits;
using ColorMath::halfToFloat;

namespace {

// Lanes of the gray kernel: eight sums in flight.
constexpr int kGrayLanes = 8;
// Lanes of the RGBA kernel: four pixels, one vector of four channels each.
constexpr int kRgbaLanes = 4;

// The sum starts at the first product + 0.5 (one rounding, as the double sum narrowed
// to float gives); padding taps add 0 and leave it unchanged.
__attribute__((target_clones("avx2", "default"))) void grayRow(const std::uint8_t* in, std::uint8_t* out,
                                                               int outputWidth, const int* groupStart,
                                                               const int* groupTaps, const int* pixels,
                                                               const float* weights)
{
    const int groups = (outputWidth + kGrayLanes - 1) / kGrayLanes;
    for (int g = 0; g < groups; ++g) {
        const int* p = pixels + std::size_t(groupStart[g]) * kGrayLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kGrayLanes;
        const int n = groupTaps[g];
        float acc[kGrayLanes];
        for (int l = 0; l < kGrayLanes; ++l)
            acc[l] = float(in[p[l]]) * w[l] + 0.5f;
        for (int k = 1; k < n; ++k) {
            p += kGrayLanes;
            w += kGrayLanes;
            for (int l = 0; l < kGrayLanes; ++l)
                acc[l] += float(in[p[l]]) * w[l];
        }
        const int x0 = g * kGrayLanes;
        const int lanes = outputWidth - x0 < kGrayLanes ? outputWidth - x0 : kGrayLanes;
        for (int l = 0; l < lanes; ++l) {
            const float v = acc[l];
            out[x0 + l] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : std::uint8_t(int(v)));
        }
    }
}

inline __m128 bytesToFloats(const std::uint8_t* pixel)
{
    std::int32_t word;
    std::memcpy(&word, pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero));
}

// Four sums per pixel (one per byte), each starting at 0.5.
void rgbaRow(const std::uint8_t* in, std::uint8_t* out, int outputWidth, const int* groupStart, const int* groupTaps,
             const int* pixels, const float* weights)
{
    const int groups = (outputWidth + kRgbaLanes - 1) / kRgbaLanes;
    const __m128 half = _mm_set1_ps(0.5f);
    for (int g = 0; g < groups; ++g) {
        const int* p = pixels + std::size_t(groupStart[g]) * kRgbaLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kRgbaLanes;
        const int n = groupTaps[g];
        __m128 a0 = half, a1 = half, a2 = half, a3 = half;
        for (int k = 0; k < n; ++k, p += kRgbaLanes, w += kRgbaLanes) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(bytesToFloats(in + 4 * std::size_t(p[0])), _mm_set1_ps(w[0])));
            a1 = _mm_add_ps(a1, _mm_mul_ps(bytesToFloats(in + 4 * std::size_t(p[1])), _mm_set1_ps(w[1])));
            a2 = _mm_add_ps(a2, _mm_mul_ps(bytesToFloats(in + 4 * std::size_t(p[2])), _mm_set1_ps(w[2])));
            a3 = _mm_add_ps(a3, _mm_mul_ps(bytesToFloats(in + 4 * std::size_t(p[3])), _mm_set1_ps(w[3])));
        }
        // Truncation toward zero, then saturation to 0..255 through the two packs.
        const __m128i lo = _mm_packs_epi32(_mm_cvttps_epi32(a0), _mm_cvttps_epi32(a1));
        const __m128i hi = _mm_packs_epi32(_mm_cvttps_epi32(a2), _mm_cvttps_epi32(a3));
        alignas(16) std::uint8_t bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(lo, hi));
        const int x0 = g * kRgbaLanes;
        const int lanes = outputWidth - x0 < kRgbaLanes ? outputWidth - x0 : kRgbaLanes;
        std::memcpy(out + 4 * std::size_t(x0), bytes, 4 * std::size_t(lanes));
    }
}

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

// Connects an RGB-family input in its own model when it already is the class's model
// (and type), else converted to `fallback`. Returns the connected model.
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

}  // namespace

XResampler::~XResampler() = default;

void XResampler::skipRow(DataBuffer& scratch)
{
    if (rowSource_ == nullptr)
        return;
    if (rowSourceIsComposer_)
        dynamic_cast<RowComposer*>(rowSource_)->skipRow();
    else
        rowSource_->getNextRow(scratch);
}

bool XResampler::setRowSource(RowProviderInterface* source)
{
    rowSource_ = source;
    rowSourceIsComposer_ = dynamic_cast<RowComposer*>(source) != nullptr;
    return rowSourceIsComposer_;
}

XResamplerBase::~XResamplerBase() = default;

void XResamplerBase::setUp(RowProviderInterface* input, const DataModel* model, int outputWidth, int kind,
                           double tolerance)
{
    outputWidth_ = outputWidth > 0 ? outputWidth : 0;
    if (model == nullptr)
        connectInput(input);
    else
        connectInput(input, *model);
    RowProviderInterface* source = ImageFilter::input(0);  // throws "No valid inputs"
    const Size inputSize = source->size();
    inputWidth_ = inputSize.width > 0 ? inputSize.width : 0;
    inputHeight_ = inputSize.height > 0 ? inputSize.height : 0;
    init(Size(outputWidth_, inputHeight_));
    rowBuffer_.setSize(source->bytesPerRow());
    rowSource_ = source;
    rowSourceIsComposer_ = dynamic_cast<RowComposer*>(source) != nullptr;

    Resampler* kernel = newKernelOneToSix(kind, tolerance);
    if (kernel == nullptr)
        return;
    if (outputWidth_ > 0 && inputWidth_ > 0) {
        const double scale = double(outputWidth_) / double(inputWidth_);
        double w = kernel->defaultSupport();
        if (scale < 1.0)
            w /= scale;
        const std::size_t perList = 2 * std::size_t(std::trunc(w + 1.0)) + 1;
        try {
            pool_.resize(std::size_t(outputWidth_) * perList);
            lists_.resize(std::size_t(outputWidth_));
        } catch (...) {
            delete kernel;
            throw;
        }
        kernel->calculateContributions(scale, inputWidth_, outputWidth_, lists_.data(), pool_.data());
        for (int x = 0; x < outputWidth_; ++x)
            longestList_ = lists_[std::size_t(x)].count > longestList_ ? lists_[std::size_t(x)].count : longestList_;
        try {
            gatheredSamples_.resize(std::size_t(longestList_) + 1);
            gatheredWeights_.resize(std::size_t(longestList_) + 1);
        } catch (...) {
            delete kernel;
            throw;
        }
    }
    delete kernel;
    filtering_ = inputWidth_ > 0 || outputWidth_ == 0;
}

void XResamplerBase::buildTapGroups(int lanes)
{
    if (!filtering_ || outputWidth_ == 0)
        return;
    lanes_ = lanes;
    const int groups = (outputWidth_ + lanes - 1) / lanes;
    groupStart_.resize(std::size_t(groups));
    groupTaps_.resize(std::size_t(groups));
    std::size_t total = 0;
    for (int g = 0; g < groups; ++g) {
        int most = 1;
        for (int l = 0; l < lanes && g * lanes + l < outputWidth_; ++l)
            most = lists_[std::size_t(g * lanes + l)].count > most ? lists_[std::size_t(g * lanes + l)].count : most;
        groupStart_[std::size_t(g)] = int(total);
        groupTaps_[std::size_t(g)] = most;
        total += std::size_t(most);
    }
    tapPixel_.resize(total * std::size_t(lanes));
    tapWeight_.resize(total * std::size_t(lanes));
    for (int g = 0; g < groups; ++g) {
        for (int l = 0; l < lanes; ++l) {
            const int x = g * lanes + l;
            const ContributorList* list = x < outputWidth_ ? &lists_[std::size_t(x)] : nullptr;
            const int count = list != nullptr ? list->count : 0;
            for (int k = 0; k < groupTaps_[std::size_t(g)]; ++k) {
                const std::size_t at = (std::size_t(groupStart_[std::size_t(g)]) + std::size_t(k)) * lanes + l;
                if (k < count) {
                    tapPixel_[at] = list->contributors[k].pixel;
                    tapWeight_[at] = list->contributors[k].weight;
                } else {
                    tapPixel_[at] = count > 0 ? list->contributors[count - 1].pixel : 0;
                    tapWeight_[at] = 0.0f;
                }
            }
        }
    }
}

bool XResamplerBase::isValid() const { return filtering_ && ImageFilter::isValid(); }

void XResamplerBase::getNextRow(DataBuffer& out)
{
    if (rowsDelivered_ >= inputHeight_)
        return;
    input(0)->getNextRow(rowBuffer_);
    if (filtering_ && outputWidth_ > 0)
        filterRow(rowBuffer_.data(), out.data());
    else if (outputWidth_ > 0)
        std::memset(out.data(), 0, std::size_t(bytesPerRow()));
    ++rowsDelivered_;
}

void XResamplerBase::skipRow(DataBuffer&)
{
    if (rowsDelivered_ >= inputHeight_)
        return;
    // The caller's scratch row is sized for this filter's output, which can be narrower
    // than an input row: a non-composer source fills our own input row instead.
    if (rowSourceIsComposer_)
        dynamic_cast<RowComposer*>(rowSource_)->skipRow();
    else
        rowSource_->getNextRow(rowBuffer_);
    ++rowsDelivered_;
}

// ---- the ten classes ----

GrayXResampler::GrayXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const RgbGrayModel gray;
    setUp(input, &gray, outputWidth, kind, 1e-4);
    buildTapGroups(kGrayLanes);
}

void GrayXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    grayRow(in, out, outputWidth_, groupStart_.data(), groupTaps_.data(), tapPixel_.data(), tapWeight_.data());
}

Data16XResampler::Data16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputWidth, kind, 1e-6);
    const int bits = dataModel().bitsUsedPerPixel();
    highest_ = bits >= 16 || bits <= 0 ? 0xFFFF : std::uint16_t((1u << bits) - 1);
}

void Data16XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    const std::uint16_t* samples = reinterpret_cast<const std::uint16_t*>(in);
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum = 0.5f;
        for (int k = 0; k < list.count; ++k)
            sum += float(samples[t[k].pixel]) * t[k].weight;
        std::uint32_t v = truncClamp(sum, double(highest_));
        v = v < lowest_ ? lowest_ : v;
        store16(out + 2 * std::size_t(x), std::uint16_t(v));
    }
}

Data32XResampler::Data32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputWidth, kind, 1e-6);
    const int bits = dataModel().bitsUsedPerPixel();
    highest_ = bits >= 32 || bits <= 0 ? 0xFFFFFFFFu : std::uint32_t((1ull << bits) - 1);
}

void Data32XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum = 0.5f;
        for (int k = 0; k < list.count; ++k)
            sum += float(load32(in + 4 * std::size_t(t[k].pixel))) * t[k].weight;
        std::uint32_t v = truncClamp(sum, double(highest_));
        v = v < lowest_ ? lowest_ : v;
        store32(out + 4 * std::size_t(x), v);
    }
}

Float32XResampler::Float32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind,
                                     float const* noDataValue)
{
    setUp(input, nullptr, outputWidth, kind, 1e-10);
    if (noDataValue != nullptr) {
        noDataValue_ = double(*noDataValue);
        hasNoData_ = true;
    }
}

void Float32XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    float* samples = gatheredSamples_.data();
    float* weights = gatheredWeights_.data();
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        for (int k = 0; k < list.count; ++k) {
            samples[k] = loadFloat(in + 4 * std::size_t(list.contributors[k].pixel));
            weights[k] = list.contributors[k].weight;
        }
        storeFloat(out + 4 * std::size_t(x),
                   filterFloatTaps(samples, weights, list.count, hasNoData_, noDataValue_, false));
    }
}

HalfXResampler::HalfXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputWidth, kind, 1e-6);
}

void HalfXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum = 0.0f;
        for (int k = 0; k < list.count; ++k)
            sum += halfToFloat(load16(in + 2 * std::size_t(t[k].pixel))) * t[k].weight;
        sum = sum < lowest_ ? lowest_ : (sum > highest_ ? highest_ : sum);
        store16(out + 2 * std::size_t(x), halfBits(sum));
    }
}

RgbXResampler::RgbXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind, bool)
{
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    setUp(input, ownOrConverted<RgbModel>(input, DataModelAttributes::Rgb, rgba, true), outputWidth, kind, 1e-4);
    channelOrder_ = dataModel().channelOrder();
    buildTapGroups(kRgbaLanes);
}

void RgbXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    rgbaRow(in, out, outputWidth_, groupStart_.data(), groupTaps_.data(), tapPixel_.data(), tapWeight_.data());
}

Rgb5bXResampler::Rgb5bXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind, bool)
{
    const RgbModel5b packed(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA,
                            DataModelAttributes::BitFields555);
    setUp(input, ownOrConverted<RgbModel5b>(input, DataModelAttributes::Rgb5b, packed, false), outputWidth, kind,
          1e-4);
    channelOrder_ = dataModel().channelOrder();
    bitFields_ = dataModel().bitFields();
}

void Rgb5bXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    float* weights = gatheredWeights_.data();
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        for (int k = 0; k < list.count; ++k)
            weights[k] = list.contributors[k].weight;
        std::uint16_t pixel;
        const Contributor* t = list.contributors;
        if (filter5bTaps([&](int k) { return load16(in + 2 * std::size_t(t[k].pixel)); }, weights, list.count,
                         bitFields_, pixel))
            store16(out + 2 * std::size_t(x), pixel);
    }
}

RgbInt16XResampler::RgbInt16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const RgbModel16i wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    setUp(input, ownOrConverted<RgbModel16i>(input, DataModelAttributes::Rgb16i, wide, true), outputWidth, kind,
          1e-8);
    channelOrder_ = dataModel().channelOrder();
}

void RgbInt16XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += float(load16(in + 8 * std::size_t(t[k].pixel) + 2 * c)) * t[k].weight;
        for (int c = 0; c < 4; ++c)
            store16(out + 8 * std::size_t(x) + 2 * c, std::uint16_t(truncClamp(sum[c], 65535.0)));
    }
}

RgbHalfXResampler::RgbHalfXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const RgbModel16f wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    setUp(input, ownOrConverted<RgbModel16f>(input, DataModelAttributes::Rgb16f, wide, true), outputWidth, kind,
          1e-8);
    channelOrder_ = dataModel().channelOrder();
}

void RgbHalfXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += halfToFloat(load16(in + 8 * std::size_t(t[k].pixel) + 2 * c)) * t[k].weight;
        for (int c = 0; c < 4; ++c)
            store16(out + 8 * std::size_t(x) + 2 * c, halfBits(sum[c]));
    }
}

RgbFloatXResampler::RgbFloatXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const RgbModel32f wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    setUp(input, ownOrConverted<RgbModel32f>(input, DataModelAttributes::Rgb32f, wide, true), outputWidth, kind,
          1e-8);
    channelOrder_ = dataModel().channelOrder();
}

void RgbFloatXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += double(loadFloat(in + 16 * std::size_t(t[k].pixel) + 4 * c) * t[k].weight);
        for (int c = 0; c < 4; ++c)
            storeFloat(out + 16 * std::size_t(x) + 4 * c, float(clampFloatRange(sum[c])));
    }
}

}  // namespace Imgo
