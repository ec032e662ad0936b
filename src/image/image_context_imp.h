// The body of an image context: ImageContextImp (allocated through the session's
// allocator) and ThreadSafeContextImp, which works on private tile copies in its tile
// cache (or straight on a static image's buffer) and writes changed copies back.
#pragma once

#include <cstring>

#include "image/context_tile_cache.h"
#include "image/image_context.h"
#include "runtime/bounding_box.h"
#include "runtime/heap_operators.h"

namespace Imgo {

class DataBuffer;
class ImageImp;
class PixelCopier;
class Tile;
class TiledImage;

class IMGO_API ImageContextImp : public ImageContextRep, public HeapOperators {
public:
    virtual void setContextIndex(int index) = 0;
    // Whether writes are allowed: the images flush writable contexts before their
    // own row traffic.
    virtual bool isWritable() const = 0;
};

class IMGO_API ThreadSafeContextImp : public ImageContextImp {
public:
    // Cell box indexes by cell size.
    enum CellSize : int { Cell1 = 0, Cell8 = 1, Cell16 = 2, Cell32 = 3, Cell64 = 4, Cell128 = 5 };

    // The region (size at origin) must lie inside the image (the image checks it).
    ThreadSafeContextImp(ImageImp* image, const Size& size, const Offset& origin, ImageContext::Access access,
                         int cacheTiles);
    // Writes modified copies back and leaves the image's context list.
    ~ThreadSafeContextImp() override;
    ThreadSafeContextImp(const ThreadSafeContextImp&) = delete;
    ThreadSafeContextImp& operator=(const ThreadSafeContextImp&) = delete;

    DataModelAttributes::PixelType getPixelType() const override { return pixelType_; }
    void setOutOfBoundsBehavior(int behavior) override;
    void setOutOfBoundsColor(const ImagePixel& color) override { outColor_ = color; }
    int get1(int x, int y) override;
    std::uint8_t get8(int x, int y) override { return getCell<std::uint8_t, Cell8>(x, y); }
    std::uint16_t get16(int x, int y) override { return getCell<std::uint16_t, Cell16>(x, y); }
    std::uint32_t get32(int x, int y) override { return getCell<std::uint32_t, Cell32>(x, y); }
    std::uint64_t get64(int x, int y) override { return getCell<std::uint64_t, Cell64>(x, y); }
    _IMGO_DATA128 get128(int x, int y) override { return getCell<_IMGO_DATA128, Cell128>(x, y); }
    void put1(int x, int y, int value) override;
    void put8(int x, int y, std::uint8_t value) override { putCell<std::uint8_t, Cell8>(x, y, value); }
    void put16(int x, int y, std::uint16_t value) override { putCell<std::uint16_t, Cell16>(x, y, value); }
    void put32(int x, int y, std::uint32_t value) override { putCell<std::uint32_t, Cell32>(x, y, value); }
    void put64(int x, int y, std::uint64_t value) override { putCell<std::uint64_t, Cell64>(x, y, value); }
    void put128(int x, int y, _IMGO_DATA128 value) override { putCell<_IMGO_DATA128, Cell128>(x, y, value); }
    void flush() override;
    ImagePixel getPixel(int x, int y) override;
    void putPixel(int x, int y, const ImagePixel& pixel) override;
    void getRow(int y, int x, int count, void* pixels) override;
    void putRow(int y, int x, int count, const void* pixels) override;
    void setRow(int y, int x, int count, const ImagePixel& value) override;
    // Tile coordinates outside the grid throw code 2.
    bool getTile(int tileRow, int tileColumn, unsigned char*& data) override;
    void releaseTile() override;
    bool putTile() override;
    // Over a static image every tile has data.
    bool tileHasData(int tileRow, int tileColumn) override;
    CellRequestor* constructCellRequestor(int n) override;
    void setContextIndex(int index) override { contextIndex_ = index; }
    bool isWritable() const override { return writable_; }

    // For the cell requestors.
    const BoundingBox& cellBox(CellSize size) const { return cellBoxes_[size]; }
    ContextTileCache& cache() { return cache_; }
    // The first byte of cell x (of cellBytes bytes) of row y when the cell lies in one
    // tile copy; null when it straddles two.
    unsigned char* cellAddress(int x, int y, int cellBytes, bool write)
    {
        const long long byte = static_cast<long long>(x) * cellBytes;
        const int column = cache_.columnOfByte(byte);
        const int within = int(byte - static_cast<long long>(column) * cache_.tileRowBytes());
        if (within + cellBytes > cache_.tileRowBytes())
            return nullptr;
        CachedTile* entry = cache_.entry(cache_.rowOf(y), column);
        if (write)
            entry->modified = true;
        return entry->rowStart(y) + byte;
    }

private:
    static bool inBox(const BoundingBox& box, int x, int y)
    {
        return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
    }
    [[noreturn]] static void fail(ImageContextException::ExceptionType type);
    void readCellBytes(int x, int y, int cellBytes, void* out);
    void writeCellBytes(int x, int y, int cellBytes, const void* in);

    template <class T, int Size>
    T getCell(int x, int y)
    {
        T value;
        if (inBox(cellBoxes_[Size], x, y)) {
            readCellBytes(x, y, int(sizeof(T)), &value);
            return value;
        }
        if (!colorOutside_)
            fail(ImageContextException::OutOfBounds);
        std::memcpy(&value, outColor_.value, sizeof(T));
        return value;
    }
    template <class T, int Size>
    void putCell(int x, int y, const T& value)
    {
        if (!inBox(cellBoxes_[Size], x, y))
            fail(ImageContextException::OutOfBounds);
        if (!writable_)
            fail(ImageContextException::ReadOnlyWrite);
        writeCellBytes(x, y, int(sizeof(T)), &value);
    }

    void ensureCopier();
    // The pieces of a run inside the region, one per tile column: fn(tile row start,
    // pixel index in that row, pixels done before, count, entry).
    template <class Fn>
    void forEachPiece(int y, int x, int count, bool write, Fn&& fn);
    int pixelBits() const { return bits_; }

    int contextIndex_ = -1;
    ImageImp* image_;
    DataModelAttributes::PixelType pixelType_;
    BoundingBox region_;
    BoundingBox cellBoxes_[6];
    ContextTileCache cache_;
    unsigned char* userBuffer_ = nullptr;
    DataBuffer* heldBuffer_ = nullptr;
    int heldRow_ = 0;
    int heldColumn_ = 0;
    Tile* heldTile_ = nullptr;
    TiledImage* tiled_ = nullptr;
    PixelCopier* copier_ = nullptr;
    ImagePixel outColor_;
    bool writable_ = false;
    bool static_ = false;
    bool colorOutside_ = false;
    int bits_ = 8;
    int tileWidth_ = 0;  // pixels of a tile row (a static image: its width)
    int tileHeight_ = 0;
};

}  // namespace Imgo
