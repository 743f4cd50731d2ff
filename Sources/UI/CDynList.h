#pragma once
// The interface of dynamic item-list sources: a mix-in beside CObject, so
// that a reference to one reaches it by a checked cross-conversion.

#include "Core/CCheckedObject.h"

namespace zel {

class CDynList : public CCheckedObject {
protected:
  virtual ~CDynList() = default;
};

} // namespace zel
