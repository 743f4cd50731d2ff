#pragma once
// The editor's event bridge: carries calls from any thread to the main
// loop's thread, where its owner performs them. Create it on the main loop's
// thread; that is the thread its owner records as the bridge thread.
//
// Each post files a copy of the call's argument map under an id (unique
// among all bridges of the process) in a process-wide registry of live
// bridges, and posts the id to the main loop. A delivery looks the bridge and
// the id up again, so a delivery for a bridge that was unregistered or
// destroyed in between, or for a call already dropped, does nothing.

#include <cstdint>

#include "Core/CObjectEventBridge.h"

namespace zel {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
  // [main thread] Registers the bridge; owner performs its calls.
  explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
  // [main thread] Unregisters the bridge, then ends the process's idle
  // worker threads.
  ~CUIEventBridge() override;

  // [any thread] Copies args, files the copy and posts its delivery to the
  // main loop without waiting. Always succeeds: a post to an unregistered
  // bridge, or to a main loop that has shut down, is dropped.
  [[nodiscard]] CError* postEvent(const CAttrMap& args) override;
  // [main thread] Delivers the call filed under id, if bridge is still
  // registered and the call still pending: the owner's runBridgedCall with
  // the copy, which is freed afterwards. The call's error is returned.
  [[nodiscard]] static CError* runPostedEvent(CUIEventBridge* bridge, int32_t id);
  // [any thread] Leaves the registry and frees the pending calls; later
  // posts are dropped and scheduled deliveries do nothing.
  void unregister();

private:
  CObjectEventBridgeHandler* owner; // not owned
};

} // namespace zel
