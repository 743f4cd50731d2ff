#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamStorage.h"
#include "Support/AudioParams.h"

namespace zel {
namespace {

using test::floatFormat;
using test::groupTexts;
using test::groupValues;
using test::makeBlock;
using V = std::vector<double>;

struct Range {
  int32_t first, count;
  uint8_t mode;
};

// Values 10+i for the record, 20+i for the later block, so the merged
// values show where each element came from.
V rangeValues(const Range& r, double base) {
  V v;
  for (int32_t i = 0; i < r.count; ++i) v.push_back(base + r.first + i);
  return v;
}

// Group 0 of a storage that held 0..7 and then got the blocks.
V applied(const std::vector<CAudioParamValueBlock>& blocks) {
  CAudioParamStorage s;
  const V start{0, 1, 2, 3, 4, 5, 6, 7};
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, 0, start, 1, floatFormat()));
  for (const CAudioParamValueBlock& b : blocks) s.applyValues(b);
  return groupValues(s, 0);
}

TEST(CAudioParamChange, MergeTable) {
  struct Case {
    Range record, later;
    bool merges;
    Range merged;
  };
  const Case cases[] = {
      {{0, 2, 0}, {2, 2, 0}, true, {0, 4, 0}}, // touching after
      {{0, 2, 0}, {5, 1, 0}, false, {}},       // a gap between
      {{2, 2, 0}, {0, 2, 0}, true, {0, 4, 0}}, // touching before
      {{2, 2, 0}, {0, 1, 0}, false, {}},
      {{0, 4, 0}, {1, 1, 1}, true, {0, 2, 1}}, // mode 1 cuts the record
      {{2, 2, 0}, {0, 6, 0}, true, {0, 6, 0}}, // covering
      {{2, 2, 0}, {0, 3, 1}, true, {0, 3, 1}},
      {{0, 2, 0}, {1, 2, 0}, true, {0, 3, 0}}, // overlapping
      {{0, 3, 1}, {1, 1, 0}, true, {0, 3, 1}}, // inside a mode-1 record
      {{1, 2, 1}, {3, 1, 0}, true, {1, 3, 1}},
  };
  for (const Case& c : cases) {
    const V recordValues = rangeValues(c.record, 10), laterValues = rangeValues(c.later, 20);
    const CAudioParamValueBlock first = makeBlock(0, c.record.first, recordValues, c.record.mode, floatFormat());
    const CAudioParamValueBlock later = makeBlock(0, c.later.first, laterValues, c.later.mode, floatFormat());
    CAudioParamChange change(nullptr, first);
    const std::string where = std::to_string(c.record.first) + "+" + std::to_string(c.record.count) + " then " +
                              std::to_string(c.later.first) + "+" + std::to_string(c.later.count);
    ASSERT_EQ(change.merge(later), c.merges) << where;
    if (!c.merges) {
      EXPECT_EQ(change.block.count, c.record.count) << where;
      continue;
    }
    EXPECT_EQ(change.block.first, c.merged.first) << where;
    EXPECT_EQ(change.block.count, c.merged.count) << where;
    EXPECT_EQ(change.block.mode, c.merged.mode) << where;
    // The merged record has the effect of the two writes in order.
    EXPECT_EQ(applied({change.block}), applied({first, later})) << where;
  }
}

TEST(CAudioParamChange, OwnsItsItemsAndRefusesOtherFormats) {
  CAudioParamData data;
  const V ids{double(data.addString(CString("a"))), double(data.addString(CString("b")))};
  CAudioParamValueBlock block = makeBlock(0, 0, ids, 0, test::stringFormat(), &data);
  CAudioParamChange change(nullptr, block);
  data.clear();
  CAudioParamData laterData;
  const V laterIds{double(laterData.addString(CString("c")))};
  ASSERT_TRUE(change.merge(makeBlock(0, 1, laterIds, 0, test::stringFormat(), &laterData)));
  laterData.clear();
  // Only the items the record still names are left.
  int32_t items = 0;
  for (auto* n = change.data.items.first(); n; n = change.data.items.next(n)) ++items;
  EXPECT_EQ(items, 2);
  CAudioParamStorage s;
  s.setFormat(test::stringFormat());
  s.applyValues(change.block);
  EXPECT_EQ(groupTexts(s, 0), (std::vector<std::string>{"a", "c"}));

  EXPECT_FALSE(change.merge(makeBlock(0, 0, {1.0}, 0, floatFormat())));
  EXPECT_FALSE(change.merge(makeBlock(CAudioParamValueBlock::kAllGroups, 0, {}, 1, test::stringFormat())));
}

