#pragma once
// Root base of framework objects: no data, no virtuals; instances of derived
// classes live in the pools.

#include <cstddef>
#include <new>

#include "Core/CMemPool.h"

namespace zel {

class CCheckedObject {
public:
  static void* operator new(size_t n) { return poolAlloc(n); }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* p) noexcept {
    if (p) poolFree(p);
  }
  static void operator delete(void*, void*) noexcept {}
};

} // namespace zel
