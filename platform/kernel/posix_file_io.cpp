// Ticket pool, open-file table and the I/O engine. A completion with an error or
// fewer bytes than asked (after retrying the rest) marks its ticket failed.
#include "kernel/posix_file_io.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_map>
#include <utility>

#if PIXMERE_HAVE_URING
#include <liburing.h>
#endif

namespace Imgo {

using Clock = std::chrono::steady_clock;

// ---- tickets ----

bool PosixFileIOTicket::wait(unsigned int timeoutMs)
{
    if (status() == NotIssued)
        return false;
    if (state() == Complete)
        return true;
    if (ring_ != nullptr && engine_ != nullptr) {
        const auto deadline =
            timeoutMs == Event::kInfinite ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
        engine_->waitFor(*this, deadline);
    }
    if (state() == Complete)
        return true;
    if (status() != NotIssued)
        state_.store(Pending, std::memory_order_release);
    return false;
}

PosixTicketPool::PosixTicketPool() = default;

PosixFileIOTicket* PosixTicketPool::take()
{
    std::unique_lock<std::mutex> guard(mutex_);
    for (;;) {
        for (PosixFileIOTicket& ticket : tickets_) {
            if (!ticket.inUse_) {
                ticket.inUse_ = true;
                return &ticket;
            }
        }
        released_.wait(guard);
    }
}

void PosixTicketPool::give(PosixFileIOTicket* ticket)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ticket->inUse_ = false;
    }
    released_.notify_one();
}

bool PosixTicketPool::owns(const FileIOTicket* ticket) const
{
    return ticket >= static_cast<const FileIOTicket*>(&tickets_.front()) &&
           ticket <= static_cast<const FileIOTicket*>(&tickets_.back());
}

int PosixTicketPool::inUse()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return int(std::count_if(tickets_.begin(), tickets_.end(), [](const PosixFileIOTicket& t) { return t.inUse_; }));
}

// ---- open files ----

PosixOpenFileList::~PosixOpenFileList()
{
    closeAll();
}

int PosixOpenFileList::add(int fd, std::string name)
{
    std::unique_lock<std::shared_mutex> guard(mutex_);
    int id;
    if (!recycled_.empty()) {
        id = recycled_.back();
        recycled_.pop_back();
    } else {
        entries_.emplace_back();
        id = int(entries_.size());
    }
    entries_[std::size_t(id - 1)] = Entry{fd, std::move(name)};
    return id;
}

PosixOpenFileList::Use PosixOpenFileList::use(int id)
{
    std::shared_lock<std::shared_mutex> guard(mutex_);
    if (id < 1 || std::size_t(id) > entries_.size() || entries_[std::size_t(id - 1)].fd < 0)
        return Use();
    const int fd = entries_[std::size_t(id - 1)].fd;
    return Use(std::move(guard), fd);
}

int PosixOpenFileList::remove(int id)
{
    std::unique_lock<std::shared_mutex> guard(mutex_);
    if (id < 1 || std::size_t(id) > entries_.size() || entries_[std::size_t(id - 1)].fd < 0)
        return -1;
    Entry& entry = entries_[std::size_t(id - 1)];
    const int fd = entry.fd;
    entry = Entry{};
    recycled_.push_back(id);
    return fd;
}

void PosixOpenFileList::closeAll()
{
    std::unique_lock<std::shared_mutex> guard(mutex_);
    for (Entry& entry : entries_) {
        if (entry.fd >= 0)
            ::close(entry.fd);
        entry = Entry{};
    }
    entries_.clear();
    recycled_.clear();
}

std::string PosixOpenFileList::nameOf(int id)
{
    std::shared_lock<std::shared_mutex> guard(mutex_);
    if (id < 1 || std::size_t(id) > entries_.size() || entries_[std::size_t(id - 1)].fd < 0)
        return std::string();
    return entries_[std::size_t(id - 1)].name;
}

// ---- engine ----

namespace {

std::atomic<std::uint64_t> g_nextEngineSerial{1};

// Live engines by serial, so that a thread ending after its engine is gone does
// not hand a ring back to freed memory. The lock and the closed flag are trivially
// destructible: a thread that ends after the module's statics are gone (at process
// exit) finds the registry closed rather than freed, and a module that is unloaded
// leaves nothing of it behind.
constinit std::mutex g_registryMutex;
constinit bool g_registryClosed = false;  // guarded by g_registryMutex

struct EngineRegistry {
    std::unordered_map<std::uint64_t, PosixIoEngine*> engines;

