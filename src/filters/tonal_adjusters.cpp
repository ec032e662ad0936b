// The tone curves. Every setter rebuilds the 256-entry table, so applying a curve is one
// table pass over the row (the colour-adjust lookup kernels).
#include "filters/tonal_adjusters.h"

#include <array>
#include <cmath>
#include <cstring>

#include "filters/color_adjust_kernels.h"
#include "filters/filter_support.h"

namespace InternalFilters {

namespace {

using DMA = Imgo::DataModelAttributes;
using Channel = TonalAdjustInterface::Channel;

unsigned char identity(int v)
{
    return static_cast<unsigned char>(v);
}

// Values from high on are 255 and below low 0; with low >= high that leaves a step at high.
enum class Level { Below, Curve, Above };
Level levelOf(int v, int low, int high)
{
    if (v >= high)
        return Level::Above;
    return v < low ? Level::Below : Level::Curve;
}

void tablePixel(const unsigned char* table, Channel channel, Imgo::ImagePixel in, Imgo::ImagePixel& out)
{
    out = in;
    if (in.pixelType == DMA::PixelGray8) {
        out.value[0] = table[in.value[0]];
    } else if (in.pixelType == DMA::PixelRgba8Order1) {
        if (channel == TonalAdjustInterface::All)
            for (int i = 0; i < 3; ++i)
                out.value[i] = table[in.value[i]];
        else if (channel >= TonalAdjustInterface::Red && channel <= TonalAdjustInterface::Blue)
            out.value[channel] = table[in.value[channel]];
    }
}

void tableGray(const unsigned char* table, int n, unsigned char* values)
{
    if (n > 0 && values != nullptr)
        ColorAdjustKernels::activeKernels().lookupGray(values, n, table);
}

constexpr std::array<unsigned char, 256> kIdentityTable = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<unsigned char>(i);
    return t;
}();
const unsigned char* const kIdentity = kIdentityTable.data();

void tableColours(const unsigned char* table, Channel channel, int n, Imgo::RgbColor* colours)
{
    static_assert(sizeof(Imgo::RgbColor) == 4);
    if (n <= 0 || colours == nullptr)
        return;
    const unsigned char* tables[3] = {kIdentity, kIdentity, kIdentity};
    if (channel == TonalAdjustInterface::All)
        tables[0] = tables[1] = tables[2] = table;
    else if (channel >= TonalAdjustInterface::Red && channel <= TonalAdjustInterface::Blue)
        tables[channel] = table;
    else
        return;
    ColorAdjustKernels::activeKernels().lookupFourByte(reinterpret_cast<unsigned char*>(colours), n, tables);
}

unsigned char lookup(const unsigned char* table, int v)
{
    return table[v < 0 ? 0 : (v > 255 ? 255 : v)];
}

bool levelsMoved(int low, int high)
{
    return low != 0 || high != 255;
}

}  // namespace

TonalAdjustInterface::~TonalAdjustInterface() = default;

// --- gamma

GammaAdjuster::GammaAdjuster()
{
    rebuild();
}

GammaAdjuster::~GammaAdjuster() = default;

void GammaAdjuster::rebuild()
{
    span_ = high_ - low_;
    const double span = static_cast<double>(high_) - static_cast<double>(low_);
    for (int v = 0; v < 256; ++v) {
        switch (levelOf(v, low_, high_)) {
        case Level::Below:
            table_[v] = 0;
            break;
        case Level::Above:
            table_[v] = 255;
            break;
        case Level::Curve: {
            double t = (v - static_cast<double>(low_)) / span;
            t = t < 0.0 ? 0.0 : (t > 255.0 ? 255.0 : t);
            const double r = std::pow(t, inverse_) * 255.0 + 0.5;
            table_[v] = FilterSupport::clampToByte(FilterSupport::truncToInt64(r));
            break;
        }
        }
    }
}

void GammaAdjuster::setGamma(const double& gamma)
{
    gamma_ = gamma;
    inverse_ = 1.0 / gamma;
    rebuild();
}

unsigned char GammaAdjuster::functionValue(int v) const { return lookup(table_, v); }
void GammaAdjuster::adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const { tablePixel(table_, channel_, in, out); }
void GammaAdjuster::adjustColors(int n, unsigned char* values) const { tableGray(table_, n, values); }
void GammaAdjuster::adjustColors(int n, Imgo::RgbColor* colours) const { tableColours(table_, channel_, n, colours); }
bool GammaAdjuster::hasAdjustment() const { return levelsMoved(low_, high_) || gamma_ != 1.0; }
ImgoFilters::ColorAdjustInterface* GammaAdjuster::clone() const { return new GammaAdjuster(*this); }
void GammaAdjuster::setLevels(int low, int high)
{
    low_ = low;
    high_ = high;
    rebuild();
}
void GammaAdjuster::getLevels(int& low, int& high) const
{
    low = low_;
    high = high_;
}
void GammaAdjuster::setRgbChannel(Channel channel) { channel_ = channel; }
TonalAdjustInterface::Channel GammaAdjuster::rgbChannel() const { return channel_; }

