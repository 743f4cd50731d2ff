// What an open editor costs its host, measured as a user would (zel_host_bench,
// under xvfb-run): the test host's objects (no framework code) load the
// release bundle, process audio on a thread of their own in real time (512
// samples at 48 kHz) and run their GUI thread as a host does, a run loop that
// polls the watched descriptors and fires each timer at its interval beside
// a 30 Hz timer of the host's own. Process CPU (getrusage: every thread) over
// 2 s a method, the methods interleaved round by round, medians of the rounds:
//
//   HostIdle: the host alone, with the editor open and idle (editor/none,
//     goal <= 1.2), and with the host's window unmapped (hidden/none, goal
//     <= 1.05); the GUI thread's share of each beside.
//   HostAutomated: "XOFreq" automated 30 times a second, the host alone, with
//     the editor open (its knob follows), and with a plain XCB child window of
//     the editor's pixel size filled and put whole at the editor's frame rate
//     instead: what each adds to the host alone, editor over anchor
//     (editor/anchor, goal <= 0.5); and what each adds to the GUI thread's
//     CPU (its own clock, so the audio thread's share and its noise stay
//     out) a frame shown, in microseconds. Beside them the floor of any
//     editor that shows each value: the audio thread signals an eventfd the
//     host watches at each value, and its handler reads it and puts the
//     knob's rectangle (74 x 74, filled) as one put-image on the plain
//     window; floor/anchor is what that adds over what the anchor adds.
//   EditorOpen/scale_pct:<100|150|200>: the host's content scale in percent;
//     from `attached` to the damage report after which
//     the editor's window holds its first full picture, against a plain XCB
//     child window of the same pixel size created, filled and put once
//     through MIT-SHM; first opens each in a fresh process (first/plain),
//     later ones in one process (later/plain); medians (goals: later <= 25,
//     first <= 60).

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ThreadClock.h"
#include "Host/HostDisplay.h"
#include "Host/HostInstance.h"
#include "Host/HostModule.h"
#include "Host/HostObjects.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;
using host::IPtr;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr auto kMeasure = std::chrono::seconds(2);
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr int kRounds = 5;
// The editor's default frame rate ("frames-per-second"); main gives the
// editor a fresh user's settings, so it runs at it.
constexpr int kEditorFps = 40;
constexpr int kFirstOpens = 5;
constexpr int kLaterOpens = 9;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A host's GUI loop: each timer fires at its own interval, watched
// descriptors are told when readable, and the host's own 30 Hz timer runs.
class CTimedRunLoop final : public host::CHostObject<Linux::IRunLoop> {
public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    if (!handler || fd < 0) return kInvalidArgument;
    m_watches.push_back({handler, fd});
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const Watch& w) { return w.handler == handler; });
    if (it == m_watches.end()) return kResultFalse;
    m_watches.erase(it);
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
    if (!handler) return kInvalidArgument;
    ++m_counts.registrations;
    m_timers.push_back({handler, std::chrono::milliseconds(std::max<Linux::TimerInterval>(ms, 1)), Clock::now()});
    m_timers.back().due += m_timers.back().interval;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == m_timers.end()) return kResultFalse;
    m_timers.erase(it);
    return kResultOk;
  }

  // Runs until the deadline, or until done says so (checked after each
  // wake-up); extraFd is polled too (the host's own display), and no wait
  // is longer than slice.
  void runUntil(Clock::time_point deadline, const std::function<bool()>& done = {}, int extraFd = -1,
                Clock::duration slice = Clock::duration::max()) {
    while (Clock::now() < deadline) {
      Clock::time_point next = std::min(deadline, m_hostTimer);
      if (slice != Clock::duration::max()) next = std::min(next, Clock::now() + slice);
      for (const Timer& t : m_timers) next = std::min(next, t.due);
      std::vector<pollfd> fds;
      for (const Watch& w : m_watches) fds.push_back({w.fd, POLLIN, 0});
      if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      poll(fds.data(), fds.size(), int(std::max<int64_t>(wait, 0)));
      ++m_counts.wakeUps;
      const std::vector<Watch> watches = m_watches;
      for (size_t i = 0; i < watches.size() && i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          ++m_counts.handlerCalls;
          watches[i].handler->onFDIsSet(watches[i].fd);
        }
      const Clock::time_point now = Clock::now();
      if (now >= m_hostTimer) {
        hostWork();
        m_hostTimer = now + std::chrono::milliseconds(33);
      }
      const std::vector<Timer> timers = m_timers;
      for (const Timer& t : timers) {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& x) { return x.handler == t.handler; });
        if (it == m_timers.end() || it->due > now) continue;
        it->due = std::max(it->due + it->interval, now);
        ++m_counts.timerCalls;
        t.handler->onTimer();
      }
      if (done && done()) return;
    }
  }

  // What the loop did: its wake-ups (every return from its wait, the host's
  // own timer included) and the calls it made to the handlers and timers.
  struct SCounts {
    int64_t wakeUps = 0, handlerCalls = 0, timerCalls = 0, registrations = 0;
  };
  SCounts takeCounts() { return std::exchange(m_counts, {}); }

