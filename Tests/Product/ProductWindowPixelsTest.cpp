// The product's controls as a user sees them, by the pixels of the headless
// window at UI scales 0.8, 1, 1.75 and 2: a hovered knob's scale, the check
// boxes and sliders of the settings windows, the colour editor's square,
// the settings window's buttons apart.
// Every frame is written under snapshots/ as "pixels-<what>-<scale>".

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CRawInput.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/ProductWindow.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CKnob.h"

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
      const double cx = k.x + k.w * 0.5, cy = k.y + k.h * w.view(base)->getAttrDouble("center-y"),
                   radius = 38.5 * scale;
      for (size_t i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE(i);
        CCaption* c = captions[i];
        EXPECT_NE(test::text(c->getAttrString("title")), "");
        double tw = 0, th = 0;
        c->measureText(tw, th, true);
        const CViewAreaRect& at = c->viewArea->totalRect;
        const double a = 6.283185307179586 * (0.15 + 0.7 * double(i) / 6) - 6.283185307179586 / 4;
        const bool atEdge = at.x <= window.x + 0.5 || at.x + std::ceil(tw) >= window.x + window.w - 0.5;
        if (!atEdge) {
          EXPECT_NEAR(at.x + tw / 2, cx - std::cos(a) * radius, 1.0);
        }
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

// ---- the settings windows

// The console's lines from the first one on, but the timing lines the
// framework writes by design (loading, opening a window, its first frame).
std::vector<std::string> logLinesFrom(const test::ConsoleCapture& console, size_t first) {
  std::vector<std::string> out;
  const std::vector<std::string> lines = console.lines();
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find("init time:") != std::string::npos || line.find("First render time:") != std::string::npos ||
        line.find("Open window on:") != std::string::npos)
      continue;
    out.push_back(line);
  }
  return out;
}

// A check box's box: where its picture is drawn, in window pixels.
Rect boxOf(CButton* b) {
  return {b->pictureOrigin.x, b->pictureOrigin.y, b->pictureImage.width, b->pictureImage.height};
}

// A simple slider by its pixels, against its top row (its background): in
// the row through its middle the columns it drew (track and thumb); in a
// row 4 units higher, above the track, the columns of the thumb alone.
struct SliderPixels {
  int32_t drawn = 0;      // columns drawn in the middle row
  int32_t thumbFrom = -1; // first and last column of the thumb, window x
  int32_t thumbTo = -1;
};

SliderPixels sliderPixels(CFramebufferSurface& fb, const Rect& r, double scale) {
  SliderPixels out;
  auto differs = [&](int32_t x, int32_t y, int limit) {
    const uint8_t *p = fb.pixelAt(x, y), *bg = fb.pixelAt(x, r.y);
    return std::abs(int(p[0]) + p[1] + p[2] - int(bg[0]) - bg[1] - bg[2]) > limit;
  };
  const int32_t mid = r.y + r.h / 2, above = mid - int32_t(std::lround(4 * scale));
  for (int32_t x = r.x; x < r.x + r.w; ++x) {
    out.drawn += differs(x, mid, 24);
    if (differs(x, above, 120)) {
      if (out.thumbFrom < 0) out.thumbFrom = x;
      out.thumbTo = x;
    }
  }
  return out;
}

// The track runs the slider's length with the thumb on it, at its value.
void expectSliderDrawn(CFramebufferSurface& fb, CView* slider, double value, double scale) {
  const Rect r = ProductWindow::rectOf(slider);
  const SliderPixels p = sliderPixels(fb, r, scale);
  EXPECT_GE(p.drawn, r.w * 9 / 10) << "track of " << test::text(r);
  ASSERT_GE(p.thumbFrom, 0) << "no thumb in " << test::text(r);
  const int32_t thumb = p.thumbTo - p.thumbFrom + 1;
  EXPECT_GE(thumb, int32_t(6 * scale));
  EXPECT_LE(thumb, int32_t(12 * scale));
  const double centre = (p.thumbFrom + p.thumbTo + 1) / 2.0;
  EXPECT_NEAR(centre, r.x + 5 * scale + value * (r.w - 10 * scale), 1.5 * scale);
}

// At each UI scale: the product window and, opened from it by its template,
// the window of tag, painted; body gets them and the number of console
// lines from before the window opened.
void forEachScale(const char* tag,
                  const std::function<void(double, ProductWindow&, test::OtherWindow&, size_t)>& body) {
  for (const double scale : kScales) {
    SCOPED_TRACE(scale);
    ProductWindow w(scale, 1.0);
    const size_t lines = w.console.lines().size();
    test::OtherWindow other(w, tag);
    ASSERT_NE(other.root, nullptr);
    other.paint();
    body(scale, w, other, lines);
  }
}

