// The value list: its rebuild (empty item, manual paragraphs, what a class
// provides, the capacity and the separator), when it tells its listeners,
// the paragraph reading and the unavailable mark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CStringArray.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "UI/CStdEventBridge.h"
#include "UI/CValueList.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Log = std::vector<std::string>;

// Counts the "values-changed" of its sibling "list".
class ChangeCounter : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER(table, "test-changed", ChangeCounter, onChanged);
  }
  [[nodiscard]] CError* init() override {
    if (CError* e = CObject::init()) return e;
    listenObject(getParent()->getFullName() + CString(".list"), CString("values-changed"), CString("test-changed"));
    return nullptr;
  }
  [[nodiscard]] CError* onChanged() {
    ++changes;
    return nullptr;
  }
  int changes = 0;

protected:
  ~ChangeCounter() override = default;
};

// A list that provides the items of its "items" attribute ("a|b|c").
class ProvidingList : public CValueList {
public:
  int changes() const { return counter ? counter->changes : -1; }
  ChangeCounter* counter = nullptr;

  [[nodiscard]] CError* fillValues(CStringArray& items) override {
    if (CError* e = CValueList::fillValues(items)) return e;
    CStringArray provided;
    getAttrString("items").split(provided, '|', true, true);
    for (const CString* item : provided) items.add(*item);
    return nullptr;
  }

protected:
  ~ProvidingList() override = default;
};

const CCreatorRecord kLists[] = {
    {"test:providing-list", &createObject<ProvidingList>, &CValueList::registerHandlers},
    {"test:change-counter", &createObject<ChangeCounter>, &ChangeCounter::registerHandlers},
    {"", nullptr, nullptr},
};

class CValueListTest : public testing::Test {
protected:
  CValueListTest() {
    test::ensureCoreCreators();
    test::registerOnce(g_uiCreatorTable);
    test::registerOnce(g_uiEventBridgeCreatorTable);
    test::registerOnce(kLists);
  }
  ProvidingList* load(const std::string& attributes, const std::string& children = "") {
    const std::string name = "ui" + std::to_string(bytes.size());
    bytes.push_back(test::compileText("<data-set><ui:ui-event-bridge name=\"" + name +
                                      "\"><test:change-counter name=\"counter\"/><test:providing-list name=\"list\" " +
                                      attributes + ">" + children + "</test:providing-list></ui:ui-event-bridge></data-set>"));
    EXPECT_EQ(test::takeAllLines(test::loadBytes(root.get(), bytes.back(), true, 0)), "");
    auto* list = dynamic_cast<ProvidingList*>(root->findObject(CString((name + ".list").c_str())));
    if (list) list->counter = dynamic_cast<ChangeCounter*>(root->findObject(CString((name + ".counter").c_str())));
    return list;
  }
  static Log texts(const CStringArray& a) {
    Log out;
    for (const CString* s : a) out.push_back(test::text(*s));
    return out;
  }

  test::RootObject root{new CEventRegistry()};
  test::SharedRootScope shared{root.get()};
  std::vector<std::vector<uint8_t>> bytes;
};

TEST_F(CValueListTest, Rebuilds) {
  struct SCase {
    const char* name;
    std::string attributes;
    std::string children;
    Log titles;
    Log values;
    int changes;
  };
  const std::string paragraphs = R"(<ui:textview-p name="p1" content="One"/><ui:textview-p name="p2" content="Two"/>)";
  const SCase cases[] = {
      {"the empty item alone", R"(add-empty-value="true")", "", {"---"}, {"---"}, 1},
      {"capacity 3 after the empty item", R"(add-empty-value="true" max-capacity="3" items="a|b|c|d|e")", "",
       {"---", "a", "b", "c"}, {"---", "a", "b", "c"}, 1},
      {"separators", R"(separator-char=";" items="80%;0.8|a;b;c|plain|;x")", "", {"80%", "a;b", "plain", ""},
       {"80%;0.8", "a;b;c", "plain", ";x"}, 1},
      // "max-capacity" rebuilt the list once before its paragraphs existed.
      {"manual items first, exempt from the capacity", R"(is-add-manual-items="true" max-capacity="1" items="a|b")",
       paragraphs, {"One", "Two", "a"}, {"One", "Two", "a"}, 2},
      {"manual items where the class puts them", R"(items="a")", paragraphs, {"One", "Two", "a"}, {"One", "Two", "a"},
       1},
      {"nothing: no event", "", "", {}, {}, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProvidingList* list = load(c.attributes, c.children);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(list->getTitles()), c.titles);
    EXPECT_EQ(texts(list->getValues()), c.values);
    EXPECT_EQ(list->changes(), c.changes);
    list->getParent()->release();
  }
}

