// The knob: its pure rules (teeth index, zero mark, radial mapping, pointer
// ramp), then a knob with the data's geometry over a UI parameter of the
// parameter controls' bed: value updates, disabled states, "adjust-value",
// the hover glow on the manual clock, hit tests, drags, double-click reset,
// linked knobs and the wheel.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>

#include "Core/CCreatorTable.h"
#include "Other/CImage.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CRawInput.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Core/CStringArray.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {
namespace {

using test::Log;
using test::only;
using Range = CKnob::RangeBounds;

TEST(CKnob, TeethIndexUsesFloorRemainder) {
  const Range teeth{10, 13}; // four teeth frames
  const Range pointer{20, 29};
  // Steps round((29 - 20) x value) modulo four frames; -1 before the
  // first update gives -9, whose floor remainder 3 stays in the range.
  const struct {
    double value;
    int32_t index;
  } cases[] = {{-1.0, 13}, {0.0, 10}, {0.5, 11}, {1.0, 11}};
  for (const auto& k : cases) EXPECT_EQ(CKnob::teethIndex(teeth, pointer, k.value), k.index) << k.value;
  // No teeth frames: no item rather than a division by zero.
  EXPECT_EQ(CKnob::teethIndex({5, 4}, pointer, 0.5), -1);
  EXPECT_EQ(CKnob::frameOf({5, 4}, 0.5), -1);
  EXPECT_EQ(CKnob::frameOf({0, 9}, 0.25), 2); // 2.25
  EXPECT_EQ(CKnob::frameOf({0, 9}, 0.5), 5);  // 4.5 half away from zero
}

TEST(CKnob, ZeroMark) {
  int32_t dx = 0, dy = 0;
  // z = 0.25: 157.5 degrees, upper left on the outer radius.
  ASSERT_TRUE(CKnob::zeroMarkOffset(-1.0, 3.0, 32.56, dx, dy));
  EXPECT_EQ(dx, int32_t(std::round(std::cos(157.5 * M_PI / 180) * 32.56)));
  EXPECT_EQ(dy, -int32_t(std::round(std::sin(157.5 * M_PI / 180) * 32.56)));
  EXPECT_LT(dx, 0);
  EXPECT_LT(dy, 0);
  const struct {
    double lo, hi;
  } none[] = {{-1.0, 1.0}, {-3.0, 97.0}, {-97.0, 3.0}, {2.0, 2.0}, {0.0, 0.0}, {NAN, 1.0}, {-1.0, INFINITY}, {1.0, 5.0}};
  for (const auto& k : none) EXPECT_FALSE(CKnob::zeroMarkOffset(k.lo, k.hi, 30.0, dx, dy)) << k.lo << " " << k.hi;
}

TEST(CKnob, RadialMapping) {
  const struct {
    double a, value;
  } cases[] = {{0.0, 0.15493}, {0.25, 0.50704}, {0.5, 0.85915}, {0.75, 0.0}, {0.70, 1.0}, {0.60, 1.0}, {0.89, 0.0}};
  for (const auto& k : cases) EXPECT_NEAR(CKnob::radialFromAngle(k.a, 0.89, 0.60), k.value, 5e-6) << k.a;
}

// The ramp's rule written plainly in doubles.
void referenceShade(double r, double g, double b, int i, uint8_t out[3]) {
  const double k = i / 255.0;
  const double c[3] = {r * k, g * k, b * k};
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  double h = 0.0, s = mx > 0 ? (mx - mn) / mx : 0.0, v = mx;
  if (mx > mn) {
    if (mx == c[0]) h = std::fmod((c[1] - c[2]) / (mx - mn) + 6.0, 6.0);
    else if (mx == c[1]) h = (c[2] - c[0]) / (mx - mn) + 2.0;
    else h = (c[0] - c[1]) / (mx - mn) + 4.0;
  }
  const double t = std::clamp((i - 193) / 49.0, 0.0, 1.0);
  s *= 1 + 0.65 * (1 - t);
  v *= 1 + 0.35 * t;
  const int sector = int(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - f * s), u = v * (1 - (1 - f) * s);
  const double rgb[6][3] = {{v, u, p}, {q, v, p}, {p, v, u}, {p, q, v}, {u, p, v}, {v, p, q}};
  for (int ch = 0; ch < 3; ++ch) out[ch] = uint8_t(std::round(std::clamp(rgb[sector][ch], 0.0, 1.0) * 255));
}

TEST(CKnob, PointerRampAgainstReference) {
  CKnob* knob = static_cast<CKnob*>(CKnob::create());
  knob->buildPointerRamp(0.2, 0.6, 0.9);
  ASSERT_NE(knob->pointerRamp.shades, nullptr);
  const uint8_t* first = knob->pointerRamp.shades;
  for (int i : {0, 193, 242, 255}) {
    uint8_t expected[3];
    referenceShade(0.2, 0.6, 0.9, i, expected);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(knob->pointerRamp.shades[4 * i + ch], expected[ch]) << i << " " << ch;
    EXPECT_EQ(knob->pointerRamp.shades[4 * i + 3], 255);
  }
  // Rebuilding reuses the shades and counts a new version.
  const int32_t version = knob->pointerRamp.changeCount;
  knob->buildPointerRamp(1.0, 1.0, 1.0);
  EXPECT_EQ(knob->pointerRamp.shades, first);
  EXPECT_EQ(knob->pointerRamp.changeCount, version + 1);
  knob->releaseBridged();
}

// ---- a knob on the parameter controls' bed

// Exact decimal text of a coordinate.
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string knobXml(const std::string& name, const std::string& extra, const std::string& bridge = "live") {
  return "<ui:knob name=\"" + name +
         "\" center-x=\"0.5\" center-y=\"0.4527027027027027\" inner-radius=\"0.27\" outer-radius=\"0.44\""
         " zone-start=\"0.89\" zone-end=\"0.60\" color-swatch=\"ui.main.control.swatch\" color-index=\"0\" element=\"0\" " +
         extra +
         "><ui:ui-param name=\"ui-param\" bridge=\"ui." + bridge + "-bridge\" group-selector=\"ui.groupsel\"/>"
         "<ui:ui-param-controller name=\"ui-param-controller\" ui-param=\"^ui-param\" is-vertical=\"true\""
         " sensitivity=\"1.0\" interface-client=\"ui.interface-client\" timer-tag=\"ui:update-timer\" update-fps=\"0\""
         " is-click-through=\"true\"/></ui:knob>";
}

struct SKnobRig : test::ParamControlFixture {
  SKnobRig() {
    settings = find<CGlobalSettings>("global-settings");
    settings->dragPrecision = 0.005;
    settings->mouseWheelPrecision = 0.05;
    settings->showKnobLabels = false;
    EXPECT_EQ(load(R"(<ui:color-swatch name="swatch"><core:object name="c" is-color="true" color="KnobPointer" index="0"/>
</ui:color-swatch>)"),
              "");
    EXPECT_EQ(load(R"(<ui:param-bridge name="keep-bridge" interface-client="ui.interface-client" param="plugin.modMain.keep"/>
<ui:param-group-selector name="groupsel" interface-client="ui.interface-client" group-index="0"/>)",
                   editor.find<CObject>("ui")),
              "");
    poll();
  }
  CKnob* add(const std::string& name = "knob", const std::string& extra = "") {
    EXPECT_EQ(load(knobXml(name, extra)), "");
    CKnob* knob = find<CKnob>(("main.control." + name).c_str());
    if (!knob) return nullptr;
    knob->viewArea->clipRect = knob->viewArea->totalRect = {0, 0, 74, 74};
    EXPECT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 74, 74}, {0, 0, 74, 74})), "");
    poll();
    requests();
    return knob;
  }
  std::string event(CKnob* knob, const char* name, const test::AttributeList& entries = {}) {
    CAttrMap args;
    for (const auto& [key, text] : entries) args.findOrInsert(key.c_str())->value.setFromText(text.c_str());
    return test::takeAllLines(knob->runEvent(CString(name), args));
  }
  // Window pixels of a knob point, for the drag's pointer.
  void pointer(double x, double y) { move(20 + x, 10 + y); }
  CGlobalSettings* settings = nullptr;
};

