// Nearest-neighbour scaling: rounding tables computed once, byte-aligned row copies over
// plain pointers, one-bit rows sampled a destination byte at a time or expanded by runs.
#include "transform/scale_filter.h"

#include <cmath>
#include <cstring>

#include "image/blitter/pixel_blitter.h"
#include "image/row_composers.h"

namespace Imgo {

namespace {

int roundDown(double v) { return int(std::floor(v + 0.5)); }

int clampIndex(int v, int n) { return v >= n ? n - 1 : (v < 0 ? 0 : v); }

}  // namespace

// ---- RowPixel ----

RowPixel::~RowPixel() = default;

void RowPixel::init(int inputWidth, int outputWidth)
{
    inputWidth_ = inputWidth > 0 ? inputWidth : 0;
    outputWidth_ = outputWidth > 0 ? outputWidth : 0;
    ratio_ = outputWidth_ > 0 ? double(inputWidth_) / double(outputWidth_) : 1.0;
    expanding_ = inputWidth_ > 0 && (outputWidth_ >> 1) >= inputWidth_;
    if (expanding_) {
        buildRuns();
        return;
    }
    table_.resize(std::size_t(outputWidth_) + 1);
    for (int i = 0; i < outputWidth_; ++i)
        table_[std::size_t(i)] = i == 0 ? 0 : clampIndex(roundDown(double(i) * ratio_), inputWidth_);
}

void RowPixel::buildRuns()
{
    expanding_ = true;
    table_.resize(std::size_t(inputWidth_) + 1);
    const double q = double(outputWidth_) / double(inputWidth_);
    int sum = 0;
    for (int i = 0; i < inputWidth_; ++i) {
        const int run = roundDown(double(i + 1) * q) - sum;
        table_[std::size_t(i)] = run;
        sum += run;
    }
    // Rounding can overshoot the row by a pixel; the run that would is cut at its end, so
    // every output pixel is written exactly once.
    int c = 0;
    for (int i = 0; i < inputWidth_; ++i) {
        int& run = table_[std::size_t(i)];
        run = run < 0 ? 0 : run;
        if (c + run > outputWidth_)
            run = outputWidth_ - c;
        c += run;
    }
    if (c < outputWidth_ && inputWidth_ > 0)
        table_[std::size_t(inputWidth_) - 1] += outputWidth_ - c;
}

void RowPixel::setRows(void const* source, void* destination)
{
    source_ = static_cast<const unsigned char*>(source);
    destination_ = static_cast<unsigned char*>(destination);
}

RowPixel* RowPixel::construct(DataModelAttributes::BitsPerPixel index)
{
    switch (index) {
    case DataModelAttributes::Bits1:
        return new RowPixelOne;
    case DataModelAttributes::Bits8:
        return new RowPixelEight;
    case DataModelAttributes::Bits16:
        return new RowPixelSixteen;
    case DataModelAttributes::Bits32:
        return new RowPixelThirtyTwo;
    case DataModelAttributes::Bits64:
        return new RowPixelSixtyFour;
    case DataModelAttributes::Bits128:
        return new RowPixelOneTwentyEight;
    default:
        return nullptr;
    }
}

template <int Bytes>
void RowPixelBytes<Bytes>::copyPixel(int sourceIndex, int destinationIndex)
{
    std::memcpy(destination_ + std::size_t(destinationIndex) * Bytes, source_ + std::size_t(sourceIndex) * Bytes,
                Bytes);
}

template <int Bytes>
void RowPixelBytes<Bytes>::scaleRow()
{
    const unsigned char* src = source_;
    unsigned char* dst = destination_;
    const int* t = table_.data();
    if (!expanding_) {
        for (int d = 0; d < outputWidth_; ++d)
            std::memcpy(dst + std::size_t(d) * Bytes, src + std::size_t(t[d]) * Bytes, Bytes);
        return;
    }
    for (int s = 0; s < inputWidth_; ++s) {
        const unsigned char* pixel = src + std::size_t(s) * Bytes;
        for (int k = t[s]; k > 0; --k, dst += Bytes)
            std::memcpy(dst, pixel, Bytes);
    }
}

template class RowPixelBytes<1>;
template class RowPixelBytes<2>;
template class RowPixelBytes<4>;
template class RowPixelBytes<8>;
template class RowPixelBytes<16>;

// ---- RowPixelOne ----

// Bit position 0 is the byte's most significant bit. The masks stay inside the source
// byte, so the last positions look back instead of ahead.
const unsigned char RowPixelOne::kPairMasks[8] = {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x03};
const unsigned char RowPixelOne::kTripleMasks[8] = {0xC0, 0xE0, 0x70, 0x38, 0x1C, 0x3C, 0x0E, 0x03};

RowPixelOne::~RowPixelOne() = default;

void RowPixelOne::init(int inputWidth, int outputWidth)
{
    RowPixel::init(inputWidth, outputWidth);
    if (!expanding_ && outputWidth_ >= inputWidth_ && inputWidth_ > 0)
        buildRuns();
    masks_ = nullptr;
    usesCopier_ = false;
    if (expanding_) {
        usesCopier_ = true;
        copier_.reset(PixelCopier::construct(DataModelAttributes::Bits1, false, nullptr));
        runStart_.resize(std::size_t(inputWidth_) + 1);
        int c = 0;
        for (int s = 0; s < inputWidth_; ++s) {
            runStart_[std::size_t(s)] = c;
            c += table_[std::size_t(s)];
        }
        runStart_[std::size_t(inputWidth_)] = c;
    } else {
        masks_ = outputWidth_ >= (inputWidth_ >> 1) ? kPairMasks : kTripleMasks;
    }
}

void RowPixelOne::setRows(void const* source, void* destination)
{
    RowPixel::setRows(source, destination);
    std::memset(destination_, 0, (std::size_t(outputWidth_) + 7) / 8);
}

void RowPixelOne::copyPixel(int sourceIndex, int destinationIndex)
{
    if ((source_[sourceIndex >> 3] & (0x80 >> (sourceIndex & 7))) != 0)
        destination_[destinationIndex >> 3] |= static_cast<unsigned char>(0x80 >> (destinationIndex & 7));
}

void RowPixelOne::scaleRow()
{
    const unsigned char* src = source_;
    unsigned char* dst = destination_;
    if (!expanding_) {
        const int* t = table_.data();
        const unsigned char* m = masks_;
        const int whole = outputWidth_ & ~7;
        int d = 0;
        for (; d < whole; d += 8) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b) {
                const int s = t[d + b];
                if ((src[s >> 3] & m[s & 7]) != 0)
                    bits |= 0x80u >> b;
            }
            dst[d >> 3] |= static_cast<unsigned char>(bits);
        }
        for (; d < outputWidth_; ++d) {
            const int s = t[d];
            if ((src[s >> 3] & m[s & 7]) != 0)
                dst[d >> 3] |= static_cast<unsigned char>(0x80 >> (d & 7));
        }
        return;
    }
    // Runs of consecutive set source pixels become one fill each.
    const int* start = runStart_.data();
    const unsigned char one = 1;
    int s = 0;
    int runFrom = -1;
    while (s < inputWidth_) {
        if ((s & 7) == 0 && s + 8 <= inputWidth_) {
            const unsigned char byte = src[s >> 3];
            if (byte == 0) {
                if (runFrom >= 0) {
                    copier_->fill(dst, start[runFrom], &one, start[s] - start[runFrom]);
                    runFrom = -1;
                }
                s += 8;
                continue;
            }
            if (byte == 0xFF) {
                if (runFrom < 0)
                    runFrom = s;
                s += 8;
                continue;
            }
        }
        const bool set = (src[s >> 3] & (0x80 >> (s & 7))) != 0;
        if (set && runFrom < 0) {
            runFrom = s;
        } else if (!set && runFrom >= 0) {
            copier_->fill(dst, start[runFrom], &one, start[s] - start[runFrom]);
            runFrom = -1;
        }
        ++s;
    }
    if (runFrom >= 0)
        copier_->fill(dst, start[runFrom], &one, start[inputWidth_] - start[runFrom]);
}

