// The delay-load and direct-read paging systems, and the session's accessors that
// make them on first use.
#include "image/file_paging.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "image/file_image_source.h"
#include "runtime/exceptions.h"
#include "runtime/locked_slot_array.h"
#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/session.h"

namespace Imgo {

namespace {

// Throws a pointer to a heap object, so a handler has to catch IMGOException* rather than a
// reference.
[[noreturn]] void throwReadFailure()
{
    throw new IMGOException(AsciiStringBuffer("Error in reading image rows."));
}

// Counts tables handed out to callers. A table dropped halfway through its creation never enters
// the count, because the increment comes just before the handle is returned.
std::atomic<int> g_delayLoadTables{0};
std::atomic<int> g_directReadTables{0};

// The handle is the table's own address, which tableOf casts back. A handle is therefore only good
// while its table lives, and nothing can detect one that has gone stale.
PageTableHandle handleOf(const void* record) { return PageTableHandle(reinterpret_cast<std::intptr_t>(record)); }

FileImageSourceInterface& files() { return FileImageSourceInterface::codecFramework(); }

}  // namespace

// ---- delay-load paging ----

struct DelayLoadPageSystem::Table {
    // referenced changes only while the tile's grid holds the tile exclusively;
    // cached is also set by readers, which share it.
    struct PageRecord {
        // The temporary system's page for this tile, set by pageOf. It means something only while
        // the table is caching and referenced is true.
        PageHandle cachePage = 0;
        bool referenced = false;
        // True once the cache page holds the tile's pixels. It is stored after the write with
        // release order and loaded with acquire, so a reader that sees true can go to the cache
        // without fileLock.
        std::atomic<bool> cached{false};
    };

    // The table's own copy of the caller's descriptor, given back in the destructor.
    FileReadDescriptor* file = nullptr;
    TemporaryFilePagingSystemInterface* cache = nullptr;
    // Stays -1 for a table that does not cache.
    PageTableHandle cacheTable = -1;
    int tileRows = 0;
    int tilesPerRow = 0;
    int edge = 0;
    unsigned int bytesPerTile = 0;
    unsigned int bytesPerTileRow = 0;
    int tileCount = 0;
    std::unique_ptr<PageRecord[]> pages;
    bool caching = false;
    // Number of records whose referenced flag is set. The release that takes it from 1 to 0
    // deletes the table.
    std::atomic<int> referenced{0};
    // Serialises use of the descriptor and the filling of the cache from it.
    MutexLock* fileLock = nullptr;

