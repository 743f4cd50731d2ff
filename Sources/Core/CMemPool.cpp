#include "Core/CMemPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

namespace zel {

__thread SPoolCacheBin t_poolCache[CMemPool::kCount];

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

// The first word of a free block: the next free block.
void* linkOf(const void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}
void setLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// The state of a thread's caches. Unused: not yet turned on (every bin has
// no room, so the first free reaches poolCacheSpill). On: the thread-exit
// hook is set. Off: the thread is ending or the pools were released; every
// block goes straight to and from the free lists.
enum : uint8_t { kCacheUnused, kCacheOn, kCacheOff };
__thread uint8_t t_cacheState;

pthread_key_t g_cacheExitKey;
bool g_cacheExitKeyMade = false;
pthread_once_t g_cacheExitKeyOnce = PTHREAD_ONCE_INIT;

// Empties this thread's caches and turns them off; giveBack puts the blocks
// on the free lists, otherwise they are forgotten.
void closeThreadCache(bool giveBack) noexcept {
  for (size_t i = 0; i < CMemPool::kCount; ++i) {
    SPoolCacheBin& bin = t_poolCache[i];
    if (bin.head && giveBack) g_memPools[i].giveChain(bin.head, CMemPool::capacityOf(i) - bin.room);
    bin.head = nullptr;
    bin.room = 0;
  }
  t_cacheState = kCacheOff;
}

// The thread-exit hook: runs after the thread's C++ thread-local objects are
// destroyed, so the blocks they free are in the caches by then.
void threadCacheExit(void*) { closeThreadCache(true); }

void makeCacheExitKey() { g_cacheExitKeyMade = pthread_key_create(&g_cacheExitKey, threadCacheExit) == 0; }

// True when this thread's caches are on, turning them on at the first call.
// Without the exit hook they stay off: blocks would be lost with the thread.
bool threadCacheOn() noexcept {
  if (t_cacheState == kCacheOn) return true;
  if (t_cacheState == kCacheOff) return false;
  pthread_once(&g_cacheExitKeyOnce, makeCacheExitKey);
  if (!g_cacheExitKeyMade || pthread_setspecific(g_cacheExitKey, &t_cacheState) != 0) {
    t_cacheState = kCacheOff;
    return false;
  }
  for (size_t i = 0; i < CMemPool::kCount; ++i) t_poolCache[i].room = CMemPool::capacityOf(i);
  t_cacheState = kCacheOn;
  return true;
}

// Runs after the destructor of every static object of this library that was
// constructed after it: the lowest user priority puts it before all of them.
// By then no framework thread runs (the worker pool is joined at unload). A
// host may still hold objects of the library (an instance it releases from
// its own exit handler, say), so a pool with a live block keeps its chunks
// until the process ends; blocks in the caches of threads still running
// count as live. The exiting thread's own cache goes back to the free lists
// first. The exit hook is removed: threads of a host that unloads this
// library live on, and their end must not call into unloaded code.
struct CMemPoolExitRelease {
  CMemPoolExitRelease() = default;
  ~CMemPoolExitRelease() {
    closeThreadCache(true);
    if (g_cacheExitKeyMade) pthread_key_delete(g_cacheExitKey);
    g_cacheExitKeyMade = false;
    for (size_t i = CMemPool::kCount; i-- > 0;) g_memPools[i].releaseChunksIfUnused();
  }
};
__attribute__((init_priority(101))) CMemPoolExitRelease g_memPoolExitRelease;

// A new chunk: its first block and up to a batch more as the chain returned,
// the other blocks on the free list in chains of a batch, lowest addresses on
// top. Every block is poisoned as free; the lock is held.
void* carveChunk(CMemPool& pool, uint32_t& count) {
  const size_t size = CMemPool::blockSizeOf(pool.index);
  const uint32_t batch = CMemPool::batchOf(pool.index);
  auto* chunk = static_cast<uint8_t*>(systemAlloc(pool.stride * pool.chunkBlocks + 24));
  std::memcpy(chunk, &pool.chunks, sizeof(void*));
  pool.chunks = chunk;
  pool.carvedBlocks += pool.chunkBlocks;

  auto* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(chunk) + 25) & ~uintptr_t(15));
  const uint64_t blocks = pool.chunkBlocks;
  const uint64_t kept = blocks - 1 < batch ? blocks : uint64_t(batch) + 1;
  void* chain = nullptr;
  uint32_t linked = 0;
  for (uint64_t k = blocks; k-- > 0;) {
    uint8_t* block = first + pool.stride * k;
    block[-1] = pool.index;
    poolBlockGivenBack(block, size);
    setLink(block, chain);
    chain = block;
    ++linked;
    if (k > kept && linked == batch) {
      pool.giveChain(chain, linked);
      chain = nullptr;
      linked = 0;
    } else if (k == kept) {
      if (linked) pool.giveChain(chain, linked);
      chain = nullptr;
      linked = 0;
    }
  }
  count = linked;
  return chain;
}

