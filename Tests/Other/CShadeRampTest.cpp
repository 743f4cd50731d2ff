// Colour maths and shade ramps: the hue sectors, the Lab conversions at
// their known values, ramps built from known colours, and the 776-byte record.

#include <gtest/gtest.h>

#include <cstring>

#include "Core/CMemoryReader.h"
#include "Other/CColor.h"
#include "Other/CShadeRamp.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;

struct SShade {
  int r, g, b;
};

SShade shadeAt(const CShadeRamp& ramp, int i) {
  const uint8_t* s = ramp.shades + i * 4;
  EXPECT_EQ(s[3], 255) << "shade " << i;
  return {s[0], s[1], s[2]};
}

void expectShade(const CShadeRamp& ramp, int i, SShade want) {
  const SShade got = shadeAt(ramp, i);
  EXPECT_EQ(got.r, want.r) << "shade " << i;
  EXPECT_EQ(got.g, want.g) << "shade " << i;
  EXPECT_EQ(got.b, want.b) << "shade " << i;
}

Bytes written(const CShadeRamp& ramp) {
  test::RecordingOutput out;
  EXPECT_EQ(ramp.write(out), nullptr);
  return out.all();
}

TEST(CColor, HueSectors) {
  const struct {
    double hue, r, g, b;
  } cases[] = {
      {0.0, 1, 0, 0},  {1.0 / 6, 1, 1, 0}, {0.5, 0, 1, 1},  {1.0, 1, 0, 0},
      {-0.2, 1, 0, 0}, {1.7, 1, 0, 0},     {0.25, 0.5, 1, 0}, {0.75, 0.5, 0, 1},
  };
  for (const auto& c : cases) {
    double r = -1, g = -1, b = -1;
    CColor::hueToRGB(c.hue, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-12) << c.hue;
    EXPECT_NEAR(g, c.g, 1e-12) << c.hue;
    EXPECT_NEAR(b, c.b, 1e-12) << c.hue;
  }
}

TEST(CColor, LabKnownValues) {
  double L, a, b;
  CColor::sRGBToLab(255, 255, 255, L, a, b);
  EXPECT_NEAR(L, 100.0, 1e-9);
  EXPECT_NEAR(a, 0.0053, 5e-5);
  EXPECT_NEAR(b, -0.0104, 5e-5);
  CColor::sRGBToLab(0, 0, 0, L, a, b);
  EXPECT_EQ(L, 0.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);

  // The rounded matrices make the round trip close to, not exactly, the identity.
  double r, g, bl;
  CColor::sRGBToLab(255, 0, 0, L, a, b);
  CColor::labToSRGB(L, a, b, r, g, bl);
  EXPECT_NEAR(r, 254.999, 0.002);
  EXPECT_NEAR(g, 0.07, 0.01);
  EXPECT_NEAR(bl, 0.001, 0.01);
  for (const SShade c : {SShade{69, 69, 69}, SShade{230, 121, 51}, SShade{12, 200, 90}}) {
    CColor::sRGBToLab(c.r, c.g, c.b, L, a, b);
    CColor::labToSRGB(L, a, b, r, g, bl);
    EXPECT_NEAR(r, c.r, 0.1);
    EXPECT_NEAR(g, c.g, 0.1);
    EXPECT_NEAR(bl, c.b, 0.1);
  }
  // labToSRGB does not clamp.
  CColor::labToSRGB(50, 120, 0, r, g, bl);
  EXPECT_GT(r, 255);
  EXPECT_LT(g, 0);
}

TEST(CShadeRamp, BuildsKnownRamps) {
  CShadeRamp ramp;
  EXPECT_EQ(ramp.opacity, 1.0);
  EXPECT_EQ(ramp.shades, nullptr);
  EXPECT_EQ(ramp.changeCount, 0);

  ramp.build(69, 69, 69, 0.5, 1.0, 0.0);
  expectShade(ramp, 0, {3, 3, 3});
  expectShade(ramp, 9, {4, 4, 4});
  expectShade(ramp, 128, {37, 37, 37});
  expectShade(ramp, 255, {69, 69, 69});

  ramp.build(230, 121, 51, 0.5, 0.25, 0.0);
  EXPECT_EQ(ramp.opacity, 0.25);
  expectShade(ramp, 0, {64, 0, 0});
  expectShade(ramp, 128, {135, 42, 0});
  expectShade(ramp, 255, {230, 121, 51});

  ramp.build(230, 121, 51, 1.0, 1.0, 0.0);
  for (int i = 0; i < 256; ++i) expectShade(ramp, i, {230, 121, 51});

  // A steep ramp, a lightness offset: shades 0 to 8 stay equal.
  for (const double contrast : {0.0, 0.3, 0.8}) {
    ramp.build(40, 180, 220, contrast, 1.0, contrast * 10 - 4);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(std::memcmp(ramp.shades, ramp.shades + 4 * i, 4), 0) << contrast << " " << i;
  }
  EXPECT_EQ(ramp.changeCount, 6);

  ramp.buildLinear(200, 100, 51);
  EXPECT_EQ(ramp.opacity, 1.0);
  expectShade(ramp, 0, {0, 0, 0});
  expectShade(ramp, 1, {1, 0, 0});     // 0.784, 0.392, 0.2
  expectShade(ramp, 128, {100, 50, 26}); // 100.39, 50.2, 25.6
  expectShade(ramp, 255, {200, 100, 51});
  EXPECT_EQ(ramp.changeCount, 7);
}

