#pragma once
// The parameter record of a file dialog request. Copies are deep: the record
// travels into the pending request and back out to the result, so a copy
// never shares a map or a string with its source.

#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CFileDialogParams : public CCheckedObject {
public:
  enum : uint32_t { kModeOpen = 0, kModeSave = 1, kModeChooseFolder = 2 };

  uint32_t mode = kModeOpen;
  CString path;             // the folder to start in
  CString defaultName;      // the file name proposed when saving
  CString defaultExtension; // empty: the first filter's
  CTreeMap<CString, CString> filters; // extension (no dot) -> description
  uint8_t multiSelect = 0;
  CString resultEvent; // raised on the owner with the result
  CAttrMap resultArgs; // copied into the result event's arguments
  CString folderMemoryName; // data item remembering the last folder; '/' first: the global store

  // Mode open, path ".", everything else empty.
  CFileDialogParams();
  CFileDialogParams(const CFileDialogParams& other);
  CFileDialogParams& operator=(const CFileDialogParams& other);
};

} // namespace zel
