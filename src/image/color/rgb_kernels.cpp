// Conversion kernels of the 8-bit family.
#include "image/color/rgb_kernels.h"

#include <cstring>
#include <utility>

#include "image/blitter/blit_kernels.h"
#include "image/color/color_math.h"
#include "image/color/kernel_support.h"
#include "image/color/row_dispatch.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

using DMA = DataModelAttributes;
using ColorMath::gray8;
using KernelSupport::modelAs;
using KernelSupport::setPixel;

namespace {

// Converts rows and single pixels among 8-bit RGB(A), gray, bitonal and palette data, and from
// 8-bit RGB to half and float RGB. Constructors do the work that depends on the input model once:
// they choose the output model and, where a lookup serves, fill a table with colors, grays or
// samples. convertRow and convertPixel are const and only read that state, so the rows must belong
// to the model the kernel was built from. convertRow picks its loop once per row, while
// convertPixel looks at the pixel's type tag first and returns early when it does not fit. A
// conversion that a constructor does not support still gets an output model, but the kernel is
// marked invalid.
Rgba8Table rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) { return {{r, g, b, a}}; }

Rgba8Table rgba(const RgbColor& c) { return rgba(c.red, c.green, c.blue, c.alpha); }

RgbColor colorOf(const Rgba8Table& t) { return {t.bytes[0], t.bytes[1], t.bytes[2], t.bytes[3]}; }

DMA::ChannelOrder rgbOrderOf(const DataModel& model)
{
    // The pointer form of dynamic_cast gives null for a model of another class, so such a model
    // counts as RGBA instead of raising an exception.
    return dynamic_cast<const RgbModel*>(&model) != nullptr ? orderOf(model) : DMA::OrderRGBA;
}

// The order an 8-bit-to-wide converter keeps: the input's own order when it is an
// RgbModel (checked like a constructor argument), else 1.
DMA::ChannelOrder checkedRgbOrder(const DataModel& input)
{
    const DMA::ChannelOrder order =
        dynamic_cast<const RgbModel*>(&input) != nullptr ? input.channelOrder() : DMA::OrderRGBA;
    // The check comes before the order is returned, so the constructors store it and build their
    // output model from it only afterwards.
    checkChannelOrder(order, "RgbModel::constructor invalid channel order");
    return order;
}

// A gray model whose alpha of levels 0 and 255 are given, all others opaque.
RgbGrayModel* grayWithEndAlphas(unsigned char black, unsigned char white)
{
    auto* gray = new RgbGrayModel();
    gray->setAlpha(0, black);
    // Bit 1 of a bitonal row is unpacked to level 255, so its alpha belongs there and not at level
    // 1.
    gray->setAlpha(255, white);
    return gray;
}

BitonalModel* bitonalWithAlphas(unsigned char level0, unsigned char level1)
{
    auto* bitonal = new BitonalModel();
    bitonal->setAlpha(0, level0);
    bitonal->setAlpha(1, level1);
    return bitonal;
}

// The 256 gray levels as palette entries: (v, v, v, alpha).
void grayEntries(const RgbGrayModel* gray, RgbColor* entries)
{
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<unsigned char>(v);
        // A null model means opaque entries throughout; ConvertToPaletteKernel asks for its gray
        // palette this way.
        entries[v] = {level, level, level, gray != nullptr ? gray->alpha(level) : static_cast<unsigned char>(255)};
    }
}

// Gray model of a palette's levels: alpha[gray[i]] = alpha of entry i, later entries win.
RgbGrayModel* grayOfPalette(const RgbPaletteModel& palette, const unsigned char* gray)
{
    // gray must already hold a level for each palette entry. If entries 3 and 7 both map to level
    // 76 with alphas 0 and 255, level 76 ends up opaque, also for pixels that had index 3.
    auto* model = new RgbGrayModel();
    for (int i = 0; i < palette.numEntries(); ++i)
        model->setAlpha(gray[i], palette.alpha(i));
    return model;
}

}  // namespace

