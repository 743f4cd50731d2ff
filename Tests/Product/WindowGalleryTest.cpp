// Every window and popup of the product's editor, opened as a user opens
// them, at UI scales 1 and 2, each written as the snapshot
// "gallery-<window>-<scale>" and checked by its views and pixels: every
// control inside its window and apart from its siblings, check boxes that
// show their state, sliders with a track and a thumb, highlighted rows that
// cover their text, knob labels clear of the readouts, and nothing in the
// log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Support/PngSnapshot.h"
#include "Support/ProductEditorBed.h"
#include "Support/WindowChecks.h"
#include "UI/CGlobalSettings.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CSimpleSlider.h"

namespace zel {
namespace {

using test::pixelRect;
using test::Rect;
using test::takeAllLines;

class WindowGallery : public test::ProductEditorBed, public testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    ProductEditorBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(test::takeMessage(editor.root()->setAttrDouble(CString("VisualScale"), scale(), 1)), "");
    ASSERT_EQ(takeAllLines(window->runEvent(CString("update-pixel-size"))), "");
    settle();
    ASSERT_EQ(framebuffer(window).width(), std::lround(620 * scale()));
    seenLines = console.lines().size();
  }
  double scale() const { return GetParam(); }
  // "1", "2", "0.8", "1.75".
  std::string scaleName() const {
    std::string t = std::to_string(scale());
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  }
  // The log lines the shots have seen.
  size_t seenLines = 0;

