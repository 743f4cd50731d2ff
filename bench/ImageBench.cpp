// Image blits, the resampler and the paint pass, against anchors timed in
// the same run.
//
// Blit: 60 glyph-like format 1 layers, a format 2 button and a format 4
// texture, coded, drawn into a 256 x 256 bitmap at op 32768 and 16384.
// Anchors: a plain blitter that decodes the runs pixel by pixel and picks
// the formula per pixel (ref), and for the glyphs pixman's OVER of a solid
// colour through the same coverage as an a8 mask. Counters: ref/blit and
// pixman/blit, the blitter's speed over the anchor's (goals: >= 3 and >= 1).
//
// Resample: 256 x 256 at scale 2.0 to 1.0, 1.5 and 3.0, 2 and 4 channels;
// warm (one workspace for every request) and cold (a new workspace each
// time). Anchors: a plain separable per-tap loop that evaluates the same
// windowed sinc for every tap (pertap), and for 4 channels pixman's
// separable convolution with Lanczos-3 (sampling kernel stretched when
// shrinking, reconstruction kernel when enlarging). Counters: pertap/resample
// (goal, warm: >= 8) and pixman/resample (>= 1).
//
// Blit and resample time every method once per iteration, in an order that
// rotates, on the thread's CPU clock.
//
// PaintPass: the 24 sectors of the tests' scene at scale 1.5 on 1, 2, 4 and
// 8 threads (the caller paints too), in wall time; warm (the scaled copies
// exist) and cold (a fresh scene each time, so the jobs make the copies).
// Counters: speedup<N> = time on 1 thread / time on N (goals at 4: warm >= 3,
// cold >= 2.5; bounded by the machine's free cores).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Core/RawBytes.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageResampler.h"
#include "Other/CShadeRamp.h"
#include "Support/ImageScene.h"
#include "Interleave.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapPixels.h"

namespace {

using namespace zel;
using zel::bench::interleave;

// ---- Blits ----

// The plain anchor: every pixel of every run decoded and drawn on its own,
// the formula chosen per pixel.
void plainBlit(CLinearBitmap& bitmap, const CImageBlit& blit, int32_t x, int32_t y) {
  const CImageLayerData& layer = *blit.layer;
  const uint8_t* block = layer.pixelData();
  const int32_t f = blit.format, op = blit.opacity;
  const bool partial = blit.partial;
  const int32_t opaque = CImageLayerData::opaqueBytes(f);
  for (int32_t row = 0; row < blit.height; ++row) {
    const uint32_t offset = loadU32LE(block + 2 + 4 * row);
    if (!offset) continue;
    const uint8_t* p = block + offset;
    for (int32_t col = 0; col < blit.width;) {
      uint32_t h = *p++;
      if (h & 4) h |= uint32_t(*p++) << 8;
      const int32_t n = int32_t(h >> 3), kind = int32_t(h & 3);
      for (int32_t i = 0; i < n; ++i, ++col) {
        uint8_t* d = bitmap.pixelAt(x + blit.xOffset + col, y + blit.yOffset + row);
        const uint8_t* px = kind == 1 ? p + i * f : kind == 2 ? p + i * opaque : p;
        if (kind == 0) continue;
        uint8_t s[4];
        int32_t a = 255;
        if (f == 4) std::memcpy(s, px, 4), a = kind == 1 ? px[3] : 255, s[3] = uint8_t(a);
        else std::memcpy(s, blit.shadeTable + 4 * (f == 1 ? 255 : px[0]), 4), a = kind == 1 ? px[f - 1] : 255;
        for (int c = 0; c < 4; ++c) {
          if (kind == 1) {
            if (f == 4 || (f == 2 && partial)) d[c] = blendByte(d[c], s[c], partial ? a * (op >> 8) : a * 128);
            else if (c < 3) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * int64_t(a) * (partial ? op : 1 << 15)) >> 23));
          } else if (!partial) {
            d[c] = c == 3 ? 255 : s[c];
          } else if (f == 4 || (f == 2 && kind == 2)) {
            d[c] = blendByte(d[c], s[c], op);
          } else if (c < 3) {
            d[c] = uint8_t(d[c] + (((s[c] - d[c]) * int64_t(op)) >> 15));
          }
        }
      }
      p += kind == 1 ? n * f : kind == 2 ? n * opaque : kind == 3 ? opaque : 0;
    }
  }
}

