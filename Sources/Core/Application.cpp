#include "Core/Application.h"

#include <unistd.h>

#include "Core/BuildInfo.h"
#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataGroup.h"
#include "Core/CAppDataLocal.h"
#include "Core/CArguments.h"
#include "Core/CBenchCounter.h"
#include "Core/CApplication.h"
#include "Core/CClassTableArray.h"
#include "Core/CConsole.h"
#include "Core/CObject.h"
#include "Core/CProcessRecords.h"
#include "Core/CResource.h"
#include "Core/CSeedCounter.h"
#include "Core/CSystem.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/ProcessStart.h"
#include "Platform/MonotonicClock.h"

namespace zel {

uint32_t g_processorCount = 0;

namespace {

// The product's identity as start-up hands it out.
constexpr const char* kMakerName = "Dravlin";
constexpr const char* kGroupName = "Audio Plug-Ins";
constexpr const char* kProductCode = "QXR";
constexpr const char* kPluginFormat = "VST3";

struct CProcessStep {
  const char* name;
  void (*start)();
  void (*stop)();
};

void nothing() {}

void startApplicationStep() {
  CError* e = startApplication();
  showAppErrorMessage(&e);
}

// Unpublished before it goes, so that nothing finds a store being destroyed.
void deleteStore(CAppData*& store) {
  CAppData* going = store;
  store = nullptr;
  delete going;
}

void releaseSharedRoot() {
  if (g_sharedRoot) g_sharedRoot->release();
  g_sharedRoot = nullptr;
  g_sharedRootBroken = false;
}

// The order in which process-wide state comes into being; torn down from the
// last to the first. The pools and the empty string are constant-initialised,
// and pool chunks stay until the process ends, so their steps only mark the
// place where state after them may take pool memory.
const CProcessStep kSteps[] = {
    {"process clock", [] { g_processStartNs = monotonicRawNs(); }, nothing},
    {"seed counter", [] { initSeedCounter(g_seedCounter); }, [] { g_seedCounter.releaseProbe(); }},
    {"memory pools", nothing, nothing},
    // Each reports at unload, after the application has finished.
    {"benchmark counters", resetBenchCounters, reportBenchCounters},
    {"processor count",
     [] {
       const long n = sysconf(_SC_NPROCESSORS_ONLN);
       g_processorCount = n > 0 ? uint32_t(n) : 1;
     },
     [] { g_processorCount = 0; }},
    {"build information", [] { parseBuildInfo(g_buildInfo, g_buildText); }, [] { g_buildInfo.clear(); }},
    {"bundle paths", nothing,
     [] {
       g_bundlePath = g_emptyString;
       g_bundleFolder = g_emptyString;
     }},
    {"argument help author", [] { g_argumentsAuthor = "Dravlin"; }, [] { g_argumentsAuthor = g_emptyString; }},
    // Idle workers are stopped and joined before anything they might use goes.
    {"worker pool", nothing, CWorkerThreadPool::releaseIdleWorkers},
    {"resource map", nothing, clearResourceMap},
    // Their folders are resolved on first use, once the bundle paths are
    // known; the shared tree, whose objects may listen to them, goes first.
    {"global data store", [] { g_appDataGlobal = new CAppDataGlobal(kMakerName, kGroupName); },
     [] { deleteStore(g_appDataGlobal); }},
    {"group data store", [] { g_appDataGroup = new CAppDataGroup(kMakerName, kGroupName); },
     [] { deleteStore(g_appDataGroup); }},
    {"local data store", [] { g_appDataLocal = new CAppDataLocal(kMakerName, kGroupName, kProductCode); },
     [] { deleteStore(g_appDataLocal); }},
    {"shared root", nothing, releaseSharedRoot},
    {"object class table", nothing,
     [] {
       g_objectClassTable.attributes.clear();
       g_objectClassTable.events.clear();
     }},
    {"creator registry", nothing, CObject::clearCreators},
    {"class tables", nothing, [] { g_classTables.clear(); }},
    {"process records", [] { g_processRecords = new CProcessRecords(); },
     [] {
       delete g_processRecords;
       g_processRecords = nullptr;
     }},
    {"application", startApplicationStep, finishApplication},
};

constexpr int32_t kStepCount = int32_t(sizeof(kSteps) / sizeof(kSteps[0]));

bool g_started = false;
uint32_t g_flags = 0;

void logStep(const char* phase, const char* name) {
  if (g_flags & kProcessLogSteps) consoleWriteFormat(g_emptyString, "%s: %s", phase, name);
}

} // namespace

const char* processStepName(int32_t index) {
  return index >= 0 && index < kStepCount ? kSteps[index].name : nullptr;
}

CError* startApplication() {
  CString identity(kMakerName);
  identity += " ";
  identity += kProductCode;
  identity += " ";
  identity += kPluginFormat;
  identity += " ";
  if (CError* e = clearObjectRefHook(g_processRecords ? &g_processRecords->fileDialogs : nullptr, identity))
    return ZEL_PASS_ERROR(e, g_emptyString);
  CSystem::initBundlePaths();
  g_application = new CApplication();
  if (CError* e = g_application->init()) {
    g_application->finish();
    g_application = nullptr;
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

void finishApplication() {
  if (!g_application) return;
  g_application->finish();
  g_application = nullptr;
}

void processStartUp(uint32_t flags) {
  if (g_started) return;
  g_started = true;
  g_flags = flags;
  for (const CProcessStep& step : kSteps) {
    logStep("Start-up", step.name);
    step.start();
  }
}

void processShutDown() {
  if (!g_started) return;
  for (int32_t i = kStepCount - 1; i >= 0; --i) {
    kSteps[i].stop();
    logStep("Shut-down", kSteps[i].name);
  }
  g_started = false;
  g_flags = 0;
}

bool isProcessStarted() { return g_started; }

} // namespace zel
