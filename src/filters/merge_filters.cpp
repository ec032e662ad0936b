// MergeFilter, SetPalette, Invert and BitonalToRgb.
#include "filters/merge_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filters/filter_support.h"
#include "image/blitter/pixel_blitter.h"
#include "image/color/gray_models.h"

namespace InternalFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// Pixels of a storage size that `bytes` bytes hold.
int pixelsInBytes(int bytes, DMA::BitsPerPixel size)
{
    // Sizes under 8 bits are counted as one bit per pixel, so 10 bytes hold 80 pixels, while at 32
    // bits they hold 2. The product is formed in 64 bits and capped because bytes * 8 can overflow
    // an int.
    const int bits = Imgo::DataModel::bitsPerPixel(size);
    return bits < 8 ? static_cast<int>(std::min<long long>(static_cast<long long>(bytes) * 8, 0x7fffffff))
                    : bytes / (bits / 8);
}

// Going through memcpy keeps this valid for rows that are not aligned to four bytes. Complementing
// a word flips the same bits in either byte order.
void invertWords(unsigned char* row, int words)
{
    for (int i = 0; i < words; ++i) {
        std::uint32_t w;
        std::memcpy(&w, row + 4 * size_t(i), 4);
        w = ~w;
        std::memcpy(row + 4 * size_t(i), &w, 4);
    }
}

void invertColourBytes(unsigned char* row, int n)
{
    for (int i = 0; i < n; ++i) {
        row[4 * i] = static_cast<unsigned char>(~row[4 * i]);
        row[4 * i + 1] = static_cast<unsigned char>(~row[4 * i + 1]);
        row[4 * i + 2] = static_cast<unsigned char>(~row[4 * i + 2]);
    }
}

// Bits are read from the most significant end: pixel 10 is bit 5 of byte 1, since 10 >> 3 is 1 and
// 7 - (10 & 7) is 5.
void expandBits(const unsigned char* bits, unsigned char* out, int n, std::uint32_t zero, std::uint32_t one)
{
    for (int x = 0; x < n; ++x) {
        const std::uint32_t v = (bits[x >> 3] >> (7 - (x & 7)) & 1) ? one : zero;
        std::memcpy(out + 4 * size_t(x), &v, 4);
    }
}

// The word holds red, green, blue, alpha in memory order on any platform, so expandBits can store
// a whole pixel with one four-byte copy.
std::uint32_t packColour(const Imgo::RgbColor& c)
{
    const unsigned char bytes[4] = {c.red, c.green, c.blue, c.alpha};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

}  // namespace

// ---- MergeFilter ----

MergeFilter::MergeFilter(Imgo::Size size, const Imgo::DataModel& model, Imgo::ImagePixel background)
    : background_(background), bitsPerPixel_(model.bitsPerPixel())
{
    width_ = std::max(0, size.width);
    height_ = std::max(0, size.height);
    init(Imgo::Size(width_, height_), model);
    backgroundCopier_.reset(Imgo::PixelCopier::construct(bitsPerPixel_, false, nullptr));
}

MergeFilter::~MergeFilter() = default;

bool MergeFilter::appendInput(Imgo::RowProviderInterface* input, Imgo::Offset offset)
{
    return append(input, offset, nullptr);
}

bool MergeFilter::appendInput(Imgo::RowProviderInterface* input, Imgo::Offset offset, Imgo::ImagePixel key)
{
    return append(input, offset, &key);
}

