/*
 * Runs a button that can be pressed, latched active, stepped through an item list, or drawn as a
 * plain picture. Mouse handlers run a named command and keep the pushed flag, the pushed states
 * and the shadow in step. The active flag changes through setActive, whether the change comes from
 * the is-active attribute, a pop-up opening or closing, or the bound parameter. List and title
 * changes go through updateUndefinedState, which writes attributes that feed updateDisabled.
 * Selections made by stepping or toggling are raised as a popup-result event. init must run first,
 * since it reads the options and binds the list.
 */
#include "UI/Controls/CButton.h"

#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/CSharedAttribute.h"
#include "UI/CDynListObject.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace zel {

namespace {

const CString kPushed("pushed");
// Names both states in one string, so entering and leaving with the button held switch them
// together.
const CString kHoverPushed("hover pushed");

// Gives 0 for center, 1 for the far edge and -1 for everything else, so a missing or misspelled
// attribute falls back to the near edge.
int32_t alignmentOf(const CString& text, const char* far) {
  if (text.compare(CString("center")) == 0) return 0;
  if (text.compare(CString(far)) == 0) return 1;
  return -1;
}

// Half away from zero, then truncated to 32 bits.
int32_t roundToInt(double v) {
  // Negative values are mirrored before the floor: -2.5 becomes -floor(3.0) = -3, just as 2.5
  // becomes 3.
  const double r = v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
  // The negated comparison is also true for NaN, which then yields 0. Both bounds are checked
  // before the cast because converting an out-of-range double to int32_t is undefined.
  if (!(r > -2147483648.0)) return r != r ? 0 : INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

// The texts of list id 0.
void listItems(CDynListObject* list, CStringArray& items) {
  items.clear();
  list->getItems(0, items);
}

// An index outside the list or a null entry gives an empty text, so callers can pass a selected
// index without checking it first.
CString itemText(const CStringArray& items, int32_t i) {
  return i >= 0 && i < int32_t(items.count) && items[i] ? *items[i] : CString();
}

} // namespace

CObject* CButton::create() { return createObject<CButton>(); }

void CButton::registerHandlers(CClassTable& table) {
  CFrame::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "image-set-index", CButton, attrImageSetIndex);
  ZEL_ATTR_HANDLER(table, "is-active", CButton, attrIsActive);
  ZEL_ATTR_HANDLER(table, "is-item-list-empty", CButton, attrIsItemListEmpty);
  ZEL_ATTR_HANDLER(table, "is-temp-pushed", CButton, attrIsTempPushed);
  ZEL_ATTR_HANDLER(table, "selected-item", CButton, attrSelectedItem);
  ZEL_ATTR_HANDLER(table, "title", CButton, attrTitle);
  ZEL_ATTR_HANDLER(table, "ui-style-shadow-hidden", CButton, attrUiStyleShadowHidden);
  ZEL_EVENT_HANDLER(table, "item-list-updated", CButton, onItemListUpdated);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-toggle-check-press", CButton, onPopupToggleCheckPress);
  ZEL_EVENT_HANDLER(table, "popup-toggle-check-release", CButton, onPopupToggleCheckRelease);
  ZEL_EVENT_HANDLER(table, "shared-attr-toggle", CButton, onSharedAttrToggle);
}

