/*
 * Produces rows of linear and rectangular colour gradients. A derived class turns each pixel
 * position into a parameter t from 0 (first colour) to 1 (last colour), and the Gradient base
 * turns t into a pixel by finding the segment between two colour stops and blending across it, in
 * RGB or HSV. Rounding errors are carried from pixel to pixel in shared residuals, so a pixel
 * depends on those written before it; rows reset the residuals and write left to right. Rows come
 * in order from the top, counted by row_ and rowsRemaining_.
 */
#include "filters/gradients.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ImgoFilters {

namespace {

// Lies outside the hues 0..359 that toHsv computes, so it cannot be mistaken for a real one.
constexpr int kUndefinedHue = 500;

void toHsv(const Imgo::RgbColor& c, int& hue, int& saturation, int& value)
{
    const int r = c.red, g = c.green, b = c.blue;
    const int v = std::max({r, g, b});
    const int delta = v - std::min({r, g, b});
    value = v;
    // Black has no largest component to divide by, so its saturation is set to 0. For other
    // colours the quotient is 0 only when delta is 0, which keeps the hue divisions below from
    // dividing by zero.
    saturation = v == 0 ? 0 : delta * 255 / v;
    if (saturation == 0) {
        hue = kUndefinedHue;
        return;
    }
    // The largest component picks the 120-degree sector, and the other two give the offset in it.
    // (255, 128, 0) has red largest: 128 / 255 x 60 = 30.1, so hue 30.
    double h;
    if (r == v)
        h = double(g - b) / delta;
    else if (g == v)
        h = double(b - r) / delta + 2.0;
    else
        h = double(r - g) / delta + 4.0;
    h *= 60.0;
    // Negative only when red is largest and blue exceeds green; the turn is added to keep the hue
    // in 0..359.
    if (h < 0.0)
        h += 360.0;
    hue = int(h);
}

void fromHsv(int hue, int saturation, int value, unsigned char* rgb)
{
    if (saturation == 0) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<unsigned char>(value);
        return;
    }
    // hueAt can round up to 360, which must wrap to 0 to land in the first sector.
    if (hue >= 360)
        hue %= 360;
    const double f = hue / 60.0, s = saturation / 255.0, v = value / 255.0;
    const int i = int(f);
    const double r = f - i;
    const double p = (1.0 - s) * v, q = (1.0 - s * r) * v, t = (1.0 - (1.0 - r) * s) * v;
    double out[3];
    switch (i) {
    case 0: out[0] = v; out[1] = t; out[2] = p; break;
    case 1: out[0] = q; out[1] = v; out[2] = p; break;
    case 2: out[0] = p; out[1] = v; out[2] = t; break;
    case 3: out[0] = p; out[1] = q; out[2] = v; break;
    case 4: out[0] = t; out[1] = p; out[2] = v; break;
    default: out[0] = v; out[1] = p; out[2] = q; break;
    }
    // Truncates, as toHsv does, so a round trip can lose a level: hue 30 at full saturation and
    // value gives (255, 127, 0), while (255, 128, 0) was the colour that led to hue 30.
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<unsigned char>(int(out[k] * 255.0));
}

double clampUnit(double t)
{
    // NaN (a caller's interpolator) counts as the start.
    return t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;
}

}  // namespace

GradientInterpolator::~GradientInterpolator() = default;

// The default curve is linear for every band. Results are clamped to 0..1 by the callers, so a
// curve may overshoot.
double GradientInterpolator::interpolate(EColorBand, const double& t)
{
    return t;
}

// ---- Gradient ----

