#pragma once
// The editor's end of the parameter interface.

#include "Core/CObject.h"

namespace zel {

class CParamInterfaceClient : public CObject {
protected:
  ~CParamInterfaceClient() override = default;
};

} // namespace zel