    ~EngineRegistry()
    {
        std::lock_guard<std::mutex> guard(g_registryMutex);
        g_registryClosed = true;
        engines.clear();
    }
};

// Runs f on the live engines under the registry's lock; nothing once it is closed.
template <class F>
void withEngines(F&& f)
{
    static EngineRegistry registry;
    std::lock_guard<std::mutex> guard(g_registryMutex);
    if (!g_registryClosed)
        f(registry.engines);
}

}  // namespace

#if PIXMERE_HAVE_URING

struct PosixIoEngine::Ring {
    std::mutex mutex;
    io_uring ring{};
    unsigned int inflight = 0;  // guarded by mutex
};

namespace {

constexpr unsigned int kRingEntries = 256;  // more than the ticket pool: the queue never fills

}  // namespace

// The rings this thread has leased, one per engine it used.
struct ThreadRingLeases {
    std::vector<std::pair<std::uint64_t, PosixIoEngine::Ring*>> leases;

    ~ThreadRingLeases()
    {
        withEngines([&](auto& engines) {
            for (auto& [serial, ring] : leases) {
                auto it = engines.find(serial);
                if (it != engines.end())
                    it->second->returnRing(ring);
            }
        });
    }
};

namespace {
thread_local ThreadRingLeases t_leases;
}  // namespace

PosixIoEngine::PosixIoEngine(bool tryIoUring, bool writesToo)
    : ioUringWrites_(writesToo), serial_(g_nextEngineSerial.fetch_add(1))
{
    if (tryIoUring) {
        auto ring = std::make_unique<Ring>();
        if (io_uring_queue_init(kRingEntries, &ring->ring, 0) == 0) {
            ioUring_ = true;
            freeRings_.push_back(ring.get());
            rings_.push_back(std::move(ring));
        }
    }
    withEngines([&](auto& engines) { engines[serial_] = this; });
}

PosixIoEngine::~PosixIoEngine()
{
    withEngines([&](auto& engines) { engines.erase(serial_); });
    drain();
    for (auto& ring : rings_)
        io_uring_queue_exit(&ring->ring);
}

PosixIoEngine::Ring* PosixIoEngine::ringForThisThread()
{
    for (auto& [serial, ring] : t_leases.leases)
        if (serial == serial_)
            return ring;
    {
        // Forget leases of engines that are gone before taking a new one.
        auto& leases = t_leases.leases;
        withEngines([&](auto& engines) {
            leases.erase(std::remove_if(leases.begin(), leases.end(),
                                        [&](const auto& lease) { return engines.count(lease.first) == 0; }),
                         leases.end());
        });
    }
    Ring* ring = nullptr;
    {
        std::lock_guard<std::mutex> guard(ringsMutex_);
        if (!freeRings_.empty()) {
            ring = freeRings_.back();
            freeRings_.pop_back();
        } else {
            auto fresh = std::make_unique<Ring>();
            if (io_uring_queue_init(kRingEntries, &fresh->ring, 0) != 0)
                return nullptr;
            ring = fresh.get();
            rings_.push_back(std::move(fresh));
        }
    }
    t_leases.leases.emplace_back(serial_, ring);
    return ring;
}

void PosixIoEngine::returnRing(Ring* ring)
{
    std::lock_guard<std::mutex> guard(ringsMutex_);
    freeRings_.push_back(ring);
}