TEST(CKnob, ValueFollowsParameterWithinTolerance) {
  SKnobRig rig;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(knob->getParam(), nullptr);
  EXPECT_FALSE(knob->isDisabledInTree());
  EXPECT_DOUBLE_EQ(knob->value, 0.5);
  // Several changes before the poll arrive as one update at the latest value.
  test::ParamControlFixture::setValue(knob->getParam(), 0, 0.6);
  test::ParamControlFixture::setValue(knob->getParam(), 0, 0.7);
  rig.poll();
  EXPECT_DOUBLE_EQ(knob->value, 0.7);
  // Within the relative tolerance nothing is stored.
  knob->value = 0.7 * (1 + 1e-17);
  const double held = knob->value;
  EXPECT_EQ(knob->updateFromUIParam(knob->getParam(), 0, 0), nullptr);
  EXPECT_EQ(knob->value, held);
  // An update of other elements is ignored.
  knob->value = 0.1;
  EXPECT_EQ(knob->updateFromUIParam(knob->getParam(), 3, 2), nullptr);
  EXPECT_EQ(knob->value, 0.1);
}

TEST(CKnob, NegativeElementDisablesEveryHandler) {
  SKnobRig rig;
  CKnob* knob = rig.add("knob", "");
  ASSERT_NE(knob, nullptr);
  ASSERT_EQ(test::takeAllLines(knob->setAttribute(CString("element"), CString("-1"), 1)), "");
  EXPECT_TRUE(knob->isDisabledInTree());
  const double before = test::ParamControlFixture::value(knob->getParam());
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", "37"}, {"y", "33"}, {"is-double-click", "true"}}), "");
  EXPECT_EQ(rig.event(knob, "mouse-wheel", {{"x", "37"}, {"y", "33"}, {"delta", "1"}}), "");
  EXPECT_EQ(rig.event(knob, "adjust-value", {{"delta", "3"}}), "");
  rig.poll();
  EXPECT_EQ(test::ParamControlFixture::value(knob->getParam()), before);
  EXPECT_EQ(knob->gesture, CKnob::kNone);
  EXPECT_TRUE(rig.requests().empty());
  ASSERT_EQ(test::takeAllLines(knob->setAttribute(CString("element"), CString("0"), 1)), "");
  EXPECT_FALSE(knob->isDisabledInTree());
}

