#include "Platform/CChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace zel {

namespace {

// The children being watched, for waitForChildren.
std::mutex s_watchedMutex;
std::vector<CChildProcess*> s_watched;

void unwatch(CChildProcess* child)
{
    std::lock_guard lock(s_watchedMutex);
    s_watched.erase(std::remove(s_watched.begin(), s_watched.end(), child), s_watched.end());
}

// Closes fd and sets it to -1.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The spawn's attributes and file actions, released in every case.
struct CSpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    CSpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~CSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

} // namespace

std::shared_ptr<CChildProcess> CChildProcess::start(const std::vector<std::string>& argv, bool captureOutput,
                                                     Done done, std::string& reason, int* errnoOut)
{
    auto fail = [&](int error, std::string what) -> std::shared_ptr<CChildProcess> {
        if (errnoOut)
            *errnoOut = error;
        reason = std::move(what);
        if (error)
            reason += std::string(": ") + std::strerror(error);
        return nullptr;
    };
    if (argv.empty() || argv[0].empty())
        return fail(0, "no program to start");
    for (const std::string& arg : argv)
        if (arg.find('\0') != std::string::npos)
            return fail(0, "an argument of " + argv[0] + " holds a NUL character");

    int pipeFds[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(errno, "cannot make a pipe for " + argv[0]);

    CSpawnSetup setup;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attr, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.attr, &signals);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    // The host's files, sockets and pipes are none of the helper's business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    closeFd(pipeFds[1]);
    if (error != 0) {
        closeFd(pipeFds[0]);
        return fail(error, "cannot start " + argv[0]);
    }

    std::shared_ptr<CChildProcess> child(new CChildProcess());
    child->m_pid = pid;
    child->m_out = pipeFds[0];
    child->m_done = std::move(done);
    if (child->m_out >= 0)
        ::fcntl(child->m_out, F_SETFL, ::fcntl(child->m_out, F_GETFL) | O_NONBLOCK);
    child->m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (child->m_pidfd >= 0)
        ::fcntl(child->m_pidfd, F_SETFD, FD_CLOEXEC);

    // The timer holds the child until it has finished.
    child->m_timer = CMainLoop::get().addTimer(kPollInterval, kPollInterval, [child] {
        if (child->poll())
            child->finish();
    });
    if (child->m_timer == 0) {
        child->terminate();
        return fail(0, "the main loop has shut down; " + argv[0] + " was ended");
    }
    std::lock_guard lock(s_watchedMutex);
    s_watched.push_back(child.get());
    return child;
}

void CChildProcess::drain()
{
    while (m_out >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n > 0) {
            const size_t room = kMaxOutput - std::min(kMaxOutput, m_result.output.size());
            m_result.output.append(buffer, std::min(size_t(n), room));
            m_result.outputCut = m_result.outputCut || size_t(n) > room;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            closeFd(m_out);
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

bool CChildProcess::poll()
{
    drain();
    if (m_pid > 0) {
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid) {
            m_result.exited = WIFEXITED(status);
            m_result.code = m_result.exited ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        } else if (got < 0 && errno != EINTR) {
            // Reaped by someone else (ECHILD): ended, status unknown.
            m_result.statusKnown = false;
            m_pid = -1;
        }
    }
    // Everything the child wrote is in the pipe now; a grandchild that still
    // holds it open adds nothing to the answer.
    if (m_pid <= 0) {
        drain();
        closeFd(m_out);
    }
    return m_pid <= 0;
}

void CChildProcess::finish()
{
    unwatch(this);
    closeFd(m_pidfd);
    CMainLoop::get().removeTimer(m_timer);
    m_timer = 0;
    if (Done done = std::move(m_done))
        done(m_result);
}

void CChildProcess::terminate()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

bool CChildProcess::waitForChildren(CMainLoop::Duration timeout)
{
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(s_watchedMutex);
        for (CChildProcess* child : s_watched) {
            if (child->m_out >= 0)
                fds.push_back({child->m_out, POLLIN, 0});
            if (child->m_pidfd >= 0)
                fds.push_back({child->m_pidfd, POLLIN, 0});
        }
    }
    if (fds.empty())
        return false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    return ::poll(fds.data(), fds.size(), int(std::clamp<int64_t>(ms, 0, 60000))) > 0;
}

size_t CChildProcess::watchedCount()
{
    std::lock_guard lock(s_watchedMutex);
    return s_watched.size();
}

CChildProcess::~CChildProcess()
{
    unwatch(this);
    closeFd(m_out);
    closeFd(m_pidfd);
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, WNOHANG);
}

} // namespace zel
