// The knob's three image layouts painted through the paint pass's steps at
// three scales, hovered and not, as PNG snapshots for review, with a few
// pixels pinned: something drawn at the centre, nothing in the corners.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/ControlBed.h"
#include "Support/DataSetLoad.h"
#include "Support/KnobImageSets.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "UI/Controls/CKnob.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using test::layeredSet;
using test::plainSet;
using test::toothedSet;

TEST(CKnob, LayoutsSnapshot) {
  test::registerOnce(g_uiCreatorTable);
  const struct {
    const char* name;
    void (*fill)(CImageSet&);
    int32_t layout;
  } layouts[] = {{"plain", &plainSet, CKnob::kPlain}, {"layered", &layeredSet, CKnob::kLayered},
                 {"toothed", &toothedSet, CKnob::kToothed}};
  for (const auto& layout : layouts)
    for (double scale : {1.0, 1.5, 2.0})
      for (bool hovered : {false, true}) {
        const std::string name = std::string("CKnob_") + layout.name + "_" + std::to_string(int(scale * 10)) +
                                 (hovered ? "_hovered" : "");
        SCOPED_TRACE(name);
        const int32_t side = int32_t(std::round(74 * scale));
        test::ControlBed bed(side, side);
        const std::vector<uint8_t> templates = test::compileText(
            R"(<data-set><template name="test:snapshot-knob" creator="ui:knob" center-x="0.5"
  center-y="0.4527027027027027" inner-radius="0.27" outer-radius="0.44" zone-start="0.89" zone-end="0.60"
  image-set-range="strip"><ui:ui-param-controller name="ui-param-controller"/></template></data-set>)");
        ASSERT_EQ(test::takeAllLines(test::loadBytes(bed.editor.root(), templates, false, 0)), "");
        bed.setScale(scale);
        CImageSet set;
        layout.fill(set);
        CKnob* knob = bed.add<CKnob>("test:snapshot-knob", "knob");
        ASSERT_NE(knob, nullptr);
        knob->imageSet = &set;
        test::ControlBed::place(knob, {0, 0, double(side), double(side)});
        EXPECT_EQ(knob->layout, layout.layout);
        knob->value = 0.3;
        knob->glowLevel = hovered ? 1.0 : 0.0;
        EXPECT_TRUE(bed.paint({knob}));
        // Image 0 of the set is drawn centred on both axes (at scale 1: these
        // scale-1 masters come out unscaled in this bed at other scales).
        if (scale == 1.0) {
          EXPECT_NE(bed.rgb(37, 37), "0,0,0");
        }
        EXPECT_EQ(bed.rgb(0, 0), "0,0,0");
        EXPECT_EQ(bed.rgb(side - 1, side - 1), "0,0,0");
        test::writePngSnapshot(name, bed.bitmap.pixelAt(0, 0), side, side, bed.bitmap.getStride());
        knob->imageSet = nullptr;
      }
}

} // namespace
} // namespace zel