bool PosixIoEngine::queueLocked(Ring& ring, PosixFileIOTicket& ticket)
{
    io_uring_sqe* sqe = io_uring_get_sqe(&ring.ring);
    if (sqe == nullptr) {
        io_uring_submit(&ring.ring);
        sqe = io_uring_get_sqe(&ring.ring);
        if (sqe == nullptr)
            return false;
    }
    unsigned char* at = static_cast<unsigned char*>(ticket.buffer_) + ticket.done_;
    const unsigned int rest = ticket.bytes_ - ticket.done_;
    const unsigned long long offset = ticket.offset_ + ticket.done_;
    if (ticket.isWrite_)
        io_uring_prep_write(sqe, ticket.fd_, at, rest, offset);
    else
        io_uring_prep_read(sqe, ticket.fd_, at, rest, offset);
    io_uring_sqe_set_data(sqe, &ticket);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int rc = io_uring_submit(&ring.ring);
        if (rc >= 0)
            return true;
        if (rc != -EINTR && rc != -EAGAIN && rc != -EBUSY)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The entry is already in the queue: make it a no-op so a later submission
    // cannot start a request its caller has been told failed.
    io_uring_prep_nop(sqe);
    io_uring_sqe_set_data(sqe, nullptr);
    return false;
}

bool PosixIoEngine::submitToRing(Ring& ring, PosixFileIOTicket& ticket)
{
    std::lock_guard<std::mutex> guard(ring.mutex);
    ticket.ring_ = &ring;
    if (!queueLocked(ring, ticket)) {
        ticket.ring_ = nullptr;
        return false;
    }
    ++ring.inflight;
    return true;
}

void PosixIoEngine::reapLocked(Ring& ring)
{
    io_uring_cqe* cqes[64];
    for (;;) {
        const unsigned int n = io_uring_peek_batch_cqe(&ring.ring, cqes, 64);
        if (n == 0)
            return;
        std::pair<PosixFileIOTicket*, int> done[64];
        for (unsigned int i = 0; i < n; ++i)
            done[i] = {static_cast<PosixFileIOTicket*>(io_uring_cqe_get_data(cqes[i])), cqes[i]->res};
        io_uring_cq_advance(&ring.ring, n);
        // Handled after advancing: a retry may queue new entries.
        for (unsigned int i = 0; i < n; ++i)
            if (done[i].first != nullptr)
                handleCompletion(ring, *done[i].first, done[i].second);
    }
}

void PosixIoEngine::handleCompletion(Ring& ring, PosixFileIOTicket& ticket, int result)
{
    bool retry = false;
    bool ok = false;
    if (result == -EINTR || result == -EAGAIN || result == -ECANCELED) {
        retry = true;
    } else if (result > 0) {
        ticket.done_ += unsigned(result);
        ok = ticket.done_ >= ticket.bytes_;
        retry = !ok;
    } else if (result == 0 && ticket.done_ >= ticket.bytes_) {
        ok = true;
    }
    if (retry && queueLocked(ring, ticket))
        return;
    --ring.inflight;
    if (ok)
        complete(ticket);
    else
        fail(ticket);
}

// Copies what the page cache already holds, never waiting for the disk; true when
// that was the whole request (what is left, if anything, goes to the ring).
static bool readCachedPart(int fd, void* buffer, unsigned int bytes, unsigned long long offset, unsigned int& done)
{
    while (done < bytes) {
        iovec piece{static_cast<unsigned char*>(buffer) + done, bytes - done};
        const ssize_t n = ::preadv2(fd, &piece, 1, off_t(offset + done), RWF_NOWAIT);
        if (n <= 0)
            return false;
        done += unsigned(n);
    }
    return true;
}

void PosixIoEngine::submit(PosixFileIOTicket& ticket)
{
    ticket.engine_ = this;
    ticket.ring_ = nullptr;
    if (ioUring_ && ticket.bytes_ > 0 && (!ticket.isWrite_ || ioUringWrites_)) {
        // With pwrite writes, reads of pages in the page cache are copied at
        // submission as pread would copy them (a ring round trip costs some 15% more
        // for them); only what must wait for the disk goes through the ring. Reading
        // and writing through the ring keeps every read on the ring.
        if (!ticket.isWrite_ && !ioUringWrites_ &&
            readCachedPart(ticket.fd_, ticket.buffer_, ticket.bytes_, ticket.offset_, ticket.done_)) {
            complete(ticket);
            return;
        }
        Ring* ring = ringForThisThread();
        if (ring != nullptr && submitToRing(*ring, ticket))
            return;
    }
    runSynchronously(ticket);
}

