// Paging side of the temporary paging and job manager: volumes and extents, page
// tables with per-row reference counts, and page I/O in runs, every request
// checked. The job side (grants, read-ahead, write-behind) is in read_ahead_jobs.cpp.
#include "runtime/temporary_paging.h"

#include <algorithm>
#include <climits>

#include "runtime/file_io_ticket.h"
#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/session.h"
#include "runtime/tile_heap.h"

namespace Imgo {

namespace {

// Stores tiles in temporary files, one contiguous extent for each written table row. A page table
// is created first, pageOf counts references on its rows, the first write of a row reserves the
// extent through placeRow, and the last releasePage gives it back. Single-page calls issue one
// request and wait; multi-page calls split their pages into runs, decide under the manager lock
// what to transfer, and issue it through a TicketBatch after unlocking. Locks nest in the order
// manager lock, table mutex, volume mutex. Failed I/O and exhausted space are thrown as
// SystemException pointers.
constexpr long long kMaxRequestBytes = 1ll << 30;  // longer runs go out in pieces
constexpr int kMaxVolumeRequests = 8;                // host volumes asked for one row

// How many of the count pages, from the first, make a run: pages of one row with
// columns increasing by one.
int runLength(const PageHandle* pages, int count)
{
    // The first page is read before any test, so count must be at least 1. Pages at (row, column)
    // (2,5), (2,6), (2,7), (3,0) give 3, because the fourth changes row.
    const int row = pageHandleRow(pages[0]);
    const int column = pageHandleColumn(pages[0]);
    int k = 1;
    while (k < count && pageHandleRow(pages[k]) == row && pageHandleColumn(pages[k]) == column + k)
        ++k;
    return k;
}

}  // namespace

[[noreturn]] void throwPagingFailure(const char* message, SystemException::ExceptionType type)
{
    // The exception is thrown as a pointer to a heap object, so a handler has to catch
    // SystemException*, not a reference.
    throw new SystemException(AsciiStringBuffer(message), type);
}

// ---- volumes ----

TemporaryPagingVolume::TemporaryPagingVolume(RunTimeInterface* runtime, const FileSpecifier& file,
                                             unsigned long long bytes)
    : runtime_(runtime), mutex_(runtime->newMutexLock()), size_(bytes)
{
    // Extent offsets are signed 64-bit values, so a size of 0 or one above LLONG_MAX leaves the
    // volume with neither a file nor a free extent.
    if (bytes > 0 && bytes <= (unsigned long long)LLONG_MAX) {
        // A volume whose disk cannot hold it gets no file (and is then not used).
        if (runtime_->freeDiskSpace(file.string()) >= bytes)
            fileId_ = runtime_->createTemporaryFile(&file);
        // The whole range becomes one free extent even if no file could be made, so callers have
        // to ask hasFile before they allocate, as placeRow does.
        free_[0] = (long long)bytes;
    }
}

TemporaryPagingVolume::~TemporaryPagingVolume()
{
    if (fileId_ >= 0)
        runtime_->closeFile(fileId_);
    // Rows still stored at this point have left their Extent records in the slots, and the volume
    // owns those records.
    for (unsigned int i = 0; i < slots_.numSlots(); ++i)
        delete static_cast<Extent*>(slots_.at(i));
    delete mutex_;
}

int TemporaryPagingVolume::allocate(long long bytes, long long& offset)
{
    if (bytes <= 0)
        return -1;
    MutexLockGuard guard(mutex_);
    // First fit in offset order. With 1000 bytes free at 0, a request for 300 returns offset 0 and
    // leaves 700 free at 300; the next request for 700 takes the rest and leaves the list empty.
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < bytes)
            continue;
        offset = it->first;
        const long long rest = it->second - bytes;
        // The entry's offset and length were copied out first, because erasing it ends the
        // iterator's validity.
        free_.erase(it);
        if (rest > 0)
            free_[offset + bytes] = rest;
        return int(slots_.add(new Extent{offset, bytes}));
    }
    return -1;
}