CError* CButton::init() {
  if (CError* e = CFrame::init()) return ZEL_PASS_ERROR(e, getFullName());
  sharedAttribute.init(this, CString(), g_emptyString, nullptr, CString("shared-attribute"));
  globalSettings.init(this, CString("ui.global-settings"));
  globalSettings.required = true;
  // The button keeps its own disabled state (list, parameter, attribute).
  disableIfAbsent = false;
  disableIfInactive = false;
  // A slot of 0 or more is already registered and is kept. onUIParamUpdate recognises its updates
  // by this number.
  if (activitySlot < 0) activitySlot = registerUIParam(CString(".ui-param-activity"), false);
  // The options read from here on are copied into members once; the handlers below use the copies
  // and do not read these attributes again.
  mouseWheelDisabled = getAttrBool("is-mouse-wheel-disabled");
  picture = getAttrBool("is-picture");
  xButtonAllowed = getAttrBool("is-x-button-allowed");
  if (picture) {
    pictureAlignH = alignmentOf(getAttrString("pic-alignment-h"), "right");
    pictureAlignV = alignmentOf(getAttrString("pic-alignment-v"), "bottom");
  }
  inverse = getAttrBool("is-inverse");
  checkbox = getAttrBool("is-checkbox");
  rightClickAllowed = getAttrBool("is-right-click-allowed");
  // The event name passed here is the one registerHandlers ties to onItemListUpdated, which
  // recomputes the empty and undefined marks.
  if (CError* e = bindDynListValueList(this, itemList, CString("item-list"), CString("item-list-updated"), false))
    return ZEL_PASS_ERROR(e, getFullName());
  // Comes after the binding because it resolves itemList to decide whether the list is empty.
  if (CError* e = updateUndefinedState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// Null means there is no usable activity parameter: no slot, no registrations, or parameters
// inactive. Callers then go on with the button's own state alone.
CUIParam* CButton::activityParam() {
  if (activitySlot < 0 || !hasUIParamRegistrations() || !isUIParamActive()) return nullptr;
  return getRegisteredUIParam(activitySlot);
}

// ---- attributes

CError* CButton::attrImageSetIndex(CAttrValue& value) {
  // The index is stored for every button, but only picture buttons measure, align and draw with
  // it.
  imageSetIndex = value.getInt();
  if (picture) {
    // The picture moves at once, not at the next area update.
    alignPicture();
    invalidate();
  }
  return nullptr;
}

CError* CButton::attrIsActive(CAttrValue& value) {
  // A change through the attribute is also written to the parameter, hence true; onUIParamUpdate
  // passes false for the opposite direction.
  if (CError* e = setActive(value.getBool(), true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrIsItemListEmpty(CAttrValue&) {
  // The new value is not passed on because updateDisabled reads is-item-list-empty itself. It
  // needs the button's own is-disabled, so that a list filling up does not enable a button
  // disabled by attribute.
  if (CError* e = updateDisabled(getAttrBool("is-disabled"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrIsDisabled(CAttrValue& value) {
  if (CError* e = updateDisabled(value.getBool())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrIsTempPushed(CAttrValue& value) {
  const bool on = value.getBool();
  if (on == tempPushed) return nullptr;
  tempPushed = on;
  const CString state("temp-pushed");
  if (CError* e = on ? setStates(state, false) : unsetStates(state, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrSelectedItem(CAttrValue&) {
  if (CError* e = updateUndefinedState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrTitle(CAttrValue&) {
  if (CError* e = updateUndefinedState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::attrUiStyleShadowHidden(CAttrValue&) {
  if (CError* e = updateShadow(pushed)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onItemListUpdated() {
  if (CError* e = updateUndefinedState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::initChilds() {
  if (CError* e = CFrame::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  // The active look is shown when exactly one of active and inverse is set. An inverse button that
  // starts inactive needs it here, since setActive returns early until the flag really changes.
  if (active != inverse)
    if (CError* e = setStates(CString("active"), true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- state

CError* CButton::setActive(bool on, bool writeParam) {
  // Also ends any echo: if the parameter write below is reported back, the value already matches
  // and nothing is written or sent twice.
  if (on == active) return nullptr;
  // Must be set before updateShadow, which reads the member, and before the parameter is written.
  active = on;
  if (CError* e = updateShadow(pushed)) return ZEL_PASS_ERROR(e, getFullName());
  if (writeParam) {
    if (CUIParam* param = activityParam()) {
      // The single write is bracketed as one complete edit of the parameter.
      param->beginEdit();
      CUIParamValue v;
      v[0] = on ? 1.0 : 0.0;
      param->setValue(0, -1, v);
      param->endEdit();
    }
  }
  const CString state("active");
  // Inverse affects only the displayed state. The parameter and the is-active attribute keep the
  // real value.
  if (CError* e = active != inverse ? setStates(state, false) : unsetStates(state, false))
    return ZEL_PASS_ERROR(e, getFullName());
  // Sent last, so listeners find the flag, shadow, parameter and states already updated, whichever
  // side started the change.
  if (CError* e = sendEvent(CString("state-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onUIParamUpdate(const CUIParamUpdate& update) {
  if (update.index != activitySlot) return nullptr;
  CUIParam* param = activityParam();
  if (!param) return nullptr;
  // The parameter is a double, so it is rounded before the test: 0.4 gives 0 and is off, 0.5 gives
  // 1 and is on.
  const bool on = roundToInt(param->getValue(0, -1)[0]) != 0;
  if (on == active) return nullptr;
  // The attribute follows without its setter: a value from outside writes
  // nothing back.
  getAttributes().findOrInsert(CString("is-active"))->value.setInt(on ? 1 : 0);
  if (CError* e = setActive(on, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// Any one of three reasons disables the button: the caller's flag, a parameter that reports itself
// inactive, or an empty item list. A button without a usable parameter is not disabled on that
// account.
CError* CButton::updateDisabled(bool isDisabled) {
  bool disabled = isDisabled;
  if (CUIParam* param = activityParam()) {
    if (!param->updateActive()) disabled = true;
  }
  if (getAttrBool("is-item-list-empty")) disabled = true;
  if (CError* e = setDisabled(disabled)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::updateShadow(bool isPushed) {
  // An active button loses its shadow as a pushed one does, but an active checkbox keeps it. The
  // pushed state is an argument because the look can differ from the member while the pointer is
  // outside.
  const bool hidden = getAttrBool("ui-style-shadow-hidden") || isPushed || (active && !checkbox);
  if (CError* e = setAttrInt(CString("is-shadow-hidden"), hidden ? 1 : 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::updateUndefinedState() {
  bool empty = false;
  if (CDynListObject* list = itemList.resolve()) {
    CStringArray items;
    listItems(list, items);
    // A list whose only entry is the placeholder "---" counts as empty. A button with no list at
    // all does not.
    empty = items.count == 0 || (items.count == 1 && items[0]->compare(CString("---")) == 0);
  }
  const CString& title = getAttrString("title");
  const bool undefined = title.compare(CString("---")) == 0 || title.compare(CString("?")) == 0;
  // An undefined value alone only sets this mark; the button stays usable unless the list is empty
  // too.
  if (CError* e = setAttrInt(CString("is-value-undefined"), undefined || empty ? 1 : 0, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  // The handler of this attribute calls updateDisabled, which is how an emptied list disables the
  // button and a refilled one enables it again.
  if (CError* e = setAttrInt(CString("is-item-list-empty"), empty ? 1 : 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- input

CError* CButton::dropPushedLook() {
  // Removes only the look. Callers clear the pushed flag first, otherwise the next pointer entry
  // would bring the look back.
  if (CError* e = unsetStates(kPushed, false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = onPushedChanged(false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateShadow(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::press(const char* eventName) {
  // Set before the command runs, so that popupShown, if reached from within it, can clear the flag
  // and the check below skips the pushed look.
  pushed = true;
  if (CError* e = runCommand(CString(eventName), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  // A command may have cleared it, opening a pop-up.
  if (!pushed) return nullptr;
  if (CError* e = setStates(kPushed, false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = onPushedChanged(true)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateShadow(true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::release(const char* eventName) {
  pushed = false;
  CError* failed = runCommand(CString(eventName), nullptr);
  // A failing command still ends the pushed look; its error comes after.
  CError* e = dropPushedLook();
  if (failed) {
    // Only one error can be returned, and the command's takes precedence over the one from
    // restoring the look.
    dropError(e);
    return ZEL_PASS_ERROR(failed, getFullName());
  }
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onMousePress(CAttrMap&) { return press("mouse-press"); }

// Left and right buttons share the pushed flag and look; they differ only in the command run and
// in this permission.
CError* CButton::onMousePressR(CAttrMap&) { return rightClickAllowed ? press("mouse-press-r") : nullptr; }

CError* CButton::onMouseRelease(CAttrMap&) { return release("mouse-release"); }

CError* CButton::onMouseReleaseR(CAttrMap&) { return rightClickAllowed ? release("mouse-release-r") : nullptr; }

CError* CButton::onMouseCancel() {
  pushed = false;
  if (CError* e = runCommand(CString("mouse-cancel"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return dropPushedLook();
}

CError* CButton::onMouseCancelR() {
  if (!rightClickAllowed) return nullptr;
  pushed = false;
  if (CError* e = runCommand(CString("mouse-cancel-r"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return dropPushedLook();
}

CError* CButton::onMouseEnterTop() {
  if (isDisabledInTree()) return nullptr;
  // The pointer has come back with the button still held. The flag survived the exit, so the
  // pushed look is restored instead of the plain hover.
  if (pushed) {
    if (CError* e = setStates(kHoverPushed, false)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = onPushedChanged(true)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = updateShadow(true)) return ZEL_PASS_ERROR(e, getFullName());
  } else if (CError* e = setStates(CString("hover"), false)) {
    return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = runCommand(CString("mouse-enter"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onMouseExitTop() {
  if (isDisabledInTree()) return nullptr;
  // Leaving while held drops the look but not the flag, which is what lets onMouseEnterTop restore
  // it.
  if (pushed) {
    if (CError* e = unsetStates(kHoverPushed, false)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = onPushedChanged(false)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = updateShadow(false)) return ZEL_PASS_ERROR(e, getFullName());
  } else if (CError* e = unsetStates(CString("hover"), false)) {
    return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = runCommand(CString("mouse-exit"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onMouseXbuttonRelease(CAttrMap& args) {
  // The wheel option switches off the extra buttons as well, because onMouseWheel is routed
  // through this method.
  if (mouseWheelDisabled) return nullptr;
  // Runs before the permission check, so a command can handle these buttons even where stepping is
  // not allowed.
  if (CError* e = runCommand(CString("mouse-xbutton-release"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  if (!xButtonAllowed) return nullptr;
  const int32_t xbutton = argInt(args, "xbutton");
  if (xbutton != 1 && xbutton != 2) return nullptr;
  // Button 1 moves to the next item and button 2 to the previous one.
  if (CError* e = stepSelection(xbutton == 1 ? 1 : -1, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onMouseWheel(CAttrMap& args) {
  if (mouseWheelDisabled) return nullptr;
  CGlobalSettings* settings = globalSettings.resolve();
  // Stepping by wheel needs the global setting as well as is-x-button-allowed, which
  // onMouseXbuttonRelease checks.
  if (!settings || !settings->isMouseWheelOnLists) return nullptr;
  bool ok = false;
  CAttrValue* value = argValue(args, "delta");
  const double delta = value ? value->getDouble(&ok) : 0.0;
  // No step for a delta that gives no direction.
  if (!ok || !std::isfinite(delta) || delta == 0.0) return nullptr;
  CAttrMap params;
  // The wheel is translated into an extra button: a delta of -1 becomes button 1 and selects the
  // next item, +1 becomes button 2 and selects the previous. The size of the delta is ignored, so
  // each event moves one step.
  params.findOrInsert(CString("xbutton"))->value.setInt(delta < 0 ? 1 : 2);
  if (CError* e = onMouseXbuttonRelease(params)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::runPopupResult(CAttrMap& args) {
  if (CError* e = runEvent(CString("popup-result"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// Walks from the selected item in the given direction, wrapping at both ends and passing over
// unavailable or unselectable items. It does not set selected-item itself but raises popup-result
// with the index and text found.
CError* CButton::stepSelection(int32_t step, bool combineChanges) {
  CDynListObject* list = itemList.resolve();
  if (!list) return nullptr;
  CStringArray items;
  listItems(list, items);
  const int32_t n = int32_t(items.count);
  const int32_t start = getAttrInt("selected-item");
  int32_t i = start;
  bool found = false;
  // At most n tries, so a list with nothing selectable ends the loop. With four items and item 3
  // selected, a step of 1 goes to 4 and wraps to 0; from item 0, a step of -1 wraps to 3.
  for (int32_t k = 0; k < n; ++k) {
    i += step;
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    if (!list->isItemUnavailable(0, i) && isSelectableItemText(itemText(items, i))) {
      found = true;
      break;
    }
  }
  // A full round ends at the start again when no other item can be chosen, and then no event is
  // raised.
  if (!found || i == start) return nullptr;
  CAttrMap args;
  args.findOrInsert(CString("combine-changes"))->value.setInt(combineChanges ? 1 : 0);
  args.findOrInsert(CString("index"))->value.setInt(i);
  args.findOrInsert(CString("text"))->value.setRawText(itemText(items, i));
  return runPopupResult(args);
}

// Does nothing here. It is called with true after the pushed states are set and with false after
// they are removed, before the shadow is updated.
CError* CButton::onPushedChanged(bool) { return nullptr; }

// ---- pop-ups

bool CButton::isPopupShown() { return popupOpen && localPopupName && findObject(*localPopupName); }

// Reached from both the toggle and the created event, because the pop-up may exist at either
// moment; without one it does nothing.
CError* CButton::popupShown() {
  if (!isPopupShown()) return nullptr;
  // Goes through the attribute, so setActive also updates the parameter and sends state-changed.
  if (CError* e = setAttrInt(CString("is-active"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
  // The open pop-up is now shown by the active state, so the press ends here; press() sees the
  // cleared flag and leaves the look off.
  pushed = false;
  return dropPushedLook();
}

CError* CButton::onPopupToggle(CAttrMap& args) {
  if (CError* e = CFrame::onPopupToggle(args)) return ZEL_PASS_ERROR(e, getFullName());
  return popupShown();
}

// Windows open after the toggle has returned: the button becomes active
// when its pop-up is there.
CError* CButton::onPopupCreated(CAttrMap& args) {
  if (CError* e = CFrame::onPopupCreated(args)) return ZEL_PASS_ERROR(e, getFullName());
  return popupShown();
}

CError* CButton::onPopupClosed() {
  if (CError* e = CFrame::onPopupClosed()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrInt(CString("is-active"), 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onPopupToggleCheckPress(CAttrMap& args) {
  if (CDynListObject* list = itemList.resolve()) {
    CStringArray items;
    listItems(list, items);
    // Lists of fewer than three items need no pop-up; onPopupToggleCheckRelease switches those
    // directly. Without a list the pop-up is still toggled.
    if (items.count < 3) return nullptr;
  }
  // Toggling a pop-up that is already open is avoided here.
  if (isPopupShown()) return nullptr;
  if (CError* e = runEvent(CString("popup-toggle"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButton::onPopupToggleCheckRelease() {
  CDynListObject* list = itemList.resolve();
  if (!list) return nullptr;
  CStringArray items;
  listItems(list, items);
  const int32_t n = int32_t(items.count);
  // The counterpart of the check on press: three or more items belong to the pop-up, so one click
  // does not do both.
  if (n > 2) return nullptr;
  int32_t i = getAttrInt("selected-item") + 1;
  // With two items, selected item 0 gives 1, and item 1 gives 2, which wraps to 0.
  if (i >= n) i = 0;
  if (!isSelectableItemText(itemText(items, i))) return nullptr;
  CAttrMap args;
  args.findOrInsert(CString("index"))->value.setInt(i);
  return runPopupResult(args);
}

CError* CButton::onSharedAttrToggle() {
  CSharedAttribute* shared = sharedAttribute.resolve();
  if (!shared) return nullptr;
  bool on = false;
  // The shared object names the attribute that holds its value, so the name is looked up first.
  const CString name = shared->getAttrString("attribute");
  if (auto* node = shared->getAttributes().find(name)) {
    bool ok = false;
    // A missing or unreadable value counts as off, so the first toggle writes "true".
    on = node->value.getBool(&ok) && ok;
  }
  if (CError* e = shared->setValue(CString(on ? "false" : "true"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- pictures

void CButton::alignPicture() {
  int32_t x = pictureOrigin.x, y = pictureOrigin.y;
  // The origin changes only when the call succeeds; otherwise the picture stays where it was.
  if (getAlignedImageCoords(imageSetIndex, true, pictureAlignH, pictureAlignV, 1, x, y)) {
    pictureOrigin.x = x;
    pictureOrigin.y = y;
  }
}

CError* CButton::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CFrame::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  // Follows the base update because the aligned position depends on the view's area.
  if (picture) alignPicture();
  return nullptr;
}

bool CButton::isDrawable() {
  if (!picture) return CFrame::isDrawable();
  // Besides answering, this prepares pictureImage, which draw uses, so a picture must pass through
  // here before it is drawn.
  prepareImage(pictureImage, imageSetIndex, true, false, nullptr, 1.0);
  return true;
}

void CButton::draw(CSectorMap::CSector& sector) {
  if (!picture) {
    CFrame::draw(sector);
    return;
  }
  // A picture button draws only its image; the frame's own drawing is skipped.
  drawImage(sector, pictureImage, pictureOrigin.x, pictureOrigin.y, 1, false, false);
}

CError* CButton::remeasure() { return updatePictureSize(); }

CError* CButton::updatePictureSize() {
  if (!picture) return nullptr;
  double w = 0.0, h = 0.0;
  getImageSize(imageSetIndex, true, w, h, false);
  // The image's size becomes the button's compact size, so a picture button is measured by its
  // image. Other buttons returned above and keep their values.
  if (CError* e = setAttrDouble(CString("compact-width"), w, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrDouble(CString("compact-height"), h, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
