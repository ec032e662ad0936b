// Bitonal resampling: a set pixel counts 255, a clear one 0. The horizontal pass writes
// windows without a set pixel as 0 without summing; the two-axis pass accumulates the
// set pixels of each tap row column by column and keeps the intermediate row in halves.
#include "transform/bitonal_resampler.h"

#include <cmath>
#include <cstring>
#include <new>

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/row_composers.h"
#include "transform/resample_arithmetic.h"

namespace Imgo {

namespace {

// The kernel of a kind: 1 to 6 as named, Flat for anything else.
Resampler* bitonalKernel(int kind, double tolerance, double flatTolerance)
{
    if (kind >= 1 && kind <= 6)
        return newResamplerKernel(kind, tolerance);
    // Flat has its own tolerance; the first one reaches only kinds 1 to 6.
    return new FlatResampler(flatTolerance);
}

// Gray, with level 0 transparent when the bitonal input's black is.
RgbGrayModel grayOutputFor(const RowProviderInterface* input)
{
    RgbGrayModel gray;
    if (input != nullptr) {
        const auto* bitonal = dynamic_cast<const BitonalModel*>(&input->dataModel());
        if (bitonal != nullptr && bitonal->alpha(0) == 0)
            gray.setAlpha(0, 0);
    }
    return gray;
}

// The input as it is when already bitonal, else converted to the plain bitonal model.
const DataModel* bitonalConnection(const RowProviderInterface* input, const BitonalModel& plain)
{
    // Null means that no conversion is needed. Otherwise the result points at the caller's own
    // model, which must outlive its use.
    if (input != nullptr && input->dataModel().dataModelType() == DataModelAttributes::Bitonal)
        return nullptr;
    return &plain;
}

void grayFromBitonal(ImagePixel& pixel)
{
    // Pixels of other types pass through unchanged. The 255 for a set bit matches the value the
    // row filters weight.
    if (pixel.pixelType == DataModelAttributes::PixelBitonal) {
        pixel.pixelType = DataModelAttributes::PixelGray8;
        pixel.value[0] = pixel.value[0] != 0 ? 255 : 0;
    }
}

// The leftmost pixel is the high bit: x = 10 tests mask 0x20 of byte 1.
inline bool bitSet(const unsigned char* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline unsigned char clampByte(float v)
{
    // Truncation rounds to nearest only because the callers start their sums at 0.5. The clamp
    // absorbs sums that fall below 0 or overshoot 255.
    const float t = std::trunc(v);
    return t <= 0.0f ? 0 : (t >= 255.0f ? 255 : static_cast<unsigned char>(t));
}

}  // namespace

// ---- BitonalXResampler ----

BitonalXResampler::BitonalXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind)
{
    const BitonalModel plain;
    const RgbGrayModel gray = grayOutputFor(input);
    // Runs from this body, so any virtual call it makes reaches this class's overrides, which it
    // would not from the base constructor. The code below relies on the width and tap lists being
    // in place.
    setUp(input, bitonalConnection(input, plain), outputWidth, kind, 1e-4, &gray);
    firstByte_.resize(std::size_t(outputWidth_) + 1);
    lastByte_.resize(std::size_t(outputWidth_) + 1);
    if (!filtering_)
        return;
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        // Taps on pixels 5 to 17 give bytes 0 to 2. A column without taps keeps hi at -1 and gets
        // the range 0 to -1, which filterRow's scan never enters, so it comes out 0.
        int lo = inputWidth_, hi = -1;
        for (int k = 0; k < list.count; ++k) {
            lo = list.contributors[k].pixel < lo ? list.contributors[k].pixel : lo;
            hi = list.contributors[k].pixel > hi ? list.contributors[k].pixel : hi;
        }
        firstByte_[std::size_t(x)] = hi < 0 ? 0 : lo >> 3;
        lastByte_[std::size_t(x)] = hi < 0 ? -1 : hi >> 3;
    }
}

Resampler* BitonalXResampler::newKernel(int kind, double tolerance) const
{
    return bitonalKernel(kind, tolerance, 1e-8);
}

void BitonalXResampler::convertColor(ImagePixel& pixel) const
{
    // The base conversion goes first, so that a pixel still bitonal after it is turned into gray.
    ImageFilter::convertColor(pixel);
    grayFromBitonal(pixel);
}

