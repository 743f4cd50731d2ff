#include "UI/CWindowCloser.h"

#include "Core/AttrArgs.h"
#include "Core/TypedLookup.h"
#include "UI/CView.h"

namespace zel {

namespace {

} // namespace

CObject* CWindowCloser::create() { return createObject<CWindowCloser>(); }

void CWindowCloser::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "confirm-close-window", CWindowCloser, onConfirmCloseWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "deny-close-window", CWindowCloser, onDenyCloseWindow);
}

CWindowCloser::CCloseQueue* CWindowCloser::findQueue(int32_t queue) {
  auto it = queues.find(queue);
  return it == queues.end() ? nullptr : it->second.get();
}

int32_t CWindowCloser::newQueue(const CString& initiator) {
  const int32_t id = int32_t(nextQueueId++);
  auto record = std::make_unique<CCloseQueue>();
  record->initiator = initiator;
  queues[id] = std::move(record);
  return id;
}

void CWindowCloser::addWindow(int32_t queue, const CString& rootView) {
  CCloseQueue* record = findQueue(queue);
  if (!record) return;
  record->windows.push_back(rootView);
  record->answered.push_back(0);
  record->confirmed.push_back(0);
}

CError* CWindowCloser::startQueue(int32_t queue) {
  // A handler may answer at once, and so change or drop the queue: it is
  // looked up again after every view.
  for (size_t i = 0;; ++i) {
    CCloseQueue* record = findQueue(queue);
    if (!record) return nullptr;
    if (i >= record->windows.size()) break;
    const CString name = record->windows[i];
    CView* view = nullptr;
    if (CError* e = findObjectChecked(&view, name)) return ZEL_PASS_ERROR(e, getFullName());
    CAttrMap args;
    args.findOrInsert(CString("queue-id"))->value.setInt(queue);
    args.findOrInsert(CString("window-closer"))->value.setFromText(getFullName());
    if (CError* e = view->runEvent(CString("pre-close-window"), args)) {
      // The close is abandoned, not failed; the reason is still worth a line.
      printError(e);
      delete e;
      queues.erase(queue);
      return nullptr;
    }
  }
  if (CError* e = tryPerform(queue)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CWindowCloser::CCloseQueue* CWindowCloser::recordAnswer(CAttrMap& args, bool confirm, int32_t& queue) {
  queue = argInt(args, "queue-id");
  CCloseQueue* record = findQueue(queue);
  if (!record) return nullptr;
  const CString window = argText(args, "window");
  for (size_t i = 0; i < record->windows.size(); ++i)
    if (record->windows[i].compare(window) == 0) {
      record->answered[i] = 1;
      record->confirmed[i] = confirm ? 1 : 0;
      return record;
    }
  return nullptr;
}

CError* CWindowCloser::onConfirmCloseWindow(CAttrMap& args) {
  int32_t queue = 0;
  if (!recordAnswer(args, true, queue)) return nullptr;
  if (CError* e = tryPerform(queue)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowCloser::onDenyCloseWindow(CAttrMap& args) {
  int32_t queue = 0;
  CCloseQueue* record = recordAnswer(args, false, queue);
  if (!record) return nullptr;
  for (size_t i = 0; i < record->windows.size(); ++i) {
    if (!record->answered[i]) break;
    if (!record->confirmed[i]) {
      queues.erase(queue);
      return nullptr;
    }
  }
  if (CError* e = tryPerform(queue)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowCloser::tryPerform(int32_t queue) {
  CCloseQueue* record = findQueue(queue);
  if (!record) return nullptr;
  bool denied = false;
  for (size_t i = 0; i < record->windows.size(); ++i) {
    if (!record->answered[i]) return nullptr;
    denied = denied || !record->confirmed[i];
  }
  // Every view has answered and one denied: the queue can never perform.
  if (denied) {
    queues.erase(queue);
    return nullptr;
  }
  CObject* initiator = nullptr;
  if (CError* e = findObjectChecked(&initiator, record->initiator)) return ZEL_PASS_ERROR(e, getFullName());
  queues.erase(queue);
  if (CError* e = initiator->runEvent(CString("perform-close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
