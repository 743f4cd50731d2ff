#pragma once
// Process-wide records that later subsystems own, held here so that process
// start-up can create them empty in its fixed order and destroy them at
// unload. Each subsystem guards its record with the lock beside it.

#include <mutex>

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CFileDialogRegistry.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Platform/CUnfairLock.h"

namespace zel {

struct CProcessRecords : CCheckedObject {
  // Handed out by the parameter data for an unknown raw-data id.
  CByteBuffer emptyRawDataItem;
  // The visualisation collectors' shared record: null until the first
  // collector makes it.
  void* vizSharedRecord = nullptr;
  std::recursive_mutex vizSharedMutex;
  // Default texts of the editor classes.
  CString textNotAvailable{"[N/A]"};
  CString textDefaultButton{"[IMG=is.button#HR:Action]"};
  CFileDialogRegistry fileDialogs;
  // Scaled images by name.
  CTreeMap<CString, void*> scaledImageCache;
  CUnfairLock scaledImageCacheLock;
};

// Null outside the process lifetime (Core/Application.h).
extern CProcessRecords* g_processRecords;

} // namespace zel
