// The screen bitmap on the headless surface: its edge cases from one table,
// what reaches the surface, and sector bitmaps tiling a window at
// fractional scales without gap or overlap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "Other/CShadeRamp.h"
#include "Platform/CFramebufferSurface.h"
#include "Platform/CScreenImage.h"
#include "Support/PngSnapshot.h"
#include "UI/CLinearBitmapDC.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

// The one recorded draw as x, y, w, h of the destination, then of the source.
std::vector<double> onlyDraw(const CFramebufferSurface& s) {
  if (s.draws().size() != 1) return {double(s.draws().size())};
  const CSurfaceDraw& d = s.draws()[0];
  return {d.to.x, d.to.y, d.to.w, d.to.h, d.from.x, d.from.y, d.from.w, d.from.h};
}

// A sector bitmap at the scale and grid, placed and sized as the sector map does.
void place(CLinearBitmapDC& dc, double scale, int32_t grid, const CBitmapRect& rect) {
  dc.setScale(scale);
  dc.setPixelGrid(grid);
  dc.setRect(rect);
  EXPECT_EQ(test::takeMessage(dc.resize(rect.w, rect.h, false)), "");
}

TEST(CLinearBitmapDC, EdgeCases) {
  struct SCase {
    const char* name;
    std::function<std::vector<double>()> run;
    std::vector<double> want;
  } const cases[] = {
      {"a dirty rectangle that misses draws nothing", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 1, {10, 10, 20, 20});
         CFramebufferSurface s(100, 100);
         dc.drawToView(&s, {30, 10, 5, 5});
         dc.drawToView(&s, {0, 0, 10, 50});
         dc.drawToView(&s, {15, 15, 0, 5});
         return std::vector<double>{double(s.draws().size())};
       }, {0}},
      {"pixel grid 3, dirty x 4 to 5: source x 3 to 6", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 3, {0, 0, 12, 6});
         CFramebufferSurface s(12, 6);
         dc.drawToView(&s, {4, 0, 1, 6});
         return onlyDraw(s);
       }, {3, 0, 3, 6, 3, 0, 3, 6}},
      {"scale 2: 10 x 6 pixels at (20, 40) go to 5 x 3 points at x 10", [] {
         CLinearBitmapDC dc;
         place(dc, 2.0, 2, {0, 0, 64, 64});
         CFramebufferSurface s(64, 64, 2.0);
         dc.drawToView(&s, {20, 40, 10, 6});
         // Bounds height 32: y = 32 - (20 + 3); the source from the bottom: 64 - 46.
         return onlyDraw(s);
       }, {10, 9, 5, 3, 20, 18, 10, 6}},
      {"scale 1 draws at the point, flipped by the bounds", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 1, {100, 50, 40, 30});
         CFramebufferSurface s(300, 200);
         dc.drawToView(&s, {110, 60, 5, 4});
         return onlyDraw(s);
       }, {110, 136, 5, 4, 10, 16, 5, 4}},
      {"no view: nothing drawn, nothing broken", [] {
         CLinearBitmapDC dc;
         place(dc, 1.5, 15, {0, 0, 30, 30});
         dc.drawToView(nullptr, {0, 0, 30, 30});
         return std::vector<double>{double(dc.getPixels() == dc.getImage()->bitmapData())};
       }, {1}},
      {"no image: nothing drawn", [] {
         CLinearBitmapDC dc;
         dc.setRect({0, 0, 10, 10});
         CFramebufferSurface s(10, 10);
         dc.drawToView(&s, {0, 0, 10, 10});
         return std::vector<double>{double(s.draws().size())};
       }, {0}},
      {"resize to the current size keeps the image and the pixels", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 1, {0, 0, 8, 4});
         const CScreenImage* image = dc.getImage();
         const uint8_t* pixels = dc.getPixels();
         EXPECT_EQ(test::takeMessage(dc.resize(8, 4, true)), "");
         return std::vector<double>{double(dc.getImage() == image), double(dc.getPixels() == pixels)};
       }, {1, 1}},
      {"resize to 0 x 0 releases both", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 1, {0, 0, 8, 4});
         EXPECT_EQ(test::takeMessage(dc.resize(0, 0, false)), "");
         return std::vector<double>{double(dc.getImage() == nullptr), double(dc.getPixels() == nullptr),
                                    double(dc.getWidth()), double(dc.getStride())};
       }, {1, 1, 0, 0}},
      {"negative and oversized sizes leave it empty", [] {
         std::vector<double> r;
         for (auto [w, h] : {std::pair{-8, -4}, {-8, 4}, {65536, 8192}}) {
           CLinearBitmapDC dc;
           place(dc, 1.0, 1, {0, 0, 8, 4});
           EXPECT_EQ(dc.resize(w, h, false), nullptr);
           r.push_back(double(dc.getImage() == nullptr && dc.getPixels() == nullptr && dc.getWidth() == 0 &&
                              dc.getHeight() == 0 && dc.getStride() == 0));
         }
         return r;
       }, {1, 1, 1}},
      {"releaseImage empties", [] {
         CLinearBitmapDC dc;
         place(dc, 1.0, 1, {0, 0, 8, 4});
         dc.releaseImage();
         return std::vector<double>{double(dc.getImage() == nullptr), double(dc.getPixels() == nullptr),
                                    double(dc.getHeight())};
       }, {1, 1, 0}},
      {"copyFrom sizes the screen bitmap with its own resize", [] {
         CLinearBitmap source;
         EXPECT_EQ(test::takeMessage(source.resize(6, 5, true)), "");
         CLinearBitmapDC dc;
         dc.copyFrom(source);
         return std::vector<double>{double(dc.getImage() != nullptr), double(dc.getPixels() == dc.getImage()->bitmapData()),
                                    double(dc.getWidth()), double(dc.pixelAt(5, 4)[2])};
       }, {1, 1, 6, 0}},
      {"a scale or grid out of range is taken as 1", [] {
         CLinearBitmapDC dc;
         dc.setScale(0.0);
         const double zero = dc.getScale();
         dc.setScale(-2.0);
         const double negative = dc.getScale();
         dc.setPixelGrid(0);
         return std::vector<double>{zero, negative, double(dc.getPixelGrid())};
       }, {1, 1, 1}},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.run(), c.want) << c.name;
}

