#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Core/CMemPool.h"
#include "Core/CZelMemAllocator.h"

namespace zel {
namespace {

uint8_t tagOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }

uint64_t storedSize(const void* block) {
  uint64_t n;
  std::memcpy(&n, static_cast<const uint8_t*>(block) - 9, 8);
  return n;
}

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Takes every block off a pool's free list, chain after chain.
std::vector<uint8_t*> drain(CMemPool& pool) {
  std::vector<uint8_t*> blocks;
  uint32_t count;
  while (void* b = pool.takeChain(count)) {
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_NE(b, nullptr);
      if (!b) break;
      blocks.push_back(static_cast<uint8_t*>(b));
      std::memcpy(&b, b, sizeof b);
    }
    EXPECT_EQ(b, nullptr); // the chain ends where its count says
  }
  return blocks;
}

TEST(CMemPool, SizeClasses) {
  struct Case {
    size_t n;
    uint8_t tag;
  } const cases[] = {{0, 0},     {1, 0},     {16, 0},    {17, 1},   {32, 1},    {33, 2},
                     {112, 6},   {4064, 253}, {4065, 254}, {4080, 254}, {4081, 0xFF}, {100000, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    auto* p = static_cast<uint8_t*>(poolAlloc(c.n));
    EXPECT_TRUE(aligned16(p));
    EXPECT_EQ(tagOf(p), c.tag);
    if (c.tag == 0xFF) {
      EXPECT_EQ(storedSize(p), c.n);
      std::memset(p, 0xA5, c.n);
    } else {
      std::memset(p, 0xA5, CMemPool::blockSizeOf(c.tag)); // the whole class size is usable
    }
    poolFree(p);
  }
}

TEST(CMemPool, TableMatchesSizeClasses) {
  for (size_t i = 0; i < CMemPool::kCount; ++i) {
    const CMemPool& pool = g_memPools[i];
    const size_t size = 16 * (i + 1);
    SCOPED_TRACE(size);
    EXPECT_EQ(pool.index, i);
    EXPECT_EQ(pool.stride, size + 16);
    const uint64_t limit = size <= 224 ? 512 : size <= 480 ? 256 : size <= 992 ? 64 : 48;
    EXPECT_EQ(pool.growthLimit, limit);
  }
}

TEST(CMemPool, InitRoundsOddSizesDown) {
  struct Case {
    size_t size;
    uint64_t stride;
  } const cases[] = {{0, 32}, {8, 32}, {16, 32}, {17, 32}, {100, 112}, {4095, 4096}};
  for (const Case& c : cases) {
    CMemPool pool;
    pool.init(c.size, 3);
    EXPECT_EQ(pool.stride, c.stride) << c.size;
    EXPECT_EQ(pool.chunkBlocks, 4u);
    EXPECT_EQ(pool.index, 3);
  }
}

TEST(CMemPool, MostRecentlyFreedBlockComesBackFirst) {
  void* a = poolAlloc(40);
  void* b = poolAlloc(40);
  poolFree(a);
  poolFree(b);
  EXPECT_EQ(poolAlloc(48), b);
  EXPECT_EQ(poolAlloc(33), a);
  poolFree(a);
  poolFree(b);
}

TEST(CMemPool, LargeBlockLayoutForEveryMallocAlignment) {
  constexpr size_t n = 5000;
  alignas(16) static uint8_t arena[n + 25 + 16];
  for (size_t offset = 0; offset < 16; ++offset) {
    SCOPED_TRACE(offset);
    uint8_t* m = arena + offset;
    auto* b = static_cast<uint8_t*>(largeBlockAt(m, n));
    EXPECT_TRUE(aligned16(b));
    EXPECT_GE(b - m, 10);
    EXPECT_LE(b - m, 25);
    EXPECT_EQ(b[-1], 0xFF);
    EXPECT_EQ(storedSize(b), n);
    EXPECT_EQ(b - 10 - b[-10], m); // the address poolFree hands to free
    EXPECT_LE(b + n, m + n + 25);
  }
}

TEST(CMemPool, Realloc) {
  struct Case {
    const char* name;
    size_t from; // 0 with fromNull: start from a null block
    bool fromNull;
    size_t to;
    bool same;
    uint8_t tag;
  } const cases[] = {
      {"pool to its own size", 32, false, 32, true, 1},
      {"pool shrinks inside its class", 32, false, 24, false, 1},
      {"pool to zero bytes", 32, false, 0, false, 0},
      {"pool grows into a large block", 100, false, 5000, false, 0xFF},
      {"large to its own size", 5000, false, 5000, true, 0xFF},
      {"large shrinks into a pool", 5000, false, 100, false, 6},
      {"large grows", 5000, false, 9000, false, 0xFF},
      {"null allocates", 0, true, 40, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* old = nullptr;
    size_t oldSize = 0;
    if (!c.fromNull) {
      old = static_cast<uint8_t*>(poolAlloc(c.from));
      oldSize = tagOf(old) == 0xFF ? c.from : CMemPool::blockSizeOf(tagOf(old));
      for (size_t i = 0; i < oldSize; ++i) old[i] = uint8_t(i * 7 + 1);
    }
    auto* moved = static_cast<uint8_t*>(poolRealloc(old, c.to));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved == old, c.same);
    EXPECT_EQ(tagOf(moved), c.tag);
    if (c.tag == 0xFF) {
      EXPECT_EQ(storedSize(moved), c.to);
    }
    const size_t kept = std::min(oldSize, c.to);
    for (size_t i = 0; i < kept; ++i) {
      if (moved[i] != uint8_t(i * 7 + 1)) {
        ADD_FAILURE() << "byte " << i << " not kept";
        break;
      }
    }
    poolFree(moved);
  }
}

TEST(CMemPool, RefillCarvesChunksAndGrows) {
  CMemPool pool;
  pool.init(48, 2);

  auto* first = static_cast<uint8_t*>(poolAllocSlow(pool));
  void* firstChunk = pool.chunks;
  ASSERT_NE(firstChunk, nullptr);
  EXPECT_EQ(first, reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(firstChunk) + 25) & ~uintptr_t(15)));
  EXPECT_EQ(first[-1], 2);
  std::vector<uint8_t*> rest = drain(pool);
  ASSERT_EQ(rest.size(), 3u);
  // Handed out in ascending order.
  for (size_t k = 0; k < rest.size(); ++k) {
    EXPECT_EQ(rest[k], first + pool.stride * (k + 1));
    EXPECT_EQ(rest[k][-1], 2);
  }
  EXPECT_EQ(pool.chunkBlocks, 6u);

  poolAllocSlow(pool);
  EXPECT_EQ(drain(pool).size(), 5u);
  EXPECT_EQ(pool.chunkBlocks, 9u);
  void* link;
  std::memcpy(&link, pool.chunks, sizeof link);
  EXPECT_EQ(link, firstChunk);

  pool.releaseChunks();
  EXPECT_EQ(pool.chunks, nullptr);
  EXPECT_EQ(pool.freeList.pop(), nullptr);
}

