#pragma once
// The owner of an event bridge: the object whose bridge serves every object
// below it that owns none itself, and which performs the calls its bridge
// delivers. It adds no attribute or event handler to the plain class's.

#include "Core/CObject.h"

namespace zel {

class CObjectEventBridgeHandler : public CObject {
public:
  CObjectEventBridgeHandler() = default;

  // [bridge thread] Performs one delivered call: finds "listener" from this
  // object (a full name resolves from the tree root) and runs its
  // "listener-proc" handler with args, unless no object bears that name any
  // more or its registry-local id is not "listener-id" (the name has passed
  // to another object); such a call is dropped with success. A handler's
  // error comes back with this object's full name.
  [[nodiscard]] virtual CError* runBridgedCall(CAttrMap& args);

protected:
  ~CObjectEventBridgeHandler() override = default;
};

} // namespace zel