// ---- Scale ----

Scale::Scale(RowProviderInterface* input, Size const& output)
{
    // Connected first so that the filter owns its input whatever happens next.
    connected_ = connectInput(input);
    if (!connected_) {
        delete input;
        return;
    }
    if (output.width < 1 || output.height < 1)
        return;
    RowProviderInterface* source = ImageFilter::input(0);
    composer_ = dynamic_cast<RowComposer*>(source);
    const Size in = source->size();
    init(output);
    outputHeight_ = output.height;
    inputRow_.setSize(source->bytesPerRow());
    // An empty input has no pixel to copy: its output rows are delivered cleared.
    emptyInput_ = in.width < 1 || in.height < 1;
    if (emptyInput_)
        return;
    const DataModelAttributes::BitsPerPixel depth = source->dataModel().bitsPerPixel();
    if (in.width != output.width) {
        rowScaler_.reset(RowPixel::construct(depth));
        if (rowScaler_)
            rowScaler_->init(in.width, output.width);
        scalesRows_ = rowScaler_ != nullptr;
    }
    rowMap_ = {in.height, output.height, double(in.height) / double(output.height)};
    lastRowRead_ = -1;
    outputRow_ = 0;
    if (dataModel().dataModelType() == DataModelAttributes::Bitonal && in.height > output.height) {
        mergesRows_ = true;
        const int r = in.height / output.height;
        mergeStep_ = r < 3 ? r - 1 : (r <= 10 ? 2 : (r <= 50 ? 5 : 10));
        if (!rowScaler_) {
            rowScaler_.reset(RowPixel::construct(depth));
            if (rowScaler_)
                rowScaler_->init(in.width, output.width);
            scalesRows_ = rowScaler_ != nullptr;
        }
    }
}