// A new sector bitmap is black until painted, even where the allocator hands
// it the memory of one just freed with other bytes in it: a window's first
// frame never shows stale memory where no view paints.
TEST(CLinearBitmapDC, NewBitmapIsBlank) {
  for (const double scale : {1.0, 1.75}) {
    {
      CLinearBitmapDC used;
      place(used, 1.0, 1, {0, 0, 24, 16});
      ASSERT_NE(used.getPixels(), nullptr);
      std::memset(used.getPixels(), 0xAB, 24 * 16 * 4);
    }
    CLinearBitmapDC dc;
    place(dc, scale, scale == 1.0 ? 1 : 4, {0, 0, 24, 16});
    ASSERT_NE(dc.getPixels(), nullptr);
    const uint8_t* p = dc.getPixels();
    EXPECT_EQ(std::count(p, p + 24 * 16 * 4, uint8_t(0)), 24 * 16 * 4) << scale;
  }
}

struct SSectors {
  double scale;
  int32_t grid;
  std::vector<int32_t> xs, ys; // edges in window pixels
};

// Sector bitmaps tiling a window, each filled with its own colour, drawn on a
// surface whose device pixels are the window's pixels: every device pixel
// holds the colour of the sector over it, and the drawn areas add up to the
// window (no gap, no overlap), for a whole window and a ragged dirty area.
TEST(CLinearBitmapDC, FractionalScaleSectorsSnapshot) {
  const SSectors layouts[] = {
      {1.25, 125, {0, 125, 375}, {0, 125, 250}},
      {1.5, 15, {0, 45, 90, 105}, {0, 30, 60}},
  };
  for (const SSectors& l : layouts) {
    const int32_t W = l.xs.back(), H = l.ys.back();
    std::vector<std::unique_ptr<CLinearBitmapDC>> sectors;
    std::vector<CShadeRamp> ramps;
    for (size_t j = 0; j + 1 < l.ys.size(); ++j)
      for (size_t i = 0; i + 1 < l.xs.size(); ++i) {
        auto dc = std::make_unique<CLinearBitmapDC>();
        place(*dc, l.scale, l.grid, {l.xs[i], l.ys[j], l.xs[i + 1] - l.xs[i], l.ys[j + 1] - l.ys[j]});
        CShadeRamp ramp;
        ramp.buildLinear(int32_t(40 + 60 * i), int32_t(40 + 90 * j), 200);
        dc->fillRect({0, 0, dc->getWidth(), dc->getHeight()}, ramp, 255, 1.0);
        // A marker in the top-left pixel shows the orientation.
        std::memset(dc->pixelAt(0, 0), 255, 4);
        sectors.push_back(std::move(dc));
        ramps.push_back(std::move(ramp));
      }
    const CBitmapRect dirties[] = {{0, 0, W, H}, {W / 3 + 1, H / 4 + 1, W / 3, H / 2}};
    for (const CBitmapRect& dirty : dirties) {
      CFramebufferSurface s(W, H, l.scale);
      ASSERT_EQ(s.boundsHeight(), std::round(s.boundsHeight())) << "a whole number of points";
      for (auto& dc : sectors) dc->drawToView(&s, dirty);
      double area = 0;
      for (const CSurfaceDraw& d : s.draws()) area += d.to.w * d.to.h * l.scale * l.scale;
      int64_t drawn = 0;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const uint8_t* got = s.pixelAt(x, y);
          if (got[3] == 0) continue; // not drawn
          ++drawn;
          size_t index = 0;
          for (size_t j = 0; j + 1 < l.ys.size(); ++j)
            for (size_t i = 0; i + 1 < l.xs.size(); ++i)
              if (x >= l.xs[i] && x < l.xs[i + 1] && y >= l.ys[j] && y < l.ys[j + 1]) {
                const CLinearBitmapDC& dc = *sectors[j * (l.xs.size() - 1) + i];
                ASSERT_EQ(std::memcmp(got, dc.pixelAt(x - dc.getRect().x, y - dc.getRect().y), 4), 0)
                    << "scale " << l.scale << " at " << x << "," << y;
                ++index;
              }
          ASSERT_EQ(index, 1u);
        }
      EXPECT_EQ(double(drawn), area) << "scale " << l.scale << ": drawn areas overlap or leave gaps";
      if (dirty.w == W) {
        EXPECT_EQ(drawn, int64_t(W) * H) << "scale " << l.scale;
        const std::string name = "CLinearBitmapDC_sectors_" + std::to_string(int(l.scale * 100));
        std::vector<uint8_t> copy(size_t(W) * H * 4);
        for (int32_t y = 0; y < H; ++y) std::memcpy(&copy[size_t(y) * W * 4], s.pixelAt(0, y), size_t(W) * 4);
        test::writePngSnapshot(name, copy.data(), W, H, W * 4);
      }
    }
  }
}

} // namespace
} // namespace zel
