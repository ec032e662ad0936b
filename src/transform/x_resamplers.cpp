// Horizontal resamplers: input connection, contributor lists computed once, and the row
// kernels of each pixel format over plain pointers. The 8-bit kernels run over padded
// groups of outputs so that independent sums hide the latency of each tap's addition.
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/blitter/simd_level.h"
#include "image/row_composers.h"
#include "transform/resample_arithmetic.h"

namespace Imgo {

using namespace ResampleMath;
using ColorMath::halfBits;
using ColorMath::halfToFloat;

namespace {

// Lanes of the gray kernel: eight sums in flight.
constexpr int kGrayLanes = 8;
// Lanes of the RGBA kernel: eight pixels, one vector of four channels each.
constexpr int kRgbaLanes = 8;

// Set by tests to run the baseline kernels where the processor has wider ones.
bool baselineKernels = false;

// The sum starts at the first product + 0.5 (one rounding, as the double sum narrowed
// to float gives); padding taps add 0 and leave it unchanged. `in` holds the row's
// samples already as floats, so each is converted once instead of once per tap.
void grayRowScalar(const float* in, std::uint8_t* out, int outputWidth, const int* groupStart, const int* groupTaps,
                   const int* pixels, const float* weights)
{
    // Rounds up so that a partial last group still runs: 20 outputs with 8 lanes give (20 + 7) / 8
    // = 3 groups.
    const int groups = (outputWidth + kGrayLanes - 1) / kGrayLanes;
    for (int g = 0; g < groups; ++g) {
        // groupStart counts taps, and each tap is a block of eight indices and eight weights, so a
        // group starting at tap 5 begins at element 40.
        const int* p = pixels + std::size_t(groupStart[g]) * kGrayLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kGrayLanes;
        const int n = groupTaps[g];
        float acc[kGrayLanes];
        // The first tap is read without looking at the count; this is valid because buildTapGroups
        // gives each group at least one tap.
        for (int l = 0; l < kGrayLanes; ++l)
            acc[l] = in[p[l]] * w[l] + 0.5f;
        for (int k = 1; k < n; ++k) {
            p += kGrayLanes;
            w += kGrayLanes;
            for (int l = 0; l < kGrayLanes; ++l)
                acc[l] += in[p[l]] * w[l];
        }
        const int x0 = g * kGrayLanes;
        // The last group may hold padding lanes beyond the row: for 20 outputs, group 2 starts at
        // 16 and stores 4 lanes, and its other sums are dropped.
        const int lanes = outputWidth - x0 < kGrayLanes ? outputWidth - x0 : kGrayLanes;
        for (int l = 0; l < lanes; ++l) {
            const float v = acc[l];
            // The 0.5 already in the sum turns truncation into rounding: 99.6 arrives as 100.1 and
            // stores 100. Clamping comes first, since 300 cast straight to a byte would wrap to
            // 44.
            out[x0 + l] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : std::uint8_t(int(v)));
        }
    }
}

// The same sums eight lanes at a time with a gather per tap (multiply and add kept apart:
// a fused step would round differently).
__attribute__((target("avx2"))) void grayRowAvx2(const float* in, std::uint8_t* out, int outputWidth,
                                                 const int* groupStart, const int* groupTaps, const int* pixels,
                                                 const float* weights)
{
    const int groups = (outputWidth + kGrayLanes - 1) / kGrayLanes;
    const __m256 half = _mm256_set1_ps(0.5f);
    for (int g = 0; g < groups; ++g) {
        const int* p = pixels + std::size_t(groupStart[g]) * kGrayLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kGrayLanes;
        const int n = groupTaps[g];
        // The gather reads a sample for all eight lanes, padding included, so every index in the
        // group must lie inside the row. The scale of 4 is the byte size of a float.
        __m256 acc = _mm256_add_ps(
            _mm256_mul_ps(_mm256_i32gather_ps(in, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 4),
                          _mm256_loadu_ps(w)),
            half);
        for (int k = 1; k < n; ++k) {
            p += kGrayLanes;
            w += kGrayLanes;
            const __m256 s = _mm256_i32gather_ps(in, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 4);
            acc = _mm256_add_ps(acc, _mm256_mul_ps(s, _mm256_loadu_ps(w)));
        }
        // Truncation toward zero, then saturation to 0..255 through the packs.
        const __m256i t = _mm256_cvttps_epi32(acc);
        // The two halves are packed explicitly because the 256-bit pack works within each half and
        // would leave the lanes out of order. A lane of 300 ends as 255 and one of -3 as 0.
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
        const __m128i bytes = _mm_packus_epi16(words, words);
        alignas(16) std::uint8_t lanesOut[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanesOut), bytes);
        const int x0 = g * kGrayLanes;
        const int lanes = outputWidth - x0 < kGrayLanes ? outputWidth - x0 : kGrayLanes;
        // All eight bytes exist by now, but only the lanes inside the row are copied, so nothing
        // is written past outputWidth.
        std::memcpy(out + x0, lanesOut, std::size_t(lanes));
    }
}

