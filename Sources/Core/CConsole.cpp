#include "Core/CConsole.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zel {

const char* g_logFilePath = "";
CConsole* g_consoleSink = nullptr;

namespace {

// Constant-initialised, so the log works from static initialisers on. Guards
// the fresh-file flag and keeps lines of different threads whole in the file.
std::mutex s_logMutex;
bool s_logFresh = true;
thread_local bool t_realTime = false;

void writeLogFile(const char* path, const char* text, bool lineFeed) {
  std::lock_guard lock(s_logMutex);
  // Opened per line: a log removed while the program runs starts again with
  // the next line, and no handle stays open at exit.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (s_logFresh ? O_TRUNC : O_APPEND), 0644);
  if (fd < 0) return;
  s_logFresh = false;
  consoleWriteBytes(fd, text, std::strlen(text));
  if (lineFeed) consoleWriteBytes(fd, "\n", 1);
  ::close(fd);
}

} // namespace

void consoleWriteBytes(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

void consoleWrite(const char* text, bool lineFeed) {
  if (!text) text = "";
  if (g_consoleSink) g_consoleSink->writeLine(text);
  if (g_logFilePath && *g_logFilePath) writeLogFile(g_logFilePath, text, lineFeed);
}

bool consoleSetRealTimeThread(bool realTime) {
  const bool previous = t_realTime;
  t_realTime = realTime;
  return previous;
}

bool consoleIsRealTimeThread() { return t_realTime; }

void consoleWriteWaiting() {
  if (g_consoleSink && !t_realTime) g_consoleSink->writeWaiting();
}

void consoleClear() {
  if (g_consoleSink) g_consoleSink->clear();
  std::lock_guard lock(s_logMutex);
  s_logFresh = true;
}

void consoleWriteFormat(const CString& context, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (context.isEmpty()) {
    consoleWrite(message, true);
    return;
  }
  char line[1280];
  const CString narrow = context.isWide() ? context.narrowCopy() : CString();
  std::snprintf(line, sizeof line, "%s // %s", message, context.isWide() ? narrow.getText() : context.getText());
  consoleWrite(line, true);
}

} // namespace zel