void BitonalXResampler::filterRow(const unsigned char* in, unsigned char* out)
{
    const int* first = firstByte_.data();
    const int* last = lastByte_.data();
    for (int x = 0; x < outputWidth_; ++x) {
        bool any = false;
        // Tests whole bytes, so a set neighbour outside the taps can trigger a needless sum, but
        // the result is the same: with no tap set the sum stays 0.5 and truncates to 0.
        for (int b = first[x]; b <= last[x] && !any; ++b)
            any = in[b] != 0;
        if (!any) {
            out[x] = 0;
            continue;
        }
        const ContributorList& list = lists_[std::size_t(x)];
        // The 0.5 is for rounding. Set pixels with weights 0.25 and 0.5 give 0.5 + 63.75 + 127.5 =
        // 191.75, stored as 191.
        float sum = 0.5f;
        for (int k = 0; k < list.count; ++k)
            if (bitSet(in, list.contributors[k].pixel))
                sum += list.contributors[k].weight * 255.0f;
        out[x] = clampByte(sum);
    }
}

// ---- BitonalResampler ----

BitonalResampler::BitonalResampler(RowProviderInterface* input, Size const& outputSize, Resample::FilterTypes kind)
{
    const BitonalModel plain;
    const RgbGrayModel gray = grayOutputFor(input);
    if (const DataModel* model = bitonalConnection(input, plain))
        connectInput(input, *model);
    else
        connectInput(input);
    RowProviderInterface* source = ImageFilter::input(0);  // throws "No valid inputs"
    outputWidth_ = outputSize.width > 0 ? outputSize.width : 0;
    outputHeight_ = outputSize.height > 0 ? outputSize.height : 0;
    const Size in = source->size();
    inputWidth_ = in.width > 0 ? in.width : 0;
    inputHeight_ = in.height > 0 ? in.height : 0;
    // Comes before the early return, so an empty image still has its size and gray model set.
    init(Size(outputWidth_, outputHeight_), gray);
    kernel_.reset(bitonalKernel(kind, 1e-4, 1e-4));
    // Leaves slots_ at 0, which getNextRow takes as the sign to deliver zeroed rows.
    if (inputHeight_ == 0 || inputWidth_ == 0 || outputWidth_ == 0 || outputHeight_ == 0)
        return;

    scale_ = double(outputHeight_) / double(inputHeight_);
    const double support = kernel_->defaultSupport();
    // Half the height of the vertical window, limited to the input height and widened when
    // reducing. From 100 rows to 25 with a support of 1, the scale is 0.25, width_ and fscale_
    // become 4, and the ring gets 2 * 5 + 1 = 11 rows.
    const double w0 = inputHeight_ <= support ? double(inputHeight_) : support;
    if (scale_ >= 1.0) {
        width_ = w0;
    } else {
        width_ = w0 / scale_;
        fscale_ = 1.0 / scale_;
    }
    const double ring = 2.0 * std::trunc(width_ + 1.0) + 1.0;
    // Tested as a double, before the cast to int could overflow.
    if (ring > double(1 << 30))
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    ringSize_ = rowCount_ = int(ring);
    slots_ = ringSize_ < inputHeight_ ? ringSize_ : inputHeight_;
    rowList_.resize(std::size_t(ringSize_));
    rowPointers_.resize(std::size_t(ringSize_));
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
    // Counts the nominal ring, not the slots filled. With a ring of 11 and an input of 6 rows this
    // is 10, so no tap forces a rotation, the first row computed in getNextRow is 0, and input row
    // numbers serve directly as slots.
    lastRowRead_ = ringSize_ - 1;

    intermediateRow_.setSize(DataModel::bytesPerRow(inputWidth_, DataModelAttributes::Bits16));
    columnSums_.resize(std::size_t(inputWidth_));

    const double xscale = double(outputWidth_) / double(inputWidth_);
    double w = kernel_->defaultSupport();
    if (xscale < 1.0)
        w /= xscale;
    // Room for the widest tap list of each column. Halving the width with a support of 1 gives w =
    // 2, hence 2 * 3 + 1 = 7 taps per column.
    pool_.resize(std::size_t(outputWidth_) * (2 * std::size_t(std::trunc(w + 1.0)) + 1));
    lists_.resize(std::size_t(outputWidth_));
    kernel_->calculateContributions(xscale, inputWidth_, outputWidth_, lists_.data(), pool_.data());
}

BitonalResampler::~BitonalResampler() = default;

void BitonalResampler::convertColor(ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    grayFromBitonal(pixel);
}

const unsigned char* BitonalResampler::slotData(int slot)
{
    // Slot 0 is the oldest row, held at head_. With 11 buffers and head_ 4, slot 9 is buffer 13 %
    // 11 = 2.
    return ring_[std::size_t((head_ + slot) % slots_)].data();
}

