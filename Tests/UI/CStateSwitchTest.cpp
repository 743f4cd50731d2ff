// The state switch on an in-process audio side (BindingRig): the "if"
// grammar with its set-up messages, rounding, which states apply, the
// default state, updates before loading, state tags and the targets a tag
// may not replace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/BindingRig.h"
#include "Support/ConsoleCapture.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"
#include "UI/CParamBridge.h"
#include "UI/CStateSwitch.h"
#include "UI/CUIParam.h"

namespace zel {
namespace {

std::string firstLine(const std::string& lines) { return lines.substr(0, lines.find('\n')); }

// Bridges "ui.x-bridge" (live) and "ui.y-bridge" (keep), both -1000 to
// 1000, and a plain object "ui.t" that the states write.
struct SSwitchRig : test::BindingRig {
  SSwitchRig() {
    bridge("x-bridge", "live");
    bridge("y-bridge", "keep");
    EXPECT_EQ(load(R"(<core:object name="t"/>)"), "");
  }
  // A switch "sw" (attributes given) holding the elements: the load's first
  // error line, "" for success.
  std::string loadSwitch(const std::string& attributes, const std::string& body) {
    if (CObject* old = find<CObject>("sw")) old->release();
    return firstLine(load("<ui:state-switch name=\"sw\" " + attributes + ">" + body + "</ui:state-switch>"));
  }
  // A switch on "x-bridge" with one state writing v="1" under the condition
  // and a default state writing v="0".
  std::string loadCondition(std::string condition) {
    for (size_t at = 0; (at = condition.find('&', at)) != std::string::npos; at += 5) condition.replace(at, 1, "&amp;");
    return loadSwitch(R"(bridge="ui.x-bridge")",
                      "<ui:state-data if=\"" + condition + R"(" state-target="ui.t" state-attrs="v" v="1"/>
                       <ui:state-data state-target="ui.t" state-attrs="v" v="0"/>)");
  }
  void setX(double v, int32_t element = 0) {
    if (element == 0) {
      base.tree.set("live", v);
      poll();
      return;
    }
    find<CParamBridge>("x-bridge")->setPlainValues(0, element, &v);
    poll();
  }
  void setY(double v) {
    base.tree.set("keep", v);
    poll();
  }
  std::string t(const char* name) {
    auto* node = find<CObject>("t")->getAttributes().find(CString(name));
    return node ? test::text(node->value.getString()) : "<absent>";
  }
  CStateSwitch* sw() { return find<CStateSwitch>("sw"); }
};

TEST(CStateSwitch, ConditionGrammar) {
  SSwitchRig rig;
  rig.setX(0);
  rig.setX(0, 1);
  struct SCase {
    const char* condition;
    const char* error; // first line; "" parses
    // x (element 0), x element 1, y -> whether the state holds
    std::vector<std::vector<double>> holds;
    std::vector<std::vector<double>> fails;
  };
  const SCase cases[] = {
      {"ui.x-bridge == 2", "", {{2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}},
      {"ui.x-bridge=2", "", {{2, 0, 0}}, {{1, 0, 0}}},
      {"ui.x-bridge != 1 2", "", {{0, 0, 0}, {3, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
      {"ui.x-bridge = !1 2", "", {{0, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
      {"ui.x-bridge!=!1", "", {{0, 0, 0}}, {{1, 0, 0}}},
      {"ui.x-bridge=1 & ui.y-bridge=2 | ui.x-bridge=3", "", {{1, 0, 2}, {3, 0, 0}}, {{1, 0, 0}, {2, 0, 2}}},
      {"ui.x-bridge=1|", "", {{1, 0, 0}}, {{0, 0, 0}}},
      {"ui.x-bridge[1]=3", "", {{0, 3, 0}}, {{3, 0, 0}}},
      {"ui.x-bridge[q]=3", "", {{3, 0, 0}}, {{0, 3, 0}}},
      {"ui.x-bridge=0x10", "", {{16, 0, 0}}, {{10, 0, 0}}},
      {"ui.x-bridge=-4 $F", "", {{-4, 0, 0}, {15, 0, 0}}, {{4, 0, 0}}},
      {"3 4", "", {{3, 0, 0}, {4, 0, 0}}, {{5, 0, 0}}},
      {"|", "Condition group list cannot be empty: '|'", {}, {}},
      {"", "", {}, {}}, // an empty "if" is the default state
      {"ui.x-bridge=1|&", "Condition list cannot be empty: '&'", {}, {}},
      {"ui.x-bridge=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'", {}, {}},
      {"ui.x-bridge=1 a", "Invalid integer value 'a'", {}, {}},
      {"a=b=c", "Invalid 'if' attribute syntax.", {}, {}},
      {"ui.x-bridge= ", "Value list cannot be empty: 'ui.x-bridge= '", {}, {}},
      {"x=", "Invalid integer value 'x'", {}, {}},
      {"ui.x-bridge=!", "Value list cannot be empty: 'ui.x-bridge=!'", {}, {}},
      {"ui.x-bridge[1=3", "Unable to find object 'ui.x-bridge[1' ('ui.x-bridge[1') at ui.sw.", {}, {}},
      {"ui.missing=1", "Unable to find object 'ui.missing' ('ui.missing') at ui.sw.", {}, {}},
      {"ui.t=1", "Incompatible type of object 'ui.t' ('ui.t') at ui.sw.", {}, {}},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.condition);
    EXPECT_EQ(rig.loadCondition(k.condition), k.error);
    for (bool expected : {true, false}) {
      for (const auto& values : expected ? k.holds : k.fails) {
        rig.setX(values[0]);
        rig.setX(values[1], 1);
        rig.setY(values[2]);
        EXPECT_EQ(rig.t("v"), expected ? "1" : "0") << values[0] << " " << values[1] << " " << values[2];
      }
    }
  }
  // Without a default bridge a bare value list has nothing to read.
  EXPECT_EQ(rig.loadSwitch("", R"(<ui:state-data if="x=" state-target="ui.t" state-attrs="v" v="1"/>)"),
            "Default bridge name is not set.");
}

TEST(CStateSwitch, SetUpMessages) {
  SSwitchRig rig;
  struct SCase {
    const char* body;
    const char* error;
  };
  const SCase cases[] = {
      {R"(<ui:state-data name="d" if="ui.x-bridge=1" state-target="ui.t"/>)",
       "Both state-attrs and state-tag are empty in ui.sw.d"},
      {R"(<ui:state-data name="d" state-target="ui.t" state-attrs="v if" v="1"/>)",
       "Reserved attribute name specified in state-attrs in ui.sw.d"},
      {R"(<ui:state-data name="d" state-target="ui.t" state-attrs="full-name"/>)",
       "Reserved attribute name specified in state-attrs in ui.sw.d"},
      // One blank is one empty name: not empty, and setting it does nothing.
      {R"(<ui:state-data name="d" state-target="ui.t" state-attrs=" "/>)", ""},
      {R"(<ui:state-data name="d" state-target="ui.nothing" state-attrs="v" v="1"/>)",
       "Unable to find object 'ui.nothing' ('ui.nothing') at ui.sw."},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.body);
    EXPECT_EQ(rig.loadSwitch(R"(bridge="ui.x-bridge")", k.body), k.error);
  }
}

TEST(CStateSwitch, RoundsHalfAwayFromZero) {
  SSwitchRig rig;
  ASSERT_EQ(rig.loadCondition("3 -3"), "");
  const std::pair<double, const char*> cases[] = {{2.5, "1"}, {-2.5, "1"}, {2.49, "0"}, {-2.49, "0"}, {3.49, "1"}};
  for (const auto& [x, v] : cases) {
    rig.setX(x);
    EXPECT_EQ(rig.t("v"), v) << x;
  }
}

TEST(CStateSwitch, StatesAndTheDefault) {
  SSwitchRig rig;
  ASSERT_EQ(rig.loadSwitch(R"(bridge="ui.x-bridge")", R"(
      <ui:state-data if="1 2" state-target="ui.t" state-attrs="a b" a="first" b="first"/>
      <core:object name="group">
        <ui:state-data if="2" state-target="ui.t" state-attrs="a" a="second"/>
      </core:object>
      <ui:state-data state-target="ui.t" state-attrs="a" a="default"/>
      <ui:state-data state-target="ui.t" state-attrs="c" c="7"/>
      <ui:state-data state-target="ui.sw" state-attrs="d" d="x"/>)"),
            "");
  CStateSwitch* sw = rig.sw();
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->getStates().count, 2);
  // The default state merges every data object without "if", by target.
  EXPECT_EQ(sw->getDefaultState().attributeSets.count, 2);
  EXPECT_EQ(rig.t("a"), "default");
  EXPECT_EQ(rig.t("c"), "7");
  EXPECT_EQ(test::text(sw->getAttrString("d")), "x");
  rig.setX(1);
  EXPECT_EQ(rig.t("a"), "first");
  // Both match: applied in order, the later one wins.
  rig.setX(2);
  EXPECT_EQ(rig.t("a"), "second");
  EXPECT_EQ(rig.t("b"), "first");
  // What a state set stays until another sets it.
  test::setText(rig.find<CObject>("t"), "c", "changed");
  rig.setX(0);
  EXPECT_EQ(rig.t("a"), "default");
  EXPECT_EQ(rig.t("b"), "first");
  EXPECT_EQ(rig.t("c"), "7");
}

TEST(CStateSwitch, NothingAppliesBeforeLoading) {
  SSwitchRig rig;
  test::CSetterProbe::registerTag();
  ASSERT_EQ(rig.load(R"(<test:setter-probe name="probe"/>)"), "");
  auto* probe = rig.find<test::CSetterProbe>("probe");
  rig.setX(5);
  // The declared UI parameter reports its value while the switch's children
  // are made; the first application is the forced one at the end of set-up.
  ASSERT_EQ(rig.loadSwitch(R"(bridge="ui.x-bridge")", R"(
      <ui:ui-param name="declared" bridge="ui.x-bridge"/>
      <ui:state-data if="5" state-target="ui.probe" state-attrs="level" level="1"/>
      <ui:state-data state-target="ui.probe" state-attrs="level" level="0"/>)"),
            "");
  CStateSwitch* sw = rig.sw();
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->isLoaded());
  // The declared UI parameter serves the condition: none was created.
  EXPECT_EQ(sw->findChild(CString("ui-param-dynamic")), nullptr);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"level=1"}));
  // Once loaded every report applies again, the value in place or not.
  rig.setX(5.2);
  rig.setX(0);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"level=1", "level=1", "level=0"}));
  // A setter's error ends the update: the later states wait for the next.
  probe->calls.clear();
  EXPECT_EQ(rig.loadSwitch(R"(bridge="ui.x-bridge")", R"(
      <ui:state-data if="0" state-target="ui.probe" state-attrs="level" level="bad"/>
      <ui:state-data if="0" state-target="ui.probe" state-attrs="other" other="after"/>)"),
            "Refused.");
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"level=bad"}));
}

