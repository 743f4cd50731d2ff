#pragma once
// A thread that outlives the work it is given: it sleeps between jobs and
// runs the one bound to it each time it is started.

#include "Core/CThread.h"

namespace zel {

class CPersistentThreadBase : public CThread {
public:
  using CThread::CThread;

  // [owner thread] Wakes the thread to run its bound job once.
  virtual void startJob() = 0;

protected:
  [[nodiscard]] CError* run() override = 0;
};

} // namespace zel
