// The text view's key focus, its in-place edit box and its popups.

#include "Core/AttrArgs.h"
#include "Core/CConsole.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

const char* const kCursorTimer = ".window-renderer.cursor-timer";

} // namespace

CError* CTextView::onFocus(CAttrMap& args) {
  focused = true;
  textModel->updateLayout();
  textAtFocus = textModel->getParagraphCount() > 0 ? textModel->getParagraph(0).text : CString();
  if (rootCView)
    if (CObject* timer = rootCView->findObject(CString(kCursorTimer)))
      listenObject(timer->getFullName(), CString("tick"), CString("cursor-timer"));
  if (viewArea)
    if (CError* e = viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  textModel->showCaret(selectAllOnFocus || argBool(args, "is-tab"), selectAllOnFocus);
  CGlobalSettings* settings = globalSettings.resolve();
  if (virtualKeyboardAllowed && settings && settings->showVirtualKeyboard) {
    virtualKeyboardPending = true;
    if (CWindowRenderer* window = getWindowRenderer())
      window->focusGuardTime = CWindowSharedData::clockSeconds() + 0.2;
    markAreaChanged();
  }
  if (CError* e = runCommand(CString("focus"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onBlur() {
  CGlobalSettings* settings = globalSettings.resolve();
  if (virtualKeyboardAllowed && settings && settings->showVirtualKeyboard)
    if (CError* e = runEvent(CString("popup-toggle"))) return ZEL_PASS_ERROR(e, getFullName());
  focused = false;
  textModel->hideCaret();
  if (rootCView)
    if (CObject* timer = rootCView->findObject(CString(kCursorTimer)))
      unlistenObject(timer->getFullName(), CString("tick"));
  const bool cancelled = textModel->escapeFlag;
  if (CError* e = runCommand(CString("blur"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  if (cancelled) {
    if (CError* e = setAttrString(CString("title"), textAtFocus, 1)) return ZEL_PASS_ERROR(e, getFullName());
  } else {
    if (CError* e = sendTextChanged()) return ZEL_PASS_ERROR(e, getFullName());
  }
  CAttrMap result;
  result.findOrInsert(CString("text"))->value.setFromText(
      textModel->getParagraphCount() > 0 ? textModel->getParagraph(0).text : CString());
  result.findOrInsert(CString("paragraph-index"))->value.setInt(getAttrInt("paragraph-index"));
  result.findOrInsert(CString("is-cancelled"))->value.setInt(cancelled ? 1 : 0);
  if (CError* e = sendEventWithArgs(CString("editbox-text-changed"), result)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onCursorTimer() {
  textModel->blinkCaret();
  return nullptr;
}

CError* CTextView::onCopy() {
  textModel->selectAll(false);
  textModel->copySelection();
  textModel->collapseSelection(true);
  return nullptr;
}

CError* CTextView::onAutoClick(CAttrMap& args) {
  const int32_t before = textModel->selectedParagraph;
  textModel->mouseRelease(argDouble(args, "x"), argDouble(args, "y"));
  if (textModel->selectedParagraph == before) return nullptr;
  bool opened = false;
  if (CError* e = openSubListPopup(textModel->selectedParagraph, opened)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::editParagraph(int32_t p, bool check) {
  const CString& guardEvent = getAttrString("editbox-can-rename-event");
  if (check && !guardEvent.isEmpty()) {
    // The guard answers with editParagraph(p, false) when renaming is allowed.
    const CString event = guardEvent;
    const CString& targetPath = getAttrString("editbox-can-rename-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath))
      if (CError* e = target->runEvent(event)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  paragraphToEdit = p;
  editBoxPending = true;
  markAreaChanged();
  return nullptr;
}

void CTextView::dropEditDelayTimer() {
  if (!editDelayTimer) return;
  unlistenObject(editDelayTimer->getFullName(), CString("tick"));
  editDelayTimer->releaseBridged();
  editDelayTimer = nullptr;
}

CError* CTextView::onEditboxTimer() {
  dropEditDelayTimer();
  if (CError* e = editParagraph(-1, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onEditboxTextChanged(CAttrMap& args) {
  skipNextClickEdit = true;
  closeEditBox();
  if (argBool(args, "is-cancelled")) return nullptr;
  CString text = argText(args, "text");
  if (text.isEmpty()) text = getAttrString("editbox-empty-value");
  const int32_t p = editBoxOnDoubleClick || editBoxOnSingleClick ? 0 : argInt(args, "paragraph-index");
  if (textModel->getParagraph(p).text.compare(text) == 0) return nullptr;
  textModel->updateParagraphText(p, text);
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sendTextChanged()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  if (CError* e = updateScroller()) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap changed;
  changed.findOrInsert(CString("paragraph-index"))->value.setInt(p);
  if (CError* e = sendEventWithArgs(CString("paragraph-text-changed"), changed)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CTextView::closeEditBox() {
  if (!editBoxName.isEmpty())
    if (CObject* box = findObject(editBoxName)) {
      unlistenObject(editBoxName + CString(".readout"), CString("editbox-text-changed"));
      box->releaseBridged();
    }
  editBoxName = CString();
  paragraphBeingEdited = -1;
  invalidate();
  dropError(sendEvent(CString("editbox-hidden")));
}

CError* CTextView::changeKeyFocus(const CString& viewName, bool tab) {
  CObject* window = getWindowObject();
  if (!window) return nullptr;
  CAttrMap args;
  args.findOrInsert(CString("key-focus-view"))->value.setFromText(viewName);
  args.findOrInsert(CString("is-tab"))->value.setInt(tab ? 1 : 0);
  if (CError* e = window->runEvent(CString("change-key-focus"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::openSubListPopup(int32_t item, bool& opened) {
  opened = false;
  CDynList* list = dynList.resolve();
  if (!list) return nullptr;
  if (CError* e = runEvent(CString("popup-toggle"))) return ZEL_PASS_ERROR(e, getFullName());
  if (list->getSubListId(dynListId, textModel->selectedParagraph) == -1) return nullptr;
  opened = true;
  textModel->updateLayout();
  CAttrMap args;
  auto set = [&args](const char* name, const CString& text) { args.findOrInsert(CString(name))->value.setFromText(text); };
  set("popup-tag", CString("ui:window-app-popup-list"));
  args.findOrInsert(CString("is-local-popup"))->value.setInt(1);
  args.findOrInsert(CString("is-popup-window"))->value.setInt(0);
  args.findOrInsert(CString("is-same-width"))->value.setInt(0);
  set("original-opener", CString("{original-opener}"));
  args.findOrInsert(CString("popup-dynamic-list-parent-id"))->value.setInt(dynListId);
  args.findOrInsert(CString("popup-dynamic-list-parent-item"))->value.setInt(item);
  set("popup-inner-border", CString("LR6"));
  set("popup-result-target-redirect-attr", CString("original-opener"));
  set("popup-text-alignment", CString("left"));
  args.findOrInsert(CString("shift-x"))->value.setInt(-5);
  args.findOrInsert(CString("shift-y"))->value.setDouble(textModel->getParagraph(item).y / rootScale());
  set("window-alignment", CString("right"));
  if (CError* e = runEvent(CString("popup-toggle"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
