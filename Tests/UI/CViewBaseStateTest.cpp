// View states: merging the active states' definitions, the cross-fade
// between appearances with its one waiting appearance, the value morphs on
// the manual clock, "state-ready", and the definitions' errors.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Support/ViewTree.h"
#include "UI/CViewStateData.h"

namespace zel {
namespace {

using test::setAttr;
using test::TestView;
using test::ViewTree;

using test::attr;

[[nodiscard]] CError* set(TestView* v, const char* names) { return v->setStates(CString(names), false); }
[[nodiscard]] CError* unset(TestView* v, const char* names) { return v->unsetStates(CString(names), false); }

// A view whose "state-ready" commands count on the view.
const char* const kReadyCounter =
    R"(<ui:view-command name="ready" on-event="state-ready" run-event="test-count" run-event-target="."/>)";

TEST(CViewBaseState, MergeOrderAndColourStates) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" window="ui.window">
      <test:view name="v" color-state="base" tag-a="own">
        <ui:view-state name="s1" state-name="pushed" state-attrs="color-state tag-a" color-state="P" tag-a="p"
                       duration="0.5"/>
        <ui:view-state name="s2" state-name="hover" state-attrs="color-state tag-a" color-state="H" tag-a="h"
                       duration="2" morph-duration="0"/>
        <ui:view-state name="s3" state-name="reset" state-attrs="color-state" color-state="/R"/>
      </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  CViewStateData* data = v->getStateData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(test::takeMessage(set(v, "hover")), "");
  EXPECT_EQ(test::takeMessage(set(v, "pushed pushed")), "");
  EXPECT_EQ(test::text(data->nextAppearance.names), "hover pushed");
  EXPECT_EQ(test::text(data->nextAppearance.colorState), "baseHP");
  EXPECT_EQ(attr(v, "tag-a"), "p");  // "pushed" sorts last
  EXPECT_EQ(test::takeMessage(set(v, "reset")), "");
  EXPECT_EQ(test::text(data->nextAppearance.colorState), "R");
  EXPECT_EQ(test::takeMessage(unset(v, "hover pushed reset nothing")), "");
  EXPECT_EQ(test::text(data->nextAppearance.colorState), "base");
  EXPECT_EQ(attr(v, "tag-a"), "own");
  // Toggling tests the whole text as one name, which is never active: both
  // toggles set the two states.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(test::takeMessage(v->toggleState(CString("hover pushed"), false)), "");
    EXPECT_TRUE(v->isStateActive(CString("hover")));
    EXPECT_TRUE(v->isStateActive(CString("pushed")));
  }
  EXPECT_EQ(test::takeMessage(v->toggleState(CString("hover"), false)), "");
  EXPECT_FALSE(v->isStateActive(CString("hover")));
  EXPECT_EQ(test::takeMessage(unset(v, "pushed")), "");
  // "set-state" and "unset-state" events; without "state" nothing happens.
  CAttrMap args;
  args.findOrInsert(CString("state"))->value.setFromText("pushed");
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("set-state"), args)), "");
  EXPECT_TRUE(v->isStateActive(CString("pushed")));
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("unset-state"))), "");
  EXPECT_TRUE(v->isStateActive(CString("pushed")));
  EXPECT_EQ(test::takeMessage(v->runEvent(CString("unset-state"), args)), "");
  EXPECT_FALSE(v->isStateActive(CString("pushed")));
}

// The running cross-fade goes on to its target, then to the latest request;
// a request in between is never shown.
TEST(CViewBaseState, CrossFadeKeepsOnlyTheLatestRequest) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(R"(<test:view name="main" is-root-view="true" window="ui.window">
      <test:view name="v" has-view-states="true">)") +
                          kReadyCounter + R"(
        <ui:view-state name="a" state-name="a" state-attrs="color-state" color-state="A" morph-duration="1"/>
        <ui:view-state name="b" state-name="b" state-attrs="color-state" color-state="B" morph-duration="1"/>
        <ui:view-state name="c" state-name="c" state-attrs="color-state" color-state="C" morph-duration="1"/>
      </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  CViewStateData* data = v->getStateData();
  EXPECT_EQ(v->counted, 1);  // the first application at init
  std::set<std::string> shown;
  auto note = [&] {
    shown.insert(test::text(data->fromAppearance.names));
    shown.insert(test::text(data->toAppearance.names));
  };
  EXPECT_EQ(test::takeMessage(set(v, "a")), "");
  note();
  tree.advance(0.2);
  tree.render();
  note();
  EXPECT_EQ(test::takeMessage(unset(v, "a")), "");
  EXPECT_EQ(test::takeMessage(set(v, "b")), "");
  note();
  EXPECT_EQ(test::takeMessage(set(v, "c")), "");
  note();
  EXPECT_TRUE(v->isMorphing());
  for (int i = 0; i < 40 && v->isMorphing(); ++i) {
    tree.advance(0.1);
    tree.render();
    note();
  }
  EXPECT_FALSE(v->isMorphing());
  EXPECT_EQ(shown, (std::set<std::string>{"", "a", "b c"}));
  EXPECT_EQ(test::text(data->fromAppearance.colorState), "BC");
  EXPECT_EQ(v->counted, 2);
  tree.render();  // no longer listening
  EXPECT_EQ(v->counted, 2);
}

