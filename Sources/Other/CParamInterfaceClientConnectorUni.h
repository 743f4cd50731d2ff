#pragma once
// The in-process client connector ("other:param-interface-client-connector-uni").
// Its init finds the base connector named by "base-connector" and registers
// with it: the path is searched from the audio side's root when the tree
// root's attribute "BaseConnectorRootPtr" points at a location holding that
// root (the editor view sets it), else from this tree's root. A request runs
// on the base at once, on the calling thread; updates are fetched by a
// polling timer, a child "timer" created from the run-time template (or tag)
// named by "timer-tag" when "fps" is first set, whose "tick" runs
// pollBaseData on the main thread. A timer that can rest (CRestingTimer)
// rests after a poll that found nothing, or that found updates when its
// wake ticked at once (CRestingTimer::wokeWhenDue), and the base connector
// wakes it when it queues an update for this client (baseDataQueued, from
// any thread) unless it is polling anyway, so that an editor whose audio
// side is quiet polls nothing, one whose values come slower than the frames
// polls once in each value's own wake-up, and a denser stream costs a poll
// a frame.
//
// The base connector must outlive this connector, which unregisters when it
// is taken out of its tree. A connector whose init failed has no base
// connector: its send fails and its polls fetch nothing.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Core/CAttrValue.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CMainLoop.h"

namespace zel {

class CParamInterfaceBaseConnectorUni;
class CRestingTimer;

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
  // The creator of "other:param-interface-client-connector-uni".
  static CObject* create();
  // The base class's handlers, then the attribute "fps" and the event "timer".
  static void registerHandlers(CClassTable& table);

  // [main thread] The base class's init (the timer made by "fps" among the
  // attributes), then the base connector lookup and the registration.
  [[nodiscard]] CError* init() override;
  // [main thread] Runs the request on the base connector before returning;
  // an error is deleted unreported. False also without a base connector.
  bool send(CByteBuffer& message) override;
  // [main thread] Pops this client's updates, oldest first, and posts each;
  // nothing without a base connector.
  [[nodiscard]] CError* pollBaseData() override;

  // [main thread] Setter of "fps", read as the editor's frame rate
  // (CUpdateTimer::frameRate): sets the timer's "fps", or creates the timer
  // with it.
  [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
  // [main thread] Handler of "timer": pollBaseData; a poll that found
  // nothing, or updates on a wake that ticked at once, rests the timer.
  [[nodiscard]] virtual CError* onTimer();
  // [any thread] The base connector queued an update for this client,
  // under its queue lock: marks the polling timer to wake in the main loop's
  // next pass and returns the loop whose CMainLoop::wakeForSignal the base
  // connector calls once it has let go of the lock (null: none owed).
  // Lock-free and allocation-free (the audio thread sends updates too).
  CMainLoop* baseDataQueued();

  CParamInterfaceBaseConnectorUni* getBaseConnector() const { return baseConnector; }
  CObject* getTimer() const { return timer; }

protected:
  ~CParamInterfaceClientConnectorUni() override = default;
  // Unregisters from the base connector (its queue goes with every waiting
  // message), then leaves the parent.
  void detachFromParent() override;

private:
  CParamInterfaceBaseConnectorUni* baseConnector = nullptr; // not owned
  CObject* timer = nullptr;                                  // a child
  // The timer as it rests and wakes, taken once when it is made.
  CRestingTimer* restingTimer = nullptr;
  // Wakes the timer; made by init, before the registration.
  std::unique_ptr<CMainLoop::CSignal> queued;
  // The last poll found updates.
  bool polledAny = false;
  // The timer ticks: a queued update needs no wake-up. Written on the main
  // thread, read by senders under the base connector's lock.
  std::atomic<bool> pollAwake{true};
};

} // namespace zel
