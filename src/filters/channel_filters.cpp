// ConvertToGray, Threshold, the lookup tables, PromoteDataModel and RgbaTransparency:
// each row pulled once (in place where the layout stays) and one loop over its pixels.
#include "filters/channel_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "filters/color_adjust_kernels.h"
#include "filters/filter_support.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// Each channel's product with its weight, worked out once for all 256 levels, so that
// grayFromTables needs only three reads and two additions per pixel.
struct GrayWeightTables {
    float red[256];
    float green[256];
    float blue[256];
    GrayWeightTables()
    {
        for (int i = 0; i < 256; ++i) {
            red[i] = static_cast<float>(i * 0.299);
            green[i] = static_cast<float>(i * 0.587);
            blue[i] = static_cast<float>(i * 0.114);
        }
    }
};

const GrayWeightTables& weightTables()
{
    // Built on the first call, with initialisation that C++ makes thread-safe, and only read
    // afterwards.
    static const GrayWeightTables tables;
    return tables;
}

// Weighted sum rounded to nearest by adding 0.5 and truncating. Pure red gives 76.245 + 0.5, cut
// to 76; pure green gives 149.685 + 0.5, cut to 150. Used for single colours and palette entries,
// where tables would gain little.
unsigned char fixedWeightGray(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<unsigned char>(static_cast<int>(g * 0.587 + r * 0.299 + b * 0.114 + 0.5));
}

void grayFromTables(const unsigned char* rgba, unsigned char* out, int n)
{
    const GrayWeightTables& t = weightTables();
    for (int i = 0; i < n; ++i) {
        // The products are rounded to float and added green, red, then blue. Float addition
        // depends on order, so regrouping the terms could move a sum that lies near a half to the
        // neighbouring gray level.
        const float s = (t.green[rgba[4 * i + 1]] + t.red[rgba[4 * i]]) + t.blue[rgba[4 * i + 2]];
        out[i] = static_cast<unsigned char>(static_cast<int>(static_cast<double>(s) + 0.5));
    }
}

// The caller's weights are applied in double precision without tables. Weights 0.5, 0.25, 0.25 on
// the pixel 200, 100, 40 give 100 + 25 + 10 + 0.5, cut to 135. The fourth byte plays no part.
void grayFromWeights(const unsigned char* rgba, unsigned char* out, int n, double wr, double wg, double wb)
{
    for (int i = 0; i < n; ++i) {
        const double v = rgba[4 * i] * wr + rgba[4 * i + 1] * wg + rgba[4 * i + 2] * wb + 0.5;
        out[i] = static_cast<unsigned char>(FilterSupport::truncToInt64(v));
    }
}

// Sets bit i (most significant first) of out for each pixel x..x+n-1 whose level is lit;
// the row was cleared before.
void thresholdSpan(const unsigned char* gray, unsigned char* out, int x, int n, const unsigned char* lit)
{
    // The span is handled as a head up to a byte boundary, whole bytes, and a tail. For x = 3 and
    // n = 14 the head is pixels 3 to 7, the whole byte holds 8 to 15, and the tail is pixel 16.
    // The entries of lit must be 0 or 1, because they are shifted straight into place.
    int i = x;
    const int end = x + n;
    // The bits are ORed in because an earlier span may have set others in the same byte. Pixel 3
    // goes to byte 0, shifted left by 4.
    for (; i < end && (i & 7) != 0; ++i)
        out[i >> 3] |= static_cast<unsigned char>(lit[gray[i]] << (7 - (i & 7)));
    // All eight pixels of this byte belong to the span, so it can be assigned outright without
    // reading the old value.
    for (; i + 8 <= end; i += 8) {
        const unsigned char* g = gray + i;
        out[i >> 3] = static_cast<unsigned char>(lit[g[0]] << 7 | lit[g[1]] << 6 | lit[g[2]] << 5 | lit[g[3]] << 4 |
                                                 lit[g[4]] << 3 | lit[g[5]] << 2 | lit[g[6]] << 1 | lit[g[7]]);
    }
    // A span shorter than eight pixels may reach this loop directly; the last byte is again
    // shared, so its other bits are kept.
    for (; i < end; ++i)
        out[i >> 3] |= static_cast<unsigned char>(lit[gray[i]] << (7 - (i & 7)));
}

// Replaces each 16-bit sample in place, in the machine's byte order. The copies through v avoid
// assuming that the byte row is aligned for 16-bit access. The table must have 65536 entries, as v
// can take any value.
void lookup16(unsigned char* row, int n, const unsigned short* table)
{
    for (int i = 0; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * size_t(i), 2);
        v = table[v];
        std::memcpy(row + 2 * size_t(i), &v, 2);
    }
}

