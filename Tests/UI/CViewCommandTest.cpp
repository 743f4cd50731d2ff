// View commands: binding, conditions, the run-event parameters, the state
// and attribute actions in their order, and the errors that stop a run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Support/AppDataFolders.h"
#include "Support/ConsoleCapture.h"
#include "Support/ViewTree.h"

namespace zel {
namespace {

using test::setAttr;
using test::TestView;
using test::ViewTree;

using test::attr;

[[nodiscard]] CError* press(TestView* v, std::initializer_list<std::pair<const char*, const char*>> args) {
  CAttrMap map;
  for (const auto& [k, value] : args) map.findOrInsert(CString(k))->value.setFromText(value);
  return v->runCommand(CString("mouse-press"), &map);
}

TEST(CViewCommand, RunEventParametersAndForwarding) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-command name="c" on-event="mouse-press" run-event="test-record" run-event-target=". ui.none ^"
                       run-event-params=".params" run-event-forward-params="x missing">
        <core:object name="params" popup-tag="pop">
          <ui:param-data name="p1" attr="x" value="data"/><ui:param-data name="p2" attr="y" value="2"/>
        </core:object>
      </ui:view-command>
      <ui:view-command name="plain" on-event="mouse-enter" run-event="test-record" run-event-target="."/>
      <ui:view-command name="empty" on-event="mouse-exit" run-event="test-record"/>
    </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  TestView* main = tree.view("main");
  test::ConsoleCapture console;
  EXPECT_EQ(test::takeMessage(press(v, {{"x", "forwarded"}, {"z", "3"}})), "");
  EXPECT_EQ(v->recorded, std::vector<std::string>{"popup-tag=pop;x=forwarded;y=2"});
  EXPECT_EQ(main->recorded, std::vector<std::string>{"popup-tag=pop;x=forwarded;y=2"});
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Target not found: 'ui.none' (command mouse-press) // ui.main.v"});
  // No triggering parameters: nothing forwarded, no parameter object.
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("mouse-enter"))), "");
  EXPECT_EQ(v->recorded.back(), "");
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("mouse-exit"))), "");
  EXPECT_EQ(v->recorded.size(), 2u);  // no target: nothing runs
}

TEST(CViewCommand, StateAndAttributeActions) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" has-view-states="true">
      <test:view name="v" has-view-states="true" flag="true">
      <ui:view-command name="c" on-event="mouse-press" set-state="a b" state-target="." unset-state="b"
                       toggle-state="c" set-attr="color-name" set-attr-value="red" set-attr-target="ui.none"
                       toggle-attr="flag"/>
      <ui:view-command name="d" on-event="mouse-press" toggle-attr="fresh" toggle-attr-target="ui.main"
                       set-state="x"/>
      <ui:view-command name="e" on-event="mouse-press" set-state="on-main" state-target="ui.main"/>
    </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  TestView* main = tree.view("main");
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_TRUE(v->isStateActive(CString("a")));
  EXPECT_FALSE(v->isStateActive(CString("b")));  // unset after set
  EXPECT_TRUE(v->isStateActive(CString("c")));
  EXPECT_FALSE(v->isStateActive(CString("x")));  // no state target: skipped
  EXPECT_TRUE(main->isStateActive(CString("on-main")));
  EXPECT_EQ(attr(v, "color-name"), "red");  // missing target: the view itself
  EXPECT_EQ(attr(v, "flag"), "0");           // "true" toggles to 0
  EXPECT_EQ(attr(main, "fresh"), "1");       // absent toggles to 1
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_EQ(attr(v, "flag"), "1");
  EXPECT_FALSE(v->isStateActive(CString("c")));
}

// "reset-shared-attr" stores the shared attribute's default; a path that
// names anything else is passed over.
TEST(CViewCommand, ResetSharedAttribute) {
  test::AppDataFolders folders;
  CAppData& local = folders.local();
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<core:shared-attribute name="shared" storage-type="local" data-name="item" def-value="dflt" attribute="value"/>
      <test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-command name="c" on-event="mouse-press" reset-shared-attr="ui.shared"/>
      <ui:view-command name="d" on-event="mouse-press" reset-shared-attr="ui.main"/>
    </test:view></test:view>)"),
            "");
  auto* shared = dynamic_cast<CSharedAttribute*>(tree.object("shared"));
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(test::takeMessage(shared->setValue(CString("changed"))), "");
  EXPECT_EQ(test::text(local.readString(CString("item"), CString())), "changed");
  EXPECT_EQ(test::takeMessage(press(tree.view("main.v"), {})), "");
  EXPECT_EQ(test::text(local.readString(CString("item"), CString())), "dflt");
}

