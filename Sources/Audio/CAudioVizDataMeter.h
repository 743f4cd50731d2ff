#pragma once
// Visualisation record kind 0: two meter readings. Body: the common body,
// then f64 value1 and f64 value2 (40 bytes).

#include "Audio/CAudioVizData.h"

namespace zel {

class CAudioVizDataMeter : public CAudioVizData {
public:
  static constexpr uint32_t kBodySize = kCommonBodySize + 16;

  CAudioVizDataMeter() : CAudioVizData(kMeter) {}

  [[nodiscard]] CError* write(COutputStream& out) const override;
  [[nodiscard]] CError* read(CInputStream& in) override;

  double value1 = 0.0;
  double value2 = 0.0;

protected:
  CAudioVizData* copyKind() const override;
};

} // namespace zel
