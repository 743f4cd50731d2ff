#include "UI/CView.h"

#include <string>

#include "Core/CConsole.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

CObject* CView::create() { return createObject<CView>(); }

void CView::registerHandlers(CClassTable& table) {
  CViewBaseCtlEvents::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "color", CView, attrColor);
  ZEL_ATTR_HANDLER(table, "debug-area", CView, attrDebugArea);
  ZEL_ATTR_HANDLER(table, "image-set", CView, attrImageSet);
  ZEL_ATTR_HANDLER(table, "image-set-range", CView, attrImageSetRange);
  ZEL_ATTR_HANDLER(table, "is-gradient-animated", CView, attrIsGradientAnimated);
  ZEL_EVENT_HANDLER(table, "close-window", CView, onCloseWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "drop-files", CView, onDropFiles);
  ZEL_EVENT_HANDLER(table, "dynamic-palette-updated", CView, onDynamicPaletteUpdated);
  ZEL_EVENT_HANDLER(table, "gradient-timer", CView, onGradientTimer);
  ZEL_EVENT_HANDLER(table, "minimize-window", CView, onMinimizeWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "pre-close-window", CView, onPreCloseWindow);
  ZEL_EVENT_HANDLER(table, "popup-closed", CView, onPopupClosed);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-created", CView, onPopupCreated);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-result", CView, onPopupResult);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-toggle", CView, onPopupToggle);
  ZEL_EVENT_HANDLER(table, "request-view-area-updates", CView, onRequestViewAreaUpdates);
}

CView::~CView() {
  delete sectorMap;
  for (CViewLayer* layer : layers) delete layer;
  if (!sharedColors) delete colors;
  delete localPopupName;
}

void CView::detachFromParent() {
  if (rootCView && rootCView != this && rootCView->sectorMap && viewArea)
    rootCView->sectorMap->removeView(this, viewArea->clipRect);
  CViewBase::detachFromParent();
}

CError* CView::init() {
  debugArea = false;
  if (CError* e = CViewBase::init()) return ZEL_PASS_ERROR(e, getFullName());
  parentCView = dynamic_cast<CView*>(parentView);
  rootCView = dynamic_cast<CView*>(rootView);
  sharedData = dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
  if (rootView == this) {
    delete sectorMap;
    sectorMap = new CSectorMap();
  }
  return nullptr;
}

