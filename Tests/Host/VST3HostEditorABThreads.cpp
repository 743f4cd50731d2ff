// The A/B switch and its copy button as a host hears them, while the host's
// audio thread runs blocks. After a switch, every host parameter whose value
// it changed reads the side now current through getParamNormalized, the host
// is asked to read the values again within the run loop's turn, and the next
// process calls carry each changed value in their output changes (hosts that
// follow the plug-in's reports there read them). The host keeps a copy of
// the values, as some do: output changes write it, and on the restart it
// reads every value again and takes those that differ from its copy as the
// changes to show; it must find every one, whichever came first. A copy
// changes no value: the switch after it changes none either.

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "HostLayout.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class VST3HostEditorABThreads : public testing::Test {
protected:
  static constexpr int32_t kBlock = 256;
  static constexpr int32_t kParams = 16;

  void SetUp() override {
    ZEL_REQUIRE_DISPLAY();
    display = std::make_unique<CHostDisplay>();
    parent = display->makeParent(0, 0, 1280, 400);
    display->movePointer(1000, 390);
    ASSERT_EQ(instance.create(), "");
    ASSERT_EQ(startAudio(instance, 48000, kSample32, kBlock, SpeakerArr::k71Cine, SpeakerArr::k71Cine), "");
    run.fillNoise(7);
    view = IPtr<IPlugView>(instance.controller->createView(ViewType::kEditor), false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CHostEditorDriver(*display, *runLoop, parent).runUntilPainted(620, 168);
    block();
    hostTakesValues();
    instance.handler->onRestart([this](int32 flags) {
      if (!(flags & kParamValuesChanged)) return;
      std::lock_guard<std::mutex> lock(gatheredMutex);
      for (int32_t id = 0; id < kParams; ++id) {
        const double v = instance.controller->getParamNormalized(ParamID(id));
        if (hostCopy[ParamID(id)] == v) continue;
        hostCopy[ParamID(id)] = v;
        reread[ParamID(id)] = v;
      }
    });
  }
  void TearDown() override {
    stopAudioThread();
    if (view) {
      view->removed();
      view->setFrame(nullptr);
    }
    view = nullptr;
    if (instance.handler) instance.handler->onRestart(nullptr);
    if (instance.processor) stopAudio(instance);
    if (display) {
      EXPECT_EQ(display->takeErrors(), std::vector<std::string>{});
    }
  }

  void turns(int n) {
    for (int i = 0; i < n; ++i) runLoop->runOnce(5);
  }
  bool restarted() const { return instance.handler->restarts(kParamValuesChanged) > 0; }
  std::vector<double> values() const {
    std::vector<double> v;
    for (int32_t id = 0; id < kParams; ++id) v.push_back(instance.controller->getParamNormalized(ParamID(id)));
    return v;
  }
  // One block; the last value of each parameter in its output changes,
  // which the host's copy takes.
  std::map<ParamID, double> block(IParameterChanges* in = nullptr) {
    auto out = make<CParameterChanges>();
    EXPECT_EQ(run.process(instance.processor, 0, kBlock, in, nullptr, out), kResultOk);
    std::map<ParamID, double> last;
    for (const auto& [id, value] : out->lastValues()) last[id] = value;
    std::lock_guard<std::mutex> lock(gatheredMutex);
    for (const auto& [id, value] : last) hostCopy[id] = value;
    return last;
  }
  // The host's copy holds what the host set or was told by an edit.
  void hostTakesValues() {
    const std::vector<double> now = values();
    std::lock_guard<std::mutex> lock(gatheredMutex);
    for (int32_t id = 0; id < kParams; ++id) hostCopy[ParamID(id)] = now[size_t(id)];
  }
  // Every host parameter but the bypass at its value of side, as a host
  // sets it: setParamNormalized, then the next block's input changes.
  void setSide(int side) {
    std::vector<SPoint> points;
    for (int32_t id = 0; id < kParams; ++id) {
      ParameterInfo info{};
      ASSERT_EQ(instance.controller->getParameterInfo(id, info), kResultOk);
      if (info.flags & ParameterInfo::kIsBypass) continue;
      const int32_t steps = info.stepCount;
      const double v = steps > 0 ? double((id + side) % (steps + 1)) / steps : side ? 0.8 - 0.02 * id : 0.25 + 0.02 * id;
      ASSERT_EQ(instance.controller->setParamNormalized(ParamID(id), v), kResultOk);
      points.push_back({ParamID(id), 0, v});
    }
    block(pointChanges(points));
    turns(5);
    hostTakesValues();
  }
  // Blocks on a thread of their own from now on, as a host's audio thread
  // runs them; their output changes are gathered.
  void startAudioThread() {
    audio = std::thread([this] {
      while (!stopping) {
        const std::map<ParamID, double> out = block();
        std::lock_guard<std::mutex> lock(gatheredMutex);
        for (const auto& [id, value] : out) gathered[id] = value;
        ++blocks;
      }
    });
  }
  void stopAudioThread() {
    stopping = true;
    if (audio.joinable()) audio.join();
  }
  // A click on the control: when it changes values, the host hears of it
  // within a few turns of its loop; the output changes of the blocks until
  // two more have run after that (of one block here without the thread).
  std::map<ParamID, double> click(const char* control, bool changes) {
    const SRect r = layout(control);
    EXPECT_GT(r.w, 0) << control;
    display->movePointer(r.cx(), r.cy());
    turns(3);
    instance.handler->clear();
    {
      std::lock_guard<std::mutex> lock(gatheredMutex);
      gathered.clear();
      reread.clear();
    }
    display->button(1, true);
    display->button(1, false);
    for (int turn = 0; turn < 30 && !restarted(); ++turn) runLoop->runOnce(10);
    turns(3);
    EXPECT_EQ(restarted(), changes);
    // A switch is no edit of the host's: no gesture call.
    for (const CComponentHandler::SCall& c : instance.handler->calls())
      EXPECT_TRUE(c.call == CComponentHandler::kRestart || c.call == CComponentHandler::kProgramListChange)
          << "call " << int(c.call) << " of " << c.id;
    if (!audio.joinable()) return block();
    // Bounded: a stopped audio thread fails the case rather than hangs it.
    const int32_t until = blocks + 2;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         blocks < until && std::chrono::steady_clock::now() < end;)
      std::this_thread::yield();
    EXPECT_GE(blocks.load(), until) << "the audio thread ran no blocks";
    std::lock_guard<std::mutex> lock(gatheredMutex);
    return gathered;
  }
  // The switch to side: the host reads it and the next block reports every
  // value that differs from the side left.
  // Values the host set come back through the plug-in's own units, equal
  // to within rounding.
  void expectSwitch(const std::vector<double>& to, const std::vector<double>& from) {
    const std::map<ParamID, double> outputs = click("header.ab", to != from);
    const std::vector<double> now = values();
    std::map<ParamID, double> found;
    {
      std::lock_guard<std::mutex> lock(gatheredMutex);
      found = reread;
    }
    for (int32_t id = 0; id < kParams; ++id) {
      const double expected = to[size_t(id)];
      EXPECT_NEAR(now[size_t(id)], expected, 1e-9) << "parameter " << id;
      const auto it = outputs.find(ParamID(id));
      if (expected != from[size_t(id)]) {
        EXPECT_TRUE(it != outputs.end()) << "parameter " << id << " is missing from the output changes";
        const auto seen = found.find(ParamID(id));
        EXPECT_TRUE(seen != found.end() && seen->second == now[size_t(id)])
            << "parameter " << id << ": the host's copy had the new value before the restart";
      }
      if (it != outputs.end()) {
        EXPECT_EQ(it->second, now[size_t(id)]) << "parameter " << id;
      }
    }
  }

  std::unique_ptr<CHostDisplay> display;
  xcb_window_t parent = 0;
  SInstance instance;
  CAudioRun run{8, 8, kBlock, false};
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  IPtr<IPlugView> view;
  std::thread audio;
  std::atomic<bool> stopping{false};
  std::atomic<int32_t> blocks{0};
  std::mutex gatheredMutex;
  std::map<ParamID, double> gathered;
  // The host's own copy of the values, and what its restarts found changed.
  std::map<ParamID, double> hostCopy;
  std::map<ParamID, double> reread;
};