private:
  struct Watch {
    IPtr<Linux::IEventHandler> handler;
    Linux::FileDescriptor fd;
  };
  struct Timer {
    IPtr<Linux::ITimerHandler> handler;
    Clock::duration interval;
    Clock::time_point due;
  };
  // The host's own meters: a little work every frame.
  void hostWork() {
    volatile double sum = 0;
    for (int i = 0; i < 2000; ++i) sum = sum + double(i) * 0.5;
  }
  std::vector<Watch> m_watches;
  std::vector<Timer> m_timers;
  Clock::time_point m_hostTimer = Clock::now();
  SCounts m_counts;
};

// The host's frame around the view: it offers the run loop and answers a
// resize with onSize.
class CBenchFrame final : public host::CHostObject<IPlugFrame> {
public:
  explicit CBenchFrame(IPtr<CTimedRunLoop> runLoop) : m_runLoop(std::move(runLoop)) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) return m_runLoop->queryInterface(iid, obj);
    return CHostObject::queryInterface(iid, obj);
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
    return view && newSize ? view->onSize(newSize) : kInvalidArgument;
  }

private:
  IPtr<CTimedRunLoop> m_runLoop;
};

// The host: an instance processing audio on its own thread, a display with
// the host's window, the GUI loop, and the editor when open.
class CHost {
public:
  CHost() {
    error = instance.create();
    if (error.empty()) error = host::startAudio(instance, kRate, kSample32, kBlock);
    if (!error.empty()) return;
    parent = display.makeParent(0, 0, 1280, 400);
    // XDamage answers nothing before its version is agreed.
    xcb_connection_t* c = display.connection();
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i) {
      ParameterInfo info{};
      instance.controller->getParameterInfo(i, info);
      const char16_t want[] = u"XOFreq";
      bool same = true;
      for (int k = 0; k < 7 && same; ++k) same = char16_t(info.title[k]) == want[k];
      if (same) xoFreq = info.id;
    }
    m_audio = std::thread([this] { audioLoop(); });
  }
  ~CHost() {
    closeEditor();
    m_stop = true;
    if (m_audio.joinable()) m_audio.join();
    if (error.empty()) host::stopAudio(instance);
  }

  bool openEditor() {
    view = IPtr<IPlugView>(instance.controller->createView(ViewType::kEditor), false);
    if (!view || view->setFrame(frame) != kResultTrue) return false;
    return view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID) == kResultOk;
  }
  void closeEditor() {
    if (!view) return;
    view->removed();
    view->setFrame(nullptr);
    view = nullptr;
    runFor(std::chrono::milliseconds(50));
  }
  void setHostWindowShown(bool shown) {
    if (shown)
      xcb_map_window(display.connection(), parent);
    else
      xcb_unmap_window(display.connection(), parent);
    xcb_flush(display.connection());
  }
  void runFor(Clock::duration d) {
    runLoop->runUntil(Clock::now() + d);
    drainDisplay();
  }
  // The process's CPU seconds a second over the measuring time; the run
  // loop's counts a second in rates.
  double measure() {
    runFor(kSettle);
    runLoop->takeCounts();
    const double before = cpuSeconds();
    const double mainBefore = zel::bench::threadNs();
    const Clock::time_point start = Clock::now();
    runLoop->runUntil(start + kMeasure);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    mainCpu = (zel::bench::threadNs() - mainBefore) * 1e-9 / seconds;
    const CTimedRunLoop::SCounts counts = runLoop->takeCounts();
    rates = {counts.wakeUps / seconds, counts.handlerCalls / seconds, counts.timerCalls / seconds,
             counts.registrations / seconds};
    drainDisplay();
    return (cpuSeconds() - before) / seconds;
  }
  void drainDisplay() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(display.connection())) {
      if (onEvent) onEvent(e);
      std::free(e);
    }
  }

  std::string error;
  host::SInstance instance;
  host::CHostDisplay display;
  xcb_window_t parent = 0;
  IPtr<CTimedRunLoop> runLoop = host::make<CTimedRunLoop>();
  IPtr<CBenchFrame> frame = host::make<CBenchFrame>(runLoop);
  IPtr<IPlugView> view;
  ParamID xoFreq = ParamID(-1);
  std::atomic<bool> automate{false};
  // Written at each automated value while not negative (the floor's signal).
  std::atomic<int> valueSignal{-1};
  // The last measure's GUI-thread CPU seconds a second.
  double mainCpu = 0;
  // The last measure's wake-ups, handler calls, timer calls and timer
  // registrations a second.
  struct SRates {
    double wakeUps = 0, handlerCalls = 0, timerCalls = 0, registrations = 0;
  } rates;
  // Sees each event the host drains.
  std::function<void(const xcb_generic_event_t*)> onEvent;