void lookupByte3(unsigned char* row, int n, const unsigned char* table)
{
    for (int i = 0; i < n; ++i)
        row[4 * i + 3] = table[row[4 * i + 3]];
}

// Rewrites the fourth byte of each pixel: 0 when its first three bytes equal some key's red, green
// and blue, otherwise 255. The alpha that was there is lost, and with no keys each pixel becomes
// opaque.
void applyKeys(unsigned char* row, int n, const Imgo::RgbColor* keys, int numKeys)
{
    // A single key needs no inner loop, and its bytes are held in locals while the row is written.
    if (numKeys == 1) {
        const unsigned char k0 = keys[0].red, k1 = keys[0].green, k2 = keys[0].blue;
        for (int i = 0; i < n; ++i) {
            unsigned char* p = row + 4 * i;
            p[3] = (p[0] == k0 && p[1] == k1 && p[2] == k2) ? 0 : 255;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        unsigned char* p = row + 4 * i;
        unsigned char alpha = 255;
        for (int k = 0; k < numKeys; ++k)
            if (p[0] == keys[k].red && p[1] == keys[k].green && p[2] == keys[k].blue) {
                // One match settles the pixel, so duplicate keys do no harm and the order of the
                // keys does not matter.
                alpha = 0;
                break;
            }
        p[3] = alpha;
    }
}

// A negative length counts as an empty table and a longer one is cut to limit, so the memcpy sizes
// computed from it stay within the destination.
int clampTableLength(int n, int limit) { return n < 0 ? 0 : (n > limit ? limit : n); }

// Pixels [x, x + n) of a span limited to [0, width).
bool clipSpan(int& x, int& n, int width)
{
    // The part left of the row is cut from the length first. A span of x = -3, n = 10 on a width
    // of 5 becomes x = 0, n = 7, and is then shortened to 5.
    if (x < 0) {
        n += x;
        x = 0;
    }
    if (x >= width || n <= 0)
        return false;
    // Compared with width - x rather than by adding x and n, whose sum could overflow for a very
    // long span.
    if (n > width - x)
        n = width - x;
    return true;
}

}  // namespace

// ---- ConvertToGray ----

ConvertToGray::ConvertToGray(Imgo::RowProviderInterface* input)
{
    if (input == nullptr)
        return;
    // Palette input is taken as it is, without conversion to RGBA: the gray of each entry is
    // worked out once here, and getNextRow then only maps indices.
    if (input->dataModel().dataModelType() == DMA::Palette) {
        if (!connectInput(input))
            return;
        input_ = this->input(0);
        const auto* palette = dynamic_cast<const Imgo::RgbPaletteModel*>(&input_->dataModel());
        // Indices beyond the palette's entries, or all of them when the model is not an
        // RgbPaletteModel, come out as gray 0.
        for (int i = 0; i < 256; ++i)
            paletteGray_[i] = 0;
        if (palette != nullptr) {
            Imgo::RgbColor entries[256];
            // The entry count is held to the 256 slots of entries and paletteGray_ before
            // getEntries fills them.
            const int n = std::clamp(palette->numEntries(), 0, 256);
            if (n > 0)
                palette->getEntries(0, n, entries);
            for (int i = 0; i < n; ++i)
                paletteGray_[i] = fixedWeightGray(entries[i].red, entries[i].green, entries[i].blue);
        }
        paletteMode_ = true;
        const Imgo::Size size = input_->size();
        width_ = size.width;
        rowsRemaining_ = size.height;
        init(size, Imgo::RgbGrayModel());
        return;
    }
    connectAsRgba(input, true);
}

ConvertToGray::ConvertToGray(Imgo::RowProviderInterface* input, const double& red, const double& green,
                             const double& blue)
    : red_(red), green_(green), blue_(blue), customWeights_(true)
{
    // Custom weights ask for the RGBA model whatever the input is, so palette input takes this
    // route too instead of the index table.
    connectAsRgba(input, false);
}

