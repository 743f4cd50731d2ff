// The colour picker on the parameter controls' bed: what a loaded colour
// shows, what the square, the strip, the sliders, the checkbox and the hex
// readout write at the next tick, and that showing colours writes nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Core/CStringArray.h"
#include "Other/CAudioInterfaceBase.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "Support/ProductWrapper.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CReadOut.h"

namespace zel {
namespace {

using test::takeAllLines;

// An attribute by a run-time name, "" when absent.
std::string attrOf(CObject* object, const char* name) {
  auto* node = object->getAttributes().find(CString(name));
  return node ? test::text(node->value.getString()) : "";
}

TEST(RgbToHsv, Table) {
  const struct {
    double r, g, b, h, s, v;
  } cases[] = {
      {1, 0, 0, 0, 1, 1},
      {0, 1, 0, 1.0 / 3, 1, 1},
      {0, 0, 1, 2.0 / 3, 1, 1},
      {1, 0, 1, 5.0 / 6, 1, 1},
      {1, 0, 0.0001, 0.99998333, 1, 1},
      {0.5, 0.5, 0.5, 0, 0, 0.5},
      {0, 0, 0, 0, 0, 0},
      {0x39 / 255.0, 0x71 / 255.0, 0xb8 / 255.0, 0.5931758530183727, 0.6902173913043479, 0.7215686274509804},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
    double h = -1, s = -1, v = -1;
    rgbToHsv(c.r, c.g, c.b, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-7);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
}

// A picker "picker" with all its parts beside it under the control view, the
// square at window pixels (0, 0) and the strip at (300, 0), and three
// colours in the editor's palette behind the list "Colours" (a group
// title), "Tone" (b, c, o, t), "Switch" (b, e), "Flat" (b, range 3..3).
// Editable colours of "ui.palette": every feature, brightness with the
// enabled switch, and a brightness range of one value.
const char* const kColours = R"(<ui:dynamic-color name="Tone" palette="ui.palette" gradient-size="1" tone="3971b8"
    brightness="5" contrast="0.25" opacity="0.75" editable-features="bcot"/>
<ui:dynamic-color name="Switch" palette="ui.palette" gradient-size="1" tone="808080" brightness="7"
    editable-features="be"/>
<ui:dynamic-color name="Flat" palette="ui.palette" gradient-size="1" tone="808080" brightness="3"
    editable-features="b" editable-brightness-min="3" editable-brightness-max="3"/>)";

// The colour editor's views around the picker, as siblings.
const char* const kPickerViews = R"(<ui:value-list-manual name="colors"/>
<ui:textview name="list"/>
<ui:readout name="hex"/>
<ui:ui-param name="bp" is-simple-attr="true" simple-min-value="0" simple-max-value="1"/>
<ui:ui-param name="cp" is-simple-attr="true" simple-min-value="0" simple-max-value="1"/>
<ui:ui-param name="op" is-simple-attr="true" simple-min-value="0" simple-max-value="1"/>
<ui:frame-base name="row"><ui:button-base name="check"/></ui:frame-base>
<ui:color-fill name="fill"/>
<ui:picture name="grad"/><ui:picture name="grad-sel"/><ui:picture name="spectrum"/><ui:picture name="spectrum-sel"/>
<ui:view name="gb"/><ui:view name="gc"/><ui:view name="ge"/><ui:view name="go"/><ui:view name="gt"/>
<core:object name="timer"/>
<ui:color-picker name="picker" color-list="^.colors" color-list-object="^.list" color-readout="^.hex"
    brightness-param="^.bp" contrast-param="^.cp" opacity-param="^.op" enabled-checkbox="^.row.check"
    color-fill="^.fill" grad="^.grad" grad-selector="^.grad-sel" spectrum="^.spectrum" spectrum-selector="^.spectrum-sel"
    edit-group-brightness="^.gb" edit-group-contrast="^.gc" edit-group-enabled="^.ge" edit-group-opacity="^.go"
    edit-group-tone="^.gt" update-timer="^.timer"/>)";

// The colour list: a group title, then the three colours.
CStringArray listItems() {
  CStringArray items;
  for (const char* item : {"Colours", "Tone;Tone", "Switch;Switch", "Flat;Flat"}) items.add(item);
  return items;
}

struct SPickerRig : test::ParamControlFixture {
  SPickerRig() {
    EXPECT_EQ(load(kColours, find<CObject>("palette")), "");
    EXPECT_EQ(load(kPickerViews), "");
    picker = find<CColorPicker>("main.control.picker");
    EXPECT_EQ(takeAllLines(find<CValueList>("main.control.colors")->setValues(listItems())), "");
  }
  // The pictures hold no images: the layout leaves them empty, so each
  // press puts them back where the data would.
  void place() {
    for (const auto& [name, r] : {std::pair{"main.control.grad", CViewAreaRect{0, 0, 256, 256}},
                                  std::pair{"main.control.spectrum", CViewAreaRect{300, 0, 32, 256}}}) {
      CView* view = find<CView>(name);
      view->viewArea->totalRect = view->viewArea->clipRect = r;
    }
  }
  std::string select(int32_t index) {
    find<CTextView>("main.control.list")->textModel->selectedParagraph = index;
    return takeAllLines(picker->runEvent(CString("color-index-update")));
  }
  std::string tick() { return takeAllLines(picker->runEvent(CString("update-timer"))); }
  std::string press(double x, double y) {
    place();
    move(x, y);
    CAttrMap args;
    return takeAllLines(picker->runEvent(CString("mouse-press"), args));
  }
  std::string release() {
    CAttrMap args;
    return takeAllLines(picker->runEvent(CString("mouse-release"), args));
  }
  CDynamicColor* color(const char* name) { return find<CDynamicColor>((std::string("palette.") + name).c_str()); }
  std::string attr(const char* colorName, const char* attribute) {
    return attrOf(color(colorName), attribute);
  }
  double shown(const char* param) {
    return find<CUIParam>((std::string("main.control.") + param).c_str())->getAttrDouble("shared-attribute-value");
  }
  // A slider moved by the user.
  std::string slide(const char* param, double v) {
    return takeAllLines(find<CUIParam>((std::string("main.control.") + param).c_str())->setSimpleValue(v));
  }
  std::string hexText() { return test::text(find<CReadOut>("main.control.hex")->getAttrString("title")); }
  int32_t intAttr(const char* view, const char* attribute) {
    return std::stoi("0" + attrOf(find<CObject>((std::string("main.control.") + view).c_str()), attribute));
  }

