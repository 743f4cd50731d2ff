#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUndoData.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"
#include "Support/ConsoleCapture.h"
#include "Support/LockHolder.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::groupTexts;
using test::groupValues;
using test::makeBlock;
using test::TestParamInfo;
using test::UpdateRecorder;
using V = std::vector<double>;

const CAudioParamChangeContext kNoContext{};

// A collector and parameters described in code.
struct Params {
  AudioParamTree tree;
  CAudioParam* make(const char* name, const TestParamInfo& info) {
    CAudioParam* p = tree.collector()->getParam(CString(name));
    p->setInfo(&info, nullptr, kNoContext);
    return p;
  }
  // Every group's values.
  static std::vector<V> groups(const CAudioParamStorage& s) {
    std::vector<V> all;
    for (int32_t g = 0; g < s.getGroupCount(); ++g) all.push_back(groupValues(s, g));
    return all;
  }
  void write(CAudioParam* p, int32_t group, int32_t first, const V& values, uint8_t mode,
             const CAudioParamChangeContext& context = kNoContext) {
    p->setValues(makeBlock(group, first, values, mode, p->getValues().format), nullptr, context);
  }
};

TEST(CAudioParam, SetInfoWritesTheDefaultsOnceAndKeepsEqualDescriptions) {
  Params t;
  TestParamInfo info({.name = "p", .defValues = "1,2;3"});
  CAudioParam* p = t.make("plugin.p", info);
  EXPECT_EQ(Params::groups(p->getValues()), (std::vector<V>{{1, 2}, {3}}));
  EXPECT_EQ(Params::groups(p->getResetValues()), (std::vector<V>{{1, 2}, {3}}));
  EXPECT_EQ(p->getValues().getDefaultElementCount(), 2);
  t.tree.collector()->processAudioChanges();
  EXPECT_EQ(Params::groups(p->getAudioValues()), (std::vector<V>{{1, 2}, {3}}));

  t.write(p, 0, 0, {9}, 1);
  TestParamInfo same({.name = "p", .defValues = "5"});
  p->setInfo(&same, nullptr, kNoContext);
  EXPECT_EQ(groupValues(p->getValues(), 0), V{9});
  TestParamInfo renamed({.name = "q", .defValues = "5"});
  p->setInfo(&renamed, nullptr, kNoContext);
  EXPECT_EQ(Params::groups(p->getValues()), (std::vector<V>{{5}}));
}

TEST(CAudioParam, GapWriteIsOneBlockFromTheGroupEnd) {
  Params t;
  TestParamInfo info({.defValues = "10,11,12,13,14"});
  CAudioParam* p = t.make("p", info);
  t.write(p, 0, 0, {1, 2}, 1);
  UpdateRecorder seen(t.tree.collector(), p);
  t.write(p, 0, 5, {9}, 0);
  ASSERT_EQ(seen.seen.size(), 1u);
  EXPECT_EQ(seen.seen[0].first, 2);
  EXPECT_EQ(seen.seen[0].count, 4);
  EXPECT_EQ(seen.seen[0].values, (V{12, 13, 14, 9}));
  EXPECT_EQ(groupValues(p->getValues(), 0), (V{1, 2, 12, 13, 14, 9}));
}

// A block the values would ignore must not reach listeners, filters or the
// audio side.
TEST(CAudioParam, IgnoredBlockReachesNobody) {
  Params t;
  TestParamInfo info({.defValues = "1"});
  CAudioParam* p = t.make("p", info);
  t.tree.collector()->processAudioChanges();
  UpdateRecorder seen(t.tree.collector(), p);
  p->setValues(makeBlock(0, 0, {7, 8}, 1, test::floatFormat(2)), nullptr, kNoContext);
  CAudioParam* bare = t.tree.collector()->getParam(CString("bare"));
  UpdateRecorder seenBare(t.tree.collector(), bare);
  bare->setValues(makeBlock(0, 0, {7}, 1, test::floatFormat()), nullptr, kNoContext);
  EXPECT_TRUE(seen.seen.empty());
  EXPECT_TRUE(seenBare.seen.empty());
  t.tree.collector()->processAudioChanges();
  EXPECT_EQ(groupValues(p->getAudioValues(), 0), V{1});
  EXPECT_EQ(bare->getAudioValues().formatted, 0);
}