  CHeadlessWindow* nativeOf(CWindowRenderer* w) { return static_cast<CHeadlessWindow*>(w->nativeWindow); }
  CFramebufferSurface& framebuffer(CWindowRenderer* w) { return nativeOf(w)->framebuffer(); }
  template <class T = CView>
  T* in(CWindowRenderer* w, const char* path) {
    return dynamic_cast<T*>(w->getRootView()->findObject(CString(path)));
  }
  // The window painted whole, then its pixels as "r,g,b" by x and y.
  void repaint(CWindowRenderer* w) {
    EXPECT_EQ(takeAllLines(w->runEvent(CString("render-timer"))), "");
    EXPECT_EQ(takeAllLines(w->getRootView()->viewArea->update()), "");
    EXPECT_EQ(takeAllLines(test::paintWholeWindow(w)), "");
  }
  uint32_t at(CWindowRenderer* w, int32_t x, int32_t y) {
    CFramebufferSurface& fb = framebuffer(w);
    if (x < 0 || y < 0 || x >= fb.width() || y >= fb.height()) return 0xFFFFFFFFu;
    const uint8_t* p = fb.pixelAt(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  std::vector<uint32_t> pixelsOf(CWindowRenderer* w, const Rect& r) {
    std::vector<uint32_t> out;
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) out.push_back(at(w, x, y));
    return out;
  }

  // The shot: the window painted and written, its views inside it and
  // apart, nothing logged since the last shot.
  void shoot(CWindowRenderer* w, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(w && w->nativeWindow) << "not open";
    repaint(w);
    CFramebufferSurface& fb = framebuffer(w);
    test::writePngSnapshot("gallery-" + name + "-" + scaleName(), fb.pixelAt(0, 0), fb.width(),
                           fb.height(), fb.width() * 4);
    test::expectInsideAndApart(w->getRootView());
    const std::vector<std::string> lines = console.lines();
    // The timing lines a window writes as it opens and first paints aside.
    for (size_t i = seenLines; i < lines.size(); ++i)
      if (!lines[i].starts_with("Open window on: ") && !lines[i].starts_with("First render time: "))
        ADD_FAILURE() << "logged: " << lines[i];
    seenLines = lines.size();
  }

  // A list's highlighted paragraph covers its text: on every pixel row of
  // the paragraph's first line the highlight's colour shows beside the
  // text, and it reaches the row's right end (a shown scroller aside).
  void expectRowCoversText(CWindowRenderer* w, CTextView* list, int32_t paragraph) {
    SCOPED_TRACE("row " + std::to_string(paragraph));
    ASSERT_NE(list, nullptr);
    CTextWrapper& model = *list->textModel;
    model.updateLayout();
    double key = -1;
    const CTextLine* line = nullptr;
    for (auto* n = model.lineMap.first(); n && !line; n = model.lineMap.next(n))
      if (int32_t(n->value->paragraph) == paragraph) {
        line = n->value;
        key = n->key;
      }
    ASSERT_NE(line, nullptr);
    const CViewAreaRect& total = list->viewArea->totalRect;
    const CBitmapRect clip = CView::roundRectToPixels(list->viewArea->clipRect);
    int32_t right = clip.x + clip.w - 1;
    if (auto* bar = dynamic_cast<CView*>(list->findObject(CString(".scroller-v"))))
      if (bar->viewArea->totalRect.width >= 1) right = std::min(right, pixelRect(bar).x - 2);
    const int32_t beside = int32_t(std::lround(total.x + line->x + line->width)) + 3;
    ASSERT_LT(beside, right) << "no room beside the text";
    const int32_t top = int32_t(std::lround(total.y + key));
    const int32_t bottom = top + int32_t(line->height);
    const uint32_t colour = at(w, beside, (top + bottom) / 2);
    int32_t uncovered = 0, rows = 0, atRight = 0;
    for (int32_t y = std::max(top, clip.y); y < std::min(bottom, clip.y + clip.h); ++y, ++rows) {
      uncovered += at(w, beside, y) != colour;
      atRight += at(w, right, y) == colour;
    }
    EXPECT_EQ(uncovered, 0) << "rows " << top << ".." << bottom << " at x " << beside;
    // A sub-list's arrow may take some rows of the right end.
    EXPECT_GE(2 * atRight, rows) << "the highlight stops short of x " << right;
    // And the highlight is not the list's field: the row above the
    // paragraph's slot (the spacing, or the list's edge) differs.
    if (top - 1 >= clip.y) EXPECT_NE(at(w, beside, top - 1), colour) << "no highlight to see";
  }

  // Each check box of the window shows its state: switched, its box (the
  // square at its left end) changes over at least half its side each way,
  // and left of its label's text; switched back, it draws as before.
  void expectCheckBoxesShowTheirState(CWindowRenderer* w) {
    int32_t boxes = 0;
    for (const auto& [name, v] : test::namedViewsBelow(w->getRootView())) {
      if (!dynamic_cast<CButton*>(v) || !v->getAttrBool("is-checkbox")) continue;
      SCOPED_TRACE(name);
      ++boxes;
      const Rect r = pixelRect(v);
      const Rect box{r.x, r.y, r.h, r.h};
      // Hovered, as it is after the clicks.
      input(CRawInputKind::move, r.x + r.w / 2.0, r.y + r.h / 2.0, CMouseButton::none, false, 0, 0, nativeOf(w));
      settle();
      repaint(w);
      const std::vector<uint32_t> before = pixelsOf(w, box);
      clickIn(w, ("." + name).c_str());
      settle();
      repaint(w);
      const std::vector<uint32_t> after = pixelsOf(w, box);
      int32_t x0 = box.w, y0 = box.h, x1 = -1, y1 = -1;
      for (int32_t i = 0; i < int32_t(before.size()); ++i)
        if (before[size_t(i)] != after[size_t(i)]) {
          x0 = std::min(x0, i % box.w), x1 = std::max(x1, i % box.w);
          y0 = std::min(y0, i / box.w), y1 = std::max(y1, i / box.w);
        }
      EXPECT_GE(x1 - x0 + 1, box.w / 2) << "on and off differ in columns " << x0 << ".." << x1;
      EXPECT_GE(y1 - y0 + 1, box.h / 2) << "on and off differ in rows " << y0 << ".." << y1;
      if (auto* label = dynamic_cast<CCaption*>(v->findObject(CString(".label"))); label && label->renderer.getRunCount())
        EXPECT_LT(box.x + x1, label->renderer.getRun(0).x) << "the box lies under the label's text";
      clickIn(w, ("." + name).c_str());
      settle();
      repaint(w);
      EXPECT_EQ(pixelsOf(w, box), before) << "switched back";
    }
    EXPECT_GT(boxes, 0);
  }

  // Each slider of the window draws its track along most of its length and
  // a thumb that the wheel moves: the pixels that change span a thumb, not
  // a dot.
  void expectSlidersDrawTrackAndThumb(CWindowRenderer* w, bool someShown = true) {
    int32_t sliders = 0;
    for (const auto& [name, v] : test::namedViewsBelow(w->getRootView())) {
      // A slider of what the window does not edit now is faded out.
      if (!dynamic_cast<CSimpleSlider*>(v) || v->effectiveOpacity < 0.01) continue;
      SCOPED_TRACE(name);
      ++sliders;
      const Rect r = pixelRect(v);
      const bool vertical = r.h > r.w;
      repaint(w);
      const uint32_t background = at(w, r.x, r.y);
      int32_t first = -1, last = -1;
      const int32_t length = vertical ? r.h : r.w, across = vertical ? r.w : r.h;
      for (int32_t i = 0; i < length; ++i)
        for (int32_t j = 0; j < across; ++j)
          if (at(w, vertical ? r.x + j : r.x + i, vertical ? r.y + i : r.y + j) != background) {
            if (first < 0) first = i;
            last = i;
            break;
          }
      EXPECT_GE(last - first + 1, length * 6 / 10) << "drawn along " << first << ".." << last << " of " << length;
      const std::vector<uint32_t> before = pixelsOf(w, r);
      CHeadlessWindow* native = nativeOf(w);
      const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0;
      for (int k = 0; k < 6; ++k) {
        input(CRawInputKind::move, cx, cy, CMouseButton::none, false, 0, 0, native);
        input(CRawInputKind::wheel, cx, cy, CMouseButton::none, false, k < 3 ? 1 : -1, 0, native);
      }
      for (int k = 0; k < 3; ++k) {
        input(CRawInputKind::move, cx, cy, CMouseButton::none, false, 0, 0, native);
        input(CRawInputKind::wheel, cx, cy, CMouseButton::none, false, -1, 0, native);
      }
      settle();
      repaint(w);
      const std::vector<uint32_t> after = pixelsOf(w, r);
      int32_t a0 = across, a1 = -1;
      for (int32_t i = 0; i < int32_t(before.size()); ++i)
        if (before[size_t(i)] != after[size_t(i)]) {
          const int32_t j = vertical ? i % r.w : i / r.w;
          a0 = std::min(a0, j), a1 = std::max(a1, j);
        }
      EXPECT_GE(a1 - a0 + 1, across / 3) << "the thumb spans " << a0 << ".." << a1 << " of " << across;
    }
    if (someShown) EXPECT_GT(sliders, 0);
  }

  // The pointer over a view of the main window, its hover shown.
  void hover(const std::string& path, double dy = 0.5) {
    const CScreenRect r = rectOf(path);
    input(CRawInputKind::move, r.x + r.w / 2, r.y + r.h * dy);
    settle();
  }
  // The pointer over paragraph i of a list of a window, its hover shown;
  // with a click, the paragraph selected.
  void hoverRow(CWindowRenderer* w, CTextView* list, int32_t i, bool andClick = false) {
    double x = 0, y = 0;
    ASSERT_TRUE(test::paragraphPoint(list, i, x, y)) << "row " << i << " out of view";
    if (andClick)
      click(x, y, CMouseButton::left, nativeOf(w));
    else
      input(CRawInputKind::move, x, y, CMouseButton::none, false, 0, 0, nativeOf(w));
    settle();
  }
  // A window opened by its button in the settings window, as a user opens
  // it (the settings window opened first when it is not).
  CWindowRenderer* fromSettings(const char* button, const char* tag) {
    CWindowRenderer* settings = opened("ui:win-settings");
    if (!settings) settings = openSettings();
    EXPECT_NE(settings, nullptr);
    if (!settings) return nullptr;
    clickIn(settings, button);
    settle();
    return opened(tag);
  }
  // Escape pressed in a window (only the press: a window it closes takes no
  // release).
  void escape(CWindowRenderer* w) {
    CRawInput in;
    in.kind = CRawInputKind::key;
    in.down = true;
    in.special = CSpecialKey::escape;
    nativeOf(w)->inject(in);
    settle();
  }
  void close(CWindowRenderer* w) {
    if (!w) return;
    EXPECT_EQ(takeAllLines(w->runEvent(CString("close-window"))), "");
    settle();
  }
};

// The main window at rest and with each hover state that shows something:
// each knob's scale (seven labels, apart, inside the window and clear of every
// readout's value), a readout, a list button.
TEST_P(WindowGallery, MainWindowAndItsHoverStates) {
  shoot(window, "main");
  // Each readout's value at rest: the box of its light pixels.
  std::vector<Rect> values;
  for (const auto& [name, v] : test::namedViewsBelow(main)) {
    if (!dynamic_cast<CReadOut*>(v) || !name.ends_with(".readout")) continue;
    const Rect r = pixelRect(v);
    int32_t x0 = r.x + r.w, y0 = r.y + r.h, x1 = -1, y1 = -1;
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) {
        const uint32_t p = at(window, x, y);
        if (std::max({p >> 16 & 255, p >> 8 & 255, p & 255}) < 160) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    ASSERT_LE(x0, x1) << name << ": no value drawn";
    values.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
  }
  ASSERT_EQ(values.size(), 4u);
  const Rect whole = pixelRect(main);
  for (const char* knob : {"gains.mix-gain", "crossover.xo-freq", "gains.lf-gain", "lfe.lfe-gain"}) {
    SCOPED_TRACE(knob);
    const std::string base = std::string(knob) + ".knob-base";
    hover(base, 0.3);
    if (knob == std::string("gains.mix-gain")) shoot(window, "main-knob-scale");
    auto* labels = view(base + ".knob-labels");
    ASSERT_NE(labels, nullptr);
    std::vector<Rect> shown;
    for (CObject* child : labels->getChildren())
      if (auto* label = dynamic_cast<CView*>(child)) {
        const Rect r = pixelRect(label);
        SCOPED_TRACE(test::text(label->getAttrString("title")) + " at " + test::text(r));
        EXPECT_FALSE(r.empty());
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= whole.w && r.y + r.h <= whole.h) << "outside the window";
        for (const Rect& value : values) EXPECT_FALSE(r.overlaps(value)) << "over the value at " << test::text(value);
        for (const Rect& other : shown) EXPECT_FALSE(r.overlaps(other)) << "over the label at " << test::text(other);
        shown.push_back(r);
      }
    EXPECT_EQ(shown.size(), 7u);
  }
  hover("crossover.xo-freq.knob-base.readout");
  shoot(window, "main-readout");
  hover("strips.outputs.object5.chn-mode");
  shoot(window, "main-list-button");
}