void ConvertToGray::connectAsRgba(Imgo::RowProviderInterface* input, bool keepFourByteRgb)
{
    if (input == nullptr)
        return;
    const Imgo::DataModel& model = input->dataModel();
    // Four-byte RGB rows can be used without conversion only when red comes first, because the
    // gray loops read red, green and blue from bytes 0, 1 and 2. With blue first, the red and blue
    // weights would be swapped.
    const bool usable = keepFourByteRgb && FilterSupport::hasFourByteRgbPixels(model) && !FilterSupport::isBlueFirst(model);
    // When the connection fails, input_ stays unset and getNextRow returns without touching the
    // row.
    if (!(usable ? connectInput(input) : connectInput(input, FilterSupport::rgbaModel())))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    rowsRemaining_ = size.height;
    init(size, Imgo::RgbGrayModel());
    // The four-byte pixels need a row of their own, since the caller's row is sized for one gray
    // byte per pixel.
    buffer_.setSize(input_->bytesPerRow());
}

ConvertToGray::~ConvertToGray() = default;

void ConvertToGray::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ == nullptr || rowsRemaining_ <= 0)
        return;
    if (paletteMode_) {
        // An index and a gray level both take one byte, so the indices are pulled into the
        // caller's row and replaced there.
        FilterSupport::pullRow(*input_, row, rowsRemaining_);
        ColorAdjustKernels::activeKernels().lookupGray(row.data(), std::min(width_, row.numBytes()), paletteGray_);
        return;
    }
    FilterSupport::pullRow(*input_, buffer_, rowsRemaining_);
    // The count is limited by the image width, by the whole four-byte pixels in buffer_ and by the
    // bytes of the caller's row, so a short buffer on either side shortens the loop.
    const int n = std::min(FilterSupport::pixelsThatFit(width_, buffer_.numBytes(), 4), row.numBytes());
    if (customWeights_)
        grayFromWeights(buffer_.data(), row.data(), n, red_, green_, blue_);
    else
        grayFromTables(buffer_.data(), row.data(), n);
}

int ConvertToGray::rowsRemaining() { return rowsRemaining_; }

void ConvertToGray::convertColor(Imgo::ImagePixel& pixel) const
{
    // The base class's step comes first, so the type tested in convert is the one it leaves
    // behind.
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

// Gives a single pixel what the row path gives: weights for RGBA, paletteGray_ for an index. A
// pixel of another type keeps its first byte, and the result is labelled 8-bit gray in each case.
void ConvertToGray::convert(Imgo::ImagePixel& pixel) const
{
    if (pixel.pixelType == DMA::PixelRgba8Order1)
        pixel.value[0] = fixedWeightGray(pixel.value[0], pixel.value[1], pixel.value[2]);
    else if (pixel.pixelType == DMA::PixelPalette)
        pixel.value[0] = paletteGray_[pixel.value[0]];
    pixel.pixelType = DMA::PixelGray8;
}

// ---- Threshold ----

Threshold::Threshold(Imgo::RowProviderInterface* input, unsigned char level) : level_(level)
{
    // The input is asked for gray rows, so the loops below deal with one byte per pixel whatever
    // the source holds.
    if (input == nullptr || !connectInput(input, Imgo::RgbGrayModel()))
        return;
    input_ = this->input(0);
    const auto* gray = dynamic_cast<const Imgo::RgbGrayModel*>(&input_->dataModel());
    // Transparency is collected for all 256 levels before lit_ is built, because lit_ depends on
    // it.
    for (int g = 0; g < 256; ++g) {
        const auto v = static_cast<unsigned char>(g);
        transparent_[g] = (gray != nullptr && gray->isTransparent(v)) ? 1 : 0;
        anyTransparent_ = anyTransparent_ || transparent_[g] != 0;
    }
    // The comparison is strict: with level 128, gray 128 gives 0 and 129 gives 1. At level 255 no
    // bit is ever set. A transparent level gives 0 however bright it is.
    for (int g = 0; g < 256; ++g)
        lit_[g] = (g > level_ && !transparent_[g]) ? 1 : 0;
    Imgo::BitonalModel output;
    // Bitonal output has one alpha per colour, so a single transparent gray level makes colour 0
    // transparent, and opaque dark pixels that map to 0 share that alpha.
    output.setAlpha(0, anyTransparent_ ? 0 : 255);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    init(size, output);
    buffer_.setSize(input_->bytesPerRow());
    // Taken after init, which is given the bitonal model; the gray row's length is a different
    // number and belongs to buffer_.
    outBytesPerRow_ = bytesPerRow();
}

Threshold::~Threshold() = default;

void Threshold::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ == nullptr || !FilterSupport::pullRow(*input_, buffer_, rowsRemaining_))
        return;
    const int outBytes = std::min(outBytesPerRow_, row.numBytes());
    // Clearing gives thresholdSpan the zero bits it ORs into, and pixels that no span covers stay
    // 0.
    std::memset(row.data(), 0, size_t(outBytes));
    // Pixels that both the gray row and the caller's bitonal row hold.
    const int limit = std::min({width_, buffer_.numBytes(), outBytes * 8});
    const int spans = numSpans();
    for (int s = 0; s < spans; ++s) {
        int x = 0, n = 0;
        // A span that lies wholly outside the limit is skipped, but the loop goes on, since later
        // spans may still be inside.
        if (getNextSpan(x, n) && clipSpan(x, n, limit))
            thresholdSpan(buffer_.data(), row.data(), x, n, lit_);
    }
    // Puts the span sequence back to its start, so that the next row begins with the first span
    // again.
    restartSpans();
}

