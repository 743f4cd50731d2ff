#pragma once
// "ui:button-ab": the button that switches the plug-in between its states A
// and B, which the audio side keeps (the current parameters and a shadow
// preset). A user's click (a mouse release on the button; a press released
// outside is a cancel) toggles the state, writes it to ".ui-param-ab-state"
// (0 for A, 1 for B) and runs "on-ab" on "ui.plugin-control", which has the
// audio side exchange the two. A change of that parameter by another path
// only shows the state.
//
// Shown: the view state "b-state" on the button and on its copy button
// ("copy-button-path", which may be made later: its "view-ready" applies the
// state again), the current letter of ".labels.a"/".labels.b" in
// "Selection", the other in "ButtonAB", and the letters shifted
// ("outer-border") while the button looks pushed.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/Controls/CButton.h"

namespace zel {

class CPluginControl;

class CButtonAB : public CButton {
public:
  CButtonAB() = default;
  static CObject* create();
  // The button's table, then "copy-button-ready".
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;
  [[nodiscard]] CError* onPushedChanged(bool pushed) override;
  [[nodiscard]] virtual CError* onCopyButtonReady();

  // Makes A (isA) or B current; only a user's change writes the parameter
  // and runs "on-ab". The state is shown again either way.
  [[nodiscard]] CError* setABState(bool isA, bool byUser);
  bool isStateA() const { return stateA; }

protected:
  ~CButtonAB() override = default;

private:
  CTarget<CButton*> copyButton;
  bool stateA = true;
  CView* labels = nullptr;
  CView* labelA = nullptr;
  CView* labelB = nullptr;
  CPluginControl* pluginControl = nullptr;
  int32_t abSlot = -1;
};

} // namespace zel
