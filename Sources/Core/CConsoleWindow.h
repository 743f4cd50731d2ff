#pragma once
// A console sink that keeps the last 250 lines written to it, for a window
// that shows the log. Its thread, named "console", sleeps until it is
// stopped; the owner starts it with runThread.

#include <pthread.h>

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Core/CThread.h"

namespace zel {

class CConsoleWindow : public CConsole, public CThread {
public:
  static constexpr int32_t kMaxLines = 250;

  CConsoleWindow();
  ~CConsoleWindow() override;

  // Both bases bring the pool allocation; either serves.
  using CThread::operator new;
  using CThread::operator delete;

  // [any thread] Empties the lines.
  void clear() override;
  // [any thread] Appends a line, dropping the oldest beyond kMaxLines.
  void writeLine(const char* text) override;
  // [any thread] A copy of the lines, oldest first.
  CStringArray copyLines();

protected:
  [[nodiscard]] CError* run() override;

private:
  pthread_mutex_t linesMutex; // recursive
  CStringArray lines;
};

} // namespace zel