// The release at exit leaves a pool whose blocks are not all back on its
// free list (one still live, or one in a chain taken off it) as it is:
// chunks, free list and block contents stay; once every block is back it
// frees the chunks.
TEST(CMemPool, ChunksStayWhileABlockIsLive) {
  CMemPool pool;
  pool.init(64, 3);
  auto* live = static_cast<uint8_t*>(poolAllocSlow(pool));
  std::memset(live, 0x5A, 64);
  auto* other = static_cast<uint8_t*>(poolAllocSlow(pool)); // from a second chunk
  const std::vector<uint8_t*> blocks = drain(pool);
  EXPECT_EQ(pool.carvedBlocks, blocks.size() + 2);
  for (uint8_t* b : blocks) {
    std::memset(b, 0, sizeof(void*));
    pool.giveChain(b, 1);
  }
  EXPECT_EQ(pool.freeBlocks(), blocks.size());
  EXPECT_FALSE(pool.releaseChunksIfUnused());
  EXPECT_NE(pool.chunks, nullptr);
  EXPECT_EQ(live[63], 0x5A);
  EXPECT_EQ(pool.freeBlocks(), blocks.size());

  // The two live blocks come back as one chain.
  std::memcpy(live, &other, sizeof other);
  std::memset(other, 0, sizeof(void*));
  pool.giveChain(live, 2);
  EXPECT_EQ(pool.freeBlocks(), pool.carvedBlocks);
  EXPECT_TRUE(pool.releaseChunksIfUnused());
  EXPECT_EQ(pool.chunks, nullptr);
  EXPECT_EQ(pool.carvedBlocks, 0u);
  EXPECT_EQ(pool.freeBlocks(), 0u);
}

