// Drives a small view tree with the bytes as a script: texts from a table of
// edge cases (or raw bytes) on the placement, state and input attributes of
// the views, state changes, control events, invalidations, scale changes,
// clock steps with "render" frames, colour reads and layout updates. Nothing
// may crash or reach a sanitizer, and every layout update succeeds.

#include <cstdint>
#include <cstring>
#include <string>

#include "Core/CEventRegistry.h"
#include "Support/FuzzEditorSetUp.h"
#include "Support/ManualMainLoop.h"
#include "Support/TestView.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

// A script byte modulo the table size picks the name, so inserting or reordering entries changes
// what saved inputs do.
const char* const kAttributes[] = {
    "alignment-h",     "alignment-v",     "compact-width", "compact-height",  "draw-opacity",      "inline-alignment-h",
    "inline-alignment-v", "inner-border", "is-disabled",   "is-hidden",       "is-inline-vertical", "is-new-inline-row",
    "is-visible",      "max-width",       "max-height",    "min-ratio-x",     "min-ratio-y",       "min-width",
    "min-height",      "offset-x",        "offset-y",      "opacity",         "opaque-border",     "outer-border",
    "placement",       "ratio-x",         "ratio-y",       "scroller-width",  "scroller-height",   "spread",
    "width",           "height",          "placement-match", "is-weak-hide",  "is-click-through",  "color",
};
constexpr uint32_t kAttributeCount = sizeof kAttributes / sizeof kAttributes[0];

// Mixes valid keywords with near misses such as a doubled space, numbers that overflow a double
// (1e999), the 32-bit integer limits, and paths. Some paths lead to views built below, while
// "ui.none" leads nowhere.
const char* const kTexts[] = {
    "",           "0",          "1",           "-1",          "true",        "false",       "abc",
    "1e999",      "-1e999",     "nan",         "50%",         "1e999%",      "-30%",        "compact",
    "compact 50%", "compact  50%", "compact x%", "balanced",  "full-simple", "full",        "inline",
    "top",        "left",       "right",       "bottom",      "center",      "overlay",     "window-overlay",
    "match",      "scroller-h", "scroller-v",  "scroller-p",  "LR4 T2",      "*T-1 *B+2",   "L3px",
    "auto",       "0.5",        "2147483647",  "-2147483648", "1e300",       "ui.main.a",   "ui.main",
    "ui.main.a.b", "ui.main.c", "ui.none",     "Panel",       "/Other",      "%",           "-",
};
constexpr uint32_t kTextCount = sizeof kTexts / sizeof kTexts[0];

// The picks from this table and from kEvents use the literal sizes 6 and 8, so those must change
// along with the tables. "s" is the state defined on view "a" below, and "s hover" passes two
// names at once.
const char* const kStates[] = {"s", "hover", "pushed", "s hover", "", "on"};
const char* const kEvents[] = {"mouse-enter", "mouse-exit", "mouse-press", "mouse-release", "mouse-move",
                               "mouse-cancel", "blur", "mouse-wheel"};

