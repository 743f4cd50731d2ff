#pragma once
// A joinable POSIX thread with a body, a wake-up signal, a stop request and a
// name. The owner starts it with runThread and ends it with stopThread; the
// body (run) sleeps in waitForSignal between pieces of work.
//
// A derived class whose body uses the derived object's own members stops the
// thread in its own destructor: by the time ~CThread runs, those members are
// gone.

#include <pthread.h>

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

class CThread : public CCheckedObject {
public:
  CThread();
  explicit CThread(const CString& name);
  // Stops the thread (when running), then the name, mutex and condition go.
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // [owner thread] Creates and starts the thread. With realtime, asks for
  // round-robin real-time scheduling at the maximum priority; a system that
  // refuses it gets an ordinary thread instead. Fails when already running
  // or when the thread cannot be made; `running` stays 0 then.
  [[nodiscard]] CError* runThread(bool realtime);
  // [owner thread] Asks the body to stop, wakes it and joins it. A thread
  // that was never started is left alone.
  void stopThread();
  // [any thread] Wakes the body: its next (or current) waitForSignal returns.
  void signal();

  // [owner thread] Set by runThread, cleared by stopThread (not when the body
  // returns on its own).
  bool isRunning() const { return running; }
  const CString& getName() const { return name; }
  // Valid while running.
  pthread_t getHandle() const { return handle; }

protected:
  // [this thread] The body. An error it returns has no caller to go to: it
  // goes to showAppErrorMessage (the log), which frees it.
  [[nodiscard]] virtual CError* run() = 0;
  // [this thread] Sleeps until signalled and consumes the signal; a signal
  // given before the call is not lost. False when a stop was requested.
  bool waitForSignal();

private:
  enum { kStarted, kNoAttributes, kNotCreated };
  // Makes the attributes and creates the thread; the attributes are kept
  // only when it started.
  int startWith(bool realtime);
  static void* entry(void* self);

  pthread_t handle{};
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  uint8_t signalled = 0;     // guarded by mutex
  pthread_attr_t attributes; // from runThread until stopThread
  uint8_t running = 0;
  uint8_t stopRequested = 0; // guarded by mutex
  CString name;
};

// [any thread] The process-wide names of framework threads, by handle. An
// empty name is not entered.
void setThreadName(pthread_t thread, const CString& name);
// [any thread]
void removeThreadName(pthread_t thread);
// [any thread] The thread's name, or the empty string.
CString getThreadName(pthread_t thread);

} // namespace zel
