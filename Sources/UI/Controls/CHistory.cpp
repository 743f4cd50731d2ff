#include "UI/Controls/CHistory.h"

#include "UI/CValueList.h"

namespace zel {

CObject* CHistory::create() { return createObject<CHistory>(); }

void CHistory::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "history-change", CHistory, onHistoryChange);
  ZEL_EVENT_HANDLER(table, "redo-clicked", CHistory, onRedoClicked);
  ZEL_EVENT_HANDLER(table, "undo-clicked", CHistory, onUndoClicked);
}

CError* CHistory::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&redoButton, CString(".button-redo"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&undoButton, CString(".button-undo"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&historyList, CString(".history-list"))) return ZEL_PASS_ERROR(e, getFullName());
  if (getAttrBool("is-log-enabled"))
    if (CError* e = findObjectChecked(&selectButton, CString(".button-select"))) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, CString("history-change"), nullptr, CString("interface-client"));
  client.required = true;
  client.listen(CString("undo-history-changed"), CString("history-change"));
  return nullptr;
}

CError* CHistory::onHistoryChange() {
  CAudioInterfaceClient* c = client.get();
  if (!c || !historyList) return nullptr;
  if (CError* e = historyList->setValues(c->getUndoNames())) return ZEL_PASS_ERROR(e, getFullName());
  if (selectButton)
    if (CError* e = selectButton->setAttrInt(CString("selected-item"), c->getUndoPosition(), 1))
      return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateButtons()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CHistory::updateButtons() {
  CAudioInterfaceClient* c = client.resolve();
  if (!c || !historyList || !undoButton || !redoButton) return nullptr;
  const int32_t n = historyList->getCount();
  const int32_t p = c->getUndoPosition();
  const bool none = n == 0 || p == -1;
  if (CError* e = redoButton->setAttrInt(CString("is-disabled"), none || p == n - 1 ? 1 : 0, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = undoButton->setAttrInt(CString("is-disabled"), none || p == 0 ? 1 : 0, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CHistory::onUndoClicked() {
  if (CAudioInterfaceClient* c = client.get()) c->sendSetUndoHistoryPos(int32_t(uint32_t(c->getUndoPosition()) - 1u));
  return nullptr;
}

CError* CHistory::onRedoClicked() {
  if (CAudioInterfaceClient* c = client.get()) c->sendSetUndoHistoryPos(int32_t(uint32_t(c->getUndoPosition()) + 1u));
  return nullptr;
}

CError* CHistory::onPopupResult(CAttrMap& params) {
  int32_t index = 0;
  if (auto* entry = params.find(CString("index"))) {
    bool ok = false;
    const int32_t value = entry->value.getInt(&ok);
    if (ok) index = value;
  }
  if (CAudioInterfaceClient* c = client.get()) c->sendSetUndoHistoryPos(index);
  return nullptr;
}

} // namespace zel
