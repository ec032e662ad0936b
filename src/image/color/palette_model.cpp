// The palette model.
#include "image/color/palette_model.h"

#include <algorithm>
#include <iterator>

#include "runtime/string_buffer.h"

namespace Imgo {

RgbPaletteModelException::RgbPaletteModelException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
RgbPaletteModelException::RgbPaletteModelException(const RgbPaletteModelException& other)
    : IMGOException(other), type_(other.type_) {}
RgbPaletteModelException::~RgbPaletteModelException() = default;
RgbPaletteModelException::ExceptionType RgbPaletteModelException::getExceptionType() const { return type_; }

namespace {

constexpr RgbColor kOpaqueBlack{0, 0, 0, 255};
constexpr RgbColor kMidGray{128, 128, 128, 255};

// Bits used bound the writable indexes; keep them to what a byte index can reach.
int clampBitsUsed(int bits) { return std::clamp(bits, 1, 8); }

// Gives 8 bits for any count of 2 or more, not the fewest bits that hold it: a 16-entry palette
// still reports 8 and so leaves room for setEntries up to index 255.
int bitsUsedForCount(int count) { return count < 2 ? 2 : 8; }

[[noreturn]] void throwInvalidEntries(const char* message)
{
    // What is thrown is a pointer, so a handler must catch a pointer type; one written for a
    // reference to the exception does not match.
    throw new RgbPaletteModelException(AsciiStringBuffer(message), RgbPaletteModelException::InvalidEntries);
}

}  // namespace

void RgbPaletteModel::takeEntries(int count, const RgbColor* entries, int keep)
{
    // The whole table is blanked before the copy, which keeps the slots past count_ at a defined
    // colour. The source must therefore not point into this object's own entries_.
    std::fill(std::begin(entries_), std::end(entries_), kOpaqueBlack);
    if (count >= 2) {
        // The smallest of the three limits wins: 20 entries given with 4 bits used (keep 16) leave
        // count_ at 16, and the last four are dropped. keep is at least 2 in the calls here, so
        // count_ never falls below 2. With null entries the count is still taken and the colours
        // stay black.
        count_ = std::min({count, keep, 256});
        if (entries != nullptr)
            std::copy(entries, entries + count_, entries_);
    } else {
        // A palette has at least two entries, so a single colour is paired with mid-gray. A
        // non-null pointer is read once even for a count of 0, so it must hold at least one
        // colour.
        count_ = 2;
        entries_[0] = entries != nullptr ? entries[0] : kOpaqueBlack;
        entries_[1] = kMidGray;
    }
}

RgbPaletteModel::RgbPaletteModel(int count)
    : RgbModel(Palette, Bits8, bitsUsedForCount(count)), count_(std::clamp(count, 2, 256))
{
    std::fill(std::begin(entries_), std::end(entries_), kOpaqueBlack);
}

RgbPaletteModel::RgbPaletteModel(int count, const RgbColor* entries)
    : RgbModel(Palette, Bits8, bitsUsedForCount(count)), count_(2)
{
    takeEntries(count, entries, 256);
}

RgbPaletteModel::RgbPaletteModel(int bitsUsed, int count, const RgbColor* entries)
    : RgbModel(Palette, Bits8, clampBitsUsed(bitsUsed)), count_(2)
{
    // Uses the same clamp as the base initializer, so the number of entries kept agrees with the
    // stored bits used: 12 bits become 8 and allow 256 entries, 0 bits become 1 and allow 2.
    takeEntries(count, entries, 1 << clampBitsUsed(bitsUsed));
}

RgbPaletteModel::RgbPaletteModel(int count, ChannelOrder order, const RgbColor* entries)
    : RgbModel(Palette, Bits8, 8), count_(2)
{
    setChannelOrder(order);
    takeEntries(count, entries, 256);
}

// For derived models of another type or pixel size. Within 2 to 256 entries the bits used are the
// full pixel size; a count beyond either end is clamped and gets fixed bits used, 8 above and 2
// below.
RgbPaletteModel::RgbPaletteModel(DataModelType type, BitsPerPixel bitsPerPixel, int count)
    : RgbModel(type, bitsPerPixel, count > 256 ? 8 : count < 2 ? 2 : DataModel::bitsPerPixel(bitsPerPixel)),
      count_(std::clamp(count, 2, 256))
{
    std::fill(std::begin(entries_), std::end(entries_), kOpaqueBlack);
}

RgbPaletteModel::RgbPaletteModel(const RgbPaletteModel& other) : RgbModel(other), count_(other.count_)
{
    // Copies all 256 slots, not just count_, because setEntries and setAlpha can write past the
    // count and those values are to survive the copy.
    std::copy(std::begin(other.entries_), std::end(other.entries_), entries_);
}

RgbPaletteModel::~RgbPaletteModel() = default;

DataModelAttributes::DataModelType RgbPaletteModel::dataModelType() const { return Palette; }
DataModelAttributes::PixelType RgbPaletteModel::pixelType() const { return PixelPalette; }

DataModel* RgbPaletteModel::clone() const
{
    // Built through the public constructor, which takes only count_ entries, so slots past the
    // count are opaque black in the clone. That constructor takes no channel order, hence the
    // separate call after it. The caller owns the result.
    auto* copy = new RgbPaletteModel(bitsUsedPerPixel(), count_, entries_);
    copy->setChannelOrder(channelOrder());
    return copy;
}

bool RgbPaletteModel::operator==(const DataModel& other) const
{
    if (other.dataModelType() != Palette)
        return false;
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&other);
    if (palette == nullptr || palette->bitsUsedPerPixel() != bitsUsedPerPixel() || palette->count_ != count_ ||
        palette->channelOrder() != channelOrder())
        return false;
    // Only slots below count_ are compared, so colours written past the count do not make two
    // palettes differ.
    for (int i = 0; i < count_; ++i) {
        const RgbColor& a = entries_[i];
        const RgbColor& b = palette->entries_[i];
        if (a.red != b.red || a.green != b.green || a.blue != b.blue)
            return false;
    }
    return true;
}

