// Control events: the input flags, the defaults that run view commands and
// keep "hover", the events that do nothing, and loseFocus.

#include <gtest/gtest.h>

#include <string>

#include "Support/ViewTree.h"

namespace zel {
namespace {

using test::setAttr;
using test::TestView;
using test::ViewTree;

TEST(CViewBaseCtlEvents, FlagsReadAtInitAndClickThroughAtOnce) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v" is-focusable="true"
      is-intercepting="true" is-intercepting-allow-childs="1" is-intercepting-hover-other="true"/></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  EXPECT_TRUE(v->focusable && v->intercepting && v->interceptAllowsChildren && v->interceptHoverOther);
  EXPECT_FALSE(v->clickThrough);
  for (const char* name : {"is-focusable", "is-intercepting", "is-intercepting-allow-childs",
                           "is-intercepting-hover-other"})
    EXPECT_EQ(setAttr(v, name, "false"), "");
  EXPECT_TRUE(v->focusable && v->intercepting && v->interceptAllowsChildren && v->interceptHoverOther);
  EXPECT_EQ(setAttr(v, "is-click-through", "true"), "");
  EXPECT_TRUE(v->clickThrough);
  EXPECT_EQ(setAttr(v, "is-click-through", "perhaps"), "");
  EXPECT_FALSE(v->clickThrough);
}

// Which events run the commands bound to their own name, and with which
// parameters; the others do nothing even with commands bound.
TEST(CViewBaseCtlEvents, DefaultsRunBoundCommands) {
  const struct {
    const char* event;
    bool runs;
    bool passesArgs;
  } cases[] = {
      {"blur", false, false},           {"focus", false, false},           {"key-press", false, false},
      {"key-release", false, false},    {"mouse-cancel", true, false},     {"mouse-cancel-r", true, false},
      {"mouse-enter", true, false},     {"mouse-enter-top", false, false}, {"mouse-exit", true, false},
      {"mouse-exit-top", false, false}, {"mouse-top-exit", false, false},  {"mouse-move", true, true},
      {"mouse-press", true, true},      {"mouse-press-r", true, true},     {"mouse-release", true, true},
      {"mouse-release-r", true, true},  {"mouse-wheel", false, false},     {"mouse-xbutton-press", false, false},
      {"mouse-xbutton-release", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    ViewTree tree;
    ASSERT_EQ(tree.load(std::string(R"(<test:view name="main" is-root-view="true"><test:view name="v">
        <ui:view-command name="c" on-event=")") +
                        c.event + R"(" run-event="test-record" run-event-target="." run-event-forward-params="x"/>
        </test:view></test:view>)"),
              "");
    TestView* v = tree.view("main.v");
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setFromText("7");
    EXPECT_EQ(test::takeMessage(v->runEvent(CString(c.event), args)), "");
    if (!c.runs) {
      EXPECT_TRUE(v->recorded.empty());
    } else {
      ASSERT_EQ(v->recorded.size(), 1u);
      EXPECT_EQ(v->recorded[0], c.passesArgs ? "x=7" : "");
    }
  }
}

TEST(CViewBaseCtlEvents, HoverFollowsEnterAndExit) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"><test:view name="v" has-view-states="true"/>
      <test:view name="plain"/>
      <test:view name="failing" has-view-states="true">
        <ui:view-command name="c" on-event="mouse-enter" run-event="no-such" run-event-target="."/></test:view>
      </test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("mouse-enter"))), "");
  EXPECT_TRUE(v->isStateActive(CString("hover")));
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("mouse-exit"))), "");
  EXPECT_FALSE(v->isStateActive(CString("hover")));
  // Without a record there is nothing to keep.
  TestView* plain = tree.view("main.plain");
  EXPECT_EQ(test::takeMessage(plain->runEvent(CString("mouse-enter"))), "");
  EXPECT_EQ(plain->getStateData(), nullptr);
  // A failing command keeps "hover" as it was.
  TestView* failing = tree.view("main.failing");
  EXPECT_NE(test::takeAllLines(failing->runEvent(CString("mouse-enter"))).find("no-such"), std::string::npos);
  EXPECT_FALSE(failing->isStateActive(CString("hover")));
}

TEST(CViewBaseCtlEvents, LoseFocus) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" window="ui.win"><test:view name="v"/></test:view>
      <test:view name="win" is-root-view="true"/>
      <test:view name="other" is-root-view="true"><test:view name="v"/></test:view>
      <test:view name="gone" is-root-view="true" window="ui.nothing"><test:view name="v"/></test:view>)"),
            "");
  EXPECT_EQ(test::takeMessage(tree.view("main.v")->loseFocus()), "");
  EXPECT_EQ(tree.view("win")->focusLost, 1);
  EXPECT_EQ(test::takeMessage(tree.view("other.v")->loseFocus()), "");
  EXPECT_EQ(test::takeMessage(tree.view("gone.v")->loseFocus()), "");
  EXPECT_EQ(tree.view("win")->focusLost, 1);
}

} // namespace
} // namespace zel
