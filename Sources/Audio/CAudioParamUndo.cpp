#include "Audio/CAudioParamUndo.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CStringArray.h"

namespace zel {

CError* CAudioParamUndo::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  const int32_t countMax = getAttrInt("undo-count-max");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_countMax = countMax < 5 ? kMinCountMax : countMax;
  return nullptr;
}

CAudioParamUndo::~CAudioParamUndo() { delete m_history; }

void CAudioParamUndo::submitUndoData(CAudioParamUndoData* entry) {
  if (!entry) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (entry->getBlockCount() == 0) {
    delete entry;
    return;
  }
  if (!m_history) m_history = new CAudioParamUndoHistory();
  CAudioParamUndoHistory& h = *m_history;
  if (h.position >= 1 && entry->mergeFlag) {
    CAudioParamUndoData* previous = h.entries[h.position - 1];
    // A merge keeps the redo tail: only a new entry replaces it.
    if (previous->mergeFlag && previous->mergeId == entry->mergeId && previous->merge(*entry)) {
      delete entry;
      return;
    }
  }
  h.truncate(h.position);
  if (h.entries.count >= m_countMax) {
    delete h.entries[0];
    for (int32_t i = 1; i < h.entries.count; ++i) h.entries[i - 1] = h.entries[i];
    --h.entries.count;
  } else {
    ++h.position;
  }
  h.entries.add(entry);
  onHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringArray& names, int32_t& position) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  names.clear();
  names.add("Undo history start");
  position = 0;
  if (!m_history) return;
  for (const CAudioParamUndoData* entry : m_history->entries) names.add(entry->name);
  position = m_history->position;
}

void CAudioParamUndo::applyEntry(const CAudioParamUndoData& entry, bool before) {
  CAudioParamChangeList changes;
  CAudioParamChangeContext context;
  context.changes = &changes;
  for (auto* node = entry.items.first(); node; node = entry.items.next(node)) {
    CAudioParam* param = m_collector->getParam(node->key);
    for (const CAudioParamUndoBlock* b : node->value.blocks) {
      CAudioParamValueBlock block;
      block.group = b->group;
      block.first = 0;
      block.count = before ? b->beforeCount : b->afterCount;
      block.mode = 1;
      block.originator = &entry;
      block.format = CAudioParamFormat{b->elementSize, b->dataType, b->singleGroup, b->singleElement};
      const CArray<double>& values = before ? b->before : b->after;
      block.values = block.count && values.count ? values.data : nullptr;
      block.data = &b->data;
      param->setValues(block, nullptr, context);
    }
  }
  m_collector->takeChangeList(changes);
  destroyParamChangeList(changes);
}

void CAudioParamUndo::setHistoryPos(int32_t target, bool notify) {
  if (!m_collector) return;
  // Deferred notifications go out once the mutex is released, so nothing
  // they run can wait for a lock taken before this mutex.
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (target < 0 || !m_history || target > m_history->entries.count || target == m_history->position) return;
  CAudioParamUndoHistory& h = *m_history;
  while (h.position > target) {
    --h.position;
    applyEntry(*h.entries[h.position], true);
  }
  while (h.position < target) {
    applyEntry(*h.entries[h.position], false);
    ++h.position;
  }
  if (notify) onHistoryChanged();
}

void CAudioParamUndo::swapHistories(CAudioParamUndoHistory*& slotOut, CAudioParamUndoHistory*& slotIn) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  CAudioParamUndoHistory* incoming = slotIn;
  slotIn = nullptr;
  if (&slotOut != &slotIn) delete slotOut;
  slotOut = m_history;
  m_history = incoming;
  onHistoryChanged();
}

void CAudioParamUndo::clearHistory() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  delete m_history;
  m_history = nullptr;
  onHistoryChanged();
}

void CAudioParamUndo::copyHistoryInto(CAudioParamUndoHistory*& slot) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  CAudioParamUndoHistory* copy = m_history ? m_history->clone() : nullptr;
  delete slot;
  slot = copy;
}

} // namespace zel
