// TileGrid: laying out the tile table, sharing records between copies, per-tile
// locks, copy-on-write, tile writes and moving file-backed tiles to the
// temporary paging system.
#include "image/tile_grid.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "image/data_buffer.h"
#include "image/file_paging.h"
#include "image/image_exceptions.h"
#include "runtime/global_cleanup.h"
#include "runtime/locked_slot_array.h"
#include "runtime/locks.h"
#include "runtime/memory_allocator.h"
#include "runtime/progress_callback.h"
#include "runtime/runtime_interface.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

// Keeps an image's pixels as a row-major table of atomic pointers to shared tile records, each
// naming one page of a paging system. Construction or copying fills the table; readers and writers
// then go through lockTile, which pins a record under the grid mutex before waiting on the
// record's own lock. A write makes the record private with unshareTile, moves it to the write
// table if its present table takes no writes, and then stores the pixels. A copy takes over its
// source's grid mutex when there is one, because the share and pin counts live in the shared
// records. Whoever brings both counts to zero, destroy or unpin, releases the page and frees the
// record.
[[noreturn]] void throwAllocationFailed()
{
    throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
}

// The process-wide allocator of tile records, made on first use and deleted (and
// forgotten) when the session that made it ends.
std::atomic<FixedBlockAllocatorInterface*> g_tileAllocator{nullptr};

class TileAllocatorCleanup final : public GlobalCleanupInterface {
public:
    void cleanup() override
    {
        // The pointer is taken out in one step, so a later tileAllocator() finds null and makes a
        // new allocator, and a second cleanup would delete null, which does nothing.
        delete g_tileAllocator.exchange(nullptr, std::memory_order_acq_rel);
    }
};

// The first load needs no lock: its acquire pairs with the release store below, so a thread that
// sees the pointer also sees the finished allocator behind it.
FixedBlockAllocatorInterface* tileAllocator()
{
    FixedBlockAllocatorInterface* allocator = g_tileAllocator.load(std::memory_order_acquire);
    if (allocator != nullptr)
        return allocator;
    IMGOSession* session = IMGOSession::instance();
    MutexLockGuard guard(session->lazyCreationLock());
    // Another thread may have made the allocator between the first load and taking the lock.
    // Without this second look two allocators could be made, and a block of one could be freed
    // into the other.
    allocator = g_tileAllocator.load(std::memory_order_acquire);
    if (allocator == nullptr) {
        session->fixedBlockAllocator(sizeof(Tile), allocator);
        if (allocator == nullptr)
            throwAllocationFailed();
        session->registerGlobalCleanup(new TileAllocatorCleanup);
        g_tileAllocator.store(allocator, std::memory_order_release);
    }
    return allocator;
}

// Raised at the end of makeMutex, once the lock exists, and lowered by destroy when the last
// reference goes. Copies that join an existing mutex leave it unchanged.
std::atomic<int> g_liveGridMutexes{0};

}  // namespace

// One grid mutex per family of grids that share tile records: reference-counted,
// so it goes with the last grid of the family instead of living to the session's end.
struct TileGrid::SharedMutex {
    MutexLock* lock = nullptr;
    // Starts at one for the grid that makes it; copyFrom adds one for each grid that joins.
    std::atomic<int> references{1};
};

int TileGrid::liveGridMutexes() { return g_liveGridMutexes.load(); }

// ---- Tile ----

Tile* Tile::allocateTile(int row, int column)
{
    void* block = tileAllocator()->allocateBlock();
    if (block == nullptr)
        throwAllocationFailed();
    // The block is raw memory, so the record is built in place. freeTile therefore runs the
    // destructor by hand and returns the block to the allocator instead of using delete.
    Tile* tile = new (block) Tile;
    // The casts lose nothing: layOut refuses more than 65,535 tiles a side, so the highest
    // position is 65,534.
    tile->row_ = std::uint16_t(row);
    tile->column_ = std::uint16_t(column);
    return tile;
}