int Threshold::rowsRemaining() { return rowsRemaining_; }

void Threshold::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.pixelType == DMA::PixelGray8) {
        pixel.value[0] = pixel.value[0] > level_ ? 1 : 0;
        pixel.pixelType = DMA::PixelBitonal;
    }
}

// ---- LUT8 ----

LUT8::LUT8(Imgo::RowProviderInterface* input, const Imgo::DataModel& outModel, unsigned char* table, int n)
{
    setUp(input, &outModel, table, n);
}

LUT8::LUT8(Imgo::RowProviderInterface* input, unsigned char* table, int n) { setUp(input, nullptr, table, n); }

void LUT8::setUp(Imgo::RowProviderInterface* input, const Imgo::DataModel* outModel, const unsigned char* table, int n)
{
    // Starting from the identity means that a short table changes only the levels it covers: with
    // n = 100, levels 100 to 255 pass unchanged.
    for (int i = 0; i < 256; ++i)
        table_[i] = static_cast<unsigned char>(i);
    if (input == nullptr || !connectInput(input))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    if (outModel != nullptr)
        init(size, *outModel);
    else
        init(size);
    width_ = size.width;
    rowsRemaining_ = size.height;
    // Input that is not 8 bits per pixel stays connected, so its rows still pass through unmapped
    // while isValid answers false.
    if (input_->dataModel().bitsPerPixel() != DMA::Bits8)
        return;
    // A null table is accepted: the identity stays and the filter still counts as valid.
    if (table != nullptr)
        std::memcpy(table_, table, size_t(clampTableLength(n, 256)));
    valid_ = true;
}

LUT8::~LUT8() = default;

void LUT8::getNextRow(Imgo::DataBuffer& row)
{
    // The row is pulled straight into the caller's buffer and mapped there, as the pixel size does
    // not change. If nothing was pulled, the table must not be applied, or it would map old
    // contents.
    if (input_ == nullptr || !FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    if (valid_)
        ColorAdjustKernels::activeKernels().lookupGray(row.data(), std::min(width_, row.numBytes()), table_);
}

int LUT8::rowsRemaining() { return rowsRemaining_; }

bool LUT8::isValid() const { return valid_ && ImageFilter::isValid(); }

void LUT8::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // Needs no test of valid_, because table_ is still the identity when the constructor stopped
    // early.
    if (pixel.pixelType == DMA::PixelGeneric8 || pixel.pixelType == DMA::PixelGray8 ||
        pixel.pixelType == DMA::PixelPalette)
        pixel.value[0] = table_[pixel.value[0]];
}

// ---- LUT16 ----

LUT16::LUT16(Imgo::RowProviderInterface* input, const Imgo::DataModel& outModel, unsigned short* table, int n)
{
    setUp(input, &outModel, table, n);
}

LUT16::LUT16(Imgo::RowProviderInterface* input, unsigned short* table, int n) { setUp(input, nullptr, table, n); }

void LUT16::setUp(Imgo::RowProviderInterface* input, const Imgo::DataModel* outModel, const unsigned short* table,
                  int n)
{
    if (input == nullptr || !connectInput(input))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    if (outModel != nullptr)
        init(size, *outModel);
    else
        init(size);
    width_ = size.width;
    rowsRemaining_ = size.height;
    if (input_->dataModel().bitsPerPixel() != DMA::Bits16)
        return;
    // The table is too large to keep inside the object. If the allocation fails, no exception is
    // thrown; valid_ stays false and rows pass unmapped.
    table_.reset(new (std::nothrow) unsigned short[65536]);
    if (!table_)
        return;
    const int copied = table != nullptr ? clampTableLength(n, 65536) : 0;
    if (copied > 0)
        std::memcpy(table_.get(), table, size_t(copied) * sizeof(unsigned short));
    // Entries past the caller's table map to themselves. With n = 4096, the values 4096 to 65535
    // are unchanged, and each 16-bit value has an entry.
    for (int v = copied; v < 65536; ++v)
        table_[v] = static_cast<unsigned short>(v);
    valid_ = true;
}