Scale::~Scale() = default;

bool Scale::isValid() const { return connected_ && isInitialised() && ImageFilter::isValid(); }

int Scale::sourceRow(int j) const
{
    return clampIndex(roundDown(double(j) * rowMap_.ratio), rowMap_.inputHeight);
}

void Scale::readRow()
{
    input(0)->getNextRow(inputRow_);
    ++lastRowRead_;
}

void Scale::skipRow()
{
    if (composer_ != nullptr)
        composer_->skipRow();
    else
        input(0)->getNextRow(inputRow_);
    ++lastRowRead_;
}

void Scale::mergeRow(DataBuffer& out, int s)
{
    rowScaler_->setRows(inputRow_.data(), out.data());
    if (s <= lastRowRead_) {
        rowScaler_->scaleRow();
        return;
    }
    while (lastRowRead_ < s - 1) {
        const int next = lastRowRead_ + 1;
        if (mergeStep_ == 0 || next % mergeStep_ == 0) {
            readRow();
            rowScaler_->scaleRow();
        } else {
            skipRow();
        }
    }
    readRow();
    rowScaler_->scaleRow();
}

void Scale::getNextRow(DataBuffer& out)
{
    if (outputRow_ >= outputHeight_)
        return;
    if (emptyInput_) {
        std::memset(out.data(), 0, std::size_t(bytesPerRow()));
        ++outputRow_;
        return;
    }
    const int s = sourceRow(outputRow_);
    if (mergesRows_ && scalesRows_) {
        mergeRow(out, s);
        ++outputRow_;
        return;
    }
    if (lastRowRead_ < s - 1 && composer_ != nullptr)
        while (lastRowRead_ < s - 1)
            skipRow();
    while (lastRowRead_ < s)
        readRow();
    if (scalesRows_) {
        rowScaler_->setRows(inputRow_.data(), out.data());
        rowScaler_->scaleRow();
    } else {
        std::memcpy(out.data(), inputRow_.data(), std::size_t(inputRow_.numBytes()));
    }
    ++outputRow_;
}

}  // namespace Imgo