void TemporaryPagingVolume::release(int slot)
{
    if (slot < 0)
        return;
    MutexLockGuard guard(mutex_);
    auto* extent = static_cast<Extent*>(slots_.at(unsigned(slot)));
    if (extent == nullptr)
        return;
    slots_.removeAt(unsigned(slot));
    long long offset = extent->offset;
    long long length = extent->length;
    delete extent;
    // Merge with the neighbours it touches: the list never holds two touching extents.
    auto next = free_.lower_bound(offset);
    // With 100 bytes free at 0 and 700 free at 300, releasing 200 at 100 first joins the left
    // neighbour (offset 0, length 300), then finds the right one starting at 0 + 300 and ends as
    // one extent of 1000 at 0. Testing the right side with the already merged offset and length
    // gives the same end position, so the order of the two merges is free.
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            length += previous->second;
            free_.erase(previous);
        }
    }
    if (next != free_.end() && next->first == offset + length) {
        length += next->second;
        free_.erase(next);
    }
    free_[offset] = length;
}

std::vector<TemporaryPagingVolume::Extent> TemporaryPagingVolume::freeExtents()
{
    MutexLockGuard guard(mutex_);
    std::vector<Extent> out;
    for (const auto& [offset, length] : free_)
        out.push_back(Extent{offset, length});
    return out;
}

long long TemporaryPagingVolume::freeBytes()
{
    MutexLockGuard guard(mutex_);
    long long total = 0;
    for (const auto& entry : free_)
        total += entry.second;
    return total;
}

unsigned int TemporaryPagingVolume::usedExtents()
{
    MutexLockGuard guard(mutex_);
    return slots_.numLive();
}

// ---- batches of requests ----

// The requests of one call: queued under the manager lock, issued and waited for
// after it was let go (an issue may copy the data at once, from or to the page
// cache). At most kBatchTickets are in flight; remembers whether any request failed.
// Collects in its destructor too, so no request outlives the call, whatever it throws.
class TemporaryPagingAndJobManager::TicketBatch {
public:
    explicit TicketBatch(RunTimeInterface* runtime) : runtime_(runtime) {}
    ~TicketBatch() { collect(); }
    TicketBatch(const TicketBatch&) = delete;
    TicketBatch& operator=(const TicketBatch&) = delete;

    void read(unsigned char* buffer, long long bytes, long long offset, int fileId)
    {
        queue(buffer, bytes, offset, fileId, false);
    }

    void write(const unsigned char* buffer, long long bytes, long long offset, int fileId)
    {
        // Reads and writes share one Piece type with a non-const buffer; isWrite alone decides the
        // direction when the piece is issued.
        queue(const_cast<unsigned char*>(buffer), bytes, offset, fileId, true);
    }

    // Issues every queued request, waiting whenever kBatchTickets are out.
    void issue()
    {
        for (const Piece& piece : queued_) {
            FileIOTicket* ticket =
                piece.isWrite ? runtime_->writeAsync(piece.buffer, piece.bytes, piece.offset, piece.fileId)
                              : runtime_->readAsync(piece.buffer, piece.bytes, piece.offset, piece.fileId);
            // A request that was not issued is released at once and marks the batch as failed, but
            // the pieces after it still go out. The caller sees the failure through failed() once
            // it has collected.
            if (ticket->status() != FileIOTicket::Issued) {
                failed_ = true;
                runtime_->releaseTicket(ticket);
                continue;
            }
            held_[count_++] = ticket;
            // Emptying the array as soon as it is full keeps the next store inside held_, which
            // has exactly kBatchTickets places.
            if (count_ == kBatchTickets)
                collect();
        }
        queued_.clear();
    }

    // Waits for every request issued.
    void collect()
    {
        // A failed wait does not end the loop: the other requests may still be using the caller's
        // buffer, and each ticket has to be released.
        for (int i = 0; i < count_; ++i) {
            if (!held_[i]->wait())
                failed_ = true;
            runtime_->releaseTicket(held_[i]);
        }
        count_ = 0;
    }

    bool failed() const { return failed_; }

private:
    struct Piece {
        unsigned char* buffer;
        unsigned int bytes;
        unsigned long long offset;
        int fileId;
        bool isWrite;
    };

    void queue(unsigned char* buffer, long long bytes, long long offset, int fileId, bool isWrite)
    {
        while (bytes > 0) {
            // The cap makes each piece fit the unsigned byte count of a request. A run of 2.5 GiB
            // becomes pieces of 1, 1 and 0.5 GiB, with buffer and offset moving on together.
            const long long piece = std::min(bytes, kMaxRequestBytes);
            queued_.push_back(Piece{buffer, unsigned(piece), (unsigned long long)offset, fileId, isWrite});
            buffer += piece;
            offset += piece;
            bytes -= piece;
        }
    }

