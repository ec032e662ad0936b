// The common part of every conversion kernel: the output model the converter delivers
// and whether the conversion is possible. Kernels are plain objects without virtual
// calls; each has convertRow (plain pointers and a pixel count) and convertPixel.
#pragma once

#include <memory>
#include <utility>

#include "image/data_model.h"

namespace Imgo {

// Contract shared by the kernels:
// - The constructor takes the input's model as connected (and the converter's own
//   parameters) and prepares every table, so rows cost no allocation.
// - convertRow(in, out, count) converts `count` pixels from the row at `in` into the
//   row at `out`, which holds at least the output model's row bytes. Rows need no
//   alignment. `in` and `out` must not overlap unless the kernel says otherwise.
// - convertPixel(pixel) converts one pixel by the row arithmetic when its PixelType is
//   one the converter takes, and gives it the output's PixelType; others stay as they are.
class ColorKernel {
public:
    ColorKernel(ColorKernel&&) noexcept = default;
    ColorKernel& operator=(ColorKernel&&) noexcept = default;

    // The model of the converted rows (owned by the kernel; clone to keep).
    const DataModel& outputModel() const { return *output_; }
    // False when the converter cannot handle its input or target; rows are then not converted.
    bool isValid() const { return valid_; }

protected:
    explicit ColorKernel(DataModel* output) : output_(output) {}
    ~ColorKernel() = default;

    void setOutput(DataModel* output) { output_.reset(output); }
    void markInvalid() { valid_ = false; }

private:
    std::unique_ptr<DataModel> output_;
    bool valid_ = true;
};

// The channel order of a model (anything but 2 counts as 1).
inline DataModelAttributes::ChannelOrder orderOf(const DataModel& model)
{
    return model.channelOrder() == DataModelAttributes::OrderBGRA ? DataModelAttributes::OrderBGRA
                                                                  : DataModelAttributes::OrderRGBA;
}

// The order a pixel of one of a model family's two types is in: `order2Type` says
// order 2, `order1Type` order 1, any other type is read in the model's order.
inline DataModelAttributes::ChannelOrder orderOfPixel(const ImagePixel& pixel,
                                                      DataModelAttributes::PixelType order1Type,
                                                      DataModelAttributes::PixelType order2Type,
                                                      DataModelAttributes::ChannelOrder modelOrder)
{
    if (pixel.pixelType == order1Type)
        return DataModelAttributes::OrderRGBA;
    if (pixel.pixelType == order2Type)
        return DataModelAttributes::OrderBGRA;
    return modelOrder;
}

}  // namespace Imgo
