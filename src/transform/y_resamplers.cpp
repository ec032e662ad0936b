// Vertical resamplers: the input-row ring, the taps of one output row at a time, skips
// through the horizontal pass below, and the column kernels of each pixel format. The
// column loops run over blocks of accumulators so that each tap row is one counted loop
// the compiler vectorises, and the per-column order of additions stays the taps' order.
#include "transform/y_resamplers.h"

#include <cmath>
#include <cstring>
#include <new>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/row_composers.h"
#include "image/blitter/simd_level.h"
#include "transform/resample_arithmetic.h"
#include "transform/x_resamplers.h"

namespace Imgo {

using namespace ResampleMath;
using ColorMath::halfBits;
using ColorMath::halfToFloat;

namespace {

// Bounds the accumulators on the stack: 512 doubles take 4 KB whatever the row width. A row of
// 1300 values runs as blocks of 512, 512 and 276.
constexpr int kBlock = 512;

// 8-bit samples (gray, or the bytes of RGBA pixels): double sums of the float products,
// the first + 0.5, narrowed to float, truncated and clamped to 0..255.
PIXMERE_ALWAYS_INLINE void byteColumnsBody(const unsigned char* const* rows, const float* weights, int count,
                                           int values, unsigned char* out)
{
    // Row 0 is read before the tap loop, so count must be at least 1; getNextRow calls filterRows
    // only when rowCount_ > 0.
    double acc[kBlock];
    for (int x0 = 0; x0 < values; x0 += kBlock) {
        const int m = values - x0 < kBlock ? values - x0 : kBlock;
        const unsigned char* r = rows[0] + x0;
        // The first tap assigns rather than adds, which saves clearing the block and puts the
        // rounding 0.5 into the sum ahead of the later taps.
        const float w0 = weights[0];
        for (int i = 0; i < m; ++i)
            acc[i] = double(float(r[i]) * w0) + 0.5;
        for (int k = 1; k < count; ++k) {
            const unsigned char* rk = rows[k] + x0;
            const float wk = weights[k];
            for (int i = 0; i < m; ++i)
                acc[i] += double(float(rk[i]) * wk);
        }
        unsigned char* o = out + x0;
        for (int i = 0; i < m; ++i) {
            const float v = float(acc[i]);
            // The clamp has to come before the conversion to int, since converting a float outside
            // the int range is undefined. With 0.5 already in the sum, truncation rounds to
            // nearest: samples 10 and 13 at weight 0.5 each give 0.5 + 5 + 6.5 = 12, and a sum of
            // -3.2 gives 0.
            const float c = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
            o[i] = static_cast<unsigned char>(static_cast<int>(c));
        }
    }
}

// Float sums of 16-bit unsigned samples starting at `start`, truncated and clamped to
// low..high.
PIXMERE_ALWAYS_INLINE void word16ColumnsBody(const unsigned char* const* rows, const float* weights, int count,
                                             int values, float start, float low, float high, unsigned char* out)
{
    // Unlike the byte kernel, the sums stay in float and start from a value the caller picks: 0.5
    // makes the final truncation round to nearest, 0 leaves it a plain truncation.
    float acc[kBlock];
    for (int x0 = 0; x0 < values; x0 += kBlock) {
        const int m = values - x0 < kBlock ? values - x0 : kBlock;
        for (int i = 0; i < m; ++i)
            acc[i] = start;
        for (int k = 0; k < count; ++k) {
            const std::uint16_t* rk = reinterpret_cast<const std::uint16_t*>(rows[k]) + x0;
            const float wk = weights[k];
            for (int i = 0; i < m; ++i)
                acc[i] += float(rk[i]) * wk;
        }
        std::uint16_t* o = reinterpret_cast<std::uint16_t*>(out) + x0;
        for (int i = 0; i < m; ++i) {
            // The limits are compared with the truncated value, so a result that already fits is
            // stored unchanged. With high = 4095, a sum of 4095.7 truncates to 4095 and a sum of
            // 5000 is cut to 4095.
            const float t = std::trunc(acc[i]);
            const float c = t < low ? low : (t > high ? high : t);
            o[i] = static_cast<std::uint16_t>(static_cast<int>(c));
        }
    }
}

// The body is inlined here so that its loops are compiled for this function's target. Call it only
// when useAvx2ResampleKernels() returns true, as the dispatcher byteColumns does; a CPU without
// AVX2 cannot run it.
PIXMERE_TARGET_AVX2 void byteColumnsAvx2(const unsigned char* const* rows, const float* weights, int count, int values,
                                         unsigned char* out)
{
    byteColumnsBody(rows, weights, count, values, out);
}
void byteColumnsBaseline(const unsigned char* const* rows, const float* weights, int count, int values,
                         unsigned char* out)
{
    byteColumnsBody(rows, weights, count, values, out);
}
PIXMERE_TARGET_AVX2 void word16ColumnsAvx2(const unsigned char* const* rows, const float* weights, int count,
                                           int values, float start, float low, float high, unsigned char* out)
{
    word16ColumnsBody(rows, weights, count, values, start, low, high, out);
}
void word16ColumnsBaseline(const unsigned char* const* rows, const float* weights, int count, int values,
                           float start, float low, float high, unsigned char* out)
{
    word16ColumnsBody(rows, weights, count, values, start, low, high, out);
}

// Explicit variants rather than target_clones (see bytesToFloatRow).
void byteColumns(const unsigned char* const* rows, const float* weights, int count, int values, unsigned char* out)
{
    (useAvx2ResampleKernels() ? byteColumnsAvx2 : byteColumnsBaseline)(rows, weights, count, values, out);
}
// Picks the variant once per output row, outside the loops. Both variants share one body, so a
// change to the arithmetic belongs in word16ColumnsBody.
void word16Columns(const unsigned char* const* rows, const float* weights, int count, int values, float start,
                   float low, float high, unsigned char* out)
{
    (useAvx2ResampleKernels() ? word16ColumnsAvx2 : word16ColumnsBaseline)(rows, weights, count, values, start, low,
                                                                          high, out);
}

// Sample gives only the byte stride between values; load and store do the decoding, rounding and
// clamping. Acc is the type the sums are kept in, so a caller can add in double while its samples
// are floats.
template <class Sample, class Acc, class Load, class Store>
void genericColumns(const unsigned char* const* rows, const float* weights, int count, int values, Acc start,
                    Load load, Store store, unsigned char* out)
{
    Acc acc[kBlock];
    for (int x0 = 0; x0 < values; x0 += kBlock) {
        const int m = values - x0 < kBlock ? values - x0 : kBlock;
        for (int i = 0; i < m; ++i)
            acc[i] = start;
        for (int k = 0; k < count; ++k) {
            const unsigned char* rk = rows[k] + sizeof(Sample) * std::size_t(x0);
            const float wk = weights[k];
            // The product is formed in the type load returns times float and is widened to Acc
            // afterwards. For RgbFloatYResampler that means float products added up in double.
            for (int i = 0; i < m; ++i)
                acc[i] += Acc(load(rk + sizeof(Sample) * std::size_t(i)) * wk);
        }
        for (int i = 0; i < m; ++i)
            store(out + sizeof(Sample) * (std::size_t(x0) + std::size_t(i)), acc[i]);
    }
}

}  // namespace

YResamplerBase::~YResamplerBase() = default;

// Constructors call this once, before they read dataModel() or ringSize_, which are settled here.
// It connects the input, sizes the window of input rows and already reads the first slots_ rows
// from the source, so the input is partly consumed when construction ends.
void YResamplerBase::setUp(RowProviderInterface* input, const DataModel* model, int outputHeight, Resampler* kernel)
{
    // Ownership is taken before anything that can throw, so a failing connection or allocation
    // still frees the kernel.
    kernel_.reset(kernel);
    outputHeight_ = outputHeight > 0 ? outputHeight : 0;
    if (model == nullptr)
        connectInput(input);
    else
        connectInput(input, *model);
    RowProviderInterface* source = ImageFilter::input(0);  // throws "No valid inputs"
    const Size inputSize = source->size();
    inputWidth_ = inputSize.width > 0 ? inputSize.width : 0;
    inputHeight_ = inputSize.height > 0 ? inputSize.height : 0;
    init(Size(inputWidth_, outputHeight_));
    // Both casts look at the connected source, not at the raw argument, since connecting with a
    // model may put a converter in between. At most one of the two pointers is set, and with
    // neither getNextRow reads the rows it could have passed over.
    skipper_ = dynamic_cast<XResampler*>(source);
    composer_ = skipper_ == nullptr ? dynamic_cast<RowComposer*>(source) : nullptr;
    // Leaves the ring unallocated. getNextRow and isValid test for the same missing kernel or
    // empty input, so the three conditions have to stay in step.
    if (kernel_ == nullptr || inputHeight_ == 0 || outputHeight_ == 0)
        return;

    scale_ = double(outputHeight_) / double(inputHeight_);
    const double support = kernel_->defaultSupport();
    // A window wider than the image is cut to the image height: with support 3 and 2 input rows,
    // w0 is 2.
    const double w0 = inputHeight_ <= support ? double(inputHeight_) : support;
    // Enlarging uses the kernel at its own width; shrinking stretches it so that input rows
    // between the output centres still contribute. For 100 rows to 50 with support 2, scale_ is
    // 0.5, width_ becomes 4 and fscale_ 2.
    if (scale_ >= 1.0) {
        width_ = w0;
    } else {
        width_ = w0 / scale_;
        fscale_ = 1.0 / scale_;
    }
    // Room for the window on both sides of a centre row, plus the centre itself. A width_ of 4
    // gives 2 * 5 + 1 = 11 rows. The sum stays in double so that an extreme reduction is caught by
    // the check below before the conversion to int could overflow.
    const double ring = 2.0 * std::trunc(width_ + 1.0) + 1.0;
    if (ring > double(1 << 30))
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    ringSize_ = int(ring);
    // ringSize_ is the logical window and slots_ the buffers that really exist. With a window of
    // 11 and an input of 4 rows, 4 buffers are made, and lastRowRead_ still starts at 10 so that
    // the slot arithmetic in getNextRow stays the same.
    slots_ = ringSize_ < inputHeight_ ? ringSize_ : inputHeight_;
    rowList_.resize(std::size_t(ringSize_));
    rowPointers_.resize(std::size_t(ringSize_));
    rowWeights_.resize(std::size_t(ringSize_));
    try {
        ring_.reset(new DataBuffer[std::size_t(slots_)]);
    } catch (const std::bad_alloc&) {
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    }
    const int rowBytes = source->bytesPerRow();
    for (int slot = 0; slot < slots_; ++slot) {
        ring_[std::size_t(slot)].setSize(rowBytes);
        source->getNextRow(ring_[std::size_t(slot)]);
    }
    // The slots past the input's end would be copies of its last row; they exist only as
    // the count of rows the fill has passed.
    lastRowRead_ = ringSize_ - 1;
}

bool YResamplerBase::isValid() const
{
    // An output of no rows needs neither kernel nor input rows, so that case is left to the base
    // class check.
    if (outputHeight_ > 0 && (kernel_ == nullptr || inputHeight_ == 0))
        return false;
    return ImageFilter::isValid();
}

// Slot 0 is the oldest row held and head_ is its place in the ring. With 7 slots and head_ at 3,
// slot 5 wraps to buffer 1.
unsigned char* YResamplerBase::slotData(int slot)
{
    return ring_[std::size_t((head_ + slot) % slots_)].data();
}

void YResamplerBase::readInto(int)
{
    // Rotation: the oldest slot becomes the newest and receives the next input row.
    DataBuffer& oldest = ring_[std::size_t(head_)];
    // Advancing head_ before the read makes the buffer referenced above the newest slot; no row
    // data is moved.
    head_ = (head_ + 1) % slots_;
    RowProviderInterface* source = input(0);
    if (source->rowsRemaining() > 0) {
        source->getNextRow(oldest);
    } else {
        // After the advance the newest slot is head_ - 1, so the row read before it is head_ - 2;
        // adding slots_ keeps the index from going negative. With 7 slots and head_ now 4, buffer
        // 3 is filled from buffer 2.
        const DataBuffer& previous = ring_[std::size_t((head_ + slots_ - 2) % slots_)];
        std::memcpy(oldest.data(), previous.data(), std::size_t(oldest.numBytes()));
    }
    // Counts repeated rows as well as real ones, which keeps it equal to the logical index of the
    // newest slot.
    ++lastRowRead_;
}

// Works out the taps of the current output row, passes over input rows that come before them,
// reads up to the last one needed, then hands row pointers and weights to the format's filterRows.
// Input moves only forward, so output rows must be asked for in order.
void YResamplerBase::getNextRow(DataBuffer& out)
{
    // Past the last output row the buffer is left untouched.
    if (currentRow_ >= outputHeight_)
        return;
    // Without a kernel or input rows the output is zero bytes, and the row still counts as
    // delivered.
    if (kernel_ == nullptr || inputHeight_ == 0) {
        std::memset(out.data(), 0, std::size_t(bytesPerRow()));
        ++currentRow_;
        return;
    }
    calculateRowContributions(*kernel_, inputHeight_, currentRow_, fscale_, scale_, width_, rowList_.data(),
                              rowCount_);
    // The lowest and highest taps are searched for, so nothing here depends on the order in which
    // the taps are listed.
    int minRow = inputHeight_;
    int maxRow = -1;
    for (int k = 0; k < rowCount_; ++k) {
        minRow = rowList_[std::size_t(k)].pixel < minRow ? rowList_[std::size_t(k)].pixel : minRow;
        maxRow = rowList_[std::size_t(k)].pixel > maxRow ? rowList_[std::size_t(k)].pixel : maxRow;
    }
    // A gap opens when output rows were skipped. With 7 slots holding rows 0 to 6 and taps on 20
    // to 24, rows 7 to 19 are passed over and 20 to 24 read. The two oldest slots then still hold
    // rows 5 and 6, which no tap of this output row points at.
    if (skipper_ != nullptr && minRow > lastRowRead_ + 1) {
        while (lastRowRead_ + 1 < minRow) {
            // The rows in the ring all lie before minRow here, so lending ring_[0] as the buffer
            // cannot spoil a row this output row uses.
            skipper_->skipRow(ring_[0]);
            ++lastRowRead_;
        }
    } else if (composer_ != nullptr && minRow > lastRowRead_ + 1) {
        // Only rows still to come in the input can be passed over; the fill's copies of the
        // last row are counted alone.
        while (lastRowRead_ + 1 < minRow && input(0)->rowsRemaining() > 0) {
            composer_->skipRow();
            ++lastRowRead_;
        }
    }
    while (lastRowRead_ < maxRow)
        readInto(0);
    // The logical input row in slot 0. In the example above it is 24 - 7 + 1 = 18, so row 20 is
    // found in slot 2 and row 24 in slot 6.
    const int first = lastRowRead_ - ringSize_ + 1;
    for (int k = 0; k < rowCount_; ++k) {
        const int slot = rowList_[std::size_t(k)].pixel - first;
        rowPointers_[std::size_t(k)] = slotData(slot);
        rowWeights_[std::size_t(k)] = rowList_[std::size_t(k)].weight;
    }
    if (inputWidth_ > 0 && rowCount_ > 0)
        filterRows(rowPointers_.data(), rowWeights_.data(), rowCount_, out.data());
    ++currentRow_;
}

// Comparing n with the rows left, rather than adding first, keeps a huge n from overflowing. At
// row 90 of 100, skipping 20 ends at 100; zero or a negative n changes nothing.
void YResamplerBase::skipRows(int n)
{
    // The taps of each row are worked out from its index alone, so a later getNextRow
    // reads (or passes over) the input rows the skipped ones would have.
    if (n > 0)
        currentRow_ = n < outputHeight_ - currentRow_ ? currentRow_ + n : outputHeight_;
}

// ---- the ten classes ----

GrayYResampler::GrayYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    // Kinds other than 1 to 5 and Flat end up with the Mitchell kernel, so this class always hands
    // setUp a kernel.
    Resampler* kernel = nullptr;
    if (kind >= 1 && kind <= 5)
        kernel = newResamplerKernel(kind, 1e-4);
    else if (kind == Resample::Flat)
        kernel = new FlatResampler(1e-8);
    else
        kernel = new MitchellResampler(1e-4);
    const RgbGrayModel gray;
    setUp(input, &gray, outputHeight, kernel);
}

void GrayYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                unsigned char* out)
{
    byteColumns(rows, weights, count, inputWidth_, out);
}

Data16YResampler::Data16YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    // No model is passed, so the samples are filtered in the input's own data model, and its bit
    // depth sets the upper limit below.
    setUp(input, nullptr, outputHeight, newKernelOneToSix(kind, 1e-6));
    const int bits = dataModel().bitsUsedPerPixel();
    // 12 used bits give 4095. A depth of 16 or more, or one not above zero, takes the full range,
    // which also keeps the shift count valid.
    highest_ = bits >= 16 || bits <= 0 ? 0xFFFF : std::uint16_t((1u << bits) - 1);
}

void Data16YResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                  unsigned char* out)
{
    word16Columns(rows, weights, count, inputWidth_, 0.5f, float(lowest_), float(highest_), out);
}

Data32YResampler::Data32YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputHeight, newKernelOneToSix(kind, 1e-6));
    const int bits = dataModel().bitsUsedPerPixel();
    // The 64-bit one keeps the shift well defined up to 31 bits and the subtraction exact before
    // narrowing.
    highest_ = bits >= 32 || bits <= 0 ? 0xFFFFFFFFu : std::uint32_t((1ull << bits) - 1);
}

void Data32YResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                  unsigned char* out)
{
    // Held in double because 0xFFFFFFFF has no exact float value; as a float it would round up to
    // 4294967296, one past the largest result. The samples themselves are summed as floats, so
    // above 16777216 their lowest bits are rounded away.
    const double high = double(highest_);
    const std::uint32_t low = lowest_;
    genericColumns<std::uint32_t, float>(
        rows, weights, count, inputWidth_, 0.5f, [](const unsigned char* p) { return float(load32(p)); },
        [high, low](unsigned char* p, float sum) {
            std::uint32_t v = truncClamp(sum, high);
            v = v < low ? low : v;
            std::memcpy(p, &v, 4);
        },
        out);
}