    // Also runs for a table that newDelayLoadTable gives up on, so the descriptor copy goes back
    // on those paths too.
    ~Table()
    {
        files().destroy(file);
        delete fileLock;
    }
};

DelayLoadPageSystem::DelayLoadPageSystem(TemporaryFilePagingSystemInterface* temporary) : temporary_(temporary) {}

// The temporary paging system is borrowed, so the pointer is only cleared.
DelayLoadPageSystem::~DelayLoadPageSystem() { temporary_ = nullptr; }

int DelayLoadPageSystem::liveTables() { return g_delayLoadTables.load(); }

// Zero and negative handles, the invalid -1 among them, give null; callers test for that before
// touching the table.
DelayLoadPageSystem::Table* DelayLoadPageSystem::tableOf(const PageTableHandle& handle) const
{
    return handle <= 0 ? nullptr : reinterpret_cast<Table*>(static_cast<std::intptr_t>(handle));
}

// Builds the table under a unique_ptr, so each early return frees what was made so far. Tile
// counts round up: 1000 x 600 pixels with edge 256 give (1000 + 255) / 256 = 4 tiles per row and
// (600 + 255) / 256 = 3 tile rows, 12 tiles in all. Partial tiles at the right and bottom take a
// full bytesPerTile like the rest.
PageTableHandle DelayLoadPageSystem::newDelayLoadTable(const FileReadDescriptor& file, DataModel::TileSize tileSize,
                                                       const Size& size, DataModelAttributes::BitsPerPixel bits,
                                                       bool caching)
{
    int edge = 0, unused = 0;
    DataModel::tileSize(tileSize, edge, unused);
    if (edge <= 0 || size.width <= 0 || size.height <= 0)
        return invalidPageTable();
    auto table = std::make_unique<Table>();
    table->file = files().copy(file);
    // Asked of the copy, since that is the descriptor later reads use. A file without a usable
    // frame is refused here instead of at the first read.
    if (!files().hasFrame(*table->file))
        return invalidPageTable();
    table->edge = edge;
    table->tilesPerRow = (size.width + edge - 1) / edge;
    table->tileRows = (size.height + edge - 1) / edge;
    table->tileCount = table->tilesPerRow * table->tileRows;
    table->bytesPerTileRow = unsigned(DataModel::bytesPerRow(edge, bits));
    table->bytesPerTile = table->bytesPerTileRow * unsigned(edge);
    // The array is sized once and never grows: a record holds an atomic and cannot be copied or
    // moved.
    table->pages.reset(new Table::PageRecord[std::size_t(table->tileCount)]);
    table->caching = caching;
    table->cache = temporary_;
    table->fileLock = IMGOSession::instance()->runTime()->newMutexLock();
    if (caching) {
        // The cache table has the same rows and columns as this one, so pageOf can pass its row
        // and column straight on.
        table->cacheTable = temporary_->createPageTable(table->tileRows, table->tilesPerRow, int(table->bytesPerTile));
        if (temporary_->isInvalidPageTable(table->cacheTable))
            return invalidPageTable();
    }
    // From here on the handle alone keeps the table. It goes with the last releasePage or
    // takeCachedPage, or through discardTable if no page is referenced.
    ++g_delayLoadTables;
    return handleOf(table.release());
}

// True only for a caching table. A table without a cache answers false although it can be read, so
// this is not the opposite of isInvalidPageTable.
bool DelayLoadPageSystem::isValidPageTable(const PageTableHandle& handle)
{
    Table* table = tableOf(handle);
    return table != nullptr && table->caching;
}

PageTableHandle DelayLoadPageSystem::invalidPageTable() { return temporary_->invalidPageTable(); }

bool DelayLoadPageSystem::isInvalidPageTable(const PageTableHandle& table)
{
    return temporary_->isInvalidPageTable(table);
}

// Always refuses: a table here needs a file, which only newDelayLoadTable receives.
PageTableHandle DelayLoadPageSystem::createPageTable(int, int, int) { return invalidPageTable(); }

// Numbers tiles row by row: with 4 tiles per row, row 2 column 1 is page 9. The reference is a
// flag, not a count, so asking again for the same tile adds nothing and a single releasePage
// undoes it. An index outside the table returns a number but takes no reference; callers keep
// column below tilesPerRow, as only the resulting number is tested against the upper limit.
PageHandle DelayLoadPageSystem::pageOf(const PageTableHandle& handle, int row, int column)
{
    Table* table = tableOf(handle);
    const PageHandle page = PageHandle(row) * (table != nullptr ? table->tilesPerRow : 0) + column;
    if (table == nullptr || row < 0 || column < 0 || page >= table->tileCount)
        return page;
    Table::PageRecord& record = table->pages[std::size_t(page)];
    if (!record.referenced) {
        if (table->caching)
            record.cachePage = temporary_->pageOf(table->cacheTable, row, column);
        record.referenced = true;
        table->referenced.fetch_add(1, std::memory_order_relaxed);
    }
    return page;
}

// Drops the tile's reference without touching its cache page, which the caller has released or
// passed on. The table may be gone on return, so neither it nor a record in it may be used
// afterwards.
void DelayLoadPageSystem::forget(Table& table, PageHandle page)
{
    Table::PageRecord& record = table.pages[std::size_t(page)];
    record.referenced = false;
    record.cached.store(false, std::memory_order_relaxed);
    // The flags are cleared before the count falls, because once it has fallen another thread may
    // delete the table. Acquire-release order lets the deleting thread see what the others did
    // before their own release.
    if (table.referenced.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete &table;
        --g_delayLoadTables;
    }
}

// Releasing a tile that is not referenced does nothing while the table lives. The handle is not
// reset, so after the last referenced page has gone it must not be used again.
void DelayLoadPageSystem::releasePage(PageTableHandle& handle, PageHandle& page)
{
    Table* table = tableOf(handle);
    if (table == nullptr || page < 0 || page >= table->tileCount || !table->pages[std::size_t(page)].referenced)
        return;
    Table::PageRecord& record = table->pages[std::size_t(page)];
    // pageOf took a reference on the cache page whether or not the tile was ever
    // cached; it goes back either way, so the cache table can go with its last tile.
    if (table->caching)
        temporary_->releasePage(table->cacheTable, record.cachePage);
    // Has to come last: the cache release above still needs the table and the record, and this
    // call may delete both.
    forget(*table, page);
}

// Reads count neighbouring tiles of one tile row into buffer, which must hold count * bytesPerTile
// bytes. readPage and readPages can already hold fileLock when they call, so this relies on a lock
// the same thread can take twice.
void DelayLoadPageSystem::readFromFile(Table& table, int tileRow, int tileColumn, int count, unsigned char* buffer)
{
    MutexLockGuard guard(table.fileLock);
    files().readTileRows(*table.file, tileRow, tileColumn, count, table.edge, table.bytesPerTileRow,
                         table.bytesPerTile, buffer);
}

// Serves the tile from the cache when it is there, otherwise from the file, storing it in the
// cache on the way. Without caching the cached flag never becomes true, so each call reads the
// file and the cache read at the end is not reached.
void DelayLoadPageSystem::readPage(PageTableHandle& handle, PageHandle& page, void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr || page < 0 || page >= table->tileCount)
        throwReadFailure();
    Table::PageRecord& record = table->pages[std::size_t(page)];
    if (!record.cached.load(std::memory_order_acquire)) {
        // Readers of one tile may meet here: the first reads the file, the others
        // find the tile cached.
        MutexLockGuard guard(table->fileLock);
        if (!record.cached.load(std::memory_order_acquire)) {
            const int row = int(page / table->tilesPerRow);
            const int column = int(page % table->tilesPerRow);
            readFromFile(*table, row, column, 1, static_cast<unsigned char*>(buffer));
            // Only a referenced tile has a cache page to write to; any other is delivered to the
            // caller without being kept.
            if (table->caching && record.referenced) {
                temporary_->writePage(table->cacheTable, record.cachePage, buffer);
                // Set only after the page is written, since from this moment other readers skip
                // the lock and read the cache page.
                record.cached.store(true, std::memory_order_release);
            }
            return;
        }
    }
    temporary_->readPage(table->cacheTable, record.cachePage, buffer);
}