// Deferred writes (the audio thread's): the listeners hear nothing during
// the writes; a delivery sends one update per parameter, oldest first, over
// the values as they are then. A parameter whose lock is busy keeps its
// update pending in place while the others go.
TEST(CAudioParam, DeferredWritesAreHeardOncePerParameterWhenDelivered) {
  Params t;
  CAudioParamCollector* c = t.tree.collector();
  TestParamInfo info({.defValues = "0,0,0,0,0,0;0"});
  CAudioParam* a = t.make("a", info);
  CAudioParam* b = t.make("b", info);
  CAudioParam* busy = t.make("busy", info);
  std::vector<test::SeenUpdate> log;
  UpdateRecorder seenA(c, a, &log), seenB(c, b, &log), seenBusy(c, busy, &log);
  CAudioParamChangeContext deferred;
  deferred.deferred = 1;
  const int editor = 0, host = 0;
  auto write = [&](CAudioParam* p, int32_t group, int32_t first, const V& values, uint8_t mode, const void* from) {
    CAudioParamValueBlock block = makeBlock(group, first, values, mode, p->getValues().format);
    block.originator = from;
    p->setValues(block, nullptr, deferred);
  };
  struct Case {
    const char* name;
    std::function<void()> writes;
    // What b is heard with: originator, group, first, count, mode.
    const void* originator;
    int32_t group, first, count;
    uint8_t mode;
  } cases[] = {
      {"ranges join", [&] { write(b, 0, 1, {1}, 0, &host); write(b, 0, 4, {4, 5}, 0, &host); }, &host, 0, 1, 5, 0},
      {"a write to the group's end reaches the end as it is now",
       [&] { write(b, 0, 3, {3}, 0, &host); write(b, 0, 1, {1, 2}, 1, &host); }, &host, 0, 1, 2, 1},
      {"other writers: no originator", [&] { write(b, 0, 0, {7}, 0, &host); write(b, 0, 0, {8}, 0, &editor); },
       nullptr, 0, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    write(a, 0, 2, {9}, 0, &host);
    k.writes();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(c->deliverDeferredUpdates(), 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].param, a);
    EXPECT_EQ(log[1].param, b);
    const test::SeenUpdate& u = log[1];
    EXPECT_EQ(u.originator, k.originator);
    EXPECT_EQ(u.group, k.group);
    EXPECT_EQ(u.first, k.first);
    EXPECT_EQ(u.count, k.count);
    EXPECT_EQ(u.mode, k.mode);
    const V now = groupValues(b->getValues(), k.group);
    EXPECT_EQ(u.values, V(now.begin() + k.first, now.begin() + k.first + k.count));
    log.clear();
    EXPECT_EQ(c->deliverDeferredUpdates(), 0);
    EXPECT_TRUE(log.empty()) << "heard twice";
  }

  // Writes of two groups: every group is heard, whole.
  write(b, 0, 0, {1}, 0, &host);
  write(b, 1, 0, {2}, 0, &host);
  c->deliverDeferredUpdates();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].group, 0);
  EXPECT_EQ(log[0].values, groupValues(b->getValues(), 0));
  EXPECT_EQ(log[1].group, 1);
  EXPECT_EQ(log[1].values, V{2});

  // The busy one stays first in line; a later write of it joins its update.
  log.clear();
  write(busy, 0, 0, {5}, 0, &host);
  write(a, 0, 0, {6}, 0, &host);
  test::LockHolder holder([busy](auto wait) {
    CAudioParamLockGuard guard(busy, nullptr);
    wait();
  });
  EXPECT_EQ(c->deliverDeferredUpdates(), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].param, a);
  holder.release();
  write(b, 0, 0, {3}, 0, &host);
  write(busy, 0, 1, {4}, 0, &host);
  EXPECT_EQ(c->deliverDeferredUpdates(), 0);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].param, busy);
  EXPECT_EQ(log[1].values, (V{5, 4}));
  EXPECT_EQ(log[2].param, b);
}

