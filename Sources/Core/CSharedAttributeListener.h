#pragma once
// The listener of a shared attribute: a store of its item, on whatever
// thread it happens, becomes a call of the owner's "update" on the owner's
// bridge thread.

#include "Core/CAppDataListener.h"

namespace zel {

class CSharedAttribute;

class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
public:
  using CAppDataListener::CAppDataListener;
  // Leaves the store first, waiting for a notification in progress.
  ~CSharedAttributeListener() override;

  // [any thread] Posts "update" to the owner through its bridge; an owner
  // with no bridge owner above it is not updated.
  void onUpdate(const CUpdate* update) override;
};

} // namespace zel