// ---- row functions and tables ----

PIXMERE_ALWAYS_INLINE void rgb8ToGrayRow(const unsigned char* in, unsigned char* out, int count, DMA::ChannelOrder order)
{
    // Testing the order once, outside the loops, leaves fixed byte offsets inside them. Any order
    // but BGRA is read as RGBA, and byte 3 is not read.
    if (order == DMA::OrderBGRA) {
        // Red sits in byte 2 here: the bytes 10, 20, 200, 255 reach gray8 as (200, 20, 10).
        for (int i = 0; i < count; ++i)
            out[i] = gray8(in[4 * i + 2], in[4 * i + 1], in[4 * i]);
    } else {
        for (int i = 0; i < count; ++i)
            out[i] = gray8(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
    }
}

PIXMERE_ALWAYS_INLINE void swapRgb8Row(const unsigned char* in, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // All four bytes are read before the first write. This is what lets in and out be the same
        // row, since storing blue in byte 0 would otherwise destroy red. The bytes 1, 2, 3, 4
        // become 3, 2, 1, 4.
        const unsigned char r = in[4 * i], g = in[4 * i + 1], b = in[4 * i + 2], a = in[4 * i + 3];
        out[4 * i] = b;
        out[4 * i + 1] = g;
        out[4 * i + 2] = r;
        out[4 * i + 3] = a;
    }
}

void grayToRgbaTable(const RgbGrayModel& gray, Rgba8Table* table)
{
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<unsigned char>(v);
        table[v] = rgba(level, level, level, gray.alpha(level));
    }
}

void paletteToRgbaTable(const RgbPaletteModel& palette, DMA::ChannelOrder order, Rgba8Table* table)
{
    // The array is filled with opaque black first because getEntries is asked for the palette's
    // own entries only. With 16 entries, indexes 16 to 255 keep (0, 0, 0, 255), so a stray index
    // in a row still finds a defined color. The palette must not have more than 256 entries.
    RgbColor entries[256];
    for (RgbColor& e : entries)
        e = {0, 0, 0, 255};
    palette.getEntries(0, palette.numEntries(), entries);
    for (int i = 0; i < 256; ++i) {
        const RgbColor& e = entries[i];
        // For BGRA the colors are passed in exchanged positions, which puts blue in byte 0 and red
        // in byte 2. Rows can then be copied out of the table without a swap.
        table[i] = order == DMA::OrderBGRA ? rgba(e.blue, e.green, e.red, e.alpha) : rgba(e);
    }
}

void paletteToGrayTable(const RgbPaletteModel& palette, unsigned char* table)
{
    Rgba8Table colors[256];
    // RGBA is requested whatever order the final output has, because the loop below hands bytes 0,
    // 1 and 2 to gray8 as red, green and blue.
    paletteToRgbaTable(palette, DMA::OrderRGBA, colors);
    for (int i = 0; i < 256; ++i)
        table[i] = gray8(colors[i].bytes[0], colors[i].bytes[1], colors[i].bytes[2]);
}

// ---- ConvertToRgbKernel ----

ConvertToRgbKernel::ConvertToRgbKernel(const DataModel& input, DMA::DataModelType source, DMA::ChannelOrder target)
    : ColorKernel(new RgbModel(RgbModelAttributes::RgbaChannels, target)), source_(source), table_{}
{
    // source selects the class the input is read as, so the two must agree.
    switch (source) {
    case DMA::Bitonal: {
        const BitonalModel& bitonal = modelAs<BitonalModel>(input);
        // Only two entries are needed for bits. Red, green and blue are equal in both, so the
        // bytes are the same in either channel order and target plays no part; the gray case
        // relies on the same fact.
        table_[0] = rgba(0, 0, 0, bitonal.alpha(0));
        table_[1] = rgba(255, 255, 255, bitonal.alpha(1));
        break;
    }
    case DMA::Gray:
        grayToRgbaTable(modelAs<RgbGrayModel>(input), table_);
        break;
    case DMA::Palette:
        // Palette colors do depend on the channel order, so target is built into the table here.
        paletteToRgbaTable(modelAs<RgbPaletteModel>(input), target, table_);
        break;
    default:
        break;  // already RGB in the output's order: rows pass through
    }
}

void ConvertToRgbKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // The switch stands inside the body, so whichever loop it selects is compiled for the level
    // that runs it, and the choice is made once per row.
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        switch (source_) {
        case DMA::Bitonal: RowKernels::expandBits<4>(in, out, count, table_); break;
        case DMA::Gray:
        case DMA::Palette: RowKernels::expandIndexed<4>(in, out, count, table_); break;
        // The cast comes before the multiplication, so the byte count is computed in size_t and
        // not in int.
        default: Blit::moveBytes(out, in, static_cast<size_t>(count) * 4); break;
        }
    });
}

void ConvertToRgbKernel::convertPixel(ImagePixel& pixel) const
{
    if (source_ != DMA::Bitonal && source_ != DMA::Gray && source_ != DMA::Palette)
        return;
    // A pixel that already carries RGBA is left alone; its first byte is a color sample and must
    // not be taken for a table index.
    if (pixel.pixelType == DMA::PixelRgba8Order1 || pixel.pixelType == DMA::PixelRgba8Order2)
        return;
    // Any nonzero bitonal value becomes 1, because only entries 0 and 1 are filled for that
    // source.
    const unsigned index = source_ == DMA::Bitonal ? (pixel.value[0] != 0) : pixel.value[0];
    // The tag is taken from the output model, which was built with the same target order as the
    // table, so tag and byte order agree.
    setPixel(pixel, outputModel().pixelType(), table_[index].bytes, 4);
}

// ---- RgbToGrayKernel ----

RgbToGrayKernel::RgbToGrayKernel() : ColorKernel(new RgbGrayModel()) {}

void RgbToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // The constructor takes no input model, so the order is fixed to RGBA. convertPixel keeps to
    // the same rule by accepting order-1 pixels only.
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        rgb8ToGrayRow(in, out, count, DMA::OrderRGBA);
    });
}

void RgbToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelRgba8Order1)
        return;
    const unsigned char g = gray8(pixel.value[0], pixel.value[1], pixel.value[2]);
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

// ---- Rgb8ToRgb16fKernel / Rgb8ToRgb32fKernel ----

Rgb8ToRgb16fKernel::Rgb8ToRgb16fKernel(const DataModel& input)
    : ColorKernel(nullptr), order_(checkedRgbOrder(input))
{
    // The output is set in the body and not in the initializer list because the base class is
    // constructed before order_ has its value.
    setOutput(new RgbModel16f(RgbModelAttributes::RgbaChannels, order_));
    // The division is done in double and then narrowed; 0 gives 0.0 and 255 gives exactly 1.0.
    // Alpha goes through the same table as the colors.
    for (int v = 0; v < 256; ++v)
        table_[v] = ColorMath::halfBits(static_cast<float>(v / 255.0));
}

// Table lookups stay scalar: their vector forms assemble the lanes one at a time and run at
// half the speed of the plain loop, at either level.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
#endif
void Rgb8ToRgb16fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // One 64-bit store per pixel.
    for (int i = 0; i < count; ++i) {
        // A pixel grows from 4 to 8 bytes, so in and out must not be the same row: pixel 0 writes
        // bytes 0 to 7, and pixel 1 is still to be read from bytes 4 to 7.
        const unsigned char* p = in + 4 * i;
        // The samples are widened before the shift because a 16-bit value promotes to int, where
        // shifting by 32 or 48 is undefined. The first sample takes the lowest 16 bits, which a
        // little-endian store puts first in memory.
        const std::uint64_t px = std::uint64_t(table_[p[0]]) | std::uint64_t(table_[p[1]]) << 16 |
                                 std::uint64_t(table_[p[2]]) << 32 | std::uint64_t(table_[p[3]]) << 48;
        ColorMath::store<std::uint64_t>(out + 8 * i, px);
    }
}

