// Announcing a list change, and binding an owner's reference to the list its
// attribute names: a dynamic list as it is, a value list through a child of
// the owner that serves it, nothing, and nothing where a list is required.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CStdEventBridge.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Calls = std::vector<std::string>;

// ui (event bridge)
//   list    a value list with "Low;3" and "High;9"
//   news    a what's-new list
//   owner   a test listener, its "dynlist-value-list-tag" naming the template
class CDynListObjectTest : public testing::Test {
protected:
  CDynListObjectTest() {
    test::ensureCoreCreators();
    test::registerOnce(g_uiCreatorTable);
    test::registerOnce(g_uiEventBridgeCreatorTable);
    test::registerEventFixtures();
    bytes = test::compileText(R"(<data-set>
      <template name="ui:dynlist-value-list" creator="ui:dynlist-value-list" value-list=""/>
      <ui:ui-event-bridge name="ui">
        <ui:value-list-manual name="list" separator-char=";">
          <ui:textview-p name="p0" content="Low;3"/><ui:textview-p name="p1" content="High;9"/>
        </ui:value-list-manual>
        <ui:dynlist-whats-new name="news"/>
        <test:listener name="owner" dynlist-value-list-tag="ui:dynlist-value-list"/>
      </ui:ui-event-bridge></data-set>)");
    EXPECT_EQ(test::takeAllLines(test::loadBytes(root.get(), bytes, true, 0)), "");
    owner = root->findObject(CString("ui.owner"));
    EXPECT_NE(owner, nullptr);
    test::CallLog::take();
  }
  [[nodiscard]] CError* bind(const char* named, const char* handler, bool required) {
    if (named) test::setText(owner, "item-list", named);
    return bindDynListValueList(owner, target, CString("item-list"), CString(handler), required);
  }

  test::RootObject root{new CEventRegistry()};
  test::SharedRootScope shared{root.get()};
  std::vector<uint8_t> bytes;
  CObject* owner = nullptr;
  // Declared after the tree's root: it ends before its owner.
  CTarget<CDynListObject*> target;
};

TEST_F(CDynListObjectTest, NotifyForgetsTheCacheAndTells) {
  auto* news = dynamic_cast<CDynListObject*>(root->findObject(CString("ui.news")));
  ASSERT_NE(news, nullptr);
  owner->listenObject(CString("ui.news"), CString("dynamic-list-updated"), CString("hit"));
  news->itemCache.findOrInsert(0)->value.findOrInsert(1);
  news->itemCache.findOrInsert(5);
  EXPECT_EQ(test::takeMessage(news->notifyListUpdated()), "");
  EXPECT_EQ(news->itemCache.count, 0);
  EXPECT_EQ(test::CallLog::take(), Calls{"owner:dynamic-list-updated"});
}

// A value list gets a child of the owner serving it; the owner's handler
// runs at binding and whenever the value list changes.
TEST_F(CDynListObjectTest, BindsAValueListThroughAChild) {
  ASSERT_EQ(test::takeMessage(bind("^list", "hit", true)), "");
  CObject* child = owner->findChild(CString("dynlist-value-list"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(test::text(child->getAttrString("value-list")), "ui.list");
  CDynListObject* list = target.resolve();
  ASSERT_EQ(list, dynamic_cast<CDynListObject*>(child));
  EXPECT_FALSE(test::CallLog::take().empty()) << "the change event at binding";
  EXPECT_EQ(test::text(getDynListItemText(list, 0, 1, false)), "High");
  EXPECT_EQ(list->getItemValue(0, 1), 9);
  EXPECT_EQ(test::CallLog::take(), Calls{}) << "reading announces nothing";

  auto* values = dynamic_cast<CValueList*>(root->findObject(CString("ui.list")));
  ASSERT_NE(values, nullptr);
  CStringArray next;
  next.add("Mid;5");
  EXPECT_EQ(test::takeMessage(values->setValues(next)), "");
  EXPECT_EQ(test::CallLog::take(), Calls{"owner:dynamic-list-updated"});
  EXPECT_EQ(test::text(getDynListItemText(target.resolve(), 0, 0, false)), "Mid");
}

// A dynamic list is bound as it is; nothing, when not required, binds by the
// attribute and finds the list that later bears the name.
TEST_F(CDynListObjectTest, BindsByTheAttribute) {
  ASSERT_EQ(test::takeMessage(bind("^news", "hit", false)), "");
  EXPECT_EQ(target.resolve(), dynamic_cast<CDynListObject*>(root->findObject(CString("ui.news"))));
  EXPECT_EQ(owner->findChild(CString("dynlist-value-list")), nullptr);
  test::CallLog::take();
  EXPECT_EQ(test::takeMessage(target.resolve()->notifyListUpdated()), "");
  EXPECT_EQ(test::CallLog::take(), Calls{"owner:dynamic-list-updated"});

  ASSERT_EQ(test::takeMessage(bind("^later", "", false)), "");
  EXPECT_EQ(target.resolve(), nullptr);
  CObject* later = nullptr;
  ASSERT_EQ(test::takeMessage(test::instantiate(root->findObject(CString("ui")), "ui:dynlist-whats-new", "later",
                                                nullptr, &later)),
            "");
  EXPECT_EQ(target.resolve(), dynamic_cast<CDynListObject*>(later));
  EXPECT_EQ(test::CallLog::take(), Calls{}) << "no handler named";
}

TEST_F(CDynListObjectTest, Errors) {
  test::ConsoleCapture console;
  EXPECT_EQ(test::takeMessage(bind("^missing", "hit", true)),
            "Name attribute 'item-list' refers to invalid dynamic/value list '^missing' (in 'ui.owner').");
  EXPECT_EQ(test::takeMessage(bind("^owner", "hit", true)),
            "Name attribute 'item-list' refers to invalid dynamic/value list '^owner' (in 'ui.owner').")
      << "an object of another class";
  test::setText(owner, "dynlist-value-list-tag", "ui:no-such-template");
  EXPECT_EQ(test::takeMessage(bind("^list", "hit", false)), "Run-time template 'ui:no-such-template' does not exist.");
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Target object not found: ^missing (attr: item-list)")
      << "the required reference logs its missing target";
}

} // namespace
} // namespace zel