using GrayRowKernel = void (*)(const float*, std::uint8_t*, int, const int*, const int*, const int*, const float*);

GrayRowKernel grayRowKernel()
{
    // filterRow asks again for each row, so a change made through useBaselineResampleKernels takes
    // effect from the next row.
    return useAvx2ResampleKernels() ? grayRowAvx2 : grayRowScalar;
}

// One loop body for the two wrappers below; inlining lets each wrapper compile it for its own
// instruction set.
PIXMERE_ALWAYS_INLINE void bytesToFloats(const std::uint8_t* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = float(in[i]);
}
PIXMERE_TARGET_AVX2 void bytesToFloatRowAvx2(const std::uint8_t* in, float* out, int n) { bytesToFloats(in, out, n); }
void bytesToFloatRowBaseline(const std::uint8_t* in, float* out, int n) { bytesToFloats(in, out, n); }

// Explicit variants rather than target_clones: an ifunc resolver runs before the
// sanitizers' runtimes start, and an instrumented one crashes the program at load.
void bytesToFloatRow(const std::uint8_t* in, float* out, int n)
{
    (useAvx2ResampleKernels() ? bytesToFloatRowAvx2 : bytesToFloatRowBaseline)(in, out, n);
}

// Four sums per pixel (one per channel), each starting at 0.5; `in` holds the channels
// already as floats. Truncation toward zero, then saturation to 0..255 through the packs.
inline void storeRgba(const __m128* acc, std::uint8_t* out, int lanes)
{
    // The stores below write whole 16-byte blocks, so a short last group must go through this
    // buffer instead of straight into the row.
    alignas(16) std::uint8_t bytes[4 * kRgbaLanes];
    for (int l = 0; l < kRgbaLanes; l += 4) {
        // Four pixels become 16 bytes. Packing the lower pair before the upper one keeps them in
        // order, and they land at byte 4 * l.
        const __m128i lo = _mm_packs_epi32(_mm_cvttps_epi32(acc[l]), _mm_cvttps_epi32(acc[l + 1]));
        const __m128i hi = _mm_packs_epi32(_mm_cvttps_epi32(acc[l + 2]), _mm_cvttps_epi32(acc[l + 3]));
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 4 * l), _mm_packus_epi16(lo, hi));
    }
    std::memcpy(out, bytes, 4 * std::size_t(lanes));
}

// Uses the same group layout as the gray kernels, but an index selects a pixel of four floats.
// Alpha is weighted exactly like the other three channels; nothing is premultiplied here.
void rgbaRowSse2(const float* in, std::uint8_t* out, int outputWidth, const int* groupStart, const int* groupTaps,
                 const int* pixels, const float* weights)
{
    const int groups = (outputWidth + kRgbaLanes - 1) / kRgbaLanes;
    for (int g = 0; g < groups; ++g) {
        const int* p = pixels + std::size_t(groupStart[g]) * kRgbaLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kRgbaLanes;
        const int n = groupTaps[g];
        __m128 acc[kRgbaLanes];
        // The loop below includes tap 0, so a sum starts at 0.5 alone, where the gray kernel
        // starts at its first product plus 0.5.
        for (int l = 0; l < kRgbaLanes; ++l)
            acc[l] = _mm_set1_ps(0.5f);
        for (int k = 0; k < n; ++k, p += kRgbaLanes, w += kRgbaLanes)
            for (int l = 0; l < kRgbaLanes; ++l)
                acc[l] = _mm_add_ps(acc[l], _mm_mul_ps(_mm_loadu_ps(in + 4 * std::size_t(p[l])), _mm_set1_ps(w[l])));
        const int x0 = g * kRgbaLanes;
        storeRgba(acc, out + 4 * std::size_t(x0), outputWidth - x0 < kRgbaLanes ? outputWidth - x0 : kRgbaLanes);
    }
}

