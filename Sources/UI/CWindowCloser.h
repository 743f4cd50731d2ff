#pragma once
// Closes editor windows: a close request becomes a queue of root views that
// are asked in turn and closed once all confirm.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CWindowCloser : public CObject {
public:
  // A new queue for a request that the window named initiator started;
  // returns its id.
  virtual int32_t newQueue(const CString& initiator) = 0;
  // Appends the root view of a window to close.
  virtual void addWindow(int32_t queue, const CString& rootView) = 0;
  // Runs the queue.
  virtual CError* startQueue(int32_t queue) = 0;

protected:
  ~CWindowCloser() override = default;
};

} // namespace zel
