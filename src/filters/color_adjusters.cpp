// Brightness and contrast adjusters: per-pixel forms for single colours and row forms
// that hand whole runs to the colour-adjust kernels.
#include "filters/color_adjusters.h"

#include <array>
#include <cmath>
#include <cstring>

#include "filters/color_adjust_kernels.h"
#include "filters/filter_support.h"

namespace ImgoFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// Guards the four-entry arrays, since a Channel can be cast from an int outside its named values.
bool isChannel(int channel) { return channel >= 0 && channel <= 3; }

constexpr double kPi = 3.141592653589793;

// Channels without a table of their own go through this one.
constexpr std::array<unsigned char, 256> kIdentity = [] {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = static_cast<unsigned char>(i);
    return table;
}();

// The contrast table of c (c not 0 and not -100): 0 up to lo, 255 from hi, a line
// between; computed in doubles throughout so that values far outside -100..100 stay
// defined.
void buildContrastTable(double c, unsigned char* table)
{
    // a is the line's angle in degrees: 45 at c = 0, 90 at c = 100. k * m comes to 127.5 * cot(a),
    // so the line climbs from 0 at x to 255 at top, centred on 127.5. For c = 50, a is 67.5, k * m
    // about 52.8, x about 74.7 and top about 180.3.
    const double a = c / 100.0 * 45.0 + 45.0;
    const double k = (255.0 / std::cos((90.0 - a) * kPi / 180.0)) * 0.5;
    const double m = std::cos(a * kPi / 180.0);
    const double x = 127.5 - k * m;
    const double top = k * m + 127.5;
    // At c = 100 both ends fall on 127.5, so lo = hi = 127: the middle branch, whose divisor would
    // vanish, is not entered, and 128 is the first entry set to 255.
    const double lo = std::floor(x);
    const double hi = std::floor(top);
    for (int i = 0; i < 256; ++i) {
        const double v = double(i);
        if (v <= lo) {
            table[i] = 0;
        } else if (v < hi) {
            // With c = 50 and i = 100 this is about 25.3 * 255 / 105.6, cut to 61. The clamp below
            // comes before the cast because converting an out-of-range double to unsigned char is
            // undefined.
            const double e = std::trunc((v - x) * -255.0 / (x - top));
            table[i] = static_cast<unsigned char>(e > 0.0 ? (e < 255.0 ? e : 255.0) : 0.0);
        } else {
            table[i] = 255;
        }
    }
}

// Red, green, blue byte positions of the 4-byte pixel types (9: R G B A, 10: B G R A).
bool rgbPositions(DMA::PixelType type, int& r, int& g, int& b)
{
    // On false r, g and b stay unset, so callers must return before indexing with them.
    if (type == DMA::PixelRgba8Order1) {
        r = 0, g = 1, b = 2;
        return true;
    }
    if (type == DMA::PixelRgba8Order2) {
        r = 2, g = 1, b = 0;
        return true;
    }
    return false;
}

}  // namespace

ColorAdjustInterface::~ColorAdjustInterface() = default;

// ---- Brightness ----

BrightnessAdjuster::BrightnessAdjuster() = default;
BrightnessAdjuster::~BrightnessAdjuster() = default;

void BrightnessAdjuster::setBrightness(Channel channel, int offset)
{
    if (isChannel(channel))
        offsets_[channel] = offset;
}

int BrightnessAdjuster::brightness(Channel channel) const { return isChannel(channel) ? offsets_[channel] : 0; }

// Looks at the raw offsets, not their sums: channels at 10 with All at -10 still count as an
// adjustment, though colour pixels come out unchanged.
bool BrightnessAdjuster::hasAdjustment() const
{
    return offsets_[0] != 0 || offsets_[1] != 0 || offsets_[2] != 0 || offsets_[3] != 0;
}

ColorAdjustInterface* BrightnessAdjuster::clone() const { return new BrightnessAdjuster(*this); }

void BrightnessAdjuster::adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const
{
    // Copying first carries over alpha, the pixel type and any type the code below does not
    // handle.
    out = in;
    // Held as long long so that adding a channel offset and a byte cannot overflow int.
    const long long all = offsets_[All];
    if (in.pixelType == DMA::PixelGray8) {
        out.value[0] = FilterSupport::clampToByte(in.value[0] + all);
        return;
    }
    int pos[3];
    if (!rgbPositions(in.pixelType, pos[0], pos[1], pos[2]))
        return;
    for (int c = 0; c < 3; ++c)
        out.value[pos[c]] = FilterSupport::clampToByte(all + offsets_[c] + in.value[pos[c]]);
}

