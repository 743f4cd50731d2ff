#include "Core/CUpdateStripe.h"

#include <new>

namespace zel {

CUpdateStripe& CUpdateStripe::of(const void* notifier) {
  alignas(CUpdateStripe) static unsigned char storage[kCount * sizeof(CUpdateStripe)];
  static CUpdateStripe* const stripes = [] {
    auto* table = reinterpret_cast<CUpdateStripe*>(storage);
    for (uint32_t i = 0; i < kCount; ++i) new (table + i) CUpdateStripe;
    return table;
  }();
  return stripes[indexOf(reinterpret_cast<uintptr_t>(notifier))];
}

} // namespace zel
