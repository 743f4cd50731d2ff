// The button on the parameter controls' bed: the activity parameter and its
// one-edit writes, the look (active, inverse, shadow, undefined values,
// disabling), pictures, the pointer states, stepping and toggling item
// lists, pop-ups and the shared-attribute switch.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/AttrArgs.h"
#include "Core/CCreatorTable.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/AppDataFolders.h"
#include "Support/ObjectTree.h"
#include "Support/OpaqueImage.h"
#include "Support/ParamControlFixture.h"
#include "UI/CDynListObject.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CButton.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using test::takeAllLines;

// A button that writes down what onPushedChanged was told.
class PushProbeButton : public CButton {
public:
  [[nodiscard]] CError* onPushedChanged(bool on) override {
    pushes.push_back(on);
    return nullptr;
  }
  std::vector<bool> pushes;

protected:
  ~PushProbeButton() override = default;
};

// Records "popup-result" and "state-changed"; "fail" fails.
class ResultProbe : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER_ARGS(table, "popup-result", ResultProbe, onResult);
    ZEL_EVENT_HANDLER(table, "state-changed", ResultProbe, onStateChanged);
    ZEL_EVENT_HANDLER(table, "fail", ResultProbe, onFail);
  }
  [[nodiscard]] CError* onResult(CAttrMap& args) {
    std::string line = "index " + std::to_string(argInt(args, "index"));
    if (argValue(args, "combine-changes")) line += " combine " + std::to_string(argInt(args, "combine-changes"));
    if (argValue(args, "text")) line += " " + test::text(argText(args, "text"));
    results.push_back(line);
    return nullptr;
  }
  [[nodiscard]] CError* onStateChanged() {
    ++stateChanges;
    return nullptr;
  }
  [[nodiscard]] CError* onFail() { return ZEL_ERROR(nullptr, getFullName(), "@zelstr_test_fail The command failed."); }
  Log results;
  int stateChanges = 0;

protected:
  ~ResultProbe() override = default;
};

// A dynamic list of fixed texts; "unavailable" marks items by index.
class FixedList : public CDynListObject {
public:
  void getItems(int32_t, CStringArray& items) override {
    for (const std::string& t : texts) items.add(t.c_str());
  }
  void updateList(int32_t listId) override {
    for (int32_t i : unavailable) writeItemState(listId, i).unavailable = true;
    for (size_t i = 0; i < texts.size(); ++i) writeItemState(listId, int32_t(i));
  }
  std::vector<std::string> texts;
  std::vector<int32_t> unavailable;

protected:
  ~FixedList() override = default;
};

const CCreatorRecord kProbes[] = {
    {"test:fixed-list", &createObject<FixedList>, &CObject::registerHandlers},
    {"test:push-probe-button", &createObject<PushProbeButton>, &CButton::registerHandlers},
    {"test:result-probe", &createObject<ResultProbe>, &ResultProbe::registerHandlers},
    {"", nullptr, nullptr},
};

struct SButtonRig : test::ParamControlFixture {
  SButtonRig() {
    test::registerOnce(kProbes);
    CObject* object = nullptr;
    EXPECT_EQ(takeAllLines(control->createChild(&object, CString("test:result-probe"), CString("probe"), false, nullptr)),
              "");
    probe = dynamic_cast<ResultProbe*>(object);
    EXPECT_EQ(takeAllLines(control->createChild(&object, CString("test:fixed-list"), CString("list"), false, nullptr)),
              "");
    list = dynamic_cast<FixedList*>(object);
  }
  // A button "b" made from data-set text (attributes and children).
  PushProbeButton* add(const std::string& attributes, const std::string& children = "") {
    EXPECT_EQ(load("<test:push-probe-button name=\"b\" popup-result-target=\"^.probe\" " + attributes + ">" + children +
                   "</test:push-probe-button>"),
              "");
    auto* b = find<PushProbeButton>("main.control.b");
    if (b) probe->listenObject(b->getFullName(), CString("state-changed"), CString("state-changed"));
    requests();
    return b;
  }
  static std::string run(CObject* o, const char* event) {
    CAttrMap args;
    return takeAllLines(o->runEvent(CString(event), args));
  }
  static std::string run(CObject* o, const char* event, CAttrMap& args) {
    return takeAllLines(o->runEvent(CString(event), args));
  }
  // The view states that the pointer handling sets, in a fixed order.
  static std::string states(CButton* b) {
    std::string s;
    for (const char* name : {"hover", "pushed"})
      if (b->isStateActive(CString(name))) s += s.empty() ? name : std::string(" ") + name;
    return s;
  }
  static std::string wheel(CButton* b, double delta) {
    CAttrMap args;
    args.findOrInsert("delta")->value.setDouble(delta);
    return run(b, "mouse-wheel", args);
  }
  CGlobalSettings* settings() { return find<CGlobalSettings>("global-settings"); }

