#pragma once
// The listener that an owner of a shared-bank list (an "alst" item) attaches
// to the item: a store, on whatever thread, posts "shared-banks-update" to
// the owner's event bridge, where the owner reloads the item.

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace zel {

template <class T>
class CSharedBanksListener : public CAppDataListener<T> {
public:
  using CAppDataListener<T>::CAppDataListener;
  ~CSharedBanksListener() override { this->attach(nullptr, 0); }

  // [any thread]
  void onUpdate(const CUpdate*) override {
    CAttrMap args;
    this->getOwner()->postToBridge(g_emptyString, CString("shared-banks-update"), args);
  }
};

} // namespace zel