void Rgb8ToRgb32fKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // The four channels share one table and keep their places, so the loop counts samples and not
    // pixels: 10 pixels are 40 lookups and 160 output bytes.
    const int samples = 4 * count;
    for (int i = 0; i < samples; ++i)
        ColorMath::store<float>(out + 4 * i, table_[in[i]]);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

void Rgb8ToRgb16fKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelRgba8Order1)
        return;
    std::uint16_t c[4] = {table_[pixel.value[0]], table_[pixel.value[1]], table_[pixel.value[2]],
                          table_[pixel.value[3]]};
    // A single pixel arrives red first, as the test above demands, while the output may be
    // labelled BGRA; the exchange makes up for that. Rows need none, since their bytes already lie
    // in the input's order.
    if (order_ == DMA::OrderBGRA)
        std::swap(c[0], c[2]);
    setPixel(pixel, outputModel().pixelType(), c, sizeof c);
}

Rgb8ToRgb32fKernel::Rgb8ToRgb32fKernel(const DataModel& input)
    : ColorKernel(nullptr), order_(checkedRgbOrder(input))
{
    // As in the half kernel, order_ must be set before the output model can be built from it.
    setOutput(new RgbModel32f(RgbModelAttributes::RgbaChannels, order_));
    for (int v = 0; v < 256; ++v)
        table_[v] = static_cast<float>(v / 255.0);
}

void Rgb8ToRgb32fKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelRgba8Order1)
        return;
    float c[4] = {table_[pixel.value[0]], table_[pixel.value[1]], table_[pixel.value[2]], table_[pixel.value[3]]};
    // Same exchange as for half samples: order-1 input, output in order_.
    if (order_ == DMA::OrderBGRA)
        std::swap(c[0], c[2]);
    setPixel(pixel, outputModel().pixelType(), c, sizeof c);
}

// ---- SwabRgb32Kernel ----

SwabRgb32Kernel::SwabRgb32Kernel(const DataModel& input)
    : ColorKernel(new RgbModel(input.bitsUsedPerPixel() == 32 ? RgbModelAttributes::RgbaChannels
                                                              : RgbModelAttributes::RgbChannels,
                               otherChannelOrder(rgbOrderOf(input)))),
      inputType_(rgbOrderOf(input) == DMA::OrderBGRA ? DMA::PixelRgba8Order2 : DMA::PixelRgba8Order1)
{
}

void SwabRgb32Kernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    // The exchange is its own inverse, so one loop serves both directions and inputType_ is not
    // needed for rows.
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        swapRgb8Row(in, out, count);
    });
}

void SwabRgb32Kernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != inputType_)
        return;
    // Bytes and tag must change together, as the tag is what tells a reader which byte holds red.
    // Green and alpha stay where they are.
    std::swap(pixel.value[0], pixel.value[2]);
    pixel.pixelType = outputModel().pixelType();
}

// ---- ConvertGrayToKernel ----

