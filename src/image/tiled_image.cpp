// TiledImage: construction (empty, scratch, copy, file-backed with direct tile
// reads or delayed loading), accessors, tile writes with reactor notices, the
// tile-cache clearing and destruction; and recommendTileSize.
#include "image/tiled_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/blitter/pixel_blitter.h"
#include "image/data_buffer.h"
#include "image/file_image_source.h"
#include "image/file_paging.h"
#include "image/image_body_support.h"
#include "image/image_context.h"
#include "image/image_context_imp.h"
#include "image/image_exceptions.h"
#include "image/row_provider.h"
#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"

namespace Imgo {

namespace {

// Builds an image over a TileGrid, by one of several routes, and serves its tiles to readers,
// writers and contexts. Construction from a file picks between direct tile reads, delayed loading
// and storing all rows at once. A tile write marks the image modified, goes to the grid and is
// then reported to the reactors; a read of a blank tile is filled with the clear color. Contexts
// are registered in a locked list so that clearing, closing and destruction can flush or delete
// them. A copy shares its source's tile records and its identity number, by which clearTileCache
// finds the images that belong together.
constexpr const char* kConstruct = "TiledImage::construct";

// Each newly built image draws a number and a copy takes its source's. A file stored through rows
// draws two, one in each construct call, so gaps are normal.
std::atomic<std::uint64_t> g_nextIdentity{1};

// Takes a real size index, not an automatic one: 0 to 4 give 64, 128, 256, 512 and 1024 pixels.
int edgeOf(int tileSize) { return 64 << tileSize; }

bool isAutomatic(DataModel::TileSize size) { return size == DataModel::TileAuto || size == DataModel::TileAutoAlt; }

bool accepts(const DataModel* model, int tileSize)
{
    return model->isCompatibleTileSize(DataModel::TileSize(tileSize));
}

// The tile-count limit of the grid, checked before anything is built on it.
void checkTileLayout(const Size& size, DataModel::TileSize tileSize)
{
    // 64-bit, so adding the edge to a width near the int limit cannot overflow. With 64-pixel
    // tiles the longest side that passes is 65,535 x 64 = 4,194,240 pixels.
    const long long edge = edgeOf(tileSize);
    if (size.width <= 0 || size.height <= 0 || (size.width + edge - 1) / edge > TileGrid::kMaxTilesPerSide ||
        (size.height + edge - 1) / edge > TileGrid::kMaxTilesPerSide)
        throwConstructionException(kConstruct, ImageConstructionException::BadSize);
}

}  // namespace

// ---- recommendTileSize ----

DataModel::TileSize recommendTileSize(const Size& size, const DataModel* model, bool preferLarge)
{
    if (model == nullptr)
        return DataModel::Tile256;
    // If the model accepts neither large size, the choice falls through to the width rules below.
    if (preferLarge) {
        if (accepts(model, 4))
            return DataModel::Tile1024;
        if (accepts(model, 3))
            return DataModel::Tile512;
    }
    const int width = size.width;
    const int height = size.height;
    // The chain picks the smallest accepted tile that covers the whole width. A width of 50 gives
    // 64-pixel tiles, or 128 if the model refuses 64.
    int chosen = -1;
    if (width < 65 && accepts(model, 0))
        chosen = 0;
    else if (width < 129 && accepts(model, 1))
        chosen = 1;
    else if (width < 257 && accepts(model, 2))
        chosen = 2;
    else if (width < 513 && accepts(model, 3))
        chosen = 3;
    else if (width < 1025 && accepts(model, 4))
        chosen = 4;
    else {
        // Few large tiles or many, with little waste at the right edge.
        for (int k = 4; k >= 1 && chosen < 0; --k) {
            if (!accepts(model, k))
                continue;
            const long long edge = edgeOf(k);
            const long long tiles = (width + edge - 1) / edge;
            const long long waste = tiles * edge - width;
            // Width 5000: 1024-pixel tiles waste only 120 pixels, but there are just 5 of them,
            // fewer than 10. 512-pixel tiles also waste 120, below the limit of 256, and there are
            // 10, so 512 is chosen. For 128-pixel tiles 6 are enough.
            if (waste < edge / 2 && (tiles == 1 || tiles >= (k == 1 ? 6 : 10)))
                chosen = k;
        }
        if (chosen < 0)
            chosen = accepts(model, 0) ? 0 : int(model->defaultTileSize());
    }
    if (height < 65 && accepts(model, 0))
        return DataModel::Tile64;
    // The tile suits the width; from here on it may shrink for a flat image. A height above half
    // the edge keeps it.
    if (height > edgeOf(chosen) / 2)
        return DataModel::TileSize(chosen);
    // Gives 128 for each full 64 rows before the last. Heights of 65 to 128 give 128 and so
    // 128-pixel tiles; a height of 200 gives 3 x 128 = 384 and so 512-pixel tiles; from a height
    // of 321 the result is 640 or more and the width's choice stands.
    const long long shortEdge = ((static_cast<long long>(height) - 1) / 64) * 128;
    if (shortEdge < 65 && accepts(model, 0))
        return DataModel::Tile64;
    if (shortEdge < 129 && accepts(model, 1))
        return DataModel::Tile128;
    if (shortEdge < 257 && accepts(model, 2))
        return DataModel::Tile256;
    if (shortEdge > 512)
        return DataModel::TileSize(chosen);
    return accepts(model, 3) ? DataModel::Tile512 : DataModel::TileSize(chosen);
}

// ---- life ----

TiledImage::TiledImage() : reactors_(0x7FFFFFFFu), contexts_(0x7FFFFFFFu)
{
    reactors_.createLock();
    contexts_.createLock();
    // Held for reading while another image copies this one and for writing by the destructor, so
    // destruction waits for a running copy to finish.
    lock_ = IMGOSession::instance()->runTime()->newReadManyWriteOneLock();
}

TiledImage::~TiledImage()
{
    if (lock_ != nullptr)
        lock_->lockWrite();
    // The contexts go before the model and the grid, because writing their changes back needs
    // both.
    releaseSharedReadContext();
    // Contexts still registered go now, writing their changes back; their handles
    // must not be used afterwards.
    for (;;) {
        ImageContextRep* context = nullptr;
        {
            LockedSlotArrayGuard guard(&contexts_);
            for (unsigned int i = 0; i < contexts_.numSlots() && context == nullptr; ++i) {
                context = static_cast<ImageContextRep*>(contexts_.at(i));
                // Taken off the list under the lock but deleted after it is released, because a
                // context being deleted removes itself from the list. Each round scans again from
                // slot 0, as the list may have changed in between.
                if (context != nullptr)
                    contexts_.removeAt(i);
            }
        }
        if (context == nullptr)
            break;
        delete context;
    }
    delete model_;
    model_ = nullptr;
    grid_.destroy();
    FileImageSourceInterface::codecFramework().destroy(file_);
    file_ = nullptr;
    if (lock_ != nullptr) {
        lock_->unlockWrite();
        delete lock_;
    }
}

Tile* TiledImage::tileForRead(int row, int column) { return grid_.lockTileRead(row, column); }
Tile* TiledImage::tileForWrite(int row, int column) { return grid_.lockTileWrite(row, column); }
void TiledImage::releaseTileForRead(Tile* tile) { grid_.unlockTileRead(tile); }
void TiledImage::releaseTileForWrite(Tile* tile) { grid_.unlockTileWrite(tile); }

// Needs model_ to be set and a real tile size, since edgeOf shifts by it. Callers run it after the
// grid is built, so these fields describe a grid that exists.
void TiledImage::adoptLayout(const Size& size, DataModel::TileSize tileSize)
{
    size_ = size;
    tileSizeIndex_ = tileSize;
    tileWidth_ = tileHeight_ = edgeOf(tileSize);
    bytesPerTileRow_ = DataModel::bytesPerRow(tileWidth_, model_->bitsPerPixel());
    bytesPerTile_ = bytesPerTileRow_ * tileHeight_;
}

// Shared start of the empty and scratch forms. Everything that can be refused is checked before
// the identity and the model change, so a refused call leaves the image as it was. Returns the
// real tile size, which callers must use in place of the one they were given.
DataModel::TileSize TiledImage::beginEmptyConstruction(const Size& size, const DataModel* model, ImagePixel clear,
                                                      DataModel::TileSize tileSize)
{
    if (size.width <= 0 || size.height <= 0)
        throwConstructionException(kConstruct, ImageConstructionException::BadSize);
    if (model == nullptr)
        throwConstructionException(kConstruct, ImageConstructionException::IncompatibleTileSize);
    if (isAutomatic(tileSize))
        tileSize = recommendTileSize(size, model, false);
    else if (!model->isCompatibleTileSize(tileSize))
        throwConstructionException(kConstruct, ImageConstructionException::IncompatibleTileSize);
    // The types must agree because fillWithClearColor reads the color's raw bytes at the model's
    // bit depth.
    if (clear.pixelType != model->pixelType())
        throwConstructionException(kConstruct, ImageConstructionException::ClearColorType);
    checkTileLayout(size, tileSize);
    identity_ = g_nextIdentity.fetch_add(1);
    delete model_;
    model_ = model->clone();
    clearColor_ = clear;
    return tileSize;
}

bool TiledImage::construct(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize)
{
    tileSize = beginEmptyConstruction(size, model, clear, tileSize);
    grid_.construct(size, tileSize, model_->bitsPerPixel());
    adoptLayout(size, tileSize);
    constructed_ = true;
    // An ordinary grid has no write table at this point, so tileSourceTable_ receives the invalid
    // handle. A scratch grid hands out the table it was built with.
    grid_.getPagingSystemAndTable(tileSource_, tileSourceTable_);
    return true;
}

bool TiledImage::constructScratch(const Size& size, const DataModel* model, ImagePixel clear,
                                  DataModel::TileSize tileSize)
{
    tileSize = beginEmptyConstruction(size, model, clear, tileSize);
    grid_.constructScratch(size, tileSize, model_->bitsPerPixel());
    adoptLayout(size, tileSize);
    tileLocking_ = false;
    // Keeps setTileLockingDisabled from turning locking on again; the scratch grid has no mutex to
    // make tile locks under.
    lockingFrozen_ = true;
    constructed_ = true;
    grid_.getPagingSystemAndTable(tileSource_, tileSourceTable_);
    return true;
}

bool TiledImage::construct(RowProviderInterface* provider, Orientation orientation, DataModel::TileSize tileSize)
{
    // The provider belongs to this call from here on, also when it throws, so callers must not
    // delete it.
    std::unique_ptr<RowProviderInterface> owned(provider);
    if (provider == nullptr)
        throwConstructionException(kConstruct, ImageConstructionException::NothingToRead);
    if (int(orientation) < 0 || int(orientation) > 7)
        throwConstructionException(kConstruct, ImageConstructionException::StorageUnavailable);
    identity_ = g_nextIdentity.fetch_add(1);
    delete model_;
    model_ = provider->dataModel().clone();
    const Size rows = provider->size();
    // The automatic choice uses the provider's rows before any turning: 3000 x 500 rows with
    // orientation 5 make a 500 x 3000 image whose tile size was chosen for a width of 3000.
    if (isAutomatic(tileSize))
        tileSize = recommendTileSize(rows, model_, false);
    else if (!model_->isCompatibleTileSize(tileSize))
        throwConstructionException(kConstruct, ImageConstructionException::IncompatibleTileSize);
    if (rows.width <= 0 || rows.height <= 0)
        throwConstructionException(kConstruct, ImageConstructionException::BadSize);
    clearColor_ = ImagePixel(model_->pixelType());
    // Orientations 4 to 7 deliver the image's columns.
    const Size imageSize = int(orientation) < 4 ? rows : Size(rows.height, rows.width);
    checkTileLayout(imageSize, tileSize);
    grid_.construct(imageSize, tileSize, model_->bitsPerPixel());
    adoptLayout(imageSize, tileSize);
    constructed_ = true;
    decomposeRows(std::move(owned), orientation);
    // Filling a new image is not a change of it.
    modified_.store(false, std::memory_order_release);
    grid_.getPagingSystemAndTable(tileSource_, tileSourceTable_);
    return true;
}

bool TiledImage::construct(const ImageRep* source)
{
    // The source has to be writable although the caller passes it as const: copying takes its lock
    // and raises the share counts in its tile records.
    auto* other = const_cast<TiledImage*>(dynamic_cast<const TiledImage*>(source));
    if (other == nullptr)
        throwConstructionException(kConstruct, ImageConstructionException::UnsupportedSource);
    if (other->lock_ == nullptr || !other->lock_->lockRead())
        throwConstructionException(kConstruct, ImageConstructionException::SourceNotLockable);
    try {
        // Keeping the source's number marks the two as sharing tiles; clearTileCache handles
        // images with equal numbers together.
        identity_ = other->identity_;
        // No pixels are copied, only a share is added to each record. The first write on either
        // side separates that one tile.
        grid_.copyFrom(other->grid_);
        delete model_;
        model_ = other->model_ != nullptr ? other->model_->clone() : nullptr;
        clearColor_ = other->clearColor_;
        bytesPerTileRow_ = other->bytesPerTileRow_;
        bytesPerTile_ = other->bytesPerTile_;
        size_ = other->size_;
        tileWidth_ = other->tileWidth_;
        tileHeight_ = other->tileHeight_;
        tileSizeIndex_ = other->tileSizeIndex_;
        modified_.store(other->modified_.load());
        // tileLocking_ and lockingFrozen_ are not taken over: the copy of a scratch image gets a
        // grid with its own mutex and can lock its tiles.
        constructed_ = other->constructed_;
        tileSource_ = other->tileSource_;
        tileSourceTable_ = other->tileSourceTable_;
        if (other->file_ != nullptr) {
            const int retention = IMGOSession::instance()->fileRetentionMode();
            FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
            // Follows the retention rule of the file form. The copy gets a descriptor of its own,
            // because each image destroys the one it holds.
            if (retention == 1 || (retention == 2 && files.loadsSubSampled(*other->file_)))
                file_ = files.copy(*other->file_);
        }
    } catch (...) {
        other->lock_->unlockRead();
        throw;
    }
    other->lock_->unlockRead();
    return true;
}

// ---- file-backed construction ----

bool TiledImage::construct(FileReadDescriptor& file, DataModel::TileSize tileSize)
{
    identity_ = g_nextIdentity.fetch_add(1);
    FileImageSourceInterface::codecFramework().destroy(file_);
    file_ = nullptr;
    FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
    // A frame has to be selected before the model, size and orientation of the file are asked for
    // below.
    if (!files.selectFrame(file))
        throwConstructionException(kConstruct, ImageConstructionException::NothingToRead);
    const DataModel& model = files.dataModel(file);
    if (!isAutomatic(tileSize) && !model.isCompatibleTileSize(tileSize))
        throwConstructionException(kConstruct, ImageConstructionException::IncompatibleTileSize);
    const Size size = files.dataSize(file);
    if (size.width <= 0 || size.height <= 0 || size.width > kMaxFileSide || size.height > kMaxFileSide)
        throwConstructionException(kConstruct, ImageConstructionException::BadSize);

    // Only the codec framework's descriptors offer direct tile, sub-region and
    // sub-sampled reads; a descriptor on a stream is never copied.
    const bool onFile = files.isOnFile(file);
    DataModel::TileSize chosen = tileSize;
    // Files that can be read sub-sampled prefer large tiles. Only the delayed and row routes use
    // this choice; the direct route receives the original request, because it has to match the
    // tiles stored in the file.
    if (isAutomatic(tileSize))
        chosen = recommendTileSize(size, &model, files.supports(file, FileImageSourceInterface::SubSampled));
    // Has to happen before a route is chosen: the direct and delayed tables are built on *file_,
    // not on the caller's descriptor, and both routes are tried only when onFile is true.
    if (onFile)
        file_ = files.copy(file);

    IMGOSession* session = IMGOSession::instance();
    const Orientation orientation = files.dataOrientation(file);
    // Other orientations go through the rows, since turning the pixels is part of storing them.
    // The direct and delayed routes get no orientation and expect tiles to lie as in the file.
    if (orientation != RowsTopDown) {
        constructFromFileRows(file, orientation, chosen);
    } else if (onFile && constructDirectRead(file, model, tileSize, size)) {
        // Tiles come straight from the codec.
    } else if (onFile && session->pagingMode() != 2 &&
               static_cast<long long>(size.width) * size.height > kDelayLoadPixels &&
               files.supports(file, FileImageSourceInterface::SubRegions)) {
        // Mode 2 has been ruled out by the condition above. Mode 1 delays loading without a cache;
        // otherwise tiles are cached unless the file can be read sub-sampled.
        const bool caching = !files.supports(file, FileImageSourceInterface::SubSampled) &&
                             session->pagingMode() != 1;
        constructDelayLoad(model, chosen, size, caching);
    } else {
        constructFromFileRows(file, RowsTopDown, chosen);
    }

    // Applied last, after the tables have been built from *file_. Mode 0 drops the descriptor,
    // mode 1 keeps it and mode 2 keeps it only if loadsSubSampled says so.
    const int retention = session->fileRetentionMode();
    if (file_ != nullptr &&
        (retention == 0 || (retention == 2 && !files.loadsSubSampled(*file_)))) {
        files.destroy(file_);
        file_ = nullptr;
    }
    return true;
}

void TiledImage::constructFromFileRows(FileReadDescriptor& file, Orientation orientation,
                                       DataModel::TileSize tileSize)
{
    RowProviderInterface* rows = FileImageSourceInterface::codecFramework().readRows(file);
    if (rows == nullptr)
        throwConstructionException(kConstruct, ImageConstructionException::NothingToRead);
    // Hands over ownership of the rows, so there is nothing to delete here even if construct
    // throws.
    construct(rows, orientation, tileSize);
}

// Answers false, with the image unchanged, when the file's tiles cannot be used as they are; the
// caller then tries the next route. Once the model has been replaced the only ways out are success
// and an exception.
bool TiledImage::constructDirectRead(FileReadDescriptor& file, const DataModel& model,
                                     DataModel::TileSize requested, const Size& size)
{
    IMGOSession* session = IMGOSession::instance();
    FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
    if (!session->directTileReadsEnabled() || !files.supports(file, FileImageSourceInterface::StoredTiles))
        return false;
    const int fileEdge = files.storedTileEdge(file);
    if (fileEdge < 0)
        return false;
    // TileAutoAlt tries only the model's default size, TileAuto looks for an accepted size equal
    // to the file's, and an explicit request is taken as it is. Stored tiles of 256 give index 2
    // under TileAuto when the model accepts it; stored tiles of 200 match no size and end in
    // false.
    int usable = -1;
    if (requested == DataModel::TileAutoAlt) {
        usable = model.defaultTileSize();
    } else if (requested == DataModel::TileAuto) {
        for (int k = 0; k <= 4 && usable < 0; ++k)
            if (accepts(&model, k) && edgeOf(k) == fileEdge)
                usable = k;
    } else {
        usable = requested;
    }
    if (usable < 0 || usable > 4 || edgeOf(usable) != fileEdge)
        return false;
    const auto tileSize = DataModel::TileSize(usable);
    checkTileLayout(size, tileSize);
    delete model_;
    model_ = model.clone();
    DirectReadPagingSystem* system = session->directReadPagingSystem();
    PageTableHandle table = system->newDirectReadTable(*file_, tileSize, size, model_->bitsPerPixel());
    try {
        grid_.constructOver(size, tileSize, model_->bitsPerPixel(), system, table);
    } catch (...) {
        // constructOver takes no page when it fails, so the table still belongs to this method and
        // is discarded as a whole.
        system->discardTable(table);
        throw;
    }
    tileSource_ = system;
    tileSourceTable_ = table;
    clearColor_ = ImagePixel(model_->pixelType());
    adoptLayout(size, tileSize);
    constructed_ = true;
    return true;
}

// Unlike the direct route, the tile size need not match anything stored in the file. Needs file_
// to be set and a real tile size.
void TiledImage::constructDelayLoad(const DataModel& model, DataModel::TileSize tileSize, const Size& size,
                                    bool caching)
{
    checkTileLayout(size, tileSize);
    delete model_;
    model_ = model.clone();
    clearColor_ = ImagePixel(model_->pixelType());
    DelayLoadPageSystem* system = IMGOSession::instance()->delayLoadPagingSystem();
    PageTableHandle table = system->newDelayLoadTable(*file_, tileSize, size, model_->bitsPerPixel(), caching);
    try {
        grid_.constructOver(size, tileSize, model_->bitsPerPixel(), system, table);
    } catch (...) {
        system->discardTable(table);
        throw;
    }
    tileSource_ = system;
    tileSourceTable_ = table;
    adoptLayout(size, tileSize);
    constructed_ = true;
}

// ---- accessors ----

int TiledImage::numTiles(int& rows, int& columns) const
{
    rows = grid_.tileRows();
    columns = grid_.tilesPerRow();
    return grid_.tileCount();
}

void TiledImage::setClearColor(const ImagePixel& color)
{
    checkClearColor(model_, color, "TiledImage::setClearColor");
    // Nothing is written to the tiles. Blank ones are filled at reading time, so the next readTile
    // of such a tile returns the new color.
    clearColor_ = color;
}

void TiledImage::setDataModel(const DataModel& model) { replaceDataModel(model_, model, "TiledImage::setDataModel"); }

ImageContextRep* TiledImage::createContext(ImageContext::Access access, const Size& size, const Offset& offset,
                                           int cacheTiles)
{
    // The last pixel must lie inside: in an image 100 wide, offset 90 with width 10 ends at 99 and
    // passes, while width 11 ends at 100 and is refused. The sums are taken in 64 bits so that
    // large offsets cannot wrap.
    const bool inside = offset.x >= 0 && offset.y >= 0 && size.width > 0 && size.height > 0 &&
                        static_cast<long long>(offset.x) + size.width - 1 < size_.width &&
                        static_cast<long long>(offset.y) + size.height - 1 < size_.height;
    if (!inside)
        throwImageException("Image::createContext: Region Out Of Bounds", ImageException::RegionOutOfBounds);
    if (!constructed_)
        return nullptr;
    auto* context = new ThreadSafeContextImp(this, size, offset, access, cacheTiles);
    unsigned int index = 0;
    {
        LockedSlotArrayGuard guard(&contexts_);
        index = contexts_.add(context);
    }
    // removeContext needs this slot number to take the context off the list.
    context->setContextIndex(int(index));
    return context;
}

void TiledImage::flushWritableContexts()
{
    // The list stays locked through all flushes, so no context can be taken off it while its
    // changes are being written.
    LockedSlotArrayGuard guard(&contexts_);
    for (unsigned int i = 0; i < contexts_.numSlots(); ++i) {
        auto* context = static_cast<ImageContextImp*>(static_cast<ImageContextRep*>(contexts_.at(i)));
        if (context != nullptr && context->isWritable())
            context->flush();
    }
}

void TiledImage::clear()
{
    if (!constructed_)
        return;
    modified_.store(true, std::memory_order_release);
    // Flushing first puts pending changes into the tiles before they are blanked. Left for later,
    // they would be written over the cleared image.
    flushWritableContexts();
    // putTile unshares a record before blanking it, so copies of this image keep their pixels.
    for (int row = 0; row < grid_.tileRows(); ++row)
        for (int column = 0; column < grid_.tilesPerRow(); ++column)
            grid_.putTile(row, column, nullptr);
}

void TiledImage::addReactor(ImageReactorInterface* reactor)
{
    if (reactor == nullptr)
        return;
    LockedSlotArrayGuard guard(&reactors_);
    // The list keeps the bare pointer and the image never deletes it: a reactor must be removed
    // before it is destroyed, or tellReactors would call it afterwards.
    reactors_.add(reactor);
}

void TiledImage::removeReactor(ImageReactorInterface* reactor)
{
    LockedSlotArrayGuard guard(&reactors_);
    reactors_.remove(reactor);
}

// Answers whether locking is off after the call. A scratch image stays at true whatever is asked
// for. Change it only while no tile lock is held, because unlocking does nothing once locking is
// off.
bool TiledImage::setTileLockingDisabled(bool disable)
{
    if (!lockingFrozen_) {
        tileLocking_ = !disable;
        grid_.setTileLocking(tileLocking_);
    }
    return !tileLocking_;
}

void TiledImage::removeContext(int index)
{
    // Without this check the cast below would turn -1 into slot 4,294,967,295.
    if (index < 0)
        return;
    LockedSlotArrayGuard guard(&contexts_);
    contexts_.removeAt(unsigned(index));
}

// ---- shared read context and tile caches ----

int TiledImage::sharedReadContextTiles() const
{
    return sharedReadContextTiles(std::max(tileWidth_, tileHeight_), bytesPerTile_);
}

// One and a half tiles per pixel of edge: 256 gives 384. For 1024-pixel tiles of 64 bits, 1536 x
// 8,388,608 bytes is far above the limit, so the count becomes 1,073,741,824 / 8,388,608 + 1 =
// 129.
int TiledImage::sharedReadContextTiles(int edge, int bytesPerTile)
{
    long long tiles = edge + edge / 2;
    // The product is taken in full: for 1024-pixel tiles of 64 or 128 bits it
    // exceeds 32 bits.
    constexpr long long kCacheBytes = 0x40000000;
    if (bytesPerTile > 0 && tiles * bytesPerTile > kCacheBytes)
        tiles = kCacheBytes / bytesPerTile + 1;
    return int(tiles);
}

// Made on first use, covering the whole image. The image keeps ownership: callers must not delete
// the context or use it after releaseSharedReadContext. Answers null before construction.
ImageContext* TiledImage::sharedReadContext()
{
    if (sharedContext_ != nullptr || !constructed_)
        return sharedContext_;
    auto* body = new ThreadSafeContextImp(this, size_, Offset(0, 0), ImageContext::ReadOnly, sharedReadContextTiles());
    unsigned int index = 0;
    {
        LockedSlotArrayGuard guard(&contexts_);
        index = contexts_.add(body);
    }
    body->setContextIndex(int(index));
    sharedContext_ = new ImageContext(body);
    return sharedContext_;
}

void TiledImage::releaseSharedReadContext()
{
    // Deleted outside the list's lock: the context takes itself off the list.
    ImageContext* context = nullptr;
    {
        LockedSlotArrayGuard guard(&contexts_);
        // The pointer is taken and cleared under the lock, so of two callers only one gets it to
        // delete; the other deletes null, which does nothing.
        context = sharedContext_;
        sharedContext_ = nullptr;
    }
    delete context;
}

void TiledImage::closeAndMoveTiles()
{
    if (file_ != nullptr)
        FileImageSourceInterface::codecFramework().close(*file_);
    // Changes made through contexts must be in the tiles before they move.
    flushWritableContexts();
    grid_.moveSourcePagesToTemporary();
}

void TiledImage::clearTileCache()
{
    // The callback captures nothing and receives its state through a void pointer, so what it
    // needs and what it finds out travel in this struct.
    struct Visit {
        TiledImage* self;
        bool selfSeen;
    } visit{this, false};
    IMGOSession::instance()->forEachRegisteredImage(
        [](ImageRep* body, void* context) {
            auto* state = static_cast<Visit*>(context);
            auto* tiled = dynamic_cast<TiledImage*>(body);
            // Related images must all be visited, because after copy-on-write each may hold
            // records the others do not. Records they still share are moved by the first one
            // visited, and the rest skip them.
            if (tiled == nullptr || !tiled->constructed_ || tiled->identity_ != state->self->identity_)
                return;
            state->selfSeen = state->selfSeen || tiled == state->self;
            tiled->closeAndMoveTiles();
        },
        &visit);
    // Covers an image that is not registered and was not visited; selfSeen keeps a registered one
    // from being handled twice.
    if (!visit.selfSeen && constructed_)
        closeAndMoveTiles();
}

// ---- tile access ----

void TiledImage::tellReactors(int row, int column, int count, bool alongRow)
{
    // Held while the reactors are called, so none can be removed halfway through the round.
    LockedSlotArrayGuard guard(&reactors_);
    for (unsigned int i = 0; i < reactors_.numSlots(); ++i) {
        auto* reactor = static_cast<ImageReactorInterface*>(reactors_.at(i));
        if (reactor == nullptr)
            continue;
        // One call per tile: row 2, column 5 and count 3 give (2,5), (2,6), (2,7) along a row and
        // (2,5), (3,5), (4,5) down a column.
        for (int k = 0; k < count; ++k)
            reactor->onModified(alongRow ? row : row + k, alongRow ? column + k : column);
    }
}

void TiledImage::writeTile(int row, int column, const void* buffer)
{
    modified_.store(true, std::memory_order_release);
    grid_.putTile(row, column, buffer);
    // putTile has released the tile's lock by now, so a reactor may lock and read the tile it is
    // told about.
    tellReactors(row, column, 1, true);
}

void TiledImage::writeTile(Tile*& tile, const void* buffer)
{
    modified_.store(true, std::memory_order_release);
    grid_.putTile(tile, buffer);
    // The position is read from the pointer as putTile left it, since copy-on-write may have
    // replaced the record. The caller still holds the write lock during these calls, so a reactor
    // must not wait for this tile.
    tellReactors(tile->row(), tile->column(), 1, true);
}

void TiledImage::writeTileRow(int row, int column, int count, const void* buffer)
{
    modified_.store(true, std::memory_order_release);
    grid_.writeTileRow(row, column, count, buffer);
    tellReactors(row, column, count, true);
}

// Takes the column before the row, while the grid and tellReactors take the row first; both are
// plain ints, so the compiler will not notice a swap.
void TiledImage::writeTileColumn(int column, int row, int count, const void* buffer)
{
    modified_.store(true, std::memory_order_release);
    grid_.writeTileColumn(row, column, count, buffer);
    tellReactors(row, column, count, false);
}

// The buffer must hold bytesPerTile_ bytes. The read lock stays on while the page is read, so a
// writer cannot replace the pixels halfway.
void TiledImage::readTile(int row, int column, void* buffer)
{
    Tile* tile = tileForRead(row, column);
    try {
        if (!tile->readTile(buffer))
            fillWithClearColor(buffer, bytesPerTile_);
    } catch (...) {
        releaseTileForRead(tile);
        throw;
    }
    releaseTileForRead(tile);
}

void TiledImage::fillWithClearColor(void* buffer, int bytes) const
{
    if (buffer == nullptr || bytes <= 0 || model_ == nullptr)
        return;
    const unsigned char* value = clearColor_.value;
    switch (model_->bitsPerPixel()) {
    case DataModelAttributes::Bits1:
        // Eight pixels share a byte, so the lowest bit of the color is spread over all of them: 1
        // becomes 0xFF.
        std::memset(buffer, (value[0] & 1) != 0 ? 0xFF : 0, std::size_t(bytes));
        break;
    case DataModelAttributes::Bits8:
        std::memset(buffer, value[0], std::size_t(bytes));
        break;
    case DataModelAttributes::Bits16: {
        std::uint16_t v;
        // Copied byte by byte because the color is a plain byte array that need not be aligned for
        // wider types.
        std::memcpy(&v, value, sizeof v);
        fillPixels16(buffer, v, bytes / 2);
        break;
    }
    case DataModelAttributes::Bits32: {
        std::uint32_t v;
        std::memcpy(&v, value, sizeof v);
        // The fill functions count pixels, not bytes: 262,144 bytes at 32 bits are 65,536 pixels.
        // Bytes beyond the last whole pixel are left untouched.
        fillPixels32(buffer, v, bytes / 4);
        break;
    }
    case DataModelAttributes::Bits64: {
        std::uint64_t v;
        std::memcpy(&v, value, sizeof v);
        fillPixels64(buffer, v, bytes / 8);
        break;
    }
    case DataModelAttributes::Bits128:
        fillPixels128(buffer, value, bytes / 16);
        break;
    }
}

}  // namespace Imgo
