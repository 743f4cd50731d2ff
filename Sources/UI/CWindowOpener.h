#pragma once
// Opens editor windows.

#include "Core/CObject.h"

namespace zel {

class CWindowOpener : public CObject {
protected:
  ~CWindowOpener() override = default;
};

} // namespace zel
