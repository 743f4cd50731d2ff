// The simple slider on the parameter controls' bed: thumb placement along
// the travel, the inner-80 % hit zone, its own drag factor, the reset on a
// double-click, the cursor put back on the thumb at the release, and the
// thumb image while dragging.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/ObjectTree.h"
#include "Support/OpaqueImage.h"
#include "Support/ParamControlFixture.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {
namespace {

using test::takeAllLines;

// A horizontal slider "s" 200 x 20 pixels at (0, 0) of the window with a
// 20-pixel thumb, on "live".
struct SSliderRig : test::ParamControlFixture {
  SSliderRig() {
    for (int32_t i : {0, 1, 5}) set.setImage(i, test::makeOpaqueImage(20, 20));
    for (int32_t i : {2, 3, 4}) set.setImage(i, test::makeOpaqueImage(4, 6));
    find<CGlobalSettings>("global-settings")->dragPrecision = 0.05;
    EXPECT_EQ(load(R"(<ui:simple-slider name="s" width="200" height="20">
  <ui:ui-param name="ui-param" bridge="ui.live-bridge" group-selector="0"/>
  <ui:ui-param-controller name="ui-param-controller" ui-param="^ui-param" is-vertical="false" sensitivity="1.0"
                          is-param-min-max-enabled="true"/>
</ui:simple-slider>)"),
              "");
    slider = find<CSimpleSlider>("main.control.s");
    if (!slider) return;
    param = find<CUIParam>("main.control.s.ui-param");
    slider->imageSet = &set;
    layout();
  }
  ~SSliderRig() {
    if (slider) slider->imageSet = nullptr;
  }
  // 200 x 20 pixels where the view area stands.
  void layout() {
    const CViewAreaRect r{slider->viewArea->totalRect.x, slider->viewArea->totalRect.y, 200, 20};
    EXPECT_EQ(takeAllLines(slider->handleViewAreaUpdate(r, r)), "");
    slider->isDrawable();
  }
  // The thumb centre in view pixels.
  double centre() const { return slider->thumbPoint.x - slider->lastTotalRect.x; }
  std::string run(const char* event, double x, double y, bool doubleClick = false) {
    CAttrMap args;
    args.findOrInsert("x")->value.setDouble(x);
    args.findOrInsert("y")->value.setDouble(y);
    if (doubleClick) args.findOrInsert("is-double-click")->value.setInt(1);
    return takeAllLines(slider->runEvent(CString(event), args));
  }

  CImageSet set;
  CSimpleSlider* slider = nullptr;
  CUIParam* param = nullptr;
};

TEST(CSimpleSlider, ThumbFollowsTheValue) {
  SSliderRig rig;
  ASSERT_NE(rig.slider, nullptr);
  ASSERT_NE(rig.slider->controller, nullptr);
  EXPECT_EQ(rig.slider->travel, 180.0);
  for (auto [value, offset] : {std::pair{0.0, 10}, {0.5, 100}, {1.0, 190}}) {
    SCOPED_TRACE(value);
    test::ParamControlFixture::setValue(rig.param, 0, value);
    EXPECT_DOUBLE_EQ(rig.slider->value, value);
    rig.slider->isDrawable();
    EXPECT_EQ(rig.slider->thumbPoint.x - rig.slider->basePoint.x, offset);
    EXPECT_EQ(rig.slider->thumbPoint.y - rig.slider->basePoint.y, 10);
  }
}

TEST(CSimpleSlider, HitZoneIsTheInnerEightyPercent) {
  SSliderRig rig;
  ASSERT_NE(rig.slider, nullptr);
  test::ParamControlFixture::setValue(rig.param, 0, 0.5);
  rig.slider->isDrawable();
  const double c = rig.centre();
  struct SCase {
    double dx, dy;
    bool hit;
  } const cases[] = {{0, 0, true},  {8, 0, true},  {-8, 0, true},  {9, 0, false},
                     {-9, 0, false}, {0, 8, true}, {0, -9, false}, {8, -8, true}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.dx) + ", " + std::to_string(k.dy));
    EXPECT_EQ(rig.slider->hitThumb(c + k.dx, 10 + k.dy), k.hit);
  }
}