private:
  // Real-time blocks, "XOFreq" moved 30 times a second while automated.
  void audioLoop() {
    host::CAudioRun run(2, 2, int32_t(kRate), false);
    run.fillInput();
    int32_t offset = 0;
    Clock::time_point next = Clock::now(), nextPoint = next;
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlock / kRate));
    int k = 0;
    while (!m_stop) {
      IPtr<host::CParameterChanges> changes;
      if (automate && xoFreq != ParamID(-1) && Clock::now() >= nextPoint) {
        changes = host::pointChanges({{xoFreq, 0, 0.2 + 0.1 * (k++ % 6)}});
        nextPoint += std::chrono::microseconds(33333);
        if (const int fd = valueSignal.load(); fd >= 0) {
          const uint64_t one = 1;
          if (write(fd, &one, sizeof one) != sizeof one) std::perror("eventfd");
        }
      }
      run.process(instance.processor, offset, kBlock, changes);
      offset = (offset + kBlock) % (int32_t(kRate) - kBlock);
      next += blockTime;
      std::this_thread::sleep_until(next);
    }
  }
  std::thread m_audio;
  std::atomic<bool> m_stop{false};
};

// A plain child window of the parent's with its own shared-memory frame, the
// way the editor puts its frames (MIT-SHM).
class CPlainWindow {
public:
  CPlainWindow(CHost& host, uint16_t w, uint16_t h) : m_c(host.display.connection()), m_w(w), m_h(h) {
    const int shmId = shmget(IPC_PRIVATE, size_t(w) * h * 4, IPC_CREAT | 0600);
    if (shmId < 0) return;
    void* at = shmat(shmId, nullptr, 0);
    shmctl(shmId, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return;
    m_pixels = static_cast<uint32_t*>(at);
    m_segment = xcb_generate_id(m_c);
    xcb_shm_attach(m_c, m_segment, uint32_t(shmId), 1);
    xcb_flush(m_c);
    m_parent = host.parent;
  }
  ~CPlainWindow() {
    destroy();
    if (!m_pixels) return;
    xcb_shm_detach(m_c, m_segment);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    shmdt(m_pixels);
  }
  bool ok() const { return m_pixels != nullptr; }
  xcb_window_t window() const { return m_window; }
  void create() {
    m_window = xcb_generate_id(m_c);
    const uint32_t values[] = {0};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_parent, 0, 0, m_w, m_h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(m_c, m_window);
    m_gc = xcb_generate_id(m_c);
    xcb_create_gc(m_c, m_gc, m_window, 0, nullptr);
  }
  // The whole frame filled and put.
  void paint() {
    std::fill(m_pixels, m_pixels + size_t(m_w) * m_h, 0x336699u + (m_frame++ & 0x3f));
    xcb_shm_put_image(m_c, m_window, m_gc, m_w, m_h, 0, 0, m_w, m_h, 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      m_segment, 0);
    xcb_flush(m_c);
  }
  // A knob-sized rectangle filled and put, its pixels in the request.
  void putSmall() {
    constexpr uint16_t kSide = 74;
    static uint32_t pixels[kSide * kSide];
    std::fill(pixels, pixels + kSide * kSide, 0x663399u + (m_frame++ & 0x3f));
    xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, kSide, kSide, 5, 34, 0, 24, sizeof pixels,
                  reinterpret_cast<const uint8_t*>(pixels));
    xcb_flush(m_c);
  }
  void destroy() {
    if (!m_window) return;
    xcb_free_gc(m_c, m_gc);
    xcb_destroy_window(m_c, m_window);
    xcb_flush(m_c);
    m_window = 0;
  }

private:
  xcb_connection_t* m_c;
  uint16_t m_w, m_h;
  uint32_t* m_pixels = nullptr;
  xcb_shm_seg_t m_segment = 0;
  xcb_window_t m_parent = 0, m_window = 0;
  xcb_gcontext_t m_gc = 0;
  uint32_t m_frame = 0;
};

