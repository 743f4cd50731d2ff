#pragma once
// The undo history of the parameter changes of one plug-in instance. The
// starter of a user-level action creates a CAudioParamUndoData, passes it in
// the change context of its writes (the parameters record into it) and hands
// it over with submitUndoData. Moving the position replays entries backwards
// (before values) or forwards (after values), each entry as one change list.
//
// No creator tag of its own: the parameter interface's audio-side end derives
// from it, sets the collector and publishes the history in onHistoryChanged.
//
// Every operation holds the recursive mutex, also while setHistoryPos writes
// parameters, so the order is: a registry's mutexes, this mutex, parameter
// locks. Nothing here calls into a registry. All operations run on
// [any thread].

#include <cstdint>
#include <mutex>

#include "Audio/CAudioParamUndoHistory.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParamCollector;
class CAudioParamUndoData;
class CStringArray;

class CAudioParamUndo : public CObject {
public:
  // The fewest entries a history keeps; smaller maxima fall back to it.
  static constexpr int32_t kMinCountMax = 4;

  CAudioParamUndo() = default;

  // Base init, then "undo-count-max": below 5 (absent included) gives 4.
  [[nodiscard]] CError* init() override;

  // Called after every change of the history, with the mutex held.
  virtual void onHistoryChanged() {}

  // Takes the entry over. An entry that recorded nothing is deleted; one
  // that merges into the entry before the position is folded into it;
  // otherwise the redo tail is dropped, the oldest entry too when the history
  // is full, and the entry appended.
  void submitUndoData(CAudioParamUndoData* entry);
  // "Undo history start", then the name of every entry, oldest first; the
  // position (0 without a history).
  void getHistory(CStringArray& names, int32_t& position);
  // Undoes or redoes entries until the position is target; out-of-range
  // targets are ignored.
  void setHistoryPos(int32_t target, bool notify);
  // slotOut receives the current history (its old content deleted); slotIn's
  // history becomes current and slotIn is emptied.
  void swapHistories(CAudioParamUndoHistory*& slotOut, CAudioParamUndoHistory*& slotIn);
  // No history afterwards.
  void clearHistory();
  // The slot's old content is deleted; it receives a deep copy of the current
  // history, or none.
  void copyHistoryInto(CAudioParamUndoHistory*& slot);

  int32_t getUndoCountMax() const { return m_countMax; }
  CAudioParamCollector* getCollector() const { return m_collector; }
  void setCollector(CAudioParamCollector* collector) { m_collector = collector; }
  std::recursive_mutex& getMutex() { return m_mutex; }

protected:
  ~CAudioParamUndo() override;

private:
  // Replays one entry's before (undo) or after (redo) values.
  void applyEntry(const CAudioParamUndoData& entry, bool before);

  std::recursive_mutex m_mutex;
  CAudioParamCollector* m_collector = nullptr;
  int32_t m_countMax = kMinCountMax;
  CAudioParamUndoHistory* m_history = nullptr; // guarded by m_mutex
};

} // namespace zel
