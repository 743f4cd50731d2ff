#pragma once
// A POSIX file descriptor with its path: positions, the exclusive whole-file
// lock (lockf) with a timed wait, truncation and the hand-over of an open
// descriptor to another object. The standard streams ("*", "*e") are
// borrowed: closing the object never closes descriptors 0 to 2 that it did
// not open. No lock inside: all members run on [any thread] for an object
// that thread owns; the file lock coordinates processes.

#include <cstdint>

#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace zel {

class CFileBase : public virtual CPosStream {
public:
  // What the timed lock wait reads and how it waits; tests put a manual clock
  // here. Null members are the system's: the raw monotonic clock, usleep and
  // sched_yield.
  struct LockWaitClock {
    int64_t (*nowNs)() = nullptr;
    void (*sleepUs)(uint32_t microseconds) = nullptr;
    void (*yield)() = nullptr;
  };
  // [main thread] Installs clock (copied) for every later lock(); null goes
  // back to the system's. Set before threads that lock files start.
  static void setLockWaitClock(const LockWaitClock* clock);

  CFileBase() = default;
  CFileBase(const CFileBase&) = delete;
  CFileBase& operator=(const CFileBase&) = delete;
  // Closes; an error is printed and dropped.
  ~CFileBase() override;

  // The descriptor's offset; -1 after an error.
  [[nodiscard]] CError* getPosition(int64_t& position) override;
  [[nodiscard]] CError* setPosition(int64_t position) override;
  // The file's size; the position stays where it was.
  [[nodiscard]] CError* getSize(int64_t& size) override;

  // Takes the exclusive whole-file lock. timeout 0: one attempt, locked tells
  // whether it was taken (no error when another process holds it). timeout
  // below 0: waits until it is taken. Above 0: waits up to timeout ms and then
  // fails. Between attempts sleeps pause ms, or yields the processor when
  // pause is 0.
  [[nodiscard]] CError* lock(bool& locked, int32_t timeout, uint32_t pause);
  // One attempt at the lock, without waiting; the position is kept.
  [[nodiscard]] CError* tryLock(bool& locked);
  // Cuts the file at the current position; the descriptor must be writable.
  [[nodiscard]] CError* truncate();
  // Takes over other's open, writable descriptor (with its lock and path);
  // other is left closed and this object's position is 0. Meant for a closed
  // object: a descriptor this one held is not closed.
  [[nodiscard]] CError* inherit(CFileBase& other);
  // Unlocks when locked, then closes the descriptor. Closing a closed object
  // succeeds and does nothing.
  [[nodiscard]] CError* close();

  bool isOpen() const { return descriptor >= 0; }
  const CString& getPath() const { return path; }

protected:
  // Readers and writers: the path as stored (every '\' as '/') and, for the
  // standard-stream names, the borrowed descriptor.
  void setPath(const CString& given);
  // Takes a standard descriptor when the stored path is name ("*" or "*e");
  // the path becomes stdName.
  bool takeStandard(const char* name, int fd, const char* stdName);
  // Opens the stored path with flags (created files get mode 0644); errno on
  // failure, 0 on success. With regularOnly the open does not block (a named
  // pipe without a writer would wait for ever) and anything but a regular
  // file is closed again with kNotRegular.
  static constexpr int kNotRegular = -1;
  int openPath(int flags, bool regularOnly = false);

  int32_t descriptor = -1;
  CString path;
  bool writable = false;
  bool locked = false;
  // The descriptor is one of the process's standard ones, borrowed, not opened.
  bool borrowed = false;
};

} // namespace zel