ConvertGrayToKernel::ConvertGrayToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target), table_{}
{
    const RgbGrayModel& gray = modelAs<RgbGrayModel>(input);
    // Filled for any target, though only the RGB cases of convertRow and convertPixel read it.
    grayToRgbaTable(gray, table_);
    switch (target) {
    case DMA::Rgb: {
        // A single level with alpha below 255 is enough to choose the 32-bit model, whether or not
        // the image uses that level. convertRow writes four bytes per pixel in either case.
        bool translucent = false;
        for (int v = 0; v < 256; ++v)
            translucent = translucent || gray.alpha(static_cast<unsigned char>(v)) < 255;
        setOutput(new RgbModel(translucent ? 32 : 24));
        break;
    }
    case DMA::Palette: {
        // There is one entry per level at the index of the same number, so gray rows serve as
        // index rows and are moved unchanged.
        RgbColor entries[256];
        grayEntries(&gray, entries);
        setOutput(new RgbPaletteModel(256, entries));
        break;
    }
    case DMA::Bitonal:
        // The end levels lend their alphas to the two bits and the alphas between are dropped:
        // level 128 packs to bit 1 and so takes the alpha of level 255.
        setOutput(bitonalWithAlphas(gray.alpha(0), gray.alpha(255)));
        break;
    default:
        // The clone gives the kernel an output model even for an unsupported target; convertRow
        // then writes nothing and convertPixel returns early.
        setOutput(gray.clone());
        markInvalid();
        break;
    }
}

void ConvertGrayToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        switch (target_) {
        case DMA::Rgb: RowKernels::expandIndexed<4>(in, out, count, table_); break;
        case DMA::Palette: Blit::moveBytes(out, in, static_cast<size_t>(count)); break;
        case DMA::Bitonal: RowKernels::packGrayToBits(in, out, count); break;
        default: break;
        }
    });
}

void ConvertGrayToKernel::convertPixel(ImagePixel& pixel) const
{
    // The validity test also protects the switch below, whose default case treats any remaining
    // target as bitonal.
    if (pixel.pixelType != DMA::PixelGray8 || !isValid())
        return;
    const unsigned char g = pixel.value[0];
    switch (target_) {
    case DMA::Rgb: setPixel(pixel, DMA::PixelRgba8Order1, table_[g].bytes, 4); break;
    case DMA::Palette: setPixel(pixel, DMA::PixelPalette, &g, 1); break;
    default: {
        // Same threshold as packGrayToBits, so pixels and rows agree: 127 gives 0 and 128 gives 1.
        // A single pixel keeps the bit as a whole byte, not packed.
        const unsigned char bit = g > 127;
        setPixel(pixel, DMA::PixelBitonal, &bit, 1);
        break;
    }
    }
}

// ---- ConvertToGrayKernel ----

ConvertToGrayKernel::ConvertToGrayKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(nullptr), source_(source)
{
    switch (source) {
    case DMA::Rgb:
        // Stored because rows and pixels both need to know which byte is red.
        order_ = rgbOrderOf(input);
        setOutput(new RgbGrayModel());
        break;
    case DMA::Palette: {
        const RgbPaletteModel& palette = modelAs<RgbPaletteModel>(input);
        // gray_ has to be filled before grayOfPalette uses it to decide which level receives which
        // alpha.
        paletteToGrayTable(palette, gray_);
        setOutput(grayOfPalette(palette, gray_));
        break;
    }
    case DMA::Bitonal: {
        const BitonalModel& bitonal = modelAs<BitonalModel>(input);
        // Matches the rows, where unpackBits writes only levels 0 and 255.
        setOutput(grayWithEndAlphas(bitonal.alpha(0), bitonal.alpha(1)));
        break;
    }
    default:
        setOutput(new RgbGrayModel());
        markInvalid();
        break;
    }
}

void ConvertToGrayKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        switch (source_) {
        case DMA::Rgb: rgb8ToGrayRow(in, out, count, order_); break;
        case DMA::Palette: RowKernels::lookupBytes(in, out, count, gray_); break;
        case DMA::Bitonal: RowKernels::unpackBits(in, out, count, 0, 255); break;
        default: break;
        }
    });
}

void ConvertToGrayKernel::convertPixel(ImagePixel& pixel) const
{
    // A pixel that is already gray stays as it is. Otherwise source_, not the pixel's tag, decides
    // how the value is read, so the pixel must be of the source type.
    if (pixel.pixelType == DMA::PixelGray8 || !isValid())
        return;
    unsigned char g = 0;
    switch (source_) {
    case DMA::Rgb: {
        unsigned char r, gr, b;
        ColorMath::readRgb(pixel.value, order_, r, gr, b);
        g = gray8(r, gr, b);
        break;
    }
    case DMA::Palette: g = gray_[pixel.value[0]]; break;
    // In a valid kernel only bitonal gets here; any nonzero value counts as bit 1.
    default: g = pixel.value[0] != 0 ? 255 : 0; break;
    }
    setPixel(pixel, DMA::PixelGray8, &g, 1);
}

