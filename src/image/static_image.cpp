// The static image body: construction checks, paste (spans, the direct path,
// progress), the bottom-up paste, blend, column paste, clear and region reads, all
// straight on the caller's buffer.
#include "image/static_image.h"

#include <algorithm>
#include <cstring>

#include "image/blitter/pixel_blitter.h"
#include "image/color/color_model.h"
#include "image/image_body_support.h"
#include "image/image_context_imp.h"
#include "image/image_exceptions.h"
#include "image/paste_filters.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// Yields null when no session exists or the session has no callback, so writeRows tests the
// pointer before each report.
ProgressCallbackInterface* progressCallback()
{
    IMGOSession* session = IMGOSession::instanceIfAny();
    return session != nullptr && session->hasProgressCallback() ? session->progressCallback() : nullptr;
}

// Writes count source pixels down a column, reversed: the last source pixel lands at
// row top. Rows are a byte stride apart whatever the stride's alignment.
template <int B>
void writeColumnReversed(unsigned char* buffer, long long stride, int column, int top, const unsigned char* src,
                         int srcIndex, int count)
{
    // Starts at the lowest row and climbs: with top 2 and count 3 the first source pixel lands on
    // row 4 and the last on row 2. The long long stride keeps the byte offset out of int
    // arithmetic, and memcpy lets pixels sit at unaligned addresses.
    unsigned char* out = buffer + (top + count - 1) * stride + static_cast<long long>(column) * B;
    const unsigned char* in = src + static_cast<long long>(srcIndex) * B;
    for (int k = 0; k < count; ++k, out -= stride, in += B)
        std::memcpy(out, in, B);
}

// One-bit form of writeColumnReversed. A pixel shares its byte with seven neighbours, so each
// write sets or clears a single bit and keeps the rest.
void writeColumnReversedBits(unsigned char* buffer, long long stride, int column, int top,
                             const unsigned char* src, int srcIndex, int count)
{
    unsigned char* out = buffer + (top + count - 1) * stride + (column >> 3);
    // The highest bit is the leftmost pixel: column 10 lies in byte 1 under mask 0x20.
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (column & 7));
    for (int k = 0; k < count; ++k, out -= stride) {
        const int bit = srcIndex + k;
        if ((src[bit >> 3] >> (7 - (bit & 7))) & 1)
            *out |= mask;
        else
            *out &= static_cast<unsigned char>(~mask);
    }
}

// Picks the writer by pixel size, since the copy width is a template argument. A size not listed
// here writes nothing.
void writeColumn(DMA::BitsPerPixel size, unsigned char* buffer, long long stride, int column, int top,
                 const unsigned char* src, int srcIndex, int count)
{
    switch (size) {
    case DMA::Bits1: writeColumnReversedBits(buffer, stride, column, top, src, srcIndex, count); break;
    case DMA::Bits8: writeColumnReversed<1>(buffer, stride, column, top, src, srcIndex, count); break;
    case DMA::Bits16: writeColumnReversed<2>(buffer, stride, column, top, src, srcIndex, count); break;
    case DMA::Bits32: writeColumnReversed<4>(buffer, stride, column, top, src, srcIndex, count); break;
    case DMA::Bits64: writeColumnReversed<8>(buffer, stride, column, top, src, srcIndex, count); break;
    case DMA::Bits128: writeColumnReversed<16>(buffer, stride, column, top, src, srcIndex, count); break;
    }
}

// Reads a column of the buffer downward (step 1) or upward (step -1) into an output row.
template <int B>
void readColumn(const unsigned char* buffer, long long stride, int column, int first, int step, unsigned char* out,
                int count)
{
    // first is the image row of output pixel 0. A step of -1 makes move negative, so the same loop
    // climbs the column.
    const unsigned char* in = buffer + first * stride + static_cast<long long>(column) * B;
    const long long move = step * stride;
    for (int k = 0; k < count; ++k, in += move, out += B)
        std::memcpy(out, in, B);
}

void readColumnBits(const unsigned char* buffer, long long stride, int column, int first, int step,
                    unsigned char* out, int count)
{
    const unsigned char* in = buffer + first * stride + (column >> 3);
    const int shift = 7 - (column & 7);
    const long long move = step * stride;
    // The loop below sets bits and never clears them, so the output must start at zero. Ten pixels
    // clear two bytes, which also leaves the six unused bits of the last byte zero.
    std::memset(out, 0, std::size_t((count + 7) / 8));
    for (int k = 0; k < count; ++k, in += move)
        if ((*in >> shift) & 1)
            out[k >> 3] |= static_cast<unsigned char>(0x80u >> (k & 7));
}

}  // namespace

