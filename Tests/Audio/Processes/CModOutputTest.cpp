// The output process: made from its tag, it publishes the graph's latency
// to the audio environment when, and only when, its input format changed.

#include <gtest/gtest.h>

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CModOutput.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"

namespace zel_output_test {
namespace {

using namespace zel;

TEST(CModOutput, PublishesTheLatencyOnlyWhenTheFormatChanges) {
  test::registerGraphTestTags();
  test::RootObject defs;
  ASSERT_EQ(test::loadAudioElements(defs, R"(<audio:modOutput name="d"/>)"), "");
  auto* def = dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString("d")));
  ASSERT_NE(def, nullptr);
  test::AudioParamTree tree;
  test::StockedPool pool;
  CAudioProcessEnv env;
  env.collector = tree.collector();
  env.audioEnv = tree.env();
  env.pool = pool.get();
  const CString name("plugin.modOutput");
  CAudioProcessBase* process = nullptr;
  ASSERT_EQ(def->createProcess(&process, name, &env, 0, 0, pool.get(), false, false), nullptr);
  auto* output = dynamic_cast<CModOutput*>(process);
  ASSERT_NE(output, nullptr);

  test::StubLeaf source("source");
  source.connectOutput(output, 0, 0);
  // The wrapper's part of a block: gather, copy out, release.
  auto block = [&] {
    source.deliver(pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
    output->gatherInputs();
    output->releaseInputs();
  };
  source.setFormat(48000.0, {{0, 0, 128}, {1, 0, 128}});
  block();
  EXPECT_EQ(tree.env()->getLatency(), 128u);
  // Without a format change the latency is left as the wrapper saw it.
  tree.env()->setLatency(7);
  block();
  EXPECT_EQ(tree.env()->getLatency(), 7u);
  source.setFormat(48000.0, {{0, 0, 32}});
  block();
  EXPECT_EQ(tree.env()->getLatency(), 32u);

  source.disconnectAll();
  delete output;
  EXPECT_TRUE(pool.allIdle());
}

} // namespace
} // namespace zel_output_test
