#pragma once
// A host's side of a plug-in view for tests: a run loop the test ticks by
// hand, and a plug-in frame that records resizeView and answers it with
// onSize, as hosts do, offering its run loop when it has one.
//
// The run loop records what is registered and counts a timer unregistered
// from inside its own tick, which a host walking its timer list may not
// survive.

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace zel::test {

class FakeRunLoop : public Steinberg::FObject, public Steinberg::Linux::IRunLoop {
public:
  // Ticks every registered timer once, in registration order; the number
  // ticked.
  int32_t tick() {
    const std::vector<Steinberg::IPtr<Steinberg::Linux::ITimerHandler>> timers = m_timers;
    for (const auto& t : timers) {
      m_ticking = t.get();
      t->onTimer();
      m_ticking = nullptr;
    }
    return int32_t(timers.size());
  }
  // As a host's loop after it polled: every watched handler whose
  // descriptor can be read is told so; the number told.
  int32_t runReadable() {
    const std::vector<Watch> watches = m_watches;
    int32_t told = 0;
    for (const Watch& w : watches) {
      pollfd fd{w.fd, POLLIN, 0};
      if (w.fd < 0 || ::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLIN)) continue;
      w.handler->onFDIsSet(w.fd);
      ++told;
    }
    return told;
  }
  size_t timerCount() const { return m_timers.size(); }
  size_t handlerCount() const { return m_watches.size(); }
  void refuseTimers(bool refuse) { m_refuse = refuse; }

  int32_t registrations = 0;
  int32_t unregistrations = 0;
  int32_t unregisteredInOwnTick = 0;
  Steinberg::Linux::TimerInterval lastInterval = 0;

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override {
    if (!handler) return Steinberg::kInvalidArgument;
    m_watches.push_back({handler, fd});
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
    auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const Watch& w) { return w.handler == handler; });
    if (it == m_watches.end()) return Steinberg::kInvalidArgument;
    m_watches.erase(it);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval ms) override {
    if (!handler || m_refuse) return Steinberg::kResultFalse;
    ++registrations;
    lastInterval = ms;
    m_timers.push_back(handler);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
    if (handler == m_ticking) ++unregisteredInOwnTick;
    auto it = std::find(m_timers.begin(), m_timers.end(), handler);
    if (it == m_timers.end()) return Steinberg::kInvalidArgument;
    m_timers.erase(it);
    ++unregistrations;
    return Steinberg::kResultOk;
  }

  OBJ_METHODS(FakeRunLoop, Steinberg::FObject)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Linux::IRunLoop)
  END_DEFINE_INTERFACES(Steinberg::FObject)
  REFCOUNT_METHODS(Steinberg::FObject)

private:
  std::vector<Steinberg::IPtr<Steinberg::Linux::ITimerHandler>> m_timers;
  struct Watch {
    Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    Steinberg::Linux::FileDescriptor fd;
  };
  std::vector<Watch> m_watches;
  Steinberg::Linux::ITimerHandler* m_ticking = nullptr;
  bool m_refuse = false;
};

class RecordingFrame : public Steinberg::FObject, public Steinberg::IPlugFrame {
public:
  explicit RecordingFrame(FakeRunLoop* runLoop = nullptr) : m_runLoop(runLoop) {}

  // The sizes asked for, in order.
  std::vector<Steinberg::ViewRect> resizes;
  // Set by the test around its own calls into the view: a resize asked for
  // meanwhile came from inside a host call.
  bool inHostCall = false;
  int32_t resizesInHostCall = 0;

  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
    if (!view || !newSize) return Steinberg::kInvalidArgument;
    resizes.push_back(*newSize);
    if (inHostCall) ++resizesInHostCall;
    return view->onSize(newSize);
  }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (m_runLoop && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid))
      return m_runLoop->queryInterface(iid, obj);
    QUERY_INTERFACE(iid, obj, Steinberg::IPlugFrame::iid, Steinberg::IPlugFrame)
    return Steinberg::FObject::queryInterface(iid, obj);
  }
  OBJ_METHODS(RecordingFrame, Steinberg::FObject)
  REFCOUNT_METHODS(Steinberg::FObject)

private:
  Steinberg::IPtr<FakeRunLoop> m_runLoop;
};

} // namespace zel::test