// ---- life ----

StaticImage::StaticImage() : contexts_(0x7FFFFFFFu)
{
    contexts_.createLock();
}

StaticImage::~StaticImage()
{
    // Deletes the clone made by construct. The pixel buffer belongs to the caller and is not freed
    // here.
    delete model_;
}

// Adopts the caller's buffer without copying it, so the buffer must stay alive as long as the
// image uses it. Bad arguments are reported by exception, and the members change after the last
// check, so a rejected call leaves an earlier construction in place.
bool StaticImage::construct(void* buffer, int bufferBytes, int rowStride, const Size& size, const DataModel* model)
{
    if (buffer == nullptr)
        throwConstructionException("TiledImage::construct", ImageConstructionException::NothingToRead);
    if (size.width < 1 || size.height < 1 || model == nullptr)
        throwConstructionException("TiledImage::construct", ImageConstructionException::BadSize);
    // Smallest stride that holds a row, rounded up to whole bytes: 10 one-bit pixels need 2. The
    // product is formed in long long because a wide image at 128 bits per pixel would overflow
    // int.
    const long long rowBytes =
        (static_cast<long long>(DataModel::bitsPerPixel(model->bitsPerPixel())) * size.width + 7) / 8;
    if (rowStride < rowBytes)
        throwConstructionException("TiledImage::construct:: The set row stride is insufficient for a row of data.",
                                   ImageConstructionException::RowStrideTooSmall);
    // The last row must have its full stride too, padding included.
    if (bufferBytes < static_cast<long long>(size.height) * rowStride)
        throwConstructionException("TiledImage::construct:: Allocated buffer is too small for the image",
                                   ImageConstructionException::StorageUnavailable);
    // Cloned before the old model is deleted, so passing this image's own model works, and a clone
    // that throws leaves model_ valid.
    DataModel* clone = model->clone();
    delete model_;
    model_ = clone;
    buffer_ = static_cast<unsigned char*>(buffer);
    size_ = size;
    rowStride_ = rowStride;
    // The clear color takes the pixel type of the new model, so a color set before construct is
    // replaced by zero.
    clearColor_ = ImagePixel(model_->pixelType());
    clearColor_.setToZero();
    return true;
}

// ---- queries ----

bool StaticImage::isEqual(const ImageRep* other) const
{
    // Compares identity through the registration index, not pixels: two images with the same
    // contents under different indexes are unequal. A body that is not an ImageImp, or null, is
    // unequal.
    auto* imp = dynamic_cast<const ImageImp*>(other);
    return imp != nullptr && const_cast<ImageImp*>(imp)->registrationIndex() == registrationIndex_;
}

// The whole buffer counts as a single tile.
int StaticImage::numTiles(int& rows, int& columns) const
{
    rows = columns = 1;
    return 1;
}

Size StaticImage::tileSize() const
{
    if (model_ == nullptr)
        return Size();
    const int bits = DataModel::bitsPerPixel(model_->bitsPerPixel());
    // The width is the stride expressed in pixels, so it can exceed the image width: a 16-byte
    // stride at 32 bits gives 4 even if the image is 3 wide. A remainder smaller than a pixel is
    // dropped.
    return Size(int(static_cast<long long>(rowStride_) * 8 / bits), size_.height);
}

void StaticImage::setClearColor(const ImagePixel& color)
{
    // Checked before it is stored, because clear() fills with this value and prepare() uses it as
    // the transparency key.
    checkClearColor(model_, color, "StaticImage::setClearColor");
    clearColor_ = color;
}

void StaticImage::setDataModel(const DataModel& model) { replaceDataModel(model_, model, "StaticImage::setDataModel"); }

void StaticImage::addReactor(ImageReactorInterface*)
{
    throwImageException("StaticImage::addReactor", ImageException::NotSupported);
}

void StaticImage::removeReactor(ImageReactorInterface*)
{
    throwImageException("StaticImage::removeReactor", ImageException::NotSupported);
}

// ---- contexts and reads ----

