/*
 * Builds knob image sets in memory from computed alpha discs, rings and dots. Each public function
 * fills numbered slots with images of one or more layers, then names runs of those slots as
 * ranges. The slot numbers and the range bounds are written out separately, so a change to one has
 * to be matched in the other.
 */
#include "Support/KnobImageSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"

namespace zel::test {

namespace {

constexpr double kPi = 3.141592653589793;

// A 40 x 40 alpha layer in the slot: a disc of radius r at (cx, cy), or a
// ring of that radius and the width when width > 0.
CImageLayer* shape(int32_t slot, double cx, double cy, double r, double width = 0) {
  std::vector<uint8_t> raw(40 * 40, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // Distances run from the pixel's centre, hence the 0.5: pixel (20, 20) lies about 0.71 from
      // a disc centred at (20, 20).
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // A ring straddles its radius by half the width each way: r 18 with width 2 covers distances
      // 17 to 19.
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
  // t 0 gives 225 degrees (lower left), 0.5 gives 90 (straight up) and 1 gives -45 (lower right).
  const double a = (225 - 270 * t) * kPi / 180;
  // Rows grow downwards, so the sine is subtracted: t 0.5 at radius 10 lands on (20, 10).
  return shape(slot, 20 + std::cos(a) * radius, 20 - std::sin(a) * radius, size);
}

void put(CImageSet& set, int32_t slot, std::initializer_list<CImageLayer*> layers) {
  auto* image = new CImage();
  for (CImageLayer* l : layers) image->layers.add(l);
  set.setImage(slot, image);
}

void range(CImageSet& set, const char* name, int32_t first, int32_t last) {
  // Both bounds are inclusive: 0 to 10 names eleven slots.
  set.ranges.findOrInsert(CString(name))->value = {first, last};
}

} // namespace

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
  // Dividing by 9 puts the tenth frame at t 1, the very end of the sweep.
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
  // Four dots 270 / 24 = 11.25 degrees apart, from 225 down to 191.25, so they cover only the
  // start of the sweep.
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

} // namespace zel::test
