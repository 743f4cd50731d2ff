#include "UI/Controls/CSpotlightBase.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ZEL_SPOTLIGHT_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CpuFeatures.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"

namespace zel {

namespace {

bool sameDouble(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; }

#ifdef ZEL_SPOTLIGHT_AVX2
// blendRowSSE2's step on eight pixels (two 128-bit lanes of four); the
// pixels it did, a multiple of eight.
__attribute__((target("avx2"))) int32_t blendEightsAVX2(uint8_t* p, const int32_t* weight, int32_t count,
                                                        const uint8_t light[3]) {
  const int16_t lr = light[0], lg = light[1], lb = light[2];
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lightWords = _mm256_setr_epi16(lr, lg, lb, 0, lr, lg, lb, 0, lr, lg, lb, 0, lr, lg, lb, 0);
  const __m256i full = _mm256_set1_epi16(int16_t(-32768));
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xff000000u));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint8_t* q = p + size_t(i) * 4;
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
    // Per lane: the low half takes its first two pixels, the high half the
    // other two, each pixel's weight word in its four lanes.
    const __m256i wlo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(_mm256_unpacklo_epi32(w, w), 0), 0);
    const __m256i whi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(_mm256_unpackhi_epi32(w, w), 0), 0);
    __m256i mixed[2];
    const __m256i halves[2] = {_mm256_unpacklo_epi8(px, zero), _mm256_unpackhi_epi8(px, zero)};
    const __m256i weights[2] = {wlo, whi};
    for (int32_t h = 0; h < 2; ++h) {
      const __m256i c = halves[h], a = weights[h];
      const __m256i d = _mm256_sub_epi16(lightWords, c);
      const __m256i scaled = _mm256_mulhi_epi16(_mm256_add_epi16(d, d), a);
      const __m256i isFull = _mm256_cmpeq_epi16(a, full);
      mixed[h] = _mm256_add_epi16(c, _mm256_or_si256(_mm256_and_si256(isFull, d), _mm256_andnot_si256(isFull, scaled)));
    }
    const __m256i out = _mm256_packus_epi16(mixed[0], mixed[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q),
                        _mm256_or_si256(_mm256_and_si256(px, alpha), _mm256_andnot_si256(alpha, out)));
  }
  return i;
}
#endif

} // namespace

CObject* CSpotlightBase::create() { return createObject<CSpotlightBase>(); }

CError* CSpotlightBase::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  centerX = centerY = 0.5;
  geometryDirty = true;
  radius = 0.0;
  lastStrength = -1.0;
  brightness = getAttrDouble("brightness");
  color = nullptr;
  CView* root = rootCView ? rootCView : this;
  if (CDynamicPalette* palette = root->colors ? root->colors->getPalette() : nullptr)
    color = palette->findColor(getAttrString("color"), 0.0);
  useWindowSizeCenter = getAttrBool("use-window-size-center");
  return nullptr;
}

CError* CSpotlightBase::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  geometryDirty = true;
  return nullptr;
}

double CSpotlightBase::length(const CString& text, double reference) const {
  if (text.matchWildcard(CString("*%")))
    return text.mid(0, text.getLength() - 1).toDouble() * 0.01 * reference;
  return text.toDouble() * getUIScale();
}

void CSpotlightBase::updateGeometry() {
  geometryDirty = false;
  const CViewAreaRect own = viewArea ? viewArea->totalRect : CViewAreaRect{};
  CView* root = rootCView ? rootCView : this;
  const CViewAreaRect reference = useWindowSizeCenter && root->viewArea ? root->viewArea->totalRect : own;
  centerX = length(getAttrString("center-x"), reference.width);
  centerY = length(getAttrString("center-y"), reference.height);
  centerX += length(getAttrString("offset-x"), own.x);
  centerY += length(getAttrString("offset-y"), own.y);
  radius = length(getAttrString("radius"), std::max(own.width, own.height));
  viewLeft = own.x;
  viewTop = own.y;
  dropWeights();
}