TEST(CKnob, AdjustValueLowersByDeltaInOneRecord) {
  SKnobRig rig;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  CUIParam* param = knob->getParam();
  const double before = param->normalizedToDisplay(0, test::ParamControlFixture::value(param));
  for (const char* nothing : {"0", "x", "", "1e999"}) {
    EXPECT_EQ(rig.event(knob, "adjust-value", {{"delta", nothing}}), "");
    EXPECT_TRUE(rig.requests().empty()) << nothing;
  }
  EXPECT_EQ(rig.event(knob, "adjust-value", {{"delta", "3"}}), "");
  EXPECT_NEAR(param->normalizedToDisplay(0, test::ParamControlFixture::value(param)), before - 3, 1e-9);
  const Log sent = rig.requests();
  EXPECT_EQ(only(sent, "submit-undo-data").size(), 1u) << ::testing::PrintToString(sent);
}

TEST(CKnob, GlowFadesOnTheManualClockAndResumes) {
  SKnobRig rig;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  EXPECT_FALSE(knob->renderSubscribed);
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", "37"}, {"y", "33"}}), "");
  EXPECT_TRUE(knob->hovered);
  EXPECT_TRUE(knob->renderSubscribed);
  EXPECT_DOUBLE_EQ(knob->glowLevel, 0.0);
  rig.editor.loop().advance(std::chrono::microseconds(100000));
  EXPECT_EQ(rig.event(knob, "window-render"), "");
  EXPECT_NEAR(knob->glowLevel, 0.1 / 0.15, 1e-9);
  rig.editor.loop().advance(std::chrono::microseconds(100000));
  EXPECT_EQ(rig.event(knob, "window-render"), "");
  EXPECT_DOUBLE_EQ(knob->glowLevel, 1.0);
  EXPECT_FALSE(knob->renderSubscribed);
  // Out, and back in at 0.05 s: the fade in resumes from the level reached.
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", "0"}, {"y", "0"}}), "");
  EXPECT_FALSE(knob->hovered);
  rig.editor.loop().advance(std::chrono::microseconds(50000));
  EXPECT_EQ(rig.event(knob, "window-render"), "");
  const double reached = knob->glowLevel;
  EXPECT_NEAR(reached, 1.0 - 0.05 / 0.15, 1e-9);
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", "37"}, {"y", "33"}}), "");
  EXPECT_NEAR(knob->glowLevel, reached, 1e-9);
  // Entering the readout fades the glow out.
  rig.editor.loop().advance(std::chrono::microseconds(1000000));
  EXPECT_EQ(rig.event(knob, "window-render"), "");
  EXPECT_EQ(rig.event(knob, "readout-enter"), "");
  rig.editor.loop().advance(std::chrono::microseconds(1000000));
  EXPECT_EQ(rig.event(knob, "window-render"), "");
  EXPECT_DOUBLE_EQ(knob->glowLevel, 0.0);
  EXPECT_FALSE(knob->renderSubscribed);
}

TEST(CKnob, HitTestsAreStrict) {
  SKnobRig rig;
  rig.settings->radialKnobMode = true;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  // 100 wide: radii 27 and 44 exactly.
  ASSERT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 100, 100}, {0, 0, 100, 100})), "");
  const double cx = knob->pixelCenterX, cy = knob->pixelCenterY;
  // On the inner radius: a ring press, radial with the setting.
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", num(cx + knob->innerRadiusPx)}, {"y", num(cy)}}),
            "");
  EXPECT_EQ(knob->gesture, CKnob::kRadial);
  EXPECT_EQ(rig.event(knob, "mouse-release"), "");
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", num(cx)}, {"y", num(cy)}}), "");
  EXPECT_EQ(knob->gesture, CKnob::kRelative);
  EXPECT_EQ(rig.event(knob, "mouse-release"), "");
  // On the outer radius: outside.
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", num(cx + knob->outerRadiusPx)}, {"y", num(cy)}}),
            "");
  EXPECT_EQ(knob->gesture, CKnob::kNone);
}

