// Input gathering: combining channels fed by several links, delay alignment
// with its rebuilds and fades, forwarding a container's ports, timed flags,
// and every buffer back on its list when the processes are gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/Processes/CAudioInputDelay.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioProcessStubs.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::StubContainer;
using test::StubLeaf;

constexpr uint32_t kBlock = 64;
constexpr int32_t kBlockBytes = kBlock * 8;
constexpr int32_t kChunkBytes = CAudioInputDelay::kChunkSize * 8;

// The data set's definitions: modTop averages, childA takes the maximum,
// childB sums and fills its delay lines from the input.
class CAudioProcessGather : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadProcessDefs(root), "");
    avg = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("audio.modTop")));
    max = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("audio.modTop.childA")));
    sum = dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("audio.modTop.childB")));
    ASSERT_TRUE(avg && max && sum);
  }
  void TearDown() override {
    for (auto& p : producers) p->disconnectAll();
    consumer.reset();
    producers.clear();
    EXPECT_TRUE(pool.allIdle());
  }

  StubLeaf& consumerOf(CAudioProcessDefBase* def) {
    consumer = std::make_unique<StubLeaf>("consumer");
    consumer->setup(&consumer->name, def, nullptr, 0, false, 0, pool.get());
    return *consumer;
  }
  StubLeaf& producer(uint32_t port, std::initializer_list<test::StubChannel> channels, double rate = 44100.0) {
    producers.push_back(std::make_unique<StubLeaf>("producer"));
    producers.back()->connectOutput(consumer.get(), port, 0);
    producers.back()->setFormat(rate, channels);
    return *producers.back();
  }
  // Every producer delivers value(producer, channel, sample).
  void deliver(const std::function<double(size_t, uint32_t, uint32_t)>& value) {
    for (size_t p = 0; p < producers.size(); ++p)
      producers[p]->deliver(pool.get(), kBlock, [&](uint32_t k, uint32_t i) { return value(p, k, i); });
  }
  // The samples of the consumer's port slot during its last block.
  std::vector<double> seen(uint32_t slot, uint32_t port = 0) {
    const CAudioChannelEntry* e = consumer->getPort(port)->slots[slot];
    return std::vector<double>(e->buffer, e->buffer + kBlock);
  }

  test::RootObject root;
  test::SharedRootScope shared{root.get()};
  CAudioProcessDefBase *avg = nullptr, *max = nullptr, *sum = nullptr;
  test::StockedPool pool{{kBlockBytes, kChunkBytes}};
  std::unique_ptr<StubLeaf> consumer;
  std::vector<std::unique_ptr<StubLeaf>> producers;
};

TEST_F(CAudioProcessGather, CombinesByTheDefinitionsMode) {
  struct Case {
    CAudioProcessDefBase* def;
    std::vector<double> values;
    double expected;
  } const cases[] = {
      {avg, {0.25, 1.0}, 0.625},
      {avg, {1.0, 2.0, 3.0, 4.0, 5.0}, 3.0},
      {avg, {1.0, 2.0, 3.0, 6.0}, 3.0},
      {max, {-1.0, 0.5}, 0.5},
      {max, {-3.0, -1.0, -2.0, -5.0, -4.0, -6.0}, -1.0},
      {sum, {1.0, 2.0, 4.0}, 7.0},
      {sum, {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0}, 511.0},
  };
  for (const Case& c : cases) {
    StubLeaf& p = consumerOf(c.def);
    for (size_t i = 0; i < c.values.size(); ++i) producer(0, {{0, 3}});
    std::vector<double> out;
    p.onProcess = [&](StubLeaf&) { out = seen(0); };
    deliver([&](size_t producer, uint32_t, uint32_t) { return c.values[producer]; });
    p.process();
    EXPECT_EQ(out, std::vector<double>(kBlock, c.expected)) << c.values.size() << " sources";
    EXPECT_EQ(p.getPort(0)->slots[0]->index, c.values.size());
    TearDown();
  }
}