bool RgbPaletteModel::operator!=(const DataModel& other) const { return !(*this == other); }

int RgbPaletteModel::numEntries() const { return count_; }

void RgbPaletteModel::setEntries(int first, int count, const RgbColor* in)
{
    // 64-bit sums: a huge count must not wrap into range.
    const long long limit = std::min(1 << clampBitsUsed(bitsUsedPerPixel()), 256);
    // The limit comes from the bits used, not from count_, and count_ is not raised: an 8-bit
    // palette of 4 entries accepts index 200, yet getEntries and nearestColorIndex still stop at
    // 4. First 250 with count 7 ends at 257 and throws. The range is tested before the null check,
    // so a bad range throws even without data.
    if (first < 0 || static_cast<long long>(first) + count > limit)
        throwInvalidEntries("Attempt to set invalid palette entries");
    if (count > 0 && in != nullptr)
        std::copy(in, in + count, entries_ + first);
}

void RgbPaletteModel::getEntries(int first, int count, RgbColor* out) const
{
    // Bounded by count_, which is tighter than the bound of setEntries; a negative count passes
    // the test but copies nothing.
    if (first < 0 || static_cast<long long>(first) + count > count_)
        throwInvalidEntries("Attempt to get invalid palette entries");
    if (count > 0 && out != nullptr)
        std::copy(entries_ + first, entries_ + first + count, out);
}

unsigned char RgbPaletteModel::alpha(int index) const
{
    // Bounded by the table size, not by count_, unlike isOpaque and isTransparent: a slot past the
    // count reads its stored alpha, 255 unless it was changed.
    return index >= 0 && index < 256 ? entries_[index].alpha : 0;
}

void RgbPaletteModel::setAlpha(int index, unsigned char alpha)
{
    if (index >= 0 && index < 256)
        entries_[index].alpha = alpha;
}

bool RgbPaletteModel::isOpaque(int index) const { return isEntry(index) && entries_[index].alpha == 255; }
bool RgbPaletteModel::isTransparent(int index) const { return isEntry(index) && entries_[index].alpha == 0; }

void RgbPaletteModel::setOpaque(int index)
{
    if (isEntry(index))
        entries_[index].alpha = 255;
}

void RgbPaletteModel::setTransparent(int index)
{
    if (isEntry(index))
        entries_[index].alpha = 0;
}

unsigned char RgbPaletteModel::nearestColorIndex(const RgbColor& color) const
{
    if (count_ <= 0)
        return 0;
    int best = 200000;  // above the largest distance, 3 x 255^2
    int index = 0;
    for (int i = 0; i < count_; ++i) {
        const int dr = color.red - entries_[i].red;
        const int dg = color.green - entries_[i].green;
        const int db = color.blue - entries_[i].blue;
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so the lowest index wins a tie: for red 100 against entries with red 90
        // and 110 and other channels equal, both distances are 100 and the first is returned. An
        // exact match ends the search, as nothing can beat 0.
        if (d < best) {
            index = i;
            best = d;
            if (d == 0)
                break;
        }
    }
    return static_cast<unsigned char>(index);
}

}  // namespace Imgo
