// Conversion kernels of the high-precision gray models.
#include "image/color/precise_gray_kernels.h"

#include <cstdint>

#include "image/color/color_math.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/kernel_support.h"
#include "image/color/row_dispatch.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

using DMA = DataModelAttributes;
using ColorMath::load;
using ColorMath::readRgb;
using ColorMath::store;
using KernelSupport::setPixel;
using KernelSupport::setPixelValue;

namespace {

// 8-bit RGB with alpha 255 and gray g in all three channels.
inline void storeGrayRgba(unsigned char* out, unsigned char g)
{
    out[0] = out[1] = out[2] = g;
    out[3] = 255;
}

// Treats every target other than Rgb as 8-bit gray, so callers must handle their wide targets
// before they come here.
void setGrayPixel(ImagePixel& pixel, DMA::DataModelType target, unsigned char g)
{
    if (target == DMA::Rgb) {
        unsigned char rgba[4];
        storeGrayRgba(rgba, g);
        setPixel(pixel, DMA::PixelRgba8Order1, rgba, 4);
    } else {
        setPixel(pixel, DMA::PixelGray8, &g, 1);
    }
}

// Declares three channels, yet the kernels write four bytes per pixel for it with 255 in the
// fourth. OrderRGBA has to agree with the PixelRgba8Order1 tag that convertPixel sets.
DataModel* rgb24Model() { return new RgbModel(RgbModelAttributes::RgbChannels, DMA::OrderRGBA); }

}  // namespace

// ---- ConvertGray16iToKernel ----

ConvertGray16iToKernel::ConvertGray16iToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target)
{
    const RgbGrayModel16i& gray = KernelSupport::modelAs<RgbGrayModel16i>(input);
    // Sets the scale for the 8-bit targets; the wide targets take the samples unscaled and do not
    // use it.
    bitsUsed_ = gray.bitsUsedPerPixel();
    switch (target) {
    case DMA::Rgb: setOutput(rgb24Model()); break;
    case DMA::Gray: setOutput(new RgbGrayModel()); break;
    // 48 bits are used, but convertRow writes 64 per pixel, so a row buffer needs 8 bytes for
    // each.
    case DMA::Rgb16i: setOutput(new RgbModel16i(48)); break;
    case DMA::Gray16f: setOutput(new RgbGrayModel16f()); break;
    case DMA::Gray32f: setOutput(new RgbGrayModel32f()); break;
    case DMA::Gray32i: {
        const DMA::DataType type = gray.dataType();
        const bool isSigned = type == DMA::SignedInteger || type == DMA::DataType(2);
        setOutput(new RgbGrayModel32i(isSigned ? DMA::SignedInteger : DMA::UnsignedInteger, 32));
        break;
    }
    default:
        // An unsupported target still gets an output model, a copy of the input's. The invalid
        // mark is what stops convertPixel, while convertRow falls to its default case and writes
        // nothing.
        setOutput(gray.clone());
        markInvalid();
        break;
    }
}

void ConvertGray16iToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        const int shift = bitsUsed_;
        // Samples above the bits used saturate instead of wrapping.
        auto to8 = [shift](unsigned v) {
            // Divides by 2^bits, not by the largest sample: with 12 bits, 2048 gives 522240 >> 12
            // = 127 and 4095 gives 254. The product fits in 32 bits even for 65535.
            const unsigned g = (v * 255u) >> shift;
            // With 12 bits used a stray 5000 gives 1275000 >> 12 = 311, which a bare cast would
            // turn into 55.
            return static_cast<unsigned char>(g > 255 ? 255 : g);
        };
        switch (target_) {
        case DMA::Rgb:
            for (int i = 0; i < count; ++i)
                storeGrayRgba(out + 4 * i, to8(load<std::uint16_t>(in + 2 * i)));
            break;
        case DMA::Gray:
            for (int i = 0; i < count; ++i)
                out[i] = to8(load<std::uint16_t>(in + 2 * i));
            break;
        case DMA::Rgb16i:
            for (int i = 0; i < count; ++i) {
                const std::uint16_t v = load<std::uint16_t>(in + 2 * i);
                // The sample is repeated without scaling to 16 bits, so 12-bit data stays within 0
                // to 4095, while the fourth word is full scale.
                const std::uint16_t px[4] = {v, v, v, 0xFFFF};
                std::memcpy(out + 8 * i, px, sizeof px);
            }
            break;
        case DMA::Gray16f:
            // The number itself is converted, 1000 to 1000.0, with no division by the range. A
            // half holds whole numbers exactly only up to 2048; larger ones may lose their low
            // bits.
            for (int i = 0; i < count; ++i)
                store<std::uint16_t>(out + 2 * i, ColorMath::halfBits(static_cast<float>(load<std::uint16_t>(in + 2 * i))));
            break;
        case DMA::Gray32f:
            // Unscaled as for halves, but exact, since a float's 24-bit significand holds every
            // 16-bit integer.
            for (int i = 0; i < count; ++i)
                store<float>(out + 4 * i, static_cast<float>(load<std::uint16_t>(in + 2 * i)));
            break;
        case DMA::Gray32i:
            for (int i = 0; i < count; ++i)
                store<std::uint32_t>(out + 4 * i, load<std::uint16_t>(in + 2 * i));
            break;
        default:
            break;
        }
    });
}