// Frees the record and its lock but not its page. freeRecord releases the page first; unshareTile
// calls this directly for a record that has not taken a page yet.
void Tile::freeTile(Tile* tile)
{
    if (tile == nullptr)
        return;
    tile->destroyLock();
    tile->~Tile();
    void* block = tile;
    // Null here means the session's cleanup has already deleted the allocator, so there is nothing
    // to give the block back to.
    if (FixedBlockAllocatorInterface* allocator = g_tileAllocator.load(std::memory_order_acquire))
        allocator->free(block);
}

void Tile::destroyLock()
{
    delete lock_;
    lock_ = nullptr;
}

bool Tile::readTile(DataBuffer& buffer) { return readTile(buffer.data()); }

// With tile locking on, the caller must hold the tile's lock, since a writer can change the blank
// flag and the page. The buffer needs room for a whole tile.
bool Tile::readTile(void* bytes)
{
    if (blank_)
        return false;
    system_->readPage(table_, page_, bytes);
    return true;
}

// ---- construction and destruction ----

MutexLock* TileGrid::mutex() const { return mutex_ != nullptr ? mutex_->lock : nullptr; }

// Computes everything in locals and stores it only after all checks pass, so a refused size
// changes no field. Tile counts round up: a width of 1000 with an edge of 256 gives (1000 + 255) /
// 256 = 4 tiles. An edge of 0 skips the divisions and is refused below, as its tile size is 0
// bytes.
void TileGrid::layOut(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits)
{
    int edge = 0, unused = 0;
    DataModel::tileSize(tileSize, edge, unused);
    const long long perRow = edge > 0 ? (static_cast<long long>(size.width) + edge - 1) / edge : 0;
    const long long rows = edge > 0 ? (static_cast<long long>(size.height) + edge - 1) / edge : 0;
    if (size.width <= 0 || size.height <= 0 || perRow > kMaxTilesPerSide || rows > kMaxTilesPerSide)
        throwConstructionException("TiledImage::construct", ImageConstructionException::BadSize);
    const long long tileBytes = static_cast<long long>(DataModel::bytesPerRow(edge, bits)) * edge;
    // The per-side limit is not enough: 65,535 x 65,535 is 4,294,836,225, beyond INT_MAX. Keeping
    // the product within int also keeps index() from overflowing.
    if (perRow * rows > INT_MAX || tileBytes <= 0 || tileBytes > INT_MAX)
        throwConstructionException("TiledImage::construct", ImageConstructionException::BadSize);
    tileSize_ = tileSize;
    edge_ = edge;
    tilesPerRow_ = int(perRow);
    tileRows_ = int(rows);
    tileCount_ = int(perRow * rows);
    bytesPerTile_ = int(tileBytes);
}

void TileGrid::allocateArray()
{
    const unsigned long long bytes = static_cast<unsigned long long>(tileCount_) * sizeof(std::atomic<Tile*>);
    // allocateMemory takes a 32-bit count, so the size is checked in 64 bits first. With 8-byte
    // slots, 600,000,000 tiles need 4,800,000,000 bytes, which would wrap to 505,032,704.
    void* block = bytes <= UINT_MAX ? IMGOSession::instance()->allocateMemory(unsigned(bytes)) : nullptr;
    if (block == nullptr)
        throwConstructionException("TiledImage::construct", ImageConstructionException::StorageUnavailable);
    tiles_ = static_cast<std::atomic<Tile*>*>(block);
    // Each slot starts as null so that destroy can walk the whole table after a failure halfway
    // through populate or copyFrom.
    for (int i = 0; i < tileCount_; ++i)
        new (&tiles_[i]) std::atomic<Tile*>(nullptr);
}

void TileGrid::populate(PagingSystemInterface* system, PageTableHandle table, bool blank)
{
    // Every record first, then every page: a failure leaves no page taken, so the
    // caller still owns an untouched table.
    for (int row = 0; row < tileRows_; ++row) {
        for (int column = 0; column < tilesPerRow_; ++column) {
            // Until the second pass a record has no paging system, so when this pass fails
            // freeRecord drops it without releasing a page.
            Tile* tile = Tile::allocateTile(row, column);
            tile->blank_ = blank;
            tiles_[index(row, column)].store(tile, std::memory_order_relaxed);
        }
    }
    for (int row = 0; row < tileRows_; ++row)
        for (int column = 0; column < tilesPerRow_; ++column)
            tiles_[index(row, column)].load(std::memory_order_relaxed)
                ->setStore(system, table, system->pageOf(table, row, column));
}

