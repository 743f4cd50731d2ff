#pragma once
// The process-wide file-dialog registry: the pending file dialogs by request
// id, and a default request that answers for an unknown id. Process start-up
// creates it empty with the other process records (Core/CProcessRecords.h);
// the windowing code opens and closes the dialogs. mutex guards requests and
// nextId; the dialogs may be asked for from [any thread].

#include <cstdint>
#include <mutex>

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CFileDialogParams.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

namespace zel {

// One pending dialog.
struct CFileDialogRequest {
  // The dialog window, owned by the windowing code; null for the default
  // request and until the dialog is shown.
  void* dialog;
  CFileDialogParams params;
  // Who receives the result: the owner's full name and its event registry.
  CString ownerName;
  uint32_t registryId;
};

class CFileDialogRegistry : public CCheckedObject {
public:
  CFileDialogRegistry();
  ~CFileDialogRegistry();

  // Answered for an unknown id: default parameters, no owner, id 0.
  CFileDialogRequest defaultRequest{};
  CTreeMap<int32_t, CFileDialogRequest> requests;
  uint32_t nextId = 1;
  // Delivered when nothing was chosen.
  CStringArray emptyList;
  std::recursive_mutex mutex;
};

// [main thread] The bootstrap's first step: hands the product's identity
// text to the registry, which forgets any dialog window of its default
// request. Fails only without a registry.
[[nodiscard]] CError* clearObjectRefHook(CFileDialogRegistry* registry, const CString& identity);

} // namespace zel
