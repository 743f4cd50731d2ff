#pragma once
// A job for the worker pool. A concrete job adds its own fields and its run;
// the worker stores what run returns in `error`, where the pool's waitAll
// finds it.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"

namespace zel {

class CPersistentThread;

class CWorkerThread : public CCheckedObject {
public:
  CWorkerThread() = default;
  // An error nobody took is printed to the log and freed.
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // [worker thread] The work. Null on success.
  [[nodiscard]] virtual CError* run() = 0;

  // The result of the last run, null when it succeeded; taken by waitAll.
  CError* error = nullptr;
  // The worker that runs the job; set by CWorkerThreadPool::submit.
  CPersistentThread* worker = nullptr;
};

} // namespace zel
