#include "Core/CEventRegistry.h"

#include <atomic>

namespace zel {

namespace {
std::atomic<uint32_t> g_lastRegistryId{0};
}

CEventRegistry::CEventRegistry() : id(g_lastRegistryId.fetch_add(1, std::memory_order_relaxed) + 1) {}

uint32_t CEventRegistry::takeObjectId() {
  CUnfairLockGuard guard(idLock);
  return nextObjectId++;
}

} // namespace zel
