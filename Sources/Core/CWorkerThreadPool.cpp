#include "Core/CWorkerThreadPool.h"

#include <unistd.h>

#include <atomic>

namespace zel {

namespace {

// The idle list (linked through nextIdle) and its mutex; constant-initialised
// so that pools work from static initialisers on.
pthread_mutex_t s_workerPoolMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
CPersistentThread* s_idleWorkers = nullptr;

std::atomic<int32_t> s_workerLimit{0}; // 0: the processor count

int32_t processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Joins the idle workers at exit. Made after the memory pools' exit-time
// release (priority 101), so destroyed before it.
struct CIdleWorkersExitRelease {
  CIdleWorkersExitRelease() = default;
  ~CIdleWorkersExitRelease() { CWorkerThreadPool::releaseIdleWorkers(); }
};
__attribute__((init_priority(110))) CIdleWorkersExitRelease s_idleWorkersExitRelease;

} // namespace

CWorkerThreadPool::CWorkerThreadPool() {
  pthread_mutex_init(&signalMutex, nullptr);
  pthread_cond_init(&signalCondition, nullptr);
}

CWorkerThreadPool::~CWorkerThreadPool() {
  releaseWorkers();
  pthread_cond_destroy(&signalCondition);
  pthread_mutex_destroy(&signalMutex);
}

void CWorkerThreadPool::setWorkerLimit(int32_t n) { s_workerLimit.store(n < 1 ? 0 : n, std::memory_order_relaxed); }

int32_t CWorkerThreadPool::getWorkerLimit() {
  const int32_t n = s_workerLimit.load(std::memory_order_relaxed);
  return n > 0 ? n : processorCount();
}

CError* CWorkerThreadPool::submit(CWorkerThread* job) {
  const int32_t limit = getWorkerLimit();
  if (workers.count >= limit) {
    delete job;
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CWorkerThreadPool_submit_TooManyWorkers Worker limit of %1 reached.",
                     CString::fromInt(limit));
  }
  pthread_mutex_lock(&s_workerPoolMutex);
  CPersistentThread* worker = s_idleWorkers;
  if (worker) {
    s_idleWorkers = worker->nextIdle;
    worker->nextIdle = nullptr;
  } else {
    worker = new CPersistentThread;
    if (CError* error = worker->runThread(false)) {
      pthread_mutex_unlock(&s_workerPoolMutex);
      delete worker;
      delete job;
      return ZEL_PASS_ERROR(error, g_emptyString);
    }
  }
  pthread_mutex_unlock(&s_workerPoolMutex);

  job->worker = worker;
  worker->pool = this;
  delete worker->job;
  worker->job = job;
  worker->busy = 0;
  worker->started = 0;
  workers.add(worker);
  return nullptr;
}

CError* CWorkerThreadPool::waitAll(bool report) {
  for (;;) {
    lock.lock();
    bool allDone = true;
    CError* error = nullptr;
    for (CPersistentThread* worker : workers) {
      if (worker->busy) {
        allDone = false;
        continue;
      }
      CWorkerThread* job = worker->job;
      if (!worker->started) {
        // Not run, so not done: reported as a failure, once.
        worker->started = 1;
        job->error = ZEL_ERROR(job->error, g_emptyString, "@zelstr_CWorkerThreadPool_waitAll_NotStarted Job was never started.");
      }
      if (job->error) {
        error = job->error;
        job->error = nullptr;
        break;
      }
    }
    if (error) {
      lock.unlock();
      if (report) return ZEL_PASS_ERROR(error, g_emptyString);
      // Printed outside the lock, which the workers spin on; then scan again.
      printError(error);
      delete error;
      continue;
    }
    if (allDone) {
      waiting = 0;
      lock.unlock();
      return nullptr;
    }
    waiting = 1;
    lock.unlock();
    pthread_mutex_lock(&signalMutex);
    while (!signalled) pthread_cond_wait(&signalCondition, &signalMutex);
    signalled = 0;
    pthread_mutex_unlock(&signalMutex);
  }
}

void CWorkerThreadPool::jobFinished(CPersistentThread* worker) {
  lock.lock();
  worker->busy = 0;
  if (waiting) {
    waiting = 0;
    pthread_mutex_lock(&signalMutex);
    signalled = 1;
    pthread_cond_signal(&signalCondition);
    pthread_mutex_unlock(&signalMutex);
  }
  lock.unlock();
}

void CWorkerThreadPool::releaseWorkers() {
  dropError(waitAll(false)); // prints the job errors; returns null
  for (CPersistentThread* worker : workers) {
    CWorkerThread* job = worker->job;
    worker->job = nullptr;
    delete job;
    pthread_mutex_lock(&s_workerPoolMutex);
    worker->nextIdle = s_idleWorkers;
    s_idleWorkers = worker;
    pthread_mutex_unlock(&s_workerPoolMutex);
  }
  workers.count = 0;
}

void CWorkerThreadPool::releaseIdleWorkers() {
  pthread_mutex_lock(&s_workerPoolMutex);
  CPersistentThread* head = s_idleWorkers;
  s_idleWorkers = nullptr;
  pthread_mutex_unlock(&s_workerPoolMutex);
  delete head;
}

} // namespace zel