  CColorPicker* picker = nullptr;
};

// "rrggbb" within one per channel of another.
::testing::AssertionResult closeTone(const std::string& got, const std::string& want) {
  if (got.size() != 6) return ::testing::AssertionFailure() << got;
  for (int i = 0; i < 3; ++i)
    if (std::abs(std::stoi(got.substr(2 * i, 2), nullptr, 16) - std::stoi(want.substr(2 * i, 2), nullptr, 16)) > 1)
      return ::testing::AssertionFailure() << got << " vs " << want;
  return ::testing::AssertionSuccess();
}

TEST(CColorPicker, SquareAndStripPicksWriteTheToneAtTheTick) {
  SPickerRig rig;
  ASSERT_NE(rig.picker, nullptr);
  ASSERT_EQ(rig.select(1), "");
  EXPECT_EQ(rig.hexText(), "3971b8");
  // The loaded tone places the strip at its hue and the square at its
  // saturation and value; a pick there gives the tone back.
  EXPECT_NEAR(rig.picker->saturation, 0.6902, 1e-4);
  EXPECT_NEAR(rig.picker->value, 0.7216, 1e-4);
  ASSERT_EQ(rig.press(0.6902 * 256, (1 - 0.7216) * 256), "");
  ASSERT_EQ(rig.release(), "");
  EXPECT_EQ(rig.attr("Tone", "tone"), "3971b8");
  ASSERT_EQ(rig.tick(), "");
  EXPECT_TRUE(closeTone(rig.attr("Tone", "tone"), "3971b8"));

  const struct {
    double stripY, x, y;
    const char* tone;
  } cases[] = {{0, 0, 0, "ffffff"},    {0, 100, 256, "000000"}, {0, 256, 0, "ff0000"},
               {256, 256, 0, "ff0000"}, {128, 256, 0, "00ffff"}, {128, 128, 0, "80ffff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tone);
    ASSERT_EQ(rig.press(300 + 16, c.stripY), "");
    ASSERT_EQ(rig.release(), "");
    ASSERT_EQ(rig.press(c.x, c.y), "");
    ASSERT_EQ(rig.tick(), "");
    EXPECT_EQ(rig.attr("Tone", "tone"), c.tone);
    EXPECT_EQ(rig.hexText(), c.tone);
  }
}

TEST(CColorPicker, SlidersShowAndWriteTheColour) {
  SPickerRig rig;
  ASSERT_NE(rig.picker, nullptr);
  ASSERT_EQ(rig.select(1), "");
  EXPECT_DOUBLE_EQ(rig.shown("bp"), 0.6);
  EXPECT_DOUBLE_EQ(rig.shown("cp"), 0.75);
  EXPECT_DOUBLE_EQ(rig.shown("op"), 0.75);
  for (auto [v, brightness] : {std::pair{0.75, "13"}, {0.25, "-13"}}) {
    ASSERT_EQ(rig.slide("bp", v), "");
    ASSERT_EQ(rig.tick(), "");
    EXPECT_EQ(rig.attr("Tone", "brightness"), brightness);
  }
  ASSERT_EQ(rig.slide("cp", 0.4), "");
  ASSERT_EQ(rig.slide("op", 0.5), "");
  ASSERT_EQ(rig.tick(), "");
  EXPECT_DOUBLE_EQ(rig.color("Tone")->getAttrDouble("contrast"), 0.6);
  EXPECT_DOUBLE_EQ(rig.color("Tone")->getAttrDouble("opacity"), 0.5);

  // An empty range shows the slider at 0 and writes its one value.
  ASSERT_EQ(rig.select(3), "");
  EXPECT_EQ(rig.shown("bp"), 0.0);
  ASSERT_EQ(rig.slide("bp", 0.8), "");
  ASSERT_EQ(rig.tick(), "");
  EXPECT_EQ(rig.attr("Flat", "brightness"), "3");
}

TEST(CColorPicker, ASwitchedColourWithoutToneShowsTheCheckbox) {
  SPickerRig rig;
  ASSERT_NE(rig.picker, nullptr);
  ASSERT_EQ(rig.select(2), "");
  EXPECT_EQ(rig.intAttr("grad", "opacity"), 0);
  EXPECT_EQ(rig.intAttr("spectrum", "opacity"), 0);
  EXPECT_EQ(rig.intAttr("grad-sel", "is-hidden"), 1);
  EXPECT_EQ(rig.intAttr("spectrum-sel", "is-hidden"), 1);
  EXPECT_EQ(rig.intAttr("gb", "is-hidden"), 1);
  EXPECT_EQ(rig.intAttr("ge", "is-hidden"), 0);
  EXPECT_EQ(rig.intAttr("ge", "opacity"), 1);
  EXPECT_EQ(rig.intAttr("row", "checked"), 1);
  // Presses in the square and the strip pick nothing.
  ASSERT_EQ(rig.press(10, 10), "");
  ASSERT_EQ(rig.press(310, 10), "");
  EXPECT_FALSE(rig.picker->colorPicked);
  EXPECT_FALSE(rig.picker->draggingGrad || rig.picker->draggingSpec);

  auto* check = rig.find<CButton>("main.control.row.check");
  for (auto [on, brightness] : {std::pair{false, -25.0}, {true, 25.0}}) {
    ASSERT_EQ(takeAllLines(check->setActive(on, false)), "");
    ASSERT_EQ(rig.tick(), "");
    EXPECT_EQ(std::stod(rig.attr("Switch", "brightness")), brightness);
  }
}

// Showing colours is no edit: the load's own slider, checkbox and readout
// changes are not written back, and a group title changes nothing.
TEST(CColorPicker, SelectingColoursWritesNothing) {
  SPickerRig rig;
  ASSERT_NE(rig.picker, nullptr);
  const char* const names[] = {"Tone", "Switch", "Flat"};
  const char* const attributes[] = {"tone", "brightness", "contrast", "opacity"};
  std::vector<std::string> before;
  for (const char* n : names)
    for (const char* a : attributes) before.push_back(rig.attr(n, a));
  for (int32_t index : {1, 2, 3, 0, 2, 1, 0}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(rig.select(index), "");
    ASSERT_EQ(rig.tick(), "");
  }
  // The group title left "Tone" current.
  EXPECT_EQ(rig.hexText(), "3971b8");
  std::vector<std::string> after;
  for (const char* n : names)
    for (const char* a : attributes) after.push_back(rig.attr(n, a));
  EXPECT_EQ(after, before);
}

// The colour editor's sliders need a view that takes UI parameters.
const CCreatorRecord kEditorViews[] = {
    {"test:picker-view", &createObject<test::ControlView>, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

// The product's editor, its palette bound to the instance's palette
// parameter: opening the colour editor and selecting every colour, ticks
// and parameter exchange in between, changes no colour on either side and
// leaves no undo entry.
TEST(CColorPicker, BrowsingColoursEditsNothing) {
  using namespace std::chrono_literals;
  test::ProductSharedData shared;
  shared.folders().global();
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  auto settle = [&] {
    for (int i = 0; i < 4; ++i) {
      editor.loop().advance(50ms);
      editor.loop().runPending();
      editor.instance()->processBlock(nullptr, nullptr, 64);
    }
  };
  auto* palette = editor.find<CDynamicPalette>("ui.palette");
  auto* main = editor.find<CObject>("ui.main-window");
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(main, nullptr);
  test::registerOnce(kEditorViews);
  std::vector<std::vector<uint8_t>> loaded{
      test::compileText(std::string("<data-set>") + kColours + "</data-set>"),
      test::compileText(std::string("<data-set><test:picker-view name=\"colours\">") + kPickerViews +
                        "</test:picker-view></data-set>")};
  ASSERT_EQ(takeAllLines(test::loadBytes(palette, loaded[0], true, 0)), "");
  // The added colours made ready as the data's own are at start.
  ASSERT_EQ(takeAllLines(palette->applyParam()), "");
  ASSERT_EQ(takeAllLines(test::loadBytes(main, loaded[1], true, 0)), "");
  auto* picker = editor.find<CColorPicker>("ui.main-window.colours.picker");
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(takeAllLines(editor.find<CValueList>("ui.main-window.colours.colors")->setValues(listItems())), "");
  settle();

  auto history = [&] {
    CStringArray names;
    int32_t position = 0;
    editor.instance()->getInterfaceBase()->getHistory(names, position);
    std::vector<std::string> out{std::to_string(position)};
    for (const CString* n : names) out.push_back(test::text(*n));
    return out;
  };
  auto record = [&] {
    CByteBuffer bytes;
    EXPECT_EQ(palette->writeParamData(bytes), nullptr);
    return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
  };
  // What the audio side holds.
  auto stored = [&] {
    const CByteBuffer bytes = editor.instance()->param("uicolor-params.palette")->saveState(nullptr, 0);
    return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
  };
  const std::vector<std::string> historyBefore = history();
  const std::vector<uint8_t> recordBefore = record();
  const std::vector<uint8_t> storedBefore = stored();
  for (int32_t index : {1, 2, 3, 0, 2, 1}) {
    SCOPED_TRACE(index);
    editor.find<CTextView>("ui.main-window.colours.list")->textModel->selectedParagraph = index;
    ASSERT_EQ(takeAllLines(picker->runEvent(CString("color-index-update"))), "");
    ASSERT_EQ(takeAllLines(picker->runEvent(CString("update-timer"))), "");
    settle();
  }
  EXPECT_EQ(record(), recordBefore);
  EXPECT_EQ(stored(), storedBefore);
  EXPECT_EQ(history(), historyBefore);
  // An edit takes the same road to the audio side.
  ASSERT_EQ(takeAllLines(editor.find<CUIParam>("ui.main-window.colours.bp")->setSimpleValue(0.75)), "");
  ASSERT_EQ(takeAllLines(picker->runEvent(CString("update-timer"))), "");
  settle();
  EXPECT_NE(record(), recordBefore);
  EXPECT_NE(stored(), storedBefore);
}

TEST(CColorPicker, OnlySixHexDigitsBecomeTheTone) {
  SPickerRig rig;
  ASSERT_NE(rig.picker, nullptr);
  ASSERT_EQ(rig.select(1), "");
  auto* hex = rig.find<CReadOut>("main.control.hex");
  for (const char* text : {"12345", "zzzzzz", "1234567", "", "12 345"}) {
    SCOPED_TRACE(text);
    test::setText(hex, "title", text);
    ASSERT_EQ(takeAllLines(rig.picker->runEvent(CString("color-readout-changed"))), "");
    EXPECT_EQ(rig.attr("Tone", "tone"), "3971b8");
    EXPECT_EQ(rig.hexText(), "3971b8");
  }
  test::setText(hex, "title", "A1b2C3");
  ASSERT_EQ(takeAllLines(rig.picker->runEvent(CString("color-readout-changed"))), "");
  EXPECT_EQ(rig.attr("Tone", "tone"), "A1b2C3");
}

} // namespace
} // namespace zel