TEST(CKnob, RadialPressSetsTheAngleAndDoubleClickResets) {
  SKnobRig rig;
  rig.settings->radialKnobMode = true;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  CUIParam* param = knob->getParam();
  const double cx = knob->pixelCenterX, cy = knob->pixelCenterY, r = knob->innerRadiusPx + 2;
  // Straight above the centre in the ring.
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", num(cx)}, {"y", num(cy - r)}}), "");
  EXPECT_NEAR(test::ParamControlFixture::value(param), 0.36 / 0.71, 1e-9);
  EXPECT_EQ(rig.event(knob, "mouse-release"), "");
  // A double-click in the ring resets instead of jumping.
  EXPECT_EQ(rig.event(knob, "mouse-press",
                      {{"x", num(cx + r)}, {"y", num(cy)}, {"is-double-click", "true"}}),
            "");
  EXPECT_EQ(knob->gesture, CKnob::kNone);
  rig.poll();
  EXPECT_NEAR(test::ParamControlFixture::value(param), param->getNormalizedDefault(0), 1e-12);
}

TEST(CKnob, RelativeDragAndFineMode) {
  SKnobRig rig;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  CUIParam* param = knob->getParam();
  const double start = test::ParamControlFixture::value(param);
  const std::string cx = num(knob->pixelCenterX), cy = num(knob->pixelCenterY);
  rig.pointer(knob->pixelCenterX, knob->pixelCenterY);
  EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", cx}, {"y", cy}}), "");
  ASSERT_EQ(knob->gesture, CKnob::kRelative);
  rig.pointer(knob->pixelCenterX, knob->pixelCenterY - 10);
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", cx}, {"y", cy}, {"button", "76"}, {"is-button-l", "true"}}), "");
  const double coarse = test::ParamControlFixture::value(param) - start;
  EXPECT_GT(coarse, 0.0);
  // Both buttons down: the next 10 pixels move less.
  rig.pointer(knob->pixelCenterX, knob->pixelCenterY - 20);
  EXPECT_EQ(rig.event(knob, "mouse-move",
                      {{"x", cx}, {"y", cy}, {"button", "76"}, {"is-button-l", "true"}, {"is-button-r", "true"}}),
            "");
  const double fine = test::ParamControlFixture::value(param) - start - coarse;
  EXPECT_GT(fine, 0.0);
  EXPECT_LT(fine, coarse);
  EXPECT_EQ(rig.event(knob, "mouse-release"), "");
  EXPECT_EQ(knob->gesture, CKnob::kNone);
}

// A release away from every view arrives as a cancel of the press, of
// either button: the gesture and its edit end as at a release.
TEST(CKnob, CancelledPressEndsTheGesture) {
  for (const char* button : {"", "-r"}) {
    SCOPED_TRACE(*button ? "right" : "left");
    SKnobRig rig;
    CKnob* knob = rig.add();
    ASSERT_NE(knob, nullptr);
    const std::string cx = num(knob->pixelCenterX), cy = num(knob->pixelCenterY);
    rig.pointer(knob->pixelCenterX, knob->pixelCenterY);
    EXPECT_EQ(rig.event(knob, (std::string("mouse-press") + button).c_str(), {{"x", cx}, {"y", cy}}), "");
    ASSERT_EQ(knob->gesture, CKnob::kRelative);
    rig.pointer(knob->pixelCenterX, knob->pixelCenterY - 10);
    EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", cx}, {"y", cy}}), "");
    ASSERT_TRUE(knob->getController()->editOpen);
    EXPECT_EQ(rig.event(knob, (std::string("mouse-cancel") + button).c_str()), "");
    EXPECT_EQ(knob->gesture, CKnob::kNone);
    EXPECT_FALSE(knob->getController()->editOpen);
    EXPECT_FALSE(knob->getController()->gestureActive);
  }
}

// Two knobs that name each other, as the data links them.
struct SLinkedRig : SKnobRig {
  SLinkedRig(bool inversed = false) {
    const std::string link = inversed ? " is-link-inversed=\"true\"" : "";
    EXPECT_EQ(load("<ui:view name=\"k1\"/><ui:view name=\"k2\"/>"), "");
    EXPECT_EQ(load(knobXml("knob-base", "linked-knob=\"^k2\"" + link), find<CObject>("main.control.k1")), "");
    EXPECT_EQ(load(knobXml("knob-base", "linked-knob=\"^k1\"" + link, "keep"), find<CObject>("main.control.k2")), "");
    for (const char* path : {"main.control.k1.knob-base", "main.control.k2.knob-base"}) {
      CKnob* knob = find<CKnob>(path);
      EXPECT_NE(knob, nullptr) << path;
      if (!knob) continue;
      knob->viewArea->clipRect = knob->viewArea->totalRect = {0, 0, 74, 74};
      EXPECT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 74, 74}, {0, 0, 74, 74})), "");
    }
    a = find<CKnob>("main.control.k1.knob-base");
    b = find<CKnob>("main.control.k2.knob-base");
    poll();
    requests();
  }
  CKnob* a = nullptr;
  CKnob* b = nullptr;
};

