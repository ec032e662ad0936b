// AlignToBox: the row layout (left pad, copied run, right pad) is worked out once;
// each row is then one input row, two fills and one copy through the blitter.
#include "transform/align_to_box.h"

#include <algorithm>

#include "image/blitter/pixel_blitter.h"
#include "image/color/color_model.h"
#include "transform/x_shear.h"

namespace Imgo {

AlignToBox::AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& size, const ImagePixel& fill)
    : offset_(offset), outputSize_(std::max(size.width, 0), std::max(size.height, 0)), fill_(fill)
{
    RowProviderInterface* connected = input;
    if (input != nullptr) {
        if (fill.pixelType == DataModelAttributes::PixelRgba8Order1 &&
            input->dataModel().dataModelType() != DataModelAttributes::Rgb)
            connectInput(connected, RgbModel(32));
        else
            connectInput(connected);
    }
    input_ = ImageFilter::input(0);  // throws "No valid inputs" when nothing was connected
    inputSize_ = input_->size();
    rowCount_ = outputSize_.height;
    init(outputSize_);
    rowBuffer_.setSize(input_->bytesPerRow());
    // Uses the row buffer sized just above. A negative offset.y drops nothing here; getNextRow
    // then computes negative input rows and delivers fill until row 0 is reached.
    for (int y = 0; y < offset_.y && input_->rowsRemaining() > 0; ++y)
        input_->getNextRow(rowBuffer_);
    copier_.reset(PixelCopier::construct(dataModel().bitsPerPixel(), false, nullptr));

    const int width = outputSize_.width;
    // Offset.x -3, width 10 and an input 4 wide give a left pad of 3, a copy of 4 to column 3 and
    // a right pad of 3 from column 7; at width 5 the copy is cut to 2 with no right pad. The
    // negation runs in 64 bits because the lowest int has no positive counterpart.
    if (offset_.x < 0) {
        leftPad_ = destinationStart_ = static_cast<int>(std::min<long long>(-static_cast<long long>(offset_.x), width));
        sourceStart_ = 0;
    } else {
        sourceStart_ = offset_.x;
    }
    if (sourceStart_ < inputSize_.width) {
        copyCount_ = inputSize_.width - sourceStart_;
        if (destinationStart_ + copyCount_ > width) {
            copyCount_ = width - destinationStart_;
            rightPadCount_ = 0;
        } else {
            rightPadStart_ = destinationStart_ + copyCount_;
            rightPadCount_ = width - rightPadStart_;
        }
    } else {
        // The box starts past the input's last column. A copy count of 0 makes getNextRow fill the
        // whole row at once, without consulting the pads.
        copyCount_ = 0;
        rightPadCount_ = width;
        leftPad_ = 0;
    }
}

// Defined here because the unique_ptr needs the complete PixelCopier, which the header only
// declares.
AlignToBox::~AlignToBox() = default;

void AlignToBox::getNextRow(DataBuffer& row)
{
    const long long r = static_cast<long long>(offset_.y) + rowIndex_;
    // Advances before the copier test, so rowsRemaining still counts down when a row is left
    // unwritten.
    ++rowIndex_;
    if (copier_ == nullptr)
        return;
    if (r < 0 || r >= inputSize_.height || copyCount_ <= 0) {
        if (r >= 0 && r < inputSize_.height)
            input_->getNextRow(rowBuffer_);  // keep the input in step
        copier_->fill(row.data(), 0, fill_.value, outputSize_.width);
        return;
    }
    input_->getNextRow(rowBuffer_);
    if (leftPad_ > 0)
        copier_->fill(row.data(), 0, fill_.value, leftPad_);
    copier_->copy(row.data(), destinationStart_, rowBuffer_.data(), sourceStart_, copyCount_);
    if (rightPadCount_ > 0)
        copier_->fill(row.data(), rightPadStart_, fill_.value, rightPadCount_);
}

void AlignToBox::skipRows(int n)
{
    if (n <= 0)
        return;
    const long long first = static_cast<long long>(offset_.y) + rowIndex_;
    // Clips the skipped rows to those the input has. With offset.y -2, 5 rows skipped from the
    // start and an input 10 high, rows -2 to 2 become input rows 0 to 2, so the input moves by 3.
    const long long from = std::max<long long>(first, 0);
    const long long to = std::min<long long>(first + n, inputSize_.height);
    rowIndex_ += n;
    if (copier_ == nullptr || to <= from)
        return;
    // A horizontal shear's skip leaves its own input where it was: its rows are read.
    auto* skipper = dynamic_cast<XShear*>(input_) == nullptr ? dynamic_cast<ShearInterface*>(input_) : nullptr;
    if (skipper != nullptr) {
        skipper->skipRows(int(to - from));
        return;
    }
    for (long long r = from; r < to; ++r)
        input_->getNextRow(rowBuffer_);
}

bool AlignToBox::getNextSpan(int& start, int& length)
{
    // Padding is written like copied pixels, so the span is the full width.
    start = 0;
    length = outputSize_.width;
    return true;
}

}  // namespace Imgo
