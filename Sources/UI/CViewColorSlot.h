#pragma once
// "ui:view-color-slot": names one colour slot of its parent view's colour
// table (also when that table is shared): "slot-index" (0 to 255), "color"
// and "is-color-abs-path", read once at init.
//
// [main thread]

#include "Core/CObject.h"

namespace zel {

class CViewBase;

class CViewColorSlot : public CObject {
public:
  CViewColorSlot() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // [main thread] Enters the name into the parent view's table.
  [[nodiscard]] CError* init() override;

  CViewBase* getView() const { return view; }

protected:
  ~CViewColorSlot() override = default;

private:
  CViewBase* view = nullptr; // the parent
};

} // namespace zel
