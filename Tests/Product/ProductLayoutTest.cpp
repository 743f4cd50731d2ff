// The product's window from "UserInterface.xml", headless with the product's
// shared data: it loads without an error or a missing colour or target,
// every control stands under its name, the layout holds at every UI scale
// and pixel ratio, the rectangles at scale 1 are those of
// Tests/UI/data/product-layout.txt (which the test host reads too), and the
// first frame draws the palette cache's shades. The windows it opens show
// their captions whole and paint their background. The frame is written as
// the snapshot "product-window", the header's wordmark as "product-wordmark".

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CShadeRamp.h"
#include "Platform/CHeadlessWindow.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/ProductWindow.h"
#include "Support/WindowChecks.h"
#include "UI/CParamBridge.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CReadOut.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"
#include "gfx/FreeTypeFace.h"

#include FT_OUTLINE_H
#include FT_BBOX_H
#include "UI/CViewAreaScale.h"
#include "UI/CWindowRenderer.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::takeAllLines;

// Every control, by its path below the main window.
std::vector<std::string> controlNames() {
  std::vector<std::string> names = {
      "header.preset-name", "header.preset-popup", "header.ab", "header.ab-copy", "header.history.button-undo",
      "header.history.button-redo", "header.settings", "header.bypass", "crossover.xo-freq.knob-base",
      "crossover.xo-freq.knob-base.readout", "crossover.xo-type", "gains.mix-gain.knob-base",
      "gains.mix-gain.knob-base.readout", "gains.lf-gain.knob-base", "gains.lf-gain.knob-base.readout",
      "lfe.lfe-gain.knob-base", "lfe.lfe-gain.knob-base.readout", "lfe.lfe-options.lfe-chn-index",
      "lfe.lfe-options.lfe-highs-mute", "lfe.lfe-options.def-chn-mode", "frame", "frame.text"};
  for (int k = 0; k < 8; ++k)
    for (const char* part : {".label", ".chn-mode"}) names.push_back("strips.outputs.object" + std::to_string(k) + part);
  return names;
}

using test::expectInsideAndApart;
using test::expectWholeCaptions;
using test::ProductWindow;
using test::Rect;
using test::text;

std::map<std::string, Rect> readLayoutTable() {
  std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/UI/data/product-layout.txt");
  EXPECT_TRUE(in.good());
  std::map<std::string, Rect> table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string name;
    Rect r;
    fields >> name >> r.x >> r.y >> r.w >> r.h;
    EXPECT_FALSE(fields.fail()) << line;
    table[name] = r;
  }
  return table;
}

TEST(ProductLayout, LoadsCleanAndEveryControlStands) {
  ProductWindow w(1.0, 1.0);
  for (const std::string& line : w.console.lines()) {
    EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
    EXPECT_EQ(line.find("Target object not found"), std::string::npos) << line;
  }
  const auto views = w.namedViews();
  for (const std::string& name : controlNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(views.count(name), 1u);
  }
  EXPECT_EQ(views.at("frame")->zOrder, 45 * 100000 + 900000000);
  // The enumerations show their values' names; the LFE channel's strip
  // (index 3 at start) is disabled and shows none.
  std::vector<std::string> enums = {"crossover.xo-type", "lfe.lfe-options.lfe-chn-index",
                                    "lfe.lfe-options.lfe-highs-mute", "lfe.lfe-options.def-chn-mode"};
  for (int k = 0; k < 8; ++k) enums.push_back("strips.outputs.object" + std::to_string(k) + ".chn-mode");
  for (const std::string& name : enums) {
    SCOPED_TRACE(name);
    ASSERT_EQ(views.count(name + ".object0.button"), 1u);
    const std::string title = test::text(views.at(name + ".object0.button")->getAttrString("title"));
    if (name == "strips.outputs.object3.chn-mode") {
      EXPECT_TRUE(views.at("strips.outputs.object3")->disabled);
      EXPECT_EQ(title, "");
    } else {
      EXPECT_NE(title, "");
      EXPECT_NE(title, "?");
    }
  }
  EXPECT_FALSE(views.at("strips.outputs.object2")->disabled);
}

TEST(ProductLayout, RectanglesAtScaleOneAreTheTable) {
  ProductWindow w(1.0, 1.0);
  const auto table = readLayoutTable();
  const auto views = w.namedViews();
  std::string actual;
  for (const auto& [name, v] : views) actual += name + " " + text(ProductWindow::rectOf(v)) + "\n";
  std::string expected;
  for (const auto& [name, r] : table) expected += name + " " + text(r) + "\n";
  EXPECT_EQ(actual, expected);
}

