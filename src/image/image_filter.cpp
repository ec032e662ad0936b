// ImageFilter: input ownership, model negotiation on connection, init and span
// forwarding shared by every filter.
#include "image/image_filter.h"

#include <cstring>

#include "image/color/color_model.h"

namespace Imgo {

namespace {

// The exception is thrown as a heap pointer, not as a value, so a handler catches a pointer such
// as IMGOException* and has to delete it, as the destructor of the tiled composers does.
[[noreturn]] void throwFilterError(const char* message, ImageFilterException::ExceptionType type)
{
    throw new ImageFilterException(AsciiStringBuffer(message), type);
}

}  // namespace

ImageFilterException::ImageFilterException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
ImageFilterException::ImageFilterException(const ImageFilterException& other)
    : IMGOException(other), type_(other.type_) {}
ImageFilterException::~ImageFilterException() = default;
ImageFilterException::ExceptionType ImageFilterException::getExceptionType() const { return type_; }

ImageFilter::ImageFilter() = default;

ImageFilter::~ImageFilter()
{
    // Connected inputs belong to the filter and are deleted with it. The pointer array is freed
    // separately, and not while it is still the inline one inside the object.
    for (int i = 0; i < numInputs_; ++i)
        delete inputs_[i];
    if (inputs_ != inlineInputs_)
        delete[] inputs_;
    delete outputModel_;
}

bool ImageFilter::connectInput(RowProviderInterface*& provider)
{
    if (provider == nullptr)
        return false;
    return connectInput(provider, provider->dataModel());
}

bool ImageFilter::connectInput(RowProviderInterface*& provider, const DataModel& model)
{
    if (provider == nullptr)
        return false;
    // Growth comes before the model check, so a refused connection can leave a larger array but an
    // unchanged count. With 5 inputs in 5 places, the sixth call copies 5 pointers into an array
    // of 10.
    if (numInputs_ == capacity_) {
        auto** grown = new RowProviderInterface*[static_cast<size_t>(capacity_) + kInlineInputs];
        std::memcpy(grown, inputs_, sizeof(RowProviderInterface*) * static_cast<size_t>(numInputs_));
        if (inputs_ != inlineInputs_)
            delete[] inputs_;
        inputs_ = grown;
        capacity_ += kInlineInputs;
    }
    RowProviderInterface* connected = provider;
    // Differing models can be bridged between two colour models, never with another kind on either
    // side. The provider's model is asked first, and the wanted model only if the first cannot
    // convert.
    if (model != provider->dataModel()) {
        const auto* have = dynamic_cast<const ColorModelInterface*>(&provider->dataModel());
        const auto* want = dynamic_cast<const ColorModelInterface*>(&model);
        if (have == nullptr || want == nullptr)
            return false;
        if (have->canConvertTo(want))
            connected = have->getModelConversionTo(want, provider);
        else if (want->canConvertFrom(have))
            connected = want->getModelConversionFrom(have, provider);
        else
            return false;
        if (connected == nullptr)
            return false;
    }
    // A null or failed connection has returned by now, so the places below numInputs_ hold usable
    // pointers and the loops over them need no null test.
    inputs_[numInputs_++] = connected;
    provider = connected;
    return true;
}

// Without a model of its own the filter takes a copy of its input's, which is why exactly one
// input must be connected first. A filter with several inputs, or none, has to use the other form.
void ImageFilter::init(const Size& size)
{
    if (outputModel_ != nullptr)
        throwFilterError("Init has already been called", ImageFilterException::InitAlreadyCalled);
    if (numInputs_ > 1)
        throwFilterError("Too many connected inputs", ImageFilterException::TooManyInputs);
    if (numInputs_ == 0)
        throwFilterError("No valid inputs", ImageFilterException::NoValidInputs);
    outputModel_ = inputs_[0]->dataModel().clone();
    outputSize_ = size;
}

void ImageFilter::init(const Size& size, const DataModel& model)
{
    if (outputModel_ != nullptr)
        throwFilterError("Init has already been called", ImageFilterException::InitAlreadyCalled);
    // The cloned model doubles as the mark that init has run: the queries below test it for null,
    // and a second init is refused because of it.
    outputModel_ = model.clone();
    outputSize_ = size;
}

// Inputs are numbered from 0 in the order of connection. The index is not checked against the
// count, so callers keep it below numInputs().
RowProviderInterface* ImageFilter::input(int index) const
{
    if (numInputs_ == 0)
        throwFilterError("No valid inputs", ImageFilterException::NoValidInputs);
    return inputs_[index];
}

Size ImageFilter::size()
{
    if (outputModel_ == nullptr)
        throwFilterError("Init has not been called", ImageFilterException::InitNotCalled);
    return outputSize_;
}

const DataModel& ImageFilter::dataModel() const
{
    if (outputModel_ == nullptr)
        throwFilterError("Init has not been called", ImageFilterException::InitNotCalled);
    return *outputModel_;
}

int ImageFilter::bytesPerRow() const
{
    if (outputModel_ == nullptr)
        throwFilterError("Init has not been called", ImageFilterException::InitNotCalled);
    return DataModel::bytesPerRow(outputSize_.width, outputModel_->bitsPerPixel());
}

bool ImageFilter::hasSpanInfo() const
{
    // The input's spans describe this filter's rows only while both have the same size. An input
    // 100 wide behind an output 80 wide gives no span information, and the row then counts as one
    // span.
    if (numInputs_ == 1 && outputModel_ != nullptr && inputs_[0]->size() == outputSize_)
        return inputs_[0]->hasSpanInfo();
    return false;
}

bool ImageFilter::getNextSpan(int& start, int& length)
{
    if (numInputs_ == 1 && outputModel_ != nullptr && inputs_[0]->size() == outputSize_)
        return inputs_[0]->getNextSpan(start, length);
    // This fallback keeps no state: repeated calls return true with the whole row again, so the
    // end of the spans has to be told from numSpans(), which is 1 in this case.
    start = 0;
    length = outputSize_.width;
    return true;
}

void ImageFilter::restartSpans()
{
    if (numInputs_ == 1)
        inputs_[0]->restartSpans();
}

int ImageFilter::numSpans()
{
    if (numInputs_ == 1 && outputModel_ != nullptr && inputs_[0]->size() == outputSize_)
        return inputs_[0]->numSpans();
    return 1;
}

bool ImageFilter::isValid() const
{
    // A filter that was never connected or initialised answers false here, where dataModel() and
    // size() would throw, so this can be asked first.
    if (numInputs_ == 0 || outputModel_ == nullptr)
        return false;
    for (int i = 0; i < numInputs_; ++i)
        if (!inputs_[i]->isValid())
            return false;
    return true;
}

void ImageFilter::convertColor(ImagePixel& pixel) const
{
    for (int i = 0; i < numInputs_; ++i) {
        // The value is handed up the chain through the first input that is itself a filter and
        // stops at a provider that is not one. An override calls this first, so conversions nearer
        // the source are applied before its own.
        if (const auto* filter = dynamic_cast<const ImageFilter*>(inputs_[i])) {
            filter->convertColor(pixel);
            return;
        }
    }
}

}  // namespace Imgo
