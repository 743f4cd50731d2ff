// After warm-up the process call takes nothing from the system allocator:
// the host's allocation hooks count the calls of the rendering thread while
// it is inside process. Plain builds only (the sanitizers hook the same
// calls).

#if ZEL_HOST_COUNT_ALLOCATIONS

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HostInstance.h"
#include "Support/MallocCounter.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using zel::test::g_countedAllocations;
using zel::test::t_countAllocations;

TEST(VST3HostAllocations, ProcessAllocatesNothingAfterWarmUp) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 1024), "");
  const int32_t sizes[] = {0, 1, 64, 512, 1000, 4096};
  CAudioRun run(2, 2, 4096, false);
  run.fillInput();
  const auto changes = automation(4, 100, 10, [](int32_t, int32_t k) { return double(k % 2); });
  // Warm-up: every size, with and without automation.
  for (int round = 0; round < 3; ++round)
    for (const int32_t n : sizes) {
      ASSERT_EQ(run.process(instance.processor, 0, n, changes), kResultOk);
      ASSERT_EQ(run.process(instance.processor, 0, n), kResultOk);
    }
  const uint64_t before = g_countedAllocations.load();
  t_countAllocations = true;
  for (int round = 0; round < 4; ++round)
    for (const int32_t n : sizes) {
      run.process(instance.processor, 0, n, changes);
      run.process(instance.processor, 0, n);
    }
  t_countAllocations = false;
  EXPECT_EQ(g_countedAllocations.load() - before, 0u);
  stopAudio(instance);
}

// Every host-exposed parameter automated on the audio thread, the last
// channel's mode among them, while the main thread restores a state and
// makes the main-thread calls that send what process held: what process
// reports fits storage made before processing started, however often the
// reports go out and the state resets the values.
TEST(VST3HostAllocations, AutomationWhileStatesLoadAllocatesNothing) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 512), "");
  const std::vector<uint8_t> state = savedState(instance);
  CAudioRun run(2, 2, 512, false);
  run.fillInput();
  const auto changes = automation(16, 8, 60, [](int32_t id, int32_t k) { return double((k + id) % 4) / 3.0; });
  std::atomic<bool> done{false};
  std::atomic<uint64_t> counted{0};
  std::thread audio([&] {
    for (int block = 0; block < 6000; ++block) {
      const uint64_t before = g_countedAllocations.load();
      t_countAllocations = block >= 200;
      run.process(instance.processor, 0, 512, changes);
      t_countAllocations = false;
      counted += g_countedAllocations.load() - before;
    }
    done = true;
  });
  while (!done) {
    EXPECT_EQ(restore(instance, state), kResultOk);
    instance.processor->getLatencySamples();
  }
  audio.join();
  EXPECT_EQ(counted.load(), 0u);
  stopAudio(instance);
}

} // namespace
} // namespace host

#endif