TEST_F(CAudioProcessGather, FiveSummedSourcesTakeTwoBuffersAndGiveTheFirstBackAtOnce) {
  StubLeaf& p = consumerOf(sum);
  for (int i = 0; i < 5; ++i) producer(0, {{0}});
  deliver([](size_t producer, uint32_t, uint32_t i) { return double(producer + i); });
  const int32_t before = pool.idle(kBlockBytes);
  p.gatherInputs();
  EXPECT_EQ(pool.idle(kBlockBytes), before - 1);
  EXPECT_EQ(seen(0)[3], 0.0 + 1 + 2 + 3 + 4 + 5 * 3);
  p.releaseInputs();
  EXPECT_EQ(pool.idle(kBlockBytes), before + 5);
}

TEST_F(CAudioProcessGather, OneSourcePassesByReferenceAndAnotherChannelStaysApart) {
  StubLeaf& p = consumerOf(sum);
  producer(0, {{0, 1}, {2, 2}, {16, 9}}); // the second output's channel is not this link's
  producer(0, {{1, 4}});
  p.gatherInputs();
  const CAudioProcessPort* port = p.getPort(0);
  ASSERT_EQ(port->slotCount, 3u);
  EXPECT_EQ(port->entries[0].channel, 0u);
  EXPECT_EQ(port->entries[1].channel, 1u);
  EXPECT_EQ(port->entries[1].tag, 4u);
  EXPECT_EQ(port->entries[2].channel, 2u);
  EXPECT_EQ(port->slots[0], &p.getInputLinks()[0]->entries[0]);
  p.releaseInputs();
}

TEST_F(CAudioProcessGather, AlignsDelaysToTheLargestAndFadesLaterChanges) {
  StubLeaf& p = consumerOf(avg); // fills with 0.0
  StubLeaf& slow = producer(0, {{0, 0, 10}});
  producer(0, {{1, 0, 4}});
  std::vector<double> out;
  p.onProcess = [&](StubLeaf&) { out = seen(1); };
  deliver([](size_t producer, uint32_t, uint32_t i) { return producer == 1 && i == 0 ? 1.0 : 0.5; });
  p.process();
  EXPECT_EQ(p.getInputLatency(), 10u);
  ASSERT_EQ(p.getInputDelays().count, 1);
  CAudioInputDelay* line = p.getInputDelays()[0];
  EXPECT_EQ(line->line.outputTap().currentDelay, 6u);
  EXPECT_EQ(line->line.fadeLength(), 662u);
  EXPECT_EQ(line->channel, 1u);
  std::vector<double> expected(kBlock, 0.5);
  for (size_t i = 0; i < 6; ++i) expected[i] = 0.0;
  expected[6] = 1.0;
  EXPECT_EQ(out, expected);
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process();
  expected.assign(kBlock, 0.0);
  for (size_t i = 0; i < 6; ++i) expected[i] = 0.5;
  EXPECT_EQ(out, expected);

  p.onProcess = nullptr;
  // A latency change: the same line fades to its new delay of 8.
  slow.setFormat(44100.0, {{0, 0, 12}}); // latency change: the same line fades to 8
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process();
  ASSERT_EQ(p.getInputDelays().count, 1);
  EXPECT_EQ(p.getInputDelays()[0], line);
  EXPECT_TRUE(line->line.outputTap().fading);
  EXPECT_EQ(line->line.outputTap().currentDelay, 8u);
  EXPECT_EQ(line->line.outputTap().previousDelay, 6u);

  // A rate change makes every line anew, at once.
  for (auto& producer : producers) producer->setFormat(48000.0, {{producer.get() == &slow ? 0u : 1u, 0, producer.get() == &slow ? 12u : 4u}});
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process();
  ASSERT_EQ(p.getInputDelays().count, 1);
  EXPECT_FALSE(p.getInputDelays()[0]->line.outputTap().fading);
  EXPECT_EQ(p.getInputDelays()[0]->line.outputTap().currentDelay, 8u);
  EXPECT_EQ(p.getInputDelays()[0]->line.fadeLength(), 720u);
  EXPECT_EQ(p.getInputRate(), 48000.0);

  // reset restarts every line.
  EXPECT_FALSE(p.getInputDelays()[0]->line.isFresh());
  p.reset();
  EXPECT_TRUE(p.getInputDelays()[0]->line.isFresh());
}