    RunTimeInterface* runtime_;
    std::vector<Piece> queued_;
    FileIOTicket* held_[kBatchTickets] = {};
    int count_ = 0;
    bool failed_ = false;
};

// ---- manager ----

TemporaryPagingAndJobManager::TemporaryPagingAndJobManager(RunTimeInterface* runtime)
    : runtime_(runtime),
      tableMutex_(runtime->newMutexLock()),
      memoryMutex_(runtime->newMutexLock())
{
    // The slot array needs its lock before the first LockedSlotArrayGuard on it, and nearly all of
    // the paging calls may take one.
    jobs_.createLock(runtime);
    volumes_.reserve(5);
}

TemporaryPagingAndJobManager::~TemporaryPagingAndJobManager()
{
    {
        LockedSlotArrayGuard guard(&jobs_);
        for (unsigned int i = 0; i < jobs_.numSlots(); ++i) {
            auto* record = static_cast<JobRecord*>(jobs_.at(i));
            if (record == nullptr)
                continue;
            // Both buffers are collected before their blocks are freed, since a request in flight
            // may still use that memory. It also has to happen before the volumes are cleared
            // below, which closes the files.
            collect(record->a, record);
            collect(record->b, record);
            freeBlock(record->a.block);
            freeBlock(record->b.block);
            if (record->job != nullptr) {
                // The job object is not deleted here; it is detached so that it keeps no pointer
                // to a destroyed manager.
                record->job->setJobIndex(-1);
                record->job->setJobManager(nullptr);
            }
            delete record;
        }
        currentBuffers_.clear();
    }
    for (auto& [heap, blocks] : blocksOut_)
        if (heap != heap_)
            delete heap;
    delete heap_;
    volumes_.clear();
    tables_.clear();
    delete memoryMutex_;
    delete tableMutex_;
}

bool TemporaryPagingAndJobManager::isValidPageTable(const PageTableHandle& table)
{
    return table != -1;
}

PageTableHandle TemporaryPagingAndJobManager::invalidPageTable()
{
    return -1;
}

bool TemporaryPagingAndJobManager::isInvalidPageTable(const PageTableHandle& table)
{
    return table < 0;
}

// The caller must hold tableMutex_, and may use the result only while it does: another thread
// could free or reuse the entry afterwards. Gives null for a negative handle, one past the end, or
// an entry whose rows count is negative, which marks it as free.
TemporaryPagingAndJobManager::PageTable* TemporaryPagingAndJobManager::tableLocked(const PageTableHandle& table)
{
    if (table < 0 || table >= (long long)tables_.size())
        return nullptr;
    PageTable* entry = tables_[std::size_t(table)].get();
    return entry->rows < 0 ? nullptr : entry;
}

PageTableHandle TemporaryPagingAndJobManager::createPageTable(int rows, int tilesPerRow, int bytesPerTile)
{
    if (rows <= 0 || tilesPerRow <= 0 || bytesPerTile <= 0)
        return -1;
    MutexLockGuard guard(tableMutex_);
    std::size_t index = 0;
    // Takes the lowest free entry, so handles are reused: with tables 0 and 2 live and 1 freed,
    // the next table gets handle 1. A handle kept after its table was freed may therefore name a
    // different table.
    while (index < tables_.size() && tables_[index]->rows >= 0)
        ++index;
    if (index == tables_.size()) {
        if (tables_.size() == tables_.capacity())
            tables_.reserve(tables_.size() + 64);
        tables_.push_back(std::make_unique<PageTable>());
    }
    PageTable& entry = *tables_[index];
    // The row records are allocated before rows is set, so if that throws, a reused entry still
    // counts as free.
    entry.rowRecords.assign(std::size_t(rows), RowRecord{});
    entry.rows = rows;
    entry.tilesPerRow = tilesPerRow;
    entry.bytesPerTile = bytesPerTile;
    entry.references = 0;
    entry.storedRows = 0;
    return PageTableHandle(index);
}

PageHandle TemporaryPagingAndJobManager::pageOf(const PageTableHandle& table, int row, int column)
{
    MutexLockGuard guard(tableMutex_);
    PageTable* entry = tableLocked(table);
    // For an unknown table or a row out of range nothing is counted, yet a handle is still
    // returned. releasePage makes the same checks, so releasing such a handle changes nothing
    // either.
    if (entry != nullptr && row >= 0 && row < entry->rows) {
        ++entry->rowRecords[std::size_t(row)].references;
        ++entry->references;
    }
    return makePageHandle(row, column);
}

