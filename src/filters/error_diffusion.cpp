// Serpentine error diffusion with the intensity-dependent weights of
// diffusion_coefficients.h: gray to bitonal and RGB to a palette.
#include "filters/error_diffusion.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "filters/diffusion_coefficients.h"
#include "filters/filter_support.h"
#include "filters/palette_search.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

namespace {

using DiffusionCoefficients::kTable;

// Bytes of `rows` error rows of width + 2 floats, or -1 when they do not fit a buffer.
int errorRowBytes(int width, int rows)
{
    const long long bytes = (static_cast<long long>(width) + 2) * rows * long(sizeof(float));
    return width < 0 || bytes > 0x7FFFFFF8LL ? -1 : int(bytes);
}

// Spreads error e of a pixel at x, scanned in direction d, with the weights of `level`:
// the shares in double precision, each sum in single precision. Returns the forward
// neighbour's error, which the scan carries in a register rather than reloading it from
// the row (the load waits on the store just made, on the loop's critical path).
inline float spread(double e, int level, float* current, float* next, int x, int d)
{
    const DiffusionCoefficients::Row& w = kTable[std::size_t(level)];
    const double q = e / w.sum;
    const double forward = w.forward * q;
    const double backward = w.downBackward * q;
    const float ahead = current[x + d] + float(forward);
    current[x + d] = ahead;
    next[x - d] += float(backward);
    next[x] += float(e - (backward + forward));
    return ahead;
}

// Truncation toward zero of an accumulated value; the clamp only keeps the conversion
// defined, every caller limits the result to at most 255 either way.
inline int truncated(float v)
{
    return int(v < -65536.0f ? -65536.0f : (v > 65536.0f ? 65536.0f : v));
}

inline int clampInt(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// One gray row into bits (the caller's row is cleared). `transparent` is null when no
// level is transparent.
void diffuseGrayRow(const unsigned char* in, unsigned char* out, float* current, float* next, int width, int d,
                    const unsigned char* transparent)
{
    const int first = d > 0 ? 0 : width - 1;
    float error = current[first];  // current[x], carried
    for (int step = 0, x = first; step < width; ++step, x += d) {
        const int g = in[x];
        double e;
        if (transparent != nullptr && transparent[g] != 0) {
            e = error;
        } else {
            const int i = truncated(float(g) + error);
            const int c = clampInt(i, 0, 255);
            const bool set = c >= 127;
            if (set)
                out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80 >> (x & 7)));
            e = clampInt(i, -255, 255) - (set ? 255 : 0);
        }
        error = spread(e, g, current, next, x, d);
    }
}

}  // namespace

// ---- DiffuseGrayToBitonal ----

DiffuseGrayToBitonal::DiffuseGrayToBitonal(Imgo::RowProviderInterface* input)
{
    connected_ = connectInput(input, Imgo::RgbGrayModel());
    Imgo::RowProviderInterface* source = this->input(0);
    if (const auto* gray = dynamic_cast<const Imgo::RgbGrayModel*>(&source->dataModel()))
        for (int g = 0; g < 256; ++g) {
            transparent_[g] = gray->isTransparent(static_cast<unsigned char>(g)) ? 1 : 0;
            anyTransparent_ = anyTransparent_ || transparent_[g] != 0;
        }
    Imgo::BitonalModel output;
    output.setAlpha(0, anyTransparent_ ? 0 : 255);
    const Imgo::Size size = source->size();
    init(size, output);
    width_ = size.width;
    height_ = size.height;
    outputBytesPerRow_ = bytesPerRow();
    const int errorBytes = errorRowBytes(width_, 2);
    if (errorBytes < 0) {
        connected_ = false;
        return;
    }
    const int bufferBytes = PaletteSearch::inputRowBytes(source->bytesPerRow(), width_, 1);
    if (bufferBytes < 0) {
        connected_ = false;
        return;
    }
    buffer_.setSize(bufferBytes);
    errors_.setSize(errorBytes);
    std::memset(errors_.data(), 0, size_t(errorBytes));
    current_ = reinterpret_cast<float*>(errors_.data()) + 1;
    next_ = current_ + width_ + 2;
}

DiffuseGrayToBitonal::~DiffuseGrayToBitonal() = default;

