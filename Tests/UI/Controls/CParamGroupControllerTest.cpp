// The parameter group controller on an in-process audio side of two groups
// whose client has no group names: copies and resets of the selected group
// as one undo record each, the texts it takes, missing partners, and sets
// copied from another controller that goes first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/ParamInterfaceFixtures.h"
#include "UI/CParamBridge.h"
#include "UI/Controls/CParamGroupController.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Log = std::vector<std::string>;

test::EditorRoot::Setup setup() {
  test::EditorRoot::Setup s;
  s.connectorTag = "test:recording-client-connector";
  s.connectorAttributes = {{"base-connector", "interface-base-connector"}};
  s.clientTag = "audio:interface-client";
  return s;
}

// "live" and "keep" bridged, group 1 holding 5 and 7, a group selector on
// group 0 and the colour controller of the user-interface data over both.
struct SGroupRig {
  SGroupRig() : editor(&base.rootLocation, setup()) {
    test::registerOnce(g_uiCreatorTable);
    EXPECT_EQ(load(R"(<ui:param-bridge name="live-bridge" interface-client="ui.interface-client" param="plugin.modMain.live"/>
<ui:param-bridge name="keep-bridge" interface-client="ui.interface-client" param="plugin.modMain.keep"/>
<ui:param-group-selector name="groupsel" interface-client="ui.interface-client" group-index="0"/>
<ui:param-group-controller name="uicolor-controller" title="UI color" group-selector="ui.groupsel"
    interface-client="ui.interface-client">
  <item name="item" bridge="ui.live-bridge"/>
  <item name="item" bridge="ui.keep-bridge"/>
  <item name="item" bridge="ui.no-bridge"/>
  <item name="note"/>
</ui:param-group-controller>)"),
              "");
    EXPECT_EQ(test::takeMessage(editor.connector->pollBaseData()), "");
    for (const char* name : {"live-bridge", "keep-bridge"}) {
      const double v = name[0] == 'l' ? 5 : 7;
      find<CParamBridge>(name)->setPlainValues(1, 0, &v);
    }
    controller = find<CParamGroupController>("uicolor-controller");
    requests();
  }
  CObject* ui() const { return editor.tree->findObject(CString("ui")); }
  std::string load(const std::string& elements) {
    m_loaded.push_back(test::compileText("<data-set>" + elements + "</data-set>"));
    return test::takeAllLines(test::loadBytes(ui(), m_loaded.back(), true, 0));
  }
  template <class T>
  T* find(const char* path) const {
    return dynamic_cast<T*>(ui()->findChild(CString(path)));
  }
  Log requests() { return static_cast<test::RecordingClientConnector*>(editor.connector)->take(); }
  std::string copy(const char* text) {
    CAttrMap args;
    if (text) args.findOrInsert("text")->value.setFromText(text);
    return test::takeAllLines(controller->runEvent(CString("copy-group-from"), args));
  }

  test::BaseInstance base;
  test::EditorRoot editor;
  CParamGroupController* controller = nullptr;

private:
  std::vector<std::vector<uint8_t>> m_loaded;
};

TEST(CParamGroupController, CopiesAGroup) {
  SGroupRig rig;
  ASSERT_NE(rig.controller, nullptr);
  EXPECT_EQ(rig.controller->bridges.size(), 3u);
  struct SCase {
    const char* text;
    Log requests;
  } const cases[] = {
      {"Main;1", {}}, // the selected group itself
      {"Side;2",
       {"create-undo-data u1 Group 2 to 1 copy (UI color) merge=0 -1", "change-param l1 u1 g0 0+1 [5]",
        "change-param l2 u1 g0 0+1 [7]", "submit-undo-data u1 "}},
      // A group the bridges do not hold: no elements.
      {"a;b;3",
       {"create-undo-data u2 Group 3 to 1 copy (UI color) merge=0 -1", "change-param l1 u2 g0 0+0 []",
        "change-param l2 u2 g0 0+0 []", "submit-undo-data u2 "}},
      {"3",
       {"create-undo-data u3 Group 3 to 1 copy (UI color) merge=0 -1", "change-param l1 u3 g0 0+0 []",
        "change-param l2 u3 g0 0+0 []", "submit-undo-data u3 "}},
      {"0", {}},
      {"-1", {}},
      {"x", {}},
      {";", {}},
      {nullptr, {}},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.text ? k.text : "(no text)");
    EXPECT_EQ(rig.copy(k.text), "");
    EXPECT_EQ(rig.requests(), k.requests);
  }
  CAttrMap any;
  any.findOrInsert("index")->value.setInt(1);
  EXPECT_EQ(test::takeAllLines(rig.controller->runEvent(CString("group-change"), any)), "");
}

