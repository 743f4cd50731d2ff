#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLink.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::TestParamInfo;

// Two writers set their parameters to rising numbers while an audio thread
// takes and applies the queue: each parameter's audio-side copy only ever
// rises (its changes arrive in order), and once the writers are done every
// copy equals the current values. The second round runs with processing
// stopped, where queued changes merge.
TEST(CAudioParamChangeQueueThreads, WritersAgainstATaker) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  TestParamInfo info({.defValues = "0"});
  constexpr int kWriters = 2, kParams = 8, kRounds = 300;
  CAudioParam* params[kWriters][kParams];
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kParams; ++i) {
      params[w][i] = c->getParam(CString::fromInt(w * kParams + i));
      params[w][i]->setInfo(&info, nullptr, {});
    }
  c->processAudioChanges();
  uint8_t changed[kWriters][kParams] = {};
  uint32_t masks[kWriters][kParams] = {};
  CAudioParamLink* links[kWriters][kParams];
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kParams; ++i)
      links[w][i] = params[w][i]->attachProcess(&changed[w][i], &masks[w][i], -1, -1, nullptr);

  for (bool processing : {true, false}) {
    tree.env()->setProcessing(processing);
    std::atomic<bool> done{false};
    std::atomic<int> regressions{0};
    std::thread audio([&] {
      double seen[kWriters][kParams] = {};
      auto take = [&] {
        c->processAudioChanges();
        for (int w = 0; w < kWriters; ++w)
          for (int i = 0; i < kParams; ++i) {
            const double v = params[w][i]->getAudioValues().getValue(0, 0, 0);
            if (v < seen[w][i]) ++regressions;
            seen[w][i] = v;
          }
      };
      while (!done.load()) take();
      take();
    });
    std::vector<std::thread> writers;
    const double base = processing ? 0 : kRounds;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        for (int r = 1; r <= kRounds; ++r)
          for (int i = 0; i < kParams; ++i) params[w][i]->setValue(0, nullptr, nullptr, base + r);
      });
    for (std::thread& t : writers) t.join();
    done = true;
    audio.join();
    EXPECT_EQ(regressions.load(), 0);
    for (int w = 0; w < kWriters; ++w)
      for (int i = 0; i < kParams; ++i) {
        EXPECT_EQ(params[w][i]->getAudioValues().getValue(0, 0, 0), base + kRounds);
        EXPECT_EQ(params[w][i]->getValue(0, 0), base + kRounds);
        EXPECT_EQ(changed[w][i], 1);
      }
  }
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kParams; ++i) params[w][i]->detachProcess(links[w][i]);
}

} // namespace
} // namespace zel
