#pragma once
// A user-interface parameter bound to a parameter bridge.

#include "Core/CObject.h"

namespace zel {

class CUIParam : public CObject {
protected:
  ~CUIParam() override = default;
};

} // namespace zel
