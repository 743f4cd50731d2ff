// What a repaint costs through the X11 backend (zel_x11_bench, under
// xvfb-run): the product's editor in a window of the X11 window system on
// the display, against the same editor in a headless window, at UI scale 1
// and pixel ratio 1, 1.5 or 2 (the host's content scale). Each repaint is every
// view invalidated and the whole window painted: headless through "paint",
// on X11 as the backend does it, the window invalidated and a dispatch pass
// (the expose delivered, painted, converted, put with MIT-SHM where the
// server offers it, flushed). Methods interleaved, timed on the thread's CPU
// clock. Counters headless_us, x11_us and x11/headless (goal: at most 1.5),
// shm (1 when the puts went through MIT-SHM).
// BM_EditorX11/convertRow/<width>: the row conversion to the server's usual
// layout, the AVX2 kernel against the plain one (avx2/plain), at a knob's
// width (74), 128 and a window's (600).

#include <benchmark/benchmark.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EditorRig.h"
#include "Interleave.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/CX11WindowSystem.h"

namespace {

using namespace zel;
using zel::bench::EditorRig;
using zel::bench::interleave;

CX11WindowSystem* g_x11 = nullptr;

// The X11 editor; null when it did not open or its window is not shown.
EditorRig* x11Rig() {
  static EditorRig* rig = [] {
    EditorRig::get();
    g_x11 = new CX11WindowSystem();
    EditorRig* r = EditorRig::open(*g_x11);
    auto* native = r ? dynamic_cast<CX11Window*>(r->window->nativeWindow) : nullptr;
    if (!native) return static_cast<EditorRig*>(nullptr);
    for (int i = 0; i < 300 && !native->isShown(); ++i) {
      pollfd fd{g_x11->eventDescriptor(), POLLIN, 0};
      poll(&fd, 1, 10);
      g_x11->dispatchPending();
    }
    return native->isShown() ? r : nullptr;
  }();
  return rig;
}

// Every view invalidated, the window's whole area (its size) told, and one
// dispatch pass.
void repaintX11(EditorRig* rig, const CScreenRect& area) {
  rig->main->invalidate();
  rig->main->invalidateDescendants();
  rig->window->nativeWindow->invalidate(area);
  g_x11->dispatchPending();
}

void repaintCase(benchmark::State& state, double pixelRatio) {
  EditorRig* x11 = x11Rig();
  EditorRig* headless = EditorRig::get();
  if (!x11 || !headless) return state.SkipWithError("the product editor did not open on the display");
  if (!headless->setScale(1.0, pixelRatio) || !x11->setScale(1.0, pixelRatio))
    return state.SkipWithError("the editor did not take the scale");
  const CScreenRect r = x11->window->nativeWindow->contentRectOnScreen();
  CWindowRenderer::setProcessorCount(1);
  const uint32_t before = x11->window->paintCount;
  const std::vector<double> ns = interleave(state, {[&] { headless->paintAll(); }, [&] { repaintX11(x11, {0, 0, r.w, r.h}); }}, 4);
  CWindowRenderer::setProcessorCount(0);
  if (uint64_t(x11->window->paintCount - before) < uint64_t(state.iterations()) * 4)
    return state.SkipWithError("the X11 window did not paint every repaint");
  const double perCall = 1.0 / (double(state.iterations()) * 4 * 1000);
  state.counters["headless_us"] = ns[0] * perCall;
  state.counters["x11_us"] = ns[1] * perCall;
  state.counters["x11/headless"] = ns[1] / ns[0];
  state.counters["shm"] = dynamic_cast<CX11Window*>(x11->window->nativeWindow)->drawSurface().usesSharedMemory();
}

void convertRowCase(benchmark::State& state, size_t width) {
  const CX11PixelFormat format;
  std::vector<uint8_t> in(width * 4), out(width * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 37);
  if (!CX11DrawSurface::convertRowAVX2(format, in.data(), out.data(), width))
    return state.SkipWithError("the processor has no AVX2");
  const std::vector<double> ns = interleave(
      state,
      {[&] { CX11DrawSurface::convertRowPlain(format, in.data(), out.data(), width); },
       [&] { CX11DrawSurface::convertRowAVX2(format, in.data(), out.data(), width); }},
      64);
  state.counters["plain_ns"] = ns[0] / (double(state.iterations()) * 64);
  state.counters["avx2_ns"] = ns[1] / (double(state.iterations()) * 64);
  state.counters["avx2/plain"] = ns[1] / ns[0];
}

const bool g_registered = [] {
  benchmark::RegisterBenchmark("BM_EditorX11/convertRow/74", convertRowCase, size_t(74));
  benchmark::RegisterBenchmark("BM_EditorX11/convertRow/128", convertRowCase, size_t(128));
  benchmark::RegisterBenchmark("BM_EditorX11/convertRow/600", convertRowCase, size_t(600));
  benchmark::RegisterBenchmark("BM_EditorX11/repaint/ratio1", repaintCase, 1.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_EditorX11/repaint/ratio1.5", repaintCase, 1.5)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_EditorX11/repaint/ratio2", repaintCase, 2.0)->Unit(benchmark::kMicrosecond);
  return true;
}();

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "zel_x11_bench: no display (run it under xvfb-run)\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
