// Conversion kernels of the packed RGB models.
#include "image/color/packed_rgb_kernels.h"

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/kernel_support.h"
#include "image/color/packed_pixels.h"
#include "image/color/row_dispatch.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

using DMA = DataModelAttributes;
using ColorMath::load;
using ColorMath::store;
using KernelSupport::modelAs;
using KernelSupport::setPixel;
using KernelSupport::setPixelValue;
namespace PP = PackedPixels;

namespace {

// Both orders are accepted, whatever the order of the model, because the convertPixel methods that
// use this test work out the order for each pixel.
bool is5bPixel(const ImagePixel& p)
{
    return p.pixelType == DMA::PixelRgb5bOrder1 || p.pixelType == DMA::PixelRgb5bOrder2;
}

bool is10Pixel(const ImagePixel& p)
{
    return p.pixelType == DMA::PixelRgb10Order1 || p.pixelType == DMA::PixelRgb10Order2;
}

DMA::ChannelOrder pixel5bOrder(const ImagePixel& p, DMA::ChannelOrder model)
{
    return orderOfPixel(p, DMA::PixelRgb5bOrder1, DMA::PixelRgb5bOrder2, model);
}

DMA::ChannelOrder pixel10Order(const ImagePixel& p, DMA::ChannelOrder model)
{
    return orderOfPixel(p, DMA::PixelRgb10Order1, DMA::PixelRgb10Order2, model);
}

DataModel* rgba8Model() { return new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA); }

// Red always goes first, matching the order of rgba8Model. Any swap of the input order has already
// happened in decode5b.
inline void store8(unsigned char* out, const PP::Channels8& c)
{
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = c.alpha;
}

// Four channels of type T from field tables (5-bit, 6-bit) for one 16-bit pixel.
template <class T>
inline void expand5bWide(std::uint16_t p, DMA::BitFields fields, DMA::ChannelOrder order, const T* five, const T* six,
                         T one, T zero, T* px)
{
    // Unknown bit fields give opaque black, the same answer as expand5bTo8, and keep decode5b from
    // being called outside its precondition.
    if (!PP::isKnown5b(fields)) {
        px[0] = px[1] = px[2] = zero;
        px[3] = one;
        return;
    }
    const PP::Fields f = PP::decode5b(p, fields, order);
    // A 5-6-5 green runs up to 63, past the 32 entries of the 5-bit table, so it needs the 6-bit
    // one.
    const bool wideGreen = fields == DMA::BitFields565;
    px[0] = five[f.red];
    px[1] = wideGreen ? six[f.green] : five[f.green];
    px[2] = five[f.blue];
    // Alpha is a single bit, so it is fully on or off. decode5b reports 1 for 5-6-5, which makes
    // those pixels opaque.
    px[3] = f.alpha ? one : zero;
}

template <class T>
inline void expand10Wide(std::uint32_t p, DMA::ChannelOrder order, const T* channel, const T* alpha, T* px)
{
    // decode10 masks its fields to 0..1023 and 0..3, so `channel` must have 1024 entries and
    // `alpha` 4. The fields come back red first, whatever the order of the input.
    const PP::Fields f = PP::decode10(p, order);
    px[0] = channel[f.red];
    px[1] = channel[f.green];
    px[2] = channel[f.blue];
    px[3] = alpha[f.alpha];
}

unsigned char gray10(std::uint32_t p, DMA::ChannelOrder order)
{
    const PP::Fields f = PP::decode10(p, order);
    // The gray is weighed and rounded at 10 bits and only then reduced to 8, which keeps the
    // precision of the input in the sum.
    unsigned g10 = static_cast<unsigned>(ColorMath::weightedGray(f.red, f.green, f.blue) + 0.5);
    // The clamp keeps the narrowing below in range: 1023 gives exactly 255, while 1028 would give
    // 256 and wrap to 0.
    if (g10 > 1023)
        g10 = 1023;
    // The division truncates, so a 10-bit gray of 512 becomes 127 (130560 / 1023 = 127.6).
    return static_cast<unsigned char>(g10 * 255 / 1023);
}

