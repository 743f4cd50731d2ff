#include "Audio/VST/CHostRunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "Platform/CMainLoop.h"
#include "Platform/CWindowSystem.h"

namespace zel {

using namespace Steinberg;

namespace {

// FUnknown for an object the host holds while it is registered.
template <class Interface> class CHostCallback : public Interface {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++m_refs; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

protected:
  virtual ~CHostCallback() = default;

private:
  std::atomic<uint32> m_refs{1};
};

} // namespace

// One registration's timer handler, held by the host while registered.
class CHostRunLoop::CTicker final : public CHostCallback<Linux::ITimerHandler> {
public:
  explicit CTicker(CHostRunLoop& owner) : m_owner(owner) {}
  void PLUGIN_API onTimer() override { m_owner.tick(this); }

private:
  CHostRunLoop& m_owner;
};

// The window system's descriptor became readable: one dispatch pass. A lost
// connection's descriptor is unwatched by the next tick, not from inside the
// host's call of this handler.
class CHostRunLoop::CWindowSystemEvents final : public CHostCallback<Linux::IEventHandler> {
public:
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
    CHostRunLoop& owner = CHostRunLoop::get();
    if (owner.m_inPass) return;
    CMainLoop& loop = CMainLoop::get();
    loop.setDriving(true);
    CWindowSystem::get().dispatchPending();
    // Input and exposes may leave work due sooner than the next tick.
    owner.reschedule();
    loop.setDriving(false);
  }
};

// Work was posted, scheduled or signalled from outside a pass: it runs now,
// as a tick would run it. The counter is drained so that the descriptor
// rests again.
class CHostRunLoop::CWakeEvents final : public CHostCallback<Linux::IEventHandler> {
public:
  explicit CWakeEvents(CHostRunLoop& owner) : m_owner(owner) {}
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
    if (fd == m_owner.m_wakeFd) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
    }
    if (m_owner.m_inPass || !m_owner.m_carrier.runLoop) return;
    m_owner.settle();
    CMainLoop& loop = CMainLoop::get();
    const std::optional<CMainLoop::TimePoint> due = loop.nextDue();
    if (due && *due <= loop.now())
      m_owner.runPass(nullptr);
    else
      m_owner.reschedule();
  }

private:
  CHostRunLoop& m_owner;
};

CHostRunLoop& CHostRunLoop::get() {
  static CHostRunLoop instance;
  return instance;
}

CHostRunLoop::~CHostRunLoop() {
  m_editors.clear();
  moveCarrier();
  m_ticking = nullptr;
  settle();
  if (m_wakeFd >= 0) {
    if (CMainLoop::get().wakeDescriptor() == m_wakeFd) CMainLoop::get().setWakeDescriptor(-1);
    ::close(m_wakeFd);
  }
}

bool CHostRunLoop::addEditor(const void* editor, Linux::IRunLoop* runLoop, std::function<void()> afterTick) {
  settle();
  if (!runLoop) return false;
  for (const SEditor& e : m_editors)
    if (e.key == editor) return true;
  if (!m_carrier.runLoop) {
    if (!carryOn(runLoop)) return false;
    m_carrierEditor = editor;
  }
  m_editors.push_back({editor, runLoop, std::move(afterTick)});
  CMainLoop::get().adoptCurrentThread();
  watchWakeUps();
  return true;
}

void CHostRunLoop::removeEditor(const void* editor) {
  settle();
  auto it = std::find_if(m_editors.begin(), m_editors.end(), [&](const SEditor& e) { return e.key == editor; });
  if (it == m_editors.end()) return;
  m_editors.erase(it);
  if (editor == m_carrierEditor) {
    m_carrierEditor = nullptr;
    moveCarrier();
  }
  if (!m_editors.empty()) return;
  // The connection serves the editors alone: it ends with the last, its
  // descriptor unwatched first (no host polls a closed one).
  unwatch(m_windowSystemEvents);
  m_windowSystemFd = -1;
  CWindowSystem::get().closeIdleConnection();
}

void CHostRunLoop::watch(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler) return;
  unwatch(handler);
  m_watches.push_back({handler, fd});
  if (m_carrier.runLoop) m_carrier.runLoop->registerEventHandler(handler, fd);
}

void CHostRunLoop::unwatch(Linux::IEventHandler* handler) {
  auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const SWatch& w) { return w.handler == handler; });
  if (it == m_watches.end()) return;
  if (m_carrier.runLoop) m_carrier.runLoop->unregisterEventHandler(handler);
  m_watches.erase(it);
}

void CHostRunLoop::watchWindowSystem() {
  const int fd = CWindowSystem::get().eventDescriptor();
  if (fd == m_windowSystemFd) return;
  if (fd < 0) {
    // Lost: its descriptor would wake the host for ever.
    unwatch(m_windowSystemEvents);
    m_windowSystemFd = -1;
    return;
  }
  if (!m_windowSystemEvents) m_windowSystemEvents = owned(new CWindowSystemEvents());
  watch(m_windowSystemEvents, fd);
  m_windowSystemFd = fd;
}

void CHostRunLoop::tick(CTicker* ticker) {
  if (m_inPass || ticker != m_carrier.ticker.get()) return;
  // The host may drop its reference when the timer is unregistered.
  IPtr<CTicker> self(ticker);
  settle();
  runPass(ticker);
}