TEST(CKnob, LinkedKnobsFollowByDirection) {
  const struct {
    const char* name;
    bool right, ctrlAtPress, ctrlOnMove, inversed;
    int sign; // of the linked knob's move relative to the master's; 0: not moved
  } cases[] = {
      {"left, no control", false, false, false, false, 0},
      {"left with control", false, true, true, false, 1},
      {"left with control, inversed", false, true, true, true, 1},
      {"right", true, false, false, false, 1},
      {"right, control at press", true, true, false, false, -1},
      {"right, inversed", true, false, false, true, -1},
      {"right, control at press, inversed", true, true, false, true, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SLinkedRig rig(k.inversed);
    ASSERT_NE(rig.a, nullptr);
    ASSERT_NE(rig.b, nullptr);
    const double a0 = rig.a->getParam()->normalizedToDisplay(0, test::ParamControlFixture::value(rig.a->getParam()));
    const double b0 = rig.b->getParam()->normalizedToDisplay(0, test::ParamControlFixture::value(rig.b->getParam()));
    const std::string cx = num(rig.a->pixelCenterX), cy = num(rig.a->pixelCenterY);
    const std::string ctrlPress = k.ctrlAtPress ? "true" : "false", ctrlMove = k.ctrlOnMove ? "true" : "false";
    rig.pointer(rig.a->pixelCenterX, rig.a->pixelCenterY);
    EXPECT_EQ(rig.event(rig.a, k.right ? "mouse-press-r" : "mouse-press", {{"x", cx}, {"y", cy}, {"is-ctrl", ctrlPress}}),
              "");
    rig.pointer(rig.a->pixelCenterX, rig.a->pixelCenterY - 10);
    EXPECT_EQ(rig.event(rig.a, "mouse-move",
                        {{"x", cx}, {"y", cy}, {"button", k.right ? "82" : "76"}, {"is-ctrl", ctrlMove},
                         {k.right ? "is-button-r" : "is-button-l", "true"}}),
              "");
    EXPECT_EQ(rig.event(rig.a, k.right ? "mouse-release-r" : "mouse-release"), "");
    const double da = rig.a->getParam()->normalizedToDisplay(0, test::ParamControlFixture::value(rig.a->getParam())) - a0;
    const double db = rig.b->getParam()->normalizedToDisplay(0, test::ParamControlFixture::value(rig.b->getParam())) - b0;
    EXPECT_GT(da, 0.0);
    EXPECT_NEAR(db, k.sign * da, 1e-9);
    if (k.sign != 0) {
      // One gesture, one record for both.
      const Log sent = rig.requests();
      EXPECT_EQ(only(sent, "submit-undo-data").size(), 1u) << ::testing::PrintToString(sent);
    }
  }
}

// A double-click resets the knob, and with Control (or the right button)
// the linked knob too.
TEST(CKnob, DoubleClickResetsLinkedKnobsWithControl) {
  for (bool ctrl : {false, true}) {
    SLinkedRig rig;
    ASSERT_NE(rig.a, nullptr);
    for (CKnob* knob : {rig.a, rig.b}) test::ParamControlFixture::setValue(knob->getParam(), 0, 0.8);
    rig.poll();
    EXPECT_EQ(rig.event(rig.a, "mouse-press",
                        {{"x", num(rig.a->pixelCenterX)}, {"y", num(rig.a->pixelCenterY)}, {"is-double-click", "true"},
                         {"is-ctrl", ctrl ? "true" : "false"}}),
              "");
    EXPECT_EQ(rig.event(rig.a, "mouse-release"), "");
    rig.poll();
    EXPECT_EQ(test::ParamControlFixture::value(rig.a->getParam()), 0.5) << ctrl;
    EXPECT_EQ(test::ParamControlFixture::value(rig.b->getParam()), ctrl ? 0.5 : 0.8) << ctrl;
  }
}

TEST(CKnob, ControlWheelStepsLinkedKnobs) {
  SLinkedRig rig;
  ASSERT_NE(rig.a, nullptr);
  const double a0 = test::ParamControlFixture::value(rig.a->getParam());
  const double b0 = test::ParamControlFixture::value(rig.b->getParam());
  EXPECT_EQ(rig.event(rig.a, "mouse-wheel", {{"delta", "1"}}), "");
  EXPECT_GT(test::ParamControlFixture::value(rig.a->getParam()), a0);
  EXPECT_EQ(test::ParamControlFixture::value(rig.b->getParam()), b0);
  EXPECT_EQ(rig.event(rig.a, "mouse-wheel", {{"delta", "1"}, {"is-ctrl", "true"}}), "");
  EXPECT_GT(test::ParamControlFixture::value(rig.b->getParam()), b0);
}

// The linked pair laid out by the layout engine, so that raw input finds
// the knobs through the window's hit test as in the product.
struct SLaidOutLinkedRig : SLinkedRig {
  SLaidOutLinkedRig() {
    test::setText(root, "width", "400");
    test::setText(root, "height", "300");
    place(control, 200, 300);
    for (const char* path : {"main.control.k1", "main.control.k2"}) place(find<CView>(path), 74, 74);
    for (CKnob* knob : {a, b})
      if (knob) place(knob, 74, 74);
    EXPECT_EQ(test::takeAllLines(root->viewArea->update()), "");
    native = static_cast<CHeadlessWindow*>(window->nativeWindow);
  }
  static void place(CView* view, int w, int h) {
    ASSERT_NE(view, nullptr);
    test::setText(view, "placement", "left");
    test::setText(view, "width", std::to_string(w).c_str());
    test::setText(view, "height", std::to_string(h).c_str());
  }
  // One raw input at (dx, dy) from the knob's centre, in content points.
  void inject(CKnob* knob, CRawInputKind kind, double dy, CMouseButton button = CMouseButton::none, bool down = false,
              int32_t clicks = 1) {
    CRawInput input;
    input.kind = kind;
    input.position = {knob->viewArea->clipRect.x + knob->pixelCenterX, knob->viewArea->clipRect.y + knob->pixelCenterY + dy};
    input.button = button;
    input.down = down;
    input.clicks = clicks;
    if (kind == CRawInputKind::move || down)
      input.buttonsHeld = button == CMouseButton::right ? kButtonRightBit : kButtonLeftBit;
    native->inject(input);
  }
  CHeadlessWindow* native = nullptr;
};

TEST(CKnob, RawInputDragsTheLinkedPairAndDoubleClickResets) {
  SLaidOutLinkedRig rig;
  ASSERT_NE(rig.a, nullptr);
  ASSERT_NE(rig.b, nullptr);
  ASSERT_NE(rig.a->viewArea->clipRect.x, rig.b->viewArea->clipRect.x);
  const std::string live = "live", keep = "keep";
  const double live0 = rig.base.tree.value(live), keep0 = rig.base.tree.value(keep);
  const size_t history0 = rig.base.tree.history().size();

  // A right-button drag upwards on the first knob: both follow, one record.
  rig.inject(rig.a, CRawInputKind::button, 0, CMouseButton::right, true);
  rig.inject(rig.a, CRawInputKind::move, -10, CMouseButton::right);
  rig.inject(rig.a, CRawInputKind::button, -10, CMouseButton::right, false);
  rig.poll();
  const double live1 = rig.base.tree.value(live), keep1 = rig.base.tree.value(keep);
  EXPECT_NE(live1, live0);
  EXPECT_NE(keep1, keep0);
  EXPECT_EQ(rig.base.tree.history().size(), history0 + 1) << ::testing::PrintToString(rig.base.tree.history());
  EXPECT_EQ(only(rig.requests(), "submit-undo-data").size(), 1u);

  // A left double-click resets the first knob only.
  rig.inject(rig.a, CRawInputKind::button, 0, CMouseButton::left, true);
  rig.inject(rig.a, CRawInputKind::button, 0, CMouseButton::left, false);
  rig.inject(rig.a, CRawInputKind::button, 0, CMouseButton::left, true, 2);
  rig.inject(rig.a, CRawInputKind::button, 0, CMouseButton::left, false);
  rig.poll();
  EXPECT_EQ(rig.base.tree.value(live), live0);
  EXPECT_EQ(rig.base.tree.value(keep), keep1);
  EXPECT_EQ(test::ParamControlFixture::value(rig.a->getParam()), rig.a->getParam()->getNormalizedDefault(0));
}

TEST(CKnob, LabelsWhileHoveredOrOverTheReadout) {
  SKnobRig rig;
  rig.settings->showKnobLabels = true;
  ASSERT_EQ(rig.load(R"(<template name="test:label" creator="ui:caption" title=""/>
<template name="test:knob-labels" creator="ui:knob-labels" label-radius="38.5" label-tag="test:label">
  <ui:value-list-manual name="scale"/>
</template>)",
                     rig.editor.root()),
            "");
  CKnob* knob = rig.add("knob", R"(is-knob-labels="true" knob-labels-tag="test:knob-labels" knob-label-count="7")");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->labels, nullptr);
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", "37"}, {"y", "33"}}), "");
  ASSERT_NE(knob->labels, nullptr);
  EXPECT_TRUE(knob->labelsShown);
  EXPECT_EQ(knob->labels->getShortName().compare(CString("knob-labels")), 0);
  // Over the readout: the glow fades out, the labels stay.
  EXPECT_EQ(rig.event(knob, "readout-enter"), "");
  EXPECT_FALSE(knob->glowTarget);
  EXPECT_EQ(rig.event(knob, "mouse-exit"), "");
  EXPECT_FALSE(knob->hovered);
  EXPECT_NE(knob->labels, nullptr);
  EXPECT_EQ(rig.event(knob, "readout-exit"), "");
  EXPECT_EQ(knob->labels, nullptr);
  EXPECT_FALSE(knob->labelsShown);
  // The setting off: no labels.
  rig.settings->showKnobLabels = false;
  EXPECT_EQ(rig.event(knob, "mouse-move", {{"x", "37"}, {"y", "33"}}), "");
  EXPECT_EQ(knob->labels, nullptr);
}

