#pragma once
// Closes editor windows.

#include "Core/CObject.h"

namespace zel {

class CWindowCloser : public CObject {
protected:
  ~CWindowCloser() override = default;
};

} // namespace zel
