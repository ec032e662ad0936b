// Conversion kernels of the wide RGB models.
#include "image/color/wide_rgb_kernels.h"

#include "image/color/color_math.h"
#include "image/color/gray_models.h"
#include "image/color/kernel_support.h"
#include "image/color/row_dispatch.h"

namespace Imgo {

using DMA = DataModelAttributes;
using ColorMath::halfToFloat;
using ColorMath::load;
using ColorMath::readRgb;
using ColorMath::store;
using KernelSupport::modelAs;
using KernelSupport::setPixel;

namespace {

// Copies four channels into a table entry as raw bytes, so entry.bytes needs no particular
// alignment. The assert ties the entry size to the channel type: 8 bytes go with std::uint16_t, 16
// with float.
template <class T, int N>
void putChannels(RowKernels::PixelValue<N>& entry, T c0, T c1, T c2, T c3)
{
    static_assert(N == 4 * sizeof(T));
    const T px[4] = {c0, c1, c2, c3};
    std::memcpy(entry.bytes, px, sizeof px);
}

// Fills a gray (256 entries) or bitonal (2 entries) table of four-channel pixels from
// the channel value of each gray level and of each alpha byte; false for other sources.
template <class T, int N, class Level, class Alpha>
bool fillWideTable(const DataModel& input, DMA::DataModelType source, RowKernels::PixelValue<N>* table, Level level,
                   Alpha alpha)
{
    // Gray needs only the level function and does not look at input. The value of level(255) also
    // serves as opaque alpha: 65535 for 16-bit integers, 1.0 for half and float.
    if (source == DMA::Gray) {
        for (int g = 0; g < 256; ++g) {
            const T v = level(g);
            putChannels<T, N>(table[g], v, v, v, level(255));
        }
        return true;
    }
    // When source says bitonal, input has to be a BitonalModel, because its two alpha bytes are
    // read here. Only entries 0 and 1 are filled; the rest keep the zeros set by the kernel
    // constructors.
    if (source == DMA::Bitonal) {
        const BitonalModel& bitonal = modelAs<BitonalModel>(input);
        putChannels<T, N>(table[0], level(0), level(0), level(0), alpha(bitonal.alpha(0)));
        putChannels<T, N>(table[1], level(255), level(255), level(255), alpha(bitonal.alpha(1)));
        return true;
    }
    return false;
}

// The table must have been filled for the same source: gray bytes can reach all 256 entries, bits
// only the first two. For a source of another kind nothing is written to out.
template <int N>
void expandGrayOrBits(DMA::DataModelType source, const unsigned char* in, unsigned char* out, int count,
                      const RowKernels::PixelValue<N>* table)
{
    if (source == DMA::Gray)
        RowKernels::expandIndexed<N>(in, out, count, table);
    else if (source == DMA::Bitonal)
        RowKernels::expandBits<N>(in, out, count, table);
}

template <int N>
void convertGrayOrBitPixel(ImagePixel& pixel, DMA::DataModelType source, DMA::PixelType order1, DMA::PixelType order2,
                           const RowKernels::PixelValue<N>* table)
{
    // A pixel already in either order of the target family is left alone, so its channel bytes are
    // not mistaken for a gray level or a bit.
    if (pixel.pixelType == order1 || pixel.pixelType == order2)
        return;
    // A gray byte is the index itself, so 200 picks table[200]. For bitonal, a nonzero first byte
    // counts as a set bit: 1 and 255 both pick entry 1, the white one.
    const unsigned index = source == DMA::Gray ? pixel.value[0] : unsigned(pixel.value[0] != 0);
    setPixel(pixel, order1, table[index].bytes, N);
}

// Computed in double, then the cast drops the fraction: 32768 gives about 127.502 and becomes 127,
// 65534 gives about 254.996 and becomes 254. Only 65535 reaches 255.
inline unsigned char scale16To8(std::uint16_t c) { return static_cast<unsigned char>(c / 65535.0 * 255.0); }

inline unsigned char gray16i(const unsigned char* p, DMA::ChannelOrder order)
{
    std::uint16_t r, g, b;
    readRgb(p, order, r, g, b);
    // The 0.5 makes this step round to nearest, while the step to 8 bits below truncates. The
    // clamp keeps the rounded sum within 16 bits.
    const unsigned g16 = ColorMath::clampToU16(ColorMath::weightedGray(r, g, b) + 0.5);
    // The product is at most 65535 x 255 = 16711425, so it fits a 32-bit unsigned. For g16 = 32768
    // it is 8355840, and the integer division gives 127.
    return static_cast<unsigned char>(g16 * 255u / 65535u);
}

inline unsigned char gray16f(const unsigned char* p, DMA::ChannelOrder order)
{
    std::uint16_t r, g, b;
    readRgb(p, order, r, g, b);
    const double sum = ColorMath::weightedGray(halfToFloat(r), halfToFloat(g), halfToFloat(b));
    // The trip to half and back cuts the sum to the 11 significant bits of a half before it is
    // scaled. It can move a value across a rounding boundary, so this result may differ by one
    // level from gray32f for the same colour.
    const float s = halfToFloat(ColorMath::halfBits(static_cast<float>(sum)));
    return ColorMath::clampToByte(s * 255.0f + 0.5f);
}

// The sum is scaled without the rounding to half that gray16f makes. S = 0.5 gives 127.5 + 0.5 =
// 128; S = 2.0 gives 510.5 and is clamped to 255, and a negative S ends at 0.
inline unsigned char gray32f(const unsigned char* p, DMA::ChannelOrder order)
{
    float r, g, b;
    readRgb(p, order, r, g, b);
    return ColorMath::clampToByte(ColorMath::weightedGray(r, g, b) * 255.0 + 0.5);
}

// Works only while the order-2 type of a family directly follows its order-1 type in PixelType.
// isOfFamily and the SwabRgb16xKernel constructor rely on the same numbering.
DMA::ChannelOrder pixelOrder(const ImagePixel& p, DMA::PixelType order1, DMA::ChannelOrder model)
{
    return orderOfPixel(p, order1, DMA::PixelType(order1 + 1), model);
}

// Gate of the single-pixel conversions: a pixel of another type, such as one already converted,
// does not have its bytes read as wide channels.
bool isOfFamily(const ImagePixel& p, DMA::PixelType order1)
{
    return p.pixelType == order1 || p.pixelType == order1 + 1;
}

}  // namespace

// ---- row functions ----

PIXMERE_ALWAYS_INLINE void rgb16iToRgb8Row(const unsigned char* in, unsigned char* out, int count, DMA::ChannelOrder order, bool hasAlpha)
{
    // Channel positions of red and blue. In order 2, r = 2 and b = 0, so red is read at p + 4 and
    // blue at p + 0; green and the fourth channel sit at the same place in both orders.
    const int r = order == DMA::OrderBGRA ? 2 : 0, b = 2 - r;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = in + 8 * i;
        unsigned char* o = out + 4 * i;
        // Output bytes are stored while input channels are still to be read, so in and out must
        // not share a row: in order 2, o[0] and o[1] would overwrite blue before it is loaded.
        o[0] = scale16To8(load<std::uint16_t>(p + 2 * r));
        o[1] = scale16To8(load<std::uint16_t>(p + 2));
        o[2] = scale16To8(load<std::uint16_t>(p + 2 * b));
        // Without alpha the fourth channel is not read at all, so whatever it holds cannot reach
        // the output.
        o[3] = hasAlpha ? scale16To8(load<std::uint16_t>(p + 6)) : 255;
    }
}

