#include "UI/CView.h"

#include <string>

#include "Core/CConsole.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"

namespace zel {

CView::~CView() {
  delete sectorMap;
  delete viewArea;
}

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
