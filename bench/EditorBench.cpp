// The product's editor headless (Product/UserInterface.xml with the
// product's shared data, the headless window system and a manual main
// loop): layout and paint work against a full redo of the same kind,
// measured in the same run with the methods interleaved.
//
// Width: one stand-in ("header.preset-name") changes its width and the
// layout updates, against the same change laid out in full (every area
// queued for relayout, then the update). Counter width/full (goal: at most
// 0.05).
// Scale: the UI scale moves between 1 and 1.25 and the layout updates,
// against the same change laid out in full. Counter scale/full (goal: at
// most 0.6).
// Repaint/<scale>: one stand-in ("crossover.xo-freq") invalidated and
// painted, against every view invalidated and the whole window painted, at
// UI scales 1 and 2. Counter one/all (goal: at most 0.1).
// Automated: the crossover knob's value changes (as a host's automation
// moves it) and one frame paints it, against the whole window painted, at
// UI scale 1, one thread. Counter frame/all (goal: as low as it goes; the
// knob's kept static part and its underlay make the frame).
// Workers: the whole window at UI scale 2 on pixel ratio 2 painted with the
// paint pass planning for 11 processors (4 helpers) and for 1 (none), in
// wall time. Counters speedup (1 thread over 4 helpers; reported), helpers
// and tasks (the workers the pass really started).
//
// Single-thread methods are timed on the thread's CPU clock; the workers
// case on the steady clock, since its helpers run on other threads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "EditorRig.h"
#include "Interleave.h"
#include "UI/CSectorMap.h"
#include "UI/Controls/CKnob.h"

namespace {

using namespace zel;
using zel::bench::EditorRig;
using zel::bench::interleave;
using zel::bench::ok;

// A change laid out as the layout does it against the same change laid out
// in full; the counters <name>_us, full_us and <name>/full.
void againstFullLayout(benchmark::State& state, EditorRig* rig, const std::function<void()>& change, const char* name,
                       int repeats) {
  const std::vector<double> ns = interleave(state,
                                            {[&] {
                                               change();
                                               zel::dropError(rig->main->viewArea->update());
                                             },
                                             [&] {
                                               change();
                                               rig->fullRelayout();
                                             }},
                                            repeats);
  const double perCall = 1.0 / (double(state.iterations()) * repeats * 1000);
  state.counters[std::string(name) + "_us"] = ns[0] * perCall;
  state.counters["full_us"] = ns[1] * perCall;
  state.counters[std::string(name) + "/full"] = ns[0] / ns[1];
}

void widthCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  CView* v = rig ? rig->view("ui.main-window.header.preset-name") : nullptr;
  if (!v || !rig->setScale(1.0, 1.0)) return state.SkipWithError("the product editor did not open");
  bool wide = false;
  againstFullLayout(
      state, rig,
      [&] {
        wide = !wide;
        zel::dropError(v->setAttribute(CString("width"), CString(wide ? "152" : "148"), 1));
      },
      "width", 8);
}

void scaleCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  if (!rig || !rig->setScale(1.0, 1.0)) return state.SkipWithError("the product editor did not open");
  bool larger = false;
  againstFullLayout(
      state, rig,
      [&] {
        larger = !larger;
        zel::dropError(rig->root->setAttrDouble(CString("VisualScale"), larger ? 1.25 : 1.0, 1));
        ok(rig->window->runEvent(CString("update-pixel-size")));
      },
      "scale", 4);
  rig->setScale(1.0, 1.0);
}

void repaintCase(benchmark::State& state, double uiScale) {
  EditorRig* rig = EditorRig::get();
  CView* v = rig ? rig->view("ui.main-window.crossover.xo-freq") : nullptr;
  if (!v || !rig->setScale(uiScale, 1.0)) return state.SkipWithError("the product editor did not open");
  CWindowRenderer::setProcessorCount(1);
  const std::vector<double> ns =
      interleave(state, {[&] { rig->paintOne(v); }, [&] { rig->paintAll(); }}, 4);
  CWindowRenderer::setProcessorCount(0);
  rig->setScale(1.0, 1.0);
  state.counters["one_us"] = ns[0] / (double(state.iterations()) * 4 * 1000);
  state.counters["all_us"] = ns[1] / (double(state.iterations()) * 4 * 1000);
  state.counters["one/all"] = ns[0] / ns[1];
}

void automatedCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  auto* knob = rig ? dynamic_cast<CKnob*>(rig->view("ui.main-window.crossover.xo-freq.knob-base")) : nullptr;
  if (!knob || !rig->setScale(1.0, 1.0)) return state.SkipWithError("the product editor did not open");
  CWindowRenderer::setProcessorCount(1);
  const double start = knob->value;
  int32_t step = 0;
  const std::vector<double> ns = interleave(state,
                                            {[&] {
                                               // A sweep of 0.5 % steps, as automation points come.
                                               step = (step + 1) % 200;
                                               knob->value = step * 0.005;
                                               rig->paintOne(knob);
                                             },
                                             [&] { rig->paintAll(); }},
                                            4);
  knob->value = start;
  rig->paintAll();
  CWindowRenderer::setProcessorCount(0);
  state.counters["frame_us"] = ns[0] / (double(state.iterations()) * 4 * 1000);
  state.counters["all_us"] = ns[1] / (double(state.iterations()) * 4 * 1000);
  state.counters["frame/all"] = ns[0] / ns[1];
}

void workersCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  if (!rig || !rig->setScale(2.0, 2.0)) return state.SkipWithError("the product editor did not open");
  const int32_t processors[] = {1, 11};
  double seconds[2] = {0, 0};
  int32_t rotation = 0;
  for (auto _ : state) {
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t m = (k + rotation) % 2;
      CWindowRenderer::setProcessorCount(processors[m]);
      const auto start = std::chrono::steady_clock::now();
      for (int r = 0; r < 2; ++r) rig->paintAll();
      seconds[m] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ++rotation;
  }
  // What the pass plans for a whole window at this size with 4 helpers.
  CWindowRenderer::setProcessorCount(11);
  const int32_t helpers = CWindowRenderer::helperCount(CWindowRenderer::getProcessorCount());
  rig->main->invalidate();
  rig->main->invalidateDescendants();
  ok(rig->window->drainRepaints());
  uint64_t draws = 0, pixels = 0;
  for (int32_t key : rig->window->sectorMap->dirtySectors) {
    CSectorMap::CSector* sector = rig->window->sectorMap->sectorAt(key & 0xFFFF, key >> 16);
    if (!sector) continue;
    rig->window->prepareSector(*sector);
    draws += sector->drawList.size();
    pixels += uint64_t(sector->drawRect.w) * uint64_t(sector->drawRect.h);
  }
  rig->paint({0, 0, 0, 0});
  CWindowRenderer::setProcessorCount(0);
  rig->setScale(1.0, 1.0);
  state.counters["one_ms"] = seconds[0] * 1000.0 / (double(state.iterations()) * 2);
  state.counters["four_ms"] = seconds[1] * 1000.0 / (double(state.iterations()) * 2);
  state.counters["speedup"] = seconds[0] / seconds[1];
  state.counters["helpers"] = helpers;
  state.counters["tasks"] = CWindowRenderer::taskCount(helpers, draws, pixels);
}

const bool g_registered = [] {
  benchmark::RegisterBenchmark("BM_Editor/width", widthCase)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Editor/scale", scaleCase)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Editor/repaint/scale1", repaintCase, 1.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Editor/repaint/scale2", repaintCase, 2.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Editor/automated", automatedCase)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Editor/workers", workersCase)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

} // namespace
