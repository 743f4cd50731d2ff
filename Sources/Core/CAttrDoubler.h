#pragma once
// "core:attr-doubler": copies every value set on its attribute "value" into
// the attribute named by "attr" of each object listed in "target" (object
// paths separated by blanks, found from the doubler).
//
// The targets are fixed at init but kept as their paths and found again for
// every value, so a target released since is passed over instead of being
// written through a stale pointer.

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

class CAttrDoubler : public CObject {
public:
  CAttrDoubler() = default;

  // The "value" setter, besides CObject's handlers.
  static void registerHandlers(CClassTable& table);

  // Base init, then resolves "target" (every path must find an object) and
  // takes "attr".
  [[nodiscard]] CError* init() override;
  // Class setter of "value": sets the named attribute of each target still
  // there, in list order, applying its setter at once. The first error ends
  // it.
  [[nodiscard]] virtual CError* attrValue(CAttrValue& value);

protected:
  ~CAttrDoubler() override = default;

private:
  CStringArray targets; // paths as given, in list order
  CString attrName;
};

} // namespace zel