void BrightnessAdjuster::adjustColors(int n, unsigned char* gray) const
{
    if (n <= 0 || gray == nullptr)
        return;
    // Gray has no channels, so only the All offset applies; the red, green and blue offsets are
    // ignored.
    ColorAdjustKernels::activeKernels().addGray(gray, n, ColorAdjustKernels::limitOffset(offsets_[All]));
}

void BrightnessAdjuster::adjustColors(int n, Imgo::RgbColor* colours) const
{
    if (n <= 0 || colours == nullptr)
        return;
    const long long all = offsets_[All];
    // The sum is formed in long long and limited once. Red 300 with All -100 gives 200; limiting
    // each part first would give 155.
    const int offsets[3] = {ColorAdjustKernels::limitOffset(offsets_[Red] + all),
                            ColorAdjustKernels::limitOffset(offsets_[Green] + all),
                            ColorAdjustKernels::limitOffset(offsets_[Blue] + all)};
    static_assert(sizeof(Imgo::RgbColor) == 4);
    ColorAdjustKernels::activeKernels().addFourByte(reinterpret_cast<unsigned char*>(colours), n, offsets);
}

// ---- Contrast ----

ContrastAdjuster::ContrastAdjuster() = default;
ContrastAdjuster::~ContrastAdjuster() = default;

void ContrastAdjuster::setContrast(Channel channel, const double& c)
{
    if (!isChannel(channel))
        return;
    contrasts_[channel] = c;
    // The old table stays in place but is stale from here on; readers must test inUse_ before
    // using it.
    if (c == 0.0) {
        inUse_[channel] = false;
        return;
    }
    // At -100 the angle is 0 and k would divide by a cosine that is practically zero, so the flat
    // table is written directly.
    if (c == -100.0)
        std::memset(tables_[channel], 127, 256);
    else
        buildContrastTable(c, tables_[channel]);
    inUse_[channel] = true;
}

double ContrastAdjuster::contrast(Channel channel) const { return isChannel(channel) ? contrasts_[channel] : 0.0; }

bool ContrastAdjuster::hasAdjustment() const
{
    return contrasts_[0] != 0.0 || contrasts_[1] != 0.0 || contrasts_[2] != 0.0 || contrasts_[3] != 0.0;
}

ColorAdjustInterface* ContrastAdjuster::clone() const { return new ContrastAdjuster(*this); }

void ContrastAdjuster::adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const
{
    out = in;
    if (in.pixelType == DMA::PixelGray8) {
        if (inUse_[All])
            out.value[0] = tables_[All][in.value[0]];
        return;
    }
    int pos[3];
    if (!rgbPositions(in.pixelType, pos[0], pos[1], pos[2]))
        return;
    for (int c = 0; c < 3; ++c) {
        // All replaces the channel's table here, whereas the brightness offsets add up.
        const int table = inUse_[All] ? All : c;
        if (inUse_[table])
            out.value[pos[c]] = tables_[table][in.value[pos[c]]];
    }
}

void ContrastAdjuster::adjustColors(int n, unsigned char* gray) const
{
    if (n <= 0 || gray == nullptr || !inUse_[All])
        return;
    ColorAdjustKernels::activeKernels().lookupGray(gray, n, tables_[All]);
}

void ContrastAdjuster::adjustColors(int n, Imgo::RgbColor* colours) const
{
    if (n <= 0 || colours == nullptr)
        return;
    const unsigned char* identity = kIdentity.data();
    const unsigned char* tables[3];
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        const int table = inUse_[All] ? All : c;
        // The kernel needs three tables, so a channel without contrast gets the identity one and
        // keeps its bytes.
        tables[c] = inUse_[table] ? tables_[table] : identity;
        any = any || inUse_[table];
    }
    // With no table in use the pass would map each byte to itself, so it is skipped.
    if (any)
        ColorAdjustKernels::activeKernels().lookupFourByte(reinterpret_cast<unsigned char*>(colours), n, tables);
}

}  // namespace ImgoFilters