Gradient::Gradient(const Imgo::Size& size, const Imgo::DataModel* model, EColorSpace space, int n,
                   const Imgo::RgbColor* colours)
    : size_(Imgo::Size(std::max(size.width, 0), std::max(size.height, 0))), rowsRemaining_(size_.height),
      space_(space == HsvDecreasing || space == HsvIncreasing ? space : Rgb)
{
    if (model != nullptr)
        model_.reset(model->clone());
    if (model_ != nullptr) {
        const int bits = Imgo::DataModel::bitsPerPixel(model_->bitsPerPixel());
        const auto type = model_->dataModelType();
        gray_ = type == Imgo::DataModelAttributes::Gray && bits == 8;
        // The row kernels write four-byte pixels or gray bytes; other layouts are not theirs.
        valid_ = gray_ || (type == Imgo::DataModelAttributes::Rgb && bits == 32);
        // A row too wide for the int byte count cannot be delivered.
        const long long rowBytes = ((long long)size_.width * bits + 63) / 64 * 8;
        // The size is worked out in 64 bits first, because the int computation could overflow for
        // a very wide row. Rows are rounded up to 8 bytes: 3 pixels of 32 bits take 16.
        if (rowBytes > 0x7FFFFFF0ll)
            valid_ = false;
        else
            bytesPerRow_ = Imgo::DataModel::bytesPerRow(size_.width, model_->bitsPerPixel());
    }
    // Fewer than two colours cannot form a segment, so white to black stands in. From here on
    // there are at least two stops, which the indexing of first, last and i + 1 relies on.
    if (n < 2 || colours == nullptr)
        colours_ = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    else
        colours_.assign(colours, colours + n);
    const int count = int(colours_.size());
    for (const Imgo::RgbColor& c : colours_) {
        red_.push_back(c.red);
        green_.push_back(c.green);
        blue_.push_back(c.blue);
        int h, s, v;
        toHsv(c, h, s, v);
        hue_.push_back(h);
        saturation_.push_back(s);
        value_.push_back(v);
    }
    // An undefined hue (a gray) takes its neighbour's, so a blend towards gray keeps its hue.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
            if (hue_[i] == kUndefinedHue) {
                // The left neighbour is preferred, so one pass carries a hue rightwards through a
                // run of grays. With gray, gray, green the first pass gives the middle stop 120
                // and the second gives it to the first stop.
                if (i > 0 && hue_[i - 1] != kUndefinedHue)
                    hue_[i] = hue_[i - 1];
                else if (i + 1 < count && hue_[i + 1] != kUndefinedHue)
                    hue_[i] = hue_[i + 1];
            }
    // Hues still undefined, as when all the stops are gray, become 0, so the marker never enters a
    // blend.
    for (int& h : hue_)
        if (h == kUndefinedHue)
            h = 0;
    positions_.resize(std::size_t(count));
    positions_[0] = 0.0;
    for (int i = 1; i < count - 1; ++i)
        positions_[i] = positions_[i - 1] + 1.0 / (count - 1);
    // Set outright, since adding up the steps may not reach exactly 1. Four colours sit at 0, 1/3,
    // 2/3 and 1.
    positions_[count - 1] = 1.0;
}

Gradient::~Gradient() = default;

const Imgo::DataModel& Gradient::dataModel() const
{
    static const Imgo::RgbModel fallback;
    if (model_ != nullptr)
        return *model_;
    return fallback;
}

bool Gradient::getNextSpan(int& start, int& length)
{
    start = 0;
    length = size_.width;
    return false;
}

