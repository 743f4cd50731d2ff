#pragma once
// The item of a string parameter value: one text.

#include "Audio/CAudioParamDataItem.h"
#include "Core/CString.h"

namespace zel {

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
  CAudioParamDataItemString() = default;
  explicit CAudioParamDataItemString(const CString& text) : text(text) {}

  CAudioParamDataItem* clone() const override;
  // A text whose UTF-8 form no reader accepts (over 61,440 bytes) is refused.
  [[nodiscard]] CError* save(COutputStream& out) const override;
  // A stored single blank reads as the empty text.
  [[nodiscard]] CError* load(CInputStream& in) override;
  uint32_t getType() const override { return kTypeString; }

  CString text;
};

} // namespace zel
