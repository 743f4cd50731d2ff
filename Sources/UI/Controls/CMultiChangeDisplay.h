#pragma once
// A small frame listing, while one gesture changes the same element in
// several audio groups, each active group's name and the element's text in
// it. Shown and hidden by its owner control; showing it also makes the
// owner's controller mirror every change into the active groups. Centred
// over "owner-path", "offset-y" (layout units) above it, kept inside the
// root view horizontally.
//
// "active-audio-groups" names a value list whose items read
// "<group name>;<group number from 1>"; one item view per group from the
// template "multichange-item-tag", under the child "items", gets
// "group-name" and "value".
//
// The product registers no creator for it; a creator that wants "element"
// maps it to attrElement.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace zel {

class CUIParamController;

class CMultiChangeDisplay : public CFrame {
public:
  static CObject* create();

  [[nodiscard]] CError* init() override;
  // Stores the offset; the display places itself at the next refresh.
  [[nodiscard]] CError* attrOffsetY(CAttrValue& value) override;
  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);

  // Sets or unsets the view state "show" and the controller's mirroring;
  // nothing without a controller or when already so.
  [[nodiscard]] CError* setShown(bool show);
  // While shown and with an owner: the items and the position.
  [[nodiscard]] CError* updateItems();
  // The names and value texts of the active groups.
  [[nodiscard]] CError* collectItems(CStringArray& names, CStringArray& values);

  // ---- fields
  int32_t element = 0;
  bool shown = false;
  double offsetY = 0.0;
  CTarget<CView*> owner;
  CTarget<CUIParamController*> controller;

protected:
  ~CMultiChangeDisplay() override = default;
};

} // namespace zel
