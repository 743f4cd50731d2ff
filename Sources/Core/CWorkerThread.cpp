#include "Core/CWorkerThread.h"

namespace zel {

CWorkerThread::~CWorkerThread() {
  if (error) {
    printError(error);
    delete error;
  }
}

} // namespace zel
