#include "Platform/CWindowSystem.h"

#include <atomic>
#include <cmath>

#include "Platform/CChildProcess.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CNotices.h"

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

double CWindowSystem::usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

CWindowSystem* CWindowSystem::install(CWindowSystem* system)
{
    return s_installed.exchange(system, std::memory_order_acq_rel);
}

bool CWindowSystem::visibleFrameAt(const CScreenPoint& p, CScreenRect& out) const
{
    for (const CScreenInfo& screen : screens()) {
        const CScreenRect& f = screen.frame;
        if (p.x >= f.x && p.y >= f.y && p.x < f.x + f.w && p.y < f.y + f.h) {
            out = screen.visibleFrame;
            return true;
        }
    }
    return false;
}

bool CWindowSystem::isOpenableUrl(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon + 1 >= url.size())
        return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool web = scheme == "http" || scheme == "https";
    if (!web && scheme != "mailto")
        return false;
    if (web && url.compare(colon + 1, 2, "//") != 0)
        return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

CWindowStatus CWindowSystem::openUrl(const std::string& url)
{
    if (!isOpenableUrl(url))
        return {kWindowSystemError, "only http, https and mailto addresses are opened"};
    std::string reason;
    auto child = CChildProcess::start({"xdg-open", url}, false, [](const CChildProcess::CResult& result) {
        if (!result.exited || result.code != 0)
            CNotices::write("xdg-open could not open the address (exit status " + std::to_string(result.code) + ").");
    }, reason);
    if (!child)
        return {kWindowSystemError, reason};
    return {};
}

} // namespace zel
