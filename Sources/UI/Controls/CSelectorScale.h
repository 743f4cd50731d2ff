#pragma once
// "ui:selector-scale": the user-interface scale drop-down. It shows "scale"
// as a percentage on its drop-down button ("dropdown-button-path") and
// selects the item of its child value list ".ui-scale-titles" ("80%;0.8"
// and so on) whose text before the last ';' is that percentage. "select-scale"
// (the popup's "text") stores the item's value part with four decimals in
// "shared-attribute"; while the host gives no content scale ("VisualScale"
// of the tree root 0 or absent) every open window stores its position
// before ("update-window-scale" mode 1) and rescales after (mode 2). A value
// that is not a number from 0.5 to 4 is refused: nothing is stored, no
// window moves. A choice is stored only when "shared-attribute2" resolves
// too; "scale2" only shows "scale" again.
//
// [main thread] Everything.

#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zel {

class CButton;
class CSharedAttribute;

class CSelectorScale : public CView {
public:
  CSelectorScale() = default;

  static CObject* create();
  // The view's table, then "scale", "scale2", "scale-usesr", "select-scale".
  static void registerHandlers(CClassTable& table);

  // The view's, then the three references and the drop-down.
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] virtual CError* attrScale(CAttrValue& value);
  [[nodiscard]] virtual CError* attrScale2(CAttrValue& value);
  [[nodiscard]] virtual CError* attrScaleUsesr(CAttrValue& value);
  [[nodiscard]] virtual CError* onSelectScale(CAttrMap& args);

  [[nodiscard]] CError* updateDropdown();
  // Nothing for a scale outside kMinScale..kMaxScale.
  [[nodiscard]] CError* applyScale(double scale);

  // The range of scales a choice may store.
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 4.0;

  CTarget<CButton*> dropdownButton;
  CTarget<CSharedAttribute*> sharedAttribute;
  CTarget<CSharedAttribute*> sharedAttribute2;

protected:
  ~CSelectorScale() override = default;

private:
  // "update-window-scale" with the mode on each open window not being
  // closed; the first error ends the pass.
  [[nodiscard]] CError* updateWindows(int32_t mode);
};

} // namespace zel
