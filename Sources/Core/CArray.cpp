#include "Core/CArray.h"

#include <cstring>

namespace zel {

uint32_t growCapacity(uint32_t c, uint32_t needed) {
  uint64_t grown = c;
  while (grown < needed) grown += grown * 10 / 16 + 1;
  return grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown);
}

void* arrayResizeStorage(void* data, void* inlineSlots, uint32_t inlineCount, int32_t count,
                         uint32_t n, size_t elemSize) {
  size_t bytes = size_t(n) * elemSize;
  if (!data) return n <= inlineCount ? inlineSlots : poolAlloc(bytes);
  if (data == inlineSlots) {
    if (n <= inlineCount) return inlineSlots;
    void* block = poolAlloc(bytes);
    std::memcpy(block, inlineSlots, size_t(count) * elemSize);
    return block;
  }
  return poolRealloc(data, bytes);
}

} // namespace zel