void TemporaryPagingAndJobManager::freeTableLocked(PageTable& table)
{
    table.rowRecords.clear();
    table.rowRecords.shrink_to_fit();
    // The negative row count is what marks the entry as free, for tableLocked as well as for the
    // search in createPageTable. The PageTable object itself stays in place, so the other handles
    // keep their indices.
    table.rows = -1;
    table.tilesPerRow = 0;
    table.bytesPerTile = 0;
    table.references = 0;
    table.storedRows = 0;
}

void TemporaryPagingAndJobManager::releasePage(PageTableHandle& table, PageHandle& page)
{
    MutexLockGuard guard(tableMutex_);
    PageTable* entry = tableLocked(table);
    if (entry == nullptr || entry->rowRecords.empty())
        return;
    const int row = pageHandleRow(page);
    if (row < 0 || row >= entry->rows)
        return;
    RowRecord& record = entry->rowRecords[std::size_t(row)];
    // Every pageOf reference counts, stored or not, so the count always matches the
    // tiles that still hold the row.
    // A release of a page nobody holds changes nothing.
    if (record.references <= 0)
        return;
    --record.references;
    --entry->references;
    // The extent belongs to the whole row, not to one page: with three references on a row, two
    // releases leave it stored and the third returns the space to its volume.
    if (record.stored && record.references == 0) {
        volumes_[std::size_t(record.volume)]->release(record.extent);
        record.extent = -1;
        record.stored = false;
        --entry->storedRows;
    }
    // The entry is reused only once no page of it is held any more.
    if (entry->storedRows == 0 && entry->references == 0)
        freeTableLocked(*entry);
}

bool TemporaryPagingAndJobManager::tableInfo(const PageTableHandle& table, TableInfo& info)
{
    MutexLockGuard guard(tableMutex_);
    PageTable* entry = tableLocked(table);
    if (entry == nullptr)
        return false;
    info.rows = entry->rows;
    info.tilesPerRow = entry->tilesPerRow;
    info.bytesPerTile = entry->bytesPerTile;
    return true;
}

bool TemporaryPagingAndJobManager::rowLocation(const PageTableHandle& table, int row, RowLocation& location)
{
    MutexLockGuard guard(tableMutex_);
    PageTable* entry = tableLocked(table);
    if (entry == nullptr || row < 0 || row >= entry->rows)
        return false;
    const RowRecord& record = entry->rowRecords[std::size_t(row)];
    if (!record.stored)
        return false;
    // The location is a copy and outlives the lock. It stays correct only while the caller holds a
    // reference to some page of the row; after the last release the same extent can go to another
    // row.
    location.offset = record.offset;
    location.volume = record.volume;
    location.fileId = volumes_[std::size_t(record.volume)]->fileId();
    return true;
}

bool TemporaryPagingAndJobManager::rowIsStored(const PageTableHandle& table, int row)
{
    RowLocation location;
    return rowLocation(table, row, location);
}

int TemporaryPagingAndJobManager::rowReferences(const PageTableHandle& table, int row)
{
    MutexLockGuard guard(tableMutex_);
    PageTable* entry = tableLocked(table);
    // Returns -1 for a row that does not exist, so that 0 can mean an existing row nobody holds.
    if (entry == nullptr || row < 0 || row >= entry->rows)
        return -1;
    return entry->rowRecords[std::size_t(row)].references;
}

