#pragma once
// Palette colour names by a small colour index.

#include "Core/CObject.h"

namespace zel {

class CColorSwatch : public CObject {
protected:
  ~CColorSwatch() override = default;
};

} // namespace zel