// The settings window, the global settings (check boxes and sliders) and
// the colour editor with a colour selected (its list's rows, and the
// sliders of what the colour lets edit).
TEST_P(WindowGallery, SettingsWindows) {
  shoot(openSettings(), "settings");
  CWindowRenderer* global = fromSettings(".windows.global-settings", "ui:win-global-settings");
  shoot(global, "global-settings");
  ASSERT_NE(global, nullptr);
  expectCheckBoxesShowTheirState(global);
  expectSlidersDrawTrackAndThumb(global);
  escape(global);
  EXPECT_EQ(opened("ui:win-global-settings"), nullptr) << "Escape leaves the global settings open";

  CWindowRenderer* colours = fromSettings(".windows.color-editor", "ui:uicolor-editor");
  ASSERT_NE(colours, nullptr);
  auto* list = in<CTextView>(colours, ".c.colors.list");
  ASSERT_NE(list, nullptr);
  clickIn(colours, ".c.colors.list");
  settle();
  hoverRow(colours, list, 3, true);
  ASSERT_EQ(list->textModel->selectedParagraph, 3);
  hoverRow(colours, list, 5);
  shoot(colours, "colour-editor");
  expectRowCoversText(colours, list, 3);
  expectRowCoversText(colours, list, 5);
  // Each row's swatch lies in its row: above the selected row, over the
  // swatch's middle, the list's field shows as it does beside the text.
  {
    list->textModel->updateLayout();
    const CTextLine* line = list->textModel->getParagraph(3).lines[0];
    const CViewAreaRect& t = list->viewArea->totalRect;
    const int32_t above = int32_t(std::lround(t.y + line->y)) - 2;
    const int32_t swatch = int32_t(std::lround(t.x + line->x + 9 * scale()));
    const int32_t beside = int32_t(std::lround(t.x + line->x + line->width)) + 3;
    EXPECT_EQ(at(colours, swatch, above), at(colours, beside, above)) << "a swatch above its row at " << swatch;
  }
  // The sliders of what a colour lets edit show: none for a custom colour
  // (its tone only), for "Flat Panels" those of its brightness.
  expectSlidersDrawTrackAndThumb(colours, false);
  hoverRow(colours, list, 8, true);
  ASSERT_NE(test::text(list->textModel->getParagraph(8).text).find("Flat Panels"), std::string::npos);
  shoot(colours, "colour-editor-flat-panels");
  expectSlidersDrawTrackAndThumb(colours, false);
}