// The global settings: each check box a box beside its label whose inside
// shows its state, on and off differing there and a click turning one to
// the other; each precision slider its track and its thumb at the stored
// value (0.5). Nothing is logged.
TEST(ProductWindowPixels, GlobalSettingsCheckBoxesAndSliders) {
  forEachScale("ui:win-global-settings", [](double scale, ProductWindow& w, test::OtherWindow& settings, size_t lines) {
    CFramebufferSurface& fb = settings.framebuffer();
    const uint8_t* window = fb.pixelAt(1, 1);
    std::vector<uint8_t> on, off;
    for (const char* name : {"show-knob-labels", "show-virtual-keyboard", "is-mouse-wheel-on-lists", "ui-shadows",
                             "ui-spotlight", "ui-textures"}) {
      SCOPED_TRACE(name);
      auto* button = dynamic_cast<CButton*>(settings.view(std::string("switches.") + name));
      ASSERT_NE(button, nullptr);
      const Rect box = boxOf(button);
      EXPECT_GE(box.w, int32_t(12 * scale));
      EXPECT_GE(box.h, int32_t(12 * scale));
      EXPECT_TRUE(ProductWindow::rectOf(button).contains(box.x, box.y));
      const std::vector<uint8_t> inside = pixelsOf(fb, box);
      int32_t drawn = 0;
      for (size_t i = 0; i < inside.size(); i += 3) drawn += !std::equal(window, window + 3, &inside[i]);
      EXPECT_GT(drawn, box.w * box.h / 2) << "the box is not drawn";
      const Rect label = inkBox(fb, ProductWindow::rectOf(settings.view(std::string("switches.") + name + ".label")));
      EXPECT_GT(label.w, 0);
      EXPECT_GE(label.x, box.x + box.w) << "label " << test::text(label) << " over the box " << test::text(box);
      (button->getAttrBool("is-active") ? on : off) = inside;
    }
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_NE(on, off);
    // A click on an off box shows it on.
    CView* keyboard = settings.view("switches.show-virtual-keyboard");
    const Rect kb = boxOf(dynamic_cast<CButton*>(keyboard));
    ASSERT_EQ(pixelsOf(fb, kb), off);
    for (const bool down : {true, false})
      w.input(CRawInputKind::button, kb.x + kb.w / 2.0, kb.y + kb.h / 2.0, CMouseButton::left, down,
              down ? kButtonLeftBit : 0, settings.renderer);
    w.settle();
    settings.paint();
    EXPECT_TRUE(keyboard->getAttrBool("is-active"));
    EXPECT_EQ(pixelsOf(fb, kb), on);
    for (const char* row : {"drag-precision", "mouse-wheel-precision", "shift-key-precision"}) {
      SCOPED_TRACE(row);
      expectSliderDrawn(fb, settings.view(std::string("precisions.") + row + ".slider"), 0.5, scale);
    }
    snapshot("global-settings-" + scaleName(scale), fb);
    EXPECT_EQ(logLinesFrom(w.console, lines), std::vector<std::string>{});
  });
}

// The colour editor paints without a log line (every colour its list and
// sliders ask for is in the palette); its lightness square fills the
// 256-unit box: white at the top left, the hue (red at start) at the top
// right, black along the bottom; its three sliders draw their tracks.
TEST(ProductWindowPixels, ColourEditorSquareAndSliders) {
  forEachScale("ui:uicolor-editor", [](double scale, ProductWindow& w, test::OtherWindow& editor, size_t lines) {
    CFramebufferSurface& fb = editor.framebuffer();
    const Rect square = ProductWindow::rectOf(editor.view("c.picker.square.grad"));
    EXPECT_NEAR(square.w, 256 * scale, 1.0);
    EXPECT_NEAR(square.h, 256 * scale, 1.0);
    const int32_t in = int32_t(12 * scale); // clear of the marker at the top left
    auto rgb = [&](int32_t x, int32_t y) {
      const uint8_t* p = fb.pixelAt(x, y);
      return std::vector<int>{p[0], p[1], p[2]};
    };
    const auto topLeft = rgb(square.x + in, square.y + in), topRight = rgb(square.x + square.w - in, square.y + in);
    const auto bottomRight = rgb(square.x + square.w - in, square.y + square.h - in);
    const auto bottomLeft = rgb(square.x + in, square.y + square.h - in);
    for (int c : topLeft) EXPECT_GE(c, 215);
    EXPECT_GE(topRight[0], 215);
    EXPECT_LE(topRight[1], 40);
    EXPECT_LE(topRight[2], 40);
    for (const auto& p : {bottomLeft, bottomRight})
      for (int c : p) EXPECT_LE(c, 25);
    const Rect strip = ProductWindow::rectOf(editor.view("c.picker.strip.spectrum"));
    EXPECT_NEAR(strip.h, 256 * scale, 1.0);
    EXPECT_LE(strip.x + strip.w, square.x);
    for (const char* row : {"contrast", "opacity", "brightness"}) {
      SCOPED_TRACE(row);
      expectSliderDrawn(fb, editor.view(std::string("c.edit.") + row + ".slider"), 0.0, scale);
    }
    snapshot("colour-editor-" + scaleName(scale), fb);
    EXPECT_EQ(logLinesFrom(w.console, lines), std::vector<std::string>{});
  });
}

// ---- the settings window

