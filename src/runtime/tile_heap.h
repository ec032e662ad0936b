// TileHeap: the budgeted heap of large page-aligned blocks, counted in units of a
// fixed number of kilobytes, from which read-ahead buffers are taken.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API TileHeap {
public:
    virtual ~TileHeap() = default;
    // A block of units x unitBytes() within the budget, or null. The timeout is
    // accepted for interface compatibility; the heap never waits for memory.
    virtual void* allocate(unsigned int units, unsigned int timeoutMs) = 0;
    virtual void* allocate(unsigned int units) = 0;
    // A block outside the budget; null only when the block table is full.
    virtual void* allocateUnchecked(unsigned int units) = 0;
    virtual void* lockBlock(void*& block) = 0;
    virtual void unlockBlock(void*& block) = 0;
    // Gives a block back and clears the caller's pointer; unknown pointers are ignored.
    virtual void free(void*& block) = 0;
    virtual int freeUnits() = 0;
    virtual int capacityUnits() = 0;
    virtual unsigned int unitBytes() = 0;
};

}  // namespace Imgo