bool MergeFilter::append(Imgo::RowProviderInterface* input, Imgo::Offset offset, const Imgo::ImagePixel* key)
{
    // Without a background copier no input is accepted, so isValid() stays false.
    if (input == nullptr || backgroundCopier_ == nullptr)
        return false;
    const Imgo::Size size = input->size();
    // The sums are widened to 64 bits so that a large offset plus the size cannot wrap and pass
    // the test.
    if (offset.y >= height_ || static_cast<long long>(offset.y) + size.height < 0 || offset.x >= width_ ||
        static_cast<long long>(offset.x) + size.width < 0)
        return false;
    // Copiers move whole pixels of the output's size; other inputs would be misread.
    if (input->dataModel().bitsPerPixel() != bitsPerPixel_)
        return false;

    auto record = std::make_unique<Input>();
    if (key != nullptr) {
        // Compare with the key's own bytes, not the alpha-0 rule of typed RGBA keys.
        Imgo::ImagePixel raw = *key;
        if (bitsPerPixel_ == DMA::Bits8)
            raw.pixelType = DMA::PixelGeneric8;
        else if (bitsPerPixel_ == DMA::Bits32)
            raw.pixelType = DMA::PixelGeneric32;
        record->copier.reset(Imgo::PixelCopier::construct(bitsPerPixel_, true, &raw));
    } else {
        record->copier.reset(Imgo::PixelCopier::construct(bitsPerPixel_, false, nullptr));
    }
    // connectInput comes after every other reason to refuse, because from here on the filter owns
    // the input and must not return false.
    if (record->copier == nullptr || !connectInput(input))
        return false;
    record->provider = input;
    record->offset = offset;
    record->width = std::max(0, size.width);
    record->row.setSize(input->bytesPerRow());
    // Rows above the output are read and dropped now.
    for (int skipped = offset.y; skipped < 0 && input->rowsRemaining() > 0; ++skipped)
        input->getNextRow(record->row);
    // With offset.y at -3, three rows have been dropped, so the input's row 3 meets output row 0
    // and the offset is reset to match.
    if (record->offset.y < 0)
        record->offset.y = 0;
    // The order of this vector is the stacking order: getNextRow copies from front to back, and
    // later inputs overwrite earlier ones.
    inputs_.push_back(std::move(record));
    return true;
}

void MergeFilter::getNextRow(Imgo::DataBuffer& row)
{
    if (rowsDelivered_ >= height_)
        return;
    const int r = rowsDelivered_++;
    // A buffer shorter than the output row limits the width, and every copy below is clipped to
    // it.
    const int width = std::min(width_, pixelsInBytes(row.numBytes(), bitsPerPixel_));
    // The background goes down first because inputs write only their spans, and keyed copies leave
    // gaps.
    if (width > 0)
        backgroundCopier_->fill(row.data(), 0, background_.value, width);
    for (const auto& in : inputs_) {
        if (in->offset.y > r || in->provider->rowsRemaining() <= 0)
            continue;
        // One input row is consumed for each output row from offset.y on, even if clipping then
        // leaves nothing to copy; this keeps the input in step with r.
        in->provider->getNextRow(in->row);
        const int sourceWidth = std::min(in->width, pixelsInBytes(in->row.numBytes(), bitsPerPixel_));
        const int spans = in->provider->numSpans();
        for (int s = 0; s < spans; ++s) {
            int x = 0, n = 0;
            if (!in->provider->getNextSpan(x, n))
                continue;
            // A span starting at -2 with length 10 becomes start 0, length 8.
            if (x < 0) {
                n += x;
                x = 0;
            }
            n = std::min(n, sourceWidth - x);
            long long d = static_cast<long long>(in->offset.x) + x;
            // Clips at the left edge. With offset.x -5 and a span at 2 of length 10, d is -3, so x
            // becomes 5, n becomes 7 and copying starts at output column 0.
            if (d < 0) {
                x += static_cast<int>(-d);
                n += static_cast<int>(d);
                d = 0;
            }
            if (n <= 0)
                continue;
            if (d + n > width) {
                n = static_cast<int>(width - d);
                // This span starts at or beyond the right edge. Leaving the loop takes spans to be
                // ordered from left to right.
                if (n <= 0)
                    break;
            }
            in->copier->copy(row.data(), static_cast<int>(d), in->row.data(), x, n);
        }
        // Reached after an early break too, so the spans are rewound for every row that was read.
        in->provider->restartSpans();
    }
}

int MergeFilter::rowsRemaining() { return height_ - rowsDelivered_; }

bool MergeFilter::isValid() const { return !inputs_.empty(); }

// ---- SetPalette ----

SetPalette::SetPalette(Imgo::RowProviderInterface* input, const Imgo::RgbPaletteModel* palette)
{
    // On refusal input_ stays null, which makes rowsRemaining() 0 and getNextRow() do nothing.
    if (input == nullptr || !connectInput(input))
        return;
    // The qualifier is needed because the parameter hides the base's input() method.
    input_ = this->input(0);
    if (palette != nullptr)
        init(input_->size(), *palette);
    else
        init(input_->size());
}

SetPalette::~SetPalette() = default;

void SetPalette::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ != nullptr && input_->rowsRemaining() > 0)
        input_->getNextRow(row);
}

int SetPalette::rowsRemaining() { return input_ != nullptr ? input_->rowsRemaining() : 0; }

// ---- Invert ----

