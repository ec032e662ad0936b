// A runtime layer that hands every call to a real PosixRunTime while recording the
// ticket traffic and letting a test fake the free disk space or failing requests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kernel/posix_runtime.h"

namespace ImgoTest {

// Sits between the code under test and a real PosixRunTime, so file requests truly run while a
// test watches or disturbs them. Reads and writes are logged and counted, then forwarded, and the
// ticket that comes back is wrapped in a GatedTicket if its buffer lies in the held range. A
// wrapped ticket blocks in wait until openGate, which lets a test freeze a thread at a known
// point: call holdWaitsOn, start the work, check waitersAtGate, then open the gate. Tickets must
// come back through releaseTicket, which removes the wrapper.
class SpyRunTime final : public Imgo::RunTimeInterface {
public:
    explicit SpyRunTime(Imgo::PosixRunTime::IoMode mode = Imgo::PosixRunTime::IoMode::Automatic)
        : real_(std::make_unique<Imgo::PosixRunTime>(mode))
    {
    }

    // Calls made through this reference bypass the log, the counters and the gate.
    Imgo::PosixRunTime& real() { return *real_; }

    // Test controls.
    std::optional<unsigned long long> freeDisk;
    // Atomic so a test can switch failures on or off while other threads issue requests.
    std::atomic<bool> failReads{false};
    std::atomic<bool> failWrites{false};

    // 'R' a read started, 'W' a write started, 'X' a ticket released.
    std::string log()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return log_;
    }
    // Empties the log only; the totals from reads() and writes() keep running.
    void clearLog()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        log_.clear();
    }
    int reads() const { return reads_; }
    int writes() const { return writes_; }

    // Holds every wait on a request whose buffer lies in [begin, begin + bytes) until
    // openGate; the requests themselves go out at once.
    void holdWaitsOn(const void* begin, std::size_t bytes)
    {
        // Affects requests started from now on, because the choice to wrap is made when a ticket
        // is created. A second call replaces the earlier range.
        std::lock_guard<std::mutex> guard(gateMutex_);
        held_ = static_cast<const unsigned char*>(begin);
        heldBytes_ = bytes;
        gateOpen_ = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> guard(gateMutex_);
            gateOpen_ = true;
        }
        // One condition variable serves both the held threads and waitersAtGate, so all must wake
        // and test their own condition.
        gateChanged_.notify_all();
    }
    // True once that many threads wait at the closed gate.
    bool waitersAtGate(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(gateMutex_);
        // On timeout the predicate is tested one last time and its value returned, so false means
        // too few threads had arrived.
        return gateChanged_.wait_for(lock, timeout, [&] { return atGate_ >= count; });
    }

    double hypot(double a, double b) override { return real_->hypot(a, b); }
    Imgo::ReadManyWriteOneLock* newReadManyWriteOneLock() override { return real_->newReadManyWriteOneLock(); }
    Imgo::MutexLock* newMutexLock() override { return real_->newMutexLock(); }
    Imgo::Event* newEvent() override { return real_->newEvent(); }
    bool physicalMemory(unsigned& total, unsigned& available) override { return real_->physicalMemory(total, available); }
    Imgo::TileHeap* newTileHeap(unsigned unitKB, unsigned units) override { return real_->newTileHeap(unitKB, units); }
    unsigned long long freeDiskSpace(const Imgo::StringBuffer& path) override
    {
        // Tests whether a value is present, not whether it is nonzero, so a faked 0 reports a full
        // disk.
        return freeDisk ? *freeDisk : real_->freeDiskSpace(path);
    }
    int openFileForRead(const Imgo::FileSpecifier* f) override { return real_->openFileForRead(f); }
    int createFileForWrite(const Imgo::FileSpecifier* f) override { return real_->createFileForWrite(f); }
    int createTemporaryFile(const Imgo::FileSpecifier* f) override { return real_->createTemporaryFile(f); }
    long long setFileSize(int id, long long bytes) override { return real_->setFileSize(id, bytes); }
    void closeFile(int id) override { real_->closeFile(id); }
    Imgo::FileIOTicket* readAsync(void* buffer, unsigned bytes, unsigned long long offset, int id) override
    {
        // Recorded before forwarding, so a request that is made to fail still appears in the log
        // and the count.
        record('R');
        ++reads_;
        // A forced failure swaps the file id for -1, never a valid POSIX descriptor, so the error
        // arises in the real layer. The request is issued before gated sees its ticket, so only
        // the wait is held back.
        return gated(real_->readAsync(buffer, bytes, offset, failReads ? -1 : id), buffer);
    }
    Imgo::FileIOTicket* writeAsync(void* buffer, unsigned bytes, unsigned long long offset, int id) override
    {
        record('W');
        ++writes_;
        return gated(real_->writeAsync(buffer, bytes, offset, failWrites ? -1 : id), buffer);
    }
    void releaseTicket(Imgo::FileIOTicket* ticket) override
    {
        record('X');
        // The real layer must get back the ticket it created, so the wrapper is taken off first
        // and deleted here.
        if (auto* held = dynamic_cast<GatedTicket*>(ticket)) {
            real_->releaseTicket(held->real);
            delete held;
            return;
        }
        real_->releaseTicket(ticket);
    }
    void convertString(const Imgo::StringBuffer& from, Imgo::StringBuffer& to,
                       Imgo::StringBuffer::CharacterType type) override
    {
        real_->convertString(from, to, type);
    }
    void toWideString(const Imgo::StringBuffer& from, Imgo::StringBuffer& to) override { real_->toWideString(from, to); }
    int multiByteStringBytes(const unsigned char* s) override { return real_->multiByteStringBytes(s); }
    void assertionFailed(const char* e, const char* f, unsigned l) override { real_->assertionFailed(e, f, l); }
    // The four reserved slots are answered here and not forwarded to the real layer.
    void reserved20() override {}
    int reserved21() override { return 0; }
    int reserved22() override { return 0; }
    void reserved23() override {}
    bool isLoggingEnabled() override { return real_->isLoggingEnabled(); }
    Imgo::MemoryAllocatorInterface* defaultMemoryAllocator() override { return real_->defaultMemoryAllocator(); }
    Imgo::MemoryAllocatorInterface* defaultLargeMemoryAllocator() override
    {
        return real_->defaultLargeMemoryAllocator();
    }
    Imgo::FixedBlockHeapCreatorInterface* defaultFixedBlockHeapCreator() override
    {
        return real_->defaultFixedBlockHeapCreator();
    }