void TemporaryPagingAndJobManager::placeRow(const PageTableHandle& table, int row)
{
    // Each pass tries all volumes and, if none has room, asks the host for one more. Passes 0 to 7
    // may ask, which makes 8 requests at most; pass 8 tries the volumes a last time and throws if
    // the row still does not fit.
    for (int attempt = 0;; ++attempt) {
        long long bytes = 0;
        {
            MutexLockGuard guard(tableMutex_);
            PageTable* entry = tableLocked(table);
            if (entry == nullptr || row < 0 || row >= entry->rows)
                throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
            RowRecord& record = entry->rowRecords[std::size_t(row)];
            // A row that already has an extent keeps it, so writing one page again leaves the
            // other pages of the row where they are.
            if (record.stored)
                return;
            // Space is reserved for the full row even when a single page is written, as page
            // positions are computed from the row's start. The cast comes before the product:
            // 70000 tiles of 40000 bytes are 2800000000 bytes, too many for an int.
            bytes = (long long)entry->tilesPerRow * entry->bytesPerTile;
            for (std::size_t i = 0; i < volumes_.size(); ++i) {
                if (!volumes_[i]->hasFile())
                    continue;
                long long offset = 0;
                const int slot = volumes_[i]->allocate(bytes, offset);
                if (slot < 0)
                    continue;
                // The reference count is left as pageOf built it.
                record.firstPage = entry->tilesPerRow * row;
                record.pageCount = entry->tilesPerRow;
                record.extent = slot;
                record.volume = int(i);
                record.offset = offset;
                record.stored = true;
                ++entry->storedRows;
                return;
            }
        }
        // Every volume is full: ask the host for another one, without holding the
        // table mutex (adding a volume takes the manager lock).
        AddPagingVolumeInterface* source = addVolume_;
        if (source == nullptr || attempt >= kMaxVolumeRequests)
            throwPagingFailure("Paging space exhausted.", SystemException::PagingSpaceExhausted);
        FileSpecifier file;
        unsigned long long size = 0;
        // The host interface takes an unsigned count, so a larger row asks for UINT_MAX. The
        // volume it gets may then be too small, in which case the next pass asks again.
        const unsigned int needed = bytes > (long long)UINT_MAX ? UINT_MAX : unsigned(bytes);
        int index = -1;
        if (!source->requestPagingVolume(needed, file, size) || !addPagingVolume(file, size, index))
            throwPagingFailure("Paging space exhausted.", SystemException::PagingSpaceExhausted);
    }
}

void TemporaryPagingAndJobManager::readPage(PageTableHandle& table, PageHandle& page, void* buffer)
{
    TableInfo info;
    if (buffer == nullptr || !tableInfo(table, info))
        return;
    const int row = pageHandleRow(page);
    const int column = pageHandleColumn(page);
    RowLocation location;
    // A row that was never written has nothing to read (callers read only pages they wrote).
    if (column < 0 || column >= info.tilesPerRow || !rowLocation(table, row, location))
        return;
    // An earlier write-behind of this row may still be under way, and reading before it is
    // collected could return old bytes. The counter is tested first, so the manager lock is not
    // taken when nothing is pending.
    if (pendingWriteBehinds_.load() > 0) {
        LockedSlotArrayGuard guard(&jobs_);
        collectWriteBehindsOf(table, row);
    }
    // The position is the row's start plus whole tiles: with the row at 8192 and tiles of 4096
    // bytes, column 3 is read from 8192 + 3 * 4096 = 20480.
    FileIOTicket* ticket = runtime_->readAsync(buffer, unsigned(info.bytesPerTile),
                                               (unsigned long long)(location.offset + (long long)column * info.bytesPerTile),
                                               location.fileId);
    const bool ok = ticket->wait();
    runtime_->releaseTicket(ticket);
    if (!ok)
        throwPagingFailure("Paging file read failed.", SystemException::PagingFileIOFailed);
}

void TemporaryPagingAndJobManager::readPageBytes(PageTableHandle& table, PageHandle& page, long long offset, int bytes,
                                                 void* buffer)
{
    TableInfo info;
    if (buffer == nullptr || bytes < 1 || !tableInfo(table, info))
        return;
    // The part must lie inside one tile: with 4096-byte tiles, offset 4000 and 100 bytes end at
    // 4100 and throw. This is tested before the row is looked up, so a bad range throws even for a
    // row that was never written, where a good range just returns with the buffer untouched.
    if (offset < 0 || offset + bytes > info.bytesPerTile)
        throwPagingFailure("Paging file read failed.", SystemException::PagingFileIOFailed);
    const int row = pageHandleRow(page);
    const int column = pageHandleColumn(page);
    RowLocation location;
    if (column < 0 || column >= info.tilesPerRow || !rowLocation(table, row, location))
        return;
    if (pendingWriteBehinds_.load() > 0) {
        LockedSlotArrayGuard guard(&jobs_);
        collectWriteBehindsOf(table, row);
    }
    FileIOTicket* ticket = runtime_->readAsync(
        buffer, unsigned(bytes),
        (unsigned long long)(location.offset + (long long)column * info.bytesPerTile + offset), location.fileId);
    const bool ok = ticket->wait();
    runtime_->releaseTicket(ticket);
    if (!ok)
        throwPagingFailure("Paging file read failed.", SystemException::PagingFileIOFailed);
}