Float32YResampler::Float32YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind,
                                     float const* noDataValue)
{
    setUp(input, nullptr, outputHeight, newKernelOneToSix(kind, 1e-10));
    if (noDataValue != nullptr) {
        // The value is copied, so the caller's pointer need not outlive the constructor.
        noDataValue_ = double(*noDataValue);
        hasNoData_ = true;
    }
    // Must follow setUp, which sets ringSize_. The buffer holds the taps of one column.
    gathered_.resize(std::size_t(ringSize_) + 1);
}

void Float32YResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                   unsigned char* out)
{
    // Works column by column rather than in blocks, because filterFloatTaps takes the samples of a
    // column together along with the no-data value.
    float* samples = gathered_.data();
    for (int x = 0; x < inputWidth_; ++x) {
        for (int k = 0; k < count; ++k)
            samples[k] = loadFloat(rows[k] + 4 * std::size_t(x));
        storeFloat(out + 4 * std::size_t(x), filterFloatTaps(samples, weights, count, hasNoData_, noDataValue_, true));
    }
}

HalfYResampler::HalfYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    setUp(input, nullptr, outputHeight, newKernelOneToSix(kind, 1e-6));
}

void HalfYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                unsigned char* out)
{
    genericColumns<std::uint16_t, float>(
        rows, weights, count, inputWidth_, 0.0f, [](const unsigned char* p) { return halfToFloat(load16(p)); },
        [](unsigned char* p, float sum) {
            // 65504 is the largest finite half. Negative sums, which kernels with negative lobes
            // can produce, become 0, and overshoot stays finite instead of turning into infinity.
            const float c = sum < 0.0f ? 0.0f : (sum > 65504.0f ? 65504.0f : sum);
            const std::uint16_t h = halfBits(c);
            std::memcpy(p, &h, 2);
        },
        out);
}