  ResultProbe* probe = nullptr;
  FixedList* list = nullptr;
};

const char* const kActivity =
    R"(<ui:ui-param name="ui-param-activity" bridge="ui.live-bridge" group-selector="0"/>)";
const char* const kStates = R"(<ui:view-state name="s-active" state-name="active" state-attrs="mark" mark="a"/>
<ui:view-state name="s-hover" state-name="hover" state-attrs="mark" mark="h"/>
<ui:view-state name="s-pushed" state-name="pushed" state-attrs="mark" mark="p"/>)";

// "live" spans -1000 .. 1000: the normalised value of a plain one.
double buttonNormalizedOf(double plain) { return (plain + 1000.0) / 2000.0; }

TEST(CButton, SwitchWritesItsParameterOnce) {
  for (bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "inverse" : "plain");
    SButtonRig rig;
    CButton* b = rig.add(inverse ? "is-inverse=\"true\"" : "", std::string(kActivity) + kStates);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 0);
    test::setText(b, "is-active", "1");
    EXPECT_TRUE(b->active);
    EXPECT_EQ(b->isStateActive(CString("active")), !inverse);
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 1);
    EXPECT_EQ(rig.probe->stateChanges, 1);
    const Log changes = only(rig.requests(), "change-param");
    ASSERT_EQ(changes.size(), 1u);
    CUIParam* param = rig.find<CUIParam>("main.control.b.ui-param-activity");
    ASSERT_NE(param, nullptr);
    EXPECT_DOUBLE_EQ(param->getValue(0, -1)[0], 1.0);
    // The same value again changes nothing.
    test::setText(b, "is-active", "1");
    EXPECT_EQ(rig.probe->stateChanges, 1);
    EXPECT_TRUE(only(rig.requests(), "change-param").empty());
    test::setText(b, "is-active", "0");
    EXPECT_EQ(b->isStateActive(CString("active")), inverse);
    EXPECT_EQ(rig.probe->stateChanges, 2);
    EXPECT_DOUBLE_EQ(param->getValue(0, -1)[0], 0.0);
  }
}

// A change from outside: the look and "is-active" follow, nothing is written.
TEST(CButton, ParameterValueRoundsToTheActiveState) {
  struct SCase {
    double plain;
    bool active;
  } const cases[] = {{0.5, true}, {0.49, false}, {-0.5, true}, {0.0, false}, {-0.49, false}, {3.0, true}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.plain);
    SButtonRig rig;
    CButton* b = rig.add("", std::string(kActivity) + kStates);
    ASSERT_NE(b, nullptr);
    CUIParam* param = rig.find<CUIParam>("main.control.b.ui-param-activity");
    test::ParamControlFixture::setValue(param, 0, buttonNormalizedOf(k.plain));
    EXPECT_EQ(b->active, k.active);
    EXPECT_EQ(b->isStateActive(CString("active")), k.active);
    EXPECT_EQ(b->getAttrBool("is-active"), k.active);
    EXPECT_EQ(rig.probe->stateChanges, k.active ? 1 : 0);
    // The test's own write only: the button writes nothing back.
    EXPECT_EQ(only(rig.requests(), "change-param").size(), 1u);
  }
}

TEST(CButton, UndefinedValuesAndEmptyLists) {
  struct SCase {
    const char* name;
    const char* title;
    std::vector<std::string> items; // none: no list
    bool withList;
    int undefined;
    int empty;
  } const cases[] = {
      {"a title", "On", {}, false, 0, 0},
      {"---", "---", {}, false, 1, 0},
      {"?", "?", {}, false, 1, 0},
      {"a list of ---", "On", {"---"}, true, 1, 1},
      {"an empty list", "On", {}, true, 1, 1},
      {"a list", "On", {"---", "A"}, true, 0, 0},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SButtonRig rig;
    rig.list->texts = k.items;
    CButton* b = rig.add(std::string("title=\"") + k.title + "\"" + (k.withList ? " item-list=\"^.list\"" : ""));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getAttrInt("is-value-undefined"), k.undefined);
    EXPECT_EQ(b->getAttrInt("is-item-list-empty"), k.empty);
    EXPECT_EQ(b->disabled, k.empty == 1);
  }
}

