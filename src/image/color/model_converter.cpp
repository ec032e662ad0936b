// ModelConverter: connecting a converter's input, its row buffer and its row counter.
#include "image/color/model_converter.h"

#include <algorithm>

#include "runtime/string_buffer.h"

namespace Imgo {

namespace {

// What a kernel is built from when there is no input at all.
const DataModel& noModel()
{
    // One function-local static outlives all converters, so pendingModel_ may keep pointing at it
    // without owning anything.
    static const DataModel model(DataModelAttributes::UnsignedInteger, DataModelAttributes::Bits8, 8);
    return model;
}

}  // namespace

ModelConverter::ModelConverter(RowProviderInterface* input, InputConnection connection, bool ownRowBuffer)
    : connectionModel_(std::move(connection.model)), pendingModel_(&noModel()), inPlace_(!ownRowBuffer)
{
    if (connectionModel_ != nullptr)
        pendingModel_ = connectionModel_.get();
    if (input == nullptr)
        return;
    hasSource_ = true;
    inputSize_ = input->size();
    // The input's own model takes over from connectionModel_ here, so a refused or failed
    // connection still gives the kernel a model to be built from.
    pendingModel_ = &input->dataModel();
    if (connection.kind == InputConnection::Refused)
        return;
    if (ownRowBuffer) {
        int bytes = input->bytesPerRow();
        // The buffer must hold whichever row is wider, the input's or the converted one: 100
        // pixels take 200 bytes at 16 bits and 400 at 32.
        if (connectionModel_ != nullptr)
            bytes = std::max(bytes, DataModel::bytesPerRow(inputSize_.width, connectionModel_->bitsPerPixel()));
        row_.setSize(bytes);
    }
    RowProviderInterface* connected = input;
    const bool ok = connectionModel_ != nullptr ? connectInput(connected, *connectionModel_) : connectInput(connected);
    if (!ok)
        return;
    inputSize_ = connected->size();
    if (ownRowBuffer && row_.numBytes() < connected->bytesPerRow())
        row_.setSize(connected->bytesPerRow());
}

ModelConverter::~ModelConverter() = default;

const DataModel& ModelConverter::connectedModel() const
{
    return hasInput() ? input(0)->dataModel() : *pendingModel_;
}

void ModelConverter::start(const ColorKernel& kernel)
{
    // The kernel is built by now. pendingModel_ may point into connectionModel_, so it is moved
    // away before the reset frees that model.
    pendingModel_ = &noModel();
    connectionModel_.reset();
    if (!hasSource_ || !kernel.isValid()) {
        row_.setSize(0);
        return;
    }
    init(inputSize_, kernel.outputModel());
    width_ = inputSize_.width;
    remaining_ = inputSize_.height;
}

int ModelConverter::rowsRemaining() { return remaining_; }

const unsigned char* ModelConverter::nextInputRow(DataBuffer& out)
{
    if (!isInitialised())
        throw new ImageFilterException(AsciiStringBuffer("Init has not been called"),
                                       ImageFilterException::InitNotCalled);
    // For an in-place kernel the returned pointer is the caller's own row, so the kernel then runs
    // with in == out.
    DataBuffer& target = inPlace_ ? out : row_;
    input(0)->getNextRow(target);
    // Both counters move only after the read has returned, so a throwing input leaves them
    // unchanged.
    --remaining_;
    ++delivered_;
    return target.data();
}

}  // namespace Imgo
