#pragma once
// "core:shared-attribute": keeps one of its own attributes ("attribute")
// equal to a text item ("data-name", else the object's short name) of the
// local, group or global application data store ("storage-type"). Every
// store of the item in this process, by whoever, reaches the object as a
// bridged "update" that reads the item again and sets the attribute, so the
// objects bound to that attribute follow. "def-value" stands in while the
// store has no such item.

#include "Core/CAppData.h"
#include "Core/CObject.h"
#include "Core/CSharedAttributeListener.h"

namespace zel {

class CSharedAttribute : public CObject {
public:
  CSharedAttribute();

  // The "update" handler, besides CObject's handlers.
  static void registerHandlers(CClassTable& table);

  // Base init, the configuration, attaching to the store, a first update.
  [[nodiscard]] CError* init() override;
  // Handler of "update": reads the item (or "def-value") and sets the
  // mirrored attribute at once.
  [[nodiscard]] virtual CError* onUpdate();

  // [any thread] Stores text as the item; the attribute changes when the
  // update comes back. A failed store is returned.
  [[nodiscard]] CError* setValue(const CString& text);

  // [any thread] Has onUpdate run on this object's bridge thread.
  void postUpdate();

protected:
  ~CSharedAttribute() override;
  // Leaves the store, then drops links as every object does.
  void unlinkAll() override;

private:
  CSharedAttributeListener listener;
  CAppData* store = nullptr; // a process-wide store, alive until unload
  CString attrName;
  CString dataName;
  CString defValue;
};

} // namespace zel