TEST(CAudioParam, SetValueAndGetValue) {
  Params t;
  TestParamInfo info({.defValues = "4,5,6"});
  CAudioParam* p = t.make("p", info);
  EXPECT_DOUBLE_EQ(p->getValue(3, 1), 5.0); // a missing group reads its defaults
  UpdateRecorder seen(t.tree.collector(), p);
  p->setValue(0, nullptr, nullptr, 2.5);
  EXPECT_EQ(groupValues(p->getValues(), 0), V{2.5});
  ASSERT_EQ(seen.seen.size(), 1u);
  EXPECT_EQ(seen.seen[0].originator, p);
  EXPECT_DOUBLE_EQ(p->getValue(0, 2), 6.0);
  EXPECT_DOUBLE_EQ(t.tree.collector()->getParam(CString("bare"))->getValue(0, 0), 0.0);

  TestParamInfo text({.dataType = 1, .defValues = "a"});
  CAudioParam* s = t.make("s", text);
  s->setValue(0, nullptr, nullptr, 1.0);
  EXPECT_EQ(groupTexts(s->getValues(), 0), std::vector<std::string>{"a"});
}

TEST(CAudioParam, ResetCases) {
  struct Case {
    int32_t group, element;
    bool fromFirst;
    std::vector<V> expected;
  };
  const Case cases[] = {
      {-1, -1, false, {{1, 2}, {}, {}}}, // groups without reset values are emptied
      {1, -1, false, {{5, 6, 7}, {}, {5, 6, 7}}},
      {0, 1, false, {{5, 2, 7}, {5, 6, 7}, {5, 6, 7}}},
      {0, 1, true, {{5, 1, 7}, {5, 6, 7}, {5, 6, 7}}},
      {1, 4, false, {{5, 6, 7}, {5, 6, 7, 1, 1}, {5, 6, 7}}}, // gap element by element
      {5, 0, false, {{5, 6, 7}, {5, 6, 7}, {5, 6, 7}}},       // beyond the groups: nothing
  };
  for (const Case& c : cases) {
    Params t;
    TestParamInfo info({.defValues = "1,2"});
    CAudioParam* p = t.make("p", info);
    for (int32_t g = 0; g < 3; ++g) t.write(p, g, 0, {5, 6, 7}, 1);
    p->reset(c.group, c.element, nullptr, kNoContext, c.fromFirst);
    EXPECT_EQ(Params::groups(p->getValues()), c.expected) << c.group << "/" << c.element;
  }
}

TEST(CAudioParam, ResetToDefaults) {
  struct Case {
    int32_t group, element;
    std::vector<V> expected;
    int32_t defaults;
  };
  const Case cases[] = {
      {1, 3, {{5, 6, 7}, {5, 6, 7, 1}}, 2}, // element 0's default into element 3
      {-1, -1, {{1, 2}, {}}, 2},
      {1, -1, {{5, 6, 7}, {}}, 2},
      {9999, -1, {{1, 2}}, 2},
      {9999, 0, {{1}}, 1},
      {9999, 2, {{1, 2, 1}}, 3}, // one more default element
  };
  for (const Case& c : cases) {
    Params t;
    TestParamInfo info({.defValues = "1,2"});
    CAudioParam* p = t.make("p", info);
    for (int32_t g = 0; g < 2; ++g) t.write(p, g, 0, {5, 6, 7}, 1);
    p->resetToDefaults(c.group, c.element, 0, nullptr, kNoContext);
    EXPECT_EQ(Params::groups(p->getValues()), c.expected) << c.group << "/" << c.element;
    EXPECT_EQ(p->getValues().getDefaultElementCount(), c.defaults) << c.group << "/" << c.element;
  }

  Params t;
  TestParamInfo info({.defValues = "1,2"});
  CAudioParam* p = t.make("plugin.p", info);
  test::ConsoleCapture console;
  p->resetToDefaults(9999, 5, 0, nullptr, kNoContext);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Unexpected Element 5 (expected 2), param 'plugin.p'. // plugin.p"});
  EXPECT_EQ(Params::groups(p->getValues()), (std::vector<V>{{1, 2}}));
}

