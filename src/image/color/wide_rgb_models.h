// The wide RGB models: four 16-bit integer (RgbModel16i), half-float (RgbModel16f) or
// float (RgbModel32f) channels, red first in order 1 and blue first in order 2.
#pragma once

#include "image/color/color_model.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// With the small bits-used value (48, 48, 96) the fourth channel carries no alpha.
class IMGO_API RgbModel16i : public DataModel, public ColorModelInterface {
public:
    // Without alpha, unlike the defaults of the half and float models. Where alpha matters, pass
    // 64 or RgbaChannels.
    RgbModel16i();  // 48 bits used
    // Gives order 1; order 2 can be had only through the constructor that takes an order.
    explicit RgbModel16i(int bitsUsed);
    RgbModel16i(RgbModelAttributes::Channels channels, ChannelOrder order);
    RgbModel16i(const RgbModel16i& other);

    DataModelType dataModelType() const override;
    // Depends on the order alone. Models of 48 and 64 bits used return the same type, so ask
    // bitsUsedPerPixel() whether alpha is present.
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel16i() override;
    DataModel* clone() const override;
    // Equal means the same data model type, bits used and channel order.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    // Set at construction; the methods are const and none changes it. It decides pixelType() and
    // takes part in equality.
    ChannelOrder order_;
};

// Has the same 8-byte pixel layout as RgbModel16i, so the bytes alone do not tell the two apart;
// dataModelType() and pixelType() do. A swap of channels 0 and 2 works for both, but arithmetic on
// the channels has to decode the halves first.
class IMGO_API RgbModel16f : public DataModel, public ColorModelInterface {
public:
    RgbModel16f();  // 64 bits used
    // Keeps 48 as given and turns other values into 64, so a mistaken value yields a model with
    // alpha rather than an error.
    explicit RgbModel16f(int bitsUsed);
    RgbModel16f(RgbModelAttributes::Channels channels, ChannelOrder order);
    RgbModel16f(const RgbModel16f& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel16f() override;
    // Returns a copy with the same bits used and order, owned by the caller.
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    ChannelOrder order_;
};

// A pixel is four floats, 16 bytes, twice the size of the other two models, so row buffers sized
// for those are too small for this one.
class IMGO_API RgbModel32f : public DataModel, public ColorModelInterface {
public:
    RgbModel32f();  // 128 bits used
    // Takes 96 or 128; the 48 and 64 of the 16-bit models are not recognised and give 128.
    explicit RgbModel32f(int bitsUsed);
    RgbModel32f(RgbModelAttributes::Channels channels, ChannelOrder order);
    RgbModel32f(const RgbModel32f& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel32f() override;
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    // Tells whether red is the first float or the third; green and the fourth channel keep their
    // places in both orders.
    ChannelOrder order_;
};

}  // namespace Imgo
