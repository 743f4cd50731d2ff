#pragma once
// An attribute kept in an application data store and followed on the object's own thread.

#include "Core/CObject.h"

namespace zel {

class CSharedAttribute : public CObject {
protected:
  ~CSharedAttribute() override = default;
};

} // namespace zel
