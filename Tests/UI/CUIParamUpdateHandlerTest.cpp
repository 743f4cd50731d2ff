// The UI parameter update handler: free use offers every child and passes
// every change on; registered use binds children by path, keeps the owner's
// activity and disabled state by the flags, and forwards updates with the
// registration's index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/BindingRig.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zel {
namespace {

using test::Log;

struct SHandlerRig : test::BindingRig {
  SHandlerRig() {
    bridge("live-bridge", "live");
    // A bridge that never gets a description.
    EXPECT_EQ(load(R"(<ui:param-bridge name="absent-bridge" interface-client="ui.interface-client" param="plugin.modMain.none"/>
      <test:window-shared-data name="window-shared-data"/><core:object name="window"/>
      <ui:dynamic-palette name="palette"/>)"),
              "");
    poll();
  }
  test::ParamView* view(const char* name, const std::string& attributes, const std::string& children) {
    EXPECT_EQ(load("<test:param-view name=\"" + std::string(name) + "\" is-root-view=\"true\" " + attributes + ">" + children +
                   "</test:param-view>"),
              "");
    return find<test::ParamView>(name);
  }
};

TEST(CUIParamUpdateHandler, RegisteredActivityAndDisabling) {
  SHandlerRig rig;
  const std::string live = R"(bridge="ui.live-bridge")";
  const std::string absent = R"(bridge="ui.absent-bridge")";
  struct SCase {
    const char* name;
    std::string attributes;
    std::string children;
    bool active;
    bool disabled;
  };
  const SCase cases[] = {
      {"a button's optional child missing", R"(registrations=".ui-param-activity:0")", "", true, false},
      {"both required children present and active", R"(registrations=".a:1;.b:1")",
       "<ui:ui-param name=\"a\" " + live + "/><ui:ui-param name=\"b\" " + live + "/>", true, false},
      {"a scroller's required child missing, not disabling",
       R"(registrations=".offset:1;.ratio:1" keep-enabled-if-absent="true")",
       "<ui:ui-param name=\"offset\" " + live + "/>", false, false},
      {"a required child missing", R"(registrations=".offset:1;.ratio:1")",
       "<ui:ui-param name=\"offset\" " + live + "/>", false, true},
      {"a required child missing, absence allowed", R"(registrations=".offset:1;.ratio:1" allow-absent="true")",
       "<ui:ui-param name=\"offset\" " + live + "/>", true, false},
      {"a required child inactive", R"(registrations=".a:1")", "<ui:ui-param name=\"a\" " + absent + "/>", false, true},
      {"a required child inactive, not disabling", R"(registrations=".a:1" keep-enabled-if-inactive="true")",
       "<ui:ui-param name=\"a\" " + absent + "/>", false, false},
      {"its own is-disabled stays", R"(registrations=".a:1" is-disabled="true")",
       "<ui:ui-param name=\"a\" " + live + "/>", true, true},
  };
  int n = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "v" + std::to_string(n++);
    test::ParamView* v = rig.view(name.c_str(), c.attributes, c.children);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->checkUIParamActivity(), nullptr);
    EXPECT_EQ(v->isUIParamActive(), c.active);
    EXPECT_EQ(v->disabled, c.disabled);
  }
}

// Updates reach onUIParamUpdate with the index of the child's registration;
// a child of no registration is never forwarded; activity changes are told.
TEST(CUIParamUpdateHandler, RegisteredUpdates) {
  SHandlerRig rig;
  test::ParamView* v = rig.view("v", R"(registrations=".first:1;.second:1")",
                                R"(<ui:ui-param name="first" bridge="ui.live-bridge"/>
                                   <ui:ui-param name="second" bridge="ui.live-bridge" element="2" group-selector="1"/>
                                   <ui:ui-param name="other" bridge="ui.live-bridge" group-selector="1"/>)");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getRegisteredUIParam(1), rig.find<CUIParam>("v.second"));
  EXPECT_EQ(v->getRegisteredUIParam(2), nullptr);
  v->log.clear();
  const double x[4] = {4};
  rig.find<CParamBridge>("live-bridge")->setPlainValues(1, 2, x);
  EXPECT_EQ(v->log, (Log{"update 1 0 3", "update 1 0 3"})) << "the copy's change, then the audio side's";

  // The bridge loses its parameter: the view goes inactive and disabled.
  v->log.clear();
  test::setText(rig.find<CObject>("live-bridge"), "param", "");
  EXPECT_EQ(v->checkUIParamActivity(), nullptr);
  EXPECT_EQ(v->log, (Log{"activity 0"}));
  EXPECT_TRUE(v->disabled);
  test::setText(rig.find<CObject>("live-bridge"), "param", "plugin.modMain.live");
  rig.poll();
  EXPECT_EQ(v->checkUIParamActivity(), nullptr);
  EXPECT_TRUE(v->isUIParamActive());
  EXPECT_FALSE(v->disabled);
}

// Free use: every child arrives, activity and value changes pass unfiltered.
TEST(CUIParamUpdateHandler, FreeUse) {
  SHandlerRig rig;
  ASSERT_EQ(rig.load(R"(<test:param-owner name="owner">
      <ui:ui-param name="value" bridge="ui.live-bridge" group-selector="1"/>
      <ui:ui-param name="title" bridge="ui.absent-bridge"/>
    </test:param-owner>)"),
            "");
  auto* owner = rig.find<test::ParamOwner>("owner");
  EXPECT_EQ(owner->log, (Log{"attach ui.owner.value", "on ui.owner.value", "update ui.owner.value 0 0",
                             "attach ui.owner.title", "off ui.owner.title", "update ui.owner.title 0 0"}));
  owner->log.clear();
  const double x[4] = {4};
  rig.find<CParamBridge>("live-bridge")->setPlainValues(1, 0, x);
  EXPECT_EQ(owner->log, (Log{"update ui.owner.value 0 1", "update ui.owner.value 0 1"}));
  EXPECT_FALSE(owner->hasUIParamRegistrations());
}

} // namespace
} // namespace zel
