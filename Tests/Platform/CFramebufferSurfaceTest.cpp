// The headless draw surface: bottom-left geometry, unscaled and scaled
// copies (nearest neighbour), the backing scale, what it records, and
// rectangles that reach outside the image or the framebuffer.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/CFramebufferSurface.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

// Every pixel's first byte is 10 * column + row (from the top), then 1, 2, 3.
void label(CScreenImage& image) {
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) {
      uint8_t* p = image.bitmapData() + y * image.bytesPerRow() + x * 4;
      p[0] = uint8_t(10 * x + y), p[1] = 1, p[2] = 2, p[3] = 3;
    }
}

// The first bytes of a framebuffer row, from the top; 0 where nothing was drawn.
Bytes row(const CFramebufferSurface& s, int32_t y) {
  Bytes r;
  for (int32_t x = 0; x < s.width(); ++x) r.push_back(s.pixelAt(x, y)[0]);
  return r;
}

TEST(CFramebufferSurface, SizesAndScale) {
  EXPECT_EQ(CFramebufferSurface(10, 8).boundsHeight(), 8.0);
  EXPECT_EQ(CFramebufferSurface(10, 8, 2.0).boundsHeight(), 4.0);
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_EQ(CFramebufferSurface(10, 8, bad).scale(), 1.0);
  for (auto [w, h] : {std::pair{0, 5}, {-1, 5}, {5, -1}, {65536, 8192}}) {
    CFramebufferSurface none(w, h);
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
    CScreenImage image(2, 2);
    none.drawInRect(image, {0, 0, 2, 2}, {0, 0, 2, 2});  // recorded, nothing to copy into
    EXPECT_EQ(none.draws().size(), 1u);
  }
  CScreenImage image(3, 2);
  EXPECT_EQ(image.bytesPerRow(), 12);
  EXPECT_NE(image.bitmapData(), nullptr);
  CScreenImage empty(-3, 2);
  EXPECT_EQ(empty.bitmapData(), nullptr);
  EXPECT_EQ(empty.width(), 0);
}

TEST(CFramebufferSurface, CopiesFromTheBottomLeft) {
  CScreenImage image(4, 3);
  label(image);
  CFramebufferSurface s(10, 8);
  // Columns 1 and 2, the two lower rows (1 and 2 from the top), to (5, 2).
  s.drawAtPoint(image, 5, 2, {1, 0, 2, 2});
  ASSERT_EQ(s.draws().size(), 1u);
  const CSurfaceDraw& d = s.draws()[0];
  EXPECT_FALSE(d.scaled);
  EXPECT_EQ(d.to.x, 5);
  EXPECT_EQ(d.to.y, 2);
  EXPECT_EQ(d.to.w, 2);
  EXPECT_EQ(d.to.h, 2);
  EXPECT_EQ(d.imageWidth, 4);
  EXPECT_EQ(d.imageHeight, 3);
  // Device rows 2 and 3 from the bottom are rows 5 and 4 from the top.
  EXPECT_EQ(row(s, 3), Bytes(10, 0));
  EXPECT_EQ(row(s, 4), (Bytes{0, 0, 0, 0, 0, 11, 21, 0, 0, 0}));
  EXPECT_EQ(row(s, 5), (Bytes{0, 0, 0, 0, 0, 12, 22, 0, 0, 0}));
  EXPECT_EQ(row(s, 6), Bytes(10, 0));
  EXPECT_EQ(s.pixelAt(5, 4)[3], 3);
}

TEST(CFramebufferSurface, ScalesByNearestNeighbour) {
  CScreenImage image(2, 2);
  label(image);
  struct SCase {
    const char* name;
    double backing;
    CSurfaceRect to, from;
    std::vector<Bytes> rows; // from the top
  } const cases[] = {
      {"doubled", 1.0, {0, 0, 4, 4}, {0, 0, 2, 2},
       {{0, 0, 10, 10}, {0, 0, 10, 10}, {1, 1, 11, 11}, {1, 1, 11, 11}}},
      {"halved: the pixel under the centre", 1.0, {0, 0, 1, 1}, {0, 0, 2, 2},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}}},
      {"backing scale 2: one image pixel a device pixel", 2.0, {0, 0, 1, 1}, {0, 0, 2, 2},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 10, 0, 0}, {1, 11, 0, 0}}},
      {"source reaching outside the image is skipped", 1.0, {0, 0, 4, 1}, {-1, 0, 4, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 11, 0}}},
      {"destination beyond the framebuffer is cut", 1.0, {3, 3, 4, 4}, {0, 0, 2, 2},
       {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"destination beyond the framebuffer is cut, left", 1.0, {-2, 0, 4, 4}, {0, 0, 2, 2},
       {{10, 10, 0, 0}, {10, 10, 0, 0}, {11, 11, 0, 0}, {11, 11, 0, 0}}},
      {"empty source", 1.0, {0, 0, 4, 4}, {0, 0, 0, 2}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"far away", 1.0, {1e300, -1e300, 1e300, 4}, {0, 0, 2, 2},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const SCase& c : cases) {
    CFramebufferSurface s(4, 4, c.backing);
    s.drawInRect(image, c.to, c.from);
    ASSERT_EQ(s.draws().size(), 1u);
    EXPECT_TRUE(s.draws()[0].scaled);
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(row(s, y), c.rows[y]) << c.name << ", row " << y;
  }
}

// Draws land in the caller's memory through its row writer, unscaled runs
// and scaled pixels alike; back on its own pixels the surface starts blank.
TEST(CFramebufferSurface, DrawsIntoATargetThroughItsWriter) {
  CScreenImage image(2, 2);
  label(image);
  // The writer's layout: the first byte plus 100, the rest reversed.
  const CPixelRowWriter writer = [](const void* context, const uint8_t* in, uint8_t* out, size_t count) {
    ++*static_cast<int*>(const_cast<void*>(context));
    for (size_t i = 0; i < count; ++i, in += 4, out += 4)
      out[0] = uint8_t(in[0] + 100), out[1] = in[3], out[2] = in[2], out[3] = in[1];
  };
  int calls = 0;
  std::vector<uint8_t> memory(4 * 4 * 4, 0xEE);
  CFramebufferSurface s(4, 4);
  s.setTarget(memory.data(), writer, &calls);
  s.drawAtPoint(image, 0, 2, {0, 0, 2, 2});      // unscaled: a run a row
  s.drawInRect(image, {0, 0, 4, 1}, {0, 0, 2, 2}); // stretched: pixel by pixel
  EXPECT_EQ(s.pixelAt(0, 0), memory.data());
  EXPECT_EQ(row(s, 0), (Bytes{100, 110, 0xEE, 0xEE}));
  EXPECT_EQ(row(s, 1), (Bytes{101, 111, 0xEE, 0xEE}));
  EXPECT_EQ(row(s, 2), (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(row(s, 3), (Bytes{100, 100, 110, 110}));
  EXPECT_EQ((Bytes{memory[4], memory[5], memory[6], memory[7]}), (Bytes{110, 3, 2, 1}));
  EXPECT_EQ(calls, 2 + 4);
  s.setTarget(nullptr, nullptr, nullptr);
  EXPECT_NE(s.pixelAt(0, 0), memory.data());
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(row(s, y), Bytes(4, 0));
  s.drawAtPoint(image, 0, 2, {0, 0, 2, 2});
  EXPECT_EQ(row(s, 0), (Bytes{0, 10, 0, 0}));
  EXPECT_EQ(memory[0], 100) << "the caller's memory is left alone";
}

} // namespace
} // namespace zel
