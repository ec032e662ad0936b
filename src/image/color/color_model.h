// The colour-model framework: RgbColor, the Channels attribute, the ColorModelInterface
// side every colour model carries, and the 8-bit RGB(A) model RgbModel.
#pragma once

#include "image/data_model.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Four unsigned bytes: red, green, blue, alpha. Read as a little-endian 32-bit number
// this is alpha << 24 | blue << 16 | green << 8 | red, an order-1 RGBA pixel.
struct IMGO_API RgbColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;

    bool operator==(const RgbColor& other) const = default;
};

class IMGO_API RgbModelAttributes {
public:
    // Which channels an RGB pixel carries: the small or the full bits-used value.
    enum Channels : int {
        RgbChannels = 0,
        RgbaChannels = 1,
    };
};

// The conversion side of a colour model. Every colour model derives from DataModel
// and from this interface; the negotiation of conversions between models is
// declared here.
class RowProviderInterface;

class IMGO_API ColorModelInterface {
public:
    virtual ~ColorModelInterface();
    // Whether this model can build a converter from itself to target. A model
    // that declares no conversion answers false.
    virtual bool canConvertTo(const ColorModelInterface* target) const;
    // A converter that reads input (pixels of this model) and delivers target's
    // pixels and owns input; input itself when no conversion is needed or this
    // pair is not handled here; null when the converter cannot be allocated.
    virtual RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const;
    // Whether this model can build a converter from source to itself.
    virtual bool canConvertFrom(const ColorModelInterface* source) const;
    // A converter that reads input (pixels of source) and delivers this model's pixels.
    virtual RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const;
};

class IMGO_API RgbModel : public DataModel, public ColorModelInterface {
public:
    RgbModel();
    explicit RgbModel(int bitsUsed);
    RgbModel(RgbModelAttributes::Channels channels, ChannelOrder order);
    RgbModel(RgbModelAttributes::Channels channels, ChannelOrder order, BitsPerPixel bitsPerPixel, int bitsUsed);
    RgbModel(const RgbModel& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel() override;
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    // True for the RGB model types: 8-bit RGB and the packed and wide RGB models.
    static bool isRgb(DataModelType type);
    // A provider of order-1 32-bit RGBA (24 bits used where the source has no alpha)
    // over `provider` where its model converts to 8-bit RGB: a new converter that owns
    // `provider`, else `provider` itself (order-1 RGB, generic data, models without a
    // way to RGB); null when the converter cannot be built (`provider` stays the caller's).
    static RowProviderInterface* convertToRgba(RowProviderInterface* provider);

protected:
    RgbModel(DataModelType type, BitsPerPixel bitsPerPixel);
    RgbModel(DataModelType type, BitsPerPixel bitsPerPixel, int bitsUsed);
    // For models that record an order after construction (the palette's clone).
    void setChannelOrder(ChannelOrder order) { order_ = order; }

private:
    ChannelOrder order_;
};

// Shared by the RGB model constructors: throws IMGOException "<model>::constructor
// invalid channel order" unless the order is 1 or 2.
void checkChannelOrder(DataModelAttributes::ChannelOrder order, const char* message);

// The other one of the two channel orders (anything but 2 counts as 1).
inline DataModelAttributes::ChannelOrder otherChannelOrder(DataModelAttributes::ChannelOrder order)
{
    return order == DataModelAttributes::OrderBGRA ? DataModelAttributes::OrderRGBA : DataModelAttributes::OrderBGRA;
}

}  // namespace Imgo
