// The node process: made from its tag, it passes every channel on by
// reference with its input layout as its output format.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CModNode.h"
#include "Support/AudioProcessRig.h"

namespace zel_node_test {
namespace {

using namespace zel;
using test::StubLeaf;

TEST(CModNode, ThreeConsumersHoldOneReferenceEachOfTheSameBuffers) {
  test::ProcessRig rig;
  ASSERT_EQ(rig.build(R"(<audio:modNode name="d"/>)", false), "");
  CAudioProcessBase* node = rig.process;
  ASSERT_NE(dynamic_cast<CModNode*>(node), nullptr);
  std::vector<std::unique_ptr<StubLeaf>> sinks;
  for (int32_t i = 0; i < 3; ++i) {
    sinks.push_back(std::make_unique<StubLeaf>("sink"));
    node->connectOutput(sinks.back().get(), 0, 0);
  }
  rig.source.setFormat(44100.0, {{0, 3, 10}, {2, 5, 10}});
  for (int32_t block = 0; block < 2; ++block) {
    rig.source.deliver(rig.pool.get(), 64, [](uint32_t k, uint32_t) { return double(k + 1); });
    const CAudioProcessLink* in = rig.source.getOutputLink(0);
    const double* delivered[2] = {in->entries[0].buffer, in->entries[1].buffer};
    node->process();
    for (uint32_t i = 0; i < 3; ++i) {
      const CAudioProcessLink* link = node->getOutputLink(i);
      ASSERT_EQ(link->channelCount, 2u);
      EXPECT_EQ(link->rate, 44100.0);
      EXPECT_EQ(link->entries[1].channel, 2u);
      EXPECT_EQ(link->entries[1].tag, 5u);
      EXPECT_EQ(link->entries[1].delay, 10u);
      EXPECT_EQ(link->blockLength, 64u);
      for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(link->entries[k].buffer, delivered[k]);
        EXPECT_EQ(CTALVOBuffer::of(link->entries[k].buffer)->refCount, 3u);
      }
    }
    for (const auto& sink : sinks) {
      sink->gatherInputs();
      sink->releaseInputs();
    }
  }
  rig.finish();
  EXPECT_TRUE(rig.pool.allIdle());
}

} // namespace
} // namespace zel_node_test
