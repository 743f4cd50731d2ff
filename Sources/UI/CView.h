#pragma once
// The base class of all views.

#include "Core/CObject.h"

namespace zel {

class CView : public CObject {
protected:
  ~CView() override = default;
};

} // namespace zel
