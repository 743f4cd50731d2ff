#pragma once
// The themable palette.

#include "Core/CObject.h"

namespace zel {

class CDynamicPalette : public CObject {
protected:
  ~CDynamicPalette() override = default;
};

} // namespace zel