// With 30 bits in use the top two bits carry no alpha, and the table builders below make all four
// alpha entries opaque.
bool hasAlpha10(const DataModel& input) { return input.bitsUsedPerPixel() != 30; }

}  // namespace

// Adding 127 before the division rounds to the nearest of the four levels: 42 gives 253 / 255 = 0,
// 43 gives 256 / 255 = 1, and 255 gives 892 / 255 = 3.
unsigned alphaTo2Bits(unsigned char alpha) { return (alpha * 3u + 127u) / 255u; }

// ---- Rgb5bToGrayKernel ----

Rgb5bToGrayKernel::Rgb5bToGrayKernel(const DataModel& input) : ColorKernel(new RgbGrayModel())
{
    // The cast gives null for any other model class. The kernel is then marked invalid, and the
    // default model below only serves to give fields_ and order_ definite values.
    const auto* packed = dynamic_cast<const RgbModel5b*>(&input);
    if (packed == nullptr)
        markInvalid();
    const RgbModel5b& model = packed != nullptr ? *packed : KernelSupport::defaultModel<RgbModel5b>();
    fields_ = model.bitFields();
    order_ = orderOf(model);
}

void Rgb5bToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            const PP::Channels8 c = PP::expand5bTo8(load<std::uint16_t>(in + 2 * i), fields_, order_);
            // Unknown bit fields give gray 0 here and in convertPixel, so rows and single pixels
            // agree.
            out[i] = PP::isKnown5b(fields_) ? ColorMath::gray8(c.red, c.green, c.blue) : 0;
        }
    });
}

void Rgb5bToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    // A pixel of another type is left as it is. The input chain has already run on it in
    // KernelConverter::convertColor, so its type shows how far that chain got.
    if (!is5bPixel(pixel) || !isValid())
        return;
    unsigned char g = 0;
    if (PP::isKnown5b(fields_)) {
        const PP::Channels8 c = PP::expand5bTo8(load<std::uint16_t>(pixel.value), fields_, pixel5bOrder(pixel, order_));
        g = ColorMath::gray8(c.red, c.green, c.blue);
    }
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

// ---- Rgb5bToRgb8Kernel ----

Rgb5bToRgb8Kernel::Rgb5bToRgb8Kernel(const DataModel& input) : ColorKernel(rgba8Model())
{
    const RgbModel5b& model = modelAs<RgbModel5b>(input);
    fields_ = model.bitFields();
    order_ = orderOf(model);
}

void Rgb5bToRgb8Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // In 5-5-5 order 2 the pixel 0xFC00 has the alpha bit set and 31 in its high field, so it
        // becomes 255, 0, 0, 255.
        for (int i = 0; i < count; ++i)
            store8(out + 4 * i, PP::expand5bTo8(load<std::uint16_t>(in + 2 * i), fields_, order_));
    });
}

void Rgb5bToRgb8Kernel::convertPixel(ImagePixel& pixel) const
{
    if (!is5bPixel(pixel))
        return;
    unsigned char rgba[4];
    // The result is built in a local array because pixel.value is still the source while it is
    // being decoded.
    store8(rgba, PP::expand5bTo8(load<std::uint16_t>(pixel.value), fields_, pixel5bOrder(pixel, order_)));
    setPixel(pixel, DMA::PixelRgba8Order1, rgba, 4);
}

// ---- Rgb5bToRgb16fKernel / Rgb5bToRgb32fKernel ----