void TileGrid::discardTemporaryTable(PageTableHandle table)
{
    // The temporary paging system frees a table when its last page reference goes.
    if (pagingSystem_ == nullptr || pagingSystem_->isInvalidPageTable(table))
        return;
    // Taking one page and giving it back makes the reference count rise and fall, which frees a
    // table whose tiles hold no pages yet. If some tiles do hold pages, the table lasts until
    // destroy releases those.
    PageHandle page = pagingSystem_->pageOf(table, 0, 0);
    pagingSystem_->releasePage(table, page);
}

void TileGrid::makeMutex()
{
    mutex_ = new SharedMutex;
    try {
        mutex_->lock = runtime_->newMutexLock();
    } catch (...) {
        // mutex_ must be null again before the exception leaves: destroy would otherwise drop the
        // reference and lower a live count that was never raised.
        delete mutex_;
        mutex_ = nullptr;
        throw;
    }
    ++g_liveGridMutexes;
}

void TileGrid::construct(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits)
{
    constructTemporary(size, tileSize, bits, false);
}

void TileGrid::constructScratch(const Size& size, DataModel::TileSize tileSize,
                                DataModelAttributes::BitsPerPixel bits)
{
    constructTemporary(size, tileSize, bits, true);
}

void TileGrid::constructTemporary(const Size& size, DataModel::TileSize tileSize,
                                  DataModelAttributes::BitsPerPixel bits, bool scratch)
{
    // Whatever the grid held is let go first, so a size refused by layOut leaves it empty and not
    // with its former tiles.
    destroy();
    layOut(size, tileSize, bits);
    IMGOSession* session = IMGOSession::instance();
    PageTableHandle table = -1;
    try {
        pagingSystem_ = session->pagingSystem();
        runtime_ = session->runTime();
        if (!scratch)
            makeMutex();
        allocateArray();
        table = pagingSystem_->createPageTable(tileRows_, tilesPerRow_, bytesPerTile_);
        if (pagingSystem_->isInvalidPageTable(table))
            throwConstructionException("TiledImage::construct", ImageConstructionException::StorageUnavailable);
        sourcePagingSystem_ = pagingSystem_;
        // An ordinary grid starts without a write table: its own records are written in place in
        // this table, and another is made only when ensureWriteTable is first needed.
        sourceTable_ = table;
        // A scratch grid writes into the table it was built with.
        writeTable_ = scratch ? table : pagingSystem_->invalidPageTable();
        // lockTile makes tile locks under the grid mutex, and a scratch grid has none, so the two
        // are switched off together.
        tileLocking_ = !scratch;
        populate(pagingSystem_, table, true);
    } catch (...) {
        // Must come before destroy, which clears pagingSystem_; with that null this call would
        // return without freeing the table.
        discardTemporaryTable(table);
        destroy();
        throw;
    }
}

void TileGrid::constructOver(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits,
                             PagingSystemInterface* source, PageTableHandle table)
{
    destroy();
    layOut(size, tileSize, bits);
    IMGOSession* session = IMGOSession::instance();
    try {
        if (source == nullptr || source->isInvalidPageTable(table))
            throwConstructionException("TiledImage::construct", ImageConstructionException::StorageUnavailable);
        pagingSystem_ = session->pagingSystem();
        runtime_ = session->runTime();
        makeMutex();
        allocateArray();
        sourcePagingSystem_ = source;
        sourceTable_ = table;
        writeTable_ = pagingSystem_->invalidPageTable();
        tileLocking_ = true;
        populate(source, table, false);  // the pixels are in the file
    } catch (...) {
        destroy();
        throw;
    }
}

