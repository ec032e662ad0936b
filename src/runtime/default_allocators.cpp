// Default allocators of the runtime layer. Fixed-block allocators serialise their
// work with a Light_Mutex, so one allocator may serve several threads.
#include "runtime/default_allocators.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace Imgo {

// ---- general allocator ----

void* DefaultMemoryAllocator::allocate(unsigned int bytes)
{
    return std::malloc(bytes);
}

void DefaultMemoryAllocator::free(void*& block)
{
    std::free(block);
    block = nullptr;
}

// ---- large-block allocator ----

namespace {

// Asked once and then kept; allocate and free must use the same value, as free steps back by it to
// find the header.
std::size_t systemPageSize()
{
    static const std::size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

}  // namespace

// The length goes in a leading page so that the block itself starts on a page boundary. With
// 4096-byte pages, 5000 bytes map 4096 + 8192 = 12288. Zero bytes or a failed mapping give null.
void* DefaultLargeMemoryAllocator::allocate(unsigned int bytes)
{
    if (bytes == 0)
        return nullptr;
    const std::size_t page = systemPageSize();
    const std::size_t total = page + (std::size_t(bytes) + page - 1) / page * page;
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<std::size_t*>(base) = total;
    return static_cast<unsigned char*>(base) + page;
}

// Takes only the exact pointer allocate returned, since the mapping's length is read one page
// before it.
void DefaultLargeMemoryAllocator::free(void*& block)
{
    if (block == nullptr)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - systemPageSize();
    munmap(base, *reinterpret_cast<std::size_t*>(base));
    block = nullptr;
}

int DefaultLargeMemoryAllocator::granularity()
{
    return int(systemPageSize());
}

// ---- fixed small blocks ----

// One heap block: this header, the in-use map (one bit per block handed out so far,
// room for the whole capacity), then the block area, 16-byte aligned.
struct DefaultFixedSmallBlockAllocator::Page {
    // Pages are linked in order of creation, with new ones appended at the tail.
    Page* next;
    // Equals the number of set bits in map; allocation relies on it to know that a free block
    // exists.
    std::uint16_t inUse;
    std::uint16_t capacity;
    // Eight bits suffice because the constructor limits the size to 255.
    std::uint8_t blockSize;
    std::uint16_t mapLength;  // blocks handed out at least once
    std::uint32_t* map;
    unsigned char* blocks;

