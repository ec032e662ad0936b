// The context tile cache: copies made under the tile's read lock, written back under
// its write lock, replaced first in first out, reloaded when another writer rewrote
// a clean copy's tile.
#include "image/context_tile_cache.h"

#include <new>

#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// ---- reactor ----

TileModifiedReactor::TileModifiedReactor(TiledImage* image) : image_(image)
{
    int rows = 0;
    count_ = image->numTiles(rows, columns_);
    flags_.reset(new std::atomic<unsigned char>[std::size_t(count_ > 0 ? count_ : 1)]);
    for (int i = 0; i < count_; ++i)
        flags_[std::size_t(i)].store(0, std::memory_order_relaxed);
    image->addReactor(this);
}

TileModifiedReactor::~TileModifiedReactor()
{
    image_->removeReactor(this);
}

void TileModifiedReactor::onModified(int tileRow, int tileColumn)
{
    const long long index = static_cast<long long>(tileRow) * columns_ + tileColumn;
    if (tileRow < 0 || tileColumn < 0 || tileColumn >= columns_ || index >= count_)
        return;
    flags_[std::size_t(index)].store(1, std::memory_order_release);
}

// ---- set-up and teardown ----

namespace {

int shiftOf(int value)
{
    if (value <= 0 || (value & (value - 1)) != 0)
        return -1;
    int shift = 0;
    while ((1 << shift) < value)
        ++shift;
    return shift;
}

}  // namespace

void ContextTileCache::setUpTiled(TiledImage* image, int tileRows, int tileColumns, int capacity)
{
    image_ = image;
    tileRows_ = tileRows;
    tileColumns_ = tileColumns;
    tileRowBytes_ = image->bytesPerTileRow();
    tileHeight_ = image->tileSize().height;
    capacity_ = capacity < 1 ? 1 : capacity;
    next_ = oldest_ = 0;
    heads_.reset(new CachedTile*[std::size_t(tileRows > 0 ? tileRows : 1)]());
    slots_.reset(new CachedTile*[std::size_t(capacity_)]());
    rowBytesShift_ = shiftOf(tileRowBytes_);
    heightShift_ = shiftOf(tileHeight_);
    reactor_ = new TileModifiedReactor(image);
}

void ContextTileCache::setUpStatic(unsigned char* buffer, int strideBytes, int rowBytes, int height)
{
    user_ = buffer;
    tileRows_ = tileColumns_ = 1;
    tileRowBytes_ = rowBytes;
    tileHeight_ = height;
    capacity_ = 1;
    next_ = oldest_ = 0;
    heads_.reset(new CachedTile*[1]());
    slots_.reset(new CachedTile*[1]());
    rowBytesShift_ = shiftOf(tileRowBytes_);
    heightShift_ = shiftOf(tileHeight_);
    auto* entry = new CachedTile;
    entry->lastByte = rowBytes - 1;
    entry->lastRow = height - 1;
    entry->strideBytes = strideBytes;
    entry->data = buffer;
    heads_[0] = entry;
    slots_[0] = entry;
}

ContextTileCache::~ContextTileCache()
{
    delete reactor_;
    reactor_ = nullptr;
    if (slots_ == nullptr)
        return;
    for (int i = 0; i < capacity_; ++i) {
        CachedTile* entry = slots_[std::size_t(i)];
        slots_[std::size_t(i)] = nullptr;
        if (entry == nullptr)
            continue;
        // A destructor cannot report a failed write-back: the copy's pixels are lost.
        try {
            retire(entry);
        } catch (IMGOException* e) {
            delete e;
            delete entry;
        } catch (...) {
            delete entry;
        }
    }
}

// ---- entries ----

CachedTile* ContextTileCache::makeCopy(int row, int column, CachedTile* reuse)
{
    // A dropped copy lends its buffer: walking an image then costs no allocation
    // (and no fresh pages) per tile.
    std::unique_ptr<CachedTile> entry(reuse != nullptr ? reuse : new CachedTile);
    entry->next = entry->previous = nullptr;
    entry->modified = false;
    entry->strideBytes = tileRowBytes_;
    entry->firstByte = tileRowBytes_ * column;
    entry->lastByte = entry->firstByte + tileRowBytes_ - 1;
    entry->firstRow = row * tileHeight_;
    entry->lastRow = entry->firstRow + tileHeight_ - 1;
    if (entry->buffer.numBytes() != image_->bytesPerTile())
        entry->buffer.setSize(image_->bytesPerTile());
    entry->data = entry->buffer.data();
    entry->image = image_;
    entry->row = row;
    entry->column = column;
    // Blank tiles come back as the clear colour.
    image_->readTile(row, column, entry->data);
    return entry.release();
}