void TileGrid::copyFrom(TileGrid& source)
{
    // The source must be another grid, because this call would empty it before it is read.
    destroy();
    if (source.tiles_ == nullptr)
        return;
    IMGOSession* session = IMGOSession::instance();
    try {
        runtime_ = session->runTime();
        pagingSystem_ = session->pagingSystem();
        if (source.mutex_ != nullptr) {
            mutex_ = source.mutex_;
            // Relaxed order is enough for the increment: the source holds its own reference
            // throughout, so the mutex cannot go away meanwhile.
            mutex_->references.fetch_add(1, std::memory_order_relaxed);
        } else {
            // A copy of a scratch grid may be used from other threads: it gets a mutex
            // of its own.
            makeMutex();
        }
        // The counts must be in place before allocateArray, which sizes the table from tileCount_,
        // and before index(), which uses tilesPerRow_.
        tileSize_ = source.tileSize_;
        edge_ = source.edge_;
        bytesPerTile_ = source.bytesPerTile_;
        tileCount_ = source.tileCount_;
        tileRows_ = source.tileRows_;
        tilesPerRow_ = source.tilesPerRow_;
        allocateArray();
        // The copy does not take over the source's write table. Pages there are found by row and
        // column, so two grids writing the same position would end up on the same page.
        writeTable_ = pagingSystem_->invalidPageTable();
        sourcePagingSystem_ = source.sourcePagingSystem_;
        sourceTable_ = source.sourceTable_;
        tileLocking_ = true;
        for (int row = 0; row < tileRows_; ++row) {
            for (int column = 0; column < tilesPerRow_; ++column) {
                // The write lock keeps a writer of the source from changing the
                // record while it is shared out.
                Tile* tile = source.lockTileWrite(row, column);
                {
                    MutexLockGuard guard(mutex());
                    // The share is added before the source's write lock is released, so the next
                    // writer of the source already counts two shares and copies the record instead
                    // of overwriting pixels this grid now shows.
                    tile->addShare();
                }
                tiles_[index(row, column)].store(tile, std::memory_order_release);
                source.unlockTileWrite(tile);
            }
        }
    } catch (...) {
        destroy();
        throw;
    }
}

TileGrid::~TileGrid()
{
    destroy();
}

// Can be called on an empty or half-built grid, and again after itself: null slots are skipped,
// and tiles_ and mutex_ are null after the first run.
void TileGrid::destroy()
{
    if (tiles_ != nullptr) {
        for (int i = 0; i < tileCount_; ++i) {
            Tile* tile = tiles_[i].exchange(nullptr, std::memory_order_acq_rel);
            if (tile == nullptr)
                continue;
            bool last = false;
            {
                MutexLockGuard guard(mutex());
                tile->dropShare();
                // Shares at zero with a pin left means another thread still holds or awaits this
                // record's lock. That thread's unpin then frees it.
                last = tile->shares_ == 0 && tile->pins_ == 0;
            }
            if (last)
                freeRecord(tile);
        }
        // Asks for a session without making one, as a grid may be destroyed after its session has
        // ended.
        IMGOSession* session = IMGOSession::instanceIfAny();
        if (session != nullptr)
            session->freeMemory(tiles_);
        tiles_ = nullptr;
    }
    if (mutex_ != nullptr) {
        // fetch_sub returns the value before the decrement, so 1 marks the last grid. This stays
        // after the tile loop, which locks this mutex.
        if (mutex_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete mutex_->lock;
            delete mutex_;
            --g_liveGridMutexes;
        }
        mutex_ = nullptr;
    }
    tileCount_ = tileRows_ = tilesPerRow_ = 0;
    pagingSystem_ = nullptr;
    sourcePagingSystem_ = nullptr;
    writeTable_ = sourceTable_ = -1;
}

// The page goes back through the record's own paging system, since tiles of one grid can lie in
// different systems. No mutex is needed: with shares and pins at zero nobody else can reach the
// record.
void TileGrid::freeRecord(Tile* tile)
{
    if (tile->system_ != nullptr)
        tile->system_->releasePage(tile->table_, tile->page_);
    Tile::freeTile(tile);
}

// ---- per-tile locks ----

