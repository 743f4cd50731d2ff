#pragma once
// A list of values and their texts.

#include "Core/CObject.h"

namespace zel {

class CValueList : public CObject {
protected:
  ~CValueList() override = default;
};

} // namespace zel
