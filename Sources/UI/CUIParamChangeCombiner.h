#pragma once
// Puts the changes one gesture makes to several UI parameters (of several
// parameters and groups) into one undo record, named after the parameters
// that really changed. It keeps one record open ahead of the gesture: each
// member's bridge adopts it, so every change it sends carries its id, and
// finish closes it (drops it when nothing changed) and opens the next.
//
// A plain record held by value in its owner (a parameter controller, a
// control array), which calls begin once its interface client is found and
// removeUndoData when it unlinks, so that no open record outlives the
// editor on the audio side.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

namespace zel {

class CParamInterfaceClient;
class CUIParam;

class CUIParamChangeCombiner {
public:
  CUIParamChangeCombiner() = default;
  CUIParamChangeCombiner(const CUIParamChangeCombiner&) = delete;
  CUIParamChangeCombiner& operator=(const CUIParamChangeCombiner&) = delete;

  // Remembers the client and opens the first record.
  void begin(CParamInterfaceClient* client);
  // Opens a record with the merge flag as the current one; its id. A record
  // that was open and that no member holds is dropped first.
  int32_t restart(bool merge);
  // A UI parameter with a bridge joins once; its bridge adopts the record.
  void addUIParam(CUIParam* param);
  // Closes the record (text: the fallback name), detaches the members and
  // opens the next record.
  void finish(const CString& text);
  // finish, then the next record merges with the following ones.
  void finishMergeable();
  // Submits the record under buildUndoText, or drops it when nothing
  // changed; the members stay.
  void submit(const CString& text);
  // The name of the first changed parameter plus " change" when it is the
  // only one in its group or text is empty, else text; " (<group>)" per
  // group unless every member was single-group.
  CString buildUndoText(const CString& text) const;
  // Drops the record, detaches the members and opens a new record; its id.
  int32_t reset();
  // Detaches the members without a message.
  void clear();
  // Drops the open record and opens none; the members forget it.
  void removeUndoData();

  int32_t getUndoId() const { return undoId; }
  int32_t getMemberCount() const { return members.count; }

private:
  // Every member's bridge forgets the record; the members are emptied.
  void detachMembers();
  void open(bool merge);

  CArray<CUIParam*> members; // not owned
  CParamInterfaceClient* client = nullptr; // not owned
  // Group name -> the visual names changed in that group, each once.
  CTreeMap<CString, CStringArray> changedNames;
  bool allSingleGroup = true;
  int32_t undoId = -1;
};

} // namespace zel
