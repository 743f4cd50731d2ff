// The text view's answer to keys, the pointer and the wheel: hover, clicks
// and their results, the delayed click-to-edit, the remove glyph, the Tab
// walk through a group of fields, and "paste".

#include <algorithm>
#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/CTreeMap.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

CError* CTextView::onKeyPress(CAttrMap& args) {
  const bool command = argBool(args, "is-ctrl");
  const bool shift = argBool(args, "is-shift");
  const int32_t code = argInt(args, "keycode");
  if (textModel->readOnly && textModel->selectable) {
    bool handled = false;
    if (CError* e = moveListSelection(code, handled)) return ZEL_PASS_ERROR(e, getFullName());
    if (handled) return nullptr;
    // Escape leaves the list and reaches its window, which may close on it.
    if (code == CTextWrapper::kKeyEscape) {
      if (CError* e = loseFocus()) return ZEL_PASS_ERROR(e, getFullName());
      if (rootCView && rootCView != this)
        if (CError* e = rootCView->runEvent(CString("key-press"), args)) return ZEL_PASS_ERROR(e, getFullName());
      return nullptr;
    }
  }
  if (acceptEnter && code == CTextWrapper::kKeyEnter) {
    if (CError* e = changeKeyFocus(CString(), false)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (code == CTextWrapper::kKeyTab && !command) {
    if (CError* e = tabToNextView(shift)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  bool done = false;
  textModel->handleKey(code, command, shift, done);
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  if (done) {
    if (CWindowRenderer* window = getWindowRenderer()) window->focusGuardTime = 0.0;
    if (CError* e = loseFocus()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CTextView::moveListSelection(int32_t code, bool& handled) {
  handled = false;
  const int32_t count = sourceEmpty ? 0 : textModel->getParagraphCount();
  const int32_t from = textModel->selectedParagraph;
  // One page: the paragraphs the view shows at a time, at least one.
  const int32_t page = std::max(1, int32_t(std::floor(visibleRatioY() * count)) - 1);
  int32_t to = 0, step = 1;
  switch (code) {
  case CTextWrapper::kKeyUp: to = from - 1, step = -1; break;
  case CTextWrapper::kKeyDown: to = from < 0 ? 0 : from + 1; break;
  case CTextWrapper::kKeyPageUp: to = from - page, step = -1; break;
  case CTextWrapper::kKeyPageDown: to = from < 0 ? 0 : from + page; break;
  case CTextWrapper::kKeyHome: to = 0; break;
  case CTextWrapper::kKeyEnd: to = count - 1, step = -1; break;
  default: return nullptr;
  }
  handled = true;
  if (count == 0) return nullptr;
  to = std::clamp(to, 0, count - 1);
  // Unavailable paragraphs (separators, "(n/a)" items) are passed over.
  while (to >= 0 && to < count && textModel->getParagraph(to).unavailable) to += step;
  if (to < 0 || to >= count) return nullptr;
  if (to != from) {
    textModel->selectParagraph(to);
    lastSelectedParagraph = to;
    updateHighlightLayers();
    invalidate();
    if (CError* e = sendEvent(CString("selected-paragraph-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  }
  lastSelectedParagraph = textModel->selectedParagraph;
  if (CError* e = scrollToParagraph(0.0)) return ZEL_PASS_ERROR(e, getFullName());
  // A listener may have refilled the list: the next measure reveals it again.
  initialScrollDeadline = CWindowSharedData::clockSeconds() + 1.0;
  requestRemeasure();
  if (CError* e = viewArea ? viewArea->update() : nullptr) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::tabToNextView(bool backwards) {
  CTextView* start = this;
  const CString& ownerName = getAttrString("temp-editbox-owner");
  if (!ownerName.isEmpty())
    if (auto* owner = dynamic_cast<CTextView*>(findObject(ownerName))) start = owner;
  if (start->tabGroupName.isEmpty() || !start->rootCView) return nullptr;
  auto* list = dynamic_cast<CValueList*>(start->rootCView->findObject(start->tabGroupName));
  if (!list) return nullptr;
  const CStringArray& titles = list->getTitles();
  const int32_t n = titles.count;
  if (n < 2) return nullptr;
  int32_t index = -1;
  for (int32_t i = 0; i < n; ++i)
    if (titles[i]->compare(start->getFullName()) == 0) {
      index = i;
      break;
    }
  if (index < 0) return nullptr;
  CView* found = nullptr;
  for (int32_t step = 0; step < 2 * n && !found; ++step) {
    index = backwards ? (index == 0 ? n - 1 : index - 1) : (index + 1 == n ? 0 : index + 1);
    auto* candidate = dynamic_cast<CView*>(findObject(*titles[index]));
    if (!candidate || candidate == start || candidate == this || candidate->isDisabledInTree()) continue;
    bool shown = true;
    for (const CViewArea* a = candidate->viewArea; a && shown; a = a->parent) shown = a->visible && a->shown;
    if (shown && candidate->viewArea) found = candidate;
  }
  if (!found) return nullptr;
  auto* field = dynamic_cast<CTextView*>(found);
  CError* e = field && (field->editBoxOnDoubleClick || field->editBoxOnSingleClick)
                  ? field->editParagraph(0, true)
                  : changeKeyFocus(found->getFullName(), true);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onMouseEnter() {
  if (CError* e = setStates(CString("hover"), false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = runCommand(CString("mouse-enter"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onMouseExit() {
  if (CError* e = unsetStates(CString("hover"), false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = runCommand(CString("mouse-exit"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  textModel->mouseMove(false, -1.0, -1.0);
  return nullptr;
}

CError* CTextView::onMouseTopExit() {
  textModel->mouseMove(false, -1.0, -1.0);
  return nullptr;
}

CError* CTextView::onMouseMove(CAttrMap& args) {
  pendingPointerX = pendingPointerY = 0.0;
  const double x = argDouble(args, "x"), y = argDouble(args, "y");
  const int32_t before = hoveredParagraph();
  textModel->mouseMove(buttonDown && argBool(args, "is-button-l"), x, y);
  if (hoveredParagraph() != before)
    if (CObject* window = getWindowObject())
      if (CError* e = window->runEvent(CString("reset-auto-click"))) return ZEL_PASS_ERROR(e, getFullName());
  updateRemoveGlyphHover(x, y);
  if (CError* e = runCommand(CString("mouse-move"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CTextView::updateRemoveGlyphHover(double x, double y) {
  if (!removeGlyph) {
    overRemoveGlyph = removeGlyphPressed = false;
    return;
  }
  placeRemoveGlyph(false);
  const CViewAreaRect total = viewArea ? viewArea->totalRect : CViewAreaRect{};
  const double px = std::round(total.x + x), py = std::round(total.y + y);
  const double m = std::round(4.0 * rootScale());
  const bool inside = removeRect[0] - m <= px && px < removeRect[0] + removeRect[2] + m && removeRect[1] - m <= py &&
                      py < removeRect[1] + removeRect[3] + m;
  if (inside == overRemoveGlyph) return;
  overRemoveGlyph = inside;
  textModel->invalidateParagraph(hoveredParagraph());
}

CError* CTextView::onMousePress(CAttrMap& args) {
  bool doubleClick = argBool(args, "is-double-click");
  const double x = argDouble(args, "x"), y = argDouble(args, "y");
  updateRemoveGlyphHover(x, y);
  if (doubleClick && (overRemoveGlyph || textModel->isUnavailableAt(x, y))) {
    doubleClick = false;
    args.findOrInsert(CString("is-double-click"))->value.setInt(0);
  }
  buttonDown = true;
  if (overRemoveGlyph) {
    removeGlyphPressed = true;
    removeGlyphParagraph = hoveredParagraph();
    textModel->invalidateParagraph(removeGlyphParagraph);
    return nullptr;
  }
  if (textModel->readOnly) {
    if (!doubleClick && editBoxOnSingleClick) {
      if (CError* e = editParagraph(0, true)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (doubleClick && editBoxOnDoubleClick) {
      if (CError* e = editParagraph(0, true)) return ZEL_PASS_ERROR(e, getFullName());
    } else if (doubleClick) {
      skipNextClickEdit = true;
      if (textModel->selectedParagraph != -1)
        if (CError* e = sendEvent(CString("paragraph-dbl-clicked"))) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  textModel->mousePress(doubleClick, x, y);
  if (CError* e = runCommand(CString("mouse-press"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onMouseRelease(CAttrMap& args) {
  buttonDown = false;
  const double x = argDouble(args, "x"), y = argDouble(args, "y");
  // A press on a remove glyph counts only for a release on the same glyph;
  // the flag never outlives the release, wherever it lands.
  if (removeGlyphPressed) updateRemoveGlyphHover(x, y);
  const bool removing = removeGlyphPressed && overRemoveGlyph && removeGlyphParagraph == hoveredParagraph();
  const bool pressedGlyph = removeGlyphPressed;
  removeGlyphPressed = false;
  removeGlyphParagraph = -1;
  if (textModel->isUnavailableAt(x, y)) return nullptr;
  if (removing) {
    if (CError* e = removeHoveredParagraph(x, y)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (pressedGlyph) return nullptr;

  const int32_t s0 = textModel->selectedParagraph;
  textModel->mouseRelease(x, y);
  const int32_t s1 = textModel->selectedParagraph;
  const int32_t hovered = hoveredParagraph();
  const bool sameClick = s1 == s0 && s1 >= 0 && hovered >= 0 && !textModel->getParagraph(hovered).unavailable;
  CDynList* list = dynList.resolve();

  if (s1 != s0 || sendSameResult) {
    if (CError* e = sendEvent(CString("selected-paragraph-changed"))) return ZEL_PASS_ERROR(e, getFullName());
    closeEditBox();
    const CString& targetPath = getAttrString("result-target");
    CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
    bool opened = false;
    if (CError* e = openSubListPopup(s1, opened)) return ZEL_PASS_ERROR(e, getFullName());
    if (!opened && target) {
      const CString& indexAttr = getAttrString("result-target-index-attr");
      if (!indexAttr.isEmpty())
        if (CError* e = target->setAttrInt(indexAttr, s1, 1)) return ZEL_PASS_ERROR(e, getFullName());
      const CString& redirectAttr = getAttrString("result-target-redirect-attr");
      auto* redirectEntry = redirectAttr.isEmpty() ? nullptr : target->getAttributes().find(redirectAttr);
      const CString redirectPath = redirectEntry ? CString(redirectEntry->value.getString()) : CString();
      if (CObject* redirect = redirectPath.isEmpty() ? nullptr : findObject(redirectPath)) {
        CAttrMap result;
        if (list) {
          CTreeMap<CString, CString> params;
          if (CError* e = list->getItemEventParams(dynListId, s1, params)) return ZEL_PASS_ERROR(e, getFullName());
          for (auto* p = params.first(); p; p = params.next(p)) result.findOrInsert(p->key)->value.setFromText(p->value);
        }
        result.findOrInsert(CString("list-id"))->value.setInt(list ? dynListId : -1);
        result.findOrInsert(CString("index"))->value.setInt(s1);
        result.findOrInsert(CString("text"))->value.setFromText(
            s1 >= 0 && s1 < sourceItems.count ? *sourceItems[s1] : textModel->getParagraph(s1).text);
        result.findOrInsert(CString("source-popup"))->value.setFromText(rootCView ? rootCView->getFullName() : getFullName());
        if (CError* e = redirect->runEvent(CString("popup-result"), result)) return ZEL_PASS_ERROR(e, getFullName());
      }
    }
  }

  if (sameClick && getAttrBool("is-selected-paragraph-click-cancels") &&
      !(list && list->getSubListId(dynListId, s1) != -1))
    if (CError* e = runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());

  dropEditDelayTimer();
  if (skipNextClickEdit) {
    skipNextClickEdit = false;
  } else if (sameClick && editBoxOnClick) {
    CAttrMap start;
    start.findOrInsert(CString("interval"))->value.setDouble(getAttrDouble("paragraph-click-edit-delay"));
    CObject* timer = nullptr;
    if (CError* e = createChild(&timer, getAttrString("interval-timer-tag"), CString("editbox-timer"), true, &start))
      return ZEL_PASS_ERROR(e, getFullName());
    editDelayTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
  }
  if (CError* e = runCommand(CString("mouse-release"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::removeHoveredParagraph(double x, double y) {
  const int32_t h = hoveredParagraph();
  CValueList* list = valueList.resolve();
  if (!list || h < 0) return nullptr;
  double widest = 0.0, before = 0.0;
  textModel->getTextSize(widest, before);
  const double keep = scrollable ? before * getAttrDouble("offset-y") : 0.0;
  CStringArray items(list->getTitles());
  if (h < items.count) {
    items.removeAt(h);
    const int32_t s = textModel->selectedParagraph;
    if (s == h)
      textModel->selectParagraph(-1);
    else if (s > h)
      textModel->selectParagraph(s - 1);
  }
  textModel->removeParagraph(h);
  textModel->hoveredParagraph = -1;
  if (CError* e = list->setValues(items)) return ZEL_PASS_ERROR(e, getFullName());
  double after = 0.0;
  textModel->getTextSize(widest, after);
  if (CError* e = setOffsetYClamped(after > 0.0 ? keep / after : 0.0)) return ZEL_PASS_ERROR(e, getFullName());
  const CViewAreaRect total = viewArea ? viewArea->totalRect : CViewAreaRect{};
  pendingPointerX = total.x + x;
  pendingPointerY = total.y + y;
  return nullptr;
}

CError* CTextView::onMouseReleaseR(CAttrMap& args) {
  if (getAttrBool("is-right-click-selects"))
    if (CError* e = onMouseRelease(args)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = runCommand(CString("mouse-release-r"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onMouseWheel(CAttrMap& args) {
  if (CWindowRenderer* window = getWindowRenderer()) window->focusGuardTime = 0.0;
  if (CError* e = loseFocus()) return ZEL_PASS_ERROR(e, getFullName());
  if (!scrollable || getState() < 3) return nullptr;
  if (CError* e = forwardMouseWheel(args)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = viewArea ? viewArea->update() : nullptr) return ZEL_PASS_ERROR(e, getFullName());
  CScreenPoint p;
  getMousePos(p, false, true);
  if (viewArea && 0.0 <= p.x && p.x < viewArea->totalRect.width && 0.0 <= p.y && p.y < viewArea->totalRect.height)
    textModel->mouseMove(false, p.x, p.y);
  return nullptr;
}

CError* CTextView::onPaste() {
  textModel->showCaret(true, false);
  textModel->deleteSelection(true);
  textModel->paste();
  textModel->hideCaret();
  if (CError* e = sendTextChanged()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
