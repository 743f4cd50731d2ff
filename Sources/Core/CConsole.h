#pragma once
// The log: diagnostic lines go to an attached console sink and, when a log
// file path is set, to that file. The log file is the framework's own handle;
// the framework never redirects the host's standard streams (the plug-in's
// sink, CConsoleStdErr, writes its lines to standard error).

#include <cstddef>

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zel {

// A console sink. Its operations may be called on several threads at once,
// so an implementation guards its own state; on a thread marked real-time
// (consoleSetRealTimeThread) they neither wait nor allocate.
class CConsole : public CCheckedObject {
public:
  virtual ~CConsole() = default;
  // [any thread]
  virtual void clear() = 0;
  // [any thread] One line of 8-bit text, without its line feed.
  virtual void writeLine(const char* text) = 0;
  // [any thread but a real-time one] Writes the lines that real-time threads
  // left waiting; a sink that keeps none waiting does nothing.
  virtual void writeWaiting() {}
};

// Settings fixed before any thread starts; read without a lock. An empty (or
// null) path writes no file; the framework attaches no sink.
extern const char* g_logFilePath;
extern CConsole* g_consoleSink;

// [any thread] Hands text to the sink, then appends it (and '\n' with
// lineFeed) to the log file. The first write of the process, and the first
// after consoleClear, replaces the file's old content. A file that cannot be
// opened receives nothing; nothing is reported.
void consoleWrite(const char* text, bool lineFeed);
// [any thread] Clears the sink; the next log-file write starts a fresh file.
void consoleClear();
// [any thread] Writes count bytes to the descriptor, a write interrupted by
// a signal retried; stops silently at an error, as the log does.
void consoleWriteBytes(int fd, const char* bytes, size_t count);
// [any thread] Marks the calling thread as one that must not wait or write
// to a file while the mark holds (the host's audio thread inside its
// process call): a sink hands the lines written there on to the next writer
// on another thread. Returns the mark it replaces.
bool consoleSetRealTimeThread(bool realTime);
// [any thread] Whether the calling thread carries that mark.
bool consoleIsRealTimeThread();
// [any thread] On a thread without the mark, has the sink write the lines
// real-time threads left waiting (a host's call on its main thread does, so
// that they need not wait for the next line).
void consoleWriteWaiting();
// [any thread] Writes one diagnostic line: the printf-style message cut to
// 1,023 bytes, then " // " and the context (an object's full name, each
// character's low 8 bits) when the context is not empty, cut to 1,279 bytes
// in all. Builds the line on the stack.
void consoleWriteFormat(const CString& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace zel
