// Brush strokes and graph area fills against anchors timed in the same run.
//
// Stroke: a 200-point polyline across 512 x 256 at widths 2.5 and 8, drawn by
// strokePolyline, by a naive reference (16 x 16 samples a pixel of the
// distance to the polyline, over the pixels near a segment's box) and by
// cairo's stroke of the same polyline (round joins and caps, default
// anti-aliasing) into a surface of the same size. Counters: <method>_us per
// stroke and <anchor>/stroke; goals naive/stroke >= 20, cairo/stroke >= 1.0.
//
// GraphFill: fillGraph of a 512-column graph in colour-gradient mode with a
// soft edge against a plain per-pixel reference that computes each pixel's
// gradient colour and blend on its own. Goal ref/fill >= 3.
//
// Every iteration runs each method once, in an order that rotates from one
// iteration to the next, timed on the thread's CPU clock.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/CError.h"
#include "Interleave.h"
#include "Other/CBrushCache.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"

namespace {

using zel::CBitmapRect;
using zel::CLinearBitmap;

constexpr int32_t kWidth = 512, kHeight = 256;

std::vector<double> polyline() {
  std::vector<double> pts;
  for (int i = 0; i < 200; ++i) {
    const double x = 6 + i * 2.5;
    pts.push_back(x);
    pts.push_back(128 + 90 * std::sin(i * 0.07) + 12 * std::sin(i * 1.3));
  }
  return pts;
}

uint8_t blendByte(int32_t d, int32_t s, int32_t op) {
  const int32_t v = d + (((s - d) * op + 16384) >> 15);
  return uint8_t(std::clamp(v, 0, 255));
}

// The naive stroke: per pixel near a segment's box, 16 x 16 samples of the
// distance to the nearest candidate segment; the coverage blends the colour.
void naiveStroke(CLinearBitmap& b, const std::vector<double>& pts, double width, const uint8_t* color) {
  const double r = width / 2;
  const size_t n = pts.size() / 2;
  std::vector<size_t> near;
  for (int32_t y = 0; y < b.getHeight(); ++y)
    for (int32_t x = 0; x < b.getWidth(); ++x) {
      near.clear();
      for (size_t i = 0; i + 1 < n; ++i) {
        const double x0 = std::min(pts[2 * i], pts[2 * i + 2]) - r - 1, x1 = std::max(pts[2 * i], pts[2 * i + 2]) + r + 1;
        const double y0 = std::min(pts[2 * i + 1], pts[2 * i + 3]) - r - 1, y1 = std::max(pts[2 * i + 1], pts[2 * i + 3]) + r + 1;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1) near.push_back(i);
      }
      if (near.empty()) continue;
      int32_t inside = 0;
      for (int32_t sy = 0; sy < 16; ++sy)
        for (int32_t sx = 0; sx < 16; ++sx) {
          // A stroke point lies on its pixel's centre.
          const double px = x - 0.5 + (sx + 0.5) / 16, py = y - 0.5 + (sy + 0.5) / 16;
          for (size_t i : near) {
            const double ax = pts[2 * i], ay = pts[2 * i + 1], vx = pts[2 * i + 2] - ax, vy = pts[2 * i + 3] - ay;
            const double len = vx * vx + vy * vy;
            const double t = len > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len, 0.0, 1.0) : 0;
            const double dx = px - ax - t * vx, dy = py - ay - t * vy;
            if (dx * dx + dy * dy <= r * r) {
              ++inside;
              break;
            }
          }
        }
      if (!inside) continue;
      uint8_t* p = b.pixelAt(x, y);
      const int32_t op = inside * 32640 / 256;
      for (int c = 0; c < 4; ++c) p[c] = blendByte(p[c], color[c], op);
    }
}

