// Tile heap budget rules: outsize first blocks, over-commit by half, the block
// table limit, 64-bit block sizes, safe double frees and the freed blocks kept.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/posix_heap.h"
#include "kernel/posix_runtime.h"

using namespace Imgo;

TEST(PosixHeapTest, OutsizeFirstRequestRaisesTheCapacity)
{
    PosixHeap heap(16, 90);
    void* block = heap.allocate(200);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.capacityUnits(), 202);
    std::memset(block, 0xAB, 200 * 16 * 1024);
    heap.free(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(heap.capacityUnits(), 202) << "the raised capacity stays";
}

TEST(PosixHeapTest, OverCommitIsAllowedUpToHalfTheCapacity)
{
    struct Case {
        int used;
        unsigned request;
        bool granted;
    } cases[] = {
        {30, 120, true},  // 150 of 100: an over-commit of exactly 50
        {30, 121, false},
        {34, 66, true},   // fits without over-commit
        {34, 67, false},  // more than a third in use: nothing past the capacity
        {0, 150, true},
        {0, 151, false},
    };
    for (const Case& c : cases) {
        PosixHeap heap(16, 100);
        void* held = c.used > 0 ? heap.allocate(unsigned(c.used)) : nullptr;
        void* block = heap.allocate(c.request, 0);
        EXPECT_EQ(block != nullptr, c.granted) << c.used << " used, " << c.request << " asked";
        heap.free(block);
        heap.free(held);
        EXPECT_EQ(heap.usedUnits(), 0);
    }
}

TEST(PosixHeapTest, TheBlockTableHolds512Blocks)
{
    PosixHeap heap(16, 100000);
    std::vector<void*> blocks;
    for (int i = 0; i < 512; ++i) {
        void* b = heap.allocate(1);
        ASSERT_NE(b, nullptr) << i;
        blocks.push_back(b);
    }
    EXPECT_EQ(heap.allocate(1), nullptr);
    EXPECT_EQ(heap.allocateUnchecked(1), nullptr);
    heap.free(blocks[100]);
    void* again = heap.allocateUnchecked(1);
    EXPECT_NE(again, nullptr);
    blocks[100] = again;
    for (void* b : blocks)
        heap.free(b);
    EXPECT_EQ(heap.blockCount(), 0);
}

TEST(PosixHeapTest, DoubleFreeAndForeignPointersChangeNothing)
{
    PosixHeap heap(16, 100);
    void* a = heap.allocate(10);
    void* b = heap.allocate(20);
    void* copy = a;
    heap.free(a);
    heap.free(copy);
    EXPECT_EQ(heap.usedUnits(), 20);
    int local = 0;
    void* foreign = &local;
    heap.free(foreign);
    EXPECT_EQ(foreign, &local);
    EXPECT_EQ(heap.freeUnits(), 80);
    heap.free(b);
    EXPECT_EQ(heap.freeUnits(), 100);
}

TEST(PosixHeapTest, UncheckedBlocksIgnoreTheBudget)
{
    PosixHeap heap(16, 10);
    void* a = heap.allocate(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.allocate(1), nullptr);
    void* b = heap.allocateUnchecked(5);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(heap.freeUnits(), 0);
    heap.free(a);
    heap.free(b);
}

TEST(PosixHeapTest, BlockSizesAreComputedIn64Bits)
{
    // 5000 units of 1 MB: 5,242,880,000 bytes, more than 32 bits hold.
    PosixRunTime runtime;
    std::unique_ptr<TileHeap> heap(runtime.newTileHeap(1024, 8000000));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->capacityUnits(), 8000000) << "unitKB x units must not wrap";
    EXPECT_EQ(heap->unitBytes(), 1024u * 1024u);
    // A block past the largest allowed size is refused, never undersized.
    PosixHeap huge(1024 * 1024, 1000);
    EXPECT_EQ(huge.allocate(17), nullptr);
    EXPECT_EQ(huge.usedUnits(), 0);
    EXPECT_EQ(runtime.newTileHeap(0, 10), nullptr);
}

TEST(PosixHeapTest, ZeroCapacityTakesABudgetFromMemory)
{
    PosixRunTime runtime;
    std::unique_ptr<TileHeap> heap(runtime.newTileHeap(16, 0));
    ASSERT_NE(heap, nullptr);
    unsigned total = 0, available = 0;
    EXPECT_TRUE(runtime.physicalMemory(total, available));
    EXPECT_GT(heap->capacityUnits(), 0);
    EXPECT_LE((unsigned long long)heap->capacityUnits() * 16, (unsigned long long)total * 3 / 10 + 16);
}

TEST(PosixHeapTest, FreedBlocksAreKeptForTheSameSizeWithinABound)
{
    PosixHeap heap(16, 1000);  // 16000 KB: up to half of it is kept
    void* first = heap.allocate(100);
    ASSERT_NE(first, nullptr);
    void* const address = first;
    heap.free(first);
    EXPECT_EQ(heap.usedUnits(), 0) << "a kept block is not counted against the budget";
    EXPECT_EQ(heap.blockCount(), 0);
    EXPECT_EQ(heap.keptBytes(), 100u * 16 * 1024);
    void* other = heap.allocate(50);
    EXPECT_NE(other, address) << "only a request of the same size takes a kept block";
    void* again = heap.allocate(100);
    EXPECT_EQ(again, address);
    EXPECT_EQ(heap.keptBytes(), 0u);
    std::memset(again, 0x5A, 100 * 16 * 1024);
    heap.free(again);
    heap.free(other);
    // Blocks beyond half the capacity go back to the system.
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(heap.allocateUnchecked(100));
    for (void*& block : blocks)
        heap.free(block);
    EXPECT_LE(heap.keptBytes(), 500u * 16 * 1024);
    EXPECT_EQ(heap.usedUnits(), 0);
}