ImageContextRep* StaticImage::createContext(ImageContext::Access access, const Size& size, const Offset& offset,
                                            int cacheTiles)
{
    // Tested before anything is allocated, so a refused region leaves no context behind.
    if (buffer_ == nullptr || !isRegionInside(size_, size, offset))
        throwImageException("Image::createContext: Region Out Of Bounds", ImageException::RegionOutOfBounds);
    auto* context = new ThreadSafeContextImp(this, size, offset, access, cacheTiles);
    unsigned int index = 0;
    {
        // The guard covers just the insertion; the context is built before it and told its index
        // after it.
        LockedSlotArrayGuard guard(&contexts_);
        index = contexts_.add(context);
    }
    // The slot number is what removeContext expects back.
    context->setContextIndex(int(index));
    return context;
}

void StaticImage::removeContext(int index)
{
    // A negative index names no slot, and the conversion to unsigned below would turn -1 into a
    // huge one.
    if (index < 0)
        return;
    LockedSlotArrayGuard guard(&contexts_);
    contexts_.removeAt(unsigned(index));
}

// Returns a new composer that the caller owns, or null before construct has supplied a buffer. The
// composer copies no pixels up front: it reads the image's buffer as each row is asked for, so
// later writes show in rows not yet delivered, and the image must outlive it.
RowProviderInterface* StaticImage::read(const Size& size, const Offset& offset, Orientation orientation)
{
    if (buffer_ == nullptr)
        return nullptr;
    if (!isRegionInside(size_, size, offset))
        throwImageException("Image::read: Region Out Of Bounds", ImageException::RegionOutOfBounds);
    return new StaticImageRowComposer(this, size, offset, orientation);
}

RowProviderInterface* StaticImage::read(const Size& size, const Offset& offset)
{
    return read(size, offset, RowsTopDown);
}

void StaticImage::clear()
{
    if (buffer_ == nullptr)
        return;
    std::unique_ptr<PixelCopier> copier(PixelCopier::construct(model_->bitsPerPixel(), false, nullptr));
    // Fills size_.width pixels per row, leaving the stride padding as it was.
    for (int y = 0; y < size_.height; ++y)
        copier->fill(row(y), 0, clearColor_.value, size_.width);
}

// ---- writes ----

bool StaticImage::prepare(std::unique_ptr<RowProviderInterface>& provider, Offset& at, bool& transparent,
                          ImagePixel& key, const char* operation, bool place)
{
    // Shared first stage of the writes: converts the provider to the image's model, clips it to
    // the image when place is set, and settles the transparency key. It may replace the provider
    // and move at, so callers must use both as they stand afterwards. False means there is nothing
    // to write. The size is read after the conversion because the provider may be a different one
    // by then.
    convertToModel(provider, *model_, operation);

    const Size rows = provider->size();
    if (rows.width <= 0 || rows.height <= 0)
        return false;
    if (place && !isRegionInside(size_, rows, at)) {
        const BoundingBox bounds(0, 0, size_.width - 1, size_.height - 1);
        // Last column and row covered, in long long because an offset near the int limit plus a
        // width would overflow. For a 50-wide provider at x 80 in a 100-wide image x1 is 129, so
        // it overlaps and is clipped; at x 100 it lies outside and is dropped.
        const long long x1 = static_cast<long long>(at.x) + rows.width - 1;
        const long long y1 = static_cast<long long>(at.y) + rows.height - 1;
        if (x1 < 0 || y1 < 0 || at.x >= size_.width || at.y >= size_.height)
            return false;
        BoundingBox region(at.x, at.y, int(std::min<long long>(x1, 0x7FFFFFFF)),
                           int(std::min<long long>(y1, 0x7FFFFFFF)));
        auto* clip = new InputClipFilter(bounds, provider.get(), region);
        // The filter reads from the old provider, so that one is released rather than deleted.
        // Calling reset(clip) alone would destroy the filter's source.
        provider.release();
        provider.reset(clip);
        if (!clip->isValid())
            return false;
        // Clipping can move the top left corner, so the write position is read back from the
        // region.
        at = Offset(region.minX, region.minY);
    }

    key = clearColor_;
    // keyTransparentPixels is called only if transparency was asked for, and it can turn
    // transparency off. It comes after clipping, so it sees the provider that writeRows will read.
    transparent = transparent && keyTransparentPixels(provider, key);
    return true;
}

