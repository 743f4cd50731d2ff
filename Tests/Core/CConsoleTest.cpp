#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/CConsole.h"
#include "Support/ConsoleCapture.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

using test::readFile;

TEST(CConsole, FirstWriteReplacesTheLogThenLinesAreAppended) {
  test::ConsoleCapture console;
  std::ofstream(console.logPath()) << "old content\n";
  consoleWrite("a", true);
  consoleWrite("b", false);
  consoleWrite("c", true);
  EXPECT_EQ(console.logText(), "a\nbc\n");
  EXPECT_EQ(console.lines(), (Lines{"a", "b", "c"}));

  consoleClear();
  EXPECT_EQ(console.clears(), 1);
  consoleWrite("fresh", true);
  EXPECT_EQ(console.logText(), "fresh\n");
}

TEST(CConsole, WithoutPathOrSinkNothingIsWritten) {
  test::TempDir dir;
  const char* savedPath = g_logFilePath;
  CConsole* savedSink = g_consoleSink;
  g_logFilePath = "";
  g_consoleSink = nullptr;
  consoleWrite("nowhere", true);
  consoleClear();
  // A log in a folder that does not exist receives nothing, and the next
  // file that opens still starts fresh.
  const std::string missing = dir / "no/such/folder/log.txt";
  g_logFilePath = missing.c_str();
  consoleWrite("lost", true);
  const std::string path = dir.writeFile("log.txt", "old\n");
  g_logFilePath = path.c_str();
  consoleWrite("kept", true);
  g_logFilePath = savedPath;
  g_consoleSink = savedSink;
  EXPECT_EQ(readFile(path), "kept\n");
}

TEST(CConsole, StandardErrorIsLeftAlone) {
  struct stat before {}, after {};
  ASSERT_EQ(fstat(2, &before), 0);
  {
    test::ConsoleCapture console;
    consoleWrite("to the log only", true);
    EXPECT_EQ(console.logText(), "to the log only\n");
  }
  ASSERT_EQ(fstat(2, &after), 0);
  EXPECT_EQ(before.st_dev, after.st_dev);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(CConsole, FormattedLinesGetTheContextAndAreCut) {
  test::ConsoleCapture console;
  consoleWriteFormat(g_emptyString, "Initializing %s...", "application");
  consoleWriteFormat("ui.main", "Event handler '%s' not found in listenObject().", "on-click");
  CString wide;
  wide.fromUTF8("ui.\xE2\x82\xAC");
  consoleWriteFormat(wide, "%d", 5);
  const std::string longText(2000, 'x');
  consoleWriteFormat(g_emptyString, "%s", longText.c_str());
  consoleWriteFormat(CString(longText.c_str()), "%s", longText.c_str());
  const Lines lines = console.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Initializing application...");
  EXPECT_EQ(lines[1], "Event handler 'on-click' not found in listenObject(). // ui.main");
  EXPECT_EQ(lines[2], "5 // ui.\xAC");
  EXPECT_EQ(lines[3], std::string(1023, 'x'));
  EXPECT_EQ(lines[4], std::string(1023, 'x') + " // " + std::string(1279 - 1023 - 4, 'x'));
}

// The sink is told from every thread, and every line reaches the file whole.
TEST(CConsoleThreads, LinesOfConcurrentWritersStayWhole) {
  test::ConsoleCapture console;
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string line(100, char('a' + t));
      for (int i = 0; i < kLines; ++i) consoleWrite(line.c_str(), true);
    });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(console.lines().size(), size_t(kThreads * kLines));
  std::istringstream log(console.logText());
  int counts[kThreads] = {};
  for (std::string line; std::getline(log, line);) {
    ASSERT_EQ(line.size(), 100u);
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    ++counts[line[0] - 'a'];
  }
  for (int count : counts) EXPECT_EQ(count, kLines);
}

} // namespace
} // namespace zel
