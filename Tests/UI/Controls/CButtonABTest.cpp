// The A/B button on the parameter controls' bed with a real plug-in control:
// a user's click writes the state and raises "on-ab" once (recorded as the
// exchange request), parameter updates only show the state, the copy button
// made later, the labels' colours and pushed look, and a press released
// outside.

#include <gtest/gtest.h>

#include <string>

#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CButtonAB.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using test::takeAllLines;

// "live" spans -1000 .. 1000: the normalised value of a plain one.
double normalizedOf(double plain) { return (plain + 1000.0) / 2000.0; }

const char* const kBState = R"(<ui:view-state name="s-b" state-name="b-state" state-attrs="mark" mark="b"/>)";
const char* const kLabels = R"(<ui:view name="labels"><ui:view name="a"/><ui:view name="b"/></ui:view>)";

struct SABRig : test::ParamControlFixture {
  SABRig() {
    CObject* ui = find<CObject>("interface-client")->getParent();
    EXPECT_EQ(load(R"(<ui:plugin-control name="plugin-control" interface-client="ui.interface-client" param-registry="param-registry"/>)",
                   ui),
              "");
    poll();
    requests();
  }
  CButtonAB* add(bool withParam = true, const std::string& copy = "^ab-copy") {
    EXPECT_EQ(load("<ui:button-ab name=\"ab\" copy-button-path=\"" + copy + "\">" +
                   (withParam ? R"(<ui:ui-param name="ui-param-ab-state" bridge="ui.live-bridge" group-selector="0"/>)"
                              : "") +
                   kBState + kLabels + "</ui:button-ab>"),
              "");
    requests();
    return find<CButtonAB>("main.control.ab");
  }
  CButton* addCopy() {
    EXPECT_EQ(load(std::string(R"(<ui:button-base name="ab-copy">)") + kBState + "</ui:button-base>"), "");
    return find<CButton>("main.control.ab-copy");
  }
  Log exchanges() { return only(requests(), "exchange-shadow-preset"); }
  static std::string run(CObject* o, const char* event) {
    CAttrMap args;
    return takeAllLines(o->runEvent(CString(event), args));
  }
  // "A" or "B" as shown: the view state and the selection-coloured label.
  std::string shown(CButtonAB* b) {
    const bool bState = b->isStateActive(CString("b-state"));
    auto* a = find<CView>("main.control.ab.labels.a");
    auto* lb = find<CView>("main.control.ab.labels.b");
    const std::string colours = test::text(a->getAttrString("color")) + "/" + test::text(lb->getAttrString("color"));
    return std::string(bState ? "B " : "A ") + colours;
  }
};

TEST(CButtonAB, ClickWritesTheStateAndRaisesOnAbOnce) {
  SABRig rig;
  CButtonAB* b = rig.add();
  ASSERT_NE(b, nullptr);
  CButton* copy = rig.addCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(rig.shown(b), "A Selection/ButtonAB");
  ASSERT_EQ(SABRig::run(b, "mouse-press"), "");
  ASSERT_EQ(SABRig::run(b, "mouse-release"), "");
  rig.poll();
  const Log sent = rig.requests();
  EXPECT_EQ(only(sent, "exchange-shadow-preset"), Log{"exchange-shadow-preset l1"});
  EXPECT_EQ(only(sent, "change-param").size(), 1u);
  EXPECT_DOUBLE_EQ(rig.find<CUIParam>("main.control.ab.ui-param-ab-state")->getValue(0, -1)[0], 1.0);
  EXPECT_EQ(rig.shown(b), "B ButtonAB/Selection");
  EXPECT_TRUE(copy->isStateActive(CString("b-state")));
  // The parameter's echo shows B again and raises nothing.
  rig.poll();
  EXPECT_EQ(rig.exchanges(), Log{});
  ASSERT_EQ(SABRig::run(b, "mouse-press"), "");
  ASSERT_EQ(SABRig::run(b, "mouse-release"), "");
  EXPECT_EQ(rig.exchanges(), Log{"exchange-shadow-preset l1"});
  EXPECT_EQ(rig.shown(b), "A Selection/ButtonAB");
  EXPECT_FALSE(copy->isStateActive(CString("b-state")));
}

TEST(CButtonAB, ParameterUpdatesOnlyShow) {
  const struct {
    double plain;
    bool b;
  } cases[] = {{0.7, true}, {0.49, false}, {0.5, true}, {-0.5, true}, {0.0, false}};
  SABRig rig;
  CButtonAB* b = rig.add();
  ASSERT_NE(b, nullptr);
  CUIParam* param = rig.find<CUIParam>("main.control.ab.ui-param-ab-state");
  ASSERT_NE(param, nullptr);
  for (const auto& c : cases) {
    test::ParamControlFixture::setValue(param, 0, normalizedOf(c.plain));
    rig.poll();
    EXPECT_EQ(b->isStateActive(CString("b-state")), c.b) << c.plain;
    EXPECT_EQ(b->isStateA(), !c.b) << c.plain;
    EXPECT_EQ(rig.exchanges(), Log{}) << c.plain;
  }
}

TEST(CButtonAB, CopyButtonMadeLater) {
  SABRig rig;
  CButtonAB* b = rig.add();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SABRig::run(b, "mouse-press"), "");
  ASSERT_EQ(SABRig::run(b, "mouse-release"), "");
  CButton* copy = rig.addCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isStateActive(CString("b-state")));
}

TEST(CButtonAB, PushedLookAndCancel) {
  SABRig rig;
  CButtonAB* b = rig.add(false, "");
  ASSERT_NE(b, nullptr);
  auto border = [&](const char* label) {
    return test::text(rig.find<CView>((std::string("main.control.ab.labels.") + label).c_str())->getAttrString("outer-border"));
  };
  ASSERT_EQ(SABRig::run(b, "mouse-press"), "");
  EXPECT_EQ(border("a"), "LT1 BR-1");
  EXPECT_EQ(border("b"), "LT1 BR-1");
  // Released outside: a cancel, no toggle.
  ASSERT_EQ(SABRig::run(b, "mouse-cancel"), "");
  EXPECT_EQ(border("a"), "");
  EXPECT_EQ(border("b"), "");
  EXPECT_TRUE(b->isStateA());
  EXPECT_EQ(rig.exchanges(), Log{});
  // Without a parameter a click still toggles and raises "on-ab".
  ASSERT_EQ(SABRig::run(b, "mouse-press"), "");
  ASSERT_EQ(SABRig::run(b, "mouse-release"), "");
  EXPECT_FALSE(b->isStateA());
  EXPECT_EQ(rig.exchanges(), Log{"exchange-shadow-preset l1"});
}

TEST(CButtonAB, MissingPartsFailSetUp) {
  SABRig rig;
  EXPECT_NE(rig.load(R"(<ui:button-ab name="ab"><ui:view name="labels"><ui:view name="a"/></ui:view></ui:button-ab>)"), "");
}

} // namespace
} // namespace zel
