// A fresh instance's first block sounds as it does in an instance that had
// run: nothing fades in at the start, whatever order a host starts it in
// (an export opens its instances afresh and reapplies saved values). The
// instance that had run takes the same start, then blocks of silence; both
// then process the same noise.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "HostInstance.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Every stepped parameter but the bypass at 0, as a host that saved them as
// 0 applies them again on reopening.
void steppedAtZero(SInstance& i) {
  for (ParamID id = 0; id < 16; ++id) {
    ParameterInfo info{};
    ASSERT_EQ(i.controller->getParameterInfo(int32(id), info), kResultOk);
    if (info.stepCount > 0 && !(info.flags & ParameterInfo::kIsBypass)) {
      ASSERT_EQ(i.controller->setParamNormalized(id, 0.0), kResultOk);
    }
  }
}

void setUp(SInstance& i, int32_t mode, double rate) {
  ProcessSetup setup{mode, kSample32, 1024, rate};
  ASSERT_EQ(i.processor->setupProcessing(setup), kResultOk);
}

TEST(VST3HostFirstBlock, AFreshInstanceStartsAsOneThatHadRun) {
  SpeakerArrangement arr = SpeakerArr::k71Cine;
  struct SStart {
    const char* name;
    int32_t mode;
    std::function<void(SInstance&)> start;
  };
  const SStart starts[] = {
      {"7.1 set, then activated", kRealtime, [&](SInstance& i) { ASSERT_EQ(startAudio(i, 48000, kSample32, 1024, arr, arr), ""); }},
      {"no arrangement, offline, activated", kOffline,
       [&](SInstance& i) {
         setUp(i, kOffline, 44100);
         ASSERT_EQ(i.component->setActive(true), kResultOk);
         ASSERT_EQ(i.processor->setProcessing(true), kResultOk);
       }},
      {"activated, then 7.1 set", kRealtime,
       [&](SInstance& i) {
         setUp(i, kRealtime, 96000);
         ASSERT_EQ(i.component->setActive(true), kResultOk);
         ASSERT_EQ(i.processor->setBusArrangements(&arr, 1, &arr, 1), kResultTrue);
         ASSERT_EQ(i.processor->setProcessing(true), kResultOk);
       }},
      {"stepped values at 0, then activated", kRealtime,
       [&](SInstance& i) {
         steppedAtZero(i);
         ASSERT_EQ(startAudio(i, 44100, kSample32, 1024, arr, arr), "");
       }},
      {"activated, then stepped values at 0", kOffline,
       [&](SInstance& i) {
         ASSERT_EQ(startAudio(i, 48000, kSample32, 1024, arr, arr), "");
         steppedAtZero(i);
       }},
  };
  for (const SStart& s : starts) {
    SCOPED_TRACE(s.name);
    SInstance fresh, ran;
    ASSERT_EQ(fresh.create(), "");
    ASSERT_EQ(ran.create(), "");
    s.start(fresh);
    s.start(ran);
    if (testing::Test::HasFatalFailure()) return;
    CAudioRun silence(8, 8, 8192, false), first(8, 8, 2048, false), later(8, 8, 2048, false);
    silence.fillInput(0.0);
    silence.processMode = first.processMode = later.processMode = s.mode;
    silence.processSplit(ran.processor, {1024});
    first.fillNoise(3);
    later.fillNoise(3);
    first.processSplit(fresh.processor, {1024});
    later.processSplit(ran.processor, {1024});
    double most = 0, peak = 0;
    for (int32_t c = 0; c < 8; ++c)
      for (int32_t i = 0; i < first.length(); ++i) {
        most = std::max(most, std::fabs(first.output(c, i) - later.output(c, i)));
        peak = std::max(peak, std::fabs(later.output(c, i)));
      }
    EXPECT_GT(peak, 0.01);
    EXPECT_LE(most, 1e-5 * peak);
    stopAudio(fresh);
    stopAudio(ran);
  }
}

} // namespace
} // namespace host