bool DiffuseGrayToBitonal::isValid() const { return connected_ && ImageFilter::isValid(); }

void DiffuseGrayToBitonal::getNextRow(Imgo::DataBuffer& row)
{
    if (row_ >= height_ || current_ == nullptr)
        return;
    const int d = (row_ & 1) == 0 ? 1 : -1;
    std::memset(next_ - 1, 0, sizeof(float) * size_t(width_ + 2));
    input(0)->getNextRow(buffer_);
    std::memset(row.data(), 0, size_t(outputBytesPerRow_));
    diffuseGrayRow(buffer_.data(), row.data(), current_, next_, width_, d, anyTransparent_ ? transparent_ : nullptr);
    ++row_;
    float* swap = current_;
    current_ = next_;
    next_ = swap;
}

int DiffuseGrayToBitonal::rowsRemaining() { return height_ - row_; }

void DiffuseGrayToBitonal::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.pixelType == Imgo::DataModelAttributes::PixelGray8) {
        pixel.value[0] = pixel.value[0] >= 128 ? 1 : 0;
        pixel.pixelType = Imgo::DataModelAttributes::PixelBitonal;
    }
}

// ---- DiffuseRgbToPalette ----

DiffuseRgbToPalette::DiffuseRgbToPalette(Imgo::RowProviderInterface* input, Imgo::RgbColor const* palette, int n,
                                         NearestColorProviderInterface const* provider)
    : numColors_(PaletteSearch::clampPaletteSize(n))
{
    if (palette != nullptr)
        std::memcpy(palette_, palette, sizeof(Imgo::RgbColor) * size_t(numColors_));
    connected_ = connectInput(input, FilterSupport::rgb32Model());
    Imgo::RowProviderInterface* source = this->input(0);
    // An input of 24 bits used carries no alpha: its fourth byte says nothing.
    inputHasAlpha_ = source->dataModel().bitsUsedPerPixel() == 32;
    const Imgo::Size size = source->size();
    init(size, Imgo::RgbPaletteModel(numColors_, palette_));
    width_ = size.width;
    height_ = size.height;
    const int errorBytes = errorRowBytes(width_, 6);
    const int bufferBytes = PaletteSearch::inputRowBytes(source->bytesPerRow(), width_, 4);
    if (errorBytes >= 0 && bufferBytes >= 0) {
        buffer_.setSize(bufferBytes);
        errors_.setSize(errorBytes);
        std::memset(errors_.data(), 0, size_t(errorBytes));
        float* rows = reinterpret_cast<float*>(errors_.data()) + 1;
        for (int c = 0; c < 3; ++c) {
            current_[c] = rows + std::size_t(2 * c) * std::size_t(width_ + 2);
            next_[c] = current_[c] + width_ + 2;
        }
    } else {
        connected_ = false;
    }
    if (provider == nullptr) {
        provider_ = new (std::nothrow) InverseColormap(palette_, numColors_);
        ownsProvider_ = true;
        if (provider_ == nullptr)
            connected_ = false;
    } else {
        provider_ = provider;
    }
}

DiffuseRgbToPalette::~DiffuseRgbToPalette()
{
    if (ownsProvider_)
        delete provider_;
}

bool DiffuseRgbToPalette::isValid() const { return connected_ && ImageFilter::isValid(); }

void DiffuseRgbToPalette::setPaletteKeyColor(int key, int replacement)
{
    key_ = key;
    replacement_ = replacement;
    keyed_ = true;
    auto* model = const_cast<Imgo::RgbPaletteModel*>(dynamic_cast<const Imgo::RgbPaletteModel*>(&dataModel()));
    if (model != nullptr && !model->isTransparent(key)) {
        model->setTransparent(key);
        model->setOpaque(replacement);
    }
}

