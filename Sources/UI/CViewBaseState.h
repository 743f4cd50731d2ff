#pragma once
// The second layer of every view: named view states and view commands.
// A view keeps a set of active state names; its "ui:view-state" children
// say which attribute values each state brings. Whenever the set changes the
// values of all active states are merged over the view's own and applied:
// the colour state and the image-set range by a timed cross-fade between two
// appearances, "opacity", "width" and "height" by timed value morphs, every
// other attribute at once. Morphs advance on the window's "render" event,
// which the view listens to only while one runs; when all have ended the
// view runs its commands of "state-ready". The same record keeps the view
// commands by event name, which runCommand executes.
//
// Timed changes follow the eased curve (sin(t x pi - pi/2) + 1) / 2 on the
// view's clock (getTime).
//
// [main thread] Everything; nothing locks.

#include "Core/CObject.h"
#include "UI/CViewBasePlacement.h"
#include "UI/CViewStateData.h"

namespace zel {

class CViewCommand;
class CViewState;

class CViewBaseState : public CViewBasePlacement {
public:
  CViewBaseState() = default;

  // [main thread] The placement table, then "set-state", "timer" and
  // "unset-state".
  static void registerHandlers(CClassTable& table);

  // [main thread] Creates the record when "color-state", "image-set-range"
  // or "has-view-states" ask for one.
  [[nodiscard]] CError* init() override;
  // [main thread] Applies the states once the children are ready.
  [[nodiscard]] CError* initChilds() override;

  // [main thread] The view's clock in seconds; 0 at this layer.
  virtual double getTime();
  // [main thread] "set-state" and "unset-state": the parameter "state".
  [[nodiscard]] virtual CError* onSetState(CAttrMap& args);
  // [main thread] "timer", on the window's "render" while a morph runs.
  [[nodiscard]] virtual CError* onTimer();
  [[nodiscard]] virtual CError* onUnsetState(CAttrMap& args);

  // [main thread] Adds (removes) the blank-separated names and applies the
  // states; nothing without a record or for an empty text.
  [[nodiscard]] CError* setStates(const CString& names, bool immediate);
  [[nodiscard]] CError* unsetStates(const CString& names, bool immediate);
  // [main thread] Unsets the name (taken whole) when active, else sets it.
  [[nodiscard]] CError* toggleState(const CString& name, bool immediate);
  // [main thread] Merges and applies the active states; immediate applies
  // everything with zero durations.
  [[nodiscard]] CError* applyStates(bool immediate);
  // [main thread] The state (taken whole) is active.
  bool isStateActive(const CString& name) const;
  // [main thread] A cross-fade or a value morph runs.
  bool isMorphing() const;

  // [main thread] State definitions, by their children.
  [[nodiscard]] CError* registerViewState(const CString& stateName, CViewState* state);
  void removeViewState(const CString& stateName);
  // [main thread] Reads a definition: "duration", "morph-duration" and the
  // attributes its "state-attrs" names.
  [[nodiscard]] CError* addViewState(CViewState* state, CAttrMap& out);

  // [main thread] View commands, by their children.
  void addCommand(const CString& eventName, CViewCommand* command);
  void removeCommand(const CString& eventName, CViewCommand* command);
  // [main thread] Runs the commands bound to the event name with the
  // triggering event's arguments (or none). The first error stops the rest.
  [[nodiscard]] CError* runCommand(const CString& eventName, CAttrMap* args);

  // [main thread] Creates the record once.
  CViewStateData* ensureStateData();
  CViewStateData* getStateData() const { return stateData; }

protected:
  ~CViewBaseState() override;

private:
  [[nodiscard]] CError* startAppearanceMorph(const CViewAppearance& target, double duration);
  void stepAppearanceMorph();
  [[nodiscard]] CError* startValueMorph(CViewValueMorph& morph, const CString& attrName, const CString& targetText, double duration);
  [[nodiscard]] CError* stepValueMorphs();
  [[nodiscard]] CError* stepValueMorph(CViewValueMorph& morph);
  // Listens to (stops listening to) the window's "render" event.
  void listenRender(bool on);
  // One command's actions; stops quietly once an action has unbound it.
  [[nodiscard]] CError* runCommandOnce(CViewCommand* command, const CString& eventName, CAttrMap* args);
  bool isBound(const CString& eventName, CViewCommand* command) const;

  CViewStateData* stateData = nullptr; // owned
};

} // namespace zel
