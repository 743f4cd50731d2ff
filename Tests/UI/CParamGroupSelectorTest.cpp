// The group selector: its group from "group-index" or from its UI
// parameter (rounded half away from zero), restricted by an active groups
// list, and when it announces a change.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Support/BindingRig.h"
#include "Support/ObjectTree.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"

namespace zel {
namespace {

using test::Log;

std::string listOf(const std::vector<const char*>& items) {
  std::string xml = R"(<ui:value-list-manual name="groups">)";
  int n = 0;
  for (const char* item : items)
    xml += "<ui:textview-p name=\"i" + std::to_string(n++) + "\" content=\"" + item + "\"/>";
  return xml + "</ui:value-list-manual>";
}

// A selector "sel" and an owner whose UI parameter follows it.
struct SGroupSelectorRig : test::BindingRig {
  SGroupSelectorRig(const std::string& selectorAttributes, const std::string& selectorChildren, const std::string& list = "") {
    bridge("live-bridge", "live");
    EXPECT_EQ(load(list + R"(<ui:param-group-selector name="sel" interface-client="ui.interface-client" )" +
                   selectorAttributes + ">" + selectorChildren + R"(</ui:param-group-selector>
      <test:param-owner name="owner"><ui:ui-param name="p" bridge="ui.live-bridge" group-selector="ui.sel"/></test:param-owner>)"),
              "");
    sel = find<CParamGroupSelector>("sel");
    owner = find<test::ParamOwner>("owner");
    owner->log.clear();
  }
  // The value of the selector's parameter (group 0 of "live").
  void setValue(double v) {
    const double x[4] = {v};
    find<CParamBridge>("live-bridge")->setPlainValues(0, 0, x);
  }
  CParamGroupSelector* sel = nullptr;
  test::ParamOwner* owner = nullptr;
};

TEST(CParamGroupSelector, GroupIndexWithoutParameter) {
  SGroupSelectorRig rig(R"(group-index="2")", "");
  ASSERT_NE(rig.sel, nullptr);
  EXPECT_EQ(rig.sel->getSelectedGroup(), 2);
  EXPECT_EQ(rig.find<CUIParam>("owner.p")->getGroup(), 2);
  test::setText(rig.sel, "group-index", "2");
  EXPECT_EQ(rig.owner->log, (Log{}));
  test::setText(rig.sel, "group-index", "3");
  EXPECT_EQ(rig.owner->log, (Log{"update ui.owner.p 0 0"}));
  EXPECT_EQ(rig.find<CUIParam>("owner.p")->getGroup(), 3);

  SGroupSelectorRig unset("", "");
  EXPECT_EQ(unset.sel->getSelectedGroup(), -1);
  EXPECT_EQ(test::takeMessage(unset.sel->runEvent(CString("update-group-count"))), "");
  EXPECT_EQ(unset.owner->log, (Log{}));
}

TEST(CParamGroupSelector, GroupFromTheParameter) {
  struct SCase {
    const char* name;
    std::vector<const char*> items;
    double value;
    int32_t group;
  };
  const SCase cases[] = {
      {"1.5 rounds up", {}, 1.5, 2},
      {"-1.5 rounds away from zero", {}, -1.5, -2},
      {"2.49 rounds down", {}, 2.49, 2},
      {"a group an item names", {"A;2", "B;4"}, 3, 3},
      {"another group: the first item's", {"A;2", "B;4"}, 0, 1},
      {"items without ';' are group 0", {"A", "B;4"}, 2, 0},
      {"a suffix that is no number names no group", {"A;x", "B;4"}, 0, 3},
      {"items that all name no group", {"A;0", "B;0"}, 5, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGroupSelectorRig rig(c.items.empty() ? "" : R"(active-groups-list="ui.groups")",
                     R"(<ui:ui-param name="ui-param-group" bridge="ui.live-bridge"/>)",
                     c.items.empty() ? "" : listOf(c.items));
    ASSERT_NE(rig.sel, nullptr);
    rig.setValue(c.value);
    EXPECT_EQ(rig.sel->getSelectedGroup(), c.group);
    EXPECT_EQ(rig.find<CUIParam>("owner.p")->getGroup(), c.group) << "followed through group-change";
  }
}

TEST(CParamGroupSelector, CollectActiveGroups) {
  struct SCase {
    std::vector<const char*> items;
    std::vector<int32_t> groups;
  };
  const SCase cases[] = {
      {{"X;2", "Y;2", "Z;1"}, {1, 0}},
      {{"A;0", "B;0"}, {}},
      {{"A", "B;3"}, {0, 2}},
  };
  for (const SCase& c : cases) {
    SGroupSelectorRig rig(R"(active-groups-list="ui.groups")", "", listOf(c.items));
    CArray<int32_t> groups;
    groups.add(7);
    rig.sel->collectActiveGroups(groups);
    EXPECT_EQ(std::vector<int32_t>(groups.begin(), groups.end()), c.groups);
  }
  SGroupSelectorRig none("", "");
  CArray<int32_t> groups;
  none.sel->collectActiveGroups(groups);
  EXPECT_EQ(groups.count, 0);
}

// With its parameter bound, "group-index" writes the parameter, and the
// change comes back as one "group-change".
TEST(CParamGroupSelector, SelectingWritesTheParameter) {
  SGroupSelectorRig rig("", R"(<ui:ui-param name="ui-param-group" bridge="ui.live-bridge"/>)");
  rig.requests();
  test::setText(rig.sel, "group-index", "1");
  EXPECT_EQ(rig.requests(), (Log{"change-param l2 u-1 g0 0+1 [1]"}));
  EXPECT_EQ(rig.find<CUIParam>("owner.p")->getGroup(), 1);
  // Listeners are served in address order: served before the selector's own
  // parameter, "p" still in group 0 hears the value too.
  const CObject* p = rig.find<CUIParam>("owner.p");
  const CObject* selectorParam = rig.find<CUIParam>("sel.ui-param-group");
  ASSERT_TRUE(p && selectorParam);
  Log expected{"update ui.owner.p 0 0"};
  if (std::less<const CObject*>()(p, selectorParam))
    expected.insert(expected.begin(), "update ui.owner.p 0 1");
  EXPECT_EQ(rig.owner->log, expected);
  EXPECT_EQ(rig.audioValues("live", 0), "[1]");
}

} // namespace
} // namespace zel
