// DemVizRowIterator: colours, gradients and shading of DEM cells.
#include "codecs/dem/dem_viz.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "image/data_buffer.h"

namespace {

// Renders DEM cells as rows of four-byte colours, one loaded profile per row. The value mode
// decides whether a cell is measured by elevation, slope or aspect, and the colour mode decides
// how that value picks from the table, whose entry 0 is kept for voids. The setters maintain
// minimum, maximum and interval together, so a change of range, table or colour mode must end in
// recomputeInterval. getRow draws the current row without moving on; nextRow advances.
constexpr double kPi = 3.141592653589793;

// A float channel value as a byte without the undefined conversion of NaN or overflow.
unsigned char channel(double value)
{
    // Written as a negated comparison so that NaN also lands here.
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : static_cast<unsigned char>(value);
}

}  // namespace

DemVizRowIterator::DemVizRowIterator(DEMDataSet* dataSet, int rows, int columns)
    : dataSet_(dataSet), rows_(rows), columns_(columns), empty_(rows < 1 || columns < 1)
{
    // An empty grid acts as a single cell, and getRow fills its buffer with zeros.
    if (empty_)
        rows_ = columns_ = 1;
    const DEMHeader* header = dataSet != nullptr ? dataSet->header() : nullptr;
    if (header != nullptr) {
        minimum_ = header->minimumElevation;
        maximum_ = header->maximumElevation;
        cellWidth_ = header->resolutionX;
        cellHeight_ = header->resolutionY;
    }
    table_ = {{0, 0, 0, 0}, {50, 50, 50, 255}, {255, 255, 255, 255}};
    setLightAngle(0.0);
    recomputeInterval();
}

// Stops at rows_, one past the last row, and still returns true; from there getRow leaves the
// buffer untouched, so callers must count rows themselves.
bool DemVizRowIterator::nextRow()
{
    if (current_ < rows_)
        ++current_;
    return true;
}

// Each mode brings its own range: slope 0 to 90 degrees, aspect 0 to 360, otherwise the header's
// elevations.
void DemVizRowIterator::setValueMode(int mode)
{
    const DEMHeader* header = dataSet_ != nullptr ? dataSet_->header() : nullptr;
    if (mode == 1) {
        valueMode_ = 1;
        minimum_ = 0.0f;
        maximum_ = 90.0f;
    } else if (mode == 2) {
        valueMode_ = 2;
        minimum_ = 0.0f;
        maximum_ = 360.0f;
    } else {
        valueMode_ = 0;
        minimum_ = header != nullptr ? header->minimumElevation : 0.0f;
        maximum_ = header != nullptr ? header->maximumElevation : 0.0f;
    }
    recomputeInterval();
}

void DemVizRowIterator::setColorTable(int count, const Imgo::RgbColor* entries)
{
    // Three is the minimum because entry 0 means void and getRow reads entries 1 and 2 directly. A
    // rejected table leaves the old one in place.
    if (count < 3 || entries == nullptr)
        return;
    table_.assign(entries, entries + count);
    recomputeInterval();
}

// The caller must provide room for the whole table.
void DemVizRowIterator::getColorTable(Imgo::RgbColor* entries) const
{
    if (entries != nullptr)
        std::copy(table_.begin(), table_.end(), entries);
}

void DemVizRowIterator::setColorMode(int mode)
{
    colorMode_ = mode;
    recomputeInterval();
}

void DemVizRowIterator::setZFactor(float factor)
{
    zFactor_ = std::fabs(factor);
}

void DemVizRowIterator::setLightAngle(double radians)
{
    lightAngle_ = radians;
    // The negative z makes the light point downwards. At angle 0 the unit vector is about (0.55,
    // -0.55, -0.63).
    const double x = std::cos(radians - kPi / 4.0);
    const double y = std::sin(radians - kPi / 4.0);
    const double z = std::sin(-0.3 * kPi);
    const double length = std::sqrt(x * x + y * y + z * z);
    light_[0] = x / length;
    light_[1] = y / length;
    light_[2] = z / length;
}

void DemVizRowIterator::getLightVector(double& x, double& y, double& z) const
{
    x = light_[0];
    y = light_[1];
    z = light_[2];
}