void CHostRunLoop::runPass(CTicker* ticker) {
  m_inPass = true;
  m_ticking = ticker;
  CMainLoop& loop = CMainLoop::get();
  loop.adoptCurrentThread();
  loop.setDriving(true);
  // A host's timer may tick a little early: what is due within the slack
  // runs now instead of costing a tick of its own.
  const CMainLoop::Duration slack =
      loop.mode() == CMainLoop::Mode::realTime ? std::chrono::milliseconds(m_interval / 8) : CMainLoop::Duration{};
  loop.runDue(loop.now() + std::min<CMainLoop::Duration>(slack, std::chrono::milliseconds(kSlackMs)));
  // What the pass handed on to a later one (a timer's bridged "tick") runs
  // in the same wake-up of the host, a few passes at most.
  for (int pass = 1; pass < kPassesAWakeUp; ++pass) {
    const std::optional<CMainLoop::TimePoint> due = loop.nextDue();
    if (!due || *due > loop.now()) break;
    loop.runDue(loop.now());
  }
  // What the passes asked of the window system goes out, what it read comes
  // in, what they invalidated is painted.
  watchWindowSystem();
  CWindowSystem::get().dispatchPending();
  // No dispatch follows the tasks: what they invalidate asks for its own.
  loop.setDriving(false);
  // A task may close editors: each runs only while its editor is open.
  std::vector<const void*> keys;
  for (const SEditor& e : m_editors) keys.push_back(e.key);
  for (const void* key : keys) {
    auto it = std::find_if(m_editors.begin(), m_editors.end(), [&](const SEditor& e) { return e.key == key; });
    if (it == m_editors.end() || !it->afterTick) continue;
    const std::function<void()> task = it->afterTick;
    task();
  }
  // What the pass left due sets the next interval, this ticker retired if
  // it must change.
  watchWakeUps();
  reschedule();
  m_ticking = nullptr;
  m_inPass = false;
}

Linux::TimerInterval CHostRunLoop::intervalDue() const {
  CMainLoop& loop = CMainLoop::get();
  CMainLoop::Duration repeat{};
  const std::optional<CMainLoop::TimePoint> due = loop.nextDue(repeat);
  if (!due) return kRestMs;
  // Rounded up: a tick before the due time would run nothing.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - loop.now()).count();
  // A repeating timer due within its period, but not before three quarters
  // of it (it has just ticked), asks for its period: the host's ticks then
  // keep its pace, each a fixed time after its due time, where the time to
  // its next tick would make them drift ahead of it. One due sooner (a
  // first frame) asks for its time.
  const auto period = std::chrono::ceil<std::chrono::milliseconds>(repeat).count();
  if (period > 0 && wait <= period && wait * 4 >= period * 3) wait = period;
  return Linux::TimerInterval(std::clamp<int64_t>(wait, kTickMs, kRestMs));
}

void CHostRunLoop::reschedule() {
  if (!m_carrier.runLoop) return;
  const Linux::TimerInterval wanted = intervalDue();
  // Registered anew only for a clear change (between rest, a frame rate and
  // a faster beat): half the interval or less, a quarter more or beyond. A
  // host that ticks early, or with jitter, would otherwise make every tick
  // register anew.
  if (wanted == m_interval) return;
  if (wanted < m_interval && wanted > m_interval / 2) return;
  if (wanted > m_interval && wanted <= m_interval + m_interval / 4) return;
  IPtr<CTicker> ticker = owned(new CTicker(*this));
  if (m_carrier.runLoop->registerTimer(ticker, wanted) != kResultOk) return;
  if (m_carrier.ticker.get() == m_ticking) {
    // Unregistered from the wake-up this asks for, outside the tick: it
    // would otherwise tick on at its old rate until the new one's first.
    m_retired.push_back(m_carrier);
    const uint64_t one = 1;
    if (m_wakeFd >= 0) {
      [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
  } else {
    m_carrier.runLoop->unregisterTimer(m_carrier.ticker);
  }
  m_carrier.ticker = ticker;
  m_interval = wanted;
}

void CHostRunLoop::watchWakeUps() {
  if (m_wakeFd < 0) {
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) return;
    m_wakeEvents = owned(new CWakeEvents(*this));
    watch(m_wakeEvents, m_wakeFd);
  }
  // The installed loop may change (a test's own loop).
  CMainLoop::get().setWakeDescriptor(m_wakeFd);
}

void CHostRunLoop::settle() {
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if (it->ticker.get() == m_ticking) {
      ++it;
      continue;
    }
    it->runLoop->unregisterTimer(it->ticker);
    it = m_retired.erase(it);
  }
}

void CHostRunLoop::moveCarrier() {
  if (m_carrier.runLoop) {
    for (const SWatch& w : m_watches) m_carrier.runLoop->unregisterEventHandler(w.handler);
    // Not from inside its own tick: retired, and unregistered later.
    if (m_carrier.ticker.get() == m_ticking) m_retired.push_back(m_carrier);
    else m_carrier.runLoop->unregisterTimer(m_carrier.ticker);
    m_carrier = {};
  }
  for (const SEditor& e : m_editors) {
    if (!carryOn(e.runLoop)) continue;
    m_carrierEditor = e.key;
    return;
  }
}

bool CHostRunLoop::carryOn(Linux::IRunLoop* runLoop) {
  IPtr<CTicker> ticker = owned(new CTicker(*this));
  // At the frame rate first: an editor opening has its first frame due.
  if (runLoop->registerTimer(ticker, kTickMs) != kResultOk) return false;
  m_carrier = {runLoop, ticker};
  m_interval = kTickMs;
  for (const SWatch& w : m_watches) runLoop->registerEventHandler(w.handler, w.fd);
  return true;
}

} // namespace zel