void CSpotlightBase::updateTable() {
  double strength = color ? color->opacity * 32768.0 * brightness : 0.0;
  // Above full strength the 8-bit blend would wrap.
  strength = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 32768.0);
  if (sameDouble(lastStrength, strength)) return;
  lastStrength = strength;
  for (int32_t i = 0; i < kTableSize - 1; ++i) {
    const double x = 0.07 * i;
    table[i] = (11.768513091756 - x) * strength /
               (11.768513091756 + 0.7445819484211781 * i + (x * x + 5.82967906616499) * x * x);
  }
  table[kTableSize - 1] = strength * 0.0017196962734455372;
  for (int32_t n = 0; n < kTableSize - 1; ++n) steps[n] = table[n + 1] - table[n];
  dropWeights();
}

void CSpotlightBase::dropWeights() {
  CUnfairLockGuard guard(weightsLock);
  kept.clear();
}

std::shared_ptr<const CSpotlightBase::CWeights> CSpotlightBase::weightsOf(const CBitmapRect& rect, double cx,
                                                                          double cy) const {
  {
    CUnfairLockGuard guard(weightsLock);
    for (const auto& w : kept)
      if (w->rect.x == rect.x && w->rect.y == rect.y && w->rect.w == rect.w && w->rect.h == rect.h) return w;
  }
  auto made = std::make_shared<CWeights>();
  made->rect = rect;
  made->values.resize(size_t(rect.w) * size_t(rect.h));
  for (int32_t y = 0; y < rect.h; ++y)
    weights(rect.x, rect.y + y, rect.w, cx, cy, made->values.data() + size_t(y) * size_t(rect.w));
  CUnfairLockGuard guard(weightsLock);
  if (kept.size() >= kCachedRects) kept.erase(kept.begin());
  kept.push_back(made);
  return made;
}

bool CSpotlightBase::isDrawable() {
  if (geometryDirty) updateGeometry();
  updateTable();
  return true;
}

void CSpotlightBase::draw(CSectorMap::CSector& sector) {
  if (!color || !std::isfinite(radius) || !(radius > 0.0)) return;
  uint8_t light[3] = {255, 255, 255};
  if (color->shades) std::copy(color->shades + 4 * 255, color->shades + 4 * 255 + 3, light);
  const double cx = viewLeft + centerX, cy = viewTop + centerY;
  callBitmapRoutine(sector, [&](CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CBitmapRect& clip) {
    if (int64_t(clip.w) * clip.h > kCachedPixels) return drawPixels(bitmap, dx, dy, clip, cx, cy, light);
    const std::shared_ptr<const CWeights> w = weightsOf({clip.x - dx, clip.y - dy, clip.w, clip.h}, cx, cy);
    for (int32_t y = 0; y < clip.h; ++y)
      blendRow(bitmap.pixelAt(clip.x, clip.y + y), w->values.data() + size_t(y) * size_t(clip.w), clip.w, light);
  });
}

void CSpotlightBase::weights(int32_t x, int32_t y, int32_t count, double cx, double cy, int32_t* out) const {
  const double k = (1.5 / radius) * (1.5 / radius) * 14.285714285714285;
  const int32_t floorAlpha = int32_t(table[kTableSize - 1]);
  const double ry = double(y) - cy;
  const double ry2 = ry * ry;
  for (int32_t i = 0; i < count; ++i) {
    const double rx = double(x + i) - cx;
    const double u = (rx * rx + ry2) * k;
    if (u < 100.0) {
      const int32_t n = int32_t(u);
      out[i] = int32_t(table[n] + steps[n] * (u - n));
    } else {
      out[i] = floorAlpha;
    }
  }
}

void CSpotlightBase::blendRow(uint8_t* p, const int32_t* weight, int32_t count, const uint8_t light[3]) {
  // Short rows are not worth the wider kernel's set-up.
  if (count < 8 || !blendRowAVX2(p, weight, count, light)) blendRowSSE2(p, weight, count, light);
}

