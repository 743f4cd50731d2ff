#pragma once
// The editor's end of the parameter interface. An update runs as the
// client's event of the update's name, on the thread of the client's tree,
// under the client connector's mutex and then the client's update lock; its
// handler reads the update's fields from the update reader, which the
// connector points at the message for the time of the update.

#include <mutex>

#include "Core/CMemoryReader.h"
#include "Core/CObject.h"

namespace zel {

class CParamInterfaceClient : public CObject {
public:
  // [main thread] Held while updates run (CParamInterfaceClientConnector).
  std::recursive_mutex& getUpdateLock() { return updateLock; }
  // [main thread] The update being run; only under the update lock.
  CMemoryReader& getUpdateReader() { return updateReader; }

protected:
  ~CParamInterfaceClient() override = default;

  std::recursive_mutex updateLock;
  CMemoryReader updateReader{nullptr, 0};
};

} // namespace zel
