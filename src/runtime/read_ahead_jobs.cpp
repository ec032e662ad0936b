// Job side of the temporary paging and job manager: band-sized grants from the
// read-ahead budget, shrinking when memory is short, the read-ahead of the next
// tile row into a spare buffer and the write-behind of a filled one.
#include <algorithm>
#include <chrono>

#include "runtime/file_io_ticket.h"
#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/temporary_paging.h"
#include "runtime/tile_heap.h"

namespace Imgo {

namespace {

constexpr long long kUnitBytes = 16384;
// A first reservation waits this long for memory to come back. The jobs that hold
// the memory may belong to the waiting thread itself (a chain that reads three
// images at once), which would then wait for ever; past the limit it takes two pages
// outside the budget, as it does while fewer than three jobs exist. Memory returned
// before then wakes it at once.
constexpr std::chrono::milliseconds kFirstReservationWait{2000};
// Once nothing more can be had outside the budget (the heap's block table is full),
// waits go on in slices of this length.
constexpr std::chrono::milliseconds kLateWaitSlice{100};

long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

// The pages of a first reservation when the whole band does not fit: the first of
// 1/2, 1/3 + 1, 1/4, 1/8 and 1/10 of the wanted pages that fits, else what fits.
int shrunkRequest(int wanted, long long fit)
{
    const long long candidates[] = {ceilDiv(wanted, 2), wanted / 3 + 1, ceilDiv(wanted, 4), ceilDiv(wanted, 8),
                                    ceilDiv(wanted, 10)};
    for (long long n : candidates)
        if (n <= fit)
            return int(n);
    return int(fit);
}

}  // namespace

void TemporaryPagingAndJobManager::ensureHeap()
{
    if (heap_ == nullptr)
        heap_ = runtime_->newTileHeap(kUnitKB, 0);
}

TemporaryPagingAndJobManager::Block TemporaryPagingAndJobManager::allocatePages(int pages, int pageBytes,
                                                                                bool unchecked)
{
    ensureHeap();
    Block block;
    if (heap_ == nullptr || pages < 1 || pageBytes < 1)
        return block;
    const long long units = ceilDiv((long long)pages * pageBytes, (long long)heap_->unitBytes());
    if (units > 0x7FFFFFFFll)
        return block;
    block.buffer = unchecked ? heap_->allocateUnchecked(unsigned(units)) : heap_->allocate(unsigned(units));
    if (block.buffer != nullptr) {
        block.heap = heap_;
        block.capacityPages = pages;
        ++blocksOut_[heap_];
    }
    return block;
}

void TemporaryPagingAndJobManager::freeBlock(Block& block)
{
    if (block.buffer == nullptr)
        return;
    TileHeap* heap = block.heap;
    heap->free(block.buffer);
    auto it = blocksOut_.find(heap);
    if (it != blocksOut_.end() && --it->second == 0) {
        blocksOut_.erase(it);
        // A heap replaced by setMemoryLimit goes with its last block.
        if (heap != heap_)
            delete heap;
    }
    block = Block{};
    wakeWaiters();
}

// Called with the manager lock held once; waits for the request outside it. While
// the waiter is out, the buffer is marked: its block, ticket and row stay as they are,
// and every other path to the same buffer waits here for the waiter to finish. A
// failed write-behind is kept in its record, to be reported to the job.
bool TemporaryPagingAndJobManager::collect(BufferState& state, JobRecord* record)
{
    ManagerLock lock{&jobs_};
    requestCollected_.wait(lock, [&] { return !state.waiting; });
    if (state.ticket == nullptr)
        return true;
    FileIOTicket* ticket = state.ticket;
    state.waiting = true;
    jobs_.unlock();
    const bool ok = ticket->wait();
    runtime_->releaseTicket(ticket);
    jobs_.lock();
    state.waiting = false;
    state.ticket = nullptr;
    if (state.ticketIsWrite) {
        forgetWriteBehind(state, record);
        if (!ok && record != nullptr)
            record->writeBehindFailed = true;
    }
    state.ticketIsWrite = false;
    requestCollected_.notify_all();
    return ok;
}

void TemporaryPagingAndJobManager::forgetWriteBehind(BufferState& state, JobRecord* record)
{
    --pendingWriteBehinds_;
    auto range = writeBehinds_.equal_range({state.table, state.tileRow});
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == record) {
            writeBehinds_.erase(it);
            break;
        }
    state.ticketIsWrite = false;
}

