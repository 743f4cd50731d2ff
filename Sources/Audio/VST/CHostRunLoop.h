#pragma once
// The editor's main thread inside a host: the host's GUI thread, driven by
// the host's run loop (Linux::IRunLoop). While at least one editor is open,
// the process's main loop (CMainLoop) has adopted that thread and runs its
// due work from one timer of kTickMs registered with the run loop of one
// open editor: one registration per process, however many editors are open.
// When the editor whose run loop carries the timer closes, the timer moves
// to the run loop of another open editor, or goes with the last one. A
// registration is never removed inside its own tick: a close during the
// tick retires it (its ticks do nothing from then on), and it is
// unregistered at the next call here from outside that tick (a later tick
// of the new registration, an editor opening or closing, the view's end).
//
// The timer runs at the rate of what is due: its interval is the time to
// the main loop's next due work, or the period of a repeating timer due
// within it but not before three quarters of it (a frame timer that has
// just ticked: the host's ticks keep its pace instead of drifting ahead of
// it), from kTickMs to kRestMs while nothing is due; it is registered anew
// (the old registration retired as above) only when what is due moves well
// away from it (half the interval or less, a quarter more or beyond: rest,
// a frame rate, a faster beat), after each tick and each dispatch of the
// window system's events. Work posted, scheduled or
// signalled between ticks, from any thread or from a host's call on its GUI
// thread, wakes the host through an eventfd the main loop writes and the
// run loop watches beside the window system's descriptor; its handler runs
// the pass a tick runs (never inside a tick).
//
// A tick runs the main loop's due work in up to kPassesAWakeUp passes, so
// that what one pass hands on (a timer's bridged "tick") needs no wake-up
// of its own. After every tick each open editor's end-of-tick task runs
// (the host calls its instance owes go out there, outside any host call).
//
// The window system's connection to its server joins the same loop through
// watch: its file descriptor is registered with the run loop that carries
// the timer, now or once one does, and moves with it. When it can be read,
// and after every tick, the window system runs one dispatch pass (its
// events, the gathered exposes, its requests sent). A connection found
// lost has no descriptor: the next tick unwatches it (never from inside the
// host's call of the handler), and the next window's connection is watched
// anew.
//
// [main thread] Everything: the host's GUI thread, where hosts make every
// editor call.

#include <cstdint>
#include <functional>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace zel {

class CHostRunLoop {
public:
  // The main loop's tick on the host's run loop.
  static constexpr Steinberg::Linux::TimerInterval kTickMs = 10;
  // The interval while nothing is due.
  static constexpr Steinberg::Linux::TimerInterval kRestMs = 1000;
  // Main-loop passes one tick or wake-up runs at most, while work is due.
  static constexpr int kPassesAWakeUp = 4;
  // A tick also runs what is due within an eighth of the interval, at most
  // this (real time only): a host's timer that ticks a little early.
  static constexpr Steinberg::Linux::TimerInterval kSlackMs = 3;

  // The process's one.
  static CHostRunLoop& get();

  // An editor opens on runLoop: the calling thread becomes the main loop's,
  // and the timer is registered with runLoop unless another editor's run
  // loop carries it. False, and nothing changed, without a run loop or when
  // it refuses the timer. An editor added again keeps its first run loop.
  // afterTick, when given, runs at the end of every tick while the editor is
  // open.
  bool addEditor(const void* editor, Steinberg::Linux::IRunLoop* runLoop, std::function<void()> afterTick = {});
  // The editor closes; an unknown one is ignored. With the last one, the
  // window system's descriptor is unwatched and its connection ends.
  void removeEditor(const void* editor);

  // For the window system's backend: handler hears when fd can be read,
  // from the run loop that carries the timer, for as long as it is watched.
  // A handler watched again takes the new descriptor.
  void watch(Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd);
  void unwatch(Steinberg::Linux::IEventHandler* handler);
  // The window system's descriptor is watched once it has one (its
  // connection opens with the first window), and unwatched once it has none.
  void watchWindowSystem();

  // The run loop that carries the timer; null while no editor is open.
  Steinberg::Linux::IRunLoop* carrier() const { return m_carrier.runLoop.get(); }
  size_t editorCount() const { return m_editors.size(); }
  // The carrier's registered interval; 0 while no editor is open.
  Steinberg::Linux::TimerInterval interval() const { return m_carrier.runLoop ? m_interval : 0; }

private:
  struct SEditor {
    const void* key;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    std::function<void()> afterTick;
  };
  struct SWatch {
    Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    Steinberg::Linux::FileDescriptor fd;
  };
  class CTicker;
  class CWindowSystemEvents;
  class CWakeEvents;
  struct SRegistration {
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    Steinberg::IPtr<CTicker> ticker;
  };

  CHostRunLoop() = default;
  // At unload: whatever is still registered is taken off its run loop, so
  // that no host calls into a library that is gone.
  ~CHostRunLoop();

  // The host's tick of ticker: one pass of the main loop, unless retired.
  void tick(CTicker* ticker);
  // One pass of the main loop, the window system's dispatch, the editors'
  // end-of-tick tasks and the next interval; ticker is the one whose tick
  // runs, or the carrier's for a wake-up.
  void runPass(CTicker* ticker);
  // The main loop's wake-ups reach the run loop that carries the timer.
  void watchWakeUps();
  // Unregisters the retired timers whose tick is not running.
  void settle();
  // Takes the registrations off the carrier (its timer retired when it is
  // ticking), then puts them on the first open editor's run loop that
  // takes a timer.
  void moveCarrier();
  bool carryOn(Steinberg::Linux::IRunLoop* runLoop);
  // The interval the main loop's next due work asks for.
  Steinberg::Linux::TimerInterval intervalDue() const;
  // Registers the carrier's timer anew when what is due moved away from
  // its interval; the old registration is retired.
  void reschedule();

  std::vector<SEditor> m_editors;
  std::vector<SWatch> m_watches;
  SRegistration m_carrier;
  std::vector<SRegistration> m_retired;
  const void* m_carrierEditor = nullptr;
  // The ticker whose tick is running; null outside a tick and in a pass
  // that a wake-up runs.
  CTicker* m_ticking = nullptr;
  // A pass runs (a tick's or a wake-up's).
  bool m_inPass = false;
  Steinberg::IPtr<CWindowSystemEvents> m_windowSystemEvents;
  int m_windowSystemFd = -1;
  Steinberg::IPtr<CWakeEvents> m_wakeEvents;
  // The eventfd the main loop writes; open until unload.
  int m_wakeFd = -1;
  Steinberg::Linux::TimerInterval m_interval = kTickMs;
};

} // namespace zel
