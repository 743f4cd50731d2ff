// The process graph container: automatic and defined links, link states,
// bypass states, nodes, pruning, the sort and its cycle line, removal, and
// children whose process cannot be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioGraphHarness.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::text;

class CAudioProcess : public ::testing::Test, public test::GraphHarness {
protected:
  void TearDown() override {
    finish();
    EXPECT_TRUE(pool.allIdle());
  }
  using Lines = std::vector<std::string>;
};

TEST_F(CAudioProcess, AShortNameIsUsedOnce) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/><test:leaf name="b"/></audio:process-def>)"), "");
  CAudioProcessChild* a = graph().findChild(CString("a"));
  CError* e = graph().addProcess(a->definition, CString("a"));
  ASSERT_NE(e, nullptr);
  const std::string lines = test::takeAllLines(e);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Duplicate audio process name 'a'.");
  EXPECT_NE(lines.find("// plugin.g\n"), std::string::npos);
  EXPECT_EQ(graph().getChildEntries().count, 2);
}

TEST_F(CAudioProcess, TheFirstBlockBuildsAnAutomaticChainThroughANode) {
  ASSERT_EQ(build(R"(<audio:process-def name="g" is-auto-links="true">
      <test:node name="n" bypass-state-id="-1"/><test:leaf name="a" bypass-state-id="-1"/>
      <test:leaf name="b" bypass-state-id="-1"/><test:leaf name="skip" is-outoforder="true"/></audio:process-def>)"),
            "");
  EXPECT_TRUE(graph().isDirty());
  EXPECT_EQ(wiring(), (Lines{"*/0->out/0"})); // no child yet: port 0 passes straight through
  EXPECT_EQ(block(), 2.0);
  EXPECT_FALSE(graph().isDirty());
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->b/0", "b->out/0"}));
  EXPECT_EQ(graph().findChild(CString("n"))->process, nullptr);
  EXPECT_EQ(graph().findChild(CString("skip"))->process, nullptr);
  EXPECT_EQ(graph().getSequence().count, 2);
  EXPECT_EQ(graph().getSequence()[0], graph().findChild(CString("a"))->process);
  EXPECT_EQ(block(), 2.0);
}

TEST_F(CAudioProcess, ABypassedChildIsSkippedAndDestroyed) {
  ASSERT_EQ(build(R"(<audio:process-def name="g" is-auto-links="true">
      <test:leaf name="a" bypass-state-id="-1"/><test:leaf name="b" bypass-state-id="7"/>
      <test:leaf name="c" bypass-state-id="-1"/>
      <audio:process-bypass-state name="off" id="7" param="b-off" value="1"/></audio:process-def>)"),
            "");
  EXPECT_EQ(block(), 3.0);
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->b/0", "b->c/0", "c->out/0"}));
  log.clear();
  setParam("b-off", 1.0);
  EXPECT_EQ(block(), 2.0);
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->c/0", "c->out/0"}));
  EXPECT_EQ(log, (Lines{"delete plugin.g.b"}));
  setParam("b-off", 0.0);
  EXPECT_EQ(block(), 3.0);
  EXPECT_EQ(log, (Lines{"delete plugin.g.b", "init plugin.g.b"}));
}

TEST_F(CAudioProcess, ANodeFeedsAChildsSecondPort) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:node name="n"/><test:leaf name="a"/>
      <audio:process-link name="l1" src="*" dst="n"/><audio:process-link name="l2" src="n/1" dst="a/1"/>
      <audio:process-link name="l3" src="*" dst="a"/><audio:process-link name="l4" src="a" dst="*"/>
      <audio:process-link name="l5" src="a" dst="nowhere"/><audio:process-link name="l6" src="*" dst="*"/>
      </audio:process-def>)"),
            "");
  test::ConsoleCapture console;
  block();
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "*/0->a/1", "a->out/0"}));
  EXPECT_EQ(leaf("a")->lastInputs, (std::vector<std::pair<uint32_t, double>>{{0, 0.0}, {1, 0.0}}));
  EXPECT_EQ(graph().getOutputInputs().count, 1);
  EXPECT_TRUE(graph().isInUse(nullptr));
  EXPECT_TRUE(console.lines().empty()); // an unknown destination is skipped silently
}