PIXMERE_ALWAYS_INLINE void rgb16fToRgb32fRow(const unsigned char* in, unsigned char* out, int count, DMA::ChannelOrder order, bool hasAlpha)
{
    const int r = order == DMA::OrderBGRA ? 2 : 0, b = 2 - r;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = in + 8 * i;
        // The pixel is gathered in px and copied out whole. Each output pixel takes 16 bytes
        // against 8 of input, so out needs 16 x count bytes.
        const float px[4] = {halfToFloat(load<std::uint16_t>(p + 2 * r)), halfToFloat(load<std::uint16_t>(p + 2)),
                             halfToFloat(load<std::uint16_t>(p + 2 * b)),
                             hasAlpha ? halfToFloat(load<std::uint16_t>(p + 6)) : 1.0f};
        std::memcpy(out + 16 * i, px, sizeof px);
    }
}

PIXMERE_ALWAYS_INLINE void rgb32fToRgb16fRow(const unsigned char* in, unsigned char* out, int count, DMA::ChannelOrder order, bool hasAlpha)
{
    const int r = order == DMA::OrderBGRA ? 2 : 0, b = 2 - r;
    for (int i = 0; i < count; ++i) {
        // The step is 16 bytes even for an input of 96 bits used, because the unused fourth float
        // still takes up its place.
        const unsigned char* p = in + 16 * i;
        const std::uint16_t px[4] = {
            ColorMath::halfBits(load<float>(p + 4 * r)), ColorMath::halfBits(load<float>(p + 4)),
            ColorMath::halfBits(load<float>(p + 4 * b)),
            hasAlpha ? ColorMath::halfBits(load<float>(p + 12)) : ColorMath::kHalfOne};
        std::memcpy(out + 8 * i, px, sizeof px);
    }
}