// The preset manager with forty banks of forty presets, both lists
// scrolled to their ends, the last bank and preset selected, a row
// hovered; the confirmation box its delete button asks with.
// The lists, at every UI scale a user may choose.
class ListGallery : public WindowGallery {};

TEST_P(ListGallery, PresetManagerWithLongListsAndItsConfirmation) {
  test::storeSharedBanks(shared, 40, 40);
  CWindowRenderer* manager = fromSettings(".windows.preset-manager", "ui:win-preset-manager");
  ASSERT_NE(manager, nullptr);
  auto* banks = in<CTextView>(manager, ".c.banks.frame.list");
  auto* presets = in<CTextView>(manager, ".c.presets.frame.list");
  ASSERT_TRUE(banks && presets);
  settle();
  clickIn(manager, ".c.banks.frame.list");
  settle();
  key("", CSpecialKey::end);
  settle();
  ASSERT_EQ(banks->textModel->selectedParagraph, 41);
  double x = 0, y = 0;
  ASSERT_TRUE(test::paragraphPoint(banks, 41, x, y)) << "the last bank in view";
  ASSERT_EQ(presets->textModel->getParagraphCount(), 40);
  hoverRow(manager, presets, 0, true);
  key("", CSpecialKey::end);
  settle();
  ASSERT_EQ(presets->textModel->selectedParagraph, 39);
  hoverRow(manager, banks, 39);
  shoot(manager, "preset-manager");
  expectRowCoversText(manager, banks, 41);
  expectRowCoversText(manager, banks, 39);
  expectRowCoversText(manager, presets, 39);
  // The last row is whole above the buttons below the list.
  for (CTextView* list : {banks, presets}) {
    ASSERT_TRUE(test::paragraphPoint(list, list->textModel->getParagraphCount() - 1, x, y));
    const CTextLine* last = list->textModel->getParagraph(list->textModel->getParagraphCount() - 1).lines[0];
    const CViewAreaRect& clip = list->viewArea->clipRect;
    EXPECT_LE(list->viewArea->totalRect.y + last->y + last->height, clip.y + clip.height + 0.5) << "the last row is cut";
  }

  auto* remove = in(manager, ".c.presets.buttons.delete");
  ASSERT_NE(remove, nullptr);
  clickIn(manager, ".c.presets.buttons.delete");
  settle();

  CWindowRenderer* confirmation = opened("ui:win-confirmation");

  if (!confirmation)
    if (auto* entry = manager->getRootView()->popupWindows.find(CString("ui:win-confirmation")))
      confirmation = editor.find<CWindowRenderer>(test::text(entry->value).c_str());
  ASSERT_NE(confirmation, nullptr) << "no confirmation box";
  shoot(confirmation, "confirmation");
}