TEST(CKnob, MinAndMaxCaptionsFromTwoLabels) {
  SKnobRig rig;
  ASSERT_EQ(rig.load(R"(<ui:view name="lo" title="-"/><ui:view name="hi" title="+"/><ui:value-list-manual name="ends"/>)"),
            "");
  CKnob* knob = rig.add("knob", R"(knob-path-label-min="^lo" knob-path-label-max="^hi" knob-path-label-values="^ends")");
  ASSERT_NE(knob, nullptr);
  auto set = [&](std::initializer_list<const char*> items) {
    CStringArray texts;
    for (const char* t : items) texts.add(t);
    EXPECT_EQ(test::takeAllLines(rig.find<CValueList>("main.control.ends")->setValues(texts)), "");
    return std::string(rig.find<CObject>("main.control.lo")->getAttrString("title").getText()) + " " +
           rig.find<CObject>("main.control.hi")->getAttrString("title").getText();
  };
  EXPECT_EQ(set({"20"}), "- +");
  EXPECT_EQ(set({"20", "50", "80"}), "- +");
  EXPECT_EQ(set({"20", "500"}), "20 500");
}

TEST(CKnob, LevelMeterAxis) {
  const struct {
    bool vertical, inverse, axis;
  } rows[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, false}};
  for (const auto& k : rows) {
    SKnobRig rig;
    CKnob* knob = rig.add();
    ASSERT_NE(knob, nullptr);
    const char* vertical = k.vertical ? "true" : "false";
    // From a meter the press starts a relative drag wherever it lands.
    EXPECT_EQ(rig.event(knob, "mouse-press", {{"x", "0"}, {"y", "0"}, {"is-from-level-meter", "true"}}), "");
    ASSERT_EQ(knob->gesture, CKnob::kRelative);
    EXPECT_EQ(rig.event(knob, "mouse-move",
                        {{"x", "0"}, {"y", "0"}, {"is-from-level-meter", "true"}, {"is-level-meter-vertical", vertical},
                         {"is-level-meter-inverse", k.inverse ? "true" : "false"}, {"button", "76"}}),
              "");
    EXPECT_EQ(knob->levelMeterAxis, k.axis) << k.vertical << k.inverse;
    EXPECT_TRUE(knob->hovered);
    EXPECT_EQ(rig.event(knob, "mouse-release"), "");
  }
}

