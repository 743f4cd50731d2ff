// What an open editor costs its host, measured as a user would (zel_host_bench,
// under xvfb-run): the test host's objects (no framework code) load the
// release bundle, process audio on a thread of their own in real time (512
// samples at 48 kHz) and run their GUI thread as a host does, a run loop that
// polls the watched descriptors and fires each timer at its interval beside
// a 30 Hz timer of the host's own. Process CPU (getrusage: every thread) over
// 2 s a method, the methods interleaved round by round:
//
//   HostIdle: the host alone, with the editor open and idle (editor/none,
//     goal <= 1.2), and with the host's window unmapped (hidden/none, goal
//     <= 1.05).
//   HostAutomated: "XOFreq" automated 30 times a second, with the editor open
//     (no view shows it yet, so nothing may repaint) against the same host
//     without it (editor/none, goal <= 1.3).
//   EditorOpen/scale<1|2>: from `attached` to the first XDamage report of the
//     editor's window, against a plain XCB child window of the same pixel
//     size created, filled and put once through MIT-SHM (first/plain for the first open at
//     that scale, later/plain the median of later ones; goals: later <= 10,
//     first <= 30). Reported.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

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
constexpr int kRounds = 3;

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
  // wake-up); extraFd is polled too (the host's own display).
  void runUntil(Clock::time_point deadline, const std::function<bool()>& done = {}, int extraFd = -1) {
    while (Clock::now() < deadline) {
      Clock::time_point next = std::min(deadline, m_hostTimer);
      for (const Timer& t : m_timers) next = std::min(next, t.due);
      std::vector<pollfd> fds;
      for (const Watch& w : m_watches) fds.push_back({w.fd, POLLIN, 0});
      if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      poll(fds.data(), fds.size(), int(std::max<int64_t>(wait, 0)));
      const std::vector<Watch> watches = m_watches;
      for (size_t i = 0; i < watches.size() && i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watches[i].handler->onFDIsSet(watches[i].fd);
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
        t.handler->onTimer();
      }
      if (done && done()) return;
    }
  }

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
  // The process's CPU seconds a second over the measuring time.
  double measure() {
    runFor(kSettle);
    const double before = cpuSeconds();
    const Clock::time_point start = Clock::now();
    runLoop->runUntil(start + kMeasure);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    drainDisplay();
    return (cpuSeconds() - before) / seconds;
  }
  void drainDisplay() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(display.connection())) std::free(e);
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

void BM_HostIdle(benchmark::State& state) {
  CHost host;
  if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
  double none = 0, editor = 0, hidden = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      none += host.measure();
      if (!host.openEditor()) return state.SkipWithError("the editor did not open");
      editor += host.measure();
      host.setHostWindowShown(false);
      hidden += host.measure();
      host.setHostWindowShown(true);
      host.closeEditor();
    }
  }
  state.counters["none_cpu%"] = 100 * none / kRounds;
  state.counters["editor_cpu%"] = 100 * editor / kRounds;
  state.counters["hidden_cpu%"] = 100 * hidden / kRounds;
  state.counters["editor/none"] = editor / none;
  state.counters["hidden/none"] = hidden / none;
}

void BM_HostAutomated(benchmark::State& state) {
  CHost host;
  if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
  if (host.xoFreq == ParamID(-1)) return state.SkipWithError("no parameter \"XOFreq\"");
  host.automate = true;
  double none = 0, editor = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      none += host.measure();
      if (!host.openEditor()) return state.SkipWithError("the editor did not open");
      editor += host.measure();
      host.closeEditor();
    }
  }
  state.counters["none_cpu%"] = 100 * none / kRounds;
  state.counters["editor_cpu%"] = 100 * editor / kRounds;
  state.counters["editor/none"] = editor / none;
}

