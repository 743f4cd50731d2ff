#pragma once
// A near-silent noise source that keeps recursive filters clear of denormal
// numbers: samples uniform in [-2^-42, 2^-42), some 250 dB below full scale.
// One generator step gives four samples, one per 16-bit lane of its 64-bit
// output, lowest lane first; a buffer of n samples takes ceil(n / 4) steps
// and the unused lanes of the last step are dropped. The three fill forms
// give the same sequence and differ only in what the noise is added to.
//
// A state belongs to one owner (the wrapper's host input, one bypass module)
// and is used on that owner's thread; nothing here locks or allocates.

#include <cstdint>

namespace zel {

struct CAntiDenormalNoise {
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;

  // Starts from a = first, b = c = 0 and runs five steps whose outputs are
  // dropped, so that near seeds soon part.
  void seed(uint64_t first);
  // One generator step: the next 64 bits of noise.
  uint64_t step();
};

// [audio thread] destination[i] = noise, for n samples.
void fillAntiDenormalNoise(CAntiDenormalNoise& state, double* destination, int32_t n);
// [audio thread] destination[i] = source[i] + noise; source may be destination.
void addAntiDenormalNoise(CAntiDenormalNoise& state, const double* source, double* destination, int32_t n);
// [audio thread] destination[i] = double(source[i]) + noise.
void convertAddAntiDenormalNoise(CAntiDenormalNoise& state, const float* source, double* destination, int32_t n);

} // namespace zel
