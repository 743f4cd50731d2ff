#pragma once
// The item of a raw parameter value: one byte array (up to 64 bytes inside
// the item).

#include "Audio/CAudioParamDataItem.h"
#include "Core/CByteBuffer.h"

namespace zel {

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
  CAudioParamDataItemRaw() = default;
  // Takes over the buffer of bytes, which is left empty.
  explicit CAudioParamDataItemRaw(CByteBuffer&& bytes) : bytes(static_cast<CByteBuffer&&>(bytes)) {}

  CAudioParamDataItem* clone() const override;
  [[nodiscard]] CError* save(COutputStream& out) const override;
  // The byte count is refused when the stream cannot hold that many bytes.
  [[nodiscard]] CError* load(CInputStream& in) override;
  uint32_t getType() const override { return kTypeRaw; }

  CByteBuffer bytes;
};

} // namespace zel