// The first XDamage report of window on the host's connection after the
// damage object is made; seconds, or a negative value after 10 s.
double untilDamaged(CHost& host, xcb_window_t window, Clock::time_point from, const std::function<void()>& paint) {
  xcb_connection_t* c = host.display.connection();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) return -1.0;
  // What mapping painted (the background) is done before the damage is made:
  // the window is viewable once the server ran the map, whoever sent it.
  for (int i = 0; i < 1000; ++i) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (viewable) break;
    host.runLoop->runUntil(Clock::now() + std::chrono::milliseconds(1));
  }
  host.drainDisplay();
  const xcb_damage_damage_t damage = xcb_generate_id(c);
  xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  xcb_flush(c);
  if (paint) paint();
  bool seen = false;
  auto damaged = [&] {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      seen = seen || (e->response_type & 0x7f) == ext->first_event + XCB_DAMAGE_NOTIFY;
      std::free(e);
    }
    return seen;
  };
  host.runLoop->runUntil(Clock::now() + std::chrono::seconds(10), damaged, xcb_get_file_descriptor(c));
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  xcb_damage_destroy(c, damage);
  xcb_flush(c);
  return seen ? seconds : -1.0;
}

// A plain child window of w x h: created, mapped, filled and put once from
// a shared-memory segment, as the editor puts its frames (MIT-SHM).
double plainWindow(CHost& host, uint16_t w, uint16_t h) {
  xcb_connection_t* c = host.display.connection();
  const size_t bytes = size_t(w) * h * 4;
  const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shmId < 0) return -1.0;
  auto* pixels = static_cast<uint32_t*>(shmat(shmId, nullptr, 0));
  shmctl(shmId, IPC_RMID, nullptr);
  if (pixels == reinterpret_cast<uint32_t*>(-1)) return -1.0;
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach(c, segment, uint32_t(shmId), 1);
  const Clock::time_point start = Clock::now();
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {0};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, host.parent, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  const double seconds = untilDamaged(host, window, start, [&] {
    std::fill(pixels, pixels + size_t(w) * h, 0x336699u);
    xcb_shm_put_image(c, window, gc, w, h, 0, 0, w, h, 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    xcb_flush(c);
  });
  xcb_free_gc(c, gc);
  xcb_destroy_window(c, window);
  xcb_shm_detach(c, segment);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  shmdt(pixels);
  return seconds;
}

void BM_EditorOpen(benchmark::State& state) {
  const float scale = float(state.range(0));
  CHost host;
  if (!host.error.empty()) return state.SkipWithError(host.error.c_str());
  std::vector<double> editor, plain;
  uint16_t width = 0;
  for (auto _ : state) {
    for (int open = 0; open < 6; ++open) {
      host.view = IPtr<IPlugView>(host.instance.controller->createView(ViewType::kEditor), false);
      if (!host.view || host.view->setFrame(host.frame) != kResultTrue)
        return state.SkipWithError("no editor view");
      FUnknownPtr<IPlugViewContentScaleSupport> scaling(host.view);
      if (scaling) scaling->setContentScaleFactor(scale);
      const Clock::time_point start = Clock::now();
      if (host.view->attached(reinterpret_cast<void*>(uintptr_t(host.parent)), kPlatformTypeX11EmbedWindowID) !=
          kResultOk)
        return state.SkipWithError("the editor did not open");
      const std::vector<xcb_window_t> kids = host.display.children(host.parent);
      if (kids.empty()) return state.SkipWithError("no editor window");
      uint16_t w = 0, h = 0;
      host.display.size(kids.front(), w, h);
      width = w;
      editor.push_back(untilDamaged(host, kids.front(), start, {}));
      host.closeEditor();
      plain.push_back(plainWindow(host, w, h));
    }
  }
  if (std::find_if(editor.begin(), editor.end(), [](double s) { return s < 0; }) != editor.end())
    return state.SkipWithError("no damage report within 10 s");
  std::vector<double> laterEditor(editor.begin() + 1, editor.end()), laterPlain(plain.begin() + 1, plain.end());
  std::sort(laterEditor.begin(), laterEditor.end());
  std::sort(laterPlain.begin(), laterPlain.end());
  const double medianEditor = laterEditor[laterEditor.size() / 2], medianPlain = laterPlain[laterPlain.size() / 2];
  state.counters["width_px"] = width;
  state.counters["first_ms"] = editor.front() * 1e3;
  state.counters["later_ms"] = medianEditor * 1e3;
  state.counters["plain_ms"] = medianPlain * 1e3;
  state.counters["first/plain"] = editor.front() / medianPlain;
  state.counters["later/plain"] = medianEditor / medianPlain;
}

BENCHMARK(BM_EditorOpen)->ArgName("scale")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostIdle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HostAutomated)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  host::closeModule();
  return 0;
}
