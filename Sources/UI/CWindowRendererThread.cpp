#include "UI/CWindowRendererThread.h"

#include "UI/CWindowRenderer.h"

namespace zel {

CError* CWindowRendererThread::run() {
  while (window->renderNextJob()) {
  }
  return nullptr;
}

} // namespace zel
