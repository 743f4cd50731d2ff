// A display that is down refuses the window asked for then, not the ones
// after: a server stopped and started again on the same number serves the
// next connection. The test runs a server of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Platform/X11/CX11WindowSystem.h"
#include "Support/DisplayCheck.h"
#include "Support/NoticeCapture.h"

namespace zel {
namespace {

// One Xvfb process; start waits until it takes connections.
class OwnServer {
public:
    ~OwnServer() { stop(); }

    // number empty: a free one, chosen by the server. The number served, or
    // empty when no server could start.
    std::string start(const std::string& number = {})
    {
        int ready[2];
        if (pipe(ready) != 0)
            return {};
        const std::string fd = std::to_string(ready[1]);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            if (number.empty())
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                       static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", (":" + number).c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
                       "0", "320x240x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string served;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            served += c;
        close(ready[0]);
        if (served.empty())
            stop();
        return served;
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

TEST(X11Reconnect, ARefusalHoldsForOneAttempt)
{
    OwnServer server;
    const std::string number = server.start();
    if (number.empty()) {
        if (test::displayRequired())
            FAIL() << "Xvfb could not start (ZEL_REQUIRE_X11=1)";
        GTEST_SKIP() << "Xvfb could not start";
    }
    server.stop();

    test::NoticeCapture notices;
    CX11WindowSystem system(":" + number);
    CWindowStatus status;
    // Down at the first open, twice: each attempt refused, logged once.
    EXPECT_FALSE(system.connect(status));
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(system.connect(status));
    const auto refusals = [&] {
        const auto lines = notices.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("cannot open the X display") != std::string::npos; });
    };
    EXPECT_EQ(refusals(), 1);

    // Back on the same number: the next attempt connects.
    ASSERT_EQ(server.start(number), number);
    status = {};
    EXPECT_TRUE(system.connect(status)) << status.reason;
    EXPECT_TRUE(system.isUsable());

    // Lost while connected, refused while down, connected once it is back.
    server.stop();
    for (int pass = 0; pass < 100 && system.isUsable(); ++pass)
        system.pumpEvents(std::chrono::milliseconds(20));
    EXPECT_FALSE(system.isUsable());
    EXPECT_FALSE(system.connect(status));
    ASSERT_EQ(server.start(number), number);
    status = {};
    EXPECT_TRUE(system.connect(status)) << status.reason;
    EXPECT_EQ(refusals(), 2);
}

} // namespace
} // namespace zel