TEST(CButton, DisabledWhileTheParameterIsInactive) {
  SButtonRig rig;
  ASSERT_EQ(rig.load(R"(<ui:param-bridge name="none-bridge" interface-client="ui.interface-client" param="plugin.modMain.none"/>)",
                     rig.editor.root()->findObject(CString("ui"))),
            "");
  rig.poll();
  CButton* b = rig.add("", R"(<ui:ui-param name="ui-param-activity" bridge="ui.none-bridge" group-selector="0"/>)");
  ASSERT_NE(b, nullptr);
  test::setText(b, "is-disabled", "false");
  EXPECT_TRUE(b->disabled);
  // The switch changes its look but writes nothing.
  test::setText(b, "is-active", "1");
  EXPECT_TRUE(only(rig.requests(), "change-param").empty());
}

TEST(CButton, Shadow) {
  for (bool checkbox : {false, true}) {
    SCOPED_TRACE(checkbox ? "checkbox" : "button");
    SButtonRig rig;
    CButton* b = rig.add(checkbox ? "is-checkbox=\"true\"" : "");
    ASSERT_NE(b, nullptr);
    test::setText(b, "is-active", "1");
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), checkbox ? 0 : 1);
    test::setText(b, "is-active", "0");
    ASSERT_EQ(SButtonRig::run(b, "mouse-press"), "");
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 1);
    ASSERT_EQ(SButtonRig::run(b, "mouse-release"), "");
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 0);
    test::setText(b, "ui-style-shadow-hidden", "true");
    EXPECT_EQ(b->getAttrInt("is-shadow-hidden"), 1);
  }
}

TEST(CButton, Pictures) {
  CImageSet set;
  set.setImage(0, test::makeOpaqueImage(10, 6));
  set.setImage(1, test::makeOpaqueImage(20, 4));
  struct SCase {
    const char* h;
    int32_t alignH;
  } const cases[] = {{"right", 1}, {"Right", -1}, {"center", 0}, {"", -1}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.h);
    SButtonRig rig;
    CButton* b = rig.add(std::string("is-picture=\"true\" pic-alignment-v=\"bottom\" pic-alignment-h=\"") + k.h +
                         "\" width=\"40\" height=\"20\"");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pictureAlignH, k.alignH);
    EXPECT_EQ(b->pictureAlignV, 1);
    b->imageSet = &set;
    ASSERT_EQ(takeAllLines(b->updatePictureSize()), "");
    EXPECT_EQ(b->getAttrDouble("compact-width"), 10.0);
    EXPECT_EQ(b->getAttrDouble("compact-height"), 6.0);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(b->getAlignedImageCoords(0, true, b->pictureAlignH, 1, 1, x, y));
    ASSERT_EQ(takeAllLines(b->handleViewAreaUpdate(b->viewArea->totalRect, b->viewArea->clipRect)), "");
    EXPECT_EQ(b->pictureOrigin.x, x);
    EXPECT_EQ(b->pictureOrigin.y, y);
    // A new index moves the picture at once.
    test::setText(b, "image-set-index", "1");
    ASSERT_TRUE(b->getAlignedImageCoords(1, true, b->pictureAlignH, 1, 1, x, y));
    EXPECT_EQ(b->pictureOrigin.x, x);
    EXPECT_EQ(b->pictureOrigin.y, y);
    b->imageSet = nullptr;
  }
}

TEST(CButton, PressOutInRelease) {
  SButtonRig rig;
  PushProbeButton* b = rig.add("", std::string(kStates) + R"(<ui:view-command name="c" on-event="mouse-release" run-event="popup-result" run-event-target="^.probe"/>)");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SButtonRig::run(b, "mouse-enter-top"), "");
  EXPECT_EQ(SButtonRig::states(b), "hover");
  ASSERT_EQ(SButtonRig::run(b, "mouse-press"), "");
  EXPECT_EQ(SButtonRig::states(b), "hover pushed");
  ASSERT_EQ(SButtonRig::run(b, "mouse-exit-top"), "");
  EXPECT_EQ(SButtonRig::states(b), "");
  EXPECT_TRUE(b->pushed);
  ASSERT_EQ(SButtonRig::run(b, "mouse-enter-top"), "");
  EXPECT_EQ(SButtonRig::states(b), "hover pushed");
  ASSERT_EQ(SButtonRig::run(b, "mouse-release"), "");
  EXPECT_EQ(SButtonRig::states(b), "hover");
  EXPECT_EQ(b->pushes, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(rig.probe->results.size(), 1u);
}

