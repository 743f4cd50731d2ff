// The software bitmap's fills, blends, copies, exclusive-or and brighten at
// 512 x 512 and 61 x 37 against anchors timed in the same run: the plain
// per-byte reference of the tests (Tests/Support/BitmapReference.cpp, built
// here without vectorisation), pixman's OVER of a solid colour of alpha op
// (the same blend; for blends the source through a constant mask of alpha
// op) and memcpy for the copies.
//
// Every iteration runs each method once, in an order that rotates from one
// iteration to the next, and times each on the thread's CPU clock, repeated
// to about 256 K pixels a timing. Counters: <method>_ns per pixel, and
// <anchor>/bitmap, the bitmap's speed over the anchor's. Goals at 512 x 512:
// partial fills and blends ref/bitmap >= 4 and pixman/bitmap >= 0.8; copies
// (copyRect, and the opaque blends, which copy) memcpy/bitmap >= 0.9. The
// bitmap uses the kernels the processor has (SSSE3 here, else SSE2); the
// /sse2 cases force the SSE2 kernels.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/CError.h"
#include "Other/CShadeRamp.h"
#include "Support/BitmapReference.h"
#include "Interleave.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapKernels.h"

namespace {

using zel::CBitmapRect;
using zel::CLinearBitmap;
using zel::test::RefBitmap;

enum class EOp { fillRect, blendRect, blend, copyRect, xorRect, brighten };

struct SCase {
  const char* name;
  EOp op;
  int32_t opacity; // in 1/32768
  bool sse2 = false;
};

void randomize(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
}

// Pixman over the bitmap's pixels, as a8r8g8b8 (x8r8g8b8 for the source):
// pixman's fast paths serve that byte order, and which channel a byte is
// does not change the work.
pixman_image_t* wrap(CLinearBitmap& b, pixman_format_code_t format) {
  return pixman_image_create_bits(format, b.getWidth(), b.getHeight(), reinterpret_cast<uint32_t*>(b.getPixels()),
                                  b.getStride());
}

void bitmapCase(benchmark::State& state, SCase c) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  const int repeats = std::max(1, (256 * 1024) / (w * h));
  const zel::CLinearBitmapKernels& saved = zel::linearBitmapKernels();
  if (c.sse2) zel::useLinearBitmapKernels(zel::g_linearBitmapKernelsSSE2);

  CLinearBitmap dst, src, copy;
  zel::dropError(dst.resize(w, h, false));
  zel::dropError(src.resize(w, h, false));
  randomize(dst.getPixels(), size_t(dst.getStride()) * h, 1);
  randomize(src.getPixels(), size_t(src.getStride()) * h, 2);
  zel::dropError(copy.resize(w, h, false));
  RefBitmap refDst = zel::test::refOf(dst), refSrc = zel::test::refOf(src);
  zel::CShadeRamp ramp;
  ramp.build(230, 121, 51, 0.5, 1.0, 0.0);
  const uint32_t shade = 200;
  const double opacity = c.opacity / 32768.0;
  // Fills and partial rectangles leave a one-pixel border: rows and tails.
  const CBitmapRect rect = c.op == EOp::blend ? CBitmapRect{0, 0, w, h} : CBitmapRect{1, 1, w - 2, h - 2};
  const double pixels = double(c.op == EOp::blend || c.op == EOp::brighten ? w * h : rect.w * rect.h);

  // The anchors.
  pixman_image_t* pDst = wrap(dst, PIXMAN_a8r8g8b8);
  pixman_image_t* pSrc = wrap(src, PIXMAN_x8r8g8b8);
  const uint16_t alpha = uint16_t(std::min(65535, c.opacity * 2));
  const uint8_t* s = ramp.shades + 4 * shade;
  const pixman_color_t solidColor{uint16_t(s[0] * alpha / 255), uint16_t(s[1] * alpha / 255),
                                  uint16_t(s[2] * alpha / 255), alpha};
  const pixman_color_t maskColor{0, 0, 0, alpha};
  pixman_image_t* solid = pixman_image_create_solid_fill(&solidColor);
  pixman_image_t* mask = pixman_image_create_solid_fill(&maskColor);
  const bool copies = c.op == EOp::copyRect || ((c.op == EOp::blendRect || c.op == EOp::blend) && c.opacity >= 32640);