Rgb5bToRgb16fKernel::Rgb5bToRgb16fKernel(const DataModel& input) : ColorKernel(new RgbModel16f())
{
    const RgbModel5b& model = modelAs<RgbModel5b>(input);
    fields_ = model.bitFields();
    order_ = orderOf(model);
    // The tables hold each possible field value as a fraction of its maximum, so entry 31 here and
    // entry 63 below are exactly 1.0. Rows then need only lookups, with no division or half
    // conversion per pixel.
    for (int c = 0; c < 32; ++c)
        five_[c] = ColorMath::halfBits(static_cast<float>(c / 31.0));
    for (int c = 0; c < 64; ++c)
        six_[c] = ColorMath::halfBits(static_cast<float>(c / 63.0));
}

void Rgb5bToRgb16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            std::uint16_t px[4];
            // The element type is spelled out because the literal 0 would otherwise deduce int and
            // clash with the 16-bit tables. All-zero bits are also the half value 0.0, so no
            // conversion is needed for it.
            expand5bWide<std::uint16_t>(load<std::uint16_t>(in + 2 * i), fields_, order_, five_, six_, ColorMath::kHalfOne,
                                        0, px);
            // Copying bytes avoids assuming that the output row is aligned for 16-bit values.
            std::memcpy(out + 8 * i, px, sizeof px);
        }
    });
}

void Rgb5bToRgb16fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!is5bPixel(pixel))
        return;
    std::uint16_t px[4];
    expand5bWide<std::uint16_t>(load<std::uint16_t>(pixel.value), fields_, pixel5bOrder(pixel, order_), five_, six_,
                                ColorMath::kHalfOne, 0, px);
    setPixel(pixel, DMA::PixelRgba16fOrder1, px, sizeof px);
}

Rgb5bToRgb32fKernel::Rgb5bToRgb32fKernel(const DataModel& input) : ColorKernel(new RgbModel32f())
{
    const RgbModel5b& model = modelAs<RgbModel5b>(input);
    fields_ = model.bitFields();
    order_ = orderOf(model);
    // These are the same fractions as in the half kernel, kept as floats, so the two kernels
    // differ only in the precision of the result.
    for (int c = 0; c < 32; ++c)
        five_[c] = static_cast<float>(c / 31.0);
    for (int c = 0; c < 64; ++c)
        six_[c] = static_cast<float>(c / 63.0);
}

void Rgb5bToRgb32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            float px[4];
            // Each 2-byte pixel grows to 16 bytes, so input and output must not share a buffer:
            // the first write would cover the next seven source pixels.
            expand5bWide<float>(load<std::uint16_t>(in + 2 * i), fields_, order_, five_, six_, 1.0f, 0.0f, px);
            std::memcpy(out + 16 * i, px, sizeof px);
        }
    });
}

void Rgb5bToRgb32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!is5bPixel(pixel))
        return;
    float px[4];
    expand5bWide<float>(load<std::uint16_t>(pixel.value), fields_, pixel5bOrder(pixel, order_), five_, six_, 1.0f,
                        0.0f, px);
    setPixel(pixel, DMA::PixelRgba32fOrder1, px, sizeof px);
}

// ---- SwabRgb5bKernel ----

SwabRgb5bKernel::SwabRgb5bKernel(const DataModel& input) : ColorKernel(nullptr)
{
    const RgbModel5b& model = modelAs<RgbModel5b>(input);
    fields_ = model.bitFields();
    order_ = orderOf(model);
    // convertPixel compares against this exact type, so it must name the order that swap5b decodes
    // from.
    inputType_ = order_ == DMA::OrderBGRA ? DMA::PixelRgb5bOrder2 : DMA::PixelRgb5bOrder1;
    // The output needs the order and bit fields of the input, which are read only in this body.
    // That is why the base was given nullptr and the model is set here.
    setOutput(new RgbModel5b(RgbModelAttributes::RgbaChannels, otherChannelOrder(order_), fields_));
}

