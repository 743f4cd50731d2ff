#include "UI/CWindowOpener.h"

#include <algorithm>

#include "Core/TypedLookup.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

CObject* CWindowOpener::create() { return createObject<CWindowOpener>(); }

void CWindowOpener::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "update-timer", CWindowOpener, onUpdateTimer);
}

CError* CWindowOpener::queueOpenRequest(const CString& parentPath, const CString& windowTag, const CString& objectName,
                                        CAttrMap* attributes, const CString& waitForPath, bool showError) {
  auto same = std::find_if(requests.begin(), requests.end(), [&](const std::unique_ptr<COpenRequest>& r) {
    return r->parentPath.compare(parentPath) == 0 && r->windowTag.compare(windowTag) == 0;
  });
  if (same == requests.end()) {
    requests.push_back(std::make_unique<COpenRequest>());
    same = requests.end() - 1;
  }
  COpenRequest& request = **same;
  request.parentPath = parentPath;
  request.windowTag = windowTag;
  request.objectName = objectName;
  request.attributes.clear();
  if (attributes) request.attributes.cloneFrom(*attributes);
  request.showErrors = showError;
  request.waitForPath = waitForPath;
  request.requestTime = CWindowSharedData::clockSeconds();
  request.waitTimeout = getAttrDouble("wait-timeout");
  // Filed by a window that the running pass opened: that pass takes it up.
  if (passing) {
    filedDuringPass = true;
    return nullptr;
  }
  if (CError* e = onUpdateTimer()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowOpener::onUpdateTimer() {
  if (passing) return nullptr;
  passing = true;
  CError* error = nullptr;
  for (int32_t round = 0; round < kMaxRounds && !error; ++round) {
    filedDuringPass = false;
    error = runPass();
    if (!filedDuringPass) break;
  }
  passing = false;
  if (CError* e = updateTimerState()) {
    if (!error)
      error = e;
    else
      dropError(e);
  }
  if (error) return ZEL_PASS_ERROR(error, getFullName());
  return nullptr;
}

CError* CWindowOpener::runPass() {
  // Requests filed while the pass opens windows land in `requests`.
  RequestList pending;
  pending.swap(requests);
  RequestList kept;
  const double now = CWindowSharedData::clockSeconds();
  for (size_t i = 0; i < pending.size(); ++i) {
    COpenRequest& request = *pending[i];
    const bool inTime = now - request.requestTime <= request.waitTimeout;
    if (!request.waitForPath.isEmpty() && findObject(request.waitForPath)) {
      if (inTime) kept.push_back(std::move(pending[i]));
      continue;
    }
    if (CError* e = openWindow(request)) {
      // The windows opened so far in this pass stay done. The failing
      // request is tried again while it is in time, the later ones as they
      // were.
      if (inTime) kept.push_back(std::move(pending[i]));
      for (size_t j = i + 1; j < pending.size(); ++j) kept.push_back(std::move(pending[j]));
      mergeKept(kept);
      return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  mergeKept(kept);
  return nullptr;
}

void CWindowOpener::mergeKept(RequestList& kept) {
  for (std::unique_ptr<COpenRequest>& filed : requests) {
    auto same = std::find_if(kept.begin(), kept.end(), [&](const std::unique_ptr<COpenRequest>& r) {
      return r->parentPath.compare(filed->parentPath) == 0 && r->windowTag.compare(filed->windowTag) == 0;
    });
    if (same != kept.end())
      *same = std::move(filed);
    else
      kept.push_back(std::move(filed));
  }
  requests = std::move(kept);
}

CError* CWindowOpener::openWindow(COpenRequest& request) {
  auto* parent = dynamic_cast<CView*>(findObject(request.parentPath));
  if (!parent) return nullptr;
  // The request keeps its attributes for a later try.
  CAttrMap attributes;
  attributes.cloneFrom(request.attributes);
  CObject* window = nullptr;
  if (CError* e = parent->createChild(&window, request.windowTag, request.objectName, true, nullptr, &attributes)) {
    // Nothing half made stays behind.
    if (window) window->release();
    if (!request.showErrors) return ZEL_PASS_ERROR(e, getFullName());
    parent->showError(e, CString(), true);
    return nullptr;
  }
  bool local = window->getAttrBool("is-local-popup");
  const CString windowName = window->getFullName();
  const CString windowRenderer = window->getAttrString("window");
  if (window->getAttrBool("is-popup-window")) {
    CView* top = parent->getTopRootView();
    if (CWindowRenderer* topWindow = top ? top->getWindowRenderer() : nullptr) {
      CAttrMap args;
      args.findOrInsert(CString("opener"))->value.setFromText(parent->getFullName());
      args.findOrInsert(CString("popup"))->value.setFromText(windowName);
      if (CError* e = topWindow->runEvent(CString("popup-changed"), args)) return ZEL_PASS_ERROR(e, getFullName());
    }
    local = true;
  }
  // The handlers above may have released the parent.
  parent = dynamic_cast<CView*>(findObject(request.parentPath));
  if (!parent) return nullptr;
  CAttrMap args;
  args.findOrInsert(CString("is-local-popup"))->value.setInt(local ? 1 : 0);
  args.findOrInsert(CString("window"))->value.setFromText(windowRenderer);
  args.findOrInsert(CString("window-tag"))->value.setFromText(request.windowTag);
  if (CError* e = parent->runEvent(CString("popup-created"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowOpener::updateTimerState() {
  if (!requests.empty() && !updateTimer) {
    CAttrMap attributes;
    attributes.findOrInsert(CString("interval"))->value.setDouble(getAttrDouble("update-interval"));
    CUpdateTimer* timer = nullptr;
    if (CError* e = createChild(&timer, getAttrString("interval-timer-tag"), CString("update-timer"), true, nullptr,
                                &attributes)) {
      if (timer) timer->release();
      return ZEL_PASS_ERROR(e, getFullName());
    }
    updateTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
  } else if (requests.empty() && updateTimer) {
    unlistenObject(updateTimer->getFullName(), CString("tick"));
    // Usually inside the timer's own tick: it goes once that is over.
    updateTimer->releaseBridged();
    updateTimer = nullptr;
  }
  return nullptr;
}

} // namespace zel
