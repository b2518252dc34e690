#pragma once

// Blocks of one size for objects made and freed by the million (the cells of a large
// report). They come from chunks of 2 MB aligned to their size, which the system may back
// with huge pages: filling a sheet's fresh memory then costs a few page faults per chunk
// instead of one per 4 KB. A chunk goes back to the system when its last block is freed
// (one empty chunk is kept for the next). Safe to use from several threads.
//
// Under AddressSanitizer a free block is poisoned, so a use after its release is found as
// with the system's allocator.

#include <cstddef>
#include <mutex>

namespace Platform {

class TBlockPool
{
public:
    // blockSize is rounded up to 16 bytes (the blocks' alignment); at most 64 KB, at least a
    // pointer.
    explicit TBlockPool(std::size_t blockSize);
    // Gives every chunk back; no block may be in use any more.
    ~TBlockPool();
    TBlockPool(const TBlockPool &) = delete;
    TBlockPool &operator=(const TBlockPool &) = delete;

    std::size_t BlockSize() const { return fBlockSize; }
    // Raises std::bad_alloc when the system gives no more memory.
    void *Allocate();
    // A block of this pool (nullptr does nothing).
    void Release(void *block);

    // For the tests: the chunks held (empty ones included) and the blocks in use.
    std::size_t ChunkCount() const;
    std::size_t BlocksInUse() const;
    // The bytes the chunks of all pools of the process hold (what a measure of the heap does
    // not see).
    static std::size_t MappedBytes();

    static constexpr std::size_t ChunkSize = std::size_t(2) << 20;

private:
    struct TChunk;
    TChunk *newChunk();
    void dropChunk(TChunk *chunk);
    void unlinkOpen(TChunk *chunk);
    void linkOpen(TChunk *chunk);

    std::size_t fBlockSize = 0;
    std::size_t fBlocksPerChunk = 0;
    mutable std::mutex fMutex;
    TChunk *fOpen = nullptr;  // chunks with a free block
    TChunk *fSpare = nullptr; // one empty chunk kept back
    std::size_t fChunks = 0;
    std::size_t fInUse = 0;
};

} // namespace Platform
