// The scale selector: the percentage and item its button shows, what a
// choice stores, and the windows told before and after the store (none
// while the host gives the scale, none being closed, none for a refused
// choice).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CCreatorTable.h"
#include "Core/CStringArray.h"
#include "Support/AppDataFolders.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorScale.h"

namespace zel {
namespace {

using test::takeAllLines;
using Texts = std::vector<std::string>;

Texts g_windowCalls;

// A window that writes down each "update-window-scale" with the stored
// scale at that moment.
class ScaleWindow : public CWindowRenderer {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER_ARGS(table, "update-window-scale", ScaleWindow, onUpdateWindowScale);
  }
  [[nodiscard]] CError* onUpdateWindowScale(CAttrMap& args) override {
    g_windowCalls.push_back(test::text(getShortName()) + " " + std::to_string(args.find(CString("mode"))->value.getInt()) +
                            " " + test::text(g_appDataLocal->readString(CString("ui-scale"), CString("-"))));
    return nullptr;
  }

protected:
  ~ScaleWindow() override = default;
};

const CCreatorRecord kWindows[] = {
    {"test:scale-window", &createObject<ScaleWindow>, &ScaleWindow::registerHandlers},
    {"", nullptr, nullptr},
};

// A selector "sel" with its button and the list of the settings window,
// bound to the stored "ui-scale"; two recording windows "w1" and "w2" are
// registered beside the bed's main window, which is left out of the log.
struct SScaleRig : test::ParamControlFixture {
  SScaleRig() {
    folders.local();
    test::registerOnce(kWindows);
    g_windowCalls.clear();
    EXPECT_EQ(load(R"(<core:object name="local-data">
  <core:shared-attribute name="ui-scale" storage-type="local" data-name="ui-scale" attribute="scale" def-value="1.0"/>
  <core:shared-attribute name="ui-scale2" storage-type="local" data-name="ui-scale2" attribute="scale2" def-value="1.0"/>
</core:object>)",
                   editor.find<CObject>("ui")),
              "");
    EXPECT_EQ(load(R"(<ui:selector-scale name="sel" dropdown-button-path=".button"
        shared-attribute="ui.local-data.ui-scale" shared-attribute2="ui.local-data.ui-scale2"
        scale="{*/ui.local-data.ui-scale scale}" scale2="{*/ui.local-data.ui-scale2 scale2}">
  <ui:button-base name="button" selected-item="-1"/>
  <ui:value-list-manual name="ui-scale-titles"/>
</ui:selector-scale>)"),
              "");
    selector = find<CSelectorScale>("main.control.sel");
    button = find<CButton>("main.control.sel.button");
    CStringArray items;
    for (const char* item : {"80%;0.8", "90%;0.9", "100%;1.0", "110%;1.1", "125%;1.25", "150%;1.5", "175%;1.75"})
      items.add(item);
    EXPECT_EQ(takeAllLines(find<CValueList>("main.control.sel.ui-scale-titles")->setValues(items)), "");
    for (const char* name : {"w1", "w2"}) {
      CView* rootView = editor.addView(name, nullptr);
      CObject* child = nullptr;
      EXPECT_EQ(takeAllLines(rootView->addChild(&child, CString("test:scale-window"), CString(name), 0)), "");
      windows.push_back(dynamic_cast<CWindowRenderer*>(child));
      EXPECT_EQ(takeAllLines(editor.shared()->registerWindow(windows.back())), "");
    }
  }
  ~SScaleRig() {
    for (CWindowRenderer* w : windows) takeAllLines(editor.shared()->unregisterWindow(w));
  }
  std::string select(const char* text) {
    CAttrMap args;
    args.findOrInsert(CString("text"))->value.setFromText(text);
    const std::string error = takeAllLines(selector->runEvent(CString("select-scale"), args));
    editor.loop().runPending();
    return error;
  }
  std::string stored() { return test::text(folders.local().readString(CString("ui-scale"), CString())); }
  std::string shown() const { return test::text(button->getAttrString("title")); }
  int32_t item() const { return button->getAttrInt("selected-item"); }

  test::AppDataFolders folders;
  CSelectorScale* selector = nullptr;
  CButton* button = nullptr;
  std::vector<CWindowRenderer*> windows;
};

TEST(CSelectorScale, ShowsThePercentageAndItsItem) {
  SScaleRig rig;
  ASSERT_NE(rig.selector, nullptr);
  // The stored default before any choice.
  EXPECT_EQ(rig.shown(), "100%");
  const struct {
    const char* scale;
    const char* shown;
    int32_t item;
  } cases[] = {{"1.0", "100%", 2}, {"1.25", "125%", 4}, {"1.125", "113%", 4}, {"0.8", "80%", 0}, {"-0.005", "-1%", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    test::setText(rig.selector, "scale", c.scale);
    EXPECT_EQ(rig.shown(), c.shown);
    EXPECT_EQ(rig.item(), c.item);
  }
}

TEST(CSelectorScale, AChoiceIsStoredBetweenTheWindowPasses) {
  SScaleRig rig;
  rig.windows[1]->closeDeferred = true;
  ASSERT_EQ(rig.select("175%;1.75"), "");
  EXPECT_EQ(rig.stored(), "1.7500");
  EXPECT_EQ(g_windowCalls, (Texts{"w1 1 -", "w1 2 1.7500"}));
  EXPECT_EQ(rig.shown(), "175%");
  EXPECT_EQ(rig.item(), 6);

  // With a scale from the host only the choice is stored.
  g_windowCalls.clear();
  rig.editor.root()->getAttributes().findOrInsert(CString("VisualScale"))->value.setDouble(2.0);
  ASSERT_EQ(rig.select("80%;0.8"), "");
  EXPECT_EQ(rig.stored(), "0.8000");
  EXPECT_EQ(g_windowCalls, Texts{});
}

TEST(CSelectorScale, RefusedChoicesStoreNothingAndMoveNoWindow) {
  SScaleRig rig;
  for (const char* text : {"125%", "a;b;c", "x;abc", "x;0", "x;-1", "x;nan", "x;9", "", "x;", "x;0.49"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rig.select(text), "");
    EXPECT_EQ(rig.stored(), "");
    EXPECT_EQ(g_windowCalls, Texts{});
  }
  // The bounds themselves are scales.
  EXPECT_EQ(rig.select("x;4"), "");
  EXPECT_EQ(rig.stored(), "4.0000");
  EXPECT_EQ(rig.select("x;0.5"), "");
  EXPECT_EQ(rig.stored(), "0.5000");
}

} // namespace
} // namespace zel