namespace {

inline std::uint16_t swap5b(std::uint16_t p, DMA::BitFields fields, DMA::ChannelOrder from)
{
    // pack5b accepts known bit fields only, so a pixel with any other layout passes through
    // unchanged.
    if (!PP::isKnown5b(fields))
        return p;
    // The raw fields are moved without scaling to 8 bits, so the swap loses nothing. The 5-6-5
    // order-2 pixel 0xF800 has red 31 in its high field and comes out as 0x001F.
    const PP::Fields f = PP::decode5b(p, fields, from);
    const PP::Channels8 c = {static_cast<unsigned char>(f.red), static_cast<unsigned char>(f.green),
                             static_cast<unsigned char>(f.blue), static_cast<unsigned char>(f.alpha)};
    return PP::pack5b(c, fields, otherChannelOrder(from));
}

}  // namespace

void SwabRgb5bKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Each pixel is loaded whole before its result is stored at the same offset, so the loop
        // works with in == out, as SwabRgb5b runs it.
        for (int i = 0; i < count; ++i)
            store<std::uint16_t>(out + 2 * i, swap5b(load<std::uint16_t>(in + 2 * i), fields_, order_));
    });
}

void SwabRgb5bKernel::convertPixel(ImagePixel& pixel) const
{
    // Only the input order is accepted, unlike in the widening kernels. A pixel already in the
    // output order would otherwise be swapped back.
    if (pixel.pixelType != inputType_)
        return;
    setPixelValue(pixel, outputModel().pixelType(), swap5b(load<std::uint16_t>(pixel.value), fields_, order_));
}

// ---- 10-bit RGB ----

Rgb10ToGrayKernel::Rgb10ToGrayKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel()), order_(orderOf(input)) {}

void Rgb10ToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Four bytes shrink to one per pixel. The order comes from the connected model here, but
        // from the pixel and the model together in convertPixel.
        for (int i = 0; i < count; ++i)
            out[i] = gray10(load<std::uint32_t>(in + 4 * i), order_);
    });
}

void Rgb10ToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    if (!is10Pixel(pixel))
        return;
    const unsigned char g = gray10(load<std::uint32_t>(pixel.value), pixel10Order(pixel, order_));
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

Rgb10ToRgb8Kernel::Rgb10ToRgb8Kernel(const DataModel& input) : ColorKernel(rgba8Model()), order_(orderOf(input))
{
    // The 1024 entries replace a floating-point division per channel. scale10To8 truncates, so 512
    // maps to 127 and only 1023 reaches 255.
    for (unsigned c = 0; c < 1024; ++c)
        channel_[c] = PP::scale10To8(c);
    // When the input has no alpha, all four entries are 255, so whatever the top two bits hold
    // cannot change the result.
    for (unsigned a = 0; a < 4; ++a)
        alpha_[a] = hasAlpha10(input) ? PP::scale2To8(a) : 255;
}

void Rgb10ToRgb8Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // The output elements are single bytes, so they can be written straight into the row. The
        // half and float kernels go through a local array instead.
        for (int i = 0; i < count; ++i)
            expand10Wide<unsigned char>(load<std::uint32_t>(in + 4 * i), order_, channel_, alpha_, out + 4 * i);
    });
}

void Rgb10ToRgb8Kernel::convertPixel(ImagePixel& pixel) const
{
    if (!is10Pixel(pixel))
        return;
    unsigned char rgba[4];
    expand10Wide<unsigned char>(load<std::uint32_t>(pixel.value), pixel10Order(pixel, order_), channel_, alpha_, rgba);
    setPixel(pixel, DMA::PixelRgba8Order1, rgba, 4);
}

Rgb10ToRgb16fKernel::Rgb10ToRgb16fKernel(const DataModel& input)
    : ColorKernel(new RgbModel16f()), order_(orderOf(input))
{
    for (int c = 0; c < 1024; ++c)
        channel_[c] = ColorMath::halfBits(static_cast<float>(c / 1023.0));
    // The 2-bit alpha stands for 0, 1/3, 2/3 or 1. Inputs without alpha get 1.0 in every entry, as
    // in the 8-bit kernel.
    for (int a = 0; a < 4; ++a)
        alpha_[a] = hasAlpha10(input) ? ColorMath::halfBits(static_cast<float>(a / 3.0)) : ColorMath::kHalfOne;
}

