#pragma once
// Process start-up and shut-down: the process-wide state of every subsystem
// comes into being in one fixed order when the library is loaded, ending with
// the bootstrap that creates the application object, and goes away in the
// reverse order at unload, so the application finishes first.
//
// The product's main unit runs the two through one static CProcessLifetime;
// tests run them in-process with processStartUp and processShutDown. Both run
// on the loading thread with no other framework thread alive: [main thread].

#include <cstdint>

#include "Core/CError.h"
#include "Platform/CProcessHold.h"

namespace zel {

// Processors online, read once at start-up; 0 outside the process lifetime.
extern uint32_t g_processorCount;

// The bootstrap, the last start-up step: bundle paths, the application object
// and its init. On an error from init the application is finished again and
// g_application stays null.
[[nodiscard]] CError* startApplication();
// Finishes the application object when there is one; the first shut-down step.
void finishApplication();

enum : uint32_t {
  // Writes "Start-up: <step>" and "Shut-down: <step>" lines to the log.
  kProcessLogSteps = 1,
};

// Runs every start-up step in order; an error of the bootstrap is reported
// through showAppErrorMessage and the process goes on without application.
// Does nothing while the process is started.
void processStartUp(uint32_t flags = 0);
// Runs the teardown of every step in reverse order, each logged after it ran
// with kProcessLogSteps. Does nothing unless
// started.
void processShutDown();
bool isProcessStarted();

// The name of the step at that place in start-up order; null past the last.
const char* processStepName(int32_t index);

// Start-up when constructed, shut-down when destroyed: one static object of
// the library's main unit ties them to load and unload. Objects a host still
// holds at that end keep the state (CProcessHold).
class CProcessLifetime {
public:
  CProcessLifetime() { processStartUp(); }
  ~CProcessLifetime() {
    if (!CProcessHold::isHeld()) processShutDown();
  }
  CProcessLifetime(const CProcessLifetime&) = delete;
  CProcessLifetime& operator=(const CProcessLifetime&) = delete;
};

} // namespace zel
