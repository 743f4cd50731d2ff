#pragma once
// A helper program started for the editor (a file chooser, the browser
// opener) without a shell: posix_spawnp finds argv[0] through PATH and hands
// the program the argument vector as it is, so no character of an argument
// can change what runs. The child reads /dev/null, writes its output to a
// pipe (captured) or /dev/null, keeps the host's standard error, starts with
// default signal handling and an empty signal mask, and inherits none of the
// host's other descriptors.
//
// Nothing here blocks the host's thread: a short main-loop timer reads what
// the pipe holds (non-blocking) and reaps the child with WNOHANG; once the
// child has ended and its output is read, the done callback runs on the main
// thread.
//
// Everything runs on the [main thread].

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CMainLoop.h"

namespace zel {

class CChildProcess {
public:
    // How often the main loop looks at a running child.
    static constexpr CMainLoop::Duration kPollInterval = std::chrono::milliseconds(40);
    // Captured output beyond this is read and dropped; the result says so.
    static constexpr size_t kMaxOutput = 1 << 20;

    struct CResult {
        // False when a signal ended the child, or its status was taken by
        // someone else; code is -1 then.
        bool exited = false;
        int code = -1;
        // False when the status was taken by someone else (a host that
        // reaps every child, or ignores SIGCHLD): it ended, how is unknown.
        bool statusKnown = true;
        std::string output;
        bool outputCut = false; // more than kMaxOutput bytes came
    };
    using Done = std::function<void(const CResult& result)>;

    // Starts argv (argv[0] through PATH) and watches it from the main loop;
    // done runs once it has ended, never inside this call. Null, with the
    // reason (and errnoOut, when given, the start's errno), when the program
    // could not be started; done never runs then.
    static std::shared_ptr<CChildProcess> start(const std::vector<std::string>& argv, bool captureOutput, Done done,
                                                std::string& reason, int* errnoOut = nullptr);

    // Asks the child to end (SIGTERM); done still runs when it has.
    void terminate();
    bool isRunning() const { return m_pid > 0; }

    // Waits up to timeout until a watched child writes output or ends,
    // running nothing; false on timeout or when none runs. For a nested wait
    // and for tests that drive a manual main loop.
    static bool waitForChildren(CMainLoop::Duration timeout);
    // How many children are being watched.
    static size_t watchedCount();

    // A child still running is left to run; it is reaped if it has ended.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

private:
    CChildProcess() = default;
    // Reads what the pipe holds, without waiting.
    void drain();
    // Reads the pipe and reaps the child; true once it has ended (its
    // output read and the pipe closed).
    bool poll();
    void finish();

    pid_t m_pid = -1;
    int m_out = -1;    // read end of the output pipe
    int m_pidfd = -1;  // readable once the child has ended; -1 where unavailable
    CMainLoop::TimerId m_timer = 0;
    CResult m_result;
    Done m_done;
};

} // namespace zel
