#include "UI/Controls/CWinDrag.h"

#include "Core/AttrArgs.h"
#include "UI/CHIDInfo.h"
#include "UI/CTextWrapper.h"
#include "UI/CWindowSharedData.h"

namespace zel {

CObject* CWinDrag::create() { return createObject<CWinDrag>(); }

CWinDrag::~CWinDrag() {
  if (dragging)
    if (CHIDInfo* hid = hidInfo()) hid->removeHandler(this);
}

CHIDInfo* CWinDrag::hidInfo() { return sharedData ? &sharedData->hidInfo : nullptr; }

CError* CWinDrag::init() {
  if (CError* e = CFrame::init()) return ZEL_PASS_ERROR(e, getFullName());
  CView* root = rootCView ? rootCView : this;
  window.init(root, CString(), g_emptyString, nullptr, CString("window"));
  window.required = true;
  draggable = root->windowDraggable;
  return nullptr;
}

CError* CWinDrag::onMousePress(CAttrMap& args) {
  if (CError* e = runCommand(CString("mouse-press"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  if (!draggable) return nullptr;
  CObject* target = window.resolve();
  CHIDInfo* hid = hidInfo();
  if (!target || !hid) return nullptr;
  dragging = true;
  windowOrigin = {target->getAttrDouble("actual-x"), target->getAttrDouble("actual-y")};
  pressPoint = lastPointer = hid->mouse;
  hid->addHandler(this);
  return nullptr;
}

CError* CWinDrag::onMouseMove(CAttrMap& args) {
  if (!dragging || !draggable) return nullptr;
  if (CError* e = runCommand(CString("mouse-move"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  CHIDInfo* hid = hidInfo();
  CObject* target = window.resolve();
  if (!hid || !target) return nullptr;
  lastPointer = hid->mouse;
  const double x = windowOrigin.x + lastPointer.x - pressPoint.x;
  const double y = windowOrigin.y + lastPointer.y - pressPoint.y;
  // "x" is only stored: the setter of "y" moves the window to both.
  if (CError* e = target->setAttrDouble(CString("x"), x, 0)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = target->setAttrDouble(CString("y"), y, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWinDrag::onKeyPress(CAttrMap& args) {
  if (argInt(args, "keycode") != CTextWrapper::kKeyEscape) return nullptr;
  if (CError* e = runCommand(CString("key-escape"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CWinDrag::onHIDInfoUpdate() {
  CHIDInfo* hid = hidInfo();
  if (!dragging || !hid) return;
  pressPoint.x += hid->mouse.x - lastPointer.x;
  pressPoint.y += hid->mouse.y - lastPointer.y;
  lastPointer = hid->mouse;
}

CError* CWinDrag::endDrag() {
  if (!draggable) return nullptr;
  if (CHIDInfo* hid = hidInfo()) hid->removeHandler(this);
  dragging = false;
  if (CObject* target = window.resolve())
    if (CError* e = target->runEvent(CString("constrain-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWinDrag::onMouseRelease(CAttrMap& args) {
  if (CError* e = runCommand(CString("mouse-release"), &args)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = endDrag()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWinDrag::onMouseCancel() {
  if (CError* e = CFrame::onMouseCancel()) return ZEL_PASS_ERROR(e, getFullName());
  if (!dragging) return nullptr;
  if (CError* e = endDrag()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