CError* CView::initAttributes() {
  if (CError* e = CViewBase::initAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = remeasure()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CView::invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) {
  if (rootCView && rootCView->sectorMap) rootCView->sectorMap->invalidateViewRect(rect, dynamic_cast<CView*>(view));
}

CError* CView::updateHover() {
  if (viewArea)
    if (CError* e = viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  if (!sharedData) return nullptr;
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (sharedData->findViewAtMouse(window, false, false) == this)
    if (CError* e = sharedData->setHoverView(this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

double CView::getTime() { return sharedData ? sharedData->getCurrentTime() : 0.0; }

CObject* CView::getWindowObject() {
  CView* root = rootCView ? rootCView : this;
  const CString& path = root->getAttrString("window");
  if (path.isEmpty()) return nullptr;
  return root->findObject(path);
}

bool CView::isDisabledInTree() const {
  for (const CView* v = this; v; v = v->parentCView)
    if (v->disabled) return true;
  return false;
}

CError* CView::attrColor(CAttrValue& value) {
  if (sharedColors) return nullptr;
  const CString& name = value.getString();
  if (colors && colors->getBaseName().compare(name) != 0) {
    colors->setBaseName(name);
    colors->markDirty();
  }
  invalidate();
  return nullptr;
}

CError* CView::attrDebugArea(CAttrValue& value) {
  const bool flag = value.getBool();
  if (flag == debugArea) return nullptr;
  debugArea = flag;
  invalidate();
  return nullptr;
}

CError* CView::attrImageSet(CAttrValue&) {
  CImageSetObject* object = nullptr;
  if (CError* e = findObjectByAttr(&object, CString("image-set"), true)) return ZEL_PASS_ERROR(e, getFullName());
  imageSet = object->getImageSet();
  invalidate();
  return nullptr;
}

CError* CView::attrImageSetRange(CAttrValue&) {
  if (CError* e = remeasure()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  return nullptr;
}

CError* CView::attrIsGradientAnimated(CAttrValue& value) {
  gradientAnimated = value.getBool();
  return nullptr;
}

CError* CView::onCloseWindow() {
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (!window) return nullptr;
  if (CError* e = window->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onMinimizeWindow() {
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (!window) return nullptr;
  if (CError* e = window->runEvent(CString("minimize-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onDropFiles(CAttrMap&) { return nullptr; }

CError* CView::onDynamicPaletteUpdated() {
  if (colors) colors->markDirty();
  invalidate();
  return nullptr;
}

// The gradient animation and the popups come with the paint and popup code.
CError* CView::onGradientTimer() { return nullptr; }
CError* CView::onPopupClosed() { return nullptr; }
CError* CView::onPopupCreated(CAttrMap&) { return nullptr; }
CError* CView::onPopupToggle(CAttrMap&) { return nullptr; }
CError* CView::onPopupResult(CAttrMap&) { return nullptr; }

CError* CView::onRequestViewAreaUpdates() {
  sendViewAreaUpdates = true;
  return nullptr;
}

CError* CView::dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines) {
  CObject* target = object ? object : this;
  const std::string indentBlanks(size_t(depth + 1) * 4, ' ');
  const CString indentText(indentBlanks.c_str());
  const char* indent = indentBlanks.c_str();
  const CString targetName = target->getShortName().narrowCopy();
  if (depth == 0)
    consoleWriteFormat(g_emptyString, "<%s> // %s", targetName.getText(), target->getFullName().narrowCopy().getText());
  if (extraLines)
    for (CString* line : *extraLines)
      if (line) consoleWriteFormat(g_emptyString, "%s%s", indent, line->narrowCopy().getText());
  if (CView* view = dynamic_cast<CView*>(target); view && view->viewArea) view->viewArea->dump(indentText);
  CAttrMap& attributes = target->getAttributes();
  for (auto* entry = attributes.first(); entry; entry = attributes.next(entry))
    consoleWriteFormat(g_emptyString, "%s%s=\"%s\"", indent, entry->key.narrowCopy().getText(),
                       entry->value.getString().narrowCopy().getText());
  for (CObject* child : target->getChildren()) {
    const CString childName = child->getShortName().narrowCopy();
    consoleWriteFormat(g_emptyString, "%s<%s>    ", indent, childName.getText());
    CView* childView = dynamic_cast<CView*>(child);
    CError* e = childView ? childView->dumpViewTree(nullptr, depth + 1, nullptr) : dumpViewTree(child, depth + 1, nullptr);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    consoleWriteFormat(g_emptyString, "%s</%s>    ", indent, childName.getText());
  }
  if (depth == 0) consoleWriteFormat(g_emptyString, "</%s>", targetName.getText());
  return nullptr;
}

CError* CView::onPreCloseWindow(CAttrMap& args) {
  if (CError* e = answerCloseRequest(args, true, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::answerCloseRequest(CAttrMap& args, bool confirm, bool bridged) {
  auto* queueEntry = args.find(CString("queue-id"));
  const int32_t queue = queueEntry ? queueEntry->value.getInt() : 0;
  auto* closerEntry = args.find(CString("window-closer"));
  const CString closerPath = closerEntry ? CString(closerEntry->value.getString()) : CString();
  CObject* closer = nullptr;
  if (CError* e = findObjectChecked<CObject>(&closer, closerPath)) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap answer;
  answer.findOrInsert(CString("queue-id"))->value.setInt(queue);
  answer.findOrInsert(CString("window"))->value.setFromText(getFullName());
  const CString event(confirm ? "confirm-close-window" : "deny-close-window");
  if (bridged) {
    closer->postToBridge(getFullName(), event, answer);
    return nullptr;
  }
  if (CError* e = closer->runEvent(event, answer)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
