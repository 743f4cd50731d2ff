#pragma once
// Visualisation record kind 1: an information text and a value. Body: the
// common body, then the text as a stream string and u32 value.

#include "Audio/CAudioVizData.h"
#include "Core/CString.h"

namespace zel {

class CAudioVizDataInfo : public CAudioVizData {
public:
  CAudioVizDataInfo() : CAudioVizData(kInfo) {}

  [[nodiscard]] CError* write(COutputStream& out) const override;
  [[nodiscard]] CError* read(CInputStream& in) override;

  CString text;
  uint32_t value = 0;

protected:
  CAudioVizData* copyKind() const override;
};

} // namespace zel
