#pragma once
// A rectangular write of values into one group of a storage (or, for group
// 9999, a re-format of the whole storage), and its stream. The block owns
// nothing: its values and data live with whoever made it. No lock: every
// member runs on [any thread] for a block that thread owns.
//
// Stream (little-endian): u32 group, first element, element count, mode
// (non-zero reads as 1), element size, data type, single-group flag and
// single-element flag (non-zero = set), then float: count x element size
// doubles; string/raw: count x element size u32 item ids, renumbered from 1,
// then a data-item stream with those items.

#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Core/CArray.h"

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioParamValueBlock {
public:
  static constexpr int32_t kAllGroups = 9999;

  // What a loaded block points into; it must live as long as the block is
  // used.
  struct CBuffer {
    CAudioParamData data;
    CArray<double> values;
  };

  int32_t group = 0;
  int32_t first = 0;
  int32_t count = 0;
  // 0: the group keeps its elements beyond the written range; 1: its
  // element count becomes first + count.
  uint8_t mode = 0;
  // Whoever made the change; never streamed.
  const void* originator = nullptr;
  CAudioParamFormat format;
  // count x elementSize values, element after element.
  const double* values = nullptr;
  // The items that string and raw values name.
  const CAudioParamData* data = nullptr;

  // Number of values the block carries (0 for a malformed size).
  int64_t getValueCount() const {
    const int64_t n = int64_t(count) * format.elementSize;
    return n > 0 ? n : 0;
  }

  [[nodiscard]] CError* save(COutputStream& out) const;
  // Reads a block stream into buffer and points block at it, values null for
  // an empty block; the originator is set to the given one. A stream whose
  // group, range or format no storage can take is refused. After an error
  // block is unchanged and buffer's content undefined.
  [[nodiscard]] static CError* load(CBuffer& buffer, CInputStream& in, CAudioParamValueBlock& block, const void* originator);
};

} // namespace zel
