// Horizontal shears. Every class reads its input row into the consumer's buffer and
// moves it right in place, from the last pixel down, blending each pixel with its right
// neighbour where it interpolates; the pixels left and right of the moved row are fill.
#include "transform/x_shear.h"

#include <Imath/half.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "runtime/string_buffer.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// Converting a NaN or an out-of-range double to int is undefined, so NaN becomes 0 and large
// values stop at the int limits. Fractions are cut toward zero.
int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// Throws a pointer, so a handler has to catch ImageFilterException* and not a reference.
[[noreturn]] void throwFillError(const char* name)
{
    throw new ImageFilterException(AsciiStringBuffer(name), ImageFilterException::InvalidFillPixel);
}

// first and count are in pixels, and a count below 1 writes nothing. value must hold pixelBytes
// bytes; any size other than 1, 2, 4 or 8 is filled as a 16-byte pixel.
void fillRun(unsigned char* row, int first, int count, int pixelBytes, const unsigned char* value)
{
    if (count < 1)
        return;
    unsigned char* at = row + std::size_t(first) * std::size_t(pixelBytes);
    switch (pixelBytes) {
    case 1: fillPixels8(at, value[0], count); break;
    case 2: { std::uint16_t v; std::memcpy(&v, value, 2); fillPixels16(at, v, count); break; }
    case 4: { std::uint32_t v; std::memcpy(&v, value, 4); fillPixels32(at, v, count); break; }
    case 8: { std::uint64_t v; std::memcpy(&v, value, 8); fillPixels64(at, v, count); break; }
    default: fillPixels128(at, value, count); break;
    }
}

