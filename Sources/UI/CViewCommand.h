#pragma once
// "ui:view-command": wires behaviour to its parent view without code. It is
// bound to the view event named by "on-event" (read once, at init) and, each
// time the view runs that event's commands, takes its actions in a fixed
// order: run an event on targets, set, unset and toggle states, set and
// toggle an attribute, reset a shared attribute (CViewBaseState::runCommand).
//
// [main thread]

#include "Core/CObject.h"

namespace zel {

class CViewBaseState;

class CViewCommand : public CObject {
public:
  CViewCommand() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // [main thread] Binds the command to its parent view's event.
  [[nodiscard]] CError* init() override;

  CViewBaseState* getView() const { return view; }

protected:
  ~CViewCommand() override = default;
  // [main thread] Unbinds the command.
  void detachFromParent() override;

private:
  CViewBaseState* view = nullptr; // the parent
  CString eventName;
};

} // namespace zel