TEST(CAudioParam, LoadStateIntoOneElementOrEveryGroup) {
  Params t;
  TestParamInfo info({.name = "p", .defValues = "1", .minimum = 0, .maximum = 100});
  CAudioParam* source = t.make("src", info);
  t.write(source, 0, 0, {8, 9}, 1);
  t.write(source, 1, 0, {200}, 1);
  CAudioParam* p = t.make("p", info);
  for (int32_t g = 0; g < 3; ++g) t.write(p, g, 0, {5, 6, 7}, 1);

  // The first element of a one-group blob goes into element 2 of group 1.
  CByteBuffer group0 = source->saveState(nullptr, 0);
  EXPECT_EQ(test::takeMessage(p->loadState(group0, nullptr, false, kNoContext, 1, 2, 0)), "");
  EXPECT_EQ(groupValues(p->getValues(), 1), (V{5, 6, 8}));

  // Every group, clamped, recorded for undo although the description is not
  // storable; the vanished group is recorded as removed.
  CAudioParamUndoData undo;
  CAudioParamChangeContext context{&undo, nullptr, 0};
  UpdateRecorder seen(t.tree.collector(), p);
  EXPECT_EQ(test::takeMessage(p->loadState(source->saveState(nullptr, -1), nullptr, false, context, -1, -1, 0)), "");
  EXPECT_EQ(Params::groups(p->getValues()), (std::vector<V>{{8, 9}, {100}}));
  ASSERT_EQ(seen.seen.size(), 3u);
  EXPECT_EQ(seen.seen[2].group, 2);
  EXPECT_EQ(seen.seen[2].count, 0);
  CAudioParamUndoItem* item = undo.findItem(CString("p"));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->blocks.count, 3);
  EXPECT_EQ(item->blocks[2]->beforeCount, 3);
  EXPECT_EQ(item->blocks[2]->afterCount, 0);
  EXPECT_EQ(item->blocks[1]->afterCount, 1);

  // Into the reset values only.
  t.write(source, 0, 0, {42}, 1);
  EXPECT_EQ(test::takeMessage(p->loadState(source->saveState(nullptr, 0), nullptr, true, kNoContext, -1, -1, 0)), "");
  EXPECT_EQ(groupValues(p->getValues(), 0), (V{8, 9}));
  p->reset(0, -1, nullptr, kNoContext, false);
  EXPECT_EQ(groupValues(p->getValues(), 0), (V{42}));
}

TEST(CAudioParam, BadStateChangesNothing) {
  Params t;
  TestParamInfo info({.name = "p", .defValues = "1,2"});
  TestParamInfo text({.name = "s", .dataType = 1, .defValues = "x"});
  CAudioParam* p = t.make("plugin.p", info);
  CAudioParam* s = t.make("plugin.s", text);
  CByteBuffer good = p->saveState(nullptr, -1);
  CByteBuffer truncated = test::byteBuffer(good.getData(), good.getSize() - 3);
  CByteBuffer otherType = s->saveState(nullptr, -1);
  t.write(p, 0, 0, {5}, 1);
  UpdateRecorder seen(t.tree.collector(), p);
  for (const CByteBuffer* blob : {&truncated, &otherType})
    for (int32_t group : {-1, 0}) {
      const std::string lines = test::takeAllLines(p->loadState(*blob, nullptr, false, kNoContext, group, -1, 0));
      EXPECT_NE(lines.find("plugin.p"), std::string::npos) << lines;
      EXPECT_EQ(test::takeMessage(p->loadState(*blob, nullptr, true, kNoContext, group, -1, 0)).empty(), false);
    }
  EXPECT_EQ(Params::groups(p->getValues()), (std::vector<V>{{5}}));
  EXPECT_EQ(Params::groups(p->getResetValues()), (std::vector<V>{{1, 2}}));
  EXPECT_TRUE(seen.seen.empty());
}

