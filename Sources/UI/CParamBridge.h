#pragma once
// The editor's access to one audio parameter.

#include "Core/CObject.h"

namespace zel {

class CParamBridge : public CObject {
protected:
  ~CParamBridge() override = default;
};

} // namespace zel
