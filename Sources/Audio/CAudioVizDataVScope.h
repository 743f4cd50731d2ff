#pragma once
// Visualisation record kind 4: square grids of f32 values, one after the
// other in samples. Grid k has gridSizes[k] rows of gridSizes[k] values; it
// begins at gridStart[k] and its rows are rowLengths[k] long. Invariant:
// samples holds exactly the sum of the squared grid sizes.
//
// Body: the common body, u32 sample count S, S f32, u32 grid count G, G u32
// grid sizes (32 + 4S + 4G bytes). A body that breaks the invariant is
// refused.

#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"

namespace zel {

class CAudioVizDataVScope : public CAudioVizData {
public:
  static constexpr uint32_t kFixedBodySize = kCommonBodySize + 8;

  CAudioVizDataVScope() : CAudioVizData(kVScope) {}

  [[nodiscard]] CError* write(COutputStream& out) const override;
  [[nodiscard]] CError* read(CInputStream& in) override;

  // The sum of the squared grid sizes, in 64 bits; any value above 2^31 - 1
  // once it is past that.
  uint64_t gridSampleTotal() const;
  // Rebuilds gridStart and rowLengths from gridSizes. With reset, samples
  // is first sized to the total and zero-filled (a producer fills gridSizes,
  // calls this with reset and writes the values through gridStart). False,
  // with no grid pointers, when samples does not hold exactly the total (or
  // the total does not fit an array).
  bool layoutGrids(bool reset);

  CArray<float> samples;
  CArray<uint32_t> gridSizes;
  CArray<float*> gridStart;
  CArray<uint32_t> rowLengths;

protected:
  CAudioVizData* copyKind() const override;
};

} // namespace zel