TEST(CParamGroupController, ResetsTheSelectedGroup) {
  SGroupRig rig;
  EXPECT_EQ(test::takeAllLines(rig.controller->runEvent(CString("reset-group"))), "");
  EXPECT_EQ(rig.requests(), (Log{"create-undo-data u1 UI color (1) reset merge=0 -1", "reset-param l1 g0 e-1 u1 first=0",
                                 "reset-param l2 g0 e-1 u1 first=0", "submit-undo-data u1 "}));
  // Without a title the group alone names it.
  test::setText(rig.controller, "title", "");
  EXPECT_EQ(test::takeAllLines(rig.controller->runEvent(CString("reset-group"))), "");
  EXPECT_EQ(rig.requests().front(), "create-undo-data u2 Group 1 reset merge=0 -1");
}

// Without its selector or client a command sends nothing and says why.
TEST(CParamGroupController, MissingPartners) {
  SGroupRig rig;
  ASSERT_EQ(rig.load(R"(<ui:param-group-controller name="no-selector" group-selector="ui.nothing"
      interface-client="ui.interface-client"><item name="item" bridge="ui.live-bridge"/></ui:param-group-controller>
<ui:param-group-controller name="no-client" group-selector="ui.groupsel"
      interface-client="ui.nothing"><item name="item" bridge="ui.live-bridge"/></ui:param-group-controller>)"),
            "");
  rig.requests();
  test::ConsoleCapture console;
  const std::pair<const char*, const char*> cases[] = {{"no-selector", "Group selector 'ui.nothing' not found."},
                                                      {"no-client", "Interface client 'ui.nothing' not found."}};
  for (const auto& [name, missing] : cases) {
    SCOPED_TRACE(name);
    auto* controller = rig.find<CParamGroupController>(name);
    ASSERT_NE(controller, nullptr);
    CAttrMap args;
    args.findOrInsert("text")->value.setFromText("x;2");
    const std::string copy = test::takeAllLines(controller->runEvent(CString("copy-group-from"), args));
    EXPECT_NE(copy.find("not found"), std::string::npos) << copy;
    EXPECT_NE(copy.find("CParamGroupController"), std::string::npos) << copy;
    EXPECT_EQ(test::takeMessage(controller->runEvent(CString("reset-group"))), missing);
    EXPECT_EQ(rig.requests(), Log{});
  }
}

// A set copied from another controller stays usable after that one is gone.
TEST(CParamGroupController, CopiedSetOutlivesItsSource) {
  SGroupRig rig;
  ASSERT_EQ(rig.load(R"(<ui:param-group-controller name="all" title="All" group-selector="ui.groupsel"
      interface-client="ui.interface-client"><item name="item" object="ui.uicolor-controller"/>
      <item name="item" object="ui.nothing"/></ui:param-group-controller>)"),
            "");
  auto* all = rig.find<CParamGroupController>("all");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->bridges.size(), 3u);
  rig.controller->release();
  rig.controller = nullptr;
  rig.requests();
  EXPECT_EQ(test::takeAllLines(all->runEvent(CString("reset-group"))), "");
  EXPECT_EQ(rig.requests(), (Log{"create-undo-data u1 All (1) reset merge=0 -1", "reset-param l1 g0 e-1 u1 first=0",
                                 "reset-param l2 g0 e-1 u1 first=0", "submit-undo-data u1 "}));
}

} // namespace
} // namespace zel