TEST(ProductLayout, HoldsAtEveryScale) {
  ProductWindow one(1.0, 1.0);
  std::map<std::string, Rect> atOne;
  for (const auto& [name, v] : one.namedViews()) atOne[name] = ProductWindow::rectOf(v);
  const struct {
    double uiScale, pixelRatio;
  } cases[] = {{0.8, 1}, {1, 1}, {1.25, 1}, {1.75, 1}, {1, 2}, {1.25, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.uiScale) + " x " + std::to_string(c.pixelRatio));
    ProductWindow w(c.uiScale, c.pixelRatio);
    const double k = c.uiScale * c.pixelRatio;
    const Rect window = ProductWindow::rectOf(w.main);
    EXPECT_EQ(window.w, std::lround(620 * k));
    EXPECT_EQ(window.h, std::lround(168 * k));
    const auto views = w.namedViews();
    ASSERT_EQ(views.size(), atOne.size());
    for (const auto& [name, v] : views) {
      SCOPED_TRACE(name);
      const Rect r = ProductWindow::rectOf(v);
      const Rect& base = atOne.at(name);
      EXPECT_GT(r.w, 0);
      EXPECT_GT(r.h, 0);
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, window.w);
      EXPECT_LE(r.y + r.h, window.h);
      EXPECT_LE(std::fabs(r.x - base.x * k), 1.0);
      EXPECT_LE(std::fabs(r.y - base.y * k), 1.0);
      EXPECT_LE(std::fabs(r.x + r.w - (base.x + base.w) * k), 1.0);
      EXPECT_LE(std::fabs(r.y + r.h - (base.y + base.h) * k), 1.0);
    }
    // Siblings keep apart, overlays aside.
    for (const auto& [a, va] : views)
      for (const auto& [b, vb] : views) {
        if (a >= b || va->getParent() != vb->getParent()) continue;
        // Overlays lie over their siblings on purpose (labels over a box).
        if (test::text(va->getAttrString("placement")) == "overlay" ||
            test::text(vb->getAttrString("placement")) == "overlay")
          continue;
        const Rect ra = ProductWindow::rectOf(va), rb = ProductWindow::rectOf(vb);
        const bool apart = ra.x + ra.w <= rb.x || rb.x + rb.w <= ra.x || ra.y + ra.h <= rb.y || rb.y + rb.h <= ra.y;
        EXPECT_TRUE(apart) << a << " " << text(ra) << " and " << b << " " << text(rb);
      }
    if (c.uiScale == 1 && c.pixelRatio == 2) {
      CFramebufferSurface& fb = w.framebuffer();
      test::writePngSnapshot("product-window-ratio2", fb.pixelAt(0, 0), fb.width(), fb.height(), fb.width() * 4);
    }
  }
}