// The preset popup (a bank's presets opened beside it) and a value list,
// opened by a click on their buttons, a row hovered.
TEST_P(ListGallery, PopupLists) {
  test::storeSharedBanks(shared, 3, 4);
  const struct {
    const char* at;     // what is clicked
    const char* opener; // the view whose popup opens
    int32_t row;
    const char* name;
  } popups[] = {{"header.preset-popup", "header.preset-popup", 2, "preset-popup"},
                {"lfe.lfe-options.def-chn-mode", "lfe.lfe-options.def-chn-mode.object0.button", 1, "value-list"}};
  for (const auto& p : popups) {
    SCOPED_TRACE(p.name);
    const CScreenRect r = rectOf(p.at);
    click(r.x + r.w / 2, r.y + r.h / 2);
    settle();
    CWindowRenderer* popup = nullptr;
    CTextView* list = popupList(view(p.opener), &popup);
    ASSERT_NE(list, nullptr);
    hoverRow(popup, list, p.row);
    shoot(popup, p.name);
    expectRowCoversText(popup, list, p.row);
    if (list->textModel->selectedParagraph >= 0) expectRowCoversText(popup, list, list->textModel->selectedParagraph);
    if (p.row == 2 && std::string(p.name) == "preset-popup") {
      // A click on the bank opens its presets beside it, at its row.
      hoverRow(popup, list, p.row, true);
      CWindowRenderer* presets = nullptr;
      CTextView* sub = popupList(list, &presets);
      ASSERT_NE(sub, nullptr);
      ASSERT_EQ(sub->textModel->getParagraphCount(), 4);
      hoverRow(presets, sub, 1);
      shoot(presets, "preset-sublist");
      expectRowCoversText(presets, sub, 1);
      const CScreenRect outer = nativeOf(popup)->contentRectOnScreen(), inner = nativeOf(presets)->contentRectOnScreen();
      const double row = list->viewArea->totalRect.y + list->textModel->getParagraph(p.row).y;
      EXPECT_NEAR(inner.y, outer.y + row / nativeOf(popup)->backingScale(), 8.0) << "the presets open at their bank";
      // Beside: over the banks' right edge by the five units the sub-lists take.
      EXPECT_GE(inner.x, outer.x + outer.w - 5 * scale() - 1) << "the presets open beside the banks";
    }
    close(popup);
  }
}