// Conditions hold a command off while a morph of the view runs.
TEST(CViewCommand, ConditionsWaitForMorphs) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" window="ui.window">
      <test:view name="v" has-view-states="true">
        <ui:view-state name="s" state-name="on" state-attrs="color-state" color-state="X" morph-duration="1"/>
        <ui:view-command name="if-set" on-event="mouse-press" condition-state-set="on" run-event="test-count"
                         run-event-target="."/>
        <ui:view-command name="if-unset" on-event="mouse-press" condition-state-unset="on" set-attr="hits"
                         set-attr-value="unset"/>
      </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_EQ(v->counted, 0);
  EXPECT_EQ(attr(v, "hits"), "unset");
  EXPECT_EQ(setAttr(v, "hits", ""), "");
  EXPECT_EQ(test::takeMessage(v->setStates(CString("on"), false)), "");
  ASSERT_TRUE(v->isMorphing());
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_EQ(v->counted, 0);
  EXPECT_EQ(attr(v, "hits"), "");
  for (int i = 0; i < 30 && v->isMorphing(); ++i) {
    tree.advance(0.1);
    tree.render();
  }
  ASSERT_FALSE(v->isMorphing());
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_EQ(v->counted, 1);
  EXPECT_EQ(attr(v, "hits"), "");
}

TEST(CViewCommand, ErrorsStopTheRun) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-command name="a" on-event="mouse-press" run-event="no-such-event" run-event-target="."/>
      <ui:view-command name="b" on-event="mouse-press" set-attr="after" set-attr-value="1"/>
      <ui:view-command name="p" on-event="mouse-release" run-event="test-record" run-event-target="ui.none"
                       run-event-params=".params">
        <core:object name="params"><core:object name="bad" attr="x" value="1"/></core:object>
      </ui:view-command>
      <ui:view-command name="q" on-event="mouse-release" set-attr="after" set-attr-value="2"/>
    </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  const std::string lines = test::takeAllLines(press(v, {}));
  EXPECT_NE(lines.find("no-such-event"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ui.main.v"), std::string::npos) << lines;
  EXPECT_EQ(attr(v, "after"), "<absent>");
  CAttrMap none;
  EXPECT_EQ(test::takeMessage(v->runCommand(CString("mouse-release"), &none)),
            "Unexpected tag 'core:object', expected <param>.");
  EXPECT_EQ(attr(v, "after"), "<absent>");
}

// A command released by its own event takes no further action, and the
// commands after it still run.
TEST(CViewCommand, CommandReleasedByItsOwnEvent) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-command name="c" on-event="mouse-press" run-event="test-release" run-event-target=". ."
                       run-event-params=".params" set-attr="after" set-attr-value="1">
        <core:object name="params"><ui:param-data name="p" attr="path" value="ui.main.v.c"/></core:object>
      </ui:view-command>
      <ui:view-command name="d" on-event="mouse-press" run-event="test-count" run-event-target="."/>
    </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_EQ(tree.object("main.v.c"), nullptr);
  EXPECT_EQ(attr(v, "after"), "<absent>");
  EXPECT_EQ(v->counted, 1);
}

TEST(CViewCommand, BindingAndUnbinding) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-command name="one" on-event="mouse-press" run-event="test-record" run-event-target="."/>
      <ui:view-command name="two" on-event="mouse-press" run-event="test-count" run-event-target="."/>
    </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  auto* data = v->getStateData();
  ASSERT_NE(data, nullptr);
  auto* list = data->commands.find(CString("mouse-press"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->value.count, 2);
  auto* two = list->value[1];
  v->addCommand(CString("mouse-press"), two);
  EXPECT_EQ(list->value.count, 2);
  tree.object("main.v.one")->release();
  EXPECT_EQ(test::takeMessage(press(v, {})), "");
  EXPECT_TRUE(v->recorded.empty());
  EXPECT_EQ(v->counted, 1);
  tree.object("main.v.two")->release();
  EXPECT_EQ(data->commands.find(CString("mouse-press")), nullptr);
  const std::string lines =
      ViewTree().load(R"(<core:object name="x"><ui:view-command name="c" on-event="mouse-press"/></core:object>)");
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Parent object is not a view.");
}

} // namespace
} // namespace zel