// Sample arithmetic of the blending passes: integers in 64 bits, clamped when stored
// (a negative fraction extrapolates and may leave the type's range).
template <class T>
struct IntegerSamples {
    using Sample = T;
    using Acc = std::int64_t;
    static Acc load(T v) { return Acc(v); }
    // The share is cut toward zero: 101 at f = 0.25 gives 25. The pixel loses exactly what its
    // left neighbour gains, so no rounding error builds up along the row.
    static Acc part(Acc v, double f) { return Acc(double(v) * f); }
    // Example for 16-bit unsigned: v = 65535 at f = -0.25 has part -16383, so with no carry the
    // result is 81918 and is stored as 65535.
    static T store(Acc v)
    {
        if (v < Acc(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (v > Acc(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return T(v);
    }
};

struct FloatSamples {
    using Sample = float;
    using Acc = float;
    static Acc load(float v) { return v; }
    // The product is formed in double and narrowed once. Results are not clamped, so extrapolated
    // values pass through.
    static Acc part(Acc v, double f) { return float(double(v) * f); }
    static float store(Acc v) { return v; }
};

// Halves widened to float; the wide RGB class also rounds each part to a half.
template <bool RoundPart>
struct HalfSamples {
    using Sample = Imath::half;
    using Acc = float;
    static Acc load(Imath::half v) { return float(v); }
    static Acc part(Acc v, double f)
    {
        // With RoundPart the share is narrowed to a half before blendRow uses it, so the amount
        // subtracted and the amount carried are the same half value.
        const float p = float(double(v) * f);
        return RoundPart ? float(Imath::half(p)) : p;
    }
    static Imath::half store(Acc v) { return Imath::half(v); }
};

// Output pixel i + shift = (1 - f) p(i) + f p(i + 1), from the last pixel down. With a fill
// value (single-channel data) pixels equal to it stay unchanged and pass no carry. Without
// one, the pixel right of the row is `edge` (the fill the row is padded with): starting the
// carry at zero would blend the last pixel with black and leave half-fill at the border.
template <class Ops, int Channels>
void blendRow(unsigned char* bytes, int pixels, int shift, double f, const void* fill, const void* edge = nullptr)
{
    using S = typename Ops::Sample;
    using A = typename Ops::Acc;
    S* row = reinterpret_cast<S*>(bytes);
    S fillValue{};
    if (fill != nullptr)
        std::memcpy(&fillValue, fill, sizeof(S));
    // carry holds f times the pixel to the right. With a fill value it starts at zero, so nothing
    // from beyond the row enters the last pixel.
    A carry[Channels] = {};
    if (fill == nullptr && edge != nullptr) {
        S edgeValue[Channels];
        std::memcpy(edgeValue, edge, sizeof(edgeValue));
        for (int c = 0; c < Channels; ++c)
            carry[c] = Ops::part(Ops::load(edgeValue[c]), f);
    }
    // Going down is what allows the move in place: with shift at or above 0, a write lands on a
    // pixel already read or on the current one. Going up would overwrite pixels still to come.
    for (int i = pixels - 1; i >= 0; --i) {
        S* src = row + std::size_t(i) * Channels;
        S* dst = row + (std::size_t(i) + std::size_t(shift)) * Channels;
        if constexpr (Channels == 1) {
            // The carry is cleared as well, so the left neighbour receives no share of the fill
            // value and keeps only its own (1 - f) part.
            if (fill != nullptr && src[0] == fillValue) {
                dst[0] = src[0];
                carry[0] = A(0);
                continue;
            }
        }
        // Example with f = 0.25, pixels 100 and 200 and an edge of 0: the last pixel gives 200 -
        // 50 = 150 and carries 50, then the first gives 100 - 25 + 50 = 125.
        for (int c = 0; c < Channels; ++c) {
            const A v = Ops::load(src[c]);
            const A part = Ops::part(v, f);
            dst[c] = Ops::store(v - part + carry[c]);
            carry[c] = part;
        }
    }
}

}  // namespace

ShearInterface::~ShearInterface() = default;

Size xShearOutput(Size input, double const& shear)
{
    // k takes the sign of shear, so the product is the distance between first and last row for
    // either direction: 101 rows at 0.5 or -0.5 both add 50 columns.
    const double k = shear >= 0 ? double(input.height - 1) : double(1 - input.height);
    const double product = std::floor(k * shear + 0.5);
    // Added as doubles and clamped afterwards, because an int sum could overflow for a wide input.
    const double width = double(input.width) + double(clampToInt(product));
    return Size(clampToInt(width), input.height);
}

XShear::XShear(RowProviderInterface* input, double shear) : shear_(shear)
{
    inputSize_ = input->size();
    // Chosen so that offsets start or end at 0 and stay non-negative. With 101 rows, a shear of
    // 0.5 runs from 0 to 50, and -0.5 runs from (1 - 101) * -0.5 = 50 down to 0.
    rowBase_ = shear >= 0 ? inputSize_.height : 1;
    outputSize_ = xShearOutput(inputSize_, shear);
}

XShear::~XShear() = default;

void XShear::connect(RowProviderInterface* input, const DataModel* model, ImagePixel fill,
                     ImagePixel::PixelType first, ImagePixel::PixelType second, const char* name)
{
    // A throw from here on leaves nothing with the caller: a connected input goes with the
    // filter, one that cannot be connected is deleted here.
    RowProviderInterface* given = input;
    // A null model keeps the input in its own format. On failure the input is deleted here, so the
    // caller must not use it after the exception.
    if (!(model != nullptr ? connectInput(input, *model) : connectInput(input))) {
        delete given;
        throw new ImageFilterException(AsciiStringBuffer("No valid inputs"), ImageFilterException::NoValidInputs);
    }
    init(outputSize_);
    // The fill is converted for this filter's own model, so it has to wait until the input is
    // connected and init has run.
    convertColor(fill);
    // A null name turns the check off. Otherwise the converted fill must have one of the two
    // accepted pixel types, since its bytes are copied into rows unchanged.
    if (name != nullptr && fill.pixelType != first && fill.pixelType != second)
        throwFillError(name);
    fill_ = fill;
    source_ = this->input(0);
    rowsRemaining_ = outputSize_.height;
    // Bytes per pixel of the connected model, used for every offset and fill; it has to be read
    // after a possible conversion of the input.
    pixelBytes_ = DataModel::bitsPerPixel(dataModel().bitsPerPixel()) / 8;
}

void XShear::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    shearRow(row);
    // Counted down after the row is made, because rowOffset derives the row's position from
    // rowsRemaining_.
    --rowsRemaining_;
}

void XShear::rowOffset(int& shift, double& fraction) const
{
    const double d = double(rowBase_ - rowsRemaining_) * shear_;
    // Rounds to the nearest column, so the fraction normally lies above -0.5 and up to 0.5: an
    // offset of 2.75 gives shift 3 and fraction 0.25, and 2.25 gives shift 2 and fraction -0.25.
    shift = clampToInt(std::floor(d + 0.5));
    // The moved row must end inside the output row, so the shift may not exceed the added columns.
    const int room = outputSize_.width - inputSize_.width;
    if (shift > room)
        shift = room;
    if (shift < 0)
        shift = 0;
    // Measured from the limited shift, so it belongs to the position where the pixels are really
    // written.
    fraction = double(shift) - d;
}

void XShear::padRow(unsigned char* row) const
{
    // Fills everything right of the input pixels before they move. What the moved row does not
    // cover stays fill, so the right border needs no second pass.
    fillRun(row, inputSize_.width, outputSize_.width - inputSize_.width, pixelBytes_, fill_.value);
}

void XShear::moveRow(unsigned char* row, int shift) const
{
    if (shift > 0) {
        // Source and target overlap whenever the shift is smaller than the row, which memmove
        // allows. The left columns are filled afterwards because they held source pixels until
        // then.
        std::memmove(row + std::size_t(shift) * std::size_t(pixelBytes_), row,
                     std::size_t(inputSize_.width) * std::size_t(pixelBytes_));
        fillRun(row, 0, shift, pixelBytes_, fill_.value);
    }
}

DataXShear::DataXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, Kind kind, bool interpolated)
    : XShear(input, shear), kind_(kind), interpolated_(interpolated)
{
    // The null name means the fill's type is not checked, so the two zero pixel types are never
    // compared.
    connect(input, nullptr, fill, ImagePixel::PixelType(0), ImagePixel::PixelType(0), nullptr);
}

void DataXShear::shearRow(DataBuffer& row)
{
    // The source writes its narrower row at the start of the consumer's buffer, which therefore
    // needs room for the full output width.
    source_->getNextRow(row);
    unsigned char* bytes = row.data();
    int shift;
    double f;
    rowOffset(shift, f);
    padRow(bytes);
    if (!interpolated_ || f == 0.0) {
        moveRow(bytes, shift);
        return;
    }
    const int w = inputSize_.width;
    const unsigned char* fill = fill_.value;
    // The integer and float cases pass the fill as a value to leave alone. The half case passes it
    // as the edge, so there all pixels blend, including those equal to the fill.
    switch (kind_) {
    case Signed16: blendRow<IntegerSamples<std::int16_t>, 1>(bytes, w, shift, f, fill); break;
    case Unsigned16: blendRow<IntegerSamples<std::uint16_t>, 1>(bytes, w, shift, f, fill); break;
    case Signed32: blendRow<IntegerSamples<std::int32_t>, 1>(bytes, w, shift, f, fill); break;
    case Unsigned32: blendRow<IntegerSamples<std::uint32_t>, 1>(bytes, w, shift, f, fill); break;
    case Float32: blendRow<FloatSamples, 1>(bytes, w, shift, f, fill); break;
    case Half16: blendRow<HalfSamples<false>, 1>(bytes, w, shift, f, nullptr, fill); break;
    }
    // Comes last, because the blend still reads source pixels from these columns.
    fillRun(bytes, 0, shift, pixelBytes_, fill_.value);
}

ByteXShear::ByteXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, bool rgb, bool interpolated,
                       const char* name)
    : XShear(input, shear), interpolated_(interpolated)
{
    if (rgb) {
        const RgbModel model(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
        connect(input, &model, fill, DMA::PixelRgba8Order1, DMA::PixelRgba8Order2, name);
    } else {
        const RgbGrayModel model;
        connect(input, &model, fill, DMA::PixelGray8, DMA::PixelGray8, name);
    }
    // Built after connect, so a rejected fill throws before anything is allocated here; without
    // interpolation the pointer stays null. The length is in bytes, hence four per RGBA pixel.
    if (interpolated_)
        shearer_ = RowShearer::construct(rgb ? DMA::Bits32 : DMA::Bits8,
                                         rgb ? inputSize_.width * 4 : inputSize_.width, true);
}

ByteXShear::~ByteXShear() { delete shearer_; }

void ByteXShear::shearRow(DataBuffer& row)
{
    source_->getNextRow(row);
    unsigned char* bytes = row.data();
    int shift;
    double f;
    rowOffset(shift, f);
    padRow(bytes);
    // Below 1/255 every table entry would be 0 and blending would change nothing. Negative
    // fractions take this branch too, so bytes are moved whole and not extrapolated.
    if (!interpolated_ || shearer_ == nullptr || f * 255.0 < 1.0) {
        moveRow(bytes, shift);
        return;
    }
    table_[0] = 0;
    // Rebuilt for each blended row since the fraction changes from row to row. At f = 0.25 a byte
    // of 200 maps to 50.
    for (int v = 1; v < 256; ++v)
        table_[v] = static_cast<unsigned char>(int(double(v) * f));
    shearer_->shearRow(bytes + std::size_t(shift) * std::size_t(pixelBytes_), bytes, table_);
    // The shearer's carry starts at zero; the last pixel's right neighbour is the fill.
    unsigned char* last = bytes + (std::size_t(shift) + std::size_t(inputSize_.width) - 1) * std::size_t(pixelBytes_);
    // Adds the fill's share byte by byte, so the fill must be in the row's channel order. With f =
    // 0.25 a fill byte of 200 adds 50, and the minimum stops the byte from wrapping.
    for (int b = 0; b < pixelBytes_; ++b)
        last[b] = static_cast<unsigned char>(std::min(255, int(last[b]) + int(table_[fill_.value[b]])));
    fillRun(bytes, 0, shift, pixelBytes_, fill_.value);
}

WideRgbXShear::WideRgbXShear(RowProviderInterface* input, double const& shear, ImagePixel fill, Kind kind)
    : XShear(input, shear), kind_(kind)
{
    // Read before connect, which takes over the input. An input already in the wanted type keeps
    // its own model, so both channel orders are accepted for the fill.
    const DMA::DataModelType type = input->dataModel().dataModelType();
    switch (kind) {
    case Integer16: {
        const RgbModel16i model(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
        connect(input, type == DMA::Rgb16i ? nullptr : &model, fill, DMA::PixelRgba16iOrder1, DMA::PixelRgba16iOrder2,
                "Rgb16iXShearInterpolated");
        break;
    }
    case Half16: {
        const RgbModel16f model(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
        connect(input, type == DMA::Rgb16f ? nullptr : &model, fill, DMA::PixelRgba16fOrder1, DMA::PixelRgba16fOrder2,
                "Rgb16fXShearInterpolated");
        break;
    }
    case Float32: {
        const RgbModel32f model(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA);
        connect(input, type == DMA::Rgb32f ? nullptr : &model, fill, DMA::PixelRgba32fOrder1, DMA::PixelRgba32fOrder2,
                "Rgb32fXShearInterpolated");
        break;
    }
    }
}

void WideRgbXShear::shearRow(DataBuffer& row)
{
    source_->getNextRow(row);
    unsigned char* bytes = row.data();
    int shift;
    double f;
    rowOffset(shift, f);
    padRow(bytes);
    // Only an exact zero skips the blend; unlike the byte version, negative fractions are blended
    // and extrapolate.
    if (f == 0.0) {
        moveRow(bytes, shift);
        return;
    }
    const int w = inputSize_.width;
    switch (kind_) {
    // The fill goes in as the edge for the last pixel, and no pixel is exempt from blending, even
    // one equal to the fill.
    case Integer16: blendRow<IntegerSamples<std::uint16_t>, 4>(bytes, w, shift, f, nullptr, fill_.value); break;
    case Half16: blendRow<HalfSamples<true>, 4>(bytes, w, shift, f, nullptr, fill_.value); break;
    case Float32: blendRow<FloatSamples, 4>(bytes, w, shift, f, nullptr, fill_.value); break;
    }
    fillRun(bytes, 0, shift, pixelBytes_, fill_.value);
}

namespace {

// The class kinds of the factory's table.
enum class XKind { None, Gray, Rgb, D16u, D16s, D32u, D32s, D32f, Half, Rgb16i, Rgb16f, Rgb32f };

bool grayHasAlpha(const DataModel& model)
{
    const auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (gray == nullptr)
        return false;
    // One entry below 255 is enough. A model that is not an RgbGrayModel has no table to look at
    // and counts as opaque.
    for (int v = 0; v < 256; ++v)
        if (gray->alpha(static_cast<unsigned char>(v)) < 255)
            return true;
    return false;
}

XKind kindFor(const DataModel& model)
{
    switch (model.dataModelType()) {
    case DMA::Bitonal: return XKind::Gray;
    case DMA::Gray: return XKind::Gray;
    case DMA::Rgb:
    case DMA::Palette:
    case DMA::Rgb5b: return XKind::Rgb;
    case DMA::Gray16i: return model.dataType() == DMA::UnsignedInteger ? XKind::D16u : XKind::D16s;
    case DMA::Gray16f: return XKind::Half;
    case DMA::Gray32f: return XKind::D32f;
    case DMA::Gray32i:
        // A Gray32i model that is neither signed nor unsigned has no shear, whereas generic 32-bit
        // data of another type is taken as float further down.
        return model.dataType() == DMA::UnsignedInteger ? XKind::D32u
               : model.dataType() == DMA::SignedInteger ? XKind::D32s
                                                         : XKind::None;
    case DMA::Rgb16i: return XKind::Rgb16i;
    case DMA::Rgb16f: return XKind::Rgb16f;
    case DMA::Rgb32f: return XKind::Rgb32f;
    case DMA::Generic:
        // Generic data is judged by its pixel size alone, and by sample type at 16 and 32 bits;
        // other sizes have no shear.
        switch (model.bitsPerPixel()) {
        case DMA::Bits1:
        case DMA::Bits8: return XKind::Gray;
        case DMA::Bits16: return model.dataType() == DMA::UnsignedInteger ? XKind::D16u : XKind::D16s;
        case DMA::Bits32:
            return model.dataType() == DMA::UnsignedInteger ? XKind::D32u
                   : model.dataType() == DMA::SignedInteger ? XKind::D32s
                                                             : XKind::D32f;
        default: return XKind::None;
        }
    default: return XKind::None;
    }
}

// A colour model that presents itself as generic data goes to RGBA or gray when it can.
}  // namespace

RowProviderInterface* presentGenericAsColor(RowProviderInterface* input)
{
    const DataModel& model = input->dataModel();
    const auto* color = dynamic_cast<const ColorModelInterface*>(&model);
    if (model.dataModelType() != DMA::Generic || color == nullptr)
        return input;
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    // RGBA is tried before gray, so a model that converts to both keeps its colour. One that
    // converts to neither gets its input back unchanged.
    if (color->canConvertTo(&rgba))
        return color->getModelConversionTo(&rgba, input);
    const RgbGrayModel gray;
    if (color->canConvertTo(&gray))
        return color->getModelConversionTo(&gray, input);
    return input;
}

bool presentsGenericAsColor(const DataModel& model)
{
    return model.dataModelType() == DMA::Generic && dynamic_cast<const ColorModelInterface*>(&model) != nullptr;
}

bool xShearServes(const DataModel& model, bool rawData)
{
    // Answers from the type alone, without asking whether the conversion to RGBA or gray would
    // succeed.
    if (!rawData && presentsGenericAsColor(model))
        return true;
    return kindFor(model) != XKind::None;
}

bool xShearBuilds(const DataModel& model, bool rawData)
{
    if (!rawData && presentsGenericAsColor(model))
        return true;
    // The difference from xShearServes: generic data of 1 or 8 bits answers false here although
    // kindFor maps it to gray.
    if (model.dataModelType() == DMA::Generic &&
        (model.bitsPerPixel() == DMA::Bits1 || model.bitsPerPixel() == DMA::Bits8))
        return false;
    return kindFor(model) != XKind::None;
}

RowProviderInterface* newXShearFilter(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                      Shear::Quality quality, bool transparency, bool rawData)
{
    if (input == nullptr)
        return nullptr;
    // The fill is converted by the input filter before the source may be replaced below, while it
    // can still be read in that filter's own model.
    if (const auto* filter = dynamic_cast<const ImageFilter*>(input))
        filter->convertColor(fill);
    RowProviderInterface* source = input;
    if (!rawData && presentsGenericAsColor(input->dataModel())) {
        source = presentGenericAsColor(input);
        if (source == nullptr)
            return nullptr;
    }
    const DataModel& model = source->dataModel();
    const bool interpolated = quality == Shear::Interpolated;
    switch (kindFor(model)) {
    case XKind::None:
        return nullptr;
    case XKind::Gray:
        // A gray model with transparent entries goes to the RGBA shear, since a gray row has no
        // alpha channel; this happens only when transparency is asked for.
        if (model.dataModelType() == DMA::Gray && transparency && grayHasAlpha(model)) {
            if (interpolated)
                return new RgbXShearInterpolated(source, shear, fill, true);
            return new RgbXShearRounded(source, shear, fill, true);
        }
        if (interpolated)
            return new GrayXShearInterpolated(source, shear, fill);
        return new GrayXShearRounded(source, shear, fill);
    case XKind::Rgb:
        if (interpolated)
            return new RgbXShearInterpolated(source, shear, fill, transparency);
        return new RgbXShearRounded(source, shear, fill, transparency);
    case XKind::D16u:
        if (interpolated)
            return new Data16uXShearInterpolated(source, shear, fill);
        return new Data16uXShearRounded(source, shear, fill);
    case XKind::D16s:
        if (interpolated)
            return new Data16sXShearInterpolated(source, shear, fill);
        return new Data16sXShearRounded(source, shear, fill);
    case XKind::D32u:
        if (interpolated)
            return new Data32uXShearInterpolated(source, shear, fill);
        return new Data32uXShearRounded(source, shear, fill);
    case XKind::D32s:
        if (interpolated)
            return new Data32sXShearInterpolated(source, shear, fill);
        return new Data32sXShearRounded(source, shear, fill);
    case XKind::D32f:
        if (interpolated)
            return new Data32fXShearInterpolated(source, shear, fill);
        return new Data32fXShearRounded(source, shear, fill);
    // From here on the quality is not consulted: half and wide RGB data use the interpolating
    // classes for either setting.
    case XKind::Half: return new HalfXShearInterpolated(source, shear, fill);
    case XKind::Rgb16i: return new Rgb16iXShearInterpolated(source, shear, fill, transparency);
    case XKind::Rgb16f: return new Rgb16fXShearInterpolated(source, shear, fill, transparency);
    case XKind::Rgb32f: return new Rgb32fXShearInterpolated(source, shear, fill, transparency);
    }
    return nullptr;
}

}  // namespace Imgo
