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
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "UI/Controls/CKnob.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

constexpr double kPi = 3.141592653589793;

// A 40 x 40 alpha layer in the slot: a disc of radius r at (cx, cy), or a
// ring of that radius and the width when width > 0.
CImageLayer* shape(int32_t slot, double cx, double cy, double r, double width = 0) {
  std::vector<uint8_t> raw(40 * 40, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const bool in = width > 0 ? std::fabs(d - r) <= width / 2 : d <= r;
      raw[size_t(y * 40 + x)] = in ? 255 : 0;
    }
  auto* layer = new CImageLayer();
  layer->setup(slot, 40, 40, 0, 0, 0, 0, 0, 1, 0, raw.data(), 8, 1.0, 0.0);
  EXPECT_TRUE(layer->encodePixels(raw.data(), 8));
  return layer;
}

// A dot at the angle of value t on the radius (the knob's 270-degree sweep).
CImageLayer* dot(int32_t slot, double t, double radius, double size) {
  const double a = (225 - 270 * t) * kPi / 180;
  return shape(slot, 20 + std::cos(a) * radius, 20 - std::sin(a) * radius, size);
}

void put(CImageSet& set, int32_t slot, std::initializer_list<CImageLayer*> layers) {
  auto* image = new CImage();
  for (CImageLayer* l : layers) image->layers.add(l);
  set.setImage(slot, image);
}

void range(CImageSet& set, const char* name, int32_t first, int32_t last) {
  set.ranges.findOrInsert(CString(name))->value = {first, last};
}

void plainSet(CImageSet& set) {
  for (int i = 0; i <= 10; ++i) put(set, i, {shape(0, 20, 20, 15), dot(1, i / 10.0, 10, 3), shape(3, 20, 20, 18, 2)});
  range(set, "strip", 0, 10);
}

void layeredSet(CImageSet& set) {
  put(set, 0, {shape(0, 20, 20, 17)});
  put(set, 1, {shape(3, 20, 20, 19, 1)});
  put(set, 2, {shape(3, 20, 20, 2)});
  put(set, 3, {shape(4, 20, 20, 19.5)});
  for (int i = 0; i < 10; ++i) put(set, 4 + i, {shape(0, 20, 20, 14 + i * 0.1)});
  for (int i = 0; i < 10; ++i) put(set, 14 + i, {dot(2, i / 9.0, 16, 1.5)});
  put(set, 24, {shape(2, 20, 20, 4)});
  for (int i = 0; i < 10; ++i) put(set, 25 + i, {dot(1, i / 9.0, 9, 2.5)});
  const struct {
    const char* name;
    int32_t first, last;
  } ranges[] = {{"BG", 0, 0},      {"Hairlines", 1, 1}, {"HairlineZero", 2, 2}, {"ColorHover", 3, 3},
                {"Base", 4, 13},   {"LED", 14, 23},     {"Color", 24, 24},      {"Indicator", 25, 34}};
  for (const auto& r : ranges) range(set, r.name, r.first, r.last);
}

void toothedSet(CImageSet& set) {
  put(set, 0, {shape(0, 20, 20, 15)});
  for (int i = 0; i < 4; ++i) put(set, 1 + i, {dot(3, i / 24.0, 17, 1.5)});
  for (int i = 0; i < 10; ++i) put(set, 5 + i, {dot(1, i / 9.0, 10, 3)});
  put(set, 15, {shape(2, 20, 20, 4)});
  for (int i = 0; i < 10; ++i) put(set, 16 + i, {dot(2, i / 9.0, 19, 1)});
  range(set, "KnobStatic", 0, 0);
  range(set, "KnobTeeth", 1, 4);
  range(set, "KnobPointer", 5, 14);
  range(set, "KnobStaticColor", 15, 15);
  range(set, "KnobLight", 16, 25);
}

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