// A table whose length differs from the number of colours is ignored as a whole. Otherwise the
// positions are made to start at 0, end at 1 and never fall: 0.2, 0.7, 0.4, 0.9 becomes 0, 0.7,
// 0.7, 1. Two equal positions make a hard edge, as segmentOf passes over the empty segment between
// them.
void Gradient::setTransitionTable(int n, const double* positions)
{
    if (n != int(colours_.size()) || positions == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        positions_[i] = clampUnit(positions[i]);
    positions_[0] = 0.0;
    positions_[n - 1] = 1.0;
    for (int i = 1; i < n; ++i)
        positions_[i] = std::max(positions_[i], positions_[i - 1]);
}

// Called at the start of a computed row, so that the rounding error left at the end of one row
// does not shift the colours at the start of the next.
void Gradient::resetResiduals()
{
    std::fill(std::begin(residuals_), std::end(residuals_), 0.0);
}

int Gradient::segmentOf(double t, double& u) const
{
    const int last = int(positions_.size()) - 1;
    int i = 0;
    while (i < last - 1 && !(positions_[i] < t && t <= positions_[i + 1]))
        ++i;
    const double span = positions_[i + 1] - positions_[i];
    // A segment of no length gives its far colour instead of a division by zero.
    u = span > 0.0 ? (t - positions_[i]) / span : 1.0;
    return i;
}

unsigned char Gradient::band(int, double t, double& residual, const std::vector<int>& values) const
{
    if (t <= 0.0)
        return static_cast<unsigned char>(values.front());
    if (t >= 1.0)
        return static_cast<unsigned char>(values.back());
    double u;
    const int i = segmentOf(t, u);
    const int c0 = values[i], c1 = values[i + 1];
    // The residual is the part lost by rounding the previous pixel, which spreads a slow blend
    // over neighbouring pixels. From 100 to 103, u = 0.3 gives 101.2, written as 101 with 0.2
    // carried; u = 0.35 next gives 101.6, written as 102 with -0.4 carried.
    double x = (c1 - c0 + 1) * u + (c0 + residual);
    if (x < 0.0) {
        residual = 0.0;
        return 0;
    }
    // The extra 1 in the range can push x past 255. Without the limit, 255.94 would round to 256
    // and be stored as 0, a dark dot in a bright area.
    x = std::min(x, 255.0);
    const int answer = int(x + 0.5);
    residual = x - answer;
    return static_cast<unsigned char>(answer);
}

int Gradient::hueAt(double t)
{
    t = clampUnit(interpolator_.interpolate(GradientInterpolator::Hue, t));
    if (t <= 0.0)
        return hue_.front();
    if (t >= 1.0)
        return hue_.back();
    double u;
    const int i = segmentOf(t, u);
    const double h0 = hue_[i];
    double h1 = hue_[i + 1];
    // The end hue is moved by a full turn so that the blend runs the requested way round.
    // Decreasing from 30 to 90 aims at -270, and halfway -120 becomes 240 below. Equal hues also
    // get the turn, so they run through the whole circle.
    if (space_ == HsvDecreasing && h1 - h0 >= 0.0)
        h1 -= 360.0;
    else if (space_ == HsvIncreasing && h1 - h0 <= 0.0)
        h1 += 360.0;
    double& residual = residuals_[3];
    double x = (h1 - h0) * u + (h0 + residual);
    // One turn is enough, because the end hue lies at most 360 away from the start.
    if (x < 0.0)
        x += 360.0;
    else if (x > 360.0)
        x -= 360.0;
    const int answer = int(x + 0.5);
    residual = x - answer;
    return answer;
}

unsigned char Gradient::getRgbPixelColor(GradientInterpolator::EColorBand which, double t)
{
    const double at = clampUnit(interpolator_.interpolate(which, t));
    switch (which) {
    case GradientInterpolator::Green:
        return band(1, at, residuals_[1], green_);
    case GradientInterpolator::Blue:
        return band(2, at, residuals_[2], blue_);
    case GradientInterpolator::Saturation:
        return band(4, at, residuals_[4], saturation_);
    case GradientInterpolator::Value:
        return band(5, at, residuals_[5], value_);
    case GradientInterpolator::Hue:
        // Takes the plain t, since hueAt runs the interpolator itself; passing `at` would apply it
        // twice.
        return static_cast<unsigned char>(hueAt(t));
    // Red and Gray both land here, so a gray gradient is blended from the red components of its
    // colours.
    default:
        return band(0, at, residuals_[0], red_);
    }
}

void Gradient::getPixelColor(const double& t, Imgo::RgbColor& colour)
{
    unsigned char rgb[3];
    if (space_ == Rgb) {
        rgb[0] = getRgbPixelColor(GradientInterpolator::Red, t);
        rgb[1] = getRgbPixelColor(GradientInterpolator::Green, t);
        rgb[2] = getRgbPixelColor(GradientInterpolator::Blue, t);
    } else {
        // Calls hueAt directly, because a hue goes up to 360 and the byte returned by
        // getRgbPixelColor cannot hold that.
        const int h = hueAt(t);
        const int s = getRgbPixelColor(GradientInterpolator::Saturation, t);
        const int v = getRgbPixelColor(GradientInterpolator::Value, t);
        fromHsv(h, s, v, rgb);
    }
    colour.red = rgb[0];
    colour.green = rgb[1];
    colour.blue = rgb[2];
}

void Gradient::writePixel(unsigned char* pixel, double t)
{
    if (gray_) {
        pixel[0] = getRgbPixelColor(GradientInterpolator::Gray, t);
        return;
    }
    if (space_ == Rgb) {
        // The embedded interpolator leaves t as it is, so the three bands share one
        // segment search: the hot path of every RGB row.
        const double at = clampUnit(t);
        // The end colours are copied exactly and leave the residuals alone, as band does.
        if (at <= 0.0 || at >= 1.0) {
            const Imgo::RgbColor& end = at <= 0.0 ? colours_.front() : colours_.back();
            pixel[0] = end.red;
            pixel[1] = end.green;
            pixel[2] = end.blue;
            return;
        }
        double u;
        const int i = segmentOf(at, u);
        const Imgo::RgbColor& c0 = colours_[std::size_t(i)];
        const Imgo::RgbColor& c1 = colours_[std::size_t(i) + 1];
        const int from[3] = {c0.red, c0.green, c0.blue};
        const int to[3] = {c1.red, c1.green, c1.blue};
        for (int k = 0; k < 3; ++k) {
            double& residual = residuals_[k];
            // The same arithmetic as in band, written out for three channels. A change to the
            // rounding or limits there must be made here too, or this path and getPixelColor will
            // give different colours.
            double x = (to[k] - from[k] + 1) * u + (from[k] + residual);
            if (x < 0.0) {
                residual = 0.0;
                pixel[k] = 0;
                continue;
            }
            x = x < 255.0 ? x : 255.0;
            const int answer = int(x + 0.5);
            residual = x - answer;
            pixel[k] = static_cast<unsigned char>(answer);
        }
        return;
    }
    // The colour starts from the pixel's present bytes and byte 3 is not written back, so the
    // fourth byte keeps what the caller's buffer held.
    Imgo::RgbColor colour{pixel[0], pixel[1], pixel[2], pixel[3]};
    getPixelColor(t, colour);
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
}

// ---- LinearGradient ----

LinearGradient::LinearGradient(const Imgo::Size& size, const Imgo::DataModel* model, const Imgo::Offset& p1,
                               const Imgo::Offset& p2, EColorSpace space, int n, const Imgo::RgbColor* colours)
    : Gradient(size, model, space, n, colours), p1_(p1.x, p1.y), p2_(p2.x, p2.y)
{
    const double dx = p2_.x - p1_.x, dy = p2_.y - p1_.y;
    // Coinciding points also land here, with a length of 0, which parameterAt answers before it
    // divides.
    if (dx == 0.0) {
        mode_ = Vertical;
    } else if (dy == 0.0) {
        mode_ = Horizontal;
        intercept_ = p1_.y;
    } else {
        mode_ = Oblique;
        slope_ = dy / dx;
        intercept_ = p1_.y - slope_ * p1_.x;
    }
    length_ = std::hypot(dx, dy);
}

LinearGradient::~LinearGradient() = default;

double LinearGradient::parameterAt(double x, double y) const
{
    // Coinciding points: the first colour, never a division by the zero length.
    if (length_ == 0.0)
        return 0.0;
    if (mode_ == Oblique) {
        // The foot's distance from p1 over the length is the projection of (x, y) - p1 on
        // the segment; beyond either end it is held to 0 or 1. One multiply-add a pixel.
        const double dx = p2_.x - p1_.x, dy = p2_.y - p1_.y;
        // From (0, 0) to (3, 4), the pixel (3, 0) gives 9 / 25 = 0.36.
        const double s = ((x - p1_.x) * dx + (y - p1_.y) * dy) / (length_ * length_);
        return s <= 0.0 ? 0.0 : (s >= 1.0 ? 1.0 : s);
    }
    double fx, fy;
    switch (mode_) {
    case Horizontal:
        fx = x;
        fy = p1_.y;
        break;
    case Vertical:
        fx = p1_.x;
        fy = y;
        break;
    default: {
        const double normal = -1.0 / slope_;
        fx = (intercept_ - (y - normal * x)) / (normal - slope_);
        fy = slope_ * fx + intercept_;
        break;
    }
    }
    // The foot is held to the segment, compared on x (on y for a vertical one).
    const bool onX = p1_.x != p2_.x;
    const double c = onX ? fx : fy, c1 = onX ? p1_.x : p1_.y, c2 = onX ? p2_.x : p2_.y;
    // A negative product means the foot lies on the far side of p1 from p2, whichever way the
    // segment points. From 10 to 50, 5 gives 0, 60 gives 1 by the mirrored test below, and 30
    // gives 20 / 40 = 0.5.
    if ((c - c1) * (c2 - c1) < 0.0)
        return 0.0;
    if ((c - c2) * (c1 - c2) < 0.0)
        return 1.0;
    return std::hypot(fx - p1_.x, fy - p1_.y) / length_;
}

void LinearGradient::getNextRow(Imgo::DataBuffer& row)
{
    // A refused call is not counted: the same row is still due, and a later call with a large
    // enough buffer gets it.
    if (!isValid() || rowsRemaining_ <= 0 || row.numBytes() < bytesPerRow_)
        return;
    unsigned char* out = row.data();
    const int width = size_.width;
    const int step = isGray() ? 1 : 4;
    const double y = row_;
    // In this mode t depends on x alone and the residuals start at 0 in each row, so all rows
    // equal the first and are copied from it. A transition table set after the first row therefore
    // does not show.
    if (mode_ == Horizontal && cachedRow_ != nullptr) {
        std::memcpy(out, cachedRow_->data(), std::size_t(width) * step);
    } else if (mode_ == Vertical) {
        // Here t depends on y alone, so one pixel is computed and repeated across the row.
        // Starting without residuals makes its colour independent of the rows before.
        resetResiduals();
        unsigned char pixel[4] = {0, 0, 0, 255};
        writePixel(pixel, parameterAt(0.0, y));
        if (isGray()) {
            std::memset(out, pixel[0], std::size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                std::memcpy(out + 4 * x, pixel, 4);
        }
    } else {
        resetResiduals();
        // Must run left to right, as each pixel takes over the rounding error of the one before.
        for (int x = 0; x < width; ++x)
            writePixel(out + x * step, parameterAt(x, y));
        if (mode_ == Horizontal) {
            // At least 8 bytes, so that a gradient of zero width does not ask for an empty buffer.
            cachedRow_ = std::make_unique<Imgo::DataBuffer>(std::max(bytesPerRow_, 8));
            std::memcpy(cachedRow_->data(), out, std::size_t(width) * step);
        }
    }
    --rowsRemaining_;
    ++row_;
}

// ---- RectangularGradient ----

RectangularGradient::RectangularGradient(const Imgo::Size& size, const Imgo::DataModel* model,
                                         const Imgo::Offset& centre, const Imgo::Offset& corner, EColorSpace space,
                                         int n, const Imgo::RgbColor* colours)
    : Gradient(size, model, space, n, colours), cx_(centre.x), cy_(centre.y)
{
    // Mirrors the corner about the centre, whichever side it is on: centre 50 with corner 80 or 20
    // gives 20..80.
    auto extent = [](double c, double corner, double& low, double& high) {
        if (corner <= c) {
            low = corner;
            high = 2 * c - corner;
        } else {
            high = corner;
            low = 2 * c - corner;
        }
    };
    extent(cx_, corner.x, xmin_, xmax_);
    extent(cy_, corner.y, ymin_, ymax_);
    degenerate_ = xmax_ - xmin_ == 0.0 || ymax_ - ymin_ == 0.0;
}

RectangularGradient::~RectangularGradient() = default;

void RectangularGradient::getNextRow(Imgo::DataBuffer& row)
{
    // Unlike LinearGradient, a call with a buffer that is too small, or on an invalid gradient,
    // writes nothing but still uses up its row.
    if (rowsRemaining_ <= 0)
        return;
    if (isValid() && row.numBytes() >= bytesPerRow_) {
        unsigned char* out = row.data();
        const int width = size_.width;
        const int step = isGray() ? 1 : 4;
        const double y = row_;
        // Distance to the nearer of the top and bottom edges, negative outside the rectangle.
        // There t exceeds 1 and is clamped to the last colour.
        const double dy = y > cy_ ? ymax_ - y : y - ymin_;
        // The half extent of the shorter side.
        const double divisor = (ymax_ - ymin_) > (xmax_ - xmin_) ? cx_ - xmin_ : cy_ - ymin_;
        // With a rectangle of 100 x 60 the divisor is 30. A row 15 inside the edge gets ry = 0.5,
        // so t = 0.5; the centre gives 0 and the edge 1. A rectangle without area skips the
        // division, which could be by zero.
        const double ry = degenerate_ ? 1.0 : dy / divisor;
        resetResiduals();
        unsigned char rowColour[4] = {0, 0, 0, 0};
        // The colour set by the top or bottom edge is the same along the row, so it is computed
        // once, before the pixels. The rounding error it leaves passes to the first pixel that is
        // computed below.
        writePixel(rowColour, 1.0 - ry);
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = out + x * step;
            const double dx = x > cx_ ? xmax_ - x : x - xmin_;
            // The nearer edge decides, which makes the bands meet along diagonals. In the 100 x 60
            // example, a pixel 6 from the left edge in a row 15 from the top gets t = 1 - 6 / 30 =
            // 0.8.
            if (dx < dy) {
                writePixel(pixel, 1.0 - (degenerate_ ? 0.0 : dx / divisor));
            } else if (isGray()) {
                pixel[0] = rowColour[0];
            } else {
                pixel[0] = rowColour[0];
                pixel[1] = rowColour[1];
                pixel[2] = rowColour[2];
            }
        }
    }
    --rowsRemaining_;
    ++row_;
}

}  // namespace ImgoFilters
