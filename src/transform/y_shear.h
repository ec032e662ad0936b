// Vertical shears: window shears that stream through a ring of the last input rows, and
// the through-image shear that shears the columns of a temporary tiled image.
#pragma once

#include <memory>

#include "image/blitter/pixel_blitter.h"
#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "transform/shear.h"

namespace Imgo {

// A ring of equally long rows; data() is the current row, the one the next input row fills.
class ScrollingDataBuffer : public DataBuffer {
public:
    ScrollingDataBuffer() = default;
    ~ScrollingDataBuffer() override;
    ScrollingDataBuffer(const ScrollingDataBuffer&) = delete;
    ScrollingDataBuffer& operator=(const ScrollingDataBuffer&) = delete;
    void setSize(int bytes) override;
    DataBuffer& operator=(const DataBuffer& other) override;

    // Releases the ring; with rowBytes > 0 allocates rows rows, the current one the last.
    virtual void allocateRows(int rows, int rowBytes);
    int numRows() const { return rows_; }
    unsigned char* row(int k) const { return pointers_[k]; }
    unsigned char* const* rowPointers() const { return pointers_; }
    // The first row moves to the end and becomes the current row.
    void scroll();

private:
    void releaseRows();

    int rows_ = 0;
    int rowBytes_ = 0;
    DataBuffer block_;
    DataBuffer pointerBlock_;
    unsigned char** pointers_ = nullptr;
};

class YShear : public ImageFilter, public ShearInterface {
public:
    ~YShear() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return outputSize_.height - rowsDelivered_; }
    void skipRows(int n) override;

    int ringRows() const { return ringRows_; }
    const int* columnOffsets() const { return offsets_; }

protected:
    YShear(RowProviderInterface* input, double const& shear, ImagePixel fill, int width, bool rgb, bool interpolated,
           bool transparency, const char* name);

private:
    void advance();

    ScrollingDataBuffer ring_;
    ImagePixel fill_;
    double shear_;
    double largestOffset_;
    int columnBase_;
    int rowsDelivered_ = 0;
    int inputRowsRead_ = 0;
    int ringRows_ = 1;
    Size outputSize_;
    int width_;
    int inputHeight_;
    RowProviderInterface* source_ = nullptr;
    int pixelBytes_;
    bool interpolated_;
    bool transparency_;
    DataBuffer offsetBuffer_;
    DataBuffer tableBuffer_;
    int* offsets_ = nullptr;
    unsigned char* tables_ = nullptr;
    RowShearer* shearer_ = nullptr;
    unsigned char* carry_ = nullptr;
};

class GrayYShearInterpolated : public YShear {
public:
    GrayYShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, int width)
        : YShear(input, shear, fill, width, false, true, false, "GrayYShearInterpolated") {}
};
class GrayYShearRounded : public YShear {
public:
    GrayYShearRounded(RowProviderInterface* input, double const& shear, ImagePixel fill, int width)
        : YShear(input, shear, fill, width, false, false, false, "GrayYShearInterpolated") {}
};
class RgbYShearInterpolated : public YShear {
public:
    RgbYShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, int width, bool transparency)
        : YShear(input, shear, fill, width, true, true, transparency, "RgbYShearInterpolated") {}
};
class RgbYShearRounded : public YShear {
public:
    RgbYShearRounded(RowProviderInterface* input, double const& shear, ImagePixel fill, int width, bool transparency)
        : YShear(input, shear, fill, width, true, false, transparency, "RgbYShearRounded") {}
};

// The whole input sheared through a temporary tiled image, columns by rounded shifts.
// For shear > 0 the right column moves the most. Throws ImageFilterException code 1 when
// no horizontal shear serves the input's model (the input then stays with the caller).
class TiledYShear : public ImageFilter {
public:
    // height above the sheared raster's own adds rows of fill on top, so that a rotation can
    // give the raster the height of the streaming shear, whose column shifts round up.
    TiledYShear(RowProviderInterface* input, double const& shear, ImagePixel fill, bool transparency, bool rawData,
                int height = 0);
    ~TiledYShear() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }

private:
    double negatedShear_;
    int rowsRemaining_ = 0;
    int leadingRows_ = 0;
    std::unique_ptr<RowProviderInterface> leading_;  // fill rows delivered before the raster's
    Size outputSize_;
    Size inputSize_;
    RowProviderInterface* source_ = nullptr;
    Image* image_ = nullptr;  // owned by the connected reader
};

// Reads an image nobody else owns and deletes it with itself.
class ShearImageReader : public RowProviderInterface {
public:
    ShearImageReader(Image* image, RowProviderInterface* reader) : image_(image), reader_(reader) {}
    ~ShearImageReader() override;
    ShearImageReader(const ShearImageReader&) = delete;
    ShearImageReader& operator=(const ShearImageReader&) = delete;
    void getNextRow(DataBuffer& row) override { reader_->getNextRow(row); }
    int rowsRemaining() override { return reader_->rowsRemaining(); }
    Size size() override { return reader_->size(); }
    const DataModel& dataModel() const override { return reader_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return reader_->bytesPerRow(); }
    bool isValid() const override { return reader_->isValid(); }

private:
    Image* image_;
    RowProviderInterface* reader_;
};

// Whether the streaming shear would take this model (8-bit gray or RGBA after conversion).
bool yWindowServes(const DataModel& model, bool rawData);

}  // namespace Imgo
