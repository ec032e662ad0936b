// PosixHeap: the budget rules of the tile heap. A request may over-commit the
// capacity a little; an outsize first request raises the capacity for good.
#include "kernel/posix_heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <iterator>

namespace Imgo {

// Hands out blocks of whole units and counts them against a capacity, which allocate enforces and
// allocateUnchecked does not. Both end in commitLocked, which claims a table entry and then reuses
// a kept block of the same byte size or maps a new one. free finds the address in that table and
// passes the block to keep. The mutex guards the table, the kept list and the block count; used_
// and capacity_ are atomics, so they can be read without it.
PosixHeap::PosixHeap(unsigned int unitKB, unsigned long long capacityUnits)
    : unitKB_(unitKB == 0 ? 1u : unitKB),
      capacity_(int(capacityUnits > 0x7FFFFFFFull ? 0x7FFFFFFFull : capacityUnits))
{
}

PosixHeap::~PosixHeap()
{
    for (Entry& entry : table_) {
        if (entry.address != nullptr)
            munmap(entry.address, entry.bytes);
    }
    for (const Kept& kept : kept_)
        munmap(kept.address, kept.bytes);
}

void* PosixHeap::allocate(unsigned int units, unsigned int)
{
    // The timeout is unused: a request that does not fit fails at once instead of waiting for a
    // free.
    return allocate(units);
}

void* PosixHeap::allocate(unsigned int units)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const long long used = used_.load(std::memory_order_relaxed);
    if (units == 0 || blocks_ >= kMaxBlocks || used + units > 0x7FFFFFFFll)
        return nullptr;
    long long capacity = capacity_.load(std::memory_order_relaxed);
    if (used + units > capacity) {
        // With capacity 100 and nothing in use, a request for 201 units raises the capacity to 203
        // and then fits.
        if (used == 0 && (long long)units > 2 * capacity) {
            capacity = (long long)units + 2;
            if (capacity > 0x7FFFFFFFll)
                capacity = 0x7FFFFFFFll;
            capacity_.store(int(capacity), std::memory_order_relaxed);
        }
        // Over-committing needs at most a third of the capacity in use and an excess of at most
        // half. At capacity 300 with 100 used, 350 units pass (excess 150); with 101 used they are
        // refused.
        if (used > capacity / 3 || used + units - capacity > capacity / 2)
            return nullptr;
    }
    return commitLocked(units);
}

void* PosixHeap::allocateUnchecked(unsigned int units)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const long long used = used_.load(std::memory_order_relaxed);
    if (units == 0 || blocks_ >= kMaxBlocks || used + units > 0x7FFFFFFFll)
        return nullptr;
    // The units still count as used, so later calls to allocate see a fuller heap.
    return commitLocked(units);
}

void* PosixHeap::commitLocked(unsigned int units)
{
    // 64-bit byte count: a block is never undersized by overflow.
    const unsigned long long bytes = (unsigned long long)units * unitKB_ * 1024ull;
    if (bytes > kMaxBlockBytes)
        return nullptr;
    Entry* entry = nullptr;
    for (Entry& candidate : table_) {
        if (candidate.address == nullptr) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr)
        return nullptr;
    void* address = nullptr;
    // Searches newest first. A reused block still holds its old contents, whereas a fresh mapping
    // is zeroed.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
        if (it->bytes == std::size_t(bytes)) {
            address = it->address;
            keptBytes_ -= it->bytes;
            kept_.erase(std::next(it).base());
            break;
        }
    if (address == nullptr) {
        address = mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            return nullptr;
    }
    entry->units = units;
    entry->address = address;
    entry->bytes = std::size_t(bytes);
    used_.fetch_add(int(units), std::memory_order_relaxed);
    ++blocks_;
    return address;
}

void PosixHeap::free(void*& block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    for (Entry& entry : table_) {
        // An address not in the table is ignored and the caller's pointer stays as it was.
        if (entry.address == block) {
            keep(entry.address, entry.bytes);
            used_.fetch_sub(int(entry.units), std::memory_order_relaxed);
            --blocks_;
            entry = Entry{};
            block = nullptr;
            return;
        }
    }
}

void PosixHeap::keep(void* address, std::size_t bytes)
{
    const std::size_t capacityBytes = std::size_t(capacity_.load(std::memory_order_relaxed)) * unitKB_ * 1024u;
    const std::size_t limit = std::min(kMaxKeptBytes, capacityBytes / 2);
    // A block above the limit could never fit, so it is unmapped before any kept block is evicted
    // for it. This also guarantees that the loop below ends, at the latest with an empty list.
    if (bytes > limit) {
        munmap(address, bytes);
        return;
    }
    // The oldest kept blocks make room.
    while (!kept_.empty() && (kept_.size() >= kMaxKeptBlocks || keptBytes_ + bytes > limit)) {
        munmap(kept_.front().address, kept_.front().bytes);
        keptBytes_ -= kept_.front().bytes;
        kept_.erase(kept_.begin());
    }
    kept_.push_back(Kept{address, bytes});
    keptBytes_ += bytes;
}

std::size_t PosixHeap::keptBytes()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return keptBytes_;
}

int PosixHeap::freeUnits()
{
    const int used = used_.load(std::memory_order_relaxed);
    const int capacity = capacity_.load(std::memory_order_relaxed);
    // Over-commitment can push used past capacity, so 120 used of 100 gives 0, not -20.
    return used >= capacity ? 0 : capacity - used;
}

int PosixHeap::blockCount()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return blocks_;
}

}  // namespace Imgo
