// CWindowRenderer's input routing: the handlers of the events its content
// raises (CWindowContent), of its auto-click and deactivate timers, of key
// focus, popups' activation, closing the application and keeping the
// window on its screen.
//
// A click is a small state machine over the shared data's held button: '?'
// (none) -> a press records its button, the pressed view and perhaps the
// intercepting one -> the release of that button (a simulated right click's
// left release counting as 'R') ends it. Views are held by name and looked
// up again after each handler a view runs, since a handler may release
// views or close windows.

#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/CTreeMap.h"
#include "Platform/CWindowSystem.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

// An argument the sender left out stays out of the target map too, so a handler can still tell a
// missing value from a zero.
void copyArg(CAttrMap& from, CAttrMap& to, const char* name) {
  if (CAttrValue* v = argValue(from, name)) to.findOrInsert(CString(name))->value = *v;
}

CWindowRenderer* windowOfView(CView* view) { return view ? view->getWindowRenderer() : nullptr; }

// No window or no root view counts as not blocked, so a caller that needs a window has to test for
// null itself, as onMouseMove does after this check.
bool isBlocked(CWindowRenderer* window) {
  CView* root = window ? window->getRootView() : nullptr;
  return root && root->getAttrBool("is-blocked");
}

// The view's nearest ancestor-or-self that is not decorative.
CView* nonDecorative(CView* view) {
  while (view && view->decorative) view = view->parentCView;
  // Null when every view up to the top is decorative; onMouseMove then drops the move.
  return view;
}

// The view's nearest ancestor-or-self that is not click-through.
CView* nonClickThrough(CView* view) {
  while (view && view->clickThrough) view = view->parentCView;
  return view;
}

} // namespace

// A null on either side gives false. onMouseMove relies on this when a popup has no opener view:
// the pointer then counts as outside the opener.
bool CWindowRenderer::isViewAtOrInside(CView* view, CView* other) {
  if (!view || !other) return false;
  return view == other || view->isNameUnder(other->getFullName());
}

namespace {

// "x" and "y" of the pointer in view pixels, with the view's window's
// position read back first.
void putViewPosition(CWindowSharedData& data, CView* view, CAttrMap& map) {
  CWindowRenderer* window = windowOfView(view);
  double x = 0.0, y = 0.0;
  if (window) {
    // A failed read is dropped on purpose: the event still goes out, worked out from the last
    // known window position.
    dropError(window->updateActualPosition(true));
    const CView* root = view->rootCView ? view->rootCView : view;
    const double ratio = root->viewArea && root->viewArea->scale ? root->viewArea->scale->pixelRatio : 1.0;
    // Pointer and window position are in points, the view's rectangle in pixels, so the ratio is
    // applied before the rectangle is subtracted. With the pointer at 150, the window at 100, a
    // ratio of 2 and the view at 30, x is (150 - 100) * 2 - 30 = 70.
    x = (data.hidInfo.mouse.x - window->actualPos.x) * ratio;
    y = (data.hidInfo.mouse.y - window->actualPos.y) * ratio;
    if (view->viewArea) {
      x -= view->viewArea->totalRect.x;
      y -= view->viewArea->totalRect.y;
    }
  }
  // Both keys are written in every case; a view without a window gets 0 and 0.
  map.findOrInsert(CString("x"))->value.setDouble(x);
  map.findOrInsert(CString("y"))->value.setDouble(y);
}

// Gives null for an empty name, for a name that no longer resolves and for an object that is not a
// view. Callers use it after running a handler instead of keeping a pointer that may have been
// freed.
CView* viewNamed(CObject* from, const CString& name) {
  return name.isEmpty() ? nullptr : dynamic_cast<CView*>(from->findObject(name));
}

} // namespace

// ---- mouse buttons

