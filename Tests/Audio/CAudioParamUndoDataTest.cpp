/*
 * Checks how undo data captures a storage group around an edit, keyed by parameter name and group
 * number. The tests call recordBefore, write to the storage, call recordAfter, and then read the
 * blocks through findItem. For strings, a block carries its own text items, so its ids resolve
 * without the storage. The last test covers the open-edit maps, which are collected in name order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamUndoData.h"
#include "Support/AudioParams.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::floatFormat;
using test::makeBlock;
using V = std::vector<double>;

V values(const CArray<double>& a) { return V(a.begin(), a.end()); }

TEST(CAudioParamUndoData, FirstCaptureWinsAndAfterFollowsTheLastWrite) {
  CAudioParamStorage s;
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, 0, {1, 2}, 1, floatFormat()));
  CAudioParamUndoData undo;
  const CString name("plugin.p");
  undo.recordBefore(name, 0, s, false);
  s.applyValues(makeBlock(0, 0, {5}, 1, floatFormat()));
  undo.recordAfter(name, 0, s, false);
  undo.recordBefore(name, 0, s, false); // ignored: the group is captured
  s.applyValues(makeBlock(0, 0, {6, 7, 8}, 1, floatFormat()));
  undo.recordAfter(name, 0, s, false);
  // Group 3 still gets a block, with both counts 0, which makes two blocks in the item.
  undo.recordBefore(name, 3, s, false); // a group that does not exist
  undo.recordAfter(name, 3, s, true);

  EXPECT_EQ(undo.getItemCount(), 1);
  CAudioParamUndoItem* item = undo.findItem(name);
  ASSERT_EQ(item->blocks.count, 2);
  // blocks holds pointers, so b is the live block and shows what the later recordAfter calls do to
  // it.
  const CAudioParamUndoBlock& b = *item->blocks[0];
  EXPECT_EQ(b.beforeCount, 2);
  EXPECT_EQ(values(b.before), (V{1, 2}));
  EXPECT_EQ(b.afterCount, 3);
  EXPECT_EQ(values(b.after), (V{6, 7, 8}));
  EXPECT_EQ(item->blocks[1]->beforeCount, 0);
  EXPECT_EQ(item->blocks[1]->afterCount, 0);

  // After a change of format the before values stay and the after values
  // keep what was recorded last.
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, 0, {1, 2}, 1, floatFormat(2)));
  undo.recordAfter(name, 0, s, false);
  EXPECT_EQ(values(b.after), (V{6, 7, 8}));
  // With no earlier recordBefore for the name there is no item to complete, and none is added.
  undo.recordAfter(CString("unknown"), 0, s, false);
  EXPECT_EQ(undo.getItemCount(), 1);
}

TEST(CAudioParamUndoData, StringValuesGetPrivateItems) {
  CAudioParamStorage s;
  s.setFormat(test::stringFormat());
  CAudioParamData data;
  // Values are doubles for every data type, so a string id is cast on the way in and back to
  // int32_t when it is looked up.
  const V ids{double(data.addString(CString("old")))};
  s.applyValues(makeBlock(0, 0, ids, 1, test::stringFormat(), &data));
  CAudioParamUndoData undo;
  undo.recordBefore(CString("s"), 0, s, false);
  const V newIds{double(data.addString(CString("new")))};
  s.applyValues(makeBlock(0, 0, newIds, 1, test::stringFormat(), &data));
  undo.recordAfter(CString("s"), 0, s, false);
  undo.recordAfter(CString("s"), 0, s, false); // replaces the after items
  // Emptying the storage first proves that the texts below come from the block's own data.
  s.clear();
  const CAudioParamUndoBlock& b = *undo.findItem(CString("s"))->blocks[0];
  EXPECT_EQ(test::text(b.data.getString(int32_t(b.before[0]))), "old");
  EXPECT_EQ(test::text(b.data.getString(int32_t(b.after[0]))), "new");
  // One item for "old" and one for "new"; a third would mean that the repeated recordAfter had
  // left its earlier item behind.
  int32_t items = 0;
  for (auto* n = b.data.items.first(); n; n = b.data.items.next(n)) ++items;
  EXPECT_EQ(items, 2);
}

TEST(CAudioParamUndoData, ItemMapsInKeyOrder) {
  CAudioParamUndoData undo;
  undo.findOrAddItem(CString("b"))->openEdits.findOrInsert(1);
  undo.findOrAddItem(CString("a"));
  EXPECT_EQ(undo.findOrAddItem(CString("b"))->openEdits.first()->key, 1u);
  CArray<CTreeMap<uint32_t, CAudioParam*>*> maps;
  undo.collectItemMaps(maps);
  ASSERT_EQ(maps.count, 2);
  // The addresses are those of the maps inside the items, not of copies, and the empty map of "a"
  // is listed too.
  EXPECT_EQ(maps[0], &undo.findItem(CString("a"))->openEdits);
  EXPECT_EQ(maps[1], &undo.findItem(CString("b"))->openEdits);
  EXPECT_EQ(undo.getItemCount(), 2);
}

} // namespace
} // namespace zel
