#pragma once
// The headless window system: memory windows (CHeadlessWindow), one screen of
// 1440 x 900 points whose visible frame leaves a 25-point menu bar, a pointer
// and keys that tests script, cursor changes and pointer warps logged, and
// file dialogs answered from a list of canned answers. Input reaches a
// window's sink at once (CHeadlessWindow::inject) or from a queue through
// pumpEvents, which otherwise delivers pending exposes and, waiting, moves
// the main loop on: a manual loop by the wait, so tests stay deterministic.
//
// Everything runs on the [main thread].

#include <deque>
#include <utility>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CWindowSystem.h"

namespace zel {

class CHeadlessWindowSystem : public CWindowSystem {
public:
    CHeadlessWindowSystem();
    // Its windows must be gone first.
    ~CHeadlessWindowSystem() override;

    std::unique_ptr<CNativeWindow> createEmbedded(uint64_t parent, double width, double height, CRawInputSink* sink,
                                                  CWindowStatus& status) override;
    std::unique_ptr<CNativeWindow> createTopLevel(const CScreenRect& frame, CWindowKind kind, CNativeWindow* owner,
                                                  CRawInputSink* sink, CWindowStatus& status) override;

    CScreenPoint pointerPosition() const override { return m_device.pointer; }
    // Logged; the pointer is there afterwards.
    void warpPointer(const CScreenPoint& to) override;
    CDeviceState deviceState() const override { return m_device; }
    // Logged; repeated calls with the same value are logged too.
    void setCursorHidden(bool hidden) override;

    std::vector<CScreenInfo> screens() const override;
    CScreenRect mainDisplayBounds() const override;

    bool pumpEvents(CMainLoop::Duration maxWait) override;
    void terminate() override { m_terminated = true; }
    // The next canned answer, or a cancel when none is left, posted to the
    // main loop.
    void runFileDialog(const CFileChooserRequest& request, CFileDialogDone done) override;

    // --- scripting
    // The backing scale of windows made from now on (not above 0 or not
    // finite: 1).
    void setDefaultScale(double scale);
    void setDeviceState(const CDeviceState& state) { m_device = state; }
    void setPointer(const CScreenPoint& at) { m_device.pointer = at; }
    // Queues input for pumpEvents; dropped when the window goes first.
    void queueInput(CHeadlessWindow& window, const CRawInput& input);
    // The answer of the next file dialog.
    void addFileDialogAnswer(bool accepted, std::vector<std::string> paths);

    // --- reads
    // Open windows, in creation order.
    const std::vector<CHeadlessWindow*>& windows() const { return m_windows; }
    const std::vector<bool>& cursorLog() const { return m_cursorLog; }
    bool isCursorHidden() const { return m_cursorHidden; }
    const std::vector<CScreenPoint>& warps() const { return m_warps; }
    const std::vector<CFileChooserRequest>& fileDialogs() const { return m_dialogs; }
    bool isTerminated() const { return m_terminated; }

private:
    friend class CHeadlessWindow;
    void forget(CHeadlessWindow* window);
    // A window takes key focus: the others lose it.
    void focusTo(CHeadlessWindow* window);

    double m_defaultScale = 1.0;
    CDeviceState m_device;
    std::vector<CHeadlessWindow*> m_windows;
    std::deque<std::pair<CHeadlessWindow*, CRawInput>> m_queue;
    std::deque<std::pair<bool, std::vector<std::string>>> m_answers;
    std::vector<CFileChooserRequest> m_dialogs;
    std::vector<bool> m_cursorLog;
    std::vector<CScreenPoint> m_warps;
    bool m_cursorHidden = false;
    bool m_terminated = false;
};

} // namespace zel