void PosixIoEngine::waitFor(PosixFileIOTicket& ticket, Clock::time_point deadline)
{
    Ring* ring = static_cast<Ring*>(ticket.ring_);
    if (ring == nullptr)
        return;
    const bool unlimited = deadline == Clock::time_point::max();
    while (!ticket.finished()) {
        if (unlimited) {
            ring->mutex.lock();
        } else {
            // Another waiter holds the ring only for a slice at a time.
            while (!ring->mutex.try_lock()) {
                if (Clock::now() >= deadline)
                    return;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        reapLocked(*ring);
        if (!ticket.finished()) {
            const auto now = Clock::now();
            if (!unlimited && now >= deadline) {
                ring->mutex.unlock();
                return;
            }
            // Sleep in the kernel for the next completion, in slices so that the
            // mutex is not held for long when several threads share the ring.
            auto slice = std::chrono::nanoseconds(std::chrono::milliseconds(50));
            if (!unlimited)
                slice = std::min<std::chrono::nanoseconds>(slice, deadline - now);
            __kernel_timespec ts{};
            ts.tv_sec = slice.count() / 1000000000;
            ts.tv_nsec = slice.count() % 1000000000;
            io_uring_cqe* cqe = nullptr;
            io_uring_wait_cqe_timeout(&ring->ring, &cqe, &ts);
            reapLocked(*ring);
        }
        ring->mutex.unlock();
    }
}

void PosixIoEngine::drain()
{
    for (auto& ring : rings_) {
        std::lock_guard<std::mutex> guard(ring->mutex);
        while (ring->inflight > 0) {
            __kernel_timespec ts{};
            ts.tv_nsec = 100000000;
            io_uring_cqe* cqe = nullptr;
            io_uring_wait_cqe_timeout(&ring->ring, &cqe, &ts);
            reapLocked(*ring);
        }
        reapLocked(*ring);
    }
}

#else  // no io_uring at build time: every request is synchronous

struct PosixIoEngine::Ring {};
struct ThreadRingLeases {};

PosixIoEngine::PosixIoEngine(bool, bool) : serial_(g_nextEngineSerial.fetch_add(1)) {}
PosixIoEngine::~PosixIoEngine() = default;
PosixIoEngine::Ring* PosixIoEngine::ringForThisThread() { return nullptr; }
void PosixIoEngine::returnRing(Ring*) {}
bool PosixIoEngine::submitToRing(Ring&, PosixFileIOTicket&) { return false; }
bool PosixIoEngine::queueLocked(Ring&, PosixFileIOTicket&) { return false; }
void PosixIoEngine::reapLocked(Ring&) {}
void PosixIoEngine::handleCompletion(Ring&, PosixFileIOTicket&, int) {}
void PosixIoEngine::submit(PosixFileIOTicket& ticket)
{
    ticket.engine_ = this;
    ticket.ring_ = nullptr;
    runSynchronously(ticket);
}
void PosixIoEngine::waitFor(PosixFileIOTicket&, Clock::time_point) {}
void PosixIoEngine::drain() {}

#endif

void PosixIoEngine::runSynchronously(PosixFileIOTicket& ticket)
{
    auto* bytes = static_cast<unsigned char*>(ticket.buffer_);
    int shortOfMemory = 0;
    while (ticket.done_ < ticket.bytes_) {
        const std::size_t rest = ticket.bytes_ - ticket.done_;
        const off_t offset = off_t(ticket.offset_ + ticket.done_);
        const ssize_t n = ticket.isWrite_ ? ::pwrite(ticket.fd_, bytes + ticket.done_, rest, offset)
                                          : ::pread(ticket.fd_, bytes + ticket.done_, rest, offset);
        if (n > 0) {
            ticket.done_ += unsigned(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0 && errno == ENOMEM && ++shortOfMemory < 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // End of file before the count, a full disk, a file-size limit or an I/O error.
        fail(ticket);
        return;
    }
    complete(ticket);
}

void PosixIoEngine::complete(PosixFileIOTicket& ticket)
{
    ticket.state_.store(FileIOTicket::Complete, std::memory_order_release);
    ticket.event_.set(true);
}

void PosixIoEngine::fail(PosixFileIOTicket& ticket)
{
    ticket.status_.store(FileIOTicket::NotIssued, std::memory_order_release);
    ticket.state_.store(FileIOTicket::NotPending, std::memory_order_release);
    ticket.event_.set(true);
}

}  // namespace Imgo
