// The multi-change display over a controller of the parameter controls'
// bed: showing and hiding with the controller's mirroring flag, one item per
// listed group, the surplus released, the place over its owner kept inside
// the root.

#include <gtest/gtest.h>

#include <string>

#include "Core/CCreatorTable.h"
#include "Core/CStringArray.h"
#include "Other/CImageSet.h"
#include "Support/ObjectTree.h"
#include "Support/OpaqueImage.h"
#include "Support/ParamControlFixture.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {
namespace {

// The product registers no creator; a data-made display needs one whose
// table leads "element" to the display.
void registerDisplay(CClassTable& table) {
  CFrame::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "element", CMultiChangeDisplay, attrElement);
}

const CCreatorRecord kDisplayCreators[] = {
    {"test:multichange-display", &CMultiChangeDisplay::create, &registerDisplay},
    {"", nullptr, nullptr},
};

struct SDisplayRig : test::ParamControlFixture {
  SDisplayRig() {
    test::registerOnce(kDisplayCreators);
    param = addParam();
    controller = addController();
    EXPECT_EQ(load(R"(<template name="test:item" creator="ui:view"/>)", editor.root()), "");
    EXPECT_EQ(load(R"(<ui:value-list-manual name="groups"/><ui:view name="owner"/>
<test:multichange-display name="display" owner-path="^owner" ui-param-controller-path="^ui-param-controller"
    active-audio-groups="^groups" multichange-item-tag="test:item" element="0" offset-y="-50">
  <ui:view name="items"/>
</test:multichange-display>)"),
              "");
    display = find<CMultiChangeDisplay>("main.control.display");
    owner = find<CView>("main.control.owner");
  }
  void setGroups(std::initializer_list<const char*> items) {
    CStringArray texts;
    for (const char* t : items) texts.add(t);
    EXPECT_EQ(test::takeAllLines(find<CValueList>("main.control.groups")->setValues(texts)), "");
  }
  std::string items(const std::string& display = "main.control.display") {
    editor.loop().runPending(); // releases run bridged
    std::string out;
    for (CObject* item : find<CObject>((display + ".items").c_str())->getChildren()) {
      if (!out.empty()) out += " | ";
      out += std::string(item->getAttrString("group-name").getText()) + "=" + item->getAttrString("value").getText();
    }
    return out;
  }
  std::string text(int32_t group) {
    CString t;
    param->getValueText(0, t, 0, group);
    return t.getText();
  }
  CGlobalSettings* settings() { return find<CGlobalSettings>("global-settings"); }
  CUIParam* param = nullptr;
  CUIParamController* controller = nullptr;
  CMultiChangeDisplay* display = nullptr;
  CView* owner = nullptr;
};

TEST(CMultiChangeDisplay, ShowsWithTheControllersMirroring) {
  SDisplayRig rig;
  ASSERT_NE(rig.display, nullptr);
  EXPECT_FALSE(rig.display->shown);
  EXPECT_EQ(test::takeAllLines(rig.display->setShown(true)), "");
  EXPECT_TRUE(rig.display->shown);
  EXPECT_TRUE(rig.controller->multiChangeShown);
  // Twice changes nothing, even a flag cleared behind its back.
  rig.controller->setMultiChangeShown(false);
  EXPECT_EQ(test::takeAllLines(rig.display->setShown(true)), "");
  EXPECT_FALSE(rig.controller->multiChangeShown);
  EXPECT_EQ(test::takeAllLines(rig.display->setShown(false)), "");
  EXPECT_FALSE(rig.display->shown);
  // Hidden: a refresh makes nothing.
  rig.setGroups({"Main;1"});
  EXPECT_EQ(test::takeAllLines(rig.display->updateItems()), "");
  EXPECT_EQ(rig.items(), "");
}

