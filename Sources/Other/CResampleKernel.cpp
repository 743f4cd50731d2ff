#include "Other/CResampleKernel.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "Core/CMemPool.h"

namespace zel {

CResampleKernel::~CResampleKernel() {
  for (Block& b : blocks)
    if (b.storage) poolFree(b.storage);
}

void CResampleKernel::ensureBlock(int32_t index) {
  Block& b = blocks[index];
  const int64_t need = int64_t(rowLength) * kBlockKernels + 16;
  if (b.capacity >= need) return;
  if (b.storage) poolFree(b.storage);
  b.storage = static_cast<float*>(poolAlloc(size_t(need) * sizeof(float)));
  b.capacity = need;
}

bool CResampleKernel::setup(double support, double step, int32_t channelCount) {
  if (support == keySupport && step == keyStep && channelCount == channels) return false;
  const double fc = step > 1 ? 1.0 / step : 1.0;
  w1 = std::numbers::pi * fc;
  w2 = w1 / support;
  radius = support / fc;
  half = int32_t(std::ceil(radius));
  taps = 2 * half;
  channels = channelCount;
  rowLength = (taps * channels + 3) & ~3;
  std::memset(phaseTable, 0, sizeof phaseTable);
  ensureBlock(0);
  currentBlock = 0;
  kernelsInBlock = 0;
  keySupport = support;
  keyStep = step;
  return true;
}

const float* CResampleKernel::getPhase(double fraction) {
  int32_t i = int32_t(fraction * kPhases + 0.5);
  i = i < 0 ? 0 : i > kPhases ? kPhases : i;
  if (const float* k = phaseTable[i]) return k;
  float* k = blocks[currentBlock].storage + int64_t(kernelsInBlock) * rowLength;
  phaseTable[i] = k;
  if (++kernelsInBlock == kBlockKernels && currentBlock + 1 < kBlocks) {
    ensureBlock(++currentBlock);
    kernelsInBlock = 0;
  }
  std::memset(k, 0, size_t(rowLength) * sizeof(float));
  computePhase(k, 1.0 - double(i) / kPhases);
  if (channels > 1) {
    for (int32_t t = taps - 1; t >= 0; --t) {
      const float v = k[t];
      for (int32_t c = 0; c < channels; ++c) k[t * channels + c] = v;
    }
  }
  return k;
}

void CResampleKernel::computePhase(float* out, double x) const {
  constexpr double kZero = 2.3e-13;
  int32_t zeroTap = -1;
  if (std::fabs(x - 1) < kZero) zeroTap = half - 1; // k = -1
  else if (std::fabs(x) < kZero) zeroTap = half;    // k = 0
  const double d0 = -half + x;
  // sin(w d) for d = d0 + n by the recurrence, both frequencies side by side.
  const double c1 = 2 * std::cos(w1), c2 = 2 * std::cos(w2);
  double s1 = std::sin(w1 * d0), s2 = std::sin(w2 * d0);
  double p1 = std::sin(w1 * (d0 - 1)), p2 = std::sin(w2 * (d0 - 1));
  for (int32_t t = 0; t < taps; ++t) {
    const double d = d0 + t;
    double v;
    if (t == zeroTap) v = w1 * w2;
    else if ((t == 0 && d < -radius) || (t == taps - 1 && d > radius)) v = 0.0;
    else v = s1 * s2 / (d * d);
    out[t] = float(v);
    const double n1 = c1 * s1 - p1, n2 = c2 * s2 - p2;
    p1 = s1;
    p2 = s2;
    s1 = n1;
    s2 = n2;
  }
  double sum = 0;
  for (int32_t t = 0; t < taps; ++t) sum += out[t];
  const double inv = 1.0 / sum;
  for (int32_t t = 0; t < taps; ++t) out[t] = float(out[t] * inv);
}

} // namespace zel