// The plain window redrawn whole on a host timer at the editor's frame rate.
class CPlainAnimation final : public host::CHostObject<Linux::ITimerHandler> {
public:
  explicit CPlainAnimation(CPlainWindow& window) : m_window(window) {}
  void PLUGIN_API onTimer() override { m_window.paint(); }

private:
  CPlainWindow& m_window;
};

// The floor: each value's signal read and the knob's rectangle put.
class CFloorFrames final : public host::CHostObject<Linux::IEventHandler> {
public:
  explicit CFloorFrames(CPlainWindow& window) : m_window(window) {}
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
    uint64_t count = 0;
    if (read(fd, &count, sizeof count) == sizeof count) m_window.putSmall();
  }

private:
  CPlainWindow& m_window;
};

// Damage reports (one per drawing request) on the host's window, its
// children's drawing included, while it lives.
class CDamageCount {
public:
  explicit CDamageCount(CHost& host) : m_host(host), m_c(host.display.connection()) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_damage_id);
    if (!ext || !ext->present) return;
    host.drainDisplay();
    const uint8_t type = ext->first_event + XCB_DAMAGE_NOTIFY;
    host.onEvent = [this, type](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7f) == type && !(reinterpret_cast<const xcb_damage_notify_event_t*>(e)->level & 0x80))
        ++m_count;
    };
    m_damage = xcb_generate_id(m_c);
    xcb_damage_create(m_c, m_damage, host.parent, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(m_c);
  }
  ~CDamageCount() { stop(); }
  // The reports so far; ends the count.
  int stop() {
    if (!m_damage) return m_count;
    xcb_damage_destroy(m_c, m_damage);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    m_damage = 0;
    m_host.drainDisplay();
    m_host.onEvent = nullptr;
    return m_count;
  }

private:
  CHost& m_host;
  xcb_connection_t* m_c;
  xcb_damage_damage_t m_damage = 0;
  int m_count = 0;
};

void BM_HostIdle(benchmark::State& state) {
  CHost host;
  if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
  std::vector<double> none, editor, hidden, editorWakeUps, hiddenWakeUps, noneMain, editorMain, hiddenMain;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      none.push_back(host.measure());
      noneMain.push_back(host.mainCpu);
      if (!host.openEditor()) return state.SkipWithError("the editor did not open");
      editor.push_back(host.measure());
      editorMain.push_back(host.mainCpu);
      editorWakeUps.push_back(host.rates.wakeUps);
      host.setHostWindowShown(false);
      hidden.push_back(host.measure());
      hiddenMain.push_back(host.mainCpu);
      hiddenWakeUps.push_back(host.rates.wakeUps);
      host.setHostWindowShown(true);
      host.closeEditor();
    }
  }
  state.counters["none_cpu%"] = 100 * median(none);
  state.counters["editor_cpu%"] = 100 * median(editor);
  state.counters["hidden_cpu%"] = 100 * median(hidden);
  state.counters["editor_wakes/s"] = median(editorWakeUps);
  state.counters["hidden_wakes/s"] = median(hiddenWakeUps);
  // The GUI thread's share (its own clock), the rest being the audio
  // thread's and the libraries' threads'.
  state.counters["none_main%"] = 100 * median(noneMain);
  state.counters["editor_main%"] = 100 * median(editorMain);
  state.counters["hidden_main%"] = 100 * median(hiddenMain);
  state.counters["editor/none"] = median(editor) / median(none);
  state.counters["hidden/none"] = median(hidden) / median(none);
}

