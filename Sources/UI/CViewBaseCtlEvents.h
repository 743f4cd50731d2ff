#pragma once
// The third layer of every view: its input vocabulary. The attribute
// "is-click-through" and four flags read once at init ("is-focusable",
// "is-intercepting", "is-intercepting-allow-childs",
// "is-intercepting-hover-other") steer the window's routing; nineteen input
// events reach the view through the class table. The defaults run the view
// commands bound to the cancel, enter, exit, move, press and release events,
// and "mouse-enter" / "mouse-exit" set and clear the state "hover"; every
// other default does nothing. Controls override the handlers they need.
//
// [main thread] Inside the window's event dispatch; nothing locks.

#include "UI/CViewBaseState.h"

namespace zel {

class CViewBaseCtlEvents : public CViewBaseState {
public:
  CViewBaseCtlEvents() = default;

  // [main thread] The state table, then "is-click-through" and the events.
  static void registerHandlers(CClassTable& table);

  // [main thread] Reads the five flags.
  [[nodiscard]] CError* init() override;

  // [main thread] Gives up key focus: raises "focus-lost" on the root view's
  // "window" object; nothing when there is none.
  [[nodiscard]] CError* loseFocus();

  // [main thread] The attribute and event handlers of the class table.
  [[nodiscard]] virtual CError* attrIsClickThrough(CAttrValue& value);
  [[nodiscard]] virtual CError* onBlur();
  [[nodiscard]] virtual CError* onFocus(CAttrMap& args);
  [[nodiscard]] virtual CError* onKeyPress(CAttrMap& args);
  [[nodiscard]] virtual CError* onKeyRelease(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseCancel();
  [[nodiscard]] virtual CError* onMouseCancelR();
  [[nodiscard]] virtual CError* onMouseEnter();
  [[nodiscard]] virtual CError* onMouseEnterTop();
  [[nodiscard]] virtual CError* onMouseExit();
  [[nodiscard]] virtual CError* onMouseExitTop();
  [[nodiscard]] virtual CError* onMouseTopExit();
  [[nodiscard]] virtual CError* onMouseMove(CAttrMap& args);
  [[nodiscard]] virtual CError* onMousePress(CAttrMap& args);
  [[nodiscard]] virtual CError* onMousePressR(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseRelease(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseReleaseR(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseWheel(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseXbuttonPress(CAttrMap& args);
  [[nodiscard]] virtual CError* onMouseXbuttonRelease(CAttrMap& args);

  // [main thread] Read by the routing and the shared window data.
  bool clickThrough = false;
  bool focusable = false;
  bool intercepting = false;
  bool interceptAllowsChildren = false;
  bool interceptHoverOther = false;

protected:
  ~CViewBaseCtlEvents() override = default;

private:
  // runCommand of the event name, its error passed on.
  [[nodiscard]] CError* runBound(const char* eventName, CAttrMap* args);
};

} // namespace zel
