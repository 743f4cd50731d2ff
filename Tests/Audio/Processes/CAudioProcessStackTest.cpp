// The stack: chains per tag and per channel, level counts per tag, tags and
// ports that come and go, element and group indexes of the copies, and
// copies the factory cannot make.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/AudioGraphHarness.h"
#include "Support/ConsoleCapture.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;
using Inputs = std::vector<std::pair<uint32_t, double>>;

// A test leaf whose init fails at one element index ("fail-element").
class FailingLeafDef : public CAudioProcessDefBase {
public:
  class Leaf : public test::GraphLeaf {
  public:
    explicit Leaf(int32_t failElement) : GraphLeaf(false), m_failElement(failElement) {}
    [[nodiscard]] CError* init() override {
      failInit = getElement() == m_failElement;
      return GraphLeaf::init();
    }

  private:
    int32_t m_failElement;
  };
  [[nodiscard]] CError* init() override {
    if (CError* e = CAudioProcessDefBase::init()) return e;
    m_failElement = getAttrInt("fail-element");
    return nullptr;
  }
  CAudioProcessBase* newProcess() override { return new Leaf(m_failElement); }

protected:
  ~FailingLeafDef() override = default;

private:
  int32_t m_failElement = -1;
};

const CCreatorRecord kStackTags[] = {
    {"test:stack-failing", &createObject<FailingLeafDef>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// A stack "plugin.g" of test leaves between the harness's source and sink;
// every buffer is back in the pool when it ends.
class Stack : public test::GraphHarness {
public:
  Stack() { test::registerOnce(kStackTags); }
  ~Stack() {
    finish();
    EXPECT_TRUE(pool.allIdle());
  }

  zel::CAudioProcessStack& stack() { return *static_cast<zel::CAudioProcessStack*>(top); }

  // Builds a stack of test leaves with the extra attributes, fed with the
  // source's channels (channel, tag), and runs its first block.
  void buildStack(const std::string& attributes, std::initializer_list<test::StubChannel> channels) {
    ASSERT_EQ(build(R"(<test:leaf name="g" is-stacked="true" )" + attributes + "/>"), "");
    source.setFormat(44100.0, channels);
    run();
  }
  // "plugin.g.levels" for a group (the tag), described when needed.
  void setLevels(int32_t group, double levels) {
    CAudioParam* p = tree.collector()->getParam(name + ".levels");
    if (!p->getInfo()) p->setInfo(&info, nullptr, {nullptr, nullptr, 1});
    p->setValue(group, nullptr, nullptr, levels);
  }
  double run() {
    CFloatModeGuard guard;
    return block();
  }

  // "c<tag>.<level>.<entry>" of a copy.
  std::string nameOf(const CAudioProcessBase* p) {
    if (p == &sink) return "out";
    for (const CStackTagGroup* g : stack().getTagGroups())
      for (int32_t l = 0; l < g->levels.count; ++l)
        for (int32_t e = 0; e < g->levels[l]->entries.count; ++e)
          if (g->levels[l]->entries[e]->copy == p)
            return "c" + std::to_string(g->tag) + "." + std::to_string(l) + "." + std::to_string(e);
    return "?";
  }
  // The feeds ("*/0[0,1]->c0.0.0/0": port, the channels of the feed link's
  // format, copy and port), the copies' connections and the stack's
  // forwards, sorted.
  Lines wiring() {
    std::vector<const CAudioProcessBase*> copies;
    Lines feeds;
    for (const CStackTagGroup* g : stack().getTagGroups())
      for (const CStackLevel* level : g->levels)
        for (const CStackEntry* entry : level->entries) {
          if (!entry->copy) continue;
          copies.push_back(entry->copy);
          for (int32_t s = 0; s < entry->feeds.count; ++s) {
            const CAudioProcessLink* link = entry->feeds[s];
            if (!link) continue;
            std::string channels;
            for (uint32_t k = 0; k < link->channelCount; ++k)
              channels += (k ? "," : "") + std::to_string(link->entries[k].channel);
            const std::string port = std::to_string(g->sets[s]->portIndex);
            feeds.push_back("*/" + port + "[" + channels + "]->" + nameOf(entry->copy) + "/" + port);
          }
        }
    return edges(copies, named(), feeds);
  }
  Lines runOrder() { return namesOf(stack().getProcessList(), named()); }
  NameOf named() {
    return [this](const CAudioProcessBase* p) { return nameOf(p); };
  }
  test::GraphLeaf* copy(int32_t group, int32_t level, int32_t entry) {
    return static_cast<test::GraphLeaf*>(stack().getTagGroups()[group]->levels[level]->entries[entry]->copy);
  }
};

TEST(CAudioProcessStack, TwoChannelsOfOneTagMakeOneOrTwoChains) {
  struct Case {
    const char* attributes;
    Lines wiring;
    std::vector<Inputs> inputs; // of each level-0 copy
  } const cases[] = {
      {"", {"*/0[0,1]->c0.0.0/0", "c0.0.0->out/0"}, {{{0, 0.0}, {0, 0.0}}}},
      {R"(is-channel-stack="true")",
       {"*/0[0]->c0.0.0/0", "*/0[1]->c0.0.1/0", "c0.0.0->out/0", "c0.0.1->out/0"},
       {{{0, 0.0}}, {{0, 0.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Stack s;
    s.buildStack(c.attributes, {{0}, {1}});
    EXPECT_EQ(s.wiring(), c.wiring);
    EXPECT_EQ(s.stack().getFeeds().count, 2);
    for (size_t e = 0; e < c.inputs.size(); ++e) EXPECT_EQ(s.copy(0, 0, int32_t(e))->lastInputs, c.inputs[e]) << e;
    // Both channels reach the consumer, each through one copy.
    EXPECT_EQ(s.run(), 1.0);
    EXPECT_EQ(s.sink.getPort(0)->slotCount, 2u);
  }
}

TEST(CAudioProcessStack, LevelCountsPerTag) {
  Stack s;
  s.setLevels(0, 2);
  s.setLevels(1, 2);
  s.buildStack(R"(stack-param="levels")", {{0, 0}, {1, 1}});
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "*/0[1]->c1.0.0/0", "c0.0.0->c0.1.0/0", "c0.1.0->out/0",
                               "c1.0.0->c1.1.0/0", "c1.1.0->out/0"}));
  EXPECT_EQ(s.run(), 2.0);
  const CAudioProcessBase* tag0[] = {s.copy(0, 0, 0), s.copy(0, 1, 0)};
  const CAudioProcessBase* tag1[] = {s.copy(1, 0, 0), s.copy(1, 1, 0)};

  // Tag 1 gets a third level fed by its second; tag 0 stays as it was,
  // although the stack itself serves group 0.
  s.log.clear();
  s.setLevels(1, 3);
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "*/0[1]->c1.0.0/0", "c0.0.0->c0.1.0/0", "c0.1.0->out/0",
                               "c1.0.0->c1.1.0/0", "c1.1.0->c1.2.0/0", "c1.2.0->out/0"}));
  EXPECT_EQ(s.log, (Lines{"init plugin.g"}));
  EXPECT_EQ(s.copy(0, 0, 0), tag0[0]);
  EXPECT_EQ(s.copy(0, 1, 0), tag0[1]);
  EXPECT_EQ(s.copy(1, 0, 0), tag1[0]);
  EXPECT_EQ(s.copy(1, 1, 0), tag1[1]);
  EXPECT_EQ(s.runOrder(), (Lines{"c0.0.0", "c0.1.0", "c1.0.0", "c1.1.0", "c1.2.0"}));

  // Back to one level: the upper copies go.
  s.log.clear();
  s.setLevels(1, 1);
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "*/0[1]->c1.0.0/0", "c0.0.0->c0.1.0/0", "c0.1.0->out/0",
                               "c1.0.0->out/0"}));
  EXPECT_EQ(s.log, (Lines{"delete plugin.g", "delete plugin.g"}));

  // No level: the tag's channels reach no output.
  s.setLevels(1, 0);
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "c0.0.0->c0.1.0/0", "c0.1.0->out/0"}));
  EXPECT_EQ(s.sink.getPort(0)->slotCount, 1u);
  // And back from none: level 0 is fed again.
  s.setLevels(1, 1);
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "*/0[1]->c1.0.0/0", "c0.0.0->c0.1.0/0", "c0.1.0->out/0",
                               "c1.0.0->out/0"}));
  EXPECT_EQ(s.run(), 2.0);
}