class Script {
public:
  Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool done() const { return m_pos >= m_size; }
  uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  // Finite numbers only, though they include zero, negatives and 1e300.
  double value() {
    static const double kValues[] = {0, -1, 1, 0.5, 3, 1e-6, 1e9, -1e9, 1e300};
    return kValues[byte() % 9];
  }
  // A text from the table, or up to 15 raw bytes (no NUL).
  std::string text() {
    const uint8_t b = byte();
    // Bytes below 200 pick from the table: 60 % 49 = 11 gives "1e999%". The rest give a raw text
    // whose length is the byte modulo 16, so 200 means 8 characters.
    if (b < 200) return kTexts[b % kTextCount];
    std::string raw;
    // Setting the lowest bit makes every character nonzero, so c_str() keeps the full length. Past
    // the end of the input the characters are all 1.
    for (int n = b % 16; n > 0; --n) raw.push_back(char(byte() | 1));
    return raw;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Fills tables shared by the whole process, so it must run once and not per input.
void setUp() {
  test::setUpFuzzEditorTables();
  check(registerCreatorTable(test::g_testViewCreatorTable) == nullptr);
}

// Frees an error the script is allowed to provoke, such as a text that an attribute rejects. Null,
// meaning success, is fine to delete. Calls that must succeed go through check() instead.
void drop(CError* e) { delete e; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static test::ManualMainLoop loop;
  // A static initialiser runs only on the first input, after the loop above it exists. The loop is
  // static too, so its clock carries on from one input to the next.
  static bool ready = (setUp(), true);
  (void)ready;

  // The object tree is built anew for each input and released at the end, so views, states and
  // colours don't leak into the next run.
  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  CObject* ui = test::addInitialised(root, "ui:ui-event-bridge", "ui", {});
  test::addInitialised(ui, "test:window-shared-data", "window-shared-data", {});
  CObject* window = test::addInitialised(ui, "core:object", "window", {});
  CObject* palette = test::addInitialised(ui, "ui:dynamic-palette", "palette", {});
  test::addInitialised(palette, "ui:dynamic-color", "Panel", {{"palette", "ui.palette"}, {"gradient-size", "2"}});
  // Index 0 is the root view "main". Views "a", "c" and "d" sit under it, "b" is under "a" and "e"
  // under "d". The script picks a view by this index.
  test::TestView* views[6];
  views[0] = dynamic_cast<test::TestView*>(test::addInitialised(
      ui, "test:view", "main",
      {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "300"}, {"height", "200"}, {"has-view-states", "true"}}));
  views[1] = dynamic_cast<test::TestView*>(
      test::addInitialised(views[0], "test:view", "a",
                           {{"placement", "inline"}, {"is-scrollable", "true"}, {"has-view-states", "true"},
                            {"width", "100"}, {"height", "50"}, {"opacity", "1"}, {"color-slots", "A|.|/B"}}));
  // Gives state "s" values that differ from the view's own, such as opacity 0.5 against 1 and
  // width 50% against 100. The durations are nonzero, so the clock steps matter to it.
  test::addInitialised(views[1], "ui:view-state", "st",
                       {{"state-name", "s"},
                        {"state-attrs", "opacity width color-state alignment-h"},
                        {"opacity", "0.5"},
                        {"width", "50%"},
                        {"color-state", "H"},
                        {"alignment-h", "right"},
                        {"duration", "0.3"},
                        {"morph-duration", "0.2"}});
  // Ties the mouse-press event to the hidden flag of view "c" and to the "pushed" state, so an
  // event on one view can affect another.
  test::addInitialised(views[1], "ui:view-command", "cmd",
                       {{"on-event", "mouse-press"}, {"toggle-attr", "is-hidden"}, {"toggle-attr-target", "ui.main.c"},
                        {"set-state", "pushed"}, {"state-target", "."}});
  test::addInitialised(views[1], "ui:view-color-slot", "slot", {{"slot-index", "3"}, {"color", "X"}});
  views[2] = dynamic_cast<test::TestView*>(
      test::addInitialised(views[1], "test:view", "b", {{"placement", "inline"}, {"width", "20"}, {"height", "20"}}));
  // Names "a" as the source of its shared color, which already exists at this point.
  views[3] = dynamic_cast<test::TestView*>(
      test::addInitialised(views[0], "test:view", "c", {{"placement", "overlay"}, {"shared-color", "ui.main.a"}}));
  views[4] = dynamic_cast<test::TestView*>(
      test::addInitialised(views[0], "test:view", "d", {{"placement", "left"}, {"is-dynamic", "true"}, {"width", "30"}}));
  views[5] = dynamic_cast<test::TestView*>(
      test::addInitialised(views[4], "test:view", "e", {{"placement", "scroller-v"}, {"unclip-level", "2"}}));
  // A failed creation or a wrong type leaves null from the cast. Checking here lets the script use
  // every entry without testing it.
  for (test::TestView* v : views) check(v != nullptr);

  Script s(data, size);
  while (!s.done()) {
    test::TestView* v = views[s.byte() % 6];
    // Values 0 and 1 both set an attribute, which gives that step two chances in nine.
    switch (s.byte() % 9) {
      case 0:
      case 1: {
        const char* name = kAttributes[s.byte() % kAttributeCount];
        drop(v->setAttribute(CString(name), CString(s.text().c_str()), 1));
        break;
      }
      case 2:
        // Leaves the repaint set in place, so it can build up over several updates until an
        // invalidation step or the end of the run takes it.
        check(views[0]->viewArea->update() == nullptr);
        break;
      case 3: {
        const CString names(kStates[s.byte() % 6]);
        const uint8_t how = s.byte();
        // The remainder picks set, unset or toggle, and bit 2 is the flag passed along. With how =
        // 4 the remainder is 1, so the states are unset with the flag on.
        drop(how % 3 == 0 ? v->setStates(names, how & 4) : how % 3 == 1 ? v->unsetStates(names, how & 4)
                                                                        : v->toggleState(names, how & 4));
        break;
      }
      case 4:
        // Moves the clock by 0 to 2550 ms before the frame is sent, so the handlers of "render"
        // see the new time. Byte 30 gives 300 ms.
        loop.advance(std::chrono::milliseconds(s.byte() * 10));
        drop(window->sendEvent(CString("render")));
        break;
      case 5: {
        // All four are read even if the next byte selects the descendants, so both choices use the
        // same number of bytes. Widths and heights can be negative or huge.
        const double x = s.value(), y = s.value(), w = s.value(), h = s.value();
        if (s.byte() & 1)
          v->invalidateRect(CViewAreaRect{x, y, w, h});
        else
          v->invalidateDescendants();
        // The caller owns the taken set and must delete it.
        delete views[0]->viewArea->graph->takeRepaintSet();
        break;
      }
      case 6: {
        CAttrMap args;
        // Only "x" is supplied, so the handlers also have to cope with the other arguments being
        // absent.
        args.findOrInsert(CString("x"))->value.setDouble(s.value());
        drop(v->runEvent(CString(kEvents[s.byte() % 8]), args));
        break;
      }
      case 7: {
        // Zero, negative and enormous scales are all possible here, while the second argument of
        // the setter stays 1.
        const double scale = s.value();
        views[0]->viewArea->scale->uiScale = scale;
        views[0]->viewArea->setUIScale(scale, 1);
        break;
      }
      case 8: {
        CViewColors* colors = v->colors.get();
        // A view may have no colours. The step then ends without reading operands, and the next
        // byte picks a view again.
        if (!colors) break;
        colors->selectState(CString(kStates[s.byte() % 6]));
        // The signed index runs from -128 to 127, so lookups go below zero as well as far beyond
        // the few slots defined above.
        volatile const void* p = colors->getColor(int8_t(s.byte()));
        p = colors->getSlotColor(int8_t(s.byte()));
        (void)p;
        break;
      }
    }
  }
  // Lays out the final state once more, so changes made after the last layout step are exercised
  // before the tree goes away.
  check(views[0]->viewArea->update() == nullptr);
  delete views[0]->viewArea->graph->takeRepaintSet();
  // Gives up the reference from create(). The pointers in views must not be used after this.
  root->release();
  return 0;
}
