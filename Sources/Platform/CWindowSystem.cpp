#include "Platform/CWindowSystem.h"

#include <atomic>
#include <cmath>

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

CWindowStatus CWindowSystem::checkNewWindow(double w, double h, const CRawInputSink* sink)
{
    if (!sink)
        return {kWindowNoSink, "a window needs an input sink"};
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= kMaxWindowSide && h <= kMaxWindowSide))
        return {kWindowBadSize, "window size " + std::to_string(w) + " x " + std::to_string(h) +
                                    " is outside 1 to 16384 points a side"};
    return {};
}

CWindowSystem* CWindowSystem::install(CWindowSystem* system)
{
    return s_installed.exchange(system, std::memory_order_acq_rel);
}

} // namespace zel