RgbYResampler::RgbYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind, bool)
{
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    setUp(input, ownOrConverted<RgbModel>(input, DataModelAttributes::Rgb, rgba, true), outputHeight,
          newKernelOneToSix(kind, 1e-4));
    // Read after setUp, since the order belongs to the model in force once the input is connected,
    // which may be the input's own or the converted one.
    channelOrder_ = dataModel().channelOrder();
}

void RgbYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out)
{
    // Every byte of a pixel is summed the same way (0.5 + the products, in double).
    byteColumns(rows, weights, count, 4 * inputWidth_, out);
}

Rgb5bYResampler::Rgb5bYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind, bool)
{
    const RgbModel5b packed(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA,
                            DataModelAttributes::BitFields555);
    setUp(input, ownOrConverted<RgbModel5b>(input, DataModelAttributes::Rgb5b, packed, false), outputHeight,
          newKernelOneToSix(kind, 1e-4));
    channelOrder_ = dataModel().channelOrder();
    bitFields_ = dataModel().bitFields();
}

void Rgb5bYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                 unsigned char* out)
{
    // The channels share one 16-bit word, so words cannot be weighted and added directly; carries
    // would run from one field into the next. filter5bTaps gets the taps of one pixel and the
    // field layout instead.
    for (int x = 0; x < inputWidth_; ++x) {
        std::uint16_t pixel;
        // When this returns false nothing is stored and the output pixel keeps what the buffer
        // held before; the uninitialised local is not read.
        if (filter5bTaps([&](int k) { return load16(rows[k] + 2 * std::size_t(x)); }, weights, count, bitFields_,
                         pixel))
            std::memcpy(out + 2 * std::size_t(x), &pixel, 2);
    }
}

