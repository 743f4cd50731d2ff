// Text view: lists of the product's "ui:textview" (the base font at scale
// 1) in the headless product editor, 400 x 300 pixels, filled from value
// lists of one-line items.
//
// Paint: a list of 10,000 items scrolled to its middle against the same
// list of 100 items: the paint preparation (isDrawable, then the window's
// image jobs) and the drawing of the whole view into a 400 x 300 bitmap.
// Counter big/small (goal: at most 1.5): only the visible lines cost.
// Refill: the 10,000 items given again with one of them changed, against
// the first fill of an empty view (every paragraph made and laid out).
// Counter refill/first (goal: at most 0.3).
//
// Methods interleaved, on the thread's CPU clock.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "EditorRig.h"
#include "Interleave.h"
#include "UI/CLinearBitmap.h"
#include "UI/CSectorMap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CWindowSharedData.h"

namespace {

using namespace zel;
using zel::bench::EditorRig;
using zel::bench::interleave;
using zel::bench::ok;

constexpr int32_t kWidth = 400, kHeight = 300;

CStringArray itemsOf(int32_t count, int32_t changed) {
  CStringArray items;
  for (int32_t i = 0; i < count; ++i)
    items.add((std::string(i == changed ? "Changed item " : "Item ") + std::to_string(i) + " of the list").c_str());
  return items;
}

struct ListRig {
  CValueList* list = nullptr;
  CTextView* view = nullptr;
};

// A value list and a text view on it under the main window.
bool makeList(EditorRig* rig, const char* name, int32_t count, ListRig& out) {
  CObject* ui = rig->root->findObject(CString("ui"));
  const std::string listName = std::string(name) + "-items";
  if (!ok(ui->createChild(&out.list, CString("ui:value-list-manual"), CString(listName.c_str()), false, nullptr)))
    return false;
  if (!ok(out.list->setValues(itemsOf(count, -1)))) return false;
  CAttrMap pending;
  pending.findOrInsert(CString("text-source"))->value.setFromText(CString(("ui." + listName).c_str()));
  pending.findOrInsert(CString("is-paragraph-selectable"))->value.setFromText("1");
  pending.findOrInsert(CString("text-alignment"))->value.setFromText("left");
  pending.findOrInsert(CString("placement"))->value.setFromText("overlay");
  return ok(rig->main->createChild(&out.view, CString("ui:textview"), CString(name), true, &pending)) && out.view;
}

// Places the view as the layout would with its content scrolled by offset
// pixels: the lines move, the visible part stays the window's 400 x 300.
bool place(CTextView* v, double offset) {
  double widest = 0.0, h = 0.0;
  v->textModel->getTextSize(widest, h);
  const CViewAreaRect total{0, -offset, double(kWidth), std::max(h, double(kHeight))};
  const CViewAreaRect clip{0, 0, double(kWidth), double(kHeight)};
  v->viewArea->totalRect = total;
  v->viewArea->clipRect = clip;
  return ok(v->handleViewAreaUpdate(total, clip));
}

struct PaintTarget {
  PaintTarget() {
    ok(bitmap.resize(kWidth, kHeight, true));
    sector.windowRect = sector.localRect = sector.drawRect = {0, 0, kWidth, kHeight};
    sector.target = &bitmap;
  }
  CLinearBitmap bitmap;
  CSectorMap::CSector sector;
};

void paintOnce(EditorRig* rig, CTextView* v, PaintTarget& target) {
  v->invalidate();
  v->isDrawable();
  rig->main->sharedData->prepareImages(0);
  v->paint(target.sector);
}

void paintCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  static ListRig big, small;
  if (!rig || !rig->setScale(1.0, 1.0) || (!big.view && !makeList(rig, "bench-big", 10000, big)) ||
      (!small.view && !makeList(rig, "bench-small", 100, small)))
    return state.SkipWithError("the product editor did not open");
  double widest = 0.0, h = 0.0;
  big.view->textModel->getTextSize(widest, h);
  if (!place(big.view, h / 2) || !place(small.view, 0)) return state.SkipWithError("the lists could not be placed");
  PaintTarget target;
  const std::vector<double> ns =
      interleave(state, {[&] { paintOnce(rig, big.view, target); }, [&] { paintOnce(rig, small.view, target); }}, 4);
  state.counters["big_us"] = ns[0] / (double(state.iterations()) * 4 * 1000);
  state.counters["small_us"] = ns[1] / (double(state.iterations()) * 4 * 1000);
  state.counters["big/small"] = ns[0] / ns[1];
}

void refillCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  static ListRig list;
  if (!rig || !rig->setScale(1.0, 1.0) || (!list.view && !makeList(rig, "bench-refill", 10000, list)))
    return state.SkipWithError("the product editor did not open");
  const CStringArray plain = itemsOf(10000, -1), changed = itemsOf(10000, 5000);
  bool flip = false;
  const std::vector<double> ns = interleave(state,
                                            {[&] {
                                               flip = !flip;
                                               ok(list.list->setValues(flip ? changed : plain));
                                             },
                                             [&] {
                                               list.view->textModel->clearParagraphs();
                                               ok(list.view->fillFromTextSource());
                                             }},
                                            1);
  state.counters["refill_ms"] = ns[0] / (double(state.iterations()) * 1e6);
  state.counters["first_ms"] = ns[1] / (double(state.iterations()) * 1e6);
  state.counters["refill/first"] = ns[0] / ns[1];
}

} // namespace

BENCHMARK(paintCase)->Name("TextView/Paint")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(refillCase)->Name("TextView/Refill")->Unit(benchmark::kMillisecond)->MinTime(2.0);