TEST_F(CAudioProcess, LinksFromTheInputToTheOutputNeverCount) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/>
      <audio:process-link name="l" src="*" dst="*"/></audio:process-def>)"),
            "");
  EXPECT_EQ(block(), 0.0); // the source, straight through
  EXPECT_EQ(graph().getOutputInputs().count, 0);
  EXPECT_FALSE(graph().isInUse(nullptr));
}

TEST_F(CAudioProcess, AChildThatTheInputDoesNotReachLosesItsCounts) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/><test:leaf name="b"/><test:leaf name="c"/>
      <audio:process-link name="l1" src="a" dst="b"/><audio:process-link name="l2" src="b" dst="*"/>
      <audio:process-link name="l3" src="b" dst="c"/><audio:process-link name="l4" src="c" dst="b/0"/>
      </audio:process-def>)"),
            "");
  // b and c lose their inputs; b still feeds the output, without an input
  // link of its own it skips its blocks.
  EXPECT_TRUE(std::isnan(block()));
  EXPECT_EQ(wiring(), (Lines{"b->out/0"}));
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(graph().findChild(CString(n))->inputs.count, 0) << n;
  EXPECT_FALSE(graph().isInUse(graph().findChild(CString("a"))));
  EXPECT_FALSE(graph().isInUse(graph().findChild(CString("c"))));
  EXPECT_EQ(leaf("b")->blocks, 0);
}

TEST_F(CAudioProcess, AConnectionAskedForTwiceSurvivesLosingOneLink) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/>
      <audio:process-link name="l1" src="*" dst="a"/><audio:process-link name="l2" src="a" dst="*"/>
      <audio:process-link name="l3" src="a" dst="*" bypass-state-id="7"/>
      <audio:process-bypass-state name="cut" id="7" param="cut" value="1"/></audio:process-def>)"),
            "");
  EXPECT_EQ(block(), 1.0);
  ASSERT_EQ(graph().getOutputInputs().count, 1);
  EXPECT_EQ(graph().getOutputInputs()[0].count, 2);
  const CAudioProcessLink* link = sink.getInputLinks()[0];
  log.clear();
  setParam("cut", 1.0);
  EXPECT_EQ(block(), 1.0);
  EXPECT_EQ(graph().getOutputInputs()[0].count, 1);
  EXPECT_EQ(sink.getInputLinks()[0], link);
  EXPECT_TRUE(log.empty());
}

TEST_F(CAudioProcess, LinkStatesSelectTheirLinks) {
  // No product tag makes a link state; one is added in code.
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/><test:leaf name="b"/>
      <audio:process-link name="l1" src="*" dst="a"/><audio:process-link name="l2" src="a" dst="*" state-id="1"/>
      <audio:process-link name="l3" src="a" dst="b" state-id="2"/><audio:process-link name="l4" src="b" dst="*" state-id="2"/>
      </audio:process-def>)"),
            "");
  static const CCreatorRecord kTags[] = {
      {"test:graph-link-state", &createObject<CAudioProcessLinkStateDef>, &CObject::registerHandlers},
      {"", nullptr, nullptr},
  };
  test::registerOnce(kTags);
  test::RootObject stateDefs;
  ASSERT_EQ(test::loadAudioElements(stateDefs, R"(<test:graph-link-state name="ls" param="plugin.route"/>)"), "");
  graph().addLinkState(dynamic_cast<CAudioProcessLinkStateDef*>(stateDefs->findObject(CString("ls"))));
  EXPECT_EQ(block(), 0.0); // no audio-side values: state -99999, nothing reaches the output
  CAudioParam* route = tree.collector()->getParam(CString("plugin.route"));
  route->setInfo(&info, nullptr, {nullptr, nullptr, 1});
  route->setValue(0, nullptr, nullptr, 1.4);
  EXPECT_EQ(block(), 1.0);
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->out/0"}));
  route->setValue(0, nullptr, nullptr, 1.5);
  EXPECT_EQ(block(), 2.0);
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->b/0", "b->out/0"}));
}

