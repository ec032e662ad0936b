// The tile cache of an image context: a first-in first-out ring of private tile
// copies with write-back of modified copies, found through per-tile-row lists; over
// a static image one permanent entry on the caller's buffer. TileModifiedReactor
// tells the cache which tiles other writers rewrote, so clean copies are reloaded.
#pragma once

#include <atomic>
#include <memory>

#include "image/data_buffer.h"
#include "image/image_rep.h"
#include "runtime/heap_operators.h"

namespace Imgo {

class TiledImage;

// One copy of one tile. Row y of the image starts in the copy at
// data + (y - firstRow) x strideBytes - firstByte, so that the byte of a row's
// cell is found from its position in the whole image row.
struct CachedTile : public HeapOperators {
    CachedTile* next = nullptr;
    CachedTile* previous = nullptr;
    DataBuffer buffer;  // empty for the static entry
    int firstByte = 0;
    int firstRow = 0;
    int lastByte = 0;
    int lastRow = 0;
    int strideBytes = 0;
    unsigned char* data = nullptr;
    TiledImage* image = nullptr;  // null for the static entry
    int row = 0;
    int column = 0;
    bool modified = false;

    unsigned char* rowStart(int y) const
    {
        return data + static_cast<long long>(y - firstRow) * strideBytes - firstByte;
    }
};

class TileModifiedReactor : public ImageReactorInterface {
public:
    // Registers itself with the image.
    explicit TileModifiedReactor(TiledImage* image);
    // Unregisters from the image.
    ~TileModifiedReactor() override;
    TileModifiedReactor(const TileModifiedReactor&) = delete;
    TileModifiedReactor& operator=(const TileModifiedReactor&) = delete;

    // Runs on the writer's thread: only stores the flag.
    void onModified(int tileRow, int tileColumn) override;
    bool isSet(int row, int column) const
    {
        return flags_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)].load(std::memory_order_acquire) != 0;
    }
    void clear(int row, int column)
    {
        flags_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)].store(0, std::memory_order_relaxed);
    }

private:
    TiledImage* image_;
    std::unique_ptr<std::atomic<unsigned char>[]> flags_;
    int count_ = 0;
    int columns_ = 0;
};

class ContextTileCache {
public:
    ContextTileCache() = default;
    // Writes back every modified copy, unregisters the reactor, frees everything.
    ~ContextTileCache();
    ContextTileCache(const ContextTileCache&) = delete;
    ContextTileCache& operator=(const ContextTileCache&) = delete;

    // A capacity below 1 gets one slot.
    void setUpTiled(TiledImage* image, int tileRows, int tileColumns, int capacity);
    // One entry over the whole buffer, rows strideBytes apart; rowBytes is the
    // extent of a row that cells may address.
    void setUpStatic(unsigned char* buffer, int strideBytes, int rowBytes, int height);

    // The copy of tile (row, column), loaded when missing and reloaded when it is
    // clean and another writer rewrote the tile. A hit costs no lock.
    CachedTile* entry(int row, int column)
    {
        CachedTile* last = last_;
        if (last != nullptr && last->row == row && last->column == column &&
            (reactor_ == nullptr || last->modified || !reactor_->isSet(row, column)))
            return last;
        CachedTile* found = find(row, column);
        if (found == nullptr)
            found = load(row, column);
        last_ = found;
        return found;
    }
    CachedTile* find(int row, int column);
    // A new copy placed in the ring; a copy that cannot be made is reported as
    // IMGOException "Error in creaing new Chunk." and changes nothing.
    CachedTile* load(int row, int column);
    // Writes back every modified copy and empties the cache (nothing over a static image).
    void flush();

    bool isStatic() const { return user_ != nullptr; }
    int tileRows() const { return tileRows_; }
    int tileColumns() const { return tileColumns_; }
    int tileRowBytes() const { return tileRowBytes_; }
    int tileHeight() const { return tileHeight_; }
    // The tile column of a byte of an image row and the tile row of an image row
    // (shifts for the usual power-of-two tiles).
    int columnOfByte(long long byte) const
    {
        return rowBytesShift_ >= 0 ? int(byte >> rowBytesShift_) : int(byte / tileRowBytes_);
    }
    int rowOf(int y) const { return heightShift_ >= 0 ? y >> heightShift_ : y / tileHeight_; }
    int capacity() const { return capacity_; }

private:
    // Reuses the given entry (and its buffer) when there is one; frees it on failure.
    CachedTile* makeCopy(int row, int column, CachedTile* reuse);
    void unlink(CachedTile* entry);
    void pushHead(CachedTile* entry);
    // Writes a modified copy back and frees it.
    void retire(CachedTile* entry);
    static void writeBack(CachedTile* entry);

    std::unique_ptr<CachedTile*[]> heads_;
    int tileRows_ = 0;
    int tileColumns_ = 0;
    int tileRowBytes_ = 0;
    int tileHeight_ = 0;
    int capacity_ = 0;
    int next_ = 0;
    int oldest_ = 0;
    std::unique_ptr<CachedTile*[]> slots_;
    unsigned char* user_ = nullptr;
    TiledImage* image_ = nullptr;
    TileModifiedReactor* reactor_ = nullptr;
    CachedTile* last_ = nullptr;
    int rowBytesShift_ = -1;
    int heightShift_ = -1;
};

}  // namespace Imgo