// ---- GrayToBitonalKernel ----

GrayToBitonalKernel::GrayToBitonalKernel(const DataModel& input) : ColorKernel(nullptr)
{
    const RgbGrayModel& gray = modelAs<RgbGrayModel>(input);
    // Bits carry only two alphas, so those of levels 1 to 254 are not kept.
    setOutput(bitonalWithAlphas(gray.alpha(0), gray.alpha(255)));
}

void GrayToBitonalKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        RowKernels::packGrayToBits(in, out, count);
    });
}

void GrayToBitonalKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelGray8)
        return;
    // The strict comparison puts the border between 127 and 128, as in the row version.
    const unsigned char bit = pixel.value[0] > 127;
    setPixel(pixel, DMA::PixelBitonal, &bit, 1);
}

// ---- ConvertBitonalToKernel ----

ConvertBitonalToKernel::ConvertBitonalToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target), table_{}
{
    const BitonalModel& bitonal = modelAs<BitonalModel>(input);
    // A model without entries of its own means plain black and white; otherwise its two colors are
    // used, with bit 0 taking the first.
    if (bitonal.numEntries() == 0) {
        table_[0] = rgba(0, 0, 0, bitonal.alpha(0));
        table_[1] = rgba(255, 255, 255, bitonal.alpha(1));
    } else {
        RgbColor entries[2];
        bitonal.getEntries(2, entries);
        table_[0] = rgba(entries[0]);
        table_[1] = rgba(entries[1]);
    }
    switch (target) {
    case DMA::Rgb:
        setOutput(new RgbModel(32));
        break;
    case DMA::Palette: {
        // Built back from table_, so palette output shows the same two colors as RGB output,
        // whichever branch above filled the table.
        const RgbColor entries[2] = {colorOf(table_[0]), colorOf(table_[1])};
        setOutput(new RgbPaletteModel(2, entries));
        break;
    }
    case DMA::Gray:
        // Gray output goes by the bit alone, 0 or 255, and takes just the alphas from the model,
        // not its entry colors.
        setOutput(grayWithEndAlphas(bitonal.alpha(0), bitonal.alpha(1)));
        break;
    default:
        setOutput(bitonal.clone());
        markInvalid();
        break;
    }
}

void ConvertBitonalToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // The same bits give different bytes per target: a first byte of 0xA0 with count 4 becomes
        // indexes 1, 0, 1, 0 for a palette and levels 255, 0, 255, 0 for gray.
        switch (target_) {
        case DMA::Rgb: RowKernels::expandBits<4>(in, out, count, table_); break;
        case DMA::Palette: RowKernels::unpackBits(in, out, count, 0, 1); break;
        case DMA::Gray: RowKernels::unpackBits(in, out, count, 0, 255); break;
        default: break;
        }
    });
}

void ConvertBitonalToKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelBitonal || !isValid())
        return;
    const unsigned bit = pixel.value[0] != 0;
    switch (target_) {
    case DMA::Rgb: setPixel(pixel, DMA::PixelRgba8Order1, table_[bit].bytes, 4); break;
    case DMA::Palette: {
        const unsigned char index = static_cast<unsigned char>(bit);
        setPixel(pixel, DMA::PixelPalette, &index, 1);
        break;
    }
    // The validity test above leaves gray as the only target that reaches the default case.
    default: {
        const unsigned char g = bit ? 255 : 0;
        setPixel(pixel, DMA::PixelGray8, &g, 1);
        break;
    }
    }
}

