// The product's controls as a user sees them, by the pixels of the headless
// window at UI scales 0.8, 1, 1.75 and 2: a hovered knob's scale, the check
// boxes and sliders of the settings windows, the colour editor's square.
// Every frame is written under snapshots/ as "pixels-<what>-<scale>".

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/ProductWindow.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CCaption.h"

namespace zel {
namespace {

using test::ProductWindow;
using test::Rect;

constexpr double kScales[] = {0.8, 1.0, 1.75, 2.0};

std::string scaleName(double s) { return std::to_string(int(std::lround(s * 100))); }

void snapshot(const std::string& name, CFramebufferSurface& fb) {
  test::writePngSnapshot("pixels-" + name, fb.pixelAt(0, 0), fb.width(), fb.height(), fb.width() * 4);
}

// Light text on the dark panels: a pixel with a channel this bright is ink.
bool isInk(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) >= 150; }

// The smallest rectangle holding every ink pixel of r; empty without ink.
Rect inkBox(CFramebufferSurface& fb, const Rect& r) {
  int32_t x0 = r.x + r.w, y0 = r.y + r.h, x1 = r.x - 1, y1 = r.y - 1;
  for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, fb.height()); ++y)
    for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, fb.width()); ++x)
      if (isInk(fb.pixelAt(x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// ---- knob scales

const char* const kKnobs[] = {"crossover.xo-freq", "gains.mix-gain", "gains.lf-gain", "lfe.lfe-gain"};

// The pixels of r, row by row, 3 bytes each.
std::vector<uint8_t> pixelsOf(CFramebufferSurface& fb, const Rect& r) {
  std::vector<uint8_t> out;
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    for (int32_t x = r.x; x < r.x + r.w; ++x) out.insert(out.end(), fb.pixelAt(x, y), fb.pixelAt(x, y) + 3);
  return out;
}

// The ink pixels of before (in r) that after drew over: a channel moved by
// more than an edge's blend.
int32_t coveredInk(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  int32_t covered = 0;
  for (size_t i = 0; i + 2 < before.size(); i += 3) {
    if (!isInk(&before[i])) continue;
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(before[i + c]) - int(after[i + c])) > 48) {
        ++covered;
        break;
      }
  }
  return covered;
}

// Hovering a knob, or its readout, shows its seven value labels on an arc
// about the knob's centre, 38.5 units out, from the minimum at the bottom
// left over the top to the maximum at the bottom right: each drawn and
// inside the window (one that would cross its edge is moved just inside),
// and none drawn over the readout's value.
TEST(ProductWindowPixels, KnobScalesShowSevenLabelsOnTheArc) {
  for (const double scale : kScales) {
    SCOPED_TRACE(scale);
    ProductWindow w(scale, 1.0);
    CFramebufferSurface& fb = w.framebuffer();
    const Rect window = ProductWindow::rectOf(w.main);
    for (const char* knob : kKnobs) {
      SCOPED_TRACE(knob);
      const std::string base = std::string(knob) + ".knob-base";
      const Rect readout = ProductWindow::rectOf(w.view(base + ".readout"));
      w.hover("header.settings"); // away: no labels
      w.settle();
      const std::vector<uint8_t> idle = pixelsOf(fb, readout);
      ASSERT_GT(inkBox(fb, readout).w, 0);
      w.hover(base + ".readout"); // the labels without the knob's glow
      w.settle();
      EXPECT_EQ(coveredInk(idle, pixelsOf(fb, readout)), 0);
      w.hover(base);
      w.settle();
      CView* labels = w.view(base + ".knob-labels");
      ASSERT_NE(labels, nullptr);
      std::vector<CCaption*> captions;
      for (CObject* child : labels->getChildren())
        if (auto* c = dynamic_cast<CCaption*>(child)) captions.push_back(c);
      ASSERT_EQ(captions.size(), 7u);
      const Rect k = ProductWindow::rectOf(w.view(base));
      const double cx = k.x + k.w * 0.5, cy = k.y + k.h * 0.4527027027027027, radius = 38.5 * scale;
      for (size_t i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE(i);
        CCaption* c = captions[i];
        EXPECT_NE(test::text(c->getAttrString("title")), "");
        double tw = 0, th = 0;
        c->measureText(tw, th, true);
        const CViewAreaRect& at = c->viewArea->totalRect;
        const double a = 6.283185307179586 * (0.15 + 0.7 * double(i) / 6) - 6.283185307179586 / 4;
        const bool atEdge = at.x <= window.x + 0.5 || at.x + std::ceil(tw) >= window.x + window.w - 0.5;
        if (!atEdge) EXPECT_NEAR(at.x + tw / 2, cx - std::cos(a) * radius, 1.0);
        EXPECT_NEAR(at.y + th / 2, cy - std::sin(a) * radius, 1.0);
        const Rect r = ProductWindow::rectOf(c);
        EXPECT_GE(r.x, window.x);
        EXPECT_LE(r.x + r.w, window.x + window.w);
        EXPECT_GT(inkBox(fb, r).w, 0) << "no label drawn at " << test::text(r);
      }
      snapshot("knob-scale-" + std::string(knob) + "-" + scaleName(scale), fb);
    }
  }
}

} // namespace
} // namespace zel
