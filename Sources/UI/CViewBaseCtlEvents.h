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
  CError* init() override;

  // [main thread] Gives up key focus: raises "focus-lost" on the root view's
  // "window" object; nothing when there is none.
  CError* loseFocus();

  // [main thread] The attribute and event handlers of the class table.
  virtual CError* attrIsClickThrough(CAttrValue& value);
  virtual CError* onBlur();
  virtual CError* onFocus(CAttrMap& args);
  virtual CError* onKeyPress(CAttrMap& args);
  virtual CError* onKeyRelease(CAttrMap& args);
  virtual CError* onMouseCancel();
  virtual CError* onMouseCancelR();
  virtual CError* onMouseEnter();
  virtual CError* onMouseEnterTop();
  virtual CError* onMouseExit();
  virtual CError* onMouseExitTop();
  virtual CError* onMouseTopExit();
  virtual CError* onMouseMove(CAttrMap& args);
  virtual CError* onMousePress(CAttrMap& args);
  virtual CError* onMousePressR(CAttrMap& args);
  virtual CError* onMouseRelease(CAttrMap& args);
  virtual CError* onMouseReleaseR(CAttrMap& args);
  virtual CError* onMouseWheel(CAttrMap& args);
  virtual CError* onMouseXbuttonPress(CAttrMap& args);
  virtual CError* onMouseXbuttonRelease(CAttrMap& args);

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
  CError* runBound(const char* eventName, CAttrMap* args);
};

} // namespace zel