// ---- drawing

// An opaque 4 x 4 image with the given number of layers.
CImage* makeImage(int32_t layerCount) {
  std::vector<uint8_t> raw(16, 255);
  auto* image = new CImage();
  for (int32_t i = 0; i < layerCount; ++i) {
    auto* layer = new CImageLayer();
    layer->setup(0, 4, 4, 0, 0, 0, 0, 0, 1, 0, raw.data(), 4, 1.0, 0.0);
    EXPECT_TRUE(layer->encodePixels(raw.data(), 4));
    image->layers.add(layer);
  }
  return image;
}

void fill(CImageSet& set, int32_t count, std::initializer_list<std::tuple<const char*, int32_t, int32_t>> ranges,
          int32_t layers = 1) {
  for (int32_t i = 0; i < count; ++i) set.setImage(i, makeImage(layers));
  for (const auto& [name, first, last] : ranges) {
    CImageSet::Range& r = set.ranges.findOrInsert(CString(name))->value;
    r.first = first;
    r.last = last;
  }
}

// "image/layer" of each draw-list item after a preparation at the value.
std::string drawList(CKnob* knob, double value) {
  knob->value = value;
  knob->isDrawable();
  std::string out;
  for (int32_t i = 0; i < knob->drawCount; ++i) {
    if (!out.empty()) out += " ";
    out += std::to_string(knob->drawList[size_t(i)]->image);
    if (knob->drawList[size_t(i)]->layer) out += "/" + std::to_string(knob->drawList[size_t(i)]->layer);
  }
  return out;
}

