#include "Platform/CHeadlessWindowSystem.h"

#include <algorithm>
#include <cmath>

namespace zel {

CHeadlessWindowSystem::CHeadlessWindowSystem() = default;

CHeadlessWindowSystem::~CHeadlessWindowSystem() = default;

std::unique_ptr<CNativeWindow> CHeadlessWindowSystem::createEmbedded(uint64_t parent, double width, double height,
                                                                     CRawInputSink* sink, CWindowStatus& status)
{
    if (parent == 0) {
        status = {kWindowNoParent, "no parent window to embed in"};
        return nullptr;
    }
    status = checkNewWindow(width, height, sink);
    if (!status.ok())
        return nullptr;
    auto window = std::make_unique<CHeadlessWindow>(*this, CWindowKind::embedded, CScreenRect{0, 0, width, height},
                                                    nullptr, sink, m_defaultScale);
    m_windows.push_back(window.get());
    return window;
}

std::unique_ptr<CNativeWindow> CHeadlessWindowSystem::createTopLevel(const CScreenRect& frame, CWindowKind kind,
                                                                     CNativeWindow* owner, CRawInputSink* sink,
                                                                     CWindowStatus& status)
{
    status = checkNewWindow(frame.w, frame.h, sink);
    if (status.ok() && kind == CWindowKind::embedded)
        status = {kWindowNoParent, "an embedded window needs a parent window"};
    if (!status.ok())
        return nullptr;
    auto window = std::make_unique<CHeadlessWindow>(*this, kind, frame, owner, sink, m_defaultScale);
    m_windows.push_back(window.get());
    return window;
}

void CHeadlessWindowSystem::warpPointer(const CScreenPoint& to)
{
    m_warps.push_back(to);
    m_device.pointer = to;
}

void CHeadlessWindowSystem::setCursorHidden(bool hidden)
{
    m_cursorLog.push_back(hidden);
    m_cursorHidden = hidden;
}

std::vector<CScreenInfo> CHeadlessWindowSystem::screens() const
{
    return {CScreenInfo{{0, 0, 1440, 900}, {0, 25, 1440, 875}, m_defaultScale}};
}

CScreenRect CHeadlessWindowSystem::mainDisplayBounds() const { return {0, 0, 1440, 900}; }

bool CHeadlessWindowSystem::pumpEvents(CMainLoop::Duration maxWait)
{
    auto deliverOne = [this] {
        if (!m_queue.empty()) {
            auto [window, input] = std::move(m_queue.front());
            m_queue.pop_front();
            window->inject(input);
            return true;
        }
        // A copy: a sink may open or close windows.
        const std::vector<CHeadlessWindow*> windows = m_windows;
        for (CHeadlessWindow* window : windows)
            if (std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end() && window->deliverExpose())
                return true;
        return false;
    };
    if (deliverOne())
        return true;
    // Waiting: the main loop runs what falls due meanwhile, and may script input.
    CMainLoop& loop = CMainLoop::get();
    if (loop.mode() == CMainLoop::Mode::manual)
        loop.advance(std::max(maxWait, CMainLoop::Duration::zero()));
    else
        loop.runDue(loop.now());
    return deliverOne();
}

void CHeadlessWindowSystem::runFileDialog(const CFileChooserRequest& request, CFileDialogDone done)
{
    m_dialogs.push_back(request);
    CFileDialogAnswer answer;
    if (!m_answers.empty()) {
        answer.accepted = m_answers.front().first;
        answer.paths = std::move(m_answers.front().second);
        m_answers.pop_front();
    }
    if (!answer.accepted)
        answer.paths.clear();
    CMainLoop::get().post([done = std::move(done), answer = std::move(answer)]() mutable {
        if (done)
            done(std::move(answer));
    });
}

void CHeadlessWindowSystem::setDefaultScale(double scale)
{
    m_defaultScale = usableScale(scale);
}

void CHeadlessWindowSystem::queueInput(CHeadlessWindow& window, const CRawInput& input)
{
    m_queue.emplace_back(&window, input);
}

void CHeadlessWindowSystem::addFileDialogAnswer(bool accepted, std::vector<std::string> paths)
{
    m_answers.emplace_back(accepted, std::move(paths));
}

void CHeadlessWindowSystem::forget(CHeadlessWindow* window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    std::erase_if(m_queue, [window](const auto& entry) { return entry.first == window; });
}

void CHeadlessWindowSystem::focusTo(CHeadlessWindow* window)
{
    for (CHeadlessWindow* other : m_windows)
        if (other != window)
            other->releaseKeyFocus();
}

} // namespace zel
