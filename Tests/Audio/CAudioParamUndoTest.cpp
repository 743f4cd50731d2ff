/*
 * Drives an undo object on a small parameter tree and checks the history it keeps. The fixture
 * writes values under a change context that carries an undo entry, so the parameters record
 * themselves into it, and then submits the entry. getHistory reports the names and the position,
 * where 0 is the start and n means that the first n entries are applied; setHistoryPos replays
 * entries to reach a position. On that basis the tests cover the entry limit, merging, the redo
 * tail, and copying or swapping whole histories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CStringArray.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"
#include "Support/TestParamUndo.h"

namespace zel {
namespace {

using test::floatFormat;
using test::makeBlock;
using test::TestParamInfo;

// A tree with an undo object and storable float parameters "plugin.a" and
// "plugin.b".
class UndoFixture {
public:
  // countMax is attribute text, and null stands for an absent attribute.
  explicit UndoFixture(const char* countMax = "32") {
    undo = test::addTestUndo(tree.root(), "undo", "^param-collector", countMax);
    // Both parameters share the one info, whose default "0" is the value that undoing all edits
    // brings back.
    for (CAudioParam* p : {a(), b()}) p->setInfo(&info, nullptr, CAudioParamChangeContext{});
  }
  CAudioParam* a() { return tree.collector()->getParam(CString("plugin.a")); }
  CAudioParam* b() { return tree.collector()->getParam(CString("plugin.b")); }

  // One action writing value into group 0 of each parameter given.
  CAudioParamUndoData* edit(std::vector<CAudioParam*> params, double value, uint8_t mergeFlag = 0,
                            int32_t mergeId = -1, const char* name = "edit") {
    // The caller holds the entry until it is passed to submitUndoData.
    auto* entry = new CAudioParamUndoData();
    entry->name = CString(name);
    entry->mergeFlag = mergeFlag;
    entry->mergeId = mergeId;
    CAudioParamChangeContext context;
    // The context is the link between write and history: setValues records into this entry, so no
    // test here calls recordBefore or recordAfter itself.
    context.undo = entry;
    const std::vector<double> v{value};
    for (CAudioParam* p : params) p->setValues(makeBlock(0, 0, v, 1, floatFormat()), nullptr, context);
    return entry;
  }
  void submit(std::vector<CAudioParam*> params, double value, uint8_t mergeFlag = 0, int32_t mergeId = -1,
              const char* name = "edit") {
    // The entry is given away here; no test deletes one after submitting it, not even an empty one
    // that is discarded.
    undo->submitUndoData(edit(params, value, mergeFlag, mergeId, name));
  }
  std::vector<std::string> history(int32_t* position = nullptr) {
    CStringArray names;
    // Starts at -1, which is no valid position, so a position that was never set would show.
    int32_t pos = -1;
    undo->getHistory(names, pos);
    if (position) *position = pos;
    std::vector<std::string> out;
    for (const CString* n : names) out.push_back(test::text(*n));
    return out;
  }

  test::AudioParamTree tree;
  TestParamInfo info{{.name = "test.undo", .defValues = "0", .storable = true}};
  test::TestParamUndo* undo = nullptr;
};

TEST(CAudioParamUndo, CountMaxFallsBackToFour) {
  const struct {
    const char* attr;
    int32_t countMax;
  } cases[] = {{"3", 4}, {"0", 4}, {nullptr, 4}, {"5", 5}, {"32", 32}};
  // Texts below four ("3", "0") and an absent attribute give 4, while 5 and 32 are taken as they
  // are.
  for (const auto& c : cases) {
    UndoFixture f(c.attr);
    EXPECT_EQ(f.undo->getUndoCountMax(), c.countMax) << (c.attr ? c.attr : "absent");
  }
}

TEST(CAudioParamUndo, FullHistoryDropsTheOldest) {
  UndoFixture f;
  // With a limit of 32, the 33rd submit pushes out "e1", so the names run from "e2" to "e33".
  for (int i = 1; i <= 33; ++i) f.submit({f.a()}, i, 0, -1, ("e" + std::to_string(i)).c_str());
  int32_t position = 0;
  const auto names = f.history(&position);
  ASSERT_EQ(names.size(), 33u); // start + 32 entries
  EXPECT_EQ(names[0], "Undo history start");
  EXPECT_EQ(names[1], "e2");
  EXPECT_EQ(names[32], "e33");
  EXPECT_EQ(position, 32);
  // The submit that dropped an entry counts as a change like the others, hence 33 and not 32.
  EXPECT_EQ(f.undo->changes, 33);
}

TEST(CAudioParamUndo, EmptyEntryIsDiscardedSilently) {
  UndoFixture f;
  int32_t position = -1;
  EXPECT_EQ(f.history(&position), std::vector<std::string>{"Undo history start"});
  EXPECT_EQ(position, 0);
  // No parameter has recorded into this entry, so there is nothing to undo; it neither joins the
  // history nor counts as a change.
  f.undo->submitUndoData(new CAudioParamUndoData());
  EXPECT_EQ(f.undo->changes, 0);
  EXPECT_EQ(f.history().size(), 1u);
}

TEST(CAudioParamUndo, UndoAllThenRedoAll) {
  UndoFixture f;
  // The values (a, b) by position are 0: (0, 0), 1: (1, 0), 2: (2, 2), 3: (2, 3).
  f.submit({f.a()}, 1);
  f.submit({f.a(), f.b()}, 2);
  f.submit({f.b()}, 3);
  f.undo->setHistoryPos(0, true);
  EXPECT_EQ(f.a()->getValue(0, 0), 0);
  EXPECT_EQ(f.b()->getValue(0, 0), 0);
  int32_t position = -1;
  f.history(&position);
  EXPECT_EQ(position, 0);
  // Undo records nothing: the history is unchanged.
  EXPECT_EQ(f.history().size(), 4u);
  f.undo->setHistoryPos(3, false);
  EXPECT_EQ(f.a()->getValue(0, 0), 2);
  EXPECT_EQ(f.b()->getValue(0, 0), 3);
  // Going from 3 to 1 undoes two entries: the third returns b to 2, then the second returns a to 1
  // and b to 0.
  f.undo->setHistoryPos(1, true);
  EXPECT_EQ(f.a()->getValue(0, 0), 1);
  EXPECT_EQ(f.b()->getValue(0, 0), 0);
  // Out of range and no-op targets change nothing.
  const int before = f.undo->changes;
  // -1 lies before the start, 4 is beyond the three entries, and 1 is the current position.
  for (int32_t target : {-1, 4, 1}) f.undo->setHistoryPos(target, true);
  EXPECT_EQ(f.undo->changes, before);
  EXPECT_EQ(f.a()->getValue(0, 0), 1);
  // The replay reached the audio side as changes.
  EXPECT_GT(f.tree.collector()->getQueuedChangeCount(), 0);
}

TEST(CAudioParamUndo, MergedGestureUndoesToTheValueBeforeTheFirst) {
  UndoFixture f;
  f.submit({f.a()}, 1, 1, 7);
  f.submit({f.a()}, 2, 1, 7);
  f.submit({f.a()}, 3, 1, 7);
  // Flag and id match, so the three submits share one entry; the other name is the start.
  EXPECT_EQ(f.history().size(), 2u);
  f.undo->setHistoryPos(0, true);
  EXPECT_EQ(f.a()->getValue(0, 0), 0);
  // Redo goes straight to the last value, 3; the steps 1 and 2 are no longer reachable.
  f.undo->setHistoryPos(1, true);
  EXPECT_EQ(f.a()->getValue(0, 0), 3);
}

TEST(CAudioParamUndo, MergeNeedsTheSameParametersAndIds) {
  const struct {
    const char* what;
    bool secondTouchesB;
    uint8_t secondFlag;
    int32_t secondId;
    size_t entries;
  } cases[] = {
      {"same", false, 1, 7, 1},
      {"one more parameter", true, 1, 7, 2},
      {"other merge id", false, 1, 8, 2},
      {"no merge flag", false, 0, 7, 2},
  };
  // The first submit is the same in each case: parameter a, flag 1, id 7. The second merges only
  // if it touches the same parameters and has the flag and that id; otherwise it becomes an entry
  // of its own.
  for (const auto& c : cases) {
    UndoFixture f;
    f.submit({f.a()}, 1, 1, 7);
    if (c.secondTouchesB)
      f.submit({f.a(), f.b()}, 2, c.secondFlag, c.secondId);
    else
      f.submit({f.a()}, 2, c.secondFlag, c.secondId);
    EXPECT_EQ(f.history().size(), c.entries + 1) << c.what;
  }
}

TEST(CAudioParamUndo, MergeAfterUndoKeepsTheRedoTail) {
  UndoFixture f;
  f.submit({f.a()}, 1, 1, 7, "first");
  f.submit({f.b()}, 5, 0, -1, "second");
  // Position 1 makes "first" the entry to merge with, while "second" waits as redo.
  f.undo->setHistoryPos(1, true);
  f.submit({f.a()}, 2, 1, 7, "merged");
  int32_t position = 0;
  // The merged entry keeps the name "first", and the position stays at 1.
  EXPECT_EQ(f.history(&position), (std::vector<std::string>{"Undo history start", "first", "second"}));
  EXPECT_EQ(position, 1);
  // A plain submit drops the tail.
  f.submit({f.a()}, 3, 0, -1, "third");
  EXPECT_EQ(f.history(&position), (std::vector<std::string>{"Undo history start", "first", "third"}));
  EXPECT_EQ(position, 2);
}

TEST(CAudioParamUndo, SwapCopyAndClear) {
  UndoFixture f;
  // Uses edit instead of submit, so that the entry can be given an open edit before the history
  // takes it.
  CAudioParamUndoData* entry = f.edit({f.a()}, 4, 0, -1, "kept");
  entry->findItem(CString("plugin.a"))->openEdits.findOrInsert(3)->value = f.a();
  f.undo->submitUndoData(entry);

  CAudioParamUndoHistory* copy = nullptr;
  f.undo->copyHistoryInto(copy);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->entries.count, 1);
  // The entries are cloned, but the open edit in the clone still points to the same parameter, as
  // the check on key 3 shows.
  EXPECT_NE(copy->entries[0], entry);
  CAudioParamUndoItem* item = copy->entries[0]->findItem(CString("plugin.a"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->openEdits.find(3)->value, f.a());
  EXPECT_EQ(item->blocks[0]->after[0], 4);

  CAudioParamUndoHistory* slot = nullptr;
  // Both pointers change hands: copy is taken over and becomes null, and the old live history now
  // belongs to slot.
  f.undo->swapHistories(slot, copy); // live <- copy, slot <- old live
  EXPECT_EQ(copy, nullptr);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->entries[0], entry);
  // This works only if the copy brought its position 1 along; at 0 the call would be a no-op and a
  // would keep the value 4.
  f.undo->setHistoryPos(0, true); // replays the copy
  EXPECT_EQ(f.a()->getValue(0, 0), 0);

  f.undo->clearHistory();
  EXPECT_EQ(f.history().size(), 1u);
  // Starts from a non-null pointer to show that copying an empty history replaces it with null.
  CAudioParamUndoHistory* none = new CAudioParamUndoHistory();
  f.undo->copyHistoryInto(none);
  EXPECT_EQ(none, nullptr);
  // clearHistory emptied only the live history, so the one in slot is still the test's to delete.
  delete slot;
}

} // namespace
} // namespace zel
