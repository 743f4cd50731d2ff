#pragma once
// One band of a multiband split: the band's copy of the definition's
// process and, for every input port it is wired for, the filter processes
// that feed that port (low-pass, optional pre after it, high-pass whose
// output goes on to the next band). All processes are owned by the split.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioProcessBase;

struct CMultibandBand : CCheckedObject {
  // The filters of one input port; null where the wiring has none or the
  // factory could not make one.
  struct CPortFilters {
    uint32_t port;
    CAudioProcessBase* lp;
    CAudioProcessBase* pre;
    CAudioProcessBase* hp;
  };

  uint32_t number = 0;
  // The ports the band was last wired for, ascending.
  CArray<CPortFilters> ports;
  // Null when the factory could not make it.
  CAudioProcessBase* process = nullptr;

  // The filters of a port, or null when the band is not wired for it.
  const CPortFilters* findPort(uint32_t port) const {
    for (const CPortFilters& p : ports)
      if (p.port == port) return &p;
    return nullptr;
  }
};

} // namespace zel
