#pragma once
// The listener form attached to an application data store: the key source is
// an item name, which the store turns into the item's key, so the listener
// hears every store of that item.

#include "Core/CAppData.h"
#include "Core/COwnedUpdateListener.h"

namespace zel {

template <class T>
class CAppDataListener : public COwnedUpdateListener<T> {
public:
  using COwnedUpdateListener<T>::COwnedUpdateListener;

  // [any thread] Leaves the current store, then follows the named item of
  // store (none when store is null). The name is only read during the call.
  void attach(CAppData* store, const CString& name) { CUpdateListener::attach(store, CAppData::keySourceOf(name)); }
};

} // namespace zel
