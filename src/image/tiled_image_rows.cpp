// Row traffic of a tiled image: region reads through the row composers (or the file's
// own region reader), and the writes (filling from rows, paste, blend, column and
// oriented pastes) with model conversion, clipping and transparency before the
// decomposer of the orientation.
#include <algorithm>
#include <climits>

#include "image/color/color_model.h"
#include "image/decomposers.h"
#include "image/file_image_source.h"
#include "image/file_paging.h"
#include "image/image_body_support.h"
#include "image/image_exceptions.h"
#include "image/paste_filters.h"
#include "image/row_composers.h"
#include "image/row_provider.h"
#include "image/tiled_image.h"
#include "runtime/session.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// How a provider placed in an orientation covers the image: its rows run along image
// rows (or down image columns), and its pixels and rows run with or against the axes.
struct Placement {
    bool columns;   // provider rows are image columns
    bool mirrored;  // pixels of a row run against their image axis
    bool upward;    // rows run against their image axis
};

Placement placementOf(Orientation orientation)
{
    switch (int(orientation)) {
    case RowsTopDownMirrored: return {false, true, false};
    case RowsBottomUp: return {false, false, true};
    case RowsBottomUpMirrored: return {false, true, true};
    case ColumnsLeftRight: return {true, false, false};
    case ColumnsRightLeft: return {true, false, true};
    case ColumnsLeftRightBottomUp: return {true, true, false};
    case ColumnsRightLeftBottomUp: return {true, true, true};
    default: return {false, false, false};
    }
}

int clampToInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

// ---- reading ----

RowProviderInterface* TiledImage::read(const Size& size, const Offset& offset, Orientation orientation)
{
    const bool inside = constructed_ && size.width > 0 && size.height > 0 && offset.x >= 0 && offset.y >= 0 &&
                        static_cast<long long>(offset.x) + size.width <= size_.width &&
                        static_cast<long long>(offset.y) + size.height <= size_.height;
    if (!inside)
        throwImageException("Image::read: Region Out Of Bounds", ImageException::RegionOutOfBounds);
    prepareForRows(false);
    // An unwritten image whose file reads regions itself lets the file do it, unless
    // its tiles come straight from the file's own tiles.
    if (orientation == RowsTopDown && !isModified() && file_ != nullptr) {
        FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
        if (files.supports(*file_, FileImageSourceInterface::SubSampled)) {
            const bool tilesFromFile =
                files.supports(*file_, FileImageSourceInterface::StoredTiles) &&
                tileSource_ == static_cast<PagingSystemInterface*>(IMGOSession::instance()->directReadPagingSystem());
            if (!tilesFromFile)
                if (RowProviderInterface* rows = files.readRegion(*file_, size, offset))
                    return rows;
        }
    }
    return newRowComposer(this, size, offset, orientation);
}

RowProviderInterface* TiledImage::read(const Size& size, const Offset& offset)
{
    return read(size, offset, RowsTopDown);
}

// ---- writing ----

void TiledImage::prepareForRows(bool dropSharedContext)
{
    // Pixels written through contexts reach the tiles before rows are read or
    // overwritten; the shared read context is flushed by reads and pastes and
    // dropped by the others.
    flushWritableContexts();
    if (dropSharedContext)
        releaseSharedReadContext();
    else if (sharedContext_ != nullptr)
        sharedContext_->flush();
}

void TiledImage::convertToImageModel(std::unique_ptr<RowProviderInterface>& provider)
{
    convertToModel(provider, *model_, "TiledImage::paste");
}

bool TiledImage::clipToImage(std::unique_ptr<RowProviderInterface>& provider, Offset& offset, Orientation orientation)
{
    const Size rows = provider->size();
    if (rows.width <= 0 || rows.height <= 0)
        return false;
    // The cut is made in the provider's own frame: x along its rows, y across them,
    // both in the order the provider delivers, so that leading rows and pixels dropped
    // by the clip are the ones outside the image whatever the orientation.
    const Placement place = placementOf(orientation);
    const long long along = place.columns ? size_.height : size_.width;
    const long long across = place.columns ? size_.width : size_.height;
    const long long alongStart = place.columns ? offset.y : offset.x;
    const long long acrossStart = place.columns ? offset.x : offset.y;
    const long long x0 = place.mirrored ? along - alongStart - rows.width : alongStart;
    const long long y0 = place.upward ? across - acrossStart - rows.height : acrossStart;
    const long long x1 = x0 + rows.width - 1;
    const long long y1 = y0 + rows.height - 1;
    if (x1 < 0 || y1 < 0 || x0 >= along || y0 >= across)
        return false;
    if (x0 >= 0 && y0 >= 0 && x1 < along && y1 < across)
        return true;
    const BoundingBox bounds(0, 0, int(along - 1), int(across - 1));
    BoundingBox region(clampToInt(x0), clampToInt(y0), clampToInt(x1), clampToInt(y1));
    auto* clip = new InputClipFilter(bounds, provider.get(), region);
    provider.release();
    provider.reset(clip);
    if (!clip->isValid())
        return false;
    // Back from the provider's frame to the image corner of what is left.
    const int a = place.mirrored ? int(along - 1 - region.maxX) : region.minX;
    const int c = place.upward ? int(across - 1 - region.maxY) : region.minY;
    offset = place.columns ? Offset(c, a) : Offset(a, c);
    return true;
}