std::string rgb(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The readouts of the main window show their values with their units, and
// each, with the texts of both ends of its range, fits its view.
void expectWholeReadouts(CView* root) {
  for (const auto& [name, v] : ProductWindow::namedViewsBelow(root)) {
    auto* readout = dynamic_cast<CReadOut*>(v);
    if (!readout || !readout->unitShown) continue;
    SCOPED_TRACE(name);
    ASSERT_NE(readout->mainParam, nullptr);
    const CParamBridge* bridge = readout->mainParam->getBridge();
    ASSERT_TRUE(bridge && bridge->getInfo());
    const CString unit = bridge->getInfo()->getConverter(0)->getLabel();
    EXPECT_FALSE(unit.isEmpty());
    std::vector<CString> texts{readout->getAttrString("title")};
    EXPECT_TRUE(test::text(texts[0]).ends_with(" " + test::text(unit))) << test::text(texts[0]);
    for (const double end : {bridge->getInfo()->getMinimum(0), bridge->getInfo()->getMaximum(0)})
      texts.push_back(bridge->formatPlainValue(0, 0, end) + " " + unit);
    for (const CString& t : texts) {
      ASSERT_EQ(takeAllLines(readout->setAttrString(CString("title"), t, 1)), "");
      double width = 0, height = 0;
      readout->textModel->getTextSize(width, height);
      EXPECT_GT(width, 0.0) << "'" << test::text(t) << "'";
      EXPECT_LE(width, readout->viewArea->totalRect.width + 0.01) << "'" << test::text(t) << "'";
    }
    ASSERT_EQ(takeAllLines(readout->updateFromUIParam(readout->mainParam, 0, 0)), "");
  }
}

using test::forEachOtherWindow;

// The main window and the others (buttons sized to their captions among
// them) at the smallest, plain and a large UI scale; the others fit their
// contents.
TEST(ProductLayout, EveryCaptionShowsItsWholeText) {
  for (const double scale : {0.8, 1.0, 1.75}) {
    SCOPED_TRACE(scale);
    ProductWindow w(scale, 1.0);
    expectWholeCaptions(w.main);
    expectWholeReadouts(w.main);
    forEachOtherWindow(w, [](CView* root) {
      expectWholeCaptions(root);
      expectInsideAndApart(root);
    });
  }
}

// Each window's first frame paints every pixel: where no view of it lies,
// its root's own colour shows, not black or what the memory held before.
TEST(ProductLayout, EveryWindowPaintsItsBackground) {
  for (const double scale : {1.0, 1.75}) {
    SCOPED_TRACE(scale);
    ProductWindow w(scale, 1.0);
    forEachOtherWindow(w, [&](CView* root) {
      auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
      ASSERT_TRUE(renderer && renderer->nativeWindow);
      ASSERT_EQ(takeAllLines(test::paintWholeWindow(renderer)), "");
      CFramebufferSurface& fb = static_cast<CHeadlessWindow*>(renderer->nativeWindow)->framebuffer();
      std::vector<Rect> views;
      std::function<void(CView*)> collect = [&](CView* parent) {
        for (CObject* child : parent->getChildren())
          if (auto* v = dynamic_cast<CView*>(child); v && v->viewArea) {
            views.push_back(ProductWindow::rectOf(v));
            collect(v);
          }
      };
      collect(root);
      const uint8_t* corner = fb.pixelAt(1, 1);
      EXPECT_NE(rgb(corner), "0,0,0");
      size_t other = 0;
      std::string first;
      for (int32_t y = 0; y < fb.height(); ++y)
        for (int32_t x = 0; x < fb.width(); ++x) {
          const bool underView = std::any_of(views.begin(), views.end(), [&](const Rect& r) {
            return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
          });
          const uint8_t* p = fb.pixelAt(x, y);
          if (underView || std::equal(p, p + 3, corner)) continue;
          if (!other++) first = std::to_string(x) + "," + std::to_string(y);
        }
      EXPECT_EQ(other, 0u) << "first at " << first << " of " << fb.width() << " x " << fb.height();
      if (scale == 1.75 && root->findObject(CString(".scale"))) // the settings window
        test::writePngSnapshot("product-settings-175", fb.pixelAt(0, 0), fb.width(), fb.height(), fb.width() * 4);
    });
  }
}

// The names and values a user reads, by their pixels at UI scales 1 and 2:
// each control's caption, each knob's value with its unit and each strip's
// output name draws light text inside its rectangle, none of it cut at the
// rectangle's left or right edge. The frames are the snapshots
// "product-window-scale1" and "product-window-scale2".
TEST(ProductLayout, CaptionsAndUnitsShowWholeByTheirPixels) {
  std::vector<std::string> paths = {
      "crossover.xo-freq-label", "crossover.xo-type-label", "gains.labels.mix-gain", "gains.labels.lf-gain",
      "lfe.labels.lfe-gain", "lfe.lfe-options.lfe-chn-index-label", "lfe.lfe-options.lfe-highs-mute-label",
      "lfe.lfe-options.def-chn-mode-label"};
  for (const char* knob : {"crossover.xo-freq", "gains.mix-gain", "gains.lf-gain", "lfe.lfe-gain"})
    paths.push_back(std::string(knob) + ".knob-base.readout");
  // The LFE channel's strip (index 3 at start) draws dimmed, as disabled.
  for (int k = 0; k < 8; ++k)
    if (k != 3) paths.push_back("strips.outputs.object" + std::to_string(k) + ".label");
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    ProductWindow w(scale, 1.0);
    EXPECT_EQ(test::text(w.view("crossover.xo-freq.knob-base.readout")->getAttrString("title")), "100 Hz");
    EXPECT_EQ(test::text(w.view("gains.mix-gain.knob-base.readout")->getAttrString("title")), "-10.0 dB");
    CFramebufferSurface& fb = w.framebuffer();
    auto ink = [&](int32_t x, int32_t y) {
      const uint8_t* p = fb.pixelAt(x, y);
      return std::max({p[0], p[1], p[2]}) >= 160;
    };
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      CView* v = w.view(path);
      ASSERT_NE(v, nullptr);
      const Rect r = ProductWindow::rectOf(v);
      int32_t inked = 0, atEdges = 0;
      for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x) {
          if (!ink(x, y)) continue;
          ++inked;
          if (x == r.x || x == r.x + r.w - 1) ++atEdges;
        }
      EXPECT_GT(inked, 8 * scale * scale) << text(r);
      EXPECT_EQ(atEdges, 0) << text(r);
    }
    test::writePngSnapshot("product-window-scale" + std::to_string(scale), fb.pixelAt(0, 0), fb.width(), fb.height(),
                           fb.width() * 4);
  }
}

