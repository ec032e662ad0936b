// Imgo::Orient, the filter that delivers its input in any of the eight
// orientations, and Imgo::DeadmanImageRowProvider, the reader that owns the image
// it reads.
#pragma once

#include <memory>

#include "image/data_model.h"
#include "image/image_filter.h"
#include "image/orientation.h"
#include "image/row_provider.h"

namespace Imgo {

class Image;

// Takes the input over. A row chain can only hand out rows top to bottom, so any
// other orientation needs the whole input first: the constructor pastes it into a
// private image (a static buffer when the input spans at most two default tiles
// each way, a scratch tiled image paged to the temporary files above that) and
// reads that image back in the orientation. Orientation 0, orientations outside 0
// to 7 and inputs that are invalid or empty pass through unbuffered. The output is
// the input's size, with width and height exchanged for orientations 4 to 7.
// Failures of the image layer (ImageConstructionException, ImageException,
// SystemException) leave the constructor, and the input with them.
class Orient : public ImageFilter {
public:
    Orient(RowProviderInterface* input, Orientation orientation);
    ~Orient() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }

    // Whether the input was buffered, and whether in a tiled image: for tests and
    // benchmarks.
    bool isBuffered() const { return buffered_; }
    bool isTiledBuffer() const { return tiled_; }

    // Inputs above this many default tiles along either side go to a tiled image.
    static constexpr double kStaticTilesPerSide = 2.0;

private:
    int rowsRemaining_ = 0;
    bool buffered_ = false;
    bool tiled_ = false;
};

// Hands out the rows of a heap image that nobody else owns and deletes the image
// with itself. Without an image (null, or one that yields no reader) it is not
// valid, delivers nothing, reports no span, and answers a 0 x 0 size, no rows and
// an 8-bit generic model.
class DeadmanImageRowProvider : public RowProviderInterface {
public:
    explicit DeadmanImageRowProvider(Image* image);
    ~DeadmanImageRowProvider() override;
    DeadmanImageRowProvider(const DeadmanImageRowProvider&) = delete;
    DeadmanImageRowProvider& operator=(const DeadmanImageRowProvider&) = delete;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel& dataModel() const override;
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override;
    bool isValid() const override;

private:
    Image* image_ = nullptr;
    RowProviderInterface* reader_ = nullptr;
    DataModel none_;
};

}  // namespace Imgo
