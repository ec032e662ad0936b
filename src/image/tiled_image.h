// Imgo::TiledImage, the body behind almost every image: pixels in square tiles of
// a tile grid, paged to the temporary paging files or read on demand from the
// image's file; and Imgo::recommendTileSize.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "image/image_rep.h"
#include "image/tile_grid.h"
#include "runtime/locked_slot_array.h"

namespace Imgo {

class ReadManyWriteOneLock;

// The tile size an image of that size and model should use: 0 to 4 (64 to 1024
// pixels), preferring large tiles when asked.
IMGO_API DataModel::TileSize recommendTileSize(const Size& size, const DataModel* model, bool preferLarge);

class IMGO_API TiledImage : public ImageImp {
public:
    // Files wider or higher than this are refused.
    static constexpr int kMaxFileSide = 0x7FFF80;
    // Above this many pixels a file with sub-region reads is loaded on demand.
    static constexpr long long kDelayLoadPixels = 0x100000;

    TiledImage();
    ~TiledImage() override;
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;

    // Construction failures throw ImageConstructionException "TiledImage::construct"
    // with code 0 (tile size not accepted by the model), 1 (clear colour of another
    // pixel type), 2 (size not positive, above 0x7FFF80 for files, or more than
    // 65,535 tile rows or columns), 3 (copy source not tiled), 4 (copy source not
    // lockable), 5 (no page table) or 7 (no frame or no rows to read).
    bool construct(FileReadDescriptor& file, DataModel::TileSize tileSize) override;
    // Consumes the provider, also when construction fails.
    bool construct(RowProviderInterface* provider, Orientation orientation, DataModel::TileSize tileSize) override;
    bool construct(void*, int, int, const Size&, const DataModel*) override { return false; }
    bool construct(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize) override;
    bool construct(const ImageRep* source) override;
    // Like the empty image, over a grid without locks, for private buffers of filters.
    bool constructScratch(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize);

    bool isEqual(const ImageRep*) const override { return false; }
    const Size& size() const override { return size_; }
    int numTiles(int& rows, int& columns) const override;
    Size tileSize() const override { return Size(tileWidth_, tileHeight_); }
    const DataModel* dataModel() const override { return model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return file_; }
    const ImagePixel& clearColor() const override { return clearColor_; }
    // ImageException "TiledImage::setClearColor" code 4 for a colour of another pixel type.
    void setClearColor(const ImagePixel& color) override;
    bool isConstructed() const override { return constructed_; }
    bool isModified() const override { return modified_.load(std::memory_order_acquire); }
    bool hasUserBuffer() const override { return false; }
    // ImageException "TiledImage::setDataModel" code 1 for a model of another storage size.
    void setDataModel(const DataModel& model) override;
    void* getUserBuffer() const override { return nullptr; }
    // ImageException "Image::createContext: Region Out Of Bounds" code 0 for a region
    // not inside the image.
    ImageContextRep* createContext(ImageContext::Access access, const Size& size, const Offset& offset,
                                   int cacheTiles) override;
    // A row composer over the region in the orientation (the caller owns it), or the
    // file's own region reader while an image of a file with sub-sampled reads is
    // unwritten; null for an orientation outside 0 to 7. A region not inside the image throws
    // ImageException "Image::read: Region Out Of Bounds" code 0.
    RowProviderInterface* read(const Size& size, const Offset& offset, Orientation orientation) override;
    RowProviderInterface* read(const Size& size, const Offset& offset) override;
    void clear() override;
    // The writes consume the provider. Its model is converted to the image's through
    // the colour models (ImageException "TiledImage::paste" code 1 when it cannot be);
    // the part outside the image is cut off, and a provider that misses the image is
    // deleted unread. Transparency: RGBA with 32 bits used skips alpha 0, bitonal
    // skips zero bits, gray and palette models skip their transparent levels.
    void paste(RowProviderInterface* provider, const Offset& offset, bool useTransparency) override;
    // ImageException "TiledImage:blend" code 3 unless the image is RGB.
    void blend(RowProviderInterface* provider, const Offset& offset, int opacity, bool useTransparency) override;
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool setTileLockingDisabled(bool disable) override;
    int registrationIndex() override { return registrationIndex_; }
    void setRegistrationIndex(int index) override { registrationIndex_ = index; }
    void removeContext(int index) override;
    // Each provider row becomes an image column, its first pixel at the bottom (as
    // orientation 6); offset is the upper-left corner of the columns written.
    void pasteAsColumns(RowProviderInterface* provider, const Offset& offset) override;
    // Writes the provider so that reading the region back in the orientation returns
    // its rows; offset is the region's upper-left corner in the image. An orientation
    // outside 0 to 7 throws ImageException "TiledImage::pasteOriented" code 2.
    void pasteOriented(RowProviderInterface* provider, const Offset& offset, Orientation orientation);