TEST(CButton, RightButtonOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    SButtonRig rig;
    PushProbeButton* b = rig.add(allowed ? "is-right-click-allowed=\"true\"" : "",
                                 std::string(kStates) + R"(<ui:view-command name="c" on-event="mouse-press-r" run-event="popup-result" run-event-target="^.probe"/>)");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SButtonRig::run(b, "mouse-press-r"), "");
    EXPECT_EQ(b->pushed, allowed);
    EXPECT_EQ(b->isStateActive(CString("pushed")), allowed);
    EXPECT_EQ(rig.probe->results.size(), allowed ? 1u : 0u);
    ASSERT_EQ(SButtonRig::run(b, "mouse-release-r"), "");
    EXPECT_FALSE(b->pushed);
    EXPECT_EQ(b->pushes.size(), allowed ? 2u : 0u);
  }
}

// A failing release command still ends the pushed look.
TEST(CButton, FailingReleaseCommand) {
  SButtonRig rig;
  PushProbeButton* b = rig.add("", std::string(kStates) + R"(<ui:view-command name="c" on-event="mouse-release" run-event="fail" run-event-target="^.probe"/>)");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SButtonRig::run(b, "mouse-press"), "");
  EXPECT_NE(SButtonRig::run(b, "mouse-release").find("The command failed."), std::string::npos);
  EXPECT_FALSE(b->pushed);
  EXPECT_FALSE(b->isStateActive(CString("pushed")));
  EXPECT_EQ(b->pushes, (std::vector<bool>{true, false}));
}

TEST(CButton, WheelAndExtraButtonsStepTheList) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* name;
    std::vector<std::string> items;
    std::vector<int32_t> unavailable;
    int32_t selected;
    double delta;
    const char* result; // empty: none
  } const cases[] = {
      {"down from 2 of 5", {"a", "b", "c", "d", "e"}, {}, 2, -1.0, "index 3 combine 1 d"},
      {"up from 0 wraps", {"a", "b", "c", "d", "e"}, {}, 0, 1.0, "index 4 combine 1 e"},
      {"skips unavailable and separator", {"a", "b", "[IMG=is.button#HR:Action]", "d"}, {1}, 0, -1.0, "index 3 combine 1 d"},
      {"skips [N/A]", {"a", "[N/A] b", "c"}, {}, 0, -1.0, "index 2 combine 1 c"},
      {"all unselectable", {"[N/A] a", "[N/A] b"}, {}, 0, -1.0, ""},
      {"one item", {"a"}, {}, 0, -1.0, ""},
      {"delta 0", {"a", "b", "c"}, {}, 1, 0.0, ""},
      {"delta NaN", {"a", "b", "c"}, {}, 1, nan, ""},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SButtonRig rig;
    rig.settings()->isMouseWheelOnLists = true;
    rig.list->texts = k.items;
    rig.list->unavailable = k.unavailable;
    CButton* b = rig.add("item-list=\"^.list\" is-x-button-allowed=\"true\" selected-item=\"" +
                         std::to_string(k.selected) + "\"");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SButtonRig::wheel(b, k.delta), "");
    EXPECT_EQ(rig.probe->results, k.result[0] ? Log{k.result} : Log{});
  }
}

TEST(CButton, WheelSettings) {
  struct SCase {
    const char* name;
    bool wheelOnLists;
    bool wheelDisabled;
    size_t wheelResults;
    size_t xbuttonResults;
  } const cases[] = {
      {"wheel on lists", true, false, 1, 1},
      {"wheel on lists off: extra buttons still step", false, false, 0, 1},
      {"wheel disabled: nothing", true, true, 0, 0},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SButtonRig rig;
    rig.settings()->isMouseWheelOnLists = k.wheelOnLists;
    rig.list->texts = {"a", "b", "c"};
    CButton* b = rig.add(std::string("item-list=\"^.list\" is-x-button-allowed=\"true\"") +
                             (k.wheelDisabled ? " is-mouse-wheel-disabled=\"true\"" : ""),
                         R"(<ui:view-command name="c" on-event="mouse-xbutton-release" toggle-attr="is-active" toggle-attr-target="."/>)");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SButtonRig::wheel(b, -1.0), "");
    EXPECT_EQ(rig.probe->results.size(), k.wheelResults);
    rig.probe->results.clear();
    CAttrMap args;
    args.findOrInsert("xbutton")->value.setInt(2);
    ASSERT_EQ(SButtonRig::run(b, "mouse-xbutton-release", args), "");
    EXPECT_EQ(rig.probe->results.size(), k.xbuttonResults);
    // The extra buttons' commands ran unless the wheel is disabled.
    EXPECT_EQ(b->active, !k.wheelDisabled && k.wheelResults == 0);
  }
}

