// BlankSource: each row is one blitter fill of the pixel.
#include "transform/blank_source.h"

#include <algorithm>

#include "image/blitter/pixel_blitter.h"
#include "image/data_buffer.h"

namespace Imgo {

// Negative sides count as 0. The order of the members matters: bytesPerRow_ and size_ are made
// from width_ and rowsRemaining_, which are declared, and so initialised, before them.
BlankSource::BlankSource(Size size, ImagePixel pixel, const DataModel& model)
    : width_(std::max(size.width, 0)),
      rowsRemaining_(std::max(size.height, 0)),
      bytesPerRow_(DataModel::bytesPerRow(width_, model.bitsPerPixel())),
      size_(width_, rowsRemaining_),
      model_(model.clone()),
      copier_(nullptr),
      pixel_(pixel)
{
    // Sized by the clone, which this object owns. With a null copier getNextRow leaves the row's
    // data untouched.
    copier_ = PixelCopier::construct(model_->bitsPerPixel(), false, nullptr);
}

BlankSource::~BlankSource()
{
    delete model_;
    delete copier_;
}

void BlankSource::getNextRow(DataBuffer& row)
{
    if (copier_ != nullptr && width_ > 0)
        copier_->fill(row.data(), 0, pixel_.value, width_);
    if (rowsRemaining_ > 0)
        --rowsRemaining_;
}

int BlankSource::rowsRemaining() { return rowsRemaining_; }
Size BlankSource::size() { return size_; }
const DataModel& BlankSource::dataModel() const { return *model_; }
bool BlankSource::hasSpanInfo() const { return false; }

bool BlankSource::getNextSpan(int& start, int& length)
{
    // A span covers the full row and no position is kept, so each call gives the same answer and
    // restartSpans has nothing to reset.
    start = 0;
    length = width_;
    return true;
}

void BlankSource::restartSpans() {}
int BlankSource::numSpans() { return 1; }
int BlankSource::bytesPerRow() const { return bytesPerRow_; }
bool BlankSource::isValid() const { return true; }

}  // namespace Imgo