struct SBlitCase {
  const char* name;
  int32_t kind; // 0 glyphs, 1 button, 2 texture
  int32_t op;
};

void blitCase(benchmark::State& state, SBlitCase c) {
  std::vector<std::unique_ptr<CImageLayer>> layers;
  if (c.kind == 0)
    for (int32_t i = 0; i < 60; ++i) layers.push_back(test::makeRawLayer(1, 14 + i % 7, 22 + i % 5, uint32_t(i)));
  else if (c.kind == 1) layers.push_back(test::makeRawLayer(2, 120, 48, 61));
  else layers.push_back(test::makeRawLayer(4, 128, 128, 62));
  // The raw alpha grids stay for pixman's masks.
  std::vector<std::vector<uint8_t>> alpha;
  std::vector<pixman_image_t*> masks;
  for (auto& l : layers) {
    if (c.kind == 0) {
      const int32_t stride = (l->width + 3) & ~3;
      alpha.emplace_back(size_t(stride) * l->height, 0);
      for (int32_t yy = 0; yy < l->height; ++yy)
        std::memcpy(alpha.back().data() + yy * stride, l->ownPixels.getData() + yy * l->width, size_t(l->width));
      masks.push_back(pixman_image_create_bits(PIXMAN_a8, l->width, l->height,
                                               reinterpret_cast<uint32_t*>(alpha.back().data()), stride));
    }
    l->encodePixels(l->ownPixels.getData(), l->format * 8);
  }
  CShadeRamp ramp;
  ramp.build(230, 121, 51, 0.5, 1.0, 0.0);
  std::vector<CImageBlit> blits(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) prepareImageBlit(blits[i], *layers[i], ramp, false, c.op / 32768.0);
  auto placeOf = [&](size_t i) { return std::pair<int32_t, int32_t>{int32_t(20 + (i % 10) * 22), int32_t(20 + (i / 10) * 36)}; };

  CLinearBitmap bitmap;
  zel::dropError(bitmap.resize(256, 256, false));
  std::mt19937 rng(1);
  for (int32_t i = 0; i < 256 * 256 * 4; ++i) bitmap.getPixels()[i] = uint8_t(rng());
  const CBitmapRect all{0, 0, 256, 256};
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, reinterpret_cast<uint32_t*>(bitmap.getPixels()), 1024);
  const uint8_t* s = ramp.shades + 4 * 255;
  const uint16_t a16 = uint16_t(std::min(65535, c.op * 2));
  const pixman_color_t colour{uint16_t(s[0] * a16 / 255), uint16_t(s[1] * a16 / 255), uint16_t(s[2] * a16 / 255), a16};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);

  std::vector<std::function<void()>> methods{
      [&] {
        for (size_t i = 0; i < blits.size(); ++i) bitmap.blitImage(blits[i], placeOf(i).first, placeOf(i).second, all);
      },
      [&] {
        for (size_t i = 0; i < blits.size(); ++i) plainBlit(bitmap, blits[i], placeOf(i).first, placeOf(i).second);
      },
  };
  std::vector<const char*> names{"blit", "ref"};
  if (c.kind == 0) {
    methods.push_back([&] {
      for (size_t i = 0; i < blits.size(); ++i)
        pixman_image_composite32(PIXMAN_OP_OVER, solid, masks[i], dst, 0, 0, 0, 0, placeOf(i).first + blits[i].xOffset,
                                 placeOf(i).second + blits[i].yOffset, blits[i].width, blits[i].height);
    });
    names.push_back("pixman");
  }
  const int repeats = c.kind == 2 ? 4 : 16;
  const std::vector<double> ns = interleave(state, methods, repeats);
  double pixels = 0;
  for (const CImageBlit& b : blits) pixels += double(b.width) * b.height;
  for (size_t m = 0; m < ns.size(); ++m) {
    state.counters[std::string(names[m]) + "_ns"] = ns[m] / (double(state.iterations()) * repeats * pixels);
    if (m > 0) state.counters[std::string(names[m]) + "/blit"] = ns[m] / ns[0];
  }
  for (pixman_image_t* m : masks) pixman_image_unref(m);
  pixman_image_unref(solid);
  pixman_image_unref(dst);
}