Tile* TileGrid::lockTile(int row, int column, bool write)
{
    std::atomic<Tile*>& slot = tiles_[index(row, column)];
    if (!tileLocking_)
        return slot.load(std::memory_order_acquire);
    // Example: A and B both want to write a shared record. A gets the lock, puts a new record in
    // the slot and unlocks the old one; B then wakes on the old lock, finds the slot changed, lets
    // go and starts again on the new record.
    for (;;) {
        Tile* tile = nullptr;
        ReadManyWriteOneLock* lock = nullptr;
        {
            // The grid mutex is held only while the lock is made, never while waiting.
            MutexLockGuard guard(mutex());
            tile = slot.load(std::memory_order_acquire);
            if (tile->lock_ == nullptr)
                tile->lock_ = runtime_->newReadManyWriteOneLock();
            lock = tile->lock_;
            // Raised under the same mutex hold as the slot load. Without the pin, the record and
            // the lock about to be waited on could be freed before the wait begins.
            ++tile->pins_;
        }
        if (write)
            lock->lockWrite();
        else
            lock->lockRead();
        // A writer may have replaced the record (copy-on-write) while we waited.
        if (slot.load(std::memory_order_acquire) == tile)
            return tile;
        if (write)
            lock->unlockWrite();
        else
            lock->unlockRead();
        unpin(tile);
    }
}

void TileGrid::unlockTile(Tile* tile, bool write)
{
    if (!tileLocking_ || tile == nullptr || tile->lock_ == nullptr)
        return;
    if (write)
        tile->lock_->unlockWrite();
    else
        tile->lock_->unlockRead();
    // Must follow the unlock, because dropping the last pin may free the record together with its
    // lock.
    unpin(tile);
}

void TileGrid::unpin(Tile* tile)
{
    bool last = false;
    {
        MutexLockGuard guard(mutex());
        --tile->pins_;
        // destroy makes the same test under the same mutex, so only one of the two sees both
        // counts reach zero and frees the record.
        last = tile->pins_ == 0 && tile->shares_ == 0;
    }
    if (last)
        freeRecord(tile);
}

Tile* TileGrid::lockTileRead(int row, int column) { return lockTile(row, column, false); }
Tile* TileGrid::lockTileWrite(int row, int column) { return lockTile(row, column, true); }
void TileGrid::unlockTileRead(Tile* tile) { unlockTile(tile, false); }
void TileGrid::unlockTileWrite(Tile* tile) { unlockTile(tile, true); }
// The position forms can look the record up again because the slot still holds the locked one: a
// held lock keeps other threads from replacing it, and unshareTile moves the lock along with the
// slot.
void TileGrid::unlockTileRead(int row, int column) { unlockTile(tileAt(row, column), false); }
void TileGrid::unlockTileWrite(int row, int column) { unlockTile(tileAt(row, column), true); }

// ---- writes ----

void TileGrid::ensureWriteTable()
{
    if (!pagingSystem_->isInvalidPageTable(writeTable_))
        return;
    const PageTableHandle table = pagingSystem_->createPageTable(tileRows_, tilesPerRow_, bytesPerTile_);
    if (pagingSystem_->isInvalidPageTable(table))
        throwConstructionException("TiledImage::construct", ImageConstructionException::StorageUnavailable);
    // Stored only once known to be usable, so after a failure the grid still has no write table
    // and the next write tries again.
    writeTable_ = table;
}

void TileGrid::takeWritePage(Tile* tile)
{
    // Needs ensureWriteTable first. The old page is only overwritten in the record here, so a
    // caller that must release it has to save it beforehand.
    tile->setStore(pagingSystem_, writeTable_, pagingSystem_->pageOf(writeTable_, tile->row_, tile->column_));
}