void Rgb10ToRgb16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            std::uint16_t px[4];
            expand10Wide<std::uint16_t>(load<std::uint32_t>(in + 4 * i), order_, channel_, alpha_, px);
            std::memcpy(out + 8 * i, px, sizeof px);
        }
    });
}

void Rgb10ToRgb16fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!is10Pixel(pixel))
        return;
    std::uint16_t px[4];
    // The pixel goes through the same tables and helper as the rows, so both give the same values
    // for the same order.
    expand10Wide<std::uint16_t>(load<std::uint32_t>(pixel.value), pixel10Order(pixel, order_), channel_, alpha_, px);
    setPixel(pixel, DMA::PixelRgba16fOrder1, px, sizeof px);
}

Rgb10ToRgb32fKernel::Rgb10ToRgb32fKernel(const DataModel& input)
    : ColorKernel(new RgbModel32f()), order_(orderOf(input))
{
    // Each step is 1/1023, computed in double and narrowed once, and entry 1023 is exactly 1.0.
    for (int c = 0; c < 1024; ++c)
        channel_[c] = static_cast<float>(c / 1023.0);
    for (int a = 0; a < 4; ++a)
        alpha_[a] = hasAlpha10(input) ? static_cast<float>(a / 3.0) : 1.0f;
}

void Rgb10ToRgb32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i) {
            float px[4];
            expand10Wide<float>(load<std::uint32_t>(in + 4 * i), order_, channel_, alpha_, px);
            // Four floats take 16 bytes, so the output position advances four times as fast as the
            // input and the two rows must be separate.
            std::memcpy(out + 16 * i, px, sizeof px);
        }
    });
}

void Rgb10ToRgb32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!is10Pixel(pixel))
        return;
    float px[4];
    expand10Wide<float>(load<std::uint32_t>(pixel.value), pixel10Order(pixel, order_), channel_, alpha_, px);
    setPixel(pixel, DMA::PixelRgba32fOrder1, px, sizeof px);
}

SwabRgb10Kernel::SwabRgb10Kernel(const DataModel& input)
    : ColorKernel(new RgbModel10(input.bitsUsedPerPixel() == 32 ? RgbModelAttributes::RgbaChannels
                                                                : RgbModelAttributes::RgbChannels,
                                 otherChannelOrder(orderOf(input)))),
      inputType_(orderOf(input) == DMA::OrderBGRA ? DMA::PixelRgb10Order2 : DMA::PixelRgb10Order1)
{
}

namespace {

inline std::uint32_t swap10(std::uint32_t p)
{
    // The first mask keeps the alpha in bits 30-31 and green in bits 10-19, while the outer fields
    // trade places: 0x000003FF becomes 0x3FF00000. The exchange is its own inverse, so no order
    // has to be passed in.
    return (p & 0xC00FFC00u) | (p & 0x3FFu) << 20 | ((p >> 20) & 0x3FFu);
}

}  // namespace

void SwabRgb10Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // Loading the whole pixel before storing it lets SwabRgb10 convert within the caller's
        // row.
        for (int i = 0; i < count; ++i)
            store<std::uint32_t>(out + 4 * i, swap10(load<std::uint32_t>(in + 4 * i)));
    });
}

void SwabRgb10Kernel::convertPixel(ImagePixel& pixel) const
{
    // swap10 cannot tell the orders apart, so this test is what stops a pixel already in the
    // output order from being exchanged again.
    if (pixel.pixelType != inputType_)
        return;
    setPixelValue(pixel, outputModel().pixelType(), swap10(load<std::uint32_t>(pixel.value)));
}

// ---- gray and bitonal into the packed models ----