TEST(CButton, ShortListsToggleOnRelease) {
  SButtonRig rig;
  rig.list->texts = {"a", "b"};
  CButton* b = rig.add("item-list=\"^.list\" selected-item=\"1\"", R"(<ui:view-command name="press" on-event="mouse-press" run-event="popup-toggle-check-press" run-event-target="."/>
<ui:view-command name="release" on-event="mouse-release" run-event="popup-toggle-check-release" run-event-target="."/>)");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SButtonRig::run(b, "mouse-press"), "");
  EXPECT_FALSE(b->popupOpen);
  ASSERT_EQ(SButtonRig::run(b, "mouse-release"), "");
  EXPECT_EQ(rig.probe->results, Log{"index 0"});
}

// The list button is active exactly while its pop-up is open, and a press
// that opens it leaves the button unpushed.
TEST(CButton, PopupMakesTheButtonActive) {
  SButtonRig rig;
  rig.list->texts = {"a", "b", "c"};
  PushProbeButton* b = rig.add("item-list=\"^.list\"", kStates);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SButtonRig::run(b, "mouse-press"), "");
  ASSERT_TRUE(b->pushed);
  // The pop-up window stands in as an object that "close-window" reaches.
  ASSERT_EQ(rig.load(R"(<ui:view name="popup-1"/>)"), "");
  CAttrMap created;
  created.findOrInsert("is-local-popup")->value.setInt(1);
  created.findOrInsert("window")->value.setFromText("^.popup-1");
  ASSERT_EQ(SButtonRig::run(b, "popup-created", created), "");
  ASSERT_TRUE(b->popupOpen);
  EXPECT_TRUE(b->active);
  EXPECT_FALSE(b->pushed);
  EXPECT_FALSE(b->isStateActive(CString("pushed")));
  EXPECT_EQ(b->pushes, (std::vector<bool>{true, false}));
  // Open: a press does not toggle again.
  CAttrMap press;
  ASSERT_EQ(SButtonRig::run(b, "popup-toggle-check-press", press), "");
  EXPECT_TRUE(b->popupOpen);
  ASSERT_EQ(SButtonRig::run(b, "popup-closed"), "");
  EXPECT_FALSE(b->active);
}

TEST(CButton, SharedAttributeToggle) {
  struct SCase {
    const char* stored; // null: no value at all
    const char* after;
  } const cases[] = {{"true", "false"}, {"false", "true"}, {nullptr, "true"}, {"maybe", "true"}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.stored ? k.stored : "absent");
    test::AppDataFolders folders;
    folders.local();
    SButtonRig rig;
    ASSERT_EQ(rig.load(std::string(R"(<core:shared-attribute name="flag" storage-type="local" data-name="flag-item" attribute="value")") +
                       (k.stored ? std::string(" def-value=\"") + k.stored + "\"" : "") + "/>"),
              "");
    CButton* b = rig.add("shared-attribute=\"^.flag\"");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(SButtonRig::run(b, "shared-attr-toggle"), "");
    EXPECT_EQ(test::text(folders.local().readString(CString("flag-item"), CString())), k.after);
  }
}

// Without a shared attribute or a list the events do nothing.
TEST(CButton, MissingPartnersDoNothing) {
  SButtonRig rig;
  CButton* b = rig.add("");
  ASSERT_NE(b, nullptr);
  for (const char* event : {"shared-attr-toggle", "popup-toggle-check-release", "item-list-updated"})
    EXPECT_EQ(SButtonRig::run(b, event), "") << event;
  EXPECT_EQ(takeAllLines(b->stepSelection(1, true)), "");
  EXPECT_EQ(rig.probe->results.size(), 0u);
}

} // namespace
} // namespace zel