// Pulls the provider's rows one by one and places them by kind, either directly in the image or
// through a line buffer and a copier. The provider is taken by value and is destroyed on return,
// also when a progress callback stops the work; rows written by then stay.
void StaticImage::writeRows(std::unique_ptr<RowProviderInterface> provider, const Offset& at, Write kind,
                            int opacity, bool transparent, const ImagePixel& key)
{
    const Size rows = provider->size();
    const int total = provider->rowsRemaining();
    // Throttles reports to roughly a hundred. As the tests use ++counter > step, 1000 rows give
    // step 10 and a report every 11th row.
    const int step = total <= 100 ? 1 : total / 100;
    ProgressCallbackInterface* progress = progressCallback();
    const int bits = DataModel::bitsPerPixel(model_->bitsPerPixel());
    // Rounds down, so a row ending inside a byte cannot take the direct path: 10 one-bit pixels
    // give 1, while a provider needs at least 2 bytes for them.
    const long long exactRowBytes = static_cast<long long>(rows.width) * bits / 8;
    // Bottom-up rows count from the last image row: with height 100 and at.y 10, provider row 0
    // goes to image row 89 and row 1 to 88.
    auto target = [&](int r) {
        return kind == Write::BottomUp ? row(size_.height - 1 - at.y - r) : row(at.y + r);
    };

    // A provider writes its rows straight into the buffer only when its padded row
    // ends where the image row's pixels end: never over neighbouring pixels or the
    // stride padding.
    const bool direct = kind != Write::Blend && !transparent && !provider->hasSpanInfo() && at.x == 0 &&
                        rowStride_ % 8 == 0 && rows.width == size_.width &&
                        provider->bytesPerRow() == exactRowBytes;

    // Needed off the direct path only. Blending, transparency and spans all leave some destination
    // pixels dependent on their old value, so such rows must pass through line first.
    std::unique_ptr<PixelCopier> copier;
    DataBuffer line;
    if (!direct) {
        copier.reset(kind == Write::Blend ? PixelCopier::constructBlender(opacity, transparent, &key)
                                          : PixelCopier::construct(model_->bitsPerPixel(), transparent, &key));
        line.setSize(provider->bytesPerRow());
    }
    int counter = 0;
    for (int r = 0; r < total; ++r) {
        // Bottom-up writes report before a row is fetched, giving the rows already consumed. The
        // other kinds report after writing a row, and blending does so on every row. A false
        // answer stops the write in both places.
        if (kind == Write::BottomUp && progress != nullptr && ++counter > step) {
            counter = 0;
            if (!progress->progress(rows.height - provider->rowsRemaining(), rows.height))
                return;
        }
        unsigned char* out = target(r);
        if (direct) {
            // Wraps the image row itself as the destination, so the provider writes into the
            // caller's buffer with no second copy.
            StaticBuffer view(out, provider->bytesPerRow());
            provider->getNextRow(view);
        } else {
            provider->getNextRow(line);
            if (provider->hasSpanInfo()) {
                // A row without spans leaves the image row untouched, whatever line holds.
                if (provider->numSpans() > 0) {
                    int start = 0, length = 0;
                    // Spans count in provider pixels: start indexes line as it is, and is shifted
                    // by at.x in the image. With at.x 5, a span at 3 lands at column 8.
                    while (provider->getNextSpan(start, length))
                        copier->copy(out, at.x + start, line.data(), start, length);
                }
            } else {
                copier->copy(out, at.x, line.data(), 0, rows.width);
            }
        }
        if (kind != Write::BottomUp && progress != nullptr && (kind == Write::Blend || ++counter > step)) {
            counter = 0;
            if (!progress->progress(r, total))
                return;
        }
    }
    // Closing report of full completion, with its answer ignored. A stopped write has returned
    // before this, and bottom-up writes do not send it.
    if (progress != nullptr && kind != Write::BottomUp)
        progress->progress(total, total);
}

void StaticImage::paste(RowProviderInterface* p, const Offset& offset, bool useTransparency)
{
    // Takes ownership at once, so the provider is deleted on each early return and also if an
    // exception is thrown. The other paste methods and blend do the same.
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || buffer_ == nullptr)
        return;
    // Working copies, because prepare may move the position and switch transparency off.
    Offset at = offset;
    bool transparent = useTransparency;
    ImagePixel key;
    if (!prepare(provider, at, transparent, key, "StaticImage::paste", true))
        return;
    writeRows(std::move(provider), at, Write::Paste, 0, transparent, key);
}