void TileGrid::unshareTile(Tile*& tile)
{
    std::atomic<Tile*>& slot = tiles_[index(tile->row_, tile->column_)];
    Tile* old = tile;
    {
        MutexLockGuard guard(mutex());
        if (old->shares_ < 2)
            return;
    }
    // A page of the grid's write table at this position must not be one the old
    // record still holds for the other grids.
    ensureWriteTable();
    // Example: this grid writes a tile into its write table and is then copied, so the record is
    // shared again. Asking that table for the same position would return the very page the copy
    // reads; a new write table gives a different one. The old table lives on through the pages
    // still held in it.
    if (old->system_ == pagingSystem_ && old->table_ == writeTable_) {
        writeTable_ = pagingSystem_->invalidPageTable();
        ensureWriteTable();
    }
    Tile* fresh = Tile::allocateTile(old->row_, old->column_);
    ReadManyWriteOneLock* freshLock = nullptr;
    try {
        // Made before the mutex is taken and before any count changes, so a failure here leaves
        // the shared record as it was.
        if (tileLocking_)
            freshLock = runtime_->newReadManyWriteOneLock();
    } catch (...) {
        Tile::freeTile(fresh);
        throw;
    }
    {
        MutexLockGuard guard(mutex());
        if (old->shares_ < 2) {
            // The other grids let go meanwhile: the record is ours alone.
            delete freshLock;
            // freshLock has not been attached to the record yet, which is why it is deleted
            // separately.
            Tile::freeTile(fresh);
            return;
        }
        old->dropShare();
        // The old pixels are not copied. putTile and writeTiles replace the whole tile or mark it
        // blank right afterwards.
        fresh->blank_ = false;
        takeWritePage(fresh);
        if (freshLock != nullptr) {
            // The caller's write lock moves to the new record.
            fresh->lock_ = freshLock;
            // Cannot wait, since no other thread has seen this lock yet. It has to be held before
            // the slot is published, or another thread could read the page before it is written.
            freshLock->lockWrite();
            fresh->pins_ = 1;
        }
        slot.store(fresh, std::memory_order_release);
    }
    // Done after the mutex is released, because unlocking ends in unpin, which takes that mutex
    // itself. If the other grids have dropped their shares by now, this frees the old record.
    if (freshLock != nullptr)
        unlockTileWrite(old);
    tile = fresh;
}

// Changes where the tile lives, not its pixels: a caller that still needs them must read them
// first, since the old page is released here. The new page is taken before that, so a failure
// leaves the tile on its old one.
void TileGrid::moveToWriteTable(Tile* tile)
{
    ensureWriteTable();
    PagingSystemInterface* oldSystem = tile->system_;
    PageTableHandle oldTable = tile->table_;
    PageHandle oldPage = tile->page_;
    takeWritePage(tile);
    oldSystem->releasePage(oldTable, oldPage);
}

void TileGrid::putTile(int row, int column, const void* buffer)
{
    Tile* tile = lockTileWrite(row, column);
    try {
        // Passes the local pointer by reference, so after a copy-on-write both unlock calls below
        // act on the record that now carries the lock.
        putTile(tile, buffer);
    } catch (...) {
        unlockTileWrite(tile);
        throw;
    }
    unlockTileWrite(tile);
}

void TileGrid::putTile(Tile*& tile, const void* buffer)
{
    unshareTile(tile);
    // A blank tile keeps a page, but readTile no longer looks at it, so nothing has to be written
    // for a null buffer.
    tile->blank_ = buffer == nullptr;
    if (!tile->system_->isValidPageTable(tile->table_)) {
        moveToWriteTable(tile);
        if (buffer != nullptr)
            pagingSystem_->writePage(tile->table_, tile->page_, buffer);
    } else if (buffer != nullptr) {
        tile->system_->writePage(tile->table_, tile->page_, buffer);
    }
}

void TileGrid::writeTileRow(int row, int column, int count, const void* buffer)
{
    writeTiles(row, column, count, true, buffer);
}

void TileGrid::writeTileColumn(int row, int column, int count, const void* buffer)
{
    writeTiles(row, column, count, false, buffer);
}

void TileGrid::writeTiles(int row, int column, int count, bool alongRow, const void* buffer)
{
    if (count <= 0)
        return;
    std::vector<Tile*> tiles;
    // Reserving up front keeps push_back from throwing after a tile has been locked; such a tile
    // would not be in the list and would stay locked.
    tiles.reserve(std::size_t(count));
    try {
        // Locks are taken in row-major order, like every other multi-tile holder, and
        // each tile is copied (taking its new record's lock) before the next is locked.
        for (int i = 0; i < count; ++i) {
            tiles.push_back(alongRow ? lockTileWrite(row, column + i) : lockTileWrite(row + i, column));
            // A reference into the vector, so a record replaced by unshareTile is also the one
            // written and unlocked later.
            Tile*& tile = tiles.back();
            unshareTile(tile);
            tile->blank_ = false;
            if (!tile->system_->isValidPageTable(tile->table_))
                moveToWriteTable(tile);
        }
        std::vector<PageHandle> pages;
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
        // Groups neighbours by paging system and table. Three tiles in tables 7, 7 and 9 give two
        // requests: two pages from the start of the buffer, then one page from 2 * bytesPerTile_.
        for (int first = 0; first < count;) {
            int end = first + 1;
            while (end < count && tiles[std::size_t(end)]->system_ == tiles[std::size_t(first)]->system_ &&
                   tiles[std::size_t(end)]->table_ == tiles[std::size_t(first)]->table_)
                ++end;
            pages.clear();
            for (int i = first; i < end; ++i)
                pages.push_back(tiles[std::size_t(i)]->page_);
            Tile* lead = tiles[std::size_t(first)];
            lead->system_->writePages(lead->table_, pages.data(), end - first,
                                      bytes + static_cast<std::size_t>(first) * std::size_t(bytesPerTile_));
            first = end;
        }
    } catch (...) {
        for (Tile* tile : tiles)
            unlockTileWrite(tile);
        throw;
    }
    for (Tile* tile : tiles)
        unlockTileWrite(tile);
}

