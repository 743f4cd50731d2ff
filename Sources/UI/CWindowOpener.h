#pragma once
// Opens editor windows: requests are queued and each opens a run-time
// template of a window under its parent, once the window it waits for has
// gone.
//
// [main thread] Everything.

#include "Core/CObject.h"

namespace zel {

class CWindowOpener : public CObject {
public:
  // Queues the opening of the template windowTag as objectName under the
  // object at parentPath, with the attributes (may be null), after the
  // object at waitForPath (empty: none) has gone; showError shows a failure
  // to the user.
  virtual CError* queueOpenRequest(const CString& parentPath, const CString& windowTag, const CString& objectName,
                                   CAttrMap* attributes, const CString& waitForPath, bool showError) = 0;

protected:
  ~CWindowOpener() override = default;
};

} // namespace zel