RgbInt16YResampler::RgbInt16YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    const RgbModel16i wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    setUp(input, ownOrConverted<RgbModel16i>(input, DataModelAttributes::Rgb16i, wide, true), outputHeight,
          newKernelOneToSix(kind, 1e-8));
    channelOrder_ = dataModel().channelOrder();
}

void RgbInt16YResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                    unsigned char* out)
{
    // Starting at 0 truncates instead of rounding: 10 and 13 at weight 0.5 each sum to 11.5 and
    // store 11, where Data16YResampler would store 12.
    word16Columns(rows, weights, count, 4 * inputWidth_, 0.0f, 0.0f, 65535.0f, out);
}

RgbHalfYResampler::RgbHalfYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    const RgbModel16f wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    setUp(input, ownOrConverted<RgbModel16f>(input, DataModelAttributes::Rgb16f, wide, true), outputHeight,
          newKernelOneToSix(kind, 1e-4));
    channelOrder_ = dataModel().channelOrder();
}

void RgbHalfYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                   unsigned char* out)
{
    genericColumns<std::uint16_t, float>(
        rows, weights, count, 4 * inputWidth_, 0.0f, [](const unsigned char* p) { return halfToFloat(load16(p)); },
        [](unsigned char* p, float sum) {
            // The sum goes to halfBits unclamped, unlike in HalfYResampler, so negative and very
            // large sums are left to that conversion.
            const std::uint16_t h = halfBits(sum);
            std::memcpy(p, &h, 2);
        },
        out);
}

RgbFloatYResampler::RgbFloatYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind)
{
    const RgbModel32f wide(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderBGRA);
    setUp(input, ownOrConverted<RgbModel32f>(input, DataModelAttributes::Rgb32f, wide, true), outputHeight,
          newKernelOneToSix(kind, 1e-8));
    channelOrder_ = dataModel().channelOrder();
}

void RgbFloatYResampler::filterRows(const unsigned char* const* rows, const float* weights, int count,
                                    unsigned char* out)
{
    // Double sums keep small terms that a float sum could lose beside large ones. The clamp comes
    // before the narrowing because converting a double beyond the float range is undefined.
    genericColumns<float, double>(
        rows, weights, count, 4 * inputWidth_, 0.0, [](const unsigned char* p) { return loadFloat(p); },
        [](unsigned char* p, double sum) { storeFloat(p, float(clampFloatRange(sum))); }, out);
}

}  // namespace Imgo
