#pragma once
// The event registry of one object tree, owned by the tree's root: a process-
// unique registry id and the registry-local ids of the tree's objects.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CEventRegistry : public CCheckedObject {
public:
  // Takes the next registry id of the process; the first registry gets 1.
  CEventRegistry();
  ~CEventRegistry() = default;
  CEventRegistry(const CEventRegistry&) = delete;
  CEventRegistry& operator=(const CEventRegistry&) = delete;

  uint32_t getId() const { return id; }
  // [any thread] The next registry-local object id: 0 for the first object.
  uint32_t takeObjectId();

private:
  uint32_t id;
  CUnfairLock idLock;
  uint32_t nextObjectId = 0;
};

} // namespace zel