// The strips are the outputs of the instance's bus, named by the audio
// side: a 7.1 track shows eight, a stereo track two.
TEST(ProductLayout, StripsAreTheBusOutputs) {
  for (const int32_t channels : {8, 2}) {
    SCOPED_TRACE(channels);
    ProductWindow w(1.0, 1.0, channels);
    const auto views = w.namedViews();
    for (int k = 0; k < 8; ++k) {
      const std::string strip = "strips.outputs.object" + std::to_string(k);
      SCOPED_TRACE(strip);
      if (k >= channels) {
        EXPECT_EQ(views.count(strip), 0u);
        continue;
      }
      ASSERT_EQ(views.count(strip + ".label"), 1u);
      EXPECT_EQ(test::text(views.at(strip + ".label")->getAttrString("title")), "OUT" + std::to_string(k + 1));
      EXPECT_EQ(views.count(strip + ".chn-mode.object0.button"), 1u);
      EXPECT_EQ(views.at(strip + ".chn-mode")->getAttrInt("element"), k);
    }
  }
}

// The first frame shows the palette cache's shades: nothing was built at
// start (no colour is ready without the palette parameter), yet the
// panels, controls and the status line have their colours, and the strip of
// the LFE channel (index 3 at start) draws in the disabled colours.
TEST(ProductLayout, FirstFrameDrawsTheCachedShades) {
  ProductWindow w(1.0, 1.0);
  auto* palette = w.editor.find<CDynamicPalette>("ui.palette");
  ASSERT_NE(palette, nullptr);
  const auto& records = palette->getColorRecords();
  for (auto* n = records.first(); n; n = records.next(n))
    EXPECT_EQ(n->value->getRamp(0)->changeCount, 0) << test::text(n->key); // read, not built
  for (const char* name : {"Window", "Header", "Section", "Strips", "Button", "Field", "Control", "HintPanel",
                           "Custom1", "Custom4", "Disabled"}) {
    const CShadeRamp* ramp = palette->findColor(CString(name), 0.0);
    ASSERT_NE(ramp->shades, nullptr) << name;
    EXPECT_NE(rgb(ramp->shades + 4 * 255), "64,64,64") << name;
  }
  CFramebufferSurface& fb = w.framebuffer();
  // The pixels of a view's rectangle as text.
  auto pixels = [&](const char* path) {
    const Rect r = ProductWindow::rectOf(w.view(path));
    std::string out;
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) out += rgb(fb.pixelAt(x, y)) + " ";
    return out;
  };
  // The disabled mode button shows no value and the disabled colours: its
  // pixels differ from an enabled one's of the same size.
  EXPECT_TRUE(pixels("strips.outputs.object3.chn-mode") != pixels("strips.outputs.object1.chn-mode"));
  test::writePngSnapshot("product-window", fb.pixelAt(0, 0), fb.width(), fb.height(), fb.width() * 4);
}

