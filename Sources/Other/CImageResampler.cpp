#include "Other/CImageResampler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CMemPool.h"

namespace zel {

namespace {

// Bytes of source plus intermediate rows a strip aims at.
constexpr double kStripBudget = 5500000.0;
// Most floats of converted source rows one strip may hold.
constexpr int64_t kLineBudget = int64_t(1) << 21;

const CResampleParams& defaultParams() {
  static const CResampleParams params;
  return params;
}

// The step rules of one axis; false for values no plan can take.
bool axisSampling(double step, double offset, int32_t n, int32_t m, double& outStep, double& outOffset) {
  if (step < 0) {
    step = -step;
  } else {
    if (step == 0) step = double(n) / m;
    offset += step / 2 - 0.5;
  }
  outStep = step;
  outOffset = offset;
  // Positions stay well inside 32 bits.
  return std::isfinite(step) && std::isfinite(offset) && step > 0 && step < 1e6 &&
         std::fabs(offset) + step * m < 1e9;
}

uint8_t toByte(float v) {
  v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
  return uint8_t(int32_t(v + 0.5f));
}

void storeBytes4(uint8_t* out, __m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  const int32_t bytes = _mm_cvtsi128_si32(i);
  std::memcpy(out, &bytes, 4);
}

float lane(__m128 v, int i) {
  float f[4];
  _mm_storeu_ps(f, v);
  return f[i];
}

// Row of w x ch bytes to floats.
void convertRow(const uint8_t* src, float* out, int64_t count) {
  int64_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
  for (; i < count; ++i) out[i] = float(src[i]);
}

// out[x] = sum over t of k[t * ch] * rows[t * rowFloats + x], t ascending;
// tap by tap over the whole row, so that every pass streams one row.
void verticalRow(const float* k, int32_t taps, int32_t ch, const float* rows, int64_t rowFloats, float* out) {
  const float k0 = k[0];
  int64_t x = 0;
  for (; x + 4 <= rowFloats; x += 4) _mm_storeu_ps(out + x, _mm_mul_ps(_mm_set1_ps(k0), _mm_loadu_ps(rows + x)));
  for (; x < rowFloats; ++x) out[x] = k0 * rows[x];
  for (int32_t t = 1; t < taps; ++t) {
    const float kt = k[t * ch];
    const __m128 kv = _mm_set1_ps(kt);
    const float* row = rows + t * rowFloats;
    x = 0;
    for (; x + 8 <= rowFloats; x += 8) {
      _mm_storeu_ps(out + x, _mm_add_ps(_mm_loadu_ps(out + x), _mm_mul_ps(kv, _mm_loadu_ps(row + x))));
      _mm_storeu_ps(out + x + 4, _mm_add_ps(_mm_loadu_ps(out + x + 4), _mm_mul_ps(kv, _mm_loadu_ps(row + x + 4))));
    }
    for (; x + 4 <= rowFloats; x += 4)
      _mm_storeu_ps(out + x, _mm_add_ps(_mm_loadu_ps(out + x), _mm_mul_ps(kv, _mm_loadu_ps(row + x))));
    for (; x < rowFloats; ++x) out[x] += kt * row[x];
  }
}

void horizontalRow(const CResampleAxis& axis, const CResampleKernel& kernel, int32_t dw, int32_t ch, const float* row,
                   uint8_t* out) {
  const int32_t taps = kernel.taps, groups = kernel.rowLength / 4;
  for (int32_t j = 0; j < dw; ++j) {
    const float* k = axis.entries[j].kernel;
    const float* p = row + axis.entries[j].index * ch;
    if (ch == 4) {
      // Even and odd taps in two sums (taps is even), which keeps two
      // additions in flight.
      __m128 even = _mm_setzero_ps(), odd = _mm_setzero_ps();
      for (int32_t t = 0; t < taps; t += 2) {
        even = _mm_add_ps(even, _mm_mul_ps(_mm_load_ps(k + 4 * t), _mm_loadu_ps(p + 4 * t)));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_load_ps(k + 4 * t + 4), _mm_loadu_ps(p + 4 * t + 4)));
      }
      storeBytes4(out + 4 * int64_t(j), _mm_add_ps(even, odd));
    } else if (ch == 1 || ch == 2) {
      // The row is padded with zero taps; the floats read past the last tap
      // are finite (the next row or the zeroed slack).
      __m128 acc = _mm_setzero_ps(), acc2 = _mm_setzero_ps();
      int32_t g = 0;
      for (; g + 2 <= groups; g += 2) {
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(k + 4 * g), _mm_loadu_ps(p + 4 * g)));
        acc2 = _mm_add_ps(acc2, _mm_mul_ps(_mm_load_ps(k + 4 * g + 4), _mm_loadu_ps(p + 4 * g + 4)));
      }
      if (g < groups) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(k + 4 * g), _mm_loadu_ps(p + 4 * g)));
      acc = _mm_add_ps(acc, acc2);
      const __m128 pairs = _mm_add_ps(acc, _mm_movehl_ps(acc, acc)); // (0+2, 1+3)
      if (ch == 2) {
        out[2 * int64_t(j)] = toByte(lane(pairs, 0));
        out[2 * int64_t(j) + 1] = toByte(lane(pairs, 1));
      } else {
        out[j] = toByte(lane(pairs, 0) + lane(pairs, 1));
      }
    } else {
      for (int32_t c = 0; c < ch; ++c) {
        float acc = 0.0f;
        for (int32_t t = 0; t < taps; ++t) acc += k[t * ch + c] * p[t * ch + c];
        out[int64_t(j) * ch + c] = toByte(acc);
      }
    }
  }
}

} // namespace

