#pragma once
// "audio:param-shared-storage": mirrors a parameter of a process ("param",
// relative to the process) into the item "data-name" of an application data
// store ("storage-type": "local" for this product, "group" for the maker's
// product group, "global" for all of the maker's products), so that its
// value is shared with other instances and kept in the store.
//
// Built once with the shared data, then read from [any thread].

#include "Core/CAppData.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParamSharedStorage : public CObject {
public:
  // Both names must be given and the storage type be one of the three
  // exactly; the store must exist.
  [[nodiscard]] CError* init() override;

  const CString& getParamName() const { return paramName; }
  const CString& getDataName() const { return dataName; }
  // A process-wide store, alive until unload.
  CAppData* getStore() const { return store; }

protected:
  ~CAudioParamSharedStorage() override = default;

private:
  CString paramName;
  CString dataName;
  CAppData* store = nullptr;
};

} // namespace zel