TEST(CStateSwitch, RelativeBridgeNamesMatchLikeFullNames) {
  SSwitchRig rig;
  ASSERT_EQ(rig.loadSwitch("", R"(
      <ui:state-data if="^x-bridge=4" state-target="ui.t" state-attrs="rel" rel="1"/>
      <ui:state-data if="ui.x-bridge=4" state-target="ui.t" state-attrs="full" full="1"/>
      <ui:state-data state-target="ui.t" state-attrs="rel full" rel="0" full="0"/>)"),
            "");
  test::ConsoleCapture console;
  for (double x : {0.0, 4.0, 3.0}) {
    rig.setX(x);
    EXPECT_EQ(rig.t("rel"), rig.t("full")) << x;
    EXPECT_EQ(rig.t("rel"), x == 4 ? "1" : "0") << x;
  }
  // Both conditions read one UI parameter, filed under the full name.
  EXPECT_NE(rig.sw()->findChild(CString("ui-param-dynamic")), nullptr);
  EXPECT_EQ(rig.sw()->findChild(CString("ui-param-dynamic#1")), nullptr);
  for (const std::string& line : console.lines()) EXPECT_EQ(line.find("No UIParam"), std::string::npos) << line;
}

TEST(CStateSwitch, StateTagsReplaceTheTargets) {
  SSwitchRig rig;
  ASSERT_EQ(rig.load(R"(<template name="test:on" creator="core:object" kind="on"/>
      <template name="test:off" creator="core:object" kind="off"/>
      <core:object name="box"><core:object name="a"/><core:object name="b"/></core:object>)"),
            "");
  test::ConsoleCapture console;
  ASSERT_EQ(rig.loadSwitch(R"(bridge="ui.x-bridge" target="ui.box.a  ui.box.b ui.box.gone")", R"(
      <ui:state-data if="1 2" state-tag="ui.test:on"/>
      <ui:state-data if="2" state-target="ui.t" state-attrs="v" v="2"/>
      <ui:state-data state-tag="ui.test:off"/>)"),
            "");
  CStateSwitch* sw = rig.sw();
  ASSERT_NE(sw, nullptr);
  auto kind = [&](const char* path) {
    CObject* o = rig.find<CObject>(path);
    return o ? test::text(o->getAttrString("kind")) : "<none>";
  };
  EXPECT_EQ(test::text(sw->getCurrentTag()), "ui.test:off");
  EXPECT_EQ(kind("box.a"), "off");
  EXPECT_EQ(kind("box.b"), "off");
  rig.setX(1);
  EXPECT_EQ(kind("box.a"), "on");
  CObject* a = rig.find<CObject>("box.a");
  test::setText(a, "mark", "kept");
  // The same tag again: the targets stay as they are.
  rig.setX(2);
  EXPECT_EQ(rig.find<CObject>("box.a"), a);
  EXPECT_EQ(test::text(a->getAttrString("mark")), "kept");
  EXPECT_EQ(rig.t("v"), "2");
  rig.setX(0);
  EXPECT_EQ(kind("box.a"), "off");
  EXPECT_EQ(kind("box.b"), "off");
  // The target that never resolved is skipped, saying so.
  bool logged = false;
  for (const std::string& line : console.lines()) logged |= line.find("ui.box.gone") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(CStateSwitch, ATargetMayNotHoldTheSwitch) {
  SSwitchRig rig;
  ASSERT_EQ(rig.load(R"(<template name="test:on" creator="core:object"/>
      <core:object name="box"/>)"),
            "");
  for (const char* target : {"ui.sw", "ui", "ui.box ^"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(rig.loadSwitch(std::string("bridge=\"ui.x-bridge\" target=\"") + target + "\"",
                             R"(<ui:state-data if="1" state-tag="ui.test:on"/>)"),
              std::string("Target '") + (std::string(target) == "ui.box ^" ? "^" : target) +
                  "' holds the state switch.");
  }
  EXPECT_NE(rig.find<CObject>("box"), nullptr);
}

} // namespace
} // namespace zel
