// PosixRunTime: the runtime layer on Linux. Every service the toolkit needs of
// the operating system (locks, events, memory and disk queries, files, I/O
// tickets, text conversion, default allocators) goes through this one object.
#pragma once

#include <memory>

#include "kernel/posix_file_io.h"
#include "runtime/default_allocators.h"
#include "runtime/runtime_interface.h"

namespace Imgo {

class PosixRunTime final : public RunTimeInterface {
public:
    enum class IoMode {
        // Reads through io_uring when the kernel allows it (pages already in the
        // page cache are copied at submission); writes with pwrite at submission,
        // since buffered writes on file systems without asynchronous buffered writes
        // (ext4) are handed to kernel workers and run many times slower than pwrite,
        // which returns once the data is in the page cache.
        Automatic,
        Synchronous,    // every request with pread/pwrite at submission
        IoUringForAll,  // reads and writes through io_uring when the kernel allows it
    };

    explicit PosixRunTime(IoMode mode = IoMode::Automatic);
    ~PosixRunTime() override;
    PosixRunTime(const PosixRunTime&) = delete;
    PosixRunTime& operator=(const PosixRunTime&) = delete;

    double hypot(double a, double b) override;
    ReadManyWriteOneLock* newReadManyWriteOneLock() override;
    MutexLock* newMutexLock() override;
    Event* newEvent() override;
    bool physicalMemory(unsigned& totalKB, unsigned& availableKB) override;
    TileHeap* newTileHeap(unsigned unitKB, unsigned capacityUnits) override;
    unsigned long long freeDiskSpace(const StringBuffer& path) override;
    int openFileForRead(const FileSpecifier* file) override;
    int createFileForWrite(const FileSpecifier* file) override;
    int createTemporaryFile(const FileSpecifier* file) override;
    long long setFileSize(int fileId, long long bytes) override;
    void closeFile(int fileId) override;
    FileIOTicket* readAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId) override;
    FileIOTicket* writeAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId) override;
    void releaseTicket(FileIOTicket* ticket) override;
    void convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type) override;
    void toWideString(const StringBuffer& from, StringBuffer& to) override;
    int multiByteStringBytes(const unsigned char* text) override;
    void assertionFailed(const char* expression, const char* file, unsigned line) override;
    void reserved20() override {}
    int reserved21() override { return 0; }
    int reserved22() override { return 0; }
    void reserved23() override {}
    bool isLoggingEnabled() override;
    MemoryAllocatorInterface* defaultMemoryAllocator() override { return &memoryAllocator_; }
    MemoryAllocatorInterface* defaultLargeMemoryAllocator() override { return &largeMemoryAllocator_; }
    FixedBlockHeapCreatorInterface* defaultFixedBlockHeapCreator() override { return &heapCreator_; }
    virtual void reserved28() {}

    // Whether reads (and writes) go through io_uring.
    bool usesIoUring() const { return engine_.usesIoUring(); }
    bool writesUseIoUring() const { return engine_.writesUseIoUring(); }
    // Enters a descriptor the caller opened itself in the open-file table (the
    // runtime closes it with closeFile); for tools and benchmarks. The id, or -1.
    int adoptFile(int fd, const FileSpecifier* file);
    int ticketsInUse() { return tickets_.inUse(); }

    // Memory the process can really use, in KB: min(RLIMIT_AS, physical memory).
    static unsigned long long usableVirtualMemoryKB();
    // Opens a file that nobody else can open and that vanishes when closed: an
    // unnamed file in the path's directory, or (where the file system cannot make
    // one, or allowUnnamed is false) the path itself created exclusively without
    // following links, mode 0600, and unlinked at once. -1 on failure.
    static int openTemporaryFile(const char* utf8Path, bool allowUnnamed = true);

private:
    FileIOTicket* startRequest(void* buffer, unsigned bytes, unsigned long long offset, int fileId, bool isWrite);
    int addOpenFile(int fd, const FileSpecifier* file);

    DefaultFixedBlockHeapCreator heapCreator_;
    DefaultLargeMemoryAllocator largeMemoryAllocator_;
    DefaultMemoryAllocator memoryAllocator_;
    PosixTicketPool tickets_;  // outlives the engine, which drains into it
    PosixOpenFileList files_;
    PosixIoEngine engine_;
};

// Builds the runtime for a session (which declares it in runtime/session_services.h).
// The environment variable PIXMERE_SYNC_IO=1 forces the synchronous pread/pwrite path
// for the whole process.
RunTimeInterface* createPosixRunTime();

}  // namespace Imgo