Invert::Invert(Imgo::RowProviderInterface* input)
{
    if (input == nullptr || !connectInput(input))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    const Imgo::DataModel& model = input_->dataModel();
    if (FilterSupport::hasFourByteRgbPixels(model)) {
        mode_ = 1;
        init(size);
    } else if (model.dataModelType() == DMA::Palette && dynamic_cast<const Imgo::RgbPaletteModel*>(&model)) {
        // The input's model is const, so a clone is edited. It is freed at the end of this branch,
        // after init has taken its own copy.
        std::unique_ptr<Imgo::DataModel> copy(model.clone());
        auto* palette = static_cast<Imgo::RgbPaletteModel*>(copy.get());
        // The count is held to the size of the local entries array.
        const int n = std::clamp(palette->numEntries(), 0, 256);
        if (n > 0) {
            Imgo::RgbColor entries[256];
            palette->getEntries(0, n, entries);
            for (int i = 0; i < n; ++i) {
                entries[i].red = static_cast<unsigned char>(~entries[i].red);
                entries[i].green = static_cast<unsigned char>(~entries[i].green);
                entries[i].blue = static_cast<unsigned char>(~entries[i].blue);
            }
            palette->setEntries(0, n, entries);
        }
        mode_ = 2;
        init(size, *palette);
    } else {
        mode_ = 0;
        init(size);
        // Must follow init, which settles what bytesPerRow() returns. Padding bits inside these
        // words are flipped as well.
        wordsPerRow_ = bytesPerRow() / 4;
    }
}

Invert::~Invert() = default;

void Invert::getNextRow(Imgo::DataBuffer& row)
{
    if (input_ == nullptr || !FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    // Mode 2 matches neither branch: its indices pass through, as the inverted palette already
    // changes their colours.
    if (mode_ == 1)
        invertColourBytes(row.data(), FilterSupport::pixelsThatFit(width_, row.numBytes(), 4));
    else if (mode_ == 0)
        invertWords(row.data(), std::min(wordsPerRow_, row.numBytes() / 4));
}

int Invert::rowsRemaining() { return rowsRemaining_; }

void Invert::convertColor(Imgo::ImagePixel& pixel) const
{
    // The base conversion runs first because invertColor chooses the bytes to flip by the pixel
    // type it finds.
    ImageFilter::convertColor(pixel);
    invertColor(pixel);
}

void Invert::invertColor(Imgo::ImagePixel& pixel)
{
    if (pixel.pixelType == DMA::PixelBitonal || pixel.pixelType == DMA::PixelGray8) {
        pixel.value[0] = static_cast<unsigned char>(~pixel.value[0]);
    } else if (pixel.pixelType == DMA::PixelRgba8Order1 || pixel.pixelType == DMA::PixelRgba8Order2) {
        for (int k = 0; k < 3; ++k)
            pixel.value[k] = static_cast<unsigned char>(~pixel.value[k]);
    }
}

// ---- BitonalToRgb ----

BitonalToRgb::BitonalToRgb(Imgo::RowProviderInterface* input, Imgo::RgbColor zero, Imgo::RgbColor one)
    : zero_(zero), one_(one)
{
    if (!connectInput(input, Imgo::BitonalModel()))
        this->input(0);  // nothing connected: throws "No valid inputs"
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width;
    rowsRemaining_ = size.height;
    init(size, FilterSupport::rgb32Model());
    buffer_.setSize(input_->bytesPerRow());
}

BitonalToRgb::~BitonalToRgb() = default;

void BitonalToRgb::getNextRow(Imgo::DataBuffer& row)
{
    if (!FilterSupport::pullRow(*input_, buffer_, rowsRemaining_))
        return;
    // The tightest limit wins: for 100 pixels, 13 input bytes (104 bits) and a 200-byte output
    // buffer, n is 50.
    const int n = std::min({width_, row.numBytes() / 4,
                            static_cast<int>(std::min<long long>(static_cast<long long>(buffer_.numBytes()) * 8, 0x7fffffff))});
    expandBits(buffer_.data(), row.data(), n, packColour(zero_), packColour(one_));
}

int BitonalToRgb::rowsRemaining() { return rowsRemaining_; }

void BitonalToRgb::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    if (pixel.pixelType != DMA::PixelBitonal)
        return;
    // Any nonzero value counts as a set bit.
    const Imgo::RgbColor& c = pixel.value[0] != 0 ? one_ : zero_;
    pixel.value[0] = c.red;
    pixel.value[1] = c.green;
    pixel.value[2] = c.blue;
    pixel.value[3] = c.alpha;
    // The type changes together with the bytes, which are in the same order packColour gives the
    // rows.
    pixel.pixelType = DMA::PixelRgba8Order1;
}

}  // namespace InternalFilters