// The pixels between two rectangles: the larger of the horizontal and the
// vertical gap (0 or less when they touch or overlap).
int32_t gapBetween(const Rect& a, const Rect& b) {
  const int32_t dx = std::max(b.x - (a.x + a.w), a.x - (b.x + b.w));
  const int32_t dy = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
  return std::max(dx, dy);
}

// The framed buttons of the settings window and of the colour editor keep
// apart from each other and from the window's edges: 4 units at least, at
// every scale.
TEST(ProductWindowPixels, SettingsWindowButtonsKeepApart) {
  for (const char* tag : {"ui:win-settings", "ui:uicolor-editor"}) {
    SCOPED_TRACE(tag);
    forEachScale(tag, [tag](double scale, ProductWindow&, test::OtherWindow& settings, size_t) {
      const Rect window = ProductWindow::rectOf(settings.root);
      std::vector<std::pair<std::string, Rect>> buttons;
      for (const auto& [name, v] : ProductWindow::namedViewsBelow(settings.root))
        if (auto* b = dynamic_cast<CButton*>(v); b && !b->picture) buttons.emplace_back(name, ProductWindow::rectOf(b));
      ASSERT_GE(buttons.size(), 6u);
      const int32_t least = int32_t(std::floor(4 * scale));
      for (size_t i = 0; i < buttons.size(); ++i) {
        const auto& [name, r] = buttons[i];
        SCOPED_TRACE(name);
        EXPECT_GE(std::min({r.x - window.x, r.y - window.y, window.x + window.w - r.x - r.w,
                            window.y + window.h - r.y - r.h}),
                  least)
            << test::text(r) << " in " << test::text(window);
        for (size_t j = i + 1; j < buttons.size(); ++j)
          EXPECT_GE(gapBetween(r, buttons[j].second), least)
              << test::text(r) << " and " << buttons[j].first << " " << test::text(buttons[j].second);
      }
      if (std::string(tag) == "ui:win-settings") snapshot("settings-" + scaleName(scale), settings.framebuffer());
    });
  }
}

// ---- hover after the value box

// A value typed in the box over a readout: whether the pointer leaves the
// readout before the box closes (moving elsewhere in the window, or out of
// it) or after, once the box has closed neither the knob nor its readout
// stays lit, and the panel shows what it showed before the pointer came.
TEST(ProductWindowPixels, HoverClearsAfterTheValueBoxCloses) {
  enum Leave { kMoveBefore, kExitBefore, kMoveAfter, kExitAfter, kClickAway };
  for (const Leave leave : {kMoveBefore, kExitBefore, kMoveAfter, kExitAfter, kClickAway}) {
    SCOPED_TRACE(leave);
    ProductWindow w(1.0, 1.0);
    const std::string base = "gains.mix-gain.knob-base";
    auto* knob = dynamic_cast<CKnob*>(w.view(base));
    ASSERT_NE(knob, nullptr);
    w.hover("header.wordmark");
    w.settle();
    const std::vector<uint8_t> idle = pixelsOf(w.framebuffer(), ProductWindow::rectOf(w.view("gains")));
    w.hover(base); // on the way to the readout
    w.settle();
    w.hover(base + ".readout");
    w.settle();
    EXPECT_TRUE(knob->readoutHover);
    const CViewAreaRect& r = w.view(base + ".readout")->viewArea->totalRect;
    for (const bool down : {true, false})
      w.input(CRawInputKind::button, r.x + r.width / 2, r.y + r.height / 2, CMouseButton::left, down,
              down ? kButtonLeftBit : 0);
    w.settle();
    ASSERT_NE(w.view(base + ".readout.temp-editbox"), nullptr) << "no value box";
    auto away = [&](bool exit) {
      if (exit)
        w.input(CRawInputKind::exit, -10, -10);
      else
        w.hover("header.wordmark");
      w.settle();
    };
    if (leave == kMoveBefore || leave == kExitBefore) away(leave == kExitBefore);
    if (leave == kClickAway) {
      const CViewAreaRect& m = w.view("header.wordmark")->viewArea->totalRect;
      w.input(CRawInputKind::move, m.x + 4, m.y + 4);
      for (const bool down : {true, false})
        w.input(CRawInputKind::button, m.x + 4, m.y + 4, CMouseButton::left, down, down ? kButtonLeftBit : 0);
    }
    for (const bool down : {true, false}) {
      if (leave == kClickAway) break;
      CRawInput key;
      key.kind = CRawInputKind::key;
      key.down = down;
      key.special = CSpecialKey::enter;
      static_cast<CHeadlessWindow*>(w.window->nativeWindow)->inject(key);
    }
    w.settle();
    ASSERT_EQ(w.view(base + ".readout.temp-editbox"), nullptr) << "the box stays";
    if (leave == kMoveAfter || leave == kExitAfter) away(leave == kExitAfter);
    EXPECT_FALSE(knob->readoutHover);
    EXPECT_FALSE(knob->hovered);
    EXPECT_EQ(w.view(base + ".knob-labels"), nullptr);
    EXPECT_TRUE(pixelsOf(w.framebuffer(), ProductWindow::rectOf(w.view("gains"))) == idle) << "still lit";
  }
}

} // namespace
} // namespace zel