TEST(CShadeRamp, RecordRoundTrip) {
  CShadeRamp ramp;
  ramp.build(230, 121, 51, 0.4, 0.75, 3.0);
  const Bytes bytes = written(ramp);
  ASSERT_EQ(bytes.size(), size_t(CShadeRamp::kRecordSize));
  ASSERT_EQ(bytes.size(), 776u);
  double opacity;
  std::memcpy(&opacity, bytes.data(), 8);
  EXPECT_EQ(opacity, 0.75);
  for (int i = 0; i < 256; ++i) {
    const SShade s = shadeAt(ramp, i);
    EXPECT_EQ(bytes[8 + i], s.r);
    EXPECT_EQ(bytes[264 + i], s.g);
    EXPECT_EQ(bytes[520 + i], s.b);
  }

  CShadeRamp back;
  back.changeCount = 5;
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(back.read(in), nullptr);
  EXPECT_EQ(back.opacity, 0.75);
  EXPECT_EQ(back.changeCount, 5);
  EXPECT_EQ(std::memcmp(back.shades, ramp.shades, 1024), 0);
}

TEST(CShadeRamp, ReadEndingAfterTheOpacity) {
  CShadeRamp source;
  source.buildLinear(10, 20, 30);
  source.opacity = 0.5;
  Bytes bytes = written(source);
  bytes.resize(8 + 100);

  CShadeRamp ramp;
  ramp.build(69, 69, 69, 0.5, 1.0, 0.0);
  uint8_t before[1024];
  std::memcpy(before, ramp.shades, 1024);
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  const auto lines = test::takeLines(ramp.read(in));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.back().find("CShadeRamp.cpp"), std::string::npos);
  EXPECT_EQ(ramp.opacity, 0.5);
  EXPECT_EQ(std::memcmp(before, ramp.shades, 1024), 0);
  EXPECT_EQ(ramp.changeCount, 1);

  // Nothing at all: the opacity stays too, and an unread ramp stays unbuilt.
  CShadeRamp fresh;
  CMemoryReader empty(bytes.data(), 4);
  EXPECT_FALSE(test::takeLines(fresh.read(empty)).empty());
  EXPECT_EQ(fresh.opacity, 1.0);
  EXPECT_EQ(fresh.shades, nullptr);
}

TEST(CShadeRamp, WriteErrorsAndUnbuiltRamps) {
  // An unbuilt ramp writes its opacity and the palette's fallback grey.
  CShadeRamp unbuilt;
  unbuilt.opacity = 0.5;
  const Bytes bytes = written(unbuilt);
  ASSERT_EQ(bytes.size(), 776u);
  double opacity;
  std::memcpy(&opacity, bytes.data(), 8);
  EXPECT_EQ(opacity, 0.5);
  for (size_t i = 8; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 64) << i;

  // Either write failing is passed on with a location line.
  for (int failAt : {0, 1}) {
    test::RecordingOutput out;
    out.failAt = failAt;
    const auto lines = test::takeLines(unbuilt.write(out));
    ASSERT_EQ(lines.size(), 3u) << failAt;
    EXPECT_EQ(lines[0], "sink failed");
    EXPECT_NE(lines[2].find("CShadeRamp.cpp"), std::string::npos);
    EXPECT_EQ(out.writes.size(), size_t(failAt + 1));
  }
}

TEST(CShadeRamp, MoveTakesTheShades) {
  CShadeRamp a;
  a.build(1, 2, 3, 0.5, 0.5, 0);
  uint8_t* shades = a.shades;
  CShadeRamp b(std::move(a));
  EXPECT_EQ(b.shades, shades);
  EXPECT_EQ(a.shades, nullptr);
  CShadeRamp c;
  c.buildLinear(9, 9, 9);
  c = std::move(b);
  EXPECT_EQ(c.shades, shades);
  EXPECT_EQ(c.opacity, 0.5);
  EXPECT_EQ(c.changeCount, 1);
}

} // namespace
} // namespace zel
