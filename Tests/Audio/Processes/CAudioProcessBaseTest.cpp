// The process base: change counters, connections and forwards of leaves and
// containers, the limit of a leaf's output links, parameter bindings,
// parameter filters and what a process gives back when it ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/CAudioParamFilter.h"
#include "Audio/Filters/CAudioParamFilterDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::StubContainer;
using test::StubLeaf;
using Process = zel::CAudioProcessBase;

// Every test has the data set's container definition, a collector and a
// stocked pool at hand.
class CAudioProcessBase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadProcessDefs(root), "");
    def = dynamic_cast<CAudioProcessDef*>(root->findObject(CString("audio.modTop")));
    ASSERT_NE(def, nullptr);
    env.collector = tree.collector();
    env.pool = pool.get();
  }
  void TearDown() override { EXPECT_TRUE(pool.allIdle()); }
  const CAudioParamAllocDef* alloc(int32_t index) { return def->getAllocations().find(index)->value; }

  test::RootObject root;
  test::SharedRootScope shared{root.get()};
  CAudioProcessDef* def = nullptr;
  test::AudioParamTree tree;
  test::StockedPool pool;
  CAudioProcessEnv env;
  CString fullName{"plugin.top"};
};


// The forwards of a container's port 0, as (target, target port).
std::vector<std::pair<Process*, uint32_t>> forwardsOf(Process& p) {
  std::vector<std::pair<Process*, uint32_t>> out;
  for (const CAudioProcessForward& f : p.getPort(0)->forwards) out.emplace_back(f.target, f.targetPort);
  return out;
}

TEST_F(CAudioProcessBase, CountersStartAtOneAndConnectingALeafRaisesTheConsumers) {
  StubLeaf producer, consumer;
  EXPECT_EQ(consumer.getChangeCounter(), 1u);
  EXPECT_EQ(consumer.getPort(0)->counter, 1u);
  EXPECT_EQ(consumer.getPorts().count, 1);
  // The constructed format (44.1 kHz, no channels) still differs from a new link's.
  producer.connectOutput(&consumer, 0, 0);
  EXPECT_EQ(consumer.getChangeCounter(), 2u);
  ASSERT_EQ(consumer.getInputLinks().count, 1);
  CAudioProcessLink* link = consumer.getInputLinks()[0];
  EXPECT_EQ(producer.getOutputLink(0), link);
  EXPECT_EQ(link->rate, 44100.0);

  // A link made directly raises nothing until a format arrives.
  StubLeaf other;
  CAudioProcessLink* direct = other.createInputLink(3, 1);
  EXPECT_EQ(other.getChangeCounter(), 1u);
  EXPECT_EQ(direct->outputIndex, 1u);
  EXPECT_EQ(other.getPorts().count, 2);

  // Formats: packed identifiers split into channel and output index.
  producer.setFormat(48000.0, {{0, 7, 3}, {17, 8, 0}});
  EXPECT_EQ(consumer.getChangeCounter(), 3u);
  EXPECT_EQ(link->channelCount, 2u);
  EXPECT_EQ(link->entries[1].channel, 1u);
  EXPECT_EQ(link->entries[1].index, 1u);
  EXPECT_EQ(link->slots[17], &link->entries[1]);
  producer.setFormat(48000.0, {{0, 7, 3}, {17, 8, 0}});
  EXPECT_EQ(consumer.getChangeCounter(), 3u); // unchanged: no raise

  producer.disconnectOutput(&consumer, 0, 1); // not connected: nothing
  EXPECT_EQ(consumer.getInputLinks().count, 1);
  producer.disconnectOutput(&consumer, 0, 0);
  EXPECT_EQ(consumer.getInputLinks().count, 0);
  EXPECT_EQ(consumer.getChangeCounter(), 4u);
  EXPECT_EQ(producer.getConnections().count, 0);
}

