// The output process: made from its tag, it publishes the graph's latency
// to the audio environment when, and only when, its input format changed.

#include <gtest/gtest.h>

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CModOutput.h"
#include "Support/AudioProcessRig.h"

namespace zel_output_test {
namespace {

using namespace zel;

TEST(CModOutput, PublishesTheLatencyOnlyWhenTheFormatChanges) {
  test::ProcessRig rig;
  ASSERT_EQ(rig.build(R"(<audio:modOutput name="d"/>)", false), "");
  auto* output = dynamic_cast<CModOutput*>(rig.process);
  ASSERT_NE(output, nullptr);
  CAudioEnv* audioEnv = rig.tree.env();
  // The wrapper's part of a block: gather, copy out, release.
  auto block = [&] {
    rig.source.deliver(rig.pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
    output->gatherInputs();
    output->releaseInputs();
  };
  rig.source.setFormat(48000.0, {{0, 0, 128}, {1, 0, 128}});
  block();
  EXPECT_EQ(audioEnv->getLatency(), 128u);
  // Without a format change the latency is left as the wrapper saw it.
  audioEnv->setLatency(7);
  block();
  EXPECT_EQ(audioEnv->getLatency(), 7u);
  rig.source.setFormat(48000.0, {{0, 0, 32}});
  block();
  EXPECT_EQ(audioEnv->getLatency(), 32u);
  rig.finish();
  EXPECT_TRUE(rig.pool.allIdle());
}

} // namespace
} // namespace zel_output_test
