#include "Core/CConsoleWindow.h"

namespace zel {

CConsoleWindow::CConsoleWindow() : CThread(CString("console")) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&linesMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

CConsoleWindow::~CConsoleWindow() {
  stopThread();
  lines.clear();
  pthread_mutex_destroy(&linesMutex);
}

void CConsoleWindow::clear() {
  pthread_mutex_lock(&linesMutex);
  lines.clear();
  pthread_mutex_unlock(&linesMutex);
}

void CConsoleWindow::writeLine(const char* text) {
  pthread_mutex_lock(&linesMutex);
  lines.add(text);
  if (lines.count > kMaxLines) lines.removeAt(0);
  pthread_mutex_unlock(&linesMutex);
}

CStringArray CConsoleWindow::copyLines() {
  pthread_mutex_lock(&linesMutex);
  CStringArray copy(lines);
  pthread_mutex_unlock(&linesMutex);
  return copy;
}

CError* CConsoleWindow::run() {
  while (waitForSignal()) {
  }
  return nullptr;
}

} // namespace zel