void BM_HostAutomated(benchmark::State& state) {
  CHost host;
  if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
  if (host.xoFreq == ParamID(-1)) return state.SkipWithError("no parameter \"XOFreq\"");
  // The anchor takes the editor's pixel size.
  if (!host.openEditor()) return state.SkipWithError("the editor did not open");
  ViewRect size{};
  host.view->getSize(&size);
  host.closeEditor();
  CPlainWindow plain(host, uint16_t(size.getWidth()), uint16_t(size.getHeight()));
  if (!plain.ok()) return state.SkipWithError("no shared memory");
  host.automate = true;
  struct SDescriptor {
    int fd;
    ~SDescriptor() {
      if (fd >= 0) close(fd);
    }
  } const signalFd{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
  const int signal = signalFd.fd;
  if (signal < 0) return state.SkipWithError("no eventfd");
  std::vector<double> none, editor, anchor, floorCpu, noneMain, editorMain, anchorMain, floorMain;
  std::vector<double> editorFrames, anchorFrames, floorFrames;
  std::vector<double> editorWakeUps, editorHandlers, editorTimers, editorRegistrations, anchorWakeUps, noneWakeUps;
  const double seconds = std::chrono::duration<double>(kSettle + kMeasure).count();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      none.push_back(host.measure());
      noneMain.push_back(host.mainCpu);
      noneWakeUps.push_back(host.rates.wakeUps);
      if (!host.openEditor()) return state.SkipWithError("the editor did not open");
      host.runFor(kSettle);
      {
        CDamageCount count(host);
        editor.push_back(host.measure());
        editorMain.push_back(host.mainCpu);
        editorFrames.push_back(count.stop() / seconds);
      }
      editorWakeUps.push_back(host.rates.wakeUps);
      editorHandlers.push_back(host.rates.handlerCalls);
      editorTimers.push_back(host.rates.timerCalls);
      editorRegistrations.push_back(host.rates.registrations);
      host.closeEditor();
      plain.create();
      IPtr<CPlainAnimation> animation = host::make<CPlainAnimation>(plain);
      host.runLoop->registerTimer(animation, 1000 / kEditorFps);
      host.runFor(kSettle);
      {
        CDamageCount count(host);
        anchor.push_back(host.measure());
        anchorMain.push_back(host.mainCpu);
        anchorFrames.push_back(count.stop() / seconds);
      }
      anchorWakeUps.push_back(host.rates.wakeUps);
      host.runLoop->unregisterTimer(animation);
      host.runFor(std::chrono::milliseconds(50));
      IPtr<CFloorFrames> floorHandler = host::make<CFloorFrames>(plain);
      host.runLoop->registerEventHandler(floorHandler, signal);
      host.valueSignal = signal;
      host.runFor(kSettle);
      {
        CDamageCount count(host);
        floorCpu.push_back(host.measure());
        floorMain.push_back(host.mainCpu);
        floorFrames.push_back(count.stop() / seconds);
      }
      host.valueSignal = -1;
      host.runLoop->unregisterEventHandler(floorHandler);
      plain.destroy();
      host.runFor(std::chrono::milliseconds(50));
    }
  }
  const double n = median(none), e = median(editor), a = median(anchor);
  state.counters["none_cpu%"] = 100 * n;
  state.counters["editor_cpu%"] = 100 * e;
  state.counters["anchor_cpu%"] = 100 * a;
  state.counters["editor_puts/s"] = median(editorFrames);
  state.counters["anchor_puts/s"] = median(anchorFrames);
  state.counters["none_wakes/s"] = median(noneWakeUps);
  state.counters["editor_wakes/s"] = median(editorWakeUps);
  state.counters["anchor_wakes/s"] = median(anchorWakeUps);
  state.counters["editor_fd_calls/s"] = median(editorHandlers);
  state.counters["editor_timer_calls/s"] = median(editorTimers);
  state.counters["editor_timer_regs/s"] = median(editorRegistrations);
  // What each adds to the host alone.
  state.counters["editor/anchor"] = (e - n) / (a - n);
  const double f = median(floorCpu);
  state.counters["floor_cpu%"] = 100 * f;
  state.counters["floor_puts/s"] = median(floorFrames);
  state.counters["floor/anchor"] = (f - n) / (a - n);
  const double ef = median(editorFrames), af = median(anchorFrames);
  state.counters["editor_main_us/frame"] = ef > 0 ? 1e6 * (median(editorMain) - median(noneMain)) / ef : 0;
  state.counters["anchor_main_us/frame"] = af > 0 ? 1e6 * (median(anchorMain) - median(noneMain)) / af : 0;
  // The same ratios on the GUI thread's own clock, out of the audio
  // thread's noise.
  const double nm = median(noneMain), am = median(anchorMain) - nm;
  state.counters["editor/anchor_main"] = (median(editorMain) - nm) / am;
  state.counters["floor/anchor_main"] = (median(floorMain) - nm) / am;
  const double ff = median(floorFrames);
  state.counters["floor_main_us/frame"] = ff > 0 ? 1e6 * (median(floorMain) - median(noneMain)) / ff : 0;
}

