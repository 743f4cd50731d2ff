#pragma once
// The audio side's end of the parameter interface. A request runs as the
// base's event of the request's name, on the requesting thread, under the
// base connector's mutex and then the base's request lock; its handler reads
// the request's fields from the request reader, which the connector points at
// the message for the time of the request.

#include <mutex>

#include "Core/CMemoryReader.h"
#include "Core/CObject.h"

namespace zel {

class CParamInterfaceBase : public CObject {
public:
  // [requesting thread] Held while a request runs (CParamInterfaceBaseConnector).
  std::recursive_mutex& getRequestLock() { return requestLock; }
  // [requesting thread] The request being run; only under the request lock.
  CMemoryReader& getRequestReader() { return requestReader; }

protected:
  ~CParamInterfaceBase() override = default;

  std::recursive_mutex requestLock;
  CMemoryReader requestReader{nullptr, 0};
};

} // namespace zel