// ---- Resampler ----

double lanczos(double d, double fc, double a) {
  if (std::fabs(d) < 1e-12) return 1.0;
  if (std::fabs(d) > a / fc) return 0.0;
  const double u = std::numbers::pi * fc * d;
  return std::sin(u) / u * std::sin(u / a) / (u / a);
}

// One axis of the plain anchor: every output sample sums its taps, each
// tap's weight evaluated where it is used.
void plainAxis(const float* in, int32_t n, int32_t inStep, int32_t lines, int32_t lineStep, float* out, int32_t m,
               int32_t outStep, int32_t outLineStep, int32_t ch) {
  const double step = double(n) / m, fc = step > 1 ? 1 / step : 1, a = 3.0;
  const int32_t half = int32_t(std::ceil(a / fc));
  for (int32_t l = 0; l < lines; ++l)
    for (int32_t j = 0; j < m; ++j) {
      const double p = (j + 0.5) * step - 0.5;
      const int64_t first = int64_t(std::floor(p)) - half + 1;
      float acc[8] = {};
      double sum = 0;
      for (int32_t t = 0; t < 2 * half; ++t) {
        const float w = float(lanczos(double(first + t) - p, fc, a));
        sum += w;
        const int64_t k = std::clamp<int64_t>(first + t, 0, n - 1);
        for (int32_t c = 0; c < ch; ++c) acc[c] += w * in[l * lineStep + k * inStep + c];
      }
      for (int32_t c = 0; c < ch; ++c) out[l * outLineStep + j * outStep + c] = float(acc[c] / sum);
    }
}

void plainResample(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw, int32_t dh, int32_t ch) {
  std::vector<float> in(src, src + size_t(sw) * sh * ch), mid(size_t(sw) * dh * ch), out(size_t(dw) * dh * ch);
  plainAxis(in.data(), sh, sw * ch, sw, ch, mid.data(), dh, sw * ch, ch, ch); // columns
  plainAxis(mid.data(), sw, ch, dh, sw * ch, out.data(), dw, ch, dw * ch, ch); // rows
  for (size_t i = 0; i < out.size(); ++i) dst[i] = uint8_t(std::clamp(out[i], 0.0f, 255.0f) + 0.5f);
}

struct SResampleCase {
  int32_t channels;
  double scale;
  bool warm;
};

