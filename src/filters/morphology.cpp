// Erode and Dilate work on whole bytes of three rows: each of the eight neighbours is the
// row above, the row itself or the row below shifted by one bit, so a row costs a few
// byte operations per eight pixels. Guard bytes and padding bits carry the value that
// columns beyond the image count as.
#include "filters/morphology.h"

#include <algorithm>
#include <cstring>

#include "filters/neighbourhood_kernels.h"
#include "image/color/gray_models.h"

namespace InternalFilters {

// The row state both filters share: three rows with a guard byte either side.
class MorphologyRows {
public:
    MorphologyRows(Imgo::RowProviderInterface* input, unsigned char mask, bool dilate)
        : in_(input), dilate_(dilate), mask_(mask)
    {
        const Imgo::Size size = input->size();
        width_ = std::max(size.width, 0);
        height_ = std::max(size.height, 0);
        bytesPerRow_ = input->bytesPerRow();
        rowBytes_ = (width_ + 7) / 8;
        stride_ = std::max(bytesPerRow_, rowBytes_) + 2;
        rows_.setSize(3 * stride_);
        std::memset(rows_.data(), 0, static_cast<std::size_t>(3 * stride_));
        previous_ = rows_.data() + 1;
        current_ = previous_ + stride_;
        next_ = current_ + stride_;
        outside_ = dilate ? 0x00 : 0xFF;
        const int used = width_ % 8;
        padBits_ = used == 0 ? 0 : static_cast<unsigned char>(0xFF >> used);
    }

    int remaining() const { return height_ - delivered_; }

    void next(Imgo::DataBuffer& out)
    {
        if (delivered_ >= height_)
            return;
        const int y = delivered_;
        if (y == 0)
            read(current_);
        if (y + 1 < height_)
            read(next_);
        const unsigned char* above = y == 0 ? current_ : previous_;
        const unsigned char* below = y == height_ - 1 ? current_ : next_;
        unsigned char* dst = out.data();
        NeighbourhoodKernels::morphologyRow(dilate_, above, current_, below, rowBytes_, mask_, dst);
        if (padBits_ != 0)
            dst[rowBytes_ - 1] = static_cast<unsigned char>(dst[rowBytes_ - 1] & ~padBits_);
        if (bytesPerRow_ > rowBytes_)
            std::memset(dst + rowBytes_, 0, static_cast<std::size_t>(bytesPerRow_ - rowBytes_));
        unsigned char* old = previous_;
        previous_ = current_;
        current_ = next_;
        next_ = old;
        ++delivered_;
    }

private:
    void read(unsigned char* into)
    {
        if (in_->rowsRemaining() > 0) {
            Imgo::StaticBuffer view(into, bytesPerRow_);
            in_->getNextRow(view);
            if (view.data() != into)  // the input gave the buffer bytes of its own
                std::memcpy(into, view.data(), static_cast<std::size_t>(std::min(view.numBytes(), bytesPerRow_)));
        } else {
            std::memset(into, 0, static_cast<std::size_t>(rowBytes_));
        }
        into[-1] = outside_;
        into[rowBytes_] = outside_;
        if (padBits_ != 0)
            into[rowBytes_ - 1] =
                static_cast<unsigned char>((into[rowBytes_ - 1] & ~padBits_) | (outside_ & padBits_));
    }

    Imgo::RowProviderInterface* in_;
    bool dilate_;
    unsigned char mask_;
    unsigned char outside_ = 0;
    unsigned char padBits_ = 0;  // the bits of the last byte beyond the last column
    int width_ = 0;
    int height_ = 0;
    int delivered_ = 0;
    int bytesPerRow_ = 0;
    int rowBytes_ = 0;
    int stride_ = 0;
    Imgo::DataBuffer rows_;
    unsigned char* previous_ = nullptr;
    unsigned char* current_ = nullptr;
    unsigned char* next_ = nullptr;
};

Erode::Erode(Imgo::RowProviderInterface* input, unsigned char mask)
{
    if (input == nullptr || !connectInput(input, Imgo::BitonalModel()))
        return;
    init(input->size());
    rows_ = new MorphologyRows(input, mask, false);
}

Erode::~Erode()
{
    delete rows_;
}

void Erode::getNextRow(Imgo::DataBuffer& row)
{
    if (rows_ != nullptr)
        rows_->next(row);
}

int Erode::rowsRemaining()
{
    return rows_ != nullptr ? rows_->remaining() : 0;
}

bool Erode::isValid() const
{
    return rows_ != nullptr;
}

Dilate::Dilate(Imgo::RowProviderInterface* input, unsigned char mask)
{
    if (input == nullptr || !connectInput(input, Imgo::BitonalModel()))
        return;
    init(input->size());
    rows_ = new MorphologyRows(input, mask, true);
}

Dilate::~Dilate()
{
    delete rows_;
}

void Dilate::getNextRow(Imgo::DataBuffer& row)
{
    if (rows_ != nullptr)
        rows_->next(row);
}

int Dilate::rowsRemaining()
{
    return rows_ != nullptr ? rows_->remaining() : 0;
}

bool Dilate::isValid() const
{
    return rows_ != nullptr;
}

Imgo::RowProviderInterface* ErodeDilate::newFilter(Imgo::RowProviderInterface* input, Filter f, unsigned char mask,
                                                   int n)
{
    if (input == nullptr || n < 1 || f < ErodeOnly || f > Closing)
        return input;
    const bool dilateFirst = f == DilateOnly || f == Closing;
    const bool secondStage = f == Opening || f == Closing;
    Imgo::RowProviderInterface* last = input;
    for (int stage = 0; stage < (secondStage ? 2 : 1); ++stage) {
        const bool dilate = stage == 0 ? dilateFirst : !dilateFirst;
        for (int i = 0; i < n; ++i) {
            Imgo::ImageFilter* filter = dilate ? static_cast<Imgo::ImageFilter*>(new Dilate(last, mask))
                                               : static_cast<Imgo::ImageFilter*>(new Erode(last, mask));
            // Only the first can refuse its input; it then stays the caller's.
            if (!filter->isValid())
                return filter;
            last = filter;
        }
    }
    return last;
}

}  // namespace InternalFilters
