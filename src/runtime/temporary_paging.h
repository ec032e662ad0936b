// The temporary-file paging system and read-ahead job manager: tile pages kept in
// delete-on-close paging volumes, page tables per tile grid, batched asynchronous
// page I/O, and the jobs' memory grants with read-ahead and write-behind.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/job_manager.h"
#include "runtime/locked_slot_array.h"
#include "runtime/paging_system.h"

namespace Imgo {

class FileIOTicket;
class MutexLock;
class RunTimeInterface;
class TileHeap;

// One paging volume: a temporary file and its extents. Free extents are kept
// sorted by offset and merged, so a volume whose extents all came back holds one
// free extent again.
class TemporaryPagingVolume {
public:
    struct Extent {
        long long offset;
        long long length;
    };

    // The file is created (delete on close) only when its disk has room for the
    // whole size; hasFile() tells whether it was.
    TemporaryPagingVolume(RunTimeInterface* runtime, const FileSpecifier& file, unsigned long long bytes);
    ~TemporaryPagingVolume();
    TemporaryPagingVolume(const TemporaryPagingVolume&) = delete;
    TemporaryPagingVolume& operator=(const TemporaryPagingVolume&) = delete;

    bool hasFile() const { return fileId_ >= 0; }
    int fileId() const { return fileId_; }
    unsigned long long size() const { return size_; }

    // First fit: the slot index of a new used extent of that many bytes and its
    // offset, or -1 when no free extent is long enough.
    int allocate(long long bytes, long long& offset);
    // Gives the extent in a slot back; an empty or unknown slot is ignored.
    void release(int slot);
    std::vector<Extent> freeExtents();
    long long freeBytes();
    unsigned int usedExtents();

private:
    RunTimeInterface* runtime_;
    MutexLock* mutex_;
    std::map<long long, long long> free_;  // offset -> length
    LockedSlotArray slots_;                // of used Extent records
    int fileId_ = -1;
    unsigned long long size_;
};

// The manager lock (the job list's) covers the decisions: placing rows, the job
// records, their buffers and grants. No disk request is issued or waited for under
// it: readPages and writePages decide under the lock and then issue and wait; a
// buffer whose request a thread waits for outside the lock is marked, and every other
// path to it waits until it is collected. Reservations short of memory wait on a
// condition variable that returned memory and ended jobs signal.
class TemporaryPagingAndJobManager : public TemporaryFilePagingSystemInterface, public JobManager {
public:
    static constexpr int kBatchTickets = 100;  // requests in flight per call before they are collected
    static constexpr unsigned int kUnitKB = 16;

    explicit TemporaryPagingAndJobManager(RunTimeInterface* runtime);
    // Jobs must have been removed before.
    ~TemporaryPagingAndJobManager() override;
    TemporaryPagingAndJobManager(const TemporaryPagingAndJobManager&) = delete;
    TemporaryPagingAndJobManager& operator=(const TemporaryPagingAndJobManager&) = delete;

    // Paging. Failed page I/O throws SystemException "Paging file read failed." or
    // "Paging file write failed." (code PagingFileIOFailed); a write that finds every
    // volume full, with no host volume to be had, throws "Paging space exhausted."
    // (code PagingSpaceExhausted).
    bool isValidPageTable(const PageTableHandle& table) override;
    PageTableHandle invalidPageTable() override;
    bool isInvalidPageTable(const PageTableHandle& table) override;
    PageTableHandle createPageTable(int rows, int tilesPerRow, int bytesPerTile) override;
    PageHandle pageOf(const PageTableHandle& table, int row, int column) override;
    void releasePage(PageTableHandle& table, PageHandle& page) override;
    void readPage(PageTableHandle& table, PageHandle& page, void* buffer) override;
    void readPages(PageTableHandle& table, int count, const PageHandle* pages, void* buffer) override;
    // Bytes [offset, offset + bytes) of a page written before (nothing for a page never
    // written): the tile rows a composer of a wide band wants next, without the rest.
    void readPageBytes(PageTableHandle& table, PageHandle& page, long long offset, int bytes, void* buffer);
    void writePage(PageTableHandle& table, PageHandle& page, const void* buffer) override;
    void writePages(PageTableHandle& table, const PageHandle* pages, int count, const void* buffer) override;
    bool addPagingVolume(const FileSpecifier& file, unsigned long long bytes, int& index) override;
    bool setPagingVolumeSize(int index, unsigned long long bytes) override;
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* source) override;

    // Jobs.
    int setMemoryLimit(int kilobytes) override;
    int memoryLimit() override;
    void addJob(Job* job) override;
    void removeJob(Job* job) override;
    void reserveJobMemory(Job* job) override;
    void releaseJobMemory(Job* job) override;