TEST(CAudioParamChangeList, MergeFollowsTheLastAllGroupsRecord) {
  auto* p = reinterpret_cast<CAudioParam*>(0x10);
  auto* q = reinterpret_cast<CAudioParam*>(0x20);
  const V one{1}, two{2, 3};
  CAudioParamChangeList list;
  list.append(new CAudioParamChange(p, makeBlock(0, 0, one, 0, floatFormat())));
  EXPECT_TRUE(mergeParamChange(list, p, makeBlock(0, 1, one, 0, floatFormat())));
  EXPECT_FALSE(mergeParamChange(list, q, makeBlock(0, 0, one, 0, floatFormat())));
  EXPECT_FALSE(mergeParamChange(list, p, makeBlock(1, 0, one, 0, floatFormat())));
  list.append(new CAudioParamChange(p, makeBlock(CAudioParamValueBlock::kAllGroups, 0, two, 1, floatFormat())));
  EXPECT_FALSE(mergeParamChange(list, p, makeBlock(CAudioParamValueBlock::kAllGroups, 0, one, 1, floatFormat())));
  // The group-0 record before the all-groups record takes nothing more.
  EXPECT_FALSE(mergeParamChange(list, p, makeBlock(0, 0, one, 0, floatFormat())));
  list.append(new CAudioParamChange(p, makeBlock(0, 0, one, 0, floatFormat())));
  EXPECT_TRUE(mergeParamChange(list, p, makeBlock(0, 0, two, 0, floatFormat())));
  EXPECT_EQ(list.head->block.count, 2);
  EXPECT_EQ(list.tail->block.count, 2);
  destroyParamChangeList(list);
  EXPECT_TRUE(list.isEmpty());
}

TEST(CAudioParamChangeList, MergeListsAndAppend) {
  auto* p = reinterpret_cast<CAudioParam*>(0x10);
  auto* q = reinterpret_cast<CAudioParam*>(0x20);
  const V one{1}, two{2, 3};
  CAudioParamChangeList destination, source;
  destination.append(new CAudioParamChange(p, makeBlock(0, 0, two, 0, floatFormat())));
  source.append(new CAudioParamChange(p, makeBlock(0, 2, two, 0, floatFormat())));
  source.append(new CAudioParamChange(q, makeBlock(1, 0, one, 0, floatFormat())));
  source.append(new CAudioParamChange(p, makeBlock(CAudioParamValueBlock::kAllGroups, 0, one, 1, floatFormat())));
  source.append(new CAudioParamChange(p, makeBlock(0, 0, one, 0, floatFormat())));
  source.append(new CAudioParamChange(p, makeBlock(0, 1, one, 0, floatFormat())));
  mergeParamChangeLists(destination, source);
  EXPECT_TRUE(source.isEmpty());
  std::vector<std::pair<int32_t, int32_t>> records;
  for (CAudioParamChange* c = destination.head; c; c = c->next) records.push_back({c->block.group, c->block.count});
  EXPECT_EQ(records, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {1, 1}, {9999, 1}, {0, 2}}));

  CAudioParamChangeList more;
  more.append(new CAudioParamChange(p, makeBlock(0, 0, one, 0, floatFormat())));
  appendParamChangeList(destination, more);
  EXPECT_TRUE(more.isEmpty());
  EXPECT_EQ(destination.tail->block.count, 1);
  EXPECT_EQ(destination.tail->next, nullptr);
  destroyParamChangeList(destination);
}

} // namespace
} // namespace zel