// The header's wordmark shows the whole ink of its glyphs: the orange
// pixels drawn in its rectangle (pixel ratio 2, the image set's own scale)
// span what FreeType gives as the ink of "QXR" in DejaVu Sans Bold at 36
// pixels, 2 pixels between letters, to the pixel (an edge pixel may be too
// faint to count). A wordmark placed by its cropped size but drawn at its
// offset loses what lies below the baseline, the tail of the Q.
TEST(ProductLayout, WordmarkInkSnapshot) {
  tools::FreeTypeFace face(std::string(ZEL_FONT_FACE_DIR) + "/DejaVuSans-Bold.ttf");
  FT_Face ft = face.get();
  ASSERT_EQ(FT_Set_Char_Size(ft, 0, 36 * 64, 72, 72), 0);
  double pen = 0.0, left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const char ch : std::string("QXR")) {
    ASSERT_EQ(FT_Load_Char(ft, FT_ULong(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox box;
    ASSERT_EQ(FT_Outline_Get_BBox(&ft->glyph->outline, &box), 0);
    left = std::min(left, pen + box.xMin / 64.0);
    right = std::max(right, pen + box.xMax / 64.0);
    top = std::min(top, -box.yMax / 64.0);
    bottom = std::max(bottom, -box.yMin / 64.0);
    pen += ft->glyph->linearHoriAdvance / 65536.0 + 2.0;
  }

  ProductWindow w(1.0, 2.0);
  CView* wordmark = w.view("header.wordmark");
  ASSERT_NE(wordmark, nullptr);
  const Rect r = ProductWindow::rectOf(wordmark);
  CFramebufferSurface& fb = w.framebuffer();
  int32_t x0 = r.x + r.w, y0 = r.y + r.h, x1 = r.x - 1, y1 = r.y - 1;
  std::vector<uint8_t> picture(size_t(r.w) * size_t(r.h) * 4);
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    for (int32_t x = r.x; x < r.x + r.w; ++x) {
      const uint8_t* p = fb.pixelAt(x, y);
      std::copy(p, p + 4, picture.begin() + (size_t(y - r.y) * size_t(r.w) + size_t(x - r.x)) * 4);
      if (p[0] < p[2] + 48) continue; // the wordmark is orange, the header grey
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  test::writePngSnapshot("product-wordmark", picture.data(), r.w, r.h, r.w * 4);
  ASSERT_LE(x0, x1) << "no ink";
  const double inkWidth = std::ceil(right - left), inkHeight = std::ceil(bottom - top);
  EXPECT_LE(std::fabs(double(x1 - x0 + 1) - inkWidth), 1.0) << x1 - x0 + 1 << " " << inkWidth;
  EXPECT_LE(std::fabs(double(y1 - y0 + 1) - inkHeight), 1.0) << y1 - y0 + 1 << " " << inkHeight;
}

// A button lights on hover and while pressed: from the default handlers and
// the button's own press and release. Hover changes no pixel outside the
// button but the status line's, which shows its hint; the test host looks
// at the same pixel (the middle of the top edge).
TEST(ProductLayout, ControlsLightUpOnHoverAndPress) {
  ProductWindow w(1.0, 1.0);
  CView* copy = w.view("header.ab-copy");
  ASSERT_NE(copy, nullptr);
  const Rect r = ProductWindow::rectOf(copy);
  const Rect status = ProductWindow::rectOf(w.view("frame"));
  CFramebufferSurface& fb = w.framebuffer();
  auto frameNow = [&] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(takeAllLines(w.window->runEvent(CString("render-timer"))), "");
      EXPECT_EQ(takeAllLines(w.paint()), "");
    }
    std::vector<std::string> out;
    for (int32_t y = 0; y < fb.height(); ++y)
      for (int32_t x = 0; x < fb.width(); ++x) out.push_back(rgb(fb.pixelAt(x, y)));
    return out;
  };
  auto at = [&](const std::vector<std::string>& frame) { return frame[size_t((r.y + 2) * fb.width() + r.x + r.w / 2)]; };
  const auto idle = frameNow();
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-enter"))), "");
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-enter-top"))), "");
  const auto hover = frameNow();
  EXPECT_NE(at(hover), at(idle));
  int32_t outside = 0;
  for (int32_t y = 0; y < fb.height(); ++y)
    for (int32_t x = 0; x < fb.width(); ++x) {
      const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      const bool inStatus = y >= status.y && y < status.y + status.h;
      if (!in && !inStatus && hover[size_t(y * fb.width() + x)] != idle[size_t(y * fb.width() + x)]) ++outside;
    }
  EXPECT_EQ(outside, 0);
  CAttrMap point;
  point.findOrInsert(CString("x"))->value.setDouble(2);
  point.findOrInsert(CString("y"))->value.setDouble(2);
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-press"), point)), "");
  const auto pushed = frameNow();
  EXPECT_NE(at(pushed), at(hover));
  EXPECT_NE(at(pushed), at(idle));
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-cancel"))), "");
  EXPECT_EQ(at(frameNow()), at(hover));
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-exit-top"))), "");
  ASSERT_EQ(takeAllLines(copy->runEvent(CString("mouse-exit"))), "");
  EXPECT_EQ(at(frameNow()), at(idle));
}

} // namespace
} // namespace zel