// Offsets count up from the bottom edge. Clipping works unchanged because the flipped frame has
// the same size as the image; writeRows does the flip when it picks the target row.
void StaticImage::pasteOriented(RowProviderInterface* p, const Offset& offset, bool useTransparency)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || buffer_ == nullptr)
        return;
    // Placed in the upside-down frame, where provider row r lands on row offset.y + r.
    Offset at = offset;
    bool transparent = useTransparency;
    ImagePixel key;
    if (!prepare(provider, at, transparent, key, "StaticImage::paste", true))
        return;
    writeRows(std::move(provider), at, Write::BottomUp, 0, transparent, key);
}

void StaticImage::blend(RowProviderInterface* p, const Offset& offset, int opacity, bool useTransparency)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || buffer_ == nullptr)
        return;
    // Tests the image's model, not the provider's, since prepare converts the provider to it.
    if (model_->dataModelType() != DMA::Rgb)
        throwImageException("StaticImage:blend", ImageException::BlendNeedsRgb);
    Offset at = offset;
    bool transparent = useTransparency;
    ImagePixel key;
    if (!prepare(provider, at, transparent, key, "StaticImage::blend", true))
        return;
    writeRows(std::move(provider), at, Write::Blend, opacity, transparent, key);
}

// Writes provider row i into image column offset.x + i, bottom to top. Clipping is done here
// because prepare compares provider rows with image rows, while the axes are swapped in this
// method.
void StaticImage::pasteAsColumns(RowProviderInterface* p, const Offset& offset)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || buffer_ == nullptr)
        return;
    // prepare needs a position to refer to, but with place false it neither reads nor changes it.
    Offset unused = offset;
    bool transparent = false;
    ImagePixel key;
    if (!prepare(provider, unused, transparent, key, "StaticImage::paste", false))
        return;
    const Size rows = provider->size();
    const int length = rows.width;
    // Pixel j of a provider row lands on image row offset.y + length - 1 - j; only the
    // pixels whose rows lie in the image are written.
    const long long bottom = static_cast<long long>(offset.y) + length - 1;
    // First and last pixel that fall inside the image. A row of 10 at offset.y 95 in a height of
    // 100 has bottom 104, so jLow is 5 and pixels 5 to 9 land on rows 99 to 95. At offset.y -3
    // bottom is 6, and pixels 7 to 9 are dropped above the top edge.
    const long long jLow = std::max<long long>(0, bottom - (size_.height - 1));
    const long long jHigh = std::min<long long>(length - 1, bottom);
    DataBuffer line(provider->bytesPerRow());
    const int total = provider->rowsRemaining();
    for (int i = 0; i < total; ++i) {
        // Fetched even when its column is outside the image, to keep provider and column in step:
        // at offset.x -2 the first two rows are read and discarded.
        provider->getNextRow(line);
        const long long column = static_cast<long long>(offset.x) + i;
        if (column < 0 || column >= size_.width || jLow > jHigh)
            continue;
        // Clips an inclusive pixel range to the visible part, and writes nothing if none is left.
        auto put = [&](long long from, long long to) {
            from = std::max(from, jLow);
            to = std::min(to, jHigh);
            if (from > to)
                return;
            // The highest pixel index lies topmost, so the run's top row is bottom - to. In the
            // example with bottom 104, pixels 5 to 9 give top 95 and count 5.
            writeColumn(model_->bitsPerPixel(), buffer_, rowStride_, int(column), int(bottom - to), line.data(),
                        int(from), int(to - from + 1));
        };
        if (provider->hasSpanInfo()) {
            int start = 0, count = 0;
            while (provider->getNextSpan(start, count))
                put(start, static_cast<long long>(start) + count - 1);
        } else {
            put(0, length - 1);
        }
    }
}

// ---- the row composer ----

