#include "Core/CFileDialogParams.h"

namespace zel {

CFileDialogParams::CFileDialogParams() : path(".") {}

CFileDialogParams::CFileDialogParams(const CFileDialogParams& other) { *this = other; }

CFileDialogParams& CFileDialogParams::operator=(const CFileDialogParams& other) {
  if (&other == this) return *this;
  mode = other.mode;
  path = other.path;
  defaultName = other.defaultName;
  defaultExtension = other.defaultExtension;
  filters.cloneFrom(other.filters);
  multiSelect = other.multiSelect;
  resultEvent = other.resultEvent;
  resultArgs.cloneFrom(other.resultArgs);
  folderMemoryName = other.folderMemoryName;
  return *this;
}

} // namespace zel
