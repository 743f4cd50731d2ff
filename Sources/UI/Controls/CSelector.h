#pragma once
// The base of the radio rows: a view that builds one button per item of its
// title list ("button-title-list"; without one, "button-count" buttons
// titled "?") from the run-time template "button-tag" and keeps at most one
// of them active. Each button gets the parameter holder "run-event-params"
// (holding "index") and seven view commands that raise the selector's
// "button-..." events with its index. The title shown is the item cut at
// the last "separator-char"; the whole item stays in "real-title".
//
// A rebuild (the list's "values-changed", or "rebuild-buttons") keeps the
// active index while the value part of the active item stays the same;
// otherwise button 0 becomes active (none when there are no buttons).
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zel {

class CButton;
class CValueList;

class CSelector : public CView {
public:
  CSelector() = default;

  // The view's table, then the selector's attribute and events.
  static void registerHandlers(CClassTable& table);

  // The view's, then the title list, the buttons and "active-button".
  [[nodiscard]] CError* initChilds() override;

  // Hides and releases the buttons, then builds them anew.
  [[nodiscard]] CError* rebuildButtons();

  [[nodiscard]] virtual CError* refreshActiveButton();
  // byUser: the choice comes from a click.
  [[nodiscard]] virtual CError* setActiveButton(int32_t index, bool byUser);
  [[nodiscard]] virtual CError* attrActiveButton(CAttrValue& value);
  [[nodiscard]] virtual CError* onButtonEnter(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonExit(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonCancelledR(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonPressedR(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonReleased(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonReleasedR(CAttrMap& args);
  [[nodiscard]] virtual CError* onButtonXbutton(CAttrMap& args);
  [[nodiscard]] virtual CError* onRebuildButtons();
  // Whether the active index still names the value it named before the
  // rebuild (saved: the real title then).
  [[nodiscard]] virtual CError* checkActiveValue(const CString& saved);

  // ---- fields
  int32_t activeIndex = -2; // -1 none; -2 before the first choice
  CArray<CObject*> buttons; // not owned
  CTarget<CValueList*> titleList;
  CString separator;

protected:
  ~CSelector() override = default;
  // The text after the separator's last occurrence, else the whole text.
  CString valuePart(const CString& text) const;
};

} // namespace zel