// --- linear

LinearAdjuster::LinearAdjuster()
{
    rebuild();
}

LinearAdjuster::~LinearAdjuster() = default;

void LinearAdjuster::setPoints(int n, const Imgo::Point2d* points)
{
    count_ = points == nullptr || n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
    for (int i = 0; i < count_; ++i)
        points_[i] = points[i];
    rebuild();
}

void LinearAdjuster::rebuild()
{
    if (count_ == 0) {
        for (int v = 0; v < 256; ++v)
            table_[v] = identity(v);
        return;
    }
    double x0 = points_[0].x, y0 = points_[0].y, slope = 0.5;
    int next = 0;
    for (int v = 0; v < 256; ++v) {
        const Level level = levelOf(v, low_, high_);
        if (level != Level::Curve) {
            table_[v] = level == Level::Below ? 0 : 255;
            continue;
        }
        // Points sharing an input value are passed in one step, so none blocks the rest.
        while (next < count_ && v == FilterSupport::truncToInt64(points_[next].x)) {
            x0 = points_[next].x;
            y0 = points_[next].y;
            // After the last point in use the slot behind it gives the slope; behind the
            // 32nd there is none, and the curve stays flat.
            slope = 0.0;
            if (next + 1 < kMaxPoints) {
                const Imgo::Point2d& after = points_[next + 1];
                const double dx = after.x - points_[next].x;
                slope = dx == 0.0 ? 0.0 : (after.y - points_[next].y) / dx;
            }
            ++next;
        }
        table_[v] = static_cast<unsigned char>(FilterSupport::truncToInt64((v - x0) * slope + y0) & 0xFF);
    }
}

unsigned char LinearAdjuster::functionValue(int v) const { return lookup(table_, v); }
void LinearAdjuster::adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const { tablePixel(table_, channel_, in, out); }
void LinearAdjuster::adjustColors(int n, unsigned char* values) const { tableGray(table_, n, values); }
void LinearAdjuster::adjustColors(int n, Imgo::RgbColor* colours) const { tableColours(table_, channel_, n, colours); }
bool LinearAdjuster::hasAdjustment() const { return levelsMoved(low_, high_) || count_ > 0; }
ImgoFilters::ColorAdjustInterface* LinearAdjuster::clone() const { return new LinearAdjuster(*this); }
void LinearAdjuster::setLevels(int low, int high)
{
    low_ = low;
    high_ = high;
    rebuild();
}
void LinearAdjuster::getLevels(int& low, int& high) const
{
    low = low_;
    high = high_;
}
void LinearAdjuster::setRgbChannel(Channel channel) { channel_ = channel; }
TonalAdjustInterface::Channel LinearAdjuster::rgbChannel() const { return channel_; }

// --- user table

UserTableAdjuster::UserTableAdjuster()
{
    for (int v = 0; v < 256; ++v)
        user_[v] = identity(v);
    rebuild();
}

UserTableAdjuster::~UserTableAdjuster() = default;

void UserTableAdjuster::setTable(unsigned char* const table)
{
    if (table == nullptr)
        return;
    std::memcpy(user_, table, sizeof user_);
    rebuild();
}

void UserTableAdjuster::rebuild()
{
    for (int v = 0; v < 256; ++v) {
        const Level level = levelOf(v, low_, high_);
        table_[v] = level == Level::Curve ? user_[v] : (level == Level::Below ? 0 : 255);
    }
}

unsigned char UserTableAdjuster::functionValue(int v) const { return lookup(table_, v); }
void UserTableAdjuster::adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const { tablePixel(table_, channel_, in, out); }
void UserTableAdjuster::adjustColors(int n, unsigned char* values) const { tableGray(table_, n, values); }
void UserTableAdjuster::adjustColors(int n, Imgo::RgbColor* colours) const { tableColours(table_, channel_, n, colours); }
bool UserTableAdjuster::hasAdjustment() const
{
    if (levelsMoved(low_, high_))
        return true;
    for (int v = 0; v < 256; ++v)
        if (user_[v] != identity(v))
            return true;
    return false;
}
ImgoFilters::ColorAdjustInterface* UserTableAdjuster::clone() const { return new UserTableAdjuster(*this); }
void UserTableAdjuster::setLevels(int low, int high)
{
    low_ = low;
    high_ = high;
    rebuild();
}
void UserTableAdjuster::getLevels(int& low, int& high) const
{
    low = low_;
    high = high_;
}
void UserTableAdjuster::setRgbChannel(Channel channel) { channel_ = channel; }
TonalAdjustInterface::Channel UserTableAdjuster::rgbChannel() const { return channel_; }

}  // namespace InternalFilters