void BitonalResampler::rotateIn()
{
    DataBuffer& oldest = ring_[std::size_t(head_)];
    // The oldest buffer becomes the newest once head_ moves past it. The row before it then sits
    // two behind head_: with 11 buffers and head_ going from 4 to 5, buffer 4 is refilled and
    // buffer 3 is the previous row, repeated when the input has run out.
    head_ = (head_ + 1) % slots_;
    RowProviderInterface* source = input(0);
    if (source->rowsRemaining() > 0) {
        source->getNextRow(oldest);
    } else {
        const DataBuffer& previous = ring_[std::size_t((head_ + slots_ - 2) % slots_)];
        std::memcpy(oldest.data(), previous.data(), std::size_t(oldest.numBytes()));
    }
    ++lastRowRead_;
}

void BitonalResampler::getNextRow(DataBuffer& out)
{
    // Past the last row the caller's buffer is left untouched.
    if (currentRow_ >= outputHeight_)
        return;
    if (slots_ == 0) {
        std::memset(out.data(), 0, std::size_t(bytesPerRow()));
        ++currentRow_;
        return;
    }
    calculateRowContributions(*kernel_, inputHeight_, currentRow_, fscale_, scale_, width_, rowList_.data(),
                              rowCount_);
    // Finds the span of input rows the taps need, without assuming they are listed in order.
    int minRow = inputHeight_;
    int maxRow = -1;
    for (int k = 0; k < rowCount_; ++k) {
        minRow = rowList_[std::size_t(k)].pixel < minRow ? rowList_[std::size_t(k)].pixel : minRow;
        maxRow = rowList_[std::size_t(k)].pixel > maxRow ? rowList_[std::size_t(k)].pixel : maxRow;
    }
    // With row 10 read last and taps starting at 15, rows 11 to 14 are skipped. The ring does not
    // turn for them, so their slots hold older rows; that does no harm, as no tap lies below
    // minRow. Inputs that are not a RowComposer have these rows read by rotateIn instead.
    if (minRow > lastRowRead_ + 1) {
        if (auto* composer = dynamic_cast<RowComposer*>(input(0))) {
            // Rows no tap reads are passed over without decoding; the rows read after
            // them land in the newest slots, where the taps look.
            while (lastRowRead_ + 1 < minRow && input(0)->rowsRemaining() > 0) {
                composer->skipRow();
                ++lastRowRead_;
            }
        }
    }
    while (lastRowRead_ < maxRow)
        rotateIn();
    // Input row number of slot 0: with row 14 read last and a ring of 11 it is 4, so a tap on row
    // 9 is slot 5. The pointers must be taken after the rotation, which reassigns and overwrites
    // buffers.
    const int first = lastRowRead_ - ringSize_ + 1;
    for (int k = 0; k < rowCount_; ++k)
        rowPointers_[std::size_t(k)] = slotData(rowList_[std::size_t(k)].pixel - first);

    // Vertical step: the products of set pixels, column by column, summed in double.
    double* sums = columnSums_.data();
    std::memset(sums, 0, sizeof(double) * std::size_t(inputWidth_));
    const int rowBytes = (inputWidth_ + 7) / 8;
    for (int k = 0; k < rowCount_; ++k) {
        const unsigned char* row = rowPointers_[std::size_t(k)];
        // Each product is rounded to float before it is widened; only the summing is done in
        // double. A weight of 0.25 adds 63.75 for every set pixel of the row.
        const double product = double(float(255 * rowList_[std::size_t(k)].weight));
        for (int b = 0; b < rowBytes; ++b) {
            const unsigned byte = row[b];
            if (byte == 0)
                continue;
            const int x0 = b * 8;
            // The width test keeps padding bits out: at width 10 only the first two bits of the
            // second byte count, and columnSums_ has no room for more.
            for (int i = 0; i < 8 && x0 + i < inputWidth_; ++i)
                if ((byte & (0x80u >> i)) != 0)
                    sums[x0 + i] += product;
        }
    }
    std::uint16_t* halves = reinterpret_cast<std::uint16_t*>(intermediateRow_.data());
    // Sums are stored unclamped, so values below 0 or above 255 still take part in the horizontal
    // step. Between 128 and 256 a half resolves steps of 0.125.
    for (int x = 0; x < inputWidth_; ++x)
        halves[x] = ColorMath::halfBits(float(sums[x]));

    // Horizontal step.
    unsigned char* dst = out.data();
    for (int x = 0; x < outputWidth_; ++x) {
        const ContributorList& list = lists_[std::size_t(x)];
        // The 0.5 rounds the final value, the one place in this filter where the result is reduced
        // to a byte.
        double sum = 0.5;
        for (int k = 0; k < list.count; ++k) {
            const Contributor& c = list.contributors[k];
            sum += double(float(ColorMath::halfToFloat(halves[c.pixel]) * c.weight));
        }
        dst[x] = clampByte(float(sum));
    }
    ++currentRow_;
}

}  // namespace Imgo