TEST(CMultiChangeDisplay, ItemsPerListedGroup) {
  SDisplayRig rig;
  ASSERT_NE(rig.display, nullptr);
  test::ParamControlFixture::setValue(rig.param, 0, 0.75, 0);
  rig.poll();
  EXPECT_EQ(test::takeAllLines(rig.display->setShown(true)), "");
  rig.setGroups({"Main;1", "odd", "two;;3", "Side;3"});
  EXPECT_EQ(test::takeAllLines(rig.display->updateItems()), "");
  EXPECT_EQ(rig.items(), "Main=" + rig.text(0) + " | Side=" + rig.text(2));
  EXPECT_EQ(rig.text(0), "500.000");
  // Fewer groups: the surplus goes, the first item stays.
  CObject* first = rig.find<CObject>("main.control.display.items")->getChildren()[0];
  rig.setGroups({"Side;1"});
  EXPECT_EQ(test::takeAllLines(rig.display->updateItems()), "");
  EXPECT_EQ(rig.items(), "Side=" + rig.text(0));
  EXPECT_EQ(rig.find<CObject>("main.control.display.items")->getChildren()[0], first);
  // "offset-y" is stored, not applied as the view's offset.
  EXPECT_EQ(test::takeAllLines(rig.display->setAttrInt(CString("offset-y"), -62, 1)), "");
  EXPECT_DOUBLE_EQ(rig.display->offsetY, -62.0);
}

TEST(CMultiChangeDisplay, CentredOverTheOwnerInsideTheRoot) {
  const struct {
    double ownerX, left;
  } cases[] = {{10, -10}, {300, -60}, {100, -30}};
  for (const auto& k : cases) {
    SDisplayRig rig;
    ASSERT_NE(rig.display, nullptr);
    rig.owner->viewArea->totalRect = {k.ownerX, 0, 100, 20};
    rig.display->viewArea->totalRect = {0, 0, 160, 40};
    EXPECT_EQ(test::takeAllLines(rig.display->setShown(true)), "");
    rig.setGroups({"Main;1"});
    EXPECT_EQ(test::takeAllLines(rig.display->updateItems()), "");
    EXPECT_DOUBLE_EQ(rig.display->viewArea->getQuantity(CViewArea::qOuterBorderLeft), k.left) << k.ownerX;
    EXPECT_DOUBLE_EQ(rig.display->viewArea->getQuantity(CViewArea::qOuterBorderTop), -50.0);
  }
}

// A knob shows its display at an Alt press (offset above its labels) and
// hides it at the release; the display mirrors through the knob's controller.
TEST(CMultiChangeDisplay, KnobShowsItAtAnAltPress) {
  SDisplayRig rig;
  rig.settings()->showKnobLabels = true;
  ASSERT_EQ(rig.load(R"(<ui:color-swatch name="swatch"/>
<ui:knob name="knob" center-x="0.5" center-y="0.5" inner-radius="0.27" outer-radius="0.44" element="0"
    color-swatch="ui.main.control.swatch" multichange-display="^knob-display">
  <ui:ui-param name="ui-param" bridge="ui.live-bridge" group-selector="0"/>
  <ui:ui-param-controller name="ui-param-controller" ui-param="^ui-param" interface-client="ui.interface-client"
      update-fps="0"/>
</ui:knob>
<test:multichange-display name="knob-display" owner-path="^knob" ui-param-controller-path="^knob.ui-param-controller"
    active-audio-groups="^groups" multichange-item-tag="test:item">
  <ui:view name="items"/>
</test:multichange-display>)"),
            "");
  CKnob* knob = rig.find<CKnob>("main.control.knob");
  auto* display = rig.find<CMultiChangeDisplay>("main.control.knob-display");
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(display, nullptr);
  knob->viewArea->clipRect = knob->viewArea->totalRect = {0, 0, 74, 74};
  ASSERT_EQ(test::takeAllLines(knob->handleViewAreaUpdate({0, 0, 74, 74}, {0, 0, 74, 74})), "");
  rig.setGroups({"Main;1"});
  CAttrMap press;
  press.findOrInsert("x")->value.setDouble(37);
  press.findOrInsert("y")->value.setDouble(37);
  press.findOrInsert("is-alt")->value.setInt(1);
  EXPECT_EQ(test::takeAllLines(knob->runEvent(CString("mouse-press"), press)), "");
  EXPECT_TRUE(display->shown);
  EXPECT_TRUE(knob->getController()->multiChangeShown);
  EXPECT_DOUBLE_EQ(display->offsetY, -62.0);
  EXPECT_EQ(rig.items("main.control.knob-display"), "Main=" + rig.text(0));
  EXPECT_EQ(test::takeAllLines(knob->runEvent(CString("mouse-release"))), "");
  EXPECT_FALSE(display->shown);
  EXPECT_FALSE(knob->getController()->multiChangeShown);
}

