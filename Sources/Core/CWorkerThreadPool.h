#pragma once
// A short-lived group of workers, usually a local object of its caller, over
// the process-wide persistent workers. The calling order:
//
//   CWorkerThreadPool pool;
//   for (each job) if (CError* e = pool.submit(job)) ...;   // binds, does not run
//   for (CPersistentThread* w : pool.workers) w->startJob();
//   ... the caller's own share of the work ...
//   CError* e = pool.waitAll(true);
//   // the destructor releases the workers
//
// submit, waitAll and releaseWorkers of one pool are called from one thread
// (the pool's owner). Released workers go to a process-wide idle list, last
// in first out, and are reused by later pools; threads are created only when
// that list is empty.
//
// Locks: the pool's lock is taken alone or with the signal mutex inside it;
// the process-wide idle-list mutex is taken alone.

#include <pthread.h>

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CWorkerThreadPool {
public:
  CWorkerThreadPool();
  // Releases the workers.
  ~CWorkerThreadPool();
  CWorkerThreadPool(const CWorkerThreadPool&) = delete;
  CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

  // [owner thread] Binds the job to an idle worker, or to a new one, and
  // appends the worker to `workers`; the job does not run yet. The pool takes
  // the job in every case: when no worker can be had (the pool already holds
  // the worker limit, or a new thread cannot start) the job is deleted and
  // the error returned, and the pool is unchanged.
  [[nodiscard]] CError* submit(CWorkerThread* job);
  // [owner thread] Waits until no worker of the pool is busy. Job errors are
  // taken out of their jobs in `workers` order: with report, the first one
  // is returned at once and later ones wait for the next call; without, each
  // is printed to the log and freed. A job that was never started counts as
  // failed ("Job was never started."), reported once.
  [[nodiscard]] CError* waitAll(bool report);
  // [owner thread] Waits for the workers (printing any job error), deletes
  // the jobs and puts the workers on the idle list.
  void releaseWorkers();

  // [any thread] The most workers one pool may hold. n < 1 restores the
  // default, the number of processors online.
  static void setWorkerLimit(int32_t n);
  static int32_t getWorkerLimit();
  // [any thread] Stops, joins and deletes every idle worker. Runs at unload
  // before the memory pools are torn down; later pools start new workers.
  static void releaseIdleWorkers();

  // Guards the workers' busy and started flags and `waiting`.
  CUnfairLock lock;
  // The pool's workers in submission order.
  CArray<CPersistentThread*> workers;
  // 1 while waitAll sleeps; guarded by lock.
  uint8_t waiting = 0;

private:
  friend class CPersistentThread;
  // [worker thread] The worker's job has returned: clears its busy flag and
  // wakes a sleeping waitAll.
  void jobFinished(CPersistentThread* worker);

  pthread_mutex_t signalMutex;
  pthread_cond_t signalCondition;
  uint8_t signalled = 0; // guarded by signalMutex
};

} // namespace zel