PIXMERE_ALWAYS_INLINE void swapRgb16Row(const unsigned char* in, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint16_t px[4];
        // The whole pixel is read before a byte of it is written, which is what lets in and out be
        // the same row. Only whole 16-bit values move, so integer and half channels are treated
        // alike.
        std::memcpy(px, in + 8 * i, sizeof px);
        std::swap(px[0], px[2]);
        std::memcpy(out + 8 * i, px, sizeof px);
    }
}

// ---- into the wide models ----

ConvertToRgb16iKernel::ConvertToRgb16iKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(new RgbModel16i(64)), source_(source), table_{}
{
    // The factor 257 maps the byte range exactly onto 16 bits: 0 stays 0, 128 becomes 32896 and
    // 255 becomes 65535.
    auto level = [](int g) { return static_cast<std::uint16_t>(g * 257); };
    auto alpha = [](unsigned char a) { return static_cast<std::uint16_t>(a * 257); };
    // A source that is neither gray nor bitonal leaves the table all zero and marks the kernel
    // invalid; convertPixel checks this before it uses the table.
    if (!fillWideTable<std::uint16_t, 8>(input, source, table_, level, alpha))
        markInvalid();
}

void ConvertToRgb16iKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // All arithmetic was done in the constructor; a row is only table look-ups, with the captured
    // arguments used inside the lambda.
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        expandGrayOrBits<8>(source_, in, out, count, table_);
    });
}

void ConvertToRgb16iKernel::convertPixel(ImagePixel& pixel) const
{
    if (isValid())
        convertGrayOrBitPixel<8>(pixel, source_, DMA::PixelRgba16iOrder1, DMA::PixelRgba16iOrder2, table_);
}

ConvertToRgb16fKernel::ConvertToRgb16fKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(new RgbModel16f(64)), source_(source), table_{}
{
    // The division is made in double and narrowed to float, then to half. Level 255 gives exactly
    // 1.0, which is why level(255) can stand for opaque alpha.
    auto level = [](int g) { return ColorMath::halfBits(static_cast<float>(g / 255.0)); };
    auto alpha = [](unsigned char a) { return ColorMath::halfBits(static_cast<float>(a / 255.0)); };
    if (!fillWideTable<std::uint16_t, 8>(input, source, table_, level, alpha))
        markInvalid();
}