void resampleCase(benchmark::State& state, SResampleCase c) {
  constexpr int32_t kSize = 256;
  const int32_t d = int32_t(std::lround(kSize * c.scale / 2.0));
  std::vector<uint8_t> src(size_t(kSize) * kSize * 4), dst(size_t(d) * d * 4), ref(dst.size()), pix(dst.size());
  auto layer = test::makeRawLayer(4, kSize, kSize, 5);
  std::memcpy(src.data(), layer->ownPixels.getData(), src.size());
  CImageResampler warm;
  std::vector<std::function<void()>> methods{
      [&] {
        if (c.warm) {
          warm.resample(src.data(), kSize, kSize, dst.data(), d, d, c.channels);
        } else {
          CImageResampler cold;
          cold.resample(src.data(), kSize, kSize, dst.data(), d, d, c.channels);
        }
      },
      [&] { plainResample(src.data(), kSize, kSize, ref.data(), d, d, c.channels); },
  };
  std::vector<const char*> names{"resample", "pertap"};
  pixman_image_t *pSrc = nullptr, *pDst = nullptr;
  if (c.channels == 4) {
    pSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, reinterpret_cast<uint32_t*>(src.data()), kSize * 4);
    pDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, d, d, reinterpret_cast<uint32_t*>(pix.data()), d * 4);
    const double ratio = double(kSize) / d;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(ratio), pixman_double_to_fixed(ratio));
    pixman_image_set_transform(pSrc, &t);
    pixman_image_set_repeat(pSrc, PIXMAN_REPEAT_PAD);
    int n = 0;
    const bool shrink = ratio > 1;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(shrink ? ratio : 1.0), pixman_double_to_fixed(shrink ? ratio : 1.0),
        shrink ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LANCZOS3, shrink ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LANCZOS3,
        shrink ? PIXMAN_KERNEL_LANCZOS3 : PIXMAN_KERNEL_IMPULSE, shrink ? PIXMAN_KERNEL_LANCZOS3 : PIXMAN_KERNEL_IMPULSE, 4, 4);
    pixman_image_set_filter(pSrc, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    methods.push_back([&] { pixman_image_composite32(PIXMAN_OP_SRC, pSrc, nullptr, pDst, 0, 0, 0, 0, 0, 0, d, d); });
    names.push_back("pixman");
  }
  const std::vector<double> ns = interleave(state, methods, 1);
  for (size_t m = 0; m < ns.size(); ++m) {
    state.counters[std::string(names[m]) + "_us"] = ns[m] / 1000.0 / double(state.iterations());
    if (m > 0) state.counters[std::string(names[m]) + "/resample"] = ns[m] / ns[0];
  }
  if (pSrc) pixman_image_unref(pSrc);
  if (pDst) pixman_image_unref(pDst);
}

// ---- Paint pass ----

void paintPassCase(benchmark::State& state, bool warm) {
  const int32_t threads[] = {1, 2, 4, 8};
  double seconds[4] = {};
  size_t rotation = 0;
  test::ImageScene warmScene;
  std::vector<CLinearBitmap> sectors;
  warmScene.paint(1.5, 0, sectors);
  for (auto _ : state) {
    for (size_t k = 0; k < 4; ++k) {
      const size_t m = (k + rotation) % 4;
      std::unique_ptr<test::ImageScene> cold;
      if (!warm) cold = std::make_unique<test::ImageScene>();
      test::ImageScene& scene = warm ? warmScene : *cold;
      const auto start = std::chrono::steady_clock::now();
      scene.paint(1.5, threads[m] - 1, sectors);
      seconds[m] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ++rotation;
  }
  for (size_t m = 0; m < 4; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "t%d_ms", threads[m]);
    state.counters[name] = seconds[m] * 1000.0 / double(state.iterations());
    std::snprintf(name, sizeof name, "speedup%d", threads[m]);
    if (m > 0) state.counters[name] = seconds[0] / seconds[m];
  }
}

const bool g_registered = [] {
  for (const SBlitCase& c : {SBlitCase{"glyphs", 0, 32768}, SBlitCase{"glyphs", 0, 16384}, SBlitCase{"button", 1, 32768},
                             SBlitCase{"button", 1, 16384}, SBlitCase{"texture", 2, 32768}, SBlitCase{"texture", 2, 16384}})
    benchmark::RegisterBenchmark(("BM_Blit/" + std::string(c.name) + "/op" + std::to_string(c.op)).c_str(), blitCase, c);
  for (int32_t ch : {2, 4})
    for (double s : {1.0, 1.5, 3.0})
      for (bool warm : {true, false})
        benchmark::RegisterBenchmark(("BM_Resample/ch" + std::to_string(ch) + "/to" + std::to_string(s).substr(0, 3) +
                                      (warm ? "/warm" : "/cold")).c_str(),
                                     resampleCase, SResampleCase{ch, s, warm})
            ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PaintPass/warm", paintPassCase, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_PaintPass/cold", paintPassCase, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

} // namespace
