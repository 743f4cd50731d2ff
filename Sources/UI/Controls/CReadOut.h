#pragma once
// "ui:readout": a text view that shows the value of one parameter element
// (or of one shared attribute) as a line of text and takes a typed value.
// It makes its own bindings at init: the UI parameter "ui-param" (from
// "bridge" or "shared-attribute"), a fallback "ui-param-def" (from
// "bridge-def") whose text shows while the main one has none, both from the
// template "ui-param-tag", and with "needs-ui-param-controller" a
// controller "ui-param-controller" (template "ui-param-controller-tag")
// through which drags (unless "is-ui-param-controller-drag-disabled") and
// the wheel change the value.
//
// Everything it shows goes through its own "title"; parameter texts are
// shown literally (no brace expansion, no mark-up), with "is-unit-shown"
// followed by the unit of the parameter's converter ("120 Hz"). A commit
// puts the display back first, then applies the typed text (empty:
// "default-value") in one edit when it differs from the shown value; the
// converter reads it with or without the unit. A text it cannot read opens
// no edit, and the window's status line says so. Without bindings it is a
// plain edit field keeping what was typed.
//
// The element (-1: none, disabled) is applied again once the children have
// bound.
//
// [main thread] Everything but what the text view draws.

#include <cstdint>

#include "Core/CString.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
  CReadOut() = default;

  static CObject* create();
  // The text view's table, then "element".
  static void registerHandlers(CClassTable& table);

  // The text view's init, then the children. A shared attribute path or
  // name with a brace or a blank is refused: it would splice another
  // reference into the binding.
  [[nodiscard]] CError* init() override;
  // The text view's, then the element again.
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override;
  // Commits the typed text, then "text-changed".
  [[nodiscard]] CError* sendTextChanged() override;

  // ---- update handler (free use)
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  // Rebuilds the text whichever parameter changed.
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);

  // Nothing until the main UI parameter has bound.
  [[nodiscard]] CError* setElement(int32_t element);
  // Disabled for element -1 or an inactive main UI parameter.
  [[nodiscard]] CError* updateActivity();

  // ---- fields
  CString valueText;
  int32_t element = 0;
  bool sharedAttributeBound = false;
  bool dragDisabled = false;
  bool unitShown = false;
  CUIParam* mainParam = nullptr;     // the child "ui-param"
  CUIParam* fallbackParam = nullptr; // the child "ui-param-def"
  CUIParamController* controller = nullptr; // the child "ui-param-controller"

protected:
  ~CReadOut() override = default;

private:
  // Stores the element, then the disabled state and the text.
  [[nodiscard]] CError* showElement(int32_t element);
  // The text of the element with its unit, empty for element -1.
  CString currentText();
  // The unit of a numeric parameter's converter; empty without one.
  static CString unitOf(CUIParam* param);
  // The status line's word on a typed text that is no value.
  [[nodiscard]] CError* showRefusal(const CString& typed, const CString& shown);
  CString fallbackText();
};

} // namespace zel