TEST_F(CAudioProcessGather, ADelayedChannelArrivesLateFilledAsAsked) {
  for (CAudioProcessDefBase* def : {sum, avg}) {
    StubLeaf& p = consumerOf(def);
    producer(0, {{0, 0, 6}});
    producer(0, {{1, 0, 0}});
    std::vector<double> out;
    p.onProcess = [&](StubLeaf&) { out = seen(1); };
    deliver([](size_t, uint32_t, uint32_t i) { return i == 0 ? 2.0 : 1.0; });
    p.process();
    // childB ("sum") fills from its input's first sample, modTop does not.
    const double fill = def == sum ? 2.0 : 0.0;
    std::vector<double> expected(kBlock, 1.0);
    for (int i = 0; i < 6; ++i) expected[size_t(i)] = fill;
    expected[6] = 2.0;
    EXPECT_EQ(out, expected);
    TearDown();
  }
}

TEST_F(CAudioProcessGather, AContainerPassesItsPortsOnWithAReferenceEach) {
  StubLeaf& child = consumerOf(sum);
  StubContainer container;
  container.setup(&container.name, sum, nullptr, 0, false, 0, pool.get());
  StubLeaf source;
  source.connectOutput(&container, 0, 0);
  source.setFormat(44100.0, {{0, 5}, {1, 6}});
  container.forwardPort(0, &child, 0);
  source.deliver(pool.get(), kBlock, [](uint32_t k, uint32_t) { return double(k + 1); });
  container.gatherInputs();
  ASSERT_EQ(child.getInputLinks().count, 1);
  const CAudioProcessLink* forwarded = child.getInputLinks()[0];
  EXPECT_EQ(forwarded->channelCount, 2u);
  EXPECT_EQ(forwarded->entries[1].tag, 6u);
  EXPECT_EQ(forwarded->blockLength, kBlock);
  EXPECT_EQ(CTALVOBuffer::of(forwarded->entries[1].buffer)->refCount, 2u);
  std::vector<double> out;
  child.onProcess = [&](StubLeaf&) { out = seen(1); };
  child.process();
  container.releaseInputs();
  EXPECT_EQ(out, std::vector<double>(kBlock, 2.0));
  source.disconnectAll();
  container.disconnectAll();
}

TEST_F(CAudioProcessGather, TimedFlagsFireInTheUpdateStepsTheyAreDueIn) {
  StubLeaf& p = consumerOf(sum);
  producer(0, {{0}});
  uint8_t now = 0, later = 0;
  std::vector<std::pair<int, int>> fired;
  p.onUpdate = [&](StubLeaf&) { fired.emplace_back(now, later); };
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process(); // block 1 examines the inputs
  p.addTimedFlag(0.0, &now);
  p.addTimedFlag(double(kBlock) / 44100.0, &later);
  for (int block = 2; block <= 4; ++block) {
    deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
    p.process();
  }
  // Block 2 fires the first, block 3 the second; block 4 has nothing to update.
  EXPECT_EQ(fired, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}}));
}

TEST_F(CAudioProcessGather, AnEmptiedPortDisappearsAtTheNextExamination) {
  StubLeaf& p = consumerOf(sum);
  producer(0, {{0}});
  StubLeaf& side = producer(2, {{0}});
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process();
  EXPECT_NE(p.findPort(2), nullptr);
  side.disconnectAll();
  deliver([](size_t, uint32_t, uint32_t) { return 0.0; });
  p.process();
  EXPECT_EQ(p.findPort(2), nullptr);
  EXPECT_EQ(p.getPorts().count, 1);
}

} // namespace
} // namespace zel
