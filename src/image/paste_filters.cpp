// KeyColorMapper (key value and mapping table per model, rows changed in place) and
// InputClipFilter (rows and leading pixels dropped, spans moved with the cut), and
// isRegionInside.
#include "image/paste_filters.h"

#include <algorithm>
#include <cstring>

#include "image/blitter/pixel_blitter.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// The alpha of an 8-bit value of a gray or palette model; 255 for other models.
unsigned char alphaOf(const DataModel& model, int value)
{
    // The type tag alone is not enough: a palette or gray model of another class fails the cast
    // and ends at 255, so its values count as opaque.
    if (model.dataModelType() == DMA::Palette)
        if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(&model))
            return palette->alpha(value);
    if (model.dataModelType() == DMA::Gray)
        if (const auto* gray = dynamic_cast<const RgbGrayModel*>(&model))
            return gray->alpha(static_cast<unsigned char>(value));
    return 255;
}

// Alpha is the fourth byte. The key is a colour with alpha 0, and an opaque pixel of that same
// colour is moved to 0, 0, 0, one step away in the second byte.
const unsigned char kRgbKey[4] = {0, 1, 0, 0};
const unsigned char kRgbReplacement[4] = {0, 0, 0, 255};

}  // namespace

// ---- KeyColorMapper ----

KeyColorMapper::KeyColorMapper(RowProviderInterface* provider)
{
    // The table starts as the identity, so values that are not transparent pass through unchanged.
    for (int i = 0; i < 256; ++i)
        table_[i] = static_cast<unsigned char>(i);
    // A null provider leaves the filter without an input: init is not run, getNextRow does nothing
    // and rowsRemaining is 0.
    if (!connectInput(provider))
        return;
    const DataModel& model = provider->dataModel();
    const Size size = provider->size();
    init(size);
    width_ = size.width;
    height_ = size.height;
    modelType_ = model.dataModelType();
    key_ = ImagePixel(model.pixelType());
    replacement_ = ImagePixel(model.pixelType());
    if (modelType_ == DMA::Rgb) {
        if (model.bitsUsedPerPixel() == 32) {
            active_ = true;
            std::memcpy(key_.value, kRgbKey, 4);
            std::memcpy(replacement_.value, kRgbReplacement, 4);
        }
    } else if (modelType_ == DMA::Gray || modelType_ == DMA::Palette) {
        for (int i = 0; i < 256; ++i) {
            if (alphaOf(model, i) != 0)
                continue;
            // The first transparent value becomes the key and later ones are mapped onto it. If
            // values 3 and 200 have alpha 0, the key is 3, table_[3] stays 3 and table_[200]
            // becomes 3.
            if (!active_) {
                active_ = true;
                key_.value[0] = static_cast<unsigned char>(i);
            }
            table_[i] = key_.value[0];
        }
    }
}

KeyColorMapper::~KeyColorMapper() = default;

void KeyColorMapper::getNextRow(DataBuffer& row)
{
    if (numInputs() == 0)
        return;
    input(0)->getNextRow(row);
    ++rowsDelivered_;
    if (!active_)
        return;
    unsigned char* bytes = row.data();
    // The buffer bounds the loop as well as the width: an RGB row 100 pixels wide in a buffer of
    // 320 bytes is processed for 80 pixels.
    const int pixels = std::min(width_, row.numBytes() / (modelType_ == DMA::Rgb ? 4 : 1));
    if (modelType_ == DMA::Rgb) {
        for (int i = 0; i < pixels; ++i) {
            unsigned char* p = bytes + std::size_t(i) * 4;
            // Rows leave with two kinds of pixel, the key and fully opaque ones. An alpha of 128
            // becomes 255 below, so a reader can compare with the key and ignore partial alpha.
            if (p[3] == 0) {
                std::memcpy(p, kRgbKey, 4);
                continue;
            }
            p[3] = 255;
            // An opaque pixel of the key's colour would read as transparent.
            if (p[0] == kRgbKey[0] && p[1] == kRgbKey[1] && p[2] == kRgbKey[2])
                std::memcpy(p, kRgbReplacement, 4);
        }
    } else {
        for (int i = 0; i < pixels; ++i)
            bytes[i] = table_[bytes[i]];
    }
}

int KeyColorMapper::rowsRemaining() { return std::max(0, height_ - rowsDelivered_); }

void KeyColorMapper::convertColor(ImagePixel& pixel) const
{
    // The inputs convert the value first, as they do for rows, because the table and the key apply
    // to values in the provider's model.
    ImageFilter::convertColor(pixel);
    if (!active_)
        return;
    if (modelType_ == DMA::Rgb) {
        if (pixel.pixelType != DMA::PixelRgba8Order1)
            return;
        if (pixel.value[3] == 0) {
            pixel = key_;
        } else if (pixel.value[3] == 255 && std::memcmp(pixel.value, kRgbKey, 3) == 0) {
            pixel = replacement_;
        }
    } else if (pixel.pixelType != DMA::PixelBitonal) {
        pixel.value[0] = table_[pixel.value[0]];
    }
}

ImagePixel KeyColorMapper::getKeyColor() const { return key_; }

