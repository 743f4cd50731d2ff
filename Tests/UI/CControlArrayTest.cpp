// The control array on an in-process audio side (BindingRig): objects from
// the count sources, values and their titles through a value list, the
// "error" state, choosing from a popup (alone, combined, unique), the
// default toggle, attr mode and the disabled state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/BindingRig.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"
#include "UI/CControlArray.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace zel {
namespace {

using test::Log;

// A channel mode (-1 to 5, default -1) behind "ui.live-bridge", "keep"
// behind "ui.count-bridge"; a value list "ui.values" of items "text;value"
// (the value counted from the minimum: plain 0 is item value 1); the
// object template "ui.test:item", a view with states; a setter probe
// "ui.probe" that the arrays' "popup-result" commands write.
struct SArrayRig : test::BindingRig {
  SArrayRig() {
    test::CSetterProbe::registerTag();
    bridge("live-bridge", "modQXRMod.chn-mode");
    bridge("count-bridge", "keep");
    EXPECT_EQ(load(R"(<template name="ui:dynlist-value-list" creator="ui:dynlist-value-list" value-list=""/>
        <template name="test:item" creator="ui:view" has-view-states="true"/>
        <test:window-shared-data name="window-shared-data"/>
        <ui:dynamic-palette name="palette"/>
        <core:object name="window"/>
        <ui:value-list-manual name="values" separator-char=";"/>
        <ui:value-list-manual name="titles"/>
        <test:setter-probe name="probe"/>)"),
              "");
    setItems("values", {"A;1", "B;2", "C;3", "[N/A]D;4", "E;5"});
  }
  void setItems(const char* list, const std::vector<const char*>& texts) {
    CStringArray items;
    for (const char* t : texts) items.add(t);
    ASSERT_EQ(test::takeMessage(find<CValueList>(list)->setValues(items)), "");
  }
  // A root view "arr", an array with the attributes over the editor's
  // defaults and the children given.
  std::string loadArray(const std::string& attributes, const std::string& children) {
    const std::string error = load(
        R"(<ui:control-array name="arr" is-root-view="true" window="ui.window" object-tag="ui.test:item" unknown-value-char="?" object-value="-1"
            selected-object="-1" interface-client="ui.interface-client" object-value-list="ui.values"
            dynlist-value-list-tag="ui.ui:dynlist-value-list" )" +
        attributes + ">" + children + "</ui:control-array>");
    arr = find<CControlArray>("arr");
    requests();
    return error;
  }
  std::string loadValuesArray(const std::string& attributes = "object-count=\"3\"") {
    return loadArray(attributes, R"(<ui:ui-param name="ui-param-values" bridge="ui.live-bridge"/>
        <ui:view-command on-event="popup-result" set-attr="level" set-attr-value="ran" set-attr-target="ui.probe"/>)");
  }
  void setLive(int32_t element, double v) {
    find<CParamBridge>("live-bridge")->setPlainValues(0, element, &v);
    poll();
  }
  double live(int32_t element) {
    double v = 0;
    find<CParamBridge>("live-bridge")->getPlainValues(0, element, &v, 1);
    return v;
  }
  CView* object(int32_t i) { return i < arr->getObjects().count ? arr->getObjects()[i] : nullptr; }
  std::string attr(int32_t i, const char* name) {
    CView* o = object(i);
    if (!o) return "<no object>";
    auto* node = o->getAttributes().find(CString(name));
    return node ? test::text(node->value.getString()) : "<absent>";
  }
  // "value-title" of every object, "!" after one in the state "error".
  std::string shown() {
    std::string out;
    for (int32_t i = 0; i < arr->getObjects().count; ++i)
      out += (i ? "|" : "") + attr(i, "object-value-title") + (object(i)->isStateActive(CString("error")) ? "!" : "");
    return out;
  }
  std::string choose(int32_t object, int32_t row, bool combine = false) {
    CAttrMap args;
    args.findOrInsert(CString("source"))->value.setFromText(arr->getFullName() + CString(".object") + CString::fromInt(object));
    args.findOrInsert(CString("index"))->value.setInt(row);
    if (combine) args.findOrInsert(CString("combine-changes"))->value.setInt(1);
    const std::string error = test::takeMessage(arr->runEvent(CString("popup-result"), args));
    poll();
    return error;
  }
  test::CSetterProbe* probe() { return find<test::CSetterProbe>("probe"); }
  CControlArray* arr = nullptr;
};

