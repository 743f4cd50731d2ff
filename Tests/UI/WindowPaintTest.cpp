// Headless frames of one window: views that fill their rectangle, painted by
// the paint pass and read back from the window's framebuffer. Layer
// rounding, opacity through the scratch layer, occlusion, the cached static
// layer (and its mending) and a dynamic view's underlay against a full redraw, and 1 against 8
// paint threads.
//
// WindowPaintThreads runs under TSan too.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Other/CBrush.h"
#include "Other/CShadeRamp.h"
#include "Platform/CHeadlessWindow.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/DataSetLoad.h"
#include "Support/KnobImageSets.h"
#include "Support/PngSnapshot.h"
#include "Support/WindowPixels.h"
#include "UI/CIntervalTimer.h"
#include "UI/CSectorMap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnob.h"
#include "UICreatorTable.h"
#include "Other/CImageSet.h"

namespace zel {
namespace {

using test::takeAllLines;

// A view that fills its layer 1 with one colour. The layout's reports are
// replaced by the rectangle the test placed it at.
class FillView : public CView {
public:
  static CObject* create() { return createObject<FillView>(); }
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override {
    if (!placed) return CView::handleViewAreaUpdate(total, clip);
    viewArea->clipRect = placedClip;
    viewArea->totalRect = placedTotal;
    return CView::handleViewAreaUpdate(placedTotal, placedClip);
  }
  void draw(CSectorMap::CSector& sector) override {
    ++draws;
    // With state ramps: the colour state handed to this drawing picks one.
    const CShadeRamp* color = &ramp;
    if (!stateRamps.empty() && colors) {
      const int32_t index = sector.colorState >= 0 ? sector.colorState : colors->getCurrentState();
      const std::string name = test::text(*colors->getColorStates()[index]);
      for (auto& [stateName, stateRamp] : stateRamps)
        if (stateName == name) color = &stateRamp;
    }
    fillLayer(sector, 1, color, 255);
    if (shape) runFillRoutine(sector, *shape);
    if (routine) callBitmapRoutine(sector, routine);
  }
  double getOpaqueCoverage(const CBitmapRect&) override { return coverage; }

