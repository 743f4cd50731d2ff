#pragma once
// An event bridge carries handler calls to the one thread that runs a group
// of objects: the registry hands it the calls for listeners that live on
// another thread (or all calls of a bridge-only sender), and
// CObject::postToBridge hands it calls directly. The bridge's owner
// (a CObjectEventBridgeHandler) performs each call on that thread.
//
// A call travels as an argument map that names its target, never by address:
// "listener" (full name), "listener-id" (registry-local id, int) and
// "listener-proc" (handler name), besides "sender", "event-name" and the
// emitter's own arguments. The listener may be released between the post and
// the delivery, and another object may take its name; the id keeps the call
// from reaching that newcomer.

#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObjectEventBridge : public CCheckedObject {
public:
  CObjectEventBridge() = default;
  virtual ~CObjectEventBridge();
  CObjectEventBridge(const CObjectEventBridge&) = delete;
  CObjectEventBridge& operator=(const CObjectEventBridge&) = delete;

  // [any thread] Accepts one call: copies args before returning (the caller
  // reuses and changes its map for the next listener), never runs the handler
  // and never waits for the bridge's thread, because the registry calls it
  // with a sender record's lock held. Later, on the bridge's thread, the
  // owner's runBridgedCall gets the copy once. Null when accepted; an error
  // stops the registry's delivery of the event.
  [[nodiscard]] virtual CError* postEvent(const CAttrMap& args) = 0;

  // [any thread] Writes the keys that name a bridged call's target into args.
  static void setCallTarget(CAttrMap& args, const CString& listener, uint32_t listenerId, const CString& handler);
};

} // namespace zel