TEST_F(CAudioProcessBase, AContainerForwardsPortZeroWhileItHasNoChildren) {
  StubContainer container;
  StubLeaf consumer("consumer"), first("first"), second("second");
  container.connectOutput(&consumer, 2, 0);
  using Forwards = std::vector<std::pair<Process*, uint32_t>>;
  EXPECT_EQ(forwardsOf(container), (Forwards{{&consumer, 2}}));
  EXPECT_EQ(consumer.getPort(2)->links.count, 1);

  container.addChild(&first);
  EXPECT_EQ(forwardsOf(container), Forwards{});
  ASSERT_EQ(consumer.getPort(2)->links.count, 1);
  EXPECT_EQ(first.getOutputLink(0), consumer.getPort(2)->links[0]);
  container.addChild(&second);
  EXPECT_EQ(consumer.getPort(2)->links.count, 2);

  container.removeChild(&first);
  EXPECT_EQ(consumer.getPort(2)->links.count, 1);
  EXPECT_EQ(first.getConnections().count, 0);
  container.removeChild(&first); // not a child any more: nothing
  container.removeChild(&second);
  EXPECT_EQ(forwardsOf(container), (Forwards{{&consumer, 2}}));
  EXPECT_EQ(consumer.getPort(2)->links.count, 1);
  EXPECT_EQ(container.getChildren().count, 0);

  container.disconnectAll();
  EXPECT_EQ(forwardsOf(container), Forwards{});
  EXPECT_EQ(consumer.getInputLinks().count, 0);
}

TEST_F(CAudioProcessBase, UnforwardingPortZeroNeverRaisesTheCounter) {
  StubContainer container;
  StubLeaf child;
  container.forwardPort(0, &child, 0);
  container.forwardPort(1, &child, 1);
  const uint32_t before = container.getChangeCounter();
  container.unforwardPort(0, &child, 0);
  EXPECT_EQ(container.getChangeCounter(), before);
  container.unforwardPort(0, &child, 0); // gone: nothing
  container.unforwardPort(5, &child, 0); // no such port: nothing, and none made
  EXPECT_EQ(container.findPort(5), nullptr);
  container.unforwardPort(1, &child, 1);
  EXPECT_EQ(container.getChangeCounter(), before + 1);
  EXPECT_EQ(child.getInputLinks().count, 0);
}

TEST_F(CAudioProcessBase, ALeafRefusesASeventeenthOutputConnection) {
  test::ConsoleCapture console;
  StubLeaf producer("plugin.producer");
  std::vector<std::unique_ptr<StubLeaf>> consumers;
  for (int i = 0; i < 17; ++i) {
    consumers.push_back(std::make_unique<StubLeaf>());
    producer.connectOutput(consumers.back().get(), 0, 0);
  }
  EXPECT_EQ(producer.getConnections().count, 16);
  EXPECT_EQ(consumers[15]->getInputLinks().count, 1);
  EXPECT_EQ(consumers[16]->getInputLinks().count, 0);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("// plugin.producer"), std::string::npos) << console.lines()[0];
  producer.disconnectAll();
  EXPECT_EQ(consumers[0]->getInputLinks().count, 0);
}