    // Accepts the whole block area, including a tail too short for a block; free rejects such
    // addresses with its own tests.
    bool contains(const void* p) const
    {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= blocks && b < blocks + kPageBlockBytes;
    }
};

namespace {

constexpr std::size_t alignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

}  // namespace

// Clamping to 1..255 avoids a division by zero. capacity_ is computed from blockSize_, so
// blockSize_ must stay declared first. Size 24 gives 16360 / 24 = 681 blocks.
DefaultFixedSmallBlockAllocator::DefaultFixedSmallBlockAllocator(unsigned int blockSize)
    : blockSize_(blockSize == 0 ? 1u : (blockSize > 255 ? 255u : blockSize)),
      capacity_(kPageBlockBytes / blockSize_)
{
}

// Frees pages even when blocks are still handed out, so pointers to them become invalid.
DefaultFixedSmallBlockAllocator::~DefaultFixedSmallBlockAllocator()
{
    lock_.lock();
    Page* page = first_;
    while (page != nullptr) {
        Page* next = page->next;
        std::free(page);
        page = next;
    }
    first_ = current_ = nullptr;
    lock_.unlock();
}

// Builds header, map and blocks in a single malloc, so freeing the page pointer releases all
// three. The caller links the page into the list; null means no memory.
DefaultFixedSmallBlockAllocator::Page* DefaultFixedSmallBlockAllocator::newPage()
{
    // One bit per block, rounded up to whole words: 681 blocks need 22.
    const std::size_t mapWords = (capacity_ + 31) / 32;
    const std::size_t mapOffset = alignUp(sizeof(Page), alignof(std::uint32_t));
    // Only the start of the area is aligned to 16; later blocks follow at multiples of the block
    // size, so 24-byte blocks begin at 0, 24, 48.
    const std::size_t blocksOffset = alignUp(mapOffset + mapWords * sizeof(std::uint32_t), 16);
    void* raw = std::malloc(blocksOffset + kPageBlockBytes);
    if (raw == nullptr)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(raw);
    Page* page = new (raw) Page;
    page->next = nullptr;
    page->inUse = 0;
    page->capacity = std::uint16_t(capacity_);
    page->blockSize = std::uint8_t(blockSize_);
    page->mapLength = 0;
    page->map = reinterpret_cast<std::uint32_t*>(bytes + mapOffset);
    std::memset(page->map, 0, mapWords * sizeof(std::uint32_t));
    page->blocks = bytes + blocksOffset;
    return page;
}

// The caller holds the lock and has checked that inUse is below capacity; without a clear bit the
// scan would run past the map.
void* DefaultFixedSmallBlockAllocator::takeBlock(Page* page)
{
    unsigned int index;
    if (page->mapLength < page->capacity) {
        // Blocks are first handed out in address order.
        index = page->mapLength++;
    } else {
        // Freed blocks are reused only once the whole page has been handed out, lowest index
        // first. Index 37 is bit 5 of word 1.
        index = 0;
        while (page->map[index / 32] & (1u << (index % 32)))
            ++index;
    }
    page->map[index / 32] |= 1u << (index % 32);
    ++page->inUse;
    return page->blocks + std::size_t(index) * page->blockSize;
}

// The byte count is ignored; every block has the fixed size. Tries the current page, then the
// others, then a new page, and returns null if that fails.
void* DefaultFixedSmallBlockAllocator::allocate(unsigned int)
{
    lock_.lock();
    void* block = nullptr;
    if (current_ != nullptr && current_->inUse < current_->capacity) {
        block = takeBlock(current_);
    } else {
        Page* last = nullptr;
        for (Page* page = first_; page != nullptr; page = page->next) {
            // When no page has room, this ends as the tail to which the new page is appended.
            last = page;
            if (page->inUse < page->capacity) {
                block = takeBlock(page);
                break;
            }
        }
        if (block == nullptr) {
            // Leaves the lock free when no page can be had.
            Page* page = newPage();
            if (page != nullptr) {
                if (last != nullptr)
                    last->next = page;
                else
                    first_ = page;
                current_ = page;
                block = takeBlock(page);
            }
        }
    }
    lock_.unlock();
    return block;
}

void DefaultFixedSmallBlockAllocator::free(void*& block)
{
    if (block == nullptr)
        return;
    lock_.lock();
    // Remembered so that an emptied page can be unlinked from the singly linked list.
    Page* previous = nullptr;
    Page* page = first_;
    while (page != nullptr && !page->contains(block)) {
        previous = page;
        page = page->next;
    }
    if (page != nullptr) {
        const std::size_t offset = std::size_t(static_cast<unsigned char*>(block) - page->blocks);
        const std::size_t index = offset / page->blockSize;
        const std::uint32_t bit = 1u << (index % 32);
        // Misaligned pointers, blocks never handed out and blocks already free are ignored.
        if (offset % page->blockSize == 0 && index < page->mapLength && (page->map[index / 32] & bit)) {
            page->map[index / 32] &= ~bit;
            --page->inUse;
            if (page->inUse == 0) {
                if (previous != nullptr)
                    previous->next = page->next;
                else
                    first_ = page->next;
                // Runs after the unlinking, so first_ already names the following page, or null if
                // none is left, and before the page is freed, so current_ never points to released
                // memory.
                if (current_ == page)
                    current_ = previous != nullptr ? previous : first_;
                std::free(page);
            }
        }
    }
    lock_.unlock();
}

// Holds the lock because a concurrent free could release a page during the walk.
int DefaultFixedSmallBlockAllocator::pageCount()
{
    lock_.lock();
    int count = 0;
    for (Page* page = first_; page != nullptr; page = page->next)
        ++count;
    lock_.unlock();
    return count;
}

// ---- fixed large blocks ----

DefaultFixedLargeBlockAllocator::DefaultFixedLargeBlockAllocator(unsigned int blockSize, unsigned int initial,
                                                                 unsigned int maximum)
    : blockSize_(blockSize), maximumBlocks_(maximum)
{
    // The pool starts with room for 20 blocks (or the initial bytes) and grows as needed.
    const unsigned long long initialBytes = initial < blockSize ? 20ull * blockSize : initial;
    // Only hash table room is reserved; no block is allocated yet. An initial of 0 with 1000-byte
    // blocks gives 20 entries, and 1024 is the ceiling.
    const unsigned long long initialBlocks = blockSize > 0 ? initialBytes / blockSize : 0;
    blocks_.reserve(std::size_t(initialBlocks < 1024 ? initialBlocks : 1024));
}

DefaultFixedLargeBlockAllocator::~DefaultFixedLargeBlockAllocator()
{
    lock_.lock();
    for (void* block : blocks_)
        std::free(block);
    blocks_.clear();
    lock_.unlock();
}

void* DefaultFixedLargeBlockAllocator::allocate(unsigned int)
{
    lock_.lock();
    void* block = nullptr;
    // The set holds only live blocks, so freeing one makes room again under a maximum.
    if (maximumBlocks_ == 0 || blocks_.size() < maximumBlocks_) {
        block = std::malloc(blockSize_ > 0 ? blockSize_ : 1);
        if (block != nullptr) {
            // Recording the block can throw; catching it here releases the unrecorded block and
            // lets the lock be unlocked, and the caller gets null.
            try {
                blocks_.insert(block);
            } catch (...) {
                std::free(block);
                block = nullptr;
            }
        }
    }
    lock_.unlock();
    return block;
}

void DefaultFixedLargeBlockAllocator::free(void*& block)
{
    if (block == nullptr)
        return;
    lock_.lock();
    // The lookup comes before std::free, so a pointer not in the set is neither released nor
    // cleared.
    auto it = blocks_.find(block);
    if (it != blocks_.end()) {
        std::free(block);
        blocks_.erase(it);
        block = nullptr;
    }
    lock_.unlock();
}

// ---- creator ----

FixedBlockAllocatorInterface* DefaultFixedBlockHeapCreator::createFixedBlockAllocator(unsigned int blockSize,
                                                                                      unsigned int initial,
                                                                                      unsigned int maximum)
{
    // The small allocator uses neither initial nor maximum. The result is created with new and not
    // kept here, so deleting it falls to the caller.
    if (blockSize < 256)
        return new (std::nothrow) DefaultFixedSmallBlockAllocator(blockSize);
    return new (std::nothrow) DefaultFixedLargeBlockAllocator(blockSize, initial, maximum);
}

FixedBlockAllocatorInterface* DefaultFixedBlockHeapCreator::createFixedBlockAllocator(unsigned int blockSize,
                                                                                      unsigned int initial)
{
    // A maximum of 0 means no limit.
    return createFixedBlockAllocator(blockSize, initial, 0);
}

}  // namespace Imgo
