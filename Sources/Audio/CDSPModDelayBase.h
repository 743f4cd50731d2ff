#pragma once
// Base of the delay lines: lives in the pools and is destroyed through its
// virtual destructor.

#include "Core/CCheckedObject.h"

namespace zel {

class CDSPModDelayBase : public CCheckedObject {
public:
  CDSPModDelayBase() = default;
  virtual ~CDSPModDelayBase() = default;
  CDSPModDelayBase(const CDSPModDelayBase&) = delete;
  CDSPModDelayBase& operator=(const CDSPModDelayBase&) = delete;
};

} // namespace zel