TEST(CControlArray, ObjectsFollowTheCount) {
  SArrayRig rig;
  ASSERT_EQ(rig.loadArray("", R"(<ui:ui-param name="ui-param-count" bridge="ui.count-bridge"/>)"), "");
  ASSERT_NE(rig.arr, nullptr);
  EXPECT_EQ(rig.arr->getObjects().count, 0);
  rig.base.tree.set("keep", 3);
  rig.poll();
  ASSERT_EQ(rig.arr->getObjects().count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(test::text(rig.object(i)->getShortName()), "object" + std::to_string(i));
    EXPECT_EQ(rig.attr(i, "object-index"), std::to_string(i));
    EXPECT_EQ(rig.attr(i, "object-index-incr"), std::to_string(i + 1));
    // No title list: the unknown value text.
    EXPECT_EQ(rig.attr(i, "object-title"), "?");
    EXPECT_EQ(rig.attr(i, "object-value-list"), "ui.arr.dynlist-value-list");
  }
  // Fewer: hidden at once, released through the bridge afterwards.
  CView* second = rig.object(1);
  rig.base.tree.set("keep", 1);
  rig.poll();
  EXPECT_EQ(rig.arr->getObjects().count, 1);
  EXPECT_EQ(rig.find<CView>("arr.object1"), second);
  EXPECT_TRUE(second->getAttrBool("is-hidden"));
  rig.loop.runPending();
  EXPECT_EQ(rig.find<CView>("arr.object1"), nullptr);
  EXPECT_EQ(rig.find<CView>("arr.object2"), nullptr);
  // More again: new objects.
  rig.base.tree.set("keep", 2);
  rig.poll();
  ASSERT_EQ(rig.arr->getObjects().count, 2);
  EXPECT_EQ(rig.find<CView>("arr.object1"), rig.object(1));
  // A negative count is none.
  rig.base.tree.set("keep", -2);
  rig.poll();
  EXPECT_EQ(rig.arr->getObjects().count, 0);
  rig.loop.runPending();
  EXPECT_EQ(rig.find<CView>("arr.object0"), nullptr);
  EXPECT_EQ(test::takeMessage(rig.arr->setObjectCount(-5)), "");
  EXPECT_EQ(rig.arr->getObjects().count, 0);
}

TEST(CControlArray, CountSources) {
  SArrayRig rig;
  // "object-count" -1 and no other source: nothing until titles come.
  ASSERT_EQ(rig.loadArray(R"(object-count="-1" object-title-list="ui.titles")", ""), "");
  EXPECT_EQ(rig.arr->getObjects().count, 0);
  rig.setItems("titles", {"Left", "Right"});
  ASSERT_EQ(rig.arr->getObjects().count, 2);
  EXPECT_EQ(rig.attr(0, "object-title"), "Left");
  EXPECT_EQ(rig.attr(1, "object-title"), "Right");
  // Titles are never taken for attribute references.
  rig.setItems("titles", {"{/ui.probe level}"});
  EXPECT_EQ(rig.arr->getObjects().count, 1);
  EXPECT_EQ(rig.attr(0, "object-title"), "{/ui.probe level}");
  // Without a tag there is nothing to make.
  const std::string bad = rig.load(R"(<ui:control-array name="bad" is-root-view="true" window="ui.window"/>)");
  EXPECT_EQ(bad.substr(0, bad.find('\n')), "Object tag not defined.");
}