void ConvertGray16iToKernel::convertPixel(ImagePixel& pixel) const
{
    // A pixel of another type is left untouched, so a converted pixel can pass through again
    // without harm to its value.
    if (pixel.pixelType != DMA::PixelGray16i || !isValid())
        return;
    const unsigned char* v = pixel.value;
    unsigned char converted[16] = {};
    // Runs the row code on one pixel so that both paths give the same result. The separate buffer
    // keeps the source bytes intact until setPixel replaces them.
    convertRow(v, converted, 1);
    // Each type and byte count must match what convertRow writes for that target; a new target
    // needs a case in the constructor, in convertRow and here.
    switch (target_) {
    case DMA::Rgb: setPixel(pixel, DMA::PixelRgba8Order1, converted, 4); break;
    case DMA::Gray: setPixel(pixel, DMA::PixelGray8, converted, 1); break;
    case DMA::Rgb16i: setPixel(pixel, DMA::PixelRgba16iOrder1, converted, 8); break;
    case DMA::Gray16f: setPixel(pixel, DMA::PixelGray16f, converted, 2); break;
    case DMA::Gray32f: setPixel(pixel, DMA::PixelGray32f, converted, 4); break;
    // Only Gray32i gets here, as the other valid targets have their own case and invalid kernels
    // have already returned.
    default: setPixel(pixel, DMA::PixelGray32i, converted, 4); break;
    }
}

// ---- ConvertGray16fToKernel ----

ConvertGray16fToKernel::ConvertGray16fToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target)
{
    switch (target) {
    case DMA::Rgb: setOutput(rgb24Model()); break;
    case DMA::Gray: setOutput(new RgbGrayModel()); break;
    // 48 bits used, though each pixel takes four half-words in the row.
    case DMA::Rgb16f: setOutput(new RgbModel16f(48)); break;
    default:
        setOutput(input.clone());
        markInvalid();
        break;
    }
}

void ConvertGray16fToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Halves are taken as 0.0 to 1.0, so 1.0 becomes 255. Values outside that range are left
        // to clampToByte, without which the narrowing to a byte would not be defined.
        auto to8 = [](std::uint16_t h) { return ColorMath::clampToByte(ColorMath::halfToFloat(h) * 255.0f); };
        switch (target_) {
        case DMA::Rgb:
            for (int i = 0; i < count; ++i)
                storeGrayRgba(out + 4 * i, to8(load<std::uint16_t>(in + 2 * i)));
            break;
        case DMA::Gray:
            for (int i = 0; i < count; ++i)
                out[i] = to8(load<std::uint16_t>(in + 2 * i));
            break;
        case DMA::Rgb16f:
            // The fourth half-word is unused at 48 bits; it carries a fixed pattern.
            for (int i = 0; i < count; ++i) {
                const std::uint16_t h = load<std::uint16_t>(in + 2 * i);
                // The half's bits are copied without a trip through float, so the three channels
                // equal the source exactly, infinities and NaN included.
                const std::uint16_t px[4] = {h, h, h, 0xFFE0};
                std::memcpy(out + 8 * i, px, sizeof px);
            }
            break;
        default:
            break;
        }
    });
}

void ConvertGray16fToKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelGray16f || !isValid())
        return;
    // Eight bytes is the widest result here, the four half-words of RGB16f.
    unsigned char converted[8] = {};
    convertRow(pixel.value, converted, 1);
    if (target_ == DMA::Rgb16f)
        setPixel(pixel, DMA::PixelRgba16fOrder1, converted, 8);
    else
        setGrayPixel(pixel, target_, converted[0]);
}