// Two pixels per vector; multiply and add kept apart, as in the baseline.
__attribute__((target("avx2"))) void rgbaRowAvx2(const float* in, std::uint8_t* out, int outputWidth,
                                                 const int* groupStart, const int* groupTaps, const int* pixels,
                                                 const float* weights)
{
    const int groups = (outputWidth + kRgbaLanes - 1) / kRgbaLanes;
    // Each table repeats two neighbouring lane weights four times, once per channel: pair1 turns
    // w0..w7 into w2 w2 w2 w2 w3 w3 w3 w3.
    const __m256i pair0 = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i pair1 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i pair2 = _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5);
    const __m256i pair3 = _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7);
    for (int g = 0; g < groups; ++g) {
        const int* p = pixels + std::size_t(groupStart[g]) * kRgbaLanes;
        const float* w = weights + std::size_t(groupStart[g]) * kRgbaLanes;
        const int n = groupTaps[g];
        __m256 a0 = _mm256_set1_ps(0.5f), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < n; ++k, p += kRgbaLanes, w += kRgbaLanes) {
            const __m256 wk = _mm256_loadu_ps(w);
// Pixel i goes to the low half and pixel i + 1 to the high half, matching the weight order in
// `pair`; swapping them would give each pixel its neighbour's weight.
#define PIXMERE_PAIR(a, i, pair)                                                                                    \
    a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set_m128(_mm_loadu_ps(in + 4 * std::size_t(p[i + 1])),                 \
                                                       _mm_loadu_ps(in + 4 * std::size_t(p[i]))),                    \
                                       _mm256_permutevar8x32_ps(wk, pair)))
            PIXMERE_PAIR(a0, 0, pair0);
            PIXMERE_PAIR(a1, 2, pair1);
            PIXMERE_PAIR(a2, 4, pair2);
            PIXMERE_PAIR(a3, 6, pair3);
#undef PIXMERE_PAIR
        }
        // Splits the accumulators into one vector per pixel in lane order, the form storeRgba
        // takes, so both RGBA kernels round and clamp through the same code.
        const __m128 acc[kRgbaLanes] = {_mm256_castps256_ps128(a0), _mm256_extractf128_ps(a0, 1),
                                        _mm256_castps256_ps128(a1), _mm256_extractf128_ps(a1, 1),
                                        _mm256_castps256_ps128(a2), _mm256_extractf128_ps(a2, 1),
                                        _mm256_castps256_ps128(a3), _mm256_extractf128_ps(a3, 1)};
        const int x0 = g * kRgbaLanes;
        storeRgba(acc, out + 4 * std::size_t(x0), outputWidth - x0 < kRgbaLanes ? outputWidth - x0 : kRgbaLanes);
    }
}

// The RGBA kernels share the gray kernels' signature, hence the same pointer type; here the width
// counts pixels and `in` holds four floats for each.
GrayRowKernel rgbaRowKernel()
{
    return useAvx2ResampleKernels() ? rgbaRowAvx2 : rgbaRowSse2;
}

// One row of pixels of four 16-bit channels, each summed in float: decode turns a
// stored sample into float, encode the sum back into a stored sample.
template <class Decode, class Encode>
void filterFourChannels16(const ContributorList* lists, int outputWidth, const unsigned char* in, unsigned char* out,
                          Decode decode, Encode encode)
{
    // Walks the contributor lists directly, so the classes using this need no call to
    // buildTapGroups.
    for (int x = 0; x < outputWidth; ++x) {
        const ContributorList& list = lists[std::size_t(x)];
        const Contributor* t = list.contributors;
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // A pixel takes 8 bytes and a channel 2, so channel 3 of pixel 10 is read at byte 8 * 10 +
        // 2 * 3 = 86.
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += decode(load16(in + 8 * std::size_t(t[k].pixel) + 2 * c)) * t[k].weight;
        for (int c = 0; c < 4; ++c)
            store16(out + 8 * std::size_t(x) + 2 * c, encode(sum[c]));
    }
}

}  // namespace

