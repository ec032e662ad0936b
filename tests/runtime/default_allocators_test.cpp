// Default allocators: page layout and reuse of the small-block allocator, the
// size classes of the creator, and the pointer contracts of each free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "runtime/default_allocators.h"

using namespace Imgo;

TEST(SmallBlockAllocatorTest, FortyByteBlocksFill409PerPageInAddressOrder)
{
    DefaultFixedSmallBlockAllocator allocator(40);
    EXPECT_EQ(allocator.blocksPerPage(), 409u);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 409; ++i)
        blocks.push_back(static_cast<unsigned char*>(allocator.allocate(40)));
    EXPECT_EQ(allocator.pageCount(), 1);
    for (int i = 1; i < 409; ++i)
        EXPECT_EQ(blocks[i] - blocks[0], 40 * i);
    void* spill = allocator.allocateBlock();
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(allocator.pageCount(), 2);
    EXPECT_TRUE(spill < blocks.front() || spill > blocks.back());
    for (void* b : blocks)
        allocator.free(b);
    allocator.free(spill);
    EXPECT_EQ(allocator.pageCount(), 0);
}

TEST(SmallBlockAllocatorTest, FreedBlockOfAFullPageIsHandedOutNext)
{
    DefaultFixedSmallBlockAllocator allocator(40);
    std::vector<void*> blocks;
    for (int i = 0; i < 409; ++i)
        blocks.push_back(allocator.allocate(0));
    void* third = blocks[3];
    allocator.free(blocks[3]);
    EXPECT_EQ(blocks[3], third) << "the small allocator leaves the caller's pointer";
    EXPECT_EQ(allocator.allocate(0), third);
    EXPECT_EQ(allocator.pageCount(), 1);
    for (void* b : blocks)
        allocator.free(b);
}

TEST(SmallBlockAllocatorTest, EmptyPageIsReleasedAndForeignPointersAreIgnored)
{
    DefaultFixedSmallBlockAllocator allocator(24);
    void* block = allocator.allocate(24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.pageCount(), 1);

    int local = 0;
    void* foreign = &local;
    allocator.free(foreign);
    void* inside = static_cast<unsigned char*>(block) + 5;  // not on a block boundary
    allocator.free(inside);
    EXPECT_EQ(allocator.pageCount(), 1);

    allocator.free(block);
    EXPECT_EQ(allocator.pageCount(), 0);
    allocator.free(block);  // the page is gone: a second free changes nothing
    EXPECT_EQ(allocator.pageCount(), 0);
    void* again = allocator.allocate(24);
    EXPECT_EQ(allocator.pageCount(), 1);
    allocator.free(again);
}

TEST(SmallBlockAllocatorTest, DoubleFreeInALivePageKeepsTheCount)
{
    DefaultFixedSmallBlockAllocator allocator(16);
    void* a = allocator.allocate(16);
    void* b = allocator.allocate(16);
    allocator.free(a);
    allocator.free(a);  // must not free b's page under it
    EXPECT_EQ(allocator.pageCount(), 1);
    std::memset(b, 0x5A, 16);
    allocator.free(b);
    EXPECT_EQ(allocator.pageCount(), 0);
}

TEST(SmallBlockAllocatorTest, ThreadsNeverShareABlock)
{
    DefaultFixedSmallBlockAllocator allocator(32);
    constexpr int kThreads = 6;
    std::vector<std::vector<void*>> held(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    void* p = allocator.allocate(32);
                    std::memset(p, t, 32);
                    held[t].push_back(p);
                }
                for (int i = 0; i < 40; ++i) {
                    void* p = held[t].back();
                    held[t].pop_back();
                    ASSERT_EQ(*static_cast<unsigned char*>(p), t);
                    allocator.free(p);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<void*> all;
    for (auto& list : held)
        for (void* p : list)
            EXPECT_TRUE(all.insert(p).second);
    for (auto& list : held)
        for (void* p : list)
            allocator.free(p);
    EXPECT_EQ(allocator.pageCount(), 0);
}

TEST(FixedBlockHeapCreatorTest, BlockSizeChoosesTheAllocatorKind)
{
    DefaultFixedBlockHeapCreator creator;
    struct Case {
        unsigned size;
        bool small;
    } cases[] = {{1, true}, {40, true}, {255, true}, {256, false}, {4096, false}};
    for (const Case& c : cases) {
        FixedBlockAllocatorInterface* a = creator.createFixedBlockAllocator(c.size, 50, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(dynamic_cast<DefaultFixedSmallBlockAllocator*>(a) != nullptr, c.small) << c.size;
        EXPECT_EQ(a->blockSize(), int(c.size));
        EXPECT_EQ(a->granularity(), int(c.size));
        void* block = a->allocateBlock();
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, c.size);
        a->free(block);
        delete a;
    }
}

TEST(FixedLargeBlockAllocatorTest, FreesClearThePointerAndUnknownBlocksAreIgnored)
{
    DefaultFixedLargeBlockAllocator allocator(1024, 50, 2);
    void* a = allocator.allocate(1);
    void* b = allocator.allocate(1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(allocator.allocate(1), nullptr) << "a maximum of 2 blocks";
    int local = 0;
    void* foreign = &local;
    allocator.free(foreign);
    EXPECT_EQ(foreign, &local);
    allocator.free(a);
    EXPECT_EQ(a, nullptr);
    void* c = allocator.allocate(1);
    EXPECT_NE(c, nullptr);
    (void)b;  // b and c are freed with the allocator
}

TEST(GeneralAllocatorsTest, GranularityAndPointerClearing)
{
    DefaultMemoryAllocator general;
    EXPECT_EQ(general.granularity(), 1);
    void* p = general.allocate(100);
    ASSERT_NE(p, nullptr);
    general.free(p);
    EXPECT_EQ(p, nullptr);

    DefaultLargeMemoryAllocator large;
    EXPECT_EQ(large.granularity(), int(sysconf(_SC_PAGESIZE)));
    void* big = large.allocate(3 * 1024 * 1024 + 7);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % std::uintptr_t(large.granularity()), 0u);
    std::memset(big, 0xEE, 3 * 1024 * 1024 + 7);
    large.free(big);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(large.allocate(0), nullptr);
}