void ConvertToRgb16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        expandGrayOrBits<8>(source_, in, out, count, table_);
    });
}

void ConvertToRgb16fKernel::convertPixel(ImagePixel& pixel) const
{
    // Skipped for an invalid kernel, whose zeroed table would turn the pixel into transparent
    // black.
    if (isValid())
        convertGrayOrBitPixel<8>(pixel, source_, DMA::PixelRgba16fOrder1, DMA::PixelRgba16fOrder2, table_);
}

ConvertToRgb32fKernel::ConvertToRgb32fKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(new RgbModel32f(128)), source_(source), table_{}
{
    // Float levels keep the 0 to 1 scale of the half table: 51 gives 0.2, rounded to the nearest
    // float.
    auto level = [](int g) { return static_cast<float>(g / 255.0); };
    auto alpha = [](unsigned char a) { return static_cast<float>(a / 255.0); };
    if (!fillWideTable<float, 16>(input, source, table_, level, alpha))
        markInvalid();
}

void ConvertToRgb32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // The entry size of 16 must match table_ and the RgbModel32f output; the 16-bit kernels
        // use 8.
        expandGrayOrBits<16>(source_, in, out, count, table_);
    });
}

void ConvertToRgb32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (isValid())
        convertGrayOrBitPixel<16>(pixel, source_, DMA::PixelRgba32fOrder1, DMA::PixelRgba32fOrder2, table_);
}

// ---- from the wide models ----

Rgb16iToGrayKernel::Rgb16iToGrayKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel()), order_(orderOf(input)) {}

void Rgb16iToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i)
            out[i] = gray16i(in + 8 * i, order_);
    });
}

void Rgb16iToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba16iOrder1))
        return;
    // The order is worked out for this pixel from its own type and the model's order, whereas
    // convertRow applies the model's order to the whole row.
    const unsigned char g = gray16i(pixel.value, pixelOrder(pixel, DMA::PixelRgba16iOrder1, order_));
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

Rgb16iToRgb8Kernel::Rgb16iToRgb8Kernel(const DataModel& input)
    : ColorKernel(new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA)), order_(orderOf(input)),
      hasAlpha_(input.bitsUsedPerPixel() != 48)
{
}

void Rgb16iToRgb8Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        rgb16iToRgb8Row(in, out, count, order_, hasAlpha_);
    });
}

void Rgb16iToRgb8Kernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba16iOrder1))
        return;
    unsigned char rgba[4];
    // Runs the row function on a single pixel, so rows and single pixels get the same values. The
    // result goes to a separate buffer because the row function cannot work in place.
    rgb16iToRgb8Row(pixel.value, rgba, 1, pixelOrder(pixel, DMA::PixelRgba16iOrder1, order_), hasAlpha_);
    setPixel(pixel, DMA::PixelRgba8Order1, rgba, 4);
}

// Alpha plays no part in the gray value, so only the channel order is kept from the input model.
Rgb16fToGrayKernel::Rgb16fToGrayKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel()), order_(orderOf(input)) {}

void Rgb16fToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i)
            out[i] = gray16f(in + 8 * i, order_);
    });
}

void Rgb16fToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba16fOrder1))
        return;
    const unsigned char g = gray16f(pixel.value, pixelOrder(pixel, DMA::PixelRgba16fOrder1, order_));
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

// The output model has 128 bits used whatever the input has, so its alpha must be filled in for an
// input of 48 bits used; hasAlpha_ makes that choice.
Rgb16fToRgb32fKernel::Rgb16fToRgb32fKernel(const DataModel& input)
    : ColorKernel(new RgbModel32f()), order_(orderOf(input)), hasAlpha_(input.bitsUsedPerPixel() != 48)
{
}

void Rgb16fToRgb32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        rgb16fToRgb32fRow(in, out, count, order_, hasAlpha_);
    });
}

