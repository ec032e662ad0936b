// Serpentine error diffusion with the intensity-dependent weights of
// diffusion_coefficients.h: gray to bitonal and RGB to a palette.
#include "filters/error_diffusion.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "filters/filter_support.h"
#include "filters/palette_kernels.h"
#include "filters/palette_search.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

namespace {

// Bytes of `rows` error rows of width + 2 floats, or -1 when they do not fit a buffer.
int errorRowBytes(int width, int rows)
{
    // The two extra floats are one spare cell at each end of a row, so indices -1 and width stay
    // inside the buffer. The product is formed in 64 bits so that a large width is caught by the
    // comparison instead of overflowing an int. Width 100 with 2 rows takes 102 * 2 * 4 = 816
    // bytes.
    const long long bytes = (static_cast<long long>(width) + 2) * rows * long(sizeof(float));
    return width < 0 || bytes > 0x7FFFFFF8LL ? -1 : int(bytes);
}

}  // namespace

// ---- DiffuseGrayToBitonal ----

DiffuseGrayToBitonal::DiffuseGrayToBitonal(Imgo::RowProviderInterface* input)
{
    connected_ = connectInput(input, Imgo::RgbGrayModel());
    Imgo::RowProviderInterface* source = this->input(0);
    if (const auto* gray = dynamic_cast<const Imgo::RgbGrayModel*>(&source->dataModel()))
        for (int g = 0; g < 256; ++g) {
            // Transparency is looked up once per gray level, so that a row needs only a table read
            // per pixel. anyTransparent_ lets getNextRow pass no table at all when no level is
            // transparent.
            transparent_[g] = gray->isTransparent(static_cast<unsigned char>(g)) ? 1 : 0;
            anyTransparent_ = anyTransparent_ || transparent_[g] != 0;
        }
    Imgo::BitonalModel output;
    // Index 0 of the output becomes the transparent one as soon as any input gray is transparent;
    // otherwise it stays opaque.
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
    // Starts one float in, past the left spare cell. With width 100, current_ is float 1 and next_
    // is float 103, the first pixel of the second row, which itself begins at float 102.
    current_ = reinterpret_cast<float*>(errors_.data()) + 1;
    next_ = current_ + width_ + 2;
}

DiffuseGrayToBitonal::~DiffuseGrayToBitonal() = default;

bool DiffuseGrayToBitonal::isValid() const { return connected_ && ImageFilter::isValid(); }

void DiffuseGrayToBitonal::getNextRow(Imgo::DataBuffer& row)
{
    // current_ is still null if the constructor gave up on a buffer size, so no row is produced
    // then.
    if (row_ >= height_ || current_ == nullptr)
        return;
    // Even rows run left to right and odd rows right to left.
    const int d = (row_ & 1) == 0 ? 1 : -1;
    // After the swap below, next_ points at the errors of a row already finished. They are wiped,
    // both spare cells included, before new errors are added.
    std::memset(next_ - 1, 0, sizeof(float) * size_t(width_ + 2));
    input(0)->getNextRow(buffer_);
    std::memset(row.data(), 0, size_t(outputBytesPerRow_));
    PaletteKernels::diffuseGrayRow(buffer_.data(), row.data(), current_, next_, width_, d, anyTransparent_ ? transparent_ : nullptr);
    ++row_;
    // What was collected for the next row becomes the current errors. Only the pointers change
    // places; nothing is copied.
    float* swap = current_;
    current_ = next_;
    next_ = swap;
}

int DiffuseGrayToBitonal::rowsRemaining() { return height_ - row_; }

void DiffuseGrayToBitonal::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.pixelType == Imgo::DataModelAttributes::PixelGray8) {
        // A single colour has no neighbours to pass an error to, so a plain threshold stands in:
        // 127 gives 0 and 128 gives 1.
        pixel.value[0] = pixel.value[0] >= 128 ? 1 : 0;
        pixel.pixelType = Imgo::DataModelAttributes::PixelBitonal;
    }
}

// ---- DiffuseRgbToPalette ----