TEST(CAudioProcessStack, AVanishedTagTakesItsGroupAlong) {
  Stack s;
  s.buildStack("", {{0, 0}, {1, 1}});
  ASSERT_EQ(s.stack().getTagGroups().count, 2);
  s.log.clear();
  s.source.setFormat(44100.0, {{0, 0}, {1, 0}});
  s.run();
  ASSERT_EQ(s.stack().getTagGroups().count, 1);
  EXPECT_EQ(s.stack().getTagGroups()[0]->tag, 0);
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0,1]->c0.0.0/0", "c0.0.0->out/0"}));
  EXPECT_EQ(s.log, (Lines{"delete plugin.g"}));
  // A new tag gets a group of its own, after the others.
  s.source.setFormat(44100.0, {{0, 5}, {1, 0}});
  s.run();
  ASSERT_EQ(s.stack().getTagGroups().count, 2);
  EXPECT_EQ(s.stack().getTagGroups()[1]->tag, 5);
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c5.0.0/0", "*/0[1]->c0.0.0/0", "c0.0.0->out/0", "c5.0.0->out/0"}));
}

TEST(CAudioProcessStack, CopiesServeTheirTagAndLevel) {
  Stack s;
  s.setLevels(3, 3);
  s.buildStack(R"(stack-param="levels" stack-index-shift="2")", {{0, 3}});
  for (int32_t l = 0; l < 3; ++l) {
    const test::GraphLeaf* c = s.copy(0, l, 0);
    EXPECT_EQ(c->getElement(), l + 2) << l;
    EXPECT_EQ(c->getGroup(), 3u) << l;
    EXPECT_TRUE(c->isInstance());
    EXPECT_EQ(&c->getFullName(), &s.name);
  }
}