void Rgb16fToRgb32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba16fOrder1))
        return;
    unsigned char px[16];
    rgb16fToRgb32fRow(pixel.value, px, 1, pixelOrder(pixel, DMA::PixelRgba16fOrder1, order_), hasAlpha_);
    setPixel(pixel, DMA::PixelRgba32fOrder1, px, 16);
}

Rgb32fToGrayKernel::Rgb32fToGrayKernel(const DataModel& input)
    : ColorKernel(new RgbGrayModel()), order_(orderOf(input)) {}

void Rgb32fToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        for (int i = 0; i < count; ++i)
            out[i] = gray32f(in + 16 * i, order_);
    });
}

void Rgb32fToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba32fOrder1))
        return;
    // g is finished before setPixel changes the pixel, since pixel.value is the source of the
    // computation.
    const unsigned char g = gray32f(pixel.value, pixelOrder(pixel, DMA::PixelRgba32fOrder1, order_));
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

// Here the output follows the input: more than 96 bits used gives an RGBA model, otherwise an RGB
// one. The model's channels and hasAlpha_ test the same condition and have to change together.
Rgb32fToRgb16fKernel::Rgb32fToRgb16fKernel(const DataModel& input)
    : ColorKernel(new RgbModel16f(input.bitsUsedPerPixel() > 96 ? RgbModelAttributes::RgbaChannels
                                                                : RgbModelAttributes::RgbChannels,
                                  DMA::OrderRGBA)),
      order_(orderOf(input)), hasAlpha_(input.bitsUsedPerPixel() > 96)
{
}

void Rgb32fToRgb16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        rgb32fToRgb16fRow(in, out, count, order_, hasAlpha_);
    });
}

void Rgb32fToRgb16fKernel::convertPixel(ImagePixel& pixel) const
{
    if (!isOfFamily(pixel, DMA::PixelRgba32fOrder1))
        return;
    unsigned char px[8];
    rgb32fToRgb16fRow(pixel.value, px, 1, pixelOrder(pixel, DMA::PixelRgba32fOrder1, order_), hasAlpha_);
    setPixel(pixel, DMA::PixelRgba16fOrder1, px, 8);
}

namespace {

// Builds the output model: same kind and same use of alpha as the input, opposite order. An input
// that is not Rgb16f is taken as RGB16i, so the caller must pass one of these two.
DataModel* swappedWideModel(const DataModel& input)
{
    const auto channels =
        input.bitsUsedPerPixel() == 64 ? RgbModelAttributes::RgbaChannels : RgbModelAttributes::RgbChannels;
    const auto order = otherChannelOrder(orderOf(input));
    if (input.dataModelType() == DMA::Rgb16f)
        return new RgbModel16f(channels, order);
    return new RgbModel16i(channels, order);
}

}  // namespace

// The base is built first, so outputModel() can be used for inputType_. For an order-1 RGB16i
// input the output type is PixelRgba16iOrder2, and subtracting 1 gives PixelRgba16iOrder1; for an
// order-2 input, 1 is added instead.
SwabRgb16xKernel::SwabRgb16xKernel(const DataModel& input)
    : ColorKernel(swappedWideModel(input)), inputType_(otherChannelOrder(orderOf(input)) == DMA::OrderBGRA
                                                           ? DMA::PixelType(outputModel().pixelType() - 1)
                                                           : DMA::PixelType(outputModel().pixelType() + 1))
{
}

void SwabRgb16xKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        swapRgb16Row(in, out, count);
    });
}

void SwabRgb16xKernel::convertPixel(ImagePixel& pixel) const
{
    // Only the exact input type is swapped. A pixel already in the output order is left alone, so
    // a second call does not swap it back.
    if (pixel.pixelType != inputType_)
        return;
    unsigned char px[8];
    swapRgb16Row(pixel.value, px, 1);
    setPixel(pixel, outputModel().pixelType(), px, 8);
}

}  // namespace Imgo