CError* CWindowRenderer::onMouseButton(CAttrMap& args) {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  data->hidInfo.updateFromEvent(args, false);
  int32_t button = argInt(args, "button");
  const bool down = argBool(args, "is-button-down");
  if (down) {
    // Kept in the shared data because the release needs it to know which button its press was
    // recorded as.
    data->rightClickSimulated = argBool(args, "is-right-click-simulated");
    if (CError* e = updateActualPosition(false)) return ZEL_PASS_ERROR(e, getFullName());
    // The same button again: its release was lost.
    if (data->heldButton == button) data->heldButton = '?';
    // A second button pressed while another is held is ignored. With 'L' held, a press of 'R'
    // stops here, and its release later fails the comparison with the held button, so the left
    // click goes on undisturbed.
    if (data->heldButton != '?') return nullptr;
    data->heldButton = button;
  } else {
    if (button == 'L' && data->rightClickSimulated) button = 'R';
    if (CError* e = updateActualPosition(false)) return ZEL_PASS_ERROR(e, getFullName());
    // A release that does not match the held button ends nothing. If no button is held at all, a
    // leftover interception is dropped, so later moves are not still sent to that view.
    if (data->heldButton != button) {
      if (data->heldButton == '?') data->interceptingView = CString();
      return nullptr;
    }
    // Cleared before any handler runs, so an error or early return further down cannot leave the
    // button recorded as held.
    data->heldButton = '?';
  }

  CView* hit = data->findViewAtMouse(this, false, true);
  CView* intercepting = viewNamed(this, data->interceptingView);
  CView* pressed = viewNamed(this, data->pressedView);
  CView* opener = dynamic_cast<CView*>(data->getPopupOpener());
  CView* popupRoot = data->getPopupRootView();

  CView* target = nullptr;
  // The first kind of interceptor takes the event wherever the pointer is. The second lets its own
  // children be hit, takes hits on other views itself, and gets nothing when the pointer is over
  // no view.
  if (intercepting && !intercepting->interceptAllowsChildren) {
    target = intercepting;
  } else if (intercepting) {
    target = !hit ? nullptr : isViewAtOrInside(hit, intercepting) ? hit : intercepting;
  } else {
    // On a double-click press without interception, the view under the pointer may name an object
    // that takes a screenshot. This comes before the normal press, which still follows.
    if (down && argBool(args, "is-double-click"))
      if (CView* plain = data->findViewAtMouse(this, false, false)) {
        const CString path = plain->getAttrString("is-screenshot-on-double-click");
        if (!path.isEmpty())
          if (CObject* taker = plain->findObject(path))
            if (CError* e = taker->runEvent(CString("take-screenshot"))) return ZEL_PASS_ERROR(e, getFullName());
        // The screenshot handler may have changed what lies under the pointer or closed the popup,
        // so both are taken again.
        hit = data->findViewAtMouse(this, false, true);
        popupRoot = data->getPopupRootView();
      }
    target = hit;
    // A press on no view closes an open popup and goes nowhere.
    if (down && !target && popupRoot) {
      // The button stays recorded as held, so its release is still matched and ends the click.
      if (CError* e = popupRoot->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
      return nullptr;
    }
  }

  if (!down) {
    data->interceptingView = CString();
    if (pressed) {
      const CString pressedName = pressed->getFullName();
      // The pressed view is told of a cancel when the release lands elsewhere or on nothing. A
      // disabled view is not told, nor is an opener whose popup holds the release point, since
      // pressing the opener and letting go over an item is a valid choice.
      if (pressed != target && !pressed->isDisabledInTree() &&
          !(popupRoot && pressed == opener && isViewAtOrInside(target, popupRoot)))
        if (CError* e = pressed->runEvent(CString(button == 'L' ? "mouse-cancel" : "mouse-cancel-r")))
          return ZEL_PASS_ERROR(e, getFullName());
      data->pressedView = CString();
      // The cancel handler may have released views or closed the popup.
      const CString targetName = target ? target->getFullName() : CString();
      pressed = viewNamed(this, pressedName);
      target = viewNamed(this, targetName);
      opener = dynamic_cast<CView*>(data->getPopupOpener());
      popupRoot = data->getPopupRootView();
    }
    // Letting go over the opener that has just opened its popup sends it no release event, unless
    // it has switched the drop-down behaviour off.
    if (popupRoot && opener && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled"))
      return nullptr;
  }
  if (!target) return nullptr;

  // A release over a child of the pressed view ends the click on it.
  if (!down && !popupRoot && pressed && target != pressed && target->isNameUnder(pressed->getFullName()) &&
      target->getWindowObject() == pressed->getWindowObject())
    target = pressed;

  // A press outside an open popup closes it and then carries on to the view that was hit. The
  // target's name is saved first because closing can release that view.
  if (down && popupRoot && opener && !isViewAtOrInside(target, popupRoot)) {
    const CString targetName = target->getFullName();
    if (CError* e = popupRoot->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
    target = viewNamed(this, targetName);
    if (!target) return nullptr;
    // Closing runs a handler, so the popup and its opener may now be different ones or none.
    popupRoot = data->getPopupRootView();
    opener = dynamic_cast<CView*>(data->getPopupOpener());
  }

  // A release reaches only the pressed view, or an item of the popup that
  // the pressed drop-down opener opened.
  if (!down && target != pressed &&
      !(popupRoot && opener && pressed && isViewAtOrInside(pressed, opener) && isViewAtOrInside(target, popupRoot)))
    return nullptr;

  // A press into a blocked window has been recorded as held but sets no pressed view, so its
  // release finds nothing to deliver to.
  CWindowRenderer* targetWindow = windowOfView(target);
  if (!targetWindow || isBlocked(targetWindow)) return nullptr;

  // The handler gets a fresh map rather than the sender's arguments, because the position has to
  // be relative to the target view.
  CAttrMap map;
  putViewPosition(*data, target, map);
  copyArg(args, map, "is-alt");
  copyArg(args, map, "is-ctrl");
  copyArg(args, map, "is-shift");
  const char* name = nullptr;
  if (down) {
    // Recorded before the disabled check below, so a press on a disabled view still owns its
    // release, and that release reaches no other view.
    data->setPressedView(target);
    // A left press moves key focus to the target; a right press does so too unless the target is a
    // text view, where focus stays as it was. Helper windows leave focus alone but still count as
    // the last clicked window.
    if (button == 'L' || (button == 'R' && !dynamic_cast<CTextView*>(target))) {
      if (!isHelperWindow)
        if (CError* e = data->setKeyFocus(target, false)) return ZEL_PASS_ERROR(e, getFullName());
      data->setLastClickedWindow(this);
    }
    // Interception starts with the press and is already in force while the press handler runs.
    if (target->intercepting) data->setInterceptingView(target);
    copyArg(args, map, "is-double-click");
    name = button == 'L' ? "mouse-press" : "mouse-press-r";
  } else {
    name = button == 'L' ? "mouse-release" : "mouse-release-r";
  }
  // A positive "xbutton" replaces the event name chosen above; the held and pressed bookkeeping
  // has already been done in the usual way.
  if (const int32_t xbutton = argInt(args, "xbutton"); xbutton > 0) {
    map.findOrInsert(CString("xbutton"))->value.setInt(xbutton);
    copyArg(args, map, "is-xbutton1");
    copyArg(args, map, "is-xbutton2");
    name = down ? "mouse-xbutton-press" : "mouse-xbutton-release";
  }
  // Checked this late so that the press, focus and interception state above is kept even for a
  // disabled view.
  if (target->isDisabledInTree()) return nullptr;

  const CString targetName = target->getFullName();
  if (CError* e = target->runEvent(CString(name), map)) return ZEL_PASS_ERROR(e, getFullName());
  // The handler may have removed the target; hover and hint are then left for the next move to
  // settle.
  target = viewNamed(this, targetName);
  if (!target) return nullptr;
  if (target->viewArea)
    if (CError* e = target->viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  // The click may have changed what lies under the pointer without any move, so hover and hint are
  // brought up to date here.
  CView* plain = data->findViewAtMouse(this, false, false);
  if (plain != target)
    if (CError* e = data->setHoverView(plain)) return ZEL_PASS_ERROR(e, getFullName());
  CView* hint = data->findViewAtMouse(this, true, false);
  if (hint != viewNamed(this, targetName)) {
    if (CError* e = data->setHintTarget(hint, nullptr)) return ZEL_PASS_ERROR(e, getFullName());
    if (CWindowRenderer* w = windowOfView(viewNamed(this, targetName))) w->mouseInside = false;
  }
  return nullptr;
}

CError* CWindowRenderer::onMouseXbutton(CAttrMap& args) {
  if (CError* e = onMouseButton(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- moves and wheel steps

CError* CWindowRenderer::onMouseMove(CAttrMap& args) {
  // storeWindowPosition saves nothing until this is set, so a window that has had no pointer move
  // or wheel step does not overwrite its stored position.
  mouseSeen = true;
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  data->hidInfo.updateFromEvent(args, false);
  if (CError* e = updateActualPosition(false)) return ZEL_PASS_ERROR(e, getFullName());
  CView* intercepting = viewNamed(this, data->interceptingView);
  CView* target = data->findViewAtMouse(this, false, false);
  CView* hint = data->findViewAtMouse(this, true, false);
  // A second view that may get hover and move events while another one intercepts. It is taken
  // from the view really under the pointer, before the target is replaced by the interceptor.
  CView* hoverOther = nullptr;
  if (intercepting) {
    if (intercepting->interceptHoverOther && target) hoverOther = nonDecorative(target);
    if (intercepting->interceptAllowsChildren) {
      if (!target) {
        if (CError* e = onMouseExit()) return ZEL_PASS_ERROR(e, getFullName());
        return nullptr;
      }
      if (!isViewAtOrInside(target, intercepting)) {
        target = intercepting;
        // With the cursor hidden, the hint goes with the intercepting view instead of whatever
        // happens to lie beneath.
        if (data->isCursorHidden()) hint = intercepting;
      }
    } else {
      target = intercepting;
      if (data->isCursorHidden()) hint = intercepting;
    }
  } else if (!target) {
    if (CError* e = onMouseExit()) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  target = nonDecorative(target);
  if (!target) return nullptr;
  CWindowRenderer* targetWindow = windowOfView(target);
  if (isBlocked(targetWindow)) return nullptr;
  CWindowRenderer* popup = data->getPopupWindow();
  CView* opener = dynamic_cast<CView*>(data->getPopupOpener());
  // Only names are carried across the calls below, since hover, hint and event handlers can each
  // release views.
  const CString targetName = target->getFullName();
  const CString hintName = hint ? hint->getFullName() : CString();
  const CString otherName = hoverOther ? hoverOther->getFullName() : CString();
  // With a popup open and the pointer outside both it and its opener, hover and hint are set
  // before the event is sent. This also happens during interception, when the update at the end is
  // skipped.
  if (popup && popup != targetWindow && !isViewAtOrInside(target, opener)) {
    if (CError* e = data->setHoverView(hoverOther ? hoverOther : target)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = data->setHintTarget(viewNamed(this, hintName), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
    target = viewNamed(this, targetName);
    hoverOther = viewNamed(this, otherName);
    if (!target) return nullptr;
    targetWindow = windowOfView(target);
  }
  if (!targetWindow) return nullptr;
  // Set on the target's window, which under interception may be another window than the one that
  // got the move.
  targetWindow->mouseInside = true;
  if (!target->isDisabledInTree()) {
    CAttrMap map;
    putViewPosition(*data, target, map);
    // Taken from the click state, not from the sender; with no button held it carries '?', which
    // is 63.
    map.findOrInsert(CString("button"))->value.setInt(data->heldButton);
    for (const char* name : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"}) copyArg(args, map, name);
    // A step other than zero makes this a wheel event instead of a move. Only its direction is
    // passed on: 120 becomes 1 and -3 becomes -1. The second hover view gets moves but no wheel
    // steps.
    if (const int32_t delta = argInt(args, "delta"); delta != 0) {
      map.findOrInsert(CString("delta"))->value.setInt(delta > 0 ? 1 : -1);
      if (CError* e = target->runEvent(CString("mouse-wheel"), map)) return ZEL_PASS_ERROR(e, getFullName());
    } else {
      if (CError* e = target->runEvent(CString("mouse-move"), map)) return ZEL_PASS_ERROR(e, getFullName());
      hoverOther = viewNamed(this, otherName);
      // Looked up again after the first handler, and skipped when it is the target itself, which
      // would otherwise get the same move twice.
      if (hoverOther && hoverOther != viewNamed(this, targetName)) {
        CAttrMap other;
        putViewPosition(*data, hoverOther, other);
        // Everything but the position is copied: "x" and "y" were worked out for this view above
        // and must not be overwritten with the target's.
        for (auto* node = map.first(); node; node = map.next(node))
          if (node->key.compare(CString("x")) != 0 && node->key.compare(CString("y")) != 0)
            other.findOrInsert(node->key)->value = node->value;
        if (CError* e = hoverOther->runEvent(CString("mouse-move"), other)) return ZEL_PASS_ERROR(e, getFullName());
      }
    }
  }
  // While a view intercepts, hover and hint stay put here. Without interception they follow the
  // pointer even onto a disabled view, which gets no move event.
  if (!intercepting) {
    if (CError* e = data->setHoverView(viewNamed(this, targetName))) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = data->setHintTarget(viewNamed(this, hintName), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

// The wheel shares the move path; the "delta" argument decides there which event is sent.
CError* CWindowRenderer::onMouseWheel(CAttrMap& args) {
  if (CError* e = onMouseMove(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onMouseExit() {
  CWindowSharedData* data = shared();
  // While a view intercepts, as in a drag, leaving the window does not clear the hover.
  if (!data || isBlocked(this) || viewNamed(this, data->interceptingView)) return nullptr;
  // A click can leave the window marked as left while its views stay
  // hovered (the view under the pointer changed under it, as a value box
  // does): the hover is this window's as long as its innermost view lies
  // here.
  CView* hovered = data->getHoverView();
  if (!mouseInside && (!hovered || windowOfView(hovered) != this)) return nullptr;
  mouseInside = false;
  if (CError* e = data->setHoverView(nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = data->setHintTarget(nullptr, this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- keys

namespace {

// "key-press" and "key-release": the modifiers into the input-device
// state, then the key filter unless the window is blocked.
[[nodiscard]] CError* keyEvent(CWindowRenderer& window, CAttrMap& args, bool press) {
  CWindowSharedData* data = window.sharedData.get();
  if (!data) return nullptr;
  // Done before the blocked check, so the modifier state is still right when the window is
  // unblocked.
  data->hidInfo.updateModifiers(args);
  if (isBlocked(&window)) return nullptr;
  if (CError* e = window.sendKeyEvent(args, press)) return ZEL_PASS_ERROR(e, window.getFullName());
  return nullptr;
}

} // namespace

CError* CWindowRenderer::onKeyPress(CAttrMap& args) { return keyEvent(*this, args, true); }

CError* CWindowRenderer::onKeyRelease(CAttrMap& args) { return keyEvent(*this, args, false); }

namespace {

// The shortcut key's remap: select all, cut, copy, paste, undo, redo; other
// letters and keys are dropped (0), the editing keys kept.
int32_t shortcutCode(int32_t code, bool shift) {
  switch (code) {
  case 'A': case 'a': return 0xE014;
  case 'X': case 'x': return 0xE015;
  case 'C': case 'c': return 0xE016;
  case 'V': case 'v': return 0xE017;
  case 'Z': case 'z': return shift ? 0xE019 : 0xE018;
  case 'Y': case 'y': return 0xE019;
  case 0xE003: case 0xE004: case 0xE007: case 0xE008: case 0xE00B: case 0xE00C: return code;
  case 0xE002: return 0xE016;
  // sendKeyEvent drops a zero, so the shortcut key with a letter such as B reaches no view.
  default: return 0;
  }
}

// The local popup opened last from a view of the window, or null.
CWindowRenderer* lastPopupOf(CWindowRenderer* window, CWindowSharedData& data) {
  CView* root = window->getRootView();
  if (!root) return nullptr;
  // The trailing dot keeps out siblings whose names merely start alike: for a root "a.b" the
  // prefix "a.b." matches "a.b.c" but not "a.bc".
  const CString prefix = root->getFullName() + ".";
  const auto& windows = data.getWindowList();
  // Walked from the back so that the newest popup is found first. A listed name that resolves to
  // no window or has no root view is passed over.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (it->getLength() <= prefix.getLength() || it->mid(0, prefix.getLength()).compare(prefix) != 0) continue;
    auto* popup = dynamic_cast<CWindowRenderer*>(window->findObject(*it));
    CView* popupRoot = popup ? popup->getRootView() : nullptr;
    if (popupRoot && popupRoot != root && popupRoot->getAttrBool("is-local-popup")) return popup;
  }
  return nullptr;
}

} // namespace

CError* CWindowRenderer::sendKeyEvent(CAttrMap& args, bool press) {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  const bool alt = argBool(args, "is-alt"), ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
  int32_t code = argInt(args, "keycode");
  // The shortcut remap comes before the shift rules. Code 0xE002 becomes 0xE016 with the shortcut
  // key held, and the next line then leaves it alone; with shift only, it becomes 0xE017 there.
  if (ctrl) code = shortcutCode(code, shift);
  if (shift && code == 0xE002) code = 0xE017;
  if (shift && code == 0xE018) code = 0xE019;
  if (code == 0 || code == 0xE00F || code == 0xE010) return nullptr;
  CView* view = viewNamed(this, data->getKeyFocusView());
  // Only the press closes a popup. The release of the same key goes on to the root view, so one
  // keystroke cannot close two popups.
  if (!view && press && code == CTextWrapper::kKeyEscape)
    // The key goes to the window that holds the keyboard, not to a popup
    // opened from it: Escape closes the popup opened last from this window.
    if (CWindowRenderer* popup = lastPopupOf(this, *data)) {
      if (CError* e = popup->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
      return nullptr;
    }
  // Without a view holding key focus the window's root takes the key (its
  // "key-escape" commands close a window that closes on Escape).
  if (!view) view = getRootView();
  if (!view || view->isDisabledInTree()) return nullptr;
  CAttrMap map;
  // The modifiers are written as 0 or 1 in every case, and the key code is the remapped one, so a
  // view sees the command and not the letter typed.
  map.findOrInsert(CString("is-alt"))->value.setInt(alt ? 1 : 0);
  map.findOrInsert(CString("is-ctrl"))->value.setInt(ctrl ? 1 : 0);
  map.findOrInsert(CString("is-shift"))->value.setInt(shift ? 1 : 0);
  map.findOrInsert(CString("keycode"))->value.setInt(code);
  if (CError* e = view->runEvent(CString(press ? "key-press" : "key-release"), map))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onChangeKeyFocus(CAttrMap& args) {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  CAttrValue* path = argValue(args, "key-focus-view");
  // A missing path or one that names no view gives null, which is passed on just as onFocusLost
  // does.
  CView* view = path ? viewNamed(this, path->getString()) : nullptr;
  if (CError* e = data->setKeyFocus(view, argBool(args, "is-tab"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onFocusLost() {
  CWindowSharedData* data = shared();
  // Losing focus is ignored until the guard time has passed, so key focus is kept through a loss
  // that comes earlier.
  if (!data || !(data->getCurrentTime() > focusGuardTime)) return nullptr;
  if (CError* e = data->setKeyFocus(nullptr, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- auto-click and drops

CError* CWindowRenderer::onAutoClickTimer() {
  CWindowSharedData* data = shared();
  if (!data || !rootView) return nullptr;
  const double now = data->getCurrentTime();
  const double timeout = rootView->getAttrDouble("auto-click-timeout");
  // A deadline below 1 means not started: the first tick only sets it. With a timeout of 2, a tick
  // at 100 sets 102, one at 101 does nothing, and one at 102 clicks and sets 104.
  if (autoClickDeadline < 1.0) {
    autoClickDeadline = now + timeout;
    return nullptr;
  }
  if (now < autoClickDeadline) return nullptr;
  // Set again before the view is looked up, so a round that finds nothing to click also waits a
  // full timeout.
  autoClickDeadline = now + timeout;
  CView* view = nonClickThrough(data->findViewAtMouse(this, false, false));
  // Only an enabled text view in this very window is clicked; a view of another window under the
  // pointer is left alone.
  if (!view || !dynamic_cast<CTextView*>(view) || view->isDisabledInTree() || windowOfView(view) != this ||
      isBlocked(this))
    return nullptr;
  CAttrMap map;
  putViewPosition(*data, view, map);
  if (CError* e = view->runEvent(CString("auto-click"), map)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onDropFiles(CAttrMap& args) {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  data->hidInfo.updateFromEvent(args, true);
  if (CError* e = updateActualPosition(false)) return ZEL_PASS_ERROR(e, getFullName());
  CView* view = data->findViewAtMouse(this, false, false);
  while (view && !view->getAttrBool("is-drop-files-enabled")) view = view->parentCView;
  if (!view) return nullptr;
  // The sender's arguments go through unchanged, so unlike the mouse events no position relative
  // to the view is added.
  if (CError* e = view->runEvent(CString("drop-files"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- popups, closing, the screen

CError* CWindowRenderer::onActivateWindow() {
  CWindowSharedData* data = shared();
  CWindowRenderer* popup = data ? data->getPopupWindow() : nullptr;
  CView* popupRoot = data ? data->getPopupRootView() : nullptr;
  // Holds when the activated window is the popup itself or was opened from inside it. Clearing the
  // mark then calls off the close that onDeactivateTimer would carry out.
  if (!popup || !popupRoot || !isViewAtOrInside(getRootView(), popupRoot)) return nullptr;
  if (CError* e = popup->setAttrInt(CString("popup-deactivated"), 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onDeactivateWindow() {
  CWindowSharedData* data = shared();
  // Only the current popup is marked, and it is not closed here: the wait for the timer lets
  // onActivateWindow clear the mark if focus has just moved to the popup's own child window.
  if (!data || data->getPopupWindow() != this) return nullptr;
  if (CError* e = setAttrInt(CString("popup-deactivated"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onDeactivateTimer() {
  if (!getAttrBool("popup-deactivated")) return nullptr;
  if (CError* e = runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onCloseApp() {
  CWindowSharedData* data = shared();
  CWindowRenderer* main = data ? data->getMainWindow() : nullptr;
  // A main window hosted inside another view is not closed from here. Otherwise the close runs as
  // an event on its root view, so the view's own handler carries it out.
  if (!main || main->inHostView || !main->getRootView()) return nullptr;
  if (CError* e = main->getRootView()->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onConstrainWindow() {
  if (CError* e = constrainWindow()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::constrainWindow() {
  if (inHostView || !nativeWindow) return nullptr;
  const CScreenRect w = nativeWindow->contentRectOnScreen();
  // The screen under the content's top-left corner, else the main one.
  CWindowSystem& system = CWindowSystem::get();
  CScreenRect s;
  if (!system.visibleFrameAt({w.x, w.y}, s)) {
    const std::vector<CScreenInfo> screens = system.screens();
    if (screens.empty()) return nullptr;
    s = screens.front().visibleFrame;
  }
  // Windows wider or taller than 80% of the screen's visible area, or smaller than 1 point, are
  // left where they are. On a screen 1000 wide, a window of 850 is not moved.
  if (!(0.8 * s.w >= w.w && 0.8 * s.h >= w.h && w.w >= 1 && w.h >= 1)) return nullptr;
  const double third = 2.0 / 3.0;
  // A window may hang over the left, right or bottom edge by up to two thirds of its size, but not
  // over the top. On a screen from 0 to 1000, a window 300 wide stays at 890 (190 over) and is
  // moved from 950 (250 over).
  if (w.y >= s.y && w.x + w.w - (s.x + s.w) <= third * w.w && w.y + w.h - (s.y + s.h) <= third * w.h &&
      w.x - s.x >= -third * w.w)
    return nullptr;
  // Once one edge fails, both axes are brought fully inside. The window at 950 goes to min(1000 -
  // 300, 950) = 700. The size check above ensures the window fits, so the two limits cannot
  // conflict.
  const double x = std::max(std::min(s.x + s.w - w.w, w.x), s.x);
  const double y = std::max(std::min(s.y + s.h - w.h, w.y), s.y);
  // The tolerance grows with the values compared, so rounding in the sums above does not count as
  // a move and trigger needless attribute changes.
  auto same = [](double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; };
  if (same(x, w.x) && same(y, w.y)) return nullptr;
  if (CError* e = setAttrDouble(CString("x"), x, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrDouble(CString("y"), y, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