TEST(CAudioParam, StringsAndRawValues) {
  Params t;
  TestParamInfo text({.name = "s", .dataType = 1, .defValues = "x"});
  TestParamInfo raw({.name = "r", .dataType = 2, .defValues = "-"});
  TestParamInfo number({.name = "f", .defValues = "0"});
  CAudioParam* s = t.make("s", text);
  CAudioParam* r = t.make("r", raw);
  CAudioParam* f = t.make("f", number);

  EXPECT_EQ(test::takeMessage(s->setString(0, 2, CString("two"), nullptr, nullptr, kNoContext)), "");
  EXPECT_EQ(groupTexts(s->getValues(), 0), (std::vector<std::string>{"x", "x", "two"}));
  EXPECT_EQ(test::text(s->getString(0, 2)), "two");
  EXPECT_EQ(test::text(s->getString(4, 0)), "x");
  EXPECT_EQ(test::text(f->getString(0, 0)), "");

  // The longest text a state can carry is accepted, one byte more refused.
  EXPECT_EQ(test::takeMessage(s->setString(0, 0, CString(std::string(61440, 'a').c_str()), nullptr, nullptr, kNoContext)),
            "");
  EXPECT_EQ(test::takeMessage(s->setString(0, 1, CString(std::string(61441, 'b').c_str()), nullptr, nullptr, kNoContext)),
            "A text of 61441 bytes is longer than a parameter holds (at most 61440 bytes).");
  EXPECT_EQ(s->getString(0, 1).getLength(), 1);
  CAudioParam* copy = t.make("copy", text);
  EXPECT_EQ(test::takeMessage(copy->loadState(s->saveState(nullptr, -1), nullptr, false, kNoContext, -1, -1, 0)), "");
  EXPECT_EQ(copy->getString(0, 0).getLength(), 61440);
  EXPECT_EQ(test::text(copy->getString(0, 2)), "two");

  CByteBuffer bytes = test::byteBuffer("abc", 3);
  r->setRaw(0, 0, bytes, nullptr, nullptr, kNoContext);
  EXPECT_EQ(bytes.getSize(), 0u);
  const CByteBuffer& stored = r->getValues().data.getRaw(int32_t(r->getValues().getValue(0, 0, 0)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.getData()), stored.getSize()), "abc");
  EXPECT_EQ(test::takeMessage(f->setString(0, 0, CString("no"), nullptr, nullptr, kNoContext)), "");
  EXPECT_EQ(groupValues(f->getValues(), 0), V{0});
}

TEST(CAudioParam, UndoRecordsStorableWritesOnly) {
  Params t;
  TestParamInfo storable({.name = "a", .defValues = "1", .storable = true});
  TestParamInfo plain({.name = "b", .defValues = "1"});
  CAudioParam* a = t.make("a", storable);
  CAudioParam* b = t.make("b", plain);
  CAudioParamUndoData undo;
  CAudioParamChangeContext context{&undo, nullptr, 0};
  t.write(a, 0, 0, {2}, 1, context);
  t.write(a, 0, 0, {3}, 1, context);
  t.write(b, 0, 0, {2}, 1, context);
  EXPECT_EQ(undo.getItemCount(), 1);
  CAudioParamUndoItem* item = undo.findItem(CString("a"));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->blocks.count, 1);
  EXPECT_EQ(item->blocks[0]->before[0], 1);
  EXPECT_EQ(item->blocks[0]->after[0], 3);
}

} // namespace
} // namespace zel