void TemporaryPagingAndJobManager::collectWriteBehindsOf(const PageTableHandle& table, int row)
{
    // Under the manager lock: a row is read or rewritten only after its write-behind ended.
    ManagerLock lock{&jobs_};
    for (;;) {
        auto it = writeBehinds_.find({table, row});
        if (it == writeBehinds_.end())
            return;
        JobRecord* record = it->second;
        if (record->b.waiting) {
            // Another thread collects it; the record may be gone when it is done, so it
            // is looked up again.
            requestCollected_.wait(lock);
            continue;
        }
        collect(record->b, record);
    }
}

// Both run after the manager lock was let go (issuing a request may copy its data at
// once); the spare buffer is the calling job's, which no other thread reads ahead
// into. A write-behind was entered in the index with its buffer marked, so other
// threads wait for it until its ticket is in place.
void TemporaryPagingAndJobManager::startReadAhead(JobRecord& record, const ReadAheadStart& start)
{
    FileIOTicket* ticket = nullptr;
    if (start.bytes > 0 && start.bytes <= 0xFFFFFFFFll && record.b.block.buffer != nullptr)
        ticket = runtime_->readAsync(record.b.block.buffer, unsigned(start.bytes), (unsigned long long)start.offset,
                                     start.fileId);
    LockedSlotArrayGuard guard(&jobs_);
    if (ticket != nullptr && ticket->status() == FileIOTicket::Issued) {
        record.b.ticket = ticket;
        record.b.ticketIsWrite = false;
        return;
    }
    if (ticket != nullptr)
        runtime_->releaseTicket(ticket);
    freeBlock(record.b.block);
    record.readAheadRow = -2;
}

void TemporaryPagingAndJobManager::startWriteBehind(JobRecord& record, const ReadAheadStart& start)
{
    FileIOTicket* ticket = runtime_->writeAsync(record.b.block.buffer, unsigned(start.bytes),
                                                (unsigned long long)start.offset, start.fileId);
    LockedSlotArrayGuard guard(&jobs_);
    BufferState& b = record.b;
    b.waiting = false;
    const bool issued = ticket->status() == FileIOTicket::Issued;
    if (issued) {
        b.ticket = ticket;
    } else {
        runtime_->releaseTicket(ticket);
        forgetWriteBehind(b, &record);
    }
    requestCollected_.notify_all();
    if (!issued)
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
}

bool TemporaryPagingAndJobManager::rowNotBeyond(const JobRecord& record, int row) const
{
    return record.step > 0 ? row <= record.readAheadRow : row >= record.readAheadRow;
}

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::recordOf(Job* job)
{
    if (job == nullptr || job->jobIndex() < 0)
        return nullptr;
    auto* record = static_cast<JobRecord*>(jobs_.at(unsigned(job->jobIndex())));
    return record != nullptr && record->job == job ? record : nullptr;
}

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::recordWithBuffer(const void* buffer)
{
    auto it = currentBuffers_.find(buffer);
    return it != currentBuffers_.end() && it->second->a.block.buffer == buffer ? it->second : nullptr;
}

void TemporaryPagingAndJobManager::indexCurrent(JobRecord& record)
{
    if (record.a.block.buffer != nullptr)
        currentBuffers_[record.a.block.buffer] = &record;
}

void TemporaryPagingAndJobManager::unindexCurrent(JobRecord& record)
{
    auto it = currentBuffers_.find(record.a.block.buffer);
    if (it != currentBuffers_.end() && it->second == &record)
        currentBuffers_.erase(it);
}

void TemporaryPagingAndJobManager::swapBuffers(JobRecord& record)
{
    unindexCurrent(record);
    std::swap(record.a, record.b);
    indexCurrent(record);
}

