#include "Core/CMemPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

#define ZEL_POOLS_4(i) CMemPool(i), CMemPool(i + 1), CMemPool(i + 2), CMemPool(i + 3)
#define ZEL_POOLS_16(i) ZEL_POOLS_4(i), ZEL_POOLS_4(i + 4), ZEL_POOLS_4(i + 8), ZEL_POOLS_4(i + 12)
#define ZEL_POOLS_64(i) ZEL_POOLS_16(i), ZEL_POOLS_16(i + 16), ZEL_POOLS_16(i + 32), ZEL_POOLS_16(i + 48)

// Built at compile time, so no static object anywhere can reach a pool
// before it is set up.
constinit CMemPool g_memPools[CMemPool::kCount] = {
    ZEL_POOLS_64(0),  ZEL_POOLS_64(64),  ZEL_POOLS_64(128), ZEL_POOLS_16(192),
    ZEL_POOLS_16(208), ZEL_POOLS_16(224), ZEL_POOLS_4(240),  ZEL_POOLS_4(244),
    ZEL_POOLS_4(248), CMemPool(252),     CMemPool(253),     CMemPool(254)};

#undef ZEL_POOLS_64
#undef ZEL_POOLS_16
#undef ZEL_POOLS_4

namespace {

constexpr size_t kLargeOverhead = 25;

[[noreturn]] void outOfMemory(size_t bytes) {
  std::fprintf(stderr, "zel: out of memory: cannot allocate %zu bytes\n", bytes);
  std::abort();
}

void* systemAlloc(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) outOfMemory(bytes);
  return p;
}

uint8_t tagOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }

uint64_t largeSizeOf(const void* block) {
  uint64_t n;
  std::memcpy(&n, static_cast<const uint8_t*>(block) - 9, 8);
  return n;
}

void* largeOrigin(void* block) {
  auto* b = static_cast<uint8_t*>(block);
  return b - 10 - b[-10];
}

// Runs after the destructor of every static object of this library that was
// constructed after it: the lowest user priority puts it before all of them.
// By then no framework thread runs (the worker pool is joined at unload), so
// no block can be freed into a released chunk.
struct CMemPoolExitRelease {
  CMemPoolExitRelease() = default;
  ~CMemPoolExitRelease() {
    for (size_t i = CMemPool::kCount; i-- > 0;) g_memPools[i].releaseChunks();
  }
};
__attribute__((init_priority(101))) CMemPoolExitRelease g_memPoolExitRelease;

} // namespace

void* poolAllocSlow(CMemPool& pool) {
  const size_t size = CMemPool::blockSizeOf(pool.index);
  // Never sleep: while another thread refills, its blocks may already be
  // arriving on the free list.
  while (!pool.lock.tryLock()) {
    if (void* block = pool.freeList.pop()) {
      poolBlockTaken(block, size);
      return block;
    }
  }

  auto* chunk = static_cast<uint8_t*>(systemAlloc(pool.stride * pool.chunkBlocks + 24));
  std::memcpy(chunk, &pool.chunks, sizeof(void*));
  pool.chunks = chunk;

  auto* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(chunk) + 25) & ~uintptr_t(15));
  first[-1] = pool.index;
  uint8_t* block = first;
  for (uint64_t k = 1; k < pool.chunkBlocks; ++k) {
    block += pool.stride;
    block[-1] = pool.index;
    poolBlockGivenBack(block, size);
    pool.freeList.push(block);
  }

  if (pool.chunkBlocks < pool.growthLimit) pool.chunkBlocks += pool.chunkBlocks * 10 / 16;
  pool.lock.unlock();
  return first;
}

void* largeAlloc(size_t n) {
  if (n > SIZE_MAX - kLargeOverhead) outOfMemory(n);
  return largeBlockAt(systemAlloc(n + kLargeOverhead), n);
}

void* largeBlockAt(void* allocation, size_t n) noexcept {
  auto* m = static_cast<uint8_t*>(allocation);
  for (uint8_t i = 0; i < 16; ++i) m[i] = i;
  auto* b = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m) + kLargeOverhead) & ~uintptr_t(15));
  const uint64_t size = n;
  std::memcpy(b - 9, &size, 8);
  b[-1] = CMemPool::kLargeTag;
  return b;
}

void poolFree(void* block) {
  const uint8_t tag = tagOf(block);
  if (tag == CMemPool::kLargeTag) {
    std::free(largeOrigin(block));
    return;
  }
  poolBlockGivenBack(block, CMemPool::blockSizeOf(tag));
  g_memPools[tag].freeList.push(block);
}

void* poolRealloc(void* block, size_t n) {
  if (!block) return poolAlloc(n);
  const uint8_t tag = tagOf(block);
  const uint64_t old = tag == CMemPool::kLargeTag ? largeSizeOf(block) : CMemPool::blockSizeOf(tag);
  if (old == n) return block;
  void* moved = poolAlloc(n);
  std::memcpy(moved, block, old < n ? old : n);
  poolFree(block);
  return moved;
}

void CMemPool::releaseChunks() noexcept {
  while (chunks) {
    void* previous;
    std::memcpy(&previous, chunks, sizeof(void*));
    std::free(chunks);
    chunks = previous;
  }
  // The free list points into the freed chunks; a late allocation must get
  // a new chunk rather than one of them.
  freeList.reset();
}

void* zlibPoolAlloc(void*, unsigned items, unsigned size) {
  // The product is taken in 64 bits: a 32-bit product could wrap to a small
  // block that zlib would then overrun.
  const uint64_t bytes = uint64_t(items) * size;
  if (bytes > UINT32_MAX) return nullptr;
  return poolAlloc(size_t(bytes));
}

void zlibPoolFree(void*, void* block) {
  if (block) poolFree(block);
}

} // namespace zel
