// ImageFilter, the base of row providers that read other row providers: it owns its
// inputs, converts them to the model it needs, and records its output size and model.
#pragma once

#include "image/data_model.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API ImageFilterException : public IMGOException {
public:
    enum ExceptionType : int {
        InitNotCalled = 0,        // "Init has not been called"
        NoValidInputs = 1,        // "No valid inputs"
        InvalidFillPixel = 2,     // the shears: a fill pixel of the wrong kind
        TooManyInputs = 3,        // "Too many connected inputs"
        InitAlreadyCalled = 4,    // "Init has already been called"
    };
    ImageFilterException(const StringBuffer& message, ExceptionType type);
    ImageFilterException(const ImageFilterException& other);
    ~ImageFilterException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

class IMGO_API ImageFilter : public RowProviderInterface {
public:
    ~ImageFilter() override;

    Size size() override;
    const DataModel& dataModel() const override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    bool isValid() const override;
    // Converts one pixel value the way the filter converts rows.
    virtual void convertColor(ImagePixel& pixel) const;

    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

protected:
    ImageFilter();

    // Connects the provider as the next input, converted to `model` when its model
    // differs. On success the caller's pointer is replaced by what was connected;
    // on failure the provider still belongs to the caller.
    bool connectInput(RowProviderInterface*& provider);
    bool connectInput(RowProviderInterface*& provider, const DataModel& model);
    void init(const Size& size);
    void init(const Size& size, const DataModel& model);
    RowProviderInterface* input(int index) const;
    int numInputs() const { return numInputs_; }
    // Places in the input array (5 at first, 5 more each time it fills).
    int inputCapacity() const { return capacity_; }
    bool isInitialised() const { return outputModel_ != nullptr; }

private:
    static constexpr int kInlineInputs = 5;

    RowProviderInterface* inlineInputs_[kInlineInputs] = {};
    RowProviderInterface** inputs_ = inlineInputs_;
    int capacity_ = kInlineInputs;
    int numInputs_ = 0;
    DataModel* outputModel_ = nullptr;
    Size outputSize_;
};

}  // namespace Imgo
