// The runtime layer's default allocators: general (malloc), large-block (mmap),
// fixed small blocks in 16 KB pages, fixed large blocks, and their creator.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "runtime/light_mutex.h"
#include "runtime/memory_allocator.h"

namespace Imgo {

class DefaultMemoryAllocator final : public MemoryAllocatorInterface {
public:
    void* allocate(unsigned int bytes) override;
    void free(void*& block) override;  // clears the pointer
    int granularity() override { return 1; }
};

// Whole pages straight from the system, returned to it on free. A header page in
// front of each block records its length.
class DefaultLargeMemoryAllocator final : public MemoryAllocatorInterface {
public:
    void* allocate(unsigned int bytes) override;
    void free(void*& block) override;  // clears the pointer
    int granularity() override;
};

// Blocks below 256 bytes carved from 16 KB pages; a page goes back to the heap as
// soon as its last block is freed.
class DefaultFixedSmallBlockAllocator final : public FixedBlockAllocatorInterface {
public:
    static constexpr unsigned int kPageBlockBytes = 16360;

    explicit DefaultFixedSmallBlockAllocator(unsigned int blockSize);
    ~DefaultFixedSmallBlockAllocator() override;
    DefaultFixedSmallBlockAllocator(const DefaultFixedSmallBlockAllocator&) = delete;
    DefaultFixedSmallBlockAllocator& operator=(const DefaultFixedSmallBlockAllocator&) = delete;

    void* allocate(unsigned int bytes) override;
    // Returns the block to its page; the caller's pointer is left as it was.
    // A pointer that no page holds, or a block already free, changes nothing.
    void free(void*& block) override;
    int granularity() override { return int(blockSize_); }
    int blockSize() override { return int(blockSize_); }
    void* allocateBlock() override { return allocate(blockSize_); }

    unsigned int blocksPerPage() const { return capacity_; }
    int pageCount();

private:
    struct Page;
    Page* newPage();
    void* takeBlock(Page* page);

    unsigned int blockSize_;
    unsigned int capacity_;
    Page* first_ = nullptr;
    Page* current_ = nullptr;
    Light_Mutex lock_;
};

// Blocks of 256 bytes or more from a private pool; the destructor frees every
// block still handed out. A maximum of 0 lets the pool grow without limit.
class DefaultFixedLargeBlockAllocator final : public FixedBlockAllocatorInterface {
public:
    DefaultFixedLargeBlockAllocator(unsigned int blockSize, unsigned int initial, unsigned int maximum);
    ~DefaultFixedLargeBlockAllocator() override;
    DefaultFixedLargeBlockAllocator(const DefaultFixedLargeBlockAllocator&) = delete;
    DefaultFixedLargeBlockAllocator& operator=(const DefaultFixedLargeBlockAllocator&) = delete;

    void* allocate(unsigned int bytes) override;
    void free(void*& block) override;  // clears the pointer; unknown pointers are ignored
    int granularity() override { return int(blockSize_); }
    int blockSize() override { return int(blockSize_); }
    void* allocateBlock() override { return allocate(blockSize_); }

private:
    unsigned int blockSize_;
    unsigned int maximumBlocks_;
    std::unordered_set<void*> blocks_;
    Light_Mutex lock_;
};

class DefaultFixedBlockHeapCreator final : public FixedBlockHeapCreatorInterface {
public:
    // Below 256 bytes a small-block allocator, otherwise a large-block one.
    FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int blockSize, unsigned int initial,
                                                            unsigned int maximum) override;
    FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int blockSize, unsigned int initial) override;
};

}  // namespace Imgo
