/*
 * Takes blocks of one fixed size from TBlockPool and checks their alignment, their separation and
 * the return of memory. The pool fetches memory in chunks as blocks are needed, reuses released
 * blocks, and gives empty chunks back except for one. Counters for blocks and chunks belong to a
 * pool, while MappedBytes covers the whole process. The last two tests cover use from several
 * threads and access to a released block.
 */
#include "platform/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a compiler without __has_feature could not parse it in the same
// condition. GCC announces the sanitizer by a macro instead, tested below.
#define POOL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#endif

using Platform::TBlockPool;

TEST(BlockPoolTest, BlockSizesAreRoundedToTheirAlignment)
{
    const struct
    {
        // Sizes go up to the next multiple of 16, so 17 becomes 32 and 120 becomes 128. A request
        // of 100000 is limited to 65536 and gets less than it asked for, so the usable size is
        // BlockSize() and not the number passed in.
        std::size_t asked, given;
    } cases[] = {{1, 16}, {8, 16}, {16, 16}, {17, 32}, {120, 128}, {100000, 65536}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        TBlockPool pool(c.asked);
        EXPECT_EQ(pool.BlockSize(), c.given);
        EXPECT_EQ(pool.ChunkCount(), 0u); // nothing taken before the first block
    }
}

// Blocks over several chunks: each of its own, aligned, holding what was written into it while
// the others are written; released in any order, every chunk but one empty one goes back.
TEST(BlockPoolTest, BlocksOfSeveralChunksAreApartAndTheChunksGoBackWhenEmpty)
{
    TBlockPool pool(120);
    // 64 bytes of each chunk are not available for blocks, and a remainder too small for a block
    // is lost. Two full chunks and ten more blocks force a third chunk.
    const std::size_t perChunk = (TBlockPool::ChunkSize - 64) / pool.BlockSize();
    const std::size_t count = 2 * perChunk + 10;
    std::vector<unsigned char *> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        auto *block = static_cast<unsigned char *>(pool.Allocate());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        // Fills the block to its full rounded size. The value stays below 251, so it fits into a
        // byte, and neighbouring blocks differ; an overlap would therefore show in the comparison
        // below.
        std::memset(block, int(i % 251), pool.BlockSize());
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.ChunkCount(), 3u);
    EXPECT_EQ(pool.BlocksInUse(), count);
    const std::size_t mapped = TBlockPool::MappedBytes();
    // Only a lower bound, as other pools in the process may hold memory too.
    EXPECT_GE(mapped, 3 * TBlockPool::ChunkSize);
    EXPECT_EQ(std::set<unsigned char *>(blocks.begin(), blocks.end()).size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *block = blocks[i];
        ASSERT_TRUE(std::all_of(block, block + pool.BlockSize(),
                                [i](unsigned char b) { return b == i % 251; }))
            << "block " << i;
    }

    // The fixed seed repeats the same mixed order on every run, so a failure can be reproduced.
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    for (unsigned char *block : blocks)
        pool.Release(block);
    EXPECT_EQ(pool.BlocksInUse(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    // Two of the three chunks are given back. The last one is kept so that the next block needs no
    // new mapping.
    EXPECT_EQ(TBlockPool::MappedBytes(), mapped - 2 * TBlockPool::ChunkSize);
    void *again = pool.Allocate(); // from the chunk kept back
    EXPECT_EQ(pool.ChunkCount(), 1u);
    pool.Release(again);
    // A null pointer is ignored and must not lower the count.
    pool.Release(nullptr);
    EXPECT_EQ(pool.BlocksInUse(), 0u);
}

TEST(BlockPoolTest, AFreedBlockIsHandedOutBeforeFreshMemory)
{
    TBlockPool pool(48);
    void *a = pool.Allocate();
    void *b = pool.Allocate();
    pool.Release(a);
    // b is still in use, so the pool can only return the same address by preferring the released
    // block.
    EXPECT_EQ(pool.Allocate(), a);
    pool.Release(a);
    pool.Release(b);
}

TEST(BlockPoolTest, ThreadsTakeAndGiveBlocksAtTheSameTime)
{
    TBlockPool pool(64);
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while the threads run. Each thread
        // writes only its own element of faults, so the vector needs no lock, and it is read after
        // the joins.
        threads.emplace_back([&pool, &faults, t] {
            std::vector<int *> held;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 2000; ++i) {
                    auto *block = static_cast<int *>(pool.Allocate());
                    block[0] = t;
                    block[1] = i;
                    held.push_back(block);
                }
                // Every block is checked after all 2000 were taken; a block handed to two threads
                // would carry the wrong thread number or index.
                for (std::size_t i = 0; i < held.size(); ++i)
                    if (held[i][0] != t || held[i][1] != int(i))
                        ++faults[size_t(t)];
                for (int *block : held)
                    pool.Release(block);
                held.clear();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
    EXPECT_EQ(pool.BlocksInUse(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST(BlockPoolDeathTest, AUseAfterTheReleaseIsFoundUnderTheAddressSanitizer)
{
#ifdef POOL_TEST_ASAN
    // This style runs the test program anew for the child process instead of continuing in a mere
    // fork, which is unreliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TBlockPool pool(32);
            auto *block = static_cast<volatile char *>(pool.Allocate());
            pool.Release(const_cast<char *>(block));
            block[3] = 1;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}
