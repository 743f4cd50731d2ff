#include "Core/CMemPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Interim allocator: every block is a tagged large block. Replaced by the
// size-class pools.
namespace zel {

namespace {
void* largeAlloc(size_t n) {
  auto* m = static_cast<uint8_t*>(std::malloc(n + 25));
  if (!m) {
    std::fputs("zel: out of memory\n", stderr);
    std::abort();
  }
  for (int i = 0; i < 16; ++i) m[i] = uint8_t(i);
  auto* b = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m) + 25) & ~uintptr_t(15));
  b[-1] = 0xFF;
  uint64_t size = n;
  std::memcpy(b - 9, &size, 8);
  return b;
}
} // namespace

void* poolAlloc(size_t n) { return largeAlloc(n); }

void poolFree(void* block) {
  auto* b = static_cast<uint8_t*>(block);
  std::free(b - 10 - b[-10]);
}

void* poolRealloc(void* block, size_t n) {
  if (!block) return poolAlloc(n);
  auto* b = static_cast<uint8_t*>(block);
  uint64_t old;
  std::memcpy(&old, b - 9, 8);
  if (old == n) return block;
  void* nb = poolAlloc(n);
  std::memcpy(nb, block, old < n ? old : n);
  poolFree(block);
  return nb;
}

} // namespace zel