    // The image's read-only context over the whole image, made on first use, and
    // its release; the cache it gets holds sharedReadContextTiles() tiles.
    ImageContext* sharedReadContext();
    void releaseSharedReadContext();
    int sharedReadContextTiles() const;
    // 1.5 times the tile edge, bounded to about 1 GiB of tiles.
    static int sharedReadContextTiles(int edge, int bytesPerTile);
    // Closes the kept files and moves file-backed tiles into the temporary paging
    // system, for every registered image sharing this one's tiles.
    void clearTileCache();

    // Tile access for contexts, composers and decomposers. The tileFor forms take
    // the tile's lock when tile locking is on; release what they returned. Out of
    // line: the grid's operations are not exported.
    Tile* tileForRead(int row, int column);
    Tile* tileForWrite(int row, int column);
    void releaseTileForRead(Tile* tile);
    void releaseTileForWrite(Tile* tile);
    // Writes mark the image modified and tell every reactor of every tile written.
    void writeTile(int row, int column, const void* buffer);
    // With the tile's write lock held (tileForWrite); the pointer follows copy-on-write.
    void writeTile(Tile*& tile, const void* buffer);
    void writeTileRow(int row, int column, int count, const void* buffer);
    // Note the column-first argument order.
    void writeTileColumn(int column, int row, int count, const void* buffer);
    // One tile's pixels into a buffer of bytesPerTile() bytes; blank tiles read as
    // the clear colour.
    void readTile(int row, int column, void* buffer);
    void tileIndexOf(int y, int x, int& row, int& column) const
    {
        row = y / tileHeight_;
        column = x / tileWidth_;
    }
    int bytesPerTile() const { return bytesPerTile_; }
    int bytesPerTileRow() const { return bytesPerTileRow_; }
    void fillWithClearColor(void* buffer, int bytes) const;

    TileGrid& grid() { return grid_; }
    DataModel::TileSize tileSizeIndex() const { return tileSizeIndex_; }
    // The paging system and table the tiles came from.
    void tileSource(PagingSystemInterface*& system, PageTableHandle& table) const
    {
        system = tileSource_;
        table = tileSourceTable_;
    }
    // Names the tile store this image shares with its copies.
    std::uint64_t identity() const { return identity_; }
    bool tileLocking() const { return tileLocking_; }

private:
    void adoptLayout(const Size& size, DataModel::TileSize tileSize);
    // The checks and settings shared by the empty and scratch constructions; answers
    // the tile size chosen.
    DataModel::TileSize beginEmptyConstruction(const Size& size, const DataModel* model, ImagePixel clear,
                                               DataModel::TileSize tileSize);
    void constructFromFileRows(FileReadDescriptor& file, Orientation orientation, DataModel::TileSize tileSize);
    bool constructDirectRead(FileReadDescriptor& file, const DataModel& model, DataModel::TileSize requested,
                             const Size& size);
    void constructDelayLoad(const DataModel& model, DataModel::TileSize tileSize, const Size& size, bool caching);
    // Writes the provider's rows into the blank tiles of a new image.
    void decomposeRows(std::unique_ptr<RowProviderInterface> provider, Orientation orientation);
    // Steps of the writes: cached tiles made consistent, the provider converted to
    // the image's model, then cut to the image (false: nothing of it is inside),
    // and the decomposer of the orientation run over what is left.
    void prepareForRows(bool dropSharedContext);
    void convertToImageModel(std::unique_ptr<RowProviderInterface>& provider);
    bool clipToImage(std::unique_ptr<RowProviderInterface>& provider, Offset& offset, Orientation orientation);
    void runDecomposer(std::unique_ptr<RowProviderInterface> provider, const Offset& origin, Orientation orientation,
                       bool transparent, const ImagePixel* key);
    void tellReactors(int row, int column, int count, bool alongRow);
    // Writable contexts write their changed tile copies back.
    void flushWritableContexts();
    void closeAndMoveTiles();

    std::uint64_t identity_ = 0;
    TileGrid grid_;
    FileReadDescriptor* file_ = nullptr;
    DataModel* model_ = nullptr;
    ImagePixel clearColor_;
    int bytesPerTileRow_ = 0;
    int bytesPerTile_ = 0;
    LockedSlotArray reactors_;
    LockedSlotArray contexts_;
    Size size_;
    int tileHeight_ = 0;
    int tileWidth_ = 0;
    DataModel::TileSize tileSizeIndex_ = DataModel::Tile256;
    ReadManyWriteOneLock* lock_ = nullptr;
    PagingSystemInterface* tileSource_ = nullptr;
    PageTableHandle tileSourceTable_ = -1;
    ImageContext* sharedContext_ = nullptr;
    int registrationIndex_ = -1;
    std::atomic<bool> modified_{false};
    bool constructed_ = false;
    bool tileLocking_ = true;
    bool lockingFrozen_ = false;
};

}  // namespace Imgo
