#pragma once
// Visualisation record kind 3: spectrum bins and five values that travel
// with them. Body: the common body, u32 bin count N, N f64 bins, f64 meta1,
// u32 meta2, u32 meta3, f64 meta4, u32 meta5 (56 + 8N bytes). Up to 8 bins
// live inside the record.

#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"

namespace zel {

class CAudioVizDataSpectrum : public CAudioVizData {
public:
  static constexpr uint32_t kFixedBodySize = kCommonBodySize + 32;

  CAudioVizDataSpectrum() : CAudioVizData(kSpectrum) {}

  [[nodiscard]] CError* write(COutputStream& out) const override;
  [[nodiscard]] CError* read(CInputStream& in) override;

  // Sizes the bins to n values (their contents undefined).
  void setBinCount(uint32_t n);

  CArray<double> bins;
  double meta1 = 0.0;
  uint32_t meta2 = 0;
  uint32_t meta3 = 0;
  double meta4 = 0.0;
  uint32_t meta5 = 0;

protected:
  CAudioVizData* copyKind() const override;
};

} // namespace zel