StaticImageRowComposer::StaticImageRowComposer(StaticImage* image, const Size& size, const Offset& offset,
                                               Orientation orientation)
    : image_(image), region_(offset.x, offset.y, offset.x + size.width - 1, offset.y + size.height - 1),
      stride_(image->rowStride())
{
    // An orientation out of range leaves the composer without a stitcher, and getNextRow then
    // delivers nothing.
    const int o = int(orientation);
    if (o < 0 || o > 7)
        return;
    const int x = offset.x, y = offset.y, w = size.width, h = size.height;
    // Orientations from 4 up deliver image columns as output rows, so length and row count swap.
    const bool columns = o >= 4;
    rowLength_ = columns ? h : w;
    rowsTotal_ = columns ? w : h;
    // start_ is the image row or column delivered next, step_ its direction, and fixed_ the
    // region's edge on the other axis. For a region at (10, 20) of 30 by 40, case 5 starts at
    // column 39 and moves left to column 10, giving 30 rows of 40 pixels read from image row 20
    // down.
    switch (o) {
    case 0: start_ = y, step_ = 1, fixed_ = x, mode_ = 0; break;
    case 1: start_ = y, step_ = 1, fixed_ = x, mode_ = 1; break;
    case 2: start_ = y + h - 1, step_ = -1, fixed_ = x, mode_ = 0; break;
    case 3: start_ = y + h - 1, step_ = -1, fixed_ = x, mode_ = 1; break;
    case 4: start_ = x, step_ = 1, fixed_ = y, mode_ = 2; break;
    case 5: start_ = x + w - 1, step_ = -1, fixed_ = y, mode_ = 2; break;
    case 6: start_ = x, step_ = 1, fixed_ = y, mode_ = 3; break;
    default: start_ = x + w - 1, step_ = -1, fixed_ = y, mode_ = 3; break;
    }
    outputBytesPerRow_ = DataModel::bytesPerRow(rowLength_, image->dataModel()->bitsPerPixel());
    // Row modes stitch from a row pointer of their own, so that strides that are not
    // a multiple of the pixel size stay exact; column modes gather below.
    stitcher_ = RowStitcher::construct(image->dataModel()->bitsPerPixel(), mode_ < 2 ? mode_ : 0);
}

StaticImageRowComposer::~StaticImageRowComposer()
{
    delete stitcher_;
}

void StaticImageRowComposer::getNextRow(DataBuffer& row)
{
    // Past the last row, or after a bad orientation, the buffer is left untouched. Column modes
    // hold a stitcher too, though they do not stitch with it, so one test serves all modes.
    if (rowsDelivered_ >= rowsTotal_ || stitcher_ == nullptr)
        return;
    const unsigned char* buffer = image_->buffer();
    const long long stride = stride_;
    if (mode_ < 2) {
        // Set again for every row, because the caller may pass a different buffer each time. The
        // source pointer already addresses the wanted row, so the start stays at 0, 0 and fixed_
        // gives the first column.
        stitcher_->setDestination(row.data(), 0, rowLength_);
        stitcher_->setStart(0, 0);
        stitcher_->stitch(buffer + start_ * stride, fixed_, rowLength_);
    } else {
        // Mode 2 reads the column top to bottom, mode 3 bottom to top.
        const int first = mode_ == 2 ? fixed_ : fixed_ + rowLength_ - 1;
        // With fixed_ 20 and rowLength_ 40, mode 2 reads image rows 20 to 59 and mode 3 rows 59 to
        // 20.
        const int step = mode_ == 2 ? 1 : -1;
        unsigned char* out = row.data();
        switch (image_->dataModel()->bitsPerPixel()) {
        case DataModelAttributes::Bits1: readColumnBits(buffer, stride, start_, first, step, out, rowLength_); break;
        case DataModelAttributes::Bits8: readColumn<1>(buffer, stride, start_, first, step, out, rowLength_); break;
        case DataModelAttributes::Bits16: readColumn<2>(buffer, stride, start_, first, step, out, rowLength_); break;
        case DataModelAttributes::Bits32: readColumn<4>(buffer, stride, start_, first, step, out, rowLength_); break;
        case DataModelAttributes::Bits64: readColumn<8>(buffer, stride, start_, first, step, out, rowLength_); break;
        case DataModelAttributes::Bits128: readColumn<16>(buffer, stride, start_, first, step, out, rowLength_); break;
        }
    }
    // After the last row start_ lies outside the region, and the count of delivered rows keeps it
    // from being used.
    start_ += step_;
    ++rowsDelivered_;
}

}  // namespace Imgo
