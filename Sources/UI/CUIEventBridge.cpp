#include "UI/CUIEventBridge.h"

#include <climits>

#include "Platform/CKeptStatic.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CWorkerThreadPool.h"
#include "Platform/CMainLoop.h"
#include "Platform/CUnfairLock.h"

namespace zel {

namespace {

// One posted call: the copy of its argument map.
class CPostedEvent : public CCheckedObject {
public:
  CAttrMap args;
};

using CPendingEvents = CTreeMap<int32_t, CPostedEvent*>;

// Live bridges by address, each with its pending calls by id; ids count from
// 1 across all bridges. Held only for map operations: copies are made and
// freed, and calls run, outside it. Kept for an editor a host closes from
// its own exit handler.
constinit CUnfairLock s_bridgesLock;
constinit CKeptStatic<CTreeMap<const CUIEventBridge*, CPendingEvents>> s_bridgesStorage;
CTreeMap<const CUIEventBridge*, CPendingEvents>& s_bridges = s_bridgesStorage.get();
constinit int32_t s_lastPostedId = 0;

// Takes the call out of the bridge's pending map; null when the bridge or
// the call is gone.
CPostedEvent* takePosted(const CUIEventBridge* bridge, int32_t id) {
  CUnfairLockGuard guard(s_bridgesLock);
  auto* pending = s_bridges.find(bridge);
  auto* entry = pending ? pending->value.find(id) : nullptr;
  if (!entry) return nullptr;
  CPostedEvent* posted = entry->value;
  pending->value.erase(entry);
  return posted;
}

void deliver(CUIEventBridge* bridge, int32_t id) {
  if (CError* e = CUIEventBridge::runPostedEvent(bridge, id)) {
    printError(e);
    delete e;
  }
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* bridgeOwner) : owner(bridgeOwner) {
  CUnfairLockGuard guard(s_bridgesLock);
  s_bridges.findOrInsert(this);
}

CUIEventBridge::~CUIEventBridge() {
  unregister();
  // An editor going away ends the idle workers its paint passes left; the
  // next pass of another editor starts new ones.
  CWorkerThreadPool::releaseIdleWorkers();
}

CError* CUIEventBridge::postEvent(const CAttrMap& args) {
  auto* posted = new CPostedEvent();
  posted->args.cloneFrom(args);
  int32_t id = 0;
  CPostedEvent* replaced = nullptr;
  {
    CUnfairLockGuard guard(s_bridgesLock);
    if (auto* pending = s_bridges.find(this)) {
      id = s_lastPostedId = s_lastPostedId == INT32_MAX ? 1 : s_lastPostedId + 1;
      auto* slot = pending->value.findOrInsert(id);
      // Only after the ids have wrapped: the older call gives way.
      replaced = slot->value;
      slot->value = posted;
      posted = nullptr;
    }
  }
  delete replaced;
  if (posted) {
    delete posted;
    return nullptr;
  }
  if (!CMainLoop::get().post([this, id] { deliver(this, id); })) delete takePosted(this, id);
  return nullptr;
}

CError* CUIEventBridge::runPostedEvent(CUIEventBridge* bridge, int32_t id) {
  CPostedEvent* posted = takePosted(bridge, id);
  if (!posted) return nullptr;
  // The bridge is alive: only its own thread, this one, destroys it.
  CError* e = bridge->owner->runBridgedCall(posted->args);
  delete posted;
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

void CUIEventBridge::unregister() {
  CPendingEvents dropped;
  {
    CUnfairLockGuard guard(s_bridgesLock);
    auto* entry = s_bridges.find(this);
    if (!entry) return;
    // The nodes move over whole; they are freed outside the lock.
    dropped.root = entry->value.root;
    dropped.count = entry->value.count;
    entry->value.root = nullptr;
    entry->value.count = 0;
    s_bridges.erase(entry);
  }
  for (auto* call = dropped.first(); call; call = dropped.next(call)) delete call->value;
}

} // namespace zel
