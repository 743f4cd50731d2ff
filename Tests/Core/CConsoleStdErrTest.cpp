#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/CConsoleStdErr.h"
#include "Support/ManualMainLoop.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// A console writing into a file of its own, on the manual main loop's clock.
class ConsoleStdErr : public ::testing::Test {
protected:
  ConsoleStdErr() : m_path(m_dir / "stderr.txt") {
    // Appending, so that a case may empty the file.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  }
  ~ConsoleStdErr() override {
    if (m_fd >= 0) ::close(m_fd);
  }

  void start() {
    ASSERT_GE(m_fd, 0);
    console.start("QXR", m_fd, &loopNs, &m_loop);
  }
  Lines written() const {
    std::istringstream in(test::readFile(m_path));
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static int64_t loopNs(void* loop) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(static_cast<test::ManualMainLoop*>(loop)->elapsed())
        .count();
  }

  test::ManualMainLoop m_loop;
  test::TempDir m_dir;
  std::string m_path;
  int m_fd = -1;
  CConsoleStdErr console;
};

// Lines before start wait for it; each goes out with the name, Latin-1 made
// UTF-8, a notice's UTF-8 as it is, a long line cut.
TEST_F(ConsoleStdErr, LinesHeldUntilStartThenPrefixedInUTF8) {
  console.writeLine("Initializing application...");
  console.writeLine("Caf\xE9");
  const std::string notice = "X11: caf\xC3\xA9 \xE2\x82\xAC";
  console.writeUTF8(notice.data(), notice.size());
  const std::string longLine(3000, 'x');
  console.writeLine(longLine.c_str());
  EXPECT_EQ(written(), Lines{});
  start();
  console.writeLine("after");
  EXPECT_EQ(written(), (Lines{"QXR: Initializing application...", "QXR: Caf\xC3\xA9", "QXR: " + notice,
                              "QXR: " + std::string(CConsoleStdErr::kLineBytes, 'x'), "QXR: after"}));
}

TEST_F(ConsoleStdErr, LinesBeyondTheRingAreCounted) {
  const int extra = 5;
  for (int i = 0; i < CConsoleStdErr::kSlots + extra; ++i) console.writeLine(("line " + std::to_string(i)).c_str());
  start();
  const Lines lines = written();
  ASSERT_EQ(lines.size(), size_t(CConsoleStdErr::kSlots + 1));
  EXPECT_EQ(lines.front(), "QXR: line 0");
  EXPECT_EQ(lines[CConsoleStdErr::kSlots - 1], "QXR: line " + std::to_string(CConsoleStdErr::kSlots - 1));
  EXPECT_EQ(lines.back(), "QXR: \xE2\x80\xA6 (5 lines dropped)");
}

// A script of lines, "+" for the window's time passing on the clock, "!" for
// flush; what comes out.
TEST_F(ConsoleStdErr, RepeatsAreCountedNotPrinted) {
  const std::string more = " \xE2\x80\xA6 (repeated ";
  const struct {
    const char* name;
    Lines script;
    Lines out;
  } cases[] = {
      {"a flood, then another line",
       {"A", "A", "A", "A", "A", "A", "B"},
       {"A", "A", "A", "A" + more + "3 more times)", "B"}},
      {"an error's lines over and over",
       {"E", "at 1", "at 2", "E", "at 1", "at 2", "E", "at 1", "at 2", "E", "at 1", "at 2", "X"},
       {"E", "at 1", "at 2", "E", "at 1", "at 2", "E", "at 1", "at 2", "E" + more + "1 more times)",
        "at 1" + more + "1 more times)", "at 2" + more + "1 more times)", "X"}},
      {"a flood across windows",
       {"A", "A", "A", "A", "A", "+", "A", "A"},
       {"A", "A", "A", "A" + more + "2 more times)", "A", "A"}},
      {"flushed while it lasts", {"A", "A", "A", "A", "!", "!"}, {"A", "A", "A", "A" + more + "1 more times)"}},
      {"a line now and then", {"A", "+", "A", "+", "A", "+", "A"}, {"A", "A", "A", "A"}},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::ftruncate(m_fd, 0), 0);
    // Each case in a window of its own.
    m_loop.advance(std::chrono::nanoseconds(CConsoleStdErr::kWindowNs));
    console.writeLine("start");
    for (const std::string& step : c.script) {
      if (step == "+") m_loop.advance(std::chrono::nanoseconds(CConsoleStdErr::kWindowNs));
      else if (step == "!") console.flush();
      else console.writeLine(step.c_str());
    }
    Lines expected{"QXR: start"};
    for (const std::string& line : c.out) expected.push_back("QXR: " + line);
    EXPECT_EQ(written(), expected);
  }
}

// The audio thread's lines wait for the next writer on another thread, or
// for a call there that writes what waits.
TEST_F(ConsoleStdErr, ARealTimeThreadsLinesWaitForAnotherWriter) {
  start();
  const auto fromAudioThread = [&](const char* line) {
    const Lines before = written();
    std::thread audio([&] {
      consoleSetRealTimeThread(true);
      console.writeLine(line);
      console.writeWaiting();
    });
    audio.join();
    EXPECT_EQ(written(), before);
  };
  fromAudioThread("from the audio thread");
  console.writeLine("next");
  EXPECT_EQ(written(), (Lines{"QXR: from the audio thread", "QXR: next"}));
  fromAudioThread("again");
  console.writeWaiting();
  EXPECT_EQ(written(), (Lines{"QXR: from the audio thread", "QXR: next", "QXR: again"}));
  EXPECT_FALSE(consoleIsRealTimeThread());
}

// Every line of every writer comes out whole, once, or is counted.
TEST(CConsoleStdErrThreads, LinesOfConcurrentWritersStayWholeOrAreCounted) {
  test::TempDir dir;
  const std::string path = dir / "stderr.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  static CConsoleStdErr console;
  console.start("QXR", fd);
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Every third writer is the audio thread: it only queues.
      consoleSetRealTimeThread(t % 3 == 2);
      for (int i = 0; i < kLines; ++i) console.writeLine((std::to_string(t) + " " + std::to_string(i)).c_str());
    });
  for (auto& thread : threads) thread.join();
  console.flush();
  ::close(fd);

  std::istringstream in(test::readFile(path));
  std::set<std::string> seen;
  long long dropped = 0;
  for (std::string line; std::getline(in, line);) {
    ASSERT_EQ(line.rfind("QXR: ", 0), 0u) << line;
    const std::string text = line.substr(5);
    if (text.rfind("\xE2\x80\xA6 (", 0) == 0) {
      dropped += std::stoll(text.substr(5));
      continue;
    }
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  EXPECT_EQ(seen.size() + size_t(dropped), size_t(kThreads * kLines));
}

} // namespace
} // namespace zel
