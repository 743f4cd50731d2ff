#pragma once
// The framework allocator: 255 size-class pools of 16..4,080 bytes in 16-byte
// steps with lock-free free lists, and tagged large blocks above that.
//
// Each thread keeps a small cache of free blocks per size class in front of
// the shared free lists: allocation and free in the common case touch only
// that cache, so no cache line is shared between threads. A cache holds at
// most capacityOf(index) blocks (128 or 64 KB, whichever is less), room for
// a burst of 64 live blocks and what one refill brings, so that a thread
// repeating such bursts settles on its own blocks. It takes blocks from and
// hands them back to the pool's free list as chains, one compare-and-swap
// per chain; a full cache hands back only a quarter, so that a thread
// working near the bound does not ship most of its blocks to other threads. A block freed on another thread
// goes into the freeing thread's cache. When a thread ends, its caches go
// back to the free lists.
//
// Every block is 16-byte aligned and the byte before it is its tag: the pool
// index for a pool block, 0xFF for a large block. Pool blocks are carved from
// chunks that are never returned to the system before process exit, and not
// then while any block of the pool is still live: a host may release
// objects of the library after its static objects are gone.
//
// Large block of n bytes at b inside malloc(n + 25) at m:
//   m[0..15]  the values 0..15, so b[-10] holds its own distance from m
//   b         (m + 25) rounded down to 16, so b - m is 10..25
//   b[-9..-2] n as a native-order u64
//   b[-1]     0xFF

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/CLockFreeLifo.h"
#include "Platform/CUnfairLock.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_POOL_ASAN 1
#endif
#endif
#ifdef ZEL_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zel {

// One size class. Allocation and free only touch freeList; chunks and
// chunkBlocks change only under lock, during a refill.
class CMemPool {
public:
  static constexpr size_t kCount = 255;
  static constexpr size_t kMaxBlockSize = 4080;
  static constexpr uint8_t kLargeTag = 0xFF;
  static constexpr uint64_t kChainLinkMask = (uint64_t(1) << 48) - 1;

  // Pool index serving n bytes (0 bytes too go to pool 0); kCount or more
  // means a large block.
  static constexpr size_t indexFor(size_t n) noexcept { return (n - (n != 0)) >> 4; }
  static constexpr size_t blockSizeOf(size_t index) noexcept { return (index + 1) * 16; }

  constexpr CMemPool() noexcept = default;
  constexpr explicit CMemPool(uint8_t poolIndex) noexcept { init(blockSizeOf(poolIndex), poolIndex); }
  CMemPool(const CMemPool&) = delete;
  CMemPool& operator=(const CMemPool&) = delete;

  constexpr void init(size_t size, uint8_t poolIndex) noexcept {
    index = poolIndex;
    chunkBlocks = 4;
    stride = (size < 17 ? 16 : size & ~size_t(15)) + 16;
    growthLimit = stride < 256 ? 512 : stride < 512 ? 256 : stride < 1024 ? 64 : 48;
  }

  // Blocks a thread's cache of this class holds at most, and the blocks it
  // hands back at once when it is full (at least 1: the largest class holds 16).
  static constexpr uint32_t kCacheBlocks = 128;
  static constexpr size_t kCacheBytes = 65536;
  static constexpr uint32_t capacityOf(size_t index) noexcept {
    return uint32_t(kCacheBytes / blockSizeOf(index) < kCacheBlocks ? kCacheBytes / blockSizeOf(index) : kCacheBlocks);
  }
  static constexpr uint32_t batchOf(size_t index) noexcept { return capacityOf(index) / 4; }

  // Frees every chunk and forgets the free blocks. Only while no thread uses
  // the pool or holds one of its blocks.
  void releaseChunks() noexcept;
  // The blocks on the free list. Only while no other thread uses the pool.
  uint64_t freeBlocks() const noexcept;
  // releaseChunks when every block carved is on the free list; true when it
  // did. Only while no other thread uses the pool.
  bool releaseChunksIfUnused() noexcept;

  // [any thread] Puts count blocks of this pool, linked through their first
  // word and ending in null, on the free list with one swap. The first
  // block's second word keeps the link and the count meanwhile.
  void giveChain(void* first, uint32_t count) noexcept;
  // [any thread] Takes the most recently given chain, linked through the
  // first words and ending in null, and its count; null when the list is
  // empty.
  void* takeChain(uint32_t& count) noexcept;

