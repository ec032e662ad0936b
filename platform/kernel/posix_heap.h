// PosixHeap: the tile heap of the runtime layer. Blocks come straight from the
// system (mmap) and go back on free; a fixed table of 512 entries tracks them.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "runtime/tile_heap.h"

namespace Imgo {

class PosixHeap final : public TileHeap {
public:
    static constexpr int kMaxBlocks = 512;
    // Blocks larger than this are refused; callers shrink their request.
    static constexpr unsigned long long kMaxBlockBytes = 16ull << 30;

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

private:
    struct Entry {
        unsigned int units = 0;
        void* address = nullptr;
        std::size_t bytes = 0;
    };

    // Step 3 of an allocation, under the mutex.
    void* commitLocked(unsigned int units);

    std::atomic<int> used_{0};
    std::mutex mutex_;
    unsigned int unitKB_;
    std::atomic<int> capacity_;
    int blocks_ = 0;
    Entry table_[kMaxBlocks];
};

}  // namespace Imgo