// These are the conditions under which the constructor sets active_, so a caller can find out
// beforehand whether a mapper would have anything to change.
bool KeyColorMapper::hasAlpha(const DataModel* model)
{
    if (model == nullptr)
        return false;
    switch (model->dataModelType()) {
    case DMA::Rgb: return model->bitsUsedPerPixel() == 32;
    case DMA::Palette:
    case DMA::Gray:
        for (int i = 0; i < 256; ++i)
            if (alphaOf(*model, i) == 0)
                return true;
        return false;
    default: return false;
    }
}

// ---- InputClipFilter ----

InputClipFilter::InputClipFilter(const BoundingBox& bounds, RowProviderInterface* provider, BoundingBox& region)
{
    if (provider == nullptr)
        return;
    // Everything that can fail comes before the provider is taken over.
    const DataModelAttributes::BitsPerPixel bits = provider->dataModel().bitsPerPixel();
    // The buffer must take a whole input row before the cut, so it uses the larger of the
    // provider's own row size and the size worked out from its width.
    row_.setSize(std::max(provider->bytesPerRow(), DataModel::bytesPerRow(provider->size().width, bits)));
    copier_ = PixelCopier::construct(bits, false, nullptr);
    // The skips are taken from the region as placed and so must be computed before the
    // intersection overwrites it. With bounds starting at 0 and a region starting at row -3, three
    // rows are dropped.
    skipRows_ = region.minY < bounds.minY ? bounds.minY - region.minY : 0;
    skipPixels_ = region.minX < bounds.minX ? bounds.minX - region.minX : 0;
    valid_ = copier_ != nullptr && bounds.intersects(region);
    if (valid_) {
        const bool inside = region.minX >= bounds.minX && region.minY >= bounds.minY &&
                            region.maxX <= bounds.maxX && region.maxY <= bounds.maxY;
        if (!inside)
            bounds.getIntersection(region, region);
    }
    connectInput(provider);
    if (valid_) {
        // Box corners are inclusive, hence the added 1: columns 0 to 79 make a width of 80.
        width_ = region.maxX - region.minX + 1;
        height_ = region.maxY - region.minY + 1;
    } else {
        // Width and height stay 0 for a filter that is not valid, so it has no rows remaining and
        // must not read any from its input either.
        skipRows_ = 0;
    }
    init(Size(width_, height_));
}

InputClipFilter::~InputClipFilter() { delete copier_; }

void InputClipFilter::skipLeadingRows()
{
    // Rows above the target are read and dropped before the first row is delivered.
    RowProviderInterface* in = input(0);
    // A provider that ends early stops the loop. The count is then set to 0, so the skipping is
    // not tried again on the next row.
    for (; skipRows_ > 0 && in->rowsRemaining() > 0; --skipRows_)
        in->getNextRow(row_);
    skipRows_ = 0;
}

void InputClipFilter::getNextRow(DataBuffer& row)
{
    // Calls past the last row leave the caller's buffer untouched and still count; rowsRemaining
    // cuts the negative difference to 0.
    if (rowsDelivered_ >= height_ || !valid_) {
        ++rowsDelivered_;
        return;
    }
    if (skipRows_ > 0)
        skipLeadingRows();
    input(0)->getNextRow(row_);
    copier_->copy(row.data(), 0, row_.data(), skipPixels_, width_);
    ++rowsDelivered_;
}

int InputClipFilter::rowsRemaining() { return std::max(0, height_ - rowsDelivered_); }

bool InputClipFilter::hasSpanInfo() const { return valid_ && numInputs() == 1 && input(0)->hasSpanInfo(); }

bool InputClipFilter::getNextSpan(int& start, int& length)
{
    if (!hasSpanInfo()) {
        start = 0;
        length = width_;
        return true;
    }
    int s = 0, n = 0;
    while (input(0)->getNextSpan(s, n)) {
        // The span is shifted left by the skipped pixels and cut to the row. With 10 skipped and a
        // width of 50, a span at 5 of length 20 becomes 0 to 15, while one at 70 starts at 60 and
        // is passed over. The 64-bit sums keep start plus length from overflowing.
        const long long from = std::max(0LL, static_cast<long long>(s) - skipPixels_);
        const long long to = std::min(static_cast<long long>(width_), static_cast<long long>(s) + n - skipPixels_);
        if (from < to) {
            start = int(from);
            length = int(to - from);
            return true;
        }
    }
    return false;
}

void InputClipFilter::restartSpans()
{
    if (numInputs() == 1)
        input(0)->restartSpans();
}

// This is the input's count, including spans that getNextSpan passes over because they lie outside
// the cut, so fewer may be delivered.
int InputClipFilter::numSpans() { return hasSpanInfo() ? input(0)->numSpans() : 1; }

// ---- placement ----

bool isRegionInside(const Size& image, const Size& region, const Offset& offset)
{
    // The last column and row are tested, in 64 bits so that large offsets do not overflow. In an
    // image 100 wide, offset 90 with width 10 ends at 99 and is inside; width 11 ends at 100 and
    // is not.
    return offset.x >= 0 && offset.y >= 0 && offset.x < image.width && offset.y < image.height &&
           static_cast<long long>(offset.x) + region.width - 1 >= 0 &&
           static_cast<long long>(offset.x) + region.width - 1 < image.width &&
           static_cast<long long>(offset.y) + region.height - 1 >= 0 &&
           static_cast<long long>(offset.y) + region.height - 1 < image.height;
}

}  // namespace Imgo