TEST_F(CAudioProcess, ChildrenFeedingEachOtherAreLeftOutWithALine) {
  name = CString("plugin.modMain");
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:leaf name="a"/><test:leaf name="b"/><test:leaf name="c"/>
      <audio:process-link name="l1" src="*" dst="a"/><audio:process-link name="l2" src="a" dst="b"/>
      <audio:process-link name="l3" src="b" dst="a/1"/><audio:process-link name="l4" src="b" dst="*"/>
      <audio:process-link name="l5" src="*" dst="c"/></audio:process-def>)"),
            "");
  test::ConsoleCapture console;
  block();
  EXPECT_EQ(console.lines(), (Lines{"process seq err // plugin.modMain"}));
  ASSERT_EQ(graph().getSequence().count, 1);
  EXPECT_EQ(graph().getSequence()[0], graph().findChild(CString("c"))->process);
  EXPECT_EQ(leaf("a")->blocks, 0);
}

TEST_F(CAudioProcess, RemovingAChildDropsItAtTheNextRebuild) {
  ASSERT_EQ(build(R"(<audio:process-def name="g" is-auto-links="true">
      <test:leaf name="a" bypass-state-id="-1"/><test:leaf name="b" bypass-state-id="-1"/></audio:process-def>)"),
            "");
  EXPECT_EQ(block(), 2.0);
  graph().removeProcess(CString("zzz"));
  EXPECT_FALSE(graph().isDirty());
  graph().removeProcess(CString("a"));
  EXPECT_TRUE(graph().isDirty());
  // Nothing wakes the update step but the next change of the inputs or parameters.
  source.setFormat(44100.0, {{0, 1}});
  EXPECT_EQ(block(), 1.0);
  EXPECT_EQ(graph().findChild(CString("a")), nullptr);
  EXPECT_EQ(graph().getChildEntries().count, 1);
  EXPECT_EQ(wiring(), (Lines{"*/0->b/0", "b->out/0"}));
}

TEST_F(CAudioProcess, AChildWithoutAProcessTakesPartInNothing) {
  ASSERT_EQ(build(R"(<audio:process-def name="g" is-auto-links="true">
      <test:leaf name="a" bypass-state-id="-1"/><test:leaf name="bad" fail-init="true" bypass-state-id="-1"/>
      <test:leaf name="c" bypass-state-id="-1"/></audio:process-def>)"),
            "");
  test::ConsoleCapture console;
  EXPECT_TRUE(std::isnan(block()));
  EXPECT_EQ(graph().findChild(CString("bad"))->process, nullptr);
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "c->out/0"}));
  EXPECT_EQ(leaf("c")->blocks, 0); // no input link: it skips its block
  EXPECT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Init fails on purpose.");
  EXPECT_TRUE(std::isnan(block()));
}

TEST_F(CAudioProcess, CyclesOfMainPortsAndOfNodesEnd) {
  ASSERT_EQ(build(R"(<audio:process-def name="g"><test:node name="n1"/><test:node name="n2"/><test:leaf name="a"/>
      <test:leaf name="b"/><test:leaf name="c"/>
      <audio:process-link name="l1" src="*" dst="n1"/><audio:process-link name="l2" src="n1" dst="n2"/>
      <audio:process-link name="l3" src="n2" dst="n1"/><audio:process-link name="l4" src="n1" dst="a"/>
      <audio:process-link name="l5" src="a" dst="*"/>
      <audio:process-link name="l6" src="b" dst="c"/><audio:process-link name="l7" src="c" dst="b"/>
      <audio:process-link name="l8" src="c" dst="*"/></audio:process-def>)"),
            "");
  EXPECT_EQ(block(), 1.0);
  // c is unfed but still feeds the output (it has no channels to give).
  EXPECT_EQ(wiring(), (Lines{"*/0->a/0", "a->out/0", "c->out/0"}));
}

} // namespace
} // namespace zel
