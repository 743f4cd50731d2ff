// The global settings: the precision factors and their ends, values that are
// no number or outside 0..1, the defaults the data binds, the creator's
// values before any binding, and a change of a bound shared value reaching
// the settings.

#include <gtest/gtest.h>

#include <string>

#include "Support/HeadlessEditor.h"
#include "UI/CGlobalSettings.h"

namespace zel {
namespace {

TEST(CGlobalSettings, PrecisionFactors) {
  test::HeadlessEditor editor;
  CGlobalSettings* s = editor.find<CGlobalSettings>("ui.global-settings");
  ASSERT_NE(s, nullptr);
  struct Case {
    const char* attr;
    const char* value;
    double CGlobalSettings::*field;
    double expected;
  } cases[] = {
      {"drag-precision", "1.0", &CGlobalSettings::dragPrecision, 0.001},
      {"drag-precision", "0.0", &CGlobalSettings::dragPrecision, 0.05},
      {"drag-precision", "fast", &CGlobalSettings::dragPrecision, 0.05},
      {"drag-precision", "0.8", &CGlobalSettings::dragPrecision, 0.0021867},
      {"mouse-wheel-precision", "0.5", &CGlobalSettings::mouseWheelPrecision, 0.0316228},
      {"mouse-wheel-precision", "1", &CGlobalSettings::mouseWheelPrecision, 0.005},
      {"mouse-wheel-precision", "", &CGlobalSettings::mouseWheelPrecision, 0.2},
      {"shift-key-precision", "1.0", &CGlobalSettings::shiftKeyPrecision, 0.1},
      {"shift-key-precision", "0.0", &CGlobalSettings::shiftKeyPrecision, 2.0 / 3.0},
      {"shift-key-precision", "0.5", &CGlobalSettings::shiftKeyPrecision, 0.2581989},
      // Stored positions outside 0..1 take the nearer end.
      {"drag-precision", "40", &CGlobalSettings::dragPrecision, 0.001},
      {"drag-precision", "-2", &CGlobalSettings::dragPrecision, 0.05},
      {"mouse-wheel-precision", "1e300", &CGlobalSettings::mouseWheelPrecision, 0.005},
      {"shift-key-precision", "-1e300", &CGlobalSettings::shiftKeyPrecision, 2.0 / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
    ASSERT_EQ(test::takeAllLines(s->setAttribute(CString(c.attr), CString(c.value), 1)), "");
    EXPECT_NEAR(s->*c.field, c.expected, 5e-8);
  }
}

TEST(CGlobalSettings, DefaultsFromTheBoundDataAndTheirChanges) {
  test::HeadlessEditor editor;
  CGlobalSettings* s = editor.find<CGlobalSettings>("ui.global-settings");
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->dragPrecision, 0.0021867, 5e-8);
  EXPECT_NEAR(s->mouseWheelPrecision, 0.0316228, 5e-8);
  EXPECT_NEAR(s->shiftKeyPrecision, 0.2581989, 5e-8);
  EXPECT_EQ(s->framesPerSecond, 40);
  EXPECT_TRUE(s->isCurveDragAddsPoints);
  EXPECT_TRUE(s->showKnobLabels);
  EXPECT_FALSE(s->showVirtualKeyboard);
  EXPECT_FALSE(s->tabletMode);
  EXPECT_FALSE(s->radialKnobMode);

  CObject* tablet = editor.root()->findObject(CString("ui.global-data.tablet-mode"));
  ASSERT_EQ(test::takeAllLines(tablet->setAttribute(CString("tablet-mode"), CString("true"), 1)), "");
  EXPECT_TRUE(s->tabletMode);
  CObject* fps = editor.root()->findObject(CString("ui.global-data.frames-per-second"));
  ASSERT_EQ(test::takeAllLines(fps->setAttribute(CString("frames-per-second"), CString("60"), 1)), "");
  EXPECT_EQ(s->framesPerSecond, 60);
}

TEST(CGlobalSettings, CreatorValues) {
  test::HeadlessEditor editor;
  CGlobalSettings* s = nullptr;
  ASSERT_EQ(test::takeAllLines(editor.root()->createChild(&s, CString("ui:global-settings"), CString("fresh"), false,
                                                          nullptr)),
            "");
  EXPECT_EQ(s->dragPrecision, 0.0);
  EXPECT_EQ(s->mouseWheelPrecision, 0.0);
  EXPECT_EQ(s->shiftKeyPrecision, 0.0);
  EXPECT_EQ(s->framesPerSecond, 0);
  EXPECT_TRUE(s->isCurveDragAddsPoints);
  EXPECT_TRUE(s->showKnobLabels);
  EXPECT_TRUE(s->showVirtualKeyboard);
  EXPECT_FALSE(s->tabletMode);
}

} // namespace
} // namespace zel