// ---- ConvertPaletteToKernel ----

ConvertPaletteToKernel::ConvertPaletteToKernel(const DataModel& input, DMA::DataModelType target)
    : ColorKernel(nullptr), target_(target), table_{}, gray_{}
{
    const RgbPaletteModel& palette = modelAs<RgbPaletteModel>(input);
    // Both tables are built for any target and cover all 256 indexes, so no row value can read
    // outside them.
    paletteToRgbaTable(palette, DMA::OrderRGBA, table_);
    paletteToGrayTable(palette, gray_);
    switch (target) {
    case DMA::Gray:
        setOutput(grayOfPalette(palette, gray_));
        break;
    case DMA::Rgb: {
        // Only the palette's own entries are scanned; the padding that paletteToRgbaTable adds
        // behind them is opaque and could not change the result.
        bool translucent = false;
        for (int i = 0; i < palette.numEntries(); ++i)
            translucent = translucent || palette.alpha(i) < 255;
        setOutput(new RgbModel(translucent ? 32 : 24));
        break;
    }
    default:
        setOutput(palette.clone());
        markInvalid();
        break;
    }
}

void ConvertPaletteToKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        switch (target_) {
        case DMA::Rgb: RowKernels::expandIndexed<4>(in, out, count, table_); break;
        case DMA::Gray: RowKernels::lookupBytes(in, out, count, gray_); break;
        default: break;
        }
    });
}

void ConvertPaletteToKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType != DMA::PixelPalette || !isValid())
        return;
    const unsigned char index = pixel.value[0];
    // Gray is the only other target a valid kernel can have, so the else branch needs no test of
    // its own.
    if (target_ == DMA::Rgb)
        setPixel(pixel, DMA::PixelRgba8Order1, table_[index].bytes, 4);
    else
        setPixel(pixel, DMA::PixelGray8, &gray_[index], 1);
}

// ---- ConvertToPaletteKernel ----

ConvertToPaletteKernel::ConvertToPaletteKernel(const DataModel& input, DMA::DataModelType source)
    : ColorKernel(nullptr), source_(source)
{
    switch (source) {
    case DMA::Gray: {
        RgbColor entries[256];
        // The input model is not consulted for gray, so its alphas do not reach the palette.
        grayEntries(nullptr, entries);
        setOutput(new RgbPaletteModel(256, entries));
        break;
    }
    case DMA::Bitonal: {
        const BitonalModel& bitonal = modelAs<BitonalModel>(input);
        // The order of the entries must match unpackBits(0, 1) in convertRow: index 0 is black and
        // index 1 white.
        const RgbColor entries[2] = {{0, 0, 0, bitonal.alpha(0)}, {255, 255, 255, bitonal.alpha(1)}};
        setOutput(new RgbPaletteModel(2, entries));
        break;
    }
    default:
        setOutput(new RgbPaletteModel(256));
        markInvalid();
        break;
    }
}

void ConvertToPaletteKernel::convertRow(const unsigned char* in, unsigned char* out, int count) const
{
    RowDispatch::run([&]() PIXMERE_ROW_BODY {
        // An invalid kernel matches neither test and leaves the output row untouched.
        if (source_ == DMA::Gray)
            Blit::moveBytes(out, in, static_cast<size_t>(count));
        else if (source_ == DMA::Bitonal)
            RowKernels::unpackBits(in, out, count, 0, 1);
    });
}

void ConvertToPaletteKernel::convertPixel(ImagePixel& pixel) const
{
    if (pixel.pixelType == DMA::PixelPalette || !isValid())
        return;
    // Gray levels are used directly as indexes, as in the rows; bitonal values are reduced to 0 or
    // 1 because that palette has two entries.
    const unsigned char index = source_ == DMA::Gray ? pixel.value[0] : static_cast<unsigned char>(pixel.value[0] != 0);
    setPixel(pixel, DMA::PixelPalette, &index, 1);
}

}  // namespace Imgo
