// Job side of the temporary paging and job manager: band-sized grants from the
// read-ahead budget, shrinking when memory is short, the read-ahead of the next
// tile row into a spare buffer and the write-behind of a filled one.
#include <algorithm>
#include <cstring>

#include "runtime/file_io_ticket.h"
#include "runtime/locks.h"
#include "runtime/runtime_interface.h"
#include "runtime/temporary_paging.h"
#include "runtime/tile_heap.h"

namespace Imgo {

namespace {

constexpr long long kUnitBytes = 16384;
constexpr unsigned int kWakeUpSliceMs = 100;  // a missed wake-up costs at most this
// A first reservation waits this many slices for another job to end. The jobs that
// hold the memory may belong to the waiting thread itself (a chain that reads three
// images at once), which would then wait for ever; past the limit it takes two pages
// outside the budget, as it does while fewer than three jobs exist.
constexpr int kFirstReservationWaitSlices = 20;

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
}

bool TemporaryPagingAndJobManager::collect(BufferState& state)
{
    if (state.ticket == nullptr)
        return true;
    const bool ok = state.ticket->wait();
    runtime_->releaseTicket(state.ticket);
    state.ticket = nullptr;
    if (state.ticketIsWrite)
        --pendingWriteBehinds_;
    state.ticketIsWrite = false;
    return ok;
}

void TemporaryPagingAndJobManager::collectWriteBehindsOf(const PageTableHandle& table, int row)
{
    // Under the manager lock: a row is read or rewritten only after its write-behind ended.
    for (unsigned int i = 0; i < jobs_.numSlots(); ++i) {
        auto* record = static_cast<JobRecord*>(jobs_.at(i));
        if (record == nullptr || record->b.ticket == nullptr || !record->b.ticketIsWrite)
            continue;
        if (record->b.table == table && record->b.tileRow == row && !collect(record->b))
            record->writeBehindFailed = true;
    }
}

bool TemporaryPagingAndJobManager::startRead(BufferState& state, long long offset, int fileId, long long bytes)
{
    if (bytes <= 0 || bytes > 0xFFFFFFFFll || state.block.buffer == nullptr)
        return false;
    FileIOTicket* ticket = runtime_->readAsync(state.block.buffer, unsigned(bytes), (unsigned long long)offset, fileId);
    if (ticket->status() != FileIOTicket::Issued) {
        runtime_->releaseTicket(ticket);
        return false;
    }
    state.ticket = ticket;
    state.ticketIsWrite = false;
    return true;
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
    for (unsigned int i = 0; i < jobs_.numSlots(); ++i) {
        auto* record = static_cast<JobRecord*>(jobs_.at(i));
        if (record != nullptr && record->a.block.buffer != nullptr && record->a.block.buffer == buffer)
            return record;
    }
    return nullptr;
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
            collect(b);
            freeBlock(b.block);
            b.tileRow = next;
            const int ahead = row + record.step + 2;
            record.readAheadRow = (record.step > 0 ? ahead <= record.readAheadRow : ahead >= record.readAheadRow) ? -1 : -2;
            return false;
        }
        const bool issued = b.ticket != nullptr;
        if (!collect(b) || !issued) {
            // The read-ahead failed: read the run directly (which reports a real failure).
            freeBlock(b.block);
            record.readAheadRow = -2;
            return false;
        }
        if (record.lastHanded != nullptr && record.lastHanded == a.block.buffer) {
            std::memcpy(a.block.buffer, b.block.buffer, std::size_t(count * pageBytes));
        } else {
            std::swap(a, b);
            record.job->setReadAheadState(a.pageCount, a.block.buffer);
        }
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
            if (!startRead(b, nextLocation.offset + column * pageBytes, nextLocation.fileId, count * pageBytes))
                record.readAheadRow = -2;
        } else {
            record.readAheadRow = -2;
        }
        return true;
    }

    collect(b);
    freeBlock(b.block);
    record.readAheadRow = -2;
    return false;
}

bool TemporaryPagingAndJobManager::writeBehindStep(JobRecord& record, const PageTableHandle& table,
                                                   const TableInfo& info, int row, int column, int count,
                                                   const RowLocation& location)
{
    BufferState& a = record.a;
    BufferState& b = record.b;
    const bool earlierFailed = !collect(b) || record.writeBehindFailed;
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
    void* const handedBefore = record.lastHanded;
    // The fresh buffer becomes the job's; the filled one is written in the background.
    std::swap(a, b);
    a.pageCount = record.granted;
    record.lastHanded = a.block.buffer;
    FileIOTicket* ticket = runtime_->writeAsync(b.block.buffer, unsigned(bytes),
                                                (unsigned long long)(location.offset + (long long)column * info.bytesPerTile),
                                                location.fileId);
    if (ticket->status() == FileIOTicket::Issued) {
        b.ticket = ticket;
        b.ticketIsWrite = true;
        b.tileRow = row;
        b.firstColumn = column;
        b.pageCount = count;
        b.table = table;
        b.volume = location.volume;
        ++pendingWriteBehinds_;
        return true;
    }
    runtime_->releaseTicket(ticket);
    std::swap(a, b);
    record.lastHanded = handedBefore;
    return false;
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
    // Each wake-up releases exactly the reservations that waited before it.
    if (wakeFlag_ != 0) {
        wakeFirst_->set(false);
        wakeFlag_ = 0;
        wakeSecond_->set(true);
    } else {
        wakeSecond_->set(false);
        wakeFlag_ = 1;
        wakeFirst_->set(true);
    }
}

void TemporaryPagingAndJobManager::waitForWakeUp()
{
    Event* event = wakeFlag_ != 0 ? wakeSecond_ : wakeFirst_;
    jobs_.unlock();
    event->wait(kWakeUpSliceMs);
    jobs_.lock();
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
    bool writeFailed = record->writeBehindFailed;
    const bool aWrites = record->a.ticketIsWrite;
    const bool bWrites = record->b.ticketIsWrite;
    if (!collect(record->a) && aWrites)
        writeFailed = true;
    if (!collect(record->b) && bWrites)
        writeFailed = true;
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
    for (int waited = 0;; ++waited) {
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
                if (block.buffer == nullptr && (jobCount_ < 3 || waited >= kFirstReservationWaitSlices)) {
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
            job->setReadAheadState(pages, block.buffer);
            return;
        }
        // Wait for a job to end (the manager lock is not held meanwhile), then retry.
        waitForWakeUp();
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
