#pragma once
// "ui:selector-fps": a selector whose active button follows the integer
// attribute "value" (bound to a shared attribute in the data) and which
// stores the title of the button the user clicks in its "shared-attribute".
// Values that arrive from the attribute only change the display.
//
// [main thread] Everything.

#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace zel {

class CSharedAttribute;

class CSelectorFPS : public CSelector {
public:
  CSelectorFPS() = default;

  static CObject* create();
  // The selector's table, then "value".
  static void registerHandlers(CClassTable& table);

  // The selector's, then the shared attribute and the value.
  [[nodiscard]] CError* initChilds() override;
  // The selector's; a choice by the user is stored.
  [[nodiscard]] CError* setActiveButton(int32_t index, bool byUser) override;

  [[nodiscard]] virtual CError* attrValue(CAttrValue& value);
  // "active-button" from the first button whose title is "value".
  [[nodiscard]] CError* updateFromValue();

  CTarget<CSharedAttribute*> sharedAttribute;

protected:
  ~CSelectorFPS() override = default;
};

} // namespace zel