// ---- moving file-backed tiles ----

void TileGrid::moveSourcePagesToTemporary()
{
    if (tiles_ == nullptr)
        return;
    // Grids built on the temporary paging system match neither type and are left alone.
    if (dynamic_cast<DirectReadPagingSystem*>(sourcePagingSystem_) != nullptr)
        moveDirectReadPages();
    else if (dynamic_cast<DelayLoadPageSystem*>(sourcePagingSystem_) != nullptr)
        moveDelayLoadPages();
}

void TileGrid::moveDirectReadPages()
{
    DataBuffer scratch(bytesPerTile_);
    for (int row = 0; row < tileRows_; ++row) {
        for (int column = 0; column < tilesPerRow_; ++column) {
            Tile* tile = lockTileWrite(row, column);
            try {
                // Another grid of the family may have moved the shared record already.
                if (tile->system_ == sourcePagingSystem_) {
                    // Read before the move, which releases the file page.
                    tile->system_->readPage(tile->table_, tile->page_, scratch.data());
                    // The record is changed in place without unsharing, so the other grids that
                    // share it get the moved page too. A later write then finds a shared page in
                    // this grid's write table, the case unshareTile handles with a new table.
                    moveToWriteTable(tile);
                    pagingSystem_->writePage(tile->table_, tile->page_, scratch.data());
                }
            } catch (...) {
                unlockTileWrite(tile);
                throw;
            }
            unlockTileWrite(tile);
        }
    }
}

void TileGrid::moveDelayLoadPages()
{
    auto* delayLoad = static_cast<DelayLoadPageSystem*>(sourcePagingSystem_);
    IMGOSession* session = IMGOSession::instance();
    ProgressCallbackInterface* progress = session->hasProgressCallback() ? session->progressCallback() : nullptr;
    DataBuffer scratch(bytesPerTile_);
    for (int row = 0; row < tileRows_; ++row) {
        for (int column = 0; column < tilesPerRow_; ++column) {
            // Reported before the tile is locked, so the callback holds up no reader of it. The
            // value is the number of tiles already done: a grid of 12 tiles reports 0 to 11.
            if (progress != nullptr)
                progress->progress(index(row, column), tileCount_);
            Tile* tile = lockTileWrite(row, column);
            try {
                if (tile->system_ == sourcePagingSystem_) {
                    PageTableHandle table = tile->table_;
                    PageHandle page = tile->page_;
                    if (delayLoad->isValidPageTable(table)) {
                        // The tile takes over the page that caches it.
                        const PageTableHandle cacheTable = delayLoad->cacheTableOf(table);
                        PageHandle cachePage = 0;
                        delayLoad->takeCachedPage(table, page, scratch.data(), cachePage);
                        // No page is released here, unlike in moveToWriteTable: the tile simply
                        // switches to the cache page that takeCachedPage handed out.
                        tile->setStore(pagingSystem_, cacheTable, cachePage);
                    } else {
                        tile->system_->readPage(table, page, scratch.data());
                        tile->blank_ = false;
                        moveToWriteTable(tile);
                        pagingSystem_->writePage(tile->table_, tile->page_, scratch.data());
                    }
                }
            } catch (...) {
                unlockTileWrite(tile);
                throw;
            }
            unlockTileWrite(tile);
        }
    }
}

}  // namespace Imgo
