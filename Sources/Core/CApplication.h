#pragma once
// The application object: start-up proper (creator tables, resource map, the
// shared data), the global shared root and the per-instance roots. Its
// existence (g_application not null) is the sign that start-up ran; the
// state it works on is process-wide and set up by the process start-up
// (Core/Application.h).

#include "Core/CCheckedObject.h"
#include "Core/CCreatorTable.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CResourceRecord.h"
#include "Core/CString.h"

namespace zel {

class CApplication : public CCheckedObject {
public:
  // [main thread] Start-up proper, at load: the plain class's event, every
  // creator table, the resource map from the resource table, then
  // "SharedData.xml" into the global shared root. Every failure is printed
  // and start-up goes on; always null.
  [[nodiscard]] CError* init();
  // [main thread] Registers every record of one creator table (see
  // Core/CCreatorTable.h).
  [[nodiscard]] CError* registerCreatorTable(const CCreatorRecord* table);
  // [main thread] Creates g_sharedRoot (no event registry) and loads the
  // compiled data set of that name into it, or with an empty name runs its
  // life cycle. On failure the root keeps what was loaded and the shared
  // data counts as broken: initRootObject refuses from then on.
  [[nodiscard]] CError* initSharedObject(const CString& name);
  // [any thread] Creates one per-instance root with an event registry of its
  // own and loads the named data set into it (or with an empty name runs its
  // life cycle). On success *root receives it and the caller releases it; on
  // failure the half-built root is released and *root is left as it was.
  // Fails without a complete shared root.
  [[nodiscard]] static CError* initRootObject(CObject** root, const CString& name);
  // [main thread] Writes "Finalizing application..." and frees the object.
  void finish();

  // The creator tables init registers, in order, ended by a null entry.
  static const CCreatorRecord* const* creatorTables;
  // The resource tables init enters into the resource map, in order (of two
  // resources with one name the later wins), ended by a null entry.
  static const CResourceRecord* const* resourceTables;
};

// Null until the bootstrap created it and again after finishApplication.
extern CApplication* g_application;

// Whether the shared data failed to load into g_sharedRoot; set by
// initSharedObject, cleared when the shared root is released at unload.
extern bool g_sharedRootBroken;

} // namespace zel