  CShadeRamp ramp;
  std::vector<std::pair<std::string, CShadeRamp>> stateRamps;
  // Drawn over the fill when set.
  const CShapeFillInfo* shape = nullptr;
  std::function<void(CLinearBitmap&, int32_t dx, int32_t dy, const CBitmapRect& clip)> routine;
  double coverage = 1.0;
  bool placed = false;
  CViewAreaRect placedTotal, placedClip;
  std::atomic<int32_t> draws{0};

protected:
  ~FillView() override = default;
};

const CCreatorRecord kPaintCreators[] = {
    {"test:fill-view", &FillView::create, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

// A knob the test places itself, as FillView is placed.
class PlacedKnob : public CKnob {
public:
  static CObject* create() { return createObject<PlacedKnob>(); }
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect&, const CViewAreaRect&) override {
    viewArea->clipRect = viewArea->totalRect = placed;
    return CKnob::handleViewAreaUpdate(placed, placed);
  }
  CViewAreaRect placed;

protected:
  ~PlacedKnob() override = default;
};

const CCreatorRecord kKnobCreators[] = {
    {"test:placed-knob", &PlacedKnob::create, &CKnob::registerHandlers},
    {"", nullptr, nullptr},
};

class Frame {
public:
  Frame(double w, double h) {
    test::registerOnce(kPaintCreators);
    root = add("main-window", nullptr, {0, 0, w, h}, 255, 255, 255);
    test::setText(root, "window-alignment", "center");
    CObject* child = nullptr;
    EXPECT_EQ(takeAllLines(root->addChild(&child, CString("ui:window-renderer"), CString("window-renderer"), 0)), "");
    window = static_cast<CWindowRenderer*>(child);
    test::setText(window, "is-main-window", "true");
    EXPECT_EQ(takeAllLines(window->init()), "");
    EXPECT_EQ(takeAllLines(window->initAttributes()), "");
    CAttrMap fps;
    fps.findOrInsert(CString("fps"))->value.setInt(40);
    CUpdateTimer* render = nullptr;
    CIntervalTimer* pos = nullptr;
    EXPECT_EQ(takeAllLines(window->createChild(&render, CString("ui:update-timer"), CString("render-timer"), false, nullptr, &fps)), "");
    EXPECT_EQ(takeAllLines(window->createChild(&pos, CString("ui:interval-timer"), CString("update-actual-pos-timer"), false, nullptr)), "");
    EXPECT_EQ(takeAllLines(window->initChilds()), "");
  }

  // A filling view at rect (window pixels) under parent (a root when null).
  FillView* add(const char* name, CView* parent, CViewAreaRect rect, int r, int g, int b, bool withStates = false) {
    CAttrMap pending;
    if (!parent) pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
    if (withStates) pending.findOrInsert(CString("has-view-states"))->value.setFromText("true");
    FillView* view = nullptr;
    CObject* owner = parent ? static_cast<CObject*>(parent) : editor.root()->findObject(CString("ui"));
    EXPECT_EQ(takeAllLines(owner->createChild(&view, CString("test:fill-view"), CString(name), false, &pending)), "");
    view->ramp.buildLinear(r, g, b);
    place(view, rect);
    return view;
  }

  // A dynamic layered knob of the set at rect (window pixels) under the root.
  PlacedKnob* addKnob(const char* name, CViewAreaRect rect, CImageSet& set) {
    test::registerOnce(g_uiCreatorTable);
    test::registerOnce(kKnobCreators);
    if (!knobTemplate) {
      EXPECT_EQ(takeAllLines(test::loadBytes(editor.root(), test::compileText(
          R"(<data-set><template name="test:frame-knob" creator="test:placed-knob" center-x="0.5" center-y="0.5"
  inner-radius="0.27" outer-radius="0.44" zone-start="0.89" zone-end="0.60" is-dynamic="true" color="Panel"
  has-view-states="true"><ui:ui-param-controller name="ui-param-controller"/></template></data-set>)"), false, 0)), "");
      knobTemplate = true;
    }
    PlacedKnob* knob = nullptr;
    EXPECT_EQ(takeAllLines(root->createChild(&knob, CString("test:frame-knob"), CString(name), false, nullptr)), "");
    if (!knob) return nullptr;
    knob->imageSet = &set;
    knob->dynamic = true;
    placeKnob(knob, rect);
    return knob;
  }
  void placeKnob(PlacedKnob* knob, CViewAreaRect rect) {
    knob->placed = rect;
    EXPECT_EQ(takeAllLines(knob->handleViewAreaUpdate(rect, rect)), "");
  }

  void place(FillView* view, CViewAreaRect rect) { place(view, rect, rect); }
  void place(FillView* view, CViewAreaRect total, CViewAreaRect clip) {
    view->placed = true;
    view->placedTotal = total;
    view->placedClip = clip;
    EXPECT_EQ(takeAllLines(view->handleViewAreaUpdate(total, clip)), "");
  }

  void open() {
    ASSERT_EQ(takeAllLines(window->runEvent(CString("content-ready"))), "");
    ASSERT_TRUE(window->isOpen);
  }

  [[nodiscard]] CError* paint() { return test::paintWholeWindow(window); }

  const uint8_t* pixel(int32_t x, int32_t y) {
    return static_cast<CHeadlessWindow*>(window->nativeWindow)->framebuffer().pixelAt(x, y);
  }

  std::vector<uint8_t> pixels() { return test::windowPixels(window); }
  std::vector<uint8_t> fullRedraw() { return test::fullRedrawPixels(window); }

  test::HeadlessEditor editor;
  FillView* root = nullptr;
  CWindowRenderer* window = nullptr;
  bool knobTemplate = false;
};

std::string rgb(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST(CViewLayers, RoundingToPixels) {
  struct Case {
    CViewAreaRect r;
    CBitmapRect expected;
  } cases[] = {
      {{10.4, 0, 10.2, 1}, {10, 0, 11, 1}},         // edges 10.4 and 20.6
      {{10.49804, 0, 1, 1}, {11, 0, 1, 1}},         // within 1/256 of a half
      {{10.49, 0, 1, 1}, {10, 0, 1, 1}},
      {{-2.5, 0, 1, 1}, {-3, 0, 1, 1}},
      {{-10.49804, -0.2, 1, 1}, {-11, 0, 1, 1}}, // negative, near a half
      {{std::nan(""), 0, 1, 1}, {0, 0, 0, 1}},
      {{1e300, -1e300, 1, 1}, {1073741824, -1073741824, 0, 0}},
  };
  for (const Case& c : cases) {
    const CBitmapRect r = CView::roundRectToPixels(c.r);
    EXPECT_EQ(r.x, c.expected.x) << c.r.x;
    EXPECT_EQ(r.y, c.expected.y) << c.r.x;
    EXPECT_EQ(r.w, c.expected.w) << c.r.x;
    EXPECT_EQ(r.h, c.expected.h) << c.r.x;
  }
}

TEST(CViewLayers, LayersFromTheReportedRectangles) {
  Frame frame(200, 100);
  FillView* view = frame.add("a", frame.root, {10, 10, 50, 50}, 0, 0, 0);
  // A clip that the parent narrows, and a total beyond it.
  frame.place(view, {-20.4, 10, 80.8, 50}, {0, 10, 60.4, 50});
  ASSERT_GE(view->layers.count, 2);
  EXPECT_EQ(view->layers[0]->rect.w, 60);
  EXPECT_EQ(view->layers[1]->rect.x, -20);
  EXPECT_EQ(view->layers[1]->visibleRect.x, 0);
  EXPECT_EQ(view->layers[1]->visibleRect.w, 60);
  // A placed layer starts at the view's top-left pixel and is clipped by layer 0.
  const int32_t index = view->addLayer();
  view->setLayerRect(index, {0, 0, 30, 5});
  EXPECT_EQ(view->layers[index]->rect.x, -20);
  EXPECT_EQ(view->layers[index]->visibleRect.x, 0);
  EXPECT_EQ(view->layers[index]->visibleRect.w, 10);
  view->setLayerRect(1, {0, 0, 1, 1});
  EXPECT_EQ(view->layers[1]->rect.w, 80);
  view->clearLayerRect(index);
  EXPECT_EQ(view->layers[index]->rect.w, 0);
}

TEST(CViewPaint, OpacityFillAndHighlight) {
  Frame frame(200, 100);
  FillView* half = frame.add("half", frame.root, {10, 10, 20, 20}, 0, 0, 0);
  half->effectiveOpacity = 0.5;
  FillView* nearly = frame.add("nearly", frame.root, {40, 10, 20, 20}, 0, 0, 0);
  nearly->effectiveOpacity = 0.995;
  FillView* marked = frame.add("marked", frame.root, {70, 10, 20, 20}, 255, 255, 255);
  marked->debugArea = true;
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  EXPECT_EQ(rgb(frame.pixel(5, 5)), "255,255,255");
  EXPECT_EQ(rgb(frame.pixel(15, 15)), "128,128,128");
  EXPECT_EQ(rgb(frame.pixel(45, 15)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(75, 15)), "0,0,191");
  // A second highlight of the same layer restores the pixels.
  CSectorMap::CSector& sector = *frame.window->sectorMap->sectorAt(0, 0);
  sector.target = sector.screen.get();
  sector.drawRect = sector.localRect;
  marked->highlightLayer(sector, 1);
  marked->highlightLayer(sector, 1);
  EXPECT_EQ(std::memcmp(sector.screen->getPixels() + (15 * sector.screen->getStride() + 75 * 4), "\x00\x00\xbf", 3), 0);
  test::writePngSnapshot("window-paint-opacity", frame.pixels().data(), 200, 100, 800);
}

// A cross-fade draws the from appearance at 1 - t and the to appearance at
// t over it, each drawing in its own colour state; a side under 0.01 is not
// drawn at all. At 0.5 over white: red at 0.5, then blue at 0.5.
TEST(CViewPaint, CrossFade) {
  const struct {
    double t;
    int red, green, blue; // expected, within 1
    int translucentRed;   // the same view at opacity 0.5 over white
  } cases[] = {
      {0.005, 255, 0, 0, 255},
      {0.5, 128, 64, 191, 191},
      {0.995, 0, 0, 255, 128},
  };
  for (const auto& c : cases) {
    Frame frame(200, 100);
    FillView* fading = frame.add("fading", frame.root, {10, 10, 20, 20}, 0, 255, 0, true);
    FillView* translucent = frame.add("translucent", frame.root, {40, 10, 20, 20}, 0, 255, 0, true);
    translucent->effectiveOpacity = 0.5;
    for (FillView* view : {fading, translucent}) {
      view->stateRamps.resize(2);
      view->stateRamps[0].first = "from";
      view->stateRamps[0].second.buildLinear(255, 0, 0);
      view->stateRamps[1].first = "to";
      view->stateRamps[1].second.buildLinear(0, 0, 255);
      CViewStateData* state = view->getStateData();
      ASSERT_NE(state, nullptr);
      state->fromAppearance.colorState = CString("from");
      state->toAppearance.colorState = CString("to");
      state->appearanceMorphActive = true;
      state->morphPosition = c.t;
    }
    frame.open();
    ASSERT_EQ(takeAllLines(frame.paint()), "");
    const uint8_t* p = frame.pixel(15, 15);
    EXPECT_NEAR(p[0], c.red, 1) << c.t;
    EXPECT_NEAR(p[1], c.green, 1) << c.t;
    EXPECT_NEAR(p[2], c.blue, 1) << c.t;
    // Half of the cross-faded result over white.
    EXPECT_NEAR(frame.pixel(45, 15)[0], c.translucentRed, 1) << c.t;
    // The table's current state stays the from state.
    EXPECT_EQ(test::text(*fading->colors->getColorStates()[fading->colors->getCurrentState()]), "from");
  }
}

// Drawing code in window pixels: each sector's routine gets the sector's
// origin negated and its draw rectangle, so a mark across the four sectors
// (240 x 144 here) lands on its window pixels and nowhere else.
TEST(CViewPaint, BitmapRoutineInWindowPixels) {
  Frame frame(400, 200);
  FillView* view = frame.add("marks", frame.root, {0, 0, 400, 200}, 255, 255, 255);
  CShadeRamp black;
  black.buildLinear(0, 0, 0);
  // The pass is too small for paint workers: the calls come one after another.
  std::vector<std::string> calls;
  view->routine = [&](CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CBitmapRect& clip) {
    calls.push_back(std::to_string(dx) + "," + std::to_string(dy) + " " + std::to_string(clip.x) + "," +
                    std::to_string(clip.y) + "," + std::to_string(clip.w) + "," + std::to_string(clip.h));
    const CBitmapRect mark = CView::clipRect({234 + dx, 138 + dy, 12, 12}, clip);
    if (mark.w > 0 && mark.h > 0) bitmap.fillRect(mark, black, 255, 1.0);
  };
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"-240,-144 0,0,160,56", "-240,0 0,0,160,144", "0,-144 0,0,240,56",
                                             "0,0 0,0,240,144"}));
  const struct {
    int32_t x, y;
    const char* rgb;
  } expected[] = {{233, 140, "255,255,255"}, {234, 138, "0,0,0"},       {239, 143, "0,0,0"},      {240, 144, "0,0,0"},
                  {245, 149, "0,0,0"},       {246, 149, "255,255,255"}, {240, 150, "255,255,255"}};
  for (const auto& p : expected) EXPECT_EQ(rgb(frame.pixel(p.x, p.y)), p.rgb) << p.x << "," << p.y;
}

TEST(CViewPaint, Occlusion) {
  Frame frame(200, 100);
  FillView* below = frame.add("below", frame.root, {10, 10, 50, 50}, 255, 0, 0);
  FillView* cover = frame.add("cover", frame.root, {0, 0, 100, 100}, 0, 0, 255);
  cover->viewArea->hasOpaqueBorder = true;
  frame.place(cover, {0, 0, 100, 100});
  FillView* partial = frame.add("partial", frame.root, {120, 10, 50, 50}, 255, 0, 0);
  FillView* mostly = frame.add("mostly", frame.root, {110, 0, 80, 80}, 0, 255, 0);
  mostly->viewArea->hasOpaqueBorder = true;
  mostly->coverage = 0.98;
  frame.place(mostly, {110, 0, 80, 80});
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  EXPECT_EQ(below->draws.load(), 0);
  EXPECT_GE(partial->draws.load(), 1);
  EXPECT_EQ(rgb(frame.pixel(20, 20)), "0,0,255");
  EXPECT_EQ(rgb(frame.pixel(130, 20)), "0,255,0");
}

// A knob (dynamic, with a dynamic child) on a panel, under a static mark and
// a half-opaque light; a dynamic button earlier in the same sector ends the sector's
// static cache before the panel. A change is painted as the frame cycle
// paints it and must equal a full redraw; the panel is redrawn only when
// something at or below the knob changed there.
TEST(CViewPaint, DynamicViewRedrawnOverItsUnderlay) {
  Frame frame(240, 140);
  FillView* button = frame.add("button", frame.root, {150, 10, 40, 20}, 90, 90, 90);
  FillView* panel = frame.add("panel", frame.root, {10, 10, 120, 120}, 200, 180, 160);
  FillView* dot = frame.add("dot", frame.root, {40, 40, 10, 10}, 0, 0, 0);
  FillView* knob = frame.add("knob", frame.root, {30, 30, 60, 60}, 20, 40, 200);
  FillView* readout = frame.add("readout", frame.root, {40, 70, 40, 12}, 250, 250, 250);
  FillView* mark = frame.add("mark", frame.root, {50, 40, 10, 10}, 0, 0, 0);
  FillView* light = frame.add("light", frame.root, {0, 0, 240, 140}, 255, 240, 200);
  button->dynamic = knob->dynamic = readout->dynamic = true;
  // What lies under the knob shows through it.
  knob->effectiveOpacity = 0.6;
  light->effectiveOpacity = 0.4;
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  CSectorMap& map = *frame.window->sectorMap;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool panelDrawn;
  } cases[] = {
      {"the knob turns", [&] { knob->ramp.buildLinear(200, 40, 20); map.addDirtyRect({30, 30, 60, 60}, knob); }, false},
      {"its readout changes", [&] { readout->ramp.buildLinear(0, 0, 0); map.addDirtyRect({40, 70, 40, 12}, readout); }, false},
      {"a static view over it changes", [&] { mark->ramp.buildLinear(0, 255, 0); map.addDirtyRect({50, 40, 10, 10}, mark); }, false},
      {"a view under it changes", [&] { dot->ramp.buildLinear(0, 120, 0); map.addDirtyRect({40, 40, 10, 10}, dot); }, true},
      {"the panel changes under it", [&] { panel->ramp.buildLinear(0, 120, 0); map.addDirtyRect({10, 10, 120, 120}, panel); }, true},
      {"the knob turns again", [&] { knob->ramp.buildLinear(20, 200, 20); map.addDirtyRect({30, 30, 60, 60}, knob); }, false},
      {"the knob moves", [&] { frame.place(knob, {34, 30, 60, 60}); map.addDirtyRect({34, 30, 60, 60}, knob); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    panel->draws = 0;
    ASSERT_EQ(takeAllLines(frame.paint()), "");
    EXPECT_EQ(panel->draws.load() > 0, c.panelDrawn);
    const std::vector<uint8_t> painted = frame.pixels();
    // The full redraw also takes the underlays the next case starts from.
    EXPECT_TRUE(painted == frame.fullRedraw());
  }
}

// A knob keeps the static part of its drawing over its underlay in each
// sector it spans and draws only what moves; every frame equals a full
// redraw: turns, a hover glow, a faded and a cross-fading knob (drawn
// directly), disabled, a new colour, a new place and another scale.
TEST(CViewPaint, StaticPartKeptOverTheUnderlay) {
  CImageSet set; // outlives the frame's knob
  test::layeredSet(set);
  Frame frame(480, 288);
  // Under the knob, across the corner of four sectors.
  FillView* panel = frame.add("panel", frame.root, {180, 100, 120, 90}, 200, 180, 160);
  PlacedKnob* knob = frame.addKnob("knob", {220, 124, 40, 40}, set);
  ASSERT_NE(knob, nullptr);
  auto placeKnob = [&](const CViewAreaRect& r) { frame.placeKnob(knob, r); };
  ASSERT_EQ(knob->layout, CKnob::kLayered);
  FillView* light = frame.add("light", frame.root, {0, 0, 480, 288}, 255, 240, 200);
  light->effectiveOpacity = 0.3;
  frame.open();
  knob->value = 0.1;
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  CSectorMap& map = *frame.window->sectorMap;
  auto turn = [&](double v) {
    knob->value = v;
    map.addDirtyRect(knob->placed, knob);
    EXPECT_EQ(takeAllLines(frame.paint()), "");
  };
  auto keptSectors = [&] {
    int32_t n = 0;
    for (auto& sector : map.sectors)
      if (CSectorMap::CSector::CUnderlay* u = sector->underlayOf(knob); u && u->keptVersion != 0) {
        // The kept part is the underlay's rectangle, not the sector.
        EXPECT_EQ(u->kept.getWidth(), u->rect.w);
        EXPECT_EQ(u->kept.getHeight(), u->rect.h);
        ++n;
      }
    return n;
  };
  turn(0.2);
  EXPECT_EQ(keptSectors(), 4);
  CViewStateData* state = knob->getStateData();
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"turned", [] {}},
      {"hover glow", [&] { knob->glowLevel = 0.7; }},
      {"no glow", [&] { knob->glowLevel = 0.0; }},
      {"faded", [&] { knob->effectiveOpacity = 0.5; }},
      {"opaque again", [&] { knob->effectiveOpacity = 1.0; }},
      {"cross-fading", [&] {
         ASSERT_NE(state, nullptr);
         state->appearanceMorphActive = true;
         state->morphPosition = 0.4;
       }},
      {"cross-fade ended", [&] { state->appearanceMorphActive = false; }},
      {"disabled", [&] { ASSERT_EQ(takeAllLines(knob->setDisabled(true)), ""); }},
      {"enabled", [&] { ASSERT_EQ(takeAllLines(knob->setDisabled(false)), ""); }},
      {"its colour", [&] {
         CShadeRamp* c = knob->colors ? knob->colors->getSlotColor(0) : nullptr;
         ASSERT_NE(c, nullptr);
         const uint8_t before = c->shades ? c->shades[4 * 200] : 0;
         c->buildLinear(30, 200, 90);
         ASSERT_NE(c->shades[4 * 200], before);
       }},
      {"moved", [&] {
         map.addDirtyRect(knob->placed, knob);
         placeKnob({230, 120, 40, 40});
       }},
      {"panel changed under it", [&] {
         panel->ramp.buildLinear(0, 120, 0);
         map.addDirtyRect({180, 100, 120, 90}, panel);
       }},
  };
  double v = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    for (int k = 0; k < 3; ++k) turn(v += 0.07);
    // A knob drawn whole (not faded or cross-fading) frames from its kept part.
    const bool keeps = knob->effectiveOpacity >= 0.99 && !(state && state->appearanceMorphActive);
    if (keeps) {
      EXPECT_EQ(keptSectors(), 4);
    }
    const std::vector<uint8_t> painted = frame.pixels();
    EXPECT_TRUE(painted == frame.fullRedraw());
    // The next frames start from what the full redraw keeps; one more turn
    // from there too.
    turn(v += 0.07);
    if (keeps) {
      EXPECT_EQ(keptSectors(), 4);
    }
    EXPECT_TRUE(frame.pixels() == frame.fullRedraw());
  }
}

// A repainted static view whose pixels are in the sector's cache: the pass
// redraws the cached views inside the dirty rectangle only and mends the
// cache there, so that later passes from the cache are right too. Where a
// static view the cache does not hold lies under the rectangle, the sector
// is redrawn whole. Every result equals a full redraw.
TEST(CViewPaint, CachedViewRepaintedMendsTheCache) {
  Frame frame(240, 140);
  FillView* left = frame.add("left", frame.root, {10, 10, 60, 60}, 200, 180, 160);
  FillView* low = frame.add("low", frame.root, {30, 60, 40, 30}, 120, 120, 60);
  FillView* right = frame.add("right", frame.root, {150, 10, 60, 60}, 160, 180, 200);
  FillView* button = frame.add("button", frame.root, {200, 110, 20, 20}, 90, 90, 90);
  frame.add("later", frame.root, {100, 80, 40, 40}, 10, 120, 10);
  FillView* knob = frame.add("knob", frame.root, {20, 20, 40, 40}, 20, 40, 200);
  FillView* light = frame.add("light", frame.root, {0, 0, 240, 140}, 255, 240, 200);
  button->dynamic = knob->dynamic = true;
  knob->effectiveOpacity = 0.6;
  light->effectiveOpacity = 0.4;
  // Overlapping edges that are not whole pixels.
  frame.place(left, {10.5, 10.25, 60, 60});
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  CSectorMap& map = *frame.window->sectorMap;
  ASSERT_EQ(map.sectorAt(0, 0)->cachedViews, (std::vector<CView*>{frame.root, left, low, right}));
  auto repaint = [&](FillView* v, int r, int g, int b, const CViewAreaRect& rect) {
    v->ramp.buildLinear(r, g, b);
    map.addDirtyRect(rect, v);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool rightDrawn;
  } cases[] = {
      {"a cached view changes", [&] { repaint(left, 0, 90, 0, {10.5, 10.25, 60, 60}); }, false},
      {"a later pass starts from the mended cache",
       [&] {
         repaint(left, 90, 0, 0, {10.5, 10.25, 60, 60});
         EXPECT_EQ(takeAllLines(frame.paint()), "");
         repaint(light, 255, 240, 200, {0, 0, 100, 100});
       },
       false},
      {"two cached views change in one pass",
       [&] {
         repaint(left, 0, 0, 90, {10.5, 10.25, 60, 60});
         repaint(low, 250, 200, 250, {30, 60, 40, 30});
       },
       false},
      {"a static view the cache does not hold lies in the rectangle",
       [&] { repaint(frame.root, 255, 255, 255, {90, 70, 60, 60}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    right->draws = 0;
    c.change();
    ASSERT_EQ(takeAllLines(frame.paint()), "");
    EXPECT_EQ(right->draws.load() > 0, c.rightDrawn);
    EXPECT_FALSE(map.sectorAt(0, 0)->cacheStale);
    const std::vector<uint8_t> painted = frame.pixels();
    EXPECT_TRUE(painted == frame.fullRedraw());
  }
}

// A view that joins a sector whose cache holds a view above it (moved there,
// or shown again after it was hidden) is drawn under that view, as a full
// redraw draws it: the cache is mended there or dropped.
TEST(CViewPaint, ViewJoiningASectorUnderItsCache) {
  Frame frame(480, 140);
  FillView* mover = frame.add("mover", frame.root, {10, 10, 40, 40}, 200, 40, 40);
  FillView* knob = frame.add("knob", frame.root, {60, 10, 40, 40}, 20, 40, 200);
  FillView* cover = frame.add("cover", frame.root, {240, 0, 240, 140}, 255, 240, 200);
  knob->dynamic = true;
  knob->effectiveOpacity = 0.6;
  cover->effectiveOpacity = 0.4;
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  CSectorMap& map = *frame.window->sectorMap;
  ASSERT_EQ(map.sectorAt(1, 0)->cachedViews, (std::vector<CView*>{frame.root, cover}));
  // As the layout reports a new place: the view moves and repaints there.
  auto move = [&](FillView* v, const CViewAreaRect& rect) {
    frame.place(v, rect);
    map.addDirtyRect(rect, v);
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a static view moves in", [&] { move(mover, {300, 10, 40, 40}); }},
      {"a static view is shown again",
       [&] {
         move(mover, {});
         ASSERT_EQ(takeAllLines(frame.paint()), "");
         move(mover, {300, 60, 40, 40});
       }},
      {"a dynamic view moves in", [&] { move(knob, {360, 10, 40, 40}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_EQ(takeAllLines(frame.paint()), "");
    const std::vector<uint8_t> painted = frame.pixels();
    EXPECT_TRUE(painted == frame.fullRedraw());
  }
}

// A scene of many views over several sectors; a dynamic meter on top.
struct Scene {
  explicit Scene(int32_t processors, double w = 960, double h = 640) : frame(w, h) {
    CWindowRenderer::setProcessorCount(processors);
    test::layeredSet(knobSet);
    // A cross-fade under everything, drawn in every sector by several
    // threads at once: each drawing keeps its own colour state.
    FillView* fading = frame.add("fading", frame.root, {5, 5, w - 10, h - 10}, 0, 0, 0, true);
    fading->stateRamps.resize(2);
    fading->stateRamps[0].first = "from";
    fading->stateRamps[1].first = "to";
    fading->stateRamps[0].second.buildLinear(250, 40, 40);
    fading->stateRamps[1].second.buildLinear(40, 40, 250);
    CViewStateData* state = fading->getStateData();
    state->fromAppearance.colorState = CString("from");
    state->toAppearance.colorState = CString("to");
    state->appearanceMorphActive = true;
    state->morphPosition = 0.3;
    for (int32_t i = 0; i < 40; ++i) {
      const double x = (i * 37) % 900, y = (i * 53) % 600;
      FillView* v = frame.add(("v" + std::to_string(i)).c_str(), frame.root, {x + 0.3, y + 0.6, 60.5, 40.25},
                              (i * 40) % 256, (i * 90) % 256, (i * 150) % 256);
      v->effectiveOpacity = (i % 3 == 0) ? 0.5 : 1.0;
    }
    meter = frame.add("meter", frame.root, {300, 200, 200, 100}, 10, 200, 30);
    meter->dynamic = true;
    // A knob on the corner of four sectors: four threads may draw it at once.
    knob = frame.addKnob("knob", {220, 124, 40, 40}, knobSet);
    if (knob) knob->value = 0.3;
    frame.open();
  }
  ~Scene() { CWindowRenderer::setProcessorCount(0); }

  CImageSet knobSet; // outlives the frame's knob
  Frame frame;
  FillView* meter = nullptr;
  PlacedKnob* knob = nullptr;
};

TEST(WindowPaintThreads, OneThreadEqualsEight) {
  std::vector<uint8_t> one, eight;
  {
    Scene scene(1);
    ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
    one = scene.frame.pixels();
  }
  {
    Scene scene(8);
    ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
    eight = scene.frame.pixels();
    // The cached static layer under a changed meter equals a full redraw.
    scene.meter->ramp.buildLinear(200, 10, 30);
    scene.frame.window->sectorMap->addDirtyRect({300, 200, 200, 100}, scene.meter);
    ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
    const std::vector<uint8_t> cached = scene.frame.pixels();
    EXPECT_TRUE(cached == scene.frame.fullRedraw());
    test::writePngSnapshot("window-paint-threads", cached.data(), 960, 640, 960 * 4);
    // The knob turned: drawn from its kept parts in its four sectors.
    ASSERT_NE(scene.knob, nullptr);
    scene.knob->value = 0.7;
    scene.frame.window->sectorMap->addDirtyRect(scene.knob->placed, scene.knob);
    ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
    const std::vector<uint8_t> turned = scene.frame.pixels();
    EXPECT_TRUE(turned == scene.frame.fullRedraw());
  }
  ASSERT_EQ(one.size(), eight.size());
  EXPECT_TRUE(one == eight);
}

TEST(WindowPaintThreads, AWorkerThatCannotStartLeavesNoSectorUnpainted) {
  std::vector<uint8_t> alone;
  {
    Scene scene(1, 1400, 800);
    ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
    alone = scene.frame.pixels();
  }
  Scene scene(8, 1400, 800); // two helpers, and the work asks for both
  CWorkerThreadPool::setWorkerLimit(1);
  const std::string error = takeAllLines(scene.frame.paint());
  CWorkerThreadPool::setWorkerLimit(0);
  EXPECT_NE(error, "");
  EXPECT_TRUE(scene.frame.window->sectorMap->renderQueue.empty());
  // The failed pass showed nothing; the next one shows every sector rendered.
  ASSERT_EQ(takeAllLines(scene.frame.paint()), "");
  EXPECT_TRUE(scene.frame.pixels() == alone);
}

TEST(CViewFillRoutine, RoutineChoice) {
  Frame frame(200, 100);
  FillView* view = frame.add("graph", frame.root, {10, 20.5, 50, 40.25}, 0, 0, 0);
  view->effectiveDrawOpacity = 0.5;
  CBrush brush;
  const double points[] = {0, 0, 10, 5};
  using R = CLinearBitmap::FillRoutine;
  const R nothing = &CLinearBitmap::fillNothing, fill = &CLinearBitmap::fillGraph;
  struct Case {
    bool thin, graph, filled, withBrush;
    int32_t count;
    R expected;
  } cases[] = {
      {true, false, false, false, 2, &CLinearBitmap::drawHairPolyline},
      {true, false, true, true, 2, &CLinearBitmap::drawHairPolyline}, // filled and brush do not matter
      {true, true, false, false, 2, &CLinearBitmap::drawHairGraph},
      {true, true, false, true, 2, &CLinearBitmap::drawHairGraph},
      {true, true, true, false, 2, fill},
      {true, true, true, true, 2, fill},
      {false, false, false, true, 2, &CLinearBitmap::strokePolyline},
      {false, false, true, true, 2, &CLinearBitmap::strokePolyline},
      {false, true, false, true, 2, &CLinearBitmap::strokeGraph},
      {false, true, true, true, 2, &CLinearBitmap::strokeGraph},
      {false, false, false, false, 2, nothing},
      {false, true, true, false, 2, nothing},
      {true, false, false, false, 1, nothing}, // one point only
      {true, true, true, true, 1, nothing},
      {false, true, false, true, 1, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thin << c.graph << c.filled << c.withBrush << " count " << c.count);
    CShapeFillInfo info;
    info.routine = &CLinearBitmap::stampPolyline;
    info.points = points;
    info.count = c.count;
    info.opacity = 0.8;
    info.brush = c.withBrush ? &brush : nullptr;
    view->setFillRoutine(info, c.thin, c.graph, c.filled, true, 0.25, 0.75, 0.5);
    EXPECT_EQ(info.routine, c.expected);
    // One point leaves the opacity alone: nothing is drawn anyway.
    EXPECT_DOUBLE_EQ(info.opacity, c.count > 1 ? 0.4 : 0.8);
    const bool area = c.expected == fill;
    EXPECT_DOUBLE_EQ(info.areaHeight, area ? 40.25 : 0);
    EXPECT_DOUBLE_EQ(info.areaTop, area ? 20.5 : 0);
    EXPECT_DOUBLE_EQ(info.edgeValue, area ? 0.25 : 0);
    EXPECT_DOUBLE_EQ(info.baselineValue, area ? 0.75 : 0);
    EXPECT_DOUBLE_EQ(info.baselineFraction, area ? 0.5 : 0);
    EXPECT_EQ(info.alphaGradient, area ? 1 : 0);
  }
}

// A hairline across four sectors (256 x 128) lands at its root pixels in
// each; a view's draw opacity reaches the pixels.
TEST(CViewFillRoutine, HairlinesInAFrame) {
  Frame frame(400, 200);
  FillView* line = frame.add("line", frame.root, {0, 0, 400, 200}, 255, 255, 255);
  FillView* faint = frame.add("faint", frame.root, {0, 0, 400, 200}, 255, 255, 255);
  CShadeRamp black;
  black.buildLinear(0, 0, 0);
  const double across[] = {10.5, 150.5, 390.5, 150.5}, down[] = {300.5, 10.5, 300.5, 190.5};
  CShapeFillInfo hLine, vLine;
  hLine.points = across;
  vLine.points = down;
  for (CShapeFillInfo* info : {&hLine, &vLine}) {
    info->count = 2;
    info->ramp = &black;
    info->shadeIndex = 255;
  }
  line->setFillRoutine(hLine, true, false, false, false, 0, 0, 0);
  line->shape = &hLine;
  // The faint view only draws its line; its fill is transparent.
  faint->ramp.buildLinear(255, 255, 255);
  faint->ramp.opacity = 0;
  faint->coverage = 0;
  faint->effectiveDrawOpacity = 0.5;
  faint->setFillRoutine(vLine, true, false, false, false, 0, 0, 0);
  faint->shape = &vLine;
  frame.open();
  ASSERT_EQ(takeAllLines(frame.paint()), "");
  EXPECT_EQ(rgb(frame.pixel(9, 150)), "255,255,255");
  EXPECT_EQ(rgb(frame.pixel(10, 150)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(255, 150)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(256, 150)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(390, 150)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(391, 150)), "255,255,255");
  EXPECT_EQ(rgb(frame.pixel(200, 149)), "255,255,255");
  EXPECT_EQ(rgb(frame.pixel(200, 151)), "255,255,255");
  // The faint line at half opacity, over the black line where they cross.
  for (int32_t y : {10, 127, 128, 190}) {
    const uint8_t* p = frame.pixel(300, y);
    EXPECT_NEAR(p[0], 128, 1) << y;
    EXPECT_EQ(p[0], p[1]);
  }
  EXPECT_EQ(rgb(frame.pixel(300, 150)), "0,0,0");
  EXPECT_EQ(rgb(frame.pixel(300, 9)), "255,255,255");
  EXPECT_EQ(rgb(frame.pixel(301, 100)), "255,255,255");
}

} // namespace
} // namespace zel