DiffuseRgbToPalette::DiffuseRgbToPalette(Imgo::RowProviderInterface* input, Imgo::RgbColor const* palette, int n,
                                         NearestColorProviderInterface const* provider)
    : numColors_(PaletteSearch::clampPaletteSize(n))
{
    // The colours are copied, so the caller's palette need not outlive the constructor.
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
    // Six rows are a current and a next one for each of the three colour channels.
    const int errorBytes = errorRowBytes(width_, 6);
    const int bufferBytes = PaletteSearch::inputRowBytes(source->bytesPerRow(), width_, 4);
    if (errorBytes >= 0 && bufferBytes >= 0) {
        buffer_.setSize(bufferBytes);
        errors_.setSize(errorBytes);
        std::memset(errors_.data(), 0, size_t(errorBytes));
        float* rows = reinterpret_cast<float*>(errors_.data()) + 1;
        for (int c = 0; c < 3; ++c) {
            // Channel c owns rows 2c and 2c + 1. With width 100, current_[1] is float 205 and
            // next_[1] is float 307.
            current_[c] = rows + std::size_t(2 * c) * std::size_t(width_ + 2);
            next_[c] = current_[c] + width_ + 2;
        }
    } else {
        connected_ = false;
    }
    if (provider == nullptr) {
        // A map built here belongs to the filter and is deleted by the destructor. A provider
        // passed in is only borrowed and has to live as long as the filter uses it. If the
        // allocation fails, the filter is invalid.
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

// getNextRow reads these members afresh for each row, so a call takes effect from the next row
// delivered.
void DiffuseRgbToPalette::setPaletteKeyColor(int key, int replacement)
{
    key_ = key;
    replacement_ = replacement;
    keyed_ = true;
    auto* model = const_cast<Imgo::RgbPaletteModel*>(dynamic_cast<const Imgo::RgbPaletteModel*>(&dataModel()));
    // The output model is touched only if key is not transparent in it yet; replacement is made
    // opaque in the same step.
    if (model != nullptr && !model->isTransparent(key)) {
        model->setTransparent(key);
        model->setOpaque(replacement);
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
    // Alpha is considered only when a key is set and the input really carries alpha, since the
    // fourth byte of a 24-bit input has no meaning.
    const PaletteKernels::PaletteDiffusion state{
        {current_[0], current_[1], current_[2]}, {next_[0], next_[1], next_[2]}, palette_,
        (row_ & 1) == 0 ? 1 : -1, keyed_, keyed_ && inputHasAlpha_, static_cast<unsigned char>(key_),
        static_cast<unsigned char>(replacement_)};

    // The library's own maps are read inline; any other provider costs a call per pixel.
    auto diffuse = [&](int start, int end) {
        // typeid matches the exact class. A class derived from InverseColormap does not match, so
        // its own indexForColor is called through the last branch.
        if (typeid(*provider_) == typeid(InverseColormap)) {
            const unsigned char* table = static_cast<const InverseColormap*>(provider_)->table_;
            PaletteKernels::diffusePaletteRun(state, in, out, start, end,
                       [table](int r, int g, int b) { return table[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3]; });
        } else if (typeid(*provider_) == typeid(NearestNeighborColormap)) {
            const auto* map = static_cast<const NearestNeighborColormap*>(provider_);
            const Imgo::RgbColor* colours = map->palette_;
            const int count = map->numColors_;
            PaletteKernels::diffusePaletteRun(state, in, out, start, end, [colours, count](int r, int g, int b) {
                return PaletteSearch::nearestIndex(colours, count, r, g, b);
            });
        } else {
            const NearestColorProviderInterface* provider = provider_;
            PaletteKernels::diffusePaletteRun(state, in, out, start, end, [provider](int r, int g, int b) {
                return provider->indexForColor(Imgo::RgbColor{static_cast<unsigned char>(r),
                                                              static_cast<unsigned char>(g),
                                                              static_cast<unsigned char>(b), 255});
            });
        }
    };
    if (!hasSpanInfo()) {
        diffuse(0, width_);
    } else {
        // Pixels outside the spans are never diffused, so the row is filled with the key index
        // first and the runs then write over it.
        std::memset(out, static_cast<unsigned char>(key_), size_t(bytesPerRow()));
        PaletteSearch::forEachSpanRun(*this, width_, diffuse);
    }
    ++row_;
    // Swapped once per row, after the last run, because all runs of a row share the same error
    // rows.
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
        // The colour is looked up directly, with no diffused error, so the index can differ from
        // the one a pixel of that colour gets within a row.
        pixel.value[0] = provider_->indexForColor(
            Imgo::RgbColor{pixel.value[0], pixel.value[1], pixel.value[2], pixel.value[3]});
        pixel.pixelType = Imgo::DataModelAttributes::PixelPalette;
    }
}

}  // namespace ImgoFilters
