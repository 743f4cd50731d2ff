#pragma once
// Which update notifiers are alive. A notifier's address sits in the set of
// one of 64 stripes, picked by a hash of the address, from its construction
// until its destruction begins. A listener reaches its notifier only while it
// holds that stripe's mutex and finds the address there, so either side may
// be destroyed first. Striping keeps unrelated notifiers from contending for
// one lock.

#include <cstdint>
#include <mutex>

#include "Core/CTreeMap.h"

namespace zel {

class CUpdateStripe {
public:
  static constexpr uint32_t kCount = 64;

  // The stripe of a notifier address: two full 64x64 -> 128-bit products,
  // no memory access.
  static constexpr uint32_t indexOf(uint64_t address) {
    __extension__ using U128 = unsigned __int128;
    const uint64_t x = address ^ 0x01D2EE0AE40A48DCull;
    const U128 m1 = U128(x) * 0x4EF2E8526FEA8BC8ull;
    const uint64_t c = uint64_t(m1 >> 64) + 0x4EF2E8526FEA8BC9ull;
    const U128 m2 = U128(uint64_t(m1) ^ c) * c;
    return uint32_t((uint64_t(m2) ^ (c + uint64_t(m2 >> 64))) & (kCount - 1));
  }

  // [any thread] The stripe of a notifier. The table is made on first use and
  // never destroyed, so notifiers that outlive other static objects still
  // find it.
  static CUpdateStripe& of(const void* notifier);

  // [any thread] Whether the address is in the live set; the caller holds mutex.
  bool isLive(const void* notifier) const { return live.find(notifier) != nullptr; }

  std::recursive_mutex mutex;
  CTreeSet<const void*> live; // guarded by mutex
};

} // namespace zel
