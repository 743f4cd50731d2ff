// A host's two threads at once: the audio thread in process, with
// automation, while the main thread makes controller and query calls or
// opens, hovers and closes the editor (on a display; without one that case
// skips, saying why). Run under ThreadSanitizer by scripts/test.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostInstance.h"
#include "RandomHost.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameters 0 to 7 stepping through five values, points 12 samples apart.
IPtr<CParameterChanges> stepAutomation(int32_t points) {
  return automation(8, points, 12, [](int32_t id, int32_t k) { return double((k + id) % 5) / 4.0; });
}

TEST(VST3HostThreads, ProcessAndControllerCallsOnTwoThreads) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 512), "");
  const auto changes = stepAutomation(40);
  CAudioRun run(2, 2, 512, false);
  run.fillInput();

  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int block = 0; block < 200; ++block) run.process(instance.processor, 0, 512, block % 2 ? changes : nullptr);
    done = true;
  });
  FUnknownPtr<ChannelContext::IInfoListener> listener(instance.component);
  auto list = make<CAttributeList>();
  int32 calls = 0;
  while (!done || calls == 0) {
    list->setText(ChannelContext::kChannelNameKey, calls % 2 ? u"Bass" : u"Sub");
    listener->setChannelContextInfos(list);
    const int32 count = instance.controller->getParameterCount();
    for (int32 i = 0; i < count && i < 8; ++i) {
      instance.controller->setParamNormalized(ParamID(i), double(calls % 3) / 2.0);
      instance.controller->getParamNormalized(ParamID(i));
    }
    instance.processor->getLatencySamples();
    instance.processor->getTailSamples();
    ++calls;
  }
  audio.join();
  stopAudio(instance);
}

// The host passes one channel, then two, block by block, so that every
// block reconfigures the routing, while the main thread restores states,
// which reset the routing under the configuration mutex.
TEST(VST3HostThreads, ChannelCountChangesWhileStatesLoad) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  const std::vector<uint8_t> state = savedState(instance);
  CAudioRun one(1, 1, 256, false), two(2, 2, 256, false);
  one.fillInput();
  two.fillInput();

  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int block = 0; block < 200; ++block) (block % 2 ? two : one).process(instance.processor, 0, 256);
    done = true;
  });
  int32 loads = 0;
  while (!done || loads == 0) {
    EXPECT_EQ(restore(instance, state), kResultOk);
    ++loads;
  }
  audio.join();
  stopAudio(instance);
  EXPECT_EQ(savedState(instance), state);
}

// The editor opens in the host's window, the pointer hovers a control until
// its pixels change, and the editor closes, 20 times, while the audio
// thread processes blocks with automation throughout.
TEST(VST3HostThreads, EditorOpensHoversAndClosesWhileAudioRuns) {
  ZEL_REQUIRE_DISPLAY();
  CHostDisplay display;
  const xcb_window_t parent = display.makeParent(0, 0, 1280, 400);
  IPtr<CRunLoop> runLoop = make<CRunLoop>();
  IPtr<CPlugFrame> frame = make<CPlugFrame>(runLoop);
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  const auto changes = stepAutomation(20);
  CAudioRun run(2, 2, 256, false);
  run.fillInput();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> blocks{0};
  std::thread audio([&] {
    for (int32_t block = 0; !stop; ++block) {
      run.process(instance.processor, 0, 256, block % 2 ? changes : nullptr);
      ++blocks;
    }
  });
  IPtr<IPlugView> view(instance.controller->createView(ViewType::kEditor), false);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->setFrame(frame), kResultTrue);
  CHostEditorDriver driver(display, *runLoop, parent);
  // header.ab-copy in the layout table: 284 4 36 20.
  const int16_t x = 284 + 18, y = 4 + 10;
  for (int i = 0; i < 20 && !testing::Test::HasFatalFailure(); ++i) {
    SCOPED_TRACE(i);
    display.movePointer(1000, 390);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);
    const SScreenshot idle = driver.runUntilPainted(620, 168);
    display.movePointer(x, y);
    driver.runUntilPixelChanges(idle, x, 4 + 2);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(display.children(parent).empty());
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  view->setFrame(nullptr);
  view = nullptr;
  stopAudio(instance);
  EXPECT_EQ(display.takeErrors(), std::vector<std::string>{});
}

// Seeded random sequences of a host's main-thread calls while its audio
// thread runs blocks whenever processing is on (RandomHost.h).
TEST(VST3HostThreads, RandomCallsWithAnAudioThread) {
  EXPECT_EQ(CRandomHost::runSequences(20, 80, true), "");
}

} // namespace
} // namespace host