  CUnfairLock lock;
  uint64_t growthLimit = 0;
  uint64_t stride = 0;
  uint64_t chunkBlocks = 0;
  // Blocks in all chunks.
  uint64_t carvedBlocks = 0;
  void* chunks = nullptr;
  CLockFreeLifo freeList;
  uint8_t index = 0;
};

// Constant-initialised: usable before any dynamic initialiser runs.
extern constinit CMemPool g_memPools[CMemPool::kCount];

// One size class of a thread's cache. Zero-filled, as every thread starts,
// it takes nothing: the first allocation or free that reaches the slow path
// turns the thread's caches on.
struct SPoolCacheBin {
  void* head;    // free blocks, linked through their first word
  uint32_t room; // blocks it may still take
  uint32_t unused;
};
extern __thread SPoolCacheBin t_poolCache[CMemPool::kCount];

// [any thread] Refills the pool: takes blocks another thread is adding, or
// carves a new chunk. Returns one block; the rest of what it took goes on
// the free list.
void* poolAllocSlow(CMemPool& pool);
// [any thread] The calling thread's cache of the class is empty: fills it
// from the pool and returns one block.
void* poolCacheRefill(size_t index);
// [any thread] The calling thread's cache of the block's class is full or not
// in use: hands blocks to the pool and frees the block.
void poolCacheSpill(void* block);
// [any thread] A large block of n bytes; never null.
void* largeAlloc(size_t n);
// [any thread] Lays out a large block of n bytes in an allocation of n + 25 bytes at
// allocation and returns the block.
void* largeBlockAt(void* allocation, size_t n) noexcept;

// Sanitizer builds poison a free pool block except its link word, so that a
// use after free by a pool user is still reported.
inline void poolBlockTaken([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#ifdef ZEL_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}
inline void poolBlockGivenBack([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#ifdef ZEL_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + 8, size - 8);
#endif
}
// The second word of a free block heads a chain on a free list.
inline void poolChainHeadOpened([[maybe_unused]] void* block) noexcept {
#ifdef ZEL_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(block) + 8, 8);
#endif
}
inline void poolChainHeadClosed([[maybe_unused]] void* block) noexcept {
#ifdef ZEL_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + 8, 8);
#endif
}

// [any thread] Never returns null; a failed system allocation ends the process.
inline void* poolAlloc(size_t n) {
  const size_t i = CMemPool::indexFor(n);
  if (i >= CMemPool::kCount) [[unlikely]]
    return largeAlloc(n);
  SPoolCacheBin& bin = t_poolCache[i];
  void* block = bin.head;
  if (!block) [[unlikely]]
    return poolCacheRefill(i);
  std::memcpy(&bin.head, block, sizeof(void*));
  ++bin.room;
  poolBlockTaken(block, CMemPool::blockSizeOf(i));
  return block;
}

// [any thread] Gives a large block back to the system.
void largeFree(void* block) noexcept;

// [any thread] block must not be null; any thread may free any block.
inline void poolFree(void* block) {
  const uint8_t tag = static_cast<const uint8_t*>(block)[-1];
  if (tag == CMemPool::kLargeTag) [[unlikely]]
    return largeFree(block);
  SPoolCacheBin& bin = t_poolCache[tag];
  if (bin.room == 0) [[unlikely]]
    return poolCacheSpill(block);
  --bin.room;
  poolBlockGivenBack(block, CMemPool::blockSizeOf(tag));
  std::memcpy(block, &bin.head, sizeof(void*));
  bin.head = block;
}
// [any thread] null block allocates; same size returns the block unchanged;
// otherwise the contents move to a new block of n bytes.
void* poolRealloc(void* block, size_t n);

// [any thread] zlib's allocation callbacks (alloc_func, free_func). A request
// whose items * size does not fit 32 bits is refused with null, which zlib
// reports as out of memory.
void* zlibPoolAlloc(void* opaque, unsigned items, unsigned size);
void zlibPoolFree(void* opaque, void* block);

} // namespace zel
