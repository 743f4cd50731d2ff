#pragma once
// "ui:button-base": a frame that takes mouse input and shows its state
// through the view states "active", "pushed", "hover" and "temp-pushed".
// One class serves as
// - a switch on a parameter: its active state follows the UI parameter
//   registered as ".ui-param-activity", and a change of "is-active" writes
//   1.0 or 0.0 back in one edit;
// - a switch on a shared attribute ("shared-attr-toggle");
// - a push button whose action lies wholly in its view commands;
// - a list button over "item-list" (a dynamic list or a value list), opened
//   as a pop-up or stepped with the wheel and the extra mouse buttons;
// - a picture button ("is-picture") drawing one image of its range instead
//   of the frame's pieces.
//
// The view state "active" is active XOR "is-inverse". Values that arrive
// from the parameter change the look and "is-active" only; only a change of
// "is-active" itself writes. "is-value-undefined" is 1 for the titles "---"
// and "?" and for an empty list (none, or only "---"), which also disables
// the button.
//
// Options read once, at init: "shared-attribute", "is-mouse-wheel-disabled",
// "is-picture", "is-x-button-allowed", "pic-alignment-h"/"-v" (pictures
// only), "is-inverse", "is-checkbox", "is-right-click-allowed", "item-list".
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CFrame.h"

namespace zel {

class CDynListObject;
class CGlobalSettings;
class CSharedAttribute;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
  CButton() = default;

  // The creator of "ui:button-base".
  static CObject* create();
  // The frame's table, then the button's attributes and events.
  static void registerHandlers(CClassTable& table);

  // The frame's init, the references, the activity registration, the
  // options and the list.
  [[nodiscard]] CError* init() override;
  // The view states exist from here on: "active" is set again, as an
  // "is-active" given with the button's attributes came before them.
  [[nodiscard]] CError* initChilds() override;
  [[nodiscard]] CError* attrIsDisabled(CAttrValue& value) override;

  // ---- input
  [[nodiscard]] CError* onMouseCancel() override;
  [[nodiscard]] CError* onMouseCancelR() override;
  [[nodiscard]] CError* onMouseEnterTop() override;
  [[nodiscard]] CError* onMouseExitTop() override;
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  [[nodiscard]] CError* onMousePressR(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override;
  // A negative delta steps to the next item, a positive one to the
  // previous; anything else does nothing.
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onPopupClosed() override;
  [[nodiscard]] CError* onPopupToggle(CAttrMap& args) override;
  // The pop-up opened: active, and no longer pushed.
  [[nodiscard]] CError* onPopupCreated(CAttrMap& args) override;

  // ---- pictures
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  void draw(CSectorMap::CSector& sector) override;
  bool isDrawable() override;
  // The compact size of a picture button.
  [[nodiscard]] CError* remeasure() override;

  // ---- update handler (registered use)
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;

  [[nodiscard]] virtual CError* attrImageSetIndex(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsItemListEmpty(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsActive(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsTempPushed(CAttrValue& value);
  [[nodiscard]] virtual CError* attrSelectedItem(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);
  [[nodiscard]] virtual CError* attrUiStyleShadowHidden(CAttrValue& value);
  [[nodiscard]] virtual CError* onItemListUpdated();
  [[nodiscard]] virtual CError* onPopupToggleCheckPress(CAttrMap& args);
  [[nodiscard]] virtual CError* onPopupToggleCheckRelease();
  [[nodiscard]] virtual CError* onSharedAttrToggle();
  [[nodiscard]] virtual CError* updatePictureSize();
  // Moves "selected-item" by step (wrapping, skipping unselectable items)
  // through "popup-result"; the receiver changes the selection.
  [[nodiscard]] virtual CError* stepSelection(int32_t step, bool combineChanges);
  // Told true whenever the pushed look comes, false when it goes.
  [[nodiscard]] virtual CError* onPushedChanged(bool pushed);

  [[nodiscard]] CError* setActive(bool active, bool writeParam);
  [[nodiscard]] CError* updateDisabled(bool isDisabled);
  [[nodiscard]] CError* updateShadow(bool pushed);
  [[nodiscard]] CError* updateUndefinedState();

  // ---- fields
  CTarget<CGlobalSettings*> globalSettings;
  CPreparedImage pictureImage;
  int32_t pictureAlignH = -1;
  int32_t pictureAlignV = -1;
  int32_t imageSetIndex = 0;
  bool active = false;
  bool inverse = false;
  bool checkbox = false;
  bool mouseWheelDisabled = false;
  bool picture = false;
  bool pushed = false;
  bool rightClickAllowed = false;
  bool tempPushed = false;
  bool xButtonAllowed = false;
  CTarget<CDynListObject*> itemList;
  struct {
    int32_t x = 0;
    int32_t y = 0;
  } pictureOrigin;
  CTarget<CSharedAttribute*> sharedAttribute;
  int32_t activitySlot = -1;

protected:
  ~CButton() override = default;

private:
  // The bound activity parameter; null when there is none.
  CUIParam* activityParam();
  // Press, release and cancel of either mouse button.
  [[nodiscard]] CError* press(const char* eventName);
  [[nodiscard]] CError* release(const char* eventName);
  // Leaves the pushed look: "pushed" unset, onPushedChanged, the shadow.
  [[nodiscard]] CError* dropPushedLook();
  // The view's pop-up window exists.
  bool isPopupShown();
  // With the pop-up open: "is-active" 1 and the pushed look gone.
  [[nodiscard]] CError* popupShown();
  [[nodiscard]] CError* runPopupResult(CAttrMap& args);
  void alignPicture();
};

} // namespace zel