private:
    // A real ticket whose waits first pass the gate.
    class GatedTicket final : public Imgo::FileIOTicket {
    public:
        // Does not own the real ticket: deleting the wrapper alone would leave that one
        // unreleased.
        GatedTicket(Imgo::FileIOTicket* ticket, SpyRunTime* owner) : real(ticket), owner_(owner) {}
        void* buffer() override { return real->buffer(); }
        bool wait(unsigned int timeoutMs) override
        {
            // Time spent at the gate does not count against timeoutMs, so the call can last longer
            // than the caller asked.
            owner_->passGate();
            return real->wait(timeoutMs);
        }
        bool wait() override
        {
            owner_->passGate();
            return real->wait();
        }
        // state and status skip the gate, so a caller that polls sees real progress even while
        // waits are held.
        int state() override { return real->state(); }
        int status() override { return real->status(); }
        Imgo::FileIOTicket* const real;

    private:
        // A plain pointer, so the spy must outlive the tickets it has wrapped.
        SpyRunTime* owner_;
    };

    Imgo::FileIOTicket* gated(Imgo::FileIOTicket* ticket, const void* buffer)
    {
        std::lock_guard<std::mutex> guard(gateMutex_);
        const auto* at = static_cast<const unsigned char*>(buffer);
        // Only the start of the buffer is compared, in a half-open range: with 100 bytes held from
        // address 1000, buffers starting at 1000 and 1099 are gated and one at 1100 is not. A
        // ticket returned unwrapped here stays ungated even if the gate closes later.
        if (gateOpen_ || held_ == nullptr || at < held_ || at >= held_ + heldBytes_)
            return ticket;
        return new GatedTicket(ticket, this);
    }
    void passGate()
    {
        std::unique_lock<std::mutex> lock(gateMutex_);
        // Counted and announced before blocking, so waitersAtGate can notice the arrival. The wait
        // gives up gateMutex_, which lets openGate take it; with the gate already open, the thread
        // passes straight through.
        ++atGate_;
        gateChanged_.notify_all();
        gateChanged_.wait(lock, [&] { return gateOpen_; });
        --atGate_;
    }

    void record(char c)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        log_.push_back(c);
    }

    std::unique_ptr<Imgo::PosixRunTime> real_;
    // Guards log_ alone; the gate fields below have their own mutex.
    std::mutex mutex_;
    std::string log_;
    std::atomic<int> reads_{0};
    std::atomic<int> writes_{0};
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    // Open at first, so no ticket is wrapped until holdWaitsOn is called.
    bool gateOpen_ = true;
    // Used only for address comparison; the memory is neither owned nor read.
    const unsigned char* held_ = nullptr;
    std::size_t heldBytes_ = 0;
    int atGate_ = 0;
};

}  // namespace ImgoTest