TEST(CControlArray, ValuesAndTheirTitles) {
  SArrayRig rig;
  rig.setLive(0, 1);
  rig.setLive(1, 5);
  rig.setLive(2, 3);
  ASSERT_EQ(rig.loadValuesArray(), "");
  // Rows by the items' values; 6 has no item. A new object takes the item
  // text as it is; the updates take "[N/A]" off.
  EXPECT_EQ(rig.shown(), "B|?!|[N/A]D");
  EXPECT_EQ(rig.attr(0, "object-value"), "1");
  EXPECT_EQ(rig.attr(1, "object-value"), "-1");
  EXPECT_EQ(rig.attr(2, "object-value"), "3");
  // Found again: the state goes.
  rig.setLive(1, 4);
  EXPECT_EQ(rig.shown(), "B|E|D");
  // The list changes: its items are read again.
  rig.setItems("values", {"A;1", "X;5"});
  EXPECT_EQ(rig.shown(), "?!|X|?!");
  rig.setItems("values", {"A;1", "B;2", "C;3", "[N/A]D;4", "E;5"});
  // Disabled (here or above): no titles, the states left as they are.
  rig.setLive(0, 5);
  EXPECT_EQ(rig.shown(), "?!|E|D");
  ASSERT_EQ(test::takeMessage(rig.arr->setAttribute(CString("is-disabled"), CString("true"), 1)), "");
  EXPECT_EQ(rig.shown(), "!||");
  rig.setLive(0, 0);
  EXPECT_EQ(rig.shown(), "!||");
  ASSERT_EQ(test::takeMessage(rig.arr->setAttribute(CString("is-disabled"), CString("false"), 1)), "");
  EXPECT_EQ(rig.shown(), "A|E|D");
}

TEST(CControlArray, ChoosingAValue) {
  SArrayRig rig;
  rig.setLive(0, 0);
  rig.setLive(1, 1);
  rig.setLive(2, 2);
  ASSERT_EQ(rig.loadValuesArray(R"(object-count="3" is-unique-values-only="true")"), "");
  EXPECT_EQ(rig.shown(), "A|B|C");
  auto count = [](const Log& sent, const char* prefix) {
    int32_t n = 0;
    for (const std::string& r : sent) n += r.rfind(prefix, 0) == 0;
    return n;
  };
  // Row 1 (item value 2, plain 1) on the first object: the second object,
  // which held it, gets plain 0.
  EXPECT_EQ(rig.choose(0, 1), "");
  EXPECT_EQ(rig.live(0), 1);
  EXPECT_EQ(rig.live(1), 0);
  EXPECT_EQ(rig.live(2), 2);
  EXPECT_EQ(rig.shown(), "B|A|C");
  // One gesture, one record.
  Log sent = rig.requests();
  EXPECT_EQ(count(sent, "change-param"), 2);
  EXPECT_EQ(count(sent, "submit-undo-data"), 1);
  EXPECT_TRUE(rig.probe()->calls.empty()) << "no commands without is-call-popup-result";

  // Combined: both writes in the combiner's mergeable record, one entry.
  EXPECT_EQ(rig.choose(2, 1, true), "");
  EXPECT_EQ(rig.live(0), 0);
  EXPECT_EQ(rig.live(2), 1);
  sent = rig.requests();
  EXPECT_EQ(count(sent, "change-param"), 2);
  EXPECT_EQ(count(sent, "submit-undo-data"), 1);
  bool merged = false;
  for (size_t i = 0; i + 1 < sent.size(); ++i)
    merged |= sent[i].find("merge=1") != std::string::npos && sent[i + 1].rfind("change-param", 0) == 0;
  EXPECT_TRUE(merged);
}

