// The style: the derived attributes over the three preferences and the
// palette's three switch colours, the update on the palette's announcement,
// and the repaint of the open windows.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Audio/StreamFields.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Other/CStyle.h"
#include "OtherCreatorTable.h"
#include "Support/DataSetLoad.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/SetterProbe.h"
#include "UI/CWindowSharedData.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

// Brightness works as the switch of the three feature colours.
const char* const kPalette = R"(<ui:dynamic-palette name="palette">
  <ui:dynamic-color name="FlatPanels" palette="ui.palette" gradient-size="1" tone="000000" brightness="%FLAT%" editable-features="e"/>
  <ui:dynamic-color name="LargerPanelBorder" palette="ui.palette" gradient-size="1" tone="000000" brightness="%LARGER%" editable-features="e"/>
  <ui:dynamic-color name="MeterInnerBorder" palette="ui.palette" gradient-size="1" tone="000000" brightness="%METER%" editable-features="e"/>
</ui:dynamic-palette>)";

std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    const std::string mark = "%" + key + "%";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  }
  return text;
}

CByteBuffer emptyRecord() {
  CWriteSeqBuffer out;
  EXPECT_EQ(test::takeMessage(writeU32(out, 1)), "");
  delete out.writeString(CString());
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

class CStyleTest : public testing::Test {
protected:
  // The palette here replaces the editor fixture's own.
  CStyleTest() {
    test::registerOnce(g_otherCreatorTable);
    if (CObject* own = editor.root()->findObject(CString("ui.palette"))) own->release();
  }
  CObject* ui() { return editor.root()->findObject(CString("ui")); }
  std::string load(const std::string& xml) {
    m_loaded.push_back(test::compileText("<data-set>" + xml + "</data-set>"));
    return test::takeAllLines(test::loadBytes(ui(), m_loaded.back(), true, 0));
  }
  // The style first, then the palette with the switches given (brightness
  // above 0 is on), made ready as applying its parameter makes it.
  void make(const char* flat, const char* larger, const char* meter, const char* prefs = "") {
    ASSERT_EQ(load(std::string("<ui:style name=\"style\" ") + prefs + "/>" +
                   replaced(kPalette, {{"FLAT", flat}, {"LARGER", larger}, {"METER", meter}})),
              "");
    palette = editor.find<CDynamicPalette>("ui.palette");
    style = editor.find<CStyle>("ui.style");
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(palette->applyParamData(emptyRecord()), nullptr);
    editor.loop().runPending();
  }
  std::string text(const std::string& name) {
    auto* node = style->getAttributes().find(CString(name.c_str()));
    return node ? test::text(node->value.getString()) : "<absent>";
  }

  test::HeadlessEditor editor;
  CDynamicPalette* palette = nullptr;
  CStyle* style = nullptr;

private:
  std::vector<std::vector<uint8_t>> m_loaded;
};

TEST_F(CStyleTest, NothingResolvable) {
  ASSERT_EQ(load(R"(<ui:style name="style"/>)"), "");
  style = editor.find<CStyle>("ui.style");
  ASSERT_EQ(style->update(), nullptr);
  EXPECT_EQ(text("frame-spread"), "1");
  EXPECT_EQ(style->getAttrDouble("overlay-gradient-opacity"), 0.0);
  EXPECT_EQ(text("meter-inner-border"), "0");
  EXPECT_EQ(text("panel-color"), "Panel");
  EXPECT_EQ(text("panel-gradient-color"), "RealisticPanelGradient");
  EXPECT_EQ(style->getAttrInt("is-shadow-hidden"), 1);
  EXPECT_EQ(style->getAttrInt("is-global-light-hidden"), 1);
}

// Each row: the switches and preferences, then the attributes expected.
TEST_F(CStyleTest, AttributeTables) {
  struct Case {
    const char* flat;
    const char* larger;
    const char* meter;
    const char* prefs;
    std::map<std::string, std::string> texts;
    std::map<std::string, double> numbers;
  };
  const Case cases[] = {
      {"-5", "-5", "-5", R"(ui-spotlight="true")", {{"panel-color", "RealisticPanel"}, {"frame-spread", "1"}},
       {{"overlay-gradient-opacity", 0.66}, {"is-global-light-hidden", 0}, {"overlay-texture-opacity", 0.33}}},
      {"-5", "-5", "-5", "", {}, {{"overlay-gradient-opacity", 1.0}}},
      {"5", "-5", "-5", R"(ui-spotlight="true")", {{"panel-color", "Panel"}, {"panel-gradient-color", "RealisticPanelGradient"}},
       {{"overlay-gradient-opacity", 0.0}, {"overlay-texture-opacity", 0.0}, {"overlay-texture-opacity-bg", 0.0}}},
      {"5", "-5", "-5", R"(ui-textures="true")", {{"panel-color", "Panel"}, {"panel-gradient-color", "PanelGradient"}},
       {{"overlay-texture-opacity", 0.75}, {"overlay-texture-opacity-bg", 1.0}}},
      {"-5", "-5", "-5", R"(ui-textures="true")", {}, {{"overlay-texture-opacity", 1.0}}},
      {"5", "5", "-5", "",
       {{"frame-spread", "0.25"}, {"title-frame-caption-border", "B4 R0.5"}, {"title-frame-overlay-spread", "-1.75"}},
       {}},
      {"5", "-5", "5", "",
       {{"meter-inner-border", "1"}, {"meter-inner-border-spread", "3"}, {"meter-inner-border-spread2", "5"}}, {}},
      {"5", "-5", "-5", R"(ui-shadows="true")", {},
       {{"is-shadow-hidden", 0}, {"scroller-shadow-opacity", 0.33}}},
      {"5", "-5", "-5", "", {{"title-frame-caption-border", "B5.5"}, {"meter-inner-border-spread2", "4"}},
       {{"is-shadow-hidden", 1}, {"scroller-shadow-opacity", 0.0}}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    make(c.flat, c.larger, c.meter, c.prefs);
    for (const auto& [name, value] : c.texts) EXPECT_EQ(text(name), value) << name;
    for (const auto& [name, value] : c.numbers) {
      auto* node = style->getAttributes().find(CString(name.c_str()));
      ASSERT_NE(node, nullptr) << name;
      EXPECT_DOUBLE_EQ(node->value.getDouble(), value) << name;
    }
    style->release();
    palette->release();
  }
}

TEST_F(CStyleTest, MeterBrightnessFollowsThePalette) {
  make("5", "-5", "-5");
  EXPECT_EQ(text("meter-inner-border"), "0");
  auto* meter = editor.find<CDynamicColor>("ui.palette.MeterInnerBorder");
  ASSERT_EQ(meter->setAttrDouble(CString("brightness"), 60, 1), nullptr);
  editor.loop().runPending();
  EXPECT_EQ(text("meter-inner-border"), "1");
  EXPECT_EQ(text("meter-inner-border-spread"), "3");
  EXPECT_EQ(text("meter-inner-border-spread2"), "5");
}

TEST_F(CStyleTest, RepaintsOpenWindowsAndSkipsGoneOnes) {
  make("5", "-5", "-5");
  test::EditorView* kept = editor.addView("kept", nullptr, 0, 0, 100, 100);
  test::EditorView* gone = editor.addView("gone", nullptr, 0, 0, 100, 100);
  ASSERT_EQ(test::takeAllLines(editor.shared()->registerWindow(editor.addWindow(kept))), "");
  ASSERT_EQ(test::takeAllLines(editor.shared()->registerWindow(editor.addWindow(gone))), "");
  gone->release();
  ASSERT_NE(kept->viewArea, nullptr);
  kept->paintStamp = 7;
  kept->fullRepaint = false;
  ASSERT_EQ(style->update(), nullptr);
  EXPECT_EQ(kept->paintStamp, 0);
  EXPECT_TRUE(kept->fullRepaint);
}

// A bound object refusing "meter-inner-border": the assignments after it
// and the repaint do not happen, and the error comes back.
TEST_F(CStyleTest, FirstFailingAssignmentEndsTheUpdate) {
  make("5", "-5", "-5");
  test::EditorView* view = editor.addView("view", nullptr, 0, 0, 100, 100);
  ASSERT_EQ(test::takeAllLines(editor.shared()->registerWindow(editor.addWindow(view))), "");
  test::CSetterProbe::registerTag();
  CObject* probe = nullptr;
  ASSERT_EQ(ui()->addChild(&probe, CString("test:setter-probe"), CString("probe"), 0), nullptr);
  // Binding it runs its refusing setter once already.
  delete probe->setAttribute(CString("fails"), CString("{*/ui.style meter-inner-border}"), 1);
  auto* meter = editor.find<CDynamicColor>("ui.palette.MeterInnerBorder");
  // The palette's announcement runs the update, which fails there already.
  delete meter->setAttrDouble(CString("brightness"), 60, 1);
  editor.loop().runPending();
  view->paintStamp = 7;
  view->fullRepaint = false;
  const std::string error = test::takeAllLines(style->update());
  EXPECT_NE(error.find("Setter failed."), std::string::npos) << error;
  EXPECT_NE(error.find("ui.style"), std::string::npos) << error;
  EXPECT_EQ(text("meter-inner-border"), "1");
  EXPECT_EQ(text("meter-inner-border-spread"), "2");
  EXPECT_EQ(text("meter-inner-border-spread2"), "4");
  EXPECT_EQ(view->paintStamp, 7);
  EXPECT_FALSE(view->fullRepaint);
}

} // namespace
} // namespace zel