CImageResampler::Buffer::~Buffer() {
  if (data) poolFree(data);
}

bool CImageResampler::Buffer::reserve(int64_t n) {
  if (n <= capacity) return false;
  if (data) poolFree(data);
  data = static_cast<float*>(poolAlloc(size_t(n) * sizeof(float)));
  capacity = n;
  return true;
}

CImageResampler::~CImageResampler() = default;

int32_t CImageResampler::resample(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw, int32_t dh,
                                  int32_t ch, const CResampleParams* params) {
  if (!src || !dst || src == dst || sw < 0 || sh < 0 || dw < 1 || dh < 1 || ch < 1) return 0;
  const CResampleParams& p = params ? *params : defaultParams();
  if (!(p.support >= 2.0) || !(p.support < 1e3)) return 0;
  const int64_t srcStride = p.sourceStride > 0 ? p.sourceStride : int64_t(sw) * ch;
  const int64_t dstStride = p.destStride > 0 ? p.destStride : int64_t(dw) * ch;
  if (sw == 0 || sh == 0) {
    for (int32_t y = 0; y < dh; ++y) std::memset(dst + y * dstStride, 0, size_t(dw) * ch);
    return dh;
  }
  double xs, xo, ys, yo;
  if (!axisSampling(p.xStep, p.xOffset, sw, dw, xs, xo) || !axisSampling(p.yStep, p.yOffset, sh, dh, ys, yo)) return 0;
  // A kernel row holds taps x channels floats and a block 256 rows: a
  // reduction so steep that a row would pass kMaxRowValues (16 MB a block)
  // is refused rather than sized from the data.
  const double widest = p.support * std::max({xs, ys, 1.0});
  if (!(2.0 * std::ceil(widest) * ch <= double(kMaxRowValues))) return 0;

  if (vertical.setup(p.support, ys, ch)) {
    verticalAxis.invalidate();
    horizontalAxis.invalidate();
  }
  CResampleKernel* hk = &vertical;
  if (xs != ys) {
    if (horizontal.setup(p.support, xs, ch)) horizontalAxis.invalidate();
    hk = &horizontal;
  }
  // The plan may have been built over the other table.
  if (horizontalKernel != hk) horizontalAxis.invalidate();
  horizontalKernel = hk;
  verticalAxis.build(sh, dh, vertical, yo);
  horizontalAxis.build(sw, dw, *hk, xo);

  const int32_t vTaps = vertical.taps;
  const int64_t rowFloats = int64_t(sw) * ch;
  const int64_t L = (int64_t(horizontalAxis.marginBefore) + sw + horizontalAxis.marginAfter) * ch;
  // In 64 bits: source stride times height passes 2^31 for large layers.
  const double denominator = double(srcStride) * double(sh) + 1.0 + 4.0 * double(dh) * double(L);
  int64_t B = std::min<int64_t>(dh, std::max<int64_t>(8, int64_t(kStripBudget * dh / denominator)));
  // The converted source rows of a strip stay within their budget too.
  const int64_t rowsFit = std::max<int64_t>(1, int64_t((double(kLineBudget) / double(rowFloats) - vTaps) / ys));
  B = std::max<int64_t>(1, std::min(B, rowsFit));
  if (stripLimit > 0) B = std::min<int64_t>(B, stripLimit);
  lastStripHeight = int32_t(B);

  if (strip.reserve(B * L + 16)) std::memset(strip.data, 0, size_t(strip.capacity) * sizeof(float));
  std::memset(strip.data + B * L, 0, 16 * sizeof(float));
  const int32_t mbV = verticalAxis.marginBefore, mbH = horizontalAxis.marginBefore;

  for (int64_t r0 = 0; r0 < dh; r0 += B) {
    const int64_t r1 = std::min<int64_t>(dh, r0 + B);
    const int64_t first = verticalAxis.entries[r0].index;
    const int64_t rows = verticalAxis.entries[r1 - 1].index + vTaps - first;
    line.reserve(rows * rowFloats + 16);
    int64_t previous = -1;
    for (int64_t e = 0; e < rows; ++e) {
      const int64_t s = std::clamp<int64_t>(first + e - mbV, 0, sh - 1);
      float* out = line.data + e * rowFloats;
      if (s == previous) std::memcpy(out, out - rowFloats, size_t(rowFloats) * sizeof(float));
      else convertRow(src + s * srcStride, out, rowFloats);
      previous = s;
    }
    for (int64_t r = r0; r < r1; ++r) {
      float* row = strip.data + (r - r0) * L;
      const CResampleAxis::Entry& entry = verticalAxis.entries[r];
      verticalRow(entry.kernel, vTaps, ch, line.data + (entry.index - first) * rowFloats, rowFloats, row + mbH * ch);
      for (int32_t m = 0; m < mbH; ++m) std::memcpy(row + m * ch, row + mbH * ch, size_t(ch) * sizeof(float));
      float* lastPixel = row + (mbH + int64_t(sw) - 1) * ch;
      for (int32_t m = 1; m <= horizontalAxis.marginAfter; ++m)
        std::memcpy(lastPixel + m * ch, lastPixel, size_t(ch) * sizeof(float));
      horizontalRow(horizontalAxis, *hk, dw, ch, row, dst + r * dstStride);
    }
  }
  return dh;
}

} // namespace zel
