// Imgo::AlignToBox: cuts an output box out of a row stream and pads what lies
// outside the stream with a fill pixel.
#pragma once

#include <memory>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "runtime/size_offset.h"
#include "transform/shear.h"

namespace Imgo {

class PixelCopier;

// Output pixel (i, j) is input pixel (i + offset.x, j + offset.y), or the fill where
// that lies outside the input. An RGBA fill (PixelType 9) on an input that is not
// 8-bit RGB converts the input to 32-bit RGBA first. Input rows above the box are
// read and dropped during construction. Takes the input over; an input that cannot
// be converted leaves the construction with ImageFilterException "No valid inputs".
// Rows asked for after the last one are still delivered (fill or input rows past the
// end); consumers stop at rowsRemaining() 0.
class AlignToBox : public ImageFilter, public ShearInterface {
public:
    AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& size, const ImagePixel& fill);
    ~AlignToBox() override;
    // Passes over n output rows: the input rows they would have taken are skipped where the
    // input can skip them as if delivered (a resampler, a rotation), else read and dropped.
    void skipRows(int n) override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowCount_ - rowIndex_; }
    bool getNextSpan(int& start, int& length) override;
    int numSpans() override { return 1; }

private:
    Offset offset_;
    Size outputSize_;
    Size inputSize_;
    int rowIndex_ = 0;
    int rowCount_ = 0;
    int leftPad_ = 0;
    int destinationStart_ = 0;
    int sourceStart_ = 0;
    int copyCount_ = 0;
    int rightPadStart_ = 0;
    int rightPadCount_ = 0;
    DataBuffer rowBuffer_;
    ImagePixel fill_;
    std::unique_ptr<PixelCopier> copier_;
    RowProviderInterface* input_ = nullptr;
};

}  // namespace Imgo