// A simple slider shows its display from an Alt press on the thumb to the
// release, its items following the drag.
TEST(CMultiChangeDisplay, SliderShowsItFromAnAltPressToTheRelease) {
  SDisplayRig rig;
  CImageSet set;
  for (int32_t i : {0, 1, 5}) set.setImage(i, test::makeOpaqueImage(20, 20));
  for (int32_t i : {2, 3, 4}) set.setImage(i, test::makeOpaqueImage(4, 6));
  ASSERT_EQ(rig.load(R"(<ui:simple-slider name="s" width="200" height="20" multichange-display="^slider-display">
  <ui:ui-param name="ui-param" bridge="ui.live-bridge" group-selector="0"/>
  <ui:ui-param-controller name="ui-param-controller" ui-param="^ui-param" is-vertical="false" sensitivity="1.0"/>
</ui:simple-slider>
<test:multichange-display name="slider-display" owner-path="^s" ui-param-controller-path="^s.ui-param-controller"
    active-audio-groups="^groups" multichange-item-tag="test:item">
  <ui:view name="items"/>
</test:multichange-display>)"),
            "");
  auto* slider = rig.find<CSimpleSlider>("main.control.s");
  auto* display = rig.find<CMultiChangeDisplay>("main.control.slider-display");
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(display, nullptr);
  slider->imageSet = &set;
  const CViewAreaRect r{slider->viewArea->totalRect.x, slider->viewArea->totalRect.y, 200, 20};
  ASSERT_EQ(test::takeAllLines(slider->handleViewAreaUpdate(r, r)), "");
  slider->isDrawable();
  rig.setGroups({"Main;1"});
  auto run = [&](const char* event, double x, bool alt) {
    CAttrMap args;
    args.findOrInsert("x")->value.setDouble(x);
    args.findOrInsert("y")->value.setDouble(10);
    if (alt) args.findOrInsert("is-alt")->value.setInt(1);
    return test::takeAllLines(slider->runEvent(CString(event), args));
  };
  const double c = slider->thumbPoint.x - slider->lastTotalRect.x;
  // Without Alt the display stays hidden.
  EXPECT_EQ(run("mouse-press", c, false), "");
  EXPECT_FALSE(display->shown);
  EXPECT_EQ(run("mouse-release", c, false), "");

  rig.move(r.x + c, r.y + 10);
  EXPECT_EQ(run("mouse-press", c, true), "");
  EXPECT_TRUE(display->shown);
  const std::string pressed = rig.items("main.control.slider-display");
  EXPECT_EQ(pressed, "Main=" + rig.text(0));
  rig.move(r.x + c + 10, r.y + 10);
  EXPECT_EQ(run("mouse-move", c + 10, false), "");
  EXPECT_NE(rig.items("main.control.slider-display"), pressed);
  EXPECT_EQ(rig.items("main.control.slider-display"), "Main=" + rig.text(0));
  EXPECT_EQ(run("mouse-release", c + 10, false), "");
  EXPECT_FALSE(display->shown);
  slider->imageSet = nullptr;
}

} // namespace
} // namespace zel