void DemVizRowIterator::recomputeInterval()
{
    // Mode 0 gives every colour after entry 0 its own band; the others need the gaps between those
    // colours, one fewer. For three entries and a range of 100 to 300 the interval is 100 in mode
    // 0 and 200 otherwise.
    const int steps = static_cast<int>(table_.size()) - (colorMode_ == 0 ? 1 : 2);
    interval_ = steps > 0 ? static_cast<float>((static_cast<double>(maximum_) - minimum_) / steps) : 0.0f;
}

bool DemVizRowIterator::inside(int profile, int cell) const
{
    if (empty_ || dataSet_ == nullptr || profile < 0 || profile >= rows_)
        return false;
    const DEMProfile* p = dataSet_->getProfile(profile);
    if (p == nullptr || !p->isLoaded())
        return false;
    // Profiles may start at different cells, so the grid cell is shifted to the profile's own
    // index, in 64 bits to avoid overflow.
    const long long i = static_cast<long long>(cell) - dataSet_->firstCellOf(*p);
    return i >= 0 && i < p->numElevations();
}

float DemVizRowIterator::elevationAt(int profile, int cell, float fallback) const
{
    if (!inside(profile, cell))
        return fallback;
    const DEMProfile* p = dataSet_->getProfile(profile);
    return p->getElevation(cell - dataSet_->firstCellOf(*p));
}

float DemVizRowIterator::valueAt(int profile, int cell) const
{
    if (!inside(profile, cell))
        return minimum_;
    if (valueMode_ != 1 && valueMode_ != 2)
        return elevationAt(profile, cell, minimum_);
    const float z = elevationAt(profile, cell, FLT_MAX);
    if (z == FLT_MAX)
        return 0.0f;
    // A void neighbour counts as missing, not as a cliff of FLT_MAX.
    const auto at = [this](int p, int c, double fallback) {
        const float e = elevationAt(p, c, FLT_MAX);
        return (e == FLT_MAX ? fallback : static_cast<double>(e));
    };
    const double zf = zFactor_;
    const double n = at(profile, cell + 1, z) * zf;
    const double s = at(profile, cell - 1, z) * zf;
    // Kept unscaled because they stand in for missing corners, which are multiplied by the factor
    // afterwards.
    const double w0 = at(profile - 1, cell, z);
    const double e0 = at(profile + 1, cell, z);
    const double w = w0 * zf;
    const double e = e0 * zf;
    const double nw = at(profile - 1, cell + 1, w0) * zf;
    const double sw = at(profile - 1, cell - 1, w0) * zf;
    const double ne = at(profile + 1, cell + 1, e0) * zf;
    const double se = at(profile + 1, cell - 1, e0) * zf;
    // Weights 1, 2, 1 on each side sum to 4 across a distance of two cells, hence 8. A plane
    // rising 3 per cell of width 30 gives 24 / 240 = 0.1, a slope of about 5.7 degrees.
    const double gx = ((2 * e + ne + se) - (2 * w + nw + sw)) / (8.0 * cellWidth_);
    const double gy = ((2 * n + nw + ne) - (2 * s + sw + se)) / (8.0 * cellHeight_);
    if (valueMode_ == 1)
        return std::fabs(static_cast<float>(std::atan(std::sqrt(gx * gx + gy * gy)) * 180.0 / kPi));
    // Downhill direction, counterclockwise from east. Ground rising to the north gives -90, which
    // wraps to 270.
    double aspect = std::atan2(-gy, -gx);
    if (aspect < 0.0)
        aspect += 2.0 * kPi;
    return static_cast<float>(aspect * 180.0 / kPi);
}

double DemVizRowIterator::shadeAt(int profile, int cell) const
{
    if (!shaded_)
        return 1.0;
    const float z = elevationAt(profile, cell, FLT_MAX);
    if (z == FLT_MAX)
        return 0.0;
    const auto at = [this, z](int p, int c) {
        const float e = elevationAt(p, c, FLT_MAX);
        return static_cast<double>(e == FLT_MAX ? z : e);
    };
    const double a = (at(profile + 1, cell) - at(profile - 1, cell)) * zFactor_;
    const double b = (at(profile, cell + 1) - at(profile, cell - 1)) * zFactor_;
    const double dx = cellWidth_;
    const double dy = cellHeight_;
    // Cross product of the vectors (2dx, 0, a) and (0, 2dy, b) spanning the neighbours, so z
    // points up for positive cell sizes.
    double normal[3] = {-2.0 * dy * a, -2.0 * dx * b, 4.0 * dx * dy};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(length > 0.0))
        return 1.0;
    for (double& component : normal)
        component /= length;
    // Maps the cosine from -1..1 to 1..0, brightest when the surface faces the light. Flat ground
    // at light angle 0 gets about 0.81.
    return (1.0 - (normal[0] * light_[0] + normal[1] * light_[1] + normal[2] * light_[2])) / 2.0;
}

void DemVizRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    if (empty_) {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return;
    }
    if (current_ >= rows_ || dataSet_ == nullptr)
        return;
    // A profile that is not loaded leaves the buffer as it was.
    const DEMProfile* profile = dataSet_->getProfile(current_);
    if (profile == nullptr || !profile->isLoaded())
        return;
    const int cells = std::min(size / 4, columns_);
    const int k = dataSet_->firstCellOf(*profile);
    const int count = static_cast<int>(table_.size());
    const Imgo::RgbColor none = table_[0];
    const auto put = [out](int cell, const Imgo::RgbColor& color) {
        std::memcpy(out + 4 * static_cast<std::size_t>(cell), &color, 4);
    };
    for (int c = 0; c < cells; ++c) {
        const long long i = static_cast<long long>(c) - k;
        if (i < 0 || i >= profile->numElevations() || profile->isVoid(static_cast<int>(i))) {
            put(c, none);
            continue;
        }
        Imgo::RgbColor color{};
        // The shade alone blends entries 1 and 2 here; the cell's value plays no part. With the
        // default table a shade of 0.81 gives 50 + trunc(166.05) = 216.
        if (colorMode_ == 2 && shaded_) {
            const double s = shadeAt(current_, c);
            const Imgo::RgbColor& a = table_[1];
            const Imgo::RgbColor& b = table_[2];
            color.red = std::min(channel(a.red + std::trunc((b.red - a.red) * s)), b.red);
            color.green = std::min(channel(a.green + std::trunc((b.green - a.green) * s)), b.green);
            color.blue = std::min(channel(a.blue + std::trunc((b.blue - a.blue) * s)), b.blue);
            color.alpha = a.alpha;
            put(c, color);
            continue;
        }
        const double v = valueAt(current_, c);
        // The minimum sits at position 1. With a range of 100 to 300 and an interval of 200, 150
        // gives 1.25, a quarter of the way from entry 1 to entry 2. A flat range uses entry 1.
        const double x = interval_ > 0.0f ? (v - minimum_) / interval_ + 1.0 : 1.0;
        // Colour indexes stay on the ramp: never the void entry 0, never past the table.
        const auto onRamp = [count](double index) {
            if (!(index >= 1.0))
                return 1;
            return index >= count - 1 ? count - 1 : static_cast<int>(index);
        };
        if (colorMode_ == 1) {
            const int lo = onRamp(std::floor(x));
            const int hi = onRamp(std::ceil(x));
            // Beyond either end lo and hi are the same entry, so the fraction has no effect there.
            const double f = std::isfinite(x) ? x - lo : 0.0;
            const Imgo::RgbColor& a = table_[static_cast<std::size_t>(lo)];
            const Imgo::RgbColor& b = table_[static_cast<std::size_t>(hi)];
            color.red = channel(a.red + std::trunc((b.red - a.red) * f));
            color.green = channel(a.green + std::trunc((b.green - a.green) * f));
            color.blue = channel(a.blue + std::trunc((b.blue - a.blue) * f));
            color.alpha = channel(a.alpha + std::trunc((b.alpha - a.alpha) * f));
        } else {
            // The maximum itself falls one band too far, and onRamp brings it back to the last
            // entry.
            const double band = interval_ > 0.0f ? std::floor((v - minimum_) / interval_) + 1.0 : 1.0;
            color = table_[static_cast<std::size_t>(onRamp(band))];
        }
        if (shaded_) {
            const double s = shadeAt(current_, c);
            color.red = channel(std::trunc(color.red * s));
            color.green = channel(std::trunc(color.green * s));
            color.blue = channel(std::trunc(color.blue * s));
        }
        put(c, color);
    }
    // Cells of the buffer beyond the grid get the void colour.
    for (int c = cells; c < size / 4; ++c)
        put(c, none);
}
