#pragma once
// File dialogs for the editor's views, a static service over the process's
// file-dialog registry (g_processRecords->fileDialogs) and the window
// system's runFileDialog. A view never waits for the user inside its own
// handler: open files a request under a new id and the dialog is shown from
// the main loop after the caller's event has finished. The answer comes back
// as the caller's result event, raised through the notify server from the
// owner's name (so an owner that is gone meanwhile gets nothing): "path" and
// "filename", or "count" and "0", "1", ... for several files, together with
// the caller's result arguments. The chosen folder is remembered in an
// application data item ("adat", one stream string) named by the caller:
// with a leading '/' in the global store, else in the local one. A cancel
// raises nothing; either way the request is closed.
//
// A dialog that cannot be shown (no chooser installed, a chooser that fails)
// is a CError shown in the owner's error popup when the owner is a view,
// else printed.
//
// Everything runs on the [main thread]; the registry's mutex guards its map
// and id counter because every editor of the process shares it.

#include <cstdint>

#include "Core/CError.h"
#include "Core/CFileDialogParams.h"
#include "Core/CFileDialogRegistry.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CObject;

class CFileDialog {
public:
  CFileDialog() = delete;

  // The process's registry; null outside the process lifetime.
  static CFileDialogRegistry* registry();

  // Files the request of owner and posts its showing. A save's proposed name
  // has | \ / * " > < ? replaced by blanks; an empty default extension takes
  // the first filter's; a remembered folder replaces the starting path (a
  // damaged one is passed over, logged once per memory name).
  [[nodiscard]] static CError* open(CObject* owner, const CFileDialogParams& params);
  // Shows the request's dialog; an unknown id does nothing. An invalid mode
  // is an error, and the request is closed.
  [[nodiscard]] static CError* handleEvent(CFileDialogRegistry* registry, int32_t id);
  // Sends the chosen paths (empty, or an empty first one: cancelled) to the
  // owner, remembers the folder, and posts the closing.
  static void deliverResult(CFileDialogRegistry* registry, int32_t id, const CStringArray& list);
  // Removes the request; an unknown id does nothing.
  static void close(CFileDialogRegistry* registry, int32_t id);
  // A copy of the request, or of the registry's default request.
  static CFileDialogRequest findRequest(CFileDialogRegistry* registry, int32_t id);
  // Splits at the last '/': folder up to and including it, name the rest; no
  // '/': an empty folder and the whole path as name.
  static void splitPath(const CString& path, CString& folder, CString& name);
};

} // namespace zel