TEST(CControlArray, TheCombinersRecordGoesWithTheArray) {
  SArrayRig rig;
  ASSERT_EQ(rig.loadValuesArray(), "");
  const int32_t id = rig.arr->getCombiner().getUndoId();
  ASSERT_NE(id, -1);
  rig.arr->release();
  EXPECT_EQ(rig.requests(), (Log{"remove-undo-data u" + std::to_string(id & 0xFFFF)}));
}

TEST(CControlArray, DefaultToggle) {
  SArrayRig rig;
  rig.setLive(1, 3);
  ASSERT_EQ(rig.loadValuesArray(), "");
  auto toggle = [&](int32_t k) {
    CAttrMap args;
    args.findOrInsert(CString("object-index"))->value.setInt(k);
    EXPECT_EQ(test::takeMessage(rig.arr->runEvent(CString("toggle-default-value"), args)), "");
    rig.poll();
  };
  toggle(1);
  EXPECT_EQ(rig.live(1), -1);
  toggle(1);
  EXPECT_EQ(rig.live(1), 3);
  toggle(1);
  EXPECT_EQ(rig.live(1), -1);
  // At the default from the start: the remembered value is the default.
  toggle(2);
  EXPECT_EQ(rig.live(2), -1);
  // Each toggle that moves the value is one host gesture: a record made
  // and dropped, so no undo entry; the one at the default from the start
  // sends nothing.
  int32_t created = 0, removed = 0;
  for (const std::string& r : rig.requests()) {
    created += r.rfind("create-undo-data", 0) == 0;
    removed += r.rfind("remove-undo-data", 0) == 0;
    EXPECT_EQ(r.rfind("submit-undo-data", 0), std::string::npos) << r;
  }
  EXPECT_EQ(created, 3);
  EXPECT_EQ(removed, 3);
}

TEST(CControlArray, PopupResultOnlyWhenValuesUpdateIsDisabled) {
  SArrayRig rig;
  rig.setLive(0, 1);
  ASSERT_EQ(rig.loadValuesArray(R"(object-count="1" is-disable-values-update="true" is-call-popup-result="true")"),
            "");
  EXPECT_EQ(rig.choose(0, 2), "");
  EXPECT_EQ(rig.live(0), 1);
  EXPECT_EQ(rig.probe()->calls, (std::vector<std::string>{"level=ran"}));
  for (const std::string& r : rig.requests()) EXPECT_EQ(r.find("change-param"), std::string::npos) << r;
}

TEST(CControlArray, AttrModeAndChoosingByString) {
  SArrayRig rig;
  // Items without numbers: each item's value is its index.
  rig.setItems("values", {"A", "B", "C"});
  ASSERT_EQ(rig.loadArray(R"(object-count="2" is-attr-mode="true")",
                          R"(<ui:view-command on-event="popup-result" set-attr="level" set-attr-value="ran"
                                 set-attr-target="ui.probe"/>)"),
            "");
  EXPECT_EQ(rig.shown(), "?!|?!");
  auto byString = [&](const char* s) {
    CAttrMap args;
    args.findOrInsert(CString("string"))->value.setFromText(s);
    EXPECT_EQ(test::takeMessage(rig.arr->runEvent(CString("set-object-value-by-string"), args)), "");
    return test::text(rig.arr->getAttrString("object-value"));
  };
  EXPECT_EQ(byString("C"), "2");
  EXPECT_EQ(rig.shown(), "C|C");
  EXPECT_EQ(byString("c"), "2") << "exact text only";
  rig.setItems("values", {"A", "B", "B"});
  EXPECT_EQ(byString("B"), "1") << "the first of equal texts";
  // A popup choice sets the shared value and runs the commands once.
  EXPECT_EQ(rig.choose(1, 0), "");
  EXPECT_EQ(test::text(rig.arr->getAttrString("object-value")), "0");
  EXPECT_EQ(rig.shown(), "A|A");
  EXPECT_EQ(rig.probe()->calls, (std::vector<std::string>{"level=ran"}));
}

} // namespace
} // namespace zel