TEST_F(CAudioProcessBase, ModuleParametersBindWhenDeclaredOrRenamed) {
  def->registerParams(fullName, env.collector);
  ASSERT_EQ(env.collector->addParamRemap(CString("plugin.top.mode"), CString("plugin.mode")), nullptr);
  StubLeaf p;
  p.setup(&fullName, def, &env, 1, false, 2, pool.get());
  const CAudioParamStorage *gain = nullptr, *mode = nullptr, *solo = nullptr, *scratch = nullptr;
  uint32_t gainMask = 5, modeMask = 5, soloMask = 5, scratchMask = 5;
  p.bindModuleParam(alloc(1), &mode, &modeMask);       // renamed
  p.bindModuleParam(alloc(0), &solo, &soloMask);       // declared only inside a group: unbound
  p.bindModuleParam(alloc(2), &scratch, &scratchMask); // declared, but not registering: unbound
  CAudioParamAllocDef* gainAlloc = nullptr;
  for (CObject* child : def->getChildren())
    if (child->getShortName().equals("allocGain")) gainAlloc = dynamic_cast<CAudioParamAllocDef*>(child);
  ASSERT_NE(gainAlloc, nullptr);
  p.bindModuleParam(gainAlloc, &gain, &gainMask); // declared and persistent

  EXPECT_EQ(gain, &env.collector->getParam(CString("plugin.top.gain"))->getAudioValues());
  EXPECT_EQ(mode, &env.collector->getParam(CString("plugin.mode"))->getAudioValues());
  EXPECT_NE(solo, nullptr);
  EXPECT_FALSE(solo->formatted);
  ASSERT_NE(scratch, nullptr);
  EXPECT_TRUE(scratch->formatted); // the definition's constant defaults

  // A block after a format change sets every bound and unbound mask word for
  // the update, then clears them; unbound words stay clear afterwards.
  uint32_t seen[4] = {};
  p.onUpdate = [&](StubLeaf&) {
    seen[0] = gainMask, seen[1] = modeMask, seen[2] = soloMask, seen[3] = scratchMask;
  };
  StubLeaf source;
  source.connectOutput(&p, 0, 0);
  source.setFormat(44100.0, {{0}});
  source.deliver(pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
  p.process();
  EXPECT_EQ(seen[0], ~0u);
  EXPECT_EQ(seen[1], ~0u);
  EXPECT_EQ(seen[2], ~0u);
  EXPECT_EQ(seen[3], ~0u);
  EXPECT_EQ(gainMask, 0u);
  EXPECT_EQ(soloMask, 0u);
  source.disconnectAll();
}

TEST_F(CAudioProcessBase, FiltersResolveTheirNamesAndAFailureKeepsNothing) {
  StubLeaf p;
  p.setup(&fullName, def, &env, 0, false, 0, pool.get());
  ASSERT_EQ(def->getFilterDefs().count, 2);
  EXPECT_EQ(p.createParamFilter(def->getFilterDefs()[0]->object, def->getFilterDefs()[0]->relativeName, def), nullptr);
  EXPECT_EQ(p.createParamFilter(def->getFilterDefs()[1]->object, def->getFilterDefs()[1]->relativeName, def), nullptr);
  ASSERT_EQ(p.getFilters().count, 2);
  auto names = [](const CArray<CAudioParam*>& params) {
    std::string s;
    for (const CAudioParam* param : params) s += test::text(param->getFullName()) + " ";
    return s;
  };
  EXPECT_EQ(names(p.getFilters()[0]->getSources()), "plugin.top.grp.solo ");
  EXPECT_EQ(names(p.getFilters()[0]->getDestinations()), "plugin.top.grp.solo-bypass ");
  EXPECT_EQ(names(p.getFilters()[1]->getDestinations()), "plugin.top-bypass ");

  test::RootObject bad;
  ASSERT_EQ(test::loadAudioElements(
                bad, R"(<audio:param-filter-bypass-group-solo name="tooMany" src="a,b,c,d,e,f,g,h,i,j" dst="c"/>)"),
            "");
  auto* tooManySources = dynamic_cast<CAudioParamFilterDef*>(bad->findObject(CString("tooMany")));
  ASSERT_NE(tooManySources, nullptr);
  CError* e = p.createParamFilter(tooManySources, CString(), def);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(test::takeAllLines(e).find("// plugin.top\n"), std::string::npos);
  EXPECT_EQ(p.getFilters().count, 2);
}

TEST_F(CAudioProcessBase, AnEndingProcessGivesBackItsRenamesAndLinks) {
  CAudioParamCollector* collector = env.collector;
  ASSERT_EQ(collector->addParamRemap(CString("plugin.top.a"), CString("plugin.b")), nullptr);
  ASSERT_EQ(collector->addParamRemap(CString("plugin.top.a"), CString("plugin.b")), nullptr);
  const CAudioParamStorage* values = nullptr;
  uint32_t mask = 0;
  {
    StubLeaf p;
    p.setup(&fullName, def, &env, 0, false, 0, pool.get());
    p.addRemapName(CString("plugin.top.a"));
    p.bindParamByName(CString("plugin.top.a"), &values, &mask, true, false);
    EXPECT_EQ(values, &collector->getParam(CString("plugin.b"))->getAudioValues());
  }
  EXPECT_EQ(collector->getRemapUseCount(CString("plugin.top.a")), 1);
  // The link went back with the process: a write reaches no mask word.
  mask = 0;
  collector->getParam(CString("plugin.b"))->setValue(0, nullptr, nullptr, 1.0);
  collector->processAudioChanges();
  EXPECT_EQ(mask, 0u);
}

} // namespace
} // namespace zel