// The colour scheme quick selector, without and with stored schemes: with
// none, a press opens nothing; with some, the list opens at the button and
// Escape closes it.
TEST_P(WindowGallery, QuickSelector) {
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored schemes" : "none");
    if (stored)
      ASSERT_EQ(takeAllLines(shared.folders().global().store(
                    CString("uicolor-presets-user"), test::bankListItem({{"User", {"uicolor:Night", "uicolor:Day"}}}),
                    nullptr, kAppDataList)),
                "");
    CWindowRenderer* colours = fromSettings(".windows.color-editor", "ui:uicolor-editor");
    ASSERT_NE(colours, nullptr);
    auto* selector = in(colours, ".buttons.presets");
    ASSERT_NE(selector, nullptr);
    clickIn(colours, ".buttons.presets");
    settle();
    auto* popup = selector->localPopupName ? editor.find<CWindowRenderer>(test::text(*selector->localPopupName).c_str())
                                           : nullptr;
    if (!stored) {
      EXPECT_EQ(popup, nullptr) << "an empty list opened";
      shoot(colours, "quick-selector-none");
    } else {
      ASSERT_NE(popup, nullptr);
      shoot(popup, "quick-selector");
      // Below the button, its left edge at the button's.
      const CScreenRect button = nativeOf(colours)->contentRectOnScreen();
      const Rect b = pixelRect(selector);
      const CScreenRect list = nativeOf(popup)->contentRectOnScreen();
      EXPECT_NEAR(list.x, button.x + b.x / double(nativeOf(colours)->backingScale()), 2.0);
      EXPECT_GE(list.y, button.y + (b.y + b.h) / double(nativeOf(colours)->backingScale()) - 2.0);
      EXPECT_LE(list.y, button.y + (b.y + b.h) / double(nativeOf(colours)->backingScale()) + 24.0);
      const std::string name = test::text(popup->getFullName());
      escape(popup);
      EXPECT_EQ(editor.find<CWindowRenderer>(name.c_str()), nullptr) << "Escape leaves the list open";
    }
    close(colours);
  }
}

// The error window, and the on-screen keyboard once turned on.
TEST_P(WindowGallery, ErrorWindowAndKeyboard) {
  main->showErrorPopup(CString("The preset file could not be read."), CString("Load"), false);
  settle();
  CWindowRenderer* error = opened("ui:win-error-message");
  shoot(error, "error");
  escape(error);
  EXPECT_EQ(opened("ui:win-error-message"), nullptr) << "Escape leaves the error window open";

  auto* settings = editor.find<CGlobalSettings>("ui.global-settings");
  ASSERT_NE(settings, nullptr);
  CWindowRenderer* global = fromSettings(".windows.global-settings", "ui:win-global-settings");
  ASSERT_NE(global, nullptr);
  clickIn(global, ".switches.show-virtual-keyboard");
  settle();
  ASSERT_TRUE(settings->showVirtualKeyboard);
  close(global);
  const CScreenRect readout = rectOf("crossover.xo-freq.knob-base.readout");
  click(readout.x + readout.w / 2, readout.y + readout.h / 2);
  settle();
  auto* box = editor.find<CTextView>("ui.main-window.crossover.xo-freq.knob-base.readout.temp-editbox.readout");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->localPopupName, nullptr);
  shoot(window, "main-edit-box");
  shoot(editor.find<CWindowRenderer>(test::text(*box->localPopupName).c_str()), "keyboard");
}

std::string scaleSuffix(const testing::TestParamInfo<double>& info) {
  std::string t = std::to_string(int(std::lround(info.param * 100)));
  return "x" + t;
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowGallery, testing::Values(1.0, 2.0), scaleSuffix);
INSTANTIATE_TEST_SUITE_P(Scales, ListGallery, testing::Values(0.8, 1.0, 1.75, 2.0), scaleSuffix);

} // namespace
} // namespace zel
