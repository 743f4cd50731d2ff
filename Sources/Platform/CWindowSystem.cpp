#include "Platform/CWindowSystem.h"

#include <atomic>

#include "Platform/CHeadlessWindowSystem.h"

namespace zel {

namespace {

std::atomic<CWindowSystem*> s_installed{nullptr};

} // namespace

CWindowSystem& CWindowSystem::get()
{
    if (CWindowSystem* system = s_installed.load(std::memory_order_acquire))
        return *system;
    static CHeadlessWindowSystem s_default;
    return s_default;
}

CWindowSystem* CWindowSystem::install(CWindowSystem* system)
{
    return s_installed.exchange(system, std::memory_order_acq_rel);
}

} // namespace zel
