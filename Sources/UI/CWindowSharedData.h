#pragma once
// Data shared by the windows of one editor.

#include "Core/CObject.h"

namespace zel {

class CWindowSharedData : public CObject {
protected:
  ~CWindowSharedData() override = default;
};

} // namespace zel
