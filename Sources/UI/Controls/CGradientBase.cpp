#include "UI/Controls/CGradientBase.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ZEL_GRADIENT_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CpuFeatures.h"
#include "Core/RoundSaturated.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewArea.h"

namespace zel {

namespace {

void splitColor(int32_t rgb, uint8_t out[3]) {
  out[0] = uint8_t(rgb >> 16);
  out[1] = uint8_t(rgb >> 8);
  out[2] = uint8_t(rgb);
}

// Beyond this factor every component multiplies to 255 anyway; it keeps
// c x f inside 32 bits.
constexpr double kMaxFactor = 256.0 * 65536.0;
// Rows kept at most (256 bytes each); a taller view makes the rest per frame.
constexpr int32_t kMaxKeptRows = 4096;

bool isZeroOpacity(double op) { return std::fabs(op) <= std::fabs(op) * 2.2204461e-16; }

// The 16.16 factor of window row r.
int32_t rowFactor(int32_t r, double top, double height, double op, double multTop, double multCenter,
                  double multBottom) {
  double t = (double(r) - top) / height;
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const double m = t < 0.5 ? multTop + 2 * t * (multCenter - multTop)
                           : multCenter * (2 - 2 * t) + multBottom * (2 * t - 1);
  const double fd = (m - 1) * (op * 65536) + 65536;
  return fd >= 0 ? int32_t(std::min(fd, kMaxFactor)) : 0;
}

#ifdef ZEL_GRADIENT_AVX2
// scaleRowSSE2's step on eight pixels; the pixels it did, a multiple of
// eight. uf is already kept to kMaxFactor.
__attribute__((target("avx2"))) int32_t scaleEightsAVX2(uint8_t* p, int32_t w, uint32_t uf) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i high = _mm256_set1_epi16(int16_t(uf >> 16));
  const __m256i low = _mm256_set1_epi16(int16_t(uf & 0xffff));
  const __m256i top = _mm256_set1_epi16(255);
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xff000000u));
  int32_t i = 0;
  for (; i + 8 <= w; i += 8, p += 32) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i cl = _mm256_unpacklo_epi8(px, zero), ch = _mm256_unpackhi_epi8(px, zero);
    __m256i vl = _mm256_add_epi16(_mm256_mullo_epi16(cl, high), _mm256_mulhi_epu16(cl, low));
    __m256i vh = _mm256_add_epi16(_mm256_mullo_epi16(ch, high), _mm256_mulhi_epu16(ch, low));
    vl = _mm256_sub_epi16(vl, _mm256_subs_epu16(vl, top));
    vh = _mm256_sub_epi16(vh, _mm256_subs_epu16(vh, top));
    const __m256i out = _mm256_packus_epi16(vl, vh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_or_si256(_mm256_and_si256(px, alpha), _mm256_andnot_si256(alpha, out)));
  }
  return i;
}
#endif

} // namespace

void CGradientBase::scaleRow(uint8_t* p, int32_t w, int32_t f) {
  // Short rows are not worth the wider kernel's set-up.
  if (w < 8 || !scaleRowAVX2(p, w, f)) scaleRowSSE2(p, w, f);
}

bool CGradientBase::scaleRowAVX2([[maybe_unused]] uint8_t* p, [[maybe_unused]] int32_t w, [[maybe_unused]] int32_t f) {
#ifdef ZEL_GRADIENT_AVX2
  if (!cpuHasAVX2()) return false;
  const int32_t done = scaleEightsAVX2(p, w, uint32_t(std::clamp(f, 0, int32_t(kMaxFactor))));
  scaleRowSSE2(p + size_t(done) * 4, w - done, f);
  return true;
#else
  return false;
#endif
}

void CGradientBase::scaleRowSSE2(uint8_t* p, int32_t w, int32_t f) {
  // Unsigned: a byte times a factor up to kMaxFactor fits 32 bits only so.
  const uint32_t uf = uint32_t(std::clamp(f, 0, int32_t(kMaxFactor)));
  int32_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step in 16-bit lanes: (c x f) >> 16 is c x (f >> 16) plus
  // the high half of c x (f & 0xffff), exactly; below 65536 for f up to
  // kMaxFactor, so it never wraps, and is then kept to 255. The fourth
  // bytes are put back.
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(int16_t(uf >> 16));
  const __m128i low = _mm_set1_epi16(int16_t(uf & 0xffff));
  const __m128i top = _mm_set1_epi16(255);
  const __m128i alpha = _mm_set1_epi32(int32_t(0xff000000u));
  auto scale = [&](__m128i c) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(c, high), _mm_mulhi_epu16(c, low));
    return _mm_sub_epi16(v, _mm_subs_epu16(v, top));
  };
  for (; i + 4 <= w; i += 4, p += 16) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i out = _mm_packus_epi16(scale(_mm_unpacklo_epi8(px, zero)), scale(_mm_unpackhi_epi8(px, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(px, alpha), _mm_andnot_si128(alpha, out)));
  }