// ---- ConvertGray32fToKernel ----

ConvertGray32fToKernel::ConvertGray32fToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target)
{
    switch (target) {
    case DMA::Rgb: setOutput(rgb24Model()); break;
    case DMA::Gray: setOutput(new RgbGrayModel()); break;
    // 96 bits used, but a pixel takes 16 bytes in the row because a fourth float is written.
    case DMA::Rgb32f: setOutput(new RgbModel32f(96)); break;
    default:
        setOutput(input.clone());
        markInvalid();
        break;
    }
}

void ConvertGray32fToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // The same 0.0 to 1.0 scale as for halves, so a picture gives matching 8-bit output from
        // either model when its values are exact in both.
        auto to8 = [](float f) { return ColorMath::clampToByte(f * 255.0f); };
        switch (target_) {
        case DMA::Rgb:
            for (int i = 0; i < count; ++i)
                storeGrayRgba(out + 4 * i, to8(load<float>(in + 4 * i)));
            break;
        case DMA::Gray:
            for (int i = 0; i < count; ++i)
                out[i] = to8(load<float>(in + 4 * i));
            break;
        case DMA::Rgb32f:
            for (int i = 0; i < count; ++i) {
                const float f = load<float>(in + 4 * i);
                // The float value is not clamped, so samples below 0.0 or above 1.0 pass on to the
                // RGB model; the fourth float is opaque alpha.
                const float px[4] = {f, f, f, 1.0f};
                std::memcpy(out + 16 * i, px, sizeof px);
            }
            break;
        default:
            break;
        }
    });
}

void ConvertGray32fToKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelGray32f || !isValid())
        return;
    // Must hold four floats; the buffer size used for halves would be too small for RGB32f.
    unsigned char converted[16] = {};
    convertRow(pixel.value, converted, 1);
    if (target_ == DMA::Rgb32f)
        setPixel(pixel, DMA::PixelRgba32fOrder1, converted, 16);
    else
        setGrayPixel(pixel, target_, converted[0]);
}

// ---- ConvertGray32iToKernel ----

ConvertGray32iToKernel::ConvertGray32iToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target)
{
    const int bits = KernelSupport::modelAs<RgbGrayModel32i>(input).bitsUsedPerPixel();
    // Below 32 bits the divisor is 2^bits, so 16-bit 65535 gives 254. At 32 bits it is the largest
    // sample, so 0xFFFFFFFF gives exactly 255. The shift is done on a 64-bit one.
    scale_ = bits < 32 ? (1ull << bits) : 0xFFFFFFFFull;
    switch (target) {
    case DMA::Rgb: setOutput(rgb24Model()); break;
    case DMA::Gray: setOutput(new RgbGrayModel()); break;
    default:
        setOutput(input.clone());
        markInvalid();
        break;
    }
}

void ConvertGray32iToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        const unsigned long long scale = scale_;
        auto to8 = [scale](std::uint32_t v) {
            // The 64-bit factor widens the product: 0x80000000 x 255 would overflow 32 bits, but
            // here gives 127 at full scale. Samples above the bits used are capped: with 16 bits,
            // 70000 gives 272 and becomes 255.
            const unsigned long long g = v * 255ull / scale;
            return static_cast<unsigned char>(g > 255 ? 255 : g);
        };
        if (target_ == DMA::Rgb) {
            for (int i = 0; i < count; ++i)
                storeGrayRgba(out + 4 * i, to8(load<std::uint32_t>(in + 4 * i)));
        } else if (target_ == DMA::Gray) {
            for (int i = 0; i < count; ++i)
                out[i] = to8(load<std::uint32_t>(in + 4 * i));
        }
    });
}

void ConvertGray32iToKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelGray32i || !isValid())
        return;
    // Four bytes cover both valid targets; for gray only the first is written.
    unsigned char converted[4] = {};
    convertRow(pixel.value, converted, 1);
    setGrayPixel(pixel, target_, converted[0]);
}

// ---- into the high-precision models ----

ConvertToGray16iKernel::ConvertToGray16iKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel16i()), order_(orderOf(input)) {}

void ConvertToGray16iKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            std::uint16_t r, g, b;
            readRgb(in + 8 * i, order_, r, g, b);
            // The 0.5 goes in before the narrowing, and the clamp comes last so that the added
            // half cannot push a full-scale gray past 65535. convertPixel uses the same expression
            // and the two must stay alike.
            store<std::uint16_t>(out + 2 * i, ColorMath::clampToU16(ColorMath::weightedGray(r, g, b) + 0.5));
        }
    });
}

