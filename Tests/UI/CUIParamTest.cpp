// The UI parameter on an in-process audio side (BindingRig): gestures and
// their undo records, simple mode, shared values, the group by number or
// selector, which bridge changes reach the owner, held updates and the
// set-up errors.

#include <gtest/gtest.h>

#include <algorithm>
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

CUIParamValue valueOf(double x) {
  CUIParamValue v;
  v[0] = x;
  return v;
}

// An owner with one UI parameter of "live" in group 1 (groups "Main" and
// "Side").
struct SParamRig : test::BindingRig {
  SParamRig(const char* extra = "") {
    bridge("live-bridge", "live");
    EXPECT_EQ(load(std::string(R"(<test:param-owner name="owner"><ui:ui-param name="p" bridge="ui.live-bridge" group-selector="1" )") +
                   extra + "/></test:param-owner>"),
              "");
    owner = find<test::ParamOwner>("owner");
    param = find<CUIParam>("owner.p");
    requests();
  }
  Log ownerLog() {
    Log out;
    out.swap(owner->log);
    return out;
  }
  test::ParamOwner* owner = nullptr;
  CUIParam* param = nullptr;
};

TEST(CUIParam, Gestures) {
  SParamRig rig;
  ASSERT_NE(rig.param, nullptr);
  CUIParam* p = rig.param;
  EXPECT_TRUE(p->isActive());
  EXPECT_EQ(rig.ownerLog(), (Log{"attach ui.owner.p", "on ui.owner.p", "update ui.owner.p 0 0"}));
  struct SCase {
    const char* name;
    std::function<void()> run;
    Log requests;
  };
  const SCase cases[] = {
      {"no write: nothing", [&] {
         p->beginEdit();
         p->endEdit();
       },
       {}},
      {"two writes: one record", [&] {
         p->beginEdit();
         p->setNormalizedValue(0, -1, valueOf(0.75));
         p->setNormalizedValue(0, -1, valueOf(1.0));
         p->endEdit();
       },
       {"create-undo-data u1 Live change (Side) merge=0 -1", "change-param l2 u1 g1 0+1 [500]",
        "change-param l2 u1 g1 0+1 [1000]", "submit-undo-data u1 "}},
      {"nested: the outermost end submits",
       [&] {
         p->beginEdit(true, 3);
         p->beginEdit();
         p->setValue(0, -1, valueOf(20));
         p->endEdit();
         EXPECT_EQ(rig.requests(), (Log{"create-undo-data u2 Live change (Side) merge=1 3", "change-param l2 u2 g1 0+1 [20]"}));
         p->endEdit();
       },
       {"submit-undo-data u2 "}},
      {"noSubmit leaves the record open; the next one drops it",
       [&] {
         p->beginEdit();
         p->setValue(0, -1, valueOf(30));
         p->endEdit(true);
         p->beginEdit();
         p->setValue(0, -1, valueOf(40));
         p->endEdit();
       },
       {"create-undo-data u3 Live change (Side) merge=0 -1", "change-param l2 u3 g1 0+1 [30]", "remove-undo-data u3",
        "create-undo-data u4 Live change (Side) merge=0 -1", "change-param l2 u4 g1 0+1 [40]", "submit-undo-data u4 "}},
      {"noUndo without a record of the bridge",
       [&] {
         p->beginEdit(false, -1, nullptr, true);
         p->setValue(0, -1, valueOf(50));
         p->endEdit();
       },
       {"change-param l2 u-1 g1 0+1 [50]"}},
      {"groups name the record",
       [&] {
         CArray<int32_t> groups;
         groups.add(0);
         groups.add(1);
         p->beginEdit(false, -1, &groups);
         p->flushPendingEdit();
         p->endEdit();
       },
       {"create-undo-data u5 Live change (Main, Side) merge=0 -1", "submit-undo-data u5 "}},
      {"a reset with its record, and the groups copied",
       [&] {
         p->resetToDefault();
         p->copyGroupTo(0);
         p->copyGroupFrom(1);
       },
       {"create-undo-data u6 Live reset (Side) merge=0 -1", "reset-param l2 g1 e0 u6 first=0", "submit-undo-data u6 ",
        "create-undo-data u7 Live change (Main) merge=0 -1", "change-param l2 u7 g0 0+1 [50]", "submit-undo-data u7 "}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_EQ(rig.requests(), c.requests);
  }
}

// One gesture is one entry of the audio side's history (of a storable
// parameter: -1 to 5).
TEST(CUIParam, OneGestureOneHistoryEntry) {
  test::BindingRig rig;
  rig.bridge("mode-bridge", "modQXRMod.chn-mode");
  ASSERT_EQ(rig.load(R"(<test:param-owner name="owner"><ui:ui-param name="p" bridge="ui.mode-bridge" group-selector="1"/></test:param-owner>)"),
            "");
  auto* p = rig.find<CUIParam>("owner.p");
  CParamInterfaceClient* client = rig.editor.paramClient;
  const int32_t before = client->getUndoNames().count;
  p->beginEdit();
  for (double x : {0.1, 0.2, 0.5}) p->setNormalizedValue(0, -1, valueOf(x));
  p->endEdit();
  p->beginEdit();
  p->endEdit();
  rig.poll();
  ASSERT_EQ(client->getUndoNames().count, before + 1);
  EXPECT_EQ(test::text(*client->getUndoNames()[before]), " change (Side)");
  EXPECT_EQ(rig.audioValues("modQXRMod.chn-mode", 1), "[2]");
}

TEST(CUIParam, SimpleAndSharedValues) {
  test::BindingRig rig;
  ASSERT_EQ(rig.load(R"(<test:param-owner name="owner">
      <ui:ui-param name="s" is-simple-attr="true" simple-min-value="0.4" simple-max-value="1"/>
    </test:param-owner>)"),
            "");
  auto* owner = rig.find<test::ParamOwner>("owner");
  auto* s = rig.find<CUIParam>("owner.s");
  ASSERT_NE(s, nullptr);
  owner->log.clear();
  s->setNormalizedValue(0, -1, valueOf(0.5));
  EXPECT_EQ(test::text(s->getValueTextRaw()), "0.7000");
  EXPECT_DOUBLE_EQ(s->getNormalizedValue()[0], 0.5);
  EXPECT_DOUBLE_EQ(s->getValue()[0], 0.7);
  EXPECT_EQ(s->getMaxValue(), 1.0);
  EXPECT_EQ(s->getMinValue(), 0.0);
  EXPECT_EQ(s->getElementCount(), 1);
  EXPECT_EQ(owner->log, (Log{"on ui.owner.s", "update ui.owner.s 0 0"}));
  s->setNormalizedValue(0, -1, valueOf(7));
  EXPECT_EQ(test::text(s->getValueTextRaw()), "1.0000") << "clamped into the range";
  s->resetToDefault();
  EXPECT_EQ(test::text(s->getValueTextRaw()), "0.4000") << "the default 0 held to the range";

  // Shared values "true" and "false" read as numbers.
  test::setText(s, "shared-attribute-value", "true");
  EXPECT_EQ(s->getValue()[0], 1.0);
  test::setText(s, "shared-attribute-value", "false");
  EXPECT_EQ(s->getValue()[0], 0.0);
}

TEST(CUIParam, GroupByNumberOrSelector) {
  test::BindingRig rig;
  rig.bridge("live-bridge", "live");
  ASSERT_EQ(rig.load(R"(<ui:param-group-selector name="sel" interface-client="ui.interface-client" group-index="1"/>
    <test:param-owner name="owner">
      <ui:ui-param name="two" bridge="ui.live-bridge" group-selector="2"/>
      <ui:ui-param name="none" bridge="ui.live-bridge"/>
      <ui:ui-param name="by-sel" bridge="ui.live-bridge" group-selector="ui.sel"/>
    </test:param-owner>)"),
            "");
  auto* two = rig.find<CUIParam>("owner.two");
  auto* none = rig.find<CUIParam>("owner.none");
  auto* bySel = rig.find<CUIParam>("owner.by-sel");
  ASSERT_TRUE(two && none && bySel);
  EXPECT_EQ(two->getGroup(), 2);
  EXPECT_EQ(none->getGroup(), 0);
  EXPECT_EQ(bySel->getGroup(), 1);
  auto* owner = rig.find<test::ParamOwner>("owner");
  owner->log.clear();
  test::setText(rig.find<CObject>("sel"), "group-index", "0");
  EXPECT_EQ(bySel->getGroup(), 0);
  EXPECT_EQ(owner->log, (Log{"update ui.owner.by-sel 0 0"}));

  // "group-change" without "index": group -1, which has no elements.
  CAttrMap noIndex;
  EXPECT_EQ(test::takeMessage(bySel->runEvent(CString("group-change"), noIndex)), "");
  EXPECT_EQ(bySel->getGroup(), -1);
  EXPECT_EQ(bySel->getElementCount(), 0);
  EXPECT_EQ(none->getElementCount(), 1);
}

// Which "param-change" reaches the owner: the own group, group 9999, any
// group with "is-update-on-any-group", every group of a single-group
// parameter.
TEST(CUIParam, ParamChangesByGroup) {
  test::BindingRig rig;
  CParamBridge* live = rig.bridge("live-bridge", "live");
  rig.bridge("preset-bridge", "preset-name");
  ASSERT_EQ(rig.load(R"(<test:param-owner name="owner">
      <ui:ui-param name="own" bridge="ui.live-bridge" group-selector="1"/>
      <ui:ui-param name="any" bridge="ui.live-bridge" group-selector="1" is-update-on-any-group="true"/>
      <ui:ui-param name="single" bridge="ui.preset-bridge" group-selector="1"/>
    </test:param-owner>)"),
            "");
  auto* owner = rig.find<test::ParamOwner>("owner");
  owner->log.clear();
  // Listeners of one event are served in address order, which the heap decides.
  const CObject* own = rig.find<CUIParam>("owner.own");
  const CObject* any = rig.find<CUIParam>("owner.any");
  ASSERT_TRUE(own && any);
  const bool ownFirst = std::less<const CObject*>()(own, any);
  auto both = [&](const std::string& values) {
    const std::string ownLine = "update ui.owner.own " + values, anyLine = "update ui.owner.any " + values;
    return ownFirst ? Log{ownLine, anyLine} : Log{anyLine, ownLine};
  };
  const double v[4] = {3};
  // Each change twice: the copy's at once, then the audio side's.
  live->setPlainValues(0, 0, v);
  EXPECT_EQ(owner->log, (Log{"update ui.owner.any 0 1", "update ui.owner.any 0 1"}));
  owner->log.clear();
  live->setPlainValues(1, 2, v);
  const Log once = both("0 3");
  Log twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(owner->log, twice) << "from element 0 on: group 1 held no elements";
  owner->log.clear();
  CAttrMap all;
  all.findOrInsert(CString("group"))->value.setInt(9999);
  all.findOrInsert(CString("is-replacing"))->value.setInt(1);
  all.findOrInsert(CString("element-count"))->value.setInt(5);
  EXPECT_EQ(test::takeMessage(live->sendEventWithArgs(CString("param-change"), all)), "");
  EXPECT_EQ(owner->log, both("0 0"));
  owner->log.clear();
  rig.find<CParamBridge>("preset-bridge")->setValueText(0, 0, 0, CString("X"));
  EXPECT_EQ(owner->log, (Log{"update ui.owner.single 0 1", "update ui.owner.single 0 1"}));
}

// UI parameters released while their bridge tells them of a change are
// told no more, whether the one told releases others or itself.
TEST(CUIParam, ReleasedWhileToldAreToldNoMore) {
  for (bool itself : {false, true}) {
    SCOPED_TRACE(itself ? "itself and another" : "the others");
    test::BindingRig rig;
    CParamBridge* live = rig.bridge("live-bridge", "live");
    ASSERT_EQ(rig.load(R"(<test:param-owner name="owner">
        <ui:ui-param name="a" bridge="ui.live-bridge" group-selector="0"/>
        <ui:ui-param name="b" bridge="ui.live-bridge" group-selector="0"/>
        <ui:ui-param name="c" bridge="ui.live-bridge" group-selector="0"/>
      </test:param-owner>)"),
              "");
    auto* owner = rig.find<test::ParamOwner>("owner");
    std::vector<std::string> released;
    owner->onUpdate = [&](CUIParam* told) {
      if (!released.empty()) return;
      std::vector<CUIParam*> going;
      for (const char* name : {"a", "b", "c"}) {
        CUIParam* p = rig.find<CUIParam>((std::string("owner.") + name).c_str());
        if (p != told) going.push_back(p);
      }
      if (itself) going = {going[0], told};
      for (CUIParam* p : going) {
        released.push_back("update " + test::text(p->getFullName()) + " 0 1");
        p->release();
      }
      owner->log.push_back("released");
    };
    owner->log.clear();
    const double v[4] = {3};
    live->setPlainValues(0, 0, v);
    live->setPlainValues(0, 0, v);
    const auto mark = std::find(owner->log.begin(), owner->log.end(), std::string("released"));
    ASSERT_NE(mark, owner->log.end());
    for (auto line = mark; line != owner->log.end(); ++line)
      EXPECT_EQ(std::count(released.begin(), released.end(), *line), 0) << *line << " after its release";
    EXPECT_GT(owner->log.end() - mark, 1) << "the one left is still told";
  }
}

// Held updates are marked and passed on in runs at the flush; the values
// read then are the latest.
TEST(CUIParam, HeldUpdates) {
  SParamRig rig;
  CUIParam* p = rig.param;
  rig.ownerLog();
  p->holdUpdates();
  CParamBridge* b = p->getBridge();
  const double v[4] = {1};
  b->setPlainValues(1, 0, v);
  const double w[4] = {2};
  b->setPlainValues(1, 1, w);
  const double x[4] = {9};
  b->setPlainValues(1, 3, x);
  b->setPlainValues(1, 0, x);
  EXPECT_EQ(rig.ownerLog(), (Log{}));
  EXPECT_EQ(test::takeMessage(p->flushHeldUpdates()), "");
  EXPECT_EQ(rig.ownerLog(), (Log{"update ui.owner.p 0 4"})) << "0, 1, then 2 and 3: one run";
  EXPECT_EQ(p->getValue()[0], 9);
  EXPECT_EQ(test::takeMessage(p->flushHeldUpdates()), "") << "nothing held";
  EXPECT_EQ(rig.ownerLog(), (Log{}));
  p->holdUpdates();
  test::setText(p, "element", "1");
  CAttrMap all;
  all.findOrInsert(CString("group"))->value.setInt(9999);
  EXPECT_EQ(test::takeMessage(b->sendEventWithArgs(CString("param-change"), all)), "");
  EXPECT_EQ(test::takeMessage(p->flushHeldUpdates()), "");
  EXPECT_EQ(rig.ownerLog(), (Log{"update ui.owner.p 0 0", "update ui.owner.p 0 0"}));
  EXPECT_EQ(p->getValue()[0], 2) << "element 1 now";
}

TEST(CUIParam, SetUpErrors) {
  test::BindingRig rig;
  rig.bridge("live-bridge", "live");
  struct SCase {
    const char* xml;
    const char* error;
  };
  const SCase cases[] = {
      {R"(<core:object name="o1"><ui:ui-param name="p"/></core:object>)", "Parent object does not support ui-param."},
      {R"(<test:param-owner name="o2"><ui:ui-param name="p" shared-attribute="ui.live-bridge"/></test:param-owner>)",
       "Invalid parameter shared attribute 'ui.live-bridge'."},
      {R"(<test:param-owner name="o3"><ui:ui-param name="p" bridge="ui.nothing"/></test:param-owner>)", "ui.nothing"},
      {R"(<test:param-owner name="o4"><ui:ui-param name="p" bridge="ui.interface-client"/></test:param-owner>)",
       "incompatible type"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::string error = rig.load(c.xml);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

} // namespace
} // namespace zel
