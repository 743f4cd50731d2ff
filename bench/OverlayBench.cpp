// The painted overlays against a plain per-pixel reference of the same
// light, timed in the same run.
//
// Gradient: multiplier mode (0.9, 1.0, 1.2 at draw opacity 0.3) over the
// editor's window at 620 x 168 and at twice that, 1240 x 336, by
// CGradientBase::drawRows and by a reference that computes each pixel's
// multiplier and product in doubles. Spotlight: a light of radius 320 units
// centred off the window's top-left corner (as the product's panels place
// it) by CSpotlightBase::drawPixels and by a reference that evaluates
// I x exp(-(1.5 d / radius)^2) for each pixel and blends it in doubles.
// Counters: <method>_us per frame and ref/<method>; goal ref/<method> >= 4.
//
// Every iteration runs each method once, in an order that rotates from one
// iteration to the next, timed on the thread's CPU clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Interleave.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CSpotlightBase.h"

namespace {

using zel::CBitmapRect;
using zel::CLinearBitmap;

void fillPattern(CLinearBitmap& b) {
  for (int32_t y = 0; y < b.getHeight(); ++y)
    for (int32_t x = 0; x < b.getWidth(); ++x) {
      uint8_t* p = b.pixelAt(x, y);
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(x + y * 3);
      p[2] = uint8_t(120 + (x ^ y) % 100);
      p[3] = 255;
    }
}

void refGradient(CLinearBitmap& b, double top, double bottom, double center, double op) {
  const double h = b.getHeight();
  for (int32_t y = 0; y < b.getHeight(); ++y)
    for (int32_t x = 0; x < b.getWidth(); ++x) {
      const double t = y / h;
      const double m = t < 0.5 ? top + 2 * t * (center - top) : center * (2 - 2 * t) + bottom * (2 * t - 1);
      const double f = 1 + (m - 1) * op;
      uint8_t* p = b.pixelAt(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255.0, std::floor(p[c] * f)));
    }
}

void refSpotlight(CLinearBitmap& b, double cx, double cy, double radius, double strength, const uint8_t* light) {
  for (int32_t y = 0; y < b.getHeight(); ++y)
    for (int32_t x = 0; x < b.getWidth(); ++x) {
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      const double a = std::max(strength * std::exp(-2.25 * d2 / (radius * radius)), strength * 0.0017196962734455372);
      uint8_t* p = b.pixelAt(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + std::floor((light[c] - p[c]) * a));
    }
}

void report(benchmark::State& state, const std::vector<double>& ns, const char* name) {
  const double count = double(state.iterations());
  state.counters[std::string(name) + "_us"] = ns[0] / count / 1000;
  state.counters["ref_us"] = ns[1] / count / 1000;
  state.counters[std::string("ref/") + name] = ns[1] / ns[0];
}

// The main window's size at a scale, once for each method.
struct Frames {
  explicit Frames(int32_t scale) : w(620 * scale), h(168 * scale), clip{0, 0, w, h} {
    for (CLinearBitmap* b : {&fast, &ref}) {
      b->resize(w, h, true);
      fillPattern(*b);
    }
  }
  const int32_t w, h;
  const CBitmapRect clip;
  CLinearBitmap fast, ref;
};

void gradientCase(benchmark::State& state, int32_t scale) {
  Frames f(scale);
  auto* g = static_cast<zel::CGradientBase*>(zel::CGradientBase::create());
  g->multTop = 0.9;
  g->multCenter = 1.0;
  g->multBottom = 1.2;
  const std::vector<std::function<void()>> methods = {
      [&] { g->drawRows(f.fast, 0, f.clip, 0.0, f.h, 0.3); },
      [&] { refGradient(f.ref, 0.9, 1.2, 1.0, 0.3); },
  };
  report(state, zel::bench::interleave(state, methods, 1), "gradient");
  g->release();
}

void spotlightCase(benchmark::State& state, int32_t scale) {
  Frames f(scale);
  zel::CShadeRamp ramp;
  ramp.build(255, 240, 200, 0.5, 1.0, 0.0);
  auto* s = static_cast<zel::CSpotlightBase*>(zel::CSpotlightBase::create());
  s->color = &ramp;
  s->brightness = 0.45;
  s->radius = 320.0 * scale;
  s->geometryDirty = false;
  s->isDrawable();
  const uint8_t* light = ramp.shades + 4 * 255;
  const double cx = 0.3 * f.w, cy = 0.2 * f.h;
  const std::vector<std::function<void()>> methods = {
      [&] { s->drawPixels(f.fast, 0, 0, f.clip, cx, cy, light); },
      [&] { refSpotlight(f.ref, cx, cy, s->radius, 0.45, light); },
  };
  report(state, zel::bench::interleave(state, methods, 1), "spotlight");
  s->release();
}

void BM_OverlayGradient(benchmark::State& state) { gradientCase(state, int32_t(state.range(0))); }
void BM_OverlaySpotlight(benchmark::State& state) { spotlightCase(state, int32_t(state.range(0))); }

BENCHMARK(BM_OverlayGradient)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlaySpotlight)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