void useBaselineResampleKernels(bool on) { baselineKernels = on; }
bool useAvx2ResampleKernels() { return !baselineKernels && Simd::active() == Simd::Level::Avx2; }

XResampler::~XResampler() = default;

// Without a source this does nothing. A source that is not a composer has to be read to move on,
// so scratch must have room for one of its rows.
void XResampler::skipRow(DataBuffer& scratch)
{
    if (rowSource_ == nullptr)
        return;
    // The flag records that this same pointer passed the cast, so the cast cannot give null here;
    // pointer and flag must change together.
    if (rowSourceIsComposer_)
        dynamic_cast<RowComposer*>(rowSource_)->skipRow();
    else
        rowSource_->getNextRow(scratch);
}

bool XResampler::setRowSource(RowProviderInterface* source)
{
    // The pointer is kept but not owned. A null source is accepted and answers false, because a
    // dynamic_cast of null gives null.
    rowSource_ = source;
    rowSourceIsComposer_ = dynamic_cast<RowComposer*>(source) != nullptr;
    return rowSourceIsComposer_;
}

XResamplerBase::~XResamplerBase() = default;

// The result belongs to the caller: setUp deletes the kernel once the lists are built.
Resampler* XResamplerBase::newKernel(int kind, double tolerance) const { return newKernelOneToSix(kind, tolerance); }

// Must run before a derived constructor uses dataModel(), inputWidth_ or lists_. It connects the
// input, sizes the output and then builds the lists, each step relying on the one before.
void XResamplerBase::setUp(RowProviderInterface* input, const DataModel* model, int outputWidth, int kind,
                           double tolerance, const DataModel* outputModel)
{
    // A negative width counts as 0, which gives a filter whose rows are empty.
    outputWidth_ = outputWidth > 0 ? outputWidth : 0;
    if (model == nullptr)
        connectInput(input);
    else
        connectInput(input, *model);
    RowProviderInterface* source = ImageFilter::input(0);  // throws "No valid inputs"
    // Sizes come from the connected provider, which can be a converter instead of the input passed
    // in.
    const Size inputSize = source->size();
    inputWidth_ = inputSize.width > 0 ? inputSize.width : 0;
    inputHeight_ = inputSize.height > 0 ? inputSize.height : 0;
    if (outputModel == nullptr)
        init(Size(outputWidth_, inputHeight_));
    else
        init(Size(outputWidth_, inputHeight_), *outputModel);
    // Holds one input row in the connected model; both getNextRow and skipRow read into it.
    rowBuffer_.setSize(source->bytesPerRow());
    rowSource_ = source;
    rowSourceIsComposer_ = dynamic_cast<RowComposer*>(source) != nullptr;

    // This runs during construction, so the virtual call reaches the override of the class whose
    // constructor is running, not that of a class derived further.
    Resampler* kernel = newKernel(kind, tolerance);
    // Without a kernel filtering_ stays false, so isValid answers false and getNextRow delivers
    // zeroed rows.
    if (kernel == nullptr)
        return;
    if (outputWidth_ > 0 && inputWidth_ > 0) {
        const double scale = double(outputWidth_) / double(inputWidth_);
        double w = kernel->defaultSupport();
        // When shrinking, the kernel has to span 1 / scale times as many input pixels: going from
        // 100 to 50 gives scale 0.5, and a support of 1 becomes 2.
        if (scale < 1.0)
            w /= scale;
        // Room for one list: both sides of the centre plus the centre itself. A support of 2 gives
        // 2 * 3 + 1 = 7 contributors, so 50 outputs reserve 350.
        const std::size_t perList = 2 * std::size_t(std::trunc(w + 1.0)) + 1;
        // The kernel is a raw pointer, so a failed allocation has to delete it before the
        // exception travels on.
        try {
            pool_.resize(std::size_t(outputWidth_) * perList);
            lists_.resize(std::size_t(outputWidth_));
        } catch (...) {
            delete kernel;
            throw;
        }
        // The lists take their contributors from pool_, so pool_ must keep its storage for as long
        // as lists_ is used.
        kernel->calculateContributions(scale, inputWidth_, outputWidth_, lists_.data(), pool_.data());
        for (int x = 0; x < outputWidth_; ++x)
            longestList_ = lists_[std::size_t(x)].count > longestList_ ? lists_[std::size_t(x)].count : longestList_;
        try {
            // One slot more than the longest list keeps the arrays non-empty even when that length
            // is 0.
            gatheredSamples_.resize(std::size_t(longestList_) + 1);
            gatheredWeights_.resize(std::size_t(longestList_) + 1);
        } catch (...) {
            delete kernel;
            throw;
        }
    }
    delete kernel;
    // An input width of 0 cannot fill an output of 10, so that case is false. An output width of 0
    // counts as true, since there is nothing to compute.
    filtering_ = inputWidth_ > 0 || outputWidth_ == 0;
}

