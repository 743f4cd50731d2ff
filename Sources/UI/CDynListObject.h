#pragma once
// A dynamic item list that is an object of the tree.

#include "Core/CObject.h"
#include "UI/CDynList.h"

namespace zel {

class CDynListObject : public CObject, public CDynList {
protected:
  ~CDynListObject() override = default;
};

} // namespace zel
