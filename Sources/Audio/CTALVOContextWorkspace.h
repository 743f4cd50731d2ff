#pragma once
// A per-context table that another part of the audio side keeps in the
// kernel context under a numeric id; the context owns and deletes it.

#include "Core/CCheckedObject.h"

namespace zel {

class CTALVOContextWorkspace : public CCheckedObject {
public:
  virtual ~CTALVOContextWorkspace() = default;
};

} // namespace zel
