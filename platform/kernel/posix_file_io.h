// Asynchronous positioned file I/O of the runtime layer on Linux: the ticket pool,
// the open-file table by numeric id, and the engine that runs requests through
// io_uring (one ring per thread) or, where that is not allowed, pread/pwrite.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kernel/posix_sync.h"
#include "runtime/file_io_ticket.h"

namespace Imgo {

class PosixIoEngine;

class PosixFileIOTicket final : public FileIOTicket {
public:
    PosixFileIOTicket() = default;
    PosixFileIOTicket(const PosixFileIOTicket&) = delete;
    PosixFileIOTicket& operator=(const PosixFileIOTicket&) = delete;

    void* buffer() override { return buffer_; }
    bool wait(unsigned int timeoutMs) override;
    bool wait() override { return wait(Event::kInfinite); }
    int state() override { return state_.load(std::memory_order_acquire); }
    int status() override { return status_.load(std::memory_order_acquire); }

private:
    friend class PosixIoEngine;
    friend class PosixTicketPool;
    friend class PosixRunTime;

    // Finished: complete, or failed (status NotIssued).
    bool finished() const
    {
        return state_.load(std::memory_order_acquire) == Complete ||
               status_.load(std::memory_order_acquire) == NotIssued;
    }

    bool inUse_ = false;
    void* buffer_ = nullptr;
    unsigned long long offset_ = 0;
    unsigned int bytes_ = 0;
    unsigned int done_ = 0;
    int fd_ = -1;
    bool isWrite_ = false;
    std::atomic<int> state_{NotPending};
    std::atomic<int> status_{NotIssued};
    PosixEvent event_;
    PosixIoEngine* engine_ = nullptr;
    void* ring_ = nullptr;  // the io_uring ring the request went to; null once it is synchronous
};

// The 200 tickets of the process's runtime. A request that finds every ticket in
// use waits until one is released.
class PosixTicketPool {
public:
    static constexpr int kTickets = 200;

    PosixTicketPool();
    PosixFileIOTicket* take();
    void give(PosixFileIOTicket* ticket);
    bool owns(const FileIOTicket* ticket) const;
    int inUse();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::array<PosixFileIOTicket, kTickets> tickets_;
};

// Open files by id (ids start at 1; the id of a closed file goes to the next file
// opened). Lookups hold a shared lock for as long as the caller uses the file, so a
// file cannot be closed under a request being started on it.
class PosixOpenFileList {
public:
    class Use {
    public:
        Use() = default;
        Use(std::shared_lock<std::shared_mutex> lock, int fd) : lock_(std::move(lock)), fd_(fd) {}
        int fd() const { return fd_; }
        explicit operator bool() const { return fd_ >= 0; }

    private:
        std::shared_lock<std::shared_mutex> lock_;
        int fd_ = -1;
    };

    ~PosixOpenFileList();
    int add(int fd, std::string name);
    Use use(int id);
    // Forgets the id and gives back its descriptor (-1 when the id is not open).
    int remove(int id);
    // Closes every file still open.
    void closeAll();
    std::string nameOf(int id);

private:
    struct Entry {
        int fd = -1;
        std::string name;
    };
    std::shared_mutex mutex_;
    std::vector<Entry> entries_;  // index id - 1
    std::vector<int> recycled_;   // ids of closed files, most recent last
};

// Runs requests. With io_uring each thread submits to a ring of its own (taken
// from a pool and returned when the thread ends); a waiter reaps the completions
// of the ring its ticket went to, so completions are delivered on the waiting
// thread. Requests that cannot go through a ring run synchronously at submission.
class PosixIoEngine {
public:
    // tryIoUring: reads through io_uring when the kernel allows it; writesToo: writes as well.
    PosixIoEngine(bool tryIoUring, bool writesToo);
    ~PosixIoEngine();
    PosixIoEngine(const PosixIoEngine&) = delete;
    PosixIoEngine& operator=(const PosixIoEngine&) = delete;

    bool usesIoUring() const { return ioUring_; }
    bool writesUseIoUring() const { return ioUring_ && ioUringWrites_; }
    // Starts the request described in the ticket (state Pending, status Issued).
    void submit(PosixFileIOTicket& ticket);
    // Waits until the ticket's request has finished or the deadline has passed.
    void waitFor(PosixFileIOTicket& ticket, std::chrono::steady_clock::time_point deadline);
    // Waits for every request still in flight.
    void drain();

    struct Ring;

private:
    friend struct ThreadRingLeases;
    Ring* ringForThisThread();
    void returnRing(Ring* ring);
    bool submitToRing(Ring& ring, PosixFileIOTicket& ticket);
    bool queueLocked(Ring& ring, PosixFileIOTicket& ticket);
    void reapLocked(Ring& ring);
    void handleCompletion(Ring& ring, PosixFileIOTicket& ticket, int result);
    static void runSynchronously(PosixFileIOTicket& ticket);
    static void complete(PosixFileIOTicket& ticket);
    static void fail(PosixFileIOTicket& ticket);

    bool ioUring_ = false;
    bool ioUringWrites_ = false;
    std::uint64_t serial_;
    std::mutex ringsMutex_;
    std::vector<std::unique_ptr<Ring>> rings_;
    std::vector<Ring*> freeRings_;
};

}  // namespace Imgo
