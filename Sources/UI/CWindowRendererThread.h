#pragma once
// A job of the paint pass's worker batch: takes sectors from its window's
// render queue and renders them until the queue is empty.

#include "Core/CWorkerThread.h"

namespace zel {

class CWindowRenderer;

class CWindowRendererThread : public CWorkerThread {
public:
  explicit CWindowRendererThread(CWindowRenderer* window) : window(window) {}

  // [worker thread] Always succeeds.
  [[nodiscard]] CError* run() override;

  CWindowRenderer* const window;
};

} // namespace zel
