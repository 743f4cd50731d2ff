// The value list served as a dynamic list: texts cut before the last
// separator and the number after it as the item's value, and a change of the
// value list forgetting the states and telling the consumers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"
#include "UI/CDynListValueList.h"
#include "UI/CStdEventBridge.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Texts = std::vector<std::string>;

class CDynListValueListTest : public testing::Test {
protected:
  CDynListValueListTest() {
    test::ensureCoreCreators();
    test::registerOnce(g_uiCreatorTable);
    test::registerOnce(g_uiEventBridgeCreatorTable);
    test::registerEventFixtures();
  }
  // "ui<n>": a value list "list" with the separator and one paragraph per
  // item, the dynamic list "dyn" serving it and a "listener" of "dyn".
  CDynListValueList* load(const std::string& separator, const Texts& items) {
    const std::string name = "ui" + std::to_string(bytes.size());
    std::string paragraphs;
    for (size_t i = 0; i < items.size(); ++i)
      paragraphs += "<ui:textview-p name=\"p" + std::to_string(i) + "\"><content name=\"c\" value=\"" + items[i] +
                    "\"/></ui:textview-p>";
    bytes.push_back(test::compileText(
        "<data-set><ui:ui-event-bridge name=\"" + name + "\"><ui:value-list-manual name=\"list\" separator-char=\"" +
        separator + "\">" + paragraphs + "</ui:value-list-manual><ui:dynlist-value-list name=\"dyn\" value-list=\"" +
        name + ".list\"/><test:listener name=\"listener\"/></ui:ui-event-bridge></data-set>"));
    EXPECT_EQ(test::takeAllLines(test::loadBytes(root.get(), bytes.back(), true, 0)), "");
    auto* dyn = dynamic_cast<CDynListValueList*>(root->findObject(CString((name + ".dyn").c_str())));
    if (CObject* listener = root->findObject(CString((name + ".listener").c_str())))
      listener->listenObject(CString((name + ".dyn").c_str()), CString("dynamic-list-updated"), CString("hit"));
    test::CallLog::take();
    return dyn;
  }
  static Texts texts(const CStringArray& a) {
    Texts out;
    for (const CString* s : a) out.push_back(test::text(*s));
    return out;
  }

  test::RootObject root{new CEventRegistry()};
  test::SharedRootScope shared{root.get()};
  std::vector<std::vector<uint8_t>> bytes;
};

TEST_F(CDynListValueListTest, TextsAndValues) {
  struct SCase {
    const char* name;
    std::string separator;
    Texts items;
    Texts texts;
    std::vector<int32_t> values;
  };
  const SCase cases[] = {
      {"the number after the separator", ";", {"Low;3", "Mid;-2", "High;0x10"}, {"Low", "Mid", "High"}, {3, -2, 16}},
      {"the last separator counts", ";", {"a;b;5"}, {"a;b"}, {5}},
      {"no number: the index", ";", {"x;1", "Low;high", "Empty;", "plain"}, {"x", "Low", "Empty", "plain"},
       {1, 1, 2, 3}},
      {"no separator: whole texts", "", {"Low;3", "a;b;5"}, {"Low;3", "a;b;5"}, {0, 1}},
      {"a separator of two characters", "::", {"Low::3", "a::b::-7", "x:9"}, {"Low", "a::b", "x:9"}, {3, -7, 2}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDynListValueList* dyn = load(c.separator, c.items);
    ASSERT_NE(dyn, nullptr);
    for (int32_t listId : {0, 4}) {
      CStringArray items;
      dyn->getItems(listId, items);
      EXPECT_EQ(texts(items), c.texts);
      for (size_t i = 0; i < c.values.size(); ++i)
        EXPECT_EQ(dyn->getItemValue(listId, int32_t(i)), c.values[i]) << "list " << listId << ", item " << i;
    }
    dyn->getParent()->release();
  }
}

// Each "values-changed" of the value list forgets every cached state and
// tells the consumers; they then read the new items.
TEST_F(CDynListValueListTest, FollowsTheValueList) {
  CDynListValueList* dyn = load(";", {"a;1", "b;2"});
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(dyn->getItemValue(0, 1), 2);
  EXPECT_EQ(dyn->getItemValue(3, 0), 1);
  EXPECT_EQ(dyn->itemCache.count, 2);

  auto* list = dynamic_cast<CValueList*>(dyn->getParent()->findChild(CString("list")));
  ASSERT_NE(list, nullptr);
  CStringArray next;
  next.add("c;7");
  EXPECT_EQ(test::takeMessage(list->setValues(next)), "");
  EXPECT_EQ(dyn->itemCache.count, 0);
  EXPECT_EQ(test::CallLog::take(), (std::vector<std::string>{"listener:dynamic-list-updated"}));
  EXPECT_EQ(test::text(getDynListItemText(dyn, 0, 0, false)), "c");
  EXPECT_EQ(dyn->getItemValue(0, 0), 7);
  EXPECT_EQ(dyn->getItemValue(0, 1), -1);
}

// Without its value list the source serves nothing and logs the missing
// list; the consumers hear that the items went.
TEST_F(CDynListValueListTest, NoValueList) {
  CDynListValueList* dyn = load(";", {"a;1"});
  ASSERT_NE(dyn, nullptr);
  dyn->getParent()->findChild(CString("list"))->release();
  test::ConsoleCapture console;
  CStringArray items;
  dyn->getItems(0, items);
  EXPECT_EQ(items.count, 0);
  EXPECT_EQ(dyn->getItemValue(0, 0), -1);
  EXPECT_EQ(test::CallLog::take(), (std::vector<std::string>{"listener:dynamic-list-updated"}));
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Target object not found: ui0.list (attr: value-list)");
}

} // namespace
} // namespace zel
