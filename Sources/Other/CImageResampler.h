#pragma once
// Rescales a grid of interleaved 8-bit channels with a separable windowed
// sinc (Lanczos, `support` lobes, stretched when shrinking): first down the
// columns, then along the rows, in single-precision floats, in horizontal
// strips that bound the working memory. Edges are extended by repetition;
// alpha is not premultiplied. Results are clamped to 0..255 and rounded half
// away from zero; they do not depend on the strip height.
//
// The object is a workspace: kernel tables, axis plans and buffers stay for
// the next request and only grow. One request at a time: [any thread] for
// the workspace's holder; parallel requests use separate workspaces.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Other/CResampleAxis.h"
#include "Other/CResampleKernel.h"
#include "Other/CResampleParams.h"

namespace zel {

class CImageResampler : public CCheckedObject {
public:
  // Most floats one kernel row (taps x channels) may hold.
  static constexpr int32_t kMaxRowValues = 16384;

  CImageResampler() = default;
  CImageResampler(const CImageResampler&) = delete;
  CImageResampler& operator=(const CImageResampler&) = delete;
  ~CImageResampler();

  // Destination rows written: dh, or 0 when refused (null or equal pointers,
  // a negative source size, a destination size below 1, a support below 2,
  // a reduction whose kernel row would pass kMaxRowValues).
  // A source of width or height 0 zero-fills the destination.
  int32_t resample(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw, int32_t dh, int32_t channels,
                   const CResampleParams* params = nullptr);

  // Destination rows per strip of the last request.
  int32_t lastStripHeight = 0;
  // Caps the strip height (0: none), so tests can show results do not depend on it.
  int32_t stripLimit = 0;

  // Link of the free list of workspaces.
  CImageResampler* next = nullptr;

private:
  struct Buffer {
    float* data = nullptr;
    int64_t capacity = 0; // floats
    // Room for n floats, 16-byte aligned; true when it moved.
    bool reserve(int64_t n);
    ~Buffer();
  };

  Buffer strip;
  Buffer line;
  CResampleKernel vertical;
  CResampleKernel horizontal;
  CResampleAxis verticalAxis;
  CResampleAxis horizontalAxis;
  // The table the horizontal plan was built over.
  const CResampleKernel* horizontalKernel = nullptr;
};

} // namespace zel
