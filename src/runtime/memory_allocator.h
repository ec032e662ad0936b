// Allocator interfaces through which images, tiles and buffers take memory:
// general and large-block allocators and the creator of fixed-block allocators.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API MemoryAllocatorInterface {
public:
    virtual ~MemoryAllocatorInterface() = default;
    // A block of at least the given size, or null when no memory is left.
    virtual void* allocate(unsigned int bytes) = 0;
    // Gives a block back; allocators say whether they clear the caller's pointer.
    virtual void free(void*& block) = 0;
    virtual int granularity() = 0;
};

// Hands out blocks of one size; allocate() ignores the size it is asked for.
class IMGO_API FixedBlockAllocatorInterface : public MemoryAllocatorInterface {
public:
    virtual int blockSize() = 0;
    virtual void* allocateBlock() = 0;
};

class IMGO_API FixedBlockHeapCreatorInterface {
public:
    virtual ~FixedBlockHeapCreatorInterface() = default;
    // A new allocator owned by the caller.
    virtual FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int blockSize, unsigned int initial,
                                                                    unsigned int maximum) = 0;
    virtual FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int blockSize, unsigned int initial) = 0;
};

}  // namespace Imgo