void ConvertToGray16iKernel::convertPixel(ImagePixel& pixel) const
{
    // Just the already converted type is turned away; other types are read as 16-bit RGB, so
    // callers must pass pixels of this kernel's input.
    if (pixel.pixelType == DMA::PixelGray16i)
        return;
    std::uint16_t r, g, b;
    // The order is worked out for this pixel from its type tag as well as order_, while a row
    // relies on order_ alone. The channels go into locals before setPixelValue overwrites the
    // pixel.
    readRgb(pixel.value, orderOfPixel(pixel, DMA::PixelRgba16iOrder1, DMA::PixelRgba16iOrder2, order_), r, g, b);
    setPixelValue(pixel, DMA::PixelGray16i, ColorMath::clampToU16(ColorMath::weightedGray(r, g, b) + 0.5));
}

ConvertToGray16fKernel::ConvertToGray16fKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel16f()), order_(orderOf(input)) {}

namespace {

inline std::uint16_t grayOfHalves(const unsigned char* p, DMA::ChannelOrder order)
{
    // These are half bit patterns, not numbers: 1.0 is stored as 0x3C00, or 15360. They must be
    // widened to float before weighting, and the gray packed back into a half afterwards.
    std::uint16_t r, g, b;
    readRgb(p, order, r, g, b);
    using ColorMath::halfToFloat;
    return ColorMath::halfBits(
        static_cast<float>(ColorMath::weightedGray(halfToFloat(r), halfToFloat(g), halfToFloat(b))));
}

inline float grayOfFloats(const unsigned char* p, DMA::ChannelOrder order)
{
    float r, g, b;
    readRgb(p, order, r, g, b);
    // Neither rounded to a step nor clamped here, so gray outside 0.0 to 1.0 is kept.
    return static_cast<float>(ColorMath::weightedGray(r, g, b));
}

}  // namespace

void ConvertToGray16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Input pixels are 8 bytes apart even when the model uses 48 bits, so the unused fourth
        // half-word is stepped over. Rows and single pixels share grayOfHalves and cannot drift
        // apart.
        for (int i = 0; i < count; ++i)
            store<std::uint16_t>(out + 2 * i, grayOfHalves(in + 8 * i, order_));
    });
}

void ConvertToGray16fKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType == DMA::PixelGray16f)
        return;
    const auto order = orderOfPixel(pixel, DMA::PixelRgba16fOrder1, DMA::PixelRgba16fOrder2, order_);
    setPixelValue(pixel, DMA::PixelGray16f, grayOfHalves(pixel.value, order));
}

ConvertToGray32fKernel::ConvertToGray32fKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel32f()), order_(orderOf(input)) {}

void ConvertToGray32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Steps 16 bytes in and 4 out; the fourth float of each input pixel takes no part in the
        // gray.
        for (int i = 0; i < count; ++i)
            store<float>(out + 4 * i, grayOfFloats(in + 16 * i, order_));
    });
}

void ConvertToGray32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType == DMA::PixelGray32f)
        return;
    const auto order = orderOfPixel(pixel, DMA::PixelRgba32fOrder1, DMA::PixelRgba32fOrder2, order_);
    setPixelValue(pixel, DMA::PixelGray32f, grayOfFloats(pixel.value, order));
}

ConvertToGray32iKernel::ConvertToGray32iKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel32i()), order_(orderOf(input)) {}

void ConvertToGray32iKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            unsigned char r, g, b;
            readRgb(in + 4 * i, order_, r, g, b);
            // The 8-bit gray is stored as it is, not stretched to 32 bits: white is 255, not
            // 0xFFFFFFFF.
            store<std::uint32_t>(out + 4 * i, ColorMath::gray8(r, g, b));
        }
    });
}

void ConvertToGray32iKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType == DMA::PixelGray32i)
        return;
    const auto order = orderOfPixel(pixel, DMA::PixelRgba8Order1, DMA::PixelRgba8Order2, order_);
    unsigned char r, g, b;
    readRgb(pixel.value, order, r, g, b);
    // The cast gives the value the same 32-bit type that convertRow stores, so a pixel and a row
    // sample have one layout.
    setPixelValue(pixel, DMA::PixelGray32i, std::uint32_t(ColorMath::gray8(r, g, b)));
}

}  // namespace Imgo
