#pragma once
// The editor's global settings.

#include "Core/CObject.h"

namespace zel {

class CGlobalSettings : public CObject {
protected:
  ~CGlobalSettings() override = default;
};

} // namespace zel