void TemporaryPagingAndJobManager::writePage(PageTableHandle& table, PageHandle& page, const void* buffer)
{
    TableInfo info;
    if (buffer == nullptr)
        return;
    const int row = pageHandleRow(page);
    const int column = pageHandleColumn(page);
    // A write to an unknown table or column throws, where the read calls return quietly: a skipped
    // write would lose the caller's data.
    if (!tableInfo(table, info) || column < 0 || column >= info.tilesPerRow)
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
    // The row must be placed before its location is asked for, because rowLocation knows only
    // stored rows.
    placeRow(table, row);
    RowLocation location;
    if (!rowLocation(table, row, location))
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
    // Without this, an older write-behind of the same page could reach the file after this write
    // and replace the newer data.
    if (pendingWriteBehinds_.load() > 0) {
        LockedSlotArrayGuard guard(&jobs_);
        collectWriteBehindsOf(table, row);
    }
    FileIOTicket* ticket = runtime_->writeAsync(const_cast<void*>(buffer), unsigned(info.bytesPerTile),
                                                (unsigned long long)(location.offset + (long long)column * info.bytesPerTile),
                                                location.fileId);
    const bool ok = ticket->wait();
    runtime_->releaseTicket(ticket);
    if (!ok)
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
}

void TemporaryPagingAndJobManager::readPages(PageTableHandle& table, int count, const PageHandle* pages, void* buffer)
{
    if (count <= 0 || pages == nullptr || buffer == nullptr)
        return;
    TableInfo info;
    if (!tableInfo(table, info))
        return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const long long pageBytes = info.bytesPerTile;
    // Requests are decided under the manager lock, issued and waited for after it was
    // let go: the pages read belong to tiles the caller holds, and the buffer to the
    // caller (or to its job, which only the caller's thread drives).
    TicketBatch batch(runtime_);
    ReadAheadStart start;
    JobRecord* reader = nullptr;
    {
        LockedSlotArrayGuard guard(&jobs_);
        for (int p = 0; p < count;) {
            // A run: pages of one row with columns increasing by one.
            const int row = pageHandleRow(pages[p]);
            const int column = pageHandleColumn(pages[p]);
            const int k = runLength(pages + p, count - p);
            RowLocation location;
            // The sum is made in 64 bits so that a large column cannot wrap round and pass the
            // test.
            if (column < 0 || (long long)column + k > info.tilesPerRow || !rowLocation(table, row, location))
                break;  // a row never written: what was issued is collected, the rest is left
            if (pendingWriteBehinds_.load() > 0)
                collectWriteBehindsOf(table, row);
            // k can equal count only on the first pass, when the whole request is a single run. A
            // request that spans several rows or skips columns therefore never involves a job's
            // buffers.
            JobRecord* record = k == count ? recordWithBuffer(buffer) : nullptr;
            const bool served =
                record != nullptr && readAheadStep(*record, table, info, row, column, k, location, start);
            // When the read-ahead step has served the run, nothing is queued for it. Otherwise the
            // whole run is one read, placed in the buffer by the index of its first page: with
            // 4096-byte tiles, a run starting at p = 3 goes to byte 12288.
            if (!served)
                batch.read(bytes + (long long)p * pageBytes, k * pageBytes, location.offset + column * pageBytes,
                           location.fileId);
            if (start.wanted)
                reader = record;
            p += k;
        }
    }
    // The read-ahead goes out once the run's own read has.
    batch.issue();
    // Started after the manager lock was let go and before the batch is collected, so the
    // read-ahead can overlap with the wait for this run.
    if (reader != nullptr)
        startReadAhead(*reader, start);
    batch.collect();
    if (batch.failed())
        throwPagingFailure("Paging file read failed.", SystemException::PagingFileIOFailed);
}