TEST(CKnob, DrawListOfEachLayout) {
  CImageSet toothed, toothedBG, layered, plain, plainLong;
  const auto teeth = {std::make_tuple("KnobStatic", 0, 0), std::make_tuple("KnobTeeth", 1, 4),
                      std::make_tuple("KnobPointer", 5, 14), std::make_tuple("KnobStaticColor", 15, 15),
                      std::make_tuple("KnobLight", 16, 25)};
  fill(toothed, 26, teeth);
  fill(toothedBG, 26, teeth);
  toothedBG.ranges.findOrInsert(CString("BG"))->value = {0, 0};
  fill(layered, 35,
       {{"BG", 0, 0}, {"Hairlines", 1, 1}, {"HairlineZero", 2, 2}, {"ColorHover", 3, 3}, {"Base", 4, 13},
        {"LED", 14, 23}, {"Color", 24, 24}, {"Indicator", 25, 34}});
  fill(plain, 11, {{"strip", 0, 10}}, 3);
  fill(plainLong, 201, {{"strip", 0, 10}}, 3);
  const struct {
    const char* what;
    CImageSet* set;
    int32_t layout;
    const char* at[4]; // values -1, 0, 0.5, 1
  } cases[] = {
      // The teeth at -1: round(9 x -1) = -9, floor remainder 3 of four frames.
      {"toothed", &toothed, CKnob::kToothed, {"0 4 5 15 16", "0 1 5 15 16", "0 2 10 15 21", "0 2 14 15 25"}},
      {"BG and KnobTeeth: toothed", &toothedBG, CKnob::kToothed, {"0 4 5 15 16", "0 1 5 15 16", "0 2 10 15 21", "0 2 14 15 25"}},
      // d = -270, 0, 135, 270: base frames ((d + 45) mod 10) / 9 and q = d / 270.
      {"layered", &layered, CKnob::kLayered, {"1 0 4 14 24 25", "1 0 9 14 24 25", "1 0 4 19 24 30", "1 0 9 23 24 34"}},
      {"plain", &plain, CKnob::kPlain, {"0 0/1 0/2", "0 0/1 0/2", "5 5/1 0/2", "10 10/1 0/2"}},
      {"plain with image 200", &plainLong, CKnob::kPlain,
       {"200 0 0/1 0/2", "200 0 0/1 0/2", "200 5 5/1 0/2", "200 10 10/1 0/2"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SKnobRig rig;
    CKnob* knob = rig.add("knob", "image-set-range=\"strip\"");
    ASSERT_NE(knob, nullptr);
    knob->imageSet = k.set;
    ASSERT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 74, 74}, {0, 0, 74, 74})), "");
    EXPECT_EQ(knob->layout, k.layout);
    const double values[] = {-1.0, 0.0, 0.5, 1.0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(drawList(knob, values[i]), k.at[i]) << values[i];
    knob->imageSet = nullptr;
  }
}

// The pointer ramp is built at the first preparation and again only when
// the palette colour's ramp changes.
TEST(CKnob, PointerRampBuiltOncePerPaletteVersion) {
  SKnobRig rig;
  CKnob* knob = rig.add("knob", R"(is-use-knob-pointer-color="true")");
  ASSERT_NE(knob, nullptr);
  const int32_t before = knob->pointerRamp.changeCount;
  knob->isDrawable();
  ASSERT_NE(knob->pointerRamp.shades, nullptr);
  EXPECT_EQ(knob->pointerRamp.changeCount, before + 1);
  knob->isDrawable();
  EXPECT_EQ(knob->pointerRamp.changeCount, before + 1);
  knob->paletteRampVersion = -1; // as after a palette change
  knob->isDrawable();
  EXPECT_EQ(knob->pointerRamp.changeCount, before + 2);
}

TEST(CKnob, LayeredGlowAndZeroMarkItems) {
  CImageSet layered;
  fill(layered, 35,
       {{"BG", 0, 0}, {"Hairlines", 1, 1}, {"HairlineZero", 2, 2}, {"ColorHover", 3, 3}, {"Base", 4, 13},
        {"LED", 14, 23}, {"Color", 24, 24}, {"Indicator", 25, 34}});
  SKnobRig rig;
  CKnob* knob = rig.add();
  ASSERT_NE(knob, nullptr);
  knob->imageSet = &layered;
  ASSERT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 74, 74}, {0, 0, 74, 74})), "");
  knob->zeroX = knob->drawX - 20;
  knob->zeroY = knob->drawY - 8;
  knob->glowLevel = 0.5;
  EXPECT_EQ(drawList(knob, 0.5), "1 2 0 3 4 19 24 30");
  EXPECT_EQ(knob->drawList[1]->x, knob->zeroX);
  EXPECT_DOUBLE_EQ(knob->drawList[3]->opacity, 0.5);
  knob->imageSet = nullptr;
}

} // namespace
} // namespace zel