// Seconds from `from` to the damage report after which window (w x h)
// shows a full picture: the reports are taken on the host's window, which
// its children's drawing reaches, and a report is followed by a look at the
// pixels, as a resize or a map may report damage before anything is drawn:
// a picture of the full size with at most 5 % of its pixels still the
// windows' black background. paint runs once the damage is watched. A
// negative value after 10 s.
double untilPictured(CHost& host, const std::function<xcb_window_t()>& window, uint16_t w, uint16_t h,
                     Clock::time_point from, const std::function<void()>& paint) {
  xcb_connection_t* c = host.display.connection();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) return -1.0;
  const xcb_damage_damage_t damage = xcb_generate_id(c);
  xcb_damage_create(c, damage, host.parent, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  xcb_flush(c);
  if (paint) paint();
  Clock::time_point reported{};
  bool pictured = false;
  // Whatever a look reads behind the reports stays queued where poll does not
  // see it, so the queue is read again until no report is left.
  auto done = [&] {
    for (;;) {
      bool damaged = false;
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == ext->first_event + XCB_DAMAGE_NOTIFY) {
          damaged = true;
          reported = Clock::now();
        }
        std::free(e);
      }
      if (!damaged) return false;
      // Reports again on the next drawing.
      xcb_damage_subtract(c, damage, 0, 0);
      const host::SScreenshot shot = host.display.screenshot(window());
      if (shot.width != w || shot.height != h) continue;
      size_t black = 0;
      for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        black += (shot.rgb[i] | shot.rgb[i + 1] | shot.rgb[i + 2]) == 0;
      pictured = black * 20 <= size_t(w) * h;
      if (pictured) return true;
    }
  };
  // Events a reply read along stay queued where poll does not see them: the
  // queue is looked at every millisecond.
  host.runLoop->runUntil(Clock::now() + std::chrono::seconds(10), done, xcb_get_file_descriptor(c),
                         std::chrono::milliseconds(1));
  xcb_damage_destroy(c, damage);
  xcb_flush(c);
  host.drainDisplay();
  return pictured ? std::chrono::duration<double>(reported - from).count() : -1.0;
}

// The plain window created, mapped, filled and put once: seconds to its
// picture.
double plainOpen(CHost& host, uint16_t w, uint16_t h) {
  CPlainWindow plain(host, w, h);
  if (!plain.ok()) return -1.0;
  host.runFor(std::chrono::milliseconds(20));
  const Clock::time_point start = Clock::now();
  const double seconds = untilPictured(
      host, [&] { return plain.window(); }, w, h, start,
      [&] {
        plain.create();
        plain.paint();
      });
  plain.destroy();
  host.runFor(std::chrono::milliseconds(20));
  return seconds;
}

