/*
 * Hands out equal-sized blocks from large aligned chunks mapped directly from the system. Allocate
 * takes from the first chunk on the open list, preferring returned blocks over untouched ones;
 * Release finds the chunk from the block's address alone. A chunk is on the open list while it has
 * a free block, on no list when full, and becomes the spare or is unmapped when empty. The pool's
 * mutex guards all of this, and the private helpers rely on the caller holding it, except in the
 * destructor.
 */
#include "platform/BlockPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEK_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Clang answers through __has_feature, GCC defines this macro. Should both apply, the repeated
// identical definition is allowed.
#define MORVEK_POOL_ASAN 1
#endif
#ifdef MORVEK_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Platform {

// The head of a chunk, at its start; the blocks follow it. A free block holds the next free
// one; the blocks from bump on were never handed out.
struct TBlockPool::TChunk
{
    TChunk *prev = nullptr;
    TChunk *next = nullptr;
    void *free = nullptr;
    char *bump = nullptr;
    // Blocks currently handed out; reaching 0 in Release is what retires the chunk.
    std::size_t used = 0;
    bool open = false;
};

namespace {

// Atomic because it is shared by all pools, while each pool's mutex protects only its own members.
std::atomic<std::size_t> gMappedBytes{0};

constexpr std::size_t kPoolAlign = 16;
// A multiple of kPoolAlign, so the first block is aligned as well.
constexpr std::size_t kChunkHead = 64; // the chunk's head, the blocks after it

char *chunkBlocks(void *chunk)
{
    return static_cast<char *>(chunk) + kChunkHead;
}

} // namespace

TBlockPool::TBlockPool(std::size_t blockSize)
{
    static_assert(sizeof(TChunk) <= kChunkHead);
    // The lower limit exists because a free block stores the pointer to the next one in itself.
    blockSize = std::clamp(blockSize, sizeof(void *), std::size_t(64 * 1024));
    // A size of 40 becomes 48, and (2097152 - 64) / 48 gives 43689 blocks per chunk.
    fBlockSize = (blockSize + kPoolAlign - 1) / kPoolAlign * kPoolAlign;
    fBlocksPerChunk = (ChunkSize - kChunkHead) / fBlockSize;
}

TBlockPool::~TBlockPool()
{
    // Only open chunks and the spare can be reached from here. A full chunk is on neither list,
    // hence the rule that no block may be in use.
    while (fOpen) {
        TChunk *chunk = fOpen;
        unlinkOpen(chunk);
        dropChunk(chunk);
    }
    if (fSpare)
        dropChunk(fSpare);
}

TBlockPool::TChunk *TBlockPool::newChunk()
{
    if (TChunk *spare = fSpare) {
        fSpare = nullptr;
        return spare;
    }
    // twice the size, so that an aligned chunk lies inside; the rest goes back at once
    void *mapped =
        mmap(nullptr, 2 * ChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // Rounds up to the next chunk boundary: a start of 0x300000 gives 0x400000. The chunk then
    // ends at 0x600000, and 1 MB before and 1 MB after it are unmapped.
    const std::uintptr_t aligned = (start + ChunkSize - 1) & ~(std::uintptr_t(ChunkSize) - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = aligned + ChunkSize; end < start + 2 * ChunkSize)
        munmap(reinterpret_cast<void *>(end), start + 2 * ChunkSize - end);
    void *memory = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, ChunkSize, MADV_HUGEPAGE); // a hint: without huge pages it still works
#endif
    auto *chunk = new (memory) TChunk;
    chunk->bump = chunkBlocks(chunk);
    POOL_POISON(chunk->bump, fBlocksPerChunk * fBlockSize);
    ++fChunks;
    gMappedBytes += ChunkSize;
    return chunk;
}

void TBlockPool::dropChunk(TChunk *chunk)
{
    POOL_UNPOISON(chunk, ChunkSize); // the address range may be mapped again by anyone
    chunk->~TChunk();
    munmap(chunk, ChunkSize);
    --fChunks;
    gMappedBytes -= ChunkSize;
}

void TBlockPool::unlinkOpen(TChunk *chunk)
{
    if (chunk->prev)
        chunk->prev->next = chunk->next;
    else
        fOpen = chunk->next;
    if (chunk->next)
        chunk->next->prev = chunk->prev;
    chunk->prev = chunk->next = nullptr;
    chunk->open = false;
}

void TBlockPool::linkOpen(TChunk *chunk)
{
    chunk->prev = nullptr;
    chunk->next = fOpen;
    if (fOpen)
        fOpen->prev = chunk;
    fOpen = chunk;
    chunk->open = true;
}

void *TBlockPool::Allocate()
{
    const std::lock_guard lock(fMutex);
    // newChunk may throw; nothing has been changed at that point, so the pool stays usable.
    if (!fOpen)
        linkOpen(newChunk());
    TChunk *chunk = fOpen;
    void *block = nullptr;
    if (chunk->free) {
        block = chunk->free;
        // Must precede the next line, which reads the link stored inside the block.
        POOL_UNPOISON(block, fBlockSize);
        chunk->free = *static_cast<void **>(block);
    } else {
        block = chunk->bump;
        POOL_UNPOISON(block, fBlockSize);
        chunk->bump += fBlockSize;
    }
    ++chunk->used;
    ++fInUse;
    // A chunk without free blocks leaves the list at once, so whatever fOpen points to can always
    // serve the next call.
    if (!chunk->free &&
        chunk->bump + fBlockSize > chunkBlocks(chunk) + fBlocksPerChunk * fBlockSize)
        unlinkOpen(chunk);
    return block;
}

void TBlockPool::Release(void *block)
{
    if (!block)
        return;
    const std::lock_guard lock(fMutex);
    // Chunks are aligned to their size, so clearing the low 21 bits yields the head: 0x400070
    // leads to 0x400000. A pointer from elsewhere would lead to memory that is no chunk.
    auto *chunk = reinterpret_cast<TChunk *>(reinterpret_cast<std::uintptr_t>(block) &
                                             ~(std::uintptr_t(ChunkSize) - 1));
    *static_cast<void **>(block) = chunk->free;
    chunk->free = block;
    POOL_POISON(block, fBlockSize);
    --chunk->used;
    --fInUse;
    // The chunk was full until now; with this block free it can serve again.
    if (!chunk->open)
        linkOpen(chunk);
    if (chunk->used > 0)
        return;
    unlinkOpen(chunk);
    // One spare is enough to keep a pool that hovers around a chunk boundary from mapping and
    // unmapping each time.
    if (fSpare) {
        dropChunk(chunk);
        return;
    }
    // kept back empty, its blocks handed out again from the start
    chunk->free = nullptr;
    // Resetting both free and bump drops the old links; the blocks themselves remain poisoned
    // until handed out again.
    chunk->bump = chunkBlocks(chunk);
    fSpare = chunk;
}

std::size_t TBlockPool::ChunkCount() const
{
    const std::lock_guard lock(fMutex);
    return fChunks;
}

std::size_t TBlockPool::MappedBytes()
{
    return gMappedBytes;
}

std::size_t TBlockPool::BlocksInUse() const
{
    const std::lock_guard lock(fMutex);
    return fInUse;
}

} // namespace Platform
