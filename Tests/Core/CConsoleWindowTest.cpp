#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/CConsoleWindow.h"

namespace zel {
namespace {

std::vector<std::string> linesOf(CConsoleWindow& window) {
  CStringArray lines = window.copyLines();
  std::vector<std::string> out;
  for (const CString* line : lines) out.emplace_back(line->getText());
  return out;
}

TEST(CConsoleWindowThreads, KeepsTheLastLinesWrittenFromAnyThread) {
  auto* window = new CConsoleWindow;
  EXPECT_EQ(std::string(window->getName().getText()), "console");
  ASSERT_EQ(window->runThread(false), nullptr);

  // Two writers at once: every line arrives whole and the count stays bounded.
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([window, w] {
      for (int i = 0; i < 200; ++i) window->writeLine(("w" + std::to_string(w)).c_str());
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(linesOf(*window).size(), 250u);

  window->clear();
  EXPECT_TRUE(linesOf(*window).empty());
  for (int i = 1; i <= 300; ++i) window->writeLine(std::to_string(i).c_str());
  const auto lines = linesOf(*window);
  ASSERT_EQ(lines.size(), 250u);
  EXPECT_EQ(lines.front(), "51");
  EXPECT_EQ(lines.back(), "300");

  // As the log's sink.
  CConsole* previous = g_consoleSink;
  g_consoleSink = window;
  consoleWrite("from the log", true);
  g_consoleSink = previous;
  EXPECT_EQ(linesOf(*window).back(), "from the log");

  delete window; // stops and joins its thread
}

} // namespace
} // namespace zel
