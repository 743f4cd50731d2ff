#pragma once
// One owned item of a CAudioParamData: a text or a byte array that string and
// raw parameter values name by id. Items belong to one owner at a time and
// have no lock: every member runs on [any thread] for an item that thread
// owns.

#include <cstdint>

#include "Core/CCheckedObject.h"

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioParamDataItem : public CCheckedObject {
public:
  // Data types of parameter values (float values need no item).
  enum : uint32_t { kTypeFloat = 0, kTypeString = 1, kTypeRaw = 2 };

  virtual ~CAudioParamDataItem() = default;
  // A new item equal to this one.
  virtual CAudioParamDataItem* clone() const = 0;
  // The payload of the data-item stream: a stream string, or a u32 byte count
  // and the bytes.
  [[nodiscard]] virtual CError* save(COutputStream& out) const = 0;
  // Reads the payload; after an error the item's content is undefined.
  [[nodiscard]] virtual CError* load(CInputStream& in) = 0;
  virtual uint32_t getType() const = 0;
};

} // namespace zel
