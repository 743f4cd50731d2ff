// Helper programs: exit codes and signals, output larger than a pipe holds
// and beyond the cap, descriptors the child must not inherit, a host that
// ignores SIGCHLD, and a program that is not there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "Platform/CChildProcess.h"
#include "Support/ManualMainLoop.h"
#include "Support/StubPrograms.h"

namespace zel {
namespace {

// Runs sh -c script to its end; the result, or nothing when it never ended.
std::optional<CChildProcess::CResult> runShell(test::ManualMainLoop& loop, const std::string& script) {
  std::optional<CChildProcess::CResult> result;
  std::string reason;
  auto child = CChildProcess::start({"sh", "-c", script}, true,
                                    [&](const CChildProcess::CResult& r) { result = r; }, reason);
  EXPECT_TRUE(child) << reason;
  EXPECT_FALSE(result) << "never inside start";
  child.reset(); // the main loop keeps it while it runs
  EXPECT_TRUE(test::runUntil(loop, [&] { return result.has_value(); }));
  return result;
}

TEST(CChildProcess, ExitCodesSignalsAndOutput) {
  test::ManualMainLoop loop;
  struct Case {
    const char* script;
    bool exited;
    int code;
    size_t outputSize;
    bool cut;
  };
  const Case cases[] = {
      {"printf 'a\\nb'; exit 3", true, 3, 3, false},
      {"kill -TERM $$", false, -1, 0, false},
      // More than a pipe holds at once: the child is never stuck writing.
      {"head -c 300000 /dev/zero", true, 0, 300000, false},
      {"head -c 1100000 /dev/zero", true, 0, CChildProcess::kMaxOutput, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = runShell(loop, c.script);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exited, c.exited);
    EXPECT_EQ(result->code, c.code);
    EXPECT_EQ(result->output.size(), c.outputSize);
    EXPECT_EQ(result->outputCut, c.cut);
  }
  EXPECT_EQ(CChildProcess::watchedCount(), 0u);
}

TEST(CChildProcess, TheHostsDescriptorsStayWithTheHost) {
  test::ManualMainLoop loop;
  const int fd = open("/dev/null", O_RDONLY); // inheritable, as a host's may be
  ASSERT_GE(fd, 3);
  auto result = runShell(loop, "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo inherited");
  close(fd);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output.find("inherited"), std::string::npos);
}

// A host that lets the kernel reap its children: the end is still noticed.
TEST(CChildProcess, AHostIgnoringSigchld) {
  test::ManualMainLoop loop;
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  auto result = runShell(loop, "exit 0");
  sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->exited); // the status went to the kernel
  EXPECT_FALSE(result->statusKnown);
}

TEST(CChildProcess, AMissingProgramIsAReason) {
  test::ManualMainLoop loop;
  test::StubPrograms stubs; // an empty PATH folder
  std::string reason;
  int error = 0;
  bool ran = false;
  EXPECT_FALSE(CChildProcess::start({"no-such-helper", "x"}, false, [&](const auto&) { ran = true; }, reason, &error));
  EXPECT_EQ(reason, "cannot start no-such-helper: No such file or directory");
  EXPECT_EQ(error, ENOENT);
  loop.runPending();
  EXPECT_FALSE(ran);
}

} // namespace
} // namespace zel
