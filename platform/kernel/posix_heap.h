// PosixHeap: the tile heap of the runtime layer. Blocks come straight from the
// system (mmap); a fixed table of 512 entries tracks them. Freed blocks are kept for
// a request of the same size, up to a bound, and go back to the system past it or
// with the heap: read-ahead buffers come and go with every job, and fresh pages
// cost a fault each, which the kernel serialises between threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/tile_heap.h"

namespace Imgo {

class PosixHeap final : public TileHeap {
public:
    static constexpr int kMaxBlocks = 512;
    // Blocks larger than this are refused; callers shrink their request.
    static constexpr unsigned long long kMaxBlockBytes = 16ull << 30;
    // Freed blocks kept: at most this many, of at most half the capacity and this many bytes together.
    static constexpr std::size_t kMaxKeptBlocks = 32;
    static constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;

    // capacityUnits is clamped to 0x7FFFFFFF; unitKB must not be 0.
    PosixHeap(unsigned int unitKB, unsigned long long capacityUnits);
    ~PosixHeap() override;
    PosixHeap(const PosixHeap&) = delete;
    PosixHeap& operator=(const PosixHeap&) = delete;

    void* allocate(unsigned int units, unsigned int timeoutMs) override;
    void* allocate(unsigned int units) override;
    void* allocateUnchecked(unsigned int units) override;
    void* lockBlock(void*& block) override { return block; }
    void unlockBlock(void*&) override {}
    void free(void*& block) override;
    int freeUnits() override;
    int capacityUnits() override { return capacity_.load(std::memory_order_relaxed); }
    unsigned int unitBytes() override { return unitKB_ * 1024u; }

    int usedUnits() const { return used_.load(std::memory_order_relaxed); }
    int blockCount();
    std::size_t keptBytes();

private:
    struct Entry {
        unsigned int units = 0;
        void* address = nullptr;
        std::size_t bytes = 0;
    };

    // Step 3 of an allocation, under the mutex.
    void* commitLocked(unsigned int units);
    // Keeps a freed block or gives it back to the system, under the mutex.
    void keep(void* address, std::size_t bytes);

    std::atomic<int> used_{0};
    std::mutex mutex_;
    unsigned int unitKB_;
    std::atomic<int> capacity_;
    int blocks_ = 0;
    Entry table_[kMaxBlocks];
    struct Kept {
        void* address;
        std::size_t bytes;
    };
    std::vector<Kept> kept_;  // oldest first
    std::size_t keptBytes_ = 0;
};

}  // namespace Imgo
