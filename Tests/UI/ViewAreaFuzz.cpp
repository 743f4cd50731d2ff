// Drives a small tree of view areas with the bytes as a script of setter
// calls (finite and non-finite values), area creation and removal, match
// targets, scale changes, re-measure requests and updates. Nothing may crash
// or reach a sanitizer, every update succeeds, and after each one the
// relayout, changed and re-measure sets are empty.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "UI/CViewArea.h"

namespace {

using zel::CViewArea;

// Aborts instead of using assert, so the check still works in a build with NDEBUG and the fuzzer
// sees a failed check as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// Reads the input front to back without copying it, so the data must outlive the script. Reading
// past the end yields zeros, so a step that starts on the last bytes still completes with zero
// operands.
class Script {
public:
  Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool done() const { return m_pos >= m_size; }
  uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  // A value from a table of edge values, or eight raw bytes.
  double value() {
    static const double kValues[] = {0,
                                     -0.0,
                                     1,
                                     -1,
                                     0.5,
                                     2.5,
                                     -2.5,
                                     10,
                                     100,
                                     400,
                                     1e-300,
                                     1e300,
                                     -1e300,
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()};
    const uint8_t b = byte();
    // The low four bits pick the table entry and the high four a factor from 1 to 15. Byte 0x29 is
    // entry 9 times 3, so 1200. Infinities and NaN stay as they are, and 1e300 times 15 is still
    // finite.
    if (b < 0xF0) return kValues[b % (sizeof kValues / sizeof kValues[0])] * (b / 16 + 1);
    // Bytes from 0xF0 up are followed by eight bytes taken as the bits of a double, which reaches
    // subnormals and NaN patterns that the table lacks.
    double v = 0;
    uint8_t raw[8];
    for (uint8_t& r : raw) r = byte();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

constexpr size_t kMaxAreas = 12;

// Owns every area through plain pointers. The root stays at index 0 until destruction, so the list
// is never empty and the modulo in pick() never divides by zero.
struct Tree {
  zel::CViewAreaUpdateHandler handler;
  std::vector<CViewArea*> areas; // creation order; the root first

  Tree() { areas.push_back(new CViewArea(&handler, nullptr, false)); }
  ~Tree() {
    while (areas.size() > 1) removeSubtree(areas.back());
    // Only the root is left here. Areas are appended after their parents, so the loop above takes
    // leaves from the back of the list.
    delete areas[0];
  }
  CViewArea* pick(Script& s) { return areas[s.byte() % areas.size()]; }
  // Children go first, as the view tree releases them.
  void removeSubtree(CViewArea* a) {
    while (a->children.count > 0) removeSubtree(a->children[a->children.count - 1]);
    // The pointer leaves the list before the area is deleted, so pick() can't return a freed area.
    // An area is listed once, so skipping an element after the erase does no harm.
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i] == a) areas.erase(areas.begin() + long(i));
    delete a;
  }
  // A null result from the root's update means success. A set that was never created counts as
  // empty, just like one with no areas.
  void update() {
    CViewArea* root = areas[0];
    check(root->update() == nullptr);
    const zel::CViewAreaGraph& g = *root->graph;
    for (const zel::CViewAreaGraph::AreaSet* set : {g.getRelayoutSet(), g.getChangedSet(), g.getRemeasureSet()})
      check(!set || set->areas.count == 0);
    delete root->graph->takeRepaintSet(); // the paint pass would drain it
  }
};

// Uses up at least one byte per call, so an input of n bytes runs at most n steps. Operations 0 to
// 12 have their own case and 13 is the update.
void step(Tree& t, Script& s) {
  const uint8_t op = s.byte() % 14;
  switch (op) {
  case 0: {
    // At the limit the step ends before reading operands, so the next byte is taken as a new
    // operation.
    if (t.areas.size() >= kMaxAreas) break;
    CViewArea* parent = t.pick(s);
    // One byte gives both the constructor flag (top bit) and the placement, 0 to 12. For 0x80 the
    // flag is set and the placement is 128 % 13 = 11.
    const uint8_t b = s.byte();
    CViewArea* a = new CViewArea(&t.handler, parent, b & 0x80);
    t.areas.push_back(a);
    a->setPlacement(b % 13);
    break;
  }
  case 1: {
    CViewArea* a = t.pick(s);
    // The root is left alone, since the other steps and the destructor rely on areas[0].
    if (a != t.areas[0]) t.removeSubtree(a);
    break;
  }
  case 2: {
    CViewArea* a = t.pick(s);
    const uint8_t which = s.byte() % 24;
    // Read before the switch, so setters without an argument use up the same bytes as the others
    // and the script keeps one layout for this operation.
    const double v = s.value();
    switch (which) {
    case 0: a->setWidth(v); break;
    case 1: a->setHeight(v); break;
    case 2: a->setWidthBalanced(); break;
    case 3: a->setHeightBalanced(); break;
    case 4: a->setWidthCompact(); break;
    case 5: a->setHeightCompact(); break;
    case 6: a->setWidthCompactPercent(v); break;
    case 7: a->setHeightCompactPercent(v); break;
    case 8: a->setWidthFullSimple(); break;
    case 9: a->setHeightFullSimple(); break;
    case 10: a->setWidthPercent(v); break;
    case 11: a->setHeightPercent(v); break;
    case 12: a->setMinWidth(v); break;
    case 13: a->setMinHeight(v); break;
    case 14: a->setMinWidthBalanced(); break;
    case 15: a->setMinHeightCompact(); break;
    case 16: a->setMinWidthPercent(v); break;
    case 17: a->setMaxHeight(v); break;
    case 18: a->setMaxWidthPercent(v); break;
    case 19: a->setCompactWidth(v); break;
    case 20: a->setCompactHeight(v); break;
    case 21: a->setMinHeightBalanced(); break;
    case 22: a->setMinWidthCompact(); break;
    default: a->setMaxHeightPercent(v); break;
    }
    break;
  }
  case 3: {
    CViewArea* a = t.pick(s);
    const uint8_t which = s.byte() % 8;
    const double v = s.value();
    // Relies on the four inner border quantities being consecutive, and the four outer ones too. A
    // selector of 6 gives qOuterBorderBottom + 2.
    if (which < 4) a->setQuantity(CViewArea::qInnerBorderBottom + which, true, false, v);
    else a->setQuantity(CViewArea::qOuterBorderBottom + which - 4, true, true, v);
    break;
  }
  case 4: {
    CViewArea* a = t.pick(s);
    const uint8_t which = s.byte() % 8;
    const double v = s.value();
    switch (which) {
    case 0: a->setScrollerWidth(v); break;
    case 1: a->setScrollerHeight(v); break;
    case 2: a->setOffsetX(v); break;
    case 3: a->setOffsetY(v); break;
    case 4: a->setRatioX(v); break;
    case 5: a->setRatioY(v); break;
    case 6: a->setMinRatioX(v); break;
    default: a->setMinRatioY(v); break;
    }
    break;
  }
  case 5: {
    CViewArea* a = t.pick(s);
    const uint8_t which = s.byte() % 6;
    // The cast makes the value signed, -128 to 127, so byte 0xFF becomes -1. The two flag setters
    // use only its lowest bit.
    const int32_t v = int8_t(s.byte());
    switch (which) {
    case 0: a->setAlignmentH(v); break;
    case 1: a->setAlignmentV(v); break;
    case 2: a->setInlineAlignmentH(v); break;
    case 3: a->setInlineAlignmentV(v); break;
    case 4: a->setInlineVertical(v & 1); break;
    default: a->setNewInlineRow(v & 1); break;
    }
    break;
  }
  case 6: t.pick(s)->setShown(s.byte() & 1); break;
  // The remainder keeps the sign, so this passes -15 to 15, a wider range than the 0 to 12 used at
  // creation.
  case 7: t.pick(s)->setPlacement(int8_t(s.byte()) % 16); break;
  case 8: {
    CViewArea* a = t.pick(s);
    const uint8_t b = s.byte();
    // The target can be the area itself, an ancestor or a descendant, so matches can form cycles.
    // A target may also be removed later while still in use.
    a->setMatchTarget(b & 0x80 ? nullptr : t.areas[b % t.areas.size()]);
    break;
  }
  case 9: {
    // Read into a local first because C++ leaves the order of evaluating call arguments open, and
    // the same bytes must give the same two scales.
    const double scale = s.value();
    t.areas[0]->setUIScale(scale, s.value());
    break;
  }
  case 10: {
    CViewArea* a = t.pick(s);
    const uint8_t which = s.byte() % 5;
    if (which == 4) {
      a->setUnclipLevel(int8_t(s.byte()) % 4);
      break;
    }
    const double v = s.value();
    if (which == 0) a->setSpreadBottom(v);
    else if (which == 1) a->setSpreadLeft(v);
    else if (which == 2) a->setSpreadRight(v);
    else a->setSpreadTop(v);
    break;
  }
  case 11: {
    CViewArea* a = t.pick(s);
    // Goes straight to the graph without changing a property. The next update has to empty this
    // set as well.
    a->graph->addRemeasureArea(a);
    break;
  }
  case 12: {
    CViewArea* a = t.pick(s);
    a->setOpaqueBorder(true, s.value(), s.value(), s.value(), s.value());
    // Works on a copy of the rectangle, which may predate the latest setters because no update is
    // forced here.
    zel::CViewAreaRect r = a->totalRect;
    a->applyOpaqueBorder(r);
    break;
  }
  default: t.update(); break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Script s(data, size);
  Tree t;
  while (!s.done()) step(t, s);
  // Lays out whatever the last setters changed, even if the script never asked for an update. An
  // empty input still updates a lone root.
  t.update();
  return 0;
}