// Fills buffer in the order of pages, slot i starting at i * bytesPerTile, and cuts the request
// into runs that are wholly cached or wholly uncached. With caching, the pages must be held
// through pageOf, because their cache pages are used without testing referenced.
void DelayLoadPageSystem::readPages(PageTableHandle& handle, int count, const PageHandle* pages, void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr)
        throwReadFailure();
    // This first pass also checks each page number, so a bad one throws before any tile is read.
    bool allCached = true;
    for (int i = 0; i < count; ++i) {
        if (pages[i] < 0 || pages[i] >= table->tileCount)
            throwReadFailure();
        allCached = allCached && table->pages[std::size_t(pages[i])].cached.load(std::memory_order_acquire);
    }
    // Requests that touch the file are serialised (the codec frame and the cached
    // flags); requests served by the cache alone run side by side.
    MutexLockGuard guard(allCached ? nullptr : table->fileLock);
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t tileBytes = table->bytesPerTile;
    // Asked again under the lock instead of reusing the first pass, as another thread may have
    // cached some of the tiles in the meantime.
    auto isCached = [&](int i) { return table->pages[std::size_t(pages[i])].cached.load(std::memory_order_acquire); };
    std::vector<PageHandle> run;
    for (int first = 0; first < count;) {
        int end = first + 1;
        // A cached run may mix tiles from anywhere in the image, because the cache takes a list of
        // page handles.
        if (isCached(first)) {
            while (end < count && isCached(end))
                ++end;
            run.clear();
            for (int i = first; i < end; ++i)
                run.push_back(table->pages[std::size_t(pages[i])].cachePage);
            temporary_->readPages(table->cacheTable, end - first, run.data(), bytes + std::size_t(first) * tileBytes);
        } else {
            // Uncached tiles of one tile row in consecutive columns: one pass of the rows.
            const int row = int(pages[first] / table->tilesPerRow);
            // With 4 tiles per row, uncached pages 5, 6, 7, 8 split in two: 5 to 7 are row 1,
            // columns 1 to 3, and read in one pass; 8 follows 7 but starts row 2, so it begins the
            // next run.
            while (end < count && !isCached(end) && pages[end] == pages[end - 1] + 1 &&
                   int(pages[end] / table->tilesPerRow) == row)
                ++end;
            const int column = int(pages[first] % table->tilesPerRow);
            unsigned char* slot = bytes + std::size_t(first) * tileBytes;
            readFromFile(*table, row, column, end - first, slot);
            if (table->caching) {
                run.clear();
                for (int i = first; i < end; ++i)
                    run.push_back(table->pages[std::size_t(pages[i])].cachePage);
                // The caller's buffer doubles as the source for the cache, so the file is not read
                // again for these tiles. The flags follow the write, as in readPage.
                temporary_->writePages(table->cacheTable, run.data(), end - first, slot);
                for (int i = first; i < end; ++i)
                    table->pages[std::size_t(pages[i])].cached.store(true, std::memory_order_release);
            }
        }
        first = end;
    }
}

