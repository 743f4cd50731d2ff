#pragma once
// "ui:state-switch": sets view states or attributes of its target views from
// conditions on parameter values. Until the parameter binding arrives it is
// an empty object with the plain object's handlers.

#include "Core/CObject.h"

namespace zel {

class CStateSwitch : public CObject {
public:
  CStateSwitch() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

protected:
  ~CStateSwitch() override = default;
};

} // namespace zel
