#pragma once
// Selects the parameter group that the editor shows.

#include "Core/CObject.h"

namespace zel {

class CParamGroupSelector : public CObject {
protected:
  ~CParamGroupSelector() override = default;
};

} // namespace zel