void strokeCase(benchmark::State& state, double width) {
  static zel::CBrushCache cache;
  const std::vector<double> pts = polyline();
  zel::CShadeRamp ramp;
  ramp.build(230, 121, 51, 0.5, 1.0, 0.0);
  CLinearBitmap bitmap, naive;
  zel::dropError(bitmap.resize(kWidth, kHeight, true));
  zel::dropError(naive.resize(kWidth, kHeight, true));
  zel::CShapeFillInfo info;
  info.points = pts.data();
  info.count = int32_t(pts.size() / 2);
  info.ramp = &ramp;
  info.brush = &cache.get(width);
  info.shadeIndex = 200;
  uint8_t color[4];
  const uint32_t shade = CLinearBitmap::shadeColor(ramp, 200);
  std::memcpy(color, &shade, 4);

  std::vector<uint8_t> cairoPixels(size_t(kWidth) * kHeight * 4, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(cairoPixels.data(), CAIRO_FORMAT_ARGB32, kWidth,
                                                                 kHeight, kWidth * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgba(cr, color[2] / 255.0, color[1] / 255.0, color[0] / 255.0, 1.0);

  const std::vector<std::function<void()>> methods = {
      [&] { CLinearBitmap::strokePolyline(bitmap, info, 0, 0, {0, 0, kWidth, kHeight}); },
      [&] { naiveStroke(naive, pts, width, color); },
      [&] {
        // Cairo's pixel centres lie at half coordinates.
        cairo_move_to(cr, pts[0] + 0.5, pts[1] + 0.5);
        for (size_t i = 1; i < pts.size() / 2; ++i) cairo_line_to(cr, pts[2 * i] + 0.5, pts[2 * i + 1] + 0.5);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
      },
  };
  const char* names[] = {"stroke", "naive", "cairo"};
  const std::vector<double> ns = zel::bench::interleave(state, methods, 1);
  const double count = double(state.iterations());
  for (size_t m = 0; m < methods.size(); ++m) {
    state.counters[std::string(names[m]) + "_us"] = ns[m] / count / 1000;
    if (m > 0) state.counters[std::string(names[m]) + "/stroke"] = ns[m] / ns[0];
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The plain graph fill: each pixel's gradient value, colour and blend on
// its own, over the same columns and runs (one curve, colour mode, soft
// edge above the baseline).
void refFillGraph(CLinearBitmap& b, const zel::CShapeFillInfo& info, const uint8_t* color) {
  const double H = info.areaHeight, F = info.baselineFraction, Ce = info.edgeValue, Cb = info.baselineValue;
  const double k = std::round(info.areaTop + H * F);
  const int32_t base = std::min(32767, int32_t(std::lround(info.opacity * 32768)));
  auto rowOf = [&](int32_t i) { return int32_t(std::trunc(info.points[2 * i + 1] + 0.5)); };
  for (int32_t i = 0; i < info.count && i < b.getWidth(); ++i) {
    const int32_t own = rowOf(i), prev = i > 0 ? rowOf(i - 1) : own, next = i + 1 < info.count ? rowOf(i + 1) : own;
    int32_t top = own, bottom = own;
    const int32_t dn = std::abs(next - own), hn = (dn + 1) / 2;
    if (hn) top = std::min(top, own + (next > own ? hn - 1 : 1 - hn)), bottom = std::max(bottom, own + (next > own ? hn - 1 : 1 - hn));
    const int32_t dp = std::abs(prev - own), hp = dp + 1 - (dp + 1) / 2;
    const int32_t e = own + (prev > own ? hp - 1 : 1 - hp);
    top = std::min(top, e), bottom = std::max(bottom, e);
    const int32_t edgeTop = top - 1, n = bottom - top + 2, step = base / n;
    for (int32_t y = std::max(edgeTop, 0); y < b.getHeight(); ++y) {
      const double g = y < k ? Cb - (Cb - Ce) / (H * F) * (k - y) : Cb + (Ce - Cb) / ((1 - F) * H) * (y - k);
      uint8_t c[4];
      for (int ch = 0; ch < 3; ++ch) c[ch] = uint8_t(std::clamp(std::lround(color[ch] * g), 0L, 255L));
      c[3] = 255;
      const int32_t op = y < edgeTop + n ? (y - edgeTop) * step : base;
      uint8_t* p = b.pixelAt(i, y);
      for (int ch = 0; ch < 4; ++ch) p[ch] = op >= 32640 ? c[ch] : blendByte(p[ch], c[ch], op);
    }
  }
}

void graphFillCase(benchmark::State& state) {
  zel::CShadeRamp ramp;
  ramp.build(80, 160, 230, 0.5, 1.0, 0.0);
  std::vector<double> pts;
  for (int32_t i = 0; i < kWidth; ++i) pts.insert(pts.end(), {double(i), 60 + 40 * std::sin(i * 0.02) + 6 * std::sin(i * 0.4)});
  zel::CShapeFillInfo info;
  info.points = pts.data();
  info.count = kWidth;
  info.ramp = &ramp;
  info.shadeIndex = 180;
  info.opacity = 0.8;
  info.areaTop = 0;
  info.areaHeight = kHeight;
  info.baselineFraction = 0.9;
  info.edgeValue = 0.3;
  info.baselineValue = 1.0;
  info.antiAliasedEdge = 1;
  uint8_t color[4];
  const uint32_t shade = CLinearBitmap::shadeColor(ramp, 180);
  std::memcpy(color, &shade, 4);
  CLinearBitmap fill, ref;
  zel::dropError(fill.resize(kWidth, kHeight, true));
  zel::dropError(ref.resize(kWidth, kHeight, true));
  const std::vector<std::function<void()>> methods = {
      [&] { CLinearBitmap::fillGraph(fill, info, 0, 0, {0, 0, kWidth, kHeight}); },
      [&] { refFillGraph(ref, info, color); },
  };
  const std::vector<double> ns = zel::bench::interleave(state, methods, 4);
  const double count = double(state.iterations()) * 4;
  state.counters["fill_us"] = ns[0] / count / 1000;
  state.counters["ref_us"] = ns[1] / count / 1000;
  state.counters["ref/fill"] = ns[1] / ns[0];
}

BENCHMARK_CAPTURE(strokeCase, Stroke/w2.5, 2.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(strokeCase, Stroke/w8, 8.0)->Unit(benchmark::kMillisecond);
BENCHMARK(graphFillCase)->Name("GraphFill/512")->Unit(benchmark::kMillisecond);

} // namespace
