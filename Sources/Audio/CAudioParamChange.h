#pragma once
// One audio-side change of a parameter: a copy of the written value block
// whose values and items live in the record, so the record outlives the
// writer's block. Records are made on the writing thread and freed on the
// audio thread after they were applied (pool memory on both sides).

#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParam;

class CAudioParamChange : public CCheckedObject {
public:
  // [any thread] Copies the block: float values as they are, string and raw
  // ids replaced by the ids of copies of their items in the record's data.
  // A count below 1 gives a record without values.
  CAudioParamChange(CAudioParam* param, const CAudioParamValueBlock& block);
  CAudioParamChange(const CAudioParamChange&) = delete;
  CAudioParamChange& operator=(const CAudioParamChange&) = delete;

  // [any thread] Folds a later write of the same parameter and group into
  // this record, so that applying the record has the effect of the two
  // writes done in order. False, changing nothing, when the formats differ
  // or the ranges neither overlap nor touch in a way one record can carry.
  bool merge(const CAudioParamValueBlock& later);

  CAudioParam* param;
  // Points into values and data below.
  CAudioParamValueBlock block;
  CArray<double> values;
  CAudioParamData data;
  CAudioParamChange* next = nullptr;

private:
  // Repoints block at values and data.
  void pointBlock() {
    block.values = values.count ? values.data : nullptr;
    block.data = &data;
  }
};

} // namespace zel
