#pragma once
// One named colour of the themable palette.

#include "Core/CObject.h"

namespace zel {

class CDynamicColor : public CObject {
protected:
  ~CDynamicColor() override = default;
};

} // namespace zel
