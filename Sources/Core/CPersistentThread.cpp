#include "Core/CPersistentThread.h"

#include "Core/CWorkerThreadPool.h"

namespace zel {

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread")) {}

CPersistentThread::~CPersistentThread() {
  stopThread();
  delete job;
  // The chain is deleted in a loop, so a long idle list cannot exhaust the stack.
  CPersistentThread* rest = nextIdle;
  nextIdle = nullptr;
  while (rest) {
    CPersistentThread* next = rest->nextIdle;
    rest->nextIdle = nullptr;
    delete rest;
    rest = next;
  }
}

void CPersistentThread::startJob() {
  pool->lock.lock();
  busy = 1;
  started = 1;
  pool->lock.unlock();
  signal();
}

CError* CPersistentThread::run() {
  while (waitForSignal()) {
    // Read once: as soon as the pool sees this worker idle, it may hand it
    // to another pool, which rebinds both.
    CWorkerThreadPool* owner = pool;
    CWorkerThread* current = job;
    if (!owner) continue;
    if (current) current->error = current->run();
    owner->jobFinished(this);
  }
  return nullptr;
}

} // namespace zel