bool TemporaryPagingAndJobManager::readAheadStep(JobRecord& record, const PageTableHandle& table,
                                                 const TableInfo& info, int row, int column, int count,
                                                 const RowLocation& location, ReadAheadStart& start)
{
    BufferState& a = record.a;
    BufferState& b = record.b;
    const long long pageBytes = info.bytesPerTile;
    const int next = row + record.step;

    if (b.block.buffer == nullptr) {
        if (record.readAheadRow == -1 && count == a.pageCount && count > 1)
            record.readAheadRow = row + (record.tileRows - 1) * record.step;
        RowLocation nextLocation;
        if (record.readAheadRow >= 0 && rowNotBeyond(record, next) && next >= 0 && next < info.rows &&
            rowLocation(table, next, nextLocation)) {
            Block block = allocatePages(std::max({record.pagesPerVisit, record.granted, count}), info.bytesPerTile,
                                        false);
            if (block.buffer != nullptr) {
                b.block = block;
                b.tileRow = next;
                b.firstColumn = column;
                b.pageCount = count;
                b.volume = nextLocation.volume;
                b.table = table;
                // Started by the caller once this run's own read is out.
                start.wanted = true;
                start.offset = nextLocation.offset + column * pageBytes;
                start.fileId = nextLocation.fileId;
                start.bytes = count * pageBytes;
            }
        }
        return false;
    }

    if (record.readAheadRow >= 0) {
        const bool matches = b.tileRow == row && b.firstColumn == column && b.pageCount == count &&
                             b.table == table && b.volume == location.volume;
        if (!matches) {
            // The job has left its path.
            collect(b, &record);
            freeBlock(b.block);
            b.tileRow = next;
            const int ahead = row + record.step + 2;
            record.readAheadRow = (record.step > 0 ? ahead <= record.readAheadRow : ahead >= record.readAheadRow) ? -1 : -2;
            return false;
        }
        const bool issued = b.ticket != nullptr;
        if (!collect(b, &record) || !issued) {
            // The read-ahead failed: read the run directly (which reports a real failure).
            freeBlock(b.block);
            record.readAheadRow = -2;
            return false;
        }
        // The filled buffer is handed over, never copied: callers read the band from
        // their grant once readPages returns.
        swapBuffers(record);
        record.lastHanded = a.block.buffer;
        record.job->setReadAheadState(a.pageCount, a.block.buffer);
        // The spare buffer moves on to the next row.
        b.tileRow = next;
        b.firstColumn = column;
        b.pageCount = count;
        b.table = table;
        RowLocation nextLocation;
        if (rowNotBeyond(record, next) && next >= 0 && next < info.rows && b.block.capacityPages >= count &&
            rowLocation(table, next, nextLocation)) {
            b.volume = nextLocation.volume;
            if (pendingWriteBehinds_.load() > 0)
                collectWriteBehindsOf(table, next);
            start.wanted = true;
            start.offset = nextLocation.offset + column * pageBytes;
            start.fileId = nextLocation.fileId;
            start.bytes = count * pageBytes;
        } else {
            record.readAheadRow = -2;
        }
        return true;
    }

    collect(b, &record);
    freeBlock(b.block);
    record.readAheadRow = -2;
    return false;
}

bool TemporaryPagingAndJobManager::writeBehindStep(JobRecord& record, const PageTableHandle& table,
                                                   const TableInfo& info, int row, int column, int count,
                                                   const RowLocation& location, ReadAheadStart& start)
{
    BufferState& a = record.a;
    BufferState& b = record.b;
    const bool earlierFailed = !collect(b, &record) || record.writeBehindFailed;
    if (earlierFailed) {
        record.writeBehindFailed = false;
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
    }
    if (a.pageCount > count)
        return false;
    // The spare buffer becomes the job's: it must hold a whole grant.
    if (b.block.buffer != nullptr && b.block.capacityPages < record.granted)
        freeBlock(b.block);
    if (b.block.buffer == nullptr)
        b.block = allocatePages(std::max(record.pagesPerVisit, record.granted), info.bytesPerTile, false);
    if (b.block.buffer == nullptr)
        return false;
    const long long bytes = (long long)count * info.bytesPerTile;
    if (bytes > 0xFFFFFFFFll)
        return false;
    // The fresh buffer becomes the job's; the filled one is written in the background,
    // started by writePages once the manager lock is let go. Until then it is marked.
    swapBuffers(record);
    a.pageCount = record.granted;
    record.lastHanded = a.block.buffer;
    b.ticketIsWrite = true;
    b.waiting = true;
    b.tileRow = row;
    b.firstColumn = column;
    b.pageCount = count;
    b.table = table;
    b.volume = location.volume;
    ++pendingWriteBehinds_;
    writeBehinds_.emplace(std::make_pair(table, row), &record);
    start.wanted = true;
    start.offset = location.offset + (long long)column * info.bytesPerTile;
    start.fileId = location.fileId;
    start.bytes = bytes;
    return true;
}

