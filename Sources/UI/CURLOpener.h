#pragma once
// Opens web addresses for the editor.

#include "Core/CObject.h"

namespace zel {

class CURLOpener : public CObject {
protected:
  ~CURLOpener() override = default;
};

} // namespace zel