ConvertToRgb5bKernel::ConvertToRgb5bKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(new RgbModel5b(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA, DMA::BitFields555)), table_{}
{
    // Returning here leaves table_ zeroed, and the isValid checks in convertRow and convertPixel
    // keep it from being used.
    if (source != DMA::Bitonal) {
        markInvalid();
        return;
    }
    const BitonalModel& bitonal = modelAs<BitonalModel>(input);
    // Black has no colour bits and white has all 15, so only the alpha bit varies. Any alpha above
    // 0 sets it, just as in pack5b: an alpha of 1 already gives 0x8000 for black.
    const std::uint16_t black = bitonal.alpha(0) > 0 ? 0x8000 : 0x0000;
    const std::uint16_t white = bitonal.alpha(1) > 0 ? 0xFFFF : 0x7FFF;
    std::memcpy(table_[0].bytes, &black, 2);
    std::memcpy(table_[1].bytes, &white, 2);
}

void ConvertToRgb5bKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // An invalid kernel leaves the output row untouched.
        if (isValid())
            RowKernels::expandBits<2>(in, out, count, table_);
    });
}

void ConvertToRgb5bKernel::convertPixel(ImagePixel& pixel) const
{
    if (is5bPixel(pixel) || !isValid())
        return;
    // Any nonzero first byte selects the white entry, so the value need not be exactly 1.
    setPixel(pixel, DMA::PixelRgb5bOrder2, table_[pixel.value[0] != 0].bytes, 2);
}

ConvertToRgb10Kernel::ConvertToRgb10Kernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(new RgbModel10(32)), source_(source), table_{}
{
    // The entries are stored as the bytes of a native 32-bit value, the same form in which the
    // 10-bit kernels load their pixels.
    auto put = [this](int index, std::uint32_t value) { std::memcpy(table_[index].bytes, &value, 4); };
    if (source == DMA::Gray) {
        for (unsigned g = 0; g < 256; ++g) {
            // Both ends are exact, 0 to 0 and 255 to 1023, and values between are truncated: 128
            // gives 130944 / 255 = 513.
            const std::uint32_t c = g * 1023 / 255;
            // The two top bits make the entry opaque, and the gray is repeated in all three
            // fields, so 128 becomes 0xE0180601.
            put(static_cast<int>(g), 0xC0000000u | c << 20 | c << 10 | c);
        }
    } else if (source == DMA::Bitonal) {
        const BitonalModel& bitonal = modelAs<BitonalModel>(input);
        // Bitonal input uses only entries 0 and 1. The 8-bit alpha is reduced to the two top bits,
        // so an alpha of 128 gives level 2, which makes black 0x80000000 and white 0xBFFFFFFF.
        put(0, std::uint32_t(alphaTo2Bits(bitonal.alpha(0))) << 30);
        put(1, 0x3FFFFFFFu | std::uint32_t(alphaTo2Bits(bitonal.alpha(1))) << 30);
    } else {
        markInvalid();
    }
}

void ConvertToRgb10Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // The branches mirror those of the constructor, so a source that was refused there matches
        // neither and nothing is written.
        if (source_ == DMA::Gray)
            RowKernels::expandIndexed<4>(in, out, count, table_);
        else if (source_ == DMA::Bitonal)
            RowKernels::expandBits<4>(in, out, count, table_);
    });
}

void ConvertToRgb10Kernel::convertPixel(ImagePixel& pixel) const
{
    if (is10Pixel(pixel) || !isValid())
        return;
    // A gray byte is itself the index and cannot leave the 256 entries. A bitonal value is first
    // reduced to 0 or 1, since only those two entries were filled.
    const unsigned index = source_ == DMA::Gray ? pixel.value[0] : unsigned(pixel.value[0] != 0);
    setPixel(pixel, DMA::PixelRgb10Order1, table_[index].bytes, 4);
}

}  // namespace Imgo