int TemporaryPagingAndJobManager::setMemoryLimit(int kilobytes)
{
    LockedSlotArrayGuard guard(&jobs_);
    TileHeap* fresh = runtime_->newTileHeap(kUnitKB, kilobytes > 0 ? unsigned(kilobytes) / kUnitKB : 0u);
    if (fresh == nullptr)
        return capacityUnits_;
    TileHeap* old = heap_;
    heap_ = fresh;
    capacityUnits_ = fresh->capacityUnits();
    // Blocks still out go back to the heap they came from, which stays until then.
    if (old != nullptr && blocksOut_.find(old) == blocksOut_.end())
        delete old;
    return capacityUnits_;
}

int TemporaryPagingAndJobManager::memoryLimit()
{
    LockedSlotArrayGuard guard(&jobs_);
    return capacityUnits_ * int(kUnitKB);
}

void TemporaryPagingAndJobManager::addJob(Job* job)
{
    if (job == nullptr)
        return;
    LockedSlotArrayGuard guard(&jobs_);
    if (recordOf(job) != nullptr)
        return;
    auto* record = new JobRecord;
    record->job = job;
    const std::pair<int, int> shape = job->readAheadShape();
    record->tileRows = shape.first;
    record->pagesPerVisit = shape.second;
    // Short jobs do without read-ahead.
    record->readAheadRow = record->tileRows < 3 ? -2 : -1;
    record->step = job->isReversed() ? -1 : 1;
    record->mode = 1;
    job->setJobIndex(int(jobs_.add(record)));
    job->setJobManager(this);
    ++jobCount_;
}

void TemporaryPagingAndJobManager::wakeWaiters()
{
    // Under the manager lock: each wake-up releases the reservations that waited before it.
    ++wakeGeneration_;
    memoryReturned_.notify_all();
}

bool TemporaryPagingAndJobManager::waitForWakeUp(Clock::time_point deadline)
{
    // The manager lock is let go while waiting.
    const unsigned long long generation = wakeGeneration_;
    ManagerLock lock{&jobs_};
    return memoryReturned_.wait_until(lock, deadline, [&] { return wakeGeneration_ != generation; });
}

void TemporaryPagingAndJobManager::removeJob(Job* job)
{
    LockedSlotArrayGuard guard(&jobs_);
    JobRecord* record = recordOf(job);
    if (record == nullptr)
        return;
    jobs_.removeAt(unsigned(job->jobIndex()));
    --jobCount_;
    job->setJobIndex(-1);
    job->setJobManager(nullptr);
    unindexCurrent(*record);
    // A failed write-behind is kept in the record, whoever collected it.
    collect(record->a, record);
    collect(record->b, record);
    const bool writeFailed = record->writeBehindFailed;
    record->mode = 0;
    freeBlock(record->a.block);
    freeBlock(record->b.block);
    delete record;
    wakeWaiters();
    if (writeFailed)
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
}