TEST_F(VST3HostEditorABThreads, TwentySwitchesReachTheHostAsTheSideShown) {
  setSide(0);
  // A's crossover last moved by the user, a gesture of the editor's.
  const SRect readout = layout("crossover.xo-freq.knob-base.readout");
  ASSERT_GT(readout.w, 0);
  instance.handler->clear();
  display->movePointer(readout.cx(), readout.cy());
  turns(3);
  display->button(4, true);
  display->button(4, false);
  for (int turn = 0; turn < 100 && instance.handler->calls().size() < 3; ++turn) runLoop->runOnce(10);
  ASSERT_EQ(instance.handler->calls().size(), 3u) << "the wheel step is one gesture";
  block();
  hostTakesValues();
  const std::vector<double> a = values();
  // B starts as a copy of A, then takes values of its own.
  {
    SCOPED_TRACE("A to B, a copy of A");
    expectSwitch(a, a);
  }
  setSide(1);
  const std::vector<double> b = values();
  int differing = 0;
  for (int32_t id = 0; id < kParams; ++id) differing += a[size_t(id)] != b[size_t(id)];
  EXPECT_GE(differing, kParams - 2) << "the sides should differ in almost every parameter";
  startAudioThread();
  {
    SCOPED_TRACE("B to A");
    expectSwitch(a, b);
  }
  for (int n = 0; n < 20 && !HasFailure(); ++n) {
    SCOPED_TRACE("switch " + std::to_string(n + 1));
    expectSwitch(n % 2 ? a : b, n % 2 ? b : a);
  }
  // Now on A: the copy makes B a copy of A, and no value changes.
  {
    SCOPED_TRACE("copy, then a switch");
    EXPECT_EQ(click("header.ab-copy", false), (std::map<ParamID, double>{}));
    expectSwitch(a, a);
  }
}

} // namespace
} // namespace host