// Needs the lists that setUp builds. Lanes of a group run the same number of taps, so short lists
// are padded to the longest of their own group, not of the whole row.
void XResamplerBase::buildTapGroups(int lanes)
{
    if (!filtering_ || outputWidth_ == 0)
        return;
    lanes_ = lanes;
    const int groups = (outputWidth_ + lanes - 1) / lanes;
    groupStart_.resize(std::size_t(groups));
    groupTaps_.resize(std::size_t(groups));
    // The first pass lays out the groups. Longest lists of 5 and 7 put the groups at taps 0 and 5
    // with a total of 12, so eight lanes need 96 entries.
    std::size_t total = 0;
    for (int g = 0; g < groups; ++g) {
        // Starts at 1 because the gray kernels read a first tap unconditionally, even for a group
        // whose lists are empty.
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
            // In the last group x can run past the output; such a lane has no list and consists of
            // padding alone.
            const ContributorList* list = x < outputWidth_ ? &lists_[std::size_t(x)] : nullptr;
            const int count = list != nullptr ? list->count : 0;
            for (int k = 0; k < groupTaps_[std::size_t(g)]; ++k) {
                // Equal taps of neighbouring lanes lie side by side so that one load fetches them:
                // start 5, k 2 and lane 3 give (5 + 2) * 8 + 3 = 59.
                const std::size_t at = (std::size_t(groupStart_[std::size_t(g)]) + std::size_t(k)) * lanes + l;
                if (k < count) {
                    tapPixel_[at] = list->contributors[k].pixel;
                    tapWeight_[at] = list->contributors[k].weight;
                } else {
                    // The kernels read padding taps too, so the index must be inside the row.
                    // Index 0 is, because filtering a non-empty output implies an input width
                    // above 0.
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
    // Once the input is used up, the call returns and leaves out untouched.
    if (rowsDelivered_ >= inputHeight_)
        return;
    // The input row is read even when it cannot be filtered, which keeps the input's position and
    // rowsDelivered_ in step.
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
    // A skipped row counts like a delivered one, so rowsRemaining stays right when skips and reads
    // alternate.
    ++rowsDelivered_;
}

void XResamplerBase::skipRows(int n)
{
    // Stays null for a composer, which skips through skipRow, and for sources that are not
    // vertical passes.
    auto* below = rowSourceIsComposer_ ? nullptr : dynamic_cast<YResamplerBase*>(rowSource_);
    // Stops at the last input row: asking for 10 with 3 rows left skips 3.
    for (int i = 0; i < n && rowsDelivered_ < inputHeight_; ++i) {
        if (below != nullptr) {
            below->skipRows(1);
            ++rowsDelivered_;
        } else {
            skipRow(rowBuffer_);
        }
    }
}

// ---- the ten classes ----

GrayXResampler::GrayXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const RgbGrayModel gray;
    setUp(input, &gray, outputWidth, kind, 1e-4);
    // Has to follow setUp, whose lists it regroups; the lane count must be the one the gray
    // kernels use.
    buildTapGroups(kGrayLanes);
    rowFloats_.resize(std::size_t(inputWidth_) + 1);
}

void GrayXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    // Converts the whole row first, because neighbouring outputs share input samples and the
    // kernels index floats.
    bytesToFloatRow(in, rowFloats_.data(), inputWidth_);
    grayRowKernel()(rowFloats_.data(), out, outputWidth_, groupStart_.data(), groupTaps_.data(), tapPixel_.data(),
                    tapWeight_.data());
}

Data16XResampler::Data16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputWidth, kind, 1e-6);
    const int bits = dataModel().bitsUsedPerPixel();
    // The largest sample the model's used bits can hold: 12 bits give 4095. A count of 16 or more,
    // or of 0 or less, takes the full 0xFFFF and never reaches the shift.
    highest_ = bits >= 16 || bits <= 0 ? 0xFFFF : std::uint16_t((1u << bits) - 1);
}