// Stores the tile in the cache and marks it cached, so later reads return this content instead of
// the file's. The file itself is never written, and without a cache the data is dropped silently.
void DelayLoadPageSystem::writePage(PageTableHandle& handle, PageHandle& page, const void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr || !table->caching || page < 0 || page >= table->tileCount)
        return;
    Table::PageRecord& record = table->pages[std::size_t(page)];
    temporary_->writePage(table->cacheTable, record.cachePage, buffer);
    record.cached.store(true, std::memory_order_release);
}

// All page numbers are checked before the write, so one out of range drops the whole batch and
// leaves the cache as it was.
void DelayLoadPageSystem::writePages(PageTableHandle& handle, const PageHandle* pages, int count,
                                     const void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr || !table->caching || count <= 0)
        return;
    std::vector<PageHandle> run;
    for (int i = 0; i < count; ++i) {
        if (pages[i] < 0 || pages[i] >= table->tileCount)
            return;
        run.push_back(table->pages[std::size_t(pages[i])].cachePage);
    }
    temporary_->writePages(table->cacheTable, run.data(), count, buffer);
    for (int i = 0; i < count; ++i)
        table->pages[std::size_t(pages[i])].cached.store(true, std::memory_order_release);
}

// Frees a table none of whose pages is referenced, such as one made but never used. With pages
// still referenced it does nothing and leaves the handle alone; the last release then frees the
// table.
void DelayLoadPageSystem::discardTable(PageTableHandle& handle)
{
    Table* table = tableOf(handle);
    if (table == nullptr || table->referenced.load(std::memory_order_acquire) != 0)
        return;
    // The temporary paging system frees a table when its last page reference goes:
    // one taken and dropped frees the unused cache table.
    if (table->caching) {
        PageHandle page = temporary_->pageOf(table->cacheTable, 0, 0);
        temporary_->releasePage(table->cacheTable, page);
    }
    delete table;
    --g_delayLoadTables;
    handle = invalidPageTable();
}

// Gives -1 for a table that does not cache.
PageTableHandle DelayLoadPageSystem::cacheTableOf(const PageTableHandle& handle)
{
    Table* table = tableOf(handle);
    return table != nullptr ? table->cacheTable : invalidPageTable();
}

// Hands the tile's cache page over to the caller and ends the tile's reference here. The temporary
// system's reference is not released but changes owner, so the caller must release it. scratch
// needs room for one tile and is written only if the tile was not cached yet. When a check fails,
// cachePage keeps its old value.
void DelayLoadPageSystem::takeCachedPage(PageTableHandle& handle, PageHandle& page, void* scratch,
                                         PageHandle& cachePage)
{
    Table* table = tableOf(handle);
    if (table == nullptr || !table->caching || page < 0 || page >= table->tileCount ||
        !table->pages[std::size_t(page)].referenced)
        return;
    Table::PageRecord& record = table->pages[std::size_t(page)];
    // Called for its side effect: the tile is referenced and the table caches, so the read leaves
    // the pixels in the cache page.
    if (!record.cached.load(std::memory_order_acquire))
        readPage(handle, page, scratch);
    // Copied before forget, which may delete the table and this record with it.
    cachePage = record.cachePage;
    // The caller now holds the cache page's reference.
    forget(*table, page);
}