// Precision 0.05 at pixel ratio 1: 5 pixels are +0.5, whatever the
// controller's sensitivity; the cursor goes back on the thumb at the release.
TEST(CSimpleSlider, DragAndTheCursorAtTheRelease) {
  SSliderRig rig;
  ASSERT_NE(rig.slider, nullptr);
  test::ParamControlFixture::setValue(rig.param, 0, 0.25);
  rig.slider->isDrawable();
  const double c = rig.centre();
  rig.move(c + 3, 12);
  ASSERT_EQ(rig.run("mouse-press", c + 3, 12), "");
  ASSERT_TRUE(rig.slider->controller->drag.dragging);
  EXPECT_DOUBLE_EQ(rig.slider->controller->drag.multiplier, 0.1);
  EXPECT_DOUBLE_EQ(rig.slider->grabX, 3.0);
  EXPECT_DOUBLE_EQ(rig.slider->grabY, 2.0);
  rig.move(c + 8, 12);
  ASSERT_EQ(rig.run("mouse-move", c + 8, 12), "");
  EXPECT_NEAR(test::ParamControlFixture::value(rig.param), 0.75, 1e-9);
  const size_t warps = rig.editor.windows().warps().size();
  ASSERT_EQ(rig.run("mouse-release", c + 8, 12), "");
  EXPECT_FALSE(rig.slider->controller->drag.dragging);
  // The thumb now sits at 145: the cursor at its grab point there.
  ASSERT_GT(rig.editor.windows().warps().size(), warps);
  const CScreenPoint at = rig.editor.windows().warps().back();
  const CViewAreaRect& total = rig.slider->lastTotalRect;
  EXPECT_NEAR(at.x, total.x + 145 + 3, 1e-9);
  EXPECT_NEAR(at.y, 100 + total.y + 12, 1e-9);
  EXPECT_TRUE(rig.slider->hovered);
  // A press beside the thumb starts nothing.
  ASSERT_EQ(rig.run("mouse-press", rig.centre() + 9, 10), "");
  EXPECT_FALSE(rig.slider->controller->drag.dragging);
}

// A release away from the slider arrives as a cancel of the press: the drag
// and the host's gesture end as at a release, and the cursor goes back on
// the thumb.
TEST(CSimpleSlider, CancelledPressEndsTheDrag) {
  SSliderRig rig;
  ASSERT_NE(rig.slider, nullptr);
  const double c = rig.centre();
  rig.move(c, 10);
  ASSERT_EQ(rig.run("mouse-press", c, 10), "");
  rig.move(c + 2, 10);
  ASSERT_EQ(rig.run("mouse-move", c + 2, 10), "");
  ASSERT_TRUE(rig.slider->controller->editOpen);
  const size_t warps = rig.editor.windows().warps().size();
  ASSERT_EQ(takeAllLines(rig.slider->runEvent(CString("mouse-cancel"))), "");
  EXPECT_FALSE(rig.slider->controller->drag.dragging);
  EXPECT_FALSE(rig.slider->controller->editOpen);
  EXPECT_FALSE(rig.slider->controller->gestureActive);
  EXPECT_GT(rig.editor.windows().warps().size(), warps);
  // Later moves change nothing.
  const double v = test::ParamControlFixture::value(rig.param);
  rig.move(c + 6, 10);
  ASSERT_EQ(rig.run("mouse-move", c + 6, 10), "");
  EXPECT_DOUBLE_EQ(test::ParamControlFixture::value(rig.param), v);
}

TEST(CSimpleSlider, DoubleClickResetsOnTheThumbOnly) {
  for (bool onThumb : {true, false}) {
    SCOPED_TRACE(onThumb ? "on the thumb" : "beside it");
    SSliderRig rig;
    ASSERT_NE(rig.slider, nullptr);
    test::ParamControlFixture::setValue(rig.param, 0, 0.75);
    rig.slider->isDrawable();
    const double x = rig.centre() + (onThumb ? 0 : 12);
    rig.move(x, 10);
    ASSERT_EQ(rig.run("mouse-press", x, 10, true), "");
    rig.poll();
    EXPECT_FALSE(rig.slider->controller->drag.dragging);
    EXPECT_NEAR(test::ParamControlFixture::value(rig.param), onThumb ? rig.param->getNormalizedDefault() : 0.75, 1e-9);
  }
}

} // namespace
} // namespace zel