LUT16::~LUT16() = default;

void LUT16::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ == nullptr || !FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    // Two bytes make a pixel, so the row's byte count is turned into whole pixels before it limits
    // the width.
    if (valid_)
        lookup16(row.data(), FilterSupport::pixelsThatFit(width_, row.numBytes(), 2), table_.get());
}

int LUT16::rowsRemaining() { return rowsRemaining_; }

bool LUT16::isValid() const { return valid_ && ImageFilter::isValid(); }

void LUT16::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // Unlike the 8-bit filter, this one may have no table at all, so the test keeps table_ from
    // being read while null.
    if (!valid_)
        return;
    // Gray16f samples are looked up by their raw 16 bits, not by the number they represent, just
    // as lookup16 does for rows.
    if (pixel.pixelType == DMA::PixelGeneric16 || pixel.pixelType == DMA::PixelGray16i ||
        pixel.pixelType == DMA::PixelGray16f) {
        std::uint16_t v;
        std::memcpy(&v, pixel.value, 2);
        v = table_[v];
        std::memcpy(pixel.value, &v, 2);
    }
}

// ---- LUT32 ----

LUT32::LUT32(Imgo::RowProviderInterface* input, unsigned char* t0, unsigned char* t1, unsigned char* t2,
             unsigned char* t3, int n)
{
    const unsigned char* const tables[4] = {t0, t1, t2, t3};
    setUp(input, tables, 4, n);
}

LUT32::LUT32(Imgo::RowProviderInterface* input, unsigned char* t0, unsigned char* t1, unsigned char* t2, int n)
{
    // The fourth slot is empty and count is 3, which keeps mapAlpha_ false, so the row path leaves
    // the fourth byte alone.
    const unsigned char* const tables[4] = {t0, t1, t2, nullptr};
    setUp(input, tables, 3, n);
}

void LUT32::setUp(Imgo::RowProviderInterface* input, const unsigned char* const* tables, int count, int n)
{
    // All four tables begin as the identity, so a null table or entries past n leave that
    // channel's values unchanged.
    for (auto& table : tables_)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<unsigned char>(i);
    if (input == nullptr || !connectInput(input))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    init(size);
    width_ = size.width;
    rowsRemaining_ = size.height;
    // Rows with another layout pass through unmapped and isValid answers false, because the row
    // loop would take unrelated bytes for channels.
    if (!FilterSupport::hasFourByteRgbPixels(input_->dataModel()))
        return;
    const int copied = clampTableLength(n, 256);
    for (int k = 0; k < count; ++k)
        if (tables[k] != nullptr)
            std::memcpy(tables_[k], tables[k], size_t(copied));
    // Depends on which constructor ran, not on t3: four tables with a null t3 still run the
    // fourth-byte pass, through an identity table.
    mapAlpha_ = count == 4;
    valid_ = true;
}

LUT32::~LUT32() = default;

void LUT32::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ == nullptr || !FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    if (!valid_)
        return;
    const int n = FilterSupport::pixelsThatFit(width_, row.numBytes(), 4);
    // The kernel takes three tables and handles the first three bytes; the fourth needs the
    // separate lookupByte3 pass below.
    const unsigned char* const colourTables[3] = {tables_[0], tables_[1], tables_[2]};
    ColorAdjustKernels::activeKernels().lookupFourByte(row.data(), n, colourTables);
    if (mapAlpha_)
        lookupByte3(row.data(), n, tables_[3]);
}

int LUT32::rowsRemaining() { return rowsRemaining_; }

bool LUT32::isValid() const { return valid_ && ImageFilter::isValid(); }

void LUT32::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // Running over all four channels is right for the three-table form too, because tables_[3] is
    // then still the identity.
    if (pixel.pixelType == DMA::PixelRgba8Order1)
        for (int k = 0; k < 4; ++k)
            pixel.value[k] = tables_[k][pixel.value[k]];
}

// ---- PromoteDataModel ----