bool CSpotlightBase::blendRowAVX2([[maybe_unused]] uint8_t* p, [[maybe_unused]] const int32_t* weight,
                                  [[maybe_unused]] int32_t count, [[maybe_unused]] const uint8_t light[3]) {
#ifdef ZEL_SPOTLIGHT_AVX2
  if (!cpuHasAVX2()) return false;
  const int32_t done = blendEightsAVX2(p, weight, count, light);
  blendRowSSE2(p + size_t(done) * 4, weight + done, count - done, light);
  return true;
#else
  return false;
#endif
}

void CSpotlightBase::blendRowSSE2(uint8_t* p, const int32_t* weight, int32_t count, const uint8_t light[3]) {
  const int32_t lr = light[0], lg = light[1], lb = light[2];
  int32_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step in 16-bit lanes: with d = light - c (-255..255),
  // (d x a) >> 15 is the high half of 2d x a for a weight up to 32767; a
  // weight of 32768 (no 16-bit number) takes d whole, as the shift does.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lightWords = _mm_setr_epi16(int16_t(lr), int16_t(lg), int16_t(lb), 0, int16_t(lr), int16_t(lg),
                                            int16_t(lb), 0);
  const __m128i full = _mm_set1_epi16(int16_t(-32768));
  const __m128i alpha = _mm_set1_epi32(int32_t(0xff000000u));
  // Weight words of two pixels, each for its four bytes.
  auto spread = [](__m128i pair) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0), 0); };
  auto blendTwo = [&](__m128i c, __m128i a) {
    const __m128i d = _mm_sub_epi16(lightWords, c);
    const __m128i scaled = _mm_mulhi_epi16(_mm_add_epi16(d, d), a);
    const __m128i isFull = _mm_cmpeq_epi16(a, full);
    return _mm_add_epi16(c, _mm_or_si128(_mm_and_si128(isFull, d), _mm_andnot_si128(isFull, scaled)));
  };
  for (; i + 4 <= count; i += 4) {
    uint8_t* q = p + size_t(i) * 4;
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
    const __m128i lo = blendTwo(_mm_unpacklo_epi8(px, zero), spread(_mm_unpacklo_epi32(w, w)));
    const __m128i hi = blendTwo(_mm_unpackhi_epi8(px, zero), spread(_mm_unpackhi_epi32(w, w)));
    const __m128i out = _mm_or_si128(_mm_and_si128(px, alpha), _mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out);
  }
#endif
  // Whole pixels in and out, the fourth byte kept.
  for (; i < count; ++i) {
    uint32_t px;
    std::memcpy(&px, p + size_t(i) * 4, 4);
    const int32_t a = weight[i];
    const int32_t r = int32_t(px & 255), g = int32_t((px >> 8) & 255), b = int32_t((px >> 16) & 255);
    const uint32_t nr = uint32_t(r + (((lr - r) * a) >> 15)) & 255;
    const uint32_t ng = uint32_t(g + (((lg - g) * a) >> 15)) & 255;
    const uint32_t nb = uint32_t(b + (((lb - b) * a) >> 15)) & 255;
    px = (px & 0xff000000u) | nr | ng << 8 | nb << 16;
    std::memcpy(p + size_t(i) * 4, &px, 4);
  }
}

void CSpotlightBase::drawPixels(CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CBitmapRect& clip, double cx,
                                double cy, const uint8_t light[3]) const {
  constexpr int32_t kChunk = 256;
  int32_t alpha[kChunk];
  for (int32_t y = clip.y; y < clip.y + clip.h; ++y) {
    uint8_t* row = bitmap.pixelAt(clip.x, y);
    for (int32_t x0 = clip.x; x0 < clip.x + clip.w; x0 += kChunk) {
      const int32_t count = std::min(kChunk, clip.x + clip.w - x0);
      weights(x0 - dx, y - dy, count, cx, cy, alpha);
      blendRow(row + size_t(x0 - clip.x) * 4, alpha, count, light);
    }
  }
}

} // namespace zel