void Data16XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    const std::uint16_t* samples = reinterpret_cast<const std::uint16_t*>(in);
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        const Contributor* t = list.contributors;
        // Starting at 0.5 makes the later truncation round: 1000.7 becomes 1001.2 and is stored as
        // 1001.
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
    // 24 used bits give 16777215. A count of 32 or more, or of 0 or less, bypasses the shift and
    // takes the full range.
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
    // The value is copied, so the caller's pointer has to live only for this call.
    if (noDataValue != nullptr) {
        noDataValue_ = double(*noDataValue);
        hasNoData_ = true;
    }
}

void Float32XResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    // Scratch arrays that setUp sized for the longest list; their contents belong to one output
    // pixel at a time.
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
        // Negative kernel weights can push a sum below 0 or above 65504, the largest finite half;
        // without the clamp 70000 would become infinity.
        sum = sum < lowest_ ? lowest_ : (sum > highest_ ? highest_ : sum);
        store16(out + 2 * std::size_t(x), halfBits(sum));
    }
}

RgbXResampler::RgbXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind, bool)
{
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    // rgba must stay alive until setUp returns, since the pointer handed over may refer to it.
    setUp(input, ownOrConverted<RgbModel>(input, DataModelAttributes::Rgb, rgba, true), outputWidth, kind, 1e-4);
    // Read after setUp so that it describes the connected model. The kernels treat all four
    // channels alike, so the order does not enter the sums.
    channelOrder_ = dataModel().channelOrder();
    buildTapGroups(kRgbaLanes);
    // Four floats per pixel plus one spare pixel, so the buffer is not empty for an empty input.
    rowFloats_.resize(4 * std::size_t(inputWidth_) + 4);
}

void RgbXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    bytesToFloatRow(in, rowFloats_.data(), 4 * inputWidth_);
    rgbaRowKernel()(rowFloats_.data(), out, outputWidth_, groupStart_.data(), groupTaps_.data(), tapPixel_.data(),
                    tapWeight_.data());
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
        // pixel is uninitialised unless filter5bTaps answers true, so a false result stores
        // nothing and that output keeps what the buffer held.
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
    filterFourChannels16(lists_.data(), outputWidth_, in, out, [](std::uint16_t v) { return float(v); },
                         [](float sum) { return std::uint16_t(truncClamp(sum, 65535.0)); });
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
    // Unlike HalfXResampler this does not limit the sum to 0..65504; it goes to halfBits as it is,
    // negative values included.
    filterFourChannels16(lists_.data(), outputWidth_, in, out, [](std::uint16_t v) { return halfToFloat(v); },
                         [](float sum) { return halfBits(sum); });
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
        // Each product is formed in float and then widened; adding in double keeps the rounding of
        // many additions small.
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < list.count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += double(loadFloat(in + 16 * std::size_t(t[k].pixel) + 4 * c) * t[k].weight);
        for (int c = 0; c < 4; ++c)
            storeFloat(out + 16 * std::size_t(x) + 4 * c, float(clampFloatRange(sum[c])));
    }
}

}  // namespace Imgo
