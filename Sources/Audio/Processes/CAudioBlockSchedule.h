#pragma once
// A host block that the graph runs once: the pieces the block would be cut
// into at its events, the audio-side changes due at the start of each piece
// after the first, and the values the changed parameters had at the block's
// start. Processes that no change reaches run the whole block at once; a
// terminal that a change reaches (or whose state depends on piece lengths)
// runs its part piece by piece, taking each piece's changes itself, so that
// its output is bit for bit the one of the block cut into pieces.
//
// Filled by the wrapper and read by the processes, all on the
// [audio thread]; fixed arrays, nothing allocates.

#include <cstdint>

namespace zel {

class CAudioParam;
class CAudioParamChange;
struct CAudioParamChangeList;

struct CAudioBlockSchedule {
  // Blocks up to this length: in longer ones the block-long buffers leave
  // the caches and every terminal's pass over them costs more than the
  // piece-by-piece graph runs it saves (measured at 4,096 samples).
  static constexpr int32_t kMaxLength = 512;
  static constexpr int32_t kMaxPieces = 160;
  // Changed parameters at most (a bit each in a process's selection); a
  // block that changes more runs piece by piece.
  static constexpr int32_t kMaxParams = 32;
  static constexpr int32_t kMaxChanges = 1024;
  static constexpr int32_t kMaxSavedValues = 2048;

  // One scheduled change: its parameter's place in params and where its
  // written values' block-start copy lies in saved.
  struct CEntry {
    const CAudioParamChange* change;
    int32_t param;
    int32_t saved;
  };

  bool active = false;
  int32_t pieceCount = 0;
  // Piece k runs from offsets[k] to offsets[k + 1].
  int32_t offsets[kMaxPieces + 1] = {};
  // Due at the start of piece k (k >= 1); null: none. Owned by the wrapper.
  CAudioParamChangeList* changes[kMaxPieces] = {};
  // Those changes in order, flat: piece k's are entries[firstEntry[k]] up
  // to entries[firstEntry[k + 1]].
  CEntry entries[kMaxChanges] = {};
  int32_t firstEntry[kMaxPieces + 1] = {};
  int32_t entryCount = 0;
  // The parameters those changes write, once each, and for each the
  // processes following it that have yet to finish the block: the last
  // one leaves the block-end values in place and sets its bit in leftAtEnd.
  CAudioParam* params[kMaxParams] = {};
  int32_t readers[kMaxParams] = {};
  int32_t paramCount = 0;
  uint32_t leftAtEnd = 0;
  // Every change's written values as they stood at the block's start, in
  // the order of the changes.
  double saved[kMaxSavedValues] = {};
  int32_t savedCount = 0;

  int32_t pieceLength(int32_t k) const { return offsets[k + 1] - offsets[k]; }
};

} // namespace zel
