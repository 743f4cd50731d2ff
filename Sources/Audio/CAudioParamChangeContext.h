#pragma once
// What travels with a parameter write besides its value block: the undo
// entry being recorded, the change list that collects the audio-side
// changes of one operation instead of the collector's queue, and the
// immediate flag of writes made while the graph is built (the audio-side
// copy is written at once on the calling thread), and the deferred flag of
// writes made by a thread that must never wait (the listeners hear of them
// later, CAudioParamCollector::deferUpdate), and the write batch that
// records those later updates for a whole piece of host writes.

#include <cstdint>

namespace zel {

class CAudioParamUndoData;
class CAudioParamWriteBatch;
struct CAudioParamChangeList;

struct CAudioParamChangeContext {
  CAudioParamUndoData* undo = nullptr;
  CAudioParamChangeList* changes = nullptr;
  uint8_t immediate = 0;
  uint8_t deferred = 0;
  // With deferred: the batch records the listeners' update in place of the
  // collector.
  CAudioParamWriteBatch* batch = nullptr;

  // The same context without the undo entry: derived writes are not recorded.
  CAudioParamChangeContext withoutUndo() const { return {nullptr, changes, immediate, deferred, batch}; }
};

} // namespace zel