#endif
  for (; i < w; ++i, p += 4)
    for (int32_t k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255u, (p[k] * uf) >> 16));
}

CObject* CGradientBase::create() { return createObject<CGradientBase>(); }

CError* CGradientBase::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  rgbMode = getAttrBool("is-rgb-mode");
  multTop = getAttrDouble("mult-top");
  multCenter = getAttrDouble("mult-center");
  multBottom = getAttrDouble("mult-bottom");
  splitColor(getAttrInt("color-top"), colorTop);
  splitColor(getAttrInt("color-center"), colorCenter);
  splitColor(getAttrInt("color-bottom"), colorBottom);
  return nullptr;
}

bool CGradientBase::isDrawable() {
  viewTop = viewArea ? viewArea->totalRect.y : 0.0;
  viewHeight = viewArea ? viewArea->totalRect.height : 0.0;
  opacity = effectiveDrawOpacity;
  updateRowTables();
  return true;
}

bool CGradientBase::updateRowTables() {
  const CTableKey key{viewTop, viewHeight, opacity, {multTop, multCenter, multBottom}};
  if (tablesValid && key == tableKey) return false;
  tablesValid = false;
  if (rgbMode || isZeroOpacity(opacity) || !(viewHeight > 0.0)) return false;
  // One row beyond each edge: every row further out takes its factor.
  const double first = std::floor(viewTop) - 1, last = std::ceil(viewTop + viewHeight) + 1;
  const double rows = last - first;
  if (!(rows >= 1.0 && rows <= kMaxKeptRows) || !(std::fabs(first) < 1e9)) return true;
  tableFirstRow = int32_t(first);
  tableRowCount = int32_t(rows);
  rowFactors.resize(size_t(tableRowCount));
  for (int32_t i = 0; i < tableRowCount; ++i)
    rowFactors[size_t(i)] = rowFactor(tableFirstRow + i, viewTop, viewHeight, opacity, multTop, multCenter, multBottom);
  tableKey = key;
  tablesValid = true;
  return true;
}

void CGradientBase::drawKeptRows(CLinearBitmap& bitmap, int32_t dy, const CBitmapRect& clip) const {
  for (int32_t y = clip.y; y < clip.y + clip.h; ++y) {
    const int32_t i = std::clamp(y - dy - tableFirstRow, 0, tableRowCount - 1);
    if (rowFactors[size_t(i)] != 65536) scaleRow(bitmap.pixelAt(clip.x, y), clip.w, rowFactors[size_t(i)]);
  }
}

void CGradientBase::draw(CSectorMap::CSector& sector) {
  callBitmapRoutine(sector, [this](CLinearBitmap& bitmap, int32_t, int32_t dy, const CBitmapRect& clip) {
    if (tablesValid && !rgbMode) drawKeptRows(bitmap, dy, clip);
    else drawRows(bitmap, dy, clip, viewTop, viewHeight, opacity);
  });
}

void CGradientBase::drawRows(CLinearBitmap& bitmap, int32_t dy, const CBitmapRect& clip, double top,
                             double height, double op) const {
  if (isZeroOpacity(op)) return;
  for (int32_t y = clip.y; y < clip.y + clip.h; ++y) {
    uint8_t* p = bitmap.pixelAt(clip.x, y);
    if (!rgbMode) {
      const int32_t f = rowFactor(y - dy, top, height, op, multTop, multCenter, multBottom);
      if (f != 65536) scaleRow(p, clip.w, f);
    } else {
      double t = (double(y) - dy - top) / height;
      t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
      const double u = 2 * t;
      uint8_t c[4] = {0, 0, 0, 255};
      for (int32_t k = 0; k < 3; ++k) {
        const double v = u < 1 ? colorTop[k] * (1 - u) + colorCenter[k] * u
                                : colorCenter[k] * (2 - u) + colorBottom[k] * (u - 1);
        c[k] = uint8_t(std::clamp(roundSaturated<int32_t>(v), 0, 255));
      }
      uint32_t word;
      std::memcpy(&word, c, 4);
      for (int32_t i = 0; i < clip.w; ++i, p += 4) std::memcpy(p, &word, 4);
    }
  }
}

} // namespace zel
