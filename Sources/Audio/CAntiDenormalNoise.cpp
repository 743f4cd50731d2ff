#include "Audio/CAntiDenormalNoise.h"

namespace zel {

namespace {

constexpr uint64_t kA = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t kB = 0x5555555555555555ull;
constexpr double kLaneScale = 1.0 / 144115188075855872.0; // 2^-57
constexpr double kOffset = 1.0 / 4398046511104.0;         // 2^-42

inline double laneSample(uint64_t bits, int lane) {
  return double((bits >> (16 * lane)) & 0xFFFF) * kLaneScale - kOffset;
}

// Runs `put(i, noise)` for i in 0 .. n - 1, four samples per step.
template <class Put>
inline void generate(CAntiDenormalNoise& state, int32_t n, Put put) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint64_t bits = state.step();
    for (int lane = 0; lane < 4; ++lane) put(i + lane, laneSample(bits, lane));
  }
  if (i < n) {
    const uint64_t bits = state.step();
    for (int lane = 0; i < n; ++lane, ++i) put(i, laneSample(bits, lane));
  }
}

} // namespace

void CAntiDenormalNoise::seed(uint64_t first) {
  a = first;
  b = 0;
  c = 0;
  for (int i = 0; i < 5; ++i) step();
}

uint64_t CAntiDenormalNoise::step() {
  const uint64_t x = a * (2 * b + 1);
  const uint64_t r = (x << 32) | (x >> 32);
  c = c + r + kA;
  b = b + x + kB;
  const uint64_t output = r ^ b;
  a = x ^ c;
  return output;
}

void fillAntiDenormalNoise(CAntiDenormalNoise& state, double* destination, int32_t n) {
  generate(state, n, [destination](int32_t i, double noise) { destination[i] = noise; });
}

void addAntiDenormalNoise(CAntiDenormalNoise& state, const double* source, double* destination, int32_t n) {
  generate(state, n, [source, destination](int32_t i, double noise) { destination[i] = source[i] + noise; });
}

void convertAddAntiDenormalNoise(CAntiDenormalNoise& state, const float* source, double* destination, int32_t n) {
  generate(state, n, [source, destination](int32_t i, double noise) { destination[i] = double(source[i]) + noise; });
}

} // namespace zel
