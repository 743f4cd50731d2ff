#pragma once
// The plug-in's console sink: each line goes to standard error (or another
// descriptor) as one write of "<name>: <line>\n" in UTF-8, so that a user
// who starts the host from a terminal reads the plug-in's messages there.
//
// Lines wait in a ring of kSlots until they can be written: before start()
// (the product's name is known only once start-up has read its data), while
// another thread writes, and on a thread marked real-time, whose lines the
// next writer on another thread takes with its own. A line that finds the
// ring full is counted, and the count written as a line of its own.
//
// A flood of one message cannot fill a log: within a window of kWindowNs, a
// line (among the first kTracked distinct ones of the window) is written
// kShownRepeats times and then only counted. What is counted comes out as
// "<name>: <line> … (repeated N more times)" before the next line that is
// not among them, when the window ends (at the first line after it), and
// at flush(). The window's clock is the caller's (tests pass the manual main
// loop's), else the raw monotonic clock.
//
// Writers never wait, lock or allocate: the ring is lock-free, and the one
// thread that writes at a time is chosen by a flag that the others pass by.
// The object holds no resource; its constructor is constexpr, so a static
// one exists before any code of the library runs.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Core/CConsole.h"

namespace zel {

class CConsoleStdErr : public CConsole {
public:
  static constexpr int32_t kSlots = 64;
  // The longest diagnostic line: a message and its context.
  static constexpr int32_t kLineBytes = 1280;
  static constexpr int32_t kNameBytes = 64;
  static constexpr int32_t kShownRepeats = 3;
  static constexpr int32_t kTracked = 16;
  static constexpr int64_t kWindowNs = 10'000'000'000;

  // Nanoseconds on a clock of the caller's.
  using Clock = int64_t (*)(void* context);

  constexpr CConsoleStdErr() = default;

  // [main thread] Output begins, to fd, each line prefixed with name (cut to
  // kNameBytes - 1 bytes); the lines held so far go out now. clock null:
  // the raw monotonic clock.
  void start(const char* name, int fd = 2, Clock clock = nullptr, void* clockContext = nullptr);
  // [main thread] Writes the lines waiting and every count still owed.
  void flush();

  // [any thread] A stream cannot be cleared: nothing happens.
  void clear() override {}
  // [any thread] One line of 8-bit (Latin-1) text, cut to kLineBytes.
  void writeLine(const char* text) override;
  // [any thread] One line already in UTF-8 (a notice), cut to kLineBytes.
  void writeUTF8(const char* text, size_t length);
  // [any thread but a real-time one] Writes the lines waiting, unless
  // another thread is at it.
  void writeWaiting() override;

private:
  struct CSlot {
    // 2r: free for the line of round r (position / kSlots); 2r + 1: holds it.
    std::atomic<uint64_t> turn{0};
    uint32_t length = 0;
    bool utf8 = false;
    char text[kLineBytes] = {};
  };
  struct CTracked {
    uint32_t length = 0;
    bool utf8 = false;
    int64_t seen = 0;
    int64_t owed = 0;
    char text[kLineBytes] = {};
  };

  void put(const char* text, size_t length, bool utf8);
  // Writes what waits unless another thread is at it; final adds the counts.
  void drain(bool final);
  void take(const CSlot& slot, int64_t now);
  void payOwed();
  void emit(const char* text, size_t length, bool utf8, const char* suffix);
  int64_t now() const;

  CSlot m_slots[kSlots];
  std::atomic<uint64_t> m_tail{0}; // the next position a writer claims
  std::atomic<uint64_t> m_head{0}; // the next position written out
  std::atomic<uint64_t> m_dropped{0};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_writing{false};

  // The writing thread's alone, passed on through m_writing.
  int m_fd = 2;
  Clock m_clock = nullptr;
  void* m_clockContext = nullptr;
  char m_name[kNameBytes] = {};
  int64_t m_windowStart = 0;
  bool m_windowOpen = false;
  int32_t m_trackedCount = 0;
  CTracked m_tracked[kTracked];
  // The prefix, a line made UTF-8 and the longest suffix.
  char m_out[kNameBytes + 2 + 2 * kLineBytes + 64] = {};
};

} // namespace zel