template <class Nearest>
void DiffuseRgbToPalette::diffuseRun(const unsigned char* in, unsigned char* out, int start, int end,
                                     const Nearest& nearest)
{
    const int d = (row_ & 1) == 0 ? 1 : -1;
    const int first = d > 0 ? start : end - 1;
    const bool keyOnAlpha = keyed_ && inputHasAlpha_;
    const auto key = static_cast<unsigned char>(key_);
    const auto replacement = static_cast<unsigned char>(replacement_);
    float* const curRed = current_[0];
    float* const curGreen = current_[1];
    float* const curBlue = current_[2];
    float* const nextRed = next_[0];
    float* const nextGreen = next_[1];
    float* const nextBlue = next_[2];
    // current[x] of each channel, carried from pixel to pixel.
    float errorRed = curRed[first], errorGreen = curGreen[first], errorBlue = curBlue[first];
    for (int step = 0, x = first; step < end - start; ++step, x += d) {
        const unsigned char* p = in + 4 * std::size_t(x);
        int red, green, blue;
        if (keyOnAlpha && p[3] == 0) {
            out[x] = key;
            red = truncated(errorRed);
            green = truncated(errorGreen);
            blue = truncated(errorBlue);
        } else {
            const int ir = truncated(float(p[0]) + errorRed);
            const int ig = truncated(float(p[1]) + errorGreen);
            const int ib = truncated(float(p[2]) + errorBlue);
            unsigned char index = nearest(clampInt(ir, 0, 255), clampInt(ig, 0, 255), clampInt(ib, 0, 255));
            if (keyed_ && index == key)
                index = replacement;
            out[x] = index;
            const Imgo::RgbColor& entry = palette_[index];
            red = clampInt(ir, -255, 255) - entry.red;
            green = clampInt(ig, -255, 255) - entry.green;
            blue = clampInt(ib, -255, 255) - entry.blue;
        }
        errorRed = spread(red, p[0], curRed, nextRed, x, d);
        errorGreen = spread(green, p[1], curGreen, nextGreen, x, d);
        errorBlue = spread(blue, p[2], curBlue, nextBlue, x, d);
    }
}

void DiffuseRgbToPalette::getNextRow(Imgo::DataBuffer& row)
{
    if (row_ >= height_ || current_[0] == nullptr || provider_ == nullptr)
        return;
    for (int c = 0; c < 3; ++c)
        std::memset(next_[c] - 1, 0, sizeof(float) * size_t(width_ + 2));
    input(0)->getNextRow(buffer_);
    const unsigned char* in = buffer_.data();
    unsigned char* out = row.data();

    // The library's own maps are read inline; any other provider costs a call per pixel.
    auto diffuse = [&](int start, int end) {
        if (typeid(*provider_) == typeid(InverseColormap)) {
            const unsigned char* table = static_cast<const InverseColormap*>(provider_)->table_;
            diffuseRun(in, out, start, end,
                       [table](int r, int g, int b) { return table[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3]; });
        } else if (typeid(*provider_) == typeid(NearestNeighborColormap)) {
            const auto* map = static_cast<const NearestNeighborColormap*>(provider_);
            const Imgo::RgbColor* colours = map->palette_;
            const int count = map->numColors_;
            diffuseRun(in, out, start, end, [colours, count](int r, int g, int b) {
                return PaletteSearch::nearestIndex(colours, count, r, g, b);
            });
        } else {
            const NearestColorProviderInterface* provider = provider_;
            diffuseRun(in, out, start, end, [provider](int r, int g, int b) {
                return provider->indexForColor(Imgo::RgbColor{static_cast<unsigned char>(r),
                                                              static_cast<unsigned char>(g),
                                                              static_cast<unsigned char>(b), 255});
            });
        }
    };
    if (!hasSpanInfo()) {
        diffuse(0, width_);
    } else {
        std::memset(out, static_cast<unsigned char>(key_), size_t(bytesPerRow()));
        PaletteSearch::forEachSpanRun(*this, width_, diffuse);
    }
    ++row_;
    for (int c = 0; c < 3; ++c) {
        float* swap = current_[c];
        current_[c] = next_[c];
        next_[c] = swap;
    }
}

int DiffuseRgbToPalette::rowsRemaining() { return height_ - row_; }

void DiffuseRgbToPalette::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (provider_ != nullptr && (pixel.pixelType == Imgo::DataModelAttributes::PixelRgba8Order1 ||
                                 pixel.pixelType == Imgo::DataModelAttributes::PixelRgba8Order2)) {
        pixel.value[0] = provider_->indexForColor(
            Imgo::RgbColor{pixel.value[0], pixel.value[1], pixel.value[2], pixel.value[3]});
        pixel.pixelType = Imgo::DataModelAttributes::PixelPalette;
    }
}

}  // namespace ImgoFilters
