#pragma once
// A dynamic item list that is an object of the tree. It tells its consumers
// that its lists changed with "dynamic-list-updated" (no arguments).
//
// [main thread] Everything.

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CDynList.h"

namespace zel {

class CDynListObject : public CObject, public CDynList {
public:
  // Forgets every cached item state, then sends "dynamic-list-updated".
  [[nodiscard]] CError* notifyListUpdated();

protected:
  ~CDynListObject() override = default;
};

// Binds the owner's reference to the dynamic list named by its attribute
// attrName. A value list may be named there too: the owner then gets a child
// "dynlist-value-list", made from the template named by its attribute
// "dynlist-value-list-tag", that serves the value list's items, and the
// reference points at that child. The owner's handler (when named) follows
// the list's "dynamic-list-updated". A required reference that finds nothing
// is an error.
[[nodiscard]] CError* bindDynListValueList(CObject* owner, CTarget<CDynListObject*>& list, const CString& attrName,
                             const CString& handler, bool required);

} // namespace zel
