#pragma once
// Delivers an event to an object tree known only by its registry id, for
// code that answers later, from a callback that may come after the tree is
// gone (a file dialog's result). Such code keeps two plain values, the
// tree's registry id and the sending object's full name, never a pointer
// into the tree.

#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

class CNotifyServer {
public:
  // [any thread] Dispatches the sender's event through the live registry of
  // that id, to every listener by way of its event bridge, even a listener
  // on the calling thread; args receives the dispatch's own entries. An id
  // that was never handed out, or whose tree is gone, does nothing and is no
  // error. The registry is pinned for the dispatch, not the index lock held,
  // so handlers that make or release trees never wait on it.
  [[nodiscard]] static CError* notify(int32_t registryId, const CString& sender, const CString& event, CAttrMap& args);
};

} // namespace zel