TEST(CMemPool, ChunkGrowthStopsPastTheLimit) {
  struct Case {
    size_t size;
    std::vector<uint64_t> chunks; // blocks per refill; the last one repeats
  } const cases[] = {
      {16, {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 627, 627}},
      {224, {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 627, 627}},
      {240, {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 386}},
      {496, {4, 6, 9, 14, 22, 35, 56, 91, 91}},
      {4080, {4, 6, 9, 14, 22, 35, 56, 56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CMemPool pool;
    pool.init(c.size, uint8_t(CMemPool::indexFor(c.size)));
    for (uint64_t expected : c.chunks) {
      EXPECT_EQ(pool.chunkBlocks, expected);
      poolAllocSlow(pool);
      EXPECT_EQ(drain(pool).size() + 1, expected);
    }
    pool.releaseChunks();
  }
}

TEST(CMemPool, ZlibCallbacks) {
  struct Case {
    unsigned items, size;
    int tag; // -1: refused
  } const cases[] = {
      {3, 40, 7},     {1, 4080, 254},          {1, 4081, 0xFF},
      {0, 40, 0},     {65536, 65536, -1},      {0xFFFFFFFFu, 2, -1},
      {0xFFFFFFFFu, 1, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " x " << c.size);
    if (c.tag < 0) {
      EXPECT_EQ(zlibPoolAlloc(nullptr, c.items, c.size), nullptr);
      continue;
    }
    if (uint64_t(c.items) * c.size > 1u << 20) continue; // fits, but too big to take here
    void* p = zlibPoolAlloc(nullptr, c.items, c.size);
    EXPECT_EQ(tagOf(p), c.tag);
    zlibPoolFree(nullptr, p);
  }
  zlibPoolFree(nullptr, nullptr);
}

TEST(CMemPool, ZlibRoundTripThroughThePools) {
  std::vector<uint8_t> text(20000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("pool blocks "[i % 12]);

  z_stream zs{};
  zs.zalloc = zlibPoolAlloc;
  zs.zfree = zlibPoolFree;
  ASSERT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
  std::vector<uint8_t> packed(deflateBound(&zs, uLong(text.size())));
  zs.next_in = text.data();
  zs.avail_in = uInt(text.size());
  zs.next_out = packed.data();
  zs.avail_out = uInt(packed.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  packed.resize(zs.total_out);
  deflateEnd(&zs);

  z_stream zi{};
  zi.zalloc = zlibPoolAlloc;
  zi.zfree = zlibPoolFree;
  ASSERT_EQ(inflateInit(&zi), Z_OK);
  std::vector<uint8_t> back(text.size());
  zi.next_in = packed.data();
  zi.avail_in = uInt(packed.size());
  zi.next_out = back.data();
  zi.avail_out = uInt(back.size());
  ASSERT_EQ(inflate(&zi, Z_FINISH), Z_STREAM_END);
  inflateEnd(&zi);
  EXPECT_EQ(back, text);
}

TEST(CMemPoolDeathTest, FailedSystemAllocationEndsTheProcess) {
  // A size whose header would wrap the malloc request.
  EXPECT_DEATH(poolAlloc(SIZE_MAX - 8), "zel: out of memory: cannot allocate");
#ifndef ZEL_POOL_ASAN // the sanitizer's allocator reports impossible sizes itself
  EXPECT_DEATH(poolAlloc(SIZE_MAX / 2), "zel: out of memory: cannot allocate");
#endif
}

// Static objects made after start-up are destroyed before the pools release
// their chunks at exit; in the sanitizer build a release that came first
// would be reported here as a use after free.
TEST(CMemPoolDeathTest, StaticObjectsFreeTheirBlocksBeforeTheExitRelease) {
  EXPECT_EXIT(
      {
        struct Holder {
          void* block = poolAlloc(64);
          ~Holder() { poolFree(block); }
        };
        static Holder holder;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

#ifdef ZEL_POOL_ASAN
TEST(CMemPoolDeathTest, UseAfterFreeOfAPoolBlockIsReported) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile uint8_t*>(poolAlloc(64));
        poolFree(const_cast<uint8_t*>(p));
        p[20] = 1;
      },
      "use-after-poison");
}
#endif

struct CPooledThing : CZelMemAllocator {
  uint64_t words[9];
};

TEST(CMemPool, ZelMemAllocatorObjectsLiveInThePools) {
  auto* thing = new CPooledThing;
  EXPECT_EQ(tagOf(thing), CMemPool::indexFor(sizeof(CPooledThing)));
  delete thing;
  void* again = poolAlloc(sizeof(CPooledThing));
  EXPECT_EQ(again, thing); // the freed block is the next one handed out
  poolFree(again);
}

// Every thread takes its share of one fresh pool at once: the refills race,
// and no block may be handed out twice.
TEST(CMemPoolThreads, ConcurrentRefillsHandOutDistinctBlocks) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  constexpr size_t kSize = 3000; // a class no other test here touches
  std::vector<std::vector<void*>> taken(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) taken[t].push_back(poolAlloc(kSize));
    });
  }
  for (auto& th : threads) th.join();

  std::set<void*> distinct;
  for (auto& blocks : taken) {
    for (void* b : blocks) {
      EXPECT_EQ(tagOf(b), CMemPool::indexFor(kSize));
      distinct.insert(b);
    }
  }
  EXPECT_EQ(distinct.size(), size_t(kThreads) * kPerThread);
  for (auto& blocks : taken)
    for (void* b : blocks) poolFree(b);
}

