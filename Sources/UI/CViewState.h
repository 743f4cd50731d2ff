#pragma once
// "ui:view-state": the definition of one view state, a child of its view.
// "state-name" names the state; "state-attrs" lists the attributes the
// state sets, read from this object (with "duration" and "morph-duration")
// every time the view applies its states.
//
// [main thread]

#include "Core/CObject.h"

namespace zel {

class CViewBaseState;

class CViewState : public CObject {
public:
  CViewState() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // [main thread] Registers the definition on the parent view.
  [[nodiscard]] CError* initChilds() override;

  const CString& getStateName() const { return stateName; }
  CViewBaseState* getView() const { return view; }

protected:
  ~CViewState() override = default;
  // [main thread] Takes the definition back from the view.
  void detachFromParent() override;

private:
  CString stateName;
  CViewBaseState* view = nullptr; // the parent
};

} // namespace zel
