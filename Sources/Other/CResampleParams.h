#pragma once
// The parameter block of one resampling request (CImageResampler).
//
// Per axis: a negative step is used without its sign and the offset as it
// is; a step of 0 becomes source size / destination size; a positive step
// (given or computed) centres the sampling: offset + step / 2 - 1/2. Source
// positions are in source pixels, pixel k centred on k.

#include <cstdint>

namespace zel {

struct CResampleParams {
  // Bytes from one row to the next; 0 or less means width x channels.
  int32_t sourceStride = 0;
  int32_t destStride = 0;
  // Source pixels per destination pixel.
  double xStep = 0.0;
  double yStep = 0.0;
  // Source position sampled by destination column / row 0.
  double xOffset = 0.0;
  double yOffset = 0.0;
  // Kernel half-width in lobes; below 2.0 the request is refused.
  double support = 3.0;
};

} // namespace zel
