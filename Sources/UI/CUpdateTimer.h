#pragma once
// A timer of the editor that emits "tick".

#include "Core/CObject.h"

namespace zel {

class CUpdateTimer : public CObject {
protected:
  ~CUpdateTimer() override = default;
};

} // namespace zel