    // Inspection, for tests and tools.
    int numVolumes();
    TemporaryPagingVolume* volume(int index);
    int numJobs();
    bool rowIsStored(const PageTableHandle& table, int row);
    int rowReferences(const PageTableHandle& table, int row);
    struct JobState {
        bool registered = false;
        int granted = 0;
        bool hasSpareBuffer = false;
        int readAheadRow = -2;
        int mode = 0;
    };
    JobState jobState(Job* job);
    TileHeap* readAheadHeap() { return heap_; }

private:
    struct RowRecord {
        int firstPage = 0;
        int pageCount = 0;
        int references = 0;
        int extent = 0;
        int volume = 0;
        bool stored = false;
        long long offset = 0;  // of the row's extent in its volume
    };
    struct PageTable {
        int rows = -1;  // -1 while the entry is free
        int tilesPerRow = 0;
        int bytesPerTile = 0;
        long long references = 0;  // pageOf references still held, all rows together
        int storedRows = 0;
        std::vector<RowRecord> rowRecords;
    };
    struct TableInfo {
        int rows = 0;
        int tilesPerRow = 0;
        int bytesPerTile = 0;
    };
    struct RowLocation {
        long long offset = 0;
        int fileId = -1;
        int volume = -1;
    };
    struct Block {
        void* buffer = nullptr;
        TileHeap* heap = nullptr;
        int capacityPages = 0;
    };
    struct BufferState {
        Block block;
        int tileRow = 0;
        int firstColumn = 0;
        int pageCount = 0;
        int volume = -1;
        PageTableHandle table = -1;
        FileIOTicket* ticket = nullptr;
        bool ticketIsWrite = false;
        // A thread waits for the ticket outside the manager lock; the buffer and the
        // ticket stay as they are until it is done.
        bool waiting = false;
        long long ticketBytes = 0;
    };
    struct JobRecord {
        Job* job = nullptr;
        BufferState a;  // the current buffer
        BufferState b;  // the spare buffer (read-ahead or write-behind)
        void* lastHanded = nullptr;
        int granted = 0;
        int tileRows = 0;
        int pagesPerVisit = 0;
        int readAheadRow = -2;
        int step = 1;
        int mode = 1;
        bool writeBehindFailed = false;  // reported at the job's next call
    };
    // A request of a job's spare buffer decided under the manager lock and started
    // after it was let go.
    struct ReadAheadStart {
        bool wanted = false;
        long long offset = 0;
        int fileId = -1;
        long long bytes = 0;
    };
    class TicketBatch;
    // The manager lock as a lockable for the condition variables.
    struct ManagerLock {
        LockedSlotArray* jobs;
        void lock() { jobs->lock(); }
        void unlock() { jobs->unlock(); }
    };
    using Clock = std::chrono::steady_clock;

    PageTable* tableLocked(const PageTableHandle& table);
    bool tableInfo(const PageTableHandle& table, TableInfo& info);
    bool rowLocation(const PageTableHandle& table, int row, RowLocation& location);
    void placeRow(const PageTableHandle& table, int row);
    void freeTableLocked(PageTable& table);
    void collectWriteBehindsOf(const PageTableHandle& table, int row);

    JobRecord* recordOf(Job* job);
    JobRecord* recordWithBuffer(const void* buffer);
    void indexCurrent(JobRecord& record);
    void unindexCurrent(JobRecord& record);
    void swapBuffers(JobRecord& record);
    void ensureHeap();
    Block allocatePages(int pages, int pageBytes, bool unchecked);
    void freeBlock(Block& block);
    bool collect(BufferState& state, JobRecord* record);
    bool readAheadStep(JobRecord& record, const PageTableHandle& table, const TableInfo& info, int row, int column,
                       int count, const RowLocation& location, ReadAheadStart& start);
    bool writeBehindStep(JobRecord& record, const PageTableHandle& table, const TableInfo& info, int row, int column,
                         int count, const RowLocation& location, ReadAheadStart& start);
    void startReadAhead(JobRecord& record, const ReadAheadStart& start);
    void startWriteBehind(JobRecord& record, const ReadAheadStart& start);
    void forgetWriteBehind(BufferState& state, JobRecord* record);
    void wakeWaiters();
    bool waitForWakeUp(Clock::time_point deadline);
    bool rowNotBeyond(const JobRecord& record, int row) const;

    RunTimeInterface* runtime_;
    std::atomic<AddPagingVolumeInterface*> addVolume_{nullptr};
    std::vector<std::unique_ptr<TemporaryPagingVolume>> volumes_;  // guarded by the table mutex
    std::vector<std::unique_ptr<PageTable>> tables_;                // guarded by the table mutex
    MutexLock* tableMutex_;
    LockedSlotArray jobs_;  // its lock is the manager lock
    int jobCount_ = 0;

    TileHeap* heap_ = nullptr;
    int capacityUnits_ = 0;
    std::map<TileHeap*, int> blocksOut_;  // heaps replaced by setMemoryLimit stay until their blocks return
    MutexLock* memoryMutex_;
    // Both under the manager lock: a job's current buffer -> its record, and the
    // write-behinds in flight by {table, row}.
    std::unordered_map<const void*, JobRecord*> currentBuffers_;
    std::multimap<std::pair<PageTableHandle, int>, JobRecord*> writeBehinds_;
    // Reservations waiting for memory wake when a block is freed or a job ends; each
    // wake-up moves the generation on.
    std::condition_variable_any memoryReturned_;
    unsigned long long wakeGeneration_ = 0;
    // Signalled when a request waited for outside the manager lock has been collected.
    std::condition_variable_any requestCollected_;
    std::atomic<int> pendingWriteBehinds_{0};  // changed under the manager lock
};

// Throws the SystemException of a paging failure (as SystemException*).
[[noreturn]] void throwPagingFailure(const char* message, SystemException::ExceptionType type);

// The session's paging system and job manager for the session's runtime.
JobManager* createTemporaryPagingAndJobManager();
// Adds the session's first volume (default size) to the manager behind the job manager.
bool addDefaultPagingVolume(JobManager* manager, const FileSpecifier& file);

}  // namespace Imgo