// The editor opened at scale: seconds to its first full picture; its pixel
// size in w x h.
double editorOpen(CHost& host, float scale, uint16_t& w, uint16_t& h) {
  host.view = IPtr<IPlugView>(host.instance.controller->createView(ViewType::kEditor), false);
  if (!host.view || host.view->setFrame(host.frame) != kResultTrue) return -1.0;
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(host.view);
  if (scaling) scaling->setContentScaleFactor(scale);
  host.runFor(std::chrono::milliseconds(20));
  ViewRect size{};
  host.view->getSize(&size);
  w = uint16_t(size.getWidth());
  h = uint16_t(size.getHeight());
  xcb_window_t window = 0;
  auto editorWindow = [&] {
    if (!window) {
      const std::vector<xcb_window_t> kids = host.display.children(host.parent);
      window = kids.empty() ? 0 : kids.front();
    }
    return window;
  };
  const Clock::time_point start = Clock::now();
  const double seconds = untilPictured(host, editorWindow, w, h, start, [&] {
    if (host.view->attached(reinterpret_cast<void*>(uintptr_t(host.parent)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk)
      host.view = nullptr;
  });
  const bool opened = host.view != nullptr;
  host.closeEditor();
  return opened ? seconds : -1.0;
}

// The first open of the process at scale and a plain window's after it, in
// milliseconds on one line of out; false when either failed.
bool firstOpen(float scale, std::FILE* out) {
  CHost host;
  if (!host.error.empty()) return false;
  host.runFor(kSettle);
  uint16_t w = 0, h = 0;
  const double editor = editorOpen(host, scale, w, h);
  const double plain = editor < 0 ? -1.0 : plainOpen(host, w, h);
  if (plain < 0) return false;
  std::fprintf(out, "%.6f %.6f\n", editor * 1e3, plain * 1e3);
  return true;
}

// A fresh process of this program measures the first open at scale.
bool firstOpenInChild(float scale, double& editorMs, double& plainMs) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string arg = std::to_string(std::lround(scale * 100));
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "zel_host_bench", "--first-open", arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf %lf", &editorMs, &plainMs) == 2;
}

void BM_EditorOpen(benchmark::State& state) {
  const float scale = float(state.range(0)) / 100.0f;
  std::vector<double> first, firstPlain, later, plain;
  uint16_t width = 0;
  for (auto _ : state) {
    // Before this process's host runs, so that nothing else competes.
    for (int run = 0; run < kFirstOpens; ++run) {
      double e = 0, p = 0;
      if (!firstOpenInChild(scale, e, p)) return state.SkipWithError("a first open failed");
      first.push_back(e);
      firstPlain.push_back(p);
    }
    CHost host;
    if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
    host.runFor(kSettle);
    // Warm: this process's first open is not a later one.
    for (int open = 0; open <= kLaterOpens; ++open) {
      uint16_t w = 0, h = 0;
      const double e = editorOpen(host, scale, w, h);
      if (e < 0) return state.SkipWithError("no full picture within 10 s");
      const double p = plainOpen(host, w, h);
      if (p < 0) return state.SkipWithError("no plain picture within 10 s");
      width = w;
      if (open == 0) continue;
      later.push_back(e * 1e3);
      plain.push_back(p * 1e3);
    }
  }
  std::vector<double> allPlain = plain;
  allPlain.insert(allPlain.end(), firstPlain.begin(), firstPlain.end());
  state.counters["width_px"] = width;
  state.counters["first_ms"] = median(first);
  state.counters["later_ms"] = median(later);
  state.counters["plain_ms"] = median(allPlain);
  state.counters["plain_min_ms"] = *std::min_element(allPlain.begin(), allPlain.end());
  state.counters["plain_max_ms"] = *std::max_element(allPlain.begin(), allPlain.end());
  // The fresh processes' few plain opens join the later ones: one anchor.
  state.counters["first/plain"] = median(first) / median(allPlain);
  state.counters["later/plain"] = median(later) / median(plain);
}

BENCHMARK(BM_EditorOpen)
    ->ArgName("scale_pct")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostIdle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HostAutomated)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
  // A first open measured in a process of its own (BM_EditorOpen starts it).
  const bool child = argc == 3 && std::strcmp(argv[1], "--first-open") == 0;
  if (!child) benchmark::Initialize(&argc, argv);
  // A fresh user's settings (the first opens inherit them): the editor runs
  // at the default frame rate the anchor is redrawn at, whatever rate the
  // user running the benchmark chose.
  struct CSettingsFolder {
    std::string path;
    ~CSettingsFolder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } settings;
  if (!child) {
    char folder[] = "/tmp/zel-host-bench-XXXXXX";
    if (!mkdtemp(folder)) {
      std::fprintf(stderr, "zel_host_bench: no folder for the settings\n");
      return 1;
    }
    settings.path = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
  }
  const std::string missing = host::missingDisplay();
  if (!missing.empty()) {
    std::fprintf(stderr, "zel_host_bench: %s (run it under xvfb-run)\n", missing.c_str());
    return 1;
  }
  const std::string error = host::openModule();
  if (!error.empty()) {
    std::fprintf(stderr, "zel_host_bench: %s\n", error.c_str());
    return 1;
  }
  if (child) {
    const bool ok = firstOpen(float(std::atoi(argv[2])) / 100.0f, stdout);
    host::closeModule();
    return ok ? 0 : 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  host::closeModule();
  return 0;
}