  std::vector<std::function<void()>> methods;
  std::vector<const char*> names;
  auto add = [&](const char* name, std::function<void()> fn) {
    names.push_back(name);
    methods.push_back(std::move(fn));
  };
  switch (c.op) {
  case EOp::fillRect:
    add("bitmap", [&] { dst.fillRect(rect, ramp, shade, opacity); });
    add("ref", [&] { zel::test::refFillRect(refDst, rect, ramp, shade, opacity); });
    add("pixman", [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, pDst, 0, 0, 0, 0, rect.x, rect.y, rect.w, rect.h);
    });
    break;
  case EOp::blendRect:
  case EOp::blend:
    if (c.op == EOp::blend) {
      add("bitmap", [&] { dst.blend(src, opacity); });
      add("ref", [&] { zel::test::refBlend(refDst, refSrc, opacity); });
    } else {
      add("bitmap", [&] { dst.blendRect(src, rect, opacity); });
      add("ref", [&] { zel::test::refBlendRect(refDst, refSrc, rect, opacity); });
    }
    add("pixman", [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, pSrc, mask, pDst, rect.x, rect.y, 0, 0, rect.x, rect.y, rect.w, rect.h);
    });
    break;
  case EOp::copyRect:
    add("bitmap", [&] { copy.copyRect(src, rect); });
    add("ref", [&] { zel::test::refCopyRect(refDst, refSrc, rect); });
    break;
  case EOp::xorRect:
    add("bitmap", [&] { dst.xorRect(rect, 255, 255, 255, 64); });
    add("ref", [&] { zel::test::refXorRect(refDst, rect, 255, 255, 255, 64); });
    break;
  case EOp::brighten:
    add("bitmap", [&] { dst.brighten(); });
    add("ref", [&] { zel::test::refBrighten(refDst); });
    break;
  }
  if (copies) {
    add("memcpy", [&] {
      for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
        std::memcpy(copy.pixelAt(rect.x, y), src.pixelAt(rect.x, y), size_t(rect.w) * 4);
    });
  }

  const std::vector<double> ns = zel::bench::interleave(state, methods, repeats);
  const double total = double(state.iterations()) * repeats * pixels;
  for (size_t m = 0; m < methods.size(); ++m) {
    state.counters[std::string(names[m]) + "_ns"] = ns[m] / total;
    if (m > 0) state.counters[std::string(names[m]) + "/bitmap"] = ns[m] / ns[0];
  }
  pixman_image_unref(mask);
  pixman_image_unref(solid);
  pixman_image_unref(pSrc);
  pixman_image_unref(pDst);
  zel::useLinearBitmapKernels(saved);
}

const bool g_registered = [] {
  const SCase cases[] = {
      {"fillRect/op16384", EOp::fillRect, 16384},      {"fillRect/opaque", EOp::fillRect, 32768},
      {"blendRect/op16384", EOp::blendRect, 16384},    {"blendRect/opaque", EOp::blendRect, 32768},
      {"blend/op16384", EOp::blend, 16384},            {"blend/opaque", EOp::blend, 32768},
      {"copyRect", EOp::copyRect, 32768},              {"xorRect", EOp::xorRect, 32768},
      {"brighten", EOp::brighten, 32768},              {"fillRect/op16384/sse2", EOp::fillRect, 16384, true},
      {"blendRect/op16384/sse2", EOp::blendRect, 16384, true},
  };
  for (const SCase& c : cases)
    benchmark::RegisterBenchmark((std::string("BM_Bitmap_") + c.name).c_str(), bitmapCase, c)
        ->Args({512, 512})
        ->Args({61, 37});
  return true;
}();

} // namespace