TEST(CAudioProcessStack, ChannelsOfFurtherPorts) {
  Stack s;
  s.buildStack(R"(is-channel-stack="true")", {{0}});
  test::StubLeaf side{"side"};
  side.connectOutput(s.top, 1, 0);
  side.setFormat(44100.0, {{0}, {2}});
  side.deliver(s.pool.get(), 64, [](uint32_t k, uint32_t) { return 10.0 * (k + 1); });
  s.run();
  // Channel 0 comes through both ports into one chain; channel 2 only
  // through port 1, into a chain of its own that also has a port-1 link.
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "*/0[]->c0.0.1/0", "*/1[0]->c0.0.0/1", "*/1[2]->c0.0.1/1",
                               "c0.0.0->out/0", "c0.0.1->out/0"}));
  EXPECT_EQ(s.copy(0, 0, 0)->lastInputs, (Inputs{{0, 0.0}, {1, 10.0}}));
  EXPECT_EQ(s.copy(0, 0, 1)->lastInputs, (Inputs{{1, 20.0}}));
  EXPECT_EQ(s.copy(0, 0, 1)->getInputRate(), 44100.0);

  // The port goes: its set and the chain that served only its channel go
  // with it.
  s.log.clear();
  side.disconnectAll();
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "c0.0.0->out/0"}));
  EXPECT_EQ(s.log, (Lines{"delete plugin.g"}));
  EXPECT_EQ(s.stack().getTagGroups()[0]->channelTotal, 1);
  EXPECT_EQ(s.stack().getTagGroups()[0]->sets.count, 1);
}

TEST(CAudioProcessStack, ACopyTheFactoryCannotMakeIsLeftOut) {
  test::ConsoleCapture console;
  Stack s;
  s.setLevels(0, 3);
  ASSERT_EQ(s.build(R"(<test:stack-failing name="g" is-stacked="true" stack-param="levels" fail-element="1"/>)"), "");
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0[0]->c0.0.0/0", "c0.2.0->out/0"}));
  EXPECT_EQ(s.runOrder(), (Lines{"c0.0.0", "c0.2.0"}));
  EXPECT_EQ(s.stack().getTagGroups()[0]->levels[1]->entries[0]->copy, nullptr);
  const Lines lines = console.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Init fails on purpose."), 1);
  // The level above the gap has no input: it skips its blocks.
  s.run();
  EXPECT_EQ(s.copy(0, 2, 0)->blocks, 0);
  EXPECT_EQ(s.copy(0, 0, 0)->blocks, 2);
}

TEST(CAudioProcessStack, ResetAndDisconnectReachEveryCopy) {
  Stack s;
  s.setLevels(0, 2);
  s.buildStack(R"(stack-param="levels" is-channel-stack="true")", {{0}, {1}});
  s.stack().reset();
  s.stack().disconnectAll();
  for (const CAudioProcessBase* p : s.stack().getProcessList()) EXPECT_EQ(p->getConnections().count, 0);
  EXPECT_EQ(s.sink.getInputLinks().count, 0);
}

} // namespace
} // namespace zel