void TemporaryPagingAndJobManager::reserveJobMemory(Job* job)
{
    LockedSlotArrayGuard guard(&jobs_);
    JobRecord* record = recordOf(job);
    if (record == nullptr)
        return;
    if (record->writeBehindFailed) {
        record->writeBehindFailed = false;
        throwPagingFailure("Paging file write failed.", SystemException::PagingFileIOFailed);
    }
    const int pageBytes = std::max(1, job->pageBytes());
    if (record->granted >= 1 && record->a.block.buffer != nullptr) {
        // The current buffer may be one that came back from read-ahead or
        // write-behind: never promise more pages than it holds.
        record->granted = std::min(record->granted, record->a.block.capacityPages);
        record->a.block.heap->lockBlock(record->a.block.buffer);
        job->setReadAheadState(record->granted, record->a.block.buffer);
        return;
    }
    ensureHeap();
    const int wanted = std::max(1, record->pagesPerVisit);
    const Clock::time_point deadline = Clock::now() + kFirstReservationWait;
    for (;;) {
        Block block;
        int pages = 0;
        if (heap_ != nullptr && record->mode == 1) {
            block = allocatePages(wanted, pageBytes, false);
            pages = wanted;
            if (block.buffer == nullptr) {
                MutexLockGuard memory(memoryMutex_);
                const long long fit = (long long)heap_->unitBytes() * heap_->freeUnits() / pageBytes;
                if (fit >= 1) {
                    pages = shrunkRequest(wanted, fit);
                    block = allocatePages(pages, pageBytes, false);
                }
                if (block.buffer == nullptr && (jobCount_ < 3 || Clock::now() >= deadline)) {
                    pages = 2;
                    block = allocatePages(pages, pageBytes, true);
                }
            }
        } else if (heap_ != nullptr) {
            // The buffer was taken back by releaseJobMemory.
            const long long fit = (long long)heap_->freeUnits() * kUnitBytes / pageBytes;
            if (fit >= 1) {
                MutexLockGuard memory(memoryMutex_);
                pages = int(std::min<long long>(fit, wanted));
                block = allocatePages(pages, pageBytes, false);
                if (block.buffer == nullptr) {
                    pages = 1;
                    block = allocatePages(pages, pageBytes, true);
                }
            }
            // Never leave the job without a live buffer: one page outside the budget.
            if (block.buffer == nullptr) {
                pages = 1;
                block = allocatePages(pages, pageBytes, true);
            }
        }
        if (block.buffer != nullptr) {
            record->mode = 2;
            record->granted = pages;
            record->a.block = block;
            record->a.pageCount = pages;
            record->a.ticket = nullptr;
            indexCurrent(*record);
            job->setReadAheadState(pages, block.buffer);
            return;
        }
        // Wait for memory to come back or a job to end (the manager lock is not held
        // meanwhile), then retry.
        waitForWakeUp(std::max(deadline, Clock::now() + kLateWaitSlice));
        record = recordOf(job);
        if (record == nullptr)
            return;
    }
}

void TemporaryPagingAndJobManager::releaseJobMemory(Job* job)
{
    LockedSlotArrayGuard guard(&jobs_);
    JobRecord* record = recordOf(job);
    if (record == nullptr || record->a.block.buffer == nullptr)
        return;
    const int pageBytes = std::max(1, job->pageBytes());
    const long long fit = heap_ != nullptr ? (long long)heap_->freeUnits() * kUnitBytes / pageBytes : 0;
    if (fit < 5 && jobCount_ > 2) {
        unindexCurrent(*record);
        freeBlock(record->a.block);
        record->a.pageCount = 0;
        record->granted = 0;
    } else {
        record->a.block.heap->unlockBlock(record->a.block.buffer);
    }
}

int TemporaryPagingAndJobManager::numJobs()
{
    LockedSlotArrayGuard guard(&jobs_);
    return jobCount_;
}

TemporaryPagingAndJobManager::JobState TemporaryPagingAndJobManager::jobState(Job* job)
{
    LockedSlotArrayGuard guard(&jobs_);
    JobState state;
    JobRecord* record = recordOf(job);
    if (record == nullptr)
        return state;
    state.registered = true;
    state.granted = record->granted;
    state.hasSpareBuffer = record->b.block.buffer != nullptr;
    state.readAheadRow = record->readAheadRow;
    state.mode = record->mode;
    return state;
}

}  // namespace Imgo