// Only a snapshot: another thread may cache the tile right after the answer.
bool DelayLoadPageSystem::isPageCached(const PageTableHandle& handle, const PageHandle& page)
{
    Table* table = tableOf(handle);
    return table != nullptr && page >= 0 && page < table->tileCount && table->pages[std::size_t(page)].cached.load();
}

// ---- direct tile reads ----

struct DirectReadPagingSystem::Table {
    FileReadDescriptor* file = nullptr;
    DataModel::TileSize tileSize = DataModel::Tile256;
    int width = 0;
    int height = 0;
    int tileRows = 0;
    int tilesPerRow = 0;
    unsigned int bytesPerTile = 0;
    // One byte per tile, nonzero while referenced. Bytes are separate memory locations, so threads
    // working on different tiles do not disturb each other, which the packed bits of vector<bool>
    // would not allow.
    std::vector<unsigned char> referenced;
    int tileCount = 0;
    // Number of nonzero entries in referenced; the table is deleted when a release takes it to 0.
    std::atomic<int> referencedCount{0};
    MutexLock* fileLock = nullptr;  // null when the frame takes concurrent tile reads

    ~Table()
    {
        files().destroy(file);
        delete fileLock;
    }
};

int DirectReadPagingSystem::liveTables() { return g_directReadTables.load(); }

DirectReadPagingSystem::Table* DirectReadPagingSystem::tableOf(const PageTableHandle& handle) const
{
    return handle <= 0 ? nullptr : reinterpret_cast<Table*>(static_cast<std::intptr_t>(handle));
}

// Makes a table that reads the file's own tiles through a private descriptor copy. The tile counts
// round up as in newDelayLoadTable, and a refused table is freed by its unique_ptr.
PageTableHandle DirectReadPagingSystem::newDirectReadTable(const FileReadDescriptor& file,
                                                           DataModel::TileSize tileSize, const Size& size,
                                                           DataModelAttributes::BitsPerPixel bits)
{
    int edge = 0, unused = 0;
    DataModel::tileSize(tileSize, edge, unused);
    if (edge <= 0 || size.width <= 0 || size.height <= 0)
        return invalidPageTable();
    auto table = std::make_unique<Table>();
    table->file = files().copy(file);
    // -1 means the frame does not hand out its stored tiles, and then there is nothing this system
    // could read.
    if (files().storedTileEdge(*table->file) < 0)
        return invalidPageTable();
    table->tileSize = tileSize;
    table->width = size.width;
    table->height = size.height;
    table->tilesPerRow = (size.width + edge - 1) / edge;
    table->tileRows = (size.height + edge - 1) / edge;
    table->tileCount = table->tilesPerRow * table->tileRows;
    table->bytesPerTile = unsigned(DataModel::bytesPerRow(edge, bits)) * unsigned(edge);
    table->referenced.assign(std::size_t(table->tileCount), 0);
    // Without this lock, calls to readPage from several threads run side by side, so it is left
    // out only when the descriptor allows that.
    if (!files().readsStoredTilesConcurrently(*table->file))
        table->fileLock = IMGOSession::instance()->runTime()->newMutexLock();
    ++g_directReadTables;
    return handleOf(table.release());
}

// False even for a handle that can be read. To find out whether newDirectReadTable failed, ask
// isInvalidPageTable.
bool DirectReadPagingSystem::isValidPageTable(const PageTableHandle&) { return false; }
PageTableHandle DirectReadPagingSystem::invalidPageTable() { return -1; }
bool DirectReadPagingSystem::isInvalidPageTable(const PageTableHandle& table) { return table == -1; }
PageTableHandle DirectReadPagingSystem::createPageTable(int, int, int) { return -1; }

// Same numbering and single reference per tile as in the delay-load system, but with no cache page
// behind it.
PageHandle DirectReadPagingSystem::pageOf(const PageTableHandle& handle, int row, int column)
{
    Table* table = tableOf(handle);
    const PageHandle page = PageHandle(row) * (table != nullptr ? table->tilesPerRow : 0) + column;
    if (table == nullptr || row < 0 || column < 0 || page >= table->tileCount)
        return page;
    if (table->referenced[std::size_t(page)] == 0) {
        table->referenced[std::size_t(page)] = 1;
        table->referencedCount.fetch_add(1, std::memory_order_relaxed);
    }
    return page;
}