TEST(CViewBaseState, ZeroDurationCompletesOnFirstStepEndsOnNextRender) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(R"(<test:view name="main" is-root-view="true" window="ui.window">
      <test:view name="v" has-view-states="true" opacity="1">)") +
                          kReadyCounter + R"(
        <ui:view-state name="a" state-name="a" state-attrs="color-state opacity" color-state="A" opacity="0.5"/>
      </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  CViewStateData* data = v->getStateData();
  EXPECT_EQ(test::takeMessage(set(v, "a")), "");
  EXPECT_EQ(test::text(data->fromAppearance.names), "a");
  EXPECT_EQ(v->opacity, 0.5);  // the target on the first step
  const int before = v->counted;
  tree.advance(0.001);
  tree.render();
  EXPECT_FALSE(v->isMorphing());
  EXPECT_EQ(v->counted, before + 1);
}

// Value morphs on the manual clock: eased percentages with four decimals, a
// downward morph that eases too, mixed forms that write the target.
TEST(CViewBaseState, ValueMorphTimelines) {
  const struct {
    const char* own;
    const char* target;
    const char* attr;
    std::vector<std::string> steps;  // at 0, 0.25, 0.5, 1.0 (+ render), after the end
  } cases[] = {
      {"25%", "50%", "width", {"25.0000%", "28.6612%", "37.5000%", "50.0000%", "50.0000%"}},
      {"200", "120", "height", {"200", "188.284", "160", "120", "120"}},
      {"50%", "80", "width", {"80", "80", "80", "80", "80"}},
      {"1", "0", "opacity", {"1", "0.8536", "0.5", "0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + " " + c.own + " -> " + c.target);
    ViewTree tree;
    const std::string xml = std::string(R"(<test:view name="main" is-root-view="true" window="ui.window">
        <test:view name="v" has-view-states="true" )") +
                            c.attr + "=\"" + c.own + "\">" + kReadyCounter +
                            R"(<ui:view-state name="s" state-name="s" state-attrs=")" + c.attr + "\" " + c.attr + "=\"" +
                            c.target + R"(" duration="1"/></test:view></test:view>)";
    ASSERT_EQ(tree.load(xml), "");
    TestView* v = tree.view("main.v");
    std::vector<std::string> seen;
    auto value = [&] {
      std::string text = attr(v, c.attr);
      if (text.find('%') == std::string::npos && text != "<absent>") {
        char buf[32];
        snprintf(buf, sizeof buf, "%g", std::stod(text));
        text = buf;
      }
      return text;
    };
    EXPECT_EQ(test::takeMessage(set(v, "s")), "");
    seen.push_back(value());
    for (double dt : {0.25, 0.25, 0.5}) {
      tree.advance(dt);
      tree.render();
      seen.push_back(value());
    }
    EXPECT_TRUE(v->isMorphing());  // not past the end time yet
    tree.advance(0.01);
    tree.render();
    seen.push_back(value());
    EXPECT_FALSE(v->isMorphing());
    EXPECT_EQ(seen, c.steps);
    EXPECT_EQ(v->counted, 1);  // no appearance change: only the value morph's end
  }
}

// A state set again keeps the names: the cross-fade ends at once and runs
// "state-ready"; the value morph runs it again when it ends.
TEST(CViewBaseState, StateReadyFromEachKindOfMorph) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(R"(<test:view name="main" is-root-view="true" window="ui.window">
      <test:view name="v" has-view-states="true" opacity="1">)") +
                          kReadyCounter + R"(
        <ui:view-state name="a" state-name="a" state-attrs="color-state opacity" color-state="A" opacity="0"
                       duration="1"/>
      </test:view></test:view>)"),
            "");
  TestView* v = tree.view("main.v");
  EXPECT_EQ(test::takeMessage(v->setStates(CString("a"), true)), "");
  tree.render();
  const int before = v->counted;
  EXPECT_EQ(test::takeMessage(set(v, "a")), "");
  EXPECT_EQ(v->counted, before + 1);
  tree.advance(1.5);
  tree.render();
  EXPECT_EQ(v->counted, before + 2);
}

TEST(CViewBaseState, DefinitionErrors) {
  const struct {
    const char* def;
    const char* error;
  } cases[] = {
      {R"(<ui:view-state name="s" state-name="x"/>)", "The state-attrs attribute is empty in ui.main.v.s"},
      {R"(<ui:view-state name="s" state-name="x" state-attrs="a duration"/>)",
       "Reserved attribute name specified in state-attrs in ui.main.v.s"},
      {R"(<ui:view-state name="s" state-attrs="a"/>)", "State name is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    ViewTree tree;
    const std::string lines = tree.load(std::string(R"(<test:view name="main" is-root-view="true">
        <test:view name="v">)") + c.def + "</test:view></test:view>");
    EXPECT_EQ(lines.substr(0, lines.find('\n')), c.error);
  }
  ViewTree tree;
  const std::string lines =
      tree.load(R"(<core:object name="x"><ui:view-state name="s" state-name="x" state-attrs="a"/></core:object>)");
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Parent object is not a view.");
  // Two blanks give an empty attribute name as well; releasing a definition
  // takes it back from the view.
  ViewTree ok;
  ASSERT_EQ(ok.load(R"(<test:view name="main" is-root-view="true"><test:view name="v">
      <ui:view-state name="s" state-name="x" state-attrs="a  b" a="1" b="2"/></test:view></test:view>)"),
            "");
  TestView* v = ok.view("main.v");
  EXPECT_NE(v->getStateData()->defaults.find(CString("")), nullptr);
  ok.object("main.v.s")->release();
  EXPECT_EQ(v->getStateData()->stateDefinitions.count, 0u);
}

} // namespace
} // namespace zel