// Threads allocate across size classes, keep some blocks, free others, and
// hand blocks to each other to be freed elsewhere. Each block carries a stamp
// that must be intact at free: a block handed out twice breaks it.
TEST(CMemPoolThreads, AllocateAndFreeAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kOps = 40000;
  const size_t sizes[] = {0, 1, 8, 16, 17, 40, 100, 255, 256, 600, 1000, 2048, 4080, 4081, 9000};

  struct Block {
    uint8_t* p;
    size_t n;
    uint64_t stamp;
  };
  std::mutex exchangeLock;
  std::vector<Block> exchange; // blocks made on one thread, freed on another
  std::atomic<int> damaged{0};
  std::atomic<uint64_t> nextStamp{1};

  // The stamp in the first 8 bytes (or as many as there are) and, beyond
  // them, in the last byte.
  auto write = [](const Block& b) {
    std::memcpy(b.p, &b.stamp, std::min<size_t>(b.n, 8));
    if (b.n > 8) b.p[b.n - 1] = uint8_t(b.stamp);
  };
  auto intact = [](const Block& b) {
    uint64_t s = b.stamp;
    std::memcpy(&s, b.p, std::min<size_t>(b.n, 8));
    return s == b.stamp && (b.n <= 8 || b.p[b.n - 1] == uint8_t(b.stamp));
  };

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t + 1);
      std::vector<Block> mine;
      start.arrive_and_wait();
      for (int op = 0; op < kOps; ++op) {
        const unsigned r = rng() % 8;
        if (r < 4 || mine.empty()) {
          const size_t n = sizes[rng() % std::size(sizes)];
          Block b{static_cast<uint8_t*>(poolAlloc(n)), n, nextStamp.fetch_add(1)};
          write(b);
          mine.push_back(b);
        } else if (r < 6) {
          const size_t k = rng() % mine.size();
          if (!intact(mine[k])) ++damaged;
          poolFree(mine[k].p);
          mine[k] = mine.back();
          mine.pop_back();
        } else if (r < 7) {
          std::lock_guard g(exchangeLock);
          exchange.push_back(mine.back());
          mine.pop_back();
        } else {
          Block b;
          {
            std::lock_guard g(exchangeLock);
            if (exchange.empty()) continue;
            b = exchange.back();
            exchange.pop_back();
          }
          if (!intact(b)) ++damaged;
          poolFree(b.p);
        }
      }
      for (const Block& b : mine) {
        if (!intact(b)) ++damaged;
        poolFree(b.p);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const Block& b : exchange) {
    if (!intact(b)) ++damaged;
    poolFree(b.p);
  }
  EXPECT_EQ(damaged.load(), 0);
}

