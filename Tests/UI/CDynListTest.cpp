// The list interface: its defaults, the item cache that readers fill only
// for a list without an entry, one item's text, and which texts may be
// chosen.

#include <gtest/gtest.h>

#include <string>

#include "Support/ObjectTree.h"
#include "UI/CDynList.h"
#include "UI/CValueList.h"

namespace zel {
namespace {

// Serves "a", "b", "c" for list 0 and writes the states of items 0 and 2;
// list 1 has no items and writes nothing.
class CountingList : public CDynList {
public:
  ~CountingList() override = default;
  void getItems(int32_t listId, CStringArray& items) override {
    ++calls;
    if (listId != 0) return;
    for (const char* text : {"a", "b", "c"}) items.add(text);
    writeItemState(0, 0).value = 10;
    CItemState& last = writeItemState(0, 2);
    last.value = 12;
    last.unavailable = true;
  }
  int calls = 0;
};

TEST(CDynList, Defaults) {
  CountingList list;
  EXPECT_EQ(list.getSelectedItem(0), -1);
  EXPECT_EQ(list.getSubListId(-1, 3), 0);
  EXPECT_EQ(list.getSubListId(0, 0), -1);
  CTreeMap<CString, CString> params;
  params.findOrInsert("stale");
  EXPECT_EQ(list.getItemEventParams(0, 0, params), nullptr);
  EXPECT_EQ(params.count, 0);
  EXPECT_EQ(list.hint, 0);
  EXPECT_EQ(list.itemCache.count, 0);
}

// A reader fills a list once, a list the source writes nothing for too (an
// empty entry), and a refill is the consumer's doing: reading the states of
// every item of a list costs one fill, not one per item.
TEST(CDynList, ReadersFillTheCacheOnce) {
  CountingList list;
  EXPECT_EQ(list.getItemValue(0, 2), 12);
  EXPECT_EQ(list.calls, 1);
  EXPECT_EQ(list.getItemValue(0, 0), 10);
  EXPECT_EQ(list.getItemValue(0, 1), -1) << "an item the source did not write";
  EXPECT_FALSE(list.isItemUnavailable(0, 1));
  EXPECT_TRUE(list.isItemUnavailable(0, 2));
  EXPECT_EQ(list.getItemValue(0, 7), -1);
  EXPECT_EQ(list.calls, 1);

  for (int32_t i = 0; i < 50; ++i) EXPECT_FALSE(list.isItemUnavailable(1, i));
  EXPECT_EQ(list.findItemByValue(1, 3), -1);
  EXPECT_EQ(list.calls, 2) << "a list without states is filled once";
  ASSERT_NE(list.itemCache.find(1), nullptr);
  EXPECT_EQ(list.itemCache.find(1)->value.count, 0u);

  list.itemCache.find(0)->value.find(0)->value.value = 99;
  EXPECT_EQ(list.getItemValue(0, 0), 99) << "an existing entry is never refilled by a reader";
  EXPECT_EQ(list.calls, 2);

  CStringArray items;
  list.refillItems(0, items);
  EXPECT_EQ(items.count, 3);
  EXPECT_EQ(list.calls, 3);
  EXPECT_EQ(list.getItemValue(0, 0), 10) << "a refill drops what was cached";
  list.refillItems(1, items);
  for (int32_t i = 0; i < 50; ++i) EXPECT_FALSE(list.isItemUnavailable(1, i));
  EXPECT_EQ(list.calls, 5) << "the refill and one fill for every reader";
}

TEST(CDynList, ItemText) {
  CountingList list;
  struct SCase {
    int32_t listId;
    int32_t item;
    const char* text;
  };
  const SCase cases[] = {{0, 0, "a"}, {0, 2, "c"}, {0, -1, ""}, {0, 3, ""}, {1, 0, ""}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.listId) + "/" + std::to_string(c.item));
    EXPECT_EQ(test::text(getDynListItemText(&list, c.listId, c.item, c.item == 2)), c.text);
    EXPECT_EQ(list.hint, c.item == 2 ? 1 : 0);
  }
  EXPECT_EQ(list.calls, 5) << "every text rebuilds the list";
}

TEST(CDynList, IsSelectableItemText) {
  struct SCase {
    const char* text;
    bool selectable;
  };
  const SCase cases[] = {
      {"Item", true},
      {"", true},
      {"[N/A]", false},
      {"[N/A]Item", false},
      {"[N/AItem", true},
      {"[n/a]Item", true},
      {"[IMG=is.button#HR:Action]", false},
      {"x[IMG=is.button#HR:Action]", true},
      {"[IMG=is.button#HR:Action] ", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isSelectableItemText(CString(c.text)), c.selectable);
  }
}

} // namespace
} // namespace zel
