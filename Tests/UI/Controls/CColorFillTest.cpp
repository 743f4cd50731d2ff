// The colour fill: white until its ramp is built, then the ramp's colour;
// with colour slots the colour table's colour in the view's colour state;
// the view's draw opacity; only the clip is touched.

#include <gtest/gtest.h>

#include <string>

#include "Other/CShadeRamp.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CColorFill.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using test::takeAllLines;

struct FillFixture {
  FillFixture() {
    test::registerOnce(g_uiCreatorTable);
    root = editor.addView("main", nullptr, 0, 0, 40, 20);
    black.buildLinear(0, 0, 0);
    sector.windowRect = {0, 0, 40, 20};
    sector.localRect = sector.drawRect = {0, 0, 40, 20};
    EXPECT_EQ(takeAllLines(target.resize(40, 20, true)), "");
    sector.target = &target;
  }
  CColorFill* add(const char* name, const char* colorSlots = nullptr) {
    CAttrMap pending;
    if (colorSlots) pending.findOrInsert(CString("color-slots"))->value.setFromText(colorSlots);
    CColorFill* fill = nullptr;
    EXPECT_EQ(takeAllLines(root->createChild(&fill, CString("ui:color-fill"), CString(name), false, &pending)), "");
    const CViewAreaRect r{10, 5, 20, 10};
    EXPECT_EQ(takeAllLines(fill->handleViewAreaUpdate(r, r)), "");
    return fill;
  }
  // Paints the fill over black; the pixel inside and the one outside.
  std::string paint(CColorFill* fill) {
    target.fillRect(sector.localRect, black, 255, 1.0);
    EXPECT_TRUE(fill->isDrawable());
    fill->paint(sector);
    return rgb(target.pixelAt(15, 8)) + " / " + rgb(target.pixelAt(5, 8));
  }
  static std::string rgb(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }

  test::HeadlessEditor editor;
  test::EditorView* root;
  CShadeRamp black;
  CSectorMap::CSector sector;
  CLinearBitmap target;
};

TEST(CColorFill, WhiteUntilItsRampIsBuilt) {
  FillFixture f;
  CColorFill* fill = f.add("fill");
  EXPECT_EQ(f.paint(fill), "255,255,255 / 0,0,0");
  // The pure hue with contrast 0.5: shade 255 is the hue itself.
  fill->ramp.build(255, 0, 0, 0.5, 1.0, 0.0);
  fill->invalidate();
  EXPECT_EQ(f.paint(fill), "255,0,0 / 0,0,0");
  // The view's draw opacity.
  fill->drawOpacity = fill->effectiveDrawOpacity = 0.5;
  EXPECT_EQ(f.paint(fill), "128,0,0 / 0,0,0");
}

// With slots the colour table answers in the colour state: the fixture's
// palette has only "Panel", so the state's name is not found and the
// palette's grey default answers.
TEST(CColorFill, ColourSlotsTakeTheTablesColour) {
  FillFixture f;
  CColorFill* fill = f.add("fill", ".");
  fill->ramp.build(255, 0, 0, 0.5, 1.0, 0.0);
  const CShadeRamp* panel = fill->colors->getSlotColor(0);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->shades, nullptr);
  const std::string expected = FillFixture::rgb(panel->shades + 4 * 255) + " / 0,0,0";
  EXPECT_EQ(f.paint(fill), expected);
}

} // namespace
} // namespace zel