void ContextTileCache::writeBack(CachedTile* entry)
{
    if (!entry->modified || entry->image == nullptr)
        return;
    TiledImage* image = entry->image;
    Tile* tile = image->tileForWrite(entry->row, entry->column);
    try {
        image->writeTile(tile, entry->data);
    } catch (...) {
        image->releaseTileForWrite(tile);
        throw;
    }
    image->releaseTileForWrite(tile);
    entry->modified = false;
}

void ContextTileCache::retire(CachedTile* entry)
{
    if (last_ == entry)
        last_ = nullptr;
    unlink(entry);
    writeBack(entry);
    delete entry;
}

void ContextTileCache::unlink(CachedTile* entry)
{
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else if (heads_[std::size_t(entry->row)] == entry)
        heads_[std::size_t(entry->row)] = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    entry->next = entry->previous = nullptr;
}

void ContextTileCache::pushHead(CachedTile* entry)
{
    CachedTile*& head = heads_[std::size_t(entry->row)];
    entry->previous = nullptr;
    entry->next = head;
    if (head != nullptr)
        head->previous = entry;
    head = entry;
}

CachedTile* ContextTileCache::find(int row, int column)
{
    if (row < 0 || row >= tileRows_)
        return nullptr;
    CachedTile* entry = heads_[std::size_t(row)];
    while (entry != nullptr && entry->column != column)
        entry = entry->next;
    if (entry == nullptr || reactor_ == nullptr || entry->modified || !reactor_->isSet(row, column))
        return entry;
    // Reload in place: the clean copy is stale; the new one keeps its place in the ring.
    int slot = 0;
    while (slot < capacity_ && slots_[std::size_t(slot)] != entry)
        ++slot;
    reactor_->clear(row, column);
    CachedTile* fresh = nullptr;
    try {
        fresh = makeCopy(row, column, nullptr);
    } catch (IMGOException* e) {
        delete e;
        reactor_->onModified(row, column);  // the old copy stays stale
        throw new IMGOException(AsciiStringBuffer("Error in creaing new Chunk."));
    } catch (const std::bad_alloc&) {
        reactor_->onModified(row, column);
        throw new IMGOException(AsciiStringBuffer("Error in creaing new Chunk."));
    }
    if (last_ == entry)
        last_ = nullptr;
    unlink(entry);
    delete entry;
    pushHead(fresh);
    if (slot < capacity_)
        slots_[std::size_t(slot)] = fresh;
    return fresh;
}

CachedTile* ContextTileCache::load(int row, int column)
{
    // The flag is cleared before the copy is read, so that a rewrite landing while
    // it is read is seen at the next lookup.
    if (reactor_ != nullptr)
        reactor_->clear(row, column);
    CachedTile* reuse = nullptr;
    if (slots_[std::size_t(next_)] != nullptr) {
        // The ring is full: the oldest copy goes (written back when modified). Should
        // the new copy then fail, its slot stays empty and the next load fills it.
        CachedTile* victim = slots_[std::size_t(oldest_)];
        if (last_ == victim)
            last_ = nullptr;
        unlink(victim);
        try {
            writeBack(victim);
        } catch (...) {
            pushHead(victim);
            throw;
        }
        slots_[std::size_t(oldest_)] = nullptr;
        oldest_ = (oldest_ + 1) % capacity_;
        reuse = victim;
    }
    CachedTile* entry = nullptr;
    try {
        entry = makeCopy(row, column, reuse);
    } catch (IMGOException* e) {
        delete e;
        throw new IMGOException(AsciiStringBuffer("Error in creaing new Chunk."));
    } catch (const std::bad_alloc&) {
        throw new IMGOException(AsciiStringBuffer("Error in creaing new Chunk."));
    }
    slots_[std::size_t(next_)] = entry;
    next_ = (next_ + 1) % capacity_;
    pushHead(entry);
    return entry;
}

void ContextTileCache::flush()
{
    if (user_ != nullptr || slots_ == nullptr)
        return;
    last_ = nullptr;
    for (int i = 0; i < capacity_; ++i) {
        CachedTile* entry = slots_[std::size_t(i)];
        if (entry == nullptr)
            continue;
        slots_[std::size_t(i)] = nullptr;
        retire(entry);
    }
    next_ = oldest_ = 0;
}

}  // namespace Imgo