void DirectReadPagingSystem::releasePage(PageTableHandle& handle, PageHandle& page)
{
    Table* table = tableOf(handle);
    if (table == nullptr || page < 0 || page >= table->tileCount || table->referenced[std::size_t(page)] == 0)
        return;
    // Cleared before the count falls, since after that another thread's release may delete the
    // table.
    table->referenced[std::size_t(page)] = 0;
    if (table->referencedCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete table;
        --g_directReadTables;
    }
}

// Nothing is kept between calls, so reading a tile twice asks the codec twice. The tile does not
// have to be referenced, but the table must still be alive.
void DirectReadPagingSystem::readPage(PageTableHandle& handle, PageHandle& page, void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr || page < 0 || page >= table->tileCount)
        throwReadFailure();
    const int row = int(page / table->tilesPerRow);
    // The remainder of the division: page 9 with 4 tiles per row is row 2, column 9 - 8 = 1.
    const int column = int(page - PageHandle(row) * table->tilesPerRow);
    MutexLockGuard guard(table->fileLock);
    // A tile the codec cannot deliver is an error, not a tile of whatever the
    // buffer held.
    if (!files().readStoredTile(*table->file, row, column, static_cast<unsigned char*>(buffer)))
        throwReadFailure();
}

// Reads tile by tile, taking the lock anew for each one. A failure throws at that tile, with the
// slots before it already filled.
void DirectReadPagingSystem::readPages(PageTableHandle& handle, int count, const PageHandle* pages, void* buffer)
{
    Table* table = tableOf(handle);
    if (table == nullptr)
        throwReadFailure();
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
        // Copied because readPage takes a non-const reference and the caller's list is const.
        PageHandle page = pages[i];
        readPage(handle, page, bytes + std::size_t(i) * table->bytesPerTile);
    }
}

// Frees only a table without referenced pages; otherwise the handle stays and the last releasePage
// does the work.
void DirectReadPagingSystem::discardTable(PageTableHandle& handle)
{
    Table* table = tableOf(handle);
    if (table == nullptr || table->referencedCount.load(std::memory_order_acquire) != 0)
        return;
    delete table;
    --g_directReadTables;
    handle = invalidPageTable();
}

// Writes are dropped without an error, and a later read still returns the file's tile.
void DirectReadPagingSystem::writePage(PageTableHandle&, PageHandle&, const void*) {}
void DirectReadPagingSystem::writePages(PageTableHandle&, const PageHandle*, int, const void*) {}

// ---- the session's file-backed paging systems ----

DelayLoadPageSystem* IMGOSession::delayLoadPagingSystem()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished object, so the usual call takes no lock.
    PagingSystemInterface* system = delayLoadPagingSystem_.load(std::memory_order_acquire);
    if (system == nullptr) {
        // Fetched before lazyCreationLock_ is taken, so pagingSystem() does not run under that
        // lock.
        TemporaryFilePagingSystemInterface* temporary = pagingSystem();
        MutexLockGuard guard(lazyCreationLock_);
        // Another thread may have created the system while this one waited for the lock; without
        // the second look there would be two.
        system = delayLoadPagingSystem_.load(std::memory_order_acquire);
        if (system == nullptr) {
            system = new DelayLoadPageSystem(temporary);
            delayLoadPagingSystem_.store(system, std::memory_order_release);
        }
    }
    // The field has the interface type, but what is stored here is a DelayLoadPageSystem, so the
    // downcast needs no check.
    return static_cast<DelayLoadPageSystem*>(system);
}

DirectReadPagingSystem* IMGOSession::directReadPagingSystem()
{
    // Created on first use with the same double check as the delay-load system, but without a
    // temporary paging system, since nothing read here is cached.
    PagingSystemInterface* system = directReadPagingSystem_.load(std::memory_order_acquire);
    if (system == nullptr) {
        MutexLockGuard guard(lazyCreationLock_);
        system = directReadPagingSystem_.load(std::memory_order_acquire);
        if (system == nullptr) {
            system = new DirectReadPagingSystem;
            directReadPagingSystem_.store(system, std::memory_order_release);
        }
    }
    return static_cast<DirectReadPagingSystem*>(system);
}

}  // namespace Imgo
