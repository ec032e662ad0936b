// The packed RGB models: 16-bit 5-5-5 / 5-6-5 pixels (RgbModel5b) and 32-bit 10-10-10-2
// pixels (RgbModel10), with the 16-bit pixel packing and expansion helpers.
#pragma once

#include <cstdint>

#include "image/color/color_model.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Bit layouts (bit 0 the least significant of the little-endian pixel):
//   5-5-5 (BitFields 1): order 1 red 0-4, green 5-9, blue 10-14; order 2 blue and red
//   exchanged; alpha in bit 15.   5-6-5 (BitFields 2): red 0-4, green 5-10, blue 11-15
//   (order 2: blue and red exchanged).
class IMGO_API RgbModel5b : public DataModel, public ColorModelInterface {
public:
    RgbModel5b();  // 5-5-5, order 2
    RgbModel5b(RgbModelAttributes::Channels channels, ChannelOrder order, BitFields fields);
    RgbModel5b(const RgbModel5b& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    DataType dataType() const override;  // always packed bit fields
    BitFields bitFields() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel5b() override;
    DataModel* clone() const override;
    // Bit fields are not compared: 5-5-5 and 5-6-5 of one order pass each other unconverted.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    BitFields fields_;
    ChannelOrder order_;
};

// Red bits 0-9, green 10-19, blue 20-29 (order 2: blue and red exchanged), a 2-bit
// alpha in 30-31; with 30 bits used there is no alpha.
class IMGO_API RgbModel10 : public DataModel, public ColorModelInterface {
public:
    RgbModel10();
    explicit RgbModel10(int bitsUsed);
    RgbModel10(RgbModelAttributes::Channels channels, ChannelOrder order);
    RgbModel10(const RgbModel10& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override;
    ~RgbModel10() override;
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

// Writes one 16-bit pixel from channels already reduced to 5 bits (6 for 5-6-5 green).
// 5-5-5 sets the alpha bit when alpha > 0; 5-6-5 ignores alpha; other bit fields write
// nothing.
IMGO_API void packRgb5b(std::uint16_t* pixel, unsigned char red, unsigned char green, unsigned char blue,
                        unsigned char alpha, DataModelAttributes::BitFields fields,
                        DataModelAttributes::ChannelOrder order);

// Expands one 16-bit pixel to 8-bit R, G, B, A bytes (red first) in *out: 5-bit v to
// v x 255 / 31, 6-bit v to v x 255 / 63. 5-5-5 alpha is 255 when bit 15 is set, else 0;
// 5-6-5 alpha is 255; other bit fields give (0, 0, 0, 255). Returns out.
IMGO_API std::uint32_t* expandRgb5bPixel(const std::uint16_t* src, std::uint32_t* out,
                                         DataModelAttributes::BitFields fields,
                                         DataModelAttributes::ChannelOrder order);

}  // namespace Imgo
