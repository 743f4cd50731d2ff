#include <gtest/gtest.h>

#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLink.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::groupValues;
using test::makeBlock;
using test::TestParamInfo;
using V = std::vector<double>;

TEST(CAudioParamLink, ReachTable) {
  struct Case {
    int32_t group, first, count;
    uint8_t mode, singleGroup, singleElement;
    int32_t linkGroup, linkElement;
    bool reached;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 1, 0, 3, -1, true},  // a single-group write reaches every group
      {0, 0, 1, 0, 0, 0, 3, -1, false},
      {2, 0, 1, 0, 0, 0, -1, -1, true},
      {9999, 0, 1, 1, 0, 0, 3, 7, true},
      {0, 0, 2, 1, 0, 0, 0, 4, true},   // mode 1 drops element 4
      {0, 0, 2, 0, 0, 0, 0, 4, false},
      {0, 0, 2, 0, 0, 0, 0, 1, true},
      {0, 0, 2, 0, 0, 0, 0, 2, false},
      {0, 3, 1, 0, 0, 0, 0, 2, false},  // before the write
      {0, 0, 1, 0, 0, 1, 0, 5, true},   // single-element write from 0
      {0, 1, 1, 0, 0, 1, 0, 5, false},
  };
  for (const Case& c : cases) {
    CAudioParamValueBlock b = makeBlock(c.group, c.first, V(size_t(c.count), 1.0), c.mode,
                                        CAudioParamFormat{1, 0, c.singleGroup, c.singleElement});
    CAudioParamLink link{};
    link.group = c.linkGroup;
    link.element = c.linkElement;
    EXPECT_EQ(link.isReachedBy(b), c.reached) << c.group << " " << c.first << "+" << c.count << " m" << int(c.mode)
                                              << " link " << c.linkGroup << "/" << c.linkElement;
  }
}

struct Process {
  uint8_t changed = 0;
  uint32_t mask = 0;
  CAudioParamLink* link = nullptr;
  const CAudioParamStorage* values = nullptr;
};

TEST(CAudioParamLink, AttachStartsWithTheGroupsHeld) {
  AudioParamTree tree;
  TestParamInfo info({.defValues = "1;2;3"});
  CAudioParam* p = tree.collector()->getParam(CString("p"));
  Process unformatted;
  unformatted.mask = 99;
  unformatted.link = p->attachProcess(&unformatted.changed, &unformatted.mask, -1, -1, &unformatted.values);
  EXPECT_EQ(unformatted.mask, 0u);
  EXPECT_EQ(unformatted.values, &p->getAudioValues());
  CAudioParamChangeContext immediate;
  immediate.immediate = 1;
  p->setInfo(&info, nullptr, immediate);
  EXPECT_EQ(p->getAudioValues().getGroupCount(), 3);
  EXPECT_EQ(unformatted.changed, 1); // immediate writes mark at once

  const int32_t groups[] = {-1, 1, 5};
  const uint32_t masks[] = {7, 2, 0};
  for (int i = 0; i < 3; ++i) {
    Process proc;
    proc.link = p->attachProcess(&proc.changed, &proc.mask, groups[i], -1, nullptr);
    EXPECT_EQ(proc.mask, masks[i]) << groups[i];
    EXPECT_EQ(proc.changed, 0);
    p->detachProcess(proc.link);
  }
  p->detachProcess(unformatted.link);
}

TEST(CAudioParamLink, BlockStartAppliesAndAccumulatesGroupBits) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  TestParamInfo info({.defValues = "1;2;3"});
  CAudioParam* p = c->getParam(CString("p"));
  p->setInfo(&info, nullptr, CAudioParamChangeContext{});
  c->processAudioChanges();
  Process every, group1, gone;
  every.link = p->attachProcess(&every.changed, &every.mask, -1, -1, nullptr);
  group1.link = p->attachProcess(&group1.changed, &group1.mask, 1, 0, nullptr);
  gone.link = p->attachProcess(&gone.changed, &gone.mask, -1, -1, nullptr);
  p->detachProcess(gone.link);
  every.mask = group1.mask = 0;

  const V five{5}, six{6};
  p->setValues(makeBlock(0, 0, five, 1, p->getValues().format), nullptr, CAudioParamChangeContext{});
  p->setValues(makeBlock(2, 0, six, 1, p->getValues().format), nullptr, CAudioParamChangeContext{});
  EXPECT_EQ(groupValues(p->getAudioValues(), 0), V{1}); // nothing before the block start
  c->processAudioChanges();
  EXPECT_EQ(groupValues(p->getAudioValues(), 0), V{5});
  EXPECT_EQ(groupValues(p->getAudioValues(), 2), V{6});
  EXPECT_EQ(every.changed, 1);
  EXPECT_EQ(every.mask, 0b101u); // both changes' bits
  EXPECT_EQ(group1.changed, 0);
  EXPECT_EQ(gone.changed, 0);
  c->processAudioChanges(); // an empty block start
  p->detachProcess(every.link);
  p->detachProcess(group1.link);
}

TEST(CAudioParamLink, PoolGrowsByPagesAndReusesRecords) {
  AudioParamTree tree;
  CAudioParam* p = tree.collector()->getParam(CString("p"));
  std::vector<Process> procs(CAudioParamCollector::kLinkPageSize + 1);
  for (Process& proc : procs) proc.link = p->attachProcess(&proc.changed, &proc.mask, -1, -1, nullptr);
  CAudioParamLink* middle = procs[7].link;
  p->detachProcess(middle);
  Process again;
  again.link = p->attachProcess(&again.changed, &again.mask, -1, -1, nullptr);
  EXPECT_EQ(again.link, middle);
  procs[7] = again;
  for (Process& proc : procs) p->detachProcess(proc.link);
}

// Queued changes merge while processing is stopped and stay apart while it
// runs; a taken list joins the queue the same way.
TEST(CAudioParamChangeList, QueueMergesOnlyWhileStopped) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  TestParamInfo info({.defValues = "0"});
  CAudioParam* p = c->getParam(CString("p"));
  p->setInfo(&info, nullptr, CAudioParamChangeContext{});
  c->processAudioChanges();
  const V one{1}, two{2};
  auto write = [&](const V& v) { p->setValues(makeBlock(0, 0, v, 1, p->getValues().format), nullptr, {}); };

  write(one);
  write(two);
  EXPECT_EQ(c->getQueuedChangeCount(), 1);
  c->processAudioChanges();
  tree.env()->setProcessing(true);
  write(one);
  write(two);
  EXPECT_EQ(c->getQueuedChangeCount(), 2);

  CAudioParamChangeList list;
  CAudioParamChangeContext collect{nullptr, &list, 0};
  p->setValues(makeBlock(0, 0, one, 1, p->getValues().format), nullptr, collect);
  EXPECT_EQ(c->getQueuedChangeCount(), 2);
  c->takeChangeList(list);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(c->getQueuedChangeCount(), 3);
  c->processAudioChanges();
  EXPECT_EQ(groupValues(p->getAudioValues(), 0), V{1});

  tree.env()->setProcessing(false);
  p->setValues(makeBlock(0, 0, two, 1, p->getValues().format), nullptr, collect);
  c->takeChangeList(list); // no queue: the list becomes it
  write(one);
  p->setValues(makeBlock(0, 0, two, 1, p->getValues().format), nullptr, collect);
  c->takeChangeList(list);
  EXPECT_EQ(c->getQueuedChangeCount(), 1);
  c->processAudioChanges();
  EXPECT_EQ(groupValues(p->getAudioValues(), 0), V{2});
}

} // namespace
} // namespace zel
