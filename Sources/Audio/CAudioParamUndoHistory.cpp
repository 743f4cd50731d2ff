#include "Audio/CAudioParamUndoHistory.h"

#include "Audio/CAudioParamUndoData.h"

namespace zel {

CAudioParamUndoHistory::~CAudioParamUndoHistory() { truncate(0); }

void CAudioParamUndoHistory::truncate(int32_t index) {
  if (index < 0) index = 0;
  while (entries.count > index) delete entries[--entries.count];
}

CAudioParamUndoHistory* CAudioParamUndoHistory::clone() const {
  auto* copy = new CAudioParamUndoHistory();
  copy->position = position;
  for (const CAudioParamUndoData* entry : entries) copy->entries.add(entry->clone());
  return copy;
}

} // namespace zel