// A rebuild with the same items is silent; setValues always tells, and a
// new capacity rebuilds.
TEST_F(CValueListTest, WhenListenersHear) {
  ProvidingList* list = load(R"(separator-char=";" items="a;1|b;2|c;3")");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->changes(), 1);
  EXPECT_EQ(test::takeMessage(list->runEvent(CString("update-values"))), "");
  EXPECT_EQ(list->changes(), 1);
  test::setText(list, "items", "a;1|b;9|c;3");
  EXPECT_EQ(test::takeMessage(list->updateValues()), "");
  EXPECT_EQ(list->changes(), 2) << "a value changed behind the same title";
  test::setText(list, "max-capacity", "2");
  EXPECT_EQ(list->changes(), 3);
  EXPECT_EQ(texts(list->getTitles()), (Log{"a", "b"}));
  test::setText(list, "max-capacity", "2");
  EXPECT_EQ(list->changes(), 3);

  CStringArray same;
  same.add("x;1");
  EXPECT_EQ(test::takeMessage(list->setValues(same)), "");
  EXPECT_EQ(test::takeMessage(list->setValues(same)), "");
  EXPECT_EQ(list->changes(), 5);
  EXPECT_EQ(texts(list->getTitles()), (Log{"x;1"})) << "no separator cut";
  EXPECT_EQ(texts(list->getValues()), (Log{"x;1"}));
}

TEST_F(CValueListTest, FillParagraphs) {
  struct SCase {
    const char* name;
    std::string children;
    Log items;
  };
  const SCase cases[] = {
      {"content children", R"(<ui:textview-p name="p"><content name="c" value="80%;0.8"/></ui:textview-p>)", {"80%;0.8"}},
      {"an empty paragraph", R"(<ui:textview-p name="p" content=""/>)", {}},
      {"breaks before a paragraph",
       R"(<ui:textview-br name="b1"/><ui:textview-br name="b2"/><ui:textview-p name="p" content="Text"/>)",
       {"[BR][BR]Text"}},
      {"loose content at the end", R"(<ui:textview-p name="p" content="A"/><content name="c" value="B"/>)", {"A", "B"}},
      {"a paragraph under another tag", R"(<core:object name="o"><ui:textview-p name="p" content="Hidden"/></core:object>)",
       {}},
      {"nested paragraphs", R"(<ui:textview-p name="p" content="Outer"><ui:textview-p name="q" content="Inner"/></ui:textview-p>)",
       {"Outer", "Inner"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConsoleCapture console;
    ProvidingList* list = load("", c.children);
    ASSERT_NE(list, nullptr);
    // Every tag here has its creator: nothing is made a plain object unasked.
    for (const std::string& line : console.lines()) EXPECT_EQ(line.find("Creating CObject"), std::string::npos) << line;
    CStringArray items;
    CValueList::fillParagraphs(list, items);
    EXPECT_EQ(texts(items), c.items);
    list->getParent()->release();
  }
}

TEST(CValueList, SetItemTextAvailable) {
  struct SCase {
    const char* text;
    bool available;
    const char* result;
  };
  const SCase cases[] = {
      {"Item", false, "[N/A]Item"},
      {"[N/A]Item", false, "[N/A]Item"},
      {"[IMG=is.button#HR:Action]", false, "[IMG=is.button#HR:Action]"},
      {"[N/A]Item", true, "Item"},
      {"Item", true, "Item"},
      {"[IMG=is.button#HR:Action]", true, "[IMG=is.button#HR:Action]"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.available ? " available" : " unavailable"));
    EXPECT_EQ(test::text(setItemTextAvailable(CString(c.text), c.available)), c.result);
  }
}

} // namespace
} // namespace zel