namespace {

// Lists the conversions PromoteDataModel will ask for. Gray may become Rgb or Palette, but Rgb may
// not become Gray. A pair that is not listed, such as Palette to Palette, does not fail the
// filter; it only means that the input is connected unconverted.
bool promotes(DMA::DataModelType source, DMA::DataModelType target)
{
    switch (source) {
    case DMA::Rgb:
    case DMA::Palette:
    case DMA::Rgb5b:
    case DMA::Rgb10:
    case DMA::Rgb16i:
    case DMA::Rgb16f:
    case DMA::Rgb32f: return target == DMA::Rgb;
    case DMA::Gray: return target == DMA::Rgb || target == DMA::Palette;
    case DMA::Bitonal: return target == DMA::Rgb || target == DMA::Palette || target == DMA::Gray;
    case DMA::Gray16i:
        return target == DMA::Rgb || target == DMA::Gray || target == DMA::Rgb16i || target == DMA::Gray16i ||
               target == DMA::Gray16f || target == DMA::Gray32f;
    case DMA::Gray16f: return target == DMA::Rgb || target == DMA::Gray || target == DMA::Rgb16f;
    case DMA::Gray32f: return target == DMA::Rgb || target == DMA::Gray || target == DMA::Rgb32f;
    case DMA::Gray32i: return target == DMA::Rgb || target == DMA::Gray;
    default: return false;
    }
}

}  // namespace

PromoteDataModel::PromoteDataModel(Imgo::RowProviderInterface* input, const Imgo::DataModel* target)
{
    if (input == nullptr)
        return;
    bool converted = false;
    if (target != nullptr && promotes(input->dataModel().dataModelType(), target->dataModelType()))
        converted = connectInput(input, *target);
    // When the target is null, not allowed or refused by connectInput, the input is connected as
    // it is. Only if that fails too is the filter invalid.
    valid_ = converted || connectInput(input);
    if (!valid_)
        return;
    input_ = this->input(0);
    // The target model is announced only when the rows really arrive in it; otherwise the filter
    // would describe pixels it does not deliver.
    if (converted)
        init(input_->size(), *target);
    else
        init(input_->size());
}

PromoteDataModel::~PromoteDataModel() = default;

void PromoteDataModel::getNextRow(Imgo::DataBuffer& row)
{
    // No row count is kept here: the input's own count decides. Testing valid_ first matters,
    // since input_ is set only when a connection succeeded.
    if (valid_ && input_->rowsRemaining() > 0)
        input_->getNextRow(row);
}

int PromoteDataModel::rowsRemaining() { return valid_ ? input_->rowsRemaining() : 0; }

// True also when the input passes through unpromoted, so a caller that needs the target must look
// at the data model.
bool PromoteDataModel::isValid() const { return valid_; }

// ---- RgbaTransparency ----

RgbaTransparency::RgbaTransparency(Imgo::RowProviderInterface* input, int n, Imgo::RgbColor* keys)
{
    // A null array or a count of zero or less means no keys, and applyKeys then makes each pixel
    // opaque.
    numKeys_ = keys != nullptr && n > 0 ? n : 0;
    if (numKeys_ > 0) {
        keys_.reset(new Imgo::RgbColor[size_t(numKeys_)]);
        for (int i = 0; i < numKeys_; ++i) {
            // The keys are copied, so the caller's array need not outlive the constructor.
            keys_[i] = keys[i];
            keys_[i].alpha = 0;
        }
    }
    if (input == nullptr)
        return;
    const Imgo::DataModel& model = input->dataModel();
    const bool fourByteRgb = FilterSupport::hasFourByteRgbPixels(model);
    // Four-byte input keeps its channel order and is only declared to have alpha, which spares a
    // conversion; other input is converted to the RGBA model.
    const Imgo::RgbModel output = fourByteRgb ? Imgo::RgbModel(Imgo::RgbModelAttributes::RgbaChannels, model.channelOrder())
                                              : FilterSupport::rgbaModel();
    if (!(fourByteRgb ? connectInput(input) : connectInput(input, output)))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    init(size, output);
}

RgbaTransparency::~RgbaTransparency() = default;

void RgbaTransparency::getNextRow(Imgo::DataBuffer& row)
{
    // Rows are counted here with rowsDone_, so calls past the last row leave the buffer as it was.
    if (input_ == nullptr || rowsDone_ >= height_)
        return;
    input_->getNextRow(row);
    ++rowsDone_;
    // Works in place on the row just pulled, as input and output both use four bytes per pixel.
    applyKeys(row.data(), FilterSupport::pixelsThatFit(width_, row.numBytes(), 4), keys_.get(), numKeys_);
}

int RgbaTransparency::rowsRemaining() { return height_ - rowsDone_; }

}  // namespace ImgoFilters
