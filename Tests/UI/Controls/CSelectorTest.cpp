// The selector and the frame-rate selector: buttons built from the title
// list (separators, "?" without a list), their wiring back to the selector,
// the choice stored once, rebuilds that keep or reset the active button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CStringArray.h"
#include "Support/AppDataFolders.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorFPS.h"

namespace zel {
namespace {

using test::takeAllLines;

const char* const kTemplates = R"(<template name="t:button" creator="ui:button-base"/>
<template name="t:params" creator="core:object"/>
<template name="t:param" creator="ui:param-data"/>
<template name="t:command" creator="ui:view-command"/>)";

// An FPS selector "sel" over the manual list "values" with the given items
// (none: no list), storing into the shared attribute "fps".
struct SSelectorBed : test::ParamControlFixture {
  explicit SSelectorBed(const char* attributes = "", const std::vector<std::string>* items = nullptr) {
    EXPECT_EQ(load(kTemplates, editor.root()), "");
    EXPECT_EQ(load(R"(<core:shared-attribute name="fps" storage-type="local" data-name="fps-item" attribute="value"/>
<ui:value-list-manual name="values"/>)"),
              "");
    list = find<CValueList>("main.control.values");
    if (items) setItems(*items);
    EXPECT_EQ(load(std::string(R"(<ui:selector-fps name="sel" button-tag="t:button" run-event-params-tag="t:params"
        param-data-tag="t:param" view-command-tag="t:command" button-width="compact" active-button="-1"
        shared-attribute="^.fps" )") +
                       (items ? "button-title-list=\"^.values\" " : "") + attributes + "/>"),
              "");
    selector = find<CSelectorFPS>("main.control.sel");
  }
  void setItems(const std::vector<std::string>& items) {
    CStringArray texts;
    for (const std::string& t : items) texts.add(t.c_str());
    EXPECT_EQ(takeAllLines(list->setValues(texts)), "");
  }
  std::vector<std::string> titles(bool real = false) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < selector->buttons.count; ++i)
      out.push_back(test::text(real ? selector->buttons[i]->getAttrString("real-title")
                                     : selector->buttons[i]->getAttrString("title")));
    return out;
  }
  std::vector<bool> active() const {
    std::vector<bool> out;
    for (int32_t i = 0; i < selector->buttons.count; ++i)
      out.push_back(dynamic_cast<CButton*>(selector->buttons[i])->active);
    return out;
  }
  // A click on button i: its "mouse-release" commands run.
  std::string click(int32_t i) {
    CAttrMap args;
    return takeAllLines(selector->buttons[i]->runEvent(CString("mouse-release"), args));
  }

  CValueList* list = nullptr;
  CSelectorFPS* selector = nullptr;
};

using Texts = std::vector<std::string>;

TEST(CSelector, ButtonsFromTheTitleList) {
  struct SCase {
    const char* name;
    const char* attributes;
    bool withList;
    Texts items;
    Texts titles;
    Texts realTitles;
  } const cases[] = {
      {"an empty list: no buttons", "button-count=\"3\"", true, {}, {}, {}},
      {"separators", "separator-char=\";\"", true, {"80%;0.8", "50%", "a;b;c"}, {"80%", "50%", "a;b"},
       {"80%;0.8", "50%", "a;b;c"}},
      {"no separator", "", true, {"80%;0.8"}, {"80%;0.8"}, {"80%;0.8"}},
      {"no list: ?", "button-count=\"3\"", false, {}, {"?", "?", "?"}, {"?", "?", "?"}},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    test::AppDataFolders folders;
    folders.local();
    SSelectorBed rig(k.attributes, k.withList ? &k.items : nullptr);
    ASSERT_NE(rig.selector, nullptr);
    EXPECT_EQ(rig.titles(), k.titles);
    EXPECT_EQ(rig.titles(true), k.realTitles);
    for (int32_t i = 0; i < rig.selector->buttons.count; ++i) {
      EXPECT_EQ(test::text(rig.selector->buttons[i]->getShortName()), "button" + std::to_string(i));
      EXPECT_EQ(rig.selector->buttons[i]->getAttrInt("is-value-undefined"), k.withList ? 0 : 1);
    }
  }
}

TEST(CSelectorFPS, ChoiceStoredOnceAndFollowedBack) {
  test::AppDataFolders folders;
  folders.local();
  const Texts items = {"20", "30", "40", "50", "60", "72"};
  SSelectorBed rig("value=\"45\"", &items);
  ASSERT_NE(rig.selector, nullptr);
  ASSERT_EQ(rig.selector->buttons.count, 6);
  EXPECT_EQ(rig.selector->activeIndex, -1);
  EXPECT_EQ(rig.active(), std::vector<bool>(6, false));
  ASSERT_EQ(rig.click(4), "");
  EXPECT_EQ(rig.selector->activeIndex, 4);
  EXPECT_EQ(test::text(folders.local().readString(CString("fps-item"), CString())), "60");
  // The stored value comes back through "value": nothing more is written.
  ASSERT_EQ(takeAllLines(folders.local().writeString(CString("fps-item"), CString("marker"), nullptr)), "");
  test::setText(rig.selector, "value", "60");
  EXPECT_EQ(rig.selector->activeIndex, 4);
  // A click on the active button changes nothing.
  ASSERT_EQ(rig.click(4), "");
  EXPECT_EQ(test::text(folders.local().readString(CString("fps-item"), CString())), "marker");
  // A value from outside moves the choice without storing.
  test::setText(rig.selector, "value", "20");
  EXPECT_EQ(rig.active(), (std::vector<bool>{true, false, false, false, false, false}));
  EXPECT_EQ(test::text(folders.local().readString(CString("fps-item"), CString())), "marker");
}

TEST(CSelector, Rebuilds) {
  struct SCase {
    const char* name;
    int32_t active;
    Texts after;
    int32_t activeAfter;
  } const cases[] = {
      {"same value part", 1, {"A;1", "B;2", "C;3"}, 1},
      {"another value", 1, {"A;1", "B;5", "C;3"}, 0},
      {"fewer buttons than the active index", 2, {"a;1"}, 0},
      {"no buttons", 2, {}, -1},
      {"none active stays none", -1, {"A;1", "B;2"}, -1},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    test::AppDataFolders folders;
    folders.local();
    const Texts items = {"a;1", "b;2", "c;3"};
    SSelectorBed rig("separator-char=\";\"", &items);
    ASSERT_NE(rig.selector, nullptr);
    test::setText(rig.selector, "active-button", std::to_string(k.active).c_str());
    rig.setItems(k.after);
    rig.editor.loop().runPending();
    EXPECT_EQ(rig.selector->activeIndex, k.activeAfter);
    ASSERT_EQ(rig.selector->buttons.count, int32_t(k.after.size()));
    for (int32_t i = 0; i < rig.selector->buttons.count; ++i)
      EXPECT_EQ(dynamic_cast<CButton*>(rig.selector->buttons[i])->active, i == k.activeAfter) << i;
  }
}

} // namespace
} // namespace zel