void TemporaryPagingAndJobManager::writePages(PageTableHandle& table, const PageHandle* pages, int count,
                                              const void* buffer)
{
    if (count <= 0 || pages == nullptr || buffer == nullptr)
        return;
    TableInfo info;
    if (!tableInfo(table, info))
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const long long pageBytes = info.bytesPerTile;
    // Placed under the manager lock, issued and waited for outside it (see readPages).
    TicketBatch batch(runtime_);
    ReadAheadStart start;
    JobRecord* writer = nullptr;
    {
        LockedSlotArrayGuard guard(&jobs_);
        for (int p = 0; p < count;) {
            const int row = pageHandleRow(pages[p]);
            const int column = pageHandleColumn(pages[p]);
            const int k = runLength(pages + p, count - p);
            // A throw inside this loop leaves the writes queued so far unissued, since issue is
            // called only after the loop; the batch's destructor then has no tickets to wait for.
            if (column < 0 || (long long)column + k > info.tilesPerRow)
                throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
            placeRow(table, row);
            RowLocation location;
            if (!rowLocation(table, row, location))
                throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
            if (pendingWriteBehinds_.load() > 0)
                collectWriteBehindsOf(table, row);
            JobRecord* record = k == count ? recordWithBuffer(buffer) : nullptr;
            // If the job takes the run as a write-behind, the batch gets nothing for it, and the
            // transfer is started below once the lock is released.
            if (record != nullptr && writeBehindStep(*record, table, info, row, column, k, location, start))
                writer = record;
            else
                batch.write(bytes + (long long)p * pageBytes, k * pageBytes, location.offset + column * pageBytes,
                            location.fileId);
            p += k;
        }
    }
    batch.issue();
    if (writer != nullptr)
        startWriteBehind(*writer, start);
    batch.collect();
    // Covers only the requests of this batch; a write-behind started above is not waited for here.
    if (batch.failed())
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
}

bool TemporaryPagingAndJobManager::addPagingVolume(const FileSpecifier& file, unsigned long long bytes, int& index)
{
    index = -1;
    LockedSlotArrayGuard guard(&jobs_);
    unsigned long long size = bytes;
    if (size == 0) {
        const unsigned long long free = runtime_->freeDiskSpace(file.string());
        // Integer division rounds the quarter down: 1003 free bytes give 1003 - 250 = 753.
        size = free - free / 4;  // 75%: free - trunc(0.25 x free)
    }
    if (size == 0)
        return false;
    auto volume = std::make_unique<TemporaryPagingVolume>(runtime_, file, size);
    // Returning here destroys the new volume, so one without a file never enters the list and
    // index stays -1.
    if (!volume->hasFile())
        return false;
    // The table mutex is taken inside the manager lock, as in the other methods here that hold
    // both. Taking them the other way round could deadlock, which is why placeRow leaves its table
    // mutex scope before it calls this.
    MutexLockGuard tables(tableMutex_);
    if (volumes_.size() == volumes_.capacity())
        volumes_.reserve(volumes_.size() + 5);
    // Volumes are added at the end and not removed before the manager goes, so the index stored in
    // a row record stays valid.
    volumes_.push_back(std::move(volume));
    index = int(volumes_.size()) - 1;
    return true;
}

bool TemporaryPagingAndJobManager::setPagingVolumeSize(int, unsigned long long)
{
    return false;
}

AddPagingVolumeInterface* TemporaryPagingAndJobManager::setAddPagingVolumeInterface(AddPagingVolumeInterface* source)
{
    LockedSlotArrayGuard guard(&jobs_);
    // The manager does not own the source. The previous one is returned so that a caller can put
    // it back; with null set, a row that fits no volume throws PagingSpaceExhausted.
    AddPagingVolumeInterface* previous = addVolume_;
    addVolume_ = source;
    return previous;
}

int TemporaryPagingAndJobManager::numVolumes()
{
    MutexLockGuard guard(tableMutex_);
    return int(volumes_.size());
}

TemporaryPagingVolume* TemporaryPagingAndJobManager::volume(int index)
{
    MutexLockGuard guard(tableMutex_);
    // The volume remains the manager's property. Growth of the list moves only the owning
    // pointers, so the address returned stays good until the manager is destroyed.
    return index >= 0 && index < int(volumes_.size()) ? volumes_[std::size_t(index)].get() : nullptr;
}

JobManager* createTemporaryPagingAndJobManager()
{
    // The manager keeps the session's runtime pointer and uses it again while being destroyed, to
    // close files and release tickets, so the runtime must outlive it. The caller owns the result.
    return new TemporaryPagingAndJobManager(IMGOSession::instance()->runTime());
}

bool addDefaultPagingVolume(JobManager* manager, const FileSpecifier& file)
{
    auto* paging = dynamic_cast<TemporaryPagingAndJobManager*>(manager);
    int index = -1;
    // A null manager or one of another class fails the cast and gives false. The size of 0 makes
    // addPagingVolume take three quarters of the free disk space.
    return paging != nullptr && paging->addPagingVolume(file, 0, index);
}

}  // namespace Imgo
