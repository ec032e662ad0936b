// Horizontal shears: one filter class per pixel kind and quality, each moving its input
// rows right in place in the consumer's buffer and padding them with the fill pixel.
#pragma once

#include "image/blitter/pixel_blitter.h"
#include "image/image_filter.h"
#include "transform/shear.h"

namespace Imgo {

// Whether newXShearFilter has a class for a model (rawData as its argument).
bool xShearServes(const DataModel& model, bool rawData);
// Whether such a shear can also be built: generic 1- and 8-bit data reaches the gray
// classes, which cannot connect it. Past this check a shear construction owns its input.
bool xShearBuilds(const DataModel& model, bool rawData);
// A colour model that presents itself as generic data, converted to order-1 RGBA or else
// 8-bit gray where it can be; any other input is returned as it is.
RowProviderInterface* presentGenericAsColor(RowProviderInterface* input);
bool presentsGenericAsColor(const DataModel& model);

class XShear : public ImageFilter, public ShearInterface {
public:
    ~XShear() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    void skipRows(int n) override { rowsRemaining_ -= n; }

protected:
    XShear(RowProviderInterface* input, double shear);
    // Connects the input (converted to model when given), initialises the output and checks
    // the converted fill's type (PixelGeneric1 accepts any) against accepted[0..1].
    void connect(RowProviderInterface* input, const DataModel* model, ImagePixel fill, ImagePixel::PixelType first,
                 ImagePixel::PixelType second, const char* name);
    virtual void shearRow(DataBuffer& row) = 0;
    // The whole-pixel shift n and the fraction f = n - d of the next row.
    void rowOffset(int& shift, double& fraction) const;
    // Fills the pixels right of the input row.
    void padRow(unsigned char* row) const;
    // Moves the input pixels right by shift without blending and fills the pixels before them.
    void moveRow(unsigned char* row, int shift) const;

    double shear_;
    ImagePixel fill_;
    int rowsRemaining_ = 0;
    Size outputSize_;
    Size inputSize_;
    RowProviderInterface* source_ = nullptr;
    int rowBase_ = 0;
    int pixelBytes_ = 0;
};

class DataXShear : public XShear {
public:
    enum Kind : int { Signed16, Unsigned16, Signed32, Unsigned32, Float32, Half16 };

protected:
    DataXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, Kind kind, bool interpolated);
    void shearRow(DataBuffer& row) override;

private:
    Kind kind_;
    bool interpolated_;
};

#define PIXMERE_DATA_X_SHEAR(Name, kind, interpolated)                                      \
    class Name : public DataXShear {                                                       \
    public:                                                                                \
        Name(RowProviderInterface* input, double const& shear, ImagePixel fill)            \
            : DataXShear(input, shear, fill, kind, interpolated) {}                        \
    };
PIXMERE_DATA_X_SHEAR(Data16sXShearInterpolated, Signed16, true)
PIXMERE_DATA_X_SHEAR(Data16uXShearInterpolated, Unsigned16, true)
PIXMERE_DATA_X_SHEAR(Data32sXShearInterpolated, Signed32, true)
PIXMERE_DATA_X_SHEAR(Data32uXShearInterpolated, Unsigned32, true)
PIXMERE_DATA_X_SHEAR(Data32fXShearInterpolated, Float32, true)
PIXMERE_DATA_X_SHEAR(Data16sXShearRounded, Signed16, false)
PIXMERE_DATA_X_SHEAR(Data16uXShearRounded, Unsigned16, false)
PIXMERE_DATA_X_SHEAR(Data32sXShearRounded, Signed32, false)
PIXMERE_DATA_X_SHEAR(Data32uXShearRounded, Unsigned32, false)
PIXMERE_DATA_X_SHEAR(Data32fXShearRounded, Float32, false)
PIXMERE_DATA_X_SHEAR(HalfXShearInterpolated, Half16, true)
#undef PIXMERE_DATA_X_SHEAR

// 8-bit gray and 32-bit RGBA: interpolation through the blitter's table-driven shearer.
class ByteXShear : public XShear {
public:
    ~ByteXShear() override;

protected:
    ByteXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, bool rgb, bool interpolated,
               const char* name);
    void shearRow(DataBuffer& row) override;

private:
    bool interpolated_;
    unsigned char table_[256] = {};
    RowShearer* shearer_ = nullptr;
};

class GrayXShearInterpolated : public ByteXShear {
public:
    GrayXShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill)
        : ByteXShear(input, shear, fill, false, true, "GrayXShear") {}
};
class GrayXShearRounded : public ByteXShear {
public:
    GrayXShearRounded(RowProviderInterface* input, double const& shear, ImagePixel fill)
        : ByteXShear(input, shear, fill, false, false, "GrayXShear") {}
};
class RgbXShearInterpolated : public ByteXShear {
public:
    RgbXShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, bool /*transparency*/)
        : ByteXShear(input, shear, fill, true, true, "RgbXShearInterpolated") {}
};
class RgbXShearRounded : public ByteXShear {
public:
    RgbXShearRounded(RowProviderInterface* input, double const& shear, ImagePixel fill, bool /*transparency*/)
        : ByteXShear(input, shear, fill, true, false, "RgbXShearRounded") {}
};

// Four channels of 16-bit integers, halves or floats, each channel blended on its own.
class WideRgbXShear : public XShear {
public:
    enum Kind : int { Integer16, Half16, Float32 };

protected:
    WideRgbXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, Kind kind);
    void shearRow(DataBuffer& row) override;

private:
    Kind kind_;
};

class Rgb16iXShearInterpolated : public WideRgbXShear {
public:
    Rgb16iXShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, bool /*transparency*/)
        : WideRgbXShear(input, shear, fill, Integer16) {}
};
class Rgb16fXShearInterpolated : public WideRgbXShear {
public:
    Rgb16fXShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, bool /*transparency*/)
        : WideRgbXShear(input, shear, fill, Half16) {}
};
class Rgb32fXShearInterpolated : public WideRgbXShear {
public:
    Rgb32fXShearInterpolated(RowProviderInterface* input, double const& shear, ImagePixel fill, bool /*transparency*/)
        : WideRgbXShear(input, shear, fill, Float32) {}
};

}  // namespace Imgo