void TiledImage::runDecomposer(std::unique_ptr<RowProviderInterface> provider, const Offset& origin,
                               Orientation orientation, bool transparent, const ImagePixel* key)
{
    // Each decomposer takes the provider over as its first act.
    switch (int(orientation)) {
    case RowsTopDown:
    case RowsTopDownMirrored: {
        TiledImageTopDownRowDecomposer rows(this, provider.release(), origin, int(orientation), transparent, key);
        rows.run();
        break;
    }
    case RowsBottomUp:
    case RowsBottomUpMirrored: {
        TiledImageBottomUpRowDecomposer rows(this, provider.release(), origin, int(orientation) - 2, transparent,
                                             key);
        rows.run();
        break;
    }
    case ColumnsLeftRight:
    case ColumnsLeftRightBottomUp: {
        TiledImageLeftRightColumnDecomposer columns(this, provider.release(), origin,
                                                    orientation == ColumnsLeftRight ? 2 : 3, transparent, key);
        columns.run();
        break;
    }
    case ColumnsRightLeft:
    case ColumnsRightLeftBottomUp: {
        TiledImageRightLeftColumnDecomposer columns(this, provider.release(), origin,
                                                    orientation == ColumnsRightLeft ? 2 : 3, transparent, key);
        columns.run();
        break;
    }
    default: break;
    }
}

void TiledImage::decomposeRows(std::unique_ptr<RowProviderInterface> provider, Orientation orientation)
{
    // Column orientations of a bitonal image write only the set bits into the blank
    // tiles, keyed on the clear colour.
    const bool keyed = int(orientation) >= 4 && model_->dataModelType() == DMA::Bitonal;
    runDecomposer(std::move(provider), Offset(0, 0), orientation, keyed, &clearColor_);
}

void TiledImage::paste(RowProviderInterface* p, const Offset& offset, bool useTransparency)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || !constructed_)
        return;
    prepareForRows(false);
    convertToImageModel(provider);
    Offset at = offset;
    if (!clipToImage(provider, at, RowsTopDown))
        return;
    ImagePixel key(model_->pixelType());
    const bool transparent = useTransparency && keyTransparentPixels(provider, key);
    runDecomposer(std::move(provider), at, RowsTopDown, transparent, &key);
    modified_.store(true, std::memory_order_release);
}

void TiledImage::blend(RowProviderInterface* p, const Offset& offset, int opacity, bool useTransparency)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || !constructed_)
        return;
    if (model_->dataModelType() != DMA::Rgb)
        throwImageException("TiledImage:blend", ImageException::BlendNeedsRgb);
    prepareForRows(true);
    convertToImageModel(provider);
    Offset at = offset;
    if (!clipToImage(provider, at, RowsTopDown))
        return;
    const bool transparent = useTransparency && provider->dataModel().bitsUsedPerPixel() == 32;
    const ImagePixel key(DMA::PixelRgba8Order1);
    TiledImageTopDownRowDecomposer rows(this, provider.release(), at, 0, opacity, transparent, &key);
    rows.run();
    modified_.store(true, std::memory_order_release);
}

void TiledImage::pasteAsColumns(RowProviderInterface* provider, const Offset& offset)
{
    pasteOriented(provider, offset, ColumnsLeftRightBottomUp);
}

void TiledImage::pasteOriented(RowProviderInterface* p, const Offset& offset, Orientation orientation)
{
    std::unique_ptr<RowProviderInterface> provider(p);
    if (provider == nullptr || !constructed_)
        return;
    if (int(orientation) < 0 || int(orientation) > 7)
        throwImageException("TiledImage::pasteOriented", ImageException::NotSupported);
    prepareForRows(true);
    convertToImageModel(provider);
    Offset at = offset;
    if (!clipToImage(provider, at, orientation))
        return;
    runDecomposer(std::move(provider), at, orientation, false, &clearColor_);
    modified_.store(true, std::memory_order_release);
}

}  // namespace Imgo