// Blocks a thread frees stay in its own cache, up to the class's capacity;
// when the thread ends they go back to the free list, where the next thread
// to need that class finds them.
TEST(CMemPoolThreads, CachesAreBoundedAndGoBackWhenTheThreadEnds) {
  constexpr size_t kSize = 2900; // a class no other test here touches: capacity 22, batch 5
  const size_t index = CMemPool::indexFor(kSize);
  const uint32_t capacity = CMemPool::capacityOf(index);
  ASSERT_EQ(capacity, 22u);
  std::vector<void*> freedLast;
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(poolAlloc(kSize));
    for (void* b : blocks) poolFree(b);
    const SPoolCacheBin& bin = t_poolCache[index];
    // What the cache holds: some of the most recently freed blocks, newest first.
    for (void* b = bin.head; b; std::memcpy(&b, b, sizeof b)) freedLast.push_back(b);
    EXPECT_EQ(freedLast.size(), capacity - bin.room);
    EXPECT_LE(freedLast.size(), capacity);
    EXPECT_EQ(freedLast.front(), blocks.back());
  }).join();
  ASSERT_FALSE(freedLast.empty());

  std::vector<void*> taken;
  std::thread([&] {
    for (size_t i = 0; i < freedLast.size(); ++i) taken.push_back(poolAlloc(kSize));
  }).join();
  EXPECT_EQ(taken, freedLast);
  for (void* b : taken) poolFree(b);
}

// A block allocated on one thread and freed on another is the freeing
// thread's next block of that class.
TEST(CMemPoolThreads, BlockFreedElsewhereServesTheFreeingThread) {
  constexpr size_t kSize = 2800;
  void* block = nullptr;
  std::thread([&] { block = poolAlloc(kSize); }).join();
  void* again = nullptr;
  std::thread([&] {
    poolFree(block);
    again = poolAlloc(kSize);
  }).join();
  EXPECT_EQ(again, block);
  poolFree(again);
}

// Short-lived threads come and go while long-lived ones work on the same
// classes: every ending thread hands its caches back while others take from
// the free lists. Each block carries its owner's stamp; a block handed out
// twice, or given back while in use, breaks a stamp.
TEST(CMemPoolThreads, ThreadsEndingWhileOthersAllocate) {
  constexpr int kWorkers = 4;
  constexpr int kShortLived = 48;
  const size_t sizes[] = {16, 48, 200, 1000, 4080};
  std::atomic<int> damaged{0};
  std::atomic<bool> stop{false};

  auto work = [&](uint64_t seed, int rounds) {
    std::mt19937_64 rng(seed);
    std::vector<std::pair<uint64_t*, size_t>> live;
    for (int r = 0; rounds < 0 ? !stop.load(std::memory_order_relaxed) : r < rounds; ++r) {
      if (live.size() < 64 && (live.empty() || rng() % 2)) {
        const size_t n = sizes[rng() % std::size(sizes)];
        auto* p = static_cast<uint64_t*>(poolAlloc(n));
        p[0] = seed;
        p[n / 8 - 1] = ~seed;
        live.emplace_back(p, n);
      } else {
        const size_t k = rng() % live.size();
        auto [p, n] = live[k];
        if (p[0] != seed || p[n / 8 - 1] != ~seed) ++damaged;
        poolFree(p);
        live[k] = live.back();
        live.pop_back();
      }
    }
    for (auto [p, n] : live) {
      if (p[0] != seed || p[n / 8 - 1] != ~seed) ++damaged;
      poolFree(p);
    }
  };

  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t) workers.emplace_back(work, uint64_t(t + 1), -1);
  for (int t = 0; t < kShortLived; t += 4) {
    std::vector<std::thread> batch;
    for (int i = 0; i < 4; ++i) batch.emplace_back(work, uint64_t(1000 + t + i), 2000);
    for (auto& th : batch) th.join();
  }
  stop = true;
  for (auto& th : workers) th.join();
  EXPECT_EQ(damaged.load(), 0);
}

} // namespace
} // namespace zel
