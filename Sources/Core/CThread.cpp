#include "Core/CThread.h"

#include <sched.h>

#include "Core/CSystem.h"
#include "Core/CTreeMap.h"
#include "Platform/CUnfairLock.h"

namespace zel {

namespace {

// Keys are the handles' bits; pthread_t is an integer handle on Linux.
int64_t threadKey(pthread_t thread) { return static_cast<int64_t>(thread); }

// Constant-initialised, so threads started by static initialisers find them.
// Destroyed at exit after the idle workers are joined (priority 110) and
// before the memory pools release their chunks (101).
constinit CUnfairLock s_threadNamesLock;
__attribute__((init_priority(102))) constinit CTreeMap<int64_t, CString> s_threadNames;

// Joinable, and with realtime round-robin scheduling at the maximum priority.
bool configureAttributes(pthread_attr_t* attributes, bool realtime) {
  if (pthread_attr_setdetachstate(attributes, PTHREAD_CREATE_JOINABLE) != 0) return false;
  if (!realtime) return true;
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_RR);
  return pthread_attr_setinheritsched(attributes, PTHREAD_EXPLICIT_SCHED) == 0 &&
         pthread_attr_setschedpolicy(attributes, SCHED_RR) == 0 &&
         pthread_attr_setschedparam(attributes, &param) == 0 &&
         pthread_attr_setscope(attributes, PTHREAD_SCOPE_SYSTEM) == 0;
}

} // namespace

CThread::CThread() : CThread(g_emptyString) {}

CThread::CThread(const CString& threadName) : name(threadName) {
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
}

CThread::~CThread() {
  stopThread();
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
}

CError* CThread::runThread(bool realtime) {
  if (running) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CThread_runThread_AlreadyRunning Thread is already running.");
  running = 1;
  pthread_mutex_lock(&mutex);
  stopRequested = 0;
  pthread_mutex_unlock(&mutex);

  int result = startWith(realtime);
  // Real-time scheduling needs a privilege most processes lack: run as an
  // ordinary thread instead.
  if (result == kNotCreated && realtime) result = startWith(false);
  if (result != kStarted) {
    running = 0;
    if (result == kNoAttributes)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CThread_runThread_createThreadError Error creating thread.");
  }
  setThreadName(handle, name);
  return nullptr;
}

int CThread::startWith(bool realtime) {
  if (pthread_attr_init(&attributes) != 0) return kNoAttributes;
  if (configureAttributes(&attributes, realtime) && pthread_create(&handle, &attributes, &CThread::entry, this) == 0)
    return kStarted;
  pthread_attr_destroy(&attributes);
  return kNotCreated;
}

void* CThread::entry(void* self) {
  auto* thread = static_cast<CThread*>(self);
  // Entered here too, so that the body finds its own name from its first line
  // on, before runThread has returned.
  setThreadName(pthread_self(), thread->name);
  CError* error = thread->run();
  showAppErrorMessage(&error);
  return nullptr;
}

void CThread::stopThread() {
  if (!running) return;
  pthread_mutex_lock(&mutex);
  stopRequested = 1;
  signalled = 1;
  pthread_cond_signal(&condition);
  pthread_mutex_unlock(&mutex);
  pthread_join(handle, nullptr);
  pthread_attr_destroy(&attributes);
  if (!name.isEmpty()) removeThreadName(handle);
  running = 0;
}

void CThread::signal() {
  pthread_mutex_lock(&mutex);
  signalled = 1;
  pthread_cond_signal(&condition);
  pthread_mutex_unlock(&mutex);
}

bool CThread::waitForSignal() {
  pthread_mutex_lock(&mutex);
  while (!signalled) pthread_cond_wait(&condition, &mutex);
  signalled = 0;
  const bool goOn = !stopRequested;
  pthread_mutex_unlock(&mutex);
  return goOn;
}

void setThreadName(pthread_t thread, const CString& name) {
  if (name.isEmpty()) return;
  CUnfairLockGuard guard(s_threadNamesLock);
  s_threadNames.findOrInsert(threadKey(thread))->value = name;
}

void removeThreadName(pthread_t thread) {
  CUnfairLockGuard guard(s_threadNamesLock);
  if (auto* node = s_threadNames.find(threadKey(thread))) s_threadNames.erase(node);
}

CString getThreadName(pthread_t thread) {
  CUnfairLockGuard guard(s_threadNamesLock);
  auto* node = s_threadNames.find(threadKey(thread));
  return node ? node->value : CString();
}

} // namespace zel
