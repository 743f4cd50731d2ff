#pragma once
// A worker of the worker pool: a thread named "worker-thread" that runs its
// bound job each time it is started and sleeps in between. Workers outlive
// the pools that use them; an idle worker waits on the process-wide idle list
// (CWorkerThreadPool) for the next pool.

#include <cstdint>

#include "Core/CPersistentThreadBase.h"
#include "Core/CWorkerThread.h"

namespace zel {

class CWorkerThreadPool;

class CPersistentThread : public CPersistentThreadBase {
public:
  CPersistentThread();
  // Stops and joins the thread, deletes its job and every worker behind it
  // on the idle list.
  ~CPersistentThread() override;

  // [owner thread] Marks the worker busy in its pool and wakes it to run its
  // job once.
  void startJob() override;

  // The next worker of the idle list; owned.
  CPersistentThread* nextIdle = nullptr;
  // The pool that last took this worker; its lock guards busy and started.
  CWorkerThreadPool* pool = nullptr;
  // The bound job; owned.
  CWorkerThread* job = nullptr;
  // 1 from startJob until the job has returned.
  uint8_t busy = 0;
  // 1 once the bound job was started (or reported as never started).
  uint8_t started = 0;

protected:
  [[nodiscard]] CError* run() override;
};

} // namespace zel
