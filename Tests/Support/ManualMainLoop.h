#pragma once
// A main loop on a clock the test moves by hand, installed as the
// process-wide loop for as long as the fixture lives. The thread that makes
// it is the main thread.

#include "Platform/CMainLoop.h"

namespace zel::test {

class ManualMainLoop {
public:
    ManualMainLoop() : m_previous(CMainLoop::install(&m_loop)) {}
    ~ManualMainLoop() { CMainLoop::install(m_previous); }
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    CMainLoop& loop() { return m_loop; }
    void advance(CMainLoop::Duration d) { m_loop.advance(d); }
    void runPending() { m_loop.runPending(); }
    // Time since the loop was made.
    CMainLoop::Duration elapsed() const { return m_loop.now() - CMainLoop::TimePoint{}; }

private:
    CMainLoop m_loop{CMainLoop::Mode::manual};
    CMainLoop* m_previous;
};

} // namespace zel::test
