#pragma once
// The sampling plan of one axis of a resampling: for every destination pixel
// its kernel and where its taps start in the extended line (the source line
// with `marginBefore` copies of its first pixel in front and `marginAfter`
// copies of its last behind). Part of one resampler workspace: [any thread]
// for the workspace's holder.

#include <cstdint>

#include "Core/CArray.h"

namespace zel {

class CResampleKernel;

class CResampleAxis {
public:
  struct Entry {
    const float* kernel;
    // First tap's pixel in the extended line.
    int64_t index;
  };

  CResampleAxis() = default;
  CResampleAxis(const CResampleAxis&) = delete;
  CResampleAxis& operator=(const CResampleAxis&) = delete;
  ~CResampleAxis();

  // Plans n source pixels onto m destination pixels sampled at
  // offset + j x step with the kernel table's step; kept when n, m and the
  // offset are those of the last build and nothing forced a rebuild.
  void build(int32_t n, int32_t m, CResampleKernel& kernel, double offset);
  // The next build starts afresh.
  void invalidate() { keySource = 0; }

  int32_t marginBefore = 0;
  int32_t marginAfter = 0;
  Entry* entries = nullptr;

private:
  int64_t capacity = 0;
  int32_t keySource = 0;
  int32_t keyDest = 0;
  double keyOffset = 0.0;
};

} // namespace zel