// Blocks for a thread whose free list was found empty: a chain another
// thread is adding, or a new chunk. Never sleeps: while another thread
// refills, its blocks may already be arriving on the free list.
void* refill(CMemPool& pool, uint32_t& count) {
  while (!pool.lock.tryLock())
    if (void* chain = pool.takeChain(count)) return chain;
  void* chain = carveChunk(pool, count);
  if (pool.chunkBlocks < pool.growthLimit) pool.chunkBlocks += pool.chunkBlocks * 10 / 16;
  pool.lock.unlock();
  return chain;
}

} // namespace

// The words are copied, not accessed as typed values: the same word is a
// link (a pointer) to the caches and the free list.
void CMemPool::giveChain(void* first, uint32_t count) noexcept {
  // Links are user-space addresses, below 2^48; the count fits above them.
  uint64_t next;
  std::memcpy(&next, first, 8);
  const uint64_t kept = (next & kChainLinkMask) | uint64_t(count) << 48;
  poolChainHeadOpened(first);
  std::memcpy(static_cast<uint8_t*>(first) + 8, &kept, 8);
  freeList.push(first);
}

void* CMemPool::takeChain(uint32_t& count) noexcept {
  void* first = freeList.pop();
  if (!first) return nullptr;
  uint64_t kept;
  std::memcpy(&kept, static_cast<uint8_t*>(first) + 8, 8);
  const uint64_t next = kept & kChainLinkMask;
  std::memcpy(first, &next, 8);
  count = uint32_t(kept >> 48);
  poolChainHeadClosed(first);
  return first;
}

void* poolAllocSlow(CMemPool& pool) {
  uint32_t count;
  void* block = refill(pool, count);
  if (count > 1) pool.giveChain(linkOf(block), count - 1);
  poolBlockTaken(block, CMemPool::blockSizeOf(pool.index));
  return block;
}

void* poolCacheRefill(size_t index) {
  CMemPool& pool = g_memPools[index];
  uint32_t count;
  void* block = pool.takeChain(count);
  if (!block) block = refill(pool, count);
  if (count > 1) {
    // An empty cache has room for a whole chain.
    if (threadCacheOn()) {
      SPoolCacheBin& bin = t_poolCache[index];
      bin.head = linkOf(block);
      bin.room -= count - 1;
    } else {
      pool.giveChain(linkOf(block), count - 1);
    }
  }
  poolBlockTaken(block, CMemPool::blockSizeOf(index));
  return block;
}

void poolCacheSpill(void* block) {
  const uint8_t tag = static_cast<const uint8_t*>(block)[-1];
  CMemPool& pool = g_memPools[tag];
  poolBlockGivenBack(block, CMemPool::blockSizeOf(tag));
  if (!threadCacheOn()) {
    setLink(block, nullptr);
    pool.giveChain(block, 1);
    return;
  }
  SPoolCacheBin& bin = t_poolCache[tag];
  if (bin.room == 0) {
    // Full: the newest batch goes to the free list, the block is kept.
    const uint32_t batch = CMemPool::batchOf(tag);
    void* first = bin.head;
    void* last = first;
    for (uint32_t i = 1; i < batch; ++i) last = linkOf(last);
    bin.head = linkOf(last);
    setLink(last, nullptr);
    bin.room += batch;
    pool.giveChain(first, batch);
  }
  --bin.room;
  setLink(block, bin.head);
  bin.head = block;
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

void largeFree(void* block) noexcept { std::free(largeOrigin(block)); }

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
  carvedBlocks = 0;
  // The free list points into the freed chunks; a late allocation must get
  // a new chunk rather than one of them.
  freeList.reset();
}

uint64_t CMemPool::freeBlocks() const noexcept {
  // Each chain head keeps its count in its second word and the next head in
  // its link word; both stay readable while it is on the list.
  uint64_t total = 0;
  for (const void* head = freeList.peek(); head;) {
    uint64_t kept;
    std::memcpy(&kept, static_cast<const uint8_t*>(head) + 8, 8);
    total += kept >> 48;
    head = linkOf(head);
  }
  return total;
}

bool CMemPool::releaseChunksIfUnused() noexcept {
  if (freeBlocks() != carvedBlocks) return false;
  releaseChunks();
  return true;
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
